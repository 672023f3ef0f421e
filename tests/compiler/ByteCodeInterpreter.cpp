/*
 * Executes a byte code list on a value stack and throws EInterpreterError for whatever it does not
 * interpret. Run finds the labels first and then steps through the instructions: operands are
 * popped, computed by Binary, Unary or Function, and the result is pushed, while Address, Read and
 * Write connect the stack with memory. Real arithmetic is done either inline in double or by the
 * Model_ routines on long double, and InSSE chooses between them from the arithmetic mode and the
 * operands' X87 marks. Run resets the stack and its counters at the start, but the settings and
 * random state from SetNudge carry over from run to run.
 */
#include "ByteCodeInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "compiler/CompRoutinesModel.h"

namespace {

[[noreturn]] void Fail(const std::string& Text) { throw EInterpreterError(Text); }

bool IsInteger(TVariableType Type) { return Type == tyInt || Type == tyInt64; }
bool IsReal(TVariableType Type) { return Type == tyFloat || Type == tyComplex; }
bool IsAddress(TVariableType Type) { return Type == tyPointer || Type == tyObject; }

// Keeps the low 32 bits and sign-extends them. The detour through unsigned makes the cut well
// defined for negative values: 2147483647 + 1 comes back as -2147483648.
int64_t Wrap32(int64_t Value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Value))); }

// Integer results come through here, so that a tyInt on the stack is always the sign-extended form
// of its 32 bits, while a tyInt64 keeps its full value.
TInterpreterValue MakeInt(int64_t Value, TVariableType Type) {
  TInterpreterValue V;
  V.Type = Type;
  V.Int = Type == tyInt ? Wrap32(Value) : Value;
  return V;
}

TInterpreterValue MakeBool(bool Value) {
  TInterpreterValue V;
  V.Type = tyBool;
  V.Int = Value ? 1 : 0;
  return V;
}

// Results of the inline SSE2 sequences: computed in double.
TInterpreterValue SSEReal(double Value) {
  TInterpreterValue V;
  V.Type = tyFloat;
  V.Re = Value;
  return V;
}

TInterpreterValue SSEComplex(double Re, double Im) {
  TInterpreterValue V;
  V.Type = tyComplex;
  V.Re = Re;
  V.Im = Im;
  return V;
}

// Hands both parts on in full long double width. The inline sequences must not use this, since
// they have to narrow their operands to double first.
TModelComplex ComplexOf(const TInterpreterValue& V) { return TModelComplex{V.Re, V.Im}; }

// cvtsd2si under a rounding mode: NaN and values outside 32 bits give the
// integer indefinite, as the x87 conversion does.
int32_t SSEToInt(double X, TModelRounding Mode) { return ModelToInt32(X, Mode); }

// floor(x + 0.5): the sequence adds 0.5 while rounding down, so that the
// floor is that of the exact sum, which 80 bits hold wherever it matters.
int32_t SSERound(double X) { return ModelToInt32(static_cast<long double>(X) + 0.5L, mrDown); }

// Rounding down for fnRound is right only together with the added 0.5, which the callers supply:
// 2.5 becomes floor(3.0) = 3 and -2.5 becomes floor(-2.0) = -2.
TModelRounding RoundingOf(TUserFunction Function) {
  switch (Function) {
    case fnFloor: return mrDown;
    case fnCeil: return mrUp;
    case fnTrunc: return mrTrunc;
    default: return mrDown;  // fnRound: floor(x + 0.5)
  }
}

// The part of a complex value rounded as the SSE2 sequence does: through a
// 32-bit integer and back.
double SSERoundPart(double X, TUserFunction Function) {
  // The way through an integer also loses the sign of zero: fnCeil of -0.5 gives the integer 0 and
  // so +0.0, where std::ceil would give -0.0.
  return Function == fnRound ? SSERound(X) : SSEToInt(X, RoundingOf(Function));
}

// Relies on the six comparisons standing together in the enumeration, from boBoolEqual to
// boBoolMoreEqual. Binary also tests for <= boBoolNotEqual to single out the first two, so their
// order matters as well.
bool IsComparison(TBinaryOperator Operator) {
  return Operator >= boBoolEqual && Operator <= boBoolMoreEqual;
}

// A comparison from the flags that the compare left (ZF, CF as for unsigned
// conditions).
bool FromFlags(TBinaryOperator Operator, const TModelFlags& Flags) {
  // When a compare sets both ZF and CF, as x86 does for unordered operands, equal, less and
  // less-or-equal come out true and the other three false. Ordinary C++ comparisons with a NaN
  // would answer differently, so they cannot replace this.
  switch (Operator) {
    case boBoolEqual: return Flags.ZF;
    case boBoolNotEqual: return !Flags.ZF;
    case boBoolLess: return Flags.CF;
    case boBoolLessEqual: return Flags.CF || Flags.ZF;
    case boBoolMore: return !Flags.CF && !Flags.ZF;
    default: return !Flags.CF;  // boBoolMoreEqual
  }
}

// The signedness of the comparison is that of T: Binary passes 64-bit signed integers, and
// booleans as signed bytes.
template <class T>
bool Ordered(TBinaryOperator Operator, T A, T B) {
  switch (Operator) {
    case boBoolEqual: return A == B;
    case boBoolNotEqual: return A != B;
    case boBoolLess: return A < B;
    case boBoolLessEqual: return A <= B;
    case boBoolMore: return A > B;
    default: return A >= B;
  }
}

}  // namespace

// Stricter than == for zeros and looser for NaN: +0 and -0 count as different, while two NaNs
// count as the same whatever their sign or payload.
bool SameReal(long double A, long double B) {
  if (std::isnan(A) || std::isnan(B)) return std::isnan(A) && std::isnan(B);
  return A == B && std::signbit(A) == std::signbit(B);
}

