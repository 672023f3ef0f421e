#include "engine/FracCompute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompErrors.h"
#include "compiler/CompGeneralVars.h"
#include "engine/FracColoringMapper.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "fractal/FracBuiltIn.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/fractal/BuiltInSlotsTestSupport.h"

namespace {

constexpr int32_t ComputeWidth = 24;
constexpr int32_t ComputeHeight = 16;
constexpr int32_t ComputeMaxIterations = 40;

// The iteration count of one point as the built-in Mandelbrot formula
// reports it: z1 = c is the set-up, then z1, z2 ... are tested (|z|^2 >
// Bailout); an escape at z(k) counts k - 1, none up to z(Max) counts Max.
int32_t ComputeReferenceCount(double CRe, double CIm, int32_t Max, double Bailout) {
  double ZRe = CRe, ZIm = CIm;
  if (ZRe * ZRe + ZIm * ZIm > Bailout) return 0;
  for (int32_t K = 2; K <= Max; ++K) {
    const double T = ZRe * ZRe - ZIm * ZIm + CRe;
    ZIm = 2 * ZRe * ZIm + CIm;
    ZRe = T;
    if (ZRe * ZRe + ZIm * ZIm > Bailout) return K - 1;
  }
  return Max;
}

// The per-pixel state each call found on the record.
struct TDriverEntry {
  int32_t Carry;
  uint32_t Mask;
  int32_t Countdown;
  int32_t Interval;
  bool Parity;
};
std::vector<TDriverEntry> DriverLog;
// When set, the routine leaves this colour as a direct-colour coloring would
// instead of running the colorings' final code.
const TFloatColor* DriverColor = nullptr;

// Stands in for the built-in Mandelbrot routine of double precision where a
// test looks at the record each pixel starts from: the same steps as ComputeReferenceCount, then the coloring's
// final routine of the pixel's side.
void TestMandelbrotDouble(void* Argument) {
  auto* V = static_cast<TDoubleFractalVars*>(Argument);
  DriverLog.push_back({V->Common.PeriodicityLimit, V->Common.PeriodicityMask, V->Common.PeriodicityCountdown,
                       V->Common.PeriodicityInterval, V->Common.WhiteSq});
  const auto* Data = static_cast<const TBuiltInDoubleData*>(V->Common.FormulaInstance);
  const double CRe = V->Fields.Pixel.Re, CIm = V->Fields.Pixel.Im;
  double ZRe = Data->StartSquared.Re + CRe, ZIm = Data->StartSquared.Im + CIm;
  const int32_t Max = V->Common.MaxIterations;
  int32_t Count = ZRe * ZRe + ZIm * ZIm > Data->Bailout ? 0 : Max;
  for (int32_t K = 2; K <= Max && Count > 0 && !GetTerminated(V->Common); ++K) {
    const double T = ZRe * ZRe - ZIm * ZIm + CRe;
    ZIm = 2 * ZRe * ZIm + CIm;
    ZRe = T;
    if (ZRe * ZRe + ZIm * ZIm > Data->Bailout) {
      Count = K - 1;
      break;
    }
  }
  V->Fields.Z = {ZRe, ZIm};
  V->Common.IterationCount = Count;
  if (DriverColor != nullptr) {
    V->Common.Color = *DriverColor;
    return;
  }
  void* Final = Count >= V->Common.MaxIterations ? V->Common.InsideFinalEntry : V->Common.OutsideFinalEntry;
  if (Final != nullptr) reinterpret_cast<TGeneratedCodeEntry>(Final)(Argument);
}

// What is known after a run of the release steps.
struct TRunLog {
  int32_t Passes = 0;
  bool ThrowOutOfMemory = false;
  bool ThrowStackOverflow = false;
  bool ThrowOther = false;
  // The record's fields as the pass saw them.
  bool SawMappers = false;
  bool SawTerminatedAtStart = false;
  bool SawTerminated = false;
  // Stop after this many pixels, then store one more.
  int32_t StopAfter = -1;
  // Take a sample of the piece's first pixel before the pass.
  bool TakeSample = false;
  TFloatColor Sample{};
  TPerCheck PeriodicityChecking = pcNone;
};

// The linear pass over the piece, one thread.
class TLinearTestCompute : public TCompute {
public:
  using TCompute::TCompute;

