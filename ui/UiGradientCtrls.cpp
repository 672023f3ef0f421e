/*
 * Draws the editing curves of a colour gradient (one channel or opacity against position), turns
 * mouse input on them into edits of the gradient's nodes, and marks keyed nodes on a strip.
 * Painting goes through a bitmap that is kept between paints: the layout is renewed if needed,
 * then background, scales, curve and markers are worked out in that order and compared with what
 * was drawn last. Columns that differ are collected, drawn again from the bottom layer up, and the
 * new state becomes the drawn one. Mouse handling runs as a small state machine from press to drag
 * to release, measuring from start values captured at the press.
 */
#include "ui/UiGradientCtrls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "controls/AdvCtrls.h"
#include "general/GenColor.h"
#include "general/OrvaneWinApi.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/vcl/Forms.h"
#include "platform/rtl/Messages.h"
#include "ui/AnimCtrls.h"

namespace {

// Entries of the colour table that cover the gradient.
constexpr int64_t GradientTableSpan = GradientEntryCount;

// Falls back to 5 pixels while there is no Screen object to ask.
int32_t DragThreshold() { return Screen != nullptr ? Screen->GetDragThreshold() : 5; }

// Takes and returns 64 bits so that squared coordinate differences cannot overflow.
int64_t Square(int64_t V) { return V * V; }

// Whether B lies strictly between A and C in height.
bool StrictlyBetween(int64_t A, int64_t B, int64_t C) { return (A < B && B < C) || (A > B && B > C); }

// One segment of the smooth curve from P1 to P2 with the neighbours P0 and P3
// (already shifted into place).
TGradientBezierSegment BezierSegment(TPoint P0, TPoint P1, TPoint P2, TPoint P3, int32_t Width) {
  // The neighbours come from a cyclic list, so one on the wrong side belongs to the turn before or
  // after; moving it by Width keeps the X order P0, P1, P2, P3 that the slopes below rely on.
  if (P1.X < P0.X) P0.X -= Width;
  if (P3.X < P2.X) P3.X += Width;
  int64_t Y1 = P1.Y, Y2 = P2.Y;
  const int64_t D = int64_t(P2.Y) - P1.Y;
  // The control point leaves P1's height only where the curve keeps rising or falling through P1;
  // at a peak, a valley or a level stretch the tangent stays flat, so the curve does not overshoot
  // the node.
  if (StrictlyBetween(P0.Y, P1.Y, P2.Y)) {
    // L is the rise from P0 to P1 rescaled to the width of this segment, so that it compares with
    // D. With P0 (0, 0), P1 (10, 10) and P2 (20, 30), D is 20, L is 10 and Y1 becomes 10 + 200 /
    // 30 = 16. The divisor is held at 1 or more for nodes that share a column.
    const int64_t L = (int64_t(P1.Y) - P0.Y) * (int64_t(P2.X) - P1.X) / std::max<int64_t>(int64_t(P1.X) - P0.X, 1);
    if (D + L != 0) Y1 = P1.Y + D * L / (D + L);
  }
  // The same at the other end: M is the rise from P2 to P3 at this segment's width, and it is
  // taken off P2's height because this control point lies before the node.
  if (StrictlyBetween(P1.Y, P2.Y, P3.Y)) {
    const int64_t M = (int64_t(P3.Y) - P2.Y) * (int64_t(P2.X) - P1.X) / std::max<int64_t>(int64_t(P3.X) - P2.X, 1);
    if (M + D != 0) Y2 = P2.Y - D * M / (M + D);
  }
  // Control points at the thirds (20 and 30 for a segment from 10 to 40) make X advance evenly
  // with the curve parameter, up to the rounding to whole pixels, so the curve does not fold back
  // on itself.
  const TPoint C1 = Point(static_cast<int32_t>((2 * int64_t(P1.X) + P2.X) / 3), static_cast<int32_t>(Y1));
  const TPoint C2 = Point(static_cast<int32_t>((2 * int64_t(P2.X) + P1.X) / 3), static_cast<int32_t>(Y2));
  return {P1, C1, C2, P2};
}

}  // namespace

// The gradient repeats, so the last node is added one width to the left and the first one width to
// the right; the line then runs over both edges of the curve area. A single node gives a level
// line through three points.
std::vector<TPoint> GradientCurvePolyline(const std::vector<TPoint>& Points, int32_t Width) {
  std::vector<TPoint> Result;
  if (Points.empty()) return Result;
  Result.reserve(Points.size() + 2);
  Result.push_back(Point(Points.back().X - Width, Points.back().Y));
  Result.insert(Result.end(), Points.begin(), Points.end());
  Result.push_back(Point(Points.front().X + Width, Points.front().Y));
  return Result;
}

// Joins each node to the one before it, cyclically. The pair that crosses the edge is emitted
// twice, once entering at the left and once leaving at the right. The order of the result is
// stable, which PlaceCurve uses to match segments from one paint to the next.
std::vector<TGradientBezierSegment> GradientCurveSegments(const std::vector<TPoint>& Points, int32_t Width) {
  std::vector<TGradientBezierSegment> Result;
  const int32_t N = static_cast<int32_t>(Points.size());
  if (N == 0) return Result;
  // The second modulo brings negative indices into range: with N = 4, index -1 gives -1, then 3.
  auto At = [&](int32_t I) { return Points[static_cast<size_t>(((I % N) + N) % N)]; };
  for (int32_t K = 0; K < N; ++K) {
    // (n-1, 0) first, then (0, 1) .. (n-2, n-1).
    const int32_t I1 = K == 0 ? N - 1 : K - 1;
    const int32_t I2 = K == 0 ? 0 : K;
    const TPoint P0 = At(I1 - 1), P1 = At(I1), P2 = At(I2), P3 = At(I2 + 1);
    // Two nodes in one column have no width to curve over. A single node is its own neighbour and
    // must pass, since its two level segments come from the wrapping branch below.
    if (P1.X == P2.X && N > 1) continue;
    if (P1.X >= P2.X) {
      Result.push_back(BezierSegment(P0, Point(P1.X - Width, P1.Y), P2, P3, Width));
      Result.push_back(BezierSegment(P0, P1, Point(P2.X + Width, P2.Y), P3, Width));
    } else {
      Result.push_back(BezierSegment(P0, P1, P2, P3, Width));
    }
  }
  return Result;
}

// --- the dotted curve ------------------------------------------------------------

