#include "engine/FracComputeDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralRefPoints.h"
#include "compiler/CompGeneralVars.h"
#include "fractal/FracBuiltIn.h"
#include "general/HugeMath.h"
#include "tests/platform/rtl/TestSeed.h"
#include "tests/support/FPUTestSupport.h"

namespace {

struct TVarsDeleter {
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};
using TVarsPtr = std::unique_ptr<TCommonFractalVars, TVarsDeleter>;

TVarsPtr MakeVars(TFloatPrecision Precision, int32_t Digits = 0) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(Precision);
  Configuration.SetDigits(Digits);
  return TVarsPtr(CreateFractalVars(&Configuration));
}

struct alignas(16) TDataBlock {
  uint8_t Bytes[BuiltInDataSize] = {};
};

// What the hooks saw: calls by entry, in order.
struct THookLog {
  std::string Calls;
  int32_t Iterations = 0;
};
thread_local THookLog* Log = nullptr;

void Note(char Name) {
  if (Log != nullptr) Log->Calls += Name;
}
void InsideInit(void*) { Note('1'); }
void RoutineA(void*) {
  if (Log != nullptr) ++Log->Iterations;
}
void InsideFinal(void*) { Note('4'); }
void OutsideInit(void*) { Note('5'); }
void OutsideLoop(void*) { Note('7'); }
void OutsideFinal(void*) { Note('8'); }

void SetFinishHooks(TCommonFractalVars& V) {
  V.InsideInitEntry = reinterpret_cast<void*>(&InsideInit);
  V.OutsideInitEntry = reinterpret_cast<void*>(&OutsideInit);
  V.InsideFinalEntry = reinterpret_cast<void*>(&InsideFinal);
  V.OutsideFinalEntry = reinterpret_cast<void*>(&OutsideFinal);
}

// The outcome of one pixel.
struct TComputeDriversPixel {
  int32_t Count = 0;
  long double ZRe = 0, ZIm = 0;
  std::string Calls;
  // Calls of routine A.
  int32_t Routines = 0;
};

// A double or extended record with a built-in formula's data block.
template <class TFloat>
class TPlainRig {
public:
  using TVars = std::conditional_t<sizeof(TFloat) == sizeof(double), TDoubleFractalVars, TExtendedFractalVars>;
  using TData = std::conditional_t<sizeof(TFloat) == sizeof(double), TBuiltInDoubleData, TBuiltInExtendedData>;
  static constexpr TFloatPrecision Precision = sizeof(TFloat) == sizeof(double) ? fpDouble : fpExtended;

  TPlainRig(const TPlainRig&) = delete;
  TPlainRig& operator=(const TPlainRig&) = delete;
  TPlainRig(int32_t Kind, TFloat StartRe, TFloat StartIm, double Bailout) : FKind(Kind), FVars(MakeVars(Precision)) {
    auto* Data = reinterpret_cast<TData*>(FData->Bytes);
    Data->Start.Re = StartRe;
    Data->Start.Im = StartIm;
    Data->StartSquared.Re = StartRe * StartRe - StartIm * StartIm;
    Data->StartSquared.Im = 2 * StartRe * StartIm;
    Data->Bailout = Bailout;
    FVars->FormulaInstance = FData->Bytes;
    SetFinishHooks(*FVars);
  }

  TCommonFractalVars& Common() { return *FVars; }
  auto& Fields() { return reinterpret_cast<TVars*>(FVars.get())->Fields; }

  // With PerIteration, routine A is installed, which forces the loop that
  // tests after every iteration.
  TComputeDriversPixel Run(TFloat Re, TFloat Im, int32_t MaxIterations, bool PerIteration = false) {
    FVars->InsideLoopEntry = PerIteration ? reinterpret_cast<void*>(&RoutineA) : nullptr;
    const TComputeDriversPixel Result = RunWithEntries(Re, Im, MaxIterations);
    // Once an iteration; the periodicity check may end an inside pixel
    // before its count.
    if (PerIteration && Result.Count < MaxIterations) {
      EXPECT_EQ(Result.Routines, Result.Count) << "routine A runs once an iteration";
    }
    return Result;
  }

  // With the loop entries as the test set them.
  TComputeDriversPixel RunWithEntries(TFloat Re, TFloat Im, int32_t MaxIterations) {
    FVars->MaxIterations = MaxIterations;
    Fields().Pixel.Re = Re;
    Fields().Pixel.Im = Im;
    THookLog Hooks;
    Log = &Hooks;
    BuiltInManager().GetItem(FKind)->Execute(FVars.get(), Precision);
    Log = nullptr;
    return {FVars->IterationCount, Fields().Z.Re, Fields().Z.Im, Hooks.Calls, Hooks.Iterations};
  }

private:
  int32_t FKind;
  // On the heap: the record keeps its address.
  std::unique_ptr<TDataBlock> FData = std::make_unique<TDataBlock>();
  TVarsPtr FVars;
};

// Iterations of z = z^2 + c from z0 until |z|^2 > bailout, counted as the
// compiled loop counts them: the Mandelbrot set-up takes the first step, and
// every value from the set-up's on is tested before it counts; a value out
// at the j-th test counts j - 1, a pixel that never escapes MaxIterations.
int32_t ReferenceCount(int32_t Kind, double ZRe, double ZIm, double CRe, double CIm, int32_t MaxIterations,
                       double Bailout) {
  auto Step = [&] {
    const double Re = ZRe * ZRe - ZIm * ZIm + CRe;
    ZIm = 2 * ZRe * ZIm + CIm;
    ZRe = Re;
  };
  if (Kind == BuiltInMandelbrot) Step();
  for (int32_t J = 0; J < MaxIterations; ++J) {
    if (ZRe * ZRe + ZIm * ZIm > Bailout) return J;
    Step();
  }
  return MaxIterations;
}

template <class TFloat>
void CompareFastAndPerIteration(int32_t Kind, double Bailout) {
  const bool Julia = Kind == BuiltInJulia;
  TPlainRig<TFloat> Rig(Kind, Julia ? TFloat(-0.8) : 0, Julia ? TFloat(0.156) : 0, Bailout);
  for (int32_t MaxIterations : {2, 3, 9, 16, 17, 24, 100, 1000}) {
    for (int32_t Y = 0; Y < 24; ++Y) {
      for (int32_t X = 0; X < 32; ++X) {
        const TFloat Re = TFloat(-2.2) + TFloat(3.2) * X / 31;
        const TFloat Im = TFloat(-1.3) + TFloat(2.6) * Y / 23;
        const TComputeDriversPixel Fast = Rig.Run(Re, Im, MaxIterations);
        const TComputeDriversPixel Slow = Rig.Run(Re, Im, MaxIterations, true);
        ASSERT_EQ(Fast.Count, Slow.Count) << "maxiter " << MaxIterations << " at " << X << ", " << Y;
        ASSERT_EQ(Fast.ZRe, Slow.ZRe);
        ASSERT_EQ(Fast.ZIm, Slow.ZIm);
        ASSERT_EQ(Fast.Calls, Slow.Calls);
      }
    }
  }
}

}  // namespace

