// The behaviour of forms: showing and hiding their windows, closing,
// releasing, modal runs, activation, the window's events and keys.
//
// Activation follows the framework's key-window changes. A tool window
// (style bit 0x20) may be key but is never the main window: its activation
// leaves the form active before it active, and its loss of the key state
// deactivates it alone. Any other form stays active until another such form
// is activated or it hides.

#include <algorithm>
#include <cmath>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/FormsToolbar.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// The form whose close query runs now.
TCustomForm* FormsFormCloseQueryForm = nullptr;

// Sets a flag for a scope and restores the former value.
class TFormsFormFlag {
public:
  explicit TFormsFormFlag(bool& Flag) : FFlag(Flag), FFormer(Flag) { Flag = true; }
  ~TFormsFormFlag() { FFlag = FFormer; }
  TFormsFormFlag(const TFormsFormFlag&) = delete;
  TFormsFormFlag& operator=(const TFormsFormFlag&) = delete;

private:
  bool& FFlag;
  bool FFormer;
};

// The menu shortcut word of a key: the key with 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt.
uint16_t FormsFormShortCut(uint16_t Key, TShiftState Shift) {
  uint16_t Word = Key & 0x1FFF;
  if (Shift.Contains(ssShift)) Word |= 0x2000;
  if (Shift.Contains(ssCtrl)) Word |= 0x4000;
  if (Shift.Contains(ssAlt)) Word |= 0x8000;
  return Word;
}

// Offers Message to the controls below Parent, depth first, until one
// answers non-zero.
bool FormsFormBroadcast(TWinControl* Parent, TMessage& Message) {
  for (int32_t I = 0; I < Parent->GetControlCount(); ++I) {
    TControl* Child = Parent->GetControl(I);
    Child->CallWindowProc(Message);
    if (Message.Result != 0) return true;
    if (auto* Windowed = dynamic_cast<TWinControl*>(Child); Windowed != nullptr && FormsFormBroadcast(Windowed, Message))
      return true;
  }
  return false;
}

// The framework's window state (prWindowState): 0 normal, 1 minimized,
// 2 full screen (the class library's maximized).
int32_t FormsFormWindowStateValue(TWindowState State) {
  return State == wsMinimized ? 1 : State == wsMaximized ? 2 : 0;
}

}  // namespace

// --- properties that go to the window

void TCustomForm::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  if (HasFormWindow()) ObjectSetStringProp(GetWindowHandle(), prWindowTitle, Value);
  // A listener may remove itself: the list is copied first.
  const std::vector<TNotifyEvent> Listeners = FCaptionListeners;
  for (const TNotifyEvent& Listener : Listeners)
    if (Listener) Listener(this);
}

void TCustomForm::AddCaptionListener(const TNotifyEvent& Listener) { FCaptionListeners.push_back(Listener); }

void TCustomForm::RemoveCaptionListener(const TNotifyEvent& Listener) {
  const auto It = std::find(FCaptionListeners.begin(), FCaptionListeners.end(), Listener);
  if (It != FCaptionListeners.end()) FCaptionListeners.erase(It);
}

void TCustomForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  if (HasFormWindow()) ObjectSetIntegerProp(GetWindowHandle(), prWindowState, FormsFormWindowStateValue(Value));
}

void TCustomForm::ReadWindowState(OVHandle Window) {
  const int32_t Value = ObjectGetIntegerProp(Window, prWindowState);
  FWindowState = wsNormal;
  for (const TWindowState State : {wsMinimized, wsMaximized})
    if (Value == FormsFormWindowStateValue(State)) FWindowState = State;
}

void TCustomForm::SetBorderWidth(int32_t Value) {
  Value = std::max(0, Value);
  if (Value == FBorderWidth) return;
  FBorderWidth = Value;
  Realign();
}

void TCustomForm::AlignControls(TControl* Control, TRect& R) {
  R.Left += FBorderWidth;
  R.Top += FBorderWidth;
  R.Right = std::max(R.Left, R.Right - FBorderWidth);
  R.Bottom = std::max(R.Top, R.Bottom - FBorderWidth);
  TLoadableWinControl::AlignControls(Control, R);
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (Value == FFormStyle) return;
  FFormStyle = Value;
  if (HasFormWindow()) ObjectSetBoolProp(GetWindowHandle(), prWindowStayOnTop, Value == fsStayOnTop);
  // The form changes band in the screen's list.
  if (Screen != nullptr) {
    Screen->RemoveForm(this);
    Screen->AddForm(this);
  }
}

