/*
 * Draws a flat speed button, turns mouse input into clicks, latching and a press-and-hold menu,
 * and keeps the two timers this needs. The mouse methods set FPressed, FState, FHot and
 * FMenuState, from which Paint derives the look; a release inside the button toggles a grouped
 * button with SetDown and then clicks. Group members hold no common object: UpdateExclusive sends
 * CM_BUTTONPRESSED to the parent's controls and ButtonPressed reacts in each button of that group.
 * SetToolbarProperty copies state out to a native tool bar item, and ToolbarItemAction brings its
 * clicks back in. The timers exist only from StartAdvButtons to EndAdvButtons, so they are tested
 * for null before use.
 */
#include "controls/AdvButtons.h"

#include <algorithm>
#include <utility>

#include "Cocoa/OVWindowExport.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/Themes.h"

namespace {

// Group messages of these buttons carry GroupIndex + 4096, so they never
// reach the class library's plain speed buttons, which use the bare index.
constexpr WPARAM AdvButtonsGroupOffset = 4096;

// Both timers belong to the module: StartAdvButtons creates them and EndAdvButtons deletes them,
// so nobody else may free them.
TTimer* AdvButtonsHoverTimer = nullptr;
TTimer* AdvButtonsMenuDelayTimer = nullptr;
bool AdvButtonsStarted = false;
// Stays true after EndAdvButtons, so a restarted module does not add its finalization a second
// time.
bool AdvButtonsFinalizationAdded = false;

TPoint AdvButtonsSystemCursor() {
  TPoint P;
  GetCursorPos(P);
  return P;
}

// Never null, because SetAdvCursorSource puts the system function in place of nullptr;
// AdvCursorPos relies on this and calls it unchecked.
TAdvCursorSource AdvButtonsCursorSource = &AdvButtonsSystemCursor;

// Passes the value by address, and its type depends on Property: a string reference for 3, a
// single byte for the others. The strings made here are owned here and released after the call.
void AdvButtonsFrameworkSetter(OVHandle Window, const std::string& Identifier, int32_t Index, int32_t Property,
                               bool Flag, const std::string& Text) {
  CFStringRef Name = MakeCFString(Identifier);
  if (Name == nullptr) return;
  if (Property == 3) {
    CFStringRef Tip = MakeCFString(Text);
    OVWindowSetToolbarItemProperty(Window, Name, Index, Property, &Tip);
    // The tip may be null and is still handed on, but CFRelease must not be given a null
    // reference.
    if (Tip != nullptr) CFRelease(Tip);
  } else {
    const uint8_t Byte = Flag ? 1 : 0;
    OVWindowSetToolbarItemProperty(Window, Name, Index, Property, &Byte);
  }
  CFRelease(Name);
}

// Never null, for the same reason as the cursor source: SetToolbarItemPropertySetter replaces
// nullptr with the framework's setter.
TToolbarItemPropertySetter AdvButtonsToolbarSetter = &AdvButtonsFrameworkSetter;

// Set while a button writes its state to a tool bar item: the toolkit
// reports a toggle item's new selection as the item being chosen, which
// must not come back as a click (it would toggle the button again, and
// that the item, without end).
int32_t AdvButtonsMirroring = 0;

}  // namespace

// --- shared timers ---------------------------------------------------------------

TTimer* HoverTimer() { return AdvButtonsHoverTimer; }
TTimer* MenuDelayTimer() { return AdvButtonsMenuDelayTimer; }

// When the mouse goes from button A to button B, B's SetHot(true) ends up here. A's HoverTick is
// called, finds the cursor outside and cancels its own handler, and then B's handler goes in.
void SetTimerCallback(const TNotifyEvent& Handler) {
  TTimer* Timer = AdvButtonsHoverTimer;
  if (Timer == nullptr) return;
  // The previous owner drops its hover state now, not a tick later.
  if (const TNotifyEvent Previous = Timer->GetOnTimer()) Previous(Timer);
  // Assigning restarts the interval (the previous handler may have cleared
  // it meanwhile).
  Timer->SetOnTimer(Handler);
}

// The exact comparison matters when a control turns cold after another one has taken the timer:
// its late cancel must not stop the new owner's ticks.
void CancelTimerCallback(const TNotifyEvent& Handler) {
  TTimer* Timer = AdvButtonsHoverTimer;
  if (Timer == nullptr || !Handler) return;
  if (Timer->GetOnTimer() == Handler) Timer->SetOnTimer(nullptr);
}

