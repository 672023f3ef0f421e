/*
 * Checks the state a fractal window has straight after its definition has run: modes, menus,
 * labels, dialogs, timer and shortcuts. The fixture hands a new form to RunFormLoader with a small
 * loader that creates each row's component, then sets properties, then references, so each TEST_F
 * starts from its own freshly loaded form. One test adds the shared file menu to see how it joins
 * the window's own items. The last test uses the real loader on a foreign window and expects a
 * refusal.
 */
#include "port/FormFractalDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"

// The fractal window's definition without a display: its components made as
// the loader makes them, but left unbound (binding needs the interface
// file's window), inside the window's loading state, then its properties
// and references.

namespace {

// Derives from the real loader to reach its row table and its two setting steps, so the tests run
// the same definition data as the program.
class TUnboundFractalLoader : public TFractalFormLoader {
public:
  void LoadUnbound(TFractalForm& Form) {
    // All rows are created and named before anything else runs: SetReferences links components to
    // one another, so each target must already exist. The names also appear in the failure
    // messages below.
    for (const TRow& Row : FRows) Row.Create(Form)->SetName(Row.Outlet.Name);
    SetProperties(Form);
    SetReferences(Form);
  }
};

class TUnboundFractalRun : public TFormLoader {
public:
  // The cast is unchecked, so this run may only be given a TFractalForm; the fixture is its one
  // caller.
  void Load(TLoadableWinControl* Form) override { Loader.LoadUnbound(*static_cast<TFractalForm*>(Form)); }
  std::string GetNibName() const override { return "FormFractal"; }
  TUnboundFractalLoader Loader;
};

class FormFractalDefinition : public testing::Test {
protected:
  FormFractalDefinition() : Form(new TFractalForm(nullptr)) {
    // The loading state is set before the loader runs, so the property setters see a component
    // that is still being read.
    SetComponentLoading(Form.get(), true);
    TUnboundFractalRun Run;
    RunFormLoader(Form.get(), Run);
  }
  std::unique_ptr<TFractalForm> Form;
};

TEST_F(FormFractalDefinition, NormalModeStartsPressedAndChecked) {
  EXPECT_TRUE(Form->NormalButton->GetDown());
  EXPECT_FALSE(Form->SelectButton->GetDown());
  EXPECT_FALSE(Form->SwitchButton->GetDown());
  // One shared group index makes the three mode buttons exclude one another, so exactly one of
  // them can be the pressed one.
  for (TAdvSpeedButton* Button : {Form->NormalButton, Form->SelectButton, Form->SwitchButton})
    EXPECT_EQ(Button->GetGroupIndex(), 2);
  EXPECT_TRUE(Form->NormalItem->GetChecked());
  EXPECT_TRUE(Form->PopupNormalItem->GetChecked());
  for (TMenuItem* Item : {Form->SelectItem, Form->SwitchItem, Form->PopupSelectItem, Form->PopupSwitchItem,
                          Form->SelectStretchItem})
    EXPECT_FALSE(Item->GetChecked()) << Item->GetName();
  EXPECT_TRUE(Form->SelectResizeItem->GetChecked());
  EXPECT_TRUE(Form->NormalItem->GetRadioItem());
}

TEST_F(FormFractalDefinition, TheWindowsSettingsTheBarsAndTheDialogs) {
  EXPECT_FALSE(Form->GetOldCreateOrder());
  EXPECT_TRUE(Form->GetKeyPreview());
  EXPECT_EQ(Form->GetDefaultMonitor(), dmDesktop);
  EXPECT_EQ(Form->GetMenu(), Form->MainMenu);
  EXPECT_EQ(Form->GetStatusBar(), Form->StatusBar);
  // The status bar exists and is the form's own, but the definition gives it no panels.
  EXPECT_EQ(Form->StatusBar->GetPanels().GetCount(), 0);
  EXPECT_EQ(Form->ScrollBox->GetColor(), TColor(0x929292));
  EXPECT_EQ(Form->ScrollBox->GetBevelKind(), bkFlat);
  EXPECT_FALSE(Form->DefaultDisplay->GetOpenGL());
  EXPECT_FALSE(Form->DefaultDisplay->GetPaintInterior());
  for (TAdvLabel* Label : {Form->MouseModeLabel, Form->SaveParamsLabel, Form->GradientLabel, Form->RenderLabel,
                           Form->BrowseLabel}) {
    EXPECT_TRUE(Label->GetVisible()) << Label->GetName();
    EXPECT_EQ(Label->GetAlignment(), taCenter) << Label->GetName();
  }
  for (TAdvLabel* Label :
       {Form->UndoLabel, Form->SaveLabel, Form->RedoLabel, Form->PasteLabel, Form->CopyLabel, Form->NewLabel})
    EXPECT_FALSE(Label->GetVisible()) << Label->GetName();
  // A hint holds two texts split at the bar: the short one for the tooltip and the long one for
  // the status line.
  EXPECT_EQ(Form->SwitchButton->GetHint(),
            "Switch Mode (F7)|Sets Switch Mode for switching to a related fractal type (for example from Mandelbrot "
            "to Julia).");
  EXPECT_EQ(Form->ExportDialog->GetFilterIndex(), 3);
  EXPECT_EQ(Form->ExportDialog->GetDefaultExt(), "png");
  EXPECT_EQ(Form->SaveDialog->GetFilter(), "Fractal file (*.kxr)|*.kxr");
  EXPECT_TRUE(Form->SaveDialog->GetOptions().Contains(ofOverwritePrompt));
  EXPECT_FALSE(Form->Timer->GetEnabled());
  EXPECT_EQ(Form->Timer->GetInterval(), 250u);
  EXPECT_FALSE(Form->SelectMenu->GetAutoPopup());
  EXPECT_EQ(Form->PreviousKeyItem->GetShortCut(), 24764);
  EXPECT_EQ(Form->PopupCycleForwardItem->GetShortCut(), 16605);
  EXPECT_EQ(Form->PopupGradientMenu->GetCount(), 11);
}

TEST_F(FormFractalDefinition, TheFileMenusOwnItemsFollowTheSharedOnesAfterASeparator) {
  // Empty handlers are enough here, because only the order of the items is checked and none is
  // clicked.
  BuildDocumentFileMenu(Form->FileMenu, TDocumentFileHandlers(), true);
  const int32_t Own = Form->FileMenu->IndexOf(Form->SaveParametersItem);
  // Stops the test before the two lookups below, which would otherwise use a negative index; a
  // missing item, found at -1, ends here too.
  ASSERT_GE(Own, 2);
  EXPECT_EQ(Form->FileMenu->GetItem(Own - 1), Form->N2);
  EXPECT_EQ(Form->FileMenu->GetItem(Own - 2)->GetCaption(), "Sa&ve All");
  EXPECT_EQ(Form->FileMenu->GetItem(Form->FileMenu->GetCount() - 1)->GetCaption(), "&Update Public Formulas...");
}

TEST(FormFractalDefinitionCheck, AnotherWindowClassIsRefusedBeforeAnyComponentExists) {
  std::unique_ptr<TForm> Other(new TForm(nullptr));
  TFractalFormLoader Loader;
  // The plain Load is called, not the unbound one. The class check has to come before the first
  // row is created, which the component count of 0 shows.
  EXPECT_THROW(Loader.Load(Other.get()), EInvalidCast);
  EXPECT_EQ(Other->GetComponentCount(), 0);
}

}  // namespace
