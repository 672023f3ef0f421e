// The formula editor's editing commands: clipboard, undo, search and
// replace, going to a line, indenting, commenting, moving between sections,
// the Insert menu, template completion and new entries.

#include <algorithm>
#include <memory>
#include <span>

#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DialogsCommon.h"
#include "ui/FormEditor.h"
#include "ui/FormNewFormula.h"
#include "ui/FormTemplates.h"
#include "ui/UiClipboard.h"
#include "ui/UiEditorTemplates.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

namespace {

// Works in two layers: free functions that edit the TSynEdit handed to them, and TEditForm
// handlers that gather input from dialogs, settings or the clipboard and pass it down. Menu texts
// and completion templates go through InsertMarkedText, which indents them and places the caret.
// Searches go through SearchNext, which reads its text and options from ReplaceDialog, so the Find
// dialog's values must be copied there first. A new entry passes from dialog answers to a unique
// name, a skeleton, the insertion and a jump to it. This shared variable can hold replacement
// dialog functions; where one is empty, the command opens the program's own form.
TEditorCommandDialogs EditorCommandDialogs;

// The wait cursor for the scope (also when the scope raises).
class TEditorSearchWait {
public:
  TEditorSearchWait() { PushWaitCursor(); }
  ~TEditorSearchWait() { PopWaitCursor(); }
  // Copying is ruled out because a copy's destructor would pop a second time for a single push.
  TEditorSearchWait(const TEditorSearchWait&) = delete;
  TEditorSearchWait& operator=(const TEditorSearchWait&) = delete;
};

// A text-control update for the scope: the control reports its changes once
// at the end.
class TEditorUpdate {
public:
  explicit TEditorUpdate(TSynEdit& Edit) : FEdit(Edit) { FEdit.BeginUpdate(); }
  ~TEditorUpdate() { FEdit.EndUpdate(); }
  // A copy would call EndUpdate once more than BeginUpdate was called and so upset the nesting
  // that ReplaceAll and ReplaceOnce rely on.
  TEditorUpdate(const TEditorUpdate&) = delete;
  TEditorUpdate& operator=(const TEditorUpdate&) = delete;

private:
  // Held by reference, so the control must outlive the guard; the destructor still calls it.
  TSynEdit& FEdit;
};

// An undo block for the scope: the changes inside undo and redo as one
// step (also when the scope raises).
class TEditorUndoBlock {
public:
  explicit TEditorUndoBlock(TSynEdit& Edit) : FEdit(Edit) { FEdit.BeginUndoBlock(); }
  ~TEditorUndoBlock() { FEdit.EndUndoBlock(); }
  // Not copyable, so that each BeginUndoBlock is matched by exactly one EndUndoBlock.
  TEditorUndoBlock(const TEditorUndoBlock&) = delete;
  TEditorUndoBlock& operator=(const TEditorUndoBlock&) = delete;

private:
  TSynEdit& FEdit;
};

// Blank and tab alone count as indentation here; line breaks never reach this test from a line of
// the control.
bool IsEditorBlank(char C) { return C == ' ' || C == '\t'; }

// ASCII letters and digits only, so "#" and "_" end a word: with the caret after "#pix" the
// completion word is "pix", and the "#" stays in the text when the template replaces the word.
bool IsCompletionWordChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
}

// The 1-based last line of the selection, where a selection that ends in
// column 1 of a later line leaves that line out.
int32_t EditorSelectionLastLine(TSynEdit& Edit) {
  const TBufferCoord B = Edit.GetBlockBegin(), E = Edit.GetBlockEnd();
  return E.Line > B.Line && E.Char == 1 ? E.Line - 1 : E.Line;
}

// Cuts everything up to and including the first ";", with the blanks before it, and one more
// character when StripTwo is set. "; x" becomes "x" with StripTwo and " x" without. Lines whose
// first non-blank character is not ";" come back unchanged, blank lines included. The min keeps
// the start within the line, because substr raises when it starts beyond the end.
std::string EditorUncommentedLine(const std::string& Line, bool StripTwo) {
  const size_t Mark = Line.find_first_not_of(" \t");
  if (Mark == std::string::npos || Line[Mark] != ';') return Line;
  return Line.substr(std::min(Line.size(), Mark + (StripTwo ? 2 : 1)));
}

// --- the new entry's skeleton

// Stand-ins in the kinds' line lists for the lines that depend on the
// dialog.
constexpr const char* SkeletonGlobalBlock = "\x01";
// Like the global marker, this is recognised by its pointer in NewEntrySkeleton, so the line lists
// must use the constant itself and not a literal with the same content.
constexpr const char* SkeletonTitleLine = "\x02";

