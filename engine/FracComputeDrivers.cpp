#include "engine/FracComputeDrivers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "compiler/CompGeneralRefPoints.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompX86Executable.h"
#include "fractal/FracBuiltIn.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

// The loops keep to plain IEEE arithmetic: the fast loop must give the
// results of the loop that tests after every iteration, and the probe of the
// perturbation loops lives on the rounding of (3v) - 2v.
#if defined(__FAST_MATH__)
#error "the iteration drivers need strict floating-point arithmetic"
#endif

// FracComputeDriversCalls.S: a coloring's per-iteration routine, or two of
// them, called with the record in r14 (and rdi).
extern "C" {
void kx_CallColoringLoop(TCommonFractalVars* Vars, void* Entry);
void kx_CallColoringLoops(TCommonFractalVars* Vars, void* First, void* Second);
}

// FracComputeDriversSteps.S: the extended perturbation loop without the
// colorings' routines, on this state (its offsets are the assembly's).
struct TExtendedSteps {
  TExtendedComplex D;
  TExtendedComplex P;
  TExtendedComplex Offset;
  TExtendedComplex Start;
  TExtendedComplex Z;
  const TExtendedComplex* Orbit;
  double Bailout;
  double Tolerance;
  int32_t Left;
  int32_t Glitched;
};
static_assert(offsetof(TExtendedSteps, P) == 32 && offsetof(TExtendedSteps, Offset) == 64 &&
              offsetof(TExtendedSteps, Start) == 96 && offsetof(TExtendedSteps, Z) == 128 &&
              offsetof(TExtendedSteps, Orbit) == 160 && offsetof(TExtendedSteps, Bailout) == 168 &&
              offsetof(TExtendedSteps, Tolerance) == 176 && offsetof(TExtendedSteps, Left) == 184 &&
              offsetof(TExtendedSteps, Glitched) == 188);

extern "C" int32_t kx_PerturbationStepsExtended(TExtendedSteps* State);

namespace {

// ---------------------------------------------------------------------------
// Hooks

// The record in the first argument, as the generated loop calls them.
inline void CallHook(void* Entry, TCommonFractalVars* Vars) {
  if (Entry != nullptr) reinterpret_cast<TGeneratedCodeEntry>(Entry)(Vars);
}

inline void CallFinish(TCommonFractalVars* Vars, int32_t Left) {
  Vars->IterationCount = Vars->MaxIterations - Left;
  CallHook(Left > 0 ? Vars->OutsideFinalEntry : Vars->InsideFinalEntry, Vars);
}

// Hides a value from the optimiser, so that arithmetic on it is done as
// written. The value stays in its register (an x87 value at the top of the
// stack): a round trip through memory would cost a store and a load of 80
// bits on the loop's longest chain.
template <class TFloat>
inline TFloat Opaque(TFloat Value) {
  if constexpr (sizeof(TFloat) == sizeof(double))
    asm volatile("" : "+x"(Value));
  else
    asm volatile("" : "+t"(Value));
  return Value;
}

// ---------------------------------------------------------------------------
// Plain loops

template <class TFloat>
struct TFloatTraits;

template <>
struct TFloatTraits<double> {
  using TVars = TDoubleFractalVars;
  using TData = TBuiltInDoubleData;
  using TComplex = TDoubleComplex;
  // The generated loop's check: the larger single distance, compared as a
  // float (unordered counts as periodic).
  static bool IsPeriodic(double Re, double Im, const TComplex& Saved, float Tolerance) {
    const float DRe = static_cast<float>(std::fabs(Re - Saved.Re));
    const float DIm = static_cast<float>(std::fabs(Im - Saved.Im));
    const float D = DRe > DIm ? DRe : DIm;
    return !(D > Tolerance);
  }
};

template <>
struct TFloatTraits<long double> {
  using TVars = TExtendedFractalVars;
  using TData = TBuiltInExtendedData;
  using TComplex = TExtendedComplex;
  // The generated loop's check: each single distance's bits compared with the
  // tolerance's as unsigned numbers.
  static bool IsPeriodic(long double Re, long double Im, const TComplex& Saved, float Tolerance) {
    const float DRe = static_cast<float>(std::fabs(Re - Saved.Re));
    const float DIm = static_cast<float>(std::fabs(Im - Saved.Im));
    uint32_t BRe, BIm, BTolerance;
    std::memcpy(&BRe, &DRe, 4);
    std::memcpy(&BIm, &DIm, 4);
    std::memcpy(&BTolerance, &Tolerance, 4);
    return BRe <= BTolerance && BIm <= BTolerance;
  }
};

// One iteration w := w^2 + c with the squares of the new w kept for the
// escape test and the next iteration. The same operations in every path, so
// that the paths agree to the bit.
template <class TFloat>
struct TOrbit {
  TFloat Re, Im, Re2, Im2;
  TFloat CRe, CIm;

