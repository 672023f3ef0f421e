#include "Cocoa/OVMenuStrip.h"

#include <gtest/gtest.h>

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

}  // namespace
