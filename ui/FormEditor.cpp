/*
 * Runs the formula editor's window: it loads, edits, saves and duplicates a text file and keeps
 * the menus, buttons, status bar and entry box in step with the caret and the text. Changes in the
 * editor control refresh the status at once, but the entry box waits for a timer that restarts
 * with each change, so the text is not scanned on every keystroke. Opening goes through
 * FindEditWindow first, so a file that already has a window is shown there instead of being loaded
 * twice. The file type, reduced to its root type, decides the highlighter, the untitled caption
 * and whether entries are handled at all. The last function hands these operations to the formula
 * library as callbacks.
 */
#include "ui/FormEditor.h"

#include <algorithm>
#include <filesystem>

#include "Cocoa/OVWindowExport.h"
#include "compiler/CompErrors.h"
#include "compiler/CompObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParserListener.h"
#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsStatus.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/OrvaneUtils.h"
#include "ui/UiClipboard.h"
#include "ui/UiFileHistory.h"
#include "ui/UiHelp.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

TEditorFindEntriesHook EditorFindEntries;

// Gives the last component of a path, for captions and messages: "a/b/c.txt" becomes "c.txt".
std::string EditorFileNamePart(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }
TEditorDropReader EditorDropReader = nullptr;

// The wait cursor for the scope (also when the scope raises).
class TEditorWaitCursor {
public:
  TEditorWaitCursor() { PushWaitCursor(); }
  ~TEditorWaitCursor() { PopWaitCursor(); }
  // Not copyable, because a copy's destructor would pop a wait cursor that was pushed only once.
  TEditorWaitCursor(const TEditorWaitCursor&) = delete;
  TEditorWaitCursor& operator=(const TEditorWaitCursor&) = delete;
};

// Accepts null because BuildWithoutDefinition makes neither menu items nor buttons, while the
// refresh methods run for such a window too.
void EnableItem(TMenuItem* Item, bool Enabled) {
  if (Item != nullptr) Item->SetEnabled(Enabled);
}
void EnableControl(TControl* Control, bool Enabled) {
  if (Control != nullptr) Control->SetEnabled(Enabled);
}

}  // namespace

// Answers the hook that was set before, so that a caller can put it back afterwards. FormCreate
// reads the hook once to enable the find commands, so windows made earlier keep the state they got
// then.
TEditorFindEntriesHook SetEditorFindEntriesHook(TEditorFindEntriesHook Hook) {
  TEditorFindEntriesHook Before = EditorFindEntries;
  EditorFindEntries = Hook;
  return Before;
}

// Swaps the reader that turns a drag source into a file name, file type and entry name, and
// answers the former one. While it is null, the editor accepts no drops.
TEditorDropReader SetEditorDropReader(TEditorDropReader Reader) {
  TEditorDropReader Before = EditorDropReader;
  EditorDropReader = Reader;
  return Before;
}

// The resolver's warnings, added for the editor window; shared with the
// resolver, which may keep it as long as it lives.
class TCheckSyntaxListener : public IParserListener {
public:
  explicit TCheckSyntaxListener(TEditForm* Editor) : FEditor(Editor) {}
  void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& /*Text*/) override {
    // The warning is filed under the editor window as its source, the same key that
    // CheckClassSyntaxItemClick passes to SetSource and FormDestroy to SourceDestroyed.
    GetErrorManager()->AddWarning(FEditor, Code, Position, FEditor->GetEditFileName());
  }

private:
  TEditForm* FEditor;
};

// ------------------------------------------------------------- construction

TEditForm::TEditForm(TComponent* Owner) : TDocumentForm(Owner) {
  // With a registered form loader the components come from the form definition; otherwise they are
  // made here, before OnCreate runs, since FormCreate already uses the editor and the entry box.
  if (FindFormLoader(typeid(TEditForm)) == nullptr) BuildWithoutDefinition();
}

TEditForm::~TEditForm() {
  // FormDestroy uses the window's own members.
  BeforeDestruction();
}

