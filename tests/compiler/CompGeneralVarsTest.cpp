/*
 * Checks the record that generated code works on, together with the counted objects and dynamic
 * arrays that code uses. The layout tests pin field offsets, since compiled code addresses the
 * fields by position. The record tests follow CreateFractalVars to DestroyFractalVars, which also
 * releases what was hung on the record in between. The object tests allocate through the record's
 * registry and count destructor calls in a map shared by the whole file, which the fixture clears
 * before each test. The array tests resize through one function that replaces the caller's pointer
 * whenever the block changes.
 */
#include "compiler/CompGeneralVars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralRefPoints.h"
#include "compiler/CompRoutines.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

// Field order is an interface with generated code: each listed field lies
// behind the one before it.
template <class T>
void ExpectIncreasing(const std::vector<size_t>& Offsets, const char* Name) {
  // Strictly less, so two fields at one offset fail as well as swapped ones. EXPECT rather than
  // ASSERT lets a single run report every misplaced field.
  for (size_t I = 1; I < Offsets.size(); ++I) EXPECT_LT(Offsets[I - 1], Offsets[I]) << Name << " field " << I;
}

TEST(FractalVarsLayoutTest, CommonFieldsInInterfaceOrder) {
  using C = TCommonFractalVars;
  ExpectIncreasing<C>(
      {offsetof(C, Scratch), offsetof(C, RoutineConstants), offsetof(C, HugePeriodicityTolerance),
       offsetof(C, PeriodicityLimit), offsetof(C, PeriodicityMask), offsetof(C, PeriodicityCountdown),
       offsetof(C, PeriodicityInterval), offsetof(C, PeriodicityTolerance), offsetof(C, PeriodicityChecking),
       offsetof(C, WhiteSq), offsetof(C, Solid), offsetof(C, Terminated), offsetof(C, PerturbationValid),
       offsetof(C, PerturbationPrecision), offsetof(C, ControlWord), offsetof(C, PixelX), offsetof(C, PixelY),
       offsetof(C, MaxIterations), offsetof(C, IterationCount), offsetof(C, PerturbationTolerance),
       offsetof(C, RoutineMXCSR), offsetof(C, InsideInitEntry), offsetof(C, InsideFramedLoopEntry),
       offsetof(C, InsideLoopEntry), offsetof(C, InsideFinalEntry), offsetof(C, OutsideInitEntry),
       offsetof(C, OutsideFramedLoopEntry), offsetof(C, OutsideLoopEntry), offsetof(C, OutsideFinalEntry),
       offsetof(C, TransformInstance), offsetof(C, FormulaInstance), offsetof(C, PerturbationInstance),
       offsetof(C, InsideInstance), offsetof(C, OutsideInstance), offsetof(C, InsideMapper),
       offsetof(C, OutsideMapper), offsetof(C, Processor), offsetof(C, ObjectRegistry), offsetof(C, PrintLine),
       offsetof(C, OrbitCursor), offsetof(C, Color), offsetof(C, SignMask)},
      "common");
  // This helps only together with a record that itself starts on a 16-byte boundary, which
  // CreateSetsControlWordsAndSignMask checks.
  EXPECT_EQ(offsetof(C, SignMask) % 16, 0u);
}

TEST(FractalVarsLayoutTest, PrecisionFieldsInInterfaceOrder) {
  using D = TDoubleFractalVars;
  using E = TExtendedFractalVars;
  using H = THugeFractalVars;
  ExpectIncreasing<D>({offsetof(D, Fields.Z), offsetof(D, Fields.SavedZ), offsetof(D, Fields.Pixel),
                       offsetof(D, Fields.ScreenPixel), offsetof(D, Fields.Random), offsetof(D, Fields.MainDelta),
                       offsetof(D, Fields.ShadowDelta), offsetof(D, Fields.DPixel), offsetof(D, Fields.IndexValue)},
                      "double");
  // SavedZ directly follows Z, which is one complex value: two numbers of 8 bytes make 16 in
  // double precision, two of 16 make 32 in extended. Z itself starts at the same offset in both.
  EXPECT_EQ(offsetof(D, Fields.SavedZ) - offsetof(D, Fields.Z), 16u);
  EXPECT_EQ(offsetof(E, Fields.SavedZ) - offsetof(E, Fields.Z), 32u);
  EXPECT_EQ(offsetof(E, Fields.Z), offsetof(D, Fields.Z));
  ExpectIncreasing<H>({offsetof(H, Fields), offsetof(H, RefPoints), offsetof(H, SeriesApproximation),
                       offsetof(H, HugeZ), offsetof(H, HugeSavedZ), offsetof(H, HugePixel),
                       offsetof(H, HugeScreenPixel), offsetof(H, HugeRandom), offsetof(H, HugeIndex),
                       offsetof(H, HugeTemporaries), offsetof(H, HugeTemporaryCount)},
                      "huge");
  // The perturbation fields lie where double and extended code finds them.
  EXPECT_EQ(offsetof(H, Fields.Extended.DPixel), offsetof(E, Fields.DPixel));
  EXPECT_EQ(offsetof(H, Fields.Double.DPixel), offsetof(D, Fields.DPixel));
  // The fields that exist only in arbitrary precision start behind a complete extended record, so
  // they cannot overlap the perturbation fields of either precision.
  EXPECT_GE(offsetof(H, RefPoints), sizeof(E));
}

