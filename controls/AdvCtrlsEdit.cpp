// The text-entry controls of the control set (controls/AdvCtrlsEdit.h).

#include "controls/AdvCtrlsEdit.h"

#include "Cocoa/OVControlExport.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StdCtrlsText.h"

namespace {

// A context request's screen point; (-1, -1) comes from the keyboard.
TPoint AdvEditRequestPoint(LPARAM L) {
  return Point(static_cast<int16_t>(L & 0xFFFF), static_cast<int16_t>((static_cast<uint64_t>(L) >> 16) & 0xFFFF));
}

// Opens Handler's menu for Control at the request's point, or at (4, 4) of
// the control for a request from the keyboard.
void AdvEditPopup(TControl* Control, TAdvPopupMenuHandler* Handler, LPARAM L) {
  TPoint P = AdvEditRequestPoint(L);
  if (P.X == -1 && P.Y == -1) P = Control->ClientToScreen(Point(4, 4));
  Handler->PopupFor(Control, P.X, P.Y);
}

void AdvEditClipboardChanged() {
  if (IAdvClipboardManager* Manager = AdvClipboardManager()) Manager->CheckClipboard();
}

// Writes the background colour into an edit or text view (a combo box's
// field takes it too).
void AdvEditApplyBackground(TWinControl* Control, TColor Color) {
  if (Control->HandleAllocated()) ObjectSetIntegerProp(Control->GetHandle(), prEditColor, ColorToRGB(Color));
}

TColor AdvEditDefaultBackground(bool ReadOnly) { return ReadOnly ? clBtnFace : clWindow; }

// The keyboard's cut and copy (Ctrl+X, Ctrl+C) go through the control's own
// operations, so that the clipboard manager hears of them; the key is taken.
template <class T>
void AdvEditClipboardKeys(T& Control, uint16_t& Key, TShiftState Shift) {
  if (!Shift.Contains(ssCtrl) || Shift.Contains(ssShift) || Shift.Contains(ssAlt)) return;
  if (Key == 'C') {
    Control.CopyToClipboard();
    Key = 0;
  } else if (Key == 'X') {
    Control.CutToClipboard();
    Key = 0;
  }
}

}  // namespace

// --- TAdvInputState ----------------------------------------------------------------------

bool TAdvInputState::Owns(const TNotifyEvent& Tick) {
  TTimer* Timer = InputDelayTimer();
  return Timer != nullptr && Timer->GetOnTimer() == Tick;
}

void TAdvInputState::Schedule(const TNotifyEvent& Tick, int32_t Interval) {
  TTimer* Timer = InputDelayTimer();
  // Without the module's timer (not started) only Return and leaving commit.
  if (Timer == nullptr) return;
  Timer->SetEnabled(false);
  Timer->SetInterval(static_cast<uint32_t>(Interval));
  Timer->SetOnTimer(Tick);
  Timer->SetEnabled(true);
}

void TAdvInputState::Release(const TNotifyEvent& Tick) {
  if (!Owns(Tick)) return;
  TTimer* Timer = InputDelayTimer();
  Timer->SetEnabled(false);
  Timer->SetOnTimer(TNotifyEvent());
}

// --- TAdvEdit -------------------------------------------------------------------------------

TAdvEdit::TAdvEdit(TComponent* Owner) : TEdit(Owner) { SetDoubleBuffered(true); }

TAdvEdit::~TAdvEdit() { TAdvInputState::Release(TickMethod()); }

void TAdvEdit::SetDefaultColor(bool Value) {
  if (Value == FDefaultColor) return;
  FDefaultColor = Value;
  Perform(CM_COLORCHANGED);
}

TColor TAdvEdit::GetBackgroundColor() const {
  return FDefaultColor ? AdvEditDefaultBackground(GetReadOnly()) : GetColor();
}

void TAdvEdit::ApplyBackground() { AdvEditApplyBackground(this, GetBackgroundColor()); }

void TAdvEdit::SetReadOnly(bool Value) {
  TEdit::SetReadOnly(Value);
  ApplyBackground();
}

void TAdvEdit::UpdateView() {
  TEdit::UpdateView();
  ApplyBackground();
}

void TAdvEdit::BindToView() {
  TEdit::BindToView();
  ApplyBackground();
}

void TAdvEdit::Loaded() {
  TEdit::Loaded();
  ApplyBackground();
}

