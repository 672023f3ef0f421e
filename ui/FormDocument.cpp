/*
 * Gives document windows their shared behaviour: a place on the screen, menus merged from the main
 * window, the File menu, the status bar, and the routes for hints and progress. Construct connects
 * the status bar and places the window; only for real document windows does it go on to merge the
 * menus, build the File menu and apply the configured bars, and AfterConstruction then loads the
 * toolbar settings. Activate and Deactivate pass the hint and progress routes from window to
 * window, with CurrentDocumentForm naming the holder. DoClose reports a closed window to the main
 * window, and the functions on open windows tell whether the program ends with it.
 */
#include "ui/FormDocument.h"

#include <algorithm>

#include "controls/AdvBars.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/AdvTools.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenFileTypes.h"
#include "general/OrvaneWinApi.h"
#include "platform/vcl/ComCtrls.h"
#include "ui/UiClipboard.h"
#include "ui/UiEyedropper.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

// The window that holds the hint and progress routes, not owned. Activate sets it; Deactivate and
// the destructor clear it, so it does not outlive its window.
TDocumentForm* CurrentDocumentForm = nullptr;

constexpr uint16_t DocumentKeyF4 = 115;

// The product is formed in 64 bits, so it cannot overflow before the division, which cuts off the
// fraction: 905 x 4 / 3 is 3620 / 3 = 1206.
int32_t DocumentMulDiv(int32_t Value, int32_t Numerator, int32_t Denominator) {
  return static_cast<int32_t>(static_cast<int64_t>(Value) * Numerator / Denominator);
}

// A new item of the window with the main item's action, or with its
// properties and handler when it has none.
TMenuItem* DocumentCopyMenuItem(const TMenuItem* Source, TComponent* Owner) {
  auto* Item = new TMenuItem(Owner);
  if (TBasicAction* Action = Source->GetAction()) {
    // One action serves both items: one idle update shows its state in both.
    Item->SetAction(Action);
    // Set explicitly, because merging places and matches items by their group index.
    Item->SetGroupIndex(Source->GetGroupIndex());
    return Item;
  }
  // These properties are copied once; a later change of the main item does not reach the copy. The
  // handler stays bound to its original object, so both items run the same code.
  Item->SetCaption(Source->GetCaption());
  Item->SetHint(Source->GetHint());
  Item->SetImageIndex(Source->GetImageIndex());
  Item->SetGroupIndex(Source->GetGroupIndex());
  Item->SetChecked(Source->GetChecked());
  Item->SetEnabled(Source->GetEnabled());
  Item->SetShortCut(Source->GetShortCut());
  Item->SetRadioItem(Source->GetRadioItem());
  Item->SetVisible(Source->GetVisible());
  Item->OnClick = Source->OnClick;
  return Item;
}

// Inserts the shared File items: the first of a group after every item of a
// lower group, the next ones after it, so that the window's own File items
// (placed by group in its form definition) follow the shared ones of their
// group.
struct TDocumentFileInserter {
  TMenuItem* Menu;
  // Below every uint8_t group, so the first Add always searches for its position.
  int32_t Group = -1;
  int32_t Index = 0;
  TMenuItem* Add(const std::string& Caption, const std::string& Hint, const TNotifyEvent& OnClick, TShortCut Key,
                 int32_t Image, uint8_t ItemGroup) {
    // Only a change of group starts a new search. With one own item of group 3 in the menu, the
    // four items of group 1 take positions 0 to 3, the one of group 2 takes 4, and those of group
    // 3 start at 5 and push the own item back. Items of one group must be added in one run: coming
    // back to a group later would put its new items ahead of the earlier ones.
    if (ItemGroup != Group) {
      Group = ItemGroup;
      Index = 0;
      while (Index < Menu->GetCount() && Menu->GetItem(Index)->GetGroupIndex() < ItemGroup) ++Index;
    }
    TMenuItem* Item = NewImageMenuItem(Caption, Hint, OnClick, Key, Image);
    Item->SetGroupIndex(ItemGroup);
    Menu->Insert(Index++, Item);
    return Item;
  }
};

}  // namespace

IMainWindow* GetMainWindow() {
  // Null without an application, without a main form, or when the main form does not implement
  // IMainWindow; the callers here test for it.
  return Application != nullptr ? dynamic_cast<IMainWindow*>(Application->GetMainForm()) : nullptr;
}

