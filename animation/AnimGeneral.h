#pragma once
// The vocabulary of the animation model: curves, capabilities and states of
// animated values, the interfaces through which values, keys, the controller
// and the owners of values talk to each other, the result of a key search, the
// exceptions of the model, the shared substitute controller of objects outside
// a document, and the containers and light owners that own animated values.
//
// Lifetimes: keys, controllers and containers are owned by their holders, so
// their interfaces are plain pointers that keep nothing alive. Animated values
// are shared (their users hold counted references), but the lists that refer
// to them here (a container's children, a controller's observers) do not
// count: each value hooks itself in at creation and unhooks in its destructor.

#include <cstdint>
#include <string>
#include <vector>

#include "general/CommonClasses.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

// Curve of one side of a key: hold, straight, eased with tangents.
enum TAnimationCurve : uint8_t { acStep, acLinear, acSmooth };

// What a value kind offers: interpolation between keys, the exponential
// option.
enum TAnimationCapability : uint8_t { acInterpolation, acExponential };
constexpr int32_t AnimationCapabilityCount = acExponential + 1;
using TAnimationCapabilities = TSet<TAnimationCapability, AnimationCapabilityCount>;

// State of a value as editors show it.
enum TAnimationStateFlag : uint8_t {
  asAnimated,
  asRecording,
  asCanGoToPreviousKey,
  asCanGoToNextKey
};
constexpr int32_t AnimationStateFlagCount = asCanGoToNextKey + 1;
using TAnimationStateFlags = TSet<TAnimationStateFlag, AnimationStateFlagCount>;

enum TAnimationDirection : uint8_t { adForward, adBackward };

// What changed on the timeline when the controller notifies its observers.
enum TAnimationControllerFlag : uint8_t { afFrameChange, afRateChange };
constexpr int32_t AnimationControllerFlagCount = afRateChange + 1;
using TAnimationControllerFlags = TSet<TAnimationControllerFlag, AnimationControllerFlagCount>;

class IAnimationController;
class IAnimationOwner;

// The next key serial (from 1, counted atomically: keys are made in worker
// threads too).
uint64_t NewAnimationKeySerial();

// One key of an animated value: a time on the timeline (ticks of 1/4800 s),
// the frame derived from it, the curves into and out of it, and the value.
class IAnimationKey {
public:
  virtual ~IAnimationKey() = default;
  // Distinct for every key this process makes, never reused: what remembers
  // a key beyond its life (a selection) compares serials, since a new key
  // may be made at a freed key's address.
  uint64_t GetSerial() const { return FSerial; }
  virtual int32_t GetFrame() = 0;
  virtual TAnimationCurve GetCurveIn() = 0;
  virtual int32_t GetTime() = 0;
  virtual TAnimationCurve GetCurveOut() = 0;
  virtual std::string GetValueText() = 0;
  virtual void SetFrame(int32_t Frame) = 0;
  virtual void SetCurveIn(TAnimationCurve Curve) = 0;
  virtual void SetTime(int32_t Time) = 0;
  virtual void SetCurveOut(TAnimationCurve Curve) = 0;
  virtual void SetValueText(const std::string& Text) = 0;

private:
  uint64_t FSerial = NewAnimationKeySerial();
};

// Anything with keys below it: an animated value or a container of them.
// A range without keys reports first frame 1 and last frame 0.
class IAnimatedRange {
public:
  virtual ~IAnimatedRange() = default;
  virtual void ClearKeys() = 0;
  virtual int32_t GetFirstKeyFrame() = 0;
  virtual int32_t GetLastKeyFrame() = 0;
  virtual void ScaleKeys(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                         int32_t NewLast) = 0;
};

