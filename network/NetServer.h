#pragma once
// The render server's side of the protocol: one TServerConnection per
// accepted client runs the server half of the exchange on the listener's
// thread for that client (version and address checks, the challenge, the
// client's calculations in order, status replies, "CALL" when a calculation
// has finished); TServerManager keeps the list of connections for the
// server window and passes their state changes and log lines on.
//
// Every client is treated as hostile: a message that is not valid in the
// connection's state, or is shorter than the fixed part of its code, gets
// "FAIL" 1 and nothing is read past it; a client has a fixed time from
// accept to authentication, and one address has at most the section's
// MaxLoginsPerAddress connections that are not authenticated (another is
// closed at once); before authentication messages are cut to 24 bytes,
// after it a declared length above NetworkMaxMessageLength closes the
// connection without allocating, a body is received into a buffer that
// grows as its bytes come, all connections' buffers share the manager's
// receive budget (a message that would pass it gets "FAIL" 1 and the
// connection is closed), and a message must be complete within the
// section's deadline (else the connection is closed); a client keeps at
// most MaxEngines calculations.
//
// Lock order: a connection's lock before its TNetworkConnection's (sending
// "CALL"); the server settings' lock is taken alone. No calculation is ever
// joined under a connection's lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "general/CommonClasses.h"
#include "general/GenSetup.h"
#include "network/NetDigest.h"
#include "network/NetProtocol.h"
#include "network/NetServerEngine.h"
#include "platform/rtl/DateUtils.h"
#include "platform/tcp/IdTCPServer.h"

enum TServerConnectionStatus : uint8_t { ssNotConnected, ssAuthenticating, ssConnected, ssCalculating };
constexpr int32_t ServerConnectionStatusCount = ssCalculating + 1;

// "Not connected", "Authenticating", "Connected", "Calculating".
std::string ServerConnectionStatusText(TServerConnectionStatus Status);

// The server's limits and waits. Tests lower them.
struct TServerLimits {
  // Clients at once; the next one is closed as soon as it is accepted.
  int32_t MaxConnections = 64;
  // Milliseconds from accept to authentication; "KEEP" does not extend it.
  int32_t ConnectDeadline = 30000;
  // Milliseconds an authenticated client may stay silent.
  int32_t MessageWait = 300000;
  // Calculations one client may hold (a client keeps two).
  int32_t MaxEngines = 4;
};
TServerLimits GetServerLimits();
// Installs Limits for connections and listeners made from now on; answers
// the previous ones.
TServerLimits SetServerLimits(const TServerLimits& Limits);

// True for addresses of the machine itself and of private networks:
// 127/8, 10/8, 172.16/12, 192.168/16, 169.254/16, ::1, fe80::/10, fc00::/7.
// Peers without a real password must be one of them. Text that is no
// address is not private.
bool IsPrivatePeerAddress(const std::string& IP);

// Peer text for a log line: control characters as \xNN.
std::string EscapeLogText(const std::string& Text);

// The key state of the section's password; false when none is set (no
// key, or the key of the empty password). Caller holds the section's lock.
bool GetServerKeyState(const TServerConfiguration& Settings, TNetworkKeyState& Key);

// Makes the calculations of every connection; CreateServerEngine unless a
// test installs another. Answers the maker installed before (nullptr for
// CreateServerEngine).
using TServerEngineMaker = std::shared_ptr<IServerCalculateEngine> (*)(IServerCalculateEngineOwner* Owner);
TServerEngineMaker SetServerEngineMaker(TServerEngineMaker Maker);

class TServerManager;

class TServerConnection : public TOwnedLockedObject, public IServerCalculateEngineOwner {
public:
  // Serves the client on Connection (not owned), which came from PeerIP and
  // PeerPort (HostName: its reverse lookup) at ConnectTime. Settings is the
  // server section read under its lock; nullptr reads the global
  // configuration's.
  // Budget: the receive budget shared with the other connections (nullptr:
  // none, for tests of a lone connection).
  TServerConnection(TIdTCPConnection* Connection, const std::string& PeerIP, uint16_t PeerPort,
                    const std::string& HostName, TDateTime ConnectTime, TServerConfiguration* Settings,
                    TNetworkReceiveBudget* Budget = nullptr);
  // Logs "Disconnected", stops every calculation (outside the lock) and
  // frees them.
  ~TServerConnection() override;
  TServerConnection(const TServerConnection&) = delete;
  TServerConnection& operator=(const TServerConnection&) = delete;

  // The message loop; returns when the client is gone or was closed (its
  // connection disconnected), raising the pack's error that ended it.
  void ServeConnection();

