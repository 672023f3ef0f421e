#pragma once
// A render server played by the test: a listening socket on 127.0.0.1 with
// an ephemeral port whose accepted connections the test answers message by
// message through the protocol's own connection class. Every wait ends
// after a generous time-out, which fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "network/NetProtocol.h"
#include "platform/tcp/IdTCPClient.h"
#include "tests/support/WaitTestSupport.h"

// Guards every wait of the network tests.
constexpr int32_t NetTestTimeout = 20000;

// Waits until Condition holds; false after the time-out.
inline bool NetWaitUntil(const std::function<bool()>& Condition) {
  return PollUntil(Condition, std::chrono::milliseconds(NetTestTimeout));
}

// One accepted connection of the scripted server.
class TPeerConnection {
public:
  explicit TPeerConnection(int Socket)
      : FSocket(std::make_unique<TIdTCPConnection>(Socket)), FConnection(FSocket.get()) {}

  TNetworkConnection& operator*() { return FConnection; }
  TNetworkConnection* operator->() { return &FConnection; }

  // The next message; an empty one (no code) when none came in time.
  TNetworkMessage Receive() {
    try {
      return FConnection.ReceiveMessage(NetTestTimeout);
    } catch (const EIdException&) {
      return TNetworkMessage();
    }
  }
  // The next message, which must carry Code.
  TNetworkMessage Expect(TNetworkMessageCode Code) {
    TNetworkMessage Message = Receive();
    EXPECT_EQ(std::string(Message.GetSize() >= 8 ? Message.GetCode() : "none"),
              std::string(NetworkMessageCodeText(Code)));
    return Message;
  }
  // Raw bytes, for messages the protocol class would not write.
  void Write(const std::string& Bytes) { FSocket->Write(Bytes.data(), Bytes.size()); }
  void Close() { FSocket->Disconnect(); }
  // True when the client closed its side (nothing more arrives).
  bool ClosedByClient() {
    if (!FSocket->Readable(NetTestTimeout)) return false;
    try {
      FSocket->CheckForGracefulDisconnect(true);
    } catch (const EIdConnClosedGracefully&) {
      return true;
    }
    return false;
  }

private:
  std::unique_ptr<TIdTCPConnection> FSocket;
  TNetworkConnection FConnection;
};

class TScriptedServer {
public:
  TScriptedServer() {
    FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = 0;
    EXPECT_EQ(bind(FListener, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    EXPECT_EQ(listen(FListener, 4), 0);
    socklen_t Length = sizeof Address;
    getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length);
    FPort = ntohs(Address.sin_port);
  }
  ~TScriptedServer() { close(FListener); }
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  int32_t GetPort() const { return FPort; }

  // The next connection of the client; nullptr when none came in time.
  std::unique_ptr<TPeerConnection> Accept() {
    pollfd Poll{FListener, POLLIN, 0};
    if (poll(&Poll, 1, NetTestTimeout) != 1) {
      ADD_FAILURE() << "the client did not connect";
      return nullptr;
    }
    const int Socket = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (Socket < 0) return nullptr;
    return std::make_unique<TPeerConnection>(Socket);
  }

  // Accepts and completes the handshake without a password.
  std::unique_ptr<TPeerConnection> AcceptAndGreet() {
    std::unique_ptr<TPeerConnection> Peer = Accept();
    if (Peer == nullptr) return nullptr;
    Peer->Expect(nmConnect);
    (*Peer)->SendGood();
    return Peer;
  }

private:
  int FListener = -1;
  int32_t FPort = 0;
};

// Short waits for a test; restores the previous ones when it ends.
class TShortNetworkTiming {
public:
  explicit TShortNetworkTiming(int32_t KeepAliveInterval = 600000) {
    TNetworkTiming Timing;
    Timing.ReadTimeout = NetTestTimeout;
    Timing.ReconnectDelay = 50;
    Timing.IdleWait = 20;
    Timing.KeepAliveInterval = KeepAliveInterval;
    Timing.CallWait = 5;
    Timing.ConnectDelay = 0;
    Timing.FillJobsDelay = 0;
    Timing.DeadlineSlice = 5;
    FPrevious = SetNetworkTiming(Timing);
  }
  ~TShortNetworkTiming() { SetNetworkTiming(FPrevious); }
  TShortNetworkTiming(const TShortNetworkTiming&) = delete;
  TShortNetworkTiming& operator=(const TShortNetworkTiming&) = delete;

private:
  TNetworkTiming FPrevious;
};

// The network clock in the test's hand: it stands still until Advance.
// Restores the system's clock when it ends. Waits inside a message look at
// the clock every DeadlineSlice ms (TShortNetworkTiming: 5).
class TTestNetworkClock {
public:
  TTestNetworkClock() : FPrevious(SetNetworkClock(&Read)) {}
  ~TTestNetworkClock() { SetNetworkClock(FPrevious); }
  TTestNetworkClock(const TTestNetworkClock&) = delete;
  TTestNetworkClock& operator=(const TTestNetworkClock&) = delete;

  void Advance(int64_t Milliseconds) { Now += Milliseconds; }

private:
  static int64_t Read() { return Now.load(); }
  static inline std::atomic<int64_t> Now{1000000};
  TNetworkClock FPrevious;
};

// The client's receive budget and limits for one test; restored at its end.
class TTestClientReceive {
public:
  // Only saves them (a test whose settings install others).
  TTestClientReceive() : TTestClientReceive(GetClientReceiveBudget().GetLimit(), GetClientReceiveLimits().MessageDeadline,
                                            GetClientReceiveLimits().MinTransferRate) {}
  TTestClientReceive(int64_t BudgetLimit, int32_t MessageDeadline, int32_t MinTransferRate)
      : FLimit(GetClientReceiveBudget().GetLimit()),
        FPrevious(SetClientReceiveLimits(MessageDeadline, MinTransferRate)) {
    GetClientReceiveBudget().SetLimit(BudgetLimit);
  }
  ~TTestClientReceive() {
    GetClientReceiveBudget().SetLimit(FLimit);
    SetClientReceiveLimits(FPrevious.MessageDeadline, FPrevious.MinTransferRate);
  }
  TTestClientReceive(const TTestClientReceive&) = delete;
  TTestClientReceive& operator=(const TTestClientReceive&) = delete;

private:
  int64_t FLimit;
  TNetworkReceiveLimits FPrevious;
};

// The number of open descriptors of this process.
inline int32_t OpenDescriptorCount() {
  int32_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) ++Count;
  return Count;
}
