#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "general/CommonUtils.h"
#include "general/Serializers.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

// The window helpers of the program's start-up over real windows: the
// version message as an information alert, a form shown without activation
// through its handle, and a stored placement off every monitor fitted onto
// the screen.

namespace {

class CommonUtilsWindowsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The bundle's information file, then the program's start-up up to the
    // application object (whose module is the bundle's).
    char Folder[] = "/tmp/kx-version-XXXXXX";
    ASSERT_NE(mkdtemp(Folder), nullptr);
    std::ofstream(std::string(Folder) + "/Info.txt")
        << "CFBundleName = Korvexalinth\nCFBundleShortVersionString = 3.1\n"
           "NSHumanReadableCopyright = Copyright the authors\n";
    InstallBundleResources(Folder);
    std::remove((std::string(Folder) + "/Info.txt").c_str());
    rmdir(Folder);
    StartApplication();
  }

  void TearDown() override {
    for (TCustomForm* Form : Forms) delete Form;
    Forms.clear();
    PumpUntilIdle();
    EXPECT_EQ(OVPanelHookPendingCount(), 0u);
  }

  TForm* Make(int32_t X) {
    TForm* Form = CreateForm<TForm>(nullptr);
    Forms.push_back(Form);
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(X, 120, X + 260, 300));
    return Form;
  }
  static GtkWindow* Gtk(TCustomForm* Form) { return OVWindowGetGtkWindow(Form->GetWindowHandle()); }

  std::vector<TCustomForm*> Forms;
};

TEST_F(CommonUtilsWindowsGuiTest, TheVersionMessageIsAnInformationAlertWithTheVersionText) {
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    GtkMessageType Type = GTK_MESSAGE_OTHER;
    gchar* Text = nullptr;
    g_object_get(Dialog, "message-type", &Type, "text", &Text, nullptr);
    EXPECT_EQ(Type, GTK_MESSAGE_INFO);
    // Every message box joins single line breaks (the message dialog's text
    // preparation); no sentence ends, so it is all headline.
    EXPECT_STREQ(Text, "Korvexalinth 3.1 Copyright the authors");
    g_free(Text);
    // What the user sees: a drawn window with text and a button on it.
    const TWidgetShot Shot(GTK_WIDGET(Dialog), nullptr, CAIRO_FORMAT_ARGB32);
    ASSERT_GT(Shot.W, 100);
    ASSERT_GT(Shot.H, 50);
    const std::vector<uint32_t> Pixels = Shot.Pixels();
    const std::set<uint32_t> Colours(Pixels.begin(), Pixels.end());
    EXPECT_GT(Colours.size(), 20u) << "background, antialiased text, a button";
  };
  OVPanelHookQueue(std::move(Answer));
  ShowVersionMessage();
  EXPECT_TRUE(Inspected);
}

TEST_F(CommonUtilsWindowsGuiTest, SetWindowPosShowsAFormWithoutTakingTheActivation) {
  TForm* Active = Make(100);
  TForm* Other = Make(500);
  Active->Show();
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Gtk(Active)) != FALSE; }));
  PumpUntilIdle();
  ASSERT_EQ(SetWindowPos(Other->GetHandle(), nullptr, 0, 0, 0, 0, 0x53), BOOL_TRUE);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(Gtk(Other))) != FALSE; }));
  PumpUntilIdle();
  EXPECT_TRUE(Other->GetVisible());
  EXPECT_EQ(Screen->GetActiveForm(), Active);
  EXPECT_TRUE(gtk_window_is_active(Gtk(Active)));
  EXPECT_TRUE(ObjectGetBoolProp(Other->GetWindowHandle(), prWindowActivateOnShow)) << "the property is back on";
  SetWindowPos(Other->GetHandle(), nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW);
  PumpUntilIdle();
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(Gtk(Other))));
}

// Settings in memory, read back.
class TUtilsWindowsGuiReader : public TSettingSerializer {
public:
  explicit TUtilsWindowsGuiReader(std::map<std::string, std::string> Values) : FValues(std::move(Values)) {}
  std::string SerializeString(const std::string& Name, const std::string&, const std::string& Default) override {
    auto It = FValues.find(Name);
    return It == FValues.end() ? Default : It->second;
  }

private:
  std::map<std::string, std::string> FValues;
};

TEST_F(CommonUtilsWindowsGuiTest, AStoredPlacementOffEveryMonitorIsFittedOntoTheScreen) {
  const std::vector<TRect> Areas = Screen->GetWorkAreas();
  ASSERT_FALSE(Areas.empty());
  TForm* Form = Make(100);
  Form->SetName("Stored");
  Form->Show();
  // Active once the window manager has placed it, so that its first
  // placement cannot land after the stored one.
  ASSERT_TRUE(PumpUntil([&] {
    return gtk_widget_get_mapped(GTK_WIDGET(Gtk(Form))) != FALSE && gtk_window_is_active(Gtk(Form)) != FALSE;
  }));
  TUtilsWindowsGuiReader Reader({{"Stored_Left", "-4000"},
                                 {"Stored_Top", "9000"},
                                 {"Stored_Width", "300"},
                                 {"Stored_Height", "200"},
                                 {"Stored_Maximized", "0"}});
  SerializeWindowPlacement(&Reader, Form);
  PumpUntilIdle();
  // The window's frame at the work area's bottom-left corner.
  const TRect& Work = Areas.front();
  const TRect Expected = Rect(Work.Left, Work.Bottom - 200, Work.Left + 300, Work.Bottom);
  EXPECT_TRUE(PumpUntil([&] { return ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds) == Expected; }))
      << RectToStr(ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds));
  EXPECT_TRUE(Form->GetVisible());
  TWindowPlacement Placement{};
  Placement.length = sizeof Placement;
  ASSERT_EQ(GetWindowPlacement(Form->GetHandle(), Placement), BOOL_TRUE);
  EXPECT_EQ(Placement.rcNormalPosition, Expected);
  EXPECT_EQ(Placement.showCmd, 1u);
}

}  // namespace
