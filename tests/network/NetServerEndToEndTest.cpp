// The real client renders a document through render servers of this
// program on the loopback; the image must be the one calculated locally,
// pixel for pixel.

#include "network/NetServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracThreadsNetwork.h"
#include "engine/FracTimer.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "network/NetClient.h"
#include "network/NetClientThreads.h"
#include "network/NetServerEngine.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/network/NetServerTestSupport.h"

namespace {

// The calculations the servers of a test are given, each piece by its
// rectangle and parameter text (which tells the pass).
std::mutex StartedLock;
std::map<std::pair<std::string, std::string>, int32_t>* Started = nullptr;

// A server engine that records every piece it is given.
class TRecordingServerEngine final : public IServerCalculateEngine {
public:
  explicit TRecordingServerEngine(IServerCalculateEngineOwner* Owner) : FInner(CreateServerEngine(Owner)) {}

  double GetSpeed() override { return FInner->GetSpeed(); }
  TServerCalculateEngineStatus GetStatus() override { return FInner->GetStatus(); }
  void LoadCalculateData(const uint8_t* Data, size_t Size) override { FInner->LoadCalculateData(Data, Size); }
  void LoadParameters(int32_t Frame, int32_t OffsetX, int32_t OffsetY, const TRect& Rect,
                      const std::string& Text) override {
    FInner->LoadParameters(Frame, OffsetX, OffsetY, Rect, Text);
    std::lock_guard Guard(StartedLock);
    if (Started != nullptr)
      ++(*Started)[{std::to_string(Rect.Left) + "," + std::to_string(Rect.Top) + "," + std::to_string(Rect.Right) +
                        "," + std::to_string(Rect.Bottom),
                    Text}];
  }
  void SaveResults(TStream& Stream) override { FInner->SaveResults(Stream); }
  void StartCalculation() override { FInner->StartCalculation(); }
  void StopCalculation() override { FInner->StopCalculation(); }

