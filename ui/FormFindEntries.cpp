/*
 * Searches entry files on disk, or the text of an editor, for entries that fit a set of criteria,
 * and lists the hits in a dialog. The find button fills a TEntriesSearch from the inputs; it walks
 * folders, opens files and lets a visitor chosen by the file type test an entry. Hits and progress
 * come back through callbacks, which also run window messages, so Stop and Close act during a
 * search by setting flags that the callbacks copy over. The columns, the width keys, the sub-items
 * of a row and the row comparison all follow from mode and type and must be changed together. The
 * last part ties such a dialog to an editor.
 */
#include "ui/FormFindEntries.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "general/CommonUtils.h"
#include "general/GenFormulaRatings.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/windowing/ShellUtilsPanels.h"
#include "platform/rtl/FileSearch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/OrvaneLoader.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/FormEditor.h"
#include "ui/UiSetup.h"

namespace {

// The configured formula folders, copied under the configuration's lock;
// none without a configuration.
void FindEntriesFormulaFolders(TStringList& Folders) {
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return;
  std::lock_guard Guard(*Manager);
  const TStringList& Configured = Manager->GetFolder()->GetFormulaFolders();
  for (int32_t I = 0; I < Configured.GetCount(); ++I) Folders.Add(Configured[I]);
}

// Keeps only the last path component: "/formulas/std.ulb" gives "std.ulb". References are compared
// in this form, so the folder of a file plays no part in them.
std::string FindEntriesFilePart(const std::string& FileName) {
  return std::filesystem::path(FileName).filename().string();
}

// Stars are dropped, not treated as wildcards. A filter typed as "*julia*" becomes "julia", which
// the callers then use as plain text.
std::string WithoutStars(std::string Text) {
  Text.erase(std::remove(Text.begin(), Text.end(), '*'), Text.end());
  return Text;
}

// A folder that already ends in a slash is returned as it is, so a name can be appended directly
// without doubling the separator.
std::string WithTrailingSlash(const std::string& Folder) {
  return !Folder.empty() && Folder.back() == '/' ? Folder : Folder + "/";
}

// The folder search's handle, closed however the walk ends.
struct TFindEntriesSearchRec {
  TSearchRec Rec;
  // Set only when FindFirst returned 0, so the destructor does not close a search that never
  // started.
  bool Open = false;
  ~TFindEntriesSearchRec() {
    if (Open) FindClose(Rec);
  }
};

// The search visitor: the checks of the type, then the default one.
class TFindEntriesSearchVisitor : public TFileTypeVisitor {
public:
  // The three arguments are kept as references, so they must outlive the visitor. Matches meets
  // this by using the visitor as a local and reading Passed before it returns.
  TFindEntriesSearchVisitor(const TFindEntriesCriteria& Criteria, TEntryData& Entry, const std::string& CurrentFile)
      : FCriteria(Criteria), FEntry(Entry), FCurrentFile(CurrentFile) {}
  // Stays false unless a visit gets as far as VisitDefault; a check that fails earlier simply
  // returns.
  bool Passed = false;

  // The checks that make sense only for parameter sets come first; the name, title and comment
  // tests are left to VisitDefault.
  void VisitParameters(const TFileType* FileType) override {
    if (!FindEntriesTextPasses(FCriteria.Author, FEntry.GetAuthor())) return;
    if (!FEntry.ReferencesFile(FCriteria.FormulaFile)) return;
    if (!FEntry.ReferencesEntry(FCriteria.FormulaEntry)) return;
    VisitDefault(FileType);
  }
  // A coloring's header names the side it is written for.
  void VisitInside(const TFileType* FileType) override {
    // Only an entry marked for the other side is refused. One that names neither side passes here
    // and in VisitOutside, and so is found under both types.
    if (!SameText(FEntry.GetBaseClassName(), "OUTSIDE")) VisitDefault(FileType);
  }
  void VisitOutside(const TFileType* FileType) override {
    if (!SameText(FEntry.GetBaseClassName(), "INSIDE")) VisitDefault(FileType);
  }
  void VisitClass(const TFileType* FileType) override {
    if (IsDerivedFromClass(&FEntry, FCurrentFile, FCriteria.BaseClass)) VisitDefault(FileType);
  }
  // The criteria are joined by "and", and an empty one passes. Comment entries are refused
  // whatever the criteria say.
  void VisitDefault(const TFileType*) override {
    Passed = !FEntry.IsComment() && FindEntriesTextPasses(FCriteria.Identifier, FEntry.GetName()) &&
             FindEntriesTextPasses(FCriteria.Comments, FEntry.GetComment()) &&
             FindEntriesTextPasses(FCriteria.Title, FEntry.GetTitle());
  }

private:
  const TFindEntriesCriteria& FCriteria;
  TEntryData& FEntry;
  const std::string& FCurrentFile;
};


}  // namespace

// --- plain rules -------------------------------------------------------------------

int32_t FindEntriesTypeIndex(const TFileType* FileType) {
  // The result is an index into FindEntriesTypes, and serves as the type list's item index and as
  // a row's image index. A type counts by its own id or by that of its root type, so a derived
  // type missing from the table gets the index of its root. Null or an unlisted type gives -1.
  if (FileType == nullptr) return -1;
  const TFileTypeId Root = FileType->GetRootType()->Id;
  for (int32_t I = 0; I < 6; ++I)
    if (FindEntriesTypes[I] == Root || FindEntriesTypes[I] == FileType->Id) return I;
  return -1;
}

