// The help that the bundle carries: the popup help file the viewer falls
// back on, and the help book's pages of the compiler's messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/CompErrors.h"
#include "tests/app/AppTestSupport.h"
#include "ui/FormMain.h"
#include "ui/UiHelp.h"

namespace {

namespace fs = std::filesystem;

// Checks that the help files in the bundle beside the start probe agree with the program's own
// tables. The first two tests follow page paths from the popup help and the Help menu to files of
// the book. The last one walks the compiler's error, run-time error and warning codes and compares
// their texts with the headings that PageHeading extracts from the pages. Both sides are sorted
// first, so that only the content counts.
const fs::path Resources = fs::path(KX_START_PROBE).parent_path() / "Resources";
const fs::path Book = Resources / "KorvexalinthHelp";

TEST(HelpBook, TheBundledPopupHelpFileLoadsAndLinksIntoTheBook) {
  THelpViewer Viewer;
  Viewer.LoadPopupHelpFile((Resources / "HelpPopups.pht").string());
  std::string Text, Link;
  Viewer.GetPopupHelp(1, Text, Link);
  EXPECT_EQ(Text, "Points at a control to read its short help here; the whole help book opens from the Help menu.");
  ASSERT_EQ(Link, "Html/help/gettinghelp.html");
  // Links start with "Html/", which the book's folder on disk lacks: without these five
  // characters, Html/help/gettinghelp.html becomes help/gettinghelp.html under Book.
  EXPECT_TRUE(fs::is_regular_file(Book / Link.substr(5)));
}

TEST(HelpBook, TheHelpMenusPagesAreInTheBook) {
  for (const TMainHelpPage& Page : MainHelpPages)
    EXPECT_TRUE(fs::is_regular_file(Book / std::string(Page.Page).substr(5))) << Page.Item << ": " << Page.Page;
}

// The text of a page's heading with its character references resolved.
std::string PageHeading(const fs::path& Page) {
  const std::string Html = app_test::ReadTextFile(Page);
  const size_t Start = Html.find("<h1>");
  const size_t End = Html.find("</h1>");
  // A page without a heading yields a placeholder, so it turns up in the comparison as a wrong
  // heading instead of making substr throw.
  if (Start == std::string::npos || End == std::string::npos || End < Start) return "(no heading)";
  std::string Text = Html.substr(Start + 4, End - Start - 4);
  std::string Result;
  for (size_t I = 0; I < Text.size(); ++I) {
    const size_t Semicolon = Text.find(';', I);
    if (Text[I] != '&' || Semicolon == std::string::npos) {
      Result += Text[I];
      continue;
    }
    // A numeric reference is read as decimal and kept as one byte: the name #39 gives character
    // 39, an apostrophe.
    const std::string Name = Text.substr(I + 1, Semicolon - I - 1);
    if (Name == "amp") Result += '&';
    else if (Name == "lt") Result += '<';
    else if (Name == "gt") Result += '>';
    else if (Name == "quot") Result += '"';
    else if (!Name.empty() && Name[0] == '#') Result += static_cast<char>(std::stoi(Name.substr(1)));
    else Result += "&" + Name + ";";
    // The loop's own increment then steps past the semicolon.
    I = Semicolon;
  }
  return Result;
}

std::vector<std::string> Sorted(std::vector<std::string> Texts) {
  std::sort(Texts.begin(), Texts.end());
  return Texts;
}

std::vector<std::string> FolderHeadings(const fs::path& Folder) {
  std::vector<std::string> Result;
  // A directory is iterated in no specified order, hence the sorting. Each entry counts, so a
  // stray file adds a heading too.
  for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) Result.push_back(PageHeading(Entry.path()));
  return Sorted(Result);
}

TEST(HelpBook, EveryMessageOfTheCompilerHasItsPage) {
  const fs::path Reference = Book / "writing" / "reference";
  std::vector<std::string> Errors, Warnings;
  // The loops rely on codes without gaps and on the named last code: one appended behind it is
  // covered only when the bound moves along.
  for (int Code = ceNone + 1; Code <= ceCircularParams; ++Code)
    Errors.push_back(CompileErrorText(static_cast<TCompileError>(Code)));
  for (int Code = reNone + 1; Code <= reStackOverflow; ++Code)
    Errors.push_back(RunTimeErrorText(static_cast<TRunTimeError>(Code)));
  for (int Code = cwNone + 1; Code <= cwInvalidSetting; ++Code)
    Warnings.push_back(WarningText(static_cast<TCompileWarning>(Code)));
  // Whole lists are compared, not sets: two codes with the same text need two pages, and a page
  // without a code fails too.
  EXPECT_EQ(FolderHeadings(Reference / "errors"), Sorted(Errors));
  EXPECT_EQ(FolderHeadings(Reference / "warnings"), Sorted(Warnings));
  // Named as the messages window opens them: the code's name without its prefix.
  const struct {
    const char* Page;
    std::string Text;
  } Named[] = {{"errors/NoStartLabel.html", CompileErrorText(ceNoStartLabel)},
               {"errors/CloseBracketExpected.html", CompileErrorText(ceCloseBracketExpected)},
               {"errors/UnterminatedString.html", CompileErrorText(ceUnterminatedString)},
               {"errors/CircularParams.html", CompileErrorText(ceCircularParams)},
               {"errors/ArrayIndexOutOfBounds.html", RunTimeErrorText(reArrayIndexOutOfBounds)},
               {"warnings/ResultIgnored.html", WarningText(cwResultIgnored)},
               {"warnings/InvalidSetting.html", WarningText(cwInvalidSetting)}};
  for (const auto& Page : Named) EXPECT_EQ(PageHeading(Reference / Page.Page), Page.Text) << Page.Page;
}

}  // namespace
