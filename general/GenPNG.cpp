/*
 * Decodes PNG data into rows of packed pixels and encodes rows into PNG data, one row per call.
 * Reading stacks streams: inflate pulls from the chunk stream, which pulls from the file but stops
 * where the current IDAT ends; for a row still short, the reader opens the next chunk. Writing
 * runs the other way: a filter byte and the row go to the deflater, whose output blocks come back
 * to the writer to be cut into IDAT chunks. ReadHeader must succeed before the first row, and
 * Finish must follow the last one.
 */
#include "general/GenPNG.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "general/CommonUtils.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"

namespace {

const uint8_t Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

void PutBigEndian32(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V >> 24);
  P[1] = uint8_t(V >> 16);
  P[2] = uint8_t(V >> 8);
  P[3] = uint8_t(V);
}

// A value for a 32-bit field, rounded half to even; what does not fit (a
// zero gamma, a negative resolution) is stored as 0.
uint32_t RoundToField(double V) {
  // A gamma of 2.2 gives 45454.55 and is stored as 45455. The infinity from a zero gamma fails the
  // upper bound and a NaN fails both tests, so the cast only sees values it can hold.
  const double R = std::nearbyint(V);
  return R >= 0 && R <= double(UINT32_MAX) ? uint32_t(R) : 0;
}

uint32_t BigEndian32(const uint8_t* P) {
  // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would be
  // shifted into the sign bit.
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
        // The end of a chunk is no error here. The inflate state stays in FZ, so the next Read
        // goes on where this one stopped once the source has a new chunk.
        if (Got <= 0) break;
        FZ.next_in = FInput;
        FZ.avail_in = static_cast<uInt>(Got);
      }
      // Z_BUF_ERROR only says that no progress was possible, so the loop goes on and refills the
      // input.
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
  // Moves nothing: whatever is asked, the answer is the number of bytes delivered so far.
  int64_t Seek(int64_t, TSeekOrigin) override { return int64_t(FZ.total_out); }

private:
  TStream& FSource;
  // Zeroed before the constructor body runs, so that inflateInit finds no input and uses zlib's
  // own allocator.
  z_stream FZ{};
  uint8_t FInput[32768];
  bool FEnded = false;
};

// Picks the neighbour nearest to A + B - C; ties go to A, then B, as the encoder's choice must be
// matched exactly. For A = 10, B = 20, C = 12 the estimate is 18, the distances are 8, 2 and 6,
// and B is taken. The estimate can leave 0..255, hence the int arithmetic.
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

// FBase is what turns a logical position into one of the source. With 50 bytes of data at 100, the
// limit is 50 and the base 100; if the next data starts at 162, after a CRC and a header, the base
// becomes 112 and logical 50 maps to 162.
void TPNGChunkStream::NextChunk(int64_t Length) {
  FLimit = FPosition + Length;
  FBase = FSource.GetPosition() - FPosition;
}

int64_t TPNGChunkStream::Read(void* Buffer, int64_t Count) {
  // Cutting the count at FLimit keeps the CRC and the next header out of the compressed data. The
  // lower bound of 0 covers a position that was moved beyond the limit.
  const int64_t Got = FSource.Read(Buffer, std::max<int64_t>(0, std::min(Count, FLimit - FPosition)));
  FPosition += std::max<int64_t>(Got, 0);
  return Got;
}

int64_t TPNGChunkStream::Write(const void*, int64_t) { return 0; }

int64_t TPNGChunkStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // The base belongs to the current chunk, so only positions inside that chunk map to the right
  // source bytes; soEnd likewise counts from the end of the current chunk.
  int64_t Target = Offset + FBase;
  if (Origin == soCurrent) Target += FPosition;
  else if (Origin == soEnd) Target += FLimit;
  FPosition = FSource.Seek(Target, soBeginning) - FBase;
  return FPosition;
}

// --- TPNGReader -----------------------------------------------------------------

TPNGReader::TPNGReader() = default;

TPNGReader::~TPNGReader() {
  // The inflate stream holds a reference to the chunk stream, so it goes first.
  FInflateStream.reset();
  FChunkStream.reset();
}

