#pragma once
// Calculations for the scheduler tests: a document policy and layer owners
// that count what the engines call, a resumable line-by-line compute over the
// built-in Mandelbrot formula whose run can be held at a chosen pixel, and a
// fixture holding one small layer's slots, image and statistics.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracThreads.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/engine/LayerEngineTestSupport.h"
#include "tests/support/fractal/BuiltInSlotsTestSupport.h"

// Guards against a hang: every wait of these tests ends after this long.
constexpr auto ThreadsTestTimeout = std::chrono::seconds(60);

// Waits until Condition holds; false after the time-out.
inline bool WaitUntil(const std::function<bool()>& Condition) {
  const auto End = std::chrono::steady_clock::now() + ThreadsTestTimeout;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > End) return false;
    std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A barrier the computes of one owner wait at: closed, a compute that
// reaches its hold pixel waits until the gate opens or it is stopped.
class TGate {
public:
  void Open() {
    std::lock_guard<std::mutex> Guard(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  void Close() {
    std::lock_guard<std::mutex> Guard(FLock);
    FOpen = false;
  }
  // Lets the computes waiting now pass; the gate stays closed.
  void Step() {
    std::lock_guard<std::mutex> Guard(FLock);
    ++FGeneration;
    FChanged.notify_all();
  }
  // Returns when open, stepped or when Stopped answers true (polled, since
  // a stop does not ring this gate).
  void Pass(const std::function<bool()>& Stopped) {
    std::unique_lock<std::mutex> Guard(FLock);
    const int64_t Generation = FGeneration;
    ++FWaiting;
    while (!FOpen && Generation == FGeneration && !Stopped()) FChanged.wait_for(Guard, std::chrono::milliseconds(1));
    --FWaiting;
  }
  int32_t GetWaiting() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FWaiting;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = true;
  int64_t FGeneration = 0;
  int32_t FWaiting = 0;
};

// The document of the scheduler tests: all threads unless a test says
// otherwise.
class TTestPolicy : public TTestCalculatePolicy {
public:
  TTestPolicy() : TTestCalculatePolicy(ccMultiThreaded) {}
};

// What a calculation in these tests computes per piece: every pixel of the
// piece row by row, stopping before any pixel with its position saved.
class TLineCompute : public TCompute {
public:
  // Before every pixel; may hold the compute.
  using THook = std::function<void(TLineCompute&)>;

  TLineCompute(TMapping* Mapping, TFormula* Formula, TAbstractColoring* Inside, TAbstractColoring* Outside,
               TLayerImage* Image, TUpdateRectList* Updates, TLayerStatistics* Statistics, THook Hook)
      : TCompute(Mapping, Formula, Inside, Outside, Image, Updates, Statistics), FHook(std::move(Hook)) {}

protected:
  void AntiAlias() override {}
  void ComputePass() override {
    const TRect R = GetRect();
    int32_t X = R.Left, Y = R.Top;
    if (GetResuming()) {
      X = GetResumeX();
      Y = GetResumeY();
      SetResuming(false);
    }
    SetLevel(0);
    for (; Y < R.Bottom; ++Y, X = R.Left)
      for (; X < R.Right; ++X) {
        if (FHook) FHook(*this);
        if (GetStopRequested()) {
          SetResuming(true);
          SetResumePosition(X, Y);
          return;
        }
        StorePixel(X, Y);
      }
  }

private:
  THook FHook;
};

class TThreadsFixture;

// A layer: makes line computes of the fixture's layer, counts finishes.
class TTestOwner : public ICalculateEngineOwner {
public:
  TTestOwner(TThreadsFixture& Fixture, ICalculatePolicy* Policy, int32_t Priority = 0)
      : Priority(Priority), FFixture(Fixture), FPolicy(Policy) {}

  void CalculationFinished() override {
    ++Finished;
    if (OnFinished) OnFinished();
  }
  ICalculatePolicy* GetCalculatePolicy() override { return FPolicy; }
  int32_t GetCalculatePriority() override { return Priority.load(); }
  std::unique_ptr<TCompute> CreateCompute() override;

  bool WaitFinished(int32_t Count) {
    return WaitUntil([&] { return Finished.load() >= Count; });
  }

  // Holds computes of this owner at pixel HoldAt (counted over all its
  // computes) while the gate is closed.
  TGate Gate;
  std::atomic<int64_t> Pixels{0};
  std::atomic<int64_t> HoldAt{-1};
  // Holds, once, the first compute of a strip with this left edge to reach
  // a pixel.
  std::atomic<int32_t> HoldLeft{-1};
  // Throws from the compute at this pixel.
  std::atomic<int64_t> ThrowAt{-1};
  // Holds every compute at every pixel while the gate is closed.
  std::atomic<bool> HoldEvery{false};
  std::atomic<int32_t> Finished{0};
  std::atomic<int32_t> Created{0};
  std::atomic<int32_t> Priority;
  FracFormula::TMethod Method = FracFormula::fmLinear;
  // Computes of the drawing methods instead of line computes (no hooks).
  bool DrawingMethods = false;
  std::function<void()> OnFinished;

private:
  TThreadsFixture& FFixture;
  ICalculatePolicy* FPolicy;
};

class TThreadsFixture : public TSlotFixture {
public:
  TThreadsFixture() : TSlotFixture("com.korvexalinth.threads.1/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    Resize(64, 48);
    MakeBuiltInSlots(&Owner, *Mapping, MaxIterations, Inside, Outside, Formula);
    SetThreadLimits(2, 8);
  }

  void TearDown() override {
    // Engines before their owners, owners before the document, whose
    // manager then waits for its threads.
    Engines.clear();
    Owners.clear();
    Policy.reset();
    TSlotFixture::TearDown();
  }

  void Resize(int32_t Width, int32_t Height) {
    if (Mapping == nullptr) Mapping = std::make_unique<TMapping>(&Owner);
    Mapping->SetImageWidth(Width);
    Mapping->SetImageHeight(Height);
    Image.SetSize(Width, Height);
    Statistics.Reset(Width * Height, MaxIterations);
  }

  static void SetThreadLimits(int32_t MinThreads, int32_t MaxThreads) {
    GetConfigManager()->GetFractal()->MinThreads = MinThreads;
    GetConfigManager()->GetFractal()->MaxThreadsEx = MaxThreads;
  }

  // Loads an empty state: the next start cuts fresh strips, but is no
  // fresh start (a lower thread count keeps the strips).
  static void LoadEmptyState(ICalculateEngine& Engine) {
    TMemoryStream Stream;
    const int32_t Header[3] = {0, 0, 0};
    Stream.WriteBuffer(Header, sizeof(Header));
    Stream.SetPosition(0);
    Engine.LoadResumeState(Stream);
  }

  TRect Whole() const { return Rect(0, 0, Image.GetWidth(), Image.GetHeight()); }

  std::unique_ptr<TLineCompute> NewCompute(TTestOwner& Layer) {
    ++Layer.Created;
    auto Hook = [&Layer](TLineCompute& Compute) {
      const int64_t N = Layer.Pixels.fetch_add(1);
      if (N == Layer.ThrowAt.load()) throw EInvalidOperation("Thrown at a pixel");
      if (Layer.HoldEvery.load() || N == Layer.HoldAt.load() ||
          (Layer.HoldLeft.load() == Compute.GetRect().Left && Layer.HoldLeft.exchange(-1) == Compute.GetRect().Left))
        Layer.Gate.Pass([&Compute] { return Compute.GetStopRequested(); });
    };
    auto Compute = std::make_unique<TLineCompute>(Mapping.get(), Formula.get(), Inside.get(), Outside.get(), &Image,
                                                  &Updates, &Statistics, Hook);
    Compute->SetMethod(Layer.Method);
    return Compute;
  }

  // A layer of the fixture's document with its engine.
  TTestOwner& AddLayer(int32_t Priority = 0) {
    if (Policy == nullptr) Policy = std::make_unique<TTestPolicy>();
    Owners.push_back(std::make_unique<TTestOwner>(*this, Policy.get(), Priority));
    Engines.push_back(CreateCalculateEngine(Owners.back().get(), &Statistics));
    return *Owners.back();
  }
  TCalculateEngine& EngineOf(size_t Index) { return static_cast<TCalculateEngine&>(*Engines.at(Index)); }
  TCalculateManager* Manager() {
    return dynamic_cast<TCalculateManager*>(Policy->GetCalculateManager().get());
  }

  // Every pixel's stored index.
  std::vector<uint16_t> Pixels() const {
    std::vector<uint16_t> Result;
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Result.push_back(Image.GetPixelIndex(X, Y));
    return Result;
  }

  // The image of an uninterrupted calculation with one thread; the image and
  // the statistics are cleared again afterwards.
  std::vector<uint16_t> Reference() {
    TTestPolicy Single;
    Single.Concurrency = ccSingleThreaded;
    TTestOwner Layer(*this, &Single);
    {
      std::shared_ptr<ICalculateEngine> Engine = CreateCalculateEngine(&Layer, &Statistics);
      Engine->ResetResumeState();
      Engine->Start(Whole(), TRect{}, {});
      EXPECT_TRUE(Layer.WaitFinished(1));
    }
    std::vector<uint16_t> Result = Pixels();
    Image.Clear();
    Statistics.Reset(Image.GetWidth() * Image.GetHeight(), MaxIterations);
    return Result;
  }

  static constexpr int32_t MaxIterations = 60;

  std::unique_ptr<TMapping> Mapping;
  std::unique_ptr<TInsideColoring> Inside;
  std::unique_ptr<TOutsideColoring> Outside;
  std::unique_ptr<TFormula> Formula;
  TLayerImage Image;
  TLayerStatistics Statistics;
  TUpdateRectList Updates{nullptr};
  std::unique_ptr<TTestPolicy> Policy;
  std::vector<std::unique_ptr<TTestOwner>> Owners;
  std::vector<std::shared_ptr<ICalculateEngine>> Engines;
};

inline std::unique_ptr<TCompute> TTestOwner::CreateCompute() {
  if (DrawingMethods) {
    ++Created;
    return CreateComputeForMethod(Method, FFixture.Mapping.get(), FFixture.Formula.get(), FFixture.Inside.get(),
                                  FFixture.Outside.get(), &FFixture.Image, &FFixture.Updates, &FFixture.Statistics);
  }
  return FFixture.NewCompute(*this);
}
