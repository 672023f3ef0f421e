// Cropping documents read from parameter text, calculated by the real
// engine: the kept pixels, the location, the size and the picture after a
// crop of a finished image, of a running calculation and of a stopped one,
// through undo and redo and when the crop fails.
//
// The views are chosen so that pixel positions are exact binary fractions
// (an unturned view whose pixel is 1/256 or 1/512 wide, centres on that
// grid): a view read from the cropped document's own text then computes
// every pixel at exactly the point the kept pixel was computed at, so
// pictures compare exactly.

#include "fractal/FracInteractive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ostream>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracUpdate.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracHistory.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "platform/rtl/SysUtils.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/WaitTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// A failure guard only: the waits end as soon as their condition holds.
constexpr auto InteractiveEndToEndPatience = std::chrono::seconds(120);

struct TView {
  int32_t Width = 128;
  int32_t Height = 96;
  const char* Method = "linear";
  // Pixels 1/256 wide at 128 x 96 (1/512 with anti-aliasing); the view
  // lies above the real axis.
  const char* Center = "-0.75/0.25";
  const char* Magnification = "8";
  int32_t MaxIterations = 200;
  bool AntiAliasing = false;
  // An outside coloring by the iteration count only, which leaves the
  // formula's symmetry in force (the orbit coloring reads z).
  bool CountColoring = false;
};

struct TLocation {
  std::string Real, Imag, Magnification;
  bool operator==(const TLocation&) const = default;
};

void PrintTo(const TLocation& L, std::ostream* Out) { *Out << L.Real << "/" << L.Imag << " x" << L.Magnification; }

// A layer's statistics, all of them.
struct TCounts {
  int32_t Total = 0, Done = 0, Computed = 0, Inside = 0, MinSeen = 0, MaxSeen = 0;
  std::vector<int32_t> Buckets;
  bool operator==(const TCounts&) const = default;
};

void PrintTo(const TCounts& C, std::ostream* Out) {
  *Out << C.Done << " of " << C.Total << " done, " << C.Computed << " computed, " << C.Inside << " inside, seen "
       << C.MinSeen << " to " << C.MaxSeen;
}

TCounts CountsOf(const TLayerStatistics& S) {
  TCounts C{S.GetTotal(), S.GetDone(), S.GetComputed(), S.GetInside(), S.GetMinSeen(), S.GetMaxSeen(), {}};
  for (int32_t I = 0; I < HistogramSize; ++I) C.Buckets.push_back(S.GetBucket(I));
  return C;
}

// The counts hold together: none outgrows the one it is part of.
void ExpectConsistent(const TCounts& C) {
  int64_t Bucketed = 0;
  for (const int32_t B : C.Buckets) Bucketed += B;
  EXPECT_LE(C.Done, C.Total);
  EXPECT_LE(C.Computed, C.Done);
  EXPECT_LE(Bucketed + C.Inside, C.Computed);
}

// Counts the calculations a document starts while it is attached.
class TStartCounter : public TObject {
public:
  explicit TStartCounter(TCustomFractal& Fractal) : FFractal(Fractal) {
    FFractal.OnCalculationStart = TNotifyEvent(this, &TStartCounter::Started);
  }
  ~TStartCounter() override { FFractal.OnCalculationStart = {}; }
  TStartCounter(const TStartCounter&) = delete;
  TStartCounter& operator=(const TStartCounter&) = delete;
  std::atomic<int32_t> Count{0};

private:
  void Started(TObject*) { ++Count; }
  TCustomFractal& FFractal;
};

class InteractiveEndToEnd : public TSlotFixture {
protected:
  InteractiveEndToEnd() : TSlotFixture("com.korvexalinth.interactive.endtoend/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    FormulaFile = WriteBuiltInMandelbrot();
    ColoringFile = WriteOrbitColoring();
    CountFile = Write("Count.kcl", MakeEntryHeader("Count", "", ekEntry) +
                                       "init:\r\nfloat n = 0\r\nloop:\r\nn = n + 1\r\n"
                                       "final:\r\n#index = 0.01 * n\r\n}\r\n");
  }

