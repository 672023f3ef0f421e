/*
 * Checks how the storage allocator places variables and temporaries, how a data block is
 * initialised and finalised, and how the constant allocator stores values. A layout test first
 * builds a variable list, hands it to Reset(), and then sets array extents; the layout is worked
 * out when an offset or size is asked for. The configured precision decides the size of floats and
 * whether they need extra objects, so the same types are tried under several precisions. Both
 * allocators can be reset and filled again.
 */
#include "compiler/CompStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/CompConstants.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompObjects.h"
#include "general/GenAlignedBlocks.h"
#include "general/HugeMath.h"

namespace {

// A variable in short form. Dimensions holds the extents; the variable itself receives just their
// number.
struct TVar {
  TVariableType Type;
  std::vector<int32_t> Dimensions;
  TVariableFlags Flags;
};

// Numbers the variables from 1 and uses that number as the source line, with column 2. A test can
// therefore tell from an error's position which variable caused it.
std::unique_ptr<TVariableList> MakeVariables(const std::vector<TVar>& Vars) {
  auto List = std::make_unique<TVariableList>();
  int32_t Line = 1;
  for (const TVar& V : Vars) {
    auto Storage = std::make_unique<TVariableStorage>("v" + std::to_string(Line), TSourcePosition{Line, 2}, V.Type);
    Storage->SetDimensions(static_cast<int32_t>(V.Dimensions.size()));
    Storage->SetFlags(V.Flags);
    List->Add(std::move(Storage));
    ++Line;
  }
  return List;
}

// Supplies the extents separately from the variables, by item and dimension index. This must
// follow Reset(), which attaches the variables the indexes refer to.
void SetDimensions(TStorageAllocator& Allocator, const std::vector<TVar>& Vars) {
  for (size_t I = 0; I < Vars.size(); ++I)
    for (size_t D = 0; D < Vars[I].Dimensions.size(); ++D)
      Allocator.SetDimension(static_cast<int32_t>(I), static_cast<int32_t>(D), Vars[I].Dimensions[D]);
}

// A FixedCount of -1 asks for instance data; 0 or more asks for a local frame in which that many
// leading variables are parameters.
struct TLayoutCase {
  const char* Name;
  TFloatPrecision Precision;
  int32_t FixedCount;
  std::vector<TVar> Vars;
  std::vector<int64_t> Offsets;  // GetOffset of each item
  int64_t DataSize;
};

// Instance data starts at offset 8, behind the owner pointer, and its total size is a multiple of
// 16. For int, float, bool this gives 8, 16 and 24, and an end at 25 that becomes 32; the 10x10
// array ends at 808 and becomes 816. In a local frame the offsets count from a base inside the
// frame, so locals come out negative.
TEST(StorageLayoutTest, Cases) {
  const TLayoutCase Cases[] = {
      {"instance int float bool", fpDouble, -1, {{tyInt, {}, {}}, {tyFloat, {}, {}}, {tyBool, {}, {}}},
       {8, 16, 24}, 32},
      {"extended int complex", fpExtended, -1, {{tyInt, {}, {}}, {tyComplex, {}, {}}}, {8, 16}, 48},
      {"float array 10x10", fpDouble, -1, {{tyFloat, {10, 10}, {}}}, {8}, 816},
      {"dimension 0 takes no room", fpDouble, -1, {{tyFloat, {0}, {}}, {tyInt, {}, {}}}, {8, 8}, 16},
      {"dynamic array is a reference", fpDouble, -1, {{tyBool, {}, {}}, {tyFloat, {}, {vfDynamicArray}}}, {8, 16},
       32},
      {"object and by-reference", fpHuge, -1, {{tyObject, {}, {}}, {tyComplex, {}, {vfByReference}}}, {8, 16}, 32},
      {"color aligns to 16", fpDouble, -1, {{tyInt, {}, {}}, {tyColor, {}, {}}}, {8, 16}, 32},
      {"int64 takes 16", fpDouble, -1, {{tyInt64, {}, {}}, {tyBool, {}, {}}}, {16, 32}, 48},
      // Parameters at 0 and 8, header at 16, first local at 64 (60 aligned).
      {"local two parameters", fpDouble, 2, {{tyFloat, {}, {}}, {tyFloat, {}, {}}, {tyFloat, {}, {}}},
       {48, 40, -16}, 80},
      {"local without parameters", fpDouble, 0, {{tyInt, {}, {}}}, {-8}, 48},
  };
  for (const TLayoutCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(Case.Precision);
    auto Variables = MakeVariables(Case.Vars);
    TStorageAllocator Allocator(&Configuration);
    Allocator.Reset(Variables.get(), Case.FixedCount);
    // Reset() alone computes nothing; the extents are still to come.
    EXPECT_FALSE(Allocator.GetLaidOut());
    SetDimensions(Allocator, Case.Vars);
    for (size_t I = 0; I < Case.Offsets.size(); ++I)
      EXPECT_EQ(Allocator.GetOffset(static_cast<int32_t>(I)), Case.Offsets[I]) << "item " << I;
    EXPECT_EQ(Allocator.GetDataSize(), Case.DataSize);
  }
}

// GetOffset() is 48 minus the item's Offset in this frame: 0 gives 48 and 64 gives -16, as in the
// table above. Index -1 is accepted too and yields 40, the value of the second parameter.
TEST(StorageLayoutTest, LocalFrameHeaderAndBase) {
  TFloatConfiguration Configuration;
  auto Variables = MakeVariables({{tyFloat, {}, {}}, {tyFloat, {}, {}}, {tyFloat, {}, {}}});
  TStorageAllocator Allocator(&Configuration);
  Allocator.Reset(Variables.get(), 2);
  EXPECT_EQ(Allocator.GetHeaderOffset(), 16);
  EXPECT_EQ(Allocator.GetItem(0).Offset, 0);
  EXPECT_EQ(Allocator.GetItem(1).Offset, 8);
  EXPECT_EQ(Allocator.GetItem(2).Offset, 64);
  EXPECT_EQ(Allocator.GetOffset(0), 48);
  EXPECT_EQ(Allocator.GetOffset(-1), 40);
  EXPECT_EQ(Allocator.GetMode(), smLocalData);
}

TEST(StorageLayoutTest, ArraySizesAndLimits) {
  TFloatConfiguration Configuration;
  auto Variables = MakeVariables({{tyFloat, {10, 10}, {}}, {tyFloat, {300000, 300000, 1}, {}}});
  TStorageAllocator Allocator(&Configuration);
  Allocator.Reset(Variables.get(), -1);
  Allocator.SetDimension(0, 0, 10);
  Allocator.SetDimension(0, 1, 10);
  Allocator.SetDimension(1, 0, 300000);
  Allocator.SetDimension(1, 1, 300000);
  Allocator.SetDimension(1, 2, 1);
  // The limit is shared by the whole process, so it is saved here and put back at the end. The
  // checks in between are non-fatal, which lets a failing test still reach the restoring line.
  const int64_t Saved = StorageLimit();
  StorageLimit() = int64_t(1) << 30;  // a machine of 1 GB
  try {
    Allocator.GetDataSize();
    ADD_FAILURE() << "no EStorageExceeded";
  } catch (const EStorageExceeded& E) {
    EXPECT_EQ(E.GetPosition(), (TSourcePosition{2, 2}));
  }
  EXPECT_TRUE(Allocator.GetExceeded());
  EXPECT_EQ(Allocator.GetItem(0).Size, 800);
  EXPECT_FALSE(Allocator.IsTooLarge(0));
  // Every partial product is checked: a count that overflows 64 bits fails
  // as well.
  Allocator.SetDimension(1, 0, 2147483647);
  // With three extents of 2147483647 the product is near 9.9e27, beyond the 64-bit maximum of
  // about 9.2e18. Raising the limit to INT64_MAX leaves overflow detection as the thing under
  // test.
  Allocator.SetDimension(1, 1, 2147483647);
  Allocator.SetDimension(1, 2, 2147483647);
  StorageLimit() = INT64_MAX;
  EXPECT_THROW(Allocator.GetElementCount(1), EStorageExceeded);
  StorageLimit() = Saved;
}

// A released temporary is handed out again only for the same type: the float slot A is reused, but
// an int does not take the free float slot B and goes to offset 16. ClearTemporaries() forgets the
// free slots, so B is not offered again afterwards.
TEST(StorageTemporaryTest, ReusedByType) {
  TFloatConfiguration Configuration;
  TStorageAllocator Allocator(&Configuration);
  const int32_t A = Allocator.AllocateTemporary(tyFloat);
  const int32_t B = Allocator.AllocateTemporary(tyFloat);
  EXPECT_EQ(Allocator.GetOffset(A), 0);
  EXPECT_EQ(Allocator.GetOffset(B), 8);
  Allocator.ReleaseTemporary(A);
  EXPECT_EQ(Allocator.AllocateTemporary(tyFloat), A);
  Allocator.ReleaseTemporary(B);
  const int32_t C = Allocator.AllocateTemporary(tyInt);
  EXPECT_NE(C, B);
  EXPECT_EQ(Allocator.GetOffset(C), 16);
  Allocator.ClearTemporaries();
  EXPECT_NE(Allocator.AllocateTemporary(tyFloat), B);
  // Items added after layout are placed at once, behind the variables.
  auto Variables = MakeVariables({{tyInt, {}, {}}});
  Allocator.Reset(Variables.get(), -1);
  const int32_t T = Allocator.AllocateTemporary(tyComplex);
  // The int occupies 8 to 12, so the complex value starts at 16 and ends at 32.
  EXPECT_EQ(Allocator.GetOffset(T), 16);
  EXPECT_EQ(Allocator.GetDataSize(), 32);
}

// In arbitrary precision a float slot holds a pointer to a number object, so a block must be
// initialised before use and finalised before it is freed. A complex variable has two such slots,
// the array of three has three, and an int has none.
TEST(StorageDataTest, InitializeAndFinalizeInArbitraryPrecision) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(fpHuge);
  Configuration.SetDigits(30);
  const std::vector<TVar> Vars = {{tyComplex, {}, {}},
                                  {tyFloat, {3}, {}},
                                  {tyFloat, {}, {vfDynamicArray}},
                                  {tyInt, {}, {vfDynamicArray}},
                                  {tyObject, {}, {}},
                                  {tyInt, {}, {}}};
  auto Variables = MakeVariables(Vars);
  TStorageAllocator Allocator(&Configuration);
  Allocator.Reset(Variables.get(), -1);
  Allocator.SetDimension(1, 0, 3);
  EXPECT_EQ(Allocator.GetInitStyle(2), siDynamicHugeFloatArray);
  EXPECT_EQ(Allocator.GetInitStyle(3), siDynamicArray);
  EXPECT_EQ(Allocator.GetInitStyle(4), siObject);
  EXPECT_EQ(Allocator.GetHugeSlotCount(0), 2);
  EXPECT_EQ(Allocator.GetHugeSlotCount(1), 3);
  EXPECT_EQ(Allocator.GetHugeSlotCount(5), 0);
  auto* Data = static_cast<uint8_t*>(AllocAlignedBlock(static_cast<size_t>(Allocator.GetDataSize())));
  int32_t Owner = 0;
  Allocator.InitializeData(Data, &Owner);
  // The first pointer of the block is the owner passed to InitializeData().
  EXPECT_EQ(*reinterpret_cast<void**>(Data), &Owner);
  auto At = [&](int32_t Index) { return reinterpret_cast<void**>(Data + Allocator.GetOffset(Index)); };
  EXPECT_EQ(static_cast<THugeFloatBase*>(At(0)[1])->GetPrecision(), 30);
  // Empty dynamic arrays point to shared markers, not to null, and float arrays have a marker of
  // their own in this precision. An object reference does start as null.
  EXPECT_EQ(*At(2), EmptyHugeArray);
  EXPECT_EQ(*At(3), EmptyArray);
  EXPECT_EQ(*At(4), nullptr);
  // Arrays filled at run time: finalising frees the blocks and the values.
  SetDynamicArrayLength(*At(2), GetElementInfo(&Configuration, tyFloat), 4);
  SetDynamicArrayLength(*At(3), GetElementInfo(&Configuration, tyInt), 2);
  Allocator.FinalizeData(Data);
  // Finalising puts the markers back, so the references do not keep pointing at freed arrays. The
  // block itself still belongs to the test.
  EXPECT_EQ(*At(2), EmptyHugeArray);
  EXPECT_EQ(*At(3), EmptyArray);
  FreeAlignedBlock(Data);
}

