/*
 * Implements the label, button, check box, radio button and group box on top of native views. Each
 * control keeps its values in fields: a setter usually returns at once when nothing changes, else
 * stores the field and passes it on to the view if there is one. UpdateView writes the fields to
 * the view, while BindToView goes the other way and takes the starting values from a view that
 * already has them. A user's click on a check box or radio button arrives in ActionEvent and goes
 * through the same setters as a change by the program, so both end in Click unless clicks are
 * disabled.
 */
#include "platform/vcl/StdCtrls.h"

#include "Cocoa/OVControlExport.h"
#include "platform/vcl/Forms.h"

// --- accelerator characters ------------------------------------------------------------

char GetHotkeyChar(const std::string& Caption) {
  // Stopping one short of the end keeps Caption[I + 1] valid: an empty caption or a lone trailing
  // ampersand gives 0.
  for (size_t I = 0; I + 1 < Caption.size(); ++I) {
    if (Caption[I] != '&') continue;
    if (Caption[I + 1] == '&') {
      // A doubled ampersand is skipped as a pair, so its second half cannot mark the next
      // character: "A&&B" gives 0, and "A&&B &C" gives 'c'.
      ++I;
      continue;
    }
    const char C = Caption[I + 1];
    // Only the ASCII letters are lowered; a digit or a byte of a multi-byte UTF-8 character comes
    // back unchanged.
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
  }
  return 0;
}

bool IsAccel(uint16_t, const std::string&) { return false; }

// --- TCustomLabel ----------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* Owner) : TWinControl(Owner) { SetBounds(0, 0, 65, 17); }

// Takes the label off the focus control's notification list, which would otherwise keep a pointer
// to a destroyed label.
TCustomLabel::~TCustomLabel() {
  if (FFocusControl != nullptr) FFocusControl->RemoveFreeNotification(this);
}

// FCaption keeps its ampersands; they are stripped only for display, and with FShowAccelChar off
// they are shown as they stand.
std::string TCustomLabel::GetLabelText() const { return FShowAccelChar ? StripHotkey(FCaption) : FCaption; }

// The text goes to one of two properties, depending on the caption, FShowAccelChar and whether
// there is a focus control. A change to any of these must therefore end in a call of this method.
void TCustomLabel::WriteText() {
  if (!HandleAllocated()) return;
  // With a control to focus, the caption's accelerator is the label's
  // mnemonic: Alt with it focuses the control.
  if (FShowAccelChar && FFocusControl != nullptr && GetHotkeyChar(FCaption) != 0)
    ObjectSetStringProp(GetHandle(), prLabelMnemonicText, FCaption);
  else
    ObjectSetStringProp(GetHandle(), prControlText, GetLabelText());
}

void TCustomLabel::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  // The view must have the new text before AdjustBounds, which asks the view how much room it
  // needs.
  WriteText();
  AdjustBounds();
  Perform(CM_TEXTCHANGED);
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  WriteText();
  AdjustBounds();
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (Value == FFocusControl) return;
  if (FFocusControl != nullptr) FFocusControl->RemoveFreeNotification(this);
  const bool Had = FFocusControl != nullptr;
  FFocusControl = Value;
  // The label does not own the control; this request makes Notification run when the control goes
  // away, so that FFocusControl never outlives it.
  if (Value != nullptr) Value->FreeNotification(this);
  // WriteText only looks at whether there is a focus control, not which one, so exchanging one
  // control for another needs no rewrite.
  if (Had != (Value != nullptr)) WriteText();
}

void TCustomLabel::Notification(TComponent* Component, TOperation Operation) {
  TWinControl::Notification(Component, Operation);
  if (Operation == opRemove && Component == FFocusControl) {
    FFocusControl = nullptr;
    // Without a focus control the caption is no longer a mnemonic and goes back to the plain text
    // property.
    WriteText();
  }
}

void TCustomLabel::HandleEvent(TEventData& Event) {
  if (Event.EventId != evLabelMnemonic) {
    TWinControl::HandleEvent(Event);
    return;
  }
  // When the focus cannot move, Result stays as it was, so the event is not reported as handled.
  if (FFocusControl != nullptr && GetEnabled() && FFocusControl->CanFocus()) {
    FFocusControl->SetFocus();
    Event.Result = 1;
  }
}

