// The render protocol's framing against a scripted peer on the loopback.

#include "network/NetProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "general/GenSetup.h"
#include "tests/network/NetTestSupport.h"
#include "tests/platform/tcp/TcpTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// Hex digits, blanks ignored.
std::vector<uint8_t> Hex(const std::string& Text) {
  std::string Digits;
  for (char C : Text)
    if (C != ' ') Digits += C;
  std::vector<uint8_t> Bytes;
  for (size_t I = 0; I + 1 < Digits.size(); I += 2)
    Bytes.push_back(static_cast<uint8_t>(std::stoi(Digits.substr(I, 2), nullptr, 16)));
  return Bytes;
}

// Builds wire bytes: four-letter codes and int32 values.
struct TWire {
  std::vector<uint8_t> Bytes;
  TWire& Code(const char* Text) {
    // Byte by byte: g++ 12 at -O2 takes a range insert into the empty vector
    // for a copy from a null pointer and warns.
    for (int I = 0; I < 4; ++I) Bytes.push_back(static_cast<uint8_t>(Text[I]));
    return *this;
  }
  TWire& Int(int32_t Value) {
    for (int I = 0; I < 4; ++I) Bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(Value) >> (8 * I)));
    return *this;
  }
  TWire& Raw(const std::string& Text) {
    Bytes.insert(Bytes.end(), Text.begin(), Text.end());
    return *this;
  }
};

class NetProtocolTest : public testing::Test {
protected:
  void SetUp() override {
    TNetworkTiming Timing;
    Timing.ReadTimeout = TestPeerTimeout;
    FTiming = SetNetworkTiming(Timing);
    ASSERT_TRUE(Listener.IsOpen());
    Client.SetHost("127.0.0.1");
    Client.SetPort(Listener.GetPort());
    Client.Connect();
    Peer = Listener.Accept();
    ASSERT_NE(Peer, nullptr);
    Connection = std::make_unique<TNetworkConnection>(&Client);
  }
  void TearDown() override { SetNetworkTiming(FTiming); }

  void PeerWrites(const TWire& Wire) { WritePeerBytes(*Peer, Wire.Bytes); }
  // What the client sent: exactly Count bytes, and nothing after them.
  std::vector<uint8_t> PeerReads(size_t Count) {
    std::vector<uint8_t> Bytes = ReadPeerBytes(*Peer, Count);
    EXPECT_FALSE(Peer->Readable(0)) << "more bytes than expected";
    return Bytes;
  }

  TTestListener Listener;
  TIdTCPClient Client;
  std::unique_ptr<TIdTCPConnection> Peer;
  std::unique_ptr<TNetworkConnection> Connection;

private:
  TNetworkTiming FTiming;
};

struct TGolden {
  const char* Name;
  std::function<void(TNetworkConnection&)> Send;
  const char* Expected;
};

