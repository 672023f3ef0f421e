#include "general/GenPNG.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint8_t Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t BigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

// A zlib inflate stream over a source stream, read-only. A read delivers
// fewer bytes than asked only when the source has nothing more for now or
// the zlib stream has ended; the source may be given more data later.
class TInflateStream : public TStream {
public:
  explicit TInflateStream(TStream& Source) : FSource(Source) {
    if (inflateInit(&FZ) != Z_OK) throw EOutOfMemory("Out of memory");
  }
  ~TInflateStream() override { inflateEnd(&FZ); }
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override {
    FZ.next_out = static_cast<Bytef*>(Buffer);
    FZ.avail_out = static_cast<uInt>(std::min<int64_t>(Count, UINT32_MAX));
    while (FZ.avail_out > 0 && !FEnded) {
      if (FZ.avail_in == 0) {
        const int64_t Got = FSource.Read(FInput, sizeof FInput);
        if (Got <= 0) break;
        FZ.next_in = FInput;
        FZ.avail_in = static_cast<uInt>(Got);
      }
      const int Rc = inflate(&FZ, Z_NO_FLUSH);
      if (Rc == Z_STREAM_END) {
        FEnded = true;
      } else if (Rc == Z_MEM_ERROR) {
        throw EOutOfMemory("Out of memory");
      } else if (Rc != Z_OK && Rc != Z_BUF_ERROR) {
        throw EZDecompressionError(FZ.msg != nullptr ? FZ.msg : "data error");
      }
    }
    return Count - FZ.avail_out;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, TSeekOrigin) override { return int64_t(FZ.total_out); }

private:
  TStream& FSource;
  z_stream FZ{};
  uint8_t FInput[32768];
  bool FEnded = false;
};

uint8_t PaethPredictor(int A, int B, int C) {
  const int P = A + B - C;
  const int PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  if (PA <= PB && PA <= PC) return uint8_t(A);
  if (PB <= PC) return uint8_t(B);
  return uint8_t(C);
}

}  // namespace

// --- TPNGChunkStream ------------------------------------------------------------

TPNGChunkStream::TPNGChunkStream(TStream& Source, int64_t Length) : FSource(Source) { NextChunk(Length); }

void TPNGChunkStream::NextChunk(int64_t Length) {
  FLimit = FPosition + Length;
  FBase = FSource.GetPosition() - FPosition;
}

int64_t TPNGChunkStream::Read(void* Buffer, int64_t Count) {
  const int64_t Got = FSource.Read(Buffer, std::max<int64_t>(0, std::min(Count, FLimit - FPosition)));
  FPosition += std::max<int64_t>(Got, 0);
  return Got;
}

int64_t TPNGChunkStream::Write(const void*, int64_t) { return 0; }

int64_t TPNGChunkStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Target = Offset + FBase;
  if (Origin == soCurrent) Target += FPosition;
  else if (Origin == soEnd) Target += FLimit;
  FPosition = FSource.Seek(Target, soBeginning) - FBase;
  return FPosition;
}

// --- TPNGReader -----------------------------------------------------------------

TPNGReader::TPNGReader() = default;

TPNGReader::~TPNGReader() {
  FInflateStream.reset();
  FChunkStream.reset();
}

bool TPNGReader::ReadChunkHeader() {
  FStream->Seek(FNextChunkPosition, soBeginning);
  uint8_t Header[8] = {};
  const int64_t Got = FStream->Read(Header, 8);
  FChunkLength = BigEndian32(Header);
  std::memcpy(FChunkType, Header + 4, 4);
  FNextChunkPosition = FStream->GetPosition() + int64_t(FChunkLength) + 4;
  return Got == 8;
}

