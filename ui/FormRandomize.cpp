/*
 * Randomizes a gradient's node positions, colours and opacities from the switches and ranges of a
 * dialog and shows the result through a TGradientPreview. A changed control leads to Generate,
 * which hands the current settings to GenerateRandomGradient; that either rebuilds the nodes from
 * nothing or reverts the preview and redraws the checked parts. The switches live in the check
 * boxes and the ranges in FSettings, so code that needs both calls GetSettings. Closing the window
 * ends the preview, after which Generate does nothing.
 */
#include "ui/FormRandomize.h"

#include <algorithm>
#include <utility>

#include "animation/AnimGeneral.h"
#include "fractal/FracGradient.h"
#include "general/GenColor.h"
#include "platform/rtl/SysUtils.h"
#include "ui/UiSetup.h"

namespace {

// The two fields of a range.
std::pair<int32_t*, int32_t*> RandomizeFields(TRandomizeSettings& S, TRandomizeRange Range) {
  // One mapping serves the getters, the setters and Serialize. Opacity leaves the switch for the
  // return below it, so a value not listed gets a result too.
  switch (Range) {
    case rrCount:
      return {&S.MinCount, &S.MaxCount};
    case rrHue:
      return {&S.MinHue, &S.MaxHue};
    case rrSaturation:
      return {&S.MinSat, &S.MaxSat};
    case rrEvenLuminance:
      return {&S.MinEvenLum, &S.MaxEvenLum};
    case rrOddLuminance:
      return {&S.MinOddLum, &S.MaxOddLum};
    case rrOpacity:
      break;
  }
  return {&S.MinOpac, &S.MaxOpac};
}

// Indexed by the numeric value of TRandomizeRange, so the rows follow that order. The settings are
// stored under these names; after a change of a key, values saved under the old one are no longer
// found.
const char* const RandomizeRangeKeys[RandomizeRangeCount][2] = {
    {"MinCount", "MaxCount"},     {"MinHue", "MaxHue"},         {"MinSat", "MaxSat"},
    {"MinEvenLum", "MaxEvenLum"}, {"MinOddLum", "MaxOddLum"}, {"MinOpac", "MaxOpac"},
};

// Random in [Low, High], both included; Low when High is below it.
int32_t RandomizeBetween(int32_t Low, int32_t High) {
  // The + 1 makes High reachable: for 10 to 12, GradientRandom(3) adds 0 to 2.
  return High <= Low ? Low : Low + GradientRandom(High - Low + 1);
}

// The step to the next of Count - I nodes over Remaining positions. A random
// step is random in [0, step - 1] + step / 2, which is 0 + 0 when the even
// step is 0 (many nodes); a step below 2 becomes 1.
int32_t RandomizeStep(int32_t Remaining, int32_t Left, bool SpaceRandomly) {
  int32_t Step = Remaining / Left;
  if (SpaceRandomly) Step = GradientRandom(Step) + Step / 2;
  return Step < 2 ? 1 : Step;
}

// The list whose nodes the dialog places: the colour list when it is
// active, else the opacity list.
TGradientItems& RandomizeActiveList(TGradient& Gradient) {
  if (Gradient.GetColorItems()->GetActive()) return *Gradient.GetColorItems();
  return *Gradient.GetOpacityItems();
}

// Suspends the controller's key recording for its life.
class TRandomizeRecordingPause {
public:
  explicit TRandomizeRecordingPause(IAnimationController* Controller) : FController(Controller) {
    if (FController != nullptr) FController->SuspendRecording();
  }
  // Resuming in the destructor also covers an exit by exception. A copy would resume a second
  // time, hence the deleted copy operations.
  ~TRandomizeRecordingPause() {
    if (FController != nullptr) FController->ResumeRecording();
  }
  TRandomizeRecordingPause(const TRandomizeRecordingPause&) = delete;
  TRandomizeRecordingPause& operator=(const TRandomizeRecordingPause&) = delete;

private:
  IAnimationController* FController;
};

}  // namespace

// --- settings -----------------------------------------------------------------------

