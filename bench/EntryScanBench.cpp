// Scanning an entry file for its entries (headers only, bodies not loaded)
// next to the least any reader of the file must do: read it and count its
// line ends. Both read the same 20 MB file of 20,000 entries from disk in
// 64 KiB blocks.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "entries/CompEntriesCollections.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int EntryCount = 20000;

// Bodies of about 1000 bytes with the things the scanner must watch:
// comments, strings, braces inside both, and continued strings.
std::string MakeBody(int Index) {
  std::string Body = ";   comment line of entry " + std::to_string(Index) + " with a } brace\r\n";
  Body += "init:\r\n  z = pixel  ; { not a header\r\n  text = \"a } in a string\"\r\n";
  Body += "  long = \"continued \\\r\n    on the next line\"\r\nloop:\r\n";
  while (Body.size() < 940) Body += "  z = sqr(z) + #pixel * @p1 - (3.25 * z^@power)\r\n";
  Body += "bailout:\r\n  |z| <= @bailout\r\n";
  return Body;
}

class TEntryScanFile {
public:
  TEntryScanFile() {
    const char* Base = std::getenv("TMPDIR");
    FPath = std::string(Base != nullptr && Base[0] == '/' ? Base : "/tmp") + "/kx_entry_scan_bench_" +
            std::to_string(::getpid()) + ".kxm";
    std::string Text;
    for (int I = 0; I < EntryCount; ++I) Text += "Entry" + std::to_string(I) + " {\r\n" + MakeBody(I) + "}\r\n\r\n";
    TFileStream Out(FPath, fmCreate);
    Out.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
    FSize = static_cast<int64_t>(Text.size());
  }
  ~TEntryScanFile() { std::remove(FPath.c_str()); }
  TEntryScanFile(const TEntryScanFile&) = delete;
  TEntryScanFile& operator=(const TEntryScanFile&) = delete;

  const std::string& Path() const { return FPath; }
  int64_t Size() const { return FSize; }

private:
  std::string FPath;
  int64_t FSize = 0;
};

const TEntryScanFile& ScanFile() {
  static TEntryScanFile File;
  return File;
}

void BM_ScanEntryFile(benchmark::State& State) {
  const TEntryScanFile& File = ScanFile();
  for (auto _ : State) {
    TEntryFile Entries(File.Path(), efOpenExisting);
    if (Entries.GetCount() != EntryCount) State.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(Entries.GetCount());
  }
  State.SetBytesProcessed(State.iterations() * File.Size());
}
BENCHMARK(BM_ScanEntryFile)->Unit(benchmark::kMillisecond);

// The reference: the same reads, one comparison per byte.
void BM_ReadAndCountNewlines(benchmark::State& State) {
  const TEntryScanFile& File = ScanFile();
  std::string Block(65536, '\0');
  for (auto _ : State) {
    TFileStream In(File.Path(), fmOpenRead);
    int64_t Lines = 0;
    for (;;) {
      const int64_t N = In.Read(Block.data(), static_cast<int64_t>(Block.size()));
      if (N <= 0) break;
      for (int64_t I = 0; I < N; ++I) Lines += Block[static_cast<size_t>(I)] == '\n';
    }
    benchmark::DoNotOptimize(Lines);
  }
  State.SetBytesProcessed(State.iterations() * File.Size());
}
BENCHMARK(BM_ReadAndCountNewlines)->Unit(benchmark::kMillisecond);

}  // namespace