TEST(ComputeDrivers, TheTableIsInstalledIntoTheBuiltInFormulasAndTheManager) {
  RegisterComputeDrivers();
  TBuiltInManager& Manager = BuiltInManager();
  const TFloatPrecision Precisions[] = {fpDouble, fpExtended, fpHuge};
  for (int32_t P = 0; P < 3; ++P) {
    EXPECT_EQ(Manager.GetItem(BuiltInMandelbrot)->GetRoutine(Precisions[P]), GetComputeDriver(P));
    EXPECT_EQ(Manager.GetItem(BuiltInJulia)->GetRoutine(Precisions[P]), GetComputeDriver(3 + P));
    EXPECT_EQ(Manager.GetDefaultRoutine(Precisions[P]), GetComputeDriver(6 + P));
  }
  for (int32_t I = 0; I < ComputeDriverCount; ++I)
    for (int32_t J = 0; J < I; ++J) EXPECT_NE(GetComputeDriver(I), GetComputeDriver(J));
  EXPECT_EQ(GetComputeDriver(-1), nullptr);
  EXPECT_EQ(GetComputeDriver(ComputeDriverCount), nullptr);
}

TEST(ComputeDrivers, FastLoopGivesTheCountsOfTheLoopThatTestsEveryIteration) {
  for (double Bailout : {4.0, 100.0, 1e10}) {
    SCOPED_TRACE(Bailout);
    CompareFastAndPerIteration<double>(BuiltInMandelbrot, Bailout);
    CompareFastAndPerIteration<long double>(BuiltInMandelbrot, Bailout);
    CompareFastAndPerIteration<double>(BuiltInJulia, Bailout);
    CompareFastAndPerIteration<long double>(BuiltInJulia, Bailout);
  }
}

TEST(ComputeDrivers, PlainCountsMatchTheIterationOfZSquaredPlusC) {
  TPlainRig<double> Mandelbrot(BuiltInMandelbrot, 0, 0, 4);
  TPlainRig<double> Julia(BuiltInJulia, -0.8, 0.156, 4);
  TPlainRig<long double> JuliaExtended(BuiltInJulia, -0.8L, 0.156L, 4);
  for (int32_t Y = 0; Y < 20; ++Y) {
    for (int32_t X = 0; X < 30; ++X) {
      const double Re = -1.6 + 3.2 * X / 29, Im = -1.0 + 2.0 * Y / 19;
      const int32_t MandelbrotCount = ReferenceCount(BuiltInMandelbrot, 0, 0, Re, Im, 200, 4);
      const int32_t JuliaCount = ReferenceCount(BuiltInJulia, Re, Im, -0.8, 0.156, 200, 4);
      const TComputeDriversPixel M = Mandelbrot.Run(Re, Im, 200);
      EXPECT_EQ(M.Count, MandelbrotCount) << Re << ", " << Im;
      EXPECT_EQ(M.Calls, MandelbrotCount == 200 ? "154" : "158");
      EXPECT_EQ(Julia.Run(Re, Im, 200).Count, JuliaCount) << Re << ", " << Im;
      EXPECT_EQ(JuliaExtended.Run(Re, Im, 200).Count, JuliaCount) << Re << ", " << Im;
    }
  }
}

TEST(ComputeDrivers, SetUpTakesTheFirstMandelbrotStepAndLeavesJuliaAtThePixel) {
  // Mandelbrot with start 1 + i at c = 0.5: z runs 1 + i, 0.5 + 2i, ...;
  // the routines see start before the loop and every w after it.
  TPlainRig<double> Mandelbrot(BuiltInMandelbrot, 1, 1, 1e6);
  const TComputeDriversPixel M = Mandelbrot.Run(0.5, 0, 1, true);
  EXPECT_EQ(M.Count, 1);
  EXPECT_EQ(M.ZRe, 0.5);
  EXPECT_EQ(M.ZIm, 2);
  EXPECT_EQ(M.Calls, "154");

  // Julia: z0 is the pixel itself, c the seed.
  TPlainRig<double> Julia(BuiltInJulia, 0.25, 0, 1e6);
  const TComputeDriversPixel J = Julia.Run(0.5, 0.5, 2, true);
  EXPECT_EQ(J.Count, 2);
  EXPECT_EQ(J.ZRe, 0.25);  // 0.5 + 0.5i squared is 0.5i
  EXPECT_EQ(J.ZIm, 0.5);
}

TEST(ComputeDrivers, OneIterationAtMostOneIsStillDone) {
  // With a maximum of 1 both loops iterate once; a pixel that stays inside
  // ends with one iteration and the inside finish.
  for (bool PerIteration : {false, true}) {
    TPlainRig<double> Rig(BuiltInMandelbrot, 0, 0, 4);
    const TComputeDriversPixel P = Rig.Run(0.1, 0.1, 1, PerIteration);
    EXPECT_EQ(P.Count, 1);
    EXPECT_EQ(P.Calls, "154");
  }
}

namespace {

struct TPeriodicitySetting {
  int32_t Carry;
  float Tolerance;
};

void SetPeriodicity(TCommonFractalVars& V, const TPeriodicitySetting& S) {
  V.PeriodicityLimit = S.Carry;
  V.PeriodicityMask = 1;
  V.PeriodicityCountdown = 4;
  V.PeriodicityInterval = 4;
  V.PeriodicityTolerance = S.Tolerance;
}

}  // namespace

TEST(ComputeDrivers, PeriodicInsidePointStopsEarlyWithTheMaximumCount) {
  // About 2^30 iterations would widen the mask some 28 times; a periodic
  // orbit is caught after a few.
  const int32_t MaxIterations = 1 << 30;
  for (double C : {-1.0, -0.1, 0.0}) {
    TPlainRig<double> Rig(BuiltInMandelbrot, 0, 0, 4);
    SetPeriodicity(Rig.Common(), {-1, 1e-6f});
    const TComputeDriversPixel P = Rig.Run(C, 0, MaxIterations);
    EXPECT_EQ(P.Count, MaxIterations) << C;
    EXPECT_EQ(P.Calls, "154");
    EXPECT_LT(Rig.Common().PeriodicityMask, 1u << 8) << C;

    TPlainRig<long double> Extended(BuiltInMandelbrot, 0, 0, 4);
    SetPeriodicity(Extended.Common(), {-1, 1e-6f});
    EXPECT_EQ(Extended.Run(C, 0, MaxIterations).Count, MaxIterations) << C;
    EXPECT_LT(Extended.Common().PeriodicityMask, 1u << 8) << C;
  }
}

