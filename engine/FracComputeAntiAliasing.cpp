/*
 * Walks the cells between neighbouring pixels row by row and gives each a colour averaged from its
 * four corner pixels and, where those differ, from recursively finer samples. AntiAlias derives
 * the grid size and weights from the settings, then per cell seeds a sample grid with known
 * colours and calls SampleCell. That recursion asks Sample for points, which computes only those
 * the grid lacks. Edge samples pass on to the cell on the right through the grid and to the cell
 * below through the row cache.
 */
#include "engine/FracComputeAntiAliasing.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"

namespace {

// The bytes RowCache may hold: 16 per sample, N samples per column.
constexpr int32_t RowCacheBytes = 2097152;

}  // namespace

void TComputeAntiAliasing::FreeWorkingState() {
  // Assigning fresh vectors gives the memory back, which clear() would not.
  FGrid = std::vector<TGridSample>();
  FRowCache = std::vector<TCachedSample>();
}

void TComputeAntiAliasing::AntiAlias() {
  const TRect R = GetRect();
  const TAntiAliasingSettings& S = *GetSettings();
  // Each cell reads the pixels (x + 1, y + 1): the layer hands over cells of
  // a float image with cells only.
  assert((R.Right <= R.Left || R.Bottom <= R.Top ||
          (GetImage()->HasAntiAliasingData() && R.Left >= 0 && R.Top >= 0 &&
           R.Right < GetImage()->GetWidth() && R.Bottom < GetImage()->GetHeight())) &&
         "the anti-aliasing pass works inside the cell grid");
  SetLevel(0);
  FSub = S.GetSubdivisions() == aa3x3 ? 3 : 2;
  // FN is the number of finest steps along a cell side: 3x3 at depth 2 gives 9.
  FN = 1;
  // Depths outside 1..4 act as the nearest of them.
  for (int32_t Depth = std::clamp(S.GetDepth(), 1, 4); Depth > 0; --Depth) FN *= FSub;
  FLimit = S.GetThreshold() * 1.3333333333333333;
  for (int32_t I = 0; I <= FSub; ++I)
    for (int32_t J = 0; J <= FSub; ++J) {
      const double DX = double(I) / FSub - 0.5, DY = double(J) / FSub - 0.5;
      const double D2 = DX * DX + DY * DY;
      // The curve falls from 0.918 at the centre to 0 at distance 1; the
      // divisor is 1 - exp(-1.953).
      FWeights[I][J] = std::clamp((1 - (1 - std::exp(-1.953 * D2)) / 0.85815211103467726463) * 0.918, 0.0, 10.0);
    }
  // At FN = 81 the cache covers 1618 columns; cells farther right sample their top edge again.
  FCacheWidth = std::max(0, std::min(RowCacheBytes / (FN * 16), R.Right - R.Left));

  // Declared before the allocations, so a stop or an exception frees them too.
  struct TFreeGuard {
    TComputeAntiAliasing* Self;
    ~TFreeGuard() { Self->FreeWorkingState(); }
  } Guard{this};
  FGrid.assign(size_t(FN + 1) * (FN + 1), TGridSample{{}, 0});
  FRowCache.assign(size_t(FCacheWidth) * FN, TCachedSample{{}, false});
  FStamp = 0;

  int32_t StartX = R.Left, StartY = R.Top;
  if (GetResuming()) {
    StartX = GetResumeX();
    StartY = GetResumeY();
    SetResuming(false);
  }
  TLayerImage* Image = GetImage();
  TComputeStatistics* Statistics = GetStatistics();
  for (int32_t Y = StartY; Y < R.Bottom; ++Y) {
    // The first cell of a row has no left neighbour to take an edge from.
    bool HaveLeft = false;
    for (int32_t X = StartX; X < R.Right; ++X) {
      FCellX = X;
      FCellY = Y;
      // A new stamp invalidates the whole grid without clearing it.
      const uint64_t Previous = FStamp++;
      // The previous cell's right edge becomes this cell's left edge.
      if (HaveLeft)
        for (int32_t J = 1; J < FN; ++J) {
          TGridSample& Right = GridPoint(FN, J);
          if (Right.Stamp == Previous) Fill(0, J, Right.Color);
        }
      Fill(0, 0, Image->GetFloatPixel(X, Y));
      Fill(FN, 0, Image->GetFloatPixel(X + 1, Y));
      Fill(0, FN, Image->GetFloatPixel(X, Y + 1));
      Fill(FN, FN, Image->GetFloatPixel(X + 1, Y + 1));
      const int32_t Column = X - R.Left;
      const bool Cached = Column < FCacheWidth;
      if (Cached) {
        const TCachedSample* Top = &FRowCache[size_t(Column) * FN];
        for (int32_t I = 1; I < FN; ++I)
          if (Top[I].Filled) Fill(I, 0, Top[I].Color);
      }

      Statistics->Mark();
      Image->SetCell(X, Y, SampleCell(X * FN, Y * FN, FN));
      if (!GetStopRequested()) Statistics->AddCell();

      if (Cached) {
        TCachedSample* Top = &FRowCache[size_t(Column) * FN];
        for (int32_t I = 1; I < FN; ++I) {
          const TGridSample& Bottom = GridPoint(I, FN);
          // Points this cell left unsampled must be marked unfilled, or the cell below would take
          // colours from a row higher up.
          Top[I] = TCachedSample{Bottom.Color, Bottom.Stamp == FStamp};
        }
      }
      if (GetStopRequested()) {
        // The cell is sampled again on resume, and counted then.
        Statistics->Retract();
        SetResuming(true);
        SetResumePosition(X, Y);
        return;
      }
      HaveLeft = true;
    }
    // Only the first row after a resume starts in mid-row.
    StartX = R.Left;
  }
}