// --- the end of the program with its last window -------------------------------------

bool DocumentClosedEndsProgram(const std::vector<TOpenWindow>& Windows, bool Ending) {
  // While the program is already ending, another closing window must not ask for the end again.
  if (Ending) return false;
  // A modal window of any kind or one shown document keeps the program running; tool windows, the
  // main window and hidden documents do not. An empty list answers true.
  return std::none_of(Windows.begin(), Windows.end(), [](const TOpenWindow& W) {
    return W.Modal || (W.Kind == wkDocument && W.Shown);
  });
}

TOpenWindow OpenWindowOf(TCustomForm* Form) {
  const bool Modal = Form->GetFormState().Contains(fsModal);
  TOpenWindow Window{wkOther, Form->GetVisible(), Modal};
  // A TDocumentForm that is no document window fails this test and is classified by the ones after
  // it.
  if (auto* Document = dynamic_cast<TDocumentForm*>(Form); Document != nullptr && Document->IsDocumentWindow()) {
    Window.Kind = wkDocument;
    // DoClose sets the closed-for-good flag before it reports to the main window, so a window
    // about to be freed no longer counts as shown although it may still be visible.
    Window.Shown = Window.Shown && !Document->GetClosedForGood();
  } else if (dynamic_cast<TToolForm*>(Form) != nullptr) {
    Window.Kind = wkTool;
  } else if (Application != nullptr && Application->GetMainForm() == Form) {
    Window.Kind = wkMain;
  }
  return Window;
}

std::vector<TOpenWindow> ScreenOpenWindows() {
  std::vector<TOpenWindow> Windows;
  if (Screen == nullptr) return Windows;
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I) Windows.push_back(OpenWindowOf(Screen->GetForm(I)));
  return Windows;
}

// --- placement -------------------------------------------------------------------------

TRect CascadeDocumentRect(const TRect& MonitorBounds, const TRect& WorkArea,
                          const std::function<bool(int32_t Left, int32_t Top)>& Occupied) {
  // The margins and the centring come from the monitor, the vertical edges from the work area. On
  // a 1920 x 1080 monitor at the origin with a work area 1040 high, the top is 45, the bottom 1040
  // - 90 = 950, the width 905 x 4 / 3 = 1206 and the left edge (1920 - 1206) / 2 = 357.
  const int32_t MonitorHeight = MonitorBounds.Bottom - MonitorBounds.Top;
  const int32_t MonitorWidth = MonitorBounds.Right - MonitorBounds.Left;
  TRect R = WorkArea;
  R.Top += MonitorHeight / 24;
  R.Bottom -= MonitorHeight / 12;
  const int32_t Width = DocumentMulDiv(R.Bottom - R.Top, 4, 3);
  R.Left = MonitorBounds.Left + (MonitorWidth - Width) / 2;
  R.Right = R.Left + Width;
  const int32_t Step = ScaleDpiValue(32);
  // Each pass moves right and down, so the monitor's edge ends the loop at the latest. With a step
  // of 32 the rectangle from the example above moves at most four times, since a fifth step would
  // put its bottom at 1110. Without an Occupied function the first rectangle is taken.
  while (Occupied && Occupied(R.Left, R.Top)) {
    TRect Next{R.Left + Step, R.Top + Step, R.Right + Step, R.Bottom + Step};
    // The last rectangle on the monitor is taken even when it is occupied.
    if (Next.Right > MonitorBounds.Right || Next.Bottom > MonitorBounds.Bottom) break;
    R = Next;
  }
  return R;
}

// --- menus -------------------------------------------------------------------------------

