// A cache hit of the browser previews beside its reference in the same run:
// LoadPreview of a 192 dpi preview (240 x 180) against reading the same
// bytes of the file with a plain pread (into a reused buffer, and into new
// memory as a load hands out); target at most 2x.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/FracPreview.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

constexpr int32_t Entries = 64;

struct TCacheSetup {
  TCacheSetup() {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.preview.bench/"));
    const std::string System = Home.Folder + "/system/";
    std::filesystem::create_directories(System);
    GetConfigManager()->GetFolder()->SetFolder(foSystem, System);
    TBrowserConfiguration& Browser = *GetConfigManager()->GetBrowser();
    Browser.PreviewWidth = 120;
    Browser.PreviewHeight = 90;
    Browser.PreviewCacheSize = 1024;
    Manager = std::make_unique<TPreviewManager>(192, false);
    Manager->Open();
    for (int32_t N = 0; N < Entries; ++N)
      Manager->StorePreviewRows(Key(N), 240, 180, [N](int32_t Y, uint8_t* Row) {
        for (int32_t X = 0; X < 240 * 3; ++X) Row[X] = uint8_t(N + X + Y);
      });
  }
  static std::string Key(int32_t N) { return "parameters " + std::to_string(N); }

  TTempConfigHome Home;
  std::unique_ptr<TPreviewManager> Manager;
};

TCacheSetup& Setup() {
  static TCacheSetup* Made = new TCacheSetup;
  return *Made;
}

void BM_LoadPreviewHit(benchmark::State& State) {
  TPreviewManager& Manager = *Setup().Manager;
  int32_t N = 0;
  for (auto _ : State) {
    std::unique_ptr<TDirectBitmap> Bitmap = Manager.LoadPreview(TCacheSetup::Key(N));
    benchmark::DoNotOptimize(Bitmap.get());
    N = (N + 1) % Entries;
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * (8 + 240 * 180 * 3));
}
BENCHMARK(BM_LoadPreviewHit);

// Reference: the same record read with one pread.
void BM_PlainPread(benchmark::State& State) {
  TPreviewManager& Manager = *Setup().Manager;
  const int File = open(Manager.GetFileName().c_str(), O_RDONLY | O_CLOEXEC);
  const int64_t Record = 240 * 180 * 3 + 8;
  std::vector<uint8_t> Buffer(static_cast<size_t>(Record));
  int32_t N = 0;
  for (auto _ : State) {
    const ssize_t Got = pread(File, Buffer.data(), Buffer.size(), off_t(TPreviewManager::ImageOffset(N, Record)));
    benchmark::DoNotOptimize(Got);
    benchmark::DoNotOptimize(Buffer.data());
    N = (N + 1) % Entries;
  }
  close(File);
  State.SetBytesProcessed(int64_t(State.iterations()) * Record);
}
BENCHMARK(BM_PlainPread);

// Reference: the same record read with one pread into new memory, as a load
// hands out a new image each time.
void BM_PlainPreadNewBuffer(benchmark::State& State) {
  TPreviewManager& Manager = *Setup().Manager;
  const int File = open(Manager.GetFileName().c_str(), O_RDONLY | O_CLOEXEC);
  const int64_t Record = 240 * 180 * 3 + 8;
  int32_t N = 0;
  for (auto _ : State) {
    std::unique_ptr<uint8_t[]> Buffer(new uint8_t[size_t(Record)]);
    const ssize_t Got = pread(File, Buffer.get(), size_t(Record), off_t(TPreviewManager::ImageOffset(N, Record)));
    benchmark::DoNotOptimize(Got);
    benchmark::DoNotOptimize(Buffer.get());
    N = (N + 1) % Entries;
  }
  close(File);
  State.SetBytesProcessed(int64_t(State.iterations()) * Record);
}
BENCHMARK(BM_PlainPreadNewBuffer);

}  // namespace
