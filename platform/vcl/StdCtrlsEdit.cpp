// Edits and memos (platform/vcl/StdCtrls.h).

#include <algorithm>

#include "Cocoa/OVControlExport.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StdCtrlsText.h"

namespace {

// A CR, an LF or a CR LF pair each end one line, and two ends in a row give an empty line between
// them: "a\r\n\nb" gives "a", "" and "b". Empty text gives no lines at all, while a lone "\n"
// gives one empty line.
std::vector<std::string> StdCtrlsEditSplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  if (Text.empty()) return Lines;
  std::string Line;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '\r' || C == '\n') {
      Lines.push_back(Line);
      Line.clear();
      // The LF of a CR LF pair is skipped here, or the pair would count as two line ends and add
      // an empty line.
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    } else {
      Line += C;
    }
  }
  // A text ending in a line end has no empty last line.
  if (!Line.empty()) Lines.push_back(Line);
  return Lines;
}

}  // namespace

// --- TCustomEdit -------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* Owner) : TWinControl(Owner) {
  SetTabStop(true);
  SetBounds(0, 0, 121, 21);
}

// FSecureView records which kind of field was really made. SetPasswordChar compares against it to
// see whether the view must be replaced.
OVHandle TCustomEdit::CreateNativeView(const CGRect& Bounds) {
  FSecureView = FPasswordChar != 0;
  return OVControlCreateEdit(FSecureView ? 1 : 0, Bounds);
}

void TCustomEdit::UpdateView() {
  TWinControl::UpdateView();
  ObjectSetStringProp(GetHandle(), prControlText, FText);
  ObjectSetBoolProp(GetHandle(), prEditReadOnly, FReadOnly);
}

void TCustomEdit::BindToView() {
  TWinControl::BindToView();
  FText = ObjectGetStringProp(GetHandle(), prControlText);
  FReadOnly = ObjectGetBoolProp(GetHandle(), prEditReadOnly);
  // An interface file's field counts as plain: a password character makes
  // a secure one in its place.
  FSecureView = false;
}

// While a view exists its text wins over FText, which lags behind the user's typing until
// TextChanged has run.
std::string TCustomEdit::ViewText() const {
  return HandleAllocated() ? ObjectGetStringProp(GetHandle(), prControlText) : FText;
}

std::string TCustomEdit::GetText() const { return ViewText(); }

// FText is set before the view, so if the write leads to TextChanged, that finds both texts equal
// and returns without touching the undo state.
void TCustomEdit::StoreText(const std::string& Text) {
  FText = Text;
  if (HandleAllocated()) ObjectSetStringProp(GetHandle(), prControlText, Text);
}

// The limit counts characters, not bytes. With FMaxLength 3, "abcd" becomes "abc", and if the view
// shows "abc" already, nothing happens: selection, undo and modified state stay. A real change
// resets them all, so text set by the program can't be undone.
void TCustomEdit::SetText(const std::string& Value) {
  std::string Text = Value;
  if (FMaxLength > 0 && StdCtrlsCharCount(Text) > FMaxLength) Text = StdCtrlsSubText(Text, 0, FMaxLength);
  if (Text == ViewText()) return;
  StoreText(Text);
  FModified = false;
  FCanUndo = false;
  FSelStart = 0;
  FSelLength = 0;
  Change();
  Perform(CM_TEXTCHANGED);
}

// FText still holds the text from before the edit, which makes it both the text to fall back on
// and the text for Undo.
void TCustomEdit::TextChanged() {
  std::string Now = ViewText();
  if (FMaxLength > 0 && StdCtrlsCharCount(Now) > FMaxLength) {
    // Typing beyond the limit is refused; a text that was over it already
    // is cut.
    Now = StdCtrlsCharCount(FText) <= FMaxLength ? FText : StdCtrlsSubText(Now, 0, FMaxLength);
    // With FMaxLength 3, FText "abc" and "abcd" in the view, "abc" is written back and the next
    // test returns without a Change. If FText was too long itself, the cut text differs from it
    // and goes on as an ordinary edit.
    if (HandleAllocated()) ObjectSetStringProp(GetHandle(), prControlText, Now);
  }
  if (Now == FText) return;
  FUndoText = FText;
  FCanUndo = true;
  FText = Now;
  FModified = true;
  Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

// The present and former texts change places and FCanUndo stays set, so a second Undo brings the
// undone text back. Former must be a copy, because FUndoText is overwritten before it is used.
void TCustomEdit::Undo() {
  if (!FCanUndo) return;
  const std::string Former = FUndoText;
  FUndoText = ViewText();
  StoreText(Former);
  FSelStart = StdCtrlsCharCount(Former);
  FSelLength = 0;
  FModified = true;
  Change();
}

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (HandleAllocated()) ObjectSetBoolProp(GetHandle(), prEditReadOnly, Value);
}

// Secure or plain is fixed when the view is made, so it is replaced only when the character goes
// from zero to nonzero or back. Going from '*' to '#' just stores the value.
void TCustomEdit::SetPasswordChar(char Value) {
  if (Value == FPasswordChar) return;
  FPasswordChar = Value;
  if (HandleAllocated() && (Value != 0) != FSecureView) RecreateView();
}