  std::string Text(const TView& View) const {
    std::string Layer = MandelbrotLayerSection(FormulaFile, ColoringFile, "Layer", "", View.Method, View.Center,
                                               View.Magnification, "0", View.MaxIterations);
    if (View.CountColoring) {
      const std::string Orbit = "filename=\"" + ColoringFile + "\" entry=\"Orbit\"";
      Layer.replace(Layer.find(Orbit), Orbit.size(), "filename=\"" + CountFile + "\" entry=\"Count\"");
    }
    return MakeEntryHeader("Crop", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(View.Width) +
           " height=" + std::to_string(View.Height) + " layers=1" +
           (View.AntiAliasing ? " antialiasing=yes" : "") + "\r\n" + Layer + "}\r\n";
  }

  // A document read from Text; its layer calculates.
  static std::unique_ptr<TInteractiveFractal> Read(const std::string& Text) {
    auto Fractal = MakePersistentFractal<TInteractiveFractal>();
    auto Reader = TParReader::CreateFromText(Text);
    Fractal->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize, flLoadAntiAliasing}, nullptr, nullptr);
    return Fractal;
  }
  std::unique_ptr<TInteractiveFractal> Read(const TView& View) const { return Read(Text(View)); }

  // The document's own parameter text, read into a new document: the view
  // a user would get by opening what the cropped document saves.
  static std::unique_ptr<TInteractiveFractal> Reopened(TInteractiveFractal& Fractal) {
    TParWriter Writer;
    Fractal.WritePar(Writer, TFractalSaveOptions{});
    Writer.Finish();
    const std::string Text = Writer.GetText();
    auto Reopened = MakePersistentFractal<TInteractiveFractal>();
    auto Reader = TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    Reopened->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize, flLoadAntiAliasing}, nullptr, nullptr);
    return Reopened;
  }

  static TLayer& LayerOf(TInteractiveFractal& Fractal) { return *dynamic_cast<TLayer*>(Fractal.GetItems().GetItem(0)); }

  // Nothing calculates and nothing is left to calculate.
  static bool Finished(TInteractiveFractal& Fractal) {
    TLayer& Layer = LayerOf(Fractal);
    return !Fractal.IsCalculating() && Layer.GetStatus() == lsIdle && Layer.GetRecalculateState() == lrIdle;
  }
  static void WaitFinished(TInteractiveFractal& Fractal) {
    ASSERT_TRUE(PollUntil([&] { return Finished(Fractal); }, InteractiveEndToEndPatience));
  }

  static std::vector<uint16_t> PixelsIn(TLayer& Layer, const TRect& R) {
    const TLayerImage& Image = Layer.GetImage();
    std::vector<uint16_t> Result;
    for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
      for (int32_t X = R.Left; X < R.Right; ++X) Result.push_back(Image.GetPixelIndex(X, Y));
    return Result;
  }
  static std::vector<uint16_t> Pixels(TLayer& Layer) {
    return PixelsIn(Layer, Rect(0, 0, Layer.GetImage().GetWidth(), Layer.GetImage().GetHeight()));
  }
  static TLocation LocationOf(TLayer& Layer) {
    TMapping& M = *Layer.GetMapping();
    return {M.GetCenter()->GetRealText(), M.GetCenter()->GetImagText(), M.GetMagnification()->GetText()};
  }
  static int32_t Differences(const std::vector<uint16_t>& A, const std::vector<uint16_t>& B) {
    if (A.size() != B.size()) return -1;
    int32_t N = 0;
    for (size_t I = 0; I < A.size(); ++I) N += A[I] != B[I];
    return N;
  }

  // The cropped document shows what its own parameter text shows: the same
  // size, and the same pixels computed at the same points.
  static void ExpectTheViewOfItsText(TInteractiveFractal& Fractal) {
    auto Fresh = Reopened(Fractal);
    WaitFinished(*Fresh);
    EXPECT_EQ(Fresh->GetImageWidth(), Fractal.GetImageWidth());
    EXPECT_EQ(Fresh->GetImageHeight(), Fractal.GetImageHeight());
    EXPECT_EQ(LocationOf(LayerOf(*Fresh)), LocationOf(LayerOf(Fractal)));
    EXPECT_EQ(Differences(Pixels(LayerOf(Fractal)), Pixels(LayerOf(*Fresh))), 0);
  }

  std::string FormulaFile, ColoringFile, CountFile;
};

// The point at layer pixel (X, Y).
void PointAt(TLayer& Layer, double X, double Y, long double& Re, long double& Im) {
  TComplexValue P;
  Layer.GetMapping()->PixelToPoint(&P, X, Y);
  Re = P.GetReal();
  Im = P.GetImag();
}

