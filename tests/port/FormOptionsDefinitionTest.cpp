/*
 * Checks the item lists, controls and pictures that the preferences dialog gets from its
 * definition. The fixture loads a fresh form through LoadFormUnbound for each TEST_F, while the
 * list test needs no form and the refusal test runs the real loader on a foreign window. The lists
 * matter most, because the dialog turns a list index straight into an enumeration value. The icon
 * tests take the information picture both as loaded and from a damaged copy of its data.
 */
#include "port/FormOptionsDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"
#include "port/OrvaneUtils.h"
#include "ui/UiFormulaHighlighter.h"
#include "ui/UiSetup.h"
#include "tests/port/UnboundFormLoad.h"

// The preferences dialog's definition without a display: its components
// made as the loader makes them but left unbound, then its properties and
// references.

namespace {

// The form is loaded in the constructor, so a test that changes a control or picture cannot affect
// the next one.
class FormOptionsDefinition : public testing::Test {
protected:
  FormOptionsDefinition() : Form(new TOptionsForm(nullptr)) {
    LoadFormUnbound<TOptionsFormLoader>(*Form, "FormOptions");
  }
  std::unique_ptr<TOptionsForm> Form;
};

TEST(FormOptionsItems, ListsReadBackByIndexFollowTheirEnumerations) {
  const struct {
    // Refers to the program's own list, so a changed or reordered item is seen here without a
    // second copy to keep in step.
    const std::vector<std::string>& Items;
    int Index;
    const char* Text;
  } Cases[] = {
      {OptionsMouseActionItems, maNothing, "(nothing)"},
      {OptionsMouseActionItems, maZoom, "Zoom"},
      {OptionsMouseActionItems, maPopupMenu, "Popup menu"},
      {OptionsPreviewTypeItems, pcFractalsAndFormulas, "Fractals and formulas"},
      {OptionsPreviewTypeItems, pcFractalsOnly, "Fractals only"},
      {OptionsStartupActionItems, saNothing, "Do nothing"},
      {OptionsStartupActionItems, saSelectParameters, "Select parameter set"},
      {OptionsStartupActionItems, saLoadParameters, "Load default parameter set"},
      {OptionsSyntaxItems, tkComment, "Comments"},
      {OptionsSyntaxItems, tkKey, "Keywords"},
      {OptionsSyntaxItems, tkSpace, "Whitespace"},
      {OptionsSyntaxItems, UiFormulaHighlighter::tkString, "Strings"},
      {OptionsSyntaxItems, tkEntry, "Entry identifiers"},
      {OptionsSyntaxItems, tkDirective, "Compiler directives"},
      {OptionsSyntaxItems, tkInvalid, "Invalid characters"},
  };
  // The bounds-checked access makes a list that is too short fail with an exception instead of
  // reading past its end.
  for (const auto& Case : Cases) EXPECT_EQ(Case.Items.at(static_cast<size_t>(Case.Index)), Case.Text);
  // Each list ends with its enumeration's last shown value.
  EXPECT_EQ(OptionsMouseActionItems.size(), size_t(maPopupMenu) + 1);
  // No + 1 here, unlike its neighbours: saAutoSetup itself has no item, so the last valid index is
  // saAutoSetup - 1.
  EXPECT_EQ(OptionsStartupActionItems.size(), size_t(saAutoSetup));
  EXPECT_EQ(OptionsSyntaxItems.size(), size_t(tkInvalid) + 1);
}

TEST_F(FormOptionsDefinition, EveryComboBoxHoldsItsItemsOnce) {
  const struct {
    TAdvComboBox* Combo;
    // Held by value, since some rows give their items as literals and others copy a shared list.
    std::vector<std::string> Items;
  } Cases[] = {
      {Form->MouseActionInput, OptionsMouseActionItems},
      {Form->MouseZoomFactorInput, {"2x", "3x", "4x", "5x", "6x"}},
      {Form->MouseZoomShiftFactorInput, {"2x", "3x", "4x", "5x", "6x"}},
      {Form->BrowserFormulaDefaultInput,
       {"Generate preview using default parameter set", "Generate preview using custom parameter set"}},
      {Form->BrowserPreviewTypeInput, OptionsPreviewTypeItems},
      {Form->EnvironmentStartupActionInput, OptionsStartupActionItems},
      {Form->EnvironmentMiscDelayInput,
       {"0.5 seconds", "1 second", "2 seconds", "3 seconds", "4 seconds", "5 seconds", "Off"}},
  };
  for (const auto& Case : Cases) {
    // The whole list is compared, so items added a second time, for instance by both the
    // definition and the form, would fail as surely as a missing one.
    EXPECT_EQ(Case.Combo->GetItems().Strings(), Case.Items) << Case.Combo->GetName();
    EXPECT_EQ(Case.Combo->GetStyle(), csDropDownList) << Case.Combo->GetName();
  }
  // The syntax list is a plain list and not a combo box, so it is checked apart, by its count and
  // one entry looked up by its enumeration value.
  EXPECT_EQ(Form->SyntaxList->GetItems().GetCount(), int32_t(OptionsSyntaxItems.size()));
  EXPECT_EQ(Form->SyntaxList->GetItems().Get(tkKey), "Keywords");
}

TEST_F(FormOptionsDefinition, PagesPreviewPanelsAndButtons) {
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->MouseTab);
  EXPECT_EQ(Form->PageControl->GetPageCount(), 9);
  EXPECT_EQ(Form->SyntaxTab->GetImageIndex(), 8);
  EXPECT_EQ(Form->BrowserTab->GetImageIndex(), 5);
  EXPECT_EQ(Form->MouseTab->GetImageIndex(), 0);
  EXPECT_EQ(Form->GetActiveControl(), Form->PageControl);

