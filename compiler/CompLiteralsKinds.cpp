#include "compiler/CompLiteralsKinds.h"

#include "general/GenValues.h"

namespace {

[[noreturn]] void ConstantsNotAvailable(const char* ClassName) {
  throw ELiteralError(Format("%s.CreateConstant: Constants of generated code are not available", {ClassName}));
}

}  // namespace

// TBoolLiteral

std::string TBoolLiteral::GetText() const { return FValue ? "True" : "False"; }

void TBoolLiteral::SetText(const std::string& Text) {
  if (SameText(Text, "True")) FValue = true;
  else if (SameText(Text, "False")) FValue = false;
  else throw ELiteralError("TBoolLiteral.SetText: Invalid value");
}

std::unique_ptr<TConstant> TBoolLiteral::CreateConstant(TFloatConfiguration*) {
  ConstantsNotAvailable("TBoolLiteral");
}

void TBoolLiteral::Invert() { throw ELiteralError("TBoolLiteral.Invert: Invalid operation"); }

// TIntLiteral

std::string TIntLiteral::GetText() const { return IntToStr(FValue); }

void TIntLiteral::SetText(const std::string& Text) {
  int32_t Value = 0;
  if (!TryStrToInt(Text, Value)) throw ELiteralError("TIntLiteral.SetText: Invalid value");
  FValue = Value;
}

std::unique_ptr<TConstant> TIntLiteral::CreateConstant(TFloatConfiguration*) {
  ConstantsNotAvailable("TIntLiteral");
}

void TIntLiteral::Invert() { FValue = static_cast<int32_t>(0u - static_cast<uint32_t>(FValue)); }

// TFloatLiteral

void TFloatLiteral::SetText(const std::string& Text) {
  if (!IsFloatText(Text)) throw ELiteralError("TFloatLiteral.SetText: Invalid value");
  FText = Text;
}

std::unique_ptr<TConstant> TFloatLiteral::CreateConstant(TFloatConfiguration*) {
  ConstantsNotAvailable("TFloatLiteral");
}

void TFloatLiteral::Invert() {
  if (FText.empty()) return;
  if (FText[0] == '-') FText.erase(0, 1);
  else FText.insert(0, "-");
}

// TComplexLiteral

TComplexLiteral::TComplexLiteral()
    : TLiteral(tyComplex), FReal(std::make_unique<TFloatLiteral>()), FImag(std::make_unique<TFloatLiteral>()) {}

std::string TComplexLiteral::GetText() const { return "(" + FReal->GetText() + "," + FImag->GetText() + ")"; }

void TComplexLiteral::SetText(const std::string& Text) {
  static const char* const Invalid = "TComplexLiteral.SetText: Invalid value";
  if (Text.empty()) throw ELiteralError(Invalid);
  if (Text[0] == '(') {
    const size_t Comma = Text.find(',');
    if (Text.back() != ')' || Text.size() < 2 || Comma == std::string::npos) throw ELiteralError(Invalid);
    const std::string OldReal = FReal->GetText();
    try {
      FReal->SetText(Trim(Text.substr(1, Comma - 1)));
      FImag->SetText(Trim(Text.substr(Comma + 1, Text.size() - Comma - 2)));
    } catch (const ELiteralError&) {
      FReal->SetText(OldReal);
      throw ELiteralError(Invalid);
    }
    return;
  }
  // Both parts are checked before either changes.
  std::string Real = Text, Imag = "0";
  if (Text.back() == 'i' || Text.back() == 'I') {
    Real = "0";
    Imag = Text.substr(0, Text.size() - 1);
  }
  if (!IsFloatText(Real) || !IsFloatText(Imag)) throw ELiteralError(Invalid);
  FReal->SetText(Real);
  FImag->SetText(Imag);
}

std::unique_ptr<TConstant> TComplexLiteral::CreateConstant(TFloatConfiguration*) {
  ConstantsNotAvailable("TComplexLiteral");
}

void TComplexLiteral::Invert() {
  FReal->Invert();
  FImag->Invert();
}

void TComplexLiteral::AssignTo(IComplexValue& Value) const { Value.SetText(FReal->GetText(), FImag->GetText()); }
