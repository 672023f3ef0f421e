#pragma once
// A fixture for the tests of layer engines that stands in for the document
// (an owner container on an animation controller, a calculation policy and
// the document's update rectangles) and records what the layers report.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeRects.h"
#include "engine/FracThreads.h"
#include "fractal/FracEngine.h"
#include "fractal/FracFormula.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/engine/LayerEngineTestSupport.h"

class TEngineFixture : public TSlotFixture {
protected:
  explicit TEngineFixture(std::string AppId) : TSlotFixture(std::move(AppId)) {}

  static constexpr int32_t MaxIterations = 60;

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
  }
  void TearDown() override {
    Layer.reset();
    TSlotFixture::TearDown();
  }

  // A layer with the built-in Mandelbrot formula of Width x Height whose
  // construction update has ended, so that its first calculation started;
  // its events are recorded.
  std::unique_ptr<TTestLayerEngine> NewLayer(int32_t Width, int32_t Height,
                                             const std::function<void(TTestLayerEngine&)>& Setup = nullptr) {
    auto Result = std::make_unique<TTestLayerEngine>(&Owner, &Parent, &Policy, cpNormal);
    Result->OnChange = TLayerItem::TChangeEvent(this, &TEngineFixture::LayerChanged);
    Result->OnCalculationStart = TLayerEngine::TCalculationStartEvent(this, &TEngineFixture::CalculationStarted);
    Result->OnCalculationEnd = TNotifyEvent(this, &TEngineFixture::CalculationEnded);
    Result->GetFormula()->SelectDefaultBuiltIn();
    Result->GetFormula()->GetMaxIterations()->SetValue(MaxIterations);
    Result->SetSize(Width, Height);
    if (Setup) Setup(*Result);
    Result->EndUpdate("");
    return Result;
  }

  // The counts of the layer that the fixture keeps.
  int32_t Transparencies() const { return Layer->Transparencies; }

  void LayerChanged(TObject*, int32_t Flags, const std::string& Caption) {
    Changes.push_back(std::to_string(Flags) + " " + Caption);
    ChangeFlags.push_back(Flags);
  }
  void CalculationStarted(TObject*, bool Resuming) { Starts.push_back(Resuming); }
  void CalculationEnded(TObject* Sender) {
    EndThread = std::this_thread::get_id();
    ++Ends;
    if (OnEnd) OnEnd(*static_cast<TLayerEngine*>(Sender));
  }

  TTestCalculatePolicy Policy;
  TUpdateRectList Parent;
  std::unique_ptr<TTestLayerEngine> Layer;
  // "flags caption" per change report.
  std::vector<std::string> Changes;
  std::vector<int32_t> ChangeFlags;
  // The resuming flag of every start.
  std::vector<bool> Starts;
  std::atomic<int32_t> Ends{0};
  std::thread::id EndThread;
  // Run by the end notification (on the thread that reports it): the end
  // of a calculation (the layer is idle then) or a stop (resumable).
  std::function<void(TLayerEngine& Layer)> OnEnd;
};
