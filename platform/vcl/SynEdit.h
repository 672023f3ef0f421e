#pragma once
// The editor pack's text control, as far as the formula editor calls on it:
// an owner-drawn scrolling control over a list of lines, with a caret, a
// selection, undo and redo, block indent, the clipboard commands and a
// search-and-replace engine that runs forward and never wraps (a wrapping
// replace-all would loop forever when the replacement holds the text).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/SynEditHighlighter.h"

class TheTextDrawer;

enum TSynEditorOption : uint8_t {
  eoAutoIndent,
  eoDragDropEditing,
  eoEnhanceHomeKey,
  eoGroupUndo,
  eoNoCaret,
  eoNoSelection,
  eoScrollByOneLess,
  eoScrollPastEol,
  eoShowScrollHint,
  eoSmartTabDelete,
  eoSmartTabs,
  eoTabsToSpaces,
  eoTrimTrailingSpaces
};
constexpr int32_t SynEditorOptionCount = eoTrimTrailingSpaces + 1;
using TSynEditorOptions = TSet<TSynEditorOption, SynEditorOptionCount>;

enum TSynSearchOption : uint8_t { ssoMatchCase, ssoWholeWord, ssoReplace, ssoReplaceAll };
constexpr int32_t SynSearchOptionCount = ssoReplaceAll + 1;
using TSynSearchOptions = TSet<TSynSearchOption, SynSearchOptionCount>;

// A place in the text: 1-based character and 1-based line. The lines hold
// UTF-8; a character is a code point, or a byte of a malformed sequence
// (text in another code page keeps its bytes and counts one column each).
struct TBufferCoord {
  int32_t Char = 1;
  int32_t Line = 1;
  friend constexpr bool operator==(const TBufferCoord&, const TBufferCoord&) = default;
  friend constexpr auto operator<=>(const TBufferCoord& A, const TBufferCoord& B) {
    return A.Line != B.Line ? A.Line <=> B.Line : A.Char <=> B.Char;
  }
};

// The lines of a text control. Loading splits at CR, LF or CR LF and keeps
// every other byte as read; saving ends each line in CR LF.
class TSynEditStringList : public TObject {
public:
  int32_t GetCount() const { return static_cast<int32_t>(FLines.size()); }
  const std::string& Get(int32_t Index) const { return FLines.at(static_cast<size_t>(Index)); }
  void Put(int32_t Index, const std::string& S);
  int32_t Add(const std::string& S);
  void Insert(int32_t Index, const std::string& S);
  void Delete(int32_t Index);
  void Clear();
  // The lines joined by CR LF (none after the last).
  std::string GetText() const;
  void SetText(std::string_view Text);
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  // Changes between the brackets are announced once, by the last EndUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  TNotifyEvent OnChange;

private:
  friend class TSynEdit;
  void Changed();
  std::vector<std::string> FLines;
  int32_t FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

class TSynGutter : public TPersistent {
public:
  TSynGutter();
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value) { FWidth = std::max(0, Value); }
  int32_t GetDigitCount() const { return FDigitCount; }
  void SetDigitCount(int32_t Value) { FDigitCount = std::max(1, Value); }
  bool GetShowLineNumbers() const { return FShowLineNumbers; }
  void SetShowLineNumbers(bool Value) { FShowLineNumbers = Value; }
  int32_t GetLeftOffset() const { return FLeftOffset; }
  void SetLeftOffset(int32_t Value) { FLeftOffset = Value; }
  bool GetUseFontStyle() const { return FUseFontStyle; }
  void SetUseFontStyle(bool Value) { FUseFontStyle = Value; }
  TFont& GetFont() { return FFont; }
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }

private:
  int32_t FWidth = 30;
  int32_t FDigitCount = 4;
  bool FShowLineNumbers = false;
  int32_t FLeftOffset = 16;
  bool FUseFontStyle = true;
  TFont FFont;
  TColor FColor = clBtnFace;
};

class TSynEdit : public TScrollingWinControl {
public:
  explicit TSynEdit(TComponent* Owner = nullptr);
  ~TSynEdit() override;

  TSynEditStringList& GetLines() { return *FLines; }
  std::string GetText() const { return FLines->GetText(); }
  // Replaces the text; clears undo and selection, caret to (1, 1).
  void SetText(std::string_view Text);

