// The built-in Mandelbrot with colorings that have loop code, against the
// same formula written in formula code, through the whole path: parameter
// text -> document -> the document's own calculation -> layer image, and the
// same layer's slots computed pixel by pixel by the calculation engine, where
// the count, the colorings' index value and z of every pixel are seen.
// The two must agree in every pixel: the native loop calls the colorings'
// loop code with the compiled loop's bailout test and periodicity check.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FracCompute.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracTimer.h"
#include "engine/FracUpdate.h"
#include "entries/CompPersistent.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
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

// What the engine gives one pixel.
struct TPixel {
  int32_t Result = 0;
  int32_t Count = 0;
  long double Index = 0;
  long double ZRe = 0, ZIm = 0;
  friend bool operator==(const TPixel&, const TPixel&) = default;
};

std::ostream& operator<<(std::ostream& Stream, const TPixel& P) {
  return Stream << "{result " << P.Result << ", count " << P.Count << ", index " << P.Index << ", z " << P.ZRe << ", "
                << P.ZIm << "}";
}

// Computes every pixel of the piece through ComputePixel and keeps what the
// record holds after it.
class TProbeCompute : public TCompute {
public:
  using TCompute::TCompute;

  std::vector<TPixel> Pixels;
  TFloatPrecision Precision = fpDouble;

protected:
  void AntiAlias() override {}
  void ComputePass() override {
    TCommonFractalVars* V = GetInstance();
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) {
        TPixel P;
        P.Result = ComputePixel(X, Y, 1, 1);
        P.Count = V->IterationCount;
        if (Precision == fpExtended) {
          const auto& F = reinterpret_cast<TExtendedFractalVars*>(V)->Fields;
          P.Index = F.IndexValue, P.ZRe = F.Z.Re, P.ZIm = F.Z.Im;
        } else {
          const auto& F = reinterpret_cast<TDoubleFractalVars*>(V)->Fields;
          P.Index = F.IndexValue, P.ZRe = F.Z.Re, P.ZIm = F.Z.Im;
        }
        Pixels.push_back(P);
      }
  }
};

struct TRender {
  std::vector<uint16_t> Indexes;
  std::vector<TPixel> Pixels;
  TFloatPrecision Precision = fpDouble;
  bool InsideGradient = true;
};

