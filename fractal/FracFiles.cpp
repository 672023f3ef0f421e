/*
 * Builds and checks the header of a fractal file, deflates and inflates through zlib, and extracts
 * just the parameter text of a file. The two zlib streams each work in one direction, pass data
 * through a 64 KB buffer to or from another stream, and count their position in uncompressed
 * bytes. Both need a call of Finish: the compressor's destructor writes nothing, and the
 * decompressor may have read past its stream's end, so a following stream is found only after
 * Finish has moved the source back.
 */
#include "fractal/FracFiles.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "general/CommonUtilsFiles.h"
#include "general/GenUtils.h"

namespace {

constexpr size_t ZlibBufferSize = 64 * 1024;

[[noreturn]] void RaiseZlib(const z_stream& Z, int Code) {
  const char* Text = Z.msg != nullptr ? Z.msg : zError(Code);
  throw EZlibError(Format("zlib error %d: %s", {Code, std::string(Text != nullptr ? Text : "")}));
}

// Offset and Length describe bytes that all lie inside a file of Size bytes.
bool LiesInFile(int64_t Offset, int64_t Length, int64_t Size) {
  // Testing Offset <= Size first keeps Size - Offset from going negative, and no sum is formed
  // that could overflow. In a file of 100 bytes, offset 64 with length 36 passes and length 37
  // does not; offset 100 with length 0 passes.
  return Offset >= 0 && Length >= 0 && Offset <= Size && Length <= Size - Offset;
}

}  // namespace

TFractalFileHeader NewFractalFileHeader() {
  TFractalFileHeader Header{};
  // The size is that of the 12-byte field, so the literal's terminating zero is not copied.
  std::memcpy(Header.Magic, FractalFileMagic, sizeof Header.Magic);
  Header.Version = FractalFileVersion;
  Header.HeaderSize = FractalFileHeaderSize;
  return Header;
}

bool HasFractalFileMagic(const TFractalFileHeader& Header) {
  return std::memcmp(Header.Magic, FractalFileMagic, sizeof Header.Magic) == 0 ||
         std::memcmp(Header.Magic, FractalFileMagicUpper, sizeof Header.Magic) == 0;
}

void CheckFractalFileHeader(const TFractalFileHeader& Header, int64_t FileSize) {
  const bool Upper = std::memcmp(Header.Magic, FractalFileMagicUpper, sizeof Header.Magic) == 0;
  const bool Written = std::memcmp(Header.Magic, FractalFileMagic, sizeof Header.Magic) == 0;
  if (!Upper && !(Written && Header.Version <= FractalFileVersion)) throw EReadError("");
  // The image part is tested with length 0 because the header stores only its start; a cut-off
  // image shows up later, while inflating.
  if (!LiesInFile(Header.HeaderSize, Header.TextLength, FileSize) ||
      !LiesInFile(Header.ResumeOffset, Header.ResumeLength, FileSize) || !LiesInFile(Header.ImageOffset, 0, FileSize))
    throw EReadError("");
}

// ---------------------------------------------------------------- compression

TZCompressionStream::TZCompressionStream(TStream& Dest, int Level) : FDest(Dest), FBuffer(ZlibBufferSize) {
  const int Code = deflateInit(&FZ, Level);
  if (Code != Z_OK) RaiseZlib(FZ, Code);
}

TZCompressionStream::~TZCompressionStream() { deflateEnd(&FZ); }

int64_t TZCompressionStream::Read(void*, int64_t) { throw EZlibError("Invalid stream operation"); }

int64_t TZCompressionStream::Write(const void* Buffer, int64_t Count) {
  if (FFinished) throw EZlibError("Invalid stream operation");
  const auto* P = static_cast<const uint8_t*>(Buffer);
  int64_t Left = Count;
  while (Left > 0) {
    // zlib counts input in a uInt, so a larger Count goes in as several pieces.
    const uInt Piece = static_cast<uInt>(std::min<int64_t>(Left, UINT_MAX / 2));
    FZ.next_in = const_cast<Bytef*>(P);
    FZ.avail_in = Piece;
    Deflate(Z_NO_FLUSH);
    P += Piece;
    Left -= Piece;
  }
  FPosition += Count;
  return Count;
}

int64_t TZCompressionStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (Offset == 0 && Origin == soCurrent) return FPosition;
  throw EZlibError("Invalid stream operation");
}

void TZCompressionStream::Finish() {
  if (FFinished) return;
  // Set before deflating: if Dest fails during the flush, a second Finish does not run the zlib
  // stream again, and Write refuses from here on.
  FFinished = true;
  FZ.next_in = nullptr;
  FZ.avail_in = 0;
  Deflate(Z_FINISH);
}

