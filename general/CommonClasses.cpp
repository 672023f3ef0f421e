/*
 * Implements the shared base objects: deferred change notices, a chained string hash, the indexed
 * object lists, a byte block, the version value and a millisecond timer. The lists keep their
 * items in a vector and store each item's index in a hash under its key, so a change to positions
 * must be followed by a change to the hash. The byte block and the version read a stream into
 * local variables first and take over the result after the last read has succeeded. List and size
 * errors are raised as exceptions, while a missing hash key is reported through the return value.
 */
#include "general/CommonClasses.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "general/OrvaneShellApi.h"
#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------
// TUpdatedObject

void TUpdatedObject::BeginUpdate() { ++FUpdateCount; }

// Nested brackets collapse into one notice: Begin, Begin, Changed, Changed, End, End leaves the
// count at 1 after the first End and calls DoUpdate once at the second.
void TUpdatedObject::EndUpdate() {
  if (FUpdateCount <= 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0 && FChangePending) {
    // Cleared before the call, so an observer that throws does not leave a notice pending for a
    // later, empty bracket to fire.
    FChangePending = false;
    Changed();
  }
}

void TUpdatedObject::Changed() {
  if (FUpdateCount != 0) {
    FChangePending = true;
    return;
  }
  if (FInUpdate) return;
  FInUpdate = true;
  // The destructor resets the flag also when DoUpdate throws; a flag left set would drop every
  // later change.
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } Clear{FInUpdate};
  DoUpdate();
}

void TUpdatedObject::DoUpdate() {
  if (FOnUpdate) FOnUpdate(this);
}

// ---------------------------------------------------------------------------
// TStringHash

TStringHash::TStringHash(int32_t Size) : FBuckets(static_cast<size_t>(std::max<int32_t>(Size, 1)), nullptr) {
  assert(Size > 0 && "a string hash needs at least one bucket");
}

TStringHash::~TStringHash() { Clear(); }

// Example: "AB" gives 65 after the first byte, then 260 xor 66 = 326, which falls in bucket 70 of
// 256. Find and Add both go through this virtual method, so an override must give equal keys equal
// values.
uint32_t TStringHash::HashOf(const std::string& Key) {
  uint32_t H = 0;
  for (unsigned char B : Key) H = ((H << 2) | (H >> 30)) ^ B;
  return H;
}

// Answers the address of the link rather than the item, so Remove can unhook the first item of a
// chain and a later one in the same way.
THashItem** TStringHash::Find(const std::string& Key) {
  THashItem** Link = &FBuckets[HashOf(Key) % static_cast<uint32_t>(FBuckets.size())];
  while (*Link != nullptr && (*Link)->Key != Key) Link = &(*Link)->Next;
  return Link;
}

// Puts the item at the head of its chain without looking for an equal key; this is why a search
// meets the newest entry first.
void TStringHash::Add(const std::string& Key, int32_t Value) {
  THashItem*& Head = FBuckets[HashOf(Key) % static_cast<uint32_t>(FBuckets.size())];
  Head = new THashItem{Head, Key, Value};
}

void TStringHash::Clear() {
  for (THashItem*& Head : FBuckets) {
    while (Head != nullptr) {
      THashItem* Item = Head;
      Head = Item->Next;
      delete Item;
    }
  }
}

// Takes out one entry per call. An older entry with the same key becomes visible again, and an
// absent key changes nothing.
void TStringHash::Remove(const std::string& Key) {
  THashItem** Link = Find(Key);
  if (THashItem* Item = *Link) {
    *Link = Item->Next;
    delete Item;
  }
}

bool TStringHash::Modify(const std::string& Key, int32_t Value) {
  THashItem* Item = *Find(Key);
  if (Item == nullptr) return false;
  Item->Value = Value;
  return true;
}

int32_t TStringHash::ValueOf(const std::string& Key) {
  const THashItem* Item = *Find(Key);
  return Item != nullptr ? Item->Value : -1;
}

// ---------------------------------------------------------------------------
// THashedList

namespace {

[[noreturn]] void ListIndexError(int32_t Index) {
  throw EListError(Format("List index out of bounds (%d)", {Index}));
}

}  // namespace

template <class TOwnership>
TObject* THashedList<TOwnership>::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  return At(Index);
}

template <class TOwnership>
int32_t THashedList<TOwnership>::Add(TItemPointer Item) {
  // The plain pointer is fetched before the move, because moving an owning pointer into the vector
  // empties Item.
  TObject* Added = TOwnership::Get(Item);
  FItems.push_back(std::move(Item));
  const int32_t Index = GetCount() - 1;
  try {
    FHash.Add(GetItemKey(Added), Index);
  } catch (...) {
    // Keeps the list and the hash in step: an item without a key is not kept.
    FItems.pop_back();
    throw;
  }
  return Index;
}

