// The x86-64 code generator: calls of run-time routines (operands placed on
// the floating-point stack and in argument registers, bodies copied or
// called, arbitrary-precision handlers) and calls of user functions.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86CodeGenerator.h"
#include "general/HugeFPU.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Integer arguments take these registers in order, as the System V x86-64 convention lays down.
// CallRoutine hands them out from the front and starts at the second when rdi is kept for a
// pointer of its own.
constexpr TX86Register ArgumentRegisters[6] = {xrRdi, xrRsi, xrRdx, xrRcx, xrR8, xrR9};
// The generated code reaches this field through r14, so the arbitrary-precision processor is
// loaded from r14 plus this offset.
constexpr int32_t X86CodeGeneratorCallsProcessorOffset = static_cast<int32_t>(offsetof(TCommonFractalVars, Processor));

// The routine that takes the two operands in the opposite order; rtNone for
// none.
TRoutine ReversedTwin(TRoutine Routine) {
  // Commutative routines are their own twin. Mixed ones also swap the order of their operand
  // types: rtcfSub takes a complex and then a real operand, so its twin rtfcSubRev finds the real
  // one first and still subtracts it from the complex one. A routine that falls to the default is
  // called with its operands in the normal order.
  switch (Routine) {
    case rtcAdd: case rtcMul: case rtcCompare: case rtfAdd: case rtfMul:
      return Routine;
    case rtcSub: return rtcSubRev;
    case rtcDiv: return rtcDivRev;
    case rtcPower: return rtcPowerRev;
    case rtfSub: return rtfSubRev;
    case rtfDiv: return rtfDivRev;
    case rtfMod: return rtfModRev;
    case rtfPower: return rtfPowerRev;
    case rtfCompare: return rtfCompareRev;
    case rtcfMul: return rtfcMul;
    case rtfcMul: return rtcfMul;
    case rtcfAdd: return rtfcAdd;
    case rtfcAdd: return rtcfAdd;
    case rtcfSub: return rtfcSubRev;
    case rtfcSub: return rtcfSubRev;
    case rtcfDiv: return rtfcDivRev;
    default:
      return rtNone;
  }
}

template <class F>
const void* X86CodeGeneratorCallsMethodAddress(F Function) {
  return reinterpret_cast<const void*>(Function);
}

}  // namespace

// Turns a number of values into a number of stack items, since a complex value takes two. The
// running total doubles as the index of the next value: with a complex value on top of a float,
// the first step gives 2, the second reads item 2 and gives 3.
int32_t TX86CodeGenerator::ItemCount(int32_t Count) const {
  int32_t Items = 0;
  for (int32_t K = 0; K < Count; ++K) Items += FStack->Item(Items)->Type == tyComplex ? 2 : 1;
  return Items;
}

// Records a result that already lies on the floating-point stack and emits no code. The imaginary
// part is pushed first, so that the real part is on top both in the operand stack and in the
// register model, matching what PlaceRealOperands sets up for operands.
void TX86CodeGenerator::PushRealResult(TVariableType Type) {
  if (Type == tyComplex) {
    TX86StackItem* Im = PushItem(tyComplex, ilFPURegister);
    Im->Owned = false;
    FFPU->Push(Im);
  }
  TX86StackItem* Re = PushItem(Type, ilFPURegister);
  Re->Owned = false;
  FFPU->Push(Re);
}

// Depth counts stack items, not values, so a caller must first step over both items of a complex
// operand. A complex operand with just one part in a register is reported as partially loaded,
// which rules it out for the twin shortcut in CallRoutine.
TX86ArgFPUStatus TX86CodeGenerator::FPUStatus(int32_t Depth) const {
  TX86StackItem* Item = FStack->Item(Depth);
  if (Item->Type != tyComplex) return Item->Location == ilFPURegister ? afsLoaded : afsNotLoaded;
  const bool Re = Item->Location == ilFPURegister;
  const bool Im = FStack->Item(Depth + 1)->Location == ilFPURegister;
  if (Re && Im) return afsLoaded;
  return Re || Im ? afsPartiallyLoaded : afsNotLoaded;
}