// Returns the source that was replaced, so a caller can put it back by passing that value in
// again.
TAdvCursorSource SetAdvCursorSource(TAdvCursorSource Source) {
  return std::exchange(AdvButtonsCursorSource, Source != nullptr ? Source : &AdvButtonsSystemCursor);
}

TPoint AdvCursorPos() { return AdvButtonsCursorSource(); }

TToolbarItemPropertySetter SetToolbarItemPropertySetter(TToolbarItemPropertySetter Setter) {
  return std::exchange(AdvButtonsToolbarSetter, Setter != nullptr ? Setter : &AdvButtonsFrameworkSetter);
}

// --- speed button ----------------------------------------------------------------

TAdvSpeedButton::TAdvSpeedButton(TComponent* Owner) : TAdvHelpControl(Owner) {
  // The button clicks on its own release (a menu shown ends the press
  // without a click), so the class library's click on release is off.
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks});
  SetBounds(GetLeft(), GetTop(), 24, 24);
  // The link reports changes of the image list it is registered with; SetImages does the
  // registering.
  FImageChangeLink.OnChange = TNotifyEvent(this, &TAdvSpeedButton::ImageListChange);
}

// SetImages(nullptr) comes first so that the list forgets FImageChangeLink, a member that dies
// with this object. SetHot(false) then gives up the hover timer if the button is hot.
TAdvSpeedButton::~TAdvSpeedButton() {
  SetImages(nullptr);
  SetHot(false);
  // Only a pending menu of this button is cleared: another button's press
  // keeps its own.
  if (TTimer* Timer = AdvButtonsMenuDelayTimer; Timer != nullptr && Timer->GetOnTimer().GetData() == this)
    Timer->SetOnTimer(nullptr);
  // The menu is only referenced, not owned. Without this it would later notify a button that no
  // longer exists.
  if (FMenu != nullptr) FMenu->RemoveFreeNotification(this);
}

// A group shares one AllowAllUp value: the broadcast makes each sibling copy it in ButtonPressed.
// It raises no sibling unless this button is down.
void TAdvSpeedButton::SetAllowAllUp(bool Value) {
  if (Value == FAllowAllUp) return;
  FAllowAllUp = Value;
  UpdateExclusive();
}

void TAdvSpeedButton::SetDown(bool Value) {
  // During loading Down may be read before GroupIndex, so the value is accepted as it comes;
  // Loaded corrects it once both are known.
  if (FGroupIndex == 0 && !GetComponentState().Contains(csLoading)) Value = false;
  if (Value == FDown) return;
  // Value differs from FDown here, so this is an attempt to raise a down button. Without
  // AllowAllUp it is refused, which keeps one button of the group down.
  if (FDown && !FAllowAllUp) return;
  // FDown must be set before UpdateExclusive, because the siblings look at the sender's FDown to
  // decide whether to rise.
  FDown = Value;
  if (Value) {
    FState = AdvButtons::bsExclusive;
    UpdateExclusive();
  } else {
    FState = bsNormal;
  }
  // Disabled outranks the other looks; FDown still holds the latch, and EnabledChanged brings its
  // look back.
  if (!GetEnabled()) FState = AdvButtons::bsDisabled;
  Invalidate();
  SetToolbarProperty(1, FDown);
}

// A button that is down when it joins a group raises the member that was down there. One that is
// up only passes its AllowAllUp on to the new siblings.
void TAdvSpeedButton::SetGroupIndex(int32_t Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  UpdateExclusive();
}

// Any value is stored, even one past the end of the list or set before Images. Paint checks the
// range on each drawing.
void TAdvSpeedButton::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Invalidate();
}

// The list is not owned. The change link brings repaints, and the free notification lets
// Notification clear the pointer when the list is destroyed first; both must be undone on the old
// list before the pointer moves on.
void TAdvSpeedButton::SetImages(TAdvImageList* Value) {
  if (Value == FImages) return;
  if (FImages != nullptr) {
    FImages->UnRegisterChanges(FImageChangeLink);
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (FImages != nullptr) {
    FImages->RegisterChanges(FImageChangeLink);
    FImages->FreeNotification(this);
  }
  Invalidate();
}

// A repaint is needed because Paint marks a button that has both a menu and a click handler with a
// corner triangle.
void TAdvSpeedButton::SetMenu(TPopupMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu != nullptr) FMenu->RemoveFreeNotification(this);
  FMenu = Value;
  if (FMenu != nullptr) FMenu->FreeNotification(this);
  Invalidate();
}

