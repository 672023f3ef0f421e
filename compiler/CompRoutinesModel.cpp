/*
 * Evaluates numeric routines in long double and returns what each would leave on the x87 stack, in
 * EAX or in the flags. A few kernels carry the special cases: the hyperbolic functions and powers
 * go through ModelPowerOfTwo, the inverse circular ones through ModelAtan2, and conversions to
 * integers through ModelToInt32. ModelRoutine is the entry for callers that hold a routine code:
 * it checks the operand count, unpacks the stack, calls the matching Model_ function and files the
 * answer in a TModelResult. Nothing here keeps state between calls, so a result depends only on
 * the operands and the floating-point environment.
 */
#include "compiler/CompRoutinesModel.h"

#include <cmath>
#include <limits>
#include <stdexcept>

// The kernels and the real, integer and conversion routines; the complex and
// mixed ones are in CompRoutinesModelComplex.cpp.

const long double ModelLnTwo = 0.693147180559945309417232121458176568L;
// Halving changes only the exponent, so this is as exact as ModelLnTwo itself. It must stay below
// ModelLnTwo, because initialisers in one file run in order of definition.
const long double ModelHalfLnTwo = ModelLnTwo * 0.5L;
const long double ModelLog2E = 1.44269504088896340735992468100189214L;
const long double ModelPi = 3.14159265358979323846264338327950288L;
const long double ModelHalfPi = ModelPi * 0.5L;

namespace {

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();
// The trigonometric instructions leave operands at or beyond 2^63 unchanged.
constexpr long double TrigonometricLimit = 9223372036854775808.0L;

// Infinities and NaN count as in range on purpose: they go on to the library function, which turns
// them into NaN. The limit itself is already out of range, with either sign.
bool OutOfTrigonometricRange(long double X) { return std::isfinite(X) && std::fabs(X) >= TrigonometricLimit; }

}  // namespace

long double ModelPowerOfTwo(long double T) {
  if (!std::isfinite(T)) return NaN;  // infinity - infinity in the kernel
  // Splits T so that the fraction goes through exp2 and the whole part only shifts the exponent.
  // For T = -2.75, N is -2 and F is -0.75; 2^-0.75 is about 0.5946, and scaling by 2^-2 gives
  // about 0.1487.
  const long double N = std::trunc(T);
  const long double F = T - N;  // exact, -1 < F < 1
  // Both bounds lie far outside the exponent range of the 80-bit format, so the answer is already
  // certain. They also keep N small enough for the cast to int, which is undefined for a value
  // that does not fit. Between the bounds scalbn overflows or underflows by itself.
  if (N > 40000) return std::numeric_limits<long double>::infinity();
  if (N < -40000) return 0;
  return std::scalbn(std::exp2(F), static_cast<int>(N));
}

// For T = 1 the product is about 1.4427, so the kernel computes 2^0.4427 * 2, about 2.71828. An
// infinite T of either sign stays infinite in the product and therefore gives NaN, not infinity or
// 0.
long double ModelExp(long double T) { return ModelPowerOfTwo(T * ModelLog2E); }

long double ModelSin(long double X) {
  if (OutOfTrigonometricRange(X)) return X;
  return std::sin(X);  // NaN for NaN and infinities
}

long double ModelCos(long double X) {
  if (OutOfTrigonometricRange(X)) return X;
  return std::cos(X);
}

TModelSinCos ModelSinCos(long double X) {
  // Both parts are only placeholders here. A caller must test InRange before using them: their
  // quotient, for example, would be 1.
  if (OutOfTrigonometricRange(X)) return {X, X, false};
  return {std::sin(X), std::cos(X), true};
}

long double ModelAtan2(long double Y, long double X) { return std::atan2(Y, X); }

// Taking half the logarithm avoids a square root: for R2 = 25, log2 is about 4.6439 and the result
// about 1.6094, which is ln 5.
long double ModelHalfLog(long double R2) { return ModelHalfLnTwo * std::log2(R2); }

int32_t ModelToInt32(long double X, TModelRounding Mode) {
  constexpr int32_t Indefinite = std::numeric_limits<int32_t>::min();
  // NaN has to leave first, since both range comparisons below are false for it and it would reach
  // the cast.
  if (std::isnan(X)) return Indefinite;
  long double R;
  switch (Mode) {
    case mrDown: R = std::floor(X); break;
    case mrUp: R = std::ceil(X); break;
    case mrTrunc: R = std::trunc(X); break;
    // mrNearest lands here. nearbyint follows the current rounding mode; under the default one
    // halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    default: R = std::nearbyint(X); break;
  }
  // The check follows the rounding because the rounded value is what must fit: 2147483647.5 passes
  // with mrTrunc but fails with mrUp. Infinities survive the rounding and are caught here, before
  // a cast that would be undefined.
  if (R < -2147483648.0L || R > 2147483647.0L) return Indefinite;
  return static_cast<int32_t>(R);
}

