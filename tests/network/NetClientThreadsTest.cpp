// What a network job sends for a piece and how results from a server are
// written back, without a connection.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FracStatistics.h"
#include "engine/FracThreadsNetwork.h"
#include "entries/CompEntriesCollections.h"
#include "general/GenUtils.h"
#include "network/NetClientThreads.h"
#include "network/NetDigest.h"
#include "network/NetProtocol.h"
#include "platform/rtl/Classes.h"
#include "tests/engine/FracThreadsTestSupport.h"
#include "tests/network/NetServerTestSupport.h"
#include "tests/network/NetTestSupport.h"

namespace {

std::string Inflate(const std::string& Data) {
  std::string Out(1 << 20, '\0');
  uLongf Length = Out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(Out.data()), &Length,
                       reinterpret_cast<const Bytef*>(Data.data()), Data.size()),
            Z_OK);
  Out.resize(Length);
  return Out;
}

class NetClientData : public TThreadsFixture {
protected:
  void SetUp() override {
    TThreadsFixture::SetUp();
    Layer = &AddLayer();
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Image.SetSpecialPixel(X, Y, InsideColorIndex);
  }

  std::unique_ptr<TLineCompute> Piece(const TRect& R) {
    std::unique_ptr<TLineCompute> Compute = NewCompute(*Layer);
    Compute->SetRect(R);
    return Compute;
  }

  // The uncompressed result data of a server for Piece: statistics with
  // Done, a resume record of Record with Status and Level, Fill as every pixel.
  static std::string RawResults(TCompute& Piece, const TRect& Record, int32_t Done, uint16_t Fill,
                                TComputeStatus Status = csFinished, int32_t Level = 0,
                                int32_t StatisticsVersion = 0) {
    TMemoryStream Stream;
    int32_t Payload[ComputeStatisticsPayloadSize / 4] = {};
    Payload[0] = StatisticsVersion;
    Payload[1] = Done;
    Payload[2] = Done;
    Stream.WriteBuffer(Payload, sizeof Payload);
    const int32_t Head[5] = {0, Record.Left, Record.Top, Record.Right, Record.Bottom};
    Stream.WriteBuffer(Head, sizeof Head);
    const uint8_t StatusByte = Status;
    Stream.WriteBuffer(&StatusByte, 1);
    const int32_t Tail[3] = {Level, Record.Left, Record.Top};
    Stream.WriteBuffer(Tail, sizeof Tail);
    const TRect R = Piece.GetRect();
    for (int64_t I = 0; I < int64_t(R.Width()) * R.Height(); ++I) Stream.WriteBuffer(&Fill, sizeof Fill);
    return std::string(reinterpret_cast<const char*>(Stream.GetMemory()), static_cast<size_t>(Stream.GetSize()));
  }
  static std::string Results(TCompute& Piece, const TRect& Record, int32_t Done, uint16_t Fill,
                             TComputeStatus Status = csFinished) {
    const std::string Raw = RawResults(Piece, Record, Done, Fill, Status);
    return CompressNetworkData(Raw.data(), Raw.size());
  }
  static bool Apply(TCompute& Piece, const std::string& Data) {
    return ApplyPieceResults(&Piece, reinterpret_cast<const uint8_t*>(Data.data()), static_cast<int32_t>(Data.size()));
  }

  // The piece's state: every pixel, status, resume record and both statistics.
  struct TSnapshot {
    std::vector<uint16_t> Pixels;
    TComputeStatus Status;
    int32_t Level;
    int32_t PieceDone;
    int32_t LayerDone;
    bool operator==(const TSnapshot&) const = default;
  };
  TSnapshot Snapshot(TCompute& Piece) {
    return {Pixels(), Piece.GetStatus(), Piece.GetLevel(), Piece.GetStatistics()->GetDone(), Statistics.GetDone()};
  }

  TTestOwner* Layer = nullptr;
};

