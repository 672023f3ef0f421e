/*
 * Keeps one colour as matching RGB and HSL values plus a separate opacity, and runs the dialog
 * that edits them. Sliders, number inputs, clipboard, random and system dialog write the channels
 * or the opacity; a colour change then goes through UpdateColor, which refreshes the controls and,
 * with preview on, raises OnPreview. While a selector is edited, that event carries the dialog's
 * values to the selector, and the selected layers stay in a preview state that ends by applying or
 * dropping the colours. The starting colour and opacity are taken when the form is shown, so
 * callers must set both before ShowModal.
 */
#include "ui/FormColor.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/TrackBar.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "general/GenColor.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/UiClipboard.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

namespace {

uint32_t ClampByte(int32_t Value) { return static_cast<uint32_t>(std::clamp(Value, 0, 255)); }

// Packs hue into the low 16 bits, saturation into bits 16 to 23 and luminance into the top byte.
// Hue needs more than a byte, as it runs to 359. Hue 120, saturation 255 and luminance 128 give
// 0x80FF0078. Values out of range are clamped, so a hue of 360 becomes 359 and does not wrap to 0.
uint32_t PackHSL(int32_t Hue, int32_t Saturation, int32_t Luminance) {
  return static_cast<uint32_t>(std::clamp(Hue, 0, 359)) | (ClampByte(Saturation) << 16) | (ClampByte(Luminance) << 24);
}

constexpr TColor CheckerGrey = 0xC0C0C0, CheckerWhite = 0xFFFFFF;
constexpr int32_t CheckerWidth = 8;

void EndLayerPreviews(TCustomFractal* Document, const std::vector<TLayer*>& Layers, bool Apply) {
  if (Document == nullptr) return;
  // The update bracket encloses the whole loop, so the document treats the end of all previews as
  // one change.
  Document->BeginUpdate();
  for (TLayer* Layer : Layers) Layer->EndColorPreview(Apply);
  Document->EndUpdate();
}

}  // namespace

// Drops the top byte, so colours that differ only there are the same here, and derives HSL from
// the rest.
void TColorChannels::SetColor(TColor Value) {
  FRGB = Value & 0xFFFFFF;
  FHSL = RGBToHSL(FRGB);
}

void TColorChannels::SetRGB(int32_t Red, int32_t Green, int32_t Blue) {
  FRGB = ClampByte(Red) | (ClampByte(Green) << 8) | (ClampByte(Blue) << 16);
  FHSL = RGBToHSL(FRGB);
}

// HSL is stored as given and only RGB is derived. Going back through RGB would lose information:
// at saturation 0 every hue gives the same grey, and the hue slider would lose its place.
void TColorChannels::SetHSL(int32_t Hue, int32_t Saturation, int32_t Luminance) {
  FHSL = PackHSL(Hue, Saturation, Luminance);
  FRGB = HSLToRGB(FHSL) & 0xFFFFFF;
}

int32_t ColorChannelMax(TColorChannel Channel) { return Channel == ccHue ? 359 : 255; }

int32_t ColorRampValue(TColorChannel Channel, int32_t I, int32_t L, int32_t R) {
  if (R <= L) return 0;
  const int64_t Range = Channel == ccHue ? 360 : 255;
  return static_cast<int32_t>(int64_t(I - L) * Range / (R - L));
}

// Gives the colour that Current would have if the one channel took the value of column I, so each
// ramp depends on the other channels too.
TColor ColorRampColor(const TColorChannels& Current, TColorChannel Channel, int32_t I, int32_t L, int32_t R) {
  const int32_t Value = ColorRampValue(Channel, I, L, R);
  TColorChannels Column = Current;
  switch (Channel) {
    case ccRed: Column.SetRGB(Value, Current.Green(), Current.Blue()); break;
    case ccGreen: Column.SetRGB(Current.Red(), Value, Current.Blue()); break;
    case ccBlue: Column.SetRGB(Current.Red(), Current.Green(), Value); break;
    case ccHue: Column.SetHSL(Value, Current.Saturation(), Current.Luminance()); break;
    case ccSaturation: Column.SetHSL(Current.Hue(), Value, Current.Luminance()); break;
    case ccLuminance: Column.SetHSL(Current.Hue(), Current.Saturation(), Value); break;
    case ccOpacity: {
      // Opacity has no place in TColorChannels, so it returns a mix with a striped background
      // instead. Columns 0 to 7 from L are grey, 8 to 15 white, and so on.
      const TColor Background = ((I - L) / CheckerWidth) % 2 == 0 ? CheckerGrey : CheckerWhite;
      return MixColors(Current.GetColor(), Background, Value);
    }
  }
  return Column.GetColor();
}

