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
#include "general/GenColor.h"  // TFloatColor, the colour value of formula code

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
  // Set by the calculation and read by no generated code, so it takes the
  // padding in front of the entries and moves no field: the whole image's
  // width in pixels (a coloring slot without code may colour by
  // PixelX / ImageWidth).
  int32_t ImageWidth;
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
  // The colorings' gradient lookups: IGradientColorMapper* (or nullptr),
  // see compiler/CompRoutinesRunTime.h.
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
  // Set by the calculation engine for the series approximation of a
  // reference orbit: the distance between neighbouring pixels and the
  // largest horizontal and vertical distances, in pixels, of the piece's
  // pixels from its reference pixel.
  int32_t SeriesOffsetX;
  int32_t SeriesOffsetY;
  long double SeriesPixelSpacing;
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
static_assert(offsetof(TCommonFractalVars, ImageWidth) + sizeof(int32_t) == offsetof(TCommonFractalVars, InsideInitEntry),
              "the image width fills the padding in front of the entries");
static_assert(std::is_standard_layout_v<TDoubleFractalVars> && std::is_standard_layout_v<TExtendedFractalVars> &&
              std::is_standard_layout_v<THugeFractalVars>);
static_assert(offsetof(TDoubleFractalVars, Fields) == sizeof(TCommonFractalVars));
static_assert(offsetof(THugeFractalVars, Fields) == sizeof(TCommonFractalVars));

// ---------------------------------------------------------------------------
// Making and freeing the records; run-time objects and dynamic arrays.

class TFloatConfiguration;

// A zero-filled record of the configuration's precision (a TDoubleFractalVars,
// TExtendedFractalVars or THugeFractalVars, reached through its common part)
// with the control words, the sign mask and the routine constants set; under
// fpHuge also with its processor and its eleven values of Digits.
TCommonFractalVars* CreateFractalVars(const TFloatConfiguration* Configuration);
// Releases the objects, the arbitrary-precision state and the print line,
// then the record. Nothing for nil.
void DestroyFractalVars(TCommonFractalVars* FractalVars);

// The terminated flag is written by another thread while generated code
// polls it: C++ reads and writes it atomically.
void SetTerminated(TCommonFractalVars& FractalVars, bool Value);
bool GetTerminated(TCommonFractalVars& FractalVars);

// The header in front of the data of every object of a formula-language
// class; an object reference points at the data, just behind it.
struct TObjectHeader {
  uint64_t Reserved1;
  // The registry slot that holds the reference; nil once it is released.
  void** Slot;
  int32_t RefCount;
  int32_t Reserved2;
  // The class's method entries; entry 0 is its destructor routine.
  void** MethodTable;
};
static_assert(sizeof(TObjectHeader) == 32 && offsetof(TObjectHeader, RefCount) == 16 &&
              offsetof(TObjectHeader, MethodTable) == 24);

// The destructor routine of a class, entry 0 of its method entries.
using TObjectDestructorRoutine = void (*)(void* Object, TCommonFractalVars* FractalVars);

// The header of an object reference.
inline TObjectHeader* GetObjectHeader(void* Object) {
  return reinterpret_cast<TObjectHeader*>(static_cast<uint8_t*>(Object) - sizeof(TObjectHeader));
}

// The registry of a record's objects, made on its first allocation. A chunk
// of slots: the first has 256, every new one twice the newest's. A slot holds
// a live object's reference or links the free slots.
struct TObjectChunk {
  int32_t ChunkCapacity;
  int32_t Used;
  TObjectChunk* NextChunk;
  void* Slots[1];
};

struct TObjectRegistry {
  // Free slots, each holding the next one.
  void** FreeSlots;
  // Newest chunk first.
  TObjectChunk* Chunks;
};

// The data address of a new zero-filled object of Size data bytes, count 1,
// entered into the record's registry.
void* AllocObject(int64_t Size, TCommonFractalVars* FractalVars);
// Count - 1; at 0 the object is freed. Nothing for nil.
void ReleaseObject(TCommonFractalVars* FractalVars, void* Object);
// Finalises and frees the object unless it is nil or already being released.
void FreeObject(TCommonFractalVars* FractalVars, void* Object);
// Finalises every object the record's calculation left, each once, then
// frees them all and the registry.
void ReleaseAllObjects(TCommonFractalVars* FractalVars);

// The header in front of the elements of a dynamic array.
struct TDynamicArrayHeader {
  uint64_t Reserved;
  int32_t ArrayCapacity;
  int32_t ArrayLength;
};
static_assert(sizeof(TDynamicArrayHeader) == 16);

inline TDynamicArrayHeader* GetDynamicArrayHeader(void* Data) {
  return reinterpret_cast<TDynamicArrayHeader*>(static_cast<uint8_t*>(Data) - sizeof(TDynamicArrayHeader));
}

// The shared empty arrays: plain elements, and elements holding
// arbitrary-precision values. Both read capacity 0 and length 0.
extern void* const EmptyArray;
extern void* const EmptyHugeArray;

// Sets the length of the array Data refers to (ElementInfo as
// GetElementInfo gives it). Growing makes a new zero-filled block (and new
// arbitrary-precision values); shrinking keeps the block; a length of 0 or
// less frees it and leaves the matching empty array.
void SetDynamicArrayLength(void*& Data, int32_t ElementInfo, int32_t NewLength);