TEST(EmbeddedNetworkWriter, KeysNameFileBlanksAndClasses) {
  struct TCase {
    const char* File;
    const char* Entry;
    TEntryKind Kind;
    const char* Key;
  } Cases[] = {
      {"/formulas/My Formulas.kxm", "Spiral", ekEntry, "/formulas/My*Formulas.kxm::Spiral"},
      {"/formulas/Lib  2.klb", "Shape", ekClass, "/formulas/Lib**2.klb::class::Shape"},
      {"plain.kcl", "Smooth Entry", ekEntry, "plain.kcl::Smooth Entry"},
  };
  TEntryWriter Target;
  TEmbeddedNetworkWriter Writer(&Target, ecUncompressed);
  for (const TCase& Case : Cases) {
    std::string Key;
    Writer.MakeEntryKey(Key, Case.File, Case.Entry, Case.Kind);
    EXPECT_EQ(Key, Case.Key);
  }
}

TEST_F(NetClientData, NetworkSectionKeysComeInOrderWithAntiAliasingOnlyInThePass) {
  for (const bool Pass : {false, true}) {
    SCOPED_TRACE(Pass);
    auto Compute = Piece(Rect(0, 0, 8, 48));
    Compute->GetSettings()->SetAntiAliasPass(Pass);
    Compute->GetSettings()->SetDepth(2);
    Compute->GetSettings()->SetSubdivisions(aa3x3);
    Compute->GetSettings()->SetThreshold(0.25);
    Compute->SetStatus(csInterrupted);
    Compute->SetBlendMode(cbOpaque);
    TParWriter Writer;
    WriteNetworkSection(Compute.get(), Writer);
    const std::string Text = Writer.GetText();
    auto Reader = TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    std::vector<std::string> Keys;
    std::map<std::string, std::string> Values;
    // Items of the first section, up to the next label.
    ASSERT_TRUE(Reader->ReadItem().empty());
    ASSERT_EQ(Reader->GetSection(), "network");
    for (std::string Name = Reader->ReadItem(); !Name.empty(); Name = Reader->ReadItem()) {
      Keys.push_back(Name);
      Values[Name] = Reader->GetValue();
    }
    std::vector<std::string> Expected{"virtualwidth", "virtualheight", "frames", "rate", "width", "height",
                                      "method", "format", "aa_enabled"};
    if (Pass) Expected.insert(Expected.end(), {"aa_depth", "aa_subdivisions", "aa_threshold"});
    Expected.insert(Expected.end(), {"precision", "decimals", "resumable", "opaque"});
    EXPECT_EQ(Keys, Expected);
    EXPECT_EQ(Values["width"], "64");
    EXPECT_EQ(Values["method"], "linear");
    EXPECT_EQ(Values["format"], "index");
    EXPECT_EQ(Values["aa_enabled"], Pass ? "yes" : "no");
    EXPECT_EQ(Values["resumable"], "yes");
    EXPECT_EQ(Values["opaque"], "yes");
    if (Pass) {
      EXPECT_EQ(Values["aa_subdivisions"], "3x3");
    }
    // The mapping and the slots follow.
    EXPECT_NE(Writer.GetText().find("mapping:"), std::string::npos);
  }
}

TEST_F(NetClientData, PieceDataCarriesTheParametersEntryAndTheCalculationDataRules) {
  const TRect R = Rect(8, 0, 16, 48);
  auto Fresh = Piece(R);
  TNetworkPieceData Data;
  BuildPieceData(Fresh.get(), Data);
  EXPECT_EQ(Data.Text.rfind("parameters {", 0), 0u) << Data.Text.substr(0, 40);
  EXPECT_EQ(Data.Rect, R);
  EXPECT_EQ(Data.Frame, 1);
  // Neither resumed nor anti-aliased: no calculation data.
  EXPECT_TRUE(Data.CalculateData.empty());

  auto Resumed = Piece(R);
  Resumed->SetStatus(csInterrupted);
  Resumed->SetLevel(0);
  Resumed->SetResumePosition(9, 3);
  BuildPieceData(Resumed.get(), Data);
  const std::string Plain = Inflate(Data.CalculateData);
  ASSERT_EQ(Plain.size(), size_t(ComputeStatisticsPayloadSize + ComputeResumeRecordSize + R.Width() * R.Height() * 2));
  int32_t ResumeX;
  std::memcpy(&ResumeX, Plain.data() + ComputeStatisticsPayloadSize + 25, 4);
  EXPECT_EQ(ResumeX, 9);
}

