#pragma once
// Types shared by the formula compiler's front end, back end and the document
// model: value kinds, predefined symbols, built-in functions, source positions
// and the base of the compiler's internal errors. The order and values of the
// enumerations are fixed: stored data and generated code rely on them.

#include <cstdint>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

// Misuse of compiler objects; never a compile message of a formula.
KX_DECLARE_EXCEPTION(EInternalCompilerError, Exception);

// Code relies on tyComplex and tyFloat being the two lowest types.
enum TVariableType : uint8_t {
  tyComplex = 0,
  tyFloat = 1,
  tyInt = 2,
  tyBool = 3,
  tyArray = 4,
  tyString = 5,
  tyColor = 6,
  tyClass = 7,
  tyObject = 8,
  tyPointer = 9,
  tyInt64 = 10,
  tyFunction = 11,
  tyColorFunction = 12,
  tyHeading = 13,
  tyUnknown = 14
};

enum TPredefined : uint8_t {
  prePixel,
  preLastSqr,
  preRandom,
  prePi,
  preE,
  preMaxIter,
  preNumIter,
  preScreenMax,
  preScreenPixel,
  preWhiteSq,
  preWidth,
  preHeight,
  preX,
  preY,
  preCenter,
  preMagn,
  preAngle,
  preStretch,
  preSkew,
  preIndex,
  preZ,
  preSolid,
  preRandomRange,
  preColor,
  preCalculationPurpose,
  preDZ,
  preDPixel,
  preSA1,
  preSA2,
  preSA3
};
constexpr int32_t PredefinedCount = preSA3 + 1;
// Stored as a 32-bit mask, bit n for the n-th symbol.
using TPredefinedSet = TSet<TPredefined, PredefinedCount>;
static_assert(PredefinedCount <= 32, "the predefined symbols are stored as a 32-bit mask");

// Function parameters choose among the first 29 (fnSin .. fnRound).
enum TUserFunction : uint8_t {
  fnSin,
  fnSinHyp,
  fnArcSin,
  fnArcSinHyp,
  fnCos,
  fnCosHyp,
  fnArcCos,
  fnArcCosHyp,
  fnTan,
  fnTanHyp,
  fnArcTan,
  fnArcTanHyp,
  fnCoTan,
  fnCoTanHyp,
  fnSqr,
  fnSqrt,
  fnLog,
  fnExp,
  fnAbs,
  fnCAbs_User,
  fnConj,
  fnFlip,
  fnIdent,
  fnZero,
  fnRecip,
  fnCeil,
  fnFloor,
  fnTrunc,
  fnRound,
  fnMergeNormal,
  fnMergeMultiply,
  fnMergeScreen,
  fnMergeOverlay,
  fnMergeSoftLight,
  fnMergeHardLight,
  fnMergeDarken,
  fnMergeLighten,
  fnMergeDifference,
  fnMergeHue,
  fnMergeSaturation,
  fnMergeColor,
  fnMergeLuminance,
  fnMergeAddition,
  fnMergeSubtraction,
  fnMergeHSLAddition,
  fnMergeRed,
  fnMergeGreen,
  fnMergeBlue,
  fnCAbs,
  fnReal,
  fnImag,
  fnArcTan2,
  fnRandom,
  fnPrint,
  fnLength,
  fnSetLength,
  fnIsInf,
  fnIsNaN,
  fnRGB,
  fnRGBA,
  fnHSL,
  fnHSLA,
  fnRed,
  fnGreen,
  fnBlue,
  fnAlpha,
  fnHue,
  fnSat,
  fnLum,
  fnBlend,
  fnCompose,
  fnGradient,
  fnToInt,
  fnToFloat,
  fnToComplex,
  fnMul2,
  fnMul_i,
  fnMul_mi,
  fnPow3,
  fnPow4,
  fnSelect,
  fnCast
};
constexpr int32_t UserFunctionCount = fnCast + 1;

// The value type of a predefined symbol (a fixed table).
TVariableType GetPredefinedType(TPredefined Symbol);

// Visibility of class members; a section of a class entry gives it to the
// members declared in it.
enum TMemberVisibility : uint8_t { mvPublic, mvProtected, mvPrivate };

// A place in formula source: line, then column, both counted from 0 as the
// entry text reader counts them and shown from 1. (0, 0) means no position.
// Stored and passed as one 8-byte value.
struct TSourcePosition {
  int32_t Line = 0;
  int32_t Column = 0;

  friend constexpr bool operator==(const TSourcePosition&, const TSourcePosition&) = default;
};
static_assert(sizeof(TSourcePosition) == 8, "a source position is one 8-byte value");
