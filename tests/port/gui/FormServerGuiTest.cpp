// The render server's window loaded from its shipped interface file: the
// client list over rows a test gives, the log, the listener on an ephemeral
// port with a real client, a port in use, the menus, and the tray over the
// test kit's tray host (clicked with the server's own pointer, XTest).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVScreen.h"
#include "Cocoa/OVStatusIconExport.h"
#include "Cocoa/OVWindow.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsStatus.h"
#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"
#include "platform/tcp/IdTCPClient.h"
#include "platform/tcp/IdTCPServer.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/platform/vcl/MenuBarTestSupport.h"
#include "tests/support/Cocoa/TrayHostTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormServer.h"
#include "ui/SystemTray.h"
#include "ui/UiSetup.h"
#include "tests/support/Cocoa/XTestSupport.h"

namespace {

// The captions of Item's visible items.
std::vector<std::string> ServerGuiCaptions(const TMenuItem* Item) {
  // Hidden items are skipped, so an expected list checks order and visibility at once. Submenus
  // are not entered, and a separator appears as its caption "-".
  std::vector<std::string> Captions;
  for (int32_t I = 0; I < Item->GetCount(); ++I)
    if (Item->GetItem(I)->GetVisible()) Captions.push_back(Item->GetItem(I)->GetCaption());
  return Captions;
}

// Row I of the list as caption and the three sub-items.
std::vector<std::string> ServerGuiRow(TServerForm& Form, int32_t I) {
  // The caption comes first, so the result holds one text more than the item has sub-items: index
  // 0 is the address, 1 the status, 2 the time and 3 the speed.
  TListItem* Item = Form.List->GetItems().GetItem(I);
  std::vector<std::string> Texts{Item->GetCaption()};
  for (int32_t S = 0; S < Item->GetSubItems().GetCount(); ++S) Texts.push_back(Item->GetSubItems()[S]);
  return Texts;
}

// A file that cannot be opened reads as an empty string. A check that some text is absent
// therefore also holds when there is no file, and needs a second check for a text that must be
// there.
std::string ServerGuiReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// SetUp prepares the settings and the application but creates no window. A test can thus change
// the settings first and then call Make, which is when the window picks them up.
class FormServerGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The bundle's resources are found through the platform's windowing
    // services.
    StartPlatformModules();
    // The class library starts before the windowing port that comes on top of it, and
    // TearDownTestSuite ends the two in the reverse order. The whole suite shares one start;
    // settings, application and window are made anew for each test.
    StartClassLibrary();
    StartWindowingPort();
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../port/Resources");
    // The tray picture.
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../ui/Resources");
  }
  static void TearDownTestSuite() {
    EndWindowingPort();
    EndClassLibrary();
  }
  void SetUp() override {
    // The manager has to be installed first, because the next line fetches the server settings
    // through it.
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>("com.korvexalinth.server.gui/", "Korvexalinth 2.0", 2, true));
    TServerConfiguration* Settings = GetConfigManager()->GetServer();
    // Port 0 lets the system choose a free port, so tests do not collide with each other or with a
    // running server. The number actually chosen comes from GetBoundPort.
    Settings->Port = 0;
    Settings->LogEnabled = true;
    Settings->LogFileName = LogPath();
    CreateApplication();
  }
  void TearDown() override {
    // The window goes first, while the tray host, the application and the settings it works with
    // still exist. Each pump handles the events that the step before it left behind, and the
    // configuration manager goes last because the window logs its end through these settings.
    Form.reset();
    PumpUntilIdle();
    Host.reset();
    PumpUntilIdle();
    FreeApplication();
    PumpUntilIdle();
    SetConfigManager(nullptr);
  }

  std::string LogPath() const { return Home.Folder + "/logs/Server.log"; }
  // The window has no owner, so Form alone deletes it. If the creation throws, reset is never
  // reached and Form stays null.
  void Make() { Form.reset(CreateForm<TServerForm>(nullptr)); }
  // The log view's lines.
  std::vector<std::string> LogLines() { return Form->LogMemo->GetLines().Strings(); }
  // Searches for a part of a line, because the logged lines carry a prefix before the message that
  // differs from run to run.
  bool LogShows(const std::string& Part) {
    for (const std::string& Line : LogLines())
      if (Line.find(Part) != std::string::npos) return true;
    return false;
  }

  void StartHost() {
    Host = std::make_unique<TTrayHost>();
    ASSERT_TRUE(Host->Running());
    // A running host is not enough: the window decides between tray and minimizing by whether a
    // host can be seen, so the wait lasts until HasTrayHost says so.
    ASSERT_TRUE(PumpUntil([] { return TSystemTray::HasTrayHost(); }));
  }
  // Shows the window and waits until the window manager framed it.
  GtkWidget* ShowWindow() {
    Form->Show();
    GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
    WaitForFramedWindow(Window);
    return Window;
  }
  // Clicks the tray icon's centre with the server's pointer.
  void ClickIcon() {
    // The pointer event goes to whatever window lies under that spot, so the host must not be
    // covered by another one.
    Host->Raise();
    CGRect Bounds{};
    // Waits for the icon's laid-out size, not just for some bounds. A centre taken from an earlier
    // size could miss the icon.
    ASSERT_TRUE(PumpUntil([&] {
      return OVStatusIconGetBounds(Form->SystemTray->GetStatusIconHandle(), &Bounds) && Bounds.size.width == 24;
    }));
    PumpUntilIdle();
    // The centre is computed in screen coordinates and then converted to those of the X root
    // window, which XTest uses. With an origin x of 100 and a width of 24 the centre is at 112
    // before the conversion.
    const CGPoint Root =
        OVScreenToRoot(CGPoint{Bounds.origin.x + Bounds.size.width / 2, Bounds.origin.y + Bounds.size.height / 2});
    _XDisplay* X = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // Screen -1 means the one the pointer is on, and the last argument is a delay of 0 ms. The two
    // button events are the press (1) and the release (0) of button 1.
    XTestFakeMotionEvent(X, -1, int(std::lround(Root.x)), int(std::lround(Root.y)), 0);
    XTestFakeButtonEvent(X, 1, 1, 0);
    XTestFakeButtonEvent(X, 1, 0, 0);
    // Xlib buffers requests, so without the flush the click might not leave the process yet. Its
    // effect arrives as events, which is why callers pump afterwards.
    XFlush(X);
  }

  // Declared first and so destroyed last, after the window and the tray host. It already exists
  // when SetUp asks for LogPath.
  TTempConfigHome Home;
  std::unique_ptr<TServerForm> Form;
  std::unique_ptr<TTrayHost> Host;
};

