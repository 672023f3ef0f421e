#include "platform/vcl/SynEdit.h"

#include <algorithm>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVRecords.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Messages.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/SynMacTextDrawer.h"

namespace {

bool SynIsWordChar(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

// Case folding of the letters of ASCII and Latin-1 (the formula files'
// code page): enough for a case-blind search of the program's texts.
uint32_t SynFold(uint32_t C) {
  if ((C >= 'A' && C <= 'Z') || (C >= 0xC0 && C <= 0xDE && C != 0xD7)) return C + 32;
  return C;
}

// The characters of a line are its UTF-8 sequences; a byte of a malformed
// one is a character of its own (a file in another code page keeps its
// bytes, one column each, as the compiler counts its columns). Columns,
// the caret and the selection count these characters.

// The byte after the character at At (< L.size()).
size_t SynNextChar(std::string_view L, size_t At) {
  uint32_t C = 0;
  DecodeUTF8(L, At, C);
  return At;
}

int32_t SynCharCount(std::string_view L) {
  int32_t N = 0;
  for (size_t I = 0; I < L.size(); ++N) I = SynNextChar(L, I);
  return N;
}

// The byte where the 0-based character Index starts; the line's size at or
// past its end.
size_t SynByteOf(std::string_view L, int32_t Index) {
  size_t I = 0;
  for (; Index > 0 && I < L.size(); --Index) I = SynNextChar(L, I);
  return I;
}

// The 0-based character that starts at Byte (a byte inside a character
// counts as that character's end).
int32_t SynCharOf(std::string_view L, size_t Byte) {
  int32_t N = 0;
  for (size_t I = 0; I < Byte && I < L.size(); ++N) I = SynNextChar(L, I);
  return N;
}

// What pango is given for the characters of [From, To): a malformed byte
// shows as U+FFFD, the others as they are.
void SynAppendShown(std::string& Shown, std::string_view L, size_t From, size_t To) {
  while (From < To) {
    size_t Next = From;
    uint32_t C = 0;
    if (DecodeUTF8(L, Next, C))
      Shown.append(L.substr(From, Next - From));
    else
      Shown += "\xEF\xBF\xBD";
    From = Next;
  }
}

// The pieces of Text between its line breaks (CR, LF or CR LF): one more
// than the breaks, so a text that ends in a break ends in an empty piece.
std::vector<std::string_view> SynSplitLines(std::string_view Text) {
  std::vector<std::string_view> Pieces;
  size_t Start = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '\r' && Text[I] != '\n') continue;
    Pieces.push_back(Text.substr(Start, I - Start));
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  Pieces.push_back(Text.substr(Start));
  return Pieces;
}

}  // namespace

// --- Lines ----------------------------------------------------------------------

void TSynEditStringList::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (OnChange) OnChange(this);
}

void TSynEditStringList::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FChangedInUpdate) {
    FChangedInUpdate = false;
    Changed();
  }
}

void TSynEditStringList::Put(int32_t Index, const std::string& S) {
  FLines.at(static_cast<size_t>(Index)) = S;
  Changed();
}

int32_t TSynEditStringList::Add(const std::string& S) {
  FLines.push_back(S);
  Changed();
  return GetCount() - 1;
}

void TSynEditStringList::Insert(int32_t Index, const std::string& S) {
  FLines.insert(FLines.begin() + std::clamp(Index, 0, GetCount()), S);
  Changed();
}

void TSynEditStringList::Delete(int32_t Index) {
  if (Index < 0 || Index >= GetCount()) return;
  FLines.erase(FLines.begin() + Index);
  Changed();
}

void TSynEditStringList::Clear() {
  FLines.clear();
  Changed();
}

std::string TSynEditStringList::GetText() const {
  std::string R;
  for (size_t I = 0; I < FLines.size(); ++I) {
    if (I > 0) R += "\r\n";
    R += FLines[I];
  }
  return R;
}

void TSynEditStringList::SetText(std::string_view Text) {
  std::vector<std::string_view> Pieces = SynSplitLines(Text);
  // A last break ends the last line; it starts none.
  if (Pieces.back().empty()) Pieces.pop_back();
  FLines.assign(Pieces.begin(), Pieces.end());
  Changed();
}

void TSynEditStringList::LoadFromStream(TStream& Stream) {
  std::string Data;
  char Buffer[65536];
  for (;;) {
    const int64_t N = Stream.Read(Buffer, sizeof(Buffer));
    if (N <= 0) break;
    Data.append(Buffer, static_cast<size_t>(N));
  }
  SetText(Data);
}

void TSynEditStringList::SaveToStream(TStream& Stream) const {
  std::string Data;
  for (const std::string& L : FLines) Data += L + "\r\n";
  Stream.Write(Data.data(), static_cast<int64_t>(Data.size()));
}

TSynGutter::TSynGutter() {
  FFont.SetName("Courier New");
  FFont.SetSize(8);
}

// --- TSynEdit ---------------------------------------------------------------------

TSynEdit::TSynEdit(TComponent* Owner) : TScrollingWinControl(Owner), FLines(std::make_unique<TSynEditStringList>()) {
  FCanvas.SetControl(this);
  FEditFont.SetName("Courier New");
  FEditFont.SetSize(10);
  FDrawer = std::make_unique<TheTextDrawer>(0, &FEditFont);
  FLines->OnChange = TNotifyEvent(this, &TSynEdit::LinesChanged);
  TControlStyle Style = GetControlStyle();
  Style.Include(csCustomControl);
  SetControlStyle(Style);
  SetTabStop(true);
  SetColor(clWindow);
}

TSynEdit::~TSynEdit() {
  SetHighlighter(nullptr);
  FLines->OnChange = nullptr;
}

void TSynEdit::SetEditFont(const TFont& Font) {
  FEditFont.Assign(Font);
  FDrawer->SetBaseFont(&FEditFont);
  UpdateScrollRange();
  Invalidate();
}

void TSynEdit::SetHighlighter(TSynCustomHighlighter* Value) {
  if (Value == FHighlighter) return;
  if (FHighlighter != nullptr) FHighlighter->UnhookHighlightChange(TNotifyEvent(this, &TSynEdit::HighlightChanged));
  FHighlighter = Value;
  if (FHighlighter != nullptr) FHighlighter->HookHighlightChange(TNotifyEvent(this, &TSynEdit::HighlightChanged));
  RescanRanges(0);
  Invalidate();
}

void TSynEdit::HighlightChanged(TObject*) {
  RescanRanges(0);
  Invalidate();
}

int32_t TSynEdit::GetLineRange(int32_t Index) const {
  return Index >= 0 && Index < static_cast<int32_t>(FRanges.size()) ? FRanges[static_cast<size_t>(Index)] : 0;
}

