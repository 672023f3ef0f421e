// Writing a 4096 x 4096 RGBA image as PNG: our writer (filter 0, deflate at
// level 9) against libpng at level 9 with filter none, both into memory.
// Target: at most 1.2x libpng.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "general/GenPNG.h"

namespace {

constexpr int32_t Size = 4096;

// A fractal-like picture: smooth colour bands through a gradient with sharp
// band edges and some fine detail, alpha varying slowly.
const std::vector<uint8_t>& Source() {
  // Filled once, 64 MiB in all. Both benchmarks fetch it before their loops, so they compress the
  // same pixels and its generation is not timed.
  static const std::vector<uint8_t> Pixels = [] {
    std::vector<uint8_t> P(size_t(Size) * Size * 4);
    for (int32_t Y = 0; Y < Size; ++Y)
      for (int32_t X = 0; X < Size; ++X) {
        const double Dx = (X - 2600) / 900.0, Dy = (Y - 2048) / 900.0;
        const double V = std::log1p(Dx * Dx + Dy * Dy) * 40 + std::sin(X * 0.013) * std::cos(Y * 0.011) * 6;
        // V can be slightly negative near the centre, and the mask wraps it into 0 to 255. At X =
        // 2600, Y = 2048 the logarithm is 0 and V is about -3.5, which truncates to -3 and becomes
        // 253.
        const int32_t I = int32_t(V) & 255;
        uint8_t* Q = P.data() + (size_t(Y) * Size + X) * 4;
        Q[0] = uint8_t(I);
        // Tripling wraps around and makes the sharp edges: 85 gives 255, while 86 gives 258 and so
        // 2.
        Q[1] = uint8_t((I * 3) & 255);
        Q[2] = uint8_t(255 - I);
        // Alpha drops by one every 32 rows, from 255 at the top to 128 in the last rows.
        Q[3] = uint8_t(255 - (Y >> 5));
      }
    return P;
  }();
  return Pixels;
}

void OurWriter(benchmark::State& State) {
  const std::vector<uint8_t>& Pixels = Source();
  int64_t Bytes = 0;
  for (auto _ : State) {
    TMemoryStream M;
    TPNGInfo Info;
    Info.Width = Size;
    Info.Height = Size;
    Info.HasAlpha = true;
    TPNGWriter Writer(M, Info);
    for (int32_t Y = 0; Y < Size; ++Y) Writer.WriteScanLine(Pixels.data() + size_t(Y) * Size * 4);
    // The size is taken only after Finish, so that it covers the completed file.
    Writer.Finish();
    Bytes = M.GetSize();
  }
  State.counters["file_bytes"] = double(Bytes);
}
BENCHMARK(OurWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pointer is the Out vector handed to png_set_write_fn. Each call appends its piece, so the
// vector grows into the whole file.
void LibpngWrite(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  Out->insert(Out->end(), Data, Data + Length);
}

// Nothing to flush, as LibpngWrite puts the bytes into the vector at once.
void LibpngFlush(png_structp) {}

void Libpng(benchmark::State& State) {
  const std::vector<uint8_t>& Pixels = Source();
  int64_t Bytes = 0;
  for (auto _ : State) {
    std::vector<uint8_t> Out;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    // libpng reports an error by jumping back here, so this has to precede the calls that may
    // fail. The branch frees both structures before leaving.
    if (setjmp(png_jmpbuf(Png))) {
      png_destroy_write_struct(&Png, &Info);
      State.SkipWithError("libpng failed");
      return;
    }
    png_set_write_fn(Png, &Out, LibpngWrite, LibpngFlush);
    png_set_compression_level(Png, 9);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // Four channels of 8 bits make a row of Size * 4 bytes, the stride used when the rows are
    // written below.
    png_set_IHDR(Png, Info, Size, Size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // Gamma is passed in units of 1/100000, so 45455 means about 1/2.2. The 11811 pixels per metre
    // below are about 300 per inch.
    png_set_gAMA_fixed(Png, Info, 45455);
    png_set_pHYs(Png, Info, 11811, 11811, PNG_RESOLUTION_METER);
    png_write_info(Png, Info);
    for (int32_t Y = 0; Y < Size; ++Y) png_write_row(Png, Pixels.data() + size_t(Y) * Size * 4);
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    Bytes = int64_t(Out.size());
  }
  State.counters["file_bytes"] = double(Bytes);
}
// The fixed count of three matches OurWriter, so both figures rest on equally many passes.
BENCHMARK(Libpng)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
