#include "platform/vcl/ExtCtrls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Cocoa/OVBase.h"

// The timer over the framework's timer, headless: ticks come from the main
// loop (OVApplicationProcessMessages) and reach only an enabled, living
// timer.

namespace {

class TTickCounter : public TObject {
public:
  int32_t Ticks = 0;
  bool DisableOnTick = false;
  void Tick(TObject* Sender) {
    ++Ticks;
    if (DisableOnTick) static_cast<TTimer*>(Sender)->SetEnabled(false);
  }
};

// Runs the main loop until Done or, for a broken test only, a long time.
template <class F>
bool ExtCtrlsPumpUntil(F Done) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    OVApplicationProcessMessages();
  }
  return true;
}

TEST(ExtCtrlsTest, AFiredTickArrivesThroughTheLoopOnlyWhileTheTimerIsEnabled) {
  TTickCounter Counter;
  TTimer Timer;
  Timer.SetInterval(3600000);
  Timer.SetOnTimer(TNotifyEvent(&Counter, &TTickCounter::Tick));
  ASSERT_NE(Timer.GetTimerHandle(), nullptr);
  Timer.Fire();
  EXPECT_EQ(Counter.Ticks, 0) << "posted, not called";
  OVApplicationProcessMessages();
  EXPECT_EQ(Counter.Ticks, 1);
  // Disabled before delivery: the posted tick is dropped with the framework
  // timer (LeakSanitizer checks that it is freed).
  Timer.Fire();
  Timer.SetEnabled(false);
  EXPECT_EQ(Timer.GetTimerHandle(), nullptr);
  OVApplicationProcessMessages();
  EXPECT_EQ(Counter.Ticks, 1);
  Timer.Fire();  // nothing to post to
  Timer.SetEnabled(true);
  OVApplicationProcessMessages();
  EXPECT_EQ(Counter.Ticks, 1);
}

TEST(ExtCtrlsTest, ATimerFreedWithATickInFlightIsNeverCalled) {
  TTickCounter Counter;
  auto* Timer = new TTimer(nullptr);
  Timer->SetOnTimer(TNotifyEvent(&Counter, &TTickCounter::Tick));
  Timer->Fire();
  delete Timer;
  OVApplicationProcessMessages();
  EXPECT_EQ(Counter.Ticks, 0);
}

TEST(ExtCtrlsTest, ANewIntervalRestartsAndZeroOrNoHandlerMeansNoTimer) {
  TTickCounter Counter;
  TTimer Timer;
  EXPECT_EQ(Timer.GetTimerHandle(), nullptr) << "no handler yet";
  Timer.SetOnTimer(TNotifyEvent(&Counter, &TTickCounter::Tick));
  ASSERT_NE(Timer.GetTimerHandle(), nullptr);
  Timer.SetInterval(0);
  EXPECT_EQ(Timer.GetTimerHandle(), nullptr);
  // A short interval ticks; a handler that disables the timer gets one tick.
  Counter.DisableOnTick = true;
  Timer.SetInterval(1);
  ASSERT_NE(Timer.GetTimerHandle(), nullptr);
  EXPECT_TRUE(ExtCtrlsPumpUntil([&] { return Counter.Ticks > 0; }));
  EXPECT_FALSE(Timer.GetEnabled());
  EXPECT_EQ(Timer.GetTimerHandle(), nullptr);
  OVApplicationProcessMessages();
  EXPECT_EQ(Counter.Ticks, 1);
}

}  // namespace

namespace {

// A panel with the default raised bevel, an anchored child spanning the
// panel's view below a 28-pixel strip (as an interface file places it), and
// the bevel then taken away: while the panel is loaded, or afterwards.
struct TPanelEdgeCase {
  const char* Name;
  bool Loading;
  TRect ChildAfter;
};

const TPanelEdgeCase PanelEdgeCases[] = {
    // The definition's frame is the loaded layout's: it stays.
    {"WhileLoaded", true, Rect(0, 28, 360, 140)},
    // A loaded panel's children keep their distances to the client's edges,
    // which move out by the bevel's pixel.
    {"Afterwards", false, Rect(0, 28, 362, 142)},
};

class PanelEdgeTest : public testing::TestWithParam<TPanelEdgeCase> {};

TEST_P(PanelEdgeTest, AnAnchoredChildOfAPanelWhoseBevelGoes) {
  const TPanelEdgeCase& Case = GetParam();
  TPanel Panel;
  Panel.SetBounds(0, 0, 360, 140);
  if (Case.Loading) Panel.SetLoading(true);
  auto* Child = new TPanel(&Panel);
  Child->SetParent(&Panel);
  Child->SetBounds(0, 28, 360, 112);
  Child->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  Panel.SetBevelOuter(bvNone);
  if (Case.Loading) Panel.SetLoading(false);
  EXPECT_EQ(Child->GetBoundsRect(), Case.ChildAfter);
}

INSTANTIATE_TEST_SUITE_P(ExtCtrlsTest, PanelEdgeTest, testing::ValuesIn(PanelEdgeCases),
                         [](const testing::TestParamInfo<TPanelEdgeCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
