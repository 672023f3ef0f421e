// The two routines of the fractal formula slot: the main routine of one
// pixel (INIT, the loop of LOOP and BAILOUT with the colorings'
// per-iteration code) and the perturbation routine (PERTURBINIT, the loop of
// PERTURBLOOP twice and BAILOUT). Both are placed with the loop templates of
// the executable image; jump distances follow from the sizes of what lies
// between them.

#include "fractal/FracFormula.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "compiler/CompBackEnd.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "fractal/FracColoring.h"

namespace {

constexpr int32_t FormulaInstanceOffset = static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance));
constexpr int32_t PerturbationInstanceOffset =
    static_cast<int32_t>(offsetof(TCommonFractalVars, PerturbationInstance));

// What a routine needs: the registers its blocks change and the largest
// stack frame among them.
struct TRoutineUsage {
  TRegisterSet Registers;
  int32_t Frame = 0;

  void Add(TRoutineAssembler* Block) {
    if (Block == nullptr) return;
    Registers = Registers + Block->GetUsedRegisters();
    Frame = std::max(Frame, Block->GetFrameSize());
  }
};

int32_t SizeOf(TRoutineAssembler* Block) { return Block != nullptr ? Block->GetLength() : 0; }

// The colorings' part of a loop body.
struct TFormulaLinkColoringLoops {
  TAbstractColoring* Inside;
  TAbstractColoring* Outside;
  // Bytes of both colorings' per-iteration code with their instance loads.
  int32_t Size = 0;

  TFormulaLinkColoringLoops(TAbstractColoring* InsideColoring, TAbstractColoring* OutsideColoring, TRoutineUsage& Usage)
      : Inside(InsideColoring), Outside(OutsideColoring) {
    for (TAbstractColoring* Coloring : {Inside, Outside})
      if (Coloring != nullptr) Coloring->GatherLoopUsage(Usage.Registers, Usage.Frame, Size);
  }
  bool HasCode() const { return Size > 0; }
  void Append(TExecutableCodeAssembler* Image) const {
    for (TAbstractColoring* Coloring : {Inside, Outside})
      if (Coloring != nullptr) Coloring->AppendLoopCode(Image);
  }
};

}  // namespace

void TFormula::LinkMainCode() {
  if (!FMainCode) return;
  TExecutableCodeAssembler* const Image = FMainCode.get();
  Image->Reset();
  if (GetEmpty() || FBuiltInIndex >= 0) return;
  TCompilerBackEnd* const BackEnd = GetBackEnd();
  TRoutineAssembler* const Init = BackEnd->FindSectionCode("INIT");
  TRoutineAssembler* const Loop = BackEnd->FindSectionCode("LOOP");
  TRoutineAssembler* const Bailout = BackEnd->FindSectionCode("BAILOUT");
  const bool Perturbation = UsesPerturbation();
  if (Init != nullptr || Loop != nullptr) {
    TRoutineUsage Usage;
    Usage.Add(Init);
    Usage.Add(Loop);
    Usage.Add(Bailout);
    const TFormulaLinkColoringLoops Colorings(FInsideColoring, FOutsideColoring, Usage);
    const bool Huge = GetFloatConfiguration()->GetPrecision() == fpHuge;
    // The orbit and z of arbitrary precision go through the perturbation
    // precision.
    const bool Extended = FPerturbationConfiguration->GetPrecision() == fpExtended;
    const int32_t LoadInstanceSize = Image->GetLoadInstanceSize();
    // Between BAILOUT and the loop check.
    const int32_t Skip = Colorings.Size + (Huge && Colorings.HasCode() ? Image->GetLoadHugeZSize() : 0);
    const int32_t BodySize = Skip + (Colorings.HasCode() ? LoadInstanceSize : 0) +
                             (Perturbation ? Image->GetStoreOrbitPointSize() : 0) + SizeOf(Loop) + SizeOf(Bailout);

    Image->EmitPrologue(Usage.Registers, Usage.Frame);
    Image->EmitLoadInstance(FormulaInstanceOffset);
    Image->AppendCode(Init);
    if (Perturbation) Image->EmitStoreOrbitPoint(Extended);
    if (Huge) Image->EmitLoadHugeZ(Extended);
    Image->EmitLoopEntry();
    const int32_t BodyStart = Image->GetSize();
    if (Colorings.HasCode()) Image->EmitLoadInstance(FormulaInstanceOffset);
    Image->AppendCode(Loop);
    if (Perturbation) Image->EmitStoreOrbitPoint(Extended);
    Image->AppendLoopBody(Bailout, Skip);
    if (Huge && Colorings.HasCode()) Image->EmitLoadHugeZ(Extended);
    Colorings.Append(Image);
    assert(Image->GetSize() - BodyStart == BodySize && "the loop body has the size its parts add up to");
    (void)BodyStart;
    Image->EmitLoopCheck(BodySize);
    if (Huge) Image->EmitLoadHugeZ(Extended);
    Image->EmitLoopExit();
    Image->EmitEpilogue();
    Image->EmitReturn();
    Image->GetCode();
  }
  if (Perturbation) LinkPerturbationCode();
}

void TFormula::LinkPerturbationCode() {
  if (!FPerturbationCode) return;
  TExecutableCodeAssembler* const Image = FPerturbationCode.get();
  Image->Reset();
  if (GetEmpty() || FBuiltInIndex >= 0) return;
  TCompilerBackEnd* const BackEnd = FPerturbationBackEnd.get();
  TRoutineAssembler* const Init = BackEnd->FindSectionCode("PERTURBINIT");
  TRoutineAssembler* const Loop = BackEnd->FindSectionCode("PERTURBLOOP");
  TRoutineAssembler* const Bailout = BackEnd->FindSectionCode("BAILOUT");
  if (Init == nullptr && Loop == nullptr) return;
  TRoutineUsage Usage;
  Usage.Add(Init);
  Usage.Add(Loop);
  Usage.Add(Bailout);
  const TFormulaLinkColoringLoops Colorings(FInsideColoring, FOutsideColoring, Usage);
  const int32_t LoadInstanceSize = Image->GetLoadInstanceSize();
  // The step's size includes the swap of the deltas in front of the second
  // PERTURBLOOP.
  const int32_t BodySize = (Colorings.HasCode() ? LoadInstanceSize : 0) + 2 * SizeOf(Loop) +
                           Image->GetPerturbationStepSize() + SizeOf(Bailout) + Colorings.Size;

  Image->EmitPrologue(Usage.Registers, Usage.Frame);
  Image->EmitLoadInstance(PerturbationInstanceOffset);
  Image->AppendCode(Init);
  Image->EmitCopyDelta();
  Image->EmitLoopEntry();
  const int32_t BodyStart = Image->GetSize();
  if (Colorings.HasCode()) Image->EmitLoadInstance(PerturbationInstanceOffset);
  Image->AppendCode(Loop);
  Image->EmitSwapDeltas();
  Image->AppendCode(Loop);
  Image->EmitPerturbationStep(SizeOf(Bailout) + Colorings.Size);
  Image->AppendLoopBody(Bailout, Colorings.Size);
  Colorings.Append(Image);
  assert(Image->GetSize() - BodyStart == BodySize && "the loop body has the size its parts add up to");
  (void)BodyStart;
  Image->EmitLoopCheck(BodySize);
  Image->EmitLoopExit();
  Image->EmitEpilogue();
  Image->EmitReturn();
  Image->GetCode();
}
