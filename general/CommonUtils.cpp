/*
 * Converts 80-bit extended floating-point values and dates to and from text, and adds small
 * helpers for clamping, searching, splitting and captions. On the way out, the ExtendedToStr
 * functions go through FormatGeneral, which has ExtendedToDecimal produce rounded digits and a
 * decimal exponent and then only lays them out. On the way in, TextToExtended gathers digits into
 * an integer and scales it once, while a TX87Guard watches the floating-point flags. Both
 * directions scale through Power10 and its tables. The overloads without a settings argument read
 * the decimal separator from the shared FormatSettings.
 */
#include "general/CommonUtils.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/SysUtils.h"

#if !(defined(__x86_64__) || defined(__i386__))
#include <cfenv>
#endif

// ExtendedToDecimal and ExtendedToHex copy raw bytes out of a long double, so they depend on this
// layout: 8 bytes of mantissa followed by 2 bytes of sign and exponent.
static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64,
              "extended values are the 80-bit x87 format");

namespace {

// Powers of ten, each correctly rounded to extended precision (exact up to 1e27).
constexpr long double PowersLow[32] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L,
    1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L,
    1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L};
// Entry K holds 10^(32 * (K + 1)). There is no entry for a factor of 1, so ScaleUp skips the
// multiplication when its index would be -1.
constexpr long double PowersMid[15] = {1e32L,  1e64L,  1e96L,  1e128L, 1e160L,
                                       1e192L, 1e224L, 1e256L, 1e288L, 1e320L,
                                       1e352L, 1e384L, 1e416L, 1e448L, 1e480L};
// Entry K holds 10^(512 * (K + 1)); the ninth and last one is what limits ScaleUp to N below 5120.
constexpr long double PowersHigh[9] = {1e512L,  1e1024L, 1e1536L, 1e2048L, 1e2560L,
                                       1e3072L, 1e3584L, 1e4096L, 1e4608L};
constexpr int MaxFinitePower = 4932;  // 10^4933 overflows the extended range

// Value x 10^N for 0 <= N < 5120 by at most three multiplications; the
// largest factor first, so a subnormal Value is lifted before it is rounded.
long double ScaleUp(long double Value, unsigned N) {
  // N is split by its bits into multiples of 512, multiples of 32 and a rest below 32. For N =
  // 1000 that is 10^512, then 10^480, then 10^8.
  if (N >> 9) Value *= PowersHigh[(N >> 9) - 1];
  if ((N >> 5) & 15) Value *= PowersMid[((N >> 5) & 15) - 1];
  return Value * PowersLow[N & 31];
}

// Value x 10^Power in extended precision. A negative power divides by the
// power of ten, in steps where that power would not be finite, so a
// small result underflows toward zero instead of failing.
long double Power10(long double Value, int64_t Power) {
  if (Power >= 0) {
    // From 5120 on, N >> 9 would index past the end of PowersHigh, so ScaleUp must not be called.
    // A zero Value stays zero here.
    if (Power >= 5120) return Value * PowersHigh[8] * PowersHigh[8];  // overflows, flag set
    return ScaleUp(Value, static_cast<unsigned>(Power));
  }
  int64_t N = -Power;
  // For Power = -5000 the loop divides once by 1e4096 and leaves N = 904 for the final division.
  // Stopping at zero keeps a hugely negative power from looping on for nothing.
  while (N > MaxFinitePower) {
    Value /= PowersHigh[7];
    N -= 4096;
    if (Value == 0) return Value;
  }
  return Value / ScaleUp(1.0L, static_cast<unsigned>(N));
}

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The 18 decimal digits of N < 10^18, with leading zeros.
void Write18Digits(uint64_t N, char* Out) {
  // Filled from the right, two digits per division: a number ending in 78 puts "78" at positions
  // 16 and 17 first. Nine rounds cover all 18 positions, which is where the leading zeros come
  // from. No terminator is written.
  for (int I = 16; I >= 0; I -= 2) {
    const unsigned Pair = static_cast<unsigned>(N % 100);
    N /= 100;
    Out[I] = DigitPairs[2 * Pair];
    Out[I + 1] = DigitPairs[2 * Pair + 1];
  }
}

