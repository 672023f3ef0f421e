#pragma once
// The three drawing methods: the order in which a compute visits the pixels
// of its piece. The linear method computes every pixel row by row. The
// multipass method first computes one pixel per block of 2^StartLevel pixels
// and fills the block with it, then halves the block size level by level
// until every pixel is computed. The guessing method visits the same blocks
// but computes a pixel only when its neighbourhood disagrees and otherwise
// keeps the value filled in from the coarser level.
//
// Every pass ends early when a stop is requested, with Resuming, ResumeX,
// ResumeY and Level saved; the pixel being computed at the stop is computed
// again when the pass resumes.

#include <cstdint>
#include <memory>

#include "engine/FracComputeAntiAliasing.h"
#include "fractal/FracFormula.h"

class TAbstractColoring;
class TCompute;
class TFormula;
class TLayerImage;
class TLayerStatistics;
class TMapping;
class TUpdateRectList;

// The level of the multipass methods' first pass for an image of this many
// rows: clamp(Height div 300 + 3, 2, 4), so blocks of 8 pixels below 300
// rows and of 16 from 300 rows on.
int32_t StartLevel(int32_t ImageHeight);
// The same for a compute's image.
int32_t StartLevel(const TCompute& Compute);

// The width of the tiles of the guessing method, a multiple of the largest
// block (16 pixels).
constexpr int32_t GuessingTileWidth = 64;
// The column grid that the strips of Compute's calculation keep when they
// are cut: GuessingTileWidth for the guessing method's calculation pass,
// else the largest block, 16 (a multipass block never straddles strips;
// the linear and anti-aliasing passes look at no neighbour).
int32_t PieceColumnAlignment(const TCompute& Compute);

// Every pixel, row by row; Level stays 0.
class TComputeLinear : public TComputeAntiAliasing {
public:
  using TComputeAntiAliasing::TComputeAntiAliasing;

protected:
  void ComputePass() override;
};

// A coarse first pass, then refinement levels down to single pixels.
class TComputeMultiPass : public TComputeAntiAliasing {
public:
  using TComputeAntiAliasing::TComputeAntiAliasing;

protected:
  void ComputePass() override;
  // One row of blocks of a refinement level: the blocks of Size pixels whose
  // top row is Row. Ends early, with the position saved, on a stop.
  virtual void Refine(int32_t Row, int32_t Size);

private:
  // One row of first-pass blocks of Size pixels, each filled from its corner.
  void BlockRow(int32_t Row, int32_t Size);
};

// The multipass blocks, computing only the pixels whose neighbours disagree.
class TComputeGuessing : public TComputeMultiPass {
public:
  using TComputeMultiPass::TComputeMultiPass;

protected:
  void Refine(int32_t Row, int32_t Size) override;
};

// The compute of the drawing method, with Method stored in it. The other
// arguments are those of the TCompute constructor.
std::unique_ptr<TCompute> CreateComputeForMethod(FracFormula::TMethod Method, TMapping* Mapping,
                                                 TFormula* Formula, TAbstractColoring* InsideColoring,
                                                 TAbstractColoring* OutsideColoring, TLayerImage* Image,
                                                 TUpdateRectList* UpdateList,
                                                 TLayerStatistics* LayerStatistics);
