/*
 * Packs the part of an entry body after its leading comment lines into printable text, and unpacks
 * it again. Packing deflates the bytes, puts a CRC-32 of the deflated data in front and writes
 * both as lines of characters; unpacking reverses these steps and checks the CRC before it
 * inflates. Both directions find the split with SkipLeadingComment, so a change there affects
 * packing and unpacking alike. The unpacker swaps its result in only on success, and a body it
 * does not recognise is left as it was.
 */
#include "entries/CompEntryCompression.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "general/GenUtils.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int32_t GroupsPerLine = 18;  // 72 characters, 54 bytes
constexpr int8_t NotInAlphabet = -1;
constexpr int8_t Fill = -2;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> Table{};
  // Zero is a valid digit ("A"), so unused entries need a negative mark of their own.
  for (auto& V : Table) V = NotInAlphabet;
  // The cast to uint8_t keeps the index within 0 to 255 where char is signed.
  for (int8_t I = 0; I < 64; ++I) Table[static_cast<uint8_t>(Alphabet[I])] = I;
  Table[static_cast<uint8_t>('=')] = Fill;
  return Table;
}
constexpr std::array<int8_t, 256> DecodeTable = MakeDecodeTable();

bool IsWhite(char C) { return C == '\t' || C == '\n' || C == '\r' || C == ' '; }

uint32_t Crc32(const uint8_t* Data, size_t Count) { return UpdateCrc32(0, Data, Count); }

// Deflates at level 9 into the zlib stream format.
std::string Deflate(const uint8_t* Data, size_t Count) {
  z_stream Z{};
  int Rc = deflateInit(&Z, 9);
  if (Rc == Z_MEM_ERROR) throw EOutOfMemory("Out of memory");
  if (Rc != Z_OK) throw ECompressionError(Format("Compression error %d", {Rc}));
  // deflateBound leaves room for the whole stream, so the single Z_FINISH call below must end in
  // Z_STREAM_END; any other result is an error.
  std::string Out(deflateBound(&Z, static_cast<uLong>(Count)), '\0');
  Z.next_in = const_cast<Bytef*>(Data);
  Z.avail_in = static_cast<uInt>(Count);
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  Rc = deflate(&Z, Z_FINISH);
  const size_t Produced = Z.total_out;
  // Ends the stream before the result is checked, so the throws below do not leak zlib's state.
  deflateEnd(&Z);
  if (Rc == Z_MEM_ERROR) throw EOutOfMemory("Out of memory");
  if (Rc != Z_STREAM_END) throw ECompressionError(Format("Compression error %d", {Rc}));
  Out.resize(Produced);
  return Out;
}

enum TInflateResult { irDone, irInvalid, irTooLarge };

