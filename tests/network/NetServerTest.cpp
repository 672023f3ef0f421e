// The server half of the render protocol against raw clients: the states
// of a connection, the checks of a client, the limits that keep a hostile
// client from harming the server, and the log lines.

#include "network/NetServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "general/GenSetup.h"
#include "tests/network/NetServerTestSupport.h"
#include "tests/platform/tcp/TcpTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// Plays the client's side of the protocol and checks the server's replies, log lines and
// connection list. The tests of whole sessions start a TTestServer, which answers off the test's
// own thread, so what the server does after a reply is awaited with NetWaitUntil. Two tests go
// below that: one gives a TServerConnection a made-up peer address, the other fills a
// TServerManager by hand. Limits, clock and configuration manager are global, so each is set
// before the clients that depend on it connect and put back afterwards.
class NetServer : public testing::Test {
protected:
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.netserver.1/"));
    // The version clients are compared with: NetConnect sends 2 by default, and in StateTable a
    // client of version 1 still connects while one of version 3 gets "FAIL 2".
    GetConfigManager()->SetMajorVersion(2);
  }
  void TearDown() override { SetConfigManager(nullptr); }

  // Members are constructed before SetUp and destroyed after TearDown, so the configuration
  // manager is made and dropped while both are in force.
  TTempConfigHome Home;
  TShortNetworkTiming Timing;
};

std::string Keep() { return NetMessage("KEEP", {}); }

