#pragma once
// A calculate engine that never calculates, installed for every layer made
// while a TIdleCalculateEngines lives: documents of window tests that only
// change values, or are only shown, start no worker threads. A started
// calculation stops at once when asked (a document's end waits for that).

#include <memory>

#include "engine/FracThreads.h"
#include "fractal/FracEngine.h"

class TIdleCalculateEngine : public ICalculateEngine {
public:
  void LoadResumeState(TStream& /*Stream*/) override {}
  void ResetResumeState() override {}
  void SaveResumeState(TStream& /*Stream*/) override {}
  void CropResumeState(const TRect& /*Kept*/) override {}
  void Start(const TRect& /*Region1*/, const TRect& /*Region2*/, TCalculateOptions /*Options*/) override {}
  bool Stop() override { return true; }
};

class TIdleCalculateEngines {
public:
  TIdleCalculateEngines() { FFormer = SetCalculateEngineMaker(&Make); }
  ~TIdleCalculateEngines() { SetCalculateEngineMaker(FFormer); }
  TIdleCalculateEngines(const TIdleCalculateEngines&) = delete;
  TIdleCalculateEngines& operator=(const TIdleCalculateEngines&) = delete;

private:
  static std::shared_ptr<ICalculateEngine> Make(ICalculateEngineOwner* /*Owner*/, TLayerStatistics* /*Statistics*/) {
    return std::make_shared<TIdleCalculateEngine>();
  }
  TCalculateEngineMaker FFormer = nullptr;
};
