#pragma once
// The animation-aware edits and combo boxes (module AnimCtrls).
//
// Showing the value (refresh, at binding, on entering and on leaving):
// without a subject the text is empty; with the focus it is the adapter's
// text even when the values differ; without it, empty for ssAmbiguous, else
// the adapter's text. The text is set quietly: a refresh never commits.
// List-style combo boxes show the value as ItemIndex (-1 without a subject,
// for ssAmbiguous and for a text that is not an integer).
//
// Keys with exactly Shift+Ctrl: K toggles the key at the current frame
// (the inherited key handling does not see it), E and X the eyedropper and
// explore mode (after the inherited handling), C and V copy and paste a
// complex value. The edits drop every character message with exactly
// Shift+Ctrl, so these commands type nothing. Without a subject the commands
// do nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/AdvCtrls.h"

class TAnimationIndicator;
class TEyedropPanel;
class IAnimationSubject;
class IAnimationScalarSubject;
class IAnimationComplexSubject;
class IAnimationEyedropSubject;

// The eyedrop mode of a control with its marker panel (the edits and the
// combo box share it). The panel exists exactly while the mode is not ceOff,
// apart from a released panel whose posted release has not arrived.
class TAnimationEyedropMarker {
public:
  TControlEyedropMode GetMode() const { return FMode; }
  TEyedropPanel* GetPanel() const { return FPanel; }
  // False when Mode is the stored one. Otherwise stores it, releases the
  // current panel through a posted release (never freed here: this may run
  // inside the panel's own click) and, for a mode other than ceOff, creates
  // a new panel over Control.
  bool SetMode(TWinControl* Control, TControlEyedropMode Mode);
  // ToggleExplore / ToggleEyedropper on Subject (nothing for nullptr).
  void ToggleExplore(IAnimationEyedropSubject* Subject) const;
  void ToggleEyedropper(IAnimationEyedropSubject* Subject) const;

private:
  TControlEyedropMode FMode = ceOff;
  TEyedropPanel* FPanel = nullptr;
};

// What every animation control does with its subject's state: Enabled =
// ssEnabled, and (WithFont) the font bold exactly for
// ssModifiedParameterValue.
void AnimationUpdateControlState(TControl* Control, IAnimationSubject& Subject, bool WithFont);
// Shift is exactly Shift+Ctrl.
bool AnimationCommandShift(TShiftState Shift);
// Toggles the key at the current frame of Subject (nothing for nullptr).
void AnimationToggleKey(IAnimationSubject* Subject);

// What an edit without the focus shows of Text in Width pixels (TextWidth
// measures): Text when it fits; a number with an exponent that does not fit
// loses digits from the end of its mantissa, marked with an ellipsis
// ("4.68487…e-301"), so that its sign, first digits and exponent show (at
// least one digit stays); any other text as it is. The focus shows the
// whole text again.
std::string AnimationFitNumberText(const std::string& Text, int32_t Width,
                                   const std::function<int32_t(const std::string&)>& TextWidth);

// --- edits --------------------------------------------------------------------------

class TAnimationAbstractEdit : public TAdvEdit, public virtual IAnimationControl {
public:
  explicit TAnimationAbstractEdit(TComponent* Owner = nullptr);

  TAnimationIndicatorPosition GetIndicatorPosition() const;
  void SetIndicatorPosition(TAnimationIndicatorPosition Value);
  int32_t GetIndicatorSpacing() const;
  void SetIndicatorSpacing(int32_t Value);
  TAnimationIndicator* GetIndicator() const { return FIndicator; }

  // The adapter's text of this edit.
  virtual std::string GetAdapterText() const = 0;
  // The animation menu.
  TAdvPopupMenuHandler* GetPopupMenuHandler() override;

  void SetParent(TWinControl* Value) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void WndProc(TMessage& Message) override;

protected:
  // Refresh, select all, then the inherited enter handling.
  void DoEnter() override;
  // The inherited exit handling (which commits changed text), then, unless
  // the edit is being destroyed, refresh.
  void DoExit() override;
  // Every bounds change places the indicator again, and fits the value
  // to the new width without the focus.
  void BoundsChanged() override;
  // Shows the value (see the header's comment) as with or without the
  // focus.
  void RefreshValue(bool HasFocus);
  // The binding's common part: the indicator, then with a subject its state
  // and the value.
  void Bound();

private:
  TAnimationIndicator* FIndicator = nullptr;
};

class TAnimationEyedropEdit : public TAnimationAbstractEdit, public IAnimationEyedropControl {
public:
  explicit TAnimationEyedropEdit(TComponent* Owner = nullptr) : TAnimationAbstractEdit(Owner) {}

  void ToggleExplore() override;
  void ToggleEyedropper() override;
  // Whether the subject can eyedrop (IAnimationEyedropSubject).
  bool CanEyedrop() const override;
  TControlEyedropMode GetEyedropMode() const override { return FMarker.GetMode(); }
  // An edit back in ceOff with the focus shows the eyedrop bar again.
  void SetEyedropMode(TControlEyedropMode Mode) override;
  TEyedropPanel* GetMarkerPanel() const { return FMarker.GetPanel(); }