void TAdvSpeedButton::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Invalidate();
}

void TAdvSpeedButton::SetHint(const std::string& Value) {
  TAdvHelpControl::SetHint(Value);
  UpdateToolTip();
}

void TAdvSpeedButton::ParentShowHintChanged() {
  TAdvHelpControl::ParentShowHintChanged();
  UpdateToolTip();
}

void TAdvSpeedButton::UpdateToolTip() {
  // The framework setter reads only the text for property 3, so the flag passed here has no
  // meaning.
  if (GetShowHint()) SetToolbarProperty(3, false, GetHint());
}

// Relies on the FreeNotification calls in SetImages and SetMenu: they make a dying list or menu
// report here even when it has another owner.
void TAdvSpeedButton::Notification(TComponent* Component, TOperation Operation) {
  TAdvHelpControl::Notification(Component, Operation);
  if (Operation != opRemove) return;
  if (Component == FImages) {
    // The list is past its own destructor, which let go of every change link.
    FImages = nullptr;
    Invalidate();
  }
  if (Component == FMenu) FMenu = nullptr;
}

void TAdvSpeedButton::ImageListChange(TObject*) { Invalidate(); }

// The inherited call comes first, since UpdateExclusive does nothing while csLoading is set.
void TAdvSpeedButton::Loaded() {
  TAdvHelpControl::Loaded();
  // SetDown(false) would keep a down button without AllowAllUp down, so a
  // button without group that was loaded down is raised here directly.
  if (FGroupIndex == 0 && FDown) {
    FDown = false;
    FState = GetEnabled() ? bsNormal : AdvButtons::bsDisabled;
    Invalidate();
    SetToolbarProperty(1, false);
  }
  // Makes up for the broadcasts skipped during loading. If two buttons of a group were stored
  // down, the one whose Loaded runs first raises the other.
  UpdateExclusive();
}

std::vector<TAdvSpeedButton*> TAdvSpeedButton::GetGroupButtons() const {
  std::vector<TAdvSpeedButton*> Result;
  TWinControl* Parent = GetParent();
  // Without a group or a parent there are no siblings to compare with, so even the button itself
  // is left out; callers must handle the empty list.
  if (FGroupIndex == 0 || Parent == nullptr) return Result;
  for (int32_t I = 0; I < Parent->GetControlCount(); ++I)
    if (auto* Button = dynamic_cast<TAdvSpeedButton*>(Parent->GetControl(I)); Button != nullptr &&
                                                                              Button->FGroupIndex == FGroupIndex)
      Result.push_back(Button);
  // Buttons at Left 60, 10 and 35 become segments 2, 0 and 1. The stable sort keeps buttons with
  // equal Left in the parent's control order, so segment numbers do not vary between calls.
  std::stable_sort(Result.begin(), Result.end(),
                   [](const TAdvSpeedButton* A, const TAdvSpeedButton* B) { return A->GetLeft() < B->GetLeft(); });
  return Result;
}

// Sent whether or not this button is down, because the receivers also take over AllowAllUp. A
// button in group 3 sends 4099 as WParam.
void TAdvSpeedButton::UpdateExclusive() {
  TWinControl* Parent = GetParent();
  if (FGroupIndex == 0 || Parent == nullptr || GetComponentState().Contains(csLoading)) return;
  // Every control of the parent hears it; a handler may not change the
  // parent's list, but the copy keeps the walk safe if one does.
  std::vector<TControl*> Siblings;
  for (int32_t I = 0; I < Parent->GetControlCount(); ++I) Siblings.push_back(Parent->GetControl(I));
  for (TControl* Sibling : Siblings)
    Sibling->Perform(CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex) + AdvButtonsGroupOffset,
                     reinterpret_cast<LPARAM>(static_cast<TObject*>(this)));
}

