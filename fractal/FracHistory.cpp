/*
 * Undo steps sit in a bounded vector, and the streams of a step that keeps data are linked to
 * their counterparts in the neighbouring steps, so that unchanged layer data exists once. Reads
 * and seeks follow these links until a stream with data of its own answers; a write cuts them. The
 * links are plain pointers that a dying stream does not clear, so the step beside one about to go
 * is made independent first. A step's own data is locked when the step becomes current and
 * unlocked when another takes over, and every lock also trims the unlocked data of the manager's
 * list.
 */
#include "fractal/FracHistory.h"

#include <algorithm>
#include <cassert>

#include "general/CommonUtilsFiles.h"
#include "general/OrvaneSystem.h"

namespace {

[[noreturn]] void ListIndexError(int32_t Index) {
  throw EListError(Format("List index out of bounds (%d)", {Index}));
}

// Installed by a test; null means the program's own manager.
THistoryDataManager* InstalledManager = nullptr;

// Locks Data for the length of one stream operation.
class TDataLock {
public:
  explicit TDataLock(THistoryData& Data) : FData(Data), FStream(Data.Lock()) {}
  ~TDataLock() { FData.Unlock(); }
  TDataLock(const TDataLock&) = delete;
  TDataLock& operator=(const TDataLock&) = delete;
  TMemoryStream& operator*() const { return FStream; }

private:
  THistoryData& FData;
  TMemoryStream& FStream;
};

}  // namespace

// ------------------------------------------------------------------ data

TMemoryStream& THistoryData::Lock() {
  // The state must change before Touch: that call trims, and only data in use is passed over.
  // SetState also makes the memory stream that the last line hands out.
  ++FLockCount;
  SetState(hsInUse);
  FManager.Touch(this);
  return *FStream;
}

// Locks nest: with the current step holding one lock, a read raises the count to 2 and back to 1,
// and the data stays in use. An unlock at count 0 does nothing. Nothing is trimmed here, so the
// kept total may exceed the budget until the next Touch.
void THistoryData::Unlock() {
  if (FLockCount > 0) {
    --FLockCount;
    if (FLockCount == 0 && FState == hsInUse) FState = hsKept;
  }
}

// The state is tested first because discarded data has no stream to ask.
int64_t THistoryData::GetSize() const {
  return FState == hsDiscarded ? 0 : FStream->GetSize();
}

// Keeps the rule that FStream is set exactly when the state is not hsDiscarded. Going to
// hsDiscarded loses the bytes for good; moving between the other two states leaves them alone.
void THistoryData::SetState(THistoryDataState State) {
  if (FState == hsDiscarded && State != hsDiscarded)
    FStream = std::make_unique<TMemoryStream>();
  else if (FState != hsDiscarded && State == hsDiscarded)
    FStream.reset();
  FState = State;
}

// --------------------------------------------------------------- manager

THistoryDataManager::THistoryDataManager() : FBudget(BudgetForMemory(GetPhysicalMemorySize())) {}

// With 2 GiB of memory the budget is 256 MiB; from 4 GiB up the cap applies. The minimum is taken
// while still unsigned, so the cast cannot overflow.
int64_t THistoryDataManager::BudgetForMemory(uint64_t PhysicalMemory) {
  constexpr uint64_t MaxBudget = 536870912;  // 512 MiB
  return static_cast<int64_t>(std::min<uint64_t>(PhysicalMemory / 8, MaxBudget));
}

// Each object remembers its own list position, which works because std::list iterators survive
// inserting, erasing and splicing of other nodes. Another container type would break FPlace.
THistoryData* THistoryDataManager::NewData() {
  FData.push_front(std::make_unique<THistoryData>(*this));
  THistoryData* Data = FData.front().get();
  Data->FPlace = FData.begin();
  return Data;
}

// Erasing the node destroys the object, even while it is locked. The assertion matters because
// FPlace belongs to one particular list, and erasing it from another is undefined.
void THistoryDataManager::FreeData(THistoryData* Data) {
  if (Data == nullptr) return;
  assert(&Data->FManager == this && "history data freed through another manager");
  FData.erase(Data->FPlace);
}

// Splicing relinks the node without copying it, so FPlace stays valid.
void THistoryDataManager::Touch(THistoryData* Data) {
  FData.splice(FData.begin(), FData, Data->FPlace);
  Trim();
}

void THistoryDataManager::Trim() {
  int64_t Total = 0;
  for (const auto& Data : FData)
    if (Data->GetState() == hsKept) Total += Data->GetSize();
  // Walks from the least recently locked end. With a budget of 100 and kept sizes 60, 50 and 30
  // from front to back, the total of 140 falls to 110 and then 60, and the 60 survives. Discarded
  // objects keep their place in the list.
  for (auto It = FData.rbegin(); It != FData.rend() && Total > FBudget; ++It) {
    THistoryData& Data = **It;
    if (Data.GetState() != hsKept) continue;
    // Subtract before discarding: afterwards GetSize answers 0.
    Total -= Data.GetSize();
    Data.SetState(hsDiscarded);
  }
}

