#pragma once
// The one place through which entry files are opened: a small cache of
// shared, use-counted entry files, the in-memory files that network clients
// send with a request (grouped in accounts), the search of an entry's file in
// the formula folders, and the announcement of changed files. Also the base
// of the writers that copy the entries a parameter set uses into a target
// collection.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesStream.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

// An entry found by OpenEntry: one use of its file and the file's read lock,
// held until this is destroyed (the lock is left first).
struct TOpenedEntry {
  TEntryFileHandle File;
  TEntryReadGuard Lock;
  int32_t Index = -1;
};

// Called with the manager as Sender and the names of the changed files.
using TFileChangeHandler = TMethod<void(TObject* Sender, const TStringList& Files)>;

// The in-memory files that one network client sent with one calculation
// request. Their names are "::" + the account name + ":" + the file's number.
class TVirtualAccount : public TObject {
public:
  // Name: 8 upper-case hexadecimal digits.
  explicit TVirtualAccount(const std::string& Name);
  ~TVirtualAccount() override;
  TVirtualAccount(const TVirtualAccount&) = delete;
  TVirtualAccount& operator=(const TVirtualAccount&) = delete;

  // The file whose source name equals Name, or whose source name without its
  // folder equals Name (both without case); otherwise a new empty file with
  // the next number (0, 1, 2...). So a full path first and its bare name later
  // give the same file, but not the other way round.
  TVirtualEntryFile* GetFile(const std::string& Name);
  // The file whose number text equals Number (without case), or nullptr.
  TVirtualEntryFile* FindFile(std::string_view Number);

  const std::string& GetName() const { return FName; }
  int32_t GetFileCount() const { return static_cast<int32_t>(FFiles.size()); }

private:
  std::vector<std::unique_ptr<TVirtualEntryFile>> FFiles;
  std::string FName;
};

// Exists once (FileManager()), as the owner that entry files report to;
// other managers (tests) serve files that report to the shared one. Files, accounts and
// the cache are shared by all threads; the announcement of changes has a lock
// of its own and calls subscribers outside it, on the thread that reported the
// change.
class TFileManager : public TObject, public IEntryFileOwner {
public:
  static constexpr int32_t CacheLimit = 16;
  static constexpr int32_t MaxSubscriptions = 1024;

  TFileManager();
  // Frees the cached files newest first, then the accounts. The shared
  // manager then stops being the entry files' owner.
  ~TFileManager() override;
  TFileManager(const TFileManager&) = delete;
  TFileManager& operator=(const TFileManager&) = delete;

  // Through the cache (file names compared without case), bodies not loaded.
  // The caller receives one use in the handle, given back when the handle
  // goes. A file that cannot be read is an empty collection, not an error.
  // "::" names are the accounts' in-memory files: not cached, use counts not
  // tracked; an unknown one raises EEntryError "Could not open '%s'".
  TEntryFileHandle OpenFile(const std::string& FileName, TEntryFileMode Mode);
  TEntryFileHandle OpenFileWithContents(const std::string& FileName, TEntryFileMode Mode);
  // The entry's file with one use, under its read lock (which reports no
  // change), and the entry's index. A missing entry, or any EEntryError on
  // the way, raises EEntryError "Could not open %s" with the entry described.
  TOpenedEntry OpenEntry(const std::string& FileName, const std::string& EntryName, TEntryKind Kind);
  // OpenEntry, a stream over the entry's body, then unlock. The caller owns
  // Stream and holds one use of the file in Collection.
  void OpenEntryStream(const std::string& FileName, const std::string& EntryName, TEntryFileHandle& Collection,
                       std::unique_ptr<TEntryStream>& Stream, TEntryKind Kind);
  // A relative file name (not "::") is looked for in each folder and then in
  // its subfolders, depth first, and replaced by the full path of the first
  // file that holds the entry. Absolute and in-memory names stay untouched. A
  // relative name with a ".." part would leave the folders: it is never found.
  // Not found: EEntryError "Could not open %s" with the entry described.
  void LocateEntryFile(const TStringList& Folders, std::string& FileName, const std::string& EntryName,
                       TEntryKind Kind);
  static bool IsVirtualName(std::string_view FileName);

