#include "Cocoa/OVControl.h"

#include <gtest/gtest.h>

#include "Cocoa/OVFrameView.h"

// The anchors of a control and the autoresizing mask its container keeps,
// without a display.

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

}  // namespace
