/*
 * Recolours the nodes of a gradient from nine slider positions and a check box while the dialog is
 * open. Slider, edit and check box events end in Apply, which collects the positions and has
 * ApplyGradientAdjustment revert the preview and run AdjustColor over the nodes. Typed numbers
 * count only once they have moved a slider, as the calculation reads the sliders and not the
 * edits. The preview begins in Construct and ends in FormClose; outside that span Apply does
 * nothing.
 */
#include "ui/FormGradientAdjust.h"

#include <algorithm>
#include <cmath>

#include "fractal/FracGradient.h"
#include "general/CommonUtils.h"
#include "general/GenColor.h"
#include "platform/rtl/SysUtils.h"
#include "ui/UiSetup.h"

namespace {

// L(p, c): negative positions scale a channel toward 0, positive ones toward
// 255; integer divisions truncating toward zero.
int32_t AdjustLevel(int32_t Position, int32_t Channel) {
  // Position 0 returns the channel unchanged; -50 turns 200 into 50 * 200 / 100 = 100, and -100
  // gives 0.
  if (Position <= 0) return (Position + 100) * Channel / 100;
  // Shrinks the distance to 255 instead: 50 turns 200 into 255 - 55 * 50 / 100 = 255 - 27 = 228.
  // Positions within -100..100 keep the result in 0..255.
  return 255 - (255 - Channel) * (100 - Position) / 100;
}

int32_t AdjustContrast(int32_t K, int32_t V) {
  // Positive contrast pulls each level toward the nearer end: at 50, 100 becomes 50 and 200
  // becomes 255 - 27 = 228. At 100 only 0 and 255 remain.
  if (K > 0) {
    const int32_t F = 100 - K;
    return V <= 128 ? F * V / 100 : 255 - F * (255 - V) / 100;
  }
  // Negative contrast shrinks the distance to 128: at -50, 200 becomes 36 + 128 = 164 and 100
  // becomes 128 - 14 = 114. At -100 everything is 128, and at 0 nothing changes.
  const int32_t F = K + 100;
  return V >= 128 ? (V - 128) * F / 100 + 128 : 128 - F * (128 - V) / 100;
}

bool AdjustIntegerInput(const std::string& Text, int32_t Limit) {
  int32_t Value = 0;
  return TryStrToInt(Text, Value) && Value >= -Limit && Value <= Limit;
}

}  // namespace

uint32_t AdjustColor(uint32_t Color, const TGradientAdjustment& A) {
  int32_t C[3] = {int32_t(Color & 0xFF), int32_t((Color >> 8) & 0xFF), int32_t((Color >> 16) & 0xFF)};
  uint32_t Fourth = Color >> 24;

  // 1. Colour balance.
  int32_t Balance[3] = {A.Red, A.Green, A.Blue};
  if (A.PreserveLuminosity) {
    // Positions 50, 0, 0 have the mean 16 and become 34, -16, -16; three equal positions cancel
    // out. The clamp is needed because 100, -100, -100 has the mean -33 and would give 133,
    // outside the range AdjustLevel can take.
    const int32_t Mean = (A.Red + A.Green + A.Blue) / 3;
    for (int32_t& B : Balance) B = std::clamp(B - Mean, -100, 100);
  }
  for (int I = 0; I < 3; ++I) C[I] = AdjustLevel(Balance[I], C[I]);

  // 2. Hue, saturation, luminance.
  if (A.Hue != 0 || A.Saturation != 0 || A.Luminance != 0) {
    // Neutral positions skip this stage, which spares the colour the integer round trip through
    // HSL and keeps its fourth byte. The packed value has hue in the low 16 bits, saturation in
    // the next byte and luminance in the top one.
    const uint32_t HSL = RGBToHSL(TColor(C[0] | C[1] << 8 | C[2] << 16));
    int32_t H = int32_t(HSL & 0xFFFF) + A.Hue;
    // A single turn is enough for a hue of 0..359 moved by at most 180: 300 + 90 = 390 becomes 30.
    if (H < 0) H += 360;
    if (H > 359) H -= 360;
    const int32_t S = AdjustLevel(A.Saturation, int32_t((HSL >> 16) & 0xFF));
    const int32_t L = AdjustLevel(A.Luminance, int32_t(HSL >> 24));
    const uint32_t RGB = HSLToRGB(uint32_t(H) | uint32_t(S) << 16 | uint32_t(L) << 24);
    C[0] = int32_t(RGB & 0xFF);
    C[1] = int32_t((RGB >> 8) & 0xFF);
    C[2] = int32_t((RGB >> 16) & 0xFF);
    Fourth = 255;
  }

  // 3. Contrast; 4. brightness.
  for (int32_t& V : C) V = AdjustLevel(A.Brightness, AdjustContrast(A.Contrast, V));

  // 5. Gamma.
  if (A.Gamma != 50) {
    const double Gamma = GammaOfPosition(A.Gamma);
    // Working on 0..1 keeps 0 and 255 fixed for every gamma. A gamma below 1 brightens and one
    // above 1 darkens: 128 becomes 238 at position 0 and 0 at position 100.
    for (int32_t& V : C) V = int32_t(std::nearbyint(255.0 * std::pow(V / 255.0, Gamma)));
  }
  return uint32_t(C[0]) | uint32_t(C[1]) << 8 | uint32_t(C[2]) << 16 | Fourth << 24;
}

