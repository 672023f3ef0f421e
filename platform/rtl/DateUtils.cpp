/*
 * Converts between calendar dates, clock times and the double day count, and writes such values as
 * text by pattern. Encoding a date goes through DayNumber and decoding one through CivilFromDays,
 * with DateDelta and UnixDay shifting the count to the origin each needs. FormatDateTime, and
 * DateTimeToStr through it, leave the work to FormatTo, which decodes the value and then walks the
 * pattern. Now and FileDateToDateTime break system seconds into local fields and encode those.
 */
#include "platform/rtl/DateUtils.h"

#include <cmath>
#include <ctime>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr int32_t MaxDateDay = 3652059;  // 31 December 9999, counted from 1 January 0001 as 1
constexpr int32_t UnixDay = 719163;      // 1 January 1970, same count

// The leap days of the earlier years are I / 4 - I / 100 + I / 400; Before holds the days ahead of
// each month in a common year, so a leap year adds one from March on. 1 January 1970 gives 718685
// + 492 - 19 + 4 + 0 + 1 = 719163, which is UnixDay. Month must be 1..12, since it indexes Before.
int32_t DayNumber(int32_t Year, int32_t Month, int32_t Day) {
  static constexpr int32_t Before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int32_t I = Year - 1;
  int32_t T = I * 365 + I / 4 - I / 100 + I / 400 + Before[Month - 1] + Day;
  if (Month > 2 && IsLeapYear(Year)) ++T;
  return T;
}

// Proleptic Gregorian calendar from a day count relative to 1 January 1970
// (eras of 400 years starting on 1 March).
void CivilFromDays(int64_t Z, int32_t& Year, int32_t& Month, int32_t& Day) {
  // Moves the origin to 1 March of year 0, so that a leap day is the last day of a counted year.
  Z += 719468;
  // Integer division truncates toward zero; lowering a negative Z first gives the floor, which
  // keeps Doe within 0..146096.
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int64_t Doe = Z - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  // Mp counts months from March as 0; five of them span 153 days. 1 January 1970 has Doy 306, so
  // Mp is 10, Day 1 and Month 1, and the year goes up by one because the counted year began the
  // March before.
  const int64_t Mp = (5 * Doy + 2) / 153;
  Day = static_cast<int32_t>(Doy - (153 * Mp + 2) / 5 + 1);
  Month = static_cast<int32_t>(Mp < 10 ? Mp + 3 : Mp - 9);
  Year = static_cast<int32_t>(Yoe + Era * 400 + (Month <= 2 ? 1 : 0));
}

// Digits is a minimum width: 5 with Digits 2 gives "05", while a longer number is written whole.
void AppendNumber(std::string& Out, int32_t Value, int Digits) {
  std::string S = std::to_string(Value);
  if (static_cast<int>(S.size()) < Digits) Out.append(Digits - S.size(), '0');
  Out += S;
}

char Lower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }

// Level is 0 for the caller's pattern and 1 for a pattern taken from the settings. At level 1 "c",
// "ddddd" and "t" write nothing, so a settings pattern that contains them cannot recurse without
// end.
void FormatTo(std::string& Out, std::string_view Pattern, TDateTime DateTime,
              const TFormatSettings& Settings, int Level) {
  uint16_t Year, Month, Day, Hour, Min, Sec, MSec;
  DecodeDate(DateTime, Year, Month, Day);
  DecodeTime(DateTime, Hour, Min, Sec, MSec);
  bool AfterHour = false;  // "m" right after an hour token means minutes
  size_t I = 0;
  while (I < Pattern.size()) {
    const char C = Pattern[I];
    const char L = Lower(C);
    size_t Count = 1;
    while (I + Count < Pattern.size() && Lower(Pattern[I + Count]) == L) ++Count;
    bool WasHour = false;
    switch (L) {
      case '"':
      case '\'': {
        // Without a closing quote the rest of the pattern is literal. The continue skips the
        // AfterHour update, so in "h'x'mm" the "mm" still means minutes.
        const size_t End = Pattern.find(C, I + 1);
        const size_t Stop = End == std::string_view::npos ? Pattern.size() : End;
        Out.append(Pattern.substr(I + 1, Stop - I - 1));
        I = End == std::string_view::npos ? Pattern.size() : End + 1;
        continue;
      }
      case 'd':
        // Takes five letters at a time, leaving further ones for the next round; "ddd" and "dddd"
        // write the day as "dd" does.
        if (Count >= 5) {
          Count = 5;
          if (Level == 0) FormatTo(Out, Settings.ShortDateFormat, DateTime, Settings, 1);
        } else {
          AppendNumber(Out, Day, Count >= 2 ? 2 : 1);
        }
        break;
      case 't':
        Count = Count >= 2 ? 2 : 1;
        if (Level == 0)
          FormatTo(Out, Count == 2 ? Settings.LongTimeFormat : Settings.ShortTimeFormat, DateTime, Settings, 1);
        break;
      case 'm': AppendNumber(Out, AfterHour ? Min : Month, Count >= 2 ? 2 : 1); break;
      case 'y':
        if (Count <= 2) AppendNumber(Out, Year % 100, 2);
        else AppendNumber(Out, Year, 4);
        break;
      case 'h': AppendNumber(Out, Hour, Count >= 2 ? 2 : 1); WasHour = true; break;
      case 'n': AppendNumber(Out, Min, Count >= 2 ? 2 : 1); break;
      case 's': AppendNumber(Out, Sec, Count >= 2 ? 2 : 1); break;
      case 'z': AppendNumber(Out, MSec, Count >= 3 ? 3 : 1); break;
      case 'c':
        Count = 1;
        // The settings' patterns do not expand "c" again.
        if (Level == 0) {
          FormatTo(Out, Settings.ShortDateFormat, DateTime, Settings, 1);
          if (Hour != 0 || Min != 0 || Sec != 0 || MSec != 0) {
            Out += ' ';
            FormatTo(Out, Settings.LongTimeFormat, DateTime, Settings, 1);
          }
        }
        break;
      case '/': Count = 1; Out += Settings.DateSeparator; break;
      case ':': Count = 1; Out += Settings.TimeSeparator; break;
      default: Count = 1; Out += C; break;
    }
    // Only a literal blank or separator may stand between an hour and its minutes.
    if (WasHour) AfterHour = true;
    else if (L == 'd' || L == 'm' || L == 'y' || L == 'n' || L == 's' || L == 'z' || L == 'c' || L == 't')
      AfterHour = false;
    I += Count;
  }
}

}  // namespace

