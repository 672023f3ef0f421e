// The animation-aware edits and combo boxes (ui/AnimCtrlsEdit.h).

#include "ui/AnimCtrls.h"

#include <cctype>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// Opens the animation menu for Control at the request's screen point, or at
// (4, 4) of the control for a request from the keyboard ((-1, -1)).
void AnimCtrlsEditPopup(TControl* Control, LPARAM L) {
  TPoint P = LParamToPoint(L);
  if (P.X == -1 && P.Y == -1) P = Control->ClientToScreen(Point(4, 4));
  // Without a registered handler nothing opens, yet the caller in WndProc still reports the
  // request as handled.
  if (TAnimationPopupMenuHandler* Handler = GetAnimationPopupMenuHandler()) Handler->PopupFor(Control, P.X, P.Y);
}

// The item index a list-style box shows for a value text.
int32_t AnimCtrlsItemIndexOf(const std::string& Text) {
  // The inverse of what TAnimationComboBox::Click writes: "2" gives item 2, while "abc" or an
  // empty text gives -1, which selects nothing.
  int32_t Value = 0;
  return TryStrToInt(Text, Value) ? Value : -1;
}

// The part of an entry's width its frame and padding take (the theme's 8
// pixels of padding on each side, its border, a few pixels to spare for
// the measure).
constexpr int32_t EditTextMargin = 24;

}  // namespace

// Parses the text first and shortens it only when all of it is a number with an exponent, then
// tries ever shorter mantissas until one fits. With "4.68487e-301" the exponent part is "e-301"
// and the candidates run from "4.6848…e-301" down to "4…e-301". The text is for display only,
// since an ellipsis is no part of a number the subject could read back.
std::string AnimationFitNumberText(const std::string& Text, int32_t Width,
                                   const std::function<int32_t(const std::string&)>& TextWidth) {
  if (TextWidth(Text) <= Width) return Text;
  // [sign] digits [. digits] (e|E) [sign] digits, nothing around it.
  size_t I = 0;
  if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) ++I;
  const size_t MantissaStart = I;
  bool Digits = false;
  // The cast matters because std::isdigit is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  for (; I < Text.size() && (std::isdigit(static_cast<unsigned char>(Text[I])) != 0 || Text[I] == '.'); ++I)
    Digits = Digits || Text[I] != '.';
  const size_t ExponentStart = I;
  // A number without an exponent stays whole, because dropping digits from "123456" would show
  // another magnitude. The length test must come before Text[I] is read.
  if (!Digits || I >= Text.size() || (Text[I] != 'e' && Text[I] != 'E')) return Text;
  ++I;
  if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) ++I;
  // An exponent mark without digits, as in "1e" or "1e+", is not a number and comes back
  // unchanged.
  if (I >= Text.size()) return Text;
  for (; I < Text.size(); ++I)
    if (std::isdigit(static_cast<unsigned char>(Text[I])) == 0) return Text;
  const std::string Ellipsis = "\u2026";
  // From here on the text is known to hold only signs, digits, dots and the exponent letter, so
  // cutting it at any byte cannot split a multi-byte character.
  const std::string Exponent = Text.substr(ExponentStart);
  // The first digit of the mantissa always stays; a mantissa of one digit
  // has nothing to give.
  size_t Keep = ExponentStart;
  // The length of the shortest prefix that still has a digit, sign included: 1 for "4.68e5", 2 for
  // "-4.68e5" and 2 for ".5e3". The search cannot fail, as Digits has shown that the mantissa
  // holds one.
  const size_t FirstDigit = Text.find_first_not_of(".", MantissaStart) + 1;
  if (FirstDigit >= ExponentStart) return Text;
  // Runs from the longest prefix to the shortest, so the first candidate that fits keeps the most
  // digits.
  while (Keep > FirstDigit) {
    --Keep;
    std::string Kept = Text.substr(0, Keep);
    // Skips a prefix that ends in the decimal point, so "4.…e-301" is never shown; the next round
    // tries "4…e-301".
    if (!Kept.empty() && Kept.back() == '.') continue;
    const std::string Candidate = Kept + Ellipsis + Exponent;
    if (TextWidth(Candidate) <= Width) return Candidate;
  }
  // Reached when even one digit is too wide, and also for a zero or negative Width. The result may
  // then be clipped, but sign, first digit and exponent are all in it.
  return Text.substr(0, FirstDigit) + Ellipsis + Exponent;
}