// ---- Real ----

long double Model_rtfPushZero() { return 0; }
long double Model_rtfAdd(long double X, long double Y) { return X + Y; }
long double Model_rtfSub(long double X, long double Y) { return X - Y; }
long double Model_rtfSubRev(long double X, long double Y) { return Y - X; }
long double Model_rtfMul(long double X, long double Y) { return X * Y; }
long double Model_rtfDiv(long double X, long double Y) { return X / Y; }
long double Model_rtfDivRev(long double X, long double Y) { return Y / X; }
// Exact remainder with the dividend's sign: NaN for an infinite dividend or
// a zero divisor, the dividend itself for an infinite divisor.
long double Model_rtfMod(long double X, long double Y) { return std::fmod(X, Y); }
long double Model_rtfModRev(long double X, long double Y) { return std::fmod(Y, X); }

// The sign of the base is dropped; a zero or NaN base is the result itself.
long double Model_rtfPower(long double X, long double Y) {
  const long double A = std::fabs(X);
  // Returns before the exponent is looked at, so a zero base gives 0 for exponent 0 and for
  // negative exponents too. Otherwise log2 would deliver -infinity and the kernel NaN.
  if (A == 0 || std::isnan(A)) return A;
  return ModelPowerOfTwo(Y * std::log2(A));
}
long double Model_rtfPowerRev(long double X, long double Y) { return Model_rtfPower(Y, X); }

long double Model_rtfNegate(long double X) { return -X; }
long double Model_rtfSin(long double X) { return ModelSin(X); }
// Uses the cosine as the second argument, so X = 1 gives atan2(1, 0) = pi/2 without a division.
// Beyond magnitude 1 the root is NaN, and so is the result.
long double Model_rtfArcSin(long double X) { return ModelAtan2(X, std::sqrt(1 - X * X)); }

long double Model_rtfSinHyp(long double X) {
  const long double E = ModelExp(X);
  // One exponential serves both halves. If E overflows, the second term vanishes and the result is
  // infinity; if E underflows to 0, 0.5 / E is infinite and the result is -infinity.
  return E * 0.5L - 0.5L / E;
}

long double Model_rtfArcSinHyp(long double X) { return ModelLnTwo * std::log2(std::fabs(X + std::sqrt(X * X + 1))); }
long double Model_rtfCos(long double X) { return ModelCos(X); }
// The arguments of the arc sine swapped, which puts the result in 0 to pi: X = -1 gives atan2(0,
// -1) = pi.
long double Model_rtfArcCos(long double X) { return ModelAtan2(std::sqrt(1 - X * X), X); }

long double Model_rtfCosHyp(long double X) {
  const long double E = ModelExp(X);
  return E * 0.5L + 0.5L / E;
}

// X = 1.25 gives a root of 0.75, a sum of 2 and the result ln 2. The absolute value matters below
// -1: X = -1.25 gives a sum of -0.5 and the result -ln 2 instead of NaN. Between -1 and 1 the root
// is NaN.
long double Model_rtfArcCosHyp(long double X) { return ModelLnTwo * std::log2(std::fabs(X + std::sqrt(X * X - 1))); }

long double Model_rtfTan(long double X) {
  if (OutOfTrigonometricRange(X)) return X;
  return std::tan(X);
}

long double Model_rtfArcTan(long double X) { return ModelAtan2(X, 1); }

long double Model_rtfTanHyp(long double X) {
  const long double E = ModelExp(X);
  const long double R = 1 / E;
  return (E - R) / (E + R);
}

long double Model_rtfArcTanHyp(long double X) {
  // X = 0.6 gives the quotient 4, log2 of 2 and the result ln 2. Beyond magnitude 1 the quotient
  // is negative and its absolute value keeps the result finite; at 1 and -1 the result is infinity
  // and -infinity.
  return ModelLnTwo * std::log2(std::fabs((X + 1) / (1 - X))) * 0.5L;
}

// Out of range the operand stays, as with the other trigonometric routines.
long double Model_rtfCoTan(long double X) {
  const TModelSinCos S = ModelSinCos(X);
  if (!S.InRange) return X;
  return S.Cos / S.Sin;
}

