#pragma once
// The timeline of a document: frame count, current frame, frame rate and
// recording state, the per-frame count of key marks of the document's
// animated values, the observers told about frame and rate changes, and the
// update bracket whose outermost end hands the document a history mode and an
// undo caption.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "general/CommonClasses.h"
#include "platform/rtl/Types.h"

enum TControllerUpdateAction : uint8_t { caUpdate, caGeneral, caFrameChange };

// How the document records a finished change: not at all, by replacing the
// text of its last step, by adding a step (chAddAlways), or by replacing the
// last step when that one came from this controller too (chAddFirst), so a run
// of frame changes becomes one undo step.
enum TControllerHistoryMode : uint8_t { chNothing, chUpdate, chAddFirst, chAddAlways };

using TControllerEndUpdateEvent =
    TMethod<void(TObject* Sender, TControllerHistoryMode Mode, const std::string& Caption)>;

// The keys of all values at one frame.
class TAnimationGlobalKey : public TObject {
public:
  explicit TAnimationGlobalKey(int32_t Frame) : Frame(Frame) {}
  int32_t RefCount = 1;
  int32_t Frame;
};

class TAnimationController : public TOwnedObject, public IAnimationController {
public:
  TAnimationController();
  ~TAnimationController() override;
  TAnimationController(const TAnimationController&) = delete;
  TAnimationController& operator=(const TAnimationController&) = delete;

  // Frames outside 1..FrameCount carry no marks.
  void MarkKeyFrame(int32_t Frame) override;
  void AddObserver(IAnimatedObject* Object) override;
  void BeginUpdate() override;
  void EndUpdate(const std::string& Caption) override;
  int32_t FrameToTime(int32_t Frame) override;
  int32_t GetFrameCount() override { return FFrameCount; }
  int32_t GetCurrentFrame() override { return FCurrentFrame; }
  int32_t GetFrameDuration() override { return FFrameDuration; }
  bool IsNotifying() override { return FNotifying; }
  bool IsRecording() override { return FAnimate && FRecordingSuspension == 0; }
  void KeysChanged() override;
  int32_t TimeToFrame(int32_t Time) override;
  void UnmarkKeyFrame(int32_t Frame) override;
  void RemoveObserver(IAnimatedObject* Object) override;
  void ResumeKeyChanges() override { --FKeyChangeSuspension; }
  void ResumeRecording() override { --FRecordingSuspension; }
  // Clamped to 1..FrameCount.
  void SetCurrentFrame(int32_t Frame) override;
  void SuspendKeyChanges() override { ++FKeyChangeSuspension; }
  void SuspendRecording() override { ++FRecordingSuspension; }

  // The nearest frame with a key mark after or before the current frame;
  // FrameCount + 1 or 0 when there is none.
  int32_t NextKeyFrame() { return FindKeyFrame(+1); }
  int32_t PreviousKeyFrame() { return FindKeyFrame(-1); }
  double GetFramesPerSecond() const { return 4800.0 / FFrameDuration; }
  // The time of a frame as a fraction of a day.
  double FrameToDateTime(int32_t Frame);
  // The key marks in the order they were created.
  int32_t GetGlobalKeyCount() const { return static_cast<int32_t>(FGlobalKeys.size()); }
  TAnimationGlobalKey* GetGlobalKey(int32_t Index) const { return FGlobalKeys[Index].get(); }

  bool GetAnimate() const { return FAnimate; }
  void SetAnimate(bool Value);
  // A count below -1 is refused (nothing changes): the frame count, the
  // current frame and the key marks must always agree.
  void SetFrameCount(int32_t Count);
  // Below 1 becomes 1.
  void SetFrameDuration(int32_t Ticks);
  // 4800 / max(Rate, 0.001) ticks, rounded half to even.
  void SetFramesPerSecond(double Rate);
  // Rescales the key times of every observer (ticks).
  void ScaleKeys(int32_t OldFirst, int32_t OldLast, int32_t NewFirst, int32_t NewLast);
  void RebuildKeyTable();
  void ClearKeyTable();
  void NotifyObservers(TAnimationControllerFlags Flags);
  void Changed(TControllerUpdateAction Action, const std::string& Caption);

  const TNotifyEvent& GetOnBeginUpdate() const { return FOnBeginUpdate; }
  void SetOnBeginUpdate(const TNotifyEvent& Value) { FOnBeginUpdate = Value; }
  const TControllerEndUpdateEvent& GetOnEndUpdate() const { return FOnEndUpdate; }
  void SetOnEndUpdate(const TControllerEndUpdateEvent& Value) { FOnEndUpdate = Value; }

  int32_t GetUpdateCount() const { return FUpdateCount; }
  TControllerUpdateAction GetLastAction() const { return FLastAction; }

private:
  int32_t FindKeyFrame(int32_t Step);

  bool FAnimate = false;
  int32_t FFrameCount = 0;
  int32_t FCurrentFrame = 1;
  int32_t FFrameDuration = 160;
  // Marked frames only, so a huge frame count costs nothing; entries are
  // owned by FGlobalKeys.
  std::map<int32_t, TAnimationGlobalKey*> FKeyTable;
  std::vector<std::unique_ptr<TAnimationGlobalKey>> FGlobalKeys;
  bool FNotifying = false;
  int32_t FKeyChangeSuspension = 0;
  TControllerUpdateAction FLastAction = caUpdate;
  // Not counted: each animated value adds itself at creation and removes
  // itself in its destructor.
  std::vector<IAnimatedObject*> FObservers;
  TNotifyEvent FOnBeginUpdate;
  TControllerEndUpdateEvent FOnEndUpdate;
  int32_t FRecordingSuspension = 0;
  TControllerUpdateAction FPendingAction = caUpdate;
  std::string FCaption;
  bool FChangePending = false;
  int32_t FUpdateCount = 0;
};
