/*
 * Drives labels, edits, memos, combo boxes, buttons, images and splitters through their public
 * methods and checks the state they keep. Events are bound to a log object that appends a word per
 * call, so tests can check how often and in what order a control notifies. Keyboard and mouse
 * input is simulated by sending messages with Perform, and a user's click on a check box by a
 * small subclass. Controls get a parent where the behaviour depends on siblings or neighbours, as
 * with radio buttons, speed button groups and splitters.
 */
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/MessagesInput.h"

// The standard controls' logic without a display: the controls have no
// views here and keep their state themselves.

namespace {

// Receives the events under test. Its handlers ignore the sender, so one log can serve several
// controls and keeps their calls in one sequence.
class TStdCtrlsLog : public TObject {
public:
  std::vector<std::string> Seen;
  void Change(TObject*) { Seen.push_back("change"); }
  void Click(TObject*) { Seen.push_back("click"); }
  void Select(TObject*) { Seen.push_back("select"); }
  void Moved(TObject*) { Seen.push_back("moved"); }
  // Logs the proposed size before answering, so a refused proposal is still seen. It only ever
  // clears Accept and otherwise leaves the caller's value.
  void CanResize(TObject*, int32_t& NewSize, bool& Accept) {
    Seen.push_back("can resize " + std::to_string(NewSize));
    if (RefuseResize) Accept = false;
  }
  bool RefuseResize = false;
};

}  // namespace

// --- captions and accelerators ------------------------------------------------------------

TEST(StdCtrlsTest, HotkeyMarksAreStrippedAndTheirCharacterFound) {
  struct TCase {
    const char* Caption;
    const char* Stripped;
    char Hotkey;
  };
  // A doubled mark stands for a literal ampersand and a single one marks the next character. In
  // "&&&Both" the first two give "&" and the third marks B. The hotkey comes back in lower case,
  // with 0 for none, and a lone mark at the end is dropped.
  const TCase Cases[] = {
      {"&OK", "OK", 'o'},          {"Save &As...", "Save As...", 'a'}, {"Fish && Chips", "Fish & Chips", 0},
      {"&&&Both", "&Both", 'b'},   {"Trailing&", "Trailing", 0},       {"", "", 0},
      {"No marks", "No marks", 0}, {"a&1b", "a1b", '1'},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Caption);
    EXPECT_EQ(StripHotkey(Case.Caption), Case.Stripped);
    EXPECT_EQ(GetHotkeyChar(Case.Caption), Case.Hotkey);
  }
}

TEST(StdCtrlsTest, ALabelShowsItsCaptionWithoutMarksButItsAcceleratorNeverFocuses) {
  TWinControl Parent(nullptr);
  TEdit Target(nullptr);
  Target.SetParent(&Parent);
  TLabel Label(nullptr);
  Label.SetParent(&Parent);
  Label.SetCaption("&Name && Address");
  EXPECT_EQ(Label.GetLabelText(), "Name & Address");
  // With marks switched off the caption is shown verbatim, doubled ampersands included.
  Label.SetShowAccelChar(false);
  EXPECT_EQ(Label.GetLabelText(), "&Name && Address");
  Label.SetShowAccelChar(true);
  // The label has a parent and a target to focus, so the zero results below cannot come from a
  // missing target.
  Label.SetFocusControl(&Target);
  // The platform has no accelerators: neither the key nor the character
  // of the caption's mark is taken.
  EXPECT_FALSE(IsAccel('N', Label.GetCaption()));
  EXPECT_FALSE(IsAccel('n', Label.GetCaption()));
  EXPECT_EQ(Label.Perform(CM_DIALOGCHAR, 'n'), 0);
  EXPECT_EQ(Label.Perform(CM_DIALOGCHAR, 'N'), 0);
}

