#include "engine/FracSymmetry.h"

#include <algorithm>
#include <string>

#include "engine/FracLayerImage.h"
#include "fractal/FracMapping.h"
#include "general/GenValues.h"
#include "general/HugeMath.h"

namespace {

// The value of a number text; the location values hold number texts only,
// so a refused text cannot occur and would count as zero.
void SetHugeText(THugeFloatBase& Target, const std::string& Text) {
  try {
    Target.SetText(Text);
  } catch (const EHugeError&) {
    Target.Clear();
  }
}

int32_t Sign(const std::string& Text, int32_t Digits) {
  THugeFloatMath Value(Digits);
  SetHugeText(Value, Text);
  return Value.IsFinite() ? Value.Sign() : 0;
}

int32_t Clamp(int64_t Value, int32_t Low, int32_t High) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, Low, std::max(Low, High)));
}

// Pascal's div for the midpoints: truncation toward zero, as C++ divides.
int32_t Middle(int32_t A, int32_t B) { return static_cast<int32_t>((int64_t(A) + B) / 2); }

}  // namespace

TFractalSymmetry::TFractalSymmetry(TLayerImage* Image, TMapping* Mapping) : FImage(Image), FMapping(Mapping) {}

void TFractalSymmetry::GetCalculationRects(const TRect& Rect, TRect& Rect1, TRect& Rect2) {
  FMirrorPixels = false;
  Process(Rect);
  Rect1 = FCalcRect1;
  Rect2 = FCalcRect2;
}

void TFractalSymmetry::ApplySymmetry(const TRect& Rect, TRect& Mirrored1, TRect& Mirrored2) {
  FMirrorPixels = true;
  Process(Rect);
  Mirrored1 = FMirroredRect1;
  Mirrored2 = FMirroredRect2;
}

bool TFractalSymmetry::CrossesRealAxis(const TRect& Rect) {
  const int32_t Digits = MagnificationToDigits(FMapping->GetMagnification()->GetValue());
  TComplexValue Point;
  FMapping->PixelToPoint(&Point, 0, Rect.Top);
  if (Sign(Point.GetImagText(), Digits) <= 0) return false;
  FMapping->PixelToPoint(&Point, 0, Rect.Bottom - 1.0);
  return Sign(Point.GetImagText(), Digits) < 0;
}

bool TFractalSymmetry::CrossesImaginaryAxis(const TRect& Rect) {
  const int32_t Digits = MagnificationToDigits(FMapping->GetMagnification()->GetValue());
  TComplexValue Point;
  FMapping->PixelToPoint(&Point, Rect.Left, 0);
  if (Sign(Point.GetRealText(), Digits) >= 0) return false;
  FMapping->PixelToPoint(&Point, Rect.Right - 1.0, 0);
  return Sign(Point.GetRealText(), Digits) > 0;
}

// Pixel y of the image is the mapping's pixel y + OffsetY, whose point has
// the imaginary part (H div 2 - y - OffsetY) x Scale + Im(center): the row of
// imaginary part 0 is H div 2 - OffsetY + Im(center) / Scale.
int32_t TFractalSymmetry::AxisRow() {
  const int32_t Digits = MagnificationToDigits(FMapping->GetMagnification()->GetValue());
  THugeFloatMath Scale(Digits), Offset(Digits);
  Scale.SetExtended(FMapping->GetScale());
  SetHugeText(Offset, FMapping->GetCenter()->GetImagText());
  Offset.Div(Scale);
  THugeFloatMath Row(Digits, FMapping->GetImageHeight() / 2 - FMapping->GetOffsetY());
  Row.Add(Offset);
  return Row.Round();
}

// The real part of the point of pixel x is (x + OffsetX - W div 2) / Stretch
// x Scale + Re(center) in a view that is not rotated: the column of real
// part 0 is W div 2 - OffsetX - Re(center) x Stretch / Scale.
int32_t TFractalSymmetry::AxisColumn() {
  const int32_t Digits = MagnificationToDigits(FMapping->GetMagnification()->GetValue());
  THugeFloatMath Scale(Digits), Stretch(Digits), Offset(Digits);
  Scale.SetExtended(FMapping->GetScale());
  SetHugeText(Stretch, FMapping->GetStretch()->GetText());
  SetHugeText(Offset, FMapping->GetCenter()->GetRealText());
  Offset.Mul(Stretch);
  Offset.Div(Scale);
  THugeFloatMath Column(Digits, FMapping->GetImageWidth() / 2 - FMapping->GetOffsetX());
  Column.Sub(Offset);
  return Column.Round();
}

void TFractalSymmetry::Process(const TRect& Rect) {
  FCalcRect1 = Rect;
  FCalcRect2 = TRect{};
  FMirroredRect1 = TRect{};
  FMirroredRect2 = TRect{};
  switch (FKind) {
    case syXAxis:
      SplitXAxis(Rect);
      break;
    case syYAxis:
      SplitYAxis(Rect);
      break;
    case syXYAxis:
      SplitXYAxis(Rect);
      break;
    case syOrigin:
      SplitOrigin(Rect);
      break;
    default:
      break;
  }
}

// The rows of Rect split at the axis row a into the part to calculate and
// the other part, whose every row y has its mirror 2a - y inside Calculated.
// The larger part is calculated: the upper one down to and including the
// axis row, or the lower one from the axis row. An axis row that lies
// outside the rectangle (the crossing test and the axis row are worked out
// separately, and a view may be turned a little) leaves the whole rectangle
// to calculate.
void TFractalSymmetry::SplitRows(const TRect& Rect, TRect& Calculated, TRect& Other, int32_t& Axis) {
  const int32_t D = Clamp(int64_t(AxisRow()) + 1, Rect.Top, Rect.Bottom);
  Calculated = Rect;
  Other = Rect;
  Axis = D - 1;
  if (Middle(Rect.Top, Rect.Bottom) < D) {
    Calculated.Bottom = D;
    Other.Top = D;
  } else {
    Calculated.Top = std::max(D - 1, Rect.Top);
    Other.Bottom = Calculated.Top;
  }
}

