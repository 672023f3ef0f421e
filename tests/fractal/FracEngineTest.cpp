#include "fractal/FracEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/FracCompute.h"
#include "engine/FracSymmetry.h"
#include "fractal/FracColoring.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"
#include "tests/fractal/EngineTestSupport.h"

namespace {

// A calculate engine that only records what the layer asks of it. Stop
// answers StopAnswer; with DeliverOnStop the end notification comes from
// another thread, as from the last finished piece.
class TFakeEngine : public ICalculateEngine {
public:
  // Only a plain pointer to the owner is kept, so the owner has to outlive the last end
  // notification sent from here.
  explicit TFakeEngine(ICalculateEngineOwner* Owner) : Owner(Owner) {}
  ~TFakeEngine() override {
    // Destroying a joinable std::thread terminates the program, and the thread may still be inside
    // the owner's CalculationFinished.
    if (Deliverer.joinable()) Deliverer.join();
  }

  void LoadResumeState(TStream& Stream) override {
    Log.push_back("load");
    // The entry is logged before the read, so a refused record still shows its load. The read
    // consumes four bytes, and a value other than Marker is rejected by raising.
    if (Stream.ReadValue<int32_t>() != Marker) RaiseInvalidResumeState();
  }
  void ResetResumeState() override { Log.push_back("reset"); }
  void SaveResumeState(TStream& Stream) override {
    Log.push_back("save");
    Stream.WriteValue<int32_t>(Marker);
  }
  void CropResumeState(const TRect& /*Kept*/) override { Log.push_back("crop"); }
  // Returns at once with nothing running behind it. The arguments are copied, so a test sees those
  // of the latest start only.
  void Start(const TRect& R1, const TRect& R2, TCalculateOptions O) override {
    Log.push_back("start");
    Region1 = R1;
    Region2 = R2;
    Options = O;
  }
  // The answer and the notification are independent settings: true says the calculation was
  // interrupted with work left, false that its end is still to be reported by CalculationFinished.
  bool Stop() override {
    Log.push_back("stop");
    if (DeliverOnStop) {
      // Assigning to a std::thread that is still joinable terminates the program, so the thread of
      // an earlier stop is joined first.
      if (Deliverer.joinable()) Deliverer.join();
      // The notification can arrive before or after Stop has returned; the layer has to cope with
      // both orders.
      Deliverer = std::thread([this] { Owner->CalculationFinished(); });
    }
    return StopAnswer;
  }

  // The end of the calculation, reported on a thread of its own.
  void Finish() {
    // Joining before returning means the layer has handled the end, handlers included, when the
    // test reads its state on the next line.
    std::thread Worker([this] { Owner->CalculationFinished(); });
    Worker.join();
  }
  int32_t Count(const std::string& Entry) const {
    int32_t N = 0;
    for (const auto& E : Log) N += E == Entry;
    return N;
  }

  // The engine's whole share of a resume record is this one int32, which is the last 4 in the size
  // the record test adds up.
  static constexpr int32_t Marker = 0x5EED;
  ICalculateEngineOwner* Owner;
  std::vector<std::string> Log;
  TRect Region1, Region2;
  TCalculateOptions Options;
  // True leads the layer to the resumable state; false leaves it computing until the end
  // notification comes.
  bool StopAnswer = true;
  bool DeliverOnStop = false;
  std::thread Deliverer;
};

// Borrowed: the shared pointer handed to the layer owns the engine. A further layer overwrites it,
// so it is read right after the layer it belongs to is made.
TFakeEngine* LastFake = nullptr;

// The statistics are ignored, so the totals seen in these tests are the ones the layer itself set,
// and no pixel is counted as done.
std::shared_ptr<ICalculateEngine> MakeFakeEngine(ICalculateEngineOwner* Owner, TLayerStatistics*) {
  auto Engine = std::make_shared<TFakeEngine>(Owner);
  LastFake = Engine.get();
  return Engine;
}

// The entry is left open on purpose: the writers below add the closing brace, so a test can append
// further sections such as default: first.
const char* const MandelbrotBody = "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n";

// Puts the fake engine in place for the length of one test and restores the previous maker
// afterwards, so other tests in the same program get the engine they expect.
class LayerEngine : public TEngineFixture {
protected:
  LayerEngine() : TEngineFixture("com.korvexalinth.fracengine.1/") {}

  void SetUp() override {
    TEngineFixture::SetUp();
    // The maker has to be set before a layer is built, because the layer's first calculation
    // already starts when its construction update ends.
    PreviousMaker = SetCalculateEngineMaker(&MakeFakeEngine);
  }
  void TearDown() override {
    // The layer goes first: destroying it may stop a running calculation and report an end, which
    // needs the fixture still whole.
    Layer.reset();
    SetCalculateEngineMaker(PreviousMaker);
    TEngineFixture::TearDown();
  }

  // A built-in Mandelbrot layer of Width x Height whose construction update
  // has ended: its first calculation has started.
  void MakeLayer(int32_t Width = 40, int32_t Height = 30) {
    Layer = NewLayer(Width, Height);
    // Kept apart from LastFake, so it goes on naming this layer's engine when a test builds a
    // second layer.
    Fake = LastFake;
  }

  // Header goes into the entry's head line, which is how a test declares a symmetry such as XAXIS.
  // Body must not close the entry itself.
  std::string WriteFormula(const std::string& Name, const std::string& Body, const std::string& Header = "") {
    return Write(Name, MakeEntryHeader("Main", Header, ekEntry) + Body + "}\r\n");
  }
  std::string WriteColoring(const std::string& Name, const std::string& Body) {
    return Write(Name, MakeEntryHeader("Main", "", ekEntry) + Body + "}\r\n");
  }

