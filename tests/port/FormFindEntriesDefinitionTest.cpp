#include "port/FormFindEntriesDefinition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "controls/AdvCtrls.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "tests/port/UnboundFormLoad.h"

// The entry search's definition without a display: its image list and the
// double-resolution companion drawn for it.

namespace {

// The mean coverage (alpha) of the Cells x Cells quarter-cell blocks of
// Image, row by row: the outline of the picture, comparable between
// resolutions (an antialiased line covers as much of a block at both).
std::vector<double> FindEntriesOutline(TBitmap& Image, int32_t Cells) {
  std::vector<double> Shares;
  const int32_t Size = Image.GetWidth() / Cells;
  for (int32_t BY = 0; BY < Cells; ++BY)
    for (int32_t BX = 0; BX < Cells; ++BX) {
      double Coverage = 0;
      for (int32_t Y = BY * Size; Y < (BY + 1) * Size; ++Y)
        for (int32_t X = BX * Size; X < (BX + 1) * Size; ++X) Coverage += (Image.GetScanLine(Y)[X] >> 24) / 255.0;
      Shares.push_back(Coverage / (Size * Size));
    }
  return Shares;
}

TEST(FormFindEntriesDefinition, TheImagesHaveADoubleResolutionCompanionOfTheSamePictures) {
  // The companion's pictures are drawn with the list's (no display: the own
  // drawings).
  StartPlatformModules();
  if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
  auto Form = std::make_unique<TFindEntriesForm>(nullptr);
  LoadFormUnbound<TFindEntriesFormLoader>(*Form, "FormFindEntries");
  TAdvImageList* Images = Form->Images;
  ASSERT_NE(Images, nullptr);
  EXPECT_EQ(Images->CompanionResourceName(), "FindEntriesForm_Images");
  ASSERT_EQ(Images->GetCount(), 8);
  TAdvImageList* Companion = Images->GetCompanion();
  ASSERT_NE(Companion, nullptr) << "drawn at scale 2 with the list";
  EXPECT_EQ(Companion->GetScale(), 2.0);
  EXPECT_EQ(Companion->GetWidth(), 16);
  EXPECT_EQ(Companion->GetHeight(), 16);
  ASSERT_EQ(Companion->GetCount(), 8);
  // Each picture covers the same parts of its cell at both resolutions (in
  // blocks of 4 x 4 points): the same images in the same order, the
  // overlays (6, 7) in the same corner.
  for (int32_t Index = 0; Index < 8; ++Index) {
    SCOPED_TRACE(Index);
    TBitmap* Own = Images->GetImage(Index);
    TBitmap* Double = Companion->GetImage(Index);
    ASSERT_EQ(Own->GetWidth(), 16);
    ASSERT_EQ(Double->GetWidth(), 32);
    const std::vector<double> A = FindEntriesOutline(*Own, 4), B = FindEntriesOutline(*Double, 4);
    for (size_t Block = 0; Block < A.size(); ++Block)
      EXPECT_LT(std::abs(A[Block] - B[Block]), 0.15) << "block " << Block;
  }
}

// Every row the criteria show lies inside them, in either mode: the panel
// is as high as the rows the interface file lays out at the theme's height.
TEST(FormFindEntriesDefinition, TheCriteriaHoldEveryRowTheyShowInEitherMode) {
  StartPlatformModules();
  if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
  for (const TFindEntriesMode Mode : {feBrowser, feEditor}) {
    SCOPED_TRACE(Mode == feBrowser ? "browser" : "editor");
    auto Form = std::make_unique<TFindEntriesForm>(nullptr);
    LoadFormUnbound<TFindEntriesFormLoader>(*Form, "FormFindEntries");
    // From the other mode, so that the mode is set anew.
    Form->SetMode(Mode == feBrowser ? feEditor : feBrowser);
    Form->SetMode(Mode);
    ASSERT_NE(Form->CriteriaPanel, nullptr);
    std::vector<TControl*> Rows = {Form->TitleInput, Form->CommentsInput, Form->IdentifierInput,
                                   Form->FindNowButton, Form->StopButton, Form->CloseButton};
    if (Mode == feBrowser) Rows.insert(Rows.end(), {Form->AuthorInput, Form->FormulaEntryInput, Form->FormulaFileInput});
    for (TControl* Control : Rows) {
      ASSERT_NE(Control, nullptr);
      EXPECT_GT(Control->GetTop(), -1);
      EXPECT_LE(Control->GetTop() + Control->GetHeight(), Form->CriteriaPanel->GetHeight()) << Control->GetName();
    }
  }
}

}  // namespace
