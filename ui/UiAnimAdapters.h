#pragma once
// The animation adapters (module UiAnimAdapters): the subjects of the
// animation-aware controls (ui/AnimCtrls.h). An adapter binds one control,
// or the two edits of a complex value, to the values of every selected
// layer or formula slot: the control shows the first value, the state says
// whether the values differ, and every write goes to all of them as one
// undo step of the active document. The eyedrop adapters also run the
// eyedropper and explore modes for their values (ui/UiEyedropper.h).
//
// Ownership: a control holds its adapter counted (std::shared_ptr), and so
// does the adapter group of the form; an adapter refers to its controls,
// companions, values and set-to-default listener without owning them. So
// there is no cycle, and the form frees its controls after its group.
// Values belong to the document: the owner re-fills the adapters (the
// group's BeginUpdate, AddValue, EndUpdate) whenever the document or the
// selection changes, before a value it added can go.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "general/GenValues.h"
#include "platform/rtl/Types.h"
#include "ui/AnimCtrls.h"
#include "ui/UiEyedropper.h"

class IAnimatedObject;
class TControl;

enum TAdapterOption : uint8_t {
  // The value is shown but does not enable the control.
  aoForceDisabled,
  // The value differs from its default.
  aoModifiedParameterValue
};
constexpr int32_t AdapterOptionCount = aoModifiedParameterValue + 1;
using TAdapterOptions = TSet<TAdapterOption, AdapterOptionCount>;

class IAnimationOrdinalDirectAdapter;
using TAnimationOrdinalDirectCallback = TMethod<void(IAnimationOrdinalDirectAdapter* Sender, int32_t Value)>;

// Asked by an adapter to reset the values it shows to their defaults (the
// parameter editors).
class ISetToDefaultListener {
public:
  virtual ~ISetToDefaultListener() = default;
  virtual void SetToDefault() = 0;
};

// IAnimationAdapter is a virtual base of the kinds, so that an adapter
// implements it once.
class IAnimationAdapter {
public:
  virtual ~IAnimationAdapter() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Counts from the next BeginUpdate; not owned.
  virtual void SetSetToDefaultListener(ISetToDefaultListener* Listener) = 0;
};

class IAnimationAdapterGroup {
public:
  virtual ~IAnimationAdapterGroup() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Add(std::shared_ptr<IAnimationAdapter> Adapter) = 0;
  virtual void Remove(IAnimationAdapter* Adapter) = 0;
};

class IAnimationOrdinalAdapter : public virtual IAnimationAdapter {
public:
  // The control shows Value - Offset (never below 0) when Offset > 0, and
  // writes what it is given plus Offset.
  virtual void AddValue(IOrdinalValue* Value, TAdapterOptions Options, int32_t Offset) = 0;
};

class IAnimationFloatAdapter : public virtual IAnimationAdapter {
public:
  virtual void AddValue(IFloatValue* Value, TAdapterOptions Options) = 0;
};

class IAnimationComplexAdapter : public virtual IAnimationAdapter {
public:
  virtual void AddValue(IComplexValue* Value, TAdapterOptions Options) = 0;
};

class IAnimationColorAdapter : public virtual IAnimationAdapter {
public:
  virtual void AddValue(IColorValue* Value, TAdapterOptions Options) = 0;
};

class IAnimationOrdinalDirectAdapter : public virtual IAnimationAdapter {
public:
  // Empties the adapter without an update.
  virtual void Clear() = 0;
  virtual void AddValue(int32_t Value) = 0;
};

// --- the adapters ----------------------------------------------------------------

