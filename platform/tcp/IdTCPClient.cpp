// Blocking sockets with poll-based time-outs.

#include "platform/tcp/IdTCPClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Implements a TCP connection over one socket descriptor, held in an atomic where a negative value
// means not connected. Connect resolves the host, tries its addresses in turn and hands the first
// connected socket to Attach; the read and write calls then load the descriptor afresh on each
// pass, so a Disconnect made meanwhile shows up as EIdNotConnected at the next pass. Reads wait in
// poll before they call recv, while writes rely on the socket being in blocking mode. System
// failures become EIdSocketError carrying the errno value.
[[noreturn]] void RaiseSocketError(int Error) {
  throw EIdSocketError(Format("Socket Error # %d: %s", {Error, std::strerror(Error)}), Error);
}

using TClock = std::chrono::steady_clock;

// Milliseconds left until Deadline for poll: -1 without a deadline, never
// below 0.
int RemainingMs(bool HasDeadline, TClock::time_point Deadline) {
  if (!HasDeadline) return -1;
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
  // Part milliseconds are cut off, so 0.9 ms left gives 0 and poll only checks without waiting.
  // The cap keeps the value within int.
  return Left <= 0 ? 0 : static_cast<int>(std::min<long long>(Left, 1 << 30));
}

// Waits for Events on Socket for at most Timeout ms (negative: no limit),
// continuing after signals. True when an event (or an error condition) came.
bool WaitFor(int Socket, short Events, int32_t Timeout) {
  const bool HasDeadline = Timeout >= 0;
  // Fixed once before the loop, so signals don't extend the wait: with 500 ms and a signal after
  // 200, the next poll gets about 300.
  const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(HasDeadline ? Timeout : 0);
  for (;;) {
    pollfd Poll{Socket, Events, 0};
    const int Result = poll(&Poll, 1, RemainingMs(HasDeadline, Deadline));
    if (Result > 0) return true;
    if (Result == 0) return false;
    if (errno != EINTR) RaiseSocketError(errno);
  }
}

}  // namespace

// --- TIdTCPConnection ------------------------------------------------------------------

TIdTCPConnection::TIdTCPConnection(int Socket) : FSocket(Socket) {}

TIdTCPConnection::~TIdTCPConnection() { Disconnect(); }

// Tells only that a socket is held; a close by the peer goes unnoticed here until
// CheckForGracefulDisconnect finds it and drops the socket.
bool TIdTCPConnection::Connected() const { return FSocket.load() >= 0; }

void TIdTCPConnection::Attach(int Socket) {
  Disconnect();
  FSocket.store(Socket);
}

void TIdTCPConnection::Disconnect() {
  // The exchange lets just one caller obtain the descriptor, so repeated or concurrent calls, the
  // destructor's included, close it once.
  const int Socket = FSocket.exchange(-1);
  if (Socket < 0) return;
  shutdown(Socket, SHUT_RDWR);
  close(Socket);
}

void TIdTCPConnection::Write(const void* Buffer, size_t Count) {
  const uint8_t* Bytes = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const int Socket = FSocket.load();
    if (Socket < 0) throw EIdNotConnected("Not Connected");
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process. send may take only part of the data, hence the loop.
    const ssize_t Sent = send(Socket, Bytes, Count, MSG_NOSIGNAL);
    if (Sent < 0) {
      if (errno == EINTR) continue;
      RaiseSocketError(errno);
    }
    Bytes += Sent;
    Count -= static_cast<size_t>(Sent);
  }
}

void TIdTCPConnection::ReadBytes(void* Buffer, size_t Count) {
  uint8_t* Bytes = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const int Socket = FSocket.load();
    if (Socket < 0) throw EIdNotConnected("Not Connected");
    // The limit applies to each wait, not to the whole Count: at 1000 ms, a peer sending one byte
    // every 900 ms never times out. Bytes already received have left the socket when this raises.
    if (!WaitFor(Socket, POLLIN, FReadTimeout.load())) throw EIdReadTimeout("Read timed out.");
    const ssize_t Received = recv(Socket, Bytes, Count, 0);
    if (Received < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      RaiseSocketError(errno);
    }
    if (Received == 0) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
    Bytes += Received;
    Count -= static_cast<size_t>(Received);
  }
}

// Returns after the first successful recv with what has arrived, at most Count bytes, where
// ReadBytes goes on until Count is reached.
size_t TIdTCPConnection::ReadSome(void* Buffer, size_t Count) {
  for (;;) {
    const int Socket = FSocket.load();
    if (Socket < 0) throw EIdNotConnected("Not Connected");
    if (!WaitFor(Socket, POLLIN, FReadTimeout.load())) throw EIdReadTimeout("Read timed out.");
    const ssize_t Received = recv(Socket, Buffer, Count, 0);
    if (Received < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      RaiseSocketError(errno);
    }
    if (Received == 0) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
    return static_cast<size_t>(Received);
  }
}

