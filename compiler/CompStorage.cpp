/*
 * Lays out data areas item by item, and prepares and clears the values in them. A
 * TStorageAllocator collects items and gives them offsets, on the first query or as they are
 * added; FSize is the running end that the next item builds on. TConstantAllocator runs one such
 * allocator per segment and copies constants to the offsets it gets. The order matters: dimensions
 * are set before the layout, data is initialised after it, and finalising comes before a reset,
 * which forgets the items.
 */
#include "compiler/CompStorage.h"

#include <sys/mman.h>

#include <cstring>

#include "compiler/CompConstants.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompObjects.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenAlignedBlocks.h"
#include "general/GenUtils.h"
#include "general/HugeMath.h"

namespace {

// For values from 0 up and a positive alignment: 20 with 16 gives 35 / 16 * 16 = 32, and 32 stays
// 32.
int64_t RoundUp(int64_t Value, int64_t Alignment) { return (Value + Alignment - 1) / Alignment * Alignment; }

// Code reads constants through absolute addresses. A segment in the lowest
// 2 GiB is reached with a 32-bit displacement in the instruction itself;
// anywhere else the address first goes into a register (one more
// instruction per use). Low memory is taken while the kernel has some, the
// heap after that. Low answers where the block came from, for the free.
uint8_t* AllocateConstantSegment(size_t Size, bool& Low) {
  void* const Block = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  Low = Block != MAP_FAILED;
  return static_cast<uint8_t*>(Low ? Block : AllocAlignedBlock(Size));
}

// Low must be the answer AllocateConstantSegment gave for this block, since mapped pages and heap
// blocks go back in different ways.
void FreeConstantSegment(uint8_t* Block, size_t Size, bool Low) {
  if (Low)
    munmap(Block, Size);
  else
    FreeAlignedBlock(Block);
}

int64_t LocalFrameOverhead() { return GetExecutableCodeAssemblerClass()->GetLocalFrameOverhead(); }

// In arbitrary precision an item holds pointers, one per real number; a complex value takes two,
// real part first.
THugeFloatBase** HugeSlots(void* Address) { return static_cast<THugeFloatBase**>(Address); }

}  // namespace

int64_t& StorageLimit() {
  static int64_t Limit = static_cast<int64_t>(GetPhysicalMemorySize());
  return Limit;
}

// TStorageAllocator

TStorageAllocator::TStorageAllocator(TFloatConfiguration* Configuration) : FFloatConfiguration(Configuration) {
  Reset(nullptr, -1);
}

void TStorageAllocator::Reset(TVariableList* Variables, int32_t FixedCount) {
  FItems.clear();
  FDimensions.clear();
  FFreeCount = 0;
  FExceeded = false;
  FHeaderOffset = 0;
  // Kept for FinalizeData, which must free what was created under this precision. InitializeItem
  // asks the configuration itself, so a new precision calls for a reset before more items are
  // prepared.
  FPrecision = FFloatConfiguration->GetPrecision();
  FLaidOut = Variables == nullptr;
  FMode = FixedCount < 0 ? smInstanceData : smLocalData;
  FFixedCount = FixedCount < 0 ? 0 : FixedCount;
  // The 8 bytes are the owner word that InitializeData writes. Constant segments have no owner and
  // start at 0.
  FSize = FMode == smInstanceData && Variables != nullptr ? 8 : 0;
  if (Variables == nullptr) return;
  for (int32_t I = 0; I < Variables->GetCount(); ++I) {
    TVariableStorage* V = Variables->GetVariable(I);
    const TVariableType Declared = V->GetVarType();
    int32_t Index;
    if (V->GetFlags().Contains(vfDynamicArray)) {
      const bool Huge = FPrecision == fpHuge && (Declared == tyComplex || Declared == tyFloat);
      Index = NewItem(V->GetStorageType(), 0, V->GetPosition(), Huge ? siDynamicHugeFloatArray : siDynamicArray);
      FItems[static_cast<size_t>(Index)].ElementInfo = GetElementInfo(FFloatConfiguration, Declared);
    } else {
      // An object variable held by reference stays siStatic, so InitializeItem does not write null
      // over it.
      const bool Object = Declared == tyObject && !V->GetFlags().Contains(vfByReference);
      NewItem(V->GetStorageType(), V->GetDimensions(), V->GetPosition(), Object ? siObject : siStatic);
    }
  }
}

