/*
 * Checks what the render dialog's loader puts into a form: item lists, help contexts, styles,
 * hints, modal results, pictures, dialog filters and the controls that labels focus. The fixture
 * creates the form and runs the loader over it in its constructor, so the tests that use it only
 * read the finished state. Expected values sit in tables beside the loops that compare them. The
 * last test does without the fixture and hands a loader a window of another class.
 */
#include "port/FormRenderDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/port/UnboundFormLoad.h"

// The render dialog's definition without a display: its components made as
// the loader makes them but left unbound, then its properties and
// references (the window's own set-up, FormCreate, does not run).

namespace {

// GoogleTest constructs a new fixture for each test, so a test gets a freshly loaded form and
// cannot see changes made by another.
class FormRenderDefinition : public testing::Test {
protected:
  FormRenderDefinition() : Form(new TRenderForm(nullptr, TRenderSubject{})) {
    LoadFormUnbound<TRenderFormLoader>(*Form, "FormRender");
  }
  // The form is created without an owner, so this pointer alone deletes it. The controls reached
  // through it are held as raw pointers in the tests' tables and must not be used after it is
  // gone.
  std::unique_ptr<TRenderForm> Form;
};

// Joins the items with bars so that content, order and number are compared in one string: three
// units give "pixels|inch|cm", and an empty list gives "". Items added twice would give
// "pixels|inch|cm|pixels|inch|cm" and fail.
std::string FormRenderItems(TAdvComboBox* Combo) {
  std::string Text;
  for (int32_t I = 0; I < Combo->GetItems().GetCount(); ++I) Text += (I > 0 ? "|" : "") + Combo->GetItems()[I];
  return Text;
}

TEST_F(FormRenderDefinition, CombosHaveTheirItemsOnceAndTheirFirstChoices) {
  const std::string Formats =
      "Bitmap image (*.bmp)|Photoshop image (*.psd)|PNG image (*.png)|JPEG image (*.jpg)|Targa image "
      "(*.tga)|TIFF image (*.tif)|AVI movie (*.avi)";
  const struct {
    TAdvComboBox* Combo;
    std::string Items;
    int32_t HelpContext;
    // True demands csDropDownList; false accepts any other style, since only the outcome of that
    // one comparison is checked.
    bool DropDownList;
    // The text expected straight after loading. It is empty for the editable combos and also for
    // three drop-down lists, the two format lists and the file selection, which have no choice yet
    // at this point.
    const char* Text;
  } Cases[] = {
      {Form->FileFormatInput, Formats, 3204, true, ""},
      {Form->FormatInput, Formats, 3204, true, ""},
      {Form->FileSelectInput, "All|Skip existing|Select:", 3206, true, ""},
      {Form->FileTypeInput, "Stills and animations|Only stills|Only animations", 3232, true, "Stills and animations"},
      {Form->WidthInput, "320|640|800|1024|1280|1600|2048", 3211, false, ""},
      {Form->HeightInput, "200|240|480|600|768|1024|1200|2048", 3212, false, ""},
      {Form->UnitInput, "pixels|inch|cm", 3213, true, "pixels"},
      {Form->ResolutionInput, "72|150|180|300|360|600|720", 3215, false, ""},
      {Form->ResolutionUnitInput, "pixels/inch|pixels/cm", 3216, true, "pixels/inch"},
      {Form->AntiAliasingInput, "Off|Quick|Normal|Non-adaptive|Custom:", 3225, true, "Normal"},
      {Form->ThresholdInput, "0.1|0.2|0.3|0.5|1.0", 3226, false, ""},
      {Form->DepthInput, "1|2|3|4", 3227, false, ""},
      {Form->SubdivisionsInput, "4 (2 x 2)|9 (3 x 3)", 3228, true, "4 (2 x 2)"},
      {Form->FrameRangeInput, "Single frame|Entire animation|Custom frame range:", 3233, true, "Entire animation"},
      {Form->MotionBlurInput, "Off|Minimum|Normal|Maximum|Custom:", 3236, true, "Normal"},
      {Form->BlurAmountInput, "10|25|50|75|100|250|500", 3237, false, ""},
  };
  for (const auto& C : Cases) {
    // Adds the combo's name to a failure message; without it a failed line in this loop would not
    // tell which of the rows was meant.
    SCOPED_TRACE(C.Combo->GetName());
    EXPECT_EQ(FormRenderItems(C.Combo), C.Items);
    EXPECT_EQ(C.Combo->GetHelpContext(), C.HelpContext);
    EXPECT_EQ(C.Combo->GetStyle() == csDropDownList, C.DropDownList);
    EXPECT_EQ(C.Combo->GetText(), C.Text);
    EXPECT_FALSE(C.Combo->GetAutoComplete());
    EXPECT_FALSE(C.Combo->GetDropDownOwnerDraw());
  }
}

TEST_F(FormRenderDefinition, ButtonsEditsPicturesDialogsAndFocusLinks) {
  // Both properties matter: in the VCL a control with ParentShowHint set takes the setting from
  // its parent, so ShowHint must be on as the button's own value. The edits below follow the same
  // pattern with DoubleBuffered.
  for (TAdvSpeedButton* Button : {Form->BrowseParameterFileButton, Form->BrowseDestinationFolderButton,
                                  Form->FileOptionsButton, Form->BrowseDestinationFileButton, Form->OptionsButton}) {
    EXPECT_TRUE(Button->GetShowHint()) << Button->GetName();
    EXPECT_FALSE(Button->GetParentShowHint()) << Button->GetName();
  }
  // In a VCL hint the part before the bar is the short hint and the part after it the long one, so
  // the closing bar leaves the long hint empty.
  EXPECT_EQ(Form->BrowseParameterFileButton->GetHint(), "Browse (Ctrl+P)|");
  EXPECT_EQ(Form->OptionsButton->GetHint(), "Options (Ctrl+O)|");
  EXPECT_EQ(Form->OptionsButton->GetImageIndex(), 30);
  for (TAdvEdit* Edit : {Form->ParameterFileInput, Form->DestinationFolderInput, Form->DestinationFileInput,
                         Form->LeftInput, Form->TopInput, Form->RightInput, Form->BottomInput, Form->HorTilesInput,
                         Form->VerTilesInput, Form->BeginFrameInput, Form->EndFrameInput, Form->OffsetInput}) {
    EXPECT_TRUE(Edit->GetDoubleBuffered()) << Edit->GetName();
    EXPECT_FALSE(Edit->GetParentDoubleBuffered()) << Edit->GetName();
  }
  EXPECT_EQ(Form->OkButton->GetModalResult(), mrOk);
  EXPECT_TRUE(Form->OkButton->GetDefault());
  EXPECT_EQ(Form->CancelButton->GetModalResult(), mrCancel);
  EXPECT_TRUE(Form->CancelButton->GetCancel());
  EXPECT_TRUE(Form->ImagesList->GetSorted());

  // The warning an icon of two images, the bracket a bitmap whose corner
  // colour shows the parent.
  ASSERT_NE(dynamic_cast<TIcon*>(Form->WarningIcon->GetPicture().GetGraphic()), nullptr);
  EXPECT_EQ(Form->WarningIcon->GetPicture().GetWidth(), 32);
  auto* Bracket = dynamic_cast<TBitmap*>(Form->UnitImage->GetPicture().GetGraphic());
  // An assertion rather than an expectation, because the lines below dereference the pointer and
  // the test must stop here if the picture is no bitmap.
  ASSERT_NE(Bracket, nullptr);
  EXPECT_EQ(Bracket->GetWidth(), 9);
  EXPECT_EQ(Bracket->GetHeight(), 45);
  EXPECT_TRUE(Bracket->GetTransparent());
  EXPECT_EQ(Bracket->GetTransparentColor(), TColor(0xFFFFFF));

  EXPECT_EQ(Form->SaveDialog->GetDefaultExt(), "png");
  // Filter entries count from 1 in the VCL, so 3 selects the third pair of description and
  // pattern.
  EXPECT_EQ(Form->SaveDialog->GetFilterIndex(), 3);
  EXPECT_EQ(Form->SaveDialog->GetTitle(), "Browse Destination File");
  const std::string Filter = Form->SaveDialog->GetFilter();
  // Compares only the tail from the last "|AVI", which proves that the movie entry closes the
  // filter. If it were absent, rfind would return npos and substr would throw, which also fails
  // the test.
  EXPECT_EQ(Filter.substr(Filter.rfind("|AVI")), "|AVI movie (*.avi)|*.avi");
  EXPECT_EQ(Form->OpenDialog->GetFilter(), "Parameter files (*.kpr; *.par)|*.kpr;*.par|All files (*.*)|*.*");
  // The sets are compared as a whole, so an additional option fails as surely as an absent one.
  EXPECT_EQ(Form->OpenDialog->GetOptions(),
            (TOpenOptions{ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing}));

  // A null control states that the label must have no focus control; it is not a row to be
  // skipped.
  const struct {
    TAdvLabel* Label;
    TWinControl* Control;
  } Links[] = {{Form->AdvLabel1, Form->FileTypeInput},
               {Form->BottomLabel, Form->BottomInput},
               {Form->SubdivisionsLabel, Form->SubdivisionsInput},
               {Form->BlurAmountLabel, Form->BlurAmountInput},
               {Form->ThresholdLabel, nullptr},
               {Form->EstimatedLabel, nullptr}};
  for (const auto& Link : Links) EXPECT_EQ(Link.Label->GetFocusControl(), Link.Control) << Link.Label->GetName();
}

// Uses a suite name of its own because GoogleTest does not allow TEST and TEST_F to share one
// suite.
TEST(FormRenderDefinitionCheck, AnotherWindowClassIsRefusedBeforeAnyComponentExists) {
  std::unique_ptr<TForm> Other(new TForm(nullptr));
  TRenderFormLoader Loader;
  EXPECT_THROW(Loader.Load(Other.get()), EInvalidCast);
  // Loading must check the window's class before it creates anything; a count above 0 would mean
  // that the refused window had been partly filled.
  EXPECT_EQ(Other->GetComponentCount(), 0);
}

}  // namespace
