#pragma once
// The formula editor (module FormEditor): a document window that edits one
// text file (formulas, colorings, transformations, class libraries,
// parameter and gradient files, or any other text) in the editor pack's
// text control with the formula language's highlighter, keeps a list of the
// file's entries with the one around the caret shown, saves through a safe
// file stream and checks the syntax of class libraries.
//
// The rules that need no window (which file types the editor knows and how
// it highlights and files them, the entry around the caret, entry
// positions, the status texts, the comparison of file names, the writing of
// the text) are plain functions, so that tests reach them without a display.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "general/GenFileTypes.h"
#include "platform/vcl/SynEdit.h"
#include "ui/FormDocument.h"
#include "ui/UiFormulaHighlighter.h"
#include "ui/UiShellHooks.h"

class TAdvComboBox;
class TAdvLabel;
class TAdvSpeedButton;
class TAdvStatusBar;
class TAdvToolBar;
class TFindDialog;
class TPopupMenu;
class TPrintDialog;
class TPrinterSetupDialog;
class TReplaceDialog;
class TSaveDialog;
class TTimer;

class TEditForm;

// ------------------------------------------------------------ plain rules

// The root type of FileType when it is one the editor highlights and lists
// entries of (parameters, gradients, transformations, formulas, colorings,
// class libraries); nullptr for any other type and for none.
const TFileType* EditorRootFileType(const TFileType* FileType);
// The highlighting of a root type: the parameter files' for parameter and
// gradient files, the formula language's for the others.
TSynKxFileType EditorHighlightKind(const TFileType* Root);
// The save dialog's filter index (1-based) of a root type: transformation,
// formula, coloring, class library, parameter, gradient files 1 to 6, any
// other (or none) 7, the "Any File" pair.
int32_t EditorSaveFilterIndex(const TFileType* Root);
// The save dialog's filter: seven pairs of description and pattern in the
// order of EditorSaveFilterIndex.
extern const char* const EditorSaveFilter;

// File names compared folding ASCII letters only.
bool SameEditorFileName(const std::string& A, const std::string& B);


// The name GoToEntry looks up: a leading "class " (exact case) dropped.
std::string EditorEntryLookupName(const std::string& Name);
// The packed 0-based position of the header of the entry Name (compared
// without case) in Text; false when Text has no such entry.
bool FindEditorEntry(const std::string& Text, const std::string& Name, int32_t& Position);
// The names of Text's entries as the entry list shows them ("class " before
// a class entry's name; comment entries left out), each with its header's
// 0-based line, in the text's order.
struct TEditorEntryName {
  std::string Name;
  int32_t Line = 0;
};
std::vector<TEditorEntryName> EditorEntryNames(const std::string& Text);

// Whether Text occurs in Line with no ";" before its first occurrence.
bool ContainsOutsideComment(std::string_view Line, std::string_view Text);

// The state that entry tracking keeps between scans.
struct TEditorEntryTracking {
  // 0-based line of the entry header found last.
  int32_t EntryLine = 0;
  // 0-based line from which the last scan ran upward; -1 forces a full scan.
  int32_t ScanLine = -1;
};
// What a tracking step tells the entry box.
struct TEditorTrackResult {
  // The box is to show Name (empty: the caret is in no entry).
  bool Show = false;
  std::string Name;
};
// Finds the entry around CaretLine (0-based) in Lines, scanning upward only
// as far as the state says is needed, for at most Budget.
TEditorTrackResult TrackEditorEntry(const TSynEditStringList& Lines, int32_t CaretLine, TEditorEntryTracking& State,
                                    std::chrono::milliseconds Budget = std::chrono::milliseconds(500));

// The four status panels' texts: row and column (1-based), modified or
// saved, insert or overwrite.
std::vector<std::string> EditorStatusTexts(TBufferCoord Caret, bool Modified, bool InsertMode);

// The largest file the formula editor opens (16 MB): larger ones are
// refused before anything is read, with a message that says so.
constexpr int64_t EditorFileSizeLimit = int64_t{16} << 20;