TEST(ComputeDrivers, CarryZeroTakesTheLoopWithoutPeriodicityCheck) {
  // A tolerance that calls every orbit periodic: with the check, escaping
  // pixels come out inside; with a carry of 0 they escape as without it.
  const double Points[][2] = {{0.3, 0.0}, {-1.9, 0.1}, {0.4, 0.3}, {0.35, 0.5}};
  for (const auto& Point : Points) {
    const int32_t Expected = ReferenceCount(BuiltInMandelbrot, 0, 0, Point[0], Point[1], 500, 4);
    ASSERT_LT(Expected, 500) << "a point that escapes";
    TPlainRig<double> Rig(BuiltInMandelbrot, 0, 0, 4);
    SetPeriodicity(Rig.Common(), {0, 1e30f});
    EXPECT_EQ(Rig.Run(Point[0], Point[1], 500).Count, Expected);
    EXPECT_EQ(Rig.Common().PeriodicityMask, 1u) << "the check never ran";
    SetPeriodicity(Rig.Common(), {-1, 1e30f});
    EXPECT_EQ(Rig.Run(Point[0], Point[1], 500).Count, 500);
    // A carry above the iterations left skips the check: counts as without.
    SetPeriodicity(Rig.Common(), {1, 1e30f});
    EXPECT_EQ(Rig.Run(Point[0], Point[1], 500).Count, Expected);
  }
}

namespace {

// Routines of both colorings that log their order and the real part of z.
thread_local std::vector<std::pair<char, long double>>* Seen = nullptr;
template <class TFloat>
void Watch(char Name, void* Argument) {
  using TVars = std::conditional_t<sizeof(TFloat) == sizeof(double), TDoubleFractalVars, TExtendedFractalVars>;
  if (Seen != nullptr) Seen->push_back({Name, static_cast<TVars*>(Argument)->Fields.Z.Re});
}
template <class TFloat>
void WatchInside(void* Argument) {
  Watch<TFloat>('i', Argument);
}
template <class TFloat>
void WatchOutside(void* Argument) {
  Watch<TFloat>('o', Argument);
}

// The values w of the compiled loop of z^2 + c from the Mandelbrot set-up,
// up to MaxIterations of them and up to the first one beyond the bailout
// (which no routine sees).
template <class TFloat>
std::vector<TFloat> CompiledValues(TFloat CRe, TFloat CIm, int32_t MaxIterations, TFloat Bailout) {
  std::vector<TFloat> Values;
  TFloat Re = CRe, Im = CIm;
  for (int32_t J = 0; J < MaxIterations && !(Re * Re + Im * Im > Bailout); ++J) {
    Values.push_back(Re);
    const TFloat T = Re * Re - Im * Im + CRe;
    Im = 2 * Re * Im + CIm;
    Re = T;
  }
  return Values;
}

template <class TFloat>
void CheckRoutinesSeeTheCompiledValues() {
  TPlainRig<TFloat> Rig(BuiltInMandelbrot, 0, 0, 4);
  Rig.Common().InsideLoopEntry = reinterpret_cast<void*>(&WatchInside<TFloat>);
  Rig.Common().OutsideLoopEntry = reinterpret_cast<void*>(&WatchOutside<TFloat>);
  // Out at the set-up's value, escaping after a few and after many
  // iterations, inside.
  const TFloat Points[][2] = {{3, 0}, {-2.25, 0.5}, {0.3, 0}, {0.26, 0.001}, {-0.1, 0.1}, {-1, 0.05}};
  for (const auto& C : Points) {
    std::vector<std::pair<char, long double>> Calls;
    Seen = &Calls;
    const TComputeDriversPixel P = Rig.RunWithEntries(C[0], C[1], 300);
    Seen = nullptr;
    const std::vector<TFloat> Values = CompiledValues<TFloat>(C[0], C[1], 300, 4);
    EXPECT_EQ(P.Count, static_cast<int32_t>(Values.size())) << C[0] << ", " << C[1];
    EXPECT_EQ(P.Calls, P.Count == 300 ? "154" : "158");
    ASSERT_EQ(Calls.size(), 2 * Values.size()) << C[0] << ", " << C[1];
    for (size_t I = 0; I < Values.size(); ++I) {
      EXPECT_EQ(Calls[2 * I], std::make_pair('i', static_cast<long double>(Values[I]))) << I;
      EXPECT_EQ(Calls[2 * I + 1], std::make_pair('o', static_cast<long double>(Values[I]))) << I;
    }
  }
}

}  // namespace

TEST(ComputeDrivers, RoutinesSeeTheValuesOfTheCompiledLoopAfterItsBailoutTest) {
  // The inside coloring's routine first, then the outside one's, for every
  // value that passed the bailout test; a pixel whose set-up value is
  // already out counts 0 and calls neither.
  CheckRoutinesSeeTheCompiledValues<double>();
  CheckRoutinesSeeTheCompiledValues<long double>();
}

TEST(ComputeDrivers, AValueOutAtTheSetUpCountsNothingWithAndWithoutRoutines) {
  for (bool PerIteration : {false, true}) {
    TPlainRig<double> Mandelbrot(BuiltInMandelbrot, 0, 0, 4);
    const TComputeDriversPixel M = Mandelbrot.Run(2.5, 0.5, 100, PerIteration);
    EXPECT_EQ(M.Count, 0);
    EXPECT_EQ(M.ZRe, 2.5);
    EXPECT_EQ(M.ZIm, 0.5);
    EXPECT_EQ(M.Calls, "158");
    TPlainRig<long double> Julia(BuiltInJulia, -0.5L, 0, 4);
    const TComputeDriversPixel J = Julia.Run(-1.5L, 1.5L, 100, PerIteration);
    EXPECT_EQ(J.Count, 0);
    EXPECT_EQ(J.ZRe, -1.5L);
  }
}

namespace {

void RoutineThatFails(void*) { ADD_FAILURE() << "the stand-alone routine runs although a framed one exists"; }

}  // namespace

extern "C" {
void kx_TestFramedLoop();
void* kx_TestFramedR14 = nullptr;
uint32_t kx_TestFramedMXCSR = 0;
uint16_t kx_TestFramedControlWord = 0;
int32_t kx_TestFramedCalls = 0;
}

