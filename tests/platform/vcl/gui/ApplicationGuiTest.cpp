/*
 * Drives the application object from outside and checks the trace its handlers leave. Input comes
 * in three ways: events sent straight to OVApp, GDK events put on the child's window, and timer
 * ticks. The log, the alert record and the hook counter gather what happened, and the tests pump
 * the loop until the awaited entry is there. The fixture gives each test a new application between
 * one start and end of the class library, so slots, hooks and handlers do not carry over. Alerts
 * are answered from a queue that must be filled beforehand and be empty again at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// The application object over the framework's application: exceptions of
// handlers shown as error alerts while the loop goes on, the application
// menu's slots, the resource module, OnMessage in front of the controls,
// idle time, activation, hints and the launch events.

namespace {

// Handlers for the events under test, all writing to one list, so the order of entries is the
// order of calls. Events are bound to the object's address, so it has to outlive whatever still
// holds them.
class TAppGuiLog : public TObject {
public:
  std::vector<std::string> Seen;
  // Raised before a tick handler throws, so a test can wait for the tick even when the handler
  // never returns normally.
  int Ticks = 0;
  void Note(const std::string& Text) { Seen.push_back(Text); }
  bool Has(const std::string& Text) const { return std::find(Seen.begin(), Seen.end(), Text) != Seen.end(); }
  // Throws on the first tick only; setting Ticks back to 0 arms it again.
  void RaiseOnTick(TObject*) {
    ++Ticks;
    if (Ticks == 1) throw Exception("The tick went wrong");
  }
  void AbortOnTick(TObject*) {
    ++Ticks;
    throw EAbort();
  }
  // The underscore keeps the name Exception free for the class: a member of that name would hide
  // it in the throw of RaiseOnTick.
  void Exception_(TObject*, const Exception& E) { Note("exception " + E.GetMessage()); }
  // Records Done as it arrives and leaves it alone, so "idle done" means the caller passed in
  // true.
  void Idle(TObject*, bool& Done) {
    Note(Done ? "idle done" : "idle");
  }
  void Activated(TObject*) { Note("activate"); }
  void Deactivated(TObject*) { Note("deactivate"); }
  // Reads the application's hint during the event, so the entry holds the text that was current
  // when OnHint ran.
  void Hint(TObject*) { Note("hint " + Application->GetHint()); }
  void OpenFile(TObject*, const std::string& Name, bool& Opened) {
    Note("open " + Name);
    Opened = Name.ends_with(".kxr");
  }
  void Launched(TObject*) { Note("launched"); }
  void ActionUpdate(TObject*) { Note("action update"); }
  void Down(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { Note("down"); }
  // The press is noted before the decision, so the log shows it whether or not it is kept from the
  // control. Other messages leave Handled untouched.
  void Message(TMessage& Msg, bool& Handled) {
    if (Msg.Msg == WM_LBUTTONDOWN) {
      Note("message down");
      Handled = TakePresses;
    }
  }
  bool TakePresses = true;
};

// An idle hook is a plain function without an object, so its count has to be a global; TearDown
// sets it back to 0.
int AppGuiIdleHookCalls = 0;
void AppGuiIdleHook() { ++AppGuiIdleHookCalls; }

// A slot of the application menu that logs its clicks.
class TFakeSlot : public IApplicationMenuSlot {
public:
  // The counter belongs to the caller, because the slot itself is handed over to the application;
  // it must be valid whenever Click can run.
  explicit TFakeSlot(int* Clicks) : FClicks(Clicks) {}
  void Click() override { ++*FClicks; }
  bool Enabled() override { return IsEnabled; }
  bool Visible() override { return IsVisible; }
  bool IsEnabled = true;
  bool IsVisible = true;

private:
  int* FClicks;
};

// The framework application's event as the framework raises it.
int64_t AppGuiSend(int64_t EventId, void* Data = nullptr) { return OVApp->sendEvent(EventId, Data); }
// The event's data is the address of the parameter, valid only until the call returns.
int64_t AppGuiMenuEvent(int64_t EventId, int64_t Item) { return AppGuiSend(EventId, &Item); }

// The error or information alert the next answer expects: its type and
// text are recorded, its first button pressed.
struct TAlertSeen {
  int Count = 0;
  // Starts as a type other than the expected error, so an alert that never came cannot pass for
  // one.
  GtkMessageType Type = GTK_MESSAGE_OTHER;
  std::string Text;
};

// The answer keeps a reference to Seen, so Seen must live until an alert takes the answer or the
// queue is cleared.
void QueueAlertAnswer(TAlertSeen& Seen) {
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Button = 0;
  Answer.Inspect = [&Seen](GtkDialog* Dialog) {
    ++Seen.Count;
    gchar* Text = nullptr;
    // g_object_get hands out a newly allocated copy of the text, which g_free releases below; the
    // closing nullptr ends the argument list.
    g_object_get(Dialog, "message-type", &Seen.Type, "text", &Text, nullptr);
    Seen.Text = Text != nullptr ? Text : "";
    g_free(Text);
  };
  OVPanelHookQueue(std::move(Answer));
}

class ApplicationGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }

  void SetUp() override {
    // An application left from before would keep its handlers and slots, so it goes before the new
    // one is made.
    FreeApplication();
    ASSERT_NE(CreateApplication(), nullptr);
  }
  void TearDown() override {
    // The form goes before the application, and the pump lets pending events run out before the
    // answers are counted.
    Form.reset();
    FreeApplication();
    PumpUntilIdle();
    // An answer left over means that an expected alert never came. A test that leaves one on
    // purpose clears the queue itself.
    EXPECT_EQ(OVPanelHookPendingCount(), 0u);
    // Clears even after a failed check: a leftover answer refers to a local of the finished test
    // and would be taken by an alert of the next one.
    OVPanelHookClear();
    AppGuiIdleHookCalls = 0;
  }

  // A shown, active form with a 100 x 80 owner-drawn child at (20, 30).
  void MakeForm() {
    Form.reset(CreateForm<TForm>(nullptr));
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(100, 100, 400, 300));
    // The form is the owner and frees the child, so Child dangles once Form is reset.
    Child = new TCustomControl(Form.get());
    Child->SetBounds(20, 30, 100, 80);
    Child->SetParent(Form.get());
    Child->OnMouseDown = TMouseEvent(&Log, &TAppGuiLog::Down);
    Form->Show();
    GtkWindow* Window = OVWindowGetGtkWindow(Form->GetWindowHandle());
    // Activation comes from the window system some time after Show, hence the wait. A failed
    // ASSERT leaves only this method; the calling test goes on.
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Window) != FALSE; }));
    PumpUntilIdle();
  }
  GdkWindow* ChildWindow() const { return gtk_widget_get_window(OVControl::cast(Child->GetHandle())->view()); }
  // A point of the child in its GdkWindow's coordinates.
  void ToWindow(int32_t X, int32_t Y, double& WX, double& WY) const {
    // A widget without a GdkWindow of its own shares its parent's, so its allocation's origin is
    // added. With an allocation at (20, 30), the point (5, 7) becomes (25, 37); with its own
    // window it stays (5, 7).
    GtkWidget* View = OVControl::cast(Child->GetHandle())->view();
    GtkAllocation A;
    gtk_widget_get_allocation(View, &A);
    WX = X + (gtk_widget_get_has_window(View) ? 0 : A.x);
    WY = Y + (gtk_widget_get_has_window(View) ? 0 : A.y);
  }

  TAppGuiLog Log;
  std::unique_ptr<TForm> Form;
  TCustomControl* Child = nullptr;
};

TEST_F(ApplicationGuiTest, AnExceptionInAHandlerShowsOneErrorAlertAndTheLoopGoesOn) {
  TAlertSeen Alert;
  QueueAlertAnswer(Alert);
  // Ticks come from Fire alone: a tick of its own could come while the
  // error alert runs, which takes its time on a loaded machine.
  TTimer Timer(nullptr);
  Timer.SetInterval(3600000);
  Timer.SetOnTimer(TNotifyEvent(&Log, &TAppGuiLog::RaiseOnTick));
  Timer.Fire();
  ASSERT_TRUE(PumpUntil([&] { return Log.Ticks == 1; }));
  // The handler counts before it throws, so the count alone does not say that the alert is over.
  PumpUntilIdle();
  EXPECT_EQ(Alert.Count, 1);
  EXPECT_EQ(Alert.Type, GTK_MESSAGE_ERROR);
  EXPECT_EQ(Alert.Text, "The tick went wrong");
  // The loop goes on: the next tick is delivered, and it raises nothing.
  Timer.Fire();
  EXPECT_TRUE(PumpUntil([&] { return Log.Ticks == 2; }));
  EXPECT_EQ(Alert.Count, 1);
}

TEST_F(ApplicationGuiTest, AnAbortShowsNothingAndOnExceptionTakesTheRest) {
  // An answer that an alert would take: it stays queued.
  TAlertSeen Alert;
  QueueAlertAnswer(Alert);
  TTimer Timer(nullptr);
  Timer.SetInterval(3600000);  // ticks come from Fire alone
  Timer.SetOnTimer(TNotifyEvent(&Log, &TAppGuiLog::AbortOnTick));
  Timer.Fire();
  ASSERT_TRUE(PumpUntil([&] { return Log.Ticks == 1; }));
  PumpUntilIdle();
  EXPECT_EQ(Alert.Count, 0);
  // The answer is still queued, which shows that no alert ran at all, not merely that none was
  // recorded.
  EXPECT_EQ(OVPanelHookPendingCount(), 1u);

  Application->OnException = TExceptionEvent(&Log, &TAppGuiLog::Exception_);
  Timer.SetOnTimer(TNotifyEvent(&Log, &TAppGuiLog::RaiseOnTick));
  // Back to 0 so that RaiseOnTick throws on its next call.
  Log.Ticks = 0;
  Timer.Fire();
  ASSERT_TRUE(PumpUntil([&] { return Log.Ticks == 1; }));
  PumpUntilIdle();
  EXPECT_EQ(Alert.Count, 0);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"exception The tick went wrong"}));
  // The unused answer refers to the local Alert and would also fail the check in TearDown.
  OVPanelHookClear();
}

TEST_F(ApplicationGuiTest, TheRunTimeLayersHookIsTheApplicationsWhileItLives) {
  Application->OnException = TExceptionEvent(&Log, &TAppGuiLog::Exception_);
  try {
    throw Exception("handed over");
  } catch (...) {
    // Only the sender is passed, so the call must stand inside the catch block, where the
    // exception is still the current one.
    ApplicationHandleException(nullptr);
  }
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"exception handed over"}));
  FreeApplication();
  Log.Seen.clear();
  try {
    throw EAbort();
  } catch (...) {
    ApplicationHandleException(nullptr);
  }
  EXPECT_TRUE(Log.Seen.empty());
}

TEST_F(ApplicationGuiTest, TheAboutSlotIsClickedAndHiddenWhileItIsInvisible) {
  int Clicks = 0;
  auto Owned = std::make_unique<TFakeSlot>(&Clicks);
  // Owned is empty after the move below; this pointer reaches the slot until slot 0 is replaced at
  // the end.
  TFakeSlot* About = Owned.get();
  // Without slots every item is hidden.
  for (int64_t Item : {0, 1, 2, 3}) EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, Item), 2) << Item;
  Application->SetMenuSlot(0, std::move(Owned));
  // The answers to a validation are 0 for an enabled item, 1 for a disabled one and 2 for a hidden
  // one.
  EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, 0), 0);
  EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, 1), 2) << "Preferences has no slot";
  AppGuiMenuEvent(evAppMenuItem, 0);
  EXPECT_EQ(Clicks, 1);
  AppGuiMenuEvent(evAppMenuItem, 1);
  AppGuiMenuEvent(evAppMenuItem, 2);
  EXPECT_EQ(Clicks, 1);
  About->IsVisible = false;
  EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, 0), 2);
  AppGuiMenuEvent(evAppMenuItem, 0);
  EXPECT_EQ(Clicks, 1) << "a hidden item is not clicked";
  About->IsVisible = true;
  About->IsEnabled = false;
  EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, 0), 1);
  // The items 2 and 3 stay hidden whatever the slots hold.
  Application->SetMenuSlot(1, std::make_unique<TFakeSlot>(&Clicks));
  EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, 1), 0);
  EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, 2), 2);
  EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, 3), 2);
  Application->SetMenuSlot(0, nullptr);
  EXPECT_EQ(AppGuiMenuEvent(evAppValidateMenuItem, 0), 2);
}

// --- resources ------------------------------------------------------------------

// A resource manager with one resource, "Probe", which only the framework
// application's module has.
const char AppGuiProbeBytes[] = "probe bytes";
OVHandle AppGuiModule = nullptr;
OVHandle AppGuiAppModule = nullptr;
TResourceModule AppGuiGetModule() { return AppGuiModule; }
void AppGuiSetModule(TResourceModule Module) { AppGuiModule = static_cast<OVHandle>(Module); }
bool AppGuiEnumTypes(TResourceModule) { return false; }
bool AppGuiEnumNames(TResourceModule, int32_t) { return false; }
bool AppGuiEnumLanguages(TResourceModule, int32_t, const std::string&) { return false; }
TResourceHandle AppGuiFind(TResourceModule Module, const std::string& Name, int32_t) {
  // Before the modules are known both are null and would compare equal; the null test keeps a nil
  // module from finding "Probe" then.
  return Module == AppGuiAppModule && Module != nullptr && Name == "Probe" ? AppGuiProbeBytes : nullptr;
}
TResourceHandle AppGuiFindEx(TResourceModule Module, int32_t Type, const std::string& Name, uint16_t) {
  return AppGuiFind(Module, Name, Type);
}
TResourceData AppGuiLoad(TResourceModule, TResourceHandle Resource) { return const_cast<void*>(Resource); }
// Without the terminating zero: the array has 12 bytes, the resource 11.
int64_t AppGuiSize(TResourceModule, TResourceHandle) { return sizeof AppGuiProbeBytes - 1; }
const void* AppGuiLock(TResourceData Data) { return Data; }
bool AppGuiUnlock(TResourceData) { return true; }
bool AppGuiFree(TResourceData) { return true; }
// The entries are matched by position, so their order must be that of the fields of
// TResourceManager.
const TResourceManager AppGuiManager = {&AppGuiGetModule, &AppGuiSetModule, &AppGuiEnumTypes, &AppGuiEnumNames,
                                        &AppGuiEnumLanguages, &AppGuiFind, &AppGuiFindEx, &AppGuiLoad,
                                        &AppGuiSize, &AppGuiLock, &AppGuiUnlock, &AppGuiFree};

TEST_F(ApplicationGuiTest, AfterTheApplicationsCreationAResourceLoadsWithANilInstance) {
  FreeApplication();
  OVObjectGetProp(OVApp, prAppModule, 0, &AppGuiAppModule, sizeof AppGuiAppModule);
  // Checked before the manager is exchanged, since a failed ASSERT returns at once and would skip
  // putting the former one back.
  ASSERT_NE(AppGuiAppModule, nullptr);
  AppGuiModule = nullptr;
  const TResourceManager* Former = SetResourceManager(&AppGuiManager);
  EXPECT_THROW(TResourceStream(nullptr, "Probe", RT_RCDATA), EResNotFound) << "no resource module yet";
  CreateApplication();
  // The creation passed the framework's module to the manager, which is what lets a nil instance
  // find the resource below.
  EXPECT_EQ(AppGuiModule, AppGuiAppModule);
  // An exception becomes a test failure here, so that the former manager is put back in any case.
  try {
    TResourceStream Stream(nullptr, "Probe", RT_RCDATA);
    std::string Text(static_cast<size_t>(Stream.GetSize()), '\0');
    Stream.ReadBuffer(Text.data(), Stream.GetSize());
    EXPECT_EQ(Text, "probe bytes");
  } catch (const Exception& E) {
    ADD_FAILURE() << E.GetMessage();
  }
  SetResourceManager(Former);
}

// --- messages, idle, activation, hints ----------------------------------------------

TEST_F(ApplicationGuiTest, OnMessageHandledKeepsAClickFromItsControl) {
  MakeForm();
  Application->OnMessage = TMessageEvent(&Log, &TAppGuiLog::Message);
  double X = 0, Y = 0;
  ToWindow(5, 7, X, Y);
  PutButtonEvent(ChildWindow(), GDK_BUTTON_PRESS, 1, X, Y);
  // GDK gives the state from just before the event, so the release still carries the button's
  // mask.
  PutButtonEvent(ChildWindow(), GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  ASSERT_TRUE(PumpUntil([&] { return Log.Has("message down"); }));
  // Gives a press that wrongly went on to the control time to show up before its absence is
  // checked.
  PumpUntilIdle();
  EXPECT_FALSE(Log.Has("down"));
  // Not handled: the press goes on to the control (away from the first,
  // so that it is no double click).
  Log.Seen.clear();
  Log.TakePresses = false;
  ToWindow(60, 50, X, Y);
  PutButtonEvent(ChildWindow(), GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(ChildWindow(), GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  EXPECT_TRUE(PumpUntil([&] { return Log.Has("down"); }));
  EXPECT_EQ(Log.Seen.front(), "message down");
}

TEST_F(ApplicationGuiTest, TheApplicationEventsHearWhatTheApplicationHears) {
  TApplicationEvents Events(nullptr);
  Events.OnIdle = TIdleEvent(&Log, &TAppGuiLog::Idle);
  Events.OnMessage = TMessageEvent(&Log, &TAppGuiLog::Message);
  Events.OnOpenFile = TOpenFileEvent(&Log, &TAppGuiLog::OpenFile);
  Events.OnFinishedLaunching = TNotifyEvent(&Log, &TAppGuiLog::Launched);
  Application->AddIdleHook(&AppGuiIdleHook);
  AppGuiSend(evAppUpdate);
  EXPECT_TRUE(Log.Has("idle done"));
  EXPECT_EQ(AppGuiIdleHookCalls, 1);
  // The holders keep both strings alive while the events carry their bare pointers.
  const CFStringHolder Document(MakeCFString("/tmp/a.kxr"));
  const CFStringHolder Other(MakeCFString("/tmp/b.txt"));
  EXPECT_EQ(AppGuiSend(evAppOpenFile, const_cast<__CFString*>(Document.get())), 0) << "opened";
  EXPECT_NE(AppGuiSend(evAppOpenFile, const_cast<__CFString*>(Other.get())), 0);
  AppGuiSend(evAppFinishedLaunching);
  EXPECT_TRUE(Log.Has("open /tmp/a.kxr"));
  EXPECT_TRUE(Log.Has("launched"));
  // The framework's own idle pass reaches the hook too.
  AppGuiIdleHookCalls = 0;
  MakeForm();
  EXPECT_TRUE(PumpUntil([] { return AppGuiIdleHookCalls > 0; }));
  // A press passes the events' OnMessage.
  double X = 0, Y = 0;
  ToWindow(5, 7, X, Y);
  PutButtonEvent(ChildWindow(), GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(ChildWindow(), GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  ASSERT_TRUE(PumpUntil([&] { return Log.Has("message down"); }));
  PumpUntilIdle();
  EXPECT_FALSE(Log.Has("down"));
  Application->RemoveIdleHook(&AppGuiIdleHook);
}

// The action updates join the idle hooks with every action made, and keep
// those added before them; each hook runs once however often it was added.
TEST_F(ApplicationGuiTest, IdleHooksChainWithTheActionUpdates) {
  MakeForm();
  Application->AddIdleHook(&AppGuiIdleHook);
  auto* Action = new TAction(Form.get());
  Action->OnUpdate = TNotifyEvent(&Log, &TAppGuiLog::ActionUpdate);
  // A second action, without a handler: if each new action joined the updates anew, the count of
  // "action update" below would exceed 1.
  new TAction(Form.get());
  Application->AddIdleHook(&AppGuiIdleHook);
  // No loop runs between this reset and the checks, so the counts come from the one event sent
  // here.
  AppGuiIdleHookCalls = 0;
  Log.Seen.clear();
  AppGuiSend(evAppUpdate);
  EXPECT_EQ(AppGuiIdleHookCalls, 1);
  EXPECT_EQ(std::count(Log.Seen.begin(), Log.Seen.end(), "action update"), 1);
  // Removed, it runs no more; the action updates go on.
  Application->RemoveIdleHook(&AppGuiIdleHook);
  Log.Seen.clear();
  AppGuiSend(evAppUpdate);
  // The counter was not reset after the removal, so 1 is still the call from before.
  EXPECT_EQ(AppGuiIdleHookCalls, 1);
  EXPECT_TRUE(Log.Has("action update"));
}

TEST_F(ApplicationGuiTest, ActivationOfTheFirstWindowActivatesTheApplication) {
  // Set before the form is made, because MakeForm already pumps until the window is active.
  Application->OnActivate = TNotifyEvent(&Log, &TAppGuiLog::Activated);
  Application->OnDeactivate = TNotifyEvent(&Log, &TAppGuiLog::Deactivated);
  MakeForm();
  EXPECT_TRUE(PumpUntil([&] { return Log.Has("activate"); }));
  EXPECT_TRUE(Application->GetActive());
  Form->Hide();
  EXPECT_TRUE(PumpUntil([&] { return Log.Has("deactivate"); }));
  EXPECT_FALSE(Application->GetActive());
}

TEST_F(ApplicationGuiTest, AMoveOverAControlSetsTheLongHintAndItsViewShowsTheShortOne) {
  MakeForm();
  Application->OnHint = TNotifyEvent(&Log, &TAppGuiLog::Hint);
  // The part before the bar is the short hint for the view's tooltip, the part after it the long
  // one for the application.
  Child->SetHint("Zoom|Zooms into the picture");
  Child->SetShowHint(true);
  double X = 0, Y = 0;
  ToWindow(10, 10, X, Y);
  PutMotionEvent(ChildWindow(), X, Y);
  ASSERT_TRUE(PumpUntil([&] { return Log.Has("hint Zooms into the picture"); }));
  GtkWidget* View = OVControl::cast(Child->GetHandle())->view();
  // GTK returns a copy that the caller frees; it is null when no tooltip is set, which g_free
  // accepts.
  gchar* Tip = gtk_widget_get_tooltip_text(View);
  EXPECT_STREQ(Tip, "Zoom");
  g_free(Tip);
  // Hints off: the view shows none; the application's hint still follows.
  Application->SetShowHint(false);
  // Two pixels on, so that this is a real move and not a repeat of the last position.
  PutMotionEvent(ChildWindow(), X + 2, Y + 2);
  PumpUntilIdle();
  Tip = gtk_widget_get_tooltip_text(View);
  EXPECT_EQ(Tip, nullptr);
  g_free(Tip);
}

TEST_F(ApplicationGuiTest, TheFirstFormMadeIsTheMainForm) {
  TForm* First = Application->CreateForm<TForm>();
  TForm* Second = Application->CreateForm<TForm>();
  EXPECT_EQ(Application->GetMainForm(), First);
  EXPECT_EQ(First->GetOwner(), Application);
  EXPECT_EQ(Application->GetMainMenuNibName(), "") << "a form without interface file has no menu file";
  // Deleting the main form clears the application's pointer to it; the second form does not move
  // up in its place.
  delete First;
  EXPECT_EQ(Application->GetMainForm(), nullptr);
  delete Second;
  EXPECT_FALSE(Application->HelpCommand(0, 0));
}

}  // namespace