// An animated value. Selected marks the keys to scale by index; keys beyond
// its end are always scaled, so an empty selection scales every key.
class IAnimatedObject : public IAnimatedRange {
public:
  virtual void ControllerChanged(TAnimationControllerFlags Flags) = 0;
  virtual void DeleteKey(int32_t Index) = 0;
  // Null when there is no key in that direction.
  virtual IAnimationKey* GetAdjacentKey(TAnimationDirection Direction) = 0;
  virtual TAnimationCapabilities GetCapabilities() = 0;
  virtual IAnimationController* GetController() = 0;
  virtual bool GetExponential() = 0;
  virtual bool IsKeyFrame() = 0;
  virtual IAnimationKey* GetKey(int32_t Index) = 0;
  virtual int32_t GetKeyCount() = 0;
  virtual TAnimationStateFlags GetState() = 0;
  virtual std::string GetAsText() = 0;
  virtual std::string GetValueText() = 0;
  virtual int32_t AddKey(int32_t Frame) = 0;
  virtual void ScaleKeyTimes(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                             int32_t NewLast, const std::vector<bool>& Selected) = 0;
  virtual void ScaleKeyFrames(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                              int32_t NewLast, const std::vector<bool>& Selected) = 0;
  virtual void SetExponential(bool Value) = 0;
  virtual void SetKeyFrame(bool Value) = 0;
  virtual void SetAsText(const std::string& Text) = 0;
  virtual void SetValueText(const std::string& Text) = 0;
};

// The timeline of a document: frames from 1, a frame duration in ticks of
// 1/4800 s, the recording state, and a count of key marks per frame.
class IAnimationController {
public:
  virtual ~IAnimationController() = default;
  virtual void MarkKeyFrame(int32_t Frame) = 0;
  virtual void AddObserver(IAnimatedObject* Object) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate(const std::string& Caption) = 0;
  virtual int32_t FrameToTime(int32_t Frame) = 0;
  virtual int32_t GetFrameCount() = 0;
  virtual int32_t GetCurrentFrame() = 0;
  virtual int32_t GetFrameDuration() = 0;
  virtual bool IsNotifying() = 0;
  virtual bool IsRecording() = 0;
  virtual void KeysChanged() = 0;
  virtual int32_t TimeToFrame(int32_t Time) = 0;
  virtual void UnmarkKeyFrame(int32_t Frame) = 0;
  virtual void RemoveObserver(IAnimatedObject* Object) = 0;
  virtual void ResumeKeyChanges() = 0;
  virtual void ResumeRecording() = 0;
  virtual void SetCurrentFrame(int32_t Frame) = 0;
  virtual void SuspendKeyChanges() = 0;
  virtual void SuspendRecording() = 0;
};

// The owner of animated values: gives them the controller, collects their key
// range and hears about their changes. Values register with AddChild and
// unregister with RemoveChild themselves.
class IAnimationOwner {
public:
  virtual ~IAnimationOwner() = default;
  virtual void AddChild(IAnimatedRange* Child) = 0;
  virtual IAnimationController* GetController() = 0;
  virtual void InvalidateKeyFrameRange() = 0;
  virtual void RemoveChild(IAnimatedRange* Child) = 0;
  virtual void ValueChanging(IAnimatedObject* Value) = 0;
  virtual void ValueChanged(IAnimatedObject* Value) = 0;
};

// The keys around a frame. The value lies between Key1 and Key2 at Fraction
// (0 <= Fraction < 1); Key0 and Key3 are their outer neighbours. Key2 null
// means the value holds at Key1. Missing keys are null.
struct TAnimationKeySearch {
  double Fraction = 0;
  IAnimationKey* Key0 = nullptr;
  IAnimationKey* Key1 = nullptr;
  IAnimationKey* Key2 = nullptr;
  IAnimationKey* Key3 = nullptr;
};

KX_DECLARE_EXCEPTION(EAnimationError, Exception);
KX_DECLARE_EXCEPTION(EAnimatedValueError, EAnimationError);
KX_DECLARE_EXCEPTION(EAnimatedColorError, EAnimatedValueError);
KX_DECLARE_EXCEPTION(EAnimatedComplexError, EAnimatedValueError);
KX_DECLARE_EXCEPTION(EAnimatedFloatError, EAnimatedValueError);
KX_DECLARE_EXCEPTION(EAnimatedOrdinalError, EAnimatedValueError);

