/*
 * Carries out the actions of a file browser: clipboard exchange, paste and drop, deleting and
 * renaming, the pop-up menu and accepting a save. Paste and drop fall into two steps: a target
 * function says whether and where the items may land, then one of two copy engines does the work,
 * for files on disk or for entries inside entry files. The engines ask before overwriting, return
 * false when the user cancels, and otherwise go on to the next item. Entry collections are locked
 * and scanned before their indexes are used, because a deletion shifts the indexes behind it. The
 * save functions only check the input and choose names; writing the entry and removing replaced
 * ones is left to the caller.
 */
#include "ui/FormBrowseActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>

#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFiles.h"
#include "fractal/FracGradientFiles.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenFileTypes.h"
#include "general/GenUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "ui/UiClipboard.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

namespace {

// The five answers of the overwrite questions, in the buttons' order.
const TMsgDlgButtons ActionsAllAnswers{mbYes, mbNo, mbCancel, mbNoToAll, mbYesToAll};

int32_t ActionsAsk(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons,
            const std::vector<std::string>& Captions = {}) {
  return ShellAlert(Msg, Type, Buttons, Captions);
}

void ActionsWarn(const std::string& Msg) { ActionsAsk(Msg, mtWarning, TMsgDlgButtons{mbOK}); }

// Prefix begins Text, letters compared without case.
bool ActionsStartsWithText(const std::string& Text, const std::string& Prefix) {
  return Text.size() >= Prefix.size() && SameText(std::string_view(Text).substr(0, Prefix.size()), Prefix);
}

// Uses lstat, which does not follow links: a symbolic link with a missing destination still
// occupies its name and counts as existing.
bool ActionsPathExists(const std::string& Path) {
  struct stat St {};
  return ::lstat(Path.c_str(), &St) == 0;
}

// Follows links, and the error code overload makes a missing or unreadable path answer false
// instead of throwing.
bool ActionsIsFolder(const std::string& Path) {
  std::error_code Error;
  return std::filesystem::is_directory(Path, Error);
}

// The extension of the last component with its dot ("" when none); a
// leading dot counts, as the run-time library's ExtractFileExt has it.
std::string ActionsFileExt(const std::string& Name) {
  // "/a.b/c" has no extension, since its last dot lies before the last slash; "x.tar.gz" gives
  // ".gz", and ".map" is all extension.
  const size_t Slash = Name.rfind('/');
  const size_t Dot = Name.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
  return Name.substr(Dot);
}

// Cuts by the length of the old extension, so only the end of the name changes: "d.x/pic.old" with
// ".new" becomes "d.x/pic.new", and a name without an extension simply gets Ext appended.
std::string ActionsChangeExt(const std::string& Name, const std::string& Ext) {
  return Name.substr(0, Name.size() - ActionsFileExt(Name).size()) + Ext;
}

// The file manager's update, closed on every way out.
class TActionsFileManagerUpdate {
public:
  TActionsFileManagerUpdate() { FileManager()->BeginUpdate(); }
  ~TActionsFileManagerUpdate() { FileManager()->EndUpdate(); }
  // A copy would call EndUpdate a second time for a single BeginUpdate.
  TActionsFileManagerUpdate(const TActionsFileManagerUpdate&) = delete;
  TActionsFileManagerUpdate& operator=(const TActionsFileManagerUpdate&) = delete;
};

// Keeps pushes and pops of the wait cursor paired, also when the user cancels halfway or a file
// operation throws.
class TActionsWaitCursor {
public:
  TActionsWaitCursor() { PushWaitCursor(); }
  ~TActionsWaitCursor() { PopWaitCursor(); }
  TActionsWaitCursor(const TActionsWaitCursor&) = delete;
  TActionsWaitCursor& operator=(const TActionsWaitCursor&) = delete;
};

}  // namespace

// --- names ----------------------------------------------------------------

