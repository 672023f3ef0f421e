/*
 * Drives forms, the application and the global Screen by direct calls, then compares the resulting
 * state with what small handler objects logged on the way. The form tests run on a fixture that
 * owns their forms and checks that the screen is empty afterwards, because Screen is shared
 * between tests and a leftover form would shift the order the next one sees. The tests that need
 * an application pair CreateApplication with FreeApplication themselves. The screen tests at the
 * end set and clear cursors and compare monitor data with what the machine reports.
 */
#include "platform/vcl/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVServices.h"
#include "platform/vcl/Menus.h"

// Forms and the screen without a display: the screen's order of forms, the
// caption listeners, closing, the modal result outside a modal run, the
// shortcut chain. (The windows themselves are tested in gui/FormsGuiTest.)

namespace {

// Receives the events of a form. Seen and QueryForm are results, while Refuse, Action and
// CloseAgain steer the answers and have to be set before the event is fired. Form must be set
// before a caption changes, since the caption handlers read from it.
class TFormsTestLog : public TObject {
public:
  std::vector<std::string> Seen;
  TCustomForm* QueryForm = nullptr;
  bool Refuse = false;
  TCloseAction Action = caHide;
  bool CloseAgain = false;
  TCustomForm* Form = nullptr;
  TNotifyEvent* SelfListener = nullptr;

  // Reads the caption from the form during the call, so "A One" in the log also shows that the new
  // text was stored before the listeners were told.
  void CaptionA(TObject*) { Seen.push_back("A " + Form->GetCaption()); }
  void CaptionB(TObject*) { Seen.push_back("B " + Form->GetCaption()); }
  void CaptionLeaving(TObject*) {
    Seen.push_back("leaving");
    // The event is built anew for the removal, so a listener is matched by its object and method.
    // This happens while the form is going through its listeners, and those after it must still be
    // called.
    Form->RemoveCaptionListener(TNotifyEvent(this, &TFormsTestLog::CaptionLeaving));
  }
  void CloseQuery(TObject*, bool& CanClose) {
    Seen.push_back("query");
    // Has to be read inside the handler, because the form under query is recorded only while its
    // query runs and is null again after Close.
    QueryForm = GetCloseQueryForm();
    CanClose = !Refuse;
  }
  void Close(TObject*, TCloseAction& A) {
    Seen.push_back("close");
    // The inner Close comes while the outer one is still waiting for this handler. If the form did
    // not ignore it, the handler would be entered again and again.
    if (CloseAgain) Form->Close();
    A = Action;
  }
  void ShortCut(uint16_t Key, bool& Handled) {
    Seen.push_back("shortcut " + std::to_string(Key));
    // Claims a single key; any other stays unhandled and can go on to the form's menu.
    Handled = Key == 0x4041;
  }
};

// Stands in for a real menu: it notes each key it is asked about and claims just 0x2042, so Asked
// shows whether a key got past OnShortCut.
class TFormsTestMenu : public TMainMenu {
public:
  std::vector<uint16_t> Asked;
  bool IsShortCut(uint16_t ShortCut) override {
    Asked.push_back(ShortCut);
    return ShortCut == 0x2042;
  }
};

// Forms made and freed by each test; nothing of them stays on the screen.
class FormsTest : public testing::Test {
protected:
  // The form has no owner component; the fixture's list owns it, and the returned pointer is valid
  // until that list entry is erased or TearDown runs.
  TForm* Make() {
    Forms.push_back(std::unique_ptr<TForm>(CreateForm<TForm>(nullptr)));
    return Forms.back().get();
  }
  std::vector<TCustomForm*> Order() const {
    std::vector<TCustomForm*> Result;
    for (int32_t I = 0; I < Screen->GetFormCount(); ++I) Result.push_back(Screen->GetForm(I));
    return Result;
  }
  void TearDown() override {
    // The forms are freed before the checks, since it is their destruction that must take them off
    // the screen and clear the active form.
    Forms.clear();
    EXPECT_EQ(Screen->GetFormCount(), 0);
    EXPECT_EQ(Screen->GetActiveForm(), nullptr);
  }
  // Kept in order of creation, which is not the order the screen lists them in.
  std::vector<std::unique_ptr<TForm>> Forms;
};

TEST_F(FormsTest, TheScreenListsFormsInActivationOrderWithTheStayOnTopOnesFirst) {
  TForm* A = Make();
  TForm* B = Make();
  TForm* C = Make();
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{A, B, C})) << "a new form joins the end";
  Screen->FormActivated(C);
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{C, A, B}));
  EXPECT_EQ(Screen->GetActiveForm(), C);
  B->SetFormStyle(fsStayOnTop);
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{B, C, A})) << "stay-on-top forms come first";
  // A moves ahead of C but stays behind B, because activation does not lift a normal form over the
  // stay-on-top ones.
  Screen->FormActivated(A);
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{B, A, C})) << "activation is the front of the form's band";
  Screen->FormActivated(B);
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{B, A, C}));
  // B was the last form activated, yet on leaving the stay-on-top band it joins the end of the
  // normal forms, behind A and C.
  B->SetFormStyle(fsNormal);
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{A, C, B}));
  Forms.erase(Forms.begin() + 1);  // B, the active form, is freed
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{A, C}));
  EXPECT_EQ(Screen->GetActiveForm(), nullptr) << "no other form is active";
  // Two forms are left with indexes 0 and 1, so 2 is the first index out of range.
  EXPECT_THROW(Screen->GetForm(2), EListError);
}

