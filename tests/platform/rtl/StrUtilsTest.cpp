#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

TEST(StrUtils, ReplaceTextIgnoresTheCaseOfASCIILettersOnly) {
  struct TCase {
    const char* Text;
    const char* From;
    const char* To;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"Time: $CALCTIME, $calctime.", "$CalcTime", "1:02", "Time: 1:02, 1:02."},
      // Left to right, without overlaps, and the replacement is not searched
      // again (it would grow forever here).
      {"aaa", "AA", "x", "xa"},
      {"ab", "B", "bb", "abb"},
      // Letters beyond ASCII are compared as bytes: "Ä" is not "ä".
      {"\xc3\x84x \xc3\xa4x", "\xc3\xa4X", "y", "\xc3\x84x y"},
      {"unchanged", "", "x", "unchanged"},
      {"", "a", "b", ""},
      {"no match", "zz", "y", "no match"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(ReplaceText(C.Text, C.From, C.To), C.Expected) << C.Text << " / " << C.From;
}
