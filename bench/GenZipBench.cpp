// A formula package with one 50 MB deflated entry, extracted into a file by
// the zip reader, next to a plain zlib loop in the same run that reads the
// entry's compressed bytes from the same archive and inflates them into the
// same kind of file through 64 KiB buffers. The reader adds its bounded
// source, the decompression stream and the CRC-32 of what it writes; it
// should stay within 1.2 times the plain loop. Memory stays bounded: the
// bytes the extraction allocates are counted (every operator new of the
// process) and must not grow with the entry.
//
// The files go to /dev/shm when there is one, so that the disk does not
// dominate.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "tests/support/ZipTestSupport.h"
#include "ui/GenZip.h"

namespace {
std::atomic<int64_t> ZipBenchAllocated{0};
}  // namespace

// Out of line: inlined into its callers, the compiler takes the free of
// memory from operator new for a mismatch.
[[gnu::noinline]] void* operator new(size_t Size) {
  ZipBenchAllocated.fetch_add(static_cast<int64_t>(Size), std::memory_order_relaxed);
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* P) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete(void* P, size_t) noexcept { std::free(P); }

namespace {

constexpr size_t EntrySize = 50 * 1024 * 1024;
constexpr size_t LoopBufferSize = 64 * 1024;
// What the extraction may allocate, whatever the entry's size: its copy
// buffer and the decompression stream's input buffer, with room to spare.
constexpr int64_t MaxExtractAllocation = 1024 * 1024;
const std::string EntryName = "Public/Generated.kxm";

std::string BenchFolder() {
  std::error_code Error;
  if (std::filesystem::is_directory("/dev/shm", Error)) return "/dev/shm";
  return std::filesystem::temp_directory_path().string();
}

// Formula text with varying numbers, which deflates about as well as the
// formula files of a package do.
std::string FormulaText() {
  std::mt19937 Random(117);
  std::uniform_int_distribution<int> Number(0, 99999);
  std::string Text;
  Text.reserve(EntrySize + 256);
  for (int Entry = 0; Text.size() < EntrySize; ++Entry) {
    Text += "Generated" + std::to_string(Entry) + " {\r\ninit:\r\n  z = #pixel * " + std::to_string(Number(Random)) +
            "\r\nloop:\r\n  z = z ^ @power + " + std::to_string(Number(Random)) + " / (|z| + 0." +
            std::to_string(Number(Random)) + ")\r\nbailout:\r\n  |z| <= " + std::to_string(Number(Random)) +
            "\r\n}\r\n\r\n";
  }
  Text.resize(EntrySize);
  return Text;
}

// The archive and the extracted file, in a folder of their own that goes when
// the run ends.
struct TBenchArchive {
  ~TBenchArchive() {
    std::error_code Error;
    if (!Folder.empty()) std::filesystem::remove_all(Folder, Error);
  }
  std::string Folder;
  std::string ZipFile;
  std::string TargetFile;
  int64_t DataPosition = 0;
  int64_t CompressedSize = 0;
};

const TBenchArchive& Archive() {
  static const TBenchArchive Made = [] {
    TBenchArchive A;
    A.Folder = BenchFolder() + "/kx-zip-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(A.Folder);
    A.ZipFile = A.Folder + "/package.zip";
    A.TargetFile = A.Folder + "/Generated.kxm";
    const std::string Zip = MakeZip({{EntryName, FormulaText()}});
    std::ofstream(A.ZipFile, std::ios::binary | std::ios::trunc) << Zip;
    TFileStream Stream(A.ZipFile, fmOpenRead);
    TZipReader Reader(Stream);
    if (Reader.GetCount() != 1) throw std::runtime_error("the archive holds no single entry");
    A.DataPosition = Reader.GetEntries(0)->GetDataPosition();
    A.CompressedSize = Reader.GetEntries(0)->GetCompressedSize();
    return A;
  }();
  return Made;
}

void BM_ZipExtractToFile(benchmark::State& State) {
  const TBenchArchive& A = Archive();
  int64_t MostAllocated = 0;
  for (auto _ : State) {
    const int64_t Before = ZipBenchAllocated.load(std::memory_order_relaxed);
    {
      TFileStream Stream(A.ZipFile, fmOpenRead);
      TZipReader Reader(Stream);
      TFileStream Target(A.TargetFile, fmCreate);
      Reader.GetEntries(0)->ExtractTo(Target);
    }
    MostAllocated = std::max(MostAllocated, ZipBenchAllocated.load(std::memory_order_relaxed) - Before);
  }
  State.counters["allocated_bytes"] = static_cast<double>(MostAllocated);
  if (MostAllocated > MaxExtractAllocation) State.SkipWithError("the extraction's memory grows with the entry");
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(EntrySize));
}
BENCHMARK(BM_ZipExtractToFile)->Unit(benchmark::kMillisecond);

// The reference: the entry's raw deflate data read from the archive and
// inflated into the target file, both through 64 KiB buffers.
void BM_ZlibInflateLoopToFile(benchmark::State& State) {
  const TBenchArchive& A = Archive();
  std::vector<uint8_t> In(LoopBufferSize), Out(LoopBufferSize);
  for (auto _ : State) {
    const int Source = open(A.ZipFile.c_str(), O_RDONLY);
    const int Target = open(A.TargetFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    lseek(Source, A.DataPosition, SEEK_SET);
    z_stream Z{};
    inflateInit2(&Z, -MAX_WBITS);
    int64_t Left = A.CompressedSize;
    size_t Written = 0;
    int Code = Z_OK;
    while (Code != Z_STREAM_END) {
      if (Z.avail_in == 0) {
        const ssize_t Got = read(Source, In.data(), static_cast<size_t>(std::min<int64_t>(Left, LoopBufferSize)));
        if (Got <= 0) break;
        Left -= Got;
        Z.next_in = In.data();
        Z.avail_in = static_cast<uInt>(Got);
      }
      Z.next_out = Out.data();
      Z.avail_out = static_cast<uInt>(Out.size());
      Code = inflate(&Z, Z_NO_FLUSH);
      if (Code != Z_OK && Code != Z_STREAM_END) break;
      const size_t Made = Out.size() - Z.avail_out;
      if (write(Target, Out.data(), Made) != static_cast<ssize_t>(Made)) break;
      Written += Made;
    }
    inflateEnd(&Z);
    close(Target);
    close(Source);
    if (Written != EntrySize) {
      State.SkipWithError("the inflate loop failed");
      break;
    }
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(EntrySize));
}
BENCHMARK(BM_ZlibInflateLoopToFile)->Unit(benchmark::kMillisecond);

}  // namespace
