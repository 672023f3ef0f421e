// A document rendered through render servers as the program does it: the
// servers added to the global network manager as the network tool window
// adds them, the document calculating with the network. Whatever the
// document's settings, the picture is the local one, pixel for pixel.

#include "network/NetClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracThreadsNetwork.h"
#include "engine/FracTimer.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "network/NetClientThreads.h"
#include "network/NetServer.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/network/NetServerTestSupport.h"

namespace {

// A Mandelbrot set in formula code whose bailout the second version of its
// file changes: about as much work, another picture (the outside coloring
// reads the last z).
std::string MandelbrotCode(const std::string& Bailout) {
  return MakeEntryHeader("Mandel", "", ekEntry) + "init:\r\nz = 0\r\nloop:\r\nz = sqr(z) + #pixel\r\nbailout:\r\n|z| <= " +
         Bailout + "\r\n}\r\n";
}

struct TRenderCase {
  const char* Name;
  const char* Method;
  bool AntiAliasing;
  // "percheck" of the formula: 0 off, 3 rough (the most pixels found
  // periodic, so the carried check state shows most).
  int32_t Periodicity;
  // "precision" of the layer: 0 automatic, else the digits added (extended
  // precision for this view).
  int32_t Precision;
  // The built-in Mandelbrot set (its native loop) instead of formula code.
  bool BuiltIn;
  int32_t Servers;
};

std::ostream& operator<<(std::ostream& Out, const TRenderCase& Case) { return Out << Case.Name; }

// The seahorse valley at the set's boundary, where many slowly escaping
// pixels lie beside inside ones.
std::string Document(const std::string& FormulaFile, const std::string& ColoringFile, const TRenderCase& Case,
                     int32_t Width, int32_t Height) {
  const std::string Entry = Case.BuiltIn ? "Mandelbrot" : "Mandel";
  return MakeEntryHeader("Network", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
         " height=" + std::to_string(Height) + " layers=1" + (Case.AntiAliasing ? " antialiasing=yes" : "") +
         "\r\nlayer:\r\n  caption=\"Only\" method=" + Case.Method +
         (Case.Precision != 0 ? " precision=" + std::to_string(Case.Precision) : "") +
         "\r\nmapping:\r\n  center=-0.74351234567890123456789/0.13149876543210987654321 magn=60 angle=12.3456789012345678901\r\n"
         "formula:\r\n  filename=\"" + FormulaFile + "\" entry=\"" + Entry + "\" maxiter=1500 percheck=" +
         std::to_string(Case.Periodicity) + "\r\n"
         "inside:\r\n  transfer=0\r\n"
         "outside:\r\n  filename=\"" + ColoringFile + "\" entry=\"Orbit\" transfer=1\r\n"
         "gradient:\r\n  smooth=yes index=0 color=8716288 index=100 color=16121855 index=200\r\n"
         "  color=46591 index=300 color=156\r\n"
         "opacity:\r\n  smooth=no index=0 opacity=255\r\n}\r\n";
}

class NetClientRender : public TSlotFixture, public testing::WithParamInterface<TRenderCase> {
protected:
  NetClientRender() : TSlotFixture("com.korvexalinth.netclient.render/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    RegisterCalculateNetworkManager();
    FManager = std::make_unique<TNetworkManager>();
    FPrevious = SetNetworkManager(FManager.get());
  }

  void TearDown() override {
    while (FManager->GetConnectionCount() > 0) FManager->DeleteConnection(0);
    EXPECT_TRUE(NetWaitUntil([] { return GetNetworkThreadCount() == 0; }));
    SetNetworkManager(FPrevious);
    FManager.reset();
    Servers.clear();
    TSlotFixture::TearDown();
  }

  // The pieces the servers' jobs took so far.
  int32_t LentToServers() {
    int32_t Sum = 0;
    for (int32_t I = 0; I < FManager->GetConnectionCount(); ++I) Sum += FManager->GetConnection(I)->GetPieceCounts().Lent;
    return Sum;
  }

  // Text rendered locally with one thread, then with one local thread and
  // the servers (their pieces cut finer than the local ones): the same
  // picture. Whether the servers were given pieces is the scheduler's: on a
  // busy machine the local thread may finish first; ServersTookPart says.
  std::unique_ptr<TFractal> ExpectServersGiveTheLocalPicture(const std::string& Text, const std::string& What,
                                                             bool& ServersTookPart) {
    std::unique_ptr<TFractal> Local = Render(Text, ccSingleThreaded, 1);
    const int32_t Before = LentToServers();
    std::unique_ptr<TFractal> Remote = Render(Text, ccMultiThreadedWithNetwork, 1);
    ExpectSameImage(*Local, *Remote, What);
    ServersTookPart = ServersTookPart && LentToServers() > Before;
    return Local;
  }

  static bool SameImage(TFractal& A, TFractal& B) {
    TLayerImage& I = dynamic_cast<TLayer*>(A.GetItems().GetItem(0))->GetImage();
    TLayerImage& J = dynamic_cast<TLayer*>(B.GetItems().GetItem(0))->GetImage();
    return I.GetWidth() == J.GetWidth() && I.GetHeight() == J.GetHeight() && I.GetFormat() == J.GetFormat() &&
           std::memcmp(I.GetPixels(), J.GetPixels(), size_t(I.GetWidth()) * I.GetHeight() * I.GetBytesPerPixel()) == 0;
  }

  static TCalculateNetworkManager* Distributor() {
    return dynamic_cast<TCalculateNetworkManager*>(GetCalculateNetworkDistributor());
  }

  // Count servers on the loopback, each added as the network tool window
  // adds a connection (enabled, without a password).
  void AddServers(int32_t Count) {
    for (int32_t I = 0; I < Count; ++I) {
      Servers.push_back(std::make_unique<TTestServer>("127.0.0.1"));
      ASSERT_TRUE(Servers.back()->IsOpen());
      GetNetworkManager()->AddConnection("127.0.0.1", Servers.back()->GetPort(), TNetworkKeyState::FromPassword(""));
    }
    ASSERT_TRUE(NetWaitUntil([&] { return Distributor()->GetConnectionCount() == Count; }));
  }

  // Reads Text into a document as the program's window does (local threads
  // and the network), and waits until every pixel is done.
  std::unique_ptr<TFractal> Render(const std::string& Text, TCalculateConcurrency Concurrency, int32_t Threads) {
    GetConfigManager()->GetFractal()->MinThreads = Threads;
    GetConfigManager()->GetFractal()->MaxThreadsEx = Threads;
    auto Result = MakeFractal<TFractal>(cpNormal);
    Result->SetConcurrency(Concurrency);
    auto Reader = TParReader::CreateFromText(Text);
    Result->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize, flLoadAntiAliasing}, nullptr, nullptr);
    auto* Layer = dynamic_cast<TLayer*>(Result->GetItems().GetItem(0));
    EXPECT_NE(Layer, nullptr);
    int64_t Done = 0, Total = 0;
    EXPECT_TRUE(NetWaitUntil([&] {
      Done = Total = 0;
      TStatisticsEnumerator Statistics(Done, Total);
      Result->GetLayers().Enumerate(Statistics);
      return Layer != nullptr && Total > 0 && Done == Total && !Result->IsCalculating() && Layer->GetStatus() == lsIdle;
    })) << Done << " of " << Total;
    EXPECT_FALSE(Layer != nullptr && Layer->HasErrors());
    return Result;
  }

