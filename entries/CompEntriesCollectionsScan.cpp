#include "entries/CompEntriesCollectionsScan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include "entries/CompEntryCompression.h"

namespace {

// Byte classes of the scanner.
enum : uint8_t {
  bcLineEnd = 1,
  bcQuote = 2,
  bcSemicolon = 4,
  bcOpenBrace = 8,
  bcCloseBrace = 16,
};

struct TByteClasses {
  uint8_t Of[256] = {};
  constexpr TByteClasses() {
    Of[static_cast<unsigned char>('\r')] = bcLineEnd;
    Of[static_cast<unsigned char>('\n')] = bcLineEnd;
    Of[static_cast<unsigned char>('"')] = bcQuote;
    Of[static_cast<unsigned char>(';')] = bcSemicolon;
    Of[static_cast<unsigned char>('{')] = bcOpenBrace;
    Of[static_cast<unsigned char>('}')] = bcCloseBrace;
  }
};
constexpr TByteClasses ByteClasses;

using TScanState = TEntryScanner::TState;

// The bytes each state reacts to; all others pass unseen.
constexpr uint8_t StateBytes[4] = {
    bcLineEnd | bcOpenBrace,
    bcLineEnd | bcQuote | bcSemicolon | bcOpenBrace | bcCloseBrace,
    bcLineEnd,
    bcLineEnd | bcQuote,
};

// The bytes each state reacts to, as six bytes (repeated to fill), for the
// sixteen-at-a-time skip over ordinary bytes.
constexpr char StateChars[4][6] = {
    {'\r', '\n', '{', '{', '{', '{'},
    {'\r', '\n', '"', ';', '{', '}'},
    {'\r', '\n', '\r', '\r', '\r', '\r'},
    {'\r', '\n', '"', '"', '"', '"'},
};

// The index of the first byte from I on that State reacts to, or Length.
size_t SkipOrdinary(const unsigned char* B, size_t I, size_t Length, TScanState State) {
#ifdef __SSE2__
  const char* Chars = StateChars[State];
  const __m128i C0 = _mm_set1_epi8(Chars[0]), C1 = _mm_set1_epi8(Chars[1]), C2 = _mm_set1_epi8(Chars[2]),
                C3 = _mm_set1_epi8(Chars[3]), C4 = _mm_set1_epi8(Chars[4]), C5 = _mm_set1_epi8(Chars[5]);
  while (I + 16 <= Length) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + I));
    const __m128i Hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, C0), _mm_cmpeq_epi8(V, C1)),
                     _mm_or_si128(_mm_cmpeq_epi8(V, C2), _mm_cmpeq_epi8(V, C3))),
        _mm_or_si128(_mm_cmpeq_epi8(V, C4), _mm_cmpeq_epi8(V, C5)));
    const int Mask = _mm_movemask_epi8(Hit);
    if (Mask != 0) return I + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(Mask)));
    I += 16;
  }
#endif
  const uint8_t Wanted = StateBytes[State];
  while (I < Length && (ByteClasses.Of[B[I]] & Wanted) == 0) ++I;
  return I;
}

// Blocks read at a time; the part of a line read so far moves to the front
// before the next block, so a header line is whole when its "{" comes.
constexpr size_t ScanBlockSize = 65536;
// A line longer than this is seen only from where its latest block began.
constexpr size_t MaxKeptLine = 1 << 20;

}  // namespace

