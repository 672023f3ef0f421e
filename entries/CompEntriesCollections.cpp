#include "entries/CompEntriesCollections.h"

#include <sys/stat.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstring>
#include <mutex>

#include "entries/CompEntriesStream.h"
#include "entries/CompEntryCompression.h"
#include "general/GenClassesStreams.h"
#include "general/GenUtils.h"
#include "platform/rtl/CodePages.h"

namespace {

bool IsAscii(const std::string& Text) {
  for (char Ch : Text)
    if (static_cast<unsigned char>(Ch) >= 0x80) return false;
  return true;
}

std::atomic<IEntryFileOwner*> EntryFileOwner{nullptr};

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

enum TScanState : uint8_t { ssOutside, ssBody, ssComment, ssString };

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

// The modification time in whole seconds; -1 for a missing file or a folder.
int32_t FileAgeSeconds(const std::string& FileName) {
  struct stat St;
  if (::stat(FileName.c_str(), &St) != 0 || S_ISDIR(St.st_mode)) return -1;
  return static_cast<int32_t>(St.st_mtime);
}

}  // namespace

// ---------------------------------------------------------------- code pages

void ConvertToEntryCodePage(std::string& Buffer) {
  if (IsAscii(Buffer)) return;
  Buffer = UTF8ToWindows1252(Buffer);
}

void ConvertFromEntryCodePage(std::string& Buffer) {
  if (IsAscii(Buffer)) return;
  Buffer = Windows1252ToUTF8(Buffer);
}

// ---------------------------------------------------------------- file owner

void SetEntryFileOwner(IEntryFileOwner* Owner) { EntryFileOwner.store(Owner, std::memory_order_release); }

IEntryFileOwner* GetEntryFileOwner() { return EntryFileOwner.load(std::memory_order_acquire); }

// ---------------------------------------------------------------- source stream

TEntrySourceStream::TEntrySourceStream(TEntrySourceStream&& Other) noexcept
    : FCollection(std::exchange(Other.FCollection, nullptr)), FStream(std::exchange(Other.FStream, nullptr)) {}

TEntrySourceStream& TEntrySourceStream::operator=(TEntrySourceStream&& Other) noexcept {
  if (this != &Other) {
    Reset();
    FCollection = std::exchange(Other.FCollection, nullptr);
    FStream = std::exchange(Other.FStream, nullptr);
  }
  return *this;
}

void TEntrySourceStream::Reset() noexcept {
  if (FStream != nullptr) std::exchange(FCollection, nullptr)->ReleaseStream(std::exchange(FStream, nullptr));
}

// ---------------------------------------------------------------- guards

TEntryReadGuard::TEntryReadGuard(TEntryCollection& Collection) : FCollection(&Collection) {
  FCollection->TRecursiveLock::Lock();
}

TEntryReadGuard::TEntryReadGuard(TEntryReadGuard&& Other) noexcept
    : FCollection(std::exchange(Other.FCollection, nullptr)) {}

TEntryReadGuard& TEntryReadGuard::operator=(TEntryReadGuard&& Other) noexcept {
  if (this != &Other) {
    Unlock();
    FCollection = std::exchange(Other.FCollection, nullptr);
  }
  return *this;
}

void TEntryReadGuard::Unlock() noexcept {
  if (FCollection != nullptr) std::exchange(FCollection, nullptr)->TRecursiveLock::Unlock();
}

TEntryWriteGuard::TEntryWriteGuard(TEntryCollection& Collection) : FCollection(&Collection) {
  FCollection->Lock();
}

TEntryWriteGuard::TEntryWriteGuard(TEntryWriteGuard&& Other) noexcept
    : FCollection(std::exchange(Other.FCollection, nullptr)) {}

TEntryWriteGuard& TEntryWriteGuard::operator=(TEntryWriteGuard&& Other) noexcept {
  if (this != &Other) {
    Unlock();
    FCollection = std::exchange(Other.FCollection, nullptr);
  }
  return *this;
}

void TEntryWriteGuard::Unlock() {
  if (FCollection != nullptr) std::exchange(FCollection, nullptr)->Unlock();
}

// ---------------------------------------------------------------- collection

TEntryCollection::~TEntryCollection() = default;

void TEntryCollection::Lock() { TLockedObject::Lock(); }

void TEntryCollection::Unlock() { TLockedObject::Unlock(); }

void TEntryCollection::ClearEntries() {
  FEntries.clear();
  FCount.store(0, std::memory_order_release);
}

