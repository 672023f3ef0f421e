/*
 * Turns nested progress brackets into events for a single handler: a depth counter lets only the
 * outermost bracket through, while the wait cursor is pushed and popped at each level.
 */
#include "engine/FracProgress.h"

#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"

void TProgressManager::BeginProgress(const std::string& Caption) {
  PushWaitCursor();
  ++FDepth;
  if (FDepth == 1) {
    FCaption = Caption;
    Report(psStart, 0);
  }
}

void TProgressManager::SetProgress(int32_t Percent) { Report(psReport, Percent); }

void TProgressManager::DoProgress(TObject*, int32_t Percent) { SetProgress(Percent); }

void TProgressManager::EndProgress() {
  PopWaitCursor();
  // Reported before FDepth drops: at depth 0 Report returns early, and the outermost psEnd would
  // be lost.
  Report(psEnd, 100);
  if (FDepth > 0) --FDepth;
}

void TProgressManager::Report(TProgressState State, int32_t Percent) {
  if (FDepth != 1 || !FOnProgress) return;
  const std::string Text = Format(" %s... (%d%%)", {FCaption, Percent});
  FOnProgress(this, State, Percent, Text);
}

TProgressManager& ProgressManager() { return GetModuleObject<TProgressManager>(); }