namespace {

// A path point in pixel coordinates (pixel centres at .5).
struct TPathPoint {
  double X, Y;
};

// Dots every 2 pixels of length along Path, the first 1 pixel in.
void AddPathDots(const std::vector<TPathPoint>& Path, std::vector<TGradientDot>& Dots) {
  // Start is the path length used up before the current piece and Next the length at which the
  // next dot falls. Both carry over corners, so spacing does not restart there: pieces of length 5
  // and 4 get dots at 1, 3, 5 and then 7, 9, the 7 lying halfway along the second piece.
  double Start = 0, Next = 1;
  for (size_t I = 1; I < Path.size(); ++I) {
    const TPathPoint A = Path[I - 1], B = Path[I];
    const double Length = std::sqrt((B.X - A.X) * (B.X - A.X) + (B.Y - A.Y) * (B.Y - A.Y));
    // Skips repeated points, which would divide by zero below; written as a negation so that a NaN
    // length is skipped as well.
    if (!(Length > 0)) continue;
    for (; Next <= Start + Length; Next += 2) {
      const double T = (Next - Start) / Length;
      Dots.push_back({A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T});
    }
    Start += Length;
  }
}

TPathPoint PixelCentre(const TPoint& P) { return {P.X + 0.5, P.Y + 0.5}; }

// Pieces of about 2 pixels of the control polygon's length keep the chords
// within a small fraction of a pixel of the gentle curves drawn here.
void FlattenSegment(const TGradientBezierSegment& Segment, std::vector<TPathPoint>& Path) {
  const TPathPoint P0 = PixelCentre(Segment[0]), P1 = PixelCentre(Segment[1]), P2 = PixelCentre(Segment[2]),
                   P3 = PixelCentre(Segment[3]);
  const double Control = std::hypot(P1.X - P0.X, P1.Y - P0.Y) + std::hypot(P2.X - P1.X, P2.Y - P1.Y) +
                         std::hypot(P3.X - P2.X, P3.Y - P2.Y);
  // At least one piece, so that a segment shrunk to a point still has a path, and at most 4096,
  // which bounds the work for very long ones. A control polygon of 30 pixels gives 15 pieces.
  const int32_t Pieces = static_cast<int32_t>(std::clamp(std::ceil(Control / 2), 1.0, 4096.0));
  // The caller's vector is emptied, not replaced, so one buffer serves a whole list of segments.
  Path.clear();
  Path.push_back(P0);
  // Evaluates the cubic at even parameter steps. Both ends are added as they are instead of being
  // computed, so segments that share a node meet in exactly the same point.
  for (int32_t K = 1; K < Pieces; ++K) {
    const double T = double(K) / Pieces, U = 1 - T;
    const double B0 = U * U * U, B1 = 3 * U * U * T, B2 = 3 * U * T * T, B3 = T * T * T;
    Path.push_back({B0 * P0.X + B1 * P1.X + B2 * P2.X + B3 * P3.X, B0 * P0.Y + B1 * P1.Y + B2 * P2.Y + B3 * P3.Y});
  }
  Path.push_back(P3);
}

// The shadow: three box passes of radius 2 make one kernel of 13 taps, the
// coefficients of (1 + x + x^2 + x^3 + x^4)^3 over 125. Its outermost taps
// (1 / 125) are left out: they change no pixel in 8 bits, and without them a
// dot's shadow reaches 12 rows and columns instead of 14.
constexpr int32_t ShadowOffset = 2;
constexpr int32_t ShadowReach = 5;
// The taps kept add up to 123, not 125, so even a dense run of dots gets slightly less shadow than
// the full kernel would give.
constexpr int32_t ShadowKernel[2 * ShadowReach + 1] = {3, 6, 10, 15, 18, 19, 18, 15, 10, 6, 3};
// A dot's shadow reaches the 12 columns (rows) from SpriteFirst on relative to
// its left (top) covered pixel; sprite rows are 16 wide (two vectors), the
// last 4 zero.
constexpr int32_t SpriteFirst = ShadowOffset - ShadowReach;
// Eleven taps and one more, because a unit square off the pixel grid touches two pixels along each
// axis.
constexpr int32_t SpriteReach = 2 * ShadowReach + 2;
constexpr int32_t SpriteSize = 16;
// Sub-pixel phases of the shadow sprites per axis (the dots themselves are
// placed exactly).
constexpr int32_t Phases = 4;
// The buffers' margin on every side: every stamp of a dot kept lands inside.
constexpr int32_t BufferPad = 24;
// The columns of a dot's paint from the column its centre is in, with one
// to spare on either side (see TGradientDotRaster::DotColumns), and how far
// out of an area a dot may lie and still reach it.
constexpr int32_t DotReachLeft = 5;
constexpr int32_t DotReachRight = 10;
// Must be no smaller than either dot reach, or a dot outside the area whose shadow falls into it
// would be missed when dots are filtered by column.
constexpr int32_t HotPad = 16;
// Coverage is counted in 4096ths, the product of two overlaps in 64ths. Sums of overlapping dots
// may pass this value and are cut back to it in BlendChunk; 16 bits hold fifteen whole coverages.
constexpr uint32_t FullCoverage = 4096;

using TSpriteRow = std::array<uint16_t, SpriteSize>;
using TShadowSprite = std::array<TSpriteRow, SpriteReach>;

// The shadow of a unit square whose left (top) covered pixel is covered
// 1 - f: the kernel applied to the pair of overlaps (1 - f, f).
std::array<double, SpriteSize> ShadowProfile(double F) {
  // Each tap is split over two neighbouring pixels. With F = 0.25 the first entry is 0.75 x 3 /
  // 125 = 0.018 and the second 0.75 x 6 / 125 + 0.25 x 3 / 125 = 0.042; entries past the twelfth
  // stay zero.
  std::array<double, SpriteSize> Profile{};
  for (int32_t K = 0; K <= 2 * ShadowReach; ++K) {
    Profile[size_t(K)] += (1 - F) * ShadowKernel[K] / 125.0;
    Profile[size_t(K + 1)] += F * ShadowKernel[K] / 125.0;
  }
  return Profile;
}

// The sprites are built on the first call and shared from then on. The kernel is separable, so a
// sprite is the product of a row profile and a column profile; the sprite of phases (Px, Py) has
// index Py x 4 + Px.
const std::array<TShadowSprite, Phases * Phases>& ShadowSprites() {
  static const auto Sprites = [] {
    std::array<TShadowSprite, Phases * Phases> Result{};
    for (int32_t Py = 0; Py < Phases; ++Py)
      for (int32_t Px = 0; Px < Phases; ++Px) {
        const auto Hx = ShadowProfile(double(Px) / Phases), Hy = ShadowProfile(double(Py) / Phases);
        for (int32_t Y = 0; Y < SpriteReach; ++Y)
          for (int32_t X = 0; X < SpriteReach; ++X)
            Result[size_t(Py * Phases + Px)][size_t(Y)][size_t(X)] =
                static_cast<uint16_t>(std::lround(Hy[size_t(Y)] * Hx[size_t(X)] * FullCoverage));
      }
    return Result;
  }();
  return Sprites;
}

using TLanes16 = uint16_t __attribute__((vector_size(16)));
using TLanes32 = uint32_t __attribute__((vector_size(32)));

// Eight pixels: the shadow's black at a third of its coverage over them,
// then Line at the dots' coverage, in 8.8 fixed point. No coverage leaves a
// pixel as it was; whole coverage gives Line exactly.
// Vectors pass through memory: 32-byte vector arguments would depend on the
// target's AVX setting.
[[gnu::always_inline]] inline void BlendChunk(TAlphaColor* Chunk, const uint16_t* ShadowCover, const uint16_t* DotCover,
                                              const TLanes16 Line[4]) {
  TLanes32 Pixels;
  TLanes16 Shadow, Dot;
  std::memcpy(&Pixels, Chunk, sizeof Pixels);
  std::memcpy(&Shadow, ShadowCover, sizeof Shadow);
  std::memcpy(&Dot, DotCover, sizeof Dot);
  // Overlapping dots can sum to more than whole coverage. Without this limit Keep and Rest would
  // drop below zero and wrap round in unsigned 16-bit lanes.
  const TLanes16 Full = TLanes16{} + FullCoverage;
  Shadow = Shadow < Full ? Shadow : Full;
  Dot = Dot < Full ? Dot : Full;
  // 256 less a third of the coverage in 256ths (171 / 512 ~ 1 / 3).
  const TLanes16 Keep = 256 - (((Shadow >> 4) * 171) >> 9);
  // Coverage goes from 4096ths to 256ths. Whole coverage gives D = 256 and Rest = 0, which is why
  // Line then comes out unchanged; D = 0 leaves the shaded pixel alone.
  const TLanes16 D = Dot >> 4, Rest = 256 - D;
  auto Channel = [&](int32_t Shift) { return __builtin_convertvector((Pixels >> Shift) & 0xFF, TLanes16); };
  // The weights add up to 256, so the largest sum is 255 x 256 + 128 = 65,408 and still fits a
  // 16-bit lane. The 128 rounds to nearest.
  auto Blend = [&](TLanes16 Shaded, TLanes16 LineValue) { return (Shaded * Rest + LineValue * D + 128) >> 8; };
  const TLanes16 C0 = Blend((Channel(0) * Keep) >> 8, Line[0]), C1 = Blend((Channel(8) * Keep) >> 8, Line[1]),
                 C2 = Blend((Channel(16) * Keep) >> 8, Line[2]);
  // The alpha byte gains what the shadow covers.
  const TLanes16 C3 = Blend((Channel(24) * Keep + 255 * (256 - Keep)) >> 8, Line[3]);
  // Each lane is widened to 32 bits before it is shifted into its byte of the pixel; in 16 bits
  // the upper two channels would be lost.
  const TLanes32 Result = __builtin_convertvector(C0, TLanes32) | __builtin_convertvector(C1, TLanes32) << 8 |
                          __builtin_convertvector(C2, TLanes32) << 16 | __builtin_convertvector(C3, TLanes32) << 24;
  std::memcpy(Chunk, &Result, sizeof Result);
}

}  // namespace

// The dot pattern starts afresh in each segment, so a segment's dots depend on that segment alone.
// PlaceCurve relies on this when it copies the dots of unchanged segments.
std::vector<TGradientDot> GradientCurveDots(const std::vector<TGradientBezierSegment>& Segments) {
  std::vector<TGradientDot> Dots;
  std::vector<TPathPoint> Path;
  for (const TGradientBezierSegment& Segment : Segments) {
    FlattenSegment(Segment, Path);
    AddPathDots(Path, Dots);
  }
  return Dots;
}

// Here one pattern runs over all corners, so a moved corner can shift the dots of the whole line
// after it.
std::vector<TGradientDot> GradientPolylineDots(const std::vector<TPoint>& Points) {
  std::vector<TPathPoint> Path;
  Path.reserve(Points.size());
  for (const TPoint& P : Points) Path.push_back(PixelCentre(P));
  std::vector<TGradientDot> Dots;
  AddPathDots(Path, Dots);
  return Dots;
}

// Writes the whole width of the area by passing it as a single run of columns.
void TGradientDotRaster::Paint(TDirectBitmap& Bitmap, const TRect& Area, const std::vector<TGradientDot>& Dots,
                               TAlphaColor Color) {
  Paint(Bitmap, Area, Dots, Color, {{Area.Left, Area.Right}});
}

bool TGradientDotRaster::DotColumns(const TGradientDot& Dot, TGradientColumns& Columns) {
  // Farther out no area of a bitmap is reached (NaN included).
  if (!(std::fabs(Dot.X) < 1e9)) return false;
  // A dot covers columns I and I + 1 of the area, I = floor(X - area left
  // - 0.5), its shadow I - 3 .. I + 9 (see Stamp).
  const int32_t X = static_cast<int32_t>(std::floor(Dot.X));
  Columns = {X - DotReachLeft, X + DotReachRight + 1};
  return true;
}

void TGradientDotRaster::Paint(TDirectBitmap& Bitmap, const TRect& Area, const std::vector<TGradientDot>& Dots,
                               TAlphaColor Color, const std::vector<TGradientColumns>& Columns) {
  // FArea becomes this clipped rectangle, and Stamp and Composite work relative to it; nothing is
  // written outside the bitmap even if Area reaches past it.
  const TRect Clipped = Rect(std::max(Area.Left, 0), std::max(Area.Top, 0), std::min(Area.Right, Bitmap.GetWidth()),
                             std::min(Area.Bottom, Bitmap.GetHeight()));
  if (Clipped.Left >= Clipped.Right || Clipped.Top >= Clipped.Bottom || Bitmap.GetPixels() == nullptr) return;
  FArea = Clipped;
  // The buffers are kept while the size stays the same. That works because Composite zeroes each
  // chunk it visits, so they are empty again at the start of the next paint.
  if (FWidth != Clipped.Width() || FHeight != Clipped.Height()) {
    FWidth = Clipped.Width();
    FHeight = Clipped.Height();
    // Whole chunks of 8 (the blend's width) from the area's left edge.
    FStride = BufferPad + (FWidth + 7) / 8 * 8 + BufferPad;
    // With the margin of 24, the extreme stamp still fits: a dot at column FWidth + 10 puts its
    // sprite at buffer column FWidth + 32 at most, and the 16 columns written end at FWidth + 48,
    // which the stride covers.
    FRows = BufferPad + FHeight + BufferPad;
    // One bit per chunk of 8 columns, 64 chunks to a word. An area 100 wide has a stride of 24 +
    // 104 + 24 = 152, hence 19 chunks and one word per row.
    FMaskWords = (FStride / 8 + 63) / 64;
    FDot.assign(size_t(FStride) * size_t(FRows), 0);
    FShadow.assign(size_t(FStride) * size_t(FRows), 0);
    FChunks.assign(size_t(FMaskWords) * size_t(FRows), 0);
  }
  // The columns to write, per chunk of a buffer row.
  FColumnMask.assign(size_t(FStride / 8), 0);
  int32_t Written = 0;
  for (const TGradientColumns& Run : Columns) {
    // Runs are given in bitmap columns and cut to the area here; those outside it contribute
    // nothing.
    const int32_t L = std::max(Run.Left - FArea.Left, 0), R = std::min(Run.Right - FArea.Left, FWidth);
    for (int32_t X = L; X < R; ++X) FColumnMask[size_t((X + BufferPad) / 8)] |= uint8_t(1u << ((X + BufferPad) % 8));
    // The runs must not overlap, or columns would be counted twice and the comparison with FWidth
    // would go wrong. RepaintColumns merges its runs before it passes them on.
    Written += std::max(R - L, 0);
  }
  // Leaves before anything is stamped, so the buffers stay empty although Composite does not run.
  if (Written == 0) return;
  if (Written == FWidth) {
    for (const TGradientDot& Dot : Dots) Stamp(Dot);
  } else {
    // Only the dots that reach a column to write: by the column a dot is
    // in, from HotLeft on, those whose DotColumns meet one (a column more
    // on either side for the rounding of X - HotLeft).
    const int32_t HotLeft = FArea.Left - HotPad, HotRight = FArea.Right + HotPad;
    FHot.assign(size_t(HotRight - HotLeft), 0);
    // Widens each run by the dot reaches, taken the other way round: a dot left of the run needs
    // the right reach to get there. A run of columns 50 to 59 marks dot columns 39 to 65.
    for (const TGradientColumns& Run : Columns)
      for (int32_t X = std::max(Run.Left - DotReachRight - 1, HotLeft);
           X < std::min(Run.Right + DotReachLeft + 1, HotRight); ++X)
        FHot[size_t(X - HotLeft)] = 1;
    // The strict comparisons with these bounds keep the index into FHot in range and drop NaN
    // positions.
    const double Left = HotLeft, Right = HotRight;
    for (const TGradientDot& Dot : Dots)
      if (Dot.X > Left && Dot.X < Right && FHot[size_t(Dot.X - Left)] != 0) Stamp(Dot);
  }
  // Has to follow the stamping: it blends the collected coverage and empties the buffers for the
  // next paint.
  Composite(Bitmap, Color);
}