// ---------------------------------------------------------------------------
// Routine calls

bool TX86CodeGenerator::TryIntToFloatFromMemory(TRoutine Routine) {
  // Converts a 32-bit integer straight from memory, without a trip through a general register. A
  // false return comes before anything is emitted or popped, so CallRoutine can go on with the
  // operand as it was. 64-bit integers are refused because both conversions used here read 32
  // bits.
  if (Routine != rtxIntToFloat && Routine != rtxIntToComplex) return false;
  TX86StackItem* Item = Top();
  if (IsHuge() || Item->Location != ilMemory || Item->Type != tyInt) return false;
  // Copied out because the item leaves the stack before the load that needs its address is
  // emitted.
  const TX86MemRef Mem = Item->Mem;
  ReleaseTemporary(Item);
  FStack->Pop();
  const TVariableType Type = Routine == rtxIntToComplex ? tyComplex : tyFloat;
  if (FSSE2Code) {
    TX86StackItem* Im = nullptr;
    if (Type == tyComplex) {
      Im = PushItem(tyComplex, ilCPURegister);
      Im->Owned = false;
      const TX86Register I = FSSE->AllocateAny(Im);
      // The imaginary part of a converted integer is zero. It is pushed before the real part,
      // because a complex value keeps its real part on top.
      A().XorPD(I, I);
    }
    TX86StackItem* Re = PushItem(Type, ilCPURegister);
    Re->Owned = false;
    const TX86Register R = FSSE->AllocateAny(Re);
    A().CvtSI2SD(R, Mem);
    return true;
  }
  FFPU->MakeRoom(Type == tyComplex ? 2 : 1);
  if (Type == tyComplex) {
    // Static because the generated code holds the absolute address of this constant and reads it
    // each time it runs, long after this method has returned.
    static const double Zero = 0.0;
    A().FLd64(MakeMemRef(xrNone, reinterpret_cast<intptr_t>(&Zero)));
    TX86StackItem* Im = PushItem(tyComplex, ilFPURegister);
    Im->Owned = false;
    FFPU->Push(Im);
  }
  A().FILd32(Mem);
  TX86StackItem* Re = PushItem(Type, ilFPURegister);
  Re->Owned = false;
  FFPU->Push(Re);
  return true;
}