int32_t TRandomizeSettings::GetMinimum(TRandomizeRange Range) const {
  return *RandomizeFields(const_cast<TRandomizeSettings&>(*this), Range).first;
}

int32_t TRandomizeSettings::GetMaximum(TRandomizeRange Range) const {
  return *RandomizeFields(const_cast<TRandomizeSettings&>(*this), Range).second;
}

bool TRandomizeSettings::SetMinimum(TRandomizeRange Range, int32_t Value) {
  auto [Min, Max] = RandomizeFields(*this, Range);
  // A minimum above the maximum pulls the maximum up: with 10 to 20, setting 30 gives 30 to 30.
  // False means that neither field would change, which lets RangeInput stop. The limits of the
  // range are not checked here; RangeInput does that before the call.
  const int32_t NewMax = std::max(*Max, Value);
  if (*Min == Value && *Max == NewMax) return false;
  *Min = Value;
  *Max = NewMax;
  return true;
}

bool TRandomizeSettings::SetMaximum(TRandomizeRange Range, int32_t Value) {
  auto [Min, Max] = RandomizeFields(*this, Range);
  // The mirror case: with 10 to 20, a maximum of 5 gives 5 to 5.
  const int32_t NewMin = std::min(*Min, Value);
  if (*Max == Value && *Min == NewMin) return false;
  *Max = Value;
  *Min = NewMin;
  return true;
}

void TRandomizeSettings::Serialize(TSettingSerializer* S) {
  Position = S->SerializeBool("Position", Position, true);
  SpaceRandomly = S->SerializeBool("SpaceRandomly", SpaceRandomly, true);
  Color = S->SerializeBool("Color", Color, true);
  Hue = S->SerializeBool("Hue", Hue, true);
  Saturation = S->SerializeBool("Saturation", Saturation, true);
  Luminance = S->SerializeBool("Luminance", Luminance, true);
  Opacity = S->SerializeBool("Opacity", Opacity, true);
  const TRandomizeSettings Defaults;
  for (int32_t R = 0; R < RandomizeRangeCount; ++R) {
    const auto Range = static_cast<TRandomizeRange>(R);
    // The minimum is settled first because it is the lower limit for the maximum. A stored hue
    // range of 300 to 100 becomes 300 to 300, and 500 to 600 becomes 359 to 359. Since the minimum
    // does not exceed High, the second clamp has valid bounds.
    auto [Min, Max] = RandomizeFields(*this, Range);
    const int32_t Low = RandomizeRangeLow(Range), High = RandomizeRangeHigh(Range);
    // Stored values are untrusted: a range the generator could not draw
    // from never leaves the store.
    *Min = std::clamp(S->SerializeInteger(RandomizeRangeKeys[R][0], *Min, Defaults.GetMinimum(Range)), Low, High);
    *Max = std::clamp(S->SerializeInteger(RandomizeRangeKeys[R][1], *Max, Defaults.GetMaximum(Range)), *Min, High);
  }
}

int32_t RandomizeRangeLow(TRandomizeRange Range) { return Range == rrCount ? 1 : 0; }

int32_t RandomizeRangeHigh(TRandomizeRange Range) {
  switch (Range) {
    case rrCount:
      // Matches the 400 positions over which the generator spreads the nodes; with 400 nodes the
      // step is down to 1.
      return 400;
    case rrHue:
      return 359;
    default:
      return 255;
  }
}

bool IsValidRandomizeInput(TRandomizeRange Range, const std::string& Text) {
  int32_t Value = 0;
  return TryStrToInt(Text, Value) && Value >= RandomizeRangeLow(Range) && Value <= RandomizeRangeHigh(Range);
}

// --- generation ----------------------------------------------------------------------

bool RandomizeAllRandom(TGradient& G, const TRandomizeSettings& S) {
  // True when nothing of the present gradient has to be kept. The switches of an inactive list do
  // not count: with opacity inactive, an unchecked Opacity still allows the full rebuild.
  return S.Position && S.Color && (!G.GetColorItems()->GetActive() || (S.Hue && S.Saturation && S.Luminance)) &&
         (!G.GetOpacityItems()->GetActive() || S.Opacity);
}

