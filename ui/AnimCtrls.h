#pragma once
// The animation-aware controls (module AnimCtrls). Each control shows one
// parameter value that may carry animation keys: it talks only to a subject
// (the adapters bind one control to the values of every selected layer or
// formula slot), shows the key state at the current frame in an indicator
// beside itself, writes what the user commits back through the subject and
// offers key, eyedropper, explore and clipboard commands by keyboard and
// context menu.
//
// This header holds the module's enumerations, the contracts between a
// control and its subject, the clipboard contract, the indicator and the
// module state; the edits and combo boxes, the other controls and the menu
// with the eyedrop bar and marker panel live in headers of their own
// (included at the end).
//
// Module state (made by StartAnimCtrls, in this order: the indicator images,
// the menu handler, the eyedrop bar; freed by EndAnimCtrls in the reverse
// order): main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/AdvCtrls.h"
#include "platform/rtl/Types.h"

// --- enumerations --------------------------------------------------------------

// The state a subject reports.
enum TAnimationSubjectStateFlag : uint8_t {
  // At least one value may be edited: the control is enabled exactly then.
  ssEnabled,
  // At least one value has keys.
  ssAnimated,
  // The document records keys at the current frame.
  ssRecording,
  ssCanGoToPreviousKey,
  ssCanGoToNextKey,
  // The values can carry keys.
  ssAnimatable,
  // Several values that differ.
  ssAmbiguous,
  ssCanSetToDefault,
  // The value differs from its default: the control's text is bold.
  ssModifiedParameterValue
};
constexpr int32_t AnimationSubjectStateFlagCount = ssModifiedParameterValue + 1;
using TAnimationSubjectState = TSet<TAnimationSubjectStateFlag, AnimationSubjectStateFlagCount>;
// The state is a set of 16 bits where subjects pass it on.
static_assert(AnimationSubjectStateFlagCount <= 16, "the subject state is a 16-bit set");

enum TAnimationIndicatorPosition : uint8_t { ipLeft, ipRight };
enum TAnimationIndicatorState : uint8_t { isOff, isAnimated, isKeyFrame };
enum TControlEyedropMode : uint8_t { ceOff, ceEyedropper, ceExplore };

// --- the subject side (implemented by the animation adapters) -------------------

// Shared lifetime: a control holds its subject by std::shared_ptr until the
// next binding or its own end; the subject refers back to the control
// without owning it.
class IAnimationSubject {
public:
  virtual ~IAnimationSubject() = default;
  // A key lies at the current frame.
  virtual bool IsKeyFrame() = 0;
  virtual TAnimationSubjectState GetState() = 0;
  virtual void GoToNextKey() = 0;
  virtual void GoToPreviousKey() = 0;
  // True inserts keys at the current frame, false removes them.
  virtual void SetKeyFrame(bool Value) = 0;
  virtual void SetToDefault() = 0;
};

class IAnimationScalarSubject : public IAnimationSubject {
public:
  virtual std::string GetText() = 0;
  virtual bool IsValidText(const std::string& Text) = 0;
  virtual void SetText(const std::string& Text) = 0;
};

class IAnimationComplexSubject : public IAnimationSubject {
public:
  virtual std::string GetImagText() = 0;
  virtual std::string GetRealText() = 0;
  virtual bool IsValidImagText(const std::string& Text) = 0;
  virtual bool IsValidRealText(const std::string& Text) = 0;
  virtual void SetImagText(const std::string& Text) = 0;
  virtual void SetRealText(const std::string& Text) = 0;
  // Both parts in one edit.
  virtual void SetText(const std::string& RealText, const std::string& ImagText) = 0;
};

class IAnimationColorSubject : public IAnimationSubject {
public:
  virtual void StopEyedropper() = 0;
  // 24 bits.
  virtual TColor GetColor() = 0;
  // 0 .. 255.
  virtual int32_t GetOpacity() = 0;
  virtual void SetColor(TColor Color, int32_t Opacity) = 0;
  virtual void StartEyedropper() = 0;
};

// A subject whose value can be picked from a fractal window (asked of a
// subject with dynamic_cast).
class IAnimationEyedropSubject {
public:
  virtual ~IAnimationEyedropSubject() = default;
  virtual void StopEyedropping() = 0;
  virtual void StartExplore() = 0;
  virtual void StartEyedropper() = 0;
};

// --- the control side ------------------------------------------------------------

// Implemented by the controls of this module (owned objects: plain pointers,
// asked with dynamic_cast). The bases are virtual so that a control reached
// through several of these interfaces has one IAnimationControl.
class IAnimationControl {
public:
  virtual ~IAnimationControl() = default;
  // The bound subject; nullptr when unbound.
  virtual std::shared_ptr<IAnimationSubject> GetAdapter() const = 0;
};

class IAnimationScalarControl : public virtual IAnimationControl {
public:
  virtual void SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) = 0;
};

class IAnimationComplexControl : public virtual IAnimationControl {
public:
  virtual void SetAdapter(std::shared_ptr<IAnimationComplexSubject> Subject) = 0;
};

class IAnimationColorControl : public virtual IAnimationControl {
public:
  // The subject says whether its eyedropper runs.
  virtual void SetEyedropping(bool Value) = 0;
  virtual void SetAdapter(std::shared_ptr<IAnimationColorSubject> Subject) = 0;
};

