// A fractal file of three 1920 x 1080 layers (two of them in a group),
// written and read back through the document, next to zlib's one-shot
// compress2 and uncompress of the same pixel bytes in the same run: the file
// adds the parameter text, the resume records, the row-by-row streaming and
// the temporary file, which should cost little beside the deflate itself.
// The file goes to /dev/shm when there is one, so that the disk's sync does
// not dominate.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/FracLayerImage.h"
#include "fractal/FracFiles.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"

namespace {

constexpr int32_t Width = 1920;
constexpr int32_t Height = 1080;

// Calculates nothing; its resume record is one int32.
class TIdleEngine : public ICalculateEngine {
public:
  void LoadResumeState(TStream& Stream) override { Stream.ReadValue<int32_t>(); }
  void ResetResumeState() override {}
  void SaveResumeState(TStream& Stream) override { Stream.WriteValue<int32_t>(0); }
  void CropResumeState(const TRect&) override {}
  void Start(const TRect&, const TRect&, TCalculateOptions) override {}
  // Interrupted: nothing finished, so no end notification is awaited.
  bool Stop() override { return true; }
};

std::shared_ptr<ICalculateEngine> MakeIdleEngine(ICalculateEngineOwner*, TLayerStatistics*) {
  return std::make_shared<TIdleEngine>();
}

class TBenchFractal : public TCustomFractal {
public:
  TBenchFractal() : TCustomFractal(cpNormal) {}
};

std::string BenchFolder() {
  std::error_code Error;
  if (std::filesystem::is_directory("/dev/shm", Error)) return "/dev/shm";
  return std::filesystem::temp_directory_path().string();
}

// Smooth bands with some detail, as an index image of a fractal looks.
void Paint(TLayerImage& Image, int32_t Seed) {
  for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
    for (int32_t X = 0; X < Image.GetWidth(); ++X) {
      const double R = std::hypot(X - Width / 2.0 + Seed * 50, Y - Height / 2.0);
      Image.SetPixelIndex(X, Y, std::fmod(R / 300.0 + std::sin(X * 0.05) * 0.01 * Seed, 1.0));
    }
}

// Background, and a group holding two layers; every layer painted.
std::unique_ptr<TBenchFractal> MakeDocument() {
  auto Fractal = MakeFractal<TBenchFractal>();
  Fractal->ChangeImageSize(Width, Height);
  TLayerGroup* Group = Fractal->NewGroup("Group");
  Fractal->BeginUpdate();
  for (int32_t I = 0; I < 2; ++I) {
    std::unique_ptr<TLayer> Layer = Fractal->NewLayerItem();
    TLayer* Added = Layer.get();
    Group->GetItems().Insert(0, std::move(Layer));
    Added->EndUpdate(std::string());
  }
  Fractal->EndUpdate("Layers");
  Fractal->StopLayers();
  int32_t Seed = 0;
  TLayerRefList& Items = Fractal->GetItems();
  for (int32_t I = -1; Items.NextLayer(I);)
    Paint(static_cast<TLayer*>(Items.GetItem(I))->GetImage(), ++Seed);
  return Fractal;
}

// The bytes the file compresses: every layer image's rows.
std::vector<std::vector<uint8_t>> PixelBytes(TBenchFractal& Fractal) {
  std::vector<std::vector<uint8_t>> Result;
  TLayerRefList& Items = Fractal.GetItems();
  for (int32_t I = -1; Items.NextLayer(I);) {
    TLayerImage& Image = static_cast<TLayer*>(Items.GetItem(I))->GetImage();
    const uint8_t* P = Image.GetPixels();
    Result.emplace_back(P, P + int64_t(Image.GetWidth()) * Image.GetHeight() * Image.GetBytesPerPixel());
  }
  return Result;
}

void BM_FractalFileWriteRead(benchmark::State& State) {
  const TCalculateEngineMaker Saved = SetCalculateEngineMaker(&MakeIdleEngine);
  auto Source = MakeDocument();
  auto Target = MakeFractal<TBenchFractal>();
  const std::string FileName = BenchFolder() + "/kx-bench-" + std::to_string(::getpid()) + ".kxr";
  int64_t Bytes = 0;
  for (auto _ : State) {
    TFractalWriter(Source.get(), FileName).Execute();
    TFractalReader(Target.get(), FileName).Execute();
    Bytes = static_cast<int64_t>(std::filesystem::file_size(FileName));
  }
  State.counters["file bytes"] = static_cast<double>(Bytes);
  std::filesystem::remove(FileName);
  Target.reset();
  Source.reset();
  SetCalculateEngineMaker(Saved);
}
BENCHMARK(BM_FractalFileWriteRead)->Unit(benchmark::kMillisecond);

void BM_ZlibCompressUncompress(benchmark::State& State) {
  const TCalculateEngineMaker Saved = SetCalculateEngineMaker(&MakeIdleEngine);
  std::vector<std::vector<uint8_t>> Layers;
  {
    auto Source = MakeDocument();
    Layers = PixelBytes(*Source);
  }
  SetCalculateEngineMaker(Saved);
  int64_t Bytes = 0;
  for (auto _ : State) {
    Bytes = 0;
    for (const std::vector<uint8_t>& Layer : Layers) {
      std::vector<uint8_t> Packed(compressBound(static_cast<uLong>(Layer.size())));
      uLongf PackedLength = static_cast<uLongf>(Packed.size());
      compress2(Packed.data(), &PackedLength, Layer.data(), static_cast<uLong>(Layer.size()), Z_DEFAULT_COMPRESSION);
      std::vector<uint8_t> Unpacked(Layer.size());
      uLongf UnpackedLength = static_cast<uLongf>(Unpacked.size());
      uncompress(Unpacked.data(), &UnpackedLength, Packed.data(), PackedLength);
      benchmark::DoNotOptimize(Unpacked.data());
      Bytes += static_cast<int64_t>(PackedLength);
    }
  }
  State.counters["file bytes"] = static_cast<double>(Bytes);
}
BENCHMARK(BM_ZlibCompressUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
