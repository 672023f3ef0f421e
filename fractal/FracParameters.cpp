/*
 * Reads parameter sets out of entry collections and installs the formulas they carry into files
 * below the formula folder. The loading functions attach a collection to the reader, borrowed or
 * owned, and stream one of its entries. When a reference has to be resolved, ResolveFileName and
 * FindEmbeddedEntry search that same collection, have the destination checked by
 * ResolvePathInsideFolder and only then let InstallEmbeddedEntry append the copy. Without a
 * collection these lookups do nothing. Messages gathered on the way are kept once each, and a
 * replaceable table of constructors decides which interactive reader is made.
 */
#include "fractal/FracParameters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <utility>

#include "entries/CompEntries.h"
#include "entries/CompEntriesManager.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Symbolic links followed while one path is resolved, as the system's limit.
constexpr int32_t MaxLinks = 40;

// Empty components vanish: "/a//b/" gives "a" and "b". Whether the path was absolute is lost as
// well, so callers look at the first character themselves.
std::deque<std::string> SplitComponents(const std::string& Path) {
  std::deque<std::string> Parts;
  size_t Start = 0;
  while (Start <= Path.size()) {
    const size_t Slash = Path.find('/', Start);
    const size_t End = Slash == std::string::npos ? Path.size() : Slash;
    if (End > Start) Parts.emplace_back(Path.substr(Start, End - Start));
    if (Slash == std::string::npos) break;
    Start = Slash + 1;
  }
  return Parts;
}

std::string ParentOf(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  // "/a/b" gives "/a", while "/a" and "/" both give "/", so ".." at the root stays there.
  return Slash == 0 || Slash == std::string::npos ? std::string("/") : Path.substr(0, Slash);
}

// The absolute Path with every symbolic link that exists replaced by its
// target and every "." and ".." applied to what precedes it, the way opening
// the file would go; components that do not exist are taken as they stand.
// False for a relative path, a loop of links or a file used as a folder.
bool ResolvePath(const std::string& Path, std::string& Resolved) {
  if (Path.empty() || Path[0] != '/') return false;
  std::deque<std::string> Pending = SplitComponents(Path);
  std::string Current = "/";
  int32_t Links = 0;
  while (!Pending.empty()) {
    const std::string Part = std::move(Pending.front());
    Pending.pop_front();
    if (Part == ".") continue;
    if (Part == "..") {
      // Current holds no links any more, so ".." climbs from the link's target: after a link to
      // /data/x it leads to /data, not to the folder holding the link.
      Current = ParentOf(Current);
      continue;
    }
    const std::string Candidate = Current == "/" ? "/" + Part : Current + "/" + Part;
    struct stat St;
    if (::lstat(Candidate.c_str(), &St) != 0) {
      // Not there (yet): the rest is taken lexically, but a later ".." may
      // lead back into existing folders, so each step is still looked at.
      if (errno != ENOENT) return false;
      Current = Candidate;
      continue;
    }
    if (S_ISLNK(St.st_mode)) {
      if (++Links > MaxLinks) return false;
      // One byte more than the reported length, so that a filled buffer shows a target that was
      // cut off or has grown since lstat. Links that report size 0 get room for 4096 characters.
      std::string Target(static_cast<size_t>(St.st_size > 0 ? St.st_size : 4096) + 1, '\0');
      const ssize_t Length = ::readlink(Candidate.c_str(), Target.data(), Target.size());
      if (Length <= 0 || static_cast<size_t>(Length) >= Target.size()) return false;
      Target.resize(static_cast<size_t>(Length));
      std::deque<std::string> Inner = SplitComponents(Target);
      // The target's components go ahead of what is still to come: a link to "x/y" followed by "c"
      // leaves x, y, c.
      Pending.insert(Pending.begin(), Inner.begin(), Inner.end());
      // A relative target continues from Current, which is still the folder holding the link.
      if (Target[0] == '/') Current = "/";
      continue;
    }
    Current = Candidate;
    // Only the last component may be something other than a folder.
    if (!S_ISDIR(St.st_mode) && !Pending.empty()) return false;
  }
  // Written only on success; after a failure the caller's string is unchanged.
  Resolved = Current;
  return true;
}

std::string FormulaFolder() {
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return std::string();
  // The configuration manager stays locked while the folder is read. Without a manager the answer
  // is empty, which ResolvePathInsideFolder refuses.
  std::lock_guard Guard(*Manager);
  return Manager->GetFolder()->GetFolder(foFormula);
}

