// Calculations on a server connection, driven message by message with the
// parameter text a real client builds: the order of calculations, status
// replies, and what hostile requests get. After every hostile request the
// server still serves another client's job to the end.

#include "network/NetServer.h"

#include <gtest/gtest.h>

#include "general/GenUtils.h"
#include "network/NetClientThreads.h"
#include "network/NetServerCache.h"
#include "tests/engine/FracThreadsTestSupport.h"
#include "tests/network/NetServerTestSupport.h"

namespace {

class NetServerJobs : public TThreadsFixture {
protected:
  void SetUp() override {
    TThreadsFixture::SetUp();
    Layer = &AddLayer();
    GetNetworkServerCache()->Clear();
  }
  void TearDown() override {
    GetNetworkServerCache()->Clear();
    TThreadsFixture::TearDown();
  }

  // What a client sends for the piece R of the fixture's layer, with the
  // formula's iteration limit set to Iterations; a raised limit also turns
  // periodicity checking off, so that the inside takes every iteration.
  TNetworkPieceData PieceData(const TRect& R, int32_t Iterations = MaxIterations) {
    const auto Periodicity = Formula->GetPeriodicityChecking()->GetValue();
    Formula->GetMaxIterations()->SetValue(Iterations);
    if (Iterations > MaxIterations) Formula->GetPeriodicityChecking()->SetValue(pcNone);
    std::unique_ptr<TLineCompute> Piece = NewCompute(*Layer);
    Piece->SetRect(R);
    TNetworkPieceData Data;
    BuildPieceData(Piece.get(), Data);
    Formula->GetMaxIterations()->SetValue(MaxIterations);
    Formula->GetPeriodicityChecking()->SetValue(Periodicity);
    return Data;
  }

  static TNetworkParmFields Fields(const TNetworkPieceData& Data, int32_t Cached) {
    TNetworkParmFields Result;
    Result.Frame = Data.Frame;
    Result.OffsetX = Data.OffsetX;
    Result.OffsetY = Data.OffsetY;
    Result.Left = Data.Rect.Left;
    Result.Top = Data.Rect.Top;
    Result.Right = Data.Rect.Right;
    Result.Bottom = Data.Rect.Bottom;
    Result.Cached = Cached;
    Result.TextLength = static_cast<int32_t>(Data.Text.size());
    Result.TextCrc = UpdateCrc32(0, Data.Text.data(), Data.Text.size());
    return Result;
  }

  // "PARM" with the text (Fields' own values), answered.
  static std::string SendParm(TRawClient& Client, const TNetworkParmFields& Fields, const std::string& Payload) {
    Client.Connection.SendParm(Fields, Payload.data(), Payload.size());
    return Client.Reply();
  }
  static std::string SendText(TRawClient& Client, const TNetworkPieceData& Data) {
    const std::string Compressed = CompressNetworkData(Data.Text.data(), Data.Text.size());
    return SendParm(Client, Fields(Data, 0), Compressed);
  }
  static std::string SendCalc(TRawClient& Client, const std::string& Payload = "") {
    Client.Connection.SendCalc(Payload.data(), Payload.size());
    return Client.Reply();
  }

  // A whole job of a well-behaved client: its piece comes back finished.
  void ExpectJobCompletes(TTestServer& Server) {
    TRawClient Client("127.0.0.1", Server.GetPort());
    ASSERT_EQ(Client.Send(NetConnect()), "GOOD");
    const TNetworkPieceData Data = PieceData(Rect(0, 0, 16, 12));
    const std::string Cached = SendParm(Client, Fields(Data, 1), "");
    if (Cached == "FAIL 7")
      ASSERT_EQ(SendText(Client, Data), "GOOD");
    else
      ASSERT_EQ(Cached, "GOOD");
    ASSERT_EQ(SendCalc(Client), "GOOD");
    ASSERT_TRUE(Client.Connection.WaitForCall(NetTestTimeout));
    Client.Connection.SendRequest(nrStatusAndData);
    double Speed;
    bool Finished;
    std::vector<uint8_t> Results;
    ASSERT_EQ(Client.Connection.ReadStatus(Speed, Finished, Results), 0);
    EXPECT_TRUE(Finished);
    EXPECT_FALSE(Results.empty());
    EXPECT_EQ(Client.Send(NetMessage("STOP", {})), "GOOD");
  }

