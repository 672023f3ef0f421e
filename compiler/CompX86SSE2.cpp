/*
 * Emits inline SSE2 instructions for arithmetic, comparison and rounding on real and complex
 * doubles. A routine is first mapped to the operand types it takes; HasSSE2Sequence compares that
 * shape with the caller's types, and EmitSSE2Sequence asserts it before a TSequence picks the
 * float, complex or mixed emitter. The emitters work in place on the operands' registers, so the
 * operand values are gone afterwards, and Finish gives back the registers that do not carry the
 * result. Masks, numbers and MXCSR words sit in one shared block that emitted code addresses
 * directly, so the block has to outlive that code.
 */
#include "compiler/CompX86SSE2.h"

#include <cassert>
#include <new>

#include "general/GenAlignedBlocks.h"
#include "general/OrvaneSystem.h"

namespace {

// The constants live in an aligned block of their own, so that the masks'
// alignment does not depend on the heap.
class TX86CodeConstantsBlock {
public:
  TX86CodeConstantsBlock() {
    void* Block = AllocAlignedBlock(sizeof(TX86CodeConstants));
    FConstants = new (Block) TX86CodeConstants{};
    // Element 0 covers the low double, where the scalar instructions keep their value. XORPD and
    // ANDPD read a full 16 bytes from memory and fault on an unaligned operand, hence the aligned
    // block.
    FConstants->SignMask[0] = UINT64_C(0x8000000000000000);
    FConstants->AbsMask[0] = UINT64_C(0x7FFFFFFFFFFFFFFF);
    FConstants->Zero = 0.0;
    FConstants->Half = 0.5;
    FConstants->One = 1.0;
    // The four words differ in bits 13 and 14, the rounding control: nearest, down, up and toward
    // zero. The exception mask bits are set in all of them, so an inexact conversion raises no
    // trap.
    FConstants->MxcsrDefault = 0x1F80;
    FConstants->MxcsrDown = 0x3F80;
    FConstants->MxcsrUp = 0x5F80;
    FConstants->MxcsrTrunc = 0x7F80;
  }
  ~TX86CodeConstantsBlock() { FreeAlignedBlock(FConstants); }
  // A copy would free the same block a second time.
  TX86CodeConstantsBlock(const TX86CodeConstantsBlock&) = delete;
  TX86CodeConstantsBlock& operator=(const TX86CodeConstantsBlock&) = delete;

  const TX86CodeConstants& Get() const { return *FConstants; }

private:
  TX86CodeConstants* FConstants;
};

// The operand types a sequence takes: Right is tyUnknown for a unary one.
struct TSequenceShape {
  TVariableType Left;
  TVariableType Right;
};

// A Left of tyUnknown marks a routine without a sequence; HasSSE2Sequence tests for exactly that.
constexpr TSequenceShape NoSequence{tyUnknown, tyUnknown};
constexpr TSequenceShape FloatUnary{tyFloat, tyUnknown};
constexpr TSequenceShape FloatBinary{tyFloat, tyFloat};
constexpr TSequenceShape ComplexUnary{tyComplex, tyUnknown};
constexpr TSequenceShape ComplexBinary{tyComplex, tyComplex};
constexpr TSequenceShape ComplexFloat{tyComplex, tyFloat};
constexpr TSequenceShape FloatComplex{tyFloat, tyComplex};

// Decides both whether a routine has a sequence and which emitter receives it. A routine added
// here also needs a case in that emitter, or its default branch asserts.
TSequenceShape SequenceShape(TRoutine Routine) {
  switch (Routine) {
    case rtfAdd: case rtfSub: case rtfMul: case rtfDiv: case rtfCompare:
      return FloatBinary;
    case rtfNegate: case rtfAbs: case rtfSqr: case rtfMul2: case rtfPow3: case rtfPow4: case rtfSqrt: case rtfRecip:
    case rtfMul_i: case rtfMul_mi: case rtfFloor: case rtfCeil: case rtfRound: case rtfTrunc:
      return FloatUnary;
    case rtcAdd: case rtcSub: case rtcMul: case rtcDiv:
      return ComplexBinary;
    case rtcNegate: case rtcConj: case rtcMul_i: case rtcMul_mi: case rtcFlip: case rtcZero: case rtcMul2: case rtcSqr:
    case rtcPow3: case rtcPow4: case rtcAbs: case rtcCAbs_User: case rtcRecip: case rtcFloor: case rtcCeil:
    case rtcTrunc: case rtcRound: case rtcCAbs: case rtcSqrMod: case rtcReal: case rtcImag:
      return ComplexUnary;
    case rtcfAdd: case rtcfSub: case rtcfMul: case rtcfDiv:
      return ComplexFloat;
    case rtfcAdd: case rtfcSub: case rtfcMul:
      return FloatComplex;
    default:
      return NoSequence;
  }
}

// One sequence being emitted: the operands' registers are consumed, and
// Finish hands back every one that the result does not hold. Scratch
// registers are handed back only there too, so that no register given back
// can come again as a part of the result.
class TSequence {
public:
  // The operands are copied, so L and R keep naming the original registers while an emitter
  // renames the parts of its own working value. Finish relies on this to find every operand
  // register.
  TSequence(TX86Assembler& Assembler, IX86SSE2Registers& Registers, const TX86SSE2Value& Left,
            const TX86SSE2Value* Right)
      : A(Assembler), FRegisters(Registers), L(Left), R(Right != nullptr ? *Right : TX86SSE2Value{}) {}