std::string FindEntriesTypeDescription(const TFileType* FileType) {
  // The stars go from the finished text: a type "Formula" with the masks "*.frm; *.ufm" reads
  // "Formula files (.frm; .ufm)".
  return WithoutStars(Format("%s files (%s)", {FileType->Name, FileType->JoinMasks("; ")}));
}

// A substring test without regard to case: "BROT" passes "Mandelbrot". An empty criterion passes
// any value, even an empty one.
bool FindEntriesTextPasses(const std::string& Criterion, const std::string& Value) {
  return Criterion.empty() || LowerCase(Value).find(LowerCase(Criterion)) != std::string::npos;
}

// Follows the chain of base classes from Entry until a reference equals BaseClass. The class
// itself counts as derived, and an empty BaseClass accepts any entry, even a null one. The walk
// ends with false when the chain runs out, repeats itself or leads to a class that cannot be
// opened.
bool IsDerivedFromClass(TEntryData* Entry, const std::string& FileName, const std::string& BaseClass) {
  if (BaseClass.empty()) return true;
  if (Entry == nullptr || !Entry->HasTitle()) return false;
  const std::string Own = MakeEntryReference(FindEntriesFilePart(FileName), Entry->GetName());
  if (SameText(Own, BaseClass)) return true;
  TStringList Folders;
  FindEntriesFormulaFolders(Folders);
  // References met so far (lower case): meeting one again is a loop.
  std::set<std::string> Seen{LowerCase(Own)};
  // The file against which a base named without a file is resolved. Say C in a.ulb is based on B
  // in b.ulb, and B on a plain A: the first round moves CurrentFile to b.ulb, so the second looks
  // for A there and not in a.ulb.
  std::string CurrentFile = FileName;
  std::string Base = Entry->GetBaseClassName();
  while (!Base.empty()) {
    std::string File, Name;
    SplitEntryReference(Base, File, Name);
    const bool HasFile = !File.empty();
    if (!HasFile) File = FindEntriesFilePart(CurrentFile);
    const std::string Reference = MakeEntryReference(File, Name);
    // Compared before the file is opened, so a wanted base is recognised by its reference even
    // when its file cannot be found.
    if (SameText(Reference, BaseClass)) return true;
    // insert reports false for a reference already in the set. Without this test two classes based
    // on each other would keep the loop running forever.
    if (!Seen.insert(LowerCase(Reference)).second) return false;
    try {
      // Only a base that names its file needs locating in the formula folders; otherwise
      // CurrentFile already is the right file.
      if (HasFile) {
        FileManager()->LocateEntryFile(Folders, File, Name, ekClass);
        CurrentFile = File;
      }
      TOpenedEntry Opened = FileManager()->OpenEntry(CurrentFile, Name, ekClass);
      // The base name is copied into Base before Opened leaves its scope at the end of this round.
      Base = Opened.File->GetEntry(Opened.Index)->GetBaseClassName();
    } catch (const EEntryError&) {
      // A base that cannot be located or opened counts as not derived, so one broken chain does
      // not end the whole search.
      return false;
    }
  }
  return false;
}

// --- the search ----------------------------------------------------------------------

void TEntriesSearch::SearchFolder(const std::string& Folder, const std::string& Mask, bool SubFolders,
                                  const std::string& FileFilter) {
  // Goes depth first: the subfolders are searched in full before the files of this folder. Mask
  // and FileFilter are handed down unchanged, and both must fit a file name.
  const std::string Dir = WithTrailingSlash(Folder);
  if (SubFolders) {
    TFindEntriesSearchRec Sub;
    Sub.Open = FindFirst(Dir + "*", faDirectory, Sub.Rec) == 0;
    // Stop is tested before each step, so a stop set deep in the recursion ends the loops of all
    // the folders above it as well.
    for (bool More = Sub.Open; More && !Stop; More = FindNext(Sub.Rec) == 0) {
      const TSearchRec& F = Sub.Rec;
      // A linked folder may lead back up the tree: it is not entered.
      if ((F.Attr & faDirectory) == 0 || (F.Attr & faSymLink) != 0 || F.Name == "." || F.Name == "..") continue;
      SearchFolder(Dir + F.Name, Mask, true, FileFilter);
    }
  }
  // A stop during the subfolders also skips the files of this folder.
  if (Stop) return;
  // Prepared once for the loop. The filter may stand anywhere in the name, so "*julia*" lets
  // "MyJulia.upr" through, while an empty filter lets all names through.
  const std::string Filter = LowerCase(WithoutStars(FileFilter));
  TFindEntriesSearchRec Files;
  Files.Open = FindFirst(Dir + Mask, faReadOnly | faArchive, Files.Rec) == 0;
  for (bool More = Files.Open; More && !Stop; More = FindNext(Files.Rec) == 0) {
    const TSearchRec& F = Files.Rec;
    if ((F.Attr & faDirectory) != 0) continue;
    if (!Filter.empty() && LowerCase(F.Name).find(Filter) == std::string::npos) continue;
    if (OnFile) OnFile(F.Name);
    // OnFile runs window messages and may just have set Stop; testing again here avoids opening
    // one more file.
    if (Stop) break;
    SearchFile(Dir + F.Name);
  }
}