bool IsPlainFileName(const std::string& Name) {
  // Exactly one path component passes. The NUL test matters because the system calls take c_str(),
  // which would end at the NUL and name a different file.
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

// Takes off one slash only: "/a/b/" gives "/a/b", while "/" becomes empty, so a caller that needs
// the root has to put it back.
std::string WithoutTrailingSlash(const std::string& Path) {
  if (!Path.empty() && Path.back() == '/') return Path.substr(0, Path.size() - 1);
  return Path;
}

// "/a/b/" gives "b" and "/" gives an empty string, which the Save mode reads as no file name at
// all.
std::string LastPathComponent(const std::string& Path) {
  const std::string P = WithoutTrailingSlash(Path);
  const size_t Slash = P.rfind('/');
  return Slash == std::string::npos ? P : P.substr(Slash + 1);
}

// --- the "files" clipboard text ------------------------------------------

// The clipboard holds UTF-8 text, and file names are not bound to the entry
// files' code page: the text is the entry the parameter writer lays out, but
// its body stays in UTF-8 rather than passing through Windows-1252, where a
// name outside that code page would turn into "?" and name nothing.
std::string MakeFilesClipboardText(const std::string& Container, const TStringList& Items, bool Cut) {
  // A name that is no UTF-8 (bytes from disk) travels as the list shows it,
  // read as Windows-1252: the text stays valid UTF-8 for every other name.
  auto AsText = [](const std::string& Name) { return IsValidUTF8(Name) ? Name : Windows1252ToUTF8(Name); };
  TParWriter Writer;
  // The section comes first because ReadFilesClipboardText recognises its own text by this
  // section, not by the "fileinfo" title of the entry.
  Writer.WriteSection("files");
  Writer.WriteBool("cut", Cut);
  Writer.WriteQuoted("container", AsText(Container));
  for (int32_t I = 0; I < Items.GetCount(); ++I) Writer.WriteQuoted("item", AsText(Items[I]));
  Writer.Finish();
  return "fileinfo {\r\n" + Writer.GetText() + "}\r\n";
}

// Clip is emptied before any parsing, so each early return below leaves no container, no items and
// Cut false, whatever Clip held before.
void ReadFilesClipboardText(const std::string& Text, TFilesClipboard& Clip) {
  Clip.Container.clear();
  Clip.Items.Clear();
  Clip.Cut = false;
  // The entry is found on the bytes as they are (UTF-8 keeps every byte of
  // the entry's frame ASCII), and its body read without a code page.
  TMemoryStream Source;
  Source.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Source.SetPosition(0);
  std::unique_ptr<TEntryReader> Entries = TEntryReader::CreateFromStream(Source);
  if (Entries->GetCount() == 0) return;  // no entry: nothing of ours
  const TEntryData* Entry = Entries->GetEntry(0);
  // The body's offsets are used directly on Text, which works because the stream was filled with
  // the same bytes and the body is not compressed. Negative values are ruled out before the casts,
  // as they would turn into huge unsigned numbers.
  if (Entry->GetCompressed() || Entry->GetBodyStart() < 0 || Entry->GetBodyLength() < 0 ||
      static_cast<size_t>(Entry->GetBodyStart()) + static_cast<size_t>(Entry->GetBodyLength()) > Text.size())
    return;
  std::unique_ptr<TParReader> Reader =
      TParReader::CreateFromBuffer(Text.data() + Entry->GetBodyStart(), Entry->GetBodyLength());
  // A section heading is read as an item with an empty name. The loop below therefore stops at a
  // further section as well as at the end of the body.
  if (!Reader->ReadItem().empty() || Reader->GetSection() != "files") return;
  // Read whole before anything is kept: a bad item leaves the clip empty.
  TFilesClipboard Read;
  for (std::string Name = Reader->ReadItem(); !Name.empty(); Name = Reader->ReadItem()) {
    // Parameters with other names are passed over, so extra ones in the text do no harm.
    if (Name == "cut") {
      Read.Cut = Reader->GetValueAsBool();
    } else if (Name == "container") {
      // Paste targets for files are built without a trailing slash too; CanPasteInto compares the
      // two as text and would take "/a" and "/a/" for different folders.
      Read.Container = WithoutTrailingSlash(Reader->GetValue());
    } else if (Name == "item") {
      // Any program may write this text: an item with a "/" or a ".." would
      // name something outside the container, and outside the target.
      if (IsPlainFileName(Reader->GetValue())) Read.Items.Add(Reader->GetValue());
    }
  }
  Clip.Container = std::move(Read.Container);
  Clip.Items.AddStrings(Read.Items);
  Clip.Cut = Read.Cut;
}

// --- entries on the clipboard --------------------------------------------------

TClipboardFormat BrowseEntriesClipboardFormat(const TFileType* Type) {
  // A null type is treated as fiColoring and so ends in the default branch, as does any type not
  // listed here.
  switch (Type != nullptr ? Type->Id : fiColoring) {
    case fiFractal:
    case fiParameters:
      return cfFractal;
    case fiGradient:
    case fiMapPalette:
    case fiAlpha:
      return cfGradient;
    case fiTransform:
      return cfTransformCode;
    case fiFormula:
      return cfFormulaCode;
    case fiClass:
      return cfCode;
    default:
      return cfColoringCode;
  }
}

void CopyBrowseEntriesToClipboard(TClipboardManager& Clipboard, TEntryCollection& Collection,
                                  const std::vector<std::string>& Identifiers, TClipboardFormat Format, bool Cut) {
  TEntryWriter Writer;
  // Held from the scan to the last deletion, so that no other thread holding the lock can change
  // the entries between copying and cutting them.
  std::lock_guard Guard(Collection);
  Collection.Scan();
  // Identifiers that are no longer in the collection are left out without a message.
  for (const std::string& Identifier : Identifiers)
    if (const int32_t Index = Collection.IndexOfEntry(Identifier); Index >= 0)
      Writer.CopyEntry(*Collection.GetEntry(Index), ecKeepCompression);
  // The writer holds the bytes of an entry file; the clipboard holds text.
  std::string Text = Writer.GetText();
  ConvertFromEntryCodePage(Text);
  Clipboard.CopyText(Text, Format);
  if (!Cut) return;
  // Entries are deleted only after the clipboard has taken the text, so an exception on the way
  // there loses nothing. Each index is looked up afresh, because the deletion before it may have
  // shifted the rest.
  for (const std::string& Identifier : Identifiers)
    if (const int32_t Index = Collection.IndexOfEntry(Identifier); Index >= 0) Collection.DeleteEntry(Index);
}

// --- paste and drop targets ------------------------------------------------

bool CanPasteInto(const std::string& Container, const std::string& Target, const TStringList* Names, bool Copy) {
  const bool NoNames = Names == nullptr || Names->GetCount() == 0;
  // With neither a container nor names there is no source that could clash with the target.
  if (Container.empty() && NoNames) return true;
  // Moving something to where it already is makes no sense, but copying there does: the copy
  // engines then give the copy a new name.
  if (SameText(Container, Target)) return Copy;
  // Keeps a folder from going into itself or below itself, for copies as well as moves. The added
  // slashes make whole components compare: "/a/b" is refused for "/a/b/c", as "/a/b/c/" begins
  // with "/a/b/", but is allowed for "/a/bc".
  if (Names != nullptr)
    for (int32_t I = 0; I < Names->GetCount(); ++I)
      if (ActionsStartsWithText(Target + "/", JoinBrowsePath(Container, (*Names)[I]) + "/")) return false;
  return true;
}

// Finds where items would land in the list: entries go into an entry file, files into a folder.
// Target may be filled in even when the answer is false, so it counts only after true.
bool GetListPasteTarget(const TBrowsePasteList& List, const std::string& Container, const TStringList* Names,
                        bool Entries, bool Copy, const TFileType* EntryType, const TBrowsePasteRow& Row,
                        std::string& Target) {
  // An empty list means there is nothing to paste and is refused; a null pointer means that no
  // names were given and goes on to the type checks.
  if (Names != nullptr && Names->GetCount() == 0) return false;
  bool Allowed = false;
  const bool EntryListing =
      List.ListStyle == lsParameters || List.ListStyle == lsGradient || List.ListStyle == lsFormula;
  if (Entries && EntryListing) {
    Target = List.CurrentFileName;
    // The open file takes entries of exactly its own type. Entries without a known type are
    // accepted by a formula listing only.
    Allowed = EntryType != nullptr ? EntryType == List.CurrentFileType : List.ListStyle == lsFormula;
  } else if (Entries && List.ListStyle == lsFolder) {
    // In a folder listing the entries go into the file in the row under the pointer, so without a
    // row, or on a row without a file type, there is no target.
    Allowed = Row.Present && Row.FileType != nullptr && Row.FileType->Includes(EntryType);
    if (Allowed) Target = JoinBrowsePath(List.Location, Row.Caption);
  } else if (!Entries && List.ListStyle == lsFolder) {
    // Only a folder row is a target of its own. On a file row or on empty space the files go into
    // the listed folder.
    Target = Row.Present && Row.ImageIndex == bkFolder ? JoinBrowsePath(List.Location, Row.Caption)
                                                          : WithoutTrailingSlash(List.Location);
    Allowed = true;
  }
  return Allowed && CanPasteInto(Container, Target, Names, Copy);
}

// The tree's counterpart of GetListPasteTarget. The node itself is always the target, with no
// falling back to the folder around it, and Target is again meaningful only when the answer is
// true.
bool GetTreePasteTarget(int32_t NodeKind, const std::string& NodePath, const std::string& Container,
                        const TStringList* Names, bool Entries, bool Copy, const TFileType* EntryType,
                        std::string& Target) {
  if (Names != nullptr && Names->GetCount() == 0) return false;
  Target = WithoutTrailingSlash(NodePath);
  bool Allowed;
  if (Entries) {
    // As in the list: the node's file type is the entries' type or the type
    // it is based on (a MAP palette's gradients go into gradient files).
    const TFileType* NodeType = FileTypeOfKind(NodeKind);
    Allowed = EntryType != nullptr ? NodeType != nullptr && NodeType->Includes(EntryType)
                                   : IsFormulaKind(NodeKind);
  } else {
    Allowed = IsFolderKind(NodeKind) || IsDriveKind(NodeKind);
  }
  return Allowed && CanPasteInto(Container, Target, Names, Copy);
}

const TFileType* BrowseFileTypeOfName(const std::string& Path) {
  const std::string Ext = ActionsFileExt(Path);
  return Ext.empty() ? nullptr : GetFileTypes().FindByExtension(Ext);
}

// --- the copy engines --------------------------------------------------------

bool CopyBrowseFiles(const std::string& Container, const std::string& Target, const TStringList& Names, bool Copy) {
  // Copies or moves the named files and folders one by one. False means the user cancelled; items
  // handled before that stay as they are.
  TActionsWaitCursor Wait;
  const std::string Src = JoinBrowsePath(Container, "");
  const std::string Dst = JoinBrowsePath(Target, "");
  // Within one folder nothing is overwritten, so the questions are skipped and a free name is
  // looked for instead.
  const bool Same = SameText(Src, Dst);
  bool YesToAll = false;
  bool NoToAll = false;
  for (int32_t I = 0; I < Names.GetCount(); ++I) {
    const std::string& Name = Names[I];
    // Names are checked here again because a drop does not pass through the clipboard reader; one
    // with a slash would lead outside Src and Dst.
    if (!IsPlainFileName(Name)) continue;
    // Made anew for each item, so that a single Yes does not carry over to the next one.
    TMoveFileOptions Options;
    if (!Same) {
      const std::string Existing = Dst + Name;
      std::string Question;
      if (ActionsIsFolder(Existing))
        Question = "The folder '%s' already exists. Do you want \rto overwrite existing files and folders in this folder?";
      else if (ActionsPathExists(Existing))
        Question = "The file '%s' already exists. Do you want to overwrite it?";
      // No and No to All do not skip the item: it still goes to MoveFileOrFolder, only without
      // mfOverwrite. CopyBrowseEntries differs here and leaves such entries out.
      if (!Question.empty() && !NoToAll) {
        if (YesToAll) {
          Options.Include(mfOverwrite);
        } else {
          switch (ActionsAsk(Format(Question, {Existing}), mtConfirmation, ActionsAllAnswers)) {
            case mrYes:
              Options.Include(mfOverwrite);
              break;
            case mrNoToAll:
              NoToAll = true;
              break;
            case mrYesToAll:
              YesToAll = true;
              Options.Include(mfOverwrite);
              break;
            case mrNo:
              break;
            default:  // Cancel, or the question closed otherwise
              return false;
          }
        }
      }
    }
    if (Copy) Options.Include(mfCopy);
    std::string NewName = Name;
    // The source itself occupies the name, so GetCopyName runs at least once, and again until a
    // name is free.
    if (Same)
      while (ActionsPathExists(Dst + NewName)) NewName = GetCopyName(NewName);
    MoveFileOrFolder(Src + Name, Dst + NewName, Options);
  }
  // A move changes the source folder as well; a copy changes only the target.
  if (!Copy) FileManager()->FileChanged(Container);
  FileManager()->FileChanged(Target);
  return true;
}

// Returns Name, or Name with the lowest free number, ignoring entries titled SkipTitle because
// they are about to be replaced. With "foo" and "Foo1" taken, "Foo" becomes "Foo2": case is
// ignored and the number is always added to the original name.
std::string MakeUniqueEntryNameExcept(TEntryCollection& Collection, const std::string& Name,
                                      const std::string& SkipTitle) {
  std::vector<std::string> Taken;
  {
    // CopyBrowseEntries calls this while it already holds the lock of the same collection, so the
    // lock has to accept a second hold by the same thread.
    TEntryReadGuard Guard(Collection);
    Collection.Scan();
    for (int32_t I = 0; I < Collection.GetCount(); ++I) {
      TEntryData* Entry = Collection.GetEntry(I);
      // The test for an empty SkipTitle is needed: without it, entries with an empty title would
      // be ignored and their names handed out twice.
      if (SkipTitle.empty() || !SameText(Entry->GetTitle(), SkipTitle)) Taken.push_back(Entry->GetName());
    }
  }
  const auto IsTaken = [&](const std::string& Candidate) {
    for (const std::string& T : Taken)
      if (SameText(T, Candidate)) return true;
    return false;
  };
  std::string Result = Name;
  for (int32_t N = 1; IsTaken(Result); ++N) Result = Name + IntToStr(N);
  return Result;
}

namespace {

// The indexes of Collection's entries titled Title (without case), lowest
// first.
std::vector<int32_t> ActionsIndexesOfTitle(TEntryCollection& Collection, const std::string& Title) {
  // The caller must have scanned the collection and must hold its lock for as long as it uses the
  // indexes. CopyBrowseEntries relies on the ascending order when it deletes from the back.
  std::vector<int32_t> Result;
  for (int32_t I = 0; I < Collection.GetCount(); ++I)
    if (SameText(Collection.GetEntry(I)->GetTitle(), Title)) Result.push_back(I);
  return Result;
}

// Appends a copy of Entry to Target under Name as it stands, keeping the
// entry's compression, kind and base class. (CopyEntryAsName would make the
// name unique among all entries, also those about to be replaced.)
void ActionsAppendEntryCopy(TEntryCollection& Target, TEntryData& Entry, const std::string& Name) {
  TMemoryStream Text;
  Text.WriteBuffer(Entry.GetText(), Entry.GetTextLength());
  // Writing left the position at the end of the stream; the append has to start at the first byte.
  Text.Seek(0, soBeginning);
  Target.AppendEntry(Text, Name, Entry.GetBaseClassName(), Entry.GetCompressed() ? ecCompressed : ecUncompressed,
                     Entry.GetKind());
}

// Gives null for a collection that is not a TEntryFile. Such a collection has no file name to
// compare, so only the object's identity can show that source and target are the same.
const TEntryFile* ActionsEntryFile(const TEntryCollection& Collection) {
  return dynamic_cast<const TEntryFile*>(&Collection);
}

}  // namespace

// Copies or moves entries between collections. An entry whose title exists in the target is
// replaced after a question, and within one file the copy gets a new name and title. False means
// the user cancelled; entries copied before that remain.
bool CopyBrowseEntries(TEntryCollection& Source, TEntryCollection& Target, const TStringList& Names, bool Copy) {
  const TEntryFile* TargetFile = ActionsEntryFile(Target);
  const TEntryFile* SourceFile = ActionsEntryFile(Source);
  const std::string TargetName = TargetFile != nullptr ? TargetFile->GetFileName() : std::string();
  // Two different objects may stand for the same file, so the file names are compared as well.
  const bool SameFile =
      &Source == &Target || (SourceFile != nullptr && TargetFile != nullptr && SameText(SourceFile->GetFileName(), TargetName));
  // Source first, then Target: the order every copy of entries takes.
  std::lock_guard SourceGuard(Source);
  std::lock_guard TargetGuard(Target);
  Source.Scan();
  Target.Scan();
  bool YesToAll = false;
  bool NoToAll = false;
  for (int32_t N = 0; N < Names.GetCount(); ++N) {
    const std::string& Name = Names[N];
    const int32_t SourceIndex = Source.IndexOfEntry(Name);
    if (SourceIndex < 0) continue;
    const std::string Title = Source.GetEntry(SourceIndex)->GetTitle();
    // The target's entries of the same title, answered for: replaced once
    // the copy is written.
    std::vector<int32_t> Replaced;
    // Names with a colon are never checked for an equal title: they are added beside the existing
    // entries under a unique name.
    if (!SameFile && Name.find(':') == std::string::npos) {
      std::vector<int32_t> SameTitled = ActionsIndexesOfTitle(Target, Title);
      if (!SameTitled.empty()) {
        // No to All leaves out only entries whose title clashes; the others are still copied.
        if (NoToAll) continue;
        if (!YesToAll) {
          const int32_t Answer =
              ActionsAsk(Format("The entry '%s' already exists in '%s'.\rDo you want to overwrite it?", {Title, TargetName}),
                  mtConfirmation, ActionsAllAnswers);
          if (Answer == mrNo) continue;
          if (Answer == mrNoToAll) {
            NoToAll = true;
            continue;
          }
          if (Answer == mrYesToAll)
            YesToAll = true;
          else if (Answer != mrYes)
            return false;
        }
        Replaced = std::move(SameTitled);
      }
    }
    // Both name and title must become unique here. CopyEntryAsName puts the copy last, which is
    // why the title is set at the last index. The source entry is kept even when Copy is false.
    if (SameFile) {
      const std::string NewName = Target.MakeUniqueName(Name);
      std::string NewTitle = GetCopyName(Title);
      while (Target.IndexOfTitle(NewTitle) >= 0) NewTitle = GetCopyName(NewTitle);
      Target.CopyEntryAsName(*Source.GetEntry(SourceIndex), NewName, ecKeepCompression);
      Target.SetEntryTitle(Target.GetCount() - 1, NewTitle);
      continue;
    }
    // A replaced entry's name is free for the copy; any other name is not.
    const std::string NewName = MakeUniqueEntryNameExcept(Target, Name, Replaced.empty() ? std::string() : Title);
    ActionsAppendEntryCopy(Target, *Source.GetEntry(SourceIndex), NewName);
    // The copy went to the end: the replaced entries keep their indexes.
    // Each deletion rewrites the file, the highest index first.
    for (auto It = Replaced.rbegin(); It != Replaced.rend(); ++It) Target.DeleteEntry(*It);
    // The source entry goes only once its copy is in the target. The index is searched again
    // instead of trusting the one found before the copy.
    if (!Copy) {
      const int32_t Index = Source.IndexOfEntry(Name);
      if (Index >= 0) Source.DeleteEntry(Index);
    }
  }
  return true;
}

// Throws when Target is missing or is not a regular file, which ends a drop before its source is
// opened.
TEntryFileHandle OpenBrowseTargetFile(const std::string& Target) {
  std::error_code Error;
  if (!std::filesystem::is_regular_file(Target, Error)) throw EEntryError(Format("Could not open '%s'", {Target}));
  return FileManager()->OpenFile(Target, efOpenExisting);
}

// Runs a whole drop: files go straight to CopyBrowseFiles, while entries need the target file
// opened and the source read according to its extension. False comes only from a cancelled
// question; a source with nothing to offer counts as done.
bool DropBrowseItems(const std::string& SourcePath, const TStringList& Names, bool Entries, bool AlwaysCopy,
                     const std::string& Target, bool Copy) {
  if (AlwaysCopy) Copy = true;
  // Lives until the function is left, so the file manager's update spans all copies and deletions
  // of the drop.
  TActionsFileManagerUpdate Update;
  if (!Entries) return CopyBrowseFiles(SourcePath, Target, Names, Copy);
  TEntryFileHandle TargetFile = OpenBrowseTargetFile(Target);
  const std::string Ext = ActionsFileExt(SourcePath);
  // Read and SourceFile own the source, and Source merely points into whichever was filled. They
  // are declared outside the branches so that they outlive the copying.
  std::unique_ptr<TEntryCollection> Read;
  TEntryFileHandle SourceFile;
  TEntryCollection* Source;
  if (SameText(Ext, ".kxr")) {
    Read = ReadFractalFileEntries(SourcePath);
    if (Read == nullptr) return true;
    // The entries were read into a collection of their own, with no entry file behind it to delete
    // them from, so a move becomes a copy. The same holds for palettes below.
    Copy = true;
    Source = Read.get();
  } else if (SameText(Ext, ".map")) {
    try {
      Read = CreateMapPaletteEntry(SourcePath);
    } catch (const Exception&) {
      return true;  // a palette that cannot be read drops nothing
    }
    Copy = true;
    Source = Read.get();
  } else {
    SourceFile = FileManager()->OpenFile(SourcePath, efOpenExisting);
    Source = SourceFile.Get();
  }
  return CopyBrowseEntries(*Source, *TargetFile, Names, Copy);
}

// --- deleting, renaming, creating -----------------------------------------------

std::string DeleteItemText(const std::string& Name, bool Folder) {
  // Makes the object of the sentence in ConfirmBrowseDelete, hence the quotes and the missing full
  // stop.
  return "'" + Name + (Folder ? "' and all the files and folders it contains" : "'");
}

// One caption is named in quotes; three give "these 3 items".
std::string DeleteItemsText(const std::vector<std::string>& Captions) {
  if (Captions.empty()) return {};
  if (Captions.size() == 1) return "'" + Captions.back() + "'";
  return Format("these %d items", {static_cast<int32_t>(Captions.size())});
}

bool ConfirmBrowseDelete(const std::string& What) {
  // Any answer but Yes, such as closing the question, keeps the items.
  return ActionsAsk(Format("Are you sure you want to permanently delete %s?", {What}), mtConfirmation,
             TMsgDlgButtons{mbYes, mbNo}) == mrYes;
}

// Turns the typed text into a usable name, or an empty string when none is left. If "a.txt" is
// renamed to "b" and the change of extension is declined, the result is "b.txt".
std::string RenamedFileName(const std::string& OldName, const std::string& Text, bool IsFile) {
  std::string Name = MakeValidFileName(Text);
  if (IsFile) {
    const std::string OldExt = ActionsFileExt(OldName);
    // A change in letter case alone, such as ".TXT" for ".txt", asks nothing.
    if (!SameText(OldExt, ActionsFileExt(Name)) &&
        ActionsAsk("Changing the file extension can make a file unusable.\r\nAre you sure you want to change it?",
            mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
      Name = ActionsChangeExt(Name, OldExt);
  }
  return IsPlainFileName(Name) ? Name : std::string();
}

// Tries "New Folder", then "New Folder (2)", "New Folder (3)" and so on. Nothing is created, so
// the name is free only at the moment of the check.
std::string NewFolderName(const std::string& Folder) {
  const std::string Base = "New Folder";
  std::string Name = Base;
  // Anything of that name blocks it: a file would make the folder fail.
  for (int32_t N = 2; ActionsPathExists(JoinBrowsePath(Folder, Name)); ++N) Name = Format("%s (%d)", {Base, N});
  return Name;
}

std::string NewFileName(const std::string& Folder, const std::string& Template) {
  // The number goes before the extension, so the file keeps its type: "Pic.txt" becomes "Pic
  // (2).txt".
  const std::string Ext = ActionsFileExt(Template);
  const std::string Title = Template.substr(0, Template.size() - Ext.size());
  std::string Name = Title;
  for (int32_t N = 2; ActionsPathExists(JoinBrowsePath(Folder, Name + Ext)); ++N) Name = Format("%s (%d)", {Title, N});
  return Name + Ext;
}

// --- drag and drop -----------------------------------------------------------------

TCursor BrowseDragCursor(bool Accepted, bool ControlDown, bool OverBrowser, bool AlwaysCopy) {
  if (!Accepted) return crNoDrop;
  // The plain move cursor remains for an accepted drag over the browser without Control, from a
  // source that allows moving.
  return ControlDown || !OverBrowser || AlwaysCopy ? crDragCopy : crDrag;
}

// Gives -1 near the upper edge, 1 near the lower edge and 0 elsewhere or outside. With a height of
// 300, rows 0 to 23 scroll up and 276 to 299 scroll down; if the view is so low that the zones
// overlap, the upper one wins.
int32_t BrowseDragScrollDirection(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  constexpr int32_t Edge = 24;
  if (X < 0 || X >= Width || Y < 0 || Y >= Height) return 0;
  if (Y < Edge) return -1;
  if (Y >= Height - Edge) return 1;
  return 0;
}

// --- the pop-up menu ------------------------------------------------------------

namespace {

bool ActionsIsEntryFileType(const TFileType* Type) {
  if (Type == nullptr) return false;
  // Judged by the root type, so a type based on one of these counts as well.
  const TFileTypeId Root = Type->GetRootType()->Id;
  return Root == fiParameters || Root == fiGradient || Root == fiTransform || Root == fiFormula ||
         Root == fiColoring || Root == fiClass;
}

bool ActionsIsFormulaType(const TFileType* Type) {
  if (Type == nullptr) return false;
  const TFileTypeId Root = Type->GetRootType()->Id;
  return Root == fiTransform || Root == fiFormula || Root == fiColoring || Root == fiClass;
}

}  // namespace

// Items not set here keep the defaults of TBrowsePopupItems.
TBrowsePopupItems BrowsePopupItemsForNode(int32_t Kind, bool Modeless) {
  TBrowsePopupItems R;
  R.OpenText = Modeless && IsEntryFileKind(Kind);
  R.Rating = IsFormulaKind(Kind);
  R.Render = Modeless && (Kind == bkFractal || Kind == bkParameters);
  R.New = IsFolderKind(Kind) || IsDriveKind(Kind);
  R.ClipboardRow = true;
  return R;
}

TBrowsePopupItems BrowsePopupItemsForList(bool HasRow, const TFileType* RowType, const TFileType* SelectedFileType,
                                          bool FolderListing, bool Modeless) {
  TBrowsePopupItems R;
  R.Open = HasRow;
  R.OpenText = HasRow && Modeless && ActionsIsEntryFileType(RowType);
  R.Rating = HasRow && ActionsIsFormulaType(RowType);
  // Looks at the selected file type, not at the type of the row, unlike the two items above it.
  R.Render = HasRow && Modeless && SelectedFileType != nullptr &&
             (SelectedFileType->Id == fiFractal || SelectedFileType->Id == fiParameters);
  // New is offered on the empty part of a folder listing only.
  R.New = !HasRow && FolderListing;
  R.View = true;
  R.FileTypes = Modeless;
  R.ClipboardRow = HasRow;
  return R;
}

// --- the Save mode ---------------------------------------------------------------------

namespace {

// The file opens for reading; a folder does not count.
bool ActionsCanReadFile(const std::string& FileName) {
  // Opening the file tests the real access rights. The type is then read from the open handle, so
  // both answers concern the same file; a folder can be opened for reading too and is sorted out
  // by S_ISREG.
  const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) return false;
  struct stat St {};
  const bool Regular = ::fstat(Handle, &St) == 0 && S_ISREG(St.st_mode);
  ::close(Handle);
  return Regular;
}

// A file of that name can be made (and is removed again). O_EXCL: an
// existing file is never the one removed.
bool ActionsCanCreateFile(const std::string& FileName) {
  // LastPathComponent ignores a trailing slash, so "dir/" needs the second test. An empty name is
  // caught by the first, before back() is called on it.
  if (LastPathComponent(FileName).empty() || FileName.back() == '/') return false;
  // One attempt covers missing folders, missing rights and names the file system refuses.
  const int Handle = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (Handle < 0) return false;
  ::close(Handle);
  ::unlink(FileName.c_str());
  return true;
}

}  // namespace

// Checks the save form in order: gradient options, file name, title, overwriting. A failed check
// warns, sets Focus to the field concerned and returns with Accepted still unset; declining to
// overwrite returns without setting Focus.
TBrowseSaveResult BrowseSaveAccept(const TBrowseSaveInput& Input) {
  TBrowseSaveResult R;
  const bool Gradient = Input.FileType != nullptr && Input.FileType->Id == fiGradient;
  if (Gradient) {
    R.SaveColor = Input.SaveColorChecked;
    R.SaveOpacity = Input.SaveOpacityChecked;
    if (!R.SaveColor && !R.SaveOpacity) {
      ActionsWarn("It is not possible to save no color and no opacity information.\rPlease enable at least one of the "
           "Save Color and Save Opacity check boxes.");
      R.Focus = sfSaveColor;
      return R;
    }
  }
  std::string FileName = DisplayToPath(Input.FileNameText);
  if (IsRelativePath(FileName)) FileName = JoinBrowsePath(Input.Location, FileName);
  // The extension is replaced, not added, so whatever follows the last dot is lost: "Set 1.5"
  // becomes "Set 1" with the default extension. A path without a file name is left alone for the
  // check below to reject.
  if (Input.FileType != nullptr && !LastPathComponent(FileName).empty() && FileName.back() != '/')
    FileName = ActionsChangeExt(FileName, Input.FileType->GetDefaultExtension()->Extension);
  R.FileName = FileName;
  const bool Exists = ActionsCanReadFile(FileName);
  // A file that exists but cannot be read fails here too, since O_EXCL refuses to create it again.
  if (!Exists && !ActionsCanCreateFile(FileName)) {
    ActionsWarn(Format("The file name '%s' is invalid.\rPlease enter a valid file name.", {FileName}));
    R.Focus = sfFileName;
    return R;
  }
  // A title of nothing but quotes and braces is no title either.
  R.Title = RemoveBracesAndQuotes(Input.TitleText);
  if (R.Title.empty()) {
    ActionsWarn("Please enter a title first.");
    R.Focus = sfTitle;
    return R;
  }
  const std::string Name = MakeEntryName(R.Title);
  R.SaveFormulas = Input.FileType != nullptr && Input.FileType->Id == fiParameters && Input.SaveFormulasChecked;
  if (Exists) {
    TEntryFileHandle File = FileManager()->OpenFileWithContents(FileName, efOpenExisting);
    // Found out within a lock of its own, which is released before the question appears, so the
    // file is not held while the user decides.
    bool SameTitled;
    {
      TEntryReadGuard Guard(*File);
      File->Scan();
      SameTitled = !ActionsIndexesOfTitle(*File, R.Title).empty();
    }
    if (SameTitled) {
      // Asked, not deleted: the caller removes the replaced entries only
      // after its own write succeeded.
      if (ActionsAsk(Format("The entry '%s' already exists in '%s'.\rDo you want to overwrite it?", {R.Title, FileName}),
              mtConfirmation, TMsgDlgButtons{mbYes, mbCancel}, {"Overwrite"}) != mrYes)
        return R;
      R.ReplaceTitle = R.Title;
    }
    // ReplaceTitle is empty unless overwriting was confirmed, and then every name in the file
    // counts as taken. After a confirmation the new entry may take over the name of the one it
    // replaces.
    R.EntryName = MakeUniqueEntryNameExcept(*File, Name, R.ReplaceTitle);
  } else {
    R.EntryName = Name;
  }
  // Reached only when all checks have passed, so a rejected name is never remembered.
  if (TUIConfigManager* Manager = GetUIConfigManager(); Manager != nullptr && Input.FileType != nullptr)
    if (TBrowserUIConfiguration* Browser = Manager->GetBrowserConfig(); Browser != nullptr)
      Browser->SetLastFileName(Input.FileType, FileName);
  R.Accepted = true;
  return R;
}

// Decides what a typed name means: another folder is navigated to, the current folder asks for a
// file name, and anything else, existing or not, is to be saved. Folder is written only for
// stNavigate.
TBrowseSaveTyped BrowseSaveTypedName(const std::string& Location, const std::string& FileNameText,
                                     std::string& Folder) {
  std::string Path = DisplayToPath(FileNameText);
  if (IsRelativePath(Path)) Path = JoinBrowsePath(Location, Path);
  // "." and ".." name the folders they lead to: the tree has no nodes of
  // those names.
  Path = WithoutTrailingSlash(std::filesystem::path(Path).lexically_normal().string());
  // The root lost its only slash above. Location gets the same treatment below, so that both sides
  // compare as "/".
  if (Path.empty()) Path = "/";
  if (!ActionsIsFolder(Path)) return stSave;
  if (!SameText(Path, WithoutTrailingSlash(Location).empty() ? "/" : WithoutTrailingSlash(Location))) {
    Folder = Path;
    return stNavigate;
  }
  ActionsWarn("Please click a file first, or type a file name.");
  return stClickFirst;
}