TEST_F(NetClientData, ResultsOfTheServerLandInThePiece) {
  const TRect R = Rect(16, 8, 24, 40);
  auto Compute = Piece(R);
  Compute->SetStatus(csInterrupted);
  Compute->SetResumePosition(16, 8);
  ASSERT_TRUE(Apply(*Compute, Results(*Compute, R, 10, 77)));
  EXPECT_EQ(Compute->GetStatus(), csFinished);
  EXPECT_EQ(Compute->GetStatistics()->GetDone(), 10);
  EXPECT_EQ(Image.GetPixelIndex(16, 8), 77);
  EXPECT_EQ(Image.GetPixelIndex(23, 39), 77);
  EXPECT_EQ(Image.GetPixelIndex(24, 8), InsideColorIndex);
  EXPECT_EQ(Image.GetPixelIndex(16, 40), InsideColorIndex);
  EXPECT_GT(Updates.GetCount(), 0);

  // A finished piece takes nothing more.
  const TSnapshot Before = Snapshot(*Compute);
  EXPECT_FALSE(Apply(*Compute, Results(*Compute, R, 20, 5)));
  EXPECT_TRUE(Snapshot(*Compute) == Before);
}

TEST_F(NetClientData, OlderStatisticsChangeNothing) {
  const TRect R = Rect(0, 0, 8, 8);
  auto Compute = Piece(R);
  Compute->SetStatus(csInterrupted);
  ASSERT_TRUE(Apply(*Compute, Results(*Compute, R, 40, 3, csInterrupted)));
  EXPECT_EQ(Compute->GetStatus(), csInterrupted);
  const TSnapshot Before = Snapshot(*Compute);
  EXPECT_FALSE(Apply(*Compute, Results(*Compute, R, 39, 9)));
  EXPECT_TRUE(Snapshot(*Compute) == Before);
}

TEST_F(NetClientData, HostileResultsLeaveThePieceUnchanged) {
  const TRect R = Rect(24, 0, 32, 16);
  auto Compute = Piece(R);
  Compute->SetStatus(csInterrupted);
  Compute->SetResumePosition(24, 0);
  // Some state of its own first.
  ASSERT_TRUE(Apply(*Compute, Results(*Compute, R, 5, 11, csInterrupted)));
  const std::string Good = RawResults(*Compute, R, 50, 99);
  auto Packed = [](const std::string& Raw) { return CompressNetworkData(Raw.data(), Raw.size()); };
  std::string Corrupt = Packed(Good);
  Corrupt[Corrupt.size() / 2] ^= 0x5A;
  Corrupt[Corrupt.size() / 2 + 1] ^= 0x33;
  std::string BadStatus = Good;
  BadStatus[ComputeStatisticsPayloadSize + 20] = 7;
  struct TCase {
    const char* Name;
    std::string Data;
  } Cases[] = {
      {"empty", ""},
      {"not zlib", "garbage that is no stream"},
      {"corrupt stream", Corrupt},
      {"short stream", Packed(Good.substr(0, Good.size() - 1))},
      {"long stream", Packed(Good + std::string(1, '\0'))},
      {"bytes behind the stream", Packed(Good) + "xyz"},
      {"statistics version", Packed(RawResults(*Compute, R, 50, 99, csFinished, 0, 2))},
      {"level refused", Packed(RawResults(*Compute, R, 50, 99, csFinished, 9))},
      {"status refused", Packed(BadStatus)},
      {"status computing", Packed(RawResults(*Compute, R, 50, 99, csComputing))},
      {"other rectangle", Packed(RawResults(*Compute, Rect(0, 0, 8, 16), 50, 99))},
      {"rectangle outside", Packed(RawResults(*Compute, Rect(60, 0, 68, 16), 50, 99))},
  };
  const TSnapshot Before = Snapshot(*Compute);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_THROW(Apply(*Compute, Case.Data), ENetworkReplyError);
    EXPECT_TRUE(Snapshot(*Compute) == Before);
  }
  // The same piece still takes good results.
  EXPECT_TRUE(Apply(*Compute, Packed(Good)));
  EXPECT_EQ(Image.GetPixelIndex(24, 0), 99);
}

}  // namespace

// --- Against a scripted server ---------------------------------------------------------

