#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"

// What of the application object needs no display: the two parts of a hint.

namespace {

TEST(ApplicationHints, ShortAndLongParts) {
  struct TCase {
    const char* Hint;
    const char* Short;
    const char* Long;
  };
  const TCase Cases[] = {
      {"Zoom|Zooms in", "Zoom", "Zooms in"}, {"Zoom", "Zoom", "Zoom"}, {"|Long", "", "Long"},
      {"Short|", "Short", ""},               {"a|b|c", "a", "b|c"},    {"", "", ""},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(GetShortHint(C.Hint), C.Short) << C.Hint;
    EXPECT_EQ(GetLongHint(C.Hint), C.Long) << C.Hint;
  }
}

}  // namespace
