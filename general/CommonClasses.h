#pragma once
// Small base classes on which the objects of every subsystem stand: owned
// objects, objects with one recursive lock, deferred change notification, a
// string hash and the hashed lists over it, a byte block with a hex text
// form, the program version value and a millisecond interval timer.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TStream;

// Result codes of QueryInterface.
constexpr int32_t S_OK = 0;
constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

// An object that hands out interfaces without counting them: it lives exactly
// as long as its owner keeps it, so its interfaces are plain pointers.
class TOwnedObject : public TObject {
public:
  // S_OK with Obj set when this object implements I, else E_NOINTERFACE with
  // Obj cleared.
  template <class I>
  int32_t QueryInterface(I*& Obj) {
    Obj = dynamic_cast<I*>(this);
    return Obj != nullptr ? S_OK : E_NOINTERFACE;
  }
};

// An owned object whose change notice waits while updates are open. Setters of
// descendants call Changed; observers get OnUpdate once per settled change.
class TUpdatedObject : public TOwnedObject {
public:
  void BeginUpdate();
  // Only the EndUpdate that closes the last open update fires a pending
  // change, once; an unmatched EndUpdate does nothing.
  void EndUpdate();
  // A change made while OnUpdate runs is dropped, not deferred.
  void Changed();

  const TNotifyEvent& GetOnUpdate() const { return FOnUpdate; }
  void SetOnUpdate(const TNotifyEvent& Value) { FOnUpdate = Value; }
  bool GetInUpdate() const { return FInUpdate; }
  bool GetChangePending() const { return FChangePending; }
  int32_t GetUpdateCount() const { return FUpdateCount; }

protected:
  virtual void DoUpdate();

private:
  TNotifyEvent FOnUpdate;
  bool FInUpdate = false;
  bool FChangePending = false;
  int32_t FUpdateCount = 0;
};

// BasicLockable through the class's own Lock() and Unlock(): lock() is
// Lock() and unlock() is Unlock(), so std::lock_guard Guard(*this) takes the
// same lock a descendant takes by name. T is the class that declares Lock
// and Unlock (virtual there when descendants replace them).
template <class T>
class TLockable {
public:
  void lock() { static_cast<T*>(this)->Lock(); }
  void unlock() { static_cast<T*>(this)->Unlock(); }
};

// One recursive critical section: the thread that holds it may enter again
// and must leave as often.
class TRecursiveLock : public TLockable<TRecursiveLock> {
public:
  TRecursiveLock() = default;
  TRecursiveLock(const TRecursiveLock&) = delete;
  TRecursiveLock& operator=(const TRecursiveLock&) = delete;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

private:
  std::recursive_mutex FLock;
};

// The three locked classes own one recursive critical section each.
// Descendants bracket every access to shared fields with Lock and Unlock (or
// std::lock_guard on the object itself).

// Freed by its owner.
class TLockedObject : public TObject, public TRecursiveLock {};

// Shared lifetime: held by std::shared_ptr and freed with the last reference.
// It can hand out references to itself through shared_from_this().
class TInterfacedLockedObject : public TObject,
                                public TRecursiveLock,
                                public std::enable_shared_from_this<TInterfacedLockedObject> {};

// Freed by its owner; handing out its interfaces does not keep it alive.
class TOwnedLockedObject : public TOwnedObject, public TRecursiveLock {};

// One element of a TStringHash chain.
struct THashItem {
  THashItem* Next;
  std::string Key;
  int32_t Value;
};

// A hash from strings (compared byte for byte) to 32-bit integers, with a
// fixed number of chained buckets. A key may be added more than once: the
// newest entry hides the older ones until it is removed.
class TStringHash : public TObject {
public:
  explicit TStringHash(int32_t Size = 256);
  ~TStringHash() override;
  TStringHash(const TStringHash&) = delete;
  TStringHash& operator=(const TStringHash&) = delete;

  void Add(const std::string& Key, int32_t Value);
  void Clear();
  void Remove(const std::string& Key);
  bool Modify(const std::string& Key, int32_t Value);
  // -1 when the key is absent.
  int32_t ValueOf(const std::string& Key);

  // H := (H rotated left by 2) xor byte, over the key's bytes.
  virtual uint32_t HashOf(const std::string& Key);

protected:
  // The link holding the first item with Key in its chain, or the chain's
  // terminating (null) link.
  THashItem** Find(const std::string& Key);

private:
  std::vector<THashItem*> FBuckets;
};

// How a hashed list holds its items: THashedOwnedItems frees them with the
// list (Add takes a std::unique_ptr), THashedBorrowedItems leaves them to
// their owner (Add takes a plain pointer).
struct THashedOwnedItems {
  using TPointer = std::unique_ptr<TObject>;
  static TObject* Get(const TPointer& Item) { return Item.get(); }
};
struct THashedBorrowedItems {
  using TPointer = TObject*;
  static TObject* Get(TObject* Item) { return Item; }
};

