// The decimal text form of huge floats: correctly rounded digits out, any
// number of digits with an optional exponent in.
#include "general/HugeBase.h"

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void RaiseInvalidText(THugeFloatBase& Value, const std::string& Text) {
  Value.Clear();
  throw EHugeError(Format("'%s' is not a valid floating point value", {Text}));
}

// Powers of ten that fit a limb: 10^0 .. 10^9.
constexpr uint32_t TextPowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

// The top three limbs of a value as one 96-bit number: the value lies in
// [H, H + 1) units of its limb N - 3.
unsigned __int128 TextTopThree(const THugeFloatBase& T) {
  const uint32_t* L = T.GetLimbs();
  const int32_t N = T.GetCount();
  return (static_cast<unsigned __int128>(L[N - 1]) << 64) | (static_cast<unsigned __int128>(L[N - 2]) << 32) | L[N - 3];
}

// Multiplies by ten until the exponent is 0 (it starts below 0), counting
// the steps down in D. The result is the one of single MulInt(10) steps,
// which drop the lowest limb whenever the product grows a limb, but nine
// steps cost one pass over the limbs:
// - the steps before the first carry are exact, so the first carry comes at
//   the least t with 10^t x >= 2^(32 N) (x the limbs as an integer), and
//   the steps up to it are one MulInt(10^t);
// - nine steps grow the value by less than a limb, so after that carry no
//   other one follows within them;
// - the carry at step t drops r = 10^t x mod 2^32, which the later steps
//   would have multiplied by 10^(k - t): the k steps give
//   (10^k x - r 10^(k - t)) / 2^32.
void TextScaleUp(THugeFloatBase& T, int32_t& D) {
  const int32_t N = T.GetCount();
  uint32_t* L = T.GetLimbs();
  const unsigned __int128 Full = static_cast<unsigned __int128>(1) << 96;  // 2^(32 N) in units of limb N - 3
  while (T.GetExponent() < 0) {
    // x lies in [H, H + 1) units of limb N - 3: the first step that may
    // carry, and whether it surely does.
    const unsigned __int128 H = TextTopThree(T);
    int32_t Step = 1;
    while (Step < 9 && (H + 1) * TextPowersOfTen[Step] <= Full) ++Step;
    const bool Carries = H * TextPowersOfTen[Step] >= Full;
    if (!Carries || T.GetExponent() == -1) {
      // Exact up to step t, which carries or not: one product either way.
      T.MulInt(static_cast<int32_t>(TextPowersOfTen[Step]));
      D -= Step;
      continue;
    }
    const int32_t K = 9;
    const uint32_t Dropped = L[0] * TextPowersOfTen[Step];  // mod 2^32
    const uint64_t M = TextPowersOfTen[K];
    uint64_t Carry = 0;
    for (int32_t I = 0; I < N; ++I) {
      const uint64_t P = L[I] * M + Carry;
      L[I] = static_cast<uint32_t>(P);
      Carry = P >> 32;
    }
    // Take Dropped x 10^(K - t) (below 2^62) off the N + 1 limbs [L, Carry].
    uint64_t Borrow = static_cast<uint64_t>(Dropped) * TextPowersOfTen[K - Step];
    for (int32_t I = 0; I < N && Borrow != 0; ++I) {
      const uint64_t Low = Borrow & 0xFFFFFFFFu;
      Borrow >>= 32;
      if (L[I] < Low) ++Borrow;
      L[I] -= static_cast<uint32_t>(Low);
    }
    Carry -= Borrow;
    assert(L[0] == 0 && Carry != 0 && "the dropped limb is exactly zero after the correction");
    std::memmove(L, L + 1, sizeof(uint32_t) * (N - 1));
    L[N - 1] = static_cast<uint32_t>(Carry);
    T.SetExponent(T.GetExponent() + 1);
    D -= K;
  }
}