// One row per message the connection sends, byte for byte.
TEST_F(NetProtocolTest, GoldenBytes) {
  std::unique_ptr<TTempConfigHome> Home;
  if (GetConfigManager() == nullptr) {
    Home = std::make_unique<TTempConfigHome>();
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.protocol.1/"));
  }
  const int32_t SavedVersion = GetConfigManager()->GetMajorVersion();
  GetConfigManager()->SetMajorVersion(3);
  TNetworkChallenge Sixteen;
  for (int I = 0; I < 16; ++I) Sixteen[I] = static_cast<uint8_t>(0xA0 + I);
  TNetworkParmFields Fields{2, -3, 4, 16, 0, 48, 100, 1, 1234, 0xDEADBEEF};
  const std::string Payload = "xyz";
  const TGolden Rows[] = {
      {"GOOD", [](TNetworkConnection& C) { C.SendGood(); }, "474F4F44 08000000"},
      {"FAIL", [](TNetworkConnection& C) { C.SendFail(7); }, "4641494C 0C000000 07000000"},
      {"CONN", [](TNetworkConnection& C) { C.SendConnect(); },
       "434F4E4E 18000000 4B58434C49454E54 03000000 08000000"},
      {"RQAU", [&](TNetworkConnection& C) { C.SendChallenge(Sixteen); },
       "52514155 18000000 A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"},
      {"AUTH", [&](TNetworkConnection& C) { C.SendAuth(Sixteen); },
       "41555448 18000000 A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"},
      {"PARM cached", [&](TNetworkConnection& C) { C.SendParm(Fields, nullptr, 0); },
       "5041524D 30000000 02000000 FDFFFFFF 04000000 10000000 00000000 30000000 64000000 01000000 D2040000 EFBEADDE"},
      {"PARM with text", [&](TNetworkConnection& C) {
         TNetworkParmFields Sent = Fields;
         Sent.Cached = 0;
         C.SendParm(Sent, Payload.data(), Payload.size());
       },
       "5041524D 33000000 02000000 FDFFFFFF 04000000 10000000 00000000 30000000 64000000 00000000 D2040000 EFBEADDE "
       "78797A"},
      {"CALC empty", [](TNetworkConnection& C) { C.SendCalc(nullptr, 0); }, "43414C43 08000000"},
      {"CALC empty with a buffer", [&](TNetworkConnection& C) { C.SendCalc(Payload.data(), 0); }, "43414C43 08000000"},
      {"CALC", [&](TNetworkConnection& C) { C.SendCalc(Payload.data(), Payload.size()); }, "43414C43 0B000000 78797A"},
      {"RQST status", [](TNetworkConnection& C) { C.SendRequest(nrStatusOnly); }, "52515354 0C000000 00000000"},
      {"RQST data", [](TNetworkConnection& C) { C.SendRequest(nrStatusAndData); }, "52515354 0C000000 FFFFFFFF"},
      {"STAT", [&](TNetworkConnection& C) { C.SendStatus(12.3456, true, Payload.data(), Payload.size()); },
       "53544154 1B000000 0C000000 59010000 FFFFFFFF 03000000 78797A"},
      {"STAT running", [](TNetworkConnection& C) { C.SendStatus(0.5, false, nullptr, 0); },
       "53544154 18000000 00000000 F4010000 00000000 00000000"},
      {"KEEP", [](TNetworkConnection& C) { C.SendKeepAlive(); }, "4B454550 08000000"},
      {"CALL", [](TNetworkConnection& C) { C.SendCall(); }, "43414C4C 08000000"},
  };
  for (const TGolden& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    const std::vector<uint8_t> Expected = Hex(Row.Expected);
    Row.Send(*Connection);
    EXPECT_EQ(PeerReads(Expected.size()), Expected);
  }
  // "STOP" waits for its reply.
  PeerWrites(TWire().Code("GOOD").Int(8));
  Connection->SendStop();
  EXPECT_EQ(PeerReads(8), Hex("53544F50 08000000"));
  GetConfigManager()->SetMajorVersion(SavedVersion);
  if (Home != nullptr) SetConfigManager(nullptr);
}

TEST_F(NetProtocolTest, ErrorTexts) {
  const std::pair<int32_t, const char*> Rows[] = {
      {0, "No error."},
      {1, "Internal protocol error."},
      {2, "This version of Korvexalinth is not supported by the server."},
      {3, "The IP address of this computer is not accepted by the server."},
      {4, "Invalid password."},
      {5, "Unknown error."},
      {6, "Unknown error."},
      {7, "Unknown error."},
      {8, "Unknown error."},
      {-1, "Unknown error."},
  };
  for (const auto& [Code, Text] : Rows) EXPECT_EQ(ProtocolErrorText(Code), Text) << Code;
}

TEST_F(NetProtocolTest, TheCodeTable) {
  EXPECT_EQ(std::string(NetworkMessageCodes), "GOODFAILCONNRQAUAUTHPARMCALCRQSTSTATSTOPKEEPCALLKXCLIENT");
  EXPECT_EQ(NetworkMessageCodeText(nmRequestAuth), "RQAU");
  EXPECT_EQ(NetworkClientId, "KXCLIENT");
}

struct TStatusCase {
  const char* Name;
  TWire Reply;
  int32_t Result;
  std::string Data;
};

