/*
 * Builds iteration routines in x86 machine code and runs them, then compares what they leave
 * behind with a C++ loop or with values worked out by hand. EncodeBodies writes the loop's blocks,
 * BuildIterationRoutine sets them into an image with prologue, loop check and epilogue, and
 * RunPoint executes that image on a fresh variable record whose entries count their calls in
 * Calls. Other tests measure emitted templates, call the arbitrary-precision helpers directly or
 * run single perturbation and delta steps. Generated code reaches the record through r14 and the
 * instance through r15, so both must outlive Execute.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompX86Executable.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

// Memory operands take a signed 32-bit displacement while offsetof yields size_t; the cast here
// keeps the macros below free of narrowing warnings at each use.
constexpr int32_t CommonOffset(size_t Offset) { return static_cast<int32_t>(Offset); }
#define COMMON(Name) CommonOffset(offsetof(TCommonFractalVars, Name))
#define DOUBLE_FIELD(Name) CommonOffset(offsetof(TDoubleFractalVars, Fields.Name))
#define EXTENDED_FIELD(Name) CommonOffset(offsetof(TExtendedFractalVars, Fields.Name))

// What the colorings' entries saw.
struct TEntryCalls {
  int InsideInit = 0;
  int OutsideInit = 0;
  int InsideFinal = 0;
  int OutsideFinal = 0;
};
// The entries only add to these counts, so each test that reads them clears the struct right
// before Execute. Being thread-local, the counts of one thread do not mix with those of another.
thread_local TEntryCalls Calls;

void InsideInit(void*) { ++Calls.InsideInit; }
void OutsideInit(void*) { ++Calls.OutsideInit; }
void InsideFinal(void*) { ++Calls.InsideFinal; }
void OutsideFinal(void*) { ++Calls.OutsideFinal; }

// The instance data of the test routines: the bailout radius squared and the
// count of loop bodies run.
struct alignas(16) TInstance {
  // The SSE2 bailout loads this double, the x87 bailout loads FourExtended; both must hold the
  // same bound, or the two precisions would leave the loop at different radii.
  double Four = 4.0;
  // Incremented by the generated loop body itself, through r15. It tells how many bodies really
  // ran, which IterationCount cannot: a point found periodic reports the full maximum after a few
  // bodies.
  uint64_t Bodies = 0;
  long double FourExtended = 4.0L;
};

// How BAILOUT looks.
enum TBailout { bkMandelbrot, bkFoldedTrue, bkFoldedFalse, bkAbsent };

// The body blocks of z = z^2 + c with bailout |z|^2 > 4, in SSE2 double or
// x87 extended, each also counting its run in the instance.
struct TBodies {
  TRoutineAssembler Init, Loop, Bailout;
};

// Fills the three blocks separately, so that the image can place its own code between them. With
// Iterate false the init block stays empty and the loop body only counts, which leaves a Z preset
// in the record untouched for the loop check to see.
void EncodeBodies(TBodies& B, bool Extended, TBailout Bailout, bool Iterate) {
  if (Iterate) {
    TX86Assembler A(&B.Init);
    if (Extended) {
      // One zero is loaded and duplicated, and the two popping stores consume both, so the x87
      // stack is empty again when the loop starts.
      A.AppendBytes("\xD9\xEE", 2);  // fldz
      A.FLdSt(0);
      A.FStP80(MakeMemRef(xrR14, EXTENDED_FIELD(Z.Re)));
      A.FStP80(MakeMemRef(xrR14, EXTENDED_FIELD(Z.Im)));
    } else {
      A.XorPD(0, 0);
      // A single 16-byte store clears Z.Re and Z.Im together. movaps faults on an unaligned
      // address, so Z has to lie on a 16-byte boundary in the record.
      A.MovAPS(MakeMemRef(xrR14, DOUBLE_FIELD(Z)), 0);
    }
  }
  {
    TX86Assembler A(&B.Loop);
    // Counted ahead of the arithmetic and the bailout, so the iteration that leaves the loop is
    // included: a point that escapes at once shows one body and an iteration count of 0.
    A.Inc(xsNative, MakeMemRef(xrR15, offsetof(TInstance, Bodies)));
    if (Iterate && Extended) {
      // The old re and im stay on the x87 stack below the working values. That is why Z.Re can be
      // stored before the imaginary part is computed: the product re * im still uses the old pair.
      A.FLd80(MakeMemRef(xrR14, EXTENDED_FIELD(Z.Im)));
      A.FLd80(MakeMemRef(xrR14, EXTENDED_FIELD(Z.Re)));  // re im
      A.FLdSt(0);
      A.AppendBytes("\xD8\xC8", 2);  // fmul st, st: re^2 re im
      A.FLdSt(2);
      A.AppendBytes("\xD8\xC8", 2);  // im^2 re^2 re im
      A.AppendBytes("\xDE\xE9", 2);  // fsubp: re^2 - im^2, re, im
      A.FLd80(MakeMemRef(xrR14, EXTENDED_FIELD(Pixel.Re)));
      A.AppendBytes("\xDE\xC1", 2);  // faddp
      A.FStP80(MakeMemRef(xrR14, EXTENDED_FIELD(Z.Re)));
      A.AppendBytes("\xDE\xC9", 2);  // fmulp: re * im
      A.AppendBytes("\xD8\xC0", 2);  // fadd st, st
      A.FLd80(MakeMemRef(xrR14, EXTENDED_FIELD(Pixel.Im)));
      A.AppendBytes("\xDE\xC1", 2);
      A.FStP80(MakeMemRef(xrR14, EXTENDED_FIELD(Z.Im)));
    } else if (Iterate) {
      // Both stores to Z wait until the end, because the new imaginary part needs the old real
      // one. The order of operations, (re^2 - im^2) + c.re and (t + t) + c.im, is the one
      // ReferenceLoop uses; another order could round differently and shift an iteration count.
      A.Mov(xsDouble, 0, MakeMemRef(xrR14, DOUBLE_FIELD(Z.Re)));
      A.Mov(xsDouble, 1, MakeMemRef(xrR14, DOUBLE_FIELD(Z.Im)));
      A.Mov(xsDouble, 2, MakeMemRef(xrR14, DOUBLE_FIELD(Z.Re)));
      A.MulSD(2, TX86Operand(0));
      A.Mov(xsDouble, 3, MakeMemRef(xrR14, DOUBLE_FIELD(Z.Im)));
      A.MulSD(3, TX86Operand(1));
      A.SubSD(2, TX86Operand(3));
      A.AddSD(2, MakeMemRef(xrR14, DOUBLE_FIELD(Pixel.Re)));
      A.MulSD(1, TX86Operand(0));
      A.AddSD(1, TX86Operand(1));
      A.AddSD(1, MakeMemRef(xrR14, DOUBLE_FIELD(Pixel.Im)));
      A.Mov(xsDouble, MakeMemRef(xrR14, DOUBLE_FIELD(Z.Re)), 2);
      A.Mov(xsDouble, MakeMemRef(xrR14, DOUBLE_FIELD(Z.Im)), 1);
    }
  }
  TX86Assembler A(&B.Bailout);
  switch (Bailout) {
    case bkMandelbrot:
      if (Extended) {
        A.FLd80(MakeMemRef(xrR14, EXTENDED_FIELD(Z.Re)));
        A.AppendBytes("\xD8\xC8", 2);
        A.FLd80(MakeMemRef(xrR14, EXTENDED_FIELD(Z.Im)));
        A.AppendBytes("\xD8\xC8", 2);
        A.AppendBytes("\xDE\xC1", 2);  // m
        A.FLd80(MakeMemRef(xrR15, offsetof(TInstance, FourExtended)));
        // The exchange brings m to the top, so the compare asks whether m is above 4 and not the
        // reverse. fcomip pops m and the fstp after it pops the 4 without touching the CPU flags,
        // which leaves the stack empty and the result ready for the jump. Unordered operands set
        // the carry flag, so "above" fails for a NaN.
        A.FXch(1);                     // m 4
        A.AppendBytes("\xDF\xF1", 2);  // fcomip st, st(1)
        A.FStPSt(0);
      } else {
        A.Mov(xsDouble, 0, MakeMemRef(xrR14, DOUBLE_FIELD(Z.Re)));
        A.MulSD(0, TX86Operand(0));
        A.Mov(xsDouble, 1, MakeMemRef(xrR14, DOUBLE_FIELD(Z.Im)));
        A.MulSD(1, TX86Operand(1));
        A.AddSD(0, TX86Operand(1));
        A.Mov(xsDouble, 1, MakeMemRef(xrR15, offsetof(TInstance, Four)));
        A.ComISD(0, 1);
      }
      // Leaves the loop when |z|^2 > 4 (unordered stays).
      B.Bailout.SetExitJumpPosition(A.JccNear(ccAbove, 0) - 4);
      break;
    case bkFoldedTrue:
      A.Nop();
      break;
    case bkFoldedFalse:
      // The jump is emitted with displacement 0, and the position of its last four bytes is
      // recorded so that it can be aimed at the loop exit once that address is known. The
      // conditional jump above is handled the same way; the folded-true and absent forms record no
      // exit.
      B.Bailout.SetExitJumpPosition(A.JmpNear(0) - 4);
      break;
    case bkAbsent:
      break;
  }
}

TFloatConfiguration* Configuration(TFloatPrecision Precision) {
  static TFloatConfiguration Configurations[FloatPrecisionCount];
  // The initializer of a function-local static runs once, on the first call, and sets up all
  // precisions together. The returned pointers stay valid for the whole run, so images and records
  // can share one configuration per precision.
  static const bool Set = [] {
    for (int32_t P = 0; P < FloatPrecisionCount; ++P) Configurations[P].SetPrecision(static_cast<TFloatPrecision>(P));
    Configurations[fpHuge].SetDigits(30);
    return true;
  }();
  (void)Set;
  return &Configurations[Precision];
}

// The iteration routine assembled as the formula slot does it.
std::unique_ptr<TExecutableCodeAssembler> BuildIterationRoutine(TFloatPrecision Precision, TBailout Bailout,
                                                                bool Iterate = true) {
  // Only extended precision selects the x87 blocks; the others get the SSE2 ones, which address
  // the double record. The arbitrary-precision tests therefore pass Iterate false, which leaves
  // only the counter in the body.
  TBodies B;
  EncodeBodies(B, Precision == fpExtended, Bailout, Iterate);
  auto Image = X86ExecutableCodeAssemblerClass()->Create(Configuration(Precision));
  Image->EmitPrologue(nullptr, 0);
  Image->EmitLoadInstance(COMMON(FormulaInstance));
  Image->AppendCode(&B.Init);
  Image->EmitLoopEntry();
  // Taken after the loop entry, since the check jumps back to this point and must not run the
  // entry again. The distance from here to the check is the body size, bailout included, that
  // EmitLoopCheck needs for its backward jump.
  const int32_t BodyStart = Image->GetSize();
  Image->AppendCode(&B.Loop);
  // A null bailout says that the formula has none, which is a different case from an existing
  // block that is empty of jumps, as in bkFoldedTrue.
  Image->AppendLoopBody(Bailout == bkAbsent ? nullptr : &B.Bailout, 0);
  Image->EmitLoopCheck(Image->GetSize() - BodyStart);
  Image->EmitLoopExit();
  Image->EmitEpilogue();
  Image->EmitReturn();
  return Image;
}

struct TX86ExecutableLoopsVarsDeleter {
  // Records come from CreateFractalVars as a pointer to their common part, whatever the precision,
  // so they must go back through DestroyFractalVars and not through delete.
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};
using TVarsPtr = std::unique_ptr<TCommonFractalVars, TX86ExecutableLoopsVarsDeleter>;

// The record keeps a plain pointer to Instance without owning it. Callers declare the instance
// first, so that it is destroyed after the record.
TVarsPtr MakeVars(TFloatPrecision Precision, TInstance& Instance) {
  TVarsPtr Vars(CreateFractalVars(Configuration(Precision)));
  Vars->FormulaInstance = &Instance;
  Vars->InsideInitEntry = reinterpret_cast<void*>(&InsideInit);
  Vars->OutsideInitEntry = reinterpret_cast<void*>(&OutsideInit);
  Vars->InsideFinalEntry = reinterpret_cast<void*>(&InsideFinal);
  Vars->OutsideFinalEntry = reinterpret_cast<void*>(&OutsideFinal);
  return Vars;
}

// The periodicity settings of one run.
struct TPeriodicity {
  // Compared with the loop counter, which runs down from MaxIterations. Only counters below the
  // limit are checked, so 0 switches the check off and a limit above MaxIterations checks each
  // iteration.
  int32_t Limit = 0;
  // A counter with none of these bits set saves z; the others compare z with the saved one. Mask 0
  // thus saves each time, mask 1 saves on even counters, mask 3 on multiples of 4.
  uint32_t Mask = 0;
  // Saves left before the mask widens; Interval is the value it restarts with afterwards.
  int32_t Countdown = 0;
  int32_t Interval = 0;
  float Tolerance = 0;
};

void SetPeriodicity(TCommonFractalVars& V, const TPeriodicity& P) {
  V.PeriodicityLimit = P.Limit;
  V.PeriodicityMask = P.Mask;
  V.PeriodicityCountdown = P.Countdown;
  V.PeriodicityInterval = P.Interval;
  V.PeriodicityTolerance = P.Tolerance;
}

// The outcome of one point.
struct TX86ExecutableLoopsOutcome {
  int32_t IterationCount = 0;
  uint64_t Bodies = 0;
  bool Inside = false;
  uint32_t Mask = 0;
  int32_t Countdown = 0;

  // Equality covers the final mask and countdown too, so a routine that reaches the right count by
  // a different series of saves still fails the comparison.
  friend bool operator==(const TX86ExecutableLoopsOutcome&, const TX86ExecutableLoopsOutcome&) = default;
};

std::ostream& operator<<(std::ostream& S, const TX86ExecutableLoopsOutcome& O) {
  return S << "{count " << O.IterationCount << ", bodies " << O.Bodies << ", " << (O.Inside ? "inside" : "outside")
           << ", mask " << O.Mask << ", countdown " << O.Countdown << "}";
}

// The loop as C++: the same arithmetic and the same periodicity check.
template <class TFloat>
TX86ExecutableLoopsOutcome ReferenceLoop(TFloat CRe, TFloat CIm, int32_t MaxIterations, TPeriodicity P) {
  // P is taken by value because the loop widens the mask and uses up the countdown; the caller's
  // settings stay as they were for the next point. The saved point starts at zero, which matters
  // when a comparison comes before the first save.
  TFloat Re = 0, Im = 0, SavedRe = 0, SavedIm = 0;
  uint32_t Counter = static_cast<uint32_t>(MaxIterations);
  TX86ExecutableLoopsOutcome O;
  for (;;) {
    ++O.Bodies;
    const TFloat NewRe = (Re * Re - Im * Im) + CRe;
    const TFloat T = Re * Im;
    Im = (T + T) + CIm;
    Re = NewRe;
    // Leaves before the counter is decremented, so the escaping iteration is not counted. With c =
    // 10 and a maximum of 50, z becomes 10, 100 > 4 holds, the counter is still 50 and the count
    // is 50 - 50 = 0. A NaN makes the comparison false and the loop goes on, as in the generated
    // code.
    if (Re * Re + Im * Im > 4) break;
    if (Counter < static_cast<uint32_t>(P.Limit)) {
      if ((Counter & P.Mask) == 0) {
        SavedRe = Re;
        SavedIm = Im;
        if (--P.Countdown == 0) {
          // Appends a one bit: 0, 1, 3, 7. Saves grow rarer, so a saved point is compared with
          // more of its successors and longer cycles can be found.
          P.Mask = 2 * P.Mask + 1;
          P.Countdown = P.Interval;
        }
      } else {
        // The difference is taken in full precision and only then narrowed to float, the type of
        // the tolerance.
        const float DRe = static_cast<float>(std::fabs(Re - SavedRe));
        const float DIm = static_cast<float>(std::fabs(Im - SavedIm));
        bool Periodic;
        if constexpr (sizeof(TFloat) == sizeof(double)) {
          // maxss: the second operand when either is NaN.
          const float D = DRe > DIm ? DRe : DIm;
          // Written as a negated "greater" so that a NaN counts as periodic. If only DRe is NaN,
          // the selection above yields DIm and that decides; if DIm is NaN, D is NaN and the point
          // is taken as periodic.
          Periodic = !(D > P.Tolerance);
        } else {
          // Non-negative floats sort like their bit patterns read as unsigned integers, and NaN
          // patterns lie above infinity. Each distance is held against the tolerance by its bits,
          // so a NaN in either part means "not periodic", unlike in the double branch.
          uint32_t BRe, BIm, BTol;
          std::memcpy(&BRe, &DRe, 4);
          std::memcpy(&BIm, &DIm, 4);
          std::memcpy(&BTol, &P.Tolerance, 4);
          Periodic = BRe <= BTol && BIm <= BTol;
        }
        if (Periodic) {
          // A zero counter makes a periodic point look like one that used up its iterations: the
          // count becomes MaxIterations and the point is inside.
          Counter = 0;
          break;
        }
      }
    }
    if (--Counter == 0) break;
  }
  O.IterationCount = MaxIterations - static_cast<int32_t>(Counter);
  O.Inside = Counter == 0;
  O.Mask = P.Mask;
  O.Countdown = P.Countdown;
  return O;
}

template <class TFloat>
TX86ExecutableLoopsOutcome RunPoint(TExecutableCodeAssembler& Image, TFloatPrecision Precision, TFloat CRe, TFloat CIm,
                  int32_t MaxIterations, const TPeriodicity& P) {
  // Instance and record are new for each point, so no saved point, mask or body count carries over
  // from the previous one.
  TInstance Instance;
  TVarsPtr Vars = MakeVars(Precision, Instance);
  Vars->MaxIterations = MaxIterations;
  SetPeriodicity(*Vars, P);
  if (Precision == fpDouble) {
    auto* V = reinterpret_cast<TDoubleFractalVars*>(Vars.get());
    V->Fields.Pixel = {static_cast<double>(CRe), static_cast<double>(CIm)};
  } else {
    auto* V = reinterpret_cast<TExtendedFractalVars*>(Vars.get());
    V->Fields.Pixel = {static_cast<long double>(CRe), static_cast<long double>(CIm)};
  }
  Calls = {};
  Image.Execute(Vars.get());
  // Both colorings are initialised for each point, whatever its fate, but exactly one of them gets
  // the final call. That one call is what decides Inside below.
  EXPECT_EQ(Calls.InsideInit, 1);
  EXPECT_EQ(Calls.OutsideInit, 1);
  EXPECT_EQ(Calls.InsideFinal + Calls.OutsideFinal, 1);
  TX86ExecutableLoopsOutcome O;
  O.IterationCount = Vars->IterationCount;
  O.Bodies = Instance.Bodies;
  O.Inside = Calls.InsideFinal == 1;
  O.Mask = Vars->PeriodicityMask;
  O.Countdown = Vars->PeriodicityCountdown;
  return O;
}

template <class TFloat>
void CompareGrid(TFloatPrecision Precision, const TPeriodicity& P) {
  auto Image = BuildIterationRoutine(Precision, bkMandelbrot);
  constexpr int32_t MaxIterations = 300;
  int32_t InsideCount = 0;
  for (int32_t Y = 0; Y < 24; ++Y) {
    for (int32_t X = 0; X < 32; ++X) {
      // The grid runs from -2.1 to 0.7 and from -1.2 to 1.2 with both ends included, hence the
      // divisors 31 and 23 for 32 and 24 points. The coordinates are computed in long double and
      // rounded once to the tested type, so routine and reference start from the same value.
      const TFloat CRe = static_cast<TFloat>(-2.1L + X * 2.8L / 31);
      const TFloat CIm = static_cast<TFloat>(-1.2L + Y * 2.4L / 23);
      const TX86ExecutableLoopsOutcome Expected = ReferenceLoop<TFloat>(CRe, CIm, MaxIterations, P);
      ASSERT_EQ(RunPoint<TFloat>(*Image, Precision, CRe, CIm, MaxIterations, P), Expected)
          << "point " << X << ", " << Y;
      InsideCount += Expected.Inside;
    }
  }
  // Guards the comparison itself: without an inside point, the grid would not exercise the path
  // that runs out of iterations or finds a cycle.
  EXPECT_GT(InsideCount, 0);
}

const TPeriodicity NoPeriodicity{0, 0, 0, 0, 0};
// Used with 300 iterations: counter 300 is not below the limit, 299 to 296 save, which uses up the
// countdown of 4 and sets mask 1. Counter 295 is then the first to compare, and after eight more
// saves, at 294 down to 280, the mask becomes 3.
const TPeriodicity SomePeriodicity{300, 0, 4, 8, 1e-7f};

TEST(CompX86ExecutableLoopsTest, TemplatesEmitTheSizesTheImageReports) {
  for (int32_t P = 0; P < FloatPrecisionCount; ++P) {
    SCOPED_TRACE(P);
    const TFloatPrecision Precision = static_cast<TFloatPrecision>(P);
    auto Image = X86ExecutableCodeAssemblerClass()->Create(Configuration(Precision));
    auto& X86 = static_cast<TX86ExecutableCodeAssembler&>(*Image);
    // Index into the size tables for the delta templates: arbitrary precision shares the sizes of
    // extended, as its deltas are handled by the same amount of code.
    const int32_t Perturbation = P == fpDouble ? 0 : 1;
    auto Measure = [&](auto Emit) {
      const int32_t Before = Image->GetSize();
      Emit();
      return Image->GetSize() - Before;
    };
    // The template, then in double precision a load of each loop register
    // (movsd with a 32-bit displacement).
    EXPECT_EQ(Measure([&] { Image->EmitLoopEntry(); }), 27 + (P == fpDouble ? 9 * X86LoopRegisterCount : 0));
    // This switch outlives the image, so it is turned back on right after the measurement;
    // otherwise later tests would build their loops without loop registers.
    SetX86LoopRegisters(false);
    EXPECT_EQ(Measure([&] { Image->EmitLoopEntry(); }), 27);
    SetX86LoopRegisters(true);
    EXPECT_EQ(Measure([&] { Image->EmitLoopExit(); }), 39);
    EXPECT_EQ(Measure([&] { Image->EmitLoopCheck(100); }), Image->GetLoopCheckSize());
    const int32_t CheckSizes[] = {147, 172, 54}, CopySizes[] = {18, 28}, SwapSizes[] = {36, 56},
                  StepSizes[] = {139, 177}, StepAndSwapSizes[] = {175, 233};
    EXPECT_EQ(Image->GetLoopCheckSize(), CheckSizes[P]);
    EXPECT_EQ(Measure([&] { Image->EmitCopyDelta(); }), CopySizes[Perturbation]);
    const int32_t Swap = Measure([&] { Image->EmitSwapDeltas(); });
    EXPECT_EQ(Swap, SwapSizes[Perturbation]);
    const int32_t Step = Measure([&] { Image->EmitPerturbationStep(0); });
    EXPECT_EQ(Step, StepSizes[Perturbation]);
    // The reported step size covers the step and one separate swap, for example 139 + 36 = 175 in
    // double and 177 + 56 = 233 in extended. Code that reserves room by the reported size relies
    // on this sum.
    EXPECT_EQ(Step + Swap, Image->GetPerturbationStepSize());
    EXPECT_EQ(Image->GetPerturbationStepSize(), StepAndSwapSizes[Perturbation]);
    for (bool Extended : {false, true}) {
      EXPECT_EQ(Measure([&] { Image->EmitStoreOrbitPoint(Extended); }), Image->GetStoreOrbitPointSize());
      EXPECT_EQ(Measure([&] { Image->EmitLoadHugeZ(Extended); }), Image->GetLoadHugeZSize());
    }
    EXPECT_EQ(X86.GetStoreOrbitPointSize(), 8);
  }
}

TEST(CompX86ExecutableLoopsTest, DisplacementsBehindTheTemplates) {
  auto Image = X86ExecutableCodeAssemblerClass()->Create(Configuration(fpExtended));
  Image->EmitLoopCheck(50);
  int32_t Back;
  std::memcpy(&Back, Image->GetBlock() + Image->GetSize() - 4, 4);
  // A relative jump counts from the end of its own instruction, here the end of the check. Going
  // back over the 172 bytes of the check and the 50 of the body lands on the first byte of the
  // body.
  EXPECT_EQ(Back, -(172 + 50));
  Image->EmitPerturbationStep(30);
  int32_t Forward;
  std::memcpy(&Forward, Image->GetBlock() + Image->GetSize() - 4, 4);
  // The invalid case jumps forward over the 30 bytes said to follow the step and then over the
  // loop check, whose size in extended precision is 172.
  EXPECT_EQ(Forward, 172 + 30);
}

TEST(CompX86ExecutableLoopsTest, MandelbrotCountsMatchTheReferenceLoop) {
  SCOPED_TRACE("double, no periodicity");
  CompareGrid<double>(fpDouble, NoPeriodicity);
  SCOPED_TRACE("double, periodicity");
  CompareGrid<double>(fpDouble, SomePeriodicity);
  SCOPED_TRACE("extended, no periodicity");
  CompareGrid<long double>(fpExtended, NoPeriodicity);
  SCOPED_TRACE("extended, periodicity");
  CompareGrid<long double>(fpExtended, SomePeriodicity);
}

TEST(CompX86ExecutableLoopsTest, PeriodicityEdgeCases) {
  struct TCase {
    const char* Name;
    double CRe;
    TPeriodicity P;
  };
  // c = 0 stays at z = 0: periodic as soon as a comparison runs.
  const TCase Cases[] = {
      {"limit 0 never checks", 0.0, {0, 0, 1, 1, 1e-3f}},
      {"mask 0 saves until the countdown widens it", 0.0, {1000, 0, 3, 5, 1e-3f}},
      {"a cycle of two", -1.0, {1000, 1, 2, 2, 1e-3f}},
      {"checks only below the limit", 0.0, {90, 3, 2, 2, 1e-3f}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
      auto Image = BuildIterationRoutine(Precision, bkMandelbrot);
      const TX86ExecutableLoopsOutcome Got = Precision == fpDouble
                               ? RunPoint<double>(*Image, Precision, C.CRe, 0.0, 100, C.P)
                               : RunPoint<long double>(*Image, Precision, C.CRe, 0.0L, 100, C.P);
      const TX86ExecutableLoopsOutcome Expected = Precision == fpDouble ? ReferenceLoop<double>(C.CRe, 0.0, 100, C.P)
                                                      : ReferenceLoop<long double>(C.CRe, 0.0L, 100, C.P);
      EXPECT_EQ(Got, Expected);
      EXPECT_EQ(Got.IterationCount, 100);
      EXPECT_TRUE(Got.Inside);
    }
  }
  // Limit 0: all 100 bodies run; mask 0: three saves, then mask 1 and the
  // countdown restarted, and the next odd counter compares.
  auto Image = BuildIterationRoutine(fpDouble, bkMandelbrot);
  EXPECT_EQ(RunPoint<double>(*Image, fpDouble, 0.0, 0.0, 100, Cases[0].P).Bodies, 100u);
  const TX86ExecutableLoopsOutcome Widened = RunPoint<double>(*Image, fpDouble, 0.0, 0.0, 100, Cases[1].P);
  EXPECT_EQ(Widened.Mask, 1u);
  EXPECT_EQ(Widened.Countdown, 5);
  EXPECT_EQ(Widened.Bodies, 4u);
}

TEST(CompX86ExecutableLoopsTest, BailoutForms) {
  struct TCase {
    TBailout Bailout;
    double CRe;
    int32_t Count;
    bool Inside;
    uint64_t Bodies;
  };
  const TCase Cases[] = {
      {bkMandelbrot, 10.0, 0, false, 1},  // out on the first iteration
      {bkFoldedTrue, 10.0, 50, true, 50},
      {bkFoldedFalse, 0.0, 0, false, 1},
      {bkAbsent, 10.0, 50, true, 50},
  };
  for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(testing::Message() << "precision " << Precision << ", bailout " << C.Bailout);
      auto Image = BuildIterationRoutine(Precision, C.Bailout);
      const TX86ExecutableLoopsOutcome O = Precision == fpDouble ? RunPoint<double>(*Image, Precision, C.CRe, 0.0, 50, NoPeriodicity)
                                               : RunPoint<long double>(*Image, Precision, C.CRe, 0.0L, 50, NoPeriodicity);
      EXPECT_EQ(O.IterationCount, C.Count);
      EXPECT_EQ(O.Inside, C.Inside);
      EXPECT_EQ(O.Bodies, C.Bodies);
    }
  }
}

TEST(CompX86ExecutableLoopsTest, TerminatedLeavesAfterTheCurrentIteration) {
  for (TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(Precision);
    auto Image = BuildIterationRoutine(Precision, bkAbsent, false);
    TInstance Instance;
    TVarsPtr Vars = MakeVars(Precision, Instance);
    Vars->MaxIterations = 40;
    // Set before the run, so the flag is already there when the first body starts. That body still
    // completes, and the loop then leaves as an outside point with nothing counted, not with the
    // 40 iterations it was allowed.
    SetTerminated(*Vars, true);
    Calls = {};
    Image->Execute(Vars.get());
    EXPECT_EQ(Instance.Bodies, 1u);
    EXPECT_EQ(Vars->IterationCount, 0);
    EXPECT_EQ(Calls.OutsideFinal, 1);
  }
}

// The distances the check compares, set directly in the record: the loop
// body only counts, and the first check compares (odd counter, mask 1).
TEST(CompX86ExecutableLoopsTest, NaNDistances) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* Name;
    double Re, Im;
    bool PeriodicDouble, PeriodicExtended;
  };
  const TCase Cases[] = {
      {"NaN imaginary distance", 0.0, NaN, true, false},
      {"NaN real distance defers to the imaginary one, within", NaN, 0.0, true, false},
      {"NaN real distance defers to the imaginary one, outside", NaN, 1.0, false, false},
      {"within", 0.0, 1e-9, true, true},
      {"exactly the tolerance", 0.0, 0.5, true, true},
      {"outside", 0.0, 0.6, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
      auto Image = BuildIterationRoutine(Precision, bkAbsent, false);
      TInstance Instance;
      TVarsPtr Vars = MakeVars(Precision, Instance);
      // Counter 11 is odd, so with mask 1 the first check compares against a saved point that is
      // still zero, which makes the preset Z the distance itself. The countdown of 100 cannot run
      // out within 11 iterations, so the mask stays 1.
      Vars->MaxIterations = 11;
      SetPeriodicity(*Vars, {100, 1, 100, 100, 0.5f});
      if (Precision == fpDouble) {
        auto* V = reinterpret_cast<TDoubleFractalVars*>(Vars.get());
        V->Fields.Z = {C.Re, C.Im};
      } else {
        auto* V = reinterpret_cast<TExtendedFractalVars*>(Vars.get());
        V->Fields.Z = {C.Re, C.Im};
      }
      Calls = {};
      Image->Execute(Vars.get());
      const bool Periodic = Precision == fpDouble ? C.PeriodicDouble : C.PeriodicExtended;
      // Periodic at the first check, or going on.
      EXPECT_EQ(Instance.Bodies == 1, Periodic) << "precision " << Precision;
      // Holds in both outcomes. A point that is not periodic at first is saved at counter 10 and,
      // if its distance is then 0, found periodic at 9; otherwise the counter runs out. Hence the
      // body count, not this one, tells the cases apart.
      EXPECT_EQ(Vars->IterationCount, 11);
    }
  }
}

TEST(CompX86ExecutableLoopsTest, ArbitraryPrecisionPeriodicity) {
  struct TCase {
    long double Re, Im;
    bool Periodic;
  };
  // Exactly 0.5 still counts as periodic, and -0.6 shows that the size of the difference matters,
  // not its sign.
  const TCase Cases[] = {{0.0L, 1e-9L, true}, {0.0L, 0.5L, true}, {0.6L, 0.0L, false}, {0.0L, -0.6L, false}};
  auto Image = BuildIterationRoutine(fpHuge, bkAbsent, false);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Re << ", " << C.Im);
    TInstance Instance;
    TVarsPtr Vars = MakeVars(fpHuge, Instance);
    auto* H = reinterpret_cast<THugeFractalVars*>(Vars.get());
    H->HugeZ[0]->SetExtended(C.Re);
    H->HugeZ[1]->SetExtended(C.Im);
    Vars->MaxIterations = 11;
    SetPeriodicity(*Vars, {100, 1, 100, 100, 0});
    // The float tolerance is left at 0 while this one is 0.5. The case with distance 0.5 can
    // therefore pass only if the arbitrary-precision check reads this field.
    Vars->HugePeriodicityTolerance = 0.5L;
    Calls = {};
    Image->Execute(Vars.get());
    EXPECT_EQ(Instance.Bodies == 1, C.Periodic);
    EXPECT_EQ(Vars->IterationCount, 11);
    EXPECT_EQ(Calls.InsideFinal, 1);
  }
}

TEST(CompX86ExecutableLoopsTest, ArbitraryPrecisionSaveWidensTheMask) {
  TInstance Instance;
  TVarsPtr Vars = MakeVars(fpHuge, Instance);
  auto* H = reinterpret_cast<THugeFractalVars*>(Vars.get());
  H->HugeZ[0]->SetExtended(1.5L);
  H->HugeZ[1]->SetExtended(-2.0L);
  Vars->PeriodicityMask = 1;
  Vars->PeriodicityCountdown = 1;
  Vars->PeriodicityInterval = 7;
  // 6 & 1 = 0, so this call saves. The countdown goes from 1 to 0, the mask widens from 1 to 3,
  // the countdown restarts at 7, and the counter comes back unchanged for the loop to go on with.
  EXPECT_EQ(X86HugePeriodicity(Vars->Processor, H, 6), 6);
  EXPECT_EQ(H->HugeSavedZ[0]->GetExtended(), 1.5L);
  EXPECT_EQ(H->HugeSavedZ[1]->GetExtended(), -2.0L);
  EXPECT_EQ(Vars->PeriodicityMask, 3u);
  EXPECT_EQ(Vars->PeriodicityCountdown, 7);
  // Now equal: periodic.
  EXPECT_EQ(X86HugePeriodicity(Vars->Processor, H, 5), 1);
}

TEST(CompX86ExecutableLoopsTest, OrbitPointsAndHugeZ) {
  TInstance Instance;
  TVarsPtr Vars = MakeVars(fpHuge, Instance);
  auto* H = reinterpret_cast<THugeFractalVars*>(Vars.get());
  H->HugeZ[0]->SetExtended(0.25L);
  H->HugeZ[1]->SetExtended(-3.0L);
  double Orbit[4] = {};
  TExtendedComplex OrbitExtended[2] = {};
  Vars->OrbitCursor = Orbit;
  X86StoreOrbitPointDouble(H);
  // The untyped cursor moves on by one complex number of the stored type: two doubles here, one
  // TExtendedComplex below. The values 0.25 and -3 are exact in both types, so plain equality is
  // enough.
  EXPECT_EQ(Vars->OrbitCursor, &Orbit[2]);
  EXPECT_EQ(Orbit[0], 0.25);
  EXPECT_EQ(Orbit[1], -3.0);
  Vars->OrbitCursor = OrbitExtended;
  X86StoreOrbitPointExtended(H);
  EXPECT_EQ(Vars->OrbitCursor, &OrbitExtended[1]);
  EXPECT_EQ(OrbitExtended[0].Im, -3.0L);
  X86LoadHugeZDouble(H);
  EXPECT_EQ(H->Fields.Double.Z.Re, 0.25);
  X86LoadHugeZExtended(H);
  EXPECT_EQ(H->Fields.Extended.Z.Im, -3.0L);
}

// A routine of one perturbation step: valid falls through to a jump over
// what stands for the loop check; invalid jumps behind it.
template <class TRecord, class TFloat>
void RunPerturbationStep(TFloatPrecision Precision, TFloat ARe, TFloat BRe, double Tolerance, bool ExpectValid) {
  using TComplex = decltype(TRecord::Fields.Z);
  auto Image = X86ExecutableCodeAssemblerClass()->Create(Configuration(Precision));
  auto* X86 = static_cast<TX86ExecutableCodeAssembler*>(Image.get());
  Image->EmitPrologue(nullptr, 0);
  // 5 is the length of the near jump emitted next, one opcode byte and four of displacement. The
  // step needs it to reach past that jump and the filler in the invalid case.
  Image->EmitPerturbationStep(5);
  X86->GetAssembler()->JmpNear(Image->GetLoopCheckSize());
  // Breakpoint instructions fill the place of the loop check. A jump that is too short on either
  // path stops there at once and does not run on unnoticed.
  for (int32_t I = 0; I < Image->GetLoopCheckSize(); ++I) X86->GetAssembler()->AppendBytes("\xCC", 1);
  Image->EmitEpilogue();
  Image->EmitReturn();
  TInstance Instance;
  TVarsPtr Vars = MakeVars(Precision, Instance);
  TComplex Orbit[3] = {{0, 0}, {10, 20}, {0, 0}};
  Vars->OrbitCursor = &Orbit[0];
  // Starts as true, so an expected false can only come from the step itself having cleared it.
  Vars->PerturbationValid = true;
  Vars->PerturbationTolerance = Tolerance;
  auto& F = reinterpret_cast<TRecord*>(Vars.get())->Fields;
  // A: the updated shadow (in the main slot), B: the updated delta.
  F.MainDelta = {ARe, 1};
  F.ShadowDelta = {BRe, 1};
  Image->Execute(Vars.get());
  EXPECT_EQ(Vars->OrbitCursor, &Orbit[1]);
  EXPECT_EQ(Vars->PerturbationValid, ExpectValid);
  // The cursor has moved to Orbit[1] = (10, 20), and Z is that point plus the updated delta (B,
  // 1), which gives 10 + B and 20 + 1.
  EXPECT_EQ(F.Z.Re, 10 + BRe);
  EXPECT_EQ(F.Z.Im, 21);
  // The step also trades the slots: B, which came in as the shadow, ends as the main delta, and
  // the recomputed A ends in the shadow. For A = 1.5 this is (1.5 + 3) - 3 = 1.5.
  EXPECT_EQ(F.MainDelta.Re, BRe);
  EXPECT_EQ(F.ShadowDelta.Re, (ARe + 2 * ARe) - 2 * ARe);
  EXPECT_EQ(F.ShadowDelta.Im, 1);
}

TEST(CompX86ExecutableLoopsTest, PerturbationStep) {
  // |(A' - B) / B| = 0.5 in the real part, 0 in the imaginary one.
  RunPerturbationStep<TDoubleFractalVars, double>(fpDouble, 1.5, 1.0, 0.5, true);
  // With the error exactly at the tolerance, the two precisions differ: double still accepts it,
  // extended does not. The calls with 0.75 and 0.25 lie clearly on either side, and there both
  // agree.
  RunPerturbationStep<TExtendedFractalVars, long double>(fpExtended, 1.5L, 1.0L, 0.5, false);
  RunPerturbationStep<TDoubleFractalVars, double>(fpDouble, 1.5, 1.0, 0.75, true);
  RunPerturbationStep<TExtendedFractalVars, long double>(fpExtended, 1.5L, 1.0L, 0.75, true);
  RunPerturbationStep<TDoubleFractalVars, double>(fpDouble, 1.5, 1.0, 0.25, false);
  RunPerturbationStep<TExtendedFractalVars, long double>(fpExtended, 1.5L, 1.0L, 0.25, false);
}

TEST(CompX86ExecutableLoopsTest, CopyAndSwapDeltas) {
  for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(Precision);
    auto Image = X86ExecutableCodeAssemblerClass()->Create(Configuration(Precision));
    Image->EmitPrologue(nullptr, 0);
    // The order makes both templates visible. Starting from main (1, 2) and shadow (3, 4), a
    // missing swap would leave 1, 2 in both slots, and a missing copy would leave 1, 2 in the
    // shadow.
    Image->EmitSwapDeltas();
    Image->EmitCopyDelta();
    Image->EmitEpilogue();
    Image->EmitReturn();
    TInstance Instance;
    TVarsPtr Vars = MakeVars(Precision, Instance);
    auto Check = [&](auto& F) {
      F.MainDelta = {1, 2};
      F.ShadowDelta = {3, 4};
      Image->Execute(Vars.get());
      // Swapped (main 3, 4), then copied into the shadow.
      EXPECT_EQ(F.MainDelta.Re, 3);
      EXPECT_EQ(F.MainDelta.Im, 4);
      EXPECT_EQ(F.ShadowDelta.Re, 3);
      EXPECT_EQ(F.ShadowDelta.Im, 4);
    };
    if (Precision == fpDouble)
      Check(reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields);
    else
      Check(reinterpret_cast<TExtendedFractalVars*>(Vars.get())->Fields);
  }
}

}  // namespace
