// The layer engine against the real calculate engine: one worker thread
// (the policy is single-threaded), the built-in Mandelbrot formula, and a
// gate in front of it that holds the calculation after a chosen pixel until
// the layer stops it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "compiler/CompGeneralVars.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracSymmetry.h"
#include "fractal/FracBuiltIn.h"
#include "fractal/FracColoring.h"
#include "fractal/FracEngine.h"
#include "fractal/FracMapping.h"
#include "platform/rtl/Classes.h"
#include "tests/fractal/EngineTestSupport.h"

namespace {

// Failure guard only: every wait below ends by an event long before.
constexpr auto EngineCalculationPatience = std::chrono::seconds(120);

// The gate: after GateAt pixels the routine holds the thread until the
// calculation is stopped (the record's terminated flag).
TGeneratedCodeEntry RealRoutine = nullptr;
std::atomic<int64_t> GatePixels{0};
std::atomic<int64_t> GateAt{-1};
std::mutex GateMutex;
std::condition_variable GateSignal;
bool GateReached = false;

void GatedMandelbrot(void* Argument) {
  RealRoutine(Argument);
  auto* V = static_cast<TDoubleFractalVars*>(Argument);
  if (++GatePixels != GateAt.load()) return;
  {
    std::lock_guard Lock(GateMutex);
    GateReached = true;
  }
  GateSignal.notify_all();
  const auto Deadline = std::chrono::steady_clock::now() + EngineCalculationPatience;
  while (!GetTerminated(V->Common) && std::chrono::steady_clock::now() < Deadline) std::this_thread::yield();
}

class LayerCalculation : public TEngineFixture {
protected:
  LayerCalculation() : TEngineFixture("com.korvexalinth.fracengine.2/") {}

  void SetUp() override {
    TEngineFixture::SetUp();
    TBuiltInFormula* Mandelbrot = BuiltInManager().GetItem(BuiltInMandelbrot);
    RealRoutine = Mandelbrot->GetRoutine(fpDouble);
    Mandelbrot->SetRoutine(fpDouble, &GatedMandelbrot);
    CloseGate(-1);
    OnEnd = [this](TLayerEngine& Source) {
      // Stops end calculations too; only the idle ones are finished.
      if (Source.GetStatus() != lsIdle) return;
      {
        std::lock_guard Lock(FinishMutex);
        ++Finished;
      }
      FinishSignal.notify_all();
    };
  }
  void TearDown() override {
    Layer.reset();
    OnEnd = nullptr;
    BuiltInManager().GetItem(BuiltInMandelbrot)->SetRoutine(fpDouble, RealRoutine);
    TEngineFixture::TearDown();
  }

  // The next calculation holds after At pixels; -1: never.
  static void CloseGate(int64_t At) {
    std::lock_guard Lock(GateMutex);
    GateReached = false;
    GatePixels = 0;
    GateAt = At;
  }
  static bool WaitForGate() {
    std::unique_lock Lock(GateMutex);
    return GateSignal.wait_for(Lock, EngineCalculationPatience, [] { return GateReached; });
  }
  // Until Count calculations of the fixture's layers have ended.
  bool WaitForFinish(int32_t Count) {
    std::unique_lock Lock(FinishMutex);
    return FinishSignal.wait_for(Lock, EngineCalculationPatience, [&] { return Finished >= Count; });
  }
  int32_t FinishedCount() {
    std::lock_guard Lock(FinishMutex);
    return Finished;
  }

  // A rotated view (so no symmetry could apply) with the drawing method.
  std::unique_ptr<TTestLayerEngine> NewRotatedLayer(FracFormula::TMethod Method) {
    return NewLayer(Width, Height, [&](TTestLayerEngine& Layer) {
      Layer.GetMapping()->GetAngle()->SetText("30");
      Layer.GetMapping()->GetCenter()->SetText("-0.6", "0.1");
      Layer.GetDrawingMethod()->SetValue(Method);
    });
  }

  // The layer's slots computed directly into an image of their own, one
  // compute over the whole rectangle.
  std::unique_ptr<TLayerImage> DirectImage(TLayerEngine& Source) {
    auto Image = std::make_unique<TLayerImage>();
    Image->SetSize(Width, Height);
    TUpdateRectList Updates;
    TLayerStatistics Statistics;
    Statistics.Reset(Width * Height, MaxIterations);
    std::unique_ptr<TCompute> Compute = CreateComputeForMethod(
        Source.GetMethod(), Source.GetMapping(), Source.GetFormula(), Source.GetInsideColoring(),
        Source.GetOutsideColoring(), Image.get(), &Updates, &Statistics);
    Compute->SetRect(Rect(0, 0, Width, Height));
    Compute->Calculate();
    return Image;
  }

