// The calculation threads' side of the fractal formula slot: preparing and
// freeing a thread's record and instance data, and calculating one pixel,
// in arbitrary precision by perturbation against reference orbits.

#include "fractal/FracFormula.h"

#include <algorithm>
#include <cstddef>

#include "compiler/CompBackEnd.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "fractal/FracBuiltIn.h"
#include "general/GenAlignedBlocks.h"
#include "general/HugeMath.h"

namespace {

// The first word of an instance block names the slot that owns it (the
// source of run-time messages).
void* OwnerWord(TFormula* Formula) { return static_cast<TObject*>(Formula); }

}  // namespace

void TFormula::PrepareInstance(TCommonFractalVars* Vars) {
  Vars->MaxIterations = FMaxIterations->GetValue();
  Vars->PeriodicityChecking = static_cast<TPerCheck>(std::clamp(FPeriodicityChecking->GetValue(), 0, 3));
  const int32_t DataSize = GetDataSize();
  Vars->FormulaInstance = AllocAlignedBlock(static_cast<size_t>(std::max(DataSize, 0)));
  Vars->PerturbationTolerance = GetPerturbationTolerance(
      static_cast<TPerturbPrecision>(std::clamp(FPerturbationPrecision->GetValue(), 0, PerturbPrecisionCount - 1)));
  Vars->PerturbationPrecision = FPerturbationConfiguration->GetPrecision();
  Vars->PerturbationInstance = nullptr;
  if (TBuiltInFormula* BuiltIn = GetBuiltIn()) {
    BuiltIn->PrepareData(Vars->FormulaInstance, GetFloatConfiguration(), GetParams());
    return;
  }
  // Without z there is nothing to compare.
  if (!GetFrontEnd()->IsPredefinedUsed(preZ)) Vars->PeriodicityChecking = pcNone;
  if (DataSize >= 1) GetBackEnd()->GetStorageAllocator()->InitializeData(Vars->FormulaInstance, OwnerWord(this));
  if (UsesPerturbation()) {
    TStorageAllocator* Storage = FPerturbationBackEnd->GetStorageAllocator();
    const int64_t Size = Storage->GetDataSize();
    Vars->PerturbationInstance = AllocAlignedBlock(static_cast<size_t>(Size));
    if (Size >= 1) Storage->InitializeData(Vars->PerturbationInstance, OwnerWord(this));
  }
}

void TFormula::FinalizeInstance(TCommonFractalVars* Vars) {
  if (Vars->FormulaInstance != nullptr) {
    if (TBuiltInFormula* BuiltIn = GetBuiltIn()) BuiltIn->FinalizeData(Vars->FormulaInstance, GetFloatConfiguration());
    else if (GetDataSize() >= 1) GetBackEnd()->GetStorageAllocator()->FinalizeData(Vars->FormulaInstance);
    FreeAlignedBlock(Vars->FormulaInstance);
    Vars->FormulaInstance = nullptr;
  }
  if (Vars->PerturbationInstance != nullptr) {
    TStorageAllocator* Storage = FPerturbationBackEnd->GetStorageAllocator();
    if (Storage->GetDataSize() >= 1) Storage->FinalizeData(Vars->PerturbationInstance);
    FreeAlignedBlock(Vars->PerturbationInstance);
    Vars->PerturbationInstance = nullptr;
  }
}

void TFormula::CalculatePixel(TCommonFractalVars* Vars) {
  const TFloatPrecision Precision = GetFloatConfiguration()->GetPrecision();
  if (Precision == fpHuge) {
    auto* Huge = reinterpret_cast<THugeFractalVars*>(Vars);
    if (FPerturbationConfiguration->GetPrecision() == fpExtended) {
      Huge->Fields.Extended.Pixel = {Huge->HugePixel[0]->GetExtended(), Huge->HugePixel[1]->GetExtended()};
    } else {
      Huge->Fields.Double.Pixel = {static_cast<double>(Huge->HugePixel[0]->GetExtended()),
                                   static_cast<double>(Huge->HugePixel[1]->GetExtended())};
    }
    if (UsesPerturbation()) {
      CalculatePerturbedPixel(Vars);
      return;
    }
  }
  if (TBuiltInFormula* BuiltIn = GetBuiltIn()) BuiltIn->Execute(Vars, Precision);
  else if (!FMainCode || FMainCode->GetLength() == 0) BuiltInManager().ExecuteDefault(Vars, Precision);
  else FMainCode->Execute(Vars);
}

