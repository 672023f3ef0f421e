/*
 * Carries out the passes that decide which pixels of a strip are computed, in what order, and how
 * a stopped pass picks up again. ComputePass runs the levels from coarse to fine and hands each
 * row of blocks to BlockRow or Refine; the guessing variant replaces only Refine, so its first
 * pass is still fully computed. Level, Resuming and the resume position are the state shared
 * between a stopped pass and the next one. A unit of work is a pixel or a block: Mark comes before
 * it, and a stop retracts its counts and saves its corner.
 */
#include "engine/FracComputeMethods.h"

#include <algorithm>
#include <cassert>

#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"

// The division truncates: 299 rows give 0 + 3 = 3, 300 give 4, and 600 give 5, which is clamped to
// 4.
int32_t StartLevel(int32_t ImageHeight) { return std::clamp(ImageHeight / 300 + 3, 2, 4); }

int32_t StartLevel(const TCompute& Compute) { return StartLevel(Compute.GetImage()->GetHeight()); }

int32_t PieceColumnAlignment(const TCompute& Compute) {
  // Must equal 1 << 4, the block size at the upper clamp of StartLevel; raising that clamp means
  // raising this too.
  constexpr int32_t LargestBlock = 16;
  static_assert(GuessingTileWidth % LargestBlock == 0, "a block never straddles two tiles");
  if (Compute.GetMethod() == FracFormula::fmGuessing && !Compute.GetSettings()->GetAntiAliasPass())
    return GuessingTileWidth;
  return LargestBlock;
}

// ---------------------------------------------------------------------------
// Linear

void TComputeLinear::ComputePass() {
  const TRect R = GetRect();
  SetLevel(0);
  int32_t StartX = R.Left, StartY = R.Top;
  // Only the first row starts at the saved column; StartX goes back to the left edge after it.
  if (GetResuming()) {
    StartX = GetResumeX();
    StartY = GetResumeY();
    SetResuming(false);
  }
  for (int32_t Y = StartY; Y < R.Bottom; ++Y) {
    GetUpdateRect()->SetRect(Rect(R.Left, Y, R.Right, Y + 1));
    for (int32_t X = StartX; X < R.Right; ++X) {
      GetStatistics()->Mark();
      StorePixel(X, Y);
      // The pixel whose loop the stop may have cut short is computed again
      // on resume, and counted then.
      if (GetStopRequested()) {
        GetStatistics()->Retract();
        SetResuming(true);
        SetResumePosition(X, Y);
        return;
      }
    }
    StartX = R.Left;
  }
}

// ---------------------------------------------------------------------------
// Multipass

void TComputeMultiPass::ComputePass() {
  const TRect R = GetRect();
  const int32_t First = StartLevel(*this);
  // Level -1 means no level has begun. Setting it here makes a resume in that state count as one
  // inside the first pass.
  if (GetLevel() == -1) SetLevel(First);
  int32_t A = First;
  int32_t StartY = R.Top;
  bool FirstPass = true;
  if (GetResuming()) {
    StartY = GetResumeY();
    if (GetLevel() != First) {
      // The level being refined is Level: its blocks are twice its size.
      FirstPass = false;
      // For example, with First 4 and a stop at Level 2, A becomes 3: blocks of 8 are being split
      // into quarters of 4, and the first pass is skipped.
      A = GetLevel() + 1;
    }
  }
  if (FirstPass) {
    SetLevel(First);
    const int32_t Size = 1 << First;
    for (int32_t Y = StartY; Y < R.Bottom; Y += Size) {
      BlockRow(Y, Size);
      // The row method clears Resuming when it starts and sets it only when it breaks off. A stop
      // that arrives after the row's last check therefore doesn't end the pass here; the next row
      // notices it and saves a position. Testing the stop alone would return with none saved.
      if (GetStopRequested() && GetResuming()) return;
    }
    StartY = R.Top;
  }
  // Only the resumed level begins at the saved row; the step resets StartY so that finer levels
  // cover the whole strip.
  for (; A > 0; --A, StartY = R.Top) {
    SetLevel(A - 1);
    const int32_t Size = 1 << A;
    for (int32_t Y = StartY; Y < R.Bottom; Y += Size) {
      Refine(Y, Size);
      if (GetStopRequested() && GetResuming()) return;
    }
  }
}