void TAdvEdit::EnabledChanged() {
  TEdit::EnabledChanged();
  if (FDefaultColor) Perform(CM_COLORCHANGED);
}

void TAdvEdit::SetTextQuiet(const std::string& Value) {
  FInput.Quiet = true;
  try {
    SetText(Value);
  } catch (...) {
    FInput.Quiet = false;
    throw;
  }
  FInput.Quiet = false;
}

void TAdvEdit::CutToClipboard() {
  TEdit::CutToClipboard();
  AdvEditClipboardChanged();
}

void TAdvEdit::CopyToClipboard() {
  TEdit::CopyToClipboard();
  AdvEditClipboardChanged();
}

int32_t TAdvEdit::EditTextLength() const { return StdCtrlsCharCount(GetText()); }

void TAdvEdit::DoInput() {
  if (OnInput) OnInput(this);
}

TAdvPopupMenuHandler* TAdvEdit::GetPopupMenuHandler() { return SharedPopupMenuHandler(); }

bool TAdvEdit::DoValidate() {
  bool IsValid = true;
  if (OnValidate) OnValidate(this, IsValid);
  return IsValid;
}

void TAdvEdit::CommitInput() {
  // A commit scheduled for an earlier state of the text would only repeat
  // this one.
  TAdvInputState::Release(TickMethod());
  FInput.LastText = GetText();
  DoInput();
}

void TAdvEdit::AcceptOrRevert() {
  if (!DoValidate()) SetTextQuiet(FInput.LastText);
  CommitInput();
}

void TAdvEdit::Change() {
  // A text from the program clears Modified before its change is reported;
  // every change by the user (typing, a paste, an undo) sets it.
  const bool ByUser = GetModified();
  TEdit::Change();
  if (!ByUser || !HasInputFocus() || FInput.Delay < 0 || FInput.Quiet || !DoValidate()) return;
  if (FInput.Delay == 0)
    CommitInput();
  else
    TAdvInputState::Schedule(TickMethod(), FInput.Delay);
}

void TAdvEdit::InputTimerTick(TObject*) {
  TAdvInputState::Release(TickMethod());
  if (DoValidate()) CommitInput();
}

void TAdvEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  TEdit::KeyDown(Key, Shift);
  AdvEditClipboardKeys(*this, Key, Shift);
  if (Key != VK_RETURN) return;
  AcceptOrRevert();
  SelectAll();
}

void TAdvEdit::DoEnter() {
  FInput.Entered = true;
  TEdit::DoEnter();
  FocusEntered();
}

void TAdvEdit::DoExit() {
  FInput.Entered = false;
  try {
    if (GetText() != FInput.LastText) AcceptOrRevert();
  } catch (...) {
    TEdit::DoExit();
    throw;
  }
  TEdit::DoExit();
}

void TAdvEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_HELP:
      // Without a help text the class library's handling answers.
      if (AdvHelpRequestWithText(this, Message)) return;
      break;
    case WM_CONTEXTMENU:
      if (GetPopupMenu() == nullptr) {
        if (TAdvPopupMenuHandler* Handler = GetPopupMenuHandler()) {
          AdvEditPopup(this, Handler, Message.LParam);
          Message.Result = 1;
          return;
        }
      }
      break;
    default:
      break;
  }
  TEdit::WndProc(Message);
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      // The program's text: what the user typed before is gone, and so is
      // its scheduled commit.
      FInput.LastText = GetText();
      TAdvInputState::Release(TickMethod());
      break;
    case CM_COLORCHANGED:
      ApplyBackground();
      break;
    default:
      break;
  }
}

// --- TAdvMemo -------------------------------------------------------------------------------

TAdvMemo::TAdvMemo(TComponent* Owner) : TMemo(Owner) { SetDoubleBuffered(true); }

void TAdvMemo::SetDefaultColor(bool Value) {
  if (Value == FDefaultColor) return;
  FDefaultColor = Value;
  Perform(CM_COLORCHANGED);
}

TColor TAdvMemo::GetBackgroundColor() const {
  return FDefaultColor ? AdvEditDefaultBackground(GetReadOnly()) : GetColor();
}

void TAdvMemo::ApplyBackground() { AdvEditApplyBackground(this, GetBackgroundColor()); }

void TAdvMemo::SetReadOnly(bool Value) {
  TMemo::SetReadOnly(Value);
  ApplyBackground();
}

void TAdvMemo::UpdateView() {
  TMemo::UpdateView();
  ApplyBackground();
}

