// Plain evaluations of the complex routines and of the mixed complex and real
// routines. Each follows its body's order of operations, so that the two agree
// to the last bit wherever the x87 kernels (exponential, FSINCOS, FPATAN,
// FYL2X) agree with the kernels of the model.

#include "compiler/CompRoutinesModel.h"

#include <cmath>

namespace {

TModelComplex Make(long double Re, long double Im) {
  return TModelComplex{Re, Im};
}

// FSINCOS as the bodies use it: an operand of magnitude 2^63 or more stays
// unchanged on the unit and nothing is pushed; the bodies then take the
// operand for both results, so the stack keeps its shape.
struct TSinCos {
  long double Sin;
  long double Cos;
};

TSinCos SinCos(long double X) {
  TModelSinCos Result = ModelSinCos(X);
  if (!Result.InRange)
    return {X, X};
  return {Result.Sin, Result.Cos};
}

// sinh and cosh from one exponential: E * Half -+ Half / E.
struct THyperbolic {
  long double Sinh;
  long double Cosh;
};

THyperbolic RoutinesModelComplexHyperbolic(long double V) {
  const long double E = ModelExp(V);
  const long double Inverse = 0.5L / E;
  const long double Scaled = E * 0.5L;
  return {Scaled - Inverse, Scaled + Inverse};
}

TModelComplex Mul(TModelComplex X, TModelComplex Y) {
  return Make(X.Re * Y.Re - X.Im * Y.Im, X.Re * Y.Im + X.Im * Y.Re);
}

// x times the conjugate of y, each part times one reciprocal of |y|^2.
TModelComplex Div(TModelComplex X, TModelComplex Y) {
  const long double Re = X.Re * Y.Re + X.Im * Y.Im;
  const long double Im = X.Im * Y.Re - X.Re * Y.Im;
  const long double Q = 1.0L / (Y.Re * Y.Re + Y.Im * Y.Im);
  return Make(Re * Q, Im * Q);
}

TModelComplex Sqr(TModelComplex X) {
  return Make(X.Re * X.Re - X.Im * X.Im, (X.Re + X.Re) * X.Im);
}

long double SqrMod(TModelComplex X) {
  return X.Re * X.Re + X.Im * X.Im;
}

TModelComplex Log(TModelComplex X) {
  return Make(ModelHalfLog(SqrMod(X)), ModelAtan2(X.Im, X.Re));
}

// The principal root: the angle halved lies within +-pi/2 (or is NaN), so
// FSINCOS is always in range.
TModelComplex Sqrt(TModelComplex X) {
  const long double HalfAngle = ModelAtan2(X.Im, X.Re) * 0.5L;
  const long double Modulus = std::sqrt(std::sqrt(SqrMod(X)));
  const TModelSinCos Parts = ModelSinCos(HalfAngle);
  return Make(Modulus * Parts.Cos, Modulus * Parts.Sin);
}

TModelComplex Exp(TModelComplex X) {
  const long double E = ModelExp(X.Re);
  const TSinCos Parts = SinCos(X.Im);
  return Make(E * Parts.Cos, E * Parts.Sin);
}

// x^y = e^(y log x); a base whose squared modulus is 0 or NaN is the result.
TModelComplex Power(TModelComplex X, TModelComplex Y) {
  const long double R2 = SqrMod(X);
  if (R2 == 0 || std::isnan(R2))
    return X;
  return Exp(Mul(Make(ModelHalfLog(R2), ModelAtan2(X.Im, X.Re)), Y));
}

TModelComplex Round(TModelComplex X, TModelRounding Mode) {
  return Make(ModelToInt32(X.Re, Mode), ModelToInt32(X.Im, Mode));
}

// An ordered pair that differs; unordered counts as equal.
bool Differ(long double A, long double B) {
  return A < B || A > B;
}

}  // namespace

TModelComplex Model_rtcPushZero() {
  return Make(0, 0);
}

TModelComplex Model_rtcAdd(TModelComplex X, TModelComplex Y) {
  return Make(X.Re + Y.Re, X.Im + Y.Im);
}

TModelComplex Model_rtcSub(TModelComplex X, TModelComplex Y) {
  return Make(X.Re - Y.Re, X.Im - Y.Im);
}

TModelComplex Model_rtcSubRev(TModelComplex X, TModelComplex Y) {
  return Make(Y.Re - X.Re, Y.Im - X.Im);
}

TModelComplex Model_rtcMul(TModelComplex X, TModelComplex Y) {
  return Mul(X, Y);
}

TModelComplex Model_rtcDiv(TModelComplex X, TModelComplex Y) {
  return Div(X, Y);
}

TModelComplex Model_rtcDivRev(TModelComplex X, TModelComplex Y) {
  return Div(Y, X);
}

TModelComplex Model_rtcPower(TModelComplex X, TModelComplex Y) {
  return Power(X, Y);
}

TModelComplex Model_rtcPowerRev(TModelComplex X, TModelComplex Y) {
  return Power(Y, X);
}

