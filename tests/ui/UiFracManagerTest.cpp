/*
 * Checks who hears a fractal window manager's notifications and in what order, and which window a
 * tool window works on. Listeners append a line to one shared log as they are called, so comparing
 * the whole log checks both the receivers and their order. Cases clear the log between steps,
 * while registrations, masks and the current event carry over from one step to the next. The
 * second fixture uses the manager returned by GetFractalManager() instead of its own, with tool
 * windows made through a TToolManager.
 */
#include "ui/UiFracManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fractal/FracLayer.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/UiClipboard.h"
#include "tests/support/ui/PasteboardTestSupport.h"

namespace {

// A listener that writes "Name:event" into a shared log.
class TFracLogListener : public TObject {
public:
  // Log is kept by reference, so it has to outlive the listener.
  TFracLogListener(std::string Name, std::vector<std::string>& Log) : FName(std::move(Name)), FLog(Log) {}
  void Heard(TObject* Sender) {
    // The cast is unchecked: this method may only be registered with a TFractalManager, which
    // passes itself as Sender.
    auto* Manager = static_cast<TFractalManager*>(Sender);
    FLog.push_back(FName + ":" + std::to_string(Manager->GetCurrentEvent()));
    // The hook runs after the line is logged, so A's own entry comes before anything its hook
    // causes.
    if (OnHeard) OnHeard();
  }
  // Builds a new value on each call; removal still finds the entry because it names the same
  // object and method.
  TNotifyEvent Method() { return TNotifyEvent(this, &TFracLogListener::Heard); }
  std::function<void()> OnHeard;

private:
  std::string FName;
  std::vector<std::string>& FLog;
};

class UiFracManager : public testing::Test, public TUiShellTestBase {
protected:
  // Takes one entry per listener out while both sides still exist. Listeners that a test has
  // already removed do no harm, as removing an unknown method changes nothing.
  ~UiFracManager() override {
    for (auto& L : Listeners) Manager.RemoveListener(L->Method());
  }
  TFracLogListener* Listen(const std::string& Name, TFractalEvents Events, TControl* Control) {
    // Each listener has its own heap object because registered methods point at it; growth of the
    // vector then moves only the owning pointers.
    Listeners.push_back(std::make_unique<TFracLogListener>(Name, Log));
    Manager.AddListener(Listeners.back()->Method(), Events, Control);
    return Listeners.back().get();
  }