TEST(StdCtrlsTest, ALabelForgetsItsFocusControlWhenThatIsFreed) {
  TLabel Label(nullptr);
  // On the heap so that it can be deleted while the label is still alive.
  auto* Target = new TEdit(nullptr);
  Label.SetFocusControl(Target);
  EXPECT_EQ(Label.GetFocusControl(), Target);
  delete Target;
  // The label must drop its pointer by itself when the target goes; otherwise it would be left
  // dangling.
  EXPECT_EQ(Label.GetFocusControl(), nullptr);
}

// --- edits ------------------------------------------------------------------------------------

TEST(StdCtrlsTest, ASelectionReplacementIsUndoneAndRedoneOneStepAtATime) {
  TStdCtrlsLog Log;
  TEdit Edit(nullptr);
  Edit.OnChange = TNotifyEvent(&Log, &TStdCtrlsLog::Change);
  Edit.SetText("hello");
  EXPECT_FALSE(Edit.GetCanUndo());
  EXPECT_FALSE(Edit.GetModified());
  Edit.SetSelStart(5);
  // Nothing is selected, so this inserts at the caret: 5 + 6 characters puts the caret at 11.
  Edit.SetSelText(" world");
  EXPECT_EQ(Edit.GetText(), "hello world");
  EXPECT_TRUE(Edit.GetCanUndo());
  EXPECT_TRUE(Edit.GetModified());
  EXPECT_EQ(Edit.GetSelStart(), 11);
  Edit.Undo();
  EXPECT_EQ(Edit.GetText(), "hello");
  // Undo again redoes, as the platform's edits of the class library do.
  Edit.Undo();
  EXPECT_EQ(Edit.GetText(), "hello world");
  // Four changes: the first SetText, the insertion, the undo and the redo. Text set by the program
  // notifies as well.
  EXPECT_EQ(Log.Seen.size(), 4u);
  // A text from the program starts afresh.
  Edit.SetText("new");
  EXPECT_FALSE(Edit.GetCanUndo());
  EXPECT_FALSE(Edit.GetModified());
  // With nothing to undo the call must leave the text alone and not bring back "hello world".
  Edit.Undo();
  EXPECT_EQ(Edit.GetText(), "new");
}

TEST(StdCtrlsTest, SelectionsCountCharactersAndStayInsideTheText) {
  TEdit Edit(nullptr);
  Edit.SetText("h\xC3\xA9llo");  // "héllo": 5 characters, 6 bytes
  Edit.SetSelStart(1);
  // Two characters from position 1 are three bytes, because the accented letter takes two.
  // Counting bytes would split it or lose the "l".
  Edit.SetSelLength(2);
  EXPECT_EQ(Edit.GetSelText(), "\xC3\xA9l");
  Edit.SetSelText("E");
  EXPECT_EQ(Edit.GetText(), "hElo");
  // A start past the end is pulled back to the length, 4. From there no character is left to
  // select, so the length of 5 becomes 0.
  Edit.SetSelStart(99);
  EXPECT_EQ(Edit.GetSelStart(), 4);
  Edit.SetSelLength(5);
  EXPECT_EQ(Edit.GetSelLength(), 0);
  Edit.SelectAll();
  EXPECT_EQ(Edit.GetSelText(), "hElo");
  // Clearing counts as an edit, so the undo below brings the text back.
  Edit.ClearSelection();
  EXPECT_EQ(Edit.GetText(), "");
  Edit.Undo();
  EXPECT_EQ(Edit.GetText(), "hElo");
}

TEST(StdCtrlsTest, MaxLengthCutsTextAndInsertions) {
  TEdit Edit(nullptr);
  Edit.SetMaxLength(5);
  // The limit also applies to text set by the program: eight characters are cut to five.
  Edit.SetText("abcdefgh");
  EXPECT_EQ(Edit.GetText(), "abcde");
  Edit.SetSelStart(2);
  Edit.SetSelLength(1);
  // One character selected: room for one.
  Edit.SetSelText("XYZ");
  // Four characters remain beside the selection, so 5 - 4 = 1 fits: X goes in, Y and Z are dropped
  // and the tail "de" is kept.
  EXPECT_EQ(Edit.GetText(), "abXde");
}

