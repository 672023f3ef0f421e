/*
 * Checks how document windows are placed, get their menus, share the status bar and decide when
 * the program ends, first through functions fed with plain data and then with real forms that need
 * no display. The menu tests build trees in TMenuFixture and compare them as one string of
 * captions. In the window tests NewDocument fills the static settings of TLoggedDocumentForm
 * before creating a form, since the constructor reads them. TTestMainWindow supplies the tool
 * manager and must exist before a tool is registered. State that outlives a form, such as those
 * settings and the application hint, is reset afterwards.
 */
#include "ui/FormDocument.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "controls/AdvBars.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/AdvTools.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/VclStart.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/UiClipboard.h"
#include "tests/support/ui/PasteboardTestSupport.h"

namespace {

// --- placement

TEST(FormDocumentPlacement, CascadesWhileTheCornerIsTakenAndStaysOnTheMonitor) {
  const TRect Monitor{0, 0, 1440, 960};
  const TRect WorkArea{0, 24, 1440, 960};  // without the menu-bar strip
  // Top 24 + 40, bottom 960 - 80; height 816, width 1088, centred: left 176.
  const TRect First{176, 64, 1264, 880};
  std::set<std::pair<int32_t, int32_t>> Taken;
  // A corner counts as taken only when left and top both match. Each step moves both by 32, so
  // 176, 64 leads to 208, 96.
  auto Occupied = [&Taken](int32_t L, int32_t T) { return Taken.count({L, T}) != 0; };
  EXPECT_EQ(CascadeDocumentRect(Monitor, WorkArea, Occupied), First);
  Taken.insert({176, 64});
  EXPECT_EQ(CascadeDocumentRect(Monitor, WorkArea, Occupied), (TRect{208, 96, 1296, 912}));
  // Every step taken: the last rectangle on the monitor (bottom 880 + 2 * 32 + 16 would not fit).
  Taken.insert({208, 96});
  Taken.insert({240, 128});
  EXPECT_EQ(CascadeDocumentRect(Monitor, WorkArea, Occupied), (TRect{240, 128, 1328, 944}));
  // A null callback means that no corner is taken: the first rectangle comes back although its
  // corner is still in the set.
  EXPECT_EQ(CascadeDocumentRect(Monitor, WorkArea, nullptr), First);
}

// --- menus

struct TMenuFixture : testing::Test {
  TMenuItem* Item(TMenuItem* Parent, const std::string& Caption, uint8_t Group) {
    auto* Result = new TMenuItem(&Owner);
    Result->SetCaption(Caption);
    Result->SetGroupIndex(Group);
    Parent->Add(Result);
    return Result;
  }
  // Writes a tree as text, with children in brackets after their parent: File with one child
  // Export becomes File(Export). The & marks and the - of separators stay in the text.
  static std::string Captions(const TMenuItem* Menu) {
    std::string Result;
    for (int32_t I = 0; I < Menu->GetCount(); ++I) {
      const TMenuItem* Child = Menu->GetItem(I);
      Result += (Result.empty() ? "" : " ") + Child->GetCaption();
      if (Child->GetCount() > 0) Result += "(" + Captions(Child) + ")";
    }
    return Result;
  }
  TComponent Owner{nullptr};
  TMenuItem Main{nullptr};
  TMenuItem Window{nullptr};
};

// Main holds groups 0, 1, 3 and 9, the window 0, 1, 2 and 5. Both have group 1, so the Edit menus
// merge and their children line up as Undo 0, Copy 1, Paste 2. View with group 3 goes between
// Image and Tools. Group 0 is shared as well, but on the bar that is the File menu, and the window
// keeps its own unchanged.
TEST_F(TMenuFixture, MergeInsertsByGroupAndMergesEqualGroupsButNotIntoTheFileMenu) {
  TMenuItem* MainFile = Item(&Main, "MainFile", 0);
  Item(MainFile, "Quit", 0);
  TMenuItem* Edit = Item(&Main, "Edit", 1);
  Item(Edit, "Undo", 0);
  Item(Edit, "Paste", 2);
  TMenuItem* View = Item(&Main, "View", 3);
  Item(View, "Zoom", 0);
  Item(&Main, "Help", 9);
  TMenuItem* File = Item(&Window, "File", 0);
  Item(File, "Export", 0);
  TMenuItem* WindowEdit = Item(&Window, "Edit", 1);
  Item(WindowEdit, "Copy", 1);
  Item(&Window, "Image", 2);
  Item(&Window, "Tools", 5);
  MergeDocumentMenu(&Main, &Window, &Owner, true);
  EXPECT_EQ(Captions(&Window), "File(Export) Edit(Undo Copy Paste) Image View(Zoom) Tools Help");
  // Below the bar, equal groups merge children (no File-menu exception there).
  TMenuItem Sub{nullptr};
  TMenuItem* Own = Item(&Sub, "Own", 0);
  Item(Own, "Mine", 0);
  TMenuItem Source{nullptr};
  TMenuItem* Theirs = Item(&Source, "Theirs", 0);
  Item(Theirs, "Shared", 1);
  // With the last argument false, group 0 gets no special treatment: Shared, group 1, goes behind
  // Mine, and the target's item keeps its own caption.
  MergeDocumentMenu(&Source, &Sub, &Owner, false);
  EXPECT_EQ(Captions(&Sub), "Own(Mine Shared)");
}

TEST_F(TMenuFixture, MergedItemsShareTheActionOrCopyTheItem) {
  TAction Action(&Owner);
  Action.SetCaption("Act");
  auto* WithAction = new TMenuItem(&Owner);
  WithAction->SetAction(&Action);
  WithAction->SetGroupIndex(1);  // after the action: its link sets the item's group
  Main.Add(WithAction);
  TMenuItem* Plain = Item(&Main, "Plain", 2);
  Plain->SetHint("hint");
  Plain->SetShortCut(ShortCut('K', TShiftState{ssCtrl}));
  Plain->SetChecked(true);
  Plain->SetEnabled(false);
  Plain->SetImageIndex(4);
  int32_t Clicks = 0;
  struct TCounter {
    int32_t* Count;
    void Click(TObject*) { ++*Count; }
  } Counter{&Clicks};
  // The event points at Counter, and the merged copy carries the same event, so Counter must
  // outlive the calls through either item.
  Plain->OnClick = TNotifyEvent(&Counter, &TCounter::Click);
  Item(&Window, "File", 0);
  MergeDocumentMenu(&Main, &Window, &Owner, true);
  ASSERT_EQ(Window.GetCount(), 3);
  EXPECT_EQ(Window.GetItem(1)->GetAction(), &Action);
  const TMenuItem* Copy = Window.GetItem(2);
  EXPECT_EQ(Copy->GetOwner(), &Owner);
  EXPECT_EQ(Copy->GetCaption(), "Plain");
  EXPECT_EQ(Copy->GetHint(), "hint");
  EXPECT_EQ(Copy->GetShortCut(), Plain->GetShortCut());
  EXPECT_TRUE(Copy->GetChecked());
  EXPECT_FALSE(Copy->GetEnabled());
  EXPECT_EQ(Copy->GetImageIndex(), 4);
  Copy->OnClick(nullptr);
  EXPECT_EQ(Clicks, 1);
}

// The window's own items are placed by group among the standard ones: Print, group 2, lands after
// Close, and Export, group 4, at the very end.
TEST_F(TMenuFixture, FileMenuInterleavesWithTheWindowsOwnItems) {
  TMenuItem* File = Item(&Window, "File", 0);
  Item(File, "Print", 2);
  Item(File, "Export", 4);
  TDocumentFileHandlers Handlers;
  const TDocumentFileItems Items = BuildDocumentFileMenu(File, Handlers, true);
  EXPECT_EQ(Captions(File),
            "&New(&Fractal - &Transformation File Fractal F&ormula File &Coloring Algorithm File Plug-In &Library) "
            "&Duplicate &Open... Open &Recent &Close Print - &Browse... - &Save Save &As... Save a Cop&y... "
            "Sa&ve All - &Update Public Formulas... Export");
  EXPECT_EQ(Items.Save->GetShortCut(), ShortCut('S', TShiftState{ssCtrl}));
  EXPECT_EQ(File->Find("Close")->GetShortCut(), ShortCut(115, TShiftState{ssCtrl}));
  EXPECT_EQ(File->Find("Save As...")->GetShortCut(), ShortCut('S', TShiftState{ssShift, ssCtrl}));
  EXPECT_EQ(Items.OpenRecent->GetCaption(), "Open &Recent");

  // The switch covers the commands that act on this one document; Save All and Open stay enabled
  // because they do not depend on it.
  EnableDocumentSaveItems(Items, false);
  for (const char* Caption : {"Duplicate", "Save", "Save As...", "Save a Copy..."})
    EXPECT_FALSE(File->Find(Caption)->GetEnabled()) << Caption;
  EXPECT_TRUE(File->Find("Save All")->GetEnabled());
  EXPECT_TRUE(File->Find("Open...")->GetEnabled());
  EnableDocumentSaveItems(Items, true);
  EXPECT_TRUE(File->Find("Save a Copy...")->GetEnabled());
}

TEST_F(TMenuFixture, FileMenuWithoutSaveCommands) {
  TMenuItem* File = Item(&Window, "File", 0);
  const TDocumentFileItems Items = BuildDocumentFileMenu(File, TDocumentFileHandlers(), false);
  EXPECT_EQ(Items.Save, nullptr);
  EXPECT_EQ(File->Find("Save All"), nullptr);
  // Equal positions mean that the Browse item is followed by one separator and then Update, with
  // no save group in between.
  EXPECT_EQ(Captions(File).find("&Browse... - &Update"), Captions(File).find("&Browse..."));
  // Items.Save is null in this menu, so the call must cope with absent items and still switch
  // Duplicate.
  EnableDocumentSaveItems(Items, false);
  EXPECT_FALSE(Items.Duplicate->GetEnabled());
}

// --- status bar

std::vector<std::string> StatusPanels(TAdvStatusBar& Bar) {
  std::vector<std::string> Result;
  for (int32_t I = 0; I < Bar.GetPanels().GetCount(); ++I) {
    const TStatusPanel* Panel = Bar.GetPanels()[I];
    // Width, a star for an owner-drawn panel, a colon, then the text: 200*: is an empty
    // owner-drawn panel 200 wide.
    Result.push_back(std::to_string(Panel->GetWidth()) + (Panel->GetStyle() == psOwnerDraw ? "*" : "") + ":" +
                     Panel->GetText());
  }
  return Result;
}

TEST(FormDocumentStatus, OwnersTakeAndGiveBackTheBar) {
  TAdvStatusBar Bar;
  TDocumentStatus Status(&Bar, [&Bar] { Bar.GetPanels().Add()->SetText("doc"); });
  using V = std::vector<std::string>;
  Status.Update();
  const V Document{"50:doc", "50:"};
  EXPECT_EQ(StatusPanels(Bar), Document);
  Status.HintChanged("Zooms in");
  EXPECT_EQ(Status.GetOwner(), sboApplicationHint);
  EXPECT_EQ(StatusPanels(Bar), (V{"500: Zooms in", "50:"}));
  // Progress takes the bar over from a hint. It uses two panels, one for the text and the
  // owner-drawn one at index 1 for the progress bar.
  Status.Progress(psStart, 0, " Saving... (0%)");
  EXPECT_EQ(StatusPanels(Bar), (V{"200: Saving... (0%)", "200*:", "50:"}));
  EXPECT_EQ(Bar.GetProgressPanel(), 1);
  Status.HintChanged("ignored while the progress shows");
  Status.Progress(psReport, 40, " Saving... (40%)");
  EXPECT_EQ(StatusPanels(Bar), (V{"200: Saving... (40%)", "200*:", "50:"}));
  ASSERT_NE(Bar.GetProgressBar(), nullptr);
  EXPECT_EQ(Bar.GetProgressBar()->GetPosition(), 40);
  // The end hands the bar to the document, not back to the hint that showed before the progress
  // began.
  Status.Progress(psEnd, 100, " Saving... (100%)");
  EXPECT_EQ(Status.GetOwner(), sboDocument);
  EXPECT_EQ(StatusPanels(Bar), Document);
  EXPECT_EQ(Bar.GetProgressPanel(), -1);
  // A report after the end changes nothing; the hint returns with the next hint event.
  Status.Progress(psReport, 50, " late");
  EXPECT_EQ(StatusPanels(Bar), Document);
  Status.HintChanged("Back");
  Status.Deactivated();
  EXPECT_EQ(Status.GetOwner(), sboDocument);
  EXPECT_EQ(StatusPanels(Bar), Document);
  Status.HintChanged("");
  EXPECT_EQ(Status.GetOwner(), sboDocument);
}

// --- the end of the program with its last window

TEST(FormDocumentLastWindow, OnlyAShownDocumentWindowOrAModalOneKeepsTheProgramAfterAClose) {
  const TOpenWindow Document{wkDocument, true, false};
  const TOpenWindow Closed{wkDocument, false, false};  // hidden, or closed and awaiting its release
  const TOpenWindow Tool{wkTool, true, false};         // Statistics, Messages, ...
  const TOpenWindow MenuBar{wkMain, true, false};
  const TOpenWindow Other{wkOther, true, false};  // the explore window, say
  const TOpenWindow Modal{wkOther, true, true};   // a dialog awaiting its answer
  struct TCase {
    const char* Name;
    std::vector<TOpenWindow> Windows;
    bool Ending;
    bool Ends;
  };
  // The program ends when neither a shown document window nor a modal window remains and it is not
  // ending already. Tools, the menu bar and other windows do not hold it, nor does a hidden
  // document window.
  const TCase Cases[] = {
      {"a document window is left", {MenuBar, Closed, Document, Tool}, false, false},
      {"tools, the menu bar and other windows are left", {MenuBar, Closed, Tool, Tool, Other}, false, true},
      {"nothing is left", {}, false, true},
      {"a modal window runs", {MenuBar, Closed, Tool, Modal}, false, false},
      {"a modal document window runs", {MenuBar, Closed, {wkDocument, true, true}}, false, false},
      {"the program is ending already", {MenuBar, Closed}, true, false},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(DocumentClosedEndsProgram(Case.Windows, Case.Ending), Case.Ends) << Case.Name;
}

// --- windows without a display

// A document window with a tool bar and a File menu whose saves are logged
// (cancelled when CancelSave); Embedded makes a TDocumentForm that is no
// document window.
class TLoggedDocumentForm : public TDocumentForm {
public:
  // CreateForm passes nothing but the owner, so the key and the embedded choice come from the
  // static members, which must be set before the call. Binding OnChange to ToolBarChange is what
  // lets a style set on this bar reach the other windows of its key.
  explicit TLoggedDocumentForm(TComponent* Owner) : TDocumentForm(Owner) {
    auto* Menu = new TMainMenu(this);
    auto* File = new TMenuItem(this);
    File->SetCaption("&File");
    Menu->GetItems()->Add(File);
    SetMenu(Menu);
    FBar = new TAdvToolBar(this);
    FBar->SetParent(this);
    FBar->OnChange = TNotifyEvent(this, &TDocumentForm::ToolBarChange);
    SetToolBarKey(NextToolBarKey);
    if (NextEmbedded) SetBorderIcons({biSystemMenu});
    OnCloseQuery = TCloseQueryEvent(this, &TLoggedDocumentForm::QueryClose);
    OnClose = TCloseEvent(this, &TLoggedDocumentForm::Closing);
  }
  void QueryClose(TObject*, bool& CanClose) { CanClose = !RefuseClose; }
  void Closing(TObject*, TCloseAction& Action) { Action = CloseAction; }
  void Duplicate() override {}
  TAdvToolBar* GetToolBar() override { return FBar; }
  // The call is logged before the answer, so a cancelled save appears too. The +options suffix
  // tells a save with options from a plain one.
  bool SaveDocument(TSaveToFileOptions Options) override {
    if (SaveLog != nullptr) SaveLog->push_back(GetName() + (Options.Empty() ? "" : "+options"));
    return !CancelSave;
  }
  void Activated() { Activate(); }
  void Deactivated() { Deactivate(); }

  static inline std::string NextToolBarKey;
  static inline bool NextEmbedded = false;
  std::vector<std::string>* SaveLog = nullptr;
  bool CancelSave = false;
  bool RefuseClose = false;
  // Hiding keeps the form object alive, so a test can close the same window more than once;
  // freeing it would clash with the unique_ptr that owns it.
  TCloseAction CloseAction = caHide;

private:
  TAdvToolBar* FBar;
};

// The main window as the document windows see it: a tool manager with one
// floating tool window that is meant to be visible.
class TTestMainWindow : public TForm, public IMainWindow {
public:
  explicit TTestMainWindow(TComponent* Owner) : TForm(Owner), Tools(this) {}
  TMainMenu* GetMainWindowMenu() override { return nullptr; }
  TToolManager* GetMainToolManager() override { return &Tools; }
  void DocumentWindowClosed() override { Told = true; }
  TToolManager Tools;
  bool Told = false;
};

class TTestToolForm : public TToolForm {
public:
  using TToolForm::TToolForm;
};

class FormDocumentWindows : public testing::Test, public TUiShellTestBase {
protected:
  // The static settings survive a test, so they are put back for the next one, after the forms are
  // gone.
  ~FormDocumentWindows() override {
    Documents.clear();
    TLoggedDocumentForm::NextToolBarKey.clear();
    TLoggedDocumentForm::NextEmbedded = false;
  }
  // The returned pointer stays valid when Documents grows: the vector moves its unique_ptrs, not
  // the forms. The name is set after construction, so the constructor cannot rely on it.
  TLoggedDocumentForm* NewDocument(const std::string& Name, const std::string& ToolBarKey = "",
                                   bool Embedded = false) {
    TLoggedDocumentForm::NextToolBarKey = ToolBarKey;
    TLoggedDocumentForm::NextEmbedded = Embedded;
    Documents.emplace_back(CreateForm<TLoggedDocumentForm>(nullptr));
    Documents.back()->SetName(Name);
    return Documents.back().get();
  }
  std::vector<std::unique_ptr<TLoggedDocumentForm>> Documents;
};

TEST_F(FormDocumentWindows, AChangedToolBarIsStoredAndReloadedByTheWindowsOfTheSameKeyOnly) {
  TLoggedDocumentForm* A = NewDocument("A", "Fractal Toolbar");
  TLoggedDocumentForm* B = NewDocument("B", "Fractal Toolbar");
  TLoggedDocumentForm* Other = NewDocument("Other", "fractal toolbar");
  TLoggedDocumentForm* Unkeyed = NewDocument("Unkeyed");
  A->GetToolBar()->SetStyle(tbsSmallIcons);  // the user's choice: the bar's change event
  EXPECT_EQ(B->GetToolBar()->GetStyle(), tbsSmallIcons);
  EXPECT_EQ(Other->GetToolBar()->GetStyle(), tbsLargeIconsWithText) << "keys compare exactly";
  EXPECT_EQ(Unkeyed->GetToolBar()->GetStyle(), tbsLargeIconsWithText);
  EXPECT_EQ(NewDocument("Later", "Fractal Toolbar")->GetToolBar()->GetStyle(), tbsSmallIcons)
      << "a new window reads the stored choice";
}

TEST_F(FormDocumentWindows, SaveAllSavesEveryDocumentFormInTheScreensOrderWhateverEachAnswers) {
  std::vector<std::string> Log;
  TLoggedDocumentForm* A = NewDocument("A");
  TLoggedDocumentForm* B = NewDocument("B");
  std::unique_ptr<TForm> Plain(CreateForm<TForm>(nullptr));
  TLoggedDocumentForm* Embedded = NewDocument("Embedded", "", true);
  TLoggedDocumentForm* C = NewDocument("C");
  for (TLoggedDocumentForm* Form : {A, B, Embedded, C}) Form->SaveLog = &Log;
  B->CancelSave = true;
  // The activated form moves to the front, giving C, A, B, Embedded. Plain is no TDocumentForm and
  // is passed over, and B's cancelled save does not stop Embedded.
  Screen->FormActivated(C);  // to the front of the list
  ASSERT_NE(A->GetFileMenu(), nullptr);
  EXPECT_EQ(Embedded->GetFileMenu(), nullptr);
  A->GetFileMenu()->Find("Save All")->Click();
  EXPECT_EQ(Log, (std::vector<std::string>{"C", "A", "B", "Embedded"}));
  Log.clear();
  A->GetFileMenu()->Find("Save a Copy...")->Click();
  EXPECT_EQ(Log, (std::vector<std::string>{"A+options"}));
}

TEST_F(FormDocumentWindows, AWindowStateChangeShowsTheFloatingToolsWhileADocumentWindowIsNotMinimized) {
  ASSERT_EQ(Application->GetMainForm(), nullptr);
  // The first form created through Application becomes its main form, so none may exist before
  // this point; GetMainWindow must then find it.
  auto* Main = Application->CreateForm<TTestMainWindow>();
  ASSERT_EQ(GetMainWindow(), Main);
  TToolConfig* Tool = Main->Tools.RegisterTool<TTestToolForm>();
  Tool->SetVisible(true);
  ASSERT_NE(Tool->GetForm(), nullptr);
  TLoggedDocumentForm* A = NewDocument("A");
  TLoggedDocumentForm* B = NewDocument("B");
  TLoggedDocumentForm* Embedded = NewDocument("Embedded", "", true);
  // Delivers the window message by hand. Perform returns after the handler has run, so the address
  // of the local Pos stays valid for it.
  auto StateChanged = [](TCustomForm* Form, uint32_t Flags) {
    TWindowPos Pos;
    Pos.Flags = Flags;
    Form->Perform(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&Pos));
  };
  struct TCase {
    TWindowState A, B;
    uint32_t Flags;
    bool ToolsShown;
  };
  // The rows build on each other. Row 3 shows A again but without SWP_STATECHANGED, so the tools
  // stay hidden as row 2 left them; row 4 adds a second flag, so the state bit must be tested by
  // itself.
  const TCase Cases[] = {
      {wsMinimized, wsNormal, SWP_STATECHANGED, true},
      {wsMinimized, wsMinimized, SWP_STATECHANGED, false},  // the embedded form does not count
      {wsMaximized, wsMinimized, SWP_NOZORDER, false},      // not a state change: left as it is
      {wsMaximized, wsMinimized, SWP_STATECHANGED | SWP_NOZORDER, true},
  };
  for (const TCase& Case : Cases) {
    A->SetWindowState(Case.A);
    B->SetWindowState(Case.B);
    // The message goes to the embedded form, which is not counted itself but still sets off the
    // check of the others.
    StateChanged(Embedded, Case.Flags);
    EXPECT_EQ(Tool->GetForm()->GetVisible(), Case.ToolsShown) << Case.A << Case.B << " " << Case.Flags;
  }
  EXPECT_TRUE(Tool->GetVisible()) << "hiding the windows keeps the tool's own setting";
}

TEST_F(FormDocumentWindows, ClosingTheLastShownDocumentWindowEndsTheProgramWhateverToolsAreShown) {
  auto* Main = Application->CreateForm<TTestMainWindow>();
  TToolConfig* Tool = Main->Tools.RegisterTool<TTestToolForm>();
  Tool->SetVisible(true);
  ASSERT_NE(Tool->GetForm(), nullptr);
  TLoggedDocumentForm* A = NewDocument("A");
  TLoggedDocumentForm* B = NewDocument("B");
  TLoggedDocumentForm* Embedded = NewDocument("Embedded", "", true);
  for (TLoggedDocumentForm* Form : {A, B, Embedded}) Form->Show();
  // Each close as the user asks it, whether the main window is told, and
  // its look at the screen once the close is done.
  struct TStep {
    TLoggedDocumentForm* Form;
    bool Refuse;
    TCloseAction Action;
    bool Told;
    bool Ends;
  };
  // The main window is told only when a document window really leaves the screen. A's close does
  // that, but B is still shown, so the program goes on; B's last close leaves none.
  const TStep Steps[] = {
      {B, true, caHide, false, false},      // a refused close is no close
      {B, false, caNone, false, false},     // nor is caNone
      {B, false, caMinimize, false, false}, // a minimized window is still there
      {A, false, caHide, true, false},      // B is left
      {Embedded, false, caHide, false, false},  // no document window
      {B, false, caHide, true, true},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Form->GetName() + " " + std::to_string(Step.Action));
    Main->Told = false;
    Step.Form->RefuseClose = Step.Refuse;
    Step.Form->CloseAction = Step.Action;
    Step.Form->Close();
    EXPECT_EQ(Main->Told, Step.Told);
    EXPECT_EQ(DocumentClosedEndsProgram(ScreenOpenWindows(), false), Step.Ends);
  }
  EXPECT_TRUE(Tool->GetForm()->GetVisible());
}