// The bytes of the file FileName for the formula editor. Raises EFOpenError
// with a message the user can read, before reading anything, for a file
// that is missing or cannot be opened, a folder, what is not a regular file
// (a pipe or device, which would hold the window while it waits), and a
// file over EditorFileSizeLimit; EReadError for a read that fails (no part
// of a file is ever taken for the whole).
std::string ReadEditorFile(const std::string& FileName);

// Writes Lines to Path (each ending in CR LF) through a safe file stream,
// which replaces the target only when complete, and tells the file manager
// that the file changed. Raises the stream's errors; the target then keeps
// its bytes.
void WriteEditorFile(const TSynEditStringList& Lines, const std::string& Path);

// ------------------------------------------------------- editing commands
//
// The editing commands work on the text control alone, so that tests reach
// them with a control made in code.

// Inserts Text in place of Edit's selection. A CR (or LF, or CR LF) starts
// a new line that takes the indentation (blanks and tabs) of the line where
// the selection starts; "||" stands for one literal bar; a single "|" marks
// where the caret goes (else it stays at the end of the inserted text). The
// literal bar counts as one character, so the caret lands where the marker
// stands in the inserted text whatever bars come before it.
void InsertMarkedText(TSynEdit& Edit, std::string_view Text);

// Comments ("; " before each line) or uncomments the selection's lines,
// where a selection that ends in column 1 of a later line leaves that line
// out; uncommenting removes the ";" and the blanks before it, and the
// character after it as well when every commented line has a blank or tab
// there. The lines are replaced whole, as one undo step after a group
// break; the caret stays where it was.
void CommentEditorLines(TSynEdit& Edit, bool Uncomment);

// The first line (1-based), from StartLine forward or backward, that holds
// Text outside strings and comments: before its first occurrence there is
// no ";" and an even number of double quotes. False (Line = StartLine) when
// none does.
bool FindInEditorLines(const TSynEditStringList& Lines, std::string_view Text, int32_t StartLine, bool Backward,
                       int32_t& Line);
// Moves the caret to column 1 of the next (previous) section label or entry
// boundary: forward the nearer of a ":" below the caret line and a "}" from
// the caret line on, backward the nearer of a ":" above it and a "{" from
// the caret line up. The selection goes.
void GoToEditorSection(TSynEdit& Edit, bool Backward);

// The caret to column 1 of the line that Number names (clipped to the
// text). Text that is no number raises EConvertError and leaves the caret.
void GoToEditorLine(TSynEdit& Edit, const std::string& Number);

// The run of ASCII letters and digits that ends at the caret ("_" and any
// other character end it); empty when the caret is beyond the line's end.
std::string CompletionWord(TSynEdit& Edit);

// What the new-entry dialog answers.
struct TEditorNewEntry {
  std::string Title;
  // A symmetry, or "INSIDE" / "OUTSIDE"; empty for none.
  std::string Suffix;
  bool InsertComments = true;
  bool GlobalSection = true;
};
// The name of a new entry titled Title: MakeEntryName of it, followed by 1,
// 2, 3 ... when Text already has an entry of that name.
std::string NewEntryName(const std::string& Text, const std::string& Title);
// The text a new entry Name of the kind of RootType (a transformation, a
// coloring algorithm, else a fractal formula) inserts: a line break, then
// its header, the kind's commented sections and "}", each line ending in
// CR LF. Comment lines go without InsertComments, the global section
// without GlobalSection.
std::string NewEntrySkeleton(TFileTypeId RootType, const std::string& Name, const TEditorNewEntry& Entry);
// Puts Skeleton after the last line with text (another line break first
// unless that is line 1; at line 1 when only line 1 may have text).
void InsertNewEntry(TSynEdit& Edit, const std::string& Skeleton);

