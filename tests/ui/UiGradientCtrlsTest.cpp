// The gradient curve editors without a display: geometry in backing pixels,
// the curve shapes, the press table, drags with their undo steps, and the
// painted pixels of a curve on a bitmap.

#include "ui/UiGradientCtrls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "controls/ControlSet.h"
#include "general/GenColor.h"
#include "general/OrvaneWinApi.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/Messages.h"
#include "tests/fractal/GradientTestSupport.h"
#include "ui/AnimCtrls.h"

namespace {

using TSegments = std::vector<TGradientBezierSegment>;

// Records whether a context request was swallowed.
class TTestRedCurve : public TGradientRedCurve {
public:
  // The base class handles the message first, so Result already holds its answer when it is
  // recorded.
  void WndProc(TMessage& Message) override {
    TGradientRedCurve::WndProc(Message);
    if (Message.Msg == WM_CONTEXTMENU) ContextResults.push_back(Message.Result);
  }
  void Inserted(TObject*) { ++Inserts; }
  int32_t Activation() { return MouseActivate(); }
  std::vector<LRESULT> ContextResults;
  int32_t Inserts = 0;
};

// A red curve 426 x 260 points at scale 1 (margin 13, curve 400 x 256: a node
// at position p with red r has its marker centre at (13 + p, 257 - r)).
class GradientCurveTest : public testing::Test {
protected:
  // Gradient belongs to Document, whose history the listener reads; Curve is declared last and so
  // is destroyed before the gradient it shows.
  GradientCurveTest() : Gradient(&Document), Listener(Gradient) {
    Controller.SetFrameCount(10);
    // Red is the low byte of a colour, so the three nodes have red 200, 80 and 200 at positions
    // 100, 200 and 300.
    SetColorNodes(Gradient, {{100, 0xC8C8C8}, {200, 0x000050}, {300, 0x0000C8}}, false);
    // Needed before any press: a click on an inactive list would only activate it.
    Gradient.GetColorItems()->SetActive(true);
    Curve.SetBounds(0, 0, 426, 260);
    Curve.SetGradient(&Gradient);
    Curve.OnInsert = TNotifyEvent(&Curve, &TTestRedCurve::Inserted);
    // Comes last, so that nothing from the set-up counts as history of a test.
    Listener.Log.clear();
  }
  TGradientColorItems* Items() { return Gradient.GetColorItems(); }
  TGradientColorNode* Node(int32_t I) { return Items()->GetNode(I); }
  std::vector<bool> Selection() {
    std::vector<bool> Result;
    for (int32_t I = 0; I < Items()->GetCount(); ++I) Result.push_back(Node(I)->GetSelected());
    return Result;
  }
  void Click(int32_t X, int32_t Y, TShiftState Shift = {}) {
    Curve.MouseDown(mbLeft, Shift, X, Y);
    Curve.MouseUp(mbLeft, Shift, X, Y);
  }
  // A plain left press at (X0, Y0), a move to (X1, Y1) with Shift, released
  // there unless Hold.
  void Drag(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, TShiftState Shift = {}, bool Hold = false) {
    // The press carries no shift keys, because Shift at that moment would select a range; here it
    // should only restrict the movement.
    Curve.MouseDown(mbLeft, {}, X0, Y0);
    TShiftState Moving = Shift;
    Moving.Include(ssLeft);
    Curve.MouseMove(Moving, X1, Y1);
    if (!Hold) Curve.MouseUp(mbLeft, Shift, X1, Y1);
  }
  // Undo steps made so far: each adds one history entry, later changes of
  // the same step update it.
  int32_t UndoSteps() {
    int32_t Steps = 0;
    // rfind with start 0 matches only at the beginning of the line, and the comparison adds 0 or
    // 1.
    for (const std::string& Line : Listener.History()) Steps += Line.rfind("HistoryAdd:", 0) == 0;
    return Steps;
  }

  TAnimationController Controller;
  TAnimationContainer Document{&Controller};
  TGradient Gradient;
  TGradientListener Listener;
  TTestRedCurve Curve;
};

TEST_F(GradientCurveTest, GeometryAtScaleOne) {
  EXPECT_EQ(Curve.GetMargin(), 13);
  // 426 less two margins of 13 leaves 400, so one point is one position at this scale.
  EXPECT_EQ(Curve.GetCurveWidth(), 400);
  EXPECT_EQ(Curve.GetCurveRight(), 413);
  EXPECT_EQ(Curve.GetNodeX(Node(0)), 113);
  EXPECT_EQ(Curve.XToPosition(113), 100);
  // Positions are clamped to 0 .. 399: x -50 would be -63 and x 5000 would be 4987.
  EXPECT_EQ(Curve.XToPosition(-50), 0);
  EXPECT_EQ(Curve.XToPosition(5000), 399);
  // The value is 257 - y, clamped to 0 .. 255: y 2 gives 255, y 258 would give -1 and y -400 would
  // give 657.
  EXPECT_EQ(Curve.YToValue(2), 255);
  EXPECT_EQ(Curve.YToValue(258), 0);
  EXPECT_EQ(Curve.YToValue(-400), 255);
  EXPECT_EQ(Curve.NodePoint(Node(0)), Point(113, 57));
  EXPECT_EQ(Curve.ColorAt(113), TColor(0xC8C8C8));
}

TEST_F(GradientCurveTest, ATinyCurveKeepsItsDivisorsPositive) {
  // One point less two margins would be a negative width; both dimensions are held at 1 so that
  // the conversions can divide by them.
  Curve.SetBounds(0, 0, 1, 1);
  EXPECT_EQ(Curve.GetCurveWidth(), 1);
  EXPECT_EQ(Curve.GetCurveHeight(), 1);
  // x 20 is 7 points past the margin, far beyond a width of 1, so the last position results.
  EXPECT_EQ(Curve.XToPosition(20), 399);
  EXPECT_EQ(Curve.YToValue(3), 0);
  TBitmap Bitmap;
  Bitmap.SetSize(1, 1);
  // Nothing is compared afterwards: painting at this size only has to finish.
  Curve.PaintTo(Bitmap.GetCanvas());
}

TEST(GradientHueCurveTest, HueScaleCoversDegreesZeroTo358) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0x0000FF}}, false);
  TGradientHueCurve Curve;
  Curve.SetBounds(0, 0, 426, 260);
  Curve.SetGradient(&G);
  G.GetColorItems()->SetActive(true);
  // A click in insert mode at the top gives value 255.
  Curve.SetInsertMode(true);
  // x 213 is position 200, and y 2 is the topmost value.
  Curve.MouseDown(mbLeft, {}, 213, 2);
  Curve.MouseUp(mbLeft, {}, 213, 2);
  // Stops the test here if nothing was inserted, since node 1 is read next.
  ASSERT_EQ(G.GetColorItems()->GetCount(), 2);
  TGradientColorNode* Inserted = G.GetColorItems()->GetNode(1);
  // 255 x 360 / 256 is 358.6, cut to 358. The way back gives 254.6, cut to 254, so the node is
  // drawn at y 3, one point below the click.
  EXPECT_EQ(Inserted->GetChannel(gcHue), 358);
  // Read back: 358 x 256 / 360.
  EXPECT_EQ(Curve.NodePoint(Inserted).Y, (255 - 254) * 256 / 256 + 2);
}