namespace {

// The distributor of the process, recording every piece it lends.
class TRecordingDistributor : public ICalculateNetworkDistributor, public ICalculateNetworkManager {
public:
  void AddManager(TCalculateManager* Manager) override { FInner.AddManager(Manager); }
  void RemoveManager(TCalculateManager* Manager) override { FInner.RemoveManager(Manager); }
  void AddConnection(ICalculateNetworkConnection* Connection) override { FInner.AddConnection(Connection); }
  void RemoveConnection(ICalculateNetworkConnection* Connection) override { FInner.RemoveConnection(Connection); }
  std::shared_ptr<ICalculateNetworkBinding> TakeNetworkWork(const std::shared_ptr<ICalculateNetworkJob>& Job) override {
    std::shared_ptr<ICalculateNetworkBinding> Binding = FInner.TakeNetworkWork(Job);
    if (Binding != nullptr) {
      // A piece may be freed once its binding is released: its rectangle
      // is kept now.
      std::lock_guard<std::mutex> Guard(FLock);
      FBindings.push_back({Binding->GetPiece()->GetRect(), Binding});
    }
    return Binding;
  }

  // The binding whose piece has rectangle R.
  std::shared_ptr<ICalculateNetworkBinding> Find(const TRect& R) {
    std::lock_guard<std::mutex> Guard(FLock);
    for (auto It = FBindings.rbegin(); It != FBindings.rend(); ++It)
      if (It->first == R) return It->second;
    return nullptr;
  }
  int32_t GetConnectionCount() { return FInner.GetConnectionCount(); }

private:
  TCalculateNetworkManager FInner;
  std::mutex FLock;
  std::vector<std::pair<TRect, std::shared_ptr<ICalculateNetworkBinding>>> FBindings;
};

// Records every state and status text the thread reports.
class TRecordingThreadOwner : public ICalculateNetworkThreadOwner {
public:
  struct TStatus {
    TNetworkConnectionStatus State;
    std::string Text;
  };

  void SetThread(std::shared_ptr<ICalculateNetworkThread> Thread) {
    std::lock_guard<std::mutex> Guard(FLock);
    FThread = std::move(Thread);
  }
  void StatusChanged() override {
    std::shared_ptr<ICalculateNetworkThread> Thread;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      Thread = FThread;
    }
    if (Thread == nullptr) return;
    TStatus Status{Thread->GetState(), Thread->GetStatusText()};
    std::lock_guard<std::mutex> Guard(FLock);
    FSeen.push_back(Status);
  }
  void ThreadStopped() override { Stopped = true; }

  // True once the thread reported State with Text.
  bool WaitFor(TNetworkConnectionStatus State, const std::string& Text) {
    return NetWaitUntil([&] {
      std::lock_guard<std::mutex> Guard(FLock);
      for (const TStatus& Status : FSeen)
        if (Status.State == State && Status.Text == Text) return true;
      return false;
    });
  }

  std::atomic<bool> Stopped{false};

private:
  std::mutex FLock;
  std::shared_ptr<ICalculateNetworkThread> FThread;
  std::vector<TStatus> FSeen;
};

TRect ParmRect(const TNetworkMessage& Parm) {
  return Rect(Parm.GetInt32(20), Parm.GetInt32(24), Parm.GetInt32(28), Parm.GetInt32(32));
}

class NetClientPeer : public NetClientData {
protected:
  void SetUp() override {
    NetClientData::SetUp();
    FPrevious = SetCalculateNetworkDistributor(&Distributor);
  }
  void TearDown() override {
    if (Thread != nullptr) Thread->Stop();
    for (auto& Peer : Peers) Peer->Close();
    EXPECT_TRUE(NetWaitUntil([] { return GetNetworkThreadCount() == 0; }));
    Layer->Gate.Open();
    for (size_t I = 0; I < Engines.size(); ++I) EngineOf(I).Stop();
    SetCalculateNetworkDistributor(FPrevious);
    NetClientData::TearDown();
  }

  // The layer calculates with one local thread, which waits at its first
  // pixel; the network takes the other pieces.
  void StartLayer() {
    // Cut for the connected server too.
    EXPECT_TRUE(NetWaitUntil([&] { return Distributor.GetConnectionCount() == 1; }));
    SetThreadLimits(1, 1);
    Policy->Concurrency = ccMultiThreadedWithNetwork;
    Layer->HoldEvery = true;
    Layer->Gate.Close();
    EngineOf(0).ResetResumeState();
    EngineOf(0).Start(Whole(), TRect{}, {});
  }

