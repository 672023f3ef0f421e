/*
 * Checks what TInteractiveParReader does when a formula or image it is asked for needs the user's
 * help, and how it affects colour reading and load warnings. Replaceable hooks play the user: the
 * fixture swaps the formula library operations for lambdas that take queued answers and record
 * each request, while single tests also replace the browser, the image dialog or the warning
 * display. These hooks outlive a test, so the former ones are kept for putting back.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "general/GenColor.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/Messages.h"
#include "platform/vcl/Dialogs.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiParReader.h"
#include "ui/UiShellHooks.h"

namespace {

// The missing-formula dialog answers from a queue and records the names it
// was shown; the former operations are put back.
class UiParReader : public testing::Test {
protected:
  // FFormer is copied in the initialiser list, before the body replaces the hooks; a copy taken
  // later would save the lambdas themselves. They capture this, so they must not stay installed
  // after the fixture is gone.
  UiParReader() : FFormer(FormulaLibraryOperations()) {
    FormulaLibraryOperations().ShowMissingFormula = [this](std::string& FileName, std::string& EntryName) {
      // Recorded before the answer overwrites the names, so Shown holds what the reader passed in.
      Shown.push_back(FileName + ":" + EntryName);
      // An empty queue cancels. A test that is asked more often than it has answers for therefore
      // gets "-" instead of reading the front of an empty vector.
      if (Answers.empty()) return static_cast<int32_t>(mfCancel);
      const TAnswer Answer = Answers.front();
      Answers.erase(Answers.begin());
      // An empty field leaves the reader's own name in place.
      if (!Answer.FileName.empty()) FileName = Answer.FileName;
      if (!Answer.EntryName.empty()) EntryName = Answer.EntryName;
      return static_cast<int32_t>(Answer.Action);
    };
    FormulaLibraryOperations().ShowUpdateFormulas = [this](TComponent*, const std::string& SingleFile) {
      Downloads.push_back(SingleFile);
    };
  }
  ~UiParReader() override {
    FormulaLibraryOperations() = FFormer;
    RecordEventModifierFlags(0);
  }

  struct TAnswer {
    TMissingFormulaAction Action;
    std::string FileName;
    std::string EntryName;
  };
  // Asks Reader for Entry of File as a formula; answers the found names, or
  // "-" when none was found.
  static std::string Find(TInteractiveParReader& Reader, std::string File, std::string Entry) {
    // The reader writes a replacement into File and Entry; both are this function's own copies, so
    // the caller's names stay as they were and the result shows the names after replacement.
    if (!Reader.FindEmbeddedEntry(File, Entry, GetFileTypes().GetFileType(fiFormula), "")) return "-";
    return File + ":" + Entry;
  }

  std::vector<TAnswer> Answers;
  std::vector<std::string> Shown;
  std::vector<std::string> Downloads;

private:
  TFormulaLibraryOperations FFormer;
};

TEST_F(UiParReader, AReplacementChosenOnceServesEveryLaterUseWithoutCase) {
  TInteractiveParReader Reader;
  Answers = {{mfUseSelected, "std.kxm", "Julia"}};
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "std.kxm:Julia");
  // The only answer was used up by the call before, so asking again would cancel and give "-".
  EXPECT_EQ(Find(Reader, "/GONE/mine.KXM", "SPIRAL"), "std.kxm:Julia") << "the second layer asks nothing";
  EXPECT_EQ(Shown, std::vector<std::string>{"/gone/Mine.kxm:Spiral"});
  // Cancelled: nothing found, nothing remembered.
  EXPECT_EQ(Find(Reader, "/gone/Other.kxm", "Spiral"), "-");
}

TEST_F(UiParReader, TryAgainAndDownloadReduceThePathToTheBareNameAndAreNotRemembered) {
  TInteractiveParReader Reader;
  Answers = {{mfTryAgain, "", ""}, {mfDownload, "", ""}};
  // Both answers leave the names empty, so the loss of "/gone/" is the reader's own work. The
  // second call passes the full path again and is asked again.
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "Mine.kxm:Spiral");
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "Mine.kxm:Spiral");
  EXPECT_EQ(Shown.size(), 2u) << "each use asked again";
  EXPECT_EQ(Downloads, std::vector<std::string>{"Mine.kxm"});
}

TEST_F(UiParReader, ABrowsedReplacementIsRememberedAndACancelledBrowseFindsNothing) {
  std::vector<int32_t> Flags;
  // The hook refers to the local Flags and is valid only while this body runs; the fixture's
  // destructor replaces it along with the other operations.
  FormulaLibraryOperations().BrowseForReplacement = [&](TFileTypeId, std::string& FileName, std::string&,
                                                        const std::string&, int32_t Flag) {
    Flags.push_back(Flag);
    // The first answer keeps the name "/gone/Mine.kxm", which counts as a cancelled browse. The
    // second changes it to "/gone/Yours.kxm", so the browse succeeds, which also shows that the
    // dialog's name reaches the browser.
    if (FileName == "/gone/Mine.kxm") return false;
    FileName = "picked.kxm";
    return true;
  };
  TInteractiveParReader Reader;
  Answers = {{mfBrowse, "", ""}, {mfBrowse, "/gone/Yours.kxm", ""}};
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "-");
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "picked.kxm:Spiral");
  // Found under the name first asked for, Mine.kxm, although the dialog had changed it to
  // Yours.kxm before browsing.
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "picked.kxm:Spiral");
  EXPECT_EQ(Shown.size(), 2u) << "a browsed replacement is remembered";
  EXPECT_EQ(Flags, (std::vector<int32_t>{1, 1})) << "the browser's caption names the missing entry";
}

// An image names no file type: the user is asked, then looks for it.
TEST_F(UiParReader, AMissingImageIsLookedForInTheImageDialogOnOk) {
  TShellAlertRecorder Alerts;
  std::vector<std::string> Titles;
  std::string Chosen;
  // Chosen is read at each call: while it is empty the dialog counts as cancelled, and setting it
  // later makes the same runner succeed.
  const TOpenDialogRunner Former = SetOpenDialogRunner([&](TOpenDialog& Dialog) {
    Titles.push_back(Dialog.GetTitle());
    Dialog.SetFileName(Chosen);
    return !Chosen.empty();
  });
  TInteractiveParReader Reader;
  auto FindImage = [&](std::string File) {
    std::string Entry;
    return Reader.FindEmbeddedEntry(File, Entry, nullptr, "") ? File : std::string("-");
  };
  Alerts.Answers = {mrCancel, mrOk};
  EXPECT_EQ(FindImage("sky.png"), "-");
  EXPECT_EQ(FindImage("sky.png"), "-") << "the dialog cancelled";
  Chosen = "/photos/sky.png";
  EXPECT_EQ(FindImage("sky.png"), "/photos/sky.png");
  EXPECT_EQ(FindImage("SKY.png"), "/photos/sky.png") << "remembered";
  // Four searches ask three questions: the last is served from memory, although its name differs
  // in case.
  ASSERT_EQ(Alerts.Questions.size(), 3u);
  EXPECT_EQ(Alerts.Questions[0],
            "Korvexalinth was unable to find the file 'sky.png'.\rDo you want to look for the file yourself?");
  // Only the second and third searches open the dialog; the first stops at the cancelled question.
  EXPECT_EQ(Titles, (std::vector<std::string>{"Select replacement for sky.png", "Select replacement for sky.png"}));
  SetOpenDialogRunner(Former);
}

// Colour text 255 is stored blue first: read normally it is blue; with
// Command, Option and Control all held while the reader is made it stays
// red until the reader goes, also when the reading raised.
TEST_F(UiParReader, TheThreeModifiersReadColoursRawForTheReadersLifeOnly) {
  ASSERT_EQ(StrToColor("255"), 0xFF0000u);
  struct TCase {
    uint32_t Flags;
    TColor WhileReading;
  };
  // Bits 1, 4 and 8 must all be set: 13 and 15 read raw, while 1, 12, 5 and 2 do not. Bit 2 makes
  // no difference.
  const TCase Cases[] = {{1 | 4 | 8, 0xFFu}, {1 | 2 | 4 | 8, 0xFFu}, {1, 0xFF0000u},
                         {4 | 8, 0xFF0000u}, {1 | 4, 0xFF0000u},     {2, 0xFF0000u}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Flags);
    RecordEventModifierFlags(Case.Flags);
    try {
      TInteractiveParReader Reader;
      EXPECT_EQ(StrToColor("255"), Case.WhileReading);
      // Thrown in every case, so Reader is destroyed by unwinding and the check after the catch
      // sees the state its destructor leaves.
      throw std::runtime_error("reading failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(StrToColor("255"), 0xFF0000u);
  }
}

TEST_F(UiParReader, LoadWarningsAreShownOnlyWhenThereAreAny) {
  const TShellCommands Former = ShellCommands();
  std::vector<std::string> Seen;
  ShellCommands().ShowLoadWarnings = [&](const TStringList& Errors, const TStringList& Warnings) {
    // Written as errors/warnings: the two reports below give "1/1", where a single list holding
    // both would give "2/0" or "0/2".
    Seen.push_back(std::to_string(Errors.GetCount()) + "/" + std::to_string(Warnings.GetCount()));
  };
  TInteractiveParReader Reader;
  Reader.HandleMissingFormulas();
  EXPECT_TRUE(Seen.empty());
  Reader.ReportCompileError("a.kxm", "Spiral");
  Reader.ReportMissingParameter("a.kxm", "Spiral", "bailout");
  Reader.HandleMissingFormulas();
  EXPECT_EQ(Seen, std::vector<std::string>{"1/1"});
  ShellCommands() = Former;
}

}  // namespace
