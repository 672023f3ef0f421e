#include "ui/UiBrowseClasses.h"

#include <utility>

#include "platform/rtl/SysUtils.h"

TVirtualListItem::TVirtualListItem(const TFileType* FileType)
    : FileType(FileType), SubItems(std::make_unique<TStringList>()) {}

TVirtualListItem::~TVirtualListItem() = default;

TVirtualListItems::TVirtualListItems(TComponent* Owner) : TComponent(Owner) {}

TVirtualListItems::~TVirtualListItems() = default;

TVirtualListItem* TVirtualListItems::Add(const TFileType* FileType) {
  FItems.push_back(std::make_unique<TVirtualListItem>(FileType));
  return FItems.back().get();
}

void TVirtualListItems::Clear() { FItems.clear(); }

void TVirtualListItems::SetCapacity(int32_t Value) {
  if (Value < GetCount()) throw EListError(Format("List capacity (%d) exceeded.", {Value}));
  if (Value > GetCapacity()) {
    FItems.reserve(static_cast<size_t>(Value));
  } else if (Value < GetCapacity()) {
    std::vector<std::unique_ptr<TVirtualListItem>> Items;
    Items.reserve(static_cast<size_t>(Value));
    for (auto& Item : FItems) Items.push_back(std::move(Item));
    FItems.swap(Items);
  }
}

TVirtualListItem* TVirtualListItems::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

int32_t TVirtualListItems::Compare(TVirtualListItem* A, TVirtualListItem* B) {
  int32_t Result = 0;
  if (OnCompare) OnCompare(this, A, B, Result);
  return Result;
}

void TVirtualListItems::Sort() {
  if (OnCompare && !FItems.empty()) QuickSort(0, GetCount() - 1);
}

void TVirtualListItems::QuickSort(int32_t L, int32_t R) {
  auto At = [this](int32_t I) { return FItems[static_cast<size_t>(I)].get(); };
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
      if (I <= J) {
        std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) QuickSort(L, J);
    L = I;
  } while (I < R);
}

// --- texts ---------------------------------------------------------------------------

namespace {

// The next code point of Text from Pos (a malformed byte stands for itself)
// with Latin-1 and ASCII letters folded to upper case.
uint32_t NextFolded(const std::string& Text, size_t& Pos) {
  const auto Byte = [&Text](size_t I) { return static_cast<uint8_t>(Text[I]); };
  uint32_t C = Byte(Pos);
  size_t Length = 1;
  if (C >= 0xC2 && C <= 0xDF && Pos + 1 < Text.size() && (Byte(Pos + 1) & 0xC0) == 0x80) {
    C = ((C & 0x1F) << 6) | (Byte(Pos + 1) & 0x3F);
    Length = 2;
  } else if (C >= 0xE0 && C <= 0xEF && Pos + 2 < Text.size() && (Byte(Pos + 1) & 0xC0) == 0x80 &&
             (Byte(Pos + 2) & 0xC0) == 0x80) {
    C = ((C & 0x0F) << 12) | ((Byte(Pos + 1) & 0x3F) << 6) | (Byte(Pos + 2) & 0x3F);
    Length = 3;
  } else if (C >= 0xF0 && C <= 0xF4 && Pos + 3 < Text.size() && (Byte(Pos + 1) & 0xC0) == 0x80 &&
             (Byte(Pos + 2) & 0xC0) == 0x80 && (Byte(Pos + 3) & 0xC0) == 0x80) {
    C = ((C & 0x07) << 18) | ((Byte(Pos + 1) & 0x3F) << 12) | ((Byte(Pos + 2) & 0x3F) << 6) | (Byte(Pos + 3) & 0x3F);
    Length = 4;
  }
  Pos += Length;
  if (C >= 'a' && C <= 'z') return C - 32;
  // à..þ but ÷ fold to À..Þ; ÿ to Ÿ.
  if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return C - 32;
  if (C == 0xFF) return 0x178;
  return C;
}

}  // namespace

int32_t CompareTextCollated(const std::string& A, const std::string& B) {
  size_t I = 0, J = 0;
  while (I < A.size() && J < B.size()) {
    const uint32_t CA = NextFolded(A, I);
    const uint32_t CB = NextFolded(B, J);
    if (CA != CB) return CA < CB ? -1 : 1;
  }
  if (I < A.size()) return 1;
  if (J < B.size()) return -1;
  return 0;
}

std::string FormatKilobytes(int64_t Size) {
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