long double Model_rtfCoTanHyp(long double X) {
  const long double E = ModelExp(X);
  const long double R = 1 / E;
  return (E + R) / (E - R);
}

long double Model_rtfSqr(long double X) { return X * X; }
long double Model_rtfMul2(long double X) { return X + X; }
TModelComplex Model_rtfMul_i(long double X) { return {0, X}; }
TModelComplex Model_rtfMul_mi(long double X) { return {0, -X}; }
long double Model_rtfPow3(long double X) { return X * X * X; }

long double Model_rtfPow4(long double X) {
  const long double S = X * X;
  return S * S;
}

long double Model_rtfSqrt(long double X) { return std::sqrt(X); }

long double Model_rtfLog(long double X) {
  const long double A = std::fabs(X);
  // Zero gives 0 here, unlike ModelHalfLog, which gives -infinity.
  if (A == 0 || std::isnan(A)) return 0;
  return ModelLnTwo * std::log2(A);
}

long double Model_rtfExp(long double X) { return ModelExp(X); }
long double Model_rtfAbs(long double X) { return std::fabs(X); }
long double Model_rtfRecip(long double X) { return 1 / X; }
int32_t Model_rtfFloor(long double X) { return ModelToInt32(X, mrDown); }
int32_t Model_rtfCeil(long double X) { return ModelToInt32(X, mrUp); }
// Adding a half and rounding down sends halves upwards: 2.5 gives 3 and -2.5 gives -2. mrNearest
// would give 2 for the first.
int32_t Model_rtfRound(long double X) { return ModelToInt32(X + 0.5L, mrDown); }
int32_t Model_rtfTrunc(long double X) { return ModelToInt32(X, mrTrunc); }

TModelFlags Model_rtfCompare(long double X, long double Y) {
  // Must come first: with NaN both comparisons below are false, which would read as x above y.
  if (std::isunordered(X, Y)) return {true, true, true};
  return {X == Y, X < Y, false};
}

TModelFlags Model_rtfCompareRev(long double X, long double Y) { return Model_rtfCompare(Y, X); }
bool Model_rtfIsInf(long double X) { return std::isinf(X); }
bool Model_rtfIsNaN(long double X) { return std::isnan(X); }

// ---- Integer ----

// A divisor of 0 gives 0, and so does -1 (also for -2147483648, whose
// quotient does not fit).
int32_t Model_rtiMod(int32_t X, int32_t Y) {
  // Testing for -1 also avoids the overflow of -2147483648 % -1, which is undefined. Otherwise the
  // result takes the dividend's sign: -7 mod 3 is -1.
  if (Y == 0 || Y == -1) return 0;
  return X % Y;
}

int32_t Model_rtiAbs(int32_t X) {
  // Negating in unsigned arithmetic wraps instead of overflowing, so -2147483648 comes back
  // unchanged.
  const uint32_t U = static_cast<uint32_t>(X);
  return static_cast<int32_t>(X < 0 ? 0u - U : U);
}

// Unsigned arithmetic makes the product wrap modulo 2^32; the result may be negative once
// converted back.
int32_t Model_rtiRandom(int32_t X) { return static_cast<int32_t>(static_cast<uint32_t>(X) * 134775813u + 1u); }

// ---- Conversions ----

TModelComplex Model_rtxFloatToComplex(long double X) { return {X, 0}; }
TModelComplex Model_rtxIntToComplex(int32_t X) { return {static_cast<long double>(X), 0}; }
long double Model_rtxIntToFloat(int32_t X) { return X; }
// Only the lowest bit counts: 255 gives 1 and 2 gives 0.
TModelComplex Model_rtxBoolToComplex(int32_t X) { return {static_cast<long double>(X & 1), 0}; }
long double Model_rtxBoolToFloat(int32_t X) { return X & 1; }
int32_t Model_rtxBoolToInt(int32_t X) { return X & 1; }

// ---- Dispatch ----