// --- curve shapes ---------------------------------------------------------------------

struct TShapeCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* Name;
  std::vector<TPoint> Points;
  // Order counts: the pair that wraps round the edge comes first, as a left and a right copy,
  // followed by the inner pairs from left to right.
  TSegments Expected;
};

class GradientCurveShapeTest : public testing::TestWithParam<TShapeCase> {};

TEST_P(GradientCurveShapeTest, ControlPointsAreTheHandComputedOnes) {
  // 400 is the width after which the curve repeats: a last node at 350 also appears at -50, and a
  // first node at 50 also at 450.
  EXPECT_EQ(GradientCurveSegments(GetParam().Points, 400), GetParam().Expected);
}

// Control points lie at thirds of the distance in x, cut to whole pixels: from 50 to 150 they are
// at 83 and 116. The cases differ mainly in how the control heights follow the neighbouring nodes.
INSTANTIATE_TEST_SUITE_P(
    Cases, GradientCurveShapeTest,
    testing::Values(
        // The falling middle pair gets an eased first control height, the
        // rising tail an eased second one.
        TShapeCase{"Monotone",
                   {{50, 250}, {150, 150}, {250, 50}, {350, 100}},
                   {{Point(-50, 100), Point(-16, 137), Point(16, 250), Point(50, 250)},
                    {Point(350, 100), Point(383, 137), Point(416, 250), Point(450, 250)},
                    {Point(50, 250), Point(83, 250), Point(116, 200), Point(150, 150)},
                    {Point(150, 150), Point(183, 100), Point(216, 50), Point(250, 50)},
                    {Point(250, 50), Point(283, 50), Point(316, 63), Point(350, 100)}}},
        // A peak keeps the node heights; the wrapping pair's left copy
        // truncates negative thirds toward zero.
        TShapeCase{"Peak",
                   {{100, 200}, {200, 20}, {300, 200}},
                   {{Point(-100, 200), Point(-33, 200), Point(33, 200), Point(100, 200)},
                    {Point(300, 200), Point(366, 200), Point(433, 200), Point(500, 200)},
                    {Point(100, 200), Point(133, 200), Point(166, 20), Point(200, 20)},
                    {Point(200, 20), Point(233, 20), Point(266, 200), Point(300, 200)}}},
        TShapeCase{"WrappingPair",
                   {{20, 100}, {380, 60}},
                   {{Point(-20, 60), Point(-6, 60), Point(6, 100), Point(20, 100)},
                    {Point(380, 60), Point(393, 60), Point(406, 100), Point(420, 100)},
                    {Point(20, 100), Point(140, 100), Point(260, 60), Point(380, 60)}}},
        // Equal x: that pair draws nothing.
        TShapeCase{"EqualX",
                   {{100, 10}, {100, 200}, {300, 50}},
                   {{Point(-100, 50), Point(-33, 19), Point(33, 10), Point(100, 10)},
                    {Point(300, 50), Point(366, 19), Point(433, 10), Point(500, 10)},
                    {Point(100, 200), Point(166, 200), Point(233, 81), Point(300, 50)}}},
        TShapeCase{"OneNodeIsFlat",
                   {{100, 50}},
                   {{Point(-300, 50), Point(-166, 50), Point(-33, 50), Point(100, 50)},
                    {Point(100, 50), Point(233, 50), Point(366, 50), Point(500, 50)}}},
        TShapeCase{"Empty", {}, {}}),
    [](const testing::TestParamInfo<TShapeCase>& Info) { return std::string(Info.param.Name); });

TEST(GradientCurvePolylineTest, WrapsAroundTheWidth) {
  // A single node is joined to its own copies one width to either side, 100 - 400 and 100 + 400,
  // which gives a flat line.
  EXPECT_EQ(GradientCurvePolyline({{100, 50}}, 400), (std::vector<TPoint>{{-300, 50}, {100, 50}, {500, 50}}));
  // Only the outer nodes are copied: the last one to 380 - 400 = -20 and the first one to 20 + 400
  // = 420.
  EXPECT_EQ(GradientCurvePolyline({{20, 1}, {380, 2}}, 400),
            (std::vector<TPoint>{{-20, 2}, {20, 1}, {380, 2}, {420, 1}}));
  EXPECT_TRUE(GradientCurvePolyline({}, 400).empty());
}

// --- the dotted curve -------------------------------------------------------------------

void ExpectDots(const std::vector<TGradientDot>& Actual, const std::vector<TGradientDot>& Expected) {
  // A fatal check, so the loop never indexes past the shorter list. It leaves this helper only;
  // the calling test goes on.
  ASSERT_EQ(Actual.size(), Expected.size());
  for (size_t I = 0; I < Expected.size(); ++I) {
    EXPECT_NEAR(Actual[I].X, Expected[I].X, 1e-9) << "dot " << I;
    EXPECT_NEAR(Actual[I].Y, Expected[I].Y, 1e-9) << "dot " << I;
  }
}

