// The Network tool window without a display: what it shows of a selected
// server, its list commands on a manager whose connections run threads of
// the test's (no sockets), and one run along the real path, dialog to a
// render server on a loopback port.
#include "ui/ToolNetwork.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "tests/network/NetServerTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormConnection.h"

namespace {

// A client thread of the test's: it connects nowhere and reports what the
// test tells it, on the thread that tells it.
class TToolNetworkThread : public ICalculateNetworkThread {
public:
  // Owner is a plain pointer this thread does not own. No report is sent here: a new thread just
  // stands at nsConnecting, which is why a freshly added server shows "Connecting..." before the
  // test reports anything.
  explicit TToolNetworkThread(ICalculateNetworkThreadOwner* Owner) : FOwner(Owner) {}

  TNetworkPieceCounts GetPieceCounts() override { return {}; }
  std::string GetStatusText() override {
    // Each getter takes the lock by itself, since the window may read on the main thread while a
    // test reports from another one. Two getters in a row can therefore straddle a Report and
    // return one old and one new value.
    std::lock_guard Guard(FLock);
    return FText;
  }
  double GetSpeed() override {
    std::lock_guard Guard(FLock);
    return FSpeed;
  }
  TDateTime GetConnectTime() override {
    std::lock_guard Guard(FLock);
    return FConnectTime;
  }
  TNetworkConnectionStatus GetState() override {
    std::lock_guard Guard(FLock);
    return FState;
  }
  void Stop() override {
    // Report holds this same lock while it calls the owner, so a Stop from another thread returns
    // only after a running notice has finished, and later reports find no owner to call.
    std::lock_guard Guard(FLock);
    FOwner = nullptr;
  }

  // New values, then the owner hears of them (as long as it has not
  // stopped the thread).
  void Report(TNetworkConnectionStatus State, const std::string& Text = "", double Speed = 0,
              TDateTime ConnectTime = 0) {
    // The lock covers the four values and the notice together, so an owner that reads back during
    // StatusChanged sees exactly the values of this report.
    std::lock_guard Guard(FLock);
    FState = State;
    FText = Text;
    FSpeed = Speed;
    FConnectTime = ConnectTime;
    if (FOwner != nullptr) FOwner->StatusChanged();
  }

private:
  // Recursive because Report calls the owner with the lock held: an owner that calls a getter or
  // Stop from within StatusChanged enters it again on the same thread, which would deadlock a
  // plain mutex.
  std::recursive_mutex FLock;
  // Null once Stop has run; the values can still be changed and read after that, only the notice
  // is left out.
  ICalculateNetworkThreadOwner* FOwner;
  TNetworkConnectionStatus FState = nsConnecting;
  std::string FText;
  double FSpeed = 0;
  TDateTime FConnectTime = 0;
};

// The latest thread made for each host.
std::map<std::string, std::shared_ptr<TToolNetworkThread>>& ToolNetworkThreads() {
  // Allocated once and never deleted, so no destructor of the map runs at program exit.
  // TToolNetworkThreadMaker empties it between tests instead.
  static auto* const Threads = new std::map<std::string, std::shared_ptr<TToolNetworkThread>>();
  return *Threads;
}

// Replaces the real thread maker. Port and key are ignored, and the map is keyed by host alone, so
// two connections to one host would leave only the later thread reachable; the tests use distinct
// hosts. The map shares ownership with the caller, so a test can still hold a thread the
// connection has dropped.
std::shared_ptr<ICalculateNetworkThread> MakeToolNetworkThread(ICalculateNetworkThreadOwner* Owner,
                                                               const std::string& Host, int32_t,
                                                               const TNetworkKeyState&) {
  auto Thread = std::make_shared<TToolNetworkThread>(Owner);
  ToolNetworkThreads()[Host] = Thread;
  return Thread;
}

// The test's threads for every connection started while it lives.
class TToolNetworkThreadMaker {
public:
  TToolNetworkThreadMaker() : FPrevious(SetClientThreadMaker(&MakeToolNetworkThread)) {}
  ~TToolNetworkThreadMaker() {
    // The maker goes back first, so no further test thread can be added once the map is cleared.
    SetClientThreadMaker(FPrevious);
    ToolNetworkThreads().clear();
  }
  // A copy would put the previous maker back a second time, possibly while another replacement is
  // in force.
  TToolNetworkThreadMaker(const TToolNetworkThreadMaker&) = delete;
  TToolNetworkThreadMaker& operator=(const TToolNetworkThreadMaker&) = delete;

private:
  TClientThreadMaker FPrevious;
};

// Runs the connection dialogs the window opens through Runner; the runner
// before comes back at the end.
class TToolNetworkDialogs {
public:
  // Several runners capture locals of the test by reference. Declare those locals before this
  // object, so that it is destroyed, and the runner taken out, while they still exist.
  explicit TToolNetworkDialogs(TConnectionDialogRunner Runner)
      : FPrevious(SetConnectionDialogRunner(std::move(Runner))) {}
  ~TToolNetworkDialogs() { SetConnectionDialogRunner(std::move(FPrevious)); }
  TToolNetworkDialogs(const TToolNetworkDialogs&) = delete;
  TToolNetworkDialogs& operator=(const TToolNetworkDialogs&) = delete;

private:
  TConnectionDialogRunner FPrevious;
};

// A manager of the test's in the global one's place, and the window on it.
class ToolNetwork : public testing::Test, public TUiShellTestBase {
protected:
  // The members are already built when this body runs, so the global manager is replaced before a
  // window exists. MakeWindow is a separate step, which lets a test fill the manager first.
  ToolNetwork() { FPreviousManager = SetNetworkManager(Manager.get()); }
  // The order matters: the window goes while its manager is still alive and in the global place,
  // then the global pointer is put back, and only then is the manager freed. Freeing it earlier
  // would leave the global pointer dangling.
  ~ToolNetwork() override {
    Tools.reset();
    SetNetworkManager(FPreviousManager);
    Manager.reset();
  }