// Configuration is consulted again whenever reals are read or written, so it has to stay alive as
// long as the interpreter runs code.
TByteCodeInterpreter::TByteCodeInterpreter(const TFloatConfiguration* Configuration,
                                           TInterpreterArithmetic Arithmetic)
    : FConfiguration(Configuration), FArithmetic(Arithmetic) {
  if (Configuration->GetPrecision() == fpHuge) Fail("arbitrary precision is not interpreted");
  if (Arithmetic == iaSSE2 && Configuration->GetPrecision() != fpDouble)
    Fail("SSE2 arithmetic exists only in double precision");
}

// Values enter the stack through here, which keeps the statistics right. FX87Count counts pushes
// of marked values, not how many are on the stack now.
void TByteCodeInterpreter::Push(const TInterpreterValue& Value) {
  FStack.push_back(Value);
  if (Value.X87) ++FX87Count;
  FMaxDepth = std::max(FMaxDepth, static_cast<int32_t>(FStack.size()));
  int32_t Reals = 0;
  // A complex value takes two places and a float one: a stack of a float, a complex and an integer
  // has a real depth of 3.
  for (const TInterpreterValue& V : FStack) Reals += V.Type == tyComplex ? 2 : V.Type == tyFloat ? 1 : 0;
  FMaxRealDepth = std::max(FMaxRealDepth, Reals);
}

TInterpreterValue TByteCodeInterpreter::Pop() {
  if (FStack.empty()) Fail("value stack underflow");
  TInterpreterValue V = FStack.back();
  FStack.pop_back();
  return V;
}

// The reference is good only until the stack changes, so a caller has to finish with it before the
// next Push or Pop.
const TInterpreterValue& TByteCodeInterpreter::Top() const {
  if (FStack.empty()) Fail("value stack underflow");
  return FStack.back();
}

// Under iaSSE2 a single marked operand is enough to send the whole operation to the routine. B is
// null for operations with one operand.
bool TByteCodeInterpreter::InSSE(const TInterpreterValue& A, const TInterpreterValue* B) const {
  if (FArithmetic == iaExtended) return false;
  if (FArithmetic == iaDouble) return true;
  return !A.X87 && (B == nullptr || !B->X87);
}

// Wraps what a Model_ routine returned. iaDouble rounds it to double at once; iaSSE2 keeps all
// bits and sets the mark, so that the next operation on the value goes to a routine too;
// iaExtended keeps all bits and needs no mark, as InSSE does not look at it there.
TInterpreterValue TByteCodeInterpreter::RoutineReal(long double Value) const {
  TInterpreterValue V;
  V.Type = tyFloat;
  V.Re = FArithmetic == iaDouble ? static_cast<double>(Value) : Value;
  V.X87 = FArithmetic == iaSSE2;
  return V;
}

// The one X87 mark set by RoutineReal covers both parts; they are never marked separately.
TInterpreterValue TByteCodeInterpreter::RoutineComplex(long double Re, long double Im) const {
  TInterpreterValue V = RoutineReal(Re);
  V.Type = tyComplex;
  V.Im = FArithmetic == iaDouble ? static_cast<double>(Im) : Im;
  return V;
}

long double TByteCodeInterpreter::ReadReal(const uint8_t* Address) const {
  // Copied bytewise because the address need not be aligned for a double.
  if (FConfiguration->GetPrecision() == fpDouble) {
    double D;
    std::memcpy(&D, Address, sizeof D);
    return D;
  }
  // Only the 10 bytes of an x87 extended value are in memory, while a long double is larger.
  // Starting from 0 gives the remaining bytes a defined content.
  long double E = 0;
  std::memcpy(&E, Address, 10);
  return E;
}

// In double precision this store is where a value kept in extended width loses its extra bits.
// Otherwise exactly 10 bytes are written, and any padding behind them in the variable stays as it
// was.
void TByteCodeInterpreter::WriteReal(long double Value, uint8_t* Address) const {
  if (FConfiguration->GetPrecision() == fpDouble) {
    const double D = static_cast<double>(Value);
    std::memcpy(Address, &D, sizeof D);
  } else {
    std::memcpy(Address, &Value, 10);
  }
}

// Sets no X87 mark, so a value stored from the x87 side and loaded again is open to inline
// arithmetic.
TInterpreterValue TByteCodeInterpreter::Read(TVariableType Type, const uint8_t* Address) const {
  TInterpreterValue V;
  V.Type = Type;
  switch (Type) {
    case tyInt: {
      int32_t I;
      std::memcpy(&I, Address, sizeof I);
      V.Int = I;
      break;
    }
    case tyInt64:
    case tyPointer:
    case tyObject:
      std::memcpy(&V.Int, Address, sizeof V.Int);
      break;
    case tyBool:
      // The byte is kept as it is and not reduced to 0 or 1; the boolean operators in Binary and
      // Unary work on its bits.
      V.Int = Address[0];
      break;
    case tyFloat:
      V.Re = ReadReal(Address);
      break;
    case tyComplex:
      V.Re = ReadReal(Address);
      // The imaginary part lies one value size behind the real one, and Write uses the same
      // layout.
      V.Im = ReadReal(Address + FConfiguration->GetValueSize());
      break;
    default:
      Fail("values of type " + std::to_string(Type) + " are not interpreted");
  }
  return V;
}

// Nothing is converted on the way to memory: a tyInt stored as tyInt64 or a float stored as
// complex fails. Only tyPointer and tyObject may stand for each other.
void TByteCodeInterpreter::Write(const TInterpreterValue& Value, TVariableType Type, uint8_t* Address) const {
  const bool Matches = Value.Type == Type || (IsAddress(Value.Type) && IsAddress(Type));
  if (!Matches)
    Fail("a value of type " + std::to_string(Value.Type) + " stored as type " + std::to_string(Type));
  switch (Type) {
    case tyInt: {
      const auto I = static_cast<int32_t>(Value.Int);
      std::memcpy(Address, &I, sizeof I);
      break;
    }
    case tyInt64:
    case tyPointer:
    case tyObject:
      std::memcpy(Address, &Value.Int, sizeof Value.Int);
      break;
    case tyBool:
      Address[0] = static_cast<uint8_t>(Value.Int);
      break;
    case tyFloat:
      WriteReal(Value.Re, Address);
      break;
    case tyComplex:
      WriteReal(Value.Re, Address);
      WriteReal(Value.Im, Address + FConfiguration->GetValueSize());
      break;
    default:
      Fail("values of type " + std::to_string(Type) + " are not interpreted");
  }
}

