#pragma once
// Locale-independent text of numbers and dates, and the small numeric and
// text helpers the whole program shares. Real numbers are written and read
// by a decimal engine of our own for 80-bit extended values, so the text
// never depends on the C library's float formatting; only the decimal
// separator comes from the format settings.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"

// A number as decimal digits: the value is 0.d1d2d3... x 10^Exponent.
struct TDecimalRecord {
  static constexpr int32_t ExponentInfinity = 32767;
  static constexpr int32_t ExponentNaN = -32768;

  int32_t Exponent = 0;  // ExponentInfinity / ExponentNaN mark the special values
  bool Negative = false;  // the sign bit (kept for a negative zero)
  // Up to 18 ASCII digits, most significant first, no trailing zeros,
  // zero-terminated; empty for zero, an infinity and a NaN.
  char Digits[19] = {};
};

// Value rounded to 18 significant digits (ties to even), then rounded half
// up to at most Precision significant digits (0..18) and Decimals digits
// after the point.
void ExtendedToDecimal(long double Value, int Precision, int Decimals, TDecimalRecord& Result);

// General format: at most 18 significant digits, no trailing zeros, no plus
// sign, scientific form ("1.5E-7", "1E18") when the exponent is above the
// precision or below -3; "INF", "-INF", "NAN"; a negative zero gives "-0".
std::string ExtendedToStr(long double Value);
// The same with Precision (held within 2..18) significant digits.
std::string ExtendedToStrPrec(long double Value, int Precision);
std::string ExtendedToStrFmt(long double Value, const TFormatSettings& Settings);

// Reads blanks, an optional sign, digits with an optional decimal separator
// (no digit at all reads as 0) and an optional exponent ("E"/"e", optional
// sign, digits; beyond 4999 it is held at 4999), then blanks. False for any
// other text and when the value overflows the extended range. Never raises.
bool TextToExtended(std::string_view Text, long double& Value, const TFormatSettings& Settings);
// TextToExtended with the default settings; raises EConvertError
// "\"%s\" is an invalid float" on failure.
long double StrToExtended(const std::string& Text);
long double StrToExtendedFmt(const std::string& Text, const TFormatSettings& Settings);

// "1/5/2024": month, day and year without leading zeros.
std::string DateToMDY(TDateTime Date);
// "January 5, 2024".
std::string DateToEnglishText(TDateTime Date);
// Reads month/day/year; raises EConvertError "'%s' is not a valid date".
TDateTime StrToDateMDY(const std::string& Text);
// Reads "Month day, year" (month name without case, blanks, tabs and commas
// between the numbers). A date that does not exist raises EncodeDate's
// error; any other text EConvertError "'%s' is not a valid date".
TDateTime EnglishTextToDate(const std::string& Text);

// Value raised to Min, then lowered to Max (Max wins when Min > Max).
int32_t ClampInteger(int32_t Value, int32_t Min, int32_t Max);
// Min when Value < Min; Max when the original Value > Max; a NaN stays.
long double ClampExtended(long double Value, long double Min, long double Max);
// A when A > B, else B (B when unordered).
long double MaxExtended(long double A, long double B);
// B when A > B, else A (A when unordered).
long double MinExtended(long double A, long double B);
long double ToExtended(long double Value);
// 3X² - 2X³, not clamped.
double SmoothStep(double X);

// 1-based byte position of the last occurrence of Sub in Text; 0 when none.
int32_t LastPos(std::string_view Sub, std::string_view Text);
// The same, for an occurrence starting at or before byte position Limit.
int32_t LastPosFrom(std::string_view Sub, std::string_view Text, int32_t Limit);
// True with the parts before and after the first Ch; false with Left = Text
// and Right empty when Ch does not occur.
bool SplitAt(std::string_view Text, char Ch, std::string& Left, std::string& Right);

// "Show Layers" / "Hide Layers".
std::string ShowHideCaption(const std::string& Name, bool Hide);
// The ten bytes of the extended in memory order, "00 00 00 00 00 00 00 80 FF 3F" for 1.
std::string ExtendedToHex(long double Value);
// "(left, top - right, bottom)".
std::string RectToStr(const TRect& Rect);
