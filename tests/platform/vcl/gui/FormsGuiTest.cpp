/*
 * Drives real GTK windows through the form classes and compares two views of the result: what the
 * form and the screen report, and what the toolkit's window shows. The fixture starts the class
 * library once for the suite, makes each form with a hidden window at a known place, and in its
 * teardown deletes the forms it still owns and expects the screen to list none. Handlers are
 * mostly methods of small objects local to a test that record what they hear, so a whole sequence
 * can be compared at the end. Toolkit and window manager answer through the event loop, so a test
 * usually shows a form, pumps until the state it needs has come, and only then reads results or
 * sends keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Forms over real windows: showing with and without activation, modal
// runs, closing and releasing inside handlers, activation and the screen's
// order, tool windows, Return and Escape as dialog keys, and what a shown
// form looks like.

namespace {

class TFormsGuiLog : public TObject {
public:
  std::vector<std::string> Seen;
  void Note(const std::string& Text) { Seen.push_back(Text); }
};

// A form that logs its activation and its end under a name.
class TLoggedForm : public TForm {
public:
  explicit TLoggedForm(TComponent* Owner) : TForm(Owner) {}
  // Called here because Freed, bound to OnDestroy, reads Destroyed: once the base destructor runs,
  // the members of this class no longer exist.
  ~TLoggedForm() override { BeforeDestruction(); }
  // The activation handlers use this without a null check, so it has to be set before they are
  // bound, as Make does.
  TFormsGuiLog* Log = nullptr;
  std::string Tag;
  // Points at a flag in the test, which has to outlive the form; null when the test does not watch
  // for the end.
  bool* Destroyed = nullptr;
  void Activated(TObject*) { Log->Note(Tag + " activate"); }
  void Deactivated(TObject*) { Log->Note(Tag + " deactivate"); }
  void Freed(TObject*) {
    if (Destroyed != nullptr) *Destroyed = true;
  }
};

// A form whose window is a tool window.
class TToolForm : public TLoggedForm {
public:
  // The style is set in the constructor, so it is in place before Make asks for the window.
  explicit TToolForm(TComponent* Owner) : TLoggedForm(Owner) { SetBorderStyle(bsToolWindow); }
};

// A subclass that keeps itself: its Release only counts.
class TKeptForm : public TForm {
public:
  explicit TKeptForm(TComponent* Owner) : TForm(Owner) {}
  int Releases = 0;
  // Neither calls the inherited Release nor frees anything, so the form stays in the fixture's
  // hands and is deleted in TearDown.
  void Release() override { ++Releases; }
};

// A child control that takes the dialog keys offered to it.
class TDialogKeyControl : public TWinControl {
public:
  explicit TDialogKeyControl(TComponent* Owner) : TWinControl(Owner) {}
  std::vector<WPARAM> Keys;
  void WndProc(TMessage& Message) override {
    // The key is recorded and answered with 1, meaning taken, and the inherited handling is
    // skipped; other messages pass through unchanged.
    if (Message.Msg == CM_DIALOGKEY) {
      Keys.push_back(Message.WParam);
      Message.Result = 1;
      return;
    }
    TWinControl::WndProc(Message);
  }
};

// Global because the exception hook is a plain function with no object to count in; the test that
// installs the hook sets it to zero first.
int FormsGuiExceptions = 0;
void FormsGuiCountException(TObject*, const Exception&) { ++FormsGuiExceptions; }

class FormsGuiTest : public testing::Test {
protected:
  // One start serves all tests of the suite, so the screen's form list carries over from one test
  // to the next and each test has to leave it empty.
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }

  void TearDown() override {
    // The last made first: an embedded form leaves its host's controls.
    for (auto It = Owned.rbegin(); It != Owned.rend(); ++It) delete *It;
    // Work that the deletions left in the queue runs here instead of inside the next test.
    PumpUntilIdle();
    // Also covers forms made with Keep false: they are not in Owned, so they must have gone by
    // themselves.
    EXPECT_EQ(Screen->GetFormCount(), 0);
  }

  // A form with a window of its own at (X, 120), 260 x 180, freed by the
  // test's end.
  template <class T = TLoggedForm>
  T* Make(const std::string& Tag, int32_t X = 120, bool Keep = true) {
    // No owner is given, so nothing but the fixture, or the form itself, ends its life.
    T* Form = CreateForm<T>(nullptr);
    // A form that will free itself must be made with Keep false; left in Owned it would be deleted
    // a second time.
    if (Keep) Owned.push_back(Form);
    // Types not derived from TLoggedForm, such as TKeptForm or a plain TForm, lack these members.
    // The compile-time test drops the block for them, so they get neither log nor handlers, only
    // caption and bounds.
    if constexpr (std::is_base_of_v<TLoggedForm, T>) {
      Form->Log = &Log;
      Form->Tag = Tag;
      Form->OnActivate = TNotifyEvent(Form, &TLoggedForm::Activated);
      Form->OnDeactivate = TNotifyEvent(Form, &TLoggedForm::Deactivated);
      Form->OnDestroy = TNotifyEvent(Form, &TLoggedForm::Freed);
    }
    Form->SetCaption(Tag);
    EXPECT_TRUE(Form->HasFormWindow());
    // The bounds go to the window, not through the form's setters. The tests with two windows use
    // X 60 and 420, giving 60 to 320 and 420 to 680, so the two do not overlap.
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(X, 120, X + 260, 120 + 180));
    return Form;
  }
  void Forget(TCustomForm* Form) { std::erase(Owned, Form); }

  static GtkWindow* Gtk(TCustomForm* Form) { return OVWindowGetGtkWindow(Form->GetWindowHandle()); }
  // Asks GTK instead of the form, so a test can set the toolkit's view of the active window
  // against GetActive.
  static bool IsKey(TCustomForm* Form) { return gtk_window_is_active(Gtk(Form)) != FALSE; }
  static bool IsMapped(TCustomForm* Form) { return gtk_widget_get_mapped(GTK_WIDGET(Gtk(Form))) != FALSE; }
  // Waits for the window to become the active one, then empties the queue, so that activation
  // handlers have run and the screen's order has settled before the test goes on.
  static void WaitKey(TCustomForm* Form) {
    ASSERT_TRUE(PumpUntil([&] { return IsKey(Form); }));
    PumpUntilIdle();
  }
  // A key press and release on Form's window.
  static void Key(TCustomForm* Form, guint Keyval) { TypeKey(gtk_widget_get_window(GTK_WIDGET(Gtk(Form))), Keyval); }
  // A copy of the screen's list by index. Forms start in the order they were made; after an
  // activation the form activated last is at index 0.
  std::vector<TCustomForm*> Order() const {
    std::vector<TCustomForm*> Result;
    for (int32_t I = 0; I < Screen->GetFormCount(); ++I) Result.push_back(Screen->GetForm(I));
    return Result;
  }

  TFormsGuiLog Log;
  std::vector<TCustomForm*> Owned;
};

TEST_F(FormsGuiTest, VisibleShowsAndHidesTheWindowWithOnShowAndOnHide) {
  TLoggedForm* Form = Make("A");
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_FALSE(ObjectGetBoolProp(Form->GetWindowHandle(), prWindowVisible));
  struct TShowLog : public TObject {
    std::vector<std::string> Seen;
    TCustomForm* Form;
    // The text holds the window's state at the moment of the call, so the log tells on which side
    // of the change the handler ran.
    void Shown(TObject*) { Seen.push_back(std::string("show ") + (ObjectGetBoolProp(Form->GetWindowHandle(), prWindowVisible) ? "visible" : "hidden")); }
    void Hidden(TObject*) { Seen.push_back(std::string("hide ") + (ObjectGetBoolProp(Form->GetWindowHandle(), prWindowVisible) ? "visible" : "hidden")); }
  } Shows;
  Shows.Form = Form;
  Form->OnShow = TNotifyEvent(&Shows, &TShowLog::Shown);
  Form->OnHide = TNotifyEvent(&Shows, &TShowLog::Hidden);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return IsMapped(Form); }));
  EXPECT_TRUE(Form->GetActive());
  EXPECT_EQ(Screen->GetActiveForm(), Form);
  Form->Hide();
  PumpUntilIdle();
  EXPECT_FALSE(IsMapped(Form));
  EXPECT_FALSE(Form->GetActive());
  EXPECT_EQ(Screen->GetActiveForm(), nullptr);
  // The second entry is the counterpart for hiding: "hide hidden" means the window was already
  // gone when OnHide ran.
  EXPECT_EQ(Shows.Seen, (std::vector<std::string>{"show hidden", "hide hidden"})) << "OnShow before the window shows";
}

TEST_F(FormsGuiTest, ShowModalRunsWhileATimerTicksAndAnswersTheModalResultItsHandlerSets) {
  TLoggedForm* Form = Make("Modal");
  struct TTicks : public TObject {
    TCustomForm* Form;
    int Ticks = 0;
    bool ModalWhileTicking = true, VisibleWhileTicking = true;
    // The ticks arrive only if the modal run keeps dispatching events. The two flags are and-ed
    // with each tick's reading, so a single wrong tick leaves them false for good.
    void Tick(TObject*) {
      ++Ticks;
      ModalWhileTicking = ModalWhileTicking && Form->GetFormState().Contains(fsModal);
      VisibleWhileTicking = VisibleWhileTicking && ObjectGetBoolProp(Form->GetWindowHandle(), prWindowVisible);
      // Setting the result is what ends the run: ticks 1 and 2 only observe, tick 3 sets mrYes,
      // and ShowModal returns it.
      if (Ticks == 3) Form->SetModalResult(mrYes);
    }
  } Ticks;
  // The pointer has no initial value, so it has to be set before the timer can fire.
  Ticks.Form = Form;
  TTimer Timer(nullptr);
  Timer.SetInterval(5);
  Timer.SetOnTimer(TNotifyEvent(&Ticks, &TTicks::Tick));
  EXPECT_EQ(Form->ShowModal(), mrYes);
  Timer.SetEnabled(false);
  EXPECT_EQ(Ticks.Ticks, 3);
  EXPECT_TRUE(Ticks.ModalWhileTicking);
  EXPECT_TRUE(Ticks.VisibleWhileTicking);
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_FALSE(Form->GetFormState().Contains(fsModal));
  EXPECT_FALSE(ObjectGetBoolProp(Form->GetWindowHandle(), prWindowVisible));
  // Outside a modal run the setter changes nothing, so the answer of the last run can still be
  // read.
  Form->SetModalResult(mrOk);
  EXPECT_EQ(Form->GetModalResult(), mrYes) << "ignored after the run";
  // The form has to be hidden when ShowModal is called; Show makes it visible first, so the modal
  // call raises.
  EXPECT_THROW(
      {
        Form->Show();
        Form->ShowModal();
      },
      EInvalidOperation);
}

TEST_F(FormsGuiTest, ARefusingOnCloseQueryKeepsTheModalFormOpen) {
  TLoggedForm* Form = Make("Modal");
  struct TQuery : public TObject {
    TCustomForm* Form;
    int Queries = 0, Ticks = 0;
    std::vector<bool> VisibleAtTick;
    void Tick(TObject*) {
      ++Ticks;
      // The visibility is read before the result is set, so the second entry shows the state the
      // refusal left behind.
      VisibleAtTick.push_back(ObjectGetBoolProp(Form->GetWindowHandle(), prWindowVisible));
      Form->SetModalResult(mrOk);
    }
    void Query(TObject*, bool& CanClose) {
      // The first query makes the count 1, and 1 > 1 is false, so it refuses; the second makes it
      // 2 and agrees. Each tick sets mrOk anew, which is why two ticks and two queries are
      // expected.
      CanClose = ++Queries > 1;
      // The form is reported here only while its query runs; after the run the same call answers
      // null.
      EXPECT_EQ(GetCloseQueryForm(), Form);
    }
  } Query;
  Query.Form = Form;
  Form->OnCloseQuery = TCloseQueryEvent(&Query, &TQuery::Query);
  TTimer Timer(nullptr);
  Timer.SetInterval(5);
  Timer.SetOnTimer(TNotifyEvent(&Query, &TQuery::Tick));
  EXPECT_EQ(Form->ShowModal(), mrOk);
  Timer.SetEnabled(false);
  EXPECT_EQ(Query.Queries, 2);
  EXPECT_EQ(Query.VisibleAtTick, (std::vector<bool>{true, true})) << "shown again after the refusal";
  EXPECT_EQ(GetCloseQueryForm(), nullptr);
}

// Release twice, and a close whose action is caFree, inside a handler of
// the form: the form lives until the handler has returned.
TEST_F(FormsGuiTest, AFormReleasedOrClosedWithCaFreeInItsOwnHandlerIsFreedAfterTheHandler) {
  for (const bool ByClose : {false, true}) {
    SCOPED_TRACE(ByClose ? "close with caFree" : "release twice");
    bool Destroyed = false;
    // Not kept by the fixture, since the form frees itself during the test.
    TLoggedForm* Form = Make("Freed", 120, false);
    Form->Destroyed = &Destroyed;
    struct THandler : public TObject {
      TCustomForm* Form;
      bool ByClose;
      bool* Destroyed;
      bool AliveAfter = false;
      int Keys = 0;
      void KeyDown(TObject*, uint16_t&, TShiftState) {
        ++Keys;
        if (ByClose) {
          Form->Close();
          // The repeated call checks that a form already on its way out is not freed twice.
          Form->Close();
        } else {
          Form->Release();
          Form->Release();
        }
        // The flag is tested first, so the caption is not read from a form that is already gone.
        // The handler object is separate from the form and can still store the answer.
        AliveAfter = !*Destroyed && Form->GetCaption() == "Freed";
      }
      void Close(TObject*, TCloseAction& Action) {
        Action = caFree;
        Form->Close();  // from its own OnClose: nothing more
      }
    } Handler;
    Handler.Form = Form;
    Handler.ByClose = ByClose;
    Handler.Destroyed = &Destroyed;
    Form->OnKeyDown = TKeyEvent(&Handler, &THandler::KeyDown);
    Form->OnClose = TCloseEvent(&Handler, &THandler::Close);
    Form->Show();
    WaitKey(Form);
    GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(Gtk(Form)));
    // Only the press is sent here. The wait then looks at the flag and not at the form, whose
    // pointer is dead once the flag is set.
    PutKeyEvent(Window, GDK_KEY_a, true);
    ASSERT_TRUE(PumpUntil([&] { return Destroyed; }));
    EXPECT_EQ(Handler.Keys, 1);
    EXPECT_TRUE(Handler.AliveAfter);
    PutKeyEvent(Window, GDK_KEY_a, false);
    EXPECT_EQ(Screen->GetFormCount(), 0);
  }
}

TEST_F(FormsGuiTest, ASubclassesReleaseRunsInsteadOfTheFreeing) {
  TKeptForm* Form = Make<TKeptForm>("Kept");
  struct TFree : public TObject {
    void Close(TObject*, TCloseAction& Action) { Action = caFree; }
  } Free;
  Form->OnClose = TCloseEvent(&Free, &TFree::Close);
  Form->Show();
  Form->Close();
  PumpUntilIdle();
  // Close with caFree goes through the virtual Release, so the override counts one call and no
  // freeing follows.
  EXPECT_EQ(Form->Releases, 1);
  EXPECT_EQ(Screen->GetFormCount(), 1) << "the form is still there";
}

TEST_F(FormsGuiTest, TheScreensFormsFollowActivationNotTheWindowManager) {
  TLoggedForm* A = Make("A", 60);
  TLoggedForm* B = Make("B", 420);
  // Nothing has been activated yet, so the order is that of creation.
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{A, B}));
  A->Show();
  WaitKey(A);
  B->Show();
  WaitKey(B);
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{B, A}));
  EXPECT_EQ(Screen->GetActiveForm(), B);
  // Bringing a form to the front also activates it, so A returns to index 0 and logs a second
  // activation.
  A->BringToFront();
  WaitKey(A);
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{A, B}));
  EXPECT_EQ(Screen->GetActiveForm(), A);
  // At each switch the form that loses activation is told before the one that gains it.
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"A activate", "A deactivate", "B activate", "B deactivate", "A activate"}));
}

TEST_F(FormsGuiTest, AFormShownWithoutActivationLeavesTheActiveFormActiveAlsoWhenItsOnShowRaises) {
  TLoggedForm* A = Make("A", 60);
  A->Show();
  WaitKey(A);
  struct TRaise : public TObject {
    int Shows = 0;
    void Show(TObject*) {
      ++Shows;
      throw Exception("OnShow failed");
    }
  } Raise;
  // The hook counts the reported exception; the former one is put back after the loop so that
  // later tests report as before.
  const TApplicationExceptionHook Former = SetApplicationExceptionHook(&FormsGuiCountException);
  FormsGuiExceptions = 0;
  for (const bool Raises : {false, true}) {
    SCOPED_TRACE(Raises ? "OnShow raises" : "plain");
    TLoggedForm* B = Make(Raises ? "C" : "B", 420);
    if (Raises) B->OnShow = TNotifyEvent(&Raise, &TRaise::Show);
    // Switched off only around Show, so this one showing does not activate the window and the
    // property is back to true afterwards.
    ObjectSetBoolProp(B->GetWindowHandle(), prWindowActivateOnShow, false);
    B->Show();
    ObjectSetBoolProp(B->GetWindowHandle(), prWindowActivateOnShow, true);
    ASSERT_TRUE(PumpUntil([&] { return IsMapped(B); }));
    PumpUntilIdle();
    // Holds in both passes: an exception from OnShow is reported through the hook and does not
    // stop the form from being shown.
    EXPECT_TRUE(B->GetVisible());
    EXPECT_FALSE(B->GetActive());
    EXPECT_TRUE(A->GetActive());
    EXPECT_EQ(Screen->GetActiveForm(), A);
    EXPECT_TRUE(IsKey(A));
  }
  SetApplicationExceptionHook(Former);
  EXPECT_EQ(Raise.Shows, 1);
  EXPECT_EQ(FormsGuiExceptions, 1) << "one report of the exception";
  // An activation of B or C, even a passing one, or a loss of activation by A would have left
  // further entries here.
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"A activate"}));
}

TEST_F(FormsGuiTest, AToolWindowsActivationDeactivatesNoOtherForm) {
  TLoggedForm* A = Make("A", 60);
  TToolForm* T = Make<TToolForm>("T", 420);
  EXPECT_TRUE(T->IsToolWindow());
  EXPECT_FALSE(A->IsToolWindow());
  A->Show();
  WaitKey(A);
  T->Show();
  WaitKey(T);
  EXPECT_EQ(Screen->GetActiveForm(), T);
  EXPECT_TRUE(A->GetActive()) << "the document under the tool window stays active";
  // The order does follow the tool window's activation, even though A keeps its active state.
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{T, A}));
  A->BringToFront();
  WaitKey(A);
  EXPECT_EQ(Screen->GetActiveForm(), A);
  EXPECT_FALSE(T->GetActive());
  // A has no deactivate entry, and no second activate entry when it comes back to the front,
  // because it was active all along.
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"A activate", "T activate", "T deactivate"}));
}

TEST_F(FormsGuiTest, ReturnAndEscapeThatNoControlTookAreOfferedAsDialogKeys) {
  TLoggedForm* Form = Make("Dialog");
  auto* Taker = new TDialogKeyControl(nullptr);
  Taker->SetBounds(10, 10, 80, 30);
  Taker->SetParent(Form);
  Form->Show();
  WaitKey(Form);
  Key(Form, GDK_KEY_Return);
  // An ordinary key between the two shows that it is not offered as a dialog key: the control ends
  // up with Return and Escape only.
  Key(Form, GDK_KEY_a);
  Key(Form, GDK_KEY_Escape);
  EXPECT_EQ(Taker->Keys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
}

TEST_F(FormsGuiTest, KeyPreviewGivesTheFormTheKeyFirstAndItMayClearIt) {
  TLoggedForm* Form = Make("Preview");
  auto* Child = new TCustomControl(nullptr);
  Child->SetBounds(10, 10, 80, 30);
  Child->SetParent(Form);
  Child->SetTabStop(true);
  struct TKeys : public TObject {
    std::vector<std::string> Seen;
    void FormKey(TObject*, uint16_t& Key, TShiftState) {
      Seen.push_back("form " + std::to_string(Key));
      // The key is passed by reference, and setting it to zero ends its handling, so the child
      // never hears of it.
      if (Key == 'A') Key = 0;
    }
    void ChildKey(TObject*, uint16_t& Key, TShiftState) { Seen.push_back("child " + std::to_string(Key)); }
  } Keys;
  Form->OnKeyDown = TKeyEvent(&Keys, &TKeys::FormKey);
  Child->OnKeyDown = TKeyEvent(&Keys, &TKeys::ChildKey);
  Form->SetKeyPreview(true);
  Form->SetActiveControl(Child);
  Form->Show();
  WaitKey(Form);
  // The window being active does not yet mean that the child has the focus, so that is waited for
  // separately before typing.
  ASSERT_TRUE(PumpUntil([&] { return Child->Focused(); }));
  Key(Form, GDK_KEY_a);
  Key(Form, GDK_KEY_b);
  // Key a arrives as 65 and is cleared by the form; key b arrives as 66 and passes on to the
  // child, hence three entries and no "child 65".
  EXPECT_EQ(Keys.Seen, (std::vector<std::string>{"form 65", "form 66", "child 66"}));
  EXPECT_EQ(Screen->GetActiveControl(), Child);
}

TEST_F(FormsGuiTest, AShortCutKeyGoesToOnShortCutBeforeAnyControl) {
  TLoggedForm* Form = Make("Shortcuts");
  struct TKeys : public TObject {
    std::vector<std::string> Seen;
    void ShortCut(uint16_t Key, bool& Handled) {
      Seen.push_back("shortcut " + std::to_string(Key));
      // 0x4000 is the Ctrl flag of a shortcut value, so Ctrl+S is 16384 + 83 = 16467. Only that
      // value is reported as handled.
      Handled = Key == (0x4000 | 'S');
    }
    void FormKey(TObject*, uint16_t& Key, TShiftState) { Seen.push_back("key " + std::to_string(Key)); }
  } Keys;
  Form->OnShortCut = TShortCutEvent(&Keys, &TKeys::ShortCut);
  Form->OnKeyDown = TKeyEvent(&Keys, &TKeys::FormKey);
  Form->Show();
  WaitKey(Form);
  GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(Gtk(Form)));
  // Control is given only as a modifier of the S events, not as a key press of its own, so the log
  // holds one shortcut entry for the combination.
  PutKeyEvent(Window, GDK_KEY_s, true, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_s, false, GDK_CONTROL_MASK);
  PumpUntilIdle();
  Key(Form, GDK_KEY_t);
  // The handled Ctrl+S leaves no "key" entry. The plain T is offered as a shortcut first and, not
  // being handled, goes on to OnKeyDown.
  EXPECT_EQ(Keys.Seen, (std::vector<std::string>{"shortcut " + std::to_string(0x4000 | 'S'), "shortcut 84", "key 84"}));
}

TEST_F(FormsGuiTest, AShownFormLooksAsItsPropertiesSay) {
  TLoggedForm* Form = Make("Red form");
  Form->SetColor(clRed);
  Form->SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(ObjectGetBoolProp(Form->GetWindowHandle(), prWindowStayOnTop));
  Form->SetClientWidth(200);
  Form->SetClientHeight(100);
  Form->Show();
  WaitKey(Form);
  ASSERT_TRUE(PumpUntil([&] { return Form->GetClientWidth() == 200 && Form->GetClientHeight() == 100; }));
  EXPECT_EQ(std::string(gtk_window_get_title(Gtk(Form))), "Red form");
  GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(Gtk(Form)));
  const TRect Client = ObjectGetRectProp(Form->GetWindowHandle(), prWindowClientRect);
  EXPECT_EQ(Client.Width(), 200);
  EXPECT_EQ(Client.Height(), 100);
  // The middle of the window's content is red once the window has painted
  // (in an optimised build the first read can come before the paint).
  const auto MiddleIsRed = [&] {
    GdkPixbuf* Shot =
        gdk_pixbuf_get_from_window(Window, 0, 0, gdk_window_get_width(Window), gdk_window_get_height(Window));
    // No picture yet counts as not red, so the pump tries again instead of failing.
    if (Shot == nullptr) return false;
    const int Stride = gdk_pixbuf_get_rowstride(Shot), Channels = gdk_pixbuf_get_n_channels(Shot);
    // Y is counted up from the bottom: 50 is half of the client height of 100, so whatever the
    // window holds above its client area does not shift the sample.
    const int X = gdk_pixbuf_get_width(Shot) / 2, Y = gdk_pixbuf_get_height(Shot) - 50;
    // Rows of a pixbuf may be padded, so the row offset uses the stride and only the column offset
    // uses the channel count.
    const guchar* P = gdk_pixbuf_get_pixels(Shot) + Y * Stride + X * Channels;
    const bool Red = P[0] > 200 && P[1] < 60 && P[2] < 60;
    // Each attempt takes a new picture, released only after its pixels have been read, since P
    // points into it.
    g_object_unref(Shot);
    return Red;
  };
  EXPECT_TRUE(PumpUntil(MiddleIsRed)) << "red";
  Form->SetAlphaBlendValue(128);
  Form->SetAlphaBlend(true);
  // The blend value is set first and the blending switched on after it; the window's alpha then
  // equals the form's value.
  EXPECT_EQ(ObjectGetIntegerProp(Form->GetWindowHandle(), prWindowAlpha), 128);
}

// A form's bounds are its window's frame: set before the window shows or
// while it shows, they place and size the window, and they read back what
// the window has; the client size is the content view's.
TEST_F(FormsGuiTest, AFormsBoundsPlaceAndSizeItsWindowShownOrNot) {
  TLoggedForm* Form = Make("Placed");
  auto* Filler = new TWinControl(nullptr);
  Filler->SetParent(Form);
  Filler->SetAlign(alClient);
  OVHandle Window = Form->GetWindowHandle();
  // The places are counted from the corner of the work area, so panels at the screen's edges do
  // not affect them.
  const TRect Area = Screen->GetWorkAreas().front();
  // Window and form have to agree on the same frame; comparing only one would miss a form that
  // remembers a wish the window did not follow.
  const auto Has = [&](const TRect& R) {
    return ObjectGetRectProp(Window, prWindowBounds) == R && Form->GetBoundsRect() == R;
  };
  // With a work area starting at (0, 0) this is (60, 50, 360, 250).
  const TRect Before = Rect(Area.Left + 60, Area.Top + 50, Area.Left + 60 + 300, Area.Top + 50 + 200);
  Form->SetBounds(Before.Left, Before.Top, Before.Width(), Before.Height());
  EXPECT_EQ(ObjectGetRectProp(Window, prWindowBounds), Before) << "a hidden window takes it at once";
  Form->Show();
  WaitKey(Form);
  ASSERT_TRUE(PumpUntil([&] { return Has(Before); })) << "placed when shown";

  const TRect Shown = Rect(Area.Left + 200, Area.Top + 150, Area.Left + 200 + 420, Area.Top + 150 + 260);
  // Four separate requests with no pumping between them; only the frame they add up to is checked.
  Form->SetLeft(Shown.Left);
  Form->SetTop(Shown.Top);
  Form->SetWidth(Shown.Width());
  Form->SetHeight(Shown.Height());
  ASSERT_TRUE(PumpUntil([&] { return Has(Shown); })) << "moved and resized while shown";
  // The content view takes the window's client size once GTK has laid the
  // window out for the new frame.
  ASSERT_TRUE(PumpUntil([&] {
    const TRect Content = ObjectGetRectProp(Window, prWindowClientRect);
    // The client rectangle starts at zero and has the size of the window's client area. The filler
    // is aligned to the client, so it must cover the same rectangle.
    return Form->GetClientRect() == Rect(0, 0, Content.Width(), Content.Height()) &&
           Filler->GetBoundsRect() == Form->GetClientRect();
  }));
  EXPECT_LE(Form->GetClientWidth(), Shown.Width());

  Form->SetClientWidth(333);
  Form->SetClientHeight(222);
  ASSERT_TRUE(PumpUntil([&] {
    const TRect Now = ObjectGetRectProp(Window, prWindowClientRect);
    return Now.Width() == 333 && Now.Height() == 222 && Form->GetClientWidth() == 333 &&
           Form->GetClientHeight() == 222 && Filler->GetBoundsRect() == Rect(0, 0, 333, 222);
  })) << "the content view takes the client size, the aligned child follows";
  PumpUntilIdle();
  EXPECT_EQ(Form->GetLeft(), Shown.Left) << "the place stays";
  EXPECT_EQ(Form->GetTop(), Shown.Top);
  EXPECT_EQ(Form->GetBoundsRect(), ObjectGetRectProp(Window, prWindowBounds));
  // No request may be open here, as the next steps check that a single new width makes the frame
  // pending.
  EXPECT_FALSE(ObjectGetBoolProp(Window, prWindowFramePending));

  // A size set while the window manager has yet to answer: the content
  // view's resizing for the frame the window is leaving (GTK laying it out
  // late) reads back nothing; the form keeps the size it asked for until the
  // window has it.
  const TRect Leaving = Form->GetBoundsRect();
  // From here to the check of Asked nothing pumps the event loop: an answer from the window
  // manager would end the very state being tested.
  Form->SetWidth(Leaving.Width() - 60);
  const TRect Asked = Form->GetBoundsRect();
  EXPECT_TRUE(ObjectGetBoolProp(Window, prWindowFramePending));
  EXPECT_EQ(ObjectGetRectProp(Window, prWindowBounds), Leaving) << "the frame it is leaving";
  // The late resize event of the content view is made by hand and handed straight to the form, so
  // it arrives while the frame is still pending.
  TEventData Resized(nullptr, evControlResized, Form->GetHandle());
  Form->HandleEvent(Resized);
  EXPECT_EQ(Form->GetBoundsRect(), Asked);
  ASSERT_TRUE(PumpUntil([&] { return Has(Asked) && !ObjectGetBoolProp(Window, prWindowFramePending); }));
}

TEST_F(FormsGuiTest, AnEmbeddedFormBecomesAViewOfItsParentAndLeavesItsWindowHidden) {
  TLoggedForm* Host = Make("Host", 60);
  auto* Panel = new TWinControl(nullptr);
  Panel->SetBounds(10, 10, 220, 150);
  Panel->SetParent(Host);
  // Made after the host, so the reverse order of the teardown deletes it first.
  TLoggedForm* Inner = Make("Inner", 420);
  // Taking a parent drops the form's own window. From here the window helpers of the fixture
  // cannot be used for Inner, so the checks go through its view.
  Inner->SetParent(Panel);
  EXPECT_FALSE(Inner->HasFormWindow());
  EXPECT_EQ(Inner->GetWindowHandle(), nullptr);
  Inner->SetBounds(5, 5, 120, 90);
  Host->Show();
  WaitKey(Host);
  Inner->Show();
  PumpUntilIdle();
  GtkWidget* View = OVControl::cast(Inner->GetHandle())->view();
  EXPECT_EQ(gtk_widget_get_toplevel(View), GTK_WIDGET(Gtk(Host)));
  EXPECT_TRUE(gtk_widget_get_mapped(View));
  GList* Toplevels = gtk_window_list_toplevels();
  // A window without a title gives null, so that is tested before a string is built from it.
  for (GList* It = Toplevels; It != nullptr; It = It->next)
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(It->data)) && gtk_window_get_title(GTK_WINDOW(It->data)) != nullptr &&
                 std::string(gtk_window_get_title(GTK_WINDOW(It->data))) == "Inner")
        << "the embedded form's window never shows";
  // Only the list is freed; the windows in it are not owned by the caller.
  g_list_free(Toplevels);
  EXPECT_FALSE(Inner->GetActive());
  EXPECT_EQ(Screen->GetActiveForm(), Host);
  // The search for the parent form starts with the control itself, so an embedded form answers
  // itself and not its host.
  EXPECT_EQ(GetParentForm(Inner), Inner);
  Inner->SetCaption("Renamed");  // no window to write to
  Inner->Hide();
  PumpUntilIdle();
  EXPECT_FALSE(gtk_widget_get_mapped(View));
}

TEST_F(FormsGuiTest, TheWindowsCloseButtonClosesTheFormThroughItsQuery) {
  TLoggedForm* Form = Make("Closable");
  struct TClose : public TObject {
    bool Refuse = true;
    std::vector<std::string> Seen;
    void Query(TObject*, bool& CanClose) {
      Seen.push_back("query");
      CanClose = !Refuse;
    }
    void Close(TObject*, TCloseAction&) { Seen.push_back("close"); }
  } Close;
  Form->OnCloseQuery = TCloseQueryEvent(&Close, &TClose::Query);
  Form->OnClose = TCloseEvent(&Close, &TClose::Close);
  Form->Show();
  WaitKey(Form);
  gtk_window_close(Gtk(Form));
  ASSERT_TRUE(PumpUntil([&] { return !Close.Seen.empty(); }));
  // The wait above ends at the query. Emptying the queue gives a close that ignored the refusal
  // the time to show before the window is checked.
  PumpUntilIdle();
  EXPECT_TRUE(IsMapped(Form)) << "refused";
  EXPECT_TRUE(Form->GetVisible());
  Close.Refuse = false;
  gtk_window_close(Gtk(Form));
  ASSERT_TRUE(PumpUntil([&] { return !IsMapped(Form); }));
  EXPECT_FALSE(Form->GetVisible());
  // The refused attempt leaves only a query; the second one leaves a query followed by the close.
  EXPECT_EQ(Close.Seen, (std::vector<std::string>{"query", "query", "close"}));
}

TEST_F(FormsGuiTest, ClosingOrHidingAModalFormEndsTheRunAsACancel) {
  for (const bool ByHide : {false, true}) {
    SCOPED_TRACE(ByHide ? "Hide" : "the close button");
    TLoggedForm* Form = Make("Modal");
    struct TCloser : public TObject {
      TCustomForm* Form;
      bool ByHide;
      int Hides = 0;
      void Tick(TObject* Sender) {
        // The timer switches itself off at its first tick, so the form is closed or hidden just
        // once per run.
        static_cast<TTimer*>(Sender)->SetEnabled(false);
        if (ByHide)
          Form->Hide();
        else
          gtk_window_close(OVWindowGetGtkWindow(Form->GetWindowHandle()));
      }
      void Hidden(TObject*) { ++Hides; }
    } Closer;
    Closer.Form = Form;
    Closer.ByHide = ByHide;
    Form->OnHide = TNotifyEvent(&Closer, &TCloser::Hidden);
    TTimer Timer(nullptr);
    Timer.SetInterval(5);
    Timer.SetOnTimer(TNotifyEvent(&Closer, &TCloser::Tick));
    // Nobody sets a modal result here; mrCancel comes from the closing or hiding itself.
    EXPECT_EQ(Form->ShowModal(), mrCancel);
    EXPECT_FALSE(Form->GetVisible());
    // Both ways out raise OnHide exactly once, so ending the run does not hide a form a second
    // time.
    EXPECT_EQ(Closer.Hides, 1);
  }
}

// The window manager's resize comes as the framework's resizing event with
// the proposed frame; the form answers with the size it accepts (applying
// it is the framework's, tested there).
TEST_F(FormsGuiTest, AUserResizeKeepsToOnCanResizeAndTheConstraints) {
  TLoggedForm* Form = Make("Sized");
  struct TSizes : public TObject {
    std::vector<int32_t> Asked;
    bool Refuse = false;
    void CanResize(TObject*, int32_t& Width, int32_t&, bool& Resize) {
      // Records the width as it was proposed, before any limit is applied to it.
      Asked.push_back(Width);
      Resize = !Refuse;
    }
  } Sizes;
  Form->OnCanResize = TCanResizeEvent(&Sizes, &TSizes::CanResize);
  Form->GetConstraints().SetMaxWidth(220);
  Form->Show();
  WaitKey(Form);
  const TRect Frame = ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds);
  const TRect Client = ObjectGetRectProp(Form->GetWindowHandle(), prWindowClientRect);
  // What the frame adds to the client area. It is added to the proposals because they speak of the
  // frame's size.
  const int32_t Extra = Frame.Width() - Client.Width();
  const int32_t ExtraHeight = Frame.Height() - Client.Height();
  // Earlier sizing may already have asked, so the log is emptied to count only the proposal below.
  Sizes.Asked.clear();
  // Left, top, width and height of the proposed frame. The array is also the answer: the form
  // writes the size it accepts back into it.
  double Proposal[4] = {double(Frame.Left), double(Frame.Top), 400.0 + Extra, 150.0 + ExtraHeight};
  Form->GetWindowHandle()->sendEvent(evWindowResizing, Proposal);
  // The form's size is the frame: OnCanResize and the constraints see the
  // proposal as it is.
  EXPECT_EQ(Sizes.Asked, (std::vector<int32_t>{400 + Extra})) << "OnCanResize hears the proposal once";
  // The handler heard 400 plus Extra and agreed, yet the answer is 220, so the constraint applies
  // on top of the handler's consent.
  EXPECT_EQ(Proposal[2], 220.0) << "held to the maximum width";
  Sizes.Refuse = true;
  // A width of 100 plus Extra is below the maximum of 220 for an Extra under 120, so it is the
  // refusal and not the constraint that changes the answer.
  double Refused[4] = {double(Frame.Left), double(Frame.Top), 100.0 + Extra, 100.0 + ExtraHeight};
  Form->GetWindowHandle()->sendEvent(evWindowResizing, Refused);
  EXPECT_EQ(Refused[2], double(Form->GetWidth())) << "refused: the size stays";
  EXPECT_EQ(Refused[3], double(Form->GetHeight()));
}

// The window's live resize, full-screen and backing-scale events become the
// form's own messages.
TEST_F(FormsGuiTest, WindowEventsOfLiveResizeFullScreenAndScaleBecomeTheFormsMessages) {
  class TMessageForm : public TForm {
  public:
    explicit TMessageForm(TComponent* Owner) : TForm(Owner) {}
    std::vector<std::pair<uint32_t, WPARAM>> Seen;
    void WndProc(TMessage& Message) override {
      switch (Message.Msg) {
        case WM_ENTERSIZEMOVE:
        case WM_EXITSIZEMOVE:
        case WM_DPICHANGED:
        case CM_FULLSCREENTRANSITION:
          // Recorded before the inherited handling below, which still gets each message.
          Seen.emplace_back(Message.Msg, Message.WParam);
          break;
        default:
          break;
      }
      TForm::WndProc(Message);
    }
  };
  auto* Form = Make<TMessageForm>("Messages");
  OVHandle Window = Form->GetWindowHandle();
  Window->sendEvent(evWindowResizeStart);
  Window->sendEvent(evWindowResizeEnd);
  // The stage travels as a pointer to the event's data and comes back as the message's WParam, in
  // the order sent.
  for (int64_t Stage : {0, 1, 2, 3}) Window->sendEvent(evWindowFullScreen, &Stage);
  Window->sendEvent(evWindowBackingChanged);
  // 96 dots per inch times the scale, the same for both halves of the WParam: at scale 1 that is
  // 96 | (96 << 16) = 6291552.
  const auto Resolution = static_cast<WPARAM>(std::lround(96 * GetControlBackingScale(Form)));
  EXPECT_EQ(Form->Seen, (std::vector<std::pair<uint32_t, WPARAM>>{{WM_ENTERSIZEMOVE, 0},
                                                                  {WM_EXITSIZEMOVE, 0},
                                                                  {CM_FULLSCREENTRANSITION, 0},
                                                                  {CM_FULLSCREENTRANSITION, 1},
                                                                  {CM_FULLSCREENTRANSITION, 2},
                                                                  {CM_FULLSCREENTRANSITION, 3},
                                                                  {WM_DPICHANGED, Resolution | (Resolution << 16)}}));
}

TEST_F(FormsGuiTest, ScreenCentredFormsMonitorsAndTheBackingScale) {
  ASSERT_GE(Screen->GetMonitorCount(), 1);
  TMonitor* First = Screen->GetMonitor(0);
  EXPECT_TRUE(First->GetPrimary());
  const TRect Bounds = First->GetBoundsRect();
  const TRect Area = First->GetWorkareaRect();
  // Expects a display 1280 wide; on a screen of another width this check fails.
  EXPECT_EQ(Bounds.Width(), 1280);
  EXPECT_TRUE(Area.Left >= Bounds.Left && Area.Right <= Bounds.Right && Area.Top >= Bounds.Top &&
              Area.Bottom <= Bounds.Bottom);
  EXPECT_EQ(Screen->GetWorkAreas().front(), Area);
  // Starts at X 10, with its middle at 140, far from the middle of the screen, so the position has
  // to move it for the check below to hold.
  TLoggedForm* Form = Make("Centred", 10);
  Form->SetPosition(poScreenCenter);
  auto* Child = new TWinControl(nullptr);
  Child->SetBounds(0, 0, 20, 20);
  Child->SetParent(Form);
  Form->Show();
  WaitKey(Form);
  const TRect Frame = ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds);
  // Placed before the window manager adds its title bar: off by at most
  // half of that.
  EXPECT_NEAR((Frame.Left + Frame.Right) / 2, (Area.Left + Area.Right) / 2, 20);
  EXPECT_NEAR((Frame.Top + Frame.Bottom) / 2, (Area.Top + Area.Bottom) / 2, 20);
  // The child has no window of its own, so its scale has to agree with that of its form's window
  // and that of the monitor.
  EXPECT_EQ(GetControlBackingScale(Child), ObjectGetRealProp(Form->GetWindowHandle(), prWindowScale));
  EXPECT_EQ(GetControlBackingScale(Child), First->GetScaleFactor());
}

}  // namespace

namespace {

// Records the system commands it hears and, when Take, handles them.
class TSysCommandForm : public TForm {
public:
  using TForm::TForm;
  std::vector<WPARAM> Commands;
  bool Take = false;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_SYSCOMMAND) {
      // Noted before the choice below, so a command is counted whether the form takes it or passes
      // it on.
      Commands.push_back(Message.WParam);
      if (Take) return;
    }
    TForm::WndProc(Message);
  }
};

}  // namespace

TEST_F(FormsGuiTest, MinimizedByTheWindowManagerTheFormHearsTheSystemCommandAndStaysMinimized) {
  auto* Form = Make<TSysCommandForm>("Minimized");
  Form->Show();
  GtkWidget* Window = GTK_WIDGET(Gtk(Form));
  WaitForFramedWindow(Window);
  // The request goes to GTK past the form, which therefore has to learn of it from its window.
  gtk_window_iconify(GTK_WINDOW(Window));
  ASSERT_TRUE(PumpUntil([&] { return Form->GetWindowState() == wsMinimized; }));
  PumpUntilIdle();
  // Read after the queue is empty: the command came once, and its inherited handling did not bring
  // the window back.
  EXPECT_EQ(Form->Commands, std::vector<WPARAM>{SC_MINIMIZE});
  GdkWindow* Own = gtk_widget_get_window(Window);
  EXPECT_NE(gdk_window_get_state(Own) & GDK_WINDOW_STATE_ICONIFIED, 0);
  // Minimized by the program itself, the form hears no command.
  Form->SetWindowState(wsNormal);
  // The window has to be restored first; otherwise the wait for the minimized state would end at
  // once on the old one.
  ASSERT_TRUE(PumpUntil([&] { return (gdk_window_get_state(Own) & GDK_WINDOW_STATE_ICONIFIED) == 0; }));
  Form->SetWindowState(wsMinimized);
  ASSERT_TRUE(PumpUntil([&] { return (gdk_window_get_state(Own) & GDK_WINDOW_STATE_ICONIFIED) != 0; }));
  PumpUntilIdle();
  // Still the one command from before: neither the restoring nor the minimizing through
  // SetWindowState added another.
  EXPECT_EQ(Form->Commands.size(), 1u);
}

TEST_F(FormsGuiTest, TheBorderWidthKeepsAlignedControlsOffTheEdges) {
  auto* Form = Make<TForm>("Border");
  auto* Top = new TPanel(Form);
  Top->SetParent(Form);
  Top->SetAlign(alTop);
  auto* Rest = new TPanel(Form);
  Rest->SetParent(Form);
  Rest->SetAlign(alClient);
  Form->Show();
  WaitForFramedWindow(GTK_WIDGET(Gtk(Form)));
  PumpUntilIdle();
  Form->SetBorderWidth(3);
  // The client rectangle is not reduced by the border width, so the expected places subtract it
  // themselves.
  const TRect Client = Form->GetClientRect();
  // In a client area of 260 x 150 with a top panel 41 high, the panel takes (3, 3, 257, 44) and
  // the rest (3, 44, 257, 147). Nothing is pumped after the width is set, so the controls must be
  // aligned at once.
  EXPECT_EQ(Top->GetBoundsRect(), Rect(3, 3, Client.Right - 3, 3 + Top->GetHeight()));
  EXPECT_EQ(Rest->GetBoundsRect(), Rect(3, 3 + Top->GetHeight(), Client.Right - 3, Client.Bottom - 3));
  // A negative width is held at zero, and the controls go back to the edge.
  Form->SetBorderWidth(-2);
  EXPECT_EQ(Form->GetBorderWidth(), 0);
  EXPECT_EQ(Top->GetLeft(), 0);
}
