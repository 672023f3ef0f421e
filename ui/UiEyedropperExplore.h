#pragma once
// The plane of an explore run: a centre and a value (decimal texts of
// arbitrary precision) and the width of the plane in value units (Range).
// Pixels map to values at one scale for both axes, s = Range / W, with the
// imaginary axis pointing up; every step runs in arbitrary-precision
// numbers of Digits significant digits, so deep ranges keep their digits.

#include <cstdint>
#include <memory>
#include <string>

#include "general/GenValues.h"
#include "platform/rtl/Types.h"

class TControl;
class THugeFloatMath;

// The rulers' units: 1000 per power of ten of the range, the plane's width
// in them, and the offsets of the grid's lines from the left and top edge.
struct TExploreRulerUnits {
  int32_t UnitsAcross = 0;
  int32_t HorizontalOffset = 0;
  int32_t VerticalOffset = 0;
};

class TExploreView : public TObject {
public:
  TExploreView();
  ~TExploreView() override;

  // The pixel of Value in a W x H client area; halves away from zero.
  TPoint ValueToPixel(int32_t W, int32_t H);
  TPoint ValueToPixel(TControl* Control);
  // The value of pixel (X, Y), rounded to the nearest multiple of the
  // quantum 10^ceil(log10(s * f)), f = 2.5 for labels and 0.0001 for
  // picks; written into Value as texts of Digits significant digits.
  void PixelToValue(int32_t W, int32_t H, int32_t X, int32_t Y, IComplexValue* Value, bool LabelRounding);
  void PixelToValue(TControl* Control, int32_t X, int32_t Y, IComplexValue* Value, bool LabelRounding);
  // Moves the plane with the pointer by (Dx, Dy) pixels.
  void Pan(int32_t W, int32_t Dx, int32_t Dy);
  void Pan(TControl* Control, int32_t Dx, int32_t Dy);
  TExploreRulerUnits GetRulerUnits();
  // Value and centre both become (Re, Im).
  void SetValue(const std::string& Re, const std::string& Im);

  TComplexValue& GetCenter() { return FCenter; }
  TComplexValue& GetValue() { return FValue; }
  long double GetRange() const { return FRange; }
  // Ignored unless positive and finite.
  void SetRange(long double Value);
  // MagnificationToDigits(1 / Range).
  int32_t GetDigits() const;

private:
  struct TQuantum;
  struct TCenterCache;
  // s, the quantum and its reciprocal for the current range, width and
  // rounding at Digits (GetDigits, which the caller has at hand), made again
  // only when one of them changed.
  const TQuantum& QuantumFor(int32_t W, bool LabelRounding, int32_t Digits);
  // The centre's parts as numbers of Digits digits, parsed again only when a
  // text changed.
  const TCenterCache& CenterNumbers(int32_t Digits);

  TComplexValue FCenter;
  TComplexValue FValue;
  long double FRange = 4;
  std::unique_ptr<TQuantum> FQuantum;
  std::unique_ptr<TCenterCache> FCenterCache;
};

// The view's kinds differ only in where the first value comes from.
class TComplexExploreView final : public TExploreView {
public:
  // The target's real and imaginary texts; "0" without a target.
  explicit TComplexExploreView(IComplexValue* Target);
};

class TFloatExploreView final : public TExploreView {
public:
  // The target's text and an imaginary part "0".
  explicit TFloatExploreView(IFloatValue* Target);
};

class TIntegerExploreView final : public TExploreView {
public:
  // The target's integer in decimal and an imaginary part "0".
  explicit TIntegerExploreView(IOrdinalValue* Target);
};