// Makes the smallest working set of components and binds the same handlers by hand. Each component
// is owned by the window, which frees it.
void TEditForm::BuildWithoutDefinition() {
  MakeStatusBar();
  FormulaInput = new TAdvComboBox(this);
  FormulaInput->SetName("FormulaInput");
  FormulaInput->SetParent(this);
  FormulaInput->SetStyle(csDropDownList);
  FormulaInput->OnCloseUp = TNotifyEvent(this, &TEditForm::FormulaInputCloseUp);
  FormulaInput->OnDroppingDown = TNotifyEvent(this, &TEditForm::FormulaInputDroppingDown);
  Edit = new TSynEdit(this);
  Edit->SetName("Edit");
  Edit->SetParent(this);
  Edit->SetAlign(alClient);
  Edit->OnChange = TNotifyEvent(this, &TEditForm::EditChange);
  Edit->OnStatusChange = TNotifyEvent(this, &TEditForm::EditStatusChange);
  FindDialog = new TFindDialog(this);
  FindDialog->OnClose = TNotifyEvent(this, &TEditForm::FindDialogClose);
  FindDialog->OnFind = TNotifyEvent(this, &TEditForm::FindDialogFind);
  ReplaceDialog = new TReplaceDialog(this);
  ReplaceDialog->OnClose = TNotifyEvent(this, &TEditForm::ReplaceDialogClose);
  ReplaceDialog->OnFind = TNotifyEvent(this, &TEditForm::ReplaceDialogFind);
  ReplaceDialog->OnReplace = TNotifyEvent(this, &TEditForm::ReplaceDialogReplace);
  UpdateFormulaTimer = new TTimer(this);
  // Off until something changes: RestartTimer or FormActivate switches it on, and the entry box
  // follows 300 milliseconds after the last change.
  UpdateFormulaTimer->SetEnabled(false);
  UpdateFormulaTimer->SetInterval(300);
  UpdateFormulaTimer->SetOnTimer(TNotifyEvent(this, &TEditForm::UpdateFormulaTimerTimer));
  OnCreate = TNotifyEvent(this, &TEditForm::FormCreate);
  OnDestroy = TNotifyEvent(this, &TEditForm::FormDestroy);
  OnActivate = TNotifyEvent(this, &TEditForm::FormActivate);
  OnClose = TCloseEvent(this, &TEditForm::FormClose);
  OnCloseQuery = TCloseQueryEvent(this, &TEditForm::FormCloseQuery);
}

// FindEditWindow asks this so that it does not hand out a window whose destruction has begun.
bool TEditForm::Destroying() const { return GetComponentState().Contains(csDestroying); }

void TEditForm::Notification(TComponent* Component, TOperation Operation) {
  TDocumentForm::Notification(Component, Operation);
  // The find window can be freed on its own. Clearing the pointer here keeps FormDestroy and
  // FindFormulasItemClick from using a freed form; it works because FindFormulasItemClick asked
  // for the notification.
  if (Operation == opRemove && Component == FFindForm) FFindForm = nullptr;
}

// Runs once the components exist. The highlighter and the listeners come first, then the untitled
// state, then the refreshes that read them; the stored window state is restored after the settings
// have been applied.
void TEditForm::FormCreate(TObject*) {
  SetToolBarKey("Editor\\ToolBar");
  FHighlighter = new TSynKorvexalinthSyn(this);
  if (TClipboardManager* Clipboard = GetClipboardManager())
    Clipboard->AddListener(TNotifyEvent(this, &TEditForm::UpdatePasteState));
  if (TUIConfigManager* Manager = GetUIConfigManager())
    Manager->AddListener(TNotifyEvent(this, &TEditForm::ApplyEditorSettings));
  // Remembers that the listeners were added, so that FormDestroy removes them once and does
  // nothing about them if creation never got this far.
  FListening = true;
  SetCaption(MakeUntitledName("File"));
  if (Edit != nullptr) Edit->GetGutter().SetWidth(ScaleDpiValue(24, this));
  FUntitled = true;
  FTracking.ScanLine = -1;
  EnableControl(FormulaInput, false);
  UpdatePasteState();
  ApplyEditorSettings();
  UpdateStatus();
  if (ShellCommands().RestoreFormState) ShellCommands().RestoreFormState(this);
  if (PopupReplaceItem != nullptr) PopupReplaceItem->SetShortCut(0);
  for (TMenuItem* Item : {PrintDivider, PrinterSetupItem, PrintItem})
    if (Item != nullptr) Item->SetVisible(false);
  // The entry search comes with its dialog.
  const bool CanFindEntries = EditorFindEntries.Show != nullptr;
  EnableItem(FindFormulasItem, CanFindEntries);
  EnableItem(PopupFindFormulasItem, CanFindEntries);
  EnableControl(FindFormulasButton, CanFindEntries);
}