TEST(ComputeDrivers, FramedRoutinesRunWithTheRecordInR14AndItsControlValues) {
  // The stand-in changes every register a framed routine may change: the
  // pixels come out as with a routine of the C convention.
  const uint32_t MXCSR = ReadMXCSR();
  const uint16_t ControlWord = ReadControlWord();
  for (int32_t Routines : {1, 2}) {
    TPlainRig<double> Framed(BuiltInMandelbrot, 0, 0, 4);
    TPlainRig<double> Plain(BuiltInMandelbrot, 0, 0, 4);
    // Flush to zero and denormals as zero, which no value here meets; the
    // x87 word differs from the caller's in its unused infinity bit.
    Framed.Common().RoutineMXCSR = 0x9FC0;
    Framed.Common().ControlWord = 0x137F;
    Framed.Common().InsideFramedLoopEntry = reinterpret_cast<void*>(&kx_TestFramedLoop);
    Framed.Common().InsideLoopEntry = reinterpret_cast<void*>(&RoutineThatFails);
    Framed.Common().OutsideLoopEntry = Routines == 2 ? reinterpret_cast<void*>(&RoutineA) : nullptr;
    for (const double C : {0.3, -0.75, -1.5, 0.2}) {
      SetPeriodicity(Framed.Common(), {-1, 1e-6f});
      SetPeriodicity(Plain.Common(), {-1, 1e-6f});
      kx_TestFramedR14 = nullptr;
      kx_TestFramedCalls = 0;
      const TComputeDriversPixel F = Framed.RunWithEntries(C, 0.01, 500);
      const TComputeDriversPixel P = Plain.Run(C, 0.01, 500, true);
      EXPECT_EQ(F.Count, P.Count) << C;
      EXPECT_EQ(F.ZRe, P.ZRe) << C;
      EXPECT_EQ(F.ZIm, P.ZIm) << C;
      EXPECT_EQ(F.Calls, P.Calls) << C;
      EXPECT_EQ(kx_TestFramedCalls, P.Routines) << C;
      if (Routines == 2) { EXPECT_EQ(F.Routines, P.Routines) << C; }
      EXPECT_EQ(kx_TestFramedR14, &Framed.Common());
      EXPECT_EQ(kx_TestFramedMXCSR & ~0x3Fu, 0x9FC0u) << "the mode bits; the flags may be raised";
      EXPECT_EQ(kx_TestFramedControlWord, 0x137F);
      EXPECT_EQ(ReadMXCSR(), MXCSR) << "the caller's values come back";
      EXPECT_EQ(ReadControlWord(), ControlWord);
    }
  }
}

TEST(ComputeDrivers, WithRoutinesPeriodicityEndsInsidePointsAsWithout) {
  // The compiled loop's check runs between the routines and the decrement:
  // periodic points stop after a few calls with the maximum count, and the
  // count, z and the check's state are those of the loop without routines,
  // also where a coarse tolerance calls escaping orbits periodic.
  const int32_t MaxIterations = 1 << 20;
  int32_t Stopped = 0;
  for (const float Tolerance : {1e-6f, 1e-3f, 0.05f}) {
    for (int32_t Y = 0; Y < 12; ++Y) {
      for (int32_t X = 0; X < 16; ++X) {
        const double Re = -2.0 + 2.5 * X / 15, Im = 1.2 * Y / 11;
        TPlainRig<double> Rig(BuiltInMandelbrot, 0, 0, 4);
        SetPeriodicity(Rig.Common(), {-1, Tolerance});
        const TComputeDriversPixel With = Rig.Run(Re, Im, MaxIterations, true);
        const uint32_t Mask = Rig.Common().PeriodicityMask;
        const int32_t Countdown = Rig.Common().PeriodicityCountdown;
        SetPeriodicity(Rig.Common(), {-1, Tolerance});
        const TComputeDriversPixel Without = Rig.Run(Re, Im, MaxIterations);
        ASSERT_EQ(With.Count, Without.Count) << Re << ", " << Im << ", tolerance " << Tolerance;
        ASSERT_EQ(With.ZRe, Without.ZRe);
        ASSERT_EQ(With.ZIm, Without.ZIm);
        ASSERT_EQ(With.Calls, Without.Calls);
        EXPECT_EQ(Mask, Rig.Common().PeriodicityMask);
        EXPECT_EQ(Countdown, Rig.Common().PeriodicityCountdown);
        // Most inside points are caught after a few thousand calls at most
        // (points of the real axis whose orbits wander stay longer).
        if (With.Count == MaxIterations && With.Routines < (1 << 12)) ++Stopped;
      }
    }
  }
  EXPECT_GT(Stopped, 50);
}

TEST(ComputeDrivers, ATerminatedCalculationEndsTheLoopWithRoutinesAtItsNextCheck) {
  // The fifth call sets the flag: the counter stays where it was, four
  // iterations are counted and the pixel finishes outside, as the compiled
  // loop leaves it.
  static thread_local int32_t Calls = 0;
  struct TStop {
    static void Routine(void* Argument) {
      if (++Calls == 5) SetTerminated(*static_cast<TCommonFractalVars*>(Argument), true);
    }
  };
  TPlainRig<long double> Rig(BuiltInMandelbrot, 0, 0, 4);
  Rig.Common().OutsideLoopEntry = reinterpret_cast<void*>(&TStop::Routine);
  Calls = 0;
  const TComputeDriversPixel P = Rig.RunWithEntries(-0.1L, 0.1L, 1000);
  EXPECT_EQ(Calls, 5);
  EXPECT_EQ(P.Count, 4);
  EXPECT_EQ(P.Calls, "158");
}

TEST(ComputeDrivers, GenericDriverRunsInitLoopOnceAndFinishesOutside) {
  for (TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(static_cast<int>(Precision));
    TVarsPtr Vars = MakeVars(Precision, 20);
    SetFinishHooks(*Vars);
    Vars->MaxIterations = 100;
    THookLog Hooks;
    Log = &Hooks;
    Vars->OutsideLoopEntry = reinterpret_cast<void*>(&OutsideLoop);
    BuiltInManager().ExecuteDefault(Vars.get(), Precision);
    EXPECT_EQ(Hooks.Calls, "578");
    EXPECT_EQ(Vars->IterationCount, 1);
    Vars->OutsideLoopEntry = nullptr;
    Hooks.Calls.clear();
    BuiltInManager().ExecuteDefault(Vars.get(), Precision);
    EXPECT_EQ(Hooks.Calls, "58") << "an absent init entry is skipped";
    Log = nullptr;
    if (Precision == fpDouble) { EXPECT_EQ(reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields.Z.Re, 0); }
    if (Precision == fpHuge) { EXPECT_TRUE(reinterpret_cast<THugeFractalVars*>(Vars.get())->HugeZ[0]->IsZero()); }
  }
}