// Dots lie at path lengths 1, 3, 5 and so on, shifted by half a pixel to the centre. On the corner
// path of length 3 + 4, lengths 1 and 3 fall on the level part, and 5 and 7 on the upright part at
// y 2 and 4.
TEST(GradientCurveDotsTest, EveryTwoPixelsFromOneInOnPixelCentres) {
  // Length 10 from the centre of pixel (10, 5): whole pixels 11, 13 .. 19.
  ExpectDots(GradientPolylineDots({{10, 5}, {20, 5}}),
             {{11.5, 5.5}, {13.5, 5.5}, {15.5, 5.5}, {17.5, 5.5}, {19.5, 5.5}});
  // A polyline is one path: the pattern goes on round the corner.
  ExpectDots(GradientPolylineDots({{0, 0}, {3, 0}, {3, 4}}), {{1.5, 0.5}, {3.5, 0.5}, {3.5, 2.5}, {3.5, 4.5}});
  // Each segment starts the pattern again.
  ExpectDots(GradientCurveDots({{Point(0, 0), Point(1, 0), Point(3, 0), Point(4, 0)},
                                {Point(0, 9), Point(1, 9), Point(3, 9), Point(4, 9)}}),
             {{1.5, 0.5}, {3.5, 0.5}, {1.5, 9.5}, {3.5, 9.5}});
  // A path without length has no place for a dot, whether it has one point or two equal ones.
  EXPECT_TRUE(GradientPolylineDots({{7, 7}}).empty());
  EXPECT_TRUE(GradientPolylineDots({{7, 7}, {7, 7}}).empty());
  EXPECT_TRUE(GradientCurveDots({}).empty());
}

TEST(GradientCurveDotsTest, ACurvedSegmentKeepsItsEndsAndSpacing) {
  // The end points are 100 apart in both directions, so the curve is at least 141 pixels long and
  // needs about 70 dots or more.
  const TGradientBezierSegment Segment = {Point(0, 100), Point(33, 100), Point(66, 0), Point(100, 0)};
  const std::vector<TGradientDot> Dots = GradientCurveDots({Segment});
  // Fatal, because front() and back() below need a dot to exist.
  ASSERT_GT(Dots.size(), 60u);
  // Two pixels of curve apart: chords a little shorter, never longer.
  for (size_t I = 1; I < Dots.size(); ++I) {
    // The straight distance between neighbours cannot exceed the 2 pixels of curve between them,
    // and falls below it where the curve bends.
    const double Chord = std::hypot(Dots[I].X - Dots[I - 1].X, Dots[I].Y - Dots[I - 1].Y);
    EXPECT_GT(Chord, 1.8) << I;
    EXPECT_LE(Chord, 2.0 + 1e-9) << I;
  }
  // The curve starts level, so one pixel along it the height has hardly changed from the centre of
  // row 100.
  EXPECT_NEAR(Dots.front().Y, 100.5, 0.1);
  // The last dot may stop up to one spacing short of the end, hence the wider tolerance.
  EXPECT_NEAR(Dots.back().Y, 0.5, 1.5);
  EXPECT_GT(Dots.back().X, 98.0);
}

// Drops the top byte, so comparisons look at the colour alone.
TAlphaColor BitmapPixel(const TDirectBitmap& Bitmap, int32_t X, int32_t Y) { return Bitmap.GetPixel(X, Y) & 0xFFFFFF; }

TEST(GradientDotRasterTest, DotsOverASoftShadowInsideTheAreaOnly) {
  constexpr TAlphaColor Grey = 0xFF808080, Red = 0xFF0000FF;
  TDirectBitmap Bitmap;
  Bitmap.SetSize(40, 30);
  Bitmap.FillPixels(Rect(0, 0, 40, 30), Grey);
  // A dotted row at y 10 (x 4 .. 16), a dot across a pixel edge, a dotted
  // column at the area's right edge (x 36), and dots far away or undefined.
  std::vector<TGradientDot> Dots;
  // The half puts each dot on a pixel centre. Even columns carry a dot and odd ones are gaps,
  // which is why columns 10 and 11 are checked below.
  for (int32_t X = 4; X <= 16; X += 2) Dots.push_back({X + 0.5, 10.5});
  Dots.push_back({24.0, 20.5});
  for (int32_t Y = 4; Y <= 26; Y += 2) Dots.push_back({36.5, Y + 0.5});
  // Coordinates like these must be dropped before they become pixel indexes. A NaN needs care,
  // since every ordered comparison with it is false.
  Dots.insert(Dots.end(), {{1000, 1000}, {std::nan(""), 5}, {-1000, -1000}});
  TGradientDotRaster Raster;
  // The right and bottom bounds are exclusive: columns 2 .. 37 may change, columns 1 and 38 may
  // not.
  Raster.Paint(Bitmap, Rect(2, 2, 38, 28), Dots, Red);
  // A dot on a pixel centre covers that pixel with the colour exactly; the
  // gaps between show no colour.
  EXPECT_EQ(BitmapPixel(Bitmap, 10, 10), Red & 0xFFFFFFu);
  // Equal channels show that no red got in; the value may still lie below 0x80, because the shadow
  // can darken the gap.
  const TRGBRec Gap = ColorToRGBRec(BitmapPixel(Bitmap, 11, 10));
  EXPECT_TRUE(Gap.Red == Gap.Green && Gap.Green == Gap.Blue && Gap.Red <= 0x80) << BitmapPixel(Bitmap, 11, 10);
  // One half way across a pixel edge half covers either pixel.
  for (int32_t X : {23, 24}) {
    // Half red over half grey gives about 0xBF in red and 0x40 in blue; the limits leave room for
    // rounding and shadow.
    const TRGBRec P = ColorToRGBRec(BitmapPixel(Bitmap, X, 20));
    EXPECT_GT(P.Red, 0xA0) << X;
    EXPECT_LT(P.Blue, 0x60) << X;
  }
  // The shadow: the grey darkened below the row (most 2 below it), less
  // above, not at all far away.
  const TRGBRec Below = ColorToRGBRec(BitmapPixel(Bitmap, 11, 12));
  EXPECT_TRUE(Below.Red == Below.Green && Below.Green == Below.Blue);
  EXPECT_LE(Below.Red, 0x7E);
  EXPECT_GT(Below.Red, 0x70);
  // Rows 8 and 12 are equally far from the dots at row 10, so the difference comes from the
  // shadow's downward offset.
  EXPECT_LE(Below.Red + 2, ColorToRGBRec(BitmapPixel(Bitmap, 11, 8)).Red);
  EXPECT_EQ(BitmapPixel(Bitmap, 10, 24), 0x808080u);
  // The column at the area's edge: its shadow stops there.
  EXPECT_EQ(BitmapPixel(Bitmap, 36, 20), Red & 0xFFFFFFu);
  // Column 37 is the last one inside the area and still gets shadow from the dots in column 36.
  EXPECT_LT(ColorToRGBRec(BitmapPixel(Bitmap, 37, 21)).Red, 0x80);
  for (int32_t Y = 0; Y < 30; ++Y) {
    EXPECT_EQ(BitmapPixel(Bitmap, 38, Y), 0x808080u) << Y;
    EXPECT_EQ(BitmapPixel(Bitmap, 1, Y), 0x808080u) << Y;
  }
  // Nothing of this paint stays behind for the next.
  Bitmap.FillPixels(Rect(0, 0, 40, 30), Grey);
  Raster.Paint(Bitmap, Rect(2, 2, 38, 28), {}, Red);
  for (int32_t Y = 0; Y < 30; ++Y)
    for (int32_t X = 0; X < 40; ++X) ASSERT_EQ(BitmapPixel(Bitmap, X, Y), 0x808080u) << X << "," << Y;
}