// Components that are not checked keep their value from Color. The parity of K picks the luminance
// range, so neighbouring nodes alternate between the two. With the Color switch off the input
// comes back untouched; otherwise the top byte of the result is FF.
uint32_t RandomizeColor(uint32_t Color, int32_t K, const TRandomizeSettings& S) {
  if (!S.Color) return Color;
  const uint32_t HSL = RGBToHSL(TColor(Color & 0xFFFFFF));
  // Hue takes the low 16 bits, as it reaches 359 and would not fit a byte; saturation takes the
  // next 8 and luminance the top 8. Hue 120, saturation 255 and luminance 128 pack to hexadecimal
  // 80FF0078.
  uint32_t H = HSL & 0xFFFF, Sat = (HSL >> 16) & 0xFF, L = HSL >> 24;
  if (S.Hue) H = uint32_t(RandomizeBetween(S.MinHue, S.MaxHue));
  if (S.Saturation) Sat = uint32_t(RandomizeBetween(S.MinSat, S.MaxSat));
  if (S.Luminance)
    L = uint32_t(K % 2 == 0 ? RandomizeBetween(S.MinEvenLum, S.MaxEvenLum)
                            : RandomizeBetween(S.MinOddLum, S.MaxOddLum));
  return (HSLToRGB(H | Sat << 16 | L << 24) & 0xFFFFFF) | 0xFF000000u;
}

int32_t RandomizeOpacity(const TRandomizeSettings& S) { return RandomizeBetween(S.MinOpac, S.MaxOpac); }

void RandomizeRegenerateAll(TGradient& G, const TRandomizeSettings& S) {
  // Recording stays suspended until the function returns, which covers the clearing and refilling
  // of the list. RandomizePositions and RandomizeValues have no such pause.
  TRandomizeRecordingPause Pause(G.GetController());
  const int32_t N = std::max(1, RandomizeBetween(S.MinCount, S.MaxCount));
  TGradientItems& List = RandomizeActiveList(G);
  List.Clear();
  List.InsertNode(0);
  int32_t Remaining = 400;
  for (int32_t I = 0; I < N - 1; ++I) {
    const int32_t Step = RandomizeStep(Remaining, N - I, S.SpaceRandomly);
    List.InsertNode(std::min(List.GetNode(I)->GetPosition() + Step, 399));
    Remaining -= Step;
  }
  TGradientColorItems* Colors = G.GetColorItems();
  TGradientOpacityItems* Opacities = G.GetOpacityItems();
  // The count checks are needed because the loops above fill just one list, and the other may be
  // shorter. The start colour 0 leaves no trace: RandomizeAllRandom requires hue, saturation and
  // luminance to be drawn when colours are active.
  for (int32_t I = 0; I < N; ++I) {
    // The first node draws its luminance from the odd range (k = i + 1).
    if (Colors->GetActive() && I < Colors->GetCount())
      Colors->GetNode(I)->GetColorValue()->SetValue(RandomizeColor(0, I + 1, S));
    if (Opacities->GetActive() && I < Opacities->GetCount())
      Opacities->GetNode(I)->SetOpacity(RandomizeOpacity(S));
  }
}

void RandomizePositions(TGradient& G, const TRandomizeSettings& S) {
  TGradientItems& List = RandomizeActiveList(G);
  if (!S.Position || List.GetCount() == 0) return;
  List.GetNode(0)->GetPositionValue()->SetValue(0);
  const int32_t N = List.GetCount();
  int32_t Remaining = 400;
  for (int32_t I = 0; I < N - 1; ++I) {
    const int32_t Step = RandomizeStep(Remaining, N - I, S.SpaceRandomly);
    // Unwrapped: the list re-sorts after each change and reads positions
    // wrapped, so the node then at I + 1 is the one placed.
    const int32_t Previous = List.GetNode(I)->GetPositionValue()->GetValue();
    List.GetNode(I + 1)->GetPositionValue()->SetValue(Previous + Step);
    Remaining -= Step;
  }
}