  // Connections named after their hosts; each enabled one reports State.
  void AddConnections(std::initializer_list<const char*> Hosts) {
    // Port 8691 is what the cancelled edit further down expects to find unchanged.
    for (const char* Host : Hosts) Manager->AddConnection(Host, 8691, TNetworkKeyState::FromPassword(""));
  }
  // Throws std::out_of_range when no thread was made for Host, so a mistyped host fails the test
  // instead of creating an empty entry.
  TToolNetworkThread& Thread(const std::string& Host) { return *ToolNetworkThreads().at(Host); }

  TNetworkToolForm* MakeWindow() {
    // RegisterTool builds the form through the tool manager; Window is only a view of it and
    // dangles after Tools.reset().
    Window = dynamic_cast<TNetworkToolForm*>(Tools->RegisterTool<TNetworkToolForm>()->GetForm());
    // The list gets a fixed size by hand, because the drag tests turn the rectangles of its lines
    // into mouse points.
    Window->List->SetBounds(0, 0, 200, 240);
    return Window;
  }
  // What the posted message does once the main loop delivers it (a window
  // without a display has no handle to post to).
  void Deliver() {
    // Calls the window procedure directly, so the message has been handled when this returns.
    // Tests look at the window before and after it to tell what waits for the message from what
    // happens at once.
    TMessage Message{NetworkChangedMessage, 0, 0, 0};
    Window->WndProc(Message);
  }
  // What the list shows, whereas Hosts reads the manager. The two may differ until a change has
  // been delivered, and several tests check exactly that.
  std::vector<std::string> Lines() const { return Window->List->GetItems().GetList().Strings(); }
  std::vector<std::string> Hosts() const {
    std::vector<std::string> Result;
    for (int32_t I = 0; I < Manager->GetConnectionCount(); ++I) Result.push_back(Manager->GetConnection(I)->GetHost());
    return Result;
  }
  // A point at half the height of the line, 60 to the right of its left edge. Line may lie past
  // the last server, as 7 does in the drag test, to aim at empty space.
  TPoint LinePoint(int32_t Line) const {
    const TRect R = Window->List->ItemClientRect(Line);
    return TPoint{R.Left + 60, (R.Top + R.Bottom) / 2};
  }

