/*
 * Keeps entry files open in a shared, least-recently-used list and hands them out as use-counted
 * handles. OpenCached lies under every open by name: OpenEntry adds the index lookup and the read
 * lock, and OpenEntryStream and LoadEntryFromFile build on OpenEntry. A relative name is first
 * turned into a full path by LocateEntryFile, which opens candidate files through the same cache.
 * In-memory files live in accounts and bypass the list. Changed names gather until no update is
 * open, then go to the subscribers in one batch.
 */
#include "entries/CompEntriesManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "general/CommonClassesFiles.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsPathDelimiter(char C) { return C == '/' || C == '\\'; }

// Both delimiters count on every platform, so "a\b/c.x" gives "c.x". A path that ends in a
// delimiter gives an empty name.
std::string ExtractNameOnly(const std::string& Path) {
  const size_t Pos = Path.find_last_of("/\\");
  return Pos == std::string::npos ? Path : Path.substr(Pos + 1);
}

// A ".." part would lead the search out of the folders it was given.
bool HasParentFolderPart(std::string_view Name) {
  size_t Start = 0;
  // Uses <= so that an empty last part is still visited; substr at exactly Size() is valid.
  // "a/../b" is cut into "a", ".." and "b" and matches at the second part, while "a..b" is one
  // part and does not.
  while (Start <= Name.size()) {
    size_t End = Start;
    while (End < Name.size() && !IsPathDelimiter(Name[End])) ++End;
    if (Name.substr(Start, End - Start) == "..") return true;
    Start = End + 1;
  }
  return false;
}

bool IsExistingFile(const std::string& Path) {
  struct stat St {};
  // stat follows symbolic links, so a link to a regular file counts as existing. A folder, or a
  // path that stat fails on, does not.
  return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

[[noreturn]] void RaiseEntryNotFound(const std::string& FileName, const std::string& EntryName, TEntryKind Kind) {
  throw EEntryError(Format("Could not open %s", {DescribeEntry(FileName, EntryName, Kind, edaFormulaAuthor)}));
}

}  // namespace

// --- TVirtualAccount ------------------------------------------------------------

TVirtualAccount::TVirtualAccount(const std::string& Name) : FName(Name) {}

TVirtualAccount::~TVirtualAccount() {
  // The files' use counts were never tracked: whatever callers left in them
  // means nothing once the account goes.
  FFiles.clear();
}

TVirtualEntryFile* TVirtualAccount::GetFile(const std::string& Name) {
  for (auto& File : FFiles) {
    const std::string& Source = File->GetSourceName();
    if (SameText(Source, Name) || SameText(ExtractNameOnly(Source), Name)) return File.get();
  }
  // The count is read before the file is added, so the third file of account 0000000A gets the
  // prefix "::0000000A:" and the number "2". The account keeps ownership; the returned pointer
  // survives growth of the vector because only the unique_ptr elements move.
  FFiles.push_back(std::make_unique<TVirtualEntryFile>(Name, "::" + FName + ":", IntToStr(FFiles.size())));
  return FFiles.back().get();
}

TVirtualEntryFile* TVirtualAccount::FindFile(std::string_view Number) {
  // Numbers are compared as text, not as values: "01" does not find file "1".
  for (auto& File : FFiles)
    if (SameText(File->GetNumber(), Number)) return File.get();
  return nullptr;
}

// --- TFileManager ---------------------------------------------------------------

TFileManager::TFileManager() {
  // Names that differ only in letter case count as one changed file, which the IndexOf test in
  // FileChanged relies on.
  FChangedFiles.SetCaseSensitive(false);
}

TFileManager::~TFileManager() {
  std::lock_guard Guard(FCacheLock);
  while (!FCache.empty()) {
    // Freed whatever its use count: nobody may use a file after the manager.
    std::unique_ptr<TEntryFile> File = std::move(FCache.back());
    FCache.pop_back();
  }
  FAccounts.clear();
  // Comes last because the files freed above still report to the owner from their destructors. The
  // comparison keeps a second manager from unhooking the shared one.
  if (GetEntryFileOwner() == this) SetEntryFileOwner(nullptr);
}

bool TFileManager::IsVirtualName(std::string_view FileName) { return FileName.starts_with("::"); }