// The lists hold just the body; NewEntrySkeleton adds the heading with "{" and the closing "}".
// Lines that start with ";" in column 1 are dropped when the user wants no comments, so text that
// must survive has to start with something else. Without comments and global section, this list
// leaves "transform:", the line of two blanks, "default:" and the title.
constexpr const char* SkeletonTransformLines[] = {
    "; Here, you can describe the transformation. This text",
    "; will appear in the browsers as comments.",
    "; For more information about transformations, look up",
    "; \"writing transformations\" in the online help index.",
    SkeletonGlobalBlock,
    "transform:",
    "; In this section, you should take the value of the",
    "; predefined variable #pixel, transform it, and write",
    "; it back to #pixel.",
    "  ",
    "default:",
    "; This section contains default settings that make the",
    "; transformation and its parameters easier to use.",
    SkeletonTitleLine,
};

// The lines of two blanks do not start with ";", so they remain without comments and leave an
// indented place to type under each section label.
constexpr const char* SkeletonColoringLines[] = {
    "; Here, you can describe the coloring algorithm. This text",
    "; will appear in the browsers as comments.",
    "; For more information about coloring algorithms, look up",
    "; \"writing coloring algorithms\" in the online help index.",
    SkeletonGlobalBlock,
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
    // The trailing blank belongs to the text.
    "; variables #color or #index. You can use the values of #z and ",
    "; #maxiter to do this.",
    "  ",
    "default:",
    "; This section contains default settings that make the",
    "; coloring algorithm and its parameters easier to use.",
    SkeletonTitleLine,
};

// Also serves as the fallback for file types that are neither transformations nor colorings. The
// title marker stands before "switch:" here, so the title's place follows from the marker and not
// from the end of the list.
constexpr const char* SkeletonFormulaLines[] = {
    "; Here, you can describe the fractal formula. This text",
    "; will appear in the browsers as comments.",
    "; For more information about fractal formulas, look up",
    "; \"writing fractal formulas\" in the online help index.",
    SkeletonGlobalBlock,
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
    SkeletonTitleLine,
    "switch:",
    "; This section is optional and can be used to specify a formula",
    "; in the same file that forms a switch pair with this formula.",
    "; This is the case for example with Mandelbrot and Julia sets.",
};

// --- the program's dialogs

bool ChooseTemplateInDialog(TEditForm* Editor, const std::string& Pattern, std::string& Template) {
  // The smart pointer destroys the form on every way out, including an exception from ShowModal.
  std::unique_ptr<TTemplatesForm> Form(CreateForm<TTemplatesForm>(Editor));
  // The pattern has to be set before the form is shown, as ShowModal returns only after the user
  // has chosen.
  Form->SetPattern(Pattern);
  // On cancel Template keeps its former value, so callers must look at the result before using it.
  if (Form->ShowModal() != mrOk) return false;
  // The text is copied out while the form still exists; the form is gone once this function
  // returns.
  Template = Form->GetTemplateText();
  return true;
}

// Entry is filled only after OK and stays untouched on cancel. The file type is handed to the form
// before it is shown.
bool AskNewEntryInDialog(TEditForm* Editor, TFileTypeId FileType, TEditorNewEntry& Entry) {
  std::unique_ptr<TNewFormulaForm> Form(CreateForm<TNewFormulaForm>(Editor));
  Form->SetFileType(FileType);
  if (Form->ShowModal() != mrOk) return false;
  Entry.Title = Form->GetTitle();
  Entry.Suffix = Form->GetSuffix();
  Entry.InsertComments = Form->GetInsertComments();
  Entry.GlobalSection = Form->GetGlobalSection();
  return true;
}

// The template whose pattern equals Pattern (ASCII case folded); false when
// none has it. (An empty template text is still a template.)
bool FindCompletionTemplate(const TEditorTemplateList& List, const std::string& Pattern, std::string& Template) {
  // Patterns are compared in list order, so of two that differ only in case the earlier one wins.
  for (int32_t I = 0; I < List.GetCount(); ++I)
    if (SameText(List.GetItem(I)->Pattern, Pattern)) {
      Template = List.GetItem(I)->Template;
      return true;
    }
  return false;
}

}  // namespace

// The swap leaves the previous set in the parameter, which is then returned. A caller can
// therefore install its own functions for a while and put the old ones back by passing the
// returned value in again.
TEditorCommandDialogs SetEditorCommandDialogs(TEditorCommandDialogs Dialogs) {
  std::swap(Dialogs, EditorCommandDialogs);
  return Dialogs;
}

// ------------------------------------------------------------ plain commands

