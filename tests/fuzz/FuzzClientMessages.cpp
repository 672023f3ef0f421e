// The render client's message reader: the input as everything a server
// sends over one connection, read the way the client's thread reads it
// (the reply to its login, status replies with their result data, waits
// for "CALL") until the stream ends or goes out of step.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "network/NetProtocol.h"
#include "platform/tcp/IdTCPClient.h"

void FuzzClientMessages(const uint8_t* Data, size_t Size) {
  int Sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, Sockets) != 0) throw std::runtime_error("no socket pair");
  // The test's inputs fit the socket's buffer; what does not is cut off.
  int Buffer = 1 << 20;
  setsockopt(Sockets[1], SOL_SOCKET, SO_SNDBUF, &Buffer, sizeof Buffer);
  for (size_t Done = 0; Done < Size;) {
    const ssize_t Sent = send(Sockets[1], Data + Done, Size - Done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (Sent <= 0) break;
    Done += static_cast<size_t>(Sent);
  }
  close(Sockets[1]);
  TIdTCPConnection Socket(Sockets[0]);
  Socket.SetReadTimeout(1000);
  TNetworkConnection Connection(&Socket);
  try {
    // The login: "GOOD", a challenge or a failure.
    TNetworkMessage Reply = Connection.ReceiveMessage(1000, 24);
    (void)TNetworkConnection::CheckReply(Reply);
    for (int32_t Round = 0; Round < 16 && Socket.Connected(); ++Round) {
      switch (Round % 3) {
        case 0:
          Connection.WaitReply();
          break;
        case 1: {
          double Speed = 0;
          bool Finished = false;
          std::vector<uint8_t> Results;
          Connection.ReadStatus(Speed, Finished, Results);
          break;
        }
        default:
          Connection.WaitForCall(0);
          break;
      }
    }
  } catch (const Exception&) {
  }
}