TEST(FractalVarsTest, CreateSetsControlWordsAndSignMask) {
  for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(Precision);
    TCommonFractalVars* Vars = CreateFractalVars(&Configuration);
    // Both values mask all floating-point exceptions and round to nearest; 0x137F also selects the
    // full 64-bit mantissa of the x87 unit.
    EXPECT_EQ(Vars->RoutineMXCSR, 0x1F80u);
    EXPECT_EQ(Vars->ControlWord, 0x137F);
    // Each half has every bit set but the top one, so an AND with the mask clears the sign of two
    // doubles at once and yields their absolute values.
    EXPECT_EQ(Vars->SignMask[0], 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(Vars->SignMask[1], 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Vars) % 16, 0u);
    EXPECT_EQ(Vars->Processor, nullptr);
    EXPECT_EQ(Vars->FormulaInstance, nullptr);
    EXPECT_FALSE(GetTerminated(*Vars));
    SetTerminated(*Vars, true);
    EXPECT_TRUE(Vars->Terminated);
    DestroyFractalVars(Vars);
  }
}

TEST(FractalVarsTest, CreateCopiesTheRoutineConstants) {
  TFloatConfiguration Configuration;
  TCommonFractalVars* Vars = CreateFractalVars(&Configuration);
  TRoutineConstants Expected;
  ComputeRoutineConstants(Expected);
  // A comparison of bytes also tells apart values that compare equal as numbers, such as 0.0 and
  // -0.0.
  EXPECT_EQ(std::memcmp(&Vars->RoutineConstants, &Expected, sizeof Expected), 0);
  DestroyFractalVars(Vars);
}

TEST(FractalVarsTest, ArbitraryPrecisionRecordOwnsProcessorAndValues) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(fpHuge);
  Configuration.SetDigits(50);
  // The cast relies on Common being the first member of the larger record. For the same reason the
  // record is given back through &Vars->Common.
  auto* Vars = reinterpret_cast<THugeFractalVars*>(CreateFractalVars(&Configuration));
  ASSERT_NE(Vars->Common.Processor, nullptr);
  // The digits of the configuration must reach the processor and each number of the record, or the
  // operands of one calculation would differ in precision.
  EXPECT_EQ(Vars->Common.Processor->GetPrecision(), 50);
  for (THugeFloatMath* Value : {Vars->HugeZ[0], Vars->HugeZ[1], Vars->HugeSavedZ[0], Vars->HugeSavedZ[1],
                                Vars->HugePixel[0], Vars->HugePixel[1], Vars->HugeScreenPixel[0],
                                Vars->HugeScreenPixel[1], Vars->HugeRandom[0], Vars->HugeRandom[1], Vars->HugeIndex}) {
    ASSERT_NE(Value, nullptr);
    EXPECT_EQ(Value->GetPrecision(), 50);
  }
  // An empty reference point view of no master list yet.
  ASSERT_NE(Vars->RefPoints, nullptr);
  EXPECT_EQ(Vars->RefPoints->GetMaster(), nullptr);
  EXPECT_EQ(Vars->RefPoints->GetHead(), -1);
  // Temporaries, the print line and objects go with the record.
  Vars->HugeTemporaries = new std::vector<THugeFloatBase*>{new THugeFloatBase(50), new THugeFloatBase(50)};
  // From here on the vector, its two numbers, the string and the object belong to the record; the
  // test deletes none of them itself.
  Vars->HugeTemporaryCount = 2;
  Vars->Common.PrintLine = new std::string("text");
  AllocObject(16, &Vars->Common);
  DestroyFractalVars(&Vars->Common);
}

TEST(FractalVarsTest, DestroyAcceptsNil) { DestroyFractalVars(nullptr); }

// Objects

std::map<void*, int32_t>& Finalized() {
  // A destructor called through a method table receives just the object and the record, so the
  // counts live in a static map keyed by address. An address can come back in a later test, which
  // is why SetUp clears the map.
  static std::map<void*, int32_t> Map;
  return Map;
}

// An object's data: the reference it holds to another object.
void HoldingDestructor(void* Object, TCommonFractalVars* Vars) {
  ++Finalized()[Object];
  // The reference is taken out and cleared before it is released. If the release leads back to
  // this object, its destructor finds null instead of releasing the other object a second time.
  void* Other = *static_cast<void**>(Object);
  *static_cast<void**>(Object) = nullptr;
  ReleaseObject(Vars, Other);
}