  TRunLog Log;

protected:
  void AntiAlias() override {}
  void ComputePass() override {
    ++Log.Passes;
    TCommonFractalVars* V = GetInstance();
    Log.SawMappers = V->InsideMapper != nullptr && V->OutsideMapper != nullptr;
    Log.SawTerminatedAtStart = GetTerminated(*V);
    Log.PeriodicityChecking = V->PeriodicityChecking;
    const TRect& R = GetRect();
    if (Log.TakeSample) Log.Sample = ComputeSample(R.Left, R.Top, 1, 1);
    int32_t Stored = 0;
    for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
      for (int32_t X = R.Left; X < R.Right; ++X) {
        if (GetStopRequested()) return;
        StorePixel(X, Y);
        if (++Stored == Log.StopAfter) {
          Stop();
          Log.SawTerminated = GetTerminated(*V);
          StorePixel(X, Y);
          return;
        }
        if (Log.ThrowOutOfMemory) throw EOutOfMemory("Out of memory");
        if (Log.ThrowStackOverflow) throw EStackOverflow("Stack overflow");
        if (Log.ThrowOther) throw EInvalidOperation("other");
      }
  }
};

class ComputeTest : public TSlotFixture {
protected:
  ComputeTest() : TSlotFixture("com.korvexalinth.compute.1/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    // The built-in routines are installed once; a test may put its own in
    // their place afterwards.
    RegisterComputeDrivers();
    Mapping = std::make_unique<TMapping>(&Owner);
    Mapping->SetImageWidth(ComputeWidth);
    Mapping->SetImageHeight(ComputeHeight);
    MakeBuiltInSlots(&Owner, *Mapping, ComputeMaxIterations, Inside, Outside, Formula);
    Image.SetSize(ComputeWidth, ComputeHeight);
    Statistics.Reset(ComputeWidth * ComputeHeight, ComputeMaxIterations);
  }

  void TearDown() override {
    DriverColor = nullptr;
    if (RestoreRoutine) BuiltInManager().GetItem(BuiltInMandelbrot)->SetRoutine(fpDouble, PreviousRoutine);
    TSlotFixture::TearDown();
  }

  void UseTestDriver() {
    TGeneratedCodeEntry Previous = BuiltInManager().GetItem(BuiltInMandelbrot)->SetRoutine(fpDouble, &TestMandelbrotDouble);
    if (!RestoreRoutine) PreviousRoutine = Previous;
    RestoreRoutine = true;
    DriverLog.clear();
    DriverColor = nullptr;
  }

  std::unique_ptr<TLinearTestCompute> NewCompute(const TRect& R = Rect(0, 0, ComputeWidth, ComputeHeight)) {
    auto Compute = std::make_unique<TLinearTestCompute>(Mapping.get(), Formula.get(), Inside.get(),
                                                        Outside.get(), &Image, &Updates, &Statistics);
    Compute->SetRect(R);
    return Compute;
  }

  // The iteration count of every pixel, through the mapping's own mapper.
  std::vector<int32_t> ReferenceCounts() {
    std::vector<int32_t> Counts;
    TCommonFractalVars* Vars = CreateFractalVars(Mapping->GetFloatConfiguration());
    auto& F = reinterpret_cast<TDoubleFractalVars*>(Vars)->Fields;
    for (int32_t Y = 0; Y < ComputeHeight; ++Y)
      for (int32_t X = 0; X < ComputeWidth; ++X) {
        F.ScreenPixel = {double(X), double(Y)};
        Mapping->GetMapper()->Map(Vars);
        Counts.push_back(ComputeReferenceCount(F.Pixel.Re, F.Pixel.Im, ComputeMaxIterations, 4));
      }
    DestroyFractalVars(Vars);
    return Counts;
  }

  // The stored value of a gradient position, as the image rounds it.
  uint16_t IndexOf(TAbstractColoring* Coloring, double Value) {
    const TColoringMapper Mapper(*Coloring, &Image.GetInterpolator());
    TLayerImage Scratch;
    Scratch.SetSize(1, 1);
    Scratch.SetPixelIndex(0, 0, Mapper.MapValue(static_cast<float>(Value)));
    return Scratch.GetPixelIndex(0, 0);
  }