void TAdvSpeedButton::ButtonPressed(TMessage& Message) {
  if (FGroupIndex == 0 || Message.WParam != static_cast<WPARAM>(FGroupIndex) + AdvButtonsGroupOffset) return;
  // The sender was cast to TObject* before it became an LParam, so it has to be read back as
  // TObject* first; the class has a second base, and a direct cast could give a wrong address.
  auto* Sender = dynamic_cast<TAdvSpeedButton*>(reinterpret_cast<TObject*>(Message.LParam));
  // The sender is in its parent's control list too and so receives its own message.
  if (Sender == nullptr || Sender == this) return;
  // Raised directly instead of through SetDown, which would refuse when AllowAllUp is off and
  // would not know that a sibling has taken over.
  if (Sender->FDown && FDown) {
    FDown = false;
    if (GetEnabled()) FState = bsNormal;
    Invalidate();
  }
  // Assigned directly, because SetAllowAllUp would send a broadcast of its own from each receiver.
  FAllowAllUp = Sender->FAllowAllUp;
}

void TAdvSpeedButton::WndProc(TMessage& Message) {
  if (Message.Msg == CM_BUTTONPRESSED) {
    ButtonPressed(Message);
    return;
  }
  TAdvHelpControl::WndProc(Message);
}

void TAdvSpeedButton::EnabledChanged() {
  TAdvHelpControl::EnabledChanged();
  // FDown is untouched by disabling, so a latched button gets its latched look back when it is
  // enabled again.
  if (GetEnabled())
    FState = FDown ? AdvButtons::bsExclusive : bsNormal;
  else
    FState = AdvButtons::bsDisabled;
  Invalidate();
  SetToolbarProperty(0, GetEnabled());
}

// --- native tool bar

std::string TAdvSpeedButton::GetToolbarItemName() const {
  // The whole group is one item, named after its leftmost button. A grouped button without a
  // parent gets an empty list and falls back to its own name.
  if (FGroupIndex != 0) {
    const std::vector<TAdvSpeedButton*> Group = GetGroupButtons();
    if (!Group.empty()) return Group.front()->GetName();
  }
  return GetName();
}

// The result matches the index that ToolbarItemAction receives: both count positions in
// GetGroupButtons.
int32_t TAdvSpeedButton::GetToolbarSegment() const {
  if (FGroupIndex == 0) return 0;
  const std::vector<TAdvSpeedButton*> Group = GetGroupButtons();
  const auto Found = std::find(Group.begin(), Group.end(), this);
  return Found == Group.end() ? 0 : static_cast<int32_t>(Found - Group.begin());
}

bool TAdvSpeedButton::IsHostedInToolbar() const {
  TCustomForm* Form = GetParentForm(const_cast<TAdvSpeedButton*>(this));
  if (Form == nullptr) return false;
  // Looked up anew on each call, since moving a sibling can change which button gives the group
  // its name. An unnamed button counts as not hosted.
  const std::string Name = GetToolbarItemName();
  return !Name.empty() && FormHasToolbarItem(Form, Name);
}

void TAdvSpeedButton::SetToolbarProperty(int32_t Property, bool Flag, const std::string& Text) {
  if (!IsHostedInToolbar()) return;
  TCustomForm* Form = GetParentForm(this);
  // A counter, not a flag, so that a write nested inside another does not end the outer one's
  // protection.
  ++AdvButtonsMirroring;
  try {
    AdvButtonsToolbarSetter(Form->GetWindowHandle(), GetToolbarItemName(), GetToolbarSegment(), Property, Flag,
                            Text);
  } catch (...) {
    // Without this an exception would leave the counter above zero, and ToolbarItemAction would
    // ignore all later choices of tool bar items.
    --AdvButtonsMirroring;
    throw;
  }
  --AdvButtonsMirroring;
}

void TAdvSpeedButton::ToolbarItemAction(int64_t Kind, int64_t Index) {
  // Only the plain action (kind 0) means anything to a button; an echo of
  // a button's own mirroring is none.
  if (Kind != 0 || AdvButtonsMirroring != 0) return;
  if (FGroupIndex == 0) {
    if (Index == 0) Click();
    return;
  }
  const std::vector<TAdvSpeedButton*> Group = GetGroupButtons();
  // The index comes from the native item and may not fit the present group, so values out of range
  // are dropped.
  if (Index < 0 || Index >= static_cast<int64_t>(Group.size())) return;
  TAdvSpeedButton* Button = Group[static_cast<size_t>(Index)];
  // Same order as in MouseUp: latch first, then click, so the click handler sees the new Down. The
  // click follows even when SetDown refuses to raise the button.
  Button->SetDown(!Button->GetDown());
  Button->Click();
}

// --- mouse

