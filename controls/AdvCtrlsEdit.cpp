// The text-entry controls of the control set (controls/AdvCtrlsEdit.h).

#include "controls/AdvCtrlsEdit.h"

#include "Cocoa/OVControlExport.h"
#include "platform/vcl/MessagesInput.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StdCtrlsText.h"

namespace {

// Opens Handler's menu for Control at the request's screen point, or at
// (4, 4) of the control for a request from the keyboard ((-1, -1)).
void AdvEditPopup(TControl* Control, TAdvPopupMenuHandler* Handler, LPARAM L) {
  TPoint P = LParamToPoint(L);
  if (P.X == -1 && P.Y == -1) P = Control->ClientToScreen(Point(4, 4));
  Handler->PopupFor(Control, P.X, P.Y);
}

void AdvEditClipboardChanged() {
  if (IAdvClipboardManager* Manager = AdvClipboardManager()) Manager->CheckClipboard();
}

// --- the module's input delay timer

// Whether the shared timer counts for Tick now. A control that scheduled a
// commit loses the timer to a newer change of another control; it then
// owns nothing any more, whatever it scheduled before.
bool AdvInputOwns(const TNotifyEvent& Tick) {
  TTimer* Timer = InputDelayTimer();
  return Timer != nullptr && Timer->GetOnTimer() == Tick;
}

// The timer restarted for Tick: Interval milliseconds from now.
void AdvInputSchedule(const TNotifyEvent& Tick, int32_t Interval) {
  TTimer* Timer = InputDelayTimer();
  // Without the module's timer (not started) only Return and leaving commit.
  if (Timer == nullptr) return;
  Timer->SetEnabled(false);
  Timer->SetInterval(static_cast<uint32_t>(Interval));
  Timer->SetOnTimer(Tick);
  Timer->SetEnabled(true);
}

// Stops the timer and clears its handler when Tick owns it.
void AdvInputRelease(const TNotifyEvent& Tick) {
  if (!AdvInputOwns(Tick)) return;
  TTimer* Timer = InputDelayTimer();
  Timer->SetEnabled(false);
  Timer->SetOnTimer(TNotifyEvent());
}

}  // namespace

// --- TAdvEditControl ---------------------------------------------------------------------

template <class TBase>
void TAdvEditControl<TBase>::SetDefaultColor(bool Value) {
  if (Value == FDefaultColor) return;
  FDefaultColor = Value;
  this->Perform(CM_COLORCHANGED);
}

template <class TBase>
TColor TAdvEditControl<TBase>::GetBackgroundColor() const {
  return FDefaultColor ? DefaultBackground() : this->GetColor();
}

template <class TBase>
TColor TAdvEditControl<TBase>::DefaultBackground() const {
  return clWindow;
}

template <class TBase>
void TAdvEditControl<TBase>::ApplyBackground() {
  if (this->HandleAllocated())
    ObjectSetIntegerProp(this->GetHandle(), prEditColor, ColorToRGB(GetBackgroundColor()));
}

template <class TBase>
void TAdvEditControl<TBase>::UpdateView() {
  TBase::UpdateView();
  ApplyBackground();
}

template <class TBase>
void TAdvEditControl<TBase>::BindToView() {
  TBase::BindToView();
  ApplyBackground();
}

template <class TBase>
void TAdvEditControl<TBase>::EnabledChanged() {
  TBase::EnabledChanged();
  if (FDefaultColor) this->Perform(CM_COLORCHANGED);
}

template <class TBase>
void TAdvEditControl<TBase>::WndProc(TMessage& Message) {
  TBase::WndProc(Message);
  if (Message.Msg == CM_COLORCHANGED) ApplyBackground();
}

// --- TAdvTextEdit ------------------------------------------------------------------------

template <class TBase>
TAdvTextEdit<TBase>::TAdvTextEdit(TComponent* Owner) : TAdvEditControl<TBase>(Owner) {
  this->SetDoubleBuffered(true);
}

template <class TBase>
TColor TAdvTextEdit<TBase>::DefaultBackground() const {
  return this->GetReadOnly() ? clBtnFace : clWindow;
}

template <class TBase>
void TAdvTextEdit<TBase>::SetReadOnly(bool Value) {
  TBase::SetReadOnly(Value);
  this->ApplyBackground();
}

template <class TBase>
void TAdvTextEdit<TBase>::CutToClipboard() {
  TBase::CutToClipboard();
  AdvEditClipboardChanged();
}

template <class TBase>
void TAdvTextEdit<TBase>::CopyToClipboard() {
  TBase::CopyToClipboard();
  AdvEditClipboardChanged();
}

template <class TBase>
int32_t TAdvTextEdit<TBase>::EditTextLength() const {
  return StdCtrlsCharCount(this->GetText());
}

template <class TBase>
TAdvPopupMenuHandler* TAdvTextEdit<TBase>::ContextMenuHandler() {
  return SharedPopupMenuHandler();
}

template <class TBase>
void TAdvTextEdit<TBase>::KeyDown(uint16_t& Key, TShiftState Shift) {
  TBase::KeyDown(Key, Shift);
  // The keyboard's cut and copy go through the operations above, so that
  // the clipboard manager hears of them; the key is taken.
  if (!Shift.Contains(ssCtrl) || Shift.Contains(ssShift) || Shift.Contains(ssAlt)) return;
  if (Key == 'C') {
    CopyToClipboard();
    Key = 0;
  } else if (Key == 'X') {
    CutToClipboard();
    Key = 0;
  }
}

template <class TBase>
void TAdvTextEdit<TBase>::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CONTEXTMENU && this->GetPopupMenu() == nullptr) {
    if (TAdvPopupMenuHandler* Handler = ContextMenuHandler()) {
      AdvEditPopup(this, Handler, Message.LParam);
      Message.Result = 1;
      return;
    }
  }
  TAdvEditControl<TBase>::WndProc(Message);
}

