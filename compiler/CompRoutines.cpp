/*
 * Describes each run-time routine to whoever emits calls to it: where its body starts, how many
 * bytes can be copied inline, which call options apply and how much of the x87 unit it takes.
 * Constant sets classify the routines, and the lookup functions test those sets before they
 * consult a body or a table. Arbitrary precision has its own handlers and its own usage table, for
 * the routines left after two sets are subtracted. A separate part computes the floating-point
 * constants once per process and copies them into individual variable records.
 */
#include "compiler/CompRoutines.h"

#include <cstring>

#include "compiler/CompRoutinesHuge.h"
#include "compiler/CompRoutinesRunTime.h"

// The routines whose native bodies are hand-written machine code (the .S
// files of this folder). Each body kx_<name> ends at kx_<name>_end, the
// address of its only RET.
#define KX_MACHINE_CODE_BODIES(X)                                                                                    \
  X(rtReset)                                                                                                         \
  X(rtcPushZero) X(rtcAdd) X(rtcSub) X(rtcSubRev) X(rtcMul) X(rtcDiv) X(rtcDivRev) X(rtcPower) X(rtcPowerRev)       \
  X(rtcNegate) X(rtcSin) X(rtcArcSin) X(rtcSinHyp) X(rtcArcSinHyp) X(rtcCos) X(rtcArcCos) X(rtcCosHyp)              \
  X(rtcArcCosHyp) X(rtcTan) X(rtcArcTan) X(rtcTanHyp) X(rtcArcTanHyp) X(rtcCoTan) X(rtcCoTanHyp) X(rtcSqr)          \
  X(rtcMul2) X(rtcMul_i) X(rtcMul_mi) X(rtcPow3) X(rtcPow4) X(rtcSqrt) X(rtcLog) X(rtcExp) X(rtcAbs) X(rtcCAbs)     \
  X(rtcCAbs_User) X(rtcSqrMod) X(rtcRecip) X(rtcConj) X(rtcReal) X(rtcImag) X(rtcFlip) X(rtcZero) X(rtcFloor)       \
  X(rtcCeil) X(rtcTrunc) X(rtcRound) X(rtcArcTan2) X(rtcCompare)                                                    \
  X(rtfPushZero) X(rtfAdd) X(rtfSub) X(rtfSubRev) X(rtfMul) X(rtfDiv) X(rtfDivRev) X(rtfMod) X(rtfModRev)           \
  X(rtfPower) X(rtfPowerRev) X(rtfNegate) X(rtfSin) X(rtfArcSin) X(rtfSinHyp) X(rtfArcSinHyp) X(rtfCos)             \
  X(rtfArcCos) X(rtfCosHyp) X(rtfArcCosHyp) X(rtfTan) X(rtfArcTan) X(rtfTanHyp) X(rtfArcTanHyp) X(rtfCoTan)         \
  X(rtfCoTanHyp) X(rtfSqr) X(rtfMul2) X(rtfMul_i) X(rtfMul_mi) X(rtfPow3) X(rtfPow4) X(rtfSqrt) X(rtfLog)           \
  X(rtfExp) X(rtfAbs) X(rtfRecip) X(rtfFloor) X(rtfCeil) X(rtfRound) X(rtfTrunc) X(rtfCompare) X(rtfCompareRev)     \
  X(rtfIsInf) X(rtfIsNaN)                                                                                            \
  X(rtiMod) X(rtiAbs) X(rtiRandom)                                                                                   \
  X(rtcfMul) X(rtfcMul) X(rtcfAdd) X(rtfcAdd) X(rtcfSub) X(rtfcSub) X(rtcfSubRev) X(rtfcSubRev) X(rtcfDiv)          \
  X(rtfcDivRev)                                                                                                      \
  X(rtxFloatToComplex) X(rtxIntToComplex) X(rtxIntToFloat) X(rtxBoolToComplex) X(rtxBoolToFloat) X(rtxBoolToInt)