// --- presses ----------------------------------------------------------------------------

TEST_F(GradientCurveTest, PressOnEmptySpaceClearsTheSelection) {
  Node(0)->SetSelected(true);
  Node(2)->SetSelected(true);
  // This is position 147 at value 107, away from all three markers.
  Curve.MouseDown(mbLeft, {}, 160, 150);
  EXPECT_EQ(Curve.GetDragState(), gdPressedEmpty);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false}));
  Curve.MouseUp(mbLeft, {}, 160, 150);
  // A plain click outside insert mode must not add a node.
  EXPECT_EQ(Items()->GetCount(), 3);
}

TEST_F(GradientCurveTest, CtrlOnANodeWithAnotherSelectedToggles) {
  Node(0)->SetSelected(true);
  // Three points right and two below the marker's centre at (213, 177) still count as a hit on
  // node 1.
  Click(213 + 3, 257 - 0x50 + 2, {ssCtrl});
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false}));
  // The second Ctrl click takes node 1 out again and leaves node 0 selected.
  Click(213, 257 - 0x50, {ssCtrl});
  EXPECT_EQ(Selection(), (std::vector<bool>{true, false, false}));
  // On a marker Ctrl toggles; only on empty space does it insert.
  EXPECT_EQ(Items()->GetCount(), 3);
}

TEST_F(GradientCurveTest, InsertModeDeletesTheOnlySelectedNodeAndSelectsBesideOthers) {
  Curve.SetInsertMode(true);
  Node(1)->SetSelected(true);
  // Node 1 is the sole selected node, so clicking it in insert mode removes it.
  Click(213, 257 - 0x50);
  ASSERT_EQ(Items()->GetCount(), 2);
  EXPECT_EQ(Listener.History().back(), "HistoryAdd:Delete Gradient Points");
  // With another node selected the click selects instead of deleting.
  Node(0)->SetSelected(true);
  // After the deletion the node at position 300 has index 1, and its red of 200 puts it at y 57.
  Click(313, 257 - 0xC8);
  EXPECT_EQ(Items()->GetCount(), 2);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true}));
}

TEST_F(GradientCurveTest, InsertTakesThePointsValueAndFiresOnlyInInsertMode) {
  // x 163 is position 150 and y 57 is red 200. The new node sorts in between positions 100 and
  // 200, so it gets index 1.
  Click(163, 57, {ssCtrl});
  ASSERT_EQ(Items()->GetCount(), 4);
  EXPECT_EQ(Node(1)->GetPosition(), 150);
  EXPECT_EQ(Node(1)->GetChannel(gcRed), 200);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, false}));
  // Ctrl inserts outside insert mode too, but then OnInsert stays silent.
  EXPECT_EQ(Curve.Inserts, 0);
  EXPECT_EQ(Listener.History(), (std::vector<std::string>{"HistoryAdd:Insert Gradient Point"}));
  Curve.SetInsertMode(true);
  Node(1)->SetSelected(false);
  // x 363 is position 350 and y 157 is red 100; behind all the others, the node gets index 4.
  Click(363, 157);
  ASSERT_EQ(Items()->GetCount(), 5);
  EXPECT_EQ(Node(4)->GetChannel(gcRed), 100);
  EXPECT_EQ(Curve.Inserts, 1);
}

TEST_F(GradientCurveTest, ShiftSelectsTheRangeFromTheAnchor) {
  // A plain click selects node 2 alone and makes it the anchor.
  Click(313, 57);
  EXPECT_EQ(Curve.GetAnchorIndex(), 2);
  // The range runs from anchor 2 to node 0, and the clicked node becomes the new anchor.
  Click(113, 57, {ssShift});
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(Curve.GetAnchorIndex(), 0);
  // The range now starts at 0 and ends at 1. It replaces the former selection, so node 2 drops
  // out.
  Click(213, 257 - 0x50, {ssShift});
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false}));
}

TEST_F(GradientCurveTest, AnInactiveListOnlyBecomesActive) {
  Items()->SetActive(false);
  // The same Ctrl click inserts a node when the list is active; here it is used up by the
  // activation.
  Click(163, 57, {ssCtrl});
  EXPECT_TRUE(Items()->GetActive());
  EXPECT_EQ(Items()->GetCount(), 3);
}

// --- drags ------------------------------------------------------------------------------