  static std::shared_ptr<IServerCalculateEngine> Make(IServerCalculateEngineOwner* Owner) {
    return std::make_shared<TRecordingServerEngine>(Owner);
  }

private:
  std::shared_ptr<IServerCalculateEngine> FInner;
};

// One layer of the built-in Mandelbrot set, rotated and off the real axis
// (no symmetry applies), drawn with Method; Extra: more keys of the
// document.
std::string Document(const std::string& FormulaFile, const std::string& ColoringFile, const std::string& Method,
                     int32_t Width, int32_t Height, const std::string& Extra) {
  return MakeEntryHeader("Network", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
         " height=" + std::to_string(Height) + " layers=1" + Extra + "\r\n" +
         MandelbrotLayerSection(FormulaFile, ColoringFile, "Only", "", Method, "-0.6/0.25", "1.3", "30", 400) + "}\r\n";
}

class NetServerEndToEnd : public TSlotFixture {
protected:
  NetServerEndToEnd() : TSlotFixture("com.korvexalinth.netserver.endtoend/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    RegisterCalculateNetworkManager();
    FormulaFile = WriteBuiltInMandelbrot();
    ColoringFile = WriteOrbitColoring();
    FPreviousMaker = SetServerEngineMaker(&TRecordingServerEngine::Make);
    std::lock_guard Guard(StartedLock);
    Started = &FStarted;
  }

  void TearDown() override {
    Clients.clear();
    EXPECT_TRUE(NetWaitUntil([] { return GetNetworkThreadCount() == 0; }));
    Servers.clear();
    SetServerEngineMaker(FPreviousMaker);
    {
      std::lock_guard Guard(StartedLock);
      Started = nullptr;
    }
    TSlotFixture::TearDown();
  }

  // No server was given a piece twice since the last call (a server that
  // works on a piece keeps it); the pieces given count. With several
  // servers, a piece one of them holds may also be lent to another that has
  // nothing else to do, so a piece is given at most once per server.
  void ExpectNoPieceStartedTwice() {
    std::lock_guard Guard(StartedLock);
    const int32_t Most = static_cast<int32_t>(std::max<size_t>(Servers.size(), 1));
    for (const auto& [Piece, Count] : FStarted) EXPECT_LE(Count, Most) << "piece " << Piece.first;
    Given += static_cast<int32_t>(FStarted.size());
    FStarted.clear();
  }

  static TCalculateNetworkManager* Distributor() {
    return dynamic_cast<TCalculateNetworkManager*>(GetCalculateNetworkDistributor());
  }

  // A server on Bind whose taking part is recorded; false when it cannot
  // listen there.
  bool AddServer(const std::string& Bind) {
    auto Server = std::make_unique<TTestServer>(Bind);
    if (!Server->IsOpen()) return false;
    TTestServer* S = Server.get();
    S->Manager.OnChange = [this, S] {
      for (int32_t I = 0; I < S->Manager.GetConnectionCount(); ++I)
        if (TServerConnection* C = S->Manager.GetConnection(I); C != nullptr && C->GetState() == ssCalculating)
          ++Calculated;
    };
    Servers.push_back(std::move(Server));
    return true;
  }

  // The real client's connection to every server, waiting until the
  // distributor knows them.
  void ConnectClients(const std::string& Host) {
    for (const auto& Server : Servers) {
      Clients.push_back(std::make_unique<TClientConnection>(Host, Server->GetPort(), TNetworkKeyState::FromPassword("")));
      Clients.back()->SetEnabled(true);
    }
    ASSERT_TRUE(NetWaitUntil([&] { return Distributor()->GetConnectionCount() == static_cast<int32_t>(Servers.size()); }));
  }

  // Reads Text into a document that calculates with Threads local threads
  // (and the servers when Network), and waits until every pixel is done.
  std::unique_ptr<TFractal> Render(const std::string& Text, bool Network, int32_t Threads = 1) {
    GetConfigManager()->GetFractal()->MinThreads = Threads;
    GetConfigManager()->GetFractal()->MaxThreadsEx = Threads;
    auto Result = MakeFractal<TFractal>(cpNormal);
    Result->SetConcurrency(Network ? ccMultiThreadedWithNetwork
                                   : Threads == 1 ? ccSingleThreaded : ccMultiThreaded);
    auto Reader = TParReader::CreateFromText(Text);
    Result->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize, flLoadAntiAliasing}, nullptr, nullptr);
    int64_t Done = 0, Total = 0;
    auto* Layer = dynamic_cast<TLayer*>(Result->GetItems().GetItem(0));
    EXPECT_NE(Layer, nullptr);
    EXPECT_TRUE(NetWaitUntil([&] {
      TStatisticsEnumerator Statistics(Done, Total);
      Result->GetLayers().Enumerate(Statistics);
      return Layer != nullptr && Total > 0 && Done == Total && !Result->IsCalculating() && Layer->GetStatus() == lsIdle;
    })) << Done << " of " << Total;
    return Result;
  }

  // Every pixel index of the two documents' layers equal.
  static void ExpectSameImage(TFractal& Local, TFractal& Remote) {
    TLayerImage& A = dynamic_cast<TLayer*>(Local.GetItems().GetItem(0))->GetImage();
    TLayerImage& B = dynamic_cast<TLayer*>(Remote.GetItems().GetItem(0))->GetImage();
    ASSERT_EQ(A.GetWidth(), B.GetWidth());
    ASSERT_EQ(A.GetHeight(), B.GetHeight());
    int32_t Differences = 0;
    for (int32_t Y = 0; Y < A.GetHeight(); ++Y)
      for (int32_t X = 0; X < A.GetWidth(); ++X)
        if (A.GetPixelIndex(X, Y) != B.GetPixelIndex(X, Y) && ++Differences <= 5)
          ADD_FAILURE() << "pixel " << X << "," << Y << ": " << B.GetPixelIndex(X, Y) << " instead of "
                        << A.GetPixelIndex(X, Y);
    EXPECT_EQ(Differences, 0);
  }

