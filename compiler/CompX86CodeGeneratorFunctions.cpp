// The x86-64 code generator: the run-time routine that an operator, a
// built-in function or a comparison stands for (the built-in functions'
// routines come from their table), and the comparisons' conditions.

#include "compiler/CompBuiltInFunctions.h"
#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompX86CodeGenerator.h"

// ---------------------------------------------------------------------------
// Routine selection

TRoutine TX86CodeGenerator::SelectBinary(TBinaryOperator Operator, TVariableType Left, TVariableType Right,
                                         TVariableType& Result) {
  // The left operand's type is the default result, and the mixed cases below override it. An
  // operator that a type does not support breaks out of the switches and reaches the exception at
  // the end.
  Result = Left;
  switch (Left) {
    case tyComplex: {
      const bool Float = Right == tyFloat;
      switch (Operator) {
        case boAdd: return Float ? rtcfAdd : rtcAdd;
        case boSubtract: return Float ? rtcfSub : rtcSub;
        case boMultiply: return Float ? rtcfMul : rtcMul;
        case boDivide: return Float ? rtcfDiv : rtcDiv;
        case boPower: return rtcPower;
        default: break;
      }
      break;
    }
    case tyFloat: {
      const bool Complex = Right == tyComplex;
      // A float combined with a complex value gives a complex result. The operators without a
      // mixed form set the type back to float.
      if (Complex) Result = tyComplex;
      switch (Operator) {
        case boAdd: return Complex ? rtfcAdd : rtfAdd;
        case boSubtract: return Complex ? rtfcSub : rtfSub;
        case boMultiply: return Complex ? rtfcMul : rtfMul;
        case boDivide: Result = tyFloat; return rtfDiv;
        case boPower: Result = tyFloat; return rtfPower;
        case boModulus: Result = tyFloat; return rtfMod;
        default: break;
      }
      break;
    }
    case tyInt:
    case tyInt64:
      // One 64-bit operand is enough to make the result 64-bit. The routine is the same for both
      // widths.
      if (Left == tyInt64 || Right == tyInt64) Result = tyInt64;
      switch (Operator) {
        case boAdd: return rtiAdd;
        case boSubtract: return rtiSub;
        case boMultiply: return rtiMul;
        case boModulus: return rtiMod;
        default: break;
      }
      break;
    case tyBool:
      if (Operator == boBoolAnd) return rtbAnd;
      if (Operator == boBoolOr) return rtbOr;
      break;
    case tyColor:
      switch (Operator) {
        case boAdd: return rtcolAdd;
        case boSubtract: return rtcolSub;
        case boMultiply: return rtcolMul;
        case boDivide: return rtcolDiv;
        default: break;
      }
      break;
    default:
      break;
  }
  throw EInternalCompilerError("An operator without a routine for its operand types");
}

TRoutine TX86CodeGenerator::SelectFunction(TUserFunction Func, TVariableType Type, int32_t& Count,
                                           TVariableType& Result) {
  // Finds the routine by the function and the type of its first argument, and returns the operand
  // count and the result type that CallRoutine needs.
  const TBuiltInFunction& BuiltIn = GetBuiltInFunction(Func);
  const TBuiltInRoutine* Routine = FindBuiltInRoutine(Func, Type);
  if (Routine == nullptr) throw EInternalCompilerError("A function without a routine for its argument type");
  Count = BuiltIn.Operands;
  Result = Routine->Result;
  bool Alternative = false;
  switch (BuiltIn.AlternativeWhen) {
    case baDoublePrecision: Alternative = GetFloatConfiguration()->GetPrecision() == fpDouble; break;
    case baInsideColoring: Alternative = GetOption() == cftInside; break;
    case baNone: break;
  }
  // The alternative is taken only if its condition holds and the table row has one. Otherwise the
  // main routine serves.
  return Alternative && Routine->Alternative != rtNone ? Routine->Alternative : Routine->Routine;
}

// ---------------------------------------------------------------------------
// Operators and functions

void TX86CodeGenerator::BinaryOperator(TBinaryOperator Operator) {
  // Comparisons go their own way because they leave a condition in the flags instead of a computed
  // value.
  switch (Operator) {
    case boBoolEqual:
    case boBoolNotEqual:
    case boBoolLess:
    case boBoolLessEqual:
    case boBoolMore:
    case boBoolMoreEqual:
      Compare(Operator);
      return;
    default:
      break;
  }
  const TVariableType Left = Top()->Type;
  // The left operand is on top, so the right one begins at item 2 below a complex value and at
  // item 1 below anything else.
  const TVariableType Right = FStack->Item(Left == tyComplex ? 2 : 1)->Type;
  TVariableType Result;
  const TRoutine Routine = SelectBinary(Operator, Left, Right, Result);
  CallRoutine(Routine, 2, Result);
}