  // Every pixel of the two documents' layers equal, byte for byte.
  static void ExpectSameImage(TFractal& Local, TFractal& Remote, const std::string& What) {
    TLayerImage& A = dynamic_cast<TLayer*>(Local.GetItems().GetItem(0))->GetImage();
    TLayerImage& B = dynamic_cast<TLayer*>(Remote.GetItems().GetItem(0))->GetImage();
    ASSERT_EQ(A.GetWidth(), B.GetWidth());
    ASSERT_EQ(A.GetHeight(), B.GetHeight());
    ASSERT_EQ(A.GetFormat(), B.GetFormat());
    int32_t Differences = 0;
    for (int32_t Y = 0; Y < A.GetHeight(); ++Y)
      for (int32_t X = 0; X < A.GetWidth(); ++X) {
        const bool Same = std::memcmp(A.GetPixelPtr(X, Y), B.GetPixelPtr(X, Y), A.GetBytesPerPixel()) == 0;
        if (!Same && ++Differences <= 5) ADD_FAILURE() << What << ": pixel " << X << "," << Y << " differs";
      }
    EXPECT_EQ(Differences, 0) << What;
  }

  // The servers' jobs start at once and ask for results often, so that
  // pieces are interrupted and continued on the servers too.
  TShortNetworkTiming Timing;
  std::unique_ptr<TNetworkManager> FManager;
  TNetworkManager* FPrevious = nullptr;
  std::vector<std::unique_ptr<TTestServer>> Servers;
};

