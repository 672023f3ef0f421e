// The render server's message reader: the input as everything a client
// on 127.0.0.1 sends over one connection (no password: the machine's own
// address may log in), served by a server connection whose engines read
// parameters and calculation data for real but never calculate.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "network/NetServer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/tcp/IdTCPClient.h"

void FuzzServerMessages(const uint8_t* Data, size_t Size) {
  int Sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, Sockets) != 0) throw std::runtime_error("no socket pair");
  // The client: writes the input and ends its stream, then reads the
  // replies until the server closes.
  std::thread Client([&] {
    for (size_t Done = 0; Done < Size;) {
      const ssize_t Sent = send(Sockets[1], Data + Done, Size - Done, MSG_NOSIGNAL);
      if (Sent <= 0) break;
      Done += static_cast<size_t>(Sent);
    }
    shutdown(Sockets[1], SHUT_WR);
    char Replies[4096];
    while (read(Sockets[1], Replies, sizeof Replies) > 0) {
    }
    close(Sockets[1]);
  });
  {
    static TNetworkReceiveBudget Budget(int64_t{64} * 1024 * 1024);
    TIdTCPConnection Socket(Sockets[0]);
    try {
      TServerConnection Connection(&Socket, "127.0.0.1", 49152, "localhost", Now(), nullptr, &Budget);
      Connection.ServeConnection();
    } catch (const Exception&) {
    }
    Socket.Disconnect();
  }
  Client.join();
}