  void Connect(const std::string& Password = "") {
    Thread = CreateNetworkThread(&Owner, "127.0.0.1", Server.GetPort(), TNetworkKeyState::FromPassword(Password));
    Owner.SetThread(Thread);
  }

  TPeerConnection& Greet() {
    Peers.push_back(Server.AcceptAndGreet());
    EXPECT_NE(Peers.back(), nullptr);
    return *Peers.back();
  }

  // Answers "PARM" and "CALC" with "GOOD" until another message comes;
  // Jobs counts the pieces offered.
  TNetworkMessage AcceptJobs(TPeerConnection& Peer, int32_t* Jobs = nullptr) {
    for (;;) {
      TNetworkMessage Message = Peer.Receive();
      if (Message.GetSize() < 8) return Message;
      if (!Message.Is(nmParm) && !Message.Is(nmCalc)) return Message;
      if (Message.Is(nmParm) && Jobs != nullptr) ++*Jobs;
      Peer->SendGood();
    }
  }

  // AcceptJobs, then answers status-only polls with an unfinished status
  // until a request for the data comes.
  TNetworkMessage AcceptAndPoll(TPeerConnection& Peer) {
    TNetworkMessage Message = AcceptJobs(Peer);
    while (Message.Is(nmRequest) && Message.GetInt32(8) == 0) {
      Peer->SendStatus(0, false, nullptr, 0);
      Message = AcceptJobs(Peer);
    }
    return Message;
  }

  // Finished result data for the piece with rectangle R: Fill everywhere.
  std::string ResultsFor(const TRect& R, uint16_t Fill, const TRect* Record = nullptr) {
    auto Piece = NewCompute(*Layer);
    Piece->SetRect(R);
    const std::string Raw = RawResults(*Piece, Record != nullptr ? *Record : R, 1, Fill);
    return CompressNetworkData(Raw.data(), Raw.size());
  }
  bool RectHolds(const TRect& R, uint16_t Value) {
    for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
      for (int32_t X = R.Left; X < R.Right; ++X)
        if (Image.GetPixelIndex(X, Y) != Value) return false;
    return true;
  }

  TShortNetworkTiming Timing;
  TScriptedServer Server;
  TRecordingDistributor Distributor;
  TRecordingThreadOwner Owner;
  std::shared_ptr<ICalculateNetworkThread> Thread;
  std::vector<std::unique_ptr<TPeerConnection>> Peers;

private:
  ICalculateNetworkDistributor* FPrevious = nullptr;
};

TEST_F(NetClientPeer, AWrongPasswordDisconnectsAndTheThreadTriesAgain) {
  Connect("open sesame");
  Peers.push_back(Server.Accept());
  ASSERT_NE(Peers.back(), nullptr);
  TPeerConnection& Peer = *Peers.back();
  const TNetworkMessage Hello = Peer.Expect(nmConnect);
  ASSERT_EQ(Hello.GetSize(), 24);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Hello.GetData()) + 8, 8), "KXCLIENT");
  EXPECT_EQ(Hello.GetInt32(20), 8);
  TNetworkDigest Challenge;
  Challenge.FillRandom();
  Peer->SendChallenge(Challenge.GetBytes());
  const TNetworkMessage Auth = Peer.Expect(nmAuth);
  TNetworkDigest Expected = Challenge;
  Expected.ComputeResponse(std::string("open sesame"));
  ASSERT_EQ(Auth.GetSize(), 24);
  EXPECT_EQ(std::memcmp(Auth.GetData() + 8, Expected.GetBytes().data(), 16), 0);
  Peer->SendFail(nfPassword);
  Peer.Close();
  EXPECT_TRUE(Owner.WaitFor(nsDisconnected, "Invalid password."));

  // The retry, answered this time.
  TPeerConnection& Again = Greet();
  EXPECT_TRUE(NetWaitUntil([&] { return Thread->GetState() == nsConnected; }));
  EXPECT_EQ(Thread->GetStatusText(), "");
  EXPECT_GT(Thread->GetConnectTime(), 0);
  (void)Again;
  Thread->Stop();
  EXPECT_TRUE(Owner.Stopped.load());
  Thread->Stop();
}