// Lays out the digits D and exponent E of ExtendedToDecimal, which stand for 0.D x 10^E. Precision
// is held to 2..18, so the 19 passed by ExtendedToStr means all 18 digits available.
std::string FormatGeneral(long double Value, int Precision, char Separator) {
  if (Precision < 2) Precision = 2;
  if (Precision > 18) Precision = 18;
  TDecimalRecord Rec;
  // With 9999 decimals the Decimals limit never takes effect, and Precision alone decides where
  // the value is rounded.
  ExtendedToDecimal(Value, Precision, 9999, Rec);
  char Buffer[48];
  char* P = Buffer;
  if (Rec.Negative) *P++ = '-';
  if (Rec.Exponent == TDecimalRecord::ExponentInfinity || Rec.Exponent == TDecimalRecord::ExponentNaN) {
    std::memcpy(P, Rec.Exponent == TDecimalRecord::ExponentNaN ? "NAN" : "INF", 3);
    return std::string(Buffer, P + 3);
  }
  const char* D = Rec.Digits;
  const int Count = static_cast<int>(std::strlen(D));
  const int E = Rec.Exponent;
  // Scientific form is for numbers with more whole digits than Precision or with more than three
  // zeros after the point. 0.00012 has digits "12" and E = -3 and stays fixed; 0.000012 has E = -4
  // and becomes 1.2E-5.
  if (E > Precision || E < -3) {
    *P++ = D[0];
    if (Count > 1) {
      *P++ = Separator;
      std::memcpy(P, D + 1, Count - 1);
      P += Count - 1;
    }
    *P++ = 'E';
    // One digit stands before the separator here, while E counts from in front of all digits,
    // hence the minus one.
    int X = E - 1;
    if (X < 0) {
      *P++ = '-';
      X = -X;
    }
    char Tmp[12];
    int N = 0;
    do {
      Tmp[N++] = static_cast<char>('0' + X % 10);
      X /= 10;
    } while (X != 0);
    while (N > 0) *P++ = Tmp[--N];
  } else if (E <= 0) {
    *P++ = '0';
    // Zero arrives with no digits and E = 0, so it ends as a plain "0" without a separator.
    if (Count > 0) {
      *P++ = Separator;
      std::memset(P, '0', -E);
      P += -E;
      std::memcpy(P, D, Count);
      P += Count;
    }
  } else {
    const int Whole = E < Count ? E : Count;
    std::memcpy(P, D, Whole);
    P += Whole;
    // Trailing zeros were stripped from the digits, so whole numbers get them back: 1200 arrives
    // as "12" with E = 4 and needs two zeros.
    if (E > Count) {
      std::memset(P, '0', E - Count);
      P += E - Count;
    }
    if (Count > E) {
      *P++ = Separator;
      std::memcpy(P, D + E, Count - E);
      P += Count - E;
    }
  }
  return std::string(Buffer, P);
}

// The x87 unit's state for reading: all exceptions masked, 64-bit precision,
// round to nearest; the caller's control word comes back at the end.
#if defined(__x86_64__) || defined(__i386__)
class TX87Guard {
public:
  TX87Guard() {
    asm volatile("fnstcw %0" : "=m"(FSaved));
    // Only exception masks, precision and rounding matter (bit 12 is ignored).
    if ((FSaved & 0x0F3F) != (ReadControl & 0x0F3F)) {
      const uint16_t CW = ReadControl;
      asm volatile("fldcw %0" : : "m"(CW));
      FChanged = true;
    }
    // The exception flags are sticky; clearing them here means Failed reports only what happened
    // during this guard's lifetime.
    asm volatile("fnclex" : : : "memory");
  }
  ~TX87Guard() {
    if (FChanged) asm volatile("fldcw %0" : : "m"(FSaved));
  }
  // True when the invalid-operation or the overflow flag is set once Value
  // has been computed; the flags are cleared.
  bool Failed(long double& Value) {
    // Value is an operand of the instruction so that its computation is finished and stored before
    // the status word is read. Underflow is not among the tested bits, so a number too small to
    // represent reads as zero or a subnormal rather than as a failure.
    uint16_t SW;
    asm volatile("fnstsw %0\n\tfnclex" : "=m"(SW), "+m"(Value));
    return (SW & (0x01 | 0x08)) != 0;
  }

private:
  static constexpr uint16_t ReadControl = 0x133F;
  uint16_t FSaved = 0;
  bool FChanged = false;
};
#else
// The same interface on top of the standard floating-point environment. It only clears and tests
// flags; precision and rounding stay as the caller has them.
class TX87Guard {
public:
  TX87Guard() { std::feclearexcept(FE_ALL_EXCEPT); }
  bool Failed(long double& Value) {
    // The volatile copy forces the value to be computed before the flags are tested.
    volatile long double Forced = Value;
    (void)Forced;
    const bool Bad = std::fetestexcept(FE_INVALID | FE_OVERFLOW) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    return Bad;
  }
};
#endif

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