  TFractalManager Manager;
  std::vector<std::string> Log;
  // Declared after Log, so the listeners are destroyed before the log they refer to.
  std::vector<std::unique_ptr<TFracLogListener>> Listeners;
};

// The logged numbers follow this order: 0 for feFormChange, 1 for feChange, 2 for feStartStop, 3
// for feTimer.
constexpr TFractalEvents AllFractalEvents{feFormChange, feChange, feStartStop, feTimer};

// Listeners with no window, one on W (a panel placed on W) and one on V,
// each wanting every event but feTimer for "Q": the sender decides who hears.
TEST_F(UiFracManager, NotificationsReachTheListenersWhoseWindowAndEventsMatch) {
  TFractalForm* W = NewFractalForm();
  TFractalForm* V = NewFractalForm();
  auto* OnW = new TPanel(W);
  OnW->SetParent(W);
  auto* OnV = new TPanel(V);
  OnV->SetParent(V);
  auto* Loose = new TPanel(nullptr);
  std::unique_ptr<TPanel> LooseOwner(Loose);
  Listen("All", AllFractalEvents, nullptr);
  Listen("W", AllFractalEvents, OnW);
  Listen("V", AllFractalEvents, OnV);
  Listen("Q", {feFormChange, feChange, feStartStop}, Loose);
  EXPECT_EQ(Manager.GetListeners()[1].Form, W);
  EXPECT_EQ(Manager.GetListeners()[3].Form, nullptr) << "a control on no fractal window filters nothing";

  struct TCase {
    TFractalEvent Event;
    TFractalForm* Sender;
    std::vector<std::string> Heard;
  };
  // A null sender reaches listeners of both windows, yet Q misses feTimer even then because its
  // mask lacks it. With W as sender, V's listener is left out.
  const TCase Cases[] = {
      {feTimer, W, {"All:3", "W:3"}},
      {feTimer, V, {"All:3", "V:3"}},
      {feTimer, nullptr, {"All:3", "W:3", "V:3"}},
      {feChange, W, {"All:1", "W:1", "Q:1"}},
      {feStartStop, nullptr, {"All:2", "W:2", "V:2", "Q:2"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Event) + (C.Sender == W ? " W" : C.Sender == V ? " V" : " none"));
    Log.clear();
    Manager.NotifyListeners(C.Event, C.Sender);
    EXPECT_EQ(Log, C.Heard);
    EXPECT_EQ(Manager.GetCurrentEvent(), C.Event) << "the event stays set";
  }
  // A new mask takes effect; an unknown method changes nothing.
  Manager.SetListenerMask(Listeners[3]->Method(), {feTimer});
  TFracLogListener Stranger("S", Log);
  Manager.SetListenerMask(Stranger.Method(), {feTimer});
  Manager.RemoveListener(Stranger.Method());
  Log.clear();
  Manager.NotifyListeners(feTimer, W);
  // Q now hears the timer, and hears it from W, since its control sits on no fractal window.
  EXPECT_EQ(Log, (std::vector<std::string>{"All:3", "W:3", "Q:3"}));
}

TEST_F(UiFracManager, AListenerRemovedDuringANotificationIsNotCalledAndOneAddedWaits) {
  TFracLogListener* A = Listen("A", AllFractalEvents, nullptr);
  Listen("B", AllFractalEvents, nullptr);
  TFracLogListener* C = Listen("C", AllFractalEvents, nullptr);
  // Kept outside Listeners, so the fixture does not unregister it; the test must do that before
  // Late is freed.
  auto Late = std::make_unique<TFracLogListener>("Late", Log);
  // A frees C's owner (its window closes) and registers a newcomer.
  A->OnHeard = [&] {
    // Makes the hook act once. Without it the second notification would register Late again.
    if (C == nullptr) return;
    Manager.RemoveListener(C->Method());
    C = nullptr;
    Manager.AddListener(Late->Method(), AllFractalEvents, nullptr);
  };
  Manager.NotifyListeners(feChange, nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"A:1", "B:1"}));
  Log.clear();
  Manager.NotifyListeners(feChange, nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"A:1", "B:1", "Late:1"}));
  Manager.RemoveListener(Late->Method());
}

TEST_F(UiFracManager, AMethodAddedTwiceIsCalledTwiceAndRemovedOneEntryAtATime) {
  // Listen() registers the first entry and the next line a second. One is removed below, the other
  // by the fixture's destructor.
  TFracLogListener* A = Listen("A", {feChange}, nullptr);
  Manager.AddListener(A->Method(), {feChange}, nullptr);
  Manager.NotifyListeners(feChange, nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"A:1", "A:1"}));
  Manager.RemoveListener(A->Method());
  Log.clear();
  Manager.NotifyListeners(feChange, nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"A:1"}));
}

TEST_F(UiFracManager, ActivatingAnotherWindowSendsChangeThenFormChangeOnceAndTheSameWindowNothing) {
  TFractalForm* W = NewFractalForm();
  Listen("All", AllFractalEvents, nullptr);
  Listen("W", AllFractalEvents, W);
  Manager.SetActiveForm(W);
  EXPECT_EQ(Manager.GetActiveForm(), W);
  // Both listeners get feChange before either gets feFormChange, so the log reads 1, 1, 0, 0.
  EXPECT_EQ(Log, (std::vector<std::string>{"All:1", "W:1", "All:0", "W:0"}));
  Log.clear();
  Manager.SetActiveForm(W);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Manager.GetCurrentEvent(), feFormChange);
  Manager.SetActiveForm(nullptr);
  // Leaving W for no window is a change too, and W's listener still hears it.
  EXPECT_EQ(Log, (std::vector<std::string>{"All:1", "W:1", "All:0", "W:0"}));
}

