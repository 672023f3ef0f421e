#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormConnection.h"
#include "ui/FormMain.h"
#include "ui/ToolNetwork.h"
#include "ui/UiSetup.h"

// The Network tool window and the connection dialog loaded from their
// shipped interface files and definitions, under a main window that lends
// its menu images: three servers (disabled, connected, calculating) whose
// threads are the test's, a notice of another thread that reaches the
// window through its posted message, and a picture of the main window's on
// a button of the shown window.

namespace {

// A client thread that connects nowhere and reports what the test tells it.
class TNetworkGuiThread : public ICalculateNetworkThread {
public:
  explicit TNetworkGuiThread(ICalculateNetworkThreadOwner* Owner) : FOwner(Owner) {}
  TNetworkPieceCounts GetPieceCounts() override { return {}; }
  std::string GetStatusText() override { return ""; }
  double GetSpeed() override {
    std::lock_guard Guard(FLock);
    return FSpeed;
  }
  TDateTime GetConnectTime() override {
    std::lock_guard Guard(FLock);
    return FConnectTime;
  }
  TNetworkConnectionStatus GetState() override {
    std::lock_guard Guard(FLock);
    return FState;
  }
  void Stop() override {
    std::lock_guard Guard(FLock);
    FOwner = nullptr;
  }
  void Report(TNetworkConnectionStatus State, double Speed, TDateTime ConnectTime) {
    std::lock_guard Guard(FLock);
    FState = State;
    FSpeed = Speed;
    FConnectTime = ConnectTime;
    if (FOwner != nullptr) FOwner->StatusChanged();
  }

private:
  std::recursive_mutex FLock;
  ICalculateNetworkThreadOwner* FOwner;
  TNetworkConnectionStatus FState = nsConnecting;
  double FSpeed = 0;
  TDateTime FConnectTime = 0;
};

std::map<std::string, std::shared_ptr<TNetworkGuiThread>>& NetworkGuiThreads() {
  static auto* const Threads = new std::map<std::string, std::shared_ptr<TNetworkGuiThread>>();
  return *Threads;
}

std::shared_ptr<ICalculateNetworkThread> MakeNetworkGuiThread(ICalculateNetworkThreadOwner* Owner,
                                                              const std::string& Host, int32_t,
                                                              const TNetworkKeyState&) {
  auto Thread = std::make_shared<TNetworkGuiThread>(Owner);
  NetworkGuiThreads()[Host] = Thread;
  return Thread;
}

class ToolNetworkGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../port/Resources");
    StartClassLibrary();
    StartWindowingPort();
  }
  static void TearDownTestSuite() { EndWindowingPort(); }
  void SetUp() override {
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>("com.korvexalinth.network.gui/", "Korvexalinth 2.0", 2, false));
    FMadeApplication = Application == nullptr;
    CreateApplication();
    FPreviousMaker = SetClientThreadMaker(&MakeNetworkGuiThread);
    Manager = std::make_unique<TNetworkManager>();
    FPreviousManager = SetNetworkManager(Manager.get());
    // The main window first: the lists of pictures are its.
    Main.reset(Application->CreateForm<TMainForm>());
    Tools = std::make_unique<TToolManager>(nullptr);
  }
  void TearDown() override {
    Tools.reset();
    Main.reset();
    PumpUntilIdle();
    SetNetworkManager(FPreviousManager);
    Manager.reset();
    SetClientThreadMaker(FPreviousMaker);
    NetworkGuiThreads().clear();
    if (FMadeApplication) FreeApplication();
    PumpUntilIdle();
    SetConfigManager(nullptr);
  }

  // Three servers: disabled, connected an hour and a half, calculating.
  void AddThreeServers(TDateTime Now) {
    for (const char* Host : {"off.local", "up.local", "busy.local"})
      Manager->AddConnection(Host, 8691, TNetworkKeyState::FromPassword(""));
    Manager->GetConnection(0)->SetEnabled(false);
    NetworkGuiThreads().at("up.local")->Report(nsConnected, 1500.25, Now - 1.5 / 24);
    NetworkGuiThreads().at("busy.local")->Report(nsCalculating, 98765.4321, Now - 2.0 / 24);
  }
  TNetworkToolForm* MakeWindow() {
    Config = Tools->RegisterTool<TNetworkToolForm>();
    return dynamic_cast<TNetworkToolForm*>(Config->GetForm());
  }

  TTempConfigHome Home;
  std::unique_ptr<TNetworkManager> Manager;
  std::unique_ptr<TMainForm> Main;
  std::unique_ptr<TToolManager> Tools;
  TToolConfig* Config = nullptr;

private:
  bool FMadeApplication = false;
  TClientThreadMaker FPreviousMaker = nullptr;
  TNetworkManager* FPreviousManager = nullptr;
};