THistoryDataManager& GetHistoryDataManager() {
  return InstalledManager != nullptr ? *InstalledManager : GetModuleObject<THistoryDataManager>();
}

// Affects only streams constructed later, since a stream stores its manager when it is made.
THistoryDataManager* SetHistoryDataManager(THistoryDataManager* Manager) {
  THistoryDataManager* Previous = InstalledManager;
  InstalledManager = Manager;
  return Previous;
}

// ---------------------------------------------------------------- stream

THistoryDataStream::THistoryDataStream()
    : FManager(GetHistoryDataManager()), FData(FManager.NewData()) {}

THistoryDataStream::~THistoryDataStream() { FManager.FreeData(FData); }

void THistoryDataStream::CheckWritten() const {
  if (!FWritten) throw EHistoryError("History stream is still empty");
}

// Next has to win. An older stream waiting on a newer one is also that one's Previous, so
// preferring Previous would send a read back and forth between the two without end.
THistoryDataStream* THistoryDataStream::Source() {
  if (FNext != nullptr) return FNext;
  return FPrevious;
}

// The position belongs to the memory stream that finally answers, so streams showing the same data
// share it. Seek takes the same route, which is why a Read continues where Seek left off.
int64_t THistoryDataStream::Read(void* Buffer, int64_t Count) {
  CheckWritten();
  if (THistoryDataStream* S = Source()) return S->Read(Buffer, Count);
  TDataLock Own(*FData);
  return (*Own).Read(Buffer, Count);
}

int64_t THistoryDataStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  CheckWritten();
  if (THistoryDataStream* S = Source()) return S->Seek(Offset, Origin);
  TDataLock Own(*FData);
  return (*Own).Seek(Offset, Origin);
}

// With unwritten steps A, B and C, writing C marks all three written; A then reads through B, and
// B through C. The walk needs FPrevious, so the links are cleared only after it.
void THistoryDataStream::Detach() {
  if (!FWritten)
    for (THistoryDataStream* S = this; S != nullptr; S = S->FPrevious) S->FWritten = true;
  FNext = nullptr;
  FPrevious = nullptr;
}

// Nothing is copied from the neighbour that was shown until now; the bytes go to the current
// position of the stream's own data. MakeIndependent does the copying where the old content must
// survive.
int64_t THistoryDataStream::Write(const void* Buffer, int64_t Count) {
  Detach();
  TDataLock Own(*FData);
  return (*Own).Write(Buffer, Count);
}

void THistoryDataStream::SetSize(int64_t NewSize) {
  Detach();
  TDataLock Own(*FData);
  (*Own).SetSize(NewSize);
}

// The stream's own data is not freed, but CheckWritten bars reading until the next write.
void THistoryDataStream::Reset() {
  FNext = nullptr;
  FPrevious = nullptr;
  FWritten = false;
}

// ------------------------------------------------------------- data list

THistoryDataList::THistoryDataList(THistoryDataList* Previous)
    : FDisplayBitmap(std::make_unique<TBackingBitmap>()) {
  if (Previous == nullptr) return;
  FStreams.reserve(Previous->FStreams.size());
  for (const auto& P : Previous->FStreams) {
    // Only an unwritten counterpart gets a Next link. A written one already has content, which the
    // new stream shows through Previous.
    auto N = std::make_unique<THistoryDataStream>();
    N->FPrevious = P.get();
    if (P->FWritten)
      N->FWritten = true;
    else
      P->FNext = N.get();
    FStreams.push_back(std::move(N));
  }
}

THistoryDataList::~THistoryDataList() = default;

void THistoryDataList::CheckIndex(int32_t Index, int32_t Limit) const {
  if (Index < 0 || Index >= Limit) ListIndexError(Index);
}

THistoryDataStream& THistoryDataList::GetStream(int32_t Index) const {
  CheckIndex(Index, GetCount());
  return *FStreams[Index];
}

void THistoryDataList::InsertStream(int32_t Index) {
  // The limit is one higher than elsewhere, so an index equal to the count appends.
  CheckIndex(Index, GetCount() + 1);
  FStreams.insert(FStreams.begin() + Index, std::make_unique<THistoryDataStream>());
}

void THistoryDataList::DeleteStream(int32_t Index) {
  CheckIndex(Index, GetCount());
  FStreams.erase(FStreams.begin() + Index);
}

// To is the index after the removal: moving 0 to 2 in A, B, C gives B, C, A. Both indexes are
// checked before anything moves.
void THistoryDataList::MoveStream(int32_t From, int32_t To) {
  CheckIndex(From, GetCount());
  CheckIndex(To, GetCount());
  auto Stream = std::move(FStreams[From]);
  FStreams.erase(FStreams.begin() + From);
  FStreams.insert(FStreams.begin() + To, std::move(Stream));
}

// Locks the streams' own data, not that of the neighbours they read through. A stream inserted
// later is unlocked, and UnlockAll may still visit it because Unlock ignores a count of 0.
void THistoryDataList::LockAll() {
  for (const auto& S : FStreams) S->GetData().Lock();
}

