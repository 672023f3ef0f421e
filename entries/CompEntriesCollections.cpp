/*
 * Finds the entries in a file, stream or text and serves their bodies on demand, and also replaces
 * a source's contents. Lookups take the read lock and call Scan, which rebuilds the records only
 * when the source has changed or more content is wanted. Bodies are read later through
 * LoadEntryText, which turns stored bytes into UTF-8. The collection classes differ mainly in
 * where GetStream gets its bytes: a borrowed or owned stream, a memory buffer or a disk file. A
 * disk file also reports to a process-wide owner when its counted lock is fully released or the
 * object dies.
 */
#include "entries/CompEntriesCollections.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstring>
#include <mutex>

#include "entries/CompEntriesCollectionsScan.h"
#include "entries/CompEntriesStream.h"
#include "entries/CompEntryCompression.h"
#include "general/GenClassesStreams.h"
#include "general/GenUtils.h"
#include "platform/rtl/CodePages.h"

namespace {

// The cast matters where char is signed: byte 0xE9 would be -23 there and would never compare as
// 0x80 or more. Empty text counts as ASCII.
bool IsAscii(const std::string& Text) {
  for (char Ch : Text)
    if (static_cast<unsigned char>(Ch) >= 0x80) return false;
  return true;
}

// Atomic because files on different threads may read it while it is being set; the release store
// pairs with the acquire load in GetEntryFileOwner.
std::atomic<IEntryFileOwner*> EntryFileOwner{nullptr};

}  // namespace

// ---------------------------------------------------------------- code pages

void ConvertToEntryCodePage(std::string& Buffer) {
  // ASCII bytes are the same in UTF-8 and Windows-1252, so pure ASCII text needs no conversion and
  // no new string.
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
    // What this object still holds must be released before its members are overwritten, or that
    // stream would never go back to its collection.
    Reset();
    FCollection = std::exchange(Other.FCollection, nullptr);
    FStream = std::exchange(Other.FStream, nullptr);
  }
  return *this;
}

void TEntrySourceStream::Reset() noexcept {
  // Both members are emptied as the stream is handed back, so a second Reset does nothing. The
  // collection decides what release means; TEntryFile deletes the stream.
  if (FStream != nullptr) std::exchange(FCollection, nullptr)->ReleaseStream(std::exchange(FStream, nullptr));
}

// ---------------------------------------------------------------- guards