// Zero, and so any negative value, means no limit. Text that is already longer is not cut here but
// at the next change.
void TCustomEdit::SetMaxLength(int32_t Value) { FMaxLength = std::max(0, Value); }

void TCustomEdit::RecreateView() {
  if (!HandleAllocated()) return;
  // The text must be saved before the handle goes, as FText is what UpdateView writes into a view.
  // Without a parent that has a handle, no new view is made here.
  FText = ViewText();
  DestroyHandle();
  if (GetParent() != nullptr && GetParent()->HandleAllocated()) HandleNeeded();
}

// The view's selection counts only while the field is being edited. Otherwise FSelStart and
// FSelLength stand in for it.
bool TCustomEdit::ViewHasSelection() const {
  return HandleAllocated() && ObjectGetBoolProp(GetHandle(), prControlEditing);
}

int32_t TCustomEdit::GetSelStart() const {
  if (ViewHasSelection()) {
    OVEditSelection Selection{};
    OVObjectGetProp(GetHandle(), prEditSelection, 0, &Selection, sizeof(Selection));
    return static_cast<int32_t>(Selection.start);
  }
  // The remembered start may lie beyond a text that has become shorter since, so it is limited to
  // the text's end.
  return std::min(FSelStart, StdCtrlsCharCount(ViewText()));
}

int32_t TCustomEdit::GetSelLength() const {
  if (ViewHasSelection()) {
    OVEditSelection Selection{};
    OVObjectGetProp(GetHandle(), prEditSelection, 0, &Selection, sizeof(Selection));
    return static_cast<int32_t>(Selection.length);
  }
  const int32_t Length = StdCtrlsCharCount(ViewText());
  // The length is cut to what follows the start: with 5 characters, FSelStart 3 and FSelLength 10,
  // the result is 2.
  return std::clamp(FSelLength, 0, std::max(0, Length - std::min(FSelStart, Length)));
}

void TCustomEdit::ApplySelection() {
  if (!HandleAllocated()) return;
  OVEditSelection Selection{FSelStart, FSelLength};
  OVObjectSetProp(GetHandle(), prEditSelection, 0, &Selection, sizeof(Selection));
}

// Setting the start drops the selected length, so callers set the start first and the length after
// it.
void TCustomEdit::SetSelStart(int32_t Value) {
  FSelStart = std::clamp(Value, 0, StdCtrlsCharCount(ViewText()));
  FSelLength = 0;
  ApplySelection();
}

void TCustomEdit::SetSelLength(int32_t Value) {
  const int32_t Length = StdCtrlsCharCount(ViewText());
  // The start is taken afresh because the user may have moved it in the view since FSelStart was
  // stored.
  FSelStart = GetSelStart();
  FSelLength = std::clamp(Value, 0, Length - FSelStart);
  ApplySelection();
}

void TCustomEdit::SelectAll() {
  FSelStart = 0;
  FSelLength = StdCtrlsCharCount(ViewText());
  ApplySelection();
}

std::string TCustomEdit::GetSelText() const { return StdCtrlsSubText(ViewText(), GetSelStart(), GetSelLength()); }

// Replaces the selection, or inserts at the caret if nothing is selected. Text and selection are
// read before anything is stored, since the getters may ask the view.
void TCustomEdit::SetSelText(const std::string& Value) {
  const std::string Text = ViewText();
  const int32_t Start = GetSelStart(), Length = GetSelLength();
  std::string Inserted = Value;
  if (FMaxLength > 0) {
    // Room is the limit less the text that stays. With FMaxLength 5, "abcde" and "bc" selected it
    // is 5 - (5 - 2) = 2, so "xyz" goes in as "xy" and gives "axyde".
    const int32_t Room = std::max(0, FMaxLength - (StdCtrlsCharCount(Text) - Length));
    if (StdCtrlsCharCount(Inserted) > Room) Inserted = StdCtrlsSubText(Inserted, 0, Room);
  }
  // Selection positions count characters but substr counts bytes, so both ends are converted
  // first.
  const size_t From = StdCtrlsByteOffset(Text, Start), To = StdCtrlsByteOffset(Text, Start + Length);
  const std::string NewText = Text.substr(0, From) + Inserted + Text.substr(To);
  FSelStart = Start + StdCtrlsCharCount(Inserted);
  FSelLength = 0;
  // Replacing a text by itself only moves the caret: no undo step and no Change.
  if (NewText == Text) {
    ApplySelection();
    return;
  }
  FUndoText = Text;
  FCanUndo = true;
  StoreText(NewText);
  // The caret is applied after the text, because its position refers to the new text.
  ApplySelection();
  FModified = true;
  Change();
}

void TCustomEdit::CopyToClipboard() {
  // A secure field's text never leaves it.
  if (FPasswordChar != 0) return;
  const std::string Selected = GetSelText();
  if (!Selected.empty()) Clipboard().SetAsText(Selected);
}

