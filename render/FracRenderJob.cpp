#include "render/FracRender.h"

// ------------------------------------------------------------ TRenderEngine

TRenderEngine::TRenderEngine()
    : FAntiAliasing(std::make_unique<TAntiAliasingSettings>()),
      FDocument(MakeFractal<TRenderFractal>()),
      FLog(std::make_unique<TLogFile>(std::string())),
      FExportSettings(std::make_unique<TExportSettings>()),
      FStopEvent(std::make_unique<TCommonEvent>(etAutoReset)),
      FTimer(std::make_unique<TRenderTimer>(*this)) {
  FDocument->OnCalculated = TNotifyEvent(this, &TRenderEngine::LayerCalculated);
  FLog->SetTimeFormat(lfTimeAndDate);
}

TRenderEngine::~TRenderEngine() {
  // Wait out every holder of the lock (a step that is about to leave it),
  // then free with the lock released: a held mutex is never destroyed.
  FLock.lock();
  FLock.unlock();
  FDocument.reset();
}

// --------------------------------------------------------------- TRenderJob

TRenderJob::TRenderJob() : FMergeEngine(std::make_unique<TRenderMergeEngine>()) {}

TRenderJob::~TRenderJob() { FMergeEngine.reset(); }

void TRenderJob::SetJobId(int32_t Id) {
  FJobId = Id;
  SaveHeader();
}
