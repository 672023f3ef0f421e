// Deep zooms through the whole path: parameter text -> document -> the
// document's own threaded calculation -> layer image. A view rendered by
// perturbation must give every pixel the iteration count that the same view
// gives when it is iterated in full precision.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompGeneralVars.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracTimer.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFormula.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/fractal/MandelbrotMpfrTestSupport.h"
#include "tests/general/HugeMpfr.h"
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
  // The layer's precision in decimal digits, and those its reference orbits
  // were raised to.
  int32_t Digits = 0;
  int32_t ReferenceDigits = 0;
};

// A view of the deep-zoom entries: the mapping's center and magnification,
// the image size, the iteration limit and the layer's precision key (empty:
// left out, the automatic precision).
struct TView {
  std::string Centre;
  std::string Magnification;
  int32_t Width = 64;
  int32_t Height = 48;
  int32_t MaxIterations = 1000;
  // Twenty digits beyond those that tell the pixels apart: with fewer,
  // the rounding of the full-precision orbits themselves grows to
  // percents of z over the hundreds of iterations near the escape,
  // and the reference orbits and the exact pixels disagree by that.
  std::string Precision = "20";
  // The bits of the MPFR counts beyond those of the pixel spacing; 0: as
  // many again (a view on a repelling cycle whose exact pixel never
  // escapes).
  int32_t ExactBits = 0;
  // The outside coloring's index is the count divided by this (1024 or
  // 8192), 51200 positions a turn of the gradient.
  int32_t CountDivisor = 1024;
  // The bound of |z|^2 (the built-in formula's parameter; the formula code
  // has it written in: Code 4, Code16 16).
  int32_t Bailout = 4;
};

// log10 of a magnification text "<mantissa>e<exponent>", also beyond the
// range of doubles.
double Log10Of(const std::string& Magnification) {
  const size_t E = Magnification.find_first_of("eE");
  const double Mantissa = std::stod(Magnification.substr(0, E));
  return std::log10(Mantissa) + (E == std::string::npos ? 0 : std::stod(Magnification.substr(E + 1)));
}

// The count of z := z^2 + c from z = 0 as the calculation counts it: the
// first n whose |z_n|^2 exceeds the view's bailout, or MaxIterations. In twice
// the bits of the pixel spacing and 256 more: near a repelling cycle a
// rounding grows as the pixel's distance from the cycle grows, and the
// count is right while the rounding stays far below that distance.
int32_t MpfrCount(const THugeFloatBase& Re, const THugeFloatBase& Im, const TView& View) {
  const double SpacingBits = 3.33 * (Log10Of(View.Magnification) + 3);
  const mpfr_prec_t Bits =
      static_cast<mpfr_prec_t>(SpacingBits + (View.ExactBits > 0 ? View.ExactBits : SpacingBits)) + 256;
  THugeMpfr ExactRe(Re), ExactIm(Im);
  mpfr_t CRe, CIm, ZRe, ZIm, T, U;
  for (mpfr_ptr V : {CRe, CIm, ZRe, ZIm, T, U}) mpfr_init2(V, Bits);
  mpfr_set(CRe, ExactRe, MPFR_RNDN);
  mpfr_set(CIm, ExactIm, MPFR_RNDN);
  mpfr_set_zero(ZRe, 1);
  mpfr_set_zero(ZIm, 1);
  int32_t Count = 0;
  while (Count < View.MaxIterations) {
    MpfrMandelbrotStep(ZRe, ZIm, CRe, CIm, T, U);
    ++Count;
    if (mpfr_cmp_ui(T, static_cast<unsigned long>(View.Bailout)) > 0) break;
  }
  for (mpfr_ptr V : {CRe, CIm, ZRe, ZIm, T, U}) mpfr_clear(V);
  return Count;
}