TEST_F(NetClientPeer, AJobSendsItsTextOnRequestAsksAgainForDataAndStops) {
  Connect();
  TPeerConnection& Peer = Greet();
  StartLayer();

  const TNetworkMessage Parm = Peer.Expect(nmParm);
  ASSERT_EQ(Parm.GetSize(), 48);
  EXPECT_EQ(Parm.GetInt32(36), 1) << "the cached text first";
  const TRect R = ParmRect(Parm);
  Peer->SendFail(nfNotCached);
  const TNetworkMessage Again = Peer.Expect(nmParm);
  ASSERT_GT(Again.GetSize(), 48);
  EXPECT_EQ(Again.GetInt32(36), 0);
  EXPECT_EQ(std::memcmp(Again.GetData() + 8, Parm.GetData() + 8, 28), 0);
  EXPECT_EQ(std::memcmp(Again.GetData() + 40, Parm.GetData() + 40, 8), 0);
  const std::string Text =
      Inflate(std::string(reinterpret_cast<const char*>(Again.GetData()) + 48, Again.GetSize() - 48));
  EXPECT_EQ(static_cast<int32_t>(Text.size()), Parm.GetInt32(40));
  EXPECT_EQ(UpdateCrc32(0, Text.data(), Text.size()), static_cast<uint32_t>(Parm.GetInt32(44)));
  EXPECT_NE(Text.find("network:"), std::string::npos);
  Peer->SendGood();
  // A fresh piece goes without calculation data; when the local thread had
  // begun the piece before the server took it over (a matter of timing
  // here), its resume data travels along.
  const TNetworkMessage Calc = Peer.Expect(nmCalc);
  EXPECT_TRUE(Calc.GetSize() == 8 || Calc.GetSize() > 12) << Calc.GetSize();
  Peer->SendGood();

  // The first poll asks for the status only; finished without data makes
  // the client ask again for the data. Two jobs at most are on the server.
  int32_t Jobs = 1;
  TNetworkMessage Request = AcceptJobs(Peer, &Jobs);
  EXPECT_LE(Jobs, 2);
  ASSERT_TRUE(Request.Is(nmRequest));
  EXPECT_EQ(Request.GetInt32(8), 0);
  Peer->SendStatus(2.5, true, nullptr, 0);
  Request = Peer.Expect(nmRequest);
  EXPECT_NE(Request.GetInt32(8), 0);
  const std::string Data = ResultsFor(R, 77);
  Peer->SendStatus(2.5, true, Data.data(), Data.size());
  Peer.Expect(nmStop);
  Peer->SendGood();
  EXPECT_TRUE(RectHolds(R, 77));
  EXPECT_DOUBLE_EQ(Thread->GetSpeed(), 2.5);
  // The finished piece is counted before the stop goes out; each of the
  // two jobs the server may run can hold one more by now (the first takes
  // its next piece as soon as it is free).
  const TNetworkPieceCounts Counts = Thread->GetPieceCounts();
  EXPECT_EQ(Counts.Finished, 1);
  EXPECT_EQ(Counts.Returned, 0);
  EXPECT_GE(Counts.Lent, Jobs);
  EXPECT_LE(Counts.Lent, Counts.Finished + 2);
  EXPECT_TRUE(Owner.WaitFor(nsCalculating, ""));
}

TEST_F(NetClientPeer, ACancelDuringTheWriteReleasesThePieceAfterIt) {
  Connect();
  TPeerConnection& Peer = Greet();
  StartLayer();
  const TRect R = ParmRect(Peer.Expect(nmParm));
  Peer->SendGood();
  Peer.Expect(nmCalc);
  Peer->SendGood();
  Peer->SendCall();
  TNetworkMessage Request = AcceptAndPoll(Peer);
  ASSERT_TRUE(Request.Is(nmRequest));

  // The write stops at the update list, after the pixels.
  Updates.Lock();
  const std::string Data = ResultsFor(R, 55);
  Peer->SendStatus(1, true, Data.data(), Data.size());
  ASSERT_TRUE(NetWaitUntil([&] { return RectHolds(R, 55); }));
  std::shared_ptr<ICalculateNetworkBinding> Binding = Distributor.Find(R);
  ASSERT_NE(Binding, nullptr);
  Binding->Cancel();
  EXPECT_NE(Binding->GetJob(), nullptr) << "released during the write";
  Updates.Unlock();
  Peer.Expect(nmStop);
  Peer->SendGood();
  EXPECT_EQ(Binding->GetJob(), nullptr);
  EXPECT_TRUE(RectHolds(R, 55));
}