// What every adapter of document values shares: the update bracket, the
// state it decides itself and the key operations over all its values. The
// key operations do nothing (IsKeyFrame answers false) unless the first
// value is animated: animatability is read from it alone, since the owners
// never mix animated and plain values in one adapter.
class TAnimationAdapter : public TObject,
                          public virtual IAnimationSubject,
                          public virtual IAnimationAdapter,
                          public std::enable_shared_from_this<TAnimationAdapter> {
public:
  // The first level empties the values; the state becomes
  // ssCanSetToDefault with a listener, else empty.
  void BeginUpdate() override;
  // At the last level: ssAmbiguous when several values differ,
  // ssAnimatable when the first value is animated; then Refresh.
  void EndUpdate() override;
  void SetSetToDefaultListener(ISetToDefaultListener* Listener) override { FListener = Listener; }

  bool IsKeyFrame() override;
  // The adapter's state plus, when animatable, the union of the values'
  // animation states.
  TAnimationSubjectState GetState() override;
  // Moves the first value's controller to the nearest key after (before)
  // the current frame among all values; nothing when there is none.
  void GoToNextKey() override;
  void GoToPreviousKey() override;
  // On every value, inside one update of the first value's controller.
  void SetKeyFrame(bool Value) override;
  void SetToDefault() override;

  int32_t GetValueCount() const { return static_cast<int32_t>(FValues.size()); }

protected:
  TAnimationAdapter() = default;

  virtual void Refresh() {}
  virtual bool AreValuesDifferent() = 0;

  // Appends Value (nothing for nullptr), bracketing itself outside an update.
  template <class TValue>
  void AddTypedValue(TValue* Value, TAdapterOptions Options);
  template <class TValue>
  TValue* ValueAt(int32_t Index) const {
    return static_cast<TValue*>(FValues[static_cast<size_t>(Index)].Value);
  }
  bool HasValues() const { return !FValues.empty(); }
  // The animation controllers of the animated values (nullptr for a plain
  // one), in the values' order: the documents an edit opens its update on.
  std::vector<IAnimationController*> ValueControllers() const;
  bool IsUpdating() const { return FUpdateCount > 0; }
  // This adapter as a shared subject of the kind its controls take.
  template <class TSubject>
  std::shared_ptr<TSubject> SharedAs(TSubject* Self) {
    return std::shared_ptr<TSubject>(shared_from_this(), Self);
  }

private:
  struct TValueEntry {
    // The value's interface of the adapter's kind.
    void* Value;
    // The same object as an animated value; nullptr for a plain value.
    IAnimatedObject* Animated;
  };
  void AddEntry(void* Value, IAnimatedObject* Animated, TAdapterOptions Options);
  void GoToKey(bool Next);

  int32_t FUpdateCount = 0;
  ISetToDefaultListener* FListener = nullptr;
  std::vector<TValueEntry> FValues;
  TAnimationSubjectState FState;
};

// An adapter whose values can be picked with the eyedropper or explored.
// Idle, active (its eyedropping runs) or active and tracking: active from
// the first callback of a run it started, idle again on a click, an abort,
// a stop, a re-binding outside a start and its destruction.
class TAnimationEyedropAdapter : public TAnimationAdapter {
public:
  // Ends an active eyedropping (each kind's destructor does so first,
  // while the kind's callback still belongs to the object).
  ~TAnimationEyedropAdapter() override { EndEyedroppingForGood(); }

  // Without ssAmbiguous while the eyedropping is active: the control shows
  // the picked value.
  TAnimationSubjectState GetState() override;

  bool IsEyedropActive() const { return FActive; }
  bool IsTracking() const { return FTracking; }

protected:
  TAnimationEyedropAdapter() = default;

  // Ends an active eyedropping, unless it is being started.
  void Refresh() override;
  // Sets the destroying flag, so that the callbacks touch nothing more, and
  // ends an active eyedropping.
  void EndEyedroppingForGood();
  // The eyedropper's Stop when this adapter's eyedropping is active.
  void StopActiveEyedropping();
  // Sets the mode and calls Start with the starting flag set (cleared also
  // when Start raises).
  template <class TStart>
  void StartEyedropping(TControlEyedropMode Mode, TStart Start);
  // Steps 1 to 4 of a callback: false when the callback ends there.
  bool EyedropActionStarts(TEyedropAction Action);
  // Tells the controls the mode (or whether the colour eyedropper runs).
  virtual void TellControlsMode(TControlEyedropMode Mode) = 0;
  // Binds the controls to this adapter again.
  virtual void BindControls() = 0;
  // The write protocol: nothing while the eyedropping is active; else Set
  // on every value in the order added, inside one update bracket of the
  // active document, closed also when a value raises.
  template <class TValue, class TSetter>
  void WriteValues(TSetter Set);
  // Tells an animation control that supports it the mode.
  static void TellEyedropControl(IAnimationControl* Control, TControlEyedropMode Mode);

private:
  TControlEyedropMode FMode = ceEyedropper;
  bool FActive = false;
  bool FTracking = false;
  bool FStopping = false;
  bool FDestroying = false;
  bool FStarting = false;
};

