// A 1024 x 768 document of one layer of the built-in Mandelbrot set (a view
// of the whole set, rotated, at most 1024 iterations, default colourings),
// read from parameter text and calculated with two local threads (the
// reference, run first) and with two local threads plus one render server
// of this program on the loopback, which runs one calculation thread, as a
// server does per request. Argument: the drawing method (0 guessing, 2
// linear).
//
// The server case reports "ratio", its wall-clock time over the reference's
// (the aim is 0.8 or less; two threads and one more ideally give 0.67), and
// per image the pieces the server's jobs took ("lent"), finished and gave
// back ("returned": at the very end the local threads may finish a lent
// piece first). An image that differs from the reference's is reported as
// an error: neither method depends on who calculates which strip.
//
// The server takes part through the same engine, distributor, client thread
// and protocol as in the program, with the protocol's own timing.
//
// Baseline: see the report of the change that added it; measure on an idle
// machine (the server's thread and the two workers need three free cores).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracThreads.h"
#include "engine/FracThreadsNetwork.h"
#include "engine/FracTimer.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "general/GenSetup.h"
#include "network/NetClientThreads.h"
#include "network/NetServer.h"
#include "network/NetServerFilters.h"
#include "platform/tcp/IdTCPServer.h"

namespace {

constexpr int32_t Width = 1024;
constexpr int32_t Height = 768;
constexpr int32_t LocalThreads = 2;

// The configuration with the thread limits of the runs, a formula folder
// with the built-in Mandelbrot set, and the document text per method.
class TBenchSetup {
public:
  TBenchSetup() {
    std::string Template = (std::filesystem::temp_directory_path() / "kxnetbench_XXXXXX").string();
    if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Folder = Template + "/";
    std::filesystem::create_directories(Folder + "formulas");
    std::filesystem::create_directories(Folder + "system");
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.bench.netclient/"));
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Folder + "formulas/");
    GetConfigManager()->GetFolder()->SetFolder(foSystem, Folder + "system/");
    GetConfigManager()->GetFractal()->MinThreads = LocalThreads;
    GetConfigManager()->GetFractal()->MaxThreadsEx = LocalThreads;
    SetClassCompilerClass(&TClassCompiler::Make);
    (void)X86CodeGeneratorClass();
    RegisterComputeDrivers();
    RegisterCalculateNetworkManager();
    FormulaFile = Folder + "formulas/Builtin.kxm";
    std::ofstream(FormulaFile, std::ios::binary)
        << MakeEntryHeader("Mandelbrot", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n";
  }
  ~TBenchSetup() {
    SetConfigManager(nullptr);
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }

  std::string Text(int64_t Method) const {
    return MakeEntryHeader("Bench", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
           " height=" + std::to_string(Height) + " layers=1\r\n" + "layer:\r\n  caption=\"L\" method=" +
           (Method == FracFormula::fmGuessing ? "guessing" : "linear") +
           "\r\nmapping:\r\n  center=-0.6/0.25 magn=1.2 angle=30\r\n"
           "formula:\r\n  filename=\"" +
           FormulaFile + "\" entry=\"Mandelbrot\" maxiter=1024\r\n}\r\n";
  }

  std::string Folder;
  std::string FormulaFile;
};

TBenchSetup& Setup() {
  static TBenchSetup Instance;
  return Instance;
}

// Reads the document and waits until every pixel is done; answers the
// layer image's checksum.
uint64_t Render(const std::string& Text, TCalculateConcurrency Concurrency) {
  auto Document = MakeFractal<TFractal>(cpNormal);
  Document->SetConcurrency(Concurrency);
  auto Reader = TParReader::CreateFromText(Text);
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  for (;;) {
    int64_t Done = 0;
    int64_t Total = 0;
    TStatisticsEnumerator Statistics(Done, Total);
    Document->GetLayers().Enumerate(Statistics);
    if (Total > 0 && Done == Total && Document->IsFinished()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
  uint64_t Sum = 1469598103934665603ull;
  if (Layer == nullptr) return 0;
  const TLayerImage& Image = Layer->GetImage();
  for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
    for (int32_t X = 0; X < Image.GetWidth(); ++X) Sum = (Sum ^ Image.GetPixelIndex(X, Y)) * 1099511628211ull;
  return Sum;
}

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

// Per method: the reference's seconds per image and its checksum.
std::map<int64_t, std::pair<double, uint64_t>> References;

double Seconds(const std::chrono::steady_clock::time_point& Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_NetRender_TwoLocalThreads(benchmark::State& State) {
  const std::string Text = Setup().Text(State.range(0));
  double Total = 0;
  uint64_t Checksum = 0;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Checksum = Render(Text, ccMultiThreaded);
    Total += Seconds(Start);
  }
  References[State.range(0)] = {Total / static_cast<double>(State.iterations()), Checksum};
  State.SetItemsProcessed(State.iterations() * Width * Height);
}
BENCHMARK(BM_NetRender_TwoLocalThreads)
    ->Arg(FracFormula::fmGuessing)
    ->Arg(FracFormula::fmLinear)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_NetRender_TwoLocalThreadsAndAServer(benchmark::State& State) {
  const std::string Text = Setup().Text(State.range(0));
  auto* Distributor = dynamic_cast<TCalculateNetworkManager*>(GetCalculateNetworkDistributor());
  if (Distributor == nullptr) {
    State.SkipWithError("no network distributor");
    return;
  }
  TBenchServer Server;
  TNoOwner Owner;
  std::shared_ptr<ICalculateNetworkThread> Client =
      CreateNetworkThread(&Owner, "127.0.0.1", Server.GetPort(), TNetworkKeyState::FromPassword(""));
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Distributor->GetConnectionCount() == 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (Distributor->GetConnectionCount() == 0) {
    Client->Stop();
    State.SkipWithError("the client did not connect");
    return;
  }
  double Total = 0;
  uint64_t Checksum = 0;
  const TNetworkPieceCounts Before = Client->GetPieceCounts();
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Checksum = Render(Text, ccMultiThreadedWithNetwork);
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
  State.counters["ratio"] = Total / Images / It->second.first;
  if (Checksum != It->second.second) State.SkipWithError("the image differs from the local image");
}
BENCHMARK(BM_NetRender_TwoLocalThreadsAndAServer)
    ->Arg(FracFormula::fmGuessing)
    ->Arg(FracFormula::fmLinear)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