// Each line's scan starts in the state the line before ended in; from a
// changed line on, lines are scanned again until a stored state matches.
void TSynEdit::RescanRanges(int32_t FromLine) {
  const int32_t Count = FLines->GetCount();
  if (FHighlighter == nullptr) {
    FRanges.assign(static_cast<size_t>(Count), 0);
    return;
  }
  const bool Full = static_cast<int32_t>(FRanges.size()) != Count;
  FRanges.resize(static_cast<size_t>(Count), -1);
  if (Full) FromLine = 0;
  FromLine = std::clamp(FromLine, 0, Count);
  if (FromLine == 0)
    FHighlighter->ResetRangeState();
  else
    FHighlighter->SetRangeState(FRanges[static_cast<size_t>(FromLine - 1)]);
  for (int32_t I = FromLine; I < Count; ++I) {
    FHighlighter->SetLineText(FLines->Get(I), I);
    while (!FHighlighter->IsEndOfLine()) FHighlighter->ScanNextToken();
    const int32_t State = FHighlighter->GetRangeState();
    if (!Full && I > FromLine && FRanges[static_cast<size_t>(I)] == State) break;
    FRanges[static_cast<size_t>(I)] = State;
  }
}

void TSynEdit::LinesChanged(TObject*) {
  // A change of the lines from outside (loading, filling): the caret stays
  // inside the text.
  FRanges.clear();
  RescanRanges(0);
  if (!FUndoing) FCaret = Clip(FCaret);
  FBlockBegin = FBlockEnd = FCaret;
  UpdateScrollRange();
  Invalidate();
  if (OnChange) OnChange(this);
}

void TSynEdit::SetText(std::string_view Text) {
  FLines->SetText(Text);
  ClearUndo();
  FCaret = FBlockBegin = FBlockEnd = TBufferCoord{};
  StatusChanged();
}

TBufferCoord TSynEdit::Clip(TBufferCoord C) const {
  const int32_t Count = std::max(FLines->GetCount(), 1);
  C.Line = std::clamp(C.Line, 1, Count);
  const int32_t Length = C.Line <= FLines->GetCount() ? SynCharCount(FLines->Get(C.Line - 1)) : 0;
  C.Char = std::max(C.Char, 1);
  if (!FOptions.Contains(eoScrollPastEol)) C.Char = std::min(C.Char, Length + 1);
  return C;
}

void TSynEdit::SetCaretXY(TBufferCoord Value) {
  FCaret = Clip(Value);
  FBlockBegin = FBlockEnd = FCaret;
  EnsureCursorVisible();
  UpdateCaret();
  StatusChanged();
}

void TSynEdit::SetSelection(TBufferCoord Begin, TBufferCoord End) {
  FBlockBegin = Clip(Begin);
  FBlockEnd = Clip(End);
  if (FOptions.Contains(eoNoSelection)) FBlockBegin = FBlockEnd;
  FCaret = FBlockEnd;
  EnsureCursorVisible();
  UpdateCaret();
  Invalidate();
  StatusChanged();
}

void TSynEdit::SelectAll() {
  const int32_t Last = std::max(FLines->GetCount(), 1);
  const int32_t Length = FLines->GetCount() > 0 ? SynCharCount(FLines->Get(Last - 1)) : 0;
  SetSelection({1, 1}, {Length + 1, Last});
}

int32_t TSynEdit::CoordToOffset(TBufferCoord C) const {
  int32_t Offset = 0;
  for (int32_t L = 1; L < C.Line && L <= FLines->GetCount(); ++L)
    Offset += SynCharCount(FLines->Get(L - 1)) + 2;
  const int32_t Length = C.Line <= FLines->GetCount() ? SynCharCount(FLines->Get(C.Line - 1)) : 0;
  return Offset + std::min(C.Char - 1, Length);
}

TBufferCoord TSynEdit::OffsetToCoord(int32_t Offset) const {
  Offset = std::max(Offset, 0);
  for (int32_t L = 1; L <= FLines->GetCount(); ++L) {
    const int32_t Length = SynCharCount(FLines->Get(L - 1));
    if (Offset <= Length || L == FLines->GetCount()) return {std::min(Offset, Length) + 1, L};
    Offset -= Length + 2;
    if (Offset < 0) return {Length + 1, L};
  }
  return {1, 1};
}

int32_t TSynEdit::GetSelStart() const { return CoordToOffset(GetBlockBegin()); }

void TSynEdit::SetSelStart(int32_t Value) {
  const TBufferCoord C = OffsetToCoord(Value);
  SetSelection(C, C);
}

int32_t TSynEdit::GetSelLength() const { return CoordToOffset(GetBlockEnd()) - CoordToOffset(GetBlockBegin()); }

void TSynEdit::SetSelLength(int32_t Value) {
  const TBufferCoord Begin = GetBlockBegin();
  SetSelection(Begin, OffsetToCoord(CoordToOffset(Begin) + std::max(Value, 0)));
}

std::string TSynEdit::RangeText(TBufferCoord From, TBufferCoord To) const {
  std::string R;
  if (FLines->GetCount() == 0 || !(From < To)) return R;
  for (int32_t L = From.Line; L <= To.Line && L <= FLines->GetCount(); ++L) {
    const std::string& S = FLines->Get(L - 1);
    const size_t A = L == From.Line ? SynByteOf(S, From.Char - 1) : 0;
    const size_t B = L == To.Line ? SynByteOf(S, To.Char - 1) : S.size();
    if (B > A) R.append(S, A, B - A);
    if (L != To.Line) R += "\r\n";
  }
  return R;
}

std::string TSynEdit::GetSelText() const { return RangeText(GetBlockBegin(), GetBlockEnd()); }

TBufferCoord TSynEdit::ApplyReplace(TBufferCoord From, TBufferCoord To, std::string_view Text) {
  auto& Lines = FLines->FLines;
  if (Lines.empty()) Lines.emplace_back();
  From = Clip(From);
  To = Clip(To);
  const std::string& First = Lines[static_cast<size_t>(From.Line - 1)];
  const std::string& Last = Lines[static_cast<size_t>(To.Line - 1)];
  // Past the end of a line (eoScrollPastEol), blanks fill up to the column.
  std::string Head = First.substr(0, SynByteOf(First, From.Char - 1));
  if (const int32_t Short = From.Char - 1 - SynCharCount(Head); Short > 0 && !Text.empty())
    Head.append(size_t(Short), ' ');
  const std::string Tail = Last.substr(SynByteOf(Last, To.Char - 1));
  const std::vector<std::string_view> Pieces = SynSplitLines(Text);
  std::vector<std::string> New(Pieces.begin(), Pieces.end());
  New.front().insert(0, Head);
  const TBufferCoord End{SynCharCount(New.back()) + 1,
                         From.Line + static_cast<int32_t>(New.size()) - 1};
  New.back() += Tail;
  // The stored range states move with their lines; the lines put in have
  // none yet (-1 matches no state), so the rescan goes through all of them
  // before a stored state may end it.
  if (FRanges.size() == Lines.size()) {
    FRanges.erase(FRanges.begin() + (From.Line - 1), FRanges.begin() + To.Line);
    FRanges.insert(FRanges.begin() + (From.Line - 1), New.size(), -1);
  }
  Lines.erase(Lines.begin() + (From.Line - 1), Lines.begin() + To.Line);
  Lines.insert(Lines.begin() + (From.Line - 1), New.begin(), New.end());
  return End;
}