TEST_F(UiFracManager, UpdateBracketsGoToTheActiveDocumentAsOneUndoStep) {
  // Without an active window the pair must pass without touching a document.
  Manager.BeginUpdate();
  Manager.EndUpdate("Nothing");  // no active window: nothing to do
  TFractalForm* W = NewFractalForm();
  Manager.SetActiveForm(W);
  TInteractiveFractal& Fractal = *W->GetFractal();
  Manager.BeginUpdate();
  EXPECT_EQ(Fractal.GetUpdateCount(), 1);
  Fractal.GetGamma()->SetValue(1.5);
  Manager.EndUpdate("Gamma");
  EXPECT_EQ(Fractal.GetUpdateCount(), 0);
  EXPECT_EQ(static_cast<double>(Fractal.GetGamma()->GetValue()), 1.5);
  Manager.SetActiveForm(nullptr);
}

// A tool window that lets the test activate it.
class TProbeToolForm : public TContextualToolForm {
public:
  using TContextualToolForm::TContextualToolForm;
  using TContextualToolForm::Activate;
};

// A dock bar's panel as far as a docked window needs one.
class TFracProbePanel : public TCustomToolPanel {
public:
  using TCustomToolPanel::TCustomToolPanel;
  // Both notifications stay empty, because the test only needs a panel that can hold a window.
  void FormClosed() override {}
  void FormCaptionChanged() override {}
};

class UiContextualToolForm : public testing::Test, public TUiShellTestBase {
protected:
  UiContextualToolForm() { Tools = std::make_unique<TToolManager>(nullptr); }
  ~UiContextualToolForm() override { Tools.reset(); }
  std::unique_ptr<TToolManager> Tools;
};

TEST_F(UiContextualToolForm, AFloatingWindowFollowsTheActiveWindowAndADockedOneKeepsItsOwn) {
  Tools->RegisterTool<TProbeToolForm>();
  // The cast holds because the tool registered at index 0 is a TProbeToolForm.
  auto* Floating = static_cast<TProbeToolForm*>(Tools->GetConfig(0)->GetForm());
  EXPECT_EQ(Floating->GetFixedForm(), nullptr);
  EXPECT_FALSE(Floating->HasFractalForm());
  EXPECT_FALSE(Floating->HasFractal()) << "the empty state without an active window";
  EXPECT_FALSE(Floating->HasLayer());

  TFractalForm* W = NewFractalForm();
  TFractalForm* V = NewFractalForm();
  // The panel is on W before the docked window is made, and that window takes W as its fixed form.
  auto* Panel = new TFracProbePanel(W, Tools->GetConfig(0));
  Panel->SetParent(W);
  auto* Docked = new TProbeToolForm(Tools->GetConfig(0), Panel);  // the panel frees it
  EXPECT_EQ(Docked->GetFixedForm(), W);

  GetFractalManager()->SetActiveForm(V);
  EXPECT_EQ(Floating->GetFractalForm(), V);
  EXPECT_EQ(Floating->GetFractal(), V->GetFractal());
  EXPECT_EQ(Docked->GetFractalForm(), W) << "the window it was docked in, whatever is active";
  EXPECT_EQ(Docked->GetFractal(), W->GetFractal());
  ASSERT_TRUE(Floating->HasLayer());
  EXPECT_EQ(Floating->GetLayer(), V->GetFractal()->GetActiveLayer());
}

TEST_F(UiContextualToolForm, ActivationChecksTheClipboard) {
  Tools->RegisterTool<TProbeToolForm>();
  auto* Form = static_cast<TProbeToolForm*>(Tools->GetConfig(0)->GetForm());
  // Each check asks the clipboard's change count first.
  TFakePasteboard Pasteboard;
  // The program's manager registers itself once, for good; this test puts
  // back what was registered before.
  const auto Registered = SetAnimationClipboardManager(nullptr);
  // Both setters return the former registration, kept here for the end of the test.
  const auto RegisteredAdv = SetAdvClipboardManager(nullptr);
  GetClipboardManager();
  // Read after GetClipboardManager(), so queries made while obtaining the manager are not counted
  // as the activation's.
  const int32_t Before = Pasteboard.Asked;
  Form->Activate();
  // A non-fatal check, so the registrations below are restored even when it fails.
  EXPECT_EQ(Pasteboard.Asked, Before + 1);
  SetAnimationClipboardManager(Registered);
  SetAdvClipboardManager(RegisteredAdv);
}

}  // namespace