// "STAT" as ReadStatus takes it: the payload present but not more than
// declared; declared lengths of 0 or less give none; a reply without its
// fixed body, or another reply, is a failure.
TEST_F(NetProtocolTest, ReadStatusTable) {
  const TStatusCase Cases[] = {
      {"payload as declared", TWire().Code("STAT").Int(27).Int(1).Int(500).Int(-1).Int(3).Raw("abc"), 0, "abc"},
      {"more declared than present", TWire().Code("STAT").Int(27).Int(1).Int(500).Int(1).Int(10).Raw("abc"), 0, "abc"},
      {"less declared than present", TWire().Code("STAT").Int(27).Int(1).Int(500).Int(1).Int(2).Raw("abc"), 0, "ab"},
      {"zero declared", TWire().Code("STAT").Int(27).Int(1).Int(500).Int(1).Int(0).Raw("abc"), 0, ""},
      {"negative declared", TWire().Code("STAT").Int(27).Int(1).Int(500).Int(1).Int(-5).Raw("abc"), 0, ""},
      {"short", TWire().Code("STAT").Int(20).Int(1).Int(500).Int(1), 1, ""},
      {"fail", TWire().Code("FAIL").Int(12).Int(6), 6, ""},
      {"fail without a code", TWire().Code("FAIL").Int(8), 1, ""},
      {"fail without a failure", TWire().Code("FAIL").Int(12).Int(0), 1, ""},
      {"good", TWire().Code("GOOD").Int(8), 1, ""},
  };
  for (const TStatusCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    PeerWrites(Case.Reply);
    double Speed = -1;
    bool Finished = true;
    std::vector<uint8_t> Data{1, 2};
    EXPECT_EQ(Connection->ReadStatus(Speed, Finished, Data), Case.Result);
    EXPECT_EQ(std::string(Data.begin(), Data.end()), Case.Data);
    if (Case.Result == 0) {
      EXPECT_DOUBLE_EQ(Speed, 1.5);
    }
  }
}

TEST_F(NetProtocolTest, SpeedCrossesAsWholePartAndThousandths) {
  Connection->SendStatus(12.3456, false, nullptr, 0);
  std::vector<uint8_t> Sent = PeerReads(24);
  WritePeerBytes(*Peer, Sent);
  double Speed = 0;
  bool Finished = true;
  std::vector<uint8_t> Data;
  ASSERT_EQ(Connection->ReadStatus(Speed, Finished, Data), 0);
  EXPECT_DOUBLE_EQ(Speed, 12.345);
  EXPECT_FALSE(Finished);
  EXPECT_TRUE(Data.empty());
}

struct TReplyCase {
  const char* Name;
  TWire Reply;
  int32_t Result;
};

TEST_F(NetProtocolTest, CheckReplyTable) {
  const TReplyCase Cases[] = {
      {"good", TWire().Code("GOOD").Int(8), 0},
      {"fail", TWire().Code("FAIL").Int(12).Int(4), 4},
      {"fail with a longer body", TWire().Code("FAIL").Int(16).Int(7).Int(0), 7},
      {"fail without its code", TWire().Code("FAIL").Int(8), 1},
      {"any other message", TWire().Code("RQAU").Int(8), 1},
      {"unknown code", TWire().Code("ABCD").Int(8), 1},
  };
  for (const TReplyCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    PeerWrites(Case.Reply);
    EXPECT_EQ(Connection->WaitReply(), Case.Result);
    EXPECT_EQ(Connection->GetCallCount(), 0);
  }
}

// A "CALL" between a request and its reply is counted; the next WaitForCall
// answers true without reading, the one after reads again.
TEST_F(NetProtocolTest, ACallBeforeTheStatusIsCounted) {
  Connection->SendRequest(nrStatusOnly);
  PeerReads(12);
  PeerWrites(TWire().Code("CALL").Int(8).Code("STAT").Int(24).Int(2).Int(0).Int(0).Int(0));
  double Speed = 0;
  bool Finished = true;
  std::vector<uint8_t> Data;
  ASSERT_EQ(Connection->ReadStatus(Speed, Finished, Data), 0);
  EXPECT_EQ(Connection->GetCallCount(), 1);
  EXPECT_TRUE(Connection->WaitForCall(0));
  EXPECT_EQ(Connection->GetCallCount(), 0);
  // Nothing was read: the next message is still the peer's next one.
  PeerWrites(TWire().Code("GOOD").Int(8));
  EXPECT_FALSE(Connection->WaitForCall(TestPeerTimeout));
  PeerWrites(TWire().Code("CALL").Int(8));
  EXPECT_TRUE(Connection->WaitForCall(TestPeerTimeout));
  // No message within the wait.
  EXPECT_FALSE(Connection->WaitForCall(20));
  // "CALL"s before a reply are counted by WaitReply too.
  PeerWrites(TWire().Code("CALL").Int(8).Code("CALL").Int(8).Code("GOOD").Int(8));
  EXPECT_EQ(Connection->WaitReply(), 0);
  EXPECT_EQ(Connection->GetCallCount(), 2);
}