TEST_F(FormServerGuiTest, TheWindowAsLoadedAndCreated) {
  Make();
  // The list: four columns in report view, not editable.
  TListColumns& Columns = Form->List->GetColumns();
  // Stops the test on a wrong count, since the loop below indexes four columns.
  ASSERT_EQ(Columns.GetCount(), 4);
  const char* const Captions[] = {"Address", "Status", "Time", "Pixels/sec"};
  for (int32_t I = 0; I < 4; ++I) EXPECT_EQ(Columns[I]->GetCaption(), Captions[I]);
  EXPECT_EQ(Form->List->GetViewStyle(), vsReport);
  EXPECT_TRUE(Form->List->GetReadOnly());
  EXPECT_EQ(Form->Timer->GetInterval(), 2500u);
  // The timer is off because there are no rows yet; it runs only while the list has some.
  EXPECT_FALSE(Form->Timer->GetEnabled());
  EXPECT_FALSE(Form->SystemTray->GetVisible());
  EXPECT_EQ(Form->SystemTray->GetText(), "Korvexalinth Server");
  EXPECT_EQ(Form->SystemTray->GetPopupMenu(), Form->PopupMenu);
  EXPECT_FALSE(Form->SystemTray->GetIcon()->GetEmpty()) << "the bundle's tray picture";
  EXPECT_EQ(Form->Images->GetCount(), 4);
  EXPECT_EQ(Form->OptionsButton->GetImages(), Form->Images);
  EXPECT_EQ(Form->MainMenu->GetImages(), Form->Images);
  EXPECT_EQ(Form->GetMenu(), Form->MainMenu);
  // The border of one pixel around what the window aligns.
  EXPECT_EQ(Form->GetBorderWidth(), 1);
  EXPECT_EQ(Form->ToolBar->GetLeft(), 1);
  EXPECT_EQ(Form->ToolBar->GetTop(), 1);

  // The application menu took About and Options, Exit went; File shows as
  // View in group 3, Hide is not shown.
  const TMenuItem* Bar = Form->MainMenu->GetItems();
  ASSERT_EQ(ServerGuiCaptions(Bar), (std::vector<std::string>{"View", "&Help"}));
  EXPECT_EQ(Bar->GetItem(0)->GetGroupIndex(), 3);
  EXPECT_EQ(Bar->GetItem(1)->GetGroupIndex(), 7);
  // The separator left last goes when the menu shows (automatic line
  // reduction).
  EXPECT_EQ(ServerGuiCaptions(Form->FileMenu), (std::vector<std::string>{"&Clear Log", "-"}));
  EXPECT_EQ(Form->MainMenu->GetAutoLineReduction(), maAutomatic);
  // Taken out of its menu, the item still exists and the form still points to it; it merely has no
  // parent.
  EXPECT_EQ(Form->ExitItem->GetParent(), nullptr);
  // 16456 is 0x4000 for Ctrl plus 72, the code of 'H', so Ctrl+H. The 112 below has no modifier
  // and is the key code of F1.
  EXPECT_EQ(Form->HideItem->GetShortCut(), 16456);
  EXPECT_EQ(Form->HelpItem->GetShortCut(), 112);
  EXPECT_EQ(Form->AboutItem->GetImageIndex(), 3);
  EXPECT_EQ(ServerGuiCaptions(Form->PopupMenu->GetItems()), (std::vector<std::string>{"&Show", "-", "E&xit"}));
  EXPECT_TRUE(Form->PopupShowItem->GetDefault());

  // Listening on the ephemeral port it was given, and saying so.
  ASSERT_NE(Form->GetBoundPort(), 0);
  // The port is bound when the creation returns, but the log lines may reach the view only once
  // messages are pumped.
  ASSERT_TRUE(PumpUntil([&] { return LogShows("Listening on port"); }));
  const std::vector<std::string> Lines = LogLines();
  // Guards the index below: the size is unsigned, so size() - 2 would wrap around with fewer than
  // two lines.
  ASSERT_GE(Lines.size(), 2u);
  EXPECT_TRUE(Lines[Lines.size() - 2].ends_with(": Server started.")) << Lines[Lines.size() - 2];
  EXPECT_TRUE(Lines.back().ends_with(Format(": Listening on port %d.", {int32_t(Form->GetBoundPort())})))
      << Lines.back();
  // The status bar: connections, this host, the filler.
  TStatusPanels& Panels = Form->StatusBar->GetPanels();
  ASSERT_EQ(Panels.GetCount(), 3);
  EXPECT_EQ(Panels[0]->GetText(), " 0 connection(s)");
  EXPECT_EQ(Panels[0]->GetWidth(), 200);
  EXPECT_EQ(Panels[1]->GetWidth(), 200);
  EXPECT_TRUE(Panels[1]->GetText().ends_with(")")) << Panels[1]->GetText();
}

