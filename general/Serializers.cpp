#include "general/Serializers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The resolution that pixel values refer to when none was stored.
constexpr int32_t DefaultDpi = 96;
// Marks an absent pixel value: no real length is this large.
constexpr int32_t PixelsAbsent = 2147483647;

// Headless stand-in of the screen's pixels per inch until the windowing port
// supplies a screen object.
int32_t ScreenPixelsPerInch() { return DefaultDpi; }

std::string FloatText(long double Value) { return Format("%.15g", {Value}); }

// Decimal float text as the settings store keeps it: blanks around, an
// optional sign, digits with an optional "." and an optional exponent.
// Anything else (hexadecimal, "inf", "nan", a ",") is no number.
bool TryTextToFloat(const std::string& Text, long double& Value) {
  size_t I = 0, N = Text.size();
  while (I < N && Text[I] == ' ') ++I;
  while (N > I && Text[N - 1] == ' ') --N;
  const size_t Start = I;
  if (I < N && (Text[I] == '+' || Text[I] == '-')) ++I;
  size_t Digits = 0;
  while (I < N && std::isdigit(static_cast<unsigned char>(Text[I]))) ++I, ++Digits;
  if (I < N && Text[I] == '.') {
    ++I;
    while (I < N && std::isdigit(static_cast<unsigned char>(Text[I]))) ++I, ++Digits;
  }
  if (Digits == 0) return false;
  if (I < N && (Text[I] == 'e' || Text[I] == 'E')) {
    ++I;
    if (I < N && (Text[I] == '+' || Text[I] == '-')) ++I;
    size_t ExpDigits = 0;
    while (I < N && std::isdigit(static_cast<unsigned char>(Text[I]))) ++I, ++ExpDigits;
    if (ExpDigits == 0) return false;
  }
  if (I != N) return false;
  // The C locale fixes "." as the separator whatever the process locale is.
  static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string Number = Text.substr(Start, N - Start);
  Value = strtold_l(Number.c_str(), nullptr, CLocale);
  return true;
}

// a * b / c in 64 bits, truncated toward zero; c is never 0 here. A stored
// value whose rescaled length leaves the 32-bit range is clamped to it, so
// that odd stored settings never stop a load.
int32_t ScalePixels(int32_t A, int32_t B, int32_t C) {
  const int64_t Q = static_cast<int64_t>(A) * B / C;
  return static_cast<int32_t>(std::clamp<int64_t>(Q, INT32_MIN, INT32_MAX));
}

}  // namespace

TSettingSerializer::TSettingSerializer()
    : FDpiValueName("StoredDpi"), FCurrentDpi(ScreenPixelsPerInch()), FStoredDpi(0) {}

long double TSettingSerializer::SerializeFloat(const std::string& Name, long double Value, long double Default) {
  const std::string R = SerializeString(Name, FloatText(Value), FloatText(Default));
  long double Result;
  return TryTextToFloat(R, Result) ? Result : Default;
}

int32_t TSettingSerializer::SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) {
  const std::string R = SerializeString(Name, IntToStr(Value), IntToStr(Default));
  int32_t Result;
  return TryStrToInt(R, Result) ? Result : Default;
}

bool TSettingSerializer::SerializeBool(const std::string& Name, bool Value, bool Default) {
  return SerializeInteger(Name, Value ? 1 : 0, Default ? 1 : 0) != 0;
}

int32_t TSettingSerializer::SerializePixels(const std::string& Name, int32_t Value, int32_t Default) {
  if (FStoredDpi == 0) {
    FStoredDpi = SerializeInteger(FDpiValueName, FCurrentDpi, DefaultDpi);
    // A stored 0 would make every pixel value a division by zero.
    if (FStoredDpi == 0) FStoredDpi = DefaultDpi;
  }
  const int32_t V = SerializeInteger(Name, Value, PixelsAbsent);
  if (V == PixelsAbsent) return Default;
  return ScalePixels(V, FCurrentDpi, FStoredDpi);
}

void TStructuredSerializer::SerializeObject(const std::string& Name, TSerializeMethod Method) {
  TObjectCallbackHandler Handler(Method);
  try {
    SerializeList(Name, TSerializeListCallback(&Handler, &TObjectCallbackHandler::ListCallback));
  } catch (...) {
    // A read that raised still leaves the object reset, not half-loaded.
    Handler.Finish();
    throw;
  }
  Handler.Finish();
}

long double TDefaultReader::SerializeFloat(const std::string&, long double, long double Default) { return Default; }

int32_t TDefaultReader::SerializeInteger(const std::string&, int32_t, int32_t Default) { return Default; }

std::string TDefaultReader::SerializeString(const std::string&, const std::string&, const std::string& Default) {
  return Default;
}

void TDefaultReader::SerializeList(const std::string&, TSerializeListCallback Callback) {
  int32_t Count = 0;
  Callback(slClear, nullptr, 0, Count);
}

TDefaultReader* DefaultReader() { return &GetModuleObject<TDefaultReader>(); }

TObjectCallbackHandler::TObjectCallbackHandler(TSerializeMethod Method) : FMethod(Method) {}

TObjectCallbackHandler::~TObjectCallbackHandler() {
  // A destructor must not raise; owners that want the reset's errors call
  // Finish themselves first.
  try {
    Finish();
  } catch (...) {
  }
}

void TObjectCallbackHandler::Finish() {
  if (!FResetPending) return;
  FResetPending = false;
  FMethod(DefaultReader());
}

void TObjectCallbackHandler::ListCallback(TSerializeListAction Action, TStructuredSerializer* Serializer, int32_t,
                                          int32_t& Count) {
  switch (Action) {
    case slClear:
      FResetPending = true;
      break;
    case slGetCount:
      Count = 1;
      break;
    case slRead:
    case slWrite:
      FMethod(Serializer);
      FResetPending = false;
      break;
  }
}

TAutoSerializer::TAutoSerializer(std::unique_ptr<TStructuredSerializer> Serializer)
    : FSerializer(std::move(Serializer)) {}