void TFormula::RunPerturbationCode(TCommonFractalVars* Vars) {
  if (TBuiltInFormula* BuiltIn = GetBuiltIn()) BuiltIn->Execute(Vars, FPerturbationConfiguration->GetPrecision());
  else if (FPerturbationCode) FPerturbationCode->Execute(Vars);
}

void TFormula::CalculatePerturbedPixel(TCommonFractalVars* Vars) {
  auto* Huge = reinterpret_cast<THugeFractalVars*>(Vars);
  // The orbit cursor and the series pointer name the reference of the
  // current attempt only. Both are cleared however the pixel ends (and the
  // maximum that an attempt capped and the periodicity limit are restored):
  // the next pixel, or a later run on this record with perturbation off,
  // would otherwise write an orbit or a series through them into a point
  // that may have been freed since.
  struct TReferenceBinding {
    THugeFractalVars* Huge;
    int32_t MaxIterations;
    int32_t PeriodicityLimit;
    ~TReferenceBinding() {
      Huge->Common.OrbitCursor = nullptr;
      Huge->Common.MaxIterations = MaxIterations;
      Huge->Common.PeriodicityLimit = PeriodicityLimit;
      Huge->SeriesApproximation = nullptr;
    }
  };
  const int32_t MaxIterations = Vars->MaxIterations;
  const TReferenceBinding Binding{Huge, MaxIterations, Vars->PeriodicityLimit};
  // No periodicity check while a pixel is perturbed, as in the built-in
  // loops. A perturbed z is the reference point rounded to the delta
  // precision plus a delta far below its last digit, so a pixel that
  // shadows a repelling cycle of the reference (near a preperiodic point,
  // for hundreds of iterations at a deep view) compares equal to the z it
  // saved a cycle earlier although its exact orbit escapes later. Nor while
  // the pixel is iterated in full precision as a new reference: the other
  // pixels read its orbit up to the length it reports, so it must have
  // recorded every point up to there.
  Vars->PeriodicityLimit = 0;
  THugeRefPointList* View = Huge->RefPoints;
  const bool Extended = FPerturbationConfiguration->GetPrecision() == fpExtended;
  const bool Series = UsesSeriesApproximation();
  if (View != nullptr) {
    THugeFloatMath DRe(*Huge->HugePixel[0]);
    THugeFloatMath DIm(*Huge->HugePixel[1]);
    int32_t Reached = -1;
    for (THugeRefPoint* Point = View->First(); Point != nullptr; Point = View->Next()) {
      if (Point->OrbitLength <= Reached) continue;
      Vars->MaxIterations = std::min(MaxIterations, Point->OrbitLength + 1);
      Vars->PerturbationValid = true;
      Vars->OrbitCursor = Point->Orbit.get();
      Huge->SeriesApproximation = Series ? &Point->Series : nullptr;
      DRe.Assign(*Huge->HugePixel[0]);
      DRe.Sub(*Point->X);
      DIm.Assign(*Huge->HugePixel[1]);
      DIm.Sub(*Point->Y);
      if (Extended) Huge->Fields.Extended.DPixel = {DRe.GetExtended(), DIm.GetExtended()};
      else
        Huge->Fields.Double.DPixel = {static_cast<double>(DRe.GetExtended()), static_cast<double>(DIm.GetExtended())};
      RunPerturbationCode(Vars);
      Vars->MaxIterations = MaxIterations;
      if (!Vars->PerturbationValid) continue;
      Reached = Point->OrbitLength;
      if (Point->OrbitLength >= Vars->IterationCount) return;
    }
  }
  // No reference served: this pixel becomes one, iterated in full precision.
  FReferencesMade.fetch_add(1, std::memory_order_relaxed);
  std::unique_ptr<THugeRefPoint> Point = THugeRefPointList::CreateRefPoint(Vars);
  Vars->OrbitCursor = Point->Orbit.get();
  Huge->SeriesApproximation = Series ? &Point->Series : nullptr;
  if (TBuiltInFormula* BuiltIn = GetBuiltIn()) BuiltIn->Execute(Vars, fpHuge);
  else FMainCode->Execute(Vars);
  Point->OrbitLength = Vars->IterationCount;
  if (View != nullptr) View->Add(std::move(Point));
}
