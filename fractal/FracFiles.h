#pragma once
// Fractal files (".kxr"): a whole document with its calculated layers, so
// that opening one shows the image at once and a stopped calculation goes
// on where it was left. Layout (little-endian, int32 signed):
//
//   0  magic "Korvexalinth" (read also as "KORVEXALINTH"), no terminating zero
//  12  version 1
//  16  header size and offset of the parameter text: 64
//  20  text length          24  resume offset (64 + text length)
//  28  resume length        32  image offset (resume offset + resume length)
//  36  width, 40 height: the layers' size (twice the document's with
//      anti-aliasing)
//  44  layers (layers inside groups counted, groups not)
//  48  elapsed calculation time in days (64-bit float)
//  56  two reserved int32 0
//  64  the document's parameter text as one uncompressed entry (CR LF lines)
//      then every layer's resume record, in the order of the flat list
//      then per layer one zlib stream (RFC 1950, default level) of the layer
//      image's rows and anti-aliasing cells.
//
// Nothing stores a length per layer: each record and each zlib stream ends
// itself, and the next one starts at the byte after it.
//
// The header comes from outside: every offset and length is checked against
// the file's size before anything is allocated or sought.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "entries/CompEntriesCollections.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class TCustomFractal;

// A zlib stream that cannot be written or does not decompress.
KX_DECLARE_EXCEPTION(EZlibError, Exception);

struct TFractalFileHeader {
  char Magic[12];
  int32_t Version;
  int32_t HeaderSize;
  int32_t TextLength;
  int32_t ResumeOffset;
  int32_t ResumeLength;
  int32_t ImageOffset;
  int32_t Width;
  int32_t Height;
  int32_t LayerCount;
  double Elapsed;
  int32_t Reserved[2];
};
static_assert(sizeof(TFractalFileHeader) == 64, "the header is 64 bytes");
static_assert(offsetof(TFractalFileHeader, Width) == 36 && offsetof(TFractalFileHeader, Elapsed) == 48,
              "fields at their offsets");

constexpr int32_t FractalFileHeaderSize = 64;
constexpr int32_t FractalFileVersion = 1;
constexpr char FractalFileMagic[] = "Korvexalinth";
// Files with this spelling are read whatever their version.
constexpr char FractalFileMagicUpper[] = "KORVEXALINTH";

// The magic as written, version 1, header size 64, the rest 0.
TFractalFileHeader NewFractalFileHeader();
// Whether the magic is either spelling.
bool HasFractalFileMagic(const TFractalFileHeader& Header);
// EReadError (empty message) for a magic of neither spelling, a
// "Korvexalinth" above version 1, or a text, resume or image part that does
// not lie inside a file of FileSize bytes.
void CheckFractalFileHeader(const TFractalFileHeader& Header, int64_t FileSize);

// Deflates what is written into Dest at zlib's default level as one
// complete RFC 1950 stream; Finish writes its end. Write errors of Dest pass
// unchanged; a failure of zlib itself is EZlibError.
class TZCompressionStream : public TStream {
public:
  explicit TZCompressionStream(TStream& Dest, int Level = Z_DEFAULT_COMPRESSION);
  ~TZCompressionStream() override;
  TZCompressionStream(const TZCompressionStream&) = delete;
  TZCompressionStream& operator=(const TZCompressionStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  // Only the position can be asked for.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Flushes the rest and the stream's end into Dest; nothing is taken after.
  void Finish();

private:
  void Deflate(int Flush);

  TStream& FDest;
  z_stream FZ{};
  bool FFinished = false;
  int64_t FPosition = 0;
  std::vector<uint8_t> FBuffer;
};

// Inflates one RFC 1950 stream from Source's position, or with Raw one bare
// RFC 1951 deflate stream (no header, no checksum: a zip entry's data). It
// may read ahead of the stream's end in Source; Finish checks the rest of the
// stream (no more data, the checksum of a zlib stream) and puts Source right
// after its last byte. A stream that ends early reads short (so ReadBuffer
// raises EReadError); damaged data is EZlibError.
class TZDecompressionStream : public TStream {
public:
  explicit TZDecompressionStream(TStream& Source, bool Raw = false);
  ~TZDecompressionStream() override;
  TZDecompressionStream(const TZDecompressionStream&) = delete;
  TZDecompressionStream& operator=(const TZDecompressionStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // EZlibError when the stream holds data beyond what was read or its
  // checksum fails; EReadError when it ends early.
  void Finish();

private:
  TStream& FSource;
  z_stream FZ{};
  bool FEnded = false;
  bool FSourceEmpty = false;
  int64_t FPosition = 0;
  std::vector<uint8_t> FBuffer;
};

// Reads and writes fractal files of a document (not owned).
class TFractalFiler : public TObject {
public:
  TFractalFiler(TCustomFractal* Document, const std::string& FileName)
      : FFileName(FileName), FDocument(Document) {}

  virtual void Execute() = 0;

  const std::string& GetFileName() const { return FFileName; }
  TCustomFractal* GetDocument() const { return FDocument; }

private:
  std::string FFileName;
  TCustomFractal* FDocument;
};

// Writes the document into FileName through a temporary file that replaces
// the old file only once everything is written: on any failure the old file
// stays as it was and no temporary file is left. Messages: "Could not write
// to '%s'. The destination drive may be full" for a write or zlib error,
// "Could not create '%s'" for another stream error; others pass unchanged.
class TFractalWriter : public TFractalFiler {
public:
  using TFractalFiler::TFractalFiler;
  void Execute() override;
};

// Reads FileName into the document, replacing its content; what was read
// before a failure stays. Messages: "Could not read '%s'. The file is
// corrupted" (bad header, mismatch, a file that ends early), "Could not
// decompress '%s'. The file is corrupted", "Could not open '%s'" (another
// stream error); others (parameter text, resume records) pass unchanged.
class TFractalReader : public TFractalFiler {
public:
  using TFractalFiler::TFractalFiler;
  void Execute() override;
};

// The parameter text of a fractal file as an entry collection whose first
// entry is titled with the file's name without folder and extension;
// nullptr on any failure (missing file, short file, wrong magic). The
// version is not looked at.
std::unique_ptr<TEntryReader> ReadFractalFileEntries(const std::string& FileName);