// For each main item in order: the first window item from where the last
// search stopped whose group index is at least the main item's. None, or a
// greater group: a new item there, its children merged from the main item's.
// An equal group: the main item's children merged into that item, but the
// window's File menu (first item of the bar) keeps only its own and the
// shared File items and the search stays on it.
void MergeDocumentMenu(const TMenuItem* Source, TMenuItem* Target, TComponent* Owner, bool TopLevel) {
  // With main groups 1, 2, 3 and window groups 1, 3 on the bar, group 1 meets the File menu and
  // the search stays at 0; group 2 stops before the window's 3 and is inserted at 1; group 3 is
  // then found at 2 and merged there.
  int32_t Position = 0;
  for (int32_t I = 0; I < Source->GetCount(); ++I) {
    const TMenuItem* MainItem = Source->GetItem(I);
    int32_t Found = Position;
    while (Found < Target->GetCount() && Target->GetItem(Found)->GetGroupIndex() < MainItem->GetGroupIndex()) ++Found;
    if (Found >= Target->GetCount() || Target->GetItem(Found)->GetGroupIndex() > MainItem->GetGroupIndex()) {
      TMenuItem* Item = DocumentCopyMenuItem(MainItem, Owner);
      // The new item is still empty, so the recursion finds nothing to match and copies each child
      // in order.
      MergeDocumentMenu(MainItem, Item, Owner, false);
      Target->Insert(Found, Item);
    } else if (TopLevel && Found == 0) {
      // Staying here instead of stepping past means that a further main item with the File menu's
      // group is skipped as well, not inserted beside it.
      Position = Found;
      continue;
    } else {
      // Only the children are added; the window's item keeps its own caption, state and handler.
      MergeDocumentMenu(MainItem, Target->GetItem(Found), Owner, false);
    }
    // Going on behind the item just used keeps the main items in their order and stops the next
    // one from landing in the same window item.
    Position = Found + 1;
  }
}

TDocumentFileItems BuildDocumentFileMenu(TMenuItem* FileMenu, const TDocumentFileHandlers& H, bool HasSaveCommands) {
  TDocumentFileItems Items;
  // The calls below add each group in one run, as the inserter requires, and their order is the
  // order of the items within a group.
  TDocumentFileInserter Inserter{FileMenu};
  auto DocumentFileItem = [&Inserter](TMenuItem*, const std::string& Caption, const std::string& Hint,
                                      const TNotifyEvent& OnClick, TShortCut Key, int32_t Image, uint8_t Group) {
    return Inserter.Add(Caption, Hint, OnClick, Key, Image, Group);
  };
  const TShiftState Ctrl{ssCtrl};
  TMenuItem* New = DocumentFileItem(FileMenu, "&New", "Creates a new document.", {}, 0, 0, 1);
  New->Add(NewImageMenuItem("&Fractal", "Creates a new fractal.", H.NewFractal, ShortCut('N', Ctrl), -1));
  New->Add(NewImageMenuItem("-", "", {}, 0, -1));
  const struct {
    const char* Caption;
    const char* Hint;
    TFileTypeId FileType;
  } Files[] = {{"&Transformation File", "Creates a new transformation file.", fiTransform},
               {"Fractal F&ormula File", "Creates a new fractal formula file.", fiFormula},
               {"&Coloring Algorithm File", "Creates a new coloring algorithm file.", fiColoring},
               {"Plug-In &Library", "Creates a new plug-in library file.", fiClass}};
  for (const auto& File : Files) {
    TMenuItem* Item = NewImageMenuItem(File.Caption, File.Hint, H.NewFormulaFile, 0, -1);
    // One handler serves the four file types: FileNewFormulaClick reads the type back from the
    // clicked item's tag.
    Item->SetTag(File.FileType);
    New->Add(Item);
  }
  Items.Duplicate = DocumentFileItem(FileMenu, "&Duplicate", "Duplicates the active document in a new window.",
                                     H.Duplicate, ShortCut('D', Ctrl), -1, 1);
  DocumentFileItem(FileMenu, "&Open...", "Opens an existing document.", H.Open, ShortCut('O', Ctrl), 1, 1);
  // Handed out in Items because its submenu is filled later, by the shell's FillRecentMenu.
  Items.OpenRecent = DocumentFileItem(FileMenu, "Open &Recent", "Opens recent documents.", {}, 0, -1, 1);
  DocumentFileItem(FileMenu, "&Close", "Closes the active document.", H.Close, ShortCut(DocumentKeyF4, Ctrl), -1, 2);
  DocumentFileItem(FileMenu, "-", "", {}, 0, -1, 3);
  DocumentFileItem(FileMenu, "&Browse...", "Opens a browser window to open and organize your documents.", H.Browse,
                   ShortCut('B', Ctrl), 2, 3);
  if (HasSaveCommands) {
    DocumentFileItem(FileMenu, "-", "", {}, 0, -1, 3);
    // Save, Save As and Save a Copy must stay adjacent and in this order, because
    // EnableDocumentSaveItems finds the other two by counting on from Save.
    Items.Save = DocumentFileItem(FileMenu, "&Save", "Saves the active document.", H.Save, ShortCut('S', Ctrl), 3, 3);
    DocumentFileItem(FileMenu, "Save &As...", "Saves the active document with a new name.", H.SaveAs,
                     ShortCut('S', TShiftState{ssShift, ssCtrl}), -1, 3);
    DocumentFileItem(FileMenu, "Save a Cop&y...", "Saves a copy of the active document.", H.SaveCopy, 0, -1, 3);
    DocumentFileItem(FileMenu, "Sa&ve All", "Saves all open documents.", H.SaveAll, 0, -1, 3);
  }
  DocumentFileItem(FileMenu, "-", "", {}, 0, -1, 4);
  DocumentFileItem(FileMenu, "&Update Public Formulas...",
                   "Copies new and updated formulas from the public formula collection on the Internet to your "
                   "computer.",
                   H.UpdateFormulas, 0, -1, 4);
  return Items;
}

