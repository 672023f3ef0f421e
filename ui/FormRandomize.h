#pragma once
// The modal gradient randomize dialog: node positions, colour hue,
// saturation and luminance (separately for even and odd nodes) and opacity
// drawn at random within ranges, as a live preview that is generated again
// whenever a setting changes. OK keeps the result as one undo step
// "Randomize Gradient", Cancel restores the gradient.
//
// The settings, the drawing of the gradient and the enabling of the
// controls are plain code over the gradient, reached without a window;
// every random number comes from the gradients' one generator
// (GradientRandom), which tests seed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/Serializers.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/UiGradientPreview.h"

class TGradient;
class TGradientItems;

// The ranges of the dialog, each a minimum and a maximum field.
enum TRandomizeRange : uint8_t { rrCount, rrHue, rrSaturation, rrEvenLuminance, rrOddLuminance, rrOpacity };
constexpr int32_t RandomizeRangeCount = rrOpacity + 1;

struct TRandomizeSettings {
  bool Position = true;
  bool SpaceRandomly = true;
  bool Color = true;
  bool Hue = true;
  bool Saturation = true;
  bool Luminance = true;
  bool Opacity = true;
  int32_t MinCount = 4, MaxCount = 10;
  int32_t MinHue = 0, MaxHue = 359;
  int32_t MinSat = 0, MaxSat = 255;
  int32_t MinEvenLum = 0, MaxEvenLum = 255;
  int32_t MinOddLum = 0, MaxOddLum = 255;
  int32_t MinOpac = 0, MaxOpac = 255;

  int32_t GetMinimum(TRandomizeRange Range) const;
  int32_t GetMaximum(TRandomizeRange Range) const;
  // The minimum becomes Value and the maximum is raised to it; false (and
  // nothing changed) when both stay as they are.
  bool SetMinimum(TRandomizeRange Range, int32_t Value);
  // The maximum becomes Value and the minimum is lowered to it; false when
  // both stay as they are.
  bool SetMaximum(TRandomizeRange Range, int32_t Value);

  // "Position", "SpaceRandomly", "Color", "Hue", "Saturation",
  // "Luminance", "Opacity", then "MinCount", "MaxCount" ... "MinOpac",
  // "MaxOpac". Stored ranges are held within their valid inputs, the
  // minimum at most the maximum.
  void Serialize(TSettingSerializer* Serializer);
};

// The valid inputs of a range: count 1..400, hue 0..359, the others 0..255.
int32_t RandomizeRangeLow(TRandomizeRange Range);
int32_t RandomizeRangeHigh(TRandomizeRange Range);
// An integer within the range's valid inputs.
bool IsValidRandomizeInput(TRandomizeRange Range, const std::string& Text);

// Everything is random, the node count too: positions and values on, and
// each active list's own switches on.
bool RandomizeAllRandom(TGradient& Gradient, const TRandomizeSettings& Settings);
// A node colour with hue, saturation and luminance drawn as switched (the
// luminance from the even range for an even K, else the odd one); the
// fourth byte 255. Unchanged without Color.
uint32_t RandomizeColor(uint32_t Color, int32_t K, const TRandomizeSettings& Settings);
int32_t RandomizeOpacity(const TRandomizeSettings& Settings);
// The active list (the colour list when it is active, else the opacity
// list) made again: MinCount..MaxCount nodes (at least one), the first at
// 0, spaced evenly or at random over 400 positions, with random values.
// Key recording is suspended meanwhile.
void RandomizeRegenerateAll(TGradient& Gradient, const TRandomizeSettings& Settings);
// With Position and a non-empty active list: the nodes spaced again from 0
// (unwrapped positions, no limit at 399), count and order of values kept.
void RandomizePositions(TGradient& Gradient, const TRandomizeSettings& Settings);
// The colour nodes' colours (K the node's index) and, with Color and
// Opacity, the opacity nodes' opacities drawn again.
void RandomizeValues(TGradient& Gradient, const TRandomizeSettings& Settings);
// Inside a gradient update without caption: RandomizeRegenerateAll when
// everything is random, else from the gradient as the preview found it,
// RandomizePositions and RandomizeValues.
void GenerateRandomGradient(TGradientPreview& Preview, const TRandomizeSettings& Settings);
// mrOk keeps the preview as the step "Randomize Gradient"; anything else
// restores the gradient.
void EndRandomizeGradient(TGradientPreview& Preview, TModalResult Result);

// Which controls the dialog enables for a gradient and its settings.
struct TRandomizeEnabling {
  bool Count = false;      // the count inputs, up-downs and labels
  bool Spacing = false;    // the two spacing radios
  bool HSLChecks = false;  // HueCheck, SaturationCheck, LuminanceCheck
  bool OpacityCheck = false;
  bool Hue = false;
  bool Saturation = false;
  bool Luminance = false;  // both luminance rows and their labels
  bool Opacity = false;
};
TRandomizeEnabling RandomizeEnabling(TGradient& Gradient, const TRandomizeSettings& Settings);

class TRandomizeForm : public TForm, public ISerialize {
public:
  // Construct (CreateForm) loads the form and restores its settings, then
  // begins the preview of Gradient and randomizes it at once (nullptr: the
  // dialog changes nothing).
  TRandomizeForm(TComponent* Owner, TGradient* Gradient = nullptr);
  ~TRandomizeForm() override;
  void Construct() override;