void RandomizeValues(TGradient& G, const TRandomizeSettings& S) {
  TGradientColorItems* Colors = G.GetColorItems();
  if (Colors->GetActive())
    for (int32_t I = 0; I < Colors->GetCount(); ++I) {
      // Passing the present colour lets unchecked components survive. The parity starts at 0 here,
      // so the first node draws from the even luminance range, unlike in RandomizeRegenerateAll.
      IColorValue* Value = Colors->GetNode(I)->GetColorValue();
      Value->SetValue(RandomizeColor(Value->GetValue(), I, S));
    }
  TGradientOpacityItems* Opacities = G.GetOpacityItems();
  // Opacity depends on the Color switch too, in line with RandomizeEnabling.
  if (Opacities->GetActive() && S.Color && S.Opacity)
    for (int32_t I = 0; I < Opacities->GetCount(); ++I) Opacities->GetNode(I)->SetOpacity(RandomizeOpacity(S));
}

void GenerateRandomGradient(TGradientPreview& Preview, const TRandomizeSettings& S) {
  TGradient& G = Preview.GetGradient();
  InGradientUpdate(G, "", [&] {
    if (RandomizeAllRandom(G, S)) {
      RandomizeRegenerateAll(G, S);
    } else {
      // Starting again from the original gradient keeps repeated runs from piling up: if hue was
      // random in the last run and is now unchecked, the original hue returns.
      Preview.Revert();
      RandomizePositions(G, S);
      RandomizeValues(G, S);
    }
  });
}

void EndRandomizeGradient(TGradientPreview& Preview, TModalResult Result) {
  Preview.End(Result == mrOk, "Randomize Gradient");
}

TRandomizeEnabling RandomizeEnabling(TGradient& G, const TRandomizeSettings& S) {
  const bool ColorActive = G.GetColorItems()->GetActive();
  const bool OpacityActive = G.GetOpacityItems()->GetActive();
  TRandomizeEnabling E;
  // The number of nodes changes in the full rebuild alone, so the count range is usable just then.
  E.Count = RandomizeAllRandom(G, S);
  E.Spacing = S.Position;
  E.HSLChecks = S.Color && ColorActive;
  E.OpacityCheck = S.Color && OpacityActive;
  // A range needs its own check box set, besides the conditions that enable the check box.
  E.Hue = S.Color && S.Hue && ColorActive;
  E.Saturation = S.Color && S.Saturation && ColorActive;
  E.Luminance = S.Color && S.Luminance && ColorActive;
  E.Opacity = S.Color && S.Opacity && OpacityActive;
  return E;
}

// --- the window ----------------------------------------------------------------------

TRandomizeForm::TRandomizeForm(TComponent* Owner, TGradient* Gradient) : TForm(Owner), FGradient(Gradient) {}

// The call stands here because FSettings is gone by the time a base destructor runs.
TRandomizeForm::~TRandomizeForm() {
  // FormDestroy reads the controls and this form's settings.
  BeforeDestruction();
}

void TRandomizeForm::Construct() {
  TForm::Construct();
  // Without a gradient no preview is made; Generate, FormClose and UpdateRanges test for that and
  // return.
  if (FGradient == nullptr) return;
  FPreview = std::make_unique<TGradientPreview>(*FGradient);
  UpdateRanges();
  Generate();
}

// Users of the table go by the fields of a row, so the order of the rows is free.
std::vector<TRandomizeForm::TRangeRow> TRandomizeForm::RangeRows() const {
  return {
      {rrCount, false, MinimumNumberInput, MinimumNumberUpDown, MinimumNumberLabel},
      {rrCount, true, MaximumNumberInput, MaximumNumberUpDown, MaximumNumberLabel},
      {rrHue, false, HueMinimumInput, HueMinimumUpDown, HueMinimumLabel},
      {rrHue, true, HueMaximumInput, HueMaximumUpDown, HueMaximumLabel},
      {rrSaturation, false, SatMinimumInput, SatMinimumUpDown, SatMinimumLabel},
      {rrSaturation, true, SatMaximumInput, SatMaximumUpDown, SatMaximumLabel},
      {rrEvenLuminance, false, LumEvenMinimumInput, LumEvenMinimumUpDown, LumEvenMinimumLabel},
      {rrEvenLuminance, true, LumEvenMaximumInput, LumEvenMaximumUpDown, LumEvenMaximumLabel},
      {rrOddLuminance, false, LumOddMinimumInput, LumOddMinimumUpDown, LumOddMinimumLabel},
      {rrOddLuminance, true, LumOddMaximumInput, LumOddMaximumUpDown, LumOddMaximumLabel},
      {rrOpacity, false, OpacMinimumInput, OpacMinimumUpDown, OpacMinimumLabel},
      {rrOpacity, true, OpacMaximumInput, OpacMaximumUpDown, OpacMaximumLabel},
  };
}

