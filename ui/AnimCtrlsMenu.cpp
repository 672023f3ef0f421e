// The animation controls' menu, marker panel and eyedrop bar
// (ui/AnimCtrlsMenu.h).

#include "ui/AnimCtrls.h"

#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/OrvaneUtils.h"

namespace {

// The bar's constructor passes this as the mask colour when it loads its own copy of the
// "AnimationMenu" images.
constexpr TColor AnimCtrlsMenuMaskColor = 0x800080;
constexpr int32_t AnimCtrlsNoImage = -1;
constexpr int32_t AnimCtrlsBarWidth = 42, AnimCtrlsBarHeight = 21;
// An image of "AnimationMenu": base + n.
constexpr int32_t AnimCtrlsBase = 1000;

// One row of the menu's table: a caption "-" is a separator; Image is an
// index of the parent's "AdvCtrlsMenu" images, AnimCtrlsBase + n for image n
// of "AnimationMenu", or AnimCtrlsNoImage.
struct TAnimCtrlsMenuRow {
  const char* Caption;
  const char* Hint;
  // A letter that CreateItems combines with Shift+Ctrl, or 0 for a row without a shortcut.
  char Key;
  int32_t Image;
  // Null marks a separator: CreateItems tests this field and not the caption.
  void (TAnimationPopupMenuHandler::*Command)(TObject*);
};

using H = TAnimationPopupMenuHandler;
// Row n becomes FItems[n], so the rows must stand in the order of TItem: a row moved here without
// its enumerator gets another item's visibility and check mark. Insert Key and Remove Key can
// share 'K' because UpdateAnimationItems shows at most one of them at a time.
const TAnimCtrlsMenuRow AnimCtrlsMenuRows[H::ItemCount] = {
    {"&Insert Key", "Inserts a new key at the current frame.", 'K', AnimCtrlsBase + 0, &H::InsertKeyClick},
    {"&Remove Key", "Removes the key at the current frame.", 'K', AnimCtrlsBase + 1, &H::RemoveKeyClick},
    {"-", "", 0, AnimCtrlsNoImage, nullptr},
    {"&Previous Key", "Moves to the key before the current frame.", 0, AnimCtrlsNoImage, &H::PreviousKeyClick},
    {"&Next Key", "Moves to the key after the current frame.", 0, AnimCtrlsNoImage, &H::NextKeyClick},
    {"-", "", 0, AnimCtrlsNoImage, nullptr},
    {"E&xplore",
     "Toggles Explore mode to try parameter values by moving the mouse over the active fractal window.", 'X',
     AnimCtrlsBase + 5, &H::ExploreClick},
    {"&Eyedropper", "Toggles Eyedropper mode to pick a complex number from any open fractal window.", 'E',
     AnimCtrlsBase + 2, &H::EyedropperClick},
    {"-", "", 0, AnimCtrlsNoImage, nullptr},
    {"Set to &Default", "Resets the parameter to its default value.", 0, AnimCtrlsNoImage, &H::SetToDefaultClick},
    {"-", "", 0, AnimCtrlsNoImage, nullptr},
    {"C&opy Complex Value", "Copies the complex number from the input boxes to the Clipboard.", 'C',
     AnimCtrlsNoImage, &H::CopyComplexClick},
    {"Pa&ste Complex Value", "Pastes a complex number from the Clipboard into the input boxes.", 'V',
     AnimCtrlsNoImage, &H::PasteComplexClick},
    {"-", "", 0, AnimCtrlsNoImage, nullptr},
    {"&Select Color", "Opens the Select Color dialog to change the color.", 0, AnimCtrlsBase + 3,
     &H::SelectColorClick},
    {"&Randomize", "Randomizes the selected color", 0, AnimCtrlsBase + 4, &H::RandomizeClick},
    {"-", "", 0, AnimCtrlsNoImage, nullptr},
    {"&Eyedropper",
     "Toggles Eyedropper mode to pick a color from any open fractal window or gradient editor.", 0,
     AnimCtrlsBase + 2, &H::ColorEyedropperClick},
    {"-", "", 0, AnimCtrlsNoImage, nullptr},
    {"&Copy", "Copies the selected color to the Clipboard.", 0, 2, &H::CopyColorClick},
    {"&Paste", "Pastes a color from the Clipboard into the color swatch.", 0, 3, &H::PasteColorClick},
};

}  // namespace