// Handles a right operand that is in memory at arbitrary precision: the left operand is loaded on
// the floating-point stack and the processor's methods work on it with a pointer to the right one.
// True means the code was emitted and the operands are gone. Exchanged stays false, since the
// order is kept.
bool TX86CodeGenerator::TryHugeSequence(TRoutine Routine, bool& Exchanged) {
  Exchanged = false;
  if (Routine != rtcAdd && Routine != rtcSub && Routine != rtfCompare) return false;
  const int32_t LeftItems = Top()->Type == tyComplex ? 2 : 1;
  TX86StackItem* RightRe = FStack->Item(LeftItems);
  TX86StackItem* RightIm = Routine == rtfCompare ? nullptr : FStack->Item(LeftItems + 1);
  // Tested before any code is emitted, so that a false return leaves both operands untouched for
  // the general path.
  if (RightRe->Location != ilMemory || (RightIm != nullptr && RightIm->Location != ilMemory)) return false;
  int32_t Slots = 0;
  // Places the left operand alone. The loop below then takes its slots out of the model and off
  // the operand stack, which brings the right operand to the top, while the values themselves stay
  // where the called method expects them.
  PlaceRealOperands(1, Slots);
  for (int32_t K = 0; K < Slots; ++K) {
    FFPU->Pop();
    FStack->Pop();
  }
  const TX86MemRef ReMem = RightRe->Mem;
  if (Routine == rtfCompare) {
    FRegs->ClaimVolatile(0, xrNone);
    // Loads the contents of the slot, not its address: at this precision the slot holds a pointer
    // to the number.
    A().Mov(xsNative, xrRsi, ReMem);
    A().Mov(xsNative, xrRdi, MakeMemRef(xrR14, X86CodeGeneratorCallsProcessorOffset));
    A().CallAddress(X86CodeGeneratorCallsMethodAddress(&THugeProcessor::CompareValuePop));
    // The answer is left in eax without an item that owns it. Compare must therefore test it
    // before anything else can use that register.
    FRegs->ReleaseVolatile(nullptr);
    ReleaseTemporary(RightRe);
    FStack->Pop();
    return true;
  }
  const TX86MemRef ImMem = RightIm->Mem;
  const void* Method = Routine == rtcAdd ? X86CodeGeneratorCallsMethodAddress(&THugeProcessor::AddValue)
                                         : X86CodeGeneratorCallsMethodAddress(&THugeProcessor::SubValue);
  // One call for each part, with the part number in esi: 0 for the real and 1 for the imaginary
  // part. The volatile registers are claimed anew for each call because the previous one may have
  // changed them.
  for (int32_t Part = 0; Part < 2; ++Part) {
    FRegs->ClaimVolatile(0, xrNone);
    A().Mov(xsNative, xrRdx, Part == 0 ? ReMem : ImMem);
    A().MovImm(xs32Bit, xrRsi, Part);
    A().Mov(xsNative, xrRdi, MakeMemRef(xrR14, X86CodeGeneratorCallsProcessorOffset));
    A().CallAddress(Method);
    FRegs->ReleaseVolatile(nullptr);
  }
  // The right operand's slots are given up only after both calls have read them. The result has
  // replaced the left operand in place, so its two slots are simply recorded again.
  ReleaseTemporary(RightRe);
  ReleaseTemporary(RightIm);
  FStack->Pop();
  FStack->Pop();
  PushRealResult(tyComplex);
  return true;
}

// Brings the real operands among the top Count values onto the floating-point stack, with the real
// part of the first in st0. Operands of other types are stepped over and left alone. For two
// complex operands the loads run Im2, Re2, Im1, Re1. The number of slots comes back both as the
// result and in Slots.
int32_t TX86CodeGenerator::PlaceRealOperands(int32_t Count, int32_t& Slots) {
  // The real slots of the operands from the top: the first operand's real
  // part, its imaginary part, then the next operand's.
  std::vector<TX86StackItem*> Items;
  int32_t Depth = 0;
  for (int32_t K = 0; K < Count; ++K) {
    TX86StackItem* Item = FStack->Item(Depth);
    const int32_t N = Item->Type == tyComplex ? 2 : 1;
    if (IsReal(Item->Type))
      for (int32_t J = 0; J < N; ++J) Items.push_back(FStack->Item(Depth + J));
    Depth += N;
  }
  const int32_t M = static_cast<int32_t>(Items.size());
  Slots = M;
  // The deepest slots already at the top of the stack in order stay.
  int32_t Kept = 0;
  // Looks for the longest run of deepest slots that already fill the top P places. For two floats
  // A and B with B in st0 and A in memory, P = 2 fails because B would have to be at depth 1, and
  // P = 1 succeeds, so just A has to be loaded.
  for (int32_t P = M; P > 0; --P) {
    bool InPlace = true;
    for (int32_t I = 0; I < P && InPlace; ++I) {
      TX86StackItem* Item = Items[static_cast<size_t>(M - 1 - I)];
      InPlace = Item->Location == ilFPURegister && FFPU->Depth(Item) == P - 1 - I;
    }
    if (InPlace) {
      Kept = P;
      break;
    }
  }
  // If a slot still to be loaded is already on the stack, it is in the wrong place. Everything
  // down to it is spilled, including the kept run, and all slots are loaded again. With A at depth
  // 1 and B at depth 0, Deepest is 1, two registers are spilled, and B and then A are loaded.
  int32_t Deepest = -1;
  for (int32_t J = 0; J < M - Kept; ++J) {
    TX86StackItem* Item = Items[static_cast<size_t>(J)];
    if (Item->Location == ilFPURegister) Deepest = std::max(Deepest, FFPU->Depth(Item));
  }
  if (Deepest >= 0) {
    FFPU->SpillTop(Deepest + 1);
    Kept = 0;
  }
  for (int32_t I = Kept; I < M; ++I) LoadFPU(Items[static_cast<size_t>(M - 1 - I)]);
  return M;
}