  TBufferCoord GetCaretXY() const { return FCaret; }
  // Clipped to the text (the column to the line's end + 1 unless
  // eoScrollPastEol); clears the selection and scrolls the caret into view.
  void SetCaretXY(TBufferCoord Value);
  int32_t GetCaretX() const { return FCaret.Char; }
  int32_t GetCaretY() const { return FCaret.Line; }
  TBufferCoord GetBlockBegin() const { return std::min(FBlockBegin, FBlockEnd); }
  TBufferCoord GetBlockEnd() const { return std::max(FBlockBegin, FBlockEnd); }
  // Anchor stays at Begin, the caret goes to End.
  void SetSelection(TBufferCoord Begin, TBufferCoord End);
  bool GetSelAvail() const { return FBlockBegin != FBlockEnd; }
  // Offsets count characters of the text with CR LF line breaks.
  int32_t GetSelStart() const;
  void SetSelStart(int32_t Value);
  int32_t GetSelLength() const;
  void SetSelLength(int32_t Value);
  std::string GetSelText() const;
  // Replaces the selection (or inserts at the caret), one undo step.
  void SetSelText(std::string_view Value);
  void SelectAll();

  bool GetInsertMode() const { return FInsertMode; }
  void SetInsertMode(bool Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetModified() const { return FModified; }
  void SetModified(bool Value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value) { FHideSelection = Value; }
  bool GetWantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  int32_t GetTabWidth() const { return FTabWidth; }
  void SetTabWidth(int32_t Value);
  TSynEditorOptions GetOptions() const { return FOptions; }
  void SetOptions(TSynEditorOptions Value) { FOptions = Value; }
  TColor GetRightEdgeColor() const { return FRightEdgeColor; }
  void SetRightEdgeColor(TColor Value) { FRightEdgeColor = Value; }
  int32_t GetRightEdge() const { return FRightEdge; }
  void SetRightEdge(int32_t Value) { FRightEdge = Value; }
  TSynGutter& GetGutter() { return FGutter; }
  // The text font; the drawer takes it in a fixed-pitch family.
  TFont& GetEditFont() { return FEditFont; }
  void SetEditFont(const TFont& Font);

  TSynCustomHighlighter* GetHighlighter() const { return FHighlighter; }
  // Not owned; the control hears its highlight changes until another is set.
  void SetHighlighter(TSynCustomHighlighter* Value);
  // The range state stored for a 0-based line (the state its scan ends in).
  int32_t GetLineRange(int32_t Index) const;

  int32_t GetTopLine() const;
  void SetTopLine(int32_t Value);
  int32_t GetLineHeight() const;
  int32_t GetCharWidth() const;
  int32_t GetLinesInWindow() const;
  // The top-left corner of a character cell in document coordinates.
  TPoint RowColumnToPixels(TBufferCoord Coord) const;
  // The document's height: the text's, up to SynMaxDocumentHeight. A taller
  // text scrolls by proportion: the scroll position picks the top line
  // (the first position the first line, the last the last page), and the
  // lines in view are drawn from the position down.
  static constexpr int32_t SynMaxDocumentHeight = 1 << 22;
  int32_t GetDocumentHeight() const;

  // Typing at the caret: inserts (or overwrites) Key, a character of the
  // key records' code page (Windows-1252); CR breaks the line.
  void TypeChar(char Key);
  // Text committed by the input method (UTF-8, no line breaks): inserts it
  // (or overwrites as many characters) as typing.
  void TypeText(std::string_view Text);
  void DeleteLastChar();
  void DeleteChar();
  void BlockIndent();
  void BlockUnindent();
  // The word (letters, digits, "_") at or just before the caret.
  std::string GetWordAtCursor() const;
  // The start and end (exclusive) of the word at Coord; both Coord when none.
  void GetWordBoundaries(TBufferCoord Coord, TBufferCoord& Start, TBufferCoord& End) const;

  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();

  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }
  void Undo();
  void Redo();
  void ClearUndo();
  // Changes inside the brackets undo as one; brackets nest.
  void BeginUndoBlock();
  void EndUndoBlock();
  // The next change does not join the group of the one before.
  void AddGroupBreak() { FGroupBreak = true; }

  // From the caret to the end of the text, never wrapping: selects the
  // first match (ssoReplace: replaces it, ssoReplaceAll: every match after
  // the caret). Answers the number found (replaced).
  int32_t SearchReplace(const std::string& Search, const std::string& Replace, TSynSearchOptions Options);

  // Text from another control dropped at the caret (OnDragDrop's default).
  void DropText(TBufferCoord Coord, const std::string& Text);

  void BeginUpdate();
  void EndUpdate();