TEST_F(NetClientPeer, HostileResultsDisconnectAndLeaveThePieceUnchanged) {
  Connect();
  bool Started = false;
  const int32_t DoneBefore = Statistics.GetDone();
  enum TReply { rpCorrupt, rpOtherRectangle, rpOversized, rpClosed };
  struct TCase {
    const char* Name;
    TReply Reply;
    const char* Status;
  } Cases[] = {{"corrupt stream", rpCorrupt, "Internal server error."},
               {"other rectangle", rpOtherRectangle, "Internal server error."},
               {"declared length above the limit", rpOversized, "Internal server error."},
               {"connection closed", rpClosed, "Connection lost."}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPeerConnection& Peer = Greet();
    if (!Started) StartLayer();
    Started = true;
    const TRect R = ParmRect(Peer.Expect(nmParm));
    Peer->SendGood();
    Peer.Expect(nmCalc);
    Peer->SendGood();
    Peer->SendCall();
    ASSERT_TRUE(AcceptAndPoll(Peer).Is(nmRequest));
    const TRect Other = Rect(R.Left, R.Top + 1, R.Right, R.Bottom);
    std::string Data = ResultsFor(R, 66, Case.Reply == rpOtherRectangle ? &Other : nullptr);
    if (Case.Reply == rpCorrupt) Data[Data.size() / 2] ^= 0x77;
    switch (Case.Reply) {
      case rpOversized:
        Peer.Write(std::string("STAT\xff\xff\xff\x7f", 8));
        break;
      case rpClosed:
        Peer.Close();
        break;
      default:
        Peer->SendStatus(1, true, Data.data(), Data.size());
    }
    if (Case.Reply != rpClosed) {
      EXPECT_TRUE(Peer.ClosedByClient());
    }
    EXPECT_TRUE(Owner.WaitFor(nsDisconnected, Case.Status));
    EXPECT_TRUE(RectHolds(R, InsideColorIndex));
    EXPECT_EQ(Statistics.GetDone(), DoneBefore);
    // Every piece went back to the engine, counted as returned before the
    // state changed.
    std::shared_ptr<ICalculateNetworkBinding> Binding = Distributor.Find(R);
    ASSERT_NE(Binding, nullptr);
    EXPECT_TRUE(NetWaitUntil([&] { return Binding->GetJob() == nullptr; }));
    const TNetworkPieceCounts Counts = Thread->GetPieceCounts();
    EXPECT_EQ(Counts.Finished, 0);
    EXPECT_GE(Counts.Returned, 1);
    EXPECT_EQ(Counts.Lent, Counts.Returned);
  }
  // The thread connects again.
  Greet();
  EXPECT_TRUE(NetWaitUntil([&] { return Thread->GetState() != nsDisconnected; }));
}

TEST_F(NetClientPeer, AnOversizedHandshakeReplyIsAServerError) {
  Connect();
  Peers.push_back(Server.Accept());
  ASSERT_NE(Peers.back(), nullptr);
  Peers.back()->Expect(nmConnect);
  Peers.back()->Write(std::string("GOOD\xff\xff\xff\x7f", 8));
  EXPECT_TRUE(Owner.WaitFor(nsDisconnected, "Internal server error."));
}

TEST_F(NetClientPeer, AnIdleConnectionIsKeptAlive) {
  TShortNetworkTiming KeepAliveSoon(30);
  Connect();
  TPeerConnection& Peer = Greet();
  Peer.Expect(nmKeepAlive);
  Peer->SendGood();
  // And again, with the reply counted as traffic.
  Peer.Expect(nmKeepAlive);
  Peer->SendGood();
  EXPECT_EQ(Thread->GetState(), nsConnected);
}

