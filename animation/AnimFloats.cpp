/*
 * Holds a real value as text and computes it from the keys around a frame. Edits go to the keys,
 * which test and store them; the value's own text follows in Interpolate, which announces a change
 * if the text differs. GetTextAtFrame takes the same path through TextOf but stores nothing, so
 * other values can ask about frames that are not current. IsValidNumber is the shared test behind
 * both the real and the complex kinds.
 */
#include "animation/AnimFloats.h"

#include "animation/AnimClassesInterpolate.h"
#include "general/CommonUtils.h"

bool TAnimatedFloatBase::IsValidNumber(const std::string& Text, long double Low,
                                       long double High) const {
  if (!IsFloatText(Text)) return false;
  // Without bounds the text is not converted at all, so a number that StrToExtended would refuse
  // is still accepted here.
  if (!FOptions.Contains(aoMinValid) && !FOptions.Contains(aoMaxValid)) return true;
  long double X = 0;
  try {
    X = StrToExtended(Text);
  } catch (const EConvertError&) {
    return false;
  }
  if (FOptions.Contains(aoMinValid)) {
    // The exclusive option matters only together with aoMinValid: with Low at 0, "0" passes
    // without it and fails with it. NaN fails either comparison.
    const bool Above = FOptions.Contains(aoMinExclusive) ? X > Low : X >= Low;
    if (!Above) return false;
  }
  if (FOptions.Contains(aoMaxValid)) {
    const bool Below = FOptions.Contains(aoMaxExclusive) ? X < High : X <= High;
    if (!Below) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TFloatAnimationKey

TFloatAnimationKey::TFloatAnimationKey(TAnimatedFloat* Owner)
    : TAnimationKey(Owner), FFloatOwner(Owner) {
  InitValue();
}

// A new key starts with the text its owner holds at that moment, without a validity test or a
// KeyChanged call.
void TFloatAnimationKey::InitValue() { FValue = FFloatOwner->GetText(); }

long double TFloatAnimationKey::GetValue() { return StrToExtended(FValue); }

bool TFloatAnimationKey::IsValidText(const std::string& T) { return FFloatOwner->IsValidText(T); }

void TFloatAnimationKey::SetValue(long double X) { SetText(ExtendedToStr(X)); }

void TFloatAnimationKey::SetText(const std::string& T) {
  // An invalid text is dropped silently; callers that need to know must ask IsValidText first.
  if (T == FValue || !IsValidText(T)) return;
  FValue = T;
  GetOwner()->KeyChanged(nullptr);
}

// ---------------------------------------------------------------------------
// TAnimatedFloat

TAnimatedFloat::TAnimatedFloat(IAnimationOwner* Owner, const std::string& Text,
                               TAnimatedOptions Options, long double Minimum,
                               long double Maximum)
    : TAnimatedFloatBase(Owner, Options), FMaximum(Maximum), FMinimum(Minimum), FValue(Text) {
  Initialize();
  SetExponential(Options.Contains(aoExponential));
}

std::unique_ptr<TAnimationKey> TAnimatedFloat::CreateKey() {
  return std::make_unique<TFloatAnimationKey>(this);
}

long double TAnimatedFloat::GetValue() { return StrToExtended(FValue); }

bool TAnimatedFloat::IsValidText(const std::string& T) {
  return IsValidNumber(T, FMinimum, FMaximum);
}

void TAnimatedFloat::SetValue(long double X) { SetText(ExtendedToStr(X)); }

// Changes keys and leaves FValue to Interpolate. A key returned by BeginEdit takes the new text
// alone; otherwise the listed keys are shifted together.
void TAnimatedFloat::SetText(const std::string& T) {
  ValueChanging();
  if (T == FValue) return;
  TAnimationKey* Key = BeginEdit();
  FinishEdit([&] {
    if (Key != nullptr) {
      static_cast<TFloatAnimationKey*>(Key)->SetText(T);
      return;
    }
    if (!IsValidText(T)) return;
    // Every key moves by the same difference, or the same ratio with the
    // exponential option.
    std::string Scale, Offset;
    // Worked out before the loop, so the keys share one shift even if FValue is recomputed
    // meanwhile. Going from 2 to 6 takes a key at 5 to 9, or to 15 with the exponential option.
    GetHugeOffset(GetExponential(), FValue, T, Scale, Offset);
    for (int32_t I = 0; I < GetKeyCount(); ++I) {
      auto* K = static_cast<TFloatAnimationKey*>(GetListedKey(I));
      // Bounds are tested again for each key: with a maximum of 10, moving the value from 5 to 8
      // leaves a key at 9 where it is, since 12 is refused.
      K->SetText(ApplyHugeOffset(K->GetText(), Scale, Offset));
    }
  });
}

namespace {

// A missing neighbor becomes an empty text. The cast relies on the keys having come from
// TAnimatedFloat::CreateKey.
std::string FloatTextOf(IAnimationKey* Key) {
  return Key != nullptr ? static_cast<TFloatAnimationKey*>(Key)->GetText() : std::string();
}

}  // namespace

std::string TAnimatedFloat::TextOf(const TAnimationKeySearch& Search) {
  return InterpolateFloatText(Search, GetExponential(), FloatTextOf(Search.Key0),
                              FloatTextOf(Search.Key1), FloatTextOf(Search.Key2),
                              FloatTextOf(Search.Key3));
}

void TAnimatedFloat::Interpolate(const TAnimationKeySearch& Search) {
  std::string Text = TextOf(Search);
  // The texts are compared exactly, so "1" and "1.0" count as a change and are announced.
  if (Text == FValue) return;
  FValue = std::move(Text);
  ValueChanged();
}

// Searches the keys afresh for the given frame and leaves FValue alone. TAnimatedCenter relies on
// this to read the magnification at its own key frames.
std::string TAnimatedFloat::GetTextAtFrame(int32_t Frame) {
  TAnimationKeySearch Search;
  FindKeys(Frame, Search);
  return TextOf(Search);
}

// ---------------------------------------------------------------------------
// Factories

void CreateAnimatedFloatFromText(std::shared_ptr<IFloatValue>& Value, IAnimationOwner* Owner,
                                 const std::string& Text, TAnimatedOptions Options,
                                 long double Minimum, long double Maximum) {
  // The text goes in unconverted, so digits beyond long double survive, unlike with
  // CreateAnimatedFloat.
  Value = std::make_shared<TAnimatedFloat>(Owner, Text, Options, Minimum, Maximum);
}

void CreateAnimatedFloat(std::shared_ptr<IFloatValue>& Value, IAnimationOwner* Owner,
                         TAnimatedOptions Options, long double Default, long double Minimum,
                         long double Maximum) {
  Value = std::make_shared<TAnimatedFloat>(Owner, ExtendedToStr(Default), Options, Minimum,
                                           Maximum);
}

void CreateAnimatedFloatValue(std::shared_ptr<IFloatValue>& Value, IAnimationOwner* Owner,
                              TAnimatedOptions Options, long double Default) {
  // The zero bounds count only if Options enables them; aoMinValid alone then gives a value that
  // refuses negative numbers.
  CreateAnimatedFloat(Value, Owner, Options, Default, 0, 0);
}