void TEntryCollection::Scan(TEntryLoadOptions LoadOptions) {
  TEntryReadGuard Guard(*this);
  const bool Changed = FileChanged();
  const bool WantContents = LoadOptions.Contains(elLoadContents);
  if (FScanned && !Changed && (FContentsLoaded || !WantContents)) return;
  ClearEntries();
  FContentsLoaded = WantContents;
  TEntrySourceStream Stream;
  try {
    Stream = GetStream(esRead);
  } catch (const EEntryError&) {
    return;
  }
  try {
    ScanStream(*Stream, LoadOptions);
  } catch (...) {
    ClearEntries();
    throw;
  }
  FScanned = true;
}

void TEntryCollection::Rescan() {
  TEntryReadGuard Guard(*this);
  FScanned = false;
  Scan(GetLoadOptions());
}

// One pass over the stream with the state machine of the format. Offsets
// are stream positions; lines count from the position where the scan
// starts. Nothing is added unless the whole source is below 2 GiB.
void TEntryCollection::ScanStream(TStream& Stream, TEntryLoadOptions LoadOptions) {
  const bool LoadContents = LoadOptions.Contains(elLoadContents);
  const int64_t Start = Stream.GetPosition();
  if (Start < 0 || Stream.GetSize() > INT32_MAX) return;

  std::vector<char> Buffer(ScanBlockSize);
  int64_t BufferBase = Start;  // offset of Buffer[0]
  size_t BufferLength = 0;

  TScanState State = ssOutside;
  int32_t LineNumber = 0;
  int64_t LineStart = Start;  // the true start of the current line
  int64_t SeenStart = Start;  // the first byte of the line still at hand
  char PendingFold = 0;       // the line-end byte just passed, for CR LF / LF CR
  bool AfterBrace = false;    // the previous byte was a header's "{"
  bool FoldMovesBody = false;  // the line end just passed followed a header's "{"

  std::string Name, BaseClassName;
  TEntryKind Kind = ekEntry;
  int64_t HeaderStart = 0, BodyStart = 0;
  int32_t BodyLine = 0, BodyColumn = 0;
  std::string Body;
  int64_t Gathered = 0;  // body bytes up to here are in Body

  const auto GatherBody = [&](int64_t To) {
    const int64_t From = std::max(BodyStart, Gathered);
    if (To > From) Body.append(Buffer.data() + (From - BufferBase), static_cast<size_t>(To - From));
    Gathered = std::max(Gathered, To);
  };

  for (;;) {
    const int64_t BufferEnd = BufferBase + static_cast<int64_t>(BufferLength);
    if (LoadContents && State != ssOutside) GatherBody(BufferEnd);
    size_t Keep = static_cast<size_t>(BufferEnd - SeenStart);
    if (Keep > MaxKeptLine) {
      SeenStart = BufferEnd;
      Keep = 0;
    }
    if (Keep > 0) std::memmove(Buffer.data(), Buffer.data() + (SeenStart - BufferBase), Keep);
    BufferBase = SeenStart;
    if (Buffer.size() < Keep + ScanBlockSize) Buffer.resize(Keep + ScanBlockSize);
    const int64_t Count = ReadFully(Stream, Buffer.data() + Keep, static_cast<int64_t>(ScanBlockSize));
    if (Count <= 0) break;
    BufferLength = Keep + static_cast<size_t>(Count);
    if (BufferBase + static_cast<int64_t>(BufferLength) > INT32_MAX) {
      // The source grew past 2 GiB while it was read.
      ClearEntries();
      return;
    }

    const unsigned char* B = reinterpret_cast<const unsigned char*>(Buffer.data());
    size_t I = Keep;
    while (I < BufferLength) {
      if ((ByteClasses.Of[B[I]] & StateBytes[State]) == 0) {
        I = SkipOrdinary(B, I + 1, BufferLength, State);
        PendingFold = 0;
        AfterBrace = FoldMovesBody = false;
        if (I >= BufferLength) break;
      }
      const unsigned char C = B[I];
      const int64_t Pos = BufferBase + static_cast<int64_t>(I);
      ++I;
      if (C == '\r' || C == '\n') {
        if (PendingFold != 0 && C != static_cast<unsigned char>(PendingFold)) {
          // The second byte of CR LF or LF CR is passed over.
          PendingFold = 0;
          LineStart = SeenStart = Pos + 1;
          if (FoldMovesBody) BodyStart = Pos + 1;
          FoldMovesBody = false;
          continue;
        }
        // A string goes on past the line end only when the line's last byte
        // other than blanks and tabs is a backslash (it then lies inside the
        // string, which is still open).
        bool Continued = false;
        if (State == ssString) {
          size_t K = I - 1;
          const size_t LineFront = static_cast<size_t>(SeenStart - BufferBase);
          while (K > LineFront && (B[K - 1] == ' ' || B[K - 1] == '\t')) --K;
          Continued = K > LineFront && B[K - 1] == '\\';
        }
        PendingFold = static_cast<char>(C);
        ++LineNumber;
        LineStart = SeenStart = Pos + 1;
        FoldMovesBody = AfterBrace;
        AfterBrace = false;
        if (FoldMovesBody) {
          BodyStart = Pos + 1;
          BodyLine = LineNumber;
          BodyColumn = 0;
        }
        if (State == ssComment || (State == ssString && !Continued)) State = ssBody;
        continue;
      }
      PendingFold = 0;
      AfterBrace = FoldMovesBody = false;
      switch (C) {
        case '"':
          State = State == ssString ? ssBody : ssString;
          break;
        case ';':
          State = ssComment;
          break;
        case '{': {
          const size_t LineFront = static_cast<size_t>(SeenStart - BufferBase);
          const std::string_view Line(Buffer.data() + LineFront, I - LineFront);
          std::string NewName, NewBase;
          int32_t HeaderPos = 0;
          const TEntryIdentifierResult Result =
              IdentifyEntryHeader(Line, static_cast<int32_t>(Line.size()), NewName, NewBase, HeaderPos);
          if (Result == eiInvalid) break;
          State = ssBody;
          Name = std::move(NewName);
          BaseClassName = std::move(NewBase);
          Kind = Result == eiClass ? ekClass : ekEntry;
          HeaderStart = SeenStart + HeaderPos - 1;
          BodyStart = Pos + 1;
          BodyLine = LineNumber;
          BodyColumn = static_cast<int32_t>(Pos + 1 - LineStart);
          AfterBrace = true;
          Body.clear();
          Gathered = BodyStart;
          break;
        }
        case '}': {
          State = ssOutside;
          const int32_t BodyLength = static_cast<int32_t>(Pos - BodyStart);
          auto Entry = std::make_unique<TEntryData>(this, static_cast<int32_t>(FEntries.size()), Name,
                                                    BaseClassName, Kind, static_cast<int32_t>(HeaderStart),
                                                    static_cast<int32_t>(BodyStart), BodyLength, BodyLine,
                                                    BodyColumn);
          if (LoadContents) {
            GatherBody(Pos);
            const size_t Stored = Body.size();
            // A body that unpacks too large stays unloaded: reading it
            // refuses it, the other entries remain readable.
            if (DecompressText(Body)) {
              const bool Compressed = Body.size() > Stored;
              ConvertFromEntryCodePage(Body);
              Entry->SetData(std::move(Body), Compressed);
            }
            Body.clear();
          }
          FEntries.push_back(std::move(Entry));
          FCount.store(static_cast<int32_t>(FEntries.size()), std::memory_order_release);
          break;
        }
        default:
          break;
      }
    }
  }
}

