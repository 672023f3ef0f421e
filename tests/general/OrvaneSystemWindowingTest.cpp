// The windowing services over the framework and the class library, as the
// code below the windows reaches them.

#include "general/windowing/OrvaneSystemWindowing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Cocoa/OVBase.h"
#include "general/GenUtils.h"
#include "platform/vcl/Forms.h"

namespace {

class TSystemWindowingTicks : public TObject {
public:
  void Tick(TObject* Sender) { Senders.push_back(Sender); }
  std::vector<TObject*> Senders;
};

// The test program's start installed them.
TEST(OrvaneSystemWindowingTest, TheStartInstallsTheFrameworksServices) {
  EXPECT_EQ(GetWindowingServices(), &GetFrameworkWindowingServices());
  const TWindowingServices* Saved = SetWindowingServices(nullptr);
  InstallWindowingServices();
  EXPECT_EQ(GetWindowingServices(), &GetFrameworkWindowingServices());
  SetWindowingServices(Saved);
}

// A timer is the class library's: a tick comes with the main thread's
// messages, its handler hears the timer it was given to, and a disabled
// timer never ticks.
TEST(OrvaneSystemWindowingTest, TimersAreTheClassLibrarysAndTellTheirHandlerWhoTicked) {
  TSystemWindowingTicks Ticks;
  const std::unique_ptr<ITimer> Timer = CreateTimer();
  Timer->SetInterval(60000);
  EXPECT_EQ(Timer->GetInterval(), 60000u);
  Timer->SetOnTimer(TNotifyEvent(&Ticks, &TSystemWindowingTicks::Tick));
  Timer->Fire();
  EXPECT_TRUE(Ticks.Senders.empty()) << "delivered with the messages only";
  OVApplicationProcessMessages();
  EXPECT_EQ(Ticks.Senders, std::vector<TObject*>{Timer.get()});
  Timer->SetEnabled(false);
  EXPECT_FALSE(Timer->GetEnabled());
  Timer->Fire();
  OVApplicationProcessMessages();
  EXPECT_EQ(Ticks.Senders.size(), 1u);
}

// The screen cursor is the class library's screen's.
TEST(OrvaneSystemWindowingTest, TheScreenCursorIsTheScreens) {
  ASSERT_NE(Screen, nullptr);
  SetScreenCursor(crSizeNS);
  EXPECT_EQ(Screen->GetCursor(), crSizeNS);
  Screen->SetCursor(crSizeWE);
  EXPECT_EQ(GetScreenCursor(), crSizeWE);
  SetScreenCursor(crDefault);
}

}  // namespace