void TGradientDotRaster::Mark(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  // The chunks' bits, the same in every row; they may straddle two words.
  const int32_t First = X / 8, Last = (X + Width - 1) / 8;
  uint64_t Low = 0, High = 0;
  for (int32_t Chunk = First; Chunk <= Last; ++Chunk)
    (Chunk / 64 == First / 64 ? Low : High) |= uint64_t(1) << (Chunk % 64);
  uint64_t* Mask = FChunks.data() + size_t(Y) * size_t(FMaskWords) + size_t(First / 64);
  for (int32_t Row = 0; Row < Height; ++Row, Mask += FMaskWords) {
    Mask[0] |= Low;
    // The second word is touched only when a bit falls into it; in the last word of a row it would
    // belong to the next row, or lie past the end of the mask.
    if (High != 0) Mask[1] |= High;
  }
}

// A unit square centred at the dot covers the 2 x 2 pixels from (I, J) by
// the products of its overlaps along each axis; its shadow is that coverage
// moved and convolved with the kernel, a sprite of the nearest phase.
void TGradientDotRaster::Stamp(const TGradientDot& Dot) {
  // Half a pixel is taken off so that a dot on a pixel centre gets a whole number: X = 10.5 with
  // the area at 0 gives I = 10 and Fx = 0, and pixel 10 is covered entirely.
  const double U = Dot.X - FArea.Left - 0.5, V = Dot.Y - FArea.Top - 0.5;
  // Dots whose shadow cannot reach the area (NaN included) are skipped: the
  // shadow covers columns I - 3 .. I + 8. The rest land inside the margin.
  const double Reach = 11;
  if (!(U > -Reach && U < FWidth + Reach && V > -Reach && V < FHeight + Reach)) return;
  const int32_t I = static_cast<int32_t>(std::floor(U)), J = static_cast<int32_t>(std::floor(V));
  const double Fx = U - I, Fy = V - J;
  const int32_t Bx = I + BufferPad, By = J + BufferPad;
  // Overlaps in 64ths (rounded; 0 <= F < 1), products in 4096ths.
  const uint32_t Wx = static_cast<uint32_t>((1 - Fx) * 64 + 0.5), Wy = static_cast<uint32_t>((1 - Fy) * 64 + 0.5);
  // The four products add up to exactly 4096 whatever the rounding of Wx and Wy, so each dot
  // carries the same weight. Fx = 0.25 and Fy = 0.5 give 48 and 32, hence 1536, 512, 1536 and 512.
  uint16_t* Cover = FDot.data() + size_t(By) * size_t(FStride) + size_t(Bx);
  Cover[0] = static_cast<uint16_t>(Cover[0] + Wx * Wy);
  Cover[1] = static_cast<uint16_t>(Cover[1] + (64 - Wx) * Wy);
  Cover[FStride] = static_cast<uint16_t>(Cover[FStride] + Wx * (64 - Wy));
  Cover[FStride + 1] = static_cast<uint16_t>(Cover[FStride + 1] + (64 - Wx) * (64 - Wy));
  int32_t Px = static_cast<int32_t>(Fx * Phases + 0.5), Py = static_cast<int32_t>(Fy * Phases + 0.5);
  int32_t Sx = Bx + SpriteFirst, Sy = By + SpriteFirst;
  // Rounding can reach the fifth phase, which is the first phase of the next pixel: Fx = 0.9 gives
  // 4, so phase 0 is used one column further right.
  if (Px == Phases) {
    Px = 0;
    ++Sx;
  }
  if (Py == Phases) {
    Py = 0;
    ++Sy;
  }
  const TShadowSprite& Sprite = ShadowSprites()[size_t(Py * Phases + Px)];
  uint16_t* Target = FShadow.data() + size_t(Sy) * size_t(FStride) + size_t(Sx);
  // Sprites are added, not blended, so the order of the dots does not matter. Whole rows of 16 are
  // written even though the last four columns add zero.
  for (int32_t Row = 0; Row < SpriteReach; ++Row, Target += FStride) {
    const uint16_t* Source = Sprite[size_t(Row)].data();
    TLanes16 A, B, SourceA, SourceB;
    std::memcpy(&A, Target, sizeof A);
    std::memcpy(&B, Target + 8, sizeof B);
    std::memcpy(&SourceA, Source, sizeof SourceA);
    std::memcpy(&SourceB, Source + 8, sizeof SourceB);
    A += SourceA;
    B += SourceB;
    std::memcpy(Target, &A, sizeof A);
    std::memcpy(Target + 8, &B, sizeof B);
  }
  // Marking the sprite is enough for the dot as well, since its 2 x 2 pixels lie within the
  // shadow's columns and rows. The four zero columns need no mark.
  Mark(Sx, Sy, SpriteReach, SpriteReach);
}

void TGradientDotRaster::Composite(TDirectBitmap& Bitmap, TAlphaColor Color) {
  TLanes16 Line[4];
  for (int32_t C = 0; C < 4; ++C) {
    // The line's alpha is 255 whatever Color holds, so a pixel wholly covered by a dot ends up
    // opaque.
    const uint16_t V = C == 3 ? 255 : static_cast<uint16_t>((Color >> (8 * C)) & 0xFF);
    Line[C] = TLanes16{V, V, V, V, V, V, V, V};
  }
  uint8_t* const Memory = Bitmap.GetPixels();
  bool Written = false;
  // Margin rows are visited too: nothing is drawn from them, but coverage stamped there must be
  // cleared.
  for (int32_t Row = 0; Row < FRows; ++Row) {
    uint64_t* Mask = FChunks.data() + size_t(Row) * size_t(FMaskWords);
    uint16_t* Dot = FDot.data() + size_t(Row) * size_t(FStride);
    uint16_t* Shadow = FShadow.data() + size_t(Row) * size_t(FStride);
    const int32_t Y = Row - BufferPad;
    const bool Inside = Y >= 0 && Y < FHeight;
    TAlphaColor* Pixels =
        Inside ? reinterpret_cast<TAlphaColor*>(Memory + int64_t(FArea.Top + Y) * Bitmap.GetRowStride()) + FArea.Left
               : nullptr;
    for (int32_t W = 0; W < FMaskWords; ++W) {
      // Takes the marked chunks from the lowest bit up, dropping the lowest set bit each time, so
      // the cost follows the dots and not the size of the area.
      for (uint64_t Bits = Mask[W]; Bits != 0; Bits &= Bits - 1) {
        const int32_t X = (W * 64 + __builtin_ctzll(Bits)) * 8;
        // Area columns of the chunk; BufferPad is a multiple of 8, so a
        // chunk lies wholly inside the area's columns or wholly outside
        // (the last one may pass its right edge). Its columns outside those
        // to write keep their pixels.
        const int32_t AreaX = X - BufferPad;
        const uint8_t Columns = FColumnMask[size_t(X / 8)];
        if (Inside && Columns != 0) {
          // In an area 100 columns wide the last chunk starts at 96 and has 4 columns left.
          const int32_t Count = std::min(8, FWidth - AreaX);
          if (Count == 8 && Columns == 0xFF) {
            BlendChunk(Pixels + AreaX, Shadow + X, Dot + X, Line);
          } else {
            // A partial chunk is blended in a copy, so that no pixel past the area's right edge is
            // read or written and columns outside the mask keep their value.
            TAlphaColor Chunk[8] = {};
            std::memcpy(Chunk, Pixels + AreaX, size_t(Count) * 4);
            BlendChunk(Chunk, Shadow + X, Dot + X, Line);
            for (int32_t K = 0; K < Count; ++K)
              if ((Columns >> K) & 1) Pixels[AreaX + K] = Chunk[K];
          }
          Written = true;
        }
        // Cleared even when the chunk was not drawn. Leftover coverage would show up as stray dots
        // in the next paint of the same size.
        std::memset(Shadow + X, 0, 8 * sizeof(uint16_t));
        std::memset(Dot + X, 0, 8 * sizeof(uint16_t));
      }
      Mask[W] = 0;
    }
  }
  // One announcement for every chunk written.
  if (Written) Bitmap.PixelsWritten();
}

// --- TGradientControl ------------------------------------------------------------

TGradientControl::TGradientControl(TComponent* Owner) : TGraphicControl(Owner) {}

int32_t TGradientControl::GetMargin() {
  // The sum matches the frames of TGradientCurve::LayOut: the side frame of F + 4, the gap, and 2
  // pixels of the curve's own frame. A change in one place needs the same change in the other, or
  // curve and frame drift apart.
  return ToBackingPixels(this, ScaleDpiValue(6, this)) + 6 + ToBackingPixels(this, ScaleDpiValue(1, this));
}

int32_t TGradientControl::GetCurveWidth() {
  // Held at 1 or more because positions are computed by dividing by it.
  return std::max(1, ToBackingPixels(this, GetWidth()) - 2 * GetMargin());
}

int32_t TGradientControl::GetCurveRight() { return GetMargin() + GetCurveWidth(); }

int32_t TGradientControl::GetNodeX(TGradientNode* Node) {
  // A full turn is 400 positions. With a curve width of 200, position 100 lies 50 pixels right of
  // the margin; a position outside the turn is wrapped into it first.
  return GetMargin() + static_cast<int32_t>(int64_t(WrapGradientPosition(Node->GetPosition())) * GetCurveWidth() / 400);
}

// --- TGradientKeyPanel -----------------------------------------------------------

TGradientKeyPanel::TGradientKeyPanel(TComponent* Owner) : TGradientControl(Owner) { SetHeight(11); }

void TGradientKeyPanel::SetItems(TGradientItems* Value) {
  if (Value == FItems) return;
  FItems = Value;
  Invalidate();
}

void TGradientKeyPanel::Paint() { PaintTo(GetCanvas()); }

