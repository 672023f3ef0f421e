/*
 * Gives types their sizes and keeps the float precision that those sizes depend on. A
 * TFloatConfiguration stores precision, digits and value size and notifies its observers when
 * generated code would differ; the size functions read it to lay out values and to describe array
 * elements.
 */
#include "compiler/CompGeneral.h"

#include "general/HugeMath.h"

TVariableType GetPredefinedType(TPredefined Symbol) {
  switch (Symbol) {
    case prePixel:
    case preRandom:
    case preScreenMax:
    case preScreenPixel:
    case preCenter:
    case preZ:
    case preDZ:
    case preDPixel:
    case preSA1:
    case preSA2:
    case preSA3:
      return tyComplex;
    case preLastSqr:
    case prePi:
    case preE:
    case preMagn:
    case preAngle:
    case preStretch:
    case preSkew:
    case preIndex:
    case preRandomRange:
      return tyFloat;
    case preMaxIter:
    case preNumIter:
    case preWidth:
    case preHeight:
    case preX:
    case preY:
    case preCalculationPurpose:
      return tyInt;
    case preWhiteSq:
    case preSolid:
      return tyBool;
    case preColor:
      return tyColor;
  }
  // Reached only by a value outside the enumeration, as the cases cover all its symbols.
  throw EInternalCompilerError("GetPredefinedType: Invalid predefined symbol");
}

// TFloatConfiguration

int32_t GetPrecisionValueSize(TFloatPrecision Precision) { return Precision == fpExtended ? 16 : 8; }

void TFloatConfiguration::SetPrecision(TFloatPrecision Value) {
  if (Value == FPrecision) return;
  FPrecision = Value;
  // The size is updated before the notification, so observers read a matching pair.
  FValueSize = GetPrecisionValueSize(Value);
  Changed();
}

void TFloatConfiguration::SetDigits(int32_t Value) {
  if (Value == FDigits) return;
  FDigits = Value;
  if (FPrecision == fpHuge) Changed();
}

void TFloatConfiguration::Assign(const TFloatConfiguration& Source) {
  BeginUpdate();
  try {
    SetDigits(Source.GetDigits());
    SetPrecision(Source.GetPrecision());
  } catch (...) {
    // EndUpdate must balance BeginUpdate on the error path too, or later changes would stay held
    // back.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int32_t GetTypeSize(const TFloatConfiguration* Configuration, TVariableType Type) {
  switch (Type) {
    case tyComplex:
      return 2 * Configuration->GetValueSize();
    case tyFloat:
      return Configuration->GetValueSize();
    case tyInt:
      return 4;
    case tyBool:
      return 1;
    case tyObject:
    case tyPointer:
      return 8;
    default:
      return 16;
  }
}

void GetTypeSizeAndAlignment(const TFloatConfiguration* Configuration, TVariableType Type, int32_t& Size,
                             int32_t& Alignment) {
  Size = GetTypeSize(Configuration, Type);
  // Under fpExtended a complex is 2 * 16 = 32 bytes but is aligned to 16; a bool has 1 for both.
  Alignment = Size < 16 ? Size : 16;
}

int32_t GetElementInfo(const TFloatConfiguration* Configuration, TVariableType Type) {
  int32_t Info = GetTypeSize(Configuration, Type);
  // A float under fpHuge with 50 digits gives 8 + 50 * 65536 = 3276808.
  if ((Type == tyComplex || Type == tyFloat) && Configuration->GetPrecision() == fpHuge)
    Info += Configuration->GetDigits() * 65536;
  return Info;
}

// THugeComplex

THugeComplex::THugeComplex(int32_t Digits)
    : FRe(std::make_unique<THugeFloatMath>(Digits)), FIm(std::make_unique<THugeFloatMath>(Digits)) {}

THugeComplex::~THugeComplex() = default;
