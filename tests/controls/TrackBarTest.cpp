// The track bar without a display: the range invariants, the mapping between
// position and thumb, tracking by the control's own mouse handling, Redraw
// inside OnChange and the painting into a bitmap.

#include "controls/TrackBar.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "controls/AdvCtrls.h"
#include "general/OrvaneWinApi.h"
#include "platform/vcl/MessagesInput.h"
#include "platform/vcl/Themes.h"

namespace {

// Counts repaint requests and OnChange; records whether each change saw a
// repaint first.
class TCountingTrackBar : public TAdvTrackBar {
public:
  // OnChange is bound to the bar's own method, so a test reads the counters without installing a
  // handler. A test that assigned OnChange again would stop Changes from counting.
  TCountingTrackBar() {
    RegisterTrackBarClasses();
    OnChange = TNotifyEvent(this, &TCountingTrackBar::Change);
  }
  void Invalidate() override {
    ++Invalidates;
    TAdvTrackBar::Invalidate();
  }
  void Update() override {
    ++Updates;
    TAdvTrackBar::Update();
  }
  void Change(TObject* Sender) {
    EXPECT_EQ(Sender, this);
    ++Changes;
    // Stores how many updates had run when this change fired. A first entry of 1 means that one
    // update came before the handler.
    UpdatesAtChange.push_back(Updates);
    if (RedrawInChange) {
      // The difference isolates what Redraw itself invalidates from the repaint requested by the
      // tracking step that led here.
      const int32_t Before = Invalidates;
      Redraw();
      InvalidatesByRedraw += Invalidates - Before;
    }
    // Thrown last, so the change is already counted when the exception leaves the handler.
    if (RaiseInChange) throw std::runtime_error("handler failed");
  }
  // Paints on a bitmap of the control's size (the margin becomes known).
  void PaintOnBitmap() {
    TBitmap Bitmap;
    Bitmap.SetSize(GetWidth(), GetHeight());
    PaintTo(Bitmap.GetCanvas());
  }
  // Perform hands the message straight to the control, with no window or queue involved. Y is
  // fixed at 8, the middle row of the default height of 17; the tests vary only X.
  void Press(int32_t X, uint32_t Msg = WM_LBUTTONDOWN) { Perform(Msg, 0, PointToLParam(Point(X, 8))); }
  void MoveTo(int32_t X) { Perform(WM_MOUSEMOVE, 0, PointToLParam(Point(X, 8))); }
  void Release(int32_t X, uint32_t Msg = WM_LBUTTONUP) { Perform(Msg, 0, PointToLParam(Point(X, 8))); }

