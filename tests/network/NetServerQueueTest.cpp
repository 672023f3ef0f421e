// The order of a client's calculations on its connection, with engines
// whose calculations end when the test says so.

#include "network/NetServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "general/GenUtils.h"
#include "network/NetClientThreads.h"
#include "tests/network/NetServerTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// A calculation that runs until Finish or a stop; its results are the
// text "partial".
class TGatedEngine : public IServerCalculateEngine {
public:
  explicit TGatedEngine(IServerCalculateEngineOwner* Owner) : FOwner(Owner) {
    std::lock_guard Guard(RegistryLock());
    Registry().push_back(this);
  }
  ~TGatedEngine() override {
    StopCalculation();
    std::lock_guard Guard(RegistryLock());
    std::erase(Registry(), this);
  }

  static std::shared_ptr<IServerCalculateEngine> Make(IServerCalculateEngineOwner* Owner) {
    return std::make_shared<TGatedEngine>(Owner);
  }
  // The engine made Index-th among those alive, oldest first.
  static TGatedEngine* Get(size_t Index) {
    std::lock_guard Guard(RegistryLock());
    return Index < Registry().size() ? Registry()[Index] : nullptr;
  }
  static size_t Count() {
    std::lock_guard Guard(RegistryLock());
    return Registry().size();
  }

  double GetSpeed() override { return 1.5; }
  TServerCalculateEngineStatus GetStatus() override {
    std::lock_guard Guard(FLock);
    return FStatus;
  }
  void LoadCalculateData(const uint8_t*, size_t) override {}
  void LoadParameters(int32_t, int32_t, int32_t, const TRect&, const std::string&) override {
    std::lock_guard Guard(FLock);
    if (FThread.joinable()) throw EServerEngineError("Cannot load parameters");
    FStatus = esParametersLoaded;
  }
  void SaveResults(TStream& Stream) override {
    FStopping = true;
    StopCalculation();
    FStopping = false;
    Stream.WriteBuffer("partial", 7);
    if (GetStatus() == esParametersLoaded) StartCalculation();
  }
  void StartCalculation() override {
    std::lock_guard Guard(FLock);
    FStatus = esCalculating;
    FStop = false;
    FThread = std::thread([this] { Run(); });
  }
  void StopCalculation() override {
    {
      std::lock_guard Guard(FLock);
      FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
  }
  // Lets the calculation end as finished.
  void Finish() {
    {
      std::lock_guard Guard(FLock);
      FFinish = true;
    }
    FWake.notify_all();
  }

private:
  static std::mutex& RegistryLock() {
    static std::mutex Lock;
    return Lock;
  }
  static std::vector<TGatedEngine*>& Registry() {
    static std::vector<TGatedEngine*> Engines;
    return Engines;
  }

  void Run() {
    {
      std::unique_lock Guard(FLock);
      FWake.wait(Guard, [&] { return FStop || FFinish; });
      FStatus = FFinish ? esFinished : esParametersLoaded;
    }
    if (!FStopping) FOwner->CalculationFinished();
  }

  IServerCalculateEngineOwner* FOwner;
  std::mutex FLock;
  std::condition_variable FWake;
  std::thread FThread;
  TServerCalculateEngineStatus FStatus = esIdle;
  bool FStop = false;
  bool FFinish = false;
  std::atomic<bool> FStopping{false};
};

class NetServerQueue : public testing::Test {
protected:
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.netserver.2/"));
    GetConfigManager()->SetMajorVersion(2);
    FPrevious = SetServerEngineMaker(&TGatedEngine::Make);
  }
  void TearDown() override {
    SetServerEngineMaker(FPrevious);
    SetConfigManager(nullptr);
  }

  // "PARM" with a small text of its own, then "CALC".
  static void SendJob(TRawClient& Client, const std::string& CalcReply = "GOOD") {
    const std::string Text = "text";
    TNetworkParmFields Fields;
    Fields.Right = Fields.Bottom = 4;
    Fields.Cached = 0;
    Fields.TextLength = static_cast<int32_t>(Text.size());
    Fields.TextCrc = UpdateCrc32(0, Text.data(), Text.size());
    const std::string Compressed = CompressNetworkData(Text.data(), Text.size());
    Client.Connection.SendParm(Fields, Compressed.data(), Compressed.size());
    ASSERT_EQ(Client.Reply(), "GOOD");
    Client.Connection.SendCalc(nullptr, 0);
    ASSERT_EQ(Client.Reply(), CalcReply);
  }

  // "RQST": whether the oldest calculation finished, and its results.
  static bool Status(TRawClient& Client, TNetworkStatusRequest Request, std::string& Data) {
    Client.Connection.SendRequest(Request);
    double Speed = 0;
    bool Finished = false;
    std::vector<uint8_t> Results;
    EXPECT_EQ(Client.Connection.ReadStatus(Speed, Finished, Results), 0);
    EXPECT_DOUBLE_EQ(Speed, 1.5);
    Data.assign(Results.begin(), Results.end());
    return Finished;
  }

