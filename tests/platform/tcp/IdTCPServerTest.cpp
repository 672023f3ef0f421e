// The listener with real clients on the loopback.

#include "platform/tcp/IdTCPServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "tests/support/WaitTestSupport.h"
#include "tests/platform/tcp/TcpTestSupport.h"

namespace {

// Records the events and echoes every byte back.
struct TEchoServer {
  TIdTCPServer Server;
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::string> Events;
  std::vector<std::string> Peers;
  int32_t Refused = 0;

  TEchoServer() {
    Server.OnConnect = [this](TIdContext* Context) {
      Record("connect", Context->GetPeerIP() + " " + Context->GetHostName());
    };
    Server.OnExecute = [](TIdContext* Context) {
      uint8_t Byte;
      Context->GetConnection()->SetReadTimeout(IdTimeoutInfinite);
      Context->GetConnection()->ReadBytes(&Byte, 1);
      if (Byte == '!') throw std::runtime_error("not of the pack");
      Context->GetConnection()->Write(&Byte, 1);
    };
    Server.OnDisconnect = [this](TIdContext*) { Record("disconnect", ""); };
    Server.OnException = [this](TIdContext*, const std::exception& E) { Record("error", E.what()); };
    Server.OnRefused = [this](const std::string&, uint16_t) {
      std::lock_guard Guard(Lock);
      ++Refused;
      Changed.notify_all();
    };
  }

  // The client threads record into the members below the server.
  ~TEchoServer() { Server.SetActive(false); }

  void Record(const std::string& Event, const std::string& Peer) {
    std::lock_guard Guard(Lock);
    Events.push_back(Event);
    if (!Peer.empty()) Peers.push_back(Peer);
    Changed.notify_all();
  }

