#include "compiler/CompRoutinesHuge.h"

#include <type_traits>

#include "compiler/CompExecutable.h"
#include "general/HugeFPU.h"

// Stack pictures in the comments list the registers from the top: [x0, x1, y0]
// is ST(0) = x0, ST(1) = x1, ST(2) = y0. "n registers" is what a piece needs
// above the values it starts with.

namespace {

using H = THugeProcessor;

// ---- Shared pieces

// [x0, x1, y0, y1] -> [y0, y1, x0, x1]
void ExchangeComplex(H* P) {
  H::Exchange(P, 2);
  H::Exchange(P, 1);
  H::Exchange(P, 3);
  H::Exchange(P, 1);
}

// [x0, x1] -> [x0² + x1², x0, x1]; two registers.
void PushSqrMod(H* P) {
  H::LoadRegister(P, 0);
  H::Sqr(P);
  H::LoadRegister(P, 2);
  H::Sqr(P);
  H::AddPop(P, 1);
}

// [x0, x1] -> [x0² + x1²]; no register.
void SqrModInPlace(H* P) {
  H::Sqr(P);
  H::Exchange(P, 1);
  H::Sqr(P);
  H::AddPop(P, 1);
}

// [x0, x1] -> [x0, -x1]
void NegateImag(H* P) {
  H::Exchange(P, 1);
  H::Negate(P);
  H::Exchange(P, 1);
}

// [v] -> [cosh v, sinh v] from one exponential and its reciprocal, halved;
// two registers.
void Hyperbolic(H* P) {
  H::Exp(P);  // [E]
  H::LoadRegister(P, 0);
  H::Recip(P);  // [1/E, E]
  H::LoadRegister(P, 1);
  H::SubRegister(P, 1);  // [E - 1/E, 1/E, E]
  H::Half(P);
  H::Exchange(P, 2);  // [E, 1/E, sinh]
  H::AddPop(P, 1);    // [E + 1/E, sinh]
  H::Half(P);
}

// [A, B, t] -> [A sin t, B cos t] when TopSin, else [A cos t, B sin t]; one
// register.
void MulSinCos(H* P, bool TopSin) {
  H::LoadRegister(P, 2);
  if (TopSin)
    H::Cos(P);
  else
    H::Sin(P);
  H::MulPop(P, 2);  // [A, B g(t), t]
  H::Exchange(P, 2);
  if (TopSin)
    H::Sin(P);
  else
    H::Cos(P);
  H::MulPop(P, 2);  // [B g(t), A f(t)]
  H::Exchange(P, 1);
}

// [h, t] -> [sinh h / D, sin t / D] with D = cosh h + cos t, or cosh h - cos t
// when Difference; two registers.
void TangentParts(H* P, bool Difference) {
  Hyperbolic(P);  // [ch, sh, t]
  H::LoadRegister(P, 2);
  H::Cos(P);
  if (Difference)
    H::SubPop(P, 1);
  else
    H::AddPop(P, 1);  // [D, sh, t]
  H::Exchange(P, 2);
  H::Sin(P);  // [sin t, sh, D]
  H::DivRegister(P, 2);
  H::Exchange(P, 2);  // [D, sh, sin t / D]
  H::DivPop(P, 1);
}

// [x0, x1] -> [2 x0, 2 x1]
void DoubleBoth(H* P) {
  H::Mul2(P);
  H::Exchange(P, 1);
  H::Mul2(P);
  H::Exchange(P, 1);
}

// [x0, x1] -> [x0, x1, x0, x1]
void DuplicateComplex(H* P) {
  H::LoadRegister(P, 1);
  H::LoadRegister(P, 1);
}

// [u0, u1, x0, x1] -> [u0, u1]
void DropBeneathComplex(H* P) {
  H::StorePopRegister(P, 2);
  H::StorePopRegister(P, 2);
}

// ---- Complex arithmetic

void Huge_rtcAdd(H* P) { H::ComplexAddPop(P); }

void Huge_rtcSub(H* P) {  // x - y
  H::SubRevPop(P, 2);
  H::SubRevPop(P, 2);
}

void Huge_rtcSubRev(H* P) {  // y - x
  H::SubPop(P, 2);
  H::SubPop(P, 2);
}

// One register (the product's scratch above the top).
void Huge_rtcMul(H* P) { H::ComplexMulPop(P); }

// x / y = x times the conjugate of y, times 1/(y0² + y1²) computed once; two
// registers.
void Huge_rtcDiv(H* P) {
  H::LoadRegister(P, 2);
  H::Sqr(P);
  H::LoadRegister(P, 4);
  H::Sqr(P);
  H::AddPop(P, 1);
  H::Recip(P);  // [q, x0, x1, y0, y1]
  H::MulToRegister(P, 3);
  H::MulToRegister(P, 4);
  H::Pop(P);
  H::Exchange(P, 3);
  H::Negate(P);
  H::Exchange(P, 3);  // [x0, x1, y0 q, -y1 q]
  H::ComplexMulPop(P);
}

void Huge_rtcDivRev(H* P) {
  ExchangeComplex(P);
  Huge_rtcDiv(P);
}

void Huge_rtcNegate(H* P) {
  H::Negate(P);
  NegateImag(P);
}

void Huge_rtcConj(H* P) { NegateImag(P); }

void Huge_rtcAbs(H* P) {
  H::Abs(P);
  H::Exchange(P, 1);
  H::Abs(P);
  H::Exchange(P, 1);
}

void Huge_rtcMul2(H* P) { H::ComplexMul2(P); }

void Huge_rtcMul_i(H* P) {  // (-x1, x0)
  H::Exchange(P, 1);
  H::Negate(P);
}

void Huge_rtcMul_mi(H* P) {  // (x1, -x0)
  H::Negate(P);
  H::Exchange(P, 1);
}

// One register.
void Huge_rtcSqr(H* P) { H::ComplexSqr(P); }

// Four registers.
void Huge_rtcPow3(H* P) {
  DuplicateComplex(P);
  Huge_rtcSqr(P);
  Huge_rtcMul(P);
}

// Two registers.
void Huge_rtcPow4(H* P) {
  Huge_rtcSqr(P);
  Huge_rtcSqr(P);
}

// (x0 - i x1) / (x0² + x1²); two registers.
void Huge_rtcRecip(H* P) {
  PushSqrMod(P);
  H::Recip(P);
  H::MulToRegister(P, 1);
  H::MulToRegister(P, 2);
  H::Pop(P);
  NegateImag(P);
}

void Huge_rtcCAbs(H* P) {
  SqrModInPlace(P);
  H::Sqrt(P);
}

void Huge_rtcCAbs_User(H* P) {
  Huge_rtcCAbs(P);
  H::LoadZero(P);
  H::Exchange(P, 1);
}

void Huge_rtcSqrMod(H* P) { SqrModInPlace(P); }

void Huge_rtcReal(H* P) { H::StorePopRegister(P, 1); }

void Huge_rtcImag(H* P) { H::Pop(P); }

void Huge_rtcFlip(H* P) { H::Exchange(P, 1); }

void Huge_rtcZero(H* P) {
  H::Pop(P);
  H::Pop(P);
  H::LoadZero(P);
  H::LoadZero(P);
}

// ---- Complex functions

// (ln|x|, arg x) with ln|x| as half the logarithm of x0² + x1²; two registers.
void Huge_rtcLog(H* P) {
  PushSqrMod(P);
  H::Log(P);
  H::Half(P);
  H::Exchange(P, 2);  // [x1, x0, ln|x|]
  H::ArcTan2(P);      // [arg x, ln|x|]
  H::Exchange(P, 1);
}

// e^x0 (cos x1, sin x1); one register.
void Huge_rtcExp(H* P) {
  H::Exp(P);  // [E, x1]
  H::LoadRegister(P, 1);
  H::Cos(P);
  H::Exchange(P, 2);  // [x1, E, cos]
  H::Sin(P);
  H::MulRegister(P, 1);  // [E sin, E, cos]
  H::Exchange(P, 1);
  H::MulPop(P, 2);  // [E sin, E cos]
  H::Exchange(P, 1);
}

// The principal root: the square root of |x| times (cos θ/2, sin θ/2); two
// registers.
void Huge_rtcSqrt(H* P) {
  PushSqrMod(P);
  H::Sqrt(P);
  H::Sqrt(P);  // [m, x0, x1]
  H::Exchange(P, 2);
  H::ArcTan2(P);  // [θ, m]
  H::Half(P);
  H::LoadRegister(P, 1);
  H::Exchange(P, 1);
  H::Exchange(P, 2);  // [m, m, θ/2]
  MulSinCos(P, false);
}

// e^(y log x); 0 to any power is 0 (x itself is the result); two registers.
void Huge_rtcPower(H* P) {
  PushSqrMod(P);  // [r2, x0, x1, y0, y1]
  if (H::Test(P) == 0) {
    H::Pop(P);
    DropBeneathComplex(P);
    return;
  }
  H::Log(P);
  H::Half(P);
  H::Exchange(P, 2);
  H::ArcTan2(P);
  H::Exchange(P, 1);  // [ln|x|, arg x, y0, y1]
  Huge_rtcMul(P);
  Huge_rtcExp(P);
}

void Huge_rtcPowerRev(H* P) {
  ExchangeComplex(P);
  Huge_rtcPower(P);
}

// (sin x0 cosh x1, cos x0 sinh x1); two registers.
void Huge_rtcSin(H* P) {
  H::Exchange(P, 1);
  Hyperbolic(P);  // [ch, sh, x0]
  MulSinCos(P, true);
}

// (cos x0 cosh x1, -sin x0 sinh x1); two registers.
void Huge_rtcCos(H* P) {
  H::Exchange(P, 1);
  Hyperbolic(P);
  MulSinCos(P, false);
  NegateImag(P);
}

// (sinh x0 cos x1, cosh x0 sin x1); two registers.
void Huge_rtcSinHyp(H* P) {
  Hyperbolic(P);        // [ch, sh, x1]
  MulSinCos(P, true);   // [ch sin, sh cos]
  H::Exchange(P, 1);
}

// (cosh x0 cos x1, sinh x0 sin x1); two registers.
void Huge_rtcCosHyp(H* P) {
  Hyperbolic(P);
  MulSinCos(P, false);
}

// (sin 2x0, sinh 2x1) / (cosh 2x1 + cos 2x0); two registers.
void Huge_rtcTan(H* P) {
  DoubleBoth(P);
  H::Exchange(P, 1);
  TangentParts(P, false);
  H::Exchange(P, 1);
}

// (sin 2x0, -sinh 2x1) / (cosh 2x1 - cos 2x0); two registers.
void Huge_rtcCoTan(H* P) {
  DoubleBoth(P);
  H::Exchange(P, 1);
  TangentParts(P, true);
  H::Negate(P);
  H::Exchange(P, 1);
}

// (sinh 2x0, sin 2x1) / (cosh 2x0 + cos 2x1); two registers.
void Huge_rtcTanHyp(H* P) {
  DoubleBoth(P);
  TangentParts(P, false);
}

// (sinh 2x0, -sin 2x1) / (cosh 2x0 - cos 2x1); two registers.
void Huge_rtcCoTanHyp(H* P) {
  DoubleBoth(P);
  TangentParts(P, true);
  NegateImag(P);
}

// [x0, x1] -> [s0, s1, x0, x1] with s the principal root of x² + Addend
// (Addend 1 or -1, or 1 - x² for Negated); four registers.
void PushRootOfSquarePlus(H* P, bool Negated, bool PlusOne) {
  DuplicateComplex(P);
  Huge_rtcSqr(P);  // [p0, p1, x0, x1]
  if (Negated) {
    H::Negate(P);
    NegateImag(P);
  }
  H::LoadOne(P);
  if (PlusOne)
    H::AddPop(P, 1);
  else
    H::SubPop(P, 1);
  Huge_rtcSqrt(P);
}

// u = i x + sqrt(1 - x²): (arg u, -ln|u|); four registers.
void Huge_rtcArcSin(H* P) {
  PushRootOfSquarePlus(P, true, true);  // [s0, s1, x0, x1]
  H::SubRegister(P, 3);                 // s0 - x1
  H::Exchange(P, 1);
  H::AddRegister(P, 2);  // s1 + x0
  H::Exchange(P, 1);
  DropBeneathComplex(P);
  Huge_rtcLog(P);
  H::Negate(P);
  H::Exchange(P, 1);
}

// u = x + sqrt(x² - 1): (arg u, -ln|u|); four registers.
void Huge_rtcArcCos(H* P) {
  PushRootOfSquarePlus(P, false, false);
  H::ComplexAddPop(P);
  Huge_rtcLog(P);
  H::Negate(P);
  H::Exchange(P, 1);
}

// u = x + sqrt(x² + 1): (ln|u|, arg u); four registers.
void Huge_rtcArcSinHyp(H* P) {
  PushRootOfSquarePlus(P, false, true);
  H::ComplexAddPop(P);
  Huge_rtcLog(P);
}

// u = x + sqrt(x² - 1): (ln|u|, arg u); four registers.
void Huge_rtcArcCosHyp(H* P) {
  PushRootOfSquarePlus(P, false, false);
  H::ComplexAddPop(P);
  Huge_rtcLog(P);
}

// q = (1 - i x) / (1 + i x) = (1 + x1, -x0) / (1 - x1, x0):
// (-arg q / 2, ln|q| / 2); four registers.
void Huge_rtcArcTan(H* P) {
  H::LoadRegister(P, 1);
  H::LoadOne(P);
  H::AddPop(P, 1);  // [1 + x1, x0, x1]
  H::LoadRegister(P, 1);
  H::Negate(P);
  H::Exchange(P, 1);  // [n0, n1, x0, x1]
  H::Exchange(P, 2);
  H::Exchange(P, 3);  // [x1, n1, n0, x0]
  H::LoadOne(P);
  H::SubRevPop(P, 1);  // [1 - x1, n1, n0, x0]
  H::Exchange(P, 2);   // [n0, n1, 1 - x1, x0]
  Huge_rtcDiv(P);
  Huge_rtcLog(P);
  H::Half(P);
  H::Exchange(P, 1);
  H::Half(P);
  H::Negate(P);
}

// q = (1 + x) / (1 - x): (ln|q| / 2, arg q / 2); four registers.
void Huge_rtcArcTanHyp(H* P) {
  DuplicateComplex(P);
  H::LoadOne(P);
  H::AddPop(P, 1);  // [1 + x0, x1, x0, x1]
  H::Exchange(P, 2);
  H::LoadOne(P);
  H::SubRevPop(P, 1);  // [1 - x0, x1, n0, x1]
  H::Exchange(P, 3);
  H::Negate(P);
  H::Exchange(P, 3);  // [1 - x0, n1, n0, -x1]
  H::Exchange(P, 2);  // [n0, n1, 1 - x0, -x1]
  Huge_rtcDiv(P);
  Huge_rtcLog(P);
  H::Half(P);
  H::Exchange(P, 1);
  H::Half(P);
  H::Exchange(P, 1);
}

// ---- Complex rounding, angle and comparison

using TRoundOperation = int32_t (*)(H*);

// Both parts through saturated 32-bit integers.
void RoundComplex(H* P, TRoundOperation Operation) {
  const int32_t Re = Operation(P);
  H::Pop(P);
  const int32_t Im = Operation(P);
  H::Pop(P);
  H::LoadInteger(P, Im);
  H::LoadInteger(P, Re);
}

void Huge_rtcFloor(H* P) { RoundComplex(P, H::Floor); }
void Huge_rtcCeil(H* P) { RoundComplex(P, H::Ceil); }
void Huge_rtcTrunc(H* P) { RoundComplex(P, H::Trunc); }
void Huge_rtcRound(H* P) { RoundComplex(P, H::Round); }

void Huge_rtcArcTan2(H* P) {
  H::Exchange(P, 1);
  H::ArcTan2(P);
}

// 0 exactly when both parts compare equal.
int32_t Huge_rtcCompare(H* P) {
  const int32_t Re = H::CompareRegister(P, 2);
  H::Pop(P);
  const int32_t Im = H::CompareRegister(P, 2);
  H::Pop(P);
  H::Pop(P);
  H::Pop(P);
  return Re | Im;
}

// ---- Real arithmetic

void Huge_rtfAdd(H* P) { H::AddPop(P, 1); }
void Huge_rtfSub(H* P) { H::SubRevPop(P, 1); }  // x - y
void Huge_rtfSubRev(H* P) { H::SubPop(P, 1); }  // y - x
void Huge_rtfMul(H* P) { H::MulPop(P, 1); }
void Huge_rtfDiv(H* P) { H::DivRevPop(P, 1); }  // x / y
void Huge_rtfDivRev(H* P) { H::DivPop(P, 1); }  // y / x
void Huge_rtfNegate(H* P) { H::Negate(P); }
void Huge_rtfAbs(H* P) { H::Abs(P); }
void Huge_rtfSqr(H* P) { H::Sqr(P); }
void Huge_rtfMul2(H* P) { H::Mul2(P); }
void Huge_rtfSqrt(H* P) { H::Sqrt(P); }
void Huge_rtfRecip(H* P) { H::Recip(P); }

// One register.
void Huge_rtfPow3(H* P) {
  H::LoadRegister(P, 0);
  H::Sqr(P);
  H::MulPop(P, 1);
}

void Huge_rtfPow4(H* P) {
  H::Sqr(P);
  H::Sqr(P);
}

// x - y trunc(x / y), the quotient rounded to the processor's precision; one
// register.
void Huge_rtfMod(H* P) {
  H::LoadRegister(P, 0);
  H::DivRegister(P, 2);
  H::Int(P);
  H::MulPop(P, 2);     // [x, y trunc(x / y)]
  H::SubRevPop(P, 1);
}

void Huge_rtfModRev(H* P) {
  H::Exchange(P, 1);
  Huge_rtfMod(P);
}

// |x|^y; 0 for x = 0 whatever y is.
void Huge_rtfPower(H* P) {
  H::Abs(P);
  if (H::Test(P) == 0) {
    H::Pop(P);
    H::Pop(P);
    H::LoadZero(P);
    return;
  }
  H::Log(P);
  H::MulPop(P, 1);
  H::Exp(P);
}

void Huge_rtfPowerRev(H* P) {
  H::Exchange(P, 1);
  Huge_rtfPower(P);
}

void Huge_rtfMul_i(H* P) { H::LoadZero(P); }

void Huge_rtfMul_mi(H* P) {
  H::Negate(P);
  H::LoadZero(P);
}

// ---- Real functions

void Huge_rtfSin(H* P) { H::Sin(P); }
void Huge_rtfCos(H* P) { H::Cos(P); }
void Huge_rtfArcSin(H* P) { H::ArcSin(P); }
void Huge_rtfArcCos(H* P) { H::ArcCos(P); }
void Huge_rtfArcTan(H* P) { H::ArcTan(P); }
void Huge_rtfExp(H* P) { H::Exp(P); }

// ln|x|; 0 for x = 0, NaN for NaN.
void Huge_rtfLog(H* P) {
  H::Abs(P);
  if (H::Test(P) != 0) H::Log(P);
}

// sin x / cos x; one register.
void Huge_rtfTan(H* P) {
  H::LoadRegister(P, 0);
  H::Sin(P);
  H::Exchange(P, 1);
  H::Cos(P);
  H::DivPop(P, 1);
}

// cos x / sin x; one register.
void Huge_rtfCoTan(H* P) {
  H::LoadRegister(P, 0);
  H::Cos(P);
  H::Exchange(P, 1);
  H::Sin(P);
  H::DivPop(P, 1);
}

// [x] -> [E, 1/E] with E = e^x; one register.
void ExpAndRecip(H* P) {
  H::Exp(P);
  H::LoadRegister(P, 0);
  H::Recip(P);
  H::Exchange(P, 1);
}

void Huge_rtfSinHyp(H* P) {
  ExpAndRecip(P);
  H::SubRevPop(P, 1);  // E - 1/E
  H::Half(P);
}

void Huge_rtfCosHyp(H* P) {
  ExpAndRecip(P);
  H::AddPop(P, 1);
  H::Half(P);
}

// (E - 1/E) / (E + 1/E) or its inverse; two registers.
void HyperbolicTangent(H* P, bool Inverse) {
  ExpAndRecip(P);         // [E, 1/E]
  H::LoadRegister(P, 0);  // [E, E, 1/E]
  H::SubRegister(P, 2);   // [E - 1/E, E, 1/E]
  H::Exchange(P, 2);
  H::AddPop(P, 1);  // [E + 1/E, E - 1/E]
  if (Inverse)
    H::DivRevPop(P, 1);
  else
    H::DivPop(P, 1);
}

void Huge_rtfTanHyp(H* P) { HyperbolicTangent(P, false); }
void Huge_rtfCoTanHyp(H* P) { HyperbolicTangent(P, true); }

// ln(x + sqrt(x² ± 1)); two registers.
void InverseHyperbolic(H* P, bool PlusOne) {
  H::LoadRegister(P, 0);
  H::Sqr(P);
  H::LoadOne(P);
  if (PlusOne)
    H::AddPop(P, 1);
  else
    H::SubPop(P, 1);
  H::Sqrt(P);
  H::AddPop(P, 1);
  H::Log(P);
}

void Huge_rtfArcSinHyp(H* P) { InverseHyperbolic(P, true); }
void Huge_rtfArcCosHyp(H* P) { InverseHyperbolic(P, false); }

// ln((x + 1) / (1 - x)) / 2; two registers.
void Huge_rtfArcTanHyp(H* P) {
  H::LoadOne(P);
  H::LoadRegister(P, 1);
  H::AddRegister(P, 1);  // [x + 1, 1, x]
  H::Exchange(P, 2);
  H::SubPop(P, 1);  // [1 - x, x + 1]
  H::DivPop(P, 1);
  H::Log(P);
  H::Half(P);
}

// ---- Real rounding, comparison and classification

int32_t RoundReal(H* P, TRoundOperation Operation) {
  const int32_t Result = Operation(P);
  H::Pop(P);
  return Result;
}

int32_t Huge_rtfFloor(H* P) { return RoundReal(P, H::Floor); }
int32_t Huge_rtfCeil(H* P) { return RoundReal(P, H::Ceil); }
int32_t Huge_rtfTrunc(H* P) { return RoundReal(P, H::Trunc); }
int32_t Huge_rtfRound(H* P) { return RoundReal(P, H::Round); }

// Negative when x < y, 0 when equal, positive when x > y.
int32_t Huge_rtfCompare(H* P) {
  const int32_t Result = H::CompareRegister(P, 1);
  H::Pop(P);
  H::Pop(P);
  return Result;
}

int32_t Huge_rtfCompareRev(H* P) {
  H::Exchange(P, 1);
  return Huge_rtfCompare(P);
}

bool Huge_rtfIsInf(H* P) {
  const bool Result = H::IsInfinite(P);
  H::Pop(P);
  return Result;
}

bool Huge_rtfIsNaN(H* P) {
  const bool Result = H::IsNaN(P);
  H::Pop(P);
  return Result;
}

// ---- Mixed complex and real: "cf" [c0, c1, r], "fc" [r, c0, c1]

void Huge_rtcfMul(H* P) {
  H::Exchange(P, 2);  // [r, c1, c0]
  H::MulToRegister(P, 1);
  H::MulToRegister(P, 2);
  H::Pop(P);
  H::Exchange(P, 1);
}

void Huge_rtfcMul(H* P) {
  H::MulToRegister(P, 1);
  H::MulToRegister(P, 2);
  H::Pop(P);
}

void Huge_rtcfAdd(H* P) {  // (c0 + r, c1)
  H::Exchange(P, 2);
  H::AddPop(P, 2);
  H::Exchange(P, 1);
}

void Huge_rtfcAdd(H* P) { H::AddPop(P, 1); }

void Huge_rtcfSub(H* P) {  // (c0 - r, c1)
  H::Exchange(P, 2);
  H::SubPop(P, 2);
  H::Exchange(P, 1);
}

void Huge_rtfcSub(H* P) {  // (r - c0, -c1)
  H::SubRevPop(P, 1);
  NegateImag(P);
}

void Huge_rtcfSubRev(H* P) {  // (r - c0, -c1)
  H::Exchange(P, 2);
  H::SubRevPop(P, 2);  // [c1, r - c0]
  H::Negate(P);
  H::Exchange(P, 1);
}

void Huge_rtfcSubRev(H* P) { H::SubPop(P, 1); }  // (c0 - r, c1)

void Huge_rtcfDiv(H* P) {  // c (1 / r)
  H::Exchange(P, 2);
  H::Recip(P);
  H::MulToRegister(P, 1);
  H::MulToRegister(P, 2);
  H::Pop(P);
  H::Exchange(P, 1);
}

void Huge_rtfcDivRev(H* P) {
  H::Recip(P);
  H::MulToRegister(P, 1);
  H::MulToRegister(P, 2);
  H::Pop(P);
}

// ---- Conversions (the integer or boolean operand in ESI) and reset

void Huge_rtxFloatToComplex(H* P) {
  H::LoadZero(P);
  H::Exchange(P, 1);
}

void Huge_rtxIntToComplex(H* P, int32_t N) {
  H::LoadZero(P);
  H::LoadInteger(P, N);
}

void Huge_rtxIntToFloat(H* P, int32_t N) { H::LoadInteger(P, N); }
void Huge_rtxBoolToComplex(H* P, int32_t B) { Huge_rtxIntToComplex(P, B & 1); }
void Huge_rtxBoolToFloat(H* P, int32_t B) { H::LoadInteger(P, B & 1); }

void Huge_rtReset(H* P) { H::Init(P); }

// ---- Entry points for generated code

// The exported form of a handler: an exception (the processor's operations
// raise none for arithmetic, but may fail to allocate a narrowed constant)
// goes to the calling thread's guard instead of unwinding into generated
// code. The frame keeps nothing that needs destruction.
template <auto Body>
struct TGuarded;

template <class TResult, class... TArgs, TResult (*Body)(H*, TArgs...)>
struct TGuarded<Body> {
  static TResult Call(H* P, TArgs... Args) noexcept {
    if constexpr (std::is_void_v<TResult>) {
      CallFromGeneratedCode([&] { Body(P, Args...); });
    } else {
      TResult Result{};
      CallFromGeneratedCode([&] { Result = Body(P, Args...); });
      return Result;
    }
  }
};

template <auto Body>
THugeRoutineProc Entry() {
  // Through void (*)(): the generic function pointer type.
  return reinterpret_cast<THugeRoutineProc>(reinterpret_cast<void (*)()>(&TGuarded<Body>::Call));
}

}  // namespace