TEST_F(FormServerGuiTest, RowsAreAddedUpdatedAndRemovedAndTheTimerRunsWhileAnyExist) {
  Make();
  std::vector<TServerListRow> Rows;
  // The source captures Rows by reference, so each later assignment to Rows is what the next
  // UpdateList reads.
  Form->SetRowSource([&] { return Rows; });
  // Times are rounded to whole seconds before they are split into minutes: 90 gives 1:30, and
  // 119.7 becomes 120 and gives 2:00, not 1:60. Speeds get two decimals, so 1234.5 shows as
  // 1234.50.
  Rows = {{"alpha (10.0.0.1:5000)", ssConnected, 90, 1234.5},
          {"beta (10.0.0.2:5001)", ssCalculating, 119.7, 0}};
  Form->UpdateList();
  ASSERT_EQ(Form->List->GetItems().GetCount(), 2);
  EXPECT_EQ(ServerGuiRow(*Form, 0), (std::vector<std::string>{"alpha (10.0.0.1:5000)", "Connected", "1:30", "1234.50"}));
  EXPECT_EQ(ServerGuiRow(*Form, 1), (std::vector<std::string>{"beta (10.0.0.2:5001)", "Calculating", "2:00", "0.00"}));
  EXPECT_TRUE(Form->Timer->GetEnabled());
  EXPECT_EQ(Form->StatusBar->GetPanels()[0]->GetText(), " 2 connection(s)");

  // One row left, updated in place.
  TListItem* First = Form->List->GetItems().GetItem(0);
  Rows = {{"alpha (10.0.0.1:5000)", ssAuthenticating, 59.4, 7}};
  Form->UpdateList();
  ASSERT_EQ(Form->List->GetItems().GetCount(), 1);
  EXPECT_EQ(Form->List->GetItems().GetItem(0), First);
  EXPECT_EQ(ServerGuiRow(*Form, 0), (std::vector<std::string>{"alpha (10.0.0.1:5000)", "Authenticating", "0:59", "7.00"}));
  EXPECT_TRUE(Form->Timer->GetEnabled());

  Rows.clear();
  Form->UpdateList();
  EXPECT_EQ(Form->List->GetItems().GetCount(), 0);
  EXPECT_FALSE(Form->Timer->GetEnabled());
  EXPECT_EQ(Form->StatusBar->GetPanels()[0]->GetText(), " 0 connection(s)");
}

