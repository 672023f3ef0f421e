// The calculation threads' side of the fractal formula slot: preparing and
// freeing a thread's record and instance data, and calculating one pixel,
// in arbitrary precision by perturbation against reference orbits.

#include "fractal/FracFormula.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "compiler/CompBackEnd.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "fractal/FracBuiltIn.h"
#include "general/GenAlignedBlocks.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

// The first word of an instance block names the slot that owns it (the
// source of run-time messages).
void* OwnerWord(TFormula* Formula) { return static_cast<TObject*>(Formula); }

// A reference orbit is accurate when every point lies within this part of
// its size (at least 1) of the same orbit iterated in more digits. The
// pixels perturbed against it take on its roundings as they stand (a
// pixel's z is the reference point plus its delta), so that a pixel whose
// own arithmetic is exact (c = i, whose orbit 0, i, -1 + i, -i, ... is a
// repelling cycle of Gaussian integers) escapes where the roundings of its
// reference, grown along the cycle, reach the bailout. Far below anything
// a count depends on, far above the roundings of the deltas.
constexpr double ReferenceTolerance = 0x1p-40;
// The digits beyond a reference's own that measure its roundings.
constexpr int32_t ReferenceCheckDigits = 10;
// The most digits a check raises a reference to.
constexpr int32_t MaxReferenceDigits = 8192;

// The largest difference of the first Count points of two orbits, each in
// units of the larger of 1 and the point's size. NaN and infinite points
// count as an infinite difference.
template <class TComplex>
double OrbitDifference(const void* A, const void* B, int32_t Count) {
  const auto* P = static_cast<const TComplex*>(A);
  const auto* Q = static_cast<const TComplex*>(B);
  double Largest = 0;
  for (int32_t I = 0; I < Count; ++I) {
    const long double Size = std::max<long double>({1.0L, std::fabs(Q[I].Re), std::fabs(Q[I].Im)});
    const long double D = std::max(std::fabs(P[I].Re - Q[I].Re), std::fabs(P[I].Im - Q[I].Im)) / Size;
    if (!(D <= 1e300L)) return std::numeric_limits<double>::infinity();
    Largest = std::max(Largest, static_cast<double>(D));
  }
  return Largest;
}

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
    THugeProcessor* const Processor = Vars->Processor;
    // The pixel's offset from a reference is taken on the record's own
    // processor, whose registers have the pixel's digits (so the difference
    // is the one of two values of that length, bit for bit) and need no
    // allocation: a pixel's own work values cost as much as the rest of
    // its work around the loop. A processor set to other digits since (by
    // code that sets the precision) leaves the work to values of the
    // pixel's own length.
    const bool OnProcessor =
        Processor->GetPrecision() == Huge->HugePixel[0]->GetPrecision() && THugeProcessor::CanPush(Processor);
    const auto Offset = [&](const THugeFloatMath& Pixel, const THugeFloatBase& Reference) {
      if (OnProcessor) {
        THugeProcessor::Load(Processor, &Pixel);
        THugeProcessor::SubValue(Processor, 0, &Reference);
        const long double Value = THugeProcessor::StoreExtended(Processor);
        THugeProcessor::Pop(Processor);
        return Value;
      }
      THugeFloatMath Difference(Pixel);
      Difference.Sub(Reference);
      return Difference.GetExtended();
    };
    int32_t Reached = -1;
    for (THugeRefPoint* Point = View->First(); Point != nullptr; Point = View->Next()) {
      if (Point->OrbitLength <= Reached) continue;
      Vars->MaxIterations = std::min(MaxIterations, Point->OrbitLength + 1);
      Vars->PerturbationValid = true;
      Vars->OrbitCursor = Point->Orbit.get();
      Huge->SeriesApproximation = Series ? &Point->Series : nullptr;
      const long double DRe = Offset(*Huge->HugePixel[0], *Point->X);
      const long double DIm = Offset(*Huge->HugePixel[1], *Point->Y);
      if (Extended) Huge->Fields.Extended.DPixel = {DRe, DIm};
      else Huge->Fields.Double.DPixel = {static_cast<double>(DRe), static_cast<double>(DIm)};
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
  if (!GetTerminated(*Vars)) CheckReference(Huge, *Point);
  if (View != nullptr) View->Add(std::move(Point));
}