  // "%s (%s:%d)": host name, address, port.
  const std::string& GetCaption() const { return FCaption; }
  const std::string& GetPeerIP() const { return FPeerIP; }
  TDateTime GetConnectTime() const { return FConnectTime; }
  TNetworkConnection* GetConnection() { return &FConnection; }
  TServerConnectionStatus GetState();
  // True once the client is authenticated (without taking the lock).
  bool IsAuthenticated() const { return FAuthenticated.load(); }
  // OnStateChange fires after the lock when the state changed.
  void SetState(TServerConnectionStatus Value);
  // The first calculation's speed; 0 without one.
  double GetSpeed();
  // OnLog with "%s - %s: %s." (date and time, caption, Text).
  void Log(const std::string& Text);
  // Calculations held, and those waiting for their turn.
  int32_t GetEngineCount();
  int32_t GetPendingCount();

  std::function<void()> OnStateChange;
  std::function<void(const std::string& Text)> OnLog;

  // IServerCalculateEngineOwner, on a calculation thread.
  void CalculationFinished() override;
  void LogMessage(const std::string& Text) override;

private:
  // The next message: before authentication at most 24 bytes and no later
  // than the deadline, after it within the message wait.
  TNetworkMessage Receive();
  void HandleConnect(const TNetworkMessage& Message);
  void HandleAuthenticate(const TNetworkMessage& Message);
  void HandleParameters(const TNetworkMessage& Message);
  void HandleCalculate(const TNetworkMessage& Message);
  void HandleStatusRequest(const TNetworkMessage& Message);
  void HandleStop(const TNetworkMessage& Message);
  TServerConfiguration* GetSettings() const;
  bool IsPending(const IServerCalculateEngine* Engine) const;

  TIdTCPConnection* FSocket;
  TNetworkConnection FConnection;
  std::string FPeerIP;
  std::string FCaption;
  TDateTime FConnectTime;
  // Steady-clock milliseconds by which the client must be authenticated.
  int64_t FDeadline;
  TServerLimits FLimits;
  TServerConfiguration* FSettings;
  TNetworkDigest FDigest;
  TServerConnectionStatus FState = ssNotConnected;
  std::atomic<bool> FAuthenticated{false};
  // Oldest first; the first is the one reported and stopped.
  std::vector<std::shared_ptr<IServerCalculateEngine>> FEngines;
  std::vector<std::shared_ptr<IServerCalculateEngine>> FPending;
};

class TServerManager : public TLockedObject {
public:
  // Settings as for TServerConnection.
  explicit TServerManager(TServerConfiguration* Settings = nullptr);
  ~TServerManager() override;
  TServerManager(const TServerManager&) = delete;
  TServerManager& operator=(const TServerManager&) = delete;

  // A connection for the listener's client: logs "Incoming connection",
  // keeps the list sorted by caption (ASCII letters without case), fires
  // OnChange. When its address already has MaxLoginsPerAddress connections
  // that are not authenticated (counting those still being added): closes
  // the client before anything looks up its host name, logs "Too many
  // connections waiting for login: %s:%d closed" and answers nullptr. The
  // host name is looked up outside the list's lock: a slow resolver holds up
  // no other client.
  TServerConnection* AddConnection(TIdContext* Context);
  TServerConnection* FindConnection(TIdContext* Context);
  // Frees the client's connection (stopping its calculations), fires
  // OnChange.
  void RemoveConnection(TIdContext* Context);
  TServerConnection* GetConnection(int32_t Index);
  int32_t GetConnectionCount();
  // The budget of every connection's message buffers; its limit is the
  // section's ReceiveBudget, read again for each new connection.
  TNetworkReceiveBudget& GetReceiveBudget() { return FBudget; }
  // OnLog with "%s: %s." (date and time, Text).
  void Log(const std::string& Text);

  // Sets Server's events to this manager: connect adds, execute serves,
  // disconnect removes, a client beyond the limit is logged; the limit of
  // clients from GetServerLimits.
  void Attach(TIdTCPServer& Server);

  std::function<void()> OnChange;
  std::function<void(const std::string& Text)> OnLog;

private:
  struct TItem {
    TIdContext* Context;
    std::unique_ptr<TServerConnection> Connection;
  };
  void Changed();

  TServerConfiguration* GetSettings() const;

  TServerConfiguration* FSettings;
  TNetworkReceiveBudget FBudget{int64_t{NetworkDefaultReceiveBudgetMiB} * 1024 * 1024};
  std::vector<TItem> FItems;
  // Per unmapped address, the clients that passed the login count and are
  // not in FItems yet (their host names are being looked up).
  std::map<std::string, int32_t> FAdding;
};