  TGradient* GetGradient() const { return FGradient; }
  // The settings with the switches as the controls show them.
  TRandomizeSettings GetSettings() const;
  // GenerateRandomGradient with the dialog's settings.
  void Generate();
  // The controls' enabled states and the up-downs' positions.
  void UpdateRanges();

  // The switches and ranges (19 keys).
  void Serialize(TSettingSerializer* Serializer) override;

  // Events bound by the form definition.
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void ControlClick(TObject* Sender);
  void GenerateButtonClick(TObject* Sender);
  void UpDownClick(TObject* Sender, TUDBtnType Button);
  void CountValidate(TObject* Sender, bool& IsValid);
  void HueValidate(TObject* Sender, bool& IsValid);
  void ByteValidate(TObject* Sender, bool& IsValid);
  void MinimumNumberInputInput(TObject* Sender);
  void MaximumNumberInputInput(TObject* Sender);
  void HueMinimumInputInput(TObject* Sender);
  void HueMaximumInputInput(TObject* Sender);
  void SatMinimumInputInput(TObject* Sender);
  void SatMaximumInputInput(TObject* Sender);
  void LumEvenMinimumInputInput(TObject* Sender);
  void LumEvenMaximumInputInput(TObject* Sender);
  void LumOddMinimumInputInput(TObject* Sender);
  void LumOddMaximumInputInput(TObject* Sender);
  void OpacMinimumInputInput(TObject* Sender);
  void OpacMaximumInputInput(TObject* Sender);

  // The components, in the form definition's order.
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvGroupBox* PositionGroup = nullptr;
  TAdvLabel* MinimumNumberLabel = nullptr;
  TAdvLabel* MaximumNumberLabel = nullptr;
  TAdvEdit* MinimumNumberInput = nullptr;
  TAdvEdit* MaximumNumberInput = nullptr;
  TAdvRadioButton* SpaceRandomlyRadio = nullptr;
  TAdvRadioButton* SpaceEvenlyRadio = nullptr;
  TUpDown* MinimumNumberUpDown = nullptr;
  TUpDown* MaximumNumberUpDown = nullptr;
  TAdvCheckBox* PositionCheck = nullptr;
  TAdvGroupBox* ColorGroup = nullptr;
  TAdvLabel* LumEvenMinimumLabel = nullptr;
  TAdvLabel* LumEvenMaximumLabel = nullptr;
  TAdvLabel* LumEvenLabel = nullptr;
  TAdvLabel* HueMinimumLabel = nullptr;
  TAdvLabel* HueMaximumLabel = nullptr;
  TAdvLabel* SatMinimumLabel = nullptr;
  TAdvLabel* SatMaximumLabel = nullptr;
  TAdvLabel* LumOddMinimumLabel = nullptr;
  TAdvLabel* LumOddMaximumLabel = nullptr;
  TAdvLabel* LumOddLabel = nullptr;
  TAdvLabel* OpacMinimumLabel = nullptr;
  TAdvLabel* OpacMaximumLabel = nullptr;
  TAdvCheckBox* HueCheck = nullptr;
  TAdvEdit* LumEvenMinimumInput = nullptr;
  TAdvEdit* LumEvenMaximumInput = nullptr;
  TAdvCheckBox* LuminanceCheck = nullptr;
  TUpDown* LumEvenMinimumUpDown = nullptr;
  TUpDown* LumEvenMaximumUpDown = nullptr;
  TAdvEdit* HueMinimumInput = nullptr;
  TUpDown* HueMinimumUpDown = nullptr;
  TAdvEdit* HueMaximumInput = nullptr;
  TUpDown* HueMaximumUpDown = nullptr;
  TAdvEdit* SatMinimumInput = nullptr;
  TUpDown* SatMinimumUpDown = nullptr;
  TAdvEdit* SatMaximumInput = nullptr;
  TUpDown* SatMaximumUpDown = nullptr;
  TAdvCheckBox* SaturationCheck = nullptr;
  TAdvEdit* LumOddMinimumInput = nullptr;
  TUpDown* LumOddMinimumUpDown = nullptr;
  TAdvEdit* LumOddMaximumInput = nullptr;
  TUpDown* LumOddMaximumUpDown = nullptr;
  TAdvCheckBox* OpacityCheck = nullptr;
  TAdvEdit* OpacMinimumInput = nullptr;
  TUpDown* OpacMinimumUpDown = nullptr;
  TAdvEdit* OpacMaximumInput = nullptr;
  TUpDown* OpacMaximumUpDown = nullptr;
  TAdvCheckBox* ColorCheck = nullptr;
  TAdvButton* GenerateButton = nullptr;

private:
  // One range field's edit, up-down and label.
  struct TRangeRow {
    TRandomizeRange Range;
    bool Maximum;
    TAdvEdit* Input;
    TUpDown* UpDown;
    TAdvLabel* Label;
  };
  // The twelve range fields, minimum then maximum of each range.
  std::vector<TRangeRow> RangeRows() const;
  // The typed value of a range field, coupled with the other end; an
  // accepted change generates again.
  void RangeInput(TRandomizeRange Range, bool Maximum, TAdvEdit* Input);
  void ValidateRange(TObject* Sender, TRandomizeRange Range, bool& IsValid);
  // The switches from and to the check boxes and radios.
  void ReadSwitches(TRandomizeSettings& Settings) const;
  void WriteSwitches();
  TGradient* FGradient;
  TRandomizeSettings FSettings;
  std::unique_ptr<TGradientPreview> FPreview;
};
