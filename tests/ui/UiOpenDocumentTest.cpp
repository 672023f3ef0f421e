#include "ui/UiOpenDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <cctype>

#include "fractal/FracLayerGroups.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/UiFileHistory.h"
#include "ui/UiShellHooks.h"

namespace {

// Fractal windows from the fixture, the user's answers from a queue (each
// question recorded), the history and the formula library's operations
// put back afterwards.
class UiDocumentOpening : public testing::Test, public TUiShellTestBase {
protected:
  UiDocumentOpening() {
    FFormerMaker = SetFractalWindowMaker([this] { return NewFractalForm(); });
    FFormerPrompt = SetShellPrompt([this](const std::string& Msg, TMsgDlgType, TMsgDlgButtons) {
      Questions.push_back(Msg);
      if (Answers.empty()) return static_cast<int32_t>(mrOk);
      const int32_t Answer = Answers.front();
      Answers.erase(Answers.begin());
      return Answer;
    });
    FFormerLibrary = FormulaLibraryOperations();
    FFormerHistory = FileHistory().GetItems();
    FileHistory().SetItems({});
    Folder = Home.Folder + "/docs";
    std::filesystem::create_directories(Folder);
  }
  ~UiDocumentOpening() override {
    FileHistory().SetItems(FFormerHistory);
    FormulaLibraryOperations() = FFormerLibrary;
    SetShellPrompt(FFormerPrompt);
    SetFractalWindowMaker(FFormerMaker);
  }

  // A fractal file saved from a window of the fixture, whose document gets
  // Title first.
  std::string SaveFractal(const std::string& Name, const std::string& Title) {
    TFractalForm* Source = NewFractalForm();
    Source->GetFractal()->SetTitle(Title);
    const std::string FileName = Folder + "/" + Name;
    Source->GetFractal()->SaveToFile(FileName);
    return FileName;
  }

  std::string Folder;
  std::vector<std::string> Questions;
  std::vector<int32_t> Answers;

private:
  TFractalWindowMaker FFormerMaker;
  TShellPrompt FFormerPrompt;
  TFormulaLibraryOperations FFormerLibrary;
  std::vector<TFileHistoryItem> FFormerHistory;
};

TEST_F(UiDocumentOpening, AFractalFileOpensIntoANewWindowWithItsDocumentAndHistoryItem) {
  const std::string FileName = SaveFractal("Spiral.kxr", "Unsaved");
  const size_t Before = Forms.size();
  ASSERT_TRUE(UiOpenDocument::OpenDocument(FileName));
  ASSERT_EQ(Forms.size(), Before + 1);
  TFractalForm* Window = Forms.back().get();
  EXPECT_EQ(Window->GetFileName(), FileName);
  EXPECT_EQ(Window->GetFractal()->GetTitle(), "Spiral");
  EXPECT_EQ(Window->GetCaption(), "Spiral");
  // Without a display the window's document-opened message waits; once
  // handled, the document is the file as it was saved.
  Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
  EXPECT_FALSE(Window->GetFractal()->GetModified());
  EXPECT_GE(Window->GetFractal()->GetItems().GetCount(), 1);
  ASSERT_FALSE(FileHistory().GetItems().empty());
  EXPECT_EQ(FileHistory().GetItems().front().FileName, FileName);
  EXPECT_EQ(FileHistory().GetItems().front().Form, Window);
  EXPECT_TRUE(Questions.empty());
}

TEST_F(UiDocumentOpening, AReusableWindowTakesTheFileAndIsReusableNoMore) {
  const std::string FileName = SaveFractal("Spiral.kxr", "x");
  TFractalForm* Reusable = NewFractalForm();
  Reusable->SetReusable(true);
  const size_t Before = Forms.size();
  EXPECT_EQ(OpenFractalFile(FileName), Reusable);
  EXPECT_EQ(Forms.size(), Before);
  EXPECT_FALSE(Reusable->GetReusable());
  // A second file needs a window of its own.
  EXPECT_NE(OpenFractalFile(SaveFractal("Other.kxr", "y")), Reusable);
}

TEST_F(UiDocumentOpening, AnOpenFileNamedInOtherCaseIsRevertedOnYesAndLeftOnNo) {
  const std::string FileName = SaveFractal("Spiral.kxr", "x");
  TFractalForm* Window = OpenFractalFile(FileName);
  std::string Upper = FileName;
  for (char& C : Upper) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));

  Window->GetFractal()->SetTitle("Changed");
  const size_t Before = Forms.size();
  Answers = {mrNo};
  EXPECT_EQ(OpenFractalFile(Upper), Window);
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0],
            "This document is already open:\rSpiral.kxr\r\rDo you want to revert to the previously saved version?");
  EXPECT_EQ(Window->GetFractal()->GetTitle(), "Changed");

  Answers = {mrYes};
  EXPECT_EQ(OpenFractalFile(Upper), Window);
  EXPECT_EQ(Window->GetFractal()->GetTitle(), "Spiral") << "reloaded from its file";
  EXPECT_EQ(Forms.size(), Before);
}