void THistoryDataList::UnlockAll() {
  for (const auto& S : FStreams) S->GetData().Unlock();
}

void THistoryDataList::MakeIndependent(THistoryIndependentDirections Directions) {
  const bool Previous = Directions.Contains(hiPrevious);
  const bool Next = Directions.Contains(hiNext);
  for (const auto& Owned : FStreams) {
    THistoryDataStream& S = *Owned;
    // An unwritten stream has no content to save, so cutting the link is enough.
    if (!S.FWritten) {
      if (Previous) S.FPrevious = nullptr;
      if (Next) S.FNext = nullptr;
      continue;
    }
    // Copies only when the stream that supplies the data is on the side that goes. The content is
    // read before SetSize, because SetSize detaches the stream and the neighbour's data would then
    // be out of reach.
    if ((Previous && S.FPrevious != nullptr && S.FNext == nullptr) || (Next && S.FNext != nullptr)) {
      TMemoryStream Copy;
      Copy.CopyFrom(S, 0);
      S.SetSize(0);
      S.WriteBuffer(Copy.GetMemory(), Copy.GetSize());
    } else if (Previous) {
      // A written stream with a newer source never reads its older one: the
      // link is dropped so that nothing points into the step that goes.
      S.FPrevious = nullptr;
    }
  }
}

// ----------------------------------------------------------------- items

THistoryItem::THistoryItem(const std::string& Caption, THistoryItem* Previous, bool KeepsData)
    : FCaption(Caption) {
  if (KeepsData)
    FData = std::make_unique<THistoryDataList>(Previous != nullptr ? Previous->GetData() : nullptr);
}

// ------------------------------------------------------------------ list

THistoryList::THistoryList(int32_t Capacity, bool KeepsData)
    : FCapacity(Capacity), FKeepsData(KeepsData) {}

THistoryList::~THistoryList() {
  // Newest first, so that no stream outlives one that it reads through.
  while (!FItems.empty()) FItems.pop_back();
}

// The old current step is unlocked first, while FCurrentIndex still points at it. Dropping the
// oldest step shifts the indexes, so FCurrentIndex is set again only after the new step is in
// place.
void THistoryList::Add(const std::string& Caption, const std::string& Text) {
  if (FKeepsData && !FItems.empty()) GetCurrent().GetData()->UnlockAll();
  TruncateAfterCurrent();
  if (GetCount() >= FCapacity && !FItems.empty()) {
    // Step 1 may show data of step 0 and takes its own copy before step 0 is erased. With a
    // capacity of 1 there is no step 1, and the new step starts with an empty data list.
    if (FKeepsData && GetCount() > 1) FItems[1]->GetData()->MakeIndependent({hiPrevious});
    FItems.erase(FItems.begin());
  }
  THistoryItem* Last = FItems.empty() ? nullptr : FItems.back().get();
  FItems.push_back(std::make_unique<THistoryItem>(Caption, Last, FKeepsData));
  FItems.back()->SetText(Text);
  FCurrentIndex = GetCount() - 1;
  if (FKeepsData) FItems.back()->GetData()->LockAll();
}

THistoryItem& THistoryList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  return *FItems[Index];
}

THistoryItem& THistoryList::GetCurrent() const {
  if (FItems.empty()) throw EHistoryError("No items in history list");
  return *FItems[FCurrentIndex];
}

// OnChange fires last, so a handler already sees the new step as current and its data locked.
void THistoryList::SetCurrentIndex(int32_t Index) {
  if (Index < 0 || Index >= GetCount()) throw EHistoryError("History list index out of range");
  if (Index == FCurrentIndex) return;
  if (FKeepsData) FItems[FCurrentIndex]->GetData()->UnlockAll();
  FCurrentIndex = Index;
  if (FKeepsData) FItems[FCurrentIndex]->GetData()->LockAll();
  if (OnChange) OnChange(this);
}

void THistoryList::Undo() {
  if (CanUndo()) SetCurrentIndex(FCurrentIndex - 1);
}

void THistoryList::Redo() {
  if (CanRedo()) SetCurrentIndex(FCurrentIndex + 1);
}

void THistoryList::TruncateAfterCurrent() {
  if (FItems.empty()) return;
  // Must run before the pops: the current step may be reading data that lives in the steps about
  // to go.
  if (FKeepsData) FItems[FCurrentIndex]->GetData()->MakeIndependent({hiNext});
  while (GetCount() - 1 > FCurrentIndex) FItems.pop_back();
}

// The current item is moved out, leaving a null slot that the loop pops harmlessly. Its locks are
// not touched.
void THistoryList::Clear() {
  if (FItems.empty()) return;
  if (FKeepsData) FItems[FCurrentIndex]->GetData()->MakeIndependent({hiPrevious, hiNext});
  std::unique_ptr<THistoryItem> Current = std::move(FItems[FCurrentIndex]);
  // The others go newest first, as they would one by one.
  while (!FItems.empty()) FItems.pop_back();
  FItems.push_back(std::move(Current));
  FCurrentIndex = 0;
}