// The modal dialogs of template completion and New Entry. Empty members
// stand for the program's dialogs (the templates chooser and the new
// formula dialog, owned by the editor); tests answer them without a
// display.
struct TEditorCommandDialogs {
  // The chooser of the templates beginning with Pattern; true, with the
  // chosen template's text, for OK.
  std::function<bool(TEditForm* Editor, const std::string& Pattern, std::string& Template)> ChooseTemplate;
  // The new-entry dialog for a root file type; true, with its answers, for
  // OK.
  std::function<bool(TEditForm* Editor, TFileTypeId FileType, TEditorNewEntry& Entry)> AskNewEntry;
};
// Installs Dialogs; answers the ones installed before.
TEditorCommandDialogs SetEditorCommandDialogs(TEditorCommandDialogs Dialogs);

// --------------------------------------------------------------- the window

// The item lists of the Insert menu whose commands the window's code binds
// by name: each KX_M(NAME) stands for the item NAME_Item and its handler
// NAME_ItemClick, in menu order.
#define KX_EDITOR_INSERT_COMMANDS(KX_M)                                                              \
  KX_M(IF_ENDIF) KX_M(ELSEIF) KX_M(ELSE) KX_M(WHILE) KX_M(REPEAT) KX_M(PIXEL) KX_M(RANDOM)           \
  KX_M(MAXITER) KX_M(NUMITER) KX_M(INDEX) KX_M(Z) KX_M(SCREENMAX) KX_M(WIDTH) KX_M(HEIGHT)           \
  KX_M(SCREENPIXEL) KX_M(X) KX_M(Y) KX_M(CENTER) KX_M(MAGN) KX_M(ANGLE) KX_M(RANDOMRANGE)            \
  KX_M(COMPLEX) KX_M(FLOAT) KX_M(INT) KX_M(BOOL) KX_M(COMPLEXA) KX_M(FLOATA) KX_M(INTA) KX_M(BOOLA)  \
  KX_M(ADD) KX_M(SUB) KX_M(MUL) KX_M(DIV) KX_M(POW) KX_M(MOD) KX_M(NEG) KX_M(EQ) KX_M(NEQ)           \
  KX_M(LESS) KX_M(LESSEQ) KX_M(MORE) KX_M(MOREEQ) KX_M(AND) KX_M(OR) KX_M(NOT) KX_M(SQRMOD)          \
  KX_M(PAREN) KX_M(SQR) KX_M(SQRT) KX_M(LOG) KX_M(EXP) KX_M(ABS) KX_M(CABS) KX_M(SIN) KX_M(ASIN)     \
  KX_M(SINH) KX_M(ASINH) KX_M(COS) KX_M(ACOS) KX_M(COSH) KX_M(ACOSH) KX_M(TAN) KX_M(ATAN)            \
  KX_M(TANH) KX_M(ATANH) KX_M(COTAN) KX_M(COTANH) KX_M(ATAN2) KX_M(REAL) KX_M(IMAG) KX_M(ROUND)      \
  KX_M(TRUNC) KX_M(FLOOR) KX_M(CEIL) KX_M(CONJ) KX_M(FLIP) KX_M(PRINT) KX_M(RANDOMF) KX_M(BAILOUT)   \
  KX_M(DEFAULT) KX_M(GLOBAL) KX_M(FINAL) KX_M(INIT) KX_M(LOOP) KX_M(SWITCH) KX_M(TRANSFORM)
// The Insert menu's separators and submenus (no handlers).
#define KX_EDITOR_INSERT_HOLDERS(KX_M)                                                            \
  KX_M(N24) KX_M(N10) KX_M(N9) KX_M(PredefinedItem) KX_M(N12) KX_M(N13) KX_M(N39)                 \
  KX_M(VariableItem) KX_M(N40) KX_M(OperatorItem) KX_M(OpArithItem) KX_M(N28) KX_M(OpBoolItem)    \
  KX_M(N21) KX_M(N11) KX_M(FunctionItem) KX_M(FnArithItem) KX_M(FnGonioItem) KX_M(N30) KX_M(N31)  \
  KX_M(N22) KX_M(N23) KX_M(FnConvItem) KX_M(N29) KX_M(N32) KX_M(N41) KX_M(LabelItem)