TFloatColor TComputeAntiAliasing::Sample(int32_t GX, int32_t GY) {
  // Positions count in 1/FN pixel across the image: with FN = 4, GX = 42 in cell 10 is grid column
  // 2, at pixel 10.5.
  const int32_t I = GX - FCellX * FN, J = GY - FCellY * FN;
  TGridSample& Point = GridPoint(I, J);
  if (Point.Stamp == FStamp) return Point.Color;
  const TFloatColor Color = ComputeSample(GX, GY, FN, FN);
  Point = TGridSample{Color, FStamp};
  return Color;
}

bool TComputeAntiAliasing::Close(const TFloatColor& A, const TFloatColor& B) const {
  const double Sum = std::fabs(double(A.Red) - B.Red) + std::fabs(double(A.Green) - B.Green) +
                     std::fabs(double(A.Blue) - B.Blue) + std::fabs(double(A.Alpha) - B.Alpha);
  // The comparison is strict: at a limit of 0 even equal colours count as different, and cells
  // split down to size 1.
  return Sum < FLimit;
}

TFloatColor TComputeAntiAliasing::SampleCell(int32_t SX, int32_t SY, int32_t Size) {
  const TFloatColor C00 = Sample(SX, SY), C10 = Sample(SX + Size, SY), C01 = Sample(SX, SY + Size),
                    C11 = Sample(SX + Size, SY + Size);
  TFloatColorSum Sum;
  InitFloatColorSum(Sum, GetBlendMode());
  if (Size == 1 || (Close(C00, C10) && Close(C00, C01) && Close(C00, C11))) {
    for (const TFloatColor& C : {C00, C10, C01, C11}) AddFloatColor(Sum, C, 1);
    return GetFloatColorAverage(Sum);
  }
  const int32_t Step = Size / FSub;
  for (int32_t I = 0; I <= FSub; ++I)
    for (int32_t J = 0; J <= FSub; ++J) {
      const int32_t PX = SX + J * Step, PY = SY + I * Step;
      // Points with a sub-block to their lower right contribute its average, those on the last row
      // or column their bare sample.
      const TFloatColor C = I < FSub && J < FSub ? SampleCell(PX, PY, Step) : Sample(PX, PY);
      AddFloatColor(Sum, C, FWeights[I][J]);
    }
  return GetFloatColorAverage(Sum);
}