TEST(StdCtrlsTest, MemoLinesFollowTheText) {
  TMemo Memo(nullptr);
  Memo.SetText("one\ntwo\n");
  TMemoStrings& Lines = Memo.GetLines();
  // A final line break ends the second line and does not start an empty third one.
  EXPECT_EQ(Lines.GetCount(), 2);
  Lines.Add("three");
  Lines.Insert(0, "zero");
  // The lines are now zero, one, two, three, so index 2 removes "two".
  Lines.Delete(2);
  // The memo's own text has no break after the last line, while the text of its lines ends every
  // line with one.
  EXPECT_EQ(Memo.GetText(), "zero\none\nthree");
  EXPECT_EQ(Lines.GetText(), "zero\none\nthree\n");
  EXPECT_EQ(Lines.IndexOf("three"), 2);
  // CR LF counts as one break and a lone CR as another, so this makes three lines and not four.
  Lines.SetText("a\r\nb\rc");
  EXPECT_EQ(Lines.Strings(), (std::vector<std::string>{"a", "b", "c"}));
  // Valid indexes are 0 to 2; one past the end and a negative one both throw.
  EXPECT_THROW(Lines.Get(3), EListError);
  EXPECT_THROW(Lines.Delete(-1), EListError);
  Lines.Clear();
  EXPECT_EQ(Lines.GetCount(), 0);
}

// --- combo boxes ------------------------------------------------------------------------------

TEST(StdCtrlsTest, AComboBoxIndexOutOfRangeSelectsNothing) {
  TComboBox Combo(nullptr);
  Combo.SetStyle(csDropDownList);
  Combo.GetItems().Add("red");
  Combo.GetItems().Add("green");
  Combo.GetItems().Add("blue");
  // The values 3, -2 and 1000 each follow a valid index, so each must really clear a selection and
  // not just find none.
  const struct {
    int32_t Value;
    int32_t Index;
    const char* Text;
  } Cases[] = {{1, 1, "green"}, {3, -1, ""}, {2, 2, "blue"}, {-2, -1, ""}, {0, 0, "red"}, {1000, -1, ""}, {-1, -1, ""}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Value);
    Combo.SetItemIndex(Case.Value);
    EXPECT_EQ(Combo.GetItemIndex(), Case.Index);
    EXPECT_EQ(Combo.GetText(), Case.Text);
  }
}

TEST(StdCtrlsTest, TheComboBoxSelectionFollowsItsItem) {
  TComboBox Combo(nullptr);
  Combo.SetStyle(csDropDownList);
  TStringList Source;
  Source.SetCommaText("b,c,d");
  Combo.GetItems().Assign(Source);
  Combo.SetItemIndex(1);
  // The item before the selected one moves it from 1 to 2; the selection stays with "c" and not
  // with the number.
  Combo.GetItems().Insert(0, "a");
  EXPECT_EQ(Combo.GetItemIndex(), 2);
  EXPECT_EQ(Combo.GetText(), "c");
  Combo.GetItems().Delete(0);
  EXPECT_EQ(Combo.GetText(), "c");
  // The list is b, c, d again, so this deletes the selected item itself and leaves no selection.
  // The neighbour does not take over.
  Combo.GetItems().Delete(1);
  EXPECT_EQ(Combo.GetItemIndex(), -1);
  // A list box's text selects the item of that text, or none.
  Combo.SetText("d");
  EXPECT_EQ(Combo.GetItemIndex(), 1);
  Combo.SetText("nowhere");
  EXPECT_EQ(Combo.GetItemIndex(), -1);
  // Setting the whole list again leaves each item once and no selection.
  Combo.SetItemIndex(0);
  // Assign replaces the items: the two left over from before must not be added to the three new
  // ones.
  Combo.GetItems().Assign(Source);
  EXPECT_EQ(Combo.GetItems().GetCount(), 3);
  EXPECT_EQ(Combo.GetItemIndex(), -1);
  Combo.SetItemIndex(2);
  Combo.SetSorted(true);
  // Sorting puts "a" in front of the selected "d", and the selection must move along with its
  // item.
  Combo.GetItems().Add("a");
  EXPECT_EQ(Combo.GetItems().Get(0), "a");
  EXPECT_EQ(Combo.GetText(), "d");
}