  std::unique_ptr<TMapping> Mapping;
  std::unique_ptr<TInsideColoring> Inside;
  std::unique_ptr<TOutsideColoring> Outside;
  std::unique_ptr<TFormula> Formula;
  TLayerImage Image;
  TLayerStatistics Statistics;
  TUpdateRectList Updates{nullptr};
  bool RestoreRoutine = false;
  TGeneratedCodeEntry PreviousRoutine = nullptr;
};

// Outside pixels take the default outside coloring's index (iterations /
// 100) through the mapper; inside pixels the inside solid colour, since the
// inside transfer is none.
TEST_F(ComputeTest, IndicesMatchAPlainMandelbrotLoop) {
  auto Compute = NewCompute();
  Compute->Calculate();
  ASSERT_EQ(Compute->Log.Passes, 1);
  EXPECT_TRUE(Compute->Log.SawMappers);
  const std::vector<int32_t> Counts = ReferenceCounts();
  int32_t InsideCount = 0, OutsideCount = 0;
  for (int32_t Y = 0; Y < ComputeHeight; ++Y)
    for (int32_t X = 0; X < ComputeWidth; ++X) {
      const int32_t Count = Counts[size_t(Y * ComputeWidth + X)];
      SCOPED_TRACE(std::to_string(X) + ", " + std::to_string(Y) + ": " + std::to_string(Count));
      if (Count >= ComputeMaxIterations) {
        ++InsideCount;
        EXPECT_EQ(Image.GetPixelIndex(X, Y), InsideColorIndex);
      } else {
        ++OutsideCount;
        EXPECT_EQ(Image.GetPixelIndex(X, Y), IndexOf(Outside.get(), Count / 100.0));
      }
    }
  EXPECT_GT(InsideCount, 0);
  EXPECT_GT(OutsideCount, 0);
  EXPECT_EQ(Statistics.GetDone(), ComputeWidth * ComputeHeight);
  EXPECT_EQ(Statistics.GetInside(), InsideCount);
  EXPECT_EQ(Formula->GetRunTimeError(), reNone);
}

// Whatever the inside coloring computed, a transfer of none makes every
// inside pixel the inside solid colour; with a linear transfer the same
// pixels hold the coloring's index.
TEST_F(ComputeTest, InsideTransferNoneGivesTheSolidIndex) {
  const std::vector<int32_t> Counts = ReferenceCounts();
  for (const int32_t Transfer : {int32_t(trLinear), int32_t(trNone)}) {
    SCOPED_TRACE(Transfer);
    Inside->GetTransferFunction()->SetValue(Transfer);
    Image.Clear();
    NewCompute()->Calculate();
    const uint16_t Expected =
        Transfer == trNone ? InsideColorIndex : IndexOf(Inside.get(), ComputeMaxIterations / 100.0);
    ASSERT_NE(IndexOf(Inside.get(), ComputeMaxIterations / 100.0), InsideColorIndex);
    for (int32_t I = 0; I < ComputeWidth * ComputeHeight; ++I) {
      if (Counts[size_t(I)] >= ComputeMaxIterations) {
        EXPECT_EQ(Image.GetPixelIndex(I % ComputeWidth, I / ComputeWidth), Expected) << I;
      }
    }
  }
}

// A gradient inside coloring turns periodicity checking off.
TEST_F(ComputeTest, GradientInsideColoringTurnsPeriodicityOff) {
  Inside->GetTransferFunction()->SetValue(trLinear);
  auto Compute = NewCompute();
  Compute->Calculate();
  EXPECT_EQ(Compute->Log.PeriodicityChecking, pcNone);
}

// The periodicity state every pixel starts from: the counters from P =
// max(round(log10(maximum iterations)), 4); the carry the previous pixel
// left (-1 after an inside pixel, max(maximum - count - 10, 0) after an
// outside one) with checking on, 0 with checking off.
TEST_F(ComputeTest, PeriodicityStateOfEachPixel) {
  UseTestDriver();
  const std::vector<int32_t> Counts = ReferenceCounts();
  struct TCase {
    int32_t Checking;
    int32_t MaxIterations;
    int32_t P;
  } const Cases[] = {{pcNormal, ComputeMaxIterations, 4}, {pcNone, ComputeMaxIterations, 4}, {pcRough, 3162278, 7}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Checking);
    Formula->GetPeriodicityChecking()->SetValue(C.Checking);
    Formula->GetMaxIterations()->SetValue(C.MaxIterations);
    DriverLog.clear();
    NewCompute(Rect(0, 0, ComputeWidth, 4))->Calculate();
    ASSERT_EQ(DriverLog.size(), size_t(ComputeWidth * 4));
    for (size_t I = 0; I < DriverLog.size(); ++I) {
      const TDriverEntry& E = DriverLog[I];
      SCOPED_TRACE(I);
      EXPECT_EQ(E.Interval, C.P);
      EXPECT_EQ(E.Countdown, C.P);
      EXPECT_EQ(E.Mask, uint32_t(2 * C.P + 1));
      const int32_t X = int32_t(I) % ComputeWidth, Y = int32_t(I) / ComputeWidth;
      EXPECT_EQ(E.Parity, ((X ^ Y) & 1) != 0);
      int32_t Expected = 0;
      if (C.Checking != pcNone && I > 0) {
        const int32_t Previous = C.MaxIterations == ComputeMaxIterations ? Counts[I - 1] : -1;
        if (Previous < 0) continue;  // deep counts are not in the reference
        Expected = Previous >= C.MaxIterations ? -1 : std::max(C.MaxIterations - Previous - 10, 0);
      }
      EXPECT_EQ(E.Carry, Expected);
    }
  }
}

