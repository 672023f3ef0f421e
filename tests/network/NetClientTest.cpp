// The list of render servers: names, captions, settings and listeners.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "general/GenSetup.h"
#include "network/NetClient.h"
#include "tests/network/NetTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// Runs TClientConnection and TNetworkManager against a temporary configuration home and scripted
// servers on the loopback. A test writes JSON under "Network" or starts with nothing, a new
// manager reads it, changes made through the manager are written back, and Stored() reads the file
// again to check them. The configuration manager has to be set before a TNetworkManager is made.
// It is cleared only when no network thread is left, because disabling or destroying a connection
// does not wait for its thread.
const char* const AppId = "com.korvexalinth.netclient.1";

class NetClient : public testing::Test {
  TShortNetworkTiming Timing;

public:
  // Public because the tests, being derived classes, could not form &NetClient::Changed from a
  // protected member.
  void Changed(TObject*) { ++Notified; }

protected:
  // Home is a member, so the temporary configuration home exists before this runs.
  void SetUp() override { SetConfigManager(MakeConfigManager<TConfigManager>(std::string(AppId) + "/")); }
  void TearDown() override {
    // Threads of enabled connections end by themselves once stopped.
    EXPECT_TRUE(NetWaitUntil([] { return GetNetworkThreadCount() == 0; }));
    SetConfigManager(nullptr);
  }

  // Reads the file anew at each call, so a test sees what was really written and not what a
  // manager holds in memory.
  nlohmann::json Stored() { return Home.ReadJson(AppId)["Network"]; }

  TTempConfigHome Home;
  int32_t Notified = 0;
};

// The caption is compared with the same text, because a connection that was given no caption shows
// its display name: port 8691 gives "render.local", port 8000 gives "render.local : 8000".
TEST_F(NetClient, DisplayNameShowsThePortUnlessItIsTheDefault) {
  struct TCase {
    const char* Host;
    int32_t Port;
    const char* Name;
  } Cases[] = {{"render.local", 8691, "render.local"}, {"render.local", 8000, "render.local : 8000"},
               {"10.0.0.2", 1, "10.0.0.2 : 1"}};
  for (const TCase& Case : Cases) {
    TClientConnection Connection(Case.Host, Case.Port, TNetworkKeyState::FromPassword(""));
    EXPECT_EQ(Connection.GetDisplayName(), Case.Name);
    EXPECT_EQ(Connection.GetCaption(), Case.Name);
  }
}

TEST_F(NetClient, AHostChangeRenamesOnlyACaptionThatWasNeverTyped) {
  const TNetworkKeyState Key = TNetworkKeyState::FromPassword("pw");
  TClientConnection Named("alpha", 8000, Key);
  TClientConnection Typed("alpha", 8000, Key);
  Typed.SetCaption("Big machine");
  int32_t Changes = 0;
  struct TCounter {
    int32_t& Count;
    void Changed(TObject*) { ++Count; }
  } Counter{Changes};
  Named.OnChange = TNotifyEvent(&Counter, &TCounter::Changed);

  // Setting the values already in place must not notify, or listeners would react to edits that
  // changed nothing.
  Named.SetServer("alpha", 8000, Key);
  EXPECT_EQ(Changes, 0) << "nothing changed";
  // Host and port change together but count as one change. The caption goes from "alpha : 8000" to
  // "beta", since 8691 is not shown.
  Named.SetServer("beta", 8691, Key);
  Typed.SetServer("beta", 8691, Key);
  EXPECT_EQ(Named.GetCaption(), "beta");
  EXPECT_EQ(Typed.GetCaption(), "Big machine");
  EXPECT_EQ(Changes, 1);
  // A disabled connection runs no thread and reads as disconnected.
  EXPECT_FALSE(Named.HasThread());
  EXPECT_EQ(Named.GetState(), nsDisconnected);
  EXPECT_EQ(Named.GetStatusText(), "");
}

