#include "platform/vcl/SynEdit.h"

#include <gtest/gtest.h>

#include <functional>

#include "Cocoa/OVRecords.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Messages.h"
#include "ui/UiFormulaHighlighter.h"
#include "platform/vcl/MessagesInput.h"

namespace {

TEST(SynEditLines, LoadSplitsAtEveryLineEndAndKeepsBytes) {
  const std::string Data = std::string("a\rb\nc\r\nd\xff\x01") + std::string(1, '\0') + "e";
  TMemoryStream S;
  S.Write(Data.data(), static_cast<int64_t>(Data.size()));
  S.SetPosition(0);
  TSynEditStringList L;
  L.LoadFromStream(S);
  ASSERT_EQ(L.GetCount(), 4);
  EXPECT_EQ(L.Get(2), "c");
  EXPECT_EQ(L.Get(3), std::string("d\xff\x01") + std::string(1, '\0') + "e");
  TMemoryStream Out;
  L.SaveToStream(Out);
  std::string Saved(static_cast<size_t>(Out.GetSize()), ' ');
  Out.SetPosition(0);
  Out.Read(Saved.data(), Out.GetSize());
  EXPECT_EQ(Saved, std::string("a\r\nb\r\nc\r\nd\xff\x01") + std::string(1, '\0') + "e\r\n");
}

TEST(SynEditLines, UpdateAnnouncesOnce) {
  struct TListener {
    int32_t Count = 0;
    void Changed(TObject*) { ++Count; }
  } Listener;
  TSynEditStringList L;
  L.OnChange = TNotifyEvent(&Listener, &TListener::Changed);
  L.BeginUpdate();
  L.Add("a");
  L.Add("b");
  EXPECT_EQ(Listener.Count, 0);
  L.EndUpdate();
  EXPECT_EQ(Listener.Count, 1);
  L.EndUpdate();
  EXPECT_EQ(Listener.Count, 1);
}

struct TSearchCase {
  const char* Name;
  std::string Text;
  std::string Search;
  TSynSearchOptions Options;
  int32_t Found;
  TBufferCoord Begin;  // of the selected match
};

TEST(SynEdit, SearchTable) {
  const TSearchCase Cases[] = {
      {"any case", "x Abc abc", "abc", {}, 1, {3, 1}},
      {"match case", "x Abc abc", "abc", {ssoMatchCase}, 1, {7, 1}},
      {"whole word", "abcd abc", "abc", {ssoWholeWord}, 1, {6, 1}},
      {"whole word next line", "abcd\r\n_abc x abc", "abc", {ssoWholeWord}, 1, {8, 2}},
      {"absent", "abcd", "x", {}, 0, {1, 1}},
  };
  for (const TSearchCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSynEdit E;
    E.SetText(C.Text);
    EXPECT_EQ(E.SearchReplace(C.Search, "", C.Options), C.Found);
    if (C.Found > 0) {
      EXPECT_EQ(E.GetBlockBegin(), C.Begin);
      EXPECT_EQ(E.GetSelText().size(), C.Search.size());
    }
  }
}

TEST(SynEdit, SearchRunsForwardFromTheCaretAndNeverWraps) {
  TSynEdit E;
  E.SetText("ab ab");
  E.SetCaretXY({2, 1});
  EXPECT_EQ(E.SearchReplace("ab", "", {}), 1);
  EXPECT_EQ(E.GetBlockBegin(), (TBufferCoord{4, 1}));
  E.SetCaretXY(E.GetBlockEnd());
  EXPECT_EQ(E.SearchReplace("ab", "", {}), 0);
}

TEST(SynEdit, ReplaceAllWhoseReplacementHoldsTheSearchTextEnds) {
  TSynEdit E;
  E.SetText("a a\r\na");
  EXPECT_EQ(E.SearchReplace("a", "aa", {ssoReplaceAll}), 3);
  EXPECT_EQ(E.GetText(), "aa aa\r\naa");
  // One undo step takes all of it back.
  E.Undo();
  EXPECT_EQ(E.GetText(), "a a\r\na");
}

TEST(SynEdit, UndoOfAGroupedTypingRun) {
  TSynEdit E;
  E.SetOptions({eoGroupUndo});
  E.SetText("x");
  E.SetCaretXY({2, 1});
  for (const char C : std::string("abc")) E.TypeChar(C);
  E.SetCaretXY({1, 1});
  E.TypeChar('y');
  EXPECT_EQ(E.GetText(), "yxabc");
  E.Undo();
  EXPECT_EQ(E.GetText(), "xabc");
  E.Undo();
  EXPECT_EQ(E.GetText(), "x");
  EXPECT_FALSE(E.CanUndo());
  EXPECT_FALSE(E.GetModified());
  E.Redo();
  EXPECT_EQ(E.GetText(), "xabc");
  EXPECT_EQ(E.GetCaretXY(), (TBufferCoord{5, 1}));
  E.Redo();
  EXPECT_EQ(E.GetText(), "yxabc");
}

TEST(SynEdit, TypingUndoesCharByCharWithoutGroupUndo) {
  TSynEdit E;
  E.SetText("");
  E.TypeChar('a');
  E.TypeChar('b');
  E.Undo();
  EXPECT_EQ(E.GetText(), "a");
}

TEST(SynEdit, UndoBlockAndGroupBreak) {
  TSynEdit E;
  E.SetOptions({eoGroupUndo});
  E.SetText("");
  E.TypeChar('a');
  E.AddGroupBreak();
  E.TypeChar('b');
  E.BeginUndoBlock();
  E.SetSelText("1");
  E.SetSelText("2");
  E.EndUndoBlock();
  EXPECT_EQ(E.GetText(), "ab12");
  E.Undo();
  EXPECT_EQ(E.GetText(), "ab");
  E.Undo();
  EXPECT_EQ(E.GetText(), "a");
}

TEST(SynEdit, BlockIndentAndUnindent) {
  TSynEdit E;
  E.SetOptions({eoTabsToSpaces});
  E.SetTabWidth(2);
  E.SetText("a\r\nb\r\nc");
  // Ends in column 1 of line 3: line 3 stays.
  E.SetSelection({1, 1}, {1, 3});
  E.BlockIndent();
  EXPECT_EQ(E.GetText(), "  a\r\n  b\r\nc");
  E.BlockUnindent();
  EXPECT_EQ(E.GetText(), "a\r\nb\r\nc");
  E.Undo();
  EXPECT_EQ(E.GetText(), "  a\r\n  b\r\nc");
}

TEST(SynEdit, SelectionOffsetsCountLineBreaks) {
  TSynEdit E;
  E.SetText("ab\r\ncd");
  E.SetSelStart(2);
  EXPECT_EQ(E.GetCaretXY(), (TBufferCoord{3, 1}));
  E.SetSelStart(4);
  E.SetSelLength(2);
  EXPECT_EQ(E.GetSelText(), "cd");
  E.SetSelStart(1);
  E.SetSelLength(4);
  EXPECT_EQ(E.GetSelText(), "b\r\nc");
}

TEST(SynEdit, InsertOverwriteAndAutoIndent) {
  TSynEdit E;
  E.SetOptions({eoAutoIndent, eoTrimTrailingSpaces});
  E.SetText("  ab");
  E.SetCaretXY({3, 1});
  E.SetInsertMode(false);
  E.TypeChar('X');
  EXPECT_EQ(E.GetText(), "  Xb");
  E.SetInsertMode(true);
  E.SetCaretXY({5, 1});
  E.TypeChar(' ');
  E.TypeChar('\r');
  EXPECT_EQ(E.GetText(), "  Xb\r\n  ");
  EXPECT_EQ(E.GetCaretXY(), (TBufferCoord{3, 2}));
}

// The lines hold UTF-8: the caret, the selection, deletion, typing and
// search go by characters, and a byte of a malformed sequence (text in
// another code page) is a character of its own that nothing splits.
TEST(SynEditCharacters, EditingMovesByCharactersNotBytes) {
  const std::string Text = "a\xC3\xA9\xE2\x82\xAC" "b\r\nx\xE9y";  // a é € b / x, a Latin-1 é, y
  auto Key = [](uint16_t VirtualKey, TShiftState Shift = {}) {
    return [=](TSynEdit& E) {
      uint16_t K = VirtualKey;
      E.KeyDown(K, Shift);
    };
  };
  auto Search = [](std::string What, TSynSearchOptions Options = {}, std::string Replace = "") {
    return [=](TSynEdit& E) { E.SearchReplace(What, Replace, Options); };
  };
  struct TCase {
    const char* Name;
    TBufferCoord Caret;
    std::function<void(TSynEdit&)> Action;
    std::string After;
    TBufferCoord CaretAfter;
    std::string Selected;
  };
  const TCase Cases[] = {
      {"Right steps over a two-byte character", {2, 1}, Key(VK_RIGHT), Text, {3, 1}, ""},
      {"Shift+Right selects a three-byte character", {3, 1}, Key(VK_RIGHT, TShiftState{ssShift}), Text, {4, 1},
       "\xE2\x82\xAC"},
      {"Left steps back over a malformed byte", {3, 2}, Key(VK_LEFT), Text, {2, 2}, ""},
      {"End goes after the last character", {1, 1}, Key(VK_END), Text, {5, 1}, ""},
      {"Ctrl+End goes after the last character of the text", {2, 1}, Key(VK_END, TShiftState{ssCtrl}), Text,
       {4, 2}, ""},
      {"Ctrl+Home goes before the first character of the text", {3, 2}, Key(VK_HOME, TShiftState{ssCtrl}), Text,
       {1, 1}, ""},
      {"Shift+Ctrl+End selects to the end of the text", {5, 1}, Key(VK_END, TShiftState{ssShift, ssCtrl}), Text,
       {4, 2}, "\r\nx\xE9y"},
      {"Shift+Ctrl+Home selects to the start of the text", {2, 2}, Key(VK_HOME, TShiftState{ssShift, ssCtrl}), Text,
       {1, 1}, "a\xC3\xA9\xE2\x82\xAC" "b\r\nx"},
      {"Down keeps the column in characters", {4, 1}, Key(VK_DOWN), Text, {4, 2}, ""},
      {"Backspace removes a whole character", {3, 1}, Key(VK_BACK), "a\xE2\x82\xAC" "b\r\nx\xE9y", {2, 1}, ""},
      {"Delete removes a whole character", {3, 1}, Key(VK_DELETE), "a\xC3\xA9" "b\r\nx\xE9y", {3, 1}, ""},
      {"Delete takes a malformed byte alone", {2, 2}, Key(VK_DELETE), "a\xC3\xA9\xE2\x82\xAC" "b\r\nxy", {2, 2}, ""},
      {"typed text goes between characters", {3, 1}, [](TSynEdit& E) { E.TypeText("\xC3\xB6"); },
       "a\xC3\xA9\xC3\xB6\xE2\x82\xAC" "b\r\nx\xE9y", {4, 1}, ""},
      {"a key record's Windows-1252 byte arrives as its character", {2, 1}, [](TSynEdit& E) { E.TypeChar('\xE9'); },
       "a\xC3\xA9\xC3\xA9\xE2\x82\xAC" "b\r\nx\xE9y", {3, 1}, ""},
      {"overwriting replaces one character", {2, 1},
       [](TSynEdit& E) {
         E.SetInsertMode(false);
         E.TypeText("o");
       },
       "ao\xE2\x82\xAC" "b\r\nx\xE9y", {3, 1}, ""},
      {"the caret stops after the last character", {1, 1}, [](TSynEdit& E) { E.SetCaretXY({9, 1}); }, Text, {5, 1},
       ""},
      {"selection offsets count characters", {1, 1},
       [](TSynEdit& E) {
         E.SetSelStart(2);
         E.SetSelLength(4);
       },
       Text, {1, 2}, "\xE2\x82\xAC" "b\r\n"},
      {"a case-blind search folds Latin-1 letters", {1, 1}, Search("\xC3\x89"), Text, {3, 1}, "\xC3\xA9"},
      {"a search after wide characters", {1, 1}, Search("B"), Text, {5, 1}, "b"},
      {"a malformed byte matches itself", {1, 1}, Search("\xE9"), Text, {3, 2}, "\xE9"},
      {"no match inside a character", {1, 1}, Search("\xA9"), Text, {1, 1}, ""},
      {"replace all by characters", {1, 1}, Search("\xC3\xA9", {ssoReplaceAll}, "e"),
       "ae\xE2\x82\xAC" "b\r\nx\xE9y", {3, 1}, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSynEdit E;
    E.SetText(Text);
    E.SetCaretXY(C.Caret);
    C.Action(E);
    EXPECT_EQ(E.GetText(), C.After);
    EXPECT_EQ(E.GetCaretXY(), C.CaretAfter);
    EXPECT_EQ(E.GetSelText(), C.Selected);
    if (C.After != Text) {
      E.Undo();
      EXPECT_EQ(E.GetText(), Text) << "undo puts every byte back";
      E.Redo();
      EXPECT_EQ(E.GetText(), C.After);
    }
  }
}

// A character takes one cell (a tab up to the next stop) wherever its bytes
// are, and a click maps back to it; the word around the caret is found
// beside characters that are not ASCII.
TEST(SynEditCharacters, CellsAndWordsCountCharacters) {
  TSynEdit E;
  E.SetTabWidth(4);
  E.SetText("\xC3\xA9\t\xE2\x82\xAC\xE9x\r\n\xC3\xA9t\xC3\xA9_sqrt(x)");
  const int32_t Left = E.RowColumnToPixels({1, 1}).X, CW = E.GetCharWidth();
  const int32_t Columns[] = {0, 1, 4, 5, 6, 7};
  for (int32_t Char = 1; Char <= 6; ++Char) {
    const TPoint P = E.RowColumnToPixels({Char, 1});
    EXPECT_EQ(P.X, Left + Columns[Char - 1] * CW) << Char;
    EXPECT_EQ(E.PixelsToRowColumn(P.X + 1, P.Y + 1), (TBufferCoord{Char, 1})) << Char;
  }
  E.SetCaretXY({7, 2});
  EXPECT_EQ(E.GetWordAtCursor(), "_sqrt");
  TBufferCoord Start, End;
  E.GetWordBoundaries({6, 2}, Start, End);
  EXPECT_EQ(Start, (TBufferCoord{4, 2}));
  EXPECT_EQ(End, (TBufferCoord{9, 2}));
}

TEST(SynEdit, WordAtCursor) {
  TSynEdit E;
  E.SetText("x = sqrt(y)");
  E.SetCaretXY({7, 1});
  EXPECT_EQ(E.GetWordAtCursor(), "sqrt");
  E.SetCaretXY({9, 1});
  EXPECT_EQ(E.GetWordAtCursor(), "sqrt");
  E.SetCaretXY({3, 1});
  EXPECT_EQ(E.GetWordAtCursor(), "");
}

TEST(SynEdit, ReadOnlyRefusesChanges) {
  TSynEdit E;
  E.SetText("a");
  E.SetReadOnly(true);
  E.TypeChar('x');
  E.SetSelText("y");
  EXPECT_EQ(E.SearchReplace("a", "b", {ssoReplaceAll}), 0);
  EXPECT_EQ(E.GetText(), "a");
}

TEST(SynEdit, ChangedLineRescansUntilAStoredStateMatches) {
  TSynKorvexalinthSyn H;
  TSynEdit E;
  E.SetHighlighter(&H);
  E.SetText("Mandel {\r\nz = 1\r\n}\r\ntext");
  EXPECT_EQ(E.GetLineRange(0), rsFormula);
  EXPECT_EQ(E.GetLineRange(1), rsFormula);
  EXPECT_EQ(E.GetLineRange(2), rsOutside);
  // Opening a string continued past the line end changes the next states.
  E.SetCaretXY({6, 2});
  E.SetSelText(" \"a\\");
  EXPECT_EQ(E.GetLineRange(1), rsFormulaString);
  // The "}" is inside the string now: the entry goes on.
  EXPECT_EQ(E.GetLineRange(2), rsFormula);
  EXPECT_EQ(E.GetLineRange(3), rsFormula);
  E.Undo();
  EXPECT_EQ(E.GetLineRange(3), rsOutside);
  // A file-kind change tells the control, which scans again.
  E.SetHighlighter(nullptr);
}

// A replacement of several lines: a replaced line whose state happens to be
// the one stored before does not end the rescan while lines of the
// replacement follow; lines put in or taken out keep the states below them
// in their places.
TEST(SynEdit, ReplacedLinesAreAllScannedAgain) {
  TSynKorvexalinthSyn H;
  TSynEdit E;
  E.SetHighlighter(&H);
  E.SetText("Mandel {\r\na\r\nb\r\nc\r\n}\r\ntext");
  EXPECT_EQ(E.GetLineRange(3), rsFormula);
  E.SetSelection({1, 2}, {2, 4});
  E.SetSelText("a\r\nb\r\n}");
  EXPECT_EQ(E.GetLineRange(2), rsFormula);
  EXPECT_EQ(E.GetLineRange(3), rsOutside);
  EXPECT_EQ(E.GetLineRange(4), rsOutside);
  // A break inside the entry: the lines after it move down with their states.
  E.Undo();
  E.SetCaretXY({2, 2});
  E.TypeChar('\r');
  const int32_t Expected[] = {rsFormula, rsFormula, rsFormula, rsFormula, rsFormula, rsOutside, rsOutside};
  for (int32_t I = 0; I < 7; ++I) EXPECT_EQ(E.GetLineRange(I), Expected[I]) << I;
  E.DeleteLastChar();
  EXPECT_EQ(E.GetLineRange(4), rsOutside);
  E.SetHighlighter(nullptr);
}

TEST(SynEdit, ChangeAndStatusEvents) {
  struct TListener {
    int32_t Changes = 0, Status = 0;
    void Changed(TObject*) { ++Changes; }
    void StatusChanged(TObject*) { ++Status; }
  } L;
  TSynEdit E;
  E.SetText("ab");
  E.OnChange = TNotifyEvent(&L, &TListener::Changed);
  E.OnStatusChange = TNotifyEvent(&L, &TListener::StatusChanged);
  E.SetCaretXY({2, 1});
  EXPECT_EQ(L.Changes, 0);
  EXPECT_GT(L.Status, 0);
  E.TypeChar('x');
  EXPECT_GT(L.Changes, 0);
  EXPECT_TRUE(E.GetModified());
}


// --- Mouse ---------------------------------------------------------------------

// The client point (as mouse events give it) of a document point.
TPoint ClientPoint(const TSynEdit& E, TPoint Document) {
  const TPoint Scroll = E.GetScrollOffset();
  return Point(Document.X - Scroll.X, Document.Y - Scroll.Y);
}

// A mouse message at the middle of the cell left of Coord's edge, i.e. a
// point whose nearest cell edge is Coord (left button held).
LRESULT Mouse(TSynEdit& E, uint32_t Msg, TBufferCoord Coord, WPARAM Keys = 0x01) {
  const TPoint P = ClientPoint(E, E.RowColumnToPixels(Coord));
  const int32_t X = P.X + 1, Y = P.Y + E.GetLineHeight() / 2;
  return E.Perform(Msg, Keys, PointToLParam(Point(X, Y)));
}

// Clicks, drags and typing after them land on the document's cells at any
// scroll position, vertical and horizontal: a client point is the
// document's point less the scroll offset.
TEST(SynEditMouse, ClicksAndDragsUseDocumentCellsAtAnyScrollPosition) {
  struct TCase {
    int32_t TopLine;
    int32_t HorzColumns;  // the horizontal position in character widths
    TBufferCoord Click, DragTo;
  };
  const TCase Cases[] = {
      {1, 0, {3, 2}, {5, 4}},       {2, 0, {4, 5}, {1, 5}},  {57, 0, {7, 60}, {2, 58}},
      {150, 0, {10, 155}, {1, 156}}, {1, 3, {8, 1}, {12, 3}}, {40, 25, {30, 45}, {41, 47}},
      {90, 1, {5, 91}, {3, 91}},    {12, 50, {60, 20}, {52, 12}},
  };
  std::string Text;
  for (int32_t I = 1; I <= 200; ++I) Text += "L" + std::to_string(I) + std::string(100, '.') + "\r\n";
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "top " << C.TopLine << ", " << C.HorzColumns << " columns");
    TSynEdit E;
    E.SetBounds(0, 0, 300, 200);
    E.SetText(Text);
    E.SetTopLine(C.TopLine);
    E.GetHorzScrollBar().SetPosition(C.HorzColumns * E.GetCharWidth());
    ASSERT_EQ(E.GetTopLine(), C.TopLine);
    ASSERT_EQ(E.GetScrollOffset().X, C.HorzColumns * E.GetCharWidth());
    for (const TBufferCoord Cell : {C.Click, C.DragTo}) {
      const TPoint P = ClientPoint(E, E.RowColumnToPixels(Cell));
      EXPECT_EQ(E.PixelsToRowColumn(P.X + 1, P.Y + 1), Cell);
    }
    Mouse(E, WM_LBUTTONDOWN, C.Click);
    Mouse(E, WM_LBUTTONUP, C.Click, 0);
    EXPECT_EQ(E.GetCaretXY(), C.Click);
    Mouse(E, WM_LBUTTONDOWN, C.Click);
    Mouse(E, WM_MOUSEMOVE, C.DragTo);
    Mouse(E, WM_LBUTTONUP, C.DragTo, 0);
    EXPECT_EQ(E.GetBlockBegin(), std::min(C.Click, C.DragTo));
    EXPECT_EQ(E.GetBlockEnd(), std::max(C.Click, C.DragTo));
    // A click and typing: the text goes into the clicked line.
    Mouse(E, WM_LBUTTONDOWN, C.Click);
    Mouse(E, WM_LBUTTONUP, C.Click, 0);
    char Key = '#';
    E.KeyPress(Key);
    const std::string& Line = E.GetLines().Get(C.Click.Line - 1);
    EXPECT_EQ(Line.substr(0, 1 + std::to_string(C.Click.Line).size()), "L" + std::to_string(C.Click.Line));
    EXPECT_EQ(Line[size_t(C.Click.Char - 1)], '#') << Line;
  }
}