void InsertMarkedText(TSynEdit& Edit, std::string_view Text) {
  const TBufferCoord Start = Edit.GetBlockBegin();
  std::string Indent;
  // The control may hold no lines at all, or the position may lie below the last one; the
  // indentation is then empty.
  if (Start.Line >= 1 && Start.Line <= Edit.GetLines().GetCount()) {
    const std::string& Line = Edit.GetLines().Get(Start.Line - 1);
    size_t N = 0;
    while (N < Line.size() && IsEditorBlank(Line[N])) ++N;
    // Takes the line's whole run of leading blanks, wherever in the line the selection starts. It
    // is a copy, so it stays valid when the control's lines change.
    Indent = Line.substr(0, N);
  }
  // The running position follows the text as the control will hold it.
  TBufferCoord At = Start, Caret;
  // Tells a text without a marker from one with a marker; without one, Caret is never set and must
  // not be used.
  bool Marked = false;
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '\r' || C == '\n') {
      // CR LF is one break, as the control splits lines.
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      // A lone CR, a lone LF and a CR LF pair all end up as CR LF, so the menu texts can use a
      // plain "\r".
      Out += "\r\n";
      Out += Indent;
      // The indentation has just been added to the new line, so two blanks of it put the next
      // character in column 3.
      At = {1 + static_cast<int32_t>(Indent.size()), At.Line + 1};
    } else if (C == '|' && I + 1 < Text.size() && Text[I + 1] == '|') {
      // Skips the second bar, which would otherwise be read as the caret marker on the next pass.
      ++I;
      Out += '|';
      ++At.Char;
    } else if (C == '|') {
      // The marker adds nothing to the output and does not advance the column. If there are
      // several single markers, the last one counts.
      Caret = At;
      Marked = true;
    } else {
      Out += C;
      ++At.Char;
    }
  }
  Edit.SetSelText(Out);
  // Has to follow the replacement, which moves the caret itself and creates the lines that Caret
  // may point to.
  if (Marked) Edit.SetCaretXY(Caret);
}

// Rewrites the touched lines as one replacement. The new lines are built first, then the whole
// range is selected and replaced, and finally the caret goes back to its old line and column
// numbers, even though the text under it may have shifted by the mark's width.
void CommentEditorLines(TSynEdit& Edit, bool Uncomment) {
  TSynEditStringList& Lines = Edit.GetLines();
  if (Lines.GetCount() == 0) return;
  const TBufferCoord Caret = Edit.GetCaretXY();
  // Limiting First to the line count also keeps the clamp for Last valid, since that needs its
  // lower bound not to exceed the upper one.
  const int32_t First = std::min(Edit.GetBlockBegin().Line, Lines.GetCount());
  const int32_t Last = std::clamp(EditorSelectionLastLine(Edit), First, Lines.GetCount());
  // Separates this change from earlier typing in the undo list, so that Undo does not take both
  // back together.
  Edit.AddGroupBreak();
  std::vector<std::string> New;
  for (int32_t L = First; L <= Last; ++L) New.push_back(Lines.Get(L - 1));
  if (!Uncomment) {
    // The mark goes into column 1, before any indentation, so uncommenting ";   x" with its one
    // blank brings back "  x" with the indentation intact.
    for (std::string& Line : New) Line.insert(0, "; ");
  } else {
    // The ";" and one blank go only when every commented line has a blank
    // there; otherwise the ";" alone, so that no text is cut.
    bool StripTwo = true;
    // One decision for the whole range keeps the lines aligned with each other: for "; a" and ";b"
    // only the ";" goes, which gives " a" and "b". Lines that are not commented have no say, and a
    // bare ";" counts as having no blank.
    for (const std::string& Line : New) {
      const size_t Mark = Line.find_first_not_of(" \t");
      if (Mark == std::string::npos || Line[Mark] != ';') continue;
      if (Mark + 1 == Line.size() || !IsEditorBlank(Line[Mark + 1])) StripTwo = false;
    }
    for (std::string& Line : New) Line = EditorUncommentedLine(Line, StripTwo);
  }
  std::string Text;
  for (const std::string& Line : New) Text += Line + "\r\n";
  // Whole lines: up to column 1 of the next line, or to the end of the last
  // line of the text, which has no break to replace.
  TBufferCoord End{1, Last + 1};
  if (Last == Lines.GetCount()) {
    End = {static_cast<int32_t>(Lines.Get(Last - 1).size()) + 1, Last};
    Text.resize(Text.size() - 2);
  }
  Edit.SetSelection({1, First}, End);
  Edit.SetSelText(Text);
  Edit.SetCaretXY(Caret);
}

// Looks line by line, from StartLine to the first or last line, for a line whose first occurrence
// of Text is outside comments and strings. On failure Line is StartLine, which GoToEditorSection
// uses as its fallback. A StartLine outside the text simply finds nothing.
bool FindInEditorLines(const TSynEditStringList& Lines, std::string_view Text, int32_t StartLine, bool Backward,
                       int32_t& Line) {
  Line = StartLine;
  const int32_t Step = Backward ? -1 : 1;
  for (int32_t L = StartLine; L >= 1 && L <= Lines.GetCount(); L += Step) {
    const std::string_view S = Lines.Get(L - 1);
    const size_t At = S.find(Text);
    if (At == std::string_view::npos) continue;
    const std::string_view Before = S.substr(0, At);
    // A ";" ahead of the match means that the match stands in a comment.
    if (Before.find(';') != std::string_view::npos) continue;
    // An odd number of quotes ahead of the match means an open string: in title = "a:b" there is
    // one before the colon, so that line is passed over.
    if (std::count(Before.begin(), Before.end(), '"') % 2 != 0) continue;
    Line = L;
    return true;
  }
  return false;
}