TEST_F(FormDocumentWindows, ActivationRefreshesTheClipboardAfterTakingTheHintAndTheProgress) {
  TFakePasteboard Pasteboard;
  // Each refresh notes the current document form and whether a progress handler is installed at
  // that moment, which reveals the order of steps inside the activation.
  struct TRefreshLog {
    void Heard(TObject*) {
      Seen.push_back({GetCurrentDocumentForm(), static_cast<bool>(ProgressManager().GetOnProgress())});
    }
    std::vector<std::pair<TDocumentForm*, bool>> Seen;
  } Log;
  TClipboardManager* Clipboard = GetClipboardManager();
  // Brings the manager up to date before listening, so the content found here is not heard as a
  // change.
  Clipboard->Update();
  Clipboard->AddListener(TNotifyEvent(&Log, &TRefreshLog::Heard));
  // Text and no text classify differently: each refresh is heard.
  auto Copy = [&Pasteboard] { Pasteboard.WriteText(Pasteboard.Content.empty() ? "words" : ""); };

  TLoggedDocumentForm* A = NewDocument("A");
  TLoggedDocumentForm* Embedded = NewDocument("Embedded", "", true);
  // The content must change before the activation, or its refresh would find nothing new and the
  // listener would stay silent.
  Copy();
  A->Activated();
  Application->SetHint("Zooms in");
  EXPECT_EQ(A->GetStatusBarOwner(), sboApplicationHint);
  A->Deactivated();
  EXPECT_EQ(A->GetStatusBarOwner(), sboDocument);
  EXPECT_FALSE(ProgressManager().GetOnProgress());
  Copy();
  Embedded->Activated();
  Application->SetHint("Zooms out");
  EXPECT_EQ(Embedded->GetStatusBarOwner(), sboDocument);
  Embedded->Deactivated();
  // Log is a local variable, so its listener must be removed before the test ends.
  Clipboard->RemoveListener(TNotifyEvent(&Log, &TRefreshLog::Heard));
  Application->SetHint("");
  using THeard = std::vector<std::pair<TDocumentForm*, bool>>;
  // The embedded form refreshes the clipboard too but neither becomes the current form nor
  // installs a progress handler, hence the null and false entry.
  EXPECT_EQ(Log.Seen, (THeard{{A, true}, {nullptr, false}}));
}

}  // namespace
