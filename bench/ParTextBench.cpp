// Parameter text of about 1 MB: writing it with the parameter writer and
// reading it back item by item, next to building the same lines with plain
// std::string (items packed into lines of 70 characters) and splitting them
// at blanks and "=". The items are made once, as a document would hold them:
// numbers, short words, quoted titles and long values that need breaking.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "entries/CompPersistent.h"

namespace {

// Blocks of a megabyte would otherwise be mapped and unmapped by malloc on
// every run, and on a virtual machine the page faults of fresh mappings
// outweigh the work measured here; both sides of each pair then depend on
// which ran first. Kept on the heap, both allocate the same way every run.
const bool HeapKept = [] {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return true;
}();

using TItems = std::vector<std::pair<std::string, std::string>>;

const TItems& Items() {
  static const TItems List = [] {
    TItems Result;
    size_t Size = 0;
    for (uint64_t I = 0; Size < 1000000; ++I) {
      std::string Name = "item" + std::to_string(I % 997);
      std::string Value;
      switch (I % 5) {
        case 0: Value = std::to_string(I * 7919 % 100000); break;
        case 1: Value = "0." + std::to_string(I * 104729 % 1000000007); break;
        case 2: Value = "yes"; break;
        case 3: Value = "\"A title number " + std::to_string(I) + "\""; break;
        default: Value = std::string(90 + I % 60, static_cast<char>('a' + I % 26)); break;
      }
      Size += Name.size() + Value.size() + 2;
      Result.emplace_back(std::move(Name), std::move(Value));
    }
    return Result;
  }();
  return List;
}

std::string WriteParText() {
  TParWriter Writer;
  Writer.WriteSection("bench");
  for (const auto& [Name, Value] : Items()) Writer.WriteString(Name, Value);
  Writer.Finish();
  return Writer.GetText();
}

// The plain-string reference: the same packing without breaking values.
std::string BuildLines() {
  std::string Text = "bench:\r\n";
  std::string Line = "  ";
  for (const auto& [Name, Value] : Items()) {
    if (Line.size() > 2 && Line.size() + Name.size() + 1 + Value.size() >= 70) {
      Text += Line;
      Text += "\r\n";
      Line = "  ";
    } else if (Line.size() > 2) {
      Line += ' ';
    }
    Line += Name;
    Line += '=';
    Line += Value;
  }
  Text += Line;
  Text += "\r\n";
  return Text;
}

void BM_ParWriter(benchmark::State& State) {
  size_t Bytes = 0;
  for (auto _ : State) {
    std::string Text = WriteParText();
    Bytes = Text.size();
    benchmark::DoNotOptimize(Text);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Bytes));
}
BENCHMARK(BM_ParWriter)->Unit(benchmark::kMillisecond);

void BM_StringBuildLines(benchmark::State& State) {
  size_t Bytes = 0;
  for (auto _ : State) {
    std::string Text = BuildLines();
    Bytes = Text.size();
    benchmark::DoNotOptimize(Text);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Bytes));
}
BENCHMARK(BM_StringBuildLines)->Unit(benchmark::kMillisecond);

size_t ReadParText(const std::string& Text) {
  auto Reader = TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  size_t ValueBytes = 0;
  for (;;) {
    const std::string Name = Reader->ReadItem();
    if (Name.empty()) {
      if (Reader->GetSection().empty()) break;
      continue;
    }
    ValueBytes += Reader->GetValue().size();
  }
  return ValueBytes;
}

void BM_ParReader(benchmark::State& State) {
  const std::string Text = WriteParText();
  for (auto _ : State) benchmark::DoNotOptimize(ReadParText(Text));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
}
BENCHMARK(BM_ParReader)->Unit(benchmark::kMillisecond);

// Splits into lines, then items at blanks (quoted values up to their closing
// quote), lower-cases each name and copies each value, as the reader does.
// Answers the value bytes, so nothing is optimised away.
size_t SplitLines(const std::string& Text) {
  size_t ValueBytes = 0;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t Stop = Text.find("\r\n", Start);
    if (Stop == std::string::npos) Stop = Text.size();
    size_t I = Start;
    while (I < Stop) {
      while (I < Stop && Text[I] == ' ') ++I;
      if (I >= Stop) break;
      const size_t NameStart = I;
      while (I < Stop && Text[I] != '=' && Text[I] != ' ' && Text[I] != ':') ++I;
      std::string Name = Text.substr(NameStart, I - NameStart);
      for (char& C : Name)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
      if (I < Stop && Text[I] == '=') {
        ++I;
        size_t ValueStart = I, ValueStop;
        if (I < Stop && Text[I] == '"') {
          ValueStart = ++I;
          while (I < Stop && Text[I] != '"') ++I;
          ValueStop = I;
          if (I < Stop) ++I;
        } else {
          while (I < Stop && Text[I] != ' ') ++I;
          ValueStop = I;
        }
        std::string Value = Text.substr(ValueStart, ValueStop - ValueStart);
        ValueBytes += Value.size();
      } else if (I < Stop) {
        ++I;
      }
      benchmark::DoNotOptimize(Name);
    }
    Start = Stop + 2;
  }
  return ValueBytes;
}

void BM_StringSplitLines(benchmark::State& State) {
  const std::string Text = BuildLines();
  for (auto _ : State) benchmark::DoNotOptimize(SplitLines(Text));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
}
BENCHMARK(BM_StringSplitLines)->Unit(benchmark::kMillisecond);

// The round trip the target is set for: write the text, then read it back.
void BM_ParWriteRead(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(ReadParText(WriteParText()));
}
BENCHMARK(BM_ParWriteRead)->Unit(benchmark::kMillisecond);

void BM_StringBuildSplit(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(SplitLines(BuildLines()));
}
BENCHMARK(BM_StringBuildSplit)->Unit(benchmark::kMillisecond);

}  // namespace
