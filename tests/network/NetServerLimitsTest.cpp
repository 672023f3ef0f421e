// What a hostile client can hold of a render server: memory for message
// bodies (one budget for all connections, buffers that grow with the bytes
// that came), time for a message (a deadline on the test's clock), slots
// before login (a limit per address), and what a closed client leaves
// behind (nothing: its connection and descriptors go at once).

#include "network/NetServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "general/GenSetup.h"
#include "tests/network/NetServerTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

class NetServerLimits : public testing::Test {
protected:
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.netserver.limits/"));
    GetConfigManager()->SetMajorVersion(2);
  }
  void TearDown() override { SetConfigManager(nullptr); }

  static bool BudgetHolds(TTestServer& Server, int64_t Bytes) {
    return NetWaitUntil([&] { return Server.Manager.GetReceiveBudget().GetUsed() == Bytes; });
  }
  // A logged-in client.
  static std::unique_ptr<TRawClient> LogIn(TTestServer& Server) {
    auto Client = std::make_unique<TRawClient>("127.0.0.1", Server.GetPort());
    EXPECT_EQ(Client->Send(NetConnect()), "GOOD");
    return Client;
  }

  TTempConfigHome Home;
  TShortNetworkTiming Timing;
};

// The client's own port, as the server's log line names it.
int32_t GetLocalPort(TRawClient& Client) {
  sockaddr_in Address{};
  socklen_t Length = sizeof(Address);
  getsockname(Client.Socket.GetSocket(), reinterpret_cast<sockaddr*>(&Address), &Length);
  return ntohs(Address.sin_port);
}

// Host names that come only when the test lets them: each lookup waits
// (at most the tests' guard) until Release. Restores the system's lookup
// when it ends, after letting every waiting lookup go.
class THeldHostLookup {
public:
  THeldHostLookup() {
    std::lock_guard Guard(Lock);
    Waiting = 0;
    Released = false;
  }
  ~THeldHostLookup() { Release(); }
  THeldHostLookup(const THeldHostLookup&) = delete;
  THeldHostLookup& operator=(const THeldHostLookup&) = delete;

  void Release() {
    std::lock_guard Guard(Lock);
    Released = true;
    Changed.notify_all();
  }
  // True once Count lookups wait (a failure guard only).
  bool WaitUntilWaiting(int32_t Count) {
    std::unique_lock Guard(Lock);
    return Changed.wait_for(Guard, std::chrono::milliseconds(NetTestTimeout), [&] { return Waiting == Count; });
  }

  static constexpr const char* Name = "held.example";

private:
  static std::string Lookup(const std::string&, uint16_t) {
    std::unique_lock Guard(Lock);
    ++Waiting;
    Changed.notify_all();
    Changed.wait_for(Guard, std::chrono::milliseconds(NetTestTimeout), [] { return Released; });
    --Waiting;
    return Name;
  }

  static inline std::mutex Lock;
  static inline std::condition_variable Changed;
  static inline int32_t Waiting = 0;
  static inline bool Released = false;
  TTestHostLookup FInstalled{&Lookup};
};

// True once the server has closed the client's connection: a read finds
// the end of the stream or a reset (not merely nothing yet).
bool ClosedByServer(TRawClient& Client) {
  if (!Client.Socket.Readable(0)) return false;
  uint8_t Byte;
  try {
    Client.Socket.ReadSome(&Byte, 1);
  } catch (const EIdConnClosedGracefully&) {
    return true;
  } catch (const EIdSocketError&) {
    return true;
  }
  return false;
}

// A "KEEP" of Length bytes in all (it is answered "GOOD" whatever its
// length), of which the header and Count bytes of body are returned.
std::string LongKeep(int32_t Length, size_t Count) {
  return NetMessage("KEEP", {}, std::string(Count, 'k'), Length);
}

// Eight clients each declaring the largest message and sending a few bytes
// of it take the first 4 KiB buffer each, not 256 MiB; closing them gives
// everything back.
TEST_F(NetServerLimits, DeclaredLengthsTakeNoMemory) {
  TTestServer Server;
  std::vector<std::unique_ptr<TRawClient>> Clients;
  for (int I = 0; I < 8; ++I) {
    Clients.push_back(LogIn(Server));
    Clients.back()->Write(NetMessage("PARM", {1, 0, 0, 0, 0, 16, 16, 0, 100, 0}, "", NetworkMaxMessageLength));
  }
  EXPECT_TRUE(BudgetHolds(Server, 8 * 4096)) << Server.Manager.GetReceiveBudget().GetUsed();
  Clients.clear();
  EXPECT_TRUE(BudgetHolds(Server, 0));
  EXPECT_TRUE(NetWaitUntil([&] { return Server.Manager.GetConnectionCount() == 0; }));
}

