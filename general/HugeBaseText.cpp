// The decimal text form of huge floats: correctly rounded digits out, any
// number of digits with an optional exponent in.
#include "general/HugeBase.h"

#include <cstring>
#include <string>

namespace {

[[noreturn]] void RaiseInvalidText(THugeFloatBase& Value, const std::string& Text) {
  Value.Clear();
  throw EHugeError(Format("'%s' is not a valid floating point value", {Text}));
}

}  // namespace

std::string THugeFloatBase::GetText() const {
  if (FKind == hkNaN) return "NAN";
  if (FKind == hkInfinity) return FNegative ? "-INF" : "+INF";
  if (IsZero()) return "0";
  std::string Result = FNegative ? "-" : "";
  const int32_t P = FPrecision;
  THugeFloatBase T(*this);
  const int32_t N = T.FCount;
  int32_t D = 0;
  if (T.FExponent < 0) {
    while (T.FExponent < 0) {
      T.MulInt(10);
      --D;
    }
  } else {
    while (T.FExponent > 0 || T.FLimbs[N - 1] >= 10) {
      T.DivInt(10);
      ++D;
    }
    // Each truncating division leaves the value less than a unit of its last
    // limb low; giving those units back keeps an exact decimal such as 12345
    // from losing its rounding digit (1.2345 would otherwise print as
    // 1.2344999...). The bias stays far below the digits written.
    if (D > 0) {
      uint64_t Carry = static_cast<uint64_t>(D);
      for (int32_t I = 0; I < N - 1 && Carry != 0; ++I) {
        const uint64_t S = static_cast<uint64_t>(T.FLimbs[I]) + Carry;
        T.FLimbs[I] = static_cast<uint32_t>(S);
        Carry = S >> 32;
      }
      if (Carry != 0 && T.FLimbs[N - 1] + Carry < 10) T.FLimbs[N - 1] += static_cast<uint32_t>(Carry);
    }
  }
  std::string Digits(static_cast<size_t>(P) + 1, '0');
  bool Raised = false;
  for (int32_t I = 0; I <= P; ++I) {
    if (Raised) {
      T.FLimbs[N - 1] -= 10;
      Raised = false;
    }
    uint32_t Digit = 0;
    if (T.FExponent == 0) {
      Digit = T.FLimbs[N - 1];
      std::memmove(T.FLimbs + 1, T.FLimbs, sizeof(uint32_t) * (N - 1));
      T.FLimbs[0] = 0;
      T.FExponent = -1;
    }
    Digits[I] = static_cast<char>('0' + Digit);
    // Keeps MulInt from treating a fraction below 2^-32 as zero.
    if (T.FLimbs[N - 1] == 0) {
      T.FLimbs[N - 1] = 1;
      Raised = true;
    }
    T.MulInt(10);
  }
  if (Digits[P] > '4') {
    int32_t I = P - 1;
    for (; I >= 0; --I) {
      if (Digits[I] == '9') {
        Digits[I] = '0';
      } else {
        ++Digits[I];
        break;
      }
    }
    if (I < 0) {
      Digits.insert(Digits.begin(), '1');
      ++D;
    }
  }
  Digits.resize(P);
  std::string Body;
  const bool Scientific = D > 9 || D >= P || D < -5;
  if (Scientific) {
    Body = Digits.substr(0, 1) + "." + Digits.substr(1);
  } else if (D < 0) {
    Body = "0." + std::string(static_cast<size_t>(-D - 1), '0') + Digits;
  } else {
    Body = Digits.substr(0, D + 1) + "." + Digits.substr(D + 1);
  }
  while (!Body.empty() && Body.back() == '0') Body.pop_back();
  if (!Body.empty() && Body.back() == '.') Body.pop_back();
  if (Scientific) Body += "e" + IntToStr(D);
  return Result + Body;
}

void THugeFloatBase::SetText(const std::string& Text) {
  const auto Fail = [&]() { RaiseInvalidText(*this, Text); };
  const auto IsBlank = [](char C) { return C == ' ' || C == '\t'; };
  size_t Start = 0;
  while (Start < Text.size() && IsBlank(Text[Start])) ++Start;
  if (Start >= Text.size()) Fail();
  Clear();
  std::memset(FLimbs, 0, sizeof(uint32_t) * FCount);
  if (Text[Start] == '-' || Text[Start] == '+') {
    FNegative = Text[Start] == '-';
    ++Start;
    if (Start >= Text.size()) Fail();
  }
  // The exponent of ten, kept in 64 bits: the exponent text may be near
  // the limits of a 32-bit integer and each digit adds one.
  int64_t K = -1;
  size_t Marker = Text.find('e', Start);
  if (Marker == std::string::npos) Marker = Text.find('E', Start);
  size_t End = 0;  // one past the mantissa
  if (Marker != std::string::npos) {
    int32_t Exponent10;
    if (!TryStrToInt(Text.substr(Marker + 1), Exponent10)) Fail();
    K = static_cast<int64_t>(Exponent10) - 1;
    End = Marker;
  } else {
    End = Text.size();
    while (End > Start && IsBlank(Text[End - 1])) --End;
  }
  if (End <= Start) Fail();
  bool Point = Text.find('.', Start) == std::string::npos;
  for (size_t I = End; I-- > Start;) {
    const char C = Text[I];
    if (C == '.') {
      if (Point) Fail();
      Point = true;
      continue;
    }
    if (C < '0' || C > '9') Fail();
    DivInt(10);
    AddInt(C - '0');
    if (Point) ++K;
  }
  // Stops as soon as the value can no longer change, so that a huge exponent
  // text does not keep the thread busy for billions of steps.
  if (K > 0) {
    for (int64_t I = 0; I < K && FKind == hkFinite && !IsZero(); ++I) MulInt(10);
  } else if (K < 0) {
    for (int64_t I = 0; I < -K && FKind == hkFinite && !IsZero(); ++I) DivInt(10);
  }
}
