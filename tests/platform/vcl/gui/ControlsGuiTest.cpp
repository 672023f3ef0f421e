/*
 * Puts custom-drawn and scrolling controls on a real window and checks both directions: GDK events
 * that must arrive as control events, and control settings that must show in the views. MakeForm
 * comes first in each test, because it creates the form, the control and the log connections that
 * the helpers rely on. Input is sent to the control's GdkWindow at translated coordinates, the
 * event loop is pumped until the expected entry appears, and the log is then compared. Scrolling
 * controls are added by the tests that need them, some as subclasses that paint red or count their
 * paints.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/WindowControlTestSupport.h"

// Controls over real views: paint through the canvas, synthesized mouse and
// key input through the window's events to the class library's events, the
// message hook, the modifier flags recorded for each event, scroll bars.

namespace {

class TGuiTestForm : public TGuiWindowControl {
public:
  TGuiTestForm() : TGuiWindowControl(320, 240) {}
};

// Handlers shared by the tests. Each one leaves a string, apart from a move without the left
// button, so the order of different events can be read from one list.
class TGuiLog : public TObject {
public:
  std::vector<std::string> Seen;
  // Taken inside the move handler, because the recorded flags belong to the event being handled
  // and may have changed by the time the test looks.
  uint32_t FlagsDuringMove = 0;
  void Paint(TObject* Sender) {
    // The cast holds only for senders that are TCustomControl, so a graphic control is connected
    // to GraphicPaint instead.
    auto* Control = static_cast<TCustomControl*>(Sender);
    Control->GetCanvas().FillRect(Rect(0, 0, Control->GetWidth(), Control->GetHeight()), clRed);
    Seen.push_back("paint");
  }
  void GraphicPaint(TObject*) { Seen.push_back("graphic paint"); }
  void Down(TObject*, TMouseButton B, TShiftState, int32_t X, int32_t Y) {
    Seen.push_back("down " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  void Up(TObject*, TMouseButton B, TShiftState, int32_t X, int32_t Y) {
    Seen.push_back("up " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  void Move(TObject*, TShiftState Shift, int32_t, int32_t) {
    FlagsDuringMove = GetEventModifierFlags();
    // A move with no button held leaves no entry, so the motion sent ahead of a click does not
    // show in the expected lists.
    if (Shift.Contains(ssLeft)) Seen.push_back("drag");
  }
  void Click(TObject*) { Seen.push_back("click"); }
  void KeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
    Seen.push_back("key " + std::to_string(Key) + (Shift.Contains(ssShift) ? " shift" : "") +
                   (Shift.Contains(ssCtrl) ? " ctrl" : ""));
  }
  void KeyPress(TObject*, char& Key) { Seen.push_back(std::string("char ") + Key); }
};

// The class library runs for the whole suite, while form, control and log are new for each test.
class ControlsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }

  // A form with a 100 x 80 owner-drawn control at (20, 30), logged.
  void MakeForm() {
    Form = std::make_unique<TGuiTestForm>();
    Custom = new TCustomControl(nullptr);
    Custom->SetBounds(20, 30, 100, 80);
    Custom->SetParent(Form.get());
    Custom->OnPaint = TNotifyEvent(&Log, &TGuiLog::Paint);
    Custom->OnMouseDown = TMouseEvent(&Log, &TGuiLog::Down);
    Custom->OnMouseUp = TMouseEvent(&Log, &TGuiLog::Up);
    Custom->OnMouseMove = TMouseMoveEvent(&Log, &TGuiLog::Move);
    Custom->OnClick = TNotifyEvent(&Log, &TGuiLog::Click);
    // Shown last, with the handlers connected, so the log may already hold paints. Tests that
    // compare entries clear it first.
    Form->ShowActive();
  }
  GdkWindow* CustomWindow() const {
    // Needs the control's handle, which the tests have once MakeForm has shown the form.
    GtkWidget* View = OVControl::cast(Custom->GetHandle())->view();
    return gtk_widget_get_window(View);
  }
  // A point of the custom control in its GdkWindow's coordinates.
  void ToWindow(int32_t X, int32_t Y, double& WX, double& WY) const {
    GtkWidget* View = OVControl::cast(Custom->GetHandle())->view();
    GtkAllocation A;
    gtk_widget_get_allocation(View, &A);
    // A widget without its own window draws in its parent's, where its corner is the allocation's
    // origin. If that is (20, 30), the control's point (5, 7) is sent as (25, 37); with a window
    // of its own it stays (5, 7).
    WX = X + (gtk_widget_get_has_window(View) ? 0 : A.x);
    WY = Y + (gtk_widget_get_has_window(View) ? 0 : A.y);
  }

  // Comes before Form so that it is destroyed after it, since the control's events keep pointers
  // to it.
  TGuiLog Log;
  std::unique_ptr<TGuiTestForm> Form;
  // Null until MakeForm has run.
  TCustomControl* Custom = nullptr;
};

TEST_F(ControlsGuiTest, ACustomControlPaintsThroughItsCanvas) {
  MakeForm();
  ASSERT_TRUE(Custom->HandleAllocated());
  GtkWidget* View = OVControl::cast(Custom->GetHandle())->view();
  // As large as the control, so that surface and control coordinates are the same.
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 80);
  cairo_t* Context = cairo_create(Surface);
  DrawForTest(View, Context);
  cairo_destroy(Context);
  // Cairo may hold back drawing, so the surface has to be flushed before its bytes are read.
  cairo_surface_flush(Surface);
  const auto* Pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(Surface));
  // Cairo gives the stride in bytes, and a pixel takes four, so this is the row length in pixels.
  const int Stride = cairo_image_surface_get_stride(Surface) / 4;
  // Row 40, column 50 is the middle of the 100 x 80 control. The mask drops the alpha byte.
  EXPECT_EQ(Pixels[40 * Stride + 50] & 0xFFFFFF, 0xFF0000u) << "red in cairo's ARGB";
  cairo_surface_destroy(Surface);
  EXPECT_FALSE(Custom->GetCanvas().IsPainting()) << "the context is the paint's only";
  EXPECT_FALSE(Log.Seen.empty());
}

TEST_F(ControlsGuiTest, AClickReachesDownUpAndClickInOrderAtTheControlsCoordinates) {
  MakeForm();
  Log.Seen.clear();
  double X = 0, Y = 0;
  ToWindow(5, 7, X, Y);
  PutMotionEvent(CustomWindow(), X, Y);
  PutButtonEvent(CustomWindow(), GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(CustomWindow(), GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  // "click" is the last of the three entries, so waiting for it means the other two have arrived
  // if they come at all.
  EXPECT_TRUE(PumpUntil([&] {
    return std::find(Log.Seen.begin(), Log.Seen.end(), "click") != Log.Seen.end();
  }));
  // A paint may come in between at any moment, so paints are taken out before the order is
  // compared.
  std::vector<std::string> Mouse;
  for (const auto& S : Log.Seen)
    if (S != "paint") Mouse.push_back(S);
  // The 0 is the left button's number in TMouseButton, and the coordinates are the control's own
  // again, without the shift ToWindow added.
  EXPECT_EQ(Mouse, (std::vector<std::string>{"down 0 5,7", "up 0 5,7", "click"}));
}

TEST_F(ControlsGuiTest, AKeyPressArrivesAsVirtualKeyAndShiftState) {
  MakeForm();
  // Both handlers are on the form, and the keys go to its toplevel window, so no child control has
  // to have the focus.
  Form->OnKeyDown = TKeyEvent(&Log, &TGuiLog::KeyDown);
  Form->OnKeyPress = TKeyPressEvent(&Log, &TGuiLog::KeyPress);
  Log.Seen.clear();
  GdkWindow* Target = gtk_widget_get_window(Form->Toplevel());
  PutKeyEvent(Target, GDK_KEY_A, true, GDK_SHIFT_MASK);
  PutKeyEvent(Target, GDK_KEY_A, false, GDK_SHIFT_MASK);
  EXPECT_TRUE(PumpUntil([&] { return Log.Seen.size() >= 2; }));
  // Lets the key's release be handled too before the entries are read.
  PumpUntilIdle();
  // Stops the test here if an entry is missing, as the next lines index the vector.
  ASSERT_GE(Log.Seen.size(), 2u);
  // 65 is the virtual key of the letter A, the same with or without Shift. Shift comes separately
  // in the state, while the character below is already the capital.
  EXPECT_EQ(Log.Seen[0], "key 65 shift");
  EXPECT_EQ(Log.Seen[1], "char A");
}

TEST_F(ControlsGuiTest, TheModifierFlagsOfAMouseDragAreRecordedWithoutAKeyEvent) {
  MakeForm();
  // Starts from no flags, so whatever the move handler reads can come only from the mouse events
  // that follow.
  RecordEventModifierFlags(0);
  double X = 0, Y = 0;
  ToWindow(10, 10, X, Y);
  PutButtonEvent(CustomWindow(), GDK_BUTTON_PRESS, 1, X, Y, GDK_CONTROL_MASK);
  // The button mask is what makes this motion a drag: the handler logs it only when the shift
  // state contains ssLeft.
  PutMotionEvent(CustomWindow(), X + 8, Y + 8, GDK_CONTROL_MASK | GDK_BUTTON1_MASK);
  EXPECT_TRUE(PumpUntil([&] { return std::find(Log.Seen.begin(), Log.Seen.end(), "drag") != Log.Seen.end(); }))
      << testing::PrintToString(Log.Seen);
  // The Ctrl key of the keyboard is the framework's Command (bit 1), which
  // GetKeyState reports as VK_CONTROL.
  EXPECT_EQ(Log.FlagsDuringMove & 0xF, 1u);
  // Ends the press, so that the test does not leave a button held down.
  PutButtonEvent(CustomWindow(), GDK_BUTTON_RELEASE, 1, X + 8, Y + 8, GDK_BUTTON1_MASK);
  PumpUntilIdle();
}

// Returning true marks the message as handled, which stops it before the control; other messages
// pass.
bool ControlsGuiHookTakesLeftPresses(TMessage& Message, TControl*) { return Message.Msg == WM_LBUTTONDOWN; }

TEST_F(ControlsGuiTest, AMessageHookThatHandlesALeftPressKeepsItFromTheControl) {
  MakeForm();
  // The hook is a setting outside the fixture, so the former one is kept and put back before the
  // checks.
  const TMessageHook Former = SetMessageHook(&ControlsGuiHookTakesLeftPresses);
  Log.Seen.clear();
  double X = 0, Y = 0;
  ToWindow(5, 7, X, Y);
  PutButtonEvent(CustomWindow(), GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(CustomWindow(), GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  // The release is not hooked and comes after the press. Once it is logged, a press that was let
  // through would be in the log as well, so its absence means something.
  EXPECT_TRUE(PumpUntil([&] { return std::find(Log.Seen.begin(), Log.Seen.end(), "up 0 5,7") != Log.Seen.end(); }));
  SetMessageHook(Former);
  EXPECT_EQ(std::find(Log.Seen.begin(), Log.Seen.end(), "down 0 5,7"), Log.Seen.end());
  // With the press withheld, the release alone must not make a click.
  EXPECT_EQ(std::find(Log.Seen.begin(), Log.Seen.end(), "click"), Log.Seen.end());
}

TEST_F(ControlsGuiTest, ScrollBarsRangePositionAndVisibilityRoundTrip) {
  MakeForm();
  auto* Scroll = new TScrollingWinControl(nullptr);
  Scroll->SetBounds(150, 20, 150, 150);
  // Set before the control has a parent and a handle, so these ranges have to reach the view when
  // it is made.
  Scroll->GetHorzScrollBar().SetRange(1000);
  Scroll->GetVertScrollBar().SetRange(800);
  Scroll->SetParent(Form.get());
  ASSERT_TRUE(Scroll->HandleAllocated());
  PumpUntilIdle();
  EXPECT_EQ(Scroll->GetHorzScrollBar().GetRange(), 1000);
  EXPECT_EQ(Scroll->GetVertScrollBar().GetRange(), 800);
  Scroll->GetHorzScrollBar().SetPosition(50);
  Scroll->GetVertScrollBar().SetPosition(60);
  PumpUntilIdle();
  EXPECT_EQ(Scroll->GetHorzScrollBar().GetPosition(), 50);
  EXPECT_EQ(Scroll->GetVertScrollBar().GetPosition(), 60);
  // The property is a sum of bits, 1 for the horizontal bar and 2 for the vertical one: both give
  // 3, and hiding the horizontal one below leaves 2.
  EXPECT_EQ(ObjectGetIntegerProp(Scroll->GetHandle(), prScrollBars), 3);
  Scroll->GetHorzScrollBar().SetVisible(false);
  EXPECT_EQ(ObjectGetIntegerProp(Scroll->GetHandle(), prScrollBars), 2);
}

TEST_F(ControlsGuiTest, AScrollingControlsDocumentHasAHandleThatPaintsTheControl) {
  MakeForm();
  auto* Scroll = new TScrollingWinControl(nullptr);
  Scroll->SetBounds(150, 20, 150, 150);
  auto* Mark = new TGraphicControl(nullptr);
  Mark->SetBounds(10, 10, 20, 20);
  // The graphic control joins before the scrolling control has a handle, so its own view must be
  // made along with the document.
  Mark->SetParent(Scroll);
  Mark->OnPaint = TNotifyEvent(&Log, &TGuiLog::GraphicPaint);
  Scroll->SetParent(Form.get());
  ASSERT_TRUE(Scroll->HandleAllocated());
  OVHandle Content = Scroll->GetContentHandle();
  ASSERT_NE(Content, nullptr);
  // The document's handle leads back to the same control, although it is not the one GetHandle
  // returns.
  EXPECT_EQ(FindControl(Content), Scroll);
  // A paint of the document paints the control, and its graphic children in
  // views of their own above it.
  ASSERT_NE(Mark->GetHandle(), nullptr);
  GtkWidget* Canvas = OVControl::cast(Content)->view();
  EXPECT_EQ(gtk_widget_get_parent(OVControl::cast(Mark->GetHandle())->view()), gtk_widget_get_parent(Canvas));
  Log.Seen.clear();
  // Drawing the common parent reaches both the canvas and the mark beside it. The canvas alone
  // would leave the mark out.
  GtkWidget* Document = gtk_widget_get_parent(Canvas);
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 150, 150);
  cairo_t* Context = cairo_create(Surface);
  DrawForTest(Document, Context);
  cairo_destroy(Context);
  cairo_surface_destroy(Surface);
  EXPECT_NE(std::find(Log.Seen.begin(), Log.Seen.end(), "graphic paint"), Log.Seen.end());
  // The document's handle goes with the control's.
  Scroll->DestroyHandle();
  // The second handle must not outlive the first, or it would refer to a view that is gone.
  EXPECT_EQ(Scroll->GetContentHandle(), nullptr);
}

// With AutoScroll the ranges reach the far edges of the controls inside, so
// that a control larger than the box scrolls; the rows run in order on the
// same control.
TEST_F(ControlsGuiTest, AnAutoScrollingControlsRangesFollowItsControls) {
  MakeForm();
  auto* Scroll = new TScrollingWinControl(nullptr);
  Scroll->SetBounds(150, 20, 150, 150);
  Scroll->SetParent(Form.get());
  auto* Inside = new TCustomControl(nullptr);
  Inside->SetParent(Scroll);
  auto* Strip = new TCustomControl(nullptr);
  Strip->SetVisible(false);
  Strip->SetParent(Scroll);
  ASSERT_TRUE(Scroll->HandleAllocated());
  EXPECT_FALSE(Scroll->GetAutoScroll()) << "controls that size their documents themselves ask for none";
  Inside->SetBounds(10, 20, 300, 400);
  // Inside reaches 310 x 420 in a box of 150, yet the range stays 0 until AutoScroll is switched
  // on.
  EXPECT_EQ(Scroll->GetHorzScrollBar().GetRange(), 0);
  Scroll->SetAutoScroll(true);
  struct Case {
    const char* What;
    TRect Inside;
    TAlign StripAlign;
    bool StripShown;
    int32_t HorzRange, VertRange;
  };
  // A visible strip aligned to a side adds its thickness to the far edge of the other control: 500
  // + 25 = 525. A hidden one adds nothing, so the range stays 500.
  const Case Cases[] = {
      {"switched on", {10, 20, 310, 420}, alNone, false, 310, 420},
      {"larger", {0, 0, 3840, 2160}, alNone, false, 3840, 2160},
      {"smaller than the box", {40, 30, 100, 90}, alNone, false, 100, 90},
      {"a strip aligned to the right adds its width", {0, 0, 500, 90}, alRight, true, 525, 90},
      {"one aligned to the bottom its height", {0, 0, 100, 500}, alBottom, true, 100, 525},
      {"a hidden one nothing", {0, 0, 100, 500}, alBottom, false, 100, 500},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Alignment is taken off first, as otherwise the bounds set next would be changed by it. The
    // size goes back to 25 x 25 because the row before may have stretched the strip.
    Strip->SetAlign(alNone);
    Strip->SetBounds(0, 0, 25, 25);
    Strip->SetAlign(C.StripAlign);
    Strip->SetVisible(C.StripShown);
    Inside->SetBounds(C.Inside.Left, C.Inside.Top, C.Inside.Width(), C.Inside.Height());
    EXPECT_EQ(Scroll->GetHorzScrollBar().GetRange(), C.HorzRange);
    EXPECT_EQ(Scroll->GetVertScrollBar().GetRange(), C.VertRange);
  }
  // The large control scrolls: the view takes positions inside its range and
  // the control keeps its place in the document.
  Strip->SetVisible(false);
  Inside->SetBounds(0, 0, 3840, 2160);
  PumpUntilIdle();
  // Both positions lie far beyond the box of 150, and can be reached only because the ranges
  // follow the large control.
  Scroll->GetHorzScrollBar().SetPosition(1000);
  Scroll->GetVertScrollBar().SetPosition(700);
  PumpUntilIdle();
  EXPECT_EQ(Scroll->GetHorzScrollBar().GetPosition(), 1000);
  EXPECT_EQ(Scroll->GetVertScrollBar().GetPosition(), 700);
  EXPECT_EQ(Inside->GetBoundsRect(), Rect(0, 0, 3840, 2160));
  // Switched off, the ranges stay as set.
  Scroll->SetAutoScroll(false);
  // With AutoScroll on, the control 600 wide would raise this to 600.
  Scroll->GetHorzScrollBar().SetRange(50);
  Inside->SetBounds(0, 0, 600, 600);
  EXPECT_EQ(Scroll->GetHorzScrollBar().GetRange(), 50);
}

namespace {

// A scrolling control that paints all of its document red.
class TGuiRedScroll : public TScrollingWinControl {
public:
  using TScrollingWinControl::TScrollingWinControl;

protected:
  void PaintHandler(_cairo* Context) override {
    // The red goes down before the inherited painting, so that whatever the base class draws stays
    // on top of it.
    cairo_set_source_rgb(Context, 1, 0, 0);
    cairo_paint(Context);
    TScrollingWinControl::PaintHandler(Context);
  }
};

}  // namespace

TEST_F(ControlsGuiTest, AScrollingControlPaintsAllOfItsClipWhateverItsRanges) {
  MakeForm();
  auto* Scroll = new TGuiRedScroll(nullptr);
  Scroll->SetBounds(150, 20, 120, 150);
  Scroll->GetVertScrollBar().SetRange(600);
  Scroll->SetParent(Form.get());
  ASSERT_TRUE(Scroll->HandleAllocated());
  // Ranges smaller than the clip (or none) leave the document as large as
  // the clip, also after the control is resized; the rows run in order on
  // the same control.
  struct Case {
    int32_t Width, HorzRange, VertRange;
  };
  // The widths grow and shrink between rows, and the last rows use no ranges or ranges smaller
  // than the box, so a document size left over from an earlier row would show.
  const Case Cases[] = {{120, 0, 600}, {165, 0, 600}, {90, 0, 600}, {140, 0, 0}, {140, 40, 600}, {140, 40, 20}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "width " << C.Width << ", ranges " << C.HorzRange << " x " << C.VertRange);
    Scroll->SetBounds(150, 20, C.Width, 150);
    Scroll->GetHorzScrollBar().SetRange(C.HorzRange);
    Scroll->GetVertScrollBar().SetRange(C.VertRange);
    GtkWidget* View = OVControl::cast(Scroll->GetHandle())->view();
    // The view gets its size in a later layout pass, so the clip is not read before the new width
    // has arrived.
    EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_width(View) == C.Width; }));
    PumpUntilIdle();
    EXPECT_EQ(Scroll->GetHorzScrollBar().GetRange(), C.HorzRange);
    EXPECT_EQ(Scroll->GetVertScrollBar().GetRange(), C.VertRange);
    const TRect Clip = ObjectGetRectProp(Scroll->GetHandle(), prScrollClipFrame);
    // Rules out a collapsed clip, in which the five sample points would run together and prove
    // little.
    ASSERT_GT(Clip.Width(), 60);
    ASSERT_GT(Clip.Height(), 60);
    // Its corners (two pixels in, clear of any edge the theme draws) and
    // its middle.
    const int32_t L = Clip.Left + 2, T = Clip.Top + 2, R = Clip.Right - 3, B = Clip.Bottom - 3;
    TWidgetShot Shot(OVControl::cast(Scroll->GetHandle())->view(), Form->Toplevel());
    Shot.SaveIfAsked("KX_SCROLL_PAINT_SHOT");
    // Right and bottom are exclusive, so subtracting 3 there matches adding 2 at left and top: in
    // a clip 120 wide the points are columns 2 and 117. The tolerance of 8 allows for small colour
    // differences.
    for (const TPoint P : {TPoint{L, T}, TPoint{R, T}, TPoint{(L + R) / 2, (T + B) / 2}, TPoint{L, B}, TPoint{R, B}})
      EXPECT_TRUE(RgbNear(Shot.Pixel(P.X, P.Y), 0xFF0000, 8)) << std::hex << Shot.Pixel(P.X, P.Y) << std::dec
                                                               << " at " << P.X << ", " << P.Y;
  }
  // A range beyond the clip still scrolls.
  Scroll->GetVertScrollBar().SetRange(600);
  Scroll->GetVertScrollBar().SetPosition(100);
  PumpUntilIdle();
  EXPECT_EQ(Scroll->GetVertScrollBar().GetPosition(), 100);
}

namespace {

// A scrolling control that counts the paints of its document.
class TGuiCountingScroll : public TScrollingWinControl {
public:
  using TScrollingWinControl::TScrollingWinControl;
  // Counted up by PaintHandler and set to zero by the test between paints.
  int Paints = 0;

protected:
  void PaintHandler(_cairo* Context) override {
    ++Paints;
    TScrollingWinControl::PaintHandler(Context);
  }
};

}  // namespace

// The document lies in views of its own inside the scroll view: invalidating
// the control repaints it too, not only the scroll view's frame.
TEST_F(ControlsGuiTest, InvalidatingAScrollingControlRepaintsItsDocument) {
  MakeForm();
  auto* Scroll = new TGuiCountingScroll(nullptr);
  Scroll->SetBounds(150, 20, 120, 150);
  Scroll->GetVertScrollBar().SetRange(600);
  Scroll->SetParent(Form.get());
  ASSERT_TRUE(PumpUntil([&] { return Scroll->Paints > 0; }));
  // Paints still pending from showing the control have to finish before the counter is reset, or
  // one of them could pass for the repaint asked for.
  PumpUntilIdle();
  Scroll->Paints = 0;
  Scroll->Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return Scroll->Paints > 0; }));
}

TEST_F(ControlsGuiTest, AWindowResizeReachesTheControlsThroughTheirViews) {
  MakeForm();
  Custom->SetAlign(alClient);
  auto* Fixed = new TCustomControl(nullptr);
  Fixed->SetBounds(200, 150, 40, 30);
  // Anchored right and bottom, the control keeps its distance from those edges and its size, and
  // moves when the window grows.
  Fixed->SetAnchors(TAnchors{akRight, akBottom});
  Fixed->SetParent(Form.get());
  PumpUntilIdle();
  // The form's bounds are the window's frame; its children live in the
  // client area.
  const int32_t W0 = Form->GetWidth(), H0 = Form->GetHeight();
  const int32_t CW0 = Form->GetClientWidth(), CH0 = Form->GetClientHeight();
  // The gaps to the right and bottom edges before the resize, which must be the same afterwards.
  const int32_t DX = CW0 - Fixed->GetBoundsRect().Right, DY = CH0 - Fixed->GetBoundsRect().Bottom;
  TRect Window = ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds);
  Window.Right += 100;
  Window.Bottom += 60;
  // The size is changed on the window and not on the form, so the new bounds have to come back to
  // the controls by way of the views.
  ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Window);
  // The window's 1002 reads the new frame back and realigns. The window
  // manager decides the final size (it may still be settling the frame), so
  // the layout is checked against the size the form reads back.
  EXPECT_TRUE(PumpUntil([&] { return Form->GetWidth() > W0 + 50 && Form->GetHeight() > H0 + 30; }))
      << Form->GetWidth() << " x " << Form->GetHeight() << " from " << W0 << " x " << H0;
  PumpUntilIdle();
  const int32_t W = Form->GetClientWidth(), H = Form->GetClientHeight();
  EXPECT_EQ(Custom->GetBoundsRect(), Rect(0, 0, W, H));
  // With a client area growing from 320 x 240 to 420 x 300, the gaps are 80 and 60, and the
  // control moves from (200, 150) to (300, 210), still 40 x 30.
  EXPECT_EQ(Fixed->GetBoundsRect(), Rect(W - DX - 40, H - DY - 30, W - DX, H - DY));
  // The view has to have moved as well, not just the bounds the control remembers.
  EXPECT_EQ(ObjectGetRectProp(Fixed->GetHandle(), prControlBounds), Fixed->GetBoundsRect());
}

}  // namespace