void GoToEditorSection(TSynEdit& Edit, bool Backward) {
  const TSynEditStringList& Lines = Edit.GetLines();
  const int32_t Caret = Edit.GetCaretY();
  int32_t A = 0, B = 0;
  int32_t Target = 0;
  if (!Backward) {
    // The brace search includes the caret's own line, so a caret already on the "}" line stays
    // there instead of running into the next entry.
    FindInEditorLines(Lines, "}", Caret, false, A);
    // Labels are sought from the next line on; starting on the caret's line would find the current
    // label again and the command would never advance.
    const bool FoundB = FindInEditorLines(Lines, ":", Caret + 1, false, B);
    Target = FoundB && B < A ? B : A;
  } else {
    FindInEditorLines(Lines, "{", Caret, true, A);
    const bool FoundB = FindInEditorLines(Lines, ":", Caret - 1, true, B);
    // Going up, the larger line number is the nearer one, so the comparison is reversed.
    Target = FoundB && B > A ? B : A;
  }
  Edit.SetCaretXY({1, Target});
}

void GoToEditorLine(TSynEdit& Edit, const std::string& Number) {
  // Converted before the caret is touched: StrToInt raises on text that is not a number, and the
  // caret then stays where it was.
  const int32_t Line = StrToInt(Number);
  Edit.SetCaretXY({1, Line});
}

// Returns the letters and digits directly to the left of the caret, ignoring what follows it. With
// "  ifz" and the caret in column 6, End is 5 and the scan stops at index 2, giving "ifz". The
// result is empty when there is no such character.
std::string CompletionWord(TSynEdit& Edit) {
  const TBufferCoord Caret = Edit.GetCaretXY();
  if (Caret.Line < 1 || Caret.Line > Edit.GetLines().GetCount()) return {};
  const std::string& Line = Edit.GetLines().Get(Caret.Line - 1);
  const auto End = static_cast<size_t>(Caret.Char - 1);
  // The caret can stand beyond the end of the line, where there is no word to complete and the
  // index would be out of range.
  if (End > Line.size()) return {};
  size_t Begin = End;
  while (Begin > 0 && IsCompletionWordChar(Line[Begin - 1])) --Begin;
  return Line.substr(Begin, End - Begin);
}

// The reader is built from the editor's present text, so the name is made unique among the entries
// there, unsaved ones included. It must run before the new entry is inserted, or the entry would
// clash with itself.
std::string NewEntryName(const std::string& Text, const std::string& Title) {
  std::unique_ptr<TEntryReader> Reader = TEntryReader::CreateFromText(Text);
  return Reader->MakeUniqueName(MakeEntryName(Title));
}

// Builds the complete text of an entry by walking the kind's line list, replacing the two markers
// and filtering comments. Name is used as given, so it has to be unique already.
std::string NewEntrySkeleton(TFileTypeId RootType, const std::string& Name, const TEditorNewEntry& Entry) {
  const char* Kind = "fractal formula";
  std::span<const char* const> Body = SkeletonFormulaLines;
  if (RootType == fiTransform) {
    Kind = "transformation";
    Body = SkeletonTransformLines;
  } else if (RootType == fiColoring) {
    Kind = "coloring algorithm";
    Body = SkeletonColoringLines;
  }
  // The leading break belongs to the skeleton: InsertNewEntry relies on it to put the heading on a
  // line of its own.
  std::string Text = "\r\n";
  auto Add = [&](const std::string& Line) {
    // Tests column 1 only, so the two-blank lines and the indented title pass even when comments
    // are unwanted.
    if (!Entry.InsertComments && !Line.empty() && Line[0] == ';') return;
    Text += Line;
    Text += "\r\n";
  };
  // Name "Test" with suffix "X" gives "Test(X) {"; with an empty suffix it gives "Test {".
  Add(Entry.Suffix.empty() ? Name + " {" : Name + "(" + Entry.Suffix + ") {");
  for (const char* Line : Body) {
    // Compares pointers, not characters. This works because the lists were initialised from the
    // same constant; a marker written as a literal could have another address and would land in
    // the text.
    if (Line == SkeletonGlobalBlock) {
      if (!Entry.GlobalSection) continue;
      Add("global:");
      Add("; This section is executed once per image. This is a good");
      Add("; place for initializing variables and precalculating tables.");
      Add("; Variables declared here will be read-only in the rest of");
      Add(std::string("; the ") + Kind + ".");
      Add("  ");
    } else if (Line == SkeletonTitleLine) {
      Add("  title = \"" + Entry.Title + "\"");
    } else {
      Add(Line);
    }
  }
  Add("}");
  return Text;
}

// Appends the skeleton behind the last line that is not blank, so blank lines at the end of the
// text do not widen the gap.
void InsertNewEntry(TSynEdit& Edit, const std::string& Skeleton) {
  const TSynEditStringList& Lines = Edit.GetLines();
  int32_t Line = 1;
  for (int32_t L = Lines.GetCount(); L >= 2; --L)
    if (Lines.Get(L - 1).find_first_not_of(" \t") != std::string::npos) {
      Line = L;
      break;
    }
  // Column 1024 stands for the line's end: blanks padded past it would be
  // trailing blanks the editor trims.
  const int32_t Length = Line <= Lines.GetCount() ? static_cast<int32_t>(Lines.Get(Line - 1).size()) : 0;
  Edit.SetCaretXY({std::min(1024, Length + 1), Line});
  Edit.SetSelText(Line > 1 ? "\r\n" + Skeleton : Skeleton);
}

