#include "general/GenValues.h"

#include <cassert>

#include "general/CommonUtils.h"

namespace {

bool ValuesIsDigit(char C) { return C >= '0' && C <= '9'; }

// A number text that also converts: the syntax alone lets an exponent or a
// digit string run past the extended range ("1e5000"), which would make the
// value unreadable later. Such a text is refused like any other non-number.
//
// The conversion goes through every digit in 80-bit arithmetic, which costs
// more than the rest of taking a long text (an explored value has hundreds
// of digits). Where the digits alone show that it cannot leave the range it
// is skipped: at most 4000 significant digits (the conversion's accumulator
// stays below 10^4000), and a scale and a magnitude within 10^+-4000.
bool ClearlyReadableFloatText(std::string_view Text) {
  if (Text.find('.') != std::string_view::npos && FormatSettings.DecimalSeparator != '.') return false;
  size_t I = Text.empty() || (Text[0] != '+' && Text[0] != '-') ? 0 : 1;
  int64_t Significant = 0, Scale = 0;
  bool InFraction = false;
  for (; I < Text.size() && Text[I] != 'e' && Text[I] != 'E'; ++I) {
    if (Text[I] == '.') {
      InFraction = true;
      continue;
    }
    if (Significant > 0 || Text[I] != '0') ++Significant;
    if (InFraction) --Scale;
  }
  if (I < Text.size()) {
    std::string_view Exponent = Text.substr(I + 1);
    const bool Minus = !Exponent.empty() && Exponent[0] == '-';
    if (!Exponent.empty() && (Exponent[0] == '+' || Exponent[0] == '-')) Exponent.remove_prefix(1);
    if (Exponent.size() > 5) return false;
    int64_t E = 0;
    for (const char C : Exponent) E = E * 10 + (C - '0');
    Scale += Minus ? -E : E;
  }
  constexpr int64_t Limit = 4000;
  return Significant <= Limit && Scale >= -Limit && Scale <= Limit && Significant + Scale <= Limit;
}

bool IsReadableFloatText(const std::string& Text) {
  if (!IsFloatText(Text)) return false;
  if (ClearlyReadableFloatText(Text)) return true;
  long double Value;
  return TextToExtended(Text, Value, FormatSettings);
}

}  // namespace

bool IsFloatText(std::string_view Text) {
  const size_t Len = Text.size();
  size_t I = 0;
  if (I < Len && (Text[I] == '+' || Text[I] == '-')) ++I;
  size_t Digits = 0;
  while (I < Len && ValuesIsDigit(Text[I])) ++I, ++Digits;
  if (I < Len && Text[I] == '.') {
    ++I;
    while (I < Len && ValuesIsDigit(Text[I])) ++I, ++Digits;
  }
  if (Digits == 0) return false;
  if (I < Len && (Text[I] == 'E' || Text[I] == 'e')) {
    ++I;
    if (I < Len && (Text[I] == '+' || Text[I] == '-')) ++I;
    if (I == Len || !ValuesIsDigit(Text[I])) return false;
    while (I < Len && ValuesIsDigit(Text[I])) ++I;
  }
  return I == Len;
}

// TOrdinalValue

TOrdinalValue::TOrdinalValue(int32_t Min, int32_t Max, int32_t Value)
    : FMax(Max), FMin(Min), FValue(ClampInteger(Value, Min, Max)) {}

void TOrdinalValue::SetValue(int32_t V) {
  if (V == FValue || !IsValidValue(V)) return;
  FValue = V;
  if (FOnChange) FOnChange(this);
}

void TOrdinalValue::Assign(TOrdinalValue* Source) {
  assert(Source && "Assign needs a source");
  SetValue(Source->GetValue());
}

// TFloatValue

long double TFloatValue::GetValue() { return StrToExtended(FText); }

bool TFloatValue::IsValidText(const std::string& T) {
  if (!IsReadableFloatText(T)) return false;
  bool Valid = true;
  if (FOnValidate) FOnValidate(this, T, Valid);
  return Valid;
}

void TFloatValue::SetValue(long double X) { SetText(ExtendedToStr(X)); }

void TFloatValue::SetText(const std::string& T) {
  if (T == FText || !IsValidText(T)) return;
  FText = T;
  if (FOnChange) FOnChange(this);
}

void TFloatValue::Assign(IFloatValue* Source) {
  assert(Source && "Assign needs a source");
  SetText(Source->GetText());
}

void TFloatValue::AssignTo(IFloatValue* Dest) {
  assert(Dest && "AssignTo needs a destination");
  Dest->SetText(FText);
}

// TComplexValue

void TComplexValue::Refresh() {
  if (FOnRefresh) FOnRefresh(this);
}

std::string TComplexValue::GetImagText() {
  Refresh();
  return FImagText;
}

std::string TComplexValue::GetRealText() {
  Refresh();
  return FRealText;
}

long double TComplexValue::GetImag() { return StrToExtended(GetImagText()); }

long double TComplexValue::GetReal() { return StrToExtended(GetRealText()); }

bool TComplexValue::IsValidImagText(const std::string& T) { return IsReadableFloatText(T); }

bool TComplexValue::IsValidRealText(const std::string& T) { return IsReadableFloatText(T); }

void TComplexValue::SetImag(long double X) { SetImagText(ExtendedToStr(X)); }

void TComplexValue::SetReal(long double X) { SetRealText(ExtendedToStr(X)); }

void TComplexValue::SetImagText(const std::string& T) { SetText(GetRealText(), T); }

void TComplexValue::SetRealText(const std::string& T) { SetText(T, GetImagText()); }

void TComplexValue::SetText(const std::string& RealText, const std::string& ImagText) {
  // Copies: the arguments may be this object's own texts, which OnRefresh
  // and the assignments below change.
  std::string R = RealText, I = ImagText;
  Refresh();
  if (R == FRealText && I == FImagText) return;
  if (!IsReadableFloatText(R) || !IsReadableFloatText(I)) return;
  FRealText = std::move(R);
  FImagText = std::move(I);
  if (FOnChange) FOnChange(this);
}

void TComplexValue::Assign(IComplexValue* Source) {
  assert(Source && "Assign needs a source");
  std::string I = Source->GetImagText();
  std::string R = Source->GetRealText();
  SetText(R, I);
}

void TComplexValue::AssignTo(IComplexValue* Dest) {
  assert(Dest && "AssignTo needs a destination");
  Refresh();
  Dest->SetText(FRealText, FImagText);
}