TEST(SynEditMouse, PointsMapToTheNearestCellEdgeAcrossTabs) {
  TSynEdit E;
  E.SetTabWidth(4);
  E.SetText("a\tb\r\nxy");
  for (const TBufferCoord C : {TBufferCoord{1, 1}, {2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}}) {
    const TPoint P = E.RowColumnToPixels(C);
    EXPECT_EQ(E.PixelsToRowColumn(P.X + 1, P.Y + 1), C) << C.Char << "," << C.Line;
  }
  // Past a line's end the column keeps counting (clipped by the caret).
  EXPECT_EQ(E.PixelsToRowColumn(E.RowColumnToPixels({3, 2}).X + 2 * E.GetCharWidth(), 0 + E.GetLineHeight()),
            (TBufferCoord{5, 2}));
}

// A text taller than the drawable document scrolls by proportion: the
// document stays within the limit, every top line has a scroll position
// that shows it, the lines in view stand from that position down, and
// points map back to the lines drawn there. A short text keeps the plain
// mapping of a line a line height.
TEST(SynEditMouse, ATallTextScrollsByProportionAndItsPointsMapToTheLinesShown) {
  std::string Text;
  constexpr int32_t Count = 600000;
  for (int32_t I = 1; I <= Count; ++I) Text += "line " + std::to_string(I) + "\r\n";
  TSynEdit E;
  E.SetBounds(0, 0, 400, 300);
  E.SetText(Text);
  ASSERT_EQ(E.GetLines().GetCount(), Count);
  const int32_t LH = E.GetLineHeight();
  ASSERT_GT(int64_t{Count} * LH, TSynEdit::SynMaxDocumentHeight) << "tall enough to need it";
  EXPECT_EQ(E.GetDocumentHeight(), TSynEdit::SynMaxDocumentHeight);
  const int32_t LastTop = Count + 1 - E.GetLinesInWindow() + 1;
  int32_t FormerY = -1;
  for (const int32_t Top : {1, 2, 3, 4321, 250000, 599000, LastTop}) {
    SCOPED_TRACE(Top);
    E.SetTopLine(Top);
    ASSERT_EQ(E.GetTopLine(), Top);
    const TPoint P = E.RowColumnToPixels({1, Top});
    EXPECT_GT(P.Y, FormerY) << "positions grow with the top line";
    EXPECT_LE(P.Y + E.GetClientHeight(), TSynEdit::SynMaxDocumentHeight);
    FormerY = P.Y;
    const TPoint InView = ClientPoint(E, P);
    EXPECT_EQ(InView.Y, 0) << "the top line stands at the client area's top";
    for (int32_t Row = 0; Row < 3; ++Row) {
      EXPECT_EQ(E.RowColumnToPixels({1, Top + Row}).Y, P.Y + Row * LH);
      EXPECT_EQ(E.PixelsToRowColumn(InView.X + 1, InView.Y + Row * LH + 1), (TBufferCoord{1, Top + Row}));
    }
  }

  E.SetText("a\r\nb\r\nc");
  E.SetTopLine(1);
  EXPECT_EQ(E.GetDocumentHeight(), 4 * LH);
  EXPECT_EQ(E.RowColumnToPixels({1, 3}).Y, 2 * LH);
  EXPECT_EQ(E.PixelsToRowColumn(1, 2 * LH + 1).Line, 3);
}