TEST_F(GradientCurveTest, ANonAnimatedNodeStopsAtTheStart) {
  // The pointer ends 150 to the left, which would be position -50; the position is held at 0.
  Drag(113, 57, 113 - 150, 57);
  EXPECT_EQ(Node(0)->GetPosition(), 0);
  EXPECT_EQ(Node(0)->GetChannel(gcRed), 200);
  EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(GradientCurveTest, AnAnimatedNodePassesTheEnd) {
  dynamic_cast<IAnimatedObject*>(Node(0)->GetOwnPosition())->SetAsText("100@#0LL100@#1600");
  // Position -50 wraps round the width of 400 to 350 instead of being clamped.
  Drag(113, 57, 113 - 150, 57);
  // The list is ordered by position, so the node now follows those at 200 and 300; its owned index
  // stays 0.
  TGradientNode* Moved = Items()->GetNode(2);
  EXPECT_EQ(Moved->GetPosition(), 350);
  EXPECT_EQ(Moved->GetOwnedIndex(), 0);
}

TEST_F(GradientCurveTest, ShiftKeepsTheLargerAxisAndVerticalOnTies) {
  // 30 across beats 10 up, so only the position changes, from 300 to 270.
  Drag(313, 57, 313 - 30, 57 - 10, {ssShift});
  EXPECT_EQ(Node(2)->GetPosition(), 270);
  EXPECT_EQ(Node(2)->GetChannel(gcRed), 200);
  // 20 across equals 20 up. The tie goes to the vertical, and red rises from 200 to 220.
  Drag(270 + 13, 57, 270 + 13 + 20, 57 - 20, {ssShift});
  EXPECT_EQ(Node(2)->GetPosition(), 270);
  EXPECT_EQ(Node(2)->GetChannel(gcRed), 220);
}

TEST_F(GradientCurveTest, EachDragIsOneUndoStep) {
  Curve.MouseDown(mbLeft, {}, 113, 57);
  Curve.MouseMove({ssLeft}, 123, 57);
  Curve.MouseMove({ssLeft}, 133, 47);
  // The release counts as a last move: 143 is 30 right of the press, giving position 130, though
  // the last move event only reached 120.
  Curve.MouseUp(mbLeft, {}, 143, 47);
  EXPECT_EQ(Node(0)->GetPosition(), 130);
  EXPECT_EQ(Node(0)->GetChannel(gcRed), 210);
  // The new drag starts from the marker's new centre, 13 + 130 across and 257 - 210 down.
  Drag(143, 47, 153, 47);
  EXPECT_EQ(Node(0)->GetPosition(), 140);
  // Two drags make two entries, however many moves each of them had.
  EXPECT_EQ(UndoSteps(), 2);
}

TEST_F(GradientCurveTest, ARightClickMidDragRestoresAndShowsNoMenu) {
  Node(1)->SetSelected(true);
  // Hold leaves the button down, so the right click below arrives in the middle of the drag.
  Drag(213, 257 - 0x50, 263, 100, {}, true);
  // Makes sure the node really moved, 200 + 50, before its return is checked.
  ASSERT_EQ(Node(1)->GetPosition(), 250);
  Curve.Perform(WM_RBUTTONDOWN, 0, 0);
  // Releasing the right button leads to WM_CONTEXTMENU, which TTestRedCurve records.
  Curve.Perform(WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(Curve.GetDragState(), gdIdle);
  // Both coordinates have to return, since the drag had changed position and value.
  EXPECT_EQ(Node(1)->GetPosition(), 200);
  EXPECT_EQ(Node(1)->GetChannel(gcRed), 0x50);
  // Result 1 marks the request as handled, so no menu opens over the cancelled drag.
  EXPECT_EQ(Curve.ContextResults, (std::vector<LRESULT>{1}));
  // Idle, the request goes on to the menus (none here: not taken).
  Curve.Perform(WM_RBUTTONDOWN, 0, 0);
  Curve.Perform(WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(Curve.ContextResults, (std::vector<LRESULT>{1, 0}));
}

TEST_F(GradientCurveTest, ARectangleSelectsTheNodesWithinThreePoints) {
  // From empty space above node 0 to 3 points short of node 1's centre.
  Drag(100, 20, 213 - 2, 257 - 0x50 + 10, {}, true);
  // The rectangle ends at x 211, 2 short of node 1's centre at 213 and so within reach. Selection
  // follows the rectangle while the button is still down.
  EXPECT_FALSE(IsRectEmpty(Curve.GetRubberBand()));
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false}));
  // Released at x 209, 4 short of the centre, so the final rectangle loses node 1 again.
  Curve.MouseUp(mbLeft, {}, 213 - 4, 257 - 0x50 + 10);
  EXPECT_EQ(Selection(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(IsRectEmpty(Curve.GetRubberBand()));
}

// --- the eyedropper ---------------------------------------------------------------------

class TColorPicks : public TObject {
public:
  // Writes the action and the colour as decimal numbers: a pure red of 0xC8 reads as 200.
  void Color(TEyedropAction Action, TColor Color, void*) {
    Lines.push_back(std::to_string(Action) + " " + std::to_string(Color));
  }
  std::vector<std::string> Lines;
};

TEST_F(GradientCurveTest, WhileAColourIsPickedTheCurveDeliversColoursAndEditsNothing) {
  TColorPicks Picks;
  // Picking is a state of the shared eyedropper, not of this curve.
  GetEyedropper()->EyedropColor(TEyedropColorEvent(&Picks, &TColorPicks::Color), nullptr);
  Picks.Lines.clear();
  // EyedropAt takes screen coordinates. x 313 is position 300, whose colour is 0x0000C8.
  EXPECT_TRUE(Curve.EyedropAt(Curve.ClientToScreen(Point(313, 100))));
  // 3 is MA_NOACTIVATE, which leaves the focus where it was.
  EXPECT_EQ(Curve.Activation(), 3) << "a pick does not activate the window";
  // The press hits node 0's marker, which would otherwise select the node and start a drag.
  Curve.MouseDown(mbLeft, {}, 113, 57);
  EXPECT_EQ(Curve.GetDragState(), gdIdle);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false}));
  // The release delivers the final colour; x 213 is position 200 with colour 0x000050, or 80.
  Curve.MouseUp(mbLeft, {}, 213, 100);
  ASSERT_GE(Picks.Lines.size(), 2u);
  // Track (1) the colour at position 300, click (2) that at 200.
  EXPECT_EQ(Picks.Lines[0], "1 200");
  EXPECT_EQ(Picks.Lines[1], "2 80");
  // The eyedropper outlives this test, so picking must end before the objects that listen to it
  // go.
  GetEyedropper()->Stop();
  EXPECT_FALSE(Curve.EyedropAt(Curve.ClientToScreen(Point(313, 100))));
}

// --- pixels -------------------------------------------------------------------------------

TAlphaColor PixelAt(TBitmap& Bitmap, int32_t X, int32_t Y) {
  // Reads the scan line as 32-bit pixels, so the bitmap must have that format.
  return reinterpret_cast<const TAlphaColor*>(Bitmap.GetScanLine(Y))[X] & 0xFFFFFF;
}

