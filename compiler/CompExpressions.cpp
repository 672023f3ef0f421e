/*
 * Implements the parts of the expression nodes that enforce rules: which nodes have a type, when
 * it may be read or changed, and how child nodes change owner. Parents hold their children through
 * unique_ptr, so a child moves between nodes by emptying one slot and filling another. Misuse of a
 * node's type, or a missing required child, raises EExpressionError, while a bad argument index
 * raises EListError. A common node must be given its type before that type is read.
 */
#include "compiler/CompExpressions.h"

#include "platform/rtl/SysUtils.h"

TVariableType TAbstractExpression::GetReturnType() const {
  throw EExpressionError("TAbstractExpression.GetReturnType: Cannot return value");
}

void TAbstractExpression::SetReturnType(TVariableType /*Value*/) {
  throw EExpressionError("TAbstractExpression.SetReturnType: Cannot set value");
}

// Raises even when Value equals the type already held.
void TSimpleExpression::SetReturnType(TVariableType /*Value*/) {
  throw EExpressionError("Cannot change the type of a simple expression");
}

namespace {

// Runs while the base class is being built, before the literal is moved into FLiteral, so the raw
// pointer is still valid and null is caught before it is dereferenced.
TVariableType LiteralType(const TLiteral* Literal) {
  if (Literal == nullptr) throw EExpressionError("TLiteralExpression.Create: Literal expected");
  return Literal->GetType();
}

}  // namespace

TLiteralExpression::TLiteralExpression(const TSourcePosition& Position, std::unique_ptr<TLiteral> Literal)
    : TSimpleExpression(Position, esLiteral, LiteralType(Literal.get())), FLiteral(std::move(Literal)) {}

bool TKeywordExpression::HasValue() const {
  switch (FKeyword) {
    case kwIf:
    case kwElseIf:
    case kwWhile:
    case kwUntil:
    case kwThis:
      return true;
    default:
      return false;
  }
}

// THIS yields an object and the four condition keywords yield tyBool, whatever type the condition
// node itself has.
TVariableType TKeywordExpression::GetReturnType() const {
  if (!HasValue()) throw EExpressionError("TKeywordExpression.GetReturnType: Cannot return value");
  return FKeyword == kwThis ? tyObject : tyBool;
}

void TKeywordExpression::SetReturnType(TVariableType /*Value*/) {
  throw EExpressionError("TKeywordExpression.SetReturnType: Cannot set value");
}

// The separate flag lets a node be set to tyUnknown on purpose: that reads back as tyUnknown,
// while an untouched node raises.
TVariableType TCommonExpression::GetReturnType() const {
  if (!FTypeSet) throw EExpressionError("TCommonExpression.GetReturnType: Value not initialized");
  return FType;
}

void TCompoundExpression::AddArgument(std::unique_ptr<TExpression> Argument) {
  FArguments.push_back(std::move(Argument));
}

// With two arguments, 0 and 1 pass while -1 and 2 raise. Callers rely on this before casting the
// index to size_t.
void TCompoundExpression::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= GetArgumentCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
}

TExpression* TCompoundExpression::GetArgument(int32_t Index) const {
  CheckIndex(Index);
  return FArguments[static_cast<size_t>(Index)].get();
}

std::unique_ptr<TExpression> TCompoundExpression::SetArgument(int32_t Index, std::unique_ptr<TExpression> Argument) {
  CheckIndex(Index);
  // After the swap, Argument holds the slot's former expression, which may be null.
  std::swap(FArguments[static_cast<size_t>(Index)], Argument);
  return Argument;
}

TBuiltInFunctionExpression::TBuiltInFunctionExpression(const TSourcePosition& Position, TUserFunction Function,
                                                       std::unique_ptr<TExpression> Argument)
    : TAbstractFunctionExpression(Position, esBuiltInFunction), FFunction(Function) {
  AddArgument(std::move(Argument));
}

TBuiltInFunctionExpression::TBuiltInFunctionExpression(TCompoundExpression& Source, TUserFunction Function)
    : TAbstractFunctionExpression(Source.GetPosition(), esBuiltInFunction), FFunction(Function) {
  // Taking an argument leaves a null slot and does not shrink the list, so the count stays
  // constant during the loop. Null slots are carried over, which keeps argument positions
  // unchanged.
  for (int32_t I = 0; I < Source.GetArgumentCount(); ++I) AddArgument(Source.TakeArgument(I));
}

void TNewExpression::SetReturnType(TVariableType /*Value*/) {
  throw EExpressionError("TNewExpression.SetReturnType: Cannot set value");
}

namespace {

// The reference points into the expression, which stays alive while the constructors below copy
// the position and then take ownership.
const TSourcePosition& PositionOf(const TExpression* Expression, const char* Where) {
  if (Expression == nullptr) throw EExpressionError(std::string(Where) + ": Expression expected");
  return Expression->GetPosition();
}

}  // namespace

TArrayInitExpression::TArrayInitExpression(std::unique_ptr<TExpression> Expression, TVariableStorage* Storage)
    : TAbstractExpression(PositionOf(Expression.get(), "TArrayInitExpression.Create"), esArrayInit),
      FExpression(std::move(Expression)),
      FStorage(Storage) {}

TSettingExpression::TSettingExpression(std::string Name, std::unique_ptr<TExpression> Value,
                                       TVariableType RequiredType)
    : TAbstractExpression(PositionOf(Value.get(), "TSettingExpression.Create"), esSetting),
      FValue(std::move(Value)),
      FRequiredType(RequiredType),
      FName(std::move(Name)) {}

// Context must not be null; Value is passed on without a check.
void TSettingExpression::Apply(ISettingExpressionContext* Context, TConstant* Value) {
  Context->ApplySetting(FName, Value);
}
