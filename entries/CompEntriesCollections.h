#pragma once
// Entry collections: the entries found in one entry file, stream or text.
// A collection scans its source once, keeps one TEntryData per entry, loads
// bodies on demand, and edits its source in place (append, delete, copy,
// retitle). Four kinds differ only in where the bytes come from: a file on
// disk (shared through the file manager), an in-memory file of a network
// account, a caller's stream or text, and a memory stream that collects
// written entries.
//
// Format: entries follow one another; each is a header line ending in "{",
// the body, and the first "}" outside a ";" comment and a quoted string of
// the body. A line end right after the "{" is not part of the body, the one
// before the "}" is. Bodies are stored in Windows-1252 (possibly packed),
// loaded as UTF-8. Offsets and lengths are 32-bit: a source of 2 GiB or more
// scans as empty.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entries/CompEntries.h"
#include "general/CommonClasses.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileAge.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

KX_DECLARE_EXCEPTION(EEntryError, Exception);

class TEntryCollection;
class TEntryFile;

enum TEntryLoadOption : uint8_t { elLoadContents };
constexpr int32_t EntryLoadOptionCount = elLoadContents + 1;
using TEntryLoadOptions = TSet<TEntryLoadOption, EntryLoadOptionCount>;

// What GetStream is asked for: read (0), append (1: created when missing) or
// update (2).
enum TEntryStreamAccess : uint8_t { esRead, esAppend, esUpdate };

// How a copy is stored; ecKeepCompression follows the source's Compressed
// mark. A new body (AppendEntry) takes only the first two values.
enum TEntryCopyCompression : uint8_t { ecUncompressed, ecCompressed, ecKeepCompression };
using TEntrySaveCompression = TEntryCopyCompression;

enum TEntryFileMode : uint8_t { efCanCreate, efOpenExisting };

// UTF-8 to Windows-1252 in place. A character without a Windows-1252 byte
// (and every byte of a malformed sequence) becomes "?". The five undefined
// bytes 81, 8D, 8F, 90, 9D stand for U+0081, U+008D, U+008F, U+0090, U+009D,
// so every stored byte survives a load and a save.
void ConvertToEntryCodePage(std::string& Buffer);
// Windows-1252 to UTF-8 in place; total (every byte has a character).
void ConvertFromEntryCodePage(std::string& Buffer);

// The file manager, as entry files see it. It registers itself once
// (SetEntryFileOwner); files made while none is registered report nowhere.
class IEntryFileOwner {
public:
  virtual ~IEntryFileOwner() = default;
  // The outermost virtual Unlock of an entry file: a possible change.
  virtual void FileChanged(const std::string& FileName) = 0;
  // Called from the file's destructor, which may run inside the owner's own
  // eviction (its lock must be recursive). The file must leave the cache.
  virtual void EntryFileDestroyed(TEntryFile* File) = 0;
};
void SetEntryFileOwner(IEntryFileOwner* Owner);
IEntryFileOwner* GetEntryFileOwner();

// The stream a collection hands out for one operation (GetStream), of the
// same type for every kind of collection: destroyed or Reset, it gives the
// stream back through the collection's ReleaseStream (an entry file closes
// its file stream; the others keep theirs). Move-only.
class TEntrySourceStream {
public:
  TEntrySourceStream() = default;
  // Takes Stream to give back to Collection.
  TEntrySourceStream(TEntryCollection& Collection, TStream* Stream) noexcept
      : FCollection(&Collection), FStream(Stream) {}
  ~TEntrySourceStream() { Reset(); }
  TEntrySourceStream(TEntrySourceStream&& Other) noexcept;
  TEntrySourceStream& operator=(TEntrySourceStream&& Other) noexcept;
  TEntrySourceStream(const TEntrySourceStream&) = delete;
  TEntrySourceStream& operator=(const TEntrySourceStream&) = delete;

  TStream* Get() const { return FStream; }
  TStream& operator*() const { return *FStream; }
  TStream* operator->() const { return FStream; }
  explicit operator bool() const { return FStream != nullptr; }
  // Gives the stream back now.
  void Reset() noexcept;

private:
  TEntryCollection* FCollection = nullptr;
  TStream* FStream = nullptr;
};