void TAdvMemo::BindToView() {
  TMemo::BindToView();
  ApplyBackground();
}

void TAdvMemo::EnabledChanged() {
  TMemo::EnabledChanged();
  if (FDefaultColor) Perform(CM_COLORCHANGED);
}

void TAdvMemo::CutToClipboard() {
  TMemo::CutToClipboard();
  AdvEditClipboardChanged();
}

void TAdvMemo::CopyToClipboard() {
  TMemo::CopyToClipboard();
  AdvEditClipboardChanged();
}

int32_t TAdvMemo::EditTextLength() const { return StdCtrlsCharCount(GetText()); }

void TAdvMemo::KeyDown(uint16_t& Key, TShiftState Shift) {
  TMemo::KeyDown(Key, Shift);
  AdvEditClipboardKeys(*this, Key, Shift);
}

void TAdvMemo::WndProc(TMessage& Message) {
  // The memo always uses the shared menu.
  if (Message.Msg == WM_CONTEXTMENU && GetPopupMenu() == nullptr) {
    if (TAdvPopupMenuHandler* Handler = SharedPopupMenuHandler()) {
      AdvEditPopup(this, Handler, Message.LParam);
      Message.Result = 1;
      return;
    }
  }
  TMemo::WndProc(Message);
  if (Message.Msg == CM_COLORCHANGED) ApplyBackground();
}

// --- TAdvComboBox ------------------------------------------------------------------------

TAdvComboBox::TAdvComboBox(TComponent* Owner) : TComboBox(Owner) { SetAutoComplete(false); }

TAdvComboBox::~TAdvComboBox() { TAdvInputState::Release(TickMethod()); }

void TAdvComboBox::SetDefaultColor(bool Value) {
  if (Value == FDefaultColor) return;
  FDefaultColor = Value;
  Perform(CM_COLORCHANGED);
}

TColor TAdvComboBox::GetBackgroundColor() const { return FDefaultColor ? clWindow : GetColor(); }

void TAdvComboBox::ApplyBackground() { AdvEditApplyBackground(this, GetBackgroundColor()); }

void TAdvComboBox::UpdateView() {
  TComboBox::UpdateView();
  ApplyBackground();
}

void TAdvComboBox::BindToView() {
  TComboBox::BindToView();
  ApplyBackground();
}

void TAdvComboBox::EnabledChanged() {
  TComboBox::EnabledChanged();
  if (FDefaultColor) Perform(CM_COLORCHANGED);
}

void TAdvComboBox::SetDropDownOwnerDraw(bool Value) {
  if (Value == FDropDownOwnerDraw) return;
  FDropDownOwnerDraw = Value;
  if (!HandleAllocated()) return;
  DestroyHandle();
  if (GetParent() != nullptr && GetParent()->HandleAllocated()) HandleNeeded();
}

void TAdvComboBox::SetTextQuiet(const std::string& Value) {
  FInput.Quiet = true;
  try {
    SetText(Value);
  } catch (...) {
    FInput.Quiet = false;
    throw;
  }
  FInput.Quiet = false;
}

void TAdvComboBox::SetItemIndex(int32_t Value) {
  TComboBox::SetItemIndex(Value);
  FInput.LastText = GetText();
  TAdvInputState::Release(TickMethod());
}

std::string TAdvComboBox::EditSelText() const {
  if (!IsEditable() || !HandleAllocated()) return std::string();
  OVEditSelection Selection{};
  OVObjectGetProp(GetHandle(), prEditSelection, 0, &Selection, sizeof(Selection));
  return StdCtrlsSubText(GetText(), static_cast<int32_t>(Selection.start), static_cast<int32_t>(Selection.length));
}

int32_t TAdvComboBox::EditSelLength() const { return StdCtrlsCharCount(EditSelText()); }

int32_t TAdvComboBox::EditTextLength() const { return StdCtrlsCharCount(GetText()); }

void TAdvComboBox::EditCut() { AdvEditClipboardChanged(); }

void TAdvComboBox::EditCopy() { AdvEditClipboardChanged(); }

void TAdvComboBox::DoInput() {
  if (OnInput) OnInput(this);
}

TAdvPopupMenuHandler* TAdvComboBox::GetPopupMenuHandler() { return SharedPopupMenuHandler(); }

bool TAdvComboBox::DoValidate() {
  bool IsValid = true;
  if (OnValidate) OnValidate(this, IsValid);
  return IsValid;
}

