/*
 * Edits a complex value through its keys and works out the value for the current frame from them.
 * The setters of both the value and its keys end in a two-part SetText, where one invalid part
 * stops the whole change. The value's SetText passes the new texts to one key or shifts the listed
 * keys; after construction, FReal and FImag of the value change in StoreValue, which the
 * Interpolate methods call. TAnimatedCenter replaces the plain interpolation with one that reads a
 * shared magnification at three frames, and falls back to the plain one when the zoom gives no
 * usable ratio.
 */
#include "animation/AnimComplex.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimClassesInterpolate.h"
#include "general/CommonUtils.h"
#include "general/HugeMath.h"

// Text must not be the same string as RealText, which is written before the imaginary part is cut
// out. A second slash stays in the imaginary part: "1/2/3" gives "1" and "2/3".
void SplitComplexText(const std::string& Text, std::string& RealText, std::string& ImagText) {
  const size_t Slash = Text.find('/');
  if (Slash == std::string::npos) {
    RealText = Text;
    ImagText = "0";
  } else {
    RealText = Text.substr(0, Slash);
    ImagText = Text.substr(Slash + 1);
  }
}

// ---------------------------------------------------------------------------
// TComplexAnimationKey

TComplexAnimationKey::TComplexAnimationKey(TAnimatedComplex* Owner)
    : TAnimationKey(Owner), FComplexOwner(Owner) {
  // FComplexOwner must be set by now, because InitValue reads the starting texts through it.
  InitValue();
}

std::string TComplexAnimationKey::GetValueText() { return FReal + "/" + FImag; }

void TComplexAnimationKey::SetValueText(const std::string& Text) {
  std::string R, I;
  SplitComplexText(Text, R, I);
  SetText(R, I);
}

// A new key takes over the texts its owner holds at that moment. The copy skips SetText, so it is
// neither tested nor reported through KeyChanged.
void TComplexAnimationKey::InitValue() {
  FReal = FComplexOwner->GetRealText();
  FImag = FComplexOwner->GetImagText();
}

long double TComplexAnimationKey::GetImag() { return StrToExtended(FImag); }

// The conversion rounds to long double; code that needs the deep digits has to use the text
// getters.
long double TComplexAnimationKey::GetReal() { return StrToExtended(FReal); }

bool TComplexAnimationKey::IsValidImagText(const std::string& T) {
  return FComplexOwner->IsValidImagText(T);
}

bool TComplexAnimationKey::IsValidRealText(const std::string& T) {
  return FComplexOwner->IsValidRealText(T);
}

void TComplexAnimationKey::SetImag(long double X) { SetImagText(ExtendedToStr(X)); }

void TComplexAnimationKey::SetReal(long double X) { SetRealText(ExtendedToStr(X)); }

// Both parts are tested before either is stored, so a bad imaginary text cannot leave a new real
// part behind. KeyChanged comes last, when the owner can already read the finished pair from this
// key.
void TComplexAnimationKey::SetText(const std::string& RealText, const std::string& ImagText) {
  if (RealText == FReal && ImagText == FImag) return;
  if (!IsValidRealText(RealText) || !IsValidImagText(ImagText)) return;
  FReal = RealText;
  FImag = ImagText;
  GetOwner()->KeyChanged(nullptr);
}

// ---------------------------------------------------------------------------
// TAnimatedComplex

TAnimatedComplex::TAnimatedComplex(IAnimationOwner* Owner, const std::string& RealText,
                                   const std::string& ImagText, TAnimatedOptions Options,
                                   long double MinReal, long double MinImag,
                                   long double MaxReal, long double MaxImag)
    : TAnimatedFloatBase(Owner, Options),
      FMaxImag(MaxImag),
      FMaxReal(MaxReal),
      FMinImag(MinImag),
      FMinReal(MinReal),
      FImag(ImagText),
      FReal(RealText) {
  // The texts are stored untested. Virtual calls made from Initialize stay in this class even when
  // a TAnimatedCenter is being built, since its part does not exist yet.
  Initialize();
}

std::unique_ptr<TAnimationKey> TAnimatedComplex::CreateKey() {
  return std::make_unique<TComplexAnimationKey>(this);
}

void TAnimatedComplex::SetValueText(const std::string& Text) {
  std::string R, I;
  SplitComplexText(Text, R, I);
  SetText(R, I);
}

long double TAnimatedComplex::GetImag() { return StrToExtended(FImag); }

long double TAnimatedComplex::GetReal() { return StrToExtended(FReal); }