TEST_F(FormsTest, CaptionListenersHearEachChangeAndMayLeaveWhileHearing) {
  TForm* Form = Make();
  TFormsTestLog Log;
  Log.Form = Form;
  Form->AddCaptionListener(TNotifyEvent(&Log, &TFormsTestLog::CaptionA));
  Form->AddCaptionListener(TNotifyEvent(&Log, &TFormsTestLog::CaptionLeaving));
  Form->AddCaptionListener(TNotifyEvent(&Log, &TFormsTestLog::CaptionB));
  Form->SetCaption("One");
  // The same text again is no change, so no listener is called; the log has a single "A One".
  Form->SetCaption("One");
  Form->RemoveCaptionListener(TNotifyEvent(&Log, &TFormsTestLog::CaptionA));
  Form->RemoveCaptionListener(TNotifyEvent(&Log, &TFormsTestLog::CaptionA));  // not listed: nothing
  // CaptionLeaving took itself off during "One" and CaptionA was removed above, which leaves
  // CaptionB alone to hear "Two".
  Form->SetCaption("Two");
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"A One", "leaving", "B One", "B Two"}));
  EXPECT_EQ(Form->GetCaption(), "Two");
}

TEST_F(FormsTest, AModalResultSetOutsideAModalRunIsIgnored) {
  TForm* Form = Make();
  Form->SetModalResult(mrOk);
  EXPECT_EQ(Form->GetModalResult(), mrNone);
}

TEST_F(FormsTest, ShowModalOfAVisibleOrDisabledFormRaises) {
  TForm* Form = Make();
  Form->SetVisible(true);
  EXPECT_THROW(Form->ShowModal(), EInvalidOperation);
  // The refused call must leave no trace: the form is still visible and has not entered the modal
  // state.
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_FALSE(Form->GetFormState().Contains(fsModal));
  // Hidden first, so that being disabled is the one reason left for the second exception.
  Form->SetVisible(false);
  Form->SetEnabled(false);
  EXPECT_THROW(Form->ShowModal(), EInvalidOperation);
}

TEST_F(FormsTest, CloseRunsTheQueryThenOnClosesAction) {
  struct TCase {
    bool Refuse;
    TCloseAction Action;
    std::vector<std::string> Seen;
    bool VisibleAfter;
  };
  // The action matters only if the query lets the close go on. In the last row it is caHide, but
  // the refusal means OnClose is not called and the form stays visible. With caNone both handlers
  // run and the form stays as well.
  const TCase Cases[] = {
      {false, caHide, {"query", "close"}, false},
      {false, caNone, {"query", "close"}, true},
      {true, caHide, {"query"}, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "refuse " << Case.Refuse << ", action " << int(Case.Action));
    // Each row gets a fresh form, so visibility and handlers from the row before cannot influence
    // it; the fixture frees them all at the end.
    TForm* Form = Make();
    TFormsTestLog Log;
    Log.Form = Form;
    Log.Refuse = Case.Refuse;
    Log.Action = Case.Action;
    Form->OnCloseQuery = TCloseQueryEvent(&Log, &TFormsTestLog::CloseQuery);
    Form->OnClose = TCloseEvent(&Log, &TFormsTestLog::Close);
    Form->SetVisible(true);
    Form->Close();
    EXPECT_EQ(Log.Seen, Case.Seen);
    EXPECT_EQ(Log.QueryForm, Form) << "the form whose query runs is recorded";
    EXPECT_EQ(GetCloseQueryForm(), nullptr);
    EXPECT_EQ(Form->GetVisible(), Case.VisibleAfter);
  }
}