// "STOP" drops one counted "CALL" (the stopped calculation's), also one that
// arrives before the stop's own reply.
TEST_F(NetProtocolTest, StopDropsOneCall) {
  PeerWrites(TWire().Code("CALL").Int(8).Code("GOOD").Int(8));
  Connection->SendStop();
  EXPECT_EQ(Connection->GetCallCount(), 0);
  PeerWrites(TWire().Code("CALL").Int(8).Code("CALL").Int(8).Code("FAIL").Int(12).Int(1));
  Connection->SendStop();
  EXPECT_EQ(Connection->GetCallCount(), 1);
  PeerWrites(TWire().Code("GOOD").Int(8));
  Connection->SendStop();
  EXPECT_EQ(Connection->GetCallCount(), 0);
  PeerWrites(TWire().Code("GOOD").Int(8));
  Connection->SendStop();
  EXPECT_EQ(Connection->GetCallCount(), 0);
  PeerReads(4 * 8);
}

// Declared lengths below 8 are the header alone; a limit leaves the rest
// of a message in the stream.
TEST_F(NetProtocolTest, LengthsAreRaisedAndLimited) {
  PeerWrites(TWire().Code("GOOD").Int(3).Code("CALC").Int(-100).Code("CALC").Int(18).Raw("ab").Code("GOOD").Int(8));
  TNetworkMessage First = Connection->ReceiveMessage(-2);
  EXPECT_TRUE(First.Is(nmGood));
  EXPECT_EQ(First.GetSize(), 8);
  TNetworkMessage Second = Connection->ReceiveMessage(TestPeerTimeout);
  EXPECT_TRUE(Second.Is(nmCalc));
  EXPECT_EQ(Second.GetSize(), 8);
  TNetworkMessage Limited = Connection->ReceiveMessage(-1, 10);
  EXPECT_EQ(Limited.GetSize(), 10);
  EXPECT_EQ(Limited.GetDeclaredLength(), 18);
  EXPECT_EQ(Limited.GetBytes()[9], 'b');
  // The last eight bytes of that message make the next one.
  EXPECT_TRUE(Connection->ReceiveMessage(-2).Is(nmGood));
}

// A declared length above the cap fails at once, before any allocation or
// further read (the peer sends nothing more: without the cap this would
// wait for 2 GiB).
TEST_F(NetProtocolTest, OverlongMessagesAreRefused) {
  for (int32_t Length : {NetworkMaxMessageLength + 1, 0x7FFFFFFF}) {
    SCOPED_TRACE(Length);
    PeerWrites(TWire().Code("STAT").Int(Length));
    double Speed;
    bool Finished;
    std::vector<uint8_t> Data;
    EXPECT_THROW(Connection->ReadStatus(Speed, Finished, Data), ENetworkProtocolError);
  }
  // The cap itself is allowed (the limit keeps this test from reading it).
  PeerWrites(TWire().Code("STAT").Int(NetworkMaxMessageLength).Int(0));
  EXPECT_EQ(Connection->ReceiveMessage(-2, 12).GetInt32(8), 0);
}

// Time-outs and a closed peer are the connection-closed error.
TEST_F(NetProtocolTest, TimeOutsAreConnectionClosed) {
  try {
    Connection->ReceiveMessage(20);
    FAIL() << "no time-out";
  } catch (const EIdConnClosedGracefully& E) {
    EXPECT_EQ(E.GetMessage(), "Timed out waiting for message");
  }
  TNetworkTiming Timing = GetNetworkTiming();
  Timing.ReadTimeout = 20;
  SetNetworkTiming(Timing);
  // Half a header, then nothing.
  PeerWrites(TWire().Code("GOOD"));
  try {
    Connection->WaitReply();
    FAIL() << "no time-out";
  } catch (const EIdConnClosedGracefully& E) {
    EXPECT_EQ(E.GetMessage(), "Timed out waiting for message");
  }
  EXPECT_FALSE(Connection->WaitForCall(-2));
  Peer->Disconnect();
  EXPECT_FALSE(Connection->WaitForCall(TestPeerTimeout));
  EXPECT_THROW(Connection->WaitReply(), EIdConnClosedGracefully);
  Client.Disconnect();
  EXPECT_THROW(Connection->ReceiveMessage(TestPeerTimeout), EIdConnClosedGracefully);
  EXPECT_THROW(Connection->SendGood(), EIdNotConnected);
}