// Cuts the links from objects that outlive the window: the find window, the clipboard and settings
// managers, and the error manager. A listener left behind would be called on a freed window.
void TEditForm::FormDestroy(TObject*) {
  if (FFindForm != nullptr) {
    TCustomForm* Find = FFindForm;
    // Cleared before Close, so that nothing running during the close finds the window through this
    // member.
    FFindForm = nullptr;
    Find->RemoveFreeNotification(this);
    Find->Close();
  }
  if (FListening) {
    if (TClipboardManager* Clipboard = GetClipboardManager())
      Clipboard->RemoveListener(TNotifyEvent(this, &TEditForm::UpdatePasteState));
    if (TUIConfigManager* Manager = GetUIConfigManager())
      Manager->RemoveListener(TNotifyEvent(this, &TEditForm::ApplyEditorSettings));
    FListening = false;
  }
  if (TErrorManager* Errors = GetErrorManager()) Errors->SourceDestroyed(this);
}

// ------------------------------------------------------ module operations

TEditForm* TEditForm::NewEditWindow(const TFileType* FileType) {
  // The history is set before the form is made, because FormCreate calls RestoreFormState while
  // the form is being created. OpenEditWindow keeps the same order with AddFile.
  GetFileHistoryManager()->ClearCurrent();
  auto* Window = CreateForm<TEditForm>(Application);
  Window->SetFileType(FileType);
  Window->Show();
  return Window;
}

// Searches the screen's forms and answers the first live editor with this file, or nullptr. Most
// ways to open, save or drop a file depend on it to avoid two windows on one file.
TEditForm* TEditForm::FindEditWindow(const std::string& FileName) {
  if (Screen == nullptr) return nullptr;
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I)
    if (auto* Editor = dynamic_cast<TEditForm*>(Screen->GetForm(I)))
      if (!Editor->Destroying() && SameEditorFileName(Editor->FFileName, FileName)) return Editor;
  return nullptr;
}

// Answers the existing window for the file or makes one and loads it. If loading raises, the new
// window is hidden and released and the exception goes on to the caller, so a normal return always
// carries a window.
TEditForm* TEditForm::OpenEditWindow(const std::string& FileName) {
  TEditForm* Window = FindEditWindow(FileName);
  if (Window == nullptr) {
    GetFileHistoryManager()->AddFile(FileName);
    Window = CreateForm<TEditForm>(Application);
    try {
      Window->LoadFile(FileName);
    } catch (...) {
      // A file that cannot be read leaves no empty window behind. Hidden
      // first: the window, shown as it was made, would otherwise own the
      // error's alert and be freed while the alert runs.
      Window->Hide();
      GetFileHistoryManager()->StoreFormState(Window);
      Window->Release();
      throw;
    }
  }
  // A window found minimized is restored first, so that the user sees the document that was asked
  // for.
  if (Window->GetWindowState() == wsMinimized) Window->SetWindowState(wsNormal);
  Window->Show();
  if (Window->Edit != nullptr && Window->Edit->CanFocus()) Window->Edit->SetFocus();
  return Window;
}

// Asks before going back to the saved text of a file that is already open. With Yes the file is
// read again and unsaved edits are lost; with No the text stays. Either way OpenEditWindow then
// finds that window and brings it up.
TEditForm* TEditForm::OpenEditWindowChecked(const std::string& FileName) {
  if (TEditForm* Window = FindEditWindow(FileName)) {
    if (ShellAlert("This document is already open: \r" + FileName + "\r\r" +
                       "Do you want to revert to the previously saved version?",
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, {}) == mrYes)
      Window->LoadFile(Window->FFileName);
  }
  return OpenEditWindow(FileName);
}

// ---------------------------------------------------------------- document