  // Declared before Manager so that it is built first and destroyed last: connections are made
  // with the test's threads for the manager's whole life.
  TToolNetworkThreadMaker Maker;
  std::unique_ptr<TNetworkManager> Manager = std::make_unique<TNetworkManager>();
  std::unique_ptr<TToolManager> Tools = std::make_unique<TToolManager>(nullptr);
  // Null until MakeWindow has run.
  TNetworkToolForm* Window = nullptr;

private:
  TNetworkManager* FPreviousManager = nullptr;
};

// The commands that act on the selected server.
void RunToolNetworkCommands(TNetworkToolForm& Window) {
  // The handlers get no sender and have to find their server through the window's selection.
  // Adding is left out, as it needs no selection and would open a dialog.
  Window.ActiveItemClick(nullptr);
  Window.DeleteItemClick(nullptr);
  Window.EditItemClick(nullptr);
  Window.RenameItemClick(nullptr);
  Window.MoveUpItemClick(nullptr);
  Window.MoveDownItemClick(nullptr);
}

TEST(ToolNetworkTexts, ImagesStatusTextsAndTimes) {
  // The image depends on both values, the text on the state alone: the first row is switched off
  // while calculating, so it has the inactive image 79 and still the text "Calculating".
  const struct {
    bool Enabled;
    TNetworkConnectionStatus State;
    int32_t Image;
    const char* Text;
  } States[] = {{false, nsCalculating, 79, "Calculating"},
                {true, nsDisconnected, 103, "Not connected"},
                {true, nsConnecting, 97, "Connecting..."},
                {true, nsConnected, 104, "Connected"},
                {true, nsCalculating, 105, "Calculating"}};
  for (const auto& Case : States) {
    EXPECT_EQ(NetworkButtonImage(Case.Enabled, Case.State), Case.Image) << Case.Text;
    EXPECT_EQ(NetworkStatusText(Case.State), Case.Text);
  }
  // Times count in days, so 1 / 1440 is a minute. 119.9 minutes are cut to 119, which is 1:59, and
  // 1500.5 to 1500, which is 25:00. The rows of 61.0 and 60.0 matter because the subtraction is
  // not exact in floating point: a result a hair below 61 must not be cut to 1:00.
  const TDateTime Now = 46000.5;
  const struct {
    TDateTime ConnectTime;
    const char* Text;
  } Times[] = {
      {Now - 119.9 / 1440, "1:59"},  // minutes are cut
      {0, "0:00"},                   // no connect time
      {Now - 1500.5 / 1440, "25:00"},  // hours go on past a day
      {Now - 0.5 / 1440, "0:00"},
      {Now + 1.0 / 24, "0:00"},  // a clock set back shows no time
      {Now - 61.0 / 1440, "1:01"},  // whole minutes stay whole
      {Now - 60.0 / 1440, "1:00"},
  };
  for (const auto& Case : Times) EXPECT_EQ(NetworkConnectTimeText(Case.ConnectTime, Now), Case.Text) << Case.Text;
}

TEST_F(ToolNetwork, TheStatusOfTheSelectionFollowsItsConnection) {
  AddConnections({"off.local", "down.local", "up.local", "new.local", "busy.local"});
  // Off rather than disconnected: this row must read "Inactive" with time, speed and error left
  // blank, whatever its thread says.
  Manager->GetConnection(0)->SetEnabled(false);
  const TDateTime Now = 46000.5;
  // new.local gets no report, so it keeps the initial state with speed and connect time 0, and its
  // row expects "0.00" and "0:00".
  Thread("down.local").Report(nsDisconnected, "Invalid password.");
  Thread("up.local").Report(nsConnected, "", 1234.567, Now - 119.9 / 1440);
  Thread("busy.local").Report(nsCalculating, "", 0.5, Now - 60.5 / 1440);
  // The indices -1 and 5 lie just outside the five servers and give an all-empty status. Moving up
  // is barred for 0 and moving down for 4. A failed connection shows its error in place of time
  // and speed; 1234.567 is rounded to two decimals, 1234.57.
  const struct {
    int32_t Index;
    bool Valid, Active, Failed, Up, Down;
    const char* Status;
    const char* Time;
    const char* Pixels;
    const char* Error;
  } Cases[] = {
      {-1, false, false, false, false, false, "", "", "", ""},
      {5, false, false, false, false, false, "", "", "", ""},
      {0, true, false, false, false, true, "Inactive", "", "", ""},
      {1, true, true, true, true, true, "Not connected", "", "", "Invalid password."},
      {2, true, true, false, true, true, "Connected", "1:59", "1234.57", ""},
      {3, true, true, false, true, true, "Connecting...", "0:00", "0.00", ""},
      {4, true, true, false, true, false, "Calculating", "1:00", "0.50", ""},
  };
  for (const auto& Case : Cases) {
    const TNetworkToolStatus S = NetworkToolStatus(*Manager, Case.Index, Now);
    SCOPED_TRACE(Case.Index);
    EXPECT_EQ(S.Valid, Case.Valid);
    EXPECT_EQ(S.Active, Case.Active);
    EXPECT_EQ(S.Failed, Case.Failed);
    EXPECT_EQ(S.MoveUpEnabled, Case.Up);
    EXPECT_EQ(S.MoveDownEnabled, Case.Down);
    EXPECT_EQ(S.StatusText, Case.Status);
    EXPECT_EQ(S.TimeText, Case.Time);
    EXPECT_EQ(S.PixelsText, Case.Pixels);
    EXPECT_EQ(S.ErrorText, Case.Error);
  }
}

TEST_F(ToolNetwork, WithNothingSelectedOnlyAddIsOffered) {
  MakeWindow();
  EXPECT_EQ(Window->List->GetItemIndex(), -1);
  for (TMenuItem* Item : {Window->ActiveItem, Window->DeleteItem, Window->MoveUpItem, Window->MoveDownItem,
                          Window->EditItem, Window->RenameItem})
    EXPECT_FALSE(Item->GetEnabled()) << Item->GetName();
  EXPECT_TRUE(Window->AddItem->GetEnabled());
  EXPECT_TRUE(Window->AddButton->GetEnabled());
  EXPECT_FALSE(Window->DeleteButton->GetEnabled());
  EXPECT_FALSE(Window->StatusLabel->GetEnabled());
  EXPECT_EQ(Window->StatusValue->GetCaption(), "");
  EXPECT_EQ(Window->TimeValue->GetCaption(), "");
  // With no enabled server there is nothing to refresh, so the timer is off, though its interval
  // is already set.
  EXPECT_FALSE(Window->Timer->GetEnabled());
  EXPECT_EQ(Window->Timer->GetInterval(), 2500u);
  // Every command is a no-op without a selection.
  RunToolNetworkCommands(*Window);
  EXPECT_EQ(Manager->GetConnectionCount(), 0);
}

TEST_F(ToolNetwork, AddingSelectsTheNewServerAndTheTimerRunsWhileOneIsEnabled) {
  MakeWindow();
  // Plays the user: it fills the fields and accepts, and its result tells the window whether the
  // dialog was confirmed.
  TToolNetworkDialogs Dialogs([](TConnectionForm& Dialog) {
    Dialog.SetHost("render.local");
    Dialog.PasswordInput->SetText("pw");
    return Dialog.Accept();
  });
  Window->AddItemClick(nullptr);
  // The new line and the selection are checked only after the message has been delivered.
  Deliver();
  ASSERT_EQ(Lines(), std::vector<std::string>{"render.local"});
  EXPECT_EQ(Window->List->GetItemIndex(), 0);
  EXPECT_TRUE(Manager->GetConnection(0)->GetKey() == TNetworkKeyState::FromPassword("pw"));
  EXPECT_TRUE(Window->Timer->GetEnabled());
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Connecting...");
  EXPECT_TRUE(Window->ActiveItem->GetChecked());

  // The line's button is the enabled switch.
  int32_t Image = -1;
  bool Down = false;
  // Image and Down start at values the handler must replace, so a call that did nothing would fail
  // the next two checks.
  Window->ListButtonGet(Window->List, 0, 0, Image, Down);
  EXPECT_TRUE(Down);
  EXPECT_EQ(Image, 97);
  // Releasing the button disables the only server, so the image falls to 79 and the timer stops
  // with it.
  Window->ListButtonSet(Window->List, 0, 0, false);
  Deliver();
  Window->ListButtonGet(Window->List, 0, 0, Image, Down);
  EXPECT_FALSE(Down);
  EXPECT_EQ(Image, 79);
  EXPECT_FALSE(Window->Timer->GetEnabled());
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Inactive");
  EXPECT_FALSE(Window->TimeLabel->GetEnabled());
  // An index outside the list leaves the button's values alone.
  Image = 5;
  Window->ListButtonGet(Window->List, 3, 0, Image, Down);
  EXPECT_EQ(Image, 5);

  // The menu command toggles: the server was just switched off, so this click enables it again and
  // restarts the timer.
  Window->ActiveItemClick(nullptr);
  Deliver();
  EXPECT_TRUE(Manager->GetConnection(0)->GetEnabled());
  EXPECT_TRUE(Window->Timer->GetEnabled());
}

TEST_F(ToolNetwork, ANoticeFromAnotherThreadWaitsForThePostedMessage) {
  AddConnections({"render.local"});
  MakeWindow();
  ASSERT_EQ(Window->StatusValue->GetCaption(), "Connecting...");
  // The real clock is needed here, since TimerTimer is given no time and takes its own. The
  // leading :: is needed too, because the variable hides the function of the same name within its
  // own initializer.
  const TDateTime Now = ::Now();
  std::thread Network([&] { Thread("render.local").Report(nsDisconnected, "Connection lost."); });
  // Joining first means the report is complete before the caption is read, so the old caption
  // proves the window is waiting for the message and not merely that the thread was late.
  Network.join();
  // The same caption: only the state changed.
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Connecting...");
  EXPECT_TRUE(Window->TimeValue->GetVisible());
  Deliver();
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Not connected");
  EXPECT_FALSE(Window->TimeValue->GetVisible());
  EXPECT_TRUE(Window->ErrorLabel->GetVisible());
  EXPECT_EQ(Window->ErrorValue->GetCaption(), "Connection lost.");
  int32_t Image = -1;
  bool Down = false;
  Window->ListButtonGet(Window->List, 0, 0, Image, Down);
  EXPECT_EQ(Image, 103);

  // Of the 61 minutes exactly one is past the full hour, so "1:01" holds as long as the test takes
  // less than a minute to get to the check.
  std::thread Again([&] { Thread("render.local").Report(nsCalculating, "", 2500, Now - 61.0 / 1440); });
  Again.join();
  // No Deliver before this: a timer tick alone has to fetch state, time and speed and swap the
  // error for the time again.
  Window->TimerTimer(nullptr);
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Calculating") << "the timer reads the connection";
  EXPECT_EQ(Window->TimeValue->GetCaption(), "1:01");
  EXPECT_EQ(Window->PixelsValue->GetCaption(), "2500.00");
  EXPECT_TRUE(Window->TimeValue->GetVisible());
  EXPECT_FALSE(Window->ErrorValue->GetVisible());
}

TEST_F(ToolNetwork, ReorderingMovesTheSelectionWithTheServer) {
  AddConnections({"a", "b", "c"});
  MakeWindow();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c"}));
  Window->List->SetItemIndex(2);
  // Stands in for the user's click, after which the menu items must match the new selection: c is
  // last, so moving down is disabled.
  Window->ListClick(nullptr);
  EXPECT_FALSE(Window->MoveDownItem->GetEnabled());
  Window->MoveDownItemClick(nullptr);
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"a", "b", "c"})) << "the last one goes no further";
  // From here c goes from index 2 to 1 and 0 and back to 1, and the selection has to follow it, or
  // the next command would move another server. The list is checked without Deliver, so a move
  // must show before a posted message arrives.
  Window->MoveUpItemClick(nullptr);
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(Window->List->GetItemIndex(), 1);
  EXPECT_TRUE(Window->MoveDownItem->GetEnabled());
  Window->MoveUpItemClick(nullptr);
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_FALSE(Window->MoveUpItem->GetEnabled());
  Window->MoveDownItemClick(nullptr);
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(Window->List->GetItemIndex(), 1);
}