  // OnChange (of the windowed control) hears every text change; this hears
  // caret, selection, insert-mode and modified changes too. Drops from other
  // controls come through the control's OnDragOver and OnDragDrop.
  TNotifyEvent OnStatusChange;

  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  // A press places the caret (with Shift: extends the selection) and a
  // move with the button held extends the selection; with
  // eoDragDropEditing a press on the selection starts a drag of it.
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  // The selection of this or another text control moves (copies from
  // another, or with Ctrl held at the drop) to the point; other sources go
  // to OnDragOver and OnDragDrop.
  void DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, int32_t X, int32_t Y) override;
  // The character cell nearest to a point of the client area, as mouse
  // events give it (not clipped to the text): the scroll positions are
  // added to reach the document.
  TBufferCoord PixelsToRowColumn(int32_t X, int32_t Y) const;
  // The document's point at the client area's top-left corner.
  TPoint GetScrollOffset() const;

protected:
  // A scroll of a text that scrolls by proportion repaints the view: its
  // lines do not move with the document.
  void WndProc(TMessage& Message) override;
  void PaintHandler(_cairo* Context) override;
  void Paint() override;
  void DoEnter() override;
  void DoExit() override;
  void BoundsChanged() override;
  // The control takes text input: its window's input method serves it.
  void AttachContentHandle() override;

private:
  struct TUndoItem {
    TBufferCoord Start;
    std::string Removed;
    std::string Inserted;
    TBufferCoord CaretBefore;
    TBufferCoord CaretAfter;
    int32_t Group = 0;
    bool Typing = false;
  };

  // The one primitive change: replaces [From, To) by Text and answers the
  // end of the inserted text; records it for undo unless undoing.
  TBufferCoord ReplaceRange(TBufferCoord From, TBufferCoord To, std::string_view Text, bool Typing);
  TBufferCoord ApplyReplace(TBufferCoord From, TBufferCoord To, std::string_view Text);
  std::string RangeText(TBufferCoord From, TBufferCoord To) const;
  TBufferCoord Clip(TBufferCoord C) const;
  TBufferCoord OffsetToCoord(int32_t Offset) const;
  int32_t CoordToOffset(TBufferCoord C) const;
  void TextChanged(int32_t FromLine);
  void RescanRanges(int32_t FromLine);
  void LinesChanged(TObject* Sender);
  void HighlightChanged(TObject* Sender);
  void StatusChanged();
  void UpdateScrollRange();
  bool ScrollsByProportion() const;
  int32_t VertPosition() const;
  // The 0-based top line at a vertical scroll position, and back.
  int32_t TopLineAt(int32_t Position) const;
  int32_t PositionOfTopLine(int32_t Line) const;
  // A 0-based line's top in document coordinates, and the line at one.
  int32_t LineTop(int32_t Line) const;
  int32_t LineAt(int32_t Y) const;
  void EnsureCursorVisible();
  void UpdateCaret();
  void MoveCaret(TBufferCoord C, bool Select);
  bool InSelection(TBufferCoord C) const;
  // The text control whose selection Source drags here, nullptr when this
  // control does not take it.
  TSynEdit* DraggedEditor(TObject* Source) const;
  int32_t NextGroup() { return ++FLastGroup; }

  std::unique_ptr<TSynEditStringList> FLines;
  std::vector<int32_t> FRanges;
  TControlCanvas FCanvas;
  std::unique_ptr<TheTextDrawer> FDrawer;
  TFont FEditFont;
  TSynGutter FGutter;
  TSynCustomHighlighter* FHighlighter = nullptr;
  TBufferCoord FCaret;
  TBufferCoord FBlockBegin;
  TBufferCoord FBlockEnd;
  bool FInsertMode = true;
  bool FReadOnly = false;
  bool FModified = false;
  bool FHideSelection = false;
  bool FWantTabs = false;
  int32_t FTabWidth = 8;
  int32_t FRightEdge = 80;
  TColor FRightEdgeColor = clSilver;
  TSynEditorOptions FOptions;
  int32_t FTopLine = 1;
  std::vector<TUndoItem> FUndo;
  std::vector<TUndoItem> FRedo;
  int32_t FLastGroup = 0;
  int32_t FUndoBlockLevel = 0;
  int32_t FUndoBlockGroup = 0;
  bool FGroupBreak = false;
  bool FUndoing = false;
  int32_t FUpdateCount = 0;
  bool FFocused = false;
  // The left button went down outside the selection and its moves select.
  bool FMouseSelecting = false;
};

// The pack's printer: it exists for the forms that create one; this
// program hides its print items and prints nothing.
class TSynEditPrint : public TComponent {
public:
  explicit TSynEditPrint(TComponent* Owner = nullptr) : TComponent(Owner) {}
  TSynEdit* GetSynEdit() const { return FSynEdit; }
  void SetSynEdit(TSynEdit* Value) { FSynEdit = Value; }
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  void Print() {}

private:
  TSynEdit* FSynEdit = nullptr;
  std::string FTitle;
};
