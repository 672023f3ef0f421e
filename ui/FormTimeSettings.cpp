/*
 * Edits the frame count and rate of a fractal's animation in a modal dialog and applies them on
 * OK. SetFractal loads a TTimeSettingsValues from the animation controller; the validate handlers
 * judge the typed text, while the input handlers parse it into that copy and rewrite all the
 * texts. The fractal itself changes only when the close query sees mrOk and hands the copy to
 * ApplyTimeSettings. There the old end time has to be read before the new rate and count are set,
 * because the keys are moved from the old range to the new one.
 */
#include "ui/FormTimeSettings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/FracTimer.h"
#include "fractal/FracMain.h"
#include "platform/rtl/SysUtils.h"
#include "ui/UiSetup.h"

namespace {

// Both bounds are exclusive. From 9600 up, 4800 / rate is at most 0.5 and rounds to 0 ticks, which
// TicksPerFrame lifts to 1.
constexpr double TimeSettingsMinRate = 0.001, TimeSettingsMaxRate = 10000;

// Digits only: no sign, no hex, no spaces.
bool ParseCountText(const std::string& Text, int32_t& Value) {
  if (Text.empty()) return false;
  // from_chars alone would accept a leading minus, so "-5" has to be refused here.
  for (const char C : Text)
    if (C < '0' || C > '9') return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // Digits can still exceed 32 bits: "2147483648" gives an out of range error and is refused.
  return Error == std::errc() && End == Text.data() + Text.size();
}

bool ParseRateText(const std::string& Text, double& Value) {
  // strtod skips leading white space by itself, so such text is refused beforehand.
  if (Text.empty() || std::isspace(static_cast<unsigned char>(Text[0]))) return false;
  char* End = nullptr;
  Value = std::strtod(Text.c_str(), &End);
  // The parse must reach the end of the text, which refuses "30 fps"; "inf" and "nan" parse but
  // are not finite. Range is left to IsValidFrameRate.
  return End == Text.c_str() + Text.size() && std::isfinite(Value);
}

// The frame duration the controller makes of Rate: round(4800 / rate),
// at least 1 tick.
int64_t TicksPerFrame(double Rate) { return std::max<int64_t>(1, std::llrint(TimeSettingsTicksPerSecond / Rate)); }

// Whether the last frame's time stays within the controller's 32-bit times.
bool LastFrameTimeFits(int64_t Count, double Rate) {
  // The product is formed in 64 bits, so it cannot wrap before the comparison. At 30 frames per
  // second a frame takes 160 ticks, and the largest count that passes is 13421773.
  return (Count - 1) * TicksPerFrame(Rate) <= std::numeric_limits<int32_t>::max();
}

}  // namespace