// The entry-search dialog seen from the editor (made by the module that
// builds it); the editor frees it when it is freed itself.
struct TEditorFindEntriesHook {
  // Shows the dialog for Editor (editor mode over its text and file type,
  // its selections going to GoToEntry); answers the dialog, which the
  // editor keeps until the dialog is removed.
  TCustomForm* (*Show)(TEditForm* Editor, TCustomForm* Existing) = nullptr;
};
// Installs Hook (answers the one before); the Find Formulas commands are
// disabled while none is installed.
TEditorFindEntriesHook SetEditorFindEntriesHook(TEditorFindEntriesHook Hook);

// What a drop from the browser names: a file or entries of one file.
struct TEditorDrop {
  std::string FileName;
  std::string EntryName;
  const TFileType* FileType = nullptr;
};
// Reads a drag object of the browser; false for any other object. Installed
// by the module that defines the browser's drag object.
using TEditorDropReader = bool (*)(TObject* Source, TEditorDrop& Drop);
TEditorDropReader SetEditorDropReader(TEditorDropReader Reader);

class TEditForm : public TDocumentForm {
public:
  explicit TEditForm(TComponent* Owner);
  ~TEditForm() override;

  // --- module-level operations
  // A new untitled window for FileType (nullptr: plain text), shown.
  static TEditForm* NewEditWindow(const TFileType* FileType);
  // The first editor among the screen's forms whose file is FileName
  // (without ASCII case); nullptr when none.
  static TEditForm* FindEditWindow(const std::string& FileName);
  // The window of FileName (an open one, or a new one that loads it),
  // restored, shown and focused.
  static TEditForm* OpenEditWindow(const std::string& FileName);
  // As OpenEditWindow; an open window first offers to revert to the saved
  // file.
  static TEditForm* OpenEditWindowChecked(const std::string& FileName);

  // --- the document
  void LoadFile(const std::string& FileName);
  void SetFileName(const std::string& FileName);
  void SetFileType(const TFileType* FileType);
  const std::string& GetEditFileName() const { return FFileName; }
  const TFileType* GetFileType() const { return FFileType; }
  bool GetUntitled() const { return FUntitled; }
  TSynKorvexalinthSyn* GetHighlighter() const { return FHighlighter; }
  // Writes the text to Path; unless Copy, the document then takes Path as
  // its file and counts as saved. A failed write leaves all as it was.
  void SaveTo(const std::string& Path, bool Copy);

  // --- positions and entries
  bool GoToEntry(const std::string& Name);
  void GoToPosition(int32_t Position);
  int32_t GetCaretPosition() const;
  void TrackCurrentEntry();
  void FillEntryList();

  // --- editing commands
  // InsertMarkedText on the text control.
  void InsertText(const std::string& Text);
  // The replace dialog's text (nothing when empty) searched forward from
  // the selection's start (end) to the end of the text, never wrapping,
  // with its match-case and whole-word options; the match is selected.
  bool SearchNext(bool FromSelectionStart);
  // Replaces the match at the selection's start by the replace dialog's
  // replacement and selects the next match; false when there was none.
  bool ReplaceOnce();
  // ReplaceOnce until it finds nothing; whether the first one found.
  bool ReplaceAll();
  void CommentLines(bool Uncomment);
  void GoToSection(bool Backward);
  bool FindInLines(const std::string& Text, int32_t StartLine, bool Backward, int32_t& Line);

  // --- refreshes
  void UpdateStatus();
  void ApplyEditorSettings(TObject* Sender = nullptr);
  void UpdatePasteState(TObject* Sender = nullptr);

  // --- the document window's operations
  void Assign(const TPersistent* Source) override;
  void Duplicate() override;
  TAdvToolBar* GetToolBar() override { return ToolBar; }
  void SetupStatusPanels() override;
  bool SaveDocument(TSaveToFileOptions Options) override;
  void ShowHelp() override;

