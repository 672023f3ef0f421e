// Deep zooms through the whole path: parameter text -> document -> the
// document's own threaded calculation -> layer image. A view rendered by
// perturbation must give every pixel the iteration count that the same view
// gives when it is iterated in full precision.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracTimer.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "general/GenSetup.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/support/WaitTestSupport.h"

namespace {

// A failure guard only: the wait ends as soon as the calculation is done.
constexpr auto Patience = std::chrono::seconds(300);

constexpr int32_t Width = 64;
constexpr int32_t Height = 48;
constexpr int32_t MaxIterations = 1000;

// What a render leaves: the layer's index image (gradient positions and the
// special inside index), whether it ran by perturbation and in which
// precision of deltas.
struct TRender {
  std::vector<uint16_t> Indexes;
  bool Perturbed = false;
  TFloatPrecision Deltas = fpDouble;
  // Pixels iterated in full precision as new reference points.
  int64_t References = 0;
};

class DeepZoom : public TSlotFixture {
protected:
  DeepZoom() : TSlotFixture("com.korvexalinth.deepzoom/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    GetConfigManager()->GetFractal()->ArbitraryPrecision = apUseWhenNecessary;
    Write("Deep.kxm", MakeEntryHeader("Builtin", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n" +
                          // z^2 + c in formula code, with its perturbation step.
                          MakeEntryHeader("Code", "", ekEntry) +
                          "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n"
                          "perturbinit:\r\n#dz = 0\r\nperturbloop:\r\n#dz = (2 * z + #dz) * #dz + #dpixel\r\n}\r\n");
    // One gradient position per count below 1024 and no per-iteration code,
    // so that the built-in loop keeps its series.
    Write("Count.kcl", MakeEntryHeader("Count", "", ekEntry) + "final:\r\n#index = #numiter / 1024\r\n}\r\n");
  }
  void TearDown() override {
    GetConfigManager()->GetFractal()->EnablePerturbation = true;
    GetConfigManager()->GetFractal()->EnableSeriesApproximation = true;
    TSlotFixture::TearDown();
  }

  TRender Render(const std::string& Entry, const std::string& Magnification, bool Perturbation, bool Series) {
    GetConfigManager()->GetFractal()->EnablePerturbation = Perturbation;
    GetConfigManager()->GetFractal()->EnableSeriesApproximation = Series;
    // Just off c = i, whose orbit is preperiodic: the counts vary across
    // the view.
    const std::string Text =
        MakeEntryHeader("Deep", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
        " height=" + std::to_string(Height) + " layers=1\r\n"
        // Twenty digits beyond those that tell the pixels apart: with fewer,
        // the rounding of the full-precision orbits themselves grows to
        // percents of z over the hundreds of iterations near the escape,
        // and the reference orbits and the exact pixels disagree by that.
        "layer:\r\n  caption=\"Deep\" method=linear precision=20\r\n"
        "mapping:\r\n  center=" + Centre(Magnification) + " magn=" + Magnification + "\r\n"
        "formula:\r\n  filename=\"Deep.kxm\" entry=\"" + Entry + "\" maxiter=" + std::to_string(MaxIterations) +
        " p_bailout=4\r\n"
        "inside:\r\n  transfer=0\r\n"
        "outside:\r\n  filename=\"Count.kcl\" entry=\"Count\" transfer=1\r\n"
        "gradient:\r\n  smooth=no index=0 color=0 index=399 color=16777215\r\n"
        "opacity:\r\n  smooth=no index=0 opacity=255\r\n}\r\n";
    auto Document = MakeFractal<TRecordingFractal>();
    Document->SetConcurrency(ccMultiThreaded);
    auto Reader = TParReader::CreateFromText(Text);
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
    EXPECT_NE(Layer, nullptr);
    TRender Result;
    if (Layer == nullptr) return Result;
    int64_t Done = 0, Total = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
          TStatisticsEnumerator Statistics(Done, Total);
          Document->GetLayers().Enumerate(Statistics);
          return Total > 0 && Done == Total && !Document->IsCalculating() && Layer->GetStatus() == lsIdle;
        },
        Patience))
        << Done << " of " << Total;
    TFormula* Formula = Layer->GetFormula();
    EXPECT_FALSE(Formula->GetHasError()) << Formula->GetErrorDescription();
    Result.Perturbed = Formula->UsesPerturbation();
    Result.Deltas = Formula->GetPerturbationConfiguration()->GetPrecision();
    Result.References = Formula->GetReferencesMade();
    const TLayerImage& Image = Layer->GetImage();
    EXPECT_EQ(Image.GetWidth(), Width);
    EXPECT_EQ(Image.GetHeight(), Height);
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Result.Indexes.push_back(Image.GetPixelIndex(X, Y));
    return Result;
  }