void TEntriesSearch::SearchFile(const std::string& Path) {
  try {
    // The handle lives until the collection has been searched, since the entries are read through
    // it. Only the two exception types below are absorbed; others travel up to FindNowButtonClick,
    // which ends the search and throws them on.
    TEntryFileHandle File = FileManager()->OpenFile(Path, efOpenExisting);
    SearchCollection(*File.Get(), Path);
  } catch (const EEntryError&) {
    // An unreadable file holds no hits; the search goes on.
  } catch (const EStreamError&) {
  }
}

void TEntriesSearch::SearchCollection(TEntryCollection& Collection, const std::string& FileName) {
  // Must be set before the loop, because Matches and AddHit read it. It is empty for the editor's
  // text, which has no path here.
  FCurrentFile = FileName;
  for (int32_t I = 0; I < Collection.GetCount() && !Stop; ++I) {
    TEntryData* Entry = Collection.GetEntry(I);
    if (Entry != nullptr && Matches(*Entry)) AddHit(*Entry);
    // Called for null and unmatched entries too, so a long file without hits still lets the Stop
    // button work.
    if (OnEntry) OnEntry();
  }
}

// Accept picks the visitor method that belongs to the file type, so the type chosen in the dialog
// decides which checks run. Without a type nothing matches.
bool TEntriesSearch::Matches(TEntryData& Entry) {
  if (FileType == nullptr) return false;
  TFindEntriesSearchVisitor Visitor(Criteria, Entry, FCurrentFile);
  FileType->Accept(Visitor);
  return Visitor.Passed;
}

void TEntriesSearch::AddHit(TEntryData& Entry) {
  TFindEntriesHit Hit;
  Hit.Title = Entry.GetTitle();
  Hit.Name = Entry.GetName();
  // Joined so that a comment of several lines fits the single line of a list row.
  Hit.Comment = JoinLines(Entry.GetComment());
  const bool Parameters = FileType->Id == fiParameters;
  if (Parameters) {
    Hit.Author = Entry.GetAuthor();
    Hit.Date = Entry.GetCreationDate();
  }
  Hit.FileName = FCurrentFile;
  // Ratings are looked up by file and name. Text from the editor has no path, so the file selected
  // in the dialog stands in for it.
  const std::string RatedFile = FCurrentFile.empty() ? SelectedFile : FCurrentFile;
  // The rating handed in as the default is the entry's own, except for parameter sets and
  // gradients, which start as unrated.
  const TFormulaRating Default =
      Parameters || FileType->Id == fiGradient ? frUnrated : Entry.GetRating();
  // 0 and 1 are the overlay slots that FormCreate assigns in the image list. Any other rating
  // leaves Hit.Overlay at its initial value.
  switch (GetFormulaRatings()->GetRating(RatedFile, Entry.GetName(), Default)) {
    case frRecommended:
      Hit.Overlay = 0;
      break;
    case frNotRecommended:
      Hit.Overlay = 1;
      break;
    default:
      break;
  }
  if (OnHit) OnHit(Hit);
}

// --- columns -------------------------------------------------------------------------

std::vector<TFindEntriesColumn> FindEntriesExtraColumns(TFindEntriesMode Mode, TFileTypeId Type) {
  // These follow the three fixed columns 0 to 2. Parameter sets thus have Author at 3, Date at 4
  // and Location at 5, while other types have Location at 3. The widths are in unscaled pixels.
  if (Mode == feEditor) return {};
  if (Type == fiParameters) return {{"Author", 80}, {"Date", 80}, {"Location", 200}};
  return {{"Location", 200}};
}

std::string FindEntriesWidthKey(TFindEntriesMode Mode, TFileTypeId Type, int32_t Column) {
  // Location is column 3 for most types but 5 for parameter sets. Storing it under 5 in both cases
  // lets them share one width, "BrowserColumn5", and keeps it apart from Author's
  // "BrowserColumn3".
  const int32_t Stored = Mode == feBrowser && Type != fiParameters && Column == 3 ? 5 : Column;
  return Format("%sColumn%d", {Mode == feEditor ? "Editor" : "Browser", Stored});
}

// Sub-items start at column 1, so the index is the Location column less one: 5 gives 4 for
// parameter sets, 3 gives 2 for the others.
int32_t FindEntriesLocationSubItem(TFileTypeId Type) { return Type == fiParameters ? 4 : 2; }

int32_t CompareFindEntriesRows(TListItem* Item1, TListItem* Item2, int32_t Column, bool Descending) {
  int32_t Result = 0;
  if (Column == 0) {
    Result = CompareText(Item1->GetCaption(), Item2->GetCaption());
  } else if (Column == 4) {
    // Column 4 exists only as Date. Its text would sort by letters, so the day number that AddHit
    // put into the item data is compared instead.
    const auto A = reinterpret_cast<intptr_t>(Item1->GetData());
    const auto B = reinterpret_cast<intptr_t>(Item2->GetData());
    // Compared rather than subtracted, as the difference of two intptr_t values need not fit the
    // int32_t result.
    Result = A < B ? -1 : (A > B ? 1 : 0);
  } else {
    const int32_t Sub = Column - 1;
    const TStringList& S1 = Item1->GetSubItems();
    const TStringList& S2 = Item2->GetSubItems();
    // A row with too few sub-items compares as empty text instead of being read past its end.
    const std::string A = Sub >= 0 && Sub < S1.GetCount() ? S1[Sub] : std::string();
    const std::string B = Sub >= 0 && Sub < S2.GetCount() ? S2[Sub] : std::string();
    Result = CompareText(A, B);
  }
  return Descending ? -Result : Result;
}