TModelComplex Model_rtcNegate(TModelComplex X) {
  return Make(-X.Re, -X.Im);
}

TModelComplex Model_rtcSin(TModelComplex X) {
  const THyperbolic H = RoutinesModelComplexHyperbolic(X.Im);
  const TSinCos T = SinCos(X.Re);
  return Make(T.Sin * H.Cosh, T.Cos * H.Sinh);
}

TModelComplex Model_rtcCos(TModelComplex X) {
  const THyperbolic H = RoutinesModelComplexHyperbolic(X.Im);
  const TSinCos T = SinCos(X.Re);
  return Make(T.Cos * H.Cosh, -(T.Sin * H.Sinh));
}

TModelComplex Model_rtcSinHyp(TModelComplex X) {
  const THyperbolic H = RoutinesModelComplexHyperbolic(X.Re);
  const TSinCos T = SinCos(X.Im);
  return Make(H.Sinh * T.Cos, H.Cosh * T.Sin);
}

TModelComplex Model_rtcCosHyp(TModelComplex X) {
  const THyperbolic H = RoutinesModelComplexHyperbolic(X.Re);
  const TSinCos T = SinCos(X.Im);
  return Make(H.Cosh * T.Cos, H.Sinh * T.Sin);
}

TModelComplex Model_rtcTan(TModelComplex X) {
  const THyperbolic H = RoutinesModelComplexHyperbolic(X.Im + X.Im);
  const TSinCos T = SinCos(X.Re + X.Re);
  const long double D = H.Cosh + T.Cos;
  return Make(T.Sin / D, H.Sinh / D);
}

TModelComplex Model_rtcCoTan(TModelComplex X) {
  const THyperbolic H = RoutinesModelComplexHyperbolic(X.Im + X.Im);
  const TSinCos T = SinCos(X.Re + X.Re);
  const long double D = H.Cosh - T.Cos;
  return Make(T.Sin / D, -(H.Sinh / D));
}

TModelComplex Model_rtcTanHyp(TModelComplex X) {
  const THyperbolic H = RoutinesModelComplexHyperbolic(X.Re + X.Re);
  const TSinCos T = SinCos(X.Im + X.Im);
  const long double D = H.Cosh + T.Cos;
  return Make(H.Sinh / D, T.Sin / D);
}

TModelComplex Model_rtcCoTanHyp(TModelComplex X) {
  const THyperbolic H = RoutinesModelComplexHyperbolic(X.Re + X.Re);
  const TSinCos T = SinCos(X.Im + X.Im);
  const long double D = H.Cosh - T.Cos;
  return Make(H.Sinh / D, -(T.Sin / D));
}

// u = i*x + sqrt(1 - x^2): (arg u, -ln|u|)
TModelComplex Model_rtcArcSin(TModelComplex X) {
  const TModelComplex P = Sqr(X);
  const TModelComplex S = Sqrt(Make(-P.Re + 1.0L, -P.Im));
  const TModelComplex L = Log(Make(S.Re - X.Im, X.Re + S.Im));
  return Make(L.Im, -L.Re);
}

// u = x + sqrt(x^2 - 1): (arg u, -ln|u|)
TModelComplex Model_rtcArcCos(TModelComplex X) {
  const TModelComplex P = Sqr(X);
  const TModelComplex S = Sqrt(Make(P.Re - 1.0L, P.Im));
  const TModelComplex L = Log(Make(X.Re + S.Re, X.Im + S.Im));
  return Make(L.Im, -L.Re);
}

// u = x + sqrt(x^2 + 1): (ln|u|, arg u)
TModelComplex Model_rtcArcSinHyp(TModelComplex X) {
  const TModelComplex P = Sqr(X);
  const TModelComplex S = Sqrt(Make(P.Re + 1.0L, P.Im));
  return Log(Make(X.Re + S.Re, X.Im + S.Im));
}

// u = x + sqrt(x^2 - 1): (ln|u|, arg u)
TModelComplex Model_rtcArcCosHyp(TModelComplex X) {
  const TModelComplex P = Sqr(X);
  const TModelComplex S = Sqrt(Make(P.Re - 1.0L, P.Im));
  return Log(Make(X.Re + S.Re, X.Im + S.Im));
}

// q = (1 - i*x) / (1 + i*x): (-arg q / 2, ln|q| / 2)
TModelComplex Model_rtcArcTan(TModelComplex X) {
  const TModelComplex Q = Div(Make(X.Im + 1.0L, -X.Re), Make(1.0L - X.Im, X.Re));
  const TModelComplex L = Log(Q);
  return Make(-(L.Im * 0.5L), L.Re * 0.5L);
}

// q = (1 + x) / (1 - x): (ln|q| / 2, arg q / 2)
TModelComplex Model_rtcArcTanHyp(TModelComplex X) {
  const TModelComplex Q = Div(Make(X.Re + 1.0L, X.Im), Make(1.0L - X.Re, -X.Im));
  const TModelComplex L = Log(Q);
  return Make(L.Re * 0.5L, L.Im * 0.5L);
}

