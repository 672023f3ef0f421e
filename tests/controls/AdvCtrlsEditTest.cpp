// The edits, memos and combo boxes of the control set without a display:
// the input protocol driven by what the class library reports (changes by
// the user through the selection, the focus as the form's CM_ENTER and
// CM_EXIT, keys as WM_KEYDOWN, list choices as the view's events) and the
// shared input delay timer fired by hand (TTimer::Fire, delivered by the
// main loop); default colours, context requests, the clipboard manager.

#include "controls/AdvCtrlsEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVRecords.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// Records OnInput (with the committed text) and answers OnValidate.
class TAdvEditLog : public TObject {
public:
  std::vector<std::string> Inputs;
  std::vector<std::string> Seen;
  // Text containing this character is invalid.
  char Reject = 'x';
  bool Raise = false;
  bool RejectAll = false;

  void Input(TObject* Sender) { Inputs.push_back(Name(Sender) + TextOf(Sender)); }
  void Validate(TObject* Sender, bool& IsValid) {
    if (Raise) throw std::runtime_error("validation failed");
    if (RejectAll || TextOf(Sender).find(Reject) != std::string::npos) IsValid = false;
  }
  void Note(TObject*) { Seen.push_back("note"); }
  void DropDown(TObject*) { Seen.push_back("drop down"); }
  void DroppingDown(TObject*) { Seen.push_back("dropping down"); }
  void Enter(TObject*) { Seen.push_back("enter"); }
  void Exit(TObject*) { Seen.push_back("exit"); }

private:
  static std::string Name(TObject* Sender) {
    const std::string N = static_cast<TComponent*>(Sender)->GetName();
    return N.empty() ? std::string() : N + ":";
  }
  static std::string TextOf(TObject* Sender) {
    if (auto* Edit = dynamic_cast<TAdvEdit*>(Sender)) return Edit->GetText();
    return static_cast<TAdvComboBox*>(Sender)->GetText();
  }
};

template <class T>
void AdvEditConnect(T& Control, TAdvEditLog& Log) {
  Control.OnInput = TNotifyEvent(&Log, &TAdvEditLog::Input);
  Control.OnValidate = TValidateEvent(&Log, &TAdvEditLog::Validate);
}

// A keystroke of the user: the text grows at its end (a change the class
// library counts as the user's, as typing and pasting are).
void AdvEditType(TAdvEdit& Edit, const std::string& Text) {
  Edit.SetSelStart(static_cast<int32_t>(Edit.GetText().size()));
  Edit.SetSelText(Text);
}

void AdvEditPressReturn(TWinControl& Control) { Control.Perform(WM_KEYDOWN, VK_RETURN, 0); }

// The delay has passed: one tick of the shared timer, through the loop.
void AdvEditTimerTicks() {
  InputDelayTimer()->Fire();
  OVApplicationProcessMessages();
}

bool AdvEditTimerIdle() { return !InputDelayTimer()->GetOnTimer() && !InputDelayTimer()->GetEnabled(); }

// Counts the clipboard manager's checks.
class TCountingClipboardManager : public IAdvClipboardManager {
public:
  int32_t Checks = 0;
  bool HasClipboardData() override { return false; }
  void CheckClipboard() override { ++Checks; }
};

// Records where the menu would open.
class TRecordingMenuHandler : public TAdvPopupMenuHandler {
public:
  using TAdvPopupMenuHandler::TAdvPopupMenuHandler;
  std::vector<std::string> Calls;
  void PopupFor(TControl* Control, int32_t X, int32_t Y) override {
    Calls.push_back(Control->GetName() + " " + std::to_string(X) + "," + std::to_string(Y));
  }
};

// A descendant with a menu of its own (as the parameter editors have) that
// also logs FocusEntered.
class TOwnMenuEdit : public TAdvEdit {
public:
  using TAdvEdit::TAdvEdit;
  TAdvPopupMenuHandler* Handler = nullptr;
  TAdvEditLog* Log = nullptr;
  TAdvPopupMenuHandler* GetPopupMenuHandler() override { return Handler; }
  void FocusEntered() override {
    if (Log != nullptr) Log->Seen.push_back("focus entered");
  }
};

class AdvCtrlsEditTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(InputDelayTimer(), nullptr) << "the module is started by the test main";
    Edit = std::make_unique<TAdvEdit>(nullptr);
    Edit->SetName("A");
    AdvEditConnect(*Edit, Log);
  }
  void TearDown() override {
    Edit.reset();
    EXPECT_TRUE(AdvEditTimerIdle()) << "no control left owning the shared timer";
  }

  TAdvEditLog Log;
  std::unique_ptr<TAdvEdit> Edit;
};

}  // namespace

TEST_F(AdvCtrlsEditTest, ADelayCommitsOnceAfterTheLastKeystroke) {
  EXPECT_EQ(Edit->GetDelay(), 500);
  Edit->Perform(CM_ENTER);
  AdvEditType(*Edit, "1");
  AdvEditType(*Edit, "2");
  EXPECT_TRUE(Log.Inputs.empty()) << "nothing while typing";
  ASSERT_TRUE(InputDelayTimer()->GetEnabled());
  EXPECT_EQ(InputDelayTimer()->GetInterval(), 500u);
  AdvEditTimerTicks();
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"A:12"}));
  EXPECT_EQ(Edit->GetLastText(), "12");
  EXPECT_TRUE(AdvEditTimerIdle()) << "a tick commits once";
  // Leaving with the committed text commits nothing more.
  Edit->Perform(CM_EXIT);
  EXPECT_EQ(Log.Inputs.size(), 1u);
}

TEST_F(AdvCtrlsEditTest, DelayZeroCommitsEveryValidChangeAndNegativeOnlyReturnOrLeaving) {
  struct TCase {
    int32_t Delay;
    std::vector<std::string> WhileTyping;
  } const Cases[] = {
      {0, {"A:1", "A:12"}},  // "12x" is invalid: no commit
      {-1, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Delay);
    Log.Inputs.clear();
    Edit->SetText("");
    Edit->SetDelay(Case.Delay);
    Edit->Perform(CM_ENTER);
    for (const char* Key : {"1", "2", "x"}) AdvEditType(*Edit, Key);
    EXPECT_EQ(Log.Inputs, Case.WhileTyping);
    EXPECT_TRUE(AdvEditTimerIdle()) << "no timer without a positive delay";
    // Return and leaving accept or revert in either case.
    AdvEditPressReturn(*Edit);
    EXPECT_EQ(Edit->GetText(), Case.Delay == 0 ? "12" : "");
    AdvEditType(*Edit, "3");
    Edit->Perform(CM_EXIT);
    EXPECT_EQ(Log.Inputs.back(), Case.Delay == 0 ? "A:123" : "A:3");
  }
}

TEST_F(AdvCtrlsEditTest, ARejectedTextStartsNoTimerAndReturnRestoresAndCommitsTheLastText) {
  Edit->SetText("7");
  Edit->Perform(CM_ENTER);
  AdvEditType(*Edit, "x");
  EXPECT_TRUE(AdvEditTimerIdle());
  AdvEditPressReturn(*Edit);
  EXPECT_EQ(Edit->GetText(), "7");
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"A:7"})) << "OnInput also after a revert";
  EXPECT_EQ(Edit->GetSelLength(), 1) << "Return selects all";
  // Leaving with a rejected text reverts the same way.
  AdvEditType(*Edit, "x");
  Edit->Perform(CM_EXIT);
  EXPECT_EQ(Edit->GetText(), "7");
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"A:7", "A:7"}));
}

TEST_F(AdvCtrlsEditTest, ANewerChangeOfAnotherEditTakesTheTimerOver) {
  TAdvEdit B(nullptr);
  B.SetName("B");
  AdvEditConnect(B, Log);
  Edit->Perform(CM_ENTER);
  AdvEditType(*Edit, "1");
  Edit->Perform(CM_EXIT);  // A's commit: leaving with new text
  Log.Inputs.clear();
  Edit->Perform(CM_ENTER);
  AdvEditType(*Edit, "2");
  B.Perform(CM_ENTER);  // the form moved the focus without A's exit (a test shortcut)
  AdvEditType(B, "9");
  AdvEditTimerTicks();
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"B:9"})) << "only the second one's timer survives";
  Edit->Perform(CM_EXIT);
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"B:9", "A:12"}));
  B.Perform(CM_EXIT);
  // A control that lost the timer does not take it from the newer one when
  // it goes.
  Edit->Perform(CM_ENTER);
  AdvEditType(*Edit, "3");
  B.Perform(CM_ENTER);
  AdvEditType(B, "8");
  Edit.reset();
  EXPECT_FALSE(AdvEditTimerIdle());
  AdvEditTimerTicks();
  EXPECT_EQ(Log.Inputs.back(), "B:98");
  B.Perform(CM_EXIT);
}

