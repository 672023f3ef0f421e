#pragma once
// The animation-aware track bar, check box and colour selector (module
// AnimCtrls). Unlike the edits, the track bar and the selector take only
// Enabled from their subject's state (not the font) and open the menu at the
// request's position unchanged.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/AdvCtrls.h"
#include "controls/TrackBar.h"
#include "ui/AnimCtrls.h"

class TAnimationIndicator;

// The indicator stands 2 pixels above the centre.
class TAnimationTrackBar : public TAdvTrackBar, public IAnimationScalarControl {
public:
  explicit TAnimationTrackBar(TComponent* Owner = nullptr);

  TAnimationIndicatorPosition GetIndicatorPosition() const;
  void SetIndicatorPosition(TAnimationIndicatorPosition Value);
  int32_t GetIndicatorSpacing() const;
  void SetIndicatorSpacing(int32_t Value);
  TAnimationIndicator* GetIndicator() const { return FIndicator; }

  std::shared_ptr<IAnimationSubject> GetAdapter() const override;
  // Enabled, and Position = the text as an integer (Min when it is none).
  void SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) override;

  void SetParent(TWinControl* Value) override;
  void WndProc(TMessage& Message) override;

protected:
  // The inherited OnChange, then the position's decimal text to the subject.
  void DoChange() override;
  void BoundsChanged() override;

private:
  TAnimationIndicator* FIndicator = nullptr;
  std::shared_ptr<IAnimationScalarSubject> FSubject;
};

class TAnimationCheckBox : public TAdvCheckBox, public IAnimationScalarControl {
public:
  explicit TAnimationCheckBox(TComponent* Owner = nullptr);

  TAnimationIndicatorPosition GetIndicatorPosition() const;
  void SetIndicatorPosition(TAnimationIndicatorPosition Value);
  int32_t GetIndicatorSpacing() const;
  void SetIndicatorSpacing(int32_t Value);
  TAnimationIndicator* GetIndicator() const { return FIndicator; }

  std::shared_ptr<IAnimationSubject> GetAdapter() const override;
  // With clicks disabled: grayed for ssAmbiguous, else checked exactly for
  // a non-zero integer text (any other text counts as 0).
  void SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) override;

  // "1" or "0" to the subject, then the inherited Click.
  void Click() override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void SetParent(TWinControl* Value) override;
  void WndProc(TMessage& Message) override;

protected:
  void BoundsChanged() override;

private:
  TAnimationIndicator* FIndicator = nullptr;
  std::shared_ptr<IAnimationScalarSubject> FSubject;
};

// A colour swatch bound to a colour subject: 105 x 21, dual view, checker 6.
class TAnimationColorSelector : public TAdvCustomColorBox, public IAnimationColorControl {
public:
  explicit TAnimationColorSelector(TComponent* Owner = nullptr);

  TAnimationIndicatorPosition GetIndicatorPosition() const;
  void SetIndicatorPosition(TAnimationIndicatorPosition Value);
  int32_t GetIndicatorSpacing() const;
  void SetIndicatorSpacing(int32_t Value);
  TAnimationIndicator* GetIndicator() const { return FIndicator; }
  bool GetPreviewEnabled() const { return FPreviewEnabled; }
  void SetPreviewEnabled(bool Value) { FPreviewEnabled = Value; }
  bool GetEyedropping() const { return FEyedropping; }
  bool GetSelecting() const { return FSelecting; }

  std::shared_ptr<IAnimationSubject> GetAdapter() const override;
  // Enabled, Color and Opacity set directly: neither Changed nor OnChange.
  void SetAdapter(std::shared_ptr<IAnimationColorSubject> Subject) override;
  void SetEyedropping(bool Value) override { FEyedropping = Value; }

  // Nothing when both equal the current ones; else both set, then Changed
  // when PreviewEnabled or not selecting.
  void SetColorAndOpacity(TColor Color, int32_t Opacity);
  // SetColor on the subject, then OnChange.
  void Changed();
  // The selecting flag around OnSelect (cleared also when it raises).
  void DoSelect();
  // The flag inverted, the subject's StartEyedropper or StopEyedropper,
  // then OnEyedropper.
  void ToggleEyedropper();
  // The decimal text of (Opacity shl 24) + Color in 64 bits, then
  // ColorCopied.
  void CopyColor();
  // A 64-bit integer text N: SetColorAndOpacity(N and 0xFFFFFF, (N shr 24)
  // and 255); any other text changes nothing.
  void PasteColor();
  // Opacity first, then colour, from the module's random generator.
  void RandomizeColor();

  void Click() override;
  void SetParent(TWinControl* Value) override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnEyedropper;
  TNotifyEvent OnSelect;

protected:
  void BoundsChanged() override;

private:
  TAnimationIndicator* FIndicator = nullptr;
  std::shared_ptr<IAnimationColorSubject> FSubject;
  bool FEyedropping = false;
  bool FPreviewEnabled = true;
  bool FSelecting = false;
};

// Registers the module's classes with their published members (the module's
// start).
void RegisterAnimCtrlsClasses();
