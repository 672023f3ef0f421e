#pragma once
// The eyedropper: one global run at a time in which a parameter editor picks
// a colour, a complex, real or integer value by pointing into a window (a
// surface) instead of typing it, or explores a plane around its value in the
// explore window. The editor starts a run with a callback; surfaces deliver
// the values under the pointer; listeners follow the start and end of runs.
//
// Ownership: the handler and the explore view belong to their run and are
// freed when it ends (Stop, a click, another start); nobody keeps them past
// it. The eyedropper is used on the main thread only.

#include <cstdint>
#include <memory>

#include "general/GenClasses.h"
#include "general/GenValues.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"

class TApplicationEvents;
class TExploreView;
class TLayerEngine;
class TParam;
class TParamList;
struct TMessage;

enum TEyedropStatus : uint8_t { eyNone, eyComplex, eyScalar, eyColor, eyExploreComplex, eyExploreScalar };
// What a handler tells its callback.
enum TEyedropAction : uint8_t { eaDefault, eaTrack, eaClick, eaAbort };
// How a surface delivers a value.
enum TEyedropProcessAction : uint8_t { epTrack, epClick };

// The callbacks of the handler kinds. Data is what the editor gave at the
// start. The value is nullptr (or 0) with eaDefault and eaAbort, and lives
// only during the call.
using TEyedropColorEvent = TMethod<void(TEyedropAction Action, TColor Color, void* Data)>;
using TEyedropComplexEvent = TMethod<void(TEyedropAction Action, IComplexValue* Value, void* Data)>;
using TEyedropFloatEvent = TMethod<void(TEyedropAction Action, IFloatValue* Value, void* Data)>;
using TEyedropIntegerEvent = TMethod<void(TEyedropAction Action, int32_t Value, void* Data)>;

// A window the eyedropper picks from. Answers true when Screen (screen
// coordinates) lies on a pickable area, after delivering the value under it
// with epTrack (TEyedropper::ProcessColor or ProcessValue). Clicks the
// surface delivers itself with epClick.
class IEyedropperSurface {
public:
  virtual ~IEyedropperSurface() = default;
  virtual bool EyedropAt(const TPoint& Screen) = 0;
};

class TEyedropHandler : public TObject {
public:
  // The callback hears eaAbort.
  virtual void Abort() = 0;
  // The callback hears eaDefault: the editor shows its own value again.
  virtual void Reset() = 0;
  // Puts the tracked value into Preview where Source holds the target.
  virtual void ApplyToFractal(TLayerEngine* /*Preview*/, TLayerEngine* /*Source*/) {}
};

class TColorEyedropHandler final : public TEyedropHandler {
public:
  // The callback hears eaDefault before the constructor returns.
  TColorEyedropHandler(const TEyedropColorEvent& Callback, void* Data);

  void Abort() override;
  void Reset() override;
  // eaClick for epClick, else eaTrack, with Color.
  void PickColor(TColor Color, TEyedropProcessAction Action);

private:
  TEyedropColorEvent FCallback;
  void* FData;
};

// A handler of numbers: it tracks the last value picked, and shows it in a
// preview layer wherever the source layer holds the target (the value
// object the editor edits, or the key of an animated value it edits).
class TNumberHandler : public TEyedropHandler {
public:
  // 1. When both layers have as many transformations, the parameters of
  // corresponding transformations; then those of the formula and the two
  // colorings. 2. Then the layer's own values of the handler's kind.
  void ApplyToFractal(TLayerEngine* Preview, TLayerEngine* Source) override;
  // Preview and Source stand at the same place of lists of the same shape
  // and are of the same type; only parameters of the handler's type count.
  virtual void ApplyToParameter(TParam* Preview, TParam* Source) = 0;
  // The value of the pointer's place: the real part is what real and
  // integer handlers take.
  virtual void Pick(IComplexValue* Value, TEyedropProcessAction Action) = 0;

protected:
  // Whether the target is a key of an animated value rather than a value.
  explicit TNumberHandler(bool TargetIsKey) : FTargetIsKey(TargetIsKey) {}

  // The layer's own values of the handler's kind, matched pairwise.
  virtual void ApplyToLayerValues(TLayerEngine* Preview, TLayerEngine* Source) = 0;
  // True when Source is the target or, for a key target, an animated value
  // one of whose keys (as a value of the kind, through Key) is the target.
  template <class TValue>
  bool IsTargetSource(TValue* Source, TValue* Target) const;

private:
  void ApplyToParamList(TParamList* Preview, TParamList* Source);

  bool FTargetIsKey;
};

class TComplexHandler final : public TNumberHandler {
public:
  // Target may be nullptr; the tracked value starts as its value.
  TComplexHandler(const TEyedropComplexEvent& Callback, void* Data, IComplexValue* Target);

  void Abort() override;
  void Reset() override;
  void ApplyToParameter(TParam* Preview, TParam* Source) override;
  void Pick(IComplexValue* Value, TEyedropProcessAction Action) override;

  TComplexValue& GetTrackedValue() { return FTrackedValue; }

protected:
  // The centre and the three corners of the mapping.
  void ApplyToLayerValues(TLayerEngine* Preview, TLayerEngine* Source) override;

private:
  void Match(IComplexValue* Preview, IComplexValue* Source);

