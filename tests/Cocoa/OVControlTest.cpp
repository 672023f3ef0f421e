#include "Cocoa/OVControl.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Cocoa/OVFrameView.h"

// The anchors of a control and the autoresizing mask its container keeps,
// and the area it asks GTK to redraw, without a display.

namespace {

struct TAnchorCase {
  int64_t Anchors;
  uint32_t Mask;
};

// Every set of anchors with its mask (1 flexible left margin, 2 width, 4
// right margin, 8 bottom margin, 16 height, 32 top margin).
const TAnchorCase AnchorTable[] = {
    {0, 1 + 4 + 8 + 32},
    {OVAnchorLeft, 4 + 8 + 32},
    {OVAnchorTop, 1 + 4 + 8},
    {OVAnchorLeft | OVAnchorTop, 4 + 8},
    {OVAnchorRight, 1 + 8 + 32},
    {OVAnchorLeft | OVAnchorRight, 2 + 8 + 32},
    {OVAnchorTop | OVAnchorRight, 1 + 8},
    {OVAnchorLeft | OVAnchorTop | OVAnchorRight, 2 + 8},
    {OVAnchorBottom, 1 + 4 + 32},
    {OVAnchorLeft | OVAnchorBottom, 4 + 32},
    {OVAnchorTop | OVAnchorBottom, 1 + 4 + 16},
    {OVAnchorLeft | OVAnchorTop | OVAnchorBottom, 4 + 16},
    {OVAnchorRight | OVAnchorBottom, 1 + 32},
    {OVAnchorLeft | OVAnchorRight | OVAnchorBottom, 2 + 32},
    {OVAnchorTop | OVAnchorRight | OVAnchorBottom, 1 + 16},
    {OVAnchorLeft | OVAnchorTop | OVAnchorRight | OVAnchorBottom, 2 + 16},
};

TEST(OVControlTest, EverySetOfAnchorsGivesItsMaskAndReadsBack) {
  for (const TAnchorCase& Case : AnchorTable) {
    SCOPED_TRACE(testing::Message() << "anchors " << Case.Anchors);
    EXPECT_EQ(OVControlMaskFromAnchors(Case.Anchors), Case.Mask);
    EXPECT_EQ(OVControlAnchorsFromMask(Case.Mask), Case.Anchors);
  }
}

TEST(OVControlTest, MasksOutsideTheTableReadAsTheirFixedEdges) {
  // A view never given anchors (mask 0) stays at its top-left corner.
  EXPECT_EQ(OVControlAnchorsFromMask(0), OVAnchorLeft | OVAnchorTop);
  // A fixed right margin counts only when something on its left gives way.
  EXPECT_EQ(OVControlAnchorsFromMask(OVAutoresizeMaxY), OVAnchorLeft | OVAnchorTop);
  EXPECT_EQ(OVControlAnchorsFromMask(OVAutoresizeWidth | OVAutoresizeHeight),
            OVAnchorLeft | OVAnchorTop | OVAnchorRight | OVAnchorBottom);
  // Bits beyond the anchors are ignored.
  EXPECT_EQ(OVControlMaskFromAnchors(16 | OVAnchorLeft), OVControlMaskFromAnchors(OVAnchorLeft));
}

TEST(OVControlTest, OnlyPlatformControlsAreControls) {
  EXPECT_TRUE(OVControlKindIsControl(OVControlKind::PushButton));
  EXPECT_TRUE(OVControlKindIsControl(OVControlKind::Edit));
  EXPECT_TRUE(OVControlKindIsControl(OVControlKind::PopUpButton));
  EXPECT_FALSE(OVControlKindIsControl(OVControlKind::Box));
  EXPECT_FALSE(OVControlKindIsControl(OVControlKind::ScrollView));
  EXPECT_FALSE(OVControlKindIsControl(OVControlKind::TextView));
  EXPECT_FALSE(OVControlKindIsControl(OVControlKind::View));
}

TEST(OVControlTest, WithoutADisplayNoControlIsMade) {
  const CGRect Frame{{0, 0}, {80, 20}};
  EXPECT_EQ(OVControlCreateButton(0, Frame), nullptr);
  EXPECT_EQ(OVControlCreateTextView(Frame), nullptr);
  EXPECT_EQ(OVControlCreateFromWindowRoot(nullptr), nullptr);
  // The other functions ignore what is not a control.
  OVControlComboInsert(nullptr, 0, nullptr);
  OVControlTabViewPerform(nullptr, 0, 0, nullptr, nullptr);
  EXPECT_FALSE(OVControlScrollPointInScroller(nullptr, 1, 1));
}

// The area a view asks GTK to redraw: whole pixels around the rectangle,
// moved to the allocation of a view that draws into its parent's window (a
// view placed away from its parent's corner redraws itself, not the part of
// its parent at the view's own coordinates).
TEST(OVControlTest, TheInvalidAreaCoversTheRectangleWhereTheViewDraws) {
  struct TCase {
    CGRect Rect;
    bool OwnWindow;
    GdkPoint Origin;
    GdkRectangle Area;
  };
  const TCase Cases[] = {
      {CGRect{{0, 0}, {320, 240}}, false, GdkPoint{247, 130}, GdkRectangle{247, 130, 320, 240}},
      {CGRect{{0, 0}, {320, 240}}, true, GdkPoint{247, 130}, GdkRectangle{0, 0, 320, 240}},
      {CGRect{{10.5, 20.25}, {5, 5}}, false, GdkPoint{3, 4}, GdkRectangle{13, 24, 6, 6}},
      {CGRect{{-5, -5}, {10, 10}}, false, GdkPoint{100, 50}, GdkRectangle{95, 45, 10, 10}},
      {CGRect{{0, 0}, {1e12, 1e12}}, true, GdkPoint{0, 0}, GdkRectangle{0, 0, 1000000000, 1000000000}},
      {CGRect{{5, 5}, {0, 10}}, false, GdkPoint{1, 1}, GdkRectangle{0, 0, 0, 0}},
      {CGRect{{5, 5}, {-3, 10}}, true, GdkPoint{0, 0}, GdkRectangle{0, 0, 0, 0}},
      {CGRect{{NAN, 5}, {10, 10}}, false, GdkPoint{7, 0}, GdkRectangle{7, 5, 10, 10}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Rect.origin.x << ", " << Case.Rect.origin.y << ", " << Case.Rect.size.width
                                    << " x " << Case.Rect.size.height << (Case.OwnWindow ? " own window" : ""));
    const GdkRectangle Area = OVControlInvalidArea(Case.Rect, Case.OwnWindow, Case.Origin);
    EXPECT_EQ(Area.x, Case.Area.x);
    EXPECT_EQ(Area.y, Case.Area.y);
    EXPECT_EQ(Area.width, Case.Area.width);
    EXPECT_EQ(Area.height, Case.Area.height);
  }
}

}  // namespace
