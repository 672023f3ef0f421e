#pragma once
// A scripted peer for socket tests: a plain listening socket on a loopback
// address with an ephemeral port. The accepted side is a TIdTCPConnection,
// so a script writes bytes and reads exactly what it expects; its read
// time-out is a generous guard against a hanging test, not a
// synchronisation.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/tcp/IdTCPClient.h"

// Guard for every wait of a scripted peer, in milliseconds.
constexpr int32_t TestPeerTimeout = 10000;

class TTestListener {
public:
  // Address "127.0.0.1" or "::1". IsOpen is false when the address cannot
  // be bound (no IPv6 loopback).
  explicit TTestListener(const std::string& Address = "127.0.0.1") {
    if (!Open(Address)) Close();
  }
  ~TTestListener() { Close(); }

private:
  bool Open(const std::string& Address) {
    const bool V6 = Address.find(':') != std::string::npos;
    FSocket = socket(V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0) return false;
    sockaddr_storage Storage{};
    socklen_t Length;
    if (V6) {
      auto* In = reinterpret_cast<sockaddr_in6*>(&Storage);
      In->sin6_family = AF_INET6;
      if (inet_pton(AF_INET6, Address.c_str(), &In->sin6_addr) != 1) return false;
      Length = sizeof(sockaddr_in6);
    } else {
      auto* In = reinterpret_cast<sockaddr_in*>(&Storage);
      In->sin_family = AF_INET;
      if (inet_pton(AF_INET, Address.c_str(), &In->sin_addr) != 1) return false;
      Length = sizeof(sockaddr_in);
    }
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&Storage), Length) != 0 || listen(FSocket, 8) != 0) return false;
    if (getsockname(FSocket, reinterpret_cast<sockaddr*>(&Storage), &Length) != 0) return false;
    FPort = ntohs(V6 ? reinterpret_cast<sockaddr_in6*>(&Storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&Storage)->sin_port);
    return true;
  }

public:
  TTestListener(const TTestListener&) = delete;
  TTestListener& operator=(const TTestListener&) = delete;

  bool IsOpen() const { return FSocket >= 0; }
  uint16_t GetPort() const { return FPort; }

  // The next connection, or nullptr when none comes within Timeout ms.
  std::unique_ptr<TIdTCPConnection> Accept(int32_t Timeout = TestPeerTimeout) {
    if (FSocket < 0) return nullptr;
    pollfd Poll{FSocket, POLLIN, 0};
    if (poll(&Poll, 1, Timeout) <= 0) return nullptr;
    const int Socket = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (Socket < 0) return nullptr;
    auto Connection = std::make_unique<TIdTCPConnection>(Socket);
    Connection->SetReadTimeout(TestPeerTimeout);
    return Connection;
  }

  // Stops listening: later connection attempts are refused.
  void Close() {
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
  }

private:
  int FSocket = -1;
  uint16_t FPort = 0;
};

// Reads exactly Count bytes from the peer's side.
inline std::vector<uint8_t> ReadPeerBytes(TIdTCPConnection& Peer, size_t Count) {
  std::vector<uint8_t> Bytes(Count);
  Peer.ReadBytes(Bytes.data(), Count);
  return Bytes;
}

inline void WritePeerBytes(TIdTCPConnection& Peer, const std::vector<uint8_t>& Bytes) {
  Peer.Write(Bytes.data(), Bytes.size());
}