  void Set(TFloat R, TFloat I) {
    Re = R;
    Im = I;
    Re2 = R * R;
    Im2 = I * I;
  }
  void Step() {
    const TFloat RI = Re * Im;
    Re = (Re2 - Im2) + CRe;
    Im = (RI + RI) + CIm;
    Re2 = Re * Re;
    Im2 = Im * Im;
  }
  TFloat Norm() const { return Re2 + Im2; }
};

// Iterates up to N times with a test after every iteration; answers the
// iterations not done (N when the first one escaped).
template <class TFloat>
[[gnu::always_inline]] inline int32_t IterateTested(TOrbit<TFloat>& W, int32_t N, TFloat Bailout) {
  while (N > 0) {
    W.Step();
    if (W.Norm() > Bailout) break;
    --N;
  }
  return N;
}

// Without a periodicity check and without routines, once the set-up value
// has passed the bailout test (MaxIterations at least 2): the other
// MaxIterations - 1 iterations, the first ones one by one, then blocks of 8
// with one test each; a block that ends escaped (or unordered) is done again
// from its start with a test after every iteration. Answers the iterations
// not done, as the compiled loop counts them.
template <class TFloat>
int32_t FastLoop(TOrbit<TFloat>& Orbit, int32_t MaxIterations, TFloat Bailout) {
  // Kept in registers: the caller's orbit is written back once.
  TOrbit<TFloat> W = Orbit;
  const int32_t N = MaxIterations - 1;
  const int32_t First = std::min((N % 8) + 8, N);
  int32_t Left = N - First + IterateTested(W, First, Bailout);
  if (Left == N - First) {
    while (Left > 0) {
      const TFloat Re = W.Re, Im = W.Im, Re2 = W.Re2, Im2 = W.Im2;
      W.Step();
      W.Step();
      W.Step();
      W.Step();
      W.Step();
      W.Step();
      W.Step();
      W.Step();
      if (!(W.Norm() <= Bailout)) {
        W.Re = Re, W.Im = Im, W.Re2 = Re2, W.Im2 = Im2;
        const int32_t Rest = IterateTested(W, 8, Bailout);
        if (Rest > 0) {
          Left = Left - 8 + Rest;
          break;
        }
      }
      Left -= 8;
    }
  }
  Orbit = W;
  return Left;
}

// The floating-point control values of the loop of generated code: the
// colorings' framed loop routines run with the record's values, as they do
// inside a compiled loop. A plain record: a fault in a routine leaves through
// the guard, which restores the caller's values itself.
//
// A loop without routines reads only the x87 control word's exception masks,
// precision and rounding (bit 12, the infinity control, the x87 ignores), and
// an x87 control word load costs a couple of hundred cycles, several per
// pixel: such a loop takes the record's control word only when it differs
// from the thread's in those bits (the calculation threads run with 037F
// hex, the records hold 137F hex). Routines see the record's exactly.
struct TFloatControl {
  uint32_t MXCSR;
  uint16_t ControlWord;
};

inline TFloatControl EnterFloatControl(const TCommonFractalVars& C, bool Routines) {
  TFloatControl Saved;
  asm volatile("stmxcsr %0" : "=m"(Saved.MXCSR));
  asm volatile("fnstcw %0" : "=m"(Saved.ControlWord));
  asm volatile("ldmxcsr %0" : : "m"(C.RoutineMXCSR) : "memory");
  const uint16_t Differs = Saved.ControlWord ^ C.ControlWord;
  if (Routines ? Differs != 0 : (Differs & ~0x1000) != 0)
    asm volatile("fldcw %0" : : "m"(C.ControlWord) : "memory");
  return Saved;
}

inline void LeaveFloatControl(const TFloatControl& Saved) {
  asm volatile("ldmxcsr %0" : : "m"(Saved.MXCSR) : "memory");
  // A routine may have changed the control word and not put it back.
  uint16_t ControlWord;
  asm volatile("fnstcw %0" : "=m"(ControlWord));
  if (ControlWord != Saved.ControlWord) asm volatile("fldcw %0" : : "m"(Saved.ControlWord) : "memory");
}

// The colorings' per-iteration routines of one pixel: the framed form of
// each (the body the compiled loop would carry), else its stand-alone form;
// nullptr for a coloring without loop code. Inside first: the compiled loop
// runs the inside coloring's code before the outside coloring's.
struct TColoringLoops {
  void* First = nullptr;
  void* Second = nullptr;

