/*
 * Checks how help pages, searches, popup texts and formula help files are resolved and opened,
 * without starting a real program. The fixture builds a small help book in a temporary folder and
 * puts two process-wide hooks in place: an opener that records its argument in HelpOpened and an
 * alert handler that collects messages in Told. A test then calls the viewer or ShowFormulaHelp
 * and compares what arrived in those two lists. Both lists gather over calls, so the table-driven
 * tests clear the one they check before each case. The hooks must be put back before the fixture's
 * members go.
 */
#include "ui/UiHelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVServices.h"
#include "Cocoa/OVSystem.h"
#include "general/OrvaneSystem.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "ui/UiUtils.h"

namespace fs = std::filesystem;

namespace {

// What the system opener would be handed (the one argument after the
// framework's checks), instead of starting it.
std::vector<std::string> HelpOpened;

// The framework's own argument check runs first, so a refused text is neither recorded nor
// reported as opened. Tests therefore see the path after that check, not the raw text the viewer
// passed.
bool HelpRecordOpen(CFStringRef Text) {
  std::string Argument;
  if (!OVShellOpenArgument(GetCFStringText(Text), Argument)) return false;
  HelpOpened.push_back(Argument);
  return true;
}

// Makes the parent folders first because an ofstream does not create them; the write would fail
// silently otherwise.
void HelpWrite(const fs::path& Path, const std::string& Text) {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Text;
}

class UiHelpTest : public testing::Test {
protected:
  UiHelpTest() {
    // mkdtemp replaces the X characters in place, so it needs a writable named string and not a
    // temporary one.
    std::string Template = (fs::temp_directory_path() / "kxhelp.XXXXXX").string();
    Root = mkdtemp(Template.data());
    // Starts from a copy of the services in force, so just the opener differs. With none
    // installed, the other entries stay null from the member's initializer.
    if (const TWindowingServices* Former = GetWindowingServices()) Services = *Former;
    Services.ShellExecute = &HelpRecordOpen;
    // The table is handed over by address. A test later swaps ShellExecute in this member without
    // installing it again, so the member has to stay alive until the destructor puts the former
    // table back.
    FFormer = SetWindowingServices(&Services);
    HelpOpened.clear();
    FFormerAlert = SetShellAlert([this](const std::string& Msg, TMsgDlgType, TMsgDlgButtons,
                                        const std::vector<std::string>&) {
      Told.push_back(Msg);
      return int32_t(mrOk);
    });
    Book = Root / "Book";
    HelpWrite(Book / "index.html", "<html></html>");
    HelpWrite(Book / "search.html", "<html></html>");
    HelpWrite(Book / "help" / "gettinghelp.html", "<html></html>");
    HelpWrite(Root / "outside.html", "<html></html>");
    Viewer.SetHelpBook("Book", Book.string());
    Viewer.SetCacheFolder((Root / "cache").string());
  }
  // Runs before the members are destroyed, which matters because the alert handler captures this
  // and the installed table is a member. Each test gets its own folder, so removing it whole
  // cannot disturb another one.
  ~UiHelpTest() override {
    SetShellAlert(FFormerAlert);
    SetWindowingServices(FFormer);
    fs::remove_all(Root);
  }
  // The viewer opens pages by their resolved path, which differs from Root's spelling where the
  // temporary folder is reached through a link. The path must exist, as fs::canonical throws
  // otherwise.
  std::string Canonical(const fs::path& Path) { return fs::canonical(Path).string(); }

