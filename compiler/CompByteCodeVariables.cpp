// Variables and objects inside expressions: variable access with the index
// arithmetic and bounds checks of arrays, assignments and array copies,
// member access, calls of user functions and methods, new objects and casts.

#include <cstdint>
#include <limits>

#include "compiler/CompByteCode.h"
#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompObjects.h"
#include "compiler/CompStorage.h"

namespace {

// An array variable without indexes: the array as a whole.
bool IsWholeArray(const TStorageExpression& Expression) {
  // A dynamic array counts as an array by its flag alone, whatever number of dimensions it
  // reports. With an index present the expression names one element, so the result is false.
  const TVariableStorage* Variable = Expression.GetStorage();
  return Expression.GetArgumentCount() == 0 &&
         (Variable->GetDimensions() > 0 || Variable->GetFlags().Contains(vfDynamicArray));
}

// A variable of class type holds a reference to an object, so code that loads, stores or sizes it
// uses tyObject. For an array this is the type of one element.
TVariableType ValueType(const TVariableStorage* Variable) {
  return Variable->GetVarType() == tyClass ? tyObject : Variable->GetVarType();
}

// The source at the end of a chain of assignments.
TExpression* FinalSource(TExpression* Expression) {
  while (Expression->GetSpecifier() == esBinaryOperator &&
         static_cast<TBinaryOperatorExpression*>(Expression)->GetOperator() == boAssign)
    Expression = static_cast<TBinaryOperatorExpression*>(Expression)->GetRight();
  return Expression;
}

}  // namespace

TMemoryLocation TByteCodeGenerator::VariableLocation(TVariableStorage* Variable) {
  // Locals lie in the data of the running function. When FLocalStorage is null, even a variable of
  // local scope is placed in the instance data. StorageOf tests the same condition, and the two
  // must agree, or an offset would be paired with the wrong segment.
  if (Variable->GetScope() == vsLocal && FLocalStorage != nullptr)
    return MakeLocation(FLocalStorage->GetOffset(Variable->GetIndex()), msLocalData);
  return MakeLocation(FContext->GetStorageAllocator()->GetOffset(Variable->GetIndex()), msInstanceData);
}

const void* TByteCodeGenerator::ClassInfo(int32_t ClassIndex) {
  // A negative index means the class being compiled, whose context is at hand. The cast to
  // ICodeLinkContext comes before the conversion to a void pointer because StorageOf casts such a
  // pointer back to exactly that type.
  if (ClassIndex < 0) return static_cast<ICodeLinkContext*>(FContext);
  TClassDeclarationList* Classes = FContext->GetCompilerContext()->GetClassList();
  if (static_cast<size_t>(ClassIndex) >= FClassInfos.size()) FClassInfos.resize(static_cast<size_t>(ClassIndex) + 1);
  // The reference points into the vector, so it may be taken only after the resize, which can move
  // the elements. A lookup that yields null is not remembered and is repeated at the next request.
  const void*& Info = FClassInfos[static_cast<size_t>(ClassIndex)];
  if (Info == nullptr) Info = FContext->FindClassContext(Classes->GetItem(ClassIndex));
  return Info;
}

int32_t TByteCodeGenerator::ClassIndexOf(TClassDeclaration* Class) {
  ICompilerFrontEnd* Program = FContext->GetCompilerContext();
  // The class being compiled gets -1, the value that ClassInfo maps back to the current context. A
  // null class is treated the same way.
  if (Class == nullptr || Class == Program->GetClassDeclaration()) return -1;
  return Program->GetClassList()->IndexOf(Class);
}

TStorageAllocator* TByteCodeGenerator::StorageOf(TVariableStorage* Variable, int32_t ClassIndex) {
  // Offsets, dimensions and element counts of a member must come from the allocator of the class
  // that declares it, since a variable's index has meaning only within its own allocator.
  if (ClassIndex >= 0) {
    auto* Context = static_cast<const ICodeLinkContext*>(ClassInfo(ClassIndex));
    if (Context == nullptr) throw EInternalCompilerError("A member of a class without code");
    return const_cast<ICodeLinkContext*>(Context)->GetStorageAllocator();
  }
  if (Variable->GetScope() == vsLocal && FLocalStorage != nullptr) return FLocalStorage;
  return FContext->GetStorageAllocator();
}

