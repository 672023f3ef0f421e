#pragma once
// The run-time routine table: every operation of generated formula code that
// is not a single machine instruction is a routine. For each routine the
// table answers where its native body is, how it is called, whether the body
// is copied in place of a call (and how many bytes), how many free x87
// registers it needs, and which arbitrary-precision handler stands for it.
//
// Native bodies follow a private convention: real operands on the x87 stack
// (a complex value in two registers, the real part nearer the top), integers
// in EDI/ESI, integer results in EAX, booleans in AL, comparisons in the
// flags, and the routine constants and Scratch reached through R14.

#include <cstdint>

#include "compiler/CompGeneralVars.h"
#include "platform/rtl/Types.h"

enum TRoutine : uint8_t {
  // general
  rtNone, rtReset, rtMemCopy, rtMemCopy_Huge, rtPrintDoubleComplex, rtPrintExtendedComplex, rtPrintDoubleFloat,
  rtPrintExtendedFloat, rtPrintInt, rtPrintBool, rtPrintColor, rtPrintString, rtPrintObject, rtPrintEnd, rtPrintError,
  rtAllocHuge, rtSetDynamicArrayLength, rtInitObjectArray, rtReleaseObject, rtReleaseObjectArray, rtFreeObject, rtCast,
  // complex
  rtcPushZero, rtcAdd, rtcSub, rtcSubRev, rtcMul, rtcDiv, rtcDivRev, rtcPower, rtcPowerRev, rtcNegate, rtcSin,
  rtcArcSin, rtcSinHyp, rtcArcSinHyp, rtcCos, rtcArcCos, rtcCosHyp, rtcArcCosHyp, rtcTan, rtcArcTan, rtcTanHyp,
  rtcArcTanHyp, rtcCoTan, rtcCoTanHyp, rtcSqr, rtcMul2, rtcMul_i, rtcMul_mi, rtcPow3, rtcPow4, rtcSqrt, rtcLog,
  rtcExp, rtcAbs, rtcCAbs, rtcCAbs_User, rtcSqrMod, rtcRecip, rtcConj, rtcReal, rtcImag, rtcFlip, rtcZero, rtcFloor,
  rtcCeil, rtcTrunc, rtcRound, rtcArcTan2, rtcCompare,
  // real
  rtfPushZero, rtfAdd, rtfSub, rtfSubRev, rtfMul, rtfDiv, rtfDivRev, rtfMod, rtfModRev, rtfPower, rtfPowerRev,
  rtfNegate, rtfSin, rtfArcSin, rtfSinHyp, rtfArcSinHyp, rtfCos, rtfArcCos, rtfCosHyp, rtfArcCosHyp, rtfTan,
  rtfArcTan, rtfTanHyp, rtfArcTanHyp, rtfCoTan, rtfCoTanHyp, rtfSqr, rtfMul2, rtfMul_i, rtfMul_mi, rtfPow3, rtfPow4,
  rtfSqrt, rtfLog, rtfExp, rtfAbs, rtfRecip, rtfFloor, rtfCeil, rtfRound, rtfTrunc, rtfCompare, rtfCompareRev,
  rtfIsInf, rtfIsNaN,
  // integer
  rtiAdd, rtiSub, rtiMul, rtiMod, rtiNegate, rtiSqr, rtiMul2, rtiAbs, rtiRandom, rtiCompare,
  // boolean
  rtbCompare, rtbAnd, rtbOr, rtbNot,
  // mixed complex and real: "cf" has the complex operand on top, "fc" the real one
  rtcfMul, rtfcMul, rtcfAdd, rtfcAdd, rtcfSub, rtfcSub, rtcfSubRev, rtfcSubRev, rtcfDiv, rtfcDivRev,
  // colour
  rtcolAdd, rtcolSub, rtcolMul, rtcolDiv, rtcolRGB, rtcolRGBA, rtcolHSL, rtcolHSLA, rtcolRed, rtcolGreen, rtcolBlue,
  rtcolHue, rtcolSat, rtcolLum, rtcolAlpha, rtcolInsideGradient, rtcolOutsideGradient, rtcolBlend, rtcolCompose,
  rtcolMergeNormal, rtcolMergeMultiply, rtcolMergeScreen, rtcolMergeOverlay, rtcolMergeSoftLight, rtcolMergeHardLight,
  rtcolMergeDarken, rtcolMergeLighten, rtcolMergeDifference, rtcolMergeHue, rtcolMergeSaturation, rtcolMergeColor,
  rtcolMergeLuminance, rtcolMergeAddition, rtcolMergeSubtraction, rtcolMergeHSLAddition, rtcolMergeRed,
  rtcolMergeGreen, rtcolMergeBlue,
  // conversions
  rtxFloatToComplex, rtxIntToComplex, rtxIntToFloat, rtxBoolToComplex, rtxBoolToFloat, rtxBoolToInt
};
constexpr int32_t RoutineCount = rtxBoolToInt + 1;
static_assert(RoutineCount == 184);

enum TRoutineCallOption : uint8_t { roDelphi, roPassFractalVars, roPassHugeFPU, roPreserveVolatileSSE };
constexpr int32_t RoutineCallOptionCount = roPreserveVolatileSSE + 1;

using TRoutines = TSet<TRoutine, RoutineCount>;
using TRoutineCallOptions = TSet<TRoutineCallOption, RoutineCallOptionCount>;

// The arbitrary-precision handler: the software FPU (or, for the print
// routines, the fractal variables) is its first argument.
using THugeRoutineProc = void (*)(void*);

// Never contains roPassHugeFPU: the code generator adds it in arbitrary precision.
TRoutineCallOptions GetRoutineCallOptions(TRoutine Routine);
// The native body, or nullptr for a routine without one.
const void* GetRoutineAddress(TRoutine Routine);
// -1: always called; n >= 0: the first n bytes of the body are copied in
// place of a call (the byte at n is the body's only RET). 0 without a body.
int32_t GetRoutineInlineSize(TRoutine Routine);
// 0..8: the x87 registers the body needs free above its operands.
int32_t GetRoutineFPUUsage(TRoutine Routine);
THugeRoutineProc GetHugeRoutineAddress(TRoutine Routine);
// 0..4: the same count for the handler, in software-FPU registers.
int32_t GetHugeRoutineFPUUsage(TRoutine Routine);

// The constant sets behind the answers (constant-initialised).
extern const TRoutines RoutinesPassFractalVars;      // roDelphi + roPassFractalVars
extern const TRoutines RoutinesDelphi;               // roDelphi alone
extern const TRoutines RoutinesPreserveVolatileSSE;  // roPreserveVolatileSSE
extern const TRoutines RoutinesAlwaysCalled;         // inline size -1 besides the roDelphi ones
extern const TRoutines RoutinesWithoutBody;          // expanded by the code generator
extern const TRoutines RoutinesWithHugeHandler;      // have an arbitrary-precision handler

// The routine constants: computed once on the x87 unit into a process-wide
// template (at module initialisation), then copied into each new record
// together with One, Half and the three rounding control words.
void ComputeRoutineConstants(TRoutineConstants& Constants);
void InitRoutineConstants();
void CopyRoutineConstants(TCommonFractalVars& Vars);