TEST_F(ToolNetworkGuiTest, TheLoadedWindowShowsTheServersAndHearsOtherThreadsThroughItsMessage) {
  ASSERT_EQ(GetMainForm(), Main.get());
  AddThreeServers(Now());
  TNetworkToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  TEditListBox* List = Window->List;
  EXPECT_EQ(List->GetStyle(), lbOwnerDrawFixed);
  EXPECT_EQ(List->GetButtonCount(), 1);
  EXPECT_EQ(List->GetGutter(), 25);
  EXPECT_EQ(List->GetImages(), Main->MenuImages);
  EXPECT_EQ(List->GetPopupMenu(), static_cast<TComponent*>(Window->PopupMenu));
  EXPECT_EQ(Window->Timer->GetInterval(), 2500u);
  EXPECT_TRUE(Window->Timer->GetEnabled()) << "two servers are enabled";
  EXPECT_EQ(Window->RenameItem->GetShortCut(), 113);
  ASSERT_EQ(List->GetItems().GetList().Strings(), (std::vector<std::string>{"off.local", "up.local", "busy.local"}));

  const int32_t Images[] = {79, 104, 105};
  const bool Downs[] = {false, true, true};
  for (int32_t Line = 0; Line < 3; ++Line) {
    int32_t Image = -1;
    bool Down = !Downs[Line];
    Window->ListButtonGet(List, Line, 0, Image, Down);
    EXPECT_EQ(Image, Images[Line]) << Line;
    EXPECT_EQ(Down, Downs[Line]) << Line;
  }

  List->SetItemIndex(1);
  Window->ListClick(List);
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Connected");
  EXPECT_EQ(Window->TimeValue->GetCaption(), "1:30");
  EXPECT_EQ(Window->PixelsValue->GetCaption(), "1500.25");
  EXPECT_TRUE(Window->TimeLabel->GetEnabled());
  EXPECT_FALSE(Window->ErrorValue->GetVisible());

  // The thread's notice changes nothing until the main loop delivers the
  // window's message.
  std::thread Network([] { NetworkGuiThreads().at("up.local")->Report(nsCalculating, 10, Now()); });
  Network.join();
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Connected");
  ASSERT_TRUE(PumpUntil([&] { return Window->StatusValue->GetCaption() == "Calculating"; }));
  EXPECT_EQ(Window->TimeValue->GetCaption(), "0:00");
  EXPECT_EQ(Config->GetForm(), Window) << "the message was no dock request";

  // The dialog as loaded: the focus in the host field, the password masked.
  std::unique_ptr<TConnectionForm> Dialog(CreateForm<TConnectionForm>(nullptr));
  EXPECT_EQ(Dialog->GetActiveControl(), Dialog->HostInput);
  EXPECT_EQ(Dialog->PasswordInput->GetPasswordChar(), '*');
  EXPECT_EQ(Dialog->PasswordInput->GetTabOrder(), 1);
  EXPECT_EQ(Dialog->PortInput->GetTabOrder(), 2);
  EXPECT_TRUE(Dialog->DefaultCheck->GetChecked());
  EXPECT_FALSE(Dialog->PortInput->GetEnabled());
  EXPECT_EQ(Dialog->Image->GetPicture().GetWidth(), 32);
  EXPECT_EQ(Dialog->Image->GetPicture().GetHeight(), 32);
}

// The shown window draws the main window's pictures on its buttons. (The
// lines' own buttons are not checked here: a list box bound to a table of
// an interface file gets no column from the class library, so its rows
// draw nothing yet.)
TEST_F(ToolNetworkGuiTest, TheShownWindowsDeleteButtonShowsItsMenuImage) {
  AddThreeServers(Now());
  TNetworkToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  Window->List->SetItemIndex(2);
  Window->ListClick(Window->List);
  ASSERT_TRUE(Window->DeleteButton->GetEnabled());
  // Image 81's most frequent colour (its outline, in the text colour),
  // drawn over white.
  TBitmap Picture;
  Picture.SetPixelFormat(pf32bit);
  Picture.SetSize(16, 16);
  Picture.GetCanvas().FillRect(Rect(0, 0, 16, 16), clWhite);
  Main->MenuImages->Draw(Picture.GetCanvas(), 0, 0, 81);
  std::map<uint32_t, int> Colours;
  for (int32_t Y = 0; Y < 16; ++Y)
    for (int32_t X = 0; X < 16; ++X)
      if (const uint32_t C = Picture.GetScanLine(Y)[X] & 0xFFFFFF; C != 0xFFFFFF) ++Colours[C];
  ASSERT_FALSE(Colours.empty()) << "image 81 draws nothing";
  const uint32_t Expected = ShotColor(
      std::max_element(Colours.begin(), Colours.end(), [](auto& A, auto& B) { return A.second < B.second; })->first);
  Config->SetFloatingBounds(Rect(200, 200, 460, 440));
  Config->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Window->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  GtkWidget* View = OVControl::cast(Window->DeleteButton->GetHandle())->view();
  int X0 = 0, Y0 = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(View, Toplevel, 0, 0, &X0, &Y0));
  const int W = gtk_widget_get_allocated_width(View), H = gtk_widget_get_allocated_height(View);
  int Found = 0;
  ASSERT_TRUE(PumpUntil([&] {
    TWindowShot Shot(Toplevel);
    Shot.SaveIfAsked("KX_NETWORK_SHOT");
    Found = 0;
    for (int Y = Y0; Y < std::min(Y0 + H, Shot.H); ++Y)
      for (int X = X0; X < std::min(X0 + W, Shot.W); ++X) Found += RgbNear(Shot.Pixel(X, Y), Expected, 24) ? 1 : 0;
    return Found >= 20;
  })) << "colour " << std::hex << Expected << std::dec << ", " << Found << " pixels";
}

}  // namespace