const char* const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

[[noreturn]] void InvalidDate(const std::string& Text) {
  throw EConvertError(Format("'%s' is not a valid date", {Text}));
}

// Decimal digits from Pos on; saturates far beyond any date.
int32_t ReadNumber(std::string_view Text, size_t& Pos) {
  int32_t N = 0;
  while (Pos < Text.size() && IsDigit(Text[Pos])) {
    // The last digit is added at N = 99999999 at most, giving 999999999, which still fits. Further
    // digits are skipped over but not added. No digits at all gives 0, which EnglishTextToDate
    // takes as a missing number.
    if (N < 100000000) N = N * 10 + (Text[Pos] - '0');
    ++Pos;
  }
  return N;
}

}  // namespace

// Scales the value to an 18-digit integer, writes its digits, then rounds them as text to the
// tighter of two limits: Precision counts significant digits, Decimals counts digits after the
// point. The result stands for 0.Digits x 10^Exponent, without trailing zeros; infinity and NaN
// are told by special Exponent values and have no digits.
void ExtendedToDecimal(long double Value, int Precision, int Decimals, TDecimalRecord& Result) {
  uint64_t Mantissa;
  uint16_t SignExp;
  std::memcpy(&Mantissa, &Value, 8);
  std::memcpy(&SignExp, reinterpret_cast<const char*>(&Value) + 8, 2);
  const int Biased = SignExp & 0x7FFF;
  Result.Negative = (SignExp & 0x8000) != 0;
  Result.Exponent = 0;
  Result.Digits[0] = 0;
  if (Biased == 0 && Mantissa == 0) return;
  const bool IntegerBit = (Mantissa >> 63) != 0;
  if (Biased == 0x7FFF || (Biased != 0 && !IntegerBit)) {
    // Only a mantissa of exactly the integer bit is an infinity; everything
    // else with the top exponent, and an unnormal (no integer bit), is no number.
    if (Biased == 0x7FFF && Mantissa == (uint64_t(1) << 63)) {
      Result.Exponent = TDecimalRecord::ExponentInfinity;
    } else {
      Result.Exponent = TDecimalRecord::ExponentNaN;
      Result.Negative = false;
    }
    return;
  }
  // Binary exponent of the leading bit; a subnormal counts from its top set bit.
  const int Binary = Biased != 0 ? Biased - 16383 : (63 - __builtin_clzll(Mantissa)) - 16445;
  // 19728 / 65536 is just below log10 2, so E is the decimal exponent or one off.
  int E = ((Binary * 19728) >> 16) + 1;
  const long double Abs = std::fabs(Value);
  long double X = std::rint(Power10(Abs, 18 - E));
  if (X < 1e17L) {
    // The estimate came out one too high: rescale so there are 18 significant digits.
    --E;
    X = std::rint(Power10(Abs, 18 - E));
  }
  // Reached when the estimate was one too low or when rounding gave a 19th digit. For 1000, Binary
  // is 9 and E starts as 3, so X is 1e18; it becomes 1e17 with E = 4, that is 0.1 x 10^4.
  if (X >= 1e18L) {
    X = std::rint(X / 10);
    ++E;
  }
  char* D = Result.Digits;
  Write18Digits(static_cast<uint64_t>(X), D);
  D[18] = 0;
  Result.Exponent = E;

  // Digits that Decimals lets through, counted from the first significant one. 0.004 has E = -2,
  // so with one decimal Wanted is -1 and the value becomes an unsigned zero. At exactly 0 the
  // first digit can still round up: 0.06 gives 0.1.
  const int64_t Wanted = static_cast<int64_t>(E) + Decimals;
  if (Wanted < 0) {
    Result.Exponent = 0;
    Result.Negative = false;
    D[0] = 0;
    return;
  }
  if (Precision < 0) Precision = 0;
  const int P = Wanted < Precision ? static_cast<int>(Wanted) : Precision;
  if (P < 18 && D[P] >= '5') {
    // Rounds up by cutting at P and carrying left; each 9 passed is cut off, so no trailing zeros
    // arise. 9.99 at two digits loses all its nines, becomes "1" and raises Exponent from 1 to 2,
    // which is 10.
    int I = P;
    for (;;) {
      D[I] = 0;
      if (--I < 0) {
        D[0] = '1';
        D[1] = 0;
        ++Result.Exponent;
        break;
      }
      if (D[I] != '9') {
        ++D[I];
        break;
      }
    }
  } else {
    int Len = P < 18 ? P : 18;
    while (Len > 0 && D[Len - 1] == '0') --Len;
    D[Len] = 0;
    if (Len == 0) Result.Negative = false;
  }
}

