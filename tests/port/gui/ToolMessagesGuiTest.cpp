#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "compiler/CompErrors.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsStatus.h"
#include "general/GenUtils.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormFindEntries.h"
#include "ui/ToolMessages.h"
#include "ui/UiSetup.h"

// The Messages tool window and the entry search loaded from their shipped
// interface files and definitions: a notice from another thread rebuilds
// once on the window's timer, the state images show in the rows, and the
// search dialog closed during a search stops it and then closes.

namespace {

class ToolMessagesGuiTest : public PortWindowGuiTest {
protected:
  ToolMessagesGuiTest() : PortWindowGuiTest("messages") {}
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    StartPort(&StartAdvCtrls);
  }
  static void TearDownTestSuite() { EndPort(&EndAdvCtrls); }
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    Tools = std::make_unique<TToolManager>(nullptr);
  }
  void TearDown() override {
    GetErrorManager()->SourceDestroyed(&Source);
    Positions.reset();
    Tools.reset();
    PortWindowGuiTest::TearDown();
  }
  TMessagesToolForm* MakeWindow() {
    Config = Tools->RegisterTool<TMessagesToolForm>();
    return dynamic_cast<TMessagesToolForm*>(Config->GetForm());
  }
  std::unique_ptr<TToolManager> Tools;
  TToolConfig* Config = nullptr;
  TObject Source;
  std::unique_ptr<TErrorPosList> Positions;
};

TEST_F(ToolMessagesGuiTest, AnotherThreadsNoticeRebuildsOnceOnTheTimer) {
  TMessagesToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  // Floating and shown before the notice, so that the rebuild's own Show
  // changes nothing: the test watches the rebuild alone.
  Config->SetFloatingBounds(Rect(200, 200, 620, 380));
  Config->Show();
  WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(Window->GetWindowHandle())));
  EXPECT_FALSE(Window->Timer->GetEnabled());
  EXPECT_EQ(Window->Timer->GetInterval(), 250u);
  TErrorManager* Errors = GetErrorManager();
  // A print is no problem: the window would hide on the main thread's
  // notice.
  GetUIConfigManager()->GetGeneralConfig()->HideMsgUponSuccess = false;
  Errors->SetSource(&Source, "'Spiral.kxm'");
  Positions = Errors->NewPosList("Spiral.kxm");
  const int32_t Id = Positions->AddPosition({0, 0});
  PumpUntilIdle();
  const int32_t Before = Window->GetRebuildCount();
  // Two prints from a calculation thread: each posts a notice, the timer
  // that both start rebuilds once.
  std::thread Worker([&] {
    Errors->AddRunTimeText(&Source, Id, "one");
    Errors->AddRunTimeText(&Source, Id, "two");
  });
  Worker.join();
  EXPECT_EQ(Window->GetRebuildCount(), Before) << "no control touched off the main thread";
  ASSERT_TRUE(PumpUntil([&] { return Window->GetRebuildCount() > Before; }));
  PumpUntilIdle();
  EXPECT_EQ(Window->GetRebuildCount(), Before + 1);
  EXPECT_FALSE(Window->Timer->GetEnabled());
  // The notice was no dock request: the window still floats.
  EXPECT_FALSE(Config->GetDocked());
  EXPECT_EQ(Config->GetForm(), Window);
  ASSERT_EQ(Window->List->GetItems().GetCount(), 3);
  EXPECT_EQ(Window->List->GetItems()[2]->GetCaption(), "Message: Spiral.kxm (1:1): two");
}