// The same with the columns and the axis column c.
void TFractalSymmetry::SplitColumns(const TRect& Rect, TRect& Calculated, TRect& Other, int32_t& Axis) {
  const int32_t F = Clamp(int64_t(AxisColumn()) + 1, Rect.Left, Rect.Right);
  Calculated = Rect;
  Other = Rect;
  Axis = F - 1;
  if (Middle(Rect.Left, Rect.Right) < F) {
    Calculated.Right = F;
    Other.Left = F;
  } else {
    Calculated.Left = std::max(F - 1, Rect.Left);
    Other.Right = Calculated.Left;
  }
}

// Every row y of Target takes row 2 x Axis - y, unchanged.
void TFractalSymmetry::MirrorRows(const TRect& Target, int32_t Axis) {
  for (int32_t Y = Target.Top; Y < Target.Bottom; ++Y) {
    FImage->CopyRowToBuffer(Target.Left, 2 * Axis - Y, Target.Width());
    FImage->CopyBufferToRow(Target.Left, Y);
  }
}

// Every pixel (x, y) of Target takes pixel (2 x AxisX - x, y): the source
// segment of each row, read and reversed.
void TFractalSymmetry::MirrorColumns(const TRect& Target, int32_t AxisX) {
  if (Target.Width() <= 0) return;
  const int32_t SourceLeft = 2 * AxisX - (Target.Right - 1);
  for (int32_t Y = Target.Top; Y < Target.Bottom; ++Y) {
    FImage->CopyRowToBuffer(SourceLeft, Y, Target.Width());
    FImage->ReverseBuffer();
    FImage->CopyBufferToRow(Target.Left, Y);
  }
}

// Every pixel (x, y) of Target takes pixel (2 x AxisX - x, 2 x AxisY - y).
void TFractalSymmetry::MirrorPoints(const TRect& Target, int32_t AxisX, int32_t AxisY) {
  if (Target.Width() <= 0) return;
  const int32_t SourceLeft = 2 * AxisX - (Target.Right - 1);
  for (int32_t Y = Target.Top; Y < Target.Bottom; ++Y) {
    FImage->CopyRowToBuffer(SourceLeft, 2 * AxisY - Y, Target.Width());
    FImage->ReverseBuffer();
    FImage->CopyBufferToRow(Target.Left, Y);
  }
}

void TFractalSymmetry::SplitXAxis(const TRect& Rect) {
  if (!CrossesRealAxis(Rect)) return;
  TRect Calculated, Other;
  int32_t Axis;
  SplitRows(Rect, Calculated, Other, Axis);
  if (!FMirrorPixels) {
    FCalcRect1 = Calculated;
    return;
  }
  MirrorRows(Other, Axis);
  FMirroredRect1 = Other;
}

void TFractalSymmetry::SplitYAxis(const TRect& Rect) {
  if (!CrossesImaginaryAxis(Rect)) return;
  TRect Calculated, Other;
  int32_t Axis;
  SplitColumns(Rect, Calculated, Other, Axis);
  if (!FMirrorPixels) {
    FCalcRect1 = Calculated;
    return;
  }
  MirrorColumns(Other, Axis);
  FMirroredRect1 = Other;
}

// The columns first, then the rows of the calculated columns: a real axis
// that does not cross leaves CalcRect1 the whole rectangle, whose other
// columns are still mirrored afterwards.
void TFractalSymmetry::SplitXYAxis(const TRect& Rect) {
  if (!CrossesImaginaryAxis(Rect)) {
    SplitXAxis(Rect);
    return;
  }
  TRect Calculated, Other;
  int32_t Axis;
  SplitColumns(Rect, Calculated, Other, Axis);
  SplitXAxis(Calculated);
  if (!FMirrorPixels) return;
  MirrorColumns(Other, Axis);
  FMirroredRect2 = Other;
}

// The rows split as for the real axis; of the other rows, the columns whose
// point mirror falls outside the rectangle are calculated as well.
void TFractalSymmetry::SplitOrigin(const TRect& Rect) {
  if (!CrossesRealAxis(Rect) || !CrossesImaginaryAxis(Rect)) return;
  TRect Calculated, Other;
  int32_t AxisY;
  SplitRows(Rect, Calculated, Other, AxisY);
  const int64_t C = AxisColumn();
  TRect Unmirrored = Other, Mirrored = Other;
  if (C < Middle(Rect.Left, Rect.Right)) {
    const int32_t First = std::min(Clamp(2 * C - Rect.Left + 1, Rect.Left, INT32_MAX), Rect.Right - 1);
    Unmirrored.Left = First;
    Mirrored.Right = First;
  } else {
    const int32_t End = std::min(Clamp(2 * C + 1 - Rect.Right, Rect.Left + 1, INT32_MAX), Rect.Right);
    Unmirrored.Right = End;
    Mirrored.Left = End;
  }
  if (!FMirrorPixels) {
    FCalcRect1 = Calculated;
    FCalcRect2 = Unmirrored;
    return;
  }
  MirrorPoints(Mirrored, static_cast<int32_t>(C), AxisY);
  FMirroredRect1 = Mirrored;
}