namespace {

// Counts stack entries, not operands: a complex value takes two. A result of -1 marks a routine
// that ModelRoutine must refuse.
int32_t OperandCount(TRoutine R) {
  switch (R) {
    case rtReset: case rtcPushZero: case rtfPushZero: case rtiMod: case rtiAbs: case rtiRandom:
    case rtxIntToComplex: case rtxIntToFloat: case rtxBoolToComplex: case rtxBoolToFloat: case rtxBoolToInt:
      return 0;
    case rtcAdd: case rtcSub: case rtcSubRev: case rtcMul: case rtcDiv: case rtcDivRev: case rtcPower:
    case rtcPowerRev: case rtcCompare:
      return 4;
    case rtfAdd: case rtfSub: case rtfSubRev: case rtfMul: case rtfDiv: case rtfDivRev: case rtfMod: case rtfModRev:
    case rtfPower: case rtfPowerRev: case rtfCompare: case rtfCompareRev:
      return 2;
    case rtxFloatToComplex:
      return 1;
    default:
      // These ranges rely on the order of the enumerators in TRoutine. A routine added inside a
      // range silently gets that range's count, so one with a different count needs its own case
      // above.
      if (R >= rtcPushZero && R <= rtcCompare) return 2;
      if (R >= rtfPushZero && R <= rtfIsNaN) return 1;
      if (R >= rtcfMul && R <= rtfcDivRev) return 3;
      return -1;
  }
}

}  // namespace