// Entry 0 of a method table is the destructor; freeing an object reaches it through the
// MethodTable in the object's header.
void* HoldingMethods[1] = {reinterpret_cast<void*>(&HoldingDestructor)};

class ObjectRegistryTest : public testing::Test {
protected:
  void SetUp() override {
    Finalized().clear();
    Vars = CreateFractalVars(&Configuration);
  }
  // Objects a test leaves behind are released here with the record, so the destructor above may
  // still run at this point.
  void TearDown() override { DestroyFractalVars(Vars); }

  void* NewObject() {
    // The memory comes zeroed, so the reference in the first 8 bytes starts as null and a test
    // fills it only when it needs a link.
    void* Object = AllocObject(16, Vars);
    GetObjectHeader(Object)->MethodTable = HoldingMethods;
    return Object;
  }
  // The record holds the registry as an untyped pointer, which stays null until the first object
  // is allocated.
  TObjectRegistry* Registry() const { return static_cast<TObjectRegistry*>(Vars->ObjectRegistry); }

  TFloatConfiguration Configuration;
  TCommonFractalVars* Vars = nullptr;
};

TEST_F(ObjectRegistryTest, NewObjectIsZeroedCountedAndRegistered) {
  void* Object = AllocObject(24, Vars);
  TObjectHeader* Header = GetObjectHeader(Object);
  EXPECT_EQ(Header->RefCount, 1);
  ASSERT_NE(Registry(), nullptr);
  // Slot and object point at each other: the header leads to the registry slot, so an object can
  // be unregistered without searching the chunks.
  EXPECT_EQ(*Header->Slot, Object);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Object) % 16, 0u);
  for (int32_t I = 0; I < 24; ++I) EXPECT_EQ(static_cast<uint8_t*>(Object)[I], 0);
  // No class yet: freeing finalises nothing.
  FreeObject(Vars, Object);
}

TEST_F(ObjectRegistryTest, ChunksDoubleAndFreedSlotsAreReused) {
  std::vector<void*> Objects;
  // 256 objects exactly fill the first chunk. The 257th opens a second one of twice the capacity,
  // which becomes the head of the list with one slot used.
  for (int32_t I = 0; I < 256; ++I) Objects.push_back(NewObject());
  EXPECT_EQ(Registry()->Chunks->ChunkCapacity, 256);
  EXPECT_EQ(Registry()->Chunks->NextChunk, nullptr);
  Objects.push_back(NewObject());
  EXPECT_EQ(Registry()->Chunks->ChunkCapacity, 512);
  EXPECT_EQ(Registry()->Chunks->Used, 1);
  void** Slot = GetObjectHeader(Objects[10])->Slot;
  ReleaseObject(Vars, Objects[10]);
  EXPECT_EQ(Finalized()[Objects[10]], 1);
  void* Again = NewObject();
  // The freed slot lies in the older chunk, yet it is taken before a fresh one: Used of the newest
  // chunk remains 1 after the allocation.
  EXPECT_EQ(GetObjectHeader(Again)->Slot, Slot);
  EXPECT_EQ(*Slot, Again);
  EXPECT_EQ(Registry()->Chunks->Used, 1);
}

TEST_F(ObjectRegistryTest, ReleaseOnlyLowersACountAboveOne) {
  void* Object = NewObject();
  GetObjectHeader(Object)->RefCount = 2;
  // The count goes from 2 to 1, so the object stays alive and its destructor must not run.
  ReleaseObject(Vars, Object);
  EXPECT_EQ(GetObjectHeader(Object)->RefCount, 1);
  EXPECT_EQ(Finalized().count(Object), 0u);
  ReleaseObject(Vars, nullptr);
  FreeObject(Vars, nullptr);
}

TEST_F(ObjectRegistryTest, MutuallyReferencingObjectsAreFinalizedAndFreedOnce) {
  void* A = NewObject();
  void* B = NewObject();
  *static_cast<void**>(A) = B;
  *static_cast<void**>(B) = A;
  // Two references each: the one from allocation and the one held by the other object, entered by
  // hand because the pointers were stored directly.
  GetObjectHeader(A)->RefCount = 2;
  GetObjectHeader(B)->RefCount = 2;
  void* Lone = NewObject();
  // A's destructor lowers B from 2 to 1, and B's lowers A likewise, so neither reaches zero that
  // way. Both blocks must stay valid until both destructors have run, since each one writes to the
  // other's header.
  ReleaseAllObjects(Vars);
  EXPECT_EQ(Vars->ObjectRegistry, nullptr);
  EXPECT_EQ(Finalized()[A], 1);
  EXPECT_EQ(Finalized()[B], 1);
  EXPECT_EQ(Finalized()[Lone], 1);
  // The record starts over.
  NewObject();
  EXPECT_NE(Vars->ObjectRegistry, nullptr);
}

