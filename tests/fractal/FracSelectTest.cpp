/*
 * Tests the selection box by driving it through its public calls and keys, then reading back its
 * geometry, status and what it asked of its surroundings. Hand-written fakes stand in for the
 * window, canvas, timer, environment and accelerated display; they record or count requests, and
 * the tests set their fields to steer the box. A fixture installs the fake environment, attaches
 * the box to a 400 x 300 fake window and puts the previous environment back afterwards. Nothing
 * here waits for real time: scroll ticks happen when a test calls Tick.
 */
#include "fractal/FracSelect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double SelectPi = std::numbers::pi;

// The drawing calls, one line each.
class TSelectRecordingCanvas : public ISelectCanvas {
public:
  void SaveState() override { Log.push_back("save"); }
  void RestoreState() override { Log.push_back("restore"); }
  void SetShadow(int32_t OffsetX, int32_t OffsetY, int32_t Blur) override {
    Log.push_back("shadow " + std::to_string(OffsetX) + "," + std::to_string(OffsetY) + "," + std::to_string(Blur));
  }
  void SetPen(TColor Color, bool XorMode) override {
    Log.push_back("pen " + std::to_string(Color) + (XorMode ? " xor" : " copy"));
  }
  // Points is read during the call and not kept, so the caller's array need not outlive it. A
  // closed outline shows up with its first point repeated at the end of the line.
  void Polyline(const TPoint* Points, int32_t Count) override {
    std::string Line = "line";
    for (int32_t I = 0; I < Count; ++I) Line += " " + std::to_string(Points[I].X) + "," + std::to_string(Points[I].Y);
    Log.push_back(Line);
  }
  // The fill colour comes before the slash and the outline colour after it, as in "16777215/0".
  void FilledSquare(const TRect& Rect, TColor Fill, TColor Outline) override {
    Log.push_back("square " + std::to_string(Rect.Left) + "," + std::to_string(Rect.Top) + "," +
                  std::to_string(Rect.Right) + "," + std::to_string(Rect.Bottom) + " " + std::to_string(Fill) +
                  "/" + std::to_string(Outline));
  }
  // Calls are appended in order and never cleared here, so a comparison with the whole log also
  // checks the drawing order.
  std::vector<std::string> Log;
};

// Taking the selection is the alternative to invalidating the window. Each shape handed over is
// kept as a copy, so a test can look at the latest one or at whether there was one.
class TRecordingSelectionDisplay : public ISelectionDisplay {
public:
  bool TakesSelection() const override { return true; }
  void SetSelection(const TSelectionShape& Shape) override { Shapes.push_back(Shape); }
  std::vector<TSelectionShape> Shapes;
};

// A fractal window: the image size, a scrollable client area, and counts of
// what the box asked for.
class TFakeWindow : public ISelectWindow {
public:
  int32_t GetImageWidth() override { return ImageWidth; }
  int32_t GetImageHeight() override { return ImageHeight; }
  double GetBackingScaleFactor() override { return Scale; }
  void SetDisplayCursor(TCursor Value) override { Cursor = Value; }
  // Differs from the initial Cursor value of 0, so a test can tell that the box really set the
  // default cursor.
  TCursor GetDefaultCursor() override { return 1; }
  ISelectCanvas* GetDisplayCanvas() override { return &Canvas; }
  void InvalidateDisplay() override { ++Invalidations; }
  ISelectionDisplay* GetSelectionDisplay() override { return Display; }
  TPoint GetMousePosition() override { return Mouse; }
  int32_t GetClientWidth() override { return 300; }
  int32_t GetClientHeight() override { return 200; }
  // The scroll bar value is used directly as an index, so its two enumerators must be 0 and 1.
  int32_t GetScrollPosition(TSelectScrollBar Bar) override { return Scroll[Bar]; }
  // Clamping imitates a scroll bar at its end: a request beyond 0..ScrollRange leaves the position
  // where it was, which is how a scroll at the end shows no movement.
  void SetScrollPosition(TSelectScrollBar Bar, int32_t Value) override {
    Scroll[Bar] = std::clamp(Value, 0, ScrollRange);
  }
  void SelectZoomInItem() override { Commands += "in "; }
  void SelectZoomOutItem() override { Commands += "out "; }
  void SelectCropItem() override { Commands += "crop "; }
  void SetMode(int32_t Value) override { Mode = Value; }

  int32_t ImageWidth = 400;
  int32_t ImageHeight = 300;
  double Scale = 1;
  TCursor Cursor = 0;
  TSelectRecordingCanvas Canvas;
  int32_t Invalidations = 0;
  // Null means there is no accelerated display, and the box then redraws through
  // InvalidateDisplay. The window does not own the pointer.
  ISelectionDisplay* Display = nullptr;
  // The border checks read this position, not the coordinates passed to MouseMove, so a scrolling
  // test has to set both.
  TPoint Mouse{150, 100};
  int32_t Scroll[2] = {0, 0};
  int32_t ScrollRange = 60;
  std::string Commands;
  int32_t Mode = MouseModeNormal;
};

// A timer without a clock. Tick calls the handler at once and returns true even if that handler
// switched the timer off; the next Tick then returns false.
class TManualTimer : public ISelectTimer {
public:
  void SetInterval(int32_t Milliseconds) override { Interval = Milliseconds; }
  void SetEnabled(bool Value) override { Enabled = Value; }
  bool GetEnabled() override { return Enabled; }
  // One tick, when enabled.
  bool Tick() {
    if (!Enabled) return false;
    OnTimer(nullptr);
    return true;
  }
  int32_t Interval = 0;
  // Starts as true, so a test that finds it false knows the box switched the timer off itself.
  bool Enabled = true;
};

