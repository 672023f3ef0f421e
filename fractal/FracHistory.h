#pragma once
// The undo and redo list of a document: a bounded list of steps, each with an
// undo caption, the document's parameter text after the step and, when the
// list keeps data, the per-layer data (calculated images) and the display
// picture of the step, so that undoing need not recalculate.
//
// Layer data is large, so it lives in copy-on-write streams: a step's stream
// that has not been written reads the stream of a neighbouring step, and one
// manager for the program discards the data of streams that are not in use
// once their total size exceeds a memory budget.
//
// Main thread only; nothing here takes a lock.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "general/GenClassesBitmaps.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

KX_DECLARE_EXCEPTION(EHistoryError, Exception);

// --- Data objects and their manager -----------------------------------------

enum THistoryDataState : uint8_t {
  hsInUse,      // locked: neither counted against the budget nor discarded
  hsKept,       // unlocked and still held: counted, may be discarded
  hsDiscarded   // no memory stream (also right after construction)
};

class THistoryDataManager;

// The memory of one history stream, held in the manager's list.
class THistoryData : public TObject {
public:
  explicit THistoryData(THistoryDataManager& Manager) : FManager(Manager) {}
  THistoryData(const THistoryData&) = delete;
  THistoryData& operator=(const THistoryData&) = delete;

  // Marks the data in use (a discarded object gets a new, empty memory
  // stream), moves it to the front of the manager's list and trims.
  TMemoryStream& Lock();
  // At the last unlock the data becomes kept.
  void Unlock();
  // 0 when discarded.
  int64_t GetSize() const;
  void SetState(THistoryDataState State);

  THistoryDataState GetState() const { return FState; }
  int32_t GetLockCount() const { return FLockCount; }

private:
  friend class THistoryDataManager;

  THistoryDataManager& FManager;
  int32_t FLockCount = 0;
  std::unique_ptr<TMemoryStream> FStream;
  THistoryDataState FState = hsDiscarded;
  // The object's place in the manager's list.
  std::list<std::unique_ptr<THistoryData>>::iterator FPlace;
};

// Owns every data object, most recently locked first, and discards kept data,
// least recently locked first, while the kept total exceeds the budget.
class THistoryDataManager : public TObject {
public:
  // The budget of the program's manager: physical memory ÷ 8, at most 512 MiB.
  THistoryDataManager();
  explicit THistoryDataManager(int64_t Budget) : FBudget(Budget) {}
  THistoryDataManager(const THistoryDataManager&) = delete;
  THistoryDataManager& operator=(const THistoryDataManager&) = delete;

  static int64_t BudgetForMemory(uint64_t PhysicalMemory);

  // The new object is discarded (no memory) until it is first locked.
  THistoryData* NewData();
  void FreeData(THistoryData* Data);
  void Touch(THistoryData* Data);
  void Trim();

  int64_t GetBudget() const { return FBudget; }
  int32_t GetCount() const { return static_cast<int32_t>(FData.size()); }

private:
  std::list<std::unique_ptr<THistoryData>> FData;
  int64_t FBudget;
};

// The manager new history streams take their data from: the program's own,
// made on first use and freed by the module finalisation (after every
// document), unless a test installed another.
THistoryDataManager& GetHistoryDataManager();
// Installs Manager (nullptr: the program's own again) and answers the one
// installed before. A stream frees its data through the manager it took it
// from, so that manager must outlive the stream.
THistoryDataManager* SetHistoryDataManager(THistoryDataManager* Manager);

// --- Streams ------------------------------------------------------------------

enum THistoryIndependentDirection : uint8_t { hiPrevious, hiNext };
constexpr int32_t HistoryIndependentDirectionCount = hiNext + 1;
using THistoryIndependentDirections =
    TSet<THistoryIndependentDirection, HistoryIndependentDirectionCount>;

