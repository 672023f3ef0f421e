// A 1024 x 768 document of one layer of the built-in Mandelbrot set (bailout
// 4), read from parameter text: a view in the seahorse valley (magnification
// 10000, at most 20000 iterations, the outside coloured by the count) where
// most pixels take hundreds to thousands of iterations, so that a piece
// costs far more to calculate than to send and a render takes about a
// second. It is calculated with two local threads (the reference, run
// first) and with two local threads plus one or two render servers of this
// program on the loopback, each of which runs one calculation thread, as a
// server does per request. Arguments: the drawing method (0 guessing, 2
// linear), then the number of servers. An image of one colour (a document
// that draws nothing) is reported as an error.
//
// The server cases report "ratio", their wall-clock time over the
// reference's (two threads and one more ideally give 0.67, and two more
// 0.5), and per image the pieces that the servers' jobs took ("lent"),
// finished ("finished") and gave back ("returned": at the very end the
// local threads may finish a lent piece first), added up over the servers.
// A run in which the servers finish no piece, or whose image differs from
// the reference's, is reported as an error: neither method depends on who
// calculates which strip.
//
// The servers take part through the same engine, distributor, client
// threads and protocol as in the program, with the protocol's own timing.
//
// Each case renders for at least 3 seconds (a few images). Measure on an
// idle machine (each server's thread and the two workers need a core of
// their own).
//
// Measured (Release build, 8 shared cores under a load of about 7): the
// reference 567 ms (guessing) and 660 ms (linear); one server 0.97 and
// 0.81 of that, finishing 4 and 3.3 pieces an image; two servers 0.87 and
// 0.77, finishing 7 and 6.3.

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
#include <vector>

#include "bench/BenchNetDocument.h"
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
    // A gradient position per count (of 1024) and no per-iteration code:
    // the built-in loop keeps its own path.
    ColoringFile = Folder + "formulas/Count.kcl";
    std::ofstream(ColoringFile, std::ios::binary)
        << MakeEntryHeader("Count", "", ekEntry) + "final:\r\n#index = #numiter / 1024\r\n}\r\n";
  }
  ~TBenchSetup() {
    SetConfigManager(nullptr);
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }

  std::string Text(int64_t Method) const {
    return BenchNetDocument(FormulaFile, ColoringFile, Width, Height,
                            Method == FracFormula::fmGuessing ? "guessing" : "linear");
  }

  std::string Folder;
  std::string FormulaFile;
  std::string ColoringFile;
};

TBenchSetup& Setup() {
  static TBenchSetup Instance;
  return Instance;
}

// Reads the document and waits until every pixel is done; answers the
// layer image's checksum, and in Blank whether all its pixels are alike.
uint64_t Render(const std::string& Text, TCalculateConcurrency Concurrency, bool& Blank) {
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
  Blank = true;
  if (Layer == nullptr) return 0;
  const TLayerImage& Image = Layer->GetImage();
  for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
    for (int32_t X = 0; X < Image.GetWidth(); ++X) {
      Blank = Blank && Image.GetPixelIndex(X, Y) == Image.GetPixelIndex(0, 0);
      Sum = (Sum ^ Image.GetPixelIndex(X, Y)) * 1099511628211ull;
    }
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

// Waits until Condition holds; false after 20 seconds.
bool WaitUntil(const std::function<bool()>& Condition) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

double Seconds(const std::chrono::steady_clock::time_point& Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_NetRender_TwoLocalThreads(benchmark::State& State) {
  const std::string Text = Setup().Text(State.range(0));
  double Total = 0;
  uint64_t Checksum = 0;
  bool Blank = false;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Checksum = Render(Text, ccMultiThreaded, Blank);
    Total += Seconds(Start);
  }
  References[State.range(0)] = {Total / static_cast<double>(State.iterations()), Checksum};
  State.SetItemsProcessed(State.iterations() * Width * Height);
  if (Blank) State.SkipWithError("the image has one colour: the document draws nothing");
}
BENCHMARK(BM_NetRender_TwoLocalThreads)
    ->ArgName("method")
    ->Arg(FracFormula::fmGuessing)
    ->Arg(FracFormula::fmLinear)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

void BM_NetRender_TwoLocalThreadsAndServers(benchmark::State& State) {
  const std::string Text = Setup().Text(State.range(0));
  const auto ServerCount = static_cast<size_t>(State.range(1));
  auto* Distributor = dynamic_cast<TCalculateNetworkManager*>(GetCalculateNetworkDistributor());
  if (Distributor == nullptr) {
    State.SkipWithError("no network distributor");
    return;
  }
  std::vector<std::unique_ptr<TBenchServer>> Servers;
  std::vector<std::shared_ptr<ICalculateNetworkThread>> Clients;
  TNoOwner Owner;
  for (size_t I = 0; I < ServerCount; ++I) {
    Servers.push_back(std::make_unique<TBenchServer>());
    Clients.push_back(CreateNetworkThread(&Owner, "127.0.0.1", Servers.back()->GetPort(),
                                          TNetworkKeyState::FromPassword("")));
  }
  // Every client gone before its server, and before the next case starts.
  const auto StopClients = [&] {
    for (const auto& Client : Clients) Client->Stop();
    WaitUntil([] { return GetNetworkThreadCount() == 0; });
  };
  if (!WaitUntil([&] { return Distributor->GetConnectionCount() == static_cast<int32_t>(ServerCount); })) {
    StopClients();
    State.SkipWithError("the clients did not connect");
    return;
  }
  const auto Counts = [&] {
    TNetworkPieceCounts Sum;
    for (const auto& Client : Clients) {
      const TNetworkPieceCounts Each = Client->GetPieceCounts();
      Sum.Lent += Each.Lent;
      Sum.Finished += Each.Finished;
      Sum.Returned += Each.Returned;
    }
    return Sum;
  };
  double Total = 0;
  uint64_t Checksum = 0;
  bool Blank = false;
  const TNetworkPieceCounts Before = Counts();
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Checksum = Render(Text, ccMultiThreadedWithNetwork, Blank);
    Total += Seconds(Start);
  }
  const TNetworkPieceCounts After = Counts();
  StopClients();
  const double Images = static_cast<double>(State.iterations());
  State.SetItemsProcessed(State.iterations() * Width * Height);
  State.counters["lent"] = (After.Lent - Before.Lent) / Images;
  State.counters["finished"] = (After.Finished - Before.Finished) / Images;
  State.counters["returned"] = (After.Returned - Before.Returned) / Images;
  auto It = References.find(State.range(0));
  if (It != References.end()) {
    State.counters["ratio"] = Total / Images / It->second.first;
    if (Checksum != It->second.second) State.SkipWithError("the image differs from the local image");
  }
  if (After.Finished == Before.Finished) State.SkipWithError("the servers finished no piece");
}
BENCHMARK(BM_NetRender_TwoLocalThreadsAndServers)
    ->ArgNames({"method", "servers"})
    ->ArgsProduct({{FracFormula::fmGuessing, FracFormula::fmLinear}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

}  // namespace