// Pops what the location needs from the stack, the index first and then the indirect base, so code
// has to push the base before the index. Callers must take the address before they touch a value
// lying below these two.
uint8_t* TByteCodeInterpreter::Address(const TMemoryLocation& Location) {
  int64_t Index = 0;
  if (Location.Flags.Contains(maIndexed)) {
    // With the zero extension a tyInt index of -1 becomes 4294967295 and not a step back by one; a
    // tyInt64 index keeps its sign.
    const TInterpreterValue V = Pop();
    if (!IsInteger(V.Type)) Fail("an index that is no integer");
    // A 32-bit index is loaded into a 32-bit register, which zero-extends.
    Index = V.Type == tyInt ? static_cast<int64_t>(static_cast<uint32_t>(V.Int)) : V.Int;
  }
  uint8_t* Base = nullptr;
  switch (Location.Segment) {
    case msInstanceData:
      Base = FInstance;
      break;
    case msFractalVars:
      Base = reinterpret_cast<uint8_t*>(FFractalVars);
      break;
    // Base stays null, so that the offset and the index alone make up the address.
    case msGlobalData:
      break;
    case msIndirect: {
      const TInterpreterValue V = Pop();
      if (!IsAddress(V.Type)) Fail("an indirect base that is no address");
      if (V.Int == 0) Fail("access through a null address");
      Base = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(V.Int));
      break;
    }
    default:
      Fail("local data is not interpreted");
  }
  // The sum is in bytes and the index is not scaled by an element size: offset 16 with index 8
  // addresses the byte 24 behind the base.
  return Base + Location.Offset + Index;
}

// Relative 0 switches nudging off. Seed 0 asks for the same upward nudge every time instead of
// random ones. As Run does not seed again, a second run draws new nudges unless this is called
// before it.
void TByteCodeInterpreter::SetNudge(long double Relative, uint64_t Seed) {
  FNudge = Relative;
  FNudgeSeed = Seed;
  FNudges.seed(Seed);
}

// Shifts a real result by a small relative amount, to show how far later results depend on
// rounding. Integers, booleans and addresses pass unchanged, and so does an exact zero, whose step
// is 0.
void TByteCodeInterpreter::Nudge(TInterpreterValue& Value) {
  if (FNudge == 0 || !IsReal(Value.Type)) return;
  // Both parts of a complex value share one step taken from |Re| + |Im|, so a part that is 0 moves
  // as well. For (3, 4) and a nudge of 1e-6 the step is 7e-6, and with seed 0 the result is
  // (3.000007, 4.000007).
  const long double Size = std::fabs(Value.Re) + (Value.Type == tyComplex ? std::fabs(Value.Im) : 0);
  // An infinite size would give an infinite step, and subtracting that from an infinity would turn
  // it into a NaN.
  if (!std::isfinite(Size)) return;
  const long double Step = FNudge * Size;
  auto Share = [&] {
    if (FNudgeSeed == 0) return 1.0L;
    // Continuous, so that nudges along a chain cannot cancel exactly.
    const long double Amount = std::uniform_real_distribution<double>(0.5, 1)(FNudges);
    return (FNudges() & 1) != 0 ? Amount : -Amount;
  };
  Value.Re += Step * Share();
  if (Value.Type == tyComplex) Value.Im += Step * Share();
}

// Counts operations whose whole-number result would change if the operand moved by a relative
// 2^-44 either way. It only observes: the computed value is left alone.
void TByteCodeInterpreter::NoteEdge(const TByteCodeInstruction& I, const TInterpreterValue& Left,
                                    const TInterpreterValue& Right) {
  constexpr long double Move = 0x1p-44L;
  if (I.Operation == bcoBinaryOperator) {
    if (I.BinaryOperator != boModulus || Left.Type != tyFloat || Right.Type != tyFloat) return;
    const long double X = Left.Re, Y = Right.Re;
    // At a quotient of 2^40 the move already shifts it by 2^-4, a sixteenth of the distance
    // between whole numbers, so larger quotients would be counted more and more by chance.
    if (!std::isfinite(X) || !std::isfinite(Y) || Y == 0 || std::fabs(X / Y) >= 0x1p40L) return;
    // For 6 mod 3 the quotients lie just above and just below 2, truncate to 2 and 1, and count as
    // an edge. For 7 mod 3 both are near 2.33 and nothing is counted.
    if (std::trunc(X * (1 + Move) / Y) != std::trunc(X * (1 - Move) / Y)) ++FEdges;
    return;
  }
  if (I.Operation != bcoFunction || (Left.Type != tyFloat && Left.Type != tyComplex)) return;
  if (I.Func != fnFloor && I.Func != fnCeil && I.Func != fnTrunc && I.Func != fnRound) return;
  const TModelRounding Mode = RoundingOf(I.Func);
  // Moves the operand before the 0.5 is added, as the rounding itself sees it: for fnRound 2.5
  // lands on either side of 3.0, gives 3 and 2, and counts.
  auto Rounded = [&](long double X) { return ModelToInt32(I.Func == fnRound ? X + 0.5L : X, Mode); };
  // Each part of a complex value can add an edge of its own. The 0.0 standing in for a float's
  // missing part never does, because scaling leaves it at 0.
  for (const long double X : {Left.Re, Left.Type == tyComplex ? Left.Im : 0.0L})
    if (std::isfinite(X) && Rounded(X * (1 + Move)) != Rounded(X * (1 - Move))) ++FEdges;
}

