// A thread-per-client TCP listener over POSIX sockets.

#include "platform/tcp/IdTCPServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Atomic, because client threads load it in GetHostName while another thread may install a lookup.
std::atomic<TIdHostLookup> HostLookup{nullptr};

// The peer's address text and port; an IPv4-mapped IPv6 address as IPv4.
void PeerAddress(const sockaddr_storage& Address, std::string& IP, uint16_t& Port) {
  // Zeroed, so an address family other than the two below gives an empty text along with port 0.
  char Text[INET6_ADDRSTRLEN] = {};
  if (Address.ss_family == AF_INET) {
    const auto* In = reinterpret_cast<const sockaddr_in*>(&Address);
    inet_ntop(AF_INET, &In->sin_addr, Text, sizeof(Text));
    Port = ntohs(In->sin_port);
  } else if (Address.ss_family == AF_INET6) {
    const auto* In = reinterpret_cast<const sockaddr_in6*>(&Address);
    // A mapped address carries the IPv4 address in the last 4 of its 16 bytes, hence the offset of
    // 12.
    if (IN6_IS_ADDR_V4MAPPED(&In->sin6_addr))
      inet_ntop(AF_INET, reinterpret_cast<const uint8_t*>(&In->sin6_addr) + 12, Text, sizeof(Text));
    else
      inet_ntop(AF_INET6, &In->sin6_addr, Text, sizeof(Text));
    Port = ntohs(In->sin6_port);
  } else {
    Port = 0;
  }
  IP = Text;
}

// The reverse lookup's name of IP, or IP itself when it has none.
std::string ReverseLookup(const std::string& IP, uint16_t Port) {
  sockaddr_storage Storage{};
  socklen_t Length;
  // A colon occurs in IPv6 text but not in dotted IPv4, so it decides the family. Open tells its
  // bindings apart the same way.
  if (IP.find(':') != std::string::npos) {
    auto* In = reinterpret_cast<sockaddr_in6*>(&Storage);
    In->sin6_family = AF_INET6;
    In->sin6_port = htons(Port);
    if (inet_pton(AF_INET6, IP.c_str(), &In->sin6_addr) != 1) return IP;
    Length = sizeof(sockaddr_in6);
  } else {
    auto* In = reinterpret_cast<sockaddr_in*>(&Storage);
    In->sin_family = AF_INET;
    In->sin_port = htons(Port);
    if (inet_pton(AF_INET, IP.c_str(), &In->sin_addr) != 1) return IP;
    Length = sizeof(sockaddr_in);
  }
  char Host[NI_MAXHOST];
  // With flags 0, getnameinfo itself answers the numeric text for an address without a name; the
  // return of IP here covers a lookup that fails.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&Storage), Length, Host, sizeof(Host), nullptr, 0, 0) != 0) return IP;
  return Host;
}

// Takes the error as a value, since building the message may change errno. Open raises through
// this inside its try block, so whatever it had opened is closed before the caller sees the error.
[[noreturn]] void RaiseBindError(const TIdSocketBinding& Binding, int Error) {
  throw EIdSocketError(Format("Could not bind socket %s:%d: %s", {Binding.IP, static_cast<int32_t>(Binding.Port),
                                                                  std::strerror(Error)}),
                       Error);
}

}  // namespace

TIdHostLookup SetIdHostLookup(TIdHostLookup Lookup) { return HostLookup.exchange(Lookup); }

// --- TIdContext -----------------------------------------------------------------------

TIdContext::TIdContext(int Socket, std::string PeerIP, uint16_t PeerPort)
    : FConnection(Socket), FPeerIP(std::move(PeerIP)), FPeerPort(PeerPort) {
  // The duplicate refers to the same socket, so a shutdown through it also ends a read blocked on
  // FConnection. The system keeps the socket until both descriptors are closed, which is why
  // ReleaseDescriptors closes the two together.
  FWakeSocket = fcntl(Socket, F_DUPFD_CLOEXEC, 0);
}

TIdContext::~TIdContext() {
  FConnection.Disconnect();
  if (FWakeSocket >= 0) close(FWakeSocket);
}

const std::string& TIdContext::GetHostName() {
  // The flag is set after the lookup has returned: a lookup that raises leaves it false, and the
  // next call tries again.
  if (!FHostNameKnown) {
    const TIdHostLookup Lookup = HostLookup.load();
    FHostName = Lookup != nullptr ? Lookup(FPeerIP, FPeerPort) : ReverseLookup(FPeerIP, FPeerPort);
    FHostNameKnown = true;
  }
  return FHostName;
}

void TIdContext::Interrupt() {
  if (FWakeSocket >= 0) shutdown(FWakeSocket, SHUT_RDWR);
}

void TIdContext::ReleaseDescriptors() {
  FConnection.Disconnect();
  if (FWakeSocket >= 0) close(FWakeSocket);
  // Marks the descriptor as gone, so that the destructor and a later Interrupt don't act on a
  // number the system may have given to another file.
  FWakeSocket = -1;
}

// --- TIdTCPServer ---------------------------------------------------------------------

TIdTCPServer::~TIdTCPServer() { SetActive(false); }

