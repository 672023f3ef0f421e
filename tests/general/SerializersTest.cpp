/*
 * Checks the serializer base classes with a reader and a writer that keep settings as texts in
 * memory. These two supply only string and list storage, so numbers, flags, pixel sizes and nested
 * objects pass through the base class and end in those two operations. Sample objects hand their
 * fields to a serializer and store the answers back, so one method saves, loads or resets,
 * depending on whether it gets a writer, a reader or the default reader. Pixel sizes also depend
 * on a resolution stored beside them, which is set against the serializer's current one.
 */
#include "general/Serializers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A structured store in memory: named texts and named lists of sub-nodes.
struct TStoreNode {
  std::map<std::string, std::string> Values;
  // Each node owns its sub-nodes. Holding them by pointer lets the type contain itself and keeps a
  // node's address stable while the vector grows.
  std::map<std::string, std::vector<std::unique_ptr<TStoreNode>>> Lists;
};

class TMemoryReader : public TStructuredSerializer {
public:
  explicit TMemoryReader(const TStoreNode& Node, int32_t Dpi = 96) : FNode(Node) { SetCurrentDpi(Dpi); }

  // The value passed in is ignored when reading. The lookup uses find because the node is const
  // and a missing name must not create an entry.
  std::string SerializeString(const std::string& Name, const std::string&, const std::string& Default) override {
    auto It = FNode.Values.find(Name);
    return It == FNode.Values.end() ? Default : It->second;
  }
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override {
    int32_t Count = 0;
    // Clearing comes before the lookup, so a missing list leaves its owner empty and not with its
    // old items.
    Callback(slClear, nullptr, 0, Count);
    auto It = FNode.Lists.find(Name);
    if (It == FNode.Lists.end()) return;
    for (size_t I = 0; I < It->second.size(); ++I) {
      // The item's reader takes over the current resolution; otherwise pixel sizes inside items
      // would be scaled for the default 96.
      TMemoryReader Item(*It->second[I], GetCurrentDpi());
      Callback(slRead, &Item, static_cast<int32_t>(I), Count);
    }
  }

private:
  // Not owned: the node has to outlive the reader.
  const TStoreNode& FNode;
};

class TMemoryWriter : public TStructuredSerializer {
public:
  explicit TMemoryWriter(TStoreNode& Node, int32_t Dpi = 96, bool* Committed = nullptr)
      : FNode(Node), FCommitted(Committed) {
    SetCurrentDpi(Dpi);
  }
  // Setting the flag here lets a test see the moment of destruction. Writers for list items are
  // made without a flag, so only the outer one reports.
  ~TMemoryWriter() override {
    if (FCommitted != nullptr) *FCommitted = true;
  }

  std::string SerializeString(const std::string& Name, const std::string& Value, const std::string&) override {
    FNode.Values[Name] = Value;
    return Value;
  }
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override {
    // The list is created if absent, so even one without items is stored, as an empty list. Items
    // of an earlier write are dropped.
    auto& Items = FNode.Lists[Name];
    Items.clear();
    int32_t Count = 0;
    // Asked for before the first item, because the answer bounds the loop.
    Callback(slGetCount, nullptr, 0, Count);
    for (int32_t I = 0; I < Count; ++I) {
      // The node must exist before its writer, which keeps a reference to it.
      Items.push_back(std::make_unique<TStoreNode>());
      TMemoryWriter Item(*Items.back(), GetCurrentDpi());
      Callback(slWrite, &Item, I, Count);
    }
  }

private:
  TStoreNode& FNode;
  bool* FCommitted;
};

// An object with one setting of each kind and a nested object.
struct TChild {
  int32_t Level = 0;
  // Kept for counting and for comparing addresses only: the reader or writer of a nested object is
  // gone once the call is over.
  std::vector<TSettingSerializer*> Calls;
  void Serialize(TSettingSerializer* S) {
    Calls.push_back(S);
    Level = S->SerializeInteger("Level", Level, 3);
  }
};