bool TPNGReader::ReadChunkHeader() {
  // Seeking to the remembered position skips whatever the last chunk's handling left unread,
  // including chunks of unknown type.
  FStream->Seek(FNextChunkPosition, soBeginning);
  uint8_t Header[8] = {};
  const int64_t Got = FStream->Read(Header, 8);
  FChunkLength = BigEndian32(Header);
  std::memcpy(FChunkType, Header + 4, 4);
  // Data length plus the 4 CRC bytes. An IHDR header at 8 leaves the stream at 16, and with 13
  // data bytes the next header is at 33.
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
      // The 13 data bytes and the CRC. After the two sizes come bit depth, colour type,
      // compression, filter method and interlacing; any format but 8-bit RGB or RGBA without
      // interlacing leaves FValid false.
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
      // The exponent corrects for a 2.2 display: a stored 45455 gives about 1 and leaves colours
      // alone, 100000 gives about 0.45 and brightens them.
      FGammaExponent = 1.0 / ((BigEndian32(Data) / 100000.0) * 2.2);
    } else if (Type == "IDAT") {
      // An IDAT before any IHDR has no format to read it by.
      if (FBytesPerPixel == 0) return;
      // Done at the first IDAT, when an earlier gAMA has set the exponent. The stream now stands
      // at the chunk's first data byte, which is where TPNGChunkStream takes its start from.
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
  // With an exponent of 1 / 2.2, for example, entry 128 becomes 186, while 0 and 255 stay as they
  // are.
  for (int I = 0; I < 256; ++I)
    FGammaTable[I] = uint8_t(std::nearbyint(255.0 * std::pow(I / 255.0, FGammaExponent)));
}

void TPNGReader::ReadImageData(uint8_t* Buffer, int64_t Count) {
  while (Count > 0) {
    const int64_t Got = FInflateStream->Read(Buffer, Count);
    Buffer += Got;
    Count -= Got;
    // Leaving before the next header is read lets the last row succeed whatever chunk follows. An
    // empty IDAT just takes another turn of the loop.
    if (Count == 0) break;
    if (!ReadChunkHeader() || std::memcmp(FChunkType, "IDAT", 4) != 0) throw Exception("Invalid PNG file");
    FChunkStream->NextChunk(FChunkLength);
  }
}

// Works in place from left to right, so the byte at I - Bpp is already restored when it is needed.
// Neighbours outside the image count as 0, sums wrap modulo 256, and an unknown type leaves the
// row unchanged.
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
  // One filter byte and up to 4 bytes per pixel; the size is above 0 even for a width of 0.
  if (FRow.empty()) FRow.resize(size_t(FWidth) * 4 + 4);
  ReadImageData(FRow.data(), RowBytes + 1);
  uint8_t* Row = FRow.data() + 1;
  if (FRow[0] != 0) Unfilter(FRow[0], Row, FPrevious.empty() ? nullptr : FPrevious.data());
  if (FPrevious.empty()) FPrevious.resize(size_t(RowBytes));
  // The copy is taken before the gamma table is applied, because the next row's filter refers to
  // the file's own bytes.
  if (RowBytes > 0) std::memcpy(FPrevious.data(), Row, size_t(RowBytes));
  for (int32_t X = 0; X < FWidth; ++X, Row += FBytesPerPixel) {
    const uint32_t Alpha = FBytesPerPixel == 4 ? Row[3] : 255;
    // Red goes into the lowest byte and alpha into the highest; alpha bypasses the gamma table.
    Buffer[X] = uint32_t(FGammaTable[Row[0]]) | uint32_t(FGammaTable[Row[1]]) << 8 |
                uint32_t(FGammaTable[Row[2]]) << 16 | Alpha << 24;
  }
}

// --- TPNGWriter -----------------------------------------------------------------

