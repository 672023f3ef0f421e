/*
 * Converts between numbers and text and supplies the byte-wise string helpers of the run-time
 * layer. Format walks its pattern once, takes arguments in order and hands each value to a
 * file-local formatter; width padding comes last. The integer parsers all go through
 * TryStrToInt64, and the raising forms build their message with Format. Nothing is kept between
 * calls.
 */
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

void Abort() { throw EAbort(); }

namespace {

// Being noreturn, it lets TakeArg and the type switch in Format stop at a bad argument without
// inventing a value to go on with.
[[noreturn]] void FormatError(std::string_view Pattern) {
  throw EConvertError("Format '" + std::string(Pattern) + "' invalid or incompatible with argument");
}

// Significant decimal digits of |Value| rounded to Digits places, and the
// decimal exponent of the first digit (Value = d.ddd x 10^Exp10).
void DecimalDigits(long double Value, int Digits, std::string& Out, int& Exp10) {
  char Buffer[128];
  // At most 40 digits, a point and the exponent fit well inside Buffer.
  if (Digits < 1) Digits = 1;
  if (Digits > 40) Digits = 40;
  // Rounding may carry into the exponent: 9.99 with 2 digits prints as 1.0e+01, giving digits "10"
  // and Exp10 1.
  std::snprintf(Buffer, sizeof Buffer, "%.*Le", Digits - 1, std::fabs(Value));
  Out.clear();
  const char* P = Buffer;
  // Keeps digits only, so the decimal point is dropped whichever character the C locale uses.
  for (; *P && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9') Out += *P;
  Exp10 = (*P == 'e') ? std::atoi(P + 1) : 0;
}

// Callers pass only values that are not finite; anything that is not NaN is taken as an infinity.
// The sign of a NaN is dropped.
std::string SpecialFloat(long double Value) {
  if (std::isnan(Value)) return "NAN";
  return std::signbit(Value) ? "-INF" : "INF";
}

// 1234.5 with Precision 3 gives "1.23E+003". Negative zero gets no sign.
std::string FormatExponent(long double Value, int Precision) {
  if (!std::isfinite(Value)) return SpecialFloat(Value);
  std::string Digits;
  int Exp10 = 0;
  DecimalDigits(Value, Precision, Digits, Exp10);
  if (Value == 0) Exp10 = 0;
  std::string Result = std::signbit(Value) && Value != 0 ? "-" : "";
  Result += Digits[0];
  if (Digits.size() > 1) Result += "." + Digits.substr(1);
  char Exponent[16];
  std::snprintf(Exponent, sizeof Exponent, "E%c%03d", Exp10 < 0 ? '-' : '+', std::abs(Exp10));
  return Result + Exponent;
}

// Expects bare digits, so FormatFixed takes off sign and fraction first. A comma goes before each
// digit that has a multiple of three digits left from it on: "1234567" becomes "1,234,567".
std::string GroupThousands(const std::string& Integer) {
  std::string Result;
  const size_t N = Integer.size();
  for (size_t I = 0; I < N; ++I) {
    if (I > 0 && (N - I) % 3 == 0) Result += ',';
    Result += Integer[I];
  }
  return Result;
}

std::string FormatFixed(long double Value, int Decimals, bool Thousands) {
  if (!std::isfinite(Value)) return SpecialFloat(Value);
  if (Decimals > 18) Decimals = 18;
  char Buffer[512];
  std::snprintf(Buffer, sizeof Buffer, "%.*Lf", Decimals, std::fabs(Value));
  std::string Text = Buffer;
  // A negative value that rounds to zero loses its sign: -0.001 with 2 decimals gives "0.00".
  bool AllZero = Text.find_first_not_of("0.") == std::string::npos;
  std::string Sign = (std::signbit(Value) && !AllZero) ? "-" : "";
  if (Thousands) {
    size_t Dot = Text.find('.');
    std::string Integer = Text.substr(0, Dot);
    std::string Fraction = Dot == std::string::npos ? "" : Text.substr(Dot);
    Text = GroupThousands(Integer) + Fraction;
  }
  return Sign + Text;
}

std::string FormatGeneral(long double Value, int Precision) {
  if (!std::isfinite(Value)) return SpecialFloat(Value);
  if (Value == 0) return "0";
  // A precision out of range falls back to 15 here; it is not clamped to the nearest limit.
  if (Precision < 1 || Precision > 18) Precision = 15;
  std::string Digits;
  int Exp10 = 0;
  DecimalDigits(Value, Precision, Digits, Exp10);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  std::string Result = std::signbit(Value) ? "-" : "";
  // Plain notation serves exponents from -4 up to Precision - 1. With trailing zeros already
  // removed, 0.00012 has digits "12" and Exp10 -4, so three zeros go in front; 1200 has "12" and
  // 3, so two zeros are appended; 12.5 has "125" and 1, so the point goes after two digits.
  if (Exp10 >= -4 && Exp10 < Precision) {
    if (Exp10 < 0) {
      Result += "0." + std::string(static_cast<size_t>(-Exp10 - 1), '0') + Digits;
    } else if (static_cast<int>(Digits.size()) <= Exp10 + 1) {
      Result += Digits + std::string(static_cast<size_t>(Exp10 + 1) - Digits.size(), '0');
    } else {
      Result += Digits.substr(0, static_cast<size_t>(Exp10 + 1)) + "." +
                Digits.substr(static_cast<size_t>(Exp10 + 1));
    }
    return Result;
  }
  // The exponent has no plus sign or padding, unlike FormatExponent: 1.5E-7, 1E20.
  Result += Digits[0];
  if (Digits.size() > 1) Result += "." + Digits.substr(1);
  return Result + "E" + std::to_string(Exp10);
}

// Precision is a minimum, so longer numbers are never cut. Format adds the minus sign afterwards,
// which keeps it out of the count: -5 with precision 3 gives "-005".
std::string PadDigits(std::string Digits, int Precision) {
  if (Precision > 0 && static_cast<int>(Digits.size()) < Precision)
    Digits.insert(0, static_cast<size_t>(Precision) - Digits.size(), '0');
  return Digits;
}

}  // namespace

std::string Format(std::string_view Pattern, std::initializer_list<TVarRec> Args) {
  std::string Result;
  const TVarRec* ArgList = Args.begin();
  const size_t ArgCount = Args.size();
  size_t NextArg = 0;
  size_t I = 0;
  const size_t N = Pattern.size();

  auto TakeArg = [&]() -> const TVarRec& {
    if (NextArg >= ArgCount) FormatError(Pattern);
    return ArgList[NextArg++];
  };
  // Reads digits at I, or takes an integer argument for "*". Returns false with Value 0 when
  // neither is there.
  auto ReadNumber = [&](int& Value) -> bool {
    if (I < N && Pattern[I] == '*') {
      const TVarRec& A = TakeArg();
      if (A.Kind() != TVarRec::vkInteger && A.Kind() != TVarRec::vkInt64) FormatError(Pattern);
      Value = static_cast<int>(A.AsInteger());
      ++I;
      return true;
    }
    bool Any = false;
    Value = 0;
    while (I < N && Pattern[I] >= '0' && Pattern[I] <= '9') {
      // Once Value reaches 100000 further digits are skipped without being added, so a long run of
      // digits cannot overflow the int.
      if (Value < 100000) Value = Value * 10 + (Pattern[I] - '0');
      ++I;
      Any = true;
    }
    return Any;
  };

  while (I < N) {
    const char C = Pattern[I++];
    if (C != '%') {
      Result += C;
      continue;
    }
    if (I >= N) FormatError(Pattern);
    if (Pattern[I] == '%') {
      Result += '%';
      ++I;
      continue;
    }
    // -1 means not given, which differs from an explicit 0 for the precision.
    int Width = -1, Precision = -1, Number = 0;
    bool LeftAlign = false;
    // Optional "index:" (only digits followed by a colon).
    {
      size_t Save = I;
      if (I < N && Pattern[I] != '*' && ReadNumber(Number) && I < N && Pattern[I] == ':') {
        // Later specifiers go on from here: in "%1:s %s" the second one takes argument 2. An index
        // past the end is caught by TakeArg.
        NextArg = static_cast<size_t>(Number);
        ++I;
      } else {
        I = Save;
      }
    }
    if (I < N && Pattern[I] == '-') {
      LeftAlign = true;
      ++I;
    }
    if (ReadNumber(Number)) Width = Number;
    if (I < N && Pattern[I] == '.') {
      ++I;
      // A "." without a number means precision 0, not the default.
      Precision = ReadNumber(Number) ? Number : 0;
    }
    if (I >= N) FormatError(Pattern);
    // Folds the type letter to lower case, so %D works like %d.
    const char Type = static_cast<char>(Pattern[I++] | 0x20);
    // Taken after width and precision, so "%*.*f" uses its arguments in the order width,
    // precision, value.
    const TVarRec& Arg = TakeArg();
    const bool IsInt = Arg.Kind() == TVarRec::vkInteger || Arg.Kind() == TVarRec::vkInt64;
    std::string Text;
    switch (Type) {
      case 'd': {
        if (!IsInt) FormatError(Pattern);
        const int64_t V = Arg.AsInteger();
        // Negating as unsigned also works for the lowest int64_t, whose positive counterpart does
        // not fit the signed type.
        const uint64_t Magnitude = V < 0 ? uint64_t(0) - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
        Text = (V < 0 ? "-" : "") + PadDigits(std::to_string(Magnitude), Precision);
        break;
      }
      case 'u': {
        if (!IsInt) FormatError(Pattern);
        uint64_t V = static_cast<uint64_t>(Arg.AsInteger());
        // Removes the sign extension of a 32-bit argument: int -1 prints as 4294967295, while a
        // 64-bit -1 keeps all its bits.
        if (Arg.Kind() == TVarRec::vkInteger) V &= 0xFFFFFFFFu;
        Text = PadDigits(std::to_string(V), Precision);
        break;
      }
      case 'x': {
        if (!IsInt) FormatError(Pattern);
        uint64_t V = static_cast<uint64_t>(Arg.AsInteger());
        if (Arg.Kind() == TVarRec::vkInteger) V &= 0xFFFFFFFFu;
        Text = PadDigits(IntToHex(V, 1), Precision);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n': {
        long double V;
        // Integers are not converted: passing an int to a floating-point type raises
        // EConvertError.
        if (Arg.Kind() == TVarRec::vkExtended)
          V = Arg.AsExtended();
        else
          FormatError(Pattern);
        if (Type == 'e') Text = FormatExponent(V, Precision < 0 ? 15 : Precision);
        else if (Type == 'g') Text = FormatGeneral(V, Precision < 0 ? 15 : Precision);
        else Text = FormatFixed(V, Precision < 0 ? 2 : Precision, Type == 'n');
        break;
      }
      case 's': {
        if (Arg.Kind() != TVarRec::vkString) FormatError(Pattern);
        Text = Arg.AsString();
        // Counts bytes, so the cut may fall inside a multi-byte character.
        if (Precision >= 0 && static_cast<size_t>(Precision) < Text.size()) Text.resize(static_cast<size_t>(Precision));
        break;
      }
      case 'p': {
        if (Arg.Kind() != TVarRec::vkPointer) FormatError(Pattern);
        Text = IntToHex(reinterpret_cast<uintptr_t>(Arg.AsPointer()), 16);
        break;
      }
      default:
        FormatError(Pattern);
    }
    // Width never shortens the text. A negative width from "*" is ignored and does not turn on
    // left alignment.
    if (Width > 0 && static_cast<int>(Text.size()) < Width) {
      const std::string Pad(static_cast<size_t>(Width) - Text.size(), ' ');
      Text = LeftAlign ? Text + Pad : Pad + Text;
    }
    Result += Text;
  }
  return Result;
}

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

// Digits is a minimum: 255 with 4 gives "00FF". The do loop runs at least once, so zero gives "0".
std::string IntToHex(uint64_t Value, int Digits) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Text;
  do {
    Text.insert(Text.begin(), Hex[Value & 15]);
    Value >>= 4;
  } while (Value != 0);
  if (Digits > static_cast<int>(Text.size())) Text.insert(0, static_cast<size_t>(Digits) - Text.size(), '0');
  return Text;
}