bool StartsWithText(const std::string& Text, const std::string& Prefix) {
  return Text.size() >= Prefix.size() && SameText(std::string_view(Text).substr(0, Prefix.size()), Prefix);
}

void AddOnce(TStringList& List, const std::string& Text) {
  // What counts as a duplicate depends on the list's own case sensitivity.
  if (List.IndexOf(Text) < 0) List.Add(Text);
}

const TInteractiveParReaderClass* InstalledReaderClass = nullptr;

}  // namespace

std::string MakeEmbeddedEntryKey(const std::string& FileName, const std::string& EntryName, bool IsClass) {
  // "My File.frm" with entry "Julia" gives "My_File.frm:Julia", or "My_File.frm:class:Julia" for a
  // class. Blanks in the entry name stay.
  std::string Key = FileName;
  for (char& C : Key)
    if (C == ' ') C = '_';
  Key += ':';
  if (IsClass) Key += "class:";
  return Key + EntryName;
}

std::string ResolvePathInsideFolder(const std::string& Path, const std::string& Folder) {
  std::string Root;
  std::string Target;
  if (Folder.empty() || !ResolvePath(Folder, Root) || !ResolvePath(Path, Target)) return std::string();
  // The closing slash makes whole components count: with Root /f/formulas, the path /f/formulas2/a
  // does not match.
  const std::string Prefix = Root == "/" ? Root : Root + "/";
  // The folder itself is refused too, since something must follow the prefix.
  if (Target.size() <= Prefix.size() || Target.compare(0, Prefix.size(), Prefix) != 0) return std::string();
  return Target;
}

// ---------------------------------------------------------------- collection reader

TCollectionParReader::~TCollectionParReader() = default;

void TCollectionParReader::SetCollection(TEntryCollection* Collection) {
  // Whatever was owned is released first, so Collection must not be the one this reader owns at
  // present.
  FOwnedFile.Reset();
  FOwnedCollection.reset();
  FCollection = Collection;
}

void TCollectionParReader::SetCollection(TEntryFileHandle File) {
  FOwnedCollection.reset();
  FOwnedFile = std::move(File);
  // Read from the member, as File has been moved from.
  FCollection = FOwnedFile.Get();
}

void TCollectionParReader::SetCollection(std::unique_ptr<TEntryCollection> Collection) {
  FOwnedFile.Reset();
  FOwnedCollection = std::move(Collection);
  FCollection = FOwnedCollection.get();
}

void TCollectionParReader::ResolveFileName(std::string& FileName) {
  if (FCollection == nullptr) return;
  // With an empty entry name the key is just the prefix shared by all class entries of this file,
  // and what follows it in a matching name is the class's own name.
  const std::string Key = MakeEmbeddedEntryKey(FileName, std::string(), true);
  std::string Target;
  bool TargetKnown = false;
  FCollection->Scan();
  for (int32_t I = 0; I < FCollection->GetCount(); ++I) {
    const std::string Name = FCollection->GetEntry(I)->GetName();
    if (!StartsWithText(Name, Key)) continue;
    // The destination is worked out once, at the first match; a set without classes for this file
    // causes no search of the folder tree.
    if (!TargetKnown) {
      TargetKnown = true;
      const std::string Folder = FormulaFolder();
      std::string Wanted = FileName;
      if (IsRelativePath(FileName)) {
        // A relative name prefers an existing file anywhere below the formula folder; if there is
        // none, it is placed directly under that folder. An absolute name is taken as written and
        // left to the check below.
        Wanted = Folder.empty() ? std::string() : FindFileInTree(Folder, FileName);
        if (Wanted.empty() && !Folder.empty()) Wanted = CombinePath(Folder, FileName);
      }
      Target = Wanted.empty() ? std::string() : ResolvePathInsideFolder(Wanted, Folder);
    }
    if (Target.empty()) return;
    try {
      InstallEmbeddedEntry(I, Target, Name.substr(Key.size()), true);
    } catch (const EEntryError&) {
      // The file cannot be written: the slot reports the library missing.
      return;
    }
  }
}

bool TCollectionParReader::FindEmbeddedEntry(std::string& FileName, std::string& EntryName,
                                             const TFileType* /*FileType*/, const std::string& /*ClassName*/) {
  if (EntryName.empty() || FCollection == nullptr) return false;
  const std::string Folder = FormulaFolder();
  std::string Named = FileName;
  if (IsRelativePath(Named)) {
    if (Folder.empty()) return false;
    // Unlike in ResolveFileName, the folder tree is not searched: a relative name is simply joined
    // to the formula folder.
    Named = CombinePath(Folder, Named);
  }
  const std::string Target = ResolvePathInsideFolder(Named, Folder);
  if (Target.empty()) return false;
  FileName = Target;
  int32_t Found = FCollection->IndexOfEntry(MakeEmbeddedEntryKey(Named, EntryName, false));
  if (Found < 0) Found = FCollection->IndexOfEntry("FRM:" + EntryName);
  if (Found < 0) return false;
  try {
    InstallEmbeddedEntry(Found, Target, EntryName, false);
  } catch (const EEntryError&) {
    // The file cannot be written: the reference stays missing.
    return false;
  }
  return true;
}

