#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/FracExportFormats.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Pack(const TBytes& Source) {
  int32_t Count = static_cast<int32_t>(Source.size());
  // Two guard bytes past the documented bound catch an overrun.
  TBytes Dest(static_cast<size_t>(PackBitsBound(Count)) + 2, 0xEE);
  int32_t Length = PackBits(Dest.data(), Source.data(), Count);
  EXPECT_LE(Length, PackBitsBound(Count));
  EXPECT_EQ(Dest[Dest.size() - 2], 0xEE);
  EXPECT_EQ(Dest[Dest.size() - 1], 0xEE);
  Dest.resize(static_cast<size_t>(Length));
  return Dest;
}

// A decoder written from the format's definition: header n < 128 copies n + 1
// literal bytes, n > 128 repeats the next byte 257 - n times, 128 is a no-op.
// Fails the test on a packet that runs past the end.
TBytes Unpack(const TBytes& Packed) {
  TBytes Out;
  size_t I = 0;
  while (I < Packed.size()) {
    uint8_t N = Packed[I++];
    if (N < 128) {
      if (I + N + 1 > Packed.size()) {
        ADD_FAILURE() << "literal past the end";
        break;
      }
      Out.insert(Out.end(), Packed.begin() + static_cast<ptrdiff_t>(I), Packed.begin() + static_cast<ptrdiff_t>(I + N + 1));
      I += N + 1u;
    } else if (N > 128) {
      if (I >= Packed.size()) {
        ADD_FAILURE() << "run past the end";
        break;
      }
      Out.insert(Out.end(), 257u - N, Packed[I++]);
    }
  }
  return Out;
}

// The headers of a packed stream, in order.
std::vector<int32_t> Headers(const TBytes& Packed) {
  std::vector<int32_t> Result;
  size_t I = 0;
  while (I < Packed.size()) {
    uint8_t N = Packed[I];
    Result.push_back(N);
    I += N < 128 ? N + 2u : 2u;
  }
  return Result;
}

TBytes Repeat(uint8_t C, size_t N) { return TBytes(N, C); }

TBytes Concat(std::initializer_list<TBytes> Parts) {
  TBytes Out;
  for (const TBytes& P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

struct TPackCase {
  const char* Name;
  TBytes Source;
  TBytes Expected;
};

TEST(PackBits, EncodesTheDocumentedPackets) {
  const uint8_t A = 'a', B = 'b', C = 0x5A;
  const TPackCase Cases[] = {
      {"empty", {}, {}},
      {"one byte", {A}, {0x00, A}},
      {"two equal", {A, A}, {0xFF, A}},
      {"two different", {A, B}, {0x01, A, B}},
      {"a b b", {A, B, B}, {0x01, A, B, 0x00, B}},
      {"a b b b", {A, B, B, B}, {0x01, A, B, 0xFF, B}},
      {"a b b c", {A, B, B, 'c'}, {0x03, A, B, B, 'c'}},
      {"a b b b a b b b", {A, B, B, B, A, B, B, B}, {0x01, A, B, 0xFF, B, 0x01, A, B, 0xFF, B}},
      {"run then literal", {A, A, A, B}, {0xFE, A, 0x00, B}},
      {"128 equal", Repeat(C, 128), {129, C}},
      {"129 equal", Repeat(C, 129), {129, C, 0x00, C}},
      {"130 equal", Repeat(C, 130), {129, C, 0xFF, C}},
      {"200 equal", Repeat(C, 200), {129, C, 185, C}},
      {"256 equal", Repeat(C, 256), {129, C, 129, C}},
  };
  for (const TPackCase& Case : Cases) {
    EXPECT_EQ(Pack(Case.Source), Case.Expected) << Case.Name;
  }
}

TEST(PackBits, SplitsLongLiteralsAt128Bytes) {
  // 300 alternating bytes: literals of 128, 128 and 44 bytes.
  TBytes Source;
  for (int32_t I = 0; I < 300; ++I) Source.push_back(I % 2 ? 'x' : 'y');
  TBytes Packed = Pack(Source);
  EXPECT_EQ(Headers(Packed), (std::vector<int32_t>{127, 127, 43}));
  EXPECT_EQ(Packed.size(), 303u);
  EXPECT_EQ(Unpack(Packed), Source);

  // A full literal hands the next byte to a new literal, even where that
  // byte begins a run.
  TBytes Mixed = Concat({TBytes(Source.begin(), Source.begin() + 128), Repeat('z', 5)});
  EXPECT_EQ(Headers(Pack(Mixed)), (std::vector<int32_t>{127, 0, 253}));
  EXPECT_EQ(Unpack(Pack(Mixed)), Mixed);
}

TEST(PackBits, RoundTripsRandomRowsAndNeverEmitsHeader128) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  for (int32_t Trial = 0; Trial < 400; ++Trial) {
    // Few symbols and varying run lengths give runs, literals and every
    // boundary between them, including runs across the 128 limit.
    int32_t Symbols = 1 + static_cast<int32_t>(Random() % 4);
    size_t Size = Random() % 700;
    TBytes Source;
    while (Source.size() < Size) {
      uint8_t C = static_cast<uint8_t>(Random() % Symbols);
      size_t Run = Random() % 3 == 0 ? 1 + Random() % 300 : 1;
      Source.insert(Source.end(), std::min(Run, Size - Source.size()), C);
    }
    TBytes Packed = Pack(Source);
    ASSERT_EQ(Unpack(Packed), Source) << "trial " << Trial;
    for (int32_t Header : Headers(Packed)) ASSERT_NE(Header, 128) << "trial " << Trial;
  }
}

}  // namespace