// The base of every collection. One recursive critical section, taken two
// ways:
// - silently by every reading operation (TEntryReadGuard); it reports
//   nothing;
// - through the virtual Lock()/Unlock() by the writing operations
//   (TEntryWriteGuard); an entry file reports itself to the file manager at
//   the outermost Unlock, whether or not anything was written.
// lock()/unlock() (std::lock_guard on a collection) are Lock()/Unlock().
//
// A TEntryData is valid only until the next scan; every write rescans.
class TEntryCollection : public TLockedObject, public TLockable<TEntryCollection>, public IEntryLoader {
public:
  ~TEntryCollection() override;

  using TLockable<TEntryCollection>::lock;
  using TLockable<TEntryCollection>::unlock;

  virtual void Lock();
  // Whether the source changed since the last call (and records its state).
  virtual bool FileChanged() = 0;
  virtual void Unlock();
  // The stream to read or write; raises EEntryError "Could not open '%s'"
  // when it cannot be had. Offsets of the records are positions in it.
  virtual TEntrySourceStream GetStream(TEntryStreamAccess Access) = 0;

  // Rescans when nothing was scanned yet, when the source changed, or when
  // contents are first asked for. An unopenable source scans as empty.
  void Scan(TEntryLoadOptions LoadOptions = {});

  // Reads the count directly, without the lock or a scan.
  int32_t GetCount() const { return FCount.load(std::memory_order_acquire); }
  // Raises EListError for an index out of range.
  TEntryData* GetEntry(int32_t Index);
  // The searches fold ASCII case and answer -1 when nothing matches.
  int32_t IndexOfEntry(const std::string& Name);
  // Only the first entry of that name counts: a kind that differs gives -1
  // even when a later entry of the name has the kind.
  int32_t IndexOfEntryKind(const std::string& Name, TEntryKind Kind);
  int32_t IndexOfTitle(const std::string& Title);
  TEntryLoadOptions GetLoadOptions() const;

  void LoadEntryText(TEntryData& Entry) override;
  void LoadEntryStream(TEntryStream& Stream, int32_t Index) override;

  // Writing and editing. Each runs under the virtual Lock and ends with a
  // rescan. Raises EEntryError "Could not open '%s'" when the source cannot
  // be written.
  //
  // Text holds the body in UTF-8 and is read from its start. The body is
  // read, converted and packed before anything is written.
  void AppendEntry(TStream& Text, const std::string& Name, const std::string& BaseClassName,
                   TEntrySaveCompression Compression, TEntryKind Kind);
  // Cuts from the entry's header start to the next entry's header start (to
  // the end for the last entry). Raises EListError for a bad index.
  void DeleteEntry(int32_t Index);
  // Entry may belong to any collection; its body is copied under its own
  // collection's lock, then appended under this one's (never both at once).
  void CopyEntryAs(TEntryData& Entry, const std::string& NewName, TEntryKind Kind,
                   TEntryCopyCompression Compression);
  void CopyEntry(TEntryData& Entry, TEntryCopyCompression Compression);
  void CopyEntryAsName(TEntryData& Entry, const std::string& NewName, TEntryCopyCompression Compression);
  // Name, or Name1, Name2 ... the first that no entry has (ASCII case folded).
  std::string MakeUniqueName(const std::string& Name);
  // Rewrites or inserts the title setting; the entry moves to the end of the
  // source, uncompressed, with CR LF line ends. Nothing for ".par" files. The
  // new content is built in memory and replaces the old one whole, so no
  // failure loses the entry; an unclosed quoted title leaves it unchanged.
  void SetEntryTitle(int32_t Index, const std::string& Title);

protected:
  // Descendants fill their own fields first and then call Scan(LoadOptions)
  // at the end of their constructor: the scan needs their GetStream.
  TEntryCollection() = default;

  // Gives back a stream of GetStream; called by TEntrySourceStream only.
  virtual void ReleaseStream(TStream* Stream) noexcept = 0;