// A receive on another thread, for messages that come in parts.
class TBackgroundReceive {
public:
  explicit TBackgroundReceive(TNetworkConnection& Connection)
      : FResult(std::async(std::launch::async, [&Connection] { return Connection.ReceiveMessage(-2); })) {}
  // The message, or the error that ended the receive.
  TNetworkMessage Get() { return FResult.get(); }

private:
  std::future<TNetworkMessage> FResult;
};

class NetProtocolReceive : public NetProtocolTest {
protected:
  void SetUp() override {
    NetProtocolTest::SetUp();
    TNetworkTiming Timing = GetNetworkTiming();
    Timing.DeadlineSlice = 5;
    SetNetworkTiming(Timing);
    Connection->SetReceiveLimits({&Budget, 60000, 1024});
  }
  // Waits until the budget holds exactly Bytes.
  bool BudgetHolds(int64_t Bytes) {
    return PollUntil([&] { return Budget.GetUsed() == Bytes; }, std::chrono::milliseconds(TestPeerTimeout));
  }

  TNetworkReceiveBudget Budget{1024 * 1024};
};

// A body is received into a buffer that grows with the bytes that came: a
// header declaring 256 MiB takes 4 KiB, and the buffer stays within twice
// what has come; the whole message holds exactly its length until freed.
TEST_F(NetProtocolReceive, TheBufferFollowsTheBytesThatCame) {
  Budget.SetLimit(NetworkMaxMessageLength);
  {
    TBackgroundReceive Receive(*Connection);
    PeerWrites(TWire().Code("STAT").Int(NetworkMaxMessageLength).Raw("sixteen bytes..."));
    ASSERT_TRUE(BudgetHolds(4096));
    PeerWrites(TWire().Raw(std::string(40000, 'x')));
    ASSERT_TRUE(PollUntil([&] { return Budget.GetUsed() > 4096 * 8; }, std::chrono::milliseconds(TestPeerTimeout)));
    EXPECT_LE(Budget.GetUsed(), 2 * (8 + 16 + 40000));
    Peer->Disconnect();
    EXPECT_THROW(Receive.Get(), EIdConnClosedGracefully);
  }
  // Everything it held is given back.
  EXPECT_EQ(Budget.GetUsed(), 0);
}

TEST_F(NetProtocolReceive, ACompleteMessageHoldsItsLengthUntilFreed) {
  const std::string Payload(10000, 'p');
  PeerWrites(TWire().Code("STAT").Int(24).Int(0).Int(0).Int(0).Int(0).Code("CALC").Int(8 + 10000).Raw(Payload));
  {
    TNetworkMessage Small = Connection->ReceiveMessage(-2);
    EXPECT_EQ(Budget.GetUsed(), 24);
    TNetworkMessage Large = Connection->ReceiveMessage(-2);
    EXPECT_EQ(Large.GetSize(), 10008);
    EXPECT_EQ(std::string(Large.GetBytes().begin() + 8, Large.GetBytes().end()), Payload);
    EXPECT_EQ(Budget.GetUsed(), 24 + 10008);
    Small = std::move(Large);
    EXPECT_EQ(Budget.GetUsed(), 10008);
  }
  EXPECT_EQ(Budget.GetUsed(), 0);
}