void TEditForm::LoadFile(const std::string& FileName) {
  TEditorWaitCursor Wait;
  // Read before anything in the window changes: if the file cannot be read, the exception leaves
  // the name, text and undo history as they were.
  const std::string Text = ReadEditorFile(FileName);
  SetFileName(FileName);
  Edit->GetLines().SetText(Text);
  // Without this, undo could step back into the text of the previously loaded file.
  Edit->ClearUndo();
  Edit->SetCaretXY({1, 1});
  Edit->SetModified(false);
  UpdateStatus();
  // The remembered scan line belongs to the former text, so it is reset before the entry at the
  // caret is looked up again.
  FTracking.ScanLine = -1;
  TrackCurrentEntry();
}

void TEditForm::SetFileName(const std::string& FileName) {
  FFileName = FileName;
  const std::string Ext = std::filesystem::path(FileName).extension().string();
  // The type follows the extension. A name without one counts as plain text, with no highlighter
  // and a disabled entry box.
  SetFileType(Ext.empty() ? nullptr : GetFileTypes().FindByExtension(Ext));
  // Must follow SetFileType, which gives a still untitled window a new untitled caption when its
  // type changes.
  SetCaption(EditorFileNamePart(FileName));
  FUntitled = false;
  // The qualified call reaches the base form's method; without the qualifier this method would
  // call itself without end.
  TCustomForm::SetFileName(FileName);
  if (OVHandle Window = GetWindowHandle()) ObjectSetStringProp(Window, prWindowFileName, FileName);
}

void TEditForm::SetFileType(const TFileType* FileType) {
  // Types are compared by their root, so two types with the same root leave the caption and
  // highlighter untouched. Only the entry box's state is set on every call.
  const TFileType* Root = EditorRootFileType(FileType);
  if (Root != FFileType) {
    FFileType = Root;
    if (Root != nullptr) {
      if (FUntitled) SetCaption(MakeUntitledName(Root->Name));
      if (FHighlighter != nullptr) FHighlighter->SetFileKind(EditorHighlightKind(Root));
      if (Edit != nullptr) Edit->SetHighlighter(FHighlighter);
      EnableItem(NewEntryItem, Root->Id != fiClass);
    } else {
      if (Edit != nullptr) Edit->SetHighlighter(nullptr);
      // No entries to add to plain text.
      EnableItem(NewEntryItem, false);
    }
  }
  EnableControl(FormulaInput, FFileType != nullptr);
}

// Writes the text to Path. If writing raises, the modified flag and the file name stay as they
// were. A copy stops after writing, so the window keeps its own name and still counts as modified
// if it was.
void TEditForm::SaveTo(const std::string& Path, bool Copy) {
  {
    TEditorWaitCursor Wait;
    WriteEditorFile(Edit->GetLines(), Path);
  }
  if (Copy) return;
  // Cleared before UpdateStatus, which shows the flag in the status bar and passes it to the
  // native window.
  Edit->SetModified(false);
  SetFileName(Path);
  UpdateStatus();
  GetFileHistoryManager()->ChangeFile(this, Path, "", "");
}

// Saves straight to the known file, or asks for a name when there is none, when the options demand
// it, or for a copy. Answers false only when the user cancels the dialog; FormCloseQuery and the
// syntax check stop on that. A failed write raises instead.
bool TEditForm::SaveDocument(TSaveToFileOptions Options) {
  std::string Path = FFileName;
  const bool Copy = Options.Contains(sfSaveAsCopy);
  if (Path.empty() || Options.Contains(sfPromptForName) || Copy) {
    std::string TypeName = "Text", Extension = "txt", Folder;
    TConfigManager* Config = GetConfigManager();
    if (FFileType != nullptr) {
      TypeName = FFileType->Name;
      // Drops the first character of the extension and keeps at most three after it: ".txt" gives
      // "txt".
      Extension = FFileType->GetDefaultExtension()->Extension.substr(1, 3);
      if (Config != nullptr) Folder = Config->GetFolder()->GetFolder(FFileType->Folder);
    } else if (Config != nullptr) {
      Folder = Config->GetFolder()->GetFolder(foOpen);
    }
    SaveDialog->SetTitle(Format("Save %s File", {TypeName}));
    SaveDialog->SetDefaultExt(Extension);
    SaveDialog->SetInitialDir(Folder);
    SaveDialog->SetFilterIndex(EditorSaveFilterIndex(FFileType));
    SaveDialog->SetFileName(Copy ? GetCopyName(GetCaption()) : Path);
    if (!SaveDialog->Execute()) return false;
    Path = SaveDialog->GetFileName();
  }
  SaveTo(Path, Copy);
  return true;
}

