#include "compiler/CompRoutinesModel.h"

#include <cmath>
#include <limits>

// The kernels and the real, integer and conversion routines; the complex and
// mixed ones are in CompRoutinesModelComplex.cpp.

const long double ModelLnTwo = 0.693147180559945309417232121458176568L;
const long double ModelHalfLnTwo = ModelLnTwo * 0.5L;
const long double ModelLog2E = 1.44269504088896340735992468100189214L;
const long double ModelPi = 3.14159265358979323846264338327950288L;
const long double ModelHalfPi = ModelPi * 0.5L;

namespace {

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();
// The trigonometric instructions leave operands at or beyond 2^63 unchanged.
constexpr long double TrigonometricLimit = 9223372036854775808.0L;

bool OutOfTrigonometricRange(long double X) { return std::isfinite(X) && std::fabs(X) >= TrigonometricLimit; }

}  // namespace

long double ModelPowerOfTwo(long double T) {
  if (!std::isfinite(T)) return NaN;  // infinity - infinity in the kernel
  const long double N = std::trunc(T);
  const long double F = T - N;  // exact, -1 < F < 1
  if (N > 40000) return std::numeric_limits<long double>::infinity();
  if (N < -40000) return 0;
  return std::scalbn(std::exp2(F), static_cast<int>(N));
}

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
  if (OutOfTrigonometricRange(X)) return {X, X, false};
  return {std::sin(X), std::cos(X), true};
}

long double ModelAtan2(long double Y, long double X) { return std::atan2(Y, X); }

long double ModelHalfLog(long double R2) { return ModelHalfLnTwo * std::log2(R2); }

int32_t ModelToInt32(long double X, TModelRounding Mode) {
  constexpr int32_t Indefinite = std::numeric_limits<int32_t>::min();
  if (std::isnan(X)) return Indefinite;
  long double R;
  switch (Mode) {
    case mrDown: R = std::floor(X); break;
    case mrUp: R = std::ceil(X); break;
    case mrTrunc: R = std::trunc(X); break;
    default: R = std::nearbyint(X); break;
  }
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
  if (A == 0 || std::isnan(A)) return A;
  return ModelPowerOfTwo(Y * std::log2(A));
}
long double Model_rtfPowerRev(long double X, long double Y) { return Model_rtfPower(Y, X); }

long double Model_rtfNegate(long double X) { return -X; }
long double Model_rtfSin(long double X) { return ModelSin(X); }
long double Model_rtfArcSin(long double X) { return ModelAtan2(X, std::sqrt(1 - X * X)); }

long double Model_rtfSinHyp(long double X) {
  const long double E = ModelExp(X);
  return E * 0.5L - 0.5L / E;
}

long double Model_rtfArcSinHyp(long double X) { return ModelLnTwo * std::log2(std::fabs(X + std::sqrt(X * X + 1))); }
long double Model_rtfCos(long double X) { return ModelCos(X); }
long double Model_rtfArcCos(long double X) { return ModelAtan2(std::sqrt(1 - X * X), X); }

long double Model_rtfCosHyp(long double X) {
  const long double E = ModelExp(X);
  return E * 0.5L + 0.5L / E;
}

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
  if (A == 0 || std::isnan(A)) return 0;
  return ModelLnTwo * std::log2(A);
}

long double Model_rtfExp(long double X) { return ModelExp(X); }
long double Model_rtfAbs(long double X) { return std::fabs(X); }
long double Model_rtfRecip(long double X) { return 1 / X; }
int32_t Model_rtfFloor(long double X) { return ModelToInt32(X, mrDown); }
int32_t Model_rtfCeil(long double X) { return ModelToInt32(X, mrUp); }
int32_t Model_rtfRound(long double X) { return ModelToInt32(X + 0.5L, mrDown); }
int32_t Model_rtfTrunc(long double X) { return ModelToInt32(X, mrTrunc); }

TModelFlags Model_rtfCompare(long double X, long double Y) {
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
  if (Y == 0 || Y == -1) return 0;
  return X % Y;
}

int32_t Model_rtiAbs(int32_t X) {
  const uint32_t U = static_cast<uint32_t>(X);
  return static_cast<int32_t>(X < 0 ? 0u - U : U);
}

int32_t Model_rtiRandom(int32_t X) { return static_cast<int32_t>(static_cast<uint32_t>(X) * 134775813u + 1u); }

// ---- Conversions ----

TModelComplex Model_rtxFloatToComplex(long double X) { return {X, 0}; }
TModelComplex Model_rtxIntToComplex(int32_t X) { return {static_cast<long double>(X), 0}; }
long double Model_rtxIntToFloat(int32_t X) { return X; }
TModelComplex Model_rtxBoolToComplex(int32_t X) { return {static_cast<long double>(X & 1), 0}; }
long double Model_rtxBoolToFloat(int32_t X) { return X & 1; }
int32_t Model_rtxBoolToInt(int32_t X) { return X & 1; }