  fs::path Root;
  fs::path Book;
  THelpViewer Viewer;
  TWindowingServices Services{};
  // What the user was told, in order.
  std::vector<std::string> Told;

private:
  const TWindowingServices* FFormer = nullptr;
  TShellAlert FFormerAlert;
};

// The first two topics lead to one page because a leading "Html/" is dropped before the lookup.
// The page outside.html does exist beside the book, so its refusal comes from leaving the book and
// not from a missing file.
TEST_F(UiHelpTest, TopicsOpenOnlyExistingPagesInsideTheBook) {
  const std::string Page = Canonical(Book / "help" / "gettinghelp.html");
  const struct {
    const char* Topic;
    bool Opens;
  } Cases[] = {{"Html/help/gettinghelp.html", true}, {"help/gettinghelp.html", true},
               {"html/help/gettinghelp.html", false},  // the prefix is exact
               {"Html/help/missing.html", false},       {"../../x", false},
               {"../outside.html", false},              {"Html/../outside.html", false},
               {"", false}};
  for (const auto& Case : Cases) {
    HelpOpened.clear();
    EXPECT_EQ(Viewer.ShowTopic(Case.Topic), Case.Opens) << Case.Topic;
    EXPECT_EQ(HelpOpened, Case.Opens ? std::vector<std::string>{Page} : std::vector<std::string>{}) << Case.Topic;
  }
  // An empty book name counts as no book, even though the folder given with it holds the page.
  THelpViewer Without;
  Without.SetHelpBook("", Book.string());
  EXPECT_FALSE(Without.ShowTopic("help/gettinghelp.html"));
}

bool HelpOpenerMissing(CFStringRef) { return false; }

TEST_F(UiHelpTest, AHelpPageThatDoesNotOpenIsToldToTheUser) {
  THelpViewer Without;
  Without.SetHelpBook("", Book.string());
  // Each row picks a viewer, an opener and a topic so that one cause of failure applies at a time.
  // A null Told marks the row that must succeed silently, and the same field decides the expected
  // return value.
  const struct {
    const char* Name;
    THelpViewer* Viewer;
    bool (*Open)(CFStringRef);
    const char* Topic;
    const char* Told;  // a part of the one message; nullptr for none
  } Cases[] = {
      {"opens", &Viewer, &HelpRecordOpen, "Html/help/gettinghelp.html", nullptr},
      {"no book", &Without, &HelpRecordOpen, "Html/help/gettinghelp.html", "The help is not installed"},
      {"no page", &Viewer, &HelpRecordOpen, "Html/help/missing.html", "The help has no page \"help/missing.html\""},
      {"outside", &Viewer, &HelpRecordOpen, "Html/../outside.html", "The help has no page"},
      {"no services", &Viewer, &HelpOpenerMissing, "Html/help/gettinghelp.html", "applications could not be asked"},
  };
  for (const auto& Case : Cases) {
    Told.clear();
    // Changing the member is enough, since the framework already holds its address.
    Services.ShellExecute = Case.Open;
    const bool Opened = Case.Viewer->ShowTopic(Case.Topic);
    EXPECT_EQ(Opened, Case.Told == nullptr) << Case.Name;
    if (Case.Told == nullptr) {
      EXPECT_TRUE(Told.empty()) << Case.Name;
    } else {
      // Has to stop the test on a wrong count, because the next line indexes the first message.
      ASSERT_EQ(Told.size(), 1u) << Case.Name;
      EXPECT_NE(Told[0].find(Case.Told), std::string::npos) << Case.Name << ": " << Told[0];
    }
  }
  Services.ShellExecute = &HelpRecordOpen;
}

TEST_F(UiHelpTest, APageThatFindsNoProgramIsToldToTheUser) {
  // Opening a page installs the program's handler of a failure that the
  // framework finds later, on its worker.
  ASSERT_TRUE(Viewer.ShowTopic("Html/help/gettinghelp.html"));
  // Setting a handler returns the one before it, which is how the test gets hold of the program's
  // handler. It is put back at once so that the installed state does not change.
  const OVShellOpenFailureHandler Handler = OVSetShellOpenFailureHandler(nullptr);
  OVSetShellOpenFailureHandler(Handler);
  ASSERT_NE(Handler, nullptr);
  // The detail goes in brackets before the full stop. With an empty detail the brackets vanish
  // too, giving "no program is set to show it." instead of a sentence with "()" in it.
  const struct {
    int32_t Failure;
    const char* Detail;
    const char* Told;
  } Cases[] = {
      {OVShellOpenNoApplication, "HTML document, text/html",
       "no program is set to show it (HTML document, text/html)."},
      {OVShellOpenNoApplication, "", "no program is set to show it."},
      {OVShellOpenLaunchFailed, "Viewer: Failed to execute child process",
       "its program could not be started (Viewer: Failed to execute child process)."},
  };
  for (const auto& Case : Cases) {
    Told.clear();
    // Called directly on the test's thread, so the message is already in Told when the call
    // returns.
    Handler("/book/page.html", Case.Failure, Case.Detail);
    ASSERT_EQ(Told.size(), 1u) << Case.Told;
    EXPECT_NE(Told[0].find("\"/book/page.html\" could not be opened: " + std::string(Case.Told)), std::string::npos)
        << Told[0];
    EXPECT_NE(Told[0].find("default applications"), std::string::npos) << Told[0];
  }
}

// The query travels in the fragment of an address, and the opener is handed a small page written
// to the cache folder that forwards to the book's search page.
TEST_F(UiHelpTest, SearchForwardsTheEscapedQueryToTheSearchPage) {
  ASSERT_TRUE(Viewer.Search("a \"b\" </script> 'c'&"));
  ASSERT_EQ(HelpOpened.size(), 1u);
  EXPECT_EQ(HelpOpened[0], (Root / "cache" / "search.html").string());
  std::ifstream In(HelpOpened[0]);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string Page((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Everything but the letters is percent-escaped here: a space becomes %20, a quote %22 and
  // "</script>" turns into %3C%2Fscript%3E. No quote is left that could end the string inside
  // location.replace.
  const std::string Address = "file://" + Canonical(Book / "search.html") + "#a%20%22b%22%20%3C%2Fscript%3E%20%27c%27%26";
  EXPECT_NE(Page.find("location.replace(\"" + Address + "\")"), std::string::npos) << Page;
  // The page's own script ends once: the query cannot close it.
  EXPECT_EQ(Page.find("</script>"), Page.rfind("</script>"));
}

TEST_F(UiHelpTest, PopupTextsLoseALastSentenceThatNamesATopic) {
  TPopupHelpTopics Topics;
  // Topic -2 holds the sentence patterns, one a line, with $KEYWORD where the topic name stands.
  // The middle line has no mark and is dropped, which is why two prefixes are expected from three
  // lines.
  Topics.Add(-2, "For more, see $KEYWORD.\r\nno mark here\nRead about $KEYWORD in the manual.");
  // The outer blanks are trimmed, then the last sentence matches the first pattern with "layers"
  // as the keyword. That leaves "Sets the zoom." as the text.
  Topics.Add(1, "  Sets the zoom. For more, see layers.  ");
  Topics.Add(2, "Use 1.5 here");
  Topics.Add(3, "Two sentences. Not a link.");
  // A tab parts sentences as well as a space does, and this pattern also has words after the
  // keyword that must not end up in the link.
  Topics.Add(4, "Opens it.\tRead about gradients in the manual.");
  Topics.Add(5, "For more, see layers.");
  const std::string File = (Root / "Popups.pht").string();
  Topics.SaveToFile(File);
  Viewer.LoadPopupHelpFile(File);
  ASSERT_EQ(Viewer.GetKeywordPrefixes().GetCount(), 2);
  const struct {
    int32_t Context;
    const char* Text;
    const char* Link;
  } Cases[] = {{1, "Sets the zoom.", "layers"},
               {2, "Use 1.5 here", ""},
               {3, "Two sentences. Not a link.", ""},
               {4, "Opens it.", "gradients"},
               {5, "For more, see layers.", ""},  // a single sentence is no cross-reference
               {9, "", ""}};
  for (const auto& Case : Cases) {
    // Both start with a value so that a context without a topic, such as 9, is seen to empty them
    // and not just leave them alone.
    std::string Text = "old", Link = "old";
    Viewer.GetPopupHelp(Case.Context, Text, Link);
    EXPECT_EQ(Text, Case.Text) << Case.Context;
    EXPECT_EQ(Link, Case.Link) << Case.Context;
  }
}

TEST_F(UiHelpTest, MalformedOrMissingPopupFilesGiveNoTopics) {
  HelpWrite(Root / "Bad.pht", "KXPH\x01\x00\x00\x00\xff\xff\xff\x7f");
  for (const std::string& File : {(Root / "Bad.pht").string(), (Root / "None.pht").string()}) {
    // A topic is added before each load so that a count of zero proves the failed load drops what
    // was there.
    Viewer.GetPopupTopics().Add(7, "stale");
    Viewer.LoadPopupHelpFile(File);
    EXPECT_EQ(Viewer.GetPopupTopics().GetCount(), 0) << File;
    EXPECT_EQ(Viewer.GetKeywordPrefixes().GetCount(), 0);
  }
}

TEST_F(UiHelpTest, FormulaHelpOpensWhatTheEntryNames) {
  const fs::path Exe = Root / "exe", Formulas = Root / "formulas", HelpFolder = Root / "formulahelp";
  HelpWrite(Exe / "Guide3.pdf", "%PDF");
  HelpWrite(Formulas / "notes.txt", "x");
  HelpWrite(Formulas / "-opt.pdf", "%PDF");
  HelpWrite(Formulas / "Guide*.pdf", "%PDF");
  HelpWrite(HelpFolder / "shared.html", "x");
  HelpWrite(Formulas / "tool.exe", "x");
  // The number replaces the star: "Guide*.pdf" becomes "Guide3.pdf" in the program folder. The
  // folder is joined by plain text, hence its closing slash.
  TFormulaHelpPlace Place{Exe.string() + "/", 3, HelpFolder.string()};
  const std::string Formula = (Formulas / "Mine.kxm").string();
  const std::string Page = Canonical(Book / "help" / "gettinghelp.html");
  // A star file also lies beside the formula, yet the numbered one in the program folder wins.
  // "Kx*.chm" stands for the help book, where the topic's backslashes are turned into slashes, and
  // its spelling is exact. The file tool.exe exists but is not opened.
  const struct {
    const char* HelpFile;
    const char* Topic;
    std::vector<std::string> Opened;
  } Cases[] = {
      {"Guide*.pdf", "", {(Exe / "Guide3.pdf").string()}},
      {"notes.txt", "", {(Formulas / "notes.txt").string()}},
      {"shared.html", "", {(HelpFolder / "shared.html").string()}},
      // Beside the formula: an absolute path, never read as an option.
      {"-opt.pdf", "", {(Formulas / "-opt.pdf").string()}},
      {"Kx*.chm", "Html\\help\\gettinghelp.html", {Page}},
      {"Kx*.chm", "help/gettinghelp.html", {Page}},
      {"Kx*.chm", "..\\..\\x", {}},
      {"kx*.chm", "help/gettinghelp.html", {}},
      {"tool.exe", "", {}},
      {"missing.pdf", "", {}},
      {"HTTP://example.org/x", "", {"HTTP://example.org/x"}},
      {"http://example.org/x", "", {"http://example.org/x"}},
      {"https://example.org/x.html", "", {}},  // a relative file name here, and there is none
      {"", "", {}},
  };
  for (const auto& Case : Cases) {
    HelpOpened.clear();
    // The book of the global viewer is the test's.
    GetHelpViewer()->SetHelpBook("Book", Book.string());
    ShowFormulaHelp(Formula, Case.HelpFile, Case.Topic, Place);
    EXPECT_EQ(HelpOpened, Case.Opened) << Case.HelpFile << " " << Case.Topic;
  }
  // The global viewer outlives this test, so its book is registered anew and not left at a folder
  // the destructor removes.
  GetHelpViewer()->RegisterHelpBook();
}

TEST(UiHelpEvents, TheViewerHandlesTheApplicationsHelpRequests) {
  // Another test may have left an application in place, so this one frees it only if it made it.
  const bool MadeApplication = Application == nullptr;
  if (MadeApplication) CreateApplication();
  EXPECT_FALSE(Application->HelpCommand(1, 0));
  auto Viewer = std::make_unique<THelpViewer>();
  EXPECT_TRUE(Application->HelpCommand(1, 0));
  Viewer.reset();
  EXPECT_FALSE(Application->HelpCommand(1, 0));
  if (MadeApplication) FreeApplication();
}

TEST(UiHelpPath, StarNamesFallBackToTheNameAsWritten) {
  std::string Template = (fs::temp_directory_path() / "kxhelp.XXXXXX").string();
  const fs::path Root = mkdtemp(Template.data());
  HelpWrite(Root / "f" / "Guide*.pdf", "x");
  // Neither the program folder nor the help folder is created, so a lookup of "Guide4.pdf" finds
  // nothing and the literal name beside the formula is taken.
  TFormulaHelpPlace Place{(Root / "exe").string() + "/", 4, (Root / "h").string()};
  EXPECT_EQ(ResolveFormulaHelpPath((Root / "f" / "a.kxm").string(), "Guide*.pdf", Place), (Root / "f" / "Guide*.pdf").string());
  // None exists: the formula help folder's.
  EXPECT_EQ(ResolveFormulaHelpPath((Root / "f" / "a.kxm").string(), "x\\y.pdf", Place), (Root / "h" / "x/y.pdf").string());
  // An absolute name passes through without a lookup in the three places, with its backslash
  // turned into a slash.
  EXPECT_EQ(ResolveFormulaHelpPath("a.kxm", "/abs\\x.pdf", Place), "/abs/x.pdf");
  fs::remove_all(Root);
}

}  // namespace