// The gradient position of a count, as the image stores it (the inside
// index for the maximum).
std::string DescribeIndex(uint16_t Index) {
  return Index == InsideColorIndex ? "inside" : "count ~" + std::to_string((Index * 1024 + 25600) / 51200);
}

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
                          "perturbinit:\r\n#dz = 0\r\nperturbloop:\r\n#dz = (2 * z + #dz) * #dz + #dpixel\r\n}\r\n" +
                          // The same with the bailout of 16.
                          MakeEntryHeader("Code16", "", ekEntry) +
                          "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 16\r\n"
                          "perturbinit:\r\n#dz = 0\r\nperturbloop:\r\n#dz = (2 * z + #dz) * #dz + #dpixel\r\n}\r\n");
    // One gradient position per count below 1024 and no per-iteration code,
    // so that the built-in loop keeps its series.
    Write("Count.kcl", MakeEntryHeader("Count", "", ekEntry) + "final:\r\n#index = #numiter / 1024\r\n}\r\n" +
                           // Counts up to 8191, 6.25 positions apart.
                           MakeEntryHeader("Count8192", "", ekEntry) + "final:\r\n#index = #numiter / 8192\r\n}\r\n");
  }
  void TearDown() override {
    GetConfigManager()->GetFractal()->EnablePerturbation = true;
    GetConfigManager()->GetFractal()->EnableSeriesApproximation = true;
    TSlotFixture::TearDown();
  }

  TRender Render(const std::string& Entry, const std::string& Magnification, bool Perturbation, bool Series) {
    TView View;
    View.Centre = Centre(Magnification);
    View.Magnification = Magnification;
    return Render(Entry, View, Perturbation, Series);
  }

  // The view, and with Exact the count of every pixel in MPFR at the
  // position the document gives it (the calculation's own mapper).
  TRender Render(const std::string& Entry, const TView& View, bool Perturbation, bool Series,
                 std::vector<int32_t>* Exact = nullptr) {
    GetConfigManager()->GetFractal()->EnablePerturbation = Perturbation;
    GetConfigManager()->GetFractal()->EnableSeriesApproximation = Series;
    auto Document = MakeFractal<TRecordingFractal>();
    Document->SetConcurrency(ccMultiThreaded);
    auto Reader = TParReader::CreateFromText(Text(Entry, View));
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    return Rendered(*Document, View, Exact);
  }

  static std::string Text(const std::string& Entry, const TView& View) {
    return MakeEntryHeader("Deep", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(View.Width) +
        " height=" + std::to_string(View.Height) + " layers=1\r\n"
        "layer:\r\n  caption=\"Deep\" method=linear" + (View.Precision.empty() ? "" : " precision=" + View.Precision) +
        "\r\n"
        "mapping:\r\n  center=" + View.Centre + " magn=" + View.Magnification + "\r\n"
        "formula:\r\n  filename=\"Deep.kxm\" entry=\"" + Entry + "\" maxiter=" + std::to_string(View.MaxIterations) +
        " p_bailout=" + std::to_string(View.Bailout) + "\r\n"
        "inside:\r\n  transfer=0\r\n"
        "outside:\r\n  filename=\"Count.kcl\" entry=\"Count" + (View.CountDivisor == 1024 ? "" : "8192") +
        "\" transfer=1\r\n"
        "gradient:\r\n  smooth=no index=0 color=0 index=399 color=16777215\r\n"
        "opacity:\r\n  smooth=no index=0 opacity=255\r\n}\r\n";
  }

  // What the document's one layer shows once its calculation has ended.
  TRender Rendered(TCustomFractal& Document, const TView& View, std::vector<int32_t>* Exact = nullptr) {
    auto* Layer = dynamic_cast<TLayer*>(Document.GetItems().GetItem(0));
    EXPECT_NE(Layer, nullptr);
    TRender Result;
    if (Layer == nullptr) return Result;
    int64_t Done = 0, Total = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
          TStatisticsEnumerator Statistics(Done, Total);
          Document.GetLayers().Enumerate(Statistics);
          return Total > 0 && Done == Total && !Document.IsCalculating() && Layer->GetStatus() == lsIdle &&
                 Layer->GetRecalculateState() == lrIdle;
        },
        Patience))
        << Done << " of " << Total;
    TFormula* Formula = Layer->GetFormula();
    EXPECT_FALSE(Formula->GetHasError()) << Formula->GetErrorDescription();
    Result.Perturbed = Formula->UsesPerturbation();
    Result.Deltas = Formula->GetPerturbationConfiguration()->GetPrecision();
    Result.References = Formula->GetReferencesMade();
    Result.Digits = Layer->GetFloatConfiguration()->GetDigits();
    Result.ReferenceDigits = Formula->GetReferenceDigits();
    const TLayerImage& Image = Layer->GetImage();
    EXPECT_EQ(Image.GetWidth(), View.Width);
    EXPECT_EQ(Image.GetHeight(), View.Height);
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Result.Indexes.push_back(Image.GetPixelIndex(X, Y));
    if (Exact != nullptr) ExactCounts(*Layer, View, *Exact);
    return Result;
  }

  // Each pixel's count in MPFR at the exact position that the layer's mapper
  // gives it; counts already known for a position are taken again.
  void ExactCounts(TLayer& Layer, const TView& View, std::vector<int32_t>& Counts) {
    Counts.clear();
    auto* Mapper = dynamic_cast<THugeMapper*>(Layer.GetMapping()->GetMapper());
    ASSERT_NE(Mapper, nullptr) << "the view is one of arbitrary precision";
    std::unique_ptr<TCommonFractalVars, void (*)(TCommonFractalVars*)> Vars(
        CreateFractalVars(Layer.GetFloatConfiguration()), &DestroyFractalVars);
    auto* Huge = reinterpret_cast<THugeFractalVars*>(Vars.get());
    for (int32_t Y = 0; Y < View.Height; ++Y) {
      for (int32_t X = 0; X < View.Width; ++X) {
        Huge->HugeScreenPixel[0]->SetExtended(X);
        Huge->HugeScreenPixel[1]->SetExtended(Y);
        Mapper->Map(Vars.get());
        const std::string Key = Huge->HugePixel[0]->GetHexText() + "/" + Huge->HugePixel[1]->GetHexText();
        auto Known = FMpfrCounts.find(Key);
        if (Known == FMpfrCounts.end())
          Known = FMpfrCounts.emplace(Key, MpfrCount(*Huge->HugePixel[0], *Huge->HugePixel[1], View)).first;
        Counts.push_back(Known->second);
      }
    }
  }

  // The pixels whose count differs from the exact one (the first few
  // reported); Fewer: what the entry counts less than the built-in formula.
  static int32_t WrongCounts(const TRender& Got, const std::vector<int32_t>& Exact, const TView& View,
                             int32_t Fewer = 0) {
    EXPECT_EQ(Got.Indexes.size(), Exact.size());
    int32_t Wrong = 0;
    for (size_t I = 0; I < std::min(Exact.size(), Got.Indexes.size()); ++I) {
      const bool Inside = Exact[I] == View.MaxIterations;
      const uint16_t Index = Got.Indexes[I];
      // The count of the index: exact with 1024, to the nearest with 8192.
      const int32_t Count = Index == InsideColorIndex ? View.MaxIterations
                                                      : static_cast<int32_t>(std::lround(Index * View.CountDivisor / 51200.0));
      const bool Right = View.CountDivisor == 1024 ? Index == (Inside ? InsideColorIndex : (Exact[I] - Fewer) * 50)
                                                   : Count == (Inside ? View.MaxIterations : Exact[I] - Fewer);
      if (!Right && ++Wrong <= 3)
        ADD_FAILURE() << "pixel " << I % View.Width << "," << I / View.Width << ": count " << Count << " instead of "
                      << Exact[I] - (Inside ? 0 : Fewer) << " (" << Got.Digits << " digits, references in "
                      << Got.ReferenceDigits << ")";
    }
    return Wrong;
  }

  std::map<std::string, int32_t> FMpfrCounts;

  // i + (5.3 + 2.7i) pixels, for a magnification of 4e<Exponent>: the view
  // is 4 / magnification wide, a pixel 1 / (16 x 4e<Exponent>) =
  // 0.015625 / 10^Exponent.
  static std::string Centre(const std::string& Magnification) {
    const std::string Zeros(static_cast<size_t>(std::stoi(Magnification.substr(Magnification.find('e') + 1))), '0');
    return "0." + Zeros + "0828125/1." + Zeros + "0421875";
  }
};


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