namespace {

// An arbitrary-precision record with a built-in formula's numbers; the
// perturbation drivers run on it too.
class THugeRig {
public:
  THugeRig(int32_t Kind, int32_t Digits, const char* StartRe, const char* StartIm, int32_t Bailout)
      : FKind(Kind), FDigits(Digits), FVars(MakeVars(fpHuge, Digits)) {
    Data()->StartRe = New(StartRe);
    Data()->StartIm = New(StartIm);
    Data()->HugeBailout = new THugeFloatMath(Digits, Bailout);
    Data()->Bailout = Bailout;
    FVars->FormulaInstance = FData->Bytes;
    SetFinishHooks(*FVars);
  }
  ~THugeRig() {
    delete Data()->StartRe;
    delete Data()->StartIm;
    delete Data()->HugeBailout;
  }
  THugeRig(const THugeRig&) = delete;
  THugeRig& operator=(const THugeRig&) = delete;

  THugeFloatMath* New(const char* Text) const {
    auto* Value = new THugeFloatMath(FDigits);
    Value->SetText(Text);
    return Value;
  }
  TBuiltInHugeData* Data() { return reinterpret_cast<TBuiltInHugeData*>(FData->Bytes); }
  THugeFractalVars& Huge() { return *reinterpret_cast<THugeFractalVars*>(FVars.get()); }
  TCommonFractalVars& Common() { return *FVars; }

  // The pixel at Re + DRe, Im + DIm.
  void SetPixel(const THugeFloatBase& Re, const THugeFloatBase& Im, long double DRe = 0, long double DIm = 0) {
    THugeFloatMath Offset(FDigits);
    Huge().HugePixel[0]->Assign(Re);
    Offset.SetExtended(DRe);
    Huge().HugePixel[0]->Add(Offset);
    Huge().HugePixel[1]->Assign(Im);
    Offset.SetExtended(DIm);
    Huge().HugePixel[1]->Add(Offset);
    if (FVars->PerturbationPrecision == fpExtended) {
      Huge().Fields.Extended.Pixel = {Huge().HugePixel[0]->GetExtended(), Huge().HugePixel[1]->GetExtended()};
      Huge().Fields.Extended.DPixel = {DRe, DIm};
    } else {
      Huge().Fields.Double.Pixel = {static_cast<double>(Huge().HugePixel[0]->GetExtended()),
                                    static_cast<double>(Huge().HugePixel[1]->GetExtended())};
      Huge().Fields.Double.DPixel = {static_cast<double>(DRe), static_cast<double>(DIm)};
    }
  }

  TComputeDriversPixel Run(TFloatPrecision Precision, int32_t MaxIterations) {
    FVars->MaxIterations = MaxIterations;
    THookLog Hooks;
    Log = &Hooks;
    BuiltInManager().GetItem(FKind)->Execute(FVars.get(), Precision);
    Log = nullptr;
    return {FVars->IterationCount, Huge().Fields.Double.Z.Re, Huge().Fields.Double.Z.Im, Hooks.Calls, Hooks.Iterations};
  }

private:
  int32_t FKind;
  int32_t FDigits;
  // On the heap: the record keeps its address.
  std::unique_ptr<TDataBlock> FData = std::make_unique<TDataBlock>();
  TVarsPtr FVars;
};

// An orbit store of MaxIterations + 1 points, in double or extended.
struct TOrbitStore {
  explicit TOrbitStore(int32_t MaxIterations) : Points(static_cast<size_t>(MaxIterations) + 1) {}
  std::vector<TDoubleComplex> Points;
};

struct TExtendedOrbitStore {
  explicit TExtendedOrbitStore(int32_t MaxIterations) : Points(static_cast<size_t>(MaxIterations) + 1) {}
  std::vector<TExtendedComplex> Points;
};

}  // namespace

TEST(ComputeDrivers, ArbitraryLoopReportsAnEscapeOneIterationLaterThanThePlainLoop) {
  // Both test |z|^2 against the bailout; the arbitrary-precision loop looks
  // at z before its step, the plain loop after it. The plain Mandelbrot loop
  // takes its first step untested in the set-up, so its escapes come one
  // iteration earlier; the plain Julia loop tests its first step and counts
  // as the arbitrary loop does, which ends one step further.
  for (int32_t Kind : {BuiltInMandelbrot, BuiltInJulia}) {
    const bool Julia = Kind == BuiltInJulia;
    THugeRig Huge(Kind, 30, Julia ? "-0.75" : "0", Julia ? "0.125" : "0", 4);
    TPlainRig<double> Plain(Kind, Julia ? -0.75 : 0, Julia ? 0.125 : 0, 4);
    THugeFloatMath Zero(30);
    int32_t Escaping = 0;
    for (int32_t Y = -8; Y <= 8; ++Y) {
      for (int32_t X = -16; X <= 8; ++X) {
        // Off the dyadic grid, so that no |z|^2 meets the bailout exactly
        // (the loops compare with > and >=).
        const double Re = X / 8.0 + 1 / 64.0, Im = Y / 8.0 + 1 / 64.0;
        if (Re * Re + Im * Im > 4) continue;  // z1 escapes already
        Huge.SetPixel(Zero, Zero, Re, Im);
        const TComputeDriversPixel H = Huge.Run(fpHuge, 60);
        const TComputeDriversPixel P = Plain.Run(Re, Im, 60);
        if (P.Count == 60) {
          EXPECT_EQ(H.Count, 60) << Re << ", " << Im;
          EXPECT_EQ(H.Calls, "154");
        } else {
          ++Escaping;
          EXPECT_EQ(H.Count, Julia ? P.Count : P.Count + 1) << Re << ", " << Im;
          EXPECT_EQ(H.Calls, "158");
        }
      }
    }
    EXPECT_GT(Escaping, 100);
  }
}