  // --- handlers the form definition binds
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void EditChange(TObject* Sender);
  void EditStatusChange(TObject* Sender);
  void UpdateFormulaTimerTimer(TObject* Sender);
  void FormulaInputDroppingDown(TObject* Sender);
  void FormulaInputCloseUp(TObject* Sender);
  void EditDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void EditDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void HelpButtonClick(TObject* Sender);
  void FindFormulasItemClick(TObject* Sender);
  void CheckClassSyntaxItemClick(TObject* Sender);
  // The editing commands (their behaviour comes with the editor's commands).
  void PrinterSetupItemClick(TObject* Sender);
  void PrintItemClick(TObject* Sender);
  void UndoItemClick(TObject* Sender);
  void RedoItemClick(TObject* Sender);
  void CutItemClick(TObject* Sender);
  void CopyItemClick(TObject* Sender);
  void PasteItemClick(TObject* Sender);
  void DeleteItemClick(TObject* Sender);
  void SelectAllItemClick(TObject* Sender);
  void FindItemClick(TObject* Sender);
  void ReplaceItemClick(TObject* Sender);
  void GoToLineNumberItemClick(TObject* Sender);
  void PreviousSectionItemClick(TObject* Sender);
  void NextSectionItemClick(TObject* Sender);
  void IndentItemClick(TObject* Sender);
  void OutdentItemClick(TObject* Sender);
  void CommentItemClick(TObject* Sender);
  void UncommentItemClick(TObject* Sender);
  void NewEntryItemClick(TObject* Sender);
  void CompleteItemClick(TObject* Sender);
  void FindDialogClose(TObject* Sender);
  void FindDialogFind(TObject* Sender);
  void ReplaceDialogClose(TObject* Sender);
  void ReplaceDialogFind(TObject* Sender);
  void ReplaceDialogReplace(TObject* Sender);
#define KX_EDITOR_HANDLER(Name) void Name##_ItemClick(TObject* Sender);
  KX_EDITOR_INSERT_COMMANDS(KX_EDITOR_HANDLER)
#undef KX_EDITOR_HANDLER