// --- TAnimationPopupMenuHandler ----------------------------------------------------------

void TAnimationPopupMenuHandler::CreateItems() {
  // The count is read before the load, while it is still the index that the first added image will
  // get. Read afterwards, it would point past the new images.
  FBaseImageIndex = GetImages()->GetCount();
  LoadMenuImages(nullptr, "AnimationMenu");
  for (int32_t I = 0; I < ItemCount; ++I) {
    const TAnimCtrlsMenuRow& Row = AnimCtrlsMenuRows[I];
    if (Row.Command == nullptr) {
      FItems[I] = AddSeparator();
      continue;
    }
    const TShortCut Key = Row.Key != 0 ? ShortCut(static_cast<uint16_t>(Row.Key), TShiftState{ssShift, ssCtrl}) : scNone;
    // Rows from AnimCtrlsBase up are moved behind the images already present: with 10 of them,
    // Explore's 1005 becomes 10 + 1005 - 1000 = 15. Smaller values pass unchanged, so Copy's 2 and
    // Paste's 3 stay the parent's images and -1 stays no image.
    const int32_t Image = Row.Image >= AnimCtrlsBase ? FBaseImageIndex + Row.Image - AnimCtrlsBase : Row.Image;
    FItems[I] = AddPopupItem(Row.Caption, Key, TNotifyEvent(this, Row.Command), Row.Hint, Image);
  }
  // Called last so that the standard items land below the animation items.
  TAdvPopupMenuHandler::CreateItems();
}

// Finds out by casts what Control can do and shows the matching groups, each with its separator so
// that no stray line stays behind. A null Control, or one without these interfaces, fails the
// casts and leaves the state empty, which hides all the animation items. It must run before each
// opening, since the commands do not refresh the items themselves.
void TAnimationPopupMenuHandler::UpdateAnimationItems(TControl* Control) {
  auto* Animated = dynamic_cast<IAnimationControl*>(Control);
  const std::shared_ptr<IAnimationSubject> Subject = Animated != nullptr ? Animated->GetAdapter() : nullptr;
  // Read once: a subject asks every bound value.
  const TAnimationSubjectState S = Subject != nullptr ? Subject->GetState() : TAnimationSubjectState{};
  const auto Show = [this](TItem Item, bool Visible) { FItems[Item]->SetVisible(Visible); };

  // Insert and Remove exclude each other. Remove depends on the key alone, while Insert also needs
  // a subject that can be animated.
  const bool AtKey = Subject != nullptr && Subject->IsKeyFrame();
  Show(miRemoveKey, AtKey);
  Show(miInsertKey, S.Contains(ssAnimatable) && !AtKey);
  const bool Animatable = S.Contains(ssAnimatable);
  for (TItem Item : {miKeySeparator, miPreviousKey, miNextKey, miGoSeparator}) Show(Item, Animatable);
  FItems[miPreviousKey]->SetEnabled(S.Contains(ssCanGoToPreviousKey));
  FItems[miNextKey]->SetEnabled(S.Contains(ssCanGoToNextKey));

  auto* Eyedrop = dynamic_cast<IAnimationEyedropControl*>(Control);
  const bool CanEyedrop = Eyedrop != nullptr && Eyedrop->CanEyedrop();
  for (TItem Item : {miExplore, miEyedropper, miEyedropSeparator}) Show(Item, CanEyedrop);
  // The mode is read only behind this test, because Eyedrop is null for a control without the
  // interface. The check marks of hidden items keep their old values, which nobody sees.
  if (CanEyedrop) {
    FItems[miExplore]->SetChecked(Eyedrop->GetEyedropMode() == ceExplore);
    FItems[miEyedropper]->SetChecked(Eyedrop->GetEyedropMode() == ceEyedropper);
  }

  Show(miSetToDefault, S.Contains(ssCanSetToDefault));
  Show(miDefaultSeparator, S.Contains(ssCanSetToDefault));
  // Visible but grey while the parameter has its default value: the item's place depends on
  // ssCanSetToDefault, its use on ssModifiedParameterValue.
  FItems[miSetToDefault]->SetEnabled(S.Contains(ssModifiedParameterValue));

  IAnimationClipboardManager* Manager = AnimationClipboardManager();
  const bool Complex = dynamic_cast<TAnimationComplexEdit*>(Control) != nullptr;
  for (TItem Item : {miCopyComplex, miPasteComplex, miComplexSeparator}) Show(Item, Complex);
  // Without a clipboard manager there is nothing to paste, so the item is disabled.
  FItems[miPasteComplex]->SetEnabled(Manager != nullptr && Manager->HasComplex());

  auto* Selector = dynamic_cast<TAnimationColorSelector*>(Control);
  // Covers the run of seven enumerators from miSelectColor to miPasteColor, separators included.
  // An enumerator inserted between them is shown and hidden with the colour group.
  for (int32_t I = miSelectColor; I <= miPasteColor; ++I) Show(static_cast<TItem>(I), Selector != nullptr);
  if (Selector != nullptr) {
    FItems[miColorEyedropper]->SetChecked(Selector->GetEyedropping());
    FItems[miPasteColor]->SetEnabled(Manager != nullptr && Manager->HasColor());
  }
}

