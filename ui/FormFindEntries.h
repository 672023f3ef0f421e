#pragma once
// The entry search (module FormFindEntries): in editor mode the entries of
// one formula editor's text, in browser mode the entries of every file of
// one type in a folder (optionally with its subfolders). Each entry is
// tested against the criteria typed in (title, comments, identifier, and
// for parameter files author, formula file and formula entry; class
// entries must derive from a given base class); hits are listed with their
// rating overlay, and the selected hit is reported to the owner.
//
// The rules that need no window (the derivation test, the criteria, the
// folder walk, the columns and their stored widths) are plain functions
// and a search object the dialog drives, so that tests reach them without
// a display. The search runs on the main thread and yields to pending
// events before each file and after each entry.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "entries/CompEntries.h"
#include "general/GenFileTypes.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvCheckBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvImageList;
class TAdvLabel;
class TAdvListView;
class TAdvPanel;
class TAdvStatusBar;
class TButton;
class TEntryCollection;

enum TFindEntriesMode : uint8_t { feEditor, feBrowser };

// The types of the type list, by position (also the hits' image index).
constexpr TFileTypeId FindEntriesTypes[6] = {fiParameters, fiGradient, fiTransform, fiFormula, fiColoring, fiClass};
// The position of a type in the list (its root type's); -1 for none.
int32_t FindEntriesTypeIndex(const TFileType* FileType);
// "%s files (%s)": the type's name and its masks joined by "; ", every "*"
// removed.
std::string FindEntriesTypeDescription(const TFileType* FileType);

// A criterion passes when it is empty or occurs in Value without regard to
// case (ASCII letters folded).
bool FindEntriesTextPasses(const std::string& Criterion, const std::string& Value);

// Whether the class entry Entry of FileName derives from BaseClass (a
// reference: file name, ":", entry name). True for an empty BaseClass;
// false for an entry without a title of its own (untitled classes are never
// listed). The entry's own reference (FileName without its folder) equal to
// BaseClass (without case) gives true; otherwise its chain of base classes
// is followed through the formula folders: a reference seen before (a
// loop), a missing file or entry and an empty base end it with false.
bool IsDerivedFromClass(TEntryData* Entry, const std::string& FileName, const std::string& BaseClass);

// What the user typed in, as the search tests it.
struct TFindEntriesCriteria {
  std::string Title, Comments, Identifier;
  // Parameter files only.
  std::string Author, FormulaEntry;
  // The formula file filter with every "*" removed.
  std::string FormulaFile;
  // The reference class entries must derive from; empty for none.
  std::string BaseClass;
};

// One hit as the list shows it.
struct TFindEntriesHit {
  std::string Title, Name, Comment;
  // Parameter files only.
  std::string Author;
  TDateTime Date = 0;
  // The file (empty in editor mode).
  std::string FileName;
  // 0 recommended, 1 not recommended, -1 none.
  int32_t Overlay = -1;
};

// The search of one run: the dialog fills the criteria and the hooks,
// sets Stop when the user asks, and lists the hits.
class TEntriesSearch {
public:
  const TFileType* FileType = nullptr;
  TFindEntriesCriteria Criteria;
  // The file whose rating a hit of a collection without a file takes.
  std::string SelectedFile;
  // Before each file (its name without folder), after each entry: the
  // dialog's status and pending events. Either may set Stop.
  std::function<void(const std::string& Name)> OnFile;
  std::function<void()> OnEntry;
  std::function<void(const TFindEntriesHit& Hit)> OnHit;
  bool Stop = false;

  // Subfolders first (not entering symbolically linked folders, so a link
  // back up the tree ends), then the files of Folder matching Mask whose
  // name contains FileFilter (without case; every "*" removed first).
  void SearchFolder(const std::string& Folder, const std::string& Mask, bool SubFolders, const std::string& FileFilter);
  // One file through the file manager; an unreadable file gives nothing.
  void SearchFile(const std::string& Path);
  // Each entry of Collection; FileName empty in editor mode.
  void SearchCollection(TEntryCollection& Collection, const std::string& FileName);
  // Whether Entry passes (the search visitor's rules for the type).
  bool Matches(TEntryData& Entry);

private:
  void AddHit(TEntryData& Entry);
  std::string FCurrentFile;
};

// The columns after the first three: parameter files (browser mode) add
// "Author" and "Date" (80 pixels each), every type in browser mode adds
// "Location" (200 pixels); editor mode adds none.
struct TFindEntriesColumn {
  const char* Caption;
  int32_t Width;
};
std::vector<TFindEntriesColumn> FindEntriesExtraColumns(TFindEntriesMode Mode, TFileTypeId Type);
// The setting of column Column (1 and up) of the layout: "%sColumn%d" with
// "Editor" or "Browser"; in browser mode for a type other than parameter
// files, Location (column 3) is stored as 5, its number in the parameter
// layout.
std::string FindEntriesWidthKey(TFindEntriesMode Mode, TFileTypeId Type, int32_t Column);
// The sub-item of a hit that holds its location: 4 for parameter files, 2
// for the other types.
int32_t FindEntriesLocationSubItem(TFileTypeId Type);
// Rows compared for sorting: column 0 by caption, column 4 by the rows'
// dates (parameter files), the others by the sub-item of the column; texts
// without case; Descending negates.
int32_t CompareFindEntriesRows(TListItem* Item1, TListItem* Item2, int32_t Column, bool Descending);