bool TAnimatedComplex::IsValidImagText(const std::string& T) {
  return IsValidNumber(T, FMinImag, FMaxImag);
}

bool TAnimatedComplex::IsValidRealText(const std::string& T) {
  return IsValidNumber(T, FMinReal, FMaxReal);
}

void TAnimatedComplex::SetImag(long double X) { SetImagText(ExtendedToStr(X)); }

void TAnimatedComplex::SetReal(long double X) { SetRealText(ExtendedToStr(X)); }

// Sets the value by changing keys, without writing FReal or FImag here. A single-part setter
// passes the other member in by reference, so that part counts as unchanged and its offset is
// taken between two equal texts.
void TAnimatedComplex::SetText(const std::string& RealText, const std::string& ImagText) {
  // Called before the comparison, so it also runs when the texts turn out to be the same.
  ValueChanging();
  if (RealText == FReal && ImagText == FImag) return;
  TAnimationKey* Key = BeginEdit();
  FinishEdit([&] {
    // With a key from BeginEdit, that key alone receives both texts and does its own validity
    // test. Without one, the change is spread over the listed keys below.
    if (Key != nullptr) {
      static_cast<TComplexAnimationKey*>(Key)->SetText(RealText, ImagText);
      return;
    }
    if (!IsValidRealText(RealText) || !IsValidImagText(ImagText)) return;
    std::string RealScale, RealOffset, ImagScale, ImagOffset;
    // The shift is worked out once, before a key changes, so the keys get the same one even if
    // FReal is recomputed during the loop. Moving the real part from 1 to 3 takes a key at 5 to 7.
    GetHugeOffset(GetExponential(), FReal, RealText, RealScale, RealOffset);
    GetHugeOffset(GetExponential(), FImag, ImagText, ImagScale, ImagOffset);
    for (int32_t I = 0; I < GetKeyCount(); ++I) {
      auto* K = static_cast<TComplexAnimationKey*>(GetListedKey(I));
      // Each key tests its shifted texts itself; one that would leave the bounds keeps its old
      // pair while the others move.
      K->SetText(ApplyHugeOffset(K->GetRealText(), RealScale, RealOffset),
                 ApplyHugeOffset(K->GetImagText(), ImagScale, ImagOffset));
    }
  });
}

void TAnimatedComplex::StoreValue(std::string RealText, std::string ImagText) {
  if (RealText == FReal && ImagText == FImag) return;
  FReal = std::move(RealText);
  FImag = std::move(ImagText);
  // Announced after both members are in place, so a listener reading the value sees a matching
  // pair.
  ValueChanged();
}

namespace {

// A neighbor missing from the search becomes an empty text. The cast relies on the keys having
// come from CreateKey of a complex value.
std::string RealTextOf(IAnimationKey* Key) {
  return Key != nullptr ? static_cast<TComplexAnimationKey*>(Key)->GetRealText() : std::string();
}

std::string ImagTextOf(IAnimationKey* Key) {
  return Key != nullptr ? static_cast<TComplexAnimationKey*>(Key)->GetImagText() : std::string();
}

}  // namespace

void TAnimatedComplex::Interpolate(const TAnimationKeySearch& Search) {
  const TAnimationKeySearch& S = Search;
  // The two parts are interpolated independently but from the same search, so they stand at the
  // same point between the keys.
  std::string R = InterpolateFloatText(S, GetExponential(), RealTextOf(S.Key0), RealTextOf(S.Key1),
                                       RealTextOf(S.Key2), RealTextOf(S.Key3));
  std::string I = InterpolateFloatText(S, GetExponential(), ImagTextOf(S.Key0), ImagTextOf(S.Key1),
                                       ImagTextOf(S.Key2), ImagTextOf(S.Key3));
  StoreValue(std::move(R), std::move(I));
}

// ---------------------------------------------------------------------------
// TAnimatedCenter

TAnimatedCenter::TAnimatedCenter(IAnimationOwner* Owner,
                                 std::shared_ptr<IAnimatedFloatValue> Magnification)
    : TAnimatedComplex(Owner, "0", "0", TAnimatedOptions(), 0, 0, 0, 0),
      FMagnification(std::move(Magnification)) {}