// Emits the access that MemOp asks for: load, store or address. Whatever the access needs must
// already be on the stack in the right order: for a member the object's address, and for a store
// the value beneath it. Indexes are flattened into one number, split into a part known now, which
// goes into the offset, and a part computed at run time.
void TByteCodeGenerator::GenerateVariable(TStorageExpression& Expression, TByteCodeMemOp MemOp) {
  TVariableStorage* Variable = Expression.GetStorage();
  const int32_t ClassIndex = Expression.GetClassIndex();
  TStorageAllocator* Storage = StorageOf(Variable, ClassIndex);
  // A member of another object lies relative to that object's address,
  // which is on the stack.
  TMemoryLocation Location = ClassIndex >= 0 ? MakeLocation(Storage->GetOffset(Variable->GetIndex()), msIndirect)
                                             : VariableLocation(Variable);
  const TVariableFlags Flags = Variable->GetFlags();
  const bool Dynamic = Flags.Contains(vfDynamicArray);
  const bool ByReference = Flags.Contains(vfByReference);
  const TVariableType Type = ValueType(Variable);
  if (IsWholeArray(Expression)) {
    // The array's address is its value; a reference holds that address.
    if (ByReference)
      FByteCode->EmitPush(tyPointer, Location);
    else
      FByteCode->EmitMemOp(moPushRef, Type, Location);
    return;
  }
  // Here the variable's slot holds an address and not the data. That address is pushed first, and
  // the access then goes through it at offset 0, to which a constant index is added later.
  if (ByReference || Dynamic) {
    FByteCode->EmitPush(tyPointer, Location);
    Location = MakeLocation(0, msIndirect);
  }
  const int32_t Count = Expression.GetArgumentCount();
  if (Count == 0) {
    FByteCode->EmitMemOp(MemOp, Type, Location);
    return;
  }
  const int32_t Index = Variable->GetIndex();
  const int64_t ElementSize = GetTypeSize(Configuration(), Type);
  const int64_t ElementCount = Dynamic ? 0 : Storage->GetElementCount(Index);
  // Byte offsets have to fit the index type. An array of 300,000,000 elements of 8 bytes spans
  // 2,400,000,000 bytes, more than 2147483647, so its indexes are computed in 64 bits.
  const TVariableType IndexType =
      !Dynamic && ElementCount * ElementSize > std::numeric_limits<int32_t>::max() ? tyInt64 : tyInt;
  // From the last index to the first: folded indexes are summed into the
  // constant part, the others are pushed and added up.
  int64_t ConstantPart = 0;
  int64_t Stride = 1;
  bool Pushed = false;
  TVariableType SumType = IndexType;
  // The last index varies fastest, so Stride is the product of the dimensions to the right of the
  // current one. For a 3 by 4 array, [2][i] pushes i unscaled, then folds 2 * 4 = 8 into
  // ConstantPart; [i][2] folds 2 and pushes i * 4.
  for (int32_t I = Count - 1; I >= 0; --I) {
    TExpression* Argument = Expression.GetArgument(I);
    // A returned constant means that no code was emitted for the index, so nothing is on the stack
    // for it. A null result means its value has been pushed.
    if (std::unique_ptr<TConstant> Folded = GenerateExpression(Argument, euSubExpression)) {
      const auto* Int = dynamic_cast<const TIntConstant*>(Folded.get());
      if (Int == nullptr) throw EInternalCompilerError("An array index folded to a value that is no integer");
      ConstantPart += Int->GetIntValue() * Stride;
    } else {
      TVariableType Term = Argument->GetReturnType();
      if (Stride > 1) {
        FByteCode->EmitPushInt(Stride, IndexType);
        // Operand types are passed from the top of the stack downwards: the stride just pushed
        // comes first, then the index beneath it. The additions below follow the same order.
        FByteCode->EmitBinaryOperator(boMultiply, IndexType, Term, IndexType);
        Term = IndexType;
      }
      if (Pushed) {
        FByteCode->EmitBinaryOperator(boAdd, Term, SumType, IndexType);
        SumType = IndexType;
      } else {
        // The first pushed index starts the sum, with nothing beneath it to add to. It keeps its
        // own type, so SumType has to follow what really lies on the stack.
        SumType = Term;
        Pushed = true;
      }
    }
    if (!Dynamic) Stride *= Storage->GetDimension(Index, I);
  }
  const TCodePosition Position = Expression.GetArgument(0)->GetPosition();
  if (Dynamic) {
    // Every index of a dynamic array is checked against its length, a
    // constant one too.
    if (!Pushed) {
      FByteCode->EmitPushInt(ConstantPart, IndexType);
      SumType = IndexType;
      Pushed = true;
    } else if (ConstantPart != 0) {
      FByteCode->EmitPushInt(ConstantPart, IndexType);
      FByteCode->EmitBinaryOperator(boAdd, IndexType, SumType, IndexType);
      SumType = IndexType;
    }
    ConstantPart = 0;
    // The number of elements is not known while compiling, so -1 is passed in place of a count.
    // The constant part has already been merged into the pushed sum and cleared, so that it is not
    // added again to the offset.
    FByteCode->EmitCheckArrayBounds(-1, Position, FDebug);
  } else {
    // The reset keeps the offset inside the array: in an array of 12, a constant part of 12
    // becomes 0. It also keeps the limit computed below from exceeding the element count.
    if (ConstantPart < 0 || ConstantPart >= ElementCount) {
      if (FDebug) FByteCode->EmitRunTimeError(reArrayIndexOutOfBounds, Position);
      ConstantPart = 0;
    }
    // The count is a 32-bit operand: a larger array is checked against the
    // largest count it can hold (an index beyond reads element 0).
    if (Pushed)
      FByteCode->EmitCheckArrayBounds(
          static_cast<int32_t>(std::min<int64_t>(ElementCount - ConstantPart, std::numeric_limits<int32_t>::max())),
          Position, FDebug);
  }
  if (Pushed) {
    if (ElementSize > 1) {
      FByteCode->EmitPushInt(ElementSize, SumType);
      FByteCode->EmitBinaryOperator(boMultiply, SumType, SumType, SumType);
    }
    // Tells the memory instruction that an index in bytes lies on the stack and belongs to the
    // address.
    Location.Flags.Include(maIndexed);
  }
  // Offsets count bytes: a constant part of 8 with elements of 4 bytes adds 32. A constant index
  // into a fixed array thus costs no instruction at run time.
  Location.Offset += ConstantPart * ElementSize;
  FByteCode->EmitMemOp(MemOp, Type, Location);
}

