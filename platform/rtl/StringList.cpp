/*
 * Keeps strings, each paired with an object pointer, in one vector, and converts them to and from
 * line text, delimited text, streams and files. Parsing and loading go through Add, so the sort
 * order and the duplicate rule hold for loaded text too. While FSorted is set, Find's binary
 * search supplies both the insertion point and the lookup, which works only as long as the items
 * stay ordered by CompareStrings. Positional writes are therefore refused on a sorted list, and a
 * change of case sensitivity sorts again.
 */
#include "platform/rtl/StringList.h"

#include <utility>

TStringList::~TStringList() { Clear(); }

void TStringList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
}

void TStringList::FreeObject(TObject* Obj) {
  if (FOwnsObjects) delete Obj;
}

// Sorting, searching and name lookup all compare through here, so they agree on which strings are
// equal.
int TStringList::CompareStrings(std::string_view A, std::string_view B) const {
  return FCaseSensitive ? CompareStr(A, B) : CompareText(A, B);
}

const std::string& TStringList::Get(int32_t Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].S;
}

void TStringList::Put(int32_t Index, const std::string& S) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  CheckIndex(Index);
  FItems[static_cast<size_t>(Index)].S = S;
}

TObject* TStringList::GetObject(int32_t Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].Obj;
}

// Replaces only the pointer; the object stored before is not freed, even when FOwnsObjects is set.
void TStringList::PutObject(int32_t Index, TObject* Obj) {
  CheckIndex(Index);
  FItems[static_cast<size_t>(Index)].Obj = Obj;
}

int32_t TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

int32_t TStringList::AddObject(const std::string& S, TObject* Obj) {
  // An unsorted list appends; on a sorted one Find replaces this with the insertion point, even
  // when it finds no match.
  int32_t Index = GetCount();
  if (FSorted) {
    if (Find(S, Index)) {
      // The list stays unchanged and the caller gets the index of the string already there.
      if (FDuplicates == dupIgnore) return Index;
      if (FDuplicates == dupError) throw EListError("String list does not allow duplicates");
    }
  }
  FItems.insert(FItems.begin() + Index, TItem{S, Obj});
  return Index;
}

void TStringList::AddStrings(const TStringList& Source) {
  for (const TItem& Item : Source.FItems) AddObject(Item.S, Item.Obj);
}

void TStringList::Assign(const TStringList& Source) {
  if (&Source == this) return;
  Clear();
  AddStrings(Source);
}

void TStringList::Insert(int32_t Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int32_t Index, const std::string& S, TObject* Obj) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  // Index may equal the count, which appends.
  if (Index < 0 || Index > GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  FItems.insert(FItems.begin() + Index, TItem{S, Obj});
}

void TStringList::Delete(int32_t Index) {
  CheckIndex(Index);
  // The item leaves the list before its object is freed, so a destructor that looks at the list no
  // longer finds it.
  TObject* Obj = FItems[static_cast<size_t>(Index)].Obj;
  FItems.erase(FItems.begin() + Index);
  FreeObject(Obj);
}

void TStringList::Exchange(int32_t Index1, int32_t Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

void TStringList::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  TItem Item = std::move(FItems[static_cast<size_t>(CurIndex)]);
  FItems.erase(FItems.begin() + CurIndex);
  // NewIndex is the final position, counted after the removal: moving 0 to 2 in A B C D gives B C
  // A D.
  FItems.insert(FItems.begin() + NewIndex, std::move(Item));
}

void TStringList::Clear() {
  // Emptying the list first means that object destructors which reach back to it see no items.
  std::vector<TItem> Old;
  Old.swap(FItems);
  for (TItem& Item : Old) FreeObject(Item.Obj);
}

int32_t TStringList::IndexOf(std::string_view S) const {
  if (FSorted) {
    int32_t Index = 0;
    return Find(S, Index) ? Index : -1;
  }
  for (int32_t I = 0; I < GetCount(); ++I)
    if (CompareStrings(FItems[static_cast<size_t>(I)].S, S) == 0) return I;
  return -1;
}

int32_t TStringList::IndexOfObject(const TObject* Obj) const {
  for (int32_t I = 0; I < GetCount(); ++I)
    if (FItems[static_cast<size_t>(I)].Obj == Obj) return I;
  return -1;
}