// With a budget of 1 MiB: one client's half-sent message holds 512 KiB; a
// second client's message that would pass the budget is answered "FAIL" 1
// and closed; the first one's message completes and is answered.
TEST_F(NetServerLimits, AMessageBeyondTheBudgetIsRefusedAndTheOthersGoOn) {
  TTestServer Server;
  Server.Settings->ReceiveBudget = 1;
  const int32_t Length = 8 + 600 * 1024;
  std::unique_ptr<TRawClient> First = LogIn(Server);
  First->Write(LongKeep(Length, 300 * 1024));
  ASSERT_TRUE(BudgetHolds(Server, 512 * 1024)) << Server.Manager.GetReceiveBudget().GetUsed();
  std::unique_ptr<TRawClient> Second = LogIn(Server);
  // Exactly the bytes that pass its 512 KiB buffer: the server has read all
  // of them when it refuses, so its reply is not lost to a reset.
  Second->Write(LongKeep(Length, 512 * 1024 - 8 + 1));
  EXPECT_EQ(Second->Reply(), "FAIL 1");
  EXPECT_EQ(Second->Reply(), "closed");
  EXPECT_TRUE(Server.WaitForLine(": Message of 614408 bytes refused: the receive budget is used up."));
  First->Write(std::string(600 * 1024 - 300 * 1024, 'k'));
  EXPECT_EQ(First->Reply(), "GOOD");
  EXPECT_EQ(First->Send(NetMessage("KEEP", {})), "GOOD");
  EXPECT_TRUE(BudgetHolds(Server, 0));
}

// After login a message has 60 s from its first byte, plus a second for
// every KiB that came (a minimum rate of 1 KiB/s): a client that keeps up
// is answered, a trickle is closed and its buffer freed.
TEST_F(NetServerLimits, AMessageMustBeCompleteWithinItsDeadline) {
  TTestNetworkClock Clock;
  TTestServer Server;
  Server.Settings->MessageDeadline = 60;
  Server.Settings->MinTransferRate = 1;
  const int32_t Length = 8 + 16384;
  std::unique_ptr<TRawClient> Steady = LogIn(Server);
  Steady->Write(LongKeep(Length, 9000));
  // More than 8 KiB buffered: at least 8193 bytes came, 8 s more.
  ASSERT_TRUE(NetWaitUntil([&] { return Server.Manager.GetReceiveBudget().GetUsed() > 8192; }));
  Clock.Advance(67000);
  Steady->Write(std::string(16384 - 9000, 'k'));
  EXPECT_EQ(Steady->Reply(), "GOOD");

  std::unique_ptr<TRawClient> Trickle = LogIn(Server);
  Trickle->Write(LongKeep(Length, 100));
  ASSERT_TRUE(BudgetHolds(Server, 4096));
  Clock.Advance(61000);
  EXPECT_EQ(Trickle->Reply(), "closed");
  EXPECT_TRUE(BudgetHolds(Server, 0));
  EXPECT_TRUE(NetWaitUntil([&] { return Server.Manager.GetConnectionCount() == 1; }));
  EXPECT_EQ(Steady->Send(NetMessage("KEEP", {})), "GOOD");
}

// One address keeps at most MaxLoginsPerAddress connections that have not
// logged in; one more is closed at once, and a login makes room.
TEST_F(NetServerLimits, ConnectionsBeforeLoginAreLimitedPerAddress) {
  TTestServer Server;
  Server.Settings->MaxLoginsPerAddress = 2;
  TRawClient First("127.0.0.1", Server.GetPort());
  TRawClient Second("127.0.0.1", Server.GetPort());
  ASSERT_TRUE(NetWaitUntil([&] { return Server.Manager.GetConnectionCount() == 2; }));
  {
    TRawClient Third("127.0.0.1", Server.GetPort());
    EXPECT_EQ(Third.Reply(), "closed");
    EXPECT_TRUE(Server.WaitForLine(": Too many connections waiting for login: 127.0.0.1:" +
                                   std::to_string(GetLocalPort(Third)) + " closed."));
  }
  EXPECT_EQ(First.Send(NetConnect()), "GOOD");
  TRawClient Fourth("127.0.0.1", Server.GetPort());
  EXPECT_EQ(Fourth.Send(NetConnect()), "GOOD");
  EXPECT_EQ(Second.Send(NetConnect()), "GOOD");
  EXPECT_EQ(Server.Manager.GetConnectionCount(), 3);
}