void TAdvComboBox::CommitInput() {
  // A commit scheduled for an earlier state of the text would only repeat
  // this one.
  TAdvInputState::Release(TickMethod());
  FInput.LastText = GetText();
  DoInput();
}

void TAdvComboBox::AcceptOrRevert() {
  if (!DoValidate()) SetTextQuiet(FInput.LastText);
  CommitInput();
}

void TAdvComboBox::Change() {
  TComboBox::Change();
  // An earlier scheduled commit of this box is cancelled at once.
  TAdvInputState::Release(TickMethod());
  if (!HasInputFocus() || FInput.Delay < 0 || FInput.Quiet || !DoValidate()) return;
  if (FInput.Delay == 0)
    CommitInput();
  else
    TAdvInputState::Schedule(TickMethod(), FInput.Delay);
}

void TAdvComboBox::InputTimerTick(TObject*) { CommitInput(); }

void TAdvComboBox::Click() {
  TComboBox::Click();
  // Without a delay a choice is the input; with one, the change does it.
  if (FInput.Delay < 0) CommitInput();
}

void TAdvComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  TComboBox::KeyDown(Key, Shift);
  if (Key != VK_RETURN) return;
  AcceptOrRevert();
  SelectAll();
}

void TAdvComboBox::DropDown() {
  TComboBox::DropDown();
  if (OnDroppingDown) OnDroppingDown(this);
}

void TAdvComboBox::DoEnter() {
  FInput.Entered = true;
  TComboBox::DoEnter();
  FocusEntered();
}

void TAdvComboBox::DoExit() {
  FInput.Entered = false;
  try {
    if (GetText() != FInput.LastText) AcceptOrRevert();
  } catch (...) {
    TComboBox::DoExit();
    throw;
  }
  TComboBox::DoExit();
}

void TAdvComboBox::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HELP && AdvHelpRequestWithText(this, Message)) return;
  if (Message.Msg == WM_LBUTTONDOWN && OnDroppingDown) OnDroppingDown(this);
  TComboBox::WndProc(Message);
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      FInput.LastText = GetText();
      TAdvInputState::Release(TickMethod());
      break;
    case CM_COLORCHANGED:
      ApplyBackground();
      break;
    default:
      break;
  }
}

// --- registration ------------------------------------------------------------------------

void RegisterAdvEditClasses() {
  // Once: a second registration would list the properties twice.
  if (GetClassInfo(typeid(TAdvEdit)) != nullptr) return;
  RegisterClassInfo<TAdvEdit, TEdit>("TAdvEdit")
      .AddProperty("DefaultColor", &TAdvEdit::GetDefaultColor, &TAdvEdit::SetDefaultColor)
      .AddProperty("Delay", &TAdvEdit::GetDelay, &TAdvEdit::SetDelay)
      .AddProperty<TAdvEdit, std::string, const std::string&>("HelpText", &TAdvEdit::GetHelpText,
                                                              &TAdvEdit::SetHelpText)
      .AddProperty<TAdvEdit, bool, bool>("ReadOnly", &TAdvEdit::GetReadOnly, &TAdvEdit::SetReadOnly);
  RegisterClassInfo<TAdvMemo, TMemo>("TAdvMemo")
      .AddProperty("DefaultColor", &TAdvMemo::GetDefaultColor, &TAdvMemo::SetDefaultColor)
      .AddProperty<TAdvMemo, bool, bool>("ReadOnly", &TAdvMemo::GetReadOnly, &TAdvMemo::SetReadOnly);
  RegisterClassInfo<TAdvComboBox, TComboBox>("TAdvComboBox")
      .AddProperty("DefaultColor", &TAdvComboBox::GetDefaultColor, &TAdvComboBox::SetDefaultColor)
      .AddProperty("Delay", &TAdvComboBox::GetDelay, &TAdvComboBox::SetDelay)
      .AddProperty<TAdvComboBox, std::string, const std::string&>("HelpText", &TAdvComboBox::GetHelpText,
                                                                  &TAdvComboBox::SetHelpText)
      .AddProperty("DropDownOwnerDraw", &TAdvComboBox::GetDropDownOwnerDraw, &TAdvComboBox::SetDropDownOwnerDraw)
      .AddProperty<TAdvComboBox, int32_t, int32_t>("ItemIndex", &TAdvComboBox::GetItemIndex,
                                                   &TAdvComboBox::SetItemIndex);
}