TEST(SynEditMouse, DragWithTheButtonHeldSelects) {
  TSynEdit E;
  E.SetBounds(0, 0, 400, 200);
  E.SetText("alpha beta\r\ngamma delta");
  Mouse(E, WM_LBUTTONDOWN, {3, 1});
  EXPECT_FALSE(E.GetSelAvail());
  Mouse(E, WM_MOUSEMOVE, {4, 2});
  EXPECT_EQ(E.GetSelText(), "pha beta\r\ngam");
  // Back before the anchor: the selection turns round it.
  Mouse(E, WM_MOUSEMOVE, {2, 1});
  EXPECT_EQ(E.GetSelText(), "l");
  Mouse(E, WM_LBUTTONUP, {2, 1}, 0);
  // A move without the button selects nothing more.
  Mouse(E, WM_MOUSEMOVE, {6, 2}, 0);
  EXPECT_EQ(E.GetSelText(), "l");
  EXPECT_EQ(E.GetCaretXY(), (TBufferCoord{2, 1}));
  // A press with Shift extends from the anchor, where the drag began.
  Mouse(E, WM_LBUTTONDOWN, {6, 1}, 0x01 | 0x04);
  Mouse(E, WM_LBUTTONUP, {6, 1}, 0x04);
  EXPECT_EQ(E.GetSelText(), "pha");
}