// Divides by ten while the exponent is above 0 or the top limb is 10 or
// more, counting the steps in D. The result is the one of single
// DivInt(10) steps, which truncate and, when the top limb runs empty, move
// up a limb and take the next quotient limb from the remainder, i.e. give
// floor(x 2^32 / 10). Truncations compose (floor(floor(a / b) / c) is
// floor(a / (b c))), so nine steps make at most two divisions: a move-up
// happens at most once in them, at the least t with x < 10^t 2^(32 (N - 1)),
// a test on limb bounds that the top three limbs decide exactly. A move-up
// leaves a top limb of at least 2^32 / 10, so when it brings the exponent
// to 0 at least eight more steps follow: nine never pass the end.
void TextScaleDown(THugeFloatBase& T, int32_t& D) {
  const unsigned __int128 TopUnit = static_cast<unsigned __int128>(1) << 64;  // 2^(32 (N - 1)) in units of limb N - 3
  while (T.GetExponent() > 0 || T.GetTopLimb() >= 10) {
    const unsigned __int128 H = TextTopThree(T);
    if (T.GetExponent() == 0) {
      // The steps end after the one that leaves x / 10^k < 10 2^(32 (N - 1)); no move-up.
      int32_t K = 1;
      while (K < 9 && H >= TopUnit * TextPowersOfTen[K] * 10) ++K;
      T.DivInt(static_cast<int32_t>(TextPowersOfTen[K]));
      D += K;
      continue;
    }
    int32_t MoveStep = 0;
    for (int32_t J = 1; J <= 9 && MoveStep == 0; ++J)
      if (H < TopUnit * TextPowersOfTen[J]) MoveStep = J;
    if (MoveStep == 0) {
      T.DivInt(static_cast<int32_t>(TextPowersOfTen[9]));
    } else {
      // floor(floor(x / 10^(t - 1)) 2^32 / 10^(10 - t)): the second division moves up.
      if (MoveStep > 1) T.DivInt(static_cast<int32_t>(TextPowersOfTen[MoveStep - 1]));
      T.DivInt(static_cast<int32_t>(TextPowersOfTen[10 - MoveStep]));
    }
    D += 9;
  }
}

// The digit pairs 00 .. 99.
constexpr char TextDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void TextWriteFourDigits(uint32_t V, char* Out) {
  std::memcpy(Out, TextDigitPairs + 2 * (V / 100), 2);
  std::memcpy(Out + 2, TextDigitPairs + 2 * (V % 100), 2);
}

// V below 10^9 as nine digits with leading zeros.
void TextWriteNineDigits(uint32_t V, char* Out) {
  const uint32_t High = V / 10000;  // five digits
  Out[0] = static_cast<char>('0' + High / 10000);
  TextWriteFourDigits(High % 10000, Out + 1);
  TextWriteFourDigits(V % 10000, Out + 5);
}

// The first Count digits of a fraction: Limbs[0 .. LimbCount - 1] over
// 2^(32 LimbCount), exactly (the digits of repeated multiplication by ten),
// nineteen digits per pass over 64-bit words. Low words that have become
// zero stay zero and are skipped.
void TextFractionDigits(const uint32_t* Limbs, int32_t LimbCount, char* Out, int32_t Count) {
  // An odd limb count gets a zero limb below it to fill whole words.
  const int32_t Pad = LimbCount % 2;
  const int32_t WordCount = (LimbCount + Pad) / 2;
  std::vector<uint64_t> Words(static_cast<size_t>(WordCount));
  for (int32_t W = 0; W < WordCount; ++W) {
    const int32_t I = 2 * W - Pad;  // limb of the word's low half
    const uint64_t Low = I >= 0 ? Limbs[I] : 0;
    Words[static_cast<size_t>(W)] = (static_cast<uint64_t>(Limbs[I + 1]) << 32) | Low;
  }
  constexpr uint64_t Chunk = 10000000000000000000ull;  // 10^19 < 2^64
  int32_t Lowest = 0;
  for (int32_t Written = 0; Written < Count;) {
    while (Lowest < WordCount && Words[static_cast<size_t>(Lowest)] == 0) ++Lowest;
    uint64_t Carry = 0;
    for (int32_t W = Lowest; W < WordCount; ++W) {
      const unsigned __int128 P = static_cast<unsigned __int128>(Words[static_cast<size_t>(W)]) * Chunk + Carry;
      Words[static_cast<size_t>(W)] = static_cast<uint64_t>(P);
      Carry = static_cast<uint64_t>(P >> 64);
    }
    // Carry is the next nineteen digits; only the leading ones are needed at the end.
    const int32_t Take = Count - Written < 19 ? Count - Written : 19;
    char Group[19];
    const uint64_t Rest = Carry % 1000000000000000000ull;
    Group[0] = static_cast<char>('0' + Carry / 1000000000000000000ull);
    TextWriteNineDigits(static_cast<uint32_t>(Rest / 1000000000), Group + 1);
    TextWriteNineDigits(static_cast<uint32_t>(Rest % 1000000000), Group + 10);
    std::memcpy(Out + Written, Group, static_cast<size_t>(Take));
    Written += Take;
  }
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
    TextScaleUp(T, D);
  } else {
    TextScaleDown(T, D);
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
  // T is now d.ddd...: its top limb the first digit (1 to 9), the limbs
  // below it the fraction. P + 1 digits are written exactly, the last one
  // only to round the P-th.
  std::string Digits(static_cast<size_t>(P) + 1, '0');
  Digits[0] = static_cast<char>('0' + T.FLimbs[N - 1]);
  TextFractionDigits(T.FLimbs, N - 1, Digits.data() + 1, P);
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