TEntryData* TEntryCollection::GetEntry(int32_t Index) {
  TEntryReadGuard Guard(*this);
  Scan();
  if (Index < 0 || static_cast<size_t>(Index) >= FEntries.size())
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FEntries[static_cast<size_t>(Index)].get();
}

int32_t TEntryCollection::IndexOfEntry(const std::string& Name) {
  TEntryReadGuard Guard(*this);
  Scan();
  for (size_t I = 0; I < FEntries.size(); ++I)
    if (SameText(FEntries[I]->GetName(), Name)) return static_cast<int32_t>(I);
  return -1;
}

int32_t TEntryCollection::IndexOfEntryKind(const std::string& Name, TEntryKind Kind) {
  TEntryReadGuard Guard(*this);
  const int32_t Index = IndexOfEntry(Name);
  if (Index >= 0 && FEntries[static_cast<size_t>(Index)]->GetKind() != Kind) return -1;
  return Index;
}

int32_t TEntryCollection::IndexOfTitle(const std::string& Title) {
  TEntryReadGuard Guard(*this);
  Scan();
  for (size_t I = 0; I < FEntries.size(); ++I)
    if (SameText(FEntries[I]->GetTitle(), Title)) return static_cast<int32_t>(I);
  return -1;
}

TEntryLoadOptions TEntryCollection::GetLoadOptions() const {
  return FContentsLoaded ? TEntryLoadOptions{elLoadContents} : TEntryLoadOptions{};
}

