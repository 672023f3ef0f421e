#pragma once
// Plain evaluations of the numeric run-time routine bodies in long double:
// the same formulas and special cases as the machine code, written for
// reading. Tests compare the bodies with them, and the reference
// interpreter of generated code evaluates routines through them.
//
// One function per routine, named Model_<routine>. Operands come in stack
// order: the first parameter is the operand on top of the x87 stack (x), the
// second the one beneath it (y). Integer operands are EDI then ESI. A complex
// value is a TModelComplex (Re is the register nearer the top).
//
// The bodies compute in 80-bit precision with round-to-nearest; so do these
// functions, so results agree to a few ulps (exactly where the formula is a
// single rounding). The x87 rules the bodies inherit are kept: operands of
// magnitude 2^63 or more leave sine, cosine and tangent unchanged; the
// exponential kernel gives NaN for +-infinity; conversions to 32-bit integers
// give -2147483648 for NaN and values out of range.

#include <cstdint>
#include <vector>

#include "compiler/CompGeneralVars.h"
#include "compiler/CompRoutines.h"

using TModelComplex = TExtendedComplex;

// Comparison results as the flags hold them.
struct TModelFlags {
  bool ZF;  // equal (or unordered)
  bool CF;  // x below y (or unordered)
  bool PF;  // unordered
  friend bool operator==(const TModelFlags&, const TModelFlags&) = default;
};

// ---- Shared kernels (also used by the complex functions) ----

// The routine constants as the x87 unit loads them.
extern const long double ModelLnTwo, ModelHalfLnTwo, ModelLog2E, ModelPi, ModelHalfPi;

// 2^T through the power-of-two kernel: FRNDINT toward zero, F2XM1, FSCALE.
// NaN for T = +-infinity (infinity - infinity); overflow gives infinity,
// underflow zero.
long double ModelPowerOfTwo(long double T);
// e^T = ModelPowerOfTwo(T * Log2E).
long double ModelExp(long double T);
// FSIN / FCOS: an operand of magnitude 2^63 or more (or not finite: NaN)
// follows the unit's rules: out of range stays unchanged, infinity gives NaN.
long double ModelSin(long double X);
long double ModelCos(long double X);
// FSINCOS: InRange is false when |X| >= 2^63; the unit then leaves X on the
// stack unchanged and pushes nothing (the body decides what follows).
struct TModelSinCos {
  long double Sin;
  long double Cos;
  bool InRange;
};
TModelSinCos ModelSinCos(long double X);
// FPATAN: atan2(Y, X).
long double ModelAtan2(long double Y, long double X);
// HalfLnTwo * log2(R2) (FYL2X): ln of the modulus from its square;
// -infinity for 0, NaN for a negative R2.
long double ModelHalfLog(long double R2);
// FISTP with a rounding mode: NaN and values outside 32 bits give -2147483648.
enum TModelRounding : uint8_t { mrNearest, mrDown, mrUp, mrTrunc };
int32_t ModelToInt32(long double X, TModelRounding Mode);

// ---- Complex (x on top, y beneath) ----
TModelComplex Model_rtcPushZero();
TModelComplex Model_rtcAdd(TModelComplex X, TModelComplex Y);
TModelComplex Model_rtcSub(TModelComplex X, TModelComplex Y);     // x - y
TModelComplex Model_rtcSubRev(TModelComplex X, TModelComplex Y);  // y - x
TModelComplex Model_rtcMul(TModelComplex X, TModelComplex Y);
TModelComplex Model_rtcDiv(TModelComplex X, TModelComplex Y);     // x / y
TModelComplex Model_rtcDivRev(TModelComplex X, TModelComplex Y);  // y / x
TModelComplex Model_rtcPower(TModelComplex X, TModelComplex Y);   // x ^ y
TModelComplex Model_rtcPowerRev(TModelComplex X, TModelComplex Y);  // y ^ x
TModelComplex Model_rtcNegate(TModelComplex X);
TModelComplex Model_rtcSin(TModelComplex X);
TModelComplex Model_rtcArcSin(TModelComplex X);
TModelComplex Model_rtcSinHyp(TModelComplex X);
TModelComplex Model_rtcArcSinHyp(TModelComplex X);
TModelComplex Model_rtcCos(TModelComplex X);
TModelComplex Model_rtcArcCos(TModelComplex X);
TModelComplex Model_rtcCosHyp(TModelComplex X);
TModelComplex Model_rtcArcCosHyp(TModelComplex X);
TModelComplex Model_rtcTan(TModelComplex X);
TModelComplex Model_rtcArcTan(TModelComplex X);
TModelComplex Model_rtcTanHyp(TModelComplex X);
TModelComplex Model_rtcArcTanHyp(TModelComplex X);
TModelComplex Model_rtcCoTan(TModelComplex X);
TModelComplex Model_rtcCoTanHyp(TModelComplex X);
TModelComplex Model_rtcSqr(TModelComplex X);
TModelComplex Model_rtcMul2(TModelComplex X);
TModelComplex Model_rtcMul_i(TModelComplex X);
TModelComplex Model_rtcMul_mi(TModelComplex X);
TModelComplex Model_rtcPow3(TModelComplex X);
TModelComplex Model_rtcPow4(TModelComplex X);
TModelComplex Model_rtcSqrt(TModelComplex X);
TModelComplex Model_rtcLog(TModelComplex X);
TModelComplex Model_rtcExp(TModelComplex X);
TModelComplex Model_rtcAbs(TModelComplex X);
long double Model_rtcCAbs(TModelComplex X);
TModelComplex Model_rtcCAbs_User(TModelComplex X);
long double Model_rtcSqrMod(TModelComplex X);
TModelComplex Model_rtcRecip(TModelComplex X);
TModelComplex Model_rtcConj(TModelComplex X);
long double Model_rtcReal(TModelComplex X);
long double Model_rtcImag(TModelComplex X);
TModelComplex Model_rtcFlip(TModelComplex X);
TModelComplex Model_rtcZero(TModelComplex X);
TModelComplex Model_rtcFloor(TModelComplex X);
TModelComplex Model_rtcCeil(TModelComplex X);
TModelComplex Model_rtcTrunc(TModelComplex X);
TModelComplex Model_rtcRound(TModelComplex X);
long double Model_rtcArcTan2(TModelComplex X);
bool Model_rtcCompare(TModelComplex X, TModelComplex Y);  // AL: true when a pair differs

