#pragma once
// The modal "Adjust Colors" dialog of a gradient: colour balance, hue,
// saturation, luminance, contrast, brightness and gamma applied to the
// gradient's colour nodes (all, or the selected ones) as a live preview.
// OK keeps the result as one undo step "Adjust colors", Cancel restores the
// gradient.
//
// The colour arithmetic and the preview's application and end are plain
// functions, so that they are reached without a window; the window class
// binds them to its sliders, edits and check boxes.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "general/Serializers.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/UiGradientPreview.h"

class TGradient;

// The slider positions of the dialog. Red, green, blue, saturation,
// luminance, contrast and brightness run -100..100 and hue -180..180, 0
// neutral; gamma 0..100, 50 neutral.
struct TGradientAdjustment {
  int32_t Red = 0;
  int32_t Green = 0;
  int32_t Blue = 0;
  int32_t Hue = 0;
  int32_t Saturation = 0;
  int32_t Luminance = 0;
  int32_t Contrast = 0;
  int32_t Brightness = 0;
  int32_t Gamma = 50;
  // The colour balance keeps the luminosity: the mean of the three
  // balance positions is taken off each.
  bool PreserveLuminosity = true;
};

// The adjusted colour (red in the low byte, a fourth byte above blue) in
// five stages: colour balance, HSL (only when a position of it is not 0;
// sets the fourth byte to 255), contrast, brightness, gamma. Every stage but
// gamma divides in integers truncating toward zero; gamma rounds to the
// nearest integer (ties to even).
uint32_t AdjustColor(uint32_t Color, const TGradientAdjustment& Adjustment);

// Within a gradient update without caption: the gradient as the preview
// found it (TGradientPreview::Revert), then every colour node, or every
// selected one with SelectionOnly, replaced by its adjusted colour.
// Opacity nodes never change.
void ApplyGradientAdjustment(TGradientPreview& Preview, const TGradientAdjustment& Adjustment, bool SelectionOnly);
// The end of the dialog's preview: with mrOk the adjustment applied once
// more and the preview kept as the undo step "Adjust colors"; any other
// result restores the gradient.
void EndGradientAdjustment(TGradientPreview& Preview, TModalResult Result, const TGradientAdjustment& Adjustment,
                           bool SelectionOnly);

// The inputs' validation: an integer -100..100, an integer -180..180 (hue),
// a real number above 0 (gamma; 0 and below have no logarithm).
bool IsValidAdjustInput(const std::string& Text);
bool IsValidHueInput(const std::string& Text);
bool IsValidGammaInput(const std::string& Text);
// The gamma of a slider position: 0.1 * e^(0.046051702 * Position), 0.1 at
// 0, 1 at 50, 10 at 100.
double GammaOfPosition(int32_t Position);
// The gamma input's text of a slider position ("%.2f").
std::string GammaInputText(int32_t Position);
// The slider position of a typed gamma: ln(10 * Gamma) * 21.7147241, rounded;
// the slider limits it to its range.
int32_t GammaPositionOfInput(long double Gamma);

class TGradientAdjustForm : public TForm, public ISerialize {
public:
  // Construct (CreateForm) loads the form and restores its settings, then
  // begins the preview of Gradient (nullptr: the dialog adjusts nothing).
  TGradientAdjustForm(TComponent* Owner, TGradient* Gradient = nullptr);
  ~TGradientAdjustForm() override;
  void Construct() override;

  TGradient* GetGradient() const { return FGradient; }
  // The sliders' positions and the preserve check box.
  TGradientAdjustment GetAdjustment() const;
  // AdjustColor with the dialog's positions.
  uint32_t AdjustColor(uint32_t Color) const;
  // ApplyGradientAdjustment with the dialog's positions and SelectCheck.
  void Apply();

  // "ActivePage", "PreserveLum", "SelectionOnly".
  void Serialize(TSettingSerializer* Serializer) override;