// --- shared parts ---------------------------------------------------------------------

void AnimationUpdateControlState(TControl* Control, IAnimationSubject& Subject, bool WithFont) {
  const TAnimationSubjectState State = Subject.GetState();
  Control->SetEnabled(State.Contains(ssEnabled));
  if (!WithFont) return;
  TFont& Font = Control->GetFont();
  // Changes only the bold bit; italic, underline and the other styles of the control's font
  // survive repeated updates.
  const TFontStyles Style = State.Contains(ssModifiedParameterValue) ? Font.GetStyle() | fsBold
                                                                     : Font.GetStyle() & ~TFontStyles{fsBold};
  Font.SetStyle(Style);
}

// Compares the whole set, so a further member such as ssAlt makes it false.
bool AnimationCommandShift(TShiftState Shift) { return Shift == TShiftState{ssShift, ssCtrl}; }

void AnimationToggleKey(IAnimationSubject* Subject) {
  if (Subject != nullptr) Subject->SetKeyFrame(!Subject->IsKeyFrame());
}

bool TAnimationEyedropMarker::SetMode(TWinControl* Control, TControlEyedropMode Mode) {
  // The false result lets callers skip what they do on a real change, such as showing the eyedrop
  // bar again.
  if (Mode == FMode) return false;
  FMode = Mode;
  // Released, never freed here: this runs inside the panel's own click
  // when the user ends the mode there.
  if (TEyedropPanel* Former = std::exchange(FPanel, nullptr)) Former->Release();
  // Changing directly between two active modes also gets a fresh panel, since the former one has
  // been given up above.
  if (Mode != ceOff) FPanel = new TEyedropPanel(Control);
  return true;
}

// Only asks the subject; FMode itself changes in SetMode alone. While the eyedropper mode is
// active this starts explore mode rather than stopping anything.
void TAnimationEyedropMarker::ToggleExplore(IAnimationEyedropSubject* Subject) const {
  if (Subject == nullptr) return;
  if (FMode == ceExplore)
    Subject->StopEyedropping();
  else
    Subject->StartExplore();
}

void TAnimationEyedropMarker::ToggleEyedropper(IAnimationEyedropSubject* Subject) const {
  if (Subject == nullptr) return;
  if (FMode == ceEyedropper)
    Subject->StopEyedropping();
  else
    Subject->StartEyedropper();
}

// --- TAnimationAbstractEdit ----------------------------------------------------------------

TAnimationAbstractEdit::TAnimationAbstractEdit(TComponent* Owner) : TAdvEdit(Owner) {
  // While the base constructor runs, virtual calls do not reach this class, so the overrides that
  // use FIndicator unchecked cannot run before this body.
  FIndicator = new TAnimationIndicator(this);
}

TAnimationIndicatorPosition TAnimationAbstractEdit::GetIndicatorPosition() const { return FIndicator->GetPosition(); }

void TAnimationAbstractEdit::SetIndicatorPosition(TAnimationIndicatorPosition Value) {
  FIndicator->SetPosition(Value);
}

int32_t TAnimationAbstractEdit::GetIndicatorSpacing() const { return FIndicator->GetSpacing(); }

void TAnimationAbstractEdit::SetIndicatorSpacing(int32_t Value) { FIndicator->SetSpacing(Value); }

TAdvPopupMenuHandler* TAnimationAbstractEdit::GetPopupMenuHandler() { return GetAnimationPopupMenuHandler(); }

void TAnimationAbstractEdit::SetParent(TWinControl* Value) {
  // The inherited call comes first so that the indicator finds the new parent already set.
  TAdvEdit::SetParent(Value);
  FIndicator->OwnerParentChanged();
}

void TAnimationAbstractEdit::BoundsChanged() {
  TAdvEdit::BoundsChanged();
  // A window being freed realigns what is left of it: the indicator and the
  // values the adapters read may be gone already.
  if (GetComponentState().Contains(csDestroying)) return;
  FIndicator->UpdatePosition();
  // With the focus the text is left alone, because a refresh would overwrite what the user is
  // typing.
  if (GetAdapter() != nullptr && !HasInputFocus()) RefreshValue(false);
}

void TAnimationAbstractEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Letter keys arrive as their upper-case character code. Clearing Key marks the press as
  // handled, which is why derived classes save Key before calling this.
  if (Key == 'K' && AnimationCommandShift(Shift)) {
    AnimationToggleKey(GetAdapter().get());
    Key = 0;
    return;
  }
  TAdvEdit::KeyDown(Key, Shift);
}

void TAnimationAbstractEdit::WndProc(TMessage& Message) {
  // The key commands type nothing.
  if (Message.Msg == WM_CHAR && AnimationCommandShift(KeyDataToShiftState(Message.LParam))) {
    // Returning without the inherited call is what drops the character. Clearing Key in KeyDown
    // would not be enough, as Windows delivers the character as a message of its own.
    Message.Result = 1;
    return;
  }
  TAdvEdit::WndProc(Message);
}

void TAnimationAbstractEdit::RefreshValue(bool HasFocus) {
  // The local shared pointer keeps the subject alive until the refresh is done.
  const std::shared_ptr<IAnimationSubject> Subject = GetAdapter();
  std::string Text;
  if (Subject != nullptr && (HasFocus || !Subject->GetState().Contains(ssAmbiguous))) Text = GetAdapterText();
  // Only the unfocused edit is shortened. With the focus the text is what DoInput writes to the
  // subject, so it has to be complete.
  if (!HasFocus && !Text.empty()) {
    // An off-screen canvas with the edit's font does the measuring. A client width of 124 leaves
    // 100 pixels for the text.
    TBitmap Measure;
    TCanvas& Canvas = Measure.GetCanvas();
    Canvas.GetFont().Assign(GetFont());
    // The entry's frame and padding take EditTextMargin of its width.
    Text = AnimationFitNumberText(Text, GetClientWidth() - EditTextMargin,
                                  [&Canvas](const std::string& S) { return Canvas.TextWidth(S); });
  }
  SetTextQuiet(Text);
}

void TAnimationAbstractEdit::Bound() {
  const std::shared_ptr<IAnimationSubject> Subject = GetAdapter();
  // Also called with a null subject, so that the indicator learns of an unbinding.
  FIndicator->UpdateFromSubject(Subject.get());
  if (Subject == nullptr) return;
  // Comes before the check for typed text, so Enabled and the bold style follow the subject even
  // while the text is kept.
  AnimationUpdateControlState(this, *Subject, true);
  // What the user typed and has not committed yet stays: the tool binds
  // its values again whenever the document changes (a calculation ending
  // among them), also while the user types.
  if (HasInputFocus() && GetText() != GetLastText()) return;
  RefreshValue(HasInputFocus());
}

void TAnimationAbstractEdit::DoEnter() {
  // Replaces a shortened or empty display by the full text before it is selected, so the user
  // edits the real value.
  RefreshValue(true);
  SelectAll();
  TAdvEdit::DoEnter();
}

void TAnimationAbstractEdit::DoExit() {
  // Has to come before the refresh: it commits the typed text, and the refresh then shows what the
  // subject made of it. The other way round the input would be lost.
  TAdvEdit::DoExit();
  if (!GetComponentState().Contains(csDestroying)) RefreshValue(false);
}

// --- TAnimationEyedropEdit ----------------------------------------------------------------

IAnimationEyedropSubject* TAnimationEyedropEdit::EyedropSubject() const {
  // A cross-cast to a second interface of the same subject; it gives null without a subject or
  // when the subject lacks that interface. The raw pointer does not keep the subject alive, so use
  // it at once and do not store it.
  return dynamic_cast<IAnimationEyedropSubject*>(GetAdapter().get());
}

void TAnimationEyedropEdit::ToggleExplore() { FMarker.ToggleExplore(EyedropSubject()); }

void TAnimationEyedropEdit::ToggleEyedropper() { FMarker.ToggleEyedropper(EyedropSubject()); }

bool TAnimationEyedropEdit::CanEyedrop() const { return EyedropSubject() != nullptr; }

