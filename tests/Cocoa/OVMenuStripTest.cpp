#include "Cocoa/OVMenuStrip.h"

#include <gtest/gtest.h>

#include <vector>

// Where the menu strip stands: below the docks other programs put at the
// top (a second process's strip among them), so that strips stack.

namespace {

TEST(OVMenuStripTest, TheStripStandsBelowTheStrutsAlreadyAtTheTop) {
  const struct {
    double MonitorTop, MonitorHeight, WorkAreaTop, Top;
  } Cases[] = {
      {0, 1080, 0, 0},        // nothing at the top
      {0, 1080, 25, 25},      // another process's strip: under it
      {0, 1080, 60, 60},      // two of them, or a panel and a strip
      {200, 1024, 200, 200},  // a monitor lower in the root window
      {200, 1024, 230, 230},
      {0, 1080, -5, 0},       // a work area above the monitor: none of its own
      {0, 1080, 540, 0},      // a work area that leaves no room: the top
      {0, 1080, 900, 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(OVMenuStripTop(C.MonitorTop, C.MonitorHeight, C.WorkAreaTop), C.Top)
        << C.MonitorTop << " " << C.MonitorHeight << " " << C.WorkAreaTop;
}

// A shown strip climbs when a dock above it goes or shrinks: to the bottom
// of the nearest dock still above it, never below its place.
TEST(OVMenuStripTest, AShownStripClimbsToTheNearestDockStillAboveIt) {
  const struct {
    double MonitorTop, Top;
    std::vector<double> Others;
    double Climbed;
  } Cases[] = {
      {0, 25, {}, 0},            // the strip above it went: to the top
      {0, 25, {25}, 25},         // still there
      {0, 50, {20, 45}, 45},     // a panel and a strip above: under the strip
      {0, 50, {20}, 20},         // the strip between went: under the panel
      {0, 50, {25, 75}, 25},     // the strip above shrank; one stacked below
      {0, 25, {50, 75}, 0},      // only strips stacked below it
      {0, 0, {25}, 0},           // at the top already
      {200, 230, {}, 200},       // a monitor lower in the root window
      {200, 230, {30}, 200},     // a strut that ends above the monitor
      {200, 260, {230}, 230},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(OVMenuStripClimbTop(C.MonitorTop, C.Top, C.Others), C.Climbed) << C.MonitorTop << " " << C.Top;
}

}  // namespace