// The cases sit on the edges of the ranges: 172.16 to 172.31 is private but 172.15 and 172.32 are
// not, and febf:: is the last link-local prefix before fec0::. An IPv4 address mapped into IPv6 is
// judged by its IPv4 part. Text that is no full address, such as "localhost" or "1.2.3", counts as
// public.
TEST(NetServerPeers, PrivateAndLoopbackAddresses) {
  struct TCase {
    const char* IP;
    bool Private;
  };
  const TCase Cases[] = {
      {"127.0.0.1", true},        {"127.255.1.2", true},   {"10.0.0.1", true},      {"172.16.0.1", true},
      {"172.31.255.255", true},   {"172.32.0.1", false},   {"172.15.0.1", false},   {"192.168.4.5", true},
      {"192.169.0.1", false},     {"169.254.3.4", true},   {"8.8.8.8", false},      {"::1", true},
      {"fe80::1", true},          {"febf::1", true},       {"fec0::1", false},      {"fc00::1", true},
      {"fd12:3456::1", true},     {"2001:db8::1", false},  {"::ffff:10.0.0.1", true}, {"::ffff:8.8.8.8", false},
      {"::", false},              {"", false},             {"localhost", false},    {"1.2.3", false},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(IsPrivatePeerAddress(Case.IP), Case.Private) << Case.IP;
}

// A line break in a host name would otherwise start a log line of its own. Control bytes, 0x7F
// included, become \x and two uppercase hex digits; bytes from 0x80 up, as in UTF-8 letters, pass
// unchanged.
TEST(NetServerPeers, LogTextEscapesControlCharacters) {
  EXPECT_EQ(EscapeLogText("host\r\nname\x7f\x01."), "host\\x0D\\x0Aname\\x7F\\x01.");
  EXPECT_EQ(EscapeLogText("h\xc3\xa9te"), "h\xc3\xa9te");
}

// Each script runs on a fresh connection: what the client sends and what
// the server answers.
TEST_F(NetServer, StateTable) {
  struct TStep {
    std::string Send;
    std::string Reply;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    bool Password = false;
    bool Filter = false;
  };
  // Sixteen zero bytes stand where the response belongs, which makes a complete AUTH of 24 bytes.
  // It is refused with "FAIL 1" when no challenge is open and with "FAIL 4" as a wrong response.
  const std::string Auth = NetMessage("AUTH", {0, 0, 0, 0});
  // 30 bytes declared: the first 24 are one message, the last six start the
  // next one, a "KEEP" whose length ends in the bytes written after it.
  const std::string Cut = NetMessage("XXXX", {1, 2, 3, 4}, "KEEP\x08", 30) + std::string(1, '\0');
  // A refused request leaves the connection usable, which is why many scripts end in a "GOOD";
  // only the wrong password and the excessive length end in "closed". In "cut to 24 bytes" the
  // second step adds two zero bytes, so the leftover length reads 08 00 00 00, or 8 in
  // little-endian order, and the "KEEP" is complete.
  const TCase Cases[] = {
      {"second CONN", {{NetConnect(), "GOOD"}, {NetConnect(), "FAIL 1"}}},
      {"AUTH without RQAU", {{Auth, "FAIL 1"}, {NetConnect(), "GOOD"}, {Auth, "FAIL 1"}}},
      {"requests before CONN", {{NetMessage("RQST", {0}), "FAIL 1"}, {NetMessage("STOP", {}), "FAIL 1"},
                                {NetMessage("CALC", {}), "FAIL 1"}, {Keep(), "GOOD"}}},
      {"requests before PARM", {{NetConnect(), "GOOD"}, {NetMessage("RQST", {-1}), "FAIL 1"},
                                {NetMessage("RQST", {0}), "FAIL 1"}, {NetMessage("STOP", {}), "FAIL 1"},
                                {NetMessage("CALC", {}), "FAIL 1"}, {Keep(), "GOOD"}}},
      {"protocol 9", {{NetConnect(2, 9), "FAIL 2"}, {NetConnect(2, 8), "GOOD"}}},
      {"newer client", {{NetConnect(3), "FAIL 2"}, {NetConnect(1), "GOOD"}}},
      {"other identifier", {{NetConnect(2, 8, "KXCLIENX"), "FAIL 2"}}},
      {"not a request", {{NetMessage("GOOD", {}), "FAIL 1"}, {NetMessage("ZZZZ", {7}), "FAIL 1"}, {Keep(), "GOOD"}}},
      {"short CONN", {{NetMessage("CONN", {0, 0, 2}), "FAIL 1"}, {NetConnect(), "GOOD"}}},
      {"short messages after CONN",
       {{NetConnect(), "GOOD"}, {NetMessage("PARM", {1, 0, 0, 0, 0, 4, 4, 0, 0}), "FAIL 1"},
        {NetMessage("RQST", {}), "FAIL 1"}, {NetMessage("AUTH", {1}), "FAIL 1"}, {Keep(), "GOOD"}}},
      {"cut to 24 bytes", {{Cut, "FAIL 1"}, {std::string(2, '\0'), "GOOD"}}},
      {"wrong password", {{NetConnect(), "RQAU"}, {Auth, "FAIL 4"}, {"", "closed"}}, true},
      {"filter with no address", {{NetConnect(), "FAIL 3"}, {NetConnect(), "FAIL 3"}}, false, true},
      {"length above the limit after CONN",
       {{NetConnect(), "GOOD"}, {NetMessage("PARM", {}, "", NetworkMaxMessageLength + 1), "closed"}}},
  };
  TTestServer Server;
  ASSERT_TRUE(Server.IsOpen());
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    {
      // One server runs through all cases, so its settings change under their lock. The block
      // releases it before the client connects, so the test does not hold it while waiting for a
      // reply.
      std::lock_guard Guard(*Server.Settings);
      Server.Settings->PasswordRequired = Case.Password;
      Server.Settings->PasswordKey = Case.Password ? TNetworkKeyState::FromPassword("pw").ToHex() : "";
      Server.Settings->FilterEnabled = Case.Filter;
    }
    TRawClient Client("127.0.0.1", Server.GetPort());
    for (const TStep& Step : Case.Steps) {
      // An empty Send only reads: the "wrong password" script uses it to see the connection close
      // after "FAIL 4" without writing anything more.
      if (!Step.Send.empty()) Client.Write(Step.Send);
      EXPECT_EQ(Client.Reply(), Step.Reply);
    }
  }
}

