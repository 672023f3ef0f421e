#pragma once
// A render server on a loopback address for tests: a listener with an
// ephemeral port hooked to a TServerManager over a settings section of the
// test's own, and a raw client that writes bytes the way a hostile client
// would and reads the server's replies.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "general/GenSetup.h"
#include "network/NetServer.h"
#include "network/NetServerFilters.h"
#include "platform/tcp/IdTCPServer.h"
#include "tests/network/NetTestSupport.h"

// Lower limits for one test; restores the previous ones when it ends.
class TTestServerLimits {
public:
  explicit TTestServerLimits(const TServerLimits& Limits) : FPrevious(SetServerLimits(Limits)) {}
  ~TTestServerLimits() { SetServerLimits(FPrevious); }
  TTestServerLimits(const TTestServerLimits&) = delete;
  TTestServerLimits& operator=(const TTestServerLimits&) = delete;

private:
  TServerLimits FPrevious;
};

// A reverse lookup of the test's, for as long as this lives; the one
// installed before comes back when it ends.
class TTestHostLookup {
public:
  explicit TTestHostLookup(TIdHostLookup Lookup) : FPrevious(SetIdHostLookup(Lookup)) {}
  ~TTestHostLookup() { SetIdHostLookup(FPrevious); }
  TTestHostLookup(const TTestHostLookup&) = delete;
  TTestHostLookup& operator=(const TTestHostLookup&) = delete;

private:
  TIdHostLookup FPrevious;
};

// The filter list exists only in sections made after its registration.
inline std::unique_ptr<TServerConfiguration> NewServerSettings() {
  RegisterServerFilterList();
  return std::make_unique<TServerConfiguration>();
}

class TTestServer {
public:
  // False IsOpen when Bind cannot be bound (no IPv6 loopback, Port taken).
  // Port 0 for an ephemeral one.
  explicit TTestServer(const std::string& Bind = "127.0.0.1", uint16_t Port = 0) {
    Manager.OnLog = [this](const std::string& Text) {
      std::lock_guard Guard(FLock);
      FLines.push_back(Text);
    };
    Manager.Attach(Listener);
    Listener.AddBinding(Bind, Port);
    try {
      Listener.SetActive(true);
    } catch (const EIdSocketError&) {
    }
  }
  ~TTestServer() { Listener.SetActive(false); }
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  bool IsOpen() const { return Listener.GetActive(); }
  uint16_t GetPort() const { return Listener.GetBoundPort(0); }
  std::vector<std::string> GetLines() {
    std::lock_guard Guard(FLock);
    return FLines;
  }
  // True once a log line ends with Text (waits as a failure guard only).
  bool WaitForLine(const std::string& Text) {
    return NetWaitUntil([&] {
      for (const std::string& Line : GetLines())
        if (Line.size() >= Text.size() && Line.compare(Line.size() - Text.size(), Text.size(), Text) == 0)
          return true;
      return false;
    });
  }

  std::unique_ptr<TServerConfiguration> Settings = NewServerSettings();
  TServerManager Manager{Settings.get()};
  TIdTCPServer Listener;

private:
  std::mutex FLock;
  std::vector<std::string> FLines;
};

// Bytes of a message: Code, the declared length (the real one when -1),
// then the int32 fields and the extra bytes.
inline std::string NetMessage(const std::string& Code, std::initializer_list<int32_t> Fields,
                              const std::string& Extra = "", int32_t Declared = -1) {
  std::string Body;
  for (int32_t Field : Fields) Body.append(reinterpret_cast<const char*>(&Field), 4);
  Body += Extra;
  const int32_t Length = Declared >= 0 ? Declared : static_cast<int32_t>(8 + Body.size());
  return Code.substr(0, 4) + std::string(reinterpret_cast<const char*>(&Length), 4) + Body;
}

// "CONN" with the identifier, version and protocol given.
inline std::string NetConnect(int32_t Version = 2, int32_t Protocol = 8, const std::string& Id = "KXCLIENT") {
  std::string Body = Id;
  Body.append(reinterpret_cast<const char*>(&Version), 4);
  Body.append(reinterpret_cast<const char*>(&Protocol), 4);
  return NetMessage("CONN", {}, Body);
}

class TRawClient {
public:
  TRawClient(const std::string& Host, uint16_t Port) : Connection(&Socket) {
    Socket.SetHost(Host);
    Socket.SetPort(Port);
    Socket.SetReadTimeout(NetTestTimeout);
    Socket.Connect();
  }

  void Write(const std::string& Bytes) { Socket.Write(Bytes.data(), Bytes.size()); }
  // The next reply that is not "CALL" (those are counted): its code,
  // "FAIL n" for a failure, "closed" when the server closed the connection.
  std::string Reply() {
    try {
      do {
        Last = Connection.ReceiveMessage(NetTestTimeout);
        if (Last.Is(nmCall)) ++Calls;
      } while (Last.Is(nmCall));
    } catch (const EIdException&) {
      return "closed";
    }
    if (Last.Is(nmFail) && Last.HasBody(12)) return "FAIL " + std::to_string(Last.GetInt32(8));
    return std::string(Last.GetCode());
  }
  // Writes Bytes and answers the reply.
  std::string Send(const std::string& Bytes) {
    try {
      Write(Bytes);
    } catch (const EIdException&) {
      return "closed";
    }
    return Reply();
  }

  TIdTCPClient Socket;
  TNetworkConnection Connection;
  TNetworkMessage Last;
  int32_t Calls = 0;
};
