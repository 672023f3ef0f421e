#include "ui/UiEyedropperExplore.h"

#include <cmath>
#include <string>

#include "fractal/FracMapping.h"
#include "general/HugeMath.h"
#include "platform/vcl/Controls.h"

namespace {

// Text of a value as held; the values accept number texts only, so a text
// the arbitrary-precision reader refuses does not occur (zero if it did).
void ExploreSetText(THugeFloatBase& Target, const std::string& Text) {
  try {
    Target.SetText(Text);
  } catch (const EHugeError&) {
    Target.Clear();
  }
}

// 10^E, exact for E >= 0 while 2.33 E bits fit the precision (always, up
// to the view's digits).
void ExploreSetPowerOfTen(THugeFloatBase& Target, int32_t E) { Target.SetText("1e" + std::to_string(E)); }

// 10^E compared with X: the sign gives the order.
int32_t ExploreComparePowerOfTen(int32_t E, const THugeFloatMath& X) {
  THugeFloatMath P(X.GetPrecision());
  ExploreSetPowerOfTen(P, E);
  return P.Compare(X);
}

// ceil(log10 X) for a positive X; the 80-bit estimate only picks where the
// exact comparisons start.
int32_t ExploreCeilLog10(const THugeFloatMath& X) {
  int32_t E = static_cast<int32_t>(std::ceil(std::log10(X.GetExtended())));
  while (ExploreComparePowerOfTen(E, X) < 0) ++E;
  while (ExploreComparePowerOfTen(E - 1, X) >= 0) --E;
  return E;
}

// floor(log10 X) for a positive X.
int32_t ExploreFloorLog10(const THugeFloatMath& X) {
  int32_t E = static_cast<int32_t>(std::floor(std::log10(X.GetExtended())));
  while (ExploreComparePowerOfTen(E, X) > 0) --E;
  while (ExploreComparePowerOfTen(E + 1, X) <= 0) ++E;
  return E;
}



}  // namespace

struct TExploreView::TQuantum {
  long double Range = 0;
  int32_t W = 0;
  bool LabelRounding = false;
  int32_t Digits = 0;
  // s = Range / W.
  std::unique_ptr<THugeFloatMath> PixelSize;
  // q and 1 / q; 1 / q is exact while q <= 1 (a power of ten's reciprocal
  // is then an integer the precision holds).
  std::unique_ptr<THugeFloatMath> Quantum;
  std::unique_ptr<THugeFloatMath> Reciprocal;
};

struct TExploreView::TCenterCache {
  std::string ReText;
  std::string ImText;
  int32_t Digits = 0;
  std::unique_ptr<THugeFloatMath> Re;
  std::unique_ptr<THugeFloatMath> Im;
};

TExploreView::TExploreView() = default;

TExploreView::~TExploreView() = default;

int32_t TExploreView::GetDigits() const { return MagnificationToDigits(1.0L / FRange); }

void TExploreView::SetRange(long double Value) {
  if (Value > 0 && std::isfinite(Value)) FRange = Value;
}

void TExploreView::SetValue(const std::string& Re, const std::string& Im) {
  FValue.SetText(Re, Im);
  FCenter.SetText(Re, Im);
}

const TExploreView::TQuantum& TExploreView::QuantumFor(int32_t W, bool LabelRounding, int32_t Digits) {
  if (FQuantum != nullptr && FQuantum->Range == FRange && FQuantum->W == W && FQuantum->LabelRounding == LabelRounding &&
      FQuantum->Digits == Digits)
    return *FQuantum;
  auto Q = std::make_unique<TQuantum>();
  Q->Range = FRange;
  Q->W = W;
  Q->LabelRounding = LabelRounding;
  Q->Digits = Digits;
  Q->PixelSize = std::make_unique<THugeFloatMath>(Digits);
  Q->PixelSize->SetExtended(FRange);
  Q->PixelSize->DivInt(W);
  THugeFloatMath Scaled(*Q->PixelSize);
  if (LabelRounding) {
    Scaled.MulInt(5);
    Scaled.DivInt(2);
  } else {
    Scaled.DivInt(10000);
  }
  const int32_t E = ExploreCeilLog10(Scaled);
  Q->Quantum = std::make_unique<THugeFloatMath>(Digits);
  ExploreSetPowerOfTen(*Q->Quantum, E);
  if (E <= 0) {
    Q->Reciprocal = std::make_unique<THugeFloatMath>(Digits);
    ExploreSetPowerOfTen(*Q->Reciprocal, -E);
  } else {
    Q->Reciprocal = std::make_unique<THugeFloatMath>(*Q->Quantum);
    Q->Reciprocal->Recip();
  }
  FQuantum = std::move(Q);
  return *FQuantum;
}

const TExploreView::TCenterCache& TExploreView::CenterNumbers(int32_t Digits) {
  const std::string Re = FCenter.GetRealText(), Im = FCenter.GetImagText();
  if (FCenterCache != nullptr && FCenterCache->Digits == Digits && FCenterCache->ReText == Re &&
      FCenterCache->ImText == Im)
    return *FCenterCache;
  auto C = std::make_unique<TCenterCache>();
  C->ReText = Re;
  C->ImText = Im;
  C->Digits = Digits;
  C->Re = std::make_unique<THugeFloatMath>(Digits);
  ExploreSetText(*C->Re, Re);
  C->Im = std::make_unique<THugeFloatMath>(Digits);
  ExploreSetText(*C->Im, Im);
  FCenterCache = std::move(C);
  return *FCenterCache;
}