// No style is set, so this uses the default, which accepts text that matches no item. Text equal
// to an item still selects it, as "beta" does.
TEST(StdCtrlsTest, AnEditableComboBoxKeepsItsTextApartFromTheSelection) {
  TComboBox Combo(nullptr);
  Combo.AddItem("alpha", nullptr);
  Combo.AddItem("beta", nullptr);
  Combo.SetText("free text");
  EXPECT_EQ(Combo.GetText(), "free text");
  EXPECT_EQ(Combo.GetItemIndex(), -1);
  Combo.SetText("beta");
  EXPECT_EQ(Combo.GetItemIndex(), 1);
  // Selecting an item overwrites the edit's text with the item's.
  Combo.SetItemIndex(0);
  EXPECT_EQ(Combo.GetText(), "alpha");
}

// --- buttons ------------------------------------------------------------------------------------

namespace {

class TStdCtrlsUserCheckBox : public TCheckBox {
public:
  using TCheckBox::TCheckBox;
  // Calls the action a user's click triggers, as opposed to SetChecked, which is the program's way
  // to change the state.
  void UserClick() { ActionEvent(); }
};

// A button that never answers the dialog-key message.
class TStdCtrlsDeafButton : public TButton {
public:
  using TButton::TButton;

protected:
  // The inherited handler is not called, so setting Default or Cancel on this button changes
  // nothing in its answer.
  void DialogKey(TMessage& Message) override { Message.Result = 0; }
};

}  // namespace

TEST(StdCtrlsTest, ACheckBoxStateFromTheProgramClicksOnlyWithoutTheGuard) {
  TStdCtrlsLog Log;
  TStdCtrlsUserCheckBox Box(nullptr);
  Box.OnClick = TNotifyEvent(&Log, &TStdCtrlsLog::Click);
  {
    // Clicks stay disabled until the block ends. The state still changes; only the event is held
    // back.
    TClicksDisabledGuard Guard(Box);
    Box.SetChecked(true);
  }
  EXPECT_TRUE(Box.GetChecked());
  EXPECT_TRUE(Log.Seen.empty());
  EXPECT_FALSE(Box.GetClicksDisabled());
  Box.SetChecked(false);
  // The guard is gone, so this single change from the program is logged as a click.
  EXPECT_EQ(Log.Seen.size(), 1u);
  // The user's clicks cycle through grayed only where it is allowed.
  Box.SetAllowGrayed(true);
  std::vector<TCheckBoxState> States;
  for (int I = 0; I < 3; ++I) {
    Box.UserClick();
    States.push_back(Box.GetState());
  }
  EXPECT_EQ(States, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}));
  // One click from SetChecked(false) and three from the user's clicks.
  EXPECT_EQ(Log.Seen.size(), 4u);
}

TEST(StdCtrlsTest, ARadioButtonTurnedOnTurnsItsSiblingsOff) {
  // Two parents, because the group is made of buttons with the same parent: C stays on when B is
  // turned on.
  TWinControl Parent(nullptr), Other(nullptr);
  auto* A = new TRadioButton(nullptr);
  auto* B = new TRadioButton(nullptr);
  auto* C = new TRadioButton(nullptr);
  A->SetParent(&Parent);
  B->SetParent(&Parent);
  C->SetParent(&Other);
  A->SetChecked(true);
  C->SetChecked(true);
  B->SetChecked(true);
  EXPECT_FALSE(A->GetChecked());
  EXPECT_TRUE(B->GetChecked());
  EXPECT_TRUE(C->GetChecked());
}

