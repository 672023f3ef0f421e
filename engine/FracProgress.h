#pragma once
// The progress of long operations (opening and saving fractal files, export),
// reported with a caption and a percentage to whichever document window is
// active. Brackets nest; only the outermost one reports. Main thread only.

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

enum TProgressState : uint8_t { psStart, psReport, psEnd };
constexpr int32_t ProgressStateCount = psEnd + 1;

// (Sender, State, Percent, Text): Text is " Caption... (Percent%)".
using TProgressEvent = TMethod<void(TObject*, TProgressState, int32_t, const std::string&)>;

class TProgressManager : public TObject {
public:
  // Shows the wait cursor; the outermost bracket stores Caption and reports
  // psStart with 0.
  void BeginProgress(const std::string& Caption);
  // Reports psReport with Percent.
  void SetProgress(int32_t Percent);
  // SetProgress as an event handler for operations that report through one.
  void DoProgress(TObject* Sender, int32_t Percent);
  // Restores the cursor, reports psEnd with 100, then closes the bracket.
  void EndProgress();
  // Only while exactly one bracket is open and OnProgress is assigned.
  void Report(TProgressState State, int32_t Percent);

  const std::string& GetCaption() const { return FCaption; }
  int32_t GetDepth() const { return FDepth; }
  const TProgressEvent& GetOnProgress() const { return FOnProgress; }
  // Connected by a document window when it becomes active, cleared when it is
  // deactivated or destroyed.
  void SetOnProgress(const TProgressEvent& Value) { FOnProgress = Value; }

private:
  std::string FCaption;
  TProgressEvent FOnProgress;
  int32_t FDepth = 0;
};

// The program's one progress manager.
TProgressManager& ProgressManager();