// The controller of objects outside a document: 100 frames at 30 frames per
// second, always at frame 1, never recording, and it keeps no marks and no
// observers.
class TDummyAnimationController : public TObject, public IAnimationController {
public:
  void MarkKeyFrame(int32_t) override {}
  void AddObserver(IAnimatedObject*) override {}
  void BeginUpdate() override {}
  void EndUpdate(const std::string&) override {}
  int32_t FrameToTime(int32_t Frame) override;
  int32_t GetFrameCount() override { return 100; }
  int32_t GetCurrentFrame() override { return 1; }
  int32_t GetFrameDuration() override { return 160; }
  bool IsNotifying() override { return false; }
  bool IsRecording() override { return false; }
  void KeysChanged() override {}
  int32_t TimeToFrame(int32_t Time) override { return Time / 160 + 1; }
  void UnmarkKeyFrame(int32_t) override {}
  void RemoveObserver(IAnimatedObject*) override {}
  void ResumeKeyChanges() override {}
  void ResumeRecording() override {}
  void SetCurrentFrame(int32_t) override {}
  void SuspendKeyChanges() override {}
  void SuspendRecording() override {}
};

// The one shared substitute controller; it lives until the program ends.
IAnimationController* GetDummyAnimationController();

// The owner of the animated values of a document object. Containers nest: a
// child takes its parent's controller and reports its key range upwards; the
// range is cached and recomputed lazily after an invalidation, which runs
// from the changed container up to the root.
class TAnimationContainer : public TOwnedObject,
                            public IAnimationOwner,
                            public IAnimatedRange {
public:
  explicit TAnimationContainer(IAnimationController* Controller);
  // Registers with Parent and takes its controller.
  static std::unique_ptr<TAnimationContainer> CreateChild(TAnimationContainer* Parent);
  ~TAnimationContainer() override;
  TAnimationContainer(const TAnimationContainer&) = delete;
  TAnimationContainer& operator=(const TAnimationContainer&) = delete;

  // The document hands out its own controller.
  IAnimationController* GetController() override { return FController; }
  // Descendants recognise their own values by identity.
  void ValueChanging(IAnimatedObject* Value) override;
  void ValueChanged(IAnimatedObject* Value) override;

  void AddChild(IAnimatedRange* Child) override;
  void InvalidateKeyFrameRange() override;
  void RemoveChild(IAnimatedRange* Child) override;

  void ClearKeys() override;
  int32_t GetFirstKeyFrame() override;
  int32_t GetLastKeyFrame() override;
  void ScaleKeys(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                 int32_t NewLast) override;

  TAnimationContainer* GetParent() const { return FParent; }
  // Moves this container from its old parent's children to P's.
  void SetParent(TAnimationContainer* P);
  void UpdateKeyFrameRange();
  int32_t GetChildCount() const { return static_cast<int32_t>(FChildren.size()); }
  IAnimatedRange* GetChild(int32_t Index) const { return FChildren[Index]; }

protected:
  // For descendants whose constructor takes a parent: the parent's controller,
  // then the registration with the parent.
  explicit TAnimationContainer(TAnimationContainer* Parent);

private:
  int32_t FFirstKeyFrame = 1;
  IAnimationController* FController;
  int32_t FLastKeyFrame = 0;
  bool FRangeValid = false;
  // Not counted; emptied and marked gone once the destructor runs, so values
  // released later skip their removal.
  std::vector<IAnimatedRange*> FChildren;
  bool FChildrenGone = false;
  TAnimationContainer* FParent = nullptr;
};

// The light owner of objects that hold animated values but are no container:
// everything but the change hooks goes to the container it belongs to.
class TAnimationOwner : public TOwnedObject, public IAnimationOwner {
public:
  explicit TAnimationOwner(IAnimationOwner* Container) : FContainer(Container) {}
  TAnimationOwner(const TAnimationOwner&) = delete;
  TAnimationOwner& operator=(const TAnimationOwner&) = delete;

  void AddChild(IAnimatedRange* Child) override { FContainer->AddChild(Child); }
  IAnimationController* GetController() override { return FContainer->GetController(); }
  void InvalidateKeyFrameRange() override { FContainer->InvalidateKeyFrameRange(); }
  void RemoveChild(IAnimatedRange* Child) override { FContainer->RemoveChild(Child); }
  void ValueChanging(IAnimatedObject* Value) override;
  void ValueChanged(IAnimatedObject* Value) override;

  IAnimationOwner* GetContainer() const { return FContainer; }

private:
  IAnimationOwner* FContainer;
};