void EnableDocumentSaveItems(const TDocumentFileItems& Items, bool Enabled) {
  if (Items.Duplicate != nullptr) Items.Duplicate->SetEnabled(Enabled);
  // A window built without save commands has no Save item, and then only Duplicate is switched.
  if (Items.Save == nullptr) return;
  TMenuItem* Menu = Items.Save->GetParent();
  const int32_t First = Menu->IndexOf(Items.Save);
  // In a File menu that started empty, Save is at 8, so items 8 to 10 are switched. Save All at 11
  // stays as it is, since it concerns all open documents and not just this one.
  for (int32_t I = First; I < First + 3 && I < Menu->GetCount(); ++I) Menu->GetItem(I)->SetEnabled(Enabled);
}

// --- status bar ----------------------------------------------------------------------------

TDocumentStatus::TDocumentStatus(TAdvStatusBar* Bar, const std::function<void()>& SetupDocument)
    : FBar(Bar), FSetupDocument(SetupDocument) {}

void TDocumentStatus::SetOwner(TStatusBarOwner Value) {
  FOwner = Value;
  // The panels are rebuilt even when the owner stays the same; a second hint in a row depends on
  // this, because its text is written only there.
  Update();
}

void TDocumentStatus::Update() {
  if (FBar == nullptr) return;
  TStatusPanels& Panels = FBar->GetPanels();
  Panels.BeginUpdate();
  try {
    // The progress bar is detached before its panel is cleared away, and attached again at the end
    // once the new panel exists.
    FBar->SetProgressPanel(-1);
    Panels.Clear();
    switch (FOwner) {
      case sboDocument:
        // Here the document window adds its own panels, through the function handed to the
        // constructor.
        if (FSetupDocument) FSetupDocument();
        break;
      case sboApplicationHint: {
        TStatusPanel* Panel = Panels.Add();
        Panel->SetBevel(pbNone);
        Panel->SetWidth(ScaleDpiValue(500));
        Panel->SetText(" " + FHint);
        break;
      }
      case sboProgress: {
        // Panel 0 takes the progress text; panel 1, drawn by the owner, is the place of the
        // progress bar.
        Panels.Add()->SetWidth(ScaleDpiValue(200));
        TStatusPanel* Host = Panels.Add();
        Host->SetStyle(psOwnerDraw);
        Host->SetBevel(pbNone);
        Host->SetWidth(ScaleDpiValue(200));
        break;
      }
    }
    // The last panel takes the remaining width.
    Panels.Add()->SetBevel(pbNone);
  } catch (...) {
    // EndUpdate has to balance BeginUpdate on this way out too, or the panels would stay in their
    // update state.
    Panels.EndUpdate();
    throw;
  }
  Panels.EndUpdate();
  if (FOwner == sboProgress) FBar->SetProgressPanel(1);
}

void TDocumentStatus::HintChanged(const std::string& Hint) {
  // A hint that arrives during progress is dropped, not kept for later. Otherwise an empty hint
  // gives the bar back to the document's panels.
  if (FOwner == sboProgress) return;
  FHint = Hint;
  SetOwner(Hint.empty() ? sboDocument : sboApplicationHint);
}