class BuiltInColoringLoops : public TSlotFixture {
protected:
  BuiltInColoringLoops() : TSlotFixture("com.korvexalinth.builtinloops/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    // Many digits mean extended precision, never arbitrary precision.
    GetConfigManager()->GetFractal()->ArbitraryPrecision = apNever;
    Write("Loop.kxm", MakeEntryHeader("Builtin", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n" +
                          MakeEntryHeader("Code", "", ekEntry) +
                          "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| <= 4\r\n}\r\n");
    // Inside: the number of loop calls, which periodicity cuts short.
    // Outside: a sum over every z of the orbit.
    Write("Loop.kcl", MakeEntryHeader("Calls", "", ekEntry) +
                          "init:\r\nfloat n = 0\r\nloop:\r\nn = n + 1\r\nfinal:\r\n#index = n\r\n}\r\n" +
                          MakeEntryHeader("Sum", "", ekEntry) +
                          "init:\r\nfloat s = 0\r\nloop:\r\ns = s + 0.01 * |#z|\r\n"
                          "final:\r\n#index = s + 0.001 * |#z|\r\n}\r\n" +
                          MakeEntryHeader("Last", "", ekEntry) + "final:\r\n#index = 0.05 * |#z|\r\n}\r\n");
  }

  void TearDown() override {
    GetConfigManager()->GetFractal()->ArbitraryPrecision = apUseWhenNecessary;
    TSlotFixture::TearDown();
  }

  // Inside and Outside: entries of Loop.kcl, or empty for none. Digits: the
  // layer's precision digits, which choose double or extended precision.
  TRender Render(const std::string& Entry, int32_t PerCheck, const std::string& Inside, const std::string& Outside,
                 int32_t Digits) {
    auto Coloring = [](const std::string& Name) {
      return Name.empty() ? std::string() : "filename=\"Loop.kcl\" entry=\"" + Name + "\" ";
    };
    // The whole set and beyond: pixels whose first value is already out,
    // the cardioid, the bulbs and the boundary. Inside transfer 0 keeps the
    // periodicity check on.
    const std::string Text =
        MakeEntryHeader("Loops", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
        " height=" + std::to_string(Height) + " layers=1\r\n"
        "layer:\r\n  caption=\"Loops\" method=linear precision=" + std::to_string(Digits) + "\r\n"
        "mapping:\r\n  center=-0.6/0.05 magn=1\r\n"
        "formula:\r\n  filename=\"Loop.kxm\" entry=\"" + Entry + "\" maxiter=" + std::to_string(MaxIterations) +
        " percheck=" + std::to_string(PerCheck) + (Entry == "Builtin" ? " p_bailout=4" : "") + "\r\n"
        "inside:\r\n  " + Coloring(Inside) + "transfer=0\r\n"
        "outside:\r\n  " + Coloring(Outside) + "transfer=1\r\n"
        "gradient:\r\n  smooth=no index=0 color=0 index=399 color=16777215\r\n"
        "opacity:\r\n  smooth=no index=0 opacity=255\r\n}\r\n";
    auto Document = MakeFractal<TRecordingFractal>();
    Document->SetConcurrency(ccMultiThreaded);
    auto Reader = TParReader::CreateFromText(Text);
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
    TRender Result;
    EXPECT_NE(Layer, nullptr);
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
    EXPECT_EQ(Formula->GetBuiltInIndex(), Entry == "Builtin" ? 0 : -1);
    for (TAbstractColoring* C : {static_cast<TAbstractColoring*>(Layer->GetInsideColoring()),
                                 static_cast<TAbstractColoring*>(Layer->GetOutsideColoring())})
      EXPECT_FALSE(C->GetHasError()) << C->GetErrorDescription();
    Result.Precision = Formula->GetFloatConfiguration()->GetPrecision();
    const TLayerImage& Image = Layer->GetImage();
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Result.Indexes.push_back(Image.GetPixelIndex(X, Y));

    // The layer's slots once more through a compute of the engine, pixel by
    // pixel.
    TLayerImage Scratch;
    Scratch.SetSize(Width, Height);
    TLayerStatistics Statistics;
    Statistics.Reset(Width * Height, MaxIterations);
    TUpdateRectList Updates{nullptr};
    TProbeCompute Compute(Layer->GetMapping(), Formula, Layer->GetInsideColoring(), Layer->GetOutsideColoring(),
                          &Scratch, &Updates, &Statistics);
    Compute.SetRect(TRect{0, 0, Width, Height});
    Compute.Precision = Result.Precision;
    Compute.Calculate();
    Result.Pixels = std::move(Compute.Pixels);
    Result.InsideGradient = Compute.GetInsideGradient();
    return Result;
  }
};

// Pixels of A that differ from B, at most three reported.
int32_t CompareRenders(const TRender& A, const TRender& B) {
  EXPECT_EQ(A.Indexes, B.Indexes) << "the layer images";
  int32_t Wrong = 0;
  EXPECT_EQ(A.Pixels.size(), B.Pixels.size());
  for (size_t I = 0; I < A.Pixels.size() && I < B.Pixels.size(); ++I)
    if (!(A.Pixels[I] == B.Pixels[I]) && ++Wrong <= 3)
      ADD_FAILURE() << "pixel " << I % Width << "," << I / Width << ": " << A.Pixels[I] << " instead of "
                    << B.Pixels[I];
  return Wrong;
}

}  // namespace

TEST_F(BuiltInColoringLoops, GiveThePixelsOfTheFormulaInCode) {
  struct TCase {
    int32_t PerCheck;
    const char* Inside;
    const char* Outside;
    int32_t Digits;
    TFloatPrecision Precision;
  };
  const TCase Cases[] = {
      {2, "Calls", "Sum", 0, fpDouble},     {0, "Calls", "Sum", 0, fpDouble},   {3, "Calls", "Sum", 0, fpDouble},
      {2, "", "Sum", 0, fpDouble},          {2, "Calls", "Last", 0, fpDouble},  {2, "Calls", "Sum", 18, fpExtended},
      {0, "Calls", "Sum", 18, fpExtended},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string("percheck ") + std::to_string(Case.PerCheck) + ", inside \"" + Case.Inside +
                 "\", outside \"" + Case.Outside + "\", digits " + std::to_string(Case.Digits));
    const TRender Code = Render("Code", Case.PerCheck, Case.Inside, Case.Outside, Case.Digits);
    const TRender Builtin = Render("Builtin", Case.PerCheck, Case.Inside, Case.Outside, Case.Digits);
    ASSERT_EQ(static_cast<int>(Code.Precision), static_cast<int>(Case.Precision));
    ASSERT_EQ(static_cast<int>(Builtin.Precision), static_cast<int>(Case.Precision));
    ASSERT_FALSE(Builtin.InsideGradient) << "inside transfer 0 keeps the periodicity check";
    EXPECT_EQ(CompareRenders(Builtin, Code), 0);

    // The view is worth comparing: pixels out at the first value, inside
    // pixels, and escapes after many counts.
    int32_t Outright = 0, Inside = 0, Early = 0, Long = 0;
    for (const TPixel& P : Builtin.Pixels) {
      Outright += P.Count == 0;
      Long += P.Count >= 20 && P.Count < MaxIterations;
      if (P.Count == MaxIterations) {
        ++Inside;
        Early += std::string(Case.Inside) == "Calls" && P.Index < MaxIterations;
      }
    }
    EXPECT_GT(Outright, 0);
    EXPECT_GT(Inside, 100);
    EXPECT_GT(Long, 10);
    // The inside coloring counts its calls: the periodicity check ends
    // inside pixels early, as in compiled code, and only when it is on.
    if (std::string(Case.Inside) == "Calls") {
      if (Case.PerCheck == 0)
        EXPECT_EQ(Early, 0);
      else
        EXPECT_GT(Early, Inside / 2);
    }
  }
}