void ApplyGradientAdjustment(TGradientPreview& Preview, const TGradientAdjustment& Adjustment, bool SelectionOnly) {
  TGradient& Gradient = Preview.GetGradient();
  InGradientUpdate(Gradient, "", [&] {
    // Every application starts from the gradient as the preview found it:
    // adjusting the adjusted gradient again would compound the changes.
    Preview.Revert();
    TGradientColorItems* Items = Gradient.GetColorItems();
    for (int32_t I = 0; I < Items->GetCount(); ++I) {
      TGradientColorNode* Node = Items->GetNode(I);
      // Skipped nodes are already back at their found colours through Revert, so turning
      // SelectionOnly on also takes back what an earlier pass did to them.
      if (SelectionOnly && !Node->GetSelected()) continue;
      IColorValue* Value = Node->GetColorValue();
      Value->SetValue(AdjustColor(Value->GetValue(), Adjustment));
    }
  });
}

void EndGradientAdjustment(TGradientPreview& Preview, TModalResult Result, const TGradientAdjustment& Adjustment,
                           bool SelectionOnly) {
  // Has to come before End, which keeps the colours the gradient holds at that moment.
  if (Result == mrOk) ApplyGradientAdjustment(Preview, Adjustment, SelectionOnly);
  Preview.End(Result == mrOk, "Adjust colors");
}

bool IsValidAdjustInput(const std::string& Text) { return AdjustIntegerInput(Text, 100); }

bool IsValidHueInput(const std::string& Text) { return AdjustIntegerInput(Text, 180); }

bool IsValidGammaInput(const std::string& Text) {
  long double Value = 0;
  // Read with the same call and settings as in InputToSlider, so both accept the same texts.
  return TextToExtended(Text, Value, FormatSettings) && Value > 0;
}

// The factor is ln(100) / 100, so the hundred positions span a hundredfold gamma in equal ratios.
double GammaOfPosition(int32_t Position) { return 0.1 * std::exp(0.046051702 * Position); }

// Two decimals are coarser than the positions at the low end: 0 and 1 both read 0.10.
std::string GammaInputText(int32_t Position) { return Format("%.2f", {GammaOfPosition(Position)}); }

int32_t GammaPositionOfInput(long double Gamma) {
  // The inverse of GammaOfPosition, as 21.7147241 is 1 / 0.046051702: gamma 2 gives ln(20) *
  // 21.7147 = 65.05, so position 65. Gamma must be above 0, which InputToSlider checks first.
  const long double Position = std::log(10 * Gamma) * 21.7147241L;
  // Far outside any slider's range: held where the conversion stays defined.
  return int32_t(std::nearbyint(std::clamp<long double>(Position, -1e6L, 1e6L)));
}

// --- the window ----------------------------------------------------------------------

TGradientAdjustForm::TGradientAdjustForm(TComponent* Owner, TGradient* Gradient)
    : TForm(Owner), FGradient(Gradient) {}

TGradientAdjustForm::~TGradientAdjustForm() {
  // FormDestroy reads the controls and this form's members.
  BeforeDestruction();
}

void TGradientAdjustForm::Construct() {
  TForm::Construct();
  // Without a gradient FPreview stays null, and Apply and FormClose return at once.
  if (FGradient != nullptr) FPreview = std::make_unique<TGradientPreview>(*FGradient);
  for (TTrackBar* Slider : {RedTrackBar, GreenTrackBar, BlueTrackBar, HueTrackBar, SatTrackBar, LumTrackBar,
                            ContrastTrackBar, BrightnessTrackBar, GammaTrackBar})
    if (Slider != nullptr) Slider->SetThumbLength(20);
}