// --- the dialog ------------------------------------------------------------------

TFindEntriesForm::TFindEntriesForm(TComponent* Owner) : TForm(Owner) {
  // Set ahead of the form's create event, so the type is already known when the columns are first
  // built.
  FFileType = GetFileTypes().GetFileType(fiParameters);
  if (FindFormLoader(typeid(TFindEntriesForm)) == nullptr) BuildWithoutDefinition();
}

// Called here, while the members of this class still exist, because FormDestroy reads the list and
// its columns. FCreated keeps a second run from saving again.
TFindEntriesForm::~TFindEntriesForm() { BeforeDestruction(); }

// Makes the controls in code when no form definition is registered. It makes no labels, browse
// button or image list, which is why the other methods test those for null. The form owns the
// controls and frees them.
void TFindEntriesForm::BuildWithoutDefinition() {
  auto MakeEdit = [this](TAdvEdit*& Field, const char* Name) {
    Field = new TAdvEdit(this);
    Field->SetName(Name);
    Field->SetParent(this);
  };
  LocationPanel = new TAdvPanel(this);
  LocationPanel->SetName("LocationPanel");
  LocationPanel->SetParent(this);
  CriteriaPanel = new TAdvPanel(this);
  CriteriaPanel->SetName("CriteriaPanel");
  CriteriaPanel->SetParent(this);
  MakeEdit(LocationInput, "LocationInput");
  MakeEdit(FilesInput, "FilesInput");
  MakeEdit(TitleInput, "TitleInput");
  MakeEdit(CommentsInput, "CommentsInput");
  MakeEdit(IdentifierInput, "IdentifierInput");
  MakeEdit(AuthorInput, "AuthorInput");
  MakeEdit(FormulaEntryInput, "FormulaEntryInput");
  MakeEdit(FormulaFileInput, "FormulaFileInput");
  SubFoldersCheck = new TAdvCheckBox(this);
  SubFoldersCheck->SetName("SubFoldersCheck");
  SubFoldersCheck->SetParent(this);
  SubFoldersCheck->SetChecked(true);
  TypeInput = new TAdvComboBox(this);
  TypeInput->SetName("TypeInput");
  TypeInput->SetParent(this);
  TypeInput->SetStyle(csDropDownList);
  TypeInput->OnClick = TNotifyEvent(this, &TFindEntriesForm::TypeInputClick);
  auto MakeButton = [this](TAdvButton*& Field, const char* Name, void (TFindEntriesForm::*Click)(TObject*)) {
    Field = new TAdvButton(this);
    Field->SetName(Name);
    Field->SetParent(this);
    Field->OnClick = TNotifyEvent(this, Click);
  };
  MakeButton(FindNowButton, "FindNowButton", &TFindEntriesForm::FindNowButtonClick);
  MakeButton(StopButton, "StopButton", &TFindEntriesForm::StopButtonClick);
  MakeButton(CloseButton, "CloseButton", &TFindEntriesForm::CloseButtonClick);
  StatusBar = new TAdvStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetParent(this);
  // Panel 0 shows the number of hits, panel 1 the progress; SetStatus addresses them by these
  // indexes.
  StatusBar->GetPanels().Add()->SetWidth(180);
  StatusBar->GetPanels().Add()->SetWidth(50);
  List = new TAdvListView(this);
  List->SetName("List");
  List->SetParent(this);
  // The fixed columns. BuildColumns never deletes the first three, so their number and order must
  // match what AddHit writes.
  for (const char* Caption : {"Title", "Identifier", "Comments"}) List->GetColumns().Add()->SetCaption(Caption);
  List->SetReadOnly(true);
  List->SetRowSelect(true);
  List->SetViewStyle(vsReport);
  List->OnChange = TLVChangeEvent(this, &TFindEntriesForm::ListChange);
  List->OnColumnClick = TLVColumnClickEvent(this, &TFindEntriesForm::ListColumnClick);
  List->OnCompare = TLVCompareEvent(this, &TFindEntriesForm::ListCompare);
  List->OnDblClick = TNotifyEvent(this, &TFindEntriesForm::ListDblClick);
  OnCreate = TNotifyEvent(this, &TFindEntriesForm::FormCreate);
  OnDestroy = TNotifyEvent(this, &TFindEntriesForm::FormDestroy);
  OnClose = TCloseEvent(this, &TFindEntriesForm::FormClose);
  OnCloseQuery = TCloseQueryEvent(this, &TFindEntriesForm::FormCloseQuery);
}

TFileTypeId TFindEntriesForm::TypeId() const { return FFileType != nullptr ? FFileType->Id : fiParameters; }