  TShortNetworkTiming Timing;
  TTestOwner* Layer = nullptr;
};

// Each hostile request on a fresh, connected client, then a good client's
// job.
TEST_F(NetServerJobs, HostileRequestsFailAndTheServerServesOthers) {
  const TNetworkPieceData Good = PieceData(Rect(0, 0, 16, 12));
  const std::string Compressed = CompressNetworkData(Good.Text.data(), Good.Text.size());
  // A text that fails is not cached; a good text for a bad piece is.
  struct TCase {
    const char* Name;
    std::function<TNetworkParmFields(TNetworkParmFields)> Change;
    std::string Payload;
    const char* Reply;
    bool TextFails = true;
  };
  const auto Same = [](TNetworkParmFields F) { return F; };
  const std::vector<TCase> Cases = {
      {"negative text length", [](TNetworkParmFields F) { F.TextLength = -1; return F; }, Compressed, "FAIL 5"},
      {"text above 64 MiB", [](TNetworkParmFields F) { F.TextLength = ServerMaxParameterText + 1; return F; },
       Compressed, "FAIL 5"},
      {"text shorter than declared", [](TNetworkParmFields F) { F.TextLength += 1; return F; }, Compressed, "FAIL 5"},
      {"text longer than declared", [](TNetworkParmFields F) { F.TextLength -= 1; return F; }, Compressed, "FAIL 5"},
      {"other CRC", [](TNetworkParmFields F) { F.TextCrc ^= 1; return F; }, Compressed, "FAIL 5"},
      {"not zlib", Same, std::string(40, 'x'), "FAIL 5"},
      {"cut stream", Same, Compressed.substr(0, Compressed.size() / 2), "FAIL 5"},
      {"empty piece", [](TNetworkParmFields F) { F.Right = F.Left; return F; }, Compressed, "FAIL 5", false},
      {"piece outside the image", [](TNetworkParmFields F) { F.Left = 60; F.Right = 70; return F; }, Compressed,
       "FAIL 5", false},
      {"negative piece", [](TNetworkParmFields F) { F.Top = -4; return F; }, Compressed, "FAIL 5", false},
      {"not cached", [](TNetworkParmFields F) { F.Cached = 1; F.TextCrc ^= 2; return F; }, "", "FAIL 7"},
  };
  TTestServer Server;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRawClient Client("127.0.0.1", Server.GetPort());
    ASSERT_EQ(Client.Send(NetConnect()), "GOOD");
    const int32_t Cached = GetNetworkServerCache()->GetCount();
    EXPECT_EQ(SendParm(Client, Case.Change(Fields(Good, 0)), Case.Payload), Case.Reply);
    if (Case.TextFails) {
      EXPECT_EQ(GetNetworkServerCache()->GetCount(), Cached) << "a failed text cached";
    }
    // Nothing was loaded: "CALC" has no engine with parameters.
    EXPECT_EQ(SendCalc(Client), "FAIL 1");
    EXPECT_EQ(Client.Send(NetMessage("KEEP", {})), "GOOD");
  }
  ExpectJobCompletes(Server);
}

// Calculation data that is not the piece's: the calculation does not start.
TEST_F(NetServerJobs, BadCalculationDataFails) {
  const TNetworkPieceData Good = PieceData(Rect(0, 0, 16, 12));
  TTestServer Server;
  for (const std::string& Payload : {std::string("garbage"), CompressNetworkData("xyz", 3)}) {
    TRawClient Client("127.0.0.1", Server.GetPort());
    ASSERT_EQ(Client.Send(NetConnect()), "GOOD");
    ASSERT_EQ(SendText(Client, Good), "GOOD");
    EXPECT_EQ(SendCalc(Client, Payload), "FAIL 6");
    EXPECT_TRUE(Server.WaitForLine(": Error starting calculation: Invalid calculate data."));
  }
  ExpectJobCompletes(Server);
}

