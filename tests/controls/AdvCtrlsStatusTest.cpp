// The status bar's progress panel, the colour box's checkerboard and the
// splitter's refusal to let its neighbour disappear, without a display.

#include "controls/AdvCtrlsStatus.h"

#include <gtest/gtest.h>

#include <vector>

#include "Cocoa/OVBase.h"

namespace {

// A status bar with a view of its own that needs no display, so that the
// progress bar is placed.
class TStatusHeadlessBar : public TAdvStatusBar {
protected:
  // A plain object is enough to count as an existing view. UpdateView is emptied along with it,
  // because this object could not answer calls meant for a real view.
  OVHandle CreateNativeView(const CGRect&) override { return new OVObject(); }
  void UpdateView() override {}
};

// Panels 0 and 1 exist, so 2 is the first index past the end. The setting falls back to -1 and is
// not kept for a panel added later.
TEST(AdvStatusBarTest, AProgressPanelBeyondThePanelsShowsNoBar) {
  TStatusHeadlessBar Bar;
  Bar.SetBounds(0, 0, 300, 19);
  Bar.GetPanels().Add()->SetWidth(100);
  Bar.GetPanels().Add();
  // The view is made first, so the missing bar is due to the index and not to a missing view.
  Bar.HandleNeeded();
  Bar.SetProgressPanel(2);
  EXPECT_EQ(Bar.GetProgressBar(), nullptr);
  EXPECT_EQ(Bar.GetProgressPanel(), -1);
}

// The bar sits in its panel's rectangle with the top lowered by 2 and the bottom by 1. It has to
// follow when panels are inserted, scaled or cleared, since each of these changes or removes that
// rectangle.
TEST(AdvStatusBarTest, TheBarTakesItsPanelsRectangleAndFollowsNewPanels) {
  TStatusHeadlessBar Bar;
  Bar.SetBounds(0, 0, 300, 19);
  Bar.GetPanels().Add()->SetWidth(100);
  Bar.HandleNeeded();
  // Before the panel exists the bar waits only while there is no view.
  Bar.SetProgressPanel(0);
  ASSERT_NE(Bar.GetProgressBar(), nullptr);
  TRect Expected = Bar.GetPanelRect(0);
  EXPECT_EQ(Bar.GetProgressBar()->GetBoundsRect(), Rect(Expected.Left, Expected.Top + 2, Expected.Right, Expected.Bottom + 1));
  // The new panel takes index 0 and pushes the former one to index 1, so the bar is pointed at 1
  // and its left edge is compared again.
  Bar.GetPanels().Insert(0)->SetWidth(60);
  Bar.SetProgressPanel(1);
  Expected = Bar.GetPanelRect(1);
  EXPECT_EQ(Bar.GetProgressBar()->GetLeft(), Expected.Left);
  // Scaling by 2/1 widens the inserted panel from 60 to 120, which moves panel 1 and the bar with
  // it.
  Bar.ChangeScale(2, 1);
  EXPECT_EQ(Bar.GetPanels()[0]->GetWidth(), 120);
  EXPECT_EQ(Bar.GetProgressBar()->GetLeft(), Bar.GetPanelRect(1).Left);
  // Without panels there is no rectangle left for the bar, so it is removed.
  Bar.GetPanels().Clear();
  EXPECT_EQ(Bar.GetProgressBar(), nullptr);
}

// Records the invalidated rectangles in order instead of passing them on, so the test can compare
// the whole list.
class TStatusInvalidateBar : public TAdvStatusBar {
public:
  std::vector<TRect> Invalidated;
  void InvalidateRect(const TRect& R) override { Invalidated.push_back(R); }
};

// The square of side H ends at the smaller of the two widths. Growing from 200 to 300 clears the
// grip left at 200; shrinking from 300 to 250 repaints the one now due at 250.
TEST(AdvStatusBarTest, ASizeChangeRepaintsTheSizeGripSquareAtTheFormerOrNewEdge) {
  TStatusInvalidateBar Bar;
  // The first expected rectangle is built on this default width, so a different default has to
  // stop the test here.
  ASSERT_EQ(Bar.GetWidth(), 200);
  const int32_t H = Bar.GetHeight();
  Bar.SetWidth(300);
  EXPECT_EQ(Bar.Invalidated, (std::vector<TRect>{Rect(200 - H, 0, 200, H)}));
  Bar.Invalidated.clear();
  Bar.SetWidth(250);
  EXPECT_EQ(Bar.Invalidated, (std::vector<TRect>{Rect(250 - H, 0, 250, H)}));
}

uint32_t StatusPixel(TBitmap& Bitmap, int32_t X, int32_t Y) { return Bitmap.GetScanLine(Y)[X] & 0xFFFFFF; }

// A square is white when its column and row numbers add up to an even number. Pixel (4, 4) gives
// (4 - 1) / 4 = 0 both ways and is white, (5, 1) gives 1 and 0 and is silver, and (5, 5) gives 1
// and 1 and is white again.
TEST(AdvColorBoxTest, OpacityZeroShowsAWhiteAndSilverCheckerboard) {
  TAdvColorBox Box;
  Box.SetBounds(0, 0, 18, 18);
  Box.SetColor(0x0000FF);
  Box.SetOpacity(0);
  Box.SetCheckerSize(4);
  TBitmap Bitmap;
  Bitmap.SetSize(18, 18);
  Box.PaintTo(Bitmap.GetCanvas());
  // Inside the frame: squares of 4 from (1, 1).
  EXPECT_EQ(StatusPixel(Bitmap, 1, 1), 0xFFFFFFu);
  EXPECT_EQ(StatusPixel(Bitmap, 4, 4), 0xFFFFFFu);
  EXPECT_EQ(StatusPixel(Bitmap, 5, 1), 0xC0C0C0u);
  EXPECT_EQ(StatusPixel(Bitmap, 1, 5), 0xC0C0C0u);
  EXPECT_EQ(StatusPixel(Bitmap, 5, 5), 0xFFFFFFu);
  // The frame: black at 0.42 over the bitmap's black.
  EXPECT_EQ(StatusPixel(Bitmap, 0, 0), 0u);
}

// Sizes below 1 act as 1, which also avoids a division by zero. The squares are then single
// pixels: (1, 1) and (2, 2) fall on white ones and (2, 1) on a silver one.
TEST(AdvColorBoxTest, OpaqueAndDualViewAndCheckerSizeBelowOne) {
  struct TCase {
    const char* Name;
    int32_t Opacity;
    bool DualView;
    int32_t CheckerSize;
    TPoint Where;
    uint32_t Expected;
  };
  // The box colour at weight 128 over each of the two checker colours. Taking both from MixColors
  // keeps the test in step with its truncation.
  const uint32_t Half = MixColors(0x0000FF, clWhite, 128), HalfDark = MixColors(0x0000FF, clSilver, 128);
  const TCase Cases[] = {
      {"opaque is solid", 255, false, 4, Point(5, 1), 0x0000FF},
      {"dual view left half solid", 0, true, 4, Point(3, 3), 0x0000FF},
      {"dual view right half checkered", 0, true, 4, Point(10, 1), 0xFFFFFF},
      {"size 0 is one pixel", 128, false, 0, Point(1, 1), Half},
      {"size 0 next pixel", 128, false, 0, Point(2, 1), HalfDark},
      {"negative size is one pixel", 128, false, -7, Point(2, 2), Half},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TAdvColorBox Box;
    Box.SetBounds(0, 0, 20, 12);
    Box.SetColor(0x0000FF);
    Box.SetOpacity(Case.Opacity);
    Box.SetDualView(Case.DualView);
    Box.SetCheckerSize(Case.CheckerSize);
    TBitmap Bitmap;
    Bitmap.SetSize(20, 12);
    Box.PaintTo(Bitmap.GetCanvas());
    EXPECT_EQ(StatusPixel(Bitmap, Case.Where.X, Case.Where.Y), Case.Expected);
  }
}

// A disabled box ignores its colour, and the window colour replaces it inside the frame.
TEST(AdvColorBoxTest, ADisabledBoxShowsTheWindowColourInsideItsFrame) {
  TAdvColorBox Box;
  Box.SetBounds(0, 0, 10, 10);
  Box.SetColor(0x0000FF);
  Box.SetEnabled(false);
  TBitmap Bitmap;
  Bitmap.SetSize(10, 10);
  Box.PaintTo(Bitmap.GetCanvas());
  EXPECT_EQ(StatusPixel(Bitmap, 5, 5), ColorToRGB(clWindow) & 0xFFFFFF);
}

// With CanDisappear off the neighbour stops at MinSize + 1, here 31, because reaching 30 would
// count as small enough to vanish. With it on, the same drag ends at width 0.
TEST(AdvSplitterTest, CanDisappearFalseNeverLetsTheNeighbourReachMinSize) {
  for (const bool CanDisappear : {true, false}) {
    SCOPED_TRACE(CanDisappear);
    TWinControl Parent;
    Parent.SetBounds(0, 0, 400, 100);
    auto* Neighbour = new TPanel(&Parent);
    Neighbour->SetParent(&Parent);
    Neighbour->SetAlign(alLeft);
    Neighbour->SetWidth(100);
    auto* Splitter = new TAdvSplitter(&Parent);
    Splitter->SetParent(&Parent);
    // The splitter starts at the neighbour's right edge, 100, so that the left-aligned neighbour
    // is the control it resizes.
    Splitter->SetLeft(100);
    Splitter->SetMinSize(30);
    Splitter->SetCanDisappear(CanDisappear);
    // rsUpdate resizes the neighbour during the drag, which lets the loop check the width after
    // each move and not just after the release.
    Splitter->SetResizeStyle(rsUpdate);
    TShiftState Held{ssLeft};
    Splitter->MouseDown(mbLeft, Held, 1, 5);
    for (const int32_t X : {-20, -60, -69, -70, -75, -200}) {
      Splitter->MouseMove(Held, X, 5);
      if (!CanDisappear) {
        EXPECT_GT(Neighbour->GetWidth(), 30) << X;
      }
    }
    Splitter->MouseUp(mbLeft, Held, -200, 5);
    EXPECT_EQ(Neighbour->GetWidth(), CanDisappear ? 0 : 31);
  }
}

// With no alignment there is no neighbour to resize, so the splitter moves itself. A feedback
// shape shows the position during the drag, and the release takes that position over, removes the
// shape and reports the move once.
TEST(AdvSplitterTest, AnUnalignedSplitterDragsItselfWithinTheParent) {
  struct TMoved : TObject {
    int32_t Count = 0;
    void Moved(TObject*) { ++Count; }
  } Log;
  TWinControl Parent;
  Parent.SetBounds(0, 0, 200, 100);
  auto* Splitter = new TAdvSplitter(&Parent);
  Splitter->SetParent(&Parent);
  Splitter->SetAlign(alNone);
  Splitter->SetBounds(100, 0, 3, 100);
  Splitter->SetMinSize(30);
  Splitter->OnMoved = TNotifyEvent(&Log, &TMoved::Moved);
  // A double click starts nothing.
  Splitter->MouseDown(mbLeft, TShiftState{ssLeft, ssDouble}, 1, 5);
  EXPECT_EQ(Splitter->GetFeedbackShape(), nullptr);
  Splitter->MouseDown(mbLeft, TShiftState{ssLeft}, 1, 5);
  ASSERT_NE(Splitter->GetFeedbackShape(), nullptr);
  // Within the threshold nothing moves.
  Splitter->MouseMove(TShiftState{ssLeft}, 4, 5);
  EXPECT_EQ(Splitter->GetFeedbackShape()->GetLeft(), 100);
  Splitter->MouseMove(TShiftState{ssLeft}, 41, 5);
  EXPECT_EQ(Splitter->GetFeedbackShape()->GetLeft(), 140);
  // The right limit: MinSize from the parent's right edge.
  Splitter->MouseMove(TShiftState{ssLeft}, 500, 5);
  // The splitter is 3 wide, so its right edge may reach 200 - 30 = 170 and its left edge 167, the
  // position it keeps after the release.
  EXPECT_EQ(Splitter->GetFeedbackShape()->GetLeft() + 3, 200 - 30);
  Splitter->MouseUp(mbLeft, TShiftState{}, 500, 5);
  EXPECT_EQ(Splitter->GetFeedbackShape(), nullptr);
  EXPECT_EQ(Splitter->GetLeft(), 167);
  EXPECT_EQ(Log.Count, 1);
  // The left limit.
  Splitter->MouseDown(mbLeft, TShiftState{ssLeft}, 1, 5);
  Splitter->MouseMove(TShiftState{ssLeft}, -500, 5);
  Splitter->MouseUp(mbLeft, TShiftState{}, -500, 5);
  EXPECT_EQ(Splitter->GetLeft(), 30);
}

}  // namespace
