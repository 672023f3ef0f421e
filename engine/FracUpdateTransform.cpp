// Drawing a layer image through the corners: the projection of the image's
// corners into the display and the nearest-neighbour sampler that draws one
// output row from it.

#include "engine/FracUpdate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/FracComputeRows.h"
#include "engine/FracLayerImage.h"

namespace {

// The colours of an image without a table: all 0, as the image reads them.
constexpr int32_t ColorTableSize = 256 * 205;
const TAlphaColor ZeroTable[ColorTableSize] = {};

const TAlphaColor* TableOf(const TLayerImage& Image) { return TUpdateManager::ColorTableOf(Image); }

// Fixed point with a 32-bit fraction: the integer part is the pixel.
constexpr double FixedOne = 4294967296.0;

// Positions far outside any image are held where the conversion to an
// integer stays defined; NaN counts as not drawable.
bool RoundColumn(double X, int64_t& Result) {
  if (!std::isfinite(X)) return false;
  Result = static_cast<int64_t>(std::nearbyint(std::clamp(X, -1e9, 1e9)));
  return true;
}

struct TEdgePoint {
  double X;
  double SourceX;
  double SourceY;
};

// The point of edge A -> B at height Y, linear along the edge.
TEdgePoint EdgeAt(const TProjectedCorner& A, const TProjectedCorner& B, double Y) {
  const double T = (Y - A.Y) / (B.Y - A.Y);
  return TEdgePoint{A.X + T * (B.X - A.X), A.SourceX + T * (double(B.SourceX) - A.SourceX),
                    A.SourceY + T * (double(B.SourceY) - A.SourceY)};
}

// What one output row is made of: the kinds of output that the drawing
// produces from the three image formats.
enum TRowKind : uint8_t {
  rkIndexToColor,  // lfIndex through the colour table
  rkColorToColor,  // lfColor as it is
  rkFloatToColor,  // lfFloatColor rounded to bytes
  rkIndexToIndex,  // uaUpdateIndex of lfIndex
  rkColorToColorIndex,  // uaUpdateIndex of lfColor
  rkFloatToFloat,  // uaUpdateIndex of lfFloatColor (not used by displayed documents)
};

struct TRowWriter {
  const TLayerImage& Image;
  const TAlphaColor* Table;
  TRowKind Kind;
  void* Dest;

  void Background(int32_t From, int32_t To) const {
    if (From >= To) return;
    switch (Kind) {
      case rkIndexToIndex:
        std::fill(static_cast<uint16_t*>(Dest) + From, static_cast<uint16_t*>(Dest) + To, BackgroundColorIndex);
        break;
      case rkFloatToFloat: {
        const TFloatColor Color = Image.SpecialColor(BackgroundColorIndex);
        std::fill(static_cast<TFloatColor*>(Dest) + From, static_cast<TFloatColor*>(Dest) + To, Color);
        break;
      }
      default:
        std::fill(static_cast<TAlphaColor*>(Dest) + From, static_cast<TAlphaColor*>(Dest) + To,
                  Table[BackgroundColorIndex]);
        break;
    }
  }

  // Columns From..To - 1 from the positions PX, PY (fixed point) on, each
  // next column adding SX, SY. Every position stays inside the image.
  void Sample(int32_t From, int32_t To, int64_t PX, int64_t PY, int64_t SX, int64_t SY) const {
    const int64_t Stride = Image.GetWidth();
    const uint8_t* Pixels = Image.GetPixels();
    switch (Kind) {
      case rkIndexToColor: {
        const uint16_t* Source = reinterpret_cast<const uint16_t*>(Pixels);
        TAlphaColor* D = static_cast<TAlphaColor*>(Dest);
        if (SY == 0) {
          const uint16_t* Row = Source + (PY >> 32) * Stride;
          for (int32_t I = From; I < To; ++I, PX += SX) D[I] = Table[Row[PX >> 32]];
        } else {
          for (int32_t I = From; I < To; ++I, PX += SX, PY += SY)
            D[I] = Table[Source[(PY >> 32) * Stride + (PX >> 32)]];
        }
        break;
      }
      case rkColorToColor:
      case rkColorToColorIndex: {
        const TAlphaColor* Source = reinterpret_cast<const TAlphaColor*>(Pixels);
        TAlphaColor* D = static_cast<TAlphaColor*>(Dest);
        for (int32_t I = From; I < To; ++I, PX += SX, PY += SY) D[I] = Source[(PY >> 32) * Stride + (PX >> 32)];
        break;
      }
      case rkIndexToIndex: {
        const uint16_t* Source = reinterpret_cast<const uint16_t*>(Pixels);
        uint16_t* D = static_cast<uint16_t*>(Dest);
        for (int32_t I = From; I < To; ++I, PX += SX, PY += SY) D[I] = Source[(PY >> 32) * Stride + (PX >> 32)];
        break;
      }
      case rkFloatToColor: {
        TAlphaColor* D = static_cast<TAlphaColor*>(Dest);
        for (int32_t I = From; I < To; ++I, PX += SX, PY += SY)
          D[I] = Image.GetPixelColor(int32_t(PX >> 32), int32_t(PY >> 32));
        break;
      }
      case rkFloatToFloat: {
        TFloatColor* D = static_cast<TFloatColor*>(Dest);
        for (int32_t I = From; I < To; ++I, PX += SX, PY += SY)
          D[I] = Image.GetFloatPixel(int32_t(PX >> 32), int32_t(PY >> 32));
        break;
      }
    }
  }