// Accepts 0 up to the channel's maximum: 300 fails for every channel, 359 passes for hue only.
// Value is left untouched on failure.
bool TryParseColorInput(TColorChannel Channel, const std::string& Text, int32_t& Value) {
  int64_t Parsed = 0;
  if (!TryStrToInt64(Text, Parsed) || Parsed < 0 || Parsed > ColorChannelMax(Channel)) return false;
  Value = static_cast<int32_t>(Parsed);
  return true;
}

// Writes one decimal number with the colour in the low 24 bits and the opacity above them. Colour
// 0x0000FF at opacity 255 becomes 4278190335; the 64-bit sum keeps such numbers from turning
// negative.
std::string ColorClipboardText(TColor Color, int32_t Opacity) {
  const uint64_t Number = uint64_t(Color & 0xFFFFFF) + uint64_t(ClampByte(Opacity)) * 16777216u;
  return std::to_string(Number);
}

// The reverse of ColorClipboardText. It parses 64 bits because an opacity of 128 or more exceeds a
// signed 32-bit number. Bits above the low 32 are ignored, and both outputs stay unchanged when
// the text is no number.
bool TryParseColorClipboardText(const std::string& Text, TColor& Color, int32_t& Opacity) {
  int64_t Value = 0;
  if (!TryStrToInt64(Text, Value)) return false;
  Color = static_cast<TColor>(Value & 0xFFFFFF);
  Opacity = static_cast<int32_t>((Value >> 24) & 0xFF);
  return true;
}

// Each call moves the due time on. With an interval of 50, restarts at 0 and 30 lead to a single
// redraw, due at 80.
void TColorRedrawSchedule::Restart(uint64_t Now) {
  FDue = Now + FInterval;
  FPending = true;
}

// Clears the pending mark as it reports, so one restart yields true at most once.
bool TColorRedrawSchedule::TakeDue(uint64_t Now) {
  if (!FPending || Now < FDue) return false;
  FPending = false;
  return true;
}

TColorShortCut ColorShortCutOf(uint16_t Key, TShiftState Shift) {
  // The shift state must be Ctrl exactly: Ctrl+Shift+P is no shortcut here.
  if (Shift != TShiftState{ssCtrl}) return csNone;
  switch (Key) {
    case VK_RETURN: return csChoose;
    case 'P': return csPreview;
    case 'R': return csRandomize;
    default: return csNone;
  }
}

// With preview switched off the selector gets the initial values back, so this must also be called
// when the switch goes off.
void TPreviewHandler::Preview(const TColorDialogValues& Dialog) {
  if (Dialog.Preview) FSelector->SetColorAndOpacity(Dialog.Color, Dialog.Opacity);
  else FSelector->SetColorAndOpacity(Dialog.InitialColor, Dialog.InitialOpacity);
}

// Runs an edit around Run, which shows the dialog and fills Values. The selected layers are
// collected once, so the same layers that begin a preview also end it. Document may be null; then
// only the selector is edited.
bool EditSelectorColorSteps(TAnimationColorSelector& Selector, TCustomFractal* Document, const TColorDialogRun& Run) {
  std::vector<TLayer*> Layers;
  if (Document != nullptr) {
    TLayerRefList& Items = Document->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.IsLayer(I) && Items.GetItem(I)->GetSelected()) Layers.push_back(static_cast<TLayer*>(Items.GetItem(I)));
  }
  for (TLayer* Layer : Layers) Layer->BeginColorPreview();

  TColorDialogValues Values;
  Values.Color = Values.InitialColor = Selector.GetColor();
  Values.Opacity = Values.InitialOpacity = Selector.GetOpacity();
  Values.Preview = true;
  bool Ok = false;
  try {
    TPreviewHandler Handler(&Selector);
    Ok = Run(Values, Handler);
    // Run's result decides, not the last preview: the final values are set again on confirmation,
    // since preview may have been off. Changed is raised only then; a cancelled edit puts the
    // initial values back.
    if (Ok) {
      Selector.SetColorAndOpacity(Values.Color, Values.Opacity);
      Selector.Changed();
    } else {
      Selector.SetColorAndOpacity(Values.InitialColor, Values.InitialOpacity);
    }
  } catch (...) {
    // The previews end also when the dialog fails, never applied then.
    EndLayerPreviews(Document, Layers, false);
    throw;
  }
  EndLayerPreviews(Document, Layers, Ok);
  return Ok;
}