// At arbitrary precision a handler is enough, even for a routine without an ordinary body.
// Otherwise a missing body stops the compilation here instead of yielding a call to nowhere.
void TX86CodeGenerator::EmitRoutine(TRoutine Routine) {
  const TFloatConfiguration* Configuration = GetFloatConfiguration();
  if (Configuration->GetPrecision() == fpHuge && GetHugeRoutineAddress(Routine) != nullptr) {
    A().CallRoutine(Routine, Configuration);
    return;
  }
  if (GetRoutineAddress(Routine) == nullptr)
    throw EInternalCompilerError(Format("The run-time routine %d has no body", {static_cast<int32_t>(Routine)}));
  A().CallRoutine(Routine, Configuration);
}

// Takes Count values off the operand stack, the first one on top, and pushes the result unless
// ResultType is tyUnknown. Such a caller finds the outcome in the flags or in rax. The return
// value tells whether the operands were compared or combined in the opposite order, which Compare
// needs to choose its condition.
bool TX86CodeGenerator::CallRoutine(TRoutine Routine, int32_t Count, TVariableType ResultType) {
  bool Exchanged = false;
  // Stays false on each early return below, so that Compare can tell an inline sequence, which
  // sets the flags itself, from a body that answers in a register.
  FRoutineCalled = false;
  // 1. Inline sequences.
  if (Count > 0) {
    const TVariableType Type = Top()->Type;
    if (IsReal(Type)) {
      if (FSSE2Code && TrySSE2Sequence(Routine, Count, ResultType)) return false;
      if (IsHuge() && TryHugeSequence(Routine, Exchanged)) return Exchanged;
    } else if (Type == tyInt || Type == tyBool || Type == tyObject || Type == tyInt64 || Type == tyPointer) {
      if (TryIntegerSequence(Routine, Count, ResultType, Exchanged)) return Exchanged;
    }
  }
  if (TryIntToFloatFromMemory(Routine)) return false;
  // 2. Options.
  TRoutineCallOptions Options = GetRoutineCallOptions(Routine);
  int32_t Usage = GetRoutineFPUUsage(Routine);
  const bool Handler = IsHuge() && GetHugeRoutineAddress(Routine) != nullptr;
  // A handler expects the processor in rdi. If the routine already receives the fractal variables
  // there, that pointer is kept, because both would need the same register.
  if (Handler) {
    Options.Include(roDelphi);
    if (!Options.Contains(roPassFractalVars)) Options.Include(roPassHugeFPU);
    Usage = GetHugeRoutineFPUUsage(Routine);
  }
  const bool Delphi = Options.Contains(roDelphi);
  // Counted now, while the operands are still on the stack. Step 6 removes exactly this many
  // items.
  const int32_t Items = ItemCount(Count);
  bool HasReal = false;
  for (int32_t D = 0; D < Items; ++D) {
    TX86StackItem* Item = FStack->Item(D);
    if (IsReal(Item->Type)) HasReal = true;
    // Booleans in the flags become bytes before anything changes the flags.
    if (Item->Location == ilCCFlags) LoadGeneral(Item);
  }
  if (IsHuge() && !Handler && (HasReal || IsReal(ResultType)))
    throw EInternalCompilerError(
        Format("The run-time routine %d has no arbitrary-precision handler", {static_cast<int32_t>(Routine)}));
  if (GetRoutineAddress(Routine) == nullptr && !Handler)
    throw EInternalCompilerError(Format("The run-time routine %d has no body", {static_cast<int32_t>(Routine)}));
  // 3. Real operands on the floating-point stack.
  int32_t Slots = 0;
  const TRoutine Twin = ReversedTwin(Routine);
  // Outside arbitrary precision a roDelphi routine takes its real operands by address, so nothing
  // is loaded for it here.
  if (HasReal && (!Delphi || IsHuge())) {
    // Using the twin saves a spill and a reload. For A - B with A in st0 and B in memory, loading
    // B puts it above A, the reverse of what rtfSub expects but just what rtfSubRev takes.
    bool UseTwin = false;
    if (Twin != rtNone && Count == 2) {
      const int32_t FirstItems = Top()->Type == tyComplex ? 2 : 1;
      const TX86ArgFPUStatus First = FPUStatus(0);
      const TX86ArgFPUStatus Second = FPUStatus(FirstItems);
      if (First == afsLoaded && Second == afsNotLoaded) {
        // The first operand in place at the top: the second goes on top of it.
        bool Top = true;
        for (int32_t J = 0; J < FirstItems; ++J) Top = Top && FFPU->Depth(FStack->Item(J)) == J;
        if (Top) {
          const int32_t SecondItems = FStack->Item(FirstItems)->Type == tyComplex ? 2 : 1;
          for (int32_t J = SecondItems - 1; J >= 0; --J) LoadFPU(FStack->Item(FirstItems + J));
          Slots = FirstItems + SecondItems;
          UseTwin = true;
        }
      } else if (First == afsLoaded && Second == afsLoaded) {
        // Already in the twin's order?
        const int32_t SecondItems = FStack->Item(FirstItems)->Type == tyComplex ? 2 : 1;
        // Here nothing has to be moved: the second operand must lie on top, real part first, with
        // the first operand directly below it.
        bool Order = true;
        for (int32_t J = 0; J < SecondItems; ++J) Order = Order && FFPU->Depth(FStack->Item(FirstItems + J)) == J;
        for (int32_t J = 0; J < FirstItems; ++J) Order = Order && FFPU->Depth(FStack->Item(J)) == SecondItems + J;
        if (Order) {
          Slots = FirstItems + SecondItems;
          UseTwin = true;
        }
      }
    }
    if (UseTwin) {
      Routine = Twin;
      Exchanged = true;
    } else {
      PlaceRealOperands(Count, Slots);
    }
    int32_t ResultSlots = ResultType == tyComplex ? 2 : IsReal(ResultType) ? 1 : 0;
    // The result may reuse the operands' slots, so only the excess counts. A float operand with a
    // complex result needs 2 - 1 = 1 extra slot, or Usage if that is larger.
    FFPU->MakeRoom(std::max(Usage, ResultSlots - Slots));
    // The routine consumes the operands, so the register model drops them now. Their items stay on
    // the operand stack until step 6.
    for (int32_t K = 0; K < Slots; ++K) FFPU->Pop();
  } else if (!HasReal) {
    const int32_t ResultSlots = ResultType == tyComplex ? 2 : IsReal(ResultType) ? 1 : 0;
    // Without a real operand the result needs all its slots anew. An arbitrary-precision routine
    // without a handler has no real result either, as the check above has thrown otherwise, so it
    // needs no room.
    if (!IsHuge() || Handler) FFPU->MakeRoom(std::max(Usage, ResultSlots));
  }
  // These routines may change the floating-point registers. Spilling also brings the real operands
  // into memory, which passing them by address requires.
  if (Delphi && !IsHuge()) {
    SpillFPU();
    SpillSSE();
  }
  if (Options.Contains(roPreserveVolatileSSE)) SpillSSE();
  // 4. Register arguments; every unpreserved register is emptied first.
  FRegs->ClaimVolatile(0, xrNone);
  // Index 0 is rdi, filled last. With the fractal variables passed, two integer operands go to rsi
  // and rdx, without them to rdi and rsi.
  int32_t Next = Options.Contains(roPassFractalVars) || Options.Contains(roPassHugeFPU) ? 1 : 0;
  auto NextRegister = [&Next]() {
    if (Next >= 6) throw EInternalCompilerError("Too many routine arguments for the registers");
    return ArgumentRegisters[Next++];
  };
  int32_t Depth = 0;
  for (int32_t K = 0; K < Count; ++K) {
    TX86StackItem* Item = FStack->Item(Depth);
    const int32_t N = Item->Type == tyComplex ? 2 : 1;
    // Each part of a complex operand passed by address takes a register of its own, the real part
    // first.
    if (Item->Type == tyColor || (IsReal(Item->Type) && Delphi && !IsHuge())) {
      for (int32_t J = 0; J < N; ++J) {
        TX86StackItem* Part = FStack->Item(Depth + J);
        if (Part->Location != ilMemory) throw EInternalCompilerError("An operand passed by address is not in memory");
        A().Lea(xsNative, NextRegister(), Part->Mem);
      }
    } else if (!IsReal(Item->Type)) {
      const TX86Register R = NextRegister();
      switch (Item->Location) {
        case ilMemory:
          A().Mov(GetX86Size(Item->Type), R, Item->Mem);
          break;
        case ilImmediate:
          // The short form for zero also changes the flags, which is harmless because booleans
          // held there were turned into bytes above.
          if (Item->Immediate == 0)
            A().Xor(xs32Bit, R, R);
          else
            A().MovImm(xsNative, R, Item->Immediate);
          break;
        case ilCPURegister:
          A().Mov(xsNative, R, Item->Register);
          FRegs->Release(Item->Register);
          break;
        default:
          throw EInternalCompilerError("An operand that cannot be passed");
      }
    }
    Depth += N;
  }
  // 5.
  if (Options.Contains(roPassFractalVars)) A().Mov(xsNative, xrRdi, xrR14);
  if (Options.Contains(roPassHugeFPU)) A().Mov(xsNative, xrRdi, MakeMemRef(xrR14, X86CodeGeneratorCallsProcessorOffset));
  // 6. The operands leave the stack.
  for (int32_t D = 0; D < Items; ++D) {
    TX86StackItem* Item = Top();
    if (Item->Location != ilFPURegister || IsHuge()) ReleaseTemporary(Item);
    FStack->Pop();
  }
  TX86StackItem* Result = nullptr;
  // The address of the color result follows the operands' arguments, and the routine writes the
  // color there itself.
  if (ResultType == tyColor) {
    Result = NewColorTemporary();
    A().Lea(xsNative, NextRegister(), Result->Mem);
  }
  // 8. The routine.
  EmitRoutine(Routine);
  FRoutineCalled = true;
  // 9. The result.
  if (IsReal(ResultType)) {
    FRegs->ReleaseVolatile(nullptr);
    PushRealResult(ResultType);
  } else if (ResultType != tyColor && ResultType != tyUnknown) {
    // ReleaseVolatile ties the returned register to this item while freeing the others. An object
    // result brings a reference that the item now owns.
    Result = PushItem(ResultType, ilCPURegister);
    Result->Owned = ResultType == tyObject;
    FRegs->ReleaseVolatile(Result);
  } else {
    FRegs->ReleaseVolatile(nullptr);
  }
  return Exchanged;
}