// The hand-written colour bodies (CompRoutinesColor.S).
#define KX_COLOR_CODE_BODIES(X)                                                                                      \
  X(rtcolMul) X(rtcolDiv) X(rtcolRGB) X(rtcolRGBA) X(rtcolHSL) X(rtcolHSLA) X(rtcolRed) X(rtcolGreen) X(rtcolBlue)  \
  X(rtcolHue) X(rtcolSat) X(rtcolLum) X(rtcolAlpha) X(rtcolInsideGradient) X(rtcolOutsideGradient) X(rtcolBlend)    \
  X(rtcolCompose)

// Declared as arrays of unknown bound, the names themselves act as addresses, and extern "C" keeps
// them unmangled so that they match the assembler labels.
#define KX_DECLARE_BODY(Name) extern "C" const uint8_t kx_##Name[], kx_##Name##_end[];
KX_MACHINE_CODE_BODIES(KX_DECLARE_BODY)
KX_COLOR_CODE_BODIES(KX_DECLARE_BODY)
#undef KX_DECLARE_BODY

constexpr TRoutines RoutinesPassFractalVars{
    // GetRoutineCallOptions tests this set first and gives its members roDelphi as well, so they
    // need no second entry in RoutinesDelphi.
    rtPrintDoubleComplex, rtPrintExtendedComplex, rtPrintDoubleFloat, rtPrintExtendedFloat, rtPrintInt, rtPrintBool,
    rtPrintColor, rtPrintString, rtPrintObject, rtPrintEnd, rtPrintError, rtAllocHuge, rtReleaseObject,
    rtReleaseObjectArray, rtFreeObject, rtCast};

// None of these stands in the two body lists, so GetBody gives them no end address; membership
// here is what keeps GetRoutineInlineSize from subtracting with a null End.
constexpr TRoutines RoutinesDelphi{
    rtMemCopy, rtMemCopy_Huge, rtSetDynamicArrayLength, rtInitObjectArray, rtcolAdd, rtcolSub, rtcolMergeNormal,
    rtcolMergeMultiply, rtcolMergeScreen, rtcolMergeOverlay, rtcolMergeSoftLight, rtcolMergeHardLight,
    rtcolMergeDarken, rtcolMergeLighten, rtcolMergeDifference, rtcolMergeHue, rtcolMergeSaturation, rtcolMergeColor,
    rtcolMergeLuminance, rtcolMergeAddition, rtcolMergeSubtraction, rtcolMergeHSLAddition, rtcolMergeRed,
    rtcolMergeGreen, rtcolMergeBlue};

// These have hand-written bodies, but being part of RoutinesAlwaysCalled too they are reported as
// not inlinable.
constexpr TRoutines RoutinesPreserveVolatileSSE{rtcolHSL,   rtcolHSLA,           rtcolHue,
                                            rtcolSat,   rtcolLum,            rtcolInsideGradient,
                                            rtcolBlend, rtcolOutsideGradient, rtcolCompose};

// The bodies of these have a known start and end, yet GetRoutineInlineSize answers -1 for them;
// taking a name out makes it report the byte size instead.
constexpr TRoutines RoutinesAlwaysCalled =
    RoutinesPreserveVolatileSSE +
    TRoutines{rtcolDiv,     rtcPower,     rtcPowerRev,  rtcSin,       rtcArcSin,    rtcSinHyp,    rtcArcSinHyp,
              rtcCos,       rtcArcCos,    rtcCosHyp,    rtcArcCosHyp, rtcTan,       rtcArcTan,    rtcTanHyp,
              rtcArcTanHyp, rtcCoTan,     rtcCoTanHyp,  rtcSqrt,      rtcLog,       rtcExp,       rtcFloor,
              rtcCeil,      rtcTrunc,     rtcRound,     rtcArcTan2,   rtfPower,     rtfPowerRev,  rtfArcSin,
              rtfSinHyp,    rtfArcSinHyp, rtfArcCos,    rtfCosHyp,    rtfArcCosHyp, rtfTanHyp,    rtfArcTanHyp,
              rtfCoTanHyp,  rtfLog,       rtfExp,       rtfFloor,     rtfCeil,      rtfRound,     rtfTrunc};