TEST(GradientCurvePaintTest, CheckerboardDottedCurveShadowAndMarker) {
  TGradient G(nullptr);
  // Grey at red 200 between the nodes; transparent around position 0.
  SetColorNodes(G, {{100, 0xC8C8C8}, {300, 0xC8C8C8}}, false);
  // Opacity is 0 from position 350 round the edge to 50, which bares the checkerboard there, and
  // full from 100 to 300, where exact greys can be compared.
  SetOpacityNodes(G, {{50, 0}, {100, 255}, {300, 255}, {350, 0}}, false);
  G.GetColorItems()->SetActive(true);
  G.GetColorItems()->GetNode(0)->SetSelected(true);
  TGradientRedCurve Curve;
  Curve.SetBounds(0, 0, 426, 260);
  Curve.SetGradient(&G);
  TBitmap Bitmap;
  Bitmap.SetSize(426, 260);
  Curve.PaintTo(Bitmap.GetCanvas());

  // Checkerboard squares of 8 from (13, 2).
  EXPECT_EQ(PixelAt(Bitmap, 14, 3), 0xFFFFFFu);
  // x 22 is 9 right of 13 and so in the second square; one row of squares lower, at y 11, the two
  // colours swap.
  EXPECT_EQ(PixelAt(Bitmap, 22, 3), 0xC0C0C0u);
  EXPECT_EQ(PixelAt(Bitmap, 22, 11), 0xFFFFFFu);
  // The dotted red line at y 57 between the nodes, its shadow 2 right and 2
  // below darker than the grey background.
  int32_t Red = 0, Shadowed = 0;
  // Stays clear of the markers at x 113 and 313, whose bars would disturb the counts.
  for (int32_t X = 150; X < 280; ++X) {
    if (PixelAt(Bitmap, X, 57) == 0x0000FFu) ++Red;
    // Background without shadow is skipped, leaving only pixels that the shadow changed.
    if (PixelAt(Bitmap, X, 59) == 0xC8C8C8u) continue;
    const TRGBRec Shadow = ColorToRGBRec(PixelAt(Bitmap, X, 59));
    if (Shadow.Red < 0xC8 && Shadow.Red == Shadow.Green && Shadow.Green == Shadow.Blue) ++Shadowed;
  }
  // 130 columns with a dot on every second one give about 65. The limits rule out both a missing
  // line and a solid one.
  EXPECT_GT(Red, 20);
  EXPECT_LT(Red, 110);
  EXPECT_GT(Shadowed, 20);
  EXPECT_EQ(PixelAt(Bitmap, 200, 150), 0xC8C8C8u);
  // The selected node's white bar and square.
  EXPECT_EQ(PixelAt(Bitmap, 113, 150), 0xFFFFFFu);
  // Two points up and left of the marker's centre at (113, 57), inside its square but beside the
  // bar.
  EXPECT_EQ(PixelAt(Bitmap, 111, 55), 0xFFFFFFu);
  // Three points right of the centre the background shows again, so the bar is narrow.
  EXPECT_EQ(PixelAt(Bitmap, 116, 150), 0xC8C8C8u);
}

// Repaints write the background again only where the former curve and
// markers were, while the gradient's colours stay, and leave the curve area
// alone when nothing it shows changed: what they leave must be what a curve
// painting the same state for the first time shows.
TEST(GradientCurvePaintTest, RepaintsEqualAFirstPaintOfTheSameState) {
  TGradient G(nullptr);
  SetColorNodes(G, {{100, 0x000064}, {200, 0x0000C8}, {300, 0x000032}}, false);
  G.GetColorItems()->SetActive(true);
  G.GetColorItems()->GetNode(0)->SetSelected(true);
  TGradientRedCurve Curve;
  Curve.SetBounds(0, 0, 426, 260);
  Curve.SetGradient(&G);
  TBitmap Painted;
  Painted.SetSize(426, 260);
  Curve.PaintTo(Painted.GetCanvas());
  // Paints with a new curve that remembers no former paint. Gradient and colours are taken over
  // from the tested curve so that both show the same state.
  auto FirstPaint = [&] {
    TGradientRedCurve Fresh;
    Fresh.SetBounds(0, 0, 426, 260);
    Fresh.SetGradient(&G);
    Fresh.SetLineColor(Curve.GetLineColor());
    Fresh.SetNodeColor(Curve.GetNodeColor());
    TBitmap Bitmap;
    Bitmap.SetSize(426, 260);
    Fresh.PaintTo(Bitmap.GetCanvas());
    return Bitmap.GetImage().Pixels;
  };
  struct TStep {
    const char* Name;
    // A plain function pointer, so the steps cannot capture anything and get the gradient and
    // curve passed in.
    void (*Change)(TGradient&, TGradientRedCurve&);
  };
  const TStep Steps[] = {
      {"another node selected, the curve drawn in green",
       [](TGradient& G, TGradientRedCurve& C) {
         G.GetColorItems()->GetNode(0)->SetSelected(false);
         G.GetColorItems()->GetNode(2)->SetSelected(true);
         C.SetLineColor(clLime);
       }},
      {"nothing changed after that", [](TGradient&, TGradientRedCurve&) {}},
      {"unselected markers in another colour",
       [](TGradient&, TGradientRedCurve& C) { C.SetNodeColor(clBlue); }},
      {"the curve in red again", [](TGradient&, TGradientRedCurve& C) { C.SetLineColor(clRed); }},
      {"a node's colour changed", [](TGradient& G, TGradientRedCurve&) {
         G.GetColorItems()->GetNode(1)->SetColor(0x000010);
       }},
      {"nothing changed", [](TGradient&, TGradientRedCurve&) {}},
  };
  // One curve goes through all steps, so each repaint starts from what the step before left;
  // reordering them changes what is tested.
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Step.Change(G, Curve);
    Curve.PaintTo(Painted.GetCanvas());
    // Compared inside EXPECT_TRUE, so a failure does not print two whole pixel arrays.
    EXPECT_TRUE(Painted.GetImage().Pixels == FirstPaint());
  }
}

// One curve of each kind of scale painted after every edit of a sequence,
// at backing scales 1 and 2: each time its bitmap must be, pixel for pixel,
// that of a new curve painting the same state once.
std::unique_ptr<TGradientCurve> MakeCurve(int32_t Kind) {
  if (Kind == 0) return std::make_unique<TGradientRedCurve>();
  if (Kind == 1) return std::make_unique<TGradientLuminanceCurve>();
  return std::make_unique<TGradientOpacityCurve>();
}

double ScaleTwo(TControl*) { return 2; }

// The first pixel where the bitmaps differ, or "".
std::string FirstDifference(TDirectBitmap& A, TDirectBitmap& B) {
  // Sizes are compared first; otherwise the loops could read outside B.
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight())
    return "size " + std::to_string(A.GetWidth()) + "x" + std::to_string(A.GetHeight()) + " against " +
           std::to_string(B.GetWidth()) + "x" + std::to_string(B.GetHeight());
  for (int32_t Y = 0; Y < A.GetHeight(); ++Y)
    for (int32_t X = 0; X < A.GetWidth(); ++X)
      if (A.GetPixel(X, Y) != B.GetPixel(X, Y))
        return "at (" + std::to_string(X) + ", " + std::to_string(Y) + "): " + std::to_string(A.GetPixel(X, Y)) +
               " against " + std::to_string(B.GetPixel(X, Y));
  return "";
}

