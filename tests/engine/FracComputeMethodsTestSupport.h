#pragma once
// Computes of the drawing methods over the built-in Mandelbrot slot, with a
// test routine in place of its double-precision iteration that records
// every position it is run for, can make a pattern other than the
// Mandelbrot set and can stop its compute at a given run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "fractal/FracBuiltIn.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracGradient.h"
#include "fractal/FracMapping.h"
#include "platform/rtl/Classes.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/fractal/GradientTestSupport.h"
#include "tests/support/fractal/BuiltInSlotsTestSupport.h"

namespace MethodsTest {

// What the routine computes for a position.
enum TPattern : uint8_t {
  // The Mandelbrot set of the mapping.
  ptMandelbrot,
  // Every position inside: one value everywhere.
  ptUniform,
  // Rings 1.5 pixels wide around Centre (so that neighbouring pixels differ
  // by one count at most), inside within 3 pixels of it.
  ptRings,
  // The count Picture gives the whole pixel.
  ptPicture,
  // The count Field gives the screen position.
  ptField,
};

struct TDriverState {
  TPattern Pattern = ptMandelbrot;
  // The screen position of every run, in order.
  std::vector<std::pair<double, double>> Runs;
  // The compute to stop when run number StopAt (counted from 1) starts.
  TCompute* StopTarget = nullptr;
  int64_t StopAt = -1;
  double CentreX = 0;
  double CentreY = 0;
  std::function<int32_t(int32_t X, int32_t Y)> Picture;
  std::function<int32_t(double X, double Y)> Field;
  // Called at the start of every run.
  std::function<void()> OnRun;
};
inline TDriverState Driver;

inline void TestRoutine(void* Argument) {
  auto* V = static_cast<TDoubleFractalVars*>(Argument);
  const double SX = V->Fields.ScreenPixel.Re, SY = V->Fields.ScreenPixel.Im;
  Driver.Runs.emplace_back(SX, SY);
  if (Driver.OnRun) Driver.OnRun();
  if (int64_t(Driver.Runs.size()) == Driver.StopAt && Driver.StopTarget != nullptr) Driver.StopTarget->Stop();
  const int32_t Max = V->Common.MaxIterations;
  int32_t Count = Max;
  switch (Driver.Pattern) {
    case ptMandelbrot: {
      const auto* Data = static_cast<const TBuiltInDoubleData*>(V->Common.FormulaInstance);
      const double CRe = V->Fields.Pixel.Re, CIm = V->Fields.Pixel.Im;
      double ZRe = Data->StartSquared.Re + CRe, ZIm = Data->StartSquared.Im + CIm;
      for (int32_t K = 2; K <= Max && !GetTerminated(V->Common); ++K) {
        const double T = ZRe * ZRe - ZIm * ZIm + CRe;
        ZIm = 2 * ZRe * ZIm + CIm;
        ZRe = T;
        if (ZRe * ZRe + ZIm * ZIm > Data->Bailout) {
          Count = K - 1;
          break;
        }
      }
      V->Fields.Z = {ZRe, ZIm};
      break;
    }
    case ptUniform:
      break;
    case ptRings: {
      const double R = std::sqrt((SX - Driver.CentreX) * (SX - Driver.CentreX) +
                                 (SY - Driver.CentreY) * (SY - Driver.CentreY));
      if (R >= 3) Count = std::min(int32_t(R / 1.5), Max - 1);
      break;
    }
    case ptPicture:
      Count = Driver.Picture(int32_t(std::floor(SX)), int32_t(std::floor(SY)));
      break;
    case ptField:
      Count = Driver.Field(SX, SY);
      break;
  }
  // A run cut short by the stop leaves a value of its own.
  if (GetTerminated(V->Common)) Count = 1;
  V->Common.IterationCount = Count;
  void* Final = Count >= Max ? V->Common.InsideFinalEntry : V->Common.OutsideFinalEntry;
  if (Final != nullptr) reinterpret_cast<TGeneratedCodeEntry>(Final)(Argument);
}

class TMethodsFixture : public TSlotFixture {
protected:
  static constexpr int32_t MaxIterations = 40;

