#include "platform/vcl/SynEdit.h"

#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "ui/UiFormulaHighlighter.h"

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

}  // namespace