// A client beyond the limit of its address is closed at once, descriptors
// and all, while the clients that took the places still wait for their host
// names (a slow resolver); the names then come into their captions.
TEST_F(NetServerLimits, RefusedClientsCloseWithoutWaitingForHostNames) {
  TTestServer Server;
  THeldHostLookup Names;
  Server.Settings->MaxLoginsPerAddress = 2;
  TRawClient First("127.0.0.1", Server.GetPort());
  TRawClient Second("127.0.0.1", Server.GetPort());
  ASSERT_TRUE(Names.WaitUntilWaiting(2));
  const int32_t Held = OpenDescriptorCount();
  {
    std::vector<std::unique_ptr<TRawClient>> Refused;
    for (int I = 0; I < 6; ++I) Refused.push_back(std::make_unique<TRawClient>("127.0.0.1", Server.GetPort()));
    EXPECT_TRUE(NetWaitUntil([&] {
      return std::all_of(Refused.begin(), Refused.end(), [](const auto& Client) { return ClosedByServer(*Client); });
    }));
    for (const auto& Client : Refused)
      EXPECT_TRUE(Server.WaitForLine(": Too many connections waiting for login: 127.0.0.1:" +
                                     std::to_string(GetLocalPort(*Client)) + " closed."));
  }
  EXPECT_TRUE(NetWaitUntil([&] { return OpenDescriptorCount() == Held; }))
      << OpenDescriptorCount() << " descriptors, " << Held << " with the two waiting clients";
  EXPECT_EQ(Server.Manager.GetConnectionCount(), 0);
  Names.Release();
  EXPECT_EQ(First.Send(NetConnect()), "GOOD");
  EXPECT_EQ(Second.Send(NetConnect()), "GOOD");
  EXPECT_TRUE(Server.WaitForLine(std::string(THeldHostLookup::Name) + " (127.0.0.1:" +
                                 std::to_string(GetLocalPort(First)) + "): Incoming connection."));
}

// 200 clients closed in every state a client can be in (connected,
// mid-header, logged in, mid-body, after a reply; some reset instead of
// closed): the list empties, every buffer is given back and the process
// has the descriptors it had before.
TEST_F(NetServerLimits, ClosedClientsLeaveNothingBehind) {
  TServerLimits Limits;
  Limits.MaxConnections = 256;
  TTestServerLimits Raised(Limits);
  TTestServer Server;
  Server.Settings->MaxLoginsPerAddress = 256;
  const int32_t Before = OpenDescriptorCount();
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::vector<std::unique_ptr<TRawClient>> Clients;
  for (int I = 0; I < 200; ++I) {
    auto Client = std::make_unique<TRawClient>("127.0.0.1", Server.GetPort());
    switch (Random() % 6) {
      case 0: break;
      case 1: Client->Write("CON"); break;
      case 2: EXPECT_EQ(Client->Send(NetConnect()), "GOOD"); break;
      case 3:
        EXPECT_EQ(Client->Send(NetConnect()), "GOOD");
        Client->Write(LongKeep(1 << 20, Random() % 20000));
        break;
      case 4:
        EXPECT_EQ(Client->Send(NetConnect()), "GOOD");
        EXPECT_EQ(Client->Send(NetMessage("KEEP", {})), "GOOD");
        break;
      case 5: Client->Write(NetMessage("PARM", {1, 2}, "", 1000)); break;
    }
    if (Random() % 4 == 0) {
      // Closed with a reset instead of the orderly end of the stream.
      const linger Abort{1, 0};
      setsockopt(Client->Socket.GetSocket(), SOL_SOCKET, SO_LINGER, &Abort, sizeof(Abort));
    }
    Clients.push_back(std::move(Client));
  }
  std::shuffle(Clients.begin(), Clients.end(), Random);
  Clients.clear();
  EXPECT_TRUE(NetWaitUntil([&] { return Server.Manager.GetConnectionCount() == 0; }))
      << Server.Manager.GetConnectionCount();
  EXPECT_TRUE(NetWaitUntil([&] { return Server.Listener.GetClientListCount() == 0; }))
      << Server.Listener.GetClientListCount();
  EXPECT_TRUE(NetWaitUntil([&] { return OpenDescriptorCount() == Before; }))
      << OpenDescriptorCount() << " descriptors, " << Before << " before";
  EXPECT_EQ(Server.Manager.GetReceiveBudget().GetUsed(), 0);
}

}  // namespace