TEST(ComputeDrivers, ArbitraryLoopRecordsTheOrbitAndItsSeries) {
  // The series is measured at the reach of the reference: offsets (pixels)
  // times the spacing. c = 0.35 + 0.5i escapes after a few iterations.
  struct TCase {
    int32_t Offset;
    long double Spacing;
    const char* Expected;  // "none", "all" or "two"
  };
  const TCase Cases[] = {
      // No reach measures nothing: no iteration may be skipped.
      {0, 1e-10L, "none"},
      {10, std::numeric_limits<long double>::quiet_NaN(), "none"},
      {10, std::numeric_limits<long double>::infinity(), "none"},
      // A tiny reach: the third term never counts, every iteration is skipped.
      {10, 1e-30L, "all"},
      // A reach of about the set's size: the third term counts at once after
      // the first iteration (whose third coefficient is exactly 0).
      {1000, 1e-3L, "two"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Offset) + " x " + std::to_string(static_cast<double>(Case.Spacing)));
    THugeRig Rig(BuiltInMandelbrot, 30, "0", "0", 4);
    THugeFloatMath Zero(30);
    Rig.SetPixel(Zero, Zero, 0.35, 0.5);
    TOrbitStore Orbit(50);
    TSeriesApproximationInfo Series{};
    Series.Terms = -1;
    Rig.Common().OrbitCursor = Orbit.Points.data();
    Rig.Huge().SeriesApproximation = &Series;
    Rig.Huge().SeriesOffsetX = Rig.Huge().SeriesOffsetY = Case.Offset;
    Rig.Huge().SeriesPixelSpacing = Case.Spacing;
    const TComputeDriversPixel P = Rig.Run(fpHuge, 50);
    ASSERT_GT(P.Count, 2);
    ASSERT_LT(P.Count, 50);
    EXPECT_EQ(Rig.Common().OrbitCursor, Orbit.Points.data()) << "put back to its start";
    // z1 = c, z2 = c^2 + c, ...; one point more than the count.
    double Re = 0.35, Im = 0.5;
    for (int32_t I = 0; I <= P.Count; ++I) {
      EXPECT_NEAR(Orbit.Points[I].Re, Re, 1e-9 * std::max(1.0, std::fabs(Re))) << I;
      EXPECT_NEAR(Orbit.Points[I].Im, Im, 1e-9 * std::max(1.0, std::fabs(Im))) << I;
      const double T = Re * Re - Im * Im + 0.35;
      Im = 2 * Re * Im + 0.5;
      Re = T;
    }
    EXPECT_EQ(Orbit.Points[P.Count + 1].Re, 0);
    const std::string Expected = Case.Expected;
    if (Expected == "none") {
      EXPECT_EQ(Series.Terms, 0);
    } else if (Expected == "all") {
      EXPECT_EQ(Series.Terms, P.Count);
    } else {
      // dz2 = (2 c + 1) d + d^2.
      EXPECT_EQ(Series.Terms, 2);
      EXPECT_NEAR(static_cast<double>(Series.Coefficients[0].Re), 1.7, 1e-15);
      EXPECT_NEAR(static_cast<double>(Series.Coefficients[0].Im), 1.0, 1e-15);
      EXPECT_EQ(Series.Coefficients[1].Re, 1);
      EXPECT_EQ(Series.Coefficients[1].Im, 0);
      EXPECT_EQ(Series.Coefficients[2].Re, 0);
      EXPECT_EQ(Series.Coefficients[2].Im, 0);
    }
  }
}

namespace {

// A deep view: 40 x 40 pixels of 1e-42 around i, a point of the Mandelbrot
// set and of the Julia set of c = i whose orbit is preperiodic; the nearby
// pixels escape after some hundred iterations.
struct TDeepView {
  static constexpr int32_t Size = 40;
  static constexpr int32_t MaxIterations = 600;
  static constexpr long double Spacing = 1e-42L;
  static long double Offset(int32_t I) { return (I - Size / 2) * Spacing; }
};

struct TDeepOutcome {
  int32_t Compared = 0;
  int32_t Equal = 0;
  int32_t Glitched = 0;
};

// The perturbation driver of that precision against the arbitrary-precision
// one over the view; UseSeries: with the reference orbit's series.
TDeepOutcome CompareDeepView(int32_t Kind, TFloatPrecision Precision, bool UseSeries) {
  const int32_t Digits = 80;
  const bool Julia = Kind == BuiltInJulia;
  THugeRig Rig(Kind, Digits, "0", Julia ? "1" : "0", 4);
  std::unique_ptr<THugeFloatMath> CentreRe(Rig.New("0"));
  std::unique_ptr<THugeFloatMath> CentreIm(Rig.New("1"));
  THugeFractalVars& H = Rig.Huge();
  Rig.Common().PerturbationPrecision = Precision;

  // The reference: the centre pixel in arbitrary precision.
  TOrbitStore Orbit(TDeepView::MaxIterations);
  TExtendedOrbitStore ExtendedOrbit(TDeepView::MaxIterations);
  void* const OrbitStart =
      Precision == fpExtended ? static_cast<void*>(ExtendedOrbit.Points.data()) : Orbit.Points.data();
  TSeriesApproximationInfo Series{};
  Rig.SetPixel(*CentreRe, *CentreIm);
  Rig.Common().OrbitCursor = OrbitStart;
  H.SeriesApproximation = UseSeries ? &Series : nullptr;
  H.SeriesOffsetX = H.SeriesOffsetY = TDeepView::Size / 2;
  H.SeriesPixelSpacing = TDeepView::Spacing;
  Rig.Run(fpHuge, TDeepView::MaxIterations);
  EXPECT_EQ(Rig.Common().IterationCount, TDeepView::MaxIterations) << "the reference stays inside";
  if (UseSeries && !Julia) {
    EXPECT_GT(Series.Terms, 0);
  }

  TDeepOutcome Outcome;
  Rig.Common().PerturbationTolerance = 1e-3;
  for (int32_t Y = 0; Y < TDeepView::Size; ++Y) {
    for (int32_t X = 0; X < TDeepView::Size; ++X) {
      Rig.SetPixel(*CentreRe, *CentreIm, TDeepView::Offset(X), TDeepView::Offset(Y));
      Rig.Common().OrbitCursor = nullptr;
      H.SeriesApproximation = nullptr;
      const TComputeDriversPixel Exact = Rig.Run(fpHuge, TDeepView::MaxIterations);

      Rig.Common().OrbitCursor = OrbitStart;
      H.SeriesApproximation = UseSeries ? &Series : nullptr;
      Rig.Common().PerturbationValid = true;
      const TComputeDriversPixel Perturbed = Rig.Run(Precision, TDeepView::MaxIterations);
      if (!Rig.Common().PerturbationValid) {
        ++Outcome.Glitched;
        continue;
      }
      ++Outcome.Compared;
      if (Perturbed.Count == Exact.Count && Perturbed.Calls == Exact.Calls) ++Outcome.Equal;
    }
  }
  return Outcome;
}

}  // namespace

TEST(ComputeDrivers, DeepViewPerturbationMatchesArbitraryPrecision) {
  struct TCase {
    int32_t Kind;
    TFloatPrecision Precision;
    bool UseSeries;
  };
  const TCase Cases[] = {{BuiltInMandelbrot, fpDouble, false},
                         {BuiltInMandelbrot, fpDouble, true},
                         {BuiltInMandelbrot, fpExtended, true},
                         {BuiltInJulia, fpDouble, false},
                         {BuiltInJulia, fpExtended, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Kind == BuiltInJulia ? "Julia" : "Mandelbrot") +
                 (Case.Precision == fpExtended ? " extended" : " double") + (Case.UseSeries ? " with series" : ""));
    const TDeepOutcome O = CompareDeepView(Case.Kind, Case.Precision, Case.UseSeries);
    std::cout << "compared " << O.Compared << ", equal " << O.Equal << ", glitched " << O.Glitched << "\n";
    EXPECT_GE(O.Compared, TDeepView::Size * TDeepView::Size * 9 / 10);
    EXPECT_GE(O.Equal * 1000, O.Compared * 999);
  }
}