void TDocumentStatus::Progress(TProgressState State, int32_t Percent, const std::string& Text) {
  if (FBar == nullptr) return;
  switch (State) {
    case psStart:
      SetOwner(sboProgress);
      FBar->GetPanels()[0]->SetText(Text);
      FBar->FitPanelToText(0);
      break;
    case psReport:
      // A report counts only while progress owns the bar. After Deactivated, for example, panel 0
      // belongs to the document, and writing the progress text there would overwrite it.
      if (FOwner != sboProgress) break;
      FBar->GetPanels()[0]->SetText(Text);
      FBar->FitPanelToText(0);
      if (TProgressBar* Bar = FBar->GetProgressBar()) Bar->SetPosition(Percent);
      break;
    case psEnd:
      SetOwner(sboDocument);
      break;
  }
  // Repaint draws at once instead of waiting for the next paint message, so progress stays visible
  // while the work keeps the thread busy.
  FBar->Repaint();
}

void TDocumentStatus::Deactivated() {
  if (FOwner != sboDocument) SetOwner(sboDocument);
}

void SetFormBarVisible(TCustomForm* Form, TControl* Bar, bool Visible, bool KeepHeight) {
  // A bar already in the wanted state must not change the height again, or repeated calls would
  // let the window grow or shrink step by step.
  if (Bar == nullptr || Bar->GetVisible() == Visible) return;
  TWinControl* Parent = Bar->GetParent();
  // Alignment is suspended so that bar and height change together in one layout pass; both ways
  // out below enable it again.
  if (Parent != nullptr) Parent->DisableAlign();
  try {
    Bar->SetVisible(Visible);
    // The window gives or takes the bar's height so that the area beside it keeps its size: hiding
    // a bar of 24 in a window 600 high leaves 576. A maximized window keeps its bounds.
    if (!KeepHeight && Form->GetWindowState() != wsMaximized) {
      const int32_t Change = Visible ? Bar->GetHeight() : -Bar->GetHeight();
      Form->SetHeight(Form->GetHeight() + Change);
    }
  } catch (...) {
    if (Parent != nullptr) Parent->EnableAlign();
    throw;
  }
  if (Parent != nullptr) Parent->EnableAlign();
}

// --- the window --------------------------------------------------------------------------------

TDocumentForm::TDocumentForm(TComponent* Owner)
    : TForm(Owner), FStatus(nullptr, {}) {}

TDocumentForm::~TDocumentForm() {
  BeforeDestruction();
  if (IsDocumentWindow()) {
    // FToolBar is used because Notification clears it when the toolbar is removed first. The
    // stored state decides whether the next document window opens with its toolbar.
    if (FToolBar != nullptr)
      if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->GetGeneralConfig()->ShowToolbar = FToolBar->GetVisible();
    RemoveRoutes();
    // The listener captured this window, so it has to be gone before the window is; the flag tells
    // whether it was added.
    if (FHistoryListener && ShellCommands().RemoveHistoryListener) ShellCommands().RemoveHistoryListener(this);
  }
  if (CurrentDocumentForm == this) CurrentDocumentForm = nullptr;
}

// Once StatusBar is set here, Construct adopts this bar instead of making another one.
TAdvStatusBar* TDocumentForm::MakeStatusBar() {
  auto* Bar = new TAdvStatusBar(this);
  Bar->SetName("StatusBar");
  Bar->SetParent(this);
  Bar->SetAlign(alBottom);
  StatusBar = Bar;
  return Bar;
}