// Neither body list names these, so GetBody hands them to the run-time lookup, and a null start
// from there becomes inline size 0. They are also subtracted from RoutinesWithHugeHandler.
constexpr TRoutines RoutinesWithoutBody{rtNone,  rtiAdd,     rtiSub,     rtiMul, rtiNegate, rtiSqr,
                                    rtiMul2, rtiCompare, rtbCompare, rtbAnd, rtbOr,     rtbNot};

namespace {

// Routines with a body that keep it in arbitrary precision: they work on
// integers, pointers, colours or memory, not on the floating-point stack.
constexpr TRoutines RoutinesNativeInHugePrecision{
    rtMemCopy, rtMemCopy_Huge, rtPrintInt, rtPrintBool, rtPrintColor, rtPrintString, rtPrintObject, rtPrintEnd,
    rtPrintError, rtAllocHuge, rtSetDynamicArrayLength, rtInitObjectArray, rtReleaseObject, rtReleaseObjectArray,
    rtFreeObject, rtCast, rtcPushZero, rtfPushZero, rtiMod, rtiAbs, rtiRandom, rtcolAdd, rtcolSub, rtcolMergeNormal,
    rtcolMergeMultiply, rtcolMergeScreen, rtcolMergeOverlay, rtcolMergeSoftLight, rtcolMergeHardLight,
    rtcolMergeDarken, rtcolMergeLighten, rtcolMergeDifference, rtcolMergeHue, rtcolMergeSaturation, rtcolMergeColor,
    rtcolMergeLuminance, rtcolMergeAddition, rtcolMergeSubtraction, rtcolMergeHSLAddition, rtcolMergeRed,
    rtcolMergeGreen, rtcolMergeBlue, rtxBoolToInt};

// Relies on the enumerators running without gaps from 0 to RoutineCount - 1. A newly added routine
// therefore counts as having a huge handler until it is entered in one of the two subtracted sets.
constexpr TRoutines AllRoutines() {
  TRoutines All;
  for (int32_t R = 0; R < RoutineCount; ++R) All.Include(static_cast<TRoutine>(R));
  return All;
}

}  // namespace

// For example, rtfSin stays in, rtiAdd drops out because it has no body, and rtiMod drops out
// because its native body serves in arbitrary precision as well.
constexpr TRoutines RoutinesWithHugeHandler = AllRoutines() - RoutinesWithoutBody - RoutinesNativeInHugePrecision;

// The first matching set decides: rtPrintInt gets both roDelphi and roPassFractalVars, rtMemCopy
// only roDelphi, rtcolHue roPreserveVolatileSSE, and rtcAdd an empty set.
TRoutineCallOptions GetRoutineCallOptions(TRoutine Routine) {
  if (RoutinesPassFractalVars.Contains(Routine)) return {roDelphi, roPassFractalVars};
  if (RoutinesDelphi.Contains(Routine)) return {roDelphi};
  if (RoutinesPreserveVolatileSSE.Contains(Routine)) return {roPreserveVolatileSSE};
  return {};
}