  int32_t Invalidates = 0;
  int32_t Updates = 0;
  int32_t Changes = 0;
  int32_t InvalidatesByRedraw = 0;
  std::vector<int32_t> UpdatesAtChange;
  bool RedrawInChange = false;
  bool RaiseInChange = false;
};

// The margin a paint finds without a display: the track's content rectangle
// (3, 0, 62, 11) of the 65 x 17 control, plus 1.
int32_t ExpectedMargin() {
  // The theme call needs a canvas, so a bitmap of the control's default size supplies one. The
  // result holds for that size; the interior test computes its own rectangle.
  TBitmap Bitmap;
  Bitmap.SetSize(65, 17);
  TThemeServices& Themes = ThemeServices();
  return Themes.GetElementContentRect(Bitmap.GetCanvas(), Themes.GetElementDetails(ttbTrack), Rect(3, 0, 62, 11)).Left + 1;
}

TEST(AdvTrackBarTest, StartsWithTheDefaultRangeAndSize) {
  TCountingTrackBar Bar;
  EXPECT_EQ(Bar.GetMin(), 0);
  EXPECT_EQ(Bar.GetMax(), 100);
  EXPECT_EQ(Bar.GetPosition(), 0);
  EXPECT_EQ(Bar.GetWidth(), 65);
  EXPECT_EQ(Bar.GetHeight(), 17);
  EXPECT_EQ(Bar.GetTrackMargin(), 0);
  EXPECT_EQ(Bar.GetThumbX(), 0);
  EXPECT_TRUE(Bar.GetControlStyle().Contains(csOpaque));
  ASSERT_NE(GetClass("TAdvTrackBar"), nullptr);
  EXPECT_NE(GetClass("TAdvTrackBar")->FindProperty("Position"), nullptr);
}

TEST(AdvTrackBarTest, TheSettersKeepTheRangeInvariantAndNeverFireOnChange) {
  enum TSetter { sMin, sMax, sPosition };
  struct TStep {
    // Values expected after the step, not inputs. The steps of one case run in order on the same
    // bar, so a later step starts from the state the earlier one left.
    TSetter Setter;
    int32_t Value;
    int32_t Min, Max, Position;
  };
  // Each case runs from Min 0, Max 100, Position 50.
  const std::vector<std::vector<TStep>> Cases = {
      {{sPosition, 150, 0, 100, 100}},
      {{sPosition, -5, 0, 100, 0}},
      {{sPosition, 50, 0, 100, 50}},
      {{sMin, 60, 60, 100, 60}},
      {{sMin, 200, 200, 200, 200}},
      {{sMin, -10, -10, 100, 50}},
      {{sMax, 40, 0, 40, 40}},
      {{sMax, -20, -20, -20, -20}},
      {{sMax, 300, 0, 300, 50}},
      {{sMin, 10, 10, 100, 50}, {sMax, 10, 10, 10, 10}, {sPosition, 99, 10, 10, 10}},
  };
  for (size_t I = 0; I < Cases.size(); ++I) {
    TCountingTrackBar Bar;
    // The starting position also goes through the setter, so the final check of zero changes
    // covers this call too.
    Bar.SetPosition(50);
    for (const TStep& Step : Cases[I]) {
      switch (Step.Setter) {
        case sMin: Bar.SetMin(Step.Value); break;
        // A limit set past the other one drags it along, and the position follows: from 0, 100 and
        // 50, a maximum of -20 leaves all three at -20.
        case sMax: Bar.SetMax(Step.Value); break;
        case sPosition: Bar.SetPosition(Step.Value); break;
      }
      EXPECT_EQ(Bar.GetMin(), Step.Min) << "case " << I;
      EXPECT_EQ(Bar.GetMax(), Step.Max) << "case " << I;
      EXPECT_EQ(Bar.GetPosition(), Step.Position) << "case " << I;
    }
    EXPECT_EQ(Bar.Changes, 0) << "case " << I;
  }
}

TEST(AdvTrackBarTest, AnEqualValueChangesNothing) {
  TCountingTrackBar Bar;
  Bar.SetPosition(30);
  // Taken after the first SetPosition, which really changes the value and may request a repaint of
  // its own.
  const int32_t Invalidates = Bar.Invalidates;
  Bar.SetPosition(30);
  Bar.SetMin(0);
  Bar.SetMax(100);
  EXPECT_EQ(Bar.Invalidates, Invalidates);
}

TEST(AdvTrackBarTest, PositionMapsToTheThumbOnceTheMarginIsKnown) {
  TCountingTrackBar Bar;
  Bar.SetPosition(50);
  // Before the first paint the margin is 0 and the thumb not computed.
  EXPECT_EQ(Bar.GetThumbX(), 0);
  Bar.PaintOnBitmap();
  const int32_t M = ExpectedMargin();
  ASSERT_EQ(Bar.GetTrackMargin(), M);
  // The thumb runs from pixel M to pixel 65 - M - 1, which is Span steps. With a margin of 4, for
  // example, Span is 56 and position 50 lands on 28 + 4 = 32.
  const int32_t Span = 65 - 2 * M - 1;
  EXPECT_EQ(Bar.GetThumbX(), MulDiv(50, Span, 100) + M);
  Bar.SetPosition(100);
  EXPECT_EQ(Bar.GetThumbX(), M + Span);
  Bar.SetPosition(0);
  EXPECT_EQ(Bar.GetThumbX(), M);
  Bar.SetPosition(33);
  EXPECT_EQ(Bar.GetThumbX(), MulDiv(33, Span, 100) + M);
  // A resize places the thumb again.
  Bar.SetWidth(165);
  EXPECT_EQ(Bar.GetThumbX(), MulDiv(33, 165 - 2 * M - 1, 100) + M);
  EXPECT_EQ(Bar.Changes, 0);
}

TEST(AdvTrackBarTest, MinAndMaxDoNotMoveTheThumbByThemselves) {
  TCountingTrackBar Bar;
  Bar.SetPosition(50);
  Bar.PaintOnBitmap();
  const int32_t M = Bar.GetTrackMargin(), Span = 65 - 2 * M - 1;
  const int32_t Thumb = Bar.GetThumbX();
  Bar.SetMax(200);
  Bar.SetMin(-100);
  EXPECT_EQ(Bar.GetPosition(), 50);
  EXPECT_EQ(Bar.GetThumbX(), Thumb);
  Bar.SetPosition(60);
  // The new limits count only now: 60 lies 160 above the minimum of -100, in a range of 300.
  EXPECT_EQ(Bar.GetThumbX(), MulDiv(160, Span, 300) + M);
  // A clamped position moves it, through SetPosition.
  Bar.SetMax(20);
  // The maximum of 20 pulls the position down from 60 to 20. That is the end of the range, so the
  // thumb goes to its last pixel.
  EXPECT_EQ(Bar.GetThumbX(), M + Span);
}

TEST(AdvTrackBarTest, APressMapsTheThumbToThePosition) {
  // Right equals M + Span, the last pixel the thumb can take.
  const int32_t M = ExpectedMargin(), Right = 65 - M - 1, Span = 65 - 2 * M - 1;
  struct TCase {
    int32_t X;
    int32_t Position;
    int32_t ThumbX;
  };
  const TCase Cases[] = {
      {-20, 0, M},
      {0, 0, M},
      {M, 0, M},
      {M + 1, MulDiv(1, 100, Span), M + 1},
      {M + Span / 3, MulDiv(Span / 3, 100, Span), M + Span / 3},
      {Right - 1, MulDiv(Span - 1, 100, Span), Right - 1},
      {Right, 100, Right},
      {64, 100, Right},
      {500, 100, Right},
  };
  for (const TCase& Case : Cases) {
    TCountingTrackBar Bar;
    // Starting in the middle makes each press below a real change, including those that end at 0
    // or 100. From position 0 the first three cases would fire nothing.
    Bar.SetPosition(50);
    Bar.PaintOnBitmap();
    Bar.Press(Case.X);
    EXPECT_EQ(Bar.GetPosition(), Case.Position) << "x " << Case.X;
    EXPECT_EQ(Bar.GetThumbX(), Case.ThumbX) << "x " << Case.X;
    EXPECT_EQ(Bar.Changes, 1) << "x " << Case.X;
    // The thumb was repainted before OnChange ran.
    ASSERT_EQ(Bar.UpdatesAtChange.size(), 1u);
    EXPECT_EQ(Bar.UpdatesAtChange[0], 1);
  }
}

TEST(AdvTrackBarTest, APressOnTheThumbChangesNothing) {
  TCountingTrackBar Bar;
  Bar.SetPosition(50);
  Bar.PaintOnBitmap();
  // The thumb is already at this pixel, so nothing fires, yet the press still starts tracking for
  // the moves that may follow.
  Bar.Press(Bar.GetThumbX());
  EXPECT_EQ(Bar.GetPosition(), 50);
  EXPECT_EQ(Bar.Changes, 0);
  EXPECT_TRUE(Bar.GetTracking());
}

TEST(AdvTrackBarTest, TrackingReplacesTheClassLibrarysMouseEvents) {
  TCountingTrackBar Bar;
  int32_t MouseEvents = 0;
  struct TSink {
    int32_t* Count;
    void Down(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++*Count; }
    void Move(TObject*, TShiftState, int32_t, int32_t) { ++*Count; }
  } Sink{&MouseEvents};
  Bar.OnMouseDown = TMouseEvent(&Sink, &TSink::Down);
  // Down serves the release event as well, because both events have the same signature; only the
  // total count matters.
  Bar.OnMouseUp = TMouseEvent(&Sink, &TSink::Down);
  Bar.OnMouseMove = TMouseMoveEvent(&Sink, &TSink::Move);
  Bar.PaintOnBitmap();
  const int32_t M = Bar.GetTrackMargin();

  // Moves without a press and presses of other buttons do nothing.
  Bar.MoveTo(M + 20);
  Bar.Press(M + 20, WM_RBUTTONDOWN);
  Bar.Release(M + 20, WM_RBUTTONUP);
  EXPECT_FALSE(Bar.GetTracking());
  EXPECT_EQ(Bar.Changes, 0);

  Bar.Press(M + 10);
  EXPECT_TRUE(Bar.GetTracking());
  EXPECT_EQ(Bar.Changes, 1);
  // Moves within one pixel column fire once.
  Bar.MoveTo(M + 10);
  Bar.MoveTo(M + 10);
  EXPECT_EQ(Bar.Changes, 1);
  Bar.MoveTo(M + 11);
  EXPECT_EQ(Bar.Changes, 2);
  // Beyond the end the thumb stays at the end.
  Bar.MoveTo(1000);
  // Both moves clamp to the same last pixel, so only the first fires. The three changes are the
  // press, the step to M + 11 and the jump to the end.
  Bar.MoveTo(2000);
  EXPECT_EQ(Bar.Changes, 3);
  EXPECT_EQ(Bar.GetPosition(), 100);
  Bar.Release(2000);
  EXPECT_FALSE(Bar.GetTracking());
  // Without tracking this move is ignored; otherwise it would take the position back to 0.
  Bar.MoveTo(M);
  EXPECT_EQ(Bar.GetPosition(), 100);
  EXPECT_EQ(Bar.Changes, 3);
  // Any release ends tracking.
  Bar.Press(M + 5);
  Bar.Release(M + 5, WM_MBUTTONUP);
  EXPECT_FALSE(Bar.GetTracking());
  EXPECT_EQ(MouseEvents, 0);
}

TEST(AdvTrackBarTest, BeforeTheFirstPaintAPressMapsTheWholeWidth) {
  TCountingTrackBar Bar;
  Bar.Press(32);
  // With a margin of 0 the span is 65 - 1 = 64 pixels, so pixel 32 is half way and gives position
  // 50.
  EXPECT_EQ(Bar.GetPosition(), MulDiv(32, 100, 64));
  EXPECT_EQ(Bar.GetThumbX(), 32);
  Bar.MoveTo(-3);
  EXPECT_EQ(Bar.GetPosition(), 0);
  Bar.MoveTo(64);
  EXPECT_EQ(Bar.GetPosition(), 100);
}

TEST(AdvTrackBarTest, AnEmptyRangeOrANarrowTrackNeverDivides) {
  {
    TCountingTrackBar Bar;
    // The minimum is 0 as well, so the range is empty and a division by Max - Min would be by
    // zero.
    Bar.SetMax(0);
    Bar.PaintOnBitmap();
    EXPECT_EQ(Bar.GetThumbX(), Bar.GetTrackMargin());
    Bar.Press(40);
    Bar.MoveTo(50);
    EXPECT_EQ(Bar.GetPosition(), 0);
    EXPECT_EQ(Bar.Changes, 0);
  }
  {
    TCountingTrackBar Bar;
    // With the margin still 0, a width of 1 leaves a span of 1 - 0 - 1 = 0, the divisor when a
    // pixel is mapped to a position.
    Bar.SetWidth(1);
    Bar.Press(0);
    Bar.MoveTo(5);
    EXPECT_EQ(Bar.GetPosition(), 0);
    EXPECT_EQ(Bar.Changes, 0);
    // Painted, the track is narrower than two margins.
    Bar.SetPosition(70);
    Bar.SetWidth(6);
    Bar.PaintOnBitmap();
    EXPECT_EQ(Bar.GetThumbX(), Bar.GetTrackMargin());
    // No release has come since the press above, so this move reaches the tracking code with the
    // narrow track and must leave 70 alone.
    Bar.MoveTo(3);
    EXPECT_EQ(Bar.GetPosition(), 70);
    EXPECT_EQ(Bar.Changes, 0);
  }
}

TEST(AdvTrackBarTest, TheWidestRangeMapsWithoutOverflow) {
  TCountingTrackBar Bar;
  // The full range spans 4294967295 values, more than an int32_t holds, so the differences between
  // limits and position need a wider type.
  Bar.SetMin(std::numeric_limits<int32_t>::min());
  Bar.SetMax(std::numeric_limits<int32_t>::max());
  Bar.SetPosition(std::numeric_limits<int32_t>::max());
  Bar.PaintOnBitmap();
  EXPECT_EQ(Bar.GetThumbX(), 65 - Bar.GetTrackMargin() - 1);
  Bar.Press(0);
  EXPECT_EQ(Bar.GetPosition(), std::numeric_limits<int32_t>::min());
  Bar.MoveTo(64);
  EXPECT_EQ(Bar.GetPosition(), std::numeric_limits<int32_t>::max());
}

TEST(AdvTrackBarTest, RedrawIsDroppedInsideItsOwnOnChange) {
  TCountingTrackBar Bar;
  Bar.RedrawInChange = true;
  Bar.PaintOnBitmap();
  const int32_t Before = Bar.Invalidates;
  Bar.Press(30);
  EXPECT_EQ(Bar.Changes, 1);
  EXPECT_EQ(Bar.InvalidatesByRedraw, 0);
  // The tracking step's own repaint still happened.
  EXPECT_EQ(Bar.Invalidates, Before + 1);
  // Outside the handler Redraw repaints at once.
  Bar.Redraw();
  EXPECT_EQ(Bar.Invalidates, Before + 2);
  // One update comes from the press and one from the Redraw after it; the dropped call adds none.
  EXPECT_EQ(Bar.Updates, 2);
}

TEST(AdvTrackBarTest, ARaisingHandlerClearsTheInChangeFlag) {
  TCountingTrackBar Bar;
  Bar.RaiseInChange = true;
  Bar.PaintOnBitmap();
  // The exception passes through the mouse handling and Perform to the caller. If the flag stayed
  // set on that path, the Redraw below would be dropped.
  EXPECT_THROW(Bar.Press(30), std::runtime_error);
  const int32_t Before = Bar.Invalidates;
  Bar.Redraw();
  EXPECT_EQ(Bar.Invalidates, Before + 1);
}

TEST(AdvTrackBarTest, PaintingHandsTheTrackContentToOnPaintInterior) {
  TCountingTrackBar Bar;
  Bar.SetBounds(0, 0, 120, 24);
  Bar.SetPosition(25);
  Bar.SetColor(TColor(0xE0E0E0));
  struct TInterior {
    std::vector<TRect> Rects;
    TObject* Sender = nullptr;
    void Paint(TObject* S, TCanvas& Canvas, const TRect& R) {
      Sender = S;
      Rects.push_back(R);
      Canvas.GetBrush().SetColor(TColor(0x505050));
      Canvas.FillRect(R);
    }
  } Interior;
  Bar.OnPaintInterior = TPaintInteriorEvent(&Interior, &TInterior::Paint);
  TBitmap Bitmap;
  Bitmap.SetSize(120, 24);
  Bar.PaintTo(Bitmap.GetCanvas());

  TThemeServices& Themes = ThemeServices();
  // The same insets as for the default size: 120 - 3 = 117 on the right and 24 - 6 = 18 at the
  // bottom.
  const TRect Expected =
      Themes.GetElementContentRect(Bitmap.GetCanvas(), Themes.GetElementDetails(ttbTrack), Rect(3, 0, 117, 18));
  ASSERT_EQ(Interior.Rects.size(), 1u);
  EXPECT_EQ(Interior.Rects[0], Expected);
  EXPECT_EQ(Interior.Sender, &Bar);
  EXPECT_EQ(Bar.GetTrackMargin(), Expected.Left + 1);
  // The first paint placed the thumb.
  EXPECT_EQ(Bar.GetThumbX(), MulDiv(25, 120 - 2 * Bar.GetTrackMargin() - 1, 100) + Bar.GetTrackMargin());
  // The interior reached the target through the off-screen bitmap; the rest
  // is the control's colour.
  const auto Pixel = [&Bitmap](int32_t X, int32_t Y) { return Bitmap.GetScanLine(Y)[X] & 0xFFFFFF; };
  EXPECT_EQ(Pixel(Expected.Left + 1, Expected.Top + 1), 0x505050u);
  // Right and Bottom lie just outside the rectangle, so subtracting 1 gives the last filled pixel.
  EXPECT_EQ(Pixel(Expected.Right - 1, Expected.Bottom - 1), 0x505050u);
  // Column 1 is left of the track, which begins at 3, and row 21 is also below its bottom at 18,
  // so both show the background.
  EXPECT_EQ(Pixel(1, 1), 0xE0E0E0u);
  EXPECT_EQ(Pixel(1, 21), 0xE0E0E0u);
}

TEST(AdvTrackBarTest, AHelpRequestIsAnsweredWithTheHelpContext) {
  TCountingTrackBar Bar;
  Bar.SetHelpContext(4711);
  // Perform returns the message's result, which is how the help context gets back to the sender.
  EXPECT_EQ(Bar.Perform(WM_HELP, 0, PointToLParam(Point(1, 1))), 4711);
}

}  // namespace