// Reads the controls of all three pages, whichever is showing, so adjustments made on different
// pages add up.
TGradientAdjustment TGradientAdjustForm::GetAdjustment() const {
  TGradientAdjustment A;
  A.Red = RedTrackBar->GetPosition();
  A.Green = GreenTrackBar->GetPosition();
  A.Blue = BlueTrackBar->GetPosition();
  A.Hue = HueTrackBar->GetPosition();
  A.Saturation = SatTrackBar->GetPosition();
  A.Luminance = LumTrackBar->GetPosition();
  A.Contrast = ContrastTrackBar->GetPosition();
  A.Brightness = BrightnessTrackBar->GetPosition();
  A.Gamma = GammaTrackBar->GetPosition();
  A.PreserveLuminosity = PreserveCheck->GetChecked();
  return A;
}

// The :: is needed, since this method hides the free function of the same name.
uint32_t TGradientAdjustForm::AdjustColor(uint32_t Color) const { return ::AdjustColor(Color, GetAdjustment()); }

void TGradientAdjustForm::Apply() {
  // Nothing before the preview began: restoring the settings clicks the
  // check boxes while the form is still being made.
  if (FPreview == nullptr || FPreview->GetEnded()) return;
  ApplyGradientAdjustment(*FPreview, GetAdjustment(), SelectCheck->GetChecked());
}

void TGradientAdjustForm::Serialize(TSettingSerializer* Serializer) {
  // Each call is given the control's present value and its result is set on the control, so one
  // routine can serve both reading and writing the settings.
  const int32_t Page = Serializer->SerializeInteger("ActivePage", PageControl->GetActivePageIndex(), 0);
  // A stored index that names no page keeps the page shown.
  if (Page >= 0 && Page < PageControl->GetPageCount()) PageControl->SetActivePageIndex(Page);
  PreserveCheck->SetChecked(Serializer->SerializeBool("PreserveLum", PreserveCheck->GetChecked(), true));
  SelectCheck->SetChecked(Serializer->SerializeBool("SelectionOnly", SelectCheck->GetChecked(), false));
}

void TGradientAdjustForm::FormClose(TObject*, TCloseAction&) {
  if (FPreview == nullptr || FPreview->GetEnded()) return;
  // Closing with any modal result but mrOk restores the gradient.
  EndGradientAdjustment(*FPreview, GetModalResult(), GetAdjustment(), SelectCheck->GetChecked());
}

void TGradientAdjustForm::FormConstrainedResize(TObject*, int32_t&, int32_t&, int32_t&, int32_t&) {
  // The dialog has a fixed size: nothing to constrain.
}

void TGradientAdjustForm::FormCreate(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
}

void TGradientAdjustForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
}

void TGradientAdjustForm::WriteInputs(TTrackBar* const (&Sliders)[3], TAdvEdit* const (&Inputs)[3],
                                      bool GammaLast) {
  for (int I = 0; I < 3; ++I) {
    const int32_t Position = Sliders[I]->GetPosition();
    // GammaLast marks the third slider as gamma, whose edit shows the gamma itself and not the
    // position: 50 reads 1.00.
    Inputs[I]->SetText(GammaLast && I == 2 ? GammaInputText(Position) : IntToStr(Position));
  }
  Apply();
}

void TGradientAdjustForm::RGBTrackBarChange(TObject*) {
  WriteInputs({RedTrackBar, GreenTrackBar, BlueTrackBar}, {RedInput, GreenInput, BlueInput}, false);
}

void TGradientAdjustForm::HSLTrackBarChange(TObject*) {
  WriteInputs({HueTrackBar, SatTrackBar, LumTrackBar}, {HueInput, SatInput, LumInput}, false);
}

void TGradientAdjustForm::CBTrackBarChange(TObject*) {
  WriteInputs({ContrastTrackBar, BrightnessTrackBar, GammaTrackBar}, {ContrastInput, BrightnessInput, GammaInput},
              true);
}

void TGradientAdjustForm::InputToSlider(TAdvEdit* Input, TTrackBar* Slider) {
  if (Input == GammaInput) {
    long double Gamma = 0;
    if (TextToExtended(Input->GetText(), Gamma, FormatSettings) && Gamma > 0)
      Slider->SetPosition(GammaPositionOfInput(Gamma));
  } else {
    int32_t Value = 0;
    // Text that is no integer, such as a lone minus sign while typing, leaves the slider where it
    // was.
    if (TryStrToInt(Input->GetText(), Value)) Slider->SetPosition(Value);
  }
  // Harmless if the slider's change handler has applied already, as each pass starts from the
  // found colours.
  Apply();
}