// With the real engine: calculations that have their data are not loaded
// or queued again, and a client holds at most four. (The order of
// calculations is tested with engines the test controls.)
TEST_F(NetServerJobs, CalculationsKeepTheirDataAndAreLimited) {
  const TNetworkPieceData Long = PieceData(Rect(0, 0, 64, 48), 50000000);
  TTestServer Server;
  TRawClient Client("127.0.0.1", Server.GetPort());
  ASSERT_EQ(Client.Send(NetConnect()), "GOOD");
  ASSERT_EQ(SendParm(Client, Fields(Long, 1), ""), "FAIL 7");
  ASSERT_EQ(SendText(Client, Long), "GOOD");
  for (int32_t I = 0; I < 4; ++I) {
    if (I > 0) {
      ASSERT_EQ(SendParm(Client, Fields(Long, 1), ""), "GOOD");
    }
    ASSERT_EQ(SendCalc(Client), "GOOD");
    // Running, waiting or finished: never calculated twice.
    EXPECT_EQ(SendCalc(Client), "FAIL 1");
  }
  ASSERT_EQ(Server.Manager.GetConnectionCount(), 1);
  EXPECT_EQ(Server.Manager.GetConnection(0)->GetEngineCount(), 4);
  EXPECT_EQ(SendParm(Client, Fields(Long, 1), ""), "FAIL 1");
  // "STOP" frees a place.
  EXPECT_EQ(Client.Send(NetMessage("STOP", {})), "GOOD");
  EXPECT_EQ(SendParm(Client, Fields(Long, 1), ""), "GOOD");
  // The client leaves with calculations running: they are stopped.
}

// A piece interrupted on the client halfway is resumed on the server: the
// rows the client had stay, and the rest is what the server calculates for
// the whole piece.
TEST_F(NetServerJobs, AResumedPieceKeepsTheClientsRows) {
  TTestServer Server;
  const TRect R = Whole();
  // Sends the piece, waits until it is finished and applies the results.
  const auto Serve = [&](TCompute& Piece) {
    TNetworkPieceData Data;
    BuildPieceData(&Piece, Data);
    TRawClient Client("127.0.0.1", Server.GetPort());
    ASSERT_EQ(Client.Send(NetConnect()), "GOOD");
    ASSERT_EQ(SendText(Client, Data), "GOOD");
    ASSERT_EQ(SendCalc(Client, Data.CalculateData), "GOOD");
    ASSERT_TRUE(Client.Connection.WaitForCall(NetTestTimeout));
    Client.Connection.SendRequest(nrStatusAndData);
    double Speed;
    bool Finished = false;
    std::vector<uint8_t> Results;
    ASSERT_EQ(Client.Connection.ReadStatus(Speed, Finished, Results), 0);
    EXPECT_TRUE(Finished);
    ASSERT_TRUE(ApplyPieceResults(&Piece, Results.data(), static_cast<int32_t>(Results.size())));
    EXPECT_EQ(Piece.GetStatus(), csFinished);
  };
  std::unique_ptr<TLineCompute> Whole = NewCompute(*Layer);
  Whole->SetRect(R);
  Serve(*Whole);
  const std::vector<uint16_t> Calculated = Pixels();

  const int32_t ResumeRow = R.Height() / 2;
  // The client's rows hold a value of their own; the rest one that no
  // calculation gives, which must not survive.
  for (int32_t Y = 0; Y < R.Height(); ++Y)
    for (int32_t X = 0; X < R.Width(); ++X) Image.SetSpecialPixel(X, Y, Y < ResumeRow ? 7 : 4321);
  std::unique_ptr<TLineCompute> Resumed = NewCompute(*Layer);
  Resumed->SetRect(R);
  Resumed->SetStatus(csInterrupted);
  Resumed->SetLevel(0);
  Resumed->SetResumePosition(R.Left, ResumeRow);
  Serve(*Resumed);
  int32_t Differences = 0;
  for (int32_t Y = 0; Y < R.Height(); ++Y)
    for (int32_t X = 0; X < R.Width(); ++X) {
      const uint16_t Expected = Y < ResumeRow ? 7 : Calculated[size_t(Y) * R.Width() + X];
      if (Image.GetPixelIndex(X, Y) != Expected && ++Differences <= 5)
        ADD_FAILURE() << "pixel " << X << "," << Y << ": " << Image.GetPixelIndex(X, Y) << " instead of " << Expected;
    }
  EXPECT_EQ(Differences, 0);
}

}  // namespace