void TCustomEdit::CutToClipboard() {
  // The password test is needed here too: CopyToClipboard would copy nothing, yet the selected
  // text would still be deleted.
  if (FPasswordChar != 0 || FReadOnly || GetSelLength() == 0) return;
  CopyToClipboard();
  SetSelText("");
}

void TCustomEdit::PasteFromClipboard() {
  if (FReadOnly || !Clipboard().HasFormat(CF_TEXT)) return;
  // Going through SetSelText makes pasted text obey FMaxLength and lets it be undone.
  SetSelText(Clipboard().GetAsText());
}

// --- TMemoStrings -----------------------------------------------------------------------

std::vector<std::string> TMemoStrings::Strings() const { return StdCtrlsEditSplitLines(FMemo->GetText()); }

// The memo's text is the only store, and each call splits it anew. Loops over many lines do better
// with one copy from Strings.
int32_t TMemoStrings::GetCount() const { return static_cast<int32_t>(Strings().size()); }

std::string TMemoStrings::Get(int32_t Index) const {
  const std::vector<std::string> Lines = Strings();
  if (Index < 0 || Index >= static_cast<int32_t>(Lines.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return Lines[static_cast<size_t>(Index)];
}

// Every change to a line rewrites the whole text through the memo's SetText, so FMaxLength may cut
// its end, and undo state and selection are reset if the text differs.
void TMemoStrings::SetLines(const std::vector<std::string>& Lines) {
  std::string Text;
  for (size_t I = 0; I < Lines.size(); ++I) {
    if (I > 0) Text += '\n';
    Text += Lines[I];
  }
  FMemo->SetText(Text);
}

void TMemoStrings::Put(int32_t Index, const std::string& S) {
  std::vector<std::string> Lines = Strings();
  if (Index < 0 || Index >= static_cast<int32_t>(Lines.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  Lines[static_cast<size_t>(Index)] = S;
  SetLines(Lines);
}

int32_t TMemoStrings::Add(const std::string& S) {
  std::vector<std::string> Lines = Strings();
  Lines.push_back(S);
  SetLines(Lines);
  return static_cast<int32_t>(Lines.size()) - 1;
}

void TMemoStrings::Insert(int32_t Index, const std::string& S) {
  std::vector<std::string> Lines = Strings();
  // Unlike Get, Put and Delete, an index equal to the count is allowed and appends.
  if (Index < 0 || Index > static_cast<int32_t>(Lines.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  Lines.insert(Lines.begin() + Index, S);
  SetLines(Lines);
}

void TMemoStrings::Delete(int32_t Index) {
  std::vector<std::string> Lines = Strings();
  if (Index < 0 || Index >= static_cast<int32_t>(Lines.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  Lines.erase(Lines.begin() + Index);
  SetLines(Lines);
}

void TMemoStrings::Clear() { FMemo->SetText(""); }

int32_t TMemoStrings::IndexOf(const std::string& S) const {
  const std::vector<std::string> Lines = Strings();
  const auto It = std::find(Lines.begin(), Lines.end(), S);
  return It == Lines.end() ? -1 : static_cast<int32_t>(It - Lines.begin());
}

// Here every line gets a line end, the last one too: "a" and "b" give "a\nb\n", where SetLines
// would store "a\nb".
std::string TMemoStrings::GetText() const {
  std::string Text;
  for (const std::string& Line : Strings()) Text += Line + '\n';
  return Text;
}

// Splitting and joining again turns all line ends into '\n'.
void TMemoStrings::SetText(const std::string& Text) { SetLines(StdCtrlsEditSplitLines(Text)); }

void TMemoStrings::Assign(const TStringList& Source) { SetLines(Source.Strings()); }

// --- TCustomMemo -------------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* Owner) : TCustomEdit(Owner), FLines(this) { SetBounds(0, 0, 185, 89); }

OVHandle TCustomMemo::CreateNativeView(const CGRect& Bounds) { return OVControlCreateTextView(Bounds); }

void TCustomMemo::UpdateView() {
  TCustomEdit::UpdateView();
  ObjectSetBoolProp(GetHandle(), prTextWordWrap, FWordWrap);
  ObjectSetIntegerProp(GetHandle(), prScrollBars, FScrollBars);
}

void TCustomMemo::BindToView() {
  TCustomEdit::BindToView();
  const int32_t Bars = ObjectGetIntegerProp(GetHandle(), prScrollBars);
  // The view's number is limited to 0 to 3 before the cast, so a 7 is taken as 3.
  FScrollBars = static_cast<TScrollStyle>(std::clamp(Bars, 0, 3));
}

// A memo reads the selection from its view whenever there is one, not just during editing.
bool TCustomMemo::ViewHasSelection() const { return HandleAllocated(); }

void TCustomMemo::SetWordWrap(bool Value) {
  FWordWrap = Value;
  if (HandleAllocated()) ObjectSetBoolProp(GetHandle(), prTextWordWrap, Value);
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  if (HandleAllocated()) ObjectSetIntegerProp(GetHandle(), prScrollBars, Value);
}
