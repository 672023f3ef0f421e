/*
 * Drives window handles on a live X display and compares what the window manager, GTK and the
 * event hook make of a request with what was asked. The fixture creates the windows, can attach a
 * TRecorder to them and disposes of those still listed after the test; WinGuiRecord copies what
 * the hook delivers into the recorder. The window manager answers asynchronously, so a typical
 * test writes a property, pumps the main loop until the new state reads back, and pumps until idle
 * before it counts events. A modal run blocks the test body, so timers started beforehand do the
 * clicking and closing. Recorders live on the test's stack while the listed handles outlive it,
 * which is why handlers are detached before the final disposal.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gdk/gdkx.h>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVKeys.h"
#include "Cocoa/OVPanelRun.h"
#include "Cocoa/OVScreen.h"
#include "Cocoa/OVWindow.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

// Window handles on a display with openbox: frames, states, the offering
// through the event hook, modal runs, interface-file windows and toolbars.

namespace {

// --- the event hook ---------------------------------------------------------------

struct TRecorder {
  // Ids in order of arrival. Tests clear the list just before the step they measure, so a count
  // refers to what came since the last clear, not to the window's whole life.
  std::vector<int64_t> Ids;
  // Copied by value out of the pointer the hook passes, so the test can look at the records after
  // the handler has returned.
  std::vector<OVMouseEvent> Mice;
  std::vector<OVKeyEvent> Keys;
  // The number that comes with evWindowFullScreen. Entering full screen adds 0 and 1, leaving adds
  // 2 and 3, so a whole round trip reads 0, 1, 2, 3.
  std::vector<int64_t> Stages;
  // Plain copies: the identifier pointer inside is not retained here. Its text is therefore saved
  // at once in ItemNames, at the same index, and the tests compare that instead.
  std::vector<OVToolbarItemData> Items;
  std::vector<std::string> ItemNames;
  int64_t Answer = 0;  // to every event
  // Separate from Answer, so a test can refuse the closing without consuming other events: 1 keeps
  // the window open, 0 lets it close.
  int64_t CloseQueryAnswer = 0;
  // Needed by WinGuiRecord for the key log and for the toolbar write. The fixture's Create fills
  // it in; a test that makes its window from an interface file has to set it by hand.
  OVHandle Window = nullptr;
  // Makes the handler write a toolbar item property while that item is still being announced,
  // which checks that the window accepts the write before the item is in place.
  bool SetToolbarItemDuringAdd = false;
  // Where the key state changes of several windows go in their order, each
  // as the name and + (now key) or -.
  std::string* KeyLog = nullptr;
  // Put before the sign in KeyLog, so that two windows sharing one log can be told apart, as in
  // "A- B+ ".
  const char* Name = "";
  // std::count returns a signed difference; the cast lets the tests compare with unsigned literals
  // such as 1u without mixing signs.
  size_t Count(int64_t Id) const { return static_cast<size_t>(std::count(Ids.begin(), Ids.end(), Id)); }
};

// The hook that Create installs. Data has to be a live TRecorder, and Info is untyped: the id
// decides what it points to, so each cast below is valid under its own id test alone. The id is
// logged before anything else, so events without a record of their own are counted too.
int64_t WinGuiRecord(OVHandle, void* Data, int64_t Id, void* Info) {
  auto* R = static_cast<TRecorder*>(Data);
  R->Ids.push_back(Id);
  // The state is read from GTK while the event is being handled, so the log shows what a handler
  // would see at that moment rather than what holds once the loop is idle.
  if (Id == evWindowKeyState && R->KeyLog != nullptr)
    *R->KeyLog += std::string(R->Name) + (gtk_window_is_active(OVWindowGetGtkWindow(R->Window)) ? "+ " : "- ");
  if (Id == evWindowMouse) R->Mice.push_back(*static_cast<OVMouseEvent*>(Info));
  if (Id == evKeyDown || Id == evKeyUp) R->Keys.push_back(*static_cast<OVKeyEvent*>(Info));
  if (Id == evWindowFullScreen) R->Stages.push_back(*static_cast<int64_t*>(Info));
  if (Id == evWindowToolbarItem) {
    const auto* Item = static_cast<OVToolbarItemData*>(Info);
    R->Items.push_back(*Item);
    R->ItemNames.push_back(CFStringGetUTF8Text(Item->identifier));
    // Kind 2 is an item being announced. The write goes back into the window from inside its own
    // callback; the file-toolbar test later finds the "Open" button insensitive because of it.
    if (Item->kind == 2 && R->SetToolbarItemDuringAdd) {
      const uint8_t Disabled = 0;
      OVWindowSetToolbarItemProperty(R->Window, Item->identifier, 0, 0, &Disabled);
    }
  }
  // The close query has its own answer, so it must be tested before the general one is returned.
  if (Id == evWindowCloseQuery) return R->CloseQueryAnswer;
  return R->Answer;
}

// Shared set-up for the window tests: it keeps the handles that still need disposing and wraps the
// untyped property calls, where the caller has to pass a buffer of exactly the property's size.
class OVWindowGuiTest : public testing::Test {
protected:
  void TearDown() override {
    // The tests' recorders are gone by now.
    for (OVHandle H : fHandles) {
      // Disposing raises evDisposed, so the handler has to go first; otherwise that last event
      // would be written into a recorder whose stack frame has ended.
      OVObjectSetEventHandler(H, nullptr, nullptr);
      OVObjectDispose(H);
    }
    // Lets GTK and the server finish with the closed windows, so that their leftover events do not
    // run inside the next test.
    PumpUntilIdle();
  }

  // Makes a window and lists it for TearDown. The handler is attached after creation, so events
  // raised by the creation itself do not reach the recorder. The recorder has to live as long as
  // the window can raise events during the test.
  OVHandle Create(int64_t Style, CGRect Bounds, TRecorder* Recorder = nullptr) {
    OVHandle H = OVWindowCreate(Style, Bounds);
    if (H != nullptr) fHandles.push_back(H);
    if (Recorder != nullptr) {
      Recorder->Window = H;
      OVObjectSetEventHandler(H, &WinGuiRecord, Recorder);
    }
    return H;
  }

  // Disposes of a window in the middle of a test. It leaves the list first, so TearDown does not
  // dispose of it a second time. The handler stays attached, so a recorder still receives
  // evDisposed and must be alive here.
  void Dispose(OVHandle H) {
    fHandles.erase(std::remove(fHandles.begin(), fHandles.end(), H), fHandles.end());
    OVObjectDispose(H);
  }

  // The property is 32 bits wide. The size goes along with the value, and the style test shows
  // that a read with another size copies nothing and is reported.
  static void SetVisible(OVHandle H, bool Visible) {
    const int32_t V = Visible ? 1 : 0;
    OVObjectSetProp(H, prWindowVisible, 0, &V, sizeof V);
  }

  // Shows the window and waits until it is framed. Tests that compare positions or reach for the
  // GdkWindow rely on this wait, since mapping is a request the window manager answers later.
  static void ShowAndWait(OVHandle H) {
    SetVisible(H, true);
    // The window manager framed it where it was asked to.
    WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  }

  // Starts from an empty rectangle, so a read that copies nothing gives zeros instead of stack
  // contents, and a comparison with the wanted frame fails cleanly.
  static CGRect Rect(OVHandle H, int32_t Id) {
    CGRect R{};
    OVObjectGetProp(H, Id, 0, &R, sizeof R);
    return R;
  }

  // Starts from -1, which differs from the states 0, 1 and 2 the tests wait for, so a read that
  // copies nothing cannot end such a wait.
  static int64_t Integer(OVHandle H, int32_t Id) {
    int64_t V = -1;
    OVObjectGetProp(H, Id, 0, &V, sizeof V);
    return V;
  }

  // Reads a 32-bit flag; a value other than 0 counts as true. The modified flag, for example, is
  // written as 5 below and is expected to read as true.
  static bool Boolean(OVHandle H, int32_t Id) {
    int32_t V = -1;
    OVObjectGetProp(H, Id, 0, &V, sizeof V);
    return V != 0;
  }

  static void SetInteger(OVHandle H, int32_t Id, int64_t V) { OVObjectSetProp(H, Id, 0, &V, sizeof V); }

  // Reaches the C++ methods behind an opaque handle. The cast gives nullptr for an object that is
  // not an OVWindow, and the callers use the result at once, so pass window handles here.
  static OVWindow* Handle(OVHandle H) { return dynamic_cast<OVWindow*>(H); }

  // Windows TearDown still has to dispose of. Tests that get a window from an interface file add
  // it themselves, because they do not go through Create.
  std::vector<OVHandle> fHandles;
};

// Compares exactly, with no tolerance. The tests ask for whole pixels, and a frame that is one
// pixel off, say by a border counted twice, has to fail.
bool SameRect(const CGRect& A, const CGRect& B) {
  return A.origin.x == B.origin.x && A.origin.y == B.origin.y && A.size.width == B.size.width &&
         A.size.height == B.size.height;
}

// Text for failure messages. std::to_string prints six decimals, so a frame reads like
// "150.000000, 120.000000, 420.000000 x 300.000000" and a fraction of a pixel shows.
std::string Describe(const CGRect& R) {
  return std::to_string(R.origin.x) + ", " + std::to_string(R.origin.y) + ", " + std::to_string(R.size.width) +
         " x " + std::to_string(R.size.height);
}

// --- frames, styles, properties ------------------------------------------------------------

TEST_F(OVWindowGuiTest, TheCreatedRectangleIsTheFrameOnTheFirstMap) {
  // A full document style, a titled window with just a close button, and a tool window, whose
  // title bar is its own widget instead of the window manager's. The frame has to come out the
  // same for the three.
  for (const int64_t Style : {int64_t(15), int64_t(OVWindowStyleTitled | OVWindowStyleClosable),
                              int64_t(OVWindowStyleTool | OVWindowStyleClosable)}) {
    SCOPED_TRACE(Style);
    const CGRect Wanted{{150, 120}, {420, 300}};
    OVHandle H = Create(Style, Wanted);
    ASSERT_NE(H, nullptr);
    // The property answers with the requested frame while no window manager has seen the window
    // yet, so callers can read it back right after creation.
    EXPECT_TRUE(SameRect(Rect(H, prWindowBounds), Wanted));  // before the first map
    ShowAndWait(H);
    CGRect Frame{};
    // The predicate stores the rectangle it compares, so on a timeout the message shows the last
    // frame seen rather than one read afterwards.
    EXPECT_TRUE(PumpUntil([&] { return SameRect(Frame = Rect(H, prWindowBounds), Wanted); })) << Describe(Frame);
    // GTK lays the content out at its next frame.
    CGRect Client{};
    // Waits for the layout to catch up with the frame: the wanted bottom edge is 120 + 300 = 420,
    // so the client's origin plus its height must come down to 420 or less.
    EXPECT_TRUE(PumpUntil([&] {
      Client = Rect(H, prWindowClientRect);
      return Client.origin.y + Client.size.height <= Wanted.origin.y + Wanted.size.height;
    }));
    // The title bar (the window manager's, or the tool window's own) lies
    // above the content, inside the frame.
    EXPECT_GT(Client.origin.y, Wanted.origin.y) << Describe(Client);
    // Strictly smaller, as the title bar takes some of the frame's height. The width below may
    // equal the frame's, since a theme can have no side borders.
    EXPECT_LT(Client.size.height, Wanted.size.height);
    EXPECT_LE(Client.origin.x + Client.size.width, Wanted.origin.x + Wanted.size.width);
    EXPECT_LE(Client.origin.y + Client.size.height, Wanted.origin.y + Wanted.size.height);
    // A frame written while mapped is the frame too.
    const CGRect Moved{{200, 160}, {360, 280}};
    // Moves and resizes in one write, so both parts have to arrive before the comparison holds.
    OVObjectSetProp(H, prWindowBounds, 0, &Moved, sizeof Moved);
    EXPECT_TRUE(PumpUntil([&] { return SameRect(Frame = Rect(H, prWindowBounds), Moved); })) << Describe(Frame);
    Dispose(H);
  }
}

TEST_F(OVWindowGuiTest, StyleWordsReadBackAndPropertiesAreKept) {
  OVHandle Doc = Create(15, CGRect{{10, 10}, {200, 150}});
  // The utility bit is asked for on top of the tool style to see what becomes of it: it does not
  // read back, yet the GTK window carries the utility type hint.
  OVHandle Tool = Create(OVWindowStyleTool | OVWindowStyleClosable | OVWindowStyleUtility, CGRect{{10, 10}, {200, 150}});
  EXPECT_EQ(Integer(Doc, prWindowStyle), 15);
  EXPECT_EQ(Integer(Tool, prWindowStyle), OVWindowStyleTool | OVWindowStyleClosable);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(OVWindowGetGtkWindow(Doc)), "CustomWindow");
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(OVWindowGetGtkWindow(Tool)), "CustomPanel");
  EXPECT_EQ(gtk_window_get_type_hint(OVWindowGetGtkWindow(Tool)), GDK_WINDOW_TYPE_HINT_UTILITY);
  // Tool windows draw their title in a header bar of their own. A document window leaves the title
  // to the window manager and has none, so code using headerBar() must expect nullptr.
  EXPECT_NE(Handle(Tool)->headerBar(), nullptr);
  EXPECT_EQ(Handle(Doc)->headerBar(), nullptr);

  // Stay on top: level 4 for style 0, 3 otherwise; both read true.
  OVHandle Plain = Create(0, CGRect{{10, 10}, {100, 100}});
  for (OVHandle H : {Doc, Plain}) {
    const int32_t On = 1;
    OVObjectSetProp(H, prWindowStayOnTop, 0, &On, sizeof On);
    EXPECT_TRUE(Boolean(H, prWindowStayOnTop));
  }
  // Stored properties and the title.
  SetInteger(Doc, prWindowBottomBorder, 24);
  EXPECT_EQ(Integer(Doc, prWindowBottomBorder), 24);
  const int32_t Modified = 5;
  OVObjectSetProp(Doc, prWindowModified, 0, &Modified, sizeof Modified);
  EXPECT_TRUE(Boolean(Doc, prWindowModified));
  // The length counts bytes without the terminating zero: "/tmp/a.frm" has 10.
  CFStringHolder Name(CFStringCreateWithBytes("/tmp/a.frm", 10, kCFStringEncodingUTF8));
  // Properties are passed by address, so the reference needs a variable of its own; what is
  // written is the pointer, hence sizeof NameRef and not the text's length.
  CFStringRef NameRef = Name.get();
  OVObjectSetProp(Doc, prWindowFileName, 0, &NameRef, sizeof NameRef);
  CFStringRef Read = nullptr;
  OVObjectGetProp(Doc, prWindowFileName, 0, &Read, sizeof Read);
  EXPECT_EQ(CFStringGetUTF8Text(Read), "/tmp/a.frm");
  // The test gives up the string it read before it reuses Read for the title; overwriting the
  // variable without this would lose the reference.
  CFRelease(Read);
  OVObjectSetProp(Tool, prWindowTitle, 0, &NameRef, sizeof NameRef);
  OVObjectGetProp(Tool, prWindowTitle, 0, &Read, sizeof Read);
  EXPECT_EQ(CFStringGetUTF8Text(Read), "/tmp/a.frm");
  CFRelease(Read);
  // The title has to reach the visible header bar as well as the stored property, since no window
  // manager title shows it for a tool window.
  EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(Handle(Tool)->headerBar())), "/tmp/a.frm");
  SetInteger(Doc, prWindowAlpha, 128);
  EXPECT_EQ(Integer(Doc, prWindowAlpha), 128);
  double Scale = 0;
  OVObjectGetProp(Doc, prWindowScale, 0, &Scale, sizeof Scale);
  EXPECT_EQ(Scale, 1);
  // A wrong size copies nothing.
  static int Reports;
  // The handler is a plain function pointer, so the lambda can capture nothing and counts in a
  // static. It is reset here because a static keeps its value when the test is repeated in one
  // process.
  Reports = 0;
  const OVAssertionHandler Previous =
      OVSetAssertionHandler([](const char*, const char*, int32_t, const char*) { ++Reports; });
  // Eight bytes offered where the visible flag has four. The 7 has to survive untouched, and the
  // mismatch has to be reported exactly once.
  int64_t Wide = 7;
  OVObjectGetProp(Doc, prWindowVisible, 0, &Wide, sizeof Wide);
  // Put back before the expectations, so the counting handler is not left installed for whatever
  // runs next.
  OVSetAssertionHandler(Previous);
  EXPECT_EQ(Wide, 7);
  EXPECT_EQ(Reports, 1);
}

TEST_F(OVWindowGuiTest, TheWindowColourIsDrawnAndTheButtonFaceRestoresIt) {
  OVHandle H = Create(15, CGRect{{40, 40}, {200, 160}});
  // The window colour has its bytes the other way round from the screenshot's: 0x2040E0 is red E0,
  // green 40, blue 20, which the pixel test below reads as 0xE04020.
  SetInteger(H, prWindowColor, 0x2040E0);  // red in the low byte
  EXPECT_EQ(Integer(H, prWindowColor), 0x2040E0);
  ShowAndWait(H);
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(H));
  auto PixelAt = [&](int X, int Y) {
    // Drawn once after the last change: laid out again.
    PaintAfter(Window, [&] { gtk_widget_queue_draw(Window); });
    return TWidgetShot(Window).Pixel(X, Y);  // 0xRRGGBB
  };
  EXPECT_EQ(PixelAt(100, 80), 0xE04020u);
  // The cast through int32_t extends the sign: 0xFF00000F becomes -16777201 in 64 bits. Assigned
  // directly, it would be the positive 4278190095, a different property value.
  const int64_t ButtonFace = static_cast<int32_t>(0xFF00000Fu);
  SetInteger(H, prWindowColor, ButtonFace);
  // Asks just that the colour written earlier is gone. What replaces it depends on the theme, so
  // no fixed value is expected.
  EXPECT_NE(PixelAt(100, 80), 0xE04020u);
}

// --- states and notifications ------------------------------------------------------------

TEST_F(OVWindowGuiTest, MinimizeAndFullScreenEachRaiseTheStateEventOnce) {
  TRecorder R;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
  ShowAndWait(H);
  // Showing the window may raise events of its own; the counts below are about the state writes.
  R.Ids.clear();
  SetInteger(H, prWindowState, 1);
  ASSERT_TRUE(PumpUntil([&] { return Integer(H, prWindowState) == 1; }));
  // The state can read as reached before the queue is empty. Pumping on until idle gives a
  // duplicate event the time to arrive and spoil the count.
  PumpUntilIdle();
  EXPECT_EQ(R.Count(evWindowState), 1u);
  SetInteger(H, prWindowState, 0);
  ASSERT_TRUE(PumpUntil([&] { return Integer(H, prWindowState) == 0; }));
  PumpUntilIdle();
  // The list was not cleared since the minimizing, so 2 means one event for going down and one for
  // coming back.
  EXPECT_EQ(R.Count(evWindowState), 2u);
  R.Ids.clear();
  SetInteger(H, prWindowState, 2);
  ASSERT_TRUE(PumpUntil([&] { return Integer(H, prWindowState) == 2; }));
  PumpUntilIdle();
  EXPECT_EQ(R.Count(evWindowState), 1u);
  EXPECT_EQ(R.Stages, (std::vector<int64_t>{0, 1}));
  // Full screen covers the screen (once the window manager has dropped its
  // frame).
  CGRect Frame{};
  // Ties the test to a 1280 by 1024 display. The state can already read as full screen while the
  // old frame is still there, so the rectangle is waited for separately.
  EXPECT_TRUE(PumpUntil([&] { return SameRect(Frame = Rect(H, prWindowBounds), CGRect{{0, 0}, {1280, 1024}}); }))
      << Describe(Frame);
  SetInteger(H, prWindowState, 0);
  ASSERT_TRUE(PumpUntil([&] { return Integer(H, prWindowState) == 0; }));
  PumpUntilIdle();
  EXPECT_EQ(R.Count(evWindowState), 2u);
  // Stages, unlike Ids, was not cleared: the first two numbers are from entering, the last two
  // from leaving.
  EXPECT_EQ(R.Stages, (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST_F(OVWindowGuiTest, FullScreenWrittenToAMinimizedWindowRestoresItFirst) {
  TRecorder R;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
  ShowAndWait(H);
  SetInteger(H, prWindowState, 1);
  ASSERT_TRUE(PumpUntil([&] { return Integer(H, prWindowState) == 1; }));
  PumpUntilIdle();
  R.Ids.clear();
  // Written while the window is still an icon, with no normal state asked for in between. The
  // window itself has to leave the icon state on the way.
  SetInteger(H, prWindowState, 2);
  ASSERT_TRUE(PumpUntil([&] { return Integer(H, prWindowState) == 2; }));
  PumpUntilIdle();
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  // Looks at GDK's own state bits, since the property alone could answer 2 while the window is
  // still iconified as well.
  EXPECT_EQ(gdk_window_get_state(Own) & GDK_WINDOW_STATE_ICONIFIED, 0);
  EXPECT_EQ(R.Stages, (std::vector<int64_t>{0, 1}));
  // The number is left open: the restore and the change to full screen may be announced together
  // or apart. Entering full screen, checked above, has to be announced just once.
  EXPECT_GE(R.Count(evWindowState), 1u);
}

// The normal state asked of a hidden window takes back a state asked of it
// before, whether the window was never shown (GTK keeps that request for the
// first map) or was shown and hidden.
TEST_F(OVWindowGuiTest, TheNormalStateAskedOfAHiddenWindowTakesBackAStateAskedBefore) {
  // Four combinations: never shown or shown and hidden again, each with the minimized (1) and the
  // full-screen state (2) asked for while hidden.
  for (const bool ShownBefore : {false, true})
    for (const int64_t Asked : {int64_t(1), int64_t(2)}) {
      SCOPED_TRACE(testing::Message() << "shown before: " << ShownBefore << ", state asked: " << Asked);
      TRecorder R;
      OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
      if (ShownBefore) {
        ShowAndWait(H);
        SetVisible(H, false);
        // Hiding has to be complete before the state is asked for; otherwise the request would go
        // to a window that is still on the screen, which is another case.
        ASSERT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(OVWindowGetGtkWindow(H))); }));
        PumpUntilIdle();
      }
      SetInteger(H, prWindowState, Asked);
      PumpUntilIdle();
      // The request under test: it has to cancel the one before it, so that the next show brings a
      // normal window at its old frame.
      SetInteger(H, prWindowState, 0);
      ShowAndWait(H);
      EXPECT_EQ(Integer(H, prWindowState), 0);
      GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(H)));
      EXPECT_EQ(gdk_window_get_state(Own) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN), 0);
      EXPECT_TRUE(SameRect(Rect(H, prWindowBounds), CGRect{{100, 100}, {300, 200}})) << Describe(Rect(H, prWindowBounds));
      // Each transition the window went through is announced whole.
      if (!R.Stages.empty()) {
        // An empty list is accepted too, when the window never went full screen. Once it did, 0
        // and 1 without 2 and 3 would mean the leaving was not announced.
        EXPECT_EQ(R.Stages, (std::vector<int64_t>{0, 1, 2, 3}));
      }
      // The recorder ends with this round of the loop while Dispose leaves handlers attached, so
      // it is detached by hand before the pumping that follows.
      OVObjectSetEventHandler(H, nullptr, nullptr);
      Dispose(H);
      PumpUntilIdle();
    }
}

TEST_F(OVWindowGuiTest, CloseQueryMayRefuseAndClosingRaisesCloseOnce) {
  TRecorder R;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
  ShowAndWait(H);
  GtkWidget* W = GTK_WIDGET(OVWindowGetGtkWindow(H));
  // The first delete event is to be refused: the window has to stay visible and evWindowClose must
  // not come.
  R.CloseQueryAnswer = 1;
  GdkEvent* Delete = gdk_event_new(GDK_DELETE);
  // gdk_event_free gives up a reference to the event's window, so the event needs one of its own;
  // without it the window would lose a reference that belongs to GTK.
  Delete->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(W)));
  gtk_main_do_event(Delete);
  EXPECT_TRUE(gtk_widget_get_visible(W));
  EXPECT_EQ(R.Count(evWindowClose), 0u);
  R.CloseQueryAnswer = 0;
  // The same event is dispatched a second time with the answer changed, which is why it is freed
  // after this call and not after the first.
  gtk_main_do_event(Delete);
  gdk_event_free(Delete);
  EXPECT_FALSE(gtk_widget_get_visible(W));
  EXPECT_EQ(R.Count(evWindowCloseQuery), 2u);
  EXPECT_EQ(R.Count(evWindowClose), 1u);
  // The handle still owns its window; disposal raises nothing more.
  Dispose(H);
  EXPECT_EQ(R.Count(evWindowClose), 1u);
  // Disposal does reach the handler, with evDisposed as the last event, but the close is not
  // announced again: the count stays at 1 from the delete event.
  EXPECT_EQ(R.Ids.back(), evDisposed);
}

TEST_F(OVWindowGuiTest, AResizeByTheWindowManagerAsksTheHandlerAndRaisesMoved) {
  struct TResize {
    TRecorder R;
    double Width = 0;
  } T;
  // Created without a recorder, because the handler installed below is the test's own: it has to
  // change the event's data, which WinGuiRecord does not do.
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}});
  OVObjectSetEventHandler(
      H,
      [](OVHandle, void* Data, int64_t Id, void* Info) -> int64_t {
        auto* T = static_cast<TResize*>(Data);
        T->R.Ids.push_back(Id);
        if (Id == evWindowResizing) {
          auto* Proposal = static_cast<double*>(Info);
          // The proposal is an array of doubles with the width at index 2. The handler answers by
          // changing it in place; its return value stays 0.
          T->Width = Proposal[2];
          Proposal[2] = 500;  // the handler insists on its width
        }
        return 0;
      },
      &T);
  ShowAndWait(H);
  // The original frame has to be settled first, so that a width of 500 later can come from the
  // request alone.
  ASSERT_TRUE(PumpUntil([&] { return SameRect(Rect(H, prWindowBounds), CGRect{{100, 100}, {300, 200}}); }));
  PumpUntilIdle();
  T.R.Ids.clear();
  // A resize the program did not ask for, as the window manager makes one.
  // A pager's request: the window manager resizes the window.
  GtkWindow* W = OVWindowGetGtkWindow(H);
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(W));
  // Xlib is GDK's; the test takes its two calls from the loaded library.
  auto InternAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(RTLD_DEFAULT, "XInternAtom"));
  auto SendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(RTLD_DEFAULT, "XSendEvent"));
  ASSERT_TRUE(InternAtom != nullptr && SendEvent != nullptr);
  Display* X = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(Own));
  XEvent Message{};
  Message.xclient.type = ClientMessage;
  // The message names the window to resize here but is sent to the root window below, which is
  // where a window manager listens for such requests.
  Message.xclient.window = GDK_WINDOW_XID(Own);
  Message.xclient.message_type = InternAtom(X, "_NET_MOVERESIZE_WINDOW", False);
  Message.xclient.format = 32;
  Message.xclient.data.l[0] = StaticGravity | (1 << 10) | (1 << 11) | (2 << 12);  // width, height; from a pager
  // Indices 1 and 2 would hold x and y. They stay zero and their flag bits are not set, so the
  // position is not part of the request.
  Message.xclient.data.l[3] = 350;
  Message.xclient.data.l[4] = 180;
  SendEvent(X, DefaultRootWindow(X), False, SubstructureRedirectMask | SubstructureNotifyMask, &Message);
  CGRect Frame{};
  // The request says 350, the handler turns it into 500, and the window has to end at 500: the
  // handler's width wins over the window manager's.
  EXPECT_TRUE(PumpUntil([&] { return (Frame = Rect(H, prWindowBounds)).size.width == 500; })) << Describe(Frame);
  EXPECT_GE(T.R.Count(evWindowResizing), 1u);
  EXPECT_GE(T.R.Count(evWindowMoved), 1u);
  EXPECT_GT(T.Width, 0);
}

// While a button is held, as during a resize by the frame's edge, the window
// manager's resizes are one interactive resize: 1008 before the first, the
// framework tracking meanwhile, 1009 once the button is up.
TEST_F(OVWindowGuiTest, ResizesWhileTheButtonIsHeldAreBracketedByStartAndEnd) {
  TRecorder R;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
  ShowAndWait(H);
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  Display* X = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(Own));
  // The server's fake input (XTEST) holds the button; Xlib is GDK's.
  void* Library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(Library, nullptr) << dlerror();
  // The library is opened with RTLD_LOCAL, so its functions are looked up through its own handle.
  // The Xlib ones are already in the process and are found through RTLD_DEFAULT.
  auto FakeMotion = reinterpret_cast<int (*)(Display*, int, int, int, unsigned long)>(
      dlsym(Library, "XTestFakeMotionEvent"));
  auto FakeButton = reinterpret_cast<int (*)(Display*, unsigned, Bool, unsigned long)>(
      dlsym(Library, "XTestFakeButtonEvent"));
  auto InternAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(RTLD_DEFAULT, "XInternAtom"));
  auto SendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(RTLD_DEFAULT, "XSendEvent"));
  ASSERT_TRUE(FakeMotion != nullptr && FakeButton != nullptr && InternAtom != nullptr && SendEvent != nullptr);
  // On the bare root window, far from every window, nothing takes the press.
  FakeMotion(X, -1, 1270, 1015, 0);
  FakeButton(X, 1, True, 0);
  XFlush(X);
  // The framework decides by this query whether a resize is interactive, so the test waits until
  // it sees the button. A resize sent sooner could count as an ordinary one.
  ASSERT_TRUE(PumpUntil([&] { return OVWindow::pointerButtonHeld(OVWindowGetGtkWindow(H)); }));
  R.Ids.clear();
  // Sends the window manager a size request as a pager would and flushes it, since the request
  // otherwise stays in Xlib's buffer until something else sends it.
  auto ResizeTo = [&](long Width, long Height) {
    XEvent Message{};
    Message.xclient.type = ClientMessage;
    Message.xclient.window = GDK_WINDOW_XID(Own);
    Message.xclient.message_type = InternAtom(X, "_NET_MOVERESIZE_WINDOW", False);
    Message.xclient.format = 32;
    Message.xclient.data.l[0] = StaticGravity | (1 << 10) | (1 << 11) | (2 << 12);  // width, height; from a pager
    Message.xclient.data.l[3] = Width;
    Message.xclient.data.l[4] = Height;
    SendEvent(X, DefaultRootWindow(X), False, SubstructureRedirectMask | SubstructureNotifyMask, &Message);
    XFlush(X);
  };
  ResizeTo(340, 220);
  EXPECT_TRUE(PumpUntil([&] { return R.Count(evWindowResizing) >= 1; }));
  // Sent after the first resize has been seen, so the two cannot merge into one. The second is
  // what shows that a running interactive resize does not start again.
  ResizeTo(360, 230);
  EXPECT_TRUE(PumpUntil([&] { return R.Count(evWindowResizing) >= 2; }));
  PumpUntilIdle();
  EXPECT_EQ(R.Count(evWindowResizeStart), 1u);
  EXPECT_EQ(R.Count(evWindowResizeEnd), 0u);
  EXPECT_TRUE(OVIsTracking());
  ASSERT_FALSE(R.Ids.empty());
  // Finds the earlier of the two kinds in order of arrival: the start has to come before the first
  // proposal, not merely be somewhere in the list.
  EXPECT_EQ(*std::find_if(R.Ids.begin(), R.Ids.end(), [](int64_t Id) { return Id == evWindowResizeStart || Id == evWindowResizing; }),
            evWindowResizeStart);
  // The button is held in the server, not in this program, so it has to be released for the later
  // tests as well as for the end event awaited here.
  FakeButton(X, 1, False, 0);
  XFlush(X);
  EXPECT_TRUE(PumpUntil([&] { return R.Count(evWindowResizeEnd) == 1; }));
  EXPECT_FALSE(OVIsTracking());
  EXPECT_EQ(R.Count(evWindowResizeStart), 1u);
  // A resize with the button up is no interactive one.
  R.Ids.clear();
  // The counter-check: the same request with no button down has to raise the resizing event
  // without a start or an end around it.
  ResizeTo(320, 210);
  EXPECT_TRUE(PumpUntil([&] { return R.Count(evWindowResizing) >= 1; }));
  PumpUntilIdle();
  EXPECT_EQ(R.Count(evWindowResizeStart), 0u);
  EXPECT_EQ(R.Count(evWindowResizeEnd), 0u);
}

// A window the window manager withdraws while the program shows it (as it
// does after a hide and a show that came quicker than it) is mapped again:
// here an unmap behind GTK's back, which the window manager takes for a
// withdrawal.
TEST_F(OVWindowGuiTest, AWindowTheWindowManagerWithdrawsWhileShownIsMappedAgain) {
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}});
  ShowAndWait(H);
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  Display* X = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(Own));
  auto Unmap = reinterpret_cast<int (*)(Display*, Window)>(dlsym(RTLD_DEFAULT, "XUnmapWindow"));
  auto Attributes =
      reinterpret_cast<Status (*)(Display*, Window, XWindowAttributes*)>(dlsym(RTLD_DEFAULT, "XGetWindowAttributes"));
  ASSERT_TRUE(Unmap != nullptr && Attributes != nullptr);
  // Asks the server directly. GTK was not told of the unmap and still takes the window for mapped,
  // so its own flag would prove nothing.
  const auto Viewable = [&] {
    XWindowAttributes A{};
    return Attributes(X, GDK_WINDOW_XID(Own), &A) != 0 && A.map_state == IsViewable;
  };
  ASSERT_TRUE(Viewable());
  Unmap(X, GDK_WINDOW_XID(Own));
  // The query is a round trip, so the server has handled the unmap by the time it answers. No
  // event was pumped in between, so the framework cannot have mapped the window again yet.
  EXPECT_FALSE(Viewable());
  EXPECT_TRUE(PumpUntil(Viewable));
  WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  EXPECT_TRUE(SameRect(Rect(H, prWindowBounds), CGRect{{100, 100}, {300, 200}})) << Describe(Rect(H, prWindowBounds));
}

// The same when the window manager managed the window and withdrew it again
// before the program read either change, as on a loaded machine: when the
// program reads the events, WM_STATE is already gone at each of them.
TEST_F(OVWindowGuiTest, AWindowManagedAndWithdrawnBeforeTheProgramLooksIsMappedAgain) {
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}});
  GtkWidget* Widget = GTK_WIDGET(OVWindowGetGtkWindow(H));
  // Gives the window its X id before it is shown. ShowAndWait is no use in this test: it pumps the
  // loop, and the program must not read the events yet.
  gtk_widget_realize(Widget);
  GdkWindow* Own = gtk_widget_get_window(Widget);
  Display* X = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(Own));
  auto Unmap = reinterpret_cast<int (*)(Display*, Window)>(dlsym(RTLD_DEFAULT, "XUnmapWindow"));
  auto Sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(RTLD_DEFAULT, "XSync"));
  auto Attributes =
      reinterpret_cast<Status (*)(Display*, Window, XWindowAttributes*)>(dlsym(RTLD_DEFAULT, "XGetWindowAttributes"));
  ASSERT_TRUE(Unmap != nullptr && Sync != nullptr && Attributes != nullptr);
  const auto Viewable = [&] {
    XWindowAttributes A{};
    return Attributes(X, GDK_WINDOW_XID(Own), &A) != 0 && A.map_state == IsViewable;
  };
  // WM_STATE's state, read without handing the program any event; -1 for
  // none.
  const auto WmState = [&] {
    const GdkAtom Atom = gdk_atom_intern_static_string("WM_STATE");
    GdkAtom Type = GDK_NONE;
    gint Format = 0, Length = 0;
    guchar* Data = nullptr;
    long State = -1;
    // Four bytes are asked for, one 32-bit item, but Xlib hands such items over as longs. The
    // length is therefore checked against sizeof(long), which is 8 and not 4 on a 64-bit system.
    if (gdk_property_get(Own, Atom, Atom, 0, 4, FALSE, &Type, &Format, &Length, &Data) && Format == 32 &&
        Length >= static_cast<gint>(sizeof(long)))
      State = reinterpret_cast<const long*>(Data)[0];
    g_free(Data);
    return State;
  };
  // Waits for the window manager without running the main loop: at most 2000 rounds of 5 ms, about
  // ten seconds. XSync with False leaves the events in the queue, so the program has not reacted
  // to them when the wait ends.
  const auto AwaitWmState = [&](auto Wanted) {
    for (int I = 0; I < 2000 && !Wanted(WmState()); ++I) {
      Sync(X, False);
      g_usleep(5000);
    }
    return Wanted(WmState());
  };
  SetVisible(H, true);
  Sync(X, False);
  ASSERT_TRUE(AwaitWmState([](long State) { return State == 1; })) << "the window manager manages the window";
  Unmap(X, GDK_WINDOW_XID(Own));
  // Takes both ways a withdrawal can look: the property set to 0, or removed, for which WmState
  // answers -1.
  ASSERT_TRUE(AwaitWmState([](long State) { return State <= 0; })) << "the window manager withdraws the window";
  // The first pumping since the show. The program now reads the map and the unmap in one go and
  // has to conclude from them that the window must be mapped again.
  EXPECT_TRUE(PumpUntil(Viewable));
  WaitForFramedWindow(Widget);
}

// --- the offering ----------------------------------------------------------------------------

TEST_F(OVWindowGuiTest, MouseEventsAreOfferedRelativeToTheContentAndConsumedOnRequest) {
  TRecorder R;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
  GtkWidget* Button = gtk_button_new_with_label("Push");
  OVFrameViewPut(Handle(H)->contentView(), Button, CGRect{{20, 30}, {80, 30}});
  gtk_widget_show(Button);
  int Clicks = 0;
  // The swapped connection passes the counter as the first argument, so the lambda needs no
  // parameter for the button.
  g_signal_connect_swapped(Button, "clicked", G_CALLBACK(+[](int* N) { ++*N; }), &Clicks);
  ShowAndWait(H);
  GtkWindow* W = OVWindowGetGtkWindow(H);
  // The window has to be active first, because a first click into an inactive window is not
  // offered to the handler, as a later test shows.
  PresentWindow(W);
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(W) != FALSE; }));
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(W));
  int CX = 0, CY = 0;
  // Where the content starts within the window. Events are put at CX + 5, CY + 7 in window
  // coordinates and have to be recorded as 5, 7.
  gtk_widget_translate_coordinates(Handle(H)->contentView(), GTK_WIDGET(W), 0, 0, &CX, &CY);
  R.Mice.clear();
  PutMotionEvent(Own, CX + 5, CY + 7);
  // GDK's modifier state describes the moment before the event: a press does not list its own
  // button yet, while the release below still does. The recorded shift state is the opposite, with
  // the right button set on the press and gone on the release.
  PutButtonEvent(Own, GDK_BUTTON_PRESS, 3, CX + 5, CY + 7, GDK_SHIFT_MASK);
  PutButtonEvent(Own, GDK_BUTTON_RELEASE, 3, CX + 5, CY + 7, GDK_BUTTON3_MASK);
  PumpUntilIdle();
  ASSERT_EQ(R.Mice.size(), 3u);
  // Kind 2 is the motion, 0 the press and 1 the release. The right button, 3 in GDK, is recorded
  // as button 1.
  EXPECT_EQ(R.Mice[0].kind, 2);
  EXPECT_EQ(R.Mice[0].position.x, 5);
  EXPECT_EQ(R.Mice[0].position.y, 7);
  EXPECT_EQ(R.Mice[1].kind, 0);
  EXPECT_EQ(R.Mice[1].button, 1);
  EXPECT_EQ(R.Mice[1].shiftState & OVShiftRightButton, OVShiftRightButton);
  EXPECT_EQ(R.Mice[2].kind, 1);
  EXPECT_EQ(R.Mice[2].shiftState & OVShiftRightButton, 0);

  // A consumed click never reaches the button; an unconsumed one does.
  GdkWindow* ButtonWindow = nullptr;
  // The button takes its input through a GdkWindow of its own below the top-level one; GTK stores
  // the widget as that window's user data, which is how it is found. The list belongs to GDK and
  // must not be freed.
  for (GList* L = gdk_window_peek_children(Own); L != nullptr; L = L->next) {
    gpointer Data = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(L->data), &Data);
    if (Data == Button) ButtonWindow = GDK_WINDOW(L->data);
  }
  ASSERT_NE(ButtonWindow, nullptr);
  // From here the recorder consumes what it is offered, so the press and release must stop at the
  // handler.
  R.Answer = 1;
  PutButtonEvent(ButtonWindow, GDK_BUTTON_PRESS, 1, 5, 5);
  PutButtonEvent(ButtonWindow, GDK_BUTTON_RELEASE, 1, 5, 5, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_EQ(Clicks, 0);
  R.Answer = 0;
  R.Mice.clear();
  PutButtonEvent(ButtonWindow, GDK_BUTTON_PRESS, 1, 6, 5);
  PutButtonEvent(ButtonWindow, GDK_BUTTON_RELEASE, 1, 6, 5, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_EQ(Clicks, 1);
  ASSERT_EQ(R.Mice.size(), 2u);
  EXPECT_EQ(R.Mice[0].position.x, 26);  // the button's window is at (20, 30) of the content
  EXPECT_EQ(R.Mice[0].position.y, 35);

  // A posted click reaches the button and never the handler.
  R.Mice.clear();
  // Positions in posted records are relative to the content: 25, 35 lies within the button, which
  // spans 20 to 100 across and 30 to 60 down.
  OVMouseEvent Press{0, 0, OVShiftLeftButton, {25, 35}, {0, 0}};
  OVMouseEvent Release{1, 0, 0, {25, 35}, {0, 0}};
  OVWindowPostMouseEvent(H, &Press);
  OVWindowPostMouseEvent(H, &Release);
  PumpUntilIdle();
  // One more than the unconsumed click before. The recorder saw nothing, so a program can post
  // clicks from its own handler without being called back for them.
  EXPECT_EQ(Clicks, 2);
  EXPECT_TRUE(R.Mice.empty());
}

TEST_F(OVWindowGuiTest, AFirstClickIntoAnInactiveWindowIsNotOffered) {
  TRecorder Main, Other;
  std::string KeyLog;
  // Both recorders write into one string, so the order in which the two windows changed can be
  // read from a failure message.
  Main.KeyLog = Other.KeyLog = &KeyLog;
  Main.Name = "A";
  Other.Name = "B";
  OVHandle A = Create(15, CGRect{{50, 50}, {300, 200}}, &Main);
  OVHandle B = Create(15, CGRect{{500, 50}, {300, 200}}, &Other);
  ShowAndWait(B);
  ShowAndWait(A);
  GtkWindow* WA = OVWindowGetGtkWindow(A);
  GtkWindow* WB = OVWindowGetGtkWindow(B);
  PresentWindow(WA);
  // Waits for both halves: A active and B not. Without the second, B might still be active from
  // its own show and the press below would be an ordinary click.
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(WA) && !gtk_window_is_active(WB); }));
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(WB));
  PutButtonEvent(Own, GDK_BUTTON_PRESS, 1, 50, 60);
  PutButtonEvent(Own, GDK_BUTTON_RELEASE, 1, 50, 60, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_TRUE(Other.Mice.empty());
  // The tracker remembers that it swallowed the press, which also lets it drop the matching
  // release: neither is in Other.Mice.
  EXPECT_TRUE(Handle(B)->mouseTracker().ignoredFirstMouse());
  // Once key, a press far from the first one is offered. Each window is
  // told once that its key state changed.
  Main.Ids.clear();
  Other.Ids.clear();
  const std::string Before = KeyLog;
  KeyLog.clear();
  PresentWindow(WB);
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(WB) != FALSE; }));
  // Without this a second key-state event, still in the queue, would be missed by the two counts
  // that follow.
  PumpUntilIdle();
  EXPECT_EQ(Other.Count(evWindowKeyState), 1u) << KeyLog << "(before: " << Before << ")";
  EXPECT_EQ(Main.Count(evWindowKeyState), 1u);
  PutButtonEvent(Own, GDK_BUTTON_PRESS, 1, 150, 60);
  PumpUntilIdle();
  ASSERT_EQ(Other.Mice.size(), 1u);
  EXPECT_EQ(Other.Mice[0].kind, 0);
  // An offered press clears the mark, so that its release is not mistaken for the end of the
  // ignored click.
  EXPECT_FALSE(Handle(B)->mouseTracker().ignoredFirstMouse());
}

TEST_F(OVWindowGuiTest, ModifierKeysRaiseKeyEventsWithTheirVirtualKeys) {
  TRecorder R;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
  ShowAndWait(H);
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  PutKeyEvent(Own, GDK_KEY_Shift_L, true);
  PutKeyEvent(Own, GDK_KEY_Shift_L, false, GDK_SHIFT_MASK);
  PutKeyEvent(Own, GDK_KEY_Super_L, true);
  PutKeyEvent(Own, GDK_KEY_Super_L, false, GDK_MOD4_MASK);
  PutKeyEvent(Own, GDK_KEY_Caps_Lock, true);
  PutKeyEvent(Own, GDK_KEY_Caps_Lock, false, GDK_LOCK_MASK);
  PumpUntilIdle();
  // Six events go in and two come out: Shift raises a key down and a key up, while Super and Caps
  // Lock raise neither.
  ASSERT_EQ(R.Keys.size(), 2u);
  std::vector<int64_t> KeyIds;
  for (int64_t Id : R.Ids)
    if (Id == evKeyDown || Id == evKeyUp) KeyIds.push_back(Id);
  EXPECT_EQ(KeyIds, (std::vector<int64_t>{evKeyDown, evKeyUp}));
  for (const OVKeyEvent& K : R.Keys) {
    // Shift has the virtual key 16 and no character, on the way down as on the way up.
    EXPECT_EQ(K.virtualKey, 16);
    EXPECT_EQ(K.character, 0);
  }
}

TEST_F(OVWindowGuiTest, KeysAreOfferedOnceWithTheirCharacter) {
  TRecorder R;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
  ShowAndWait(H);
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  PutKeyEvent(Own, GDK_KEY_a, true);
  PutKeyEvent(Own, GDK_KEY_a, false);
  PumpUntilIdle();
  ASSERT_EQ(R.Keys.size(), 2u);
  // The virtual key names the key, hence the capital letter, while the character is what typing it
  // gives without Shift.
  EXPECT_EQ(R.Keys[0].virtualKey, 'A');
  EXPECT_EQ(R.Keys[0].character, 'a');
  // The same event offered twice (the hook and a second dispatch) counts once.
  GdkEvent* Event = gdk_event_new(GDK_KEY_PRESS);
  Event->key.window = GDK_WINDOW(g_object_ref(Own));
  Event->key.time = 1234;
  Event->key.keyval = GDK_KEY_a;
  Event->key.hardware_keycode = 38;
  R.Keys.clear();
  // Called directly, past the main loop, to stand in the place of the two routes by which one
  // event can reach the window. The second call has to recognise the event and stay silent.
  Handle(H)->windowDidReceiveEvent(Event);
  Handle(H)->windowDidReceiveEvent(Event);
  gdk_event_free(Event);
  EXPECT_EQ(R.Keys.size(), 1u);
}

// --- focus --------------------------------------------------------------------------------------

TEST_F(OVWindowGuiTest, FocusMovesBetweenControlsAndSuspensionRefusesIt) {
  TRecorder R;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}}, &R);
  GtkWidget* First = gtk_entry_new();
  GtkWidget* Second = gtk_entry_new();
  OVFrameViewPut(Handle(H)->contentView(), First, CGRect{{10, 10}, {150, 30}});
  OVFrameViewPut(Handle(H)->contentView(), Second, CGRect{{10, 60}, {150, 30}});
  gtk_widget_show(First);
  gtk_widget_show(Second);
  // Bare objects are enough as handles here: the window looks up the handle registered for the
  // focused view and compares nothing else.
  OVHandle C1 = new OVObject(), C2 = new OVObject();
  OVAppSetWrapperForView(First, C1);
  OVAppSetWrapperForView(Second, C2);
  ShowAndWait(H);
  // GTK focuses the first entry on the first map.
  OVHandle Active = nullptr;
  OVObjectGetProp(H, prWindowActiveControl, 0, &Active, sizeof Active);
  EXPECT_EQ(Active, C1);
  R.Ids.clear();
  // The focus is moved by handle. The change has to be complete when the call returns, as the
  // count and the property are read without pumping.
  OVObjectSetProp(H, prWindowActiveControl, 0, &C2, sizeof C2);
  EXPECT_EQ(R.Count(evWindowActiveControl), 1u);
  OVObjectGetProp(H, prWindowActiveControl, 0, &Active, sizeof Active);
  EXPECT_EQ(Active, C2);
  // While suspended, even a direct grab by GTK is refused: the active control stays C2 and no
  // event is added.
  Handle(H)->setMakeFirstResponderSuspended(true);
  gtk_widget_grab_focus(First);
  OVObjectGetProp(H, prWindowActiveControl, 0, &Active, sizeof Active);
  EXPECT_EQ(Active, C2);
  EXPECT_EQ(R.Count(evWindowActiveControl), 1u);
  Handle(H)->setMakeFirstResponderSuspended(false);
  OVObjectSetProp(H, prWindowActiveControl, 0, &C1, sizeof C1);
  OVObjectGetProp(H, prWindowActiveControl, 0, &Active, sizeof Active);
  EXPECT_EQ(Active, C1);
  EXPECT_EQ(R.Count(evWindowActiveControl), 2u);
  // The registrations go before the objects do, since the entries live on until TearDown and would
  // otherwise still be tied to disposed handles.
  OVAppRemoveWrapperForView(First);
  OVAppRemoveWrapperForView(Second);
  OVObjectDispose(C1);
  OVObjectDispose(C2);
}

// A scroll view given the focus passes it to its document when that takes
// the keyboard (a table's rows, a text view), as a click on it does; the
// scroll view's handle stays the active control. A document that takes no
// focus leaves it with the scroll view.
TEST_F(OVWindowGuiTest, AScrollViewTakesTheFocusThroughItsDocument) {
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 300}});
  struct TCase {
    const char* What;
    GtkWidget* Document;
    bool InViewport;
    bool DocumentFocused;
  };
  // The last column tells where the keyboard focus should land: in the document for the two views
  // that take keys, on the scrolled window itself for the label.
  const TCase Cases[] = {
      {"a tree view", gtk_tree_view_new(), false, true},
      {"a text view", gtk_text_view_new(), false, true},
      {"a label in a viewport", gtk_label_new("text"), true, false},
  };
  std::vector<GtkWidget*> Scrolls;
  std::vector<OVHandle> Wrappers;
  for (const TCase& C : Cases) {
    GtkWidget* Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* Child = C.Document;
    // A label cannot scroll by itself, so it goes into a viewport. The document is then two levels
    // below the scroll view instead of one.
    if (C.InViewport) {
      Child = gtk_viewport_new(nullptr, nullptr);
      gtk_container_add(GTK_CONTAINER(Child), C.Document);
    }
    gtk_container_add(GTK_CONTAINER(Scrolled), Child);
    // Stacks the cases without overlap: 80 high at a step of 90, so they start at 10, 100 and 190
    // and end at 270, within the window's 300.
    OVFrameViewPut(Handle(H)->contentView(), Scrolled,
                   CGRect{{10, 10 + 90 * double(Scrolls.size())}, {200, 80}});
    gtk_widget_show_all(Scrolled);
    Scrolls.push_back(Scrolled);
    Wrappers.push_back(new OVObject());
    OVAppSetWrapperForView(Scrolled, Wrappers.back());
  }
  ShowAndWait(H);
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& C = Cases[I];
    OVObjectSetProp(H, prWindowActiveControl, 0, &Wrappers[I], sizeof Wrappers[I]);
    GtkWidget* Focus = gtk_window_get_focus(Handle(H)->window());
    // GTK's focus widget differs from case to case, while the active control read below has to be
    // the scroll view's handle in each of them.
    EXPECT_EQ(Focus, C.DocumentFocused ? C.Document : Scrolls[I]) << C.What;
    OVHandle Active = nullptr;
    OVObjectGetProp(H, prWindowActiveControl, 0, &Active, sizeof Active);
    EXPECT_EQ(Active, Wrappers[I]) << C.What;
  }
  for (size_t I = 0; I < Scrolls.size(); ++I) {
    OVAppRemoveWrapperForView(Scrolls[I]);
    OVObjectDispose(Wrappers[I]);
  }
}

// --- modal runs ----------------------------------------------------------------------------------

struct TModal {
  // State shared by the test body, its timer, the worker thread and the poster's handler while the
  // modal run blocks the body.
  TRecorder Main, Dialog;
  OVHandle Dialog_ = nullptr;
  OVHandle Parent = nullptr;
  // A separate object to receive the worker's custom event, so the post does not mix with the
  // events the two windows record.
  OVHandle Poster = new OVObject();
  // Atomic, so the flag is sound whichever thread the poster's handler runs on; the timer reads it
  // on the main thread.
  std::atomic<bool> Posted{false};
  int Ticks = 0;
  int Clicks = 0;
  bool ClickSent = false;
  GdkWindow* ButtonWindow = nullptr;
  std::thread Worker;
  // The dialog has its frame, centred on the main window.
  bool Framed() const {
    // Compares without tolerance. With the parent at 50, 50 and 500 by 400, a dialog of 200 by 120
    // has to be at 50 + 150 = 200 and 50 + 140 = 190.
    CGRect R{}, P{};
    OVObjectGetProp(Dialog_, prWindowBounds, 0, &R, sizeof R);
    OVObjectGetProp(Parent, prWindowBounds, 0, &P, sizeof P);
    return R.size.width == 200 && R.size.height == 120 && R.origin.x == P.origin.x + (P.size.width - 200) / 2 &&
           R.origin.y == P.origin.y + (P.size.height - 120) / 2;
  }
  ~TModal() {
    // Joined before the poster is disposed of, because the thread posts to it. Destroying a
    // std::thread that is still joinable would also end the program.
    if (Worker.joinable()) Worker.join();
    OVObjectDispose(Poster);
  }
};

TEST_F(OVWindowGuiTest, AModalRunKeepsOtherWindowsFromClicksWhileTimersAndPostsGoOn) {
  TModal M;
  OVHandle Main = Create(15, CGRect{{50, 50}, {500, 400}}, &M.Main);
  GtkWidget* Button = gtk_button_new_with_label("Behind");
  OVFrameViewPut(Handle(Main)->contentView(), Button, CGRect{{20, 20}, {80, 30}});
  gtk_widget_show(Button);
  g_signal_connect_swapped(Button, "clicked", G_CALLBACK(+[](int* N) { ++*N; }), &M.Clicks);
  ShowAndWait(Main);
  GdkWindow* MainWindow = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(Main)));
  for (GList* L = gdk_window_peek_children(MainWindow); L != nullptr; L = L->next) {
    gpointer Data = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(L->data), &Data);
    if (Data == Button) M.ButtonWindow = GDK_WINDOW(L->data);
  }
  ASSERT_NE(M.ButtonWindow, nullptr);
  M.Dialog_ = Create(15, CGRect{{0, 0}, {200, 120}}, &M.Dialog);
  M.Parent = Main;
  OVObjectSetEventHandler(
      M.Poster,
      [](OVHandle, void* Data, int64_t Id, void*) -> int64_t {
        if (Id == evCustom) static_cast<TModal*>(Data)->Posted = true;
        return 0;
      },
      &M);
  M.Main.Mice.clear();
  // A timer of the test drives the run: it clicks into the main window,
  // starts a thread that posts, and closes the dialog once everything came.
  const guint Timer = g_timeout_add(
      20,
      [](gpointer Data) -> gboolean {
        auto* M = static_cast<TModal*>(Data);
        ++M->Ticks;
        // The first tick does the one-time work: the click goes to the blocked window while the
        // dialog's run is on, and the thread starts posting.
        if (!M->ClickSent) {
          M->ClickSent = true;
          PutButtonEvent(M->ButtonWindow, GDK_BUTTON_PRESS, 1, 5, 5);
          PutButtonEvent(M->ButtonWindow, GDK_BUTTON_RELEASE, 1, 5, 5, GDK_BUTTON1_MASK);
          M->Worker = std::thread([M] { OVObjectPostCustomEvent(M->Poster, nullptr); });
        } else if ((M->Posted && M->Ticks >= 3 && M->Framed()) || M->Ticks > 1000) {
          // Reached when the post has arrived, three ticks have passed and the dialog is centred,
          // or after 1000 ticks of 20 ms, so a run that goes wrong ends after some twenty seconds.
          OVWindowClose(M->Dialog_);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &M);
  // Returns once the timer has closed the dialog; what follows looks at the traces the run left.
  OVWindowShowModal(M.Dialog_, Main);
  EXPECT_EQ(OVAppGetModalWindow(), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(OVWindowGetGtkWindow(M.Dialog_))));
  EXPECT_TRUE(M.Posted);
  EXPECT_GE(M.Ticks, 3);
  EXPECT_LE(M.Ticks, 1000);  // the guard did not end the run
  // Neither the button nor the main window's handler may have seen the click: the modal run keeps
  // it from both.
  EXPECT_EQ(M.Clicks, 0);
  EXPECT_TRUE(M.Main.Mice.empty());
  // Centred on the parent.
  const CGRect P = Rect(Main, prWindowBounds), D = Rect(M.Dialog_, prWindowBounds);
  // One pixel of slack, since halving an odd difference cannot put the centres exactly on each
  // other.
  EXPECT_NEAR(D.origin.x + D.size.width / 2, P.origin.x + P.size.width / 2, 1);
  EXPECT_NEAR(D.origin.y + D.size.height / 2, P.origin.y + P.size.height / 2, 1) << Describe(D) << " in " << Describe(P);
  (void)Timer;
}

// Touchpad pinches become gesture records: begin, magnification steps,
// rotation in degrees, end.
TEST_F(OVWindowGuiTest, TouchpadPinchesBecomeGestureRecords) {
  struct TGestures {
    std::vector<OVGestureEvent> Records;
  } G;
  OVHandle H = Create(15, CGRect{{100, 100}, {300, 200}});
  OVObjectSetEventHandler(
      H,
      [](OVHandle, void* Data, int64_t Id, void* Info) -> int64_t {
        if (Id == evWindowGesture) static_cast<TGestures*>(Data)->Records.push_back(*static_cast<OVGestureEvent*>(Info));
        return 0;
      },
      &G);
  ShowAndWait(H);
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  int OX = 0, OY = 0;
  gdk_window_get_origin(Own, &OX, &OY);
  int CX = 0, CY = 0;
  gtk_widget_translate_coordinates(Handle(H)->contentView(), GTK_WIDGET(OVWindowGetGtkWindow(H)), 0, 0, &CX, &CY);
  // Builds a pinch at content position 40, 30, in window and in root coordinates, and hands it
  // straight to the window without the main loop, so the records are there when the call returns.
  auto Pinch = [&](GdkTouchpadGesturePhase Phase, double Scale, double Angle) {
    GdkEvent* E = gdk_event_new(GDK_TOUCHPAD_PINCH);
    E->touchpad_pinch.window = GDK_WINDOW(g_object_ref(Own));
    E->touchpad_pinch.phase = Phase;
    E->touchpad_pinch.scale = Scale;
    E->touchpad_pinch.angle_delta = Angle;
    E->touchpad_pinch.x = CX + 40;
    E->touchpad_pinch.y = CY + 30;
    E->touchpad_pinch.x_root = OX + CX + 40;
    E->touchpad_pinch.y_root = OY + CY + 30;
    Handle(H)->windowDidReceiveEvent(E);
    gdk_event_free(E);
  };
  Pinch(GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1, 0);
  Pinch(GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, 1.25, 0);
  // GDK's scale counts from the start of the gesture, so 1.25 again is no new magnification. This
  // step yields a rotation record alone, a quarter turn in radians reported as 90.
  Pinch(GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, 1.25, G_PI / 2);
  Pinch(GDK_TOUCHPAD_GESTURE_PHASE_END, 1.25, 0);
  ASSERT_EQ(G.Records.size(), 4u);
  EXPECT_EQ(G.Records[0].kind, 0);
  EXPECT_EQ(G.Records[1].kind, 2);
  // The record holds the step, not the total scale: 1.25 - 1 = 0.25.
  EXPECT_DOUBLE_EQ(G.Records[1].value, 0.25);
  EXPECT_EQ(G.Records[2].kind, 3);
  EXPECT_DOUBLE_EQ(G.Records[2].value, 90);
  EXPECT_EQ(G.Records[3].kind, 1);
  EXPECT_EQ(G.Records[1].position.x, 40);
  EXPECT_EQ(G.Records[1].position.y, 30);
}

// A root control that answers 3 to 1005 keeps its window from becoming key:
// it takes clicks while the main window stays active.
TEST_F(OVWindowGuiTest, ARootControlThatRefusesActivationKeepsTheWindowFromFocus) {
  TRecorder Main, Palette;
  OVHandle A = Create(15, CGRect{{50, 50}, {300, 200}}, &Main);
  OVHandle B = Create(15, CGRect{{500, 50}, {300, 200}}, &Palette);
  OVHandle Root = new OVObject();
  OVObjectSetEventHandler(
      Root, [](OVHandle, void*, int64_t Id, void*) -> int64_t { return Id == evControlMouseActivate ? 3 : 0; },
      nullptr);
  // Registered before the window is first shown, so that the refusal is known by the time
  // activation would take place.
  OVAppSetWrapperForView(Handle(B)->contentView(), Root);
  ShowAndWait(A);
  GtkWindow* WA = OVWindowGetGtkWindow(A);
  PresentWindow(WA);
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(WA) != FALSE; }));
  ShowAndWait(B);
  GtkWindow* WB = OVWindowGetGtkWindow(B);
  // The refusal shows up as GTK's accept-focus flag, which tells the window manager not to give
  // the window the keyboard.
  EXPECT_FALSE(gtk_window_get_accept_focus(WB));
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(WB));
  PutButtonEvent(Own, GDK_BUTTON_PRESS, 1, 50, 60);
  PutButtonEvent(Own, GDK_BUTTON_RELEASE, 1, 50, 60, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  // The content's control takes the first click.
  EXPECT_EQ(Palette.Mice.size(), 2u);
  EXPECT_TRUE(gtk_window_is_active(WA));
  EXPECT_FALSE(gtk_window_is_active(WB));
  OVAppRemoveWrapperForView(Handle(B)->contentView());
  OVObjectDispose(Root);
}

// A handler may dispose of the dialog while it runs modally: the run ends.
TEST_F(OVWindowGuiTest, DisposingOfTheModalWindowEndsItsRun) {
  // Not made through Create: the timer disposes of this window, and a listed handle would be
  // disposed of again in TearDown.
  OVHandle Dialog = OVWindowCreate(15, CGRect{{100, 100}, {200, 120}});
  struct TEnd {
    OVHandle Dialog;
    bool Disposed = false;
  } End{Dialog};
  g_timeout_add(
      10,
      [](gpointer Data) -> gboolean {
        auto* E = static_cast<TEnd*>(Data);
        // Waits for the dialog to be on the screen, so that the disposal falls within the modal
        // run and not before it.
        if (!gtk_widget_get_mapped(GTK_WIDGET(OVWindowGetGtkWindow(E->Dialog)))) return G_SOURCE_CONTINUE;
        E->Disposed = true;
        OVObjectDispose(E->Dialog);
        return G_SOURCE_REMOVE;
      },
      &End);
  OVWindowShowModal(Dialog, nullptr);
  EXPECT_TRUE(End.Disposed);
  EXPECT_EQ(OVAppGetModalWindow(), nullptr);
}

// A modal window as large as the screen hides the menu-bar strip while it
// runs; a strip hidden already (by an outer run) stays hidden afterwards.
TEST_F(OVWindowGuiTest, AScreenSizedModalRunHidesTheStripMeanwhile) {
  struct TRun {
    OVHandle Dialog = nullptr;
    bool HiddenDuring = false;
    bool Closed = false;
  };
  // Runs a dialog modally and notes from a timer whether the strip is hidden while it is up. The
  // timer keeps the address of Run, which is valid because the call does not return before the
  // dialog is closed.
  auto RunModal = [&](TRun& Run) {
    g_timeout_add(
        10,
        [](gpointer Data) -> gboolean {
          auto* R = static_cast<TRun*>(Data);
          if (!gtk_widget_get_mapped(GTK_WIDGET(OVWindowGetGtkWindow(R->Dialog)))) return G_SOURCE_CONTINUE;
          R->HiddenDuring = OVAppIsMenuStripHidden();
          R->Closed = true;
          OVWindowClose(R->Dialog);
          return G_SOURCE_REMOVE;
        },
        &Run);
    OVWindowShowModal(Run.Dialog, nullptr);
    EXPECT_TRUE(Run.Closed);
  };
  const bool HiddenBefore = OVAppIsMenuStripHidden();
  // Showing a strip that exists would change the work area of later tests:
  // the shown case runs only while there is none.
  if (OVAppGetMenuStripWindow() == nullptr) {
    OVAppSetMenuStripHidden(false);
    TRun Full{Create(0, CGRect{{0, 0}, {1280, 1024}})};
    RunModal(Full);
    EXPECT_TRUE(Full.HiddenDuring);
    // The run hid the strip itself, so it also has to bring it back.
    EXPECT_FALSE(OVAppIsMenuStripHidden());
    TRun Small{Create(15, CGRect{{100, 100}, {300, 200}})};
    RunModal(Small);
    EXPECT_FALSE(Small.HiddenDuring);
  }
  OVAppSetMenuStripHidden(true);
  TRun Inner{Create(0, CGRect{{0, 0}, {1280, 1024}})};
  RunModal(Inner);
  EXPECT_TRUE(Inner.HiddenDuring);
  // Here the strip was hidden before the run, so ending it must not show the strip: the earlier
  // state is restored, not simply "shown".
  EXPECT_TRUE(OVAppIsMenuStripHidden());
  // The setting is global to the application, so the value found at the start is put back for the
  // tests that follow.
  OVAppSetMenuStripHidden(HiddenBefore);
}

// A floating window (a tool window kept above the others) goes below a modal
// dialog or panel while it runs, and is kept above again after.
TEST_F(OVWindowGuiTest, FloatingWindowsGoBelowAModalDialogOrPanelWhileItRuns) {
  OVHandle Tool = Create(OVWindowStyleTool | OVWindowStyleClosable, CGRect{{100, 100}, {240, 160}});
  const int32_t On = 1;
  OVObjectSetProp(Tool, prWindowStayOnTop, 0, &On, sizeof On);
  ShowAndWait(Tool);
  GtkWidget* Floating = GTK_WIDGET(OVWindowGetGtkWindow(Tool));
  // The baseline: the window has to be kept above first, or its lowering during the run would
  // prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return WindowKeptAbove(Floating); }));
  // A timer of the test watches the run: once the modal window lies above
  // the floating one, which is no longer kept above, it ends the run.
  struct TWatch {
    GtkWidget* Floating;
    int Ticks = 0;
    bool Lowered = false;
  };
  // Has to be called before the run starts, since the run blocks. It finds the modal window
  // through the application, which serves the dialog and the panel alike; the panel's window is
  // not known to the test.
  auto Watch = [](TWatch& W) {
    return g_timeout_add(
        20,
        [](gpointer Data) -> gboolean {
          auto* W = static_cast<TWatch*>(Data);
          GtkWidget* Modal = GTK_WIDGET(OVAppGetModalWindow());
          if (Modal == nullptr || !gtk_widget_get_mapped(Modal)) return G_SOURCE_CONTINUE;
          W->Lowered = !WindowKeptAbove(W->Floating) && StackedBelow(W->Floating, Modal);
          // Restacking takes the window manager some time, so the check is repeated for up to 500
          // ticks of 20 ms, about ten seconds. After that the run is ended anyway and Lowered
          // stays false.
          if (!W->Lowered && ++W->Ticks < 500) return G_SOURCE_CONTINUE;
          // Hiding ends a dialog's run and a panel's alike.
          gtk_widget_hide(Modal);
          return G_SOURCE_REMOVE;
        },
        &W);
  };
  {
    SCOPED_TRACE("dialog");
    TWatch During{Floating};
    OVHandle Dialog = Create(15, CGRect{{150, 150}, {200, 120}});
    Watch(During);
    OVWindowShowModal(Dialog, nullptr);
    EXPECT_TRUE(During.Lowered);
    // Being kept above again needs the window manager's answer and is waited for. The property
    // must read true as well, so the temporary lowering does not show to the program.
    EXPECT_TRUE(PumpUntil([&] { return WindowKeptAbove(Floating); }));
    EXPECT_TRUE(Boolean(Tool, prWindowStayOnTop));
  }
  {
    SCOPED_TRACE("panel");
    TWatch During{Floating};
    Watch(During);
    OVAlertRun(nullptr, "Over the tools", nullptr, 2, {OVAlertButton{2, "OK", 1}});
    EXPECT_TRUE(During.Lowered);
    EXPECT_TRUE(PumpUntil([&] { return WindowKeptAbove(Floating); }));
    EXPECT_TRUE(Boolean(Tool, prWindowStayOnTop));
  }
}

// --- tool windows -----------------------------------------------------------------------------------

TEST_F(OVWindowGuiTest, AToolWindowsTitleBarIsAboveTheContentWithItsCloseButton) {
  TRecorder R;
  OVHandle H = Create(OVWindowStyleTool | OVWindowStyleClosable, CGRect{{100, 100}, {240, 160}}, &R);
  ShowAndWait(H);
  GtkWidget* Bar = Handle(H)->headerBar();
  ASSERT_NE(Bar, nullptr);
  GtkWidget* W = GTK_WIDGET(OVWindowGetGtkWindow(H));
  int BX = 0, BY = 0;
  gtk_widget_translate_coordinates(Bar, W, 0, 0, &BX, &BY);
  // A press on the title bar is offered above the content.
  PutButtonEvent(gtk_widget_get_window(W), GDK_BUTTON_PRESS, 1, BX + 30, BY + 10);
  PumpUntilIdle();
  ASSERT_FALSE(R.Mice.empty());
  // Mouse positions count from the content's top edge, so a press on the title bar has a negative
  // y.
  EXPECT_LT(R.Mice.back().position.y, 0);
  // The close button answers 0, the content -1.
  const CGRect Frame = Rect(H, prWindowBounds);
  bool FoundClose = false;
  // The theme decides where the close button sits, so the test scans the bar at half its height in
  // steps of two pixels until the hit test answers 0.
  for (double X = Frame.origin.x; X < Frame.origin.x + Frame.size.width && !FoundClose; X += 2)
    FoundClose = OVWindowHitTest(H, X, Frame.origin.y + BY + gtk_widget_get_allocated_height(Bar) / 2.0) == 0;
  EXPECT_TRUE(FoundClose);
  const CGRect Client = Rect(H, prWindowClientRect);
  EXPECT_EQ(OVWindowHitTest(H, Client.origin.x + 10, Client.origin.y + 10), -1);
}

// --- interface files ------------------------------------------------------------------------------------

// The interface files are resources of the test's bundle.
void InstallFixtures() { InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/nib-windows"); }

// Returns a holder that owns the string. Calls such as WinGuiName("Grid").get() are good for the
// statement they stand in, as the temporary lives until its end; a pointer kept longer needs a
// named holder.
CFStringHolder WinGuiName(const char* Text) {
  return CFStringHolder(CFStringCreateWithBytes(Text, std::strlen(Text), kCFStringEncodingUTF8));
}

TEST_F(OVWindowGuiTest, AnInterfaceFileWindowBindsItsOutlets) {
  InstallFixtures();
  const OVBinderOutlet Outlets[] = {{"OkButton", 1}, {"MainMenu", 0}, {"Label", 1}, {"NotAWidget", 1}};
  // Registered before the window is created, under "OVFormBinder_" plus the interface file's name,
  // which is how the creation finds it.
  OVFormBinderRegister("OVFormBinder_WinTestForm", Outlets, 4);
  OVHandle H = OVWindowCreateFromNib(WinGuiName("WinTestForm").get());
  ASSERT_NE(H, nullptr);
  // Listed by hand, since the window did not come from Create and TearDown would not know of it.
  fHandles.push_back(H);
  OVWindow* W = Handle(H);
  ASSERT_NE(W->binder(), nullptr);
  ASSERT_NE(W->findViewWithName("OkButton"), nullptr);
  EXPECT_TRUE(GTK_IS_BUTTON(W->findViewWithName("OkButton")));
  EXPECT_EQ(W->findViewWithName("MainMenu"), nullptr);    // non-visual: nothing in the file
  EXPECT_EQ(W->findViewWithName("Label"), nullptr);       // missing from the file
  EXPECT_EQ(W->findViewWithName("NotAWidget"), nullptr);  // not a view
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(W->contentView()), "OVFrameView");
  EXPECT_NE(W->menu(), nullptr);
  EXPECT_EQ(Integer(H, prWindowStyle), 15);
  CGPoint Min{};
  OVObjectGetProp(H, prWindowMinSize, 0, &Min, sizeof Min);
  EXPECT_EQ(Min.x, 200);
  EXPECT_EQ(Min.y, 150);
  ShowAndWait(H);
  EXPECT_TRUE(gtk_widget_get_mapped(W->findViewWithName("OkButton")));
  // Registrations are global, so this one is taken out again instead of being left for later
  // tests.
  OVFormBinderUnregister("OVFormBinder_WinTestForm");
}

TEST_F(OVWindowGuiTest, InterfaceFilesThatCannotMakeAWindowAnswerNothing) {
  InstallFixtures();
  // The missing binder is reported on stderr and not by the return value, so the output is
  // captured to check the name in the message.
  testing::internal::CaptureStderr();
  EXPECT_EQ(OVWindowCreateFromNib(WinGuiName("WinTestUnregistered").get()), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Form binder class does not exist: OVFormBinder_WinTestUnregistered"),
            std::string::npos);
  for (const char* File : {"WinTestMissingFile", "WinTestTruncated", "WinTestUnknownClass", "WinTestDuplicateIds",
                           "WinTestNoWindow", "WinTestNoContent"}) {
    SCOPED_TRACE(File);
    const std::string Binder = std::string("OVFormBinder_") + File;
    const OVBinderOutlet Outlet{"Content", 1};
    // The binder exists for each of these files, so the nullptr has to come from the file itself
    // and not from the failure tested above.
    OVFormBinderRegister(Binder.c_str(), &Outlet, 1);
    const int Before = g_list_length(gtk_window_list_toplevels());
    EXPECT_EQ(OVWindowCreateFromNib(WinGuiName(File).get()), nullptr);
    // Lets a half-built window finish its destruction before the top-level windows are counted
    // again.
    PumpUntilIdle();
    GList* After = gtk_window_list_toplevels();
    EXPECT_LE(static_cast<int>(g_list_length(After)), Before + 1);  // a menu's own popup window may stay
    g_list_free(After);
    OVFormBinderUnregister(Binder.c_str());
  }
}

// --- toolbars ------------------------------------------------------------------------------------------------

TEST_F(OVWindowGuiTest, AFileToolbarAnnouncesItsItemsAndRefusesADirectToolbar) {
  InstallFixtures();
  const OVBinderOutlet Outlets[] = {{"Canvas", 1}};
  OVFormBinderRegister("OVFormBinder_WinTestToolbar", Outlets, 1);
  OVHandle H = OVWindowCreateFromNib(WinGuiName("WinTestToolbar").get());
  ASSERT_NE(H, nullptr);
  fHandles.push_back(H);
  EXPECT_EQ(Integer(H, prWindowStyle), OVWindowStyleTool | 3);
  TRecorder R;
  // The window came from a file, so the recorder's handle is set here; the handler needs it to
  // write the property during the announcement.
  R.Window = H;
  R.SetToolbarItemDuringAdd = true;
  OVObjectSetEventHandler(H, &WinGuiRecord, &R);
  ShowAndWait(H);
  EXPECT_EQ(R.ItemNames, (std::vector<std::string>{"Open", "Grid", "Recent"}));
  for (const auto& Item : R.Items) EXPECT_EQ(Item.kind, 2);
  // The pending item took the property written while it was announced.
  GtkWidget* Canvas = Handle(H)->findViewWithName("Canvas");
  ASSERT_NE(Canvas, nullptr);
  EXPECT_TRUE(Boolean(H, prWindowToolbarVisible));
  OVHandle Control = new OVObject();
  OVAppSetWrapperForView(Canvas, Control);
  // Refused because the file already brought a toolbar. The call still takes the control's view
  // out of its parent, so a caller cannot rely on a refusal leaving the content unchanged.
  EXPECT_FALSE(OVWindowSetDirectToolbar(H, Control, WinGuiName("Bar").get()));
  EXPECT_EQ(gtk_widget_get_parent(Canvas), nullptr);  // taken out of the content
  EXPECT_TRUE(Boolean(H, prWindowToolbarVisible));
  OVAppRemoveWrapperForView(Canvas);
  OVObjectDispose(Control);
  // Choosing an item.
  R.Items.clear();
  R.ItemNames.clear();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(H));
  GtkWidget* Open = nullptr;
  // Walks the widget tree with an explicit stack until the tool button named "Open" turns up. The
  // child lists are copies and are freed after use.
  std::vector<GtkWidget*> Stack{Window};
  while (!Stack.empty() && Open == nullptr) {
    GtkWidget* Top = Stack.back();
    Stack.pop_back();
    if (GTK_IS_TOOL_BUTTON(Top) && std::string(gtk_buildable_get_name(GTK_BUILDABLE(Top))) == "Open") Open = Top;
    if (GTK_IS_CONTAINER(Top)) {
      GList* Children = gtk_container_get_children(GTK_CONTAINER(Top));
      for (GList* L = Children; L != nullptr; L = L->next) Stack.push_back(GTK_WIDGET(L->data));
      g_list_free(Children);
    }
  }
  ASSERT_NE(Open, nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(Open));  // disabled while it was added
  const uint8_t Enabled = 1;
  // The same property that the handler wrote as 0 during the announcement, now set to 1 through
  // the item's name.
  OVWindowSetToolbarItemProperty(H, WinGuiName("Open").get(), 0, 0, &Enabled);
  EXPECT_TRUE(gtk_widget_get_sensitive(Open));
  OVWindowSetToolbarItemProperty(H, WinGuiName("Nothing").get(), 0, 0, &Enabled);  // ignored
  g_signal_emit_by_name(Open, "clicked");
  ASSERT_EQ(R.Items.size(), 1u);
  EXPECT_EQ(R.Items[0].kind, 0);
  EXPECT_EQ(R.ItemNames[0], "Open");
  // A pop-up item about to open its menu; selecting a toggle item; tool tips.
  GtkToolbar* Bar = GTK_TOOLBAR(gtk_widget_get_parent(Open));
  // Items are counted from 0 in the announced order: Open, Grid, Recent. Emitting the signal
  // announces the menu as kind 1 without opening one.
  g_signal_emit_by_name(gtk_toolbar_get_nth_item(Bar, 2), "show-menu");
  ASSERT_EQ(R.Items.size(), 2u);
  EXPECT_EQ(R.Items[1].kind, 1);
  EXPECT_EQ(R.ItemNames[1], "Recent");
  const uint8_t Selected = 1;
  OVWindowSetToolbarItemProperty(H, WinGuiName("Grid").get(), 0, 1, &Selected);
  EXPECT_TRUE(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(gtk_toolbar_get_nth_item(Bar, 1))));
  CFStringHolder Tip = WinGuiName("Open a file");
  const CFStringRef TipRef = Tip.get();
  // The type behind the value pointer depends on the property: a byte for 0 and 1, the address of
  // a string reference for 3. The holder Tip keeps the string alive during the call.
  OVWindowSetToolbarItemProperty(H, WinGuiName("Open").get(), 0, 3, &TipRef);
  gchar* TipText = gtk_widget_get_tooltip_text(gtk_bin_get_child(GTK_BIN(Open)));  // on its button
  EXPECT_STREQ(TipText, "Open a file");
  g_free(TipText);
  OVFormBinderUnregister("OVFormBinder_WinTestToolbar");
}

TEST_F(OVWindowGuiTest, ADirectToolbarCarriesTheControlAboveTheContent) {
  OVHandle H = Create(15, CGRect{{100, 100}, {400, 300}});
  GtkWidget* Strip = gtk_drawing_area_new();
  // The toolbar takes the strip's requested height.
  gtk_widget_set_size_request(Strip, 100, 32);
  OVFrameViewPut(Handle(H)->contentView(), Strip, CGRect{{0, 0}, {100, 32}});
  gtk_widget_show(Strip);
  OVHandle Control = new OVObject();
  OVAppSetWrapperForView(Strip, Control);
  // The strip starts out in the content and is moved into the toolbar by this call, so it needs
  // its wrapper registered first: the window gets the handle, not the widget.
  EXPECT_TRUE(OVWindowSetDirectToolbar(H, Control, WinGuiName("Direct").get()));
  ShowAndWait(H);
  CGPoint Origin{};
  OVObjectGetProp(H, prWindowToolbarOrigin, 0, &Origin, sizeof Origin);
  EXPECT_LT(Origin.y, 0);
  // The origin is relative to the content, so a toolbar above it is negative, and by at least the
  // strip's height of 32.
  EXPECT_LE(Origin.y, -32);
  EXPECT_EQ(gtk_widget_get_allocated_height(Strip), 32);
  EXPECT_TRUE(Boolean(H, prWindowToolbarVisible));
  // No control means no toolbar: the direct one is removed and the visible flag turns false.
  EXPECT_TRUE(OVWindowSetDirectToolbar(H, nullptr, nullptr));
  EXPECT_FALSE(Boolean(H, prWindowToolbarVisible));
  OVAppRemoveWrapperForView(Strip);
  OVObjectDispose(Control);
}

TEST_F(OVWindowGuiTest, ShowNoActivateLeavesTheKeyWindowAlone) {
  OVHandle A = Create(15, CGRect{{50, 50}, {300, 200}});
  OVHandle B = Create(15, CGRect{{400, 50}, {300, 200}});
  ShowAndWait(A);
  GtkWindow* WA = OVWindowGetGtkWindow(A);
  PresentWindow(WA);
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(WA) != FALSE; }));
  OVWindowShowNoActivate(B);
  GtkWidget* WB = GTK_WIDGET(OVWindowGetGtkWindow(B));
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(WB) != FALSE; }));
  // A focus change would come from the window manager after the mapping, so the queue is emptied
  // before checking that A kept the focus.
  PumpUntilIdle();
  EXPECT_TRUE(gtk_window_is_active(WA));
  EXPECT_FALSE(Boolean(B, prWindowIsKey));
  // A window told not to activate on show is made visible the same way.
  OVHandle C = Create(15, CGRect{{400, 400}, {300, 200}});
  const int32_t Off = 0;
  // Has to be written before the first show, as it decides how that show is carried out.
  OVObjectSetProp(C, prWindowActivateOnShow, 0, &Off, sizeof Off);
  EXPECT_FALSE(Boolean(C, prWindowActivateOnShow));
  SetVisible(C, true);
  GtkWidget* WC = GTK_WIDGET(OVWindowGetGtkWindow(C));
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(WC) != FALSE; }));
  PumpUntilIdle();
  EXPECT_TRUE(gtk_window_is_active(WA));
  EXPECT_FALSE(Boolean(C, prWindowIsKey));
  // 1 raises the window and makes it key, which gives the stacking check below a known start with
  // B above A.
  OVWindowSetZOrder(B, 1);
  EXPECT_TRUE(PumpUntil([&] { return Boolean(B, prWindowIsKey); }));
  // 0 puts the window behind all others.
  auto Stacked = [](OVHandle Lower, OVHandle Upper) {
    return StackedBelow(GTK_WIDGET(OVWindowGetGtkWindow(Lower)), GTK_WIDGET(OVWindowGetGtkWindow(Upper)));
  };
  EXPECT_TRUE(PumpUntil([&] { return Stacked(A, B); }));
  OVWindowSetZOrder(B, 0);
  // The order is polled on the display because restacking is a request too; B has to end up under
  // A, the reverse of the check above.
  EXPECT_TRUE(PumpUntil([&] { return Stacked(B, A); }));
}

}  // namespace
