// Network rendering against local rendering, each process on cores of its
// own: the client (one local calculation thread) on one core, and each of
// k = 1, 2 render servers of this program in a process of its own (forked
// at the start, before any thread exists) on another, all on the loopback.
// The document is the one of NetClientThreadsBench: 1024 x 768 of the
// built-in Mandelbrot set in the seahorse valley (magnification 10000, at
// most 20000 iterations), where a piece costs far more to calculate than to
// send. Each case renders the document a few times and keeps the best time;
// the table gives each time beside the local one and the goal, k + 1 cores
// at 0.85 of their sum: a speed of at least 0.85 x (k + 1) times the local
// one. An image that differs from the local one is reported as an error.
//
// The cores: $KX_BENCH_CORES (a list "2,3,4"), else the first three of the
// process's affinity. Arguments: the drawing method (guessing, multipass,
// linear; default guessing), the renders per case (default 3), a scale of
// the document's size (default 1), and a parameter file to render instead
// (its formula files beside it; the method and scale then do not apply).
//
// Each case also prints the share of a core that the client and each server
// had: their processor time over the case's wall time. A share below 1 is
// time the process waited, for its core (other work on it) or for work.
//
// Measured (Release build, cores 5, 6 and 7 of 8 that other work kept at
// 100 % all the time, load average 20 to 30; the default document at
// 3000 x 2250, multi-pass, 2 renders per case, runs one after another):
//
//   strips x 4 (before)   local 9.5 s; 1 server 1.43x (0.34); 2 servers 1.46x (0.14, 0.32)
//   strips x 16           local 10.1 s; 1 server 1.62x (0.42); 2 servers 2.21x (0.38, 0.44)
//   strips x 16, quieter  local 9.5 s; 1 server 2.03x (0.82); 2 servers 2.35x (0.56, 0.61)
//
// (server shares in brackets; goals 1.70 and 2.55). Guessing 1024 x 768:
// 1.41x and 1.64x with servers at 0.52 and 0.53 of their cores. Every image
// equal to the local one. What bounds it here: the servers' cores, of which
// other work left them a half or less; where they had 0.8 the goal was
// met. Before, the strips through the costly middle of the picture held a
// fifth to a quarter of its work each, and a server had queued a second one
// at the start, which it kept to the end (where the others calculated it a
// second time); with 16 strips per worker they end within a strip of 0.1 to
// 0.3 s of each other. Left: a server's first strip of a document loads and
// generates its code (about 100 ms).

#include <sched.h>
#include <sys/resource.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompX86CodeGenerator.h"
#include "bench/BenchNetDocument.h"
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
#include "network/NetClient.h"
#include "network/NetClientThreads.h"
#include "network/NetServer.h"
#include "network/NetServerFilters.h"
#include "platform/tcp/IdTCPServer.h"

namespace {

// The document's size: 1024 x 768 times the scale argument.
int32_t Width = 1024;
int32_t Height = 768;

std::vector<int> BenchCores() {
  std::vector<int> Cores;
  if (const char* List = std::getenv("KX_BENCH_CORES"); List != nullptr && *List != 0) {
    std::stringstream In(List);
    std::string Item;
    while (std::getline(In, Item, ',')) Cores.push_back(std::stoi(Item));
    return Cores;
  }
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) != 0) return Cores;
  for (int C = 0; C < CPU_SETSIZE && Cores.size() < 3; ++C)
    if (CPU_ISSET(C, &Set)) Cores.push_back(C);
  return Cores;
}

void PinTo(int Core) {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  CPU_SET(Core, &Set);
  if (sched_setaffinity(0, sizeof Set, &Set) != 0) throw std::runtime_error("sched_setaffinity failed");
}

// The configuration of a process: one calculation thread, the formula
// folder of the run.
void Configure(const std::string& Folder, const std::string& FormulaFolder) {
  SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.bench.netpinned/"));
  GetConfigManager()->GetFolder()->SetFolder(foFormula, FormulaFolder);
  GetConfigManager()->GetFolder()->SetFolder(foSystem, Folder + "system/");
  GetConfigManager()->GetFractal()->MinThreads = 1;
  GetConfigManager()->GetFractal()->MaxThreadsEx = 1;
  SetClassCompilerClass(&TClassCompiler::Make);
  (void)X86CodeGeneratorClass();
  RegisterComputeDrivers();
}

// A server process: pinned, listening on an ephemeral loopback port, which
// it writes to Out; it ends when the parent closes In.
[[noreturn]] void RunServer(int Core, const std::string& Folder, int Out, int In) {
  int Status = 0;
  try {
    PinTo(Core);
    // A formula folder of its own, empty: the server calculates the text
    // the client sends.
    Configure(Folder, Folder + "formulas/");
    RegisterServerFilterList();
    auto Settings = std::make_unique<TServerConfiguration>();
    TServerManager Manager(Settings.get());
    TIdTCPServer Listener;
    Manager.Attach(Listener);
    Listener.AddBinding("127.0.0.1", 0);
    Listener.SetActive(true);
    const uint16_t Port = Listener.GetBoundPort(0);
    if (write(Out, &Port, sizeof Port) != sizeof Port) throw std::runtime_error("the port could not be sent");
    char Byte;
    while (read(In, &Byte, 1) > 0) {
    }
    Listener.SetActive(false);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "server: %s\n", E.what());
    Status = 1;
  }
  _exit(Status);
}

