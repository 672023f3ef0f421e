/*
 * Writes uncompressed bitmap and Targa files, and packs bytes into PackBits packets for the TIFF
 * and Photoshop writers. Both image writers check the size limits first, send a header assembled
 * in a zeroed byte array, then fetch the rows from the last to the first into one reused buffer,
 * exchange red and blue, and write each row. Progress advances after each row and reaches 1 with
 * row 0.
 */
#include "render/FracExportFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The largest file that 32-bit sizes and offsets describe.
constexpr int64_t MaxFileSize32 = 0xFFFFFFFF;

// Stores only the low 16 bits of V; PutLE32 relies on this when it passes its whole value for the
// low half.
void PutLE16(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}

void PutLE32(uint8_t* P, uint32_t V) {
  PutLE16(P, V);
  PutLE16(P + 2, V >> 16);
}

}  // namespace


uint32_t RoundToUInt32Field(double X) {
  // nearbyint rounds half to even in the default rounding mode.
  double R = std::nearbyint(X);
  // The negated test also catches NaN, which fails every comparison. Both bounds must be settled
  // before the cast, because converting an out-of-range double to uint32_t is undefined.
  if (!(R >= 0)) return 0;
  if (R > 4294967295.0) return 0xFFFFFFFF;
  return static_cast<uint32_t>(R);
}

std::string ExportSoftwareText() {
  TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetProgramTitle() : std::string();
}

// --- PackBits ----------------------------------------------------------------

int32_t PackBits(uint8_t* Dest, const uint8_t* Source, int32_t Count) {
  uint8_t* Out = Dest;
  int32_t I = 0;
  while (I < Count) {
    uint8_t C = Source[I];
    if (I + 1 < Count && Source[I + 1] == C) {
      // A run: 128 copies at most per packet; a single byte left over after a
      // full packet starts the next packet instead.
      int32_t K = 2;
      I += 2;
      while (I < Count && Source[I] == C) {
        if (K == 128) {
          *Out++ = 129;
          *Out++ = C;
          K = 1;
        } else {
          ++K;
        }
        ++I;
      }
      if (K == 1) {
        --I;
      } else {
        *Out++ = static_cast<uint8_t>(257 - K);
        *Out++ = C;
      }
    } else {
      // A literal ends where the next byte repeats its last one and either is
      // the last input byte or is followed by another copy.
      uint8_t* Header = Out++;
      *Out++ = C;
      int32_t Length = 1;
      ++I;
      while (I < Count) {
        uint8_t D = Source[I];
        // A pair inside a literal stays in it when a different byte follows: "a b b c" gives 3, a,
        // b, b, c, while "a b b b" gives 1, a, b and then the run 255, b.
        if (D == C && (I + 1 == Count || Source[I + 1] == C)) break;
        if (Length == 128) {
          *Header = 127;
          Header = Out++;
          // D is stored right below, so the new packet holds at least one byte and Length - 1
          // cannot become negative.
          Length = 0;
        }
        *Out++ = D;
        ++Length;
        C = D;
        ++I;
      }
      *Header = static_cast<uint8_t>(Length - 1);
    }
  }
  return static_cast<int32_t>(Out - Dest);
}

// --- BMP ---------------------------------------------------------------------

void TExportBitmapImage::WriteImage() {
  const int32_t Width = std::max(GetWidth(), 0);
  const int32_t Height = std::max(GetHeight(), 0);
  const int64_t RowBytes = int64_t{Width} * 3;
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels and a stride
  // of 16. The padding, 3 bytes at most, fits into the spare bytes of Row.
  const int64_t Stride = (RowBytes + 3) & ~int64_t{3};
  const int64_t ImageSize = int64_t{Height} * Stride;
  if (ImageSize + 54 > MaxFileSize32) throw EExportError("The image is too large for a bitmap file");

  uint8_t Header[54] = {};
  Header[0] = 'B';
  Header[1] = 'M';
  PutLE32(Header + 2, static_cast<uint32_t>(ImageSize + 54));
  PutLE32(Header + 10, 54);
  PutLE32(Header + 14, 40);
  PutLE32(Header + 18, static_cast<uint32_t>(Width));
  // A positive height declares the rows bottom-up, which is why the loop below starts at the last
  // row.
  PutLE32(Header + 22, static_cast<uint32_t>(Height));
  PutLE16(Header + 26, 1);
  PutLE16(Header + 28, 24);
  PutLE32(Header + 34, static_cast<uint32_t>(ImageSize));
  // Converts pixels per inch to pixels per metre: 300 becomes 11811.
  const uint32_t PixelsPerMetre = RoundToUInt32Field(GetResolution() * 39.3701);
  PutLE32(Header + 38, PixelsPerMetre);
  PutLE32(Header + 42, PixelsPerMetre);
  TStream& Stream = GetStream();
  Stream.WriteBuffer(Header, sizeof Header);

  std::vector<uint8_t> Row(static_cast<size_t>(RowBytes + 16));
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    ReadImageRow(Y, Row.data(), false);
    SwapRedBlue24(Row.data(), Width);
    // The padding of a row is zero, whatever the provider left there.
    std::memset(Row.data() + RowBytes, 0, static_cast<size_t>(Stride - RowBytes));
    Stream.WriteBuffer(Row.data(), Stride);
    SetFileProgress(double(Height - Y) / Height);
  }
}

// --- Targa -------------------------------------------------------------------

void TExportTargaImage::WriteImage() {
  const int32_t Width = std::max(GetWidth(), 0);
  const int32_t Height = std::max(GetHeight(), 0);
  // The header holds both sides in 16 bits.
  if (Width > 0xFFFF || Height > 0xFFFF) throw EExportError("The image is too large for a Targa file");
  const bool Alpha = GetSettings().SaveTransparency;

  uint8_t Header[18] = {};
  Header[2] = 2;
  PutLE16(Header + 12, static_cast<uint32_t>(Width));
  PutLE16(Header + 14, static_cast<uint32_t>(Height));
  Header[16] = Alpha ? 32 : 24;
  // The low bits give the number of alpha bits per pixel; the origin bits stay 0, meaning
  // bottom-left, to match the row order below.
  Header[17] = Alpha ? 8 : 0;
  TStream& Stream = GetStream();
  Stream.WriteBuffer(Header, sizeof Header);

  // Targa rows are not padded, so exactly these bytes are written per row.
  const int64_t RowBytes = int64_t{Width} * (Alpha ? 4 : 3);
  std::vector<uint8_t> Row(static_cast<size_t>(RowBytes + 16));
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    ReadImageRow(Y, Row.data(), Alpha);
    if (Alpha) {
      SwapRedBlue32(Row.data(), Width);
    } else {
      SwapRedBlue24(Row.data(), Width);
    }
    Stream.WriteBuffer(Row.data(), RowBytes);
    SetFileProgress(double(Height - Y) / Height);
  }
}