// ---- Real (x on top, y beneath) ----
long double Model_rtfPushZero();
long double Model_rtfAdd(long double X, long double Y);
long double Model_rtfSub(long double X, long double Y);     // x - y
long double Model_rtfSubRev(long double X, long double Y);  // y - x
long double Model_rtfMul(long double X, long double Y);
long double Model_rtfDiv(long double X, long double Y);     // x / y
long double Model_rtfDivRev(long double X, long double Y);  // y / x
long double Model_rtfMod(long double X, long double Y);     // x mod y, exact
long double Model_rtfModRev(long double X, long double Y);  // y mod x
long double Model_rtfPower(long double X, long double Y);   // |x| ^ y
long double Model_rtfPowerRev(long double X, long double Y);  // |y| ^ x
long double Model_rtfNegate(long double X);
long double Model_rtfSin(long double X);
long double Model_rtfArcSin(long double X);
long double Model_rtfSinHyp(long double X);
long double Model_rtfArcSinHyp(long double X);
long double Model_rtfCos(long double X);
long double Model_rtfArcCos(long double X);
long double Model_rtfCosHyp(long double X);
long double Model_rtfArcCosHyp(long double X);
long double Model_rtfTan(long double X);
long double Model_rtfArcTan(long double X);
long double Model_rtfTanHyp(long double X);
long double Model_rtfArcTanHyp(long double X);
long double Model_rtfCoTan(long double X);
long double Model_rtfCoTanHyp(long double X);
long double Model_rtfSqr(long double X);
long double Model_rtfMul2(long double X);
TModelComplex Model_rtfMul_i(long double X);
TModelComplex Model_rtfMul_mi(long double X);
long double Model_rtfPow3(long double X);
long double Model_rtfPow4(long double X);
long double Model_rtfSqrt(long double X);
long double Model_rtfLog(long double X);
long double Model_rtfExp(long double X);
long double Model_rtfAbs(long double X);
long double Model_rtfRecip(long double X);
int32_t Model_rtfFloor(long double X);
int32_t Model_rtfCeil(long double X);
int32_t Model_rtfRound(long double X);
int32_t Model_rtfTrunc(long double X);
TModelFlags Model_rtfCompare(long double X, long double Y);     // x against y
TModelFlags Model_rtfCompareRev(long double X, long double Y);  // y against x
bool Model_rtfIsInf(long double X);
bool Model_rtfIsNaN(long double X);

// ---- Integer (EDI, ESI) ----
int32_t Model_rtiMod(int32_t X, int32_t Y);
int32_t Model_rtiAbs(int32_t X);
int32_t Model_rtiRandom(int32_t X);

// ---- Mixed complex and real ("cf": complex on top; "fc": real on top) ----
TModelComplex Model_rtcfMul(TModelComplex C, long double R);
TModelComplex Model_rtfcMul(long double R, TModelComplex C);
TModelComplex Model_rtcfAdd(TModelComplex C, long double R);
TModelComplex Model_rtfcAdd(long double R, TModelComplex C);
TModelComplex Model_rtcfSub(TModelComplex C, long double R);
TModelComplex Model_rtfcSub(long double R, TModelComplex C);
TModelComplex Model_rtcfSubRev(TModelComplex C, long double R);
TModelComplex Model_rtfcSubRev(long double R, TModelComplex C);
TModelComplex Model_rtcfDiv(TModelComplex C, long double R);
TModelComplex Model_rtfcDivRev(long double R, TModelComplex C);

// ---- Conversions (integer and boolean operands in EDI) ----
TModelComplex Model_rtxFloatToComplex(long double X);
TModelComplex Model_rtxIntToComplex(int32_t X);
long double Model_rtxIntToFloat(int32_t X);
TModelComplex Model_rtxBoolToComplex(int32_t X);
long double Model_rtxBoolToFloat(int32_t X);
int32_t Model_rtxBoolToInt(int32_t X);

// ---- Any routine with a machine-code body ----

// What a body leaves: its x87 results (top first), EAX (AL for booleans:
// 1 or 0) and the flags of the comparisons.
struct TModelResult {
  std::vector<long double> Stack;
  int32_t Eax = 0;
  TModelFlags Flags{};
};

// Evaluates Routine on operands in stack order (Stack[0] is ST0; a complex
// operand takes two entries, the real part first) and EDI/ESI. rtReset gives
// an empty result. Throws std::invalid_argument for a routine without a
// machine-code body or with too few operands.
TModelResult ModelRoutine(TRoutine Routine, const std::vector<long double>& Stack, int32_t Edi = 0, int32_t Esi = 0);
