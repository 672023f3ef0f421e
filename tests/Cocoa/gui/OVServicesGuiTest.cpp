/*
 * Checks timers, the clipboard, monitors, theme fonts, cursors and modifier keys against a live X
 * display with a window manager. Most changes arrive as events, so a test causes one, pumps the
 * main loop until the expected state appears, and often pumps on until idle to show that nothing
 * more follows. A second connection to the same display plays the part of another client. The
 * display and its clipboard are shared by the tests, so change counts are compared with a starting
 * value, and windows, locks and handlers are taken away again.
 */
#include <X11/XKBlib.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVCursor.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVKeys.h"
#include "Cocoa/OVMonitor.h"
#include "Cocoa/OVScreen.h"
#include "Cocoa/OVServices.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Monitors, cursors, timers, the clipboard and the keyboard on a real display.

namespace {

// Used as a temporary in calls: the string lives until the end of the full statement, which covers
// the call it is passed to.
CFStringHolder ServicesText(const std::string& S) {
  return CFStringHolder(CFStringCreateWithBytes(S.data(), S.size(), kCFStringEncodingUTF8));
}

// --- timers ---------------------------------------------------------------------

struct TTimerRun {
  OVHandle Timer = nullptr;
  int Ticks = 0;
  // Set just while the nested loop runs; the handler takes null to mean that there is nothing to
  // quit.
  GMainLoop* Nested = nullptr;
  int QuitAt = 0;
  // Static so that it fits the plain function pointer the framework takes; the run it belongs to
  // comes back through the data pointer.
  static int64_t Handler(OVHandle, void* Self, int64_t EventId, void*) {
    auto* R = static_cast<TTimerRun*>(Self);
    if (EventId != evTimer) return 0;
    ++R->Ticks;
    // Tests for equality, so the loop is told to quit once, on the tick that reaches the target.
    if (R->Nested != nullptr && R->Ticks == R->QuitAt) g_main_loop_quit(R->Nested);
    return 0;
  }
};

// A posted event runs a nested loop, as a modal run does: the timer ticks
// inside it. Then, with tracking raised, a GLib time-out much longer than
// the interval passes without a tick; the tick comes when tracking ends.
TEST(OVServicesGuiTest, ATimerTicksInsideANestedLoopButWaitsWhileTracking) {
  TTimerRun Run;
  Run.Timer = OVTimerCreate(2);
  ASSERT_NE(Run.Timer, nullptr);
  OVObjectSetEventHandler(Run.Timer, &TTimerRun::Handler, &Run);
  // A bare object that serves just to receive the posted event.
  OVHandle Modal = new OVObject();
  bool NestedDone = false;
  struct TModal {
    TTimerRun* Run;
    bool* Done;
  } M{&Run, &NestedDone};
  // The lambda captures nothing, as it has to convert to a function pointer; what it needs travels
  // through the data pointer to M.
  OVObjectSetEventHandler(
      Modal,
      [](OVHandle, void* Data, int64_t EventId, void*) -> int64_t {
        if (EventId != evCustom) return 0;
        auto* S = static_cast<TModal*>(Data);
        S->Run->Nested = g_main_loop_new(nullptr, FALSE);
        // Counts from the ticks so far: with 1 already seen the loop quits at 4, so three ticks
        // must happen inside it.
        S->Run->QuitAt = S->Run->Ticks + 3;
        // Blocks until the timer handler quits the loop. If timers did not tick in a nested loop,
        // this call would never return.
        g_main_loop_run(S->Run->Nested);
        g_main_loop_unref(S->Run->Nested);
        // Cleared after the loop is released, so that a later tick cannot quit a loop that is
        // gone.
        S->Run->Nested = nullptr;
        *S->Done = true;
        return 0;
      },
      &M);
  // Posting only queues the event; the handler runs from the pump below, that is, from inside the
  // main loop.
  OVObjectPostCustomEvent(Modal, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return NestedDone; }));
  EXPECT_GE(Run.Ticks, 3);

  OVTrackingBegin();
  // Read after tracking has begun and before the loop runs again, so any tick during tracking
  // would show as a difference.
  const int Before = Run.Ticks;
  bool Passed = false;
  g_timeout_add(
      40,
      [](gpointer Flag) -> gboolean {
        *static_cast<bool*>(Flag) = true;
        return G_SOURCE_REMOVE;
      },
      &Passed);
  // The time-out going off proves that the loop was running all along, so the missing ticks are
  // due to tracking and not to a stalled loop.
  EXPECT_TRUE(PumpUntil([&] { return Passed; }));
  EXPECT_EQ(Run.Ticks, Before);
  OVTrackingEnd();
  EXPECT_TRUE(PumpUntil([&] { return Run.Ticks > Before; }));
  OVObjectDispose(Run.Timer);
  OVObjectDispose(Modal);
  // A disposed timer must not tick again, even if an event of its was still waiting.
  const int After = Run.Ticks;
  PumpUntilIdle();
  EXPECT_EQ(Run.Ticks, After);
}