TEST(SynEditMouse, AClickOnTheSelectionThatNeverDragsPlacesTheCaret) {
  TSynEdit E;
  E.SetBounds(0, 0, 400, 200);
  E.SetOptions({eoDragDropEditing});
  E.SetText("alpha beta");
  E.SetSelection({1, 1}, {6, 1});
  Mouse(E, WM_LBUTTONDOWN, {3, 1});
  // The press keeps the selection: it may become a drag.
  EXPECT_EQ(E.GetSelText(), "alpha");
  EXPECT_TRUE(E.Dragging());
  Mouse(E, WM_LBUTTONUP, {3, 1}, 0);
  EXPECT_FALSE(E.Dragging());
  EXPECT_FALSE(E.GetSelAvail());
  EXPECT_EQ(E.GetCaretXY(), (TBufferCoord{3, 1}));
}

struct TDropCase {
  const char* Name;
  std::string Text;
  TBufferCoord Begin, End;  // the dragged selection
  TBufferCoord Drop;
  std::string After;
  std::string Selected;  // the moved text, selected at its new place
  bool Ctrl = false;     // held at the drop: a copy
};

TEST(SynEditMouse, DragDropEditingMovesTheSelectionInOneUndoStep) {
  const TDropCase Cases[] = {
      {"later on the line", "one two three", {1, 1}, {5, 1}, {9, 1}, "two one three", "one "},
      {"earlier on the line", "one two three", {9, 1}, {14, 1}, {1, 1}, "threeone two ", "three"},
      {"to a later line", "ab\r\ncd\r\nef", {1, 1}, {1, 2}, {2, 3}, "cd\r\neab\r\nf", "ab\r\n"},
      {"onto itself", "one two", {1, 1}, {4, 1}, {2, 1}, "one two", "one"},
      {"from a later line to the first", "ab\r\ncd ef", {4, 2}, {6, 2}, {2, 1}, "aefb\r\ncd ", "ef"},
      {"a copy later on the line", "one two three", {1, 1}, {5, 1}, {9, 1}, "one two one three", "one ", true},
      {"a copy to an earlier line", "ab\r\ncd ef", {4, 2}, {6, 2}, {2, 1}, "aefb\r\ncd ef", "ef", true},
      {"a copy onto itself", "one two", {1, 1}, {4, 1}, {2, 1}, "one two", "one", true},
      {"a copy of characters", "\xC3\xA9t\xC3\xA9 x", {1, 1}, {4, 1}, {5, 1}, "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9x",
       "\xC3\xA9t\xC3\xA9", true},
  };
  for (const TDropCase& C : Cases) {
    TSynEdit E;
    E.SetBounds(0, 0, 400, 200);
    E.SetOptions({eoDragDropEditing});
    E.SetText(C.Text);
    E.SetSelection(C.Begin, C.End);
    const TPoint P = E.RowColumnToPixels(C.Drop);
    bool Accept = false;
    E.DragOver(&E, P.X + 1, P.Y + 1, dsDragMove, Accept);
    EXPECT_TRUE(Accept) << C.Name;
    // Hovering keeps the selection.
    EXPECT_EQ(E.GetBlockBegin(), C.Begin) << C.Name;
    RecordEventModifierFlags(C.Ctrl ? uint32_t{OVShiftCommand} : 0u);
    E.DragDrop(&E, P.X + 1, P.Y + 1);
    RecordEventModifierFlags(0);
    EXPECT_EQ(E.GetText(), C.After) << C.Name;
    EXPECT_EQ(E.GetSelText(), C.Selected) << C.Name;
    if (C.After != C.Text) {
      E.Undo();
      EXPECT_EQ(E.GetText(), C.Text) << C.Name;
    }
  }
}