  // Row Y as stored, column I taking pixel I x Step of it (Step 1 or 2).
  void StoredRow(int32_t Y, int32_t Count, int32_t Step) const {
    if (Step == 1 && Kind == rkIndexToColor) {
      ConvertIndexRow(reinterpret_cast<const uint16_t*>(Image.GetPixelPtr(0, Y)), static_cast<TAlphaColor*>(Dest),
                      Count, Table);
    } else if (Step == 1 && Kind == rkColorToColor) {
      std::memcpy(Dest, Image.GetPixelPtr(0, Y), size_t(Count) * sizeof(TAlphaColor));
    } else {
      Sample(0, Count, 0, int64_t(Y) << 32, int64_t(Step) << 32, 0);
    }
  }
};

}  // namespace

const TAlphaColor* TUpdateManager::ColorTableOf(const TLayerImage& Image) {
  const TAlphaColor* Table = Image.GetColorTable();
  return Table != nullptr ? Table : ZeroTable;
}

void TUpdateManager::ProjectCorners(const TAnimatedCorners& Corners, int32_t Width, int32_t Height,
                                    int32_t LayerWidth, int32_t LayerHeight, double Scale,
                                    TProjectedCorner (&Quad)[4]) {
  const TCornerDecomposition D = Corners.Decompose();
  const double Skew = std::clamp(D.Skew, -0.45 * M_PI, 0.45 * M_PI);
  const double Aspect = Corners.GetAspect();
  const double HW = Aspect * D.Size / 2;
  const double HH = D.Size / 2;
  const double OX = Aspect / 2 + D.CenterX;
  const double OY = 0.5 + D.CenterY;
  const double SK = std::tan(Skew) * HH;
  const double PX = 1 / (Height * Scale);
  const double U[4] = {-(HW + SK) * D.Stretch, (HW - PX - SK) * D.Stretch, (SK - HW) * D.Stretch,
                       (HW - PX + SK) * D.Stretch};
  const double V[4] = {-HH, -HH, HH - PX, HH - PX};
  const int32_t W1 = LayerWidth - 1, H1 = LayerHeight - 1;
  const int32_t SX[4] = {0, W1, 0, W1};
  const int32_t SY[4] = {0, 0, H1, H1};
  const double Cos = std::cos(D.Angle), Sin = std::sin(D.Angle);
  for (int32_t I = 0; I < 4; ++I) {
    Quad[I].X = (U[I] * Cos + OX - V[I] * Sin) * Scale * Width / Aspect;
    Quad[I].Y = (V[I] * Cos + OY + U[I] * Sin) * Scale * Height;
    Quad[I].SourceX = SX[I];
    Quad[I].SourceY = SY[I];
  }
}

void TUpdateManager::SortQuadCorners(TProjectedCorner (&Quad)[4]) {
  const auto Before = [](const TProjectedCorner& A, const TProjectedCorner& B) {
    if (std::fabs(A.Y - B.Y) < 0.0001) return A.X < B.X;
    return A.Y < B.Y;
  };
  for (int32_t I = 1; I < 4; ++I) {
    const TProjectedCorner Item = Quad[I];
    int32_t J = I;
    for (; J > 0 && Before(Item, Quad[J - 1]); --J) Quad[J] = Quad[J - 1];
    Quad[J] = Item;
  }
}