void TCustomLabel::ApplyLineBreak() {
  if (HandleAllocated()) ObjectSetIntegerProp(GetHandle(), prControlLineBreak, LineBreakMode());
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  // The line-break mode is written before the label is measured, since it affects the height the
  // text needs.
  ApplyLineBreak();
  AdjustBounds();
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  if (HandleAllocated()) ObjectSetAlignmentProp(GetHandle(), prControlAlignment, Value);
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TCustomLabel::AdjustBounds() {
  // While the label loads its bounds are left alone; Loaded calls this again once that is over.
  // Without a view there is nothing to measure, and UpdateView makes up for it.
  if (!FAutoSize || !HandleAllocated() || GetComponentState().Contains(csLoading)) return;
  // A wrapping label keeps its width and takes the height of its lines.
  const CGSize Size = ObjectGetSizeProp(GetHandle(), FWordWrap ? prControlFittingSize : prControlCellSize);
  const int32_t Width = FWordWrap ? GetWidth() : static_cast<int32_t>(Size.width);
  const int32_t Height = static_cast<int32_t>(Size.height);
  // A measurement that comes to nothing in either direction leaves the present bounds instead of
  // collapsing the label.
  if (Width <= 0 || Height <= 0) return;
  // The edge or centre that the alignment names stays in place. A label at 10 that shrinks from 65
  // to 45 wide moves to 30 when right-aligned, keeping its right edge at 75, and to 20 when
  // centred.
  int32_t Left = GetLeft();
  if (FAlignment == taRightJustify) Left += GetWidth() - Width;
  if (FAlignment == taCenter) Left += (GetWidth() - Width) / 2;
  SetBounds(Left, GetTop(), Width, Height);
}

OVHandle TCustomLabel::CreateNativeView(const CGRect& Bounds) { return OVControlCreateLabel(Bounds); }

void TCustomLabel::UpdateView() {
  TWinControl::UpdateView();
  WriteText();
  ObjectSetAlignmentProp(GetHandle(), prControlAlignment, FAlignment);
  ApplyLineBreak();
  // Comes last because it measures the view, which needs its text and line-break mode by then.
  AdjustBounds();
}

void TCustomLabel::Loaded() {
  TWinControl::Loaded();
  AdjustBounds();
}

void TCustomLabel::FontChanged() {
  TWinControl::FontChanged();
  AdjustBounds();
}

void TCustomLabel::BindToView() {
  TWinControl::BindToView();
  // The file's label shows what it was given; the caption starts as that,
  // the file's mnemonic its accelerator.
  FCaption = ObjectGetStringProp(GetHandle(), prControlText);
  // The marked text replaces the plain one only when it really holds an accelerator; otherwise the
  // caption stays what the view shows.
  if (const std::string Marked = ObjectGetStringProp(GetHandle(), prLabelMnemonicText); GetHotkeyChar(Marked) != 0)
    FCaption = Marked;
  // The reverse of ObjectSetAlignmentProp's numbers; an unknown value counts as left. The fields
  // are set directly, not through the setters, so that reading the view does not resize it.
  switch (ObjectGetIntegerProp(GetHandle(), prControlAlignment)) {
    case 1:
      FAlignment = taRightJustify;
      break;
    case 2:
      FAlignment = taCenter;
      break;
    default:
      FAlignment = taLeftJustify;
      break;
  }
  const int32_t Break = ObjectGetIntegerProp(GetHandle(), prControlLineBreak);
  // Modes 0 and 1 count as wrapping; with another mode AdjustBounds may change the width too.
  FWordWrap = Break == 0 || Break == 1;
  // The mnemonic stays while there is a control to focus.
  WriteText();
}

void TCustomLabel::CMDialogChar(TMessage& Message) {
  if (FFocusControl != nullptr && GetEnabled() && FShowAccelChar &&
      IsAccel(static_cast<uint16_t>(Message.WParam), FCaption) && FFocusControl->CanFocus()) {
    FFocusControl->SetFocus();
    Message.Result = 1;
  }
}

// --- TButtonControl --------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* Owner) : TWinControl(Owner) {
  // The view reports its clicks itself (event 1000): the pointer's press
  // and release make none of the class library's.
  TControlStyle Style = GetControlStyle();
  Style.Exclude(csClickEvents);
  Style.Include(csMapActionToClicks);
  SetControlStyle(Style);
  SetTabStop(true);
}