TEST(ComputeDrivers, GlitchEndsThePixelAtOnceAndClearsTheFlag) {
  // A tolerance below every ratio: the first step already counts as a
  // glitch, so nothing is iterated and z stays as the set-up left it.
  for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
    THugeRig Rig(BuiltInMandelbrot, 30, "0", "0", 4);
    Rig.Common().PerturbationPrecision = Precision;
    TExtendedOrbitStore Orbit(20);
    THugeFloatMath Zero(30);
    Rig.SetPixel(Zero, Zero, 0.125, 0.25);
    Rig.Common().OrbitCursor = Orbit.Points.data();
    Rig.Common().PerturbationValid = true;
    Rig.Common().PerturbationTolerance = -1;
    const TComputeDriversPixel P = Rig.Run(Precision, 20);
    EXPECT_FALSE(Rig.Common().PerturbationValid);
    EXPECT_EQ(P.Count, 0);
    EXPECT_EQ(P.Calls, "158");
    EXPECT_EQ(Rig.Common().OrbitCursor, Orbit.Points.data()) << "no orbit point was taken";
  }
}

TEST(ComputeDrivers, PerturbationLoopGivesTheCallersControlValuesBack) {
  // Rounding toward -infinity in the record; the caller's modes come back.
  THugeRig Rig(BuiltInMandelbrot, 30, "0", "0", 4);
  TOrbitStore Orbit(20);
  THugeFloatMath Zero(30);
  Rig.SetPixel(Zero, Zero, 0.125, 0.25);
  Rig.Common().RoutineMXCSR = 0x3F80;
  Rig.Common().ControlWord = 0x177F;
  Rig.Common().OrbitCursor = Orbit.Points.data();
  Rig.Common().PerturbationTolerance = 1e-3;
  const uint32_t MXCSR = ReadMXCSR();
  const uint16_t ControlWord = ReadControlWord();
  Rig.Run(fpDouble, 20);
  EXPECT_EQ(ReadMXCSR(), MXCSR);
  EXPECT_EQ(ReadControlWord(), ControlWord);
}

TEST(ComputeDrivers, PerturbationLoopRunsFramedRoutinesWithTheRecordInR14AndItsControlValues) {
  for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
    THugeRig Rig(BuiltInMandelbrot, 30, "0", "0", 4);
    Rig.Common().PerturbationPrecision = Precision;
    TExtendedOrbitStore Orbit(40);
    THugeFloatMath Zero(30);
    Rig.SetPixel(Zero, Zero, 0.125, 0.25);
    Rig.Common().RoutineMXCSR = 0x9FC0;
    Rig.Common().ControlWord = 0x137F;
    Rig.Common().PerturbationTolerance = 1e-3;
    auto Run = [&] {
      Rig.Common().OrbitCursor = Orbit.Points.data();
      Rig.Common().PerturbationValid = true;
      return Rig.Run(Precision, 40);
    };
    const TComputeDriversPixel Without = Run();
    Rig.Common().InsideFramedLoopEntry = reinterpret_cast<void*>(&kx_TestFramedLoop);
    Rig.Common().InsideLoopEntry = reinterpret_cast<void*>(&RoutineThatFails);
    kx_TestFramedR14 = nullptr;
    kx_TestFramedCalls = 0;
    const TComputeDriversPixel With = Run();
    EXPECT_TRUE(Rig.Common().PerturbationValid);
    EXPECT_EQ(With.Count, Without.Count);
    EXPECT_EQ(With.Calls, Without.Calls);
    EXPECT_EQ(kx_TestFramedCalls, With.Count == 40 ? 40 : With.Count - 1);
    EXPECT_EQ(kx_TestFramedR14, &Rig.Common());
    EXPECT_EQ(kx_TestFramedMXCSR & ~0x3Fu, 0x9FC0u);
    EXPECT_EQ(kx_TestFramedControlWord, 0x137F);
  }
}