void TUpdateManager::DrawImageRow(const TTransformTarget& Target, const TLayerImage& Image, int32_t Y, void* Dest,
                                  TAnimatedUpdateAction Action, bool Transform) {
  const int32_t N = Target.Width;
  const bool Fast = Action == uaUpdateFast;
  const int32_t Count = Fast ? N / 2 : N;
  if (Count <= 0) return;
  TRowKind Kind;
  if (Action == uaUpdateIndex) {
    Kind = Image.GetFormat() == lfIndex ? rkIndexToIndex
           : Image.GetFormat() == lfColor ? rkColorToColorIndex
                                          : rkFloatToFloat;
    Transform = true;
  } else {
    Kind = Image.GetFormat() == lfIndex ? rkIndexToColor
           : Image.GetFormat() == lfColor ? rkColorToColor
                                          : rkFloatToColor;
  }
  const TRowWriter Writer{Image, TableOf(Image), Kind, Dest};
  const int32_t IW = Image.GetWidth(), IH = Image.GetHeight();
  if (IW <= 0 || IH <= 0 || Image.GetPixels() == nullptr || Y < 0) {
    Writer.Background(0, Count);
    return;
  }

  if (!Transform) {
    // The stored image scaled to the output: row Y x IH div Height, column
    // i the pixel at the floor of i x IW / Width, stepped exactly with an
    // integer step and a remainder. Equal sizes copy the stored row.
    if (Y >= Target.Height) {
      Writer.Background(0, Count);
      return;
    }
    const int32_t Step = Fast ? 2 : 1;
    const int32_t SourceY = int32_t(int64_t(Y) * IH / Target.Height);
    if (IW == N && IH == Target.Height) {
      Writer.StoredRow(SourceY, Count, Step);
      return;
    }
    const int64_t Whole = int64_t(IW) * Step / N;
    const int64_t Part = int64_t(IW) * Step % N;
    int64_t X = 0, Remainder = 0;
    TAlphaColor* D = static_cast<TAlphaColor*>(Dest);
    const TAlphaColor* Table = Writer.Table;
    for (int32_t I = 0; I < Count; ++I) {
      switch (Kind) {
        case rkIndexToColor: D[I] = Table[Image.GetPixelIndex(int32_t(X), SourceY)]; break;
        default: D[I] = Image.GetPixelColor(int32_t(X), SourceY); break;
      }
      X += Whole;
      Remainder += Part;
      if (Remainder >= N) Remainder -= N, ++X;
    }
    return;
  }

  const TProjectedCorner* P = Target.Quad;
  const double RowY = Y;
  if (!(P[0].Y - 1e-9 < RowY && RowY < P[3].Y - 1e-9)) {
    Writer.Background(0, Count);
    return;
  }
  // Which of the two middle corners lies on the left chain; only the sign
  // of the cross product matters.
  const double Cross = (P[0].Y - P[2].Y) * (P[1].X - P[0].X) - (P[0].X - P[2].X) * (P[1].Y - P[0].Y);
  const double Length = (P[1].Y - P[0].Y) * (P[1].Y - P[0].Y) + (P[1].X - P[0].X) * (P[1].X - P[0].X);
  const bool LeftThroughP1 = Length > 0 && Cross / Length > 0;
  const TProjectedCorner& LeftMiddle = LeftThroughP1 ? P[1] : P[2];
  const TProjectedCorner& RightMiddle = LeftThroughP1 ? P[2] : P[1];
  const TEdgePoint Left =
      RowY > LeftMiddle.Y - 1e-9 ? EdgeAt(LeftMiddle, P[3], RowY) : EdgeAt(P[0], LeftMiddle, RowY);
  const TEdgePoint Right =
      RowY > RightMiddle.Y - 1e-9 ? EdgeAt(RightMiddle, P[3], RowY) : EdgeAt(P[0], RightMiddle, RowY);
  int64_t XL, XR;
  if (!RoundColumn(Left.X, XL) || !RoundColumn(Right.X, XR) || !(XL < N && XR >= 0 && XL <= XR)) {
    Writer.Background(0, Count);
    return;
  }
  int64_t A = std::clamp<int64_t>(XL, 0, N - 1);
  int64_t B = std::clamp<int64_t>(XR, 0, N - 1);
  if (Fast) {
    XL /= 2, XR /= 2, A /= 2, B /= 2;
    // An odd width leaves its last column out of the half-size row.
    B = std::min<int64_t>(B, Count - 1);
  }
  const auto Limit = [](double V, int32_t Size) { return std::isfinite(V) ? std::clamp(V, 0.0, double(Size - 1)) : 0.0; };
  const double LX = Limit(Left.SourceX, IW), LY = Limit(Left.SourceY, IH);
  const double RX = Limit(Right.SourceX, IW), RY = Limit(Right.SourceY, IH);
  const double StepX = XR == XL ? 0 : (RX - LX) / double(XR - XL);
  const double StepY = XR == XL ? 0 : (RY - LY) / double(XR - XL);
  int64_t SX = std::llround(StepX * FixedOne);
  int64_t SY = std::llround(StepY * FixedOne);
  int64_t PX = std::llround((LX + double(A - XL) * StepX + 0.5) * FixedOne);
  int64_t PY = std::llround((LY + double(A - XL) * StepY + 0.5) * FixedOne);
  // The positions run linearly, so both ends inside the image keep every
  // column inside; rounding that would leave it pins the ends instead.
  const auto Inside = [](int64_t Pos, int32_t Size) { return Pos >= 0 && (Pos >> 32) < Size; };
  const int64_t Span = B - A;
  if (!Inside(PX, IW) || !Inside(PY, IH) || !Inside(PX + Span * SX, IW) || !Inside(PY + Span * SY, IH)) {
    const int64_t LastX = (int64_t(IW) << 32) - 1, LastY = (int64_t(IH) << 32) - 1;
    const int64_t EndX = std::clamp<int64_t>(PX + Span * SX, 0, LastX);
    const int64_t EndY = std::clamp<int64_t>(PY + Span * SY, 0, LastY);
    PX = std::clamp<int64_t>(PX, 0, LastX);
    PY = std::clamp<int64_t>(PY, 0, LastY);
    // Truncated steps stay between the two ends.
    SX = Span > 0 ? (EndX - PX) / Span : 0;
    SY = Span > 0 ? (EndY - PY) / Span : 0;
  }
  Writer.Background(0, int32_t(A));
  Writer.Sample(int32_t(A), int32_t(B) + 1, PX, PY, SX, SY);
  Writer.Background(int32_t(B) + 1, Count);
}