std::string ExtendedToStr(long double Value) { return ExtendedToStrPrec(Value, 19); }

std::string ExtendedToStrPrec(long double Value, int Precision) {
  return FormatGeneral(Value, Precision, FormatSettings.DecimalSeparator);
}

std::string ExtendedToStrFmt(long double Value, const TFormatSettings& Settings) {
  return FormatGeneral(Value, 19, Settings.DecimalSeparator);
}

// Accepts blanks, a sign, digits, the separator with more digits, an exponent and trailing blanks;
// anything left over makes it false. Value is written only on success. The guard is declared first
// so that it covers all the arithmetic, including an overflow while digits are gathered.
bool TextToExtended(std::string_view Text, long double& Value, const TFormatSettings& Settings) {
  TX87Guard Guard;
  const size_t Len = Text.size();
  size_t I = 0;
  while (I < Len && Text[I] == ' ') ++I;
  if (I == Len) return false;
  bool Minus = false;
  if (Text[I] == '+' || Text[I] == '-') {
    Minus = Text[I] == '-';
    if (++I == Len) return false;
  }
  long double V = 0;
  int64_t Exponent = 0;
  while (I < Len && IsDigit(Text[I])) V = V * 10 + (Text[I++] - '0');
  if (I < Len && Text[I] == Settings.DecimalSeparator) {
    ++I;
    // Fraction digits join the same integer and are made up for in Exponent, so only one scaling
    // is needed. "12.5E3" gives V = 125 and Exponent = -1 + 3 = 2, hence 12500.
    while (I < Len && IsDigit(Text[I])) {
      V = V * 10 + (Text[I++] - '0');
      --Exponent;
    }
  }
  if (I < Len && (Text[I] == 'E' || Text[I] == 'e')) {
    ++I;
    bool ExpMinus = false;
    if (I < Len && (Text[I] == '+' || Text[I] == '-')) ExpMinus = Text[I++] == '-';
    int32_t E = 0;
    while (I < Len && IsDigit(Text[I])) {
      E = E * 10 + (Text[I++] - '0');
      // The cap keeps E from overflowing however many exponent digits follow; they are still
      // consumed.
      if (E > 4999) E = 4999;
    }
    Exponent += ExpMinus ? -E : E;
  }
  while (I < Len && Text[I] == ' ') ++I;
  if (I != Len) return false;
  V = Power10(V, Exponent);
  if (Minus) V = -V;
  if (Guard.Failed(V)) return false;
  Value = V;
  return true;
}

long double StrToExtended(const std::string& Text) { return StrToExtendedFmt(Text, FormatSettings); }

long double StrToExtendedFmt(const std::string& Text, const TFormatSettings& Settings) {
  long double Value;
  if (!TextToExtended(Text, Value, Settings))
    throw EConvertError(Format("\"%s\" is an invalid float", {Text}));
  return Value;
}

std::string DateToMDY(TDateTime Date) {
  uint16_t Year, Month, Day;
  DecodeDate(Date, Year, Month, Day);
  return Format("%d/%d/%d", {Month, Day, Year});
}

std::string DateToEnglishText(TDateTime Date) {
  uint16_t Year, Month, Day;
  DecodeDate(Date, Year, Month, Day);
  // A date outside the calendar decodes as month 0, which has no name.
  const char* Name = Month >= 1 && Month <= 12 ? MonthNames[Month - 1] : "";
  return Format("%s %d, %d", {Name, Day, Year});
}

TDateTime StrToDateMDY(const std::string& Text) {
  try {
    const size_t First = Text.find('/');
    if (First == std::string::npos) InvalidDate(Text);
    const size_t Second = Text.find('/', First + 1);
    if (Second == std::string::npos) InvalidDate(Text);
    const int32_t Month = StrToInt(Text.substr(0, First));
    const int32_t Day = StrToInt(Text.substr(First + 1, Second - First - 1));
    const int32_t Year = StrToInt(Text.substr(Second + 1));
    return EncodeDate(Year, Month, Day);
  } catch (const EConvertError&) {
    // Whichever part was at fault, the caller gets one message that quotes the whole text.
    InvalidDate(Text);
  }
}