namespace {

// What a perturbation run leaves: the count, the hooks that ran, the flag,
// the orbit cursor, and the bits of z, the delta and the probe.
struct TPerturbationOutcome {
  int32_t Count = 0;
  std::string Calls;
  bool Valid = false;
  const void* Cursor = nullptr;
  std::string Bits;
  bool operator==(const TPerturbationOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& Stream, const TPerturbationOutcome& O) {
  Stream << "count " << O.Count << ", calls " << O.Calls << (O.Valid ? ", valid" : ", glitched") << ", cursor "
         << O.Cursor << ", bits";
  for (unsigned char Byte : O.Bits) Stream << ' ' << std::hex << static_cast<int>(Byte) << std::dec;
  return Stream;
}

// The ten bytes of an extended value where it lies (a copy through the x87
// stack could change a NaN).
void AppendExtendedBits(std::string& Bits, const long double& Value) {
  Bits.append(reinterpret_cast<const char*>(&Value), 10);
}

}  // namespace

TEST(ComputeDrivers, ExtendedPerturbationWithoutRoutinesGivesTheBitsOfTheLoopWithRoutines) {
  // Without the colorings' per-iteration routines the extended loop runs in
  // assembly; with a framed routine (which leaves the pixel alone) it runs
  // the loop written in C++. Both leave the same bits: for pixels that
  // escape, reach the limit or glitch (in the first step, later, or in the
  // last), with and without the series, in every rounding mode and
  // precision control, in views whose deltas lie inside and far below the
  // range of doubles.
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  struct TView {
    int32_t Kind;
    int32_t Digits;
    long double Spacing;
    int32_t MaxIterations;
  };
  const TView Views[] = {{BuiltInMandelbrot, 80, 1e-42L, 600},
                         {BuiltInJulia, 80, 1e-42L, 600},
                         {BuiltInMandelbrot, 500, 1e-420L, 1500}};
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Tolerances[] = {1e-5, 1e-3, 100, 1e-17, 1e-18, 1e-19, -1, NaN};
  const double Bailouts[] = {4, 0.25, 1e6, NaN};
  // Precision control 64, 53 and 24 bits, each rounding mode.
  const uint16_t ControlWords[] = {0x137F, 0x127F, 0x107F, 0x177F, 0x1B7F, 0x1F7F, 0x1A7F};
  int32_t Escaped = 0, Limited = 0, Glitched = 0, GlitchedFirst = 0;
  for (const TView& View : Views) {
    SCOPED_TRACE(std::string(View.Kind == BuiltInJulia ? "Julia" : "Mandelbrot") + " at " +
                 std::to_string(static_cast<double>(std::log10(View.Spacing))));
    const bool Julia = View.Kind == BuiltInJulia;
    THugeRig Rig(View.Kind, View.Digits, "0", Julia ? "1" : "0", 4);
    std::unique_ptr<THugeFloatMath> CentreRe(Rig.New("0"));
    std::unique_ptr<THugeFloatMath> CentreIm(Rig.New("1"));
    THugeFractalVars& H = Rig.Huge();
    TCommonFractalVars& C = Rig.Common();
    C.PerturbationPrecision = fpExtended;
    TExtendedOrbitStore Orbit(View.MaxIterations);
    TSeriesApproximationInfo Series{};
    Rig.SetPixel(*CentreRe, *CentreIm);
    C.OrbitCursor = Orbit.Points.data();
    H.SeriesApproximation = &Series;
    H.SeriesOffsetX = H.SeriesOffsetY = 20;
    H.SeriesPixelSpacing = View.Spacing;
    Rig.Run(fpHuge, View.MaxIterations);
    ASSERT_EQ(C.IterationCount, View.MaxIterations) << "the reference stays inside";

    std::uniform_int_distribution<int32_t> Offset(-20, 20);
    for (int32_t Pixel = 0; Pixel < 150; ++Pixel) {
      const int32_t X = Offset(Random), Y = Offset(Random);
      const double Tolerance = Tolerances[Random() % std::size(Tolerances)];
      const double Bailout = Bailouts[Random() % std::size(Bailouts)];
      const uint16_t ControlWord = Random() % 2 == 0 ? 0x137F : ControlWords[Random() % std::size(ControlWords)];
      const bool UseSeries = !Julia && Random() % 2 == 0;
      int32_t Limit = Random() % 3 == 0 ? 1 + static_cast<int32_t>(Random() % View.MaxIterations) : View.MaxIterations;
      Rig.Data()->Bailout = Bailout;
      C.ControlWord = ControlWord;
      C.PerturbationTolerance = Tolerance;
      auto Run = [&](bool Routine) {
        // Each run from the pixel itself: the Julia loop takes up its offset.
        Rig.SetPixel(*CentreRe, *CentreIm, X * View.Spacing, Y * View.Spacing);
        C.InsideFramedLoopEntry = Routine ? reinterpret_cast<void*>(&kx_TestFramedLoop) : nullptr;
        C.OrbitCursor = Orbit.Points.data();
        H.SeriesApproximation = UseSeries ? &Series : nullptr;
        C.PerturbationValid = true;
        const TComputeDriversPixel P = Rig.Run(fpExtended, Limit);
        TPerturbationOutcome O{P.Count, P.Calls, C.PerturbationValid, C.OrbitCursor, {}};
        const auto& F = H.Fields.Extended;
        for (const long double* Value : {&F.Z.Re, &F.Z.Im, &F.MainDelta.Re, &F.MainDelta.Im, &F.ShadowDelta.Re,
                                         &F.ShadowDelta.Im})
          AppendExtendedBits(O.Bits, *Value);
        return O;
      };
      const std::string Case = "pixel " + std::to_string(X) + ", " + std::to_string(Y) + ", tolerance " +
                               std::to_string(Tolerance) + ", bailout " + std::to_string(Bailout) +
                               ", control word " + std::to_string(ControlWord) + (UseSeries ? ", series" : "");
      const TPerturbationOutcome Fast = Run(false);
      EXPECT_EQ(Fast, Run(true)) << Case << ", limit " << Limit;
      if (!Fast.Valid) {
        ++Glitched;
        // A tolerance below every ratio: the first step glitches.
        if (Tolerance < 0) ++GlitchedFirst;
        // Again with the glitching step as the last one (the count holds the
        // steps the series skipped).
        Limit = Fast.Count + 1;
        const TPerturbationOutcome Last = Run(false);
        EXPECT_FALSE(Last.Valid) << Case;
        EXPECT_EQ(Last, Run(true)) << Case << ", limit " << Limit;
      } else if (Fast.Count < Limit) {
        ++Escaped;
      } else {
        ++Limited;
      }
    }
    C.InsideFramedLoopEntry = nullptr;
  }
  EXPECT_GT(Escaped, 0);
  EXPECT_GT(Limited, 0);
  EXPECT_GT(Glitched, GlitchedFirst);
  EXPECT_GT(GlitchedFirst, 0);
}

// The arbitrary-precision built-in loop checks periodicity as the compiled
// loop does: an attracted orbit ends inside long before the maximum, and a
// pixel that escapes keeps its count.
TEST(ComputeDrivers, ArbitraryLoopStopsPeriodicOrbits) {
  constexpr int32_t MaxIterations = 2000;
  struct TCase {
    long double Re, Im;
    bool Inside;
  };
  // Near the attracting fixed point of the main cardioid; in a bulb of
  // period two; outside near the cusp, escaping after about thirty.
  const TCase Cases[] = {{-0.1L, 0.1L, true}, {-1.0L, 0.05L, true}, {0.26L, 0.0L, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(static_cast<double>(Case.Re));
    THugeRig Huge(BuiltInMandelbrot, 30, "0", "0", 4);
    THugeFloatMath Zero(30);
    Huge.SetPixel(Zero, Zero, Case.Re, Case.Im);
    Huge.Common().InsideLoopEntry = reinterpret_cast<void*>(&RoutineA);
    Huge.Common().PeriodicityLimit = 0;
    const TComputeDriversPixel Plain = Huge.Run(fpHuge, MaxIterations);
    Huge.Common().PeriodicityLimit = MaxIterations;
    Huge.Common().PeriodicityMask = 0;
    Huge.Common().PeriodicityCountdown = 2;
    Huge.Common().PeriodicityInterval = 2;
    Huge.Common().HugePeriodicityTolerance = 1e-20L;
    const TComputeDriversPixel Checked = Huge.Run(fpHuge, MaxIterations);
    EXPECT_EQ(Checked.Count, Plain.Count);
    EXPECT_EQ(Checked.Calls, Plain.Calls);
    if (Case.Inside) {
      EXPECT_EQ(Plain.Count, MaxIterations);
      EXPECT_LT(Checked.Routines, MaxIterations / 4) << "of " << Plain.Routines;
    } else {
      EXPECT_LT(Plain.Count, MaxIterations);
      EXPECT_EQ(Checked.Routines, Plain.Routines);
    }
  }
}