struct TServerProcess {
  pid_t Pid = -1;
  uint16_t Port = 0;
  int Keep = -1;  // closing it ends the server
};

// The parent's ends of the servers' keep pipes: a later server closes its
// copies, or an earlier server would never see its pipe close.
std::vector<int> KeepEnds;

TServerProcess StartServer(int Core, const std::string& Folder) {
  int PortPipe[2], KeepPipe[2];
  if (pipe(PortPipe) != 0 || pipe(KeepPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t Pid = fork();
  if (Pid < 0) throw std::runtime_error("fork failed");
  if (Pid == 0) {
    close(PortPipe[0]);
    close(KeepPipe[1]);
    for (const int End : KeepEnds) close(End);
    RunServer(Core, Folder, PortPipe[1], KeepPipe[0]);
  }
  close(PortPipe[1]);
  close(KeepPipe[0]);
  TServerProcess Server;
  Server.Pid = Pid;
  Server.Keep = KeepPipe[1];
  KeepEnds.push_back(Server.Keep);
  if (read(PortPipe[0], &Server.Port, sizeof Server.Port) != sizeof Server.Port)
    throw std::runtime_error("the server did not start");
  close(PortPipe[0]);
  return Server;
}

void StopServer(TServerProcess& Server) {
  close(Server.Keep);
  int Status;
  waitpid(Server.Pid, &Status, 0);
}

std::string DocumentText(const std::string& FormulaFile, const std::string& ColoringFile, const std::string& Method) {
  return BenchNetDocument(FormulaFile, ColoringFile, Width, Height, Method);
}

// Renders the document, waiting until every pixel is done; answers the
// seconds and the layer image's checksum.
std::pair<double, uint64_t> Render(const std::string& Text, TCalculateConcurrency Concurrency) {
  const auto Start = std::chrono::steady_clock::now();

  auto Document = MakeFractal<TFractal>(cpNormal);
  Document->SetConcurrency(Concurrency);
  auto Reader = TParReader::CreateFromText(Text);
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  for (;;) {
    int64_t Done = 0, Total = 0;
    TStatisticsEnumerator Statistics(Done, Total);
    Document->GetLayers().Enumerate(Statistics);
    if (Total > 0 && Done == Total && Document->IsFinished()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();

  auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
  uint64_t Sum = 1469598103934665603ull;
  if (Layer != nullptr) {
    const TLayerImage& Image = Layer->GetImage();
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Sum = (Sum ^ Image.GetPixelIndex(X, Y)) * 1099511628211ull;
  }
  return {Seconds, Sum};
}

// The processor seconds a process has used (all its threads).
double ProcessSeconds(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
  const std::string Stat((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const size_t End = Stat.rfind(')');
  if (End == std::string::npos) return 0;
  std::istringstream Fields(Stat.substr(End + 2));
  std::string Field;
  double Ticks = 0;
  // utime and stime are the 14th and 15th fields; the state is the third.
  for (int I = 3; I <= 15 && Fields >> Field; ++I)
    if (I >= 14) Ticks += std::stod(Field);
  return Ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ClientSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// The share of a core each process had during a case: its processor time
// over the case's wall time. On cores that other work uses too, the shares
// tell what the cores allowed.
struct TShares {
  double Client = 0;
  std::vector<double> Servers;
};

double Best(const std::string& Text, TCalculateConcurrency Concurrency, int32_t Renders, uint64_t& Checksum,
            const std::vector<pid_t>& Servers, TShares& Shares) {
  double Result = 1e30;
  double Wall = 0;
  const double Client0 = ClientSeconds();
  std::vector<double> Server0;
  for (const pid_t Pid : Servers) Server0.push_back(ProcessSeconds(Pid));
  for (int32_t I = 0; I < Renders; ++I) {
    const auto [Seconds, Sum] = Render(Text, Concurrency);
    Result = std::min(Result, Seconds);
    Wall += Seconds;
    Checksum = Sum;
  }
  Shares.Client = (ClientSeconds() - Client0) / Wall;
  Shares.Servers.clear();
  for (size_t I = 0; I < Servers.size(); ++I) Shares.Servers.push_back((ProcessSeconds(Servers[I]) - Server0[I]) / Wall);
  return Result;
}

int Run(int argc, char** argv) {
  const std::string Method = argc > 1 ? argv[1] : "guessing";
  const int32_t Renders = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (argc > 3) {
    const int32_t Scale = std::clamp(std::atoi(argv[3]), 1, 8);
    Width *= Scale;
    Height *= Scale;
  }
  const std::vector<int> Cores = BenchCores();
  if (Cores.size() < 3) {
    std::fprintf(stderr, "three cores are needed (KX_BENCH_CORES)\n");
    return 1;
  }
  std::string Folder = (std::filesystem::temp_directory_path() / "kxnetpinned_XXXXXX").string();
  if (::mkdtemp(Folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Folder += "/";
  std::filesystem::create_directories(Folder + "formulas");
  std::filesystem::create_directories(Folder + "system");
  const std::string FormulaFile = Folder + "formulas/Builtin.kxm";
  std::ofstream(FormulaFile, std::ios::binary) << MakeEntryHeader("Mandelbrot", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n";
  const std::string ColoringFile = Folder + "formulas/Count.kcl";
  std::ofstream(ColoringFile, std::ios::binary)
      << MakeEntryHeader("Count", "", ekEntry) + "final:\r\n#index = #numiter / 1024\r\n}\r\n";

  // The servers first: a fork keeps only the calling thread.
  std::vector<TServerProcess> Servers;
  for (size_t I = 1; I < 3; ++I) Servers.push_back(StartServer(Cores[I], Folder));
  PinTo(Cores[0]);
  std::string Text = DocumentText(FormulaFile, ColoringFile, Method);
  std::string ClientFormulas = Folder + "formulas/";
  if (argc > 4) {
    // A parameter file instead, its formulas beside it.
    std::ifstream In(argv[4], std::ios::binary);
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    ClientFormulas = std::filesystem::absolute(argv[4]).parent_path().string() + "/";
  }
  Configure(Folder, ClientFormulas);
  RegisterCalculateNetworkManager();


  uint64_t LocalSum = 0;
  TShares LocalShares;
  const double Local = Best(Text, ccSingleThreaded, Renders, LocalSum, {}, LocalShares);
  std::printf("%-10s %7s %9s %8s %9s %8s %8s  %s\n", "method", "servers", "time [s]", "speed", "goal", "lent",
              "returned", "core shares (client, servers)");
  std::printf("%-10s %7d %9.3f %8.2f %9s %8s %8s  %.2f\n", Method.c_str(), 0, Local, 1.0, "-", "-", "-",
              LocalShares.Client);
  int Status = 0;
  auto Manager = std::make_unique<TNetworkManager>();
  TNetworkManager* Previous = SetNetworkManager(Manager.get());
  auto* Distributor = dynamic_cast<TCalculateNetworkManager*>(GetCalculateNetworkDistributor());
  for (int32_t K = 1; K <= 2; ++K) {
    Manager->AddConnection("127.0.0.1", Servers[K - 1].Port, TNetworkKeyState::FromPassword(""));
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Distributor->GetConnectionCount() < K && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TNetworkPieceCounts Before;
    for (int32_t I = 0; I < Manager->GetConnectionCount(); ++I) {
      const TNetworkPieceCounts C = Manager->GetConnection(I)->GetPieceCounts();
      Before.Lent += C.Lent;
      Before.Returned += C.Returned;
    }
    uint64_t Sum = 0;
    std::vector<pid_t> Used;
    for (int32_t I = 0; I < K; ++I) Used.push_back(Servers[I].Pid);
    TShares Shares;
    const double Time = Best(Text, ccMultiThreadedWithNetwork, Renders, Sum, Used, Shares);
    TNetworkPieceCounts After;
    for (int32_t I = 0; I < Manager->GetConnectionCount(); ++I) {
      const TNetworkPieceCounts C = Manager->GetConnection(I)->GetPieceCounts();
      After.Lent += C.Lent;
      After.Returned += C.Returned;
    }
    const double Speed = Local / Time;
    const double Goal = 0.85 * (K + 1);
    std::string SharesText = std::to_string(Shares.Client).substr(0, 4);
    for (const double Share : Shares.Servers) SharesText += ", " + std::to_string(Share).substr(0, 4);
    std::printf("%-10s %7d %9.3f %8.2f %9.2f %8.1f %8.1f  %s%s\n", Method.c_str(), K, Time, Speed, Goal,
                double(After.Lent - Before.Lent) / Renders, double(After.Returned - Before.Returned) / Renders,
                SharesText.c_str(),
                Sum != LocalSum ? "  ERROR: the image differs from the local one" : Speed < Goal ? "  below the goal" : "");
    std::fflush(stdout);
    if (Sum != LocalSum) Status = 1;
  }
  while (Manager->GetConnectionCount() > 0) Manager->DeleteConnection(0);
  while (GetNetworkThreadCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SetNetworkManager(Previous);
  Manager.reset();
  for (TServerProcess& Server : Servers) StopServer(Server);
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
  return Status;
}

}  // namespace

int main(int argc, char** argv) {
  // A server that ends first must not end the client with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
}