  // Waits (as a failure guard only) until Done holds under the lock.
  template <class TPredicate>
  bool WaitUntil(TPredicate Done) {
    std::unique_lock Guard(Lock);
    return Changed.wait_for(Guard, std::chrono::milliseconds(TestPeerTimeout), Done);
  }
};

std::unique_ptr<TIdTCPClient> Connect(const std::string& Host, uint16_t Port) {
  auto Client = std::make_unique<TIdTCPClient>();
  Client->SetHost(Host);
  Client->SetPort(Port);
  Client->SetReadTimeout(TestPeerTimeout);
  Client->Connect();
  return Client;
}

char Echo(TIdTCPConnection& Client, char Byte) {
  Client.Write(&Byte, 1);
  char Answer = 0;
  Client.ReadBytes(&Answer, 1);
  return Answer;
}

bool HasIPv6Loopback() { return TTestListener("::1").IsOpen(); }

// Each binding serves its own family; the peer's address is what the
// client connected from, and a closing client ends its thread with the
// disconnect event.
TEST(IdTCPServerTest, ServesClientsOnEachBinding) {
  struct TCase {
    const char* Bind;
    const char* Host;
    const char* PeerIP;
  };
  const TCase Cases[] = {
      {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
      {"::1", "::1", "::1"},
      // An IPv6 binding of its own takes IPv4 clients as mapped addresses,
      // which the listener shows as IPv4.
      {"::", "127.0.0.1", "127.0.0.1"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Bind);
    if (std::string(Case.Bind).find(':') != std::string::npos && !HasIPv6Loopback()) {
      std::printf("no IPv6 loopback: %s skipped\n", Case.Bind);
      continue;
    }
    TEchoServer E;
    E.Server.AddBinding(Case.Bind, 0);
    E.Server.SetActive(true);
    ASSERT_NE(E.Server.GetBoundPort(0), 0);
    {
      auto Client = Connect(Case.Host, E.Server.GetBoundPort(0));
      EXPECT_EQ(Echo(*Client, 'a'), 'a');
      EXPECT_EQ(Echo(*Client, 'b'), 'b');
    }
    ASSERT_TRUE(E.WaitUntil([&] { return E.Events.size() == 2; }));
    EXPECT_EQ(E.Events, (std::vector<std::string>{"connect", "disconnect"}));
    ASSERT_EQ(E.Peers.size(), 1u);
    EXPECT_EQ(E.Peers[0].substr(0, E.Peers[0].find(' ')), Case.PeerIP);
    EXPECT_GT(E.Peers[0].size(), std::string(Case.PeerIP).size() + 1) << "a host name after the address";
    E.Server.SetActive(false);
    EXPECT_EQ(E.Server.GetConnectionCount(), 0);
  }
}

// Beyond the limit a client is closed at once and reported; a place that
// frees up takes the next client.
TEST(IdTCPServerTest, ClosesClientsBeyondTheLimit) {
  TEchoServer E;
  E.Server.AddBinding("127.0.0.1", 0);
  E.Server.SetMaxConnections(2);
  E.Server.SetActive(true);
  const uint16_t Port = E.Server.GetBoundPort(0);
  auto First = Connect("127.0.0.1", Port);
  auto Second = Connect("127.0.0.1", Port);
  EXPECT_EQ(Echo(*First, '1'), '1');
  EXPECT_EQ(Echo(*Second, '2'), '2');

  auto Third = Connect("127.0.0.1", Port);
  char Byte = 0;
  EXPECT_THROW(Third->ReadBytes(&Byte, 1), EIdException);
  ASSERT_TRUE(E.WaitUntil([&] { return E.Refused == 1; }));

  First->Disconnect();
  ASSERT_TRUE(E.WaitUntil([&] {
    return std::count(E.Events.begin(), E.Events.end(), "disconnect") == 1;
  }));
  // The count drops after the disconnect event: wait for the thread's end.
  for (int I = 0; I < 1000 && E.Server.GetConnectionCount() != 1; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto Fourth = Connect("127.0.0.1", Port);
  EXPECT_EQ(Echo(*Fourth, '4'), '4');
}

// An error that is not the pack's reaches OnException, then the client is
// disconnected; stopping the server wakes the threads blocked in reads.
TEST(IdTCPServerTest, ReportsOtherErrorsAndStopsBlockedClients) {
  TEchoServer E;
  E.Server.AddBinding("127.0.0.1", 0);
  E.Server.SetActive(true);
  const uint16_t Port = E.Server.GetBoundPort(0);
  auto Failing = Connect("127.0.0.1", Port);
  Failing->Write("!", 1);
  char Byte = 0;
  EXPECT_THROW(Failing->ReadBytes(&Byte, 1), EIdException);
  ASSERT_TRUE(E.WaitUntil([&] { return E.Events.size() == 3; }));
  EXPECT_EQ(E.Events, (std::vector<std::string>{"connect", "error", "disconnect"}));

  auto Idle = Connect("127.0.0.1", Port);
  EXPECT_EQ(Echo(*Idle, 'x'), 'x');
  E.Server.SetActive(false);
  EXPECT_EQ(E.Events.back(), "disconnect");
  EXPECT_EQ(E.Server.GetConnectionCount(), 0);
  EXPECT_THROW(Idle->ReadBytes(&Byte, 1), EIdException);
  EXPECT_THROW(Connect("127.0.0.1", Port), EIdSocketError);
}

TEST(IdTCPServerTest, BindFailureLeavesNothingOpen) {
  TEchoServer A;
  A.Server.AddBinding("127.0.0.1", 0);
  A.Server.SetActive(true);
  TEchoServer B;
  B.Server.AddBinding("127.0.0.1", 0);
  B.Server.AddBinding("127.0.0.1", A.Server.GetBoundPort(0));
  EXPECT_THROW(B.Server.SetActive(true), EIdSocketError);
  EXPECT_FALSE(B.Server.GetActive());
  EXPECT_EQ(B.Server.GetBoundPort(0), 0);
  TEchoServer C;
  C.Server.AddBinding("not an address", 0);
  EXPECT_THROW(C.Server.SetActive(true), EIdSocketError);
}

// A client that ends leaves the list and gives its descriptors back at
// once, though nobody connects after it (the list is reaped when a client
// ends, not only when the next one comes).
TEST(IdTCPServerTest, FinishedClientsLeaveTheListAtOnce) {
  const auto Descriptors = [] {
    int32_t Count = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) ++Count;
    return Count;
  };
  TEchoServer Server;
  Server.Server.AddBinding("127.0.0.1", 0);
  Server.Server.SetActive(true);
  const int32_t Before = Descriptors();
  {
    std::vector<std::unique_ptr<TIdTCPClient>> Clients;
    for (int I = 0; I < 20; ++I) {
      Clients.push_back(Connect("127.0.0.1", Server.Server.GetBoundPort(0)));
      EXPECT_EQ(Echo(*Clients.back(), 'e'), 'e');
    }
    EXPECT_EQ(Server.Server.GetClientListCount(), 20);
  }
  EXPECT_TRUE(Server.WaitUntil([&] { return std::count(Server.Events.begin(), Server.Events.end(), "disconnect") == 20; }));
  const auto Patience = std::chrono::milliseconds(TestPeerTimeout);
  EXPECT_TRUE(PollUntil([&] { return Server.Server.GetClientListCount() == 0; }, Patience));
  EXPECT_TRUE(PollUntil([&] { return Descriptors() == Before; }, Patience)) << Descriptors() << " / " << Before;
  EXPECT_EQ(Server.Server.GetConnectionCount(), 0);
}

}  // namespace
