#pragma once
// The file browser's list model: the rows of its owner-data list live here,
// not in the list control, which asks the window for each row it draws.
// A listing fills the model, sorts it with the window's comparer and then
// tells the control only the count.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Components.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TFileType;

// One row. Value1 and Value2 are the numeric sort keys of the columns that
// are no texts (size and date of a file, creation date of an entry).
class TVirtualListItem : public TObject {
public:
  explicit TVirtualListItem(const TFileType* AFileType) : FileType(AFileType) {}

  std::string Caption;
  // Handed to the control's item as its data.
  intptr_t Data = 0;
  // nullptr for folders.
  const TFileType* FileType;
  double Value1 = 0;
  double Value2 = 0;
  // The kind image, later the row's thumbnail slot.
  int32_t ImageIndex = 0;
  // The rating overlay; -1 for none.
  int32_t OverlayIndex = -1;
  // The further columns' texts.
  TStringList SubItems;
};

class TVirtualListItems;
// Result negative when Item1 comes first.
using TVirtualListCompareEvent =
    TMethod<void(TObject* Sender, TVirtualListItem* Item1, TVirtualListItem* Item2, int32_t& Result)>;

class TVirtualListItems : public TComponent {
public:
  explicit TVirtualListItems(TComponent* Owner = nullptr) : TComponent(Owner) {}
  ~TVirtualListItems() override;

  // A new last item of that file type.
  TVirtualListItem* Add(const TFileType* FileType);
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  int32_t GetCapacity() const { return static_cast<int32_t>(FItems.capacity()); }
  // Below the count: EListError "List capacity (%d) exceeded.".
  void SetCapacity(int32_t Value);
  // EListError "List index out of bounds (%d)" outside the list.
  TVirtualListItem* GetItem(int32_t Index) const;
  TVirtualListItem* operator[](int32_t Index) const { return GetItem(Index); }

  // OnCompare with the model as sender; 0 without a comparer.
  int32_t Compare(TVirtualListItem* Item1, TVirtualListItem* Item2);
  // With a comparer and at least one item: QuickSort (0, Count - 1).
  void Sort();

  TVirtualListCompareEvent OnCompare;

private:
  // The classic partition sort: the middle item of each pass is its pivot
  // (the item, not its place, which the swaps may change); not stable.
  void QuickSort(int32_t L, int32_t R);

  // Owned; raw so that the sort swaps plain pointers.
  std::vector<TVirtualListItem*> FItems;
};

// --- texts and orders of the rows --------------------------------------------------

// Texts compared the way the platform's collation does for names: letters
// without case (Latin-1 letters folded too, so "é" sorts with "É"), every
// other character by its code point.
int32_t CompareTextCollated(const std::string& A, const std::string& B);

// "%.0nKB" of the size rounded up to whole kilobytes ("1,024KB").
std::string FormatKilobytes(int64_t Size);
// "%.3g%s" in single precision: kilobytes, or megabytes from 1024 KB,
// gigabytes from 1,048,576 KB ("0.999KB", "1MB").
std::string FormatSize(int64_t Size);
// The short date and the short time of a local date-time.
std::string FormatFileDate(TDateTime Time);
