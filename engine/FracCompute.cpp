#include "engine/FracCompute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneralRefPoints.h"
#include "compiler/CompRoutinesRunTime.h"
#include "engine/FracColoringMapper.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracGradientInterpolator.h"
#include "fractal/FracMapping.h"
#include "general/HugeMath.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int32_t ResumeStateVersion = 0;
constexpr int32_t LowestLevel = -1;
constexpr int32_t HighestLevel = 4;

THugeFractalVars& Huge(TCommonFractalVars* Vars) { return *reinterpret_cast<THugeFractalVars*>(Vars); }
TDoubleFractalVars& Double(TCommonFractalVars* Vars) { return *reinterpret_cast<TDoubleFractalVars*>(Vars); }
TExtendedFractalVars& Extended(TCommonFractalVars* Vars) { return *reinterpret_cast<TExtendedFractalVars*>(Vars); }

// The record's precision: the formula's float configuration made it.
TFloatPrecision RecordPrecision(TFormula* Formula) { return Formula->GetFloatConfiguration()->GetPrecision(); }

template <class TFields>
void SetFieldsScreenPixel(TFields& Fields, double X, double Y) {
  Fields.ScreenPixel.Re = X;
  Fields.ScreenPixel.Im = Y;
}

template <class TFields>
void ClearFieldsWorkingValues(TFields& Fields, double RandomRe, double RandomIm) {
  Fields.Z = {};
  Fields.SavedZ = {};
  Fields.IndexValue = 0;
  Fields.Random.Re = RandomRe;
  Fields.Random.Im = RandomIm;
}

void SetHuge(THugeFloatMath* Value, long double X) {
  if (Value != nullptr) Value->SetExtended(X);
}

float SafeChannel(float Value) {
  if (!std::isfinite(Value)) return 0;
  return std::clamp(Value, 0.0f, 1.0f);
}

int32_t ReadInt32(const uint8_t* Buffer, int32_t Offset) {
  int32_t Value;
  std::memcpy(&Value, Buffer + Offset, sizeof(Value));
  return Value;
}

void WriteInt32(uint8_t* Buffer, int32_t Offset, int32_t Value) { std::memcpy(Buffer + Offset, &Value, sizeof(Value)); }

}  // namespace

// Which preparations of a run took place, so that the release undoes exactly
// those.
struct TCompute::TPrepared {
  bool Mapping = false;
  bool Formula = false;
  bool Inside = false;
  bool Outside = false;
};

TCompute::TCompute(TMapping* Mapping, TFormula* Formula, TAbstractColoring* InsideColoring,
                   TAbstractColoring* OutsideColoring, TLayerImage* Image, TUpdateRectList* UpdateList,
                   TLayerStatistics* LayerStatistics)
    : FSettings(std::make_unique<TAntiAliasingSettings>()),
      FFormula(Formula),
      FImage(Image),
      FInsideColoring(InsideColoring),
      FOutsideColoring(OutsideColoring),
      FMapping(Mapping),
      FStatistics(std::make_unique<TComputeStatistics>(LayerStatistics)),
      FTimer(std::make_unique<TIntervalTimer>()),
      FUpdateRect(std::make_unique<TUpdateRect>(UpdateList)),
      FRandom(std::random_device{}()) {
  // The drivers install themselves at start-up too; this call keeps their
  // module linked.
  RegisterComputeDrivers();
  FInstance = CreateFractalVars(Formula->GetFloatConfiguration());
  if (Formula->UsesPerturbation() && RecordPrecision(Formula) == fpHuge)
    Huge(FInstance).RefPoints->SetMaster(Formula->GetRefPoints());
}

TCompute::~TCompute() { DestroyFractalVars(FInstance); }

void TCompute::Stop() {
  FStopRequested.store(true, std::memory_order_relaxed);
  SetTerminated(*FInstance, true);
}

