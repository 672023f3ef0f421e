// The server's calculation engine fed with what the real client sends for a
// piece of a real layer: its results, written back into the layer by the
// client's code, equal the layer's own calculation. Hostile parameter texts
// and calculation data fail with the engine unchanged and nothing read
// outside the texts' own files.

#include "network/NetServerEngine.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FracCompute.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracTimer.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "network/NetClientThreads.h"
#include "platform/rtl/Classes.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/network/NetTestSupport.h"

namespace {

constexpr int32_t Width = 48;
constexpr int32_t Height = 32;

// Records what an engine tells its connection.
class TEngineOwner : public IServerCalculateEngineOwner {
public:
  void CalculationFinished() override { ++Finished; }
  void LogMessage(const std::string& Text) override {
    std::lock_guard Guard(FLock);
    Log.push_back(Text);
  }

  std::atomic<int32_t> Finished{0};
  std::vector<std::string> Log;

private:
  std::mutex FLock;
};

std::string Replace(std::string Text, const std::string& From, const std::string& To) {
  const size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  if (At != std::string::npos) Text.replace(At, From.size(), To);
  return Text;
}

// Text with the first item Key (at the start of a line or after a blank)
// set to Value.
std::string SetItem(const std::string& Text, const std::string& Key, const std::string& Value) {
  for (size_t At = Text.find(Key + "="); At != std::string::npos; At = Text.find(Key + "=", At + 1)) {
    if (At == 0 || (Text[At - 1] != ' ' && Text[At - 1] != '\n')) continue;
    const size_t Start = At + Key.size() + 1;
    const size_t End = Text.find_first_of(" \r\n", Start);
    return Text.substr(0, Start) + Value + Text.substr(End);
  }
  ADD_FAILURE() << "no item " << Key;
  return Text;
}

std::string Compress(const std::string& Plain) { return CompressNetworkData(Plain.data(), Plain.size()); }

std::string ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& E) {
    return E.GetMessage();
  }
  return "no error";
}

class NetServerEngine : public TSlotFixture {
protected:
  NetServerEngine() : TSlotFixture("com.korvexalinth.netserverengine/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    FormulaFile = WriteBuiltInMandelbrot();
    ColoringFile = WriteOrbitColoring();
  }
  void TearDown() override {
    Document.reset();
    TSlotFixture::TearDown();
  }

