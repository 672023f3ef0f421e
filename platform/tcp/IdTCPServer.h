#pragma once
// The listening side of the network component pack, as far as the render
// server uses it: listens on the given bind addresses (IPv4 or IPv6), runs
// one thread per accepted client and calls the connect, execute and
// disconnect events on that thread.
//
// A client thread: OnConnect, then OnExecute again and again while the
// connection is open, then OnDisconnect, then the socket is closed. The
// peer's host name is looked up only when an event asks for it, so a
// client that OnConnect refuses is closed without waiting for the
// resolver. An error of the pack (EIdException) raised by OnConnect or
// OnExecute ends the loop quietly; any other error goes to OnException
// first. OnDisconnect always runs once OnConnect was called, whatever it
// raised.
//
// An IPv6 binding takes IPv4 clients too (seen with their IPv4 address)
// unless an IPv4 binding has the same port.
//
// Events are set before SetActive(true) and not changed while active.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp/IdTCPClient.h"

// One accepted client: its connection and where it comes from.
class TIdContext : public TObject {
public:
  TIdContext(int Socket, std::string PeerIP, uint16_t PeerPort);
  ~TIdContext() override;

  TIdTCPConnection* GetConnection() { return &FConnection; }
  // The peer's address as text: dotted IPv4 (also for an IPv4-mapped IPv6
  // peer) or IPv6 text.
  const std::string& GetPeerIP() const { return FPeerIP; }
  uint16_t GetPeerPort() const { return FPeerPort; }
  // The name the reverse lookup of the peer's address gives (the address
  // text when it has no name). Looked up at the first call, which may wait
  // for the resolver; called on the client's thread only.
  const std::string& GetHostName();
  // Free for the events' owner.
  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }

private:
  friend class TIdTCPServer;
  // Wakes a blocked read from another thread: shuts the socket down
  // through a descriptor of its own, so the connection's descriptor may be
  // closed by its thread meanwhile without this touching a reused number.
  // Under the server's client lock, like ReleaseDescriptors.
  void Interrupt();
  // Closes the connection and the wake descriptor: a finished client holds
  // no descriptor while it waits to be reaped.
  void ReleaseDescriptors();

  TIdTCPConnection FConnection;
  int FWakeSocket = -1;
  std::string FPeerIP;
  uint16_t FPeerPort;
  std::string FHostName;
  bool FHostNameKnown = false;
  void* FData = nullptr;
};

// The reverse lookup of a peer's address: its host name, or IP itself when
// it has none.
using TIdHostLookup = std::string (*)(const std::string& IP, uint16_t Port);
// Installs Lookup for the host names asked from now on (nullptr: the
// system's resolver); answers the one installed before (nullptr for the
// resolver). Tests put in a lookup that they hold up.
TIdHostLookup SetIdHostLookup(TIdHostLookup Lookup);

// One address to listen on. Port 0 takes an ephemeral port, whose number
// GetBoundPort tells once the server is active.
struct TIdSocketBinding {
  std::string IP;  // "0.0.0.0", "::", "127.0.0.1", "::1" ...
  uint16_t Port = 0;
};

using TIdServerThreadEvent = std::function<void(TIdContext* Context)>;
using TIdServerExceptionEvent = std::function<void(TIdContext* Context, const std::exception& Error)>;
// A connection closed at once because MaxConnections clients were connected.
using TIdServerRefusedEvent = std::function<void(const std::string& PeerIP, uint16_t PeerPort)>;

class TIdTCPServer : public TObject {
public:
  TIdTCPServer() = default;
  ~TIdTCPServer() override;
  TIdTCPServer(const TIdTCPServer&) = delete;
  TIdTCPServer& operator=(const TIdTCPServer&) = delete;

  // Bindings are used by the next SetActive(true).
  void AddBinding(const std::string& IP, uint16_t Port);
  void ClearBindings();
  const std::vector<TIdSocketBinding>& GetBindings() const { return FBindings; }
  // The port that binding Index listens on while active (0 otherwise).
  uint16_t GetBoundPort(size_t Index) const;

  // At most this many clients at once; another is closed as soon as it is
  // accepted (OnRefused). Default 64.
  int32_t GetMaxConnections() const { return FMaxConnections; }
  void SetMaxConnections(int32_t Value) { FMaxConnections = Value; }

  bool GetActive() const { return FActive; }
  // True opens every binding (EIdSocketError "Could not bind socket ..."
  // when one fails; none stays open then) and starts accepting. False stops
  // accepting, wakes every client thread (their connections read the end
  // of the stream) and waits for them to end.
  void SetActive(bool Value);

  // Clients whose threads have not finished yet.
  int32_t GetConnectionCount() const { return FLive.load(); }
  // Clients still in the list (finished ones until the accept thread
  // reaps them, which a finishing client asks for at once).
  int32_t GetClientListCount();

  TIdServerThreadEvent OnConnect;
  TIdServerThreadEvent OnExecute;
  TIdServerThreadEvent OnDisconnect;
  TIdServerExceptionEvent OnException;
  TIdServerRefusedEvent OnRefused;

private:
  struct TClient {
    std::unique_ptr<TIdContext> Context;
    std::thread Thread;
    std::atomic<bool> Finished{false};
  };

  void Open();
  void Close();
  void AcceptLoop();
  void Accept(int Listener);
  void RunClient(TClient* Client);
  // Joins and frees the clients whose threads have finished.
  void Reap();
  // Wakes the accept thread: to reap a finished client, or (FStopping) to
  // end.
  void WakeAcceptThread();

  std::vector<TIdSocketBinding> FBindings;
  std::vector<int> FListeners;
  std::vector<uint16_t> FBoundPorts;
  // Non-blocking at both ends: a full pipe already holds a wake-up.
  int FWakePipe[2] = {-1, -1};
  std::atomic<bool> FStopping{false};
  int32_t FMaxConnections = 64;
  bool FActive = false;
  std::thread FAcceptThread;
  std::mutex FClientsLock;
  std::list<TClient> FClients;
  std::atomic<int32_t> FLive{0};
};