void TAnimationEyedropEdit::SetEyedropMode(TControlEyedropMode Mode) {
  // Setting ceOff when it is already the mode stops here and leaves the bar untouched.
  if (!FMarker.SetMode(this, Mode)) return;
  if (Mode == ceOff && HasInputFocus() && CanEyedrop())
    if (TEyedropBar* Bar = GetEyedropBar()) Bar->ShowFor(this);
}

void TAnimationEyedropEdit::FocusEntered() {
  TAnimationAbstractEdit::FocusEntered();
  if (GetEyedropMode() == ceOff && CanEyedrop())
    if (TEyedropBar* Bar = GetEyedropBar()) Bar->ShowFor(this);
}

void TAnimationEyedropEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Saved because the inherited handling may set Key to 0.
  const uint16_t Pressed = Key;
  TAnimationAbstractEdit::KeyDown(Key, Shift);
  if (!AnimationCommandShift(Shift)) return;
  if (Pressed == 'E')
    ToggleEyedropper();
  else if (Pressed == 'X')
    ToggleExplore();
}

void TAnimationEyedropEdit::Change() {
  if (GetEyedropMode() == ceOff) TAnimationAbstractEdit::Change();
}

// --- TAnimationEdit ---------------------------------------------------------------------

std::shared_ptr<IAnimationSubject> TAnimationEdit::GetAdapter() const { return FSubject; }

void TAnimationEdit::SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) {
  // The binding is replaced before Bound runs, since Bound reads the subject back through
  // GetAdapter.
  FSubject = std::move(Subject);
  Bound();
}

std::string TAnimationEdit::GetAdapterText() const { return FSubject != nullptr ? FSubject->GetText() : std::string(); }

bool TAnimationEdit::DoValidate() {
  // An unbound edit falls back to the inherited validation; with a subject the subject alone
  // decides.
  if (FSubject == nullptr) return TAnimationEyedropEdit::DoValidate();
  return FSubject->IsValidText(GetText());
}

void TAnimationEdit::DoInput() {
  if (FSubject != nullptr) FSubject->SetText(GetText());
  TAnimationEyedropEdit::DoInput();
}

// --- TAnimationComplexEdit --------------------------------------------------------------

std::shared_ptr<IAnimationSubject> TAnimationComplexEdit::GetAdapter() const { return FSubject; }

void TAnimationComplexEdit::SetAdapter(std::shared_ptr<IAnimationComplexSubject> Subject) {
  FSubject = std::move(Subject);
  Bound();
}

// Takes both parts from the subject, not from the text being typed, so either edit of a pair
// copies the same value, for example "1.5/-2".
void TAnimationComplexEdit::CopyComplex() {
  if (FSubject == nullptr) return;
  WriteAnimationClipboardText(FSubject->GetRealText() + "/" + FSubject->GetImagText());
  // The text is on the clipboard before the manager is told; without a manager the copy still
  // takes place.
  if (IAnimationClipboardManager* Manager = AnimationClipboardManager()) Manager->ComplexCopied();
}

void TAnimationComplexEdit::PasteComplex() {
  IAnimationClipboardManager* Manager = AnimationClipboardManager();
  // The manager has to confirm a complex value before the clipboard is read, so ordinary text that
  // happens to contain "/" is not taken for one.
  if (Manager == nullptr || !Manager->HasComplex() || FSubject == nullptr) return;
  const std::string Text = ReadAnimationClipboardText();
  // Split at the first "/" only: what follows (even with another "/") is
  // the imaginary text, which the subject accepts or rejects.
  const size_t Slash = Text.find('/');
  if (Slash == std::string::npos) return;
  // "1.5/-2" passes "1.5" and "-2"; "1/2/3" passes "1" and "2/3". One call for both parts spares
  // the subject a state with only one of them replaced.
  FSubject->SetText(Text.substr(0, Slash), Text.substr(Slash + 1));
}

void TAnimationComplexEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  // K, E and X are dealt with in the inherited handlers; only C and V are added here.
  const uint16_t Pressed = Key;
  TAnimationEyedropEdit::KeyDown(Key, Shift);
  if (!AnimationCommandShift(Shift)) return;
  if (Pressed == 'C')
    CopyComplex();
  else if (Pressed == 'V')
    PasteComplex();
}