TEntryReadGuard::TEntryReadGuard(TEntryCollection& Collection) : FCollection(&Collection) {
  // The qualified call goes straight to the recursive lock, past TEntryFile::Lock. Reading
  // therefore leaves FLockDepth alone and never makes the owner announce a change.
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
  // Unlike the read guard, this uses the collection's own Lock, so that for a TEntryFile the
  // matching Unlock can notify the owner.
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

// Destroys the records, so pointers obtained earlier from GetEntry must not be used after this.
void TEntryCollection::ClearEntries() {
  FEntries.clear();
  FCount.store(0, std::memory_order_release);
}

void TEntryCollection::Scan(TEntryLoadOptions LoadOptions) {
  TEntryReadGuard Guard(*this);
  // Asked before the early return and even on a first scan, because FileChanged also stores the
  // age that later scans compare with.
  const bool Changed = FileChanged();
  const bool WantContents = LoadOptions.Contains(elLoadContents);
  // A scan that loaded contents also satisfies a request without them, but not the other way
  // round.
  if (FScanned && !Changed && (FContentsLoaded || !WantContents)) return;
  ClearEntries();
  FContentsLoaded = WantContents;
  TEntrySourceStream Stream;
  try {
    Stream = GetStream(esRead);
  } catch (const EEntryError&) {
    // A source that cannot be opened counts as having no entries; the caller sees an empty
    // collection, not an exception.
    return;
  }
  try {
    ScanStream(*Stream, LoadOptions);
  } catch (...) {
    // A scan that fails midway must not leave a partial list behind.
    ClearEntries();
    throw;
  }
  FScanned = true;
}

void TEntryCollection::Rescan() {
  TEntryReadGuard Guard(*this);
  // Forces Scan past its early return even when the file age is unchanged; GetLoadOptions keeps
  // the choice made by the last scan about loading contents.
  FScanned = false;
  Scan(GetLoadOptions());
}

void TEntryCollection::ScanStream(TStream& Stream, TEntryLoadOptions LoadOptions) {
  TEntryScanner(*this, Stream, LoadOptions).Run();
}

// The guard ends with this call, and a later scan may destroy the record. A caller that shares the
// collection should hold its own read guard while using the pointer, as LoadEntryStream does.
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

// Only the first entry with that name is looked at: if it has another kind, the result is -1.
int32_t TEntryCollection::IndexOfEntryKind(const std::string& Name, TEntryKind Kind) {
  TEntryReadGuard Guard(*this);
  const int32_t Index = IndexOfEntry(Name);
  if (Index >= 0 && FEntries[static_cast<size_t>(Index)]->GetKind() != Kind) return -1;
  return Index;
}

// GetTitle may load each body through LoadEntryText, which takes the same lock again, so this
// relies on the lock being recursive. It can also raise EEntryError. Entries without a title are
// matched by name.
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
  // Tested under the lock, so a thread that waited while another loaded the same body does not
  // load it twice.
  if (Entry.IsLoaded()) return;
  assert(Entry.GetCollection() == this && "an entry loads through its own collection");
  // The stored body and its closing brace: a source replaced since the scan
  // shows up as a short read or a missing brace, not as a wrong body.
  const int64_t Count = static_cast<int64_t>(Entry.GetBodyLength()) + 1;
  // For a body of 10 bytes this reads 11, the last of which has to be the closing brace.
  std::string Body(static_cast<size_t>(Count), '\0');
  {
    // The inner block gives the stream back before the slower decompression and conversion start.
    TEntrySourceStream Stream = GetStream(esRead);
    Stream->Seek(Entry.GetBodyStart(), soBeginning);
    if (ReadFully(*Stream, Body.data(), Count) != Count || Body.back() != '}')
      throw EEntryError(Format("Could not open '%s'", {DescribeSource()}));
  }
  Body.pop_back();
  const size_t Stored = Body.size();
  if (!DecompressText(Body)) throw EEntryError(Format("Could not open '%s'", {DescribeSource()}));
  // Measured before the code page conversion, since UTF-8 can lengthen text that was never packed.
  const bool Compressed = Body.size() > Stored;
  ConvertFromEntryCodePage(Body);
  // Readers of the text count in 32 bits: a packed body that expands (and
  // grows again in UTF-8) beyond that is no entry they can read.
  if (Body.size() > static_cast<size_t>(INT32_MAX))
    throw EEntryError(Format("Could not open '%s'", {DescribeSource()}));
  // Reached only when every step has succeeded; after an exception the entry stays unloaded and
  // the next request tries again.
  Entry.SetData(std::move(Body), Compressed);
}

void TEntryCollection::LoadEntryStream(TEntryStream& Stream, int32_t Index) {
  // Held until SetText returns, so that neither the record nor its text can be replaced in
  // between.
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
  // Cuts off the old tail: when 60 bytes replace 100, the last 40 would otherwise remain.
  Stream->SetSize(static_cast<int64_t>(Bytes.size()));
}

// ---------------------------------------------------------------- reader

TEntryReader::TEntryReader(TStream* Stream, std::unique_ptr<TStream> OwnedStream, TEntryLoadOptions LoadOptions)
    : FOwnedStream(std::move(OwnedStream)), FStream(Stream), FStartPosition(Stream->GetPosition()) {
  // Scan calls GetStream, so it has to wait until FStream and FStartPosition are set.
  Scan(LoadOptions);
}

// The stream is borrowed and must outlive the reader, which goes back to it whenever a body is
// loaded.
std::unique_ptr<TEntryReader> TEntryReader::CreateFromStream(TStream& Stream, TEntryLoadOptions LoadOptions) {
  return std::unique_ptr<TEntryReader>(new TEntryReader(&Stream, nullptr, LoadOptions));
}

// Works on a copy in memory, so the file is not kept open. A path that is missing, not a regular
// file or unreadable gives a reader over empty memory, not an exception.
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
  // Taken before the move: argument evaluation order is unspecified, so Memory.get() inside the
  // call could already return null.
  TStream* Stream = Memory.get();
  return std::unique_ptr<TEntryReader>(new TEntryReader(Stream, std::move(Memory), LoadOptions));
}

std::unique_ptr<TEntryReader> TEntryReader::CreateFromText(const std::string& Text, TEntryLoadOptions LoadOptions) {
  std::string Bytes = Text;
  // The scanner and LoadEntryText expect stored bytes, and LoadEntryText converts them back to
  // UTF-8.
  ConvertToEntryCodePage(Bytes);
  auto Memory = std::make_unique<TMemoryStream>();
  Memory->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // The reader takes the current position as its start; left at the end after writing, it would
  // find nothing.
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

// Returns the bytes as stored, without converting them to UTF-8.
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
        // The stream is destroyed at the end of the try block, which closes the new empty file
        // before Scan opens it.
        TFileStream Created(FileName, fmCreate);
      } catch (const EStreamError&) {
      }
    }
  }
  Scan(LoadOptions);
}

