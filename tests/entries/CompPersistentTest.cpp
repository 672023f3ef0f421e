// Parameter text: reading items and labels, conversions and their errors,
// packing items into lines, writer -> reader round trips, entries, and the
// persistent container's copies through text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "animation/AnimClasses.h"
#include "animation/AnimColors.h"
#include "animation/AnimComplex.h"
#include "animation/AnimController.h"
#include "animation/AnimFloats.h"
#include "animation/AnimOrdinals.h"
#include "entries/CompPersistent.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// Callers mostly pass a literal, so the string is gone after the statement while the reader is
// used on; the tests depend on the reader not needing that buffer later. The length goes along
// with the pointer, so a NUL inside the text does not end it.
std::unique_ptr<TParReader> ReaderOf(const std::string& Text) {
  return TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
}

// What ReadItem gives: the name, then the section, value and quoted flag.
struct TRead {
  std::string Name, Section, Value;
  // For an item this is the reader's mark as it stands, which can come from an earlier value; for
  // labels and the end ReadAll sets it to false.
  bool Quoted;
  bool operator==(const TRead&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TRead. Without it a failed comparison would print raw bytes.
void PrintTo(const TRead& R, std::ostream* Out) {
  *Out << "{" << R.Name << "|" << R.Section << "|" << R.Value << "|" << R.Quoted << "}";
}

// Every ReadItem up to and including the end (empty name and section).
std::vector<TRead> ReadAll(TParReader& Reader) {
  std::vector<TRead> Result;
  // The bound turns a reader that does not reach its end into a failure instead of a hang: after
  // 1000 reads the list comes back without End and the comparison fails.
  for (int Guard = 0; Guard < 1000; ++Guard) {
    std::string Name = Reader.ReadItem();
    // After a label or at the end, value and quoted mark may be left from the item before, so they
    // are blanked here to give each such read one fixed form.
    const bool Item = !Name.empty();
    Result.push_back({Name, Reader.GetSection(), Item ? Reader.GetValue() : "", Item && Reader.GetQuoted()});
    // An empty name alone is not the end, since a label also gives one; the label is told apart by
    // its section. The end itself is pushed before the break, so expected lists close with End.
    if (Name.empty() && Reader.GetSection().empty()) break;
  }
  return Result;
}

std::vector<TRead> ReadAll(const std::string& Text, bool CurrentValuesOnly = false) {
  auto Reader = ReaderOf(Text);
  Reader->SetCurrentValuesOnly(CurrentValuesOnly);
  return ReadAll(*Reader);
}

const TRead End{"", "", "", false};

// Line and column count from 1. The text has a CR LF of its own in the middle, which the
// comparison includes.
std::string MessageAt(int32_t Line, int32_t Column) {
  return "Invalid parameter set. The first error \r\nwas encountered at position (" + std::to_string(Line) + ":" +
         std::to_string(Column) + ").";
}

// Runs F, which must raise EInvalidParFile, and answers its message.
template <class F>
std::string InvalidMessage(F&& Body) {
  // An exception of another type is not caught and fails the test by itself. When nothing is
  // raised, the answer is a text that equals no MessageAt, so the caller's EXPECT_EQ fails and
  // shows why.
  try {
    Body();
  } catch (const EInvalidParFile& E) {
    return E.GetMessage();
  }
  return "(nothing raised)";
}

TEST(ParReaderTest, ItemsLabelsAndValues) {
  struct TCase {
    const char* Name;
    std::string Text;
    // With this set, a keyed value is cut to its first value, 1@#0NN2@#160 giving 1, and an
    // escaped a\@b comes out as a@b; without it the keyed text is returned whole.
    bool CurrentValuesOnly;
    // The full sequence of reads, labels included and End last, so an extra or a lost item fails
    // the case as well as a wrong one.
    std::vector<TRead> Reads;
  } Cases[] = {
      {"label, quoted and plain values",
       "fractal:\r\n  title=\"A b\" width=640",
       false,
       {{"", "fractal", "", false}, {"title", "", "A b", true}, {"width", "", "640", false}, End}},
      {"names and labels in lower case", "Fractal:\r\nWidth=A\r\n", false,
       {{"", "fractal", "", false}, {"width", "", "A", false}, End}},
      {"a value missing at the very end", "a=1 x=", false, {{"a", "", "1", false}, End}},
      {"a token at the very end is dropped", "a=1 flag", false, {{"a", "", "1", false}, End}},
      {"a token followed by a blank has an empty value", "flag ", false, {{"flag", "", "", false}, End}},
      {"a token ended by a line end too", "flag\r\nb=2", false,
       {{"flag", "", "", false}, {"b", "", "2", false}, End}},
      {"an item without a value keeps the quoted mark of the last value", "t=\"x\" flag u=1 flag ", false,
       {{"t", "", "x", true}, {"flag", "", "", true}, {"u", "", "1", false}, {"flag", "", "", false}, End}},
      {"a quoted value across a line end", "t=\"A\r\nb\" c=1", false,
       {{"t", "", "A b", true}, {"c", "", "1", false}, End}},
      {"indentation after a line end inside quotes stays", "t=\"A\r\n  b\tc\" ", false,
       {{"t", "", "A   b\tc", true}, End}},
      {"a continuation inside quotes joins", "t=\"A \\\r\n  b\\c\" ", false, {{"t", "", "A b\\c", true}, End}},
      {"blanks and semicolons inside quotes", "t=\"a ; b\" ", false, {{"t", "", "a ; b", true}, End}},
      {"an unclosed quote runs to the end", "t=\"abc", false, {{"t", "", "abc", true}, End}},
      {"an empty quoted value", "t=\"\" u=1", false, {{"t", "", "", true}, {"u", "", "1", false}, End}},
      {"comments where a token begins", "; head\r\na=1 ;b=2\r\n  ;x\r\nc=3 ", false,
       {{"a", "", "1", false}, {"c", "", "3", false}, End}},
      {"a semicolon inside a value is part of it", "a=1;2 ", false, {{"a", "", "1;2", false}, End}},
      {"continued lines join without their indentation", "a=12\\\r\n     34 b=2 ", false,
       {{"a", "", "1234", false}, {"b", "", "2", false}, End}},
      {"a blank before = separates", "a =1 ", false, {{"a", "", "", false}, {"=1", "", "", false}, End}},
      {"tabs separate", "a=1\tb=2\t", false, {{"a", "", "1", false}, {"b", "", "2", false}, End}},
      {"an item clears the label", "s:\r\na=1\r\nt: ", false,
       {{"", "s", "", false}, {"a", "", "1", false}, {"", "t", "", false}, End}},
      {"first values only", "v=\"1@#0NN2@#160\" w=a\\@b ", true,
       {{"v", "", "1", true}, {"w", "", "a@b", false}, End}},
      {"keys kept otherwise", "v=\"1@#0NN2@#160\" ", false, {{"v", "", "1@#0NN2@#160", true}, End}},
      {"an empty text", "", false, {End}},
      {"only blanks and comments", "  \r\n ; x\r\n\t", false, {End}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ReadAll(C.Text, C.CurrentValuesOnly), C.Reads);
  }
}

// The reading steps one character at a time over the plain entry stream,
// as the slow reference of the reader's runs.
std::vector<TRead> ReadAllByCharacter(const std::string& Text) {
  // The stream, not this loop, deals with line ends and continuations: Blank knows just space and
  // tab, so a line end has to arrive as a blank for tokens to separate there.
  auto S = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  auto Blank = [](char C) { return C == ' ' || C == '\t'; };
  std::vector<TRead> Result;
  // Kept outside the loop because an item without a value reports the mark of the last value: in
  // t="x" followed by flag and a blank, flag is recorded with true.
  bool Quoted = false;  // of the last value read
  for (;;) {
    // A semicolon starts a comment here only, where a token would begin. After NextLine the loop
    // goes on, so indentation and several comment lines in a row are skipped together.
    while (!S->Eof() && (Blank(S->CurrentChar()) || S->CurrentChar() == ';')) {
      if (S->CurrentChar() == ';')
        S->NextLine();
      else
        S->NextChar();
    }
    if (S->Eof()) break;
    // The first character is taken whatever it is, even = or a colon. So in "a =1 " the blank ends
    // a, and the next token starts with = and becomes an item named =1.
    std::string Token(1, S->CurrentChar());
    S->NextChar();
    while (!S->Eof() && !Blank(S->CurrentChar()) && S->CurrentChar() != ':' && S->CurrentChar() != '=') {
      Token.push_back(S->CurrentChar());
      S->NextChar();
    }
    // A token that the end of the text cuts off is dropped, as flag is in "a=1 flag"; one more
    // blank after it would have made it an item.
    if (S->Eof()) break;
    if (S->CurrentChar() == ':') {
      S->NextChar();
      Result.push_back({"", LowerCase(Token), "", false});
      continue;
    }
    // The token ended at a blank, so this is an item without a value. The blank is left for the
    // skipping loop at the top.
    if (S->CurrentChar() != '=') {
      Result.push_back({LowerCase(Token), "", "", Quoted});
      continue;
    }
    S->NextChar();
    // Nothing follows the equals sign, so the item is dropped. The test stands before the value is
    // read, so a value that itself runs up to the end, as in "a=abc", is still recorded.
    if (S->Eof()) break;
    std::string Value;
    Quoted = S->CurrentChar() == '"';
    if (Quoted) S->NextChar();
    // A plain value stops at a blank and nothing else, so 1;2 or a further = stays inside it. A
    // quoted one stops at the next quote or, if there is none, at the end of the text.
    while (!S->Eof() && (Quoted ? S->CurrentChar() != '"' : !Blank(S->CurrentChar()))) {
      Value.push_back(S->CurrentChar());
      S->NextChar();
    }
    // The closing quote is consumed but no blank is required after it: in t="x"y the y already
    // begins the next token.
    if (Quoted && !S->Eof()) S->NextChar();
    Result.push_back({LowerCase(Token), "", Value, Quoted});
  }
  // Each way out of the loop leads here, so the list closes with End just as ReadAll's does.
  Result.push_back(End);
  return Result;
}

TEST(ParReaderTest, RandomTextsReadAsCharacterByCharacter) {
  // Blank and = stand twice to make separators and values more frequent. NUL and the two bytes of
  // an accented letter are drawn singly, so broken UTF-8 comes up too. The entries are chars, so
  // sizeof below is their count.
  const char Alphabet[] = {'a', 'B', ' ', ' ', '\t', '\r', '\n', '\\', '"', '=', '=', ':', ';', '\0', '\xC3', '\xA9'};
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  for (int I = 0; I < 3000; ++I) {
    // Lengths run from 0 to 59, so empty texts occur and the 1000 reads allowed in ReadAll are far
    // out of reach.
    std::string Text(Random() % 60, ' ');
    for (char& C : Text) C = Alphabet[Random() % sizeof Alphabet];
    // The text is printed with its control characters escaped, so a failing case can be copied
    // into the table of the test above.
    ASSERT_EQ(ReadAll(Text), ReadAllByCharacter(Text)) << ::testing::PrintToString(Text);
  }
}

TEST(ParReaderTest, ConversionsAndTheirErrorsCountFromOne) {
  // The reader stands on the blank after the value of flag: line 2, column 9.
  auto Reader = ReaderOf("s:\r\n  flag=1 yes=Yes no=nO n=-12 x=1.5e3 c=255 bad=12x z\r\n");
  // The label s: comes back as an empty name, so it takes a read of its own before the first item.
  ASSERT_TRUE(Reader->ReadItem().empty());
  ASSERT_EQ(Reader->ReadItem(), "flag");
  // The value 1 is no boolean here; yes and no are, in any case of letters. The failed conversion
  // does not move the reader, and the next ReadItem carries on with yes.
  EXPECT_EQ(InvalidMessage([&] { Reader->GetValueAsBool(); }), MessageAt(2, 9));
  ASSERT_EQ(Reader->ReadItem(), "yes");
  EXPECT_TRUE(Reader->GetValueAsBool());
  ASSERT_EQ(Reader->ReadItem(), "no");
  EXPECT_FALSE(Reader->GetValueAsBool());
  EXPECT_EQ(Reader->GetValueLowerCase(), "no");
  ASSERT_EQ(Reader->ReadItem(), "n");
  EXPECT_EQ(Reader->GetValueAsInteger(), -12);
  // The item n=-12 fills columns 24 to 28, so the blank after it is column 29. The same value was
  // just read as an integer; conversions work on the kept value and can be repeated.
  EXPECT_EQ(InvalidMessage([&] { Reader->GetValueAsBool(); }), MessageAt(2, 29));
  ASSERT_EQ(Reader->ReadItem(), "x");
  EXPECT_EQ(Reader->GetValueAsFloat(), 1500.0L);
  EXPECT_EQ(InvalidMessage([&] { Reader->GetValueAsInteger(); }), MessageAt(2, 37));
  ASSERT_EQ(Reader->ReadItem(), "c");
  // 255 is 0x0000FF; with the lowest and the third byte exchanged it becomes 0xFF0000.
  EXPECT_EQ(Reader->GetValueAsColor(), 0xFF0000u);  // red and blue exchanged
  ASSERT_EQ(Reader->ReadItem(), "bad");
  // The item bad=12x fills columns 44 to 50. All four calls give column 51, which shows that
  // neither a failed conversion nor RaiseInvalid advances the position.
  EXPECT_EQ(InvalidMessage([&] { Reader->GetValueAsInteger(); }), MessageAt(2, 51));
  EXPECT_EQ(InvalidMessage([&] { Reader->GetValueAsFloat(); }), MessageAt(2, 51));
  EXPECT_EQ(InvalidMessage([&] { Reader->GetValueAsColor(); }), MessageAt(2, 51));
  EXPECT_EQ(InvalidMessage([&] { Reader->RaiseInvalid(); }), MessageAt(2, 51));
}

TEST(ParReaderTest, ValuesDirectlyFollowedByTheEnd) {
  // The position after the last character of the text.
  auto Reader = ReaderOf("a=abc");
  ASSERT_EQ(Reader->ReadItem(), "a");
  EXPECT_EQ(Reader->GetValue(), "abc");
  // The text has five characters, so the place just behind it is column 6.
  EXPECT_EQ(InvalidMessage([&] { Reader->GetValueAsFloat(); }), MessageAt(1, 6));
  EXPECT_TRUE(Reader->ReadItem().empty());
}

// Animated values on a real timeline, owned by a container.
class ParAnimatedTest : public ::testing::Test {
protected:
  // The container is given the controller's address, so the controller is declared first: members
  // are destroyed in reverse order, and it outlives the container.
  TAnimationController Controller;
  TAnimationContainer Container{&Controller};
};

TEST_F(ParAnimatedTest, BadAnimatedAndPlainValuesBecomeInvalidParameterSets) {
  std::shared_ptr<IColorValue> Color;
  CreateAnimatedColor(Color, &Container, 0xFF000000u, false);
  std::shared_ptr<IOrdinalValue> Flag;
  CreateAnimatedBoolean(Flag, &Container, 0);
  TComplexValue PlainComplex;

  // c=zz fills columns 1 to 4, b=maybe 6 to 12 and z=12 14 to 17, which gives the error columns 5,
  // 13 and 18. The word end at the close keeps a blank behind the last value.
  auto Reader = ReaderOf("c=zz b=maybe z=12 end");
  ASSERT_EQ(Reader->ReadItem(), "c");
  EXPECT_EQ(InvalidMessage([&] { Reader->ReadAnimatedColor(Color.get()); }), MessageAt(1, 5));
  ASSERT_EQ(Reader->ReadItem(), "b");
  EXPECT_EQ(InvalidMessage([&] { Reader->ReadAnimatedInteger(Flag.get()); }), MessageAt(1, 13));
  ASSERT_EQ(Reader->ReadItem(), "z");
  // A complex value is written as two parts with a slash, like 0.5/-2, so a lone 12 is refused.
  // The check after it makes sure that the target was not half changed.
  EXPECT_EQ(InvalidMessage([&] { Reader->ReadAnimatedComplex(&PlainComplex); }), MessageAt(1, 18));
  EXPECT_EQ(PlainComplex.GetRealText(), "0");

  // The same through the current-value path.
  auto Current = ReaderOf("c=zz ");
  Current->SetCurrentValuesOnly(true);
  ASSERT_EQ(Current->ReadItem(), "c");
  EXPECT_EQ(InvalidMessage([&] { Current->ReadAnimatedColor(Color.get()); }), MessageAt(1, 5));
}

TEST_F(ParAnimatedTest, AKeptTextIsReadAtTheCurrentPosition) {
  std::shared_ptr<IOrdinalValue> Flag;
  CreateAnimatedBoolean(Flag, &Container, 0);
  auto Reader = ReaderOf("b=yes next=1 ");
  ASSERT_EQ(Reader->ReadItem(), "b");
  // The copy is needed because the next ReadItem replaces the reader's value.
  const std::string Kept = Reader->GetValue();
  ASSERT_EQ(Reader->ReadItem(), "next");
  EXPECT_TRUE(Reader->ReadAnimatedObject(dynamic_cast<IAnimatedObject*>(Flag.get()), Kept));
  EXPECT_EQ(Flag->GetValue(), 1);
  // With no object to fill the answer is false and nothing is raised, although the text itself is
  // good.
  EXPECT_FALSE(Reader->ReadAnimatedObject(nullptr, Kept));
  // The error is placed where the reader stands now, after next=1 in columns 7 to 12, and not at
  // column 6 behind the item the text was kept from.
  EXPECT_EQ(InvalidMessage([&] {
              Reader->ReadAnimatedObject(dynamic_cast<IAnimatedObject*>(Flag.get()), "maybe");
            }),
            MessageAt(1, 13));
}

TEST_F(ParAnimatedTest, TypedReadersTakeTheAnimatedOrThePlainPath) {
  std::shared_ptr<IFloatValue> Float;
  CreateAnimatedFloatFromText(Float, &Container, "0", {}, 0, 0);
  std::shared_ptr<IComplexValue> Complex;
  CreateAnimatedComplex(Complex, &Container, "0", "0", {}, 0, 0, 0, 0);
  TFloatValue PlainFloat;
  TComplexValue PlainComplex;
  // The arguments are the lowest value, the highest and the start value, so the 42 read below lies
  // inside the range.
  TOrdinalValue PlainOrdinal(0, 100, 0);

  auto Reader = ReaderOf("f=\"1@#0LL3@#160\" z=0.5/-2 pf=2.5 pz=-1.5/2 po=42 ");
  ASSERT_EQ(Reader->ReadItem(), "f");
  Reader->ReadAnimatedText(Float.get());
  // The keyed text 1@#0LL3@#160 holds two values, 1 and 3, hence two keys; GetText gives the value
  // at the current frame, which is 1.
  EXPECT_EQ(dynamic_cast<IAnimatedObject&>(*Float).GetKeyCount(), 2);
  EXPECT_EQ(Float->GetText(), "1");
  ASSERT_EQ(Reader->ReadItem(), "z");
  Reader->ReadAnimatedComplex(Complex.get());
  EXPECT_EQ(Complex->GetRealText(), "0.5");
  EXPECT_EQ(Complex->GetImagText(), "-2");
  ASSERT_EQ(Reader->ReadItem(), "pf");
  // A plain value cannot take keys, so ReadAnimation declines with false and the item stays unread
  // in effect; ReadAnimatedText then sets it through the plain path.
  EXPECT_FALSE(Reader->ReadAnimation(&PlainFloat));
  Reader->ReadAnimatedText(&PlainFloat);
  EXPECT_EQ(PlainFloat.GetText(), "2.5");
  ASSERT_EQ(Reader->ReadItem(), "pz");
  Reader->ReadAnimatedComplex(&PlainComplex);
  EXPECT_EQ(PlainComplex.GetRealText(), "-1.5");
  EXPECT_EQ(PlainComplex.GetImagText(), "2");
  ASSERT_EQ(Reader->ReadItem(), "po");
  Reader->ReadAnimatedInteger(&PlainOrdinal);
  EXPECT_EQ(PlainOrdinal.GetValue(), 42);

  // With first values only, a keyed text sets the value at the current
  // frame and leaves the keys alone.
  auto Current = ReaderOf("f=\"7@#0LL9@#160\" ");
  Current->SetCurrentValuesOnly(true);
  ASSERT_EQ(Current->ReadItem(), "f");
  // From 7@#0LL9@#160 just the 7 is used. The two keys of the earlier text remain, and the 9 goes
  // nowhere.
  Current->ReadAnimatedText(Float.get());
  EXPECT_EQ(dynamic_cast<IAnimatedObject&>(*Float).GetKeyCount(), 2);
  EXPECT_EQ(Float->GetText(), "7");
}

// ---------------------------------------------------------------- writer

TEST(ParWriterTest, SectionsItemsAndComments) {
  TParWriter W;
  W.WriteSection("s");
  W.WriteInteger("a", 1);
  W.WriteInteger("b", 2);
  // A label is written at once, while items collect in a pending line until it is full or
  // something ends it. So the text shows just the label here, and both items after Finish.
  EXPECT_EQ(W.GetText(), "s:\r\n");
  W.Finish();
  EXPECT_EQ(W.GetText(), "s:\r\n  a=1 b=2\r\n");

  TParWriter All;
  All.WriteComment("made by hand");
  All.WriteBool("t", true);
  All.WriteBool("f", false);
  // Quotes inside the value are dropped, because the reader ends a quoted value at the next quote.
  All.WriteQuoted("q", "say \"hi\"");
  // Red and blue are exchanged on writing as well: 0xFF0000FF becomes 0xFFFF0000, which is
  // 4294901760 in decimal. The top byte stays.
  All.WriteColor("c", 0xFF0000FFu);
  All.WriteFloat("x", 0.1);
  All.WriteInteger("n", -7);
  // A new label first writes out the pending items, so n=-7 ends its line before next: begins.
  All.WriteSection("next");
  All.WriteString("s", "v");
  All.Finish();
  EXPECT_EQ(All.GetText(), "; made by hand\r\n  t=yes f=no q=\"say hi\" c=4294901760 x=0.1 n=-7\r\nnext:\r\n  s=v\r\n");
  EXPECT_EQ(All.GetLength(), static_cast<int64_t>(All.GetText().size()));
}

// A line holds 70 characters: two of indentation and 68 of items, with the backslash of a broken
// line on top. The reader drops white space at the start of a continued line, so a blank there
// would be lost. A break that would leave one moves back: of 66 letters and six blanks, 65 letters
// stay and the last one leads the blanks.
TEST(ParWriterTest, LongItemsAreBrokenWithoutStartingALineWithWhiteSpace) {
  const std::string A66(66, 'a'), B10(10, 'b');
  std::string E70, E68;
  // Each of these letters is one character but two bytes, so E70 has 140 bytes. Counting bytes
  // would break it after 34 letters instead of 68.
  for (int I = 0; I < 70; ++I) E70 += "\xC3\xA9";
  for (int I = 0; I < 68; ++I) E68 += "\xC3\xA9";
  struct TCase {
    const char* Name;
    std::vector<std::string> Items;
    // Joining is decided with the blank between items counted: 2 + 40 + 1 + 28 is 71 and starts a
    // new line, 2 + 40 + 1 + 27 is 70 and fits. Where moving back would leave no piece at all, the
    // 80 blanks stay at the line's end and b starts the next line.
    std::string Text;
  } Cases[] = {
      {"the break falls inside blanks: they stay with the following piece's first character",
       {A66 + "      " + B10},
       "  " + std::string(65, 'a') + "\\\r\n  a      " + B10 + "\r\n"},
      {"150 characters without blanks: two full lines and the rest",
       {std::string(150, 'x')},
       "  " + std::string(68, 'x') + "\\\r\n  " + std::string(68, 'x') + "\\\r\n  " + std::string(14, 'x') + "\r\n"},
      {"a run of blanks that reaches back to the piece start ends the line",
       {std::string(68, 'a') + std::string(80, ' ') + "b"},
       "  " + std::string(67, 'a') + "\\\r\n  a" + std::string(80, ' ') + "\\\r\n  b\r\n"},
      {"an item whose length and the line's make 70 starts a new line",
       {std::string(40, 'p'), std::string(28, 'q')},
       "  " + std::string(40, 'p') + "\r\n  " + std::string(28, 'q') + "\r\n"},
      {"one less joins the line, which then holds 70 characters",
       {std::string(40, 'p'), std::string(27, 'q')},
       "  " + std::string(40, 'p') + " " + std::string(27, 'q') + "\r\n"},
      {"a tab at the break counts as white space",
       {std::string(67, 'a') + "\t\tb"},
       "  " + std::string(66, 'a') + "\\\r\n  a\t\tb\r\n"},
      {"lines count characters, not bytes", {E70}, "  " + E68 + "\\\r\n  \xC3\xA9\xC3\xA9\r\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TParWriter W;
    for (const std::string& Item : C.Items) W.WriteItem(Item);
    W.Finish();
    EXPECT_EQ(W.GetText(), C.Text);
  }
}

TEST(ParWriterTest, ReadingTheOutputGivesEveryItemBack) {
  struct TItem {
    std::string Name, Value;
    bool Quoted;
  };
  std::string LongBlanks = std::string(66, 'a') + "      " + std::string(10, 'b');
  std::string Mixed;
  // Forty times four characters make 160, so the value is broken more than once, with blanks, tabs
  // and two-byte letters around the breaks.
  for (int I = 0; I < 40; ++I) Mixed += "w\xC3\xA9 \t";
  // The items are read back in this order. Long values force breaks, among them breaks within a
  // run of backslashes, where the one that marks a continuation must not be confused with those of
  // the value.
  const std::vector<TItem> Items = {
      {"a", "1", false},
      {"long", std::string(150, 'z'), false},
      {"blanks", LongBlanks, true},
      {"reach", std::string(68, 'a') + std::string(80, ' ') + "b", true},
      {"quotes", "he said \"no\"", true},
      {"mixed", Mixed + "end", true},
      {"slashes", std::string(69, '\\'), false},
      {"tail", "C:\\dir\\", false},  // a value that ends its line in a backslash
      {"empty", "", true},
      {"after", "x", false},
  };
  TParWriter W;
  W.WriteSection("first");
  for (const TItem& I : Items) {
    if (I.Quoted)
      W.WriteQuoted(I.Name, I.Value);
    else
      W.WriteString(I.Name, I.Value);
  }
  W.WriteSection("second");
  // Here the item is the last on its line and a comment follows. Taken as a continuation, its
  // final backslash would pull the comment into the value.
  W.WriteString("tail", "C:\\dir\\");
  // A comment ending in a backslash must not swallow the next line either; that last is read back
  // below shows that it does not.
  W.WriteComment("C:\\");
  W.WriteString("last", "1");
  W.Finish();

  // Through the entry and its Windows-1252 body, as documents travel.
  auto Reader = TParReader::CreateFromText(W.GetAsEntry("Test", ecUncompressed));
  EXPECT_EQ(Reader->GetEntryName(), "Test");
  EXPECT_TRUE(Reader->ReadItem().empty());
  EXPECT_EQ(Reader->GetSection(), "first");
  for (const TItem& I : Items) {
    SCOPED_TRACE(I.Name);
    ASSERT_EQ(Reader->ReadItem(), I.Name);
    std::string Expected = I.Value;
    // The writer leaves out quotes inside quoted values, so the expected value loses them too: he
    // said "no" returns as he said no.
    std::erase(Expected, '"');
    EXPECT_EQ(Reader->GetValue(), Expected);
    EXPECT_EQ(Reader->GetQuoted(), I.Quoted);
  }
  EXPECT_TRUE(Reader->ReadItem().empty());
  EXPECT_EQ(Reader->GetSection(), "second");
  ASSERT_EQ(Reader->ReadItem(), "tail");
  EXPECT_EQ(Reader->GetValue(), "C:\\dir\\");
  // The comment between tail and last is skipped without a read of its own.
  ASSERT_EQ(Reader->ReadItem(), "last");
  EXPECT_EQ(Reader->GetValue(), "1");
  EXPECT_TRUE(Reader->ReadItem().empty());
  EXPECT_TRUE(Reader->GetSection().empty());

  // Every line stays within 70 characters plus the backslash, except where
  // a run of blanks was kept at its end.
  const std::string Text = W.GetText();
  size_t Start = 0;
  while (Start < Text.size()) {
    const size_t Stop = Text.find("\r\n", Start);
    ASSERT_NE(Stop, std::string::npos);
    const std::string Line = Text.substr(Start, Stop - Start);
    int32_t Length = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the pair C3 A9
    // counts once.
    for (char C : Line)
      if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) ++Length;
    // Eight blanks in a row mark a line that kept a long run. The value with six blanks does not
    // match, so its lines are still measured.
    if (Line.find("        ") == std::string::npos) {
      EXPECT_LE(Length, 71) << Line;
    }
    // The first character behind the indentation must not be a blank, since the reader would take
    // it for more indentation and the value would lose it.
    if (Line.size() > 2 && Line.starts_with("  ")) {
      EXPECT_NE(Line[2], ' ') << Line;
    }
    Start = Stop + 2;
  }
}

TEST(ParWriterTest, FloatsReadBackExactlyInTheFewestDigits) {
  // ASSERT_EQ returns from the lambda alone, so a number that fails does not keep the ones after
  // it from being checked.
  auto Check = [](double X) {
    TParWriter W;
    W.WriteFloat("x", X);
    W.Finish();
    const std::string Text = W.GetText();
    auto Reader = ReaderOf(Text);
    ASSERT_EQ(Reader->ReadItem(), "x") << Text;
    const std::string Value = Reader->GetValue();
    EXPECT_EQ(static_cast<double>(Reader->GetValueAsFloat()), X) << Value;
    // No fewer digits than the shortest exact text. More are allowed: the
    // reader goes through an 80-bit value, which is not always the correctly
    // rounded neighbour far from 1, so the writer adds digits until its own
    // text reads back; 18 always do.
    char Shortest[64];
    // Without a precision, to_chars gives the shortest digits that read back to the same double.
    // It writes no terminating NUL, hence the string built from two pointers.
    auto Result = std::to_chars(Shortest, Shortest + sizeof Shortest, X, std::chars_format::scientific);
    const std::string S(Shortest, Result.ptr);
    // Counts digits from the first one that is not zero and stops at the exponent: 0.1 and 1e-01
    // both give 1, and zero gives 0.
    auto DigitCount = [](const std::string& T) {
      int32_t N = 0;
      bool Leading = true;
      for (char C : T) {
        if (C == 'e' || C == 'E') break;
        if (C < '0' || C > '9') continue;
        if (Leading && C == '0') continue;
        Leading = false;
        ++N;
      }
      return N;
    };
    std::string Digits = Value;  // trailing zeros of an integer are no digits of the mantissa
    const size_t E = Digits.find('E');
    std::string Mantissa = E == std::string::npos ? Digits : Digits.substr(0, E);
    // The scientific text has no such filler zeros, so they must go before comparing: 1200 becomes
    // 12, two digits like 1.2e+03. With a decimal point the loop is skipped, and a lone 0 stays.
    if (Mantissa.find('.') == std::string::npos)
      while (Mantissa.size() > 1 && Mantissa.back() == '0') Mantissa.pop_back();
    const int32_t Written = DigitCount(Mantissa), Least = DigitCount(S);
    EXPECT_GE(Written, Least) << Value << " vs " << S;
    EXPECT_LE(Written, 18) << Value;
  };
  // The list covers both zeros, the smallest subnormal and the largest finite double, and powers
  // of ten around the point where integers stop being exact.
  for (double X : {0.0, -0.0, 0.1, 1.0 / 3, 2.0 / 3, 1e300, -1e-300, 5e-324, 1.7976931348623157e308,
                   123456789012345678.0, 0.30000000000000004, 1e15, 1e16, 1e17, 1e-5, 9.999999999999999e22})
    Check(X);
  const TTestSeed Seed;
  std::mt19937_64 Random(Seed);
  std::uniform_int_distribution<uint64_t> Bits;
  for (int I = 0; I < 2000; ++I) {
    // Random bit patterns spread over all exponents, which a range of values would not do. Some
    // are NaN or infinite, with no number to read back, and are passed over below.
    uint64_t B = Bits(Random);
    double X;
    std::memcpy(&X, &B, sizeof X);
    if (!std::isfinite(X)) continue;
    Check(X);
  }
}

TEST(ParWriterTest, AfterFinishOnlyLabelsAndCommentsAreWritten) {
  TParWriter W;
  W.WriteString("a", "1");
  // Until Finish is called the items are still pending, so no entry is made: the text is empty and
  // SaveAsEntry leaves the stream at size 0.
  EXPECT_TRUE(W.GetAsEntry("E", ecUncompressed).empty());
  TMemoryStream Early;
  W.SaveAsEntry(Early, "E");
  EXPECT_EQ(Early.GetSize(), 0);

  W.Finish();
  // A second Finish adds nothing, not even an empty line.
  W.Finish();
  // This item and d below are dropped without an error, while the label and the comment still go
  // to the text.
  W.WriteString("b", "2");
  W.WriteSection("s");
  W.WriteComment("c");
  W.WriteString("d", "3");
  EXPECT_EQ(W.GetText(), "  a=1\r\ns:\r\n; c\r\n");
  EXPECT_EQ(W.GetAsEntry("E", ecUncompressed), "E {\r\n  a=1\r\ns:\r\n; c\r\n}\r\n");
  TMemoryStream Saved;
  W.SaveAsEntry(Saved, "E");
  EXPECT_EQ(std::string(Saved.GetBytes().begin(), Saved.GetBytes().end()), W.GetAsEntry("E", ecUncompressed));

  // A compressed entry reads back to the same items.
  auto Reader = TParReader::CreateFromText(W.GetAsEntry("E", ecCompressed));
  ASSERT_EQ(Reader->ReadItem(), "a");
  EXPECT_EQ(Reader->GetValue(), "1");
}

TEST_F(ParAnimatedTest, AnimatedWritersAndDefaults) {
  std::shared_ptr<IFloatValue> Float;
  CreateAnimatedFloatFromText(Float, &Container, "0.5", {}, 0, 0);
  std::shared_ptr<IFloatValue> Keyed;
  CreateAnimatedFloatFromText(Keyed, &Container, "0.5", {}, 0, 0);
  // The text is given with its surrounding quotes, the same form in which the writer puts a keyed
  // value into its output.
  dynamic_cast<IAnimatedObject&>(*Keyed).SetAsText("\"0.5@#0LL2@#160\"");
  std::shared_ptr<IColorValue> Color;
  CreateAnimatedColor(Color, &Container, 0xFF0000FFu, false);
  std::shared_ptr<IOrdinalValue> Ordinal;
  CreateAnimatedOrdinal(Ordinal, &Container, 3, 0, 10);
  std::shared_ptr<IComplexValue> Complex;
  CreateAnimatedComplex(Complex, &Container, "1", "-2", {}, 0, 0, 0, 0);
  TFloatValue PlainFloat;
  PlainFloat.SetText("0.25");
  TComplexValue PlainComplex;
  PlainComplex.SetText("3", "4");
  TOrdinalValue PlainOrdinal(0, 9, 5);

  TParWriter W;
  // Float holds 0.5, equal to the default, so no item appears. Keyed also stands at 0.5, but its
  // keys would be lost if it were left out, so it is written.
  W.WriteAnimatedFloatDefault("same", Float.get(), 0.5);       // nothing
  W.WriteAnimatedFloatDefault("keyed", Keyed.get(), 0.5);      // keys
  W.WriteAnimatedFloatDefault("other", Float.get(), 0.25);     // value
  // Nothing compares equal to NaN, so a NaN default makes the value appear whatever it is.
  W.WriteAnimatedFloatDefault("nan", Float.get(), std::nan(""));
  W.WriteAnimatedColorDefault("cs", Color.get(), 0xFF0000FFu);
  W.WriteAnimatedColorDefault("co", Color.get(), 0);
  W.WriteAnimatedIntegerDefault("is", Ordinal.get(), 3);
  W.WriteAnimatedIntegerDefault("io", Ordinal.get(), 4);
  W.WriteAnimatedComplex("z", Complex.get());
  W.WriteAnimatedFloat("pf", &PlainFloat);
  W.WriteAnimatedComplex("pz", &PlainComplex);
  W.WriteAnimatedInteger("po", &PlainOrdinal);
  W.WriteAnimatedIntegerDefault("pd", &PlainOrdinal, 5);  // plain and equal: never written
  W.Finish();
  // The first line is 68 characters long, and 68 with the seven of pf=0.25 passes the limit, so pf
  // begins the second line.
  EXPECT_EQ(W.GetText(),
            "  keyed=\"0.5@#0LL2@#160\" other=0.5 nan=0.5 co=4294901760 io=3 z=1/-2\r\n"
            "  pf=0.25 pz=3/4 po=5\r\n");

  TParWriter Current;
  Current.SetCurrentValuesOnly(true);
  // With current values only, the keys do not count: 0.5 equals the default and the call writes
  // nothing. The single item in the result comes from the next call, without keys and so without
  // quotes.
  Current.WriteAnimatedFloatDefault("keyed", Keyed.get(), 0.5);
  Current.WriteAnimatedFloat("keyed", Keyed.get());
  Current.Finish();
  EXPECT_EQ(Current.GetText(), "  keyed=0.5\r\n");
}

// ---------------------------------------------------------------- container

class TTestPersistent : public TAnimationPersistentContainer {
public:
  // Saving and loading use these pointers without a check, so all four values have to be created
  // here, with this object as their container.
  explicit TTestPersistent(IAnimationController* Controller) : TAnimationPersistentContainer(Controller) {
    CreateAnimatedFloatFromText(Float, this, "1", {}, 0, 0);
    CreateAnimatedComplex(Complex, this, "0", "0", {}, 0, 0, 0, 0);
    CreateAnimatedColor(Color, this, 0xFF000000u, false);
    CreateAnimatedEnumeration(Mode, this, 0, "plain,fancy");
  }
  // The item names are the contract with LoadFromPar. They have to be lower case, because the
  // reader lowers names before they are compared there.
  void SaveToPar(TParWriter& Writer) override {
    Writer.WriteSection("test");
    Writer.WriteQuoted("title", Title);
    Writer.WriteAnimatedFloat("float", Float.get());
    Writer.WriteAnimatedComplex("complex", Complex.get());
    // The default has to match the colour set in the constructor: an equal colour is left out of
    // the text, and LoadFromPar then does not touch the target's colour.
    Writer.WriteAnimatedColorDefault("color", Color.get(), 0xFF000000u);
    Writer.WriteAnimatedInteger("mode", Mode.get());
  }
  void LoadFromPar(TParReader& Reader) override {
    for (;;) {
      const std::string Name = Reader.ReadItem();
      // The label test: also arrives with an empty name, but with a section, so the loop passes
      // over it. Names that match no branch are ignored.
      if (Name.empty() && Reader.GetSection().empty()) break;
      if (Name == "title") Title = Reader.GetValue();
      else if (Name == "float") Reader.ReadAnimatedText(Float.get());
      else if (Name == "complex") Reader.ReadAnimatedComplex(Complex.get());
      else if (Name == "color") Reader.ReadAnimatedColor(Color.get());
      else if (Name == "mode") Reader.ReadAnimatedInteger(Mode.get());
    }
  }

  std::string Title = "untitled";
  std::shared_ptr<IFloatValue> Float;
  std::shared_ptr<IComplexValue> Complex;
  std::shared_ptr<IColorValue> Color;
  std::shared_ptr<IOrdinalValue> Mode;
};

TEST_F(ParAnimatedTest, CopiesThroughTextMakeEqualTexts) {
  TTestPersistent Source(&Controller), Target(&Controller);
  Source.Title = "A \"long\" title";
  dynamic_cast<IAnimatedObject&>(*Source.Float).SetAsText("\"1.5@#0SS-2@#320E\"");
  Source.Complex->SetText("0.25", "-0.75");
  Source.Color->SetValue(0x80123456u);
  Source.Mode->SetValue(1);
  // If both objects already gave the same text, the equality after the copy would prove nothing.
  ASSERT_NE(Source.SaveToText("Default"), Target.SaveToText("Default"));

  Target.CopyFrom(Source);
  EXPECT_EQ(Target.SaveToText("Default"), Source.SaveToText("Default"));
  // The copy goes through text, where the quotes are dropped. The two titles differ afterwards
  // although the saved texts are equal.
  EXPECT_EQ(Target.Title, "A long title");
  EXPECT_EQ(dynamic_cast<IAnimatedObject&>(*Target.Float).GetKeyCount(), 2);
  EXPECT_EQ(Target.Color->GetValue(), 0x80123456u);

  const std::string Text = Source.SaveToText("Named");
  EXPECT_TRUE(Text.starts_with("Named {\r\ntest:\r\n"));
  // The current values carry no keys; reading them gives a plain value.
  const std::string Current = Source.SaveCurrentValuesToText("Now");
  EXPECT_EQ(Current.find("@#"), std::string::npos);
  TTestPersistent Plain(&Controller);
  Plain.LoadFromText(Current);
  // A value without key marks makes no keys, so the count is 0 and not 1, and the 1.5 is what
  // Source shows at the current frame.
  EXPECT_EQ(dynamic_cast<IAnimatedObject&>(*Plain.Float).GetKeyCount(), 0);
  EXPECT_EQ(Plain.Float->GetText(), "1.5");
}

TEST_F(ParAnimatedTest, LoadingBadTextsRaises) {
  TTestPersistent Object(&Controller);
  // The reader has passed the line end after the value: the next line's start.
  EXPECT_EQ(InvalidMessage([&] { Object.LoadFromText("Bad {\r\n  color=red\r\n}\r\n"); }), MessageAt(3, 1));
  // The item mode=wild fills columns 3 to 11 and a blank follows on the same line, so the position
  // is 2:12. wild is not one of the names given in the constructor.
  EXPECT_EQ(InvalidMessage([&] { Object.LoadFromText("Bad {\r\n  mode=wild color=0\r\n}\r\n"); }), MessageAt(2, 12));
  // A text that holds no entry fails before any item is read, with the entry error and not as an
  // invalid parameter set.
  EXPECT_THROW(Object.LoadFromText("no entry here"), EEntryError);
}

// ---------------------------------------------------------------- clipboard

std::string PersistentClipboardText;
bool PersistentFakeClipboard(std::string& Text) {
  Text = PersistentClipboardText;
  // An empty text is reported as false, which plays a clipboard that holds no text.
  return !PersistentClipboardText.empty();
}

TEST(ParReaderTest, ClipboardFailuresAreInvalidParameterSetsAtTheStart) {
  // The clipboard reader is one setting for the whole process. The call returns the one set
  // before, which is put back at the end for the tests that follow.
  const TClipboardTextReader Saved = SetClipboardTextReader(nullptr);
  EXPECT_EQ(InvalidMessage([] { TParReader::CreateFromClipboard(); }), MessageAt(1, 1));

  EXPECT_EQ(SetClipboardTextReader(PersistentFakeClipboard), nullptr);
  PersistentClipboardText = "";
  EXPECT_EQ(InvalidMessage([] { TParReader::CreateFromClipboard(); }), MessageAt(1, 1));
  // Here the clipboard does deliver a text, but no entry is found in it. The caller sees the same
  // error at 1:1 as for an empty clipboard.
  PersistentClipboardText = "just some words";
  EXPECT_EQ(InvalidMessage([] { TParReader::CreateFromClipboard(); }), MessageAt(1, 1));
  PersistentClipboardText = "Pasted {\r\n  t=\"caf\xC3\xA9\"\r\n}\r\n";
  auto Reader = TParReader::CreateFromClipboard();
  EXPECT_EQ(Reader->GetEntryName(), "Pasted");
  ASSERT_EQ(Reader->ReadItem(), "t");
  EXPECT_EQ(Reader->GetValue(), "caf\xC3\xA9");
  SetClipboardTextReader(Saved);
}

bool AbortingClipboard(std::string&) { throw EAbort(); }
bool ExhaustedClipboard(std::string&) { throw std::bad_alloc(); }

// CreateFromClipboard turns its other failures into EInvalidParFile. These two have to get through
// unchanged, so that an abort or a lack of memory is not reported as a bad text.
TEST(ParReaderTest, ClipboardAbortAndLackOfMemoryPassOn) {
  const TClipboardTextReader Saved = SetClipboardTextReader(AbortingClipboard);
  EXPECT_THROW(TParReader::CreateFromClipboard(), EAbort);
  SetClipboardTextReader(ExhaustedClipboard);
  EXPECT_THROW(TParReader::CreateFromClipboard(), std::bad_alloc);
  SetClipboardTextReader(Saved);
}

}  // namespace