bool TAdvSpeedButton::IsMouseInside() const {
  const TWinControl* Parent = GetParent();
  if (Parent == nullptr || !Parent->IsShowing() || !GetEnabled() || !GetVisible()) return false;
  // Asks for the cursor position afresh, because a timer tick brings no coordinates of its own.
  return PtInRectangle(GetClientRect(), ScreenToClient(AdvCursorPos()));
}

// Each mouse move calls this with true; the early return keeps those calls from handing over the
// timer and restarting its interval again and again.
void TAdvSpeedButton::SetHot(bool Value) {
  if (Value == FHot) return;
  FHot = Value;
  if (Value)
    SetTimerCallback(TNotifyEvent(this, &TAdvSpeedButton::HoverTick));
  else
    CancelTimerCallback(TNotifyEvent(this, &TAdvSpeedButton::HoverTick));
  Invalidate();
}

// Runs on each tick and also once, directly from SetTimerCallback, when another control takes the
// timer. A cursor still inside leaves the button hot.
void TAdvSpeedButton::HoverTick(TObject*) {
  if (!FPressed && !IsMouseInside()) SetHot(false);
}

void TAdvSpeedButton::MenuDelayTick(TObject*) {
  // Clearing the handler first makes the tick a single one; otherwise the menu would be asked for
  // again after another interval.
  if (AdvButtonsMenuDelayTimer != nullptr) AdvButtonsMenuDelayTimer->SetOnTimer(nullptr);
  ShowMenu();
}

void TAdvSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TAdvHelpControl::MouseDown(Button, Shift, X, Y);
  // A button other than the left one matters only if there is a menu to open.
  if (Button != mbLeft && FMenu == nullptr) return;
  FPressed = true;
  SetHot(false);
  FState = AdvButtons::bsDown;
  Invalidate();
  if (FMenu == nullptr) {
    FMenuState = msNoMenu;
    return;
  }
  FMenuState = msAwaitingMenu;
  // ShowMenu follows in this same call, so the pressed look is painted now rather than with the
  // next queued paint.
  if (Button != mbLeft) Repaint();
  // The delay exists only to tell a click from a request for the menu. With another mouse button
  // or no OnClick there is nothing to tell apart, and the menu opens at once. Otherwise a release
  // after 200 ms clicks, while holding for 350 ms opens the menu.
  if (Button != mbLeft || !OnClick) {
    ShowMenu();
  } else if (AdvButtonsMenuDelayTimer != nullptr) {
    AdvButtonsMenuDelayTimer->SetOnTimer(TNotifyEvent(this, &TAdvSpeedButton::MenuDelayTick));
  }
}

void TAdvSpeedButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TAdvHelpControl::MouseMove(Shift, X, Y);
  if (FPressed) {
    // While a menu is pending or open the pressed look stays, wherever the mouse goes.
    if (FMenuState != msNoMenu) return;
    // Sliding off the button shows the look that a release there would leave; sliding back shows
    // it pressed again.
    TAdvSpeedButtonState NewState = FDown ? AdvButtons::bsExclusive : bsNormal;
    if (PtInRectangle(GetClientRect(), Point(X, Y))) NewState = AdvButtons::bsDown;
    if (NewState != FState) {
      FState = NewState;
      Invalidate();
    }
    return;
  }
  SetHot(true);
  Repaint();
}

// Ends a press, both for a real release and for the call ShowMenu makes. Inside the button a
// grouped one toggles, and a click follows unless the menu was shown.
void TAdvSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TAdvHelpControl::MouseUp(Button, Shift, X, Y);
  // A release before the delay has passed cancels the menu. The owner check leaves another
  // button's pending menu alone.
  if (AdvButtonsMenuDelayTimer != nullptr && AdvButtonsMenuDelayTimer->GetOnTimer().GetData() == this)
    AdvButtonsMenuDelayTimer->SetOnTimer(nullptr);
  const auto EndPress = [this] {
    FMenuState = msNoMenu;
    FPressed = false;
  };
  // A release without a press, such as the real one arriving after ShowMenu has already ended the
  // press, must not click.
  if (!FPressed) {
    EndPress();
    return;
  }
  if (PtInRectangle(GetClientRect(), Point(X, Y))) {
    const auto Settle = [this] {
      SetHot(IsMouseInside());
      if (GetEnabled()) FState = (FGroupIndex != 0 && FDown) ? AdvButtons::bsExclusive : bsNormal;
      Invalidate();
    };
    try {
      // Toggled before Click so that the handler reads the new Down value.
      if (FGroupIndex != 0) SetDown(!FDown);
      if (FMenuState != msShowingMenu) Click();
    } catch (...) {
      // SetDown and Click run foreign code. If it throws, the button must still leave its pressed
      // state before the exception goes on.
      Settle();
      EndPress();
      throw;
    }
    Settle();
  } else if (GetEnabled()) {
    // Released outside: back to how the button stands (the moves set it
    // already unless a menu was pending or no move came).
    FState = FDown ? AdvButtons::bsExclusive : bsNormal;
    Invalidate();
  }
  EndPress();
}