// ----------------------------------------------------------- the window's

void TEditForm::InsertText(const std::string& Text) { InsertMarkedText(*Edit, Text); }

void TEditForm::NotFound(const std::string& Text) {
  ShellAlert("Could not find '" + Text + "'.", mtInformation, TMsgDlgButtons{mbOK}, {});
}

// Selects the next match downwards and tells whether there was one. Starting at the selection's
// start can find the selected match again, which ReplaceOnce needs; starting at its end moves on
// to the next one. An empty search text counts as not found and leaves the caret alone.
bool TEditForm::SearchNext(bool FromSelectionStart) {
  TEditorSearchWait Wait;
  const std::string Text = ReplaceDialog->GetFindText();
  if (Text.empty()) return false;
  const TFindOptions Find = ReplaceDialog->GetOptions();
  TSynSearchOptions Options;
  if (Find.Contains(frMatchCase)) Options.Include(ssoMatchCase);
  if (Find.Contains(frWholeWord)) Options.Include(ssoWholeWord);
  Edit->SetCaretXY(FromSelectionStart ? Edit->GetBlockBegin() : Edit->GetBlockEnd());
  // No replace option is ever set, so the empty replacement text goes unused and the call merely
  // finds and selects.
  return Edit->SearchReplace(Text, "", Options) > 0;
}

// Finds from the selection's start, so a match selected by an earlier Find is the one replaced.
// The result tells whether a replacement took place.
bool TEditForm::ReplaceOnce() {
  TEditorUpdate Update(*Edit);
  if (!SearchNext(true)) return false;
  Edit->SetSelText(ReplaceDialog->GetReplaceText());
  // Selects the following match for the next Replace. Its result is ignored because the
  // replacement has already succeeded; if nothing follows, the caret stays behind the new text.
  SearchNext(false);
  return true;
}

// Covers the text from the selection's start to the end, not the part above. Each ReplaceOnce
// leaves either the next match selected or the caret behind its replacement, so the next call
// resumes there: replacing "a" by "aa" does not touch the new letters again.
bool TEditForm::ReplaceAll() {
  TEditorUpdate Update(*Edit);
  // The user asked for one command: one Undo takes every replacement back.
  TEditorUndoBlock Block(*Edit);
  // The first round is kept apart so that the result can tell "nothing found" from "done".
  if (!ReplaceOnce()) return false;
  // The search never wraps, so a replacement that holds the searched text
  // still ends at the end of the text.
  while (ReplaceOnce()) {
  }
  return true;
}

void TEditForm::CommentLines(bool Uncomment) { CommentEditorLines(*Edit, Uncomment); }

void TEditForm::GoToSection(bool Backward) { GoToEditorSection(*Edit, Backward); }

bool TEditForm::FindInLines(const std::string& Text, int32_t StartLine, bool Backward, int32_t& Line) {
  return FindInEditorLines(Edit->GetLines(), Text, StartLine, Backward, Line);
}

// ----------------------------------------------------------------- handlers

void TEditForm::UndoItemClick(TObject*) { Edit->Undo(); }
void TEditForm::RedoItemClick(TObject*) { Edit->Redo(); }

void TEditForm::CutItemClick(TObject*) {
  // Without a selection the clipboard keeps what it holds instead of being overwritten with an
  // empty text.
  if (!Edit->GetSelAvail()) return;
  // The text must be copied before the next line deletes it.
  GetClipboardManager()->CopyText(Edit->GetSelText(), cfText);
  Edit->SetSelText("");
}

void TEditForm::CopyItemClick(TObject*) {
  if (Edit->GetSelAvail()) GetClipboardManager()->CopyText(Edit->GetSelText(), cfText);
}

void TEditForm::PasteItemClick(TObject*) {
  TClipboardManager* Clipboard = GetClipboardManager();
  // With nothing on the clipboard the selection is left alone; otherwise the pasted text replaces
  // it.
  if (Clipboard->GetFormat() != cfNothing) Edit->SetSelText(Clipboard->PasteText());
}

void TEditForm::DeleteItemClick(TObject*) { Edit->SetSelText(""); }
void TEditForm::SelectAllItemClick(TObject*) { Edit->SelectAll(); }

void TEditForm::FindItemClick(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) {
    const TEditorUIConfiguration* Settings = Manager->GetEditorConfig();
    // A left position of -1 means that none is stored, and the dialog then keeps its own
    // placement. The values come from FindDialogClose.
    if (Settings->FindLeft != -1) FindDialog->SetPosition(TPoint{Settings->FindLeft, Settings->FindTop});
  }
  FindDialog->Execute();
}