void TCompute::Calculate() {
  FTimer->Reset();
  TPrepared Done;
  try {
    try {
      Prepare(Done);
      Bind();
      FPrepTime = static_cast<int32_t>(FTimer->Elapsed());
      if (FFormula->UsesPerturbation())
        ComputePixel((FRect.Left + FRect.Right) / 2, (FRect.Top + FRect.Bottom) / 2, 1, 1);
      if (FSettings->GetAntiAliasPass())
        AntiAlias();
      else
        ComputePass();
      FStatistics->Merge();
      FUpdateRect->Clear();
    } catch (const EOutOfMemory&) {
      RecordRunTimeError(reOutOfMemory);
    } catch (const std::bad_alloc&) {
      RecordRunTimeError(reOutOfMemory);
    } catch (const EStackOverflow&) {
      RecordRunTimeError(reStackOverflow);
    }
  } catch (...) {
    // The failure of the run is the one that passes on.
    try {
      Release(Done);
    } catch (...) {
    }
    throw;
  }
  Release(Done);
}

void TCompute::Prepare(TPrepared& Done) {
  TGradientInterpolator& Interpolator = FImage->GetInterpolator();
  FInsideMapper = std::make_unique<TColoringMapper>(*FInsideColoring, &Interpolator);
  FOutsideMapper = std::make_unique<TColoringMapper>(*FOutsideColoring, &Interpolator);
  FEffectiveInsideMapper = FInsideColoring->GetColoringMode() == cmDirect ? nullptr : FInsideMapper.get();
  FEffectiveOutsideMapper = FOutsideColoring->GetColoringMode() == cmDirect ? nullptr : FOutsideMapper.get();
  FInsideGradient = FInsideColoring->GetTransferFunction()->GetValue() != trNone;
  FOutsideGradient = FOutsideColoring->GetTransferFunction()->GetValue() != trNone;

  // The periodicity tolerance is the formula's to give for this run; the
  // record keeps the scaled value of the last one.
  FInstance->PeriodicityTolerance = 0;
  FInstance->HugePeriodicityTolerance = 0;
  FMapping->PrepareCompute(FInstance);
  Done.Mapping = true;
  FFormula->PrepareInstance(FInstance);
  Done.Formula = true;
  FInsideColoring->PrepareInstance(FInstance);
  Done.Inside = true;
  FOutsideColoring->PrepareInstance(FInstance);
  Done.Outside = true;

  // Code of a direct-mode coloring may still look colours up in the gradient.
  FInstance->InsideMapper = static_cast<IGradientColorMapper*>(FInsideMapper.get());
  FInstance->OutsideMapper = static_cast<IGradientColorMapper*>(FOutsideMapper.get());
  SetTerminated(*FInstance, FStopRequested.load(std::memory_order_relaxed));
  FInstance->ImageWidth = FMapping->GetImageWidth();

  // A gradient inside coloring needs the whole orbit of every inside pixel.
  if (FInsideGradient) FInstance->PeriodicityChecking = pcNone;
  const int32_t MaxIterations = std::max(FInstance->MaxIterations, 1);
  const int32_t P = std::max(static_cast<int32_t>(std::lround(std::log10(static_cast<double>(MaxIterations)))), 4);
  FInstance->PeriodicityInterval = P;
  FPeriodicityCountdown = P;
  FPeriodicityMask = static_cast<uint32_t>(2 * P + 1);
  FInstance->PeriodicityCountdown = FPeriodicityCountdown;
  FInstance->PeriodicityMask = FPeriodicityMask;
  long double Scale;
  switch (FInstance->PeriodicityChecking) {
    case pcConservative:
      Scale = 0.25L;
      break;
    case pcNormal:
      Scale = 0.5L;
      break;
    case pcRough:
      Scale = 1;
      break;
    default:
      Scale = 0;
      break;
  }
  FInstance->PeriodicityTolerance = static_cast<float>(FInstance->PeriodicityTolerance * Scale);
  FInstance->HugePeriodicityTolerance *= Scale;
  FInstance->PeriodicityLimit = 0;

  // The series of a reference orbit is measured at the reach of the
  // reference: its pixel offsets (set per pixel) times the spacing of
  // neighbouring pixels in the plane (the scale; a stretch or skew changes
  // the reach by a factor far inside the series' margin).
  FSeriesReach = FFormula->UsesPerturbation() && RecordPrecision(FFormula) == fpHuge;
  if (FSeriesReach) {
    THugeFractalVars& H = Huge(FInstance);
    H.SeriesPixelSpacing = FMapping->GetScale();
    H.SeriesOffsetX = H.SeriesOffsetY = 0;
  }
}

