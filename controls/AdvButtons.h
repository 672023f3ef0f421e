#pragma once
// The control set's image button (TAdvSpeedButton) and the two timers the
// whole control set shares (module AdvButtons).
//
// HoverTimer (100 ms) notices that the mouse has left a hot control: one
// control at a time owns it (SetTimerCallback hands it over, calling the
// previous owner's handler once so that it can drop its hover state).
// MenuDelayTimer (350 ms) opens a button's drop-down menu on press-and-hold.
// Both exist from StartAdvButtons to EndAdvButtons and tick only while they
// have a handler; assigning a handler restarts the interval.
//
// A speed button draws an image of a TAdvImageList through the theme's
// tool-bar button, latches down in radio groups of its siblings (the
// siblings with the same non-zero GroupIndex, ordered by Left), opens its
// Menu on press-and-hold and mirrors its enabled, down and hint states to
// the item of its window's native tool bar that hosts it.

#include <cstdint>
#include <string>
#include <vector>

#include "controls/AdvCtrls.h"
#include "platform/vcl/FormsToolbar.h"
#include "platform/vcl/ImgList.h"

class TPopupMenu;
class TTimer;

// The value names bsDown, bsExclusive and bsDisabled are the class
// library's button states too (platform/vcl/Buttons.h): users write
// AdvButtons::bsDown.
namespace AdvButtons {
// bsDown: being pressed; bsExclusive: latched down.
enum TAdvSpeedButtonState : uint8_t { bsNormal, bsDown, bsExclusive, bsDisabled };
}  // namespace AdvButtons
using AdvButtons::bsNormal;
using AdvButtons::TAdvSpeedButtonState;

// The drop-down menu's progress during one press.
enum TAdvSpeedButtonMenuState : uint8_t { msNoMenu, msAwaitingMenu, msShowingMenu };

// --- shared timers ---------------------------------------------------------------

// nullptr outside StartAdvButtons .. EndAdvButtons.
TTimer* HoverTimer();
TTimer* MenuDelayTimer();

// Hands the hover timer to Handler: a handler it has is called once at once
// (the timer as sender), then Handler replaces it.
void SetTimerCallback(const TNotifyEvent& Handler);
// Clears the hover timer's handler only when it is exactly Handler (the same
// method of the same object).
void CancelTimerCallback(const TNotifyEvent& Handler);

// The cursor's screen position as the control set's hover and press
// tracking reads it. A test installs its own source (answers the previous
// one; nullptr restores the system's).
using TAdvCursorSource = TPoint (*)();
TAdvCursorSource SetAdvCursorSource(TAdvCursorSource Source);
TPoint AdvCursorPos();

// The setting of a native tool bar item's property (through
// OVWindowSetToolbarItemProperty: Window, item Identifier, segment Index,
// Property 0 enabled and 1 selected from Flag, 3 tool tip from Text). The
// framework answers no reads of tool bar items, so tests install a recorder
// (answers the previous setter; nullptr restores the framework's).
using TToolbarItemPropertySetter = void (*)(OVHandle Window, const std::string& Identifier, int32_t Index,
                                            int32_t Property, bool Flag, const std::string& Text);
TToolbarItemPropertySetter SetToolbarItemPropertySetter(TToolbarItemPropertySetter Setter);

// --- speed button ----------------------------------------------------------------

class TAdvSpeedButton : public TAdvHelpControl, public IToolbarItemClient {
public:
  // 24 x 24; captures the mouse, opaque, double clicks.
  explicit TAdvSpeedButton(TComponent* Owner = nullptr);
  // Lets go of the images, the hover timer and the menu timer, so no shared
  // timer keeps a handler of a freed button.
  ~TAdvSpeedButton() override;

  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  bool GetDown() const { return FDown; }
  // Outside loading a button without group is never down; a down button
  // without AllowAllUp cannot be raised directly. Mirrors the tool bar
  // item's selection.
  void SetDown(bool Value);
  int32_t GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t Value);
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value);
  TAdvImageList* GetImages() const { return FImages; }
  void SetImages(TAdvImageList* Value);
  // The drop-down menu (a reference, cleared when the menu goes).
  TPopupMenu* GetMenu() const { return FMenu; }
  void SetMenu(TPopupMenu* Value);
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  void SetHint(const std::string& Value) override;

  TAdvSpeedButtonState GetState() const { return FState; }
  bool GetHot() const { return FHot; }
  bool GetPressed() const { return FPressed; }
  TAdvSpeedButtonMenuState GetMenuState() const { return FMenuState; }
  bool GetDragHighlight() const { return FDragHighlight; }

  // The sibling speed buttons with this button's non-zero GroupIndex (this
  // one included), ordered by Left; empty without a group or a parent.
  std::vector<TAdvSpeedButton*> GetGroupButtons() const;
  // The native tool bar item: named after the button, or after the first
  // button of its group, the segment being the button's place in the group.
  std::string GetToolbarItemName() const;
  int32_t GetToolbarSegment() const;
  // Whether the button's form has a native tool bar item of that name.
  bool IsHostedInToolbar() const;

  // The parent is showing, the button enabled and visible and the cursor
  // inside the client rectangle.
  bool IsMouseInside() const;
  // Opens Menu below the button (client point (0, Height + 4)), then ends
  // the press with the button's own left mouse-up.
  void ShowMenu();

  // The tool bar item was chosen (kind 0): an ungrouped button clicks for
  // segment 0; in a group the button at the segment toggles and clicks.
  void ToolbarItemAction(int64_t Kind, int64_t Index) override;

  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) override;

protected:
  void Paint() override;
  void EnabledChanged() override;
  void ParentShowHintChanged() override;
  void Loaded() override;
  void Notification(TComponent* Component, TOperation Operation) override;
  // Tells the siblings that this button is down in its group.
  void UpdateExclusive();
  void SetHot(bool Value);

private:
  void ButtonPressed(TMessage& Message);
  void HoverTick(TObject* Sender);
  void MenuDelayTick(TObject* Sender);
  void ImageListChange(TObject* Sender);
  void UpdateToolTip();
  void SetToolbarProperty(int32_t Property, bool Flag, const std::string& Text = std::string());
  // The theme's tool-bar button for the state, with the neighbour joins and
  // the form's active and focus flags.
  void PaintBackground(TCanvas& Canvas, const TRect& R);

  TChangeLink FImageChangeLink;
  TAdvImageList* FImages = nullptr;
  TPopupMenu* FMenu = nullptr;
  std::string FCaption;
  int32_t FGroupIndex = 0;
  int32_t FImageIndex = -1;
  bool FAllowAllUp = false;
  bool FDown = false;
  TAdvSpeedButtonState FState = bsNormal;
  bool FHot = false;
  bool FPressed = false;
  TAdvSpeedButtonMenuState FMenuState = msNoMenu;
  bool FDragHighlight = false;
};

// --- module ----------------------------------------------------------------------

// Creates the shared timers and registers the module's classes; adds
// EndAdvButtons as a module finalisation. Later calls do nothing until
// EndAdvButtons.
void StartAdvButtons();
// Frees the timers. Nothing when the module is not started.
void EndAdvButtons();