void TButtonControl::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  // The view gets the caption without its accelerator mark, while FCaption keeps the mark for
  // GetHotkeyChar and the program.
  if (HandleAllocated()) ObjectSetStringProp(GetHandle(), prButtonCaption, StripHotkey(Value));
  Perform(CM_TEXTCHANGED);
}

void TButtonControl::UpdateView() {
  TWinControl::UpdateView();
  ObjectSetStringProp(GetHandle(), prButtonCaption, StripHotkey(FCaption));
}

void TButtonControl::BindToView() {
  TWinControl::BindToView();
  // Stored directly, so binding sends no CM_TEXTCHANGED and writes nothing back.
  FCaption = ObjectGetStringProp(GetHandle(), prButtonCaption);
}

// --- TButton --------------------------------------------------------------------------------

TButton::TButton(TComponent* Owner) : TButtonControl(Owner) { SetBounds(0, 0, 75, 25); }

OVHandle TButton::CreateNativeView(const CGRect& Bounds) { return OVControlCreateButton(0, Bounds); }

void TButton::Click() {
  // The form gets the modal result before the inherited Click runs, so code called from that Click
  // can still replace it.
  if (TCustomForm* Form = GetParentForm(this)) Form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::Press() {
  // A button that cannot take the focus ignores the press, the same test that DialogKey makes.
  if (CanFocus()) Click();
}

void TButton::CMDialogKey(TMessage& Message) { DialogKey(Message); }

void TButton::DialogKey(TMessage& Message) {
  const auto Key = static_cast<uint16_t>(Message.WParam);
  // The key's shift state rides in the upper half of LParam, as with the
  // key messages, or the event being handled has it (the form's offer).
  const auto Modifiers = (static_cast<uint32_t>((static_cast<uint64_t>(Message.LParam) >> 32) & 0xFF) |
                          GetEventModifierFlags()) &
                         (OVShiftCommand | OVShiftShift | OVShiftOption | OVShiftControl);
  // With a modifier held the key is not this button's, so Command with Return passes by the
  // default button.
  if (Modifiers != 0 || !CanFocus()) return;
  bool Takes = (Key == VK_ESCAPE && FCancel);
  if (Key == VK_RETURN && FDefault) {
    // A focused other button takes Return itself.
    TCustomForm* Form = GetParentForm(this);
    TWinControl* Active = Form != nullptr ? Form->GetActiveControl() : nullptr;
    // With the focus in a text field, Return clicks the default button; with the focus on another
    // TButton, it does not. A check box or radio button is no TButton, so it does not hold Return
    // back.
    Takes = Active == nullptr || Active == this || dynamic_cast<TButton*>(Active) == nullptr;
  }
  if (!Takes) return;
  Click();
  // Set only when the key was used; otherwise Result is untouched and the key stays open to
  // others.
  Message.Result = 1;
}

// --- TCustomCheckBox -----------------------------------------------------------------------

TCustomCheckBox::TCustomCheckBox(TComponent* Owner) : TButtonControl(Owner) { SetBounds(0, 0, 97, 17); }

OVHandle TCustomCheckBox::CreateNativeView(const CGRect& Bounds) { return OVControlCreateButton(1, Bounds); }

void TCustomCheckBox::WriteState() {
  if (!HandleAllocated()) return;
  // A grayed state set by the program shows even where the user cannot
  // reach it.
  ObjectSetBoolProp(GetHandle(), prButtonAllowMixed, FAllowGrayed || FState == cbGrayed);
  // The enumeration's number is sent as it is, so TCheckBoxState must keep the values that
  // ObjectGetCheckStateProp reads: 1 checked, 2 grayed.
  ObjectSetIntegerProp(GetHandle(), prButtonState, FState);
}

void TCustomCheckBox::UpdateView() {
  TButtonControl::UpdateView();
  WriteState();
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  if (Value == FState) return;
  FState = Value;
  WriteState();
  // A change made by the program clicks as well, unless clicks are disabled. The field and the
  // view are already up to date, so a click handler sees the new state.
  if (!GetClicksDisabled()) Click();
}

void TCustomCheckBox::SetAllowGrayed(bool Value) {
  if (Value == FAllowGrayed) return;
  FAllowGrayed = Value;
  if (!Value && FState == cbGrayed) {
    // Set directly instead of through SetState, so withdrawing the grayed state makes no Click.
    FState = cbUnchecked;
  }
  WriteState();
}

// With grayed allowed the order is unchecked, grayed, checked, unchecked. Without it the box
// alternates between unchecked and checked, and a grayed state set by the program leads to
// checked.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked:
      SetState(FAllowGrayed ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

void TCustomCheckBox::ActionEvent() {
  Toggle();
  // The view shows the class library's state, whatever the toolkit made
  // of the click.
  WriteState();
}

void TCustomCheckBox::BindToView() {
  TButtonControl::BindToView();
  FAllowGrayed = ObjectGetBoolProp(GetHandle(), prButtonAllowMixed);
  // Taken straight into the field, since SetState would make a Click while the control is only
  // being bound.
  FState = ObjectGetCheckStateProp(GetHandle(), prButtonState);
}

// --- TRadioButton ------------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* Owner) : TButtonControl(Owner) { SetBounds(0, 0, 113, 17); }

OVHandle TRadioButton::CreateNativeView(const CGRect& Bounds) { return OVControlCreateButton(2, Bounds); }

void TRadioButton::UpdateView() {
  TButtonControl::UpdateView();
  ObjectSetIntegerProp(GetHandle(), prButtonState, FChecked ? 1 : 0);
}

// At most one radio button of a parent stays checked through this setter. If A is checked and B
// gets true, B stores its state, A is turned off, and then B alone clicks: the call with false
// returns before Click.
void TRadioButton::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  if (HandleAllocated()) ObjectSetIntegerProp(GetHandle(), prButtonState, Value ? 1 : 0);
  if (!Value) return;
  // FChecked is already set here, so a nested SetChecked(true) on this button would stop at the
  // first test.
  TurnSiblingsOff();
  if (!GetClicksDisabled()) Click();
}

// The group is the set of radio buttons directly in the same parent; buttons that should be
// independent need parents of their own.
void TRadioButton::TurnSiblingsOff() {
  if (GetParent() == nullptr) return;
  for (int32_t I = 0; I < GetParent()->GetControlCount(); ++I)
    if (auto* Sibling = dynamic_cast<TRadioButton*>(GetParent()->GetControl(I)); Sibling != nullptr && Sibling != this)
      Sibling->SetChecked(false);
}

// A click on the button that is already checked ends at SetChecked's first test and makes no
// Click.
void TRadioButton::ActionEvent() { SetChecked(true); }

void TRadioButton::BindToView() {
  TButtonControl::BindToView();
  FChecked = ObjectGetIntegerProp(GetHandle(), prButtonState) == 1;
}

// --- TCustomGroupBox ---------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* Owner) : TWinControl(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csAcceptsControls);
  // Style is a copy, so the change takes effect only when it is set back.
  SetControlStyle(Style);
  SetBounds(0, 0, 185, 105);
}