// Replaces an index that is out of range by 0 and pushes it back with its type unchanged. With a
// limit of 10, index 9 stays, while 10 and -1 (4294967295 when unsigned) become 0.
void TByteCodeInterpreter::CheckBounds(int32_t Count) {
  TInterpreterValue Index = Pop();
  if (!IsInteger(Index.Type)) Fail("an index that is no integer");
  // A tyInt64 index such as 2^32 + 3 would pass the 32-bit comparison as 3 and then address
  // something else, so the run ends when the index differs from its low 32 bits.
  uint32_t Limit;
  if (Count == -1) {
    // With the index popped, the array's address is on top. It is only looked at and stays there
    // for the access that follows. Its header holds the length.
    const TInterpreterValue& Array = Top();
    if (!IsAddress(Array.Type) || Array.Int == 0) Fail("a dynamic array check without the array below");
    Limit = static_cast<uint32_t>(GetDynamicArrayHeader(reinterpret_cast<void*>(Array.Int))->ArrayLength);
  } else {
    Limit = static_cast<uint32_t>(Count);
  }
  // Compared in 32 bits and unsigned: a negative index counts as too large.
  if (static_cast<uint32_t>(Index.Int) >= Limit)
    Index.Int = 0;
  else if (Index.Int != static_cast<int64_t>(static_cast<uint32_t>(Index.Int)))
    Fail("an index beyond 32 bits passes the bounds check");
  Push(Index);
}

// Takes the operands in source order and chooses the computation by their types, the left one
// first. Combinations without a branch end in Fail and are not converted.
TInterpreterValue TByteCodeInterpreter::Binary(TBinaryOperator Operator, const TInterpreterValue& L,
                                               const TInterpreterValue& R) const {
  if (IsComparison(Operator)) {
    // Reals are compared by the model in every arithmetic mode, at full width and without regard
    // to the marks.
    if (L.Type == tyFloat && R.Type == tyFloat) return MakeBool(FromFlags(Operator, Model_rtfCompare(L.Re, R.Re)));
    if (IsInteger(L.Type) && IsInteger(R.Type)) return MakeBool(Ordered(Operator, L.Int, R.Int));
    // As signed bytes, a true stored as 255 is -1 and so less than false, while a true stored as 1
    // is greater.
    if (L.Type == tyBool && R.Type == tyBool)
      return MakeBool(Ordered(Operator, static_cast<int8_t>(L.Int), static_cast<int8_t>(R.Int)));
    // Addresses have no order here, only equality. With two different addresses and boBoolNotEqual
    // both sides of the outer == are false, which gives true.
    if (IsAddress(L.Type) && IsAddress(R.Type) && Operator <= boBoolNotEqual)
      return MakeBool((L.Int == R.Int) == (Operator == boBoolEqual));
    // The outer comparison is turned round against the one for addresses, because Model_rtcCompare
    // answers true for values that differ.
    if (L.Type == tyComplex && R.Type == tyComplex && Operator <= boBoolNotEqual)
      return MakeBool(Model_rtcCompare(ComplexOf(L), ComplexOf(R)) == (Operator == boBoolNotEqual));
    Fail("a comparison of these types is not interpreted");
  }
  if (IsInteger(L.Type)) {
    if (!IsInteger(R.Type)) Fail("an integer operator with an operand that is no integer");
    // One 64-bit operand makes the result 64 bits wide; two tyInt operands give a tyInt, which
    // MakeInt wraps.
    const TVariableType Type = L.Type == tyInt64 || R.Type == tyInt64 ? tyInt64 : tyInt;
    // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined in C++.
    const auto A = static_cast<uint64_t>(L.Int);
    const auto B = static_cast<uint64_t>(R.Int);
    switch (Operator) {
      case boAdd: return MakeInt(static_cast<int64_t>(A + B), Type);
      case boSubtract: return MakeInt(static_cast<int64_t>(A - B), Type);
      case boMultiply: return MakeInt(static_cast<int64_t>(A * B), Type);
      case boModulus:
        // In the 64-bit case the divisors 0 and -1 are answered with 0 before the division: C++
        // leaves % by 0 undefined, and the smallest int64 divided by -1 overflows. Otherwise -7
        // mod 3 gives -1.
        if (Type == tyInt) return MakeInt(Model_rtiMod(static_cast<int32_t>(L.Int), static_cast<int32_t>(R.Int)), Type);
        // The remainder takes the dividend's sign.
        return MakeInt(R.Int == 0 || R.Int == -1 ? 0 : L.Int % R.Int, Type);
      default: Fail("an integer operator that is not interpreted");
    }
  }
  if (L.Type == tyBool) {
    if (R.Type != tyBool) Fail("a boolean operator with an operand that is no boolean");
    // Works on bits and not on truth values: 1 and 2 are both nonzero, yet their conjunction is
    // false.
    if (Operator == boBoolAnd) return MakeBool((L.Int & R.Int) != 0);
    if (Operator == boBoolOr) return MakeBool((L.Int | R.Int) != 0);
    Fail("a boolean operator that is not interpreted");
  }
  const bool SSE = InSSE(L, &R);
  if (L.Type == tyFloat && R.Type == tyFloat) {
    // The operands are held as long double; without this narrowing the inline expressions would be
    // computed in extended width and round differently.
    const double A = static_cast<double>(L.Re), B = static_cast<double>(R.Re);
    switch (Operator) {
      case boAdd: return SSE ? SSEReal(A + B) : RoutineReal(Model_rtfAdd(L.Re, R.Re));
      case boSubtract: return SSE ? SSEReal(A - B) : RoutineReal(Model_rtfSub(L.Re, R.Re));
      case boMultiply: return SSE ? SSEReal(A * B) : RoutineReal(Model_rtfMul(L.Re, R.Re));
      case boDivide: return SSE ? SSEReal(A / B) : RoutineReal(Model_rtfDiv(L.Re, R.Re));
      // Power and modulus have no inline form. Under iaSSE2 their results are therefore marked and
      // pull the following operation into a routine as well.
      case boPower: return RoutineReal(Model_rtfPower(L.Re, R.Re));
      case boModulus: return RoutineReal(Model_rtfMod(L.Re, R.Re));
      default: Fail("a real operator that is not interpreted");
    }
  }
  if (L.Type == tyFloat && R.Type == tyComplex) {
    const double X = static_cast<double>(L.Re), Re = static_cast<double>(R.Re), Im = static_cast<double>(R.Im);
    TModelComplex M;
    switch (Operator) {
      case boAdd:
        if (SSE) return SSEComplex(Re + X, Im);
        M = Model_rtfcAdd(L.Re, ComplexOf(R));
        break;
      case boSubtract:
        // Negating Im directly gives -0 for an imaginary part of +0, where computing 0 - Im would
        // give +0.
        if (SSE) return SSEComplex(X - Re, -Im);
        M = Model_rtfcSub(L.Re, ComplexOf(R));
        break;
      case boMultiply:
        if (SSE) return SSEComplex(Re * X, Im * X);
        M = Model_rtfcMul(L.Re, ComplexOf(R));
        break;
      default: Fail("a real-complex operator that is not interpreted");
    }
    return RoutineComplex(M.Re, M.Im);
  }
  if (L.Type == tyComplex && R.Type == tyFloat) {
    const double Re = static_cast<double>(L.Re), Im = static_cast<double>(L.Im), X = static_cast<double>(R.Re);
    TModelComplex M;
    switch (Operator) {
      case boAdd:
        if (SSE) return SSEComplex(Re + X, Im);
        M = Model_rtcfAdd(ComplexOf(L), R.Re);
        break;
      case boSubtract:
        if (SSE) return SSEComplex(Re - X, Im);
        M = Model_rtcfSub(ComplexOf(L), R.Re);
        break;
      case boMultiply:
        if (SSE) return SSEComplex(Re * X, Im * X);
        M = Model_rtcfMul(ComplexOf(L), R.Re);
        break;
      case boDivide:
        if (SSE) {
          // Multiplying by the reciprocal rounds twice and must not be simplified to a division:
          // 49 / 49 done this way comes out just below 1.
          const double T = 1.0 / X;
          return SSEComplex(Re * T, Im * T);
        }
        M = Model_rtcfDiv(ComplexOf(L), R.Re);
        break;
      default: Fail("a complex-real operator that is not interpreted");
    }
    return RoutineComplex(M.Re, M.Im);
  }
  if (L.Type == tyComplex && R.Type == tyComplex) {
    const double A = static_cast<double>(L.Re), B = static_cast<double>(L.Im);
    const double C = static_cast<double>(R.Re), D = static_cast<double>(R.Im);
    TModelComplex M;
    switch (Operator) {
      case boAdd:
        if (SSE) return SSEComplex(A + C, B + D);
        M = Model_rtcAdd(ComplexOf(L), ComplexOf(R));
        break;
      case boSubtract:
        if (SSE) return SSEComplex(A - C, B - D);
        M = Model_rtcSub(ComplexOf(L), ComplexOf(R));
        break;
      case boMultiply:
        // For (1 + 2i)(3 + 4i) this is 3 - 8 = -5 and 6 + 4 = 10.
        if (SSE) return SSEComplex(A * C - B * D, B * C + A * D);
        M = Model_rtcMul(ComplexOf(L), ComplexOf(R));
        break;
      case boDivide:
        if (SSE) {
          // Multiplies by the conjugate and by the reciprocal of the squared modulus: (1 + 2i) /
          // (3 + 4i) has T = 1/25 and gives 11/25 = 0.44 and 2/25 = 0.08.
          const double T = 1.0 / (C * C + D * D);
          return SSEComplex((A * C + B * D) * T, (B * C - A * D) * T);
        }
        M = Model_rtcDiv(ComplexOf(L), ComplexOf(R));
        break;
      case boPower:
        M = Model_rtcPower(ComplexOf(L), ComplexOf(R));
        break;
      default: Fail("a complex operator that is not interpreted");
    }
    return RoutineComplex(M.Re, M.Im);
  }
  Fail("an operator on operands of types " + std::to_string(L.Type) + " and " + std::to_string(R.Type) +
       " is not interpreted");
}