// The precision left unset, as a new view has it: the digits follow the
// magnification, and every perturbation route gives the counts of MPFR at
// the document's own pixel positions. The view is centred on c = i, whose
// orbit 0, i, -1 + i, -i, -1 + i, ... is a repelling cycle of Gaussian
// integers: the centre pixel never escapes (iterated in full precision its
// arithmetic is exact), its neighbours follow the cycle for a long time and
// escape after many counts. A pixel perturbed against a reference point
// takes on the reference's roundings, which grow along the cycle as fast as
// the neighbours' distances from it.
TEST_F(DeepZoom, AutomaticPrecisionGivesTheCountsOfMpfr) {
  struct TRoute {
    const char* Entry;
    bool Series;
  };
  const TRoute Routes[] = {{"Builtin", true}, {"Builtin", false}, {"Code", false}};
  for (const char* Magnification : {"4e30", "4e100", "4e300"}) {
    TView View;
    View.Centre = "0/1";
    View.Magnification = Magnification;
    View.Width = 32;
    View.Height = 24;
    View.Precision.clear();
    for (const TRoute& Route : Routes) {
      SCOPED_TRACE(std::string("width 4/") + Magnification + ", " + Route.Entry +
                   (Route.Series ? ", series on" : ", series off"));
      std::vector<int32_t> Exact;
      const TRender Got = Render(Route.Entry, View, true, Route.Series, &Exact);
      ASSERT_TRUE(Got.Perturbed);
      ASSERT_EQ(Got.Indexes.size(), Exact.size());
      // The formula code counts the iterations whose z stayed within the
      // bailout: one fewer than the built-in formula, which counts the
      // escaping one too.
      const int32_t Fewer = std::string(Route.Entry) == "Code" ? 1 : 0;
      EXPECT_EQ(WrongCounts(Got, Exact, View, Fewer), 0) << "of " << Exact.size();
      std::map<int32_t, int32_t> Counts;
      for (const int32_t Count : Exact) ++Counts[Count];
      // The centre never escapes, the rest escape after many counts.
      EXPECT_EQ(Exact[static_cast<size_t>(View.Height / 2 * View.Width + View.Width / 2)], View.MaxIterations);
      EXPECT_GE(Counts.size(), 4u);
    }
  }
}