class TFakeEnvironment : public ISelectEnvironment {
public:
  void NotifySelectionChanged(ISelectWindow* /*Form*/) override { ++Notifications; }
  TSelectMode GetSelectMode() override { return Mode; }
  void SetSelectMode(TSelectMode Value) override { Mode = Value; }
  int32_t GetDragThreshold() override { return 5; }
  // Ownership passes to the caller, while LastTimer keeps a plain pointer for the tests. Read it
  // while the box is shown, because the box gives up its timer when it is cancelled.
  std::unique_ptr<ISelectTimer> CreateTimer() override {
    auto Timer = std::make_unique<TManualTimer>();
    LastTimer = Timer.get();
    return Timer;
  }
  int32_t Notifications = 0;
  TSelectMode Mode = smStretch;
  TManualTimer* LastTimer = nullptr;
};

class SelectArea : public testing::Test {
protected:
  SelectArea() {
    // The fake environment goes in before SetForm, so whatever the box asks for from there on
    // reaches the fake. The previous environment is kept for the destructor.
    FPrevious = SetSelectEnvironment(&Environment);
    Box.SetForm(&Window);
  }
  // This body runs before the members are destroyed, so the global setting no longer points to
  // Environment when that object goes away.
  ~SelectArea() override { SetSelectEnvironment(FPrevious); }

  // Turns the box by Steps fine degrees and skews it by Skew fine degrees
  // through the keys.
  void Turn(int32_t Steps, int32_t SkewSteps) {
    // Ctrl selects the fine step of one degree, so Turn(30, 10) sends 30 turn keys and then 10
    // skew keys. The sign picks the key. The steps add to the current angle and skew.
    for (int32_t I = 0; I < std::abs(Steps); ++I) Box.KeyDown(Steps > 0 ? VK_ADD : VK_SUBTRACT, {ssCtrl});
    for (int32_t I = 0; I < std::abs(SkewSteps); ++I) Box.KeyDown(SkewSteps > 0 ? VK_HOME : VK_END, {ssCtrl});
  }
  // Gives the whole geometry as one string, so a before-and-after comparison covers each value at
  // once. std::to_string writes six decimals, so a smaller change in aspect, angle or skew would
  // not show.
  std::string DescribeBox() const {
    return std::to_string(Box.GetBoxCenter().X) + "," + std::to_string(Box.GetBoxCenter().Y) + " size " +
           std::to_string(Box.GetBoxSize()) + " aspect " + std::to_string(Box.GetBoxAspect()) + " angle " +
           std::to_string(Box.GetBoxAngle()) + " skew " + std::to_string(Box.GetBoxSkew());
  }

  // Members are destroyed in reverse order: Box goes before the Window and Environment it works
  // with. Keep Box declared after both.
  TFakeEnvironment Environment;
  TFakeWindow Window;
  TSelectArea Box;

private:
  ISelectEnvironment* FPrevious = nullptr;
};

TEST_F(SelectArea, ShowingLaysOutTheBoxAndItsScreenPoints) {
  Box.Show({100, 80}, 30);
  EXPECT_TRUE(Box.IsActive());
  EXPECT_EQ(Box.GetStatus(), selStatic);
  EXPECT_EQ(Window.Mode, MouseModeSelect);
  EXPECT_EQ(Box.GetBoxMode(), smStretch);
  ASSERT_NE(Environment.LastTimer, nullptr);
  // Milliseconds between scroll ticks. The timer exists from the moment the box is shown but stays
  // off until a drag reaches the border.
  EXPECT_EQ(Environment.LastTimer->Interval, 200);
  EXPECT_FALSE(Environment.LastTimer->Enabled);
  // 400 x 300: the width is 4/3 of the height.
  EXPECT_EQ(Box.GetLocalRect(), (TRect{-40, -30, 40, 30}));
  // The handle sits 20 pixels above the top edge: -30 - 20 = -50 in the local frame.
  EXPECT_EQ(Box.GetHandlePoint(), (TPoint{0, -50}));
  // Points 0 to 3 are the corners clockwise from the top left, 4 is the rotate handle and 5 the
  // middle of the top edge. Without a turn each is the local point plus the centre, such as -40 +
  // 100 = 60 and -30 + 80 = 50.
  const TPoint Expected[6] = {{60, 50}, {140, 50}, {140, 110}, {60, 110}, {100, 30}, {100, 50}};
  for (int32_t I = 0; I < 6; ++I) EXPECT_EQ(Box.GetScreenPoint(I), Expected[I]) << I;
  EXPECT_GT(Window.Invalidations, 0);
  EXPECT_GT(Environment.Notifications, 0);
  // The size is half the height of the box, so the zoom is 300 / (2 * 30) = 5.
  EXPECT_DOUBLE_EQ(Box.GetZoomFactor(), 5);
}

