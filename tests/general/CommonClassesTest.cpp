/*
 * Checks the common base classes one section at a time: interface queries, change notification,
 * locks, the string hash, keyed lists, binary data, program versions and the interval timer. Small
 * helper classes in unnamed namespaces stand in for the descendants and handlers a program would
 * supply, and they record what the class under test did to them. Parsing and comparison are driven
 * by tables of inputs and expected results. Stream tests write to memory, rewind and read back;
 * those with damaged input also check that a failed load leaves the earlier value in place.
 */
#include "general/CommonClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------
// TOwnedObject

namespace {

class ISample {
public:
  virtual ~ISample() = default;
  virtual int Answer() = 0;
};

class IOther {
public:
  virtual ~IOther() = default;
};

// Implements ISample but not IOther, so one object can show both an answered and a refused query.
class TSampleOwned : public TOwnedObject, public ISample {
public:
  int Answer() override { return 42; }
};

}  // namespace

TEST(OwnedObject, QueryInterfaceAnswersOnlyImplementedInterfaces) {
  TSampleOwned Obj;
  ISample* Sample = nullptr;
  EXPECT_EQ(Obj.QueryInterface(Sample), S_OK);
  ASSERT_NE(Sample, nullptr);
  EXPECT_EQ(Sample->Answer(), 42);

  // Deliberately starts as a non-null pointer, never dereferenced, so that the null check below
  // proves a refused query clears the caller's pointer.
  IOther* Other = reinterpret_cast<IOther*>(&Obj);
  EXPECT_EQ(Obj.QueryInterface(Other), E_NOINTERFACE);
  EXPECT_EQ(Other, nullptr);
  // The code has its top bit set, so it is negative as a signed 32-bit value.
  EXPECT_EQ(E_NOINTERFACE, static_cast<int32_t>(0x80004002u));
}

// ---------------------------------------------------------------------------
// TUpdatedObject

namespace {

// Notification handler that records its calls and can misbehave on request. The call is counted
// before the nested change and the throw, so Calls includes those that fail. With ChangeInside
// set, each delivered call would trigger another, so the handler relies on the object to drop the
// nested change.
class TCounter : public TObject {
public:
  int Calls = 0;
  TObject* LastSender = nullptr;
  TUpdatedObject* ChangeInside = nullptr;
  bool Throw = false;
  void Handle(TObject* Sender) {
    ++Calls;
    LastSender = Sender;
    if (ChangeInside) ChangeInside->Changed();
    if (Throw) throw std::runtime_error("handler failed");
  }
};

struct UpdatedObject : ::testing::Test {
  TUpdatedObject Obj;
  TCounter Counter;
  void SetUp() override { Obj.SetOnUpdate(TNotifyEvent(&Counter, &TCounter::Handle)); }
};

}  // namespace

TEST_F(UpdatedObject, ChangedOutsideUpdateNotifiesAtOnceWithSelfAsSender) {
  Obj.Changed();
  EXPECT_EQ(Counter.Calls, 1);
  EXPECT_EQ(Counter.LastSender, &Obj);
  EXPECT_FALSE(Obj.GetInUpdate());
}

TEST_F(UpdatedObject, NestedUpdatesNotifyOnceAtTheLastEndUpdate) {
  Obj.BeginUpdate();
  Obj.BeginUpdate();
  Obj.Changed();
  Obj.Changed();
  // The count goes from 2 to 1 here, so the update is still open and the next change joins the
  // pending one. Three changes end up as one notification.
  Obj.EndUpdate();
  Obj.Changed();
  EXPECT_EQ(Counter.Calls, 0);
  EXPECT_TRUE(Obj.GetChangePending());
  Obj.EndUpdate();
  EXPECT_EQ(Counter.Calls, 1);
  EXPECT_FALSE(Obj.GetChangePending());
  EXPECT_EQ(Obj.GetUpdateCount(), 0);
}

