// A 1024 x 768 layer of the built-in Mandelbrot set (the whole set, at most
// 1024 iterations, double precision, an index image) calculated with two
// local threads (the reference, run first) and with two local threads plus
// one render server of this program on the loopback, which runs one
// calculation thread, as a server does per request. Argument: the drawing
// method (0 guessing, 2 linear).
//
// The server case reports "ratio", its wall-clock time over the reference's
// (the aim is 0.8 or less; two threads and one more ideally give 0.67), and
// the server's share of the pieces ("lent", "finished" and "returned" per
// image; on a healthy server nothing is returned but what the local
// threads finished first at the very end). The images are not compared:
// the benchmark's hand-made formula slots are not a document's, and the
// server rebuilds them from the parameter text with other colours (the
// end-to-end tests of the network folder compare real documents pixel for
// pixel).
//
// The server takes part through the same engine, distributor, client thread
// and protocol as in the program, with the protocol's own timing.
//
// Baseline: see the report of the change that added it; measure on an idle
// machine (the server's thread and the two workers need three free cores).

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracThreads.h"
#include "engine/FracThreadsNetwork.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "network/NetClientThreads.h"
#include "network/NetServer.h"
#include "network/NetServerFilters.h"
#include "platform/tcp/IdTCPServer.h"
#include "tests/support/engine/LayerEngineTestSupport.h"
#include "tests/support/fractal/BuiltInSlotsTestSupport.h"

namespace {

constexpr int32_t Width = 1024;
constexpr int32_t Height = 768;
constexpr int32_t MaxIterations = 1024;
constexpr int32_t LocalThreads = 2;

// The configuration with the thread limits of the runs.
class TBenchConfig {
public:
  TBenchConfig() {
    if (GetConfigManager() == nullptr) {
      SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.bench.netrender/"));
      FOwns = true;
    }
    TFractalConfiguration* Fractal = GetConfigManager()->GetFractal();
    FMin = Fractal->MinThreads;
    FMax = Fractal->MaxThreadsEx;
    Fractal->MinThreads = LocalThreads;
    Fractal->MaxThreadsEx = LocalThreads;
  }
  ~TBenchConfig() {
    GetConfigManager()->GetFractal()->MinThreads = FMin;
    GetConfigManager()->GetFractal()->MaxThreadsEx = FMax;
    if (FOwns) SetConfigManager(nullptr);
  }
  TBenchConfig(const TBenchConfig&) = delete;
  TBenchConfig& operator=(const TBenchConfig&) = delete;

private:
  bool FOwns = false;
  int32_t FMin = 0;
  int32_t FMax = 0;
};

// One layer: the slots, mapping, image and statistics of the built-in
// Mandelbrot set; the engine's owner making computes of one method.
class TBenchLayer : public ICalculateEngineOwner {
public:
  TBenchLayer(TTestCalculatePolicy& Document, FracFormula::TMethod Method) : FDocument(Document), FMethod(Method) {
    RegisterComputeDrivers();
    (void)X86CodeGeneratorClass();
    MakeBuiltInSlots(&Owner, Mapping, MaxIterations, Inside, Outside, Formula);
    Mapping.SetImageWidth(Width);
    Mapping.SetImageHeight(Height);
    Image.SetSize(Width, Height);
    Engine = CreateCalculateEngine(this, &Statistics);
  }
  ~TBenchLayer() { Engine.reset(); }

  void CalculationFinished() override {
    std::lock_guard<std::mutex> Guard(FLock);
    FFinished = true;
    FChanged.notify_all();
  }
  ICalculatePolicy* GetCalculatePolicy() override { return &FDocument; }
  int32_t GetCalculatePriority() override { return 0; }
  std::unique_ptr<TCompute> CreateCompute() override {
    return CreateComputeForMethod(FMethod, &Mapping, Formula.get(), Inside.get(), Outside.get(), &Image, &Updates,
                                  &Statistics);
  }

  void Calculate() {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FFinished = false;
    }
    Image.Clear();
    Statistics.Reset(Width * Height, MaxIterations);
    Engine->ResetResumeState();
    Engine->Start(Rect(0, 0, Width, Height), TRect{}, {});
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait(Guard, [this] { return FFinished; });
  }