TEST_F(SelectArea, TheWindowSizeIsTheImageOverTheBackingScaleRoundedUp) {
  Window.ImageWidth = 801;
  Window.ImageHeight = 600;
  Window.Scale = 2;
  // 801 / 2 is 400.5, which rounds up to 401, while 600 / 2 is exactly 300.
  EXPECT_EQ(Box.GetWindowWidth(), 401);
  EXPECT_EQ(Box.GetWindowHeight(), 300);
  Box.ShowDefault();
  // The centre halves the window size with the fraction dropped: 401 / 2 gives 200.
  EXPECT_EQ(Box.GetBoxCenter(), (TPoint{200, 150}));
  EXPECT_EQ(Box.GetBoxSize(), 50);
  // Not again while shown.
  Box.KeyDown(VK_LEFT, {});
  Box.ShowDefault();
  // The arrow key moved the box by 5 pixels from 200. A second ShowDefault that laid the box out
  // again would have put it back.
  EXPECT_EQ(Box.GetBoxCenter(), (TPoint{195, 150}));
  // The reset takes a sixth of the width.
  Box.CenterDefault();
  // 401 / 6 is 66.8, and the fraction is dropped.
  EXPECT_EQ(Box.GetBoxSize(), 66);
  EXPECT_EQ(Box.GetBoxCenter(), (TPoint{200, 150}));
}

TEST_F(SelectArea, TheMinimumSizeFollowsTheAspect) {
  struct TCase {
    int32_t Width, Height, Minimum;
  };
  // The expected values agree with 16 * height / width, rounded down: 4800 / 400 = 12 and 6400 /
  // 300 = 21. An empty image has no aspect to divide by and must still give 12.
  for (const TCase& Case : {TCase{400, 300, 12}, TCase{300, 400, 21}, TCase{100, 100, 16}, TCase{0, 0, 12}}) {
    Window.ImageWidth = Case.Width;
    Window.ImageHeight = Case.Height;
    EXPECT_EQ(Box.GetMinimumSize(), Case.Minimum) << Case.Width << "x" << Case.Height;
  }
}

TEST_F(SelectArea, WindowPointsGoToTheLocalFrameAndBack) {
  struct TCase {
    int32_t Turn, Skew, Tolerance;
  };
  // An unturned box has to map back exactly. Turned or skewed points are rounded to whole pixels
  // on the way, so one pixel of difference is accepted. A skew of -70 degrees stays within the
  // limit of 81.
  for (const TCase& Case : {TCase{0, 0, 0}, TCase{17, 0, 1}, TCase{-40, 25, 1}, TCase{200, -70, 1}}) {
    SCOPED_TRACE(std::to_string(Case.Turn) + " / " + std::to_string(Case.Skew));
    // Cancel followed by Show gives each case an unturned and unskewed box, since Turn adds to
    // what is already there.
    Box.Cancel();
    Box.Show({200, 150}, 60);
    Turn(Case.Turn, Case.Skew);
    for (int32_t Y = 60; Y <= 240; Y += 13)
      for (int32_t X = 80; X <= 320; X += 17) {
        const TPoint Local = Box.WindowToLocal(X, Y);
        const TPoint Back = Box.LocalToWindow(Local.X, Local.Y);
        EXPECT_LE(std::abs(Back.X - X), Case.Tolerance) << X << "," << Y;
        EXPECT_LE(std::abs(Back.Y - Y), Case.Tolerance) << X << "," << Y;
      }
  }
}

