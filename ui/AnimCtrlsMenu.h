#pragma once
// The helpers of the animation-aware controls (module AnimCtrls): their
// context menu, the eyedrop marker panel that covers a control's right end
// while its eyedropper or explore mode runs, and the eyedrop bar, a small
// floating bar with an Explore and an Eyedropper button below the focused
// control whose value can be picked.

#include <cstdint>
#include <string>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

// The menu's items before the standard edit items, in menu order:
// Insert Key, Remove Key, -, Previous Key, Next Key, -, Explore,
// Eyedropper, -, Set to Default, -, Copy Complex Value, Paste Complex Value,
// -, Select Color, Randomize, -, Eyedropper (colour), -, Copy, Paste.
class TAnimationPopupMenuHandler : public TAdvPopupMenuHandler {
public:
  enum TItem : uint8_t {
    miInsertKey,
    miRemoveKey,
    miKeySeparator,
    miPreviousKey,
    miNextKey,
    miGoSeparator,
    miExplore,
    miEyedropper,
    miEyedropSeparator,
    miSetToDefault,
    miDefaultSeparator,
    miCopyComplex,
    miPasteComplex,
    miComplexSeparator,
    miSelectColor,
    miRandomize,
    miSelectSeparator,
    miColorEyedropper,
    miColorEyedropSeparator,
    miCopyColor,
    miPasteColor
  };
  static constexpr int32_t ItemCount = miPasteColor + 1;

  explicit TAnimationPopupMenuHandler(TComponent* Owner) : TAdvPopupMenuHandler(Owner) {}

  TMenuItem* GetItem(TItem Item) const { return FItems[Item]; }
  // The images' index of the first "AnimationMenu" image.
  int32_t GetBaseImageIndex() const { return FBaseImageIndex; }

  // The items' visibility, enabling and check marks for Control (below),
  // then the parent's PopupFor.
  void PopupFor(TControl* Control, int32_t X, int32_t Y) override;
  // The animation items' states for Control: the part of PopupFor before the
  // parent's.
  void UpdateAnimationItems(TControl* Control);

  // The commands, on the control the menu was opened for.
  void InsertKeyClick(TObject* Sender);
  void RemoveKeyClick(TObject* Sender);
  void PreviousKeyClick(TObject* Sender);
  void NextKeyClick(TObject* Sender);
  void ExploreClick(TObject* Sender);
  void EyedropperClick(TObject* Sender);
  void SetToDefaultClick(TObject* Sender);
  void CopyComplexClick(TObject* Sender);
  void PasteComplexClick(TObject* Sender);
  void SelectColorClick(TObject* Sender);
  void RandomizeClick(TObject* Sender);
  void ColorEyedropperClick(TObject* Sender);
  void CopyColorClick(TObject* Sender);
  void PasteColorClick(TObject* Sender);

protected:
  // The "AnimationMenu" images, the items of the table, then the standard
  // items.
  void CreateItems() override;

private:
  TControl* Target() const;
  std::shared_ptr<IAnimationSubject> TargetSubject() const;
  TMenuItem* FItems[ItemCount] = {};
  int32_t FBaseImageIndex = 0;
};

// The marker over a control in eyedropper or explore mode: owned by that
// control, on its parent, the square at the right end of its bounds shrunk
// by 2 (a combo box's by 2 more, its right edge 16 pixels further left so
// that the drop-down button stays free). A click ends the mode through the
// control's subject; the posted release (CM_RELEASE) frees it.
class TEyedropPanel : public TCustomControl {
public:
  explicit TEyedropPanel(TWinControl* Control);

  TControlEyedropMode GetMode() const { return FMode; }
  // Posts the release to the panel's view; without one (no window server)
  // no event of the panel can be under way, so it is freed at once.
  void Release();

  void Click() override;
  void WndProc(TMessage& Message) override;

protected:
  // The window colour with the bar's image 2 (eyedropper) or 5 (explore)
  // centred.
  void Paint() override;

private:
  TWinControl* FControl;
  TControlEyedropMode FMode;
  bool FReleasePosted = false;
};

// What the eyedrop bar does at a tick of its timer: shows; hides for now
// (while the window of its control is not the active one: the bar stays
// on top of every window, and would cover another program's); or lets its
// control go (hidden until a control takes the focus again) when there is
// none, when it lost the focus or when it moved away from the bar.
enum TEyedropBarTick : uint8_t { ebtShow, ebtHideForNow, ebtLetGo };
TEyedropBarTick EyedropBarTickAction(bool HasTarget, bool TargetFocused, bool InPlace, bool WindowActive);

// The floating bar (42 x 21, borderless, on top, never active). ShowFor
// attaches it to a control; a 250 ms timer shows it while the control keeps
// the focus in the active window and stays where it was, and hides it
// otherwise (EyedropBarTickAction).
class TEyedropBar : public TCustomForm {
public:
  explicit TEyedropBar(TComponent* Owner);
  ~TEyedropBar() override;
  // The construction, then the bar's size (42 x 21).
  void Construct() override;

  // Nothing when Control already is the target or the bar is being
  // destroyed. Else Control becomes the target (with a free notification),
  // the bar is placed below its screen rectangle's right end and the timer
  // restarts; the bar shows at the next tick.
  void ShowFor(TWinControl* Control);
  // Target nullptr, timer stopped, the form hidden.
  void Hide();

  TWinControl* GetTarget() const { return FTarget; }
  TTimer* GetTimer() const { return FTimer; }
  TAdvSpeedButton* GetExploreButton() const { return FExploreButton; }
  TAdvSpeedButton* GetEyedropperButton() const { return FEyedropperButton; }
  TAdvImageList* GetImages() const { return FImages; }

  // The tick: visible while the target has the focus in the active window
  // and its screen rectangle's bottom is the bar's top on the screen; while
  // only its window is inactive, hidden and kept for when it is active
  // again; else let go and hidden.
  void TimerTick(TObject* Sender);
  // Both buttons: the target's ToggleExplore or ToggleEyedropper, then the
  // bar hides.
  void ButtonClick(TObject* Sender);

protected:
  void Notification(TComponent* Component, TOperation Operation) override;
  // A press never activates the bar: the control it serves keeps the focus.
  int32_t MouseActivate() override { return 3; }

private:
  TRect TargetScreenRect() const;
  // The top of the bar on the screen.
  int32_t BarTop() const;
  // Puts the bar below the right end of the target's screen rectangle.
  void PlaceUnderTarget();
  // Whether the window that holds the target is the active one.
  bool TargetWindowActive() const;
  TWinControl* FTarget = nullptr;
  TAdvSpeedButton* FExploreButton = nullptr;
  TAdvSpeedButton* FEyedropperButton = nullptr;
  TAdvImageList* FImages = nullptr;
  TTimer* FTimer = nullptr;
  TBevel* FBevel = nullptr;
};