TEST_F(AdvCtrlsEditTest, TextFromTheProgramNeverCommits) {
  for (const int32_t Delay : {0, 500, -1}) {
    SCOPED_TRACE(Delay);
    Edit->SetDelay(Delay);
    Edit->Perform(CM_ENTER);
    Edit->SetText("set " + std::to_string(Delay));
    EXPECT_EQ(Edit->GetLastText(), "set " + std::to_string(Delay));
    Edit->SetTextQuiet("quiet " + std::to_string(Delay));
    EXPECT_EQ(Edit->GetLastText(), "quiet " + std::to_string(Delay));
    EXPECT_TRUE(AdvEditTimerIdle());
    Edit->Perform(CM_EXIT);
  }
  // Typed text replaced by the program before the delay passed: its
  // commit goes with it.
  Edit->SetDelay(500);
  Edit->Perform(CM_ENTER);
  AdvEditType(*Edit, "1");
  ASSERT_FALSE(AdvEditTimerIdle());
  Edit->SetText("program");
  EXPECT_TRUE(AdvEditTimerIdle());
  AdvEditTimerTicks();
  Edit->Perform(CM_EXIT);
  EXPECT_TRUE(Log.Inputs.empty());
}

TEST_F(AdvCtrlsEditTest, AnOnValidateThatRaisesCommitsNothing) {
  Edit->SetText("ok");
  Edit->Perform(CM_ENTER);
  // While typing: the raise reaches whoever reported the change.
  Log.Raise = true;
  EXPECT_THROW(AdvEditType(*Edit, "1"), std::runtime_error);
  EXPECT_TRUE(AdvEditTimerIdle());
  // On the tick: the timer is let go first.
  Log.Raise = false;
  AdvEditType(*Edit, "2");
  ASSERT_FALSE(AdvEditTimerIdle());
  Log.Raise = true;
  try {
    AdvEditTimerTicks();
  } catch (const std::runtime_error&) {
    // The loop may hand it on.
  }
  EXPECT_TRUE(AdvEditTimerIdle());
  EXPECT_EQ(Edit->GetLastText(), "ok");
  // On Return and on leaving: the text stays, and OnExit still runs.
  EXPECT_THROW(AdvEditPressReturn(*Edit), std::runtime_error);
  Edit->OnExit = TNotifyEvent(&Log, &TAdvEditLog::Exit);
  EXPECT_THROW(Edit->Perform(CM_EXIT), std::runtime_error);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"exit"}));
  EXPECT_EQ(Edit->GetText(), "ok12");
  EXPECT_EQ(Edit->GetLastText(), "ok");
  EXPECT_TRUE(Log.Inputs.empty());
  // A control freed with a scheduled commit leaves the timer idle.
  Log.Raise = false;
  Edit->Perform(CM_ENTER);
  AdvEditType(*Edit, "3");
  ASSERT_FALSE(AdvEditTimerIdle());
  Edit.reset();
  EXPECT_TRUE(AdvEditTimerIdle());
}

TEST_F(AdvCtrlsEditTest, FocusEnteredFollowsTheClassLibrarysEnterHandling) {
  TOwnMenuEdit Own(nullptr);
  Own.Log = &Log;
  Own.OnEnter = TNotifyEvent(&Log, &TAdvEditLog::Enter);
  Own.Perform(CM_ENTER);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"enter", "focus entered"}));
  Own.Perform(CM_EXIT);
}

TEST_F(AdvCtrlsEditTest, AContextRequestOpensTheControlsMenuAtItsPointOrAtFourFour) {
  std::unique_ptr<TRecordingMenuHandler> Handler(MakeAdvPopupMenuHandler<TRecordingMenuHandler>(nullptr));
  TOwnMenuEdit Own(nullptr);
  Own.SetName("Own");
  Own.Handler = Handler.get();
  Own.SetBounds(30, 40, 100, 21);
  auto Request = [&](int32_t X, int32_t Y) { return Own.Perform(WM_CONTEXTMENU, 0, PointToLParam(Point(X, Y))); };
  EXPECT_EQ(Request(-1, -1), 1);
  EXPECT_EQ(Request(55, 66), 1);
  EXPECT_EQ(Handler->Calls, (std::vector<std::string>{"Own 34,44", "Own 55,66"}));
  // An own PopupMenu takes the class library's way.
  TPopupMenu Menu(nullptr);
  Menu.SetAutoPopup(false);
  Own.SetPopupMenu(&Menu);
  Request(-1, -1);
  EXPECT_EQ(Handler->Calls.size(), 2u);
  Own.SetPopupMenu(nullptr);
}

