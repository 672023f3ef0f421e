// Mapping a row of 640 pixels to plane points, as the calculation does once
// per pixel: the double mapper (a virtual call on the record) against the
// same formula inlined in C++, and the arbitrary-precision mapper at 50
// digits against the same sequence of operations written out on the
// software floating-point unit.
// Targets: double at most 1.5x, arbitrary precision at most 1.2x the reference.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "animation/AnimGeneral.h"
#include "fractal/FracMapping.h"
#include "general/HugeFPU.h"

namespace {

constexpr int32_t Width = 640;
constexpr int32_t Height = 480;

// A rotated, stretched, skewed view off the origin.
struct TBenchMapping {
  // Precision and digits go in before CreateFractalVars, because the record is created from that
  // configuration. Every benchmark builds the same view, so a mapper and its reference differ only
  // in how they calculate.
  explicit TBenchMapping(TFloatPrecision Precision) : Owner(GetDummyAnimationController()), Mapping(&Owner) {
    Mapping.GetFloatConfiguration()->SetDigits(50);
    Mapping.GetFloatConfiguration()->SetPrecision(Precision);
    Mapping.GetCenter()->SetText("-0.743643887037158704752191506114774", "0.131825904205311970493132056385139");
    Mapping.GetMagnification()->SetText("1E12");
    Mapping.GetAngle()->SetText("30");
    Mapping.GetStretch()->SetText("1.5");
    Mapping.GetSkew()->SetText("10");
    Mapping.SetImageWidth(Width);
    Mapping.SetImageHeight(Height);
    Vars = CreateFractalVars(Mapping.GetFloatConfiguration());
  }
  // Runs before the members are destroyed, so the record goes while Mapping and its configuration
  // still exist.
  ~TBenchMapping() { DestroyFractalVars(Vars); }