  TAnimationContainer Owner{GetDummyAnimationController()};
  TMapping Mapping{&Owner};
  std::unique_ptr<TInsideColoring> Inside;
  std::unique_ptr<TOutsideColoring> Outside;
  std::unique_ptr<TFormula> Formula;
  TLayerImage Image;
  TLayerStatistics Statistics;
  TUpdateRectList Updates{nullptr};
  std::shared_ptr<ICalculateEngine> Engine;

private:
  TTestCalculatePolicy& FDocument;
  FracFormula::TMethod FMethod;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FFinished = false;
};

// A render server on an ephemeral loopback port.
class TBenchServer {
public:
  TBenchServer() {
    RegisterServerFilterList();
    FSettings = std::make_unique<TServerConfiguration>();
    FManager = std::make_unique<TServerManager>(FSettings.get());
    FManager->Attach(FListener);
    FListener.AddBinding("127.0.0.1", 0);
    FListener.SetActive(true);
  }
  ~TBenchServer() { FListener.SetActive(false); }
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;

  uint16_t GetPort() const { return FListener.GetBoundPort(0); }

private:
  std::unique_ptr<TServerConfiguration> FSettings;
  std::unique_ptr<TServerManager> FManager;
  TIdTCPServer FListener;
};

class TNoOwner : public ICalculateNetworkThreadOwner {
public:
  void StatusChanged() override {}
  void ThreadStopped() override {}
};

// Per method: the reference's seconds per image.
std::map<int64_t, double> References;

double Seconds(const std::chrono::steady_clock::time_point& Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_NetRender_TwoLocalThreads(benchmark::State& State) {
  TBenchConfig Config;
  TTestCalculatePolicy Document(ccMultiThreaded);
  TBenchLayer Layer(Document, static_cast<FracFormula::TMethod>(State.range(0)));
  double Total = 0;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Layer.Calculate();
    Total += Seconds(Start);
  }
  References[State.range(0)] = Total / static_cast<double>(State.iterations());
  State.SetItemsProcessed(State.iterations() * Width * Height);
}
BENCHMARK(BM_NetRender_TwoLocalThreads)
    ->Arg(FracFormula::fmGuessing)
    ->Arg(FracFormula::fmLinear)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_NetRender_TwoLocalThreadsAndAServer(benchmark::State& State) {
  TBenchConfig Config;
  RegisterCalculateNetworkManager();
  ICalculateNetworkManager* Distributor = GetCalculateNetworkManager();
  auto* Known = dynamic_cast<TCalculateNetworkManager*>(GetCalculateNetworkDistributor());
  if (Distributor == nullptr || Known == nullptr) {
    State.SkipWithError("no network distributor");
    return;
  }
  TBenchServer Server;
  TNoOwner Owner;
  std::shared_ptr<ICalculateNetworkThread> Client =
      CreateNetworkThread(&Owner, "127.0.0.1", Server.GetPort(), TNetworkKeyState::FromPassword(""));
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Known->GetConnectionCount() == 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (Known->GetConnectionCount() == 0) {
    Client->Stop();
    State.SkipWithError("the client did not connect");
    return;
  }
  TTestCalculatePolicy Document(ccMultiThreadedWithNetwork);
  TBenchLayer Layer(Document, static_cast<FracFormula::TMethod>(State.range(0)));
  double Total = 0;
  const TNetworkPieceCounts Before = Client->GetPieceCounts();
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Layer.Calculate();
    Total += Seconds(Start);
  }
  const TNetworkPieceCounts After = Client->GetPieceCounts();
  Client->Stop();
  const double Images = static_cast<double>(State.iterations());
  State.SetItemsProcessed(State.iterations() * Width * Height);
  State.counters["lent"] = (After.Lent - Before.Lent) / Images;
  State.counters["finished"] = (After.Finished - Before.Finished) / Images;
  State.counters["returned"] = (After.Returned - Before.Returned) / Images;
  auto It = References.find(State.range(0));
  if (It == References.end()) return;
  State.counters["ratio"] = Total / Images / It->second;
}
BENCHMARK(BM_NetRender_TwoLocalThreadsAndAServer)
    ->Arg(FracFormula::fmGuessing)
    ->Arg(FracFormula::fmLinear)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