void TIdTCPServer::AddBinding(const std::string& IP, uint16_t Port) { FBindings.push_back({IP, Port}); }

void TIdTCPServer::ClearBindings() { FBindings.clear(); }

uint16_t TIdTCPServer::GetBoundPort(size_t Index) const {
  return Index < FBoundPorts.size() ? FBoundPorts[Index] : 0;
}

// Must not be called with false from an event: Close joins the accept thread and the client
// threads, and a thread can't wait for its own end.
void TIdTCPServer::SetActive(bool Value) {
  if (Value == FActive) return;
  if (Value) {
    Open();
    FActive = true;
    FAcceptThread = std::thread([this] { AcceptLoop(); });
  } else {
    FActive = false;
    Close();
  }
}

void TIdTCPServer::Open() {
  try {
    // Close leaves this true, so a server that is activated again has to reset it before its
    // accept thread starts.
    FStopping = false;
    // The non-blocking read end lets AcceptLoop empty the pipe and stop when nothing is left,
    // instead of hanging in read.
    if (pipe2(FWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) throw EIdSocketError(std::strerror(errno), errno);
    for (const TIdSocketBinding& Binding : FBindings) {
      sockaddr_storage Storage{};
      socklen_t Length;
      const bool V6 = Binding.IP.find(':') != std::string::npos;
      if (V6) {
        auto* In = reinterpret_cast<sockaddr_in6*>(&Storage);
        In->sin6_family = AF_INET6;
        In->sin6_port = htons(Binding.Port);
        if (inet_pton(AF_INET6, Binding.IP.c_str(), &In->sin6_addr) != 1) RaiseBindError(Binding, EINVAL);
        Length = sizeof(sockaddr_in6);
      } else {
        auto* In = reinterpret_cast<sockaddr_in*>(&Storage);
        In->sin_family = AF_INET;
        In->sin_port = htons(Binding.Port);
        if (inet_pton(AF_INET, Binding.IP.c_str(), &In->sin_addr) != 1) RaiseBindError(Binding, EINVAL);
        Length = sizeof(sockaddr_in);
      }
      const int Socket = socket(V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (Socket < 0) RaiseBindError(Binding, errno);
      // Listed before any further step can fail, so that the Close in the handler below finds it.
      FListeners.push_back(Socket);
      const int On = 1;
      setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &On, sizeof(On));
      // An IPv6 binding also takes IPv4 clients (as mapped addresses)
      // unless an IPv4 binding of the same port takes them.
      if (V6) {
        // With an IPv6 and an IPv4 binding both on port 8080 the IPv6 one is limited to IPv6;
        // otherwise the two would compete for the IPv4 side of the port. Port 0 never counts as
        // shared, because the system picks a port for each such binding separately.
        bool SharedPort = false;
        for (const TIdSocketBinding& Other : FBindings)
          SharedPort |= Binding.Port != 0 && Other.Port == Binding.Port && Other.IP.find(':') == std::string::npos;
        const int Only = SharedPort ? 1 : 0;
        setsockopt(Socket, IPPROTO_IPV6, IPV6_V6ONLY, &Only, sizeof(Only));
      }
      if (bind(Socket, reinterpret_cast<sockaddr*>(&Storage), Length) != 0 || listen(Socket, SOMAXCONN) != 0)
        RaiseBindError(Binding, errno);
      // Reads the address back because a binding with port 0 learns its number from the system
      // here. Ports are added in the order of FBindings, which is what makes the index of
      // GetBoundPort match.
      if (getsockname(Socket, reinterpret_cast<sockaddr*>(&Storage), &Length) != 0) RaiseBindError(Binding, errno);
      FBoundPorts.push_back(ntohs(V6 ? reinterpret_cast<sockaddr_in6*>(&Storage)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&Storage)->sin_port));
    }
  } catch (...) {
    Close();
    throw;
  }
}

void TIdTCPServer::WakeAcceptThread() {
  // Without a pipe there is no accept thread to wake, as when Open failed to create it and calls
  // Close.
  if (FWakePipe[1] < 0) return;
  const char Byte = 0;
  // EAGAIN: the pipe is full, so the accept thread wakes anyway.
  while (write(FWakePipe[1], &Byte, 1) < 0 && errno == EINTR) {
  }
}

int32_t TIdTCPServer::GetClientListCount() {
  std::lock_guard Guard(FClientsLock);
  return static_cast<int32_t>(FClients.size());
}

// Also cleans up after a partly failed Open. The order matters: the accept thread ends first, so
// FClients can't grow any more; then the clients are interrupted and joined; the pipe goes last,
// because a finishing client still writes to it. The joins run without FClientsLock, which
// RunClient needs to release its descriptors.
void TIdTCPServer::Close() {
  FStopping = true;
  WakeAcceptThread();
  if (FAcceptThread.joinable()) FAcceptThread.join();
  for (int Socket : FListeners) close(Socket);
  FListeners.clear();
  FBoundPorts.clear();
  {
    std::lock_guard Guard(FClientsLock);
    for (TClient& Client : FClients) Client.Context->Interrupt();
  }
  // No new client can come: the accept thread has ended.
  for (TClient& Client : FClients)
    if (Client.Thread.joinable()) Client.Thread.join();
  FClients.clear();
  for (int& End : FWakePipe) {
    if (End >= 0) close(End);
    End = -1;
  }
}

