#include "platform/rtl/SourceLocation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TSourceLocation Caller(TSourceLocation At = TSourceLocation::current()) { return At; }

}  // namespace

// The default argument names the call that left it out, not the function
// that declares it.
TEST(SourceLocation, TheDefaultArgumentIsTheCallersPosition) {
  const uint_least32_t Line = __LINE__ + 1;
  const TSourceLocation At = Caller();
  EXPECT_EQ(At.line(), Line);
  const std::string File = At.file_name();
  EXPECT_EQ(File.substr(File.rfind('/') + 1), "SourceLocationTest.cpp");
  EXPECT_STREQ(At.function_name(), "TestBody");

  constexpr TSourceLocation None;
  EXPECT_EQ(None.line(), 0u);
  EXPECT_STREQ(None.file_name(), "");
}
