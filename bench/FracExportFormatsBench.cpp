// Writing a 2048 x 2048 fractal-like image as TIFF with one PackBits strip
// per row: the exporter's TIFF writer (rows from a provider, into a memory
// stream) against libtiff's PackBits through TIFFWriteScanline (rows copied
// the same way, into memory through client procedures). RGB and RGBA.
// Target: the exporter's writer at most 1.5x libtiff.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rtl/Classes.h"
#include "render/FracExport.h"
#include "render/FracExportFormats.h"

namespace {

constexpr int32_t Side = 2048;

// Escape-time bands of a Mandelbrot view: flat areas, smooth bands and noisy
// borders, as an exported fractal has them.
const std::vector<uint8_t>& Pixels() {
  // Built on the first call and kept for the whole run. Both benchmarks call Pixels() ahead of
  // their timed loops, so this calculation never counts towards a measured time.
  static const std::vector<uint8_t> Result = [] {
    std::vector<uint8_t> P(size_t(Side) * Side * 4);
    for (int32_t Y = 0; Y < Side; ++Y) {
      for (int32_t X = 0; X < Side; ++X) {
        std::complex<double> C(-2.0 + 2.6 * X / Side, -1.3 + 2.6 * Y / Side), Z;
        int32_t N = 0;
        // std::norm is the squared magnitude, so 4 means a radius of 2. Z starts at 0: the pixel
        // at X = 0, Y = 0 has C = -2 - 1.3i, whose norm is 5.69 after one step, so it stops with N
        // = 1.
        while (N < 96 && std::norm(Z) < 4) {
          Z = Z * Z + C;
          ++N;
        }
        uint8_t* Q = &P[(size_t(Y) * Side + X) * 4];
        // The casts keep the low eight bits, so the first two channels wrap and give sharp band
        // edges: N = 36 gives red 252, N = 37 gives 259, stored as 3. Blue falls from 253 to 63
        // without wrapping. Alpha is at most 223 below the limit of 96 steps and 255 at it.
        Q[0] = uint8_t(N * 7);
        Q[1] = uint8_t(N * 3 + 40);
        Q[2] = uint8_t(255 - N * 2);
        Q[3] = N == 96 ? 255 : uint8_t(128 + N);
      }
    }
    return P;
  }();
  return Result;
}

// Copies a row of the image, in 3 or 4 bytes a pixel.
void CopyRow(int32_t Row, uint8_t* Out, bool Alpha) {
  const uint8_t* In = &Pixels()[size_t(Row) * Side * 4];
  if (Alpha) {
    std::memcpy(Out, In, size_t(Side) * 4);
    return;
  }
  // The source keeps its stride of 4 bytes while the output advances by 3; alpha is dropped
  // without being blended into the colors.
  for (int32_t X = 0; X < Side; ++X, In += 4, Out += 3) {
    Out[0] = In[0];
    Out[1] = In[1];
    Out[2] = In[2];
  }
}

// Serves the composed image only: it has no layers, so the layer queries yield null or leave the
// buffer untouched.
class TBenchProvider : public IExportImageProvider {
public:
  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
    CopyRow(Row, static_cast<uint8_t*>(Buffer), WithAlpha);
  }
  TLayerItem* GetLayer(int32_t) override { return nullptr; }
  void GetLayerRow(int32_t, int32_t, void*) override {}
  void BeginImage(const std::string*) override {}
};

void ExporterTIFF(benchmark::State& State) {
  const bool Alpha = State.range(0) != 0;
  Pixels();
  TBenchProvider Provider;
  int64_t Size = 0;
  for (auto _ : State) {
    // A new stream for each pass, so growing its memory is part of the measured time, as growing
    // TMemoryFile is on the libtiff side.
    TMemoryStream Stream;
    TExportTIFFImage Image(&Provider, "", &Stream);
    Image.SetWidth(Side);
    Image.SetHeight(Side);
    Image.GetSettings().SaveTransparency = Alpha;
    Image.Run();
    Size = Stream.GetSize();
    benchmark::DoNotOptimize(Stream.GetMemory());
  }
  State.counters["bytes"] = double(Size);
  // Counts raw pixel bytes, not the compressed size, so that the rates of both writers compare
  // directly.
  State.SetBytesProcessed(State.iterations() * int64_t{Side} * Side * (Alpha ? 4 : 3));
}