// An operand type that an operator does not support leaves the switch by break and reaches the
// Fail at the end.
TInterpreterValue TByteCodeInterpreter::Unary(TUnaryOperator Operator, const TInterpreterValue& X) const {
  switch (Operator) {
    case uoNegate:
      // Negated as unsigned, so that the smallest integer is defined too: it wraps round to
      // itself.
      if (IsInteger(X.Type)) return MakeInt(static_cast<int64_t>(0 - static_cast<uint64_t>(X.Int)), X.Type);
      if (X.Type == tyFloat)
        return InSSE(X) ? SSEReal(-static_cast<double>(X.Re)) : RoutineReal(Model_rtfNegate(X.Re));
      if (X.Type == tyComplex) {
        if (InSSE(X)) return SSEComplex(-static_cast<double>(X.Re), -static_cast<double>(X.Im));
        const TModelComplex M = Model_rtcNegate(ComplexOf(X));
        return RoutineComplex(M.Re, M.Im);
      }
      break;
    case uoSqrMod:
      // The squared modulus turns a complex operand into a real result: (3, 4) gives 25.
      if (X.Type == tyComplex) {
        const double Re = static_cast<double>(X.Re), Im = static_cast<double>(X.Im);
        return InSSE(X) ? SSEReal(Re * Re + Im * Im) : RoutineReal(Model_rtcSqrMod(ComplexOf(X)));
      }
      break;
    // Only the lowest bit decides: 0 gives true, 1 and 255 give false, and 2 gives true.
    case uoBoolNot:
      // inc; and 1
      if (X.Type == tyBool) return MakeBool(((X.Int + 1) & 1) != 0);
      break;
    default:
      break;
  }
  Fail("a unary operator that is not interpreted");
}