TEST_F(ToolNetwork, DragsMoveOntoAnotherServerAndDeleteOnTheButton) {
  AddConnections({"a", "b", "c"});
  MakeWindow();
  Window->List->SetItemIndex(0);
  TDragObject* Started = nullptr;
  Window->ListStartDrag(Window->List, Started);
  // ListStartDrag hands out a new object through Started. No real drag runs here to free it, so
  // the test takes ownership.
  std::unique_ptr<TDragObject> Own(Started);
  ASSERT_NE(dynamic_cast<TNetworkDragObject*>(Own.get()), nullptr);
  // A drag of another list (the browser's, the layers') is no server.
  TEditListBox Other(nullptr);
  TEditListDragObject Foreign(&Other);
  // In order: a server dropped onto itself, onto another server, a drag from another list, and a
  // point below the last line. Only the second is accepted.
  const struct {
    TObject* Source;
    int32_t Line;
    bool Accept;
  } Cases[] = {{Own.get(), 0, false}, {Own.get(), 2, true}, {&Foreign, 2, false}, {Own.get(), 7, false}};
  for (const auto& Case : Cases) {
    // Preset to the opposite of what is expected, so the handler has to write the answer itself;
    // the loop for the button below does the same.
    bool Accept = !Case.Accept;
    const TPoint P = LinePoint(Case.Line);
    Window->ListDragOver(Window->List, Case.Source, P.X, P.Y, dsDragMove, Accept);
    EXPECT_EQ(Accept, Case.Accept) << Case.Line;
  }
  for (TObject* Source : {static_cast<TObject*>(&Foreign), static_cast<TObject*>(Own.get())}) {
    bool Accept = Source == &Foreign;
    Window->DeleteButtonDragOver(Window->DeleteButton, Source, 2, 2, dsDragMove, Accept);
    EXPECT_EQ(Accept, Source != &Foreign);
  }
  const TPoint P = LinePoint(2);
  // The dragged server takes the index of the line it is dropped on: a goes from 0 to 2 and lands
  // behind c, not in front of it.
  Window->ListDragDrop(Window->List, Own.get(), P.X, P.Y);
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(Window->List->GetItemIndex(), 2);
  // The drag object was started on a, but the selection is now c, and c is what the button
  // deletes. Index 1 then still exists and holds a, so the selection keeps its number.
  Window->List->SetItemIndex(1);
  Window->DeleteButtonDragDrop(Window->DeleteButton, Own.get(), 2, 2);
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(Window->List->GetItemIndex(), 1) << "the selection stays within the lines";
}