// The document's own zoom across a magnification of 1e300, in and out
// again: the deltas turn extended beyond it and double below it, and every
// view gives the counts of MPFR.
TEST_F(DeepZoom, TheDeltasFollowTheDocumentsZoomAcrossAMagnificationOf1e300) {
  TView View;
  View.Centre = "0/1";
  View.Magnification = "6e299";
  View.Width = 16;
  View.Height = 12;
  View.Precision.clear();
  auto Document = MakePersistentFractal<TInteractiveFractal>();
  Document->SetConcurrency(ccMultiThreaded);
  auto Reader = TParReader::CreateFromText(Text("Builtin", View));
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  struct TStep {
    double Factor;
    const char* Magnification;
    TFloatPrecision Deltas;
  };
  const TStep Steps[] = {{1, "6e299", fpDouble}, {4, "2.4e300", fpExtended}, {0.25, "6e299", fpDouble}};
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(std::string("magnification ") + Step.Magnification);
    // About the centre pixel, which stays where it is.
    if (Step.Factor != 1) Document->ZoomBy(View.Width / 2, View.Height / 2, true, true, false, Step.Factor);
    View.Magnification = Step.Magnification;
    std::vector<int32_t> Exact;
    const TRender Got = Rendered(*Document, View, &Exact);
    auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
    ASSERT_NE(Layer, nullptr);
    EXPECT_NEAR(static_cast<double>(Layer->GetMapping()->GetMagnification()->GetValue()), std::stod(Step.Magnification),
                1e290);
    ASSERT_TRUE(Got.Perturbed);
    EXPECT_EQ(Got.Deltas, Step.Deltas);
    EXPECT_EQ(WrongCounts(Got, Exact, View), 0) << "of " << Exact.size();
  }
}

// Deeper than doubles and their series reach: views of 4 x 3 pixels just
// right of the tip of the set, c = -2, whose orbit 0, -2, 2, 2, ... ends on
// a repelling fixed point that quadruples the pixels' distances from it at
// each iteration, so that they escape after about log4 of the
// magnification iterations. Off the real axis, which the set covers, and
// inside |c| < 2: every pixel escapes, after more iterations than the
// series skips. The bailout is 16: the fixed point 2 lies on the circle of
// 4, where a z of the pixel and one of its reference rounded to extended
// numbers could fall on either side. The series must skip iterations there
// too (its terms leave the range of extended numbers unless scaled).
TEST_F(DeepZoom, ViewsFarBeyondDoublesGiveTheCountsOfMpfr) {
  struct TCase {
    int32_t Exponent;  // a width of 1e-<Exponent>
    int32_t MaxIterations;
    const char* Entry;
    bool Series;
  };
  const TCase Cases[] = {
      {1000, 2000, "Builtin", true},
      {1000, 2000, "Code16", false},
      {3900, 7000, "Builtin", true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE("width 1e-" + std::to_string(Case.Exponent) + ", " + Case.Entry);
    const std::string Zeros = std::to_string(Case.Exponent + 1);
    TView View;
    // -2 + 2.5 pixels of 2.5e-<Exponent + 1>, half a pixel above the axis.
    View.Centre = "-1." + std::string(static_cast<size_t>(Case.Exponent), '9') + "375/1.25e-" + Zeros;
    View.Magnification = "4e" + std::to_string(Case.Exponent);
    View.Width = 4;
    View.Height = 3;
    View.MaxIterations = Case.MaxIterations;
    View.Precision.clear();
    View.ExactBits = 64;
    View.CountDivisor = 8192;
    View.Bailout = 16;
    std::vector<int32_t> Exact;
    const TRender Got = Render(Case.Entry, View, true, Case.Series, &Exact);
    ASSERT_TRUE(Got.Perturbed);
    EXPECT_EQ(Got.Deltas, fpExtended);
    const int32_t Fewer = std::string(Case.Entry) == "Code16" ? 1 : 0;
    EXPECT_EQ(WrongCounts(Got, Exact, View, Fewer), 0) << "of " << Exact.size();
    for (const int32_t Count : Exact) {
      EXPECT_LT(Count, View.MaxIterations) << "every pixel escapes";
      EXPECT_GT(Count, Case.Exponent) << "after many iterations";
    }
  }
}