  void RenderThroughServers(const std::string& Host, const std::string& Method, const std::string& Extra = "") {
    const std::string Text = Document(FormulaFile, ColoringFile, Method, 160, 120, Extra);
    std::unique_ptr<TFractal> Local = Render(Text, false);
    ConnectClients(Host);
    std::unique_ptr<TFractal> Remote = Render(Text, true);
    ExpectSameImage(*Local, *Remote);
    EXPECT_GT(Calculated.load(), 0) << "no server calculated";
    ExpectNoPieceStartedTwice();
  }

  TShortNetworkTiming Timing;
  std::string FormulaFile;
  std::string ColoringFile;
  std::vector<std::unique_ptr<TTestServer>> Servers;
  std::vector<std::unique_ptr<TClientConnection>> Clients;
  std::atomic<int32_t> Calculated{0};
  // Pieces given to the servers, counted by ExpectNoPieceStartedTwice.
  int32_t Given = 0;

private:
  TServerEngineMaker FPreviousMaker = nullptr;
  std::map<std::pair<std::string, std::string>, int32_t> FStarted;
};

TEST_F(NetServerEndToEnd, OneServerLinear) {
  ASSERT_TRUE(AddServer("127.0.0.1"));
  RenderThroughServers("127.0.0.1", "linear");
}

TEST_F(NetServerEndToEnd, OneServerMultipass) {
  ASSERT_TRUE(AddServer("127.0.0.1"));
  RenderThroughServers("127.0.0.1", "multipass");
}

TEST_F(NetServerEndToEnd, OneServerAntiAliased) {
  ASSERT_TRUE(AddServer("127.0.0.1"));
  RenderThroughServers("127.0.0.1", "linear", " antialiasing=yes");
}

TEST_F(NetServerEndToEnd, OneServerGuessing) {
  ASSERT_TRUE(AddServer("127.0.0.1"));
  RenderThroughServers("127.0.0.1", "guessing");
}

TEST_F(NetServerEndToEnd, OneServerGuessingAntiAliased) {
  ASSERT_TRUE(AddServer("127.0.0.1"));
  RenderThroughServers("127.0.0.1", "guessing", " antialiasing=yes");
}

// The guessing method gives one picture whatever the number of threads and
// whether a server takes part, with the anti-aliasing pass too: every
// layer index equal to that of one local thread.
TEST_F(NetServerEndToEnd, GuessingGivesOnePictureForAnyThreadsAndServers) {
  ASSERT_TRUE(AddServer("127.0.0.1"));
  bool Connected = false;
  for (const std::string Extra : {"", " antialiasing=yes"}) {
    SCOPED_TRACE("extra keys:" + Extra);
    // Four guessing tiles wide, and cut differently for each count.
    const std::string Text = Document(FormulaFile, ColoringFile, "guessing", 256, 144, Extra);
    std::unique_ptr<TFractal> One = Render(Text, false, 1);
    for (const int32_t Threads : {2, 4}) {
      SCOPED_TRACE(std::to_string(Threads) + " threads");
      ExpectSameImage(*One, *Render(Text, false, Threads));
    }
    if (!Connected) ConnectClients("127.0.0.1");
    Connected = true;
    for (const int32_t Threads : {1, 2}) {
      SCOPED_TRACE(std::to_string(Threads) + " threads and a server");
      ExpectSameImage(*One, *Render(Text, true, Threads));
      ExpectNoPieceStartedTwice();
    }
  }
  EXPECT_GT(Calculated.load(), 0) << "no server calculated";
  EXPECT_GT(Given, 0);
}

TEST_F(NetServerEndToEnd, TwoServers) {
  ASSERT_TRUE(AddServer("127.0.0.1"));
  ASSERT_TRUE(AddServer("127.0.0.1"));
  RenderThroughServers("127.0.0.1", "linear");
}

TEST_F(NetServerEndToEnd, OneServerOnIPv6Loopback) {
  if (!AddServer("::1")) GTEST_SKIP() << "no IPv6 loopback";
  RenderThroughServers("::1", "multipass");
}

}  // namespace