// The right response to the challenge connects; the server never learns
// the password, only its key state.
TEST_F(NetServer, ChallengeWithTheKeyState) {
  TTestServer Server;
  Server.Settings->PasswordRequired = true;
  Server.Settings->SetPassword("secret");
  TRawClient Client("127.0.0.1", Server.GetPort());
  ASSERT_EQ(Client.Send(NetConnect()), "RQAU");
  TNetworkDigest Digest;
  // Last still holds the "RQAU" message: 8 bytes of code and length, then the 16 bytes of the
  // challenge. ComputeResponse works in place, so the same buffer holds the response afterwards.
  std::memcpy(Digest.GetBytes().data(), Client.Last.GetData() + 8, 16);
  Digest.ComputeResponse(TNetworkKeyState::FromPassword("secret"));
  const std::string Response(reinterpret_cast<const char*>(Digest.GetBytes().data()), 16);
  EXPECT_EQ(Client.Send(NetMessage("AUTH", {}, Response)), "GOOD");
  EXPECT_EQ(Client.Send(Keep()), "GOOD");
  EXPECT_EQ(Client.Send(NetConnect()), "FAIL 1");
}

// A peer from outside the private networks needs a real password; with the
// filter on, an IPv6 peer matches no filter.
TEST_F(NetServer, PublicPeersNeedAPassword) {
  struct TCase {
    const char* PeerIP;
    bool PasswordRequired;
    const char* Password;
    bool Filter;
    const char* Reply;
  };
  const TCase Cases[] = {
      {"8.8.8.8", false, "", false, "FAIL 3"},
      {"8.8.8.8", true, "", false, "FAIL 3"},
      {"8.8.8.8", false, "pw", false, "FAIL 3"},
      {"8.8.8.8", true, "pw", false, "RQAU"},
      {"2001:db8::1", true, "pw", false, "RQAU"},
      {"2001:db8::1", true, "pw", true, "FAIL 3"},
      {"192.168.1.7", false, "", false, "GOOD"},
      {"192.168.1.7", false, "", true, "GOOD"},
      {"192.168.2.7", false, "", true, "FAIL 3"},
      {"fe80::2", false, "", true, "FAIL 3"},
  };
  auto Settings = NewServerSettings();
  TNetworkAddressFilterList* Filters = GetServerFilters(*Settings);
  ASSERT_NE(Filters, nullptr);
  TNetworkAddressFilter* Filter = Filters->Add();
  Filter->GetFrom().SetText("192.168.1.1");
  Filter->GetTo().SetText("192.168.1.9");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.PeerIP) + (Case.Filter ? " filtered" : ""));
    Settings->PasswordRequired = Case.PasswordRequired;
    Settings->SetPassword(Case.Password);
    Settings->FilterEnabled = Case.Filter;
    TTestListener Listener;
    TIdTCPClient Client;
    Client.SetHost("127.0.0.1");
    Client.SetPort(Listener.GetPort());
    Client.SetReadTimeout(NetTestTimeout);
    Client.Connect();
    std::unique_ptr<TIdTCPConnection> Accepted = Listener.Accept();
    ASSERT_NE(Accepted, nullptr);
    std::vector<std::string> Lines;
    // The socket is a loopback one; the peer address, port and host name are simply passed in.
    // That is how public and IPv6 peers are tested without such a network.
    TServerConnection Connection(Accepted.get(), Case.PeerIP, 4000, "peer", Now(), Settings.get());
    Connection.OnLog = [&](const std::string& Text) { Lines.push_back(Text); };
    // ServeConnection occupies its thread until the client leaves. The exception a dropped
    // connection may raise has to be caught here, since one that escapes a std::thread ends the
    // process.
    std::thread Serve([&] {
      try {
        Connection.ServeConnection();
      } catch (const EIdException&) {
      }
    });
    TNetworkConnection Protocol(&Client);
    Client.Write(NetConnect().data(), 24);
    TNetworkMessage Reply = Protocol.ReceiveMessage(NetTestTimeout);
    const std::string Got =
        Reply.Is(nmFail) ? "FAIL " + std::to_string(Reply.GetInt32(8)) : std::string(Reply.GetCode());
    // Must not become an ASSERT: that would return before the join, and destroying a joinable
    // std::thread terminates the program.
    EXPECT_EQ(Got, Case.Reply);
    Client.Disconnect();
    // Lines is filled on the serving thread without a lock, so it may be read only after this
    // join.
    Serve.join();
    if (Got == "FAIL 3") {
      ASSERT_FALSE(Lines.empty());
      EXPECT_NE(Lines.back().find(" - peer (" + std::string(Case.PeerIP) + ":4000): IP address rejected."),
                std::string::npos)
          << Lines.back();
    }
  }
}

