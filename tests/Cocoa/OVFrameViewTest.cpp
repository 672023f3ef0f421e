#include <gtest/gtest.h>

#include "Cocoa/OVFrameView.h"

// Autoresizing of a child's frame, without a display: the frame view keeps
// one OVAutoresizing per child and calls parentResized on every size change.

namespace {

const CGSize FrameViewTestSmall{400, 300};
const CGSize FrameViewTestLarge{600, 400};
const CGSize FrameViewTestMiddle{500, 350};

std::string FrameViewTestText(CGRect R) {
  return "(" + std::to_string(R.origin.x) + ", " + std::to_string(R.origin.y) + ", " + std::to_string(R.size.width) +
         ", " + std::to_string(R.size.height) + ")";
}

void ExpectFrame(CGRect Actual, CGRect Expected) {
  EXPECT_NEAR(Actual.origin.x, Expected.origin.x, 1e-9) << FrameViewTestText(Actual);
  EXPECT_NEAR(Actual.origin.y, Expected.origin.y, 1e-9) << FrameViewTestText(Actual);
  EXPECT_NEAR(Actual.size.width, Expected.size.width, 1e-9) << FrameViewTestText(Actual);
  EXPECT_NEAR(Actual.size.height, Expected.size.height, 1e-9) << FrameViewTestText(Actual);
}

// The frame (80, 60, 120, 40) in 400 x 300: horizontal parts left 80, width
// 120, right 200; vertical parts top 60, height 40, bottom 200. To 600 x 400
// each axis gains 200 and 100, to 500 x 350 it gains 100 and 50.
struct TAutoresizeCase {
  const char* Name;
  uint32_t Mask;
  CGRect AtLarge;
  CGRect AtMiddle;
};

constexpr uint32_t MinX = OVAutoresizeMinX, Width = OVAutoresizeWidth, MaxX = OVAutoresizeMaxX,
                   MinY = OVAutoresizeMinY, Height = OVAutoresizeHeight, MaxY = OVAutoresizeMaxY;

const TAutoresizeCase AutoresizeCases[] = {
    {"fixed", 0, {{80, 60}, {120, 40}}, {{80, 60}, {120, 40}}},
    // Anchored left and top: the right and bottom margins take everything.
    {"left top", MaxX | MaxY, {{80, 60}, {120, 40}}, {{80, 60}, {120, 40}}},
    // Anchored right and top: the left margin takes the width's change.
    {"right top", MinX | MaxY, {{280, 60}, {120, 40}}, {{180, 60}, {120, 40}}},
    // Anchored left, right and top: the width follows.
    {"left right top", Width | MaxY, {{80, 60}, {320, 40}}, {{80, 60}, {220, 40}}},
    // Anchored on all sides: width and height follow.
    {"all sides", Width | Height, {{80, 60}, {320, 140}}, {{80, 60}, {220, 90}}},
    // Anchored bottom only: the top margin takes the height's change, the
    // horizontal margins share theirs 80 : 200.
    {"bottom", MinX | MaxX | MinY,
     {{80 + 200.0 * 80 / 280, 160}, {120, 40}},
     {{80 + 100.0 * 80 / 280, 110}, {120, 40}}},
    // Anchored nowhere: both margins of each axis share (80 : 200, 60 : 200).
    {"none", MinX | MaxX | MinY | MaxY,
     {{80 + 200.0 * 80 / 280, 60 + 100.0 * 60 / 260}, {120, 40}},
     {{80 + 100.0 * 80 / 280, 60 + 50.0 * 60 / 260}, {120, 40}}},
    // Everything flexible: 80 : 120 : 200 and 60 : 40 : 200.
    {"every part", 63,
     {{80 + 200.0 * 80 / 400, 60 + 100.0 * 60 / 300}, {120 + 200.0 * 120 / 400, 40 + 100.0 * 40 / 300}},
     {{80 + 100.0 * 80 / 400, 60 + 50.0 * 60 / 300}, {120 + 100.0 * 120 / 400, 40 + 50.0 * 40 / 300}}},
    // Left margin and width share 80 : 120, the height alone takes its change.
    {"left margin and width", MinX | Width | Height,
     {{80 + 200.0 * 80 / 200, 60}, {120 + 200.0 * 120 / 200, 140}},
     {{80 + 100.0 * 80 / 200, 60}, {120 + 100.0 * 120 / 200, 90}}},
};

TEST(OVFrameViewTest, AutoresizingFollowsTheMaskFromTheReferenceWhateverThePath) {
  const CGRect Frame{{80, 60}, {120, 40}};
  for (const TAutoresizeCase& Case : AutoresizeCases) {
    SCOPED_TRACE(Case.Name);
    OVAutoresizing Child;
    Child.setMask(Case.Mask, &FrameViewTestSmall);
    Child.setFrame(Frame, &FrameViewTestSmall);
    Child.parentResized(FrameViewTestLarge);
    ExpectFrame(Child.frame(), Case.AtLarge);
    Child.parentResized(FrameViewTestMiddle);
    ExpectFrame(Child.frame(), Case.AtMiddle);
    // The same as going there at once, and back at the start in the end.
    ExpectFrame(OVAutoresizeFrame(Frame, Case.Mask, FrameViewTestSmall, FrameViewTestMiddle), Case.AtMiddle);
    Child.parentResized(FrameViewTestSmall);
    ExpectFrame(Child.frame(), Frame);
  }
}

TEST(OVFrameViewTest, AFrameWrittenAtAnotherSizeBecomesTheReference) {
  OVAutoresizing Child;
  Child.setMask(MinX | Width | MaxX, &FrameViewTestSmall);
  Child.setFrame(CGRect{{80, 60}, {120, 40}}, &FrameViewTestSmall);
  Child.parentResized(FrameViewTestLarge);
  // Written at 600 x 400: parts 100, 200, 300 from now on.
  Child.setFrame(CGRect{{100, 60}, {200, 40}}, &FrameViewTestLarge);
  ExpectFrame(Child.frame(), CGRect{{100, 60}, {200, 40}});
  Child.parentResized(FrameViewTestMiddle);
  ExpectFrame(Child.frame(), CGRect{{100 - 100.0 * 100 / 600, 60}, {200 - 100.0 * 200 / 600, 40}});
  Child.parentResized(FrameViewTestLarge);
  ExpectFrame(Child.frame(), CGRect{{100, 60}, {200, 40}});
  // A new mask keeps the child where it is and makes that the reference.
  Child.parentResized(FrameViewTestMiddle);
  Child.setMask(MinX, &FrameViewTestMiddle);
  const CGRect Kept = Child.frame();
  Child.parentResized(FrameViewTestLarge);
  ExpectFrame(Child.frame(), CGRect{{Kept.origin.x + 100, 60}, Kept.size});
}

TEST(OVFrameViewTest, AFrameSetBeforeTheParentHasASizeTakesItsFirstSize) {
  OVAutoresizing Child;
  Child.setMask(MinX | MaxY, nullptr);
  Child.setFrame(CGRect{{300, 10}, {80, 20}}, nullptr);
  Child.parentResized(FrameViewTestLarge);
  ExpectFrame(Child.frame(), CGRect{{300, 10}, {80, 20}});
  Child.parentResized(FrameViewTestMiddle);
  ExpectFrame(Child.frame(), CGRect{{200, 10}, {80, 20}});
}

TEST(OVFrameViewTest, ZeroSizedFlexiblePartsShareEquallyAndSizesStayAtLeastZero) {
  struct TCase {
    const char* Name;
    CGRect Frame;
    uint32_t Mask;
    CGSize Reference;
    CGSize Now;
    CGRect Expected;
  };
  const TCase Cases[] = {
      // Left margin and width both 0: the gain of 100 goes half to each.
      {"zero parts grow", {{0, 0}, {0, 300}}, MinX | Width, {400, 300}, {500, 300}, {{50, 0}, {50, 300}}},
      // ... and a loss of 100 would leave the width at -50.
      {"zero parts shrink", {{0, 0}, {0, 300}}, MinX | Width, {400, 300}, {300, 300}, {{-50, 0}, {0, 300}}},
      // Width and bottom margin 0 (a child at the bottom edge), top margin 300.
      {"one zero part", {{0, 300}, {400, 0}}, MinY | Height | MaxY, {400, 300}, {400, 400}, {{0, 400}, {400, 0}}},
      // Three parts of 0 on axes of 0.
      {"empty parent", {{0, 0}, {0, 0}}, 63, {0, 0}, {300, 600}, {{100, 200}, {100, 200}}},
      // Shrinking further than the width: 0, not negative.
      {"width to zero", {{80, 60}, {120, 40}}, Width | Height, {400, 300}, {200, 200}, {{80, 60}, {0, 0}}},
      // A child reaching out of the parent: its negative right margin counts as 0.
      {"outside", {{300, 0}, {200, 10}}, Width | MaxX, {400, 300}, {600, 300}, {{300, 0}, {400, 10}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectFrame(OVAutoresizeFrame(Case.Frame, Case.Mask, Case.Reference, Case.Now), Case.Expected);
  }
  // Negative sizes written are clamped, positions are kept.
  OVAutoresizing Child;
  Child.setFrame(CGRect{{-20, -30}, {-5, -6}}, &FrameViewTestSmall);
  ExpectFrame(Child.frame(), CGRect{{-20, -30}, {0, 0}});
}

}  // namespace