TEST_F(UpdatedObject, UpdateWithoutChangeDoesNotNotify) {
  Obj.BeginUpdate();
  Obj.EndUpdate();
  EXPECT_EQ(Counter.Calls, 0);
}

TEST_F(UpdatedObject, ChangeInsideTheNotificationIsDroppedNotDeferred) {
  Counter.ChangeInside = &Obj;
  Obj.Changed();
  EXPECT_EQ(Counter.Calls, 1);
  EXPECT_FALSE(Obj.GetChangePending());
  // An empty update would deliver a change that had merely been put off. Calls staying at 1 shows
  // that nothing was kept.
  Obj.BeginUpdate();
  Obj.EndUpdate();
  EXPECT_EQ(Counter.Calls, 1);
}

// Were the count to drop to -1, a later BeginUpdate would only bring it back to 0. It stays at 0,
// and a change afterwards still notifies at once.
TEST_F(UpdatedObject, UnmatchedEndUpdateKeepsCountAtZero) {
  Obj.EndUpdate();
  EXPECT_EQ(Obj.GetUpdateCount(), 0);
  Obj.Changed();
  EXPECT_EQ(Counter.Calls, 1);
}

TEST_F(UpdatedObject, HandlerExceptionPassesWithInUpdateCleared) {
  Counter.Throw = true;
  Obj.BeginUpdate();
  Obj.Changed();
  // The pending change is used up although the handler failed: it is not delivered again, and the
  // object is ready for new changes. The later Changed makes the second call.
  EXPECT_THROW(Obj.EndUpdate(), std::runtime_error);
  EXPECT_FALSE(Obj.GetInUpdate());
  EXPECT_FALSE(Obj.GetChangePending());
  EXPECT_EQ(Obj.GetUpdateCount(), 0);
  Counter.Throw = false;
  Obj.Changed();
  EXPECT_EQ(Counter.Calls, 2);
}

TEST_F(UpdatedObject, NoHandlerIsHarmless) {
  Obj.SetOnUpdate(nullptr);
  Obj.Changed();
  EXPECT_FALSE(Obj.GetInUpdate());
}

// ---------------------------------------------------------------------------
// Locked objects

namespace {

// Works for any type that has Lock and Unlock and can also be held by std::lock_guard. Four
// threads make 2000 rounds of two increments each, so 16000 are expected; lost updates would make
// the total smaller.
template <class T>
void HammerLock(T& Obj) {
  // Non-atomic counter: only the lock keeps the increments whole.
  long Counter = 0;
  std::vector<std::thread> Threads;
  for (int T2 = 0; T2 < 4; ++T2)
    Threads.emplace_back([&] {
      for (int I = 0; I < 2000; ++I) {
        Obj.Lock();
        // A lock that is not recursive would block the thread on itself here. Each Lock needs its
        // own Unlock, or the other threads would wait forever and the joins would not return.
        Obj.Lock();  // recursive
        ++Counter;
        Obj.Unlock();
        Obj.Unlock();
        // Taken after both unlocks and held to the end of the round, so the second increment is
        // protected through the standard guard alone.
        std::lock_guard Guard(Obj);
        ++Counter;
      }
    });
  for (auto& Th : Threads) Th.join();
  EXPECT_EQ(Counter, 4 * 2000 * 2);
}

}  // namespace

TEST(LockedObject, LocksAreRecursiveAndExclusive) {
  TLockedObject Locked;
  HammerLock(Locked);
  TOwnedLockedObject Owned;
  HammerLock(Owned);
  // shared_from_this needs an object already owned by a shared_ptr, hence make_shared instead of a
  // local variable.
  auto Interfaced = std::make_shared<TInterfacedLockedObject>();
  HammerLock(*Interfaced);
  std::shared_ptr<TInterfacedLockedObject> Again = Interfaced->shared_from_this();
  EXPECT_EQ(Again.get(), Interfaced.get());
}