// Before authentication the client has a fixed time, whatever it sends;
// bytes dribbled one by one do not stretch it.
TEST_F(NetServer, UnauthenticatedClientsAreClosedAtTheDeadline) {
  TServerLimits Limits;
  Limits.ConnectDeadline = 300;
  // Declared before the server and therefore destroyed after it, so the lowered limits hold for
  // the server's whole life.
  TTestServerLimits Lowered(Limits);
  TTestServer Server;
  {
    TRawClient Idle("127.0.0.1", Server.GetPort());
    EXPECT_EQ(Idle.Reply(), "closed");
  }
  {
    TRawClient Busy("127.0.0.1", Server.GetPort());
    // The loop needs no count, as the deadline ends it. Send also answers "closed" when the write
    // itself fails, so it does not matter whether the server closes before or after a "KEEP" goes
    // out.
    std::string Reply;
    // "KEEP" is answered but does not extend the time.
    while ((Reply = Busy.Send(Keep())) == "GOOD") {
    }
    EXPECT_EQ(Reply, "closed");
  }
  {
    TRawClient Slow("127.0.0.1", Server.GetPort());
    Slow.Write("KE");
    EXPECT_EQ(Slow.Reply(), "closed");
  }
  // An authenticated client stays. The network clock stands still until it
  // has logged in, however slowly a loaded machine lets it, and runs on
  // after.
  static std::atomic<int64_t> Frozen;
  // Static because a lambda converted to a plain function pointer cannot capture, and atomic
  // because server threads read it too. It gets its value before the clock is installed, so no
  // reader sees zero.
  Frozen = NetworkClockMs();
  const TNetworkClock Running = SetNetworkClock(+[] { return Frozen.load(); });
  TRawClient Client("127.0.0.1", Server.GetPort());
  // EXPECT, not ASSERT: an early return would leave the frozen clock installed for the tests that
  // follow.
  EXPECT_EQ(Client.Send(NetConnect()), "GOOD");
  SetNetworkClock(Running);
  // 600 ms is twice the deadline of 300, so a connection still bound by it would be closed within
  // the loop.
  const auto Start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - Start < std::chrono::milliseconds(600))
    ASSERT_EQ(Client.Send(Keep()), "GOOD");
}