TEST_F(SelectArea, KeysMoveAndShapeTheBoxWithinTheirLimits) {
  // pi / 36 is 0.08726646259971..., so FiveDegrees is off by about 3e-13. A tolerance of 1e-12
  // covers that for a single step; 73 steps add up to about 2e-11, which needs the 1e-9 used in
  // that case.
  const double Degree = 0.01745329252, FiveDegrees = 0.0872664626;
  struct TCase {
    const char* Name;
    uint16_t Key;
    TShiftState Shift;
    int32_t Repeat;
    std::function<void(const TSelectArea&)> Check;
  };
  // Plain keys take coarse steps and Ctrl takes fine ones: 5 degrees or 1, 5 pixels or 1, a factor
  // of 1.1 or 1.02. The angle wraps into one turn, so minus 5 degrees reads as 355 and 73 steps of
  // 5 degrees read as 5. Repeating a key 100 times overshoots the limits, which shows that size,
  // aspect, centre and skew are clamped and not wrapped. The lambdas with [&] refer to the
  // constants above, so the array must not outlive them.
  const TCase Cases[] = {
      {"numeric-pad minus", VK_SUBTRACT, {}, 1,
       [&](const TSelectArea& B) { EXPECT_NEAR(B.GetBoxAngle(), 2 * SelectPi - FiveDegrees, 1e-12); }},
      {"numeric-pad plus with Ctrl", VK_ADD, {ssCtrl}, 1,
       [&](const TSelectArea& B) { EXPECT_NEAR(B.GetBoxAngle(), Degree, 1e-12); }},
      {"a full turn and more", VK_ADD, {}, 73,
       [&](const TSelectArea& B) { EXPECT_NEAR(B.GetBoxAngle(), 73 * FiveDegrees - 2 * SelectPi, 1e-9); }},
      {"page down grows to half the height", VK_NEXT, {}, 100,
       [](const TSelectArea& B) { EXPECT_EQ(B.GetBoxSize(), 150); }},
      {"page up shrinks to the minimum", VK_PRIOR, {}, 100,
       [](const TSelectArea& B) { EXPECT_EQ(B.GetBoxSize(), 12); }},
      {"page up with Ctrl", VK_PRIOR, {ssCtrl}, 3, [](const TSelectArea& B) { EXPECT_EQ(B.GetBoxSize(), 37); }},
      {"insert narrows to a tenth", VK_INSERT, {}, 100,
       [](const TSelectArea& B) { EXPECT_DOUBLE_EQ(B.GetBoxAspect(), 0.1); }},
      {"delete widens to ten", VK_DELETE, {}, 100,
       [](const TSelectArea& B) { EXPECT_DOUBLE_EQ(B.GetBoxAspect(), 10); }},
      {"up with Shift narrows", VK_UP, {ssShift}, 1,
       [](const TSelectArea& B) {
         EXPECT_NEAR(B.GetBoxAspect(), 1 / 1.1, 1e-12);
         // Shift turns the arrow key from moving to shaping, so the centre has to stay put.
         EXPECT_EQ(B.GetBoxCenter(), (TPoint{200, 150}));
       }},
      {"down with Shift and Ctrl widens", VK_DOWN, {ssShift, ssCtrl}, 1,
       [](const TSelectArea& B) { EXPECT_NEAR(B.GetBoxAspect(), 1.02, 1e-12); }},
      {"up moves", VK_UP, {}, 2, [](const TSelectArea& B) { EXPECT_EQ(B.GetBoxCenter(), (TPoint{200, 140})); }},
      {"left with Ctrl moves a pixel", VK_LEFT, {ssCtrl}, 1,
       [](const TSelectArea& B) { EXPECT_EQ(B.GetBoxCenter(), (TPoint{199, 150})); }},
      {"right stops at the width", VK_RIGHT, {}, 100,
       [](const TSelectArea& B) { EXPECT_EQ(B.GetBoxCenter(), (TPoint{400, 150})); }},
      {"down stops at the height", VK_DOWN, {}, 100,
       [](const TSelectArea& B) { EXPECT_EQ(B.GetBoxCenter(), (TPoint{200, 300})); }},
      {"end skews to the limit", VK_END, {}, 100,
       [](const TSelectArea& B) { EXPECT_DOUBLE_EQ(B.GetBoxSkew(), -0.45 * SelectPi); }},
      {"home skews", VK_HOME, {ssCtrl}, 2, [&](const TSelectArea& B) { EXPECT_NEAR(B.GetBoxSkew(), 2 * Degree, 1e-12); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Box.Cancel();
    Box.Show({200, 150}, 40);
    // A key counts as handled even when the box is already at its limit and nothing changes.
    for (int32_t I = 0; I < Case.Repeat; ++I) EXPECT_TRUE(Box.KeyDown(Case.Key, Case.Shift));
    Case.Check(Box);
    EXPECT_TRUE(Box.IsActive());
  }
}

TEST_F(SelectArea, OtherKeysAreNotHandledAndReturnAndEscapeReachTheWindow) {
  Box.Show({200, 150}, 40);
  const std::string Before = DescribeBox();
  EXPECT_FALSE(Box.KeyDown('A', {}));
  // A key code next to a handled one, with Ctrl held, checks that neighbours are not taken by
  // mistake.
  EXPECT_FALSE(Box.KeyDown(VK_ESCAPE + 1, {ssCtrl}));
  EXPECT_EQ(DescribeBox(), Before);
  EXPECT_TRUE(Box.KeyDown(VK_RETURN, {}));
  EXPECT_TRUE(Box.KeyDown(VK_RETURN, {ssCtrl}));
  // Return alone asks to zoom in and Return with Ctrl asks to zoom out. The fake just notes the
  // commands, in the order they came.
  EXPECT_EQ(Window.Commands, "in out ");
  Box.SetMode(smResize);
  EXPECT_TRUE(Box.KeyDown(VK_ESCAPE, {}));
  EXPECT_FALSE(Box.IsActive());
  EXPECT_EQ(Window.Mode, MouseModeNormal);
  EXPECT_EQ(Window.Cursor, 1);
  // The fake environment starts with smStretch, so smResize must have come from the box's SetMode.
  // The choice survives hiding the box.
  EXPECT_EQ(Environment.Mode, smResize);
  EXPECT_EQ(Box.GetScrollTimer(), nullptr);
}

// The handles and edges of a rotated, skewed box are found where it shows
// them.
TEST_F(SelectArea, HitTestsFollowTheRotatedSkewedBox) {
  Box.Show({200, 150}, 50);
  Turn(30, 10);
  // The local rectangle is upright whatever the turn and skew. LocalToWindow applies both, so the
  // points below land on the box as it is drawn.
  const TRect R = Box.GetLocalRect();
  // Points a little inside the corners, since the way back to the local
  // frame rounds by up to a pixel. Inside: 1 yes, 0 no, -1 on the edge.
  struct TCase {
    const char* Name;
    TPoint At;
    TSelectControl Control;
    int32_t Inside;
  };
  // The points bracket the reach of the handles: 3 pixels inside a corner still hits it and 12
  // does not, while 6 pixels outside an edge or off the rotate handle still hits.
  const TCase Cases[] = {
      {"top left", Box.LocalToWindow(R.Left + 3, R.Top + 3), scNWSE, 1},
      {"top right", Box.LocalToWindow(R.Right - 3, R.Top + 3), scNESW, 1},
      {"bottom right", Box.LocalToWindow(R.Right - 3, R.Bottom - 3), scNWSE, 1},
      {"bottom left", Box.LocalToWindow(R.Left + 3, R.Bottom - 3), scNESW, 1},
      {"rotate handle", Box.GetScreenPoint(4), scTop, 0},
      {"beside the rotate handle", Box.LocalToWindow(Box.GetHandlePoint().X + 6, Box.GetHandlePoint().Y - 6), scTop, 0},
      {"middle of the top", Box.GetScreenPoint(5), scNS, -1},
      {"middle of the bottom", Box.LocalToWindow(0, R.Bottom), scNS, -1},
      {"middle of the left", Box.LocalToWindow(R.Left, 0), scWE, -1},
      {"just outside the right", Box.LocalToWindow(R.Right + 6, 0), scWE, 0},
      {"centre", {200, 150}, scNowhere, 1},
      {"well inside", Box.LocalToWindow(R.Right - 12, R.Bottom - 12), scNowhere, 1},
      {"far away", {5, 5}, scNowhere, 0},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Box.HitTest(Case.At.X, Case.At.Y), Case.Control) << Case.Name;
    // Rounding can put a point that lies on an edge on either side of it, so Contains is not
    // checked there.
    if (Case.Inside >= 0) {
      EXPECT_EQ(Box.Contains(Case.At.X, Case.At.Y), Case.Inside == 1) << Case.Name;
    }
  }
}

TEST_F(SelectArea, CursorsAndHintsFollowWhatTheMouseIsOver) {
  Box.Show({200, 150}, 50);
  struct TCase {
    TPoint At;
    TCursor Cursor;
    const char* Hint;
  };
  // The positions are worked out once, after Show. They hold for the whole loop because moving the
  // mouse without a press leaves the box where it is.
  const TCase Cases[] = {
      {{200, 150}, -22, " Drag to move the selection box. Use Esc to cancel."},
      {{5, 5}, 1, " Click or press Esc to cancel."},
      {Box.GetScreenPoint(4), -9, " Drag to rotate the selection box. Use Ctrl to skew, Esc to cancel."},
      {Box.GetScreenPoint(5), -7, " Drag to resize the selection box. Use Ctrl to stretch, Esc to cancel."},
      {Box.GetScreenPoint(0), -8, " Drag to resize the selection box. Use Ctrl to stretch, Esc to cancel."},
      {Box.GetScreenPoint(1), -6, " Drag to resize the selection box. Use Ctrl to stretch, Esc to cancel."},
      {Box.LocalToWindow(Box.GetLocalRect().Right, 0), -9,
       " Drag to resize the selection box. Use Ctrl to stretch, Esc to cancel."},
  };
  for (const TCase& Case : Cases) {
    Box.MouseMove({}, Case.At.X, Case.At.Y);
    EXPECT_EQ(Window.Cursor, Case.Cursor) << Case.Hint;
    EXPECT_EQ(Box.GetHint(), Case.Hint);
  }
  // A quarter turn makes the top edge a west-east edge.
  Turn(90, 0);
  // The turn moved the top edge, so its middle has to be read again.
  const TPoint Top = Box.GetScreenPoint(5);
  Box.MouseMove({}, Top.X, Top.Y);
  EXPECT_EQ(Window.Cursor, -9);
}

TEST_F(SelectArea, APressAndReleaseWithinTheDragThresholdChangesNothing) {
  Box.Show({200, 150}, 50);
  // The centre, a corner, the rotate handle and the top edge each start a different kind of drag.
  // One set of points serves every round because the box must not change.
  const TPoint Presses[] = {{200, 150}, Box.GetScreenPoint(1), Box.GetScreenPoint(4), Box.GetScreenPoint(5)};
  for (const TShiftState Shift : {TShiftState{}, TShiftState{ssCtrl}})
    for (const TPoint& P : Presses) {
      const std::string Before = DescribeBox();
      Box.MouseDown(mbLeft, Shift, P.X, P.Y);
      // This diagonal is about 7.07 pixels long and still counts as within the threshold of 5, so
      // each axis is compared by itself and a distance of exactly 5 does not start the drag.
      Box.MouseMove(Shift, P.X + 5, P.Y - 5);
      Box.MouseMove(Shift, P.X - 3, P.Y + 2);
      Box.MouseUp();
      EXPECT_EQ(DescribeBox(), Before) << P.X << "," << P.Y;
      EXPECT_EQ(Box.GetStatus(), selStatic);
    }
  // Beyond the threshold the box follows the mouse.
  Box.MouseDown(mbLeft, {}, 200, 150);
  // The status changes at the press, before the threshold is passed; only the geometry waits for
  // the movement.
  EXPECT_EQ(Box.GetStatus(), selMoving);
  Box.MouseMove({}, 210, 150);
  Box.MouseMove({}, 230, 140);
  Box.MouseUp();
  EXPECT_EQ(Box.GetBoxCenter(), (TPoint{230, 140}));
  // Other buttons do nothing.
  Box.MouseDown(mbRight, {}, 5, 5);
  EXPECT_TRUE(Box.IsActive());
}

TEST_F(SelectArea, ADoubleClickZoomsAndHidesTheBox) {
  for (const bool Ctrl : {false, true}) {
    Window.Commands.clear();
    Box.Show({200, 150}, 50);
    TShiftState Shift{ssDouble};
    if (Ctrl) Shift.Include(ssCtrl);
    Box.MouseDown(mbLeft, Shift, 200, 150);
    // The press itself hides the box, with no MouseUp needed.
    EXPECT_FALSE(Box.IsActive());
    EXPECT_EQ(Window.Commands, Ctrl ? "out " : "in ");
    EXPECT_EQ(Window.Mode, MouseModeNormal);
  }
  // Without a shown box a double click does nothing.
  Window.Commands.clear();
  Box.MouseDown(mbLeft, {ssDouble}, 200, 150);
  EXPECT_EQ(Window.Commands, "");
}

TEST_F(SelectArea, DraggingOnAWindowWithoutABoxDrawsOne) {
  Box.MouseDown(mbLeft, {}, 120, 100);
  EXPECT_EQ(Box.GetStatus(), selSizing);
  // A new box starts at the minimum size, centred on the press.
  EXPECT_EQ(Box.GetBoxSize(), 12);
  EXPECT_EQ(Box.GetBoxCenter(), (TPoint{120, 100}));
  Box.MouseMove({}, 120, 160);
  // The size is the distance from the centre to the mouse: 160 - 100 = 60.
  EXPECT_EQ(Box.GetBoxSize(), 60);
  // Sideways the width counts, through the image's aspect.
  Box.MouseMove({}, 200, 100);
  // 80 pixels sideways count as 80 * 300 / 400 = 60.
  EXPECT_EQ(Box.GetBoxSize(), 60);
  // Never taller than the image.
  Box.MouseMove({}, 120, 100000);
  // Dragging stops at the window height of 300, whereas the page down key stops at half of it,
  // 150.
  EXPECT_EQ(Box.GetBoxSize(), 300);
  Box.MouseUp();
  EXPECT_EQ(Box.GetStatus(), selStatic);
  // A press outside the box hides it.
  Box.MouseDown(mbLeft, {}, 399, 0);
  EXPECT_TRUE(Box.IsActive());
  Box.Cancel();
  Box.Show({100, 100}, 20);
  // With size 20 the box ends about 26 pixels right of its centre at 100, so this press is
  // outside.
  Box.MouseDown(mbLeft, {}, 399, 299);
  EXPECT_FALSE(Box.IsActive());
}

TEST_F(SelectArea, CtrlDragsStretchAndSkew) {
  Box.Show({200, 150}, 50);
  const int32_t Width = Box.GetLocalRect().Right;
  // The top edge with Ctrl: the height changes, the width stays.
  TPoint Top = Box.GetScreenPoint(5);
  Box.MouseDown(mbLeft, {ssCtrl}, Top.X, Top.Y);
  EXPECT_EQ(Box.GetStatus(), selYSizing);
  Box.MouseMove({ssCtrl}, Top.X, Top.Y - 30);
  Box.MouseUp();
  // The mouse is now at y 70, which is 150 - 70 = 80 above the centre. For the width to stay, the
  // aspect has to shrink by 50 / 80.
  EXPECT_EQ(Box.GetBoxSize(), 80);
  EXPECT_EQ(Box.GetLocalRect().Right, Width);
  // A corner with Ctrl: height and aspect together.
  const TPoint Corner = Box.GetScreenPoint(2);
  Box.MouseDown(mbLeft, {ssCtrl}, Corner.X, Corner.Y);
  EXPECT_EQ(Box.GetStatus(), selFreeSizing);
  Box.MouseMove({ssCtrl}, 200 + 150, 150 + 40);
  Box.MouseUp();
  EXPECT_EQ(Box.GetBoxSize(), 40);
  // The vertical distance of 40 gives the size. An aspect of 1 would be 40 * 400 / 300 wide, so
  // 150 pixels give 150 * 300 / (400 * 40) = 2.8125.
  EXPECT_NEAR(Box.GetBoxAspect(), 150.0 * 300 / (400 * 40), 1e-12);
  // A side with Ctrl: the aspect alone, within its limits.
  const TPoint Side = Box.LocalToWindow(Box.GetLocalRect().Right, 0);
  Box.MouseDown(mbLeft, {ssCtrl}, Side.X, Side.Y);
  EXPECT_EQ(Box.GetStatus(), selXSizing);
  Box.MouseMove({ssCtrl}, 100000, 150);
  Box.MouseUp();
  EXPECT_EQ(Box.GetBoxSize(), 40);
  // 400.0 / 40 is 10, the same widest aspect that the delete key reaches.
  EXPECT_DOUBLE_EQ(Box.GetBoxAspect(), 400.0 / 40);
  // The rotate handle with Ctrl skews, never beyond 81 degrees.
  Box.CenterDefault();
  for (const int32_t Far : {100000, -100000}) {
    // The handle is read again in each round, because the skew of the first round moved it.
    const TPoint Handle = Box.GetScreenPoint(4);
    Box.MouseDown(mbLeft, {ssCtrl}, Handle.X, Handle.Y);
    EXPECT_EQ(Box.GetStatus(), selSkewing);
    Box.MouseMove({ssCtrl}, Far, Handle.Y);
    Box.MouseUp();
    EXPECT_DOUBLE_EQ(std::fabs(Box.GetBoxSkew()), 0.45 * SelectPi);
  }
}

// Mouse positions at the ends of the integer range leave the box within its
// limits in every dragging state.
TEST_F(SelectArea, ExtremeMousePositionsKeepTheBoxWithinItsLimits) {
  // A difference such as INT32_MIN - 200 does not fit in int32_t, so these positions show up
  // arithmetic that is done too narrowly.
  const TPoint Far[] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  for (const TShiftState Shift : {TShiftState{}, TShiftState{ssCtrl}})
    for (int32_t Press = 0; Press < 6; ++Press)
      for (const TPoint& P : Far) {
        Box.Cancel();
        Box.Show({200, 150}, 50);
        // Presses 0 to 3 are the corners and 4 is the rotate handle. Press 5 stands for the centre
        // here, not for screen point 5.
        const TPoint At = Press == 5 ? TPoint{200, 150} : Box.GetScreenPoint(Press);
        Box.MouseDown(mbLeft, Shift, At.X, At.Y);
        Box.MouseMove(Shift, P.X, P.Y);
        Box.MouseUp();
        // Placed after the drag, so a failure below reports the resulting box.
        SCOPED_TRACE(DescribeBox());
        EXPECT_GE(Box.GetBoxSize(), 12);
        EXPECT_LE(Box.GetBoxSize(), 300);
        EXPECT_TRUE(std::isfinite(Box.GetBoxAngle()));
        EXPECT_LE(std::fabs(Box.GetBoxSkew()), 0.45 * SelectPi);
        EXPECT_TRUE(Box.GetBoxAspect() > 0 && std::isfinite(Box.GetBoxAspect()));
        EXPECT_GE(Box.GetBoxCenter().X, 0);
        EXPECT_LE(Box.GetBoxCenter().X, 400);
        EXPECT_GE(Box.GetBoxCenter().Y, 0);
        EXPECT_LE(Box.GetBoxCenter().Y, 300);
      }
}

TEST_F(SelectArea, TheRotateHandleTurnsTheBox) {
  Box.Show({200, 150}, 50);
  const TPoint Handle = Box.GetScreenPoint(4);
  Box.MouseDown(mbLeft, {}, Handle.X, Handle.Y);
  EXPECT_EQ(Box.GetStatus(), selRotating);
  // From straight above the centre to straight right of it.
  Box.MouseMove({}, 300, 150);
  Box.MouseUp();
  // The remainder folds the angle into -pi to pi and the absolute value drops the direction, so a
  // quarter turn passes whichever way the angle is counted.
  EXPECT_NEAR(std::fabs(std::remainder(Box.GetBoxAngle(), 2 * SelectPi)), SelectPi / 2, 1e-12);
}

TEST_F(SelectArea, DraggingToTheBorderScrollsUntilTheWindowCannotScroll) {
  Box.Show({150, 100}, 30);
  Box.MouseDown(mbLeft, {}, 150, 100);
  Window.Mouse = {150, 190};
  Box.MouseMove({}, 150, 190);
  TManualTimer& Timer = *Environment.LastTimer;
  EXPECT_TRUE(Timer.Enabled);
  // The move itself scrolls the first 20 pixels; the timer does the rest.
  EXPECT_EQ(Window.Scroll[ssbVertical], 20);
  int32_t Ticks = 0;
  while (Timer.Tick()) ++Ticks;
  EXPECT_EQ(Window.Scroll[ssbVertical], 60);
  // Two ticks scroll to 40 and 60. The third finds that the position no longer changes and
  // switches the timer off, which ends the loop.
  EXPECT_EQ(Ticks, 3);
  // Left border: the other scroll bar.
  Window.Scroll[ssbHorizontal] = 40;
  Window.Mouse = {3, 100};
  Box.MouseMove({}, 3, 100);
  EXPECT_EQ(Window.Scroll[ssbHorizontal], 20);
  // Out of the borders the next tick stops the timer.
  Window.Mouse = {150, 100};
  // Tick returns true because the move to the left border had started the timer again.
  EXPECT_TRUE(Timer.Tick());
  EXPECT_FALSE(Timer.Enabled);
  Box.MouseUp();
}

TEST_F(SelectArea, TheMouseBorderIsTwentyFivePixelsWide) {
  struct TCase {
    TPoint At;
    TSelectMouseBorder Border;
  };
  // The client area is 300 x 200, so the bottom border covers 175 to 199 and the right one starts
  // at 275. Points outside the client area belong to no border, and in the top left corner the top
  // wins over the left.
  for (const TCase& Case : {TCase{{100, 0}, sbTop}, TCase{{100, 24}, sbTop}, TCase{{100, 25}, sbNowhere},
                            TCase{{100, 175}, sbBottom}, TCase{{100, 199}, sbBottom}, TCase{{100, 200}, sbNowhere},
                            TCase{{0, 100}, sbLeft}, TCase{{275, 100}, sbRight}, TCase{{-1, 100}, sbNowhere},
                            TCase{{0, 0}, sbTop}}) {
    Window.Mouse = Case.At;
    EXPECT_EQ(Box.GetMouseBorder(), Case.Border) << Case.At.X << "," << Case.At.Y;
  }
}

TEST_F(SelectArea, PaintingDrawsTheFrameAndFiveHandles) {
  // A hidden box draws nothing, not even a save and restore pair.
  Box.Paint();
  EXPECT_TRUE(Window.Canvas.Log.empty());
  Box.Show({100, 80}, 30);
  Box.Paint();
  // The frame and the handle's stem are drawn with the shadow and the xor pen between save and
  // restore. The handles follow after the restore, so the shadow does not apply to them; each
  // reaches 2 pixels around its point, as 60 - 2 = 58 and 60 + 2 = 62.
  const std::vector<std::string> Expected = {
      "save",
      "shadow 2,2,3",
      "pen 16777215 xor",
      "line 60,50 140,50 140,110 60,110 60,50",
      "line 100,30 100,50",
      "pen 16777215 copy",
      "restore",
      "square 58,48,62,52 16777215/0",
      "square 138,48,142,52 16777215/0",
      "square 138,108,142,112 16777215/0",
      "square 58,108,62,112 16777215/0",
      "square 98,28,102,32 16777215/0",
  };
  EXPECT_EQ(Window.Canvas.Log, Expected);
}

TEST_F(SelectArea, AnAcceleratedDisplayTakesTheSelectionInsteadOfARedraw) {
  TRecordingSelectionDisplay Display;
  // Set before Show, since a box shown without the display would already have invalidated the
  // window.
  Window.Display = &Display;
  Box.Show({100, 80}, 30);
  Box.KeyDown(VK_ADD, {});
  EXPECT_EQ(Window.Invalidations, 0);
  // Stops the test here if no shape arrived, because back() on an empty vector is undefined.
  ASSERT_FALSE(Display.Shapes.empty());
  // Refers to an element of the vector. Cancel adds another shape, which may move the elements, so
  // this reference is used up before it and the last check calls back() again.
  const TSelectionShape& Shape = Display.Shapes.back();
  EXPECT_TRUE(Shape.Visible);
  // The rectangle stays upright in the local frame although the box was turned; the turn travels
  // separately in Angle.
  EXPECT_EQ(Shape.Rect, (TRect{-40, -30, 40, 30}));
  EXPECT_EQ(Shape.Center, (TPoint{100, 80}));
  EXPECT_NEAR(Shape.Angle, 0.0872664626, 1e-12);
  EXPECT_EQ(Shape.WindowWidth, 400);
  EXPECT_EQ(Shape.WindowHeight, 300);
  Box.Cancel();
  EXPECT_FALSE(Display.Shapes.back().Visible);
}

TEST_F(SelectArea, TheBoxHandsItsShapeAsInvertedViewCorners) {
  // A quarter-height box, 75 pixels right of the centre.
  Box.Show({275, 150}, 75);
  EXPECT_DOUBLE_EQ(Box.GetZoomFactor(), 2);
  const double A = 400.0 / 300;
  TAnimatedCorners Corners(A);
  Box.GetCorners(Corners, true);
  // The shift is 75 pixels over the half height of 150, so 0.5, and negative because the view
  // moves against the box. The corners stay 2 * A apart: the zoom of 2 is not part of them and
  // comes from GetZoomFactor.
  const double Expected[3][2] = {{-A - 0.5, -1}, {A - 0.5, -1}, {A - 0.5, 1}};
  for (int32_t I = 0; I < 3; ++I) {
    EXPECT_NEAR(Corners.GetCorner(I).X, Expected[I][0], 1e-9) << I;
    EXPECT_NEAR(Corners.GetCorner(I).Y, Expected[I][1], 1e-9) << I;
  }
  // The box's own aspect only when asked.
  Box.KeyDown(VK_DELETE, {});
  TAnimatedCorners Plain(A), Stretched(A);
  Box.GetCorners(Plain, false);
  Box.GetCorners(Stretched, true);
  EXPECT_NEAR(Plain.GetCorner(1).X - Plain.GetCorner(0).X, 2 * A, 1e-9);
  // The key made the box 1.1 times wider. The corners are the inverse, so they come 1.1 times
  // closer together.
  EXPECT_NEAR(Stretched.GetCorner(1).X - Stretched.GetCorner(0).X, 2 * A / 1.1, 1e-9);
}

TEST_F(SelectArea, ModeChangesAreAnnounced) {
  // Counted from here, because attaching the window in the fixture may already have announced
  // something.
  const int32_t Before = Environment.Notifications;
  Box.SetMode(smStretch);
  Box.SetMode(smStretch);
  EXPECT_EQ(Box.GetBoxMode(), smStretch);
  // Two calls with the same mode give one notification: setting the mode it already has is not
  // announced.
  EXPECT_EQ(Environment.Notifications, Before + 1);
}

TEST_F(SelectArea, AttachingAShownBoxToAnotherWindowRedrawsIt) {
  Box.Show({100, 80}, 30);
  TFakeWindow Other;
  Box.SetForm(&Other);
  EXPECT_EQ(Other.Invalidations, 1);
  Box.SetForm(&Other);
  // Attaching the same window again is not a change and causes no redraw.
  EXPECT_EQ(Other.Invalidations, 1);
  // Other is destroyed at the end of this test, before the fixture's box, so the box must let go
  // of it first.
  Box.SetForm(&Window);
}

// Uses TEST without the fixture, which would install the fake environment.
TEST(SelectAreaGlobal, OneBoxForTheProgramAndABuiltInEnvironment) {
  EXPECT_EQ(&GetSelectArea(), &GetSelectArea());
  // Null selects the built-in environment and returns the one set before, which the last line puts
  // back for later tests.
  ISelectEnvironment* Previous = SetSelectEnvironment(nullptr);
  ISelectEnvironment& BuiltIn = GetSelectEnvironment();
  EXPECT_EQ(BuiltIn.GetDragThreshold(), 5);
  BuiltIn.SetSelectMode(smStretch);
  // The mode is set to one value and then the other, so whichever the built-in environment started
  // with, at least one call changes it.
  EXPECT_EQ(BuiltIn.GetSelectMode(), smStretch);
  BuiltIn.SetSelectMode(smResize);
  SetSelectEnvironment(Previous);
}

}  // namespace