// A finished image cropped inside: no pixel is calculated again, every kept
// pixel is the one of the old rectangle, and every pixel keeps its point
// (odd sizes with anti-aliasing, and a box of another aspect than the
// image, whose magnification follows the side the view is measured by).
TEST_F(InteractiveEndToEnd, CroppingAFinishedImageKeepsItsPixelsAndTheirPoints) {
  struct TCase {
    const char* Name;
    TView View;
    TRect Box;  // document pixels
  } Cases[] = {
      {"linear, same aspect", {}, Rect(32, 24, 96, 72)},
      {"multipass, off centre", {.Method = "multipass"}, Rect(5, 3, 69, 51)},
      {"guessing, a wider box", {.Method = "guessing"}, Rect(16, 40, 112, 72)},
      {"a narrower box", {}, Rect(40, 8, 72, 88)},
      {"anti-aliased, odd sizes", {.AntiAliasing = true}, Rect(17, 9, 50, 40)},
      {"symmetric view", {.Center = "-0.75/0", .CountColoring = true}, Rect(10, 20, 70, 90)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Fractal = Read(Case.View);
    WaitFinished(*Fractal);
    auto Old = Read(Case.View);
    TLayer& Layer = LayerOf(*Fractal);
    const int32_t F = Fractal->GetAntiAliasingFactor();
    const TRect Kept = Rect(Case.Box.Left * F, Case.Box.Top * F, Case.Box.Right * F, Case.Box.Bottom * F);
    const std::vector<uint16_t> Expected = PixelsIn(Layer, Kept);
    const int32_t StepsBefore = Fractal->GetHistory()->GetCount();
    TStartCounter Starts(*Fractal);

    Fractal->Crop({Case.Box.Left, Case.Box.Top}, {Case.Box.Right, Case.Box.Bottom});
    EXPECT_TRUE(Finished(*Fractal));
    EXPECT_EQ(Starts.Count, 0);
    EXPECT_EQ(Fractal->GetImageWidth(), Case.Box.Width());
    EXPECT_EQ(Fractal->GetImageHeight(), Case.Box.Height());
    EXPECT_EQ(Fractal->GetHistory()->GetCount(), StepsBefore + 1);
    EXPECT_EQ(Fractal->GetHistory()->GetCurrent().GetCaption(), "Crop");
    ASSERT_EQ(Layer.GetImage().GetWidth(), Kept.Width());
    ASSERT_EQ(Layer.GetImage().GetHeight(), Kept.Height());
    EXPECT_EQ(Differences(Pixels(Layer), Expected), 0);
    // The statistics are those of the kept pixels: all of them done (with
    // symmetry, those the calculation covered, the rest being mirrored).
    const TCounts Counts = CountsOf(Layer.GetStatistics());
    EXPECT_EQ(Counts.Done, Counts.Total);
    if (Case.View.Center == std::string("-0.75/0")) {
      EXPECT_LE(Counts.Total, Kept.Width() * Kept.Height());
    } else {
      EXPECT_EQ(Counts.Total, Kept.Width() * Kept.Height());
    }
    ExpectConsistent(Counts);
    EXPECT_GT(Counts.Computed, 0);
    for (const TPoint P : {Point(0, 0), Point(Kept.Width() - 1, 0), Point(Kept.Width() - 1, Kept.Height() - 1),
                           Point(Kept.Width() / 2, Kept.Height() / 2)}) {
      long double Re, Im, OldRe, OldIm;
      PointAt(Layer, P.X, P.Y, Re, Im);
      PointAt(LayerOf(*Old), P.X + Kept.Left, P.Y + Kept.Top, OldRe, OldIm);
      EXPECT_EQ(Re, OldRe) << P.X << "," << P.Y;
      EXPECT_EQ(Im, OldIm) << P.X << "," << P.Y;
    }
    ExpectTheViewOfItsText(*Fractal);
  }
}

// A crop while the layer calculates takes the new view and calculates it;
// one that reaches outside the image does too.
TEST_F(InteractiveEndToEnd, CroppingARunningCalculationOrOutsideCalculatesTheNewView) {
  for (const bool Outside : {false, true}) {
    SCOPED_TRACE(Outside ? "outside" : "running");
    const TView View{.MaxIterations = Outside ? 200 : 3000};
    auto Fractal = Read(View);
    if (Outside) WaitFinished(*Fractal);
    const bool Running = Fractal->IsCalculating();
    if (Outside)
      Fractal->Crop({-16, 8}, {48, 56});
    else
      Fractal->Crop({32, 24}, {96, 72});
    EXPECT_EQ(Fractal->GetImageWidth(), 64);
    EXPECT_EQ(Fractal->GetImageHeight(), 48);
    EXPECT_EQ(Fractal->GetHistory()->GetCurrent().GetCaption(), "Crop");
    WaitFinished(*Fractal);
    ExpectTheViewOfItsText(*Fractal);
    if (!Outside && !Running) std::printf("the calculation had ended before the crop\n");
  }
}

// Crop, undo, redo, undo: each step shows its exact location, size and
// picture again.
TEST_F(InteractiveEndToEnd, UndoAndRedoOfACropReturnTheExactView) {
  for (const bool AntiAliasing : {false, true}) {
    SCOPED_TRACE(AntiAliasing ? "anti-aliased" : "plain");
    auto Fractal = Read(TView{.Method = "guessing", .AntiAliasing = AntiAliasing});
    WaitFinished(*Fractal);
    TLayer& Layer = LayerOf(*Fractal);
    struct TState {
      TLocation Location;
      int32_t Width, Height;
      std::vector<uint16_t> Pixels;
      TCounts Counts;
    };
    auto State = [&] {
      return TState{LocationOf(Layer), Fractal->GetImageWidth(), Fractal->GetImageHeight(), Pixels(Layer),
                    CountsOf(Layer.GetStatistics())};
    };
    auto Expect = [&](const TState& Want, const char* Step) {
      SCOPED_TRACE(Step);
      WaitFinished(*Fractal);
      EXPECT_EQ(LocationOf(Layer), Want.Location);
      EXPECT_EQ(Fractal->GetImageWidth(), Want.Width);
      EXPECT_EQ(Fractal->GetImageHeight(), Want.Height);
      EXPECT_EQ(Differences(Pixels(Layer), Want.Pixels), 0);
      EXPECT_EQ(CountsOf(Layer.GetStatistics()), Want.Counts);
    };
    const TState Before = State();
    Fractal->Crop({21, 13}, {80, 60});
    WaitFinished(*Fractal);
    const TState After = State();
    EXPECT_NE(After.Location, Before.Location);
    // The statistics went with the pixels: the kept ones, all done.
    const int32_t F = Fractal->GetAntiAliasingFactor();
    EXPECT_EQ(After.Counts.Total, (80 - 21) * (60 - 13) * F * F);
    EXPECT_EQ(After.Counts.Done, After.Counts.Total);
    EXPECT_LT(After.Counts.Computed, Before.Counts.Computed);
    Fractal->GetHistory()->Undo();
    Expect(Before, "undo");
    Fractal->GetHistory()->Redo();
    Expect(After, "redo");
    Fractal->GetHistory()->Undo();
    Expect(Before, "undo again");
  }
}

// A step whose stored resume record does not fit its image (written by a
// crop that failed half-way before this was mended) recalculates that layer
// when it is restored instead of raising.
TEST_F(InteractiveEndToEnd, UndoToAStepWhoseResumeRecordDoesNotReadRecalculates) {
  auto Fractal = Read(TView{});
  WaitFinished(*Fractal);
  TLayer& Layer = LayerOf(*Fractal);
  const std::vector<uint16_t> Before = Pixels(Layer);
  Fractal->Crop({32, 24}, {96, 72});
  WaitFinished(*Fractal);
  // The step before the crop holds the layer's image data: a resume record
  // and the pixels. Its first piece's rectangle is made to reach outside.
  THistoryDataStream& Stream = Fractal->GetHistory()->GetItem(Fractal->GetHistory()->GetCurrentIndex() - 1)
                                   .GetData()
                                   ->GetStream(0);
  Stream.Seek(0, soBeginning);
  TMemoryStream Data;
  Data.CopyFrom(Stream, Stream.GetSize());
  std::vector<uint8_t> Bytes = Data.GetBytes();
  // Version, status, reserved, statistics, engine version, width, count.
  const size_t FirstPiece = 4 + 1 + 4 + LayerStatisticsRecordSize + 12;
  ASSERT_GT(Bytes.size(), FirstPiece + 33);
  const int32_t Huge = 1 << 20;
  std::memcpy(&Bytes[FirstPiece + 12], &Huge, 4);
  Stream.SetSize(0);
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));

  TStartCounter Starts(*Fractal);
  EXPECT_NO_THROW(Fractal->GetHistory()->Undo());
  EXPECT_EQ(Fractal->GetImageWidth(), 128);
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  WaitFinished(*Fractal);
  EXPECT_GE(Starts.Count, 1);
  EXPECT_EQ(Differences(Pixels(Layer), Before), 0);
}