// ------------------------------------------------------ positions, entries

bool TEditForm::GoToEntry(const std::string& Name) {
  int32_t Position = 0;
  // Position is used only after a successful search; an unknown name leaves caret and scrolling
  // alone and answers false.
  if (!FindEditorEntry(Edit->GetText(), Name, Position)) return false;
  GoToPosition(Position);
  // One line of context above the header.
  Edit->SetTopLine(std::max(1, Edit->GetCaretY() - 2));
  return true;
}

void TEditForm::GoToPosition(int32_t Position) {
  const TBufferCoord Coord{EditorPositionColumn(Position) + 1, EditorPositionLine(Position) + 1};
  Edit->SetSelection(Coord, Coord);
  Edit->SetCaretXY(Coord);
}

int32_t TEditForm::GetCaretPosition() const { return PackEditorPosition(Edit->GetCaretY() - 1, Edit->GetCaretX() - 1); }

// Cuts the box down to this one name. When it already holds just that name the items are left
// alone; a full list left by FillEntryList is replaced.
void TEditForm::SetEntryBoxName(const std::string& Name) {
  if (FormulaInput == nullptr) return;
  TComboBoxStrings& Items = FormulaInput->GetItems();
  if (Items.GetCount() == 1) {
    if (Items.Get(0) != Name) {
      Items.Clear();
      Items.Add(Name);
    }
  } else {
    Items.Clear();
    Items.Add(Name);
  }
  FormulaInput->SetItemIndex(0);
}

void TEditForm::TrackCurrentEntry() {
  if (FFileType == nullptr || Edit == nullptr) return;
  // FTracking carries the state from one scan to the next. The box changes only when the result
  // says so, which keeps the present name otherwise.
  const TEditorTrackResult Result = TrackEditorEntry(Edit->GetLines(), Edit->GetCaretY() - 1, FTracking);
  if (Result.Show) SetEntryBoxName(Result.Name);
}

void TEditForm::FillEntryList() {
  if (FFileType == nullptr || FormulaInput == nullptr) return;
  const std::vector<TEditorEntryName> Names = EditorEntryNames(Edit->GetText());
  const int32_t Caret = Edit->GetCaretY() - 1;
  std::string Nearest;
  int32_t NearestLine = -1;
  for (const TEditorEntryName& Entry : Names)
    if (Entry.Line <= Caret && Entry.Line >= NearestLine) {
      NearestLine = Entry.Line;
      Nearest = Entry.Name;
    }
  TComboBoxStrings& Items = FormulaInput->GetItems();
  Items.Clear();
  FormulaInput->SetSorted(true);
  for (const TEditorEntryName& Entry : Names) Items.Add(Entry.Name);
  // Sorting moves the entries, so the nearest one is looked up again by name rather than by its
  // place in the text. With the caret above the first entry, the first item in the sorted list is
  // selected.
  int32_t Index = NearestLine >= 0 ? Items.IndexOf(Nearest) : -1;
  FormulaInput->SetItemIndex(Index >= 0 ? Index : 0);
}

// ---------------------------------------------------------------- refreshes

void TEditForm::UpdateStatus() {
  if (Edit == nullptr) return;
  const bool CanUndo = Edit->CanUndo(), CanRedo = Edit->CanRedo(), Selected = Edit->GetSelAvail();
  EnableItem(UndoItem, CanUndo);
  EnableItem(PopupUndoItem, CanUndo);
  EnableControl(UndoButton, CanUndo);
  EnableItem(RedoItem, CanRedo);
  EnableItem(PopupRedoItem, CanRedo);
  EnableControl(RedoButton, CanRedo);
  for (TMenuItem* Item : {CutItem, PopupCutItem, CopyItem, PopupCopyItem, DeleteItem}) EnableItem(Item, Selected);
  EnableControl(CutButton, Selected);
  EnableControl(CopyButton, Selected);
  TAdvStatusBar* Bar = GetStatusBar();
  // The texts are written only when the document's four panels are there; SetupStatusPanels adds
  // them and then calls this method to fill them.
  if (Bar != nullptr && Bar->GetPanels().GetCount() > 3) {
    const std::vector<std::string> Texts =
        EditorStatusTexts(Edit->GetCaretXY(), Edit->GetModified(), Edit->GetInsertMode());
    for (size_t I = 0; I < Texts.size(); ++I) {
      Bar->GetPanels()[static_cast<int32_t>(I)]->SetText(Texts[I]);
      Bar->FitPanelToText(static_cast<int32_t>(I));
    }
  }
  if (OVHandle Window = GetWindowHandle()) ObjectSetBoolProp(Window, prWindowModified, Edit->GetModified());
}