// The orbit is iterated again in ReferenceCheckDigits more digits than the
// ones it was computed in; when the two differ by more than the tolerance
// (or end at other counts), the more accurate one takes its place and is
// checked in turn, with the digits raised by what the difference shows
// missing. The digits found go to the later references of the calculation,
// which then start from them. The pixel keeps what its own run gave it.
void TFormula::CheckReference(THugeFractalVars* Huge, THugeRefPoint& Point) {
  const bool Extended = FPerturbationConfiguration->GetPrecision() == fpExtended;
  const int32_t Own = GetFloatConfiguration()->GetDigits();
  int32_t Digits = Own;
  const int32_t Raised = FReferenceDigits.load(std::memory_order_relaxed);
  if (Raised > Own) {
    // Known to fall short: the orbit starts in the raised digits.
    Digits = Raised;
    Point.OrbitLength = IterateReference(Huge, Digits, Point);
  }
  auto Check = THugeRefPointList::CreateRefPoint(&Huge->Common);
  while (Digits < MaxReferenceDigits) {
    const int32_t More = std::min(Digits + ReferenceCheckDigits, MaxReferenceDigits);
    const int32_t Length = IterateReference(Huge, More, *Check);
    const int32_t Count = std::min(Length, Point.OrbitLength) + 1;
    const double Difference = Extended ? OrbitDifference<TExtendedComplex>(Point.Orbit.get(), Check->Orbit.get(), Count)
                                       : OrbitDifference<TDoubleComplex>(Point.Orbit.get(), Check->Orbit.get(), Count);
    if (Length == Point.OrbitLength && Difference <= ReferenceTolerance) break;
    // The orbit in more digits is the better one.
    std::swap(Point.Orbit, Check->Orbit);
    Point.Series = Check->Series;
    Point.OrbitLength = Length;
    // Each digit more divides the roundings by ten: the digits that bring
    // the difference under the tolerance, a few more for safety; at least
    // those just used.
    const double Missing = std::isfinite(Difference) ? std::log10(Difference / ReferenceTolerance) + 3 : Digits;
    Digits = std::max(More, Digits + static_cast<int32_t>(std::ceil(std::min(Missing, 1e6))));
    Digits = std::min(Digits, MaxReferenceDigits);
    if (Digits > More) Point.OrbitLength = IterateReference(Huge, Digits, Point);
    int32_t Known = FReferenceDigits.load(std::memory_order_relaxed);
    while (Known < Digits && !FReferenceDigits.compare_exchange_weak(Known, Digits, std::memory_order_relaxed)) {
    }
  }
}

int32_t TFormula::IterateReference(THugeFractalVars* Huge, int32_t Digits, THugeRefPoint& Into) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(fpHuge);
  Configuration.SetDigits(Digits);
  std::unique_ptr<TCommonFractalVars, void (*)(TCommonFractalVars*)> Record(CreateFractalVars(&Configuration),
                                                                             &DestroyFractalVars);
  auto* Copy = reinterpret_cast<THugeFractalVars*>(Record.get());
  // The pixel's record as it stands, with the instances and the colorings'
  // routines it ran with (a pixel of this thread runs after it on the same
  // instances); what the record owns stays the copy's own.
  THugeProcessor* const Processor = Copy->Common.Processor;
  Copy->Common = Huge->Common;
  Copy->Common.Processor = Processor;
  Copy->Common.ObjectRegistry = nullptr;
  Copy->Common.PrintLine = nullptr;
  Copy->Fields = Huge->Fields;
  Copy->SeriesOffsetX = Huge->SeriesOffsetX;
  Copy->SeriesOffsetY = Huge->SeriesOffsetY;
  Copy->SeriesPixelSpacing = Huge->SeriesPixelSpacing;
  for (int32_t Part = 0; Part < 2; ++Part) {
    Copy->HugePixel[Part]->Assign(*Huge->HugePixel[Part]);
    Copy->HugeScreenPixel[Part]->Assign(*Huge->HugeScreenPixel[Part]);
    Copy->HugeRandom[Part]->Assign(*Huge->HugeRandom[Part]);
  }
  Copy->Common.OrbitCursor = Into.Orbit.get();
  Into.Series = TSeriesApproximationInfo{};
  Copy->SeriesApproximation = Huge->SeriesApproximation != nullptr ? &Into.Series : nullptr;
  if (TBuiltInFormula* BuiltIn = GetBuiltIn()) BuiltIn->Execute(&Copy->Common, fpHuge);
  else FMainCode->Execute(&Copy->Common);
  return Copy->Common.IterationCount;
}