// One layer's data in one step. An unwritten stream has nothing to read
// (EHistoryError "History stream is still empty"). A written stream reads
// through Next (the newer stream that supplies its data) when that is set,
// else through Previous (the older stream whose data it shows), else its own
// data. Writing or resizing detaches the stream from both neighbours first;
// when it was unwritten, it and every older stream that waited for it through
// Previous links become written (those read it through their Next links).
class THistoryDataStream : public TStream {
public:
  THistoryDataStream();
  ~THistoryDataStream() override;
  THistoryDataStream(const THistoryDataStream&) = delete;
  THistoryDataStream& operator=(const THistoryDataStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

  THistoryData& GetData() const { return *FData; }
  THistoryDataStream* GetNext() const { return FNext; }
  THistoryDataStream* GetPrevious() const { return FPrevious; }
  bool GetWritten() const { return FWritten; }
  // Forgets both neighbours and becomes unwritten: the document does it once
  // it has stored the layer's data in the older step.
  void Reset();

private:
  friend class THistoryDataList;

  void Detach();
  void CheckWritten() const;
  // The stream whose data a read goes to.
  THistoryDataStream* Source();

  THistoryDataManager& FManager;
  THistoryData* FData;
  THistoryDataStream* FNext = nullptr;
  THistoryDataStream* FPrevious = nullptr;
  bool FWritten = false;
};

// The data of one step: one stream per item of the document's flat list (the
// document keeps them in step with it), the calculation time and the display
// picture when the step was left.
class THistoryDataList : public TObject {
public:
  // Previous may be null. Each new stream shows its counterpart in Previous:
  // a written one at once, an unwritten one once the new stream is written.
  explicit THistoryDataList(THistoryDataList* Previous);
  ~THistoryDataList() override;
  THistoryDataList(const THistoryDataList&) = delete;
  THistoryDataList& operator=(const THistoryDataList&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(FStreams.size()); }
  // Raise EListError for an index outside the list.
  THistoryDataStream& GetStream(int32_t Index) const;
  void InsertStream(int32_t Index);
  void DeleteStream(int32_t Index);
  void MoveStream(int32_t From, int32_t To);

  void LockAll();
  void UnlockAll();
  // Makes the streams own their data where the given neighbours are about to
  // disappear; the content read from every stream stays the same.
  void MakeIndependent(THistoryIndependentDirections Directions);

  double GetCalculationTime() const { return FCalculationTime; }
  void SetCalculationTime(double Days) { FCalculationTime = Days; }
  // Empty until the document copies its display into it.
  TBackingBitmap& GetDisplayBitmap() const { return *FDisplayBitmap; }

private:
  void CheckIndex(int32_t Index, int32_t Limit) const;

  double FCalculationTime = 0;
  std::vector<std::unique_ptr<THistoryDataStream>> FStreams;
  std::unique_ptr<TBackingBitmap> FDisplayBitmap;
};

// --- The list of steps --------------------------------------------------------

class THistoryItem : public TObject {
public:
  // With KeepsData, a data list made over Previous's (Previous may be null).
  THistoryItem(const std::string& Caption, THistoryItem* Previous, bool KeepsData);

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Caption) { FCaption = Caption; }
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Text) { FText = Text; }
  // Null when the history keeps no data.
  THistoryDataList* GetData() const { return FData.get(); }

private:
  std::string FCaption;
  std::unique_ptr<THistoryDataList> FData;
  std::string FText;
};

class THistoryList : public TObject {
public:
  THistoryList(int32_t Capacity, bool KeepsData);
  ~THistoryList() override;
  THistoryList(const THistoryList&) = delete;
  THistoryList& operator=(const THistoryList&) = delete;

  // Drops the redo steps, and the oldest step when the list is full, then
  // appends the new step and makes it current. Fires nothing.
  void Add(const std::string& Caption, const std::string& Text);
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError for an index outside the list.
  THistoryItem& GetItem(int32_t Index) const;
  // EHistoryError "No items in history list" when empty.
  THistoryItem& GetCurrent() const;
  int32_t GetCurrentIndex() const { return FCurrentIndex; }
  // EHistoryError "History list index out of range"; the same index does
  // nothing; else fires on change.
  void SetCurrentIndex(int32_t Index);
  bool CanUndo() const { return FCurrentIndex > 0; }
  bool CanRedo() const { return FCurrentIndex < GetCount() - 1; }
  void Undo();
  void Redo();
  void TruncateAfterCurrent();
  // Keeps only the current step (as step 0). Fires nothing.
  void Clear();

  int32_t GetCapacity() const { return FCapacity; }
  bool GetKeepsData() const { return FKeepsData; }
  TNotifyEvent OnChange;

private:
  int32_t FCurrentIndex = 0;
  int32_t FCapacity;
  bool FKeepsData;
  std::vector<std::unique_ptr<THistoryItem>> FItems;
};