void TCustomForm::SetPosition(TPosition Value) {
  FPosition = Value;
  FPositioned = false;
}

void TCustomForm::SetAlphaBlend(bool Value) {
  FAlphaBlend = Value;
  if (HasFormWindow()) ObjectSetIntegerProp(GetWindowHandle(), prWindowAlpha, FAlphaBlend ? FAlphaBlendValue : 255);
}

void TCustomForm::SetAlphaBlendValue(uint8_t Value) {
  FAlphaBlendValue = Value;
  if (HasFormWindow()) ObjectSetIntegerProp(GetWindowHandle(), prWindowAlpha, FAlphaBlend ? FAlphaBlendValue : 255);
}

void TCustomForm::ColorChanged() {
  TLoadableWinControl::ColorChanged();
  if (HasFormWindow()) ObjectSetIntegerProp(GetWindowHandle(), prWindowColor, static_cast<int32_t>(GetColor()));
}

// The form's bounds are its window's frame: a new client size changes the
// frame by the difference, measured on the window (frame and content at the
// same moment, also while a frame asked for is still on its way).
void TCustomForm::SetClientWidth(int32_t Value) {
  if (!HasFormWindow()) {
    SetWidth(Value);
    return;
  }
  const TRect Frame = ObjectGetRectProp(GetWindowHandle(), prWindowBounds);
  const TRect Client = ObjectGetRectProp(GetWindowHandle(), prWindowClientRect);
  SetWidth(Frame.Width() - Client.Width() + Value);
}

void TCustomForm::SetClientHeight(int32_t Value) {
  if (!HasFormWindow()) {
    SetHeight(Value);
    return;
  }
  const TRect Frame = ObjectGetRectProp(GetWindowHandle(), prWindowBounds);
  const TRect Client = ObjectGetRectProp(GetWindowHandle(), prWindowClientRect);
  SetHeight(Frame.Height() - Client.Height() + Value);
}

void TCustomForm::UpdateView() {
  TLoadableWinControl::UpdateView();
  // The content view of the form's window is always shown: the window's
  // visibility is the form's.
  if (HasFormWindow()) ObjectSetBoolProp(GetHandle(), prControlVisible, true);
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
  if (Value == FActiveControl) return;
  if (FActiveControl != nullptr && FActiveControl != FFocusedControl) FActiveControl->RemoveFreeNotification(this);
  FActiveControl = Value;
  if (Value == nullptr) return;
  Value->FreeNotification(this);
  if (FActive && Value->CanFocus()) Value->SetFocus();
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu != nullptr) FMenu->RemoveFreeNotification(this);
  FMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  UpdateMenuBar();
}

void TCustomForm::Notification(TComponent* Component, TOperation Operation) {
  TLoadableWinControl::Notification(Component, Operation);
  if (Operation != opRemove) return;
  if (Component == FActiveControl) FActiveControl = nullptr;
  if (Component == FFocusedControl) FFocusedControl = nullptr;
  if (Component == FMenu) {
    FMenu = nullptr;
    if (!FDestroying) UpdateMenuBar();
  }
}

bool TCustomForm::IsToolWindow() const {
  if (HasFormWindow()) return (ObjectGetIntegerProp(GetWindowHandle(), prWindowStyle) & OVWindowStyleTool) != 0;
  return FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin;
}

void TCustomForm::SetParent(TWinControl* Value) {
  if (Value != nullptr && GetParent() == nullptr && GetWindowHandle() != nullptr) {
    // Embedded: the form lets go of its window, whose content view (a
    // handle the form holds) outlives it and becomes a view of the parent.
    // The parent's view is made first, so that the form's view is moved,
    // not remade.
    Value->HandleNeeded();
    OVHandle Window = GetWindowHandle();
    ObjectSetBoolProp(Window, prWindowVisible, false);
    LoseActivation();
    AttachWindow(nullptr);
    if (HasNibWindow()) ReleaseNibWindow();
    if (FOwnWindow != nullptr) {
      OVHandle Own = FOwnWindow;
      FOwnWindow = nullptr;
      OVObjectDispose(Own);
    }
  }
  TLoadableWinControl::SetParent(Value);
  if (Value != nullptr && HandleAllocated()) ObjectSetBoolProp(GetHandle(), prControlVisible, GetVisible());
}