// A crop that cannot be done (an image too large to allocate) leaves the
// document as it was: location, size, pixels, no undo step, not modified.
TEST_F(InteractiveEndToEnd, AFailedCropLeavesNoTrace) {
  auto Fractal = Read(TView{});
  WaitFinished(*Fractal);
  TLayer& Layer = LayerOf(*Fractal);
  Fractal->SetModified(false);
  const TLocation Location = LocationOf(Layer);
  const std::vector<uint16_t> Before = Pixels(Layer);
  const int32_t Steps = Fractal->GetHistory()->GetCount();
  const std::string Text = Fractal->GetHistory()->GetCurrent().GetText();

  EXPECT_THROW(Fractal->Crop({-1000000000, -1000000000}, {1000000000, 1000000000}), Exception);
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  EXPECT_EQ(Fractal->GetUpdateManager()->GetPauseCount(), 0);
  EXPECT_EQ(Fractal->GetHistory()->GetCount(), Steps);
  EXPECT_EQ(Fractal->GetHistory()->GetCurrent().GetText(), Text);
  EXPECT_FALSE(Fractal->GetModified());
  EXPECT_EQ(Fractal->GetImageWidth(), 128);
  EXPECT_EQ(Fractal->GetImageHeight(), 96);
  EXPECT_EQ(LocationOf(Layer), Location);
  WaitFinished(*Fractal);
  EXPECT_EQ(Differences(Pixels(Layer), Before), 0);

  // The document goes on as before: the next crop is the next step.
  Fractal->Crop({32, 24}, {96, 72});
  EXPECT_EQ(Fractal->GetHistory()->GetCount(), Steps + 1);
  Fractal->GetHistory()->Undo();
  WaitFinished(*Fractal);
  EXPECT_EQ(LocationOf(Layer), Location);
  EXPECT_EQ(Differences(Pixels(Layer), Before), 0);
}