void TComputeMultiPass::BlockRow(int32_t Row, int32_t Size) {
  const TRect R = GetRect();
  const int32_t BlockBottom = std::min(Row + Size, R.Bottom);
  GetUpdateRect()->SetRect(Rect(R.Left, Row, R.Right, BlockBottom));
  int32_t StartX = R.Left;
  if (GetResuming()) {
    StartX = GetResumeX();
    SetResuming(false);
  }
  TLayerImage* Image = GetImage();
  for (int32_t X = StartX; X < R.Right; X += Size) {
    GetStatistics()->Mark();
    StorePixel(X, Row);
    Image->FillBlock(X, Row, std::min(X + Size, R.Right), BlockBottom);
    if (GetStopRequested()) {
      GetStatistics()->Retract();
      SetResuming(true);
      SetResumePosition(X, Row);
      return;
    }
  }
}

void TComputeMultiPass::Refine(int32_t Row, int32_t Size) {
  const TRect R = GetRect();
  // The corner was computed at a coarser level, so only three pixels are new. With Size 8 at 0, 0
  // these are 4, 4, then 4, 0 and 0, 4, each filling its own quarter of 4 by 4.
  const int32_t Half = Size / 2;
  const int32_t BlockBottom = std::min(Row + Size, R.Bottom);
  GetUpdateRect()->SetRect(Rect(R.Left, Row, R.Right, BlockBottom));
  int32_t StartX = R.Left;
  if (GetResuming()) {
    StartX = GetResumeX();
    SetResuming(false);
  }
  TLayerImage* Image = GetImage();
  const int32_t YM = Row + Half;
  for (int32_t X = StartX; X < R.Right; X += Size) {
    const int32_t XM = X + Half;
    const int32_t BlockRight = std::min(X + Size, R.Right);
    // The block is done again whole after a stop.
    GetStatistics()->Mark();
    // A midpoint beyond the strip is skipped. The part of the block inside the strip then fits in
    // the half nearer the corner, which the next level splits further.
    if (XM < R.Right) {
      if (YM < R.Bottom) {
        StorePixel(XM, YM);
        // At Size 2 a quarter is a single pixel, already stored.
        if (Size > 2) Image->FillBlock(XM, YM, BlockRight, BlockBottom);
      }
      StorePixel(XM, Row);
      if (Size > 2) Image->FillBlock(XM, Row, BlockRight, std::min(YM, R.Bottom));
    }
    if (YM < R.Bottom) {
      StorePixel(X, YM);
      if (Size > 2) Image->FillBlock(X, YM, std::min(XM, R.Right), BlockBottom);
    }
    if (GetStopRequested()) {
      GetStatistics()->Retract();
      SetResuming(true);
      SetResumePosition(X, Row);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Guessing

void TComputeGuessing::Refine(int32_t Row, int32_t Size) {
  const TRect R = GetRect();
  const int32_t Half = Size / 2;
  const int32_t BlockBottom = std::min(Row + Size, R.Bottom);
  GetUpdateRect()->SetRect(Rect(R.Left, Row, R.Right, BlockBottom));
  TLayerImage* Image = GetImage();
  int32_t StartX = R.Left;
  if (GetResuming()) {
    StartX = GetResumeX();
    SetResuming(false);
    // Before this level reaches a block, the whole block holds its corner's
    // value. The stop may have left a candidate of the interrupted block
    // with a value cut short (and its quarter filled with it), which the
    // comparisons below could otherwise keep as a guess: the block is made
    // whole again first.
    if (StartX < R.Right) Image->FillBlock(StartX, Row, std::min(StartX + Size, R.Right), BlockBottom);
  }
  TComputeStatistics* Statistics = GetStatistics();
  const int32_t Y = Row;
  const int32_t YM = Y + Half;
  const int32_t YB = Y + Size;
  // The halfway row of the blocks above, which this level has already refined. In the strip's top
  // row it becomes Y itself, so the comparison of XM, Y with XM, YU is trivially true.
  const int32_t YU = std::max(R.Top, Y - Half);
  for (int32_t X = StartX; X < R.Right; X += Size) {
    const int32_t XM = X + Half;
    const int32_t XR = X + Size;
    // Only pixels of the block's tile are compared, so that the outcome
    // does not depend on where the strips end or on how far the strip
    // beside it has come. A block at the tile's right edge has no right
    // neighbours: its candidates are computed, as at the strip's right edge.
    // At the tile's left edge the left neighbours count as equal, as beyond
    // the image's edge.
    const int32_t TileLeft = R.Left + (X - R.Left) / GuessingTileWidth * GuessingTileWidth;
    const int32_t TileRight = std::min(TileLeft + GuessingTileWidth, R.Right);
    auto Equal = [Image](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
      return Image->PixelsEqual(X1, Y1, X2, Y2);
    };
    // Without all right and lower neighbours nothing is guessed. With Size 16, the block at tile
    // column 48 has XR at 64, the tile's end, so its candidates are computed.
    const bool Inner = XR < TileRight && YB < R.Bottom;
    const bool LeftInTile = X > TileLeft;
    // A candidate outside the strip is never pending, so it is neither computed nor counted as
    // guessed.
    bool Pending1 = XM < R.Right && YM < R.Bottom;
    bool Pending2 = XM < R.Right;
    bool Pending3 = YM < R.Bottom;
    bool Computed1 = false, Computed2 = false, Computed3 = false;
    // The block is done again whole after a stop.
    Statistics->Mark();
    // Computing one candidate can break the equality another relied on, so the tests are repeated
    // after the second or third is computed. If XM, Y gets a new value, XM, YM no longer matches
    // it and is computed on the next round. Each repeat clears a pending flag, so the loop ends.
    for (;;) {
      // An uncomputed candidate still holds the corner's value from the coarser fill, so these
      // tests also compare the corner with the neighbours.
      if (Pending1 && (!Inner || !Equal(XM, YM, XR, YB) || !Equal(XM, YM, XR, Y) || !Equal(XM, YM, X, YB) ||
                       !Equal(XM, YM, XM, Y) || !Equal(XM, YM, X, YM))) {
        StorePixel(XM, YM);
        Pending1 = false;
        Computed1 = true;
      }
      if (GetStopRequested()) break;
      if (Pending2 && !(Inner && Equal(XM, Y, XM, YM) && Equal(XM, Y, XR, Y) && Equal(XM, Y, XM, YU) &&
                        Equal(XM, Y, X, YU) && Equal(XM, Y, XR, YU) && Equal(XM, Y, X, YM))) {
        StorePixel(XM, Y);
        Pending2 = false;
        Computed2 = true;
        continue;
      }
      // The left neighbours at X - Half belong to the block before, already refined at this level.
      if (Pending3 && !(Inner && Equal(X, YM, XM, YM) && Equal(X, YM, X, YB) &&
                        (!LeftInTile || (Equal(X, YM, X - Half, YM) && Equal(X, YM, X - Half, Y))) &&
                        Equal(X, YM, XM, Y))) {
        StorePixel(X, YM);
        Pending3 = false;
        Computed3 = true;
        continue;
      }
      break;
    }
    if (GetStopRequested()) {
      Statistics->Retract();
      SetResuming(true);
      SetResumePosition(X, Y);
      return;
    }
    // Whatever is still pending keeps the corner's value as its guess. Counting waits until after
    // the stop check, because a stopped block is done again.
    for (bool Pending : {Pending1, Pending2, Pending3})
      if (Pending) Statistics->AddGuessedPixel();
    if (Size > 2) {
      const int32_t BlockRight = std::min(XR, R.Right);
      // Only computed candidates need a fill; a guessed one's quarter already holds the right
      // value.
      if (Computed2) Image->FillBlock(XM, Y, BlockRight, std::min(YM, R.Bottom));
      if (Computed1) Image->FillBlock(XM, YM, BlockRight, BlockBottom);
      if (Computed3) Image->FillBlock(X, YM, XM < R.Right ? XM : R.Right, BlockBottom);
    }
  }
}

// ---------------------------------------------------------------------------

std::unique_ptr<TCompute> CreateComputeForMethod(FracFormula::TMethod Method, TMapping* Mapping,
                                                 TFormula* Formula, TAbstractColoring* InsideColoring,
                                                 TAbstractColoring* OutsideColoring, TLayerImage* Image,
                                                 TUpdateRectList* UpdateList,
                                                 TLayerStatistics* LayerStatistics) {
  std::unique_ptr<TCompute> Compute;
  switch (Method) {
    case FracFormula::fmGuessing:
      Compute = std::make_unique<TComputeGuessing>(Mapping, Formula, InsideColoring, OutsideColoring, Image,
                                                   UpdateList, LayerStatistics);
      break;
    case FracFormula::fmMultiPass:
      Compute = std::make_unique<TComputeMultiPass>(Mapping, Formula, InsideColoring, OutsideColoring, Image,
                                                    UpdateList, LayerStatistics);
      break;
    case FracFormula::fmLinear:
      Compute = std::make_unique<TComputeLinear>(Mapping, Formula, InsideColoring, OutsideColoring, Image,
                                                 UpdateList, LayerStatistics);
      break;
  }
  assert(Compute && "a drawing method of the enumeration");
  // The constructors aren't given the method, and PieceColumnAlignment reads it from the compute
  // to choose the column grid.
  Compute->SetMethod(Method);
  return Compute;
}