// The parameter is the backing scale, 1 or 2.
class GradientCurveRepaintTest : public testing::TestWithParam<int32_t> {
protected:
  void SetUp() override {
    // Installed in SetUp, before the test body creates or paints a curve. Former is needed to undo
    // it.
    if (GetParam() == 2) Former = SetBackingScaleSource(&ScaleTwo);
  }
  void TearDown() override {
    // The source is global, so left in place it would double the scale for the tests that follow.
    if (GetParam() == 2) SetBackingScaleSource(Former);
  }
  TBackingScaleSource Former = nullptr;
};

TEST_P(GradientCurveRepaintTest, EveryRepaintEqualsAFirstPaintOfTheSameState) {
  TGradient G(nullptr);
  // Enough nodes that an edit of one leaves most of the curve as it was.
  std::vector<TColorNodeSpec> Nodes;
  // Positions run from 10 to 10 + 28 x 13 = 374, within the 400 available. The mask keeps the
  // product, which outgrows 24 bits from the fourth node on, a valid colour.
  for (uint32_t I = 0; I < 14; ++I) Nodes.push_back({int32_t(10 + 28 * I), (I * 0x5A3C1F) & 0xFFFFFF});
  SetColorNodes(G, Nodes, true);
  SetOpacityNodes(G, {{40, 255}, {200, 30}, {330, 180}}, true);
  TGradientColorItems* Colors = G.GetColorItems();
  TGradientOpacityItems* Opacities = G.GetOpacityItems();
  Colors->SetActive(true);
  auto Move = [](TGradientNode* Node, int32_t Position) { Node->GetOwnPosition()->SetValue(Position); };
  // Looks the node up by index at each call, because moves, inserts and deletions change which
  // node has which index.
  auto Color = [&](int32_t I) { return static_cast<TGradientColorNode*>(Colors->GetNode(I)); };
  std::unique_ptr<TGradientCurve> Curves[3];
  for (int32_t K = 0; K < 3; ++K) {
    // All three curves show the same gradient, so each edit reaches every one of them.
    Curves[K] = MakeCurve(K);
    Curves[K]->SetBounds(0, 0, 300, 90);
    Curves[K]->SetGradient(&G);
  }
  struct TStep {
    const char* Name;
    std::function<void()> Change;
  };
  // Each step builds on the state left by those before it. The lambdas hold references to locals,
  // so they may only run inside this test.
  const std::vector<TStep> Steps = {
      {"the first paint", [] {}},
      {"nothing changed", [] {}},
      {"a node moved", [&] {
         // From 178 to 181: the node keeps its place between its neighbours at 150 and 206.
         Move(Color(6), 181);
         Color(6)->SetChannel(gcRed, 10);
       }},
      {"a node's colour changed", [&] { Color(8)->SetColor(0x2040A0); }},
      {"a selection toggled", [&] { Color(1)->SetSelected(true); }},
      {"all selected", [&] { Colors->SelectAll(); }},
      {"none selected", [&] { Colors->SelectNone(); }},
      {"a selected node at the top left, its marker over the frames", [&] {
         Move(Color(0), 0);
         Color(0)->SetColor(0xFFFFFF);
         Color(0)->SetSelected(true);
       }},
      {"that node away from the frames", [&] {
         // Repainting must also restore the frame pixels that the marker covered in the step
         // before.
         Move(Color(0), 6);
         Color(0)->SetColor(0x404040);
       }},
      {"a node at the bottom right", [&] {
         // 399 is the last position, which puts the marker against the right end, with colour 0 at
         // the bottom.
         Move(Color(13), 399);
         Color(13)->SetColor(0);
       }},
      {"the polyline", [&] { Colors->SetSmooth(false); }},
      {"a node moved on the polyline", [&] {
         // A small move from 122 to 125, so only the lines next to the node change.
         Move(Color(4), 125);
         Color(4)->SetChannel(gcRed, 240);
       }},
      {"the smooth curve again", [&] { Colors->SetSmooth(true); }},
      {"a node inserted", [&] { Color(Colors->InsertNode(260))->SetColor(0x8080FF); }},
      {"a node deleted", [&] { Colors->DeleteNode(9); }},
      {"a node past its neighbour", [&] { Move(Color(1), Color(2)->GetPosition() + 5); }},
      {"two nodes at one position", [&] { Move(Color(3), Color(2)->GetPosition()); }},
      {"the opacity list active", [&] { Opacities->SetActive(true); }},
      {"an opacity node moved and selected", [&] {
         // From 200 to 250, still between the opacity nodes at 40 and 330.
         Move(Opacities->GetNode(1), 250);
         static_cast<TGradientOpacityNode*>(Opacities->GetNode(1))->SetOpacity(90);
         Opacities->GetNode(1)->SetSelected(true);
       }},
      {"the colour list active again", [&] { Colors->SetActive(true); }},
      {"other line and node colours", [&] {
         for (auto& C : Curves) {
           C->SetLineColor(0x00A0A0);
           C->SetNodeColor(0xA000A0);
         }
       }},
      {"opacity shown", [&] {
         for (auto& C : Curves) C->SetShowOpacity(true);
       }},
      {"a node moved, the background staying grey", [&] {
         // Opacity is shown by now, so the move changes the curve while the background does not
         // follow the colours.
         Move(Color(5), Color(5)->GetPosition() + 7);
         Color(5)->SetChannel(gcRed, 200);
       }},
      {"resized", [&] {
         // A smaller size needs a new bitmap, and nothing remembered for the former size may be
         // used.
         for (auto& C : Curves) C->SetBounds(0, 0, 240, 70);
       }},
      {"disabled", [&] {
         for (auto& C : Curves) C->SetEnabled(false);
       }},
      {"enabled", [&] {
         for (auto& C : Curves) C->SetEnabled(true);
       }},
      {"one node left", [&] {
         while (Colors->GetCount() > 1) Colors->DeleteNode(0);
       }},
      {"no node", [&] { Colors->Clear(); }},
      {"a node again", [&] { Colors->InsertNode(100); }},
  };
  // Only receives the output. The comparison reads each curve's own bitmap, which at scale 2 has
  // more pixels than this one.
  TBitmap Target;
  Target.SetSize(300, 90);
  for (const TStep& Step : Steps) {
    Step.Change();
    for (int32_t K = 0; K < 3; ++K) {
      TGradientCurve& Curve = *Curves[K];
      Curve.PaintTo(Target.GetCanvas());
      std::unique_ptr<TGradientCurve> Fresh = MakeCurve(K);
      // The new curve must take over every property that a step changes; a step that sets another
      // property needs its line here as well.
      Fresh->SetBounds(0, 0, Curve.GetWidth(), Curve.GetHeight());
      Fresh->SetGradient(&G);
      Fresh->SetLineColor(Curve.GetLineColor());
      Fresh->SetNodeColor(Curve.GetNodeColor());
      Fresh->SetShowOpacity(Curve.GetShowOpacity());
      Fresh->SetEnabled(Curve.GetEnabled());
      Fresh->PaintTo(Target.GetCanvas());
      // An empty string means equal; otherwise the message names the first differing pixel with
      // the step and the curve.
      EXPECT_EQ(FirstDifference(Curve.GetBitmap(), Fresh->GetBitmap()), "") << Step.Name << ", curve " << K;
    }
  }
}

