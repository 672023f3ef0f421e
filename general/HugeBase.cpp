/*
 * Stores and converts multi-limb binary numbers and does the arithmetic that needs just one pass
 * over the limbs. SetPrecision fixes the limb count and allocates; the loaders, SetInteger and
 * SetExtended then fill the number so that its top limb is nonzero unless the value is zero.
 * Arithmetic keeps that form by moving whole limbs and adjusting FExponent, dropping low limbs
 * without rounding. THugeView temporarily moves FLimbs and FCount of a value, so the methods here
 * work unchanged on a shortened number, but the storage must not be freed or replaced until the
 * view is restored. Round, Trunc, Ceil and Floor share one prelude for the special cases.
 */
#include "general/HugeBase.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <random>

namespace {

// Equals INT32_MIN, so a conversion that returns it may mean a NaN or a saturated negative number;
// callers that care must test IsNaN first.
constexpr int32_t Unordered = INT32_MIN;  // 80000000 hex
// Larger than HugeMaxLimbCount (1702), so it cannot be mistaken for a limb index returned by
// Compare.
constexpr int32_t Apart = 4096;           // signs, exponents or zero-ness differ

// Reads two limbs as one number with P[1] as the high half, which relies on a little-endian
// machine. The copy avoids reading uint32_t storage through a pointer of another type.
uint64_t LoadPair(const uint32_t* P) {
  uint64_t V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

// Uniform integers 0..65534, one generator per thread.
uint32_t RandomHalfLimb() {
  thread_local std::mt19937 Generator{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(0, 65534)(Generator);
}

}  // namespace

// The quotient is truncated, then two limbs are added and an odd count is rounded up to a whole
// pair. For 30 digits, 3.11 gives 3, then 5, then 6. The maximum of 16384 digits gives 1702,
// exactly the length of the constant tables, so raising the precision limit means extending those
// tables too.
int32_t HugeLimbCount(int32_t Digits) {
  if (Digits < HugeMinPrecision) Digits = HugeMinPrecision;
  if (Digits > HugeMaxPrecision) Digits = HugeMaxPrecision;
  // 9.63295986125 decimal digits per limb (32 log10 2), divided in extended.
  const int32_t C = static_cast<int32_t>(static_cast<long double>(Digits) / 9.63295986125L);
  int32_t Count = C + 2;
  if (Count % 2 != 0) ++Count;
  // Fewer than 10 digits give a quotient of 0 and a count of 2, but GetExtended and SetExtended
  // touch the top three limbs.
  if (Count == 2) Count = 4;
  return Count;
}

// ---------------------------------------------------------------- storage

THugeFloatBase::THugeFloatBase(int32_t Precision) { SetPrecision(Precision); }

// Copying a value that is narrowed by a view allocates and copies just the limbs in view, while
// FPrecision still carries the full precision of the source.
THugeFloatBase::THugeFloatBase(const THugeFloatBase& Source)
    : TObject(),
      FCount(Source.FCount),
      FPrecision(Source.FPrecision),
      FExponent(Source.FExponent),
      FKind(Source.FKind),
      FNegative(Source.FNegative) {
  AllocateLimbs();
  std::memcpy(FLimbs, Source.FLimbs, sizeof(uint32_t) * FCount);
}

THugeFloatBase::THugeFloatBase(int32_t Precision, int32_t Value) {
  SetPrecision(Precision);
  SetInteger(Value);
}

// The qualified name says what happens anyway: during destruction a derived override is no longer
// reached, so a derived class must release its own buffers in its own destructor.
THugeFloatBase::~THugeFloatBase() { THugeFloatBase::FreeLimbs(); }

// Leaves the new limbs uninitialised; each caller fills them right afterwards. FCount must already
// be set and even, since FCount / 2 units are allocated.
void THugeFloatBase::AllocateLimbs() {
  // Whole 64-bit units, so that limb pairs can be moved as one.
  FLimbs = reinterpret_cast<uint32_t*>(new uint64_t[FCount / 2]);
  FAllocated = FCount;
}

void THugeFloatBase::FreeLimbs() {
  // Must use the type the array was allocated with, and FLimbs must be the pointer from
  // AllocateLimbs, not one advanced by a view.
  delete[] reinterpret_cast<uint64_t*>(FLimbs);
  FLimbs = nullptr;
  FAllocated = 0;
}

void THugeFloatBase::SetPrecision(int32_t Digits) {
  if (Digits < HugeMinPrecision) Digits = HugeMinPrecision;
  if (Digits > HugeMaxPrecision) Digits = HugeMaxPrecision;
  // A second call replaces the array instead of leaking the first one.
  FreeLimbs();
  FPrecision = Digits;
  FCount = HugeLimbCount(Digits);
  AllocateLimbs();
  std::memset(FLimbs, 0, sizeof(uint32_t) * FCount);
  Clear();
}

void THugeFloatBase::SetCount(int32_t Value) {
  assert(Value >= 4 && Value % 2 == 0 && "limb counts are even and at least 4");
  assert(Value <= FAllocated && "a count beyond the allocated limbs");
  FCount = Value;
}

// Resets just the top limb, which is enough to make the value zero. The lower limbs keep their old
// contents, so code that builds a number on top of them, such as SetText, wipes them first.
void THugeFloatBase::Clear() {
  FExponent = 0;
  FNegative = false;
  FKind = hkFinite;
  FLimbs[FCount - 1] = 0;
}

void THugeFloatBase::Assign(const THugeFloatBase& Source) {
  if (&Source == this) return;
  FExponent = Source.FExponent;
  FKind = Source.FKind;
  FNegative = Source.FNegative;
  const int32_t N = FCount;
  const int32_t M = Source.FCount;
  // Aligning at the top keeps the leading digits. With 4 limbs here and 6 in the source, source
  // limbs 2..5 are copied and the two lowest are cut off without rounding; in the opposite case
  // limbs 0 and 1 become zero.
  if (M >= N) {
    std::memcpy(FLimbs, Source.FLimbs + (M - N), sizeof(uint32_t) * N);
  } else {
    std::memset(FLimbs, 0, sizeof(uint32_t) * (N - M));
    std::memcpy(FLimbs + (N - M), Source.FLimbs, sizeof(uint32_t) * M);
  }
}

void THugeFloatBase::SetInteger(int32_t N) {
  FExponent = 0;
  FKind = hkFinite;
  std::memset(FLimbs, 0, sizeof(uint32_t) * (FCount - 1));
  // Negating in unsigned arithmetic also handles INT32_MIN, whose magnitude 80000000 hex does not
  // fit a signed 32-bit integer.
  FLimbs[FCount - 1] = static_cast<uint32_t>(N < 0 ? 0u - static_cast<uint32_t>(N) : static_cast<uint32_t>(N));
  FNegative = N < 0;
}

// ---------------------------------------------------------------- views

void THugeView::Narrow(int32_t M) {
  assert(FValue && "a view needs a value");
  // The original pointer and count are saved on the first call only. Later calls compute from
  // them, so a view can grow again as well as shrink, for example from 4 limbs to 8.
  if (!FActive) {
    FSavedLimbs = FValue->FLimbs;
    FSavedCount = FValue->FCount;
    FActive = true;
  }
  assert(M >= 4 && M % 2 == 0 && M <= FSavedCount && "a view lies within the value");
  FValue->FLimbs = FSavedLimbs + (FSavedCount - M);
  FValue->FCount = M;
}

void THugeView::Narrow(THugeFloatBase* Value, int32_t M) {
  assert((!FValue || FValue == Value) && "a view stays on one value");
  FValue = Value;
  Narrow(M);
}

void THugeView::Restore() {
  // Makes a second call harmless, so an explicit Restore may be followed by the one in the
  // destructor.
  if (!FActive) return;
  FValue->FLimbs = FSavedLimbs;
  FValue->FCount = FSavedCount;
  FActive = false;
}

// ---------------------------------------------------------------- extended

void THugeFloatBase::SetExtended(long double X) {
  uint64_t Mantissa;
  uint16_t SignExp;
  // Takes the x87 80-bit layout apart: 64 mantissa bits with an explicit integer bit, then a
  // 16-bit word with the sign and the biased exponent.
  std::memcpy(&Mantissa, &X, 8);
  std::memcpy(&SignExp, reinterpret_cast<const uint8_t*>(&X) + 8, 2);
  FNegative = (SignExp & 0x8000) != 0;
  const int32_t Biased = SignExp & 0x7FFF;
  const bool IntegerBit = (Mantissa >> 63) != 0;
  if (Biased == 0x7FFF && IntegerBit) {
    FKind = Mantissa == 0x8000000000000000ull ? hkInfinity : hkNaN;
    return;
  }
  if (Biased == 0 && Mantissa == 0) {
    FKind = hkFinite;
    FLimbs[FCount - 1] = 0;
    return;
  }
  if (Biased != 0 && !IntegerBit) throw EHugeError("Invalid floating point operation");
  FKind = hkFinite;
  int32_t C;
  if (Biased == 0) {
    // Denormals share the exponent -16382. Shifting until the integer bit is set normalises them,
    // and C drops by one for each shift.
    C = -16382;
    while ((Mantissa >> 63) == 0) {
      Mantissa <<= 1;
      --C;
    }
  } else {
    C = Biased - 16383;
  }
  // floor division: the top limb holds bit position s of the integer bit.
  const int32_t E = C >= 0 ? C / 32 : -((-C + 31) / 32);
  // S is 0 to 31, also for negative C. For 1.0, C = 0 gives E = 0 and S = 0, so the top limb
  // becomes 1; for 0.5, C = -1 gives E = -1 and S = 31, so the top limb becomes 80000000 hex.
  const int32_t S = C - E * 32;
  FExponent = E;
  const uint32_t High = static_cast<uint32_t>(Mantissa >> 32);
  const uint32_t Low = static_cast<uint32_t>(Mantissa);
  std::memset(FLimbs, 0, sizeof(uint32_t) * FCount);
  const int32_t N = FCount;
  // Handled apart because the general branch would shift a 32-bit value by S + 1 = 32, which is
  // undefined. In that branch the 64 mantissa bits straddle three limbs.
  if (S == 31) {
    FLimbs[N - 1] = High;
    FLimbs[N - 2] = Low;
  } else {
    FLimbs[N - 1] = High >> (31 - S);
    FLimbs[N - 2] = (High << (S + 1)) | (Low >> (31 - S));
    FLimbs[N - 3] = Low << (S + 1);
  }
}

long double THugeFloatBase::GetExtended() const {
  uint64_t Mantissa = 0;
  int32_t Biased = 0;
  bool Sign = FNegative;
  if (FKind == hkInfinity) {
    Mantissa = 0x8000000000000000ull;
    Biased = 0x7FFF;
  } else if (FKind == hkNaN) {
    Mantissa = 0xFFFFFFFFFFFFFFFFull;
    Biased = 0x7FFF;
    Sign = false;
  } else if (IsZero()) {
    Sign = false;
  } else {
    const int32_t N = FCount;
    const uint32_t Top = FLimbs[N - 1];
    const int32_t Z = std::countl_zero(Top);
    // 96 bits from the top three limbs; the mantissa starts at the top set bit.
    const unsigned __int128 Bits = (static_cast<unsigned __int128>(Top) << 64) |
                                   (static_cast<unsigned __int128>(FLimbs[N - 2]) << 32) | FLimbs[N - 3];
    // Bits below the 64 kept are cut off, not rounded. For the value 1, Z is 31, so the shift is 1
    // and Biased is 16383, the encoding of 2^0.
    Mantissa = static_cast<uint64_t>(Bits >> (32 - Z));
    Biased = FExponent * 32 + 16383 + 31 - Z;
    // Too large a value becomes an infinity. One below the normal range becomes a zero that keeps
    // its sign; no denormal is produced.
    if (Biased > 0x7FFE) {
      Mantissa = 0x8000000000000000ull;
      Biased = 0x7FFF;
    } else if (Biased <= 0) {
      Mantissa = 0;
      Biased = 0;
    }
  }
  long double X = 0;
  const uint16_t SignExp = static_cast<uint16_t>(Biased | (Sign ? 0x8000 : 0));
  std::memcpy(&X, &Mantissa, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&X) + 8, &SignExp, 2);
  return X;
}

// ---------------------------------------------------------------- queries

void THugeFloatBase::Random() {
  FKind = hkFinite;
  FNegative = false;
  FExponent = -1;
  for (int32_t I = 0; I < FCount; ++I) FLimbs[I] = (RandomHalfLimb() << 16) + RandomHalfLimb();
  // A zero top limb would make the whole value count as zero, so it is replaced by the smallest
  // nonzero limb, which gives the lower bound 2^-32.
  if (FLimbs[FCount - 1] == 0) FLimbs[FCount - 1] = 1;
}

// Tests for identical representation, not numeric equality: numbers with different limb counts
// differ, and so do two zeros whose unused low limbs or signs differ. Use Compare for the numeric
// question.
bool THugeFloatBase::IsEqual(const THugeFloatBase& Other) const {
  return FCount == Other.FCount && FExponent == Other.FExponent && FKind == Other.FKind &&
         FNegative == Other.FNegative && std::memcmp(FLimbs, Other.FLimbs, sizeof(uint32_t) * FCount) == 0;
}

int32_t THugeFloatBase::Sign() const {
  if (FKind == hkNaN) return Unordered;
  if (FKind == hkFinite && FLimbs[FCount - 1] == 0) return 0;
  return FNegative ? -1 : 1;
}

int32_t THugeFloatBase::Compare(const THugeFloatBase& Other) const {
  const THugeFloatBase& A = *this;
  const THugeFloatBase& B = Other;
  if (A.FKind != hkFinite) {
    if (A.FKind == hkNaN || B.FKind == hkNaN) return Unordered;
    if (!A.FNegative) return (B.FKind == hkInfinity && !B.FNegative) ? Unordered : Apart;
    return (B.FKind == hkInfinity && B.FNegative) ? Unordered : -Apart;
  }
  if (B.FKind != hkFinite) {
    if (B.FKind == hkNaN) return Unordered;
    return B.FNegative ? Apart : -Apart;
  }
  const bool AZero = A.FLimbs[A.FCount - 1] == 0;
  const bool BZero = B.FLimbs[B.FCount - 1] == 0;
  if (AZero && BZero) return 0;
  if (AZero) return B.FNegative ? Apart : -Apart;
  if (BZero) return A.FNegative ? -Apart : Apart;
  if (A.FNegative != B.FNegative) return A.FNegative ? -Apart : Apart;
  // From here both values are finite, nonzero and of the same sign, so magnitudes are compared and
  // the result is turned round for negatives.
  const int32_t Flip = A.FNegative ? -1 : 1;
  if (A.FExponent != B.FExponent) return (A.FExponent > B.FExponent ? Apart : -Apart) * Flip;
  const int32_t M = A.FCount < B.FCount ? A.FCount : B.FCount;
  const uint32_t* PA = A.FLimbs + (A.FCount - M);
  const uint32_t* PB = B.FLimbs + (B.FCount - M);
  // Walks down from the most significant pair. With 4 common limbs, a difference in limb 3 returns
  // 4, in limb 2 returns 3 and in limb 0 returns 1, so a smaller magnitude means closer values.
  // Extra low limbs of the longer value are ignored, so 0 means equal within the common limbs.
  for (int32_t K = M; K >= 2; K -= 2) {
    const uint64_t X = LoadPair(PA + K - 2);
    const uint64_t Y = LoadPair(PB + K - 2);
    if (X == Y) continue;
    const int32_t Magnitude = (X >> 32) != (Y >> 32) ? K : K - 1;
    return (X > Y ? Magnitude : -Magnitude) * Flip;
  }
  return 0;
}

int32_t THugeFloatBase::CompareInt(int32_t N) const {
  // Builds a temporary number, so each call allocates and frees a limb array.
  const THugeFloatBase T(FPrecision, N);
  return Compare(T);
}

// ---------------------------------------------------------------- integers

namespace {

int32_t Saturate(bool Negative) { return Negative ? INT32_MIN : INT32_MAX; }

// Takes 64 bits so that a caller may add 1 to a 32-bit integer part without wrapping. A negative
// magnitude of exactly 80000000 hex still fits and yields INT32_MIN.
int32_t ApplySign(uint64_t Magnitude, bool Negative) {
  if (Negative) return Magnitude > 0x80000000ull ? INT32_MIN : static_cast<int32_t>(0 - static_cast<uint32_t>(Magnitude));
  return Magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(Magnitude);
}

// Common start of Round, Trunc, Ceil and Floor: NaN, infinities, zero and the
// saturation of a large integer part. True when Result is final; otherwise
// IntPart is the integer part of the magnitude (at most 7FFFFFFF hex).
bool IntegerPrelude(const THugeFloatBase& V, int32_t& Result, uint32_t& IntPart) {
  if (V.IsNaN()) {
    Result = Unordered;
    return true;
  }
  if (V.IsInfinite()) {
    Result = Saturate(V.GetNegative());
    return true;
  }
  if (V.IsZero()) {
    Result = 0;
    return true;
  }
  // A positive exponent with a nonzero top limb means a magnitude of at least 2^32, beyond the
  // result type whatever the lower limbs hold.
  if (V.GetExponent() > 0) {
    Result = Saturate(V.GetNegative());
    return true;
  }
  IntPart = V.GetExponent() == 0 ? V.GetTopLimb() : 0u;
  if (IntPart > 0x7FFFFFFFu) {
    Result = Saturate(V.GetNegative());
    return true;
  }
  return false;
}

bool AnyFraction(const uint32_t* Limbs, int32_t Count, int32_t Exponent) {
  // The whole number lies below the point, and the callers have already ruled out zero through
  // IntegerPrelude, so some fraction exists.
  if (Exponent < 0) return true;
  for (int32_t I = 0; I <= Count - 2 - Exponent; ++I)
    if (Limbs[I] != 0) return true;
  return false;
}

}  // namespace

int32_t THugeFloatBase::Trunc() const {
  int32_t Result;
  uint32_t IntPart;
  if (IntegerPrelude(*this, Result, IntPart)) return Result;
  return ApplySign(IntPart, FNegative);
}

int32_t THugeFloatBase::Round() const {
  int32_t Result;
  uint32_t IntPart;
  if (IntegerPrelude(*this, Result, IntPart)) return Result;
  // The bit worth one half is the top bit of the first fractional limb; below exponent -1 the
  // value is under 2^-32 and cannot reach it. Halves go away from zero: 2.5 gives 3 and -2.5 gives
  // -3.
  bool Half = false;
  if (FExponent == 0) Half = (FLimbs[FCount - 2] >> 31) != 0;
  else if (FExponent == -1) Half = (FLimbs[FCount - 1] >> 31) != 0;
  return ApplySign(static_cast<uint64_t>(IntPart) + (Half ? 1u : 0u), FNegative);
}

int32_t THugeFloatBase::Ceil() const {
  int32_t Result;
  uint32_t IntPart;
  if (IntegerPrelude(*this, Result, IntPart)) return Result;
  // Cutting the fraction off a negative number already moves it upwards: -2.25 gives -2, while
  // 2.25 needs the added 1 to give 3. Floor mirrors this.
  if (FNegative) return ApplySign(IntPart, true);
  const bool Fraction = AnyFraction(FLimbs, FCount, FExponent);
  return ApplySign(static_cast<uint64_t>(IntPart) + (Fraction ? 1u : 0u), false);
}

int32_t THugeFloatBase::Floor() const {
  int32_t Result;
  uint32_t IntPart;
  if (IntegerPrelude(*this, Result, IntPart)) return Result;
  if (!FNegative) return ApplySign(IntPart, false);
  const bool Fraction = AnyFraction(FLimbs, FCount, FExponent);
  return ApplySign(static_cast<uint64_t>(IntPart) + (Fraction ? 1u : 0u), true);
}

// ---------------------------------------------------------------- constants

namespace {

void LoadTable(uint32_t* Limbs, int32_t Count, const uint32_t* Table) {
  // The tables run from the most significant limb down and the limbs from the least significant
  // up, so the order is reversed; a smaller Count simply takes a shorter prefix of the constant.
  for (int32_t I = 0; I < Count; ++I) Limbs[Count - 1 - I] = Table[I];
}

}  // namespace

void THugeFloatBase::LoadPi() {
  FKind = hkFinite;
  FNegative = false;
  FExponent = 0;
  LoadTable(FLimbs, FCount, HugePiTable);
}

void THugeFloatBase::LoadE() {
  FKind = hkFinite;
  FNegative = false;
  FExponent = 0;
  LoadTable(FLimbs, FCount, HugeETable);
}

void THugeFloatBase::LoadLn2() {
  FKind = hkFinite;
  FNegative = false;
  // The table starts with the first fractional limb, so the top limb has weight 2^-32.
  FExponent = -1;
  LoadTable(FLimbs, FCount, HugeLn2Table);
}

void THugeFloatBase::LoadLog2E() {
  FKind = hkFinite;
  FNegative = false;
  FExponent = 0;
  LoadTable(FLimbs, FCount, HugeLog2ETable);
}

// ---------------------------------------------------------------- small integers

void THugeFloatBase::AddInt(int32_t N) {
  assert(N >= 0 && "AddInt adds to the magnitude");
  const int32_t Count = FCount;
  if (FExponent < 0) {
    if (N < 1) return;
    // The value is below 1, so its limbs move down to free the top limb for N; Shift low limbs are
    // lost. SetText relies on this step: after 2 / 10 = 0.2, adding 1 gives 1.2.
    const int32_t Shift = -FExponent;
    if (Shift >= Count) {
      std::memset(FLimbs, 0, sizeof(uint32_t) * Count);
    } else {
      std::memmove(FLimbs, FLimbs + Shift, sizeof(uint32_t) * (Count - Shift));
      std::memset(FLimbs + (Count - Shift), 0, sizeof(uint32_t) * Shift);
    }
    FLimbs[Count - 1] = static_cast<uint32_t>(N);
    FExponent = 0;
    return;
  }
  // The units limb would lie below the lowest stored limb, so the addition cannot be represented
  // and the value stays as it is.
  if (FExponent >= Count) return;
  uint64_t Carry = static_cast<uint32_t>(N);
  for (int32_t I = Count - 1 - FExponent; I < Count && Carry != 0; ++I) {
    const uint64_t S = static_cast<uint64_t>(FLimbs[I]) + Carry;
    FLimbs[I] = static_cast<uint32_t>(S);
    Carry = S >> 32;
  }
  // The carry ran out of the top limb, as with FFFFFFFF hex + 1. The limbs move down by one,
  // dropping the lowest, and the carried 1 becomes the new top limb.
  if (Carry != 0) {
    if (FExponent >= HugeMaxExponent) {
      FKind = hkInfinity;
      return;
    }
    std::memmove(FLimbs, FLimbs + 1, sizeof(uint32_t) * (Count - 1));
    FLimbs[Count - 1] = 1;
    ++FExponent;
  }
}

void THugeFloatBase::MulInt(int32_t N) {
  uint32_t M = static_cast<uint32_t>(N);
  if (N < 0) {
    FNegative = !FNegative;
    M = 0u - M;
  }
  if (FKind != hkFinite) {
    // Infinity times zero is undefined and becomes a NaN; otherwise an infinity or NaN keeps its
    // kind.
    if (M == 0) FKind = hkNaN;
    return;
  }
  const int32_t Count = FCount;
  if (FLimbs[Count - 1] == 0) return;
  uint64_t Carry = 0;
  for (int32_t I = 0; I < Count; ++I) {
    // Cannot overflow: M is at most 2^31 and the carry is below 2^32, so the sum stays within 64
    // bits.
    const uint64_t P = static_cast<uint64_t>(FLimbs[I]) * M + Carry;
    FLimbs[I] = static_cast<uint32_t>(P);
    Carry = P >> 32;
  }
  if (Carry != 0) {
    if (FExponent >= HugeMaxExponent) {
      FKind = hkInfinity;
      return;
    }
    std::memmove(FLimbs, FLimbs + 1, sizeof(uint32_t) * (Count - 1));
    FLimbs[Count - 1] = static_cast<uint32_t>(Carry);
    ++FExponent;
  }
  // A product by 0 leaves a zero top limb: the value is zero.
}

void THugeFloatBase::DivInt(int32_t N) {
  uint32_t M = static_cast<uint32_t>(N);
  if (N < 0) {
    FNegative = !FNegative;
    M = 0u - M;
  }
  if (FKind != hkFinite) return;
  if (M == 0) {
    FKind = hkInfinity;
    return;
  }
  const int32_t Count = FCount;
  if (FLimbs[Count - 1] == 0) return;
  uint64_t Rem = 0;
  // Schoolbook division from the top limb down. Rem stays below M, so each quotient fits one limb.
  for (int32_t I = Count - 1; I >= 0; --I) {
    const uint64_t D = (Rem << 32) | FLimbs[I];
    FLimbs[I] = static_cast<uint32_t>(D / M);
    Rem = D % M;
  }
  // M is at most 2^31, so one move up is enough to bring a nonzero limb to the top. The freed
  // lowest limb takes the next quotient limb from the remainder, which keeps the full working
  // length.
  if (FLimbs[Count - 1] == 0) {
    if (FExponent <= HugeMinExponent) {
      FLimbs[Count - 1] = 0;
      return;
    }
    std::memmove(FLimbs + 1, FLimbs, sizeof(uint32_t) * (Count - 1));
    FLimbs[0] = static_cast<uint32_t>((Rem << 32) / M);
    --FExponent;
  }
}

void THugeFloatBase::Frac() {
  if (FKind != hkFinite || FLimbs[FCount - 1] == 0) return;
  const int32_t Count = FCount;
  if (FExponent < 0) return;
  if (FExponent >= Count - 1) {
    // No fractional limb: zero.
    FLimbs[Count - 1] = 0;
    return;
  }
  const int32_t FracCount = Count - 1 - FExponent;  // Limbs[0..FracCount-1]
  // Drops the integer limbs by moving the fraction to the top. With 4 limbs and exponent 1, limbs
  // 0 and 1 move to 2 and 3, and the exponent becomes -1. The sign stays, so -2.25 gives -0.25.
  std::memmove(FLimbs + (Count - FracCount), FLimbs, sizeof(uint32_t) * FracCount);
  std::memset(FLimbs, 0, sizeof(uint32_t) * (Count - FracCount));
  FExponent = -1;
  int32_t Z = 0;
  while (Z < FracCount && FLimbs[Count - 1 - Z] == 0) ++Z;
  if (Z == FracCount) {
    FLimbs[Count - 1] = 0;
    return;
  }
  if (Z > 0) {
    if (FExponent - Z < HugeMinExponent) {
      FLimbs[Count - 1] = 0;
      return;
    }
    // Leading zero limbs of the fraction are squeezed out, since a zero top limb would make the
    // value read as zero.
    std::memmove(FLimbs + Z, FLimbs, sizeof(uint32_t) * (Count - Z));
    std::memset(FLimbs, 0, sizeof(uint32_t) * Z);
    FExponent -= Z;
  }
}

void THugeFloatBase::Int() {
  if (FKind != hkFinite || FLimbs[FCount - 1] == 0) return;
  if (FExponent < 0) {
    FLimbs[FCount - 1] = 0;
    return;
  }
  // Clears the limbs below the units limb, which rounds towards zero for both signs; when the
  // exponent reaches FCount - 1 there are none and the loop does not run.
  for (int32_t I = 0; I <= FCount - 2 - FExponent; ++I) FLimbs[I] = 0;
}

// ---------------------------------------------------------------- hex text

std::string THugeFloatBase::GetHexText() const {
  if (FKind == hkNaN) return "NAN";
  if (FKind == hkInfinity) return FNegative ? "-INF" : "+INF";
  // Writes the raw limbs from the top down, without applying the exponent to the position of the
  // point: 1.5 in four limbs starts with "+ 00000001 . 80000000" and ends with "E 0".
  std::string Result = FNegative ? "- " : "+ ";
  for (int32_t I = FCount - 1; I >= 0; --I) {
    Result += IntToHex(FLimbs[I], 8);
    Result += I == FCount - 1 ? " . " : "  ";
  }
  Result += " E " + IntToStr(FExponent);
  return Result;
}