void TAnimationPopupMenuHandler::PopupFor(TControl* Control, int32_t X, int32_t Y) {
  UpdateAnimationItems(Control);
  TAdvPopupMenuHandler::PopupFor(Control, X, Y);
}

// Asked anew at each command instead of being stored when the menu opens. The result is null when
// the popup component is no TControl; the casts in the commands then fail too, and the command
// does nothing.
TControl* TAnimationPopupMenuHandler::Target() const { return dynamic_cast<TControl*>(GetMenu()->GetPopupComponent()); }

// The shared pointer that a command holds keeps the subject alive until its call returns, even if
// the control lets go of its adapter meanwhile.
std::shared_ptr<IAnimationSubject> TAnimationPopupMenuHandler::TargetSubject() const {
  auto* Control = dynamic_cast<IAnimationControl*>(Target());
  return Control != nullptr ? Control->GetAdapter() : nullptr;
}

void TAnimationPopupMenuHandler::InsertKeyClick(TObject*) {
  if (const auto Subject = TargetSubject()) Subject->SetKeyFrame(true);
}

void TAnimationPopupMenuHandler::RemoveKeyClick(TObject*) {
  if (const auto Subject = TargetSubject()) Subject->SetKeyFrame(false);
}

void TAnimationPopupMenuHandler::PreviousKeyClick(TObject*) {
  if (const auto Subject = TargetSubject()) Subject->GoToPreviousKey();
}

void TAnimationPopupMenuHandler::NextKeyClick(TObject*) {
  if (const auto Subject = TargetSubject()) Subject->GoToNextKey();
}

void TAnimationPopupMenuHandler::SetToDefaultClick(TObject*) {
  if (const auto Subject = TargetSubject()) Subject->SetToDefault();
}

// Only passes the toggle on. The item's check mark follows the control's mode at the next
// UpdateAnimationItems.
void TAnimationPopupMenuHandler::ExploreClick(TObject*) {
  if (auto* Control = dynamic_cast<IAnimationEyedropControl*>(Target())) Control->ToggleExplore();
}

void TAnimationPopupMenuHandler::EyedropperClick(TObject*) {
  if (auto* Control = dynamic_cast<IAnimationEyedropControl*>(Target())) Control->ToggleEyedropper();
}

void TAnimationPopupMenuHandler::CopyComplexClick(TObject*) {
  if (auto* Edit = dynamic_cast<TAnimationComplexEdit*>(Target())) Edit->CopyComplex();
}

void TAnimationPopupMenuHandler::PasteComplexClick(TObject*) {
  if (auto* Edit = dynamic_cast<TAnimationComplexEdit*>(Target())) Edit->PasteComplex();
}

void TAnimationPopupMenuHandler::SelectColorClick(TObject*) {
  if (auto* Selector = dynamic_cast<TAnimationColorSelector*>(Target())) Selector->DoSelect();
}

void TAnimationPopupMenuHandler::RandomizeClick(TObject*) {
  if (auto* Selector = dynamic_cast<TAnimationColorSelector*>(Target())) Selector->RandomizeColor();
}

// Unlike EyedropperClick, this goes to the colour selector's own eyedropper and not through
// IAnimationEyedropControl.
void TAnimationPopupMenuHandler::ColorEyedropperClick(TObject*) {
  if (auto* Selector = dynamic_cast<TAnimationColorSelector*>(Target())) Selector->ToggleEyedropper();
}