int32_t TStorageAllocator::NewItem(TVariableType Type, int32_t DimensionCount, const TCodePosition& Position,
                                   TStorageInitStyle InitStyle) {
  TStorageItem Item;
  Item.ItemType = Type;
  Item.DimensionCount = DimensionCount;
  Item.Position = Position;
  Item.InitStyle = InitStyle;
  if (DimensionCount > 0) {
    Item.FirstDimension = static_cast<int32_t>(FDimensions.size());
    // All items share one vector: after items with 2 and 3 dimensions the next one starts at 5. A
    // dimension of 0 makes the item empty until SetDimension fills it in.
    FDimensions.resize(FDimensions.size() + static_cast<size_t>(DimensionCount), 0);
  }
  FItems.push_back(Item);
  return static_cast<int32_t>(FItems.size()) - 1;
}

const TStorageItem& TStorageAllocator::Item(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EInternalCompilerError(Format("Invalid storage item %d", {Index}));
  return FItems[static_cast<size_t>(Index)];
}

int32_t TStorageAllocator::AddItem(TVariableType Type, int32_t DimensionCount, const TCodePosition& Position,
                                   TStorageInitStyle InitStyle, int64_t MaxSize) {
  const int32_t Index = NewItem(Type, DimensionCount, Position, InitStyle);
  // PlaceItem leaves FSize alone when it answers false, so dropping the item and its dimensions
  // from the ends restores the former state.
  if (FLaidOut && !PlaceItem(Index, MaxSize)) {
    FItems.pop_back();
    FDimensions.resize(FDimensions.size() - static_cast<size_t>(DimensionCount > 0 ? DimensionCount : 0));
    return -1;
  }
  return Index;
}

int32_t TStorageAllocator::AllocateTemporary(TVariableType Type) {
  EnsureLaidOut();
  for (int32_t I = 0; I < FFreeCount; ++I) {
    const int32_t Index = FFreeTemporaries[static_cast<size_t>(I)];
    if (FItems[static_cast<size_t>(Index)].ItemType == Type) {
      // The last free entry fills the gap: with 5, 7, 9 free, taking 5 leaves 9, 7.
      FFreeTemporaries[static_cast<size_t>(I)] = FFreeTemporaries[static_cast<size_t>(--FFreeCount)];
      return Index;
    }
  }
  return AddItem(Type, 0, TCodePosition(), siStatic, 0);
}

// An index may be released only once per allocation, or two temporaries would share one place.
// Only the first FFreeCount entries of the vector count.
void TStorageAllocator::ReleaseTemporary(int32_t Index) {
  if (static_cast<size_t>(FFreeCount) == FFreeTemporaries.size()) FFreeTemporaries.resize(FFreeTemporaries.size() + 16);
  FFreeTemporaries[static_cast<size_t>(FFreeCount++)] = Index;
}

// A negative value stands for an overflow found by the caller. The margin of 16 leaves room for
// GetDataSize, which can add up to 15 bytes.
void TStorageAllocator::CheckLimit(int64_t Value, int32_t Index) {
  if (Value < 0 || Value > StorageLimit() - 16) {
    FExceeded = true;
    throw EStorageExceeded(FItems[static_cast<size_t>(Index)].Position);
  }
}