void TPNGReader::ReadHeader() {
  FGammaExponent = 1.0;
  FValid = false;
  uint8_t Head[8];
  if (FStream->Read(Head, 8) != 8 || std::memcmp(Head, Signature, 8) != 0) return;
  FNextChunkPosition = FStream->GetPosition();
  for (;;) {
    if (!ReadChunkHeader()) return;
    const std::string Type(FChunkType, 4);
    if (Type == "IHDR") {
      uint8_t Data[17];
      if (FStream->Read(Data, 17) != 17) return;
      const uint32_t Width = BigEndian32(Data), Height = BigEndian32(Data + 4);
      // Sizes beyond the signed 32-bit range are not images of this format.
      if (Data[8] != 8 || (Data[9] != 2 && Data[9] != 6) || Data[10] != 0 || Data[11] != 0 || Data[12] != 0 ||
          Width > INT32_MAX || Height > INT32_MAX)
        return;
      FWidth = int32_t(Width);
      FHeight = int32_t(Height);
      FBytesPerPixel = Data[9] == 6 ? 4 : 3;
    } else if (Type == "gAMA") {
      uint8_t Data[4];
      if (FStream->Read(Data, 4) != 4) return;
      FGammaExponent = 1.0 / ((BigEndian32(Data) / 100000.0) * 2.2);
    } else if (Type == "IDAT") {
      // An IDAT before any IHDR has no format to read it by.
      if (FBytesPerPixel == 0) return;
      BuildGammaTable();
      FChunkStream = std::make_unique<TPNGChunkStream>(*FStream, FChunkLength);
      FInflateStream = std::make_unique<TInflateStream>(*FChunkStream);
      FValid = true;
      return;
    }
    if (Type == "IEND") return;
  }
}

void TPNGReader::BuildGammaTable() {
  for (int I = 0; I < 256; ++I)
    FGammaTable[I] = uint8_t(std::nearbyint(255.0 * std::pow(I / 255.0, FGammaExponent)));
}

void TPNGReader::ReadImageData(uint8_t* Buffer, int64_t Count) {
  while (Count > 0) {
    const int64_t Got = FInflateStream->Read(Buffer, Count);
    Buffer += Got;
    Count -= Got;
    if (Count == 0) break;
    if (!ReadChunkHeader() || std::memcmp(FChunkType, "IDAT", 4) != 0) throw Exception("Invalid PNG file");
    FChunkStream->NextChunk(FChunkLength);
  }
}

void TPNGReader::Unfilter(uint8_t Type, uint8_t* Row, const uint8_t* Previous) {
  const int64_t Count = int64_t(FWidth) * FBytesPerPixel;
  const int32_t Bpp = FBytesPerPixel;
  for (int64_t I = 0; I < Count; ++I) {
    const int A = I >= Bpp ? Row[I - Bpp] : 0;
    const int B = Previous ? Previous[I] : 0;
    const int C = Previous && I >= Bpp ? Previous[I - Bpp] : 0;
    switch (Type) {
      case 1:
        Row[I] = uint8_t(Row[I] + A);
        break;
      case 2:
        Row[I] = uint8_t(Row[I] + B);
        break;
      case 3:
        Row[I] = uint8_t(Row[I] + (A + B) / 2);
        break;
      case 4:
        Row[I] = uint8_t(Row[I] + PaethPredictor(A, B, C));
        break;
      default:
        break;
    }
  }
}

void TPNGReader::ReadScanLine(TAlphaColor* Buffer) {
  const int64_t RowBytes = int64_t(FWidth) * FBytesPerPixel;
  if (FRow.empty()) FRow.resize(size_t(FWidth) * 4 + 4);
  ReadImageData(FRow.data(), RowBytes + 1);
  uint8_t* Row = FRow.data() + 1;
  if (FRow[0] != 0) Unfilter(FRow[0], Row, FPrevious.empty() ? nullptr : FPrevious.data());
  if (FPrevious.empty()) FPrevious.resize(size_t(RowBytes));
  if (RowBytes > 0) std::memcpy(FPrevious.data(), Row, size_t(RowBytes));
  for (int32_t X = 0; X < FWidth; ++X, Row += FBytesPerPixel) {
    const uint32_t Alpha = FBytesPerPixel == 4 ? Row[3] : 255;
    Buffer[X] = uint32_t(FGammaTable[Row[0]]) | uint32_t(FGammaTable[Row[1]]) << 8 |
                uint32_t(FGammaTable[Row[2]]) << 16 | Alpha << 24;
  }
}