  TEyedropComplexEvent FCallback;
  void* FData;
  IComplexValue* FTarget;
  TComplexValue FTrackedValue;
};

class TFloatHandler final : public TNumberHandler {
public:
  TFloatHandler(const TEyedropFloatEvent& Callback, void* Data, IFloatValue* Target);

  void Abort() override;
  void Reset() override;
  void ApplyToParameter(TParam* Preview, TParam* Source) override;
  // The real part's text becomes the picked value.
  void Pick(IComplexValue* Value, TEyedropProcessAction Action) override;

  TFloatValue& GetTrackedValue() { return FTrackedValue; }

protected:
  // Magnification, angle, stretch and skew of the mapping, and the density
  // of each coloring.
  void ApplyToLayerValues(TLayerEngine* Preview, TLayerEngine* Source) override;

private:
  void Match(IFloatValue* Preview, IFloatValue* Source);

  TEyedropFloatEvent FCallback;
  void* FData;
  IFloatValue* FTarget;
  TFloatValue FTrackedValue;
};

class TIntegerHandler final : public TNumberHandler {
public:
  TIntegerHandler(const TEyedropIntegerEvent& Callback, void* Data, IOrdinalValue* Target);

  void Abort() override;
  void Reset() override;
  void ApplyToParameter(TParam* Preview, TParam* Source) override;
  // The real part's text as a number, clamped to the 32-bit range and
  // rounded to the nearest integer, halves to even; a text that is no
  // number is not delivered.
  void Pick(IComplexValue* Value, TEyedropProcessAction Action) override;

  int32_t GetTrackedValue() const { return FTrackedValue; }

protected:
  // The iteration count of the formula and the gradient offset of each
  // coloring.
  void ApplyToLayerValues(TLayerEngine* Preview, TLayerEngine* Source) override;

private:
  void Match(IOrdinalValue* Preview, IOrdinalValue* Source);

  TEyedropIntegerEvent FCallback;
  void* FData;
  IOrdinalValue* FTarget;
  int32_t FTrackedValue = 0;
};

// The integer an integer pick gives for a text; false when the text is no
// number.
bool EyedropTextToInteger(const std::string& Text, int32_t& Value);

class TEyedropper : public TNotificationManager {
public:
  TEyedropper();
  ~TEyedropper() override;

  // Each stops an active run before it makes its handler (whose callback
  // hears eaDefault at once), then starts the new run.
  void EyedropColor(const TEyedropColorEvent& Callback, void* Data);
  void EyedropComplex(const TEyedropComplexEvent& Callback, void* Data, IComplexValue* Target);
  void EyedropFloat(const TEyedropFloatEvent& Callback, void* Data, IFloatValue* Target);
  void EyedropInteger(const TEyedropIntegerEvent& Callback, void* Data, IOrdinalValue* Target);
  void ExploreComplex(const TEyedropComplexEvent& Callback, void* Data, IComplexValue* Target);
  void ExploreFloat(const TEyedropFloatEvent& Callback, void* Data, IFloatValue* Target);
  void ExploreInteger(const TEyedropIntegerEvent& Callback, void* Data, IOrdinalValue* Target);

  // Ends an active run without a pick: the callback hears eaAbort, the
  // listeners see eyNone. Nothing when idle.
  void Stop();
  // Only in eyColor.
  void ProcessColor(TColor Color, TEyedropProcessAction Action);
  // Only while picking a number.
  void ProcessValue(IComplexValue* Value, TEyedropProcessAction Action);
  // Only while a run is active.
  void ApplyToFractal(TLayerEngine* Preview, TLayerEngine* Source);

  bool IsActive() const { return FStatus != eyNone; }
  bool IsEyedropping() const { return FStatus == eyComplex || FStatus == eyScalar || FStatus == eyColor; }
  bool IsExploring() const { return FStatus == eyExploreComplex || FStatus == eyExploreScalar; }
  bool IsPickingNumber() const { return IsActive() && FStatus != eyColor; }

  TEyedropStatus GetStatus() const { return FStatus; }
  bool GetOverSurface() const { return FOverSurface; }
  bool GetStarting() const { return FStarting; }
  // The explore view of an explore run; nullptr otherwise.
  TExploreView* GetView() const { return FView.get(); }
  // The handler of the active run; nullptr when idle. Never kept.
  TEyedropHandler* GetHandler() const { return FHandler.get(); }

  // The application's message preview while a run is active: mouse moves
  // with the left button up go to the first surface under the pointer (from
  // the control there up through its parents) that takes the point, and
  // are kept from their control; off every surface the handler resets.
  void ApplicationMessage(TMessage& Message, bool& Handled);

private:
  void Start(TEyedropStatus Status, std::unique_ptr<TEyedropHandler> Handler, std::unique_ptr<TExploreView> View);
  void Process(TColor Color, IComplexValue* Value, TEyedropProcessAction Action);

  std::unique_ptr<TApplicationEvents> FEvents;
  std::unique_ptr<TEyedropHandler> FHandler;
  std::unique_ptr<TExploreView> FView;
  TEyedropStatus FStatus = eyNone;
  bool FOverSurface = false;
  bool FStarting = false;
};

// The global eyedropper, made on first use and freed by the module's
// finalisation.
TEyedropper* GetEyedropper();