TEST_F(FormsTest, CloseFromTheFormsOwnOnCloseDoesNothingMore) {
  TForm* Form = Make();
  TFormsTestLog Log;
  Log.Form = Form;
  Log.CloseAgain = true;
  // No OnCloseQuery is set, so "close" is the whole log. The nested call adds no second entry, and
  // the outer close still carries out caHide once the handler returns.
  Form->OnClose = TCloseEvent(&Log, &TFormsTestLog::Close);
  Form->SetVisible(true);
  Form->Close();
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"close"}));
  EXPECT_FALSE(Form->GetVisible());
}

TEST_F(FormsTest, AShortCutGoesToOnShortCutThenToTheFormsMenu) {
  TForm* Form = Make();
  TFormsTestLog Log;
  auto Menu = std::make_unique<TFormsTestMenu>();
  Form->SetMenu(Menu.get());
  Form->OnShortCut = TShortCutEvent(&Log, &TFormsTestLog::ShortCut);
  EXPECT_TRUE(Form->IsShortCut(0x4041)) << "OnShortCut takes it";
  // The menu must not even be asked about a key that OnShortCut has taken.
  EXPECT_TRUE(Menu->Asked.empty());
  EXPECT_TRUE(Form->IsShortCut(0x2042)) << "the menu takes it";
  EXPECT_FALSE(Form->IsShortCut(0x43));
  EXPECT_EQ(Menu->Asked, (std::vector<uint16_t>{0x2042, 0x43}));
  // The menu is freed while the form still refers to it. The form has to drop its pointer, or the
  // IsShortCut call below would reach a freed object.
  Menu.reset();
  EXPECT_EQ(Form->GetMenu(), nullptr) << "a freed menu leaves the form";
  EXPECT_FALSE(Form->IsShortCut(0x2042));
}

TEST_F(FormsTest, AFreedActiveControlLeavesTheForm) {
  TForm* Form = Make();
  // Has no owner, so the test deletes it by hand, before its parent form goes. That deletion must
  // clear the form's active control, which would otherwise point to freed memory.
  auto* Control = new TWinControl(nullptr);
  Control->SetParent(Form);
  Form->SetActiveControl(Control);
  EXPECT_EQ(Form->GetActiveControl(), Control);
  delete Control;
  EXPECT_EQ(Form->GetActiveControl(), nullptr);
}

TEST_F(FormsTest, OnCreateRunsInsideTheConstructionOnlyWithTheOldCreateOrder) {
  // A subclass hooks OnCreate in its constructor, as the program's forms do.
  class TCreateOrderForm : public TForm {
  public:
    TCreateOrderForm(TComponent* Owner, bool Old) : TForm(Owner) {
      // The order must be chosen, and OnCreate attached, before Construct runs, because Construct
      // is where the old order calls the handler.
      SetOldCreateOrder(Old);
      OnCreate = TNotifyEvent(this, &TCreateOrderForm::Created);
    }
    void Construct() override {
      TForm::Construct();
      // Set only after the inherited Construct has returned, so a handler that runs within it
      // still finds false and records true in CreatedInConstruct.
      Constructed = true;
    }
    void Created(TObject*) { CreatedInConstruct = !Constructed; }
    bool Constructed = false;
    bool CreatedInConstruct = false;
  };
  for (bool Old : {false, true}) {
    std::unique_ptr<TCreateOrderForm> Form(new TCreateOrderForm(nullptr, Old));
    // The two construction steps are called by hand, in this order. With Old true the handler runs
    // during the first of them.
    Form->Construct();
    Form->AfterConstruction();
    EXPECT_EQ(Form->CreatedInConstruct, Old);
  }
}

TEST(FormsMainFormTest, ClosingTheMainFormTerminatesTheApplication) {
  TApplication* App = CreateApplication();
  // The first form created through the application becomes its main form. Closing any other one,
  // as with Other below, just hides it and leaves the application running.
  TForm* Main = App->CreateForm<TForm>();
  TForm* Other = App->CreateForm<TForm>();
  ASSERT_EQ(App->GetMainForm(), Main);
  Other->SetVisible(true);
  Other->Close();
  EXPECT_FALSE(App->GetTerminated());
  EXPECT_FALSE(Other->GetVisible());
  Main->SetVisible(true);
  Main->Close();
  EXPECT_TRUE(App->GetTerminated());
  // The application owns both forms, so the test must not delete them, and their pointers are
  // invalid from here on.
  FreeApplication();
  EXPECT_EQ(Screen->GetFormCount(), 0) << "the application freed its forms";
}