// --- clipboard ------------------------------------------------------------------

TEST(OVServicesGuiTest, OwnSetsCountOnceAndAnotherClientsSetsCount) {
  // The count carries over from whatever ran before, so all checks are relative to this value.
  const int64_t Start = OVClipboardGetChangeCount();
  OVClipboardSetText(ServicesText("mine").get());
  EXPECT_EQ(OVClipboardGetChangeCount(), Start + 1);  // at once
  PumpUntilIdle();
  EXPECT_EQ(OVClipboardGetChangeCount(), Start + 1);  // GTK's report of it not again
  EXPECT_EQ(CFStringGetUTF8Text(OVClipboardGetText()), "mine");
  EXPECT_TRUE(OVClipboardHasFormat(1));
  EXPECT_FALSE(OVClipboardHasFormat(6));

  const uint8_t Tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // A refused format must leave both the clipboard and its count alone, so the count stays at
  // Start + 1.
  EXPECT_FALSE(OVClipboardSetData(2, Tiff, sizeof Tiff));
  EXPECT_EQ(OVClipboardGetChangeCount(), Start + 1);
  EXPECT_TRUE(OVClipboardSetData(6, Tiff, sizeof Tiff));
  EXPECT_EQ(OVClipboardGetChangeCount(), Start + 2);
  PumpUntilIdle();
  EXPECT_EQ(OVClipboardGetChangeCount(), Start + 2);
  // An image is on it, which no format names.
  EXPECT_FALSE(OVClipboardHasFormat(1));
  EXPECT_FALSE(OVClipboardHasFormat(6));
  EXPECT_EQ(OVClipboardGetText(), nullptr);
  // Reads the data back through GTK by its target name, as another program would, rather than
  // through the framework.
  GtkSelectionData* Data = gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                                           gdk_atom_intern_static_string("image/tiff"));
  ASSERT_NE(Data, nullptr);
  gint Length = 0;
  const guchar* Bytes = gtk_selection_data_get_data_with_length(Data, &Length);
  // Built with explicit lengths because the data contains zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes), Length),
            std::string(reinterpret_cast<const char*>(Tiff), sizeof Tiff));
  gtk_selection_data_free(Data);

  // Another client: a second connection to the same display. It stays open
  // to the end of the process (GTK 3 does not take back a closed display's
  // clipboard cleanly).
  static GdkDisplay* const Other = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
  ASSERT_NE(Other, nullptr);
  GtkClipboard* Theirs = gtk_clipboard_get_for_display(Other, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(Theirs, "theirs", -1);
  // Requests wait in the second connection's buffer, and nothing else here drives that connection,
  // so they have to be pushed out.
  gdk_display_flush(Other);
  // One for the own text, one for the own image and one for the other client's text make Start +
  // 3.
  EXPECT_TRUE(PumpUntil([&] { return OVClipboardGetChangeCount() == Start + 3; }));
  PumpUntilIdle();
  EXPECT_EQ(OVClipboardGetChangeCount(), Start + 3);
  EXPECT_EQ(CFStringGetUTF8Text(OVClipboardGetText()), "theirs");
  EXPECT_TRUE(OVClipboardHasFormat(1));
  // The owner letting go changes the clipboard too.
  gtk_clipboard_clear(Theirs);
  gdk_display_flush(Other);
  EXPECT_TRUE(PumpUntil([&] { return OVClipboardGetChangeCount() == Start + 4; }));
  EXPECT_EQ(OVClipboardGetText(), nullptr);
  EXPECT_FALSE(OVClipboardHasFormat(1));
  EXPECT_EQ(OVClipboardGetChangeCount(), Start + 4);
}

