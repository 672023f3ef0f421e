/*
 * Checks the small user interface helpers one by one: the save question, names for new documents,
 * window captions, posted messages, menu items, list columns and file name spelling. The save
 * question goes through the replaced alert function, which records what is asked and returns a
 * preset answer. The other tests build forms and controls directly and read back their properties,
 * without showing a window.
 */
#include "ui/UiUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/ComCtrlsLists.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// An alert answerer that records each question and gives one answer.
class UiUtilsAlerts : public testing::Test {
protected:
  struct TQuestion {
    std::string Msg;
    TMsgDlgType DlgType;
    TMsgDlgButtons Buttons;
    std::vector<std::string> Captions;
  };
  UiUtilsAlerts() {
    // The answerer captures this fixture, so the destructor has to put the former one back before
    // the fixture goes away.
    FFormer = SetShellAlert([this](const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                   const std::vector<std::string>& Captions) {
      Questions.push_back({Msg, DlgType, Buttons, Captions});
      return Answer;
    });
  }
  ~UiUtilsAlerts() override { SetShellAlert(FFormer); }

  std::vector<TQuestion> Questions;
  int32_t Answer = 0;

private:
  TShellAlert FFormer;
};

TEST_F(UiUtilsAlerts, AskSaveChangesAsksWithSaveDontSaveAndCancelAndAnswersTheModalResult) {
  // Whatever the alert returns is passed on unchanged. Answer keeps its last value, 2, for the
  // call after the loop.
  for (int32_t Result : {6, 7, 2}) {
    Answer = Result;
    EXPECT_EQ(AskSaveChanges("Spiral", "/tmp/Spiral.kxr"), Result);
  }
  EXPECT_EQ(AskSaveChanges("Fractal2", ""), 2);
  ASSERT_EQ(Questions.size(), 4u);
  const TQuestion& Q = Questions[0];
  EXPECT_EQ(Q.Msg,
            "Do you want to save the changes you made in the document \u201cSpiral\u201d?\r\r"
            "Your changes will be lost if you don\u2019t save them.");
  EXPECT_EQ(Q.DlgType, mtConfirmation);
  EXPECT_EQ(Q.Buttons, (TMsgDlgButtons{mbYes, mbNo, mbCancel}));
  // Two captions for three buttons: they replace the text of Yes and No, and Cancel gets none of
  // its own.
  EXPECT_EQ(Q.Captions, (std::vector<std::string>{"Save", "Don\u2019t Save"}));
  EXPECT_EQ(Questions[3].Captions[0], "Save...") << "a document never saved asks for a name";
}

TEST(UiUtils, MakeUntitledNameTakesTheFirstNumberNoWindowHas) {
  std::vector<std::unique_ptr<TForm>> Open;
  // Only 1 and 3 are really taken: "fractal2" differs in case and "Fractal2 " in its trailing
  // space, so 2 is still free. Once an exact "Fractal2" is open, the next free number is 4.
  for (const char* Caption : {"Fractal1", "Fractal3", "fractal2", "Fractal2 "}) {
    Open.push_back(std::make_unique<TForm>(nullptr));
    Open.back()->SetCaption(Caption);
  }
  EXPECT_EQ(MakeUntitledName("Fractal"), "Fractal2") << "captions compare exactly";
  Open.push_back(std::make_unique<TForm>(nullptr));
  Open.back()->SetCaption("Fractal2");
  EXPECT_EQ(MakeUntitledName("Fractal"), "Fractal4");
  EXPECT_EQ(MakeUntitledName("Gradient"), "Gradient1");
}

TEST(UiUtils, SetCaptionTitleJoinsTextAndTitleAndAssignsOnlyAChange) {
  TForm Form(nullptr);
  int32_t Changes = 0;
  // A local struct cannot use the variables of the function around it, hence the pointer to the
  // counter.
  struct TCounter : TObject {
    int32_t* Count;
    void Changed(TObject*) { ++*Count; }
  } Counter;
  Counter.Count = &Changes;
  Form.AddCaptionListener(TNotifyEvent(&Counter, &TCounter::Changed));
  SetCaptionTitle(&Form, "Layers", "Spiral");
  EXPECT_EQ(Form.GetCaption(), "Layers - Spiral");
  SetCaptionTitle(&Form, "Layers", "Spiral");
  // Still one after two equal calls: the second finds the caption it would set and leaves it
  // alone.
  EXPECT_EQ(Changes, 1);
  SetCaptionTitle(&Form, "Layers", "");
  EXPECT_EQ(Form.GetCaption(), "Layers") << "no trailing separator";
  // Counter is declared after Form and destroyed first, so the form must not keep an event that
  // points to it.
  Form.RemoveCaptionListener(TNotifyEvent(&Counter, &TCounter::Changed));
}