THugeRoutineProc GetNumericHugeRoutineAddress(TRoutine Routine) {
  switch (Routine) {
#define KX_HANDLER(Name) \
  case Name:             \
    return Entry<Huge_##Name>();
    KX_HANDLER(rtReset)
    KX_HANDLER(rtcAdd) KX_HANDLER(rtcSub) KX_HANDLER(rtcSubRev) KX_HANDLER(rtcMul) KX_HANDLER(rtcDiv)
    KX_HANDLER(rtcDivRev) KX_HANDLER(rtcPower) KX_HANDLER(rtcPowerRev) KX_HANDLER(rtcNegate) KX_HANDLER(rtcSin)
    KX_HANDLER(rtcArcSin) KX_HANDLER(rtcSinHyp) KX_HANDLER(rtcArcSinHyp) KX_HANDLER(rtcCos) KX_HANDLER(rtcArcCos)
    KX_HANDLER(rtcCosHyp) KX_HANDLER(rtcArcCosHyp) KX_HANDLER(rtcTan) KX_HANDLER(rtcArcTan) KX_HANDLER(rtcTanHyp)
    KX_HANDLER(rtcArcTanHyp) KX_HANDLER(rtcCoTan) KX_HANDLER(rtcCoTanHyp) KX_HANDLER(rtcSqr) KX_HANDLER(rtcMul2)
    KX_HANDLER(rtcMul_i) KX_HANDLER(rtcMul_mi) KX_HANDLER(rtcPow3) KX_HANDLER(rtcPow4) KX_HANDLER(rtcSqrt)
    KX_HANDLER(rtcLog) KX_HANDLER(rtcExp) KX_HANDLER(rtcAbs) KX_HANDLER(rtcCAbs) KX_HANDLER(rtcCAbs_User)
    KX_HANDLER(rtcSqrMod) KX_HANDLER(rtcRecip) KX_HANDLER(rtcConj) KX_HANDLER(rtcReal) KX_HANDLER(rtcImag)
    KX_HANDLER(rtcFlip) KX_HANDLER(rtcZero) KX_HANDLER(rtcFloor) KX_HANDLER(rtcCeil) KX_HANDLER(rtcTrunc)
    KX_HANDLER(rtcRound) KX_HANDLER(rtcArcTan2) KX_HANDLER(rtcCompare)
    KX_HANDLER(rtfAdd) KX_HANDLER(rtfSub) KX_HANDLER(rtfSubRev) KX_HANDLER(rtfMul) KX_HANDLER(rtfDiv)
    KX_HANDLER(rtfDivRev) KX_HANDLER(rtfMod) KX_HANDLER(rtfModRev) KX_HANDLER(rtfPower) KX_HANDLER(rtfPowerRev)
    KX_HANDLER(rtfNegate) KX_HANDLER(rtfSin) KX_HANDLER(rtfArcSin) KX_HANDLER(rtfSinHyp) KX_HANDLER(rtfArcSinHyp)
    KX_HANDLER(rtfCos) KX_HANDLER(rtfArcCos) KX_HANDLER(rtfCosHyp) KX_HANDLER(rtfArcCosHyp) KX_HANDLER(rtfTan)
    KX_HANDLER(rtfArcTan) KX_HANDLER(rtfTanHyp) KX_HANDLER(rtfArcTanHyp) KX_HANDLER(rtfCoTan)
    KX_HANDLER(rtfCoTanHyp) KX_HANDLER(rtfSqr) KX_HANDLER(rtfMul2) KX_HANDLER(rtfMul_i) KX_HANDLER(rtfMul_mi)
    KX_HANDLER(rtfPow3) KX_HANDLER(rtfPow4) KX_HANDLER(rtfSqrt) KX_HANDLER(rtfLog) KX_HANDLER(rtfExp)
    KX_HANDLER(rtfAbs) KX_HANDLER(rtfRecip) KX_HANDLER(rtfFloor) KX_HANDLER(rtfCeil) KX_HANDLER(rtfRound)
    KX_HANDLER(rtfTrunc) KX_HANDLER(rtfCompare) KX_HANDLER(rtfCompareRev) KX_HANDLER(rtfIsInf) KX_HANDLER(rtfIsNaN)
    KX_HANDLER(rtcfMul) KX_HANDLER(rtfcMul) KX_HANDLER(rtcfAdd) KX_HANDLER(rtfcAdd) KX_HANDLER(rtcfSub)
    KX_HANDLER(rtfcSub) KX_HANDLER(rtcfSubRev) KX_HANDLER(rtfcSubRev) KX_HANDLER(rtcfDiv) KX_HANDLER(rtfcDivRev)
    KX_HANDLER(rtxFloatToComplex) KX_HANDLER(rtxIntToComplex) KX_HANDLER(rtxIntToFloat)
    KX_HANDLER(rtxBoolToComplex) KX_HANDLER(rtxBoolToFloat)
#undef KX_HANDLER
    default:
      return nullptr;
  }
}
