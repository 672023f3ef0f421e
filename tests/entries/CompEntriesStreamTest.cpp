/*
 * Drives TEntryStream over short in-memory texts and compares what it reports with hand-worked
 * results. The walk cases feed a text to the stream, step to the closing #0 and check character,
 * line and column together, since line ends, continuations and tabs change all three. The later
 * tests cover starting positions, the position stack, line skipping and the leading comment, whose
 * cached value outlives a change of text. Tab size and the clipboard hooks are state outside the
 * stream, so tests that depend on them set them first.
 */
#include "entries/CompEntriesStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries/CompEntries.h"
#include "general/OrvaneSystem.h"
#include "tests/entries/EntriesTestSupport.h"

namespace {

struct TStep {
  char Ch;
  int32_t Line;
  int32_t Column;
  // Lets EXPECT_EQ compare whole vectors of steps.
  bool operator==(const TStep&) const = default;
};

// GoogleTest prints the steps of a failed comparison through this operator. The end character is
// written as #0, because a raw zero byte would be unreadable in the message.
std::ostream& operator<<(std::ostream& Os, const TStep& S) {
  return Os << "('" << (S.Ch == '\0' ? std::string("#0") : std::string(1, S.Ch)) << "', " << S.Line << ", "
            << S.Column << ")";
}

// Every (CurrentChar, Line, Column) of a walk, the final #0 included.
std::vector<TStep> Walk(TEntryStream& S) {
  std::vector<TStep> Steps;
  // The bound turns a stream that does not reach #0 into a failed comparison of 10000 steps
  // instead of a test that hangs.
  for (int Guard = 0; Guard < 10000; ++Guard) {
    Steps.push_back({S.CurrentChar(), S.GetLine(), S.GetColumn()});
    if (S.CurrentChar() == '\0') break;
    S.NextChar();
  }
  return Steps;
}

// Callers pass literals, whose temporary string is gone once Make's statement ends, so the tests
// rely on the stream not needing Text afterwards.
std::unique_ptr<TEntryStream> Make(const std::string& Text) {
  return TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
}

struct TWalkCase {
  // Becomes part of the test's name, so it must be unique within the suite and a valid GoogleTest
  // name, without blanks or punctuation.
  const char* Name;
  std::string Text;
  int32_t TabSize;
  std::vector<TStep> Expected;
};

class EntryStreamWalk : public ::testing::TestWithParam<TWalkCase> {};

TEST_P(EntryStreamWalk, CharactersLinesAndColumns) {
  const TWalkCase& C = GetParam();
  // Must be in force before the stream is made and until the walk ends, as the expected columns
  // depend on it.
  TTabSizeScope Tabs(C.TabSize);
  auto S = Make(C.Text);
  EXPECT_EQ(Walk(*S), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryStreamWalk,
    ::testing::Values(
        TWalkCase{"Empty", "", 2, {{'\0', 0, 0}}},
        TWalkCase{"CrLf", "a\r\nb", 2, {{'a', 0, 0}, {' ', 1, 0}, {'b', 1, 0}, {'\0', 1, 1}}},
        // The end check comes before the line-break blank.
        TWalkCase{"CrLfAtEnd", "a\r\n", 2, {{'a', 0, 0}, {'\0', 1, 0}}},
        TWalkCase{"LfCrIsOne", "a\n\rb", 2, {{'a', 0, 0}, {' ', 1, 0}, {'b', 1, 0}, {'\0', 1, 1}}},
        TWalkCase{"CrCrIsTwo", "a\r\rb", 2, {{'a', 0, 0}, {' ', 1, 0}, {' ', 2, 0}, {'b', 2, 0}, {'\0', 2, 1}}},
        TWalkCase{"LfLfAtEnd", "\n\n", 2, {{' ', 1, 0}, {'\0', 2, 0}}},
        TWalkCase{"StartsWithLineEnd", "\r\nx", 2, {{' ', 1, 0}, {'x', 1, 0}, {'\0', 1, 1}}},
        TWalkCase{"Continuation",
                  "x = 1 \\\r\n   + 2",
                  2,
                  {{'x', 0, 0},
                   {' ', 0, 1},
                   {'=', 0, 2},
                   {' ', 0, 3},
                   {'1', 0, 4},
                   {' ', 0, 5},
                   {'+', 1, 3},
                   {' ', 1, 4},
                   {'2', 1, 5},
                   {'\0', 1, 6}}},
        // Indentation after a continuation counts one column per tab.
        TWalkCase{"ContinuationTabs", "a\\\n\t\tb", 4, {{'a', 0, 0}, {'b', 1, 2}, {'\0', 1, 3}}},
        TWalkCase{"ContinuationLfCr", "a \\ \t\n\r  b", 2, {{'a', 0, 0}, {' ', 0, 1}, {'b', 1, 2}, {'\0', 1, 3}}},
        TWalkCase{"TwoContinuations", "a\\\n\\\r\nb", 2, {{'a', 0, 0}, {'b', 2, 0}, {'\0', 2, 1}}},
        TWalkCase{"ContinuationToEnd", "a\\\n", 2, {{'a', 0, 0}, {'\0', 1, 0}}},
        TWalkCase{"ContinuationThenLineEnd", "a\\\n\nb", 2, {{'a', 0, 0}, {' ', 2, 0}, {'b', 2, 0}, {'\0', 2, 1}}},
        TWalkCase{"BackslashThenText", "a\\b", 2, {{'a', 0, 0}, {'\\', 0, 1}, {'b', 0, 2}, {'\0', 0, 3}}},
        TWalkCase{"BackslashThenBlanksToEnd",
                  "a\\  ",
                  2,
                  {{'a', 0, 0}, {'\\', 0, 1}, {' ', 0, 2}, {' ', 0, 3}, {'\0', 0, 4}}},
        TWalkCase{"TabSize4", "\tx", 4, {{'\t', 0, 3}, {'x', 0, 4}, {'\0', 0, 5}}},
        TWalkCase{"TabSize1", "\tx\ty", 1, {{'\t', 0, 0}, {'x', 0, 1}, {'\t', 0, 2}, {'y', 0, 3}, {'\0', 0, 4}}},
        // No tab stops: a tab adds TabSize - 1 wherever it stands.
        TWalkCase{"TabMidLine", "ab\tc", 4, {{'a', 0, 0}, {'b', 0, 1}, {'\t', 0, 5}, {'c', 0, 6}, {'\0', 0, 7}}},
        TWalkCase{"LowControlCodes", "\x01\x08", 2, {{'\x01', 0, 0}, {'\x08', 0, 1}, {'\0', 0, 2}}}),
    [](const ::testing::TestParamInfo<TWalkCase>& Info) { return std::string(Info.param.Name); });

// Settings out of range are clamped: 0 reads as 1 and 40 as 16, while 7 passes unchanged.
TEST(EntryStream, TabSizeComesFromTheConfiguration) {
  {
    TTabSizeScope Tabs(0);
    EXPECT_EQ(GetEntryTabSize(), 1);
  }
  {
    TTabSizeScope Tabs(40);
    EXPECT_EQ(GetEntryTabSize(), 16);
  }
  {
    TTabSizeScope Tabs(7);
    EXPECT_EQ(GetEntryTabSize(), 7);
  }
  // The setting's default without a configuration.
  if (GetConfigManager() == nullptr) {
    EXPECT_EQ(GetEntryTabSize(), 2);
  }
}

TEST(EntryStream, EmptyTextIsAtItsEnd) {
  TEntryStream S;
  EXPECT_TRUE(S.Eof());
  EXPECT_EQ(S.CurrentChar(), '\0');
  // Stepping at the end must change nothing; the position stays 0.
  S.NextChar();
  EXPECT_EQ(S.GetPosition(), 0);
  EXPECT_EQ(S.GetLine(), 0);
  EXPECT_EQ(S.GetColumn(), 0);
}

TEST(EntryStream, SetTextStartsAtTheBodyPosition) {
  TEntryStream S;
  const std::string Body = "ab\r\nc";
  // The last two arguments are the line and column of the body's first character. The column
  // offset applies to the first line alone: "a" is at 11, 7, but "c" after the line end is at 12,
  // 0.
  S.SetText("Mandel", "Base", Body.data(), static_cast<int32_t>(Body.size()), 11, 7);
  EXPECT_EQ(S.GetEntryName(), "Mandel");
  EXPECT_EQ(S.GetBaseClassName(), "Base");
  EXPECT_EQ(S.GetLength(), 5);
  EXPECT_EQ(Walk(S), (std::vector<TStep>{{'a', 11, 7}, {'b', 11, 8}, {' ', 12, 0}, {'c', 12, 0}, {'\0', 12, 1}}));
  // Reset goes back to the given start of 11, 7, not to 0, 0.
  S.Reset();
  EXPECT_EQ(S.CurrentChar(), 'a');
  EXPECT_EQ(S.GetLine(), 11);
  EXPECT_EQ(S.GetColumn(), 7);
}

// The test looks at the byte after Position. On a line-break blank Position has already moved past
// the line end, so the byte looked at is the one after the next line's first character.
TEST(EntryStream, AtLineEndLooksAtTheBytesOnly) {
  auto S = Make("ab\r\ncd");
  EXPECT_FALSE(S->AtLineEnd());  // a
  S->NextChar();
  EXPECT_TRUE(S->AtLineEnd());  // b, CR follows
  S->NextChar();
  EXPECT_EQ(S->CurrentChar(), ' ');
  EXPECT_FALSE(S->AtLineEnd());  // on the line break, but Position is at c
  // Two steps: the first goes from the blank to "c" at the same Position, the second to "d".
  S->NextChar();
  S->NextChar();
  EXPECT_TRUE(S->AtLineEnd());  // d is the last byte
}

TEST(EntryStream, NextLineGoesToTheNextLinesFirstCharacter) {
  auto S = Make("abc\r\ndef\nghi");
  // Lands on "d" directly, without stopping at the line-break blank that NextChar would give.
  S->NextLine();
  EXPECT_EQ(S->CurrentChar(), 'd');
  EXPECT_EQ(S->GetLine(), 1);
  // Moves to "e", so that the next call starts in the middle of a line.
  S->NextChar();
  S->NextLine();
  EXPECT_EQ(S->CurrentChar(), 'g');
  // On the last line there is no next line, so the stream goes to its end.
  S->NextLine();
  EXPECT_EQ(S->CurrentChar(), '\0');
}

TEST(EntryStream, PushAndPopRestoreAllFourValues) {
  auto S = Make("a\r\nbc");
  S->NextChar();  // the line-break blank
  ASSERT_EQ(S->CurrentChar(), ' ');
  S->PushPosition();
  S->NextChar();
  S->NextChar();
  S->PushPosition();
  S->NextChar();
  ASSERT_TRUE(S->Eof());
  // Positions come back in reverse order: first the one saved on "c", then the one on the blank.
  S->PopPosition();
  EXPECT_EQ(S->CurrentChar(), 'c');
  S->PopPosition();
  EXPECT_EQ(S->CurrentChar(), ' ');
  EXPECT_EQ(S->GetLine(), 1);
  EXPECT_EQ(S->GetColumn(), 0);
  // Shows that the stream goes on correctly from a restored blank: the next character is "b", not
  // "c".
  S->NextChar();
  EXPECT_EQ(S->CurrentChar(), 'b');
  // An empty stack changes nothing.
  S->PopPosition();
  EXPECT_EQ(S->CurrentChar(), 'b');
  EXPECT_EQ(S->GetPosition(), 3);
}

struct TCommentCase {
  const char* Name;
  std::string Text;
  std::string Expected;
};

class EntryStreamComment : public ::testing::TestWithParam<TCommentCase> {};

TEST_P(EntryStreamComment, LeadingCommentLines) {
  auto S = Make(GetParam().Text);
  EXPECT_EQ(S->GetComment(), GetParam().Expected);
}

// Blanks and tabs before and after ";" are dropped, trailing ones are kept, and empty lines
// between comment lines are skipped. In "LoneSemicolon" the first ";" leaves the result empty, so
// "b" gets no separator; the later ";" adds a separator and no text, and "c" adds its own, which
// gives "b", an empty line, "c".
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryStreamComment,
    ::testing::Values(TCommentCase{"FourLines", "; one\r\n\r\n;two\r\na=1", "one\r\ntwo"},
                      TCommentCase{"NoComment", "a=1\r\n; x", ""},
                      TCommentCase{"Empty", "", ""},
                      TCommentCase{"IndentedAndTabs", "  \t;\t x y \r\n  ; z", "x y \r\nz"},
                      // Only blanks after ";": the last of them is kept.
                      TCommentCase{"OnlyBlanks", ";   \r\n;b\r\nx", " \r\nb"},
                      // A lone ";" adds nothing, and the next line gets no
                      // separator while the result is still empty.
                      TCommentCase{"LoneSemicolon", ";\r\n;b\r\n;\r\n;c", "b\r\n\r\nc"},
                      TCommentCase{"Continuation", "; ab \\\r\n   cd\r\nx", "ab cd"},
                      TCommentCase{"ContinuationAtEnd", "; ab\\\n", "ab"},
                      TCommentCase{"LastLineWithoutEnd", ";x", "x"}),
    [](const ::testing::TestParamInfo<TCommentCase>& Info) { return std::string(Info.param.Name); });

TEST(EntryStream, GetCommentKeepsThePositionAndIsCached) {
  auto S = Make("; one\r\n\r\n;two\r\na=1");
  // Moves into the first comment line, to "o" at position 2. The full comment must still come
  // back, so GetComment reads from the start of the text and not from here.
  S->NextChar();
  S->NextChar();
  const int32_t Position = S->GetPosition();
  const int32_t Line = S->GetLine();
  const int32_t Column = S->GetColumn();
  const char Ch = S->CurrentChar();
  EXPECT_EQ(S->GetComment(), "one\r\ntwo");
  EXPECT_EQ(S->GetPosition(), Position);
  EXPECT_EQ(S->GetLine(), Line);
  EXPECT_EQ(S->GetColumn(), Column);
  EXPECT_EQ(S->CurrentChar(), Ch);
  // SetText clears neither the comment nor the flag.
  const std::string Other = "; other";
  S->SetText("", "", Other.data(), static_cast<int32_t>(Other.size()), 0, 0);
  EXPECT_EQ(S->GetComment(), "one\r\ntwo");
}

// The blank and "b" have the same position, so a GetComment that restored the position alone would
// leave the stream on "b" and lose the blank.
TEST(EntryStream, GetCommentOnALineBreakKeepsTheBlank) {
  auto S = Make(";a\r\nb");
  S->NextChar();
  S->NextChar();
  ASSERT_EQ(S->CurrentChar(), ' ');
  S->GetComment();
  EXPECT_EQ(S->CurrentChar(), ' ');
  S->NextChar();
  EXPECT_EQ(S->CurrentChar(), 'b');
}

TEST(EntryStream, CreateFromEntryTakesTheBodyAndItsPosition) {
  TFakeCollection Collection;
  // 11 and 0 are the line and column of the body, which the stream must take over as its start.
  TEntryData& Entry = Collection.Add("Mandel", "z = 1\r\n", 11, 0, "Base");
  auto S = TEntryStream::CreateFromEntry(Entry);
  EXPECT_EQ(S->GetEntryName(), "Mandel");
  EXPECT_EQ(S->GetBaseClassName(), "Base");
  EXPECT_EQ(S->CurrentChar(), 'z');
  EXPECT_EQ(S->GetLine(), 11);
  EXPECT_EQ(S->GetColumn(), 0);
}

TEST(EntryClipboardReader, TheClassLibrarysClipboardIsTheReaderFromTheStart) {
  // No start-up code installs it: the first reader is the class library's,
  // through the windowing services, which read an empty clipboard while
  // none are installed.
  const TWindowingServices* SavedServices = SetWindowingServices(nullptr);
  // A failed read must also clear the text, so it starts with a value that would show if it were
  // left alone.
  std::string Text = "stale";
  EXPECT_FALSE(ReadClipboardText(Text));
  EXPECT_EQ(Text, "");
  SetWindowingServices(SavedServices);
  // The setter returns the reader it replaces, which is how the initially installed one becomes
  // visible.
  const TClipboardTextReader Saved = SetClipboardTextReader(nullptr);
  EXPECT_EQ(Saved, &ReadWindowingClipboardText);
  Text = "stale";
  EXPECT_FALSE(ReadClipboardText(Text));  // nullptr reads as an empty clipboard
  EXPECT_EQ(Text, "");
  // Puts the reader back, as the setting is global and would otherwise leave later tests in this
  // process with an empty clipboard.
  SetClipboardTextReader(Saved);
}

}  // namespace