void TAnimationPopupMenuHandler::CopyColorClick(TObject*) {
  if (auto* Selector = dynamic_cast<TAnimationColorSelector*>(Target())) Selector->CopyColor();
}

void TAnimationPopupMenuHandler::PasteColorClick(TObject*) {
  if (auto* Selector = dynamic_cast<TAnimationColorSelector*>(Target())) Selector->PasteColor();
}

// --- TEyedropPanel ------------------------------------------------------------------------

TEyedropPanel::TEyedropPanel(TWinControl* Control) : TCustomControl(Control), FControl(Control) {
  auto* Eyedrop = dynamic_cast<IAnimationEyedropControl*>(Control);
  // Taken once, here: the hint and the painted image both follow this value, so a panel does not
  // change over to another mode during its life.
  FMode = Eyedrop != nullptr ? Eyedrop->GetEyedropMode() : ceOff;
  TRect R = Control->GetBoundsRect();
  R = Rect(R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2);
  if (dynamic_cast<TAnimationComboBox*>(Control) != nullptr)
    R = Rect(R.Left + 2, R.Top + 2, R.Right - 2 - 16, R.Bottom - 2);
  // The side is the height that is left, set against the right edge. A control at (10, 10)-(110,
  // 31) shrinks to (12, 12)-(108, 29), which gives a 17 pixel square at (91, 12). As a combo box
  // it shrinks again to (14, 14)-(90, 27), for a 13 pixel square at (77, 14).
  const int32_t Side = R.Bottom - R.Top;
  SetBounds(R.Right - Side, R.Top, Side, Side);
  // The text before the bar character is the short hint shown at the mouse; the part after it, the
  // long hint, is left empty.
  SetHint(FMode == ceEyedropper ? "Stop Eyedropping|" : "Stop Exploring|");
  SetShowHint(true);
  // The view is made with the panel's bounds when it joins the parent.
  SetParent(Control->GetParent());
  // Keeps the distance to the parent's right edge when the parent is resized.
  SetAnchors(TAnchors{akTop, akRight});
}

// Hides the panel at once but puts off the delete, so that a release asked for during one of the
// panel's own events does not free it under the running method. The caller must not use the panel
// afterwards, as it may already be gone.
void TEyedropPanel::Release() {
  // A second message would reach a panel that the first one has freed.
  if (FReleasePosted) return;
  FReleasePosted = true;
  SetVisible(false);
  // HandleAllocated comes first so that GetHandle is not asked for a view that does not exist yet.
  // When the post fails, the panel is deleted here as well.
  if (HandleAllocated() && PostMessageRecord(GetHandle(), CM_RELEASE, 0, 0)) return;
  delete this;
}

// Only ends the mode; the panel does not free itself here. A control without a subject, or with
// one that has no eyedrop interface, ignores the click.
void TEyedropPanel::Click() {
  TCustomControl::Click();
  auto* Control = dynamic_cast<IAnimationControl*>(FControl);
  const std::shared_ptr<IAnimationSubject> Subject = Control != nullptr ? Control->GetAdapter() : nullptr;
  if (auto* Eyedrop = dynamic_cast<IAnimationEyedropSubject*>(Subject.get())) Eyedrop->StopEyedropping();
}

void TEyedropPanel::WndProc(TMessage& Message) {
  if (Message.Msg == CM_RELEASE) {
    // No member may be touched after this, and the inherited WndProc must not run, hence the
    // return.
    delete this;
    return;
  }
  TCustomControl::WndProc(Message);
}

void TEyedropPanel::Paint() {
  TCanvas& Canvas = GetCanvas();
  Canvas.GetBrush().SetColor(clWindow);
  Canvas.FillRect(GetClientRect());
  TEyedropBar* Bar = GetEyedropBar();
  // The images belong to the eyedrop bar. Without the bar or its list the panel stays a plain
  // field that can still be clicked.
  if (Bar == nullptr || Bar->GetImages() == nullptr) return;
  TAdvImageList& Images = *Bar->GetImages();
  // Centring may give a negative offset: a 16 pixel image lands at 0 in a 17 pixel panel, but at
  // (13 - 16) / 2 = -1 in a combo box's 13 pixels, where its edges are cut off.
  Images.Draw(Canvas, (GetClientWidth() - Images.GetWidth()) / 2, (GetClientHeight() - Images.GetHeight()) / 2,
              FMode == ceEyedropper ? 2 : 5);
}