// The closing MouseUp uses (0, 0), a point inside the button, so it takes the inside branch: a
// grouped button toggles, and msShowingMenu holds back the click. With no press under way it does
// little more than reset FMenuState.
void TAdvSpeedButton::ShowMenu() {
  FMenuState = msShowingMenu;
  if (FMenu != nullptr) {
    // Tells the menu's handlers which button it was opened for.
    FMenu->SetPopupComponent(this);
    const TPoint P = ClientToScreen(Point(0, GetHeight() + 4));
    // The menu takes the pointer: the press ends here, not with a release
    // this button may never see.
    if (GetMouseCapture()) SetMouseCapture(false);
    FMenu->Popup(P.X, P.Y);
  }
  MouseUp(mbLeft, TShiftState(), 0, 0);
}

void TAdvSpeedButton::DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) {
  TAdvHelpControl::DragOver(Source, X, Y, State, Accept);
  // Accept is read after the inherited call, which can change it, and only on entering. Moves in
  // between keep the highlight as it is, and leaving clears it.
  bool Highlight = FDragHighlight;
  if (State == dsDragEnter) Highlight = Accept;
  if (State == dsDragLeave) Highlight = false;
  if (Highlight != FDragHighlight) {
    FDragHighlight = Highlight;
    Invalidate();
  }
}

// --- painting

void TAdvSpeedButton::PaintBackground(TCanvas& Canvas, const TRect& R) {
  TThemedToolBar Detail = ttbButtonNormal;
  switch (FState) {
    case bsNormal:
      // Hover changes only the normal and the latched look; pressed and disabled ignore it.
      Detail = FHot ? ttbButtonHot : ttbButtonNormal;
      break;
    case AdvButtons::bsDown:
      Detail = ttbButtonPressed;
      break;
    case AdvButtons::bsExclusive:
      Detail = FHot ? ttbButtonCheckedHot : ttbButtonChecked;
      break;
    case AdvButtons::bsDisabled:
      Detail = ttbButtonDisabled;
      break;
  }
  TThemedElementDetails Details = ThemeServices().GetElementDetails(Detail);
  if (TWinControl* Parent = GetParent()) {
    for (int32_t I = 0; I < Parent->GetControlCount(); ++I) {
      TControl* Sibling = Parent->GetControl(I);
      // Only neighbours in the same row with the same height can join. For a button at Left 24 and
      // 24 wide, one at Left 0 of that width joins on the left and one at Left 48 on the right.
      if (Sibling == this || Sibling->GetTop() != GetTop() || Sibling->GetHeight() != GetHeight()) continue;
      if (Sibling->GetLeft() + Sibling->GetWidth() == GetLeft()) Details.Options.Include(teoJoinedLeft);
      if (Sibling->GetLeft() == GetLeft() + GetWidth()) Details.Options.Include(teoJoinedRight);
    }
  }
  TCustomForm* Form = GetParentForm(this);
  // A button without a form is drawn as if its window were inactive.
  if (Form == nullptr || !Form->GetActive()) Details.Options.Exclude(teoFormActive);
  if (Form != nullptr && Form->GetActiveControl() != nullptr && Form->GetActiveControl()->ContainsControl(this))
    Details.Options.Include(teoFocusInside);
  ThemeServices().DrawElement(Canvas, Details, R);
}