class TAnimationOrdinalAdapter final : public TAnimationEyedropAdapter,
                                       public IAnimationEyedropSubject,
                                       public IAnimationScalarSubject,
                                       public IAnimationOrdinalAdapter {
public:
  TAnimationOrdinalAdapter(IAnimationScalarControl* Control, TControl* Companion)
      : FControl(Control), FCompanion(Companion) {}
  ~TAnimationOrdinalAdapter() override { EndEyedroppingForGood(); }

  void AddValue(IOrdinalValue* Value, TAdapterOptions Options, int32_t Offset) override;

  std::string GetText() override;
  // An integer N whose N + Offset the first value takes.
  bool IsValidText(const std::string& Text) override;
  // StrToInt(Text) + Offset to every value (EConvertError for a text that
  // is no integer).
  void SetText(const std::string& Text) override;

  void StopEyedropping() override { StopActiveEyedropping(); }
  void StartExplore() override;
  void StartEyedropper() override;

  // Bound by the factory, once this adapter is shared.
  void BindControls() override;

protected:
  void Refresh() override;
  bool AreValuesDifferent() override;
  void TellControlsMode(TControlEyedropMode Mode) override;

private:
  void Picked(TEyedropAction Action, int32_t Value, void* Data);

  IAnimationScalarControl* FControl;
  TControl* FCompanion;
  int32_t FOffset = 0;
  int32_t FTrackedValue = 0;
};

class TAnimationFloatAdapter final : public TAnimationEyedropAdapter,
                                     public IAnimationEyedropSubject,
                                     public IAnimationScalarSubject,
                                     public IAnimationFloatAdapter {
public:
  TAnimationFloatAdapter(IAnimationScalarControl* Control, TControl* Companion)
      : FControl(Control), FCompanion(Companion) {}
  ~TAnimationFloatAdapter() override { EndEyedroppingForGood(); }

  void AddValue(IFloatValue* Value, TAdapterOptions Options) override { AddTypedValue(Value, Options); }

  std::string GetText() override;
  bool IsValidText(const std::string& Text) override;
  void SetText(const std::string& Text) override;

  void StopEyedropping() override { StopActiveEyedropping(); }
  void StartExplore() override;
  void StartEyedropper() override;

  void BindControls() override;

protected:
  void Refresh() override;
  // Texts compared exactly.
  bool AreValuesDifferent() override;
  void TellControlsMode(TControlEyedropMode Mode) override;

private:
  void Picked(TEyedropAction Action, IFloatValue* Value, void* Data);

  IAnimationScalarControl* FControl;
  TControl* FCompanion;
  std::string FTrackedText;
};

class TAnimationComplexAdapter final : public TAnimationEyedropAdapter,
                                       public IAnimationEyedropSubject,
                                       public IAnimationComplexSubject,
                                       public IAnimationComplexAdapter {
public:
  TAnimationComplexAdapter(IAnimationComplexControl* RealControl, IAnimationComplexControl* ImagControl,
                           TControl* RealCompanion, TControl* ImagCompanion)
      : FRealControl(RealControl),
        FImagControl(ImagControl),
        FRealCompanion(RealCompanion),
        FImagCompanion(ImagCompanion) {}
  ~TAnimationComplexAdapter() override { EndEyedroppingForGood(); }

  void AddValue(IComplexValue* Value, TAdapterOptions Options) override { AddTypedValue(Value, Options); }

  std::string GetImagText() override;
  std::string GetRealText() override;
  bool IsValidImagText(const std::string& Text) override;
  bool IsValidRealText(const std::string& Text) override;
  void SetImagText(const std::string& Text) override;
  void SetRealText(const std::string& Text) override;
  // Both parts in one write.
  void SetText(const std::string& RealText, const std::string& ImagText) override;

  void StopEyedropping() override { StopActiveEyedropping(); }
  void StartExplore() override;
  void StartEyedropper() override;

  // The real control, then the imaginary one.
  void BindControls() override;

protected:
  void Refresh() override;
  bool AreValuesDifferent() override;
  void TellControlsMode(TControlEyedropMode Mode) override;

private:
  void Picked(TEyedropAction Action, IComplexValue* Value, void* Data);

  IAnimationComplexControl* FRealControl;
  IAnimationComplexControl* FImagControl;
  TControl* FRealCompanion;
  TControl* FImagCompanion;
  std::string FTrackedRealText;
  std::string FTrackedImagText;
};

class TAnimationColorAdapter final : public TAnimationEyedropAdapter,
                                     public IAnimationColorSubject,
                                     public IAnimationColorAdapter {
public:
  TAnimationColorAdapter(IAnimationColorControl* Control, TControl* Companion)
      : FControl(Control), FCompanion(Companion) {}
  ~TAnimationColorAdapter() override { EndEyedroppingForGood(); }

  void AddValue(IColorValue* Value, TAdapterOptions Options) override { AddTypedValue(Value, Options); }

  void StopEyedropper() override { StopActiveEyedropping(); }
  // The first value's colour without its opacity; the tracked colour while
  // tracking.
  TColor GetColor() override;
  // 255 while tracking.
  int32_t GetOpacity() override;
  void SetColor(TColor Color, int32_t Opacity) override;
  // There is no explore mode for colours.
  void StartEyedropper() override;

  void BindControls() override;

protected:
  void Refresh() override;
  bool AreValuesDifferent() override;
  void TellControlsMode(TControlEyedropMode Mode) override;

private:
  void Picked(TEyedropAction Action, TColor Color, void* Data);

  IAnimationColorControl* FControl;
  TControl* FCompanion;
  TColor FTrackedColor = 0;
};