// Rendered locally with one thread, then with one local thread and the
// servers, the servers' pieces cut finer than the local ones; then the
// formula file is changed on the client and the same is done again with
// the same servers, which must calculate the new text.
TEST_P(NetClientRender, GivesTheLocalPicture) {
  const TRenderCase& Case = GetParam();
  const std::string FormulaFile =
      Case.BuiltIn ? WriteBuiltInMandelbrot() : Write("Mandel.kxm", MandelbrotCode("1024"));
  const std::string ColoringFile = WriteOrbitColoring();
  AddServers(Case.Servers);
  const std::string Text = Document(FormulaFile, ColoringFile, Case, 192, 136);
  bool ServersTookPart = true;
  const std::unique_ptr<TFractal> First = ExpectServersGiveTheLocalPicture(Text, "first render", ServersTookPart);
  if (!Case.BuiltIn) {
    Write("Mandel.kxm", MandelbrotCode("100"));
    const std::unique_ptr<TFractal> Changed =
        ExpectServersGiveTheLocalPicture(Text, "after the formula file changed", ServersTookPart);
    EXPECT_FALSE(SameImage(*First, *Changed)) << "the changed formula file gives the first picture";
  }
  // Pictures the servers had no share in prove nothing about the network:
  // the case says so rather than passing.
  if (!ServersTookPart) GTEST_SKIP() << "the local thread finished before a server was given a piece";
}

std::vector<TRenderCase> RenderCases() {
  std::vector<TRenderCase> Cases;
  static std::vector<std::string> Names;
  for (const char* Method : {"guessing", "multipass", "linear"})
    for (const bool AntiAliasing : {false, true})
      for (const int32_t Periodicity : {0, 3})
        for (const int32_t Precision : {0, 14})
          for (const int32_t Servers : {1, 2}) {
            Names.push_back(std::string(Method) + (AntiAliasing ? "_aa" : "") + "_percheck" +
                            std::to_string(Periodicity) + (Precision != 0 ? "_precision" : "") + "_" +
                            std::to_string(Servers) + "servers");
            Cases.push_back({nullptr, Method, AntiAliasing, Periodicity, Precision, false, Servers});
          }
  for (const char* Method : {"guessing", "multipass", "linear"}) {
    Names.push_back(std::string(Method) + "_builtin");
    Cases.push_back({nullptr, Method, false, 3, 0, true, 1});
  }
  for (size_t I = 0; I < Cases.size(); ++I) Cases[I].Name = Names[I].c_str();
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Settings, NetClientRender, testing::ValuesIn(RenderCases()),
                         [](const testing::TestParamInfo<TRenderCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