  // Replaces the whole content of the source by Bytes. The default writes
  // through GetStream(esUpdate); an entry file replaces its file only after
  // a complete write.
  virtual void ReplaceContents(const std::string& Bytes);
  // The name in "Could not open '%s'" when a body cannot be read back.
  virtual std::string DescribeSource() const { return "stream"; }

private:
  friend class TEntryScanner;
  friend class TEntrySourceStream;

  void ScanStream(TStream& Stream, TEntryLoadOptions LoadOptions);
  void ClearEntries();
  // Scan under the base lock after a write.
  void Rescan();

  bool FContentsLoaded = false;
  std::vector<std::unique_ptr<TEntryData>> FEntries;
  bool FScanned = false;
  std::atomic<int32_t> FCount{0};
};

// The collection's critical section as the reading operations take it: it
// reports nothing to the file manager. Move-only; Unlock leaves it early.
class TEntryReadGuard {
public:
  TEntryReadGuard() = default;
  explicit TEntryReadGuard(TEntryCollection& Collection);
  ~TEntryReadGuard() { Unlock(); }
  TEntryReadGuard(TEntryReadGuard&& Other) noexcept;
  TEntryReadGuard& operator=(TEntryReadGuard&& Other) noexcept;
  TEntryReadGuard(const TEntryReadGuard&) = delete;
  TEntryReadGuard& operator=(const TEntryReadGuard&) = delete;

  void Unlock() noexcept;

private:
  TEntryCollection* FCollection = nullptr;
};

// The virtual Lock()/Unlock() of the writing operations: an entry file counts
// the depth and reports itself as changed when the outermost one is left.
// Move-only; Unlock leaves it early.
class TEntryWriteGuard {
public:
  TEntryWriteGuard() = default;
  explicit TEntryWriteGuard(TEntryCollection& Collection);
  ~TEntryWriteGuard() { Unlock(); }
  TEntryWriteGuard(TEntryWriteGuard&& Other) noexcept;
  TEntryWriteGuard& operator=(TEntryWriteGuard&& Other) noexcept;
  TEntryWriteGuard(const TEntryWriteGuard&) = delete;
  TEntryWriteGuard& operator=(const TEntryWriteGuard&) = delete;

  void Unlock();

private:
  TEntryCollection* FCollection = nullptr;
};

// A stream or text given by the caller; scanning starts at the stream's
// position at creation, offsets still count from the stream's start.
class TEntryReader : public TEntryCollection {
public:

  // Stream stays the caller's and must outlive the reader.
  static std::unique_ptr<TEntryReader> CreateFromStream(TStream& Stream, TEntryLoadOptions LoadOptions = {});
  // The whole file in memory; a missing or unreadable file gives no entries.
  static std::unique_ptr<TEntryReader> CreateFromFile(const std::string& FileName,
                                                      TEntryLoadOptions LoadOptions = {});
  // Text is UTF-8; it is read as the bytes of an entry file in Windows-1252.
  static std::unique_ptr<TEntryReader> CreateFromText(const std::string& Text, TEntryLoadOptions LoadOptions = {});

  bool FileChanged() override { return false; }
  TEntrySourceStream GetStream(TEntryStreamAccess Access) override;

protected:
  void ReleaseStream(TStream*) noexcept override {}

private:
  TEntryReader(TStream* Stream, std::unique_ptr<TStream> OwnedStream, TEntryLoadOptions LoadOptions);

  std::unique_ptr<TStream> FOwnedStream;
  TStream* FStream;
  int64_t FStartPosition;
};

// Collects written entries in a memory stream of its own.
class TEntryWriter : public TEntryCollection {
public:
  TEntryWriter();

  // All bytes written so far, as stored (bodies in Windows-1252).
  std::string GetText();
  // Copies all bytes written so far to Stream.
  void WriteTo(TStream& Stream);

  bool FileChanged() override { return false; }
  TEntrySourceStream GetStream(TEntryStreamAccess Access) override;

protected:
  void ReleaseStream(TStream*) noexcept override {}

private:
  TMemoryStream FStream;
};

// A file on disk, normally made, shared and freed by the file manager.
class TEntryFile : public TEntryCollection {
public:
  // efCanCreate first creates a missing file empty; with efOpenExisting a
  // missing file scans as empty. The use count starts at 1.
  TEntryFile(const std::string& FileName, TEntryFileMode Mode, TEntryLoadOptions LoadOptions = {});
  // Tells the file owner first, which drops the file from its cache.
  ~TEntryFile() override;

