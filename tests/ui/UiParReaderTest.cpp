#include "ui/UiParReader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "general/GenColor.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/Messages.h"
#include "ui/UiShellHooks.h"

namespace {

// The missing-formula dialog answers from a queue and records the names it
// was shown; the former operations are put back.
class UiParReader : public testing::Test {
protected:
  UiParReader() : FFormer(FormulaLibraryOperations()) {
    FormulaLibraryOperations().ShowMissingFormula = [this](std::string& FileName, std::string& EntryName) {
      Shown.push_back(FileName + ":" + EntryName);
      if (Answers.empty()) return static_cast<int32_t>(mfCancel);
      const TAnswer Answer = Answers.front();
      Answers.erase(Answers.begin());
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
  EXPECT_EQ(Find(Reader, "/GONE/mine.KXM", "SPIRAL"), "std.kxm:Julia") << "the second layer asks nothing";
  EXPECT_EQ(Shown, std::vector<std::string>{"/gone/Mine.kxm:Spiral"});
  // Cancelled: nothing found, nothing remembered.
  EXPECT_EQ(Find(Reader, "/gone/Other.kxm", "Spiral"), "-");
}

TEST_F(UiParReader, TryAgainAndDownloadReduceThePathToTheBareNameAndAreNotRemembered) {
  TInteractiveParReader Reader;
  Answers = {{mfTryAgain, "", ""}, {mfDownload, "", ""}};
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "Mine.kxm:Spiral");
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "Mine.kxm:Spiral");
  EXPECT_EQ(Shown.size(), 2u) << "each use asked again";
  EXPECT_EQ(Downloads, std::vector<std::string>{"Mine.kxm"});
}

TEST_F(UiParReader, ABrowseThatIsCancelledShowsTheDialogAgain) {
  FormulaLibraryOperations().BrowseForReplacement = [](TFileTypeId, std::string& FileName, std::string&,
                                                       const std::string&, int32_t) {
    if (FileName == "/gone/Mine.kxm") return false;
    return true;
  };
  TInteractiveParReader Reader;
  Answers = {{mfBrowse, "", ""}, {mfBrowse, "picked.kxm", ""}};
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "picked.kxm:Spiral");
  EXPECT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Find(Reader, "/gone/Mine.kxm", "Spiral"), "picked.kxm:Spiral");
  EXPECT_EQ(Shown.size(), 2u) << "a browsed replacement is remembered";
}

// Colour text 255 is stored blue first: read normally it is blue; with a
// modifier held while the reader is made it stays red until the reader goes,
// also when the reading raised.
TEST_F(UiParReader, TheModifiersReadColoursRawForTheReadersLifeOnly) {
  ASSERT_EQ(StrToColor("255"), 0xFF0000u);
  for (uint32_t Flags : {1u, 4u, 8u}) {
    SCOPED_TRACE(Flags);
    RecordEventModifierFlags(Flags);
    try {
      TInteractiveParReader Reader;
      EXPECT_EQ(StrToColor("255"), 0xFFu);
      throw std::runtime_error("reading failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(StrToColor("255"), 0xFF0000u);
  }
  RecordEventModifierFlags(2);  // Shift alone changes nothing
  TInteractiveParReader Reader;
  EXPECT_EQ(StrToColor("255"), 0xFF0000u);
}

TEST_F(UiParReader, LoadWarningsAreShownOnlyWhenThereAreAny) {
  const TShellCommands Former = ShellCommands();
  std::vector<std::string> Seen;
  ShellCommands().ShowLoadWarnings = [&](const TStringList& Errors, const TStringList& Warnings) {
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
