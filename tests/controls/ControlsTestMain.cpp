// The main of the control set's tests: the program's ordered start-up as far
// as a plain test goes (no display): the platform modules, the framework's
// application object (the folder of this executable is its bundle, so the
// control set's resources are found), then the control set's modules.

#include <gtest/gtest.h>

#include "controls/AdvCtrls.h"
#include "controls/ControlSet.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "general/windowing/OrvaneWinApiWindows.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartPlatformModules();
  if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
  StartControlSet();
  const int Result = RUN_ALL_TESTS();
  EndAdvCtrls();
  return Result;
}