void TGradientKeyPanel::PaintTo(TCanvas& Canvas) {
  TAdvImageList* Images = GetAnimationIndicatorImages();
  if (FItems == nullptr || Images == nullptr) return;
  // Centres images taken as 9 units high; at the panel height of 11 they start at 1.
  const int32_t Top = (GetClientHeight() - 9) / 2;
  for (int32_t I = 0; I < FItems->GetCount(); ++I) {
    TGradientNode* Node = FItems->GetNode(I);
    const TGradientKeyFlags Flags = Node->GetKeyFlags();
    // Node columns are in backing pixels while the canvas draws in the control's own units, so the
    // column is converted before the image is centred on it.
    const int32_t Left = PointFromBackingPixels(this, Point(GetNodeX(Node), 0)).X - 3;
    if (Flags.Contains(gkKeyFrame))
      Images->Draw(Canvas, Left, Top, 1);
    else if (Flags.Contains(gkAnimated))
      Images->Draw(Canvas, Left, Top, 0);
    // Drawn in addition to the images above, hence last and not part of the choice between them.
    if (Flags.Contains(gkRecording)) Images->Draw(Canvas, Left, Top, 2);
  }
}

// --- TGradientCurve --------------------------------------------------------------

TGradientCurve::TGradientCurve(TComponent* Owner)
    : TGradientControl(Owner), FBitmap(std::make_unique<TDirectBitmap>()) {
  // The control paints its whole client area from the bitmap, so nothing behind it needs to be
  // drawn first.
  TControlStyle Style = GetControlStyle();
  Style.Include(csOpaque);
  SetControlStyle(Style);
}

TGradientCurve::~TGradientCurve() = default;

void TGradientCurve::SetGradient(TGradient* Value) {
  if (Value == FGradient) return;
  FGradient = Value;
  // GetItems is virtual, so the kind of curve decides which of the gradient's lists is edited.
  FItems = Value != nullptr ? GetItems(Value) : nullptr;
  // Start values belong to the former list.
  FDragState = gdIdle;
  FRubberBand = TRect();
  Invalidate();
}

void TGradientCurve::SetShowOpacity(bool Value) {
  if (Value == FShowOpacity) return;
  FShowOpacity = Value;
  Invalidate();
}

void TGradientCurve::SetMessage(const std::string& Value) {
  if (Value == FMessage) return;
  FMessage = Value;
  Invalidate();
}

TGradientItems* TGradientCurve::GetItems(TGradient* Gradient) { return Gradient->GetColorItems(); }

// Two pixels at the top and two at the bottom belong to the frame. At least 1, since values are
// computed by dividing by it.
int32_t TGradientCurve::GetCurveHeight() { return std::max(1, ToBackingPixels(this, GetHeight()) - 4); }

int32_t TGradientCurve::XToPosition(int32_t X) {
  // The inverse of GetNodeX: with margin 13 and width 200, column 63 gives position 100. Columns
  // beside the curve are clamped to 0 or 399.
  const int64_t P = (int64_t(X) * 400 - int64_t(GetMargin()) * 400) / GetCurveWidth();
  return static_cast<int32_t>(std::clamp<int64_t>(P, 0, 399));
}

int32_t TGradientCurve::YToValue(int32_t Y) {
  // Values grow upwards while rows grow downwards. With a curve height of 128, row 2 gives 255 and
  // row 66 gives 255 - 128 = 127.
  const int64_t V = (int64_t(Y) - 2) * 256 / GetCurveHeight();
  return 255 - static_cast<int32_t>(std::clamp<int64_t>(V, 0, 255));
}

TPoint TGradientCurve::NodePoint(TGradientNode* Node) {
  // The inverse of YToValue: value 127 at height 128 lies in row 128 x 128 / 256 + 2 = 66. The
  // result is in backing pixels.
  return Point(GetNodeX(Node), static_cast<int32_t>((255 - int64_t(GetNodeValue(Node))) * GetCurveHeight() / 256 + 2));
}

TColor TGradientCurve::ColorAt(int32_t X) {
  if (FGradient == nullptr) return clBlack;
  return FGradient->GetColorTable()[XToPosition(X) * GradientEntriesPerPosition] & 0xFFFFFF;
}

// Finds the nearest node less than 7 units away, measured in the control's own units so that the
// reach is the same on any pixel scale. Of nodes equally near, the one with the lowest index wins.
// Returns -1 when none is in reach.
int32_t TGradientCurve::NodeAt(const TPoint& P) {
  if (FGradient == nullptr || FItems == nullptr) return -1;
  int32_t Best = -1;
  int64_t BestDistance = 0;
  for (int32_t I = 0; I < FItems->GetCount(); ++I) {
    const TPoint C = PointFromBackingPixels(this, NodePoint(FItems->GetNode(I)));
    const int64_t Distance = Square(int64_t(C.X) - P.X) + Square(int64_t(C.Y) - P.Y);
    if (Best < 0 || Distance < BestDistance) {
      Best = I;
      BestDistance = Distance;
    }
  }
  return Best >= 0 && BestDistance < 49 ? Best : -1;
}

// True means a click adds a node on an empty spot but deletes the node under it, see Press. On a
// node it holds only if no other node is selected; otherwise Ctrl toggles the node and insert mode
// selects it.
bool TGradientCurve::WantsInsert(TShiftState Shift, int32_t Index) {
  if (!FInsertMode && !Shift.Contains(ssCtrl)) return false;
  if (Index == -1 || FItems == nullptr) return true;
  for (int32_t I = 0; I < FItems->GetCount(); ++I)
    if (I != Index && FItems->GetNode(I)->GetSelected()) return false;
  return true;
}

// Reports whether a colour pick is under way, and if so passes on the colour of the column under
// the pointer as a preview. The row does not matter.
bool TGradientCurve::EyedropAt(const TPoint& Screen) {
  TEyedropper* Eyedropper = GetEyedropper();
  if (Eyedropper->GetStatus() != eyColor) return false;
  const TPoint P = PointToBackingPixels(this, ScreenToClient(Screen));
  Eyedropper->ProcessColor(ColorAt(P.X), epTrack);
  return true;
}

int32_t TGradientCurve::MouseActivate() {
  // A pick must not bring the tool window to the front; where the window
  // manager activates it anyway, the pick still completes on the release.
  if (GetEyedropper()->GetStatus() == eyColor) return 3;
  return TGradientControl::MouseActivate();
}

// --- painting --------------------------------------------------------------------

void TGradientCurve::Paint() { PaintTo(GetCanvas()); }

void TGradientCurve::LayOut() {
  const int32_t W = std::max(1, ToBackingPixels(this, GetWidth()));
  const int32_t H = std::max(1, ToBackingPixels(this, GetHeight()));
  const bool Enabled = GetEnabled() && FGradient != nullptr;
  // The sizes are compared before the background area, because that area is itself clipped to the
  // bitmap and is comparable only at an equal size.
  if (FLaidOut && W == FBitmap->GetWidth() && H == FBitmap->GetHeight() && Enabled == FLastEnabled &&
      GetBackgroundArea() == FLayoutArea)
    return;
  FLaidOut = true;
  FLastEnabled = Enabled;
  // The bitmap is filled anew below, so nothing drawn earlier can be kept.
  FAllDirty = true;
  FBitmap->SetSize(W, H);
  TCanvas& Canvas = FBitmap->GetCanvas();
  Canvas.GetBrush().SetColor(ColorToRGB(clBtnFace));
  Canvas.FillRect(Rect(0, 0, W, H));
  const int32_t F = ToBackingPixels(this, ScaleDpiValue(6, this));
  const int32_t Hb = ToBackingPixels(this, ScaleDpiValue(1, this));
  // Left and right frames hold the scales, the middle one the curve. The middle frame starts at F
  // + 4 + Hb, which puts its inside, 2 pixels further on, exactly at GetMargin.
  TRect Left = Rect(0, 0, F + 4, H), Curve = Rect(F + 4 + Hb, 0, W - F - Hb - 4, H), Right = Rect(W - F - 4, 0, W, H);
  DrawSwatchFrame(Canvas, Left, 0);
  DrawSwatchFrame(Canvas, Curve, 0);
  DrawSwatchFrame(Canvas, Right, 0);
  // Kept for the columns drawn again (markers may pass the background
  // area), all but the background area.
  FLayoutArea = GetBackgroundArea();
  const TRect& A = FLayoutArea;
  const uint8_t* Pixels = reinterpret_cast<const uint8_t*>(FBitmap->GetBitmap().GetScanLine(0));
  FLayoutPixels.clear();
  FLayoutRows.assign(size_t(H), 0);
  if (Pixels == nullptr) return;
  for (int32_t Y = 0; Y < H; ++Y) {
    const auto* Row = reinterpret_cast<const TAlphaColor*>(Pixels + int64_t(Y) * FBitmap->GetRowStride());
    // Rows have different lengths in the store, so each row's offset is recorded. In a bitmap 100
    // wide with the area from 13 to 87, a row through the area keeps 26 pixels and any other row
    // 100.
    FLayoutRows[size_t(Y)] = FLayoutPixels.size();
    if (Y >= A.Top && Y < A.Bottom) {
      FLayoutPixels.insert(FLayoutPixels.end(), Row, Row + A.Left);
      FLayoutPixels.insert(FLayoutPixels.end(), Row + A.Right, Row + W);
    } else {
      FLayoutPixels.insert(FLayoutPixels.end(), Row, Row + W);
    }
  }
}

TRect TGradientCurve::GetBackgroundArea() {
  const int32_t Margin = GetMargin();
  const int32_t Count = std::min(GetCurveWidth(), FBitmap->GetWidth() - Margin);
  const int32_t Bottom = std::min(2 + GetCurveHeight(), FBitmap->GetHeight());
  // An empty rectangle stands for no room; PlaceBackground and RepaintColumns then draw no
  // background.
  if (Count <= 0 || Bottom <= 2) return TRect();
  return Rect(Margin, 2, Margin + Count, Bottom);
}

void TGradientCurve::AddDirty(int32_t L, int32_t R) {
  if (L < R) FDirty.push_back({L, R});
}