  void Lock() override;
  // The outermost Unlock reports the file to the file owner as changed.
  void Unlock() override;
  // The file's age (FileAge: its time to the nanosecond, size and
  // identity) against the stored age, which it then updates.
  bool FileChanged() override;
  // read: the file for reading; update: reading and writing; append: the
  // same, created when missing. EEntryError "Could not open '%s'" on failure.
  TEntrySourceStream GetStream(TEntryStreamAccess Access) override;

  // Interlocked; answer the new count. Neither frees the file.
  int32_t AddRef() { return FUseCount.fetch_add(1, std::memory_order_acq_rel) + 1; }
  int32_t Release() { return FUseCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  int32_t GetUseCount() const { return FUseCount.load(std::memory_order_acquire); }
  const TFileAge& GetAge() const { return FAge; }
  const std::string& GetFileName() const { return FFileName; }

protected:
  // For descendants with a source of their own: fills the fields, neither
  // touches the disk nor scans.
  struct TNoScan {};
  TEntryFile(const std::string& FileName, TNoScan);

  void ReplaceContents(const std::string& Bytes) override;
  std::string DescribeSource() const override { return FFileName; }
  // Closes the file stream.
  void ReleaseStream(TStream* Stream) noexcept override;

private:
  TFileAge FAge;
  std::string FFileName;
  std::atomic<int32_t> FUseCount{1};
  int32_t FLockDepth = 0;
};

// An in-memory file of a network client's account, named Prefix + Number.
// Made only by its account.
class TVirtualEntryFile : public TEntryFile {
public:
  TVirtualEntryFile(const std::string& SourceName, const std::string& Prefix, const std::string& Number);

  bool FileChanged() override { return false; }
  TEntrySourceStream GetStream(TEntryStreamAccess Access) override;

  const std::string& GetNumber() const { return FNumber; }
  const std::string& GetSourceName() const { return FSourceName; }
  // The stored bytes; the caller holds the lock while it uses the stream.
  // The entries are not rescanned for what is written here directly (the
  // file never reports a change of its own): write through AppendEntry.
  TMemoryStream& GetMemoryStream() { return FStream; }

protected:
  void ReplaceContents(const std::string& Bytes) override;
  void ReleaseStream(TStream*) noexcept override {}

private:
  std::string FNumber;
  std::string FSourceName;
  TMemoryStream FStream;
};

// One use of an entry file, as the file manager hands it out (OpenFile):
// the use is given back (Release) when the handle is destroyed or Reset.
// Move-only; whoever keeps a file for longer (a compiler, a formula slot)
// keeps the handle.
class TEntryFileHandle {
public:
  TEntryFileHandle() = default;
  // Takes over one use already counted for File (none for nullptr).
  explicit TEntryFileHandle(TEntryFile* File) noexcept : FFile(File) {}
  ~TEntryFileHandle() { Reset(); }
  TEntryFileHandle(TEntryFileHandle&& Other) noexcept : FFile(Other.FFile) { Other.FFile = nullptr; }
  TEntryFileHandle& operator=(TEntryFileHandle&& Other) noexcept {
    if (this != &Other) {
      Reset();
      FFile = Other.FFile;
      Other.FFile = nullptr;
    }
    return *this;
  }
  TEntryFileHandle(const TEntryFileHandle&) = delete;
  TEntryFileHandle& operator=(const TEntryFileHandle&) = delete;

  TEntryFile* Get() const { return FFile; }
  TEntryFile& operator*() const { return *FFile; }
  TEntryFile* operator->() const { return FFile; }
  explicit operator bool() const { return FFile != nullptr; }
  // Gives the use back now.
  void Reset() noexcept {
    if (FFile != nullptr) std::exchange(FFile, nullptr)->Release();
  }
  // Hands the use to the caller, who gives it back with Release.
  [[nodiscard]] TEntryFile* Detach() noexcept { return std::exchange(FFile, nullptr); }

private:
  TEntryFile* FFile = nullptr;
};