// A direct-colour coloring has no effective mapper (its code still reaches
// the gradient through the record): the colour its code left is stored with
// each channel clamped to 0..1, NaN and infinities made 0; a sample gives
// the same colour.
TEST_F(ComputeTest, DirectColoursAreMadeSafe) {
  if (GetCompilerBackEndMaker() == nullptr || GetPlatformCodeGeneratorClass() == nullptr)
    GTEST_SKIP() << "no platform code generator is registered";
  Outside->SelectFormula(Write("Direct.kcl", MakeEntryHeader("Main", "", ekEntry) +
                                                 "final:\r\n#color = rgba(1, 1, 1, 1)\r\n}\r\n"),
                         "Main");
  ASSERT_FALSE(Outside->GetHasError()) << Outside->GetErrorDescription();
  ASSERT_EQ(Outside->GetColoringMode(), cmDirect);
  ASSERT_LT(ReferenceCounts()[0], ComputeMaxIterations) << "the corner is outside";
  UseTestDriver();
  const TFloatColor Left{2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
  const TFloatColor Infinite{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.5f,
                             std::numeric_limits<float>::quiet_NaN()};
  struct TCase {
    const TFloatColor* Left;
    TFloatColor Expected;
  } const Cases[] = {{&Left, {1.0f, 0.0f, 0.0f, 0.25f}}, {&Infinite, {0.0f, 0.0f, 0.5f, 0.0f}}};
  Image.SetFormat(lfFloatColor);
  for (const TCase& C : Cases) {
    DriverColor = C.Left;
    auto Compute = NewCompute(Rect(0, 0, ComputeWidth, 2));
    Compute->Log.TakeSample = true;
    Compute->Calculate();
    EXPECT_TRUE(Compute->Log.SawMappers);
    const TFloatColor& Sample = Compute->Log.Sample;
    EXPECT_EQ(Sample.Red, C.Expected.Red);
    EXPECT_EQ(Sample.Green, C.Expected.Green);
    EXPECT_EQ(Sample.Blue, C.Expected.Blue);
    EXPECT_EQ(Sample.Alpha, C.Expected.Alpha);
    const TFloatColor Stored = Image.GetFloatPixel(0, 0);
    EXPECT_EQ(Stored.Red, C.Expected.Red);
    EXPECT_EQ(Stored.Green, C.Expected.Green);
    EXPECT_EQ(Stored.Blue, C.Expected.Blue);
    EXPECT_EQ(Stored.Alpha, C.Expected.Alpha);
    EXPECT_EQ(Compute->GetOutsideMapper(), nullptr) << "outside Calculate";
  }
}

// A solid transformation slot makes every pixel 51203 + its index; such
// pixels count as done without iterations.
TEST_F(ComputeTest, SolidTransformationGivesItsIndex) {
  if (GetCompilerBackEndMaker() == nullptr || GetPlatformCodeGeneratorClass() == nullptr)
    GTEST_SKIP() << "no platform code generator is registered";
  const std::string Path = Write("Transforms.kxf", MakeEntryHeader("Pass", "", ekEntry) +
                                                      "transform:\r\n#pixel = #pixel\r\n}\r\n" +
                                                      MakeEntryHeader("Solid", "", ekEntry) +
                                                      "transform:\r\n#solid = true\r\n}\r\n");
  // Inserted before the current slot: Solid ends up at index 1.
  TTransform* Solid = Mapping->AddTransformFromEntry(Path, "Solid");
  TTransform* Pass = Mapping->AddTransformFromEntry(Path, "Pass");
  ASSERT_FALSE(Solid->GetHasError()) << Solid->GetErrorDescription();
  ASSERT_FALSE(Pass->GetHasError()) << Pass->GetErrorDescription();
  ASSERT_EQ(Mapping->GetTransforms()->IndexOf(Solid), 1);
  NewCompute()->Calculate();
  for (int32_t Y = 0; Y < ComputeHeight; ++Y)
    for (int32_t X = 0; X < ComputeWidth; ++X) EXPECT_EQ(Image.GetPixelIndex(X, Y), 51203 + 1);
  EXPECT_EQ(Statistics.GetDone(), ComputeWidth * ComputeHeight);
  EXPECT_EQ(Statistics.GetComputed(), 0);
}

// Out of memory and stack overflow inside the pass become the formula's
// run-time error and a message without description at position 0, and the
// run ends normally with the release steps done. Other failures pass on
// after the release.
TEST_F(ComputeTest, RunTimeErrorsOfTheRun) {
  struct TCase {
    const char* Name;
    bool OutOfMemory;
    bool StackOverflow;
    bool Other;
    TRunTimeError Expected;
  } const Cases[] = {{"out of memory", true, false, false, reOutOfMemory},
                     {"stack overflow", false, true, false, reStackOverflow},
                     {"other", false, false, true, reNone}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    GetErrorManager()->SetSource(Formula.get(), "formula");
    auto Compute = NewCompute();
    Compute->Log.ThrowOutOfMemory = C.OutOfMemory;
    Compute->Log.ThrowStackOverflow = C.StackOverflow;
    Compute->Log.ThrowOther = C.Other;
    if (C.Other) {
      EXPECT_THROW(Compute->Calculate(), EInvalidOperation);
      EXPECT_EQ(GetErrorManager()->GetRunTimeCount(), 0);
    } else {
      Compute->Calculate();
      ASSERT_EQ(GetErrorManager()->GetRunTimeCount(), 1);
      const TCompilerMessage Message = GetErrorManager()->GetMessage(GetErrorManager()->GetMessageCount() - 1);
      EXPECT_EQ(Message.GetRunTimeError(), C.Expected);
      EXPECT_EQ(Message.GetDescription(), "");
      EXPECT_EQ(Message.GetPosition().Line, 0);
    }
    EXPECT_EQ(Formula->GetRunTimeError(), C.Expected);
    // Released: no bindings are left on the record.
    TCommonFractalVars* V = Compute->GetInstance();
    EXPECT_EQ(V->InsideMapper, nullptr);
    EXPECT_EQ(V->OutsideMapper, nullptr);
    EXPECT_EQ(V->InsideInstance, nullptr);
    EXPECT_EQ(V->OutsideInstance, nullptr);
    EXPECT_EQ(V->FormulaInstance, nullptr);
    EXPECT_EQ(V->TransformInstance, nullptr);
    EXPECT_EQ(Compute->GetInsideMapper(), nullptr);
    Formula->SetRunTimeError(reNone);
    GetErrorManager()->SetSource(nullptr, std::string());
  }
}

// Pixels computed after Stop are not counted; the run clears the request.
TEST_F(ComputeTest, NothingIsCountedAfterStop) {
  auto Compute = NewCompute();
  Compute->Log.StopAfter = 10;
  Compute->Calculate();
  EXPECT_TRUE(Compute->Log.SawTerminated);
  EXPECT_EQ(Statistics.GetDone(), 10);
  EXPECT_FALSE(Compute->GetStopRequested());
  EXPECT_FALSE(GetTerminated(*Compute->GetInstance()));
  // A stop before the run reaches the formula's loop from the start.
  Compute->Log = TRunLog();
  Compute->Stop();
  Compute->Calculate();
  EXPECT_TRUE(Compute->Log.SawTerminatedAtStart);
  EXPECT_EQ(Statistics.GetDone(), 10);
  EXPECT_FALSE(Compute->GetStopRequested());
}

// ---------------------------------------------------------------- resume record

std::vector<uint8_t> Record(int32_t Version, TRect R, uint8_t Status, int32_t Level, int32_t X, int32_t Y) {
  std::vector<uint8_t> Bytes(ComputeResumeRecordSize);
  auto Put = [&Bytes](int32_t Offset, int32_t Value) { std::memcpy(Bytes.data() + Offset, &Value, 4); };
  Put(0, Version);
  Put(4, R.Left);
  Put(8, R.Top);
  Put(12, R.Right);
  Put(16, R.Bottom);
  Bytes[20] = Status;
  Put(21, Level);
  Put(25, X);
  Put(29, Y);
  return Bytes;
}

TEST_F(ComputeTest, ResumeRecordRoundTrip) {
  auto Compute = NewCompute(Rect(2, 3, 20, 9));
  Compute->SetStatus(csInterrupted);
  Compute->SetLevel(2);
  Compute->SetResumePosition(5, 7);
  TMemoryStream Stream;
  Compute->SaveResumeState(Stream);
  ASSERT_EQ(Stream.GetSize(), ComputeResumeRecordSize);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(Stream.GetMemory()),
                                 static_cast<const uint8_t*>(Stream.GetMemory()) + ComputeResumeRecordSize),
            Record(0, Rect(2, 3, 20, 9), csInterrupted, 2, 5, 7));
  auto Copy = NewCompute();
  Stream.SetPosition(0);
  Copy->LoadResumeState(Stream);
  EXPECT_EQ(Copy->GetRect(), Rect(2, 3, 20, 9));
  EXPECT_EQ(Copy->GetStatus(), csInterrupted);
  EXPECT_EQ(Copy->GetLevel(), 2);
  EXPECT_EQ(Copy->GetResumeX(), 5);
  EXPECT_EQ(Copy->GetResumeY(), 7);
}