class IAnimationEyedropControl {
public:
  virtual ~IAnimationEyedropControl() = default;
  virtual void ToggleExplore() = 0;
  virtual void ToggleEyedropper() = 0;
  virtual bool CanEyedrop() const = 0;
  virtual TControlEyedropMode GetEyedropMode() const = 0;
  // Called by the subject whenever its eyedropping starts, tracks or ends.
  virtual void SetEyedropMode(TControlEyedropMode Mode) = 0;
};

// --- the clipboard ----------------------------------------------------------------

// The application's clipboard manager as the animation controls see it
// (the application shell's TClipboardManager implements it).
class IAnimationClipboardManager : public IAdvClipboardManager {
public:
  // The clipboard holds a colour.
  virtual bool HasColor() = 0;
  // The clipboard holds a complex value.
  virtual bool HasComplex() = 0;
  // The program has just put a colour (a complex value) on the clipboard.
  virtual void ColorCopied() = 0;
  virtual void ComplexCopied() = 0;
};

// Registers Manager as this module's clipboard manager and as the control
// set's (SetAdvClipboardManager); nullptr unregisters both. Answers the
// manager registered here before, so that a test restores it.
std::shared_ptr<IAnimationClipboardManager> SetAnimationClipboardManager(
    std::shared_ptr<IAnimationClipboardManager> Manager);
// The registered manager; nullptr until one registers.
IAnimationClipboardManager* AnimationClipboardManager();

// The clipboard's text as the controls copy and paste it: the class
// library's clipboard unless a test installs a stand-in.
class IAnimationClipboardText {
public:
  virtual ~IAnimationClipboardText() = default;
  virtual std::string ReadText() = 0;
  virtual void WriteText(const std::string& Text) = 0;
};
// Installs Text (not owned; nullptr restores the class library's
// clipboard); answers the one installed before.
IAnimationClipboardText* SetAnimationClipboardText(IAnimationClipboardText* Text);
std::string ReadAnimationClipboardText();
void WriteAnimationClipboardText(const std::string& Text);

// --- the indicator ------------------------------------------------------------------

// The key state beside a control: owned by the control, placed on the
// control's parent, the size of one indicator image (7 x 9).
class TAnimationIndicator : public TGraphicControl {
public:
  explicit TAnimationIndicator(TControl* OwnerControl);

  TAnimationIndicatorPosition GetPosition() const { return FPosition; }
  // A new value is stored and the indicator placed again.
  void SetPosition(TAnimationIndicatorPosition Value);
  int32_t GetSpacing() const { return FSpacing; }
  void SetSpacing(int32_t Value);
  int32_t GetVerticalOffset() const { return FVerticalOffset; }
  void SetVerticalOffset(int32_t Value);
  TAnimationIndicatorState GetState() const { return FState; }
  // A new value is stored and painted.
  void SetState(TAnimationIndicatorState Value);
  bool GetRecording() const { return FRecording; }
  void SetRecording(bool Value);

  // Beside the owner in its parent's coordinates: left of it (ipLeft) or
  // right of it (ipRight) at Spacing pixels, centred vertically (the half
  // difference truncated toward zero) plus VerticalOffset.
  void UpdatePosition();
  // isKeyFrame / isAnimated by ssAnimated and IsKeyFrame, isOff without
  // ssAnimated or without a subject; recording = ssRecording.
  void UpdateFromSubject(IAnimationSubject* Subject);
  // The class library's scaling by M / D: spacing and vertical offset too,
  // then the indicator is placed again.
  void ChangeScale(int32_t M, int32_t D);
  // The owner's parent changed: the indicator follows it.
  void OwnerParentChanged();

protected:
  // Nothing when off without recording; else image 2 when recording, then
  // image 0 (isAnimated) or 1 (isKeyFrame) over it.
  void Paint() override;

private:
  TControl* FOwnerControl;
  TAnimationIndicatorPosition FPosition = ipLeft;
  bool FRecording = false;
  int32_t FSpacing = 3;
  TAnimationIndicatorState FState = isOff;
  int32_t FVerticalOffset = 0;
};

// --- module state -------------------------------------------------------------------

class TAnimationPopupMenuHandler;
class TEyedropBar;

// The indicator images (7 x 9 from the bundle bitmap "AnimationIndicators",
// 0x800080 transparent); nullptr outside the module's life.
TAdvImageList* GetAnimationIndicatorImages();
// The menu of every animation control; nullptr outside the module's life.
TAnimationPopupMenuHandler* GetAnimationPopupMenuHandler();
// The eyedrop bar; nullptr outside the module's life.
TEyedropBar* GetEyedropBar();

// The module's start, after the control set's (StartAdvCtrls) and the
// application's: registers the classes, creates the indicator images, the
// menu handler and the eyedrop bar, and adds EndAnimCtrls as a module
// finalisation. Later calls do nothing until EndAnimCtrls.
void StartAnimCtrls();
// Frees the eyedrop bar, the menu handler and the images, in this order,
// and releases the clipboard manager. Nothing when not started.
void EndAnimCtrls();

// The other headers of the module.
#include "ui/AnimCtrlsEdit.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsMenu.h"