void TFindEntriesForm::FormCreate(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  if (Images != nullptr) {
    // Images 6 and 7 become overlays 0 and 1, the values TEntriesSearch::AddHit gives to
    // recommended and not recommended entries.
    Images->Overlay(6, 0);
    Images->Overlay(7, 1);
  }
  FFileType = GetFileTypes().GetFileType(fiParameters);
  FSortColumn = -1;
  // The columns must exist before their widths can be loaded, and building them also sets
  // FTypeName, which the status text below needs.
  BuildColumns();
  LoadColumnWidths();
  if (TypeInput != nullptr) {
    TypeInput->GetItems().Clear();
    for (TFileTypeId Id : FindEntriesTypes)
      TypeInput->GetItems().Add(FindEntriesTypeDescription(GetFileTypes().GetFileType(Id)));
  }
  GetFormulaRatings()->Reload();
  SetStatus(0, Format(" 0 %s(s) found", {FTypeName}));
  // Set last, so that FormDestroy saves nothing for a form whose creation did not get this far.
  FCreated = true;
}

void TFindEntriesForm::FormDestroy(TObject*) {
  if (!FCreated) return;
  FCreated = false;
  SaveColumnWidths();
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->SaveForm(this);
}

void TFindEntriesForm::SetMode(TFindEntriesMode Value) {
  if (Value == FMode) return;
  // The width keys contain the mode, so the old widths must be written before FMode changes;
  // afterwards they would land under the keys of the new mode. SetFileType keeps the same order,
  // as the keys depend on the type too.
  SaveColumnWidths();
  FMode = Value;
  BuildColumns();
  LoadColumnWidths();
}

void TFindEntriesForm::SetFileType(const TFileType* Value) {
  // Setting the present type again is ignored, which keeps the hits: BuildColumns below would
  // clear the list.
  if (Value == nullptr || Value == FFileType) return;
  SaveColumnWidths();
  FFileType = Value;
  BuildColumns();
  LoadColumnWidths();
}

void TFindEntriesForm::SetTypeLocked(bool Value) {
  if (Value == FTypeLocked) return;
  // The keys do not depend on the lock, but BuildColumns, needed here to enable or disable the
  // type list, makes the extra columns anew at their default widths. Saving and loading around it
  // carries the user's widths over.
  SaveColumnWidths();
  FTypeLocked = Value;
  BuildColumns();
  LoadColumnWidths();
}

void TFindEntriesForm::SetLocation(const std::string& Path) {
  std::error_code Error;
  // With the error code no exception is thrown for a missing path; it is treated as a file.
  // "/formulas/a.ufm" puts "a.ufm" into the file filter and "/formulas" into the location, and
  // turns subfolders off.
  if (std::filesystem::is_directory(Path, Error)) {
    FilesInput->SetText("");
    LocationInput->SetText(PathToDisplay(Path));
    SubFoldersCheck->SetChecked(true);
  } else {
    const std::filesystem::path P(Path);
    FilesInput->SetText(P.filename().string());
    LocationInput->SetText(PathToDisplay(P.parent_path().string()));
    SubFoldersCheck->SetChecked(false);
  }
}

// The criteria as high as their last row shown (the identifier's in the
// editor, the formula filter's in the browser) and 2 below it: the rows
// stand at the theme's height, taller than the design's 94 and 150 pixels
// were counted for. A window built without its definition (its rows all
// at the top) keeps those.
int32_t TFindEntriesForm::FindEntriesCriteriaHeight(bool Browser) {
  TControl* Last = Browser ? static_cast<TControl*>(FormulaEntryInput) : IdentifierInput;
  if (Last == nullptr || Last->GetTop() == 0) return ScaleDpiValue(Browser ? 150 : 94, this);
  return Last->GetTop() + Last->GetHeight() + ScaleDpiValue(2, this);
}

void TFindEntriesForm::BuildColumns() {
  if (List == nullptr) return;
  // The rows go first, because their sub-items were laid out for the old columns.
  List->GetItems().Clear();
  TListColumns& Columns = List->GetColumns();
  Columns.BeginUpdate();
  while (Columns.GetCount() > 3) Columns.Delete(Columns.GetCount() - 1);
  const bool Browser = FMode == feBrowser;
  const bool Parameters = TypeId() == fiParameters;
  for (const TFindEntriesColumn& Extra : FindEntriesExtraColumns(FMode, TypeId())) {
    TListColumn* Column = Columns.Add();
    Column->SetCaption(Extra.Caption);
    Column->SetWidth(ScaleDpiValue(Extra.Width, this));
  }
  Columns.EndUpdate();
  for (TAdvLabel* Label : {AuthorLabel, FormulaEntryLabel, FormulaFileLabel})
    if (Label != nullptr) {
      Label->SetVisible(Browser);
      Label->SetEnabled(Parameters);
    }
  for (TAdvEdit* Input : {AuthorInput, FormulaEntryInput, FormulaFileInput})
    if (Input != nullptr) {
      Input->SetVisible(Browser);
      // The author and formula criteria apply to parameter sets only, so for other types they stay
      // visible in the browser but disabled.
      Input->SetEnabled(Browser && Parameters);
    }
  if (Browser) {
    FTypeName = FFileType != nullptr ? FFileType->Name : std::string();
    if (TypeInput != nullptr) {
      TypeInput->SetItemIndex(FindEntriesTypeIndex(FFileType));
      TypeInput->SetEnabled(!FTypeLocked);
    }
  } else {
    // The editor's dialog speaks of formulas whatever its file type is.
    FTypeName = "Formula";
  }
  if (CriteriaPanel != nullptr) CriteriaPanel->SetHeight(FindEntriesCriteriaHeight(Browser));
  if (LocationPanel != nullptr) LocationPanel->SetVisible(Browser);
  // The caption needs the name as written and the status texts need it in lower case, so the order
  // counts: "Formula" gives "Find Formulas" here and later " 0 formula(s) found".
  SetCaption(Format("Find %ss", {FTypeName}));
  FTypeName = LowerCase(FTypeName);
}