OVHandle TCustomGroupBox::CreateNativeView(const CGRect& Bounds) { return OVControlCreateBox(Bounds); }

void TCustomGroupBox::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  if (HandleAllocated()) ObjectSetStringProp(GetHandle(), prButtonCaption, StripHotkey(Value));
  Perform(CM_TEXTCHANGED);
}

void TCustomGroupBox::UpdateView() {
  TWinControl::UpdateView();
  ObjectSetStringProp(GetHandle(), prButtonCaption, StripHotkey(FCaption));
}

// Moves the origin to the box's inner area: an inherited origin of (20, 30) with content at (5,
// 15) gives (25, 45).
TPoint TCustomGroupBox::GetClientOrigin() const {
  const TPoint Origin = TWinControl::GetClientOrigin();
  if (!HandleAllocated()) return Origin;
  const TRect Content = ObjectGetRectProp(GetHandle(), prBoxClientRect);
  return Point(Origin.X + Content.Left, Origin.Y + Content.Top);
}

TRect TCustomGroupBox::GetClientRect() const {
  if (HandleAllocated()) {
    const TRect Content = ObjectGetRectProp(GetHandle(), prBoxClientRect);
    // The rectangle starts at 0, 0 because GetClientOrigin already holds the offset; the two must
    // change together. An empty content area falls back to the inherited rectangle.
    if (Content.Width() > 0 && Content.Height() > 0) return Rect(0, 0, Content.Width(), Content.Height());
  }
  return TWinControl::GetClientRect();
}

void TCustomGroupBox::BindToView() {
  TWinControl::BindToView();
  FCaption = ObjectGetStringProp(GetHandle(), prButtonCaption);
}