// Appends the inflated bytes to Out. irInvalid for anything but one complete
// zlib stream; irTooLarge as soon as the stream yields more than
// MaxUnpackedBodySize bytes, so a small crafted body cannot ask for more.
TInflateResult Inflate(const uint8_t* Data, size_t Count, std::string& Out) {
  // The size of the output is not known beforehand: inflate into pieces of
  // growing size, then copy once into a string of the exact size. One byte
  // of room beyond the limit tells a stream of exactly the limit from a
  // longer one.
  constexpr size_t Capacity = MaxUnpackedBodySize + 1;
  constexpr size_t LargestPiece = size_t(8) << 20;
  struct TPiece {
    std::unique_ptr<char[]> Bytes;
    size_t Size;
    size_t Used;
  };
  // A full piece stays where it is when another is added, so growing never copies inflated bytes.
  std::vector<TPiece> Pieces;
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return irInvalid;
  Z.next_in = const_cast<Bytef*>(Data);
  Z.avail_in = static_cast<uInt>(Count);
  size_t Written = 0;
  size_t NextSize = 65536;
  int Rc = Z_OK;
  for (;;) {
    if (Pieces.empty() || Pieces.back().Used == Pieces.back().Size) {
      // Leaves with Rc still Z_OK; the size check after the loop then answers irTooLarge.
      if (Written >= Capacity) break;
      // Pieces grow from 64 KB by doubling up to 8 MB; the last is cut so that all of them
      // together never exceed Capacity.
      const size_t Size = std::min(NextSize, Capacity - Written);
      NextSize = std::min(NextSize * 2, LargestPiece);
      // The bytes start uninitialised; only the first Used of them may be read.
      Pieces.push_back(TPiece{std::make_unique_for_overwrite<char[]>(Size), Size, 0});
    }
    TPiece& Piece = Pieces.back();
    const size_t Room = Piece.Size - Piece.Used;
    Z.next_out = reinterpret_cast<Bytef*>(Piece.Bytes.get() + Piece.Used);
    Z.avail_out = static_cast<uInt>(Room);
    Rc = inflate(&Z, Z_NO_FLUSH);
    Piece.Used += Room - Z.avail_out;
    Written += Room - Z.avail_out;
    if (Rc != Z_OK) break;
    // Output room left over and no input: the stream is cut short.
    if (Z.avail_out > 0 && Z.avail_in == 0) {
      Rc = Z_BUF_ERROR;
      break;
    }
  }
  inflateEnd(&Z);
  // Readers of the text count in 32 bits, the comment block included.
  if (Written > MaxUnpackedBodySize || Out.size() + Written > static_cast<size_t>(INT32_MAX)) return irTooLarge;
  // Tested after the size, so a stream that passes the limit counts as too large even if its end
  // was never reached.
  if (Rc != Z_STREAM_END) return irInvalid;
  Out.reserve(Out.size() + Written);
  for (const TPiece& Piece : Pieces) Out.append(Piece.Bytes.get(), Piece.Used);
  return irDone;
}

}  // namespace

// BlockEnd moves only past a complete ";" line, so white space after the last one stays with the
// body: for ";a", CR LF, CR LF, "x" the answer is 4, not 6.
int32_t SkipLeadingComment(const char* Buffer, int32_t Length) {
  int32_t BlockEnd = 0;
  int32_t I = 0;
  for (;;) {
    while (I < Length && IsWhite(Buffer[I])) ++I;
    if (I >= Length || Buffer[I] != ';') return BlockEnd;
    while (I < Length && Buffer[I] != '\r' && Buffer[I] != '\n') ++I;
    if (I < Length) {
      const char C = Buffer[I++];
      if (I < Length && (Buffer[I] == '\r' || Buffer[I] == '\n') && Buffer[I] != C) ++I;
    }
    BlockEnd = I;
  }
}

void TEntryCompressor::Compress(std::string& Buffer) {
  const int32_t Length = static_cast<int32_t>(Buffer.size());
  const int32_t S = SkipLeadingComment(Buffer.data(), Length);
  const std::string Deflated =
      Deflate(reinterpret_cast<const uint8_t*>(Buffer.data()) + S, static_cast<size_t>(Length - S));
  std::string Data(4, '\0');
  // The CRC covers the deflated bytes, not the plain text, so damage is found without inflating.
  const uint32_t Crc = Crc32(reinterpret_cast<const uint8_t*>(Deflated.data()), Deflated.size());
  for (int I = 0; I < 4; ++I) Data[static_cast<size_t>(I)] = static_cast<char>((Crc >> (8 * I)) & 0xFF);
  Data += Deflated;
  Buffer.resize(static_cast<size_t>(S));
  Buffer += EncodeBody(Data.data(), static_cast<int32_t>(Data.size()));
}

