// A real window's placement through the form adapter: saved while the window
// manager shows it maximized, restored on a smaller monitor, it lies in that
// monitor's work area.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Cocoa/OVScreen.h"
#include "general/RegistrySerializers.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/UiFormConfig.h"

namespace {

constexpr const char* FormConfigGuiAppId = "com.korvexalinth.test.formconfiggui";
constexpr const char* FormConfigGuiKey = "com.korvexalinth.test.formconfiggui/Forms/PlacedForm/";

// Smaller than the test display (1280 x 1024), with a strip at the top that
// windows leave free.
const TRect SmallWorkArea = Rect(0, 24, 1024, 768);
std::vector<OVMonitorInfo> FormConfigGuiSmallMonitor() { return {{{{0, 0}, {1024, 768}}, {{0, 24}, {1024, 744}}}}; }

bool FormConfigGuiInside(const TRect& Inner, const TRect& Outer) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom && Inner.Right > Inner.Left && Inner.Bottom > Inner.Top;
}

struct TFormConfigGuiMonitors {
  OVMonitorSource Former;
  explicit TFormConfigGuiMonitors(OVMonitorSource Source) : Former(OVSetMonitorSource(Source)) {}
  ~TFormConfigGuiMonitors() { OVSetMonitorSource(Former); }
};

std::string FormConfigGuiText(const TRect& R) {
  return std::to_string(R.Left) + ", " + std::to_string(R.Top) + ", " + std::to_string(R.Right) + ", " +
         std::to_string(R.Bottom);
}

class UiFormConfigGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartApplication();
    StartClassLibrary();
  }
  void TearDown() override {
    delete Form;
    PumpUntilIdle();
  }
  void MakeForm() {
    delete Form;
    Form = CreateForm<TForm>(nullptr);
    Form->SetName("PlacedForm");
    Form->SetCaption("Placed");
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(200, 150, 700, 550));
  }
  TRect Frame() const { return ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds); }
  int32_t State() const { return ObjectGetIntegerProp(Form->GetWindowHandle(), prWindowState); }

  TTempConfigHome Home;
  TForm* Form = nullptr;
};

TEST_F(UiFormConfigGuiTest, AWindowSavedMaximizedComesBackInsideASmallerMonitorsWorkArea) {
  MakeForm();
  Form->Show();
  Form->SetWindowState(wsMaximized);
  ASSERT_TRUE(PumpUntil([&] { return State() == 2 && Frame().Width() > 1024 && Frame().Height() > 768; }))
      << "the window manager maximizes the window over the display";
  TFormAdapter(Form).Save(CreateRegistryWriter(FormConfigGuiKey, HKEY_CURRENT_USER)->GetSerializer());
  const nlohmann::json Stored = Home.ReadJson(FormConfigGuiAppId)["Forms"]["PlacedForm"];
  EXPECT_EQ(Stored["Maximized"], 1);
  EXPECT_GT(Stored["Width"].get<int32_t>(), 1024) << Stored.dump();

  TFormConfigGuiMonitors Small(&FormConfigGuiSmallMonitor);
  MakeForm();
  TFormAdapter(Form).Load(CreateRegistryReader(FormConfigGuiKey, HKEY_CURRENT_USER)->GetSerializer());
  EXPECT_EQ(Form->GetWindowState(), wsMaximized);
  EXPECT_FALSE(Form->GetVisible()) << "restoring does not show the window";
  EXPECT_TRUE(FormConfigGuiInside(Frame(), SmallWorkArea)) << FormConfigGuiText(Frame());
  // Shown, it is maximized (over the real display, which the window manager
  // knows); back to normal, the window manager puts it where it was
  // restored.
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return State() == 2; }));
  Form->SetWindowState(wsNormal);
  EXPECT_TRUE(PumpUntil([&] { return State() == 0 && FormConfigGuiInside(Frame(), SmallWorkArea); }))
      << FormConfigGuiText(Frame());
}

}  // namespace
