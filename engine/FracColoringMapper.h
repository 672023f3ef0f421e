#pragma once
// The coloring mapper: turns the colour index that a coloring leaves for a
// pixel into a position 0..1 on the layer's gradient, through the
// coloring's colour density, transfer function, gradient offset and repeat
// setting. A compute makes one mapper per coloring for each calculation; the
// gradient routines of formula code reach it through the fractal-variable
// record (InsideMapper, OutsideMapper) as an IGradientColorMapper.
//
// The settings are taken once, at creation; afterwards the mapper is only
// read, from every calculating thread at once.

#include <cstdint>

#include "compiler/CompGeneralVars.h"
#include "compiler/CompRoutinesRunTime.h"
#include "fractal/FracColoring.h"
#include "general/GenColor.h"
#include "platform/rtl/Types.h"

class TGradientInterpolator;

// Largest transferred position kept when the gradient does not repeat: the
// last step before the gradient would wrap to its start.
constexpr double ColoringLastPosition = 0.9975;

// The transfer function of a coloring applied to a (which the mapper has made
// 0 .. 1e9): trNone and trLinear a, trSqr 2a², trSqrt 0.5 √a, trCube 3a³,
// trCubeRoot 0.33 ∛a, trLog ln(1 + a), trExp exp(a clamped to 0..100), trSin
// |sin a|, trArcTan |arctan a|. Any other value is taken as trLinear.
double ApplyColoringTransfer(TColoringTransfer Transfer, double A);

class TColoringMapper : public TObject, public IGradientColorMapper {
public:
  // Takes the coloring's current settings and the precision of its code.
  // Interpolator (the layer image's, not owned) may be nullptr for a mapper
  // that only maps indices.
  TColoringMapper(TAbstractColoring& Coloring, const TGradientInterpolator* Interpolator);

  // The gradient position of the pixel just computed in FractalVars (a
  // record of the coloring's precision): its colour index, made a float32
  // and mapped as MapValue does. Floating-point exceptions are masked while
  // it runs and the caller's control state is restored afterwards.
  float MapIndex(const TCommonFractalVars* FractalVars) const;
  // A colour index mapped to a position in [0, 1): times Density (negative
  // and NaN products become 0, products above 1e9 become 1e9), through the
  // transfer function, held at ColoringLastPosition unless Repeat is set,
  // then the fractional part of Offset plus that.
  float MapValue(float Value) const;

  // The interpolator's colour at MapValue(Value); all channels 0 without an
  // interpolator.
  TFloatColor GradientColor(float Value) override;
  // The same with floating-point exceptions masked, restored afterwards.
  TFloatColor GradientColorMasked(float Value) override;

  float GetDensity() const { return FDensity; }
  // The offset setting over 400 (it counts in 400ths of the gradient),
  // reduced to [0, 1).
  float GetOffset() const { return FOffset; }
  TFloatPrecision GetPrecision() const { return FPrecision; }
  bool GetRepeat() const { return FRepeat; }
  TColoringTransfer GetTransfer() const { return FTransfer; }
  const TGradientInterpolator* GetInterpolator() const { return FInterpolator; }

  // The offset setting as a gradient offset in [0, 1).
  static float OffsetFromSetting(int32_t Offset);

private:
  float FDensity;
  const TGradientInterpolator* FInterpolator;
  float FOffset;
  TFloatPrecision FPrecision;
  bool FRepeat;
  TColoringTransfer FTransfer;
};