// TAnimationComplexEdit leaves GetAdapterText pure. This override and the next two tie the edit to
// the real part: it is what RefreshValue shows, what is validated and what is written.
std::string TAnimationRealEdit::GetAdapterText() const {
  IAnimationComplexSubject* Subject = GetComplexSubject();
  return Subject != nullptr ? Subject->GetRealText() : std::string();
}

bool TAnimationRealEdit::DoValidate() {
  IAnimationComplexSubject* Subject = GetComplexSubject();
  if (Subject == nullptr) return TAnimationComplexEdit::DoValidate();
  return Subject->IsValidRealText(GetText());
}

void TAnimationRealEdit::DoInput() {
  // Writes the real part alone; the imaginary part of the shared subject is left to its own edit.
  if (IAnimationComplexSubject* Subject = GetComplexSubject()) Subject->SetRealText(GetText());
  TAnimationComplexEdit::DoInput();
}

std::string TAnimationImagEdit::GetAdapterText() const {
  IAnimationComplexSubject* Subject = GetComplexSubject();
  return Subject != nullptr ? Subject->GetImagText() : std::string();
}

bool TAnimationImagEdit::DoValidate() {
  IAnimationComplexSubject* Subject = GetComplexSubject();
  if (Subject == nullptr) return TAnimationComplexEdit::DoValidate();
  return Subject->IsValidImagText(GetText());
}

void TAnimationImagEdit::DoInput() {
  // The counterpart of the real edit: only the imaginary part is written.
  if (IAnimationComplexSubject* Subject = GetComplexSubject()) Subject->SetImagText(GetText());
  TAnimationComplexEdit::DoInput();
}

// --- TAnimationAbstractComboBox -----------------------------------------------------------

TAnimationAbstractComboBox::TAnimationAbstractComboBox(TComponent* Owner) : TAdvComboBox(Owner) {
  FIndicator = new TAnimationIndicator(this);
}

TAnimationIndicatorPosition TAnimationAbstractComboBox::GetIndicatorPosition() const {
  return FIndicator->GetPosition();
}

void TAnimationAbstractComboBox::SetIndicatorPosition(TAnimationIndicatorPosition Value) {
  FIndicator->SetPosition(Value);
}

int32_t TAnimationAbstractComboBox::GetIndicatorSpacing() const { return FIndicator->GetSpacing(); }

void TAnimationAbstractComboBox::SetIndicatorSpacing(int32_t Value) { FIndicator->SetSpacing(Value); }

bool TAnimationAbstractComboBox::IsListStyle() const {
  const TComboBoxStyle Style = GetStyle();
  return Style != csDropDown && Style != csSimple;
}

TAdvPopupMenuHandler* TAnimationAbstractComboBox::GetPopupMenuHandler() { return GetAnimationPopupMenuHandler(); }

void TAnimationAbstractComboBox::SetParent(TWinControl* Value) {
  TAdvComboBox::SetParent(Value);
  FIndicator->OwnerParentChanged();
}

void TAnimationAbstractComboBox::BoundsChanged() {
  TAdvComboBox::BoundsChanged();
  FIndicator->UpdatePosition();
}

void TAnimationAbstractComboBox::WndProc(TMessage& Message) {
  // A box with its own PopupMenu goes the inherited way.
  if (Message.Msg == WM_CONTEXTMENU && GetPopupMenu() == nullptr) {
    AnimCtrlsEditPopup(this, Message.LParam);
    Message.Result = 1;
    return;
  }
  TAdvComboBox::WndProc(Message);
}

// --- TAnimationComboBox --------------------------------------------------------------------

std::shared_ptr<IAnimationSubject> TAnimationComboBox::GetAdapter() const { return FSubject; }

IAnimationEyedropSubject* TAnimationComboBox::EyedropSubject() const {
  return dynamic_cast<IAnimationEyedropSubject*>(FSubject.get());
}