TBufferCoord TSynEdit::ReplaceRange(TBufferCoord From, TBufferCoord To, std::string_view Text, bool Typing) {
  if (To < From) std::swap(From, To);
  From = Clip(From);
  To = Clip(To);
  TUndoItem Item;
  Item.Start = From;
  Item.Removed = RangeText(From, To);
  Item.Inserted = std::string(Text);
  Item.CaretBefore = FCaret;
  Item.Typing = Typing;
  const TBufferCoord End = ApplyReplace(From, To, Text);
  Item.CaretAfter = End;
  if (!FUndoing) {
    // Grouping: typing that continues where the last typing ended joins its
    // group (eoGroupUndo); an undo block puts everything in one group.
    if (FUndoBlockLevel > 0) {
      Item.Group = FUndoBlockGroup;
    } else if (!FGroupBreak && Typing && FOptions.Contains(eoGroupUndo) && !FUndo.empty() && FUndo.back().Typing &&
               FUndo.back().CaretAfter == From && Item.Removed.empty() && FUndo.back().Removed.empty()) {
      Item.Group = FUndo.back().Group;
    } else {
      Item.Group = NextGroup();
    }
    FGroupBreak = false;
    FUndo.push_back(std::move(Item));
    FRedo.clear();
    FModified = true;
  }
  TextChanged(From.Line - 1);
  return End;
}