// --- the window ------------------------------------------------------------------

namespace {

// The client heights with and without the opacity row.
constexpr int32_t OpacityRowClientHeight = 254, PlainClientHeight = 203;

// Seeded once, on first use, and shared by all dialogs, so reopening the dialog continues the
// sequence.
std::mt19937& ColorFormRandom() {
  static std::mt19937 Random{std::random_device{}()};
  return Random;
}

// Carries the dialog's previews to the selector's preview handler while the
// edit of a selector runs the dialog.
class TColorFormPreview : public TObject {
public:
  TColorFormPreview(TColorForm& Form, TPreviewHandler& Handler) : FForm(Form), FHandler(Handler) {
    Form.OnPreview = TNotifyEvent(this, &TColorFormPreview::Preview);
  }
  // Unhooks the event, which holds a plain pointer to this object. The object must therefore be
  // destroyed before the form.
  ~TColorFormPreview() override { FForm.OnPreview = TNotifyEvent(); }

private:
  void Preview(TObject*) { FHandler.Preview(FForm.GetValues()); }
  TColorForm& FForm;
  TPreviewHandler& FHandler;
};

// The hourglass from construction until Pop or the end of the scope.
class TColorFormWait {
public:
  TColorFormWait() { PushWaitCursor(); }
  ~TColorFormWait() { Pop(); }
  // May be called early and again by the destructor; FHeld makes sure that the cursor is popped
  // once for its one push.
  void Pop() {
    if (FHeld) PopWaitCursor();
    FHeld = false;
  }

private:
  bool FHeld = true;
};

}  // namespace

TColorForm::TColorForm(TComponent* Owner) : TForm(Owner) {}

TColorForm::~TColorForm() { BeforeDestruction(); }

void TColorForm::SetColor(TColor Value) {
  // An equal colour returns before the channels are touched, which keeps the stored hue and
  // saturation of a grey.
  if ((Value & 0xFFFFFF) == FChannels.GetColor()) return;
  FChannels.SetColor(Value);
  UpdateColor();
}

void TColorForm::SetOpacity(int32_t Value) {
  if (Value == FOpacity) return;
  // Stored before the controls are set: a change event that comes back from the track bar then
  // finds an equal value and returns. The value is not clamped here.
  FOpacity = Value;
  ColorBox->SetOpacity(Value);
  OpacityTrackBar->SetPosition(Value);
  OpacityUpDown->SetPosition(Value);
  if (GetPreview()) DoPreview();
}

void TColorForm::SetOpacityEnabled(bool Value) {
  if (Value == FOpacityEnabled) return;
  FOpacityEnabled = Value;
  ApplyOpacityLayout();
}

void TColorForm::ApplyOpacityLayout() {
  for (TControl* Control : std::initializer_list<TControl*>{SecondBevel, OpacityLabel, OpacityTrackBar, OpacityInput,
                                                            OpacityUpDown})
    Control->SetVisible(FOpacityEnabled);
  // The limits of the former height would hold the new one back.
  TSizeConstraints& Limits = GetConstraints();
  Limits.SetMinHeight(0);
  Limits.SetMaxHeight(0);
  SetClientHeight(FOpacityEnabled ? OpacityRowClientHeight : PlainClientHeight);
  // Equal minimum and maximum fix the height. They are read back only after the client height is
  // set, as they limit the whole window, not the client area.
  Limits.SetMinHeight(GetHeight());
  Limits.SetMaxHeight(GetHeight());
}