struct TSerializersSample {
  int32_t Count = 0;
  bool Flag = false;
  long double Ratio = 0;
  int32_t Width = 0;
  std::string Title;
  TChild Child;
  void Serialize(TSettingSerializer* S) {
    Count = S->SerializeInteger("Count", Count, 5);
    Flag = S->SerializeBool("Flag", Flag, false);
    Ratio = S->SerializeFloat("Ratio", Ratio, 1.5L);
    Width = S->SerializePixels("Width", Width, 40);
    Title = S->SerializeString("Title", Title, "none");
    // Nesting needs a structured serializer; with another kind the child is left untouched. The
    // default reader has to pass this cast too, since the child is expected to be reset by it.
    if (auto* Structured = dynamic_cast<TStructuredSerializer*>(S))
      Structured->SerializeObject("Child", TSerializeMethod(&Child, &TChild::Serialize));
  }
};

TEST(Serializers, OneMethodWritesReadsAndResets) {
  TStoreNode Store;
  TSerializersSample Saved;
  Saved.Count = 7;
  Saved.Flag = true;
  Saved.Ratio = 2.2L;
  Saved.Width = 100;
  Saved.Title = "abc";
  Saved.Child.Level = 9;
  {
    TMemoryWriter W(Store);
    Saved.Serialize(&W);
  }
  // A writer answers what it stored.
  EXPECT_EQ(Saved.Count, 7);
  EXPECT_EQ(Saved.Ratio, 2.2L);
  EXPECT_EQ(Store.Values["Count"], "7");
  EXPECT_EQ(Store.Values["Flag"], "1");
  EXPECT_EQ(Store.Values["Ratio"], "2.2");
  // No field has this name: serializing a pixel size records the resolution beside it, here the
  // writer's default of 96.
  EXPECT_EQ(Store.Values["StoredDpi"], "96");

  TSerializersSample Loaded;
  TMemoryReader R(Store);
  Loaded.Serialize(&R);
  EXPECT_EQ(Loaded.Count, 7);
  EXPECT_TRUE(Loaded.Flag);
  EXPECT_EQ(Loaded.Ratio, 2.2L);  // exact through the text
  EXPECT_EQ(Loaded.Width, 100);
  EXPECT_EQ(Loaded.Title, "abc");
  EXPECT_EQ(Loaded.Child.Level, 9);

  // Each field holds a loaded value that differs from its default, so the checks below prove a
  // real reset.
  Loaded.Serialize(DefaultReader());
  EXPECT_EQ(Loaded.Count, 5);
  EXPECT_FALSE(Loaded.Flag);
  EXPECT_EQ(Loaded.Ratio, 1.5L);
  EXPECT_EQ(Loaded.Width, 40);
  EXPECT_EQ(Loaded.Title, "none");
  EXPECT_EQ(Loaded.Child.Level, 3);  // nested objects are reset too
}

TEST(Serializers, EmptyStoreAnswersDefaults) {
  TStoreNode Store;
  TMemoryReader R(Store);
  EXPECT_EQ(R.SerializeInteger("X", 7, 5), 5);
  // This form takes no separate default: the value passed in is also the answer when nothing is
  // stored.
  EXPECT_EQ(R.SerializeIntegerValue("X", 7), 7);
  EXPECT_EQ(R.SerializeFloat("X", 7, 5), 5);
  EXPECT_EQ(R.SerializePixels("X", 7, 5), 5);
  EXPECT_EQ(R.SerializePixelsValue("X", 7), 7);
  EXPECT_TRUE(R.SerializeBool("X", false, true));
  EXPECT_EQ(R.SerializeStringValue("X", "v"), "v");
}

TEST(Serializers, StoredTextsAreReadOrGiveTheDefault) {
  struct TCase {
    const char* Stored;
    int32_t Integer;    // answer of SerializeInteger(.., 0, -1)
    long double Float;  // answer of SerializeFloat(.., 0, -1)
  };
  // An answer of -1 means the text was refused, as none of the texts is -1 itself. "2.2" is
  // refused as an integer, not cut to 2. "$10" and "0x10" are hexadecimal, 16, for integers only.
  // 99999999999 does not fit 32 bits but is a valid float.
  const TCase Cases[] = {
      {"2", 2, 2},
      {"-17", -17, -17},
      {"2.2", -1, 2.2L},
      {"1E20", -1, 1e20L},
      {"1.5e-7", -1, 1.5e-7L},
      {" 3.25 ", -1, 3.25L},
      {"$10", 16, -1},
      {"abc", -1, -1},
      {"", -1, -1},
      {"1,5", -1, -1},
      {"inf", -1, -1},
      {"nan", -1, -1},
      {"0x10", 16, -1},
      {"1e", -1, -1},
      {".", -1, -1},
      {"99999999999", -1, 99999999999.0L},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Stored);
    TStoreNode Store;
    Store.Values["V"] = C.Stored;
    TMemoryReader R(Store);
    EXPECT_EQ(R.SerializeInteger("V", 0, -1), C.Integer);
    EXPECT_EQ(R.SerializeFloat("V", 0, -1), C.Float);
  }
}