TEST_F(ObjectRegistryTest, DestructorFreeingAnObjectNotYetFinalized) {
  // B lies behind A: A's destructor frees B (count 1), pass 1 skips it.
  void* A = NewObject();
  void* B = NewObject();
  *static_cast<void**>(A) = B;
  ReleaseAllObjects(Vars);
  // The release from A's destructor takes B from 1 to 0 and finalises it there. The pass over the
  // registry must then neither call B's destructor again nor touch its memory.
  EXPECT_EQ(Finalized()[A], 1);
  EXPECT_EQ(Finalized()[B], 1);
}

// Dynamic arrays

TEST(DynamicArrayTest, EmptyMarkersReadZero) {
  // An empty array is a pointer to a marker behind a real header, not null, so its length can be
  // read without a test for null.
  EXPECT_EQ(GetDynamicArrayHeader(EmptyArray)->ArrayCapacity, 0);
  EXPECT_EQ(GetDynamicArrayHeader(EmptyArray)->ArrayLength, 0);
  EXPECT_EQ(GetDynamicArrayHeader(EmptyHugeArray)->ArrayLength, 0);
  EXPECT_NE(EmptyArray, EmptyHugeArray);
}

TEST(DynamicArrayTest, GrowShrinkAndFree) {
  void* Data = EmptyArray;
  SetDynamicArrayLength(Data, 8, 3);
  ASSERT_NE(Data, EmptyArray);
  // Growth takes exactly the requested length as capacity, with no reserve.
  EXPECT_EQ(GetDynamicArrayHeader(Data)->ArrayCapacity, 3);
  EXPECT_EQ(GetDynamicArrayHeader(Data)->ArrayLength, 3);
  auto* Values = static_cast<double*>(Data);
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Values[I], 0.0);
  Values[0] = 1.5;
  void* Block = Data;
  SetDynamicArrayLength(Data, 8, 1);
  // Shrinking changes only the length and keeps the block, so the capacity stays 3 and pointers to
  // the elements remain valid.
  EXPECT_EQ(Data, Block);
  EXPECT_EQ(GetDynamicArrayHeader(Data)->ArrayLength, 1);
  EXPECT_EQ(GetDynamicArrayHeader(Data)->ArrayCapacity, 3);
  // Growing beyond the capacity moves the elements of the length.
  SetDynamicArrayLength(Data, 8, 5);
  EXPECT_EQ(static_cast<double*>(Data)[0], 1.5);
  EXPECT_EQ(GetDynamicArrayHeader(Data)->ArrayCapacity, 5);
  SetDynamicArrayLength(Data, 8, 0);
  EXPECT_EQ(Data, EmptyArray);
  // A negative length counts as zero, and an array that is already empty keeps its marker.
  SetDynamicArrayLength(Data, 8, -1);
  EXPECT_EQ(Data, EmptyArray);
}

TEST(DynamicArrayTest, ArbitraryPrecisionElementsKeepTheirValues) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(fpHuge);
  Configuration.SetDigits(30);
  // The info value carries both digits and size, 30 * 65536 + 16 = 1966096, so the resize can
  // create numbers of the right precision. An element is two references, real and imaginary, hence
  // 4 for a length of 2.
  const int32_t Info = GetElementInfo(&Configuration, tyComplex);
  void* Data = EmptyHugeArray;
  SetDynamicArrayLength(Data, Info, 2);
  auto** Refs = static_cast<THugeFloatBase**>(Data);
  std::vector<THugeFloatBase*> First(Refs, Refs + 4);
  for (THugeFloatBase* Ref : First) {
    ASSERT_NE(Ref, nullptr);
    EXPECT_EQ(Ref->GetPrecision(), 30);
  }
  SetDynamicArrayLength(Data, Info, 1);
  SetDynamicArrayLength(Data, Info, 5);
  Refs = static_cast<THugeFloatBase**>(Data);
  // References 2 and 3 lay beyond the length of 1 when the array grew, yet they moved along with
  // the others. Copying only the length, as is enough for plain doubles, would lose these numbers.
  for (int32_t I = 0; I < 4; ++I) EXPECT_EQ(Refs[I], First[I]);
  for (int32_t I = 4; I < 10; ++I) EXPECT_NE(Refs[I], nullptr);
  EXPECT_EQ(GetDynamicArrayHeader(Data)->ArrayLength, 5);
  SetDynamicArrayLength(Data, Info, 0);
  // The element info decides which marker an emptied array returns to; here it is the one for
  // arbitrary precision.
  EXPECT_EQ(Data, EmptyHugeArray);
}

}  // namespace