TEST_F(ToolNetwork, RenamingAndEditingChangeOnlyTheSelectedServer) {
  AddConnections({"a", "render.local"});
  MakeWindow();
  Window->List->SetItemIndex(1);
  std::string Text = "Render box";
  Window->ListEdited(Window->List, Text);
  Deliver();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "Render box"}));

  std::vector<std::string> Captions;
  std::string PasswordShown = "?";
  std::string Typed;
  // Typed is read anew each time a dialog opens, so setting it before a click decides what the
  // user enters. The word "cancel" leaves before a field is changed.
  TToolNetworkDialogs Dialogs([&](TConnectionForm& Dialog) {
    Captions.push_back(Dialog.GetCaption());
    PasswordShown = Dialog.PasswordInput->GetText();
    if (Typed == "cancel") return false;
    Dialog.PasswordInput->SetText(Typed);
    Dialog.SetPort(9000);
    return Dialog.Accept();
  });
  // A copy by value, so it still holds the old key after the edit has been applied.
  const TNetworkKeyState Before = Manager->GetConnection(1)->GetKey();
  Typed = "";
  Window->EditItemClick(nullptr);
  EXPECT_EQ(PasswordShown, "") << "the dialog never shows a stored password";
  EXPECT_EQ(Manager->GetConnection(1)->GetPort(), 9000);
  EXPECT_TRUE(Manager->GetConnection(1)->GetKey() == Before) << "an empty field keeps the key";
  Typed = "new secret";
  Window->EditItemClick(nullptr);
  EXPECT_TRUE(Manager->GetConnection(1)->GetKey() == TNetworkKeyState::FromPassword("new secret"));
  // This server was never renamed, so its dialog has the plain caption "Edit Connection" without a
  // name in quotes.
  Window->List->SetItemIndex(0);
  Typed = "cancel";
  Window->EditItemClick(nullptr);
  EXPECT_EQ(Manager->GetConnection(0)->GetPort(), 8691);
  EXPECT_EQ(Captions, (std::vector<std::string>{"Edit Connection 'Render box'", "Edit Connection 'Render box'",
                                                "Edit Connection"}));
}

