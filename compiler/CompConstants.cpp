/*
 * Compares constants, converts them from text, and moves their values into and out of parameter
 * values. The Create functions further down choose the class from the precision of the float
 * configuration, so callers hold a TConstant without knowing the class behind it. Text goes
 * straight to the chosen precision, while CreateConstant starts from a long double. The two
 * Install functions at the end hand makers and readers to the literal and parameter code as sets
 * of lambdas.
 */
#include "compiler/CompConstants.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "compiler/CompLiterals.h"
#include "compiler/CompParametersValues.h"
#include "general/CommonUtils.h"
#include "general/GenValues.h"
#include "general/GenUtils.h"
#include "general/HugeMath.h"

namespace {

// The pointer form of dynamic_cast answers null for another class instead of throwing, so IsEqual
// can turn a mismatch into false. Each precision has its own class, therefore 1.0 as a double and
// 1.0 as an extended constant are unequal without a look at the precision.
template <class T>
const T* SameKind(const TConstant& Other) {
  return dynamic_cast<const T*>(&Other);
}

// With == the two zeros would count as one constant, although dividing by them gives opposite
// infinities, and a NaN would not even equal itself.
bool SameBits(double A, double B) { return std::memcmp(&A, &B, sizeof(double)) == 0; }

// The 64-bit mantissa and the 16-bit sign and exponent; the padding of the
// 16-byte slot does not count.
bool SameBits(long double A, long double B) { return std::memcmp(&A, &B, 10) == 0; }

// Parses straight to double, so a decimal in range is rounded once and not first to a long double.
// The whole text must be a number: empty text, a leading blank or a tail as in "1.5x" raises
// EConvertError.
double TextToDouble(const std::string& Text) {
  double Value = 0;
  const char* First = Text.data();
  const char* Last = First + Text.size();
  // from_chars takes a minus sign but no plus sign. "+2.5" is read as "2.5", and a lone "+" leaves
  // nothing to read and is refused below.
  if (First != Last && *First == '+') ++First;
  const auto [End, Error] = std::from_chars(First, Last, Value);
  // An out-of-range number still moves End past its digits, so "1e999" goes on to the conversion
  // below while "1e999x" is refused here.
  if (First == Last || End != Last || Error == std::errc::invalid_argument)
    throw EConvertError(Format("\"%s\" is an invalid float", {Text}));
  // Out of range: from_chars leaves Value alone; the library's conversion
  // gives the infinity or zero of the rounding.
  if (Error == std::errc::result_out_of_range) Value = static_cast<double>(StrToExtended(Text));
  return Value;
}

// The run-time library's general float text: 15 significant digits.
std::string DoubleToText(double Value) { return Format("%g", {static_cast<long double>(Value)}); }

}  // namespace

bool TBoolConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<TBoolConstant>(Other);
  return O != nullptr && O->FBoolValue == FBoolValue;
}

bool TIntConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<TIntConstant>(Other);
  return O != nullptr && O->FIntValue == FIntValue;
}

// Components are compared by value and not by bits, so a red of 0.0 equals a red of -0.0 here,
// unlike in the float constants.
bool TColorConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<TColorConstant>(Other);
  return O != nullptr && O->FColorValue.Red == FColorValue.Red && O->FColorValue.Green == FColorValue.Green &&
         O->FColorValue.Blue == FColorValue.Blue && O->FColorValue.Alpha == FColorValue.Alpha;
}

bool TNullConstant::IsEqual(const TConstant& Other) const { return SameKind<TNullConstant>(Other) != nullptr; }

std::unique_ptr<TDoubleFloatConstant> TDoubleFloatConstant::CreateFromText(const std::string& Text) {
  return std::make_unique<TDoubleFloatConstant>(TextToDouble(Text));
}

bool TDoubleFloatConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<TDoubleFloatConstant>(Other);
  return O != nullptr && SameBits(O->FDoubleValue, FDoubleValue);
}

void TDoubleFloatConstant::ReadFromValue(IFloatValue* Value) {
  FDoubleValue = static_cast<double>(Value->GetValue());
}

// Passes text and not the number itself: a double 0.1 widened to long double would show as
// 0.100000000000000005, while 15 digits give 0.1 again. In return 0.1 + 0.2, held as
// 0.30000000000000004, goes out as 0.3, so a write followed by a read can end in a different
// double.
void TDoubleFloatConstant::WriteToValue(IFloatValue* Value) const { Value->SetText(DoubleToText(FDoubleValue)); }

std::unique_ptr<TExtendedFloatConstant> TExtendedFloatConstant::CreateFromText(const std::string& Text) {
  return std::make_unique<TExtendedFloatConstant>(StrToExtended(Text));
}

bool TExtendedFloatConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<TExtendedFloatConstant>(Other);
  return O != nullptr && SameBits(O->FExtendedValue, FExtendedValue);
}

void TExtendedFloatConstant::ReadFromValue(IFloatValue* Value) { FExtendedValue = Value->GetValue(); }

void TExtendedFloatConstant::WriteToValue(IFloatValue* Value) const { Value->SetValue(FExtendedValue); }