// Around the curve area and the scales a painted curve shows the frames as
// a curve without gradient does.
TEST_P(GradientCurveRepaintTest, AroundTheAreaAndScalesTheFramesStay) {
  TGradient G(nullptr);
  SetColorNodes(G, {{100, 0x000064}, {300, 0x0000C8}}, true);
  // Frames gets no gradient, so it draws only what surrounds the curve and the scales.
  TGradientRedCurve Curve, Frames;
  Curve.SetBounds(0, 0, 300, 90);
  Curve.SetGradient(&G);
  Frames.SetBounds(0, 0, 300, 90);
  TBitmap Target;
  Target.SetSize(300, 90);
  Curve.PaintTo(Target.GetCanvas());
  Frames.PaintTo(Target.GetCanvas());
  TDirectBitmap& A = Curve.GetBitmap();
  TDirectBitmap& B = Frames.GetBitmap();
  ASSERT_EQ(A.GetWidth(), B.GetWidth());
  const int32_t Scale = GetParam(), Width = A.GetWidth(), Height = A.GetHeight();
  // F is the width of a scale and Margin the start of the curve: 6 and 13 pixels at scale 1, 12
  // and 20 at scale 2.
  const int32_t F = 6 * Scale, Margin = 6 * Scale + 6 + Scale;
  int32_t Compared = 0;
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      const bool Inside = Y >= 2 && Y < Height - 2;
      // Leaves out the left scale, the curve and the right scale. At scale 1 and width 300 these
      // are columns 2 .. 7, 13 .. 286 and 292 .. 297.
      if (Inside && ((X >= 2 && X < 2 + F) || (X >= Margin && X < Width - Margin) ||
                     (X >= Width - F - 2 && X < Width - 2)))
        continue;
      ++Compared;
      ASSERT_EQ(A.GetPixel(X, Y), B.GetPixel(X, Y)) << X << ", " << Y;
    }
  // The two top and two bottom rows alone give 4 x Width, so more than that proves that columns
  // between the areas were compared too.
  EXPECT_GT(Compared, 4 * Width);
}

INSTANTIATE_TEST_SUITE_P(Scales, GradientCurveRepaintTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int32_t>& Info) {
                           // Gives the names Scale1 and Scale2.
                           return "Scale" + std::to_string(Info.param);
                         });

TEST(GradientCurvePaintTest, WithoutGradientOnlyFramesAndMessage) {
  TGradientOpacityCurve Curve;
  Curve.SetBounds(0, 0, 200, 60);
  TBitmap Bitmap;
  Bitmap.SetSize(200, 60);
  Curve.PaintTo(Bitmap.GetCanvas());
  // clBtnFace is a system colour index, so it is resolved to real channels before comparing with
  // pixels.
  const TColor Face = ColorToRGB(clBtnFace) & 0xFFFFFF;
  EXPECT_EQ(PixelAt(Bitmap, 100, 30), Face);
  // The left edge belongs to the frame and so differs from the plain face.
  EXPECT_NE(PixelAt(Bitmap, 0, 30), Face);
  // Ctrl on empty space would insert a node; without a gradient the press must be ignored.
  Curve.MouseDown(mbLeft, {ssCtrl}, 100, 30);
  EXPECT_EQ(Curve.GetDragState(), gdIdle);
}

// --- the key panel ----------------------------------------------------------------------

class TImageRecordingCanvas : public TCanvas {
public:
  // Notes where each image would go and draws nothing, so no key image has to be compared.
  void DrawImage(const TRect& Dest, const TBitmapImage&, const TRect&) override { Corners.push_back(Point(Dest.Left, Dest.Top)); }
  std::vector<TPoint> Corners;
};

TEST(GradientKeyPanelTest, MarksKeysAtTheNodesAndRecordingOnTop) {
  StartControlSet();
  StartAnimCtrls();
  TAnimationController Controller;
  Controller.SetFrameCount(10);
  TAnimationContainer Document(&Controller);
  TGradient G(&Document);
  SetColorNodes(G, {{100, 0xFF}, {300, 0xFF00}}, false);
  // Only node 0 gets an animated position, so only it should show a key.
  dynamic_cast<IAnimatedObject*>(G.GetColorItems()->GetNode(0)->GetOwnPosition())->SetAsText("100@#0LL100@#1600");
  TGradientKeyPanel Panel;
  // The height before any bounds are set, which the vertical centring below relies on.
  EXPECT_EQ(Panel.GetHeight(), 11);
  Panel.SetBounds(0, 0, 426, 11);
  Panel.SetItems(G.GetColorItems());
  TImageRecordingCanvas Keys;
  Panel.PaintTo(Keys);
  // Half the 7-point image left of the node's x; (11 - 9) / 2 from the top.
  EXPECT_EQ(Keys.Corners, (std::vector<TPoint>{{110, 1}}));
  // Recording concerns every node, animated or not.
  Controller.SetAnimate(true);
  TImageRecordingCanvas Recording;
  Panel.PaintTo(Recording);
  // The key of node 0 comes first, followed by a recording mark at both nodes: 113 - 3 = 110,
  // drawn over the key, and 313 - 3 = 310.
  EXPECT_EQ(Recording.Corners, (std::vector<TPoint>{{110, 1}, {110, 1}, {310, 1}}));
}

}  // namespace