template <class TOwnership>
void THashedList<TOwnership>::Delete(int32_t Index) {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  // The key has to be read while the item still exists: the erase below frees it in an owning
  // list.
  FHash.Remove(GetItemKey(At(Index)));
  FItems.erase(FItems.begin() + Index);
  // Items behind the gap move down by one. After deleting index 1 of 4, the items formerly at 2
  // and 3 are stored in the hash as 1 and 2.
  for (int32_t I = Index; I < GetCount(); ++I) FHash.Modify(GetItemKey(At(I)), I);
}

template <class TOwnership>
void THashedList<TOwnership>::Clear() {
  FHash.Clear();
  FItems.clear();
}

template <class TOwnership>
void THashedList<TOwnership>::Sort(const TListSortCompare& Compare) {
  std::stable_sort(FItems.begin(), FItems.end(), [&](const TItemPointer& A, const TItemPointer& B) {
    return Compare(TOwnership::Get(A), TOwnership::Get(B)) < 0;
  });
  // Sorting can change any position, so the hash is rebuilt. Adding in ascending order makes the
  // item with the highest index the one found for a duplicate key.
  FHash.Clear();
  for (int32_t I = 0; I < GetCount(); ++I) FHash.Add(GetItemKey(At(I)), I);
}

// The member bodies stand in this source file, so a further ownership type needs its own
// instantiation here.
template class THashedList<THashedOwnedItems>;
template class THashedList<THashedBorrowedItems>;

// ---------------------------------------------------------------------------
// TBinaryData

