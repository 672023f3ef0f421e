#include "network/NetServerEngine.h"

#include <atomic>
#include <mutex>

#include "compiler/CompGeneralRefPoints.h"
#include "engine/FracCompute.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "general/CommonClasses.h"
#include "general/CommonClassesThreads.h"
#include "general/GenClassesThreads.h"
#include "general/GenSetup.h"
#include "network/NetServerEngineDocument.h"
#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------
// The engine

namespace {

class TServerCalculateEngine;

// Runs one calculation of one engine.
class TServerCalculateThread : public TGeneralThread {
public:
  explicit TServerCalculateThread(TServerCalculateEngine* Engine) : TGeneralThread(false), FEngine(Engine) {}
  ~TServerCalculateThread() override { StopThread(); }

  // Also asks the piece's compute to stop while the calculation runs.
  void Terminate() override;

protected:
  void Execute() override;

private:
  TServerCalculateEngine* FEngine;
  // Set once the calculation is over: a stop after it would outlive it in
  // the compute and end the next calculation at once.
  std::atomic<bool> FDone{false};
};

class TServerCalculateEngine : public TInterfacedLockedObject, public IServerCalculateEngine {
public:
  explicit TServerCalculateEngine(IServerCalculateEngineOwner* Owner) : FOwner(Owner) {}
  ~TServerCalculateEngine() override {
    StopCalculation();
    FCompute.reset();
    FDocument.reset();
  }

  double GetSpeed() override {
    std::lock_guard Guard(*this);
    return FDocument != nullptr ? FDocument->GetTimer().GetSpeed() : 0.0;
  }

  TServerCalculateEngineStatus GetStatus() override {
    std::lock_guard Guard(*this);
    if (FCompute == nullptr) return esIdle;
    switch (FCompute->GetStatus()) {
      case csComputing: return esCalculating;
      case csFinished: return esFinished;
      default: return esParametersLoaded;
    }
  }

  void LoadParameters(int32_t Frame, int32_t OffsetX, int32_t OffsetY, const TRect& Rect,
                      const std::string& Text) override {
    {
      // Another engine's calculation thread may start this one (the
      // connection's next pending calculation): FThread under the lock.
      std::lock_guard Guard(*this);
      if (FThread != nullptr) throw EServerEngineError("Cannot load parameters");
      FCompute.reset();
      FDocument.reset();
      FDataLoaded = false;
    }
    std::unique_ptr<TServerDocument> Document = std::make_unique<TServerDocument>();
    Document->Load(Text);
    Document->GetController().SetCurrentFrame(Frame);
    Document->GetMapping().SetOffsetX(OffsetX);
    Document->GetMapping().SetOffsetY(OffsetY);
    std::unique_ptr<TCompute> Compute = Document->PreparePiece(Rect);
    std::lock_guard Guard(*this);
    FDocument = std::move(Document);
    FCompute = std::move(Compute);
    FInterrupted = false;
  }

  void LoadCalculateData(const uint8_t* Data, size_t Size) override {
    {
      std::lock_guard Guard(*this);
      if (FCompute == nullptr || FDataLoaded || FThread != nullptr)
        throw EServerEngineError("Cannot load calculate data");
    }
    FDocument->LoadCalculateData(*FCompute, Data, Size);
    std::lock_guard Guard(*this);
    FDataLoaded = true;
  }

  void StartCalculation() override {
    std::lock_guard Guard(*this);
    if (FCompute == nullptr) throw EServerEngineError("Cannot start calculation");
    if (FThread != nullptr) throw EServerEngineError("Calculation already started");
    // A piece that continues or refines the client's pixels has nothing to
    // start from without them.
    if (!FDataLoaded && FDocument->NeedsCalculateData()) throw EServerEngineError("Cannot start calculation");
    FCompute->SetResuming(FCompute->GetStatus() == csInterrupted);
    FCompute->SetStatus(csComputing);
    if (FInterrupted)
      FDocument->GetTimer().Resume();
    else
      FDocument->GetTimer().Start();
    TThreadPtr<TServerCalculateThread> Thread(new TServerCalculateThread(this));
    TConfigManager* Manager = GetConfigManager();
    Thread->SetPriority(ServerThreadPriority(Manager != nullptr ? Manager->GetServer()->Priority : 2));
    Thread->AfterConstruction();
    FThread = std::move(Thread);
  }

  void StopCalculation() override {
    // Joined outside the engine's lock: the thread takes it to report.
    TThreadPtr<TServerCalculateThread> Thread;
    {
      std::lock_guard Guard(*this);
      Thread = std::move(FThread);
    }
    if (Thread == nullptr) return;
    Thread->Terminate();
    Thread->WaitFor();
  }

  void SaveResults(TStream& Stream) override {
    if (FCompute == nullptr) return;
    FStopping.store(true);
    try {
      StopCalculation();
    } catch (...) {
      FStopping.store(false);
      throw;
    }
    FStopping.store(false);
    FDocument->SaveResults(*FCompute, Stream);
    if (FCompute->GetStatus() == csInterrupted) StartCalculation();
  }

  // --- the calculation thread

  void Calculate(TServerCalculateThread& Thread) {
    try {
      // A stop that reached the compute just after an earlier calculation
      // had cleared its stop request ends this one at its first pixel;
      // that one run is repeated (it resumes where it stopped). A stop of
      // this thread always has Terminated set.
      for (int32_t Attempt = 0; Attempt < 2; ++Attempt) {
        FCompute->Calculate();
        if (!FCompute->GetResuming() || Thread.GetTerminated()) break;
      }
    } catch (const std::exception& E) {
      FCompute->SetResuming(false);
      FOwner->LogMessage(E.what());
    }
    CalculationDone();
  }

  void StopCompute() {
    if (FCompute != nullptr) FCompute->Stop();
  }

private:
  void CalculationDone() {
    FDocument->GetFormula().GetRefPoints()->Clear();
    FDocument->GetTimer().Stop();
    {
      std::lock_guard Guard(*this);
      FInterrupted = FCompute->GetResuming();
      FCompute->SetStatus(FInterrupted ? csInterrupted : csFinished);
    }
    if (!FStopping.load()) FOwner->CalculationFinished();
  }

  IServerCalculateEngineOwner* FOwner;
  std::unique_ptr<TServerDocument> FDocument;
  std::unique_ptr<TCompute> FCompute;
  TThreadPtr<TServerCalculateThread> FThread;
  bool FDataLoaded = false;
  bool FInterrupted = false;
  std::atomic<bool> FStopping{false};
};

void TServerCalculateThread::Terminate() {
  TGeneralThread::Terminate();
  if (!FDone.load()) FEngine->StopCompute();
}

void TServerCalculateThread::Execute() {
  try {
    FEngine->Calculate(*this);
  } catch (...) {
    FDone.store(true);
    throw;
  }
  FDone.store(true);
}

}  // namespace

std::shared_ptr<IServerCalculateEngine> CreateServerEngine(IServerCalculateEngineOwner* Owner) {
  return std::make_shared<TServerCalculateEngine>(Owner);
}