// --- TAdvInputControl --------------------------------------------------------------------

template <class TBase>
TAdvInputControl<TBase>::~TAdvInputControl() {
  CancelScheduledInput();
}

template <class TBase>
void TAdvInputControl<TBase>::SetTextQuiet(const std::string& Value) {
  FQuiet = true;
  try {
    this->SetText(Value);
  } catch (...) {
    FQuiet = false;
    throw;
  }
  FQuiet = false;
}

template <class TBase>
void TAdvInputControl<TBase>::DoInput() {
  if (OnInput) OnInput(this);
}

template <class TBase>
TAdvPopupMenuHandler* TAdvInputControl<TBase>::GetPopupMenuHandler() {
  return SharedPopupMenuHandler();
}

template <class TBase>
bool TAdvInputControl<TBase>::DoValidate() {
  bool IsValid = true;
  if (OnValidate) OnValidate(this, IsValid);
  return IsValid;
}

template <class TBase>
void TAdvInputControl<TBase>::CancelScheduledInput() {
  AdvInputRelease(TickMethod());
}

template <class TBase>
void TAdvInputControl<TBase>::CommitInput() {
  // A commit scheduled for an earlier state of the text would only repeat
  // this one.
  CancelScheduledInput();
  FLastText = this->GetText();
  DoInput();
}

template <class TBase>
void TAdvInputControl<TBase>::AcceptOrRevert() {
  if (!DoValidate()) SetTextQuiet(FLastText);
  CommitInput();
}

template <class TBase>
void TAdvInputControl<TBase>::InputChanged() {
  if (!HasInputFocus() || FDelay < 0 || FQuiet || !DoValidate()) return;
  if (FDelay == 0)
    CommitInput();
  else
    AdvInputSchedule(TickMethod(), FDelay);
}

template <class TBase>
void TAdvInputControl<TBase>::InputTimerTick(TObject*) {
  CancelScheduledInput();
  if (DoValidate()) CommitInput();
}

template <class TBase>
void TAdvInputControl<TBase>::TextSetByProgram() {
  // What the user typed before is gone, and so is its scheduled commit.
  FLastText = this->GetText();
  CancelScheduledInput();
}

template <class TBase>
void TAdvInputControl<TBase>::KeyDown(uint16_t& Key, TShiftState Shift) {
  TBase::KeyDown(Key, Shift);
  if (Key != VK_RETURN) return;
  AcceptOrRevert();
  this->EditSelectAll();
}

template <class TBase>
void TAdvInputControl<TBase>::DoEnter() {
  FEntered = true;
  TBase::DoEnter();
  FocusEntered();
}

template <class TBase>
void TAdvInputControl<TBase>::DoExit() {
  FEntered = false;
  try {
    if (this->GetText() != FLastText) AcceptOrRevert();
  } catch (...) {
    TBase::DoExit();
    throw;
  }
  TBase::DoExit();
}

template <class TBase>
void TAdvInputControl<TBase>::WndProc(TMessage& Message) {
  // Without a help text the class library's handling answers.
  if (Message.Msg == WM_HELP && AdvHelpRequestWithText(this, Message)) return;
  TBase::WndProc(Message);
  if (Message.Msg == CM_TEXTCHANGED) TextSetByProgram();
}

template class TAdvEditControl<TEdit>;
template class TAdvEditControl<TMemo>;
template class TAdvEditControl<TComboBox>;
template class TAdvTextEdit<TEdit>;
template class TAdvTextEdit<TMemo>;
template class TAdvInputControl<TAdvTextEdit<TEdit>>;
template class TAdvInputControl<TAdvEditControl<TComboBox>>;

// --- TAdvEdit ----------------------------------------------------------------------------

void TAdvEdit::Change() {
  // A text from the program clears Modified before its change is reported;
  // every change by the user (typing, a paste, an undo) sets it.
  const bool ByUser = GetModified();
  TAdvInputControl::Change();
  if (ByUser) InputChanged();
}

void TAdvEdit::Loaded() {
  TAdvInputControl::Loaded();
  ApplyBackground();
}

// --- TAdvComboBox ------------------------------------------------------------------------

TAdvComboBox::TAdvComboBox(TComponent* Owner) : TAdvInputControl(Owner) { SetAutoComplete(false); }

void TAdvComboBox::SetDropDownOwnerDraw(bool Value) {
  if (Value == FDropDownOwnerDraw) return;
  FDropDownOwnerDraw = Value;
  if (!HandleAllocated()) return;
  DestroyHandle();
  if (GetParent() != nullptr && GetParent()->HandleAllocated()) HandleNeeded();
}

void TAdvComboBox::SetItemIndex(int32_t Value) {
  TAdvInputControl::SetItemIndex(Value);
  TextSetByProgram();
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

void TAdvComboBox::Change() {
  TAdvInputControl::Change();
  // An earlier scheduled commit of this box is cancelled at once.
  CancelScheduledInput();
  InputChanged();
}

void TAdvComboBox::InputTimerTick(TObject*) { CommitInput(); }

void TAdvComboBox::Click() {
  TAdvInputControl::Click();
  // Without a delay a choice is the input; with one, the change does it.
  if (GetDelay() < 0) CommitInput();
}

void TAdvComboBox::DropDown() {
  TAdvInputControl::DropDown();
  if (OnDroppingDown) OnDroppingDown(this);
}

void TAdvComboBox::WndProc(TMessage& Message) {
  if (Message.Msg == WM_LBUTTONDOWN && OnDroppingDown) OnDroppingDown(this);
  TAdvInputControl::WndProc(Message);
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