TEST_F(ToolNetwork, AServerDeletedElsewhereLeavesEveryCommandANoOp) {
  AddConnections({"a", "b", "c"});
  MakeWindow();
  Window->List->SetItemIndex(2);
  Window->ListClick(nullptr);
  // Deleted through the manager and not the window, so the selection stays at 2 while the manager
  // only has 0 and 1. Each handler has to check the index against the manager before using it.
  Manager->DeleteConnection(2);
  // The notice has not been delivered: the list still shows the server.
  ASSERT_EQ(Lines().size(), 3u);
  int32_t Dialogs = 0;
  // Counts a dialog and accepts it, so a command that wrongly opened one would show up in the
  // count.
  TToolNetworkDialogs Runner([&](TConnectionForm&) { return ++Dialogs > 0; });
  RunToolNetworkCommands(*Window);
  Window->ListClick(nullptr);
  std::string Text = "renamed";
  Window->ListEdited(Window->List, Text);
  bool Down = false;
  int32_t Image = -1;
  // Switching off the vanished line must not reach a neighbour, hence the check below that both
  // remaining servers are still enabled.
  Window->ListButtonSet(Window->List, 2, 0, false);
  Window->ListButtonGet(Window->List, 2, 0, Image, Down);
  EXPECT_EQ(Dialogs, 0);
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(Manager->GetConnection(0)->GetEnabled() && Manager->GetConnection(1)->GetEnabled());
  EXPECT_EQ(Window->StatusValue->GetCaption(), "");
  Deliver();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b"}));
  // Index 2 is gone once the list is rebuilt, so the selection falls back to the last line, 1.
  EXPECT_EQ(Window->List->GetItemIndex(), 1);
}