  TTempConfigHome Home;
  TShortNetworkTiming Timing;

private:
  TServerEngineMaker FPrevious = nullptr;
};

TEST_F(NetServerQueue, CalculationsRunInOrderAndReportTheOldest) {
  TTestServer Server;
  TRawClient Client("127.0.0.1", Server.GetPort());
  ASSERT_EQ(Client.Send(NetConnect()), "GOOD");
  TServerConnection* Connection = Server.Manager.GetConnection(0);
  ASSERT_NE(Connection, nullptr);
  SendJob(Client);
  EXPECT_EQ(Connection->GetState(), ssCalculating);
  TGatedEngine* First = TGatedEngine::Get(0);
  ASSERT_NE(First, nullptr);

  // Results of a running calculation: it goes on, and no "CALL" comes for
  // the stop that collected them.
  std::string Data;
  EXPECT_FALSE(Status(Client, nrStatusAndData, Data));
  EXPECT_EQ(Data, "partial");
  EXPECT_EQ(First->GetStatus(), esCalculating);
  EXPECT_EQ(Client.Send(NetMessage("KEEP", {})), "GOOD");
  EXPECT_EQ(Client.Calls, 0);

  // The next one waits; it has its data, so a second "CALC" is refused.
  SendJob(Client);
  EXPECT_EQ(Connection->GetPendingCount(), 1);
  TGatedEngine* Second = TGatedEngine::Get(1);
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(Second->GetStatus(), esParametersLoaded);
  EXPECT_EQ(Client.Send(NetMessage("CALC", {})), "FAIL 1");

  // The first finishes: "CALL", and the second starts.
  First->Finish();
  ASSERT_TRUE(Client.Connection.WaitForCall(NetTestTimeout));
  EXPECT_TRUE(NetWaitUntil([&] { return Second->GetStatus() == esCalculating; }));
  EXPECT_EQ(Connection->GetPendingCount(), 0);
  EXPECT_TRUE(Status(Client, nrStatusOnly, Data));
  EXPECT_TRUE(Data.empty());

  // "STOP" discards the oldest; the status is then the second's.
  EXPECT_EQ(Client.Send(NetMessage("STOP", {})), "GOOD");
  EXPECT_EQ(Connection->GetEngineCount(), 1);
  EXPECT_FALSE(Status(Client, nrStatusOnly, Data));
  EXPECT_EQ(Connection->GetState(), ssCalculating);

  // A third waits behind the second; stopping the running second starts
  // it, without a "CALL".
  SendJob(Client);
  TGatedEngine* Third = TGatedEngine::Get(1);
  ASSERT_NE(Third, nullptr);
  EXPECT_EQ(Client.Send(NetMessage("STOP", {})), "GOOD");
  EXPECT_TRUE(NetWaitUntil([&] { return Third->GetStatus() == esCalculating; }));
  EXPECT_EQ(Client.Send(NetMessage("KEEP", {})), "GOOD");
  EXPECT_EQ(Client.Calls, 0);

  // The last one finishes: "CALL", and the connection is idle again.
  Third->Finish();
  ASSERT_TRUE(Client.Connection.WaitForCall(NetTestTimeout));
  EXPECT_TRUE(NetWaitUntil([&] { return Connection->GetState() == ssConnected; }));
  EXPECT_TRUE(Status(Client, nrStatusAndData, Data));
  EXPECT_EQ(Data, "partial");
  EXPECT_EQ(Client.Send(NetMessage("STOP", {})), "GOOD");
  EXPECT_EQ(Client.Send(NetMessage("RQST", {0})), "FAIL 1");
  // A new calculation starts at once.
  SendJob(Client);
  EXPECT_EQ(Connection->GetState(), ssCalculating);
}

// A client that leaves stops its calculations; one with more than the
// limit of calculations is refused the next.
TEST_F(NetServerQueue, LimitOfCalculationsAndLeavingClients) {
  TTestServer Server;
  {
    TRawClient Client("127.0.0.1", Server.GetPort());
    ASSERT_EQ(Client.Send(NetConnect()), "GOOD");
    for (int32_t I = 0; I < GetServerLimits().MaxEngines; ++I) SendJob(Client);
    EXPECT_EQ(TGatedEngine::Count(), static_cast<size_t>(GetServerLimits().MaxEngines));
    Client.Connection.SendParm(TNetworkParmFields{}, nullptr, 0);
    EXPECT_EQ(Client.Reply(), "FAIL 1");
  }
  EXPECT_TRUE(NetWaitUntil([&] { return TGatedEngine::Count() == 0; }));
  EXPECT_EQ(Server.Manager.GetConnectionCount(), 0);
}

}  // namespace