// Returns "(none)" when the target is not offered, so that a missing format and an empty one look
// different in a failure.
std::string ServicesClipboardBytes(const char* Target) {
  GtkSelectionData* Data = gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                                           gdk_atom_intern_static_string(Target));
  if (Data == nullptr) return "(none)";
  gint Length = 0;
  const guchar* Bytes = gtk_selection_data_get_data_with_length(Data, &Length);
  std::string Result(reinterpret_cast<const char*>(Bytes), Length > 0 ? size_t(Length) : 0);
  gtk_selection_data_free(Data);
  return Result;
}

TEST(OVServicesGuiTest, OnePictureGoesOnTheClipboardInEveryFormatGiven) {
  // The length is given because the first literal contains zero bytes and would otherwise be cut
  // short at the first one.
  const std::string Tiff("II*\0\x08\0\0\0", 8), Png("\x89PNG\r\n\x1a\n", 8);
  // The items point into the two strings without owning them, so the strings must last through the
  // calls.
  const OVClipboardItem Both[] = {{6, Tiff.data(), int64_t(Tiff.size())}, {7, Png.data(), int64_t(Png.size())}};
  const int64_t Start = OVClipboardGetChangeCount();
  ASSERT_TRUE(OVClipboardSetItems(Both, 2));
  // Two formats set together count as one change.
  EXPECT_EQ(OVClipboardGetChangeCount(), Start + 1);
  EXPECT_EQ(ServicesClipboardBytes("image/tiff"), Tiff);
  EXPECT_EQ(ServicesClipboardBytes("image/png"), Png);
  // Refused sets leave the clipboard as it was.
  const struct {
    const char* Name;
    std::vector<OVClipboardItem> Items;
  } Refused[] = {
      {"a format twice", {{7, Png.data(), 4}, {7, Png.data(), 8}}},
      {"an unknown format", {{6, Tiff.data(), 8}, {2, Tiff.data(), 8}}},
      {"a negative size", {{6, Tiff.data(), -1}}},
      {"nothing", {}},
  };
  for (const auto& Case : Refused) {
    SCOPED_TRACE(Case.Name);
    // The whole set is refused if one item is bad: in the second case the valid first item must
    // not get through by itself.
    EXPECT_FALSE(OVClipboardSetItems(Case.Items.data(), int32_t(Case.Items.size())));
    EXPECT_EQ(OVClipboardGetChangeCount(), Start + 1);
  }
  // An unchanged count alone would not show that the data survived, so the picture is read once
  // more.
  EXPECT_EQ(ServicesClipboardBytes("image/png"), Png);
}

