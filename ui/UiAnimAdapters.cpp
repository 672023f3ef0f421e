/*
 * Lets a control show and edit several animatable values as if they were one. The owner adds
 * values between BeginUpdate and EndUpdate; closing the outermost update works out the combined
 * state and binds the controls again. Reads come from the first value, or from the tracked pick
 * while the eyedropper runs, and edits go to the whole list within one update. Eyedropper
 * callbacks first settle the run's flags, because edits are dropped while a run is active. The
 * direct variant holds a plain number instead and hands edits to a callback. New adapters join the
 * current group, which opens and closes their updates together.
 */
#include "ui/UiAnimAdapters.h"

#include <cassert>
#include <utility>

#include "animation/AnimGeneral.h"
#include "general/GenColor.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "ui/UiFracManager.h"

namespace {

// Farther than any frame: the start of the search for the nearest key.
constexpr int32_t NoKeyFrame = (1 << 30) - 1;

// Returned by reference so that the factories and setters below can replace the group in place.
// The static shared pointer keeps the current group alive until another one, or nullptr, takes its
// place.
std::shared_ptr<IAnimationAdapterGroup>& CurrentAdapterGroup() {
  static std::shared_ptr<IAnimationAdapterGroup> Group;
  return Group;
}

// Without a current group the adapter simply stays on its own, and its owner has to open and close
// its updates.
void JoinCurrentGroup(const std::shared_ptr<IAnimationAdapter>& Adapter) {
  if (CurrentAdapterGroup() != nullptr) CurrentAdapterGroup()->Add(Adapter);
}

void EnableCompanion(TControl* Companion, bool Enabled) {
  if (Companion != nullptr) Companion->SetEnabled(Enabled);
}

// Text + Offset as a value's integer; false when Text is no integer or the
// sum leaves the 32-bit range.
bool OffsetTextToValue(const std::string& Text, int32_t Offset, int32_t& Value) {
  // Value is written only on success, so a caller's variable keeps its content when the text is
  // refused. The sum is made in 64 bits because two valid 32-bit numbers can leave the range:
  // "2147483647" with offset 1 gives 2147483648, which is refused instead of overflowing.
  int32_t N = 0;
  if (!TryStrToInt(Text, N)) return false;
  const int64_t Sum = int64_t(N) + Offset;
  if (Sum < INT32_MIN || Sum > INT32_MAX) return false;
  Value = static_cast<int32_t>(Sum);
  return true;
}

}  // namespace

// --- TAnimationAdapter ---------------------------------------------------------------

void TAnimationAdapter::BeginUpdate() {
  // Only the outermost call drops the old values and state, so nested fills add to the same list.
  // Having a listener is what makes the default command available, since SetToDefault does nothing
  // but forward to it.
  if (FUpdateCount == 0) {
    FValues.clear();
    FState = FListener != nullptr ? TAnimationSubjectState{ssCanSetToDefault} : TAnimationSubjectState{};
  }
  ++FUpdateCount;
}

void TAnimationAdapter::EndUpdate() {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  // Inner calls only count down. The state that depends on the whole list is worked out once, at
  // the outermost end, and before Refresh, because the controls bound there may ask for it.
  if (--FUpdateCount > 0) return;
  // The size check is also what AreValuesDifferent relies on: the overrides read value 0 without
  // testing for an empty list.
  if (FValues.size() > 1 && AreValuesDifferent()) FState.Include(ssAmbiguous);
  // The first value alone decides this. GoToKey and SetKeyFrame take the controller from the first
  // entry without a null check, so ssAnimatable must never be set when that entry has no animated
  // object.
  if (!FValues.empty() && FValues.front().Animated != nullptr) FState.Include(ssAnimatable);
  Refresh();
}

// The cast yields nullptr for a value that cannot be animated; such an entry is still shown and
// edited but skipped by the key methods. The value itself is stored as an untyped pointer, so it
// must be read back as the same interface type it was added with.
template <class TValue>
void TAnimationAdapter::AddTypedValue(TValue* Value, TAdapterOptions Options) {
  AddEntry(Value, dynamic_cast<IAnimatedObject*>(Value), Options);
}