THugeFloatConstant::THugeFloatConstant(int32_t Digits)
    : TFloatConstant(fpHuge), FHugeValue(std::make_unique<THugeFloatMath>(Digits)) {}

THugeFloatConstant::THugeFloatConstant(int32_t Digits, long double Value) : THugeFloatConstant(Digits) {
  FHugeValue->SetExtended(Value);
}

std::unique_ptr<THugeFloatConstant> THugeFloatConstant::CreateFromText(int32_t Digits, const std::string& Text) {
  auto Constant = std::make_unique<THugeFloatConstant>(Digits);
  Constant->FHugeValue->SetText(Text);
  return Constant;
}

// Defined here because the header only declares THugeFloatMath, and unique_ptr needs the full type
// to delete it.
THugeFloatConstant::~THugeFloatConstant() = default;

bool THugeFloatConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<THugeFloatConstant>(Other);
  return O != nullptr && O->FHugeValue->IsEqual(*FHugeValue);
}

void THugeFloatConstant::ReadFromValue(IFloatValue* Value) { FHugeValue->SetText(Value->GetText()); }

void THugeFloatConstant::WriteToValue(IFloatValue* Value) const { Value->SetText(FHugeValue->GetText()); }

std::unique_ptr<TDoubleComplexConstant> TDoubleComplexConstant::CreateFromText(const std::string& ReText,
                                                                               const std::string& ImText) {
  return std::make_unique<TDoubleComplexConstant>(TextToDouble(ReText), TextToDouble(ImText));
}

bool TDoubleComplexConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<TDoubleComplexConstant>(Other);
  return O != nullptr && SameBits(O->FDoubleRe, FDoubleRe) && SameBits(O->FDoubleIm, FDoubleIm);
}

void TDoubleComplexConstant::ReadFromValue(IComplexValue* Value) {
  FDoubleRe = static_cast<double>(Value->GetReal());
  FDoubleIm = static_cast<double>(Value->GetImag());
}

void TDoubleComplexConstant::WriteToValue(IComplexValue* Value) const {
  Value->SetText(DoubleToText(FDoubleRe), DoubleToText(FDoubleIm));
}

std::unique_ptr<TExtendedComplexConstant> TExtendedComplexConstant::CreateFromText(const std::string& ReText,
                                                                                   const std::string& ImText) {
  return std::make_unique<TExtendedComplexConstant>(StrToExtended(ReText), StrToExtended(ImText));
}

bool TExtendedComplexConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<TExtendedComplexConstant>(Other);
  return O != nullptr && SameBits(O->FValue.Re, FValue.Re) && SameBits(O->FValue.Im, FValue.Im);
}

void TExtendedComplexConstant::ReadFromValue(IComplexValue* Value) {
  FValue.Re = Value->GetReal();
  FValue.Im = Value->GetImag();
}

// The extended float constant hands over the number itself; here the 18-digit texts can change the
// last bits, since a 64-bit mantissa takes up to 21 digits to survive the way to text and back.
void TExtendedComplexConstant::WriteToValue(IComplexValue* Value) const {
  Value->SetText(ExtendedToStr(FValue.Re), ExtendedToStr(FValue.Im));
}

THugeComplexConstant::THugeComplexConstant(int32_t Digits, long double Re)
    : TComplexConstant(fpHuge), FHugeComplexValue(std::make_unique<THugeComplex>(Digits)) {
  FHugeComplexValue->GetRe()->SetExtended(Re);
}

std::unique_ptr<THugeComplexConstant> THugeComplexConstant::CreateFromText(int32_t Digits, const std::string& ReText,
                                                                           const std::string& ImText) {
  // The zero is only a start value, since both parts are overwritten from the texts below.
  auto Constant = std::make_unique<THugeComplexConstant>(Digits, 0.0L);
  Constant->FHugeComplexValue->GetRe()->SetText(ReText);
  Constant->FHugeComplexValue->GetIm()->SetText(ImText);
  return Constant;
}

THugeComplexConstant::~THugeComplexConstant() = default;

bool THugeComplexConstant::IsEqual(const TConstant& Other) const {
  const auto* O = SameKind<THugeComplexConstant>(Other);
  return O != nullptr && O->FHugeComplexValue->GetRe()->IsEqual(*FHugeComplexValue->GetRe()) &&
         O->FHugeComplexValue->GetIm()->IsEqual(*FHugeComplexValue->GetIm());
}

void THugeComplexConstant::ReadFromValue(IComplexValue* Value) {
  FHugeComplexValue->GetRe()->SetText(Value->GetRealText());
  FHugeComplexValue->GetIm()->SetText(Value->GetImagText());
}

void THugeComplexConstant::WriteToValue(IComplexValue* Value) const {
  Value->SetText(FHugeComplexValue->GetRe()->GetText(), FHugeComplexValue->GetIm()->GetText());
}