int64_t TStorageAllocator::GetElementCount(int32_t Index) {
  const TStorageItem& It = Item(Index);
  // No dimensions means one element; 3 and 4 give 12. Checking inside the loop catches a product
  // that is too large before a later 0 could hide it.
  int64_t Count = 1;
  for (int32_t I = 0; I < It.DimensionCount; ++I) {
    const int64_t Dimension = FDimensions[static_cast<size_t>(It.FirstDimension + I)];
    // An overflow of the product counts as exceeding the limit.
    if (__builtin_mul_overflow(Count, Dimension, &Count)) Count = -1;
    CheckLimit(Count, Index);
  }
  return Count;
}

// With FSize 20, a type of 8 bytes aligned to 8 and 3 elements, Start is 24, Bytes 24 and End 48,
// the new FSize. The gap of 4 bytes stays unused.
bool TStorageAllocator::PlaceItem(int32_t Index, int64_t MaxSize) {
  int32_t TypeSize = 0;
  int32_t Alignment = 0;
  GetTypeSizeAndAlignment(FFloatConfiguration, FItems[static_cast<size_t>(Index)].ItemType, TypeSize, Alignment);
  const int64_t Start = RoundUp(FSize, Alignment);
  int64_t Bytes = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(TypeSize), GetElementCount(Index), &Bytes)) Bytes = -1;
  CheckLimit(Bytes, Index);
  const int64_t End = Start + Bytes;
  CheckLimit(End, Index);
  if (MaxSize != 0 && End > MaxSize) return false;
  TStorageItem& It = FItems[static_cast<size_t>(Index)];
  It.Offset = Start;
  It.Size = End - Start;
  FSize = End;
  return true;
}

void TStorageAllocator::Layout() {
  // Set first, so a layout that throws is not tried again by the next query; FExceeded still tells
  // that it failed.
  FLaidOut = true;
  int32_t First = 0;
  if (FMode == smLocalData) {
    for (; First < FFixedCount && First < GetCount(); ++First) PlaceItem(First, 0);
    // The frame header begins at the next multiple of 16 after the fixed items, and the other
    // items follow it. GetOffset turns these counts into frame offsets.
    FSize = RoundUp(FSize, 16);
    FHeaderOffset = static_cast<int32_t>(FSize);
    FSize = RoundUp(FSize + LocalFrameOverhead(), 16) - 4;
  }
  for (int32_t Index = First; Index < GetCount(); ++Index) PlaceItem(Index, 0);
}

int64_t TStorageAllocator::GetOffset(int32_t Index) {
  EnsureLaidOut();
  if (Index == -1) return FHeaderOffset + LocalFrameOverhead() - 16;
  const TStorageItem& It = Item(Index);
  if (FMode == smInstanceData) return It.Offset;
  // The layout counts upward and the frame runs downward, so the place is mirrored and the size
  // subtracted to reach the lowest byte. If the overhead were 40 and the header offset 16, a
  // parameter of 8 bytes at 0 would get 16 + 40 - 0 - 8 = 48, and a local of 8 bytes at 64 would
  // get -16.
  return FHeaderOffset + LocalFrameOverhead() - It.Offset - It.Size;
}

int32_t TStorageAllocator::GetHeaderOffset() {
  EnsureLaidOut();
  return FHeaderOffset;
}

int64_t TStorageAllocator::GetDataSize() {
  EnsureLaidOut();
  // Grows with new temporaries, so a frame size is final only after the last AllocateTemporary.
  return RoundUp(FSize, 16);
}

int32_t TStorageAllocator::GetDimension(int32_t Index, int32_t I) const {
  const TStorageItem& It = Item(Index);
  if (I < 0 || I >= It.DimensionCount) throw EInternalCompilerError(Format("Invalid dimension %d", {I}));
  return FDimensions[static_cast<size_t>(It.FirstDimension + I)];
}