TEST(Serializers, BoolIsAnyNonZeroInteger) {
  // "x" is not a number, so its true comes from the default in the call below. "0" shows that a
  // stored false wins over that default.
  const std::pair<const char*, bool> Cases[] = {{"2", true}, {"-1", true}, {"1", true}, {"0", false}, {"x", true}};
  for (const auto& [Stored, Expected] : Cases) {
    TStoreNode Store;
    Store.Values["B"] = Stored;
    TMemoryReader R(Store);
    EXPECT_EQ(R.SerializeBool("B", false, true), Expected) << Stored;
  }
}

TEST(Serializers, FloatTextHasFifteenSignificantDigits) {
  TStoreNode Store;
  TMemoryWriter W(Store);
  // A third has more digits than are stored, so this text would not read back to exactly the same
  // value.
  W.SerializeFloat("Third", 1.0L / 3, 0);
  EXPECT_EQ(Store.Values["Third"], "0.333333333333333");
  W.SerializeFloat("Big", 1e20L, 0);
  EXPECT_EQ(Store.Values["Big"], "1E20");
}

TEST(Serializers, PixelsAreRescaledToTheCurrentScreen) {
  TStoreNode Store;
  {
    // The writer stores pixel sizes as they are, together with its resolution of 144. Scaling
    // happens only on reading.
    TMemoryWriter W(Store, 144);
    EXPECT_EQ(W.SerializePixels("A", 100, 0), 100);
    EXPECT_EQ(W.SerializePixels("B", 30, 0), 30);
    EXPECT_EQ(W.GetStoredDpi(), 144);
  }
  EXPECT_EQ(Store.Values["StoredDpi"], "144");
  EXPECT_EQ(Store.Values["A"], "100");

  TMemoryReader R(Store, 72);
  // 100 * 72 / 144 is 50, and likewise 30 becomes 15.
  EXPECT_EQ(R.SerializePixels("A", 0, 0), 50);
  EXPECT_EQ(R.SerializePixels("B", 0, 0), 15);

  struct TCase {
    const char* StoredDpi;  // nullptr: absent
    const char* Stored;
    int32_t Current;
    int32_t Expected;
  };
  // Rescaling truncates toward zero; an absent or zero resolution means 96;
  // a result beyond 32 bits is clamped.
  const TCase Cases[] = {
      {nullptr, "100", 192, 200}, {"0", "100", 192, 200},   {"96", "100", 72, 75},
      {"abc", "100", 96, 100},    {"-96", "100", 96, -100}, {"288", "100", 96, 33},
      {"288", "-100", 96, -33},   {"1", "2000000000", 96, 2147483647}, {"1", "-2000000000", 96, -2147483647 - 1},
  };
  // The answer is Stored * Current / StoredDpi: 100 * 96 / 288 is 33.3 and gives 33, and -100
  // gives -33. 2000000000 * 96 / 1 is far beyond 32 bits and ends at the maximum. The unreadable
  // "abc" counts as 96, while "-96" is used as it stands and turns the sign.
  for (const TCase& C : Cases) {
    TStoreNode S;
    S.Values["A"] = C.Stored;
    // A null leaves the entry out, which is a different case from a stored "0".
    if (C.StoredDpi) S.Values["StoredDpi"] = C.StoredDpi;
    TMemoryReader Reader(S, C.Current);
    EXPECT_EQ(Reader.SerializePixels("A", 0, 0), C.Expected)
        << (C.StoredDpi ? C.StoredDpi : "absent") << " " << C.Stored;
  }
}

