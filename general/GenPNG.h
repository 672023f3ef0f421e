#pragma once
// Reading PNG files: 8-bit RGB and RGBA images without interlacing. Chunks
// and row filters are our own code; the image data goes through zlib's
// inflate.

#include <cstdint>
#include <memory>
#include <vector>

#include "general/GenClassesReaders.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// The image data's zlib stream is damaged.
KX_DECLARE_EXCEPTION(EZDecompressionError, Exception);

// Read-only view of the data of consecutive chunks as one stream: logical
// positions run on from one chunk to the next.
class TPNGChunkStream : public TStream {
public:
  // A chunk of Length bytes starting at Source's current position.
  TPNGChunkStream(TStream& Source, int64_t Length);
  // Continues with a chunk of Length bytes at Source's current position.
  void NextChunk(int64_t Length);

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

private:
  TStream& FSource;
  int64_t FLimit = 0;
  int64_t FPosition = 0;
  int64_t FBase = 0;
};

class TPNGReader : public TGenericImageReader {
public:
  ~TPNGReader() override;
  // Raises Exception "Invalid PNG file" when the image data runs out and the
  // next chunk is not IDAT (also when more than Height rows are read);
  // EZDecompressionError when the data is not a valid zlib stream.
  void ReadScanLine(TAlphaColor* Buffer) override;

  double GetGammaExponent() const { return FGammaExponent; }

protected:
  void ReadHeader() override;

private:
  friend class TGenericImageReader;
  TPNGReader();

  // Reads the chunk header at FNextChunkPosition; false when the file ends
  // inside it.
  bool ReadChunkHeader();
  void BuildGammaTable();
  void ReadImageData(uint8_t* Buffer, int64_t Count);
  void Unfilter(uint8_t Type, uint8_t* Row, const uint8_t* Previous);

  int32_t FBytesPerPixel = 0;
  uint32_t FChunkLength = 0;
  char FChunkType[4] = {};
  std::unique_ptr<TPNGChunkStream> FChunkStream;
  std::unique_ptr<TStream> FInflateStream;
  double FGammaExponent = 1.0;
  uint8_t FGammaTable[256] = {};
  int64_t FNextChunkPosition = 0;
  std::vector<uint8_t> FRow;
  std::vector<uint8_t> FPrevious;
};