bool TIdTCPConnection::Readable(int32_t Wait) {
  const int Socket = FSocket.load();
  if (Socket < 0) return false;
  return WaitFor(Socket, POLLIN, Wait < 0 ? -1 : Wait);
}

void TIdTCPConnection::CheckForGracefulDisconnect(bool RaiseIfDisconnected) {
  const int Socket = FSocket.load();
  bool Closed = Socket < 0;
  if (!Closed) {
    uint8_t Byte;
    for (;;) {
      // Peeking leaves the byte for the next read, and MSG_DONTWAIT keeps the check from blocking
      // on an idle connection.
      const ssize_t Received = recv(Socket, &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (Received == 0) {
        Closed = true;
      } else if (Received < 0) {
        if (errno == EINTR) continue;
        // Nothing to read is an open connection; a reset one is closed.
        Closed = errno != EAGAIN && errno != EWOULDBLOCK;
      }
      break;
    }
    if (Closed) Disconnect();
  }
  if (Closed && RaiseIfDisconnected) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
}

// --- TIdTCPClient ------------------------------------------------------------------------

namespace {

// Connects Socket to Address within Timeout ms (negative: the system's
// limit). 0 or the errno of the failure (ETIMEDOUT for the time-out).
int ConnectWithin(int Socket, const sockaddr* Address, socklen_t Length, int32_t Timeout) {
  const int Flags = fcntl(Socket, F_GETFL, 0);
  if (Flags < 0 || fcntl(Socket, F_SETFL, Flags | O_NONBLOCK) < 0) return errno;
  int Error = 0;
  if (connect(Socket, Address, Length) < 0) {
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    try {
      // Timeout covers one address, so two unresponsive addresses at 5000 ms can take about 10
      // seconds.
      if (!WaitFor(Socket, POLLOUT, Timeout)) return ETIMEDOUT;
    } catch (const EIdSocketError& E) {
      // Returned as a code, since an exception would leave Connect's loop before it closes the
      // socket, frees the list and tries the next address.
      return E.GetErrorCode();
    }
    socklen_t Size = sizeof(Error);
    // poll reports a failed attempt as ready too; SO_ERROR tells whether the connection was made.
    if (getsockopt(Socket, SOL_SOCKET, SO_ERROR, &Error, &Size) < 0) return errno;
    if (Error != 0) return Error;
  }
  // Restores blocking mode, without which Write would raise on EAGAIN when the send buffer is
  // full. The failure paths skip this because Connect closes the socket.
  if (fcntl(Socket, F_SETFL, Flags) < 0) return errno;
  return 0;
}

}  // namespace

void TIdTCPClient::Connect() {
  Disconnect();
  addrinfo Hints{};
  Hints.ai_family = AF_UNSPEC;
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* Addresses = nullptr;
  const std::string Service = std::to_string(FPort);
  const int Resolved = getaddrinfo(FHost.c_str(), Service.c_str(), &Hints, &Addresses);
  if (Resolved != 0) {
    // Without a configured address of a family, AI_ADDRCONFIG hides even
    // the loopback addresses; ask again without it.
    Hints.ai_flags = AI_NUMERICSERV;
    if (getaddrinfo(FHost.c_str(), Service.c_str(), &Hints, &Addresses) != 0) {
      const int Error = Resolved == EAI_SYSTEM ? errno : 0;
      throw EIdSocketError(Format("Host not found: %s (%s)", {FHost, gai_strerror(Resolved)}), Error);
    }
  }
  int LastError = ECONNREFUSED;
  for (addrinfo* Address = Addresses; Address != nullptr; Address = Address->ai_next) {
    const int Socket = socket(Address->ai_family, Address->ai_socktype | SOCK_CLOEXEC, Address->ai_protocol);
    if (Socket < 0) {
      LastError = errno;
      continue;
    }
    LastError = ConnectWithin(Socket, Address->ai_addr, Address->ai_addrlen, FConnectTimeout);
    if (LastError == 0) {
      const int On = 1;
      // Sends small writes at once instead of holding them back to be merged. The result is
      // ignored, so a refusal doesn't fail the connection.
      setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof(On));
      freeaddrinfo(Addresses);
      Attach(Socket);
      return;
    }
    close(Socket);
  }
  freeaddrinfo(Addresses);
  // Reports the failure of the last address tried; earlier ones are overwritten.
  RaiseSocketError(LastError);
}