// A segment takes 128 doubles, so the 129th opens a second one. Values within a segment lie side
// by side, and earlier addresses stay valid when a segment is added, which the loop over all
// values confirms.
TEST(ConstantAllocatorTest, SegmentsFillFromOffsetZero) {
  TFloatConfiguration Configuration;
  TConstantAllocator Allocator(&Configuration);
  std::vector<double*> Addresses;
  for (int32_t I = 0; I < 129; ++I)
    Addresses.push_back(static_cast<double*>(Allocator.Allocate(TDoubleFloatConstant(I + 0.5))));
  EXPECT_EQ(Allocator.GetSegmentCount(), 2);
  EXPECT_EQ(Addresses[1] - Addresses[0], 1);
  EXPECT_EQ(Addresses[127] - Addresses[0], 127);
  for (int32_t I = 0; I < 129; ++I) EXPECT_EQ(*Addresses[static_cast<size_t>(I)], I + 0.5);
  // Reset() returns to the start of the first segment. The next constant overwrites the old one
  // there, so addresses handed out before must not be relied on for their values.
  Allocator.Reset();
  EXPECT_EQ(Allocator.GetSegmentIndex(), 0);
  EXPECT_EQ(Allocator.Allocate(TIntConstant(7)), Addresses[0]);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(Addresses[0]), 7);
  // Both segments lie in the lowest 2 GiB (a test process has room there),
  // where code addresses a constant without loading its address first.
  for (double* Address : {Addresses[0], Addresses[128]})
    EXPECT_LT(reinterpret_cast<uintptr_t>(Address), uintptr_t(1) << 31);
}