void TFindEntriesForm::LoadColumnWidths() {
  TUIConfigManager* Manager = GetUIConfigManager();
  if (List == nullptr || Manager == nullptr) return;
  const std::shared_ptr<IStructuredSerializer> Reader = Manager->OpenFormReader(this);
  TSettingSerializer* S = Reader->GetSerializer();
  TListColumns& Columns = List->GetColumns();
  // Starts at 1, so the title column's width is neither loaded nor saved here. The present width
  // is passed along as the value to fall back on when none is stored.
  for (int32_t I = 1; I < Columns.GetCount(); ++I)
    Columns[I]->SetWidth(S->SerializeIntegerValue(FindEntriesWidthKey(FMode, TypeId(), I), Columns[I]->GetWidth()));
}

void TFindEntriesForm::SaveColumnWidths() {
  TUIConfigManager* Manager = GetUIConfigManager();
  if (List == nullptr || Manager == nullptr) return;
  const std::shared_ptr<IStructuredSerializer> Writer = Manager->OpenFormWriter(this);
  TSettingSerializer* S = Writer->GetSerializer();
  TListColumns& Columns = List->GetColumns();
  // Must use the same keys and the same range as LoadColumnWidths, and must run while the columns
  // still belong to the present mode and type.
  for (int32_t I = 1; I < Columns.GetCount(); ++I)
    S->SerializeIntegerValue(FindEntriesWidthKey(FMode, TypeId(), I), Columns[I]->GetWidth());
}

void TFindEntriesForm::SetStatus(int32_t Panel, const std::string& Text) {
  // The bar may be absent or have fewer panels than asked for; the text is then dropped.
  if (StatusBar == nullptr || Panel >= StatusBar->GetPanels().GetCount()) return;
  StatusBar->GetPanels()[Panel]->SetText(Text);
}

// Locks the inputs during a search, when messages still run: a change of type then would rebuild
// the columns and clear the list being filled. StopButton gets the opposite state, and CloseButton
// is left alone so that it works throughout.
void TFindEntriesForm::EnableInputs(bool Enabled) {
  for (TAdvEdit* Input : {TitleInput, CommentsInput, IdentifierInput, FilesInput, LocationInput})
    if (Input != nullptr) Input->SetEnabled(Enabled);
  // Enabling again must not go beyond what BuildColumns allows: these inputs return only for
  // parameter sets in the browser, and the type list only when it is not locked.
  const bool Parameters = Enabled && FMode == feBrowser && TypeId() == fiParameters;
  for (TAdvEdit* Input : {AuthorInput, FormulaFileInput, FormulaEntryInput})
    if (Input != nullptr) Input->SetEnabled(Parameters);
  if (TypeInput != nullptr) TypeInput->SetEnabled(Enabled && !FTypeLocked);
  if (BrowseButton != nullptr) BrowseButton->SetEnabled(Enabled);
  if (SubFoldersCheck != nullptr) SubFoldersCheck->SetEnabled(Enabled);
  if (FindNowButton != nullptr) FindNowButton->SetEnabled(Enabled);
  if (StopButton != nullptr) StopButton->SetEnabled(!Enabled);
}

void TFindEntriesForm::AddHit(const TFindEntriesHit& Hit) {
  TListItem* Item = List->GetItems().Add();
  Item->SetImageIndex(FindEntriesTypeIndex(FFileType));
  Item->SetOverlayIndex(Hit.Overlay);
  Item->SetCaption(Hit.Title);
  // The order of the sub-items must follow the columns: name, comment, then author and date for
  // parameter sets, then the location. FindEntriesLocationSubItem and CompareFindEntriesRows count
  // on it.
  TStringList& Sub = Item->GetSubItems();
  Sub.Add(Hit.Name);
  Sub.Add(Hit.Comment);
  if (TypeId() == fiParameters) {
    Sub.Add(Hit.Author);
    Sub.Add(Hit.Date > 0 ? DateToEnglishText(Hit.Date) : std::string());
    // The item data holds a number, not an address, and must not be dereferenced. The date is
    // rounded to whole days, so 45000.2 is kept as 45000; a date of 0 shows as empty text and
    // sorts before later ones.
    Item->SetData(reinterpret_cast<void*>(static_cast<intptr_t>(std::llround(Hit.Date))));
  }
  // Hits from the editor's text have no file and get no location.
  if (!Hit.FileName.empty()) Sub.Add(PathToDisplay(Hit.FileName));
  Item->Update();
  SetStatus(0, Format(" %d %s(s) found", {List->GetItems().GetCount(), FTypeName}));
}