  // A document of one Mandelbrot layer, off the real axis so that no
  // symmetry applies, calculated here; Extra goes into the outside section.
  void MakeDocument(const std::string& Method, const std::string& OutsideFile = std::string(),
                    const std::string& OutsideEntry = "Orbit", const std::string& Extra = std::string()) {
    const std::string Text =
        MakeEntryHeader("Piece", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
        " height=" + std::to_string(Height) + " layers=1\r\n"
        "layer:\r\n  caption=\"Layer\" method=" + Method + "\r\n"
        "mapping:\r\n  center=-0.6/0.25 magn=1.3 angle=30\r\n"
        "formula:\r\n  filename=\"" + FormulaFile + "\" entry=\"Mandelbrot\" maxiter=60\r\n"
        "inside:\r\n  transfer=0\r\n"
        "outside:\r\n  filename=\"" + (OutsideFile.empty() ? ColoringFile : OutsideFile) + "\" entry=\"" +
        OutsideEntry + "\" transfer=1" + Extra + "\r\n"
        "gradient:\r\n  smooth=yes index=0 color=8716288 index=100 color=16121855 index=200\r\n"
        "  color=46591 index=300 color=156\r\n"
        "opacity:\r\n  smooth=no index=0 opacity=255\r\n}\r\n";
    Document = MakeFractal<TFractal>(cpNormal);
    auto Reader = TParReader::CreateFromText(Text);
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
    ASSERT_NE(Layer, nullptr);
    ASSERT_TRUE(NetWaitUntil([&] { return !Document->IsCalculating() && Layer->GetStatus() == lsIdle; }));
    ASSERT_EQ(Layer->GetStatistics().GetDone(), Width * Height);
  }

  // What the client sends for the piece R of the layer.
  TNetworkPieceData PieceData(const TRect& R, const std::function<void(TCompute&)>& Setup = nullptr) {
    std::unique_ptr<TCompute> Piece = Layer->CreateCompute();
    Piece->SetRect(R);
    if (Setup) Setup(*Piece);
    TNetworkPieceData Data;
    BuildPieceData(Piece.get(), Data);
    return Data;
  }

  std::string ImageBytes() {
    TMemoryStream Stream;
    Layer->GetImage().WriteRect(Stream, TRect{0, 0, Width, Height});
    return std::string(reinterpret_cast<const char*>(Stream.GetMemory()), static_cast<size_t>(Stream.GetSize()));
  }

  // Loads, fills and starts Engine with Data and waits for the end.
  void Run(IServerCalculateEngine& Engine, TEngineOwner& Owner, const TNetworkPieceData& Data) {
    const int32_t Before = Owner.Finished;
    Engine.LoadParameters(Data.Frame, Data.OffsetX, Data.OffsetY, Data.Rect, Data.Text);
    EXPECT_EQ(Engine.GetStatus(), esParametersLoaded);
    Engine.LoadCalculateData(reinterpret_cast<const uint8_t*>(Data.CalculateData.data()), Data.CalculateData.size());
    Engine.StartCalculation();
    ASSERT_TRUE(NetWaitUntil([&] { return Owner.Finished > Before; }));
    EXPECT_EQ(Engine.GetStatus(), esFinished);
  }

  // The engine's results written into a fresh piece R of the layer, whose
  // pixels were cleared first.
  void ApplyTo(IServerCalculateEngine& Engine, const TRect& R) {
    Layer->GetImage().SetSpecialPixel(R.Left, R.Top, BackgroundColorIndex);
    Layer->GetImage().FillBlock(R.Left, R.Top, R.Right, R.Bottom);
    TMemoryStream Results;
    Engine.SaveResults(Results);
    std::unique_ptr<TCompute> Piece = Layer->CreateCompute();
    Piece->SetRect(R);
    ASSERT_TRUE(ApplyPieceResults(Piece.get(), Results.GetMemory(), static_cast<int32_t>(Results.GetSize())));
    EXPECT_EQ(Piece->GetStatus(), csFinished);
  }

  std::string FormulaFile;
  std::string ColoringFile;
  std::unique_ptr<TFractal> Document;
  TLayer* Layer = nullptr;
};

TEST_F(NetServerEngine, APieceCalculatedByTheServerEqualsTheLocalCalculation) {
  for (const char* Method : {"linear", "multipass"}) {
    SCOPED_TRACE(Method);
    MakeDocument(Method);
    const std::string Local = ImageBytes();
    const TRect R{8, 4, 40, 28};
    TEngineOwner Owner;
    std::shared_ptr<IServerCalculateEngine> Engine = CreateServerEngine(&Owner);
    EXPECT_EQ(Engine->GetStatus(), esIdle);
    {
      // A clock one second further at every reading: the calculation takes
      // at least a second.
      static std::atomic<int64_t> Seconds{0};
      const TCalculationClock Previous = SetCalculationClock([] { return double(++Seconds) / 86400.0; });
      Run(*Engine, Owner, PieceData(R));
      SetCalculationClock(Previous);
    }
    EXPECT_GT(Engine->GetSpeed(), 0.0);
    EXPECT_LE(Engine->GetSpeed(), double(R.Width()) * R.Height() * 1.001);
    ApplyTo(*Engine, R);
    EXPECT_TRUE(ImageBytes() == Local);
    EXPECT_EQ(Owner.Finished, 1);
    EXPECT_TRUE(Owner.Log.empty());
    Engine.reset();
  }
}

// A piece stopped on the client continues on the server from its resume
// position: the pixels before it come back as the client sent them, those
// from it on are calculated.
TEST_F(NetServerEngine, AResumedPieceContinuesWhereItStopped) {
  MakeDocument("linear");
  const std::string Local = ImageBytes();
  const TRect R{0, 8, Width, 24};
  const TNetworkPieceData Data = PieceData(R, [&](TCompute& Piece) {
    Piece.SetStatus(csInterrupted);
    Piece.SetLevel(0);
    Piece.SetResumePosition(5, 16);
    // The pixels from the resume position on are not calculated yet.
    for (int32_t Y = 16; Y < R.Bottom; ++Y)
      for (int32_t X = Y == 16 ? 5 : 0; X < Width; ++X) Layer->GetImage().SetSpecialPixel(X, Y, InsideColorIndex);
  });
  ASSERT_FALSE(Data.CalculateData.empty());
  ASSERT_NE(Data.Text.find("resumable=yes"), std::string::npos);
  TEngineOwner Owner;
  auto Engine = CreateServerEngine(&Owner);
  Run(*Engine, Owner, Data);
  ApplyTo(*Engine, R);
  EXPECT_TRUE(ImageBytes() == Local);
}

// Collecting the results of a running calculation stops it, hands out its
// state and lets it go on; the connection hears of its end once, when it
// really ends.
TEST_F(NetServerEngine, SavingResultsOfARunningCalculationLetsItGoOn) {
  MakeDocument("linear");
  const std::string Local = ImageBytes();
  const TRect R{0, 0, Width, Height};
  TEngineOwner Owner;
  auto Engine = CreateServerEngine(&Owner);
  const TNetworkPieceData Data = PieceData(R);
  Engine->LoadParameters(Data.Frame, Data.OffsetX, Data.OffsetY, Data.Rect, Data.Text);
  Engine->LoadCalculateData(nullptr, 0);
  Engine->StartCalculation();
  for (int32_t I = 0; I < 5; ++I) {
    TMemoryStream Partial;
    Engine->SaveResults(Partial);
    EXPECT_GT(Partial.GetSize(), 0);
    EXPECT_NE(Engine->GetStatus(), esParametersLoaded) << "an interrupted calculation goes on";
  }
  // The end is reported unless it came while results were being collected
  // (their status then says finished); the stops are never reported.
  ASSERT_TRUE(NetWaitUntil([&] { return Engine->GetStatus() == esFinished; }));
  ApplyTo(*Engine, R);
  EXPECT_TRUE(ImageBytes() == Local);
  EXPECT_LE(Owner.Finished, 1);
}

TEST_F(NetServerEngine, OperationsOutOfOrderFailWithTheirTexts) {
  MakeDocument("linear");
  TEngineOwner Owner;
  auto Engine = CreateServerEngine(&Owner);
  EXPECT_EQ(ErrorOf([&] { Engine->LoadCalculateData(nullptr, 0); }), "Cannot load calculate data");
  EXPECT_EQ(ErrorOf([&] { Engine->StartCalculation(); }), "Cannot start calculation");
  TMemoryStream Nothing;
  Engine->SaveResults(Nothing);
  EXPECT_EQ(Nothing.GetSize(), 0);
  Engine->StopCalculation();

  const TNetworkPieceData Data = PieceData(TRect{0, 0, 8, 8});
  Run(*Engine, Owner, Data);
  EXPECT_EQ(ErrorOf([&] { Engine->StartCalculation(); }), "Calculation already started");
  EXPECT_EQ(ErrorOf([&] { Engine->LoadParameters(1, 0, 0, Data.Rect, Data.Text); }), "Cannot load parameters");
  Engine->StopCalculation();
  // Loaded again: the data comes once per load.
  Engine->LoadParameters(Data.Frame, Data.OffsetX, Data.OffsetY, Data.Rect, Data.Text);
  Engine->LoadCalculateData(nullptr, 0);
  EXPECT_EQ(ErrorOf([&] { Engine->LoadCalculateData(nullptr, 0); }), "Cannot load calculate data");
}

// Parameter texts a client must not send: each fails to load and leaves the
// engine without parameters.
TEST_F(NetServerEngine, HostileParameterTextsFail) {
  MakeDocument("linear");
  const TNetworkPieceData Data = PieceData(TRect{0, 0, 16, 16});
  const struct {
    const char* Name;
    std::string Text;
    TRect Rect;
  } Cases[] = {
      {"another first label", Replace(Data.Text, "network:", "mapping:"), Data.Rect},
      {"no entry", "", Data.Rect},
      {"zero width", SetItem(Data.Text, "width", "0"), Data.Rect},
      {"negative height", SetItem(Data.Text, "height", "-32"), Data.Rect},
      {"zero virtual width", SetItem(Data.Text, "virtualwidth", "0"), Data.Rect},
      {"negative virtual height", SetItem(Data.Text, "virtualheight", "-1"), Data.Rect},
      {"an image beyond the memory",
       SetItem(SetItem(Data.Text, "width", "2000000000"), "height", "2000000000"), Data.Rect},
      {"a float image beyond the memory",
       SetItem(SetItem(SetItem(Data.Text, "width", "2147483647"), "height", "2147483647"), "format", "floatcolor"),
       Data.Rect},
      {"an empty piece", Data.Text, TRect{4, 4, 4, 8}},
      {"an inverted piece", Data.Text, TRect{8, 8, 4, 12}},
      {"a piece left of the image", Data.Text, TRect{-1, 0, 8, 8}},
      {"a piece beyond the image", Data.Text, TRect{40, 0, 49, 8}},
      {"a piece below the image", Data.Text, TRect{0, 30, 8, 33}},
      {"an anti-aliasing piece on the last column",
       Replace(Replace(Data.Text, "aa_enabled=no", "aa_enabled=yes"), "format=index", "format=floatcolor"),
       TRect{40, 0, 48, 8}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TEngineOwner Owner;
    auto Engine = CreateServerEngine(&Owner);
    EXPECT_THROW(Engine->LoadParameters(1, 0, 0, Case.Rect, Case.Text), Exception);
    EXPECT_EQ(Engine->GetStatus(), esIdle);
    EXPECT_EQ(ErrorOf([&] { Engine->StartCalculation(); }), "Cannot start calculation");
  }
}

// A parameter text reaches only the files it carries: a formula file named
// by an absolute path on the server, an entry or an image that was not sent
// fail, and nothing outside the text's own files is opened.
TEST_F(NetServerEngine, ParameterTextsReachOnlyTheFilesTheyCarry) {
  MakeDocument("linear");
  const TNetworkPieceData Data = PieceData(TRect{0, 0, 8, 8});
  const std::string FormulaKey = FormulaFile + "::Mandelbrot";
  ASSERT_NE(Data.Text.find(FormulaKey), std::string::npos);
  const std::string Secret = Write("Secret.kxm", MakeEntryHeader("Mandelbrot", "", ekEntry) +
                                                     "builtin:\r\ntype = 1\r\n}\r\n");
  // An outside coloring with an image parameter, named by its full path.
  const std::string Library = Write("Pictures.kcl", MakeEntryHeader("Picture", "", ekEntry) +
                                                        "final:\r\n#index = 0.5\r\ndefault:\r\n"
                                                        "Image param picture\r\nendparam\r\n}\r\n");
  const std::string ImagePath = Home.Folder + "/outside.bmp";
  std::filesystem::copy_file(std::string(KX_TEST_DATA_DIR) + "/images/rgb3x2.bmp", ImagePath);
  MakeDocument("linear", Library, "Picture", " p_picture=\"" + ImagePath + "\"");
  const TNetworkPieceData Picture = PieceData(TRect{0, 0, 8, 8});
  ASSERT_NE(Picture.Text.find(ImagePath), std::string::npos);
  ASSERT_NE(Picture.Text.find(Library + "::Picture"), std::string::npos);

  // An outside coloring that uses a class of a library.
  Write("Shapes.klb", "class Form {\r\npublic:\r\nfloat func area()\r\nreturn 0.25\r\nendfunc\r\n}\r\n");
  const std::string User = Write("User.kcl", MakeEntryHeader("User", "", ekEntry) +
                                                 "global:\r\nimport \"Shapes.klb\"\r\nfinal:\r\n"
                                                 "Form f = new Form\r\n#index = f.area()\r\n}\r\n");
  MakeDocument("linear", User, "User");
  const TNetworkPieceData Uses = PieceData(TRect{0, 0, 8, 8});
  ASSERT_NE(Uses.Text.find("Shapes.klb::class::Form"), std::string::npos) << Uses.Text;
  {
    // With the library the coloring loads, also once the library is gone
    // from the server's folder (and from the local document): the text
    // carries it, and preparing the piece compiles it again.
    Document.reset();
    Layer = nullptr;
    std::filesystem::remove(Folder + "Shapes.klb");
    std::filesystem::remove(User);
    TEngineOwner Owner;
    auto Engine = CreateServerEngine(&Owner);
    Engine->LoadParameters(1, 0, 0, Data.Rect, Uses.Text);
    Engine->LoadCalculateData(nullptr, 0);
    Engine->StartCalculation();
    ASSERT_TRUE(NetWaitUntil([&] { return Owner.Finished > 0; }));
    EXPECT_TRUE(Owner.Log.empty());
  }

  const struct {
    const char* Name;
    std::string Text;
  } Cases[] = {
      {"a library not sent", Replace(Uses.Text, "Shapes.klb::class::Form", "Shapes.klb::class::Other")},
      // The formula named by a server file that the text does not carry.
      {"a server file", Replace(Data.Text, "\"" + FormulaFile + "\"", "\"" + Secret + "\"")},
      // The formula's embedded copy missing.
      {"no embedded copy", Replace(Data.Text, FormulaKey, FormulaFile + "::Other")},
      {"an image", Picture.Text},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TEngineOwner Owner;
    auto Engine = CreateServerEngine(&Owner);
    EXPECT_THROW(Engine->LoadParameters(1, 0, 0, Data.Rect, Case.Text), Exception);
    EXPECT_EQ(Engine->GetStatus(), esIdle);
    EXPECT_FALSE(FileManager()->IsCached(Secret));
  }
  // Without the image the same coloring loads.
  TEngineOwner Owner;
  auto Engine = CreateServerEngine(&Owner);
  Engine->LoadParameters(1, 0, 0, Data.Rect, SetItem(Picture.Text, "p_picture", "\"\""));
  EXPECT_EQ(Engine->GetStatus(), esParametersLoaded);
}

// Calculation data a client must not send fails, and the engine stays
// ready for the right data.
TEST_F(NetServerEngine, HostileCalculationDataFails) {
  MakeDocument("linear");
  const TRect R{0, 8, Width, 24};
  const TNetworkPieceData Fresh = PieceData(R);
  const TNetworkPieceData Resumed = PieceData(R, [](TCompute& Piece) {
    Piece.SetStatus(csInterrupted);
    Piece.SetResumePosition(3, 9);
  });
  std::string Plain(Resumed.CalculateData.size() * 64, '\0');
  uLongf Length = Plain.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(Plain.data()), &Length,
                       reinterpret_cast<const Bytef*>(Resumed.CalculateData.data()), Resumed.CalculateData.size()),
            Z_OK);
  Plain.resize(Length);
  std::string OtherRect = Plain;
  const int32_t Top = 9;
  std::memcpy(OtherRect.data() + ComputeStatisticsPayloadSize + 8, &Top, 4);
  std::string BadVersion = Plain;
  const int32_t Version = 7;
  std::memcpy(BadVersion.data(), &Version, 4);