void TCompute::Bind() {
  FMapping->ExecuteTransformGlobals(FInstance);
  FFormula->ExecuteGlobal(FInstance);
  FInsideColoring->ExecuteGlobal(FInstance);
  FOutsideColoring->ExecuteGlobal(FInstance);
}

void TCompute::Release(TPrepared& Done) {
  // Every prepared step is undone, also when one of them fails; the first
  // failure passes on.
  std::exception_ptr Failure;
  auto Step = [&Failure](bool& Flag, auto&& Action) {
    if (!Flag) return;
    Flag = false;
    try {
      Action();
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
  };
  Step(Done.Inside, [this] { FInsideColoring->ReleaseInstance(FInstance); });
  Step(Done.Outside, [this] { FOutsideColoring->ReleaseInstance(FInstance); });
  Step(Done.Formula, [this] { FFormula->FinalizeInstance(FInstance); });
  Step(Done.Mapping, [this] { FMapping->ReleaseCompute(FInstance); });
  ReleaseAllObjects(FInstance);
  if (RecordPrecision(FFormula) == fpHuge) Huge(FInstance).HugeTemporaryCount = 0;
  FInstance->InsideMapper = nullptr;
  FInstance->OutsideMapper = nullptr;
  FEffectiveInsideMapper = nullptr;
  FEffectiveOutsideMapper = nullptr;
  FInsideMapper.reset();
  FOutsideMapper.reset();
  if (FFormula->UsesPerturbation() && RecordPrecision(FFormula) == fpHuge) Huge(FInstance).RefPoints->Reset();
  FStopRequested.store(false, std::memory_order_relaxed);
  SetTerminated(*FInstance, false);
  if (Failure) std::rethrow_exception(Failure);
}

void TCompute::RecordRunTimeError(TRunTimeError Code) {
  FFormula->SetRunTimeError(Code);
  GetErrorManager()->AddRunTimeErrorAt(FFormula, std::string(), TSourcePosition(), Code);
}

void TCompute::SetScreenPosition(double PX, double PY) {
  const double X = FMapping->GetOffsetX() + PX;
  const double Y = FMapping->GetOffsetY() + PY;
  switch (RecordPrecision(FFormula)) {
    case fpDouble:
      SetFieldsScreenPixel(Double(FInstance).Fields, X, Y);
      break;
    case fpExtended:
      SetFieldsScreenPixel(Extended(FInstance).Fields, X, Y);
      break;
    case fpHuge: {
      THugeFractalVars& H = Huge(FInstance);
      SetHuge(H.HugeScreenPixel[0], X);
      SetHuge(H.HugeScreenPixel[1], Y);
      // The perturbation code reads the position in its own precision.
      if (H.Common.PerturbationPrecision == fpExtended)
        SetFieldsScreenPixel(H.Fields.Extended, X, Y);
      else
        SetFieldsScreenPixel(H.Fields.Double, X, Y);
      break;
    }
  }
}

void TCompute::ClearWorkingValues() {
  std::uniform_real_distribution<double> Uniform(0.0, 1.0);
  const double RandomRe = Uniform(FRandom);
  const double RandomIm = Uniform(FRandom);
  switch (RecordPrecision(FFormula)) {
    case fpDouble:
      ClearFieldsWorkingValues(Double(FInstance).Fields, RandomRe, RandomIm);
      break;
    case fpExtended:
      ClearFieldsWorkingValues(Extended(FInstance).Fields, RandomRe, RandomIm);
      break;
    case fpHuge: {
      THugeFractalVars& H = Huge(FInstance);
      if (H.Common.PerturbationPrecision == fpExtended)
        ClearFieldsWorkingValues(H.Fields.Extended, RandomRe, RandomIm);
      else
        ClearFieldsWorkingValues(H.Fields.Double, RandomRe, RandomIm);
      for (int32_t Part = 0; Part < 2; ++Part) {
        SetHuge(H.HugeZ[Part], 0);
        SetHuge(H.HugeSavedZ[Part], 0);
      }
      SetHuge(H.HugeRandom[0], RandomRe);
      SetHuge(H.HugeRandom[1], RandomIm);
      SetHuge(H.HugeIndex, 0);
      break;
    }
  }
}

void TCompute::MakeDirectColorSafe() {
  TFloatColor& Color = FInstance->Color;
  Color.Red = SafeChannel(Color.Red);
  Color.Green = SafeChannel(Color.Green);
  Color.Blue = SafeChannel(Color.Blue);
  Color.Alpha = SafeChannel(Color.Alpha);
}

int32_t TCompute::ComputePixel(int32_t X, int32_t Y, int32_t DivX, int32_t DivY) {
  const double PX = static_cast<double>(X) / DivX;
  const double PY = static_cast<double>(Y) / DivY;
  int32_t WholeX = X, WholeY = Y;
  if (DivX != 1 || DivY != 1) {
    WholeX = static_cast<int32_t>(std::floor(PX));
    WholeY = static_cast<int32_t>(std::floor(PY));
  }
  TCommonFractalVars& V = *FInstance;
  V.PixelX = WholeX + FMapping->GetOffsetX();
  V.PixelY = WholeY + FMapping->GetOffsetY();
  SetScreenPosition(PX, PY);
  ClearWorkingValues();
  V.WhiteSq = ((V.PixelX ^ V.PixelY) & 1) != 0;
  V.PeriodicityCountdown = FPeriodicityCountdown;
  V.PeriodicityMask = FPeriodicityMask;
  if (V.PeriodicityChecking == pcNone) V.PeriodicityLimit = 0;
  V.Color = TFloatColor{};
  V.Solid = false;
  V.IterationCount = 0;

  if (FSeriesReach) {
    // Any pixel may become a reference, whose series then holds out to the
    // farthest pixel of the piece. Other pieces may take the orbit up for
    // pixels a few times farther; the series' margin of 1e30 between its
    // terms covers that.
    THugeFractalVars& H = Huge(FInstance);
    H.SeriesOffsetX = std::max({WholeX - FRect.Left, FRect.Right - 1 - WholeX, 0});
    H.SeriesOffsetY = std::max({WholeY - FRect.Top, FRect.Bottom - 1 - WholeY, 0});
  }
  int32_t Result = FMapping->MapPixel(FInstance);
  if (V.Solid) {
    if (!GetStopRequested()) FStatistics->AddSolidPixel();
    return Result;
  }
  FFormula->CalculatePixel(FInstance);
  const int32_t Count = V.IterationCount;
  if (!GetStopRequested()) FStatistics->AddPixel(Count);
  // The periodicity limit is carried to the next pixel calculated, on
  // purpose: after an inside pixel (-1) the check runs from the first
  // iteration, after an outside one only from ten iterations past the count
  // at which that pixel escaped. A slowly escaping pixel may thus be found
  // periodic after an inside pixel and not after an outside one: the result
  // depends on the order in which the drawing method calculates pixels.
  if (Count >= V.MaxIterations) {
    V.PeriodicityLimit = -1;
    Result = V.Solid || !FInsideGradient ? InsideColorIndex : 0;
  } else {
    V.PeriodicityLimit = std::max(V.MaxIterations - Count - 10, 0);
    Result = V.Solid || !FOutsideGradient ? OutsideColorIndex : 0;
  }
  if (FEffectiveInsideMapper == nullptr || FEffectiveOutsideMapper == nullptr) MakeDirectColorSafe();
  return Result;
}

TColoringMapper* TCompute::PixelMapper() const {
  return FInstance->IterationCount >= FInstance->MaxIterations ? FEffectiveInsideMapper : FEffectiveOutsideMapper;
}

void TCompute::StorePixel(int32_t X, int32_t Y) {
  const int32_t Result = ComputePixel(X, Y, 1, 1);
  if (Result != 0) {
    FImage->SetSpecialPixel(X, Y, static_cast<uint16_t>(Result));
    return;
  }
  if (TColoringMapper* Mapper = PixelMapper())
    FImage->SetPixelIndex(X, Y, Mapper->MapIndex(FInstance));
  else
    FImage->SetPixelColor(X, Y, FInstance->Color);
}

TFloatColor TCompute::ComputeSample(int32_t X, int32_t Y, int32_t DivX, int32_t DivY) {
  const int32_t Result = ComputePixel(X, Y, DivX, DivY);
  if (Result != 0) return FImage->SpecialColor(static_cast<uint16_t>(Result));
  if (TColoringMapper* Mapper = PixelMapper())
    return FImage->GetInterpolator().GetColor(Mapper->MapIndex(FInstance));
  return FInstance->Color;
}

void TCompute::SaveResumeState(TStream& Stream) {
  uint8_t Buffer[ComputeResumeRecordSize];
  WriteInt32(Buffer, 0, ResumeStateVersion);
  WriteInt32(Buffer, 4, FRect.Left);
  WriteInt32(Buffer, 8, FRect.Top);
  WriteInt32(Buffer, 12, FRect.Right);
  WriteInt32(Buffer, 16, FRect.Bottom);
  Buffer[20] = static_cast<uint8_t>(FStatus);
  WriteInt32(Buffer, 21, FLevel);
  WriteInt32(Buffer, 25, FResumeX);
  WriteInt32(Buffer, 29, FResumeY);
  Stream.WriteBuffer(Buffer, sizeof(Buffer));
}

void TCompute::LoadResumeState(TStream& Stream) {
  // Records come from files and peers: everything is checked before any
  // field changes, since later pixel writes trust the rectangle and the
  // position.
  uint8_t Buffer[ComputeResumeRecordSize];
  int64_t Got = 0;
  while (Got < ComputeResumeRecordSize) {
    const int64_t N = Stream.Read(Buffer + Got, ComputeResumeRecordSize - Got);
    if (N <= 0) RaiseInvalidResumeState();
    Got += N;
  }
  if (ReadInt32(Buffer, 0) != ResumeStateVersion) RaiseInvalidResumeState();
  const TRect R{ReadInt32(Buffer, 4), ReadInt32(Buffer, 8), ReadInt32(Buffer, 12), ReadInt32(Buffer, 16)};
  const uint8_t Status = Buffer[20];
  const int32_t Level = ReadInt32(Buffer, 21);
  const int32_t ResumeX = ReadInt32(Buffer, 25);
  const int32_t ResumeY = ReadInt32(Buffer, 29);

  if (Status >= ComputeStatusCount) RaiseInvalidResumeState();
  // The anti-aliasing pass writes cells, one fewer than pixels each way.
  const bool Cells = FSettings->GetAntiAliasPass();
  const int32_t Width = Cells ? FImage->GetWidth() - 1 : FImage->GetWidth();
  const int32_t Height = Cells ? FImage->GetHeight() - 1 : FImage->GetHeight();
  if (R.Left < 0 || R.Top < 0 || R.Right <= R.Left || R.Bottom <= R.Top || R.Right > Width || R.Bottom > Height)
    RaiseInvalidResumeState();
  if (Level < LowestLevel || Level > HighestLevel) RaiseInvalidResumeState();
  if (Status == csInterrupted &&
      (ResumeX < R.Left || ResumeX >= R.Right || ResumeY < R.Top || ResumeY >= R.Bottom))
    RaiseInvalidResumeState();

  FRect = R;
  FStatus = static_cast<TComputeStatus>(Status);
  FLevel = Level;
  FResumeX = ResumeX;
  FResumeY = ResumeY;
}

int64_t TCompute::GetDoneCount() const {
  const int64_t W = std::max(FRect.Width(), 0), H = std::max(FRect.Height(), 0);
  if (FStatus == csFinished) return W * H;
  if (FStatus != csInterrupted || W == 0 || H == 0) return 0;
  const int64_t X = std::clamp<int64_t>(int64_t(FResumeX) - FRect.Left, 0, W);
  const int64_t Y = std::clamp<int64_t>(int64_t(FResumeY) - FRect.Top, 0, H);
  if (FMethod == FracFormula::fmLinear || FSettings->GetAntiAliasPass()) return Y * W + X;
  if (FLevel < 0) return 0;
  // The points of a grid of spacing S among N positions from the first.
  auto Points = [](int64_t N, int64_t S) { return (N + S - 1) / S; };
  const int32_t First = StartLevel(FImage->GetHeight());
  if (FLevel >= First) {
    // The first pass: one pixel a block, the block rows above the
    // position's row and the blocks of that row before it.
    const int64_t S = int64_t{1} << First;
    return Points(Y, S) * Points(W, S) + Points(X, S);
  }
  // A refinement: the pixels of the coarser grid, and those of this level's
  // grid that are not on it in the block rows above the position's row and
  // in that row's blocks before it.
  const int64_t S = int64_t{1} << FLevel, Block = 2 * S;
  const int64_t Rows = std::min(Block, H - Y);
  return Points(W, Block) * Points(H, Block) + Points(W, S) * Points(Y, S) - Points(W, Block) * Points(Y, Block) +
         Points(X, S) * Points(Rows, S) - Points(X, Block) * Points(Rows, Block);
}

bool TCompute::CropResumeState(const TRect& Kept) {
  const bool Cells = FSettings->GetAntiAliasPass();
  // The anti-aliasing pass writes cells, one fewer than pixels each way.
  const int32_t Width = Cells ? Kept.Width() - 1 : Kept.Width();
  const int32_t Height = Cells ? Kept.Height() - 1 : Kept.Height();
  // Every coordinate lies in 0 .. 2^31 - 1, so the differences do not
  // overflow.
  const TRect Moved{FRect.Left - Kept.Left, FRect.Top - Kept.Top, FRect.Right - Kept.Left, FRect.Bottom - Kept.Top};
  const TRect R{std::max(Moved.Left, 0), std::max(Moved.Top, 0), std::min(Moved.Right, Width),
                std::min(Moved.Bottom, Height)};
  if (R.Right <= R.Left || R.Bottom <= R.Top) return false;

  TComputeStatus Status = FStatus == csComputing ? csEmpty : FStatus;
  int32_t Level = FLevel;
  int32_t X = FResumeX - Kept.Left;
  int32_t Y = FResumeY - Kept.Top;
  // The crop makes the cells again, zeroed: an anti-aliasing pass starts
  // over.
  bool Restart = Status == csEmpty || Cells;
  if (Status == csInterrupted && !Restart) {
    if (Level < 0) {
      Restart = true;
    } else if (FMethod == FracFormula::fmLinear) {
      // Rows are done up to the position's row, and that row up to the
      // position: only a position above the clipped top leaves nothing done.
      if (Y < R.Top) {
        Restart = true;
      } else {
        if (X >= R.Right) {
          X = R.Left;
          ++Y;
        }
        X = std::max(X, R.Left);
        if (Y >= R.Bottom) Status = csFinished;
      }
    } else {
      // The passes visit the rows and columns Top + k x 2^n and Left + k x
      // 2^n: cutting into the left or top edge moves that grid, and a first
      // level of another image height reads the levels differently.
      const int32_t First = StartLevel(Height);
      if (R.Left != Moved.Left || R.Top != Moved.Top || StartLevel(FImage->GetHeight()) != First) {
        Restart = true;
      } else {
        // The rows one pass step covers: a block row of the first pass, or
        // the doubled blocks that a refinement pass halves.
        int32_t Step = 1 << std::min(Level, 30);
        if (Level < First) Step *= 2;
        if (X >= R.Right) {
          X = R.Left;
          Y = static_cast<int32_t>(std::min<int64_t>(int64_t(Y) + Step, R.Bottom));
        }
        if (Y >= R.Bottom) {
          if (Level <= 0) {
            Status = csFinished;
          } else {
            --Level;
            X = R.Left;
            Y = R.Top;
          }
        }
      }
    }
  }
  if (Restart) {
    Status = csEmpty;
    Level = -1;
    X = Y = 0;
  }
  if (Status == csFinished) X = Y = 0;
  FRect = R;
  FStatus = Status;
  FLevel = Level;
  FResumeX = X;
  FResumeY = Y;
  FResuming = false;
  return true;
}