// Records from files and peers: each of these is refused and leaves the
// compute as it was.
TEST_F(ComputeTest, BadResumeRecordsAreRefused) {
  const TRect Inner = Rect(0, 0, ComputeWidth, 4);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    bool AntiAliasPass;
  } const Cases[] = {
      {"version 1", Record(1, Inner, csFinished, -1, 0, 0), false},
      {"32 bytes", [&] {
         auto B = Record(0, Inner, csFinished, -1, 0, 0);
         B.pop_back();
         return B;
       }(), false},
      {"empty", {}, false},
      {"rect outside", Record(0, Rect(0, 0, ComputeWidth + 1, 4), csFinished, -1, 0, 0), false},
      {"rect before the image", Record(0, Rect(-1, 0, 4, 4), csFinished, -1, 0, 0), false},
      {"empty rect", Record(0, Rect(4, 4, 4, 8), csFinished, -1, 0, 0), false},
      {"inverted rect", Record(0, Rect(8, 4, 4, 8), csFinished, -1, 0, 0), false},
      {"cells past the grid", Record(0, Rect(0, 0, ComputeWidth, 4), csFinished, -1, 0, 0), true},
      {"cells past the grid rows", Record(0, Rect(0, 0, 4, ComputeHeight), csFinished, -1, 0, 0), true},
      {"level 99", Record(0, Inner, csFinished, 99, 0, 0), false},
      {"level -2", Record(0, Inner, csFinished, -2, 0, 0), false},
      {"status 7", Record(0, Inner, 7, -1, 0, 0), false},
      {"status 4", Record(0, Inner, 4, -1, 0, 0), false},
      {"interrupted, position right of the rect", Record(0, Inner, csInterrupted, 0, ComputeWidth, 0), false},
      {"interrupted, position below the rect", Record(0, Inner, csInterrupted, 0, 0, 4), false},
      {"interrupted, position far outside", Record(0, Inner, csInterrupted, 0, -100000, 2), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Compute = NewCompute(Rect(1, 1, 3, 3));
    Compute->GetSettings()->SetAntiAliasPass(C.AntiAliasPass);
    Compute->SetStatus(csEmpty);
    Compute->SetLevel(1);
    Compute->SetResumePosition(2, 2);
    TMemoryStream Stream;
    if (!C.Bytes.empty()) Stream.WriteBuffer(C.Bytes.data(), int64_t(C.Bytes.size()));
    Stream.SetPosition(0);
    try {
      Compute->LoadResumeState(Stream);
      ADD_FAILURE() << "accepted";
    } catch (const EResumeStateError& E) {
      EXPECT_STREQ(E.what(), "Invalid resume state");
    }
    EXPECT_EQ(Compute->GetRect(), Rect(1, 1, 3, 3));
    EXPECT_EQ(Compute->GetStatus(), csEmpty);
    EXPECT_EQ(Compute->GetLevel(), 1);
    EXPECT_EQ(Compute->GetResumeX(), 2);
    EXPECT_EQ(Compute->GetResumeY(), 2);
  }
}