// Applies MemOp to anything that can be assigned to. GenerateAssign uses it to store a value that
// is already on the stack, and GenerateCall uses it with moPushRef to pass an argument's address.
// Any other kind of expression throws.
void TByteCodeGenerator::GenerateStore(TExpression* Target, TByteCodeMemOp MemOp) {
  switch (Target->GetSpecifier()) {
    case esPredefined: {
      const TPredefined Symbol = static_cast<TPredefinedExpression*>(Target)->GetPredefined();
      const TMemoryLocation Location = PredefinedLocation(Symbol);
      FByteCode->EmitMemOp(MemOp, GetPredefinedType(Symbol), Location);
      return;
    }
    case esStorage:
      GenerateVariable(*static_cast<TStorageExpression*>(Target), MemOp);
      return;
    case esBinaryOperator: {
      auto* Member = static_cast<TBinaryOperatorExpression*>(Target);
      if (Member->GetOperator() != boMember || Member->GetRight()->GetSpecifier() != esStorage) break;
      // The object's address must be on the stack before the member is accessed, because the
      // member's offset is relative to it.
      EmitConstant(GenerateExpression(Member->GetLeft(), euSubExpression));
      GenerateVariable(*static_cast<TStorageExpression*>(Member->GetRight()), MemOp);
      return;
    }
    default:
      break;
  }
  throw EInternalCompilerError(
      Format("Expressions of kind %d cannot be assigned", {static_cast<int32_t>(Target->GetSpecifier())}));
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateAssign(TBinaryOperatorExpression& Expression,
                                                              TExpressionUsage Usage) {
  // Arrays are copied as a block and leave no value on the stack, which is why a chain of array
  // assignments is resolved inside GenerateArrayAssign.
  if (Expression.GetRight()->GetReturnType() == tyArray) {
    GenerateArrayAssign(Expression);
    return nullptr;
  }
  // The value is computed in full, also inside a condition.
  const int32_t SavedTrue = FTrueLabel;
  const int32_t SavedFalse = FFalseLabel;
  // With jump labels set, a nested condition could branch away instead of leaving its value for
  // the store. The labels are cleared for the right side and the target, and restored on every way
  // out, exceptions included, for the enclosing condition.
  FTrueLabel = FFalseLabel = NoLabel;
  try {
    EmitConstant(GenerateExpression(Expression.GetRight(), euSubExpression));
    // A statement needs no result, so moPop removes the value. Elsewhere moSaveTop stores it and
    // keeps it on the stack, which lets a = b = c pass the value on.
    GenerateStore(Expression.GetLeft(), Usage == euStatement ? moPop : moSaveTop);
  } catch (...) {
    FTrueLabel = SavedTrue;
    FFalseLabel = SavedFalse;
    throw;
  }
  FTrueLabel = SavedTrue;
  FFalseLabel = SavedFalse;
  return nullptr;
}

void TByteCodeGenerator::GenerateArrayAssign(TBinaryOperatorExpression& Expression) {
  TExpression* Source = Expression.GetRight();
  if (Source->GetSpecifier() == esBinaryOperator &&
      static_cast<TBinaryOperatorExpression*>(Source)->GetOperator() == boAssign) {
    // For a = b = c the inner copy from c to b is emitted first. Source then becomes c itself, so
    // the outer copy also reads from c, because the inner assignment left nothing on the stack.
    GenerateArrayAssign(*static_cast<TBinaryOperatorExpression*>(Source));
    Source = FinalSource(Source);
  }
  auto* From = dynamic_cast<TStorageExpression*>(Source);
  auto* To = dynamic_cast<TStorageExpression*>(Expression.GetLeft());
  bool Same = From != nullptr && To != nullptr;
  int64_t Count = 0;
  if (Same) {
    TVariableStorage* S = From->GetStorage();
    TVariableStorage* T = To->GetStorage();
    // A block copy needs the same element type and the same shape, both known while compiling,
    // which rules out dynamic arrays. The allocators are looked up only once these tests pass.
    // Equal element counts are not enough: 3 by 4 does not match 4 by 3.
    Same = !S->GetFlags().Contains(vfDynamicArray) && !T->GetFlags().Contains(vfDynamicArray) &&
           ValueType(S) == ValueType(T) && S->GetDimensions() == T->GetDimensions();
    TStorageAllocator* SourceStorage = Same ? StorageOf(S, From->GetClassIndex()) : nullptr;
    TStorageAllocator* TargetStorage = Same ? StorageOf(T, To->GetClassIndex()) : nullptr;
    for (int32_t I = 0; Same && I < S->GetDimensions(); ++I)
      Same = SourceStorage->GetDimension(S->GetIndex(), I) == TargetStorage->GetDimension(T->GetIndex(), I);
    if (Same) Count = SourceStorage->GetElementCount(S->GetIndex());
  }
  if (!Same) {
    if (FDebug) FByteCode->EmitRunTimeError(reIncompatibleArrays, Expression.GetLeft()->GetPosition());
    return;
  }
  // The copy instructions expect the source address beneath the target address. For whole arrays
  // GenerateVariable pushes the address, also when the array is a reference.
  GenerateVariable(*From, moPushRef);
  GenerateVariable(*To, moPushRef);
  const TVariableType Type = ValueType(To->GetStorage());
  // Float copies also copy arbitrary-precision values.
  if (Type == tyComplex || Type == tyFloat) {
    // A complex element consists of two floats, so a 3 by 4 complex array copies 24. The limit is
    // tested after doubling because the operand has 32 bits.
    const int64_t Floats = Type == tyComplex ? 2 * Count : Count;
    if (Floats > std::numeric_limits<int32_t>::max())
      throw EInternalCompilerError("An array copy of more than 2147483647 floats");
    FByteCode->EmitFloatCopy(static_cast<int32_t>(Floats));
  } else {
    FByteCode->EmitMemCopy(GetTypeSize(Configuration(), Type) * Count);
  }
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateMember(TBinaryOperatorExpression& Expression) {
  TExpression* Right = Expression.GetRight();
  if (Expression.GetLeft()->GetSpecifier() == esClass) {
    if (Right->GetSpecifier() != esFunctionCall) throw EInternalCompilerError("A member of a class that is no call");
    // A class name on the left stands for no object, so nothing is pushed and the call is marked
    // static.
    GenerateCall(*static_cast<TFunctionCallExpression*>(Right), {cfStatic}, false);
    return nullptr;
  }
  // Pushes the object first; the variable access or the call on the right then finds it beneath
  // whatever it pushes itself.
  EmitConstant(GenerateExpression(Expression.GetLeft(), euSubExpression));
  switch (Right->GetSpecifier()) {
    case esStorage:
      GenerateVariable(*static_cast<TStorageExpression*>(Right), moPush);
      return nullptr;
    case esFunctionCall:
      GenerateCall(*static_cast<TFunctionCallExpression*>(Right), {}, true);
      return nullptr;
    default:
      throw EInternalCompilerError("A member that is neither a variable nor a call");
  }
}

void TByteCodeGenerator::GenerateCall(TFunctionCallExpression& Call, TByteCodeCallFlags Flags, bool OnObject) {
  TFunctionDeclaration* Callee = Call.GetDeclaration();
  if (Callee == nullptr) throw EInternalCompilerError("A call of no function");
  const TFunctionFlags CalleeFlags = Callee->GetFlags();
  if (!OnObject) {
    if (CalleeFlags.Contains(ffUserConstructor)) Flags.Include(cfStatic);
  } else if (!Flags.Contains(cfStatic) && !CalleeFlags.Contains(ffStatic)) {
    // The object was pushed before the arguments, and this flag makes the call take it as its this
    // pointer.
    Flags.Include(cfLoadThisPtr);
  }
  TStorageAllocator* TemporaryStorage = FLocalStorage != nullptr ? FLocalStorage : FContext->GetStorageAllocator();
  const TMemorySegment TemporarySegment = FLocalStorage != nullptr ? msLocalData : msInstanceData;
  std::vector<int32_t> Temporaries;
  // Frees the temporaries when the function is left, after the call has been emitted or when an
  // exception passes through. Until then no later argument can be given the same slot, which
  // matters because the callee reads them by address. Temporaries is declared first, so it still
  // exists when this destructor runs.
  struct TRelease {
    TStorageAllocator* Storage;
    std::vector<int32_t>& Items;
    ~TRelease() {
      for (int32_t Item : Items) Storage->ReleaseTemporary(Item);
    }
  } Release{TemporaryStorage, Temporaries};
  TVariableList* Parameters = Callee->GetVariables();
  ICompilerFrontEnd* Program = FContext->GetCompilerContext();
  // Arguments are pushed from last to first, which leaves the first one on top. Those beyond the
  // declared parameters have no flags and are passed by value.
  for (int32_t I = Call.GetArgumentCount() - 1; I >= 0; --I) {
    TExpression* Argument = Call.GetArgument(I);
    TVariableStorage* Parameter = I < Callee->GetParamCount() ? Parameters->GetVariable(I) : nullptr;
    const TVariableFlags ParameterFlags = Parameter != nullptr ? Parameter->GetFlags() : TVariableFlags{};
    if (!ParameterFlags.Contains(vfByReference)) {
      EmitConstant(GenerateExpression(Argument, euSubExpression));
      continue;
    }
    const bool Addressable =
        (Argument->GetSpecifier() == esStorage && static_cast<TStorageExpression*>(Argument)->GetArgumentCount() == 0) ||
        (Argument->GetSpecifier() == esPredefined &&
         !Program->GetConfiguration()->IsConstantPredefined(
             static_cast<TPredefinedExpression*>(Argument)->GetPredefined()));
    // A reference that is not const needs the argument's own address, so GenerateStore throws if
    // the argument cannot be assigned. A const reference takes that address only for a variable
    // without indexes or a predefined variable that is not constant; other arguments are evaluated
    // and passed as a copy.
    if (!ParameterFlags.Contains(vfConst) || Addressable) {
      GenerateStore(Argument, moPushRef);
      continue;
    }
    if (std::unique_ptr<TConstant> Value = GenerateExpression(Argument, euSubExpression)) {
      // A constant has no address of its own, so it is placed in the constant storage. The pointer
      // pushed is the allocator's, since Value itself is gone after this block.
      FByteCode->EmitPushPointer(FContext->GetConstantAllocator()->Allocate(*Value));
      continue;
    }
    const TVariableType Type = ValueType(Parameter);
    // The computed value is popped into a temporary of the parameter's type, and the address of
    // that temporary takes its place on the stack.
    const int32_t Temporary = TemporaryStorage->AllocateTemporary(Type);
    Temporaries.push_back(Temporary);
    const TMemoryLocation Location = MakeLocation(TemporaryStorage->GetOffset(Temporary), TemporarySegment);
    FByteCode->EmitPop(Type, Location);
    FByteCode->EmitMemOp(moPushRef, Type, Location);
  }
  FByteCode->EmitCall(Callee, ClassInfo(Call.GetClassIndex()), Flags);
}

void TByteCodeGenerator::GenerateNew(TNewExpression& Expression) {
  TClassDeclaration* Class = Expression.GetClassDeclaration();
  if (Class == nullptr) throw EInternalCompilerError("A new object of no class");
  auto* Constructor = dynamic_cast<TFunctionCallExpression*>(Expression.GetConstructorCall());
  // Without a constructor call there is no class index to read, so it is derived from the class;
  // -1 again stands for the class being compiled.
  const int32_t ClassIndex = Constructor != nullptr ? Constructor->GetClassIndex() : ClassIndexOf(Class);
  // The class's first function allocates the object.
  FByteCode->EmitCall(Class->GetFunctions()->GetFunction(0), ClassInfo(ClassIndex), {});
  // Without a user constructor the allocated object is already the result.
  if (Constructor == nullptr || Constructor->GetDeclaration() == nullptr) return;
  TFunctionDeclaration* User = Constructor->GetDeclaration();
  if (!User->GetFlags().Contains(ffUserConstructor)) return;
  // The user constructor runs on the new object, which it leaves.
  GenerateCall(*Constructor, {cfUserConstructor, cfLoadThisPtr}, true);
}

void TByteCodeGenerator::GenerateCast(TCastExpression& Expression) {
  // The class information goes beneath the object, as the first of the two arguments of fnCast.
  // The object that fnCast returns replaces both.
  FByteCode->EmitPushPointer(ClassInfo(Expression.GetClassIndex()));
  EmitConstant(GenerateExpression(Expression.GetOperand(), euSubExpression));
  FByteCode->EmitFunction(fnCast, 2, tyObject, tyObject);
}