  TCalculateEngineMaker PreviousMaker = nullptr;
  // Borrowed from the layer and valid only while that layer lives.
  TFakeEngine* Fake = nullptr;
};

// A compile that raises (its entry renamed between the request and the end of
// the update) still ends the update its slot began in the layer: the layer is
// not left inside an update, and a later formula calculates.
TEST_F(LayerEngine, ACompileThatRaisesEndsTheLayersUpdate) {
  MakeLayer();
  TFormula* Formula = Layer->GetFormula();
  const std::string Path = WriteFormula("Gone.kxm", MandelbrotBody);
  Formula->SelectEntry(nullptr, Path, "Main", nullptr, false);
  ASSERT_FALSE(Formula->GetHasError());
  const int32_t Updates = Layer->GetUpdateCount();
  Formula->BeginUpdate();
  // Inside the update the compile is only requested; it runs in EndUpdate, which leaves room to
  // rename the entry in between.
  Formula->RequestCompile("Again");
  const auto Before = std::filesystem::last_write_time(Path);
  Write("Gone.kxm", MakeEntryHeader("Renamed", "", ekEntry) + MandelbrotBody + "}\r\n");
  // The time is pushed ten seconds past the first write, so the file reads as changed even when
  // both writes fall into one tick of the file clock.
  std::filesystem::last_write_time(Path, Before + std::chrono::seconds(10));
  EXPECT_THROW(Formula->EndUpdate(), EEntryError);
  // Compared with the count taken before the failed compile: one update left open would keep the
  // layer from starting again.
  EXPECT_EQ(Layer->GetUpdateCount(), Updates);
  EXPECT_EQ(Formula->GetUpdateCount(), 0);

  // This local counts engine starts and hides the fixture's list of the same name.
  const int32_t Starts = Fake->Count("start");
  Formula->SelectEntry(nullptr, WriteFormula("Good.kxm", MandelbrotBody), "Main", nullptr, false);
  EXPECT_FALSE(Layer->HasErrors());
  EXPECT_GT(Fake->Count("start"), Starts) << "the layer calculates again";
}

// A slot whose compile failed is found, with its error, by asking the layer;
// the first one counts, in the order formula, colorings, transformations.
TEST_F(LayerEngine, TheLayerNamesItsSlotWithAnError) {
  MakeLayer();
  EXPECT_FALSE(Layer->HasErrors());
  EXPECT_EQ(Layer->FindSlotWithError(), nullptr);
  // Assigning 1.5 to an int is the compile error. It stands on the third line of the body, the 3
  // expected of the error position below.
  const std::string Broken = WriteColoring("Broken.kcl", "final:\r\nint i = 0\r\ni = 1.5\r\n");
  Layer->GetOutsideColoring()->SelectEntry(nullptr, Broken, "Main", nullptr, false);
  EXPECT_TRUE(Layer->HasErrors());
  EXPECT_EQ(Layer->FindSlotWithError(), Layer->GetOutsideColoring());
  EXPECT_EQ(Layer->GetOutsideColoring()->GetErrorPosition().Line, 3);
  const std::string BrokenFormula = WriteFormula("Broken.kxm", "init:\r\nint i = 0\r\ni = 1.5\r\n" +
                                                                    std::string(MandelbrotBody));
  // The formula breaks after the coloring yet is the one found, so the slot order decides and not
  // the order in which the errors arose.
  Layer->GetFormula()->SelectEntry(nullptr, BrokenFormula, "Main", nullptr, false);
  EXPECT_EQ(Layer->FindSlotWithError(), Layer->GetFormula());
  // The slot stays selected with its error.
  EXPECT_EQ(Layer->GetFormula()->GetFileName(), BrokenFormula);
  EXPECT_EQ(Layer->GetFormula()->GetEntryName(), "Main");
  EXPECT_EQ(Layer->GetUpdateCount(), 0);
}

TEST_F(LayerEngine, AFreshLayerStartsOnceFromScratchOverTheWholeImage) {
  MakeLayer();
  // There is no stop in the log because nothing was running, and only one start although
  // construction sets several values.
  EXPECT_EQ(Fake->Log, (std::vector<std::string>{"reset", "start"}));
  EXPECT_EQ(Layer->GetStatus(), lsComputing);
  EXPECT_EQ(Layer->GetRunningCount(), 1);
  EXPECT_TRUE(Layer->IsCalculating());
  EXPECT_EQ(Layer->GetRecalculateState(), lrIdle);
  EXPECT_TRUE(Layer->GetImageModified());
  EXPECT_EQ(Fake->Region1, Rect(0, 0, 40, 30));
  // Without symmetry the whole image is one region and the second stays empty.
  EXPECT_EQ(Fake->Region2, Rect(0, 0, 0, 0));
  EXPECT_TRUE(Fake->Options.Empty());
  EXPECT_EQ(Layer->GetStatistics().GetTotal(), 40 * 30);
  EXPECT_EQ(Layer->GetStatistics().GetMaxIterations(), MaxIterations);
  // The recorded flag tells a resume from a start from scratch; false is the latter.
  EXPECT_EQ(Starts, (std::vector<bool>{false}));
  EXPECT_EQ(Changes, (std::vector<std::string>{"6 Resize"}));
  // The mapping follows the item's size.
  EXPECT_EQ(Layer->GetMapping()->GetImageWidth(), 40);
  EXPECT_EQ(Layer->GetMapping()->GetImageHeight(), 30);
  EXPECT_EQ(Layer->GetImage().GetWidth(), 40);

  // Starting again while it runs does nothing.
  Layer->StartCalculation();
  EXPECT_EQ(Fake->Count("start"), 1);
  EXPECT_EQ(Layer->GetRunningCount(), 1);

  Fake->Finish();
  EXPECT_EQ(Layer->GetStatus(), lsIdle);
  EXPECT_EQ(Layer->GetRunningCount(), 0);
  EXPECT_FALSE(Layer->IsCalculating());
  EXPECT_EQ(Ends, 1);
}

TEST_F(LayerEngine, AStartFromScratchClearsOnlyTheDirtyRectangleUnlessTheOldPixelsMustStay) {
  MakeLayer(32, 16);
  Fake->Finish();
  TLayerImage& Image = Layer->GetImage();
  for (const bool Clear : {true, false}) {
    for (int32_t Y = 0; Y < 16; ++Y)
      for (int32_t X = 0; X < 32; ++X) Image.SetPixelIndex(X, Y, 0.25);
    // The stored index is read back rather than worked out, since 0.25 is converted to a 16-bit
    // index on the way in.
    const uint16_t Old = Image.GetPixelIndex(0, 0);
    // If the old pixels had the background's index, a cleared pixel could not be told from a kept
    // one.
    ASSERT_NE(Old, BackgroundColorIndex);
    std::unique_ptr<TRect[]> Rects;
    int32_t Count = 0;
    // Taking the rectangles empties the parent's list, so the second take below returns only what
    // this start added.
    Parent.TakeRects(Rects, Count);
    Layer->SetDirtyRect(Rect(4, 2, 20, 10));
    Layer->SetClearOnStart(Clear);
    Layer->MarkForRecalculation();
    EXPECT_EQ(Layer->GetStatus(), lsComputing);
    EXPECT_TRUE(Layer->GetClearOnStart()) << "set again by every start";
    EXPECT_EQ(Fake->Region1, Rect(4, 2, 20, 10));
    // The rectangle spans 20 - 4 = 16 columns and 10 - 2 = 8 rows, so 128 pixels are to be
    // calculated, not the 512 of the image.
    EXPECT_EQ(Layer->GetStatistics().GetTotal(), 16 * 8);
    int32_t Cleared = 0;
    for (int32_t Y = 0; Y < 16; ++Y)
      for (int32_t X = 0; X < 32; ++X) {
        const uint16_t Pixel = Image.GetPixelIndex(X, Y);
        // Right and bottom are exclusive: column 20 and row 10 must keep their old pixels.
        const bool Inside = X >= 4 && X < 20 && Y >= 2 && Y < 10;
        Cleared += Pixel == BackgroundColorIndex;
        EXPECT_EQ(Pixel, Inside && Clear ? BackgroundColorIndex : Old) << X << "," << Y;
      }
    EXPECT_EQ(Cleared, Clear ? 16 * 8 : 0);
    Parent.TakeRects(Rects, Count);
    if (Clear) {
      ASSERT_EQ(Count, 1);
      EXPECT_EQ(Rects[0], Rect(4, 2, 20, 10));
    } else {
      EXPECT_EQ(Count, 0);
    }
    // Brings the layer back to idle, so the second round starts from the same state as the first.
    Fake->Finish();
  }
}

TEST_F(LayerEngine, ADirtyRectangleBeyondTheImageIsCutToIt) {
  MakeLayer(32, 16);
  Fake->Finish();
  // Each side is clipped on its own: left -8 becomes 0, top 4 stays, right 100 becomes 32 and
  // bottom 100 becomes 16.
  Layer->SetDirtyRect(Rect(-8, 4, 100, 100));
  Layer->MarkForRecalculation();
  EXPECT_EQ(Fake->Region1, Rect(0, 4, 32, 16));
}

TEST_F(LayerEngine, ACalculationOfNothingEndsAtOnce) {
  MakeLayer();
  Fake->Finish();
  const int32_t EndsBefore = Ends;
  Fake->Log.clear();
  Layer->SetSize(0, 0);
  // The engine is reset but not started, so no notification will ever come from it. The layer has
  // to report both start and end itself, or its running count would stay at 1.
  EXPECT_EQ(Fake->Log, std::vector<std::string>{"reset"});
  // One start comes from construction and one from the resize to nothing.
  EXPECT_EQ(Starts.size(), 2u);
  EXPECT_EQ(Ends, EndsBefore + 1);
  EXPECT_EQ(Layer->GetStatus(), lsIdle);
  EXPECT_EQ(Layer->GetRunningCount(), 0);
  EXPECT_FALSE(Layer->IsCalculating());
}

TEST_F(LayerEngine, EachKindOfChangeRestartsOnceWithItsCaption) {
  MakeLayer();
  struct TCase {
    const char* Caption;
    std::function<void()> Change;
  };
  const TCase Cases[] = {
      {"Drawing Method", [&] { Layer->GetDrawingMethod()->SetValue(FracFormula::fmLinear); }},
      {"Precision", [&] { Layer->GetPrecision()->SetValue(3); }},
      {"Resize",
       [&] {
         // The offsets are set only to give the resize something to put back to 0. They start
         // nothing themselves, as the log must show a single restart for the whole case.
         Layer->GetMapping()->SetOffsetX(5);
         Layer->GetMapping()->SetOffsetY(7);
         Layer->SetSize(48, 20);
       }},
      {"Maximum Iterations", [&] { Layer->GetFormula()->GetMaxIterations()->SetValue(77); }},
  };
  for (const TCase& Case : Cases) {
    Fake->Log.clear();
    Changes.clear();
    ChangeFlags.clear();
    Case.Change();
    // No case lets the calculation finish, so the next one finds the layer running and has to stop
    // it before the reset.
    EXPECT_EQ(Fake->Log, (std::vector<std::string>{"stop", "reset", "start"})) << Case.Caption;
    EXPECT_EQ(Changes, std::vector<std::string>{std::string("6 ") + Case.Caption});
    EXPECT_EQ(Layer->GetStatus(), lsComputing);
  }
  EXPECT_EQ(Layer->GetMethod(), FracFormula::fmLinear);
  EXPECT_EQ(Layer->GetMapping()->GetOffsetX(), 0);
  EXPECT_EQ(Layer->GetMapping()->GetOffsetY(), 0);
  EXPECT_EQ(Layer->GetMapping()->GetImageWidth(), 48);
  EXPECT_EQ(Layer->GetDirtyRect(), Rect(0, 0, 48, 20));
  EXPECT_EQ(Fake->Region1, Rect(0, 0, 48, 20));
  EXPECT_EQ(Layer->GetStatistics().GetMaxIterations(), 77);

  // Any number of changes inside one update restart once.
  Fake->Log.clear();
  Changes.clear();
  Layer->BeginUpdate();
  Layer->GetDrawingMethod()->SetValue(FracFormula::fmMultiPass);
  Layer->GetPrecision()->SetValue(4);
  Layer->SetSize(40, 30);
  Layer->EndUpdate("Edit");
  EXPECT_EQ(Fake->Log, (std::vector<std::string>{"stop", "reset", "start"}));
  // The caption given to the outermost EndUpdate is the one reported, in place of the three
  // captions the changes would have had alone.
  EXPECT_EQ(Changes, std::vector<std::string>{"6 Edit"});

  // A change that needs no new pixels reports no flag 4 and starts nothing.
  Fake->Log.clear();
  ChangeFlags.clear();
  Layer->SetCaption("Named");
  EXPECT_EQ(ChangeFlags, std::vector<int32_t>{0});
  EXPECT_TRUE(Fake->Log.empty());
}

TEST_F(LayerEngine, AnAnimationControllerUpdateWithARecalculationPendingKeepsThePixels) {
  MakeLayer();
  Layer->BeginUpdate();
  Layer->RequestRecalculation("Key Change");
  // This does not close the update: the start is still held back until EndUpdate. It only switches
  // off the clearing, because a recalculation is pending.
  Layer->EndUpdating(1);
  EXPECT_FALSE(Layer->GetClearOnStart());
  Layer->EndUpdate("");
  EXPECT_TRUE(Layer->GetClearOnStart());
  // One start from construction and one from the update above.
  EXPECT_EQ(Fake->Count("start"), 2);

  Layer->BeginUpdate();
  Layer->EndUpdating(1);
  EXPECT_TRUE(Layer->GetClearOnStart()) << "nothing pending";
  Layer->EndUpdate("");
}

TEST_F(LayerEngine, SymmetryAppliesOnlyToAnUnrotatedUntransformedViewOfTheLayersSize) {
  MakeLayer(40, 30);
  const std::string Path = WriteFormula("Sym.kxm", MandelbrotBody, "XAXIS");
  Layer->GetFormula()->SelectFormula(Path, "Main");
  ASSERT_FALSE(Layer->GetFormula()->GetHasError()) << Layer->GetFormula()->GetErrorDescription();
  // The angle cases bracket the tolerance from both sides of zero: 0.0005 still counts as
  // unrotated, 0.002 does not. The last two keep the angle at 0 and spoil one other condition
  // each.
  const struct {
    const char* Angle;
    bool Transform;
    bool OtherSize;
    TSymmetry Expected;
  } Cases[] = {
      {"0", false, false, syXAxis},        {"0.0005", false, false, syXAxis},
      {"-0.0005", false, false, syXAxis},  {"0.002", false, false, syNone},
      {"-0.002", false, false, syNone},    {"0", true, false, syNone},
      {"0", false, true, syNone},
  };
  for (const auto& Case : Cases) {
    Layer->BeginUpdate();
    Layer->GetMapping()->GetAngle()->SetText(Case.Angle);
    if (Case.Transform) Layer->GetMapping()->InsertTransform(Layer->GetMapping()->CreateTransform());
    Layer->EndUpdate("");
    // Set after the update has ended, so that the mapping says 41 while the layer stays 40 wide.
    if (Case.OtherSize) Layer->GetMapping()->SetImageWidth(41);
    // Forces a start after the width change, so the kind read below belongs to the mapping as it
    // now stands.
    Layer->MarkForRecalculation();
    EXPECT_EQ(Layer->GetSymmetry()->GetKind(), Case.Expected) << Case.Angle;
    // The statistics count only what is calculated.
    const int64_t Total = int64_t(Fake->Region1.Width()) * Fake->Region1.Height() +
                          int64_t(Fake->Region2.Width()) * Fake->Region2.Height();
    EXPECT_EQ(Layer->GetStatistics().GetTotal(), Total) << Case.Angle;
    if (Case.Expected == syXAxis)
      EXPECT_LT(Total, 40 * 30);
    else
      EXPECT_EQ(Total, 40 * 30);
    // Both alterations are undone, or the next case would fail its conditions for the wrong
    // reason.
    if (Case.Transform) Layer->GetMapping()->GetTransforms()->Delete(0);
    if (Case.OtherSize) Layer->GetMapping()->SetImageWidth(40);
  }
}

TEST_F(LayerEngine, TheStartOptionsFollowTheSlots) {
  MakeLayer();
  // The three sets cover no option, one that rules out rendering and one that asks for
  // thread-local work. CanRender and NeedsLocalThreads must agree with what the engine was given.
  const struct {
    const char* Settings;
    TCalculateOptions Expected;
  } Cases[] = {
      {"", {}},
      {"default:\r\nrender = false\r\n", {coForceSingleThreaded}},
      {"default:\r\nImage param picture\r\nendparam\r\n", {coForceLocalThreads}},
  };
  int32_t Number = 0;
  for (const auto& Case : Cases) {
    const std::string Path =
        WriteFormula("Options" + std::to_string(++Number) + ".kxm", std::string(MandelbrotBody) + Case.Settings);
    Layer->GetFormula()->SelectFormula(Path, "Main");
    ASSERT_FALSE(Layer->GetFormula()->GetHasError()) << Layer->GetFormula()->GetErrorDescription();
    EXPECT_EQ(Layer->GetStatus(), lsComputing);
    EXPECT_EQ(Fake->Options, Case.Expected) << Case.Settings;
    EXPECT_EQ(Layer->CanRender(), !Case.Expected.Contains(coForceSingleThreaded));
    EXPECT_EQ(Layer->NeedsLocalThreads(), Case.Expected.Contains(coForceLocalThreads));
  }
}

TEST_F(LayerEngine, ACompileStopsTheLayerFirstAndRestartsItOnceAfterwards) {
  MakeLayer();
  Fake->Log.clear();
  Changes.clear();
  Layer->GetFormula()->SelectFormula(WriteFormula("Plain.kxm", MandelbrotBody), "Main");
  EXPECT_EQ(Fake->Log, (std::vector<std::string>{"stop", "reset", "start"}));
  EXPECT_EQ(Changes.size(), 1u);
  // The formula's METHOD setting sets the drawing method (one more restart).
  Fake->Log.clear();
  Layer->GetFormula()->SelectFormula(
      WriteFormula("Method.kxm", std::string(MandelbrotBody) + "default:\r\nmethod = multipass\r\n"), "Main");
  EXPECT_EQ(Layer->GetMethod(), FracFormula::fmMultiPass);
  // The new formula and the drawing method it brings share one start.
  EXPECT_EQ(Fake->Count("start"), 1);
  // Neither formula changed the image format, so the transparency has not been looked at so far.
  EXPECT_EQ(Transparencies(), 0);
  // A coloring that writes colours changes the image format: the layer
  // looks at its transparency again.
  Layer->GetOutsideColoring()->SelectFormula(WriteColoring("Direct.kcl", "final:\r\n#color = rgb(1, 0, 0)\r\n"),
                                             "Main");
  EXPECT_EQ(Transparencies(), 1);
  EXPECT_EQ(Layer->GetImageFormat(), lfColor);
  EXPECT_EQ(Layer->GetImage().GetFormat(), lfColor) << "the start takes the format";
}

TEST_F(LayerEngine, AMappingRecalculationCarriesTheMagnificationIntoTheFormula) {
  MakeLayer();
  Fake->Log.clear();
  Layer->GetMapping()->GetMagnification()->SetText("8");
  EXPECT_EQ(Layer->GetFormula()->GetCurrentMagnification()->GetText(), "8");
  // The change passes from the mapping into the formula, yet the two together cause one restart,
  // not one for each slot.
  EXPECT_EQ(Fake->Log, (std::vector<std::string>{"stop", "reset", "start"}));
  // The constants follow at the start.
  EXPECT_EQ(Layer->GetFormula()->GetConstants()->GetMagnification().GetText(), "8");
}

TEST_F(LayerEngine, SolidColourChangesGoToTheLayer) {
  MakeLayer();
  Layer->GetInsideColoring()->GetSolidColor()->SetValue(0xFF123456u);
  Layer->GetOutsideColoring()->GetSolidColor()->SetValue(0xFF654321u);
  Layer->GetMapping()->InsertTransform(Layer->GetMapping()->CreateTransform());
  Layer->GetMapping()->GetTransforms()->GetItem(0)->GetSolidColor()->SetValue(0xFF00FF00u);
  // Senders are compared by identity and order: each of the three slots sends one notice and names
  // itself.
  EXPECT_EQ(Layer->SolidColorSenders,
            (std::vector<TObject*>{Layer->GetInsideColoring(), Layer->GetOutsideColoring(),
                                   Layer->GetMapping()->GetTransforms()->GetItem(0)}));
}

TEST_F(LayerEngine, StoppingAnInterruptedCalculationMakesItResumable) {
  MakeLayer();
  TLayerStatistics& Statistics = Layer->GetStatistics();
  Fake->StopAnswer = true;
  EXPECT_TRUE(Layer->TryStopCalculation());
  EXPECT_EQ(Layer->GetStatus(), lsResumable);
  EXPECT_EQ(Layer->GetRunningCount(), 0);
  EXPECT_FALSE(Layer->IsCalculating());
  EXPECT_TRUE(Layer->IsResumable());
  // The fake delivers nothing here, so this end is the layer's own report of the interruption.
  EXPECT_EQ(Ends, 1);
  // Nothing runs: a second stop asks the engine nothing.
  EXPECT_TRUE(Layer->TryStopCalculation());
  // The count is still 1 because a layer with no running calculation answers true without going to
  // its engine.
  EXPECT_EQ(Fake->Count("stop"), 1);

  Fake->Log.clear();
  Changes.clear();
  Layer->ResumeIfResumable();
  EXPECT_EQ(Fake->Log, std::vector<std::string>{"start"}) << "the kept pieces go on";
  // True marks a resume. The engine must not be reset on this path, as that would throw away the
  // pieces it kept.
  EXPECT_EQ(Starts.back(), true);
  EXPECT_EQ(Layer->GetStatus(), lsComputing);
  EXPECT_EQ(Layer->GetRecalculateState(), lrIdle);
  EXPECT_EQ(Statistics.GetTotal(), 40 * 30);
  EXPECT_EQ(Changes, std::vector<std::string>{}) << "a resume records nothing";

  // A change while resumable starts from scratch.
  Layer->StopCalculation();
  Fake->Log.clear();
  Layer->GetPrecision()->SetValue(1);
  // No stop, since the layer was already stopped, but a reset: the kept pieces belong to the old
  // precision and must not be continued.
  EXPECT_EQ(Fake->Log, (std::vector<std::string>{"reset", "start"}));
  EXPECT_EQ(Starts.back(), false);
  // Only a resumable layer resumes.
  Fake->Finish();
  Fake->Log.clear();
  Layer->ResumeIfResumable();
  EXPECT_TRUE(Fake->Log.empty());
}

TEST_F(LayerEngine, AStopThatFindsEveryPieceDoneWaitsForTheEndNotification) {
  MakeLayer();
  Fake->StopAnswer = false;
  // False means the end is still on its way, so the layer stays computing and keeps its running
  // count until CalculationFinished arrives.
  EXPECT_FALSE(Layer->TryStopCalculation());
  EXPECT_EQ(Layer->GetStatus(), lsComputing);
  EXPECT_EQ(Layer->GetRunningCount(), 1);
  EXPECT_EQ(Ends, 0);

  Fake->DeliverOnStop = true;
  // Unlike TryStopCalculation, this returns only after the end has been handled; otherwise the
  // checks below would race with the delivering thread.
  Layer->StopCalculation();
  EXPECT_EQ(Layer->GetStatus(), lsIdle);
  EXPECT_EQ(Layer->GetRunningCount(), 0);
  EXPECT_FALSE(Layer->IsCalculating());
  EXPECT_EQ(Ends, 1);
  // The end was handled on the thread that delivered it and not made up by the thread that waited.
  EXPECT_NE(EndThread, std::this_thread::get_id());
}

TEST_F(LayerEngine, TheFinishingThreadSeesTheLayerIdleAndMayRestartIt) {
  MakeLayer();
  // The flags start opposite to what is expected, so a handler that is not called fails the test.
  bool SeenByFinisher = true;
  bool SeenByOther = false;
  int32_t CountInHandler = 0;
  OnEnd = [&](TLayerEngine&) {
    SeenByFinisher = Layer->IsCalculating();
    CountInHandler = Layer->GetRunningCount();
    std::thread Other([&] { SeenByOther = Layer->IsCalculating(); });
    // Joining inside the handler also shows that the layer holds no lock here that IsCalculating
    // needs on another thread; such a lock would hang the test.
    Other.join();
    // Stopping from here never waits for itself.
    Layer->StopCalculation();
    // Starts a new calculation while the finished one is still counted. Afterwards the old count
    // is gone and the new one remains, hence the 1 below.
    Layer->StartCalculation();
  };
  Fake->Finish();
  EXPECT_FALSE(SeenByFinisher);
  EXPECT_TRUE(SeenByOther);
  EXPECT_EQ(CountInHandler, 1);
  EXPECT_EQ(Fake->Count("start"), 2);
  EXPECT_EQ(Layer->GetStatus(), lsComputing);
  EXPECT_EQ(Layer->GetRunningCount(), 1);
  EXPECT_TRUE(Layer->IsCalculating());
  // The handler refers to locals of this test, and the layer is still running: stopping it in
  // TearDown reports an end after those locals are gone.
  OnEnd = nullptr;
}

TEST_F(LayerEngine, PrecisionFollowsTheDigitsAndTheSetting) {
  MakeLayer();
  // The precision setting is added to the digits the mapping asks for, so a case is reached by the
  // difference. With a base of 16, for example, 21 digits need 5 and 3 digits need -13.
  const int32_t Base = Layer->GetMapping()->GetPrecisionDigits();
  ASSERT_GT(Base, 0);
  // The pairs sit on the limits: 16 digits fit fpDouble and 17 do not, 20 fit fpExtended and 21 do
  // not. apNever stops at fpExtended even for 40 digits, and apAlways takes fpHuge even for 3.
  const struct {
    int32_t Digits;
    TArbitraryPrecision Setting;
    TFloatPrecision Expected;
  } Cases[] = {
      {16, apUseWhenNecessary, fpDouble}, {17, apUseWhenNecessary, fpExtended},
      {20, apUseWhenNecessary, fpExtended}, {21, apUseWhenNecessary, fpHuge},
      {21, apNever, fpExtended},          {40, apNever, fpExtended},
      {16, apAlways, fpHuge},             {3, apAlways, fpHuge},
      {16, apNever, fpDouble},
  };
  for (const auto& Case : Cases) {
    GetConfigManager()->GetFractal()->ArbitraryPrecision = Case.Setting;
    Layer->GetPrecision()->SetValue(Case.Digits - Base);
    Layer->UpdatePrecision();
    EXPECT_EQ(Layer->GetFloatConfiguration()->GetDigits(), Case.Digits);
    // The digits are checked before this start, the chosen precision after it, when it has also
    // reached the slots.
    Layer->MarkForRecalculation();
    EXPECT_EQ(Layer->GetFloatConfiguration()->GetPrecision(), Case.Expected)
        << Case.Digits << " digits, setting " << int(Case.Setting);
    // The start hands it to the slots.
    EXPECT_EQ(Layer->GetFormula()->GetFloatConfiguration()->GetPrecision(), Case.Expected);
    EXPECT_EQ(Layer->GetMapping()->GetFloatConfiguration()->GetPrecision(), Case.Expected);
  }
}

TEST_F(LayerEngine, RunTimeErrorsAreLookedUpInSlotOrder) {
  MakeLayer();
  EXPECT_EQ(Layer->GetRunTimeError(), reNone);
  // The errors are set from the last slot looked at to the first, so each new one must hide those
  // before it: outside coloring, inside coloring, formula, transformation.
  Layer->GetOutsideColoring()->SetRunTimeError(reOutOfMemory);
  EXPECT_EQ(Layer->GetRunTimeError(), reOutOfMemory);
  Layer->GetInsideColoring()->SetRunTimeError(reStackOverflow);
  EXPECT_EQ(Layer->GetRunTimeError(), reStackOverflow);
  Layer->GetFormula()->SetRunTimeError(reStorageExceeded);
  EXPECT_EQ(Layer->GetRunTimeError(), reStorageExceeded);
  Layer->GetMapping()->InsertTransform(Layer->GetMapping()->CreateTransform());
  Layer->GetMapping()->GetTransforms()->GetItem(0)->SetRunTimeError(reArrayIndexOutOfBounds);
  EXPECT_EQ(Layer->GetRunTimeError(), reArrayIndexOutOfBounds);
}

TEST_F(LayerEngine, AComputeTakesTheDrawingMethodAndTheAntiAliasingSettings) {
  MakeLayer();
  Layer->GetAntiAliasing()->SetDepth(3);
  Layer->GetAntiAliasing()->SetThreshold(0.25);
  for (const FracFormula::TMethod Method : {FracFormula::fmGuessing, FracFormula::fmMultiPass, FracFormula::fmLinear}) {
    Layer->GetDrawingMethod()->SetValue(Method);
    // The compute is asked for directly and owned by the test; the fake engine does not create one
    // of its own.
    std::unique_ptr<TCompute> Compute = Layer->CreateCompute();
    EXPECT_EQ(Compute->GetMethod(), Method);
    EXPECT_EQ(Compute->GetSettings()->GetDepth(), 3);
    // An exact comparison is sound because 0.25 has an exact binary form.
    EXPECT_EQ(Compute->GetSettings()->GetThreshold(), 0.25);
    EXPECT_EQ(Compute->GetImage(), &Layer->GetImage());
    EXPECT_EQ(Compute->GetFormula(), Layer->GetFormula());
  }
}

TEST_F(LayerEngine, CroppingTakesTheImagesNewSize) {
  MakeLayer(40, 30);
  Fake->Finish();
  // This is the top left corner of the crop below, so the pixel must turn up at 0,0. The new size
  // is 30 - 10 by 25 - 5, which is 20 by 20.
  Layer->GetImage().SetPixelIndex(10, 5, 0.5);
  const uint16_t Marked = Layer->GetImage().GetPixelIndex(10, 5);
  // A clearing start caused by the crop would wipe out the marked pixel before it is checked.
  Layer->SetClearOnStart(false);
  Layer->CropImage(Rect(10, 5, 30, 25));
  EXPECT_EQ(Layer->GetWidth(), 20);
  EXPECT_EQ(Layer->GetHeight(), 20);
  EXPECT_EQ(Layer->GetImage().GetPixelIndex(0, 0), Marked);
  EXPECT_EQ(Layer->GetMapping()->GetImageWidth(), 20);
}

// ------------------------------------------------------------ resume record

TEST_F(LayerEngine, TheResumeRecordCarriesStatusStatisticsAndEngine) {
  MakeLayer();
  Layer->TryStopCalculation();
  ASSERT_EQ(Layer->GetStatus(), lsResumable);
  TMemoryStream Stream;
  Layer->SaveResumeState(Stream);
  const auto& Bytes = Stream.GetBytes();
  // In order: version, status byte, a 32-bit field that is 0 here, the statistics, and the fake
  // engine's marker.
  ASSERT_EQ(Bytes.size(), 4u + 1u + 4u + LayerStatisticsRecordSize + 4u);
  // Built byte by byte, lowest first, so the layout is checked whatever the machine's byte order:
  // 256 is stored as 0, 1, 0, 0.
  EXPECT_EQ(Bytes[0] | Bytes[1] << 8 | Bytes[2] << 16 | Bytes[3] << 24, 256);
  EXPECT_EQ(Bytes[4], lsResumable);
  EXPECT_EQ(Bytes[5] | Bytes[6] | Bytes[7] | Bytes[8], 0);

  // A fresh layer, still calculating, stops and resumes from it.
  auto Other = NewLayer(40, 30);
  TFakeEngine* OtherFake = LastFake;
  OtherFake->Log.clear();
  Starts.clear();
  Stream.SetPosition(0);
  Other->LoadResumeState(Stream);
  EXPECT_EQ(Stream.GetPosition(), Stream.GetSize());
  // The running layer is stopped before its engine takes the record. No reset follows the load, as
  // it would discard the pieces just read.
  EXPECT_EQ(OtherFake->Log, (std::vector<std::string>{"stop", "load", "start"}));
  EXPECT_EQ(Starts, std::vector<bool>{true});
  EXPECT_EQ(Other->GetStatus(), lsComputing);
  EXPECT_EQ(Other->GetStatistics().GetTotal(), 40 * 30);

  // A finished layer's record loads without a start.
  OtherFake->Finish();
  TMemoryStream Finished;
  Other->SaveResumeState(Finished);
  OtherFake->Log.clear();
  ChangeFlags.clear();
  Finished.SetPosition(0);
  Other->LoadResumeState(Finished);
  // The layer was idle and the record is finished, so there is nothing to stop and nothing to
  // start.
  EXPECT_EQ(OtherFake->Log, std::vector<std::string>{"load"});
  EXPECT_EQ(Other->GetStatus(), lsIdle);
  EXPECT_EQ(ChangeFlags, std::vector<int32_t>{LayerChangeNew});
}

TEST_F(LayerEngine, ANewerResumeRecordIsRefusedWithNothingApplied) {
  MakeLayer();
  Layer->TryStopCalculation();
  TMemoryStream Stream;
  // One above the 256 that a layer writes. The status and the zero after it are valid, so the
  // version alone is what gets refused.
  Stream.WriteValue<int32_t>(257);
  Stream.WriteValue<uint8_t>(lsIdle);
  Stream.WriteValue<int32_t>(0);
  Stream.SetPosition(0);
  Fake->Log.clear();
  try {
    Layer->LoadResumeState(Stream);
    FAIL() << "no error";
  } catch (const ELayerError& E) {
    EXPECT_STREQ(E.what(), "Unsupported resume state");
  }
  EXPECT_EQ(Layer->GetStatus(), lsResumable);
  EXPECT_EQ(Layer->GetRecalculateState(), lrIdle);
  // The version is checked before the engine sees the stream; an engine that had loaded would no
  // longer match the layer's state.
  EXPECT_TRUE(Fake->Log.empty());
  EXPECT_EQ(Layer->GetUpdateCount(), 0);
}

TEST_F(LayerEngine, AnOlderResumeRecordIsSkippedAndVersionTwoRecalculates) {
  MakeLayer();
  for (const int32_t Version : {2, 255, 1}) {
    // Each round needs a running calculation to finish. Version 2 leaves one behind by itself; the
    // other branch starts one at its end.
    Fake->Finish();
    TMemoryStream Stream;
    Stream.WriteValue<int32_t>(Version);
    // The filler only has to have the right length, since an older record is passed over by size
    // and not interpreted.
    const std::vector<uint8_t> Body(LayerOldResumeSize, 0xAB);
    Stream.WriteBuffer(Body.data(), Body.size());
    // Stands for whatever follows the record in a stream. The position check below fails if the
    // layer reads into it.
    Stream.WriteValue<int32_t>(12345);
    Stream.SetPosition(0);
    Fake->Log.clear();
    Starts.clear();
    Layer->LoadResumeState(Stream);
    EXPECT_EQ(Stream.GetPosition(), 4 + LayerOldResumeSize) << Version;
    if (Version == 2) {
      EXPECT_EQ(Fake->Log, (std::vector<std::string>{"reset", "start"}));
      EXPECT_EQ(Starts, std::vector<bool>{false});
      EXPECT_EQ(Layer->GetStatus(), lsComputing);
    } else {
      EXPECT_TRUE(Fake->Log.empty()) << Version;
      EXPECT_EQ(Layer->GetStatus(), lsIdle);
      Layer->MarkForRecalculation();
    }
  }
}

TEST_F(LayerEngine, ABadResumeRecordChangesNothing) {
  MakeLayer();
  Layer->TryStopCalculation();
  TMemoryStream Good;
  Layer->SaveResumeState(Good);
  // Byte 4 is the status. The marker's bytes are ED 5E 00 00, so flipping 0x40 in the last one
  // reads as 0x40005EED; dropping two bytes cuts the marker in half. Cutting to 20 leaves 11 bytes
  // after the 9 before the statistics, and the older record has version 2 with 3 bytes of body.
  const struct {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Spoil;
  } Cases[] = {
      {"running status", [](std::vector<uint8_t>& B) { B[4] = lsComputing; }},
      {"unknown status", [](std::vector<uint8_t>& B) { B[4] = 7; }},
      {"engine record", [](std::vector<uint8_t>& B) { B[B.size() - 1] ^= 0x40; }},
      {"short", [](std::vector<uint8_t>& B) { B.resize(B.size() - 2); }},
      {"short statistics", [](std::vector<uint8_t>& B) { B.resize(20); }},
      {"short older record", [](std::vector<uint8_t>& B) { B = {2, 0, 0, 0, 1, 2, 3}; }},
  };
  for (const auto& Case : Cases) {
    // A fresh copy for each case, so the damage does not add up.
    std::vector<uint8_t> Bytes = Good.GetBytes();
    Case.Spoil(Bytes);
    // Totals the record does not hold, to see whether its statistics came in.
    Layer->GetStatistics().Reset(777, 10);
    TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), Bytes.size());
    Stream.SetPosition(0);
    Fake->Log.clear();
    // The type is left open, as a short stream, a bad status and a refused engine record fail in
    // different places.
    EXPECT_ANY_THROW(Layer->LoadResumeState(Stream)) << Case.Name;
    EXPECT_EQ(Layer->GetStatus(), lsResumable) << Case.Name;
    // The statistics come before the engine's part in the stream, so they have to be held back
    // until the engine has accepted its part.
    EXPECT_EQ(Layer->GetStatistics().GetTotal(), 777) << Case.Name;
    EXPECT_EQ(Fake->Count("start"), 0) << Case.Name;
    EXPECT_EQ(Layer->GetUpdateCount(), 0) << Case.Name;
  }
}

TEST_F(LayerEngine, DestroyingARunningLayerStopsItFirst) {
  MakeLayer();
  auto Other = NewLayer(16, 16);
  TFakeEngine* OtherFake = LastFake;
  OtherFake->DeliverOnStop = true;
  // With the answer false the layer cannot settle the stop itself; its destructor has to wait for
  // the notification from the delivering thread.
  OtherFake->StopAnswer = false;
  const int32_t EndsBefore = Ends;
  Other.reset();
  // Checked right after the reset without further waiting: the end was handled before the layer
  // was gone. The fixture's first layer is still running and adds no end.
  EXPECT_EQ(Ends, EndsBefore + 1);
}

}  // namespace