// --- showing and hiding

void TCustomForm::SetVisibleQuietly(bool Value) {
  const TFormsFormFlag Quiet(FQuietVisible);
  SetVisible(Value);
}

void TCustomForm::VisibleChanged() {
  if (!HasFormWindow()) {
    TLoadableWinControl::VisibleChanged();
    return;
  }
  // While the form is being built the window waits for the construction's
  // end; quiet changes only record the state.
  if (FQuietVisible || FFormState.Contains(fsCreating) || !FConstructed) return;
  if (GetVisible())
    ShowFormWindow();
  else
    HideFormWindow();
}

void TCustomForm::ApplyPosition() {
  if (FPositioned) return;
  FPositioned = true;
  OVHandle Window = GetWindowHandle();
  TRect Frame = ObjectGetRectProp(Window, prWindowBounds);
  TRect Area;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: {
      if (Screen == nullptr) return;
      const std::vector<TRect> Areas = Screen->GetWorkAreas();
      if (Areas.empty()) return;
      Area = Areas.front();
      break;
    }
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* Center = FPosition == poMainFormCenter && Application != nullptr
                                ? Application->GetMainForm()
                                : dynamic_cast<TCustomForm*>(GetOwner());
      if (Center == nullptr || Center == this || !Center->HasFormWindow()) return;
      Area = ObjectGetRectProp(Center->GetWindowHandle(), prWindowBounds);
      break;
    }
    default:
      return;
  }
  const int32_t Width = Frame.Width(), Height = Frame.Height();
  Frame.Left = Area.Left + (Area.Width() - Width) / 2;
  Frame.Top = Area.Top + (Area.Height() - Height) / 2;
  Frame.Right = Frame.Left + Width;
  Frame.Bottom = Frame.Top + Height;
  ObjectSetRectProp(Window, prWindowBounds, Frame);
}

void TCustomForm::ShowFormWindow() {
  OVHandle Window = GetWindowHandle();
  // Property 1016 false: shown without activation (the form active before
  // stays so); an exception of OnShow then goes to the exception display and
  // the window shows anyway.
  const bool Activate = ObjectGetBoolProp(Window, prWindowActivateOnShow);
  ApplyPosition();
  FFormState.Include(fsShowing);
  if (Activate) {
    try {
      DoShow();
    } catch (...) {
      FFormState.Exclude(fsShowing);
      SetVisibleQuietly(false);
      throw;
    }
  } else {
    try {
      DoShow();
    } catch (...) {
      ApplicationHandleException(this);
    }
  }
  FFormState.Exclude(fsShowing);
  // OnShow may have hidden the form again.
  if (!GetVisible()) return;
  FFormState.Include(fsVisible);
  ObjectSetBoolProp(Window, prWindowVisible, true);
  if (Activate) KeyGained();
}

void TCustomForm::HideFormWindow() {
  ObjectSetBoolProp(GetWindowHandle(), prWindowVisible, false);
  FFormState.Exclude(fsVisible);
  LoseActivation();
  DoHide();
}

void TCustomForm::SetCreatedVisible(bool Value) {
  if (FFormState.Contains(fsCreating))
    FNibVisible = Value;
  else
    SetVisible(Value);
}