  const struct {
    const char* Name;
    const TNetworkPieceData* Piece;
    std::string Data;
  } Cases[] = {
      {"data for a fresh piece", &Fresh, Compress("x")},
      {"a resumed piece without data", &Resumed, ""},
      {"not a zlib stream", &Resumed, "not a zlib stream at all"},
      {"cut short", &Resumed, Resumed.CalculateData.substr(0, Resumed.CalculateData.size() / 2)},
      {"one byte short", &Resumed, Compress(Plain.substr(0, Plain.size() - 1))},
      {"one byte long", &Resumed, Compress(Plain + "x")},
      {"bytes after the stream", &Resumed, Resumed.CalculateData + "x"},
      {"another rectangle", &Resumed, Compress(OtherRect)},
      {"statistics of an unknown version", &Resumed, Compress(BadVersion)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TEngineOwner Owner;
    auto Engine = CreateServerEngine(&Owner);
    const TNetworkPieceData& Piece = *Case.Piece;
    Engine->LoadParameters(Piece.Frame, Piece.OffsetX, Piece.OffsetY, Piece.Rect, Piece.Text);
    EXPECT_THROW(Engine->LoadCalculateData(reinterpret_cast<const uint8_t*>(Case.Data.data()), Case.Data.size()),
                 Exception);
    EXPECT_EQ(Engine->GetStatus(), esParametersLoaded);
    // The right data still loads.
    Engine->LoadCalculateData(reinterpret_cast<const uint8_t*>(Piece.CalculateData.data()), Piece.CalculateData.size());
  }
}

// The anti-aliasing pass refines the pixels of a float image: an image of
// another format fails with its text, and the pass needs the client's pixels.
TEST_F(NetServerEngine, AnAntiAliasingPassNeedsAFloatImageAndItsPixels) {
  MakeDocument("linear");
  const TRect R{0, 0, 16, 16};
  const TNetworkPieceData Data = PieceData(R);
  const std::string Pass = Replace(Data.Text, "aa_enabled=no", "aa_enabled=yes");
  TEngineOwner Owner;
  auto Engine = CreateServerEngine(&Owner);
  const std::string Pixels = Compress(std::string(size_t(17) * 17 * 16, '\0'));
  // "color", and an unknown format, which keeps the index format.
  for (const char* Format : {"format=color", "format=hdr"}) {
    SCOPED_TRACE(Format);
    Engine->LoadParameters(1, 0, 0, R, Replace(Pass, "format=index", Format));
    EXPECT_EQ(ErrorOf([&] {
                Engine->LoadCalculateData(reinterpret_cast<const uint8_t*>(Pixels.data()), Pixels.size());
              }),
              "Invalid image format");
  }
  EXPECT_EQ(ErrorOf([&] { Engine->StartCalculation(); }), "Cannot start calculation");

  Engine->LoadParameters(1, 0, 0, R, Replace(Pass, "format=index", "format=floatcolor"));
  EXPECT_THROW(Engine->LoadCalculateData(nullptr, 0), Exception);
  EXPECT_EQ(ErrorOf([&] { Engine->StartCalculation(); }), "Cannot start calculation");
  Engine->LoadCalculateData(reinterpret_cast<const uint8_t*>(Pixels.data()), Pixels.size());
  Engine->StartCalculation();
  ASSERT_TRUE(NetWaitUntil([&] { return Owner.Finished > 0; }));
  EXPECT_EQ(Engine->GetStatus(), esFinished);
  TMemoryStream Results;
  Engine->SaveResults(Results);
  EXPECT_GT(Results.GetSize(), 0);
}

// The anti-aliasing pass of a piece on the server gives the cells the same
// pass gives on the client, from the client's pixels.
TEST_F(NetServerEngine, AnAntiAliasingPassEqualsTheLocalPass) {
  MakeDocument("linear");
  TLayerImage& Image = Layer->GetImage();
  Image.SetFormat(lfFloatColor);
  std::unique_ptr<TCompute> Whole = Layer->CreateCompute();
  Whole->SetRect(TRect{0, 0, Width, Height});
  Whole->Calculate();
  Image.NeedAntiAliasingData();
  ASSERT_TRUE(Image.HasAntiAliasingData());
  const TRect R{4, 6, 24, 18};
  auto Pass = [](TCompute& Piece) {
    Piece.GetSettings()->SetAntiAliasPass(true);
    Piece.GetSettings()->SetDepth(2);
    Piece.GetSettings()->SetSubdivisions(aa2x2);
    Piece.GetSettings()->SetThreshold(0.02);
  };
  const TNetworkPieceData Data = PieceData(R, Pass);
  ASSERT_NE(Data.Text.find("format=floatcolor"), std::string::npos);

  std::unique_ptr<TCompute> Local = Layer->CreateCompute();
  Local->SetRect(R);
  Pass(*Local);
  Local->Calculate();
  TMemoryStream Cells;
  Image.WriteAntiAliasingRect(Cells, R);
  const std::string Zero(static_cast<size_t>(Cells.GetSize()), '\0');
  ASSERT_NE(std::memcmp(Cells.GetMemory(), Zero.data(), Zero.size()), 0) << "the pass wrote its cells";

  TEngineOwner Owner;
  auto Engine = CreateServerEngine(&Owner);
  Run(*Engine, Owner, Data);
  TMemoryStream Results;
  Engine->SaveResults(Results);
  const size_t Head = ComputeStatisticsPayloadSize + ComputeResumeRecordSize;
  std::string Plain(Head + static_cast<size_t>(Cells.GetSize()) + 1, '\0');
  uLongf Length = Plain.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(Plain.data()), &Length, Results.GetMemory(),
                       static_cast<uLong>(Results.GetSize())),
            Z_OK);
  ASSERT_EQ(Length, Head + static_cast<size_t>(Cells.GetSize()));
  EXPECT_EQ(std::memcmp(Plain.data() + Head, Cells.GetMemory(), static_cast<size_t>(Cells.GetSize())), 0);
}

TEST(ServerThreadPriority, FollowsTheSetting) {
  const struct {
    int32_t Setting;
    TThreadPriority Priority;
  } Cases[] = {{0, tpIdle}, {1, tpLowest}, {2, tpLower}, {3, tpNormal}, {-1, tpLower}, {4, tpLower}};
  for (const auto& Case : Cases) EXPECT_EQ(ServerThreadPriority(Case.Setting), Case.Priority) << Case.Setting;
}

}  // namespace