// The definition's size is the client size, hidden or shown, before and
// after a window of the kind was framed: a hidden window built once the
// frame is known must not lose the title bar's height from its content
// (its list then has too little room for its scroll bars when it first
// shows, and GTK complains).
TEST_F(ToolMessagesGuiTest, TheClientSizeStaysTheDefinitionsOnceAFrameIsKnown) {
  struct TSizes {
    int32_t ClientWidth, ClientHeight, ExtraHeight;
  };
  auto SizesOf = [](TMessagesToolForm* Window) {
    return TSizes{Window->GetClientWidth(), Window->GetClientHeight(), Window->GetHeight() - Window->GetClientHeight()};
  };
  // Shown first at its default size: the process now knows the frame.
  TMessagesToolForm* First = MakeWindow();
  ASSERT_NE(First, nullptr);
  const TSizes Hidden = SizesOf(First);
  EXPECT_EQ(Hidden.ClientWidth, 360);
  EXPECT_EQ(Hidden.ClientHeight, 140);
  const int32_t ListHeight = First->List->GetHeight();
  Config->Show();
  WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(First->GetWindowHandle())));
  PumpUntilIdle();
  const TSizes Shown = SizesOf(First);
  EXPECT_EQ(Shown.ClientHeight, 140);
  EXPECT_GT(Shown.ExtraHeight, 0) << "the title bar";
  EXPECT_EQ(Hidden.ExtraHeight, Shown.ExtraHeight) << "the frame estimated before the window was framed";
  Tools = std::make_unique<TToolManager>(nullptr);

  // Built hidden afterwards: the same client size and frame.
  TMessagesToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  const TSizes Later = SizesOf(Window);
  EXPECT_EQ(Later.ClientWidth, 360);
  EXPECT_EQ(Later.ClientHeight, 140);
  EXPECT_EQ(Later.ExtraHeight, Shown.ExtraHeight);
  EXPECT_EQ(Window->List->GetHeight(), ListHeight);
  // Shown by its own timer after a calculation thread's prints.
  TErrorManager* Errors = GetErrorManager();
  GetUIConfigManager()->GetGeneralConfig()->HideMsgUponSuccess = false;
  Errors->SetSource(&Source, "'Spiral.kxm'");
  Positions = Errors->NewPosList("Spiral.kxm");
  const int32_t Id = Positions->AddPosition({0, 0});
  std::thread Worker([&] {
    Errors->AddRunTimeText(&Source, Id, "one");
    Errors->AddRunTimeText(&Source, Id, "two");
  });
  Worker.join();
  ASSERT_TRUE(PumpUntil([&] { return Config->GetVisible(); }));
  WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(Window->GetWindowHandle())));
  PumpUntilIdle();
  EXPECT_EQ(Window->GetClientHeight(), 140);
  EXPECT_EQ(Window->List->GetHeight(), ListHeight);
}

TEST_F(ToolMessagesGuiTest, TheShownWindowDrawsRedAndOrangeStateImagesAndSelectsTheError) {
  Config = Tools->RegisterTool<TMessagesToolForm>();
  Config->SetFloatingBounds(Rect(200, 200, 620, 380));
  GetConfigManager()->GetGeneral()->GenerateWarnings = true;
  TErrorManager* Errors = GetErrorManager();
  Errors->SetSource(&Source, "'Shapes.klb'");
  Errors->BeginCompile(&Source);
  Errors->AddError(&Source, ceInvalidLiteral, {2, 0}, "Invalid literal", "/formulas/Shapes.klb");
  // A warning after the error's position stays after it.
  Errors->AddWarning(&Source, cwResultIgnored, {9, 2}, "/formulas/Shapes.klb");
  Errors->EndCompile(&Source);
  auto* Window = dynamic_cast<TMessagesToolForm*>(Config->GetForm());
  ASSERT_NE(Window, nullptr);
  // Rebuilt on the notice and shown: more than one row.
  EXPECT_TRUE(Config->GetVisible());
  ASSERT_EQ(Window->List->GetItems().GetCount(), 3);
  EXPECT_EQ(Window->List->GetItems()[0]->GetStateIndex(), miError);
  EXPECT_EQ(Window->List->GetItems()[1]->GetStateIndex(), miWarning);
  EXPECT_EQ(Window->List->GetSelected(), Window->List->GetItems()[0]) << "the error is selected";
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Window->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  GtkWidget* View = OVControl::cast(Window->List->GetHandle())->view();
  int X0 = 0, Y0 = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(View, Toplevel, 0, 0, &X0, &Y0));
  const int W = gtk_widget_get_allocated_width(View), H = gtk_widget_get_allocated_height(View);
  // The first row of each colour in the list's left 24 columns.
  int RedRow = -1, OrangeRow = -1;
  ASSERT_TRUE(PumpUntil([&] {
    TWindowShot Shot(Toplevel);
    Shot.SaveIfAsked("KX_MESSAGES_SHOT");
    RedRow = OrangeRow = -1;
    for (int Y = Y0; Y < std::min(Y0 + H, Shot.H); ++Y)
      for (int X = X0; X < std::min(X0 + std::min(W, 24), Shot.W); ++X) {
        const uint32_t P = Shot.Pixel(X, Y);
        if (RedRow < 0 && RgbNear(P, 0xD11A1A, 24)) RedRow = Y;
        if (OrangeRow < 0 && RgbNear(P, 0xFF9A1E, 24)) OrangeRow = Y;
      }
    return RedRow >= 0 && OrangeRow >= 0;
  })) << "red row " << RedRow << ", orange row " << OrangeRow;
  EXPECT_LT(RedRow, OrangeRow) << "the error's image in row 0, the warning's in row 1";
  EXPECT_LT(OrangeRow - RedRow, 40) << "in neighbouring rows";
}

