// The main of the port's tests: the class library and then the port start
// before the tests, as in the program's start-up, and end after them.

#include <gtest/gtest.h>

#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartClassLibrary();
  StartWindowingPort();
  const int Result = RUN_ALL_TESTS();
  EndWindowingPort();
  EndClassLibrary();
  return Result;
}