  TVirtualAccount* CreateAccount();
  // Frees the account with its files.
  void RemoveAccount(TVirtualAccount* Account);

  // Change notices wait while an update is open, and each name is announced
  // once per announcement.
  void BeginUpdate();
  void EndUpdate();
  void FileChanged(const std::string& FileName) override;
  // At most MaxSubscriptions handlers; more raise EEntryError.
  void Subscribe(const TFileChangeHandler& Handler);
  // Removes the first equal handler; none raises Exception.
  void Unsubscribe(const TFileChangeHandler& Handler);

  // Called by the destructor of TEntryFile; a file this manager does not
  // hold is ignored.
  void RemoveFromCache(TEntryFile* File);
  void EntryFileDestroyed(TEntryFile* File) override { RemoveFromCache(File); }

  int32_t GetCacheCount();
  // By name (compared without case), not by pointer: an evicted file's
  // address may belong to a newer file.
  bool IsCached(const std::string& FileName);

private:
  TEntryFileHandle OpenCached(const std::string& FileName, TEntryFileMode Mode, TEntryLoadOptions LoadOptions);
  TEntryFile* FindVirtualFile(const std::string& FileName);
  bool SearchFolder(const std::string& Folder, std::string& FileName, const std::string& EntryName,
                    TEntryKind Kind);
  // Calls the subscribers when no update is open and names are waiting.
  void Announce();

  uint32_t FAccountCounter = 0;
  std::vector<std::unique_ptr<TVirtualAccount>> FAccounts;
  TStringList FChangedFiles;
  // Oldest first. The files' destructors call back into RemoveFromCache, so a
  // file always leaves the list before it is freed.
  std::vector<std::unique_ptr<TEntryFile>> FCache;
  // Guards FCache and FAccounts. Recursive: an evicted file's destructor
  // enters it again.
  std::recursive_mutex FCacheLock;
  std::vector<TFileChangeHandler> FSubscriptions;
  int32_t FUpdateCount = 0;
  // Guards FChangedFiles, FSubscriptions and FUpdateCount: render threads
  // report changes of in-memory files.
  std::recursive_mutex FChangeLock;
};

// The manager of the process, made on first use and freed at exit.
TFileManager* FileManager();

// Copies the entries that a parameter set uses into a target collection, each
// under a key that its descendant makes from file, entry and kind.
class TEmbeddedEntryWriter : public TObject {
public:
  TEmbeddedEntryWriter(TEntryCollection* Target, TEntrySaveCompression Compression);
  ~TEmbeddedEntryWriter() override = default;
  TEmbeddedEntryWriter(const TEmbeddedEntryWriter&) = delete;
  TEmbeddedEntryWriter& operator=(const TEmbeddedEntryWriter&) = delete;

  // Whether the entry is embedded: here when both names are non-empty.
  virtual bool IncludeEntry(const std::string& FileName, const std::string& EntryName);
  // The name under which the entry is stored in the target.
  virtual void MakeEntryKey(std::string& Key, const std::string& FileName, const std::string& EntryName,
                            TEntryKind Kind) = 0;

  // Text is the body in UTF-8. Each key is written once per writer; an entry
  // of the same key already in the target is replaced. Stored as an ordinary
  // entry: the kind survives only in the key.
  void AddEntry(const std::string& FileName, const std::string& EntryName, const std::string& Text,
                const std::string& BaseClassName, TEntryKind Kind);

  TEntryCollection* GetTarget() const { return FTarget; }
  TEntrySaveCompression GetCompression() const { return FCompression; }

private:
  TEntryCollection* FTarget;
  TEntrySaveCompression FCompression;
  TStringList FKeys;
};