// The zlib stream of the image data, deflated at level 9; each block it
// produces goes to the writer, which places it in IDAT chunks.
class TPNGWriter::TDeflater {
public:
  explicit TDeflater(TPNGWriter& Writer) : FWriter(Writer) {
    if (deflateInit(&FZ, Z_BEST_COMPRESSION) != Z_OK) throw EOutOfMemory("Out of memory");
    FZ.next_out = FOutput;
    FZ.avail_out = sizeof FOutput;
  }
  ~TDeflater() { deflateEnd(&FZ); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  void Write(const uint8_t* Data, size_t Count) {
    while (Count > 0) {
      // zlib counts input in 32 bits, so longer data goes in parts.
      const uInt Part = uInt(std::min<size_t>(Count, UINT32_MAX));
      FZ.next_in = const_cast<Bytef*>(Data);
      FZ.avail_in = Part;
      while (FZ.avail_in > 0) {
        deflate(&FZ, Z_NO_FLUSH);
        if (FZ.avail_out == 0) Flush();
      }
      Data += Part;
      Count -= Part;
    }
  }
  // Ends the zlib stream and writes what is left.
  void Finish() {
    FZ.next_in = nullptr;
    FZ.avail_in = 0;
    // zlib may need several calls to empty itself: each full buffer is flushed, and the last,
    // partly filled one at Z_STREAM_END.
    for (;;) {
      const int Rc = deflate(&FZ, Z_FINISH);
      if (FZ.avail_out == 0 || Rc == Z_STREAM_END) Flush();
      if (Rc == Z_STREAM_END) break;
    }
  }

private:
  void Flush() {
    const size_t Count = sizeof FOutput - FZ.avail_out;
    if (Count > 0) FWriter.WriteImageData(FOutput, Count);
    FZ.next_out = FOutput;
    FZ.avail_out = sizeof FOutput;
  }

  TPNGWriter& FWriter;
  z_stream FZ{};
  uint8_t FOutput[65536];
};

// A chunk limit of 0 would make WriteImageData take 0 bytes per turn and loop without end, hence
// the lower bound of 1.
TPNGWriter::TPNGWriter(TStream& Stream, const TPNGInfo& Info, uint32_t MaxChunkLength)
    : FInfo(Info), FStream(Stream), FMaxChunkLength(std::clamp<uint32_t>(MaxChunkLength, 1, INT32_MAX)) {
  FRow.resize(size_t(std::max(FInfo.Width, 0)) * 4 + 16);
  WriteHeader();
}

TPNGWriter::~TPNGWriter() = default;

void TPNGWriter::WriteChunk(const char* Type, const void* Data, uint32_t Length) {
  uint8_t Head[8];
  PutBigEndian32(Head, Length);
  std::memcpy(Head + 4, Type, 4);
  // The CRC covers the type and the data but not the length.
  uint32_t Crc = UpdateCrc32(0, Type, 4);
  // UpdateCrc32 answers 0 for a nullptr buffer.
  if (Length > 0) Crc = UpdateCrc32(Crc, Data, Length);
  uint8_t Tail[4];
  PutBigEndian32(Tail, Crc);
  FStream.WriteBuffer(Head, 8);
  if (Length > 0) FStream.WriteBuffer(Data, Length);
  FStream.WriteBuffer(Tail, 4);
}

void TPNGWriter::WriteText(const std::string& Keyword, const std::string& Text) {
  // Our strings hold UTF-8 already: keyword, a zero byte, the text.
  std::string Data = Keyword;
  Data.push_back('\0');
  Data += Text;
  WriteChunk("tEXt", Data.data(), uint32_t(Data.size()));
}

void TPNGWriter::WriteHeader() {
  FStream.WriteBuffer(Signature, 8);
  uint8_t Header[13];
  PutBigEndian32(Header, uint32_t(FInfo.Width));
  PutBigEndian32(Header + 4, uint32_t(FInfo.Height));
  Header[8] = 8;
  Header[9] = FInfo.HasAlpha ? 6 : 2;
  Header[10] = Header[11] = Header[12] = 0;
  WriteChunk("IHDR", Header, 13);
  uint8_t Gamma[4];
  PutBigEndian32(Gamma, RoundToField(1.0 / FInfo.Gamma * 100000.0));
  WriteChunk("gAMA", Gamma, 4);
  uint8_t Physical[9];
  // 300 pixels per inch give 11811 per metre. Both axes get the same value, and the unit byte 1
  // means metres.
  const uint32_t PerMetre = RoundToField(FInfo.Resolution * 39.3701);
  PutBigEndian32(Physical, PerMetre);
  PutBigEndian32(Physical + 4, PerMetre);
  Physical[8] = 1;
  WriteChunk("pHYs", Physical, 9);
  const TConfigManager* Manager = GetConfigManager();
  std::string Comment = FInfo.Comment;
  Comment.erase(std::remove(Comment.begin(), Comment.end(), '\n'), Comment.end());
  WriteText("Title", FInfo.Title);
  WriteText("Author", FInfo.Author);
  WriteText("Creation Time", DateToEnglishText(FInfo.CreationDate));
  WriteText("Software", Manager != nullptr ? Manager->GetProgramTitle() : std::string());
  WriteText("Comment", Comment);
  BeginImageChunk();
  FDeflater = std::make_unique<TDeflater>(*this);
}

void TPNGWriter::BeginImageChunk() {
  // The IDAT header is written when the chunk is closed and its length known.
  FIdatStart = FStream.GetPosition();
  FIdatLength = 0;
  // The CRC starts with the type, so that each block can be added as it is written, without
  // reading anything back.
  FIdatCrc = UpdateCrc32(0, "IDAT", 4);
  const uint8_t Placeholder[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  FStream.WriteBuffer(Placeholder, 8);
}

void TPNGWriter::EndImageChunk() {
  uint8_t Tail[4];
  PutBigEndian32(Tail, FIdatCrc);
  FStream.WriteBuffer(Tail, 4);
  // The end is remembered before going back to fill in the header, so the next chunk starts right
  // after this one's CRC.
  const int64_t End = FStream.GetPosition();
  FStream.Seek(FIdatStart, soBeginning);
  uint8_t Head[8];
  PutBigEndian32(Head, FIdatLength);
  std::memcpy(Head + 4, "IDAT", 4);
  FStream.WriteBuffer(Head, 8);
  FStream.Seek(End, soBeginning);
}

void TPNGWriter::WriteImageData(const uint8_t* Data, size_t Count) {
  while (Count > 0) {
    // A full chunk is closed only when more data comes, so the last chunk is
    // never empty.
    if (FIdatLength == FMaxChunkLength) {
      EndImageChunk();
      BeginImageChunk();
    }
    // With a limit of 1000 and 900 bytes in the chunk, a block of 300 is split into 100 here and
    // 200 in a new chunk.
    const uint32_t Part = uint32_t(std::min<size_t>(Count, FMaxChunkLength - FIdatLength));
    FStream.WriteBuffer(Data, Part);
    FIdatCrc = UpdateCrc32(FIdatCrc, Data, Part);
    FIdatLength += Part;
    Data += Part;
    Count -= Part;
  }
}

void TPNGWriter::WriteScanLine(const void* Row) {
  const size_t Count = size_t(std::max(FInfo.Width, 0)) * (FInfo.HasAlpha ? 4 : 3);
  // Filter type 0, in front of the row's bytes as the format wants it.
  FRow[0] = 0;
  std::memcpy(FRow.data() + 1, Row, Count);
  FDeflater->Write(FRow.data(), Count + 1);
}

void TPNGWriter::Finish() {
  if (FFinished) return;
  // Set before any writing, so a Finish that failed is not run a second time over a half-written
  // end.
  FFinished = true;
  // This can still add data and even open another chunk, so it must come before the CRC is
  // written. The deflater is gone afterwards, and no row may follow.
  FDeflater->Finish();
  FDeflater.reset();
  uint8_t Tail[4];
  PutBigEndian32(Tail, FIdatCrc);
  FStream.WriteBuffer(Tail, 4);
  WriteChunk("IEND", nullptr, 0);
  // FIdatStart still names the last IDAT, because WriteChunk does not touch it.
  FStream.Seek(FIdatStart, soBeginning);
  uint8_t Head[8];
  PutBigEndian32(Head, FIdatLength);
  std::memcpy(Head + 4, "IDAT", 4);
  FStream.WriteBuffer(Head, 8);
}
