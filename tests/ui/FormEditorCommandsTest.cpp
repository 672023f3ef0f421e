/*
 * Each test gets a new fixture that builds an editor window, fills it with text, sets a caret or
 * selection, calls the command's handler and compares the resulting lines and caret. Where a
 * command would open the template chooser or the new-entry dialog, handlers installed by the
 * fixture record what was asked and give the answer the test has set beforehand. Messages to the
 * user land in a recorder, so a test can check that a warning came or stayed away. Coordinates are
 * column first, then line, both counted from 1. Many tests also undo the command, because one
 * command has to be one undo step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/DialogsCommon.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormEditor.h"
#include "ui/FormTemplates.h"
#include "ui/UiClipboard.h"
#include "ui/UiEditorTemplates.h"
#include "tests/support/ui/PasteboardTestSupport.h"

// The formula editor's editing commands on an editor window built in code
// (no display), its dialogs answered through their seams.

namespace {

using TEditorLines = std::vector<std::string>;

// The handlers installed here capture this, so the fixture has to stay alive as long as they are
// installed. A test sets ChooserAnswer or NewEntryAnswer before it calls a command; left alone,
// both dialogs answer Cancel.
class FormEditorCommands : public testing::Test, public TUiShellTestBase {
protected:
  FormEditorCommands() : Editor(CreateForm<TEditForm>(nullptr)) {
    // The setter hands back the handlers that were in place, and they are kept so the destructor
    // can restore them.
    FFormerDialogs = SetEditorCommandDialogs(
        {[this](TEditForm* Owner, const std::string& Pattern, std::string& Template) {
           EXPECT_EQ(Owner, Editor.get());
           ChooserPatterns.push_back(Pattern);
           // Records the patterns in the order of the template list, which lets a test check both
           // which templates match and how they are ordered.
           for (TEditorTemplate* T : TemplatesBeginningWith(*Templates(), Pattern)) ChooserOffered.push_back(T->Pattern);
           // Cancel returns before Template is written, so the command sees its own string
           // unchanged together with false.
           if (ChooserAnswer.empty()) return false;
           Template = Templates()->FindTemplate(ChooserAnswer);
           return true;
         },
         [this](TEditForm* Owner, TFileTypeId Type, TEditorNewEntry& Entry) {
           EXPECT_EQ(Owner, Editor.get());
           AskedTypes.push_back(Type);
           if (!NewEntryAnswer) return false;
           // The answer is copied, not moved out, so one prepared answer serves several calls, as
           // in the loop over the new-entry cases.
           Entry = *NewEntryAnswer;
           return true;
         }});
  }
  // The destructor body runs before the members are destroyed, so the capturing handlers are gone
  // before the editor and the recording vectors are.
  ~FormEditorCommands() override { SetEditorCommandDialogs(FFormerDialogs); }

  TSynEdit& Edit() { return *Editor->Edit; }
  // Joins the lines with CR LF between them and none after the last: {"a", "b"} becomes "a\r\nb",
  // and {""} becomes an empty text. A trailing break would add an empty line that the comparisons
  // with Lines() would then report.
  void SetLines(const TEditorLines& Lines) {
    std::string Text;
    for (size_t I = 0; I < Lines.size(); ++I) Text += (I > 0 ? "\r\n" : "") + Lines[I];
    Edit().SetText(Text);
  }
  TEditorLines Lines() {
    TEditorLines Result;
    for (int32_t I = 0; I < Edit().GetLines().GetCount(); ++I) Result.push_back(Edit().GetLines().Get(I));
    return Result;
  }
  // This is the shared configuration's list, not a copy, so changing it in a test changes what
  // completion finds.
  static TEditorTemplateList* Templates() { return GetUIConfigManager()->GetEditorConfig()->GetTemplates(); }

  std::unique_ptr<TEditForm> Editor;
  // Questions keeps growing over a test; clear it before checking the messages of one step alone.
  TShellAlertRecorder Alerts;
  // What the template chooser was asked and offered; the pattern of the
  // template it answers with (empty: Cancel).
  std::vector<std::string> ChooserPatterns;
  std::vector<std::string> ChooserOffered;
  std::string ChooserAnswer;
  // What the new-entry dialog was asked; its answers (none: Cancel).
  std::vector<TFileTypeId> AskedTypes;
  std::unique_ptr<TEditorNewEntry> NewEntryAnswer;

private:
  TEditorCommandDialogs FFormerDialogs;
};

// ------------------------------------------------------------ insertion

TEST_F(FormEditorCommands, InsertedTextTakesIndentationBarsAndTheCaretMarker) {
  // From equal to To means a bare caret; otherwise Text replaces the selection. Caret is the
  // position expected after the insertion.
  struct TCase {
    const char* Name;
    TEditorLines Before;
    TBufferCoord From, To;
    const char* Text;
    TEditorLines After;
    TBufferCoord Caret;
  };
  // In the inserted text a single bar marks the caret and a doubled bar is one literal bar, paired
  // from the left: "|||||" gives "||" and then the marker, so the caret goes from column 5 to 7.
  // In the first case "if " moves the caret from 5 to 8, and the later lines get the four blanks
  // of the current line before their own. A tab in the indentation is copied as a tab and counts
  // as one column.
  const TCase Cases[] = {
      {"new lines take the indentation of the line", {"    "}, {5, 1}, {5, 1}, "if |\r  \rendif",
       {"    if ", "      ", "    endif"}, {8, 1}},
      {"over a selection", {"a = xyz + 1"}, {5, 1}, {8, 1}, "(|)", {"a = () + 1"}, {6, 1}},
      {"two literal bars, no marker: the caret after them", {"a b"}, {3, 1}, {3, 1}, "||||", {"a ||b"}, {5, 1}},
      {"two literal bars before the marker", {"x = "}, {5, 1}, {5, 1}, "|||||", {"x = ||"}, {7, 1}},
      {"a literal bar counts as one character", {"x"}, {1, 1}, {1, 1}, "a||b|c", {"a|bcx"}, {4, 1}},
      {"tabs indent too", {"\tx"}, {3, 1}, {3, 1}, "else\r  |", {"\txelse", "\t  "}, {4, 2}},
      {"CR LF is one break", {"  "}, {3, 1}, {3, 1}, "if |\r\n  \r\nendif", {"  if ", "    ", "  endif"}, {6, 1}},
      {"a lone trailing bar marks the end", {"z"}, {2, 1}, {2, 1}, "abc|", {"zabc"}, {5, 1}},
      {"a break after the marker", {"z", "y"}, {1, 2}, {1, 2}, "elseif |\r", {"z", "elseif ", "y"}, {8, 2}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetLines(Case.Before);
    Edit().SetSelection(Case.From, Case.To);
    Editor->InsertText(Case.Text);
    EXPECT_EQ(Lines(), Case.After);
    EXPECT_EQ(Edit().GetCaretXY(), Case.Caret);
    // One step undoes it.
    Edit().Undo();
    // For the case with a selection this also shows that removing the selected text and inserting
    // the new one belong to the same undo step.
    EXPECT_EQ(Lines(), Case.Before);
  }
}

TEST_F(FormEditorCommands, InsertItemsInsertTheirTexts) {
  SetLines({"  x = "});
  Edit().SetCaretXY({7, 1});
  // The six characters of the line put the insertion at column 7; "sqrt(" is five long, so the
  // caret lands at 12, between the parentheses, ready for the next insertion.
  Editor->SQRT_ItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"  x = sqrt()"}));
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{12, 1}));
  // Both bars must arrive as text and not be taken as caret markers; they move the caret from 12
  // to 14.
  Editor->OR_ItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"  x = sqrt(||)"}));
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{14, 1}));
  Edit().SetCaretXY({1, 1});
  // The selection starts in column 1 and so covers the two leading blanks. "repeat" therefore
  // stands unindented, yet the following lines still get those blanks, which means the indentation
  // has to be read before the selected text is gone.
  Edit().SelectAll();
  Editor->REPEAT_ItemClick(nullptr);
  // The indentation is the one of the line where the selection starts.
  EXPECT_EQ(Lines(), (TEditorLines{"repeat", "    ", "  until "}));
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{9, 3}));
}

// ------------------------------------------------------------ comments

TEST_F(FormEditorCommands, CommentingAndUncommentingWholeLines) {
  // The lines touched are those from From to To; with a bare caret it is the caret's line alone.
  struct TCase {
    const char* Name;
    TEditorLines Before;
    TBufferCoord From, To;
    bool Uncomment;
    TEditorLines After;
  };
  const TCase Cases[] = {
      {"text right after a mark keeps the blanks", {";a", "; b"}, {1, 1}, {4, 2}, true, {"a", " b"}},
      {"a blank after every mark goes with it", {"; a", "; b"}, {1, 1}, {2, 2}, true, {"a", "b"}},
      {"blanks before the mark go", {"  ;x"}, {1, 1}, {1, 1}, true, {"x"}},
      {"a mark that ends its line", {";", "; a"}, {1, 1}, {2, 2}, true, {"", " a"}},
      {"lines without a mark stay", {"x", "; a", "", "  y"}, {1, 1}, {4, 4}, true, {"x", "a", "", "  y"}},
      {"a selection ending in column 1 stops a line before",
       {"l1", "l2", "l3", "l4", "l5", "l6"}, {2, 2}, {1, 5}, false, {"l1", "; l2", "; l3", "; l4", "l5", "l6"}},
      {"the text's last line", {"a", "b"}, {2, 2}, {2, 2}, false, {"a", "; b"}},
      {"empty lines get the mark too", {"", "z"}, {1, 1}, {2, 2}, false, {"; ", "; z"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetLines(Case.Before);
    Edit().SetSelection(Case.From, Case.To);
    // Read back after the selection is set, because the command must leave the caret at the same
    // column and line even though the text beneath it shifts.
    const TBufferCoord Caret = Edit().GetCaretXY();
    Editor->CommentLines(Case.Uncomment);
    EXPECT_EQ(Lines(), Case.After);
    EXPECT_EQ(Edit().GetCaretXY(), Caret);
    Edit().Undo();
    EXPECT_EQ(Lines(), Case.Before);
  }
}

TEST_F(FormEditorCommands, CommentingIsAnUndoStepOfItsOwn) {
  SetLines({"x"});
  Edit().SetCaretXY({2, 1});
  // Typing leaves an undo step that could still take in further changes. If commenting joined it,
  // the single Undo below would give "x" instead of "xy".
  Edit().TypeChar('y');
  Editor->CommentItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"; xy"}));
  Edit().Undo();
  EXPECT_EQ(Lines(), (TEditorLines{"xy"}));
}

// ------------------------------------------------------------ sections

const TEditorLines EditorSectionText = {
    "Mandel {",                        // 1
    "init:",                           // 2
    "  s = \"a:b\"  ; x: y",           // 3: in a string
    "  z = 0 ; loop:",                 // 4: in a comment
    "loop:",                           // 5
    "  z = z^2",                       // 6
    "}",                               // 7
    "",                                // 8
    "Julia {",                         // 9
    "init:",                           // 10
};

TEST_F(FormEditorCommands, SectionsSkipStringsAndComments) {
  SetLines(EditorSectionText);
  struct TCase {
    int32_t From;
    bool Backward;
    int32_t To;
  };
  const TCase Cases[] = {
      {1, false, 2}, {2, false, 5}, {5, false, 7}, {6, false, 7},
      {6, true, 5},  {5, true, 2},   {2, true, 1},  {10, true, 9},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.From) + (Case.Backward ? " up" : " down"));
    // Starting with one character selected, away from column 1, shows that the jump both drops the
    // selection and goes to the start of the line.
    Edit().SetSelection({3, Case.From}, {4, Case.From});
    Editor->GoToSection(Case.Backward);
    EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{1, Case.To}));
    EXPECT_FALSE(Edit().GetSelAvail());
  }
}

TEST_F(FormEditorCommands, FindInLinesReportsTheStartLineWhenNothingIsFound) {
  SetLines(EditorSectionText);
  int32_t Line = 0;
  EXPECT_TRUE(Editor->FindInLines(":", 3, false, Line));
  EXPECT_EQ(Line, 5);
  EXPECT_TRUE(Editor->FindInLines("{", 8, true, Line));
  EXPECT_EQ(Line, 1);
  // Line is written on failure too, so a caller has to go by the return value and not by a changed
  // number.
  EXPECT_FALSE(Editor->FindInLines("#", 4, false, Line));
  EXPECT_EQ(Line, 4);
  // Outside the text nothing is scanned.
  EXPECT_FALSE(Editor->FindInLines(":", 11, false, Line));
  EXPECT_EQ(Line, 11);
  EXPECT_FALSE(Editor->FindInLines(":", 0, true, Line));
  EXPECT_EQ(Line, 0);
}

// ------------------------------------------------------------ go to line

TEST_F(FormEditorCommands, GoToLineClipsToTheTextAndRefusesNoNumber) {
  SetLines({"a", "bb", "ccc"});
  Edit().SetCaretXY({3, 3});
  GoToEditorLine(Edit(), "2");
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{1, 2}));
  GoToEditorLine(Edit(), "99");
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{1, 3}));
  Edit().SetCaretXY({2, 2});
  // The conversion has to fail before the caret is touched; the next check would otherwise see it
  // moved.
  EXPECT_THROW(GoToEditorLine(Edit(), "two"), EConvertError);
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{2, 2}));
  // Without a display the input box answers Cancel: the caret stays.
  Editor->GoToLineNumberItemClick(nullptr);
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{2, 2}));
}

// ------------------------------------------------------------ completion

TEST_F(FormEditorCommands, CompletionTakesAnExactPatternDirectly) {
  SetLines({"  x_sd"});
  Edit().SetCaretXY({7, 1});
  // The default list also has "sdt", which begins with "sd" as well; an exact match wins over
  // longer patterns, so the chooser is not asked. The word is replaced by the template, and its
  // second line takes the two blanks of the current line plus two of its own, which puts the caret
  // in column 5.
  Editor->CompleteItemClick(nullptr);
  // "_" ends the word: "sd" is completed.
  EXPECT_EQ(Lines(), (TEditorLines{"  x_default:", "    "}));
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{5, 2}));
  EXPECT_TRUE(ChooserPatterns.empty());
  EXPECT_TRUE(Alerts.Questions.empty());
  // Removing the typed word and inserting the template are one step, so a single Undo brings "sd"
  // back.
  Edit().Undo();
  EXPECT_EQ(Lines(), (TEditorLines{"  x_sd"}));
}

TEST_F(FormEditorCommands, APrefixOpensTheChooser) {
  SetLines({"x = 1", "s"});
  Edit().SetCaretXY({2, 2});
  ChooserAnswer = "si";
  Editor->CompleteItemClick(nullptr);
  EXPECT_EQ(ChooserPatterns, (std::vector<std::string>{"s"}));
  // The matches come in the order of the list, which is not alphabetical: "sg" stands before "sb".
  EXPECT_EQ(ChooserOffered, (std::vector<std::string>{"sg", "si", "sl", "sb", "sf", "st", "sd", "sdt", "ss"}));
  EXPECT_EQ(Lines(), (TEditorLines{"x = 1", "init:", "  "}));
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{3, 3}));

  // Cancel inserts nothing and leaves nothing to undo.
  SetLines({"d"});
  Edit().SetCaretXY({2, 1});
  ChooserAnswer.clear();
  // The handler appends to this vector, so without clearing it the offers for "s" would still be
  // in front of those for "d".
  ChooserOffered.clear();
  Editor->CompleteItemClick(nullptr);
  EXPECT_EQ(ChooserOffered, (std::vector<std::string>{"db", "dba", "di", "dia", "df", "dfa", "dc", "dca"}));
  EXPECT_EQ(Lines(), (TEditorLines{"d"}));
  // The typed word may only be removed once the chooser has answered with a template. Removing it
  // first and putting it back would leave the text equal but an undo step behind.
  EXPECT_FALSE(Edit().CanUndo());
  EXPECT_TRUE(Alerts.Questions.empty());
}

TEST_F(FormEditorCommands, NoMatchingTemplateWarns) {
  struct TCase {
    const char* Name;
    std::string Line;
    int32_t Caret;
    std::string Word;
  };
  // "sd" is a pattern, but with the caret at column 6, past the end of the two characters, the
  // word is empty and not "sd". In "x = (" the caret follows a parenthesis, which is no part of a
  // word.
  const TCase Cases[] = {
      {"no pattern begins with the word", "  q", 4, "q"},
      {"the caret beyond the line's end", "sd", 6, ""},
      {"no word before the caret", "x = (", 6, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Alerts.Questions.clear();
    SetLines({Case.Line});
    Edit().SetCaretXY({Case.Caret, 1});
    EXPECT_EQ(CompletionWord(Edit()), Case.Word);
    Editor->CompleteItemClick(nullptr);
    EXPECT_EQ(Alerts.Questions, (std::vector<std::string>{"There are no templates matching the pattern '" + Case.Word +
                                                          "'.\rClick Options on the Options menu to define "
                                                          "patterns and templates."}));
    EXPECT_EQ(Lines(), (TEditorLines{Case.Line}));
  }
  // Each pattern begins with the empty string, so an empty word would match the whole list as a
  // prefix. It must lead to the warning and not to a chooser offering all templates.
  EXPECT_TRUE(ChooserPatterns.empty());
}

TEST_F(FormEditorCommands, OddTemplatesComplete) {
  TEditorTemplateList& List = *Templates();
  // Emptying the list leaves just the templates added below, so the default patterns can't
  // interfere with the lookups.
  List.Clear();
  List.Add("bar", "a lone trailing bar", "a|");
  List.Add("", "an empty pattern", "empty");
  // Fills the list with t0 to t9999, so that the exact lookup of the last one below has to work on
  // a long list.
  for (int I = 0; I < 10000; ++I) List.Add("t" + std::to_string(I), "many", "t" + std::to_string(I) + "(|)");
  SetLines({"bar"});
  Edit().SetCaretXY({4, 1});
  Editor->CompleteItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"a"}));
  EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{2, 1}));
  // An empty word finds the template of the empty pattern.
  SetLines({"x "});
  Edit().SetCaretXY({3, 1});
  Editor->CompleteItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"x empty"}));
  SetLines({"t9999"});
  Edit().SetCaretXY({6, 1});
  Editor->CompleteItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"t9999()"}));
  EXPECT_TRUE(ChooserPatterns.empty());
}

// ------------------------------------------------------------ new entries

TEST_F(FormEditorCommands, SkeletonsOfTheThreeKinds) {
  // Entry holds the title, the text for the parentheses after the name, whether to write
  // explaining comments, and whether to add a global section.
  struct TCase {
    const char* Name;
    TFileTypeId Type;
    TEditorNewEntry Entry;
    TEditorLines Lines;
  };
  // The skeleton starts with an empty line, then the header, with parentheses only if their text
  // isn't empty. A section meant for code is followed by a line of two blanks, where typing can
  // start at the right indentation; "switch:" has none. The file type picks the sections:
  // "transform:" for transformations, "final:" for colorings, "bailout:" and "switch:" for fractal
  // formulas, which parameter files get as well.
  const TCase Cases[] = {
      {"transformation with comments and global section",
       fiTransform,
       {"My T", "", true, true},
       {"",
        "MyT {",
        "; Here, you can describe the transformation. This text",
        "; will appear in the browsers as comments.",
        "; For more information about transformations, look up",
        "; \"writing transformations\" in the online help index.",
        "global:",
        "; This section is executed once per image. This is a good",
        "; place for initializing variables and precalculating tables.",
        "; Variables declared here will be read-only in the rest of",
        "; the transformation.",
        "  ",
        "transform:",
        "; In this section, you should take the value of the",
        "; predefined variable #pixel, transform it, and write",
        "; it back to #pixel.",
        "  ",
        "default:",
        "; This section contains default settings that make the",
        "; transformation and its parameters easier to use.",
        "  title = \"My T\"",
        "}"}},
      {"transformation bare", fiTransform, {"T", "", false, false},
       {"", "MyT {", "transform:", "  ", "default:", "  title = \"T\"", "}"}},
      {"coloring with comments and global section",
       fiColoring,
       {"Ring", "OUTSIDE", true, true},
       {"",
        "MyT(OUTSIDE) {",
        "; Here, you can describe the coloring algorithm. This text",
        "; will appear in the browsers as comments.",
        "; For more information about coloring algorithms, look up",
        "; \"writing coloring algorithms\" in the online help index.",
        "global:",
        "; This section is executed once per image. This is a good",
        "; place for initializing variables and precalculating tables.",
        "; Variables declared here will be read-only in the rest of",
        "; the coloring algorithm.",
        "  ",
        "init:",
        "; The code in this section is executed once per pixel, before",
        "; the iteration loop is entered. It should set up variables",
        "; used in the loop: section. If you do not use the loop:",
        "; section, you can remove this section, too.",
        "  ",
        "loop:",
        "; The code in this section is repeatedly executed in parallel",
        "; with the code in the loop: section of the fractal formula.",
        "; This code should read the #z variable, which is being",
        "; manipulated by the fractal formula, and perform calculations",
        "; to enable the code in the final: section to calculate the",
        "; resulting color/index value of the pixel.",
        "; You can remove this section if you do not need the value of",
        "; #z, or if you only need it in the final: section.",
        "  ",
        "final:",
        "; In this section, you should compute a color or index value",
        "; for the pixel being calculated and assign it to the predefined",
        "; variables #color or #index. You can use the values of #z and ",
        "; #maxiter to do this.",
        "  ",
        "default:",
        "; This section contains default settings that make the",
        "; coloring algorithm and its parameters easier to use.",
        "  title = \"Ring\"",
        "}"}},
      {"coloring bare", fiColoring, {"Ring", "", false, false},
       {"", "MyT {", "init:", "  ", "loop:", "  ", "final:", "  ", "default:", "  title = \"Ring\"", "}"}},
      {"fractal formula with comments and global section",
       fiFormula,
       {"Set", "XAXIS", true, true},
       {"",
        "MyT(XAXIS) {",
        "; Here, you can describe the fractal formula. This text",
        "; will appear in the browsers as comments.",
        "; For more information about fractal formulas, look up",
        "; \"writing fractal formulas\" in the online help index.",
        "global:",
        "; This section is executed once per image. This is a good",
        "; place for initializing variables and precalculating tables.",
        "; Variables declared here will be read-only in the rest of",
        "; the fractal formula.",
        "  ",
        "init:",
        "; The code in this section is executed once per pixel, before",
        "; the iteration loop is entered. It should set up variables",
        "; used in the loop: section.",
        "  ",
        "loop:",
        "; The code in this section is repeatedly executed, until",
        "; either the maximum iteration count has been reached (then",
        "; the pixel being computed is considered to be inside), or",
        "; the boolean expression in the bailout: section becomes",
        "; false (then the pixel is considered to be outside).",
        "  ",
        "bailout:",
        "; This section should contain a boolean expression, such as",
        "; |z| < 4. When this expression becomes false, the iteration",
        "; loop is stopped, and the pixel is considered to be outside.",
        "  ",
        "default:",
        "; This section contains default settings that make the",
        "; fractal formula and its parameters easier to use.",
        "  title = \"Set\"",
        "switch:",
        "; This section is optional and can be used to specify a formula",
        "; in the same file that forms a switch pair with this formula.",
        "; This is the case for example with Mandelbrot and Julia sets.",
        "}"}},
      {"fractal formula bare, as for parameter files", fiParameters, {"Set", "", false, false},
       {"", "MyT {", "init:", "  ", "loop:", "  ", "bailout:", "  ", "default:", "  title = \"Set\"", "switch:", "}"}},
      {"global section without comments", fiFormula, {"G", "", false, true},
       {"", "MyT {", "global:", "  ", "init:", "  ", "loop:", "  ", "bailout:", "  ", "default:", "  title = \"G\"",
        "switch:", "}"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Expected;
    // The last line ends with CR LF too, unlike the text SetLines builds.
    for (const std::string& Line : Case.Lines) Expected += Line + "\r\n";
    // The name is passed apart from the title: "MyT" goes into the header, while a title such as
    // "Ring" appears only in the default section.
    EXPECT_EQ(NewEntrySkeleton(Case.Type, "MyT", Case.Entry), Expected);
  }
}

TEST_F(FormEditorCommands, ANewEntryFollowsTheLastTextAndIsGoneTo) {
  // Without a file type the command stops before it asks for the new entry, and nothing would be
  // inserted.
  Editor->SetFileType(GetFileTypes().GetFileType(fiFormula));
  NewEntryAnswer = std::make_unique<TEditorNewEntry>(TEditorNewEntry{"My Set", "", false, false});
  // After holds the expected text down to and including the new header; the lines of Body follow
  // it in all cases.
  struct TCase {
    const char* Name;
    TEditorLines Before;
    TEditorLines After;
  };
  const std::string Body[] = {"init:", "  ", "loop:", "  ", "bailout:", "  ", "default:", "  title = \"My Set\"",
                              "switch:", "}"};
  const TCase Cases[] = {
      {"an empty document starts with one empty line", {""}, {"", "MySet {"}},
      {"one line of text: the header right after it", {"; notes"}, {"; notes", "MySet {"}},
      {"blank lines below the text are skipped", {"A {", "}", "  ", ""}, {"A {", "}", "", "MySet {"}},
      {"only line 1 counts when the rest is blank", {"x", "", " "}, {"x", "MySet {"}},
      {"a title already taken gets a number", {"MySet {", "}"}, {"MySet {", "}", "", "MySet1 {"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetLines(Case.Before);
    Edit().SetCaretXY({1, 1});
    Editor->NewEntryItemClick(nullptr);
    TEditorLines Expected = Case.After;
    Expected.insert(Expected.end(), std::begin(Body), std::end(Body));
    TEditorLines Got = Lines();
    // Lines below the inserted entry were blank and stay so.
    while (Got.size() > Expected.size() && Got.back().find_first_not_of(" ") == std::string::npos) Got.pop_back();
    EXPECT_EQ(Got, Expected);
    // The caret on the new entry's header.
    EXPECT_EQ(Edit().GetCaretXY(), (TBufferCoord{1, static_cast<int32_t>(Case.After.size())}));
  }
  EXPECT_EQ(AskedTypes.front(), fiFormula);
}

TEST_F(FormEditorCommands, NewEntryNeedsAFileTypeAndOk) {
  SetLines({"x"});
  NewEntryAnswer = std::make_unique<TEditorNewEntry>(TEditorNewEntry{"E", "", true, true});
  // An answer is ready, so the missing file type alone keeps the text unchanged.
  Editor->NewEntryItemClick(nullptr);
  EXPECT_TRUE(AskedTypes.empty());
  EXPECT_EQ(Lines(), (TEditorLines{"x"}));
  Editor->SetFileType(GetFileTypes().GetFileType(fiInside));
  // With a file type set, the dialog is now asked, and having no answer it cancels.
  NewEntryAnswer.reset();
  Editor->NewEntryItemClick(nullptr);
  // Inside colorings are colorings.
  EXPECT_EQ(AskedTypes, (std::vector<TFileTypeId>{fiColoring}));
  EXPECT_EQ(Lines(), (TEditorLines{"x"}));
  // Names compare without ASCII case.
  EXPECT_EQ(NewEntryName("Ab {\r\n}\r\nAb1 {\r\n}\r\n", "a b"), "aB2");
}

// ------------------------------------------------------------ search

TEST_F(FormEditorCommands, ReplaceAllEndsWhenTheReplacementHoldsTheText) {
  SetLines({"a b a", "a"});
  Editor->ReplaceDialog->SetFindText("a");
  Editor->ReplaceDialog->SetReplaceText("aa");
  Editor->ReplaceDialog->SetOptions({frReplaceAll});
  // The search has to go on behind each inserted "aa". If it looked at the replacement again, it
  // would find "a" there and never end.
  Editor->ReplaceDialogReplace(Editor->ReplaceDialog);
  EXPECT_EQ(Lines(), (TEditorLines{"aa b aa", "aa"}));
  // Running out of matches is no failure once something has been replaced, so no message may
  // appear.
  EXPECT_TRUE(Alerts.Questions.empty());
  // The find dialog took the replace dialog's text.
  EXPECT_EQ(Editor->FindDialog->GetFindText(), "a");
  // Nothing after the caret: nothing found, nothing changed.
  Editor->ReplaceDialogReplace(Editor->ReplaceDialog);
  EXPECT_EQ(Lines(), (TEditorLines{"aa b aa", "aa"}));
  EXPECT_EQ(Alerts.Questions, (std::vector<std::string>{"Could not find 'a'."}));
}

TEST_F(FormEditorCommands, ReplaceAllIsOneUndoStepOfItsOwn) {
  SetLines({"z = z + c", "z = z * z"});
  Edit().SetCaretXY({10, 1});
  Edit().TypeChar('1');
  Edit().SetCaretXY({1, 1});
  Editor->ReplaceDialog->SetFindText("z");
  Editor->ReplaceDialog->SetReplaceText("w");
  Editor->ReplaceDialog->SetOptions({frReplaceAll});
  Editor->ReplaceDialogReplace(Editor->ReplaceDialog);
  const TEditorLines Replaced{"w = w + c1", "w = w * w"};
  EXPECT_EQ(Lines(), Replaced);
  // One Undo takes back every replacement and nothing typed before.
  Edit().Undo();
  EXPECT_EQ(Lines(), (TEditorLines{"z = z + c1", "z = z * z"}));
  Edit().Redo();
  EXPECT_EQ(Lines(), Replaced);
  Edit().Undo();
  // The first Undo took back the replacements, this one the typed "1", which shows they stayed two
  // steps.
  Edit().Undo();
  EXPECT_EQ(Lines(), (TEditorLines{"z = z + c", "z = z * z"}));
  // Typing after it starts a step of its own.
  Edit().Redo();
  // Two Redos, one for the typed "1" and one for the replacements, lead back to the state right
  // after the command.
  Edit().Redo();
  Edit().SetCaretXY({1, 2});
  Edit().TypeChar('x');
  Edit().Undo();
  EXPECT_EQ(Lines(), Replaced);
}

TEST_F(FormEditorCommands, ReplaceOnceReplacesAtTheSelectionAndSelectsTheNext) {
  SetLines({"one two one one"});
  Edit().SetCaretXY({1, 1});
  Editor->ReplaceDialog->SetFindText("one");
  Editor->ReplaceDialog->SetReplaceText("1");
  Editor->ReplaceDialog->SetOptions({frReplace});
  // Nothing is selected yet, so the command first has to find the "one" at column 1. It replaces
  // it and selects the next match, which the shorter text has moved from column 9 to 7.
  Editor->ReplaceDialogReplace(Editor->ReplaceDialog);
  EXPECT_EQ(Lines(), (TEditorLines{"1 two one one"}));
  EXPECT_EQ(Edit().GetSelText(), "one");
  EXPECT_EQ(Edit().GetBlockBegin(), (TBufferCoord{7, 1}));
  // Now the selection is itself a match, so it is replaced where it stands, and the last "one" is
  // selected at column 9.
  EXPECT_TRUE(Editor->ReplaceOnce());
  EXPECT_EQ(Lines(), (TEditorLines{"1 two 1 one"}));
  EXPECT_EQ(Edit().GetBlockBegin(), (TBufferCoord{9, 1}));
}

TEST_F(FormEditorCommands, FindRunsForwardWithTheDialogsOptions) {
  SetLines({"Abc abcd abc", "ABC"});
  Edit().SetCaretXY({1, 1});
  Editor->FindDialog->SetFindText("abc");
  Editor->FindDialog->SetOptions({frDown, frMatchCase, frWholeWord});
  // "Abc" fails on case and "abcd" on whole word, which leaves the "abc" at column 10. The text
  // and options are then carried over to the replace dialog, so both dialogs search alike.
  Editor->FindDialogFind(Editor->FindDialog);
  EXPECT_EQ(Edit().GetBlockBegin(), (TBufferCoord{10, 1}));
  EXPECT_EQ(Editor->ReplaceDialog->GetFindText(), "abc");
  EXPECT_TRUE(Editor->ReplaceDialog->GetOptions().Contains(frMatchCase));
  // Never wrapping round to the start.
  Editor->FindDialogFind(Editor->FindDialog);
  EXPECT_EQ(Alerts.Questions, (std::vector<std::string>{"Could not find 'abc'."}));
  // Without match case from the selection's end.
  Editor->ReplaceDialog->SetOptions({});
  Edit().SetSelection({1, 1}, {4, 1});
  // The selected "Abc" is passed over because the search starts at its end, and with whole word
  // off the first three letters of "abcd" at column 5 count as a match.
  Editor->ReplaceDialogFind(Editor->ReplaceDialog);
  EXPECT_EQ(Edit().GetBlockBegin(), (TBufferCoord{5, 1}));
  Editor->ReplaceDialog->SetFindText("");
  // An empty search text is refused with false, since it would otherwise match at any position.
  EXPECT_FALSE(Editor->SearchNext(false));
}

TEST_F(FormEditorCommands, TheSearchDialogsKeepTheirPlaces) {
  TEditorUIConfiguration* Settings = GetUIConfigManager()->GetEditorConfig();
  Settings->FindLeft = 40;
  Settings->FindTop = 50;
  // Opening moves the dialog to the stored place, and closing writes its current place back, so
  // the settings are current only after the close handler has run.
  Editor->FindItemClick(nullptr);
  EXPECT_EQ(Editor->FindDialog->GetPosition(), (TPoint{40, 50}));
  Editor->FindDialog->SetPosition({7, 8});
  Editor->FindDialogClose(Editor->FindDialog);
  EXPECT_EQ(std::vector<int32_t>({Settings->FindLeft, Settings->FindTop}), std::vector<int32_t>({7, 8}));
  // -1 leaves the dialog where it was.
  Settings->ReplaceLeft = -1;
  Editor->ReplaceDialog->SetPosition({3, 4});
  Editor->ReplaceItemClick(nullptr);
  EXPECT_EQ(Editor->ReplaceDialog->GetPosition(), (TPoint{3, 4}));
  // Closing stores a real position over the -1, so the next opening would restore that place.
  Editor->ReplaceDialogClose(Editor->ReplaceDialog);
  EXPECT_EQ(std::vector<int32_t>({Settings->ReplaceLeft, Settings->ReplaceTop}), std::vector<int32_t>({3, 4}));
}

// ------------------------------------------------------------ clipboard

TEST_F(FormEditorCommands, CutCopyAndPasteGoThroughTheClipboardManager) {
  // Declared before the first copy, so that Content shows what the commands put on the pasteboard.
  TFakePasteboard Pasteboard;
  SetLines({"alpha beta"});
  Edit().SetSelection({1, 1}, {6, 1});
  Editor->CopyItemClick(nullptr);
  EXPECT_EQ(Pasteboard.Content, "alpha");
  EXPECT_EQ(GetClipboardManager()->GetFormat(), cfText);
  // The end of a selection is exclusive: columns 7 to 11 hold the four letters of "beta".
  Edit().SetSelection({7, 1}, {11, 1});
  Editor->CutItemClick(nullptr);
  EXPECT_EQ(Pasteboard.Content, "beta");
  EXPECT_EQ(Lines(), (TEditorLines{"alpha "}));
  Edit().SetSelection({1, 1}, {6, 1});
  Editor->PasteItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"beta "}));
  // Pasting over a selection is one step, so a single Undo both removes "beta" and restores
  // "alpha".
  Editor->UndoItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"alpha "}));
  Editor->RedoItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{"beta "}));
  Editor->SelectAllItemClick(nullptr);
  Editor->DeleteItemClick(nullptr);
  // An emptied text still reads back as one empty line, not as no lines.
  EXPECT_EQ(Lines(), (TEditorLines{""}));
  // An empty clipboard pastes nothing.
  GetClipboardManager()->Clear();
  Pasteboard.Empty();
  Editor->PasteItemClick(nullptr);
  EXPECT_EQ(Lines(), (TEditorLines{""}));
}

}  // namespace