// The operand's type selects the group of functions, and the same function may mean different
// things in each. There is no group for tyInt64 or for addresses, so these accept fnIdent alone.
TInterpreterValue TByteCodeInterpreter::Function(TUserFunction F, const TInterpreterValue& X) const {
  // Returned with its X87 mark, so the identity does not change where the next operation is
  // computed.
  if (F == fnIdent) return X;
  if (X.Type == tyInt) {
    const auto U = static_cast<uint64_t>(X.Int);
    switch (F) {
      // Overflow wraps to 32 bits in MakeInt: 46341 squared is 2147488281 and becomes -2147479015.
      case fnSqr: return MakeInt(static_cast<int64_t>(U * U), tyInt);
      case fnMul2: return MakeInt(static_cast<int64_t>(U + U), tyInt);
      case fnAbs: return MakeInt(Model_rtiAbs(static_cast<int32_t>(X.Int)), tyInt);
      case fnRandom: return MakeInt(Model_rtiRandom(static_cast<int32_t>(X.Int)), tyInt);
      // Conversions to a real count as routine results, so under iaSSE2 arithmetic on a converted
      // integer continues in the routines.
      case fnToFloat: return RoutineReal(Model_rtxIntToFloat(static_cast<int32_t>(X.Int)));
      case fnToComplex: return RoutineComplex(Model_rtxIntToFloat(static_cast<int32_t>(X.Int)), 0);
      default: break;
    }
  } else if (X.Type == tyBool) {
    switch (F) {
      case fnToInt: return MakeInt(Model_rtxBoolToInt(static_cast<int32_t>(X.Int)), tyInt);
      case fnToFloat: return RoutineReal(Model_rtxBoolToFloat(static_cast<int32_t>(X.Int)));
      case fnToComplex: {
        const TModelComplex M = Model_rtxBoolToComplex(static_cast<int32_t>(X.Int));
        return RoutineComplex(M.Re, M.Im);
      }
      default: break;
    }
  } else if (X.Type == tyFloat) {
    const bool SSE = InSSE(X);
    const double D = static_cast<double>(X.Re);
    // The functions without an inline form get the full value E in every mode; D is for the inline
    // expressions only.
    const long double E = X.Re;
    switch (F) {
      case fnSqr: return SSE ? SSEReal(D * D) : RoutineReal(Model_rtfSqr(E));
      case fnMul2: return SSE ? SSEReal(D + D) : RoutineReal(Model_rtfMul2(E));
      case fnPow3: return SSE ? SSEReal((D * D) * D) : RoutineReal(Model_rtfPow3(E));
      // The grouping is part of the result: squaring the square rounds differently from
      // multiplying by D three times.
      case fnPow4: return SSE ? SSEReal((D * D) * (D * D)) : RoutineReal(Model_rtfPow4(E));
      case fnSqrt: return SSE ? SSEReal(std::sqrt(D)) : RoutineReal(Model_rtfSqrt(E));
      case fnAbs: return SSE ? SSEReal(std::fabs(D)) : RoutineReal(Model_rtfAbs(E));
      case fnRecip: return SSE ? SSEReal(1.0 / D) : RoutineReal(Model_rtfRecip(E));
      case fnMul_i: {
        if (SSE) return SSEComplex(0.0, D);
        const TModelComplex M = Model_rtfMul_i(E);
        return RoutineComplex(M.Re, M.Im);
      }
      case fnMul_mi: {
        if (SSE) return SSEComplex(0.0, -D);
        const TModelComplex M = Model_rtfMul_mi(E);
        return RoutineComplex(M.Re, M.Im);
      }
      case fnFloor: return MakeInt(SSE ? SSEToInt(D, mrDown) : Model_rtfFloor(E), tyInt);
      case fnCeil: return MakeInt(SSE ? SSEToInt(D, mrUp) : Model_rtfCeil(E), tyInt);
      case fnTrunc: return MakeInt(SSE ? SSEToInt(D, mrTrunc) : Model_rtfTrunc(E), tyInt);
      case fnRound: return MakeInt(SSE ? SSERound(D) : Model_rtfRound(E), tyInt);
      case fnIsInf: return MakeBool(Model_rtfIsInf(E));
      case fnIsNaN: return MakeBool(Model_rtfIsNaN(E));
      case fnToComplex: {
        const TModelComplex M = Model_rtxFloatToComplex(E);
        return RoutineComplex(M.Re, M.Im);
      }
      case fnSin: return RoutineReal(Model_rtfSin(E));
      case fnSinHyp: return RoutineReal(Model_rtfSinHyp(E));
      case fnArcSin: return RoutineReal(Model_rtfArcSin(E));
      case fnArcSinHyp: return RoutineReal(Model_rtfArcSinHyp(E));
      case fnCos: return RoutineReal(Model_rtfCos(E));
      case fnCosHyp: return RoutineReal(Model_rtfCosHyp(E));
      case fnArcCos: return RoutineReal(Model_rtfArcCos(E));
      case fnArcCosHyp: return RoutineReal(Model_rtfArcCosHyp(E));
      case fnTan: return RoutineReal(Model_rtfTan(E));
      case fnTanHyp: return RoutineReal(Model_rtfTanHyp(E));
      case fnArcTan: return RoutineReal(Model_rtfArcTan(E));
      case fnArcTanHyp: return RoutineReal(Model_rtfArcTanHyp(E));
      case fnCoTan: return RoutineReal(Model_rtfCoTan(E));
      case fnCoTanHyp: return RoutineReal(Model_rtfCoTanHyp(E));
      case fnLog: return RoutineReal(Model_rtfLog(E));
      case fnExp: return RoutineReal(Model_rtfExp(E));
      default: break;
    }
  } else if (X.Type == tyComplex) {
    const bool SSE = InSSE(X);
    const double Re = static_cast<double>(X.Re), Im = static_cast<double>(X.Im);
    const TModelComplex C = ComplexOf(X);
    auto Routine = [this](const TModelComplex& M) { return RoutineComplex(M.Re, M.Im); };
    switch (F) {
      // For 1 + 2i this gives 1 - 4 = -3 and (1 + 1) * 2 = 4.
      case fnSqr: return SSE ? SSEComplex(Re * Re - Im * Im, (Re + Re) * Im) : Routine(Model_rtcSqr(C));
      case fnMul2: return SSE ? SSEComplex(Re + Re, Im + Im) : Routine(Model_rtcMul2(C));
      case fnMul_i: return SSE ? SSEComplex(-Im, Re) : Routine(Model_rtcMul_i(C));
      case fnMul_mi: return SSE ? SSEComplex(Im, -Re) : Routine(Model_rtcMul_mi(C));
      case fnConj: return SSE ? SSEComplex(Re, -Im) : Routine(Model_rtcConj(C));
      case fnFlip: return SSE ? SSEComplex(Im, Re) : Routine(Model_rtcFlip(C));
      case fnZero: return SSE ? SSEComplex(0.0, 0.0) : Routine(Model_rtcZero(C));
      // Takes the absolute value of each part, so (-3, 4) gives (3, 4). The modulus is fnCAbs,
      // with the real result 5, or fnCAbs_User, with the complex result (5, 0).
      case fnAbs: return SSE ? SSEComplex(std::fabs(Re), std::fabs(Im)) : Routine(Model_rtcAbs(C));
      case fnPow4:
        if (SSE) {
          // Squares twice: 1 + 2i becomes -3 + 4i and then -7 - 24i.
          const double SRe = Re * Re - Im * Im, SIm = (Re + Re) * Im;
          return SSEComplex(SRe * SRe - SIm * SIm, (SRe + SRe) * SIm);
        }
        return Routine(Model_rtcPow4(C));
      case fnPow3:
        if (SSE) {
          // Multiplies the square by the operand: (-3 + 4i)(1 + 2i) is -11 - 2i.
          const double SRe = Re * Re - Im * Im, SIm = (Re + Re) * Im;
          return SSEComplex(SRe * Re - SIm * Im, SIm * Re + SRe * Im);
        }
        return Routine(Model_rtcPow3(C));
      case fnCAbs_User: return SSE ? SSEComplex(std::sqrt(Re * Re + Im * Im), 0.0) : Routine(Model_rtcCAbs_User(C));
      case fnRecip:
        if (SSE) {
          // Divides each part by M, unlike the complex division in Binary, which multiplies by 1 /
          // M; the last bits can differ between the two. For 3 + 4i the result is 0.12 - 0.16i.
          const double M = Re * Re + Im * Im;
          return SSEComplex(Re / M, -Im / M);
        }
        return Routine(Model_rtcRecip(C));
      case fnFloor:
      case fnCeil:
      case fnTrunc:
      case fnRound:
        if (SSE) return SSEComplex(SSERoundPart(Re, F), SSERoundPart(Im, F));
        return Routine(F == fnFloor  ? Model_rtcFloor(C)
                       : F == fnCeil ? Model_rtcCeil(C)
                       : F == fnTrunc ? Model_rtcTrunc(C)
                                      : Model_rtcRound(C));
      case fnCAbs: return SSE ? SSEReal(std::sqrt(Re * Re + Im * Im)) : RoutineReal(Model_rtcCAbs(C));
      case fnReal: return SSE ? SSEReal(Re) : RoutineReal(Model_rtcReal(C));
      case fnImag: return SSE ? SSEReal(Im) : RoutineReal(Model_rtcImag(C));
      case fnArcTan2: return RoutineReal(Model_rtcArcTan2(C));
      case fnSin: return Routine(Model_rtcSin(C));
      case fnSinHyp: return Routine(Model_rtcSinHyp(C));
      case fnArcSin: return Routine(Model_rtcArcSin(C));
      case fnArcSinHyp: return Routine(Model_rtcArcSinHyp(C));
      case fnCos: return Routine(Model_rtcCos(C));
      case fnCosHyp: return Routine(Model_rtcCosHyp(C));
      case fnArcCos: return Routine(Model_rtcArcCos(C));
      case fnArcCosHyp: return Routine(Model_rtcArcCosHyp(C));
      case fnTan: return Routine(Model_rtcTan(C));
      case fnTanHyp: return Routine(Model_rtcTanHyp(C));
      case fnArcTan: return Routine(Model_rtcArcTan(C));
      case fnArcTanHyp: return Routine(Model_rtcArcTanHyp(C));
      case fnCoTan: return Routine(Model_rtcCoTan(C));
      case fnCoTanHyp: return Routine(Model_rtcCoTanHyp(C));
      case fnSqrt: return Routine(Model_rtcSqrt(C));
      case fnLog: return Routine(Model_rtcLog(C));
      case fnExp: return Routine(Model_rtcExp(C));
      default: break;
    }
  }
  Fail("function " + std::to_string(F) + " of type " + std::to_string(X.Type) + " is not interpreted");
}