void TGradientCurve::PlaceBackground() {
  const int32_t Width = GetCurveWidth();
  // The area of the layout (laid out again when it changed).
  FBackgroundArea = FLayoutArea;
  const int32_t Count = FBackgroundArea.Width();
  FBackgroundSquare = std::max(1, ToBackingPixels(this, 8));
  if (Count <= 0) {
    FEntries.clear();
  } else {
    // Column i shows entry i x 51,200 / curve width.
    if (FEntryWidth != Width || FEntryIndex.size() != static_cast<size_t>(Count)) {
      // The division per column is done once for each width; later paints just look the entries
      // up.
      FEntryWidth = Width;
      FEntryIndex.resize(static_cast<size_t>(Count));
      for (int32_t I = 0; I < Count; ++I)
        FEntryIndex[size_t(I)] = static_cast<int32_t>(int64_t(I) * GradientTableSpan / Width);
    }
    const uint32_t* Table = FGradient->GetColorTable();
    FEntries.resize(static_cast<size_t>(Count));
    for (int32_t I = 0; I < Count; ++I) FEntries[size_t(I)] = Table[FEntryIndex[size_t(I)]];
  }
  // If any of these differ, the columns of the two paints do not correspond or look different
  // throughout, so comparing entries would say nothing.
  if (FItems != FDrawnItems || !(FBackgroundArea == FDrawnArea) || FBackgroundSquare != FDrawnSquare ||
      FShowOpacity != FDrawnOpacity || FEntries.size() != FDrawnEntries.size())
    FAllDirty = true;
  if (FAllDirty) return;
  const int32_t N = static_cast<int32_t>(FEntries.size());
  int32_t Changed = 0;
  for (int32_t I = 0; I < N;) {
    if (FEntries[size_t(I)] == FDrawnEntries[size_t(I)]) {
      ++I;
      continue;
    }
    const int32_t First = I;
    while (I < N && FEntries[size_t(I)] != FDrawnEntries[size_t(I)]) ++I;
    // Entries are counted from the area's left edge, dirty runs in bitmap columns, hence the
    // offset.
    AddDirty(FBackgroundArea.Left + First, FBackgroundArea.Left + I);
    Changed += I - First;
  }
  // Most of the width changed (a new gradient, an edit of all nodes): the
  // rest is not worth comparing.
  if (Changed > N / 4 * 3) FAllDirty = true;
}

// Works out one colour per row for the two scales. The overriding versions set FBaseColor first
// and then call this one, because GetScaleColor reads it.
void TGradientCurve::PaintScales() {
  const int32_t F = ToBackingPixels(this, ScaleDpiValue(6, this));
  const int32_t W = FBitmap->GetWidth();
  FScaleColors.clear();
  FLeftScale = FRightScale = TGradientColumns();
  // The scales are left out when they have no width or would overlap in a narrow bitmap; both
  // column runs are then empty.
  if (F > 0 && W - F - 2 >= 2 + F) {
    FLeftScale = {2, 2 + F};
    FRightScale = {W - F - 2, W - 2};
    const int32_t Bottom = std::min(2 + GetCurveHeight(), FBitmap->GetHeight());
    for (int32_t Y = 2; Y < Bottom; ++Y) FScaleColors.push_back(MakeAlphaColor(GetScaleColor(Y), 255));
  }
  if (FLeftScale != FDrawnLeftScale || FRightScale != FDrawnRightScale) FAllDirty = true;
  // Colours are compared as a whole: one changed row makes both scales dirty, as dirt is tracked
  // by column.
  if (FAllDirty || FScaleColors == FDrawnScaleColors) return;
  AddDirty(FLeftScale.Left, FLeftScale.Right);
  AddDirty(FRightScale.Left, FRightScale.Right);
}

namespace {

bool SameDot(const TGradientDot& A, const TGradientDot& B) { return A.X == B.X && A.Y == B.Y; }

// Dots [First, Last) of a list split into paths.
struct TDotSpan {
  const TGradientDot* First;
  const TGradientDot* Last;
};

TDotSpan PathSpan(const std::vector<TGradientDot>& Dots, const std::vector<size_t>& Ends, size_t K) {
  // Ends holds the running dot count after each path. With ends 5 and 9, path 0 is dots 0 to 4 and
  // path 1 dots 5 to 8.
  return {Dots.data() + (K == 0 ? 0 : Ends[K - 1]), Dots.data() + Ends[K]};
}

}  // namespace

void TGradientCurve::PlaceCurve() {
  const int32_t N = FItems->GetCount();
  FCurve.Points.clear();
  // The points are refreshed even if the curve turns out unchanged; PlaceMarkers takes them from
  // here.
  for (int32_t I = 0; I < N; ++I) FCurve.Points.push_back(NodePoint(FItems->GetNode(I)));
  FCurve.Smooth = FItems->GetSmooth();
  FCurve.Width = GetCurveWidth();
  FCurve.Area = Rect(GetMargin(), 2, std::min(GetCurveRight(), FBitmap->GetWidth()),
                     std::min(2 + GetCurveHeight(), FBitmap->GetHeight()));
  FCurve.Color = MakeAlphaColor(FLineColor, 255);
  FCurveChanged = FAllDirty || !(FCurve == FDrawnCurve);
  // FDots is left as it is in this case, and RepaintColumns draws from FDrawnDots instead.
  if (!FCurveChanged) return;
  if (FCurve.Smooth != FDrawnCurve.Smooth || FCurve.Width != FDrawnCurve.Width ||
      !(FCurve.Area == FDrawnCurve.Area) || FCurve.Color != FDrawnCurve.Color)
    FAllDirty = true;
  FSegments.clear();
  if (FCurve.Smooth) FSegments = GradientCurveSegments(FCurve.Points, FCurve.Width);
  // Smooth segments drawn before: those alike at the start and at the end
  // of both lists, and between them those alike one by one when both lists
  // have as many. Each keeps its dots.
  const bool Compare = !FAllDirty && FCurve.Smooth;
  // With Compare off both ends stay at 0 and each segment is flattened anew.
  const size_t OldCount = Compare ? FDrawnSegments.size() : 0, NewCount = FSegments.size();
  size_t Head = 0, Tail = 0;
  while (Compare && Head < OldCount && Head < NewCount && FDrawnSegments[Head] == FSegments[Head]) ++Head;
  // Limited to what Head left over, so that no segment counts for the start and the end at once.
  while (Compare && Tail < OldCount - Head && Tail < NewCount - Head &&
         FDrawnSegments[OldCount - 1 - Tail] == FSegments[NewCount - 1 - Tail])
    ++Tail;
  const bool Pairs = Compare && OldCount == NewCount;
  // Most segments changed: the dots are not worth comparing.
  if (Compare && (NewCount - Head - Tail) * 2 > NewCount) FAllDirty = true;
  auto DrawnAlike = [&](size_t K) -> std::ptrdiff_t {
    if (!Compare) return -1;
    if (K < Head) return std::ptrdiff_t(K);
    // Counts from the end, as the lists may differ in length: with 10 old and 12 new segments and
    // a tail of 3, new segment 9 matches old segment 7.
    if (K >= NewCount - Tail) return std::ptrdiff_t(K - NewCount + OldCount);
    return Pairs && FDrawnSegments[K] == FSegments[K] ? std::ptrdiff_t(K) : -1;
  };
  FDots.clear();
  FPathEnds.clear();
  std::vector<TPathPoint> Path;
  if (FCurve.Smooth) {
    for (size_t K = 0; K < NewCount; ++K) {
      if (const std::ptrdiff_t Old = DrawnAlike(K); Old >= 0) {
        const TDotSpan Span = PathSpan(FDrawnDots, FDrawnPathEnds, size_t(Old));
        FDots.insert(FDots.end(), Span.First, Span.Last);
      } else {
        FlattenSegment(FSegments[K], Path);
        AddPathDots(Path, FDots);
      }
      FPathEnds.push_back(FDots.size());
    }
  } else if (!FCurve.Points.empty()) {
    for (const TPoint& P : GradientCurvePolyline(FCurve.Points, FCurve.Width)) Path.push_back(PixelCentre(P));
    AddPathDots(Path, FDots);
    FPathEnds.push_back(FDots.size());
  }
  if (FAllDirty) return;
  // The columns the dots of a span reach, in runs (the dots of a path lie
  // next to each other), within the curve area.
  auto Reached = [&](TDotSpan Span) {
    TGradientColumns Run;
    bool Open = false;
    for (const TGradientDot* Dot = Span.First; Dot != Span.Last; ++Dot) {
      TGradientColumns Columns;
      if (!TGradientDotRaster::DotColumns(*Dot, Columns)) continue;
      Columns.Left = std::max(Columns.Left, FCurve.Area.Left);
      Columns.Right = std::min(Columns.Right, FCurve.Area.Right);
      if (Columns.Left >= Columns.Right) continue;
      // Runs that overlap or touch grow into one. A jump to a separate place closes the run and
      // starts another.
      if (Open && Columns.Left <= Run.Right && Run.Left <= Columns.Right) {
        Run = {std::min(Run.Left, Columns.Left), std::max(Run.Right, Columns.Right)};
      } else {
        if (Open) AddDirty(Run.Left, Run.Right);
        Run = Columns;
        Open = true;
      }
    }
    if (Open) AddDirty(Run.Left, Run.Right);
  };
  // Two versions of a path: the dots they do not share (a polyline's pattern
  // moves on after a changed corner, so its tail may differ throughout).
  auto Differing = [&](TDotSpan Old, TDotSpan New) {
    // Strips the dots common to the start, then those common to the end, and what remains in the
    // middle is what changed.
    while (Old.First != Old.Last && New.First != New.Last && SameDot(*Old.First, *New.First)) {
      ++Old.First;
      ++New.First;
    }
    while (Old.First != Old.Last && New.First != New.Last && SameDot(Old.Last[-1], New.Last[-1])) {
      --Old.Last;
      --New.Last;
    }
    // The old dots' columns must be drawn again to erase them, the new ones' to show them.
    Reached(Old);
    Reached(New);
  };
  if (!FCurve.Smooth) {
    Differing({FDrawnDots.data(), FDrawnDots.data() + FDrawnDots.size()}, {FDots.data(), FDots.data() + FDots.size()});
  } else if (Pairs) {
    for (size_t K = Head; K < NewCount - Tail; ++K)
      if (DrawnAlike(K) < 0) Differing(PathSpan(FDrawnDots, FDrawnPathEnds, K), PathSpan(FDots, FPathEnds, K));
  } else {
    // With a different number of segments the middle ones have no partners, so all old and all new
    // ones between Head and Tail count as changed.
    for (size_t K = Head; K < OldCount - Tail; ++K) Reached(PathSpan(FDrawnDots, FDrawnPathEnds, K));
    for (size_t K = Head; K < NewCount - Tail; ++K) Reached(PathSpan(FDots, FPathEnds, K));
  }
}