// Reads text such as "March 7, 2024", the form DateToEnglishText writes. Blanks and the comma are
// optional, and text after the year is ignored. Errors raised by EncodeDate are not reworded here,
// unlike in StrToDateMDY.
TDateTime EnglishTextToDate(const std::string& Text) {
  int32_t Month = 0;
  size_t Pos = 0;
  // No month name is the start of another, so the first match can be taken at once.
  for (int32_t M = 0; M < 12; ++M) {
    const size_t NameLen = std::strlen(MonthNames[M]);
    if (Text.size() >= NameLen && SameText(std::string_view(Text).substr(0, NameLen), MonthNames[M])) {
      Month = M + 1;
      Pos = NameLen;
      break;
    }
  }
  while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t')) ++Pos;
  const int32_t Day = ReadNumber(Text, Pos);
  while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t' || Text[Pos] == ',')) ++Pos;
  const int32_t Year = ReadNumber(Text, Pos);
  if (Month != 0 && Day != 0 && Year != 0) return EncodeDate(Year, Month, Day);
  InvalidDate(Text);
}

int32_t ClampInteger(int32_t Value, int32_t Min, int32_t Max) {
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return Value;
}

// Both tests look at the original Value, so crossed limits act differently than in ClampInteger: 0
// with Min 10 and Max 5 gives 10 here and 5 there. A NaN Value fails both tests and comes back
// unchanged.
long double ClampExtended(long double Value, long double Min, long double Max) {
  long double Result = Value;
  if (Value < Min) Result = Min;
  if (Value > Max) Result = Max;
  return Result;
}

// A comparison with NaN is false, so B is returned when either argument is NaN; MinExtended
// returns A in that case.
long double MaxExtended(long double A, long double B) { return A > B ? A : B; }

long double MinExtended(long double A, long double B) { return A > B ? B : A; }

long double ToExtended(long double Value) { return Value; }

// Runs from 0 at X = 0 through 0.5 at 0.5 to 1 at X = 1, with zero slope at both ends. X is not
// clamped, so the caller keeps it within 0..1.
double SmoothStep(double X) { return 3 * X * X - 2 * X * X * X; }

int32_t LastPos(std::string_view Sub, std::string_view Text) {
  return LastPosFrom(Sub, Text, static_cast<int32_t>(Text.size()));
}

// Positions count from 1 and 0 means not found; Limit is the highest position where a match may
// start. "ab" in "abcab" is found at 4, or at 1 with Limit 3.
int32_t LastPosFrom(std::string_view Sub, std::string_view Text, int32_t Limit) {
  // Signed 64-bit arithmetic lets a Sub longer than Text give a start of 0 or less, so the loop is
  // not entered.
  int64_t Start = static_cast<int64_t>(Text.size()) - static_cast<int64_t>(Sub.size()) + 1;
  if (Limit < Start) Start = Limit;
  for (; Start >= 1; --Start)
    if (Text.compare(Start - 1, Sub.size(), Sub) == 0) return static_cast<int32_t>(Start);
  return 0;
}

// Splits at the first Ch, which goes into neither part: "a=b=c" at '=' gives "a" and "b=c".
// Without Ch, Left gets the whole text, Right is emptied and the answer is false.
bool SplitAt(std::string_view Text, char Ch, std::string& Left, std::string& Right) {
  const size_t P = Text.find(Ch);
  if (P == std::string_view::npos) {
    // Left is assigned before Right is cleared because Text may be a view of Right.
    Left = std::string(Text);
    Right.clear();
    return false;
  }
  // Text may alias Left or Right: take both parts before assigning.
  std::string L(Text.substr(0, P)), R(Text.substr(P + 1));
  Left = std::move(L);
  Right = std::move(R);
  return true;
}

std::string ShowHideCaption(const std::string& Name, bool Hide) {
  return Format("%s %s", {Hide ? "Hide" : "Show", Name});
}

// Shows the bytes in memory order, lowest mantissa byte first: 1.0 gives "00 00 00 00 00 00 00 80
// FF 3F". Ten pairs and nine blanks make the 29 characters reserved.
std::string ExtendedToHex(long double Value) {
  unsigned char Bytes[10];
  std::memcpy(Bytes, &Value, 10);
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Out;
  Out.reserve(29);
  for (int I = 0; I < 10; ++I) {
    if (I > 0) Out += ' ';
    Out += Hex[Bytes[I] >> 4];
    Out += Hex[Bytes[I] & 15];
  }
  return Out;
}

std::string RectToStr(const TRect& Rect) {
  return Format("(%d, %d - %d, %d)", {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom});
}