// Help handlers that log what they hear and answer as told.
class THelpTestHandler : public TObject {
public:
  // The log is held by reference and shared by several handlers, which makes it show the order
  // between them; it has to outlive them all.
  THelpTestHandler(std::string Name, std::vector<std::string>& Log, bool Answer, bool StopHelp = false)
      : FName(std::move(Name)), FLog(Log), FAnswer(Answer), FStopHelp(StopHelp) {}
  bool Help(uint16_t Command, intptr_t Data, bool& CallHelp) {
    // Written before CallHelp may be cleared below, so the entry tells what the handler was given
    // and not what it passes on.
    FLog.push_back(FName + ":" + std::to_string(Command) + "," + std::to_string(Data) + (CallHelp ? "" : " no help"));
    if (FStopHelp) CallHelp = false;
    return FAnswer;
  }
  THelpEvent Event() { return THelpEvent(this, &THelpTestHandler::Help); }

private:
  std::string FName;
  std::vector<std::string>& FLog;
  bool FAnswer, FStopHelp;
};

TEST(ApplicationEventsTest, AHelpRequestAsksEveryHandlerAndIsHandledWhenOneSaysSo) {
  TApplication* App = CreateApplication();
  std::vector<std::string> Log;
  EXPECT_FALSE(App->HelpCommand(1, 7)) << "no handler, no help system";
  // Only First answers true, and it also clears CallHelp. Second then logs " no help", which shows
  // that the flag travels from handler to handler and that a true answer does not stop the round.
  THelpTestHandler Own("App", Log, false), First("First", Log, true, true), Second("Second", Log, false);
  App->OnHelp = Own.Event();
  auto Events1 = std::make_unique<TApplicationEvents>();
  auto Events2 = std::make_unique<TApplicationEvents>();
  // Has no OnHelp handler, so the round must get past an empty event without calling it.
  auto Silent = std::make_unique<TApplicationEvents>();
  Events1->OnHelp = First.Event();
  Events2->OnHelp = Second.Event();
  EXPECT_TRUE(App->HelpCommand(1, 42)) << "the first events object handled it";
  EXPECT_EQ(Log, (std::vector<std::string>{"App:1,42", "First:1,42", "Second:1,42 no help"}));
  Log.clear();
  // Freeing an events object takes its handler out of the round. The two that remain answer false,
  // so the request goes unhandled, and no entry has " no help" because nobody clears the flag.
  Events1.reset();
  EXPECT_FALSE(App->HelpCommand(3, 0));
  EXPECT_EQ(Log, (std::vector<std::string>{"App:3,0", "Second:3,0"}));
  Events2.reset();
  Silent.reset();
  FreeApplication();
}

TEST(ScreenTest, CursorsSmallFontAndDragThreshold) {
  ASSERT_NE(Screen, nullptr);
  EXPECT_EQ(Screen->GetDragThreshold(), 5);
  EXPECT_FALSE(Screen->GetSmallFont().GetName().empty());
  EXPECT_GT(Screen->GetSmallFont().GetSize(), 0);
  // Numbers without a framework cursor show the arrow; the number stays.
  for (TCursor Number : {crHourGlass, crSizeWE, TCursor(-99), TCursor(7), crDefault}) {
    Screen->SetCursor(Number);
    EXPECT_EQ(Screen->GetCursor(), Number);
  }
  const uint32_t Pixels[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  OVHandle First = OVCursorCreateCustom(Pixels, 2, 2, 0, 0);
  OVHandle Second = OVCursorCreateCustom(Pixels, 2, 2, 1, 1);
  Screen->SetCursors(1, First);
  EXPECT_EQ(Screen->GetCursors(1), First);
  Screen->SetCursor(1);
  // Replaced while number 1 is the current cursor. The screen disposes of a handle it is given
  // once another takes its place, so the test does not release First itself.
  Screen->SetCursors(1, Second);  // the screen disposes of the first
  EXPECT_EQ(Screen->GetCursors(1), Second);
  EXPECT_EQ(Screen->GetCursors(2), nullptr);
  // The current cursor moves off number 1 before that slot is emptied.
  Screen->SetCursor(crDefault);
  Screen->SetCursors(1, nullptr);
  EXPECT_EQ(Screen->GetCursors(1), nullptr);
}

TEST(ScreenTest, WithoutMonitorsTheBackingScaleIsOne) {
  TWinControl Control(nullptr);
  // Worked out from the machine at run time, so the check holds with a monitor attached as well as
  // without one.
  const double Expected = Screen->GetMonitorCount() > 0 ? Screen->GetMonitor(0)->GetScaleFactor() : 1.0;
  EXPECT_EQ(GetControlBackingScale(&Control), Expected);
  EXPECT_EQ(static_cast<int32_t>(Screen->GetWorkAreas().size()), Screen->GetMonitorCount());
  // The count is the first index past the end; without monitors that is 0, which must raise too.
  EXPECT_THROW(Screen->GetMonitor(Screen->GetMonitorCount()), EListError);
}

}  // namespace