// The stored form depends on the precision: plain doubles, extended values, or pointers to number
// objects. Booleans and colors look the same in all three. The numbers 1.5 and -2.25 are exact in
// binary, so equality is a fair test.
TEST(ConstantAllocatorTest, ValuesOfEveryKind) {
  for (TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(Precision);
    Configuration.SetDigits(20);
    TConstantAllocator Allocator(&Configuration);
    auto Complex = CreateConstant(tyComplex, &Configuration, 1.5L);
    auto Float = CreateConstant(tyFloat, &Configuration, -2.25L);
    void* C = Allocator.Allocate(*Complex);
    void* F = Allocator.Allocate(*Float);
    void* B = Allocator.Allocate(TBoolConstant(true));
    void* K = Allocator.Allocate(TColorConstant(TFloatColor{1, 2, 3, 4}));
    if (Precision == fpDouble) {
      EXPECT_EQ(static_cast<double*>(C)[0], 1.5);
      EXPECT_EQ(static_cast<double*>(C)[1], 0.0);
      EXPECT_EQ(*static_cast<double*>(F), -2.25);
    } else if (Precision == fpExtended) {
      EXPECT_EQ(static_cast<TExtendedComplex*>(C)->Re, 1.5L);
      long double Value = 0;
      // An x87 extended value has ten significant bytes; copying just those avoids reading the
      // padding that a long double may have behind them.
      std::memcpy(&Value, F, 10);
      EXPECT_EQ(Value, -2.25L);
    } else {
      EXPECT_EQ(static_cast<THugeFloatBase**>(C)[0]->GetExtended(), 1.5L);
      EXPECT_EQ(static_cast<THugeFloatBase**>(F)[0]->GetExtended(), -2.25L);
    }
    EXPECT_EQ(*static_cast<uint8_t*>(B), 1);
    EXPECT_EQ(static_cast<TFloatColor*>(K)->Alpha, 4.0f);
  }
}

}  // namespace
