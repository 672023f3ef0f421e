#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/GenSetup.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormRender.h"
#include "ui/UiSetup.h"

// The render dialog loaded from its shipped interface file and definition,
// once in each mode: which groups show and where the window stacks them,
// and the choices it starts with.

namespace {

class FormRenderGuiTest : public PortWindowGuiTest {
protected:
  FormRenderGuiTest() : PortWindowGuiTest("formrender") {}
};

int32_t FormRenderBottom(TControl* Control) { return Control->GetTop() + Control->GetHeight(); }

}  // namespace

TEST_F(FormRenderGuiTest, EachModeShowsItsGroupsStackedWithItsChoices) {
  std::unique_ptr<TRenderForm> Files(TRenderForm::CreateForParameterFile(nullptr, Home.Folder + "/Sets.kpr"));
  TRenderSubject Subject;
  Subject.Title = "Spiral";
  Subject.Aspect = 2;
  Subject.Capabilities = RenderCapabilityPortions;
  std::unique_ptr<TRenderForm> Still(TRenderForm::CreateForParameters(nullptr, Subject));
  EXPECT_EQ(Files->GetName(), "RenderForm");
  EXPECT_EQ(Still->GetName(), "RenderForm_1");

  // Parameter-file mode: every set of an animation, no tiles, no opening.
  EXPECT_EQ(Files->GetCaption(), "Render Parameter File to Disk");
  EXPECT_TRUE(Files->ParameterFileGroup->GetVisible());
  EXPECT_FALSE(Files->ParametersGroup->GetVisible());
  EXPECT_TRUE(Files->AnimationGroup->GetVisible());
  EXPECT_FALSE(Files->TilesCheck->GetEnabled());
  EXPECT_FALSE(Files->OpenFinishedCheck->GetVisible());
  EXPECT_EQ(Files->ImagesList->GetCount(), 0);
  EXPECT_EQ(Files->AnimationGroup->GetTop(), FormRenderBottom(Files->ParameterFileGroup) + 4);
  EXPECT_EQ(Files->SizeGroup->GetTop(), FormRenderBottom(Files->AnimationGroup) + 4);

  // Parameters mode of a still: the parameters group in the parameter-file
  // group's place, no animation group, the buttons 12 below the last group.
  EXPECT_EQ(Still->GetCaption(), "Render 'Spiral' to Disk");
  EXPECT_FALSE(Still->ParameterFileGroup->GetVisible());
  EXPECT_TRUE(Still->ParametersGroup->GetVisible());
  EXPECT_EQ(Still->ParametersGroup->GetTop(), Still->ParameterFileGroup->GetTop());
  EXPECT_FALSE(Still->AnimationGroup->GetVisible());
  EXPECT_EQ(Still->SizeGroup->GetTop(), FormRenderBottom(Still->ParametersGroup) + 4);
  EXPECT_EQ(Still->AntiAliasingGroup->GetTop(), FormRenderBottom(Still->SizeGroup) + 4);
  EXPECT_EQ(Still->OptionsGroup->GetTop(), FormRenderBottom(Still->AntiAliasingGroup) + 4);
  EXPECT_EQ(Still->OkButton->GetTop(), FormRenderBottom(Still->OptionsGroup) + 12);
  EXPECT_EQ(Still->CancelButton->GetTop(), Still->OkButton->GetTop());
  EXPECT_EQ(Still->GetClientHeight(), Still->OkButton->GetTop() + 44);
  EXPECT_TRUE(Still->TilesCheck->GetEnabled());
  EXPECT_TRUE(Still->OpenFinishedCheck->GetVisible());
  // Only Ctrl with B, O or P is the dialog's, and P only with a parameter
  // file to browse for.
  for (uint16_t Key : {uint16_t(0x4000 | 'P'), uint16_t('B'), uint16_t(0x4000 | 'X')}) {
    bool Handled = false;
    Still->FormShortCut(Key, Handled);
    EXPECT_FALSE(Handled) << Key;
  }

  // The choices both start with, and the movie format of this platform.
  for (TRenderForm* Form : {Files.get(), Still.get()}) {
    SCOPED_TRACE(Form->GetName());
    EXPECT_EQ(Form->AntiAliasingInput->GetText(), "Normal");
    EXPECT_EQ(Form->MotionBlurInput->GetText(), "Normal");
    EXPECT_EQ(Form->FrameRangeInput->GetText(), "Entire animation");
    EXPECT_EQ(Form->UnitInput->GetText(), "pixels");
    EXPECT_EQ(Form->ResolutionUnitInput->GetText(), "pixels/inch");
    EXPECT_EQ(Form->FileTypeInput->GetText(), "Stills and animations");
    EXPECT_EQ(Form->FormatInput->GetText(), "PNG image (*.png)");
    EXPECT_EQ(Form->WidthInput->GetText(), "640");
    // The kept aspect gives the remembered width its height: the parameter
    // file's is not known, the document's is 2.
    EXPECT_EQ(Form->HeightInput->GetText(), Form == Files.get() ? "480" : "320");
    EXPECT_EQ(Form->ResolutionInput->GetText(), "300");
    // "Normal" anti-aliasing shows its own subdivisions, not the list's
    // first item, and only "Custom:" lets them be edited.
    EXPECT_EQ(Form->SubdivisionsInput->GetText(), "9 (3 x 3)");
    EXPECT_FALSE(Form->SubdivisionsInput->GetEnabled());
    for (TAdvComboBox* Editable : {Form->WidthInput, Form->HeightInput, Form->ResolutionInput, Form->DepthInput,
                                   Form->ThresholdInput, Form->BlurAmountInput})
      EXPECT_NE(Editable->GetStyle(), csDropDownList) << Editable->GetName();
    EXPECT_EQ(Form->FormatInput->GetItems()[efMovie], "Quicktime movie (*.mov)");
    EXPECT_EQ(Form->SaveDialog->GetFilterIndex(), 3);
    const std::string Filter = Form->SaveDialog->GetFilter();
    EXPECT_EQ(Filter.substr(Filter.rfind("|Quicktime")), "|Quicktime movie (*.mov)|*.mov");
  }
}