void TSynEdit::TextChanged(int32_t FromLine) {
  RescanRanges(FromLine);
  UpdateScrollRange();
  Invalidate();
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TSynEdit::SetSelText(std::string_view Value) {
  if (FReadOnly) return;
  const TBufferCoord End = ReplaceRange(GetBlockBegin(), GetBlockEnd(), Value, false);
  FGroupBreak = true;
  SetCaretXY(End);
}

void TSynEdit::SetInsertMode(bool Value) {
  if (Value == FInsertMode) return;
  FInsertMode = Value;
  StatusChanged();
}

void TSynEdit::SetModified(bool Value) {
  if (Value == FModified) return;
  FModified = Value;
  StatusChanged();
}

void TSynEdit::SetTabWidth(int32_t Value) {
  FTabWidth = std::clamp(Value, 1, 256);
  Invalidate();
}

void TSynEdit::StatusChanged() {
  if (FUpdateCount == 0 && OnStatusChange) OnStatusChange(this);
}

void TSynEdit::BeginUpdate() {
  ++FUpdateCount;
  FLines->BeginUpdate();
}

void TSynEdit::EndUpdate() {
  if (FUpdateCount == 0) return;
  FLines->EndUpdate();
  if (--FUpdateCount == 0) {
    if (OnChange) OnChange(this);
    StatusChanged();
  }
}

// --- Typing -----------------------------------------------------------------------

void TSynEdit::TypeChar(char Key) {
  if (FReadOnly) return;
  if (Key == '\r' || Key == '\n') {
    std::string Break = "\r\n";
    if (FOptions.Contains(eoAutoIndent) && FCaret.Line <= FLines->GetCount()) {
      const std::string& L = FLines->Get(FCaret.Line - 1);
      size_t N = 0;
      while (N < L.size() && N < size_t(FCaret.Char - 1) && (L[N] == ' ' || L[N] == '\t')) ++N;
      Break += L.substr(0, N);
    }
    if (FOptions.Contains(eoTrimTrailingSpaces) && !GetSelAvail() && FCaret.Line <= FLines->GetCount()) {
      // Blanks before the break go with it.
      const std::string& L = FLines->Get(FCaret.Line - 1);
      size_t C = SynByteOf(L, FCaret.Char - 1);
      while (C > 0 && L[C - 1] == ' ') --C;
      FBlockBegin = {SynCharOf(L, C) + 1, FCaret.Line};
      FBlockEnd = FCaret;
    }
    const TBufferCoord End = ReplaceRange(GetBlockBegin(), GetBlockEnd(), Break, true);
    SetCaretXY(End);
    return;
  }
  if (Key == '\t' && FOptions.Contains(eoTabsToSpaces)) {
    TypeText(std::string(size_t(FTabWidth - (FCaret.Char - 1) % FTabWidth), ' '));
    return;
  }
  const std::string Byte(1, Key);
  TypeText(static_cast<unsigned char>(Key) < 0x80 ? Byte : Windows1252ToUTF8(Byte));
}

void TSynEdit::TypeText(std::string_view Text) {
  if (FReadOnly || Text.empty()) return;
  TBufferCoord From = GetBlockBegin(), To = GetBlockEnd();
  // Overwriting takes as many characters as come in, up to the line's end.
  if (!GetSelAvail() && !FInsertMode) To.Char += SynCharCount(Text);
  const TBufferCoord End = ReplaceRange(From, To, Text, true);
  SetCaretXY(End);
}

void TSynEdit::DeleteLastChar() {
  if (FReadOnly) return;
  if (GetSelAvail()) {
    SetSelText("");
    return;
  }
  TBufferCoord From = FCaret;
  if (From.Char > 1) {
    From.Char -= 1;
    if (FOptions.Contains(eoSmartTabDelete) && FCaret.Line <= FLines->GetCount()) {
      // In the leading blanks: back to the previous tab stop.
      const std::string& L = FLines->Get(FCaret.Line - 1);
      const size_t Lead = L.find_first_not_of(' ');
      if (Lead == std::string::npos || size_t(FCaret.Char - 1) <= Lead)
        From.Char = std::max(1, ((FCaret.Char - 2) / FTabWidth) * FTabWidth + 1);
    }
  } else if (From.Line > 1) {
    From.Line -= 1;
    From.Char = SynCharCount(FLines->Get(From.Line - 1)) + 1;
  } else {
    return;
  }
  SetCaretXY(ReplaceRange(From, FCaret, "", false));
}

void TSynEdit::DeleteChar() {
  if (FReadOnly) return;
  if (GetSelAvail()) {
    SetSelText("");
    return;
  }
  if (FLines->GetCount() == 0) return;
  TBufferCoord To = FCaret;
  const int32_t Length = SynCharCount(FLines->Get(FCaret.Line - 1));
  if (To.Char <= Length)
    To.Char += 1;
  else if (To.Line < FLines->GetCount())
    To = {1, To.Line + 1};
  else
    return;
  SetCaretXY(ReplaceRange(FCaret, To, "", false));
}

// The selection's lines, where a selection that ends in column 1 of a later
// line leaves that line out.
void TSynEdit::BlockIndent() {
  if (FReadOnly || FLines->GetCount() == 0) return;
  const TBufferCoord B = GetBlockBegin(), E = GetBlockEnd();
  const int32_t Last = E.Line > B.Line && E.Char == 1 ? E.Line - 1 : E.Line;
  const std::string Indent = FOptions.Contains(eoTabsToSpaces) ? std::string(size_t(FTabWidth), ' ') : "\t";
  BeginUndoBlock();
  for (int32_t L = B.Line; L <= Last; ++L) ReplaceRange({1, L}, {1, L}, Indent, false);
  EndUndoBlock();
  const int32_t N = static_cast<int32_t>(Indent.size());
  SetSelection({B.Char + N, B.Line}, {E.Char == 1 && E.Line > Last ? 1 : E.Char + N, E.Line});
}

void TSynEdit::BlockUnindent() {
  if (FReadOnly || FLines->GetCount() == 0) return;
  const TBufferCoord B = GetBlockBegin(), E = GetBlockEnd();
  const int32_t Last = E.Line > B.Line && E.Char == 1 ? E.Line - 1 : E.Line;
  BeginUndoBlock();
  int32_t FirstRemoved = 0, LastRemoved = 0;
  for (int32_t L = B.Line; L <= Last; ++L) {
    const std::string& S = FLines->Get(L - 1);
    int32_t N = 0;
    if (!S.empty() && S[0] == '\t')
      N = 1;
    else
      while (N < FTabWidth && N < static_cast<int32_t>(S.size()) && S[size_t(N)] == ' ') ++N;
    if (N > 0) ReplaceRange({1, L}, {N + 1, L}, "", false);
    if (L == B.Line) FirstRemoved = N;
    if (L == E.Line) LastRemoved = N;
  }
  EndUndoBlock();
  SetSelection({std::max(1, B.Char - FirstRemoved), B.Line}, {std::max(1, E.Char - LastRemoved), E.Line});
}

void TSynEdit::GetWordBoundaries(TBufferCoord Coord, TBufferCoord& Start, TBufferCoord& End) const {
  Start = End = Coord;
  if (Coord.Line < 1 || Coord.Line > FLines->GetCount()) return;
  const std::string& L = FLines->Get(Coord.Line - 1);
  // Word characters are ASCII: the scan goes by bytes.
  auto A = static_cast<int32_t>(SynByteOf(L, Coord.Char - 1));
  // At or just before the caret.
  if ((A >= static_cast<int32_t>(L.size()) || !SynIsWordChar(L[size_t(A)])) && A > 0 && SynIsWordChar(L[size_t(A - 1)]))
    --A;
  if (A >= static_cast<int32_t>(L.size()) || !SynIsWordChar(L[size_t(A)])) return;
  int32_t Z = A;
  while (A > 0 && SynIsWordChar(L[size_t(A - 1)])) --A;
  while (Z < static_cast<int32_t>(L.size()) && SynIsWordChar(L[size_t(Z)])) ++Z;
  Start = {SynCharOf(L, size_t(A)) + 1, Coord.Line};
  End = {SynCharOf(L, size_t(Z)) + 1, Coord.Line};
}

std::string TSynEdit::GetWordAtCursor() const {
  TBufferCoord A, Z;
  GetWordBoundaries(FCaret, A, Z);
  return RangeText(A, Z);
}

void TSynEdit::CutToClipboard() {
  if (FReadOnly || !GetSelAvail()) return;
  CopyToClipboard();
  SetSelText("");
}

void TSynEdit::CopyToClipboard() {
  if (GetSelAvail()) Clipboard().SetAsText(GetSelText());
}

void TSynEdit::PasteFromClipboard() {
  if (FReadOnly) return;
  std::string Text;
  if (ReadClipboardAsText(Text)) SetSelText(Text);
}

void TSynEdit::DropText(TBufferCoord Coord, const std::string& Text) {
  if (FReadOnly) return;
  SetCaretXY(Coord);
  SetSelText(Text);
}

// --- Undo -------------------------------------------------------------------------

void TSynEdit::ClearUndo() {
  FUndo.clear();
  FRedo.clear();
  StatusChanged();
}

void TSynEdit::BeginUndoBlock() {
  if (FUndoBlockLevel++ == 0) FUndoBlockGroup = NextGroup();
}

void TSynEdit::EndUndoBlock() {
  if (FUndoBlockLevel > 0 && --FUndoBlockLevel == 0) FGroupBreak = true;
}

void TSynEdit::Undo() {
  if (FReadOnly || FUndo.empty()) return;
  const int32_t Group = FUndo.back().Group;
  FUndoing = true;
  TBufferCoord Caret = FCaret;
  while (!FUndo.empty() && FUndo.back().Group == Group) {
    TUndoItem Item = std::move(FUndo.back());
    FUndo.pop_back();
    ApplyReplace(Item.Start, Item.CaretAfter, Item.Removed);
    TextChanged(Item.Start.Line - 1);
    Caret = Item.CaretBefore;
    FRedo.push_back(std::move(Item));
  }
  FUndoing = false;
  FGroupBreak = true;
  if (FUndo.empty()) FModified = false;
  SetCaretXY(Caret);
}

void TSynEdit::Redo() {
  if (FReadOnly || FRedo.empty()) return;
  const int32_t Group = FRedo.back().Group;
  FUndoing = true;
  TBufferCoord Caret = FCaret;
  while (!FRedo.empty() && FRedo.back().Group == Group) {
    TUndoItem Item = std::move(FRedo.back());
    FRedo.pop_back();
    // The removed text ends where the item's old caret-after was computed
    // from: find its end from the text itself.
    const std::vector<std::string_view> Removed = SynSplitLines(Item.Removed);
    const auto Breaks = static_cast<int32_t>(Removed.size()) - 1;
    const int32_t LastLength = SynCharCount(Removed.back());
    const TBufferCoord End{(Breaks == 0 ? Item.Start.Char : 1) + LastLength, Item.Start.Line + Breaks};
    ApplyReplace(Item.Start, End, Item.Inserted);
    TextChanged(Item.Start.Line - 1);
    Caret = Item.CaretAfter;
    FUndo.push_back(std::move(Item));
  }
  FUndoing = false;
  FGroupBreak = true;
  FModified = true;
  SetCaretXY(Caret);
}

// --- Search -------------------------------------------------------------------------

int32_t TSynEdit::SearchReplace(const std::string& Search, const std::string& Replace, TSynSearchOptions Options) {
  if (Search.empty() || FLines->GetCount() == 0) return 0;
  const bool MatchCase = Options.Contains(ssoMatchCase);
  const bool All = Options.Contains(ssoReplaceAll);
  const bool Replacing = All || Options.Contains(ssoReplace);
  if (Replacing && FReadOnly) return 0;
  // Matches only within a line (the search text holds no line break), from
  // a character's start, character by character; answers the byte after the
  // match, 0 for none. A case-blind match may differ in length (a malformed
  // byte against a letter's sequence never folds alike, so it does not).
  auto Matches = [&](const std::string& L, size_t At) -> size_t {
    size_t I = At, J = 0;
    while (J < Search.size()) {
      if (I >= L.size()) return 0;
      uint32_t A = 0, B = 0;
      const size_t FromI = I, FromJ = J;
      const bool ValidA = DecodeUTF8(L, I, A), ValidB = DecodeUTF8(Search, J, B);
      if (!ValidA || !ValidB || MatchCase) {
        if (L.compare(FromI, I - FromI, Search, FromJ, J - FromJ) != 0) return 0;
      } else if (SynFold(A) != SynFold(B)) {
        return 0;
      }
    }
    if (Options.Contains(ssoWholeWord)) {
      if (At > 0 && SynIsWordChar(L[At - 1])) return 0;
      if (I < L.size() && SynIsWordChar(L[I])) return 0;
    }
    return I;
  };
  int32_t Found = 0;
  TBufferCoord From = FCaret;
  if (Replacing) BeginUndoBlock();
  for (int32_t Line = From.Line; Line <= FLines->GetCount(); ++Line) {
    size_t At = Line == From.Line ? SynByteOf(FLines->Get(Line - 1), From.Char - 1) : 0;
    while (Line <= FLines->GetCount() && At < FLines->Get(Line - 1).size()) {
      const std::string& L = FLines->Get(Line - 1);
      const size_t MatchEnd = Matches(L, At);
      if (MatchEnd == 0) {
        At = SynNextChar(L, At);
        continue;
      }
      ++Found;
      const TBufferCoord Start{SynCharOf(L, At) + 1, Line};
      const TBufferCoord End{SynCharOf(L, MatchEnd) + 1, Line};
      if (!Replacing) {
        SetSelection(Start, End);
        return Found;
      }
      const TBufferCoord After = ReplaceRange(Start, End, Replace, false);
      FCaret = FBlockBegin = FBlockEnd = After;
      if (!All) {
        EndUndoBlock();
        SetCaretXY(After);
        return Found;
      }
      // On after the replacement: its own text is never searched again.
      Line = After.Line;
      At = SynByteOf(FLines->Get(Line - 1), After.Char - 1);
    }
  }
  if (Replacing) {
    EndUndoBlock();
    if (Found > 0) SetCaretXY(FCaret);
  }
  return Found;
}

// --- View ---------------------------------------------------------------------------

int32_t TSynEdit::GetLineHeight() const { return std::max(FDrawer->GetCharHeight(), 1); }

int32_t TSynEdit::GetCharWidth() const { return std::max(FDrawer->GetCharWidth(), 1); }

int32_t TSynEdit::GetLinesInWindow() const { return std::max(GetClientHeight() / GetLineHeight(), 1); }

int32_t TSynEdit::GetTopLine() const { return HandleAllocated() ? TopLineAt(VertPosition()) + 1 : FTopLine; }

void TSynEdit::SetTopLine(int32_t Value) {
  FTopLine = std::clamp(Value, 1, std::max(FLines->GetCount(), 1));
  GetVertScrollBar().SetPosition(PositionOfTopLine(FTopLine - 1));
  Invalidate();
}

// The text's height in pixels, kept in 64 bits: its lines times the line
// height pass 32 bits long before the file size limits of the editors.
int32_t TSynEdit::GetDocumentHeight() const {
  const int64_t Text = (int64_t{FLines->GetCount()} + 1) * GetLineHeight();
  return static_cast<int32_t>(std::min<int64_t>(Text, SynMaxDocumentHeight));
}

// Drawing takes coordinates in 24.8 fixed point (cairo): a document view
// taller than 2^23 pixels draws nothing at all, so a taller text keeps its
// document below that and scrolls by proportion.
bool TSynEdit::ScrollsByProportion() const {
  return (int64_t{FLines->GetCount()} + 1) * GetLineHeight() > SynMaxDocumentHeight;
}

int32_t TSynEdit::VertPosition() const {
  return HandleAllocated() ? const_cast<TSynEdit*>(this)->GetVertScrollBar().GetPosition()
                           : PositionOfTopLine(FTopLine - 1);
}

namespace {

// The proportional mapping's ends: the last top line and the last scroll
// position.
struct TSynProportion {
  int64_t LastLine;
  int64_t LastPosition;
};

}  // namespace

int32_t TSynEdit::TopLineAt(int32_t Position) const {
  if (!ScrollsByProportion()) return std::max(Position, 0) / GetLineHeight();
  const TSynProportion P{std::max(FLines->GetCount() - GetLinesInWindow() + 1, 0),
                         std::max<int64_t>(GetDocumentHeight() - GetClientHeight(), 1)};
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{Position} * P.LastLine / P.LastPosition, 0, P.LastLine));
}