void TEditForm::ApplyEditorSettings(TObject*) {
  TUIConfigManager* Manager = GetUIConfigManager();
  if (Manager == nullptr || Edit == nullptr) return;
  TEditorUIConfiguration* Settings = Manager->GetEditorConfig();
  Edit->SetEditFont(*Settings->GetFont());
  Edit->SetTabWidth(Settings->TabSize);
  Edit->GetGutter().SetShowLineNumbers(Settings->LineNumbers);
  // Starts from a fixed set and adds what the settings ask for. SetOptions replaces the whole set,
  // so an option the user has switched off disappears as well.
  TSynEditorOptions Options{eoDragDropEditing, eoGroupUndo,      eoScrollByOneLess,
                            eoScrollPastEol,   eoShowScrollHint, eoTrimTrailingSpaces};
  if (Settings->AutoIndent) Options.Include(eoAutoIndent);
  if (Settings->SmartHome) Options.Include(eoEnhanceHomeKey);
  if (Settings->SmartTab) {
    Options.Include(eoSmartTabDelete);
    Options.Include(eoSmartTabs);
  }
  // The setting is the reverse of the option: tab characters allowed means no conversion to
  // spaces.
  if (!Settings->TabCharacters) Options.Include(eoTabsToSpaces);
  Edit->SetOptions(Options);
  if (FHighlighter != nullptr) FHighlighter->GetAttributes()->Assign(Settings->GetAttributes());
}

// Called at creation and again by the clipboard manager as its listener. Without a manager, or
// with no usable format, pasting is disabled.
void TEditForm::UpdatePasteState(TObject*) {
  TClipboardManager* Clipboard = GetClipboardManager();
  const bool CanPaste = Clipboard != nullptr && Clipboard->GetFormat() != cfNothing;
  EnableItem(PasteItem, CanPaste);
  EnableItem(PopupPasteItem, CanPaste);
  EnableControl(PasteButton, CanPaste);
}

// -------------------------------------------------------- overridden slots

void TEditForm::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TEditForm*>(Source);
  if (Other == nullptr) {
    TDocumentForm::Assign(Source);
    return;
  }
  Edit->SetText(Other->Edit->GetText());
  SetFileType(Other->FFileType);
  Edit->SetInsertMode(Other->Edit->GetInsertMode());
  Edit->SetModified(true);
  GoToPosition(Other->GetCaretPosition());
}

void TEditForm::Duplicate() {
  TEditForm* Copy = NewEditWindow(FFileType);
  Copy->Assign(this);
}

void TEditForm::SetupStatusPanels() {
  TAdvStatusBar* Bar = GetStatusBar();
  if (Bar == nullptr) return;
  for (int32_t I = 0; I < 4; ++I) Bar->GetPanels().Add()->SetWidth(ScaleDpiValue(100, this));
  LayoutStatusBar();
  UpdateStatus();
}

void TEditForm::ShowHelp() {
  std::string Word;
  if (Edit != nullptr) {
    TBufferCoord Start, End;
    Edit->GetWordBoundaries(Edit->GetCaretXY(), Start, End);
    // Only a word within one line counts. Columns start at 1 and the end lies behind the word:
    // from 5 to 9 gives substr(4, 4), four characters. Without a word at the caret the general
    // editor topic is shown.
    if (Start.Line == End.Line && End.Char > Start.Char)
      Word = Edit->GetLines()
                 .Get(Start.Line - 1)
                 .substr(static_cast<size_t>(Start.Char - 1), static_cast<size_t>(End.Char - Start.Char));
  }
  if (!Word.empty())
    GetHelpViewer()->Search(Word);
  else
    GetHelpViewer()->ShowTopic("Html/editors/editors.html");
}

// ----------------------------------------------------------------- handlers