TEST(SynEditMouse, DropsFromOtherControlsGoThroughTheEvents) {
  struct TListener {
    int32_t Overs = 0;
    TObject* Dropped = nullptr;
    bool Answer = false;
    void Over(TObject*, TObject*, int32_t, int32_t, TDragState, bool& Accept) {
      ++Overs;
      Accept = Answer;
    }
    void Drop(TObject*, TObject* Source, int32_t, int32_t) { Dropped = Source; }
  } Listener;
  TSynEdit E;
  E.SetBounds(0, 0, 400, 200);
  E.SetOptions({eoDragDropEditing});
  E.SetText("text");
  TObject Other;
  bool Accept = true;
  // Without handlers a foreign drag is refused.
  E.DragOver(&Other, 1, 1, dsDragEnter, Accept);
  EXPECT_FALSE(Accept);
  E.OnDragOver = TDragOverEvent(&Listener, &TListener::Over);
  E.OnDragDrop = TDragDropEvent(&Listener, &TListener::Drop);
  Listener.Answer = true;
  E.DragOver(&Other, 1, 1, dsDragMove, Accept);
  EXPECT_TRUE(Accept);
  E.DragDrop(&Other, 1, 1);
  EXPECT_EQ(Listener.Dropped, &Other);
  EXPECT_EQ(E.GetText(), "text");

  // Another text control's selection comes in as a copy.
  TSynEdit Source;
  Source.SetText("abc");
  Source.SetSelection({2, 1}, {4, 1});
  const int32_t OversBefore = Listener.Overs;
  const TPoint P = E.RowColumnToPixels({3, 1});
  E.DragOver(&Source, P.X + 1, P.Y + 1, dsDragMove, Accept);
  EXPECT_TRUE(Accept);
  EXPECT_EQ(Listener.Overs, OversBefore);
  E.DragDrop(&Source, P.X + 1, P.Y + 1);
  EXPECT_EQ(E.GetText(), "tebcxt");
  EXPECT_EQ(E.GetSelText(), "bc");
  EXPECT_EQ(Source.GetText(), "abc");

  // Without eoDragDropEditing (or read-only) a text control's drag is
  // foreign too: the handler answers.
  E.SetOptions({});
  Listener.Answer = false;
  E.DragOver(&Source, P.X + 1, P.Y + 1, dsDragMove, Accept);
  EXPECT_FALSE(Accept);
  EXPECT_EQ(Listener.Overs, OversBefore + 1);
}

}  // namespace
