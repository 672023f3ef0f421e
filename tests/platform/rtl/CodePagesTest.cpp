#include "platform/rtl/CodePages.h"

#include <gtest/gtest.h>

#include <set>

using namespace std::string_literals;

TEST(CodePages, Windows1252BytesBecomeTheirCharacters) {
  struct TCase {
    std::string Byte, Utf8;
  };
  const TCase Cases[] = {
      {"\0"s, "\0"s},
      {"A", "A"},
      {"\x7F", "\x7F"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x81", "\xC2\x81"},      // the five undefined bytes: C1 controls
      {"\x8D", "\xC2\x8D"},
      {"\x8F", "\xC2\x8F"},
      {"\x90", "\xC2\x90"},
      {"\x9D", "\xC2\x9D"},
      {"\x8C", "\xC5\x92"},      // OE ligature
      {"\x99", "\xE2\x84\xA2"},  // trade mark
      {"\x9F", "\xC5\xB8"},      // Y diaeresis
      {"\xA0", "\xC2\xA0"},      // Latin-1 from here on
      {"\xE9", "\xC3\xA9"},
      {"\xFF", "\xC3\xBF"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Byte));
    EXPECT_EQ(Windows1252ToUTF8(C.Byte), C.Utf8);
    EXPECT_EQ(UTF8ToWindows1252(C.Utf8), C.Byte);
  }
}

TEST(CodePages, EveryByteSurvivesARoundTrip) {
  std::string All;
  std::set<std::string> Seen;
  for (int B = 0; B < 256; ++B) {
    const std::string Byte(1, static_cast<char>(B));
    const std::string Utf8 = Windows1252ToUTF8(Byte);
    EXPECT_TRUE(IsValidUTF8(Utf8)) << B;
    EXPECT_EQ(UTF8ToWindows1252(Utf8), Byte) << B;
    EXPECT_TRUE(Seen.insert(Utf8).second) << "two bytes share a character: " << B;
    All += Byte;
  }
  EXPECT_EQ(UTF8ToWindows1252(Windows1252ToUTF8(All)), All);
  EXPECT_EQ(Windows1252ToUTF8(""), "");
}

TEST(CodePages, StrictUTF8AcceptsEveryRangeBoundary) {
  const std::string Valid[] = {
      "",
      "plain \0 text"s,
      "\x7F",
      "\xC2\x80",              // U+0080
      "\xDF\xBF",              // U+07FF
      "\xE0\xA0\x80",          // U+0800
      "\xED\x9F\xBF",          // U+D7FF, below the surrogates
      "\xEE\x80\x80",          // U+E000, above them
      "\xEF\xBF\xBF",          // U+FFFF
      "\xF0\x90\x80\x80",      // U+10000
      "\xF4\x8F\xBF\xBF",      // U+10FFFF
      "a\xC3\xA9z\xE2\x82\xAC",
  };
  for (const std::string& Text : Valid) EXPECT_TRUE(IsValidUTF8(Text)) << testing::PrintToString(Text);
}

// Each byte of a malformed sequence is one "?"; reading resumes right after
// the lead byte, so a following ASCII byte is never swallowed.
TEST(CodePages, MalformedSequencesAreRejectedAndBecomeQuestionMarks) {
  struct TCase {
    std::string Utf8, Windows1252;
  };
  const TCase Cases[] = {
      {"\x80", "?"},                         // lone continuation byte
      {"\xBF\xBF", "??"},
      {"\xC0\xAF", "??"},                    // overlong "/"
      {"\xC1\xBF", "??"},
      {"\xE0\x80\xAF", "???"},               // overlong in three bytes
      {"\xE0\x9F\xBF", "???"},
      {"\xF0\x8F\xBF\xBF", "????"},          // overlong in four bytes
      {"\xED\xA0\x80", "???"},               // surrogate
      {"\xED\xBF\xBF", "???"},
      {"\xF4\x90\x80\x80", "????"},          // beyond U+10FFFF
      {"\xF5\x80\x80\x80", "????"},
      {"\xFE", "?"},
      {"\xFF", "?"},
      {"a\xC3", "a?"},                       // truncated at the end
      {"\xE2\x82", "??"},
      {"\xF0\x9F\x98", "???"},
      {"\xC3(", "?("},                       // interrupted by ASCII
      {"\xE2\x82x\xE2\x82\xAC", "??x\x80"},  // then a good euro sign
      {"\xC3\xC3\xA9", "?\xE9"},             // a new lead byte starts over
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Utf8));
    EXPECT_FALSE(IsValidUTF8(C.Utf8));
    EXPECT_EQ(UTF8ToWindows1252(C.Utf8), C.Windows1252);
  }
}

TEST(CodePages, CharactersWithoutAByteBecomeOneQuestionMark) {
  struct TCase {
    std::string Utf8, Windows1252;
  };
  const TCase Cases[] = {
      {"\xC2\x80", "?"},                  // C1 controls other than the five
      {"\xC2\x9F", "?"},
      {"\xC4\x80", "?"},                  // U+0100
      {"\xE4\xB8\xAD", "?"},              // CJK
      {"\xF0\x9F\x98\x80", "?"},          // beyond the basic plane
      {"x\xE4\xB8\xADy\xC3\xA9", "x?y\xE9"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Utf8));
    EXPECT_TRUE(IsValidUTF8(C.Utf8));
    EXPECT_EQ(UTF8ToWindows1252(C.Utf8), C.Windows1252);
  }
}
