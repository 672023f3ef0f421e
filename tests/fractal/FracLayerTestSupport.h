#pragma once
// Real layers for tests: a document stand-in (a container on an animation
// controller, a calculate policy and the document's update rectangles), a
// calculate engine double that records what the layer asks of it and can
// report the end of a calculation from another thread, and a listener that
// records the layer's change events.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "engine/FracComputeRects.h"
#include "engine/FracThreads.h"
#include "fractal/FracEngine.h"
#include "fractal/FracLayer.h"
#include "fractal/FracLayerGroups.h"
#include "platform/rtl/Classes.h"
#include "tests/support/engine/LayerEngineTestSupport.h"

// Calculates nothing: a start is counted, a stop answers that pieces were
// left (the calculation can be resumed), and Finish reports the end of the
// calculation from a thread of its own. Its resume record is one int32.
class TFakeCalculateEngine : public ICalculateEngine {
public:
  explicit TFakeCalculateEngine(ICalculateEngineOwner* Owner) : FOwner(Owner) {}

  void LoadResumeState(TStream& Stream) override { Loaded = Stream.ReadValue<int32_t>(); }
  void ResetResumeState() override { ++Resets; }
  void SaveResumeState(TStream& Stream) override { Stream.WriteValue<int32_t>(Record); }
  void CropResumeState(const TRect& Kept) override {
    ++Crops;
    LastCrop = Kept;
  }
  void Start(const TRect& Region1, const TRect& Region2, TCalculateOptions /*Options*/) override {
    ++Starts;
    LastRegion1 = Region1;
    LastRegion2 = Region2;
    if (OnStart) OnStart();
  }
  bool Stop() override {
    ++Stops;
    if (OnStop) OnStop();
    return true;
  }

  // The calculation ends on another thread, as the real engine's does.
  void Finish() {
    std::thread Worker([this] { FOwner->CalculationFinished(); });
    Worker.join();
  }

  int32_t Starts = 0;
  int32_t Stops = 0;
  int32_t Resets = 0;
  int32_t Crops = 0;
  TRect LastCrop;
  int32_t Record = 4242;
  int32_t Loaded = 0;
  TRect LastRegion1;
  TRect LastRegion2;
  std::function<void()> OnStart;
  std::function<void()> OnStop;

private:
  ICalculateEngineOwner* FOwner;
};

// Installs the double as the engine of every layer made while it lives.
class TFakeEngineInstaller {
public:
  TFakeEngineInstaller() { FPrevious = SetCalculateEngineMaker(&Make); }
  ~TFakeEngineInstaller() { SetCalculateEngineMaker(FPrevious); }
  TFakeEngineInstaller(const TFakeEngineInstaller&) = delete;
  TFakeEngineInstaller& operator=(const TFakeEngineInstaller&) = delete;

  // The engine of Layer.
  TFakeCalculateEngine& EngineOf(TLayerEngine& Layer) {
    return *static_cast<TFakeCalculateEngine*>(Layer.GetCalculateEngine());
  }

private:
  static std::shared_ptr<ICalculateEngine> Make(ICalculateEngineOwner* Owner, TLayerStatistics* /*Statistics*/) {
    return std::make_shared<TFakeCalculateEngine>(Owner);
  }

  TCalculateEngineMaker FPrevious = nullptr;
};

// Records the change events of an item as "flags:caption".
class TChangeRecorder : public TObject {
public:
  explicit TChangeRecorder(TLayerItem& Item) { Item.OnChange = TLayerItem::TChangeEvent(this, &TChangeRecorder::Change); }
  void Change(TObject* /*Sender*/, int32_t Flags, const std::string& Caption) {
    Log.push_back(std::to_string(Flags) + ":" + Caption);
  }
  // The log, emptied.
  std::vector<std::string> Take() {
    std::vector<std::string> Result;
    Result.swap(Log);
    return Result;
  }

  std::vector<std::string> Log;
};

// The document's part: owner container, policy and update rectangles.
class TLayerDocument {
public:
  // A layer of this document, its construction update ended.
  std::unique_ptr<TLayer> NewLayer(int32_t Width = 0, int32_t Height = 0) {
    auto Layer = std::make_unique<TLayer>(&Container, &UpdateRects, &Policy, cpNormal);
    Layer->SetSize(Width, Height);
    Layer->EndUpdate("");
    return Layer;
  }

  // Keys are made at frames after the first while recording.
  void StartRecording() {
    Controller.SetFrameCount(10);
    Controller.SetCurrentFrame(5);
    Controller.SetAnimate(true);
  }

  TAnimationController Controller;
  TAnimationContainer Container{&Controller};
  TTestCalculatePolicy Policy;
  TUpdateRectList UpdateRects;
};

// Makes real layers for a layer tree of the document.
class TRealLayerListener : public ILayerLoadListener {
public:
  explicit TRealLayerListener(TLayerDocument& Document) : FDocument(Document) {}

  bool IsItemOfKind(const std::string& Section, TLayerItem* Item) override {
    if (Section == "layer") return dynamic_cast<TLayer*>(Item) != nullptr;
    if (Section == "group") return dynamic_cast<TLayerGroup*>(Item) != nullptr;
    return false;
  }
  std::unique_ptr<TLayerItem> CreateItem(const std::string& Section) override {
    if (Section == "layer")
      return std::make_unique<TLayer>(&FDocument.Container, &FDocument.UpdateRects, &FDocument.Policy, cpNormal);
    if (Section == "group") return std::make_unique<TLayerGroup>(&FDocument.Container, *this);
    return nullptr;
  }

private:
  TLayerDocument& FDocument;
};