void TCollectionParReader::InstallEmbeddedEntry(int32_t Index, const std::string& TargetFile,
                                                const std::string& EntryName, bool IsClass) {
  // TargetFile is used as given. Both callers above pass it through ResolvePathInsideFolder first,
  // and a new caller has to do the same.
  TEntryFileHandle File = FileManager()->OpenFile(TargetFile, efCanCreate);
  // An entry already in the file wins; the embedded copy does not replace it.
  if (File->IndexOfEntry(EntryName) >= 0) return;
  File->CopyEntryAs(*FCollection->GetEntry(Index), EntryName, IsClass ? ekClass : ekEntry, ecKeepCompression);
}

// ---------------------------------------------------------------- reporting reader

TReportingParReader::TReportingParReader() {
  // File and entry names that differ only in case yield separate messages.
  FCompileErrors.SetCaseSensitive(true);
  FMissingParameters.SetCaseSensitive(true);
}

void TReportingParReader::ReportCompileError(const std::string& FileName, const std::string& EntryName) {
  AddOnce(FCompileErrors, Format("Error compiling '%s' in '%s'.", {EntryName, PathToDisplay(FileName)}));
}

void TReportingParReader::ReportMissingParameter(const std::string& FileName, const std::string& EntryName,
                                                 const std::string& ParameterName) {
  AddOnce(FMissingParameters, Format("Could not locate parameter '%s' in '%s' in '%s'.",
                                     {ParameterName, EntryName, PathToDisplay(FileName)}));
}

// ---------------------------------------------------------------- interactive reader

void TInteractiveParReaderBase::LoadFirstEntry(std::unique_ptr<TEntryCollection> Collection) {
  // The reference stays valid after the move, because the reader then owns the collection.
  TEntryCollection& Source = *Collection;
  SetCollection(std::move(Collection));
  if (Source.GetCount() == 0) RaiseInvalid();
  Source.LoadEntryStream(*this, 0);
}

std::unique_ptr<TEntryCollection> TInteractiveParReaderBase::ClipboardCollection(const TParReader& Reader) {
  std::string Text;
  if (!ReadClipboardText(Text) || Text.empty()) Reader.RaiseInvalid();
  return TEntryReader::CreateFromText(Text);
}

void TInteractiveParReaderBase::LoadEntry(const std::string& FileName, const std::string& EntryName) {
  TOpenedEntry Opened = FileManager()->OpenEntry(FileName, EntryName, ekEntry);
  Opened.File->LoadEntryStream(*this, Opened.Index);
  // The lock is given up before the handle moves into the reader, which keeps the file in use but
  // not locked.
  Opened.Lock.Unlock();
  SetCollection(std::move(Opened.File));
}

void TInteractiveParReaderBase::LoadFileIndex(const std::string& FileName, int32_t Index) {
  try {
    TEntryFileHandle File = FileManager()->OpenFile(FileName, efOpenExisting);
    {
      // One lock spans the scan, the range check and the load, so Index refers to the same list of
      // entries throughout.
      TEntryReadGuard Lock(*File);
      File->Scan();
      if (Index < 0 || Index >= File->GetCount()) throw EEntryError("No such entry");
      File->LoadEntryStream(*this, Index);
    }
    SetCollection(std::move(File));
  } catch (const EEntryError&) {
    // Every entry error above, a failure to open the file included, ends in this one message;
    // index 0 is reported as entry 1.
    throw EEntryError(Format("Could not open entry %d in '%s'", {Index + 1, FileName}));
  }
}

const TInteractiveParReaderClass* SetInteractiveParReaderClass(const TInteractiveParReaderClass* Class) {
  // The class installed before is handed back, so a caller can reinstate it later.
  return std::exchange(InstalledReaderClass, Class);
}

const TInteractiveParReaderClass& GetInteractiveParReaderClass() {
  if (InstalledReaderClass != nullptr) return *InstalledReaderClass;
  return *InteractiveParReaderClassOf<TInteractiveParReaderBase>();
}