void TGradientCurve::PlaceMarkers() {
  FMarkers.clear();
  // The markers show only while this list is the active one; otherwise the empty list makes the
  // old markers' columns dirty and so erases them.
  if (IsActiveList()) {
    const int32_t B3 = ToBackingPixels(this, ScaleDpiValue(3, this));
    const int32_t Height = GetCurveHeight();
    const int32_t N = FItems->GetCount();
    // The node points are the curve's (placed first).
    const std::vector<TPoint>& Points = FCurve.Points;
    FSelected.resize(size_t(N));
    for (int32_t I = 0; I < N; ++I) FSelected[size_t(I)] = FItems->GetNode(I)->GetSelected();
    // Three passes set the drawing order: bars of selected nodes at the bottom, then squares of
    // the other nodes, then selected squares on top where nodes crowd together.
    for (int32_t I = 0; I < N; ++I) {
      if (!FSelected[size_t(I)]) continue;
      const int32_t X = Points[size_t(I)].X - B3 / 2;
      FMarkers.push_back({Rect(X, 2, X + B3, 2 + Height), clWhite});
    }
    auto Square = [&](const TPoint& P, TColor Fill) {
      // The square is 2 x B3 + 1 pixels wide so that it has a middle pixel on the node: 7 pixels
      // for B3 = 3.
      FMarkers.push_back({Rect(P.X - B3, P.Y - B3, P.X + B3 + 1, P.Y + B3 + 1), Fill});
    };
    for (int32_t I = 0; I < N; ++I)
      if (!FSelected[size_t(I)]) Square(Points[size_t(I)], FNodeColor);
    for (int32_t I = 0; I < N; ++I)
      if (FSelected[size_t(I)]) Square(Points[size_t(I)], clWhite);
  }
  if (FAllDirty || FMarkers == FDrawnMarkers) return;
  // A column shows the same markers when every marker over it is drawn in
  // both paints and those keep their order. Markers of only one paint are
  // dirty; of the markers of both (paired alike), those whose places in the
  // drawing order differ.
  const auto Key = [](const TGradientMarker& M) {
    return std::tuple(M.Frame.Left, M.Frame.Top, M.Frame.Right, M.Frame.Bottom, M.Fill);
  };
  auto Sorted = [&](const std::vector<TGradientMarker>& Markers) {
    std::vector<uint32_t> Order(Markers.size());
    for (uint32_t I = 0; I < Order.size(); ++I) Order[I] = I;
    std::sort(Order.begin(), Order.end(), [&](uint32_t A, uint32_t B) { return Key(Markers[A]) < Key(Markers[B]); });
    return Order;
  };
  const std::vector<uint32_t> OldOrder = Sorted(FDrawnMarkers), NewOrder = Sorted(FMarkers);
  std::vector<bool> OldBoth(FDrawnMarkers.size()), NewBoth(FMarkers.size());
  // Walks both sorted lists side by side and pairs equal markers one to one, so that two identical
  // markers in one paint and one in the other leave one unpaired.
  for (size_t I = 0, J = 0; I < OldOrder.size() && J < NewOrder.size();) {
    const auto A = Key(FDrawnMarkers[OldOrder[I]]), B = Key(FMarkers[NewOrder[J]]);
    if (A < B) {
      ++I;
    } else if (B < A) {
      ++J;
    } else {
      OldBoth[OldOrder[I++]] = true;
      NewBoth[NewOrder[J++]] = true;
    }
  }
  for (size_t I = 0; I < OldBoth.size(); ++I)
    if (!OldBoth[I]) AddDirty(FDrawnMarkers[I].Frame.Left, FDrawnMarkers[I].Frame.Right);
  for (size_t J = 0; J < NewBoth.size(); ++J)
    if (!NewBoth[J]) AddDirty(FMarkers[J].Frame.Left, FMarkers[J].Frame.Right);
  // Steps through the paired markers of both paints in drawing order. Pairing was one to one, so
  // both sides have equally many, and a mismatch at the same place means the order changed there.
  for (size_t I = 0, J = 0;; ++I, ++J) {
    while (I < OldBoth.size() && !OldBoth[I]) ++I;
    while (J < NewBoth.size() && !NewBoth[J]) ++J;
    if (I == OldBoth.size() || J == NewBoth.size()) break;
    if (FDrawnMarkers[I] == FMarkers[J]) continue;
    AddDirty(FDrawnMarkers[I].Frame.Left, FDrawnMarkers[I].Frame.Right);
    AddDirty(FMarkers[J].Frame.Left, FMarkers[J].Frame.Right);
  }
}

void TGradientCurve::RepaintColumns() {
  const int32_t W = FBitmap->GetWidth(), H = FBitmap->GetHeight();
  if (FAllDirty) {
    // One run over the full width replaces whatever was collected so far.
    FDirty.assign(1, {0, W});
  } else {
    // Sorted, within the bitmap, runs that touch merged.
    std::vector<TGradientColumns> Runs;
    for (const TGradientColumns& C : FDirty)
      if (std::max(C.Left, 0) < std::min(C.Right, W)) Runs.push_back({std::max(C.Left, 0), std::min(C.Right, W)});
    std::sort(Runs.begin(), Runs.end(),
              [](const TGradientColumns& A, const TGradientColumns& B) { return A.Left < B.Left; });
    FDirty.clear();
    for (const TGradientColumns& C : Runs) {
      // Runs that merely touch are merged as well: 3 to 8 and 8 to 12 become 3 to 12. The result
      // is sorted and free of overlaps, as the curve raster needs.
      if (!FDirty.empty() && C.Left <= FDirty.back().Right)
        FDirty.back().Right = std::max(FDirty.back().Right, C.Right);
      else
        FDirty.push_back(C);
    }
  }
  uint8_t* const Memory = FBitmap->GetPixels();
  if (!FDirty.empty() && Memory != nullptr && FLayoutRows.size() == size_t(H)) {
    const TRect& Area = FBackgroundArea;
    const int32_t Square = FBackgroundSquare;
    const bool HasArea = Area.Left < Area.Right && Area.Top < Area.Bottom;
    // The background rows of the columns drawn.
    if (FRow1.size() != FEntries.size()) {
      FRow1.resize(FEntries.size());
      FRow2.resize(FEntries.size());
    }
    for (const TGradientColumns& Run : FDirty) {
      if (!HasArea) break;
      const int32_t First = std::max(Run.Left, Area.Left) - Area.Left;
      const int32_t Last = std::min(Run.Right, Area.Right) - Area.Left;
      for (int32_t I = First; I < Last; ++I) {
        const TAlphaColor Entry = FEntries[size_t(I)];
        // Opacity is shown as plain gray without a chequered ground, so the first row serves all
        // bands and FRow2 is not filled; EvenBand below is forced to match.
        if (FShowOpacity) {
          FRow1[size_t(I)] = MakeGrayAlphaColor(GetAlphaValue(Entry), 255);
        } else {
          // Row 1 serves the even row bands, row 2 the odd ones: white where
          // the bands' parities agree.
          const bool EvenColumn = (I / Square) % 2 == 0;
          FRow1[size_t(I)] = MakeAlphaColor(BlendColorOver(Entry, EvenColumn ? clWhite : 0xC0C0C0), 255);
          FRow2[size_t(I)] = MakeAlphaColor(BlendColorOver(Entry, EvenColumn ? 0xC0C0C0 : clWhite), 255);
        }
      }
    }
    const int32_t Stride = FBitmap->GetRowStride();
    auto RowAt = [&](int32_t Y) { return reinterpret_cast<TAlphaColor*>(Memory + int64_t(Y) * Stride); };
    for (const TGradientColumns& Run : FDirty) {
      const int32_t L = Run.Left, R = Run.Right;
      // The frames, with the background over the curve area.
      const int32_t AL = std::clamp(Area.Left, L, R), AR = std::clamp(Area.Right, L, R);
      for (int32_t Y = 0; Y < H; ++Y) {
        TAlphaColor* Row = RowAt(Y);
        const TAlphaColor* Laid = FLayoutPixels.data() + FLayoutRows[size_t(Y)];
        if (HasArea && Y >= Area.Top && Y < Area.Bottom) {
          // The layout keeps the columns beside the area only.
          if (L < AL) std::memcpy(Row + L, Laid + L, size_t(AL - L) * 4);
          const bool EvenBand = FShowOpacity || ((Y - Area.Top) / Square) % 2 == 0;
          if (AL < AR) std::memcpy(Row + AL, (EvenBand ? FRow1 : FRow2).data() + (AL - Area.Left), size_t(AR - AL) * 4);
          // The stored row lacks the area's columns, so what lies right of them moves left by the
          // area's width: with an area from 13 to 87, column 87 is at offset 13.
          if (AR < R) std::memcpy(Row + AR, Laid + (AR - Area.Width()), size_t(R - AR) * 4);
        } else {
          std::memcpy(Row + L, Laid + L, size_t(R - L) * 4);
        }
      }
      // Scales go over the frames just copied, cut to the run. Their colours start at row 2.
      for (const TGradientColumns& Scale : {FLeftScale, FRightScale}) {
        const int32_t SL = std::max(Scale.Left, L), SR = std::min(Scale.Right, R);
        if (SL >= SR) continue;
        for (size_t K = 0; K < FScaleColors.size(); ++K) {
          TAlphaColor* Row = RowAt(2 + static_cast<int32_t>(K));
          std::fill(Row + SL, Row + SR, FScaleColors[K]);
        }
      }
    }
    // The dots are blended over the background renewed above; blending them onto columns that were
    // not renewed would darken the shadow with each paint.
    const std::vector<TGradientDot>& Dots = FCurveChanged ? FDots : FDrawnDots;
    if (!Dots.empty()) FCurveRaster.Paint(*FBitmap, FCurve.Area, Dots, FCurve.Color, FDirty);
    // Markers are the outer loop so that in each column they keep their order on top of one
    // another.
    for (const TGradientMarker& Marker : FMarkers)
      for (const TGradientColumns& Run : FDirty)
        if (Marker.Frame.Left < Run.Right && Run.Left < Marker.Frame.Right) FramePixels(Marker.Frame, Marker.Fill, Run);
    FBitmap->PixelsWritten();
  }
  // What the bitmap shows now.
  FDrawnEntries.swap(FEntries);
  FDrawnArea = FBackgroundArea;
  FDrawnSquare = FBackgroundSquare;
  FDrawnOpacity = FShowOpacity;
  FDrawnItems = FItems;
  FDrawnScaleColors.swap(FScaleColors);
  FDrawnLeftScale = FLeftScale;
  FDrawnRightScale = FRightScale;
  // For an unchanged curve the new segments and dots were not built, so the drawn ones must stay.
  if (FCurveChanged) {
    FDrawnCurve = FCurve;
    FDrawnSegments.swap(FSegments);
    FDrawnDots.swap(FDots);
    FDrawnPathEnds.swap(FPathEnds);
  }
  FDrawnMarkers.swap(FMarkers);
  FAllDirty = false;
}

