#pragma once
// A render client's login as the protocol runs it, for tests that check
// what a server's settings let through: connect, "CONN", and on a challenge
// the response computed from the password the client was given.

#include <cstdint>
#include <string>

#include "network/NetDigest.h"
#include "network/NetProtocol.h"
#include "platform/tcp/IdTCPClient.h"

// The server's last reply to a client on 127.0.0.1:Port that logs in with
// Password: "GOOD", "FAIL n" (the failure code) or the code of another
// message. Needs the configuration manager (the client's version).
inline std::string ServerLoginReply(uint16_t Port, const std::string& Password) {
  constexpr int32_t Wait = 20000;
  TIdTCPClient Client;
  Client.SetHost("127.0.0.1");
  Client.SetPort(Port);
  Client.SetReadTimeout(Wait);
  Client.Connect();
  TNetworkConnection Protocol(&Client);
  Protocol.SendConnect();
  TNetworkMessage Reply = Protocol.ReceiveMessage(Wait);
  if (Reply.Is(nmRequestAuth) && Reply.HasBody(24)) {
    TNetworkDigest Digest;
    for (size_t I = 0; I < Digest.GetBytes().size(); ++I) Digest.GetBytes()[I] = Reply.GetData()[8 + I];
    Digest.ComputeResponse(TNetworkKeyState::FromPassword(Password));
    Protocol.SendAuth(Digest.GetBytes());
    Reply = Protocol.ReceiveMessage(Wait);
  }
  std::string Text(Reply.GetCode());
  if (Reply.Is(nmFail) && Reply.HasBody(12)) Text += " " + std::to_string(Reply.GetInt32(8));
  Client.Disconnect();
  return Text;
}