void TEditForm::ReplaceItemClick(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) {
    const TEditorUIConfiguration* Settings = Manager->GetEditorConfig();
    if (Settings->ReplaceLeft != -1) ReplaceDialog->SetPosition(TPoint{Settings->ReplaceLeft, Settings->ReplaceTop});
  }
  ReplaceDialog->Execute();
}

// Keeps the position in the shared editor settings, where FindItemClick picks it up. Without a
// configuration manager it is dropped.
void TEditForm::FindDialogClose(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) {
    TEditorUIConfiguration* Settings = Manager->GetEditorConfig();
    Settings->FindLeft = FindDialog->GetLeft();
    Settings->FindTop = FindDialog->GetTop();
  }
}

void TEditForm::ReplaceDialogClose(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) {
    TEditorUIConfiguration* Settings = Manager->GetEditorConfig();
    Settings->ReplaceLeft = ReplaceDialog->GetLeft();
    Settings->ReplaceTop = ReplaceDialog->GetTop();
  }
}

void TEditForm::FindDialogFind(TObject*) {
  // The replace dialog holds what the search runs on.
  ReplaceDialog->SetFindText(FindDialog->GetFindText());
  // Must be copied before SearchNext runs, or the search would use the replace dialog's older
  // values.
  ReplaceDialog->SetOptions(FindDialog->GetOptions());
  if (!SearchNext(false)) NotFound(FindDialog->GetFindText());
}

// The search already reads this dialog; copying to the Find dialog only keeps the two in step, so
// that either one can continue the same search.
void TEditForm::ReplaceDialogFind(TObject*) {
  FindDialog->SetFindText(ReplaceDialog->GetFindText());
  FindDialog->SetOptions(ReplaceDialog->GetOptions());
  if (!SearchNext(false)) NotFound(ReplaceDialog->GetFindText());
}

void TEditForm::ReplaceDialogReplace(TObject*) {
  FindDialog->SetFindText(ReplaceDialog->GetFindText());
  FindDialog->SetOptions(ReplaceDialog->GetOptions());
  // Both paths report false when there was no match at all, which leads to a single message;
  // reaching the end after some replacements is not reported.
  const bool Found = ReplaceDialog->GetOptions().Contains(frReplaceAll) ? ReplaceAll() : ReplaceOnce();
  if (!Found) NotFound(ReplaceDialog->GetFindText());
}

void TEditForm::GoToLineNumberItemClick(TObject*) {
  // Offers the current line as the default. InputQuery writes the answer back into Number, and
  // cancelling leaves the caret alone.
  std::string Number = IntToStr(Edit->GetCaretY());
  if (InputQuery("Go to Line Number", "New Line Number:", Number)) GoToEditorLine(*Edit, Number);
}

void TEditForm::IndentItemClick(TObject*) { Edit->BlockIndent(); }
void TEditForm::OutdentItemClick(TObject*) { Edit->BlockUnindent(); }
void TEditForm::CommentItemClick(TObject*) { CommentLines(false); }
void TEditForm::UncommentItemClick(TObject*) { CommentLines(true); }
void TEditForm::NextSectionItemClick(TObject*) { GoToSection(false); }
void TEditForm::PreviousSectionItemClick(TObject*) { GoToSection(true); }

// The print items are hidden and the printer prints nothing here; an editor
// made without its definition has no printing components.
void TEditForm::PrinterSetupItemClick(TObject*) {
  if (PrinterSetupDialog != nullptr) PrinterSetupDialog->Execute();
}

void TEditForm::PrintItemClick(TObject*) {
  // The order matters: both components are checked before the dialog is used, and cancelling it
  // ends the command.
  if (PrintDialog == nullptr || EditPrinter == nullptr || !PrintDialog->Execute()) return;
  EditPrinter->SetSynEdit(Edit);
  EditPrinter->SetTitle(GetCaption());
  // The copies are made by repeating the print call; a count below 1 still prints once.
  for (int32_t I = 0; I < std::max(PrintDialog->GetCopies(), 1); ++I) EditPrinter->Print();
}

// An exact pattern is inserted at once, a partial one opens the chooser, and a word that begins no
// pattern brings the warning. With the patterns "ifa" and "ifb", the word "ifa" inserts directly
// while "if" lets the user choose.
void TEditForm::CompleteItemClick(TObject*) {
  const std::string Word = CompletionWord(*Edit);
  TUIConfigManager* Manager = GetUIConfigManager();
  if (Manager == nullptr) return;
  const TEditorTemplateList& Templates = *Manager->GetEditorConfig()->GetTemplates();
  std::string Template;
  if (!FindCompletionTemplate(Templates, Word, Template)) {
    // An empty word is refused explicitly, because every pattern begins with the empty text.
    if (Word.empty() || TemplatesBeginningWith(Templates, Word).empty()) {
      ShellAlert("There are no templates matching the pattern '" + Word + "'.\r" +
                     "Click Options on the Options menu to define patterns and templates.",
                 mtWarning, TMsgDlgButtons{mbOK}, {});
      return;
    }
    const bool Chosen = EditorCommandDialogs.ChooseTemplate ? EditorCommandDialogs.ChooseTemplate(this, Word, Template)
                                                            : ChooseTemplateInDialog(this, Word, Template);
    if (!Chosen) return;
  }
  // Lets Undo take back the completion alone, leaving the typed word.
  Edit->AddGroupBreak();
  // The word ends at the caret.
  const TBufferCoord Caret = Edit->GetCaretXY();
  // Selects the typed word so that InsertText replaces it: three characters with the caret in
  // column 6 give columns 3 to 6. An empty word gives an empty selection, a plain insertion.
  Edit->SetSelection({Caret.Char - static_cast<int32_t>(Word.size()), Caret.Line}, Caret);
  InsertText(Template);
}