TEST(UiUtils, PostControlMessagePostsNothingToAControlWithoutAWindow) {
  TButton Button(nullptr);
  // Asking a control for its handle may create the window, so the test uses HandleAllocated,
  // before and after the post, to show that none was made.
  EXPECT_FALSE(Button.HandleAllocated());
  EXPECT_EQ(PostControlMessage(&Button, WM_APP + 1, 2, 3), 0);
  EXPECT_FALSE(Button.HandleAllocated()) << "no window is made for the post";
  EXPECT_EQ(PostControlMessage(nullptr, WM_APP + 1, 0, 0), 0);
}

TEST(UiUtils, NewImageMenuItemCarriesItsCaptionShortcutHandlerImageAndHint) {
  struct TClicks : TObject {
    int32_t Count = 0;
    void Click(TObject*) { ++Count; }
  } Clicks;
  // The caller owns the new item. Clicks is declared first and so outlives the item whose handler
  // points to it.
  std::unique_ptr<TMenuItem> Item(
      NewImageMenuItem("Copy", "Copies it", TNotifyEvent(&Clicks, &TClicks::Click), ShortCut('C', {ssCtrl}), 7));
  EXPECT_EQ(Item->GetCaption(), "Copy");
  EXPECT_EQ(Item->GetHint(), "Copies it");
  EXPECT_EQ(Item->GetShortCut(), ShortCut('C', {ssCtrl}));
  EXPECT_EQ(Item->GetImageIndex(), 7);
  EXPECT_FALSE(Item->GetChecked());
  EXPECT_TRUE(Item->GetEnabled());
  EXPECT_EQ(Item->GetHelpContext(), 0);
  EXPECT_EQ(Item->GetName(), "");
  // Calls the event directly, with no menu or message loop involved.
  Item->OnClick(Item.get());
  EXPECT_EQ(Clicks.Count, 1);
}

TEST(UiUtils, FitListColumnMakesTheFirstColumnAsWideAsTheWidestCaptionPlus32) {
  TListView List(nullptr);
  // The widest caption stands in the middle, so measuring just the first or the last item would
  // give a wrong width.
  List.GetColumns().Add();
  for (const char* Caption : {"a", "a much longer caption", "mid"}) List.GetItems().Add()->SetCaption(Caption);
  FitListColumn(&List);
  // Text is measured on a one-pixel bitmap carrying the list's font, so the expected width follows
  // the font in use instead of a fixed number.
  TBitmap Measure;
  Measure.SetSize(1, 1);
  Measure.GetCanvas().GetFont().Assign(List.GetFont());
  EXPECT_EQ(List.GetColumns().GetItem(0)->GetWidth(), Measure.GetCanvas().TextWidth("a much longer caption") + 32);
}

TEST(UiUtils, ResolveNameCaseGivesTheStoredSpelling) {
  const std::filesystem::path Folder = std::filesystem::temp_directory_path() / "kx-resolve-name-case";
  // Accepts a folder left over from an interrupted run.
  std::filesystem::create_directories(Folder);
  std::ofstream(Folder / "Spiral.kxr") << "x";
  const std::string Prefix = Folder.string() + "/";
  EXPECT_EQ(ResolveNameCase(Prefix, "Spiral.kxr"), "Spiral.kxr");
  // The folder holds a single file, so the pattern has one possible match whatever order the
  // search uses.
  EXPECT_EQ(ResolveNameCase(Prefix, "*.kxr"), "Spiral.kxr") << "the first entry the search finds";
  // A name that is not found comes back as given; with an empty folder, the drive letter is still
  // put in upper case.
  EXPECT_EQ(ResolveNameCase(Prefix, "missing.kxr"), "missing.kxr");
  EXPECT_EQ(ResolveNameCase("", "c:Folder"), "C:Folder");
  std::filesystem::remove_all(Folder);
  // A path that fits the limit is returned whole.
  EXPECT_EQ(ShortenPath("/a/very/long/path.kxr", 150), "/a/very/long/path.kxr");
}

}  // namespace
