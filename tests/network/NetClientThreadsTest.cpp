// What a network job sends for a piece and how results from a server are
// written back, without a connection.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/FracStatistics.h"
#include "entries/CompEntriesCollections.h"
#include "network/NetClientThreads.h"
#include "platform/rtl/Classes.h"
#include "tests/engine/FracThreadsTestSupport.h"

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
