#pragma once
// JPEG files for tests, encoded with libjpeg in memory: Width x Height
// pixels from a colour function (TAlphaColor words, red in the low byte),
// as a three-component YCbCr file or a one-component grayscale file (the
// green byte).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

inline std::vector<uint8_t> EncodeTestJpeg(int32_t Width, int32_t Height, bool Grayscale,
                                           const std::function<uint32_t(int32_t X, int32_t Y)>& Colour) {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Error{};
  Info.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Info);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = JDIMENSION(Width);
  Info.image_height = JDIMENSION(Height);
  Info.input_components = Grayscale ? 1 : 3;
  Info.in_color_space = Grayscale ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, 95, 1);
  jpeg_start_compress(&Info, 1);
  std::vector<JSAMPLE> Row(size_t(Width) * size_t(Info.input_components));
  for (int32_t Y = 0; Y < Height; ++Y) {
    for (int32_t X = 0; X < Width; ++X) {
      const uint32_t C = Colour(X, Y);
      if (Grayscale) {
        Row[size_t(X)] = JSAMPLE(C >> 8);
      } else {
        Row[size_t(X) * 3] = JSAMPLE(C);
        Row[size_t(X) * 3 + 1] = JSAMPLE(C >> 8);
        Row[size_t(X) * 3 + 2] = JSAMPLE(C >> 16);
      }
    }
    JSAMPROW Rows[1] = {Row.data()};
    jpeg_write_scanlines(&Info, Rows, 1);
  }
  jpeg_finish_compress(&Info);
  std::vector<uint8_t> Result(Buffer, Buffer + Size);
  jpeg_destroy_compress(&Info);
  std::free(Buffer);
  return Result;
}

// Every channel of A and B (TAlphaColor words) within Tolerance: JPEG is lossy.
inline bool TestJpegColourNear(uint32_t A, uint32_t B, int Tolerance = 12) {
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const int D = int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF);
    if (D > Tolerance || D < -Tolerance) return false;
  }
  return true;
}