// ---------------------------------------------------------------------------
// User calls

void TX86CodeGenerator::Call(const TByteCodeInstruction& I) {
  // The parameters are on the operand stack with the first on top and, for a method call, the
  // object below them. The arguments are stored first, then r15 is switched to the object, and
  // after the call it is switched back.
  TFunctionDeclaration* Callee = I.Callee;
  if (Callee == nullptr) throw EInternalCompilerError("A call without a callee");
  const bool LoadThis = I.CallFlags.Contains(cfLoadThisPtr);
  TVariableType ReturnType = Callee->GetReturnType();
  if (ReturnType == tyClass) ReturnType = tyObject;
  const bool HasResult = ReturnType == tyComplex || ReturnType == tyFloat || ReturnType == tyInt ||
                         ReturnType == tyBool || ReturnType == tyColor || ReturnType == tyObject ||
                         ReturnType == tyPointer || ReturnType == tyInt64 || ReturnType == tyString;
  FlagsToRegister();
  // 1. The argument area, laid out as the callee's frame reads it: the
  // parameters from the top of the area down, each rounded up to its
  // alignment, the area rounded up to 16; above it the color result slot,
  // then the slot that keeps r15 across a method call.
  const int32_t Params = Callee->GetParamCount();
  // Ends holds the distance of each parameter's lower end from the top of the area. For sizes 4
  // and 8 with equal alignments the ends are 4 and 16, the area is 16, and the parameters lie at
  // rsp+12 and rsp+0.
  std::vector<int32_t> Ends;
  Ends.reserve(static_cast<size_t>(Params));
  int32_t Area = 0;
  {
    int32_t Depth = 0;
    for (int32_t K = 0; K < Params; ++K) {
      TX86StackItem* Item = FStack->Item(Depth);
      int32_t Size, Alignment;
      GetTypeSizeAndAlignment(GetFloatConfiguration(), Item->Type, Size, Alignment);
      Area = (Area + Alignment - 1) / Alignment * Alignment + Size;
      Ends.push_back(Area);
      Depth += Item->Type == tyComplex ? 2 : 1;
    }
  }
  Area = (Area + 15) / 16 * 16;
  const int32_t ColorSlot = Area;
  // The slots are 16 bytes each to keep the alignment. With a 16-byte area, a color result and an
  // object, they begin at 16 and 32 and the total is 48.
  const int32_t ThisSlot = Area + (ReturnType == tyColor ? 16 : 0);
  const int32_t Total = ThisSlot + (LoadThis ? 16 : 0);
  // All arguments have been evaluated before the first is stored, so calls in a routine can share
  // one area at the bottom of the frame, as large as the largest of them needs.
  FRoutine->SetFrameSize(std::max(FRoutine->GetFrameSize(), (Total + 15) / 16 * 16));
  // 2. The arguments, the first (on top) highest.
  for (int32_t K = 0; K < Params; ++K) {
    TX86StackItem* Item = Top();
    const TX86MemRef Mem = MakeMemRef(xrRsp, Area - Ends[static_cast<size_t>(K)]);
    if (Item->Type == tyColor) {
      CopyColor(Mem, Item->Mem);
      Discard(Item);
      FStack->Pop();
    } else if (IsReal(Item->Type)) {
      TX86StackItem* Im = Item->Type == tyComplex ? FStack->Item(1) : nullptr;
      if (IsHuge()) {
        // The slot receives fresh numbers of the pool, which the value is
        // then stored into.
        FRegs->ClaimVolatile(0, xrNone);
        A().Mov(xsNative, xrRdi, xrR14);
        A().MovImm(xs32Bit, xrRsi, Im != nullptr ? 2 : 1);
        A().Lea(xsNative, xrRdx, Mem);
        EmitRoutine(rtAllocHuge);
        FRegs->ReleaseVolatile(nullptr);
      }
      StoreReal(Item, Im, Mem, true);
      // StoreReal may use up the item and mark it ilUnknown, in which case nothing is left to
      // discard.
      if (Item->Location != ilUnknown) Discard(Item);
      FStack->Pop();
      if (Im != nullptr) {
        if (Im->Location != ilUnknown) Discard(Im);
        FStack->Pop();
      }
    } else {
      const TX86Register Value = LoadGeneral(Item);
      // The callee owns its parameters.
      if (Item->Type == tyObject && !Item->Owned) IncrementRefCount(Value);
      A().Mov(GetX86Size(Item->Type), Mem, Value);
      FRegs->Release(Value);
      FStack->Pop();
    }
  }
  // 3. Nothing stays in a register the callee may change.
  TX86StackItem* Object = LoadThis ? Top() : nullptr;
  SpillFPU();
  SpillSSE();
  for (int32_t D = 0; D < FStack->GetCount(); ++D) {
    TX86StackItem* Item = FStack->Item(D);
    if (Item == Object) continue;
    if (Item->Location == ilCPURegister && FRegs->IsVolatile(Item->Register)) FRegs->Spill(Item->Register);
  }
  bool ObjectOwned = false;
  if (LoadThis) {
    // 4. The object becomes the current one.
    ObjectOwned = Object->Type == tyObject && Object->Owned && Object->Location != ilImmediate;
    // The current object must be saved before r15 is overwritten. If the callee's object is
    // already in r15, no move is needed.
    A().Mov(xsNative, MakeMemRef(xrRsp, ThisSlot), xrR15);
    if (Object->Location == ilCPURegister) {
      if (Object->Register != xrR15) {
        A().Mov(xsNative, xrR15, Object->Register);
        FRegs->Release(Object->Register);
      }
    } else if (Object->Location == ilMemory) {
      A().Mov(xsNative, xrR15, Object->Mem);
    } else if (Object->Location == ilImmediate) {
      A().MovImm(xsNative, xrR15, Object->Immediate);
    }
    ReleaseTemporary(Object);
    FStack->Pop();
    NullCheck(xrR15);
  }
  // 5. The call.
  FRegs->ClaimVolatile(0, xrNone);
  if (Callee->IsVirtual() && !I.CallFlags.Contains(cfStatic)) {
    // The object pointer points just past the header, so the offset is negative: with a 16-byte
    // header and the field at 8 it would be -8. The table has 8 bytes for each slot.
    constexpr int32_t MethodTableOffset =
        static_cast<int32_t>(offsetof(TObjectHeader, MethodTable)) - static_cast<int32_t>(sizeof(TObjectHeader));
    A().Mov(xsNative, xrRax, MakeMemRef(xrR15, MethodTableOffset));
    A().CallIndirect(MakeMemRef(xrRax, 8 * static_cast<int64_t>(Callee->GetSlot())));
  } else {
    // The target address is not filled in here. The reference recorded next names the callee, so
    // that the zero can be replaced later.
    A().Call(0);
    FRoutine->AddExternalRef(erFunction, const_cast<void*>(I.Pointer), Callee->GetIndex());
  }
  // 6. The result.
  TX86StackItem* Result = nullptr;
  if (HasResult && IsReal(ReturnType)) {
    FRegs->ReleaseVolatile(nullptr);
    PushRealResult(ReturnType);
  } else if (HasResult && ReturnType != tyColor && !I.CallFlags.Contains(cfUserConstructor)) {
    Result = PushItem(ReturnType, ilCPURegister);
    Result->Owned = ReturnType == tyObject;
    FRegs->ReleaseVolatile(Result);
  } else {
    FRegs->ReleaseVolatile(nullptr);
  }
  if (LoadThis) {
    if (I.CallFlags.Contains(cfUserConstructor)) {
      // 7. The value is the object itself.
      TX86StackItem* Value = PushItem(tyObject, ilCPURegister);
      // The constructed object becomes the value of the call together with its ownership, so it is
      // not released here. It must be copied out of r15 before the old object returns there.
      Value->Owned = ObjectOwned;
      const TX86Register V = FRegs->AllocateAny(Value);
      A().Mov(xsNative, V, xrR15);
    } else if (ObjectOwned) {
      ReleaseObjectIn(xrR15);
    }
    // 8.
    A().Mov(xsNative, xrR15, MakeMemRef(xrRsp, ThisSlot));
  }
  if (HasResult && ReturnType == tyColor) {
    // 9. From the result slot into a color temporary.
    TX86StackItem* Color = NewColorTemporary();
    // The slot belongs to the shared argument area, which the next call may overwrite, so the
    // color cannot stay there.
    CopyColor(Color->Mem, MakeMemRef(xrRsp, ColorSlot));
  }
}