TEST(OVServicesGuiTest, AnotherClientsChangeIsAnnouncedOnceFromTheMainLoop) {
  // Static because the handler is a lambda without captures, and it reads the count at the moment
  // it is called.
  static int Calls = 0;
  static int64_t CountSeen = 0;
  OVClipboardSetChangeHandler(
      [](void* Data) {
        ++Calls;
        CountSeen = OVClipboardGetChangeCount();
        EXPECT_EQ(Data, &Calls);
      },
      &Calls);
  // Statics keep their values if the test is repeated in one process, so the counter starts again
  // here.
  Calls = 0;
  // Own sets are not announced.
  OVClipboardSetText(ServicesText("mine").get());
  PumpUntilIdle();
  EXPECT_EQ(Calls, 0);
  static GdkDisplay* const Other = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
  ASSERT_NE(Other, nullptr);
  GtkClipboard* Theirs = gtk_clipboard_get_for_display(Other, GDK_SELECTION_CLIPBOARD);
  const int64_t Before = OVClipboardGetChangeCount();
  gtk_clipboard_set_text(Theirs, "theirs", -1);
  gdk_display_flush(Other);
  EXPECT_TRUE(PumpUntil([&] { return Calls == 1; }));
  // Gives a second announcement of the same change time to arrive before the calls are counted.
  PumpUntilIdle();
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(CountSeen, Before + 1) << "the count has moved when the handler runs";
  EXPECT_EQ(CFStringGetUTF8Text(OVClipboardGetText()), "theirs");
  // Removed before the other client lets go of the clipboard, so that this further change shows
  // the handler is really gone.
  OVClipboardSetChangeHandler(nullptr, nullptr);
  gtk_clipboard_clear(Theirs);
  gdk_display_flush(Other);
  // The count still moves without a handler: one step for the text and one for the clearing.
  EXPECT_TRUE(PumpUntil([&] { return OVClipboardGetChangeCount() == Before + 2; }));
  PumpUntilIdle();
  EXPECT_EQ(Calls, 1) << "no handler, no call";
}

// --- monitors -------------------------------------------------------------------

struct TMonitors {
  // The array holds monitor handles that have to be disposed one by one. The destructor body does
  // this while the array still exists, since members are destroyed after the body has run.
  CFArrayHolder Array{OVMonitorCreateAll()};
  ~TMonitors() {
    for (CFIndex I = 0; I < CFArrayGetCount(Array.get()); ++I) OVObjectDispose(at(I));
  }
  OVHandle at(CFIndex I) const {
    return const_cast<OVHandle>(static_cast<const OVObject*>(CFArrayGetValueAtIndex(Array.get(), I)));
  }
};

// Starts from a zeroed rectangle, so a property that writes nothing reads as empty and not as
// leftover memory.
CGRect ServicesRect(OVHandle Handle, int32_t Id) {
  CGRect R{};
  OVObjectGetProp(Handle, Id, 0, &R, sizeof R);
  return R;
}