void TEditForm::FormActivate(TObject*) {
  // The text is tracked afresh after activation, through the timer rather than at once, so
  // switching windows does not wait for the scan.
  FTracking.ScanLine = -1;
  if (UpdateFormulaTimer != nullptr) UpdateFormulaTimer->SetEnabled(true);
}

void TEditForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (Edit != nullptr && Edit->GetModified()) {
    switch (AskSaveChanges(GetCaption(), FFileName)) {
      case mrCancel:
        CanClose = false;
        break;
      case mrYes:
        // Yes closes the window only if the save went through: cancelling the save dialog keeps it
        // open with its text.
        CanClose = SaveDocument({});
        break;
      default:
        break;
    }
  }
  // The window's state is stored only when the close will go ahead.
  if (CanClose && ShellCommands().StoreFormState) ShellCommands().StoreFormState(this);
}

// Frees the window on closing instead of hiding it, since the document lives in it.
void TEditForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

// Ctrl+Q opens the entry list from the keyboard. The shortcut counts as handled even if the box
// cannot take the focus; other shortcuts pass through untouched.
void TEditForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  if (ShortCut != (scCtrl | 'Q') || FormulaInput == nullptr) return;
  FillEntryList();
  if (FormulaInput->CanFocus()) {
    FormulaInput->SetFocus();
    // The user asked for the list: its entries show at once, to be chosen
    // with the arrow keys and Return.
    FormulaInput->SetDroppedDown(true);
  }
  Handled = true;
}

void TEditForm::RestartTimer() {
  if (UpdateFormulaTimer == nullptr) return;
  // Switching off and on starts the interval again, so a run of quick changes leads to a single
  // scan after the last one.
  UpdateFormulaTimer->SetEnabled(false);
  UpdateFormulaTimer->SetEnabled(true);
}

void TEditForm::EditChange(TObject*) { RestartTimer(); }

void TEditForm::EditStatusChange(TObject*) {
  UpdateStatus();
  RestartTimer();
}

void TEditForm::UpdateFormulaTimerTimer(TObject*) {
  // Makes the timer fire once per change instead of repeating.
  UpdateFormulaTimer->SetEnabled(false);
  // A dropped-down list holds every entry of the file: showing the caret's
  // entry now would cut it down to that one name under the user's eyes.
  if (FormulaInput != nullptr && FormulaInput->GetDroppedDown()) return;
  TrackCurrentEntry();
}

void TEditForm::FormulaInputDroppingDown(TObject*) { FillEntryList(); }

void TEditForm::FormulaInputCloseUp(TObject*) {
  // Closing the list without a selected item moves nothing. Otherwise the caret jumps to the
  // chosen entry and the focus returns to the text.
  const int32_t Index = FormulaInput->GetItemIndex();
  if (Index < 0) return;
  GoToEntry(FormulaInput->GetItems().Get(Index));
  if (Edit->CanFocus()) Edit->SetFocus();
}

// Accepts a drag only if the reader understands its source and the file's root type is known and
// not fiClass.
void TEditForm::EditDragOver(TObject*, TObject* Source, int32_t, int32_t, TDragState, bool& Accept) {
  TEditorDrop Drop;
  Accept = EditorDropReader != nullptr && EditorDropReader(Source, Drop) && Drop.FileType != nullptr &&
           EditorRootFileType(Drop.FileType) != nullptr && EditorRootFileType(Drop.FileType)->Id != fiClass;
}

void TEditForm::EditDragDrop(TObject*, TObject* Source, int32_t, int32_t) {
  TEditorDrop Drop;
  if (EditorDropReader == nullptr || !EditorDropReader(Source, Drop)) return;
  // Three cases follow: a file open nowhere is loaded into this window, one open in another window
  // only brings a warning, and one already shown here just moves the caret to the dropped entry.
  TEditForm* Open = FindEditWindow(Drop.FileName);
  if (Open == nullptr) {
    // The dropped file replaces this text without a question; a file that
    // cannot be read leaves the window and its history item as they were
    // (the window keeps its place, so its state is stored after loading).
    LoadFile(Drop.FileName);
    if (ShellCommands().StoreFormState) ShellCommands().StoreFormState(this);
    GetFileHistoryManager()->AddFile(Drop.FileName);
    if (ShellCommands().RestoreFormState) ShellCommands().RestoreFormState(this);
    // An entry that is not named or not found puts the caret at position 0.
    if (Drop.EntryName.empty() || !GoToEntry(Drop.EntryName)) GoToPosition(0);
  } else if (Open != this) {
    ShellAlert("This document is already open:\r" + Drop.FileName + ".", mtWarning, TMsgDlgButtons{mbOK}, {});
  } else if (!Drop.EntryName.empty()) {
    GoToEntry(Drop.EntryName);
  }
}