TEST_F(UiDocumentOpening, ABadFractalFileIsShownAndTheWindowStaysUsable) {
  const std::string Truncated = Folder + "/Broken.kxr";
  {
    const std::string Good = SaveFractal("Good.kxr", "x");
    const auto Size = std::filesystem::file_size(Good);
    std::filesystem::copy_file(Good, Truncated);
    std::filesystem::resize_file(Truncated, Size / 2);
  }
  for (const std::string& FileName : {Folder + "/Missing.kxr", Truncated}) {
    SCOPED_TRACE(FileName);
    Questions.clear();
    TFractalForm* Window = OpenFractalFile(FileName);
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Questions.size(), 1u) << "the error shown";
    EXPECT_EQ(Window->GetFileName(), "") << "no file name after a failure";
    EXPECT_FALSE(Window->GetFractal()->IsUpdating()) << "the bracket closed";
    EXPECT_EQ(FileHistory().GetItems().front().Form, Window);
    // Still usable: its document takes changes and shows them.
    Window->GetFractal()->SetTitle("Still here");
    EXPECT_EQ(Window->GetCaption(), "Still here");
  }
}

TEST_F(UiDocumentOpening, OtherFilesGoByTheChainOfTheirFileType) {
  struct TCall {
    std::string What;
    int32_t Type = -1;
    std::string FileName;
  };
  std::vector<TCall> Calls;
  FormulaLibraryOperations().BrowseFileEntry = [&](TFileTypeId Type, const std::string& FileName,
                                                   const std::string&) {
    Calls.push_back({"browse", Type, FileName});
  };
  FormulaLibraryOperations().OpenEditWindowChecked = [&](const std::string& FileName) -> TCustomForm* {
    Calls.push_back({"edit", -1, FileName});
    return nullptr;
  };
  struct TCase {
    const char* FileName;
    const char* What;
    int32_t Type;
  };
  const TCase Cases[] = {
      {"a.kpr", "browse", fiParameters}, {"a.par", "browse", fiParameters}, {"a.kgr", "browse", fiGradient},
      {"a.map", "browse", fiGradient},   {"a.kal", "browse", fiGradient},   {"a.kps", "edit", -1},
      {"a.kxm", "edit", -1},             {"a.xyz", "edit", -1},             {"noextension", "edit", -1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FileName);
    Calls.clear();
    UiOpenDocument::OpenDocument(Case.FileName);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].What, Case.What);
    EXPECT_EQ(Calls[0].Type, Case.Type);
    EXPECT_EQ(Calls[0].FileName, Case.FileName);
  }
  // A render job that cannot be restored is shown, nothing else is asked.
  Calls.clear();
  EXPECT_FALSE(UiOpenDocument::OpenDocument(Folder + "/Missing.krj"));
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Questions.size(), 1u);
}

}  // namespace