// Works directly on the memory behind Instance and FractalVars. A run that fails midway leaves the
// writes done so far in place.
void TByteCodeInterpreter::Run(const TByteCodeList& List, void* Instance, TCommonFractalVars* FractalVars) {
  FInstance = static_cast<uint8_t*>(Instance);
  FFractalVars = FractalVars;
  // A run that ended in an exception may have left values behind, so the stack is emptied here and
  // not only at the end of a run.
  FStack.clear();
  FDecisions.clear();
  FSteps = 0;
  FMaxDepth = 0;
  FMaxRealDepth = 0;
  FX87Count = 0;
  FEdges = 0;
  const int32_t Count = List.GetCount();
  // Maps each label to the position of its instruction, with -1 for one that is not defined. This
  // has to be complete before the run starts, since a jump may go forward.
  std::vector<int32_t> Labels(static_cast<size_t>(List.GetLabelCount()), -1);
  for (int32_t I = 0; I < Count; ++I) {
    const TByteCodeInstruction Instruction = List.GetInstruction(I);
    if (Instruction.Operation != bcoLabel) continue;
    if (Instruction.Target < 0 || Instruction.Target >= List.GetLabelCount()) Fail("a label outside the list's labels");
    if (Labels[static_cast<size_t>(Instruction.Target)] != -1) Fail("a label defined twice");
    Labels[static_cast<size_t>(Instruction.Target)] = I;
  }
  // The next instruction after a jump to Target; Count ends the run.
  auto Destination = [&](int32_t Target) {
    // Ending through this label does not skip the check for an empty stack after the loop.
    if (Target == EndOfCodeLabel) return Count;
    if (Target < 0 || Target >= List.GetLabelCount() || Labels[static_cast<size_t>(Target)] < 0)
      Fail("a jump to an undefined label");
    // This is the position of the label instruction itself, so a jump still executes the bcoLabel
    // case and the marking done there.
    return Labels[static_cast<size_t>(Target)];
  };
  // A real that reaches a label by a jump reaches it on the x87 stack, and
  // so does the one that falls through to it.
  std::vector<bool> JumpTargets(Labels.size(), false);
  // Only unconditional jumps are collected. A label reached by conditional jumps alone leaves the
  // value on top unmarked.
  for (int32_t I = 0; I < Count; ++I) {
    const TByteCodeInstruction Instruction = List.GetInstruction(I);
    if (Instruction.Operation == bcoJump && Instruction.Target >= 0 && Instruction.Target < List.GetLabelCount())
      JumpTargets[static_cast<size_t>(Instruction.Target)] = true;
  }
  int32_t PC = 0;
  while (PC < Count) {
    // Ends code that loops for ever: exactly FStepLimit instructions are executed, labels and
    // statements included, and the next one fails.
    if (++FSteps > FStepLimit) Fail("the step limit was reached");
    // PC moves on before the instruction is executed, so a jump can simply overwrite it.
    const TByteCodeInstruction I = List.GetInstruction(PC++);
    switch (I.Operation) {
      case bcoPush: {
        // The address comes first because it pops its index and base, which must be gone before
        // the loaded value is pushed.
        uint8_t* A = Address(I.Location);
        Push(Read(I.VarType, A));
        break;
      }
      case bcoPushInt:
        if (!IsInteger(I.VarType)) Fail("an integer constant of another type");
        Push(MakeInt(I.Value, I.VarType));
        break;
      case bcoPushBool:
        Push(MakeBool(I.BoolValue));
        break;
      case bcoPushPointer: {
        TInterpreterValue V;
        V.Type = tyPointer;
        V.Int = reinterpret_cast<intptr_t>(I.Pointer);
        Push(V);
        break;
      }
      case bcoPushNull:
      case bcoPushThis: {
        TInterpreterValue V;
        V.Type = tyObject;
        V.Int = I.Operation == bcoPushThis ? reinterpret_cast<intptr_t>(FInstance) : 0;
        Push(V);
        break;
      }
      case bcoPushRef: {
        TInterpreterValue V;
        V.Type = tyPointer;
        V.Int = reinterpret_cast<intptr_t>(Address(I.Location));
        Push(V);
        break;
      }
      case bcoPop:
      case bcoSaveTop: {
        // Index and base lie above the value to be stored, so Top is that value only after Address
        // has popped them. bcoSaveTop then leaves it on the stack, still in the width it had
        // before the store.
        uint8_t* A = Address(I.Location);
        Write(Top(), I.VarType, A);
        if (I.Operation == bcoPop) Pop();
        break;
      }
      case bcoRemove:
        Pop();
        break;
      case bcoBinaryOperator: {
        // The left operand is on top, so code for a - b pushes b first and then a. Swapping these
        // two lines would turn round subtraction, division, power, modulus and the ordering
        // comparisons.
        const TInterpreterValue L = Pop();
        const TInterpreterValue R = Pop();
        TInterpreterValue V = Binary(I.BinaryOperator, L, R);
        // Looks at the operands as they went into the operation; the nudge that follows touches
        // only the result.
        NoteEdge(I, L, R);
        Nudge(V);
        Push(V);
        break;
      }
      case bcoUnaryOperator: {
        TInterpreterValue V = Unary(I.UnaryOperator, Pop());
        Nudge(V);
        Push(V);
        break;
      }
      case bcoFunction: {
        const TInterpreterValue X = Pop();
        TInterpreterValue V = Function(I.Func, X);
        // A function has a single operand, which is passed for both sides; NoteEdge reads only the
        // left one here.
        NoteEdge(I, X, X);
        Nudge(V);
        Push(V);
        break;
      }
      case bcoJump:
        PC = Destination(I.Target);
        break;
      case bcoLabel:
        // The target is a valid index because the first pass has checked every label. The value is
        // marked in place and not pushed again, so the counter has to be raised by hand.
        if (FArithmetic == iaSSE2 && JumpTargets[static_cast<size_t>(I.Target)] && !FStack.empty() &&
            IsReal(FStack.back().Type) && !FStack.back().X87) {
          FStack.back().X87 = true;
          ++FX87Count;
        }
        break;
      case bcoConditionalJump: {
        const TInterpreterValue B = Pop();
        if (B.Type != tyBool) Fail("a conditional jump on a value that is no boolean");
        const bool Taken = B.Int != 0;
        // Records every decision in order, including those that do not jump, so that the paths of
        // two runs can be compared.
        FDecisions.push_back(Taken);
        const int32_t Target = Taken ? I.GetTrueTarget() : I.GetFalseTarget();
        // NoLabel on the chosen side means going on with the next instruction.
        if (Target != NoLabel) PC = Destination(Target);
        break;
      }
      case bcoMemCopy:
      case bcoFloatCopy: {
        // The destination is on top and the source below it, so code pushes the source first.
        const TInterpreterValue Destination = Pop();
        const TInterpreterValue Source = Pop();
        if (!IsAddress(Destination.Type) || !IsAddress(Source.Type)) Fail("a copy between values that are no addresses");
        // bcoMemCopy counts bytes and bcoFloatCopy counts real values: 3 values of 8 bytes are 24
        // bytes.
        const int64_t Size = I.Operation == bcoMemCopy ? I.Value : I.Value * FConfiguration->GetValueSize();
        std::memmove(reinterpret_cast<void*>(Destination.Int), reinterpret_cast<const void*>(Source.Int),
                     static_cast<size_t>(Size));
        break;
      }
      case bcoCheckArrayBounds:
        // Only the form that quietly replaces a bad index by 0 is carried out.
        if (I.BoolValue) Fail("reported bounds errors are not interpreted");
        CheckBounds(I.Count);
        break;
      case bcoStatement:
        break;
      default:
        Fail("operation " + std::to_string(I.Operation) + " is not interpreted");
    }
  }
  // Code has to consume all that it pushes; a leftover value means that pushes and pops do not
  // match on the path taken.
  if (!FStack.empty()) Fail("values left on the stack at the end");
}