// The markers are written straight into the pixels: a canvas operation
// costs a pass over the whole bitmap, and a curve has one marker per node.
void TGradientCurve::FramePixels(const TRect& R, TColor Fill, const TGradientColumns& Clip) {
  // Black on R's edge, Fill inside; each pixel written once.
  const int32_t Left = std::max({R.Left, 0, Clip.Left}), Right = std::min({R.Right, FBitmap->GetWidth(), Clip.Right});
  const int32_t Top = std::max(R.Top, 0), Bottom = std::min(R.Bottom, FBitmap->GetHeight());
  uint8_t* const Memory = FBitmap->GetPixels();
  if (Left >= Right || Top >= Bottom || Memory == nullptr) return;
  const TAlphaColor Edge = MakeAlphaColor(clBlack, 255), Inside = MakeAlphaColor(Fill, 255);
  // The inner rows are all alike: made once, then copied.
  FFrameRow.assign(size_t(Right - Left), Inside);
  // The black edge is set only if the clipped part really contains the marker's edge column; a run
  // that cuts through a marker must not get an edge of its own.
  if (R.Left == Left) FFrameRow.front() = Edge;
  if (R.Right == Right) FFrameRow.back() = Edge;
  const TAlphaColor* Pattern = FFrameRow.data();
  const int32_t Count = Right - Left;
  for (int32_t Y = Top; Y < Bottom; ++Y) {
    TAlphaColor* Row = reinterpret_cast<TAlphaColor*>(Memory + int64_t(Y) * FBitmap->GetRowStride()) + Left;
    // Compared with the unclipped rectangle for the same reason: a marker cut off by the bitmap
    // shows no edge there.
    if (Y == R.Top || Y == R.Bottom - 1)
      std::fill(Row, Row + Count, Edge);
    else
      std::memcpy(Row, Pattern, size_t(Count) * 4);
  }
}

void TGradientCurve::PaintTo(TCanvas& Canvas) {
  LayOut();
  // FLastEnabled implies a gradient, so the steps below can use it without asking. Without one, or
  // when disabled, just the frames are shown. PlaceBackground comes first because it may declare
  // everything dirty, and PlaceCurve comes before PlaceMarkers, which uses its points.
  if (FLastEnabled && FItems != nullptr) {
    FDirty.clear();
    PlaceBackground();
    PaintScales();
    PlaceCurve();
    PlaceMarkers();
    RepaintColumns();
  }
  const TRect Client = GetClientRect();
  // The bitmap is in backing pixels and is fitted to the client area here.
  FBitmap->DrawRect(Canvas, Client, Rect(0, 0, FBitmap->GetWidth(), FBitmap->GetHeight()));
  // The rubber band is drawn onto the canvas and not into the bitmap, so moving it makes no
  // columns dirty.
  if (!IsRectEmpty(FRubberBand)) {
    const TRect Area = RectFromBackingPixels(this, Rect(GetMargin(), 2, GetCurveRight(), 2 + GetCurveHeight()));
    TRect Band;
    if (IntersectRect(Band, FRubberBand, Area)) {
      const double Opacity = Canvas.GetOpacity();
      Canvas.SaveState();
      Canvas.SetOpacity(0.5);
      Canvas.GetPen().SetColor(clBlack);
      Canvas.GetPen().SetStyle(psSolid);
      Canvas.GetBrush().SetStyle(bsSolid);
      Canvas.GetBrush().SetColor(clWhite);
      Canvas.Rectangle(Band);
      Canvas.RestoreState();
      Canvas.SetOpacity(Opacity);
    }
  }
  if (!FMessage.empty()) {
    Canvas.SaveState();
    Canvas.GetFont().Assign(GetFont());
    Canvas.GetBrush().SetStyle(bsSolid);
    Canvas.GetBrush().SetColor(ColorToRGB(clBtnFace));
    TRect R = Client;
    Canvas.TextRect(R, FMessage, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    Canvas.RestoreState();
  }
}

// --- mouse -----------------------------------------------------------------------

void TGradientCurve::CaptureStart() {
  // Stored by owned index, not by place in the list: DragNodes looks values up through
  // GetOwnedIndex, so a node keeps its start even if its place in the list changes during the
  // drag.
  const int32_t N = FItems->GetCount();
  FStartPositions.assign(static_cast<size_t>(N), 0);
  FStartValues.assign(static_cast<size_t>(N), 0);
  for (int32_t K = 0; K < N; ++K) {
    TGradientNode* Node = FItems->GetOwnedNode(K);
    FStartPositions[size_t(K)] = Node->GetPositionValue()->GetValue();
    FStartValues[size_t(K)] = GetNodeValue(Node);
  }
}

void TGradientCurve::Press(TShiftState Shift, const TPoint& P) {
  FDownPoint = P;
  // P stays in the control's units for NodeAt and the drag threshold; B serves the conversions to
  // position and value.
  const TPoint B = PointToBackingPixels(this, P);
  int32_t I = NodeAt(P);
  const bool Insert = WantsInsert(Shift, I);
  // A press beside all nodes deselects and may become a rubber band. No start values are captured,
  // as nothing will be moved.
  if (!Insert && I == -1) {
    FItems->SelectNone();
    FAnchorIndex = 0;
    FDragState = gdPressedEmpty;
    return;
  }
  FDragState = gdPressed;
  if (Insert && I == -1) {
    InGradientUpdate(*FGradient, "Insert Gradient Point", [&] {
      FItems->SelectNone();
      I = FItems->InsertNode(XToPosition(B.X));
      TGradientNode* Node = FItems->GetNode(I);
      SetNodeValue(Node, YToValue(B.Y));
      Node->SetSelected(true);
    });
    if (FInsertMode && OnInsert) OnInsert(this);
  } else if (Insert) {
    // The anchor set below may then lie past the end of the list, which the clamp in the Shift
    // branch takes care of.
    FItems->DeleteNode(I);
  } else if (Shift.Contains(ssCtrl)) {
    TGradientNode* Node = FItems->GetNode(I);
    Node->SetSelected(!Node->GetSelected());
  } else if (Shift.Contains(ssShift)) {
    InGradientUpdate(*FGradient, "", [&] {
      FItems->SelectNone();
      const int32_t Anchor = std::clamp(FAnchorIndex, 0, FItems->GetCount() - 1);
      // The range replaces the selection and runs from the anchor to the clicked node in either
      // direction. The clicked node then becomes the new anchor.
      for (int32_t K = std::min(Anchor, I); K <= std::max(Anchor, I); ++K) FItems->GetNode(K)->SetSelected(true);
    });
  } else if (!FItems->GetNode(I)->GetSelected()) {
    // Reached only for a node not yet selected. A press on a selected one keeps the selection, so
    // that a group can be dragged together.
    InGradientUpdate(*FGradient, "", [&] {
      FItems->SelectNone();
      FItems->GetNode(I)->SetSelected(true);
    });
  }
  FAnchorIndex = I;
  // Comes after insertion and deletion, so the captured lists have the size that DragNodes and
  // CancelDrag check for.
  CaptureStart();
}

void TGradientCurve::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (TWinControl* Parent = GetParent(); Parent != nullptr && Parent->CanFocus()) Parent->SetFocus();
  if (FGradient == nullptr || FItems == nullptr) return;
  if (Button == mbRight) {
    // Read before CancelDrag resets the state: a right click that ends a drag must not open the
    // context menu as well.
    FAllowContextMenu = FDragState == gdIdle;
    CancelDrag();
  } else if (Button == mbLeft) {
    // A pick is completed on the release, so the press must not change the selection.
    if (GetEyedropper()->IsActive()) return;
    // The first click on an inactive list just activates it and moves or inserts nothing.
    if (!FItems->GetActive()) {
      FItems->SetActive(true);
      return;
    }
    Press(Shift, Point(X, Y));
  }
}

void TGradientCurve::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (FGradient == nullptr || FItems == nullptr) return;
  if (FDragState == gdPressed || FDragState == gdPressedEmpty) {
    const int32_t Threshold = DragThreshold();
    // A press turns into a drag once the pointer is farther away than the threshold on either
    // axis, so a slightly shaky click moves no node. From then on the state stays, even if the
    // pointer returns.
    if (std::abs(X - FDownPoint.X) > Threshold || std::abs(Y - FDownPoint.Y) > Threshold)
      FDragState = FDragState == gdPressed ? gdDraggingNodes : gdDraggingBand;
  }
  if (Shift.Contains(ssLeft)) DragStep(Shift, X, Y);
}

void TGradientCurve::DragStep(TShiftState Shift, int32_t X, int32_t Y) {
  if (FDragState == gdDraggingNodes)
    DragNodes(Shift, X, Y);
  else if (FDragState == gdDraggingBand)
    DragBand(X, Y);
}

void TGradientCurve::DragNodes(TShiftState Shift, int32_t X, int32_t Y) {
  const int32_t N = FItems->GetCount();
  // The list changed under the drag (an undo, another editor): nothing to
  // move the nodes from.
  if (FStartPositions.size() != static_cast<size_t>(N)) return;
  const std::string Caption = FItems->GetSelectedCount() < 2 ? "Adjust Gradient Point" : "Adjust Gradient Points";
  // Both distances count from the press, not from the last move, so rounding does not add up and
  // moving back restores the start. Dy is turned round because values grow upwards.
  const int32_t Dx = X - FDownPoint.X, Dy = FDownPoint.Y - Y;
  // At one backing pixel per unit, 20 units on a curve 200 wide are 40 positions.
  int64_t DPos = int64_t(ToBackingPixels(this, Dx)) * 400 / GetCurveWidth();
  int64_t DValue = int64_t(ToBackingPixels(this, Dy)) * 256 / GetCurveHeight();
  // Shift locks the drag to the axis with the larger movement; on a tie the value moves.
  if (Shift.Contains(ssShift)) {
    if (std::abs(Dy) >= std::abs(Dx))
      DPos = 0;
    else
      DValue = 0;
  }
  const bool Recording = FItems->GetController()->IsRecording();
  InGradientUpdate(*FGradient, Caption, [&] {
    std::vector<int32_t> Positions(static_cast<size_t>(N));
    for (int32_t K = 0; K < N; ++K) {
      TGradientNode* Node = FItems->GetNode(K);
      const size_t Owned = static_cast<size_t>(Node->GetOwnedIndex());
      const int32_t Start = FStartPositions[Owned];
      int64_t Position = Start;
      if (Node->GetSelected()) {
        SetNodeValue(Node, static_cast<int32_t>(std::clamp<int64_t>(FStartValues[Owned] + DValue, INT32_MIN, INT32_MAX)));
        auto* Animated = dynamic_cast<IAnimatedObject*>(Node->GetPositionValue());
        // When recording, or when the position already has keys, a node may run on over the ends,
        // so that an animation can pass through several turns.
        if (Recording || (Animated != nullptr && Animated->GetKeyCount() > 0)) {
          Position = Start + DPos;
        } else {
          // Within the node's own turn: it stops at either end.
          const int32_t Wrapped = WrapGradientPosition(Start);
          // The turn is taken off, the move clamped and the turn put back: a start of 850 that
          // wraps to 50, moved by -100, stops at 0 + 800 = 800.
          Position = std::clamp<int64_t>(Wrapped + DPos, 0, 399) + (int64_t(Start) - Wrapped);
        }
      }
      Positions[size_t(Node->GetIndex())] = static_cast<int32_t>(std::clamp<int64_t>(Position, INT32_MIN, INT32_MAX));
    }
    // Nodes that are not selected are listed with their start positions, so one call sets the
    // whole list.
    FItems->SetPositions(Positions, false);
  });
}

