#pragma once
// The document's side of a calculation for tests and benchmarks: a calculate
// policy whose foreground flag and concurrency a test sets, and a layer
// engine without gradient, mask or thumbnail that counts what the layer
// would do.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/FracThreads.h"
#include "fractal/FracEngine.h"

// The document: foreground, one thread unless the test says otherwise, and
// the manager slot (guarded: calculation threads read it while the test
// thread replaces it).
class TTestCalculatePolicy : public ICalculatePolicy {
public:
  explicit TTestCalculatePolicy(TCalculateConcurrency Start = ccSingleThreaded) : Concurrency(Start) {}

  bool IsForeground() override { return Foreground.load(); }
  TCalculateConcurrency GetConcurrency() override { return Concurrency.load(); }
  std::shared_ptr<ICalculatePolicyManager> GetCalculateManager() override {
    std::lock_guard<std::mutex> Guard(FLock);
    return FManager;
  }
  void SetCalculateManager(std::shared_ptr<ICalculatePolicyManager> Manager) override {
    std::lock_guard<std::mutex> Guard(FLock);
    FManager = std::move(Manager);
  }

  std::atomic<bool> Foreground{true};
  std::atomic<TCalculateConcurrency> Concurrency;

private:
  std::mutex FLock;
  std::shared_ptr<ICalculatePolicyManager> FManager;
};

// A layer engine without gradient, mask or thumbnail; it counts the
// transparency updates and records the senders of solid colours.
class TTestLayerEngine : public TLayerEngine {
public:
  using TLayerEngine::TLayerEngine;

  void UpdateTransparency() override { ++Transparencies; }
  void SetSolidColor(TObject* Sender) override { SolidColorSenders.push_back(Sender); }

  bool IsInPreviewMode() override { return false; }
  TGradient* GetGradient() override { return nullptr; }
  void BeginGradientUpdate() override {}
  void EndGradientControllerUpdate() override {}
  void UpdateBackgroundColor() override {}
  void ResetLocation() override {}
  void SetPixelsPerInch(int32_t) override {}
  void CopyImageFrom(ILayer&) override {}
  void LoadFromParEx(TParReader&, TLoadProgressCallback, void*) override {}
  void SaveToParEx(TParWriter&, TLayerSaveOptions) override {}

  int32_t Transparencies = 0;
  std::vector<TObject*> SolidColorSenders;
};