bool TColorForm::GetPreview() const { return PreviewButton->GetDown(); }

// Keeps the button and the menu item in step but raises no preview; PreviewItemClick does that
// itself.
void TColorForm::SetPreview(bool Value) {
  PreviewButton->SetDown(Value);
  PreviewItem->SetChecked(Value);
}

TColorDialogValues TColorForm::GetValues() const {
  TColorDialogValues Values;
  Values.Color = GetColor();
  Values.Opacity = FOpacity;
  Values.InitialColor = FInitialColor;
  Values.InitialOpacity = FInitialOpacity;
  Values.Preview = GetPreview();
  return Values;
}

void TColorForm::DoPreview() {
  if (OnPreview) OnPreview(this);
}

// Numbers, colour box and preview follow at once, while the sliders wait for the timer when the
// form is showing. A hidden form sets them directly, so they are right when it appears.
void TColorForm::UpdateColor() {
  if (IsShowing()) {
    // Restarted: a drag repaints the ramps once it pauses.
    RedrawTimer->SetEnabled(false);
    RedrawTimer->SetEnabled(true);
  } else {
    RepaintSliders();
  }
  RedUpDown->SetPosition(FChannels.Red());
  GreenUpDown->SetPosition(FChannels.Green());
  BlueUpDown->SetPosition(FChannels.Blue());
  HueUpDown->SetPosition(FChannels.Hue());
  SatUpDown->SetPosition(FChannels.Saturation());
  LumUpDown->SetPosition(FChannels.Luminance());
  ColorBox->SetColor(FChannels.GetColor());
  if (GetPreview()) DoPreview();
}

void TColorForm::RepaintSliders() {
  const std::pair<TAdvTrackBar*, int32_t> Sliders[] = {
      {RedTrackBar, FChannels.Red()},        {GreenTrackBar, FChannels.Green()},
      {BlueTrackBar, FChannels.Blue()},      {HueTrackBar, FChannels.Hue()},
      {SatTrackBar, FChannels.Saturation()}, {LumTrackBar, FChannels.Luminance()},
  };
  for (const auto& [Slider, Value] : Sliders) {
    // A slider whose own value stood still must be redrawn as well, because its ramp is built from
    // the other channels.
    if (Slider->GetPosition() != Value) Slider->SetPosition(Value);
    else Slider->Redraw();
  }
  OpacityTrackBar->Redraw();
}

void TColorForm::RedrawTimerTimer(TObject*) {
  // Stopped first, so that one restart gives one repaint.
  RedrawTimer->SetEnabled(false);
  RepaintSliders();
}

void TColorForm::FormCreate(TObject*) {
  TClipboardManager* Clipboard = GetClipboardManager();
  Clipboard->AddListener(TNotifyEvent(this, &TColorForm::ClipboardChanged));
  FListening = true;
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
  // The listener reports later changes only, so the present clipboard state is read once here.
  PasteItem->SetEnabled(Clipboard->GetFormat() == cfColor);
  // Comes after RestoreForm, so that the opacity row decides the height whatever was restored.
  ApplyOpacityLayout();
}

void TColorForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
  // FListening keeps the removal to one time, and skips it if FormCreate never registered the
  // listener.
  if (FListening) GetClipboardManager()->RemoveListener(TNotifyEvent(this, &TColorForm::ClipboardChanged));
  FListening = false;
}

void TColorForm::ClipboardChanged(TObject*) { PasteItem->SetEnabled(GetClipboardManager()->GetFormat() == cfColor); }

void TColorForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  uint16_t Key = 0;
  TShiftState Shift;
  ShortCutToKey(ShortCut, Key, Shift);
  TAdvSpeedButton* Button = nullptr;
  switch (ColorShortCutOf(Key, Shift)) {
    case csChoose: Button = ChooseButton; break;
    case csPreview: Button = PreviewButton; break;
    case csRandomize: Button = RandomizeButton; break;
    case csNone: return;
  }
  // Clicks the button itself, so a shortcut takes the same path as the mouse. Other keys have
  // returned above with Handled unchanged.
  Button->Click();
  Handled = true;
}