// A dock window as tall as a menu-bar strip reserves its space with a strut;
// the window manager takes it out of the work area, and the framework does
// not take it out again, nor give it back while a window is full screen.
TEST(OVServicesGuiTest, AStrutNarrowsTheWorkAreaOnce) {
  constexpr int Strip = 24;
  TMonitors Monitors;
  // The numbers below assume a single 1280 by 1024 monitor at scale 1, so another setup stops the
  // test here or fails the next checks.
  ASSERT_EQ(CFArrayGetCount(Monitors.Array.get()), 1);
  OVHandle Primary = Monitors.at(0);
  const CGRect Bounds = ServicesRect(Primary, prMonitorBounds);
  EXPECT_EQ(Bounds.size.width, 1280);
  EXPECT_EQ(Bounds.size.height, 1024);
  double Scale = 0;
  OVObjectGetProp(Primary, prMonitorScale, 0, &Scale, sizeof Scale);
  EXPECT_EQ(Scale, 1);
  const CGRect Before = ServicesRect(Primary, prMonitorWorkArea);
  EXPECT_EQ(Before.size.height, 1024);

  GtkWidget* Dock = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_type_hint(GTK_WINDOW(Dock), GDK_WINDOW_TYPE_HINT_DOCK);
  gtk_window_set_default_size(GTK_WINDOW(Dock), 1280, Strip);
  gtk_window_move(GTK_WINDOW(Dock), 0, 0);
  // Creates the underlying window without showing it, so that the strut is in place before the
  // window manager first sees the dock.
  gtk_widget_realize(Dock);
  // left, right, top, bottom, then the start and end of each side.
  const long Strut[12] = {0, 0, Strip, 0, 0, 0, 0, 0, 0, 1279, 0, 0};
  // For format 32 GDK expects an array of C longs, even where a long has 64 bits, which is why
  // Strut is declared as long.
  gdk_property_change(gtk_widget_get_window(Dock), gdk_atom_intern_static_string("_NET_WM_STRUT_PARTIAL"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(Strut), 12);
  gtk_widget_show_all(Dock);
  GdkMonitor* Gdk = gdk_display_get_primary_monitor(gdk_display_get_default());
  // A display need not have a primary monitor marked; the first one is then used.
  if (Gdk == nullptr) Gdk = gdk_display_get_monitor(gdk_display_get_default(), 0);
  GdkRectangle GdkArea{};
  // Waits for GDK's own view of the work area, so that the framework's answer is compared after
  // the window manager has acted.
  EXPECT_TRUE(PumpUntil([&] {
    gdk_monitor_get_workarea(Gdk, &GdkArea);
    return GdkArea.height == 1024 - Strip && gtk_widget_get_mapped(Dock);
  })) << GdkArea.y << " " << GdkArea.height;
  PumpUntilIdle();
  const CGRect During = ServicesRect(Primary, prMonitorWorkArea);
  EXPECT_EQ(During.origin.x, 0);
  // The area starts at 24 and is 1024 - 24 = 1000 high. Taking the strip off a second time would
  // give 976.
  EXPECT_EQ(During.origin.y, Strip);
  EXPECT_EQ(During.size.width, 1280);
  EXPECT_EQ(During.size.height, 1024 - Strip);

  // A full-screen window of this process makes GDK report the whole monitor;
  // the work area stays the one read before.
  GtkWidget* Full = ShowTestWindow(200, 100);
  gtk_window_fullscreen(GTK_WINDOW(Full));
  EXPECT_TRUE(PumpUntil([&] {
    return (gdk_window_get_state(gtk_widget_get_window(Full)) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }));
  PumpUntilIdle();
  gdk_monitor_get_workarea(Gdk, &GdkArea);
  // Confirms that GDK really reports the full height now; without this the next check could pass
  // for the wrong reason.
  EXPECT_EQ(GdkArea.height, 1024);
  const CGRect FullScreen = ServicesRect(Primary, prMonitorWorkArea);
  EXPECT_EQ(FullScreen.origin.y, Strip);
  EXPECT_EQ(FullScreen.size.height, 1024 - Strip);
  gtk_widget_destroy(Full);

  gtk_widget_destroy(Dock);
  // The remembered area must not stick: with the dock gone and no full-screen window left, the
  // full height returns.
  EXPECT_TRUE(PumpUntil([&] { return ServicesRect(Primary, prMonitorWorkArea).size.height == 1024; }));
}

TEST(OVServicesGuiTest, AWindowIsOnTheOnlyMonitor) {
  TMonitors Monitors;
  ASSERT_EQ(CFArrayGetCount(Monitors.Array.get()), 1);
  auto* Monitor = dynamic_cast<OVMonitor*>(Monitors.at(0));
  ASSERT_NE(Monitor, nullptr);
  GtkWidget* Window = ShowTestWindow(200, 100);
  EXPECT_TRUE(Monitor->containsWindow(GTK_WINDOW(Window)));
  gtk_widget_destroy(Window);
  // A window handle the framework does not know yet.
  EXPECT_FALSE(OVMonitorContainsWindow(Monitors.at(0), Monitors.at(0)));
}

// --- screen ---------------------------------------------------------------------

TEST(OVServicesGuiTest, FontsAndMetricsComeFromTheTheme) {
  struct TCase {
    int32_t Kind;
    int32_t Size;
  } Cases[] = {{0, 10}, {1, 8}, {2, 6}, {3, 10}, {4, 10}};
  // Each kind of font has a size of its own in the theme, so the kind is added to the message to
  // tell which row failed.
  for (const TCase& C : Cases) {
    CFStringRef DisplayName = nullptr, FontName = nullptr;
    int32_t Size = 0;
    OVScreenGetFont(C.Kind, &DisplayName, &FontName, &Size);
    EXPECT_EQ(CFStringGetUTF8Text(DisplayName), "DejaVu Sans") << C.Kind;
    EXPECT_EQ(CFStringGetUTF8Text(FontName), "DejaVu Sans") << C.Kind;
    EXPECT_EQ(Size, C.Size) << C.Kind;
  }
  const int32_t Width = OVScreenGetMetric(0);
  // The value depends on the theme, so only a plausible range is checked.
  EXPECT_GE(Width, 8);
  EXPECT_LE(Width, 30);
  EXPECT_EQ(OVScreenGetMetric(1), 0);
}

// --- cursors --------------------------------------------------------------------

TEST(OVServicesGuiTest, TheActiveCursorIsOnEveryToplevelLaterOnesToo) {
  // Not every number has a cursor; -22 must give null and not a default.
  EXPECT_EQ(OVCursorCreateStandard(-22), nullptr);
  OVHandle Beam = OVCursorCreateStandard(-4);
  ASSERT_NE(Beam, nullptr);
  GdkCursor* Gdk = OVCursorGetGdkCursor(Beam);
  ASSERT_NE(Gdk, nullptr);
  GtkWidget* First = ShowTestWindow(100, 100);
  OVCursorActivate(Beam);
  EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(First)), Gdk);
  GtkWidget* Second = ShowTestWindow(100, 100);
  // This window was made after the cursor was activated, so it must have been given the cursor
  // when it appeared.
  EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(Second)), Gdk);
  // The handle may go; the cursor stays while it is active.
  OVObjectDispose(Beam);
  // Activating null takes the cursor off both windows, which then inherit their parent's again.
  OVCursorActivate(nullptr);
  EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(First)), nullptr);
  EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(Second)), nullptr);
  gtk_widget_destroy(First);
  gtk_widget_destroy(Second);
  // Every standard number gives a cursor, named by the theme or the arrow.
  for (int32_t Number : {-25, -24, -23, -21, -18, -15, -14, -13, -4, -3}) {
    OVHandle Cursor = OVCursorCreateStandard(Number);
    EXPECT_NE(OVCursorGetGdkCursor(Cursor), nullptr) << Number;
    OVObjectDispose(Cursor);
  }
}

