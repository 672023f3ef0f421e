// The x86-64 code generator: real and complex arithmetic of fpDouble as
// inline SSE2 sequences on operands in SSE registers.

#include "compiler/CompX86CodeGenerator.h"
#include "compiler/CompX86SSE2.h"

namespace {

// The sequences' registers come from the generator's allocators.
class TSSE2Registers : public IX86SSE2Registers {
public:
  TSSE2Registers(TX86RegisterAllocator* SSE, TX86RegisterAllocator* General) : FSSE(SSE), FGeneral(General) {}

  TX86Register NewSSE() override { return FSSE->AllocateAny(nullptr); }
  void FreeSSE(TX86Register R) override { FSSE->Release(R); }
  TX86Register NewGeneral() override { return FGeneral->AllocateAny(nullptr); }

private:
  TX86RegisterAllocator* FSSE;
  TX86RegisterAllocator* FGeneral;
};

}  // namespace

bool TX86CodeGenerator::TrySSE2Sequence(TRoutine Routine, int32_t Count, TVariableType ResultType) {
  if (Count < 1 || Count > 2) return false;
  const int32_t Items = ItemCount(Count);
  for (int32_t D = 0; D < Items; ++D)
    if (FStack->Item(D)->Location == ilFPURegister) return false;
  const TVariableType LeftType = Top()->Type;
  const int32_t LeftItems = LeftType == tyComplex ? 2 : 1;
  const TVariableType RightType = Count == 2 ? FStack->Item(LeftItems)->Type : tyUnknown;
  if (!IsReal(LeftType) || (Count == 2 && !IsReal(RightType))) return false;
  if (!HasSSE2Sequence(Routine, LeftType, RightType)) return false;
  // Every operand part into an SSE register; the registers stay held while
  // the items leave the stack.
  TX86SSE2Value Values[2];
  int32_t Depth = 0;
  for (int32_t K = 0; K < Count; ++K) {
    TX86StackItem* Item = FStack->Item(Depth);
    Values[K].Type = Item->Type;
    Values[K].Re = LoadSSE(Item);
    if (Item->Type == tyComplex) Values[K].Im = LoadSSE(FStack->Item(Depth + 1));
    Depth += Item->Type == tyComplex ? 2 : 1;
  }
  // Loading a later part may have stored an earlier one again.
  Depth = 0;
  for (int32_t K = 0; K < Count; ++K) {
    TX86StackItem* Item = FStack->Item(Depth);
    Values[K].Re = LoadSSE(Item);
    if (Item->Type == tyComplex) Values[K].Im = LoadSSE(FStack->Item(Depth + 1));
    Depth += Item->Type == tyComplex ? 2 : 1;
  }
  for (int32_t D = 0; D < Items; ++D) {
    TX86StackItem* Item = Top();
    FSSE->Assign(Item->Register, nullptr);
    FStack->Pop();
  }
  TSSE2Registers Registers(FSSE.get(), FRegs.get());
  const TX86SSE2Value Result =
      EmitSSE2Sequence(A(), Registers, Routine, Values[0], Count == 2 ? &Values[1] : nullptr);
  switch (Result.Type) {
    case tyComplex: {
      TX86StackItem* Im = PushItem(tyComplex, ilCPURegister);
      Im->Owned = false;
      FSSE->Assign(Result.Im, Im);
      TX86StackItem* Re = PushItem(tyComplex, ilCPURegister);
      Re->Owned = false;
      FSSE->Assign(Result.Re, Re);
      break;
    }
    case tyFloat: {
      TX86StackItem* Re = PushItem(tyFloat, ilCPURegister);
      Re->Owned = false;
      FSSE->Assign(Result.Re, Re);
      break;
    }
    case tyInt: {
      TX86StackItem* Value = PushItem(tyInt, ilCPURegister);
      Value->Owned = false;
      FRegs->Assign(Result.Re, Value);
      break;
    }
    default:
      // A comparison: the flags hold the result, which the caller binds.
      break;
  }
  (void)ResultType;
  return true;
}