  TColoringLoops(void* InsideFramed, void* Inside, void* OutsideFramed, void* Outside) {
    void* const A = InsideFramed != nullptr ? InsideFramed : Inside;
    void* const B = OutsideFramed != nullptr ? OutsideFramed : Outside;
    First = A != nullptr ? A : B;
    Second = A != nullptr ? B : nullptr;
  }
  explicit TColoringLoops(const TCommonFractalVars& C)
      : TColoringLoops(C.InsideFramedLoopEntry, C.InsideLoopEntry, C.OutsideFramedLoopEntry, C.OutsideLoopEntry) {}
  int32_t GetCount() const { return First == nullptr ? 0 : Second == nullptr ? 1 : 2; }
};

// One call per iteration, into the thunks of FracComputeDriversCalls.S that
// set up r14 for the framed routines. Count: the routines present, 1 or 2.
template <int32_t Count>
[[gnu::always_inline]] inline void CallColoringLoops(TCommonFractalVars* Vars, const TColoringLoops& Loops) {
  if constexpr (Count == 1)
    kx_CallColoringLoop(Vars, Loops.First);
  else
    kx_CallColoringLoops(Vars, Loops.First, Loops.Second);
}

// The loop of a compiled formula over the values w of the orbit, the first
// one being the value of the set-up: the bailout test, then the colorings'
// routines with z = w (Calls of them, 0 to 2), then the loop check: the
// periodicity check on w with the counter before its decrement (compared
// with the carry value as unsigned, so -1 never skips; saved when the
// counter AND the mask is 0, else compared), with routines the terminated
// flag, and the decrement; then the next w. The counter starts at the
// maximum, so the counts, the values the routines see and the periodicity
// state are those of the compiled loop. Answers the iterations not done.
template <class TFloat, int32_t Calls>
int32_t CompiledLoop(TOrbit<TFloat>& W, TCommonFractalVars& C, typename TFloatTraits<TFloat>::TComplex& Z,
                     typename TFloatTraits<TFloat>::TComplex& Saved, TFloat Bailout, const TColoringLoops& Loops) {
  uint32_t Left = static_cast<uint32_t>(std::max(C.MaxIterations, 1));
  const uint32_t Carry = static_cast<uint32_t>(C.PeriodicityLimit);
  const float Tolerance = C.PeriodicityTolerance;
  uint32_t Mask = C.PeriodicityMask;
  int32_t Countdown = C.PeriodicityCountdown;
  for (;;) {
    if (W.Norm() > Bailout) break;
    if constexpr (Calls > 0) {
      Z.Re = W.Re;
      Z.Im = W.Im;
      CallColoringLoops<Calls>(&C, Loops);
    }
    if (Left < Carry) {
      if ((Left & Mask) == 0) {
        Saved.Re = W.Re;
        Saved.Im = W.Im;
        if (--Countdown == 0) {
          Mask = 2 * Mask + 1;
          Countdown = C.PeriodicityInterval;
        }
      } else if (TFloatTraits<TFloat>::IsPeriodic(W.Re, W.Im, Saved, Tolerance)) {
        Left = 0;
        break;
      }
    }
    if constexpr (Calls > 0) {
      if (std::atomic_ref<bool>(C.Terminated).load(std::memory_order_relaxed)) break;
    }
    if (--Left == 0) break;
    W.Step();
  }
  C.PeriodicityMask = Mask;
  C.PeriodicityCountdown = Countdown;
  return static_cast<int32_t>(Left);
}

template <class TFloat, bool Julia>
void PlainLoop(TCommonFractalVars* Vars) {
  using TTraits = TFloatTraits<TFloat>;
  auto& Fields = reinterpret_cast<typename TTraits::TVars*>(Vars)->Fields;
  const auto* Data = static_cast<const typename TTraits::TData*>(Vars->FormulaInstance);
  const TFloat Bailout = Data->Bailout;

  TOrbit<TFloat> W;
  if (!Julia) {
    Fields.Z = Data->Start;
    CallHook(Vars->InsideInitEntry, Vars);
    CallHook(Vars->OutsideInitEntry, Vars);
    W.CRe = Fields.Pixel.Re;
    W.CIm = Fields.Pixel.Im;
    W.Set(Data->StartSquared.Re + W.CRe, Data->StartSquared.Im + W.CIm);
  } else {
    Fields.Z = Fields.Pixel;
    CallHook(Vars->InsideInitEntry, Vars);
    CallHook(Vars->OutsideInitEntry, Vars);
    W.CRe = Data->Start.Re;
    W.CIm = Data->Start.Im;
    W.Set(Fields.Pixel.Re, Fields.Pixel.Im);
  }

  int32_t Left;
  const TColoringLoops Loops(*Vars);
  if (Loops.GetCount() > 0) {
    const TFloatControl Saved = EnterFloatControl(*Vars, true);
    if (Loops.GetCount() == 1)
      Left = CompiledLoop<TFloat, 1>(W, *Vars, Fields.Z, Fields.SavedZ, Bailout, Loops);
    else
      Left = CompiledLoop<TFloat, 2>(W, *Vars, Fields.Z, Fields.SavedZ, Bailout, Loops);
    LeaveFloatControl(Saved);
  } else if (Vars->PeriodicityLimit == 0 && Vars->MaxIterations >= 2 && !(W.Norm() > Bailout)) {
    // The set-up value is in: the rest needs no check but the bailout.
    Left = FastLoop(W, Vars->MaxIterations, Bailout);
  } else {
    Left = CompiledLoop<TFloat, 0>(W, *Vars, Fields.Z, Fields.SavedZ, Bailout, Loops);
  }
  Fields.Z.Re = W.Re;
  Fields.Z.Im = W.Im;
  CallFinish(Vars, Left);
}

// ---------------------------------------------------------------------------
// Perturbation loops

template <class TFloat>
struct TPerturbationTraits;

template <>
struct TPerturbationTraits<double> {
  using TComplex = TDoubleComplex;
  static TPrecisionFractalFields<double, TDoubleComplex>& Fields(THugeFractalVars& H) { return H.Fields.Double; }
  static constexpr bool DisturbImaginary = false;
  // |(Probe - Normal) / Normal| > Tolerance, without the divide: unordered
  // (0 / 0, NaN) passes, a probe that left a normal value of 0 does not.
  static bool Glitched(double Probe, double Normal, double Tolerance) {
    return std::fabs(Probe - Normal) > Tolerance * std::fabs(Normal);
  }
};

template <>
struct TPerturbationTraits<long double> {
  using TComplex = TExtendedComplex;
  static TPrecisionFractalFields<long double, TExtendedComplex>& Fields(THugeFractalVars& H) {
    return H.Fields.Extended;
  }
  static constexpr bool DisturbImaginary = true;
  // A part whose normal value is exactly 0 is not compared; otherwise as the
  // double test.
  static bool Glitched(long double Probe, long double Normal, double Tolerance) {
    return Normal != 0 && std::fabs(Probe - Normal) > Tolerance * std::fabs(Normal);
  }
};

// (3v) - 2v, done as written.
template <class TFloat>
inline TFloat Disturb(TFloat V) {
  const TFloat Two = Opaque(V + V);
  const TFloat Three = Opaque(V + Two);
  return Three - Two;
}

inline long double HugeValue(const THugeFloatMath* Value) {
  return Value != nullptr ? Value->GetExtended() : 0.0L;
}

// A value that the step reads from its place at each use: an orbit point
// or the pixel's offset. In extended precision an x87 register that held it
// through the step would be stored and loaded again as 80 bits (the stack
// has eight registers, the step keeps four values and needs four more for
// its arithmetic), and such stores and loads on the chain of the deltas
// cost more than the arithmetic.
template <class TFloat>
inline TFloat Fresh(const TFloat& Place) {
  if constexpr (sizeof(TFloat) == sizeof(double)) {
    return Place;
  } else {
    TFloat Value;
    asm volatile("fldt %1" : "=t"(Value) : "m"(Place));
    return Value;
  }
}

// The loop proper; answers the iterations not done. Z is the reference
// value, D the difference of the pixel from it, Offset the pixel's offset;
// Calls: the colorings' per-iteration routines (0 to 2). The pixel's
// z = Z + D is formed where it is needed (the escape test of the next step,
// the routines, the end) from the values that made it, so that it is the
// same value without being kept.
template <class TFloat, int32_t Calls>
int32_t PerturbationIterate(THugeFractalVars& H, const typename TPerturbationTraits<TFloat>::TComplex* Orbit,
                            TFloat ZRe, TFloat ZIm, TFloat DRe, TFloat DIm, TFloat OffRe, TFloat OffIm, int32_t Left,
                            double Bailout) {
  using TTraits = TPerturbationTraits<TFloat>;
  using TComplex = typename TTraits::TComplex;
  TCommonFractalVars* const C = &H.Common;
  auto& Fields = TTraits::Fields(H);
  const double Tolerance = C->PerturbationTolerance;
  const TColoringLoops Loops(*C);
  const int32_t Steps = Left;
  TFloat PRe = DRe, PIm = DIm;
  // In memory: the step reads them where they lie (Fresh).
  const TComplex Start{ZRe, ZIm};
  const TComplex Offset{OffRe, OffIm};
  const TComplex* Z = &Start;

  const TFloatControl Saved = EnterFloatControl(*C, Calls > 0);
  bool Escaped;
  {
    const TFloat ORe = Fresh(Z->Re) + DRe, OIm = Fresh(Z->Im) + DIm;
    Escaped = ORe * ORe + OIm * OIm > Bailout;
  }
  for (;;) {
    // dz := 2 Z dz + dz^2 + d = (2 Z + dz) dz + d, for the normal copy and
    // the probe.
    const TFloat TRe = 2 * Fresh(Z->Re) + DRe, TIm = 2 * Fresh(Z->Im) + DIm;
    const TFloat NRe = (TRe * DRe - TIm * DIm) + Fresh(Offset.Re);
    const TFloat NIm = (TRe * DIm + TIm * DRe) + Fresh(Offset.Im);
    const TFloat URe = 2 * Fresh(Z->Re) + PRe, UIm = 2 * Fresh(Z->Im) + PIm;
    TFloat QRe = (URe * PRe - UIm * PIm) + Fresh(Offset.Re);
    TFloat QIm = (URe * PIm + UIm * PRe) + Fresh(Offset.Im);
    QRe = Disturb(QRe);
    if constexpr (TTraits::DisturbImaginary) QIm = Disturb(QIm);
    if (TTraits::Glitched(QRe, NRe, Tolerance) || TTraits::Glitched(QIm, NIm, Tolerance)) {
      C->PerturbationValid = false;
      // z stays that of the last step taken (the set-up's before the first).
      if (Left < Steps) {
        Fields.Z.Re = Fresh(Z->Re) + DRe;
        Fields.Z.Im = Fresh(Z->Im) + DIm;
      }
      break;
    }
    DRe = NRe;
    DIm = NIm;
    PRe = QRe;
    PIm = QIm;
    Z = Orbit++;
    const TFloat ORe = Fresh(Z->Re) + DRe, OIm = Fresh(Z->Im) + DIm;
    if (Escaped) {
      Fields.Z.Re = ORe;
      Fields.Z.Im = OIm;
      break;
    }
    if constexpr (Calls > 0) {
      Fields.Z.Re = ORe;
      Fields.Z.Im = OIm;
      Fields.MainDelta.Re = DRe;
      Fields.MainDelta.Im = DIm;
      CallColoringLoops<Calls>(C, Loops);
    }
    if (--Left <= 0) {
      Fields.Z.Re = ORe;
      Fields.Z.Im = OIm;
      break;
    }
    // The escape test of the next step, on the z just reached.
    Escaped = ORe * ORe + OIm * OIm > Bailout;
  }
  Fields.MainDelta.Re = DRe;
  Fields.MainDelta.Im = DIm;
  Fields.ShadowDelta.Re = PRe;
  Fields.ShadowDelta.Im = PIm;
  C->OrbitCursor = const_cast<TComplex*>(Orbit);
  LeaveFloatControl(Saved);
  return Left;
}

// The loop above with extended deltas and without routines, in assembly
// (the same results, faster); a step that may be a glitch has it run the
// loop above instead, which takes the same steps again and decides.
int32_t PerturbationIterateExtended(THugeFractalVars& H, const TExtendedComplex* Orbit, long double ZRe,
                                    long double ZIm, long double DRe, long double DIm, long double OffRe,
                                    long double OffIm, int32_t Left, double Bailout) {
  TCommonFractalVars* const C = &H.Common;
  TExtendedSteps State;
  State.D = {DRe, DIm};
  State.P = {DRe, DIm};
  State.Offset = {OffRe, OffIm};
  State.Start = {ZRe, ZIm};
  State.Orbit = Orbit;
  State.Bailout = Bailout;
  State.Tolerance = C->PerturbationTolerance;
  State.Left = Left;
  State.Glitched = 0;
  const TFloatControl Saved = EnterFloatControl(*C, false);
  kx_PerturbationStepsExtended(&State);
  LeaveFloatControl(Saved);
  if (State.Glitched != 0)
    return PerturbationIterate<long double, 0>(H, Orbit, ZRe, ZIm, DRe, DIm, OffRe, OffIm, Left, Bailout);
  auto& Fields = H.Fields.Extended;
  Fields.Z = State.Z;
  Fields.MainDelta = State.D;
  Fields.ShadowDelta = State.P;
  C->OrbitCursor = const_cast<TExtendedComplex*>(State.Orbit);
  return State.Left;
}

template <class TFloat, bool Julia>
void PerturbationLoop(TCommonFractalVars* Vars) {
  using TTraits = TPerturbationTraits<TFloat>;
  using TComplex = typename TTraits::TComplex;
  auto& H = *reinterpret_cast<THugeFractalVars*>(Vars);
  auto& Fields = TTraits::Fields(H);
  const auto* Data = static_cast<const TBuiltInHugeData*>(Vars->FormulaInstance);
  const double Bailout = Data->Bailout;
  const auto* Orbit = static_cast<const TComplex*>(Vars->OrbitCursor);

  TFloat ZRe, ZIm, DRe = 0, DIm = 0;
  TFloat OffRe = Fields.DPixel.Re, OffIm = Fields.DPixel.Im;
  if (!Julia) {
    ZRe = static_cast<TFloat>(HugeValue(Data->StartRe));
    ZIm = static_cast<TFloat>(HugeValue(Data->StartIm));
  } else {
    // c is the fixed seed: the pixel differs from the reference in its
    // starting value only.
    ZRe = Fields.Pixel.Re;
    ZIm = Fields.Pixel.Im;
    DRe = OffRe;
    DIm = OffIm;
    OffRe = OffIm = 0;
    Fields.DPixel.Re = Fields.DPixel.Im = 0;
  }
  Fields.Z.Re = ZRe;
  Fields.Z.Im = ZIm;
  CallHook(Vars->InsideInitEntry, Vars);
  CallHook(Vars->OutsideInitEntry, Vars);

  int32_t Skip = 0;
  if (Julia) {
    ZRe -= DRe;
    ZIm -= DIm;
  } else if (const auto* Series = static_cast<const TSeriesApproximationInfo*>(H.SeriesApproximation);
             Series != nullptr && Series->Terms > 0) {
    Skip = Series->Terms;
    // dz = A d + B d^2 + C d^3 = (A + b v + c v^2) d, in extended precision,
    // with the record's scaled coefficients b = B 2^-Scale, c = C 2^-2 Scale
    // and v = d 2^Scale (exact): no power of d is formed, which leaves the
    // range of extended numbers in deep views.
    const long double DR = OffRe, DI = OffIm;
    // A scale of 0 (reaches down to 2^-1000, all that double deltas see)
    // leaves v = d: no call a pixel.
    const int32_t Scale = Series->Scale;
    const long double VR = Scale == 0 ? DR : std::scalbn(DR, Scale);
    const long double VI = Scale == 0 ? DI : std::scalbn(DI, Scale);
    const long double V2R = VR * VR - VI * VI, V2I = 2 * VR * VI;
    const TExtendedComplex* K = Series->Coefficients;
    const long double SR = K[0].Re + (K[1].Re * VR - K[1].Im * VI) + (K[2].Re * V2R - K[2].Im * V2I);
    const long double SI = K[0].Im + (K[1].Re * VI + K[1].Im * VR) + (K[2].Re * V2I + K[2].Im * V2R);
    DRe = static_cast<TFloat>(SR * DR - SI * DI);
    DIm = static_cast<TFloat>(SR * DI + SI * DR);
    ZRe = Orbit[Skip - 1].Re;
    ZIm = Orbit[Skip - 1].Im;
    Orbit += Skip;
  }

  int32_t Left = Vars->MaxIterations - Skip;
  if (Left >= 1) {
    switch (TColoringLoops(*Vars).GetCount()) {
      case 0:
        if constexpr (std::is_same_v<TFloat, long double>)
          Left = PerturbationIterateExtended(H, Orbit, ZRe, ZIm, DRe, DIm, OffRe, OffIm, Left, Bailout);
        else
          Left = PerturbationIterate<TFloat, 0>(H, Orbit, ZRe, ZIm, DRe, DIm, OffRe, OffIm, Left, Bailout);
        break;
      case 1: Left = PerturbationIterate<TFloat, 1>(H, Orbit, ZRe, ZIm, DRe, DIm, OffRe, OffIm, Left, Bailout); break;
      default: Left = PerturbationIterate<TFloat, 2>(H, Orbit, ZRe, ZIm, DRe, DIm, OffRe, OffIm, Left, Bailout); break;
    }
  }
  CallFinish(Vars, Left);
}

template <class TFloat, bool Julia>
void BuiltInDriver(void* Argument) {
  auto* const Vars = static_cast<TCommonFractalVars*>(Argument);
  if (Vars->OrbitCursor != nullptr)
    PerturbationLoop<TFloat, Julia>(Vars);
  else
    PlainLoop<TFloat, Julia>(Vars);
}

// ---------------------------------------------------------------------------
// Arbitrary-precision loop

// The arbitrary-precision z into the double or extended z of the routines.
void LoadHugeZ(THugeFractalVars* H) {
  if (H->Common.PerturbationPrecision == fpExtended)
    X86LoadHugeZExtended(H);
  else
    X86LoadHugeZDouble(H);
}

// Assigns Value, or zero for a missing one.
void AssignHuge(THugeFloatMath* Target, const THugeFloatBase* Value) {
  if (Value != nullptr)
    Target->Assign(*Value);
  else
    Target->Clear();
}

// The series coefficients of the reference orbit that the loop has just
// recorded from Orbit on, for the reach of the reference: the farthest pixel
// of its piece (the record's series offsets, in pixels) times the pixel
// spacing. The terms end at the first iteration whose third term is no
// longer negligible beside the first two at that reach. A series that cannot
// be trusted skips nothing (Terms = 0): a reach of 0, which measures nothing,
// and a ratio that is NaN (0 / 0, or terms out of range). An infinite ratio
// is a third term of exactly 0, as at the first iteration.
//
// At every depth that extended deltas reach: the reach is written u s with
// s = 2^-Scale its power of two and u of about 1, and B and C are carried
// as b = B s and c = C s^2; then A delta = (A u) s, B delta^2 = (b u^2) s
// and C delta^3 = (c u^3) s, so that s drops out of the ratio of the terms,
// which is formed from the three terms brought to a common power of two.
// Both scalings are exact: the ratio is the one of the terms themselves,
// whose powers of the reach (the cube of 1e-1650 underflows, the square of
// the third term already below 1e-825) and whose coefficients (C near
// 1e7800 at 1e-3900) would leave the range of extended numbers.
template <class TComplex>
void ComputeSeries(const THugeFractalVars& H, const TComplex* Orbit, TSeriesApproximationInfo& Series) {
  using TExt = long double;
  const int32_t Count = H.Common.IterationCount;
  const TExt DeltaRe = static_cast<TExt>(H.SeriesOffsetX) * H.SeriesPixelSpacing;
  const TExt DeltaIm = static_cast<TExt>(H.SeriesOffsetY) * H.SeriesPixelSpacing;

  Series = TSeriesApproximationInfo{};
  const TExt Reach = std::max(std::fabs(DeltaRe), std::fabs(DeltaIm));
  if (!(Reach > 0) || !std::isfinite(Reach)) return;
  // s = 2^-Scale. The views of double deltas (down to 1e-300) keep the
  // coefficients as they are: neither the powers of their reach nor their
  // C leave the range of extended numbers.
  const int32_t Scale = Reach < 0x1p-1000L ? -std::ilogb(Reach) : 0;
  const TExt S = std::scalbn(TExt(1), -Scale);
  const TExt URe = std::scalbn(DeltaRe, Scale), UIm = std::scalbn(DeltaIm, Scale);
  const TExt U2Re = URe * URe - UIm * UIm, U2Im = 2 * URe * UIm;
  const TExt U3Re = U2Re * URe - U2Im * UIm, U3Im = U2Re * UIm + U2Im * URe;

  TExt ARe = 1, AIm = 0, BRe = 0, BIm = 0, CRe = 0, CIm = 0;
  int32_t Terms = Count;
  for (int32_t I = 1; I <= Count - 1; ++I) {
    const TExt ZRe = Orbit[I - 1].Re, ZIm = Orbit[I - 1].Im;
    // A' = 2 Z A + 1; B' = 2 Z B + A^2; C' = 2 Z C + 2 A B, with B and C
    // scaled: b' = 2 Z b + A^2 s; c' = 2 Z c + 2 A b s.
    const TExt NARe = 2 * (ZRe * ARe - ZIm * AIm) + 1;
    const TExt NAIm = 2 * (ZRe * AIm + ZIm * ARe);
    const TExt NBRe = 2 * (ZRe * BRe - ZIm * BIm) + (ARe * ARe - AIm * AIm) * S;
    const TExt NBIm = 2 * (ZRe * BIm + ZIm * BRe) + 2 * ARe * AIm * S;
    const TExt NCRe = 2 * (ZRe * CRe - ZIm * CIm) + 2 * (ARe * BRe - AIm * BIm) * S;
    const TExt NCIm = 2 * (ZRe * CIm + ZIm * CRe) + 2 * (ARe * BIm + AIm * BRe) * S;
    TExt T1Re = NARe * URe - NAIm * UIm, T1Im = NARe * UIm + NAIm * URe;
    TExt T2Re = NBRe * U2Re - NBIm * U2Im, T2Im = NBRe * U2Im + NBIm * U2Re;
    TExt T3Re = NCRe * U3Re - NCIm * U3Im, T3Im = NCRe * U3Im + NCIm * U3Re;
    const TExt Largest = std::max({std::fabs(T1Re), std::fabs(T1Im), std::fabs(T2Re), std::fabs(T2Im)});
    if (!std::isfinite(Largest)) return;
    if (Largest > 0) {
      // The first two terms of about 1: their norms do not leave the range,
      // a third term that does is negligible (0) or dominant (infinite).
      const int32_t Common = -std::ilogb(Largest);
      for (TExt* Part : {&T1Re, &T1Im, &T2Re, &T2Im, &T3Re, &T3Im}) *Part = std::scalbn(*Part, Common);
    }
    const TExt First = T1Re * T1Re + T1Im * T1Im;
    const TExt Second = T2Re * T2Re + T2Im * T2Im;
    const TExt Third = T3Re * T3Re + T3Im * T3Im;
    const TExt Ratio = std::max(First, Second) / Third;
    if (std::isnan(Ratio)) return;
    if (Ratio < 1e30L) {
      Terms = I;
      break;
    }
    ARe = NARe, AIm = NAIm, BRe = NBRe, BIm = NBIm, CRe = NCRe, CIm = NCIm;
  }
  Series.Coefficients[0] = {ARe, AIm};
  Series.Coefficients[1] = {BRe, BIm};
  Series.Coefficients[2] = {CRe, CIm};
  Series.Terms = Terms;
  Series.Scale = Scale;
}

template <bool Julia>
void HugeDriver(void* Argument) {
  auto* const H = static_cast<THugeFractalVars*>(Argument);
  TCommonFractalVars* const C = &H->Common;
  THugeProcessor* const P = C->Processor;
  const auto* Data = static_cast<const TBuiltInHugeData*>(C->FormulaInstance);
  THugeFloatMath* const ZRe = H->HugeZ[0];
  THugeFloatMath* const ZIm = H->HugeZ[1];
  const THugeFloatBase* CRe;
  const THugeFloatBase* CIm;
  if (!Julia) {
    AssignHuge(ZRe, Data->StartRe);
    AssignHuge(ZIm, Data->StartIm);
    CRe = H->HugePixel[0];
    CIm = H->HugePixel[1];
  } else {
    ZRe->Assign(*H->HugePixel[0]);
    ZIm->Assign(*H->HugePixel[1]);
    CRe = Data->StartRe;
    CIm = Data->StartIm;
  }
  LoadHugeZ(H);
  CallHook(C->InsideInitEntry, C);
  CallHook(C->OutsideInitEntry, C);

  const bool Extended = C->PerturbationPrecision == fpExtended;
  void* const OrbitStart = C->OrbitCursor;
  void* const RoutineC = C->InsideLoopEntry;
  void* const RoutineD = C->OutsideLoopEntry;
  const bool Routines = RoutineC != nullptr || RoutineD != nullptr;
  const THugeFloatMath* const HugeBailout = Data->HugeBailout;

  int32_t Left = C->MaxIterations;
  for (;;) {
    // ST: Re Im; escaped := |z|^2 >= bailout.
    THugeProcessor::Load(P, ZIm);
    THugeProcessor::Load(P, ZRe);
    THugeProcessor::LoadRegister(P, 0);
    THugeProcessor::Sqr(P);  // Re^2 Re Im
    THugeProcessor::LoadRegister(P, 2);
    THugeProcessor::Sqr(P);  // Im^2 Re^2 Re Im
    THugeProcessor::LoadRegister(P, 1);
    THugeProcessor::AddRegister(P, 1);  // |z|^2 Im^2 Re^2 Re Im
    bool Escaped;
    if (HugeBailout != nullptr) {
      const int32_t Order = THugeProcessor::CompareValue(P, HugeBailout);
      Escaped = Order != static_cast<int32_t>(0x80000000u) && Order >= 0;
    } else {
      Escaped = THugeProcessor::StoreExtended(P) >= Data->Bailout;
    }
    THugeProcessor::Pop(P);
    // z := z^2 + c.
    THugeProcessor::SubPop(P, 1);  // Re^2 - Im^2, Re, Im
    if (CRe != nullptr) THugeProcessor::AddValue(P, 0, CRe);
    THugeProcessor::StorePop(P, ZRe);  // Re Im
    THugeProcessor::MulPop(P, 1);      // Re Im
    THugeProcessor::Mul2(P);
    if (CIm != nullptr) THugeProcessor::AddValue(P, 0, CIm);
    THugeProcessor::StorePop(P, ZIm);
    if (C->OrbitCursor != nullptr) {
      if (Extended)
        X86StoreOrbitPointExtended(H);
      else
        X86StoreOrbitPointDouble(H);
    }
    if (Escaped) break;
    if (Routines) {
      LoadHugeZ(H);
      CallHook(RoutineC, C);
      CallHook(RoutineD, C);
    }
    // The compiled loop's periodicity check, on the new z and with the
    // counter before its decrement (1 back when z is periodic, so that the
    // pixel ends inside). Not while the reference orbit is recorded: the
    // perturbation of other pixels needs all of it.
    if (C->OrbitCursor == nullptr && static_cast<uint32_t>(Left) < static_cast<uint32_t>(C->PeriodicityLimit))
      Left = X86HugePeriodicity(P, H, Left);
    if (--Left <= 0) break;
  }
  LoadHugeZ(H);
  CallFinish(C, Left);

  if (!Julia && H->SeriesApproximation != nullptr && !Routines && OrbitStart != nullptr) {
    C->OrbitCursor = OrbitStart;
    auto& Series = *static_cast<TSeriesApproximationInfo*>(H->SeriesApproximation);
    if (Extended)
      ComputeSeries(*H, static_cast<const TExtendedComplex*>(OrbitStart), Series);
    else
      ComputeSeries(*H, static_cast<const TDoubleComplex*>(OrbitStart), Series);
  }
}

// ---------------------------------------------------------------------------
// Generic driver

template <TFloatPrecision Precision>
void GenericDriver(void* Argument) {
  auto* const C = static_cast<TCommonFractalVars*>(Argument);
  CallHook(C->OutsideInitEntry, C);
  if constexpr (Precision == fpDouble) {
    reinterpret_cast<TDoubleFractalVars*>(C)->Fields.Z = {0, 0};
  } else if constexpr (Precision == fpExtended) {
    reinterpret_cast<TExtendedFractalVars*>(C)->Fields.Z = {0, 0};
  } else {
    auto* const H = reinterpret_cast<THugeFractalVars*>(C);
    H->HugeZ[0]->Clear();
    H->HugeZ[1]->Clear();
    H->Fields.Extended.Z = {0, 0};
  }
  CallHook(C->OutsideLoopEntry, C);
  C->IterationCount = 1;
  CallHook(C->OutsideFinalEntry, C);
}

const TGeneratedCodeEntry DriverTable[ComputeDriverCount] = {
    &BuiltInDriver<double, false>, &BuiltInDriver<long double, false>, &HugeDriver<false>,
    &BuiltInDriver<double, true>,  &BuiltInDriver<long double, true>,  &HugeDriver<true>,
    &GenericDriver<fpDouble>,      &GenericDriver<fpExtended>,         &GenericDriver<fpHuge>,
};

const TFloatPrecision TablePrecisions[3] = {fpDouble, fpExtended, fpHuge};

void InstallComputeDrivers() {
  TBuiltInManager& Manager = BuiltInManager();
  for (int32_t P = 0; P < 3; ++P) {
    Manager.GetItem(BuiltInMandelbrot)->SetRoutine(TablePrecisions[P], DriverTable[ComputeDriverMandelbrot + P]);
    Manager.GetItem(BuiltInJulia)->SetRoutine(TablePrecisions[P], DriverTable[ComputeDriverJulia + P]);
    Manager.SetDefaultRoutine(TablePrecisions[P], DriverTable[ComputeDriverGeneric + P]);
  }
}

// Installed at start-up, before any calculation thread runs.
const bool DriversRegistered = (RegisterComputeDrivers(), true);

}  // namespace

TGeneratedCodeEntry GetComputeDriver(int32_t Index) {
  if (Index < 0 || Index >= ComputeDriverCount) return nullptr;
  return DriverTable[Index];
}

void RegisterComputeDrivers() {
  // Installed once: a test or caller that put its own routine in place
  // afterwards keeps it.
  static std::once_flag Installed;
  std::call_once(Installed, InstallComputeDrivers);
}