void TDocumentForm::Construct() {
  TForm::Construct();
  // A window that neither its definition nor its own code gave a status
  // bar still has one: the status code below relies on it.
  if (StatusBar == nullptr) {
    StatusBar = new TAdvStatusBar(this);
    StatusBar->SetParent(this);
    StatusBar->SetAlign(alBottom);
  }
  StatusBar->OnDrawPanel = TDrawPanelEvent(this, &TDocumentForm::StatusBarDrawPanel);
  // Replaces the status object from the constructor, which had no bar and ignored each update.
  FStatus = TDocumentStatus(StatusBar, [this] { SetupStatusPanels(); });
  FToolBar = GetToolBar();
  // Asks to be told when the toolbar is freed, so that Notification can clear the pointer.
  if (FToolBar != nullptr) FToolBar->FreeNotification(this);
  PlaceWindow();
  // A window that is no document keeps its placement and status bar but gets no toolbar, no menu
  // and no history listener.
  if (!IsDocumentWindow()) {
    if (TAdvToolBar* Bar = GetToolBar()) Bar->SetVisible(false);
    SetMenu(nullptr);
    return;
  }
  if (GetMenu() != nullptr) {
    // Without a main window or its menu the window simply keeps its own menus; the File menu is
    // built in either case.
    if (IMainWindow* Main = GetMainWindow())
      if (TMainMenu* MainMenu = Main->GetMainWindowMenu())
        MergeDocumentMenu(MainMenu->GetItems(), GetMenu()->GetItems(), this, true);
    BuildFileMenu();
    // The listener refills the recent files on later changes of the history; the call after this
    // block fills them for the first time.
    if (ShellCommands().AddHistoryListener) {
      ShellCommands().AddHistoryListener(this, [this] {
        if (ShellCommands().FillRecentMenu && FFileItems.OpenRecent != nullptr)
          ShellCommands().FillRecentMenu(FFileItems.OpenRecent);
      });
      FHistoryListener = true;
    }
    if (ShellCommands().FillRecentMenu && FFileItems.OpenRecent != nullptr)
      ShellCommands().FillRecentMenu(FFileItems.OpenRecent);
  }
  if (TUIConfigManager* Manager = GetUIConfigManager()) {
    SetBarVisible(StatusBar, Manager->GetGeneralConfig()->ShowStatusBar);
    SetBarVisible(GetToolBar(), Manager->GetGeneralConfig()->ShowToolbar);
  }
}

void TDocumentForm::AfterConstruction() {
  TForm::AfterConstruction();
  // The panels need the status bar that Construct provides, so they are first filled here.
  UpdateStatusPanels();
  LoadToolBar();
}

void TDocumentForm::PlaceWindow() {
  // Without a monitor there is nothing to place the window on, and it keeps its bounds.
  if (Screen == nullptr || Screen->GetMonitorCount() == 0) return;
  TMonitor* Monitor = Screen->GetMonitor(0);
  const TRect R = CascadeDocumentRect(Monitor->GetBoundsRect(), Monitor->GetWorkareaRect(), [this](int32_t L, int32_t T) {
    for (int32_t I = 0; I < Screen->GetFormCount(); ++I) {
      TCustomForm* Form = Screen->GetForm(I);
      // Only the top left corner is compared. This window is left out, or its own present position
      // would count as occupied.
      if (Form != this && Form->GetLeft() == L && Form->GetTop() == T) return true;
    }
    return false;
  });
  SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

void TDocumentForm::BuildFileMenu() {
  TMenuItem* Items = GetMenu()->GetItems();
  // A menu bar without items has no File menu; FFileMenu then stays null and SetCanSave only
  // stores its value.
  if (Items->GetCount() == 0) return;
  FFileMenu = Items->GetItem(0);
  TDocumentFileHandlers H;
  H.NewFractal = TNotifyEvent(this, &TDocumentForm::FileNewFractalClick);
  H.Open = TNotifyEvent(this, &TDocumentForm::FileOpenClick);
  H.Browse = TNotifyEvent(this, &TDocumentForm::FileBrowseClick);
  H.Duplicate = TNotifyEvent(this, &TDocumentForm::FileDuplicateClick);
  H.Close = TNotifyEvent(this, &TDocumentForm::FileCloseClick);
  H.Save = TNotifyEvent(this, &TDocumentForm::FileSaveClick);
  H.SaveAs = TNotifyEvent(this, &TDocumentForm::FileSaveAsClick);
  H.SaveCopy = TNotifyEvent(this, &TDocumentForm::FileSaveCopyClick);
  H.SaveAll = TNotifyEvent(this, &TDocumentForm::FileSaveAllClick);
  H.UpdateFormulas = TNotifyEvent(this, &TDocumentForm::FileUpdateFormulasClick);
  H.NewFormulaFile = TNotifyEvent(this, &TDocumentForm::FileNewFormulaClick);
  FFileItems = BuildDocumentFileMenu(FFileMenu, H, FHasSaveCommands);
  // Applies the state stored so far to the new items, because an earlier SetCanSave found no menu
  // to change.
  SetCanSave(FCanSave);
}

void TDocumentForm::SetCanSave(bool Value) {
  FCanSave = Value;
  if (FFileMenu != nullptr) EnableDocumentSaveItems(FFileItems, Value);
}

void TDocumentForm::SetBarVisible(TControl* Bar, bool Visible) {
  // The toolbar is shown or hidden at an unchanged window height, while the status bar changes the
  // height by its own.
  SetFormBarVisible(this, Bar, Visible, Bar != nullptr && Bar == GetToolBar());
}

void TDocumentForm::LoadToolBar() {
  TAdvToolBar* Bar = GetToolBar();
  TUIConfigManager* Manager = GetUIConfigManager();
  // An empty key means that this window's toolbar has no stored settings. ToolBarChange also calls
  // this method on other windows that share the key.
  if (Bar == nullptr || Manager == nullptr || FToolBarKey.empty()) return;
  std::shared_ptr<IStructuredSerializer> Reader = Manager->CreateReader(FToolBarKey);
  if (Reader) Bar->SerializeSettings(Reader->GetSerializer());
}

void TDocumentForm::FileNewFractalClick(TObject*) {
  // The command does nothing until the shell has filled this entry; the other shell and library
  // commands below are guarded in the same way.
  if (ShellCommands().NewFractal) ShellCommands().NewFractal();
}

void TDocumentForm::FileOpenClick(TObject*) {
  if (ShellCommands().ExecuteOpenDialog) ShellCommands().ExecuteOpenDialog();
}

void TDocumentForm::FileBrowseClick(TObject*) {
  if (FormulaLibraryOperations().NewBrowseWindow) FormulaLibraryOperations().NewBrowseWindow();
}

void TDocumentForm::FileDuplicateClick(TObject*) { Duplicate(); }
void TDocumentForm::FileCloseClick(TObject*) { Close(); }
void TDocumentForm::FileSaveClick(TObject*) { SaveDocument({}); }
void TDocumentForm::FileSaveAsClick(TObject*) { SaveDocument({sfPromptForName}); }
void TDocumentForm::FileSaveCopyClick(TObject*) { SaveDocument({sfPromptForName, sfSaveAsCopy}); }

void TDocumentForm::FileSaveAllClick(TObject*) {
  // A list taken first: a save may open or close windows. A cancelled save
  // does not stop the others.
  std::vector<TDocumentForm*> Forms;
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I)
    if (auto* Form = dynamic_cast<TDocumentForm*>(Screen->GetForm(I))) Forms.push_back(Form);
  for (TDocumentForm* Form : Forms) Form->SaveDocument({});
}