bool IsLeapYear(int32_t Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int32_t DaysInAMonth(int32_t Year, int32_t Month) {
  static constexpr int32_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Days[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
}

bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > DaysInAMonth(Year, Month))
    return false;
  // 1 January 1900 is day 693596, so its date is 2. Date is left untouched when the check above
  // refuses.
  Date = DayNumber(Year, Month, Day) - DateDelta;
  return true;
}

TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
  TDateTime Result;
  if (!TryEncodeDate(Year, Month, Day, Result))
    throw EConvertError(Format("%d-%d-%d is not a valid date specification", {Year, Month, Day}));
  return Result;
}

bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    return false;
  // Whole seconds fit an int32_t; the factor 1000.0 moves on to double. 12:00 gives 43200000, and
  // so 0.5.
  Time = ((Hour * 60 + Min) * 60 + Sec) * 1000.0 + MSec;
  Time /= MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec) {
  TDateTime Result;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, Result))
    throw EConvertError(
        Format("%d:%d:%d.%d is not a valid time specification", {Hour, Min, Sec, MSec}));
  return Result;
}

void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
  Year = Month = Day = 0;
  // Also refuses NaN, so the truncation below stays defined.
  if (!(Date > -DateDelta && Date < MaxDateDay - DateDelta + 1)) return;
  // Truncation toward zero makes -1.25 day -1, 29 December 1899; its time is 06:00, as DecodeTime
  // takes the fraction without its sign.
  const int32_t T = static_cast<int32_t>(Date) + DateDelta;
  if (T < 1 || T > MaxDateDay) return;
  int32_t Y, M, D;
  CivilFromDays(T - UnixDay, Y, M, D);
  Year = static_cast<uint16_t>(Y);
  Month = static_cast<uint16_t>(M);
  Day = static_cast<uint16_t>(D);
}

void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
  double Fraction = std::fabs(Time - std::trunc(Time));
  if (!(Fraction >= 0)) Fraction = 0;  // NaN and infinities have no time of day
  // Most times have no exact binary fraction, so truncating could lose a millisecond.
  int32_t Ms = static_cast<int32_t>(std::nearbyint(Fraction * MSecsPerDay));
  if (Ms >= MSecsPerDay) Ms = MSecsPerDay - 1;
  Hour = static_cast<uint16_t>(Ms / 3600000);
  Min = static_cast<uint16_t>(Ms / 60000 % 60);
  Sec = static_cast<uint16_t>(Ms / 1000 % 60);
  MSec = static_cast<uint16_t>(Ms % 1000);
}

TDateTime Now() {
  timespec Ts{};
  clock_gettime(CLOCK_REALTIME, &Ts);
  std::tm Local{};
  localtime_r(&Ts.tv_sec, &Local);
  // A refused encoding leaves its part at this 0.
  TDateTime D = 0, T = 0;
  TryEncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, D);
  // A leap second shows as the 59th.
  TryEncodeTime(Local.tm_hour, Local.tm_min, Local.tm_sec > 59 ? 59 : Local.tm_sec,
                static_cast<int32_t>(Ts.tv_nsec / 1000000), T);
  return D + T;
}

std::string FormatDateTime(std::string_view Pattern, TDateTime DateTime,
                           const TFormatSettings& Settings) {
  std::string Out;
  FormatTo(Out, Pattern, DateTime, Settings, 0);
  return Out;
}

TDateTime FileDateToDateTime(int64_t FileDate) {
  const time_t Seconds = static_cast<time_t>(FileDate);
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  TDateTime D = 0, T = 0;
  TryEncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, D);
  TryEncodeTime(Local.tm_hour, Local.tm_min, Local.tm_sec > 59 ? 59 : Local.tm_sec, 0, T);
  return D + T;
}

std::string DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
  return FormatDateTime("c", DateTime, Settings);
}