std::string TEntryCompressor::EncodeBody(const void* Data, int32_t Count) {
  const auto* P = static_cast<const uint8_t*>(Data);
  std::string Result;
  if (Count <= 0) return Result;
  // Rounds up: 4 bytes make 2 groups, the second holding one byte and ending in "==".
  const int32_t Groups = (Count + 2) / 3;
  Result.reserve(static_cast<size_t>(Groups) * 4 + static_cast<size_t>(Groups / GroupsPerLine + 1) * 4);
  for (int32_t G = 0; G < Groups; ++G) {
    if (G % GroupsPerLine == 0) {
      if (G > 0) Result += "\r\n";
      Result += G == 0 ? "::" : "  ";
    }
    const int32_t I = G * 3;
    const int32_t Left = Count - I;
    // Bytes 1, 2, 3 give V = 197121, whose digits from the lowest are 1, 8, 48, 0: "BIwA".
    uint32_t V = P[I];
    if (Left > 1) V |= static_cast<uint32_t>(P[I + 1]) << 8;
    if (Left > 2) V |= static_cast<uint32_t>(P[I + 2]) << 16;
    Result += Alphabet[V & 63];
    Result += Alphabet[(V >> 6) & 63];
    Result += Left > 1 ? Alphabet[(V >> 12) & 63] : '=';
    Result += Left > 2 ? Alphabet[V >> 18] : '=';
  }
  Result += "\r\n";
  return Result;
}

bool TEntryDecompressor::DecodeBody(const char* Text, int32_t Count, std::string& Data) {
  Data.clear();
  int32_t I = 0;
  while (I < Count && IsWhite(Text[I])) ++I;
  if (Count - I < 2 || Text[I] != ':' || Text[I + 1] != ':') return false;
  I += 2;
  Data.reserve(static_cast<size_t>(Count - I) / 4 * 3);
  uint32_t V = 0;
  int32_t InGroup = 0;
  int32_t Fills = 0;
  for (; I < Count; ++I) {
    const int8_t D = DecodeTable[static_cast<uint8_t>(Text[I])];
    // This also passes over the line ends and the two-blank indentation that EncodeBody writes.
    if (D == NotInAlphabet) continue;
    if (D == Fill) {
      ++Fills;
    } else {
      V |= static_cast<uint32_t>(D) << (6 * InGroup);
    }
    // Fills count towards the four characters too, so bytes come out only for a full group.
    if (++InGroup < 4) continue;
    // "BA==" has two fills and gives the single byte 1; three or more fills give none.
    const int32_t Bytes = Fills >= 3 ? 0 : 3 - Fills;
    for (int32_t B = 0; B < Bytes; ++B) Data += static_cast<char>((V >> (8 * B)) & 0xFF);
    if (Fills > 0) break;
    V = 0;
    InGroup = 0;
  }
  return true;
}

bool TEntryDecompressor::Decompress(std::string& Buffer) {
  const int32_t Length = static_cast<int32_t>(Buffer.size());
  const int32_t S = SkipLeadingComment(Buffer.data(), Length);
  std::string Data;
  // True means only that the body may be used as it stands, not that anything was unpacked.
  if (!DecodeBody(Buffer.data() + S, Length - S, Data)) return true;
  // Four bytes or fewer hold at most the CRC and no stream; the check also keeps the reads of D[0]
  // to D[3] and the size minus 4 valid.
  if (Data.size() <= 4) return true;
  const auto* D = reinterpret_cast<const uint8_t*>(Data.data());
  const uint32_t Stored = static_cast<uint32_t>(D[0]) | static_cast<uint32_t>(D[1]) << 8 |
                          static_cast<uint32_t>(D[2]) << 16 | static_cast<uint32_t>(D[3]) << 24;
  if (Crc32(D + 4, Data.size() - 4) != Stored) return true;
  // The comment block, then the expanded bytes, built beside the body so
  // that a failure leaves it untouched.
  std::string Expanded(Buffer, 0, static_cast<size_t>(S));
  switch (Inflate(D + 4, Data.size() - 4, Expanded)) {
    case irDone: Buffer.swap(Expanded); return true;
    case irInvalid: return true;
    case irTooLarge: return false;
  }
  return true;
}

void CompressText(std::string& Buffer) { TEntryCompressor().Compress(Buffer); }

bool DecompressText(std::string& Buffer) { return TEntryDecompressor().Decompress(Buffer); }