TEST_F(FormServerGuiTest, TheHintTakesTheStatusBarWhileItShows) {
  Make();
  // The hint is set on the application and reaches the window from there. While it shows, two
  // panels replace the usual three, and an empty hint brings the three back.
  Application->SetHint("Clears the server log.");
  EXPECT_EQ(Form->GetStatusBarMode(), sbHint);
  TStatusPanels& Panels = Form->StatusBar->GetPanels();
  ASSERT_EQ(Panels.GetCount(), 2);
  EXPECT_EQ(Panels[0]->GetText(), " Clears the server log.");
  EXPECT_EQ(Panels[0]->GetWidth(), 500);
  Application->SetHint("");
  EXPECT_EQ(Form->GetStatusBarMode(), sbNormal);
  ASSERT_EQ(Panels.GetCount(), 3);
  EXPECT_EQ(Panels[0]->GetText(), " 0 connection(s)");
}

TEST_F(FormServerGuiTest, TheLogViewKeepsTheLast1024LinesAndClearLogLeavesTheFile) {
  Make();
  // Waits for the last start-up line first. If it arrived after the clearing, the view would not
  // be empty and the count below would be off.
  ASSERT_TRUE(PumpUntil([&] { return LogShows("Listening on port"); }));
  Form->ClearLogItemClick(nullptr);
  EXPECT_TRUE(LogLines().empty());
  for (int32_t I = 1; I <= 1025; ++I) Form->AddLogLine(Format("line %d", {I}));
  const std::vector<std::string> Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1024u);
  EXPECT_EQ(Lines.front(), "line 2");
  EXPECT_EQ(Lines.back(), "line 1025");
  // The file still has what the manager logged.
  EXPECT_NE(ServerGuiReadFile(LogPath()).find("Server started."), std::string::npos);
}