namespace {

// Lock and Unlock virtual in the base, replaced by a descendant.
class TLockHooks : public TLockable<TLockHooks> {
public:
  virtual ~TLockHooks() = default;
  // Does nothing, so a guard that failed to reach the override would leave Depth unchanged.
  virtual void Lock() {}
  virtual void Unlock() {}
};

class TCountedLockHooks : public TLockHooks {
public:
  int32_t Depth = 0;
  void Lock() override { ++Depth; }
  void Unlock() override { --Depth; }
};

}  // namespace

TEST(Lockable, LockGuardTakesTheDescendantsLock) {
  TCountedLockHooks Hooks;
  // The guard is given the base type, so Depth can change only through virtual dispatch.
  TLockHooks& Base = Hooks;
  {
    std::lock_guard Guard(Base);
    EXPECT_EQ(Hooks.Depth, 1);
  }
  EXPECT_EQ(Hooks.Depth, 0);
}

// ---------------------------------------------------------------------------
// TStringHash

TEST(StringHash, HashOfIsRotateLeftTwoXor) {
  TStringHash Hash(16);
  EXPECT_EQ(Hash.HashOf(""), 0u);
  EXPECT_EQ(Hash.HashOf("A"), 65u);
  // Starting from 0, each byte does: rotate left by 2, then xor. "A" gives 65; for "B", 65 rotated
  // is 260, and 260 xor 66 is 326.
  EXPECT_EQ(Hash.HashOf("AB"), 326u);
  // Bytes are taken unsigned and the rotation wraps the top bits around.
  EXPECT_EQ(Hash.HashOf("\xFF"), 255u);
  // 17 characters rotate the first byte 16 times by 2, a full 32 bits, so bits leaving at the top
  // must come back in at the bottom.
  std::string Long(17, 'a');
  uint32_t H = 0;
  for (unsigned char B : Long) H = ((H << 2) | (H >> 30)) ^ B;
  EXPECT_EQ(Hash.HashOf(Long), H);
  // Bit 7 rotated left 15 times by 2 lands on bit 5.
  EXPECT_EQ(Hash.HashOf(std::string("\x80") + std::string(15, '\0')), 0x20u);
}

TEST(StringHash, NewestEntryWinsAndRemoveUncoversTheOlder) {
  TStringHash Hash(8);
  EXPECT_EQ(Hash.ValueOf("a"), -1);
  Hash.Add("a", 1);
  // A second Add under the same key does not replace the first; it hides it until it is removed.
  Hash.Add("a", 2);
  EXPECT_EQ(Hash.ValueOf("a"), 2);
  Hash.Remove("a");
  EXPECT_EQ(Hash.ValueOf("a"), 1);
  Hash.Remove("a");
  EXPECT_EQ(Hash.ValueOf("a"), -1);
  Hash.Remove("a");  // absent: nothing happens
  EXPECT_FALSE(Hash.Modify("a", 5));
}

TEST(StringHash, KeysSharingABucketStayApart) {
  // One bucket: every key lands in the same chain.
  TStringHash Hash(1);
  Hash.Add("x", 1);
  Hash.Add("y", 2);
  Hash.Add("X", 3);  // case matters
  EXPECT_EQ(Hash.ValueOf("x"), 1);
  EXPECT_EQ(Hash.ValueOf("y"), 2);
  EXPECT_EQ(Hash.ValueOf("X"), 3);
  EXPECT_TRUE(Hash.Modify("x", 10));
  EXPECT_EQ(Hash.ValueOf("x"), 10);
  // Added second of three, "y" sits in the middle of the chain, so its removal has to join the
  // neighbours on both sides.
  Hash.Remove("y");
  EXPECT_EQ(Hash.ValueOf("y"), -1);
  EXPECT_EQ(Hash.ValueOf("x"), 10);
  EXPECT_EQ(Hash.ValueOf("X"), 3);
  Hash.Clear();
  EXPECT_EQ(Hash.ValueOf("x"), -1);
  // Clear empties the table but leaves it usable.
  Hash.Add("x", 4);
  EXPECT_EQ(Hash.ValueOf("x"), 4);
}

