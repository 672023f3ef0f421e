// The TCP client against a plain listening socket on the loopback.

#include "platform/tcp/IdTCPClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/platform/tcp/TcpTestSupport.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& Text) { return std::vector<uint8_t>(Text.begin(), Text.end()); }

struct TConnected {
  TTestListener Listener;
  TIdTCPClient Client;
  std::unique_ptr<TIdTCPConnection> Peer;

  explicit TConnected(const std::string& Address = "127.0.0.1", const std::string& Host = "127.0.0.1")
      : Listener(Address) {
    if (!Listener.IsOpen()) return;
    Client.SetHost(Host);
    Client.SetPort(Listener.GetPort());
    Client.SetReadTimeout(TestPeerTimeout);
    Client.Connect();
    Peer = Listener.Accept();
  }
};

// Bytes cross both ways; a read of several writes' bytes waits for all of
// them, and a read smaller than what arrived leaves the rest.
TEST(IdTCPClientTest, BytesCrossBothWays) {
  for (const char* Host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(Host);
    TConnected C("127.0.0.1", Host);
    ASSERT_NE(C.Peer, nullptr);
    EXPECT_TRUE(C.Client.Connected());
    C.Client.Write("HELLO", 5);
    EXPECT_EQ(ReadPeerBytes(*C.Peer, 5), Bytes("HELLO"));
    WritePeerBytes(*C.Peer, Bytes("ab"));
    WritePeerBytes(*C.Peer, Bytes("cdef"));
    char Buffer[5] = {};
    C.Client.ReadBytes(Buffer, 5);
    EXPECT_EQ(std::string(Buffer, 5), "abcde");
    C.Client.ReadBytes(Buffer, 1);
    EXPECT_EQ(Buffer[0], 'f');
  }
}

TEST(IdTCPClientTest, ConnectsOverIPv6Loopback) {
  TTestListener Probe("::1");
  if (!Probe.IsOpen()) GTEST_SKIP() << "no IPv6 loopback";
  Probe.Close();
  TConnected C("::1", "::1");
  ASSERT_NE(C.Peer, nullptr);
  C.Client.Write("x", 1);
  EXPECT_EQ(ReadPeerBytes(*C.Peer, 1), Bytes("x"));
}

TEST(IdTCPClientTest, AReadWithoutDataTimesOut) {
  TConnected C;
  ASSERT_NE(C.Peer, nullptr);
  C.Client.SetReadTimeout(20);
  char Byte;
  EXPECT_THROW(C.Client.ReadBytes(&Byte, 1), EIdReadTimeout);
  EXPECT_FALSE(C.Client.Readable(0));
  // Still usable.
  WritePeerBytes(*C.Peer, Bytes("z"));
  EXPECT_TRUE(C.Client.Readable(TestPeerTimeout));
  C.Client.SetReadTimeout(TestPeerTimeout);
  C.Client.ReadBytes(&Byte, 1);
  EXPECT_EQ(Byte, 'z');
}

// ReadSome answers what has come (never waiting for the rest of Count),
// waits only for the first byte, and ends as ReadBytes does.
TEST(IdTCPClientTest, ReadSomeAnswersWhatHasCome) {
  TConnected C;
  ASSERT_NE(C.Peer, nullptr);
  WritePeerBytes(*C.Peer, Bytes("abc"));
  ASSERT_TRUE(C.Client.Readable(TestPeerTimeout));
  char Buffer[100] = {};
  size_t Received = 0;
  while (Received < 3) Received += C.Client.ReadSome(Buffer + Received, sizeof(Buffer) - Received);
  EXPECT_EQ(std::string(Buffer, Received), "abc");
  WritePeerBytes(*C.Peer, Bytes("defg"));
  EXPECT_EQ(C.Client.ReadSome(Buffer, 2), 2u);
  EXPECT_EQ(std::string(Buffer, 2), "de");
  C.Client.SetReadTimeout(20);
  EXPECT_GE(C.Client.ReadSome(Buffer, 100), 1u);
  EXPECT_THROW(C.Client.ReadSome(Buffer, 100), EIdReadTimeout);
  C.Peer->Disconnect();
  C.Client.SetReadTimeout(TestPeerTimeout);
  EXPECT_THROW(C.Client.ReadSome(Buffer, 100), EIdConnClosedGracefully);
}

// The end of the stream is the connection-closed error, also in the middle
// of a read; the graceful-disconnect check finds it only once nothing is
// left to read.
TEST(IdTCPClientTest, ThePeerClosing) {
  TConnected C;
  ASSERT_NE(C.Peer, nullptr);
  C.Client.CheckForGracefulDisconnect();
  WritePeerBytes(*C.Peer, Bytes("abc"));
  C.Peer->Disconnect();
  ASSERT_TRUE(C.Client.Readable(TestPeerTimeout));
  C.Client.CheckForGracefulDisconnect();
  EXPECT_TRUE(C.Client.Connected());
  char Buffer[4];
  EXPECT_THROW(C.Client.ReadBytes(Buffer, 4), EIdConnClosedGracefully);
  EXPECT_THROW(C.Client.CheckForGracefulDisconnect(), EIdConnClosedGracefully);
  EXPECT_FALSE(C.Client.Connected());
  EXPECT_THROW(C.Client.ReadBytes(Buffer, 1), EIdNotConnected);
  EXPECT_THROW(C.Client.Write(Buffer, 1), EIdNotConnected);
  EXPECT_FALSE(C.Client.Readable(0));
}

TEST(IdTCPClientTest, CheckWithoutRaising) {
  TConnected C;
  ASSERT_NE(C.Peer, nullptr);
  C.Peer->Disconnect();
  ASSERT_TRUE(C.Client.Readable(TestPeerTimeout));
  C.Client.CheckForGracefulDisconnect(false);
  EXPECT_FALSE(C.Client.Connected());
}

// Writing to a connection the peer has closed fails with a system error
// (the first write may still be accepted by the local stack).
TEST(IdTCPClientTest, WritingToAClosedPeerFails) {
  TConnected C;
  ASSERT_NE(C.Peer, nullptr);
  C.Peer->Disconnect();
  ASSERT_TRUE(C.Client.Readable(TestPeerTimeout));
  std::vector<uint8_t> Block(4096, 1);
  bool Failed = false;
  for (int I = 0; I < 1000 && !Failed; ++I) {
    try {
      C.Client.Write(Block.data(), Block.size());
    } catch (const EIdSocketError& E) {
      Failed = true;
      EXPECT_NE(E.GetErrorCode(), 0);
    }
  }
  EXPECT_TRUE(Failed);
}

TEST(IdTCPClientTest, ARefusedConnectionIsASocketError) {
  TTestListener Listener;
  ASSERT_TRUE(Listener.IsOpen());
  const uint16_t Port = Listener.GetPort();
  Listener.Close();
  TIdTCPClient Client;
  Client.SetHost("127.0.0.1");
  Client.SetPort(Port);
  try {
    Client.Connect();
    FAIL() << "connected to a closed port";
  } catch (const EIdSocketError& E) {
    EXPECT_EQ(E.GetErrorCode(), ECONNREFUSED);
    EXPECT_EQ(E.GetMessage(), "Socket Error # " + std::to_string(ECONNREFUSED) + ": Connection refused");
  }
  EXPECT_FALSE(Client.Connected());
  // A second connect after a failure works as the first.
  TTestListener Again;
  Client.SetPort(Again.GetPort());
  Client.Connect();
  EXPECT_TRUE(Client.Connected());
  EXPECT_NE(Again.Accept(), nullptr);
}

}  // namespace
