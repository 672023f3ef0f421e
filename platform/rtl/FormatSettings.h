#pragma once
// Locale settings of the run-time layer for number and date text. The
// program's settings are fixed ("." as decimal separator) and never follow
// the C locale.

#include <string>

struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // Patterns of FormatDateTime; "c" is ShortDateFormat, then LongTimeFormat
  // when the time of day is not midnight.
  std::string ShortDateFormat = "m/d/yyyy";
  std::string ShortTimeFormat = "h:nn";
  std::string LongTimeFormat = "h:nn:ss";
};

// The default settings. Written only while the program starts (before other
// threads exist), read everywhere afterwards.
extern TFormatSettings FormatSettings;