void TIdTCPServer::AcceptLoop() {
  std::vector<pollfd> Polls;
  // Entry 0 is the wake pipe and the listeners start at 1, which the loops below rely on.
  Polls.push_back({FWakePipe[0], POLLIN, 0});
  for (int Socket : FListeners) Polls.push_back({Socket, POLLIN, 0});
  for (;;) {
    for (pollfd& Poll : Polls) Poll.revents = 0;
    const int Result = poll(Polls.data(), Polls.size(), -1);
    if (Result < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Polls[0].revents != 0) {
      char Bytes[256];
      // Many wake-ups may have piled up; one pass of Reap serves them all, so the pipe is emptied
      // first.
      while (read(FWakePipe[0], Bytes, sizeof(Bytes)) > 0) {
      }
      if (FStopping.load()) return;
    }
    Reap();
    for (size_t I = 1; I < Polls.size(); ++I)
      if (Polls[I].revents != 0) Accept(Polls[I].fd);
  }
}

void TIdTCPServer::Accept(int Listener) {
  sockaddr_storage Address{};
  socklen_t Length = sizeof(Address);
  const int Socket = accept4(Listener, reinterpret_cast<sockaddr*>(&Address), &Length, SOCK_CLOEXEC);
  // A connection reset before it was accepted, or no descriptors left:
  // nothing to serve.
  if (Socket < 0) return;
  std::string IP;
  uint16_t Port = 0;
  PeerAddress(Address, IP, Port);
  // FLive is raised on this thread alone, so it can only fall between this test and the increment
  // below. With a limit of 64 and 64 running clients the next one is refused; finished clients
  // waiting to be reaped don't count.
  if (FLive.load() >= FMaxConnections) {
    close(Socket);
    if (OnRefused) {
      // OnRefused runs on the accept thread, where an escaping exception would end the process.
      try {
        OnRefused(IP, Port);
      } catch (...) {
      }
    }
    return;
  }
  const int On = 1;
  // Sends small messages at once instead of holding them back to be joined with later data.
  setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof(On));
  std::lock_guard Guard(FClientsLock);
  // The thread keeps a reference to this entry. A std::list leaves it in place while other clients
  // are added or erased; a vector would move it.
  TClient& Client = FClients.emplace_back();
  Client.Context = std::make_unique<TIdContext>(Socket, IP, Port);
  // Counted before the thread starts, because RunClient takes the count down again and may finish
  // very quickly. When no thread can be started, the handler undoes both steps, and destroying the
  // context closes the socket.
  ++FLive;
  try {
    Client.Thread = std::thread([this, &Client] { RunClient(&Client); });
  } catch (...) {
    --FLive;
    FClients.pop_back();
  }
}

void TIdTCPServer::RunClient(TClient* Client) {
  TIdContext* Context = Client->Context.get();
  // Errors raised by the OnException handler itself are dropped, so they neither skip the clean-up
  // below nor leave the thread.
  auto Report = [&](const std::exception& Error) {
    if (!OnException) return;
    try {
      OnException(Context, Error);
    } catch (...) {
    }
  };
  try {
    if (OnConnect) OnConnect(Context);
    while (Context->GetConnection()->Connected()) {
      if (!OnExecute) {
        // Nothing reads: wait for the peer (or SetActive(false)) to close.
        Context->GetConnection()->Readable(IdTimeoutInfinite);
        // Raises EIdConnClosedGracefully once the peer has closed, which leaves the loop through
        // the quiet handler below.
        Context->GetConnection()->CheckForGracefulDisconnect(true);
        continue;
      }
      OnExecute(Context);
    }
  } catch (const EIdException&) {
  } catch (const std::exception& Error) {
    Report(Error);
  } catch (...) {
  }
  if (OnDisconnect) {
    try {
      OnDisconnect(Context);
    } catch (const EIdException&) {
    } catch (const std::exception& Error) {
      Report(Error);
    } catch (...) {
    }
  }
  {
    // The descriptors go now, not when the list is next reaped: a server
    // that accepts nobody after its last client closed would keep them.
    std::lock_guard Guard(FClientsLock);
    // Under the lock, because Close may be calling Interrupt on the same wake descriptor.
    Context->ReleaseDescriptors();
  }
  --FLive;
  // Set after FClientsLock is released: Reap joins finished threads while holding that lock, so a
  // thread that still needed it would never end. From here on the entry may be erased as soon as
  // this thread has ended.
  Client->Finished = true;
  WakeAcceptThread();
}

void TIdTCPServer::Reap() {
  std::lock_guard Guard(FClientsLock);
  for (auto It = FClients.begin(); It != FClients.end();) {
    if (It->Finished.load()) {
      // The wait is short, as a finished thread has just its wake-up left to write. Joining comes
      // before erasing, because destroying a joinable std::thread terminates the program.
      It->Thread.join();
      It = FClients.erase(It);
    } else {
      ++It;
    }
  }
}