// Does not move an item that has been placed: its Offset and Size keep the values from the layout.
void TStorageAllocator::SetDimension(int32_t Index, int32_t I, int32_t Value) {
  const TStorageItem& It = Item(Index);
  if (I < 0 || I >= It.DimensionCount) throw EInternalCompilerError(Format("Invalid dimension %d", {I}));
  FDimensions[static_cast<size_t>(It.FirstDimension + I)] = Value;
}

// Goes by the stored type, so a dynamic array, stored as a pointer, counts 0. A complex item with
// 5 elements counts 10. Callers test for fpHuge first, as the precision is not looked at here.
int64_t TStorageAllocator::GetHugeSlotCount(int32_t Index) {
  const TVariableType Type = Item(Index).ItemType;
  if (Type == tyComplex) return 2 * GetElementCount(Index);
  if (Type == tyFloat) return GetElementCount(Index);
  return 0;
}

bool TStorageAllocator::IsTooLarge(int32_t Index) {
  return GetElementCount(Index) * GetTypeSize(FFloatConfiguration, Item(Index).ItemType) > 2147483647;
}

void TStorageAllocator::InitializeData(void* Data, void* Owner) {
  EnsureLaidOut();
  *static_cast<void**>(Data) = Owner;
  for (int32_t Index = 0; Index < GetCount(); ++Index)
    InitializeItem(static_cast<uint8_t*>(Data) + FItems[static_cast<size_t>(Index)].Offset, Index);
}

// Overwrites pointers without freeing them, so the memory must be new or finalised. Plain static
// values keep what the memory holds.
void TStorageAllocator::InitializeItem(void* Address, int32_t Index) {
  switch (Item(Index).InitStyle) {
    case siDynamicArray:
      *static_cast<void**>(Address) = EmptyArray;
      break;
    case siDynamicHugeFloatArray:
      *static_cast<void**>(Address) = EmptyHugeArray;
      break;
    case siObject:
      *static_cast<void**>(Address) = nullptr;
      break;
    case siStatic:
      break;
  }
  if (FFloatConfiguration->GetPrecision() == fpHuge) {
    const int64_t Slots = GetHugeSlotCount(Index);
    const int32_t Digits = FFloatConfiguration->GetDigits();
    for (int64_t I = 0; I < Slots; ++I) HugeSlots(Address)[I] = new THugeFloatBase(Digits);
  }
}

void TStorageAllocator::FinalizeData(void* Data) {
  for (int32_t Index = 0; Index < GetCount(); ++Index) {
    const TStorageItem& It = FItems[static_cast<size_t>(Index)];
    void* Address = static_cast<uint8_t*>(Data) + It.Offset;
    if (It.InitStyle == siDynamicArray || It.InitStyle == siDynamicHugeFloatArray)
      SetDynamicArrayLength(*static_cast<void**>(Address), It.ElementInfo, 0);
    if (FPrecision == fpHuge) {
      const int64_t Slots = GetHugeSlotCount(Index);
      for (int64_t I = 0; I < Slots; ++I) {
        delete HugeSlots(Address)[I];
        HugeSlots(Address)[I] = nullptr;
      }
    }
  }
}

// TConstantAllocator

TConstantAllocator::TConstantAllocator(TFloatConfiguration* Configuration) : FFloatConfiguration(Configuration) {
  // FSegmentIndex starts at -1, so this creates segment 0 and Allocate finds a current segment
  // from the start.
  NextSegment();
}

TConstantAllocator::~TConstantAllocator() {
  for (TSegment& Segment : FSegments) {
    // The pointers to arbitrary-precision values lie inside the segment, so they are followed
    // before its memory goes.
    Segment.StorageAllocator->FinalizeData(Segment.Data);
    FreeConstantSegment(Segment.Data, SegmentSize, Segment.Low);
  }
}