TEST(StdCtrlsTest, ReturnPressesTheDefaultButtonAndEscapeTheCancelButton) {
  TStdCtrlsLog Log;
  TWinControl Parent(nullptr);
  auto* Ok = new TButton(nullptr);
  auto* Cancel = new TButton(nullptr);
  auto* Deaf = new TStdCtrlsDeafButton(nullptr);
  for (TButton* B : {Ok, Cancel, static_cast<TButton*>(Deaf)}) {
    B->SetParent(&Parent);
    B->OnClick = TNotifyEvent(&Log, &TStdCtrlsLog::Click);
  }
  Ok->SetDefault(true);
  Cancel->SetCancel(true);
  Deaf->SetDefault(true);
  Deaf->SetCancel(true);
  // The shift state travels in the upper 32 bits of the parameter. The value is widened to 64 bits
  // first, as a shift by 32 needs.
  const LPARAM ShiftDown = static_cast<LPARAM>(uint64_t(OVShiftShift) << 32);
  // A result of 1 means the button took the key. Each button answers only its own key, and Shift,
  // Space or a deaf button leaves the result at 0.
  const struct {
    TButton* Button;
    uint16_t Key;
    LPARAM Flags;
    LRESULT Result;
  } Cases[] = {{Ok, VK_RETURN, 0, 1},         {Ok, VK_ESCAPE, 0, 0},     {Cancel, VK_ESCAPE, 0, 1},
               {Cancel, VK_RETURN, 0, 0},     {Ok, VK_RETURN, ShiftDown, 0}, {Deaf, VK_RETURN, 0, 0},
               {Deaf, VK_ESCAPE, 0, 0},       {Ok, VK_SPACE, 0, 0}};
  size_t Clicks = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Key);
    EXPECT_EQ(Case.Button->Perform(CM_DIALOGKEY, Case.Key, Case.Flags), Case.Result);
    // Runs along with the log: a taken key must add exactly one click and a refused one none.
    Clicks += Case.Result != 0 ? 1 : 0;
    EXPECT_EQ(Log.Seen.size(), Clicks);
  }
  // So does Shift held during the key event the form offers.
  RecordEventModifierFlags(2);
  // No flags are passed here, so the refusal can come only from the recorded modifiers.
  EXPECT_EQ(Ok->Perform(CM_DIALOGKEY, VK_RETURN), 0);
  // Must be reset before the next check, or the disabled button would seem to refuse Return merely
  // because Shift is still recorded.
  RecordEventModifierFlags(0);
  // A disabled default button leaves Return alone.
  Ok->SetEnabled(false);
  EXPECT_EQ(Ok->Perform(CM_DIALOGKEY, VK_RETURN), 0);
  EXPECT_EQ(Log.Seen.size(), Clicks);
}

TEST(StdCtrlsTest, SpeedButtonsOfAGroupGoDownOneAtATime) {
  // A group is the buttons that share both parent and index. Other shares only the parent and Far
  // only the index.
  TWinControl Parent(nullptr), Elsewhere(nullptr);
  std::vector<TSpeedButton*> Group;
  for (int I = 0; I < 3; ++I) {
    Group.push_back(new TSpeedButton(nullptr));
    Group.back()->SetParent(&Parent);
    Group.back()->SetGroupIndex(1);
  }
  auto* Other = new TSpeedButton(nullptr);
  Other->SetParent(&Parent);
  Other->SetGroupIndex(2);
  auto* Far = new TSpeedButton(nullptr);
  Far->SetParent(&Elsewhere);
  Far->SetGroupIndex(1);
  auto* Plain = new TSpeedButton(nullptr);
  Plain->SetParent(&Parent);
  // Gives one digit per button, 1 for down, in the order of the list: the three of the group, then
  // Other, Far and Plain.
  auto Downs = [&] {
    std::string S;
    for (TSpeedButton* B : {Group[0], Group[1], Group[2], Other, Far, Plain}) S += B->GetDown() ? '1' : '0';
    return S;
  };
  // Other and Far go down first, so that a press in the group would visibly raise them if only the
  // parent or only the index were compared.
  Other->SetDown(true);
  Far->SetDown(true);
  Group[0]->SetDown(true);
  EXPECT_EQ(Downs(), "100110");
  Group[2]->SetDown(true);
  EXPECT_EQ(Downs(), "001110");
  // Without AllowAllUp the down button stays down.
  Group[2]->SetDown(false);
  EXPECT_EQ(Downs(), "001110");
  // A button outside any group never goes down.
  Plain->SetDown(true);
  EXPECT_EQ(Downs(), "001110");
  // AllowAllUp of one is told to the group as it changes.
  Group[0]->SetAllowAllUp(true);
  EXPECT_TRUE(Group[2]->GetAllowAllUp());
  // Now the last down button of the group may come up, which was refused before.
  Group[2]->SetDown(false);
  EXPECT_EQ(Downs(), "000110");
  // The message with another kind's word parameter (the group + 4096)
  // is not this group's.
  Group[1]->SetDown(true);
  EXPECT_EQ(Group[0]->Perform(CM_BUTTONPRESSED, 1 + 4096, reinterpret_cast<LPARAM>(Group[1])), 0);
  // Nor is one whose sender is no speed button.
  Group[1]->Perform(CM_BUTTONPRESSED, 1, reinterpret_cast<LPARAM>(static_cast<TObject*>(&Parent)));
  // A press by another member would raise Group[1], so its staying down shows that the message was
  // ignored.
  EXPECT_EQ(Downs(), "010110");
}

