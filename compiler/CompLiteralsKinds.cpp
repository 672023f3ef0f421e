/*
 * Checks and keeps literal values, then turns them into constants of generated code through maker
 * functions that another module installs. SetText leaves the value as it was when it raises
 * ELiteralError. CreateConstant looks up its maker in one shared factory, which must be filled
 * before constants are asked for. Real and complex values stay text until then and are converted
 * with floating-point exceptions masked.
 */
#include "compiler/CompLiteralsKinds.h"

#include "general/GenUtils.h"
#include "general/GenValues.h"

namespace {

// A function-local static is created on first use, so start-up code of another module can install
// makers whatever the initialisation order.
TLiteralConstantFactory& LiteralConstantFactory() {
  static TLiteralConstantFactory Factory;
  return Factory;
}

// Slot selects one member of the factory, so a literal kind needs just its own maker and the
// others may stay null.
template <typename TMaker>
TMaker Maker(TMaker TLiteralConstantFactory::* Slot, const char* ClassName) {
  TMaker Result = LiteralConstantFactory().*Slot;
  if (Result == nullptr)
    throw ELiteralError(Format("%s.CreateConstant: Constants of generated code are not available", {ClassName}));
  return Result;
}

}  // namespace

TLiteralConstantFactory SetLiteralConstantFactory(const TLiteralConstantFactory& Factory) {
  // The old factory is copied before the assignment overwrites it. The slots are replaced
  // together, so a maker left null in Factory is uninstalled.
  const TLiteralConstantFactory Previous = LiteralConstantFactory();
  LiteralConstantFactory() = Factory;
  return Previous;
}

// TBoolLiteral

std::string TBoolLiteral::GetText() const { return FValue ? "True" : "False"; }

void TBoolLiteral::SetText(const std::string& Text) {
  if (SameText(Text, "True")) FValue = true;
  else if (SameText(Text, "False")) FValue = false;
  else throw ELiteralError("TBoolLiteral.SetText: Invalid value");
}

std::unique_ptr<TConstant> TBoolLiteral::CreateConstant(TFloatConfiguration*) {
  return Maker(&TLiteralConstantFactory::CreateBoolConstant, "TBoolLiteral")(FValue);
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
  return Maker(&TLiteralConstantFactory::CreateIntConstant, "TIntLiteral")(FValue);
}

// The subtraction is unsigned because negating the lowest int32_t would overflow, which is
// undefined for signed numbers: 5 gives 4294967291, which converts to -5, and -2147483648 gives
// itself.
void TIntLiteral::Invert() { FValue = static_cast<int32_t>(0u - static_cast<uint32_t>(FValue)); }

// TFloatLiteral

void TFloatLiteral::SetText(const std::string& Text) {
  if (!IsFloatText(Text)) throw ELiteralError("TFloatLiteral.SetText: Invalid value");
  FText = Text;
}

std::unique_ptr<TConstant> TFloatLiteral::CreateConstant(TFloatConfiguration* Configuration) {
  const auto Create = Maker(&TLiteralConstantFactory::CreateFloatConstant, "TFloatLiteral");
  // Converted with every exception masked: an overflowing or tiny number
  // gives infinity or zero instead of a trap in the compiling thread.
  TMaskedFPU Masked;
  return Create(Configuration, FText);
}

// "1.5" becomes "-1.5" and then "1.5" again, but "+2" becomes "-2" and then "2": the plus sign is
// not restored.
void TFloatLiteral::Invert() {
  if (FText.empty()) return;
  // Putting "-" in front of an explicit "+" would give "-+1", which is no
  // number; the sign is replaced instead.
  if (FText[0] == '-') FText.erase(0, 1);
  else if (FText[0] == '+') FText[0] = '-';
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
    // These tests keep the lengths below from going negative. With "(1, -2)" Comma is 2, the real
    // part is the one character from position 1, and the imaginary part is the 7 - 2 - 2 = 3
    // characters behind the comma, trimmed to "-2".
    if (Text.size() < 2 || Text.back() != ')' || Comma == std::string::npos) throw ELiteralError(Invalid);
    // The imaginary part is set last, so a rejected one never changed; only
    // the real part needs its text back.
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
  // "2.5i" gives the parts "0" and "2.5", while "2.5" gives "2.5" and "0". Blanks are not trimmed
  // here, unlike in the bracketed form.
  if (Text.back() == 'i' || Text.back() == 'I') {
    Real = "0";
    Imag = Text.substr(0, Text.size() - 1);
  }
  if (!IsFloatText(Real) || !IsFloatText(Imag)) throw ELiteralError(Invalid);
  FReal->SetText(Real);
  FImag->SetText(Imag);
}

std::unique_ptr<TConstant> TComplexLiteral::CreateConstant(TFloatConfiguration* Configuration) {
  const auto Create = Maker(&TLiteralConstantFactory::CreateComplexConstant, "TComplexLiteral");
  TMaskedFPU Masked;
  return Create(Configuration, FReal->GetText(), FImag->GetText());
}

void TComplexLiteral::Invert() {
  FReal->Invert();
  FImag->Invert();
}

void TComplexLiteral::AssignTo(IComplexValue& Value) const { Value.SetText(FReal->GetText(), FImag->GetText()); }

// TNullLiteral

void TNullLiteral::SetText(const std::string&) { throw ELiteralError("TNullLiteral.SetText: Invalid operation"); }

std::unique_ptr<TConstant> TNullLiteral::CreateConstant(TFloatConfiguration*) {
  return Maker(&TLiteralConstantFactory::CreateNullConstant, "TNullLiteral")();
}

void TNullLiteral::Invert() { throw ELiteralError("TNullLiteral.Invert: Invalid operation"); }