  // Must stay declared before Mapping: members are constructed in declaration order, and Mapping
  // is handed the address of Owner.
  TAnimationContainer Owner;
  TMapping Mapping;
  TCommonFractalVars* Vars;
};

// The L suffix and the long double type keep the angle products in extended precision; the double
// benchmark rounds only the finished cosine, sine and tangent.
constexpr long double DegToRad = 3.14159265358979323846264338327950288L / 180;

void DoubleMapper(benchmark::State& State) {
  TBenchMapping B(fpDouble);
  TLocationMapper* Mapper = B.Mapping.GetMapper();
  auto& F = reinterpret_cast<TDoubleFractalVars*>(B.Vars)->Fields;
  for (auto _ : State) {
    double Sum = 0;
    for (int32_t X = 0; X < Width; ++X) {
      // Only X varies; the row stays at 17. The result is written through the record, so the sum
      // has to be read back from F.Pixel.
      F.ScreenPixel = {static_cast<double>(X), 17};
      Mapper->Map(B.Vars);
      Sum += F.Pixel.Re + F.Pixel.Im;
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * Width);
}

void DoubleInlined(benchmark::State& State) {
  TBenchMapping B(fpDouble);
  TMapping& M = B.Mapping;
  const double CenterRe = static_cast<double>(M.GetCenter()->GetReal());
  const double CenterIm = static_cast<double>(M.GetCenter()->GetImag());
  const double C = static_cast<double>(std::cos(M.GetAngle()->GetValue() * DegToRad));
  const double S = static_cast<double>(std::sin(M.GetAngle()->GetValue() * DegToRad));
  // The skew is negated before the tangent: 10 degrees gives T = -0.176, which shifts a point at
  // height V sideways by V * T.
  const double T = static_cast<double>(std::tan(-M.GetSkew()->GetValue() * DegToRad));
  const double R = static_cast<double>(1 / M.GetStretch()->GetValue());
  const double Scale = static_cast<double>(M.GetScale());
  // Pixel (0, 0) lies at (-320, 240) from the centre. Rows count downwards while the imaginary
  // axis points up, hence OriginY minus the row below.
  const double OriginX = -(Width / 2), OriginY = Height / 2;
  auto& F = reinterpret_cast<TDoubleFractalVars*>(B.Vars)->Fields;
  for (auto _ : State) {
    double Sum = 0;
    for (int32_t X = 0; X < Width; ++X) {
      F.ScreenPixel = {static_cast<double>(X), 17};
      // Makes the compiler store ScreenPixel and read it again. Without it the constant row 17
      // would let V and its products move out of the loop, which the virtual call does not allow.
      benchmark::ClobberMemory();
      const double PX = F.ScreenPixel.Re + OriginX;
      const double V = OriginY - F.ScreenPixel.Im;
      // For X = 0: PX = -320, V = 223, so A = (-39.3 - 320) / 1.5 = -239.5. The rotation by 30
      // degrees then gives about (-319.0, 73.4) before the scale and the centre are applied.
      const double A = (V * T + PX) * R;
      F.Pixel.Re = (A * C - V * S) * Scale + CenterRe;
      F.Pixel.Im = (A * S + V * C) * Scale + CenterIm;
      benchmark::ClobberMemory();
      Sum += F.Pixel.Re + F.Pixel.Im;
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * Width);
}

void HugeMapper(benchmark::State& State) {
  TBenchMapping B(fpHuge);
  TLocationMapper* Mapper = B.Mapping.GetMapper();
  auto* H = reinterpret_cast<THugeFractalVars*>(B.Vars);
  for (auto _ : State) {
    for (int32_t X = 0; X < Width; ++X) {
      H->HugeScreenPixel[0]->SetInteger(X);
      H->HugeScreenPixel[1]->SetInteger(17);
      Mapper->Map(B.Vars);
    }
    // Reading one limb of the last result is enough to keep it in use.
    benchmark::DoNotOptimize(H->HugePixel[0]->GetLimbs()[0]);
  }
  State.SetItemsProcessed(State.iterations() * Width);
}

// The mapper's prepared values made here from the location, and the same
// operations called on the processor directly.
void HugeOnTheProcessor(benchmark::State& State) {
  TBenchMapping B(fpHuge);
  TMapping& M = B.Mapping;
  const int32_t Digits = 50;
  THugeFloatMath CenterRe(Digits), CenterIm(Digits), C(Digits), S(Digits), T(Digits), R(Digits), Scale(Digits),
      OriginX(Digits), OriginY(Digits);
  CenterRe.SetText(M.GetCenter()->GetRealText());
  CenterIm.SetText(M.GetCenter()->GetImagText());
  C.SetExtended(std::cos(M.GetAngle()->GetValue() * DegToRad));
  S.SetExtended(std::sin(M.GetAngle()->GetValue() * DegToRad));
  T.SetExtended(std::tan(-M.GetSkew()->GetValue() * DegToRad));
  // The stretch is read from its text and inverted as a 50-digit number, so 1 / 1.5 is not first
  // rounded to long double. The sine, cosine and tangent above do come from long double values.
  R.SetText(M.GetStretch()->GetText());
  R.Recip();
  Scale.SetExtended(M.GetScale());
  OriginX.SetInteger(-(Width / 2));
  OriginY.SetInteger(Height / 2);
  auto* H = reinterpret_cast<THugeFractalVars*>(B.Vars);
  THugeProcessor* P = B.Vars->Processor;
  using HP = THugeProcessor;
  // Each pixel pushes five values and pops five, so the register stack is as deep after a pixel as
  // before it. Keep that balance when changing the sequence, or the stack drifts with every pixel.
  for (auto _ : State) {
    for (int32_t X = 0; X < Width; ++X) {
      H->HugeScreenPixel[0]->SetInteger(X);
      H->HugeScreenPixel[1]->SetInteger(17);
      HP::Load(P, H->HugeScreenPixel[1]);
      HP::SubRevValue(P, 0, &OriginY);
      HP::Load(P, H->HugeScreenPixel[0]);
      HP::AddValue(P, 0, &OriginX);
      // Copies V to the top, since V itself is needed again for both rotation terms. After AddPop
      // the stack holds PX + V * T above V.
      HP::LoadRegister(P, 1);
      HP::MulValue(P, 0, &T);
      HP::AddPop(P, 1);
      HP::MulValue(P, 0, &R);
      // A is duplicated because the real part uses up one copy; the other, with V beneath it,
      // remains for the imaginary part.
      HP::LoadRegister(P, 0);
      HP::MulValue(P, 0, &C);
      HP::LoadRegister(P, 2);
      HP::MulValue(P, 0, &S);
      HP::SubPop(P, 1);
      HP::MulValue(P, 0, &Scale);
      HP::AddValue(P, 0, &CenterRe);
      HP::StorePop(P, H->HugePixel[0]);
      // A and V are no longer needed after this, so they are multiplied in place by S and C
      // without further copies.
      HP::MulValue(P, 0, &S);
      HP::MulValue(P, 1, &C);
      HP::AddPop(P, 1);
      HP::MulValue(P, 0, &Scale);
      HP::AddValue(P, 0, &CenterIm);
      HP::StorePop(P, H->HugePixel[1]);
    }
    benchmark::DoNotOptimize(H->HugePixel[0]->GetLimbs()[0]);
  }
  State.SetItemsProcessed(State.iterations() * Width);
}

}  // namespace

BENCHMARK(DoubleInlined);
BENCHMARK(DoubleMapper);
BENCHMARK(HugeOnTheProcessor);
BENCHMARK(HugeMapper);
