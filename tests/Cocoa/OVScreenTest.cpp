#include "Cocoa/OVScreen.h"

#include <gtest/gtest.h>

// Screen coordinates at the interface, through a fake monitor list.

namespace {

// The primary monitor right of and below a second one: the interface's origin
// is the primary's top-left corner, whatever the order in the root window.
std::vector<OVMonitorInfo> TwoMonitors() {
  return {{{{1920, 200}, {1280, 1024}}, {{1920, 230}, {1280, 994}}}, {{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}}};
}

std::vector<OVMonitorInfo> NoMonitors() { return {}; }

struct TMonitorSource {
  OVMonitorSource Previous;
  explicit TMonitorSource(OVMonitorSource Source) : Previous(OVSetMonitorSource(Source)) {}
  ~TMonitorSource() { OVSetMonitorSource(Previous); }
};

TEST(OVScreenTest, InterfaceCoordinatesStartAtThePrimaryMonitor) {
  TMonitorSource Source(&TwoMonitors);
  ASSERT_EQ(OVGetMonitors().size(), 2u);
  struct TCase {
    CGPoint Root, Screen;
  } Cases[] = {{{1920, 200}, {0, 0}}, {{2000, 300}, {80, 100}}, {{0, 0}, {-1920, -200}}, {{100.5, 1079}, {-1819.5, 879}}};
  for (const TCase& C : Cases) {
    const CGPoint S = OVScreenFromRoot(C.Root);
    EXPECT_EQ(S.x, C.Screen.x);
    EXPECT_EQ(S.y, C.Screen.y);
    const CGPoint R = OVScreenToRoot(S);
    EXPECT_EQ(R.x, C.Root.x);
    EXPECT_EQ(R.y, C.Root.y);
  }
  // Rectangles move by their origin and keep their size.
  const CGRect Bounds = OVScreenFromRoot(OVGetMonitors()[1].Bounds);
  EXPECT_EQ(Bounds.origin.x, -1920);
  EXPECT_EQ(Bounds.origin.y, -200);
  EXPECT_EQ(Bounds.size.width, 1920);
  EXPECT_EQ(Bounds.size.height, 1080);
  const CGRect Back = OVScreenToRoot(Bounds);
  EXPECT_EQ(Back.origin.x, 0);
  EXPECT_EQ(Back.origin.y, 0);
}

TEST(OVScreenTest, WithoutMonitorsRootAndInterfaceCoordinatesAgree) {
  TMonitorSource Source(&NoMonitors);
  const CGPoint P = OVScreenFromRoot(CGPoint{12, -7});
  EXPECT_EQ(P.x, 12);
  EXPECT_EQ(P.y, -7);
  // The default source without a window server: no monitors, a zero cursor.
  OVSetMonitorSource(nullptr);
  EXPECT_TRUE(OVGetMonitors().empty());
}

// A modal window opens centred on what it belongs to, moved inside the work
// area; one larger than the area keeps its top-left corner (its title bar)
// on it.
TEST(OVScreenTest, AWindowOpensCentredOnItsParentInsideTheWorkArea) {
  const CGRect Work{{0, 25}, {1280, 695}};  // a 1280 x 720 screen below a menu strip
  struct TCase {
    const char* Over;
    CGSize Size;
    CGRect Parent;
    CGPoint At;
  } Cases[] = {
      {"a document window mid-screen", {520, 385}, {{239, 95}, {804, 549}}, {381, 177}},
      {"a tool window at the top right edge", {520, 385}, {{1040, 25}, {240, 282}}, {760, 25}},
      {"a window past the bottom left", {300, 200}, {{-400, 650}, {200, 200}}, {0, 520}},
      {"a parent smaller than the window, centred", {300, 200}, {{500, 300}, {100, 100}}, {400, 250}},
      {"a window taller than the work area", {400, 900}, {{400, 100}, {400, 400}}, {400, 25}},
      {"a window wider than the work area", {1500, 300}, {{0, 100}, {400, 400}}, {0, 150}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Over);
    const CGRect R = OVCentredInside(C.Size, C.Parent, Work);
    EXPECT_EQ(R.origin.x, C.At.x);
    EXPECT_EQ(R.origin.y, C.At.y);
    EXPECT_EQ(R.size.width, C.Size.width);
    EXPECT_EQ(R.size.height, C.Size.height);
  }
}

}  // namespace