// The real path: the window's dialog adds a server, the manager's thread
// connects over TCP to a render server that asks for a password, and the
// window shows what the thread reports.
class ToolNetworkServer : public testing::Test, public TUiShellTestBase {
protected:
  ToolNetworkServer() {
    // Both servers share one password, so a key made from it for the first can answer the second
    // as well.
    for (TTestServer* Server : {&First, &Second}) {
      Server->Settings->PasswordRequired = true;
      Server->Settings->SetPassword("secret");
    }
    FPreviousManager = SetNetworkManager(Manager.get());
    // A failed login waits for the test instead of trying again at once.
    TNetworkTiming Timing = GetNetworkTiming();
    // Only these three values differ from the timing in force. They are set in the constructor,
    // before a connection is started, and the old set is kept for the destructor.
    Timing.ReadTimeout = NetTestTimeout;
    Timing.ConnectDelay = 0;
    Timing.ReconnectDelay = 600000;
    FPreviousTiming = SetNetworkTiming(Timing);
  }
  ~ToolNetworkServer() override {
    Tools.reset();
    SetNetworkManager(FPreviousManager);
    Manager.reset();
    // Destroying the manager may leave its threads still winding down. Waiting until the count is
    // 0 keeps them from running on into the restored timing or the next test. The servers are
    // members and so are still alive at this point.
    EXPECT_TRUE(NetWaitUntil([] { return GetNetworkThreadCount() == 0; }));
    SetNetworkTiming(FPreviousTiming);
  }