// --- A real server, killed and started again ----------------------------------------

// The layer of the fixture with one local thread held at its first pixel
// and a render server of this program on the loopback: the server does all
// the work (at the end it takes over the held strip too). The server is
// killed during the calculation (its listener and connections closed at
// once) and started again on its port; the thread connects again after its
// reconnect delay, the server takes pieces again, and the image is the one
// the server made without the kill. (That the server's image is the local
// one is the end-to-end tests' part: the fixture's slots leave the server
// with other colourings.)
class NetClientRestart : public NetClientData {
protected:
  void SetUp() override {
    NetClientData::SetUp();
    FPrevious = SetCalculateNetworkDistributor(&Distributor);
  }
  void TearDown() override {
    if (Thread != nullptr) Thread->Stop();
    EXPECT_TRUE(NetWaitUntil([] { return GetNetworkThreadCount() == 0; }));
    Layer->Gate.Open();
    for (size_t I = 0; I < Engines.size(); ++I) EngineOf(I).Stop();
    Server.reset();
    SetCalculateNetworkDistributor(FPrevious);
    NetClientData::TearDown();
  }

  // One calculation of the layer with its local thread held throughout;
  // Kill kills the server once it has taken a piece and starts it again.
  std::vector<uint16_t> Render(bool Kill) {
    Image.Clear();
    const int32_t Finished = Layer->Finished.load();
    Layer->HoldEvery = true;
    Layer->Gate.Close();
    EngineOf(0).ResetResumeState();
    EngineOf(0).Start(Whole(), TRect{}, {});
    if (Kill) {
      EXPECT_TRUE(NetWaitUntil([&] { return EngineOf(0).GetNetworkBindingCount() >= 1; }));
      const uint16_t Port = Server->GetPort();
      Server.reset();
      // Whatever the server held went back; nothing is lent any more.
      EXPECT_TRUE(NetWaitUntil(
          [&] { return Distributor.GetConnectionCount() == 0 && EngineOf(0).GetNetworkBindingCount() == 0; }));
      const TNetworkPieceCounts Killed = Thread->GetPieceCounts();
      EXPECT_EQ(Killed.Lent, Killed.Returned + Killed.Finished);
      EXPECT_GE(Killed.Returned, 1);
      Server = std::make_unique<TTestServer>("127.0.0.1", Port);
      EXPECT_TRUE(Server->IsOpen());
      EXPECT_TRUE(NetWaitUntil([&] { return Thread->GetPieceCounts().Finished > Killed.Finished; }))
          << "the restarted server finished nothing";
    }
    EXPECT_TRUE(Layer->WaitFinished(Finished + 1));
    return Pixels();
  }

  TShortNetworkTiming Timing;
  TCalculateNetworkManager Distributor;
  TRecordingThreadOwner ThreadOwner;
  std::shared_ptr<ICalculateNetworkThread> Thread;
  std::unique_ptr<TTestServer> Server;

private:
  ICalculateNetworkDistributor* FPrevious = nullptr;
};

TEST_F(NetClientRestart, AKilledServerIsUsedAgainAfterItsRestart) {
  Resize(256, 48);
  Server = std::make_unique<TTestServer>();
  ASSERT_TRUE(Server->IsOpen());
  Thread = CreateNetworkThread(&ThreadOwner, "127.0.0.1", Server->GetPort(), TNetworkKeyState::FromPassword(""));
  ThreadOwner.SetThread(Thread);
  ASSERT_TRUE(NetWaitUntil([&] { return Distributor.GetConnectionCount() == 1; }));
  SetThreadLimits(1, 1);
  Policy->Concurrency = ccMultiThreadedWithNetwork;

  const std::vector<uint16_t> Expected = Render(false);
  EXPECT_EQ(Thread->GetPieceCounts().Returned, 0);
  const std::vector<uint16_t> Got = Render(true);
  int32_t Differences = 0;
  for (size_t I = 0; I < Got.size(); ++I)
    if (Got[I] != Expected[I] && ++Differences <= 5)
      ADD_FAILURE() << "pixel " << I % 256 << "," << I / 256 << ": " << Got[I] << " instead of " << Expected[I];
  EXPECT_EQ(Differences, 0);
}

}  // namespace