TEST(Serializers, ObjectReadFromMissingOrPresentSubKey) {
  TStoreNode Empty;
  TChild Child;
  Child.Level = 8;
  TMemoryReader R(Empty);
  R.SerializeObject("Child", TSerializeMethod(&Child, &TChild::Serialize));
  // Has to be an ASSERT, since the next line indexes the vector and must not run if it is empty.
  ASSERT_EQ(Child.Calls.size(), 1u);
  // A missing object is handed to the shared default reader, so it is reset instead of keeping its
  // 8.
  EXPECT_EQ(Child.Calls[0], DefaultReader());
  EXPECT_EQ(Child.Level, 3);

  TStoreNode Store;
  {
    TMemoryWriter W(Store);
    Child.Calls.clear();
    Child.Level = 6;
    W.SerializeObject("Child", TSerializeMethod(&Child, &TChild::Serialize));
    EXPECT_EQ(Child.Calls.size(), 1u);
  }
  // An object is stored as a list with one item under its name.
  ASSERT_EQ(Store.Lists["Child"].size(), 1u);
  Child.Calls.clear();
  Child.Level = 0;
  TMemoryReader R2(Store);
  R2.SerializeObject("Child", TSerializeMethod(&Child, &TChild::Serialize));
  // A further run with the default reader would show up here as a second call.
  ASSERT_EQ(Child.Calls.size(), 1u);
  EXPECT_NE(Child.Calls[0], DefaultReader());
  EXPECT_EQ(Child.Level, 6);
}

struct TFailingChild {
  int32_t Level = 0;
  int Calls = 0;
  void Serialize(TSettingSerializer* S) {
    ++Calls;
    Level = S->SerializeInteger("Level", Level, 3);
    // Throws after the field has been set, and not for the default reader, so the resetting run
    // can finish.
    if (S != DefaultReader()) throw std::runtime_error("bad setting");
  }
};

TEST(Serializers, FailedObjectReadStillResetsTheObject) {
  TStoreNode Store;
  Store.Lists["Child"].push_back(std::make_unique<TStoreNode>());
  Store.Lists["Child"][0]->Values["Level"] = "9";
  TFailingChild Child;
  TMemoryReader R(Store);
  EXPECT_THROW(R.SerializeObject("Child", TSerializeMethod(&Child, &TFailingChild::Serialize)), std::runtime_error);
  // The first call reads the 9 and throws. The second, with the default reader, sets 3, and the
  // exception still reaches the caller.
  EXPECT_EQ(Child.Calls, 2);
  EXPECT_EQ(Child.Level, 3);
}

// A list owner following the list protocol.
struct TItems {
  std::vector<int32_t> Values;
  void ListCallback(TSerializeListAction Action, TStructuredSerializer* S, int32_t Index, int32_t& Count) {
    switch (Action) {
      case slClear:
        Values.clear();
        break;
      case slRead:
        // Items must arrive in order from zero. The check also fails if the list was not cleared
        // before the first read.
        EXPECT_EQ(Index, static_cast<int32_t>(Values.size()));
        Values.push_back(S->SerializeInteger("Value", 0, -1));
        break;
      case slGetCount:
        Count = static_cast<int32_t>(Values.size());
        break;
      case slWrite:
        S->SerializeInteger("Value", Values[Index], -1);
        break;
    }
  }
};

TEST(Serializers, ListProtocolRoundTrip) {
  TStoreNode Store;
  TItems Items{{4, 5, 6}};
  {
    TMemoryWriter W(Store);
    W.SerializeList("Items", TSerializeListCallback(&Items, &TItems::ListCallback));
  }
  // The 1 is a stale item that reading has to remove.
  TItems Loaded{{1}};
  TMemoryReader R(Store);
  R.SerializeList("Items", TSerializeListCallback(&Loaded, &TItems::ListCallback));
  EXPECT_EQ(Loaded.Values, (std::vector<int32_t>{4, 5, 6}));
  // The default reader has no items to offer, so the list is cleared and stays empty.
  DefaultReader()->SerializeList("Items", TSerializeListCallback(&Loaded, &TItems::ListCallback));
  EXPECT_TRUE(Loaded.Values.empty());
}

TEST(Serializers, AutoSerializerFreesItsSerializerWithTheLastReference) {
  TStoreNode Store;
  bool Committed = false;
  // Ownership of the writer moves into the shared object, so the writer lives as long as First or
  // Second refers to that object.
  std::shared_ptr<IStructuredSerializer> First =
      std::make_shared<TAutoSerializer>(std::make_unique<TMemoryWriter>(Store, 96, &Committed));
  auto Second = First;
  First->GetSerializer()->SerializeInteger("X", 1, 0);
  First.reset();
  // Second still holds the object, so the writer's destructor must not have run.
  EXPECT_FALSE(Committed);
  Second.reset();
  EXPECT_TRUE(Committed);
  EXPECT_EQ(Store.Values["X"], "1");
}

}  // namespace