// A message that would take the budget past its limit is refused as soon as
// its buffer would grow beyond the room left (or at once when its length
// alone exceeds the limit); what others hold stays theirs.
TEST_F(NetProtocolReceive, AMessageBeyondTheBudgetIsRefused) {
  Budget.SetLimit(64 * 1024);
  TNetworkBudgetHold Others(&Budget);
  ASSERT_TRUE(Others.Grow(56 * 1024));
  // Fits the limit alone, not beside the others: 4 KiB and 8 KiB of buffer
  // are taken, the growth to 16 KiB is not.
  PeerWrites(TWire().Code("CALC").Int(8 + 20000).Raw(std::string(20000, 'c')));
  try {
    Connection->ReceiveMessage(-2);
    FAIL() << "not refused";
  } catch (const ENetworkBudgetError& E) {
    EXPECT_EQ(E.GetMessage(), "Message of 20008 bytes refused: the receive budget is used up");
  }
  EXPECT_EQ(Budget.GetUsed(), 56 * 1024);
  Others.Reset();
  EXPECT_EQ(Budget.GetUsed(), 0);
  EXPECT_FALSE(Budget.TryTake(64 * 1024 + 1));
  // A length above the limit is refused before any allocation or further
  // read (a new connection: the refused body is still in the stream).
  TIdTCPClient Second;
  Second.SetHost("127.0.0.1");
  Second.SetPort(Listener.GetPort());
  Second.Connect();
  std::unique_ptr<TIdTCPConnection> SecondPeer = Listener.Accept();
  ASSERT_NE(SecondPeer, nullptr);
  TNetworkConnection SecondConnection(&Second);
  SecondConnection.SetReceiveLimits({&Budget, 60000, 1024});
  WritePeerBytes(*SecondPeer, TWire().Code("STAT").Int(64 * 1024 + 1).Bytes);
  EXPECT_THROW(SecondConnection.ReceiveMessage(-2), ENetworkBudgetError);
  EXPECT_EQ(Budget.GetUsed(), 0);
}

// From its first byte a message has the deadline, lengthened by every byte
// that came at the minimum rate (1 KiB/s here, 60 s base): a client that
// keeps up finishes late, a trickle is cut off. Time is the test's clock.
TEST_F(NetProtocolReceive, AMessageMustBeCompleteWithinItsDeadline) {
  TTestNetworkClock Clock;
  {
    TBackgroundReceive Receive(*Connection);
    PeerWrites(TWire().Code("CALC").Int(8 + 16384).Raw(std::string(9000, 'a')));
    // More than 8 KiB in the buffer: at least 8193 bytes came, so the
    // deadline is at least 60 s + 8 s from the first byte.
    ASSERT_TRUE(PollUntil([&] { return Budget.GetUsed() > 8192; }, std::chrono::milliseconds(TestPeerTimeout)));
    Clock.Advance(67000);
    PeerWrites(TWire().Raw(std::string(16384 - 9000, 'b')));
    EXPECT_EQ(Receive.Get().GetSize(), 8 + 16384);
  }
  {
    TBackgroundReceive Receive(*Connection);
    PeerWrites(TWire().Code("CALC").Int(8 + 16384).Raw(std::string(100, 'a')));
    ASSERT_TRUE(BudgetHolds(4096));
    Clock.Advance(61000);
    try {
      Receive.Get();
      FAIL() << "the trickle was not cut off";
    } catch (const EIdConnClosedGracefully& E) {
      EXPECT_EQ(E.GetMessage(), "Timed out waiting for message");
    }
  }
  EXPECT_EQ(Budget.GetUsed(), 0);
}

// The budget's own arithmetic: room is taken whole or not at all, and a
// hold gives back what it took, also when moved.
TEST(NetworkReceiveBudget, HoldsTakeAndGiveBack) {
  TNetworkReceiveBudget Budget(100);
  TNetworkBudgetHold First(&Budget);
  EXPECT_TRUE(First.Grow(60));
  EXPECT_FALSE(First.Grow(41));
  EXPECT_EQ(Budget.GetUsed(), 60);
  TNetworkBudgetHold Second(std::move(First));
  EXPECT_EQ(First.GetHeld(), 0);
  EXPECT_TRUE(Second.Grow(40));
  EXPECT_EQ(Budget.GetUsed(), 100);
  Budget.SetLimit(50);
  EXPECT_FALSE(Second.Grow(1));
  Second = TNetworkBudgetHold(&Budget);
  EXPECT_EQ(Budget.GetUsed(), 0);
  TNetworkBudgetHold Unbounded;
  EXPECT_TRUE(Unbounded.Grow(int64_t{1} << 40));
}

}  // namespace
