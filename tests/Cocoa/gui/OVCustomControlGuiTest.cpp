/*
 * Runs owner-drawn controls in GTK windows on a display and checks what a program's event handlers
 * get to see. The fixture builds a window with one view and gives both the same log, which their
 * handlers fill while the event loop is pumped. A test sets the log's answer, shows and activates
 * windows, sends a synthetic click, then compares the counters with the activation state GTK
 * reports. Handles are registered as they are made, so that teardown can detach and dispose them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVCustomControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Owner-drawn controls: painting through the drawing context, the answer to
// a click into an inactive window, keyboard focus in tool windows.

namespace {

struct TCustomGuiLog {
  int Paints = 0;
  int MouseActivates = 0;
  int64_t Answer = 0;          // answer to 1005
  int64_t ContextInPaint = 0;  // 1007 read during the paint
  int WindowMice = 0;          // mouse events offered to the window
};

int64_t CustomGuiControlHandler(OVHandle Control, void* Data, int64_t Id, void*) {
  auto* Log = static_cast<TCustomGuiLog*>(Data);
  if (Id == evControlMouseActivate) {
    ++Log->MouseActivates;
    return Log->Answer;
  }
  if (Id == evControlPaint) {
    ++Log->Paints;
    // Stays zero if the property read writes nothing, and the drawing below is then skipped.
    int64_t Context = 0;
    OVObjectGetProp(Control, prControlGraphicsContext, 0, &Context, sizeof Context);
    Log->ContextInPaint = Context;
    if (auto* Cairo = reinterpret_cast<cairo_t*>(Context)) {
      cairo_set_source_rgb(Cairo, 0.2, 0.4, 0.8);
      // In the view's coordinates this covers x 10 to 40 and y 10 to 30; the paint test samples a
      // pixel inside it, so both must change together.
      cairo_rectangle(Cairo, 10, 10, 30, 20);
      cairo_fill(Cairo);
    }
  }
  return 0;
}

int64_t CustomGuiWindowHandler(OVHandle, void* Data, int64_t Id, void*) {
  if (Id == evWindowMouse) ++static_cast<TCustomGuiLog*>(Data)->WindowMice;
  return 0;
}

class OVCustomControlGuiTest : public testing::Test {
protected:
  void TearDown() override {
    // Newest first: the view goes before the root control, and the root before its window.
    for (auto It = fHandles.rbegin(); It != fHandles.rend(); ++It) {
      // The log is a local of the test body and is gone by now, so the handler is detached before
      // disposing the object can raise events for it.
      OVObjectSetEventHandler(*It, nullptr, nullptr);
      OVObjectDispose(*It);
    }
    PumpUntilIdle();
  }

  // A null handle is recorded as a failure but does not stop the test; a caller that cannot go on
  // without the handle needs an ASSERT of its own.
  OVHandle Keep(OVHandle H) {
    EXPECT_NE(H, nullptr);
    fHandles.push_back(H);
    return H;
  }

  // A window with an owner-drawn view at (20, 20) of 120 x 80 in it.
  OVHandle Window(int64_t Style, CGRect Frame, OVHandle* View, TCustomGuiLog* Log) {
    OVHandle W = Keep(OVWindowCreate(Style, Frame));
    OVHandle Root = Keep(OVControlCreateFromWindowRoot(W));
    *View = Keep(OVControlCreate(CGRect{{20, 20}, {120, 80}}));
    OVControlSetParent(*View, Root, nullptr);
    OVObjectSetEventHandler(*View, &CustomGuiControlHandler, Log);
    // Sharing the log lets a test see both the question put to the view and the mouse events that
    // then reach the window.
    OVObjectSetEventHandler(W, &CustomGuiWindowHandler, Log);
    return W;
  }

  static void Show(OVHandle W) {
    const int32_t Visible = 1;
    OVObjectSetProp(W, prWindowVisible, 0, &Visible, sizeof Visible);
    WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(W)));
  }

  // The window manager grants activation asynchronously, hence the wait. A failed ASSERT leaves
  // only this helper: the calling test goes on with the failure recorded.
  static void Activate(OVHandle W) {
    GtkWindow* Gtk = OVWindowGetGtkWindow(W);
    PresentWindow(Gtk);
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Gtk) != FALSE; }));
  }

  // A press and release on the view at (X, Y) of its own coordinates.
  static void Click(OVHandle View, double X, double Y) {
    // The view's own GdkWindow makes X and Y relative to the view. GTK creates it on realization,
    // so the window must be shown first.
    GdkWindow* Own = gtk_widget_get_window(OVControl::cast(View)->view());
    PutButtonEvent(Own, GDK_BUTTON_PRESS, 1, X, Y);
    // GDK reports the button state from before the event, so a release still carries the mask of
    // its button.
    PutButtonEvent(Own, GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
    PumpUntilIdle();
  }

  std::vector<OVHandle> fHandles;
};

TEST_F(OVCustomControlGuiTest, APaintHandlerDrawsThroughTheGraphicsContextWhichIsZeroOutsideThePaint) {
  TCustomGuiLog Log;
  OVHandle View = nullptr;
  OVHandle W = Window(15, CGRect{{60, 60}, {300, 200}}, &View, &Log);
  // Starts at a value no check expects, so a read that writes nothing cannot pass.
  int64_t Value = -1;
  OVObjectGetProp(View, prControlOwnerDrawn, 0, &Value, sizeof Value);
  EXPECT_EQ(Value, 1);
  OVObjectGetProp(View, prControlSize, 0, &Value, sizeof Value);
  EXPECT_EQ(Value, 3);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(OVControl::cast(View)->view()), "OVCustomControl");
  Show(W);
  ASSERT_TRUE(PumpUntil([&] { return Log.Paints > 0; }));
  EXPECT_NE(Log.ContextInPaint, 0);
  // The context exists only during the paint, so a handler has to fetch it each time. Value still
  // holds 3 here, so the 0 must come from this read.
  OVObjectGetProp(View, prControlGraphicsContext, 0, &Value, sizeof Value);
  EXPECT_EQ(Value, 0);

  // The pixels reach the window as the X server has it.
  GtkWidget* Gtk = OVControl::cast(View)->view();
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(Gtk, gtk_widget_get_toplevel(Gtk), 20, 15, &X, &Y);
  GdkPixbuf* Shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(gtk_widget_get_toplevel(Gtk)), X, Y, 1, 1);
  ASSERT_NE(Shot, nullptr);
  const guchar* P = gdk_pixbuf_get_pixels(Shot);
  // The handler's colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.8 * 255 = 204, with 1
  // allowed for rounding.
  EXPECT_NEAR(P[0], 51, 1);
  EXPECT_NEAR(P[1], 102, 1);
  EXPECT_NEAR(P[2], 204, 1);
  g_object_unref(Shot);
}

TEST_F(OVCustomControlGuiTest, AToolWindowAnsweringThreeTakesAClickWhileTheMainWindowStaysActive) {
  TCustomGuiLog MainLog, ToolLog;
  OVHandle MainView = nullptr, ToolView = nullptr;
  OVHandle Main = Window(15, CGRect{{40, 40}, {300, 200}}, &MainView, &MainLog);
  OVHandle Tool = Window(OVWindowStyleTool | OVWindowStyleClosable, CGRect{{500, 40}, {200, 160}}, &ToolView, &ToolLog);
  ToolLog.Answer = 3;
  Show(Main);
  Show(Tool);
  // Comes after both windows are shown, so that the tool window is inactive when it is clicked.
  Activate(Main);
  // Questions asked while the windows were set up are left out of the count.
  const int Asked = ToolLog.MouseActivates;
  Click(ToolView, 30, 30);
  EXPECT_TRUE(gtk_window_is_active(OVWindowGetGtkWindow(Main)));
  EXPECT_FALSE(gtk_window_is_active(OVWindowGetGtkWindow(Tool)));
  EXPECT_EQ(ToolLog.WindowMice, 2) << "3 passes the click on: press and release";
  EXPECT_EQ(ToolLog.MouseActivates, Asked + 1) << "asked once per press";
}

TEST_F(OVCustomControlGuiTest, MouseActivateAnswersDecideActivationAndTheClick) {
  struct TRow {
    int64_t Answer;
    bool Activates;
    int Offered;  // mouse events the window's program sees
  };
  // Answers 0 to 2 activate the window and 3 and 4 do not; only 1 and 3 let the click through, as
  // a press and a release.
  const TRow Rows[] = {{0, true, 0}, {1, true, 2}, {2, true, 0}, {3, false, 2}, {4, false, 0}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Answer);
    TCustomGuiLog MainLog, OtherLog;
    OVHandle MainView = nullptr, OtherView = nullptr;
    OVHandle Main = Window(15, CGRect{{40, 40}, {300, 200}}, &MainView, &MainLog);
    OVHandle Other = Window(15, CGRect{{500, 40}, {300, 200}}, &OtherView, &OtherLog);
    OtherLog.Answer = Row.Answer;
    Show(Other);
    Show(Main);
    Activate(Main);
    const int Asked = OtherLog.MouseActivates;
    Click(OtherView, 30, 30);
    // Activation arrives later and is waited for; its absence is checked once, after Click has
    // pumped the loop.
    if (Row.Activates)
      EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(OVWindowGetGtkWindow(Other)) != FALSE; }));
    else
      EXPECT_TRUE(gtk_window_is_active(OVWindowGetGtkWindow(Main)));
    EXPECT_EQ(OtherLog.WindowMice, Row.Offered);
    EXPECT_EQ(OtherLog.MouseActivates, Asked + 1);
    // The logs end with this pass of the loop, so the handlers must be detached here. The list is
    // then cleared because the framework calls TearDown again after the test and would dispose the
    // same handles twice.
    TearDown();
    fHandles.clear();
  }
}

TEST_F(OVCustomControlGuiTest, ATabStopViewMakesAToolWindowKeyAndOneWithoutLeavesTheKeyWindow) {
  TCustomGuiLog MainLog, ToolLog;
  OVHandle MainView = nullptr, ToolView = nullptr;
  OVHandle Main = Window(15, CGRect{{40, 40}, {300, 200}}, &MainView, &MainLog);
  OVHandle Tool = Window(OVWindowStyleTool | OVWindowStyleClosable, CGRect{{500, 40}, {200, 160}}, &ToolView, &ToolLog);
  // This answer activates an ordinary window, as the table above shows; here the tool window stays
  // inactive until its view is a tab stop.
  ToolLog.Answer = 1;
  Show(Main);
  Show(Tool);
  Activate(Main);
  Click(ToolView, 30, 30);
  EXPECT_TRUE(gtk_window_is_active(OVWindowGetGtkWindow(Main)));
  EXPECT_FALSE(gtk_widget_has_focus(OVControl::cast(ToolView)->view()));

  const int32_t TabStop = 1;
  OVObjectSetProp(ToolView, prControlTabStop, 0, &TabStop, sizeof TabStop);
  Click(ToolView, 30, 30);
  EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(OVWindowGetGtkWindow(Tool)) != FALSE; }));
  EXPECT_TRUE(gtk_widget_has_focus(OVControl::cast(ToolView)->view()));
}

}  // namespace

namespace {

TEST_F(OVCustomControlGuiTest, AScrollingControlsOwnerDrawnDocumentTakesAHundredThousandPixels) {
  TCustomGuiLog Log;
  OVHandle W = Keep(OVWindowCreate(15, CGRect{{60, 60}, {300, 240}}));
  OVHandle Root = Keep(OVControlCreateFromWindowRoot(W));
  OVHandle Scroll = Keep(OVControlCreateScrollingControl(1, CGRect{{10, 10}, {200, 150}}));
  OVControlSetParent(Scroll, Root, nullptr);
  OVHandle Document = Keep(OVControlCreateFromScrollContent(Scroll));
  ASSERT_NE(Document, nullptr);
  OVObjectSetEventHandler(Document, &CustomGuiControlHandler, &Log);
  int64_t Kind = 0;
  OVObjectGetProp(Document, prControlOwnerDrawn, 0, &Kind, sizeof Kind);
  EXPECT_EQ(Kind, 1);
  // The document has the content size. When the scroll view grows, the
  // scroll range keeps its size, and the canvas covers the larger visible
  // area once the view is laid out (which may take more than one pass of
  // the loop: it is waited for).
  auto Bounds = [&] {
    CGRect R{};
    OVObjectGetProp(Document, prControlBounds, 0, &R, sizeof R);
    return R;
  };
  const CGRect Initial = Bounds();
  // The document starts out no wider than the 200 pixels of the scroll control, with some room
  // left for what the scroll view itself takes up.
  EXPECT_GT(Initial.size.width, 150);
  EXPECT_LE(Initial.size.width, 200);
  int64_t RangeWidth = 0, RangeHeight = 0;
  OVObjectGetProp(Scroll, prScrollWidth, 0, &RangeWidth, sizeof RangeWidth);
  OVObjectGetProp(Scroll, prScrollHeight, 0, &RangeHeight, sizeof RangeHeight);
  Show(W);
  const CGRect Larger{{10, 10}, {260, 200}};
  OVObjectSetProp(Scroll, prControlBounds, 0, &Larger, sizeof Larger);
  CGSize Client{};
  EXPECT_TRUE(PumpUntil([&] {
    OVObjectGetProp(Scroll, prScrollClientSize, 0, &Client, sizeof Client);
    const CGRect Now = Bounds();
    // The first condition proves that the resize has arrived; without it the other two could
    // already hold for the old layout.
    return Client.width > Initial.size.width && Now.size.width >= Client.width && Now.size.height >= Client.height;
  })) << "the canvas covers the visible area: " << Client.width << "x" << Client.height << " " << Bounds().size.width
       << "x" << Bounds().size.height << " from " << Initial.size.width << "x" << Initial.size.height;
  int64_t Width = 0, Height = 0;
  OVObjectGetProp(Scroll, prScrollWidth, 0, &Width, sizeof Width);
  OVObjectGetProp(Scroll, prScrollHeight, 0, &Height, sizeof Height);
  EXPECT_EQ(Width, RangeWidth);
  EXPECT_EQ(Height, RangeHeight);
  CGRect After{};

  // X11 window sizes are 16-bit, at most 65535, so a document this tall cannot be a single X
  // window of its full height.
  const int64_t Tall = 100000;
  OVObjectSetProp(Scroll, prScrollHeight, 0, &Tall, sizeof Tall);
  // Read without pumping the loop: the new height has to show in the bounds at once.
  OVObjectGetProp(Document, prControlBounds, 0, &After, sizeof After);
  EXPECT_EQ(After.size.height, 100000);
  const int64_t Bottom = Tall - 100;
  OVObjectSetProp(Scroll, prScrollY, 0, &Bottom, sizeof Bottom);
  // Taken after scrolling to 99900 but before the loop runs, so only a paint that follows the
  // scroll can satisfy the wait.
  const int Paints = Log.Paints;
  PumpUntilIdle();
  EXPECT_TRUE(PumpUntil([&] { return Log.Paints > Paints; })) << "the far end of the document is painted";
}

}  // namespace

namespace {

// Checks the flag on the view right after the call, without showing the window or sending a press.
// The second control, made the same way but not set as toolbar, shows that the call marks the bar
// alone.
TEST_F(OVCustomControlGuiTest, AnOwnerDrawnDirectToolbarMovesTheWindowOnPressesTheProgramLeaves) {
  OVHandle W = Keep(OVWindowCreate(15, CGRect{{60, 60}, {300, 200}}));
  OVHandle Root = Keep(OVControlCreateFromWindowRoot(W));
  OVHandle Bar = Keep(OVControlCreate(CGRect{{0, 0}, {300, 32}}));
  OVHandle Plain = Keep(OVControlCreate(CGRect{{0, 40}, {30, 30}}));
  OVControlSetParent(Bar, Root, nullptr);
  OVControlSetParent(Plain, Root, nullptr);
  ASSERT_TRUE(OVWindowSetDirectToolbar(W, Bar, nullptr));
  EXPECT_TRUE(OVCustomControlCast(OVControl::cast(Bar)->view())->fMouseDownCanMoveWindow);
  EXPECT_FALSE(OVCustomControlCast(OVControl::cast(Plain)->view())->fMouseDownCanMoveWindow);
}

}  // namespace