  // --- components (the form definition's, in its order; the status bar,
  // first of them, is the document base's)
  TSynEdit* Edit = nullptr;
  TAdvToolBar* ToolBar = nullptr;
  TAdvSpeedButton* HelpButton = nullptr;
  TAdvSpeedButton* FindFormulasButton = nullptr;
  TAdvLabel* FormulaLabel = nullptr;
  TAdvLabel* FindFormulasLabel = nullptr;
  TAdvLabel* HelpLabel = nullptr;
  TAdvSpeedButton* CutButton = nullptr;
  TAdvLabel* CutLabel = nullptr;
  TAdvSpeedButton* CopyButton = nullptr;
  TAdvLabel* CopyLabel = nullptr;
  TAdvSpeedButton* PasteButton = nullptr;
  TAdvLabel* PasteLabel = nullptr;
  TAdvSpeedButton* UndoButton = nullptr;
  TAdvSpeedButton* RedoButton = nullptr;
  TAdvLabel* RedoLabel = nullptr;
  TAdvLabel* UndoLabel = nullptr;
  TAdvLabel* SaveLabel = nullptr;
  TAdvSpeedButton* SaveButton = nullptr;
  TAdvComboBox* FormulaInput = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem* FileMenu = nullptr;
  TMenuItem* CheckClassSyntaxItem = nullptr;
  TMenuItem* PrintDivider = nullptr;
  TMenuItem* PrinterSetupItem = nullptr;
  TMenuItem* PrintItem = nullptr;
  TMenuItem* EditMenu = nullptr;
  TMenuItem* UndoItem = nullptr;
  TMenuItem* RedoItem = nullptr;
  TMenuItem* N6 = nullptr;
  TMenuItem* CutItem = nullptr;
  TMenuItem* CopyItem = nullptr;
  TMenuItem* PasteItem = nullptr;
  TMenuItem* DeleteItem = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* SelectAllItem = nullptr;
  TMenuItem* N25 = nullptr;
  TMenuItem* FindItem = nullptr;
  TMenuItem* ReplaceItem = nullptr;
  TMenuItem* GoToLineNumberItem = nullptr;
  TMenuItem* N8 = nullptr;
  TMenuItem* FindFormulasItem = nullptr;
  TMenuItem* N14 = nullptr;
  TMenuItem* PreviousSectionItem = nullptr;
  TMenuItem* NextSectionItem = nullptr;
  TMenuItem* N26 = nullptr;
  TMenuItem* IndentItem = nullptr;
  TMenuItem* OutdentItem = nullptr;
  TMenuItem* N16 = nullptr;
  TMenuItem* CommentItem = nullptr;
  TMenuItem* UncommentItem = nullptr;
  TMenuItem* InsertMenu = nullptr;
  TMenuItem* NewEntryItem = nullptr;
  TMenuItem* CompleteItem = nullptr;
  TMenuItem* ASSIGN_Item = nullptr;
#define KX_EDITOR_FIELD(Name) TMenuItem* Name##_Item = nullptr;
  KX_EDITOR_INSERT_COMMANDS(KX_EDITOR_FIELD)
#undef KX_EDITOR_FIELD
#define KX_EDITOR_FIELD(Name) TMenuItem* Name = nullptr;
  KX_EDITOR_INSERT_HOLDERS(KX_EDITOR_FIELD)
#undef KX_EDITOR_FIELD
  TSaveDialog* SaveDialog = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* PopupUndoItem = nullptr;
  TMenuItem* PopupRedoItem = nullptr;
  TMenuItem* N19 = nullptr;
  TMenuItem* PopupCutItem = nullptr;
  TMenuItem* PopupCopyItem = nullptr;
  TMenuItem* PopupPasteItem = nullptr;
  TMenuItem* N33 = nullptr;
  TMenuItem* PopupCompleteItem = nullptr;
  TMenuItem* N17 = nullptr;
  TMenuItem* PopupIndentItem = nullptr;
  TMenuItem* PopupOutdentItem = nullptr;
  TMenuItem* N27 = nullptr;
  TMenuItem* PopupCommentItem = nullptr;
  TMenuItem* PopupUncommentItem = nullptr;
  TMenuItem* N20 = nullptr;
  TMenuItem* PopupFindItem = nullptr;
  TMenuItem* PopupReplaceItem = nullptr;
  TMenuItem* N18 = nullptr;
  TMenuItem* PopupFindFormulasItem = nullptr;
  TMenuItem* N34 = nullptr;
  TMenuItem* PopupNewFormulaItem = nullptr;
  TTimer* UpdateFormulaTimer = nullptr;
  TPrintDialog* PrintDialog = nullptr;
  TPrinterSetupDialog* PrinterSetupDialog = nullptr;
  TFindDialog* FindDialog = nullptr;
  TReplaceDialog* ReplaceDialog = nullptr;
  TSynEditPrint* EditPrinter = nullptr;

protected:
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  // Without a form definition (no display): the status bar, the text
  // control, the entry box, the find and replace dialogs and the timer,
  // made in code.
  void BuildWithoutDefinition();
  bool Destroying() const;
  void RestartTimer();
  void SetEntryBoxName(const std::string& Name);
  // The information that the search text was not found.
  void NotFound(const std::string& Text);

  TEditorEntryTracking FTracking;
  bool FUntitled = true;
  std::string FFileName;
  TCustomForm* FFindForm = nullptr;
  TSynKorvexalinthSyn* FHighlighter = nullptr;
  const TFileType* FFileType = nullptr;
  bool FListening = false;
};

// The syntax check's listener: the resolver's warnings become warnings of
// the error manager for the editor window.
class TCheckSyntaxListener;

// Fills the formula library's editor operations (new, open, find windows,
// go to entries and positions) with the editor's; the program's start runs
// it once.
void RegisterEditorOperations();
