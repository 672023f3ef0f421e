#pragma once
// The adaptive anti-aliasing pass shared by the drawing methods. It works on
// the cells of a float image: cell (x, y) lies between the pixel centres
// (x, y) and (x + 1, y + 1). A cell whose four corner pixels agree within
// Limit takes their average; any other cell is divided into Sub x Sub parts,
// recursively down to sub-samples of 1/N pixel, and takes the weighted
// average of its parts. Sub-samples on an edge shared with the previous cell
// or (within CacheWidth columns) with the cell above are reused.

#include <cstdint>
#include <vector>

#include "engine/FracCompute.h"
#include "general/GenColor.h"

class TComputeAntiAliasing : public TCompute {
public:
  using TCompute::TCompute;

protected:
  // The anti-aliasing pass over the piece's cells; like the calculation
  // passes it ends early on a stop with the position saved.
  void AntiAlias() override;

private:
  // One sub-sample of the current cell's grid: known when its stamp is the
  // current cell's, so that a new cell starts empty without clearing.
  struct TGridSample {
    TFloatColor Color;
    uint64_t Stamp;
  };
  // One bottom-edge sub-sample of a cell of the previous row.
  struct TCachedSample {
    TFloatColor Color;
    bool Filled;
  };

  TFloatColor Sample(int32_t GX, int32_t GY);
  TFloatColor SampleCell(int32_t SX, int32_t SY, int32_t Size);
  // Grid point I (column) and J (row), in sub-samples from the cell's corner.
  TGridSample& GridPoint(int32_t I, int32_t J) { return FGrid[size_t(J) * (FN + 1) + I]; }
  bool Filled(int32_t I, int32_t J) { return GridPoint(I, J).Stamp == FStamp; }
  void Fill(int32_t I, int32_t J, const TFloatColor& Color) { GridPoint(I, J) = TGridSample{Color, FStamp}; }
  void FreeWorkingState();
  bool Close(const TFloatColor& A, const TFloatColor& B) const;

  // The working state of one AntiAlias run; freed when it ends.
  int32_t FSub = 0;
  int32_t FN = 0;
  double FLimit = 0;
  double FWeights[4][4] = {};
  // (N + 1) x (N + 1) points of the current cell, row by row.
  std::vector<TGridSample> FGrid;
  uint64_t FStamp = 0;
  int32_t FCacheWidth = 0;
  // CacheWidth columns of N points: the bottom edges of the previous row.
  std::vector<TCachedSample> FRowCache;
  // The cell being sampled, in pixels.
  int32_t FCellX = 0;
  int32_t FCellY = 0;
};