void TEntryCollection::LoadEntryText(TEntryData& Entry) {
  TEntryReadGuard Guard(*this);
  if (Entry.IsLoaded()) return;
  assert(Entry.GetCollection() == this && "an entry loads through its own collection");
  // The stored body and its closing brace: a source replaced since the scan
  // shows up as a short read or a missing brace, not as a wrong body.
  const int64_t Count = static_cast<int64_t>(Entry.GetBodyLength()) + 1;
  std::string Body(static_cast<size_t>(Count), '\0');
  {
    TEntrySourceStream Stream = GetStream(esRead);
    Stream->Seek(Entry.GetBodyStart(), soBeginning);
    if (ReadFully(*Stream, Body.data(), Count) != Count || Body.back() != '}')
      throw EEntryError(Format("Could not open '%s'", {DescribeSource()}));
  }
  Body.pop_back();
  const size_t Stored = Body.size();
  if (!DecompressText(Body)) throw EEntryError(Format("Could not open '%s'", {DescribeSource()}));
  const bool Compressed = Body.size() > Stored;
  ConvertFromEntryCodePage(Body);
  // Readers of the text count in 32 bits: a packed body that expands (and
  // grows again in UTF-8) beyond that is no entry they can read.
  if (Body.size() > static_cast<size_t>(INT32_MAX))
    throw EEntryError(Format("Could not open '%s'", {DescribeSource()}));
  Entry.SetData(std::move(Body), Compressed);
}

void TEntryCollection::LoadEntryStream(TEntryStream& Stream, int32_t Index) {
  TEntryReadGuard Guard(*this);
  TEntryData* Entry = GetEntry(Index);
  LoadEntryText(*Entry);
  Stream.SetText(Entry->GetName(), Entry->GetBaseClassName(), Entry->GetText(), Entry->GetTextLength(),
                 Entry->GetBodyLine(), Entry->GetBodyColumn());
}

void TEntryCollection::ReplaceContents(const std::string& Bytes) {
  TEntrySourceStream Stream = GetStream(esUpdate);
  Stream->Seek(0, soBeginning);
  Stream->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream->SetSize(static_cast<int64_t>(Bytes.size()));
}

// ---------------------------------------------------------------- reader

TEntryReader::TEntryReader(TStream* Stream, std::unique_ptr<TStream> OwnedStream, TEntryLoadOptions LoadOptions)
    : FOwnedStream(std::move(OwnedStream)), FStream(Stream), FStartPosition(Stream->GetPosition()) {
  Scan(LoadOptions);
}

std::unique_ptr<TEntryReader> TEntryReader::CreateFromStream(TStream& Stream, TEntryLoadOptions LoadOptions) {
  return std::unique_ptr<TEntryReader>(new TEntryReader(&Stream, nullptr, LoadOptions));
}

std::unique_ptr<TEntryReader> TEntryReader::CreateFromFile(const std::string& FileName,
                                                           TEntryLoadOptions LoadOptions) {
  auto Memory = std::make_unique<TMemoryStream>();
  struct stat St;
  // A source of 2 GiB or more would scan as empty anyway: do not load it.
  if (::stat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode) && St.st_size <= INT32_MAX) {
    try {
      Memory->LoadFromFile(FileName);
    } catch (const EStreamError&) {
      Memory->Clear();
    }
  }
  Memory->SetPosition(0);
  TStream* Stream = Memory.get();
  return std::unique_ptr<TEntryReader>(new TEntryReader(Stream, std::move(Memory), LoadOptions));
}

std::unique_ptr<TEntryReader> TEntryReader::CreateFromText(const std::string& Text, TEntryLoadOptions LoadOptions) {
  std::string Bytes = Text;
  ConvertToEntryCodePage(Bytes);
  auto Memory = std::make_unique<TMemoryStream>();
  Memory->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Memory->SetPosition(0);
  TStream* Stream = Memory.get();
  return std::unique_ptr<TEntryReader>(new TEntryReader(Stream, std::move(Memory), LoadOptions));
}

TEntrySourceStream TEntryReader::GetStream(TEntryStreamAccess) {
  FStream->Seek(FStartPosition, soBeginning);
  return TEntrySourceStream(*this, FStream);
}

// ---------------------------------------------------------------- writer

TEntryWriter::TEntryWriter() { Scan(); }

std::string TEntryWriter::GetText() {
  TEntryReadGuard Guard(*this);
  const auto& Bytes = FStream.GetBytes();
  return std::string(Bytes.begin(), Bytes.end());
}