  TX86SSE2Value Emit(TRoutine Routine);

private:
  const TX86CodeConstants& K() const { return GetX86CodeConstants(); }
  TX86MemRef Constant(const void* Address) const { return X86ConstantMem(Address); }

  TX86Register New() { return FRegisters.NewSSE(); }
  // Postpones the release until Finish. If X went back at once, a later New in the same sequence
  // could return it for the result, and Finish would then have one register both pending and in
  // use.
  void Free(TX86Register X) {
    assert(FPendingCount < MaxPending && "few scratch registers per sequence");
    FPending[FPendingCount++] = X;
  }
  TX86Register Copy(TX86Register X) {
    const TX86Register Result = New();
    A.MovAPD(Result, X);
    return Result;
  }
  TX86Register LoadOne() {
    const TX86Register Result = New();
    A.Mov(xsDouble, Result, Constant(&K().One));
    return Result;
  }
  // Flips the sign bit rather than subtracting from zero, so 0.0 becomes -0.0 and no rounding
  // takes place.
  void Negate(TX86Register X) { A.XorPD(X, Constant(K().SignMask)); }
  void Absolute(TX86Register X) { A.AndPD(X, Constant(K().AbsMask)); }
  void Zero(TX86Register X) { A.XorPD(X, X); }
  // Both parts squared and summed into Re (Im keeps im²).
  void SqrMod(TX86SSE2Value& V) {
    A.MulSD(V.Re, V.Re);
    A.MulSD(V.Im, V.Im);
    A.AddSD(V.Re, V.Im);
  }
  // (re² − im², 2·re·im) in place; the doubling of re·im is exact.
  void ComplexSqr(TX86SSE2Value& V) {
    // The product needs the old Re and Im, so it is formed in a copy before both are squared. For
    // (3, 4): T = 12, then 24; Re = 9 and Im = 16 give Re = -7; the result is (-7, 24).
    const TX86Register T = Copy(V.Re);
    A.MulSD(T, V.Im);
    A.AddSD(T, T);
    A.MulSD(V.Re, V.Re);
    A.MulSD(V.Im, V.Im);
    A.SubSD(V.Re, V.Im);
    Free(V.Im);
    V.Im = T;
  }
  // X := (X.re·Y.re − X.im·Y.im, X.im·Y.re + X.re·Y.im); Y's registers are
  // overwritten.
  void ComplexMul(TX86SSE2Value& X, const TX86SSE2Value& Y) {
    // The order keeps each input alive until its last use. For (1, 2)·(3, 4): T = 2·4 = 8, Y.Im =
    // 4·1 = 4, X.Re = 1·3 = 3, X.Im = 2·3 = 6, then X.Re = 3 - 8 = -5 and X.Im = 6 + 4 = 10. X and
    // Y must not share a register.
    const TX86Register T = Copy(X.Im);
    A.MulSD(T, Y.Im);
    A.MulSD(Y.Im, X.Re);
    A.MulSD(X.Re, Y.Re);
    A.MulSD(X.Im, Y.Re);
    A.SubSD(X.Re, T);
    A.AddSD(X.Im, Y.Im);
    Free(T);
  }
  // The MXCSR word of a rounding. rtfRound adds 0.5 already in the
  // rounding-down mode, so that floor(x + 0.5) is that of the exact sum
  // (0.5 - 2^-54 gives 0).
  const uint32_t* RoundingWord(TRoutine Routine) const {
    switch (Routine) {
      case rtfCeil: case rtcCeil: return &K().MxcsrUp;
      case rtfTrunc: case rtcTrunc: return &K().MxcsrTrunc;
      default: return &K().MxcsrDown;
    }
  }
  static bool AddsHalf(TRoutine Routine) { return Routine == rtfRound || Routine == rtcRound; }
  // Expects the rounding word to be loaded already, because CVTSD2SI rounds as MXCSR says. The
  // half is added before General is written, which matters when General is r11: the memory operand
  // comes while r11 holds nothing needed.
  void RoundPart(TRoutine Routine, TX86Register X, TX86Register General) {
    if (AddsHalf(Routine)) A.AddSD(X, Constant(&K().Half));
    A.CvtSD2SI(General, X);
  }