TModelResult ModelRoutine(TRoutine R, const std::vector<long double>& S, int32_t Edi, int32_t Esi) {
  const int32_t Count = OperandCount(R);
  if (Count < 0) throw std::invalid_argument("the routine has no machine-code body");
  // Surplus entries are accepted and ignored; they do not reappear in the result.
  if (static_cast<int32_t>(S.size()) < Count) throw std::invalid_argument("too few operands for the routine");
  TModelResult Result;
  // The operands are read only when a case calls these lambdas, so routines without stack operands
  // never index an empty S.
  const auto X = [&] { return TModelComplex{S[0], S[1]}; };
  const auto Y = [&] { return TModelComplex{S[2], S[3]}; };
  const auto Real = [&](long double V) { Result.Stack = {V}; };
  const auto Complex = [&](TModelComplex C) { Result.Stack = {C.Re, C.Im}; };
  switch (R) {
    case rtReset: break;
    case rtcPushZero: Complex(Model_rtcPushZero()); break;
// Token pasting ties each enumerator to the function of the same name, so the two must be spelt
// alike.
#define KX_COMPLEX2(Name) \
  case Name: Complex(Model_##Name(X(), Y())); break;
    KX_COMPLEX2(rtcAdd) KX_COMPLEX2(rtcSub) KX_COMPLEX2(rtcSubRev) KX_COMPLEX2(rtcMul) KX_COMPLEX2(rtcDiv)
    KX_COMPLEX2(rtcDivRev) KX_COMPLEX2(rtcPower) KX_COMPLEX2(rtcPowerRev)
#undef KX_COMPLEX2
#define KX_COMPLEX1(Name) \
  case Name: Complex(Model_##Name(X())); break;
    KX_COMPLEX1(rtcNegate) KX_COMPLEX1(rtcSin) KX_COMPLEX1(rtcArcSin) KX_COMPLEX1(rtcSinHyp)
    KX_COMPLEX1(rtcArcSinHyp) KX_COMPLEX1(rtcCos) KX_COMPLEX1(rtcArcCos) KX_COMPLEX1(rtcCosHyp)
    KX_COMPLEX1(rtcArcCosHyp) KX_COMPLEX1(rtcTan) KX_COMPLEX1(rtcArcTan) KX_COMPLEX1(rtcTanHyp)
    KX_COMPLEX1(rtcArcTanHyp) KX_COMPLEX1(rtcCoTan) KX_COMPLEX1(rtcCoTanHyp) KX_COMPLEX1(rtcSqr)
    KX_COMPLEX1(rtcMul2) KX_COMPLEX1(rtcMul_i) KX_COMPLEX1(rtcMul_mi) KX_COMPLEX1(rtcPow3) KX_COMPLEX1(rtcPow4)
    KX_COMPLEX1(rtcSqrt) KX_COMPLEX1(rtcLog) KX_COMPLEX1(rtcExp) KX_COMPLEX1(rtcAbs) KX_COMPLEX1(rtcCAbs_User)
    KX_COMPLEX1(rtcRecip) KX_COMPLEX1(rtcConj) KX_COMPLEX1(rtcFlip) KX_COMPLEX1(rtcZero) KX_COMPLEX1(rtcFloor)
    KX_COMPLEX1(rtcCeil) KX_COMPLEX1(rtcTrunc) KX_COMPLEX1(rtcRound)
#undef KX_COMPLEX1
    case rtcCAbs: Real(Model_rtcCAbs(X())); break;
    case rtcSqrMod: Real(Model_rtcSqrMod(X())); break;
    case rtcReal: Real(Model_rtcReal(X())); break;
    case rtcImag: Real(Model_rtcImag(X())); break;
    case rtcArcTan2: Real(Model_rtcArcTan2(X())); break;
    case rtcCompare: Result.Eax = Model_rtcCompare(X(), Y()); break;
    case rtfPushZero: Real(Model_rtfPushZero()); break;
#define KX_REAL2(Name) \
  case Name: Real(Model_##Name(S[0], S[1])); break;
    KX_REAL2(rtfAdd) KX_REAL2(rtfSub) KX_REAL2(rtfSubRev) KX_REAL2(rtfMul) KX_REAL2(rtfDiv) KX_REAL2(rtfDivRev)
    KX_REAL2(rtfMod) KX_REAL2(rtfModRev) KX_REAL2(rtfPower) KX_REAL2(rtfPowerRev)
#undef KX_REAL2
#define KX_REAL1(Name) \
  case Name: Real(Model_##Name(S[0])); break;
    KX_REAL1(rtfNegate) KX_REAL1(rtfSin) KX_REAL1(rtfArcSin) KX_REAL1(rtfSinHyp) KX_REAL1(rtfArcSinHyp)
    KX_REAL1(rtfCos) KX_REAL1(rtfArcCos) KX_REAL1(rtfCosHyp) KX_REAL1(rtfArcCosHyp) KX_REAL1(rtfTan)
    KX_REAL1(rtfArcTan) KX_REAL1(rtfTanHyp) KX_REAL1(rtfArcTanHyp) KX_REAL1(rtfCoTan) KX_REAL1(rtfCoTanHyp)
    KX_REAL1(rtfSqr) KX_REAL1(rtfMul2) KX_REAL1(rtfPow3) KX_REAL1(rtfPow4) KX_REAL1(rtfSqrt) KX_REAL1(rtfLog)
    KX_REAL1(rtfExp) KX_REAL1(rtfAbs) KX_REAL1(rtfRecip)
#undef KX_REAL1
    case rtfMul_i: Complex(Model_rtfMul_i(S[0])); break;
    case rtfMul_mi: Complex(Model_rtfMul_mi(S[0])); break;
    // Integer and boolean results go to Eax and leave Stack empty.
    case rtfFloor: Result.Eax = Model_rtfFloor(S[0]); break;
    case rtfCeil: Result.Eax = Model_rtfCeil(S[0]); break;
    case rtfRound: Result.Eax = Model_rtfRound(S[0]); break;
    case rtfTrunc: Result.Eax = Model_rtfTrunc(S[0]); break;
    case rtfCompare: Result.Flags = Model_rtfCompare(S[0], S[1]); break;
    case rtfCompareRev: Result.Flags = Model_rtfCompareRev(S[0], S[1]); break;
    case rtfIsInf: Result.Eax = Model_rtfIsInf(S[0]); break;
    case rtfIsNaN: Result.Eax = Model_rtfIsNaN(S[0]); break;
    case rtiMod: Result.Eax = Model_rtiMod(Edi, Esi); break;
    case rtiAbs: Result.Eax = Model_rtiAbs(Edi); break;
    case rtiRandom: Result.Eax = Model_rtiRandom(Edi); break;
// The real operand lies beneath both parts here and above them in KX_FC. The stack {1, 2, 5} means
// 1 + 2i with 5 here, but 1 with 2 + 5i there.
#define KX_CF(Name) \
  case Name: Complex(Model_##Name(X(), S[2])); break;
#define KX_FC(Name) \
  case Name: Complex(Model_##Name(S[0], TModelComplex{S[1], S[2]})); break;
    KX_CF(rtcfMul) KX_FC(rtfcMul) KX_CF(rtcfAdd) KX_FC(rtfcAdd) KX_CF(rtcfSub) KX_FC(rtfcSub) KX_CF(rtcfSubRev)
    KX_FC(rtfcSubRev) KX_CF(rtcfDiv) KX_FC(rtfcDivRev)
#undef KX_CF
#undef KX_FC
    case rtxFloatToComplex: Complex(Model_rtxFloatToComplex(S[0])); break;
    case rtxIntToComplex: Complex(Model_rtxIntToComplex(Edi)); break;
    case rtxIntToFloat: Real(Model_rtxIntToFloat(Edi)); break;
    case rtxBoolToComplex: Complex(Model_rtxBoolToComplex(Edi)); break;
    case rtxBoolToFloat: Real(Model_rtxBoolToFloat(Edi)); break;
    case rtxBoolToInt: Result.Eax = Model_rtxBoolToInt(Edi); break;
    // Catches a routine that falls within a range of OperandCount but has no case here.
    default: throw std::invalid_argument("the routine has no machine-code body");
  }
  return Result;
}