TEntryFile* TFileManager::FindVirtualFile(const std::string& FileName) {
  // Relies on the caller having checked for the leading "::". For "::0000000A:3" the rest is
  // "0000000A:3", the colon is at 8, the account is "0000000A" and the number "3". Without a
  // second colon the whole rest is the account name and the number is empty.
  const std::string_view Rest = std::string_view(FileName).substr(2);
  const size_t Colon = Rest.find(':');
  const std::string_view AccountName = Rest.substr(0, Colon);
  const std::string_view Number = Colon == std::string_view::npos ? std::string_view() : Rest.substr(Colon + 1);
  {
    std::lock_guard Guard(FCacheLock);
    for (auto& Account : FAccounts)
      if (SameText(Account->GetName(), AccountName)) {
        if (TVirtualEntryFile* File = Account->FindFile(Number)) return File;
        break;
      }
  }
  // An unknown account and an unknown number within a known account end in the same error.
  throw EEntryError(Format("Could not open '%s'", {FileName}));
}

// Mode matters only when a new file object is made: a cached or in-memory file is returned as it
// was first opened, whatever Mode says.
TEntryFileHandle TFileManager::OpenCached(const std::string& FileName, TEntryFileMode Mode,
                                          TEntryLoadOptions LoadOptions) {
  if (IsVirtualName(FileName)) {
    TEntryFile* File = FindVirtualFile(FileName);
    File->Scan(LoadOptions);
    return TEntryFileHandle(File);
  }
  // Declared outside the locked block so that a cached file can be rescanned after the cache lock
  // is released, without holding up other threads.
  TEntryFileHandle Hit;
  {
    std::lock_guard Guard(FCacheLock);
    for (size_t I = FCache.size(); I-- > 0;)
      if (SameText(FCache[I]->GetFileName(), FileName)) {
        // The use is taken while the cache is still locked. Otherwise another thread could see a
        // use count of 0 and evict the file before the handle exists.
        FCache[I]->AddRef();
        Hit = TEntryFileHandle(FCache[I].get());
        // The file moves to the back, which marks it as most recently used. Ownership leaves the
        // slot before the erase, since erasing a slot that still owned the file would free it.
        std::unique_ptr<TEntryFile> Moved = std::move(FCache[I]);
        FCache.erase(FCache.begin() + static_cast<ptrdiff_t>(I));
        FCache.push_back(std::move(Moved));
        break;
      }
    if (!Hit) {
      if (FCache.size() >= static_cast<size_t>(CacheLimit)) {
        // Only the oldest unused file goes; when all are in use the cache
        // grows past the limit.
        for (size_t I = 0; I < FCache.size(); ++I)
          if (FCache[I]->GetUseCount() == 0) {
            // With 16 files cached, and the first in use but the second not, the second goes and
            // the new file becomes the sixteenth.
            std::unique_ptr<TEntryFile> Evicted = std::move(FCache[I]);
            FCache.erase(FCache.begin() + static_cast<ptrdiff_t>(I));
            Evicted.reset();
            break;
          }
      }
      // The constructor scans while the cache is locked: nobody else can
      // reach the new file yet.
      FCache.push_back(std::make_unique<TEntryFile>(FileName, Mode, LoadOptions));
      return TEntryFileHandle(FCache.back().get());
    }
  }
  // A failed scan gives the use back.
  Hit->Scan(LoadOptions);
  return Hit;
}

TEntryFileHandle TFileManager::OpenFile(const std::string& FileName, TEntryFileMode Mode) {
  return OpenCached(FileName, Mode, TEntryLoadOptions());
}

TEntryFileHandle TFileManager::OpenFileWithContents(const std::string& FileName, TEntryFileMode Mode) {
  // The option also reaches the rescan of a cached file, so one first opened without bodies is now
  // scanned with the request to load them.
  return OpenCached(FileName, Mode, TEntryLoadOptions{elLoadContents});
}

TOpenedEntry TFileManager::OpenEntry(const std::string& FileName, const std::string& EntryName, TEntryKind Kind) {
  try {
    TEntryFileHandle File = OpenFile(FileName, efOpenExisting);
    TEntryReadGuard Lock(*File);
    // The index is looked up under the read lock and returned together with that lock, so it stays
    // tied to the state of the file in which it was found.
    const int32_t Found = File->IndexOfEntryKind(EntryName, Kind);
    if (Found < 0) RaiseEntryNotFound(FileName, EntryName, Kind);
    return TOpenedEntry{std::move(File), std::move(Lock), Found};
  } catch (const EEntryError&) {
    // The lock is left and the use given back before this runs.
    RaiseEntryNotFound(FileName, EntryName, Kind);
  }
}

void TFileManager::OpenEntryStream(const std::string& FileName, const std::string& EntryName,
                                   TEntryFileHandle& Collection, std::unique_ptr<TEntryStream>& Stream,
                                   TEntryKind Kind) {
  // Emptied first, so when the open fails the caller has a null Stream and an unchanged
  // Collection.
  Stream.reset();
  TOpenedEntry Opened = OpenEntry(FileName, EntryName, Kind);
  Stream = TEntryStream::CreateFromEntry(*Opened.File->GetEntry(Opened.Index));
  Opened.Lock.Unlock();
  Collection = std::move(Opened.File);
}