  static TX86SSE2Value Float(TX86Register X) { return TX86SSE2Value{tyFloat, X, xrNone}; }
  static TX86SSE2Value Complex(TX86Register Re, TX86Register Im) { return TX86SSE2Value{tyComplex, Re, Im}; }

  TX86SSE2Value EmitFloat(TRoutine Routine);
  TX86SSE2Value EmitComplex(TRoutine Routine);
  TX86SSE2Value EmitMixed(TRoutine Routine);
  TX86SSE2Value Finish(const TX86SSE2Value& Result);

  TX86Assembler& A;
  IX86SSE2Registers& FRegisters;
  TX86SSE2Value L;
  TX86SSE2Value R;
  static constexpr int32_t MaxPending = 8;
  TX86Register FPending[MaxPending] = {};
  int32_t FPendingCount = 0;
};

// A unary shape has tyUnknown on the right and so passes the first or second test; what is left
// for EmitMixed is one real and one complex operand.
TX86SSE2Value TSequence::Emit(TRoutine Routine) {
  const TSequenceShape Shape = SequenceShape(Routine);
  if (Shape.Left == tyFloat && Shape.Right != tyComplex) return EmitFloat(Routine);
  if (Shape.Left == tyComplex && Shape.Right != tyFloat) return EmitComplex(Routine);
  return EmitMixed(Routine);
}

TX86SSE2Value TSequence::EmitFloat(TRoutine Routine) {
  const TX86Register X = L.Re;
  switch (Routine) {
    case rtfAdd: A.AddSD(X, R.Re); break;
    case rtfSub: A.SubSD(X, R.Re); break;
    case rtfMul: A.MulSD(X, R.Re); break;
    case rtfDiv: A.DivSD(X, R.Re); break;
    case rtfCompare:
      // The outcome is left in the processor flags, so the returned value names no register and
      // Finish releases both operands. The caller has to use the flags before another instruction
      // changes them; a NaN operand sets ZF, PF and CF together.
      A.ComISD(X, R.Re);
      return Finish(TX86SSE2Value{tyBool, xrNone, xrNone});
    case rtfNegate: Negate(X); break;
    case rtfAbs: Absolute(X); break;
    case rtfSqr: A.MulSD(X, X); break;
    case rtfMul2: A.AddSD(X, X); break;
    case rtfPow3: {
      // Squaring X in place would lose the factor still needed for the third power, so the product
      // grows in a copy.
      const TX86Register T = Copy(X);
      A.MulSD(T, X);
      A.MulSD(T, X);
      return Finish(Float(T));
    }
    case rtfPow4:
      A.MulSD(X, X);
      A.MulSD(X, X);
      break;
    case rtfSqrt: A.SqrtSD(X, X); break;
    case rtfRecip: {
      // DIVSD leaves the quotient in the dividend's register, so the 1 needs a register of its own
      // and X is released.
      const TX86Register T = LoadOne();
      A.DivSD(T, X);
      return Finish(Float(T));
    }
    case rtfMul_i:
    case rtfMul_mi: {
      // x·i is (0, x) and x·(-i) is (0, -x): the operand's register becomes the imaginary part
      // without a move.
      if (Routine == rtfMul_mi) Negate(X);
      const TX86Register Re = New();
      Zero(Re);
      return Finish(Complex(Re, X));
    }
    case rtfFloor:
    case rtfCeil:
    case rtfRound:
    case rtfTrunc: {
      const TX86Register G = FRegisters.NewGeneral();
      // The word applies just to the half's addition and the conversion. With -1.5, floor gives
      // -2, ceil and trunc give -1, and round gives floor(-1.0) = -1; 2.5 rounds to 3, so halves
      // go upward.
      A.LdMXCSR(Constant(RoundingWord(Routine)));
      RoundPart(Routine, X, G);
      // Without this reload, later floating-point code would go on rounding in the direction
      // chosen above.
      A.LdMXCSR(Constant(&K().MxcsrDefault));
      return Finish(TX86SSE2Value{tyInt, G, xrNone});
    }
    default: assert(false && "a float routine with a sequence"); break;
  }
  return Finish(Float(X));
}

TX86SSE2Value TSequence::EmitComplex(TRoutine Routine) {
  // V may come to name other registers than L; L stays as it was so that Finish can release the
  // ones dropped.
  TX86SSE2Value V = L;
  switch (Routine) {
    case rtcAdd:
      A.AddSD(V.Re, R.Re);
      A.AddSD(V.Im, R.Im);
      break;
    case rtcSub:
      A.SubSD(V.Re, R.Re);
      A.SubSD(V.Im, R.Im);
      break;
    case rtcMul: ComplexMul(V, R); break;
    case rtcDiv: {
      // (l.re·r.re + l.im·r.im, l.im·r.re − l.re·r.im) · 1/(r.re² + r.im²),
      // without scaling: the magnitudes of r squared may overflow.
      const TX86Register D = Copy(R.Re);
      // For (1, 2)/(3, 4): D = 9 + 16 = 25 and T = 0.04. D is then reused for 1·3 = 3, V.Re
      // becomes 1·4 = 4, R.Im 4·2 = 8 and V.Im 2·3 = 6. The sums are 11 and 2, and scaling by T
      // gives (0.44, 0.08). R.Im may be overwritten only after V.Re has been multiplied by it.
      A.MulSD(D, R.Re);
      const TX86Register T = Copy(R.Im);
      A.MulSD(T, R.Im);
      A.AddSD(D, T);
      A.Mov(xsDouble, T, Constant(&K().One));
      A.DivSD(T, D);
      A.MovAPD(D, V.Re);
      A.MulSD(D, R.Re);
      A.MulSD(V.Re, R.Im);
      A.MulSD(R.Im, V.Im);
      A.MulSD(V.Im, R.Re);
      A.AddSD(D, R.Im);
      A.SubSD(V.Im, V.Re);
      A.MulSD(D, T);
      A.MulSD(V.Im, T);
      Free(T);
      V.Re = D;
      break;
    }
    case rtcNegate:
      Negate(V.Re);
      Negate(V.Im);
      break;
    case rtcConj: Negate(V.Im); break;
    case rtcMul_i:
      // (re, im)·i = (-im, re): one sign flip and a swap of register names, with no move. (1, 2)
      // becomes (-2, 1); the -i case below gives (2, -1).
      Negate(V.Im);
      V = Complex(V.Im, V.Re);
      break;
    case rtcMul_mi:
      Negate(V.Re);
      V = Complex(V.Im, V.Re);
      break;
    case rtcFlip: V = Complex(V.Im, V.Re); break;
    case rtcZero:
      Zero(V.Re);
      Zero(V.Im);
      break;
    case rtcMul2:
      A.AddSD(V.Re, V.Re);
      A.AddSD(V.Im, V.Im);
      break;
    case rtcSqr: ComplexSqr(V); break;
    case rtcPow4:
      // The second squaring drops the scratch register that the first one made the imaginary part,
      // so two registers are pending by the end.
      ComplexSqr(V);
      ComplexSqr(V);
      break;
    case rtcPow3: {
      // The square is built in copies because ComplexMul still needs the original value as its
      // second factor, which it then overwrites.
      TX86SSE2Value S = Complex(Copy(V.Re), Copy(V.Im));
      ComplexSqr(S);
      ComplexMul(S, V);
      V = S;
      break;
    }
    case rtcAbs:
      // Works on the parts separately: (-3, 4) gives (3, 4), not the modulus 5.
      Absolute(V.Re);
      Absolute(V.Im);
      break;
    case rtcCAbs_User:
    case rtcCAbs:
    case rtcSqrMod:
      // For (3, 4) the squared modulus is 25 and the modulus 5. Two of the routines return a real
      // and let Finish release Im; rtcCAbs_User stays complex and returns (5, 0), so its Im is
      // cleared instead.
      SqrMod(V);
      if (Routine != rtcSqrMod) A.SqrtSD(V.Re, V.Re);
      if (Routine != rtcCAbs_User) return Finish(Float(V.Re));
      Zero(V.Im);
      break;
    case rtcRecip: {
      // (re, −im)/(re² + im²)
      const TX86Register D = Copy(V.Re);
      A.MulSD(D, V.Re);
      const TX86Register T = Copy(V.Im);
      A.MulSD(T, V.Im);
      A.AddSD(D, T);
      Free(T);
      // D already holds the sum of squares, so the sign can change now. (3, 4) has D = 25 and
      // gives (0.12, -0.16).
      Negate(V.Im);
      A.DivSD(V.Re, D);
      A.DivSD(V.Im, D);
      Free(D);
      break;
    }
    case rtcFloor:
    case rtcCeil:
    case rtcTrunc:
    case rtcRound:
      // Each part through a 32-bit integer in r11, the encoder's scratch:
      // it holds the integer only from one conversion to the next, with no
      // memory operand between them.
      A.LdMXCSR(Constant(RoundingWord(Routine)));
      RoundPart(Routine, V.Re, xrR11);
      // A double holds every 32-bit integer exactly, so converting back is unaffected by the
      // rounding mode still in force.
      A.CvtSI2SD(V.Re, xrR11);
      RoundPart(Routine, V.Im, xrR11);
      A.CvtSI2SD(V.Im, xrR11);
      A.LdMXCSR(Constant(&K().MxcsrDefault));
      break;
    case rtcReal: return Finish(Float(V.Re));
    case rtcImag: return Finish(Float(V.Im));
    default: assert(false && "a complex routine with a sequence"); break;
  }
  return Finish(V);
}

TX86SSE2Value TSequence::EmitMixed(TRoutine Routine) {
  switch (Routine) {
    case rtcfAdd: A.AddSD(L.Re, R.Re); return Finish(L);
    case rtcfSub: A.SubSD(L.Re, R.Re); return Finish(L);
    case rtcfMul:
      A.MulSD(L.Re, R.Re);
      A.MulSD(L.Im, R.Re);
      return Finish(L);
    case rtcfDiv: {
      // One division and two multiplications replace two divisions; the quotient is rounded twice
      // and may differ in the last bit from a direct division.
      const TX86Register T = LoadOne();
      A.DivSD(T, R.Re);
      A.MulSD(L.Re, T);
      A.MulSD(L.Im, T);
      Free(T);
      return Finish(L);
    }
    // Addition and multiplication commute, so the result builds up in the complex right operand
    // and the real's register is released.
    case rtfcAdd: A.AddSD(R.Re, L.Re); return Finish(R);
    case rtfcMul:
      A.MulSD(R.Re, L.Re);
      A.MulSD(R.Im, L.Re);
      return Finish(R);
    case rtfcSub:
      // x - (re, im) = (x - re, -im), its parts taken from both operands: 5 - (2, 3) gives (3,
      // -3). R.Re is the register released.
      A.SubSD(L.Re, R.Re);
      Negate(R.Im);
      return Finish(Complex(L.Re, R.Im));
    default: assert(false && "a mixed routine with a sequence"); return Finish(L);
  }
}

// Releases the pending scratch registers and the operands' registers, except those in Result. A
// float or complex result passes to the caller with its registers still allocated.
TX86SSE2Value TSequence::Finish(const TX86SSE2Value& Result) {
  TX86Register Candidates[MaxPending + 4];
  int32_t Count = 0;
  for (int32_t K = 0; K < FPendingCount; ++K) Candidates[Count++] = FPending[K];
  for (TX86Register X : {L.Re, L.Im, R.Re, R.Im}) Candidates[Count++] = X;
  // The integer result of a rounding is a general register.
  const bool HoldsSSE = Result.Type == tyFloat || Result.Type == tyComplex;
  for (int32_t K = 0; K < Count; ++K) {
    const TX86Register X = Candidates[K];
    // xrNone stands for an absent part, such as the Im of a real.
    if (X == xrNone || (HoldsSSE && (X == Result.Re || X == Result.Im))) continue;
    bool Seen = false;
    // A register can be listed twice: ComplexSqr makes the operand's Im pending, and L.Im names it
    // again. It must be freed once.
    for (int32_t J = 0; J < K; ++J) Seen = Seen || Candidates[J] == X;
    if (!Seen) FRegisters.FreeSSE(X);
  }
  return Result;
}

}  // namespace