int32_t TSynEdit::PositionOfTopLine(int32_t Line) const {
  if (!ScrollsByProportion()) return Line * GetLineHeight();
  const TSynProportion P{std::max(FLines->GetCount() - GetLinesInWindow() + 1, 1),
                         std::max<int64_t>(GetDocumentHeight() - GetClientHeight(), 1)};
  // Rounded up, so that the position's top line is Line again.
  const int64_t Position = (std::clamp<int64_t>(Line, 0, P.LastLine) * P.LastPosition + P.LastLine - 1) / P.LastLine;
  return static_cast<int32_t>(std::min(Position, P.LastPosition));
}

int32_t TSynEdit::LineTop(int32_t Line) const {
  if (!ScrollsByProportion()) return Line * GetLineHeight();
  const int32_t Position = VertPosition();
  const int64_t Top = Position + (int64_t{Line} - TopLineAt(Position)) * GetLineHeight();
  return static_cast<int32_t>(std::clamp<int64_t>(Top, -SynMaxDocumentHeight, 2 * int64_t{SynMaxDocumentHeight}));
}

int32_t TSynEdit::LineAt(int32_t Y) const {
  if (!ScrollsByProportion()) return std::max(Y, 0) / GetLineHeight();
  const int32_t Position = VertPosition();
  const int32_t Offset = Y - Position;
  const int32_t Rows = Offset >= 0 ? Offset / GetLineHeight() : -((-Offset + GetLineHeight() - 1) / GetLineHeight());
  return std::max(TopLineAt(Position) + Rows, 0);
}