void TZCompressionStream::Deflate(int Flush) {
  for (;;) {
    FZ.next_out = FBuffer.data();
    FZ.avail_out = static_cast<uInt>(FBuffer.size());
    const int Code = deflate(&FZ, Flush);
    // Z_BUF_ERROR is not a failure here. It comes when the round before filled the buffer exactly
    // and nothing was left; this round then has no output and ends the loop.
    if (Code == Z_STREAM_ERROR) RaiseZlib(FZ, Code);
    const size_t Have = FBuffer.size() - FZ.avail_out;
    if (Have > 0) FDest.WriteBuffer(FBuffer.data(), static_cast<int64_t>(Have));
    // A full buffer means deflate may hold more output. Room left over means that the whole input
    // was taken, which Write relies on when it moves on by Piece. With Z_FINISH only the stream's
    // end counts.
    if (Flush == Z_FINISH ? Code == Z_STREAM_END : FZ.avail_out != 0) break;
  }
}

// ---------------------------------------------------------------- decompression

TZDecompressionStream::TZDecompressionStream(TStream& Source, bool Raw) : FSource(Source), FBuffer(ZlibBufferSize) {
  // Negative window bits select a raw deflate stream of the largest window.
  const int Code = Raw ? inflateInit2(&FZ, -MAX_WBITS) : inflateInit(&FZ);
  if (Code != Z_OK) RaiseZlib(FZ, Code);
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&FZ); }

int64_t TZDecompressionStream::Read(void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count && !FEnded) {
    if (FZ.avail_in == 0 && !FSourceEmpty) {
      const int64_t Got = FSource.Read(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
      if (Got <= 0) {
        // Remembered, so the source is not asked again; inflate still runs, as it may hold output
        // not yet delivered.
        FSourceEmpty = true;
      } else {
        FZ.next_in = FBuffer.data();
        FZ.avail_in = static_cast<uInt>(Got);
      }
    }
    const uInt Piece = static_cast<uInt>(std::min<int64_t>(Count - Done, UINT_MAX / 2));
    FZ.next_out = P + Done;
    FZ.avail_out = Piece;
    const int Code = inflate(&FZ, Z_NO_FLUSH);
    // The bytes produced are the room offered less the room left: 100 offered and 30 left make 70.
    Done += Piece - FZ.avail_out;
    if (Code == Z_STREAM_END) {
      FEnded = true;
    } else if (Code == Z_BUF_ERROR) {
      // No progress: more input is needed, and there is none.
      if (FZ.avail_in == 0 && FSourceEmpty) break;
    } else if (Code != Z_OK) {
      RaiseZlib(FZ, Code);
    }
  }
  FPosition += Done;
  return Done;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) { throw EZlibError("Invalid stream operation"); }

int64_t TZDecompressionStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (Offset == 0 && Origin == soCurrent) return FPosition;
  throw EZlibError("Invalid stream operation");
}

void TZDecompressionStream::Finish() {
  if (!FEnded) {
    // A caller that read exactly the data may have stopped before inflate saw the stream's end.
    // Asking for one more byte drives it through the end and the checksum.
    uint8_t Extra;
    if (Read(&Extra, 1) != 0) throw EZlibError("zlib stream holds more data than was read");
    if (!FEnded) throw EReadError("Stream read error");
  }
  // Put the source right after the stream's last byte.
  if (FZ.avail_in > 0) {
    // With 65536 bytes buffered and 1000 of them unused, the source goes back by 1000. Clearing
    // avail_in keeps a second Finish from going back again.
    FSource.Seek(-static_cast<int64_t>(FZ.avail_in), soCurrent);
    FZ.avail_in = 0;
  }
}

// ---------------------------------------------------------------- entries only

std::unique_ptr<TEntryReader> ReadFractalFileEntries(const std::string& FileName) {
  try {
    TFileStream Stream(FileName, fmOpenRead);
    const int64_t Size = Stream.Seek(0, soEnd);
    Stream.Seek(0, soBeginning);
    TFractalFileHeader Header;
    Stream.ReadBuffer(&Header, sizeof Header);
    // Only the magic and the text's place are tested, so a file whose resume or image part is
    // damaged still yields its entries.
    if (!HasFractalFileMagic(Header) || !LiesInFile(Header.HeaderSize, Header.TextLength, Size)) return nullptr;
    Stream.Seek(Header.HeaderSize, soBeginning);
    // The text is stored in the entry code page; the reader takes UTF-8 and
    // converts it back byte for byte.
    std::string Text = ReadStreamText(Stream, Header.TextLength);
    ConvertFromEntryCodePage(Text);
    std::unique_ptr<TEntryReader> Reader = TEntryReader::CreateFromText(Text);
    Reader->SetEntryTitle(0, ExtractFileTitle(FileName));
    return Reader;
  } catch (const Exception&) {
    return nullptr;
  }
}