void TEntryWriter::WriteTo(TStream& Stream) {
  TEntryReadGuard Guard(*this);
  const auto& Bytes = FStream.GetBytes();
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

TEntrySourceStream TEntryWriter::GetStream(TEntryStreamAccess) {
  FStream.Seek(0, soBeginning);
  return TEntrySourceStream(*this, &FStream);
}

// ---------------------------------------------------------------- file

TEntryFile::TEntryFile(const std::string& FileName, TEntryFileMode Mode, TEntryLoadOptions LoadOptions)
    : FFileName(FileName) {
  if (Mode == efCanCreate) {
    struct stat St;
    if (::stat(FileName.c_str(), &St) != 0) {
      // A file that cannot be made scans as empty; writing reports it.
      try {
        TFileStream Created(FileName, fmCreate);
      } catch (const EStreamError&) {
      }
    }
  }
  Scan(LoadOptions);
}

TEntryFile::TEntryFile(const std::string& FileName, TNoScan) : FFileName(FileName) {}

TEntryFile::~TEntryFile() {
  if (IEntryFileOwner* Owner = GetEntryFileOwner()) Owner->EntryFileDestroyed(this);
}

void TEntryFile::Lock() {
  TLockedObject::Lock();
  ++FLockDepth;
}

void TEntryFile::Unlock() {
  const int32_t Depth = --FLockDepth;
  TLockedObject::Unlock();
  // Outside the lock: the owner calls its subscribers.
  if (Depth == 0)
    if (IEntryFileOwner* Owner = GetEntryFileOwner()) Owner->FileChanged(FFileName);
}

bool TEntryFile::FileChanged() {
  TEntryReadGuard Guard(*this);
  const int32_t Age = FileAgeSeconds(FFileName);
  const bool Changed = Age != FAge;
  FAge = Age;
  return Changed;
}

TEntrySourceStream TEntryFile::GetStream(TEntryStreamAccess Access) {
  uint16_t Mode = fmOpenRead;
  if (Access != esRead) Mode = fmOpenReadWrite;
  if (Access == esAppend) {
    struct stat St;
    if (::stat(FFileName.c_str(), &St) != 0) Mode = fmCreate;
  }
  try {
    // Denying others the right to write is not a feature of POSIX files.
    return TEntrySourceStream(*this, new TFileStream(FFileName, Mode == fmCreate ? Mode : ShareDenyWriteMode(Mode)));
  } catch (const EStreamError&) {
    throw EEntryError(Format("Could not open '%s'", {FFileName}));
  }
}

void TEntryFile::ReleaseStream(TStream* Stream) noexcept { delete Stream; }

void TEntryFile::ReplaceContents(const std::string& Bytes) {
  std::unique_ptr<TSafeFileStream> Stream;
  try {
    Stream = std::make_unique<TSafeFileStream>(FFileName, fmCreate);
  } catch (const EStreamError&) {
    throw EEntryError(Format("Could not open '%s'", {FFileName}));
  }
  // An exception from here on drops the temporary file: the old file stays.
  Stream->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream->Commit();
}

// ---------------------------------------------------------------- virtual file

TVirtualEntryFile::TVirtualEntryFile(const std::string& SourceName, const std::string& Prefix,
                                     const std::string& Number)
    : TEntryFile(Prefix + Number, TNoScan{}), FNumber(Number), FSourceName(SourceName) {
  Scan();
}

TEntrySourceStream TVirtualEntryFile::GetStream(TEntryStreamAccess) {
  FStream.Seek(0, soBeginning);
  return TEntrySourceStream(*this, &FStream);
}

void TVirtualEntryFile::ReplaceContents(const std::string& Bytes) { TEntryCollection::ReplaceContents(Bytes); }

// ---------------------------------------------------------------- entry streams

void LoadFirstEntryFromStream(TEntryStream& Stream, TStream& Source) {
  auto Reader = TEntryReader::CreateFromStream(Source);
  if (Reader->GetCount() == 0) throw EEntryError("No entries available on stream");
  Reader->LoadEntryStream(Stream, 0);
}

namespace {
std::atomic<TClipboardTextReader> ClipboardTextReader{nullptr};
}  // namespace

TClipboardTextReader SetClipboardTextReader(TClipboardTextReader Reader) {
  return ClipboardTextReader.exchange(Reader);
}

bool ReadClipboardText(std::string& Text) {
  TClipboardTextReader Reader = ClipboardTextReader.load();
  Text.clear();
  return Reader != nullptr && Reader(Text);
}

std::string ClipboardEntryText() {
  std::string Text;
  if (!ReadClipboardText(Text) || Text.empty()) throw EInvalidOperation("Clipboard is empty");
  ConvertToEntryCodePage(Text);
  return Text;
}

void LoadFirstEntryFromText(TEntryStream& Stream, const std::string& Text) {
  TMemoryStream Source;
  Source.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Source.SetPosition(0);
  LoadFirstEntryFromStream(Stream, Source);
}