TEST(OVServicesGuiTest, ACustomCursorIsMadeFromABitmapsPixels) {
  std::vector<uint32_t> Pixels(16 * 16, 0);
  for (int I = 0; I < 16; ++I) Pixels[size_t(I) * 16 + size_t(I)] = 0xFF0000FF;
  // The last argument, 40, is larger than either side of the 16 by 16 bitmap, and a cursor is
  // still expected.
  OVHandle Cursor = OVCursorCreateCustom(Pixels.data(), 16, 16, 3, 40);
  ASSERT_NE(Cursor, nullptr);
  GdkCursor* Gdk = OVCursorGetGdkCursor(Cursor);
  ASSERT_NE(Gdk, nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(Gdk), GDK_CURSOR_IS_PIXMAP);
  OVObjectDispose(Cursor);
}

// --- keyboard -------------------------------------------------------------------

// Modifiers locked on the server's keyboard are held as far as the keymap
// can tell.
TEST(OVServicesGuiTest, TheModifierFlagsAreTheKeyboardsState) {
  Display* X = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  struct TCase {
    unsigned Mask;
    // The flags add up as bits: control is 1 and shift is 2, so both together read as 3.
    uint32_t Flags;
  } Cases[] = {{ControlMask, 1}, {ShiftMask, 2}, {Mod1Mask, 4}, {Mod4Mask, 8}, {ControlMask | ShiftMask, 3}};
  for (const TCase& C : Cases) {
    // The first mask names the modifiers to change and the second their new state, so this locks
    // exactly the ones in the case.
    XkbLockModifiers(X, XkbUseCoreKbd, C.Mask, C.Mask);
    XFlush(X);
    // The new state reaches GDK's keymap as an event, so the flags are polled while the loop runs.
    EXPECT_TRUE(PumpUntil([&] { return OVGetKeyboardModifierFlags() == C.Flags; }))
        << C.Mask << ": " << OVGetKeyboardModifierFlags();
    // The lock lives in the X server, not in this process, and would carry into the next case and
    // other tests if it were left set.
    XkbLockModifiers(X, XkbUseCoreKbd, C.Mask, 0);
    XFlush(X);
    EXPECT_TRUE(PumpUntil([&] { return OVGetKeyboardModifierFlags() == 0; })) << C.Mask;
  }
}

}  // namespace