TModelComplex Model_rtcSqr(TModelComplex X) {
  return Sqr(X);
}

TModelComplex Model_rtcMul2(TModelComplex X) {
  return Make(X.Re + X.Re, X.Im + X.Im);
}

TModelComplex Model_rtcMul_i(TModelComplex X) {
  return Make(-X.Im, X.Re);
}

TModelComplex Model_rtcMul_mi(TModelComplex X) {
  return Make(X.Im, -X.Re);
}

TModelComplex Model_rtcPow3(TModelComplex X) {
  return Mul(Sqr(X), X);
}

TModelComplex Model_rtcPow4(TModelComplex X) {
  return Sqr(Sqr(X));
}

TModelComplex Model_rtcSqrt(TModelComplex X) {
  return Sqrt(X);
}

TModelComplex Model_rtcLog(TModelComplex X) {
  return Log(X);
}

TModelComplex Model_rtcExp(TModelComplex X) {
  return Exp(X);
}

TModelComplex Model_rtcAbs(TModelComplex X) {
  return Make(std::fabs(X.Re), std::fabs(X.Im));
}

long double Model_rtcCAbs(TModelComplex X) {
  return std::sqrt(SqrMod(X));
}

TModelComplex Model_rtcCAbs_User(TModelComplex X) {
  return Make(std::sqrt(SqrMod(X)), 0);
}

long double Model_rtcSqrMod(TModelComplex X) {
  return SqrMod(X);
}

TModelComplex Model_rtcRecip(TModelComplex X) {
  const long double Q = 1.0L / SqrMod(X);
  return Make(X.Re * Q, -(X.Im * Q));
}

TModelComplex Model_rtcConj(TModelComplex X) {
  return Make(X.Re, -X.Im);
}

long double Model_rtcReal(TModelComplex X) {
  return X.Re;
}

long double Model_rtcImag(TModelComplex X) {
  return X.Im;
}

TModelComplex Model_rtcFlip(TModelComplex X) {
  return Make(X.Im, X.Re);
}

TModelComplex Model_rtcZero(TModelComplex) {
  return Make(0, 0);
}

TModelComplex Model_rtcFloor(TModelComplex X) {
  return Round(X, mrDown);
}

TModelComplex Model_rtcCeil(TModelComplex X) {
  return Round(X, mrUp);
}

TModelComplex Model_rtcTrunc(TModelComplex X) {
  return Round(X, mrTrunc);
}

TModelComplex Model_rtcRound(TModelComplex X) {
  return Round(Make(X.Re + 0.5L, X.Im + 0.5L), mrDown);
}

// x0 counts as zero when unordered, x1 as not positive. For x0 < 0 the
// quotient's arc tangent is taken as -atan2(x1, |x0|), which equals
// atan(x1 / x0) without rounding the quotient.
long double Model_rtcArcTan2(TModelComplex X) {
  if (X.Re == 0 || std::isnan(X.Re))
    return X.Im > 0 ? ModelHalfPi : -ModelHalfPi;
  if (X.Re > 0)
    return ModelAtan2(X.Im, X.Re);
  const long double T = -ModelAtan2(X.Im, std::fabs(X.Re));
  return X.Im > 0 ? T + ModelPi : T - ModelPi;
}

bool Model_rtcCompare(TModelComplex X, TModelComplex Y) {
  return Differ(X.Re, Y.Re) || Differ(X.Im, Y.Im);
}

TModelComplex Model_rtcfMul(TModelComplex C, long double R) {
  return Make(C.Re * R, C.Im * R);
}

TModelComplex Model_rtfcMul(long double R, TModelComplex C) {
  return Make(C.Re * R, C.Im * R);
}

TModelComplex Model_rtcfAdd(TModelComplex C, long double R) {
  return Make(C.Re + R, C.Im);
}

TModelComplex Model_rtfcAdd(long double R, TModelComplex C) {
  return Make(C.Re + R, C.Im);
}

TModelComplex Model_rtcfSub(TModelComplex C, long double R) {
  return Make(C.Re - R, C.Im);
}

TModelComplex Model_rtfcSub(long double R, TModelComplex C) {
  return Make(R - C.Re, -C.Im);
}

TModelComplex Model_rtcfSubRev(TModelComplex C, long double R) {
  return Make(R - C.Re, -C.Im);
}

TModelComplex Model_rtfcSubRev(long double R, TModelComplex C) {
  return Make(C.Re - R, C.Im);
}

TModelComplex Model_rtcfDiv(TModelComplex C, long double R) {
  const long double Q = 1.0L / R;
  return Make(C.Re * Q, C.Im * Q);
}

TModelComplex Model_rtfcDivRev(long double R, TModelComplex C) {
  const long double Q = 1.0L / R;
  return Make(C.Re * Q, C.Im * Q);
}