// --- TEyedropBar --------------------------------------------------------------------------

TEyedropBar::TEyedropBar(TComponent* Owner) : TCustomForm(Owner) {
  SetBorderStyle(bsNone);
  SetBorderIcons(TBorderIcons{});
  SetFormStyle(fsStayOnTop);
  SetPosition(poDesigned);
  FTimer = new TTimer(this);
  // A VCL timer starts enabled, so it is switched off until ShowFor has a control to watch.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(250);
  FTimer->SetOnTimer(TNotifyEvent(this, &TEyedropBar::TimerTick));
  FBevel = new TBevel(this);
  FBevel->SetShape(bsFrame);
  // One pixel above the form and one taller than it, so the frame's top edge falls outside and
  // only the left, right and bottom edges show.
  FBevel->SetBounds(0, -1, ScaleDpiValue(AnimCtrlsBarWidth, this), ScaleDpiValue(AnimCtrlsBarHeight + 1, this));
  FBevel->SetParent(this);
  // Must exist before MakeButton runs, which hands it to both buttons. This list holds nothing
  // else, so images 5 and 2 are used without the menu's base index.
  FImages = TAdvImageList::CreateFromResource(this, ScaleDpiValue(16, this), ScaleDpiValue(16, this), nullptr,
                                              "AnimationMenu", AnimCtrlsMenuMaskColor);
  const auto MakeButton = [this](int32_t Left, int32_t Image, const char* Hint) {
    auto* Button = new TAdvSpeedButton(this);
    Button->SetBounds(ScaleDpiValue(Left, this), 0, ScaleDpiValue(20, this), ScaleDpiValue(20, this));
    Button->SetImages(FImages);
    Button->SetImageIndex(Image);
    Button->SetHint(Hint);
    Button->SetShowHint(true);
    Button->OnClick = TNotifyEvent(this, &TEyedropBar::ButtonClick);
    Button->SetParent(this);
    return Button;
  };
  // Two 20 pixel buttons from 1 to 21 and from 21 to 41 leave one pixel free at each end of the
  // 42.
  FExploreButton = MakeButton(1, 5, "Explore|");
  FEyedropperButton = MakeButton(21, 2, "Eyedropper|");
}

void TEyedropBar::Construct() {
  TCustomForm::Construct();
  // The bar's size, once the construction has made the form's window.
  const TRect Bar = Rect(GetLeft(), GetTop(), GetLeft() + ScaleDpiValue(AnimCtrlsBarWidth, this),
                         GetTop() + ScaleDpiValue(AnimCtrlsBarHeight, this));
  if (HasFormWindow()) ObjectSetRectProp(GetWindowHandle(), prWindowBounds, Bar);
  SetBounds(Bar.Left, Bar.Top, Bar.Width(), Bar.Height());
}

TEyedropBar::~TEyedropBar() {
  // Otherwise the target would later send its removal notice to a bar that is gone.
  if (FTarget != nullptr) FTarget->RemoveFreeNotification(this);
}

// Needs a target: callers check FTarget first.
TRect TEyedropBar::TargetScreenRect() const {
  const TPoint P = FTarget->ClientToScreen(Point(0, 0));
  return Rect(P.X, P.Y, P.X + FTarget->GetWidth(), P.Y + FTarget->GetHeight());
}

int32_t TEyedropBar::BarTop() const {
  // The window's frame is where the bar is on the screen: the form's own
  // bounds follow its content view, which lies at (0, 0) of the window.
  return HasFormWindow() ? ObjectGetRectProp(GetWindowHandle(), prWindowBounds).Top : GetTop();
}