namespace {

// A half-open byte range: End is the address of the closing RET, which is thus not part of the
// range. A null End marks a body whose length is unknown.
struct TBody {
  const uint8_t* Start;
  const uint8_t* End;
};

// The body lists expand to one case per routine, so a name entered twice stops the build as a
// duplicate case, and a name without its assembler labels fails at link time.
TBody GetBody(TRoutine Routine) {
  switch (Routine) {
#define KX_BODY_CASE(Name) \
  case Name:               \
    return {kx_##Name, kx_##Name##_end};
    KX_MACHINE_CODE_BODIES(KX_BODY_CASE)
    KX_COLOR_CODE_BODIES(KX_BODY_CASE)
#undef KX_BODY_CASE
    default:
      // The compiled bodies (all of them called, never copied), or none.
      return {static_cast<const uint8_t*>(GetRunTimeRoutineAddress(Routine)), nullptr};
  }
}

}  // namespace

// Null can come only from the run-time lookup, as the hand-written bodies have link-time
// addresses.
const void* GetRoutineAddress(TRoutine Routine) { return GetBody(Routine).Start; }

// Three kinds of answer: -1 means the routine has to be called, 0 that there is nothing to copy,
// and a positive number is the count of bytes to copy.
int32_t GetRoutineInlineSize(TRoutine Routine) {
  // Has to come before the subtraction below, since compiled bodies carry a null End and their
  // difference would be meaningless.
  if (RoutinesPassFractalVars.Contains(Routine) || RoutinesDelphi.Contains(Routine) ||
      RoutinesAlwaysCalled.Contains(Routine))
    return -1;
  const TBody Body = GetBody(Routine);
  if (Body.Start == nullptr) return 0;
  // The RET is left out, so copied code runs on into whatever follows it: a body of 12 bytes plus
  // its RET yields 12.
  return static_cast<int32_t>(Body.End - Body.Start);
}

// Applies to the native bodies only; the huge handlers differ, as with rtfMod, 0 here but 1 in
// GetHugeRoutineFPUUsage, and rtfPower, 1 here but 0 there. The largest answer, 8, equals the
// number of registers on the x87 stack.
int32_t GetRoutineFPUUsage(TRoutine Routine) {
  switch (Routine) {
    case rtcExp: case rtfPower: case rtfPowerRev: case rtfArcSin: case rtfSinHyp: case rtfArcSinHyp:
    case rtfArcCos: case rtfCosHyp: case rtfArcCosHyp: case rtfTan: case rtfArcTan: case rtfArcTanHyp:
    case rtfCoTan: case rtfPow3: case rtfLog: case rtfExp: case rtcfDiv: case rtfcDivRev: case rtcolMul:
    case rtcolDiv: case rtcolMergeDarken: case rtcolMergeLighten: case rtcolMergeAddition:
    case rtcolMergeSubtraction:
      return 1;
    case rtcMul: case rtcDiv: case rtcDivRev: case rtcPower: case rtcPowerRev: case rtcSin: case rtcSinHyp:
    case rtcCos: case rtcCosHyp: case rtcTan: case rtcTanHyp: case rtcCoTan: case rtcCoTanHyp: case rtcSqr:
    case rtcPow4: case rtcSqrt: case rtcLog: case rtcRecip: case rtfTanHyp: case rtfCoTanHyp: case rtcolAdd:
    case rtcolSub: case rtcolMergeDifference:
      return 2;
    case rtcolBlend: case rtcolCompose: case rtcolMergeOverlay: case rtcolMergeHardLight:
      return 3;
    case rtcArcSin: case rtcArcSinHyp: case rtcArcCos: case rtcArcCosHyp: case rtcArcTan: case rtcArcTanHyp:
    case rtcPow3: case rtcolHSLA: case rtcolMergeMultiply: case rtcolMergeScreen: case rtcolMergeSoftLight:
      return 4;
    case rtcolHSL:
      return 5;
    case rtcolInsideGradient: case rtcolOutsideGradient:
      return 7;
    case rtcolHue: case rtcolSat: case rtcolLum: case rtcolMergeHue: case rtcolMergeSaturation:
    case rtcolMergeColor: case rtcolMergeLuminance: case rtcolMergeHSLAddition:
      return 8;
    // Unlisted routines count as 0, so a new or changed body that takes more needs a case above.
    default:
      return 0;
  }
}

// Each family of handlers answers from its own table: the numeric routines
// on the software floating-point unit, then the colour and print routines.
THugeRoutineProc GetHugeRoutineAddress(TRoutine Routine) {
  // The numeric table wins if both know the routine; the result is null when neither does.
  if (const THugeRoutineProc Handler = GetNumericHugeRoutineAddress(Routine)) return Handler;
  if (const THugeRoutineProc Handler = GetRunTimeHugeRoutineAddress(Routine)) return Handler;
  return nullptr;
}

// Routines that keep their native body answer 0 here even if that body has a figure of its own:
// rtcolAdd gives 2 in GetRoutineFPUUsage.
int32_t GetHugeRoutineFPUUsage(TRoutine Routine) {
  if (!RoutinesWithHugeHandler.Contains(Routine)) return 0;
  switch (Routine) {
    case rtcSqr: case rtcExp: case rtfMod: case rtfModRev: case rtfSinHyp: case rtfCosHyp: case rtfTan:
    case rtfCoTan: case rtfPow3:
      return 1;
    case rtcMul: case rtcDiv: case rtcDivRev: case rtcPower: case rtcPowerRev: case rtcSin: case rtcSinHyp:
    case rtcCos: case rtcCosHyp: case rtcTan: case rtcTanHyp: case rtcCoTan: case rtcCoTanHyp: case rtcPow4:
    case rtcSqrt: case rtcLog: case rtcRecip: case rtfArcSinHyp: case rtfArcCosHyp: case rtfTanHyp:
    case rtfArcTanHyp: case rtfCoTanHyp:
      return 2;
    case rtcArcSin: case rtcArcSinHyp: case rtcArcCos: case rtcArcCosHyp: case rtcArcTan: case rtcArcTanHyp:
    case rtcPow3:
      return 4;
    default:
      return 0;
  }
}

// ---- Routine constants ----

namespace {

// An x87 long double holds its value in the first 10 bytes and the rest is padding. Taking the
// array by reference keeps sizeof Field at 10, where a pointer parameter would give the pointer's
// size.
void StoreExtended(uint8_t (&Field)[10], long double Value) { std::memcpy(Field, &Value, sizeof Field); }

}  // namespace

// The unit's own constants, rounded to nearest as the default control word
// of a new thread has it; the halves are products on the unit (exact).
void ComputeRoutineConstants(TRoutineConstants& Constants) {
  long double LnTwo, Log2E, Pi, HalfLnTwo, HalfPi;
  const float Half = 0.5f;
  asm("fldln2" : "=t"(LnTwo));
  asm("fldl2e" : "=t"(Log2E));
  asm("fldpi" : "=t"(Pi));
  // The "0" constraint puts the input in the same register as the output, the top of the stack, so
  // the multiplication happens in place: about 0.6931 becomes 0.3466.
  asm("fmuls %1" : "=t"(HalfLnTwo) : "m"(Half), "0"(LnTwo));
  asm("fmuls %1" : "=t"(HalfPi) : "m"(Half), "0"(Pi));
  StoreExtended(Constants.LnTwo, LnTwo);
  StoreExtended(Constants.HalfLnTwo, HalfLnTwo);
  StoreExtended(Constants.Log2E, Log2E);
  StoreExtended(Constants.Pi, Pi);
  StoreExtended(Constants.HalfPi, HalfPi);
  Constants.One = 1.0f;
  Constants.Half = Half;
  // The three control words differ only in the rounding field, bits 10 and 11: 01 rounds down, 10
  // up and 11 towards zero. Bits 8 and 9 keep extended precision, and the low six bits mask the
  // floating-point exceptions.
  Constants.ControlWordDown = 0x177F;
  Constants.ControlWordUp = 0x1B7F;
  Constants.ControlWordTrunc = 0x1F7F;
}

namespace {

// The process-wide template, made on first use (at the latest by the
// module's initialisation below), so that records made by other modules'
// initialisers find it ready.
const TRoutineConstants& RoutineConstantsTemplate() {
  // Initialisation of a local static runs once even if several threads arrive together, and later
  // callers get the finished object.
  static const TRoutineConstants Template = [] {
    TRoutineConstants Constants;
    ComputeRoutineConstants(Constants);
    return Constants;
  }();
  return Template;
}

// The variable exists for its initialiser, which forces the template to be built at start-up. The
// constant loads follow the current rounding mode, so building it early keeps later control word
// changes out of the values.
const bool RoutineConstantsInitialized = (InitRoutineConstants(), true);

}  // namespace

// Repeated calls are harmless, as only the first one computes anything.
void InitRoutineConstants() { RoutineConstantsTemplate(); }

// Gives the record its own copy of the whole block. The bytewise copy requires TRoutineConstants
// to stay trivially copyable.
void CopyRoutineConstants(TCommonFractalVars& Vars) {
  std::memcpy(&Vars.RoutineConstants, &RoutineConstantsTemplate(), sizeof(TRoutineConstants));
}