const TX86CodeConstants& GetX86CodeConstants() { return GetModuleObject<TX86CodeConstantsBlock>().Get(); }

// The operand has no base register and the absolute address as its displacement, so emitted code
// reads the constant from its place in memory at run time.
TX86MemRef X86ConstantMem(const void* Address) {
  return MakeMemRef(xrNone, static_cast<int64_t>(reinterpret_cast<intptr_t>(Address)));
}

// The types must match exactly, with no widening: rtcAdd with a real on the right yields false.
// For a unary routine RightType has to be tyUnknown.
bool HasSSE2Sequence(TRoutine Routine, TVariableType LeftType, TVariableType RightType) {
  const TSequenceShape Shape = SequenceShape(Routine);
  return Shape.Left != tyUnknown && Shape.Left == LeftType && Shape.Right == RightType;
}

TX86SSE2Value EmitSSE2Sequence(TX86Assembler& Assembler, IX86SSE2Registers& Registers, TRoutine Routine,
                               const TX86SSE2Value& Left, const TX86SSE2Value* Right) {
  const TSequenceShape Shape = SequenceShape(Routine);
  assert(Shape.Left == Left.Type && "the left operand of the sequence's type");
  assert((Shape.Right == tyUnknown) == (Right == nullptr) && "a right operand exactly for a binary sequence");
  assert((Right == nullptr || Shape.Right == Right->Type) && "the right operand of the sequence's type");
  (void)Shape;
  // The sequences overwrite operands while others are still to be read, so a shared register would
  // corrupt the result. To multiply a value by itself, the caller has to supply a copy.
  [[maybe_unused]] const TX86Register Operands[4] = {Left.Re, Left.Im, Right != nullptr ? Right->Re : xrNone,
                                                     Right != nullptr ? Right->Im : xrNone};
  for (int32_t K = 0; K < 4; ++K)
    for (int32_t J = 0; J < K; ++J)
      assert((Operands[K] == xrNone || Operands[K] != Operands[J]) && "distinct registers for the operands' parts");
  TSequence Sequence(Assembler, Registers, Left, Right);
  return Sequence.Emit(Routine);
}
