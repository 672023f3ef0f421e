#include "ui/UiTimelineView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCtrls.h"
#include "controls/ControlSet.h"
#include "fractal/FracLayer.h"
#include "platform/graphics/Graphics.h"
#include "tests/ui/UiTimelineTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiTimelineTree.h"

// The timeline view and ruler made without a window: geometry from their
// bounds and stored scroll positions, painting onto bitmaps.

namespace {

// A row whose keys span First .. Last (no keys: Last below First).
class TTimelineSpanNode : public TTimelineNode, public IAnimatedRange {
public:
  explicit TTimelineSpanNode(int32_t First = 1, int32_t Last = 0) : TTimelineNode(0), First(First), Last(Last) {}
  std::string GetCaption() override { return "span"; }
  IAnimatedRange* GetRange() override { return this; }
  void ClearKeys() override {}
  int32_t GetFirstKeyFrame() override { return First; }
  int32_t GetLastKeyFrame() override { return Last; }
  void ScaleKeys(int32_t, int32_t, int32_t, int32_t) override {}
  int32_t First, Last;
};

// A view Width x Height over 100 frames at 3 pixels a frame whose row 0
// spans Root's keys.
struct TTimelineViewFixture {
  explicit TTimelineViewFixture(int32_t Width, int32_t Height = 200, int32_t Rows = 1) {
    View.SetBounds(0, 0, Width, Height);
    View.SetFrameCount(100);
    View.SetRowCount(Rows);
    View.SetRow(0, &Root);
  }
  TTimelineSpanNode Root;
  TTimelineView View;
};

}  // namespace

TEST(UiTimelineViewAxis, FramesMapToContentPixelsFromTheOrigin) {
  struct TCase {
    const char* Name;
    int32_t First, Last, Width, Frame, ContentX;
    int64_t Range;
  };
  const TCase Cases[] = {
      {"frame 1 at the margin", 1, 0, 300, 1, 120, 537},
      {"frame 100: 120 + 297", 1, 0, 300, 100, 417, 537},
      {"a wide client sets the range", 1, 0, 600, 100, 417, 601},
      {"a key at -5 moves frame 1 by MulDiv(6, 3072, 1024)", -5, 50, 300, 1, 138, 555},
      {"the key itself at the margin", -5, 50, 300, -5, 120, 555},
      {"a first key at 1 keeps the origin", 1, 50, 300, 1, 120, 537},
      {"a first key at 2 moves nothing", 2, 50, 300, 1, 120, 537},
      {"a key past the end extends the range", 10, 150, 300, 150, 567, 687},
  };
  for (const TCase& Case : Cases) {
    TTimelineViewFixture F(Case.Width);
    F.Root.First = Case.First;
    F.Root.Last = Case.Last;
    EXPECT_EQ(F.View.FrameToContentX(Case.Frame), Case.ContentX) << Case.Name;
    EXPECT_EQ(F.View.GetHorizontalRange(), Case.Range) << Case.Name;
    F.View.SetHorizontalPosition(35);
    EXPECT_EQ(F.View.FrameToClientX(Case.Frame), Case.ContentX - 35) << Case.Name;
    for (const int32_t Frame : {Case.First, 1, 37, 100})
      EXPECT_EQ(F.View.ClientXToFrame(F.View.FrameToClientX(Frame)), Frame) << Case.Name << " " << Frame;
  }
  TTimelineView Empty;
  Empty.SetBounds(0, 0, 300, 100);
  Empty.SetFrameCount(100);
  EXPECT_EQ(Empty.GetHorizontalRange(), 0) << "no rows";
  EXPECT_EQ(Empty.GetOriginFrame(), 1);
}

