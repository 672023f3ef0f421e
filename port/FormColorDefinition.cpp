/*
 * Fills in the colour dialog's form: which components it has, how they are set up and which form
 * methods handle their events. The constructor registers each component under its name and class
 * with a pointer to the TColorForm member for it. SetProperties then works through those members,
 * which must already point at live objects, and takes the repetitive settings from tables, one row
 * per button, channel or menu item. SetReferences makes the links that depend on another window,
 * the main window's images, and attaches the pop-up menu.
 */
#include "port/FormColorDefinition.h"

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/TrackBar.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "ui/FormMain.h"

namespace {

// The class-library shortcut of Ctrl with Key.
constexpr TShortCut ColorKeyCtrl(uint16_t Key) { return static_cast<TShortCut>(scCtrl | Key); }

// One channel: slider, label, edit and up-down with their handlers.
struct TColorChannelRow {
  using F = TColorForm;
  // Pointers to members, not to objects: a row names the field and SetProperties applies it to the
  // form at hand with Form.*Row.Slider.
  TAdvTrackBar* F::*Slider;
  TAdvLabel* F::*Label;
  TAdvEdit* F::*Input;
  TUpDown* F::*UpDown;
  // Top of the slider's range; the bottom is 0 in each row. Hue ends at 359, the last whole degree
  // of a circle, the other channels at 255.
  int32_t Max;
  // Starting value: 0 for the colour channels, 255 for opacity, so that the dialog begins fully
  // opaque.
  int32_t Position;
  // Red, green and blue share one handler, hue, saturation and luminance another, and opacity has
  // its own. The edit and up-down handlers are grouped the same way.
  void (F::*SliderChange)(TObject*);
  // Draws the inside of the slider. The three RGB sliders share one painter; the other four have
  // one each.
  void (F::*PaintInterior)(TObject*, TCanvas&, const TRect&);
  // Shared by the row's slider, edit and up-down, so help opens on the same topic from each of
  // them.
  int32_t HelpContext;
  // Tab place of the edit; the up-down takes the next one. Rows therefore step by two: red has 0
  // and 1, opacity 12 and 13.
  int32_t InputTabOrder;
  void (F::*InputInput)(TObject*);
  // Reports its verdict through the bool reference. Hue needs a validator of its own because its
  // range differs from the 255 of the other rows.
  void (F::*InputValidate)(TObject*, bool&);
  void (F::*UpDownClick)(TObject*, TUDBtnType);
};

}  // namespace