void TGradientCurve::DragBand(int32_t X, int32_t Y) {
  FRubberBand = Rect(std::min(FDownPoint.X, X + 1), std::min(FDownPoint.Y, Y + 1), std::max(FDownPoint.X, X + 1),
                     std::max(FDownPoint.Y, Y + 1));
  const TRect& R = FRubberBand;
  InGradientUpdate(*FGradient, "", [&] {
    for (int32_t I = 0; I < FItems->GetCount(); ++I) {
      TGradientNode* Node = FItems->GetNode(I);
      const TPoint C = PointFromBackingPixels(this, NodePoint(Node));
      // Distance from the node to the band along this axis, 0 inside. The right edge is exclusive,
      // hence the 1.
      const int64_t Dx = C.X < R.Left ? R.Left - C.X : C.X >= R.Right ? C.X - R.Right + 1 : 0;
      const int64_t Dy = C.Y < R.Top ? R.Top - C.Y : C.Y >= R.Bottom ? C.Y - R.Bottom + 1 : 0;
      // Less than 3 units from the band is enough. Nodes farther away are deselected, so the
      // selection follows the band as it shrinks.
      const bool Select = Square(Dx) + Square(Dy) < 9;
      if (Node->GetSelected() != Select) Node->SetSelected(Select);
    }
  });
  Invalidate();
}

void TGradientCurve::CancelDrag() {
  // Puts the captured values back in one update, provided the list still has as many nodes as at
  // the press.
  if (FDragState == gdDraggingNodes && FStartPositions.size() == static_cast<size_t>(FItems->GetCount())) {
    InGradientUpdate(*FGradient, "", [&] {
      const int32_t N = FItems->GetCount();
      std::vector<int32_t> Positions(static_cast<size_t>(N));
      for (int32_t K = 0; K < N; ++K) {
        TGradientNode* Node = FItems->GetNode(K);
        const size_t Owned = static_cast<size_t>(Node->GetOwnedIndex());
        SetNodeValue(Node, FStartValues[Owned]);
        Positions[size_t(K)] = FStartPositions[Owned];
      }
      FItems->SetPositions(Positions, false);
    });
  } else if (FDragState == gdDraggingBand) {
    FRubberBand = TRect();
    Invalidate();
  }
  // With the state idle, the release that follows ends nothing and moves nothing.
  FDragState = gdIdle;
}

void TGradientCurve::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (FGradient == nullptr || FItems == nullptr) return;
  TEyedropper* Eyedropper = GetEyedropper();
  if (Button == mbLeft && Eyedropper->IsActive()) {
    Eyedropper->ProcessColor(ColorAt(ToBackingPixels(this, X)), epClick);
  } else if (FDragState == gdDraggingNodes) {
    // One last step at the point of release, which may differ from the last move.
    DragNodes(Shift, X, Y);
    // The next drag is an undo step of its own.
    FGradient->ResetLastAction();
  } else if (FDragState == gdDraggingBand) {
    DragBand(X, Y);
    FRubberBand = TRect();
    Invalidate();
  }
  FDragState = gdIdle;
}

void TGradientCurve::WndProc(TMessage& Message) {
  // The flag was set by the latest right press, so a press that broke off a drag swallows the menu
  // request here.
  if (Message.Msg == WM_CONTEXTMENU && !FAllowContextMenu) {
    Message.Result = 1;
    return;
  }
  TGradientControl::WndProc(Message);
}

// --- the kinds -------------------------------------------------------------------

int32_t TGradientColorCurve::GetNodeValue(TGradientNode* Node) {
  const int32_t Value = static_cast<TGradientColorNode*>(Node)->GetChannel(FChannel);
  // Brings the 360 degrees of hue to the curve's scale of 256: 180 degrees become 128. Other
  // channels pass unchanged.
  return FChannel == gcHue ? Value * 256 / 360 : Value;
}

void TGradientColorCurve::SetNodeValue(TGradientNode* Node, int32_t Value) {
  // The hue curve's 0..255 scale covers 0..358 degrees.
  const int32_t Channel = FChannel == gcHue ? static_cast<int32_t>(int64_t(Value) * 360 / 256) : Value;
  static_cast<TGradientColorNode*>(Node)->SetChannel(FChannel, Channel);
}

void TGradientRGBCurve::PaintScales() {
  // Black stands in when nothing is selected or the selected nodes differ in colour, so the scales
  // then show the channel on its own.
  FBaseColor = clBlack;
  if (GetItems() != nullptr && GetItems()->GetActive()) {
    const int32_t Color = static_cast<TGradientColorItems*>(GetItems())->GetSelectedColor();
    if (Color != GradientNoSelection && Color != GradientMixedSelection) FBaseColor = static_cast<TColor>(Color) & 0xFFFFFF;
  }
  TGradientColorCurve::PaintScales();
}

TColor TGradientRGBCurve::GetScaleColor(int32_t Y) {
  const int32_t Shift = FChannel == gcGreen ? 8 : FChannel == gcBlue ? 16 : 0;
  // Replaces one channel of the base colour and keeps the other two. Red is the lowest byte: base
  // 0x204060 on the green curve gives 0x20FF60 in the top row.
  return (FBaseColor & ~(0xFFu << Shift)) | (static_cast<uint32_t>(YToValue(Y)) << Shift);
}

TGradientRedCurve::TGradientRedCurve(TComponent* Owner) : TGradientRGBCurve(Owner) {
  FChannel = gcRed;
  SetLineColor(0x0000FF);
  SetNodeColor(0x0000FF);
}

TGradientGreenCurve::TGradientGreenCurve(TComponent* Owner) : TGradientRGBCurve(Owner) {
  FChannel = gcGreen;
  SetLineColor(0x00FF00);
  SetNodeColor(0x00FF00);
}

TGradientBlueCurve::TGradientBlueCurve(TComponent* Owner) : TGradientRGBCurve(Owner) {
  FChannel = gcBlue;
  SetLineColor(0xFF0000);
  SetNodeColor(0xFF0000);
}

namespace {

// Hue takes the low 16 bits, saturation the next 8 and luminance the top 8; GetScaleColor masks by
// this layout. PackHSL(0, 255, 128) is 0x80FF0000.
constexpr uint32_t PackHSL(uint32_t Hue, uint32_t Saturation, uint32_t Luminance) {
  return (Hue & 0xFFFF) | ((Saturation & 0xFF) << 16) | ((Luminance & 0xFF) << 24);
}

bool IsSelectionValue(int32_t Value) { return Value != GradientNoSelection && Value != GradientMixedSelection; }

}  // namespace

void TGradientHSLCurve::PaintScales() {
  // The fallback has full saturation and middle luminance, so that the hue scale shows clear
  // colours. It is replaced only if all three channels have one common value in the selection.
  FBaseColor = PackHSL(0, 255, 128);
  if (GetItems() != nullptr && GetItems()->GetActive()) {
    auto* Items = static_cast<TGradientColorItems*>(GetItems());
    const int32_t H = Items->GetSelectedChannel(gcHue), S = Items->GetSelectedChannel(gcSaturation),
                  L = Items->GetSelectedChannel(gcLuminance);
    if (IsSelectionValue(H) && IsSelectionValue(S) && IsSelectionValue(L))
      FBaseColor = PackHSL(static_cast<uint32_t>(H), static_cast<uint32_t>(S), static_cast<uint32_t>(L));
  }
  TGradientColorCurve::PaintScales();
}

TColor TGradientHSLCurve::GetScaleColor(int32_t Y) {
  const uint32_t V = static_cast<uint32_t>(YToValue(Y));
  uint32_t HSL = FBaseColor;
  switch (FChannel) {
    case gcHue:
      // Row values of 0 to 255 become 0 to 358 degrees, the same scale as the hue nodes use.
      HSL = (HSL & 0xFFFF0000u) | (V * 360 / 256);
      break;
    case gcSaturation:
      HSL = (HSL & 0xFF00FFFFu) | (V << 16);
      break;
    default:
      HSL = (HSL & 0x00FFFFFFu) | (V << 24);
      break;
  }
  return HSLToRGB(HSL);
}

TGradientHueCurve::TGradientHueCurve(TComponent* Owner) : TGradientHSLCurve(Owner) { FChannel = gcHue; }

TGradientSaturationCurve::TGradientSaturationCurve(TComponent* Owner) : TGradientHSLCurve(Owner) {
  FChannel = gcSaturation;
}

TGradientLuminanceCurve::TGradientLuminanceCurve(TComponent* Owner) : TGradientHSLCurve(Owner) {
  FChannel = gcLuminance;
}

TGradientItems* TGradientOpacityCurve::GetItems(TGradient* Gradient) { return Gradient->GetOpacityItems(); }

int32_t TGradientOpacityCurve::GetNodeValue(TGradientNode* Node) {
  return static_cast<TGradientOpacityNode*>(Node)->GetOpacity();
}

void TGradientOpacityCurve::SetNodeValue(TGradientNode* Node, int32_t Value) {
  // DragNodes passes the start value plus the movement without limiting it to the channel's range,
  // so it is clamped here.
  static_cast<TGradientOpacityNode*>(Node)->SetOpacity(std::clamp(Value, 0, 255));
}

void TGradientOpacityCurve::PaintScales() {
  FBaseColor = clBlack;
  TGradientItems* Items = GetItems();
  // Only a single selected node has one colour to show; otherwise the scales stay based on black.
  if (Items != nullptr && Items->GetActive() && Items->GetSelectedCount() == 1) {
    for (int32_t I = 0; I < Items->GetCount(); ++I) {
      TGradientNode* Node = Items->GetNode(I);
      if (!Node->GetSelected()) continue;
      // An opacity node has no colour of its own, so the gradient's colour at its position is
      // used, without the alpha byte.
      FBaseColor = GetGradient()->GetColorTable()[Node->GetPosition() * GradientEntriesPerPosition] & 0xFFFFFF;
      break;
    }
  }
  TGradientCurve::PaintScales();
}

TColor TGradientOpacityCurve::GetScaleColor(int32_t Y) {
  const int32_t V = YToValue(Y);
  if (GetShowOpacity()) return MakeGrayAlphaColor(static_cast<uint8_t>(V), 0) & 0xFFFFFF;
  const int32_t Band = std::max(1, ToBackingPixels(this, 8));
  // The bands count from row 2 like those of the chequered background, so light and gray alternate
  // at the same heights in both.
  return MixColors(FBaseColor, ((Y - 2) / Band) % 2 == 0 ? clWhite : 0xC0C0C0, V);
}