void TCustomForm::Show() {
  const bool WasVisible = GetVisible();
  SetVisible(true);
  if (WasVisible) BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::BringToFront() {
  if (!HasFormWindow() || !GetVisible()) return;
  OVWindowSetZOrder(GetWindowHandle(), 1);
  KeyGained();
}

void TCustomForm::SetFocus() {
  if (!HasFormWindow()) {
    TLoadableWinControl::SetFocus();
    return;
  }
  if (!GetVisible() || !GetEnabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  BringToFront();
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

// --- activation

void TCustomForm::Activate() {
  if (FActiveControl != nullptr && FActiveControl->CanFocus()) FActiveControl->SetFocus();
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::KeyGained() {
  if (Screen == nullptr || FDestroying) return;
  const bool Tool = IsToolWindow();
  // A tool window deactivates other tool windows only.
  for (int32_t I = Screen->GetFormCount() - 1; I >= 0; --I) {
    if (I >= Screen->GetFormCount()) continue;  // a handler freed forms
    TCustomForm* Other = Screen->GetForm(I);
    if (Other != this && Other->FActive && (!Tool || Other->IsToolWindow())) Other->LoseActivation();
  }
  Screen->FormActivated(this);
  if (FActive) return;
  FActive = true;
  FFormState.Include(fsActivated);
  Activate();
}

void TCustomForm::KeyLost() {
  if (IsToolWindow()) LoseActivation();
}

void TCustomForm::LoseActivation() {
  if (!FActive) return;
  FActive = false;
  if (Screen != nullptr) Screen->FormDeactivated(this);
  Deactivate();
}

// --- closing and releasing

bool TCustomForm::CloseQuery() {
  TCustomForm* const Former = FormsFormCloseQueryForm;
  FormsFormCloseQueryForm = this;
  bool CanClose = true;
  try {
    if (OnCloseQuery) OnCloseQuery(this, CanClose);
  } catch (...) {
    FormsFormCloseQueryForm = Former;
    throw;
  }
  FormsFormCloseQueryForm = Former;
  return CanClose;
}

TCustomForm* GetCloseQueryForm() { return FormsFormCloseQueryForm; }

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Close() {
  // A Close from the form's own OnClose or OnCloseQuery does nothing more.
  if (FClosing) return;
  if (FFormState.Contains(fsModal)) {
    SetModalResult(mrCancel);
    return;
  }
  const TFormsFormFlag Closing(FClosing);
  if (!CloseQuery()) return;
  TCloseAction Action = caHide;
  DoClose(Action);
  if (Action == caNone) return;
  if (Application != nullptr && Application->GetMainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (Action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      Release();
      break;
    default:
      break;
  }
}

void TCustomForm::Release() {
  if (FReleasePosted) return;
  FReleasePosted = true;
  // Freed from the message loop, once the event that asked has returned.
  // A form without a view (no window server) is left to its owner.
  if (!HandleAllocated()) HandleNeeded();
  if (HandleAllocated()) PostMessageRecord(GetHandle(), CM_RELEASE, 0, 0);
}

void TCustomForm::ReleaseNow() {
  if (FFormState.Contains(fsModal)) {
    // The modal run on the stack still uses the form: it posts again.
    FReleaseAfterModal = true;
    return;
  }
  BeforeDestruction();
  delete this;
}

void TCustomForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_RELEASE:
      ReleaseNow();
      return;
    case CM_DIALOGKEY:
      TLoadableWinControl::WndProc(Message);
      if (Message.Result == 0) FormsFormBroadcast(this, Message);
      return;
    default:
      TLoadableWinControl::WndProc(Message);
  }
}

// --- modal runs

void TCustomForm::SetModalResult(TModalResult Value) {
  // Outside a modal run there is nothing to end.
  if (!FFormState.Contains(fsModal)) return;
  FModalResult = Value;
  if (Value != mrNone && HasFormWindow()) OVWindowClose(GetWindowHandle());
}

TModalResult TCustomForm::ShowModal() {
  if (GetVisible() || !GetEnabled() || FFormState.Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  HandleNeeded();
  if (!HasFormWindow()) throw EInvalidOperation("Cannot make a window modal without a window of its own");
  OVHandle Window = GetWindowHandle();
  OVHandle Parent = nullptr;
  if (Screen != nullptr)
    if (TCustomForm* Active = Screen->GetActiveForm(); Active != nullptr && Active != this && Active->HasFormWindow())
      Parent = Active->GetWindowHandle();
  const bool CentredByPosition = FPosition == poScreenCenter || FPosition == poDesktopCenter ||
                                 FPosition == poMainFormCenter || FPosition == poOwnerFormCenter;
  FModalResult = mrNone;
  FFormState.Include(fsModal);
  try {
    // OnShow, then the window shows in the framework's modal run.
    SetVisibleQuietly(true);
    ApplyPosition();
    FFormState.Include(fsShowing);
    DoShow();
    FFormState.Exclude(fsShowing);
    FFormState.Include(fsVisible);
    KeyGained();
    for (;;) {
      if (FModalResult == mrNone) {
        // A form centred by its position (ApplyPosition) keeps its place;
        // the others are centred on the active form, as sheets would be.
        if (CentredByPosition)
          OVWindowShowModalInPlace(Window, Parent);
        else
          OVWindowShowModal(Window, Parent);
      }
      // Hidden by other means than a modal result (Hide, the framework):
      // the run ends as a cancel.
      if (FModalResult == mrNone) FModalResult = mrCancel;
      if (Application != nullptr && Application->GetTerminated()) break;
      TCloseAction Action = caNone;
      if (CloseQuery()) {
        Action = caHide;
        DoClose(Action);
      }
      if (Action == caNone) {
        FModalResult = mrNone;
        continue;
      }
      if (Action == caFree) FReleaseAfterModal = true;
      break;
    }
  } catch (...) {
    FFormState.Exclude(fsShowing);
    FFormState.Exclude(fsModal);
    ObjectSetBoolProp(Window, prWindowVisible, false);
    SetVisibleQuietly(false);
    FFormState.Exclude(fsVisible);
    LoseActivation();
    throw;
  }
  FFormState.Exclude(fsModal);
  // A Hide during the run has said OnHide already.
  const bool WasVisible = GetVisible();
  ObjectSetBoolProp(Window, prWindowVisible, false);
  SetVisibleQuietly(false);
  FFormState.Exclude(fsVisible);
  LoseActivation();
  if (WasVisible) DoHide();
  const TModalResult Result = FModalResult;
  if (FReleaseAfterModal) {
    FReleaseAfterModal = false;
    FReleasePosted = false;
    Release();
  }
  return Result;
}

// --- the window's events

void TCustomForm::FormWindowEvent(TEventData& Event) {
  if (FDestroying) return;
  switch (Event.EventId) {
    case evWindowCloseQuery:
      // The form closes itself (or ends its modal run): the framework does
      // not close the window.
      Event.Result = 1;
      Close();
      return;
    case evWindowClose:
      // Closed by the framework (OVWindowClose outside a modal run).
      if (GetVisible() && !FFormState.Contains(fsModal)) {
        SetVisibleQuietly(false);
        FFormState.Exclude(fsVisible);
        LoseActivation();
        DoHide();
      }
      return;
    case evWindowKeyState:
      if (ObjectGetBoolProp(GetWindowHandle(), prWindowIsKey))
        KeyGained();
      else
        KeyLost();
      return;
    case evWindowState: {
      const TWindowState Former = FWindowState;
      ReadWindowState(GetWindowHandle());
      TWindowPos Pos;
      Pos.Flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_STATECHANGED;
      Perform(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&Pos));
      // Minimizing is the window manager's doing here: the form hears it as
      // the system command, after the state changed.
      if (FWindowState == wsMinimized && Former != wsMinimized && !FDestroying) Perform(WM_SYSCOMMAND, SC_MINIMIZE);
      return;
    }
    case evWindowResizing:
      if (Event.Data != nullptr) FormResizing(static_cast<double*>(Event.Data));
      return;
    case evWindowResizeStart:
      Perform(WM_ENTERSIZEMOVE);
      return;
    case evWindowResizeEnd:
      Perform(WM_EXITSIZEMOVE);
      return;
    case evWindowFullScreen:
      if (Event.Data != nullptr)
        Perform(CM_FULLSCREENTRANSITION, static_cast<WPARAM>(*static_cast<const int64_t*>(Event.Data)));
      return;
    case evWindowBackingChanged: {
      const auto Resolution = static_cast<WPARAM>(std::lround(96 * GetControlBackingScale(this)) & 0xFFFF);
      Perform(WM_DPICHANGED, Resolution | (Resolution << 16));
      return;
    }
    case evKeyDown:
      FormKeyDown(Event);
      return;
    case evWindowActiveControl:
      FocusMoved();
      return;
    case evWindowToolbarItem:
      if (Event.Data != nullptr) {
        const auto& Item = *static_cast<const OVToolbarItemData*>(Event.Data);
        FormToolbarItemEvent(this, Item.kind, GetCFStringText(Item.identifier), Item.index);
      }
      return;
    default:
      HandleWindowEvent(Event);
  }
}

int32_t TCustomForm::MouseActivate() {
  // The default handling leaves the answer at 1: only a handler refuses.
  TMessage Request{WM_CHILDACTIVATE, 0, 0, 1};
  CallWindowProc(Request);
  if (Request.Result == 0) return 3;
  TWindowPos Pos;
  Pos.Flags = SWP_NOMOVE | SWP_NOSIZE;
  Perform(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&Pos));
  if (Pos.Flags & SWP_NOACTIVATE) return 3;
  return TLoadableWinControl::MouseActivate();
}

void TCustomForm::FocusMoved() {
  OVHandle Active = nullptr;
  OVObjectGetProp(GetWindowHandle(), prWindowActiveControl, 0, &Active, sizeof(Active));
  auto* Now = dynamic_cast<TWinControl*>(FindControl(Active));
  if (Now == this || (Now != nullptr && !ContainsControl(Now))) Now = nullptr;
  if (Now == FFocusedControl) return;
  TWinControl* Former = FFocusedControl;
  // Recorded before the messages, so that their handlers see the new focus.
  FFocusedControl = Now;
  if (Now != nullptr) {
    Now->FreeNotification(this);
    if (FActiveControl != nullptr && FActiveControl != Now) FActiveControl->RemoveFreeNotification(this);
    FActiveControl = Now;
  }
  if (Former != nullptr && Former != FActiveControl) Former->RemoveFreeNotification(this);
  if (Former != nullptr) Former->Perform(CM_EXIT);
  // The former control's exit handling may have freed or moved the new one.
  if (Now != nullptr && FFocusedControl == Now) Now->Perform(CM_ENTER);
}

void TCustomForm::FormResizing(double* Proposal) {
  // The proposal is a frame, as the form's bounds are.
  int32_t Width = static_cast<int32_t>(std::lround(Proposal[2]));
  int32_t Height = static_cast<int32_t>(std::lround(Proposal[3]));
  if (!CheckNewSize(Width, Height)) {
    Width = GetWidth();
    Height = GetHeight();
  }
  Proposal[2] = Width;
  Proposal[3] = Height;
}

void TCustomForm::FormKeyDown(TEventData& Event) {
  if (Event.Data == nullptr) return;
  OVKeyEvent Key = *static_cast<const OVKeyEvent*>(Event.Data);
  const TShiftState Shift = ShiftBitsToShiftState(Key.shiftState);
  auto VirtualKey = static_cast<uint16_t>(Key.virtualKey);
  if (VirtualKey != 0 && IsShortCut(FormsFormShortCut(VirtualKey, Shift))) {
    Event.Result = 1;
    return;
  }
  // KeyPreview: the form's OnKeyDown first, unless the form itself has the
  // focus (its own key handling runs then); it may clear the key.
  if (FKeyPreview && VirtualKey != 0) {
    OVHandle Active = nullptr;
    OVObjectGetProp(GetWindowHandle(), prWindowActiveControl, 0, &Active, sizeof(Active));
    TControl* Focused = FindControl(Active);
    if (Focused != nullptr && Focused != this && ContainsControl(Focused)) {
      KeyDown(VirtualKey, Shift);
      if (VirtualKey == 0) {
        Event.Result = 1;
        return;
      }
      Key.virtualKey = VirtualKey;
    }
  }
  TEventData Passed(&Key, Event.EventId, Event.Sender);
  HandleWindowEvent(Passed);
  Event.Result = Passed.Result;
  if (Event.Result != 0 || FDestroying) return;
  // Return and Escape that no control took: the default or cancel button.
  if (VirtualKey == VK_RETURN || VirtualKey == VK_ESCAPE) {
    if (Perform(CM_DIALOGKEY, VirtualKey, 0) != 0) Event.Result = 1;
  }
}

bool TCustomForm::IsShortCut(uint16_t ShortCut) {
  bool Handled = false;
  if (OnShortCut) OnShortCut(ShortCut, Handled);
  if (!Handled && FMenu != nullptr) Handled = FMenu->IsShortCut(ShortCut);
  return Handled;
}

TCustomForm* GetParentForm(TControl* Control) {
  while (Control != nullptr && dynamic_cast<TCustomForm*>(Control) == nullptr) Control = Control->GetParent();
  return static_cast<TCustomForm*>(Control);
}