  // Events bound by the form definition.
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormConstrainedResize(TObject* Sender, int32_t& MinWidth, int32_t& MinHeight, int32_t& MaxWidth,
                             int32_t& MaxHeight);
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void RGBTrackBarChange(TObject* Sender);
  void HSLTrackBarChange(TObject* Sender);
  void CBTrackBarChange(TObject* Sender);
  void RedInputInput(TObject* Sender);
  void GreenInputInput(TObject* Sender);
  void BlueInputInput(TObject* Sender);
  void HueInputInput(TObject* Sender);
  void SatInputInput(TObject* Sender);
  void LumInputInput(TObject* Sender);
  void ContrastInputInput(TObject* Sender);
  void BrightnessInputInput(TObject* Sender);
  void GammaInputInput(TObject* Sender);
  void RedUpDownClick(TObject* Sender, TUDBtnType Button);
  void GreenUpDownClick(TObject* Sender, TUDBtnType Button);
  void BlueUpDownClick(TObject* Sender, TUDBtnType Button);
  void HueUpDownClick(TObject* Sender, TUDBtnType Button);
  void SatUpDownClick(TObject* Sender, TUDBtnType Button);
  void LumUpDownClick(TObject* Sender, TUDBtnType Button);
  void ContrastUpDownClick(TObject* Sender, TUDBtnType Button);
  void BrightnessUpDownClick(TObject* Sender, TUDBtnType Button);
  void IntValidate(TObject* Sender, bool& IsValid);
  void HueInputValidate(TObject* Sender, bool& IsValid);
  void RGBResetButtonClick(TObject* Sender);
  void HSLResetButtonClick(TObject* Sender);
  void CBResetButtonClick(TObject* Sender);
  void PreserveCheckClick(TObject* Sender);
  void SelectCheckClick(TObject* Sender);

  // The components, in the form definition's order.
  TPageControl* PageControl = nullptr;
  TTabSheet* RGBTab = nullptr;
  TAdvLabel* RedLabel = nullptr;
  TAdvLabel* GreenLabel = nullptr;
  TAdvLabel* BlueLabel = nullptr;
  TTrackBar* RedTrackBar = nullptr;
  TAdvEdit* RedInput = nullptr;
  TUpDown* RedUpDown = nullptr;
  TTrackBar* GreenTrackBar = nullptr;
  TAdvEdit* GreenInput = nullptr;
  TUpDown* GreenUpDown = nullptr;
  TTrackBar* BlueTrackBar = nullptr;
  TAdvEdit* BlueInput = nullptr;
  TUpDown* BlueUpDown = nullptr;
  TAdvButton* RGBResetButton = nullptr;
  TAdvCheckBox* PreserveCheck = nullptr;
  TTabSheet* HSLTab = nullptr;
  TAdvLabel* HueLabel = nullptr;
  TAdvLabel* SatLabel = nullptr;
  TAdvLabel* LumLabel = nullptr;
  TTrackBar* LumTrackBar = nullptr;
  TTrackBar* SatTrackBar = nullptr;
  TTrackBar* HueTrackBar = nullptr;
  TAdvEdit* HueInput = nullptr;
  TUpDown* HueUpDown = nullptr;
  TUpDown* SatUpDown = nullptr;
  TAdvEdit* SatInput = nullptr;
  TAdvEdit* LumInput = nullptr;
  TUpDown* LumUpDown = nullptr;
  TAdvButton* HSLResetButton = nullptr;
  TTabSheet* CBTab = nullptr;
  TAdvLabel* ContrastLabel = nullptr;
  TAdvLabel* BrightnessLabel = nullptr;
  TAdvLabel* GammaLabel = nullptr;
  TTrackBar* GammaTrackBar = nullptr;
  TTrackBar* BrightnessTrackBar = nullptr;
  TTrackBar* ContrastTrackBar = nullptr;
  TAdvEdit* ContrastInput = nullptr;
  TUpDown* ContrastUpDown = nullptr;
  TUpDown* BrightnessUpDown = nullptr;
  TAdvEdit* BrightnessInput = nullptr;
  TAdvEdit* GammaInput = nullptr;
  TAdvButton* CBResetButton = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvCheckBox* SelectCheck = nullptr;

private:
  // An input's integer to its slider (the slider limits it), then Apply.
  void InputToSlider(TAdvEdit* Input, TTrackBar* Slider);
  // The page's sliders to its inputs, then Apply.
  void WriteInputs(TTrackBar* const (&Sliders)[3], TAdvEdit* const (&Inputs)[3], bool GammaLast);
  TGradient* FGradient;
  // The gradient's preview, from Construct to FormClose.
  std::unique_ptr<TGradientPreview> FPreview;
};
