#include "ui/UiBrowseClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "general/GenFileTypes.h"
#include "platform/rtl/SysUtils.h"

// The browser's list model (items, capacity, the partition sort on its
// pivot rule) and the texts of its rows.

namespace {

// Compares items by Value1 only, so that the order of equal keys shows how
// the sort moved them.
class TByValue1 {
public:
  void Compare(TObject* Sender, TVirtualListItem* Item1, TVirtualListItem* Item2, int32_t& Result) {
    EXPECT_EQ(Sender, Model);
    ++Calls;
    Result = Item1->Value1 < Item2->Value1 ? -1 : Item1->Value1 > Item2->Value1 ? 1 : 0;
  }
  TVirtualListItems* Model = nullptr;
  int32_t Calls = 0;
};

std::string Captions(const TVirtualListItems& Model) {
  std::string Result;
  for (int32_t I = 0; I < Model.GetCount(); ++I) Result += Model[I]->Caption;
  return Result;
}

void AddKeyed(TVirtualListItems& Model, const std::vector<double>& Keys) {
  char Caption = 'a';
  for (double Key : Keys) {
    TVirtualListItem* Item = Model.Add(nullptr);
    Item->Caption = std::string(1, Caption++);
    Item->Value1 = Key;
  }
}

}  // namespace

TEST(UiBrowseClasses, ANewItemHasItsFileTypeAndNoOverlay) {
  TVirtualListItems Model(nullptr);
  const TFileType* Formula = GetFileTypes().GetFileType(fiFormula);
  TVirtualListItem* Item = Model.Add(Formula);
  EXPECT_EQ(Item->FileType, Formula);
  EXPECT_EQ(Item->OverlayIndex, -1);
  EXPECT_EQ(Item->SubItems->GetCount(), 0);
  EXPECT_EQ(Item->Data, 0);
  EXPECT_EQ(Model[0], Item);
  EXPECT_THROW(Model.GetItem(1), EListError);
  Model.Clear();
  EXPECT_EQ(Model.GetCount(), 0);
}

TEST(UiBrowseClasses, CapacityBelowTheCountFails) {
  TVirtualListItems Model(nullptr);
  Model.SetCapacity(100);
  EXPECT_GE(Model.GetCapacity(), 100);
  AddKeyed(Model, {1, 2, 3});
  try {
    Model.SetCapacity(2);
    FAIL() << "no error";
  } catch (const EListError& E) {
    EXPECT_STREQ(E.what(), "List capacity (2) exceeded.");
  }
  Model.SetCapacity(3);
  EXPECT_EQ(Model.GetCapacity(), 3);
  EXPECT_EQ(Captions(Model), "abc");
}

TEST(UiBrowseClasses, SortNeedsAComparerAndItems) {
  TVirtualListItems Model(nullptr);
  AddKeyed(Model, {3, 1, 2});
  Model.Sort();  // no comparer: the order stays
  EXPECT_EQ(Captions(Model), "abc");
  EXPECT_EQ(Model.Compare(Model[0], Model[1]), 0);
  TByValue1 Order;
  Order.Model = &Model;
  Model.OnCompare = TVirtualListCompareEvent(&Order, &TByValue1::Compare);
  Model.Sort();
  EXPECT_EQ(Captions(Model), "bca");
  Model.Clear();
  Order.Calls = 0;
  Model.Sort();
  EXPECT_EQ(Order.Calls, 0);
}

// The partition sort keeps the middle item of a pass as its pivot even
// after a swap moved it, and does not keep equal keys in order. Traced by
// hand: keys a0 b1 c0 d0; the pivot b swaps with d (a d c b), the left part
// a d c sorts around d to c d a, so the equal keys end as c d a.
TEST(UiBrowseClasses, QuickSortFollowsItsPivotItem) {
  struct TCase {
    std::vector<double> Keys;
    const char* Order;
  };
  const TCase Cases[] = {
      {{0, 1, 0, 0}, "cdab"},
      {{0, 0, 1, 0, 0}, "edabc"},
      {{5, 4, 3, 2, 1}, "edcba"},
      {{1}, "a"},
      {{2, 2}, "ba"},
  };
  for (const TCase& Case : Cases) {
    TVirtualListItems Model(nullptr);
    TByValue1 Order;
    Order.Model = &Model;
    Model.OnCompare = TVirtualListCompareEvent(&Order, &TByValue1::Compare);
    AddKeyed(Model, Case.Keys);
    Model.Sort();
    EXPECT_EQ(Captions(Model), Case.Order) << Case.Keys.size() << " keys";
  }
}

// Items outlive the sort that reorders them and the clear frees them all,
// over several hundred rows; a refill starts afresh.
TEST(UiBrowseClasses, ManyItemsSortClearAndRefill) {
  TVirtualListItems Model(nullptr);
  TByValue1 Order;
  Order.Model = &Model;
  Model.OnCompare = TVirtualListCompareEvent(&Order, &TByValue1::Compare);
  for (int32_t Round = 0; Round < 2; ++Round) {
    const int32_t Count = Round == 0 ? 700 : 300;
    std::vector<TVirtualListItem*> Made;
    for (int32_t I = 0; I < Count; ++I) {
      TVirtualListItem* Item = Model.Add(nullptr);
      Item->Value1 = (I * 37) % Count;
      Item->Caption = std::to_string(I);
      Item->SubItems->Add(Item->Caption);
      Made.push_back(Item);
    }
    Model.Sort();
    ASSERT_EQ(Model.GetCount(), Count);
    for (int32_t I = 0; I < Count; ++I) {
      EXPECT_EQ(Model[I]->Value1, I) << "round " << Round;
      EXPECT_EQ((*Model[I]->SubItems)[0], Model[I]->Caption);
    }
    // Every item made is in the list once.
    std::sort(Made.begin(), Made.end());
    std::vector<TVirtualListItem*> Listed;
    for (int32_t I = 0; I < Count; ++I) Listed.push_back(Model[I]);
    std::sort(Listed.begin(), Listed.end());
    EXPECT_EQ(Listed, Made);
    Model.Clear();
    EXPECT_EQ(Model.GetCount(), 0);
  }
}

TEST(UiBrowseClasses, SizeTexts) {
  struct TCase {
    int64_t Size;
    const char* Kilobytes;
    const char* Size3;
  };
  const TCase Cases[] = {
      {0, "0KB", "0KB"},
      {1, "1KB", "0.000977KB"},
      {1023, "1KB", "0.999KB"},
      {1024, "1KB", "1KB"},
      {1025, "2KB", "1KB"},
      {1048576, "1,024KB", "1MB"},
      {1572864, "1,536KB", "1.5MB"},
      {1073741824, "1,048,576KB", "1GB"},
      {5000000000LL, "4,882,813KB", "4.66GB"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(FormatKilobytes(Case.Size), Case.Kilobytes) << Case.Size;
    EXPECT_EQ(FormatSize(Case.Size), Case.Size3) << Case.Size;
  }
}

TEST(UiBrowseClasses, FileDatesShowShortDateAndTime) {
  EXPECT_EQ(FormatFileDate(EncodeDate(2026, 12, 17) + EncodeTime(0, 40, 59, 0)), "12/17/2026 0:40");
}