TEST_F(FormServerGuiTest, WithTheLogFileOffLinesReachTheWindowOnly) {
  GetConfigManager()->GetServer()->LogEnabled = false;
  Make();
  // The line must have been logged before the file is looked for; checked earlier, a missing file
  // would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return LogShows("Listening on port"); }));
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(FormServerGuiTest, AnUnwritableLogFileLosesItsLinesAndTheViewKeepsThem) {
  // A folder where the file should be.
  std::filesystem::create_directories(LogPath());
  // A folder cannot be opened as a file for writing, so each write to the log fails. The creation
  // must neither throw nor hold back the lines from the view.
  Make();
  EXPECT_TRUE(PumpUntil([&] { return LogShows("Listening on port"); }));
}

TEST_F(FormServerGuiTest, AStoredPortNoSocketTakesListensOnTheDefault) {
  // TCP ports end at 65535, so 70000 cannot be bound and the window has to fall back.
  GetConfigManager()->GetServer()->Port = 70000;
  // The default port may be taken on this machine: then the window fails
  // as for a port in use, after the line about the port.
  try {
    Make();
  } catch (const EIdSocketError&) {
    // After a failed creation there is no window and no log view, so the message is looked for in
    // the file.
    EXPECT_NE(ServerGuiReadFile(LogPath()).find("The port 70000 is no TCP port; port 8691 is used."), std::string::npos);
    return;
  }
  EXPECT_EQ(Form->GetBoundPort(), 8691);
  EXPECT_TRUE(PumpUntil([&] { return LogShows("The port 70000 is no TCP port; port 8691 is used."); }));
}

TEST_F(FormServerGuiTest, APortInUseEndsTheCreationBeforeTheServerStarts) {
  TIdTCPServer Taken;
  // Takes a port the system picks. Its number is known only once the server is active, and Taken
  // must live until after Make so that the port stays in use.
  Taken.AddBinding("0.0.0.0", 0);
  Taken.SetActive(true);
  GetConfigManager()->GetServer()->Port = Taken.GetBoundPort(0);
  EXPECT_THROW(Make(), EIdSocketError);
  // CreateForm threw before reset was called, so there is no half-made window to hold.
  EXPECT_EQ(Form, nullptr);
  PumpUntilIdle();
  EXPECT_EQ(ServerGuiReadFile(LogPath()).find("Server started"), std::string::npos);
  // The window that failed logged its end like any other.
  EXPECT_NE(ServerGuiReadFile(LogPath()).find("Server stopped."), std::string::npos);
}

TEST_F(FormServerGuiTest, AClientOnTheLoopbackShowsAsARowUntilItLeaves) {
  Make();
  TIdTCPClient Client;
  Client.SetHost("127.0.0.1");
  Client.SetPort(Form->GetBoundPort());
  // A real connection through the listener. The row appears only when the window's messages are
  // pumped, hence the waits here and after Disconnect.
  Client.Connect();
  ASSERT_TRUE(PumpUntil([&] { return Form->List->GetItems().GetCount() == 1; }));
  const std::vector<std::string> Row = ServerGuiRow(*Form, 0);
  ASSERT_EQ(Row.size(), 4u);
  // Only a part is compared, because the text around the address depends on the machine and on the
  // client's port.
  EXPECT_NE(Row[0].find("127.0.0.1"), std::string::npos) << Row[0];
  EXPECT_EQ(Row[2], "0:00");
  EXPECT_TRUE(Form->Timer->GetEnabled());
  EXPECT_EQ(Form->StatusBar->GetPanels()[0]->GetText(), " 1 connection(s)");
  EXPECT_TRUE(PumpUntil([&] { return LogShows("Incoming connection"); }));
  Client.Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return Form->List->GetItems().GetCount() == 0; }));
  EXPECT_FALSE(Form->Timer->GetEnabled());
}

// --- the tray ------------------------------------------------------------------------

TEST_F(FormServerGuiTest, HideGoesToTheTrayAndAClickOnTheIconComesBack) {
  // The host has to run before the window is hidden; without one, HideItemClick minimizes instead.
  StartHost();
  Make();
  GtkWidget* Window = ShowWindow();
  // The form's own state changes within the call, so it is checked at once. Docking the icon and
  // unmapping the window involve the X server and other windows, so those are waited for.
  Form->HideItemClick(nullptr);
  EXPECT_TRUE(Form->GetInTray());
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_TRUE(Form->SystemTray->GetVisible());
  ASSERT_TRUE(PumpUntil([&] { return Form->SystemTray->GetEmbedded() && Host->ShownIcons() == 1; }));
  EXPECT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(Window); }));

  ClickIcon();
  // Shows the whole path of a click: from the pointer over the docked icon to the form, which
  // leaves the tray and shows itself again.
  ASSERT_TRUE(PumpUntil([&] { return !Form->GetInTray(); }));
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_FALSE(Form->SystemTray->GetVisible());
  EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Window) && Host->ShownIcons() == 0; }));
}

TEST_F(FormServerGuiTest, MinimizingThroughTheWindowManagerHidesToTheTray) {
  StartHost();
  Make();
  GtkWidget* Window = ShowWindow();
  // As the window manager's minimize button does: asked of the window
  // manager, not of GTK (which would keep the request for the next map).
  gdk_window_iconify(gtk_widget_get_window(Window));
  ASSERT_TRUE(PumpUntil([&] { return Form->GetInTray(); }));
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_TRUE(PumpUntil([&] { return Form->SystemTray->GetEmbedded(); }));
  Form->PopupShowItemClick(nullptr);
  // The window was iconified before it was hidden, so showing it must undo both: it has to be
  // mapped and no longer iconified.
  EXPECT_TRUE(PumpUntil([&] {
    GdkWindow* Own = gtk_widget_get_window(Window);
    return gtk_widget_get_mapped(Window) && Own != nullptr &&
           (gdk_window_get_state(Own) & GDK_WINDOW_STATE_ICONIFIED) == 0;
  })) << gtk_widget_get_mapped(Window) << " " << gdk_window_get_state(gtk_widget_get_window(Window)) << " "
      << Form->GetVisible() << " " << int(Form->GetWindowState()) << " intray " << Form->GetInTray();
  // Lets late window-state events come in before the final checks, as one of them could send the
  // window back to the tray.
  PumpUntilIdle();
  EXPECT_EQ(Form->GetWindowState(), wsNormal);
  EXPECT_FALSE(Form->GetInTray());
  EXPECT_TRUE(Form->GetVisible());
}

