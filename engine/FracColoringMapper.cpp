#include "engine/FracColoringMapper.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "compiler/CompGeneral.h"
#include "fractal/FracGradientInterpolator.h"
#include "general/GenUtils.h"
#include "general/HugeMath.h"

double ApplyColoringTransfer(TColoringTransfer Transfer, double A) {
  switch (Transfer) {
    case trSqr:
      return 2 * A * A;
    case trSqrt:
      return 0.5 * std::sqrt(A);
    case trCube:
      return 3 * A * A * A;
    case trCubeRoot:
      return 0.33 * std::cbrt(A);
    case trLog:
      return std::log1p(A);
    case trExp:
      return std::exp(A < 0 ? 0.0 : A > 100 ? 100.0 : A);
    case trSin:
      return std::fabs(std::sin(A));
    case trArcTan:
      return std::fabs(std::atan(A));
    case trNone:
    case trLinear:
    default:
      return A;
  }
}

namespace {

// A colour index narrowed to single precision; values beyond its range
// become infinities (which the density step clamps) rather than leaving the
// conversion undefined.
// The state of TMaskedFPU (every exception masked, 64-bit x87 precision,
// rounding to nearest; SSE alike with denormals kept), without its x87
// control word loads where the thread's word reads so already (bit 12, which
// the x87 ignores, aside): a pixel's index is mapped once a pixel on the
// calculation threads, which keep that state, and a load costs a couple of
// hundred cycles. Pending x87 exceptions are cleared on the way out, as
// there.
class TIndexFPU {
public:
  TIndexFPU() {
    asm volatile("stmxcsr %0" : "=m"(FMXCSR));
    asm volatile("fnstcw %0" : "=m"(FControlWord));
    const uint32_t MaskedMXCSR = 0x1F80;
    const uint16_t MaskedControlWord = 0x137F;
    asm volatile("ldmxcsr %0" : : "m"(MaskedMXCSR));
    FLoaded = (FControlWord & 0x0F3F) != (MaskedControlWord & 0x0F3F);
    if (FLoaded) asm volatile("fldcw %0" : : "m"(MaskedControlWord));
  }
  ~TIndexFPU() {
    asm volatile("fnclex");
    if (FLoaded) asm volatile("fldcw %0" : : "m"(FControlWord));
    asm volatile("ldmxcsr %0" : : "m"(FMXCSR));
  }
  TIndexFPU(const TIndexFPU&) = delete;
  TIndexFPU& operator=(const TIndexFPU&) = delete;

private:
  uint32_t FMXCSR;
  uint16_t FControlWord;
  bool FLoaded;
};

float ToSingle(long double X) {
  if (X > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (X < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(X);
}

}  // namespace

float TColoringMapper::OffsetFromSetting(int32_t Offset) {
  const double X = Offset / 400.0;
  double F = X - std::trunc(X);
  if (F < 0) F += 1;
  return static_cast<float>(F);
}

TColoringMapper::TColoringMapper(TAbstractColoring& Coloring, const TGradientInterpolator* Interpolator)
    : FDensity(static_cast<float>(Coloring.GetDensity()->GetValue())),
      FInterpolator(Interpolator),
      FOffset(OffsetFromSetting(Coloring.GetOffset()->GetValue())),
      FPrecision(Coloring.GetFloatConfiguration()->GetPrecision()),
      FRepeat(Coloring.GetRepeat()->GetValue() != 0),
      FTransfer(trLinear) {
  const int32_t Transfer = Coloring.GetTransferFunction()->GetValue();
  if (Transfer >= 0 && Transfer < ColoringTransferCount) FTransfer = static_cast<TColoringTransfer>(Transfer);
}

float TColoringMapper::MapValue(float Value) const {
  // Everything after the product is in double: exp(100) and 3 x (1e9)^3 are
  // beyond single precision, and the repeated position must stay finite.
  float A = Value * FDensity;
  if (!(A >= 0)) A = 0;
  if (A > 1e9f) A = 1e9f;
  double T = ApplyColoringTransfer(FTransfer, A);
  if (!FRepeat && !(T < ColoringLastPosition)) T = ColoringLastPosition;
  double P = FOffset + T;
  P -= std::floor(P);
  // A fraction just below 1 rounds to 1 in single precision: the same place
  // on the gradient as 0, which keeps the position below 1.
  const float Position = static_cast<float>(P);
  return Position < 1 ? Position : 0;
}

float TColoringMapper::MapIndex(const TCommonFractalVars* FractalVars) const {
  TIndexFPU Masked;
  float V = 0;
  switch (FPrecision) {
    case fpDouble:
      V = ToSingle(reinterpret_cast<const TDoubleFractalVars*>(FractalVars)->Fields.IndexValue);
      break;
    case fpExtended:
      V = ToSingle(reinterpret_cast<const TExtendedFractalVars*>(FractalVars)->Fields.IndexValue);
      break;
    case fpHuge: {
      const THugeFloatMath* Index = reinterpret_cast<const THugeFractalVars*>(FractalVars)->HugeIndex;
      if (Index != nullptr) V = ToSingle(Index->GetExtended());
      break;
    }
  }
  return MapValue(V);
}

TFloatColor TColoringMapper::GradientColor(float Value) {
  if (FInterpolator == nullptr) return TFloatColor{0, 0, 0, 0};
  return FInterpolator->GetColor(MapValue(Value));
}

TFloatColor TColoringMapper::GradientColorMasked(float Value) {
  TMaskedFPU Masked;
  return GradientColor(Value);
}