// ---------------------------------------------------------------------------
// THashedList: THashedObjectList, THashedReferenceList

namespace {

class TNamed : public TObject {
public:
  // Freed, if given, is increased by the destructor, so the counter must outlive the item. Without
  // it the item is not tracked.
  explicit TNamed(std::string Name, int* Freed = nullptr) : FName(std::move(Name)), FFreed(Freed) {}
  ~TNamed() override {
    if (FFreed) ++*FFreed;
  }
  const std::string& GetName() const { return FName; }

private:
  std::string FName;
  int* FFreed;
};

// Adds the key function to whichever list class is passed in, so owning and non-owning lists are
// tested with the same items. The cast requires that nothing but TNamed objects is put into the
// list.
template <class TList>
class TNamedListOf : public TList {
protected:
  std::string GetItemKey(TObject* Item) override { return static_cast<TNamed*>(Item)->GetName(); }
};
using TNamedList = TNamedListOf<THashedObjectList>;
using TNamedReferenceList = TNamedListOf<THashedReferenceList>;

// Looks up each item's name and expects its own position back. Keys must be unique for this, since
// a duplicate name finds the newest item.
template <class TList>
void ExpectIndexed(TList& List) {
  for (int32_t I = 0; I < List.GetCount(); ++I)
    EXPECT_EQ(List.IndexOfName(static_cast<TNamed*>(List.GetItem(I))->GetName()), I) << "index " << I;
}

}  // namespace

TEST(HashedObjectList, KeepsKeyToIndexThroughAddDeleteSortClear) {
  int Freed = 0;
  TNamedList List;
  for (const char* Name : {"d", "a", "c", "b", "e"}) List.Add(std::make_unique<TNamed>(Name, &Freed));
  ExpectIndexed(List);
  EXPECT_EQ(List.IndexOfName("zz"), -1);

  // Removing "d" moves every later item down by one, leaving a, c, b, e. The stored indexes must
  // follow, so "e" is now found at 3 and not 4.
  List.Delete(0);
  EXPECT_EQ(Freed, 1);
  EXPECT_EQ(List.IndexOfName("d"), -1);
  EXPECT_EQ(List.IndexOfName("a"), 0);
  EXPECT_EQ(List.IndexOfName("e"), 3);
  ExpectIndexed(List);

  // The comparison returns a negative, zero or positive number, as compare does. Sorting moves
  // items without adding or removing any, so the index has to be brought up to date separately.
  List.Sort([](TObject* A, TObject* B) {
    return static_cast<TNamed*>(A)->GetName().compare(static_cast<TNamed*>(B)->GetName());
  });
  EXPECT_EQ(List.IndexOfName("a"), 0);
  EXPECT_EQ(List.IndexOfName("b"), 1);
  EXPECT_EQ(List.IndexOfName("c"), 2);
  EXPECT_EQ(List.IndexOfName("e"), 3);
  ExpectIndexed(List);

  // Takes "e" from the end, where no index shifts, then "b" from the middle, which moves "c" from
  // 2 to 1.
  List.Delete(List.GetCount() - 1);
  List.Delete(1);
  EXPECT_EQ(List.IndexOfName("c"), 1);
  ExpectIndexed(List);

  List.Clear();
  // Three items were freed by the deletions, and Clear frees the remaining "a" and "c".
  EXPECT_EQ(Freed, 5);
  EXPECT_EQ(List.GetCount(), 0);
  EXPECT_EQ(List.IndexOfName("a"), -1);
  EXPECT_EQ(List.Add(std::make_unique<TNamed>("a", &Freed)), 0);
  EXPECT_EQ(List.IndexOfName("a"), 0);
}

TEST(HashedObjectList, DuplicateKeyFindsTheNewestItem) {
  TNamedList List;
  List.Add(std::make_unique<TNamed>("x"));
  List.Add(std::make_unique<TNamed>("x"));
  EXPECT_EQ(List.IndexOfName("x"), 1);
}