// The edges that are still valid: the whole image, the whole cell grid, a
// finished piece with any position, the level bounds.
TEST_F(ComputeTest, ResumeRecordsAtTheEdgesAreTaken) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    bool AntiAliasPass;
  } const Cases[] = {
      {"whole image", Record(0, Rect(0, 0, ComputeWidth, ComputeHeight), csFinished, 4, 0, 0), false},
      {"whole cell grid", Record(0, Rect(0, 0, ComputeWidth - 1, ComputeHeight - 1), csComputing, -1, 0, 0), true},
      {"finished, any position", Record(0, Rect(0, 0, 4, 4), csFinished, 0, -7, 1000), false},
      {"interrupted at the last pixel", Record(0, Rect(0, 0, 4, 4), csInterrupted, 3, 3, 3), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Compute = NewCompute();
    Compute->GetSettings()->SetAntiAliasPass(C.AntiAliasPass);
    TMemoryStream Stream;
    Stream.WriteBuffer(C.Bytes.data(), int64_t(C.Bytes.size()));
    Stream.SetPosition(0);
    EXPECT_NO_THROW(Compute->LoadResumeState(Stream));
    EXPECT_EQ(Stream.GetPosition(), ComputeResumeRecordSize);
  }
}

// A stored piece cropped with its image (24 x 16 unless said otherwise;
// the multipass methods start at level 3 below 300 rows, at 4 from there):
// moved and clipped, its progress kept where the pixels it relies on stay
// its own, else started again; dropped when nothing of it is kept.
TEST_F(ComputeTest, CroppedPiecesMoveKeepTheirProgressOrStartAgain) {
  using FracFormula::fmGuessing;
  using FracFormula::fmLinear;
  using FracFormula::fmMultiPass;
  struct TState {
    TRect Rect;
    TComputeStatus Status;
    int32_t Level, X, Y;
  };
  struct TCase {
    const char* Name;
    FracFormula::TMethod Method;
    TState Before;
    TRect Kept;
    bool Stays;
    TState After;
    int32_t ImageHeight = ComputeHeight;
    bool AntiAliasPass = false;
  } const Cases[] = {
      {"finished, clipped", fmLinear, {Rect(0, 0, 8, 16), csFinished, 0, 0, 0}, Rect(4, 2, 20, 14), true,
       {Rect(0, 0, 4, 12), csFinished, 0, 0, 0}},
      {"outside the kept part", fmLinear, {Rect(0, 0, 8, 16), csFinished, 0, 0, 0}, Rect(8, 0, 24, 16), false,
       {Rect(0, 0, 8, 16), csFinished, 0, 0, 0}},
      {"empty", fmMultiPass, {Rect(8, 0, 16, 16), csEmpty, -1, 0, 0}, Rect(4, 2, 20, 14), true,
       {Rect(4, 0, 12, 12), csEmpty, -1, 0, 0}},
      {"linear, position inside", fmLinear, {Rect(8, 0, 16, 16), csInterrupted, 0, 10, 5}, Rect(4, 2, 20, 14),
       true, {Rect(4, 0, 12, 12), csInterrupted, 0, 6, 3}},
      {"linear, position left of the kept columns", fmLinear, {Rect(0, 0, 8, 16), csInterrupted, 0, 1, 5},
       Rect(4, 2, 20, 14), true, {Rect(0, 0, 4, 12), csInterrupted, 0, 0, 3}},
      {"linear, position right of the kept columns", fmLinear, {Rect(16, 0, 24, 16), csInterrupted, 0, 22, 5},
       Rect(4, 2, 20, 14), true, {Rect(12, 0, 16, 12), csInterrupted, 0, 12, 4}},
      {"linear, position above the kept rows", fmLinear, {Rect(8, 0, 16, 16), csInterrupted, 0, 9, 1},
       Rect(4, 2, 20, 14), true, {Rect(4, 0, 12, 12), csEmpty, -1, 0, 0}},
      {"linear, position below the kept rows", fmLinear, {Rect(8, 0, 16, 16), csInterrupted, 0, 9, 14},
       Rect(4, 2, 20, 14), true, {Rect(4, 0, 12, 12), csFinished, 0, 0, 0}},
      {"multipass, right and bottom cut", fmMultiPass, {Rect(8, 0, 16, 16), csInterrupted, 2, 8, 8},
       Rect(0, 0, 20, 12), true, {Rect(8, 0, 16, 12), csInterrupted, 2, 8, 8}},
      {"multipass, row done within the kept columns", fmMultiPass, {Rect(16, 0, 24, 16), csInterrupted, 1, 20, 4},
       Rect(0, 0, 18, 16), true, {Rect(16, 0, 18, 16), csInterrupted, 1, 16, 8}},
      {"multipass, first pass done within the kept rows", fmMultiPass, {Rect(8, 0, 16, 16), csInterrupted, 3, 8, 8},
       Rect(0, 0, 24, 8), true, {Rect(8, 0, 16, 8), csInterrupted, 2, 8, 0}},
      {"multipass, last pass done within the kept rows", fmMultiPass, {Rect(8, 0, 16, 16), csInterrupted, 0, 8, 6},
       Rect(0, 0, 24, 6), true, {Rect(8, 0, 16, 6), csFinished, 0, 0, 0}},
      {"multipass, left edge cut", fmMultiPass, {Rect(8, 0, 16, 16), csInterrupted, 2, 8, 8}, Rect(10, 0, 24, 16),
       true, {Rect(0, 0, 6, 16), csEmpty, -1, 0, 0}},
      {"guessing, top edge cut", fmGuessing, {Rect(8, 0, 16, 16), csInterrupted, 1, 12, 4}, Rect(0, 2, 24, 16),
       true, {Rect(8, 0, 16, 14), csEmpty, -1, 0, 0}},
      {"guessing, moved, edges whole", fmGuessing, {Rect(8, 4, 16, 16), csInterrupted, 1, 12, 8},
       Rect(2, 2, 24, 16), true, {Rect(6, 2, 14, 14), csInterrupted, 1, 10, 6}},
      {"multipass, another first level", fmMultiPass, {Rect(0, 0, 8, 320), csInterrupted, 1, 0, 8},
       Rect(0, 0, 24, 200), true, {Rect(0, 0, 8, 200), csEmpty, -1, 0, 0}, 320},
      {"multipass, the same first level", fmMultiPass, {Rect(0, 0, 8, 320), csInterrupted, 1, 0, 8},
       Rect(0, 0, 24, 300), true, {Rect(0, 0, 8, 300), csInterrupted, 1, 0, 8}, 320},
      {"anti-aliasing pass, finished", fmMultiPass, {Rect(0, 0, 8, 15), csFinished, 0, 0, 0}, Rect(2, 0, 24, 10),
       true, {Rect(0, 0, 6, 9), csEmpty, -1, 0, 0}, ComputeHeight, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Image.SetSize(ComputeWidth, C.ImageHeight);
    auto Compute = NewCompute(C.Before.Rect);
    Compute->SetMethod(C.Method);
    Compute->GetSettings()->SetAntiAliasPass(C.AntiAliasPass);
    Compute->SetStatus(C.Before.Status);
    Compute->SetLevel(C.Before.Level);
    Compute->SetResumePosition(C.Before.X, C.Before.Y);
    EXPECT_EQ(Compute->CropResumeState(C.Kept), C.Stays);
    EXPECT_EQ(Compute->GetRect(), C.After.Rect);
    EXPECT_EQ(Compute->GetStatus(), C.After.Status);
    EXPECT_EQ(Compute->GetLevel(), C.After.Level);
    if (C.After.Status == csInterrupted) {
      EXPECT_EQ(Compute->GetResumeX(), C.After.X);
      EXPECT_EQ(Compute->GetResumeY(), C.After.Y);
    }
    // What a cropped piece holds is a record the cropped image takes.
    if (C.Stays) {
      Image.SetSize(C.Kept.Width(), C.Kept.Height());
      TMemoryStream Stream;
      Compute->SaveResumeState(Stream);
      Stream.SetPosition(0);
      auto Copy = NewCompute();
      Copy->GetSettings()->SetAntiAliasPass(C.AntiAliasPass);
      EXPECT_NO_THROW(Copy->LoadResumeState(Stream));
    }
  }
  Image.SetSize(ComputeWidth, ComputeHeight);
}

}  // namespace