  // The first differing pixel as text, or "" when both are equal.
  static std::string Difference(const TLayerImage& A, const TLayerImage& B) {
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X)
        if (A.GetPixelIndex(X, Y) != B.GetPixelIndex(X, Y))
          return std::to_string(X) + "," + std::to_string(Y) + ": " + std::to_string(A.GetPixelIndex(X, Y)) +
                 " against " + std::to_string(B.GetPixelIndex(X, Y));
    return std::string();
  }

  static constexpr int32_t Width = 72;
  static constexpr int32_t Height = 40;

  std::mutex FinishMutex;
  std::condition_variable FinishSignal;
  int32_t Finished = 0;
};

TEST_F(LayerCalculation, ALayerDrawsWhatTheComputeDrawsDirectly) {
  for (const FracFormula::TMethod Method : {FracFormula::fmLinear, FracFormula::fmMultiPass}) {
    const int32_t Before = FinishedCount();
    Layer = NewRotatedLayer(Method);
    ASSERT_TRUE(WaitForFinish(Before + 1)) << "method " << int(Method);
    Layer->StopCalculation();
    EXPECT_EQ(Layer->GetStatus(), lsIdle);
    EXPECT_FALSE(Layer->IsCalculating());
    EXPECT_EQ(Layer->GetSymmetry()->GetKind(), syNone);
    EXPECT_EQ(Layer->GetStatistics().GetDone(), Width * Height);
    const auto Direct = DirectImage(*Layer);
    EXPECT_EQ(Difference(Layer->GetImage(), *Direct), "") << "method " << int(Method);
    Layer.reset();
  }
}

TEST_F(LayerCalculation, AStoppedCalculationResumesToTheSameImage) {
  for (const FracFormula::TMethod Method : {FracFormula::fmLinear, FracFormula::fmMultiPass}) {
    for (const int64_t StopAt : {1, 300, 2000}) {
      const std::string Case = "method " + std::to_string(Method) + ", stop after " + std::to_string(StopAt);
      CloseGate(StopAt);
      const int32_t Before = FinishedCount();
      Layer = NewRotatedLayer(Method);
      ASSERT_TRUE(WaitForGate()) << Case;
      EXPECT_TRUE(Layer->IsCalculating()) << Case;
      Layer->StopCalculation();
      EXPECT_EQ(Layer->GetStatus(), lsResumable) << Case;
      EXPECT_FALSE(Layer->IsCalculating()) << Case;
      EXPECT_EQ(Layer->GetRunningCount(), 0) << Case;
      EXPECT_LT(Layer->GetStatistics().GetDone(), Width * Height) << Case;

      // Once here, once in a fresh layer that reads the state.
      TMemoryStream State;
      Layer->SaveResumeState(State);
      Layer->GetImage().SaveToStream(State, 0, 0);
      CloseGate(-1);
      Layer->ResumeIfResumable();
      ASSERT_TRUE(WaitForFinish(Before + 1)) << Case;
      Layer->StopCalculation();
      EXPECT_EQ(Layer->GetStatus(), lsIdle) << Case;
      const auto Direct = DirectImage(*Layer);
      EXPECT_EQ(Difference(Layer->GetImage(), *Direct), "") << Case;

      auto Other = NewRotatedLayer(Method);
      ASSERT_TRUE(WaitForFinish(Before + 2)) << Case;
      Other->StopCalculation();
      // As a document reads a file: the resume starts at the end of the
      // update, over the image read.
      State.SetPosition(0);
      Other->BeginUpdate();
      Other->LoadResumeState(State);
      Other->GetImage().LoadFromStream(State, 0, 0);
      EXPECT_EQ(Other->GetRecalculateState(), lrResuming) << Case;
      Other->EndUpdate("");
      ASSERT_TRUE(WaitForFinish(Before + 3)) << Case;
      Other->StopCalculation();
      EXPECT_EQ(Other->GetStatus(), lsIdle) << Case;
      EXPECT_EQ(Difference(Other->GetImage(), *Direct), "") << Case;
      Other.reset();
      Layer.reset();
    }
  }
}