TPoint TExploreView::ValueToPixel(int32_t W, int32_t H) {
  if (W <= 0) return Point(W / 2, H / 2);
  const int32_t Digits = GetDigits();
  const TCenterCache& Center = CenterNumbers(Digits);
  THugeFloatMath Range(Digits);
  Range.SetExtended(FRange);
  // (Value - Center) / Range x W + half the size, rounded half away from
  // zero; the imaginary axis points up.
  auto Axis = [&](const std::string& ValueText, const THugeFloatMath& CenterPart, bool Up, int32_t Half) {
    THugeFloatMath D(Digits);
    ExploreSetText(D, ValueText);
    D.Sub(CenterPart);
    if (Up) D.Negate();
    D.MulInt(W);
    D.Div(Range);
    D.Add(THugeFloatMath(Digits, Half));
    return D.Round();
  };
  return Point(Axis(FValue.GetRealText(), *Center.Re, false, W / 2),
               Axis(FValue.GetImagText(), *Center.Im, true, H / 2));
}

TPoint TExploreView::ValueToPixel(TControl* Control) {
  return ValueToPixel(Control->GetClientWidth(), Control->GetClientHeight());
}

void TExploreView::PixelToValue(int32_t W, int32_t H, int32_t X, int32_t Y, IComplexValue* Value,
                                bool LabelRounding) {
  if (W <= 0 || Value == nullptr) return;
  const int32_t Digits = GetDigits();
  const TQuantum& Q = QuantumFor(W, LabelRounding, Digits);
  const TCenterCache& Center = CenterNumbers(Digits);
  // Centre + Pixels x s, then to the nearest multiple of q: the quotient's
  // integer part (toward zero) plus its fraction rounded to -1, 0 or 1,
  // halves away from zero.
  auto Axis = [&](const THugeFloatMath& CenterPart, int32_t Pixels) {
    THugeFloatMath T(*Q.PixelSize);
    T.MulInt(Pixels);
    T.Add(CenterPart);
    T.Mul(*Q.Reciprocal);
    // T carries the binary rounding of the steps before: a decimal half
    // such as 0.05 / 0.1 comes out a little under or over 0.5. Taken at the
    // view's decimal digits it is an exact half again, and rounds away from
    // zero like every half.
    ExploreSetText(T, T.GetText());
    THugeFloatMath N(T);
    N.Int();
    T.Frac();
    if (const int32_t Step = T.Round(); Step != 0) N.Add(THugeFloatMath(Digits, Step));
    N.Mul(*Q.Quantum);
    return N.GetText();
  };
  const std::string Re = Axis(*Center.Re, X - W / 2);
  const std::string Im = Axis(*Center.Im, H / 2 - Y);
  Value->SetText(Re, Im);
}

void TExploreView::PixelToValue(TControl* Control, int32_t X, int32_t Y, IComplexValue* Value, bool LabelRounding) {
  PixelToValue(Control->GetClientWidth(), Control->GetClientHeight(), X, Y, Value, LabelRounding);
}

void TExploreView::Pan(int32_t W, int32_t Dx, int32_t Dy) {
  if (W <= 0) return;
  const int32_t Digits = GetDigits();
  const TCenterCache& Center = CenterNumbers(Digits);
  THugeFloatMath S(Digits);
  S.SetExtended(FRange);
  S.DivInt(W);
  THugeFloatMath Re(*Center.Re), Im(*Center.Im), Step(S);
  Step.MulInt(Dx);
  Re.Sub(Step);
  Step.Assign(S);
  Step.MulInt(Dy);
  Im.Add(Step);
  FCenter.SetText(Re.GetText(), Im.GetText());
}

void TExploreView::Pan(TControl* Control, int32_t Dx, int32_t Dy) { Pan(Control->GetClientWidth(), Dx, Dy); }

TExploreRulerUnits TExploreView::GetRulerUnits() {
  const int32_t Digits = GetDigits();
  THugeFloatMath Range(Digits);
  Range.SetExtended(FRange);
  THugeFloatMath Unit(Digits);
  ExploreSetPowerOfTen(Unit, ExploreFloorLog10(Range));
  THugeFloatMath Scaled(Range);
  Scaled.Div(Unit);
  THugeFloatMath Units(Scaled);
  Units.MulInt(1000);
  TExploreRulerUnits Result;
  Result.UnitsAcross = Units.Round();
  // The grid's step g in units of 10^E: 2, 1 or 0.5, so g / 10^E x 1000
  // is exact.
  THugeFloatMath Grid(Unit);
  int32_t GridUnits = 500;
  if (Scaled.CompareInt(5) > 0) {
    Grid.Mul2();
    GridUnits = 2000;
  } else if (Scaled.CompareInt(2) > 0) {
    GridUnits = 1000;
  } else {
    Grid.Half();
  }
  const TCenterCache& Center = CenterNumbers(Digits);
  // frac keeps the sign: the offset runs to the nearest line toward zero.
  auto Phase = [&](const THugeFloatMath& CenterPart) {
    THugeFloatMath F(CenterPart);
    F.Div(Grid);
    F.Frac();
    F.MulInt(GridUnits);
    return F.Round();
  };
  Result.HorizontalOffset = Result.UnitsAcross / 2 - Phase(*Center.Re);
  Result.VerticalOffset = Phase(*Center.Im) + Result.UnitsAcross / 2;
  return Result;
}

TComplexExploreView::TComplexExploreView(IComplexValue* Target) {
  if (Target != nullptr) SetValue(Target->GetRealText(), Target->GetImagText());
}

TFloatExploreView::TFloatExploreView(IFloatValue* Target) {
  if (Target != nullptr) SetValue(Target->GetText(), "0");
}

TIntegerExploreView::TIntegerExploreView(IOrdinalValue* Target) {
  if (Target != nullptr) SetValue(std::to_string(Target->GetValue()), "0");
}