void TFindEntriesForm::FindNowButtonClick(TObject*) {
  // The callbacks run messages, so another click could arrive while this method is still at work;
  // the flag keeps it from starting a second search inside the first.
  if (FSearching) return;
  EnableInputs(false);
  FStopRequested = false;
  FSearching = true;
  TEntriesSearch Search;
  try {
    SetStatus(0, Format(" 0 %s(s) found", {FTypeName}));
    SetStatus(1, " Searching...");
    List->GetItems().Clear();
    // The new hits appear in the order found, and the first click on a header sorts ascending
    // again.
    FSortColumn = -1;
    Search.FileType = FFileType;
    Search.SelectedFile = FSelectedFile;
    TFindEntriesCriteria& Criteria = Search.Criteria;
    Criteria.Title = TitleInput->GetText();
    Criteria.Comments = CommentsInput->GetText();
    Criteria.Identifier = IdentifierInput->GetText();
    const bool Parameters = FMode == feBrowser && TypeId() == fiParameters;
    if (Parameters) {
      Criteria.Author = AuthorInput->GetText();
      Criteria.FormulaEntry = FormulaEntryInput->GetText();
      Criteria.FormulaFile = WithoutStars(FormulaFileInput->GetText());
    }
    // FBaseClass narrows a search in the browser only; in the editor the empty text switches the
    // test off.
    Criteria.BaseClass = FMode == feBrowser ? FBaseClass : std::string();
    // Events run between files and entries: the Stop and Close buttons
    // work through the flags they set.
    Search.OnFile = [this, &Search](const std::string& Name) {
      // The text is set before the messages run, so the name can be painted before the file is
      // read. The stop flag is copied after them to pick up a click handled just now.
      SetStatus(1, Format(" Searching %s...", {Name}));
      if (Application != nullptr) Application->ProcessMessages();
      Search.Stop = FStopRequested;
    };
    Search.OnEntry = [this, &Search] {
      if (Application != nullptr) Application->ProcessMessages();
      Search.Stop = FStopRequested;
    };
    Search.OnHit = [this](const TFindEntriesHit& Hit) { AddHit(Hit); };
    if (FMode == feBrowser) {
      const std::string Folder = WithTrailingSlash(DisplayToPath(LocationInput->GetText()));
      // The folder tree is walked once per extension of the type, so the hits come grouped by
      // extension.
      for (int32_t I = 0; I < FFileType->ExtensionCount() && !Search.Stop; ++I)
        Search.SearchFolder(Folder, FFileType->GetExtension(I)->GetMask(), SubFoldersCheck->GetChecked(),
                            FilesInput->GetText());
    } else {
      // The reader owns the parsed text and must live until SearchCollection returns. The empty
      // name marks the hits as having no file.
      std::unique_ptr<TEntryReader> Reader = TEntryReader::CreateFromText(FEditorText);
      Search.SearchCollection(*Reader, std::string());
    }
  } catch (...) {
    // Without this, a failed search would leave FSearching set, which keeps the inputs locked and
    // makes FormCloseQuery refuse to close the form.
    FinishSearch();
    throw;
  }
  FinishSearch();
}

void TFindEntriesForm::FinishSearch() {
  // Must be cleared before the Close below, since FormCloseQuery refuses while it is set.
  FSearching = false;
  SetStatus(1, FStopRequested ? " Interrupted" : " Finished");
  EnableInputs(true);
  // A close asked for during the search happens now.
  if (FCloseRequested) Close();
}

// Only sets the flag; the search sees it at its next callback, after a file name or an entry.
void TFindEntriesForm::StopButtonClick(TObject*) { FStopRequested = true; }

void TFindEntriesForm::CloseButtonClick(TObject*) { Close(); }

void TFindEntriesForm::BrowseButtonClick(TObject*) {
  // The panel answers the folder it started in when cancelled: the shown
  // location comes back as it was (shortened again).
  const std::string Chosen = SelectFolderDialog(this, "Select Folder", DisplayToPath(LocationInput->GetText()));
  LocationInput->SetText(PathToDisplay(Chosen));
}

void TFindEntriesForm::TypeInputClick(TObject*) {
  const int32_t Index = TypeInput->GetItemIndex();
  // No selection gives an index below 0, which is ignored.
  if (Index >= 0 && Index < 6) SetFileType(GetFileTypes().GetFileType(FindEntriesTypes[Index]));
}

// Closing frees the form, so a pointer to it must not be used afterwards.
void TFindEntriesForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TFindEntriesForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (!FSearching) return;
  // The search ends first, then closes the dialog.
  FStopRequested = true;
  FCloseRequested = true;
  CanClose = false;
}

void TFindEntriesForm::ListChange(TObject*, TListItem*, TItemChange) {
  // The event's own item is not used: what counts is the row selected now, and without one the
  // last selection stands.
  TListItem* Item = List->GetSelected();
  if (Item == nullptr) return;
  std::string Entry, File;
  const TStringList& Sub = Item->GetSubItems();
  const int32_t Location = FindEntriesLocationSubItem(TypeId());
  if (FMode == feBrowser) {
    // A row whose location has not been added is not reported.
    if (Location >= Sub.GetCount()) return;
    File = DisplayToPath(Sub[Location]);
    Entry = Sub.GetCount() > 0 ? Sub[0] : std::string();
  } else {
    Entry = Sub.GetCount() > 0 ? Sub[0] : std::string();
  }
  // Change events can repeat for one selection; FOnSelect is called only when the entry or file
  // differs from the last one reported.
  if (SameText(Entry, FSelectedEntry) && SameText(File, FSelectedFile)) return;
  FSelectedEntry = Entry;
  FSelectedFile = File;
  if (FOnSelect) FOnSelect(this);
}