// Moves the center from Key1 to Key2 by a weight taken from the zoom instead of from time. Key1 is
// used without a null test, so a search that has Key2 must have Key1 too.
void TAnimatedCenter::Interpolate(const TAnimationKeySearch& Search) {
  const TAnimationKeySearch& S = Search;
  if (S.Key2 == nullptr || FMagnification == nullptr) {
    TAnimatedComplex::Interpolate(S);
    return;
  }
  // GetTextAtFrame works from the magnification's keys, so the result does not depend on whether
  // the magnification has already stored its value for the current frame.
  const long double Z1 = StrToExtended(FMagnification->GetTextAtFrame(S.Key1->GetFrame()));
  const long double Z2 = StrToExtended(FMagnification->GetTextAtFrame(S.Key2->GetFrame()));
  // Written as a negated condition so that NaN also takes the plain path. Equal magnifications are
  // excluded because log(Z2 / Z1) would be zero and is a divisor below.
  if (!(Z1 > 0 && Z2 > 0 && Z1 != Z2)) {
    TAnimatedComplex::Interpolate(S);
    return;
  }
  const long double Zc =
      StrToExtended(FMagnification->GetTextAtFrame(GetController()->GetCurrentFrame()));
  // How far the zoom has come on a logarithmic scale, and how much of the
  // distance between the centers the current view still spans.
  const long double Progress = std::log(Zc / Z1) / std::log(Z2 / Z1);
  const long double Q = std::min(Z1, Zc) / std::max(Z1, Zc);
  // Q is at most 1, so it can decide the scale only when both key magnifications are below 1. Keys
  // at 1 and 100 give a Scale of 2 and 8 Digits.
  const long double Scale = std::log10(std::max(Q, std::max(Z1, Z2)));
  // A magnification that leaves the positive finite numbers gives the zoom
  // no meaning; the center then follows its own keys.
  if (!std::isfinite(Progress) || !std::isfinite(Q) || !std::isfinite(Scale)) {
    TAnimatedComplex::Interpolate(S);
    return;
  }
  const long double Rounded = std::nearbyint(std::clamp<long double>(Scale, -100000, 100000));
  const int32_t Digits = static_cast<int32_t>(Rounded) + 6;

  THugeFloatMath W(Digits), Factor(Digits), One(Digits, 1), First(Digits), Second(Digits);
  // w = (s - 1) * q + 1
  W.SetExtended(Progress);
  W.Sub(One);
  Factor.SetExtended(Q);
  W.Mul(Factor);
  W.Add(One);

  // Returns A + (B - A) * W. First and Second are scratch numbers that each call overwrites, while
  // W has to stay untouched between the two calls.
  auto Along = [&](const std::string& A, const std::string& B) {
    First.SetText(A);
    Second.SetText(B);
    Second.Sub(First);
    Second.Mul(W);
    Second.Add(First);
    return Second.GetText();
  };
  auto* K1 = static_cast<TComplexAnimationKey*>(S.Key1);
  auto* K2 = static_cast<TComplexAnimationKey*>(S.Key2);
  std::string R = Along(K1->GetRealText(), K2->GetRealText());
  std::string I = Along(K1->GetImagText(), K2->GetImagText());
  StoreValue(std::move(R), std::move(I));
}

// ---------------------------------------------------------------------------
// Factories

void CreateAnimatedComplex(std::shared_ptr<IComplexValue>& Value, IAnimationOwner* Owner,
                           const std::string& RealText, const std::string& ImagText,
                           TAnimatedOptions Options, long double MinReal, long double MinImag,
                           long double MaxReal, long double MaxImag) {
  Value = std::make_shared<TAnimatedComplex>(Owner, RealText, ImagText, Options, MinReal, MinImag,
                                             MaxReal, MaxImag);
}

void CreateAnimatedComplexValue(std::shared_ptr<IComplexValue>& Value, IAnimationOwner* Owner,
                                TAnimatedOptions Options, long double Real, long double Imag,
                                long double MinReal, long double MinImag, long double MaxReal,
                                long double MaxImag) {
  // The defaults pass through long double here; a start value with more digits has to go to
  // CreateAnimatedComplex as text.
  CreateAnimatedComplex(Value, Owner, ExtendedToStr(Real), ExtendedToStr(Imag), Options, MinReal,
                        MinImag, MaxReal, MaxImag);
}

void CreateAnimatedCenter(std::shared_ptr<IComplexValue>& Value, IAnimationOwner* Owner,
                          std::shared_ptr<IAnimatedFloatValue> Magnification) {
  // The center shares ownership of the magnification, which therefore lives at least as long as
  // the center does.
  Value = std::make_shared<TAnimatedCenter>(Owner, std::move(Magnification));
}
