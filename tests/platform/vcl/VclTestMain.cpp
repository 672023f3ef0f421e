// The main of the class library's tests: the class library starts before the
// tests, as in the program's start-up, and ends after them.

#include <gtest/gtest.h>

#include "platform/vcl/VclStart.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartClassLibrary();
  const int Result = RUN_ALL_TESTS();
  EndClassLibrary();
  return Result;
}