  // With the subject able to eyedrop and the mode ceOff: the eyedrop bar.
  void FocusEntered() override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;

protected:
  // The inherited change handling only in ceOff: what the eyedropper shows
  // is never committed as input.
  void Change() override;
  IAnimationEyedropSubject* EyedropSubject() const;

private:
  TAnimationEyedropMarker FMarker;
};

class TAnimationEdit : public TAnimationEyedropEdit, public IAnimationScalarControl {
public:
  explicit TAnimationEdit(TComponent* Owner = nullptr) : TAnimationEyedropEdit(Owner) {}

  std::shared_ptr<IAnimationSubject> GetAdapter() const override;
  void SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) override;
  std::string GetAdapterText() const override;
  bool DoValidate() override;
  void DoInput() override;

private:
  std::shared_ptr<IAnimationScalarSubject> FSubject;
};

// One part of a complex value; the real and the imaginary edit of a pair
// share one subject.
class TAnimationComplexEdit : public TAnimationEyedropEdit, public IAnimationComplexControl {
public:
  explicit TAnimationComplexEdit(TComponent* Owner = nullptr) : TAnimationEyedropEdit(Owner) {}

  std::shared_ptr<IAnimationSubject> GetAdapter() const override;
  void SetAdapter(std::shared_ptr<IAnimationComplexSubject> Subject) override;
  IAnimationComplexSubject* GetComplexSubject() const { return FSubject.get(); }

  // "real/imag" on the clipboard, then ComplexCopied.
  void CopyComplex();
  // With HasComplex: the clipboard text split at its first "/" into both
  // parts in one SetText; a text without "/" changes nothing.
  void PasteComplex();
  void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
  std::shared_ptr<IAnimationComplexSubject> FSubject;
};

class TAnimationRealEdit : public TAnimationComplexEdit {
public:
  explicit TAnimationRealEdit(TComponent* Owner = nullptr) : TAnimationComplexEdit(Owner) {}
  std::string GetAdapterText() const override;
  bool DoValidate() override;
  void DoInput() override;
};

class TAnimationImagEdit : public TAnimationComplexEdit {
public:
  explicit TAnimationImagEdit(TComponent* Owner = nullptr) : TAnimationComplexEdit(Owner) {}
  std::string GetAdapterText() const override;
  bool DoValidate() override;
  void DoInput() override;
};

// --- combo boxes ----------------------------------------------------------------------

// csDropDownList and the owner-drawn styles are list boxes (the value is the
// item index in decimal); csDropDown and csSimple are edit-style boxes (the
// value is the text).
class TAnimationAbstractComboBox : public TAdvComboBox, public virtual IAnimationControl {
public:
  explicit TAnimationAbstractComboBox(TComponent* Owner = nullptr);

  TAnimationIndicatorPosition GetIndicatorPosition() const;
  void SetIndicatorPosition(TAnimationIndicatorPosition Value);
  int32_t GetIndicatorSpacing() const;
  void SetIndicatorSpacing(int32_t Value);
  TAnimationIndicator* GetIndicator() const { return FIndicator; }
  bool IsListStyle() const;

  TAdvPopupMenuHandler* GetPopupMenuHandler() override;
  void SetParent(TWinControl* Value) override;
  // Context requests without an own PopupMenu open the animation menu.
  void WndProc(TMessage& Message) override;

protected:
  // Every bounds change (the program's, alignment's and the framework's
  // own sizes read back) places the indicator again.
  void BoundsChanged() override;

private:
  TAnimationIndicator* FIndicator = nullptr;
};

class TAnimationComboBox : public TAnimationAbstractComboBox,
                           public IAnimationEyedropControl,
                           public IAnimationScalarControl {
public:
  explicit TAnimationComboBox(TComponent* Owner = nullptr) : TAnimationAbstractComboBox(Owner) {}

  std::shared_ptr<IAnimationSubject> GetAdapter() const override;
  // Also decides the can-eyedrop flag: an eyedrop subject and no list style.
  void SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) override;

  void ToggleExplore() override;
  void ToggleEyedropper() override;
  bool CanEyedrop() const override { return FCanEyedrop; }
  TControlEyedropMode GetEyedropMode() const override { return FMarker.GetMode(); }
  // Unlike the edits, a combo box back in ceOff does not show the bar again.
  void SetEyedropMode(TControlEyedropMode Mode) override;
  TEyedropPanel* GetMarkerPanel() const { return FMarker.GetPanel(); }

  bool DoValidate() override;
  // An edit-style box writes its text; then the inherited DoInput.
  void DoInput() override;
  void FocusEntered() override;
  // A list-style box writes its ItemIndex; then the inherited Click.
  void Click() override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;

protected:
  // Refresh, then the inherited enter handling (no select-all).
  void DoEnter() override;
  void DoExit() override;
  void Change() override;

private:
  void RefreshValue(bool HasFocus);
  IAnimationEyedropSubject* EyedropSubject() const;
  std::shared_ptr<IAnimationScalarSubject> FSubject;
  TAnimationEyedropMarker FMarker;
  bool FCanEyedrop = false;
  // Set while a refresh selects the item: the class library's change
  // handling runs, but nothing counts as input.
  bool FRefreshing = false;
};
