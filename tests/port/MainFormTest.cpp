/*
 * Exercises the main window's quit question, shortcut routing, launch events, bar settings, tool
 * window layout, command states, preferences and toolbar images. The doubles write a line for each
 * recorded call into the list behind Log, so a test can compare who was asked and in what order.
 * The fixture installs its own settings manager and empties the shell and library hooks, which it
 * puts back afterwards. Tests register tool window classes before SetupToolWindows and set the
 * hooks they need before making the window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvBars.h"
#include "controls/AdvCtrls.h"
#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "port/CommandPictures.h"
#include "port/FormMainDefinition.h"
#include "port/OrvaneUtils.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormMain.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

// The main window without a display: its definition run over a window that
// has no interface file (a class derived from the main window's is built in
// code), then its creation as the constructor runs it, with the shell's
// commands and the tool windows replaced by recording doubles.

namespace main_form_test {

// Points at the running fixture's Lines and is null otherwise. A global is used because the
// doubles' overrides have fixed signatures and no access to the fixture.
std::vector<std::string>* Log = nullptr;

void Record(const std::string& Line) {
  if (Log != nullptr) Log->push_back(Line);
}

// Tool windows named as the program's: the main window knows its tool
// windows by class name.
class TLayerToolForm : public TToolForm {
public:
  using TToolForm::TToolForm;
  // Returning false means not handled, which lets the search go on, so a test sees the whole chain
  // of windows asked.
  bool IsShortCut(uint16_t ShortCut) override {
    Record("layer " + std::to_string(ShortCut));
    return false;
  }
};
class TGradientToolForm : public TToolForm {
public:
  using TToolForm::TToolForm;
  bool IsShortCut(uint16_t ShortCut) override {
    Record("gradient " + std::to_string(ShortCut));
    return false;
  }
};
// Records nothing, as it serves only to give the registration test a third class.
class TCyclingToolForm : public TToolForm {
public:
  using TToolForm::TToolForm;
};

// A document window that records its shortcut and close questions.
class TRecordingDocument : public TDocumentForm {
public:
  // The document owns the bar and is its parent, so Bar is a plain pointer that needs no deletion
  // here.
  explicit TRecordingDocument(TComponent* Owner) : TDocumentForm(Owner), Bar(new TAdvToolBar(this)) {
    Bar->SetParent(this);
  }
  void Duplicate() override {}
  TAdvToolBar* GetToolBar() override { return Bar; }
  bool IsShortCut(uint16_t ShortCut) override {
    Record(GetName() + " " + std::to_string(ShortCut));
    return false;
  }
  // The question is recorded before the answer is given, so a refusing document appears in the log
  // too.
  bool CloseQuery() override {
    Record(GetName() + " asked");
    return !Refuse;
  }
  bool Refuse = false;
  TAdvToolBar* Bar;
};

// Another window with a sizeable border.
class TSizeableForm : public TForm {
public:
  using TForm::TForm;
};

// Only gives the window a class of its own; MakeMain runs the definition over it by hand.
class TPlainMainForm : public TMainForm {
public:
  using TMainForm::TMainForm;
};

}  // namespace main_form_test

using namespace main_form_test;

namespace {

// The settings manager gets this id with a slash added, and WriteText gets it without. Both must
// be built from the same constant, or a damaged file would be written where the manager does not
// look.
constexpr const char* MainFormSettingsId = "com.korvexalinth.mainform.test";

class MainFormTest : public testing::Test {
protected:
  MainFormTest() {
    // Remembers whether this fixture made the application, so that the destructor frees only what
    // was created here.
    FMadeApplication = Application == nullptr;
    if (FMadeApplication) CreateApplication();
    // Members are constructed before this body runs, so Home is in place by the time the settings
    // manager is made.
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>(std::string(MainFormSettingsId) + "/", "Korvexalinth 2.0", 2, false));
    // The former hooks are copied before being replaced by empty ones. Each test therefore starts
    // with no commands at all, and a command works only if the test supplies it.
    FShell = ShellCommands();
    FLibrary = FormulaLibraryOperations();
    ShellCommands() = TShellCommands();
    FormulaLibraryOperations() = TFormulaLibraryOperations();
    Log = &Lines;
  }
  ~MainFormTest() override {
    // Tear-down order matters. Recording stops first, so that closing windows adds no lines; the
    // documents go before the main window, and the main window goes while the settings manager
    // still exists, because it stores its layout there. The application is freed last.
    Log = nullptr;
    Documents.clear();
    Main.reset();
    for (const char* Name : {"TLayerToolForm", "TGradientToolForm", "TCyclingToolForm"})
      UnregisterToolWindowClass(Name);
    ShellCommands() = FShell;
    FormulaLibraryOperations() = FLibrary;
    SetConfigManager(nullptr);
    if (FMadeApplication) FreeApplication();
  }

  // The main window as its definition and its creation leave it.
  TMainForm* MakeMain() {
    // The new window is constructed before reset deletes a former one, so in a repeated call both
    // exist for a moment. The loader and FormCreate run after the old window is gone.
    Main.reset(CreateForm<TPlainMainForm>(nullptr));
    TMainFormLoader Loader;
    RunFormLoader(Main.get(), Loader);
    // Must follow the loader, which makes the components that the creation code works on.
    Main->FormCreate(Main.get());
    return Main.get();
  }
  // The newest document becomes the active one, so those made earlier lie behind it in reverse
  // order. The returned pointer stays valid when Documents grows, since only the owning pointers
  // move.
  TRecordingDocument* MakeDocument(const std::string& Name) {
    Documents.emplace_back(CreateForm<TRecordingDocument>(nullptr));
    Documents.back()->SetName(Name);
    Screen->FormActivated(Documents.back().get());
    return Documents.back().get();
  }
  static TGeneralUIConfiguration* General() { return GetUIConfigManager()->GetGeneralConfig(); }

  TTempConfigHome Home;
  std::vector<std::string> Lines;
  std::unique_ptr<TMainForm> Main;
  std::vector<std::unique_ptr<TRecordingDocument>> Documents;

private:
  bool FMadeApplication = false;
  TShellCommands FShell;
  TFormulaLibraryOperations FLibrary;
};

}  // namespace

TEST_F(MainFormTest, TheQuitQuestionStopsAtTheFirstRefusingDocumentWindow) {
  MakeMain();
  // Activated last is frontmost: C, B, A.
  MakeDocument("A");
  MakeDocument("B")->Refuse = true;
  MakeDocument("C");
  // C agrees and B refuses, so the question ends there and A is never asked.
  EXPECT_FALSE(Main->CloseQuery());
  EXPECT_EQ(Lines, (std::vector<std::string>{"C asked", "B asked"}));
  Lines.clear();
  // Documents is in order of creation, not of activation, so index 1 is B.
  Documents[1]->Refuse = false;
  EXPECT_TRUE(Main->CloseQuery());
  EXPECT_EQ(Lines, (std::vector<std::string>{"C asked", "B asked", "A asked"}));
}

TEST_F(MainFormTest, AShortcutGoesToTheActiveDocumentThenTheFloatingToolsThenTheHelpSearch) {
  // The classes must be registered before SetupToolWindows, which makes the tool windows from the
  // registered ones.
  RegisterToolWindowClass(ToolFormClass<TLayerToolForm>());
  RegisterToolWindowClass(ToolFormClass<TGradientToolForm>());
  MakeMain();
  Main->SetupToolWindows();
  // The Layer tool docks by default; only the floating Gradient is asked.
  MakeDocument("Back");
  MakeDocument("Front");
  bool Handled = false;
  Main->FormShortCut(scCtrl | 'K', Handled);
  EXPECT_FALSE(Handled);
  const std::string Key = std::to_string(scCtrl | 'K');
  // "Back" is missing from the log because only the active document is asked. Both windows that
  // were asked returned false, so Handled stays false as well.
  EXPECT_EQ(Lines, (std::vector<std::string>{"Front " + Key, "gradient " + Key}));

  // Another sizeable window in front: the document is not asked.
  Lines.clear();
  std::unique_ptr<TSizeableForm> Other(CreateForm<TSizeableForm>(nullptr));
  Screen->FormActivated(Other.get());
  Main->FormShortCut(scCtrl | 'K', Handled);
  EXPECT_EQ(Lines, (std::vector<std::string>{"gradient " + Key}));
}

TEST_F(MainFormTest, AFileOpenedWhileStartingOpensAloneAndTheStartupActionNeverRuns) {
  // The returned true is what the open-file event hands back through Opened.
  ShellCommands().OpenDocument = [](const std::string& Name) {
    Record("open " + Name);
    return true;
  };
  ShellCommands().ExecuteStartupAction = [] { Record("startup"); };
  MakeMain();
  bool Opened = false;
  // The application's handlers are called directly, in the order of a launch that opens a file:
  // first the file, then the end of launching.
  Application->OnOpenFile(Application, "/tmp/a.kxr", Opened);
  EXPECT_TRUE(Opened);
  Application->OnFinishedLaunching(Application);
  // The single line proves two things: the file was opened once, and the end of launching did not
  // add "startup".
  EXPECT_EQ(Lines, std::vector<std::string>{"open /tmp/a.kxr"});

  // An open-file event without a name runs the start-up action, once.
  MakeMain();
  // Drops the line of the first case; the window is new too, so it no longer remembers that a file
  // was opened.
  Lines.clear();
  Application->OnOpenFile(Application, "", Opened);
  Application->OnFinishedLaunching(Application);
  EXPECT_EQ(Lines, std::vector<std::string>{"startup"});

  MakeMain();
  Lines.clear();
  // A launch without any open-file event must give the same single line as the one with an empty
  // name.
  Application->OnFinishedLaunching(Application);
  EXPECT_EQ(Lines, std::vector<std::string>{"startup"});
}

TEST_F(MainFormTest, HidingTheStatusBarWithoutADocumentWindowChangesOnlyTheSetting) {
  General()->ShowStatusBar = true;
  MakeMain();
  // The caption is brought up to date by Update and names what the command would do next, so it
  // reads "Hide" while the setting is on. Execute changes the setting, and a second Update is
  // needed before the menu item reads "Show".
  Main->StatusBarAction->Update();
  EXPECT_EQ(Main->StatusBarAction->GetCaption(), "Hide &Status Bar");
  Main->StatusBarAction->Execute();
  EXPECT_FALSE(General()->ShowStatusBar);
  Main->StatusBarAction->Update();
  EXPECT_EQ(Main->StatusBarItem->GetCaption(), "Show &Status Bar");
}

TEST_F(MainFormTest, TheToolbarSettingFollowsTheActiveDocumentsBarAndTheCommandShowsIt) {
  General()->ShowToolbar = true;
  MakeMain();
  TRecordingDocument* Document = MakeDocument("Doc");
  // Hides the bar behind the setting's back, so that setting and bar disagree until Update takes
  // the bar's state over.
  Document->Bar->SetVisible(false);
  Main->ToolbarAction->Update();
  EXPECT_FALSE(General()->ShowToolbar) << "taken from the document's bar";
  EXPECT_EQ(Main->ToolBarItem->GetCaption(), "Show &Toolbar");
  // Starting from the false that Update has just stored, the command turns the setting on and
  // shows the document's bar with it.
  Main->ToolbarAction->Execute();
  EXPECT_TRUE(General()->ShowToolbar);
  EXPECT_TRUE(Document->Bar->GetVisible());
  Main->ToolbarAction->Update();
  EXPECT_EQ(Main->ToolBarItem->GetCaption(), "Hide &Toolbar");
}

TEST_F(MainFormTest, ToolWindowsRegisterInTheFixedOrderAndTheActionsOfAbsentOnesDisappear) {
  // Registered out of order, and with Layer, Gradient and Cycling only.
  RegisterToolWindowClass(ToolFormClass<TCyclingToolForm>());
  RegisterToolWindowClass(ToolFormClass<TGradientToolForm>());
  RegisterToolWindowClass(ToolFormClass<TLayerToolForm>());
  MakeMain();
  Main->SetupToolWindows();
  // An assertion, because the lines below read entries 0 to 2 and need all three to exist.
  ASSERT_EQ(Main->ToolManager->GetConfigCount(), 3);
  EXPECT_EQ(Main->ToolManager->GetConfig(0)->GetToolClass()->ClassName(), "TLayerToolForm");
  EXPECT_EQ(Main->ToolManager->GetConfig(1)->GetToolClass()->ClassName(), "TGradientToolForm");
  EXPECT_EQ(Main->ToolManager->GetConfig(2)->GetToolClass()->ClassName(), "TCyclingToolForm");
  EXPECT_TRUE(Main->ToolManager->GetConfig(0)->GetDocked());
  EXPECT_TRUE(Main->ToolManager->GetConfig(0)->GetVisible());
  EXPECT_FALSE(Main->ToolManager->GetConfig(1)->GetDocked());

  // The states checked below are set by Update. Mode and Network have no registered window here,
  // so their actions must vanish, whereas the other three only have their states refreshed.
  for (TAction* Action : {Main->ToolLayerAction, Main->ToolGradientAction, Main->ToolModeAction,
                          Main->ToolNetworkAction, Main->ToolCyclingAction})
    Action->Update();
  EXPECT_FALSE(Main->ToolModeAction->GetEnabled());
  EXPECT_FALSE(Main->ToolModeAction->GetVisible());
  EXPECT_FALSE(Main->ToolModeItem->GetVisible()) << "its menu item follows";
  EXPECT_FALSE(Main->ToolNetworkAction->GetVisible());
  // A docked tool without a document window is disabled; a floating one is
  // enabled and checked while it is visible.
  EXPECT_FALSE(Main->ToolLayerAction->GetEnabled());
  EXPECT_TRUE(Main->ToolLayerAction->GetVisible());
  EXPECT_TRUE(Main->ToolGradientAction->GetEnabled());
  EXPECT_FALSE(Main->ToolGradientAction->GetChecked());
  // Executing shows the floating window; the check mark is read after another Update, as it
  // follows the window's visibility.
  Main->ToolGradientAction->Execute();
  Main->ToolGradientAction->Update();
  EXPECT_TRUE(Main->ToolManager->GetConfig(1)->GetVisible());
  EXPECT_TRUE(Main->ToolGradientAction->GetChecked());
}

TEST_F(MainFormTest, ACorruptToolsSectionLeavesTheDefaultLayout) {
  RegisterToolWindowClass(ToolFormClass<TLayerToolForm>());
  RegisterToolWindowClass(ToolFormClass<TGradientToolForm>());
  // Words and lists where numbers belong, a number where a section does; a
  // file that is no settings file at all.
  const char* const Damaged[] = {
      R"({"Tools": {"TLayerToolForm": {"Docked": "no", "Index": "first", "Visible": [0]}, "TGradientToolForm": 7}})",
      R"({"Tools": {"TLayerToolForm": {"Docked": 0)",
  };
  // The first text is valid JSON with values of the wrong types, the second breaks off inside an
  // object. Both must end in the same layout: Layer docked and visible, Gradient floating.
  for (const char* Text : Damaged) {
    SCOPED_TRACE(Text);
    // The former window stores its layout and the settings are written
    // before the file is damaged.
    Main.reset();
    SetConfigManager(nullptr);
    // Written while no settings manager is set: the former one can no longer save over the text,
    // and the next one is made after it is in place.
    Home.WriteText(MainFormSettingsId, Text);
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>(std::string(MainFormSettingsId) + "/", "Korvexalinth 2.0", 2, false));
    MakeMain();
    Main->SetupToolWindows();
    EXPECT_TRUE(Main->ToolManager->GetConfig(0)->GetDocked());
    EXPECT_TRUE(Main->ToolManager->GetConfig(0)->GetVisible());
    EXPECT_FALSE(Main->ToolManager->GetConfig(1)->GetDocked());
  }
}

TEST_F(MainFormTest, CommandsWhoseModulesAreMissingAreDisabled) {
  // The function does nothing; that it is set at all is what enables the browse command. The other
  // hooks are still empty from the fixture, so the items below stay disabled.
  FormulaLibraryOperations().NewBrowseWindow = [] {};
  MakeMain();
  EXPECT_TRUE(Main->BrowseItem->GetEnabled());
  for (TMenuItem* Item : {Main->NewFractalItem, Main->NewFormulaItem, Main->OpenItem, Main->UpdateFormulasItem,
                          Main->OptionsItem, Main->AboutItem})
    EXPECT_FALSE(Item->GetEnabled()) << Item->GetName();
}

TEST_F(MainFormTest, PreferencesRunModallyAndAreReleasedNotFreed) {
  class TOptionsDouble : public TForm {
  public:
    using TForm::TForm;
    // Returns at once instead of waiting for a user, as though the dialog had been confirmed.
    TModalResult ShowModal() override {
      Record("modal");
      return mrOk;
    }
    // Only records the call and frees nothing, so the form can still be examined after the click.
    void Release() override { Record("release"); }
  };
  TOptionsDouble* Options = nullptr;
  // Keeps the created form in Options, because the click handler does not hand it back.
  ShellCommands().CreateOptionsForm = [&](TComponent* Owner) {
    Options = CreateForm<TOptionsDouble>(Owner);
    return Options;
  };
  MakeMain();
  Main->OptionsItemClick(Main->OptionsItem);
  EXPECT_EQ(Lines, (std::vector<std::string>{"modal", "release"}));
  // The main window was passed as the owner and still is, which shows that the handler did not
  // delete the form itself.
  EXPECT_EQ(Options->GetOwner(), Main.get()) << "alive until its release is handled";
}

TEST_F(MainFormTest, TheImageListStreamsLoadAndAWrongCountIsAReadError) {
  TAdvImageList List;
  // Of the arguments, the 32 must come back as the image width and the 268 as AllocBy, while the
  // count of 16 comes from the stream.
  SetBinaryProperty(&List, "Bitmap", CommandImageListStream(plToolbar, 32, 1, false, 0, 400, 268));
  EXPECT_EQ(List.GetCount(), 16);
  EXPECT_EQ(List.GetWidth(), 32);
  EXPECT_EQ(List.GetAllocBy(), 268);
  // A transparent corner, some opaque pixels, and neighbours that differ.
  const auto Pixels = [&List](int32_t Index) {
    std::vector<uint32_t> Out;
    for (int32_t Y = 0; Y < 32; ++Y)
      Out.insert(Out.end(), List.GetImage(Index)->GetScanLine(Y), List.GetImage(Index)->GetScanLine(Y) + 32);
    return Out;
  };
  const std::vector<uint32_t> First = Pixels(0);
  // The top byte of a pixel is its alpha: 0 is fully transparent, 0xFF fully opaque. Element 0 is
  // the first pixel of row 0.
  EXPECT_EQ(First[0] >> 24, 0u);
  EXPECT_TRUE(std::any_of(First.begin(), First.end(), [](uint32_t P) { return (P >> 24) == 0xFF; }));
  EXPECT_NE(Pixels(0), Pixels(1));

  std::string Blob = CommandImageListStream(plToolbar, 16, 1, false, 0, 192, 284);
  Blob[4] = 17;  // one more image than the bitmap has cells
  TAdvImageList Other;
  // The count must be checked against the bitmap before any image is added, as the list has to be
  // still empty after the exception.
  EXPECT_THROW(SetBinaryProperty(&Other, "Bitmap", Blob), EReadError);
  EXPECT_EQ(Other.GetCount(), 0);
}