// A growing file in memory for libtiff's client procedures.
struct TMemoryFile {
  std::vector<uint8_t> Data;
  uint64_t Position = 0;
};

tmsize_t MemRead(thandle_t H, void* Buffer, tmsize_t Count) {
  auto* F = static_cast<TMemoryFile*>(H);
  // Signed arithmetic, because a seek may leave Position beyond the end: the difference is then
  // negative and the read returns 0. With 100 bytes stored and Position 90, a request for 64
  // returns 10.
  tmsize_t N = std::min<tmsize_t>(Count, tmsize_t(F->Data.size()) - tmsize_t(F->Position));
  if (N <= 0) return 0;
  std::memcpy(Buffer, F->Data.data() + F->Position, size_t(N));
  F->Position += uint64_t(N);
  return N;
}

tmsize_t MemWrite(thandle_t H, void* Buffer, tmsize_t Count) {
  auto* F = static_cast<TMemoryFile*>(H);
  // Grows only when the write ends past the current end, so going back to patch earlier bytes
  // keeps what follows them. With 100 bytes stored, 4 bytes at 98 resize to 102, while 4 bytes at
  // 4 change no size.
  if (F->Position + uint64_t(Count) > F->Data.size()) F->Data.resize(F->Position + uint64_t(Count));
  std::memcpy(F->Data.data() + F->Position, Buffer, size_t(Count));
  F->Position += uint64_t(Count);
  return Count;
}

toff_t MemSeek(thandle_t H, toff_t Offset, int Whence) {
  auto* F = static_cast<TMemoryFile*>(H);
  if (Whence == SEEK_SET) F->Position = Offset;
  // toff_t is unsigned, so a negative offset arrives as a huge value and the addition wraps round
  // to the right place: 100 with an offset of -4 gives 96.
  if (Whence == SEEK_CUR) F->Position += Offset;
  if (Whence == SEEK_END) F->Position = F->Data.size() + Offset;
  return F->Position;
}

// Nothing to release: the bytes belong to the caller's TMemoryFile and stay readable after
// TIFFClose.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t H) { return static_cast<TMemoryFile*>(H)->Data.size(); }

void LibTIFFPackBits(benchmark::State& State) {
  const bool Alpha = State.range(0) != 0;
  const uint16_t Samples = Alpha ? 4 : 3;
  Pixels();
  std::vector<uint8_t> Row(size_t(Side) * 4 + 16);
  int64_t Size = 0;
  for (auto _ : State) {
    TMemoryFile File;
    TIFF* Tiff = TIFFClientOpen("bench", "w", &File, MemRead, MemWrite, MemSeek, MemClose, MemSize, nullptr, nullptr);
    TIFFSetField(Tiff, TIFFTAG_IMAGEWIDTH, uint32_t(Side));
    TIFFSetField(Tiff, TIFFTAG_IMAGELENGTH, uint32_t(Side));
    TIFFSetField(Tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, Samples);
    TIFFSetField(Tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tiff, TIFFTAG_ROWSPERSTRIP, 1);
    if (Alpha) {
      // The fourth sample must be declared as unassociated alpha, since CopyRow passes colors that
      // are not multiplied by it. libtiff copies the array, so a local is enough.
      uint16_t Extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(Tiff, TIFFTAG_EXTRASAMPLES, 1, &Extra);
    }
    for (int32_t Y = 0; Y < Side; ++Y) {
      CopyRow(Y, Row.data(), Alpha);
      TIFFWriteScanline(Tiff, Row.data(), uint32_t(Y), 0);
    }
    // Closing flushes pending data and writes the directory through MemWrite, so the size is
    // complete only after this call, and File must outlive Tiff.
    TIFFClose(Tiff);
    Size = int64_t(File.Data.size());
    benchmark::DoNotOptimize(File.Data.data());
  }
  State.counters["bytes"] = double(Size);
  State.SetBytesProcessed(State.iterations() * int64_t{Side} * Side * Samples);
}

// Argument 0 writes RGB, 1 writes RGBA, under the same argument name for both writers.
BENCHMARK(ExporterTIFF)->Arg(0)->Arg(1)->ArgName("alpha")->Unit(benchmark::kMillisecond);
BENCHMARK(LibTIFFPackBits)->Arg(0)->Arg(1)->ArgName("alpha")->Unit(benchmark::kMillisecond);

}  // namespace
