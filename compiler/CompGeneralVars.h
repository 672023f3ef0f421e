#pragma once
// The fractal-variables records: the per-thread state that generated code,
// the iteration-loop templates and the run-time routines reach through r14.
// Generated code and the routines address fields by their place, so the
// field order is an interface: every user takes offsets from offsetof (see
// the *Offset constants below for the assembly side), never from literals.
// Fields that only the calculation engine uses follow the listed ones.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "compiler/CompGeneralVarsOffsets.h"

class THugeFloatBase;
class THugeFloatMath;
class THugeProcessor;
class THugeRefPointList;

enum TFloatPrecision : uint8_t { fpDouble, fpExtended, fpHuge };
constexpr int32_t FloatPrecisionCount = fpHuge + 1;

// Periodicity checking of the iteration loop.
enum TPerCheck : uint8_t { pcNone, pcConservative, pcNormal, pcRough };
constexpr int32_t PerCheckCount = pcRough + 1;

struct TDoubleComplex {
  double Re;
  double Im;
};
static_assert(sizeof(TDoubleComplex) == 16);

// Each 80-bit part fills a 16-byte slot (the value size of extended code).
struct TExtendedComplex {
  long double Re;
  long double Im;
};
static_assert(sizeof(TExtendedComplex) == 32 && offsetof(TExtendedComplex, Im) == 16);

// The colour value of formula code.
struct TFloatColor {
  float Red;
  float Green;
  float Blue;
  float Alpha;
};
static_assert(sizeof(TFloatColor) == 16);

// The constants the run-time routine bodies read, packed: the five 80-bit
// values are ten bytes each, as FLD TBYTE reads them.
struct TRoutineConstants {
  uint8_t LnTwo[10];
  uint8_t HalfLnTwo[10];
  uint8_t Log2E[10];
  uint8_t Pi[10];
  uint8_t HalfPi[10];
  float One;
  float Half;
  uint16_t ControlWordDown;   // 0x177F: round toward -infinity
  uint16_t ControlWordUp;     // 0x1B7F: round toward +infinity
  uint16_t ControlWordTrunc;  // 0x1F7F: round toward zero
} __attribute__((packed));
static_assert(sizeof(TRoutineConstants) == 64, "the routine constants are one packed 64-byte block");

// Shared by all precisions; each precision's record begins with it.
struct alignas(16) TCommonFractalVars {
  // Routine work area: transfers between integer registers and the x87 stack.
  uint32_t Scratch[2];
  TRoutineConstants RoutineConstants;
  long double HugePeriodicityTolerance;
  int32_t PeriodicityLimit;
  uint32_t PeriodicityMask;
  int32_t PeriodicityCountdown;
  int32_t PeriodicityInterval;
  float PeriodicityTolerance;
  TPerCheck PeriodicityChecking;
  bool WhiteSq;
  bool Solid;
  // Written by another thread while generated code polls it: C++ stores it
  // through std::atomic_ref.
  bool Terminated;
  bool PerturbationValid;
  TFloatPrecision PerturbationPrecision;
  uint16_t ControlWord;
  int32_t PixelX;
  int32_t PixelY;
  int32_t MaxIterations;
  int32_t IterationCount;
  double PerturbationTolerance;
  uint32_t RoutineMXCSR;
  // Code entries of the colorings: init, framed loop, loop, final.
  void* InsideInitEntry;
  void* InsideFramedLoopEntry;
  void* InsideLoopEntry;
  void* InsideFinalEntry;
  void* OutsideInitEntry;
  void* OutsideFramedLoopEntry;
  void* OutsideLoopEntry;
  void* OutsideFinalEntry;
  // Instance data of the formula slots.
  void* TransformInstance;
  void* FormulaInstance;
  void* PerturbationInstance;
  void* InsideInstance;
  void* OutsideInstance;
  void* InsideMapper;
  void* OutsideMapper;
  THugeProcessor* Processor;
  void* ObjectRegistry;
  // The text being printed; made on first print, freed with the record.
  std::string* PrintLine;
  // The current point of the reference orbit.
  void* OrbitCursor;
  TFloatColor Color;
  // Absolute-value mask: every bit but the sign bit, twice.
  alignas(16) uint64_t SignMask[2];
};

