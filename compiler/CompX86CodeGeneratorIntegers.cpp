// The x86-64 code generator: integer, boolean and object operations as
// inline sequences on the general registers.

#include <cstdint>
#include <utility>

#include "compiler/CompGeneral.h"
#include "compiler/CompX86CodeGenerator.h"

namespace {

int32_t Log2(int64_t Value) {
  int32_t K = 0;
  while ((int64_t{1} << K) < Value) ++K;
  return K;
}

bool IsPowerOfTwo(int64_t Value) { return Value > 0 && (Value & (Value - 1)) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Integer sequences

bool TX86CodeGenerator::TryIntegerSequence(TRoutine Routine, int32_t Count, TVariableType ResultType,
                                           bool& Exchanged) {
  Exchanged = false;
  TX86StackItem* Left = Top();
  if (Routine == rtbNot) {
    if (Left->Location == ilCCFlags) {
      Left->Condition = NegateCondition(Left->Condition);
      return true;
    }
    if (Left->Location == ilImmediate) {
      Left->Immediate = Left->Immediate != 0 ? 0 : 1;
      return true;
    }
    const TX86Register R = LoadGeneral(Left);
    A().Inc(xs8Bit, R);
    A().AndImm(xs8Bit, R, 1);
    return true;
  }
  if (Count == 1) {
    const TX86Size Size = Left->Type == tyInt64 ? xsNative : xs32Bit;
    switch (Routine) {
      case rtiNegate: {
        const TX86Register R = LoadGeneral(Left);
        A().Neg(Size, R);
        return true;
      }
      case rtiSqr: {
        const TX86Register R = LoadGeneral(Left);
        A().IMul(Size, R, R);
        return true;
      }
      case rtiMul2: {
        const TX86Register R = LoadGeneral(Left);
        A().Add(Size, R, R);
        return true;
      }
      default:
        return false;
    }
  }
  if (Count != 2) return false;
  TX86StackItem* Right = FStack->Item(1);
  if (Routine == rtbAnd || Routine == rtbOr) {
    // Both are booleans held as bytes.
    FlagsToRegister();
    if (Right->Location == ilCCFlags) LoadGeneral(Right);
    const TX86Register L = LoadGeneral(Left);
    const TX86Register R = LoadGeneral(Right);
    TX86Instruction I;
    I.OpCode[0] = Routine == rtbAnd ? 0x22 : 0x0A;
    I.Reg1 = L;
    I.Reg2 = R;
    I.Flags.Include(xf8Bit);
    A().Emit(I);
    FRegs->Release(R);
    FStack->Pop();
    FStack->Pop();
    TX86StackItem* Result = PushItem(tyBool, ilCPURegister);
    Result->Owned = false;
    FRegs->Assign(L, Result);
    return true;
  }
  const bool Wide = Left->Type == tyInt64 || Right->Type == tyInt64 || Left->Type == tyObject ||
                    Right->Type == tyObject || Left->Type == tyPointer || Right->Type == tyPointer;
  const TX86Size Size = Routine == rtbCompare ? xs8Bit : Wide ? xsNative : xs32Bit;
  const bool Compare = Routine == rtiCompare || Routine == rtbCompare;
  if (Routine == rtiMod) {
    // A 32-bit remainder's divisor fits 31 bits; a 64-bit one, 63.
    if (Right->Location != ilImmediate || !IsPowerOfTwo(Right->Immediate) ||
        (!Wide && Right->Immediate > (int64_t{1} << 30)))
      return false;
  } else if (Routine != rtiAdd && Routine != rtiSub && Routine != rtiMul && !Compare) {
    return false;
  }
  if (Left->Location == ilCCFlags) LoadGeneral(Left);
  if (Right->Location == ilCCFlags) LoadGeneral(Right);
  auto InMemoryOrImmediate = [](const TX86StackItem* Item) {
    return Item->Location == ilMemory || Item->Location == ilImmediate;
  };
  // A left operand in memory or an immediate meets a right one that is
  // neither: the right one is loaded instead and the roles change.
  if ((Routine == rtiAdd || Routine == rtiMul || Compare) && InMemoryOrImmediate(Left) &&
      Right->Location != ilImmediate) {
    std::swap(Left, Right);
    Exchanged = true;
  }
  // A 32-bit value used in a 64-bit operation is sign-extended first.
  auto Widen = [this, Wide](TX86StackItem* Item, TX86Register R) {
    if (Wide && Item->Type == tyInt) {
      TX86Instruction I;
      I.OpCode[0] = 0x63;
      I.Reg1 = R;
      I.Reg2 = R;
      I.Flags.Include(xfNativeSize);
      A().Emit(I);
      Item->Type = tyInt64;
    }
  };
  if (Compare && ((Left->Type == tyObject && Left->Owned && Left->Location != ilImmediate) ||
                  (Right->Type == tyObject && Right->Owned && Right->Location != ilImmediate))) {
    // New references compared: the result goes into a register, since
    // releasing them afterwards changes the flags.
    const TX86Register L = LoadGeneral(Left);
    const TX86Register R = LoadGeneral(Right);
    A().Cmp(xsNative, L, TX86Operand(R));
    TX86ConditionCode Condition = ccEqual;
    // The caller's condition is not known here: both are kept as a byte for
    // equal (the only comparisons objects have are = and <>).
    const TX86Register Flag = FRegs->AllocateAny(nullptr);
    A().SetCC(Condition, Flag);
    for (TX86StackItem* Item : {Left, Right}) {
      if (Item->Type == tyObject && Item->Owned) ReleaseObjectIn(Item->Register);
      FRegs->Release(Item->Register);
    }
    FStack->Pop();
    FStack->Pop();
    // test Flag, Flag: not equal now means equal before.
    A().Test(xs8Bit, Flag, Flag);
    FRegs->Release(Flag);
    FObjectCompareInverted = true;
    return true;
  }
  if (Compare && Left->Location == ilMemory && Right->Location == ilImmediate && !(Wide && Left->Type == tyInt) &&
      Right->Immediate >= INT32_MIN && Right->Immediate <= INT32_MAX) {
    // A variable compared with a constant needs no register.
    A().CmpImm(Size, Left->Mem, static_cast<int32_t>(Right->Immediate));
    ReleaseTemporary(Left);
    FStack->Pop();
    FStack->Pop();
    return true;
  }
  const TX86Register L = LoadGeneral(Left);
  Widen(Left, L);
  const bool ImmediateFits = Right->Location == ilImmediate && Right->Immediate >= INT32_MIN &&
                             Right->Immediate <= INT32_MAX;
  if (Wide && Right->Type == tyInt && Right->Location != ilImmediate) {
    const TX86Register R = LoadGeneral(Right);
    Widen(Right, R);
  }
  if (Right->Location == ilImmediate && !ImmediateFits) LoadGeneral(Right);
  if (Right->Location == ilImmediate && Routine == rtbCompare) LoadGeneral(Right);
  if (Routine == rtiMod) {
    const int32_t K = Log2(Right->Immediate);
    const int64_t Mask = (int64_t{1} << K) - 1;
    if (Wide) {
      // The 32-bit immediate would be sign-extended: the 64-bit mask goes
      // through a register.
      const TX86Register M = FRegs->AllocateAny(nullptr);
      A().MovImm(xsNative, M, static_cast<int64_t>(static_cast<uint64_t>(Mask) | (uint64_t{1} << 63)));
      TX86Instruction I;
      I.OpCode[0] = 0x23;  // and L, M
      I.Reg1 = L;
      I.Reg2 = M;
      I.Flags.Include(xfNativeSize);
      A().Emit(I);
      FRegs->Release(M);
    } else {
      A().AndImm(xs32Bit, L, static_cast<int32_t>(static_cast<uint32_t>(Mask) | 0x80000000u));
    }
    const int32_t Past = A().JccNear(ccUnsigned, 0);
    A().Dec(Size, L);
    if (K < 32) {
      // -2^K sign-extended from 32 bits.
      A().OrImm(Size, L, static_cast<int32_t>(-(int64_t{1} << K)));
    } else {
      const TX86Register M = FRegs->AllocateAny(nullptr);
      A().MovImm(xsNative, M, -(int64_t{1} << K));
      TX86Instruction I;
      I.OpCode[0] = 0x0B;  // or L, M
      I.Reg1 = L;
      I.Reg2 = M;
      I.Flags.Include(xfNativeSize);
      A().Emit(I);
      FRegs->Release(M);
    }
    A().Inc(Size, L);
    A().Patch32(Past - 4, A().GetPosition() - Past);
  } else {
    const bool Immediate = Right->Location == ilImmediate;
    const int32_t Imm = static_cast<int32_t>(Right->Immediate);
    switch (Routine) {
      case rtiAdd:
        if (Immediate)
          A().AddImm(Size, L, Imm);
        else
          A().Add(Size, L, Right->Location == ilMemory ? TX86Operand(Right->Mem) : TX86Operand(Right->Register));
        break;
      case rtiSub:
        if (Immediate)
          A().SubImm(Size, L, Imm);
        else
          A().Sub(Size, L, Right->Location == ilMemory ? TX86Operand(Right->Mem) : TX86Operand(Right->Register));
        break;
      case rtiMul:
        if (Immediate && IsPowerOfTwo(Imm))
          A().Shl(Size, L, static_cast<uint8_t>(Log2(Imm)));
        else if (Immediate)
          A().IMul(Size, L, L, Imm);
        else
          A().IMul(Size, L, Right->Location == ilMemory ? TX86Operand(Right->Mem) : TX86Operand(Right->Register));
        break;
      default:
        if (Immediate)
          A().CmpImm(Size, L, Imm);
        else
          A().Cmp(Size, L, Right->Location == ilMemory ? TX86Operand(Right->Mem) : TX86Operand(Right->Register));
        break;
    }
  }
  // The operands leave the stack; the result takes the left register.
  Discard(Right);
  ReleaseTemporary(Left);
  FStack->Pop();
  FStack->Pop();
  if (Compare) {
    FRegs->Release(L);
    return true;
  }
  TX86StackItem* Result = PushItem(ResultType, ilCPURegister);
  Result->Owned = false;
  FRegs->Assign(L, Result);
  return true;
}