void TSynEdit::WndProc(TMessage& Message) {
  if (Message.Msg == WM_UNICHAR) {
    // A character beyond ASCII from the input method, typed whole.
    const auto C = static_cast<uint32_t>(Message.WParam);
    std::string Text;
    if (C < 0x800) {
      Text = {static_cast<char>(0xC0 | (C >> 6)), static_cast<char>(0x80 | (C & 0x3F))};
    } else if (C < 0x10000) {
      Text = {static_cast<char>(0xE0 | (C >> 12)), static_cast<char>(0x80 | ((C >> 6) & 0x3F)),
              static_cast<char>(0x80 | (C & 0x3F))};
    } else {
      Text = {static_cast<char>(0xF0 | (C >> 18)), static_cast<char>(0x80 | ((C >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((C >> 6) & 0x3F)), static_cast<char>(0x80 | (C & 0x3F))};
    }
    if (C >= 0x80 && C <= 0x10FFFF) TypeText(Text);
    Message.Result = 1;
    return;
  }
  TScrollingWinControl::WndProc(Message);
  if (Message.Msg == WM_VSCROLL && ScrollsByProportion()) Invalidate();
}

TPoint TSynEdit::RowColumnToPixels(TBufferCoord Coord) const {
  // Tabs expand to the next tab stop.
  // Tabs expand to the next tab stop, other characters take a cell each.
  int32_t Column = 0;
  if (Coord.Line >= 1 && Coord.Line <= FLines->GetCount()) {
    const std::string& L = FLines->Get(Coord.Line - 1);
    size_t At = 0;
    int32_t I = 0;
    for (; I < Coord.Char - 1 && At < L.size(); ++I) {
      Column = L[At] == '\t' ? (Column / FTabWidth + 1) * FTabWidth : Column + 1;
      At = SynNextChar(L, At);
    }
    Column += Coord.Char - 1 - I;
  } else {
    Column = Coord.Char - 1;
  }
  return Point(FGutter.GetWidth() + 2 + Column * GetCharWidth(), LineTop(Coord.Line - 1));
}

void TSynEdit::UpdateScrollRange() {
  // The document (the owner-drawn view) has the size of the ranges: at
  // least the client area, so that the whole view paints.
  int32_t Longest = 0;
  for (const std::string& L : FLines->FLines)
    if (static_cast<int32_t>(L.size()) > Longest) Longest = std::max(Longest, SynCharCount(L));
  GetHorzScrollBar().SetRange(std::max(GetClientWidth(), FGutter.GetWidth() + 2 +
                                                             static_cast<int32_t>(Longest + 1) * GetCharWidth()));
  GetVertScrollBar().SetRange(std::max(GetClientHeight(), GetDocumentHeight()));
}

// Both ways to a view (one made for the control, one of an interface file
// bound to it) attach the document's.
void TSynEdit::AttachContentHandle() {
  TScrollingWinControl::AttachContentHandle();
  // Characters come through the window's input method, whole.
  if (HandleAllocated()) ObjectSetBoolProp(GetHandle(), prControlTextInput, true);
}

void TSynEdit::BoundsChanged() {
  TScrollingWinControl::BoundsChanged();
  UpdateScrollRange();
}

void TSynEdit::EnsureCursorVisible() {
  const int32_t Top = GetTopLine();
  const int32_t Rows = GetLinesInWindow();
  if (FCaret.Line < Top)
    SetTopLine(FCaret.Line);
  else if (FCaret.Line >= Top + Rows)
    SetTopLine(FCaret.Line - Rows + 1);
}

void TSynEdit::UpdateCaret() {
  if (FOptions.Contains(eoNoCaret) || FindCaret(this) == nullptr) return;
  if (CaretManager().GetActiveCaret() != FindCaret(this)) return;
  const TPoint P = RowColumnToPixels(FCaret);
  SetCaretPos(P.X, P.Y);
}

void TSynEdit::DoEnter() {
  FFocused = true;
  if (!FOptions.Contains(eoNoCaret)) {
    CreateCaret(this, 2, GetLineHeight());
    ShowCaret(this);
    UpdateCaret();
  }
  Invalidate();
  TScrollingWinControl::DoEnter();
}

void TSynEdit::DoExit() {
  FFocused = false;
  HideCaret(this);
  Invalidate();
  TScrollingWinControl::DoExit();
}

void TSynEdit::MoveCaret(TBufferCoord C, bool Select) {
  const TBufferCoord Anchor = FBlockBegin;
  if (Select)
    SetSelection(GetSelAvail() ? Anchor : FCaret, C);
  else
    SetCaretXY(C);
}

TPoint TSynEdit::GetScrollOffset() const {
  return Point(const_cast<TSynEdit*>(this)->GetHorzScrollBar().GetPosition(), VertPosition());
}

TBufferCoord TSynEdit::PixelsToRowColumn(int32_t X, int32_t Y) const {
  // The document lies under the client area at the scroll positions.
  const TPoint Scroll = GetScrollOffset();
  X += Scroll.X;
  Y += Scroll.Y;
  const int32_t CW = GetCharWidth();
  const int32_t Line = LineAt(Y) + 1;
  // The nearer edge of a cell: a click on a character's right half goes
  // after it.
  const int32_t Target = std::max(0, X - FGutter.GetWidth() - 2 + CW / 2) / CW;
  if (Line > FLines->GetCount()) return {Target + 1, Line};
  const std::string& L = FLines->Get(Line - 1);
  int32_t Column = 0;
  int32_t I = 0;
  for (size_t At = 0; At < L.size(); At = SynNextChar(L, At), ++I) {
    const int32_t Next = L[At] == '\t' ? (Column / FTabWidth + 1) * FTabWidth : Column + 1;
    // Inside a tab: the nearer of its two edges.
    if (Target < Next) return {Target - Column <= (Next - Column) / 2 ? I + 1 : I + 2, Line};
    Column = Next;
  }
  return {I + 1 + Target - Column, Line};
}

bool TSynEdit::InSelection(TBufferCoord C) const {
  return GetSelAvail() && C >= GetBlockBegin() && C < GetBlockEnd();
}

void TSynEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TScrollingWinControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (CanFocus()) SetFocus();
  const TBufferCoord C = Clip(PixelsToRowColumn(X, Y));
  FMouseSelecting = false;
  // A press on the selection may start dragging it; a release before the
  // pointer left the threshold square is a plain click (MouseUp).
  if (FOptions.Contains(eoDragDropEditing) && !Shift.Contains(ssShift) && InSelection(C) && !Dragging()) {
    DragBeginAt(this, false, -1, ClientToScreen(Point(X, Y)));
    return;
  }
  MoveCaret(C, Shift.Contains(ssShift));
  FMouseSelecting = true;
  SetMouseCapture(true);
}

void TSynEdit::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TScrollingWinControl::MouseMove(Shift, X, Y);
  if (!FMouseSelecting) return;
  if (!Shift.Contains(ssLeft)) {
    FMouseSelecting = false;
    return;
  }
  // The anchor stays where the press was; the caret follows the pointer
  // (the view scrolls after it).
  SetSelection(FBlockBegin, PixelsToRowColumn(X, Y));
}

void TSynEdit::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TScrollingWinControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (FMouseSelecting) {
    FMouseSelecting = false;
    if (GetMouseCapture()) SetMouseCapture(false);
  }
  // A press on the selection that never became a drag: the caret goes to
  // the place (the drag itself ends after this, without events).
  if (Dragging() && GetDragStatus().Pending) SetCaretXY(PixelsToRowColumn(X, Y));
}

