/*
 * Lists a zip stream's entries in one pass and extracts their data later from the same stream.
 * TZipReader constructs entries one after another; each decodes its header, notes where its data
 * lies and seeks past it, until EAbort marks the end. ExtractTo seeks back to the noted position,
 * so entries can be extracted in any order, but every extraction that reads data moves the shared
 * stream's position.
 */
#include "ui/GenZip.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "fractal/FracFiles.h"

namespace {

constexpr int64_t ZipCopyBufferSize = 64 * 1024;
constexpr uint16_t FlagEncrypted = 1 << 0;
constexpr uint16_t FlagDataDescriptor = 1 << 3;
constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;
constexpr uint32_t Zip64Size = 0xFFFFFFFF;

// Assembled byte by byte, lowest first, so neither alignment nor the host's byte order matters: 50
// 4B 03 04 gives 0x04034B50.
uint16_t Get16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | P[1] << 8); }
uint32_t Get32(const uint8_t* P) { return static_cast<uint32_t>(Get16(P)) | static_cast<uint32_t>(Get16(P + 2)) << 16; }

// Reads until Count bytes or the stream's end; a stream may hand out less
// than asked before its end.
int64_t ReadFully(TStream& Stream, void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    const int64_t Got = Stream.Read(P + Done, Count - Done);
    if (Got <= 0) break;
    Done += Got;
  }
  return Done;
}

// The next Left bytes of Source as a stream of their own, so that inflating
// never reads into the next entry and data cut short ends where the header
// says it does.
class TBoundedReadStream : public TStream {
public:
  TBoundedReadStream(TStream& Source, int64_t Left) : FSource(Source), FLeft(Left) {}

  int64_t Read(void* Buffer, int64_t Count) override {
    // Once FLeft is 0 this asks for 0 bytes, which the inflater sees as the end of its input.
    const int64_t Got = FSource.Read(Buffer, std::min(Count, FLeft));
    if (Got > 0) FLeft -= Got;
    return Got;
  }
  int64_t Write(const void*, int64_t) override { throw EZipError(SZipDecompressError); }
  // A seek would put FLeft out of step with the source's position.
  int64_t Seek(int64_t, TSeekOrigin) override { throw EZipError(SZipDecompressError); }

private:
  TStream& FSource;
  int64_t FLeft;
};

}  // namespace

TZipEntry::TZipEntry(TStream& Stream) : FStream(Stream) {
  uint8_t Header[LocalHeaderSize];
  if (ReadFully(Stream, Header, LocalHeaderSize) < LocalHeaderSize) Abort();
  if (Get32(Header) != LocalHeaderSignature) Abort();
  const uint16_t Flags = Get16(Header + 6);
  const uint16_t Method = Get16(Header + 8);
  // With this flag the sizes follow the data instead of standing in the header, so the next entry
  // could not be found.
  if ((Flags & FlagDataDescriptor) != 0) throw EZipError(SZipInvalidFileSize);
  if (Method != MethodStored && Method != MethodDeflated) throw EZipError(SZipCompressionNotSupported);
  if ((Flags & FlagEncrypted) != 0) throw EZipError(SZipEncryptionNotSupported);

  FCompressed = Method == MethodDeflated;
  const uint16_t Time = Get16(Header + 10);
  const uint16_t Date = Get16(Header + 12);
  // Years count from 1980 and seconds are stored halved: the time 0x6C2F splits into 13, 33 and
  // 15, which is 13:33:30.
  FDate = EncodeDate(1980 + (Date >> 9), (Date >> 5) & 0x0F, Date & 0x1F) +
          EncodeTime(Time >> 11, (Time >> 5) & 0x3F, (Time & 0x1F) * 2, 0);
  FCrc = Get32(Header + 14);
  FCompressedSize = Get32(Header + 18);
  FSize = Get32(Header + 22);
  const uint16_t NameLength = Get16(Header + 26);
  const uint16_t ExtraLength = Get16(Header + 28);

  // At most 64 KiB, and only what the stream really holds is kept.
  std::string Name(NameLength, '\0');
  Stream.ReadBuffer(Name.data(), NameLength);
  const size_t Split = Name.find_last_of("/\\");
  if (Split == std::string::npos) {
    FFileName = std::move(Name);
  } else {
    FFolder = Name.substr(0, Split + 1);
    FFileName = Name.substr(Split + 1);
  }

  FDataPosition = Stream.GetPosition() + ExtraLength;
  // The sum is made in 64 bits, as a 32-bit one could wrap and pass the test against the stream's
  // size.
  if (FCompressedSize == Zip64Size || FSize == Zip64Size ||
      FDataPosition + static_cast<int64_t>(FCompressedSize) > Stream.GetSize())
    throw EZipError(SZipInvalidFileSize);
  Stream.Seek(FDataPosition + FCompressedSize, soBeginning);
}

void TZipEntry::ExtractTo(TStream& Target) const {
  if (FSize == 0) return;
  FStream.Seek(FDataPosition, soBeginning);
  TBoundedReadStream Data(FStream, FCompressedSize);
  std::unique_ptr<TZDecompressionStream> Inflater;
  if (FCompressed) Inflater = std::make_unique<TZDecompressionStream>(Data, true);
  TStream& Source = FCompressed ? static_cast<TStream&>(*Inflater) : Data;

  // The header's size can only shrink the buffer: an entry of 100 bytes gets 100, one claiming 4
  // GB still gets 64 KiB.
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::min<int64_t>(ZipCopyBufferSize, FSize)));
  uLong Crc = crc32(0, nullptr, 0);
  int64_t Left = FSize;
  while (Left > 0) {
    const int64_t Want = std::min<int64_t>(Left, static_cast<int64_t>(Buffer.size()));
    int64_t Got;
    try {
      Got = ReadFully(Source, Buffer.data(), Want);
    } catch (const EZlibError&) {
      throw EZipError(SZipDecompressError);
    }
    // A stored entry that claims 100 bytes but has 40 of data stops here, before this block is
    // written.
    if (Got < Want) throw EZipError(SZipDecompressError);
    Crc = crc32(Crc, Buffer.data(), static_cast<uInt>(Got));
    Target.WriteBuffer(Buffer.data(), Got);
    Left -= Got;
  }
  if (static_cast<uint32_t>(Crc) != FCrc) throw EZipError(SZipDecompressError);
}

TZipReader::TZipReader(TStream& Stream) : FStream(Stream) {
  for (;;) {
    try {
      FEntries.push_back(std::make_unique<TZipEntry>(FStream));
    } catch (const EAbort&) {
      // EAbort alone ends the list quietly; another error leaves the constructor. Each pass
      // consumes at least the 30 header bytes, so the loop ends with the stream.
      break;
    }
  }
}

TZipEntry* TZipReader::GetEntries(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FEntries[static_cast<size_t>(Index)].get();
}