// Configuration is read before the switch, so it may not be null even for types that ignore the
// precision.
std::unique_ptr<TConstant> CreateConstant(TVariableType Type, const TFloatConfiguration* Configuration,
                                          long double Value) {
  const TFloatPrecision Precision = Configuration->GetPrecision();
  switch (Type) {
    case tyComplex:
      // A precision other than double or extended falls through to the huge class, which also
      // needs the digit count. The cast rounds Value to double before the constant sees it.
      if (Precision == fpDouble) return std::make_unique<TDoubleComplexConstant>(static_cast<double>(Value));
      if (Precision == fpExtended) return std::make_unique<TExtendedComplexConstant>(Value);
      return std::make_unique<THugeComplexConstant>(Configuration->GetDigits(), Value);
    case tyFloat:
      if (Precision == fpDouble) return std::make_unique<TDoubleFloatConstant>(static_cast<double>(Value));
      if (Precision == fpExtended) return std::make_unique<TExtendedFloatConstant>(Value);
      return std::make_unique<THugeFloatConstant>(Configuration->GetDigits(), Value);
    // 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2. The rounded value has to fit in 32 bits,
    // since the cast defines no result beyond them.
    case tyInt:
      // The processor's rounding: to nearest, ties to even.
      return std::make_unique<TIntConstant>(static_cast<int32_t>(std::nearbyintl(Value)));
    case tyBool:
      return std::make_unique<TBoolConstant>(false);
    default:
      return std::make_unique<TColorConstant>();
  }
}

// The text is converted in the precision of the constant itself. A huge constant can so take a
// literal of 50 digits, of which a long double, as CreateConstant gets it, would hold only about
// 19.
std::unique_ptr<TConstant> CreateFloatConstantFromText(const TFloatConfiguration* Configuration,
                                                       const std::string& Text) {
  switch (Configuration->GetPrecision()) {
    case fpDouble:
      return TDoubleFloatConstant::CreateFromText(Text);
    case fpExtended:
      return TExtendedFloatConstant::CreateFromText(Text);
    default:
      return THugeFloatConstant::CreateFromText(Configuration->GetDigits(), Text);
  }
}

std::unique_ptr<TConstant> CreateComplexConstantFromText(const TFloatConfiguration* Configuration,
                                                         const std::string& ReText, const std::string& ImText) {
  switch (Configuration->GetPrecision()) {
    case fpDouble:
      return TDoubleComplexConstant::CreateFromText(ReText, ImText);
    case fpExtended:
      return TExtendedComplexConstant::CreateFromText(ReText, ImText);
    default:
      return THugeComplexConstant::CreateFromText(Configuration->GetDigits(), ReText, ImText);
  }
}

std::unique_ptr<TConstant> CreateComplexConstantFromValue(const TFloatConfiguration* Configuration,
                                                          IComplexValue* Value) {
  return CreateComplexConstantFromText(Configuration, Value->GetRealText(), Value->GetImagText());
}

// The lambdas capture nothing and get the configuration with each call, so the precision is chosen
// for each literal and not at installation.
void InstallLiteralConstantMakers() {
  TLiteralConstantFactory Factory;
  Factory.CreateBoolConstant = [](bool Value) -> std::unique_ptr<TConstant> {
    return std::make_unique<TBoolConstant>(Value);
  };
  Factory.CreateIntConstant = [](int32_t Value) -> std::unique_ptr<TConstant> {
    return std::make_unique<TIntConstant>(Value);
  };
  Factory.CreateNullConstant = []() -> std::unique_ptr<TConstant> { return std::make_unique<TNullConstant>(); };
  Factory.CreateFloatConstant = [](TFloatConfiguration* Configuration, const std::string& Text) {
    return CreateFloatConstantFromText(Configuration, Text);
  };
  Factory.CreateComplexConstant = [](TFloatConfiguration* Configuration, const std::string& ReText,
                                     const std::string& ImText) {
    return CreateComplexConstantFromText(Configuration, ReText, ImText);
  };
  SetLiteralConstantFactory(Factory);
}

// Each reader casts to a reference, so a constant of the wrong class ends in std::bad_cast and not
// in a misread value. The pointer itself has to be non-null, since it is dereferenced for the
// cast.
void InstallParamConstantReaders() {
  TParamConstantReaders Readers;
  Readers.GetBool = [](TConstant* Constant) { return dynamic_cast<TBoolConstant&>(*Constant).GetBoolValue(); };
  Readers.GetInt = [](TConstant* Constant) { return dynamic_cast<TIntConstant&>(*Constant).GetIntValue(); };
  Readers.GetColor = [](TConstant* Constant) { return dynamic_cast<TColorConstant&>(*Constant).GetColorValue(); };
  // The cast stops at the base class, and the virtual WriteToValue picks the precision: a double
  // constant hands over its 15-digit text, an extended one the number itself.
  Readers.WriteFloat = [](TConstant* Constant, IFloatValue* Value) {
    dynamic_cast<TFloatConstant&>(*Constant).WriteToValue(Value);
  };
  Readers.WriteComplex = [](TConstant* Constant, IComplexValue* Value) {
    dynamic_cast<TComplexConstant&>(*Constant).WriteToValue(Value);
  };
  RegisterParamConstantReaders(Readers);
}