// FileName is both the name searched for and the result. It is overwritten only on success,
// because the recursive calls still need the relative name. With "s/x" and folder "/f", the search
// tries "/f/s/x", then "/f/a/s/x" for a subfolder "a".
bool TFileManager::SearchFolder(const std::string& Folder, std::string& FileName, const std::string& EntryName,
                                TEntryKind Kind) {
  const std::string Path = CombinePath(Folder, FileName);
  if (IsExistingFile(Path)) {
    // A file of the right name without the entry does not end the search. The handle is a
    // temporary, so its use is given back at the end of this statement.
    const bool Found = OpenFile(Path, efOpenExisting)->IndexOfEntryKind(EntryName, Kind) >= 0;
    if (Found) {
      FileName = Path;
      return true;
    }
  }
  // Subfolders are collected first, so the enumerator is closed before the recursion starts and
  // deep trees do not keep one open per level.
  std::vector<std::string> SubFolders;
  {
    TFileEnumerator Enumerator(AddPathDelimiter(Folder) + "*", faAnyFile);
    while (Enumerator.Next())
      // A linked folder may lead back up the tree: the walk would not end.
      if (Enumerator.IsSubFolder() && !Enumerator.HasAttribute(faSymLink))
        SubFolders.push_back(Enumerator.GetPath());
  }
  for (const std::string& Sub : SubFolders)
    if (SearchFolder(Sub, FileName, EntryName, Kind)) return true;
  return false;
}

void TFileManager::LocateEntryFile(const TStringList& Folders, std::string& FileName, const std::string& EntryName,
                                   TEntryKind Kind) {
  if (!IsRelativePath(FileName) || IsVirtualName(FileName)) return;
  // A name with a ".." part skips every folder and falls through to the same error as a failed
  // search.
  if (!HasParentFolderPart(FileName))
    for (int32_t I = 0; I < Folders.GetCount(); ++I)
      if (SearchFolder(Folders[I], FileName, EntryName, Kind)) return;
  RaiseEntryNotFound(FileName, EntryName, Kind);
}

TVirtualAccount* TFileManager::CreateAccount() {
  std::lock_guard Guard(FCacheLock);
  // The counter is written as eight hexadecimal digits, so 10 becomes "0000000A". The manager owns
  // the account until RemoveAccount.
  FAccounts.push_back(std::make_unique<TVirtualAccount>(IntToHex(FAccountCounter, 8)));
  ++FAccountCounter;  // unsigned: wraps to 0 after FFFFFFFF
  return FAccounts.back().get();
}

void TFileManager::RemoveAccount(TVirtualAccount* Account) {
  // Declared before the guard and therefore destroyed after it: the account and its files are
  // freed once the cache lock is released. A pointer that is not in the list is ignored.
  std::unique_ptr<TVirtualAccount> Removed;
  std::lock_guard Guard(FCacheLock);
  auto It = std::find_if(FAccounts.begin(), FAccounts.end(), [&](const auto& A) { return A.get() == Account; });
  if (It == FAccounts.end()) return;
  Removed = std::move(*It);
  FAccounts.erase(It);
}

void TFileManager::BeginUpdate() {
  std::lock_guard Guard(FChangeLock);
  ++FUpdateCount;
}

void TFileManager::EndUpdate() {
  {
    std::lock_guard Guard(FChangeLock);
    // Updates nest: after two BeginUpdate calls, the first EndUpdate leaves 1 and Announce does
    // nothing. A surplus EndUpdate stays at 0.
    if (FUpdateCount > 0) --FUpdateCount;
  }
  // Called after the block because the lock is recursive: made inside it, the call would run the
  // handlers with the lock still held by this thread.
  Announce();
}

void TFileManager::FileChanged(const std::string& FileName) {
  {
    std::lock_guard Guard(FChangeLock);
    // A name already waiting needs no new announcement; it goes out with the batch it is in.
    if (FChangedFiles.IndexOf(FileName) >= 0) return;
    FChangedFiles.Add(FileName);
  }
  Announce();
}

