#pragma once
// Reading and writing PNG files: 8-bit RGB and RGBA images without
// interlacing. Chunks, CRCs and row filters are our own code; the image data
// goes through zlib's inflate and deflate.

#include <cstdint>
#include <memory>
#include <vector>

#include <string>

#include "general/GenClassesReaders.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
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

// What a written file says about its image.
struct TPNGInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Author;
  std::string Comment;
  std::string Title;
  TDateTime CreationDate = 0;
  // Display gamma; the file stores round(100000 / Gamma), halves to even.
  double Gamma = 2.2;
  // Pixels per inch; the file stores pixels per metre.
  double Resolution = 300;
  // Colour type 6 (red, green, blue, alpha) instead of 2.
  bool HasAlpha = false;
};

// Writes one PNG file into a seekable stream: the signature, IHDR, gAMA,
// pHYs and five tEXt chunks ("Title", "Author", "Creation Time", "Software",
// "Comment" without its LF characters, always, also when empty) on
// construction, then IDAT chunks of the rows deflated at level 9 with
// filter 0, and IEND. The image data goes into one IDAT chunk until it
// reaches the chunk limit, then into the next: a chunk's length field holds
// at most 2^31 - 1, and a large image can compress to more. Each IDAT's CRC
// is kept while the compressed blocks are written; its length is written
// into its header when the chunk is closed.
class TPNGWriter : public TObject {
public:
  // The most image data one IDAT chunk holds by default: well below the
  // format's 2^31 - 1 bytes.
  static constexpr uint32_t DefaultMaxChunkLength = uint32_t(1) << 30;

  // Writes everything before the image data; the stream is not owned and
  // must support seeking. MaxChunkLength (at least 1) is the most image data
  // one IDAT chunk holds; tests lower it to split small images.
  TPNGWriter(TStream& Stream, const TPNGInfo& Info, uint32_t MaxChunkLength = DefaultMaxChunkLength);
  // Releases the compressor; writes nothing (a file whose writing failed is
  // not finished).
  ~TPNGWriter() override;
  TPNGWriter(const TPNGWriter&) = delete;
  TPNGWriter& operator=(const TPNGWriter&) = delete;

  // One image row: Width pixels of 4 bytes (HasAlpha) or 3, red, green,
  // blue (, alpha). The writer does not count rows.
  void WriteScanLine(const void* Row);
  // Ends the zlib stream and the last IDAT chunk, writes IEND, then writes
  // the last IDAT's length and type at its start; the stream is left after
  // that header. Once; later calls do nothing. Stream errors pass unchanged.
  void Finish();

private:
  class TDeflater;
  void WriteHeader();
  // Compressed image data, split over IDAT chunks at the chunk limit.
  void WriteImageData(const uint8_t* Data, size_t Count);
  void BeginImageChunk();
  // Writes the open chunk's CRC, then its header at its start; the stream is
  // left after that header.
  void EndImageChunk();
  void WriteChunk(const char* Type, const void* Data, uint32_t Length);
  void WriteText(const std::string& Keyword, const std::string& Text);

  TPNGInfo FInfo;
  TStream& FStream;
  std::unique_ptr<TDeflater> FDeflater;
  uint32_t FMaxChunkLength;
  // The open IDAT chunk: where its header is, its data so far, its CRC.
  int64_t FIdatStart = 0;
  uint32_t FIdatLength = 0;
  uint32_t FIdatCrc = 0;
  std::vector<uint8_t> FRow;
  bool FFinished = false;
};
