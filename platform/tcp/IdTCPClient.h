#pragma once
// Blocking TCP connections for the render protocol: a connected socket with a
// read time-out, and the client that connects one to a host and port (IPv4
// or IPv6, whatever the host name resolves to).
//
// Errors are the classes the network code tells apart:
// - EIdConnClosedGracefully: the peer closed the connection (a read found the
//   end of the stream, or a graceful-disconnect check found it closed).
// - EIdReadTimeout: no data came within the read time-out.
// - EIdSocketError: anything the system reports (refused, reset, unreachable,
//   unknown host, writing to a closed connection).
// - EIdNotConnected: an operation on a connection that is not open.
// All derive from EIdException, so "an error of the network layer" is
// catch (const EIdException&).
//
// One thread at a time uses a connection's reads; one other thread may write
// whole messages meanwhile (the sender serialises its messages itself).
// Disconnect belongs to the thread that uses the connection.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

KX_DECLARE_EXCEPTION(EIdException, Exception);
KX_DECLARE_EXCEPTION(EIdConnClosedGracefully, EIdException);
KX_DECLARE_EXCEPTION(EIdReadTimeout, EIdException);
KX_DECLARE_EXCEPTION(EIdNotConnected, EIdException);

// A system error with its errno (0 for resolver errors).
class EIdSocketError : public EIdException {
public:
  EIdSocketError(std::string Message, int32_t ErrorCode) : EIdException(std::move(Message)), FErrorCode(ErrorCode) {}
  int32_t GetErrorCode() const { return FErrorCode; }

private:
  int32_t FErrorCode;
};

// No time limit (for ReadTimeout, ConnectTimeout and Readable).
constexpr int32_t IdTimeoutInfinite = -1;

// One connected stream socket. Owns its descriptor.
class TIdTCPConnection : public TObject {
public:
  TIdTCPConnection() = default;
  // Takes over a connected socket (an accepted one, say).
  explicit TIdTCPConnection(int Socket);
  ~TIdTCPConnection() override;
  TIdTCPConnection(const TIdTCPConnection&) = delete;
  TIdTCPConnection& operator=(const TIdTCPConnection&) = delete;

  // True while the socket is open (it may still have been closed by the
  // peer: reads and CheckForGracefulDisconnect find that out).
  bool Connected() const;
  // Closes the socket; never raises. Does nothing when closed.
  void Disconnect();

  // Milliseconds that one read waits for more data; IdTimeoutInfinite waits
  // without limit. Default 60 000.
  int32_t GetReadTimeout() const { return FReadTimeout.load(); }
  void SetReadTimeout(int32_t Value) { FReadTimeout = Value; }

  // Sends all Count bytes (a short send is continued). EIdNotConnected,
  // EIdSocketError.
  void Write(const void* Buffer, size_t Count);
  // Reads exactly Count bytes. EIdReadTimeout when a wait for more data
  // passes the read time-out; EIdConnClosedGracefully when the stream ends
  // first (the bytes read so far are lost); EIdNotConnected,
  // EIdSocketError.
  void ReadBytes(void* Buffer, size_t Count);
  // Reads what has arrived, at least 1 and at most Count (> 0) bytes: waits
  // up to the read time-out for the first of them, never for more. Errors
  // as ReadBytes. A reader that grows its buffer with the data uses it, so
  // that memory follows the bytes that came, not a length announced.
  size_t ReadSome(void* Buffer, size_t Count);
  // True when data (or the end of the stream) can be read within Wait
  // milliseconds (0: now; IdTimeoutInfinite: wait without limit). False on
  // a closed socket.
  bool Readable(int32_t Wait);
  // When the peer has closed the connection (the stream ends with no
  // unread data before it): closes this side too and, when
  // RaiseIfDisconnected, raises EIdConnClosedGracefully. Does not wait.
  void CheckForGracefulDisconnect(bool RaiseIfDisconnected = true);

  // The descriptor, -1 when closed.
  int GetSocket() const { return FSocket.load(); }

protected:
  // Replaces the socket (closing an open one first).
  void Attach(int Socket);

private:
  // Read by a writing thread while the reading thread may close it.
  std::atomic<int> FSocket{-1};
  std::atomic<int32_t> FReadTimeout{60000};
};

// The client side: resolves Host and connects to the first of its addresses
// that accepts.
class TIdTCPClient : public TIdTCPConnection {
public:
  const std::string& GetHost() const { return FHost; }
  void SetHost(const std::string& Value) { FHost = Value; }
  uint16_t GetPort() const { return FPort; }
  void SetPort(uint16_t Value) { FPort = Value; }
  // Milliseconds for each connection attempt; IdTimeoutInfinite leaves it
  // to the system. Default 30 000.
  int32_t GetConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int32_t Value) { FConnectTimeout = Value; }

  // Closes an open connection first. EIdSocketError for an unknown host
  // ("Host not found: %s", with the resolver's text), a refused or
  // unreachable address (the last attempt's error) or a time-out.
  void Connect();

private:
  std::string FHost;
  uint16_t FPort = 0;
  int32_t FConnectTimeout = 30000;
};