TEST(UiTimelineViewAxis, RowsAreHitAwayFromTheirBorders) {
  struct TCase {
    int32_t Y, Position, Row;
  };
  // Rows of 18 pixels, 3 of them.
  const TCase Cases[] = {{-1, 0, -1}, {0, 0, -1},  {1, 0, -1},  {2, 0, 0},   {15, 0, 0},  {16, 0, -1},
                         {19, 0, -1}, {20, 0, 1},  {51, 0, 2},  {52, 0, -1}, {54, 0, -1}, {8, 10, -1},
                         {12, 10, 1}, {-9, 10, -1}, {100, 0, -1}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(TimelineRowAt(Case.Y, Case.Position, 18, 3), Case.Row) << Case.Y << " at " << Case.Position;
  EXPECT_EQ(TimelineRowAt(5, 0, 0, 3), -1) << "no height";

  TTimelineViewFixture F(300, 100, 5);
  F.View.SetRowHeight(20);
  EXPECT_EQ(F.View.GetVertScrollBar().GetRange(), 100);
  F.View.SetVerticalPosition(30);
  EXPECT_EQ(F.View.RowAt(0), 1);
  EXPECT_EQ(F.View.RowTop(2), 10);
  EXPECT_EQ(F.View.RowAt(9), -1);
}

TEST(UiTimelineViewAxis, RowCountsClearRowsAndFindTheCurrentOneAgain) {
  TTimelineSpanNode A, B;
  TTimelineView View;
  View.SetBounds(0, 0, 300, 100);
  View.SetFrameCount(100);
  EXPECT_EQ(View.GetHorzScrollBar().GetRange(), 0);
  // Empty to non-empty: the range and the frames centred (297 pixels of
  // frames do not fit into 300 - 32: frame 1 at 16).
  View.SetRowCount(3);
  EXPECT_EQ(View.GetHorzScrollBar().GetRange(), 537);
  EXPECT_EQ(View.FrameToClientX(1), 16);
  View.SetRow(0, &A);
  View.SetRow(2, &B);
  A.SetSelection(tsRow);
  View.SetCurrentRow(2);
  EXPECT_EQ(View.GetCurrentRow(), 2);
  EXPECT_EQ(B.GetSelection(), tsRow) << "the current row is selected as a whole";
  EXPECT_EQ(A.GetSelection(), UiTimelineTree::tsNone) << "the others are cleared";

  // The same count keeps the rows; the current row is found again by its
  // node.
  View.SetRowCount(3);
  EXPECT_EQ(View.GetCurrentRow(), -1);
  EXPECT_EQ(View.GetRow(2), &B);
  View.SetRow(1, &B);
  EXPECT_EQ(View.GetCurrentRow(), 1);
  // A new count clears every row.
  View.SetRowCount(4);
  EXPECT_EQ(View.GetCurrentRow(), -1);
  EXPECT_EQ(View.GetRow(0), nullptr);
  EXPECT_EQ(View.GetRow(1), nullptr);
  EXPECT_EQ(View.GetRow(4), nullptr);
  View.SetRow(3, &B);
  EXPECT_EQ(View.GetCurrentRow(), 3);

  // Row 0 decides the extent of the axis.
  A.First = 10;
  A.Last = 150;
  View.SetRow(0, &A);
  EXPECT_EQ(View.GetHorzScrollBar().GetRange(), 447 + 240);
  View.SetRow(1, &A);
  EXPECT_EQ(View.GetLastFrame(), 150);

  View.SetRowCount(0);
  EXPECT_EQ(View.GetHorzScrollBar().GetRange(), 0);
  EXPECT_EQ(View.GetVertScrollBar().GetRange(), 0);
}

TEST(UiTimelineViewAxis, TheRulerStaysAboveTheViewAndPansIt) {
  TWinControl Panel(nullptr);
  Panel.SetBounds(0, 0, 500, 400);
  auto* View = new TTimelineView(&Panel);
  View->SetParent(&Panel);
  auto* Ruler = new TTimelineRuler(View);
  Ruler->SetParent(&Panel);
  EXPECT_EQ(View->GetRuler(), Ruler);
  EXPECT_EQ(Ruler->GetCursor(), -25);
  EXPECT_EQ(Ruler->GetHelpContext(), 3715);
  Ruler->SetBounds(0, 0, 100, 30);
  View->SetBounds(40, 30, 300, 200);
  EXPECT_EQ(Ruler->GetLeft(), 40);
  EXPECT_EQ(Ruler->GetWidth(), 300);
  EXPECT_EQ(Ruler->GetTop(), 0);

  View->SetFrameCount(100);
  TTimelineSpanNode Root;
  View->SetRowCount(1);
  View->SetRow(0, &Root);
  View->SetHorizontalPosition(50);
  Ruler->MouseDown(mbLeft, {}, 100, 10);
  EXPECT_TRUE(Ruler->GetPanning());
  Ruler->MouseMove({ssLeft}, 80, 10);
  EXPECT_EQ(View->GetHorizontalPosition(), 70);
  Ruler->MouseMove({ssLeft}, 90, 12);
  EXPECT_EQ(View->GetHorizontalPosition(), 60);
  Ruler->MouseUp(mbLeft, {}, 90, 12);
  EXPECT_FALSE(Ruler->GetPanning());
  Ruler->MouseMove({}, 10, 12);
  EXPECT_EQ(View->GetHorizontalPosition(), 60);
  // A ruler that goes first leaves no ruler behind.
  delete Ruler;
  EXPECT_EQ(View->GetRuler(), nullptr);
  View->SetBounds(40, 30, 320, 200);
}

TEST(UiTimelineViewAxis, TickStepsFollowTheFrameCountAndScale) {
  struct TCase {
    int32_t Frames, Scale, Minor, Major, Label;
  };
  // Length MulDiv(Frames - 1, Scale, 1024) + 1 over Frames values.
  const TCase Cases[] = {{100, 3072, 2, 10, 20},    {100, 10240, 1, 5, 10},     {1000, 3072, 2, 10, 20},
                         {1000, 1024, 5, 10, 50},    {1000, 256, 20, 100, 200},  {1, 3072, 1, 5, 10}};
  for (const TCase& Case : Cases) {
    TTimelineView View;
    View.SetFrameCount(Case.Frames);
    View.SetFrameScale(Case.Scale);
    EXPECT_EQ(View.GetMinorTickStep(), Case.Minor) << Case.Frames << " at " << Case.Scale;
    EXPECT_EQ(View.GetMajorTickStep(), Case.Major) << Case.Frames << " at " << Case.Scale;
    EXPECT_EQ(View.GetLabelStep(), Case.Label) << Case.Frames << " at " << Case.Scale;
  }
}

TEST(UiTimelineViewAxis, ZoomingKeepsTheMiddleFrame) {
  TTimelineViewFixture F(200);
  F.View.SetHorizontalPosition(100);
  // 1 + (100 + 100 - 120) / 3.
  const int32_t Middle = F.View.ClientXToFrame(100);
  EXPECT_EQ(Middle, 27);
  for (const int32_t Scale : {4096, 3072, 2304}) {
    if (Scale > F.View.GetFrameScale())
      F.View.ZoomIn();
    else
      F.View.ZoomOut();
    EXPECT_EQ(F.View.GetFrameScale(), Scale);
    EXPECT_EQ(F.View.FrameToClientX(Middle), 100) << Scale;
  }
  // Without a client area there is no middle: the scale alone changes.
  TTimelineView Bare;
  Bare.ZoomIn();
  EXPECT_EQ(Bare.GetFrameScale(), 4096);
}

TEST(UiTimelineViewAxis, TheScaleStaysAtLeastOneAndTheRangeWithin32Bits) {
  TTimelineViewFixture F(600);
  for (const int32_t Scale : {0, -5}) {
    F.View.SetFrameScale(Scale);
    EXPECT_EQ(F.View.GetFrameScale(), 1) << Scale;
  }
  F.View.ZoomOut();
  EXPECT_EQ(F.View.GetFrameScale(), 1);
  F.View.ZoomIn();
  EXPECT_EQ(F.View.GetFrameScale(), 2) << "4/3 of 1 rounds back to 1";

  // A key a million frames out: 4/3 of this scale would take the range past
  // 2^31 - 1.
  F.Root.First = 1;
  F.Root.Last = 1000000;
  F.View.SetFrameScale(2000000);
  ASSERT_LE(F.View.GetHorizontalRange(), INT32_MAX);
  F.View.ZoomIn();
  EXPECT_EQ(F.View.GetFrameScale(), 2000000);
  F.View.ZoomOut();
  EXPECT_EQ(F.View.GetFrameScale(), 1500000);
}

TEST(UiTimelineViewAxis, ResetViewFitsTheFramesAndCentresThem) {
  struct TCase {
    int32_t Width, Frames, Scale, FirstX, LastX;
  };
  // 600: MulDiv(568, 1024, 100) = 5816; 99 frames span 562 pixels, centred.
  const TCase Cases[] = {{600, 100, 5816, 19, 581}, {32, 100, 1, -1, -1}, {20, 100, 1, -1, -1}, {600, 1, 1, -1, -1}};
  for (const TCase& Case : Cases) {
    TTimelineViewFixture F(Case.Width);
    F.View.SetFrameCount(Case.Frames);
    F.View.ResetView();
    EXPECT_EQ(F.View.GetFrameScale(), Case.Scale) << Case.Width << " " << Case.Frames;
    if (Case.FirstX < 0) continue;
    EXPECT_EQ(F.View.FrameToClientX(1), Case.FirstX) << Case.Width;
    EXPECT_EQ(F.View.FrameToClientX(Case.Frames), Case.LastX) << Case.Width;
  }
}

// --- painting

namespace {

uint32_t TimelinePixel(TBitmap& Bitmap, int32_t X, int32_t Y) { return Bitmap.GetScanLine(Y)[X] & 0xFFFFFF; }
uint32_t TimelineRgb(TColor Color) { return static_cast<uint32_t>(ColorToRGB(Color)) & 0xFFFFFF; }
bool TimelineDark(TBitmap& Bitmap, int32_t X, int32_t Y) {
  const uint32_t P = TimelinePixel(Bitmap, X, Y);
  return (P & 0xFF) + ((P >> 8) & 0xFF) + ((P >> 16) & 0xFF) < 3 * 100;
}
bool TimelineAnyDark(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  for (int32_t Y = std::max(0, Top); Y < std::min(Bottom, Bitmap.GetHeight()); ++Y)
    for (int32_t X = std::max(0, Left); X < std::min(Right, Bitmap.GetWidth()); ++X)
      if (TimelineDark(Bitmap, X, Y)) return true;
  return false;
}

// The document of one layer whose opacity has keys at frames 10 and 40, its
// rows in the view: the document, the layer and "Opacity".
class UiTimelineViewPaint : public TTimelineDocumentFixture {
protected:
  void SetUp() override {
    TTimelineDocumentFixture::SetUp();
    StartControlSet();
    StartAnimCtrls();
    TFractal& Fractal = Read(1, LayerSection("Keyed", "opacity=" + KeysAt({{"20", 10}, {"80", 40}})));
    Root.Bind(&Fractal);
    Layer = Root.GetChild(0);
    ASSERT_NE(Layer, nullptr);
    Opacity = Layer->GetChild(1);
    ASSERT_EQ(Opacity->GetCaption(), "Opacity");
    View.SetBounds(0, 0, 400, 60);
    View.SetRowHeight(18);
    View.SetFrameCount(Fractal.GetAnimationController().GetFrameCount());
    ASSERT_GE(View.GetFrameCount(), 40);
    View.SetRowCount(3);
    View.SetRow(0, &Root);
    View.SetRow(1, Layer);
    View.SetRow(2, Opacity);
    Ruler.SetBounds(0, 0, 400, 30);
    MakeMarkerMask();
  }
  void Paint() {
    Bitmap.SetSize(400, 60);
    View.PaintTo(Bitmap.GetCanvas());
  }
  // Where the key marker (image 1) is opaque, and its pixels there.
  void MakeMarkerMask() {
    TAdvImageList* Images = GetAnimationIndicatorImages();
    ASSERT_NE(Images, nullptr);
    MarkerW = Images->GetWidth();
    MarkerH = Images->GetHeight();
    for (const uint32_t Ground : {0x000000u, 0xFFFFFFu}) {
      TBitmap& On = Ground == 0 ? MarkerOnBlack : MarkerOnWhite;
      On.SetSize(MarkerW, MarkerH);
      On.GetCanvas().FillRect(Rect(0, 0, MarkerW, MarkerH), Ground);
      Images->Draw(On.GetCanvas(), 0, 0, 1);
    }
  }
  // Every opaque pixel of the marker shows at (Left, Top) of the painting;
  // false when one differs. Asserts that the marker has opaque pixels.
  bool MarkerAt(int32_t Left, int32_t Top) {
    int32_t Opaque = 0;
    for (int32_t Y = 0; Y < MarkerH; ++Y)
      for (int32_t X = 0; X < MarkerW; ++X) {
        const uint32_t P = TimelinePixel(MarkerOnBlack, X, Y);
        if (P != TimelinePixel(MarkerOnWhite, X, Y)) continue;
        ++Opaque;
        if (TimelinePixel(Bitmap, Left + X, Top + Y) != P) return false;
      }
    EXPECT_GT(Opaque, 0);
    return Opaque > 0;
  }

  TFractalTimelineNode Root;
  TTimelineNode* Layer = nullptr;
  TTimelineNode* Opacity = nullptr;
  TTimelineView View;
  TTimelineRuler Ruler{&View};
  TBitmap Bitmap, MarkerOnBlack, MarkerOnWhite;
  int32_t MarkerW = 0, MarkerH = 0;
};

}  // namespace

TEST_F(UiTimelineViewPaint, BarsOnContainersAndMarkersOnValues) {
  Paint();
  const int32_t X10 = View.FrameToClientX(10), X40 = View.FrameToClientX(40);
  const uint32_t Face = TimelineRgb(clBtnFace), Shadow = TimelineRgb(clBtnShadow), Window = TimelineRgb(clWindow);
  const uint32_t Outside = static_cast<uint32_t>(MixColors(TimelineRgb(clBtnFace), TimelineRgb(clWindow), 128)) & 0xFFFFFF;
  // Left of frame 1 the outside colour, between the frames the window's.
  ASSERT_GT(View.FrameToClientX(1), 6);
  EXPECT_EQ(TimelinePixel(Bitmap, View.FrameToClientX(1) - 5, 8), Outside);
  EXPECT_EQ(TimelinePixel(Bitmap, View.FrameToClientX(45) + 1, 8), Window);
  EXPECT_EQ(TimelinePixel(Bitmap, View.FrameToClientX(100) + 5, 8), Outside);

  // The layer row (18 .. 36): bar 22 .. 31 from frame 10 to 40, handles in
  // the shadow colour, the body in the face colour, no markers.
  EXPECT_EQ(TimelinePixel(Bitmap, X10 - 3, 26), Shadow);
  EXPECT_EQ(TimelinePixel(Bitmap, X40 + 1 + 3, 26), Shadow);
  EXPECT_EQ(TimelinePixel(Bitmap, (X10 + X40) / 2, 26), Face);
  EXPECT_EQ(TimelinePixel(Bitmap, X10 - 8, 26), Window) << "left of the handle";
  EXPECT_FALSE(MarkerAt(X10 - 3, 22));
  EXPECT_FALSE(MarkerAt(X40 - 3, 22));
  // The value row (36 .. 54): a bar 38 .. 51 and the markers centred in it.
  EXPECT_TRUE(MarkerAt(X10 - 3, 40));
  EXPECT_TRUE(MarkerAt(X40 - 3, 40));
  EXPECT_EQ(TimelinePixel(Bitmap, (X10 + X40) / 2, 39), Face);

  // A selected key: a box of 11 around it, shadow while the view is not
  // focused, highlight when it is.
  Opacity->SelectKey(0, true);
  Paint();
  EXPECT_EQ(TimelinePixel(Bitmap, X10 + 4, 44), Shadow);
  EXPECT_TRUE(MarkerAt(X10 - 3, 40)) << "the marker over the box";
  View.SetFocused(true);
  Paint();
  EXPECT_EQ(TimelinePixel(Bitmap, X10 + 4, 44), TimelineRgb(clHighlight));
  EXPECT_EQ(TimelinePixel(Bitmap, X40 - 4, 44), Face) << "not selected";
}

TEST_F(UiTimelineViewPaint, RowsWithoutKeysShowNothing) {
  // The layer's "Merge Mode" has no keys.
  View.SetRow(2, Layer->GetChild(0));
  Paint();
  for (int32_t X = View.FrameToClientX(10) - 8; X < View.FrameToClientX(40) + 8; ++X)
    EXPECT_NE(TimelinePixel(Bitmap, X, 44), TimelineRgb(clBtnShadow)) << X;
  EXPECT_FALSE(MarkerAt(View.FrameToClientX(10) - 3, 40));
}

TEST_F(UiTimelineViewPaint, TheCurrentKeyIsFoundAgainAfterAnEdit) {
  View.SetCurrentRow(2);
  View.SetCurrentKey(1);
  ASSERT_EQ(View.GetCurrentKey(), 1);
  // The first key goes; the tree is bound again and the rows set again.
  auto* Value = dynamic_cast<IAnimatedObject*>(Opacity->GetRange());
  ASSERT_NE(Value, nullptr);
  Value->DeleteKey(0);
  Root.Bind(Document.get());
  View.SetRowCount(3);
  EXPECT_EQ(View.GetCurrentRow(), -1);
  View.SetRow(0, &Root);
  View.SetRow(1, Root.GetChild(0));
  View.SetRow(2, Root.GetChild(0)->GetChild(1));
  EXPECT_EQ(View.GetCurrentRow(), 2);
  EXPECT_EQ(View.GetCurrentKey(), 0);

  // Without rows the view is the face colour only.
  View.SetRowCount(0);
  Paint();
  EXPECT_EQ(TimelinePixel(Bitmap, 10, 10), TimelineRgb(clBtnFace));
  EXPECT_EQ(TimelinePixel(Bitmap, 399, 59), TimelineRgb(clBtnFace));
}

TEST_F(UiTimelineViewPaint, AKeyMadeAfterTheCurrentKeyWasFreedIsNotCurrent) {
  View.SetCurrentRow(2);
  View.SetCurrentKey(1);
  ASSERT_EQ(View.GetCurrentKey(), 1);
  // The current key goes and a new one is made at its frame; the allocator
  // commonly gives it the freed key's memory.
  auto* Value = dynamic_cast<IAnimatedObject*>(Opacity->GetRange());
  ASSERT_NE(Value, nullptr);
  const int32_t Frame = Value->GetKey(1)->GetFrame();
  Value->DeleteKey(1);
  ASSERT_EQ(Value->AddKey(Frame), 1);
  Root.Bind(Document.get());
  View.SetRowCount(3);
  View.SetRow(0, &Root);
  View.SetRow(1, Root.GetChild(0));
  View.SetRow(2, Root.GetChild(0)->GetChild(1));
  EXPECT_EQ(View.GetCurrentRow(), 2);
  EXPECT_EQ(View.GetCurrentKey(), -1);
}

TEST_F(UiTimelineViewPaint, TheRulerNumbersTheFramesThatFit) {
  TBitmap Bar;
  Bar.SetSize(400, 30);
  Ruler.PaintTo(Bar.GetCanvas());
  const int32_t X1 = View.FrameToClientX(1), X100 = View.FrameToClientX(100);
  // Ticks of 8 at the labelled frames; labels 24 above the bottom.
  for (const int32_t X : {X1, X100}) {
    EXPECT_TRUE(TimelineDark(Bar, X, 29) && TimelineDark(Bar, X, 22)) << X;
    EXPECT_TRUE(TimelineAnyDark(Bar, X - 8, 6, X + 9, 21)) << "label at " << X;
  }
  // A minor tick of 5 (frame 4 at the minor step of 2), no label.
  const int32_t X4 = View.FrameToClientX(4);
  EXPECT_TRUE(TimelineDark(Bar, X4, 25));
  EXPECT_FALSE(TimelineDark(Bar, X4, 23));
  EXPECT_FALSE(TimelineAnyDark(Bar, X4 - 1, 0, X4 + 2, 20));

  // Frame 1 two pixels from the left edge: its label would not fit, its
  // tick stays.
  View.SetHorizontalPosition(View.FrameToContentX(1) - 2);
  Bar.SetSize(0, 0);
  Bar.SetSize(400, 30);
  Ruler.PaintTo(Bar.GetCanvas());
  EXPECT_TRUE(TimelineDark(Bar, 2, 25));
  EXPECT_FALSE(TimelineAnyDark(Bar, 0, 0, 8, 21));
}

TEST_F(UiTimelineViewPaint, OnlyTheRowsInTheClientAreaArePainted) {
  std::vector<std::unique_ptr<TTimelineSpanNode>> Rows;
  View.SetBounds(0, 0, 400, 40 * 18);
  View.SetRowCount(2000);
  for (int32_t I = 0; I < 2000; ++I) {
    Rows.push_back(std::make_unique<TTimelineSpanNode>(5, 50));
    View.SetRow(I, Rows.back().get());
  }
  Paint();
  EXPECT_EQ(View.GetPaintedRowCount(), 40);
  View.SetVerticalPosition(9);
  Paint();
  EXPECT_EQ(View.GetPaintedRowCount(), 41);
}