// --- the dialog ------------------------------------------------------------------

class TFindEntriesForm : public TForm {
public:
  explicit TFindEntriesForm(TComponent* Owner);
  // FormDestroy while the components still exist.
  ~TFindEntriesForm() override;

  TFindEntriesMode GetMode() const { return FMode; }
  void SetMode(TFindEntriesMode Value);
  const TFileType* GetFileType() const { return FFileType; }
  void SetFileType(const TFileType* Value);
  bool GetTypeLocked() const { return FTypeLocked; }
  void SetTypeLocked(bool Value);
  // An existing folder: the location with subfolders; a file: its name and
  // folder, without subfolders.
  void SetLocation(const std::string& Path);

  // Set by the owner before the dialog shows.
  std::string FEditorText;
  std::string FBaseClass;
  TNotifyEvent FOnSelect;

  const std::string& GetSelectedEntry() const { return FSelectedEntry; }
  const std::string& GetSelectedFile() const { return FSelectedFile; }
  bool GetSearching() const { return FSearching; }
  bool GetCloseRequested() const { return FCloseRequested; }

  // The published components, in the form definition's order.
  TAdvPanel* LocationPanel = nullptr;
  TAdvLabel* LocationLabel = nullptr;
  TAdvLabel* FilesLabel = nullptr;
  TAdvLabel* TypeLabel = nullptr;
  TAdvEdit* LocationInput = nullptr;
  TAdvCheckBox* SubFoldersCheck = nullptr;
  TButton* BrowseButton = nullptr;
  TAdvEdit* FilesInput = nullptr;
  TAdvComboBox* TypeInput = nullptr;
  TAdvPanel* CriteriaPanel = nullptr;
  TAdvLabel* TitleLabel = nullptr;
  TAdvLabel* CommentsLabel = nullptr;
  TAdvLabel* IdentifierLabel = nullptr;
  TAdvLabel* AuthorLabel = nullptr;
  TAdvLabel* FormulaEntryLabel = nullptr;
  TAdvLabel* FormulaFileLabel = nullptr;
  TAdvEdit* TitleInput = nullptr;
  TAdvEdit* CommentsInput = nullptr;
  TAdvEdit* IdentifierInput = nullptr;
  TAdvButton* FindNowButton = nullptr;
  TAdvButton* StopButton = nullptr;
  TAdvButton* CloseButton = nullptr;
  TAdvEdit* AuthorInput = nullptr;
  TAdvEdit* FormulaEntryInput = nullptr;
  TAdvEdit* FormulaFileInput = nullptr;
  TAdvStatusBar* StatusBar = nullptr;
  TAdvListView* List = nullptr;
  TAdvImageList* Images = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FindNowButtonClick(TObject* Sender);
  void StopButtonClick(TObject* Sender);
  void CloseButtonClick(TObject* Sender);
  void BrowseButtonClick(TObject* Sender);
  void TypeInputClick(TObject* Sender);
  void ListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void ListColumnClick(TObject* Sender, TListColumn* Column);
  void ListCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int32_t Data, int32_t& Compare);
  void ListDblClick(TObject* Sender);

private:
  // Without a form definition (no display): the inputs, buttons, status
  // bar and list, made in code.
  void BuildWithoutDefinition();
  void BuildColumns();
  int32_t FindEntriesCriteriaHeight(bool Browser);
  void LoadColumnWidths();
  void SaveColumnWidths();
  void EnableInputs(bool Enabled);
  // After a search (also a failed one): the status, the inputs, a pending
  // close.
  void FinishSearch();
  void SetStatus(int32_t Panel, const std::string& Text);
  void AddHit(const TFindEntriesHit& Hit);
  TFileTypeId TypeId() const;

  bool FCloseRequested = false;
  std::string FSelectedEntry;
  std::string FSelectedFile;
  const TFileType* FFileType = nullptr;
  bool FTypeLocked = false;
  bool FStopRequested = false;
  TFindEntriesMode FMode = feEditor;
  bool FSearching = false;
  bool FSortAscending = true;
  int32_t FSortColumn = -1;
  std::string FTypeName;
  bool FCreated = false;
};

// The editor's entry search: installs the dialog as the formula editor's
// Find Formulas command (editor mode over the editor's text, its
// selections going to the editor's GoToEntry).
void RegisterEditorFindEntries();
