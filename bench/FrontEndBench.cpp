// Parsing and checking one generated formula entry of 5,000 lines through
// the front end (tokenizer, parser, settings parser, checker), next to a
// plain walk of the entry text reader over the same text, which every parse
// makes as well. Both report statements (lines) per second.
//
// Baseline (Release build, no sanitizers, 8 shared cores under load): the
// front end took 12.5 ms per entry (about 370,000 statements per second),
// the plain walk 0.254 ms (about 18 million lines per second): a ratio of
// about 49. Later changes should not make that ratio more than 20% worse.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "compiler/CompClassesKinds.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompParserListener.h"
#include "entries/CompEntriesStream.h"

namespace {

constexpr int FunctionCount = 200;
constexpr int ParamCount = 200;
constexpr int InitCount = 1500;
constexpr int LoopCount = 1500;

class TQuietListener : public IParserListener {
public:
  void ReportWarning(TCompileWarning, const TSourcePosition&, const std::string&) override {}
};

struct TGeneratedEntry {
  std::string Text;
  int64_t Lines = 0;
};

// Functions in GLOBAL, declarations reading parameters and calling the
// functions in INIT, arithmetic on them in LOOP, the parameter blocks in
// DEFAULT.
TGeneratedEntry MakeEntry() {
  TGeneratedEntry Entry;
  std::string& T = Entry.Text;
  auto Line = [&Entry](const std::string& S) {
    Entry.Text += S + "\r\n";
    ++Entry.Lines;
  };
  Line("Bench {");
  Line("global:");
  for (int I = 0; I < FunctionCount; ++I) {
    const std::string N = std::to_string(I);
    Line("  float func f" + N + "(float a, float b) const");
    Line("    float t = a * b + " + N + ".25");
    Line("    return t / (1 + abs(a))");
    Line("  endfunc");
  }
  Line("init:");
  Line("  z = 0");
  Line("  float v0 = @p0");
  for (int I = 1; I < InitCount; ++I) {
    const std::string N = std::to_string(I);
    Line("  float v" + N + " = @p" + std::to_string(I % ParamCount) + " * 1.5 + f" +
         std::to_string(I % FunctionCount) + "(v" + std::to_string(I - 1) + ", " + N + ".0)");
  }
  Line("loop:");
  Line("  z = z * z + pixel");
  for (int I = 1; I < LoopCount; ++I) {
    const std::string N = std::to_string(I % InitCount);
    Line("  v" + N + " = v" + N + " * 0.5 + real(z) - v" + std::to_string((I * 7) % InitCount) + " / 3");
  }
  Line("bailout:");
  Line("  |z| < 4");
  Line("default:");
  Line("  title = \"Bench\"");
  for (int I = 0; I < ParamCount; ++I) {
    const std::string N = std::to_string(I);
    Line("  param p" + N);
    Line("    caption = \"Parameter " + N + "\"");
    Line("    default = " + N + ".5");
    Line("  endparam");
  }
  T += "}\r\n";
  return Entry;
}

const TGeneratedEntry& Entry() {
  static const TGeneratedEntry Generated = MakeEntry();
  return Generated;
}

void BM_FrontEndParseAndCheck(benchmark::State& State) {
  const std::unique_ptr<TCompilerConfiguration> Configuration = CreateFormulaConfiguration();
  const std::unique_ptr<TEntryStream> Stream = TEntryStream::CreateFromText(Entry().Text);
  const auto Listener = std::make_shared<TQuietListener>();
  for (auto _ : State) {
    const std::shared_ptr<ICompilerFrontEnd> FrontEnd = CreateFrontEnd(Configuration.get(), nullptr);
    FrontEnd->Parse(nullptr, *Stream, Listener);
    benchmark::DoNotOptimize(FrontEnd->GetExpressionList());
  }
  State.SetItemsProcessed(State.iterations() * Entry().Lines);
}
BENCHMARK(BM_FrontEndParseAndCheck)->Unit(benchmark::kMillisecond);

// The reference: the entry text reader walks the same text character by
// character, as the tokenizer drives it.
void BM_EntryStreamWalk(benchmark::State& State) {
  const std::unique_ptr<TEntryStream> Stream = TEntryStream::CreateFromText(Entry().Text);
  for (auto _ : State) {
    Stream->Reset();
    int64_t Characters = 0;
    while (!Stream->Eof()) {
      benchmark::DoNotOptimize(Stream->CurrentChar());
      Stream->NextChar();
      ++Characters;
    }
    benchmark::DoNotOptimize(Characters);
  }
  State.SetItemsProcessed(State.iterations() * Entry().Lines);
}
BENCHMARK(BM_EntryStreamWalk)->Unit(benchmark::kMillisecond);

}  // namespace