void TX86CodeGenerator::UnaryOperator(TUnaryOperator Operator) {
  const TVariableType Type = Top()->Type;
  switch (Operator) {
    case uoNegate:
      if (Type == tyComplex) {
        CallRoutine(rtcNegate, 1, tyComplex);
      } else if (Type == tyFloat) {
        CallRoutine(rtfNegate, 1, tyFloat);
      } else {
        // Passing the operand's own type on keeps a 64-bit integer 64 bits wide.
        CallRoutine(rtiNegate, 1, Type);
      }
      return;
    case uoSqrMod:
      // Two items are consumed and one is pushed, as the squared modulus of a complex value is
      // real.
      CallRoutine(rtcSqrMod, 1, tyFloat);
      return;
    case uoBoolNot:
      CallRoutine(rtbNot, 1, tyBool);
      return;
    default:
      throw EInternalCompilerError("An unknown unary operator");
  }
}

void TX86CodeGenerator::Function(TUserFunction Func) {
  const TBuiltInFunction& BuiltIn = GetBuiltInFunction(Func);
  // Leaves the operand on the stack unchanged, where it serves as the function's value.
  if (BuiltIn.Generation == bgNoCode) return;
  TX86StackItem* Item = Top();
  // The routine takes over a reference, so a borrowed one is counted once more to leave its
  // owner's intact.
  if (BuiltIn.TakesReference && Item->Type == tyObject && !Item->Owned) IncrementRefCount(LoadGeneral(Item));
  int32_t Count;
  TVariableType Result;
  const TRoutine Routine = SelectFunction(Func, Item->Type, Count, Result);
  CallRoutine(Routine, Count, Result);
}

// ---------------------------------------------------------------------------
// Comparisons

void TX86CodeGenerator::Compare(TBinaryOperator Operator) {
  // The left operand's type alone selects the routine, so both operands must already have the same
  // type.
  const TVariableType Type = Top()->Type;
  TRoutine Routine;
  switch (Type) {
    case tyComplex: Routine = rtcCompare; break;
    case tyFloat: Routine = rtfCompare; break;
    case tyInt:
    case tyInt64:
    case tyObject:
    case tyPointer:
      Routine = rtiCompare;
      break;
    default:
      Routine = rtbCompare;
  }
  // Cleared first because a sequence run by CallRoutine may set it. With tyUnknown no result is
  // pushed, and the answer has to be read from the flags or rax straight away.
  FObjectCompareInverted = false;
  bool Exchanged = CallRoutine(Routine, 2, tyUnknown);
  const bool HugeReal = IsHuge() && (Type == tyFloat || Type == tyComplex);
  if (HugeReal) {
    // For equality the mask drops the sign bit, and the zero flag then answers: 0 gives equal,
    // while 1 and -1 (masked to 0x7FFFFFFF) give not equal. For the ordering operators the sign
    // must survive, so the value is tested whole.
    if (Operator == boBoolEqual || Operator == boBoolNotEqual)
      A().AndImm(xs32Bit, xrRax, 0x7FFFFFFF);
    else
      A().Test(xs32Bit, xrRax, xrRax);
  } else if (Routine == rtcCompare && FRoutineCalled) {
    // The body answers in AL whether the values differ.
    A().Test(xs8Bit, xrRax, xrRax);
  }
  TX86ConditionCode Condition;
  // Floating-point compare instructions report through the carry and zero flags, as an unsigned
  // integer compare does, so the below and above conditions apply. The arbitrary-precision answer
  // is a signed number and needs the signed ones.
  const bool Unsigned = Type == tyFloat && !IsHuge();
  switch (Operator) {
    case boBoolEqual: Condition = ccEqual; break;
    case boBoolNotEqual: Condition = ccNotEqual; break;
    case boBoolLess: Condition = Unsigned ? ccBelow : ccLess; break;
    case boBoolLessEqual: Condition = Unsigned ? ccBelowEqual : ccLessEqual; break;
    case boBoolMore: Condition = Unsigned ? ccAbove : ccGreater; break;
    default: Condition = Unsigned ? ccAboveEqual : ccGreaterEqual; break;
  }
  // If the operands were swapped, a < b was measured as b against a and must be read as greater.
  // Equality is not affected. Floats are left out because their twin, rtfCompareRev, already
  // allows for the order.
  if (Exchanged && Type != tyFloat) Condition = ExchangeCondition(Condition);
  // The equality of new references was kept in a byte: set when equal.
  if (FObjectCompareInverted) Condition = NegateCondition(Condition);
  // The result exists only in the flags. Code that changes them must first move it to a register,
  // as CallRoutine and Call do at their start.
  TX86StackItem* Result = PushItem(tyBool, ilCCFlags);
  Result->Owned = false;
  Result->Condition = Condition;
}