TColorFormLoader::TColorFormLoader() : TFormDefinition<TColorForm>("FormColor") {
  using F = TColorForm;
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  AddComponent("ColorBox", "TAdvColorBox", &F::ColorBox, true);
  AddComponent("RedTrackBar", "TAdvTrackBar", &F::RedTrackBar, true);
  AddComponent("RedLabel", "TAdvLabel", &F::RedLabel, true);
  AddComponent("GreenTrackBar", "TAdvTrackBar", &F::GreenTrackBar, true);
  AddComponent("GreenLabel", "TAdvLabel", &F::GreenLabel, true);
  AddComponent("BlueTrackBar", "TAdvTrackBar", &F::BlueTrackBar, true);
  AddComponent("BlueLabel", "TAdvLabel", &F::BlueLabel, true);
  AddComponent("HueTrackBar", "TAdvTrackBar", &F::HueTrackBar, true);
  AddComponent("HueLabel", "TAdvLabel", &F::HueLabel, true);
  AddComponent("SatLabel", "TAdvLabel", &F::SatLabel, true);
  AddComponent("LumTrackBar", "TAdvTrackBar", &F::LumTrackBar, true);
  AddComponent("LumLabel", "TAdvLabel", &F::LumLabel, true);
  AddComponent("OpacityTrackBar", "TAdvTrackBar", &F::OpacityTrackBar, true);
  AddComponent("OpacityLabel", "TAdvLabel", &F::OpacityLabel, true);
  AddComponent("FirstBevel", "TBevel", &F::FirstBevel, true);
  AddComponent("SecondBevel", "TBevel", &F::SecondBevel, true);
  AddComponent("ChooseButton", "TAdvSpeedButton", &F::ChooseButton, true);
  AddComponent("RandomizeButton", "TAdvSpeedButton", &F::RandomizeButton, true);
  AddComponent("PreviewButton", "TAdvSpeedButton", &F::PreviewButton, true);
  AddComponent("SatTrackBar", "TAdvTrackBar", &F::SatTrackBar, true);
  AddComponent("RedInput", "TAdvEdit", &F::RedInput, true);
  AddComponent("RedUpDown", "TUpDown", &F::RedUpDown, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("GreenInput", "TAdvEdit", &F::GreenInput, true);
  AddComponent("GreenUpDown", "TUpDown", &F::GreenUpDown, true);
  AddComponent("BlueInput", "TAdvEdit", &F::BlueInput, true);
  AddComponent("BlueUpDown", "TUpDown", &F::BlueUpDown, true);
  AddComponent("HueInput", "TAdvEdit", &F::HueInput, true);
  AddComponent("HueUpDown", "TUpDown", &F::HueUpDown, true);
  AddComponent("SatInput", "TAdvEdit", &F::SatInput, true);
  AddComponent("SatUpDown", "TUpDown", &F::SatUpDown, true);
  AddComponent("LumInput", "TAdvEdit", &F::LumInput, true);
  AddComponent("LumUpDown", "TUpDown", &F::LumUpDown, true);
  AddComponent("OpacityInput", "TAdvEdit", &F::OpacityInput, true);
  AddComponent("OpacityUpDown", "TUpDown", &F::OpacityUpDown, true);
  // False from here on marks what is made in code and is not a view in the interface file: the
  // colour panel, the timer, the menu and its items.
  AddComponent("ColorDialog", "TColorDialog", &F::ColorDialog, false);
  AddComponent("RedrawTimer", "TTimer", &F::RedrawTimer, false);
  AddComponent("PopupMenu", "TPopupMenu", &F::PopupMenu, false);
  AddComponent("ChooseItem", "TMenuItem", &F::ChooseItem, false);
  AddComponent("RandomizeItem", "TMenuItem", &F::RandomizeItem, false);
  AddComponent("RevertItem", "TMenuItem", &F::RevertItem, false);
  AddComponent("N2", "TMenuItem", &F::N2, false);
  AddComponent("CopyItem", "TMenuItem", &F::CopyItem, false);
  AddComponent("PasteItem", "TMenuItem", &F::PasteItem, false);
  AddComponent("N1", "TMenuItem", &F::N1, false);
  AddComponent("PreviewItem", "TMenuItem", &F::PreviewItem, false);
}

void TColorFormLoader::SetProperties(TColorForm& Form) {
  using F = TColorForm;
  // The window's background colour: TColorForm's own Color is the dialog's
  // colour.
  static_cast<TControl&>(Form).SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  // In the VCL, false makes OnCreate run once construction is complete, not from inside the
  // constructor.
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);
  Form.OnShow = TNotifyEvent(&Form, &F::FormShow);

  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetCaption("`");
  Form.Panel->SetTabOrder(0);
  Form.Panel->SetOpenGL(false);

  Form.ColorBox->SetHelpContext(1912);
  Form.ColorBox->SetCheckerSize(7);
  Form.ColorBox->SetDualView(true);
  // The swatch, the Choose button and the Choose menu item share one handler, so all three do the
  // same.
  Form.ColorBox->OnClick = TNotifyEvent(&Form, &F::ChooseItemClick);

  Form.FirstBevel->SetShape(bsTopLine);
  Form.SecondBevel->SetShape(bsTopLine);

  struct TButtonRow {
    TAdvSpeedButton* Button;
    const char* Hint;
    int32_t HelpContext;
    int32_t ImageIndex;
    void (F::*OnClick)(TObject*);
  };
  // The key named in a hint is not bound here but by the matching row of the menu table below;
  // change both together. In the VCL the text before the bar is the pop-up hint and the text after
  // it the long hint, here empty.
  const TButtonRow Buttons[] = {
      {Form.ChooseButton, "Choose (Ctrl+Enter)|", 1909, 14, &F::ChooseItemClick},
      {Form.RandomizeButton, "Randomize (Ctrl+R)|", 1910, 23, &F::RandomizeItemClick},
      {Form.PreviewButton, "Preview (Ctrl+P)|", 1911, 45, &F::PreviewItemClick},
  };
  for (const TButtonRow& Row : Buttons) {
    Row.Button->SetHint(Row.Hint);
    Row.Button->SetHelpContext(Row.HelpContext);
    if (Row.Button == Form.PreviewButton) {
      // Starts down and toggles; all may be up.
      Row.Button->SetAllowAllUp(true);
      Row.Button->SetDown(true);
      Row.Button->SetGroupIndex(1);
    }
    Row.Button->SetImageIndex(Row.ImageIndex);
    // Detached from the parent's setting, so these buttons show hints even where the panel does
    // not.
    Row.Button->SetParentShowHint(false);
    Row.Button->SetShowHint(true);
    Row.Button->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }

  // The row order is also the tab order, through the numbers 0 to 12 near the end of each row. A
  // new channel needs the next even number, and OK and Cancel must move up by two.
  const TColorChannelRow ChannelRows[] = {
      {&F::RedTrackBar, &F::RedLabel, &F::RedInput, &F::RedUpDown, 255, 0, &F::RGBTrackBarChange,
       &F::RGBTrackBarPaintInterior, 1900, 0, &F::RGBInputInput, &F::IntValidate, &F::RGBUpDownClick},
      {&F::GreenTrackBar, &F::GreenLabel, &F::GreenInput, &F::GreenUpDown, 255, 0, &F::RGBTrackBarChange,
       &F::RGBTrackBarPaintInterior, 1901, 2, &F::RGBInputInput, &F::IntValidate, &F::RGBUpDownClick},
      {&F::BlueTrackBar, &F::BlueLabel, &F::BlueInput, &F::BlueUpDown, 255, 0, &F::RGBTrackBarChange,
       &F::RGBTrackBarPaintInterior, 1902, 4, &F::RGBInputInput, &F::IntValidate, &F::RGBUpDownClick},
      {&F::HueTrackBar, &F::HueLabel, &F::HueInput, &F::HueUpDown, 359, 0, &F::HSLTrackBarChange,
       &F::HueTrackBarPaintInterior, 1903, 6, &F::HSLInputInput, &F::HueInputValidate, &F::HSLUpDownClick},
      {&F::SatTrackBar, &F::SatLabel, &F::SatInput, &F::SatUpDown, 255, 0, &F::HSLTrackBarChange,
       &F::SatTrackBarPaintInterior, 1904, 8, &F::HSLInputInput, &F::IntValidate, &F::HSLUpDownClick},
      {&F::LumTrackBar, &F::LumLabel, &F::LumInput, &F::LumUpDown, 255, 0, &F::HSLTrackBarChange,
       &F::LumTrackBarPaintInterior, 1905, 10, &F::HSLInputInput, &F::IntValidate, &F::HSLUpDownClick},
      {&F::OpacityTrackBar, &F::OpacityLabel, &F::OpacityInput, &F::OpacityUpDown, 255, 255, &F::OpacityTrackBarChange,
       &F::OpacityTrackBarPaintInterior, 1906, 12, &F::OpacityInputInput, &F::IntValidate, &F::OpacityUpDownClick},
  };
  for (const TColorChannelRow& Row : ChannelRows) {
    TAdvTrackBar* Slider = Form.*Row.Slider;
    TAdvEdit* Input = Form.*Row.Input;
    TUpDown* UpDown = Form.*Row.UpDown;
    // The range comes before the position, so that opacity's 255 lies inside it when set. OnChange
    // is attached only afterwards, so setting these starting values does not call the form's
    // handler from here.
    Slider->SetMax(Row.Max);
    Slider->SetMin(0);
    Slider->SetPosition(Row.Position);
    Slider->SetHelpContext(Row.HelpContext);
    Slider->OnChange = TNotifyEvent(&Form, Row.SliderChange);
    Slider->OnPaintInterior = TPaintInteriorEvent(&Form, Row.PaintInterior);
    Input->SetHelpContext(Row.HelpContext);
    Input->SetDoubleBuffered(true);
    // Stops the edit from following its parent, which could otherwise override the value just set.
    Input->SetParentDoubleBuffered(false);
    // Placing a control shifts those behind it, so the places are handed out in rising order and
    // the earlier ones stay put.
    Input->SetTabOrder(Row.InputTabOrder);
    Input->OnInput = TNotifyEvent(&Form, Row.InputInput);
    Input->OnValidate = TValidateEvent(&Form, Row.InputValidate);
    UpDown->SetAssociate(Input);
    UpDown->SetHelpContext(Row.HelpContext);
    UpDown->SetTabOrder(Row.InputTabOrder + 1);
    UpDown->OnClick = TUDClickEvent(&Form, Row.UpDownClick);
    (Form.*Row.Label)->SetFocusControl(Input);
  }

  Form.OkButton->SetHelpContext(1907);
  Form.OkButton->SetDefault(true);
  // A modal result closes the modal dialog with that answer, so neither button needs a click
  // handler here. Enter presses OK as the default button and Esc presses Cancel.
  Form.OkButton->SetModalResult(mrOk);
  // Continues the count after the opacity up-down, which has 13.
  Form.OkButton->SetTabOrder(14);
  Form.CancelButton->SetHelpContext(1908);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(15);

  // Opens the system colour panel with its custom colour part already unfolded.
  Form.ColorDialog->SetOptions(TColorDialogOptions{cdFullOpen, cdAnyColor});
  // Enabled from loading on: the first tick repaints the ramps once.
  Form.RedrawTimer->SetInterval(100);
  Form.RedrawTimer->SetOnTimer(TNotifyEvent(&Form, &F::RedrawTimerTimer));

  // One menu item. A ShortCut of 0, an ImageIndex of -1 and a null OnClick each mean that the
  // property is left alone; image 0 would be a real image.
  struct TItemRow {
    TMenuItem* Item;
    const char* Caption;
    TShortCut ShortCut;
    int32_t ImageIndex;
    void (F::*OnClick)(TObject*);
  };
  // The ampersand marks the access key, and each item has a different one: C, R, E, O, A and P.
  // That is why Copy and Paste do not use their first letters. A caption of "-" makes a separator.
  const TItemRow Items[] = {
      {Form.ChooseItem, "&Choose...", ColorKeyCtrl(VK_RETURN), 46, &F::ChooseItemClick},
      {Form.RandomizeItem, "&Randomize", ColorKeyCtrl('R'), 47, &F::RandomizeItemClick},
      {Form.RevertItem, "R&evert", ColorKeyCtrl('E'), -1, &F::RevertItemClick},
      {Form.N2, "-", 0, -1, nullptr},
      {Form.CopyItem, "C&opy", ColorKeyCtrl('C'), 9, &F::CopyItemClick},
      {Form.PasteItem, "P&aste", ColorKeyCtrl('V'), 10, &F::PasteItemClick},
      {Form.N1, "-", 0, -1, nullptr},
      {Form.PreviewItem, "&Preview", ColorKeyCtrl('P'), 45, &F::PreviewItemClick},
  };
  for (const TItemRow& Row : Items) {
    Row.Item->SetCaption(Row.Caption);
    // The shortcut is the Ctrl flag joined with the key code: Ctrl+R is 0x4000 | 0x52 = 0x4052.
    if (Row.ShortCut != 0) Row.Item->SetShortCut(Row.ShortCut);
    if (Row.ImageIndex >= 0) Row.Item->SetImageIndex(Row.ImageIndex);
    if (Row.OnClick != nullptr) Row.Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    // Items are appended, so the table's order is the order on screen.
    Form.PopupMenu->GetItems()->Add(Row.Item);
  }
  // Matches the Preview button, which starts down; the two show the same state and must start
  // alike.
  Form.PreviewItem->SetChecked(true);
}

void TColorFormLoader::SetReferences(TColorForm& Form) {
  // The main window is made first; without one (a window shown alone) the
  // buttons and the menu have no images.
  if (TMainForm* Main = GetMainForm()) {
    // The image numbers in both tables count within this list; Preview uses 45 in both places.
    for (TAdvSpeedButton* Button : {Form.ChooseButton, Form.RandomizeButton, Form.PreviewButton})
      Button->SetImages(Main->MenuImages);
    Form.PopupMenu->SetImages(Main->MenuImages);
  }
  // Outside the test on purpose: the menu works without images too.
  Form.SetPopupMenu(Form.PopupMenu);
}