void TDocumentForm::FileNewFormulaClick(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  // The tag holds the file type only on the items made by BuildDocumentFileMenu, so this handler
  // must not be bound to others.
  if (Item != nullptr && FormulaLibraryOperations().NewEditWindow)
    FormulaLibraryOperations().NewEditWindow(static_cast<TFileTypeId>(Item->GetTag()));
}

void TDocumentForm::FileUpdateFormulasClick(TObject*) {
  if (ShellCommands().UpdateFormulas) ShellCommands().UpdateFormulas();
}

void TDocumentForm::StatusBarDrawPanel(TStatusBar*, TStatusPanel* Panel, const TRect& Rect) {
  // The panel of the progress bar is drawn by the owner as well, so without this test it would
  // reach the document's drawing code.
  if (FStatus.GetOwner() == sboDocument) DrawStatusPanel(Panel, Rect);
}

void TDocumentForm::ToolBarChange(TObject*) {
  TAdvToolBar* Bar = GetToolBar();
  TUIConfigManager* Manager = GetUIConfigManager();
  if (Bar == nullptr || Manager == nullptr || FToolBarKey.empty()) return;
  // The settings are written first, because the other windows with the same key then read them
  // back from the store. This window already shows them and is skipped.
  if (std::shared_ptr<IStructuredSerializer> Writer = Manager->CreateWriter(FToolBarKey))
    Bar->SerializeSettings(Writer->GetSerializer());
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I) {
    auto* Form = dynamic_cast<TDocumentForm*>(Screen->GetForm(I));
    if (Form != nullptr && Form != this && Form->FToolBarKey == FToolBarKey) Form->LoadToolBar();
  }
}