TEST_F(AdvCtrlsEditTest, DefaultColorFollowsTheReadOnlyState) {
  TAdvMemo Memo(nullptr);
  EXPECT_EQ(Edit->GetBackgroundColor(), clWindow);
  Edit->SetReadOnly(true);
  Memo.SetReadOnly(true);
  EXPECT_EQ(Edit->GetBackgroundColor(), clBtnFace);
  EXPECT_EQ(Memo.GetBackgroundColor(), clBtnFace);
  Edit->SetReadOnly(false);
  EXPECT_EQ(Edit->GetBackgroundColor(), clWindow);
  Edit->SetColor(clYellow);
  EXPECT_EQ(Edit->GetBackgroundColor(), clWindow);
  Edit->SetDefaultColor(false);
  EXPECT_EQ(Edit->GetBackgroundColor(), clYellow);
  TAdvComboBox Combo(nullptr);
  EXPECT_EQ(Combo.GetBackgroundColor(), clWindow);
  EXPECT_FALSE(Combo.GetAutoComplete());
}

TEST_F(AdvCtrlsEditTest, CutAndCopyLetTheClipboardManagerLookAgain) {
  auto Manager = std::make_shared<TCountingClipboardManager>();
  const auto Former = SetAdvClipboardManager(Manager);
  TAdvMemo Memo(nullptr);
  TAdvComboBox Combo(nullptr);
  // Without a selection nothing reaches the clipboard; the manager looks
  // again all the same.
  Edit->SetText("abc");
  Edit->CopyToClipboard();
  Edit->CutToClipboard();
  Memo.CopyToClipboard();
  IAdvEditCommands& Commands = Combo;
  Commands.EditCopy();
  Commands.EditCut();
  EXPECT_EQ(Manager->Checks, 5);
  // The keyboard's Ctrl+C and Ctrl+X take the same way (and the key).
  const LPARAM Ctrl = static_cast<LPARAM>(uint64_t(OVShiftCommand) << 32);
  EXPECT_EQ(Edit->Perform(WM_KEYDOWN, 'C', Ctrl), 1);
  EXPECT_EQ(Memo.Perform(WM_KEYDOWN, 'X', Ctrl), 1);
  EXPECT_EQ(Edit->Perform(WM_KEYDOWN, 'C', 0), 0) << "a plain C is typing";
  EXPECT_EQ(Manager->Checks, 7);
  EXPECT_EQ(Commands.EditKind(), ekComboBox);
  EXPECT_FALSE(Commands.EditCanUndo());
  SetAdvClipboardManager(Former);
}

// --- combo boxes ------------------------------------------------------------------------

namespace {

class AdvCtrlsComboTest : public testing::Test {
protected:
  void SetUp() override {
    Combo = std::make_unique<TAdvComboBox>(nullptr);
    Combo->SetName("C");
    Combo->GetItems().SetCommaText("alpha,beta,gamma");
    AdvEditConnect(*Combo, Log);
  }
  void TearDown() override {
    Combo.reset();
    EXPECT_TRUE(AdvEditTimerIdle());
  }
  // A choice from the list as the view reports it (the view's index first).
  void Choose(int32_t Index) {
    static_cast<TComboBox&>(*Combo).SetItemIndex(Index);
    TEventData Event(nullptr, evComboSelect, nullptr);
    Combo->HandleEvent(Event);
  }

  TAdvEditLog Log;
  std::unique_ptr<TAdvComboBox> Combo;
};

}  // namespace

TEST_F(AdvCtrlsComboTest, APickWithANegativeDelayCommitsAtOnceWithoutValidation) {
  Combo->SetDelay(-1);
  Combo->Perform(CM_ENTER);
  Log.RejectAll = true;
  Choose(1);
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"C:beta"}));
  EXPECT_EQ(Combo->GetLastText(), "beta");
  EXPECT_TRUE(AdvEditTimerIdle());
  Combo->Perform(CM_EXIT);
  EXPECT_EQ(Log.Inputs.size(), 1u) << "left with the committed text";
}