void TEditForm::HelpButtonClick(TObject*) { ShowHelp(); }

void TEditForm::FindFormulasItemClick(TObject*) {
  if (EditorFindEntries.Show == nullptr) return;
  TCustomForm* Find = EditorFindEntries.Show(this, FFindForm);
  // The hook is given the present find window and may answer the same one. The notification is
  // requested only for a different window, so Notification can clear the pointer when that window
  // is freed.
  if (Find != FFindForm) {
    FFindForm = Find;
    if (Find != nullptr) Find->FreeNotification(this);
  }
}

// Checks the classes of the saved file. Saving first makes the file that the resolver reads agree
// with the editor's text, where the positions are looked up. Cancelling the save ends the check
// before any message is touched.
void TEditForm::CheckClassSyntaxItemClick(TObject*) {
  // A new document asks for its name first.
  if (!SaveDocument({}) || FFileName.empty()) return;
  TErrorManager* Errors = GetErrorManager();
  // Releasing first makes the next step clear the old messages.
  Errors->SourceDestroyed(this);
  Errors->SetSource(this, "all classes in '" + EditorFileNamePart(FFileName) + "'");
  Errors->BeginCompile(this);
  TEditorWaitCursor Wait;
  try {
    TEntryFileHandle File = FileManager()->OpenFile(FFileName, efOpenExisting);
    TMasterClassDeclarationList Classes;
    auto Listener = std::make_shared<TCheckSyntaxListener>(this);
    TClassResolver Resolver(&Classes, File.Get(), Listener);
    const std::string Text = Edit->GetText();
    for (int32_t I = 0; I < File->GetCount(); ++I) {
      TEntryData* Entry = File->GetEntry(I);
      // Entries of other kinds are passed over.
      if (Entry->GetKind() != ekClass) continue;
      // Starts at 0 for each class, so that a position found for the previous one is not carried
      // over.
      int32_t Position = 0;
      FindEditorEntry(Text, "class " + Entry->GetName(), Position);
      Resolver.ResolveClass(Entry->GetName(),
                            TSourcePosition{EditorPositionLine(Position), EditorPositionColumn(Position)});
    }
  } catch (const ECompileError& E) {
    // The handler lies outside the loop: the first compile error is recorded and the remaining
    // classes are not checked. Warnings reach the error manager through the listener and do not
    // stop the loop.
    Errors->AddError(this, E.GetCode(), E.GetPosition(), E.GetMessage(), FFileName);
  }
  Errors->EndCompile(this);
}

// ----------------------------------------------------------- registration

void RegisterEditorOperations() {
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  Library.NewEditWindow = [](TFileTypeId FileType) { TEditForm::NewEditWindow(GetFileTypes().GetFileType(FileType)); };
  Library.OpenEditWindow = [](const std::string& FileName) -> TCustomForm* {
    return TEditForm::OpenEditWindow(FileName);
  };
  Library.OpenEditWindowChecked = [](const std::string& FileName) -> TCustomForm* {
    return TEditForm::OpenEditWindowChecked(FileName);
  };
  Library.FindEditWindow = [](const std::string& FileName) -> TCustomForm* {
    return TEditForm::FindEditWindow(FileName);
  };
  // Does nothing when the file has no editor window.
  Library.SaveEditWindow = [](const std::string& FileName) {
    if (TEditForm* Editor = TEditForm::FindEditWindow(FileName)) Editor->SaveDocument({});
  };
  Library.GoToEntry = [](TCustomForm* Editor, const std::string& Name) {
    // The caller passes some form; one that is not an editor answers false here and is ignored by
    // GoToPosition below.
    auto* Window = dynamic_cast<TEditForm*>(Editor);
    return Window != nullptr && Window->GoToEntry(Name);
  };
  Library.GoToPosition = [](TCustomForm* Editor, int32_t Position) {
    if (auto* Window = dynamic_cast<TEditForm*>(Editor)) Window->GoToPosition(Position);
  };
}
