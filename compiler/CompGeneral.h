#pragma once
// Types shared by the formula compiler's front end, back end and the document
// model: value kinds, predefined symbols, built-in functions, source positions
// and the base of the compiler's internal errors. The order and values of the
// enumerations are fixed: stored data and generated code rely on them.

#include <cstdint>
#include <memory>

#include "compiler/CompGeneralVars.h"
#include "general/CommonClasses.h"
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
constexpr int32_t VariableTypeCount = tyUnknown + 1;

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

// The place of a declaration in formula source, as storage items and
// storage errors carry it.
using TCodePosition = TSourcePosition;

// The precision a compilation generates code for and the size of its float
// values. The owning compiler subscribes to its change notification and
// compiles again; nothing in the back end adapts by itself.
class TFloatConfiguration : public TUpdatedObject {
public:
  TFloatConfiguration() = default;

  // Decimal digits of arbitrary-precision values; 0 after creation.
  int32_t GetDigits() const { return FDigits; }
  TFloatPrecision GetPrecision() const { return FPrecision; }
  // Bytes of one float value in data: 8, 16 (an 80-bit value in a 16-byte
  // slot) or 8 (a reference to an arbitrary-precision value).
  int32_t GetValueSize() const { return FValueSize; }

  // Notifies when the precision changes.
  void SetPrecision(TFloatPrecision Value);
  // Stores the digits; notifies only under fpHuge, since digits do not
  // affect double or extended code.
  void SetDigits(int32_t Value);
  // Observers hear at most one change.
  void Assign(const TFloatConfiguration& Source);

private:
  int32_t FDigits = 0;
  TFloatPrecision FPrecision = fpDouble;
  int32_t FValueSize = 8;
};

// Bytes of one float value in data for a precision (the value size of a
// configuration of that precision).
int32_t GetPrecisionValueSize(TFloatPrecision Precision);

// Bytes of a value of Type: complex two float values, float one, int 4,
// bool 1, object and pointer 8, every other type 16 (also tyInt64).
int32_t GetTypeSize(const TFloatConfiguration* Configuration, TVariableType Type);
// Alignment is the size, at most 16.
void GetTypeSizeAndAlignment(const TFloatConfiguration* Configuration, TVariableType Type, int32_t& Size,
                             int32_t& Alignment);
// The element description of a dynamic array of Type: the low 16 bits the
// element size, the digits of the arbitrary-precision values it holds times
// 65536 above them (0 for plain elements).
int32_t GetElementInfo(const TFloatConfiguration* Configuration, TVariableType Type);

// The references to the two parts of an arbitrary-precision complex value as
// data holds them.
struct THugeComplexRec {
  THugeFloatBase* Re;
  THugeFloatBase* Im;
};
static_assert(sizeof(THugeComplexRec) == 16);

// An arbitrary-precision complex value; both parts have the same digits.
class THugeComplex : public TObject {
public:
  explicit THugeComplex(int32_t Digits);
  ~THugeComplex() override;
  THugeComplex(const THugeComplex&) = delete;
  THugeComplex& operator=(const THugeComplex&) = delete;

  THugeFloatMath* GetRe() const { return FRe.get(); }
  THugeFloatMath* GetIm() const { return FIm.get(); }

private:
  std::unique_ptr<THugeFloatMath> FRe;
  std::unique_ptr<THugeFloatMath> FIm;
};