  // Waits until the connection reports State, then lets the window hear of
  // it.
  bool WaitFor(TNetworkConnectionStatus State) {
    // Polls the connection, not the window. The message is then delivered even after a timeout, so
    // the window is up to date when the caller's checks run.
    const bool Reached = NetWaitUntil([&] { return Manager->GetConnection(0)->GetState() == State; });
    TMessage Message{NetworkChangedMessage, 0, 0, 0};
    Window->WndProc(Message);
    return Reached;
  }

  TTestServer First;
  TTestServer Second;
  std::unique_ptr<TNetworkManager> Manager = std::make_unique<TNetworkManager>();
  std::unique_ptr<TToolManager> Tools = std::make_unique<TToolManager>(nullptr);
  TNetworkToolForm* Window = nullptr;

private:
  TNetworkManager* FPreviousManager = nullptr;
  TNetworkTiming FPreviousTiming;
};

TEST_F(ToolNetworkServer, APasswordTypedOnceServesEveryLaterLogin) {
  ASSERT_TRUE(First.IsOpen() && Second.IsOpen());
  Window = dynamic_cast<TNetworkToolForm*>(Tools->RegisterTool<TNetworkToolForm>()->GetForm());
  // Port and Password are captured by reference: changing them between clicks decides what the
  // next dialog enters.
  int32_t Port = First.GetPort();
  std::string Password = "secret";
  TToolNetworkDialogs Dialogs([&](TConnectionForm& Dialog) {
    Dialog.SetHost("127.0.0.1");
    Dialog.SetPort(Port);
    Dialog.PasswordInput->SetText(Password);
    return Dialog.Accept();
  });
  Window->AddItemClick(nullptr);
  ASSERT_TRUE(WaitFor(nsConnected));
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Connected");
  EXPECT_EQ(Window->TimeValue->GetCaption(), "0:00");
  // The port is part of this caption, while the servers on port 8691 in the tests above are listed
  // by host alone.
  EXPECT_EQ(Window->List->GetItems()[0], "127.0.0.1 : " + std::to_string(Port));

  // Another server, the password left empty: the kept key answers its
  // challenge.
  Port = Second.GetPort();
  Password = "";
  Window->EditItemClick(nullptr);
  // The server's log is waited for first, because the connection may still report nsConnected from
  // the first server, and WaitFor alone could pass on that old state.
  EXPECT_TRUE(Second.WaitForLine("Connected.")) << "the second server's log";
  ASSERT_TRUE(WaitFor(nsConnected));
  EXPECT_EQ(Window->List->GetItems()[0], "127.0.0.1 : " + std::to_string(Port)) << "the caption follows";

  // A wrong password replaces the key, and the server refuses it.
  Port = First.GetPort();
  Password = "wrong";
  Window->EditItemClick(nullptr);
  // The text is awaited before the state, since nsDisconnected by itself does not say that the
  // login was refused. The long reconnect delay keeps both in place while the window is checked.
  ASSERT_TRUE(NetWaitUntil([&] { return Manager->GetConnection(0)->GetStatusText() == "Invalid password."; }));
  ASSERT_TRUE(WaitFor(nsDisconnected));
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Not connected");
  EXPECT_TRUE(Window->ErrorValue->GetVisible());
  EXPECT_EQ(Window->ErrorValue->GetCaption(), "Invalid password.");
  EXPECT_FALSE(Window->TimeValue->GetVisible());
}

}  // namespace