TEST_F(FormServerGuiTest, AHostThatEndsWhileHiddenGivesTheWindowBack) {
  StartHost();
  Make();
  ShowWindow();
  Form->HideItemClick(nullptr);
  // The icon must be docked before the host stops. Otherwise this would be the case of an icon
  // that no host ever embeds, which has its own test.
  ASSERT_TRUE(PumpUntil([&] { return Form->SystemTray->GetEmbedded(); }));
  Host->Stop();
  ASSERT_TRUE(PumpUntil([&] { return !Form->GetInTray(); }));
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_FALSE(Form->SystemTray->GetVisible());
}

TEST_F(FormServerGuiTest, AnIconNoHostEmbedsInASecondGivesTheWindowBack) {
  Make();
  // A host that the window sees but that never docks the icon.
  Form->SetTrayHostProbe([] { return true; });
  ShowWindow();
  Form->HideItemClick(nullptr);
  // The probe's answer is enough to hide the window at once. It comes back only later, when the
  // icon has still not been embedded, so this is checked before any pumping.
  EXPECT_TRUE(Form->GetInTray());
  EXPECT_FALSE(Form->GetVisible());
  ASSERT_TRUE(PumpUntil([&] { return !Form->GetInTray(); }));
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_FALSE(Form->SystemTray->GetVisible());
}

TEST_F(FormServerGuiTest, WithoutATrayHostHideMinimizes) {
  // The result depends on the desktop the test runs on: with some other tray host present the
  // window would go to the tray, so the test stops here.
  ASSERT_FALSE(TSystemTray::HasTrayHost());
  Make();
  GtkWidget* Window = ShowWindow();
  Form->HideItemClick(nullptr);
  EXPECT_FALSE(Form->GetInTray());
  EXPECT_FALSE(Form->SystemTray->GetVisible());
  EXPECT_TRUE(PumpUntil([&] {
    GdkWindow* Own = gtk_widget_get_window(Window);
    return Own != nullptr && (gdk_window_get_state(Own) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }));
  // Minimizing normally sends the window to the tray. The extra pump gives that reaction time to
  // happen, and the checks show that without a host it does not.
  PumpUntilIdle();
  EXPECT_FALSE(Form->GetInTray());
  EXPECT_EQ(Form->GetWindowState(), wsMinimized);
}

}  // namespace

// A fresh application: the server window is its first form and names the
// menu bar of server mode.
TEST(ServerFormStartGuiTest, TheServerWindowPutsItsMenusIntoTheServersMenuBar) {
  // This test does not use the fixture, so it starts and ends the libraries itself, and the server
  // window is the first form of its application.
  TTempConfigHome Home;
  StartClassLibrary();
  StartWindowingPort();
  InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../port/Resources");
  SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.server.start/", "Korvexalinth 2.0", 2, true));
  GetConfigManager()->GetServer()->Port = 0;
  GetConfigManager()->GetServer()->LogEnabled = false;
  CreateApplication();
  Application->SetTitle("Korvexalinth Server");
  // Created through the application, not with the free CreateForm the fixture uses, because the
  // first form made this way decides which menu-bar file is loaded.
  auto* Server = Application->CreateForm<TServerForm>();
  ASSERT_EQ(Application->GetMainMenuNibName(), "FormServerMenu");
  ASSERT_NE(OVAppGetMainMenuBar(), nullptr) << "the menu-bar file";
  Server->Show();
  ASSERT_TRUE(WaitForMenuBarMenu(Server->MainMenu));
  // "View" and "Help" are the window's own two visible menus, with "Help" shown without its
  // accelerator mark; the other two titles are not among the window's menus.
  EXPECT_EQ(MenuBarTitles(), (std::vector<std::string>{"Korvexalinth Server", "Edit", "View", "Help"}));
  // Deleted by hand while the configuration manager and the windowing port still exist; the pump
  // then handles what the deletion left behind before they go.
  delete Server;
  PumpUntilIdle();
  SetConfigManager(nullptr);
  EndWindowingPort();
  EndClassLibrary();
}