// These handlers name their own edit and slider and ignore the sender, which lets the up-down
// handlers call them directly.
void TGradientAdjustForm::RedInputInput(TObject*) { InputToSlider(RedInput, RedTrackBar); }
void TGradientAdjustForm::GreenInputInput(TObject*) { InputToSlider(GreenInput, GreenTrackBar); }
void TGradientAdjustForm::BlueInputInput(TObject*) { InputToSlider(BlueInput, BlueTrackBar); }
void TGradientAdjustForm::HueInputInput(TObject*) { InputToSlider(HueInput, HueTrackBar); }
void TGradientAdjustForm::SatInputInput(TObject*) { InputToSlider(SatInput, SatTrackBar); }
void TGradientAdjustForm::LumInputInput(TObject*) { InputToSlider(LumInput, LumTrackBar); }
void TGradientAdjustForm::ContrastInputInput(TObject*) { InputToSlider(ContrastInput, ContrastTrackBar); }
void TGradientAdjustForm::BrightnessInputInput(TObject*) { InputToSlider(BrightnessInput, BrightnessTrackBar); }
void TGradientAdjustForm::GammaInputInput(TObject*) { InputToSlider(GammaInput, GammaTrackBar); }

// An up-down has stepped its edit's number already: the edit's input.
void TGradientAdjustForm::RedUpDownClick(TObject*, TUDBtnType) { RedInputInput(RedInput); }
void TGradientAdjustForm::GreenUpDownClick(TObject*, TUDBtnType) { GreenInputInput(GreenInput); }
void TGradientAdjustForm::BlueUpDownClick(TObject*, TUDBtnType) { BlueInputInput(BlueInput); }
void TGradientAdjustForm::HueUpDownClick(TObject*, TUDBtnType) { HueInputInput(HueInput); }
void TGradientAdjustForm::SatUpDownClick(TObject*, TUDBtnType) { SatInputInput(SatInput); }
void TGradientAdjustForm::LumUpDownClick(TObject*, TUDBtnType) { LumInputInput(LumInput); }
void TGradientAdjustForm::ContrastUpDownClick(TObject*, TUDBtnType) { ContrastInputInput(ContrastInput); }
void TGradientAdjustForm::BrightnessUpDownClick(TObject*, TUDBtnType) { BrightnessInputInput(BrightnessInput); }

void TGradientAdjustForm::IntValidate(TObject* Sender, bool& IsValid) {
  const auto* Input = dynamic_cast<TAdvEdit*>(Sender);
  if (Input == nullptr) return;
  // The gamma edit shares this handler but has its own rule: 0.5 is valid there and nowhere else.
  IsValid = Input == GammaInput ? IsValidGammaInput(Input->GetText()) : IsValidAdjustInput(Input->GetText());
}

void TGradientAdjustForm::HueInputValidate(TObject* Sender, bool& IsValid) {
  // Hue needs its own handler for its wider range: 150 passes here but not in IntValidate.
  if (const auto* Input = dynamic_cast<TAdvEdit*>(Sender)) IsValid = IsValidHueInput(Input->GetText());
}

void TGradientAdjustForm::RGBResetButtonClick(TObject*) {
  RedTrackBar->SetPosition(0);
  GreenTrackBar->SetPosition(0);
  BlueTrackBar->SetPosition(0);
  // Called directly so that the edits are rewritten even when the sliders stood at 0 already, for
  // instance after unreadable text was typed.
  RGBTrackBarChange(nullptr);
}

void TGradientAdjustForm::HSLResetButtonClick(TObject*) {
  HueTrackBar->SetPosition(0);
  SatTrackBar->SetPosition(0);
  LumTrackBar->SetPosition(0);
  HSLTrackBarChange(nullptr);
}

void TGradientAdjustForm::CBResetButtonClick(TObject*) {
  ContrastTrackBar->SetPosition(0);
  BrightnessTrackBar->SetPosition(0);
  // Gamma is neutral in the middle of its slider; 0 would mean a gamma of 0.1.
  GammaTrackBar->SetPosition(50);
  CBTrackBarChange(nullptr);
}

void TGradientAdjustForm::PreserveCheckClick(TObject*) { Apply(); }

void TGradientAdjustForm::SelectCheckClick(TObject*) { Apply(); }
