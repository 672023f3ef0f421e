#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVScreen.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// The framework on a real display, and the GUI test kit itself.

namespace {

TEST(OVGuiTest, TheApplicationOpenedAnX11DisplayWithOneScreenAtTheOrigin) {
  ASSERT_TRUE(OVHasDisplay());
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkX11Display");
  const std::vector<OVMonitorInfo> Monitors = OVGetMonitors();
  ASSERT_EQ(Monitors.size(), 1u);
  EXPECT_EQ(Monitors[0].Bounds.origin.x, 0);
  EXPECT_EQ(Monitors[0].Bounds.origin.y, 0);
  EXPECT_EQ(Monitors[0].Bounds.size.width, 1280);
  EXPECT_EQ(Monitors[0].Bounds.size.height, 1024);
}

// Xvfb puts its primary monitor at the root origin; a fake list moves it, and
// the cursor, read from the real pointer, comes out relative to it.
std::vector<OVMonitorInfo> PrimaryAwayFromTheOrigin() {
  return {{{{100, 50}, {800, 600}}, {{100, 50}, {800, 600}}}, {{{0, 700}, {1280, 324}}, {{0, 700}, {1280, 324}}}};
}

TEST(OVGuiTest, TheCursorIsRelativeToThePrimaryMonitor) {
  const OVMonitorSource Previous = OVSetMonitorSource(&PrimaryAwayFromTheOrigin);
  GdkDevice* Pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  gdk_device_warp(Pointer, gdk_screen_get_default(), 300, 200);
  CGPoint P;
  EXPECT_TRUE(PumpUntil([&] {
    OVScreenGetCursorPos(&P);
    return P.x == 200 && P.y == 150;
  })) << P.x << ", " << P.y;
  const CGPoint Root = OVScreenToRoot(P);
  EXPECT_EQ(Root.x, 300);
  EXPECT_EQ(Root.y, 200);
  OVSetMonitorSource(Previous);
  OVScreenGetCursorPos(&P);
  EXPECT_EQ(P.x, 300);
  EXPECT_EQ(P.y, 200);
}

struct TNested {
  OVHandle Handle = new OVObject();
  std::vector<int> Received;
  GMainLoop* Loop = nullptr;
  std::thread Worker;
  ~TNested() {
    if (Worker.joinable()) Worker.join();
    OVObjectDispose(Handle);
  }
};

// A handler runs a nested main loop with tracking raised, as a menu or a
// modal run would: a thread's post arrives inside it, a main-thread post
// waits until the loop and the tracking have ended.
TEST(OVGuiTest, AThreadsPostIsDeliveredInsideANestedLoop) {
  TNested N;
  OVObjectSetEventHandler(
      N.Handle,
      [](OVHandle, void* Data, int64_t EventId, void* Posted) -> int64_t {
        auto* T = static_cast<TNested*>(Data);
        if (EventId != evCustom) return 0;
        const int Value = static_cast<int>(reinterpret_cast<intptr_t>(Posted));
        T->Received.push_back(Value);
        if (Value == 1) {
          OVTrackingBegin();
          OVObjectPostCustomEvent(T->Handle, reinterpret_cast<void*>(3));  // held
          T->Loop = g_main_loop_new(nullptr, FALSE);
          T->Worker = std::thread([T] { OVObjectPostCustomEvent(T->Handle, reinterpret_cast<void*>(2)); });
          const guint Guard = g_timeout_add_seconds(20, [](gpointer L) -> gboolean {
            ADD_FAILURE() << "the thread's post did not arrive in the nested loop";
            g_main_loop_quit(static_cast<GMainLoop*>(L));
            return G_SOURCE_REMOVE;
          }, T->Loop);
          g_main_loop_run(T->Loop);
          g_source_remove(Guard);
          g_main_loop_unref(T->Loop);
          T->Loop = nullptr;
          OVTrackingEnd();
        } else if (Value == 2 && T->Loop != nullptr) {
          g_main_loop_quit(T->Loop);
        }
        return 0;
      },
      &N);
  OVObjectPostCustomEvent(N.Handle, reinterpret_cast<void*>(1));
  OVApplicationProcessMessages();
  EXPECT_EQ(N.Received, (std::vector<int>{1, 2}));
  // Posted inside the call, so delivered by the next.
  OVApplicationProcessMessages();
  EXPECT_EQ(N.Received, (std::vector<int>{1, 2, 3}));
}

// Synthesized input reaches GTK's handlers through the display's queue, with
// the device and the hardware keycode a real key would have.
TEST(OVGuiTest, SynthesizedInputTakesThePathOfRealInput) {
  struct TSeen {
    guint Keyval = 0;
    guint16 Keycode = 0;
    GdkDevice* Device = nullptr;
    double X = -1, Y = -1;
    guint Button = 0;
  } Seen;
  GtkWidget* Window = ShowTestWindow(200, 120);
  gtk_widget_add_events(Window, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(Window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* E, TSeen* S) -> gboolean {
                     S->Keyval = E->keyval;
                     S->Keycode = E->hardware_keycode;
                     S->Device = gdk_event_get_device(reinterpret_cast<GdkEvent*>(E));
                     return TRUE;
                   }),
                   &Seen);
  g_signal_connect(Window, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* E, TSeen* S) -> gboolean {
                     S->X = E->x;
                     S->Y = E->y;
                     S->Button = E->button;
                     return TRUE;
                   }),
                   &Seen);
  GdkWindow* Target = gtk_widget_get_window(Window);
  PutKeyEvent(Target, GDK_KEY_a, true);
  PutKeyEvent(Target, GDK_KEY_a, false);
  PutButtonEvent(Target, GDK_BUTTON_PRESS, 1, 20, 30);
  PutButtonEvent(Target, GDK_BUTTON_RELEASE, 1, 20, 30);
  PumpUntilIdle();
  EXPECT_EQ(Seen.Keyval, static_cast<guint>(GDK_KEY_a));
  EXPECT_NE(Seen.Keycode, 0);
  EXPECT_EQ(Seen.Device, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  EXPECT_EQ(Seen.Button, 1u);
  EXPECT_EQ(Seen.X, 20);
  EXPECT_EQ(Seen.Y, 30);
  gtk_widget_destroy(Window);
  PumpUntilIdle();
}

TEST(OVGuiTest, AGLibWarningFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(g_warning("a warning of the kit's own test"), "a warning of the kit's own test");
}

}  // namespace