// Clients beyond the limit are closed at once and logged; the others keep
// being served.
TEST_F(NetServer, ConnectionsBeyondTheLimitAreClosed) {
  TServerLimits Limits;
  Limits.MaxConnections = 2;
  TTestServerLimits Lowered(Limits);
  TTestServer Server;
  TRawClient First("127.0.0.1", Server.GetPort());
  TRawClient Second("127.0.0.1", Server.GetPort());
  // Both replies are awaited before Third connects, so the two places are certainly taken and
  // Third is the one refused.
  EXPECT_EQ(First.Send(NetConnect()), "GOOD");
  EXPECT_EQ(Second.Send(NetConnect()), "GOOD");
  TRawClient Third("127.0.0.1", Server.GetPort());
  EXPECT_EQ(Third.Reply(), "closed");
  // The client's port ends this line and is not known here, so the text is searched for inside the
  // line; WaitForLine compares line ends only.
  EXPECT_TRUE(NetWaitUntil([&] {
    for (const std::string& Line : Server.GetLines())
      if (Line.find(": Too many connections: 127.0.0.1:") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(First.Send(Keep()), "GOOD");
  EXPECT_EQ(Server.Manager.GetConnectionCount(), 2);
}

// Connection lines carry the caption, manager lines the time alone; the
// list is sorted by caption without case.
TEST_F(NetServer, LogLinesAndTheConnectionList) {
  TTestServer Server;
  int32_t Changes = 0;
  std::mutex Lock;
  Server.Manager.OnChange = [&] {
    std::lock_guard Guard(Lock);
    ++Changes;
  };
  {
    // The block ends the client's life, and its disconnection produces the "Disconnected." line
    // and the removal awaited below. Connection must not be used after it.
    TRawClient Client("127.0.0.1", Server.GetPort());
    EXPECT_EQ(Client.Send(NetConnect()), "GOOD");
    ASSERT_EQ(Server.Manager.GetConnectionCount(), 1);
    TServerConnection* Connection = Server.Manager.GetConnection(0);
    EXPECT_EQ(Connection->GetState(), ssConnected);
    const std::string Caption = Connection->GetCaption();
    EXPECT_NE(Caption.find(" (127.0.0.1:"), std::string::npos) << Caption;
    EXPECT_TRUE(Server.WaitForLine(" - " + Caption + ": Connected."));
    const std::vector<std::string> Lines = Server.GetLines();
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_NE(Lines[0].find(" - " + Caption + ": Incoming connection."), std::string::npos) << Lines[0];
  }
  EXPECT_TRUE(Server.WaitForLine(": Disconnected."));
  EXPECT_TRUE(NetWaitUntil([&] { return Server.Manager.GetConnectionCount() == 0; }));
  std::vector<std::string> Manager;
  Server.Manager.OnLog = [&](const std::string& Text) { Manager.push_back(Text); };
  Server.Manager.Log("Server started");
  ASSERT_EQ(Manager.size(), 1u);
  // 17 is the length of ": Server started."; the final period is added by Log, as the text passed
  // in has none.
  EXPECT_EQ(Manager[0].substr(Manager[0].size() - 17), ": Server started.");
  EXPECT_EQ(Manager[0].find(" - "), std::string::npos);
  std::lock_guard Guard(Lock);
  // A lower bound, so further notifications do not fail the test.
  EXPECT_GE(Changes, 3) << "added, connected, removed";
}

// The list is sorted by caption; a removed client's connection is freed.
TEST_F(NetServer, ConnectionsAreSortedByCaption) {
  // Every address is its own host name: the captions begin with them.
  const TTestHostLookup Names([](const std::string& IP, uint16_t) { return IP; });
  auto Settings = NewServerSettings();
  TServerManager Manager(Settings.get());
  std::vector<std::unique_ptr<TIdContext>> Contexts;
  for (const char* IP : {"192.168.0.2", "10.0.0.1", "127.0.0.1"}) {
    // A socket pair supplies a real descriptor for the context without a listener or a network;
    // nothing is sent over it.
    int Sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Sockets), 0);
    close(Sockets[1]);
    Contexts.push_back(std::make_unique<TIdContext>(Sockets[0], IP, 1000));
    Manager.AddConnection(Contexts.back().get());
  }
  ASSERT_EQ(Manager.GetConnectionCount(), 3);
  EXPECT_EQ(Manager.GetConnection(0)->GetPeerIP(), "10.0.0.1");
  EXPECT_EQ(Manager.GetConnection(1)->GetPeerIP(), "127.0.0.1");
  EXPECT_EQ(Manager.GetConnection(2)->GetPeerIP(), "192.168.0.2");
  EXPECT_EQ(Manager.FindConnection(Contexts[0].get()), Manager.GetConnection(2));
  Manager.RemoveConnection(Contexts[1].get());
  EXPECT_EQ(Manager.GetConnectionCount(), 2);
  EXPECT_EQ(Manager.FindConnection(Contexts[1].get()), nullptr);
  EXPECT_EQ(Manager.GetConnection(0)->GetPeerIP(), "127.0.0.1");
}

TEST(NetServerStates, Texts) {
  EXPECT_EQ(ServerConnectionStatusText(ssNotConnected), "Not connected");
  EXPECT_EQ(ServerConnectionStatusText(ssAuthenticating), "Authenticating");
  EXPECT_EQ(ServerConnectionStatusText(ssConnected), "Connected");
  EXPECT_EQ(ServerConnectionStatusText(ssCalculating), "Calculating");
}

}  // namespace