TEST_F(AdvCtrlsComboTest, AChangeCancelsTheBoxsPendingCommitAndATickCommitsWithoutAskingAgain) {
  Combo->Perform(CM_ENTER);
  Choose(0);
  ASSERT_FALSE(AdvEditTimerIdle());
  // A rejected change cancels the commit scheduled before.
  Log.RejectAll = true;
  Choose(2);
  EXPECT_TRUE(AdvEditTimerIdle());
  AdvEditTimerTicks();
  EXPECT_TRUE(Log.Inputs.empty());
  // Accepted, then rejected by the time the timer ticks: committed anyway.
  Log.RejectAll = false;
  Choose(1);
  Log.RejectAll = true;
  AdvEditTimerTicks();
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"C:beta"}));
  // Delay 0 commits the choice through the change.
  Log.RejectAll = false;
  Combo->SetDelay(0);
  Choose(0);
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"C:beta", "C:alpha"}));
  Combo->Perform(CM_EXIT);
}

TEST_F(AdvCtrlsComboTest, ReturnAcceptsOrRevertsAndTheProgramsTextIsTheLastText) {
  Combo->SetText("beta");
  EXPECT_EQ(Combo->GetLastText(), "beta");
  Combo->SetTextQuiet("gamma");
  EXPECT_EQ(Combo->GetLastText(), "gamma");
  // A selection from the program is no input either, even once the box is
  // left.
  Combo->SetItemIndex(0);
  EXPECT_EQ(Combo->GetLastText(), "alpha");
  Combo->Perform(CM_ENTER);
  Combo->Perform(CM_EXIT);
  EXPECT_TRUE(Log.Inputs.empty());
  Combo->SetTextQuiet("gamma");
  Combo->Perform(CM_ENTER);
  Log.Reject = 'g';
  AdvEditPressReturn(*Combo);
  EXPECT_EQ(Combo->GetText(), "gamma") << "the last text comes back";
  EXPECT_EQ(Log.Inputs, (std::vector<std::string>{"C:gamma"}));
  Combo->Perform(CM_EXIT);
}

TEST_F(AdvCtrlsComboTest, OnDroppingDownFiresOnThePressAndAfterTheDropDown) {
  Combo->OnDropDown = TNotifyEvent(&Log, &TAdvEditLog::DropDown);
  Combo->OnDroppingDown = TNotifyEvent(&Log, &TAdvEditLog::DroppingDown);
  Combo->Perform(WM_LBUTTONDOWN, 1, 0);
  Combo->Perform(WM_LBUTTONUP, 0, 0);
  TEventData Event(nullptr, evComboDropDown, nullptr);
  Combo->HandleEvent(Event);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"dropping down", "drop down", "dropping down"}));
}

// The module start of the test main registered the classes; registering
// again changes nothing.
TEST(AdvCtrlsEditClasses, ThePublishedAdditionsAndTheirDefaults) {
  RegisterAdvEditClasses();
  TAdvEdit Edit(nullptr);
  TAdvComboBox Combo(nullptr);
  TAdvMemo Memo(nullptr);
  struct TCase {
    TObject* Instance;
    const char* Name;
    TPropertyValue Default;
  } const Cases[] = {
      {&Edit, "DefaultColor", int64_t(1)},  {&Edit, "Delay", int64_t(500)},
      {&Edit, "HelpText", std::string()},   {&Memo, "DefaultColor", int64_t(1)},
      {&Combo, "Delay", int64_t(500)},      {&Combo, "DropDownOwnerDraw", int64_t(0)},
      {&Combo, "HelpText", std::string()},  {&Combo, "AutoComplete", int64_t(0)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPropInfo* Info = GetPropInfo(*Case.Instance, Case.Name);
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->GetValue(*Case.Instance), Case.Default);
  }
  // The loader's ReadOnly reaches the background.
  GetPropInfo(Edit, "ReadOnly")->SetValue(Edit, int64_t(1));
  EXPECT_EQ(Edit.GetBackgroundColor(), clBtnFace);
  EXPECT_TRUE(Edit.GetDoubleBuffered());
  EXPECT_TRUE(Memo.GetDoubleBuffered());
}