void TColorForm::FormShow(TObject*) {
  // These values are what Revert and a cancelled edit go back to.
  FInitialColor = GetColor();
  FInitialOpacity = FOpacity;
}

void TColorForm::RGBTrackBarChange(TObject*) {
  FChannels.SetRGB(RedTrackBar->GetPosition(), GreenTrackBar->GetPosition(), BlueTrackBar->GetPosition());
  UpdateColor();
}

void TColorForm::HSLTrackBarChange(TObject*) {
  FChannels.SetHSL(HueTrackBar->GetPosition(), SatTrackBar->GetPosition(), LumTrackBar->GetPosition());
  UpdateColor();
}

void TColorForm::OpacityTrackBarChange(TObject*) { SetOpacity(OpacityTrackBar->GetPosition()); }

void TColorForm::PaintRamp(TColorChannel Channel, TCanvas& Canvas, const TRect& R) const {
  TPen& Pen = Canvas.GetPen();
  Pen.SetWidth(1);
  // Draws one vertical line per column, with R.Right excluded to match the span that
  // ColorRampValue expects.
  for (int32_t I = R.Left; I < R.Right; ++I) {
    Pen.SetColor(ColorRampColor(FChannels, Channel, I, R.Left, R.Right));
    Canvas.MoveTo(I, R.Top);
    Canvas.LineTo(I, R.Bottom);
  }
}

void TColorForm::RGBTrackBarPaintInterior(TObject* Sender, TCanvas& Canvas, const TRect& R) {
  // One handler serves three sliders; a sender that is neither green nor blue counts as red.
  const TColorChannel Channel = Sender == GreenTrackBar ? ccGreen : Sender == BlueTrackBar ? ccBlue : ccRed;
  PaintRamp(Channel, Canvas, R);
}

void TColorForm::HueTrackBarPaintInterior(TObject*, TCanvas& Canvas, const TRect& R) { PaintRamp(ccHue, Canvas, R); }

void TColorForm::SatTrackBarPaintInterior(TObject*, TCanvas& Canvas, const TRect& R) {
  PaintRamp(ccSaturation, Canvas, R);
}

void TColorForm::LumTrackBarPaintInterior(TObject*, TCanvas& Canvas, const TRect& R) {
  PaintRamp(ccLuminance, Canvas, R);
}

void TColorForm::OpacityTrackBarPaintInterior(TObject*, TCanvas& Canvas, const TRect& R) {
  PaintRamp(ccOpacity, Canvas, R);
}

// Text that is no number, such as an input emptied while typing, yields Fallback, so the channel
// keeps its value. The range is not checked here: 300 in the red input is cut to 255 by SetRGB.
int32_t TColorForm::InputValue(TAdvEdit* Input, int32_t Fallback) {
  int32_t Value = 0;
  return TryStrToInt(Input->GetText(), Value) ? Value : Fallback;
}

void TColorForm::RGBInputInput(TObject*) {
  FChannels.SetRGB(InputValue(RedInput, FChannels.Red()), InputValue(GreenInput, FChannels.Green()),
                   InputValue(BlueInput, FChannels.Blue()));
  UpdateColor();
}

void TColorForm::HSLInputInput(TObject*) {
  FChannels.SetHSL(InputValue(HueInput, FChannels.Hue()), InputValue(SatInput, FChannels.Saturation()),
                   InputValue(LumInput, FChannels.Luminance()));
  UpdateColor();
}

void TColorForm::OpacityInputInput(TObject*) { SetOpacity(std::clamp(InputValue(OpacityInput, FOpacity), 0, 255)); }

void TColorForm::IntValidate(TObject* Sender, bool& IsValid) {
  int32_t Value = 0;
  // ccRed stands for any channel that runs from 0 to 255. A sender that is no TAdvEdit leaves
  // IsValid as it was.
  if (const auto* Input = dynamic_cast<TAdvEdit*>(Sender)) IsValid = TryParseColorInput(ccRed, Input->GetText(), Value);
}

void TColorForm::HueInputValidate(TObject* Sender, bool& IsValid) {
  int32_t Value = 0;
  if (const auto* Input = dynamic_cast<TAdvEdit*>(Sender)) IsValid = TryParseColorInput(ccHue, Input->GetText(), Value);
}