  TMethodsFixture() : TSlotFixture("com.korvexalinth.computemethods.1/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    Mapping = std::make_unique<TMapping>(&Owner);
    MakeBuiltInSlots(&Owner, *Mapping, MaxIterations, Inside, Outside, Formula);
    Previous = BuiltInManager().GetItem(BuiltInMandelbrot)->SetRoutine(fpDouble, &TestRoutine);
    Driver = TDriverState();
    MakeImage(24, 16, lfIndex);
  }

  void TearDown() override {
    BuiltInManager().GetItem(BuiltInMandelbrot)->SetRoutine(fpDouble, Previous);
    Driver = TDriverState();
    TSlotFixture::TearDown();
  }

  // A new image of the size (the background everywhere) seen by the mapping.
  void MakeImage(int32_t W, int32_t H, TLayerImageFormat Format) {
    Width = W;
    Height = H;
    Mapping->SetImageWidth(W);
    Mapping->SetImageHeight(H);
    Image = std::make_unique<TLayerImage>();
    Image->SetFormat(Format);
    Image->SetSize(W, H);
    Statistics.Reset(W * H, MaxIterations);
  }

  std::unique_ptr<TCompute> NewCompute(FracFormula::TMethod Method, const TRect& R) {
    auto Compute = CreateComputeForMethod(Method, Mapping.get(), Formula.get(), Inside.get(), Outside.get(),
                                          Image.get(), &Updates, &Statistics);
    Compute->SetRect(R);
    return Compute;
  }

  // Runs a compute of the method over R, stopping it after each count of
  // runs in Stops (counted from the start of each resumed run): its state is
  // saved and loaded into a fresh compute, which resumes. The last compute
  // runs to the end. Set configures every compute before its run.
  template <class TSet>
  void RunWithStops(FracFormula::TMethod Method, const TRect& R, const std::vector<int64_t>& Stops, TSet Set) {
    std::unique_ptr<TCompute> Compute = NewCompute(Method, R);
    Set(*Compute);
    for (const int64_t Stop : Stops) {
      Driver.StopTarget = Compute.get();
      Driver.StopAt = int64_t(Driver.Runs.size()) + Stop;
      Compute->Calculate();
      Driver.StopTarget = nullptr;
      Driver.StopAt = -1;
      if (!Compute->GetResuming()) {
        ADD_FAILURE() << "not stopped at run " << Stop;
        return;
      }
      Compute->SetStatus(csInterrupted);
      TMemoryStream Stream;
      Compute->SaveResumeState(Stream);
      Compute = NewCompute(Method, Rect(0, 0, 1, 1));
      Set(*Compute);
      Stream.SetPosition(0);
      Compute->LoadResumeState(Stream);
      Compute->SetResuming(true);
    }
    Compute->Calculate();
    EXPECT_FALSE(Compute->GetResuming());
  }
  void RunWithStops(FracFormula::TMethod Method, const TRect& R, const std::vector<int64_t>& Stops) {
    RunWithStops(Method, R, Stops, [](TCompute&) {});
  }

  std::vector<uint8_t> Pixels() const {
    const uint8_t* P = Image->GetPixels();
    return std::vector<uint8_t>(P, P + size_t(Width) * Height * Image->GetBytesPerPixel());
  }

  int32_t Width = 0;
  int32_t Height = 0;
  std::unique_ptr<TMapping> Mapping;
  std::unique_ptr<TInsideColoring> Inside;
  std::unique_ptr<TOutsideColoring> Outside;
  std::unique_ptr<TFormula> Formula;
  std::unique_ptr<TLayerImage> Image;
  TLayerStatistics Statistics;
  TUpdateRectList Updates{nullptr};
  TGeneratedCodeEntry Previous = nullptr;
};

}  // namespace MethodsTest
