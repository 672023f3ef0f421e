/*
 * Runs the class library's controls against a live GTK window and compares three records of each
 * action: what the control's getters say, what its view shows, and which handlers ran. One fixture
 * builds controls in code inside a plain form, while the other loads a form whose controls attach
 * themselves to views that already exist. Handlers write to a shared log whose strings fix both
 * the number and the order of events. Input is mostly queued, so a test has to pump the loop, or
 * be inside a modal run, before it reads a result. Both suites start the class library before
 * their first test and end it after their last.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/ModalRunTestSupport.h"

// The standard controls on real views in a form: modal runs ended by
// buttons, Return and Escape as the form's dialog keys, typing and undo,
// secure fields, the clipboard, choices from a combo box's list, check
// boxes set by the program, and what a form of them looks like.

namespace {

// Records handler calls as strings in call order, so comparing the whole vector also catches a
// surplus, missing or misplaced event. Handlers are attached as an object and method pair, so the
// log must exist for as long as a control may still call it.
class TStdGuiLog : public TObject {
public:
  std::vector<std::string> Seen;
  // The logged word is the component's name and not its caption: the button named Ok with caption
  // "&OK" gives "click Ok". The cast is unchecked, so Click may be attached only to senders that
  // are components.
  void Click(TObject* Sender) { Seen.push_back("click " + static_cast<TComponent*>(Sender)->GetName()); }
  void Change(TObject*) { Seen.push_back("change"); }
  void Select(TObject*) { Seen.push_back("select"); }
  void DropDown(TObject*) { Seen.push_back("drop down"); }
  void CloseUp(TObject*) { Seen.push_back("close up"); }
  void PaintBlue(TObject* Sender) {
    auto* Box = static_cast<TPaintBox*>(Sender);
    Box->GetCanvas().FillRect(Rect(0, 0, Box->GetWidth(), Box->GetHeight()), clBlue);
  }
  // The index picks the colour and also goes into the log, so a test can tell that a particular
  // entry was drawn even when a pixel shot cannot show it.
  void DrawItem(TWinControl* Control, int32_t Index, const TRect& R, TOwnerDrawState) {
    auto* Combo = static_cast<TComboBox*>(Control);
    Combo->GetCanvas().FillRect(R, Index == 0 ? clRed : clLime);
    Seen.push_back("draw " + std::to_string(Index));
  }
};

// A default button that never answers the dialog-key message.
class TStdGuiDeafButton : public TButton {
public:
  using TButton::TButton;

protected:
  // A result of 0 tells the sender that the key was not taken. The override does not call the
  // base, so neither OnClick nor the modal result comes into play.
  void DialogKey(TMessage& Message) override { Message.Result = 0; }
};

// Looks the view up afresh on each call. Tests rely on this after SetPasswordChar, which swaps the
// view of an edit, so a pointer kept from before would be stale.
GtkWidget* StdGuiView(TControl* Control) { return OVControl::cast(Control->GetHandle())->view(); }

// The GdkWindow that takes a widget's pointer input, and (X, Y) of the
// widget in its coordinates.
GdkWindow* StdGuiInputWindow(GtkWidget* Widget, double& X, double& Y) {
  // X and Y come in relative to the widget. A widget with its own window needs no shift, because
  // its window shares that origin.
  if (gtk_widget_get_has_window(Widget)) return gtk_widget_get_window(Widget);
  GdkWindow* Parent = gtk_widget_get_window(Widget);
  // Some widgets, GTK buttons among them, draw on the parent's window but take input through a
  // child window registered to them. That window is recognised by its user data, and it covers the
  // widget, so X and Y stay as they are. The list belongs to GDK and is not freed here.
  for (GList* Item = gdk_window_peek_children(Parent); Item != nullptr; Item = Item->next) {
    gpointer Owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(Item->data), &Owner);
    if (Owner == Widget) return GDK_WINDOW(Item->data);
  }
  // With no input window of its own, the widget gets events through the parent's window, and its
  // allocation is given in that window's coordinates. For a 100 by 20 widget allocated at (10,
  // 50), the middle (50, 10) becomes (60, 60).
  GtkAllocation A;
  gtk_widget_get_allocation(Widget, &A);
  X += A.x;
  Y += A.y;
  return Parent;
}

// A left click in the middle of Control's view (queued; the loop delivers it).
void StdGuiPutClick(TControl* Control) {
  GtkWidget* View = StdGuiView(Control);
  // The middle is computed in the widget's own coordinates first, as StdGuiInputWindow may add an
  // offset to both values. The view needs a GdkWindow by now, so callers show the form before
  // clicking.
  double X = gtk_widget_get_allocated_width(View) / 2.0, Y = gtk_widget_get_allocated_height(View) / 2.0;
  GdkWindow* Window = StdGuiInputWindow(View, X, Y);
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X, Y);
}

// Gives each test a new form and an empty log. The controls MakeDialog creates are kept in
// members, and a test that needs only an edit may fill Edit itself.
class StdCtrlsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }

  void SetUp() override {
    Form = CreateForm<TForm>(nullptr);
    Form->SetCaption("Standard controls");
    // The rectangle holds edges, not a size: 100 to 520 and 100 to 420 make a window of 420 by
    // 320. The layouts below stay inside that area.
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(100, 100, 100 + 420, 100 + 320));
    PumpUntilIdle();
  }
  void TearDown() override {
    // The form goes while Log is still alive, since the fixture's members are destroyed only after
    // TearDown. Pumping afterwards clears events still in the queue, so they don't run into the
    // next test.
    delete Form;
    PumpUntilIdle();
  }

  // Creates a control without an owner, so its parent is its only tie to the form. Name and bounds
  // are set before the parent, which means it enters the form already named and in place. Left and
  // Top count from the given parent, or from the form when none is given.
  template <class T>
  T* Add(const std::string& Name, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
         TWinControl* Parent = nullptr) {
    auto* Control = new T(nullptr);
    Control->SetName(Name);
    Control->SetBounds(Left, Top, Width, Height);
    Control->SetParent(Parent != nullptr ? Parent : Form);
    return Control;
  }
  GtkWindow* Gtk() const { return OVWindowGetGtkWindow(Form->GetWindowHandle()); }
  // Keys go to the window that has the focus, so tests that type wait here until the window is
  // active and the remaining start-up events are done.
  void ShowActive() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Gtk()) != FALSE; }));
    PumpUntilIdle();
  }
  // A key press and release on the form's window, delivered.
  void Key(guint Keyval) { TypeKey(gtk_widget_get_window(GTK_WIDGET(Gtk())), Keyval); }
  // Only queues the stroke and leaves delivery to whichever loop runs next. Callbacks of a modal
  // run use this, so that the modal loop itself handles the key.
  void QueueKey(guint Keyval) { PutKeyStroke(gtk_widget_get_window(GTK_WIDGET(Gtk())), Keyval); }
  // A dialog: an edit that has the focus, OK (Default, mrOk) and Cancel
  // (Cancel, mrCancel), all logged.
  void MakeDialog() {
    Edit = Add<TEdit>("Edit", 10, 10, 200, 26);
    Ok = Add<TButton>("Ok", 220, 260, 90, 30);
    Ok->SetCaption("&OK");
    Ok->SetModalResult(mrOk);
    Ok->SetDefault(true);
    Cancel = Add<TButton>("Cancel", 320, 260, 90, 30);
    Cancel->SetCaption("Cancel");
    Cancel->SetModalResult(mrCancel);
    Cancel->SetCancel(true);
    for (TButton* B : {Ok, Cancel}) B->OnClick = TNotifyEvent(&Log, &TStdGuiLog::Click);
    // The focus starts in the edit, not in a button. Return and Escape therefore reach OK and
    // Cancel only through the form's dialog-key handling.
    Form->SetActiveControl(Edit);
  }

  TForm* Form = nullptr;
  TStdGuiLog Log;
  TEdit* Edit = nullptr;
  TButton* Ok = nullptr;
  TButton* Cancel = nullptr;
};

}  // namespace

TEST_F(StdCtrlsGuiTest, AClickedButtonEndsTheModalRunWithItsModalResult) {
  MakeDialog();
  // The callback runs within the modal run and merely queues the click. The modal loop then
  // delivers it, the button sets the form's result, and Run returns that value.
  TModalRunWhenActive Run(Form, [&] { StdGuiPutClick(Ok); });
  EXPECT_EQ(Run.Run(), mrOk);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click Ok"}));
  // The caption was set as "&OK"; the accelerator mark must not appear in the button's label.
  EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(StdGuiView(Ok))), std::string("OK"));
  EXPECT_FALSE(Form->GetVisible());
}

TEST_F(StdCtrlsGuiTest, ReturnPressesTheDefaultButtonAndEscapeTheCancelButton) {
  MakeDialog();
  TModalRunWhenActive ByReturn(Form, [&] { QueueKey(GDK_KEY_Return); });
  EXPECT_EQ(ByReturn.Run(), mrOk);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click Ok"}));
  // The same form is run a second time, which also shows that the first result does not linger.
  // The log is not cleared in between, so the last check expects both clicks.
  TModalRunWhenActive ByEscape(Form, [&] { QueueKey(GDK_KEY_Escape); });
  EXPECT_EQ(ByEscape.Run(), mrCancel);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click Ok", "click Cancel"}));
}

// Escape while a choice's list is dropped down closes the list alone; the
// dialog's Cancel takes the next one.
TEST_F(StdCtrlsGuiTest, EscapeInADroppedDownListClosesTheListBeforeTheDialog) {
  MakeDialog();
  auto* Choice = Add<TComboBox>("Choice", 10, 50, 160, 28);
  Choice->SetStyle(csDropDownList);
  Choice->GetItems().SetCommaText("one,two");
  // The stages are noted in flags and checked once the run is over, so a failure tells which stage
  // went wrong.
  bool Dropped = false, Closed = false, DialogStayed = false;
  TModalRunWhenActive Run(Form, [&] {
    GtkWidget* View = StdGuiView(Choice);
    OVComboViewDropDown(View);
    Dropped = PumpUntil([&] { return OVComboViewIsDroppedDown(View); });
    QueueKey(GDK_KEY_Escape);
    Closed = PumpUntil([&] { return !OVComboViewIsDroppedDown(View); });
    // Everything the first Escape could still cause is handled before DialogStayed is taken.
    // Without this, a late press of Cancel would go unnoticed at this point.
    PumpUntilIdle();
    DialogStayed = Form->GetVisible() && Log.Seen.empty();
    QueueKey(GDK_KEY_Escape);
  });
  EXPECT_EQ(Run.Run(), mrCancel);
  EXPECT_TRUE(Dropped);
  EXPECT_TRUE(Closed);
  EXPECT_TRUE(DialogStayed);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click Cancel"}));
}

TEST_F(StdCtrlsGuiTest, ADefaultButtonThatAnswersTheDialogKeyWithZeroNeverReacts) {
  MakeDialog();
  // OK gives up its default role, leaving Deaf as the form's only default button. Otherwise Return
  // could end the run through OK and say nothing about Deaf.
  Ok->SetDefault(false);
  auto* Deaf = Add<TStdGuiDeafButton>("Deaf", 120, 260, 90, 30);
  Deaf->SetDefault(true);
  // mrYes is used by no other button here, so a reaction to Return could not be mistaken for OK or
  // Cancel.
  Deaf->SetModalResult(mrYes);
  Deaf->OnClick = TNotifyEvent(&Log, &TStdGuiLog::Click);
  TModalRunWhenActive Run(Form, [&] {
    // Both keys are queued in order. If Return had an effect, the run would end with mrYes and log
    // "click Deaf"; since it has none, the Escape behind it ends the run with mrCancel.
    QueueKey(GDK_KEY_Return);
    QueueKey(GDK_KEY_Escape);
  });
  EXPECT_EQ(Run.Run(), mrCancel);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click Cancel"}));
}

TEST_F(StdCtrlsGuiTest, TypedTextIsUndoneOneStepAndTypingBeyondMaxLengthIsRefused) {
  Edit = Add<TEdit>("Edit", 10, 10, 200, 26);
  Edit->OnChange = TNotifyEvent(&Log, &TStdGuiLog::Change);
  Edit->SetText("x");
  ShowActive();
  Edit->SetFocus();
  PumpUntilIdle();
  // Puts the caret behind the "x" and drops any selection that taking the focus may have made, so
  // the typed letters are appended and do not replace the text.
  Edit->SetSelStart(1);
  // OnChange was attached before SetText, so whatever was logged so far is dropped to count the
  // typed letters alone.
  Log.Seen.clear();
  Key(GDK_KEY_a);
  Key(GDK_KEY_b);
  EXPECT_EQ(Edit->GetText(), "xab");
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"change", "change"}));
  EXPECT_TRUE(Edit->GetModified());
  ASSERT_TRUE(Edit->GetCanUndo());
  // There is a single undo step, and undoing is itself undoable. From "xab" the first Undo takes
  // back only the last key, giving "xa"; the second takes back the first Undo and gives "xab"
  // again.
  Edit->Undo();
  EXPECT_EQ(Edit->GetText(), "xa");
  EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(StdGuiView(Edit))), std::string("xa"));
  Edit->Undo();
  EXPECT_EQ(Edit->GetText(), "xab");
  // The limit equals the present length of "xab", so there is no room for one more letter. The
  // caret goes to the end with nothing selected, as a selection would make room for the "c".
  Edit->SetMaxLength(3);
  Edit->SetSelStart(3);
  Key(GDK_KEY_c);
  EXPECT_EQ(Edit->GetText(), "xab");
  // A text from the program is no step to undo.
  Edit->SetText("new");
  EXPECT_FALSE(Edit->GetCanUndo());
  EXPECT_FALSE(Edit->GetModified());
}

TEST_F(StdCtrlsGuiTest, ASecureEditNeverShowsItsText) {
  auto* Secure = Add<TEdit>("Secure", 10, 10, 200, 26);
  Secure->SetPasswordChar('*');
  Secure->SetText("secret");
  Edit = Add<TEdit>("Plain", 10, 50, 200, 26);
  Edit->SetText("hidden later");
  ShowActive();
  // Reads the text of the layout that the entry draws, which is what a user sees.
  // gtk_entry_get_text would not do, since it returns the real text of a hidden entry too. The
  // view is looked up inside, so the helper still works after an edit has changed views.
  auto Shows = [](TEdit* E) {
    GtkEntry* Entry = GTK_ENTRY(StdGuiView(E));
    return std::string(pango_layout_get_text(gtk_entry_get_layout(Entry)));
  };
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(StdGuiView(Secure))));
  EXPECT_EQ(Shows(Secure).find("secret"), std::string::npos);
  EXPECT_EQ(Secure->GetText(), "secret");
  // A plain edit turned secure gets a secure view with the same text and place.
  EXPECT_EQ(Shows(Edit), "hidden later");
  Edit->SetPasswordChar('*');
  PumpUntilIdle();
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(StdGuiView(Edit))));
  EXPECT_EQ(Shows(Edit).find("hidden"), std::string::npos);
  EXPECT_EQ(Edit->GetText(), "hidden later");
  // Bounds are edges: left 10 plus width 200 gives 210, and top 50 plus height 26 gives 76. The
  // new view must take over exactly this place.
  EXPECT_EQ(ObjectGetRectProp(Edit->GetHandle(), prControlBounds), Rect(10, 50, 210, 76));
  Edit->SetPasswordChar(0);
  EXPECT_EQ(Shows(Edit), "hidden later");
}

TEST_F(StdCtrlsGuiTest, ClipboardOperationsGoThroughTheSelectionAndKeepSecureTextIn) {
  const std::string Former = Clipboard().GetAsText();
  // The desktop's clipboard is shared with other programs, so its text is put back when the test
  // ends. A destructor does it on an early return as well. Only text is kept; other clipboard
  // formats are not restored.
  struct TRestore {
    std::string Text;
    ~TRestore() { Clipboard().SetAsText(Text); }
  } Restore{Former};
  Edit = Add<TEdit>("Edit", 10, 10, 200, 26);
  Edit->SetText("copy me");
  ShowActive();
  Edit->SetFocus();
  PumpUntilIdle();
  Edit->SetSelStart(0);
  Edit->SetSelLength(4);
  EXPECT_EQ(Edit->GetSelText(), "copy");
  Edit->CopyToClipboard();
  EXPECT_EQ(Clipboard().GetAsText(), "copy");
  // "copy me" has seven characters, so 7 is the position behind the last one and the paste
  // appends. The paste counts as one undo step, which is why one Undo removes all four letters.
  Edit->SetSelStart(7);
  Edit->PasteFromClipboard();
  EXPECT_EQ(Edit->GetText(), "copy mecopy");
  Edit->Undo();
  EXPECT_EQ(Edit->GetText(), "copy me");
  Edit->SetSelStart(0);
  // Five characters include the space, so the cut leaves "me" and the clipboard holds "copy " with
  // its trailing space. That text is the marker for the refusals below.
  Edit->SetSelLength(5);
  Edit->CutToClipboard();
  EXPECT_EQ(Edit->GetText(), "me");
  EXPECT_EQ(Clipboard().GetAsText(), "copy ");
  // A password is never copied or cut; a read-only edit takes no paste.
  Edit->SetPasswordChar('*');
  // The password character gave the edit another view, so the focus is set again before the
  // selection is made.
  Edit->SetFocus();
  PumpUntilIdle();
  // With everything selected, both operations would have something to take. The clipboard still
  // holding "copy " shows that neither wrote to it, and the unchanged "me" shows that the cut
  // deleted nothing.
  Edit->SelectAll();
  Edit->CopyToClipboard();
  Edit->CutToClipboard();
  EXPECT_EQ(Clipboard().GetAsText(), "copy ");
  EXPECT_EQ(Edit->GetText(), "me");
  Edit->SetPasswordChar(0);
  Edit->SetReadOnly(true);
  Edit->SetSelStart(2);
  Edit->PasteFromClipboard();
  EXPECT_EQ(Edit->GetText(), "me");
}

TEST_F(StdCtrlsGuiTest, AChoiceFromAComboBoxListRaisesClickThenSelectOrChange) {
  auto* List = Add<TComboBox>("List", 10, 10, 160, 28);
  List->SetStyle(csDropDownList);
  auto* Editable = Add<TComboBox>("Editable", 10, 50, 160, 28);
  for (TComboBox* Combo : {List, Editable}) {
    Combo->GetItems().SetCommaText("alpha,beta,gamma");
    Combo->OnClick = TNotifyEvent(&Log, &TStdGuiLog::Click);
    Combo->OnChange = TNotifyEvent(&Log, &TStdGuiLog::Change);
    Combo->OnDropDown = TNotifyEvent(&Log, &TStdGuiLog::DropDown);
    Combo->OnCloseUp = TNotifyEvent(&Log, &TStdGuiLog::CloseUp);
  }
  ShowActive();
  // What the framework does for a choice: the entry shows it, then it is
  // reported as the choice event.
  auto Choose = [](TComboBox* Combo, int32_t Index) {
    GtkWidget* View = StdGuiView(Combo);
    // The index has to be in the view before the signal goes out, because the control's handler
    // finds the choice there. Emitting the signal directly avoids having to hit an entry of an
    // open list with the pointer.
    OVComboViewSetIndex(View, Index);
    g_signal_emit_by_name(View, "choice");
    PumpUntilIdle();
  };
  Choose(List, 2);
  EXPECT_EQ(List->GetItemIndex(), 2);
  EXPECT_EQ(List->GetText(), "gamma");
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click List", "change"}));
  Log.Seen.clear();
  // In an editable box the choice also changes the text of the entry, which could report a change
  // of its own. The log must hold one "change", not two.
  Choose(Editable, 1);
  EXPECT_EQ(Editable->GetItemIndex(), 1);
  EXPECT_EQ(Editable->GetText(), "beta");
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click Editable", "change"})) << "one change for the choice";
  // With OnSelect the choice raises it instead of OnChange.
  Log.Seen.clear();
  List->OnSelect = TNotifyEvent(&Log, &TStdGuiLog::Select);
  Choose(List, 0);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click List", "select"}));
  // The list's opening and closing.
  Log.Seen.clear();
  OVComboViewDropDown(StdGuiView(List));
  PumpUntilIdle();
  OVComboViewCloseUp(StdGuiView(List));
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"drop down", "close up"}));
  // The same from the program.
  Log.Seen.clear();
  List->SetDroppedDown(true);
  PumpUntilIdle();
  EXPECT_TRUE(List->GetDroppedDown());
  EXPECT_TRUE(OVComboViewIsDroppedDown(StdGuiView(List)));
  List->SetDroppedDown(false);
  PumpUntilIdle();
  EXPECT_FALSE(List->GetDroppedDown());
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"drop down", "close up"}));
  // The program's index raises nothing, and out of range selects nothing.
  Log.Seen.clear();
  List->SetItemIndex(1);
  EXPECT_EQ(OVComboViewGetIndex(StdGuiView(List)), 1);
  // The list has three items, so 7 is out of range. It clears the selection in the control and in
  // the view, both reporting -1, instead of keeping the former index 1.
  List->SetItemIndex(7);
  EXPECT_EQ(List->GetItemIndex(), -1);
  EXPECT_EQ(OVComboViewGetIndex(StdGuiView(List)), -1);
  EXPECT_TRUE(Log.Seen.empty());
}

TEST_F(StdCtrlsGuiTest, TypingInAComboBoxCompletesToAnItem) {
  auto* Combo = Add<TComboBox>("Combo", 10, 10, 160, 28);
  Combo->GetItems().SetCommaText("apple,banana");
  Combo->OnChange = TNotifyEvent(&Log, &TStdGuiLog::Change);
  ShowActive();
  // The combo view takes no focus itself: its field does.
  gtk_widget_grab_focus(GTK_WIDGET(OVComboViewGetEntry(StdGuiView(Combo))));
  PumpUntilIdle();
  // The single letter matches only "banana". The control fills in the rest and sets index 1, and
  // the key and its completion together count as one change.
  Key(GDK_KEY_b);
  EXPECT_EQ(Combo->GetText(), "banana");
  EXPECT_EQ(Combo->GetItemIndex(), 1);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"change"}));
}

// Alt with a label's accelerator focuses its FocusControl; a label without
// one, or without ShowAccelChar, has no mnemonic to take the key from the
// window's other mnemonics (the menus').
TEST_F(StdCtrlsGuiTest, AltWithALabelsAcceleratorFocusesItsControl) {
  MakeDialog();
  auto* Radius = Add<TEdit>("Radius", 120, 50, 100, 26);
  auto* RadiusLabel = Add<TLabel>("RadiusLabel", 10, 50, 100, 20);
  // Covers three cases in one caption: "&R" marks the accelerator, "&&" stands for a plain
  // ampersand, and the underscore must survive although GTK's own mnemonic syntax uses it as the
  // mark. The view shows "Radius_1 & more".
  RadiusLabel->SetCaption("&Radius_1 && more");
  RadiusLabel->SetFocusControl(Radius);
  auto* Plain = Add<TLabel>("PlainLabel", 10, 90, 100, 20);
  Plain->SetCaption("&Plain");
  auto* Choice = Add<TComboBox>("Choice", 120, 170, 120, 28);
  Choice->SetStyle(csDropDownList);
  Choice->GetItems().SetCommaText("one,two");
  auto* ChoiceLabel = Add<TLabel>("ChoiceLabel", 10, 170, 100, 20);
  ChoiceLabel->SetCaption("&Choice");
  ChoiceLabel->SetFocusControl(Choice);
  auto* Literal = Add<TLabel>("LiteralLabel", 10, 130, 100, 20);
  // This label does have a FocusControl, so the missing mnemonic can only come from ShowAccelChar
  // being off. The caption then appears as written, ampersand included.
  Literal->SetShowAccelChar(false);
  Literal->SetFocusControl(Radius);
  Literal->SetCaption("&Literal");
  ShowActive();
  GtkLabel* View = GTK_LABEL(StdGuiView(RadiusLabel));
  EXPECT_STREQ(gtk_label_get_text(View), "Radius_1 & more");
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(View), GDK_KEY_r);
  // GDK_KEY_VoidSymbol is what GTK returns for a label without a mnemonic. This label has a mark
  // in its caption but no control to focus.
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(StdGuiView(Plain))), GDK_KEY_VoidSymbol);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(StdGuiView(Literal))), "&Literal");
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(StdGuiView(Literal))), GDK_KEY_VoidSymbol);
  // Makes sure the focus starts elsewhere, so that the moves seen below are the work of the Alt
  // keys.
  ASSERT_TRUE(Edit->Focused());
  TypeKey(gtk_widget_get_window(GTK_WIDGET(Gtk())), GDK_KEY_r, GDK_MOD1_MASK);
  EXPECT_TRUE(PumpUntil([&] { return Radius->Focused(); }));
  EXPECT_EQ(Form->GetActiveControl(), Radius);
  // A pop-up choice takes the focus in its button, which Space presses.
  TypeKey(gtk_widget_get_window(GTK_WIDGET(Gtk())), GDK_KEY_c, GDK_MOD1_MASK);
  EXPECT_TRUE(PumpUntil([&] { return Choice->Focused(); }));
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(OVComboViewGetButton(StdGuiView(Choice)))));
  // Nothing in the window takes Alt+P or Alt+L.
  for (guint Keyval : {GDK_KEY_p, GDK_KEY_l}) EXPECT_FALSE(gtk_window_mnemonic_activate(Gtk(), Keyval, GDK_MOD1_MASK));
  // Its control gone, the label's mnemonic goes too.
  delete Radius;
  EXPECT_EQ(RadiusLabel->GetFocusControl(), nullptr);
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(View), GDK_KEY_VoidSymbol);
  EXPECT_STREQ(gtk_label_get_text(View), "Radius_1 & more");
  EXPECT_FALSE(gtk_window_mnemonic_activate(Gtk(), GDK_KEY_r, GDK_MOD1_MASK));
}

TEST_F(StdCtrlsGuiTest, ACheckBoxSetByTheProgramUnderTheGuardRaisesNoClick) {
  auto* Box = Add<TCheckBox>("Box", 10, 10, 160, 24);
  Box->SetCaption("&Check");
  Box->OnClick = TNotifyEvent(&Log, &TStdGuiLog::Click);
  ShowActive();
  {
    // The guard holds back clicks only while it is in scope. The block ends before the user's
    // click is tested, so that click is reported again.
    TClicksDisabledGuard Guard(*Box);
    Box->SetChecked(true);
  }
  // Pumps before the log is read, so that a click reported late by the view would be caught as
  // well.
  PumpUntilIdle();
  EXPECT_TRUE(Log.Seen.empty());
  // The view's state is a number: 1 is checked, 0 unchecked and 2 mixed. Reading it beside
  // GetChecked shows that control and view agree.
  EXPECT_EQ(ObjectGetIntegerProp(Box->GetHandle(), prButtonState), 1);
  // The user's click toggles it and clicks once.
  StdGuiPutClick(Box);
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click Box"}));
  EXPECT_FALSE(Box->GetChecked());
  EXPECT_EQ(ObjectGetIntegerProp(Box->GetHandle(), prButtonState), 0);
  // Grayed from the program shows as mixed.
  Box->SetState(cbGrayed);
  EXPECT_EQ(ObjectGetIntegerProp(Box->GetHandle(), prButtonState), 2);
}

TEST_F(StdCtrlsGuiTest, ARadioButtonClickedTurnsItsSiblingOff) {
  auto* A = Add<TRadioButton>("A", 10, 10, 120, 24);
  auto* B = Add<TRadioButton>("B", 10, 40, 120, 24);
  // A is switched on before the form is shown and has no OnClick, so the log holds B's click
  // alone. Both buttons have the form as parent, which makes them one group.
  A->SetChecked(true);
  B->OnClick = TNotifyEvent(&Log, &TStdGuiLog::Click);
  ShowActive();
  StdGuiPutClick(B);
  PumpUntilIdle();
  EXPECT_TRUE(B->GetChecked());
  EXPECT_FALSE(A->GetChecked());
  EXPECT_EQ(ObjectGetIntegerProp(A->GetHandle(), prButtonState), 0);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click B"}));
}

TEST_F(StdCtrlsGuiTest, ClickedSpeedButtonsOfAGroupLatchInTurn) {
  auto* First = Add<TSpeedButton>("First", 10, 10, 40, 30);
  auto* Second = Add<TSpeedButton>("Second", 60, 10, 40, 30);
  auto* Plain = Add<TSpeedButton>("Plain", 110, 10, 40, 30);
  for (TSpeedButton* B : {First, Second, Plain}) B->OnClick = TNotifyEvent(&Log, &TStdGuiLog::Click);
  // The shared non-zero index makes First and Second exclusive. Plain keeps its default index and
  // so acts as an ordinary push button.
  First->SetGroupIndex(1);
  Second->SetGroupIndex(1);
  ShowActive();
  StdGuiPutClick(First);
  PumpUntilIdle();
  EXPECT_TRUE(First->GetDown());
  StdGuiPutClick(Second);
  PumpUntilIdle();
  EXPECT_FALSE(First->GetDown());
  EXPECT_TRUE(Second->GetDown());
  // Pressed again without AllowAllUp it stays down; a plain one never latches.
  StdGuiPutClick(Second);
  StdGuiPutClick(Plain);
  PumpUntilIdle();
  EXPECT_TRUE(Second->GetDown());
  EXPECT_FALSE(Plain->GetDown());
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click First", "click Second", "click Second", "click Plain"}));
}

TEST_F(StdCtrlsGuiTest, AFormOfTheControlsDrawsEachOfThemInItsPlace) {
  // Pairs a control with the colour its centre pixel must have. Controls whose look depends on the
  // theme or on text get clNone and only have to stand out from the background.
  struct TPlaced {
    TControl* Control;
    TColor Expected;  // clNone: anything but the background
  };
  std::vector<TPlaced> Placed;
  auto* Label = Add<TLabel>("Label", 10, 10, 100, 20);
  Label->SetCaption("&Label");
  Placed.push_back({Label, clNone});
  auto* TheEdit = Add<TEdit>("TheEdit", 120, 10, 120, 26);
  TheEdit->SetText("Edit");
  Placed.push_back({TheEdit, clNone});
  auto* Memo = Add<TMemo>("Memo", 250, 10, 160, 60);
  Memo->GetLines().SetText("one\ntwo\n");
  Memo->SetScrollBars(ssVertical);
  Placed.push_back({Memo, clNone});
  // A memo without scroll bars whose lines do not fit.
  auto* Full = Add<TMemo>("Full", 350, 206, 60, 40);
  // Twenty lines are far more than 40 pixels can show, so the memo has to cope with text taller
  // than itself.
  for (int I = 0; I < 20; ++I) Full->GetLines().Add("line " + std::to_string(I));
  Placed.push_back({Full, clNone});
  auto* Combo = Add<TComboBox>("Combo", 10, 44, 110, 28);
  Combo->GetItems().SetCommaText("one,two");
  Combo->SetItemIndex(0);
  Placed.push_back({Combo, clNone});
  auto* Drawn = Add<TComboBox>("Drawn", 130, 44, 110, 28);
  Drawn->SetStyle(csOwnerDrawFixed);
  Drawn->OnDrawItem = TDrawItemEvent(&Log, &TStdGuiLog::DrawItem);
  Drawn->GetItems().SetCommaText("red,lime");
  Drawn->SetItemIndex(0);
  Placed.push_back({Drawn, clNone});
  auto* Check = Add<TCheckBox>("Check", 10, 80, 110, 22);
  Check->SetCaption("Check");
  Check->SetChecked(true);
  Placed.push_back({Check, clNone});
  auto* Radio = Add<TRadioButton>("Radio", 130, 80, 110, 22);
  Radio->SetCaption("Radio");
  Placed.push_back({Radio, clNone});
  auto* Button = Add<TButton>("Button", 250, 80, 90, 30);
  Button->SetCaption("Button");
  Placed.push_back({Button, clNone});
  auto* Group = Add<TGroupBox>("Group", 10, 116, 180, 80);
  Group->SetCaption("Group");
  Placed.push_back({Group, clNone});
  // Its position counts from the group box and not from the form. The pixel check must therefore
  // convert coordinates and cannot use Left and Top directly.
  auto* Inner = Add<TShape>("Inner", 10, 10, 30, 20, Group);
  Inner->GetBrush().SetColor(clYellow);
  Inner->GetPen().SetColor(clYellow);
  Placed.push_back({Inner, clYellow});
  auto* Panel = Add<TPanel>("Panel", 200, 116, 100, 60);
  Panel->SetCaption("Panel");
  Panel->SetColor(clAqua);
  Placed.push_back({Panel, clAqua});
  auto* Shape = Add<TShape>("Shape", 310, 116, 40, 40);
  Shape->GetBrush().SetColor(clRed);
  Placed.push_back({Shape, clRed});
  auto* Box = Add<TPaintBox>("Box", 360, 116, 40, 40);
  Box->OnPaint = TNotifyEvent(&Log, &TStdGuiLog::PaintBlue);
  Placed.push_back({Box, clBlue});
  auto* Image = Add<TImage>("Image", 10, 206, 40, 40);
  TBitmap& Bitmap = Image->GetPicture().GetBitmap();
  Bitmap.SetSize(20, 20);
  for (int32_t Y = 0; Y < 20; ++Y)
    for (int32_t X = 0; X < 20; ++X) Bitmap.GetScanLine(Y)[X] = 0xFF00FF00u;
  // The pixels were written straight into the scan lines, so the bitmap is told of the change once
  // they are all in.
  Bitmap.Changed();
  // The bitmap is 20 by 20 and the control 40 by 40. The pixel checked is at (20, 20), just
  // outside an unstretched bitmap drawn in the corner, so lime there also shows that stretching
  // works.
  Image->SetStretch(true);
  Placed.push_back({Image, clLime});
  auto* Bevel = Add<TBevel>("Bevel", 60, 206, 40, 40);
  Placed.push_back({Bevel, clNone});
  auto* Speed = Add<TSpeedButton>("Speed", 110, 206, 60, 26);
  Speed->SetCaption("Go");
  Placed.push_back({Speed, clNone});
  auto* Glyphed = Add<TSpeedButton>("Glyphed", 180, 206, 26, 26);
  Glyphed->SetFlat(true);
  // The button needs a group before SetDown, because only grouped buttons stay down. It thus draws
  // its glyph in the flat and latched state.
  Glyphed->SetGroupIndex(1);
  Glyphed->SetDown(true);
  TBitmap Glyph;
  Glyph.SetSize(32, 16);
  // Two images: a magenta square on white (the transparent colour of the
  // bottom-left pixel) up, the same in red for the disabled state.
  for (int32_t Y = 0; Y < 16; ++Y)
    for (int32_t X = 0; X < 32; ++X) {
      // X % 16 gives the column within one image, so both halves get the same square over columns
      // and rows 4 to 11. For example X = 20 is column 4 of the second image and lies inside.
      const bool Inside = X % 16 >= 4 && X % 16 < 12 && Y >= 4 && Y < 12;
      Glyph.GetScanLine(Y)[X] = !Inside ? 0xFFFFFFFFu : X < 16 ? 0xFFFF00FFu : 0xFF0000FFu;
    }
  Glyph.Changed();
  Glyphed->SetGlyph(&Glyph);
  // The count is not set by the test: it follows from the glyph's size, 32 wide by 16 high, which
  // is two square images side by side.
  EXPECT_EQ(Glyphed->GetNumGlyphs(), 2);
  // A 16 pixel image centred in 26 starts at 5, so the button's centre 13 falls on image pixel 8.
  // That is well within the square, and a shift by a pixel for the pressed look leaves it there.
  Placed.push_back({Glyphed, clFuchsia});
  auto* Splitter = Add<TSplitter>("Splitter", 0, 0, 6, 100);
  Splitter->SetColor(clNavy);
  Splitter->SetBeveled(true);
  Placed.push_back({Splitter, clNone});
  ShowActive();
  GtkWidget* Top = GTK_WIDGET(Gtk());
  // Asks for a full redraw and waits for it, so the shot shows the controls in their final state.
  PaintAfter(Top, [&] { gtk_widget_queue_draw(Top); });
  const TWidgetShot Shot(StdGuiView(Form), Top);
  const int W = Shot.W, H = Shot.H;
  // Stops before any pixel is read from an empty shot, as the indices below count back from its
  // width and height.
  ASSERT_GT(W, 0);
  Shot.SaveIfAsked("KX_STDCTRLS_SHOT");
  // The class library's colour order.
  auto Pixel = [&](int X, int Y) { return ShotColor(Shot.Pixel(X, Y)); };
  // The corner serves as the background sample because nothing is placed there: the controls added
  // above end by 410 across and 246 down, in a window of 420 by 320. A control put in that corner
  // would spoil each comparison.
  const uint32_t Background = Pixel(W - 2, H - 2);
  for (const TPlaced& Item : Placed) {
    SCOPED_TRACE(static_cast<TComponent*>(Item.Control)->GetName());
    // Going through screen coordinates gives the place within the form at any depth of nesting, so
    // Inner is handled like the controls that sit directly in the form.
    const TPoint Origin = Form->ScreenToClient(Item.Control->ClientToScreen(Point(0, 0)));
    const TRect R = Rect(Origin.X, Origin.Y, Origin.X + Item.Control->GetWidth(), Origin.Y + Item.Control->GetHeight());
    int Drawn = 0;
    // The scan is cut to the shot's edges, so a control reaching beyond them does not cause reads
    // outside the image. Each pixel that differs from the background adds one.
    for (int Y = std::max(0, R.Top); Y < std::min(H, R.Bottom); ++Y)
      for (int X = std::max(0, R.Left); X < std::min(W, R.Right); ++X) Drawn += Pixel(X, Y) != Background;
    // Asking for more than ten pixels keeps a few stray ones from passing as a drawn control, yet
    // allows for thin ones such as the bevel.
    EXPECT_GT(Drawn, 10);
    if (Item.Expected != clNone) {
      EXPECT_EQ(Pixel((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2), Item.Expected);
    }
  }
  // The owner-drawn entries were drawn by their handler.
  EXPECT_NE(std::find(Log.Seen.begin(), Log.Seen.end(), "draw 1"), Log.Seen.end());
  // The label fits its caption, which it shows without the mark.
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(StdGuiView(Label)))), "Label");
  // The label was added 100 wide, so a smaller width shows that it resized itself to its caption.
  EXPECT_LT(Label->GetWidth(), 100);
}

// --- controls bound to the views of an interface file ---------------------------------------

namespace {

// The pointers stay null until the loader has run. The controls are owned by the form, so these
// members only refer to them and are not to be deleted.
class TStdGuiBoundForm : public TForm {
public:
  using TForm::TForm;
  TLabel* NameLabel = nullptr;
  TEdit* NameEdit = nullptr;
  TButton* OkButton = nullptr;
  TCheckBox* OptionCheck = nullptr;
  TGroupBox* Group = nullptr;
  TButton* InnerButton = nullptr;
  TMemo* NotesMemo = nullptr;
  TPaintBox* PaintArea = nullptr;
  TPanel* Panel = nullptr;
};

// Makes, names and binds each control, in the file's order, as the
// program's form definitions do.
class TStdGuiBoundLoader : public TFormLoader {
public:
  // The cast by reference throws if the loader is used for another form class, so it cannot write
  // into the wrong object.
  void Load(TLoadableWinControl* Window) override {
    auto& Form = dynamic_cast<TStdGuiBoundForm&>(*Window);
    Form.NameLabel = Bind<TLabel>(Form, "NameLabel");
    Form.NameEdit = Bind<TEdit>(Form, "NameEdit");
    Form.OkButton = Bind<TButton>(Form, "OkButton");
    Form.OptionCheck = Bind<TCheckBox>(Form, "OptionCheck");
    Form.Group = Bind<TGroupBox>(Form, "Group");
    Form.InnerButton = Bind<TButton>(Form, "InnerButton");
    Form.NotesMemo = Bind<TMemo>(Form, "NotesMemo");
    Form.PaintArea = Bind<TPaintBox>(Form, "PaintArea");
    Form.Panel = Bind<TPanel>(Form, "Panel");
  }
  // The binder's registered name ends in this same word, so the two have to be changed together.
  std::string GetNibName() const override { return "StdCtrlsForm"; }

private:
  // The form becomes the owner and frees the control. The name is set before BindToView, which is
  // given nothing else to tell the views apart; it must match the view's outlet name exactly.
  template <class T>
  static T* Bind(TStdGuiBoundForm& Form, const char* Name) {
    auto* Control = new T(&Form);
    Control->SetName(Name);
    Control->BindToView();
    return Control;
  }
};

class StdCtrlsBoundGuiTest : public testing::Test {
protected:
  // Resources, outlets and loader are all in place before a test creates the form, since creating
  // it uses them. The nine outlet names are those that the loader binds; a new control needs an
  // entry in both places.
  static void SetUpTestSuite() {
    StartClassLibrary();
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/std-controls");
    const OVBinderOutlet Outlets[] = {{"NameLabel", 1},   {"NameEdit", 1},  {"OkButton", 1},
                                      {"OptionCheck", 1}, {"Group", 1},     {"InnerButton", 1},
                                      {"NotesMemo", 1},   {"PaintArea", 1}, {"Panel", 1}};
    OVFormBinderRegister("OVFormBinder_StdCtrlsForm", Outlets, static_cast<int32_t>(std::size(Outlets)));
    // The loader is registered under the form's type, so CreateForm needs no further argument to
    // find it. The registration takes over ownership of the loader.
    RegisterFormLoader(typeid(TStdGuiBoundForm), std::make_unique<TStdGuiBoundLoader>());
  }
  static void TearDownTestSuite() { EndClassLibrary(); }
};

}  // namespace

TEST_F(StdCtrlsBoundGuiTest, ControlsTakeTheirStateFromTheirViewsAndDriveThem) {
  auto* Form = CreateForm<TStdGuiBoundForm>(nullptr);
  // Frees the form when the test leaves, including the early return of a failed ASSERT, and then
  // lets the loop finish what the deletion set off.
  struct TFree {
    TForm* Form;
    ~TFree() {
      delete Form;
      PumpUntilIdle();
    }
  } Free{Form};
  // What the file gave them.
  EXPECT_EQ(Form->NameLabel->GetCaption(), "Name:");
  EXPECT_EQ(Form->NameEdit->GetText(), "initial");
  EXPECT_EQ(Form->OkButton->GetCaption(), "OK");
  EXPECT_TRUE(Form->OptionCheck->GetChecked());
  EXPECT_EQ(Form->Group->GetCaption(), "Group");
  // The nesting comes from the views: the loader gives the button no parent, yet it ends up in the
  // group box.
  EXPECT_EQ(Form->InnerButton->GetParent(), Form->Group);
  EXPECT_EQ(Form->NameEdit->GetBoundsRect(), Rect(80, 8, 240, 34));
  // The controls drive their views.
  Form->NameLabel->SetAutoSize(false);
  Form->NameLabel->SetCaption("&Name:");
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(StdGuiView(Form->NameLabel)))), "Name:");
  Form->NotesMemo->GetLines().SetText("first\nsecond\n");
  // The text ended with a line break, but the view holds the two lines with a break only between
  // them.
  EXPECT_EQ(ObjectGetStringProp(Form->NotesMemo->GetHandle(), prControlText), "first\nsecond");
  Form->Group->SetCaption("Options");
  EXPECT_EQ(std::string(gtk_frame_get_label(GTK_FRAME(StdGuiView(Form->Group)))), "Options");
  // A password character puts a secure field where the file's field was.
  Form->NameEdit->SetPasswordChar('*');
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(StdGuiView(Form->NameEdit))));
  EXPECT_EQ(Form->NameEdit->GetText(), "initial");
  EXPECT_EQ(ObjectGetRectProp(Form->NameEdit->GetHandle(), prControlBounds), Rect(80, 8, 240, 34));
  // The replacement view must also hang in the right place. Its parent handle, traced back to a
  // control, has to be the form.
  EXPECT_EQ(FindControl(static_cast<OVHandle>(ObjectGetPointerProp(Form->NameEdit->GetHandle(), prControlParent))),
            Form);
  // The bound drawing view paints through the paint box.
  TStdGuiLog Log;
  int Paints = 0;
  // Counts paints through a pointer to the local, which is set before the handler is attached
  // because Paint dereferences it without a check.
  struct TCount : public TObject {
    int* Paints;
    void Paint(TObject*) { ++*Paints; }
  } Count{};
  Count.Paints = &Paints;
  Form->PaintArea->OnPaint = TNotifyEvent(&Count, &TCount::Paint);
  Form->OkButton->SetDefault(true);
  Form->OkButton->OnClick = TNotifyEvent(&Log, &TStdGuiLog::Click);
  Form->Show();
  // Waits for at least one paint and sets no exact number, since the window system decides how
  // often a view is redrawn.
  ASSERT_TRUE(PumpUntil([&] { return Paints > 0; }));
  // Return offered as from a key event without modifiers.
  RecordEventModifierFlags(0);
  // Perform sends the message directly and returns its result, where 1 means a control took the
  // key. The click happens within the call, so the log can be read without pumping.
  EXPECT_EQ(Form->Perform(CM_DIALOGKEY, VK_RETURN), 1);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click OkButton"}));
}