TEST(HashedObjectList, IndexOutOfRangeRaisesListError) {
  TNamedList List;
  List.Add(std::make_unique<TNamed>("a"));
  EXPECT_THROW(List.Delete(1), EListError);
  EXPECT_THROW(List.Delete(-1), EListError);
  EXPECT_THROW(List.GetItem(1), EListError);
  // The failed calls must not have disturbed the index.
  EXPECT_EQ(List.IndexOfName("a"), 0);
}

TEST(HashedObjectList, OwnerFreesItemsOnDestruction) {
  int Freed = 0;
  {
    TNamedList List;
    List.Add(std::make_unique<TNamed>("a", &Freed));
    List.Add(std::make_unique<TNamed>("b", &Freed));
  }
  EXPECT_EQ(Freed, 2);
}

TEST(HashedReferenceList, KeepsKeyToIndexAndFreesNothing) {
  int Freed = 0;
  // Owns the items and is declared outside the inner block, so they outlive the list that merely
  // points to them.
  std::vector<std::unique_ptr<TNamed>> Items;
  {
    TNamedReferenceList List;
    for (const char* Name : {"c", "a", "b"}) {
      Items.push_back(std::make_unique<TNamed>(Name, &Freed));
      List.Add(Items.back().get());
    }
    List.Sort([](TObject* A, TObject* B) {
      return static_cast<TNamed*>(A)->GetName().compare(static_cast<TNamed*>(B)->GetName());
    });
    // Items keeps the order of creation c, a, b, so Items[1] is "a", which sorting puts first.
    EXPECT_EQ(List.GetItem(0), Items[1].get());
    ExpectIndexed(List);
    List.Delete(0);
    EXPECT_EQ(List.IndexOfName("a"), -1);
    EXPECT_EQ(List.IndexOfName("c"), 1);
    ExpectIndexed(List);
    EXPECT_THROW(List.Delete(2), EListError);
    List.Clear();
    EXPECT_EQ(List.GetCount(), 0);
  }
  // Items is still alive at this point, so any count above 0 would have come from the list.
  EXPECT_EQ(Freed, 0);
}

// ---------------------------------------------------------------------------
// TBinaryData

TEST(BinaryData, HexTextIsUpperCaseHighDigitFirst) {
  TBinaryData Data;
  const uint8_t Bytes[] = {0x00, 0xAB, 0x5f};
  Data.SetData(Bytes, 3);
  EXPECT_EQ(Data.GetAsHex(), "00AB5F");
  // Setting shorter data replaces the old content whole; no third byte remains.
  Data.SetData(Bytes, 2);
  EXPECT_EQ(Data.GetAsHex(), "00AB");
}

