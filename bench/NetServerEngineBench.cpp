// A 1024 x 1024 layer of the built-in Mandelbrot formula (named by its entry
// file, 256 iterations at most, drawn line by line) in sixteen strips of 64 rows, each calculated
// through a server calculation engine exactly as a render server does for a
// client: the client's parameter text and calculation data built for the
// strip, the engine loaded from them, calculated on its thread and its
// results written back into the layer by the client's code. Next to it the
// same sixteen strips calculated directly on the calling thread. The
// difference is what serving a piece adds apart from the network: reading
// and compiling the parameter text per piece, the thread, compressing and
// applying the results. Target: the served strips at least 0.8 times the
// throughput of the direct ones (at most 1.25 times their time). Both
// report the process's CPU time (the served work runs on the engine's
// thread at the lowered priority of calculation threads).
//
// Baseline (Release build, 8 shared cores at a load average of about 18,
// medians of three): process CPU 533 ms served against 295 ms direct (0.55x
// the throughput; wall 874 ms against 340 ms). Of the served time the
// calculation is about 60 %, compressing and writing the results about 13 %,
// reading the text, preparing and clearing the image the rest. The target
// is not met on this machine; reusing the images of finished pieces (fresh
// pages cost more than the calculation of a strip here) took it from 0.4x.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stdlib.h>
#include <string>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracThreads.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracColoring.h"
#include "fractal/FracEngine.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "network/NetClientThreads.h"
#include "network/NetServerEngine.h"
#include "platform/rtl/Classes.h"
#include "tests/support/engine/LayerEngineTestSupport.h"

namespace {

constexpr int32_t Side = 1024, MaxIterations = 256, Strip = 64;

// Waits for the engine's end.
class TBenchOwner : public IServerCalculateEngineOwner {
public:
  void CalculationFinished() override {
    std::lock_guard Guard(FLock);
    FFinished = true;
    FChanged.notify_all();
  }
  void LogMessage(const std::string&) override {}
  void Wait() {
    std::unique_lock Guard(FLock);
    FChanged.wait(Guard, [&] { return FFinished; });
    FFinished = false;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FFinished = false;
};

// One linear layer whose formulas are prepared as for a calculation.
struct TRig {
  TRig() {
    (void)X86CodeGeneratorClass();
    RegisterComputeDrivers();
    Layer = std::make_unique<TTestLayerEngine>(&Owner, &Parent, &Policy, cpNormal);
    // The built-in formula by its entry: the parameter text names it.
    std::string Folder = (std::filesystem::temp_directory_path() / "NetServerEngineBench_XXXXXX").string();
    if (::mkdtemp(Folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string File = Folder + "/Builtin.kxm";
    std::ofstream(File, std::ios::binary) << MakeEntryHeader("Mandelbrot", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n";
    auto Reader = TParReader::CreateFromText(MakeEntryHeader("Layer", "", ekEntry) + "formula:\r\n  filename=\"" +
                                             File + "\" entry=\"Mandelbrot\" maxiter=" +
                                             std::to_string(MaxIterations) + "\r\n}\r\n");
    Reader->ReadItem();
    Layer->GetFormula()->LoadFromPar(*Reader);
    Layer->GetMapping()->GetCenter()->SetText("-0.5", "0");
    Layer->GetDrawingMethod()->SetValue(FracFormula::fmLinear);
    Layer->GetImage().SetSize(Side, Side);
    Layer->GetMapping()->SetImageWidth(Side);
    Layer->GetMapping()->SetImageHeight(Side);
    Layer->PrepareFormulas();
  }

  TAnimationController Controller;
  TAnimationContainer Owner{&Controller};
  TUpdateRectList Parent;
  TTestCalculatePolicy Policy;
  std::unique_ptr<TTestLayerEngine> Layer;
};

TRig& Rig() {
  static TRig* Made = new TRig();
  return *Made;
}

TRect StripRect(int32_t Index) { return TRect{0, Index * Strip, Side, (Index + 1) * Strip}; }

void BM_DirectStrips(benchmark::State& State) {
  TRig& R = Rig();
  for (auto _ : State) {
    for (int32_t I = 0; I < Side / Strip; ++I) {
      std::unique_ptr<TCompute> Piece = R.Layer->CreateCompute();
      Piece->SetRect(StripRect(I));
      Piece->Calculate();
    }
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_DirectStrips)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ServedStrips(benchmark::State& State) {
  TRig& R = Rig();
  TBenchOwner Owner;
  for (auto _ : State) {
    for (int32_t I = 0; I < Side / Strip; ++I) {
      std::unique_ptr<TCompute> Piece = R.Layer->CreateCompute();
      Piece->SetRect(StripRect(I));
      TNetworkPieceData Data;
      BuildPieceData(Piece.get(), Data);
      std::shared_ptr<IServerCalculateEngine> Engine = CreateServerEngine(&Owner);
      Engine->LoadParameters(Data.Frame, Data.OffsetX, Data.OffsetY, Data.Rect, Data.Text);
      Engine->LoadCalculateData(nullptr, 0);
      Engine->StartCalculation();
      Owner.Wait();
      TMemoryStream Results;
      Engine->SaveResults(Results);
      ApplyPieceResults(Piece.get(), Results.GetMemory(), static_cast<int32_t>(Results.GetSize()));
    }
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_ServedStrips)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
