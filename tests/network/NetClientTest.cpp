// The list of render servers: names, captions, settings and listeners.
#include <gtest/gtest.h>

#include <string>

#include "general/GenSetup.h"
#include "network/NetClient.h"
#include "tests/network/NetTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

const char* const AppId = "com.korvexalinth.netclient.1";

class NetClient : public testing::Test {
  TShortNetworkTiming Timing;

public:
  void Changed(TObject*) { ++Notified; }

protected:
  void SetUp() override { SetConfigManager(MakeConfigManager<TConfigManager>(std::string(AppId) + "/")); }
  void TearDown() override {
    // Threads of enabled connections end by themselves once stopped.
    EXPECT_TRUE(NetWaitUntil([] { return GetNetworkThreadCount() == 0; }));
    SetConfigManager(nullptr);
  }

  nlohmann::json Stored() { return Home.ReadJson(AppId)["Network"]; }

  TTempConfigHome Home;
  int32_t Notified = 0;
};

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

  Named.SetServer("alpha", 8000, Key);
  EXPECT_EQ(Changes, 0) << "nothing changed";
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
    Manager.GetConnection(0)->SetEnabled(false);
    Manager.AddConnection("127.0.0.2", 8691, TNetworkKeyState::FromPassword("secret two"));
    Manager.GetConnection(1)->SetEnabled(false);
    Manager.GetConnection(1)->SetCaption("Second");
    EXPECT_GE(Notified, 5);
    Manager.MoveConnection(1, 0);
    Manager.RemoveListener(TNotifyEvent(this, &NetClient::Changed));
  }
  const nlohmann::json Network = Stored();
  const std::string Text = Network.dump();
  EXPECT_EQ(Text.find("secret"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Password"), std::string::npos) << Text;
  // Reordering was written at once.
  EXPECT_EQ(Network["Connection_000"]["Caption"], "Second");
  EXPECT_EQ(Network["Connection_001"]["Host"], "127.0.0.1");
  EXPECT_EQ(Network["Connection_001"]["Port"], 1);

  TNetworkManager Again;
  ASSERT_EQ(Again.GetConnectionCount(), 2);
  EXPECT_EQ(Again.GetConnection(0)->GetHost(), "127.0.0.2");
  EXPECT_TRUE(Again.GetConnection(0)->GetKey() == TNetworkKeyState::FromPassword("secret two"));
  EXPECT_EQ(Again.GetConnection(1)->GetCaption(), "127.0.0.1 : 1");
  EXPECT_FALSE(Again.GetConnection(1)->GetEnabled());
}

TEST_F(NetClient, AStoredPasswordIsConvertedAndDroppedAtTheNextWrite) {
  Home.WriteText(AppId, R"({"Network": {"Connection": {"Host": "old.host", "Password": "hunter2", "Port": 8691,
                    "Caption": "Old", "Enabled": 0}}})");
  TNetworkManager Manager;
  ASSERT_EQ(Manager.GetConnectionCount(), 1);
  TClientConnection* Connection = Manager.GetConnection(0);
  EXPECT_TRUE(Connection->GetKey() == TNetworkKeyState::FromPassword("hunter2"));
  EXPECT_EQ(Connection->GetCaption(), "Old");
  Connection->SetCaption("Renamed");
  const std::string Text = Stored().dump();
  EXPECT_EQ(Text.find("hunter2"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Password"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Renamed"), std::string::npos) << Text;
}

TEST_F(NetClient, TheThreadFollowsEnabledAndTheServer) {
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
    Connection->SetServer("127.0.0.1", Second.GetPort(), Key);
    EXPECT_GT(Notified, Before);
    EXPECT_TRUE(Peer->ClosedByClient()) << "the old thread let its server go";
  }
  {
    std::unique_ptr<TPeerConnection> Peer = Second.AcceptAndGreet();
    ASSERT_NE(Peer, nullptr);
    EXPECT_TRUE(NetWaitUntil([&] { return Connection->GetState() == nsConnected; }));
    Connection->SetEnabled(false);
    EXPECT_FALSE(Connection->HasThread());
    EXPECT_EQ(Connection->GetState(), nsDisconnected);
    EXPECT_EQ(Connection->GetStatusText(), "");
    EXPECT_TRUE(Peer->ClosedByClient());
  }
  Manager.RemoveListener(TNotifyEvent(this, &NetClient::Changed));
}

}  // namespace