namespace {

void CheckSize(int32_t Count) {
  if (Count < 0) throw ERangeError("Range check error");
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

void TBinaryData::Assign(const TBinaryData& Source) {
  if (&Source == this) return;
  SetData(Source.GetData(), Source.GetSize());
}

void TBinaryData::Clear() { FData.clear(); }

uint8_t* TBinaryData::GetData() { return FData.empty() ? nullptr : FData.data(); }

const uint8_t* TBinaryData::GetData() const { return FData.empty() ? nullptr : FData.data(); }

// Buffer must not point into this block, since SetSize may move or cut the storage before the copy
// reads it.
void TBinaryData::SetData(const void* Buffer, int32_t Count) {
  SetSize(Count);
  if (Count > 0) std::memcpy(FData.data(), Buffer, static_cast<size_t>(Count));
}

// Bytes gained by growing are zero.
void TBinaryData::SetSize(int32_t Count) {
  CheckSize(Count);
  FData.resize(static_cast<size_t>(Count));
}

std::string TBinaryData::GetAsHex() const {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Text(FData.size() * 2, '0');
  for (size_t I = 0; I < FData.size(); ++I) {
    Text[2 * I] = Digits[FData[I] >> 4];
    Text[2 * I + 1] = Digits[FData[I] & 15];
  }
  return Text;
}

// "0AfF1x" yields the two bytes 0A and FF and stops at "1x". Text whose first pair is invalid
// leaves the block empty; nothing is raised.
void TBinaryData::SetAsHex(const std::string& Text) {
  std::vector<uint8_t> Bytes;
  Bytes.reserve(Text.size() / 2);
  for (size_t I = 0; I + 1 < Text.size(); I += 2) {
    const int High = HexDigit(Text[I]);
    const int Low = HexDigit(Text[I + 1]);
    if (High < 0 || Low < 0) break;
    Bytes.push_back(static_cast<uint8_t>(High * 16 + Low));
  }
  FData = std::move(Bytes);
}

void TBinaryData::LoadFromStream(TStream& Stream) {
  int32_t Size = 0;
  Stream.ReadBuffer(&Size, sizeof(Size));
  CheckSize(Size);
  // A damaged size must not allocate gigabytes before the read fails.
  if (Size > Stream.GetSize() - Stream.GetPosition()) throw EReadError("Stream read error");
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
  if (Size > 0) Stream.ReadBuffer(Bytes.data(), Size);
  FData = std::move(Bytes);
}

void TBinaryData::SaveToStream(TStream& Stream) const {
  const int32_t Size = GetSize();
  Stream.WriteBuffer(&Size, sizeof(Size));
  if (Size > 0) Stream.WriteBuffer(FData.data(), Size);
}

// ---------------------------------------------------------------------------
// TProgramVersion

namespace {

constexpr int32_t VersionStreamMarker = -100;
constexpr int32_t VersionStreamForm = 1;

// Integers are transferred as their bytes in memory, so the stream has the byte order of the
// machine.
int32_t ReadInt32(TStream& Stream) {
  int32_t Value = 0;
  Stream.ReadBuffer(&Value, sizeof(Value));
  return Value;
}

void WriteInt32(TStream& Stream, int32_t Value) { Stream.WriteBuffer(&Value, sizeof(Value)); }

}  // namespace

// Minor and release are one digit each after the dot: "5.12 beta 3" gives major 5, minor 1,
// release 2, beta 3, and "5.1" gives release 0.
void TProgramVersion::SetText(const std::string& Text) {
  int32_t Major, Minor, Release;
  const size_t Dot = Text.find('.');
  if (Dot == std::string::npos) {
    Major = StrToIntDef(Text, -1);
    Minor = 0;
    Release = 0;
  } else {
    Major = StrToIntDef(Text.substr(0, Dot), -1);
    Minor = StrToIntDef(Text.substr(Dot + 1, 1), -1);
    // The start is limited to the text's length because substr raises beyond it; "5." thus reaches
    // the version error below.
    Release = StrToIntDef(Text.substr(std::min(Dot + 2, Text.size()), 1), 0);
  }
  int32_t Beta = 0;
  const size_t BetaPos = Text.find("beta ");
  if (BetaPos != std::string::npos) {
    // A one-digit beta is followed by a blank when more text comes (as in
    // " (press preview)"); the blank must not cost the beta number.
    Beta = StrToIntDef(TrimRight(Text.substr(BetaPos + 5, 2)), 0);
  }
  if (Major < 0 || Minor < 0) throw EProgramVersionError(Format("'%s' is not a valid version number", {Text}));
  FMajor = Major;
  FMinor = Minor;
  FRelease = Release;
  FBeta = Beta;
  FPressPreview = Text.find("press") != std::string::npos;
}

// The text can be read back by SetText as long as minor and release have one digit and beta at
// most two.
std::string TProgramVersion::ToText() const {
  std::string Text = Format("%d.%d%d", {FMajor, FMinor, FRelease});
  if (IsBeta()) Text = Format("%s beta %d", {Text, FBeta});
  if (FPressPreview) Text = Format("%s (press preview)", {Text});
  return Text;
}

int32_t TProgramVersion::Compare(const TProgramVersion& Other) const {
  // Only the sign of each difference matters, so compare instead of
  // subtracting (no overflow at the ends of the 32-bit range).
  auto Sign = [](int32_t A, int32_t B) -> int32_t { return A < B ? -1 : (A > B ? 1 : 0); };
  if (FMajor != Other.FMajor) return Sign(FMajor, Other.FMajor);
  if (FMinor != Other.FMinor) return Sign(FMinor, Other.FMinor);
  if (FRelease != Other.FRelease) return Sign(FRelease, Other.FRelease);
  // With equal numbers the beta sorts first: 5.12 beta 3 is below 5.12. The press preview mark has
  // no influence on the order.
  if (IsBeta() != Other.IsBeta()) return IsBeta() ? -1 : 1;
  return Sign(FBeta, Other.FBeta);
}

void TProgramVersion::LoadFromStream(TStream& Stream) {
  const int32_t Marker = ReadInt32(Stream);
  const int32_t Form = ReadInt32(Stream);
  if (Marker != VersionStreamMarker || Form != VersionStreamForm)
    throw EProgramVersionError("Invalid version number on stream");
  const int32_t Major = ReadInt32(Stream);
  const int32_t Minor = ReadInt32(Stream);
  const int32_t Release = ReadInt32(Stream);
  const int32_t Beta = ReadInt32(Stream);
  uint8_t PressPreview = 0;
  Stream.ReadBuffer(&PressPreview, 1);
  FMajor = Major;
  FMinor = Minor;
  FRelease = Release;
  FBeta = Beta;
  FPressPreview = PressPreview != 0;
}

// Writes 25 bytes, six integers and one flag byte, in the order LoadFromStream expects.
void TProgramVersion::SaveToStream(TStream& Stream) const {
  WriteInt32(Stream, VersionStreamMarker);
  WriteInt32(Stream, VersionStreamForm);
  WriteInt32(Stream, FMajor);
  WriteInt32(Stream, FMinor);
  WriteInt32(Stream, FRelease);
  WriteInt32(Stream, FBeta);
  const uint8_t PressPreview = FPressPreview ? 1 : 0;
  Stream.WriteBuffer(&PressPreview, 1);
}

// ---------------------------------------------------------------------------
// TIntervalTimer

// The system's millisecond tick; it wraps at 2^32 and Elapsed stays right.
uint32_t IntervalTimerTicks() { return timeGetTime(); }

// An empty source is replaced before the body runs, because Reset calls it at once.
TIntervalTimer::TIntervalTimer(TTickSource Ticks) : FTicks(Ticks ? std::move(Ticks) : TTickSource(&IntervalTimerTicks)) {
  Reset();
}

void TIntervalTimer::Reset() { FStart = FTicks(); }

// Unsigned subtraction works modulo 2^32: a start of 4294967290 and a tick of 10 give 16. Spans of
// 2^32 ms, about 49.7 days, or more start again from 0.
uint32_t TIntervalTimer::Elapsed() const { return FTicks() - FStart; }