// An integer that is no animated value (the timeline's own numbers): it
// never writes the document, it hands every accepted input to its callback,
// and it has no keys.
class TAnimationOrdinalDirectAdapter final : public TObject,
                                             public IAnimationOrdinalDirectAdapter,
                                             public IAnimationScalarSubject,
                                             public std::enable_shared_from_this<TAnimationOrdinalDirectAdapter> {
public:
  TAnimationOrdinalDirectAdapter(IAnimationScalarControl* Control, TControl* Companion,
                                 const TAnimationOrdinalDirectCallback& Callback, int32_t Min, int32_t Max)
      : FCallback(Callback), FControl(Control), FCompanion(Companion), FMax(Max), FMin(Min) {}

  void BeginUpdate() override;
  // At the last level the control is bound again and the companion
  // enabled by whether a value is held.
  void EndUpdate() override;
  void SetSetToDefaultListener(ISetToDefaultListener* /*Listener*/) override {}
  void Clear() override;
  void AddValue(int32_t Value) override;

  bool IsKeyFrame() override { return false; }
  TAnimationSubjectState GetState() override;
  void GoToNextKey() override {}
  void GoToPreviousKey() override {}
  void SetKeyFrame(bool /*Value*/) override {}
  void SetToDefault() override {}
  std::string GetText() override;
  // An integer within Min..Max, both included.
  bool IsValidText(const std::string& Text) override;
  // The callback with StrToInt(Text).
  void SetText(const std::string& Text) override;

  void BindControls();

private:
  TAnimationOrdinalDirectCallback FCallback;
  IAnimationScalarControl* FControl;
  TControl* FCompanion;
  bool FAmbiguous = false;
  bool FHasValue = false;
  int32_t FMax;
  int32_t FMin;
  int32_t FUpdateCount = 0;
  int32_t FValue = 0;
};

// Brackets the re-filling of every adapter of one form; holds its adapters.
class TAnimationAdapterGroup final : public TObject, public IAnimationAdapterGroup {
public:
  // Each calls the adapters in the order added.
  void BeginUpdate() override;
  void EndUpdate() override;
  void Add(std::shared_ptr<IAnimationAdapter> Adapter) override;
  void Remove(IAnimationAdapter* Adapter) override;

private:
  std::vector<std::shared_ptr<IAnimationAdapter>> FAdapters;
};

// --- factories -----------------------------------------------------------------------

// A new group, which becomes the current group: the adapters made next join
// it. Forms call SetCurrentAdapterGroup(nullptr) after their adapters.
void NewAdapterGroup(std::shared_ptr<IAnimationAdapterGroup>& Group);
void SetCurrentAdapterGroup(std::shared_ptr<IAnimationAdapterGroup> Group);
std::shared_ptr<IAnimationAdapterGroup> GetCurrentAdapterGroup();

// Each makes an adapter, binds its controls to it at once (they start
// empty) and adds it to the current group when there is one. A companion
// (typically the label in front of the control; may be nullptr) is enabled
// exactly while the adapter holds a value.
void NewOrdinalAdapter(std::shared_ptr<IAnimationOrdinalAdapter>& Adapter, IAnimationScalarControl* Control,
                       TControl* Companion);
void NewFloatAdapter(std::shared_ptr<IAnimationFloatAdapter>& Adapter, IAnimationScalarControl* Control,
                     TControl* Companion);
void NewComplexAdapter(std::shared_ptr<IAnimationComplexAdapter>& Adapter, IAnimationComplexControl* RealControl,
                       IAnimationComplexControl* ImagControl, TControl* RealCompanion, TControl* ImagCompanion);
void NewColorAdapter(std::shared_ptr<IAnimationColorAdapter>& Adapter, IAnimationColorControl* Control,
                     TControl* Companion);
void NewOrdinalDirectAdapter(std::shared_ptr<IAnimationOrdinalDirectAdapter>& Adapter,
                             IAnimationScalarControl* Control, TControl* Companion,
                             const TAnimationOrdinalDirectCallback& Callback, int32_t Min, int32_t Max);