// Without a match, Index is where S belongs, from 0 up to the count. The search goes on to the
// left after a match: for b in a, b, b, c it hits index 1, then rejects index 0 and ends with
// Index 1.
bool TStringList::Find(std::string_view S, int32_t& Index) const {
  // Finds the first of equal strings, so that duplicates insert before them.
  int32_t L = 0, H = GetCount() - 1;
  bool Found = false;
  while (L <= H) {
    const int32_t I = L + (H - L) / 2;
    const int C = CompareStrings(FItems[static_cast<size_t>(I)].S, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) Found = true;
    }
  }
  Index = L;
  return Found;
}

std::string TStringList::GetName(int32_t Index) const {
  const std::string& S = Get(Index);
  const size_t P = S.find('=');
  // Only the first "=" splits: "a=b=c" has the name "a" and the value "b=c". An item without "="
  // has neither.
  return P == std::string::npos ? std::string() : S.substr(0, P);
}

std::string TStringList::GetValueFromIndex(int32_t Index) const {
  const std::string& S = Get(Index);
  const size_t P = S.find('=');
  return P == std::string::npos ? std::string() : S.substr(P + 1);
}

// Scans linearly even when sorted, since the order is that of whole lines, not of names. Items
// without "=" never match.
int32_t TStringList::IndexOfName(std::string_view Name) const {
  for (int32_t I = 0; I < GetCount(); ++I) {
    const std::string& S = FItems[static_cast<size_t>(I)].S;
    const size_t P = S.find('=');
    if (P != std::string::npos && CompareStrings(std::string_view(S).substr(0, P), Name) == 0) return I;
  }
  return -1;
}

// A missing name and an empty value both give an empty string; IndexOfName tells them apart.
std::string TStringList::GetValue(std::string_view Name) const {
  const int32_t I = IndexOfName(Name);
  return I < 0 ? std::string() : GetValueFromIndex(I);
}

void TStringList::SetValue(std::string_view Name, const std::string& Value) {
  const int32_t I = IndexOfName(Name);
  // An empty value removes the line instead of storing "Name=".
  if (Value.empty()) {
    if (I >= 0) Delete(I);
    return;
  }
  const std::string Line = std::string(Name) + "=" + Value;
  if (I < 0) {
    Add(Line);
  } else if (FSorted) {
    // The new value can change where the line sorts, so it is taken out and added again.
    Delete(I);
    Add(Line);
  } else {
    FItems[static_cast<size_t>(I)].S = Line;
  }
}

std::string TStringList::GetText() const {
  std::string Text;
  for (const TItem& Item : FItems) {
    Text += Item.S;
    // The last line gets a break as well, which SetText does not turn into an extra empty item.
    Text += FLineBreak;
  }
  return Text;
}

void TStringList::SetText(std::string_view Text) {
  Clear();
  size_t I = 0;
  const size_t N = Text.size();
  while (I < N) {
    size_t Start = I;
    while (I < N && Text[I] != '\r' && Text[I] != '\n') ++I;
    Add(std::string(Text.substr(Start, I - Start)));
    // CR, LF and CR LF each end one line, so "a\r\n\nb" gives "a", "" and "b".
    if (I < N && Text[I] == '\r') ++I;
    if (I < N && Text[I] == '\n') ++I;
  }
}

std::string TStringList::GetDelimitedText() const {
  std::string Result;
  for (size_t I = 0; I < FItems.size(); ++I) {
    const std::string& S = FItems[I].S;
    // A single empty string is written as a quoted pair; as bare empty text it would read back as
    // no items.
    bool NeedsQuote = S.empty() && FItems.size() == 1;
    for (char C : S)
      if (C == FQuoteChar || C == FDelimiter || (!FStrictDelimiter && static_cast<unsigned char>(C) <= ' '))
        NeedsQuote = true;
    if (I > 0) Result += FDelimiter;
    if (NeedsQuote) {
      Result += FQuoteChar;
      for (char C : S) {
        // A quote inside a quoted item is doubled, which SetDelimitedText folds back into one.
        if (C == FQuoteChar) Result += FQuoteChar;
        Result += C;
      }
      Result += FQuoteChar;
    } else {
      Result += S;
    }
  }
  return Result;
}

