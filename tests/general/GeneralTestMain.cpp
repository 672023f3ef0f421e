// The main of the general library's tests: the platform modules start before
// the tests, as in the program's ordered start-up.

#include <gtest/gtest.h>

#include "general/windowing/OrvaneWinApiWindows.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartPlatformModules();
  return RUN_ALL_TESTS();
}