int32_t RoundTimeSettings(double Value) {
  // The default rounding mode rounds halves to even.
  const double R = std::nearbyint(Value);
  // Values beyond 32 bits are cut to the limits, as casting them would be undefined. The negated
  // comparison sends NaN here too.
  if (!(R < 2147483647.0)) return std::numeric_limits<int32_t>::max();
  if (!(R > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(R);
}

TTimeSettingsValues TTimeSettingsValues::Make(int32_t FrameCount, double FrameRate) {
  TTimeSettingsValues V;
  V.FrameCount = FrameCount;
  V.FrameRate = FrameRate;
  // The multiplication is done in double, so a large count does not overflow: 100 x 4800 / 30
  // gives 16000.
  V.Length = RoundTimeSettings(FrameCount * double(TimeSettingsTicksPerSecond) / FrameRate);
  return V;
}

bool TTimeSettingsValues::IsValidFrameCount(const std::string& Text) const {
  int32_t Count = 0;
  return ParseCountText(Text, Count) && Count > 1 && LastFrameTimeFits(Count, FrameRate);
}

bool TTimeSettingsValues::IsValidFrameRate(const std::string& Text, bool LockTime) const {
  double Rate = 0;
  if (!ParseRateText(Text, Rate) || !(Rate > TimeSettingsMinRate && Rate < TimeSettingsMaxRate)) return false;
  // The rate is tried on a copy, because under LockTime it also changes the count to be checked: a
  // length of 16000 at 60 frames per second makes 200 frames.
  TTimeSettingsValues Next = *this;
  Next.SetFrameRate(Rate, LockTime);
  return LastFrameTimeFits(Next.FrameCount, Rate);
}

void TTimeSettingsValues::SetFrameCount(int32_t Count) { *this = Make(Count, FrameRate); }

void TTimeSettingsValues::SetFrameRate(double Rate, bool LockTime) {
  FrameRate = Rate;
  // Under LockTime the length is not recomputed from the rounded count, so rate changes do not add
  // up errors: 16000 ticks at rate 1 give 3 frames, and back at 30 give 100 again.
  if (LockTime)
    FrameCount = RoundTimeSettings(Length * Rate / TimeSettingsTicksPerSecond);
  else
    *this = Make(FrameCount, Rate);
}

std::string TTimeSettingsValues::FrameCountText() const { return IntToStr(FrameCount); }

std::string TTimeSettingsValues::FrameRateText() const {
  char Buffer[64];
  const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, FrameRate);
  return Error == std::errc() ? std::string(Buffer, End) : std::string();
}

// Uses the count and not Length, so the time shown is that of the whole frames. Dividing by 86400
// turns seconds into days.
std::string TTimeSettingsValues::TimeText() const { return FormatCalculationTime(FrameCount / FrameRate / 86400); }

// The old span is measured in new frame durations, so kept keys stay on their frames. From 100 to
// 200 frames of 160 ticks, tkFirst gives 0 to 15840, tkLast 16000 to 31840 and tkScale 0 to 31840.
// With fewer frames tkLast starts below 0.
TTimeSettingsKeyRange TimeSettingsKeyRange(TTimeSettingsKeys Keys, int32_t OldEnd, int32_t OldCount,
                                           int32_t NewCount, int32_t NewDuration) {
  const int32_t NewEnd = (NewCount - 1) * NewDuration;
  const int32_t OldSpan = (OldCount - 1) * NewDuration;
  switch (Keys) {
    case tkFirst: return {0, OldEnd, 0, OldSpan};
    case tkLast: return {0, OldEnd, NewEnd - OldSpan, NewEnd};
    case tkScale: break;
  }
  return {0, OldEnd, 0, NewEnd};
}

void ApplyTimeSettings(TCustomFractal& Fractal, const TTimeSettingsValues& Values, TTimeSettingsKeys Keys) {
  TAnimationController& Controller = Fractal.GetAnimationController();
  Fractal.BeginUpdate();
  try {
    // Count and end time are read before the setters replace the values they come from.
    const int32_t OldCount = Controller.GetFrameCount();
    const int32_t OldEnd = Controller.FrameToTime(OldCount);
    Controller.SetFramesPerSecond(Values.FrameRate);
    Controller.SetFrameCount(Values.FrameCount);
    // The frame duration is asked for after the setters, so it belongs to the new rate.
    const TTimeSettingsKeyRange Range =
        TimeSettingsKeyRange(Keys, OldEnd, OldCount, Values.FrameCount, Controller.GetFrameDuration());
    Controller.ScaleKeys(Range.OldFirst, Range.OldLast, Range.NewFirst, Range.NewLast);
  } catch (...) {
    // The bracket is closed on failure too; otherwise BeginUpdate would stay unmatched.
    Fractal.EndUpdate("Time Settings");
    throw;
  }
  Fractal.EndUpdate("Time Settings");
}

// --- the dialog

TTimeSettingsForm::TTimeSettingsForm(TComponent* Owner) : TForm(Owner) {}

TTimeSettingsForm::~TTimeSettingsForm() { BeforeDestruction(); }

void TTimeSettingsForm::SetFractal(TCustomFractal* Fractal) {
  FFractal = Fractal;
  // With null the former values and texts stay, and OK applies nothing.
  if (Fractal == nullptr) return;
  TAnimationController& Controller = Fractal->GetAnimationController();
  FValues = TTimeSettingsValues::Make(Controller.GetFrameCount(), Controller.GetFramesPerSecond());
  UpdateTexts();
}

// Scaling is the answer when neither other radio is checked or the components do not exist.
TTimeSettingsKeys TTimeSettingsForm::GetKeys() const {
  if (FirstRadio != nullptr && FirstRadio->GetChecked()) return tkFirst;
  if (LastRadio != nullptr && LastRadio->GetChecked()) return tkLast;
  return tkScale;
}

bool TTimeSettingsForm::IsLockTime() const { return LockTimeRadio != nullptr && LockTimeRadio->GetChecked(); }

// The edited field is rewritten as well, so "030" becomes "30".
void TTimeSettingsForm::UpdateTexts() {
  if (FramesInput != nullptr) FramesInput->SetText(FValues.FrameCountText());
  if (FrameRateInput != nullptr) FrameRateInput->SetText(FValues.FrameRateText());
  if (TimeValue != nullptr) TimeValue->SetCaption(FValues.TimeText());
}

void TTimeSettingsForm::Serialize(TSettingSerializer* Serializer) {
  if (LockTimeRadio == nullptr) return;
  // Only a true answer is acted on; after false the radios stay as they are.
  if (Serializer->SerializeBoolValue("LockTime", LockTimeRadio->GetChecked())) LockTimeRadio->SetChecked(true);
}

void TTimeSettingsForm::FormCreate(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
}

void TTimeSettingsForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
}

void TTimeSettingsForm::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  if (GetModalResult() == mrOk && FFractal != nullptr) ApplyTimeSettings(*FFractal, FValues, GetKeys());
}

void TTimeSettingsForm::FramesInputInput(TObject*) {
  int32_t Count = 0;
  // Text that is no count is ignored, so FValues keeps the last one parsed.
  if (!ParseCountText(FramesInput->GetText(), Count)) return;
  FValues.SetFrameCount(Count);
  UpdateTexts();
}

void TTimeSettingsForm::FramesInputValidate(TObject*, bool& IsValid) {
  IsValid = FValues.IsValidFrameCount(FramesInput->GetText());
}

void TTimeSettingsForm::FrameRateInputInput(TObject*) {
  double Rate = 0;
  if (!ParseRateText(FrameRateInput->GetText(), Rate)) return;
  FValues.SetFrameRate(Rate, IsLockTime());
  UpdateTexts();
}

void TTimeSettingsForm::FrameRateInputValidate(TObject*, bool& IsValid) {
  // The lock choice is passed on because it decides which count is checked with the new rate.
  IsValid = FValues.IsValidFrameRate(FrameRateInput->GetText(), IsLockTime());
}

void ShowTimeSettings(TCustomFractal* Fractal) {
  // The application is the owner, yet the unique_ptr destroys the form on return, also when
  // ShowModal throws.
  std::unique_ptr<TTimeSettingsForm> Form(CreateForm<TTimeSettingsForm>(Application));
  Form->SetFractal(Fractal);
  Form->ShowModal();
}