// The fields that follow the common ones in double and extended precision.
template <class TFloat, class TComplex>
struct TPrecisionFractalFields {
  TComplex Z;
  TComplex SavedZ;
  TComplex Pixel;
  TComplex ScreenPixel;
  TComplex Random;
  TComplex MainDelta;
  TComplex ShadowDelta;
  TComplex DPixel;
  TFloat IndexValue;
};

// The records hold the common part as their first member (not as a base) so
// they stay standard-layout and offsetof is defined for every field; a
// pointer to a record is a pointer to its common part.
struct TDoubleFractalVars {
  TCommonFractalVars Common;
  TPrecisionFractalFields<double, TDoubleComplex> Fields;
};

struct TExtendedFractalVars {
  TCommonFractalVars Common;
  TPrecisionFractalFields<long double, TExtendedComplex> Fields;
};

// A block large enough for the perturbation code's fields in either of the
// two hardware precisions, so they lie at the same places as there.
union TPerturbationFields {
  TPrecisionFractalFields<double, TDoubleComplex> Double;
  TPrecisionFractalFields<long double, TExtendedComplex> Extended;
};

struct THugeFractalVars {
  TCommonFractalVars Common;
  TPerturbationFields Fields;
  THugeRefPointList* RefPoints;
  void* SeriesApproximation;
  THugeFloatMath* HugeZ[2];
  THugeFloatMath* HugeSavedZ[2];
  THugeFloatMath* HugePixel[2];
  THugeFloatMath* HugeScreenPixel[2];
  THugeFloatMath* HugeRandom[2];
  THugeFloatMath* HugeIndex;
  // The pool of arbitrary-precision temporaries; made on first use.
  std::vector<THugeFloatBase*>* HugeTemporaries;
  int32_t HugeTemporaryCount;
};

// The offsets for code written in assembly (the run-time routine bodies) are
// in CompGeneralVarsOffsets.h; each one is checked against offsetof here.
static_assert(offsetof(TCommonFractalVars, Scratch) == KX_FV_SCRATCH);
static_assert(offsetof(TCommonFractalVars, RoutineConstants) == KX_FV_ROUTINE_CONSTANTS);
static_assert(offsetof(TRoutineConstants, HalfLnTwo) == KX_RC_HALFLNTWO);
static_assert(offsetof(TRoutineConstants, Log2E) == KX_RC_LOG2E);
static_assert(offsetof(TRoutineConstants, Pi) == KX_RC_PI);
static_assert(offsetof(TRoutineConstants, HalfPi) == KX_RC_HALFPI);
static_assert(offsetof(TRoutineConstants, One) == KX_RC_ONE);
static_assert(offsetof(TRoutineConstants, Half) == KX_RC_HALF);
static_assert(offsetof(TRoutineConstants, ControlWordDown) == KX_RC_CW_DOWN);
static_assert(offsetof(TRoutineConstants, ControlWordUp) == KX_RC_CW_UP);
static_assert(offsetof(TRoutineConstants, ControlWordTrunc) == KX_RC_CW_TRUNC);
static_assert(offsetof(TCommonFractalVars, ControlWord) == KX_FV_CONTROL_WORD);
static_assert(offsetof(TCommonFractalVars, SignMask) % 16 == 0);
static_assert(std::is_standard_layout_v<TDoubleFractalVars> && std::is_standard_layout_v<TExtendedFractalVars> &&
              std::is_standard_layout_v<THugeFractalVars>);
static_assert(offsetof(TDoubleFractalVars, Fields) == sizeof(TCommonFractalVars));
static_assert(offsetof(THugeFractalVars, Fields) == sizeof(TCommonFractalVars));
