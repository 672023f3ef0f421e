// The answers of the expression nodes that read the symbol tables.
#include "compiler/CompExpressions.h"
#include "compiler/CompObjects.h"

namespace {

// The whole array, not one of its elements.
bool StandsForArray(const TVariableStorage* Storage, int32_t ArgumentCount) {
  return Storage->GetDimensions() > 0 && ArgumentCount == 0;
}

}  // namespace

TClassDeclaration* TStorageExpression::GetReturnClass() const {
  if (StandsForArray(FStorage, GetArgumentCount())) return nullptr;
  return FStorage->GetVarClass();
}

TVariableType TStorageExpression::GetReturnType() const {
  if (StandsForArray(FStorage, GetArgumentCount())) return tyArray;
  return FStorage->GetVarType();
}

// No declaration: the constructor call of a class without constructor.
TClassDeclaration* TFunctionCallExpression::GetReturnClass() const {
  return FDeclaration != nullptr ? FDeclaration->GetReturnClass() : nullptr;
}

TVariableType TFunctionCallExpression::GetReturnType() const {
  return FDeclaration != nullptr ? FDeclaration->GetReturnType() : tyUnknown;
}