void TFileManager::Announce() {
  TStringList Files;
  std::vector<TFileChangeHandler> Handlers;
  {
    std::lock_guard Guard(FChangeLock);
    if (FUpdateCount != 0 || FChangedFiles.GetCount() == 0) return;
    // Taken out before the calls, so that a change reported by a subscriber
    // (or another thread) meanwhile is announced next time, not lost.
    Files.Assign(FChangedFiles);
    FChangedFiles.Clear();
    // Working on a copy lets handlers subscribe or unsubscribe during the calls. One added
    // meanwhile is first called for the next batch.
    Handlers = FSubscriptions;
  }
  for (const TFileChangeHandler& Handler : Handlers) {
    {
      // A handler removed meanwhile (its object may be gone) is skipped.
      std::lock_guard Guard(FChangeLock);
      if (std::find(FSubscriptions.begin(), FSubscriptions.end(), Handler) == FSubscriptions.end()) continue;
    }
    Handler(this, Files);
  }
}

void TFileManager::Subscribe(const TFileChangeHandler& Handler) {
  std::lock_guard Guard(FChangeLock);
  if (FSubscriptions.size() >= static_cast<size_t>(MaxSubscriptions))
    throw EEntryError("TFileManager.Subscribe: Too many subscriptions");
  // Duplicates are accepted: a handler added twice is called twice per batch and needs two
  // Unsubscribe calls.
  FSubscriptions.push_back(Handler);
}

void TFileManager::Unsubscribe(const TFileChangeHandler& Handler) {
  std::lock_guard Guard(FChangeLock);
  auto It = std::find(FSubscriptions.begin(), FSubscriptions.end(), Handler);
  if (It == FSubscriptions.end()) throw Exception("TFileManager.Unsubscribe: Cannot find handler");
  FSubscriptions.erase(It);
}

void TFileManager::RemoveFromCache(TEntryFile* File) {
  std::lock_guard Guard(FCacheLock);
  for (size_t I = 0; I < FCache.size(); ++I)
    if (FCache[I].get() == File) {
      // The file is being destroyed by someone else: give up ownership
      // without freeing it a second time.
      (void)FCache[I].release();
      FCache.erase(FCache.begin() + static_cast<ptrdiff_t>(I));
      return;
    }
}

int32_t TFileManager::GetCacheCount() {
  std::lock_guard Guard(FCacheLock);
  return static_cast<int32_t>(FCache.size());
}

bool TFileManager::IsCached(const std::string& FileName) {
  std::lock_guard Guard(FCacheLock);
  return std::any_of(FCache.begin(), FCache.end(),
                     [&](const auto& F) { return SameText(F->GetFileName(), FileName); });
}

TFileManager* FileManager() {
  // The initializer of a function-local static runs once even when several threads arrive
  // together, so the owner is set a single time, before any caller gets the pointer.
  static TFileManager* const Manager = [] {
    static TFileManager Instance;
    SetEntryFileOwner(&Instance);
    return &Instance;
  }();
  return Manager;
}

// --- TEmbeddedEntryWriter -------------------------------------------------------

TEmbeddedEntryWriter::TEmbeddedEntryWriter(TEntryCollection* Target, TEntrySaveCompression Compression)
    : FTarget(Target), FCompression(Compression) {
  // Keys that differ only in letter case count as the same entry. The list is kept sorted for the
  // Find call in AddEntry.
  FKeys.SetCaseSensitive(false);
  FKeys.SetSorted(true);
  FKeys.SetDuplicates(dupIgnore);
}

bool TEmbeddedEntryWriter::IncludeEntry(const std::string& FileName, const std::string& EntryName) {
  return !FileName.empty() && !EntryName.empty();
}

void TEmbeddedEntryWriter::AddEntry(const std::string& FileName, const std::string& EntryName,
                                    const std::string& Text, const std::string& BaseClassName, TEntryKind Kind) {
  if (!IncludeEntry(FileName, EntryName)) return;
  std::string Key;
  MakeEntryKey(Key, FileName, EntryName, Kind);
  int32_t KeyIndex;
  // The first text written under a key wins; a later call with the same key returns without
  // touching the target, even if its text differs.
  if (FKeys.Find(Key, KeyIndex)) return;
  FKeys.Add(Key);
  // The delete and the append under one hold; each reports the change itself.
  TEntryReadGuard Guard(*FTarget);
  const int32_t Existing = FTarget->IndexOfEntry(Key);
  if (Existing >= 0) FTarget->DeleteEntry(Existing);
  TMemoryStream Body;
  Body.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  FTarget->AppendEntry(Body, Key, BaseClassName, FCompression, ekEntry);
}

// Opened lives to the end of the function, so the file's use and read lock are held while the
// stream is filled. A missing entry raises EEntryError before Stream is touched.
void LoadEntryFromFile(TEntryStream& Stream, const std::string& FileName, const std::string& EntryName) {
  TOpenedEntry Opened = FileManager()->OpenEntry(FileName, EntryName, ekEntry);
  Opened.File->LoadEntryStream(Stream, Opened.Index);
}