// --- extended controls ------------------------------------------------------------------------

TEST(StdCtrlsTest, AnImagePlacesItsPictureByStretchCenterAndProportional) {
  TImage Image(nullptr);
  Image.SetBounds(0, 0, 100, 50);
  Image.GetPicture().GetBitmap().SetSize(200, 100);
  // The picture is twice the control's size. Centred, it overhangs on all sides: (100 - 200) / 2 =
  // -50 and (50 - 100) / 2 = -25. Proportional scales it by a half, which here fills the control
  // exactly.
  const struct {
    bool Stretch, Center, Proportional;
    TRect Dest;
  } Cases[] = {
      {false, false, false, Rect(0, 0, 200, 100)}, {true, false, false, Rect(0, 0, 100, 50)},
      {false, true, false, Rect(-50, -25, 150, 75)}, {false, false, true, Rect(0, 0, 100, 50)},
  };
  for (const auto& Case : Cases) {
    Image.SetStretch(Case.Stretch);
    Image.SetCenter(Case.Center);
    Image.SetProportional(Case.Proportional);
    EXPECT_EQ(Image.DestRect(), Case.Dest);
  }
  // Proportional keeps the aspect in a taller control, centred.
  Image.SetBounds(0, 0, 100, 100);
  Image.SetStretch(false);
  Image.SetCenter(true);
  Image.SetProportional(true);
  // The width limits the scale: 100 / 200 gives 100 by 50, and the 50 rows left over are split
  // into 25 above and 25 below.
  EXPECT_EQ(Image.DestRect(), Rect(0, 25, 100, 75));
  Image.SetAutoSize(true);
  // The control takes the picture's full size, not the scaled one.
  EXPECT_EQ(Image.GetBoundsRect(), Rect(0, 0, 200, 100));
}

TEST(StdCtrlsTest, ATransparentImageMakesItsBitmapTransparentInItsCornerColour) {
  TPicture Picture;
  Picture.GetBitmap().SetSize(3, 2);
  // In a bitmap two rows high, row 1 is the bottom one, so this is the bottom left pixel. Its top
  // byte FF is not part of the expected colour.
  Picture.GetBitmap().GetScanLine(1)[0] = 0xFF336699;
  TImage Image(nullptr);
  // Set before the picture arrives, so the image must apply it when the picture is assigned.
  Image.SetTransparent(true);
  Image.SetPicture(&Picture);
  // The cast to a reference throws if the image holds some other kind of graphic, so the checks
  // below never run on the wrong type.
  auto& Bitmap = dynamic_cast<TBitmap&>(*Image.GetPicture().GetGraphic());
  EXPECT_TRUE(Bitmap.GetTransparent());
  EXPECT_EQ(Bitmap.GetTransparentColor(), TColor(0x336699));
}