void TDocumentForm::DoClose(TCloseAction& Action) {
  TForm::DoClose(Action);
  // With caNone or caMinimize the window stays, so there is nothing to report. Hiding is reported
  // too, but only caFree marks the window as closed for good.
  if ((Action != caHide && Action != caFree) || !IsDocumentWindow()) return;
  FClosedForGood = Action == caFree;
  if (IMainWindow* Main = GetMainWindow()) Main->DocumentWindowClosed();
}

void TDocumentForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHILDACTIVATE:
      // While the eyedropper picks, a click into another window picks from
      // it without bringing it forward.
      if (GetEyedropper()->IsEyedropping()) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_WINDOWPOSCHANGING:
      // The flags have to be changed before the base class handles the message, so that the move
      // neither raises nor activates the window.
      if (GetEyedropper()->IsEyedropping() && Message.LParam != 0)
        reinterpret_cast<TWindowPos*>(Message.LParam)->Flags |= SWP_NOZORDER | SWP_NOACTIVATE;
      break;
    case WM_DROPFILES:
      return;
    default:
      break;
  }
  TForm::WndProc(Message);
  // Looked at after the base class has handled the message, so that the window states read below
  // are the new ones.
  if (Message.Msg == WM_WINDOWPOSCHANGED && Message.LParam != 0 &&
      (reinterpret_cast<const TWindowPos*>(Message.LParam)->Flags & SWP_STATECHANGED) != 0) {
    IMainWindow* Main = GetMainWindow();
    TToolManager* Tools = Main != nullptr ? Main->GetMainToolManager() : nullptr;
    if (Tools != nullptr) {
      // The floating tools stay as long as one document window is not minimized: with two windows,
      // minimizing the first changes nothing and minimizing the second hides the tools.
      bool AnyShown = false;
      for (int32_t I = 0; I < Screen->GetFormCount() && !AnyShown; ++I) {
        auto* Form = dynamic_cast<TDocumentForm*>(Screen->GetForm(I));
        AnyShown = Form != nullptr && Form->IsDocumentWindow() && Form->GetWindowState() != wsMinimized;
      }
      Tools->ShowFloatingTools(AnyShown);
    }
  }
}

void TDocumentForm::Activate() {
  TForm::Activate();
  if (IsDocumentWindow()) {
    FHintEvents = std::make_unique<TApplicationEvents>();
    FHintEvents->OnHint = TNotifyEvent(this, &TDocumentForm::ApplicationHint);
    // The progress manager keeps a single handler, so the window activated last replaces the one
    // before.
    ProgressManager().SetOnProgress(TProgressEvent(this, &TDocumentForm::ProgressEvent));
    CurrentDocumentForm = this;
  }
  if (TClipboardManager* Clipboard = GetClipboardManager()) Clipboard->Update();
}

void TDocumentForm::Deactivate() {
  // If another window has already become the current one, the routes belong to it and must not be
  // touched here.
  if (CurrentDocumentForm == this) {
    RemoveRoutes();
    FStatus.Deactivated();
    CurrentDocumentForm = nullptr;
  }
  TForm::Deactivate();
}

void TDocumentForm::Notification(TComponent* Component, TOperation Operation) {
  TForm::Notification(Component, Operation);
  if (Operation == opRemove && Component == FToolBar) FToolBar = nullptr;
}

void TDocumentForm::RemoveRoutes() {
  FHintEvents.reset();
  // Compared with this window's own handler, so that a window that goes late does not cut off the
  // one activated after it.
  if (ProgressManager().GetOnProgress() == TProgressEvent(this, &TDocumentForm::ProgressEvent))
    ProgressManager().SetOnProgress({});
}

void TDocumentForm::ApplicationHint(TObject*) {
  FStatus.HintChanged(Application != nullptr ? Application->GetHint() : std::string());
}

void TDocumentForm::ProgressEvent(TObject*, TProgressState State, int32_t Percent, const std::string& Text) {
  FStatus.Progress(State, Percent, Text);
}

TDocumentForm* GetActiveDocumentForm() {
  if (Screen == nullptr) return nullptr;
  // Takes the first document window in the Screen's order, so it can answer even when no document
  // is active; GetCurrentDocumentForm is null once the current window was deactivated.
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I) {
    auto* Form = dynamic_cast<TDocumentForm*>(Screen->GetForm(I));
    if (Form != nullptr && Form->IsDocumentWindow()) return Form;
  }
  return nullptr;
}

TDocumentForm* GetCurrentDocumentForm() { return CurrentDocumentForm; }
