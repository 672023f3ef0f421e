/*
 * Checks how entry files are taken apart and how an entry's body is searched. The first tests call
 * free functions that parse and build headers, names and references. The rest put bodies into a
 * TFakeCollection and query the TEntryData it returns, which loads its text on demand and derives
 * title, author, date, rating and comment from it. Title, comment and a valid date are kept once
 * found, so the caching tests change the body, unload the text and ask again. Section labels
 * decide which settings count.
 */
#include "entries/CompEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "tests/entries/EntriesTestSupport.h"

namespace {

// --- Headers, names, references -------------------------------------------------

struct THeaderCase {
  std::string Line;
  TEntryIdentifierResult Result;
  std::string Name;
  std::string Base;
  // Counted from 1. An entry gives the column of its name, so "  Foo  {" gives 3, while a class
  // header gives 1 even when it is indented.
  int32_t HeaderPos;
};

TEST(EntrySyntax, IdentifyEntryHeader) {
  const THeaderCase Cases[] = {
      {"class Foo(Bar) {", eiClass, "Foo", "Bar", 1},
      {"  Foo  {", eiEntry, "Foo", "", 3},
      {"} Next {", eiEntry, "Next", "", 3},
      // A class header must stand alone on its line.
      {"} class Foo {", eiEntry, "Foo", "", 9},
      {"Comment {", eiComment, "Comment", "", 1},
      {"(x) {", eiInvalid, "", "", 0},
      {"{", eiInvalid, "", "", 0},
      {"Foo() {", eiEntry, "Foo", "", 1},
      {"CLASS\tShape ( Base ) {", eiClass, "Shape", "Base", 1},
      {"Mandel{", eiEntry, "Mandel", "", 1},
      {"} {", eiEntry, "", "", 2},
      {"   {", eiInvalid, "", "", 0},
      {" (Base) {", eiInvalid, "", "", 0},
      // Names and base names never hold a brace.
      {"a{b {", eiInvalid, "", "", 0},
      {"{ {", eiInvalid, "", "", 0},
      {"a(b{c) {", eiInvalid, "", "", 0},
      {"x} class Foo {", eiEntry, "Foo", "", 10},
      {" \t class   Foo {", eiClass, "Foo", "", 1},
  };
  for (const THeaderCase& C : Cases) {
    // The outputs start with values no case expects, so a base name or position left unset shows
    // up as a failure.
    std::string Name = "stale", Base = "stale";
    int32_t HeaderPos = -5;
    // The function counts positions from 1, rfind from 0. The last brace is taken because some
    // cases hold an earlier one that must make the header invalid.
    const int32_t BracePos = static_cast<int32_t>(C.Line.rfind('{')) + 1;
    EXPECT_EQ(IdentifyEntryHeader(C.Line, BracePos, Name, Base, HeaderPos), C.Result) << C.Line;
    // For an invalid header the outputs are not part of what is checked.
    if (C.Result == eiInvalid) continue;
    EXPECT_EQ(Name, C.Name) << C.Line;
    EXPECT_EQ(Base, C.Base) << C.Line;
    EXPECT_EQ(HeaderPos, C.HeaderPos) << C.Line;
  }
}

// "Foo {" has five characters, so 1 to 5 are valid brace positions and 0 and 6 are rejected, as is
// any position in an empty line.
TEST(EntrySyntax, IdentifyEntryHeaderBraceOutsideTheLine) {
  std::string Name, Base;
  EXPECT_EQ(IdentifyEntryHeader("Foo {", 0, Name, Base), eiInvalid);
  EXPECT_EQ(IdentifyEntryHeader("Foo {", 6, Name, Base), eiInvalid);
  EXPECT_EQ(IdentifyEntryHeader("", 1, Name, Base), eiInvalid);
  // The position is trusted as the brace's: the name ends before it.
  EXPECT_EQ(IdentifyEntryHeader("Foo {", 4, Name, Base), eiEntry);
  EXPECT_EQ(Name, "Foo");
}

// The kind decides on the "class" prefix, and the parentheses appear only with a base name. The
// header ends with its own CR LF, so a body can follow directly.
TEST(EntrySyntax, MakeEntryHeader) {
  EXPECT_EQ(MakeEntryHeader("Mandel", "", ekEntry), "Mandel {\r\n");
  EXPECT_EQ(MakeEntryHeader("Shape", "Base", ekClass), "class Shape(Base) {\r\n");
  EXPECT_EQ(MakeEntryHeader("Julia", "Base", ekEntry), "Julia(Base) {\r\n");
}

// Blanks, tabs and the characters ( ) : ; { } are dropped, and the letter after a dropped run is
// capitalised, even at the start: " my" gives "My". Other bytes pass unchanged, as "über" shows.
// If nothing is left, the name is "Default".
TEST(EntrySyntax, MakeEntryName) {
  const std::pair<std::string, std::string> Cases[] = {
      {"my fractal (2)", "myFractal2"},
      {"", "Default"},
      {" ( ) : ; { } \t", "Default"},
      {" my", "My"},
      {"a:b;c{d}e\tf", "aBCDEF"},
      {"x  1 y", "x1Y"},
      {"über alles", "überAlles"},
  };
  for (const auto& [Title, Name] : Cases) EXPECT_EQ(MakeEntryName(Title), Name) << Title;
}

// Splitting at the last colon lets the file part hold colons: "a:b:c" is entry "c" in file "a:b".
// Without a colon the whole text is the entry name.
TEST(EntrySyntax, EntryReferencesSplitAtTheLastColon) {
  struct TCase {
    std::string Reference, File, Entry;
  };
  const TCase Cases[] = {
      {"a:b:c", "a:b", "c"},
      {"Mandel", "", "Mandel"},
      {"Standard.kxm:Mandel", "Standard.kxm", "Mandel"},
      {"file:", "file", ""},
      {":entry", "", "entry"},
      {"", "", ""},
  };
  for (const TCase& C : Cases) {
    std::string File = "stale", Entry = "stale";
    SplitEntryReference(C.Reference, File, Entry);
    EXPECT_EQ(File, C.File) << C.Reference;
    EXPECT_EQ(Entry, C.Entry) << C.Reference;
  }
  EXPECT_EQ(MakeEntryReference("Standard.kxm", "Mandel"), "Standard.kxm:Mandel");
  // No file means no colon either, so the result splits back into an empty file and "Mandel".
  EXPECT_EQ(MakeEntryReference("", "Mandel"), "Mandel");
}

// The user level changes only the wording for classes: a formula author reads "class", a normal
// user "plug-in". An ordinary entry gets no such word.
TEST(EntrySyntax, DescribeEntry) {
  EXPECT_EQ(DescribeEntry("/data/Shapes.klb", "Shape", ekClass, edaFormulaAuthor),
            "class 'Shape' in '/data/Shapes.klb'");
  EXPECT_EQ(DescribeEntry("/data/Shapes.klb", "Shape", ekClass, edaNormalUser),
            "plug-in 'Shape' in '/data/Shapes.klb'");
  EXPECT_EQ(DescribeEntry("/data/Standard.kxm", "Mandel", ekEntry, edaNormalUser),
            "'Mandel' in '/data/Standard.kxm'");
}

// The comment name must match as a whole but in any case, a null file type is no plug-in, and
// underscores are replaced one for one, so two of them give two blanks.
TEST(EntrySyntax, SmallHelpers) {
  EXPECT_TRUE(IsPlugInFileType(GetFileTypes().GetFileType(fiClass)));
  EXPECT_FALSE(IsPlugInFileType(GetFileTypes().GetFileType(fiFormula)));
  EXPECT_FALSE(IsPlugInFileType(nullptr));
  EXPECT_TRUE(IsCommentEntryName("comment"));
  EXPECT_TRUE(IsCommentEntryName("COMMENT"));
  EXPECT_FALSE(IsCommentEntryName("comments"));
  EXPECT_EQ(UnderscoresToBlanks("my_fractal__2"), "my fractal  2");
}

// --- TEntryData ---------------------------------------------------------------------

class EntryData : public ::testing::Test {
protected:
  // Takes the body first, as most tests care about nothing else. The default name "Entry" is also
  // what a setting with an empty value returns.
  TEntryData& Add(const std::string& Body, const std::string& Name = "Entry") {
    return Collection.Add(Name, Body);
  }
  TFakeCollection Collection;
};

// Asking for length and text together costs one load. After UnloadText the next access loads
// again, which brings the count to 2.
TEST_F(EntryData, LoadsTheBodyOnceUntilUnloaded) {
  TEntryData& E = Add("abc");
  EXPECT_FALSE(E.IsLoaded());
  EXPECT_EQ(E.GetTextLength(), 3);
  EXPECT_EQ(std::string(E.GetText(), 3), "abc");
  EXPECT_EQ(Collection.LoadCount, 1);
  E.UnloadText();
  EXPECT_FALSE(E.IsLoaded());
  EXPECT_EQ(E.GetTextView(), "abc");
  EXPECT_EQ(Collection.LoadCount, 2);
}

struct TSettingCase {
  const char* Name;
  std::string Body;
  std::string Expected;
};

class FindSettingTitle : public ::testing::TestWithParam<TSettingCase> {};

TEST_P(FindSettingTitle, Cases) {
  TFakeCollection Collection;
  TEntryData& E = Collection.Add("EntryName", GetParam().Body);
  // The key is given in upper case and matches in any case.
  EXPECT_EQ(E.FindSetting("TITLE", TitleSections), GetParam().Expected);
}

// Two outcomes look alike but differ: a setting that is present but empty gives the entry's name,
// one that is not found gives an empty string. A quoted value ends at its quote, an unquoted one
// at the line end with trailing blanks kept. In "ContinuedTwice" the second continuation also
// passes over an empty line before it reaches "c". A key without "=" is skipped and the search
// goes on.
INSTANTIATE_TEST_SUITE_P(
    Entry, FindSettingTitle,
    ::testing::Values(
        TSettingCase{"Continued", "fractal:\r\n  title=\"My \\\r\n  Fractal\" width=10\r\n", "My Fractal"},
        TSettingCase{"ContinuedTwice", "fractal: title=a\\ \t\r\n b\\\n\n   c\r\n", "abc"},
        // No word boundary: subtitle holds TITLE.
        TSettingCase{"Subtitle", "fractal:\r\n  subtitle=\"Sub\"\r\n", "Sub"},
        TSettingCase{"CaseAndBlanks", "Fractal:\r\n  Title \t=\t \"X\"\r\n", "X"},
        TSettingCase{"Unquoted", "gradient: title=plain words \r\n", "plain words "},
        TSettingCase{"EmptyQuoted", "fractal: title=\"\"\r\n", "EntryName"},
        TSettingCase{"Empty", "fractal: title=\r\nwidth=1", "EntryName"},
        // A continuation that runs to the end of the body gives no value.
        TSettingCase{"ContinuationToEnd", "fractal: title=abc \\\r\n  \r\n", "EntryName"},
        TSettingCase{"CommentHides", "fractal:\r\n; title=\"no\"\r\n title=\"yes\"\r\n", "yes"},
        // A ";" inside a quoted value hides the rest of its line.
        TSettingCase{"SemicolonInQuotes", "fractal: a=\"x;\" title=\"no\"\r\n title=\"yes\"", "yes"},
        TSettingCase{"OtherSection", "formula: title=\"no\"\r\nalpha: title=\"yes\"", "yes"},
        TSettingCase{"ColonEndsSection", "fractal: x=1 layer: title=\"no\"", ""},
        // The label is the letters right before ":".
        TSettingCase{"LabelLetters", "my_fractal: title=\"yes\"", "yes"},
        TSettingCase{"NoEquals", "fractal: title \"no\" title=\"yes\"", "yes"},
        TSettingCase{"KeyAtTheEnd", "fractal: title", ""},
        TSettingCase{"NoSections", "title=\"no\"", ""},
        TSettingCase{"EmptyBody", "", ""}),
    [](const ::testing::TestParamInfo<TSettingCase>& Info) { return std::string(Info.param.Name); });

// The "fractal" section is not among the reference sections, so "Hidden" is left out. The empty
// entry in "outside" counts as the entry's own name, which makes "Entry" the third value, and it
// is also what the call returns.
TEST_F(EntryData, FindSettingCollectsEveryValue) {
  TEntryData& E = Add(
      "formula: entry=\"Mandel\" filename=\"Standard.kxm\"\r\n"
      "inside: entry=Julia\r\n"
      "fractal: entry=\"Hidden\"\r\n"
      "outside: entry=\"\"\r\n");
  std::vector<std::string> Values = {"stale"};
  EXPECT_EQ(E.FindSetting("ENTRY", ReferenceSections, &Values), "Entry");
  EXPECT_EQ(Values, (std::vector<std::string>{"Mandel", "Julia", "Entry"}));
  // An empty key finds nothing but still clears the list.
  EXPECT_EQ(E.FindSetting("", ReferenceSections, &Values), "");
  EXPECT_TRUE(Values.empty());
  EXPECT_TRUE(E.ReferencesEntry("mandel"));
  // Part of a name is enough, in any case: "UL" is found in "Julia". An empty name matches as
  // well.
  EXPECT_TRUE(E.ReferencesEntry("UL"));
  EXPECT_TRUE(E.ReferencesEntry(""));
  EXPECT_FALSE(E.ReferencesEntry("Hidden"));
  EXPECT_TRUE(E.ReferencesFile("standard.KXM"));
  // "Julia" occurs as an entry setting, not as a filename, and the two are searched separately.
  EXPECT_FALSE(E.ReferencesFile("Julia"));
}

// GetTitle falls back to the entry's name both for an empty title and for a missing one, so
// HasTitle is needed to tell them apart. It gives true for title="" and false when there is no
// title setting.
TEST_F(EntryData, TitleIsCachedAndHasTitleSaysWhetherItWasFound) {
  TEntryData& Titled = Add("fractal: title=\"\"\r\n", "Named");
  EXPECT_TRUE(Titled.HasTitle());
  EXPECT_EQ(Titled.GetTitle(), "Named");
  TEntryData& Plain = Add("fractal: width=1\r\n", "Plain");
  EXPECT_EQ(Plain.GetTitle(), "Plain");
  EXPECT_FALSE(Plain.HasTitle());
  TEntryData& Cached = Add("fractal: title=\"First\"");
  EXPECT_EQ(Cached.GetTitle(), "First");
  Collection.SetBody(Cached.GetIndex(), "fractal: title=\"Second\"");
  // Forces the next text access to load the new body. The title is still "First", so unloading
  // drops the text but not the cached title.
  Cached.UnloadText();
  EXPECT_EQ(Cached.GetTitle(), "First");
}

// Credits hold the name, then the date as month/day/year, separated by semicolons: "1/2/2003" is
// January 2. An author setting wins over the name in the credits, but the date still comes from
// the credits.
TEST_F(EntryData, AuthorAndCreationDate) {
  TEntryData& Credits = Add("fractal: credits=\"Jane;12/31/2004;x\"");
  EXPECT_EQ(Credits.GetAuthor(), "Jane");
  EXPECT_EQ(Credits.GetCreationDate(), EncodeDate(2004, 12, 31));
  TEntryData& Author = Add("fractal: author=\"Joe\" credits=\"Jane;1/2/2003\"");
  EXPECT_EQ(Author.GetAuthor(), "Joe");
  EXPECT_EQ(Author.GetCreationDate(), EncodeDate(2003, 1, 2));
  // Credits without a semicolon give neither name nor date, and their presence keeps the created
  // setting from being used, so the date is 0.
  TEntryData& NoSemicolon = Add("fractal: credits=\"Jane\" created=\"March 3, 2010\"");
  EXPECT_EQ(NoSemicolon.GetAuthor(), "");
  EXPECT_EQ(NoSemicolon.GetCreationDate(), 0);
  TEntryData& Created = Add("fractal: created=\"March 3, 2010\"");
  EXPECT_EQ(Created.GetCreationDate(), EncodeDate(2010, 3, 3));
  TEntryData& None = Add("default: rating=average");
  EXPECT_EQ(None.GetAuthor(), "");
  EXPECT_EQ(None.GetCreationDate(), 0);
}

// Month 13 is no valid date, so the result is 0 and the next call reads the body again. Once
// December 31, 2004 has been found, the third body no longer matters.
TEST_F(EntryData, ABadDateIsNotCached) {
  TEntryData& E = Add("fractal: credits=\"Jane;13/45/2004\"");
  EXPECT_EQ(E.GetCreationDate(), 0);
  Collection.SetBody(E.GetIndex(), "fractal: credits=\"Jane;12/31/2004\"");
  // Needed after SetBody, because text that is already loaded would still be the old body.
  E.UnloadText();
  EXPECT_EQ(E.GetCreationDate(), EncodeDate(2004, 12, 31));
  // A found date is kept.
  Collection.SetBody(E.GetIndex(), "fractal: credits=\"Jane;1/1/2000\"");
  E.UnloadText();
  EXPECT_EQ(E.GetCreationDate(), EncodeDate(2004, 12, 31));
}

// The rating counts only in the "default" section, with or without quotes and in any case. An
// unknown word reads as unrated, the same as no rating.
TEST_F(EntryData, Rating) {
  const std::pair<std::string, TFormulaRating> Cases[] = {
      {"default: rating=Average", frAverage},
      {"default: rating=\"recommended\"", frRecommended},
      {"default: rating=NOTRECOMMENDED", frNotRecommended},
      {"default: rating=good", frUnrated},
      {"fractal: rating=average", frUnrated},
      {"", frUnrated},
  };
  for (const auto& [Body, Rating] : Cases) EXPECT_EQ(Add(Body).GetRating(), Rating) << Body;
}

struct TEntriesCommentCase {
  const char* Name;
  std::string Body;
  std::string Expected;
};

class EntryDataComment : public ::testing::TestWithParam<TEntriesCommentCase> {};

TEST_P(EntryDataComment, Cases) {
  TFakeCollection Collection;
  EXPECT_EQ(Collection.Add("E", GetParam().Body).GetComment(), GetParam().Expected);
}

// Each LF of Text is replaced once and the result is not scanned again, so LineEnd may itself
// contain an LF.
std::string WithLineEnds(std::string Text, const std::string& LineEnd) {
  std::string Result;
  for (char C : Text) {
    if (C == '\n') {
      Result += LineEnd;
    } else {
      Result += C;
    }
  }
  return Result;
}

// Holds full comment lines, then items with a comment behind them. The item "c=3" has none and
// ends the comment, so "no" must not appear in the result.
const std::string ItemComments = "; one\n;  two\na=1 ; x\nb=2 ;y \nc=3\n; no\n";

// Lines are joined with CR LF whatever the body uses, and a line holding just blanks ends the
// comment. Unlike the stream's GetComment, a first line with a lone ";" does count here:
// "EmptyCommentLine" begins with a separator.
INSTANTIATE_TEST_SUITE_P(
    Entry, EntryDataComment,
    ::testing::Values(
        TEntriesCommentCase{"TrailingItemComments", WithLineEnds(ItemComments, "\r\n"), "one\r\ntwo\r\nx\r\ny "},
        // Every line-end convention ends a line the same way.
        TEntriesCommentCase{"BareLf", ItemComments, "one\r\ntwo\r\nx\r\ny "},
        TEntriesCommentCase{"BareCr", WithLineEnds(ItemComments, "\r"), "one\r\ntwo\r\nx\r\ny "},
        TEntriesCommentCase{"LfCr", WithLineEnds(ItemComments, "\n\r"), "one\r\ntwo\r\nx\r\ny "},
        TEntriesCommentCase{"BlankLineEnds", "; a\r\n  \r\n; b", "a"},
        TEntriesCommentCase{"StartsBlank", "\r\n; a", ""},
        TEntriesCommentCase{"EmptyCommentLine", ";\r\n; b", "\r\nb"},
        TEntriesCommentCase{"NoLineEnd", "\t; last", "last"},
        TEntriesCommentCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<TEntriesCommentCase>& Info) { return std::string(Info.param.Name); });

TEST_F(EntryData, CommentIsCached) {
  TEntryData& E = Add("; first");
  EXPECT_EQ(E.GetComment(), "first");
  Collection.SetBody(E.GetIndex(), "; second");
  E.UnloadText();
  EXPECT_EQ(E.GetComment(), "first");
  // IsComment goes by the entry's name: a body that is all comment does not make it one, while an
  // empty entry named "Comment" is one.
  EXPECT_FALSE(E.IsComment());
  EXPECT_TRUE(Add("", "Comment").IsComment());
}

}  // namespace