TEST(BinaryData, SetAsHexTable) {
  struct TCase {
    const char* Text;
    std::vector<uint8_t> Bytes;
  };
  // Decoding goes pair by pair and ends at the first pair that is not two hexadecimal digits,
  // keeping what came before. "ABC" gives AB and drops the lone C; in "12 34" the pair after 12
  // starts with a space, so 34 is never reached.
  const TCase Cases[] = {
      {"00AB", {0x00, 0xAB}}, {"00ab", {0x00, 0xAB}}, {"ABC", {0xAB}},       {"ABxy", {0xAB}},
      {"ABgF12", {0xAB}},     {"A", {}},              {"", {}},              {"zz00", {}},
      {"0A1b2C", {0x0A, 0x1B, 0x2C}}, {"12 34", {0x12}},
  };
  for (const TCase& Case : Cases) {
    TBinaryData Data;
    // Starts with eight bytes so that leftovers from earlier content would show up in the size.
    Data.SetData("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    Data.SetAsHex(Case.Text);
    ASSERT_EQ(Data.GetSize(), static_cast<int32_t>(Case.Bytes.size())) << Case.Text;
    if (Case.Bytes.empty())
      EXPECT_EQ(Data.GetData(), nullptr) << Case.Text;
    else
      EXPECT_EQ(std::memcmp(Data.GetData(), Case.Bytes.data(), Case.Bytes.size()), 0) << Case.Text;
  }
}

TEST(BinaryData, SizeAssignAndClear) {
  TBinaryData Data;
  EXPECT_EQ(Data.GetData(), nullptr);
  Data.SetData("\x11\x22\x33", 3);
  // Growing keeps the existing bytes and fills the new ones with zero; shrinking cuts from the
  // end.
  Data.SetSize(5);
  EXPECT_EQ(Data.GetAsHex(), "1122330000");
  Data.SetSize(2);
  EXPECT_EQ(Data.GetAsHex(), "1122");
  TBinaryData Copy;
  Copy.Assign(Data);
  EXPECT_EQ(Copy.GetAsHex(), "1122");
  // Assigning an object to itself must not release the bytes before they are copied.
  Copy.Assign(Copy);
  EXPECT_EQ(Copy.GetAsHex(), "1122");
  Data.SetData(nullptr, 0);
  EXPECT_EQ(Data.GetSize(), 0);
  EXPECT_EQ(Data.GetData(), nullptr);
  EXPECT_THROW(Data.SetSize(-1), ERangeError);
  Copy.Clear();
  EXPECT_EQ(Copy.GetSize(), 0);
}

TEST(BinaryData, StreamRoundTrip) {
  TBinaryData Data;
  Data.SetAsHex("DEADBEEF");
  TMemoryStream Stream;
  Data.SaveToStream(Stream);
  // A 4-byte size followed by 4 data bytes. Empty data still writes its size, which brings the
  // stream to 12.
  EXPECT_EQ(Stream.GetSize(), 8);
  TBinaryData Empty;
  Empty.SaveToStream(Stream);
  EXPECT_EQ(Stream.GetSize(), 12);

  Stream.SetPosition(0);
  TBinaryData Read;
  Read.LoadFromStream(Stream);
  EXPECT_EQ(Read.GetAsHex(), "DEADBEEF");
  // Continues where the first load stopped, and the stored size of 0 must empty the object that
  // held four bytes.
  Read.LoadFromStream(Stream);
  EXPECT_EQ(Read.GetSize(), 0);
}

TEST(BinaryData, DamagedStreamRaisesAndKeepsTheData) {
  struct TCase {
    int32_t Size;
    int32_t BytesPresent;
  };
  // A negative size, one byte too few, and a huge size with almost nothing behind it. The negative
  // size is a range error, the other two are read errors.
  for (const TCase& Case : {TCase{-1, 0}, TCase{4, 3}, TCase{0x7FFFFFFF, 2}}) {
    TMemoryStream Stream;
    Stream.WriteValue<int32_t>(Case.Size);
    for (int32_t I = 0; I < Case.BytesPresent; ++I) Stream.WriteValue<uint8_t>(7);
    Stream.SetPosition(0);
    TBinaryData Data;
    Data.SetAsHex("0102");
    if (Case.Size < 0)
      EXPECT_THROW(Data.LoadFromStream(Stream), ERangeError);
    else
      EXPECT_THROW(Data.LoadFromStream(Stream), EReadError);
    EXPECT_EQ(Data.GetAsHex(), "0102") << Case.Size;
  }
  TMemoryStream Short;
  // Two bytes cannot even supply the 4-byte size.
  Short.WriteValue<uint16_t>(1);
  Short.SetPosition(0);
  TBinaryData Data;
  EXPECT_THROW(Data.LoadFromStream(Short), EReadError);
}

// ---------------------------------------------------------------------------
// TProgramVersion

namespace {

TProgramVersion Version(const std::string& Text) {
  TProgramVersion V;
  V.SetText(Text);
  return V;
}

}  // namespace

TEST(ProgramVersion, SetTextTable) {
  struct TCase {
    const char* Text;
    int32_t Major, Minor, Release, Beta;
    bool Press;
  };
  // The first digit after the point is the minor number and the second the release, so "6.1" is
  // minor 1 and not 10, and "6.05" is minor 0, release 5. A beta without a readable number counts
  // as 0.
  const TCase Cases[] = {
      {"6.05", 6, 0, 5, 0, false},
      {"6.05 beta 3", 6, 0, 5, 3, false},
      {"6.05 beta 12", 6, 0, 5, 12, false},
      {"6", 6, 0, 0, 0, false},
      {"6.0", 6, 0, 0, 0, false},
      {"6.1", 6, 1, 0, 0, false},
      {"6.1x", 6, 1, 0, 0, false},
      {"12.34", 12, 3, 4, 0, false},
      {"6.05 beta x", 6, 0, 5, 0, false},
      {"6.05 press", 6, 0, 5, 0, true},
      {"6.05 beta 3 (press preview)", 6, 0, 5, 3, true},
  };
  for (const TCase& Case : Cases) {
    const TProgramVersion V = Version(Case.Text);
    EXPECT_EQ(V.GetMajor(), Case.Major) << Case.Text;
    EXPECT_EQ(V.GetMinor(), Case.Minor) << Case.Text;
    EXPECT_EQ(V.GetRelease(), Case.Release) << Case.Text;
    EXPECT_EQ(V.GetBeta(), Case.Beta) << Case.Text;
    EXPECT_EQ(V.GetPressPreview(), Case.Press) << Case.Text;
  }
}

TEST(ProgramVersion, InvalidTextRaisesAndKeepsTheFields) {
  for (const char* Text : {"x.05", "", ".5", "6.x", "6.", "-1.05", "6 beta 1", "abc"}) {
    TProgramVersion V = Version("5.12 beta 2");
    try {
      V.SetText(Text);
      // Reached only if SetText accepted the text. try and catch are used here so that the message
      // can be compared too.
      ADD_FAILURE() << "no error for '" << Text << "'";
    } catch (const EProgramVersionError& E) {
      EXPECT_EQ(E.GetMessage(), std::string("'") + Text + "' is not a valid version number");
    }
    EXPECT_EQ(V.ToText(), "5.12 beta 2") << Text;
  }
}

TEST(ProgramVersion, ToTextRoundTripsOneDigitMinorAndRelease) {
  for (const char* Text : {"6.05", "6.05 beta 3", "2.10", "6.05 (press preview)", "6.05 beta 3 (press preview)",
                           "6.05 beta 12 (press preview)"})
    EXPECT_EQ(Version(Text).ToText(), Text);
  EXPECT_EQ(Version("6").ToText(), "6.00");
  EXPECT_EQ(Version("6.0").ToText(), "6.00");
  // "press" alone is enough to set the flag, but the text form writes it out in full.
  EXPECT_EQ(Version("6.0 press").ToText(), "6.00 (press preview)");
}

TEST(ProgramVersion, CompareTable) {
  struct TCase {
    const char* A;
    const char* B;
    int32_t Result;
  };
  // A beta ranks below the finished version of the same number, although its beta field of 2 is
  // larger than 0. Parts compare as numbers, so 9 comes before 10, and the press preview flag
  // plays no part.
  const TCase Cases[] = {
      {"6.05", "6.05 beta 2", 1},   {"6.05 beta 2", "6.05", -1}, {"6.05 beta 2", "6.05 beta 3", -1},
      {"6.1", "6.05", 1},           {"6.05", "6.05", 0},         {"6.05 beta 2", "6.05 beta 2", 0},
      {"5.99", "6.00 beta 1", -1},  {"6.06 beta 1", "6.05", 1},  {"9", "10", -1},
      {"6.05 press", "6.05", 0},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(Version(Case.A).Compare(Version(Case.B)), Case.Result) << Case.A << " vs " << Case.B;
}

TEST(ProgramVersion, StreamFormAndRoundTrip) {
  const TProgramVersion V = Version("6.05 beta 3 (press preview)");
  TMemoryStream Stream;
  V.SaveToStream(Stream);
  // Six 32-bit integers, low byte first, and one byte for the flag, 25 bytes in all: -100 (0x9C is
  // 256 - 100), 1, then major 6, minor 0, release 5, beta 3.
  const uint8_t Expected[] = {0x9C, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0,
                              0,    0,    5,    0,    0, 0, 3, 0, 0, 0, 1};
  ASSERT_EQ(Stream.GetSize(), static_cast<int64_t>(sizeof(Expected)));
  EXPECT_EQ(std::memcmp(Stream.GetMemory(), Expected, sizeof(Expected)), 0);

  Stream.SetPosition(0);
  TProgramVersion Read;
  Read.LoadFromStream(Stream);
  EXPECT_EQ(Read.ToText(), "6.05 beta 3 (press preview)");
  EXPECT_EQ(Read.Compare(V), 0);
}

TEST(ProgramVersion, BadStreamRaises) {
  // Wrong header: nothing after it is read.
  for (const auto& Header : {std::pair<int32_t, int32_t>{-100, 2}, {100, 1}}) {
    TMemoryStream Stream;
    Stream.WriteValue<int32_t>(Header.first);
    Stream.WriteValue<int32_t>(Header.second);
    // A field that must stay unread: position 8 afterwards means loading stopped right after the
    // two header values.
    Stream.WriteValue<int32_t>(7);
    Stream.SetPosition(0);
    TProgramVersion V = Version("6.05");
    try {
      V.LoadFromStream(Stream);
      ADD_FAILURE() << "header accepted";
    } catch (const EProgramVersionError& E) {
      EXPECT_EQ(E.GetMessage(), "Invalid version number on stream");
    }
    EXPECT_EQ(Stream.GetPosition(), 8);
    EXPECT_EQ(V.ToText(), "6.05");
  }
  // Short stream: a read error, and the old version stays.
  TMemoryStream Full;
  Version("7.12 beta 4").SaveToStream(Full);
  // Cuts at nothing, after the first header value, after the major number, and just before the
  // final flag byte. The last one shows that no field may be stored until all have been read.
  for (int64_t Cut : {int64_t(0), int64_t(4), int64_t(12), Full.GetSize() - 1}) {
    TMemoryStream Short;
    Short.WriteBuffer(Full.GetMemory(), Cut);
    Short.SetPosition(0);
    TProgramVersion V = Version("6.05");
    EXPECT_THROW(V.LoadFromStream(Short), EReadError) << Cut;
    EXPECT_EQ(V.ToText(), "6.05") << Cut;
  }
}

// ---------------------------------------------------------------------------
// TIntervalTimer

TEST(IntervalTimer, ElapsedFollowsTheTickSourceAcrossItsWrap) {
  uint32_t Now = 0xFFFFFF00u;
  // The lambda captures Now by reference, so the test moves time forward by changing the variable.
  TIntervalTimer Timer([&] { return Now; });
  EXPECT_EQ(Timer.Elapsed(), 0u);
  Now += 0x80;
  EXPECT_EQ(Timer.Elapsed(), 0x80u);
  Now += 0x100;  // wraps past 2^32
  EXPECT_EQ(Now, 0x80u);
  // Unsigned subtraction absorbs the wrap: 0x80 - 0xFFFFFF00 is 0x180 modulo 2^32, the sum of both
  // steps.
  EXPECT_EQ(Timer.Elapsed(), 0x180u);
  Timer.Reset();
  EXPECT_EQ(Timer.Elapsed(), 0u);
  Now += 5;
  EXPECT_EQ(Timer.Elapsed(), 5u);
}

TEST(IntervalTimer, DefaultSourceStartsNearZero) {
  TIntervalTimer Timer;
  // The real tick source may advance between the two statements, so the check is a loose upper
  // bound and not zero.
  EXPECT_LT(Timer.Elapsed(), 1000u);
}