void TAdvSpeedButton::Paint() {
  TCanvas& Canvas = GetCanvas();
  const TRect R = GetClientRect();
  PaintBackground(Canvas, R);
  // Image and caption move one unit right and down while pressed or latched. A 16-wide image in a
  // 24-wide button starts at 4, or at 5 when down.
  const int32_t Offset = (FState == AdvButtons::bsDown || FState == AdvButtons::bsExclusive) ? 1 : 0;
  if (FImages != nullptr && FImageIndex != -1 && FImageIndex >= 0 && FImageIndex < FImages->GetCount()) {
    const int32_t X = (R.Width() - FImages->GetWidth()) / 2 + Offset;
    const int32_t Y = (R.Height() - FImages->GetHeight()) / 2 + Offset;
    const TAdvImageState ImageState = FState == AdvButtons::bsDisabled ? bisDisabled : (FHot ? bisActive : bisNormal);
    FImages->DrawState(Canvas, X, Y, FImageIndex, ImageState);
  }
  if (!FCaption.empty()) {
    Canvas.GetFont().Assign(GetFont());
    // The clear brush lets the button show through behind the letters; the solid style is set
    // again for the drawing that follows.
    Canvas.GetBrush().SetStyle(bsClear);
    const int32_t X = (R.Width() - Canvas.TextWidth(FCaption)) / 2 + Offset;
    const int32_t Y = (R.Height() - Canvas.TextHeight(FCaption)) / 2 + Offset;
    Canvas.TextOut(X, Y, FCaption);
    Canvas.GetBrush().SetStyle(bsSolid);
  }
  // The triangle marks buttons whose menu needs a long press; where the menu opens at once it is
  // left out. At 24 x 24 its corners are (18, 23), (23, 23) and (23, 18).
  if (OnClick && FMenu != nullptr) {
    const int32_t W = GetWidth(), H = GetHeight();
    Canvas.GetBrush().SetColor(clBtnShadow);
    Canvas.GetPen().SetColor(cl3DDkShadow);
    Canvas.Polygon({Point(W - 6, H - 1), Point(W - 1, H - 1), Point(W - 1, H - 6)});
  }
  // Drawn last so that the frame lies over the image, caption and triangle.
  if (FDragHighlight) DrawFrameBands(Canvas, R, 2, true);
}

// --- module ----------------------------------------------------------------------

namespace {

// The setters are registered, not the fields, so a value assigned by property name passes the same
// checks and notifications as one set in code.
void RegisterAdvButtonsClasses() {
  RegisterClassInfo<TAdvSpeedButton, TAdvHelpControl>("TAdvSpeedButton")
      .AddProperty("AllowAllUp", &TAdvSpeedButton::GetAllowAllUp, &TAdvSpeedButton::SetAllowAllUp)
      .AddProperty("Caption", &TAdvSpeedButton::GetCaption, &TAdvSpeedButton::SetCaption)
      .AddProperty("Down", &TAdvSpeedButton::GetDown, &TAdvSpeedButton::SetDown)
      .AddProperty("GroupIndex", &TAdvSpeedButton::GetGroupIndex, &TAdvSpeedButton::SetGroupIndex)
      .AddProperty("ImageIndex", &TAdvSpeedButton::GetImageIndex, &TAdvSpeedButton::SetImageIndex)
      .AddProperty("Images", &TAdvSpeedButton::GetImages, &TAdvSpeedButton::SetImages)
      .AddProperty("Menu", &TAdvSpeedButton::GetMenu, &TAdvSpeedButton::SetMenu);
}

}  // namespace

void StartAdvButtons() {
  if (AdvButtonsStarted) return;
  RegisterAdvButtonsClasses();
  // Both timers stay in local owners until both are complete. If creating one throws, the module's
  // pointers are still null and the module still counts as not started.
  auto Hover = std::make_unique<TTimer>(nullptr);
  Hover->SetInterval(100);
  auto MenuDelay = std::make_unique<TTimer>(nullptr);
  MenuDelay->SetInterval(350);
  AdvButtonsHoverTimer = Hover.release();
  AdvButtonsMenuDelayTimer = MenuDelay.release();
  AdvButtonsStarted = true;
  if (!AdvButtonsFinalizationAdded) {
    AdvButtonsFinalizationAdded = true;
    AddModuleFinalization(&EndAdvButtons);
  }
}

void EndAdvButtons() {
  if (!AdvButtonsStarted) return;
  AdvButtonsStarted = false;
  // The pointer is cleared before the timer is deleted, so code that runs during or after the
  // deletion finds null and not a dead timer. Buttons may therefore be destroyed after this call.
  delete std::exchange(AdvButtonsMenuDelayTimer, nullptr);
  delete std::exchange(AdvButtonsHoverTimer, nullptr);
}
