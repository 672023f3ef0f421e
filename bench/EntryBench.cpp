// Entry files: unpacking a packed body against zlib's own uncompress of the
// same deflated bytes plus a plain decode of the text, and walking a text
// through the entry stream against a plain byte loop.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

#include "entries/CompEntriesStream.h"
#include "entries/CompEntryCompression.h"

namespace {

// Formula-like text: words, numbers, line ends, tabs and some continuations.
std::string MakeText(size_t Size) {
  static const char* const Pieces[] = {"z = z^2 + #pixel", "\r\n", "  ", "\t", "if |z| > @bailout",
                                       "; comment text\r\n", "x = 1 \\\r\n    + 2", "3.14159", "default:\r\n"};
  std::mt19937 Rng(12345);
  std::string Text;
  Text.reserve(Size + 64);
  while (Text.size() < Size) Text += Pieces[Rng() % (sizeof(Pieces) / sizeof(Pieces[0]))];
  Text.resize(Size);
  return Text;
}

struct TPackedBody {
  std::string Plain;
  std::string Packed;
  std::string Deflated;
};

const TPackedBody& PackedBody() {
  static const TPackedBody Body = [] {
    TPackedBody B;
    B.Plain = MakeText(1 << 20);
    B.Packed = B.Plain;
    CompressText(B.Packed);
    TEntryDecompressor().DecodeBody(B.Packed.data(), static_cast<int32_t>(B.Packed.size()), B.Deflated);
    B.Deflated.erase(0, 4);  // the CRC
    return B;
  }();
  return Body;
}

void BM_DecompressBody(benchmark::State& State) {
  const TPackedBody& B = PackedBody();
  for (auto _ : State) {
    std::string Body = B.Packed;
    DecompressText(Body);
    benchmark::DoNotOptimize(Body.data());
    if (Body.size() != B.Plain.size()) State.SkipWithError("did not unpack");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(B.Plain.size()));
}
BENCHMARK(BM_DecompressBody);

// Reference: a plain decode loop of the same text and zlib's uncompress.
void BM_ReferenceDecodeAndUncompress(benchmark::State& State) {
  const TPackedBody& B = PackedBody();
  int8_t Table[256];
  for (int8_t& T : Table) T = -1;
  const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int I = 0; I < 64; ++I) Table[static_cast<uint8_t>(Alphabet[I])] = static_cast<int8_t>(I);
  for (auto _ : State) {
    std::string Data;
    Data.reserve(B.Packed.size() / 4 * 3);
    uint32_t V = 0;
    int N = 0;
    for (const char C : B.Packed) {
      const int8_t D = Table[static_cast<uint8_t>(C)];
      if (D < 0) continue;
      V |= static_cast<uint32_t>(D) << (6 * N);
      if (++N == 4) {
        Data += static_cast<char>(V);
        Data += static_cast<char>(V >> 8);
        Data += static_cast<char>(V >> 16);
        V = 0;
        N = 0;
      }
    }
    benchmark::DoNotOptimize(Data.data());
    std::string Out(B.Plain.size(), '\0');
    uLongf OutLen = static_cast<uLongf>(Out.size());
    uncompress(reinterpret_cast<Bytef*>(Out.data()), &OutLen, reinterpret_cast<const Bytef*>(B.Deflated.data()),
               static_cast<uLong>(B.Deflated.size()));
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(B.Plain.size()));
}
BENCHMARK(BM_ReferenceDecodeAndUncompress);

const std::string& WalkText() {
  static const std::string Text = MakeText(10 << 20);
  return Text;
}

void BM_EntryStreamWalk(benchmark::State& State) {
  const std::string& Text = WalkText();
  auto S = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  for (auto _ : State) {
    S->Reset();
    uint32_t Sum = 0;
    for (char C = S->CurrentChar(); C != '\0'; C = S->CurrentChar()) {
      Sum += static_cast<uint8_t>(C);
      S->NextChar();
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_EntryStreamWalk);

// Reference: the same bytes in a plain loop that keeps a line and a column,
// the least a reader that reports positions does.
void BM_ReferenceByteLoop(benchmark::State& State) {
  const std::string& Text = WalkText();
  for (auto _ : State) {
    uint32_t Sum = 0;
    int32_t Line = 0;
    int32_t Column = 0;
    for (const char C : Text) {
      Sum += static_cast<uint8_t>(C);
      if (C == '\n') {
        ++Line;
        Column = 0;
      } else {
        ++Column;
      }
    }
    benchmark::DoNotOptimize(Sum);
    benchmark::DoNotOptimize(Line);
    benchmark::DoNotOptimize(Column);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_ReferenceByteLoop);

}  // namespace