TEST_F(NetClient, SettingsHoldTheKeyAndNoPassword) {
  {
    TNetworkManager Manager;
    Manager.AddListener(TNotifyEvent(this, &NetClient::Changed));
    Manager.AddConnection("127.0.0.1", 1, TNetworkKeyState::FromPassword("secret one"));
    // Disabled right after being added, so no thread keeps trying an address where the test runs
    // no server.
    Manager.GetConnection(0)->SetEnabled(false);
    Manager.AddConnection("127.0.0.2", 8691, TNetworkKeyState::FromPassword("secret two"));
    Manager.GetConnection(1)->SetEnabled(false);
    Manager.GetConnection(1)->SetCaption("Second");
    // Five edits so far: two additions, two disablings and one caption. It is a lower bound
    // because status changes of the briefly running threads may notify as well.
    EXPECT_GE(Notified, 5);
    Manager.MoveConnection(1, 0);
    Manager.RemoveListener(TNotifyEvent(this, &NetClient::Changed));
  }
  const nlohmann::json Network = Stored();
  const std::string Text = Network.dump();
  // The lower-case "secret" occurs in both passwords but not in the caption "Second", so a match
  // can only come from a leaked password.
  EXPECT_EQ(Text.find("secret"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Password"), std::string::npos) << Text;
  // Reordering was written at once.
  EXPECT_EQ(Network["Connection_000"]["Caption"], "Second");
  EXPECT_EQ(Network["Connection_001"]["Host"], "127.0.0.1");
  EXPECT_EQ(Network["Connection_001"]["Port"], 1);

  // A second manager has nothing but the file to go by, so this checks reading. The keys compare
  // equal because the same password gives the same key state.
  TNetworkManager Again;
  ASSERT_EQ(Again.GetConnectionCount(), 2);
  EXPECT_EQ(Again.GetConnection(0)->GetHost(), "127.0.0.2");
  EXPECT_TRUE(Again.GetConnection(0)->GetKey() == TNetworkKeyState::FromPassword("secret two"));
  EXPECT_EQ(Again.GetConnection(1)->GetCaption(), "127.0.0.1 : 1");
  EXPECT_FALSE(Again.GetConnection(1)->GetEnabled());
}

TEST_F(NetClient, AStoredPasswordIsConvertedAndDroppedAtTheNextWrite) {
  // A section named "Connection" without a number is accepted too. Enabled is 0, so no thread
  // tries to reach old.host.
  Home.WriteText(AppId, R"({"Network": {"Connection": {"Host": "old.host", "Password": "hunter2", "Port": 8691,
                    "Caption": "Old", "Enabled": 0}}})");
  TNetworkManager Manager;
  ASSERT_EQ(Manager.GetConnectionCount(), 1);
  TClientConnection* Connection = Manager.GetConnection(0);
  EXPECT_TRUE(Connection->GetKey() == TNetworkKeyState::FromPassword("hunter2"));
  EXPECT_EQ(Connection->GetCaption(), "Old");
  // Any change that makes the manager write would do; loading alone converts the password only in
  // memory.
  Connection->SetCaption("Renamed");
  const std::string Text = Stored().dump();
  EXPECT_EQ(Text.find("hunter2"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Password"), std::string::npos) << Text;
  // Shows that the connection was written; the two checks above would also pass on an empty
  // section.
  EXPECT_NE(Text.find("Renamed"), std::string::npos) << Text;
}

TEST_F(NetClient, TheThreadFollowsEnabledAndTheServer) {
  // Both servers are declared before the manager, so they outlive it and its connection.
  TScriptedServer First;
  TScriptedServer Second;
  TNetworkManager Manager;
  Manager.AddListener(TNotifyEvent(this, &NetClient::Changed));
  const TNetworkKeyState Key = TNetworkKeyState::FromPassword("");
  Manager.AddConnection("127.0.0.1", First.GetPort(), Key);
  TClientConnection* Connection = Manager.GetConnection(0);
  {
    std::unique_ptr<TPeerConnection> Peer = First.AcceptAndGreet();
    ASSERT_NE(Peer, nullptr);
    EXPECT_TRUE(NetWaitUntil([&] { return Connection->GetState() == nsConnected; }));
    // Status changes reach the listeners too.
    const int32_t Before = Notified;
    // The connection is enabled, so a new port replaces its thread: the old peer is closed and the
    // second server gets the next connection.
    Connection->SetServer("127.0.0.1", Second.GetPort(), Key);
    EXPECT_GT(Notified, Before);
    EXPECT_TRUE(Peer->ClosedByClient()) << "the old thread let its server go";
  }
  {
    std::unique_ptr<TPeerConnection> Peer = Second.AcceptAndGreet();
    ASSERT_NE(Peer, nullptr);
    EXPECT_TRUE(NetWaitUntil([&] { return Connection->GetState() == nsConnected; }));
    Connection->SetEnabled(false);
    // Holds at once, without polling: the connection gives up its thread immediately, and TearDown
    // waits for the thread itself to end.
    EXPECT_FALSE(Connection->HasThread());
    EXPECT_EQ(Connection->GetState(), nsDisconnected);
    EXPECT_EQ(Connection->GetStatusText(), "");
    EXPECT_TRUE(Peer->ClosedByClient());
  }
  Manager.RemoveListener(TNotifyEvent(this, &NetClient::Changed));
}

// The receive bounds of the client's threads come from the "Network"
// settings beside the list, and are written back with it.
TEST_F(NetClient, ReceiveLimitsComeFromTheSettings) {
  TTestClientReceive Saved;
  Home.WriteText(AppId, R"({"Network": {"ReceiveBudget": 64, "MessageDeadline": 30, "MinTransferRate": 0}})");
  {
    TNetworkManager Manager;
    // The budget is stored in MiB and the deadline in seconds, so 64 becomes 67108864 bytes and 30
    // becomes 30000 ms. A stored rate of 0 stays 0 and does not fall back to the default.
    EXPECT_EQ(GetClientReceiveBudget().GetLimit(), 64 * 1024 * 1024);
    EXPECT_EQ(GetClientReceiveLimits().MessageDeadline, 30000);
    EXPECT_EQ(GetClientReceiveLimits().MinTransferRate, 0);
    // Editing the list makes the manager write the section, with the three limits beside the
    // connection.
    Manager.AddConnection("127.0.0.1", 1, TNetworkKeyState::FromPassword(""));
    Manager.GetConnection(0)->SetEnabled(false);
  }
  EXPECT_EQ(Stored()["ReceiveBudget"], 64);
  EXPECT_EQ(Stored()["MessageDeadline"], 30);
  EXPECT_EQ(Stored()["MinTransferRate"], 0);
  Home.WriteText(AppId, R"({"Network": {}})");
  TNetworkManager Defaults;
  EXPECT_EQ(GetClientReceiveBudget().GetLimit(), 512 * 1024 * 1024);
  EXPECT_EQ(GetClientReceiveLimits().MessageDeadline, 60000);
  EXPECT_EQ(GetClientReceiveLimits().MinTransferRate, 64 * 1024);
}

// A hostile server's replies bind the client as the server's requests bind
// the server: a reply declaring 256 MiB takes a 4 KiB buffer, a trickle is
// cut at the deadline ("Connection lost."), and a reply that would pass the
// client's budget is refused ("Internal server error."); the budget gets
// everything back.
class NetClientHostileServer : public NetClient {
protected:
  void SetUp() override {
    NetClient::SetUp();
    // One attempt per test: the thread waits long after a failure.
    TNetworkTiming Timing = GetNetworkTiming();
    // A second attempt would replace the state and status text that Connect() waits for and
    // returns.
    Timing.ReconnectDelay = NetTestTimeout;
    SetNetworkTiming(Timing);
  }

  // With Settings as the stored "Network" key (no connections): the
  // server's answer to "CONN", then the text the connection shows.
  std::string Connect(const std::string& Settings, const std::function<void(TPeerConnection&)>& Answer) {
    // Written before the manager is made, because the limits are read in its constructor.
    Home.WriteText(AppId, R"({"Network": )" + Settings + "}");
    TScriptedServer Server;
    TNetworkManager Manager;
    Manager.AddConnection("127.0.0.1", Server.GetPort(), TNetworkKeyState::FromPassword(""));
    TClientConnection* Connection = Manager.GetConnection(0);
    std::unique_ptr<TPeerConnection> Peer = Server.Accept();
    // ASSERT_NE needs a function returning void. This text matches no expected status, so the
    // caller's comparison fails instead.
    if (Peer == nullptr) return "no connection";
    Peer->Expect(nmConnect);
    Answer(*Peer);
    // Peer is still open here unless Answer closed it, so the disconnect is the client's own
    // decision.
    EXPECT_TRUE(NetWaitUntil([&] { return Connection->GetState() == nsDisconnected; }));
    return Connection->GetStatusText();
  }
  // Polls because the client's thread takes and returns the bytes at its own pace.
  static bool ClientBudgetHolds(int64_t Bytes) {
    return NetWaitUntil([&] { return GetClientReceiveBudget().GetUsed() == Bytes; });
  }
};

TEST_F(NetClientHostileServer, ATrickledReplyIsCutAtTheDeadline) {
  TTestNetworkClock Clock;
  TTestClientReceive Saved;
  // The budget is shared by the whole process, so the checks are relative to what is in use now.
  const int64_t Before = GetClientReceiveBudget().GetUsed();
  // The defaults: 60 s, 64 KiB/s.
  EXPECT_EQ(Connect("{}", [&](TPeerConnection& Peer) {
              // The length bytes are 0x10000000, 256 MiB, which is below the default budget of 512
              // MiB and so not refused at once. The explicit count of 4 keeps the zero bytes in
              // the string.
              Peer.Write(std::string("GOOD") + std::string("\x00\x00\x00\x10", 4) + "ten bytes.");
              // Waiting for the buffer makes sure the client has begun the reply before the clock
              // jumps 61 s, past the 60 s deadline.
              EXPECT_TRUE(ClientBudgetHolds(Before + 4096));
              Clock.Advance(61000);
            }),
            "Connection lost.");
  EXPECT_TRUE(ClientBudgetHolds(Before));
}

TEST_F(NetClientHostileServer, AReplyBeyondTheBudgetIsRefused) {
  TTestClientReceive Saved;
  const std::string OneMiB = R"({"ReceiveBudget": 1})";
  const int64_t Before = GetClientReceiveBudget().GetUsed();
  // Longer than the whole budget: refused at once.
  EXPECT_EQ(Connect(OneMiB, [](TPeerConnection& Peer) {
              // One byte more than the budget of 1048576; no content has to follow.
              const int32_t Length = 1024 * 1024 + 1;
              Peer.Write("GOOD" + std::string(reinterpret_cast<const char*>(&Length), 4));
            }),
            "Internal server error.");
  EXPECT_TRUE(ClientBudgetHolds(Before));
  // Within the limit alone, not beside what others hold (all but 24 KiB):
  // refused when its buffer would grow from 8 KiB to 16 KiB.
  TNetworkBudgetHold Others(&GetClientReceiveBudget());
  ASSERT_TRUE(Others.Grow(1000 * 1024 - Before));
  EXPECT_EQ(Connect(OneMiB, [](TPeerConnection& Peer) {
              const int32_t Length = 48 * 1024;
              // 48 KiB passes the check of the length alone. The 20000 bytes sent do not fit in 8
              // KiB, so the buffer has to grow while the other holder keeps its share.
              Peer.Write("GOOD" + std::string(reinterpret_cast<const char*>(&Length), 4) + std::string(20000, 'g'));
            }),
            "Internal server error.");
  // The held bytes count as used, so they must go back before the budget can return to its
  // starting value.
  Others.Reset();
  EXPECT_TRUE(ClientBudgetHolds(Before));
}

}  // namespace