  // i + (5.3 + 2.7i) pixels, for a magnification of 4e<Exponent>: the view
  // is 4 / magnification wide, a pixel 1 / (16 x 4e<Exponent>) =
  // 0.015625 / 10^Exponent.
  static std::string Centre(const std::string& Magnification) {
    const std::string Zeros(static_cast<size_t>(std::stoi(Magnification.substr(Magnification.find('e') + 1))), '0');
    return "0." + Zeros + "0828125/1." + Zeros + "0421875";
  }
};

// The gradient position of a count, as the image stores it (the inside
// index for the maximum).
std::string DescribeIndex(uint16_t Index) {
  return Index == InsideColorIndex ? "inside" : "count ~" + std::to_string((Index * 1024 + 25600) / 51200);
}

}  // namespace

TEST_F(DeepZoom, PerturbationGivesTheCountsOfFullPrecision) {
  struct TCase {
    const char* Magnification;  // 4 / width
    const char* Entry;
    bool Series;
    TFloatPrecision Deltas;
  };
  // Deltas are doubles below a magnification of 1e300 and extended numbers
  // beyond. The formula in code has no series (series on and off take the
  // same path).
  const TCase Cases[] = {
      {"4e30", "Builtin", true, fpDouble},    {"4e30", "Builtin", false, fpDouble},
      {"4e100", "Builtin", true, fpDouble},   {"4e100", "Builtin", false, fpDouble},
      {"4e300", "Builtin", true, fpExtended}, {"4e300", "Builtin", false, fpExtended},
      {"4e30", "Code", true, fpDouble},       {"4e100", "Code", false, fpDouble},
      {"4e300", "Code", false, fpExtended},
  };
  // The full-precision view of each depth and formula, rendered once.
  std::map<std::pair<std::string, std::string>, TRender> Exact;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string("width 4/") + Case.Magnification + ", " + Case.Entry +
                 (Case.Series ? ", series on" : ", series off"));
    TRender& Reference = Exact[{Case.Magnification, Case.Entry}];
    if (Reference.Indexes.empty()) {
      Reference = Render(Case.Entry, Case.Magnification, false, Case.Series);
      ASSERT_FALSE(Reference.Perturbed);
    }
    const TRender Perturbed = Render(Case.Entry, Case.Magnification, true, Case.Series);
    ASSERT_TRUE(Perturbed.Perturbed);
    EXPECT_EQ(Perturbed.Deltas, Case.Deltas);
    ASSERT_EQ(Perturbed.Indexes.size(), Reference.Indexes.size());

    int32_t Wrong = 0;
    std::map<uint16_t, int32_t> Counts;
    for (size_t I = 0; I < Reference.Indexes.size(); ++I) {
      const uint16_t Want = Reference.Indexes[I], Got = Perturbed.Indexes[I];
      ++Counts[Want];
      if (Got != Want && ++Wrong <= 3)
        ADD_FAILURE() << "pixel " << I % Width << "," << I / Width << ": " << DescribeIndex(Got) << " instead of "
                      << DescribeIndex(Want);
    }
    EXPECT_EQ(Wrong, 0) << "of " << Reference.Indexes.size();
    // The view is worth comparing: its pixels escape after many counts.
    EXPECT_GE(Counts.size(), 3u);
  }
}

// Near c = i the pixels follow the reference's repelling cycle -i, -1 + i
// for hundreds of iterations, closer to it than a double can tell. With
// periodicity checking on (the default), the formula code's perturbation
// must not take that for a cycle and end such pixels inside: they are to be
// served by the reference orbits, not iterated again in full precision, and
// still give the counts of full precision.
TEST_F(DeepZoom, PixelsShadowingACycleArePerturbedNotRedone) {
  const TRender Exact = Render("Code", "4e100", false, false);
  ASSERT_FALSE(Exact.Perturbed);
  const TRender Builtin = Render("Builtin", "4e100", true, false);
  const TRender Code = Render("Code", "4e100", true, false);
  ASSERT_TRUE(Builtin.Perturbed);
  ASSERT_TRUE(Code.Perturbed);
  ASSERT_EQ(Code.Indexes.size(), Exact.Indexes.size());
  int32_t Wrong = 0, Inside = 0;
  for (size_t I = 0; I < Exact.Indexes.size(); ++I) {
    if (Exact.Indexes[I] == InsideColorIndex) ++Inside;
    if (Code.Indexes[I] != Exact.Indexes[I] && ++Wrong <= 3)
      ADD_FAILURE() << "pixel " << I % Width << "," << I / Width << ": " << DescribeIndex(Code.Indexes[I])
                    << " instead of " << DescribeIndex(Exact.Indexes[I]);
  }
  EXPECT_EQ(Wrong, 0);
  // Most pixels escape (the view is worth it), after the cycle.
  EXPECT_LT(Inside, Width * Height / 2);
  // A few references per calculation thread, as the built-in formula needs;
  // thousands when the pixels near the cycle are ended falsely.
  EXPECT_LT(Code.References, Width * Height / 10) << "the built-in formula made " << Builtin.References;
}