// A list of objects with a hash from each item's key to its index. The hash
// stays exact as long as the list changes only through Add, Delete, Clear and
// Sort. With duplicate keys IndexOfName finds the newest item.
template <class TOwnership>
class THashedList : public TObject {
public:
  using TItemPointer = typename TOwnership::TPointer;
  using TListSortCompare = std::function<int(TObject* Item1, TObject* Item2)>;

  THashedList() = default;
  THashedList(const THashedList&) = delete;
  THashedList& operator=(const THashedList&) = delete;

  // Returns the item's index. An item whose key cannot be had is not kept.
  int32_t Add(TItemPointer Item);
  // Frees an owned item; raises EListError for an index out of range.
  void Delete(int32_t Index);
  virtual void Clear();
  int32_t IndexOfName(const std::string& Key) { return FHash.ValueOf(Key); }
  // Compare < 0 puts Item1 before Item2; the order of equal items is kept.
  void Sort(const TListSortCompare& Compare);

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError for an index out of range.
  TObject* GetItem(int32_t Index) const;

protected:
  // The key of one item, as a rule its name.
  virtual std::string GetItemKey(TObject* Item) = 0;

private:
  TObject* At(int32_t Index) const { return TOwnership::Get(FItems[static_cast<size_t>(Index)]); }

  std::vector<TItemPointer> FItems;
  TStringHash FHash{256};
};

extern template class THashedList<THashedOwnedItems>;
extern template class THashedList<THashedBorrowedItems>;

// Owns its items.
using THashedObjectList = THashedList<THashedOwnedItems>;
// Holds items it does not own (class lists, descriptions borrowed from a
// parent); their owner keeps them apart, by pointer, not by position.
using THashedReferenceList = THashedList<THashedBorrowedItems>;

// A resizable block of bytes with an upper-case hexadecimal text form.
class TBinaryData : public TObject {
public:
  void Assign(const TBinaryData& Source);
  void Clear();
  // nullptr when the block is empty.
  uint8_t* GetData();
  const uint8_t* GetData() const;
  int32_t GetSize() const { return static_cast<int32_t>(FData.size()); }
  // Raises ERangeError for a negative Count.
  void SetData(const void* Buffer, int32_t Count);
  // Bytes up to the new size stay; raises ERangeError for a negative Count.
  void SetSize(int32_t Count);

  std::string GetAsHex() const;
  // Converts pairs of hex digits from the start up to the first pair that is
  // not one; a trailing odd digit is ignored.
  void SetAsHex(const std::string& Text);

  // int32 size, then the bytes. A stored size beyond the stream's end raises
  // EReadError before anything is allocated; the block is unchanged on error.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

private:
  std::vector<uint8_t> FData;
};

KX_DECLARE_EXCEPTION(EProgramVersionError, Exception);

// The program's version: text and stream forms and an order in which a
// release sorts after every beta of the same number.
class TProgramVersion : public TObject {
public:
  // Raises EProgramVersionError "'%s' is not a valid version number" and
  // keeps the old fields when Text has no valid major or minor number.
  void SetText(const std::string& Text);
  std::string ToText() const;
  bool IsBeta() const { return FBeta > 0; }
  // -1, 0 or 1.
  int32_t Compare(const TProgramVersion& Other) const;

  // Raises EProgramVersionError "Invalid version number on stream" on a bad
  // header and EReadError on a short stream; the fields change only when the
  // whole version was read.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

  int32_t GetBeta() const { return FBeta; }
  bool GetPressPreview() const { return FPressPreview; }
  int32_t GetMajor() const { return FMajor; }
  int32_t GetMinor() const { return FMinor; }
  int32_t GetRelease() const { return FRelease; }

private:
  int32_t FBeta = 0;
  bool FPressPreview = false;
  int32_t FMajor = 0;
  int32_t FMinor = 0;
  int32_t FRelease = 0;
};

// Milliseconds since the last Reset, on a 32-bit millisecond tick counter;
// correct across the counter's wrap.
class TIntervalTimer : public TObject {
public:
  using TTickSource = std::function<uint32_t()>;

  // The default source is the system millisecond counter.
  explicit TIntervalTimer(TTickSource Ticks = nullptr);

  void Reset();
  uint32_t Elapsed() const;

private:
  TTickSource FTicks;
  uint32_t FStart = 0;
};

// The millisecond counter TIntervalTimer reads by default: timeGetTime.
uint32_t IntervalTimerTicks();

// A control that shows OpenGL content: drawing is bracketed by Activate (the
// control's context becomes current on the calling thread; false when it has
// none or it cannot) and Deactivate; FlushBuffer presents the frame. Held
// through std::shared_ptr.
class IOpenGLSurface {
public:
  virtual ~IOpenGLSurface() = default;
  virtual bool Activate() = 0;
  virtual void Deactivate() = 0;
  // The context has a drawable: its view is on screen.
  virtual bool IsDrawable() = 0;
  virtual void FlushBuffer() = 0;
};
