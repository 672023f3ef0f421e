/*
 * Keeps the browser's rows in fixed blocks with a list of pointers on top, and formats their size
 * and date texts. Add constructs each item inside a block and appends its address; Sort reorders
 * only the pointers, so an item's address holds until Clear. No single item can be removed, so the
 * list's count is also the number of items made.
 */
#include "ui/UiBrowseClasses.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/rtl/SysUtils.h"

TVirtualListItem::TVirtualListItem(const TFileType* FileType)
    : FileType(FileType), SubItems(std::make_unique<TStringList>()) {}

TVirtualListItem::~TVirtualListItem() = default;

struct TVirtualListItems::TItemBlock {
  // Raw bytes: freeing a block runs no item destructors, so Clear has to call them first.
  alignas(TVirtualListItem) unsigned char Storage[ItemsPerBlock * sizeof(TVirtualListItem)];
  TVirtualListItem* Slot(int32_t Index) {
    return reinterpret_cast<TVirtualListItem*>(Storage + size_t(Index) * sizeof(TVirtualListItem));
  }
};

TVirtualListItems::TVirtualListItems(TComponent* Owner) : TComponent(Owner) {}

TVirtualListItems::~TVirtualListItems() { Clear(); }

TVirtualListItem* TVirtualListItems::Add(const TFileType* FileType) {
  const int32_t Made = GetCount();
  // Room first, so that nothing can throw once the item exists.
  if (FItems.size() == FItems.capacity()) FItems.reserve(std::max<size_t>(16, FItems.capacity() * 2));
  // The quotient reaches the block count just when all blocks are full: item 256 gives 1 with one
  // block present. Plain new leaves the storage unzeroed, which make_unique would not.
  if (Made / ItemsPerBlock == static_cast<int32_t>(FBlocks.size())) FBlocks.push_back(std::unique_ptr<TItemBlock>(new TItemBlock));
  TVirtualListItem* Item = new (FBlocks.back()->Slot(Made % ItemsPerBlock)) TVirtualListItem(FileType);
  FItems.push_back(Item);
  return Item;
}

void TVirtualListItems::Clear() {
  // In the order they were made, whatever order the list has now.
  const int32_t Made = GetCount();
  for (int32_t K = 0; K < Made; ++K) FBlocks[size_t(K / ItemsPerBlock)]->Slot(K % ItemsPerBlock)->~TVirtualListItem();
  FItems.clear();
  FBlocks.clear();
}

void TVirtualListItems::SetCapacity(int32_t Value) {
  if (Value < GetCount()) throw EListError(Format("List capacity (%d) exceeded.", {Value}));
  if (Value > GetCapacity()) {
    FItems.reserve(static_cast<size_t>(Value));
  } else if (Value < GetCapacity()) {
    // Reserve never shrinks a vector, so a smaller one is filled and swapped in; the items
    // themselves stay put.
    std::vector<TVirtualListItem*> Items;
    Items.reserve(static_cast<size_t>(Value));
    Items.assign(FItems.begin(), FItems.end());
    FItems.swap(Items);
  }
}

TVirtualListItem* TVirtualListItems::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)];
}

int32_t TVirtualListItems::Compare(TVirtualListItem* A, TVirtualListItem* B) {
  int32_t Result = 0;
  if (OnCompare) OnCompare(this, A, B, Result);
  return Result;
}

void TVirtualListItems::Sort() {
  // An empty list would otherwise have QuickSort read element 0.
  if (OnCompare && !FItems.empty()) QuickSort(0, GetCount() - 1);
}

void TVirtualListItems::QuickSort(int32_t L, int32_t R) {
  auto At = [this](int32_t I) { return FItems[static_cast<size_t>(I)]; };
  int32_t I;
  do {
    I = L;
    int32_t J = R;
    // The pivot is the item itself, fixed for this pass even when swaps
    // move it.
    TVirtualListItem* P = At((L + R) / 2);
    do {
      while (Compare(At(I), P) < 0) ++I;
      while (Compare(At(J), P) > 0) --J;
      // Items equal to the pivot are swapped too, so both indexes always move on and the pass
      // ends.
      if (I <= J) {
        std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
        ++I;
        --J;
      }
    } while (I <= J);
    // Only the left part recurses; the loop goes on with the right one.
    if (L < J) QuickSort(L, J);
    L = I;
  } while (I < R);
}

// --- texts ---------------------------------------------------------------------------

std::string FormatKilobytes(int64_t Size) {
  // Rounds up in integers: 0 stays 0, 1 and 1024 give 1, 1025 gives 2.
  return Format("%.0nKB", {static_cast<double>((Size + 1023) / 1024)});
}

std::string FormatSize(int64_t Size) {
  float Value = static_cast<float>(Size) / 1024.0f;
  const char* Unit = "KB";
  if (Value >= 1048576.0f) {
    Value /= 1048576.0f;
    Unit = "GB";
  } else if (Value >= 1024.0f) {
    Value /= 1024.0f;
    Unit = "MB";
  }
  return Format("%.3g%s", {Value, Unit});
}

std::string FormatFileDate(TDateTime Time) { return FormatDateTime("ddddd t", Time); }