// Stopped at a random moment and cropped, the calculation goes on where it
// must: the finished picture is the one the cropped view's own text gives,
// whether a piece kept its progress, was cut or was dropped (grid-aligned
// and unaligned boxes, a view with symmetry, which calculates again).
TEST_F(InteractiveEndToEnd, ACalculationStoppedAtARandomMomentGoesOnAfterTheCrop) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  struct TCase {
    const char* Name;
    TView View;
    TRect Box;
  } Cases[] = {
      {"linear, aligned", {.MaxIterations = 1500}, Rect(32, 32, 96, 80)},
      {"linear, unaligned", {.MaxIterations = 1500}, Rect(7, 11, 101, 70)},
      {"multipass, aligned", {.Method = "multipass", .MaxIterations = 1500}, Rect(32, 32, 96, 80)},
      {"multipass, unaligned", {.Method = "multipass", .MaxIterations = 1500}, Rect(9, 5, 77, 90)},
      {"multipass, right and bottom cut", {.Method = "multipass", .MaxIterations = 1500}, Rect(0, 0, 75, 61)},
      {"symmetric view",
       {.Method = "multipass", .Center = "-0.75/0", .MaxIterations = 1500, .CountColoring = true},
       Rect(10, 20, 70, 90)},
  };
  int32_t Interrupted = 0;
  for (const TCase& Case : Cases) {
    for (int32_t Round = 0; Round < 3; ++Round) {
      SCOPED_TRACE(std::string(Case.Name) + ", round " + std::to_string(Round));
      auto Fractal = Read(Case.View);
      std::this_thread::sleep_for(std::chrono::microseconds(Random() % 20000));
      Fractal->StopLayers();
      TLayer& Layer = LayerOf(*Fractal);
      if (Layer.GetStatus() == lsResumable) ++Interrupted;
      Fractal->Crop({Case.Box.Left, Case.Box.Top}, {Case.Box.Right, Case.Box.Bottom});
      WaitFinished(*Fractal);
      ExpectTheViewOfItsText(*Fractal);
      // Counted on from the cropped statistics, the calculation ends with
      // every pixel it covers done.
      const TCounts Counts = CountsOf(Layer.GetStatistics());
      EXPECT_EQ(Counts.Done, Counts.Total);
      if (Case.View.Center != std::string("-0.75/0")) {
        EXPECT_EQ(Counts.Total, Case.Box.Width() * Case.Box.Height());
      }
      ExpectConsistent(Counts);
    }
  }
  std::printf("%d of %d calculations were interrupted\n", Interrupted, int32_t(std::size(Cases)) * 3);
}

}  // namespace
