#pragma once
// Dates and times of the run-time layer: a TDateTime is a double counting days
// since 30 December 1899 (midnight); its fraction is the time of day.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/FormatSettings.h"

using TDateTime = double;

// Days from 1 January 0001 (day 1) to 30 December 1899.
constexpr int32_t DateDelta = 693594;
constexpr int32_t MSecsPerDay = 24 * 60 * 60 * 1000;

bool IsLeapYear(int32_t Year);
// 28..31; 0 for a month outside 1..12.
int32_t DaysInAMonth(int32_t Year, int32_t Month);

// Year 1..9999, Month 1..12, Day 1..days of the month; false otherwise.
bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date);
// Raises EConvertError "%d-%d-%d is not a valid date specification" (year,
// month, day) for a combination that is not a date.
TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day);

// Hour 0..23, Min and Sec 0..59, MSec 0..999; false otherwise.
bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time);
// Raises EConvertError "%d:%d:%d.%d is not a valid time specification".
TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec);

// The date part (truncated toward zero). Outside 1 January 0001 ..
// 31 December 9999, or for a NaN, all three are 0.
void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day);
// The time of day of the fraction, rounded to the millisecond (a fraction
// that rounds up to a whole day gives 23:59:59.999).
void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);

// The current local date and time.
TDateTime Now();

// Date and time text by pattern. Letters are matched without case:
//   d dd    day, without / with a leading zero
//   m mm    month; minutes when it follows an hour (h, hh) directly
//   yy yyyy year in two / four digits
//   h hh    hour (0..23); n nn minutes; s ss seconds
//   z zzz   milliseconds, without / with leading zeros
//   c       ShortDateFormat, then " " and LongTimeFormat unless the time is 00:00:00.000
//   ddddd   ShortDateFormat
//   t tt    ShortTimeFormat / LongTimeFormat
//   /  :    the date and the time separator of the settings
//   "..." '...' literal text; any other character stands for itself.
std::string FormatDateTime(std::string_view Pattern, TDateTime DateTime,
                           const TFormatSettings& Settings = FormatSettings);
// The run-time library's file date (seconds since 1970) as a local date and
// time.
TDateTime FileDateToDateTime(int64_t FileDate);
// FormatDateTime("c", ...).
std::string DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings = FormatSettings);