// For TVirtualEntryFile, whose own stream does not exist yet at this point; a scan here would look
// for a disk file instead.
TEntryFile::TEntryFile(const std::string& FileName, TNoScan) : FFileName(FileName) {}

TEntryFile::~TEntryFile() {
  // Any derived part is already destroyed here, so the owner can rely only on the TEntryFile part.
  if (IEntryFileOwner* Owner = GetEntryFileOwner()) Owner->EntryFileDestroyed(this);
}

void TEntryFile::Lock() {
  TLockedObject::Lock();
  // Changed only while the lock is held, which is what protects the count.
  ++FLockDepth;
}

void TEntryFile::Unlock() {
  // Copied before unlocking, as another thread may change the count right after. With two nested
  // locks the depth goes 2, 1, 0, and only the last Unlock notifies, whether or not anything was
  // written.
  const int32_t Depth = --FLockDepth;
  TLockedObject::Unlock();
  // Outside the lock: the owner calls its subscribers.
  if (Depth == 0)
    if (IEntryFileOwner* Owner = GetEntryFileOwner()) Owner->FileChanged(FFileName);
}

bool TEntryFile::FileChanged() {
  TEntryReadGuard Guard(*this);
  const TFileAge Age = FileAge(FFileName);
  // Any difference counts, including an older file put back. The new age is stored at once, so a
  // change is reported a single time and the caller has to act on it.
  const bool Changed = Age != FAge;
  FAge = Age;
  return Changed;
}

TEntrySourceStream TEntryFile::GetStream(TEntryStreamAccess Access) {
  uint16_t Mode = fmOpenRead;
  // Only esAppend may create a missing file; with esUpdate the file has to exist.
  if (Access != esRead) Mode = fmOpenReadWrite;
  if (Access == esAppend) {
    struct stat St;
    if (::stat(FFileName.c_str(), &St) != 0) Mode = fmCreate;
  }
  try {
    // Denying others the right to write is not a feature of POSIX files.
    return TEntrySourceStream(*this, new TFileStream(FFileName, Mode == fmCreate ? Mode : ShareDenyWriteMode(Mode)));
  } catch (const EStreamError&) {
    // Scan catches EEntryError to treat the source as empty, so the stream error is translated.
    throw EEntryError(Format("Could not open '%s'", {FFileName}));
  }
}

// Matches the new in GetStream; a class that hands out a member stream must not end up here.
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
  // Until this call the new contents exist only in the temporary file.
  Stream->Commit();
}

// ---------------------------------------------------------------- virtual file

TVirtualEntryFile::TVirtualEntryFile(const std::string& SourceName, const std::string& Prefix,
                                     const std::string& Number)
    : TEntryFile(Prefix + Number, TNoScan{}), FNumber(Number), FSourceName(SourceName) {
  // Safe to run only now that FStream is constructed and GetStream resolves to this class.
  Scan();
}

TEntrySourceStream TVirtualEntryFile::GetStream(TEntryStreamAccess) {
  FStream.Seek(0, soBeginning);
  return TEntrySourceStream(*this, &FStream);
}

// Skips TEntryFile's version, which would write a disk file; the base version writes through
// GetStream into FStream.
void TVirtualEntryFile::ReplaceContents(const std::string& Bytes) { TEntryCollection::ReplaceContents(Bytes); }

// ---------------------------------------------------------------- entry streams

void LoadFirstEntryFromStream(TEntryStream& Stream, TStream& Source) {
  auto Reader = TEntryReader::CreateFromStream(Source);
  // Checked here so that an empty source gives this message and not GetEntry's index error.
  if (Reader->GetCount() == 0) throw EEntryError("No entries available on stream");
  Reader->LoadEntryStream(Stream, 0);
}

// The result is in the entry code page, ready for LoadFirstEntryFromText.
std::string ClipboardEntryText() {
  std::string Text;
  if (!ReadClipboardText(Text) || Text.empty()) throw EInvalidOperation("Clipboard is empty");
  ConvertToEntryCodePage(Text);
  return Text;
}

// Text must already be in the entry code page: unlike CreateFromText, this converts nothing.
void LoadFirstEntryFromText(TEntryStream& Stream, const std::string& Text) {
  TMemoryStream Source;
  Source.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Source.SetPosition(0);
  LoadFirstEntryFromStream(Stream, Source);
}
