#pragma once
// Where the variables of formula code live: the layout of one data area (the
// instance data of a formula or class, or the frame of a user function), and
// the fixed memory of the constants that code addresses absolutely. A layout
// that would need more memory than the machine has is refused.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/CompGeneral.h"

class TConstant;
class TVariableList;

// A layout exceeded the machine's memory; Position is the declaration whose
// layout failed.
class EStorageExceeded : public EInternalCompilerError {
public:
  explicit EStorageExceeded(const TCodePosition& Position) : EInternalCompilerError(""), FPosition(Position) {}
  const TCodePosition& GetPosition() const { return FPosition; }

private:
  TCodePosition FPosition;
};

// The machine's physical memory in bytes, read once; tests may lower it.
int64_t& StorageLimit();

enum TStorageAllocatorMode : uint8_t { smInstanceData, smLocalData };
enum TStorageInitStyle : uint8_t { siStatic, siDynamicArray, siDynamicHugeFloatArray, siObject };

struct TStorageItem {
  // After layout; see GetOffset for local data.
  int64_t Offset = 0;
  // Type size times element count.
  int64_t Size = 0;
  int32_t DimensionCount = 0;
  // In Dimensions; -1 without dimensions.
  int32_t FirstDimension = -1;
  // Zero for temporaries and constants.
  TCodePosition Position;
  // As stored: tyPointer for dynamic arrays, objects and references.
  TVariableType ItemType = tyUnknown;
  TStorageInitStyle InitStyle = siStatic;
  // Dynamic arrays: the element description (as GetElementInfo gives it), so
  // that finalising the array also frees its arbitrary-precision values.
  int32_t ElementInfo = 0;
};

class TStorageAllocator : public TObject {
public:
  // Not owned; reset without variables.
  explicit TStorageAllocator(TFloatConfiguration* Configuration);
  TStorageAllocator(const TStorageAllocator&) = delete;
  TStorageAllocator& operator=(const TStorageAllocator&) = delete;

  // Empties the allocator; with Variables, one item per variable in list
  // order, laid out on the first query (instance data starts at 8: the first
  // word of a block holds its owner). Without them every item is placed at
  // once. FixedCount -1: instance data; otherwise local data with that many
  // leading items (the parameters) before the frame header.
  void Reset(TVariableList* Variables, int32_t FixedCount);
  // Answers the index; once laid out the item is placed at once, and taken
  // back (answer -1) when MaxSize is not 0 and it would end beyond MaxSize.
  int32_t AddItem(TVariableType Type, int32_t DimensionCount, const TCodePosition& Position,
                  TStorageInitStyle InitStyle, int64_t MaxSize);
  // A released temporary of the same type, or a new one.
  int32_t AllocateTemporary(TVariableType Type);
  void ReleaseTemporary(int32_t Index);
  void ClearTemporaries() { FFreeCount = 0; }

  // Index -1: the frame base. Local items are addressed downward from it.
  int64_t GetOffset(int32_t Index);
  int32_t GetHeaderOffset();
  // Rounded up to 16.
  int64_t GetDataSize();
  int32_t GetDimension(int32_t Index, int32_t I) const;
  void SetDimension(int32_t Index, int32_t I, int32_t Value);
  TStorageInitStyle GetInitStyle(int32_t Index) const { return Item(Index).InitStyle; }
  // The product of the dimensions, each partial product checked against the
  // limit.
  int64_t GetElementCount(int32_t Index);
  // References to arbitrary-precision values in the item.
  int64_t GetHugeSlotCount(int32_t Index);
  bool IsTooLarge(int32_t Index);
  // Data's first word := Owner, then every item prepared.
  void InitializeData(void* Data, void* Owner);
  void InitializeItem(void* Address, int32_t Index);
  // Empties dynamic arrays (freeing their arbitrary-precision values) and
  // frees arbitrary-precision values.
  void FinalizeData(void* Data);

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  const TStorageItem& GetItem(int32_t Index) const { return Item(Index); }
  TStorageAllocatorMode GetMode() const { return FMode; }
  // Local data: the leading items that the caller supplies (parameters).
  int32_t GetFixedCount() const { return FFixedCount; }
  bool GetExceeded() const { return FExceeded; }
  bool GetLaidOut() const { return FLaidOut; }
  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration; }

private:
  const TStorageItem& Item(int32_t Index) const;
  void Layout();
  void EnsureLaidOut() {
    if (!FLaidOut) Layout();
  }
  // False when MaxSize is not 0 and the item would end beyond it.
  bool PlaceItem(int32_t Index, int64_t MaxSize);
  void CheckLimit(int64_t Value, int32_t Index);
  int32_t NewItem(TVariableType Type, int32_t DimensionCount, const TCodePosition& Position,
                  TStorageInitStyle InitStyle);

  bool FLaidOut = true;
  int32_t FFixedCount = 0;
  int32_t FHeaderOffset = 0;
  TFloatPrecision FPrecision = fpDouble;
  std::vector<int32_t> FDimensions;
  TFloatConfiguration* FFloatConfiguration;
  int32_t FFreeCount = 0;
  std::vector<int32_t> FFreeTemporaries;
  bool FExceeded = false;
  std::vector<TStorageItem> FItems;
  TStorageAllocatorMode FMode = smInstanceData;
  int64_t FSize = 0;
};

// Fixed memory for the values of constants, in segments of 1024 bytes.
class TConstantAllocator : public TObject {
public:
  static constexpr int64_t SegmentSize = 1024;

  explicit TConstantAllocator(TFloatConfiguration* Configuration);
  ~TConstantAllocator() override;
  TConstantAllocator(const TConstantAllocator&) = delete;
  TConstantAllocator& operator=(const TConstantAllocator&) = delete;

  // The address of a new copy of the constant's value, valid until Reset.
  void* Allocate(const TConstant& Constant);
  // Finalises every segment and starts again at the first; segments stay.
  void Reset();

  int32_t GetSegmentIndex() const { return FSegmentIndex; }
  int32_t GetSegmentCount() const { return static_cast<int32_t>(FSegments.size()); }

private:
  struct TSegment {
    std::unique_ptr<TStorageAllocator> StorageAllocator;
    uint8_t* Data = nullptr;
    // In the lowest 2 GiB, where code addresses it without a register.
    bool Low = false;
  };

  void NextSegment();

  int32_t FSegmentIndex = -1;
  TFloatConfiguration* FFloatConfiguration;
  std::vector<TSegment> FSegments;
};