// Text controls accept their own selection and another text control's
// (with eoDragDropEditing, unless read-only); everything else goes to
// OnDragOver. While the pointer is over the control the caret shows where
// the text would go.
TSynEdit* TSynEdit::DraggedEditor(TObject* Source) const {
  auto* From = dynamic_cast<TSynEdit*>(Source);
  if (From == nullptr || !From->GetSelAvail() || !FOptions.Contains(eoDragDropEditing) || FReadOnly) return nullptr;
  return From;
}

void TSynEdit::DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) {
  TSynEdit* From = DraggedEditor(Source);
  if (From == nullptr) {
    TScrollingWinControl::DragOver(Source, X, Y, State, Accept);
    return;
  }
  Accept = true;
  if (FOptions.Contains(eoNoCaret) || FindCaret(this) == nullptr) return;
  const TPoint P = RowColumnToPixels(State == dsDragLeave ? FCaret : Clip(PixelsToRowColumn(X, Y)));
  SetCaretPos(P.X, P.Y);
}

void TSynEdit::DragDrop(TObject* Source, int32_t X, int32_t Y) {
  TSynEdit* From = DraggedEditor(Source);
  if (From == nullptr) {
    TScrollingWinControl::DragDrop(Source, X, Y);
    return;
  }
  const TBufferCoord Drop = Clip(PixelsToRowColumn(X, Y));
  const std::string Text = From->GetSelText();
  // Onto the selection itself: nothing moves, nothing is copied.
  if (From == this && Drop >= GetBlockBegin() && Drop <= GetBlockEnd()) {
    UpdateCaret();
    return;
  }
  // Ctrl held at the drop (the framework's Command flag) copies.
  if (From != this || (GetEventModifierFlags() & OVShiftCommand) != 0) {
    // A copy: the source keeps its text.
    DropText(Drop, Text);
    SetSelection(Drop, FCaret);
    return;
  }
  // The move is one undo step: the text leaves its place and comes in at
  // the drop point, which moves up with the text after the selection.
  const TBufferCoord SelBegin = GetBlockBegin(), SelEnd = GetBlockEnd();
  TBufferCoord Begin = Drop;
  if (Drop > SelEnd) {
    if (Drop.Line == SelEnd.Line)
      Begin = {SelBegin.Char + Drop.Char - SelEnd.Char, SelBegin.Line};
    else
      Begin.Line -= SelEnd.Line - SelBegin.Line;
  }
  BeginUndoBlock();
  SetSelText("");
  SetCaretXY(Begin);
  SetSelText(Text);
  EndUndoBlock();
  SetSelection(Begin, FCaret);
}

void TSynEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  TScrollingWinControl::KeyDown(Key, Shift);
  const bool Sel = Shift.Contains(ssShift);
  // Ctrl with Home and End goes to the start and the end of the whole text.
  if (Shift.Contains(ssCtrl) && (Key == VK_HOME || Key == VK_END)) {
    const int32_t Last = std::max(1, FLines->GetCount());
    if (Key == VK_HOME)
      MoveCaret({1, 1}, Sel);
    else
      MoveCaret({(Last <= FLines->GetCount() ? SynCharCount(FLines->Get(Last - 1)) : 0) + 1, Last}, Sel);
    Key = 0;
    return;
  }
  const int32_t LineLength = FCaret.Line <= FLines->GetCount() ? SynCharCount(FLines->Get(FCaret.Line - 1)) : 0;
  switch (Key) {
    case VK_LEFT:
      MoveCaret({std::max(1, FCaret.Char - 1), FCaret.Line}, Sel);
      break;
    case VK_RIGHT:
      MoveCaret({FCaret.Char + 1, FCaret.Line}, Sel);
      break;
    case VK_UP:
      MoveCaret({FCaret.Char, FCaret.Line - 1}, Sel);
      break;
    case VK_DOWN:
      MoveCaret({FCaret.Char, FCaret.Line + 1}, Sel);
      break;
    case VK_HOME: {
      int32_t Home = 1;
      if (FOptions.Contains(eoEnhanceHomeKey) && FCaret.Line <= FLines->GetCount()) {
        // First to the first non-blank, then to column 1.
        const std::string& L = FLines->Get(FCaret.Line - 1);
        const size_t N = L.find_first_not_of(" \t");
        const int32_t First = N == std::string::npos ? 1 : static_cast<int32_t>(N) + 1;
        Home = FCaret.Char == First ? 1 : First;
      }
      MoveCaret({Home, FCaret.Line}, Sel);
      break;
    }
    case VK_END:
      MoveCaret({LineLength + 1, FCaret.Line}, Sel);
      break;
    case VK_PRIOR:
      MoveCaret({FCaret.Char, FCaret.Line - GetLinesInWindow() + (FOptions.Contains(eoScrollByOneLess) ? 1 : 0)}, Sel);
      break;
    case VK_NEXT:
      MoveCaret({FCaret.Char, FCaret.Line + GetLinesInWindow() - (FOptions.Contains(eoScrollByOneLess) ? 1 : 0)}, Sel);
      break;
    case VK_BACK:
      DeleteLastChar();
      break;
    case VK_DELETE:
      DeleteChar();
      break;
    case VK_INSERT:
      SetInsertMode(!FInsertMode);
      break;
    default:
      return;
  }
  Key = 0;
}

void TSynEdit::KeyPress(char& Key) {
  TScrollingWinControl::KeyPress(Key);
  if (Key == '\t' && !FWantTabs) return;
  if (Key == '\r' || Key == '\t' || static_cast<unsigned char>(Key) >= 32) {
    TypeChar(Key);
    Key = 0;
  }
}

// --- Painting -----------------------------------------------------------------------

void TSynEdit::PaintHandler(_cairo* Context) {
  // The canvas and the drawer hold the paint's context for the call only.
  FCanvas.SetPaintContext(Context);
  try {
    Paint();
    PaintControls(FCanvas);
  } catch (...) {
    FDrawer->EndDrawing();
    FCanvas.SetPaintContext(nullptr);
    throw;
  }
  FCanvas.SetPaintContext(nullptr);
}