// The ranges are not read here, since RangeInput stores them in FSettings as they are entered.
void TRandomizeForm::ReadSwitches(TRandomizeSettings& S) const {
  S.Position = PositionCheck->GetChecked();
  S.SpaceRandomly = SpaceRandomlyRadio->GetChecked();
  S.Color = ColorCheck->GetChecked();
  S.Hue = HueCheck->GetChecked();
  S.Saturation = SaturationCheck->GetChecked();
  S.Luminance = LuminanceCheck->GetChecked();
  S.Opacity = OpacityCheck->GetChecked();
}

void TRandomizeForm::WriteSwitches() {
  PositionCheck->SetChecked(FSettings.Position);
  SpaceRandomlyRadio->SetChecked(FSettings.SpaceRandomly);
  SpaceEvenlyRadio->SetChecked(!FSettings.SpaceRandomly);
  ColorCheck->SetChecked(FSettings.Color);
  HueCheck->SetChecked(FSettings.Hue);
  SaturationCheck->SetChecked(FSettings.Saturation);
  LuminanceCheck->SetChecked(FSettings.Luminance);
  OpacityCheck->SetChecked(FSettings.Opacity);
}

TRandomizeSettings TRandomizeForm::GetSettings() const {
  TRandomizeSettings S = FSettings;
  ReadSwitches(S);
  return S;
}

void TRandomizeForm::Generate() {
  // Nothing before the preview began: restoring the settings clicks the
  // switches while the form is still being made.
  if (FPreview == nullptr || FPreview->GetEnded()) return;
  GenerateRandomGradient(*FPreview, GetSettings());
}

void TRandomizeForm::UpdateRanges() {
  if (FGradient == nullptr) return;
  const TRandomizeSettings S = GetSettings();
  const TRandomizeEnabling E = RandomizeEnabling(*FGradient, S);
  SpaceRandomlyRadio->SetEnabled(E.Spacing);
  SpaceEvenlyRadio->SetEnabled(E.Spacing);
  HueCheck->SetEnabled(E.HSLChecks);
  SaturationCheck->SetEnabled(E.HSLChecks);
  LuminanceCheck->SetEnabled(E.HSLChecks);
  OpacityCheck->SetEnabled(E.OpacityCheck);
  // Indexed by TRandomizeRange; luminance stands twice because the even and the odd range share
  // one switch.
  const bool RangeEnabled[RandomizeRangeCount] = {E.Count,     E.Hue,       E.Saturation,
                                                  E.Luminance, E.Luminance, E.Opacity};
  for (const TRangeRow& Row : RangeRows()) {
    const bool Enabled = RangeEnabled[Row.Range];
    Row.Input->SetEnabled(Enabled);
    Row.UpDown->SetEnabled(Enabled);
    Row.Label->SetEnabled(Enabled);
    // If setting the position makes the edit report input, RangeInput finds the stored value
    // unchanged and returns, so the calls do not circle.
    Row.UpDown->SetPosition(Row.Maximum ? S.GetMaximum(Row.Range) : S.GetMinimum(Row.Range));
  }
  LumEvenLabel->SetEnabled(E.Luminance);
  LumOddLabel->SetEnabled(E.Luminance);
}

void TRandomizeForm::Serialize(TSettingSerializer* Serializer) {
  // Reading the controls first makes a save store what they show; writing them last shows what a
  // load brought. The ranges reach their controls through UpdateRanges.
  ReadSwitches(FSettings);
  FSettings.Serialize(Serializer);
  WriteSwitches();
}

