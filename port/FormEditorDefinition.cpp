/*
 * Defines the formula editor window: which components it has, how they are set up and which window
 * methods answer their events. Two static tables describe the main menu and the context menu, and
 * each is used twice, first by the constructor to list the items as components and later by
 * SetProperties to fill and arrange them. The constructor only records rows; the components exist
 * once the base class has run them, and after that come SetProperties and then SetReferences.
 * Images are taken from the main window's lists, and the editor does without them when there is no
 * such window.
 */
#include "port/FormEditorDefinition.h"

#include <string>
#include <vector>

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/FormDocumentDefinition.h"
#include "ui/FormMain.h"

namespace {

using Ed = TEditForm;

// One menu item: its name and field, the field of its parent (nullptr: the
// menu's own items), caption, shortcut (0 none), image (-1 none), group,
// hint (empty none) and handler (nullptr none).
struct TEditorItemRow {
  // Becomes both the component's name and its outlet name, so it has to match the interface file.
  const char* Name;
  // A pointer to member rather than to an item, so that one static table serves every editor
  // window; it is combined with a particular form when the row is used.
  TMenuItem* Ed::*Field;
  // The parent's item is used unchecked, so it must have a row of its own in the same table. The
  // order of the rows that share a parent is the order of the items in that menu.
  TMenuItem* Ed::*Parent;
  // An ampersand marks the access key and a doubled one shows as a single character: "&And ( &&&&
  // )" appears as And ( && ). Hints are not captions and write the operator plainly.
  const char* Caption;
  // The class library's form, a key code plus 16384 for Ctrl: Cut has 16472, which is 16384 + 88,
  // the code of X, and the Cut button's hint names the same Ctrl+X.
  TShortCut ShortCut;
  // Counts in the main window's MenuImages. The tool bar buttons use another list with its own
  // numbering: picture 8 belongs to Cut here but to Redo there. Image 0 is a valid picture, which
  // is why none is written as -1.
  int32_t ImageIndex;
  // Zero leaves the item's group untouched. Among the main menu rows with the same parent the
  // number does not fall from one row to the next; a row put between two others should keep to
  // that.
  uint8_t GroupIndex;
  // A string and not a literal pointer, because many hints are put together by EditorInserts when
  // the table is built.
  std::string Hint;
  // Null for separators and for items that open a submenu; the item's OnClick is then left unset.
  void (Ed::*OnClick)(TObject*);
};

// EditorInserts("#pixel") gives the hint: Inserts "#pixel".
std::string EditorInserts(const std::string& Text) { return "Inserts \"" + Text + "\"."; }

// An Insert command NAME_Item with its handler NAME_ItemClick.
#define KX_INSERT(Name, Parent, Caption, Hint) \
  { #Name "_Item", &Ed::Name##_Item, &Ed::Parent, Caption, 0, -1, 0, Hint, &Ed::Name##_ItemClick }
// Parent is passed as a complete expression, unlike in the other row macros, which put &Ed:: in
// front themselves. That lets the context menu pass nullptr for its top level. The caption "-" is
// the class library's sign for a dividing line.
#define KX_SEPARATOR(Name, Parent, Group) \
  { #Name, &Ed::Name, Parent, "-", 0, -1, Group, "", nullptr }
// An item that only opens a submenu. Name is used without the _Item ending, and rows below name
// the same field as their parent.
#define KX_HOLDER(Name, Parent, Caption, Hint) \
  { #Name, &Ed::Name, &Ed::Parent, Caption, 0, -1, 0, Hint, nullptr }
// Text must be a string literal, since it is joined to "#" at compile time: "pixel" is the caption
// and "#pixel" goes into the hint. Name passes through a second macro here, so a preprocessor
// macro of the same name would be expanded before KX_INSERT makes the identifiers from it.
#define KX_SYMBOL(Name, Parent, Text) KX_INSERT(Name, Parent, Text, EditorInserts("#" Text))
// SQR with "sqr" gets the caption sqr and a hint that speaks of "sqr()". Name and Text may differ:
// the function random is RANDOMF because RANDOM_Item is already the symbol #random.
#define KX_FUNCTION(Name, Parent, Text) KX_INSERT(Name, Parent, Text, EditorInserts(Text "()"))
// The parent is fixed, so these rows fit under LabelItem alone. "bailout" gives a hint that speaks
// of "bailout:".
#define KX_LABEL(Name, Text) KX_INSERT(Name, LabelItem, Text, EditorInserts(Text ":"))

// The main menu's items in creation order; each is appended to its parent
// right after it got its properties.
const std::vector<TEditorItemRow>& EditorMainItems() {
  // Built on the first call, which the loader's constructor makes, and shared from then on. The
  // rows hold no window and no item, so they stay valid whichever editor windows come and go. A
  // new command needs its field and handler in the window class and one row here; creating and
  // filling follow from the row.
  static const std::vector<TEditorItemRow> Rows = {
      {"FileMenu", &Ed::FileMenu, nullptr, "&File", 0, -1, 1, "Contains commands for working with files.", nullptr},
      {"CheckClassSyntaxItem", &Ed::CheckClassSyntaxItem, &Ed::FileMenu, "C&heck Class Syntax", 0, -1, 3,
       "Saves the document and checks all classes that it contains for errors.", &Ed::CheckClassSyntaxItemClick},
      KX_SEPARATOR(PrintDivider, &Ed::FileMenu, 3),
      {"PrinterSetupItem", &Ed::PrinterSetupItem, &Ed::FileMenu, "Printer Se&tup...", 0, -1, 3,
       "Adjusts printer settings.", &Ed::PrinterSetupItemClick},
      {"PrintItem", &Ed::PrintItem, &Ed::FileMenu, "&Print...", 16464, -1, 3, "Prints the active document.",
       &Ed::PrintItemClick},
      {"EditMenu", &Ed::EditMenu, nullptr, "&Edit", 0, -1, 2, "Contains edit commands.", nullptr},
      {"UndoItem", &Ed::UndoItem, &Ed::EditMenu, "&Undo", 16474, 6, 0, "Undoes the last action.", &Ed::UndoItemClick},
      {"RedoItem", &Ed::RedoItem, &Ed::EditMenu, "&Redo", 16473, 7, 0, "Cancels the last Undo command.",
       &Ed::RedoItemClick},
      KX_SEPARATOR(N6, &Ed::EditMenu, 0),
      {"CutItem", &Ed::CutItem, &Ed::EditMenu, "Cu&t", 16472, 8, 1, "Moves the selected text to the Clipboard.",
       &Ed::CutItemClick},
      {"CopyItem", &Ed::CopyItem, &Ed::EditMenu, "&Copy", 16451, 9, 2, "Copies the selected text to the Clipboard.",
       &Ed::CopyItemClick},
      {"PasteItem", &Ed::PasteItem, &Ed::EditMenu, "&Paste", 16470, 10, 4,
       "Pastes the contents of the Clipboard into the editor.", &Ed::PasteItemClick},
      {"DeleteItem", &Ed::DeleteItem, &Ed::EditMenu, "&Delete", 0, 11, 6, "Deletes the selected text.",
       &Ed::DeleteItemClick},
      KX_SEPARATOR(N7, &Ed::EditMenu, 6),
      {"SelectAllItem", &Ed::SelectAllItem, &Ed::EditMenu, "Select &All", 16449, -1, 8, "Selects all text.",
       &Ed::SelectAllItemClick},
      KX_SEPARATOR(N25, &Ed::EditMenu, 8),
      {"FindItem", &Ed::FindItem, &Ed::EditMenu, "&Find...", 16454, 27, 8, "Finds text in the active document.",
       &Ed::FindItemClick},
      {"ReplaceItem", &Ed::ReplaceItem, &Ed::EditMenu, "R&eplace...", 16456, -1, 8,
       "Finds and replaces text in the active document.", &Ed::ReplaceItemClick},
      {"GoToLineNumberItem", &Ed::GoToLineNumberItem, &Ed::EditMenu, "&Go to Line Number", 16455, -1, 8, "",
       &Ed::GoToLineNumberItemClick},
      KX_SEPARATOR(N8, &Ed::EditMenu, 8),
      {"FindFormulasItem", &Ed::FindFormulasItem, &Ed::EditMenu, "Find Formula&s...", 16453, 28, 8,
       "Finds formulas in the active document.", &Ed::FindFormulasItemClick},
      KX_SEPARATOR(N14, &Ed::EditMenu, 8),
      {"PreviousSectionItem", &Ed::PreviousSectionItem, &Ed::EditMenu, "Pre&vious Section", 24614, -1, 8,
       "Moves the cursor to the previous section in the formula.", &Ed::PreviousSectionItemClick},
      {"NextSectionItem", &Ed::NextSectionItem, &Ed::EditMenu, "Ne&xt Section", 24616, -1, 8,
       "Moves the cursor to the next section in the formula.", &Ed::NextSectionItemClick},
      KX_SEPARATOR(N26, &Ed::EditMenu, 8),
      {"IndentItem", &Ed::IndentItem, &Ed::EditMenu, "&Indent Block", 16457, -1, 8,
       "Moves the selected text to the right.", &Ed::IndentItemClick},
      {"OutdentItem", &Ed::OutdentItem, &Ed::EditMenu, "&Outdent Block", 16469, -1, 8,
       "Moves the selected text to the left.", &Ed::OutdentItemClick},
      KX_SEPARATOR(N16, &Ed::EditMenu, 8),
      {"CommentItem", &Ed::CommentItem, &Ed::EditMenu, "Co&mment Block", 16460, -1, 8,
       "Turns the selected text into a comment.", &Ed::CommentItemClick},
      {"UncommentItem", &Ed::UncommentItem, &Ed::EditMenu, "U&ncomment Block", 16459, -1, 8,
       "Turns comments in the selected text into normal text.", &Ed::UncommentItemClick},
      {"InsertMenu", &Ed::InsertMenu, nullptr, "&Insert", 0, -1, 4, "Contains commands for inserting text.", nullptr},
      {"NewEntryItem", &Ed::NewEntryItem, &Ed::InsertMenu, "&New Formula...", 16461, 29, 0, "Inserts a new formula.",
       &Ed::NewEntryItemClick},
      KX_SEPARATOR(N24, &Ed::InsertMenu, 0),
      {"CompleteItem", &Ed::CompleteItem, &Ed::InsertMenu, "&Complete Template", 16458, 62, 0,
       "Replaces the text just before the cursor with the corresponding code template.", &Ed::CompleteItemClick},
      KX_SEPARATOR(N10, &Ed::InsertMenu, 0),
      KX_INSERT(IF_ENDIF, InsertMenu, "&IF Statement", "Inserts an IF ... ENDIF block."),
      KX_INSERT(ELSEIF, InsertMenu, "&ELSEIF Clause", "Inserts an ELSEIF keyword."),
      KX_INSERT(ELSE, InsertMenu, "E&LSE Clause", "Inserts an ELSE keyword."),
      KX_INSERT(WHILE, InsertMenu, "&WHILE Loop", "Inserts a WHILE ... ENDWHILE loop."),
      KX_INSERT(REPEAT, InsertMenu, "&REPEAT Loop", "Inserts a REPEAT ... UNTIL loop."),
      KX_SEPARATOR(N9, &Ed::InsertMenu, 0),
      KX_HOLDER(PredefinedItem, InsertMenu, "&Predefined symbol", "Inserts a predefined symbol."),
      KX_SYMBOL(PIXEL, PredefinedItem, "pixel"),
      KX_SYMBOL(RANDOM, PredefinedItem, "random"),
      KX_SEPARATOR(N12, &Ed::PredefinedItem, 0),
      KX_SYMBOL(MAXITER, PredefinedItem, "maxiter"),
      KX_SYMBOL(NUMITER, PredefinedItem, "numiter"),
      KX_SYMBOL(INDEX, PredefinedItem, "index"),
      KX_SYMBOL(Z, PredefinedItem, "z"),
      KX_SEPARATOR(N13, &Ed::PredefinedItem, 0),
      KX_SYMBOL(SCREENMAX, PredefinedItem, "screenmax"),
      KX_SYMBOL(WIDTH, PredefinedItem, "width"),
      KX_SYMBOL(HEIGHT, PredefinedItem, "height"),
      KX_SYMBOL(SCREENPIXEL, PredefinedItem, "screenpixel"),
      KX_SYMBOL(X, PredefinedItem, "x"),
      KX_SYMBOL(Y, PredefinedItem, "y"),
      KX_SYMBOL(CENTER, PredefinedItem, "center"),
      KX_SYMBOL(MAGN, PredefinedItem, "magn"),
      KX_SYMBOL(ANGLE, PredefinedItem, "angle"),
      KX_SEPARATOR(N39, &Ed::PredefinedItem, 0),
      KX_SYMBOL(RANDOMRANGE, PredefinedItem, "randomrange"),
      KX_HOLDER(VariableItem, InsertMenu, "&Variable type", "Inserts a variable type keyword."),
      KX_INSERT(COMPLEX, VariableItem, "complex", EditorInserts("complex")),
      KX_INSERT(FLOAT, VariableItem, "float", EditorInserts("float")),
      KX_INSERT(INT, VariableItem, "int", EditorInserts("int")),
      KX_INSERT(BOOL, VariableItem, "bool", EditorInserts("bool")),
      KX_SEPARATOR(N40, &Ed::VariableItem, 0),
      KX_INSERT(COMPLEXA, VariableItem, "complex array", EditorInserts("complex []")),
      KX_INSERT(FLOATA, VariableItem, "float array", EditorInserts("float []")),
      KX_INSERT(INTA, VariableItem, "int array", EditorInserts("int []")),
      KX_INSERT(BOOLA, VariableItem, "bool array", EditorInserts("bool []")),
      KX_HOLDER(OperatorItem, InsertMenu, "&Operator", "Inserts an operator."),
      KX_HOLDER(OpArithItem, OperatorItem, "&Arithmetic", "Inserts an arithmetic operator."),
      KX_INSERT(ADD, OpArithItem, "&Add ( + )", EditorInserts("+")),
      KX_INSERT(SUB, OpArithItem, "&Subtract ( - )", EditorInserts("-")),
      KX_INSERT(MUL, OpArithItem, "&Multiply ( * )", EditorInserts("*")),
      KX_INSERT(DIV, OpArithItem, "&Divide ( / )", EditorInserts("/")),
      KX_INSERT(POW, OpArithItem, "&Power ( ^ )", EditorInserts("^")),
      KX_INSERT(MOD, OpArithItem, "&Modulus (%)", EditorInserts("%")),
      KX_SEPARATOR(N28, &Ed::OpArithItem, 0),
      KX_INSERT(NEG, OpArithItem, "&Negation ( - )", EditorInserts("-")),
      KX_HOLDER(OpBoolItem, OperatorItem, "&Boolean", "Inserts a boolean operator."),
      KX_INSERT(EQ, OpBoolItem, "&Equal ( == )", EditorInserts("==")),
      KX_INSERT(NEQ, OpBoolItem, "&Not equal ( != )", EditorInserts("!=")),
      KX_INSERT(LESS, OpBoolItem, "&Less than ( < )", EditorInserts("<")),
      KX_INSERT(LESSEQ, OpBoolItem, "Le&ss than or equal ( <= )", EditorInserts("<=")),
      KX_INSERT(MORE, OpBoolItem, "&More than ( > )", EditorInserts(">")),
      KX_INSERT(MOREEQ, OpBoolItem, "Mo&re than or equal ( >= )", EditorInserts(">=")),
      KX_SEPARATOR(N21, &Ed::OpBoolItem, 0),
      KX_INSERT(AND, OpBoolItem, "&And ( &&&& )", EditorInserts("&&")),
      // The leading "|" makes the whole text the long hint.
      KX_INSERT(OR, OpBoolItem, "&Or ( || )", "|" + EditorInserts("||")),
      KX_INSERT(NOT, OpBoolItem, "No&t ( ! )", EditorInserts("!")),
      KX_SEPARATOR(N11, &Ed::OperatorItem, 0),
      // Alone among the insert commands without a handler.
      {"ASSIGN_Item", &Ed::ASSIGN_Item, &Ed::OperatorItem, "A&ssignment (=)", 0, -1, 0, EditorInserts("="), nullptr},
      KX_INSERT(SQRMOD, OperatorItem, "&Modulus squared ( |...| )", "|Inserts a modulus squared ( |...| ) operator."),
      KX_INSERT(PAREN, OperatorItem, "&Parentheses ( (...) )", "Inserts a pair of parentheses."),
      KX_HOLDER(FunctionItem, InsertMenu, "&Function", "Inserts a function."),
      KX_HOLDER(FnArithItem, FunctionItem, "&Arithmetic", "Inserts an arithmetic function."),
      KX_FUNCTION(SQR, FnArithItem, "sqr"),
      KX_FUNCTION(SQRT, FnArithItem, "sqrt"),
      KX_FUNCTION(LOG, FnArithItem, "log"),
      KX_FUNCTION(EXP, FnArithItem, "exp"),
      KX_FUNCTION(ABS, FnArithItem, "abs"),
      KX_FUNCTION(CABS, FnArithItem, "cabs"),
      KX_HOLDER(FnGonioItem, FunctionItem, "&Trigonometric", "Inserts a trigonometric function."),
      KX_FUNCTION(SIN, FnGonioItem, "sin"),
      KX_FUNCTION(ASIN, FnGonioItem, "asin"),
      KX_FUNCTION(SINH, FnGonioItem, "sinh"),
      KX_FUNCTION(ASINH, FnGonioItem, "asinh"),
      KX_SEPARATOR(N30, &Ed::FnGonioItem, 0),
      KX_FUNCTION(COS, FnGonioItem, "cos"),
      KX_FUNCTION(ACOS, FnGonioItem, "acos"),
      KX_FUNCTION(COSH, FnGonioItem, "cosh"),
      KX_FUNCTION(ACOSH, FnGonioItem, "acosh"),
      KX_SEPARATOR(N31, &Ed::FnGonioItem, 0),
      KX_FUNCTION(TAN, FnGonioItem, "tan"),
      KX_FUNCTION(ATAN, FnGonioItem, "atan"),
      KX_FUNCTION(TANH, FnGonioItem, "tanh"),
      KX_FUNCTION(ATANH, FnGonioItem, "atanh"),
      KX_SEPARATOR(N22, &Ed::FnGonioItem, 0),
      KX_FUNCTION(COTAN, FnGonioItem, "cotan"),
      KX_FUNCTION(COTANH, FnGonioItem, "cotanh"),
      KX_SEPARATOR(N23, &Ed::FnGonioItem, 0),
      KX_FUNCTION(ATAN2, FnGonioItem, "atan2"),
      KX_HOLDER(FnConvItem, FunctionItem, "&Conversion", "Inserts a conversion function."),
      KX_FUNCTION(REAL, FnConvItem, "real"),
      KX_FUNCTION(IMAG, FnConvItem, "imag"),
      KX_SEPARATOR(N29, &Ed::FnConvItem, 0),
      KX_FUNCTION(ROUND, FnConvItem, "round"),
      KX_FUNCTION(TRUNC, FnConvItem, "trunc"),
      KX_FUNCTION(FLOOR, FnConvItem, "floor"),
      KX_FUNCTION(CEIL, FnConvItem, "ceil"),
      KX_SEPARATOR(N32, &Ed::FunctionItem, 0),
      KX_FUNCTION(CONJ, FunctionItem, "conj"),
      KX_FUNCTION(FLIP, FunctionItem, "flip"),
      KX_SEPARATOR(N41, &Ed::FunctionItem, 0),
      KX_FUNCTION(PRINT, FunctionItem, "print"),
      KX_FUNCTION(RANDOMF, FunctionItem, "random"),
      KX_HOLDER(LabelItem, InsertMenu, "&Label", "Inserts a label."),
      KX_LABEL(BAILOUT, "bailout"),
      KX_LABEL(DEFAULT, "default"),
      KX_LABEL(GLOBAL, "global"),
      KX_LABEL(FINAL, "final"),
      KX_LABEL(INIT, "init"),
      KX_LABEL(LOOP, "loop"),
      KX_LABEL(SWITCH, "switch"),
      KX_LABEL(TRANSFORM, "transform"),
  };
  return Rows;
}

// The text control's context menu, in order; most reuse the main menu's
// handlers.
const std::vector<TEditorItemRow>& EditorPopupItems() {
  // All rows have a null parent and so land at the top level of the context menu. Shortcuts and
  // images repeat those of the matching main menu rows, so a change to one belongs in both tables.
  // The first bar in a hint divides the short text from the long one; the template row begins with
  // a bar so that the bar in "Edit|Options" does not become the divider.
  static const std::vector<TEditorItemRow> Rows = {
      {"PopupUndoItem", &Ed::PopupUndoItem, nullptr, "&Undo", 16474, 6, 0, "Undoes the last action.", &Ed::UndoItemClick},
      {"PopupRedoItem", &Ed::PopupRedoItem, nullptr, "&Redo", 16473, 7, 0, "Cancels the last Undo command.",
       &Ed::RedoItemClick},
      KX_SEPARATOR(N19, nullptr, 0),
      {"PopupCutItem", &Ed::PopupCutItem, nullptr, "Cu&t", 16472, 8, 0, "Moves the selected text to the Clipboard.",
       &Ed::CutItemClick},
      {"PopupCopyItem", &Ed::PopupCopyItem, nullptr, "&Copy", 16451, 9, 0, "Copies the selected text to the Clipboard.",
       &Ed::CopyItemClick},
      {"PopupPasteItem", &Ed::PopupPasteItem, nullptr, "&Paste", 16470, 10, 0,
       "Pastes the contents of the Clipboard into the editor.", &Ed::PasteItemClick},
      KX_SEPARATOR(N33, nullptr, 0),
      {"PopupCompleteItem", &Ed::PopupCompleteItem, nullptr, "Co&mplete Template", 16458, 62, 0,
       "|Replaces the text just before the cursor with the corresponding code template. Choose Edit|Options to "
       "define templates.",
       &Ed::CompleteItemClick},
      KX_SEPARATOR(N17, nullptr, 0),
      {"PopupIndentItem", &Ed::PopupIndentItem, nullptr, "&Indent Block", 16457, -1, 0,
       "Moves the selected text to the right.", &Ed::IndentItemClick},
      {"PopupOutdentItem", &Ed::PopupOutdentItem, nullptr, "&Outdent Block", 16469, -1, 0,
       "Moves the selected text to the left.", &Ed::OutdentItemClick},
      KX_SEPARATOR(N27, nullptr, 0),
      {"PopupCommentItem", &Ed::PopupCommentItem, nullptr, "Comment &Block", 16460, -1, 0,
       "Turns the selected text into a comment.", &Ed::CommentItemClick},
      {"PopupUncommentItem", &Ed::PopupUncommentItem, nullptr, "U&ncomment Block", 16459, -1, 0,
       "Turns comments in the selected text into normal text.", &Ed::UncommentItemClick},
      KX_SEPARATOR(N20, nullptr, 0),
      {"PopupFindItem", &Ed::PopupFindItem, nullptr, "&Find...", 16454, 27, 0, "Finds text in the active document.",
       &Ed::FindItemClick},
      {"PopupReplaceItem", &Ed::PopupReplaceItem, nullptr, "&Replace...", 16456, -1, 0,
       "Finds and replaces text in the active document.", &Ed::ReplaceItemClick},
      KX_SEPARATOR(N18, nullptr, 0),
      {"PopupFindFormulasItem", &Ed::PopupFindFormulasItem, nullptr, "Fin&d Formulas...", 16453, 28, 0,
       "Finds formulas in the active document.", &Ed::FindFormulasItemClick},
      KX_SEPARATOR(N34, nullptr, 0),
      {"PopupNewFormulaItem", &Ed::PopupNewFormulaItem, nullptr, "Ne&w Formula...", 16461, 29, 0,
       "Inserts a new formula.", &Ed::NewEntryItemClick},
  };
  return Rows;
}

#undef KX_INSERT
#undef KX_SEPARATOR
#undef KX_HOLDER
#undef KX_SYMBOL
#undef KX_FUNCTION
#undef KX_LABEL

// Sets each row's item and appends it to its parent (Root for rows
// without one), in order.
void FillEditorMenu(Ed& Form, TMenuItem* Root, const std::vector<TEditorItemRow>& Rows) {
  // The items were made and stored in their fields by LoadComponents, so this may run only after
  // it. A value that stands for none is skipped, which leaves the item's own default in place.
  for (const TEditorItemRow& Row : Rows) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    if (Row.ShortCut != 0) Item->SetShortCut(Row.ShortCut);
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.GroupIndex != 0) Item->SetGroupIndex(Row.GroupIndex);
    if (!Row.Hint.empty()) Item->SetHint(Row.Hint);
    // The handler is tied to this particular window, so commands from the shared table act on the
    // editor whose menu was used.
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    (Row.Parent != nullptr ? Form.*Row.Parent : Root)->Add(Item);
  }
}

// Answers nullptr in three cases: there is no application object, it has no main form yet, or its
// main form is of another class. The callers then pass null image lists on instead of failing.
TMainForm* EditorMainWindow() {
  return Application != nullptr ? dynamic_cast<TMainForm*>(Application->GetMainForm()) : nullptr;
}

// Shared by the find and the replace dialog: the search goes down, and the choice of direction is
// both hidden and disabled.
constexpr TFindOptions EditorFindOptions{frDown, frHideUpDown, frDisableUpDown};

}  // namespace

// Nothing is made here; each call adds a row, and the order of the calls becomes the order of
// creation and of the outlets. The status bar comes first because a document window's definition
// begins with the component of its base.
TEditFormLoader::TEditFormLoader() : TFormDefinition<TEditForm>("FormEditor") {
  AddComponent("StatusBar", "TAdvStatusBar", &Ed::StatusBar, true);
  AddComponent("Edit", "TSynEdit", &Ed::Edit, true);
  AddComponent("ToolBar", "TAdvToolBar", &Ed::ToolBar, true);
  AddComponent("HelpButton", "TAdvSpeedButton", &Ed::HelpButton, true);
  AddComponent("FindFormulasButton", "TAdvSpeedButton", &Ed::FindFormulasButton, true);
  AddComponent("FormulaLabel", "TAdvLabel", &Ed::FormulaLabel, true);
  AddComponent("FindFormulasLabel", "TAdvLabel", &Ed::FindFormulasLabel, true);
  AddComponent("HelpLabel", "TAdvLabel", &Ed::HelpLabel, true);
  AddComponent("CutButton", "TAdvSpeedButton", &Ed::CutButton, true);
  AddComponent("CutLabel", "TAdvLabel", &Ed::CutLabel, true);
  AddComponent("CopyButton", "TAdvSpeedButton", &Ed::CopyButton, true);
  AddComponent("CopyLabel", "TAdvLabel", &Ed::CopyLabel, true);
  AddComponent("PasteButton", "TAdvSpeedButton", &Ed::PasteButton, true);
  AddComponent("PasteLabel", "TAdvLabel", &Ed::PasteLabel, true);
  AddComponent("UndoButton", "TAdvSpeedButton", &Ed::UndoButton, true);
  AddComponent("RedoButton", "TAdvSpeedButton", &Ed::RedoButton, true);
  AddComponent("RedoLabel", "TAdvLabel", &Ed::RedoLabel, true);
  AddComponent("UndoLabel", "TAdvLabel", &Ed::UndoLabel, true);
  AddComponent("SaveLabel", "TAdvLabel", &Ed::SaveLabel, true);
  AddComponent("SaveButton", "TAdvSpeedButton", &Ed::SaveButton, true);
  AddComponent("FormulaInput", "TAdvComboBox", &Ed::FormulaInput, true);
  // From here on the components have no view in the window: they are still created, named and
  // listed as outlets, but not bound.
  AddComponent("MainMenu", "TMainMenu", &Ed::MainMenu, false);
  // Taking the rows from the table that FillEditorMenu reads later guarantees that each item it
  // sets up has been created.
  for (const TEditorItemRow& Row : EditorMainItems()) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  AddComponent("SaveDialog", "TSaveDialog", &Ed::SaveDialog, false);
  AddComponent("PopupMenu", "TPopupMenu", &Ed::PopupMenu, false);
  // The context menu's items have names and fields of their own, since an item can have just one
  // parent.
  for (const TEditorItemRow& Row : EditorPopupItems()) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  AddComponent("UpdateFormulaTimer", "TTimer", &Ed::UpdateFormulaTimer, false);
  AddComponent("PrintDialog", "TPrintDialog", &Ed::PrintDialog, false);
  AddComponent("PrinterSetupDialog", "TPrinterSetupDialog", &Ed::PrinterSetupDialog, false);
  AddComponent("FindDialog", "TFindDialog", &Ed::FindDialog, false);
  AddComponent("ReplaceDialog", "TReplaceDialog", &Ed::ReplaceDialog, false);
  AddComponent("EditPrinter", "TSynEditPrint", &Ed::EditPrinter, false);
}

// Runs when all components exist and, where necessary, are bound, so the fields can be used
// without a check. The shared document settings are written out here rather than taken from
// SetDocumentFormProperties, so a change to that function does not reach the editor.
void TEditFormLoader::SetProperties(TEditForm& Form) {
  // Looked up at each load and not kept, because an editor may be loaded while no main window of
  // this class is there.
  TMainForm* Main = EditorMainWindow();
  TAdvImageList* ToolbarImages = Main != nullptr ? Main->ToolbarImages : nullptr;

  // The settings every document window shares, then the editor's own; where
  // both set a property the second value stays.
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmMainForm);
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(true);
  Form.SetPixelsPerInch(96);
  // The 2-pixel border is the interface file's margin around the controls.
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmMainForm);
  SetDesignedFont(Form.GetFont());
  // FormCreate runs inside the construction, right after this load; the
  // window shows once it is made.
  Form.SetOldCreateOrder(true);
  Form.SetPosition(poDefault);
  Form.SetCreatedVisible(true);
  Form.OnActivate = TNotifyEvent(&Form, &Ed::FormActivate);
  Form.OnClose = TCloseEvent(&Form, &Ed::FormClose);
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &Ed::FormCloseQuery);
  // Has to be assigned during the load: an assignment after it would come too late for the call
  // that follows at once.
  Form.OnCreate = TNotifyEvent(&Form, &Ed::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &Ed::FormDestroy);
  Form.OnShortCut = TShortCutEvent(&Form, &Ed::FormShortCut);
  Form.SetPixelsPerInch(96);

  // Status bar and text control.
  SetDocumentStatusBar(Form, Form.StatusBar);
  TSynEdit* Edit = Form.Edit;
  // Fills the area that the controls aligned to the window's edges leave free.
  Edit->SetAlign(alClient);
  Edit->SetTabOrder(1);
  // Sizes are in points, worked out from pixel heights as pixels * 72 / 96: 13 gives 9.75, rounded
  // to 10, and 11 for the gutter below gives 8.25, rounded to 8. This font is completed before it
  // is handed over, so the editor takes it in one change.
  TFont Font;
  Font.SetColor(clWindowText);
  // 13 pixels high at 96 pixels an inch: 10 points.
  Font.SetSize(10);
  Font.SetName("Courier New");
  Font.SetStyle(0);
  Edit->SetEditFont(Font);
  // The gutter's font is changed in place through this reference and is separate from the text
  // font set above.
  TSynGutter& Gutter = Edit->GetGutter();
  Gutter.SetDigitCount(5);
  Gutter.GetFont().SetColor(clWindowText);
  // 11 pixels high: 8 points.
  Gutter.GetFont().SetSize(8);
  Gutter.GetFont().SetName("Terminal");
  Gutter.GetFont().SetStyle(0);
  Gutter.SetLeftOffset(2);
  Gutter.SetUseFontStyle(false);
  Gutter.SetWidth(24);
  // Replaces the whole option set: an option that is not in this list is off, whatever the control
  // started with.
  Edit->SetOptions({eoAutoIndent, eoDragDropEditing, eoGroupUndo, eoScrollByOneLess, eoScrollPastEol, eoShowScrollHint,
                    eoSmartTabDelete, eoSmartTabs, eoTabsToSpaces, eoTrimTrailingSpaces});
  Edit->SetRightEdgeColor(clBtnFace);
  // Lets the Tab key reach the text instead of moving the focus to the next control; with
  // eoTabsToSpaces set above, spaces are entered for it.
  Edit->SetWantTabs(true);
  Edit->OnDragDrop = TDragDropEvent(&Form, &Ed::EditDragDrop);
  Edit->OnDragOver = TDragOverEvent(&Form, &Ed::EditDragOver);
  Edit->OnChange = TNotifyEvent(&Form, &Ed::EditChange);
  Edit->OnStatusChange = TNotifyEvent(&Form, &Ed::EditStatusChange);

  // Tool bar.
  Form.ToolBar->SetAlign(alTop);
  Form.ToolBar->SetBevelOuter(bvNone);
  Form.ToolBar->SetTabOrder(0);
  // The bar starts hidden, and nothing in this definition shows it. Its buttons and labels are set
  // up all the same, so that it is complete when it appears.
  Form.ToolBar->SetVisible(false);
  Form.ToolBar->SetOpenGL(false);
  Form.ToolBar->SetLargeImages(ToolbarImages);
  Form.ToolBar->SetSmallImages(Main != nullptr ? Main->ToolbarSmallImages : nullptr);
  Form.ToolBar->SetStyle(tbsLargeIconsWithText);
  // The handler comes from the document base and not from the editor class.
  Form.ToolBar->OnChange = TNotifyEvent(&Form, &TDocumentForm::ToolBarChange);
  // One tool bar button: its field, hint, help number, picture in ToolbarImages and click handler.
  // A null handler stands for the save command of the document base, not for a button without
  // action.
  struct TButtonRow {
    TAdvSpeedButton* Ed::*Field;
    const char* Hint;
    int32_t HelpContext;
    int32_t ImageIndex;
    void (Ed::*OnClick)(TObject*);
  };
  // Holds only literals and member pointers, so like the menu tables it can be static and serve
  // all editor windows.
  static const TButtonRow Buttons[] = {
      {&Ed::HelpButton, "Reference (F1)|Shows help on the current item in the formula editor.", 3911, 6,
       &Ed::HelpButtonClick},
      {&Ed::FindFormulasButton, "Find Formulas (Ctrl+E)|Finds formulas in the active document.", 3907, 5,
       &Ed::FindFormulasItemClick},
      {&Ed::CutButton, "Cut (Ctrl+X)|Moves the selected text to the Clipboard.", 4106, 14, &Ed::CutItemClick},
      {&Ed::CopyButton, "Copy (Ctrl+C)|Copies the selected text to the Clipboard.", 4106, 9, &Ed::CopyItemClick},
      {&Ed::PasteButton, "Paste (Ctrl+V)|Pastes the contents of the Clipboard into the editor.", 4106, 10,
       &Ed::PasteItemClick},
      {&Ed::UndoButton, "Undo (Ctrl+Z)|Undoes the last action.", 4106, 7, &Ed::UndoItemClick},
      {&Ed::RedoButton, "Redo (Ctrl+Y)|Cancels the last Undo command.", 4106, 8, &Ed::RedoItemClick},
      {&Ed::SaveButton, "Save (Ctrl+S)|Saves the active document.", 4106, 11, nullptr},
  };
  for (const TButtonRow& Row : Buttons) {
    TAdvSpeedButton* Button = Form.*Row.Field;
    Button->SetHint(Row.Hint);
    // Detached from the parent's setting, so that the hint shows whatever the tool bar has chosen
    // for itself.
    Button->SetParentShowHint(false);
    Button->SetShowHint(true);
    Button->SetHelpContext(Row.HelpContext);
    Button->SetImages(ToolbarImages);
    Button->SetImageIndex(Row.ImageIndex);
    // Only the Save row has no handler of its own. FileSaveClick is a method of TDocumentForm, so
    // the form is passed as that base to match the method's class.
    Button->OnClick = Row.OnClick != nullptr
                          ? TNotifyEvent(&Form, Row.OnClick)
                          : TNotifyEvent(static_cast<TDocumentForm*>(&Form), &TDocumentForm::FileSaveClick);
  }
  // Centres all nine captions, including the ones hidden next.
  for (TAdvLabel* Label : {Form.FormulaLabel, Form.FindFormulasLabel, Form.HelpLabel, Form.CutLabel, Form.CopyLabel,
                           Form.PasteLabel, Form.RedoLabel, Form.UndoLabel, Form.SaveLabel})
    Label->SetAlignment(taCenter);
  // Six of the nine captions are hidden, which leaves those for the formula list, Find Formulas
  // and Help.
  for (TAdvLabel* Label :
       {Form.CutLabel, Form.CopyLabel, Form.PasteLabel, Form.RedoLabel, Form.UndoLabel, Form.SaveLabel})
    Label->SetVisible(false);

  TAdvComboBox* Input = Form.FormulaInput;
  Input->SetHint(
      "Active Formula (Ctrl+Q)|Shows the formula being edited. Use the drop-down list to jump to another formula.");
  Input->SetParentShowHint(false);
  Input->SetShowHint(true);
  Input->SetHelpContext(3908);
  Input->SetAutoComplete(false);
  // A pure drop-down list: an entry can be picked but no text typed. The list is not filled here.
  Input->SetStyle(csDropDownList);
  // Up to 12 entries are visible at once; a longer list scrolls.
  Input->SetDropDownCount(12);
  Input->SetTabOrder(0);
  Input->SetDropDownOwnerDraw(false);
  Input->OnCloseUp = TNotifyEvent(&Form, &Ed::FormulaInputCloseUp);
  Input->OnDroppingDown = TNotifyEvent(&Form, &Ed::FormulaInputDroppingDown);

  // Menus, dialogs, timer.
  FillEditorMenu(Form, Form.MainMenu->GetItems(), EditorMainItems());
  // With the options below, the dialog itself asks before an existing file is replaced and refuses
  // a folder that does not exist.
  Form.SaveDialog->SetFilter(EditorSaveFilter);
  Form.SaveDialog->SetOptions({ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});
  // The rows' null parents resolve to the root given here, so the same function serves both menus.
  FillEditorMenu(Form, Form.PopupMenu->GetItems(), EditorPopupItems());
  // Switched off before the interval and the handler are set, and left off after the load. Once it
  // is enabled, the first tick comes after 300 milliseconds.
  Form.UpdateFormulaTimer->SetEnabled(false);
  Form.UpdateFormulaTimer->SetInterval(300);
  Form.UpdateFormulaTimer->SetOnTimer(TNotifyEvent(&Form, &Ed::UpdateFormulaTimerTimer));
  Form.PrintDialog->SetOptions({poWarning});
  Form.FindDialog->SetOptions(EditorFindOptions);
  Form.FindDialog->OnClose = TNotifyEvent(&Form, &Ed::FindDialogClose);
  Form.FindDialog->OnFind = TNotifyEvent(&Form, &Ed::FindDialogFind);
  // Replace has the same search options as Find but its own handlers, and one more event for the
  // replacing itself.
  Form.ReplaceDialog->SetOptions(EditorFindOptions);
  Form.ReplaceDialog->OnClose = TNotifyEvent(&Form, &Ed::ReplaceDialogClose);
  Form.ReplaceDialog->OnFind = TNotifyEvent(&Form, &Ed::ReplaceDialogFind);
  Form.ReplaceDialog->OnReplace = TNotifyEvent(&Form, &Ed::ReplaceDialogReplace);
  // The printer prints nothing here; its settings have no place to go.
}

// Runs after SetProperties, when both menus are filled and the dialogs and the text control are
// set up.
void TEditFormLoader::SetReferences(TEditForm& Form) {
  // Looked up again because SetProperties keeps nothing for later.
  TMainForm* Main = EditorMainWindow();
  TAdvImageList* MenuImages = Main != nullptr ? Main->MenuImages : nullptr;
  // Gives the image numbers set by FillEditorMenu their pictures. Without a main window the lists
  // are null and the menus have text alone.
  Form.MainMenu->SetImages(MenuImages);
  Form.PopupMenu->SetImages(MenuImages);
  // Last: the text control's context menu, then the form's menu, so the
  // window never shows a partly built menu bar.
  Form.Edit->SetPopupMenu(Form.PopupMenu);
  Form.SetMenu(Form.MainMenu);
}