void TSynEdit::Paint() {
  TCanvas& C = FCanvas;
  const int32_t LH = GetLineHeight();
  const int32_t CW = GetCharWidth();
  TRect Clip = Rect(0, 0, GetClientWidth(), std::max(GetClientHeight(), GetDocumentHeight()));
  C.GetClipRect(Clip);
  int32_t First = std::min(LineAt(Clip.Top), FLines->GetCount());
  int32_t Last = std::min(LineAt(Clip.Bottom) + 1, FLines->GetCount());
  if (ScrollsByProportion()) {
    // Only the lines in view have their places: the clip may be the whole
    // document.
    const int32_t Top = GetTopLine() - 1;
    First = std::clamp(First, Top, FLines->GetCount());
    Last = std::clamp(Last, First, std::min(Top + GetLinesInWindow() + 1, FLines->GetCount()));
  }
  const int32_t TextLeft = FGutter.GetWidth() + 2;
  // Background.
  C.GetBrush().SetStyle(bsSolid);
  C.GetBrush().SetColor(GetColor());
  C.FillRect(Rect(TextLeft - 2, Clip.Top, std::max(Clip.Right, TextLeft), Clip.Bottom));
  // Gutter.
  if (FGutter.GetWidth() > 0) {
    C.GetBrush().SetColor(FGutter.GetColor());
    C.FillRect(Rect(0, Clip.Top, FGutter.GetWidth(), Clip.Bottom));
    if (FGutter.GetShowLineNumbers()) {
      C.GetFont().Assign(FGutter.GetFont());
      C.GetBrush().SetStyle(bsClear);
      for (int32_t I = First; I < Last; ++I) {
        const std::string N = std::to_string(I + 1);
        const int32_t W = C.TextWidth(N);
        C.TextOut(FGutter.GetWidth() - 4 - W, LineTop(I), N);
      }
    }
  }
  FDrawer->BeginDrawing(&C);
  const TBufferCoord SB = GetBlockBegin(), SE = GetBlockEnd();
  const bool ShowSel = GetSelAvail() && (FFocused || !FHideSelection);
  // Runs and tokens are byte ranges [From, To) of the line that start and
  // end at characters.
  auto DrawRun = [&](int32_t Line, int32_t From, int32_t To, TFontStyles Style, TColor Fore, TColor Back) {
    // Columns of [From, To) with tabs expanded.
    const std::string& L = FLines->Get(Line);
    const int32_t FromChar = SynCharOf(L, size_t(From));
    const TPoint P = RowColumnToPixels({FromChar + 1, Line + 1});
    std::string Shown;
    const int32_t FirstColumn = (P.X - TextLeft) / CW;
    int32_t Column = FirstColumn, Chars = 0;
    for (size_t I = size_t(From); I < size_t(To); ++Chars) {
      const size_t Next = SynNextChar(L, I);
      if (L[I] == '\t') {
        const int32_t Stop = (Column / FTabWidth + 1) * FTabWidth;
        Shown.append(size_t(Stop - Column), ' ');
        Column = Stop;
      } else {
        SynAppendShown(Shown, L, I, Next);
        ++Column;
      }
      I = Next;
    }
    const bool Selected = ShowSel && TBufferCoord{FromChar + 1, Line + 1} >= SB &&
                          TBufferCoord{FromChar + Chars + 1, Line + 1} <= SE;
    FDrawer->SetStyle(Style);
    FDrawer->SetForeColor(Selected ? clHighlightText : Fore);
    FDrawer->SetBackColor(Selected ? clHighlight : Back);
    const TRect R = Rect(P.X, P.Y, P.X + (Column - FirstColumn) * CW, P.Y + LH);
    FDrawer->DrawTextClipped(P.X, P.Y, 0, R, Shown, -1);
  };
  // Splits a token at the selection's edges so each part has its colours.
  auto DrawToken = [&](int32_t Line, int32_t From, int32_t To, TFontStyles Style, TColor Fore, TColor Back) {
    std::vector<int32_t> Cuts = {From};
    for (const TBufferCoord& E : {SB, SE}) {
      if (!ShowSel || E.Line != Line + 1) continue;
      const auto Cut = static_cast<int32_t>(SynByteOf(FLines->Get(Line), E.Char - 1));
      if (Cut > From && Cut < To) Cuts.push_back(Cut);
    }
    Cuts.push_back(To);
    std::sort(Cuts.begin(), Cuts.end());
    for (size_t I = 0; I + 1 < Cuts.size(); ++I)
      if (Cuts[I] < Cuts[I + 1]) DrawRun(Line, Cuts[I], Cuts[I + 1], Style, Fore, Back);
  };
  if (FHighlighter != nullptr) {
    if (First == 0)
      FHighlighter->ResetRangeState();
    else
      FHighlighter->SetRangeState(GetLineRange(First - 1));
  }
  // Tokens that look alike are drawn as one run, as are blanks after a
  // token with the same background: a line of code is a few runs, not a
  // run per token.
  struct TRun {
    int32_t From = 0;
    int32_t To = 0;
    TFontStyles Style = 0;
    TColor Fore = clWindowText;
    TColor Back = clWindow;
  };
  for (int32_t I = First; I < Last; ++I) {
    const std::string& L = FLines->Get(I);
    const int32_t Size = static_cast<int32_t>(L.size());
    int32_t Done = 0;
    if (FHighlighter != nullptr) {
      TRun Run;
      bool Pending = false;
      auto Blank = [&L](int32_t From, int32_t To) {
        for (int32_t J = From; J < To; ++J)
          if (L[size_t(J)] != ' ') return false;
        return true;
      };
      // A token edge inside a character (a highlighter that scans bytes)
      // moves to the character's end.
      auto AtChar = [&L, Size](int32_t At) {
        if (At < Size && (static_cast<uint8_t>(L[size_t(At)]) & 0xC0) == 0x80)
          At = static_cast<int32_t>(SynByteOf(L, SynCharOf(L, size_t(At))));
        return At;
      };
      FHighlighter->SetLineText(L, I);
      while (!FHighlighter->IsEndOfLine()) {
        const int32_t Start = AtChar(std::clamp(FHighlighter->GetTokenStart(), Done, Size));
        const TSynHighlighterAttributes* A = FHighlighter->GetTokenAttribute();
        const TFontStyles Style = A != nullptr ? A->GetStyle() : 0;
        const TColor Fore = A != nullptr && A->GetForeground() != clNone ? A->GetForeground() : clWindowText;
        const TColor Back = A != nullptr && A->GetBackground() != clNone ? A->GetBackground() : GetColor();
        FHighlighter->ScanNextToken();
        // Tokens follow each other: this one ends where the next starts.
        const int32_t End = AtChar(std::clamp(FHighlighter->GetTokenStart(), Start, Size));
        const bool Joins = Pending && Run.To == Start && Run.Back == Back &&
                           ((Run.Style == Style && Run.Fore == Fore) ||
                            ((Run.Style & (fsUnderline | fsStrikeOut)) == 0 && Blank(Start, End)));
        if (Joins) {
          Run.To = End;
        } else {
          if (Pending) DrawToken(I, Run.From, Run.To, Run.Style, Run.Fore, Run.Back);
          Run = {Start, End, Style, Fore, Back};
          Pending = true;
        }
        Done = End;
      }
      if (Pending) DrawToken(I, Run.From, Run.To, Run.Style, Run.Fore, Run.Back);
    }
    // Text the highlighter left (after a zero byte), or all without one.
    if (Done < Size) DrawToken(I, Done, Size, 0, clWindowText, GetColor());
  }
  FDrawer->EndDrawing();
  // The right edge.
  if (FRightEdge > 0) {
    const int32_t X = TextLeft + FRightEdge * CW;
    C.GetPen().SetColor(FRightEdgeColor);
    C.MoveTo(X, Clip.Top);
    C.LineTo(X, Clip.Bottom);
  }
}