void TRandomizeForm::FormClose(TObject*, TCloseAction&) {
  if (FPreview == nullptr || FPreview->GetEnded()) return;
  EndRandomizeGradient(*FPreview, GetModalResult());
}

void TRandomizeForm::FormCreate(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
}

void TRandomizeForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
}

void TRandomizeForm::ControlClick(TObject*) {
  UpdateRanges();
  Generate();
}

void TRandomizeForm::GenerateButtonClick(TObject*) { Generate(); }

void TRandomizeForm::UpDownClick(TObject* Sender, TUDBtnType) {
  for (const TRangeRow& Row : RangeRows())
    if (Row.UpDown == Sender) RangeInput(Row.Range, Row.Maximum, Row.Input);
}

void TRandomizeForm::RangeInput(TRandomizeRange Range, bool Maximum, TAdvEdit* Input) {
  int32_t Value = 0;
  // Text that is no number or lies outside the limits is ignored, and the last accepted range
  // stays in force.
  if (!IsValidRandomizeInput(Range, Input->GetText()) || !TryStrToInt(Input->GetText(), Value)) return;
  const bool Changed = Maximum ? FSettings.SetMaximum(Range, Value) : FSettings.SetMinimum(Range, Value);
  if (!Changed) return;
  Generate();
  // Shows the other bound where the new value pushed it: a hue minimum of 200 entered against a
  // maximum of 100 moves that to 200.
  UpdateRanges();
}

void TRandomizeForm::ValidateRange(TObject* Sender, TRandomizeRange Range, bool& IsValid) {
  if (const auto* Input = dynamic_cast<TAdvEdit*>(Sender)) IsValid = IsValidRandomizeInput(Range, Input->GetText());
}

void TRandomizeForm::CountValidate(TObject* Sender, bool& IsValid) { ValidateRange(Sender, rrCount, IsValid); }
void TRandomizeForm::HueValidate(TObject* Sender, bool& IsValid) { ValidateRange(Sender, rrHue, IsValid); }
// Saturation, luminance and opacity share the byte range.
void TRandomizeForm::ByteValidate(TObject* Sender, bool& IsValid) { ValidateRange(Sender, rrSaturation, IsValid); }

// The range and bound named in these handlers have to agree with the edit's row in RangeRows,
// because UpDownClick reaches RangeInput through that table.
void TRandomizeForm::MinimumNumberInputInput(TObject*) { RangeInput(rrCount, false, MinimumNumberInput); }
void TRandomizeForm::MaximumNumberInputInput(TObject*) { RangeInput(rrCount, true, MaximumNumberInput); }
void TRandomizeForm::HueMinimumInputInput(TObject*) { RangeInput(rrHue, false, HueMinimumInput); }
void TRandomizeForm::HueMaximumInputInput(TObject*) { RangeInput(rrHue, true, HueMaximumInput); }
void TRandomizeForm::SatMinimumInputInput(TObject*) { RangeInput(rrSaturation, false, SatMinimumInput); }
void TRandomizeForm::SatMaximumInputInput(TObject*) { RangeInput(rrSaturation, true, SatMaximumInput); }
void TRandomizeForm::LumEvenMinimumInputInput(TObject*) { RangeInput(rrEvenLuminance, false, LumEvenMinimumInput); }
void TRandomizeForm::LumEvenMaximumInputInput(TObject*) { RangeInput(rrEvenLuminance, true, LumEvenMaximumInput); }
void TRandomizeForm::LumOddMinimumInputInput(TObject*) { RangeInput(rrOddLuminance, false, LumOddMinimumInput); }
void TRandomizeForm::LumOddMaximumInputInput(TObject*) { RangeInput(rrOddLuminance, true, LumOddMaximumInput); }
void TRandomizeForm::OpacMinimumInputInput(TObject*) { RangeInput(rrOpacity, false, OpacMinimumInput); }
void TRandomizeForm::OpacMaximumInputInput(TObject*) { RangeInput(rrOpacity, true, OpacMaximumInput); }