namespace {

// A parent 400 wide with a left pane of 100 and a splitter after it.
struct TStdCtrlsSplitFixture {
  TWinControl Parent{nullptr};
  TWinControl* Pane = new TWinControl(nullptr);
  TSplitter* Splitter = new TSplitter(nullptr);
  TStdCtrlsLog Log;
  TStdCtrlsSplitFixture() {
    Parent.SetBounds(0, 0, 400, 200);
    Pane->SetBounds(0, 0, 100, 200);
    Pane->SetAlign(alLeft);
    Pane->SetParent(&Parent);
    // Placed at the pane's right edge so that the pane is the neighbour it finds and resizes.
    Splitter->SetLeft(100);
    Splitter->SetParent(&Parent);
    Splitter->OnMoved = TNotifyEvent(&Log, &TStdCtrlsLog::Moved);
  }
  // A drag by Dx from the splitter's middle.
  void Drag(int32_t Dx) {
    // Positions are relative to the splitter, which is 3 wide, so X = 1 is its middle. Only the
    // distance moved matters to the result.
    const auto At = [](int32_t X) { return PointToLParam(Point(X, 5)); };
    // The press must come first to start the drag, then the move and the release at the same
    // point. The word parameter 1 says the left button is held.
    Splitter->Perform(WM_LBUTTONDOWN, 1, At(1));
    Splitter->Perform(WM_MOUSEMOVE, 1, At(1 + Dx));
    Splitter->Perform(WM_LBUTTONUP, 0, At(1 + Dx));
  }
};

}  // namespace

TEST(StdCtrlsTest, ASplitterResizesItsNeighbourWithinTheLimits) {
  TStdCtrlsSplitFixture F;
  ASSERT_EQ(F.Splitter->FindNeighbour(), F.Pane);
  EXPECT_EQ(F.Splitter->GetLeft(), 100);
  F.Drag(50);
  EXPECT_EQ(F.Pane->GetWidth(), 150);
  // The splitter follows the pane's new right edge: 100 + 50 = 150.
  EXPECT_EQ(F.Splitter->GetLeft(), 150);
  EXPECT_EQ(F.Log.Seen, (std::vector<std::string>{"moved"}));
  // The rest keeps MinSize: 400 - 30 - 3.
  F.Drag(1000);
  EXPECT_EQ(F.Pane->GetWidth(), 367);
  // Below MinSize the neighbour collapses, and a collapsed one is still
  // found and opened again.
  F.Splitter->SetResizeStyle(rsUpdate);
  // The pane is 367 wide, so this asks for far less than the minimum of 30, and AutoSnap takes it
  // to 0.
  F.Drag(-1000);
  EXPECT_EQ(F.Pane->GetWidth(), 0);
  EXPECT_EQ(F.Splitter->FindNeighbour(), F.Pane);
  F.Drag(80);
  EXPECT_EQ(F.Pane->GetWidth(), 80);
  // Without AutoSnap it stops at MinSize.
  F.Splitter->SetAutoSnap(false);
  // From 80 the same drag now ends at the minimum of 30 and does not collapse the pane.
  F.Drag(-1000);
  EXPECT_EQ(F.Pane->GetWidth(), 30);
}

TEST(StdCtrlsTest, ASplitterAsksBeforeResizingAndARefusalKeepsTheSize) {
  TStdCtrlsSplitFixture F;
  F.Splitter->OnCanResize = TSplitterCanResizeEvent(&F.Log, &TStdCtrlsLog::CanResize);
  F.Log.RefuseResize = true;
  F.Drag(40);
  EXPECT_EQ(F.Pane->GetWidth(), 100);
  // The question carries the new width, 100 + 40 = 140. No "moved" follows, although the fixture
  // logs that event too: a refused drag does not report a move.
  EXPECT_EQ(F.Log.Seen, (std::vector<std::string>{"can resize 140"}));
  F.Log.RefuseResize = false;
  F.Drag(40);
  EXPECT_EQ(F.Pane->GetWidth(), 140);
}
