/*
 * Drives the colour dialog through its setters and bound handlers and checks that inputs, sliders,
 * colour box, menu items and the RGB and HSL values agree. The fixture loads the form, runs its
 * set-up and only then connects the preview log, so a test starts with a dialog that is created
 * but not yet shown. Type() and Valid() stand in for editing by setting a text and calling the
 * input's event themselves. Copy and paste go through the fixture's fake pasteboard, whose content
 * a test can read or replace.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/TrackBar.h"
#include "general/GenColor.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/FormColorDefinition.h"
#include "ui/UiClipboard.h"
#include "tests/port/UnboundFormLoad.h"
#include "tests/support/ui/PasteboardTestSupport.h"

// The colour dialog without a display: its components made as the loader
// makes them but left unbound (so the up-downs keep their own range), its
// properties and references set, then created as a window is; the commands
// run through the handlers the definition binds.

namespace {

// Records the preview state the form has when it raises the event, not just that the event came.
// The sender is cast without a check, so this may be connected to a TColorForm alone.
struct TPreviewLog : TObject {
  std::vector<bool> States;
  void Preview(TObject* Sender) { States.push_back(static_cast<TColorForm*>(Sender)->GetPreview()); }
};

class FormColorDefinition : public testing::Test {
protected:
  FormColorDefinition() : Form(new TColorForm(nullptr)) {
    LoadFormUnbound<TColorFormLoader>(*Form, "FormColor");
    // A window made from its file starts hidden, as its file's window is.
    Form->Hide();
    Form->AfterConstruction();
    // Connected after the set-up, so changes made while the form is being created do not appear in
    // the log.
    Form->OnPreview = TNotifyEvent(&Log, &TPreviewLog::Preview);
  }
  // Log is declared after Form and would be destroyed before it. Resetting the form here ends it
  // while the log its event points to, and the pasteboard, still exist.
  ~FormColorDefinition() override {
    Form.reset();
  }
  // OnInput is called by hand after the text is set, so the form recomputes the colour as it does
  // for typing. The input must have that event bound.
  void Type(TAdvEdit* Input, const std::string& Text) {
    Input->SetText(Text);
    Input->OnInput(Input);
  }
  // IsValid starts true, so a false result is the handler's own refusal. The tested text stays in
  // the input afterwards, even when it was refused.
  bool Valid(TAdvEdit* Input, const std::string& Text) {
    Input->SetText(Text);
    bool IsValid = true;
    Input->OnValidate(Input, IsValid);
    return IsValid;
  }
  TFakePasteboard Pasteboard;
  std::unique_ptr<TColorForm> Form;
  TPreviewLog Log;
};

TEST_F(FormColorDefinition, LoadedSlidersMenuAndPreviewState) {
  for (TAdvTrackBar* Slider :
       {Form->RedTrackBar, Form->GreenTrackBar, Form->BlueTrackBar, Form->SatTrackBar, Form->LumTrackBar}) {
    EXPECT_EQ(Slider->GetMax(), 255) << Slider->GetName();
    EXPECT_EQ(Slider->GetPosition(), 0) << Slider->GetName();
  }
  // Hue is an angle in whole degrees, so it ends at 359; 360 would be 0 again, and the validation
  // test refuses it.
  EXPECT_EQ(Form->HueTrackBar->GetMax(), 359);
  EXPECT_EQ(Form->OpacityTrackBar->GetPosition(), 255);
  EXPECT_EQ(Form->GetOpacity(), 255);
  EXPECT_TRUE(Form->GetOpacityEnabled());
  EXPECT_TRUE(Form->GetPreview());
  EXPECT_TRUE(Form->PreviewItem->GetChecked());
  EXPECT_EQ(Form->GetPopupMenu(), Form->PopupMenu);
  EXPECT_TRUE(Form->RedrawTimer->GetEnabled());
  EXPECT_EQ(Form->RedrawTimer->GetInterval(), 100u);
  EXPECT_EQ(Form->ColorDialog->GetOptions(), (TColorDialogOptions{cdFullOpen, cdAnyColor}));
  EXPECT_EQ(Form->RedLabel->GetFocusControl(), Form->RedInput);
  EXPECT_EQ(Form->HueUpDown->GetAssociate(), Form->HueInput);

  // One row per menu entry, in menu order. Shortcuts are 16384 for Ctrl plus the key code: 16466 -
  // 16384 = 82, the letter R. A shortcut of 0 means none, and an image index of -1 means no
  // picture.
  const struct {
    TMenuItem* Item;
    const char* Caption;
    TShortCut ShortCut;
    int32_t ImageIndex;
  } Items[] = {
      {Form->ChooseItem, "&Choose...", 16397, 46},
      {Form->RandomizeItem, "&Randomize", 16466, 47},
      {Form->RevertItem, "R&evert", 16453, -1},
      {Form->N2, "-", 0, -1},
      {Form->CopyItem, "C&opy", 16451, 9},
      {Form->PasteItem, "P&aste", 16470, 10},
      {Form->N1, "-", 0, -1},
      {Form->PreviewItem, "&Preview", 16464, 45},
  };
  TMenuItem* Menu = Form->PopupMenu->GetItems();
  // Stops here on a different count, so the loop below cannot index past the menu or the table.
  ASSERT_EQ(Menu->GetCount(), 8);
  for (int32_t I = 0; I < 8; ++I) {
    // Compares the objects themselves, which pins the order of the entries as well as their
    // content.
    EXPECT_EQ(Menu->GetItem(I), Items[I].Item) << I;
    EXPECT_EQ(Items[I].Item->GetCaption(), Items[I].Caption) << I;
    EXPECT_EQ(Items[I].Item->GetShortCut(), Items[I].ShortCut) << I;
    EXPECT_EQ(Items[I].Item->GetImageIndex(), Items[I].ImageIndex) << I;
  }
}

TEST_F(FormColorDefinition, TypedChannelsKeepRgbAndHslInStepAndOutOfRangeTextIsRefused) {
  EXPECT_FALSE(Valid(Form->HueInput, "360"));
  EXPECT_TRUE(Valid(Form->HueInput, "359"));
  EXPECT_FALSE(Valid(Form->SatInput, "256"));
  EXPECT_FALSE(Valid(Form->RedInput, "-1"));
  // "1e2" would be 100 in exponent notation, inside the range, but is refused all the same.
  EXPECT_FALSE(Valid(Form->OpacityInput, "1e2"));
  EXPECT_TRUE(Valid(Form->OpacityInput, "255"));

  // The other channels are filled in first, because typing one channel builds the colour from all
  // three inputs.
  Form->GreenInput->SetText("0");
  Form->BlueInput->SetText("0");
  Type(Form->RedInput, "255");
  // Red is in the low byte of a colour value, so 255, 0, 0 gives 0x0000FF.
  EXPECT_EQ(Form->GetColor(), 0x0000FFu);
  EXPECT_EQ(Form->GetHSLValue(), RGBToHSL(0x0000FF));
  // Before the dialog shows, the sliders follow at once.
  EXPECT_EQ(Form->RedTrackBar->GetPosition(), 255);
  // Luminance is the top byte of the HSL value, hence the shift by 24.
  EXPECT_EQ(Form->LumTrackBar->GetPosition(), static_cast<int32_t>(Form->GetHSLValue() >> 24));

  Form->SatInput->SetText("255");
  Form->LumInput->SetText("128");
  Type(Form->HueInput, "120");
  // Hue is in the low bits, saturation from bit 16 and luminance from bit 24: 120, 255 and 128
  // make 0x80FF0078.
  EXPECT_EQ(Form->GetHSLValue(), 120u | 255u << 16 | 128u << 24);
  EXPECT_EQ(Form->GetRGBValue(), HSLToRGB(Form->GetHSLValue()) & 0xFFFFFF);
  EXPECT_EQ(Form->ColorBox->GetColor(), Form->GetColor());
  EXPECT_EQ(Form->HueTrackBar->GetPosition(), 120);
}

TEST_F(FormColorDefinition, CopyThenPasteRestoresColourAndOpacity) {
  Form->SetColor(0x123456);
  Form->SetOpacity(200);
  Form->CopyItemClick(nullptr);
  // Copy writes one decimal number, with the opacity above the 24 colour bits: 0x123456 + 200 x
  // 2^24 = 3356636246. The ull suffix matters, since the product does not fit a signed 32-bit int.
  EXPECT_EQ(Pasteboard.Content, std::to_string(0x123456 + 200ull * 16777216));
  EXPECT_TRUE(Form->PasteItem->GetEnabled()) << "the clipboard holds a colour now";
  // Both values are moved away first, so the paste has to bring them back.
  Form->SetColor(0);
  Form->SetOpacity(1);
  Form->PasteItemClick(nullptr);
  EXPECT_EQ(Form->GetColor(), 0x123456u);
  EXPECT_EQ(Form->GetOpacity(), 200);
  EXPECT_EQ(Form->ColorBox->GetOpacity(), 200);

  // Another program's number, above 2^31 - 1: red at full opacity.
  Pasteboard.Put(std::to_string(0xFF0000FFull));
  Form->PasteItemClick(nullptr);
  EXPECT_EQ(Form->GetColor(), 0x0000FFu);
  EXPECT_EQ(Form->GetOpacity(), 255);
  Pasteboard.Put("red");
  // The handler is called directly, so it has to cope with unusable text itself: colour and
  // opacity keep the values of the paste before.
  Form->PasteItemClick(nullptr);
  EXPECT_EQ(Form->GetColor(), 0x0000FFu);
  EXPECT_EQ(Form->GetOpacity(), 255);
  GetClipboardManager()->Update();
  EXPECT_FALSE(Form->PasteItem->GetEnabled()) << "text that is no colour";
}

TEST_F(FormColorDefinition, PreviewSwitchesAndShortCutsReachTheirButtons) {
  Form->SetColor(0x00FF00);
  EXPECT_EQ(Log.States, std::vector<bool>{true}) << "a change while previewing";
  bool Handled = false;
  Form->FormShortCut(ShortCut('P', TShiftState{ssCtrl}), Handled);
  EXPECT_TRUE(Handled);
  EXPECT_FALSE(Form->GetPreview());
  EXPECT_FALSE(Form->PreviewItem->GetChecked());
  // Switching the preview off raises the event once more, with the new state, so a listener can
  // take its preview back.
  EXPECT_EQ(Log.States, (std::vector<bool>{true, false})) << "the switch itself is told";
  Form->SetColor(0xFF0000);
  Form->SetOpacity(3);
  EXPECT_EQ(Log.States.size(), 2u) << "no preview while it is off";

  // Still true from the handled shortcut above; without the reset the next check would read the
  // old answer.
  Handled = false;
  // The modifiers must match exactly: Ctrl+P is taken, Ctrl+Shift+P is not.
  Form->FormShortCut(ShortCut('P', TShiftState{ssCtrl, ssShift}), Handled);
  EXPECT_FALSE(Handled);
  Form->FormShortCut(ShortCut(VK_RETURN, TShiftState{}), Handled);
  EXPECT_FALSE(Handled) << "plain Return is the OK button's";
  Form->PreviewItemClick(Form->PreviewItem);
  // The shortcut had switched the preview off, so this click turns it on again, and the button
  // follows the menu item.
  EXPECT_TRUE(Form->PreviewButton->GetDown());
}

TEST_F(FormColorDefinition, WithoutTheOpacityRowRandomizeKeepsTheOpacityAndRevertTakesBothBack) {
  EXPECT_EQ(Form->GetClientHeight(), 254);
  Form->SetOpacity(77);
  Form->SetOpacityEnabled(false);
  // Hiding the opacity row takes 254 - 203 = 51 pixels off the client area, and enabling it again
  // gives them back.
  EXPECT_EQ(Form->GetClientHeight(), 203);
  EXPECT_FALSE(Form->OpacityTrackBar->GetVisible());
  // The height limit moves with the row, so the shorter window cannot be stretched back to the old
  // height.
  EXPECT_EQ(Form->GetConstraints().GetMaxHeight(), Form->GetHeight());
  // Showing the form takes the current colour and opacity as the values to revert to, so the
  // opacity of 77 has to be set before this call.
  Form->FormShow(Form.get());
  // Repeated, because one random draw could leave the opacity at 77 by chance.
  for (int I = 0; I < 3; ++I) Form->RandomizeButton->Click();
  EXPECT_EQ(Form->GetOpacity(), 77);
  Form->SetOpacityEnabled(true);
  EXPECT_EQ(Form->GetClientHeight(), 254);
  // Moves the opacity off 77, so that Revert has something to undo; the colour was already changed
  // by Randomize.
  Form->SetOpacity(10);
  Form->RevertItemClick(nullptr);
  EXPECT_EQ(Form->GetOpacity(), 77);
  EXPECT_EQ(Form->GetColor(), Form->GetInitialColor());
}

}  // namespace
