#pragma once
// The browser list's model (module UiBrowseClasses): the rows of the
// browser's virtual list, held by the window rather than by the list
// control, which asks for each row when it draws it. Filled per listing,
// sorted with the window's comparer, then announced to the control by its
// count.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Components.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TFileType;

// One row.
class TVirtualListItem : public TObject {
public:
  explicit TVirtualListItem(const TFileType* FileType);
  ~TVirtualListItem() override;

  // The first column: file or folder name, entry title.
  std::string Caption;
  // Handed to the control's item as its data.
  intptr_t Data = 0;
  // The item's file type; nullptr for folders.
  const TFileType* FileType = nullptr;
  // Sort keys: size or creation date; modification date.
  double Value1 = 0;
  double Value2 = 0;
  // The kind image, later the thumbnail slot.
  int32_t ImageIndex = 0;
  // The rating overlay; -1 for none.
  int32_t OverlayIndex = -1;
  // The further columns' texts.
  std::unique_ptr<TStringList> SubItems;
};

class TVirtualListItems;
using TVirtualListCompareEvent =
    TMethod<void(TObject* Sender, TVirtualListItem* Item1, TVirtualListItem* Item2, int32_t& Compare)>;

class TVirtualListItems : public TComponent {
public:
  explicit TVirtualListItems(TComponent* Owner);
  ~TVirtualListItems() override;

  // A new last item of FileType.
  TVirtualListItem* Add(const TFileType* FileType);
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  int32_t GetCapacity() const { return static_cast<int32_t>(FItems.capacity()); }
  // Below the count: EListError "List capacity (%d) exceeded.".
  void SetCapacity(int32_t Value);
  // EListError outside 0 .. count - 1.
  TVirtualListItem* GetItem(int32_t Index) const;
  TVirtualListItem* operator[](int32_t Index) const { return GetItem(Index); }
  // OnCompare's answer; 0 without a comparer.
  int32_t Compare(TVirtualListItem* A, TVirtualListItem* B);
  // With a comparer and items: QuickSort over all (not stable).
  void Sort();

  TVirtualListCompareEvent OnCompare;

private:
  // Items are made in blocks of this many, freed together by Clear: a
  // listing of tens of thousands of rows costs one allocation per block,
  // not per row, and a clear after a sort frees them in the order they
  // were made rather than in the sorted order.
  static constexpr int32_t ItemsPerBlock = 256;
  struct TItemBlock;

  void QuickSort(int32_t L, int32_t R);
  // The items in list order; they live in FBlocks, item K of the made ones
  // in block K / ItemsPerBlock.
  std::vector<TVirtualListItem*> FItems;
  std::vector<std::unique_ptr<TItemBlock>> FBlocks;
};

// --- texts of the rows --------------------------------------------------

// "%.0nKB" of the size rounded up to whole kilobytes ("1,024KB").
std::string FormatKilobytes(int64_t Size);
// "%.3g%s" in single precision: kilobytes, or megabytes from 1024 KB,
// gigabytes from 1,048,576 KB ("0.999KB", "1MB").
std::string FormatSize(int64_t Size);
// The short date and the short time of a local date-time.
std::string FormatFileDate(TDateTime Time);