void TConstantAllocator::NextSegment() {
  ++FSegmentIndex;
  // After a Reset the next segment may already exist and is taken again. Growing FSegments does
  // not move the Data blocks, so addresses handed out stay valid.
  if (static_cast<size_t>(FSegmentIndex) == FSegments.size()) {
    TSegment Segment;
    Segment.StorageAllocator = std::make_unique<TStorageAllocator>(FFloatConfiguration);
    Segment.Data = AllocateConstantSegment(SegmentSize, Segment.Low);
    FSegments.push_back(std::move(Segment));
  }
}

void TConstantAllocator::Reset() {
  for (TSegment& Segment : FSegments) {
    Segment.StorageAllocator->FinalizeData(Segment.Data);
    // Also takes over the current precision, hence after the finalising, which needs the old one.
    Segment.StorageAllocator->Reset(nullptr, -1);
  }
  FSegmentIndex = 0;
}

void* TConstantAllocator::Allocate(const TConstant& Constant) {
  const TVariableType Type = Constant.GetConstantType();
  // Each call takes new space, even for an equal value. With 1020 bytes used, 8 bytes aligned to 8
  // would run from 1024 to 1032, past the segment, so the answer is -1 and the next segment is
  // tried.
  int32_t Index = FSegments[static_cast<size_t>(FSegmentIndex)].StorageAllocator->AddItem(
      Type, 0, TCodePosition(), siStatic, SegmentSize);
  if (Index == -1) {
    NextSegment();
    Index = FSegments[static_cast<size_t>(FSegmentIndex)].StorageAllocator->AddItem(Type, 0, TCodePosition(),
                                                                                    siStatic, SegmentSize);
  }
  TSegment& Segment = FSegments[static_cast<size_t>(FSegmentIndex)];
  uint8_t* Address = Segment.Data + Segment.StorageAllocator->GetOffset(Index);
  Segment.StorageAllocator->InitializeItem(Address, Index);
  TFPUState State;
  SaveAndMaskFPU(State);
  if (const auto* Complex = dynamic_cast<const TDoubleComplexConstant*>(&Constant)) {
    const double Parts[2] = {Complex->GetDoubleRe(), Complex->GetDoubleIm()};
    std::memcpy(Address, Parts, sizeof(Parts));
  } else if (const auto* Complex = dynamic_cast<const TExtendedComplexConstant*>(&Constant)) {
    std::memcpy(Address, &Complex->GetValue(), sizeof(TExtendedComplex));
  } else if (const auto* Complex = dynamic_cast<const THugeComplexConstant*>(&Constant)) {
    HugeSlots(Address)[0]->Assign(*Complex->GetHugeComplexValue()->GetRe());
    HugeSlots(Address)[1]->Assign(*Complex->GetHugeComplexValue()->GetIm());
  } else if (const auto* Float = dynamic_cast<const TDoubleFloatConstant*>(&Constant)) {
    const double Value = Float->GetDoubleValue();
    std::memcpy(Address, &Value, sizeof(Value));
  } else if (const auto* Float = dynamic_cast<const TExtendedFloatConstant*>(&Constant)) {
    const long double Value = Float->GetExtendedValue();
    // The x87 format has 10 bytes of value; the rest of a long double is padding and is not
    // copied.
    std::memcpy(Address, &Value, 10);
  } else if (const auto* Float = dynamic_cast<const THugeFloatConstant*>(&Constant)) {
    HugeSlots(Address)[0]->Assign(*Float->GetHugeValue());
  } else if (const auto* Int = dynamic_cast<const TIntConstant*>(&Constant)) {
    const int32_t Value = Int->GetIntValue();
    std::memcpy(Address, &Value, sizeof(Value));
  } else if (const auto* Bool = dynamic_cast<const TBoolConstant*>(&Constant)) {
    *Address = Bool->GetBoolValue() ? 1 : 0;
  } else if (const auto* Color = dynamic_cast<const TColorConstant*>(&Constant)) {
    std::memcpy(Address, &Color->GetColorValue(), sizeof(TFloatColor));
  }
  RestoreFPU(State);
  return Address;
}