void TAnimationAdapter::AddEntry(void* Value, IAnimatedObject* Animated, TAdapterOptions Options) {
  // Outside an update the call opens one of its own and then calls itself, this time with the
  // count at 1. Adding nullptr this way therefore empties the adapter, and its controls are
  // refreshed without a value.
  if (FUpdateCount == 0) {
    // A single call replaces every value by this one.
    BeginUpdate();
    try {
      AddEntry(Value, Animated, Options);
    } catch (...) {
      // The count has to return to 0 even on failure; otherwise the next BeginUpdate would count
      // as nested and keep the old values.
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  if (Value == nullptr) return;
  FValues.push_back({Value, Animated});
  // One value added without aoForceDisabled is enough to enable the whole adapter, as flags are
  // only ever added during a fill.
  if (!Options.Contains(aoForceDisabled)) FState.Include(ssEnabled);
  if (Options.Contains(aoModifiedParameterValue)) FState.Include(ssModifiedParameterValue);
}

// True as soon as one of the animated values has a key at its current position; the others need
// not have one.
bool TAnimationAdapter::IsKeyFrame() {
  if (!FState.Contains(ssAnimatable)) return false;
  for (const TValueEntry& Entry : FValues)
    if (Entry.Animated != nullptr && Entry.Animated->IsKeyFrame()) return true;
  return false;
}

// FState holds what was fixed at the last fill. The animation flags change with the current frame
// and with recording, so they are asked for anew on each call and joined over the values: a next
// key on one value is enough to enable the command.
TAnimationSubjectState TAnimationAdapter::GetState() {
  TAnimationSubjectState State = FState;
  if (!FState.Contains(ssAnimatable)) return State;
  for (const TValueEntry& Entry : FValues) {
    if (Entry.Animated == nullptr) continue;
    const TAnimationStateFlags Flags = Entry.Animated->GetState();
    if (Flags.Contains(asAnimated)) State.Include(ssAnimated);
    if (Flags.Contains(asRecording)) State.Include(ssRecording);
    if (Flags.Contains(asCanGoToPreviousKey)) State.Include(ssCanGoToPreviousKey);
    if (Flags.Contains(asCanGoToNextKey)) State.Include(ssCanGoToNextKey);
  }
  return State;
}

void TAnimationAdapter::GoToNextKey() { GoToKey(true); }

void TAnimationAdapter::GoToPreviousKey() { GoToKey(false); }

// Picks the nearest key over all values. With next keys at frames 40 and 25 it goes to 25; with
// previous keys at 10 and 18 it goes to 18.
void TAnimationAdapter::GoToKey(bool Next) {
  if (!FState.Contains(ssAnimatable)) return;
  int32_t Best = Next ? NoKeyFrame : -NoKeyFrame;
  for (const TValueEntry& Entry : FValues) {
    if (Entry.Animated == nullptr) continue;
    IAnimationKey* Key = Entry.Animated->GetAdjacentKey(Next ? adForward : adBackward);
    if (Key == nullptr) continue;
    const int32_t Frame = Key->GetFrame();
    if (Next ? Frame < Best : Frame > Best) Best = Frame;
  }
  IAnimationController* Controller = FValues.front().Animated->GetController();
  // When no value has a key in that direction, Best is still its start value: the negative one
  // fails the first test and the positive one lies beyond the frame count, so the current frame
  // stays. Frames count from 1 here.
  if (Best > 0 && Best <= Controller->GetFrameCount()) Controller->SetCurrentFrame(Best);
}

// Sets or removes the key on all animated values inside one update of the first value's
// controller. The update is closed on an exception too, or the controller would be left with it
// open.
void TAnimationAdapter::SetKeyFrame(bool Value) {
  if (!FState.Contains(ssAnimatable)) return;
  IAnimationController* Controller = FValues.front().Animated->GetController();
  Controller->BeginUpdate();
  try {
    for (const TValueEntry& Entry : FValues)
      if (Entry.Animated != nullptr) Entry.Animated->SetKeyFrame(Value);
  } catch (...) {
    Controller->EndUpdate(std::string());
    throw;
  }
  Controller->EndUpdate(std::string());
}

// One entry per value in list order, with nullptr for a value that is not animated, so the indices
// match those of FValues.
std::vector<IAnimationController*> TAnimationAdapter::ValueControllers() const {
  std::vector<IAnimationController*> Result;
  for (const TValueEntry& Entry : FValues)
    Result.push_back(Entry.Animated != nullptr ? Entry.Animated->GetController() : nullptr);
  return Result;
}

void TAnimationAdapter::SetToDefault() {
  if (FListener != nullptr) FListener->SetToDefault();
}

// --- TAnimationEyedropAdapter --------------------------------------------------------

void TAnimationEyedropAdapter::EndEyedroppingForGood() {
  // The callbacks of the run that ends here find the destroying flag and
  // touch nothing of this adapter.
  FDestroying = true;
  // Stop can call back into this adapter, which is why the flag above has to be set first.
  if (FActive) GetEyedropper()->Stop();
}

// While a run is active the control stands for the single picked value, so the note that the
// stored values differ is held back until the run ends.
TAnimationSubjectState TAnimationEyedropAdapter::GetState() {
  TAnimationSubjectState State = TAnimationAdapter::GetState();
  if (FActive) State.Exclude(ssAmbiguous);
  return State;
}

void TAnimationEyedropAdapter::Refresh() {
  // A re-fill caused by the eyedropper's own listeners while a run starts
  // must not end the run being started.
  if (FStarting || !FActive) return;
  // Stop reports back through the derived class's Picked. With this flag set, that callback still
  // updates the run's flags and the controls' mode but goes no further; the derived Refresh binds
  // the controls itself right after this returns.
  FStopping = true;
  try {
    GetEyedropper()->Stop();
  } catch (...) {
    FStopping = false;
    throw;
  }
  FStopping = false;
}

// Unlike Refresh this leaves FStopping off, so the closing callback runs in full and binds the
// controls again, bringing them back from the tracked value to the stored one.
void TAnimationEyedropAdapter::StopActiveEyedropping() {
  if (FActive) GetEyedropper()->Stop();
}

// The mode is stored before Start runs, because a callback during the start already passes FMode
// on to the controls. FStarting is cleared on both ways out; if it stayed set, later refills would
// no longer end a run.
template <class TStart>
void TAnimationEyedropAdapter::StartEyedropping(TControlEyedropMode Mode, TStart Start) {
  FMode = Mode;
  FStarting = true;
  try {
    Start();
  } catch (...) {
    FStarting = false;
    throw;
  }
  FStarting = false;
}

// Each Picked calls this first and goes on only when it returns true. eaTrack makes the run active
// and tracking, eaDefault active only, so the stored value is shown, and other actions such as
// eaClick clear both. That order lets a click write its value: WriteValues would ignore it while
// FActive is still set.
bool TAnimationEyedropAdapter::EyedropActionStarts(TEyedropAction Action) {
  if (FDestroying) return false;
  FActive = Action == eaDefault || Action == eaTrack;
  FTracking = Action == eaTrack;
  TellControlsMode(FActive ? FMode : ceOff);
  return !FStopping;
}

template <class TValue, class TSetter>
void TAnimationEyedropAdapter::WriteValues(TSetter Set) {
  // The controls' edits during eyedropping are ignored: the eyedropper
  // writes the picked value at its click, after the run ended.
  if (FActive) return;
  // No caption of its own: the step is named by what the values' changes
  // reported, however many layers they belong to.
  InValuesUpdate(ValueControllers(), std::string(), [&] {
    for (int32_t I = 0; I < GetValueCount(); ++I) Set(ValueAt<TValue>(I));
  });
}

// Controls that do not support eyedropping, and a null control, fail the cast and are left alone.
void TAnimationEyedropAdapter::TellEyedropControl(IAnimationControl* Control, TControlEyedropMode Mode) {
  if (auto* Eyedrop = dynamic_cast<IAnimationEyedropControl*>(Control)) Eyedrop->SetEyedropMode(Mode);
}

// --- TAnimationOrdinalAdapter --------------------------------------------------------

void TAnimationOrdinalAdapter::AddValue(IOrdinalValue* Value, TAdapterOptions Options, int32_t Offset) {
  // One offset serves the whole adapter: the last call's offset applies to all values, so values
  // added together should share it.
  FOffset = Offset;
  AddTypedValue(Value, Options);
}

std::string TAnimationOrdinalAdapter::GetText() {
  if (!HasValues()) return std::string();
  // With offset 10 a stored 15 shows as 5 and a stored 8 as 0. SetText adds the offset back, so
  // entering 5 stores 15.
  int32_t V = IsTracking() ? FTrackedValue : ValueAt<IOrdinalValue>(0)->GetValue();
  // A positive offset shows the values above it counted from it, and
  // every other value as 0; no offset shows every value as it is.
  if (FOffset > 0) V = FOffset < V ? V - FOffset : 0;
  return IntToStr(V);
}

bool TAnimationOrdinalAdapter::IsValidText(const std::string& Text) {
  int32_t Value = 0;
  if (!HasValues() || !OffsetTextToValue(Text, FOffset, Value)) return false;
  // The range is checked on the first value only, after adding the offset, although SetText writes
  // to all of them.
  return ValueAt<IOrdinalValue>(0)->IsValidValue(Value);
}

void TAnimationOrdinalAdapter::SetText(const std::string& Text) {
  // Wraps like the design's integer sum where a text beyond the range
  // could come (valid controls ask IsValidText first).
  const int32_t Value = static_cast<int32_t>(int64_t(StrToInt(Text)) + FOffset);
  WriteValues<IOrdinalValue>([Value](IOrdinalValue* V) { V->SetValue(Value); });
}

void TAnimationOrdinalAdapter::StartExplore() {
  StartEyedropping(ceExplore, [this] {
    GetEyedropper()->ExploreInteger(TEyedropIntegerEvent(this, &TAnimationOrdinalAdapter::Picked), nullptr,
                                    HasValues() ? ValueAt<IOrdinalValue>(0) : nullptr);
  });
}

void TAnimationOrdinalAdapter::StartEyedropper() {
  StartEyedropping(ceEyedropper, [this] {
    GetEyedropper()->EyedropInteger(TEyedropIntegerEvent(this, &TAnimationOrdinalAdapter::Picked), nullptr,
                                    HasValues() ? ValueAt<IOrdinalValue>(0) : nullptr);
  });
}

void TAnimationOrdinalAdapter::BindControls() {
  // The same adapter is handed over again after every refill and eyedropper step; no other call
  // here tells the control that its text or state has changed.
  if (FControl != nullptr) FControl->SetAdapter(SharedAs<IAnimationScalarSubject>(this));
}

// The base call comes first so that a running eyedropper has ended, and its tracking flag is
// cleared, before the control is bound and reads the text.
void TAnimationOrdinalAdapter::Refresh() {
  TAnimationEyedropAdapter::Refresh();
  BindControls();
  EnableCompanion(FCompanion, HasValues());
}

bool TAnimationOrdinalAdapter::AreValuesDifferent() {
  const int32_t First = ValueAt<IOrdinalValue>(0)->GetValue();
  for (int32_t I = 1; I < GetValueCount(); ++I)
    if (ValueAt<IOrdinalValue>(I)->GetValue() != First) return true;
  return false;
}

void TAnimationOrdinalAdapter::TellControlsMode(TControlEyedropMode Mode) { TellEyedropControl(FControl, Mode); }

void TAnimationOrdinalAdapter::Picked(TEyedropAction Action, int32_t Value, void* /*Data*/) {
  if (!EyedropActionStarts(Action)) return;
  if (Action == eaTrack) FTrackedValue = Value;
  BindControls();
  // The picked integer as it is: the offset is only the control's view.
  if (Action == eaClick) WriteValues<IOrdinalValue>([Value](IOrdinalValue* V) { V->SetValue(Value); });
}

// --- TAnimationFloatAdapter ----------------------------------------------------------

std::string TAnimationFloatAdapter::GetText() {
  if (!HasValues()) return std::string();
  return IsTracking() ? FTrackedText : ValueAt<IFloatValue>(0)->GetText();
}

bool TAnimationFloatAdapter::IsValidText(const std::string& Text) {
  return HasValues() && ValueAt<IFloatValue>(0)->IsValidText(Text);
}

void TAnimationFloatAdapter::SetText(const std::string& Text) {
  WriteValues<IFloatValue>([&Text](IFloatValue* V) { V->SetText(Text); });
}

void TAnimationFloatAdapter::StartExplore() {
  StartEyedropping(ceExplore, [this] {
    GetEyedropper()->ExploreFloat(TEyedropFloatEvent(this, &TAnimationFloatAdapter::Picked), nullptr,
                                  HasValues() ? ValueAt<IFloatValue>(0) : nullptr);
  });
}

void TAnimationFloatAdapter::StartEyedropper() {
  StartEyedropping(ceEyedropper, [this] {
    GetEyedropper()->EyedropFloat(TEyedropFloatEvent(this, &TAnimationFloatAdapter::Picked), nullptr,
                                  HasValues() ? ValueAt<IFloatValue>(0) : nullptr);
  });
}

void TAnimationFloatAdapter::BindControls() {
  if (FControl != nullptr) FControl->SetAdapter(SharedAs<IAnimationScalarSubject>(this));
}

void TAnimationFloatAdapter::Refresh() {
  TAnimationEyedropAdapter::Refresh();
  BindControls();
  EnableCompanion(FCompanion, HasValues());
}

// Compares the texts, so values that differ only beyond what their text shows count as equal.
bool TAnimationFloatAdapter::AreValuesDifferent() {
  const std::string First = ValueAt<IFloatValue>(0)->GetText();
  for (int32_t I = 1; I < GetValueCount(); ++I)
    if (ValueAt<IFloatValue>(I)->GetText() != First) return true;
  return false;
}

void TAnimationFloatAdapter::TellControlsMode(TControlEyedropMode Mode) { TellEyedropControl(FControl, Mode); }

void TAnimationFloatAdapter::Picked(TEyedropAction Action, IFloatValue* Value, void* /*Data*/) {
  if (!EyedropActionStarts(Action)) return;
  // The text is copied for the same reason as below: GetText is called by the controls after the
  // picked object may be gone.
  if (Action == eaTrack && Value != nullptr) FTrackedText = Value->GetText();
  BindControls();
  if (Action == eaClick && Value != nullptr) {
    // The value object lives only during this call: its text is taken now.
    const std::string Text = Value->GetText();
    WriteValues<IFloatValue>([&Text](IFloatValue* V) { V->SetText(Text); });
  }
}

// --- TAnimationComplexAdapter --------------------------------------------------------

std::string TAnimationComplexAdapter::GetImagText() {
  if (!HasValues()) return std::string();
  return IsTracking() ? FTrackedImagText : ValueAt<IComplexValue>(0)->GetImagText();
}

std::string TAnimationComplexAdapter::GetRealText() {
  if (!HasValues()) return std::string();
  return IsTracking() ? FTrackedRealText : ValueAt<IComplexValue>(0)->GetRealText();
}

bool TAnimationComplexAdapter::IsValidImagText(const std::string& Text) {
  return HasValues() && ValueAt<IComplexValue>(0)->IsValidImagText(Text);
}

bool TAnimationComplexAdapter::IsValidRealText(const std::string& Text) {
  return HasValues() && ValueAt<IComplexValue>(0)->IsValidRealText(Text);
}

void TAnimationComplexAdapter::SetImagText(const std::string& Text) {
  WriteValues<IComplexValue>([&Text](IComplexValue* V) { V->SetImagText(Text); });
}

void TAnimationComplexAdapter::SetRealText(const std::string& Text) {
  WriteValues<IComplexValue>([&Text](IComplexValue* V) { V->SetRealText(Text); });
}

// Writes both parts in one update, whereas setting them one after the other would make two.
void TAnimationComplexAdapter::SetText(const std::string& RealText, const std::string& ImagText) {
  WriteValues<IComplexValue>([&](IComplexValue* V) { V->SetText(RealText, ImagText); });
}

void TAnimationComplexAdapter::StartExplore() {
  StartEyedropping(ceExplore, [this] {
    GetEyedropper()->ExploreComplex(TEyedropComplexEvent(this, &TAnimationComplexAdapter::Picked), nullptr,
                                    HasValues() ? ValueAt<IComplexValue>(0) : nullptr);
  });
}

void TAnimationComplexAdapter::StartEyedropper() {
  StartEyedropping(ceEyedropper, [this] {
    GetEyedropper()->EyedropComplex(TEyedropComplexEvent(this, &TAnimationComplexAdapter::Picked), nullptr,
                                    HasValues() ? ValueAt<IComplexValue>(0) : nullptr);
  });
}

void TAnimationComplexAdapter::BindControls() {
  if (FRealControl != nullptr) FRealControl->SetAdapter(SharedAs<IAnimationComplexSubject>(this));
  if (FImagControl != nullptr) FImagControl->SetAdapter(SharedAs<IAnimationComplexSubject>(this));
}

void TAnimationComplexAdapter::Refresh() {
  TAnimationEyedropAdapter::Refresh();
  BindControls();
  EnableCompanion(FRealCompanion, HasValues());
  EnableCompanion(FImagCompanion, HasValues());
}

// One differing part is enough: 1 and 2 against 1 and 3 is ambiguous for both controls, as they
// share one state.
bool TAnimationComplexAdapter::AreValuesDifferent() {
  IComplexValue* First = ValueAt<IComplexValue>(0);
  const std::string Real = First->GetRealText(), Imag = First->GetImagText();
  for (int32_t I = 1; I < GetValueCount(); ++I) {
    IComplexValue* Value = ValueAt<IComplexValue>(I);
    if (Value->GetRealText() != Real || Value->GetImagText() != Imag) return true;
  }
  return false;
}

void TAnimationComplexAdapter::TellControlsMode(TControlEyedropMode Mode) {
  TellEyedropControl(FRealControl, Mode);
  TellEyedropControl(FImagControl, Mode);
}

void TAnimationComplexAdapter::Picked(TEyedropAction Action, IComplexValue* Value, void* /*Data*/) {
  if (!EyedropActionStarts(Action)) return;
  if (Action == eaTrack && Value != nullptr) {
    FTrackedRealText = Value->GetRealText();
    FTrackedImagText = Value->GetImagText();
  }
  BindControls();
  if (Action == eaClick && Value != nullptr) {
    const std::string Real = Value->GetRealText(), Imag = Value->GetImagText();
    WriteValues<IComplexValue>([&](IComplexValue* V) { V->SetText(Real, Imag); });
  }
}

// --- TAnimationColorAdapter ----------------------------------------------------------

TColor TAnimationColorAdapter::GetColor() {
  if (!HasValues()) return 0;
  return IsTracking() ? FTrackedColor : AlphaColorToColor(ValueAt<IColorValue>(0)->GetValue());
}

int32_t TAnimationColorAdapter::GetOpacity() {
  if (!HasValues()) return 0;
  // A picked colour carries no opacity, so it shows as fully opaque while tracking, matching the
  // 255 that Picked writes on a click.
  return IsTracking() ? 255 : GetAlphaValue(ValueAt<IColorValue>(0)->GetValue());
}

void TAnimationColorAdapter::SetColor(TColor Color, int32_t Opacity) {
  const TAlphaColor Value = MakeAlphaColor(Color, static_cast<uint8_t>(Opacity));
  WriteValues<IColorValue>([Value](IColorValue* V) { V->SetValue(Value); });
}

void TAnimationColorAdapter::StartEyedropper() {
  StartEyedropping(ceEyedropper, [this] {
    GetEyedropper()->EyedropColor(TEyedropColorEvent(this, &TAnimationColorAdapter::Picked), nullptr);
  });
}

void TAnimationColorAdapter::BindControls() {
  if (FControl != nullptr) FControl->SetAdapter(SharedAs<IAnimationColorSubject>(this));
}

void TAnimationColorAdapter::Refresh() {
  TAnimationEyedropAdapter::Refresh();
  BindControls();
  EnableCompanion(FCompanion, HasValues());
}

bool TAnimationColorAdapter::AreValuesDifferent() {
  const uint32_t First = ValueAt<IColorValue>(0)->GetValue();
  for (int32_t I = 1; I < GetValueCount(); ++I)
    if (!SameColor(ValueAt<IColorValue>(I)->GetValue(), First)) return true;
  return false;
}

// The colour control is told twice: its mode if it supports eyedropping, and a plain on or off in
// any case.
void TAnimationColorAdapter::TellControlsMode(TControlEyedropMode Mode) {
  TellEyedropControl(FControl, Mode);
  if (FControl != nullptr) FControl->SetEyedropping(Mode != ceOff);
}

void TAnimationColorAdapter::Picked(TEyedropAction Action, TColor Color, void* /*Data*/) {
  if (!EyedropActionStarts(Action)) return;
  FTrackedColor = Color;
  BindControls();
  if (Action == eaClick) {
    const TAlphaColor Value = MakeAlphaColor(Color, 255);
    WriteValues<IColorValue>([Value](IColorValue* V) { V->SetValue(Value); });
  }
}

// --- TAnimationOrdinalDirectAdapter --------------------------------------------------

void TAnimationOrdinalDirectAdapter::BeginUpdate() {
  // Clearing at the outermost begin means that an update without AddValue leaves the control empty
  // and its companion disabled.
  if (FUpdateCount == 0) Clear();
  ++FUpdateCount;
}

void TAnimationOrdinalDirectAdapter::EndUpdate() {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  if (--FUpdateCount > 0) return;
  BindControls();
  EnableCompanion(FCompanion, FHasValue);
}

void TAnimationOrdinalDirectAdapter::Clear() {
  FAmbiguous = false;
  FHasValue = false;
  FValue = 0;
}

void TAnimationOrdinalDirectAdapter::AddValue(int32_t Value) {
  if (FUpdateCount == 0) {
    BeginUpdate();
    AddValue(Value);
    EndUpdate();
    return;
  }
  // The first value is the one shown; later ones can only mark it ambiguous. Adding 3, 3 and 5
  // shows 3 as ambiguous.
  if (!FHasValue) {
    FHasValue = true;
    FValue = Value;
  } else if (Value != FValue) {
    FAmbiguous = true;
  }
}

TAnimationSubjectState TAnimationOrdinalDirectAdapter::GetState() {
  TAnimationSubjectState State;
  if (FAmbiguous) State.Include(ssAmbiguous);
  if (FHasValue) State.Include(ssEnabled);
  return State;
}

std::string TAnimationOrdinalDirectAdapter::GetText() { return FHasValue ? IntToStr(FValue) : std::string(); }

bool TAnimationOrdinalDirectAdapter::IsValidText(const std::string& Text) {
  int32_t N = 0;
  return TryStrToInt(Text, N) && FMin <= N && N <= FMax;
}

// The new number goes only to the callback. FValue stays as it was until the owner fills the
// adapter again, and the range is not checked here, so callers ask IsValidText first.
void TAnimationOrdinalDirectAdapter::SetText(const std::string& Text) {
  const int32_t Value = StrToInt(Text);
  if (FCallback) FCallback(this, Value);
}

void TAnimationOrdinalDirectAdapter::BindControls() {
  // The pointer handed over shares ownership with the adapter itself. This needs an adapter
  // already held by a shared pointer, so binding cannot be done in its constructor.
  if (FControl != nullptr)
    FControl->SetAdapter(std::shared_ptr<IAnimationScalarSubject>(shared_from_this(), this));
}

// --- TAnimationAdapterGroup ----------------------------------------------------------

void TAnimationAdapterGroup::BeginUpdate() {
  // A copy: an adapter's refresh may change the group.
  const auto Adapters = FAdapters;
  for (const auto& Adapter : Adapters) Adapter->BeginUpdate();
}

// The members must be the same as at BeginUpdate: an adapter added in between would be closed
// without having been opened, and one removed in between would stay open.
void TAnimationAdapterGroup::EndUpdate() {
  const auto Adapters = FAdapters;
  for (const auto& Adapter : Adapters) Adapter->EndUpdate();
}

void TAnimationAdapterGroup::Add(std::shared_ptr<IAnimationAdapter> Adapter) {
  FAdapters.push_back(std::move(Adapter));
}

// Compares by identity and removes the first match only; an adapter that is not in the group is
// ignored. The return must follow the erase, which invalidates the iterator.
void TAnimationAdapterGroup::Remove(IAnimationAdapter* Adapter) {
  for (auto It = FAdapters.begin(); It != FAdapters.end(); ++It)
    if (It->get() == Adapter) {
      FAdapters.erase(It);
      return;
    }
}

// --- factories -------------------------------------------------------------------------

void NewAdapterGroup(std::shared_ptr<IAnimationAdapterGroup>& Group) {
  Group = std::make_shared<TAnimationAdapterGroup>();
  CurrentAdapterGroup() = Group;
}

// Passing nullptr makes later adapters join no group. Together with the getter below, a caller can
// keep the current group and restore it afterwards.
void SetCurrentAdapterGroup(std::shared_ptr<IAnimationAdapterGroup> Group) {
  CurrentAdapterGroup() = std::move(Group);
}

std::shared_ptr<IAnimationAdapterGroup> GetCurrentAdapterGroup() { return CurrentAdapterGroup(); }

namespace {

// Shares the adapter first: its controls hold it counted from the binding.
template <class TInterface, class TAdapter>
void PublishAdapter(std::shared_ptr<TInterface>& Out, std::shared_ptr<TAdapter> Adapter) {
  // Out is assigned last because the move empties Adapter, which the two calls before still need.
  Adapter->BindControls();
  JoinCurrentGroup(Adapter);
  Out = std::move(Adapter);
}

}  // namespace

void NewOrdinalAdapter(std::shared_ptr<IAnimationOrdinalAdapter>& Adapter, IAnimationScalarControl* Control,
                       TControl* Companion) {
  PublishAdapter(Adapter, std::make_shared<TAnimationOrdinalAdapter>(Control, Companion));
}

void NewFloatAdapter(std::shared_ptr<IAnimationFloatAdapter>& Adapter, IAnimationScalarControl* Control,
                     TControl* Companion) {
  PublishAdapter(Adapter, std::make_shared<TAnimationFloatAdapter>(Control, Companion));
}

void NewComplexAdapter(std::shared_ptr<IAnimationComplexAdapter>& Adapter, IAnimationComplexControl* RealControl,
                       IAnimationComplexControl* ImagControl, TControl* RealCompanion, TControl* ImagCompanion) {
  PublishAdapter(Adapter,
                 std::make_shared<TAnimationComplexAdapter>(RealControl, ImagControl, RealCompanion, ImagCompanion));
}

void NewColorAdapter(std::shared_ptr<IAnimationColorAdapter>& Adapter, IAnimationColorControl* Control,
                     TControl* Companion) {
  PublishAdapter(Adapter, std::make_shared<TAnimationColorAdapter>(Control, Companion));
}

void NewOrdinalDirectAdapter(std::shared_ptr<IAnimationOrdinalDirectAdapter>& Adapter,
                             IAnimationScalarControl* Control, TControl* Companion,
                             const TAnimationOrdinalDirectCallback& Callback, int32_t Min, int32_t Max) {
  PublishAdapter(Adapter, std::make_shared<TAnimationOrdinalDirectAdapter>(Control, Companion, Callback, Min, Max));
}