// For a target at (100, 200)-(300, 221) on the screen the bar goes to (258, 221)-(300, 242). Its
// top then equals the target's bottom, the equality TimerTick uses to see that the target has not
// moved.
void TEyedropBar::PlaceUnderTarget() {
  const TRect R = TargetScreenRect();
  const int32_t Width = ScaleDpiValue(AnimCtrlsBarWidth, this), Height = ScaleDpiValue(AnimCtrlsBarHeight, this);
  const TRect Bar = Rect(R.Right - Width, R.Bottom, R.Right, R.Bottom + Height);
  // Both are set because BarTop reads the window's frame when there is a window and the form's own
  // top when there is none.
  if (HasFormWindow()) ObjectSetRectProp(GetWindowHandle(), prWindowBounds, Bar);
  SetBounds(Bar.Left, Bar.Top, Bar.Width(), Bar.Height());
}

void TEyedropBar::ShowFor(TWinControl* Control) {
  // A repeated call for the same control does not restart the timer, so it cannot put off the
  // bar's appearance.
  if (Control == FTarget || GetComponentState().Contains(csDestroying)) return;
  if (FTarget != nullptr) FTarget->RemoveFreeNotification(this);
  FTarget = Control;
  // With a null Control the bar stays as it is until the next tick, which finds no target and lets
  // go.
  if (FTarget != nullptr) {
    FTarget->FreeNotification(this);
    PlaceUnderTarget();
  }
  // Off and on again starts a full interval, so quick moves of the focus keep the bar from
  // flashing up. A bar that is already visible moves to the new target at once.
  FTimer->SetEnabled(false);
  FTimer->SetEnabled(true);
}

void TEyedropBar::Hide() {
  if (FTarget != nullptr) FTarget->RemoveFreeNotification(this);
  FTarget = nullptr;
  FTimer->SetEnabled(false);
  if (GetVisible()) TCustomForm::Hide();
}

// The reasons to let go are tested before the window: a target that lost the focus is dropped even
// when its window is inactive.
TEyedropBarTick EyedropBarTickAction(bool HasTarget, bool TargetFocused, bool InPlace, bool WindowActive) {
  if (!HasTarget || !TargetFocused || !InPlace) return ebtLetGo;
  return WindowActive ? ebtShow : ebtHideForNow;
}

// Climbs to the topmost parent. If that is no form, or has no window yet, the answer is false, so
// the tick hides the bar but keeps the target.
bool TEyedropBar::TargetWindowActive() const {
  const TControl* Root = FTarget;
  while (Root->GetParent() != nullptr) Root = Root->GetParent();
  const auto* Form = dynamic_cast<const TCustomForm*>(Root);
  return Form != nullptr && Form->HasFormWindow() && ObjectGetBoolProp(Form->GetWindowHandle(), prWindowIsKey);
}

void TEyedropBar::TimerTick(TObject*) {
  const bool HasTarget = FTarget != nullptr;
  // The HasTarget tests must come first in each argument, since the calls behind them use FTarget.
  switch (EyedropBarTickAction(HasTarget, HasTarget && FTarget->Focused(),
                               HasTarget && TargetScreenRect().Bottom == BarTop(),
                               HasTarget && TargetWindowActive())) {
    case ebtLetGo:
      Hide();
      return;
    case ebtHideForNow:
      // The inherited Hide, not the bar's own: target and timer stay, so a later tick can show the
      // bar again.
      if (GetVisible()) TCustomForm::Hide();
      return;
    case ebtShow:
      break;
  }
  if (GetVisible()) return;
  // The window must exist before the lines below, which place it and set its activation only when
  // there is one.
  if (!HandleAllocated()) HandleNeeded();
  // Shown again after its window was inactive: the window manager need not
  // put the bar back where it was.
  PlaceUnderTarget();
  // The bar never takes the focus from the control it serves.
  if (HasFormWindow()) ObjectSetBoolProp(GetWindowHandle(), prWindowActivateOnShow, false);
  Show();
}

void TEyedropBar::ButtonClick(TObject* Sender) {
  if (auto* Control = dynamic_cast<IAnimationEyedropControl*>(FTarget)) {
    if (Sender == FExploreButton)
      Control->ToggleExplore();
    else
      Control->ToggleEyedropper();
  }
  // Last, because Hide clears FTarget, which the toggle above still needs.
  Hide();
}

void TEyedropBar::Notification(TComponent* Component, TOperation Operation) {
  TCustomForm::Notification(Component, Operation);
  if (Operation == opRemove && Component == FTarget) {
    // Cleared before Hide, so that Hide does not call RemoveFreeNotification on a component that
    // is being destroyed.
    FTarget = nullptr;
    Hide();
  }
}