// Leading blanks are skipped but trailing ones make it fail. Value is left untouched on failure.
bool TryStrToInt64(const std::string& Text, int64_t& Value) {
  size_t I = 0;
  const size_t N = Text.size();
  while (I < N && Text[I] == ' ') ++I;
  bool Negative = false;
  if (I < N && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  unsigned Base = 10;
  if (I < N && Text[I] == '$') {
    Base = 16;
    ++I;
  } else if (I + 1 < N && Text[I] == '0' && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  // Rejects an empty text and a sign or hexadecimal prefix without digits.
  if (I >= N) return false;
  unsigned __int128 Acc = 0;
  for (; I < N; ++I) {
    const char C = Text[I];
    unsigned D;
    if (C >= '0' && C <= '9') D = static_cast<unsigned>(C - '0');
    else if (Base == 16 && C >= 'a' && C <= 'f') D = static_cast<unsigned>(C - 'a' + 10);
    else if (Base == 16 && C >= 'A' && C <= 'F') D = static_cast<unsigned>(C - 'A' + 10);
    else return false;
    Acc = Acc * Base + D;
    // Checking after each digit keeps Acc at 2^64 or less, so the next multiplication cannot
    // overflow 128 bits.
    if (Acc > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  // Hexadecimal may fill all 64 bits, so "$FFFFFFFFFFFFFFFF" gives -1; decimal must fit the signed
  // range.
  if (Base == 16) {
    if (Acc > std::numeric_limits<uint64_t>::max()) return false;
    Value = static_cast<int64_t>(static_cast<uint64_t>(Acc));
    if (Negative) Value = static_cast<int64_t>(uint64_t(0) - static_cast<uint64_t>(Value));
    return true;
  }
  // The negative side reaches one further, since -2^63 fits and +2^63 does not.
  const unsigned __int128 Limit = Negative ? (static_cast<unsigned __int128>(1) << 63)
                                           : static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
  if (Acc > Limit) return false;
  Value = Negative ? static_cast<int64_t>(uint64_t(0) - static_cast<uint64_t>(Acc)) : static_cast<int64_t>(Acc);
  return true;
}

bool TryStrToInt(const std::string& Text, int32_t& Value) {
  int64_t V = 0;
  if (!TryStrToInt64(Text, V)) return false;
  // Hexadecimal texts may give the 32-bit pattern of a negative number.
  const bool Hex = Text.find_first_of("$xX") != std::string::npos;
  // "$FFFFFFFF" gives -1, while decimal 4294967295 fails the range check below.
  if (Hex && V >= 0 && V <= 0xFFFFFFFFll) {
    Value = static_cast<int32_t>(static_cast<uint32_t>(V));
    return true;
  }
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max()) return false;
  Value = static_cast<int32_t>(V);
  return true;
}

int32_t StrToInt(const std::string& Text) {
  int32_t V = 0;
  if (!TryStrToInt(Text, V)) throw EConvertError(Format("'%s' is not a valid integer value", {Text}));
  return V;
}

int64_t StrToInt64(const std::string& Text) {
  int64_t V = 0;
  if (!TryStrToInt64(Text, V)) throw EConvertError(Format("'%s' is not a valid integer value", {Text}));
  return V;
}

// Default also stands in for numbers outside the 32-bit range.
int32_t StrToIntDef(const std::string& Text, int32_t Default) {
  int32_t V = 0;
  return TryStrToInt(Text, V) ? V : Default;
}

std::string UpperCase(std::string_view Text) {
  std::string R(Text);
  for (char& C : R)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return R;
}

std::string LowerCase(std::string_view Text) {
  std::string R(Text);
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  return R;
}

// Folds to upper case, so "_" sorts after the letters. Bytes compare unsigned, and a text that is
// a prefix of the other sorts first.
int CompareText(std::string_view A, std::string_view B) {
  const size_t N = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < N; ++I) {
    unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
    if (X >= 'a' && X <= 'z') X = static_cast<unsigned char>(X - 32);
    if (Y >= 'a' && Y <= 'z') Y = static_cast<unsigned char>(Y - 32);
    if (X != Y) return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameText(std::string_view A, std::string_view B) { return A.size() == B.size() && CompareText(A, B) == 0; }

int CompareStr(std::string_view A, std::string_view B) {
  const int C = A.compare(B);
  return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

// The unsigned cast keeps bytes from 0x80 up from counting as negative, and so as blanks, where
// char is signed.
std::string TrimLeft(std::string_view Text) {
  size_t I = 0;
  while (I < Text.size() && static_cast<unsigned char>(Text[I]) <= ' ') ++I;
  return std::string(Text.substr(I));
}

std::string TrimRight(std::string_view Text) {
  size_t N = Text.size();
  while (N > 0 && static_cast<unsigned char>(Text[N - 1]) <= ' ') --N;
  return std::string(Text.substr(0, N));
}

std::string Trim(std::string_view Text) { return TrimRight(TrimLeft(Text)); }

std::string StringReplaceAll(std::string_view Text, std::string_view From, std::string_view To) {
  // An empty From would match at every position without moving Pos on, and the loop would not end.
  if (From.empty()) return std::string(Text);
  std::string R;
  size_t Pos = 0;
  for (;;) {
    const size_t Hit = Text.find(From, Pos);
    if (Hit == std::string_view::npos) break;
    R.append(Text.substr(Pos, Hit - Pos));
    R.append(To);
    // Going on behind the match means inserted text is not searched again: "aaa" with "aa"
    // replaced by "b" gives "ba".
    Pos = Hit + From.size();
  }
  R.append(Text.substr(Pos));
  return R;
}