void TAnimationComboBox::SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) {
  FSubject = std::move(Subject);
  // Decided once per binding and cached, unlike in the edits, so the style has to be set before
  // the adapter for the flag to match it.
  FCanEyedrop = EyedropSubject() != nullptr && !IsListStyle();
  GetIndicator()->UpdateFromSubject(FSubject.get());
  if (FSubject == nullptr) {
    // No value: nothing shown, whatever the style.
    RefreshValue(false);
    return;
  }
  AnimationUpdateControlState(this, *FSubject, true);
  RefreshValue(HasInputFocus());
}

void TAnimationComboBox::RefreshValue(bool HasFocus) {
  // SetItemIndex below may run Change; the flag tells it that the program, not the user, made the
  // selection.
  FRefreshing = true;
  try {
    if (IsListStyle()) {
      // Stays -1 without a subject or for differing values, with or without the focus, as a list
      // has no text to edit.
      int32_t Index = -1;
      if (FSubject != nullptr && !FSubject->GetState().Contains(ssAmbiguous))
        Index = AnimCtrlsItemIndexOf(FSubject->GetText());
      SetItemIndex(Index);
    } else {
      std::string Text;
      if (FSubject != nullptr && (HasFocus || !FSubject->GetState().Contains(ssAmbiguous))) Text = FSubject->GetText();
      SetTextQuiet(Text);
    }
  } catch (...) {
    // Cleared on an exception too; left set, it would make Change treat all later user input as
    // the program's own.
    FRefreshing = false;
    throw;
  }
  FRefreshing = false;
}

void TAnimationComboBox::ToggleExplore() { FMarker.ToggleExplore(EyedropSubject()); }

void TAnimationComboBox::ToggleEyedropper() { FMarker.ToggleEyedropper(EyedropSubject()); }

void TAnimationComboBox::SetEyedropMode(TControlEyedropMode Mode) { FMarker.SetMode(this, Mode); }

bool TAnimationComboBox::DoValidate() {
  if (FSubject == nullptr) return TAnimationAbstractComboBox::DoValidate();
  return FSubject->IsValidText(GetText());
}

void TAnimationComboBox::DoInput() {
  // List-style boxes are skipped because Click writes their index; their item text is not the
  // value.
  if (FSubject != nullptr && !IsListStyle()) FSubject->SetText(GetText());
  TAnimationAbstractComboBox::DoInput();
}

void TAnimationComboBox::FocusEntered() {
  TAnimationAbstractComboBox::FocusEntered();
  if (FCanEyedrop && GetEyedropMode() == ceOff)
    if (TEyedropBar* Bar = GetEyedropBar()) Bar->ShowFor(this);
}

void TAnimationComboBox::Click() {
  // Writes the position, not the caption: the third item gives "2".
  if (FSubject != nullptr && IsListStyle()) FSubject->SetText(IntToStr(GetItemIndex()));
  TAnimationAbstractComboBox::Click();
}

void TAnimationComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (Key == 'K' && AnimationCommandShift(Shift)) {
    AnimationToggleKey(FSubject.get());
    Key = 0;
    return;
  }
  // The K command has returned by now; the copy keeps E and X recognisable if the inherited
  // handling clears Key.
  const uint16_t Pressed = Key;
  TAnimationAbstractComboBox::KeyDown(Key, Shift);
  if (!AnimationCommandShift(Shift)) return;
  if (Pressed == 'E')
    ToggleEyedropper();
  else if (Pressed == 'X')
    ToggleExplore();
}

void TAnimationComboBox::DoEnter() {
  RefreshValue(true);
  TAnimationAbstractComboBox::DoEnter();
}

void TAnimationComboBox::DoExit() {
  // Commits first and refreshes after, in the same order as the edits and for the same reason.
  TAnimationAbstractComboBox::DoExit();
  if (!GetComponentState().Contains(csDestroying)) RefreshValue(false);
}

void TAnimationComboBox::Change() {
  // While an eyedrop mode is active even OnChange stays silent, so passing colours or values do
  // not count as input.
  if (GetEyedropMode() != ceOff) return;
  // The program's own selection: the class library's change handling
  // (OnChange) only, no input.
  if (FRefreshing) {
    // The qualified call goes past the change handling of TAdvComboBox, which the normal path
    // below reaches.
    TCustomComboBox::Change();
    return;
  }
  TAnimationAbstractComboBox::Change();
}