TEST_F(LayerCalculation, ASymmetricFormulaIsHalfCalculatedAndMirroredAtTheEnd) {
  const std::string Path = Write("Sym.kxm", MakeEntryHeader("Main", "XAXIS", ekEntry) +
                                                "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\n"
                                                "bailout:\r\n|z| < 4\r\n}\r\n");
  const int32_t Before = FinishedCount();
  Layer = NewLayer(Width, Height, [&](TTestLayerEngine& Layer) {
    Layer.GetFormula()->SelectFormula(Path, "Main");
    Layer.GetMapping()->GetCenter()->SetText("-0.5", "0");
    Layer.GetDrawingMethod()->SetValue(FracFormula::fmLinear);
    // Only the rows calculated and mirrored reach the update rectangles.
    Layer.SetClearOnStart(false);
  });
  ASSERT_FALSE(Layer->GetFormula()->GetHasError()) << Layer->GetFormula()->GetErrorDescription();
  ASSERT_TRUE(WaitForFinish(Before + 1));
  Layer->StopCalculation();
  EXPECT_EQ(Layer->GetSymmetry()->GetKind(), syXAxis);
  const int32_t Total = Layer->GetStatistics().GetTotal();
  EXPECT_LT(Total, Width * Height * 3 / 4);
  EXPECT_EQ(Layer->GetStatistics().GetDone(), Total);
  // The mirror is exact: the rows below the axis are the conjugate points.
  const auto Direct = DirectImage(*Layer);
  EXPECT_EQ(Difference(Layer->GetImage(), *Direct), "");
  // The mirrored rows reached the document's update rectangles.
  std::unique_ptr<TRect[]> Rects;
  int32_t Count = 0;
  Parent.TakeRects(Rects, Count);
  int32_t Bottom = 0;
  for (int32_t I = 0; I < Count; ++I) Bottom = std::max(Bottom, Rects[I].Bottom);
  EXPECT_EQ(Bottom, Height);
}

TEST_F(LayerCalculation, ARecordOfAFinishedCalculationThatClaimsToResumeLoadsAsFinished) {
  const int32_t Before = FinishedCount();
  Layer = NewRotatedLayer(FracFormula::fmLinear);
  ASSERT_TRUE(WaitForFinish(Before + 1));
  Layer->StopCalculation();
  TMemoryStream State;
  Layer->SaveResumeState(State);
  // The status byte says resumable; every piece of the record is finished.
  State.GetMemory()[4] = lsResumable;
  State.SetPosition(0);
  const int32_t EndsBefore = Ends;
  Layer->LoadResumeState(State);
  EXPECT_EQ(Layer->GetStatus(), lsIdle);
  EXPECT_FALSE(Layer->IsCalculating());
  EXPECT_EQ(Ends, EndsBefore);
  Layer->StopCalculation();
}

TEST_F(LayerCalculation, StartStopAndRestartFollowTheCalculation) {
  CloseGate(10);
  Layer = NewRotatedLayer(FracFormula::fmLinear);
  ASSERT_TRUE(WaitForGate());
  EXPECT_EQ(Layer->GetStatus(), lsComputing);
  // Starting while it runs does nothing.
  Layer->StartCalculation();
  EXPECT_EQ(Layer->GetRunningCount(), 1);
  EXPECT_TRUE(Layer->TryStopCalculation());
  EXPECT_EQ(Layer->GetStatus(), lsResumable);
  const int32_t EndsAfterStop = Ends;
  EXPECT_GE(EndsAfterStop, 1);
  // A change restarts from scratch: statistics and image start over.
  CloseGate(-1);
  const int32_t Before = FinishedCount();
  Layer->GetPrecision()->SetValue(1);
  EXPECT_EQ(Starts.back(), false);
  ASSERT_TRUE(WaitForFinish(Before + 1));
  Layer->StopCalculation();
  EXPECT_EQ(Layer->GetStatus(), lsIdle);
  EXPECT_EQ(Layer->GetStatistics().GetDone(), Width * Height);
  // Stopping a finished layer asks nothing and changes nothing.
  EXPECT_TRUE(Layer->TryStopCalculation());
  EXPECT_EQ(Layer->GetStatus(), lsIdle);
}

TEST_F(LayerCalculation, DestroyingALayerInTheMiddleOfItsCalculationStopsIt) {
  CloseGate(5);
  Layer = NewRotatedLayer(FracFormula::fmMultiPass);
  ASSERT_TRUE(WaitForGate());
  Layer.reset();
  SUCCEED();
}

}  // namespace