// Reads until Count bytes or the end; the number read.
int64_t ReadFully(TStream& Stream, void* Buffer, int64_t Count) {
  int64_t Done = 0;
  while (Done < Count) {
    const int64_t N = Stream.Read(static_cast<char*>(Buffer) + Done, Count - Done);
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}


TEntryScanner::TEntryScanner(TEntryCollection& Collection, TStream& Stream, TEntryLoadOptions LoadOptions)
    : FCollection(Collection), FStream(Stream), FLoadContents(LoadOptions.Contains(elLoadContents)) {}

void TEntryScanner::GatherBody(int64_t To) {
  const int64_t From = std::max(FBodyStart, FGathered);
  if (To > From) FBody.append(FBuffer.data() + (From - FBufferBase), static_cast<size_t>(To - From));
  FGathered = std::max(FGathered, To);
}

void TEntryScanner::Run() {
  const int64_t Start = FStream.GetPosition();
  if (Start < 0 || FStream.GetSize() > INT32_MAX) return;
  FBufferBase = FLineStart = FSeenStart = Start;
  while (ReadBlock()) ScanBlock();
}

bool TEntryScanner::ReadBlock() {
  const int64_t BufferEnd = FBufferBase + static_cast<int64_t>(FBufferLength);
  if (FLoadContents && FState != ssOutside) GatherBody(BufferEnd);
  size_t Keep = static_cast<size_t>(BufferEnd - FSeenStart);
  if (Keep > MaxKeptLine) {
    FSeenStart = BufferEnd;
    Keep = 0;
  }
  if (Keep > 0) std::memmove(FBuffer.data(), FBuffer.data() + (FSeenStart - FBufferBase), Keep);
  FBufferBase = FSeenStart;
  // A block of what the source holds now, at least a byte (a source that
  // grows is read on): a text of a few kilobytes, scanned in one block, is
  // not given a whole block's buffer, nor a second one to learn its end.
  const int64_t Left = FStream.GetSize() - FStream.GetPosition();
  const size_t Block = Left >= 0 && Left < static_cast<int64_t>(ScanBlockSize)
                           ? static_cast<size_t>(std::max<int64_t>(Left, 1))
                           : ScanBlockSize;
  if (FBuffer.size() < Keep + Block) FBuffer.resize(Keep + Block);
  const int64_t Count = ReadFully(FStream, FBuffer.data() + Keep, static_cast<int64_t>(Block));
  if (Count <= 0) return false;
  FKeep = Keep;
  FBufferLength = Keep + static_cast<size_t>(Count);
  if (FBufferBase + static_cast<int64_t>(FBufferLength) > INT32_MAX) {
    // The source grew past 2 GiB while it was read.
    FCollection.ClearEntries();
    return false;
  }
  return true;
}

void TEntryScanner::ScanBlock() {
  const unsigned char* B = reinterpret_cast<const unsigned char*>(FBuffer.data());
  size_t I = FKeep;
  while (I < FBufferLength) {
    if ((ByteClasses.Of[B[I]] & StateBytes[FState]) == 0) {
      I = SkipOrdinary(B, I + 1, FBufferLength, FState);
      FPendingFold = 0;
      FAfterBrace = FFoldMovesBody = false;
      if (I >= FBufferLength) break;
    }
    const unsigned char C = B[I];
    const int64_t Pos = FBufferBase + static_cast<int64_t>(I);
    ++I;
    if (C == '\r' || C == '\n') {
      LineEnd(C, Pos, I);
      continue;
    }
    FPendingFold = 0;
    FAfterBrace = FFoldMovesBody = false;
    switch (C) {
      case '"':
        FState = FState == ssString ? ssBody : ssString;
        break;
      case ';':
        FState = ssComment;
        break;
      case '{':
        OpenBrace(Pos, I);
        break;
      case '}':
        CloseBrace(Pos);
        break;
      default:
        break;
    }
  }
}

void TEntryScanner::LineEnd(unsigned char C, int64_t Pos, size_t I) {
  if (FPendingFold != 0 && C != static_cast<unsigned char>(FPendingFold)) {
    // The second byte of CR LF or LF CR is passed over.
    FPendingFold = 0;
    FLineStart = FSeenStart = Pos + 1;
    if (FFoldMovesBody) FBodyStart = Pos + 1;
    FFoldMovesBody = false;
    return;
  }
  // A string goes on past the line end only when the line's last byte
  // other than blanks and tabs is a backslash (it then lies inside the
  // string, which is still open).
  bool Continued = false;
  if (FState == ssString) {
    const unsigned char* B = reinterpret_cast<const unsigned char*>(FBuffer.data());
    size_t K = I - 1;
    const size_t LineFront = static_cast<size_t>(FSeenStart - FBufferBase);
    while (K > LineFront && (B[K - 1] == ' ' || B[K - 1] == '\t')) --K;
    Continued = K > LineFront && B[K - 1] == '\\';
  }
  FPendingFold = static_cast<char>(C);
  ++FLineNumber;
  FLineStart = FSeenStart = Pos + 1;
  FFoldMovesBody = FAfterBrace;
  FAfterBrace = false;
  if (FFoldMovesBody) {
    FBodyStart = Pos + 1;
    FBodyLine = FLineNumber;
    FBodyColumn = 0;
  }
  if (FState == ssComment || (FState == ssString && !Continued)) FState = ssBody;
}

void TEntryScanner::OpenBrace(int64_t Pos, size_t I) {
  const size_t LineFront = static_cast<size_t>(FSeenStart - FBufferBase);
  const std::string_view Line(FBuffer.data() + LineFront, I - LineFront);
  std::string NewName, NewBase;
  int32_t HeaderPos = 0;
  const TEntryIdentifierResult Result =
      IdentifyEntryHeader(Line, static_cast<int32_t>(Line.size()), NewName, NewBase, HeaderPos);
  if (Result == eiInvalid) return;
  FState = ssBody;
  FName = std::move(NewName);
  FBaseClassName = std::move(NewBase);
  FKind = Result == eiClass ? ekClass : ekEntry;
  FHeaderStart = FSeenStart + HeaderPos - 1;
  FBodyStart = Pos + 1;
  FBodyLine = FLineNumber;
  FBodyColumn = static_cast<int32_t>(Pos + 1 - FLineStart);
  FAfterBrace = true;
  FBody.clear();
  FGathered = FBodyStart;
}

void TEntryScanner::CloseBrace(int64_t Pos) {
  FState = ssOutside;
  auto& Entries = FCollection.FEntries;
  const int32_t BodyLength = static_cast<int32_t>(Pos - FBodyStart);
  auto Entry = std::make_unique<TEntryData>(&FCollection, static_cast<int32_t>(Entries.size()), FName,
                                            FBaseClassName, FKind, static_cast<int32_t>(FHeaderStart),
                                            static_cast<int32_t>(FBodyStart), BodyLength, FBodyLine, FBodyColumn);
  if (FLoadContents) {
    GatherBody(Pos);
    const size_t Stored = FBody.size();
    // A body that unpacks too large stays unloaded: reading it
    // refuses it, the other entries remain readable.
    if (DecompressText(FBody)) {
      const bool Compressed = FBody.size() > Stored;
      ConvertFromEntryCodePage(FBody);
      Entry->SetData(std::move(FBody), Compressed);
    }
    FBody.clear();
  }
  Entries.push_back(std::move(Entry));
  FCollection.FCount.store(static_cast<int32_t>(Entries.size()), std::memory_order_release);
}
