// The main of the editor tests: the program's ordered start-up as far as a
// plain test goes (no display): the platform modules and the framework's
// application object, which the caret's timer and the text control need.

#include <gtest/gtest.h>

#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "general/windowing/OrvaneWinApiWindows.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartPlatformModules();
  if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
  return RUN_ALL_TESTS();
}