void TStringList::SetDelimitedText(std::string_view Text) {
  Clear();
  size_t I = 0;
  const size_t N = Text.size();
  // Unless FStrictDelimiter is set, blanks and control characters separate items too: "a b,c"
  // gives three.
  auto IsBlank = [&](char C) { return !FStrictDelimiter && static_cast<unsigned char>(C) <= ' '; };
  while (I < N && IsBlank(Text[I])) ++I;
  while (I < N) {
    std::string Item;
    if (Text[I] == FQuoteChar) {
      ++I;
      while (I < N) {
        if (Text[I] == FQuoteChar) {
          // A doubled quote is one literal quote; a single one closes the item. Text that ends
          // before the closing quote ends the item as well.
          if (I + 1 < N && Text[I + 1] == FQuoteChar) {
            Item += FQuoteChar;
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Item += Text[I++];
      }
    } else {
      while (I < N && Text[I] != FDelimiter && !IsBlank(Text[I])) Item += Text[I++];
    }
    Add(Item);
    while (I < N && IsBlank(Text[I])) ++I;
    if (I < N && Text[I] == FDelimiter) {
      ++I;
      while (I < N && IsBlank(Text[I])) ++I;
      // A delimiter at the very end announces one more, empty item: "a," gives "a" and "".
      if (I == N) Add("");
    }
  }
}

std::string TStringList::GetCommaText() const { return GetDelimitedText(); }
void TStringList::SetCommaText(std::string_view Text) { SetDelimitedText(Text); }

void TStringList::SetSorted(bool Value) {
  // Sorts only when switching on; switching off leaves the items in their current order.
  if (Value && !FSorted) {
    FSorted = true;
    Sort();
  }
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  // The old order need not hold under the new comparison, and Find depends on it.
  if (FSorted) Sort();
}

void TStringList::QuickSort(int32_t L, int32_t R, const TCompare& Compare) {
  // Insertion-safe quicksort over indices; Compare may look at the list.
  while (L < R) {
    int32_t I = L, J = R;
    const int32_t P = L + (R - L) / 2;
    // Keep the pivot as a value: Exchange moves items under the indices.
    const TItem Pivot = FItems[static_cast<size_t>(P)];
    // Compare takes indices, not strings, so the pivot's copy sits past the last item during
    // partitioning. Compare therefore sees one item more than the list really has.
    FItems.push_back(Pivot);
    const int32_t PivotIndex = GetCount() - 1;
    // The inner scans have no bounds check and rely on Compare being a consistent ordering to stop
    // them.
    while (I <= J) {
      while (Compare(*this, I, PivotIndex) < 0) ++I;
      while (Compare(*this, J, PivotIndex) > 0) --J;
      if (I <= J) {
        if (I != J) std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
        ++I;
        --J;
      }
    }
    FItems.pop_back();
    // Recursing into the smaller part and looping on the larger keeps the recursion depth
    // logarithmic, even with badly chosen pivots.
    if (J - L < R - I) {
      if (L < J) QuickSort(L, J, Compare);
      L = I;
    } else {
      if (I < R) QuickSort(I, R, Compare);
      R = J;
    }
  }
}

void TStringList::Sort() {
  CustomSort([](TStringList& List, int32_t A, int32_t B) {
    return List.CompareStrings(List.FItems[static_cast<size_t>(A)].S, List.FItems[static_cast<size_t>(B)].S);
  });
}

// Find still searches by CompareStrings, so a list with FSorted set needs a Compare that gives the
// same order.
void TStringList::CustomSort(const TCompare& Compare) {
  if (GetCount() > 1) QuickSort(0, GetCount() - 1, Compare);
}

void TStringList::LoadFromStream(TStream& Stream) {
  // Reads from the current position to the end, not the whole stream; with nothing left, the list
  // ends up empty.
  const int64_t Size = Stream.GetSize() - Stream.GetPosition();
  std::string Text(static_cast<size_t>(Size > 0 ? Size : 0), '\0');
  if (Size > 0) Stream.ReadBuffer(Text.data(), Size);
  // A UTF-8 byte order mark is not part of the text.
  if (Text.size() >= 3 && Text.compare(0, 3, "\xEF\xBB\xBF") == 0) Text.erase(0, 3);
  SetText(Text);
}

// Writes no byte order mark, so a file loaded with one is saved without it.
void TStringList::SaveToStream(TStream& Stream) const {
  const std::string Text = GetText();
  Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

void TStringList::LoadFromFile(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead);
  LoadFromStream(F);
}

void TStringList::SaveToFile(const std::string& FileName) const {
  TFileStream F(FileName, fmCreate);
  SaveToStream(F);
}

// Returns copies of the strings without their objects; later changes to the list do not show in
// them.
const std::vector<std::string> TStringList::Strings() const {
  std::vector<std::string> Result;
  Result.reserve(FItems.size());
  for (const TItem& Item : FItems) Result.push_back(Item.S);
  return Result;
}