// An up-down has stepped its edit's number already: the edits' input.
void TColorForm::RGBUpDownClick(TObject*, TUDBtnType) { RGBInputInput(nullptr); }

void TColorForm::HSLUpDownClick(TObject*, TUDBtnType) { HSLInputInput(nullptr); }

void TColorForm::OpacityUpDownClick(TObject*, TUDBtnType) { SetOpacity(OpacityUpDown->GetPosition()); }

void TColorForm::ChooseItemClick(TObject*) {
  ColorDialog->SetColor(GetColor());
  if (ColorDialog->Execute()) SetColor(ColorDialog->GetColor());
}

void TColorForm::RandomizeItemClick(TObject*) {
  TColor Color = GetColor();
  int32_t Opacity = FOpacity;
  RandomizeColorValues(ColorFormRandom(), FOpacityEnabled, Color, Opacity);
  SetColor(Color);
  // Opacity is changed only when its row is in use.
  if (FOpacityEnabled) SetOpacity(Opacity);
}

void TColorForm::RevertItemClick(TObject*) {
  SetColor(FInitialColor);
  SetOpacity(FInitialOpacity);
}

void TColorForm::CopyItemClick(TObject*) {
  GetClipboardManager()->CopyText(ColorClipboardText(GetColor(), FOpacity), cfColor);
}

void TColorForm::PasteItemClick(TObject*) {
  std::string Text;
  try {
    Text = GetClipboardManager()->PasteText();
  } catch (const EClipboardError&) {
    // An unreadable clipboard, like text that does not parse below, leaves colour and opacity as
    // they are.
    return;
  }
  TColor Color = 0;
  int32_t Opacity = 0;
  if (!TryParseColorClipboardText(Text, Color, Opacity)) return;
  SetColor(Color);
  SetOpacity(Opacity);
}

void TColorForm::PreviewItemClick(TObject*) {
  PreviewItem->SetChecked(!PreviewItem->GetChecked());
  PreviewButton->SetDown(PreviewItem->GetChecked());
  // Called for off as well as on, so that the receiver can return to the initial colours.
  DoPreview();
}

// Picks a plain colour, without opacity or preview. Cancelling returns the argument exactly as
// passed. The hourglass covers only the creation of the form and is gone before the form is shown.
TColor ChooseColor(TColor Color) {
  TColorFormWait Wait;
  std::unique_ptr<TColorForm> Form(CreateForm<TColorForm>(nullptr));
  Wait.Pop();
  Form->SetOpacityEnabled(false);
  Form->SetPreview(false);
  Form->SetColor(Color);
  return Form->ShowModal() == mrOk ? Form->GetColor() : Color;
}

void InstallSelectorColorDialog() { ShellCommands().EditSelectorColor = &EditSelectorColor; }

bool EditSelectorColor(TAnimationColorSelector* Selector, TCustomFractal* Document) {
  // The modal form takes the focus, so the control that had it is remembered and gets it back if
  // it can still take it.
  TWinControl* Focused = Screen != nullptr ? Screen->GetActiveControl() : nullptr;
  bool Ok = false;
  {
    TColorFormWait Wait;
    Ok = EditSelectorColorSteps(*Selector, Document, [&Wait](TColorDialogValues& Values, TPreviewHandler& Handler) {
      std::unique_ptr<TColorForm> Form(CreateForm<TColorForm>(nullptr));
      // Colour and opacity are set before the preview is hooked up, so loading them sends nothing
      // to the selector.
      Form->SetColor(Values.Color);
      Form->SetOpacity(Values.Opacity);
      // Declared after Form and so destroyed before it, while the form's event can still be
      // cleared.
      TColorFormPreview Preview(*Form, Handler);
      Wait.Pop();
      const bool Confirmed = Form->ShowModal() == mrOk;
      // Values are read back after a cancel too; EditSelectorColorSteps then uses only the initial
      // ones, which the form took when it was shown.
      Values = Form->GetValues();
      return Confirmed;
    });
  }
  if (Focused != nullptr && Focused->CanFocus()) Focused->SetFocus();
  return Ok;
}