  TSynEditStringList& Lines = Form->SyntaxEdit->GetLines();
  ASSERT_EQ(Lines.GetCount(), 21);
  EXPECT_EQ(Lines.Get(4), "");
  EXPECT_EQ(Lines.Get(15), "  title = \"Mandelbrot\"");
  EXPECT_EQ(Lines.Get(16), "  param bailout");
  EXPECT_EQ(Form->SyntaxEdit->GetOptions(),
            (TSynEditorOptions{eoAutoIndent, eoDragDropEditing, eoGroupUndo, eoNoCaret, eoNoSelection, eoScrollPastEol,
                               eoSmartTabDelete, eoSmartTabs, eoTabsToSpaces, eoTrimTrailingSpaces}));
  EXPECT_TRUE(Form->SyntaxEdit->GetReadOnly());

  // The same sample text on all three panels lets a chosen font be compared by eye.
  for (TAdvPanel* Panel : {Form->EditorFontPanel, Form->BrowserFontPanel, Form->EnvironmentFontPanel})
    EXPECT_EQ(Panel->GetCaption(), "AaBbXxZz") << Panel->GetName();
  EXPECT_EQ(Form->EditorTemplatesAddButton->GetHint(), "Add Template (Ctrl+A)|");
  EXPECT_EQ(Form->MouseAnimFramesLabel->GetFocusControl(), Form->MouseAnimDurationInput);
  EXPECT_EQ(Form->FolderList->GetColumns().GetCount(), 2);
  EXPECT_EQ(Form->FolderList->GetColumns().GetItem(1)->GetCaption(), "Location");
  EXPECT_EQ(Form->OkButton->GetModalResult(), mrOk);
  EXPECT_TRUE(Form->CancelButton->GetCancel());
  EXPECT_EQ(Form->OpenDialog->GetOptions(), TOpenOptions::FromBits(0x80304));
  EXPECT_EQ(Form->FontDialog->GetOptions(), TFontDialogOptions::FromBits(20));
  EXPECT_EQ(Form->ColorDialog->GetOptions(), TColorDialogOptions::FromBits(9));
}

TEST_F(FormOptionsDefinition, InformationPicturesAreTwoImageIcons) {
  for (TImage* Image : {Form->FractalHistoryInfoImage, Form->GradientInfoImage, Form->BrowserPreviewInfoImage,
                        Form->EnvironmentNameInfoImage, Form->FolderInfoImage}) {
    TGraphic* Graphic = Image->GetPicture().GetGraphic();
    // The cast gives null for another graphic class as well as for no graphic, so this also guards
    // the width check that follows.
    ASSERT_NE(dynamic_cast<TIcon*>(Graphic), nullptr) << Image->GetName();
    EXPECT_EQ(Graphic->GetWidth(), 32) << Image->GetName();
  }
}

// The information picture's blob with a wrong image count: the picture's
// reader fails with the stream's error, and the image keeps its icon.
TEST_F(FormOptionsDefinition, AnIconBlobWithAWrongCountRaisesTheReadError) {
  const std::string Good = OptionsInfoPictureData();
  constexpr size_t CountAt = 1 + 5 + 4;  // the name's length, "TIcon", reserved and type
  ASSERT_EQ(Good.substr(1, 5), "TIcon");
  // This and the check above pin the layout, so that a changed blob fails here and not by damaging
  // some other byte. CountAt is 10.
  ASSERT_EQ(Good[CountAt], 2);
  for (const uint16_t Count : {uint16_t(3), uint16_t(0xFFFF)}) {
    std::string Bad = Good;
    // The count is a 16-bit number with its low byte first: 3 is written as 03 00 and 0xFFFF as FF
    // FF. Only these two bytes differ from the good data.
    Bad[CountAt] = static_cast<char>(Count & 0xFF);
    Bad[CountAt + 1] = static_cast<char>(Count >> 8);
    std::string Message = "no exception";
    try {
      // The starting text stays in Message if nothing is thrown, so the comparison below fails
      // readably. Other exception types are not caught here and fail the test by themselves.
      SetBinaryProperty(Form->FolderInfoImage, "Picture.Data", Bad);
    } catch (const EReadError& E) {
      Message = E.GetMessage();
    }
    EXPECT_EQ(Message, "Stream read error") << Count;
    auto* Icon = dynamic_cast<TIcon*>(Form->FolderInfoImage->GetPicture().GetGraphic());
    ASSERT_NE(Icon, nullptr) << Count;
    // Two images are those of the icon loaded by the definition: a failed read must not leave a
    // half-read picture behind. The second round relies on this, as it works on the same form.
    EXPECT_EQ(Icon->GetImages().size(), 2u) << Count;
  }
}

TEST(FormOptionsDefinitionCheck, AnotherWindowClassIsRefusedBeforeAnyComponentExists) {
  std::unique_ptr<TForm> Other(new TForm(nullptr));
  TOptionsFormLoader Loader;
  // The refusal must come before any component is made, or a foreign window would be left partly
  // filled.
  EXPECT_THROW(Loader.Load(Other.get()), EInvalidCast);
  EXPECT_EQ(Other->GetComponentCount(), 0);
}

}  // namespace