void TEditForm::NewEntryItemClick(TObject*) {
  // Without a file type there is no kind of entry to offer or skeleton to choose.
  if (FFileType == nullptr) return;
  TEditorNewEntry Entry;
  const bool Ok = EditorCommandDialogs.AskNewEntry ? EditorCommandDialogs.AskNewEntry(this, FFileType->Id, Entry)
                                                   : AskNewEntryInDialog(this, FFileType->Id, Entry);
  if (!Ok) return;
  // The name is taken from the text before the insertion and then used twice, for the heading and
  // for GoToEntry, which needs the entry to be in the text.
  const std::string Name = NewEntryName(Edit->GetText(), Entry.Title);
  InsertNewEntry(*Edit, NewEntrySkeleton(FFileType->Id, Name, Entry));
  GoToEntry(Name);
}

// The Insert menu: each item inserts its text with the caret marker.

void TEditForm::IF_ENDIF_ItemClick(TObject*) { InsertText("if |\r  \rendif"); }
// The trailing break adds an indented empty line below, while the caret stays on the condition.
void TEditForm::ELSEIF_ItemClick(TObject*) { InsertText("elseif |\r"); }
// The caret goes to the body line, two blanks deeper than the line where the insertion began.
void TEditForm::ELSE_ItemClick(TObject*) { InsertText("else\r  |"); }
void TEditForm::WHILE_ItemClick(TObject*) { InsertText("while |\r  \rendwhile"); }
void TEditForm::REPEAT_ItemClick(TObject*) { InsertText("repeat\r  \runtil |"); }
// Has no marker, so InsertMarkedText leaves the caret where the replacement puts it.
void TEditForm::PIXEL_ItemClick(TObject*) { InsertText("#pixel"); }
void TEditForm::RANDOM_ItemClick(TObject*) { InsertText("#random"); }
void TEditForm::MAXITER_ItemClick(TObject*) { InsertText("#maxiter"); }
void TEditForm::NUMITER_ItemClick(TObject*) { InsertText("#numiter"); }
void TEditForm::INDEX_ItemClick(TObject*) { InsertText("#index"); }
void TEditForm::Z_ItemClick(TObject*) { InsertText("#z"); }
void TEditForm::SCREENMAX_ItemClick(TObject*) { InsertText("#screenmax"); }
void TEditForm::WIDTH_ItemClick(TObject*) { InsertText("#width"); }
void TEditForm::HEIGHT_ItemClick(TObject*) { InsertText("#height"); }
void TEditForm::SCREENPIXEL_ItemClick(TObject*) { InsertText("#screenpixel"); }
void TEditForm::X_ItemClick(TObject*) { InsertText("#x"); }
void TEditForm::Y_ItemClick(TObject*) { InsertText("#y"); }
void TEditForm::CENTER_ItemClick(TObject*) { InsertText("#center"); }
void TEditForm::MAGN_ItemClick(TObject*) { InsertText("#magn"); }
void TEditForm::ANGLE_ItemClick(TObject*) { InsertText("#angle"); }
void TEditForm::RANDOMRANGE_ItemClick(TObject*) { InsertText("#randomrange"); }
void TEditForm::COMPLEX_ItemClick(TObject*) { InsertText("complex"); }
void TEditForm::FLOAT_ItemClick(TObject*) { InsertText("float"); }
void TEditForm::INT_ItemClick(TObject*) { InsertText("int"); }
void TEditForm::BOOL_ItemClick(TObject*) { InsertText("bool"); }
// The caret stands before the brackets, where the array's name is typed.
void TEditForm::COMPLEXA_ItemClick(TObject*) { InsertText("complex |[]"); }
void TEditForm::FLOATA_ItemClick(TObject*) { InsertText("float |[]"); }
void TEditForm::INTA_ItemClick(TObject*) { InsertText("int |[]"); }
void TEditForm::BOOLA_ItemClick(TObject*) { InsertText("bool |[]"); }
void TEditForm::ADD_ItemClick(TObject*) { InsertText("+"); }
void TEditForm::SUB_ItemClick(TObject*) { InsertText("-"); }
void TEditForm::MUL_ItemClick(TObject*) { InsertText("*"); }
void TEditForm::DIV_ItemClick(TObject*) { InsertText("/"); }
void TEditForm::POW_ItemClick(TObject*) { InsertText("^"); }
void TEditForm::MOD_ItemClick(TObject*) { InsertText("%"); }
void TEditForm::NEG_ItemClick(TObject*) { InsertText("-"); }
void TEditForm::EQ_ItemClick(TObject*) { InsertText("=="); }
void TEditForm::NEQ_ItemClick(TObject*) { InsertText("!="); }
void TEditForm::LESS_ItemClick(TObject*) { InsertText("<"); }
void TEditForm::LESSEQ_ItemClick(TObject*) { InsertText("<="); }
void TEditForm::MORE_ItemClick(TObject*) { InsertText(">"); }
void TEditForm::MOREEQ_ItemClick(TObject*) { InsertText(">="); }
void TEditForm::AND_ItemClick(TObject*) { InsertText("&&"); }
// Each pair of bars yields one literal bar, so four are needed to insert "||".
void TEditForm::OR_ItemClick(TObject*) { InsertText("||||"); }
void TEditForm::NOT_ItemClick(TObject*) { InsertText("!"); }
void TEditForm::SQRMOD_ItemClick(TObject*) { InsertText("|||||"); }
// The caret lands between the parentheses, ready for the argument; the function items below work
// the same way.
void TEditForm::PAREN_ItemClick(TObject*) { InsertText("(|)"); }
void TEditForm::SQR_ItemClick(TObject*) { InsertText("sqr(|)"); }
void TEditForm::SQRT_ItemClick(TObject*) { InsertText("sqrt(|)"); }
void TEditForm::LOG_ItemClick(TObject*) { InsertText("log(|)"); }
void TEditForm::EXP_ItemClick(TObject*) { InsertText("exp(|)"); }
void TEditForm::ABS_ItemClick(TObject*) { InsertText("abs(|)"); }
void TEditForm::CABS_ItemClick(TObject*) { InsertText("cabs(|)"); }
void TEditForm::SIN_ItemClick(TObject*) { InsertText("sin(|)"); }
void TEditForm::ASIN_ItemClick(TObject*) { InsertText("asin(|)"); }
void TEditForm::SINH_ItemClick(TObject*) { InsertText("sinh(|)"); }
void TEditForm::ASINH_ItemClick(TObject*) { InsertText("asinh(|)"); }
void TEditForm::COS_ItemClick(TObject*) { InsertText("cos(|)"); }
void TEditForm::ACOS_ItemClick(TObject*) { InsertText("acos(|)"); }
void TEditForm::COSH_ItemClick(TObject*) { InsertText("cosh(|)"); }
void TEditForm::ACOSH_ItemClick(TObject*) { InsertText("acosh(|)"); }
void TEditForm::TAN_ItemClick(TObject*) { InsertText("tan(|)"); }
void TEditForm::ATAN_ItemClick(TObject*) { InsertText("atan(|)"); }
void TEditForm::TANH_ItemClick(TObject*) { InsertText("tanh(|)"); }
void TEditForm::ATANH_ItemClick(TObject*) { InsertText("atanh(|)"); }
void TEditForm::COTAN_ItemClick(TObject*) { InsertText("cotan(|)"); }
void TEditForm::COTANH_ItemClick(TObject*) { InsertText("cotanh(|)"); }
void TEditForm::ATAN2_ItemClick(TObject*) { InsertText("atan2(|)"); }
void TEditForm::REAL_ItemClick(TObject*) { InsertText("real(|)"); }
void TEditForm::IMAG_ItemClick(TObject*) { InsertText("imag(|)"); }
void TEditForm::ROUND_ItemClick(TObject*) { InsertText("round(|)"); }
void TEditForm::TRUNC_ItemClick(TObject*) { InsertText("trunc(|)"); }
void TEditForm::FLOOR_ItemClick(TObject*) { InsertText("floor(|)"); }
void TEditForm::CEIL_ItemClick(TObject*) { InsertText("ceil(|)"); }
void TEditForm::CONJ_ItemClick(TObject*) { InsertText("conj(|)"); }
void TEditForm::FLIP_ItemClick(TObject*) { InsertText("flip(|)"); }
void TEditForm::PRINT_ItemClick(TObject*) { InsertText("print(|)"); }
void TEditForm::RANDOMF_ItemClick(TObject*) { InsertText("random(|)"); }
// Puts the label on the current line and the caret on a new one, two blanks deeper, as do the
// other section items.
void TEditForm::INIT_ItemClick(TObject*) { InsertText("init:\r  |"); }
void TEditForm::LOOP_ItemClick(TObject*) { InsertText("loop:\r  |"); }
void TEditForm::BAILOUT_ItemClick(TObject*) { InsertText("bailout:\r  |"); }
void TEditForm::FINAL_ItemClick(TObject*) { InsertText("final:\r  |"); }
void TEditForm::GLOBAL_ItemClick(TObject*) { InsertText("global:\r  |"); }
void TEditForm::TRANSFORM_ItemClick(TObject*) { InsertText("transform:\r  |"); }
void TEditForm::DEFAULT_ItemClick(TObject*) { InsertText("default:\r  |"); }
void TEditForm::SWITCH_ItemClick(TObject*) { InsertText("switch:\r  |"); }