// Closes the dialog from inside the search's event processing.
class TFindEntriesCloser : public TObject {
public:
  explicit TFindEntriesCloser(TFindEntriesForm* Find) : FFind(Find) {}
  void Tick(TObject* Sender) {
    static_cast<TTimer*>(Sender)->SetEnabled(false);
    FFind->Close();
  }

private:
  TFindEntriesForm* FFind;
};

TEST_F(ToolMessagesGuiTest, TheEntrySearchClosedDuringASearchStopsThenCloses) {
  const std::string Folder = Home.Folder + "/search";
  std::filesystem::create_directories(Folder);
  for (int I = 0; I < 20; ++I)
    std::ofstream(Folder + "/F" + std::to_string(I) + ".kxm") << "E" << I << " {\r\n}\r\n";
  TFindEntriesForm* Find = CreateForm<TFindEntriesForm>(nullptr);
  Find->SetMode(feBrowser);
  Find->SetFileType(GetFileTypes().GetFileType(fiFormula));
  // Browse: the folder panel starts at the location's real path; the chosen
  // folder is shown shortened, and the search goes there.
  Find->SetLocation(Home.Folder);
  OVPanelAnswer Choose;
  Choose.Kind = pkFolderPanel;
  Choose.Button = OVPanelOK;
  Choose.Paths = {Folder};
  bool Asked = false;
  Choose.Inspect = [&](GtkDialog* Dialog) {
    Asked = true;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Dialog)), "Select Folder");
    gchar* Current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(Dialog));
    EXPECT_STREQ(Current, Home.Folder.c_str());
    g_free(Current);
  };
  OVPanelHookQueue(std::move(Choose));
  Find->BrowseButtonClick(nullptr);
  EXPECT_TRUE(Asked);
  EXPECT_EQ(Find->LocationInput->GetText(), PathToDisplay(Folder));
  EXPECT_TRUE(Find->SubFoldersCheck->GetChecked());
  EXPECT_EQ(Find->List->GetColumns().GetCount(), 4);
  EXPECT_EQ(Find->GetCaption(), "Find Formulas");
  TFindEntriesCloser Closer(Find);
  TTimer Timer(nullptr);
  Timer.SetInterval(1000);
  Timer.SetOnTimer(TNotifyEvent(&Closer, &TFindEntriesCloser::Tick));
  Timer.SetEnabled(true);
  // The tick comes with the first events the search processes.
  Timer.Fire();
  bool Freed = false;
  struct TWatch : public TComponent {
    explicit TWatch(bool& Flag) : TComponent(nullptr), FFlag(Flag) {}
    void Notification(TComponent* Component, TOperation Operation) override {
      TComponent::Notification(Component, Operation);
      if (Operation == opRemove) FFlag = true;
    }
    bool& FFlag;
  } Watch(Freed);
  Find->FreeNotification(&Watch);
  Find->FindNowButtonClick(nullptr);
  EXPECT_FALSE(Find->GetSearching());
  EXPECT_TRUE(Find->GetCloseRequested());
  EXPECT_EQ(Find->StatusBar->GetPanels()[1]->GetText(), " Interrupted");
  EXPECT_LT(Find->List->GetItems().GetCount(), 20) << "stopped before the last file";
  EXPECT_TRUE(PumpUntil([&] { return Freed; })) << "the dialog frees itself once closed";
}

}  // namespace