void TFindEntriesForm::ListColumnClick(TObject*, TListColumn* Column) {
  const int32_t Index = Column->GetIndex();
  if (Index == FSortColumn) {
    FSortAscending = !FSortAscending;
  } else {
    FSortColumn = Index;
    FSortAscending = true;
  }
  // The sort calls ListCompare, which reads FSortColumn and FSortAscending, so both must be set
  // before this.
  List->AlphaSort();
  List->SetSortColumn(FSortColumn, FSortAscending ? soAscending : soDescending);
}

void TFindEntriesForm::ListCompare(TObject*, TListItem* Item1, TListItem* Item2, int32_t, int32_t& Compare) {
  // With no column chosen yet, -1 is raised to 0 and the rows compare by title.
  Compare = CompareFindEntriesRows(Item1, Item2, std::max(FSortColumn, 0), !FSortAscending);
}

void TFindEntriesForm::ListDblClick(TObject*) {
  // Closing is enough to accept a row, as ListChange has already reported the selection.
  if (List->GetSelected() != nullptr) Close();
}

void TFindEntriesForm::FormResize(TObject*) {
  if (CriteriaPanel == nullptr) return;
  // The offsets are design pixels scaled to the screen. Unscaled, a width of 600 puts the buttons
  // at 492 and makes the inputs 395 wide. Half is (600 - 231) / 2 = 184, so the formula file input
  // runs from 300 to 484 and ends 8 before the buttons.
  const int32_t Width = CriteriaPanel->GetWidth();
  for (TAdvButton* Button : {FindNowButton, StopButton, CloseButton})
    if (Button != nullptr) Button->SetLeft(Width - ScaleDpiValue(108, this));
  if (BrowseButton != nullptr) BrowseButton->SetLeft(Width - ScaleDpiValue(108, this));
  const int32_t InputWidth = Width - ScaleDpiValue(205, this);
  for (TAdvEdit* Input : {TitleInput, CommentsInput, IdentifierInput, AuthorInput, FilesInput, LocationInput})
    if (Input != nullptr) Input->SetWidth(InputWidth);
  if (TypeInput != nullptr) TypeInput->SetWidth(InputWidth);
  if (FormulaEntryInput == nullptr || FormulaFileInput == nullptr || FormulaFileLabel == nullptr) return;
  const int32_t Half = (Width - ScaleDpiValue(231, this)) / 2;
  FormulaEntryInput->SetWidth(Half);
  FormulaFileLabel->SetLeft(Half + ScaleDpiValue(95, this));
  FormulaFileInput->SetLeft(Half + ScaleDpiValue(116, this));
  FormulaFileInput->SetWidth(Half);
}

// --- the editor's entry search ---------------------------------------------------

namespace {

// The editor's side of its dialog: selections go to the editor's entry.
class TFindEntriesEditorLink : public TComponent {
public:
  // Find owns the link, so the link lives as long as the dialog whose FOnSelect points to it.
  TFindEntriesEditorLink(TFindEntriesForm* Find, TEditForm* Editor) : TComponent(Find), FEditor(Editor) {}
  void Select(TObject* Sender) {
    if (auto* Find = dynamic_cast<TFindEntriesForm*>(Sender)) FEditor->GoToEntry(Find->GetSelectedEntry());
  }

  // Reuses Existing if it is a find dialog; null or a form of another class leads to a new one.
  // Mode and link are set up only once, while the type and text are renewed at each call.
  static TCustomForm* Show(TEditForm* Editor, TCustomForm* Existing) {
    auto* Find = dynamic_cast<TFindEntriesForm*>(Existing);
    if (Find == nullptr) {
      // The editor frees its dialog when it is freed itself.
      Find = CreateForm<TFindEntriesForm>(Editor);
      Find->SetMode(feEditor);
      auto* Link = new TFindEntriesEditorLink(Find, Editor);
      Find->FOnSelect = TNotifyEvent(Link, &TFindEntriesEditorLink::Select);
    }
    if (Editor->GetFileType() != nullptr) Find->SetFileType(Editor->GetFileType());
    // A copy of the text as it is now. Later edits are not searched until the editor calls Show
    // again.
    Find->FEditorText = Editor->Edit != nullptr ? Editor->Edit->GetText() : std::string();
    Find->Show();
    return Find;
  }

private:
  // Not owned; the editor owns the dialog, which in turn owns this link.
  TEditForm* FEditor;
};

}  // namespace

// The editor opens the dialog through this hook, so this must run before the editor's entry search
// can use it.
void RegisterEditorFindEntries() {
  TEditorFindEntriesHook Hook;
  Hook.Show = &TFindEntriesEditorLink::Show;
  SetEditorFindEntriesHook(Hook);
}
