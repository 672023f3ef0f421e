/*
 * Exercises the registry-style readers and writers against a real JSON preferences file in a
 * temporary configuration folder. Tests write keys through a writer, or plant raw JSON text, and
 * then check the file's contents and what a reader answers. A writer puts its changes into the
 * file when it is released, so writers live in inner scopes or temporaries that end before the
 * file is examined. The fixture gives access to the file, and a small list owner with two helpers
 * drives the list protocol for the tests about item keys.
 */
#include "general/RegistrySerializers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/corefoundation/CFPreferences.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// Serves both as the first component of a key path and as the base name of the preferences file.
constexpr const char* RegistrySerializersAppId = "com.korvexalinth.test.2";
constexpr const char* Root = "com.korvexalinth.test.2/";

class RegistrySerializers : public ::testing::Test {
protected:
  // Constructed anew with the fixture object, which the test framework creates once per test.
  TTempConfigHome Home;

  // Parses the file afresh at each call, so a result kept from earlier is a snapshot. A missing or
  // empty file gives empty text, which parse rejects with an exception, and that fails the test.
  nlohmann::json ReadFile() const {
    std::ifstream In(Home.FileName(RegistrySerializersAppId));
    std::stringstream S;
    S << In.rdbuf();
    return nlohmann::json::parse(S.str());
  }
  void WriteFile(const std::string& Text) const {
    // An ofstream does not create parent folders, so this has to come first.
    std::filesystem::create_directories(Home.Folder + "/config");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(Home.FileName(RegistrySerializersAppId)) << Text;
  }
  bool FileExists() const { return std::filesystem::exists(Home.FileName(RegistrySerializersAppId)); }
};

// A list of items that each hold one integer "V".
struct TIntList {
  std::vector<int32_t> Items;
  // S is used only for slRead and slWrite, Index only for slWrite, and Count is an output of
  // slGetCount. Items read are appended, so their order is the order of the calls.
  void Callback(TSerializeListAction Action, TStructuredSerializer* S, int32_t Index, int32_t& Count) {
    switch (Action) {
      case slClear: Items.clear(); break;
      // An item without a usable "V" shows up as -1 instead of vanishing from the list.
      case slRead: Items.push_back(S->SerializeInteger("V", 0, -1)); break;
      case slGetCount: Count = static_cast<int32_t>(Items.size()); break;
      case slWrite: S->SerializeInteger("V", Items[static_cast<size_t>(Index)], 0); break;
    }
  }
  TSerializeListCallback Method() { return TSerializeListCallback(this, &TIntList::Callback); }
};

// The writer is a temporary, released at the end of its statement, so the list is already in the
// file when this returns.
void WriteList(const std::string& Key, std::vector<int32_t> Items) {
  TIntList List{std::move(Items)};
  CreateRegistryWriter(Key, HKEY_CURRENT_USER)->GetSerializer()->SerializeList("B", List.Method());
}

std::vector<int32_t> ReadList(const std::string& Key) {
  // The 99 is a stale item. Reading has to clear the list first, even when nothing is stored, or
  // the 99 turns up in the caller's comparison.
  TIntList List{{99}};
  CreateRegistryReader(Key, HKEY_CURRENT_USER)->GetSerializer()->SerializeList("B", List.Method());
  return List.Items;
}

TEST_F(RegistrySerializers, EmptyStoreAnswersDefaultsAndCreatesNothing) {
  {
    auto R = CreateRegistryReader(std::string(Root) + "General", HKEY_CURRENT_USER);
    // The value passed in, 7, differs from the default, 5, so the answer shows which of the two
    // came back.
    EXPECT_EQ(R->GetSerializer()->SerializeInteger("X", 7, 5), 5);
    EXPECT_EQ(R->GetSerializer()->SerializeString("S", "v", "d"), "d");
    EXPECT_EQ(ReadList(Root), std::vector<int32_t>{});
  }
  EXPECT_FALSE(FileExists());
  EXPECT_FALSE(std::filesystem::exists(Home.Folder + "/config"));
}

TEST_F(RegistrySerializers, WrittenSectionReadsBackAndIsPrivateFile) {
  {
    auto W = CreateRegistryWriter(std::string(Root) + "General", HKEY_CURRENT_USER);
    TStructuredSerializer* S = W->GetSerializer();
    EXPECT_EQ(S->SerializeInteger("A", 7, 5), 7);
    EXPECT_EQ(S->SerializeInteger("B", -3, 0), -3);
    EXPECT_EQ(S->SerializeString("Name", "Grüße", ""), "Grüße");
    S->SerializeFloat("Gamma", 2.2L, 1);
  }
  const nlohmann::json J = ReadFile();
  ASSERT_TRUE(J["General"].is_object());
  EXPECT_EQ(J["General"]["A"], 7);
  EXPECT_EQ(J["General"]["B"], -3);
  EXPECT_EQ(J["General"]["Name"], "Grüße");
  // The float is kept as JSON text while the integers above are JSON numbers. A JSON number in its
  // place is answered with the default, as the test with mistyped values shows.
  EXPECT_EQ(J["General"]["Gamma"], "2.2");

  struct stat Info;
  ASSERT_EQ(stat(Home.FileName(RegistrySerializersAppId).c_str(), &Info), 0);
  // The mask removes the file type bits from st_mode; 0600 leaves reading and writing to the owner
  // alone.
  EXPECT_EQ(Info.st_mode & 0777, 0600u);

  // The trailing separator makes no difference: the writer above used the same key without one.
  auto R = CreateRegistryReader(std::string(Root) + "General/", HKEY_CURRENT_USER);
  TStructuredSerializer* S = R->GetSerializer();
  EXPECT_EQ(S->SerializeInteger("A", 0, 5), 7);
  EXPECT_EQ(S->SerializeInteger("B", 0, 5), -3);
  EXPECT_EQ(S->SerializeString("Name", "", "x"), "Grüße");
  // Compared without tolerance: the text "2.2" has to convert back to the very value of the
  // literal.
  EXPECT_EQ(S->SerializeFloat("Gamma", 0, 1), 2.2L);
}

TEST_F(RegistrySerializers, NestedPathsAreCreatedByWritersOnly) {
  {
    auto W = CreateRegistryWriter(std::string(Root) + "Forms/Main/Sub", HKEY_CURRENT_USER);
    W->GetSerializer()->SerializeInteger("Left", 10, 0);
  }
  EXPECT_EQ(ReadFile()["Forms"]["Main"]["Sub"]["Left"], 10);
  // Compared again at the end, to prove that readers add no dictionaries for the paths they fail
  // to find.
  const nlohmann::json Before = ReadFile();
  {
    // The middle dictionary "Other" is missing.
    auto R = CreateRegistryReader(std::string(Root) + "Forms/Other/Sub/", HKEY_CURRENT_USER);
    EXPECT_EQ(R->GetSerializer()->SerializeInteger("Left", 3, 4), 4);
    // This path already fails at its first component below the application identifier.
    auto R2 = CreateRegistryReader(std::string(Root) + "Missing/Sub/", HKEY_CURRENT_USER);
    EXPECT_EQ(R2->GetSerializer()->SerializeString("X", "", "d"), "d");
  }
  EXPECT_EQ(ReadFile(), Before);
}

TEST_F(RegistrySerializers, BothSeparatorsAddressTheSameKeys) {
  {
    // After unescaping, single backslashes separate the parts, including the one right after the
    // identifier.
    auto W = CreateRegistryWriter(std::string(RegistrySerializersAppId) + "\\Forms\\Main\\", HKEY_CURRENT_USER);
    W->GetSerializer()->SerializeInteger("Left", 10, 0);
  }
  auto R = CreateRegistryReader(std::string(Root) + "Forms/Main/", HKEY_CURRENT_USER);
  EXPECT_EQ(R->GetSerializer()->SerializeInteger("Left", 0, 0), 10);
  // An empty component ends the path: the rest addresses nothing further.
  auto R2 = CreateRegistryReader(std::string(Root) + "Forms/Main//Ignored/", HKEY_CURRENT_USER);
  // The path stops at Forms/Main, so the 10 stored there is found although no "Ignored" exists.
  EXPECT_EQ(R2->GetSerializer()->SerializeInteger("Left", 0, 0), 10);
}

// Item keys depend on the count: several items are named B_000, B_001 and so on, a single one is
// the bare B. Going through 3, 1, 2 and 0 items makes each later write face keys that it must
// delete.
TEST_F(RegistrySerializers, ShorterListDeletesLeftovers) {
  const std::string Key = std::string(Root) + "Lists/";
  WriteList(Key, {1, 2, 3});
  nlohmann::json Lists = ReadFile()["Lists"];
  EXPECT_TRUE(Lists.contains("B_000") && Lists.contains("B_001") && Lists.contains("B_002"));
  EXPECT_FALSE(Lists.contains("B"));
  EXPECT_EQ(ReadList(Key), (std::vector<int32_t>{1, 2, 3}));

  WriteList(Key, {7});
  Lists = ReadFile()["Lists"];
  EXPECT_TRUE(Lists.contains("B"));
  // Leftovers would corrupt the next read: with B holding 7 and the old B_001 and B_002 still
  // present, a reader would go on counting and answer 7, 2, 3.
  EXPECT_FALSE(Lists.contains("B_000") || Lists.contains("B_001") || Lists.contains("B_002"));
  EXPECT_EQ(ReadList(Key), std::vector<int32_t>{7});

  WriteList(Key, {4, 5});
  Lists = ReadFile()["Lists"];
  EXPECT_FALSE(Lists.contains("B"));
  EXPECT_EQ(ReadList(Key), (std::vector<int32_t>{4, 5}));

  WriteList(Key, {});
  // empty() is true of an empty dictionary and of a null alike, so this holds whether "Lists"
  // stays behind empty or is gone.
  EXPECT_TRUE(ReadFile()["Lists"].empty());
  EXPECT_EQ(ReadList(Key), std::vector<int32_t>{});
}

TEST_F(RegistrySerializers, ListItemZeroMayBeTheBareName) {
  // Item 0 is found under the bare name although another item follows. B_002 is absent, so reading
  // ends there and the 13 in B_003 is not reached.
  WriteFile(R"({"Lists": {"B": {"V": 10}, "B_001": {"V": 11}, "B_003": {"V": 13}}})");
  EXPECT_EQ(ReadList(std::string(Root) + "Lists"), (std::vector<int32_t>{10, 11}));
}

TEST_F(RegistrySerializers, ListWithThousandItemsUsesLongerIndexes) {
  const std::string Key = std::string(Root) + "Many/";
  // 1001 items have the indexes 0 to 1000, so only the last one needs a fourth digit.
  std::vector<int32_t> Items(1001);
  for (size_t I = 0; I < Items.size(); ++I) Items[I] = static_cast<int32_t>(I);
  WriteList(Key, Items);
  EXPECT_TRUE(ReadFile()["Many"].contains("B_1000"));
  EXPECT_EQ(ReadList(Key), Items);
}

TEST_F(RegistrySerializers, ListNameCutByEmptyComponentEnds) {
  // Every item key of the name "x//" stops at "x": reading and writing must
  // still end.
  const std::string Key = std::string(Root) + "Cut/";
  {
    TIntList List{{1, 2, 3}};
    CreateRegistryWriter(Key, HKEY_CURRENT_USER)->GetSerializer()->SerializeList("x//", List.Method());
  }
  TIntList List;
  CreateRegistryReader(Key, HKEY_CURRENT_USER)->GetSerializer()->SerializeList("x//", List.Method());
  // The three items were written to one and the same dictionary, so at most one can be read back.
  // Which one it is stays open here.
  EXPECT_LE(List.Items.size(), 1u);
}

TEST_F(RegistrySerializers, ReadingReopensThePreviousKey) {
  {
    auto W = CreateRegistryWriter(Root, HKEY_CURRENT_USER);
    W->GetSerializer()->SerializeInteger("Top", 1, 0);  // a value of the domain itself
    // Both writers are open on the same domain at once, and both values must survive. W2 is
    // destroyed before W, in reverse order of declaration.
    auto W2 = CreateRegistryWriter(std::string(Root) + "K", HKEY_CURRENT_USER);
    W2->GetSerializer()->SerializeInteger("Top", 2, 0);
  }
  // One object serves all the lookups below, because the test is about state carried over from one
  // call to the next.
  TInternalRegistry Registry(HKEY_CURRENT_USER, true);
  EXPECT_EQ(Registry.ReadInteger(std::string(Root) + "K/", "Top", 0), 2);
  EXPECT_FALSE(Registry.KeyExists(std::string(Root) + "Nothing/Here"));
  // After the check no key may remain current, and the next read still has to find its own.
  EXPECT_EQ(Registry.GetCurrentPath(), "");
  EXPECT_EQ(Registry.ReadInteger(std::string(Root) + "K/", "Top", 0), 2);
  // The bare identifier addresses the domain itself, where "Top" is 1, not the 2 stored under "K".
  EXPECT_EQ(Registry.ReadInteger(RegistrySerializersAppId, "Top", 0), 1);
  // The application identifier is compared without case, separators alike.
  EXPECT_EQ(Registry.ReadInteger("COM.Korvexalinth.TEST.2\\K\\", "Top", 0), 2);
}

TEST_F(RegistrySerializers, WriterCommitsWhenReleased) {
  auto W = CreateRegistryWriter(std::string(Root) + "A", HKEY_CURRENT_USER);
  W->GetSerializer()->SerializeInteger("X", 1, 0);
  // The value has been set but lives only in the writer so far.
  EXPECT_FALSE(FileExists());
  // This drops the last reference, which destroys the writer and commits. Without it ReadFile
  // would find nothing to parse.
  W.reset();
  EXPECT_EQ(ReadFile()["A"]["X"], 1);
  auto R = CreateRegistryReader(std::string(Root) + "A", HKEY_CURRENT_USER);
  EXPECT_EQ(R->GetSerializer()->SerializeInteger("X", 0, 0), 1);
}

TEST_F(RegistrySerializers, WrongRootAndKeyPathsRaise) {
  try {
    TInternalRegistry Registry(0x80000002u, true);
    // Reached only if the constructor does not throw. FAIL returns from the test, so the keys
    // below would then not be tried.
    FAIL() << "HKEY_LOCAL_MACHINE accepted";
  } catch (const ERegistrySerializerException& E) {
    EXPECT_STREQ(E.what(), "Only HKEY_CURRENT_USER is currently supported for registry serializers on Mac OS X");
  }
  // The keys fail in different ways: another prefix, a capital C, no text at all, an empty first
  // component before the separator, and "com" with no dot after it.
  for (const char* Key : {"org.example/General", "Com.example/General", "", "/com.example/General", "com"}) {
    // Stands outside the try block because creating a reader must not raise yet; the error comes
    // with the first access to the key.
    auto R = CreateRegistryReader(Key, HKEY_CURRENT_USER);
    try {
      R->GetSerializer()->SerializeInteger("X", 0, 0);
      FAIL() << "accepted " << Key;
    } catch (const ERegistrySerializerException& E) {
      EXPECT_STREQ(E.what(), "Registry serializer key should start with an application ID on Mac OS X");
    }
  }
}

TEST_F(RegistrySerializers, DamagedOrMistypedFileGivesDefaultsAndANewFileIsWritten) {
  struct TCase {
    const char* Text;
  };
  // The first four texts give no JSON object: empty, cut off, an array, stray bytes. The last two
  // parse but hold wrong types, such as a number given as text, an integer past 32 bits
  // (4294967296), or a plain number where the dictionary "General" is needed.
  const TCase Cases[] = {
      {""},
      {"{\"General\": {\"A\": 7"},
      {"[1, 2, 3]"},
      {"\xff\xfe garbage"},
      {R"({"General": {"A": "7", "S": 5, "F": 1.5, "L": [1], "T": true, "Big": 4294967296}})"},
      {R"({"General": 12})"},
  };
  for (const TCase& C : Cases) {
    // Adds the text to failure messages, which would otherwise not tell the cases apart.
    SCOPED_TRACE(C.Text);
    WriteFile(C.Text);
    {
      auto R = CreateRegistryReader(std::string(Root) + "General", HKEY_CURRENT_USER);
      TStructuredSerializer* S = R->GetSerializer();
      EXPECT_EQ(S->SerializeInteger("A", 0, 5), 5);
      EXPECT_EQ(S->SerializeString("S", "", "d"), "d");
      EXPECT_EQ(S->SerializeFloat("F", 0, 2.5L), 2.5L);
      EXPECT_EQ(S->SerializeInteger("Big", 0, 6), 6);
    }
    {
      // The damaged text is still on disk at this point, and the writer has to end up with a file
      // that parses.
      auto W = CreateRegistryWriter(std::string(Root) + "General", HKEY_CURRENT_USER);
      W->GetSerializer()->SerializeInteger("A", 8, 0);
    }
    const nlohmann::json J = ReadFile();
    EXPECT_EQ(J["General"]["A"], 8);
  }
}

TEST_F(RegistrySerializers, IntegerRangeOfTheFile) {
  // Both ends of the 32-bit range are valid. 2147483648 is one above the maximum and must give the
  // default, 1, instead of wrapping to the minimum.
  WriteFile(R"({"G": {"Min": -2147483648, "Max": 2147483647, "Over": 2147483648}})");
  auto R = CreateRegistryReader(std::string(Root) + "G", HKEY_CURRENT_USER);
  TStructuredSerializer* S = R->GetSerializer();
  EXPECT_EQ(S->SerializeInteger("Min", 0, 1), INT32_MIN);
  EXPECT_EQ(S->SerializeInteger("Max", 0, 1), INT32_MAX);
  EXPECT_EQ(S->SerializeInteger("Over", 0, 1), 1);
}

TEST_F(RegistrySerializers, WriterReplacesValueWhereDictionaryIsNeeded) {
  WriteFile(R"({"General": {"Sub": 5, "Keep": "k"}})");
  {
    // "Sub" holds the number 5 but the path needs a dictionary there, so the 5 is given up while
    // its neighbour "Keep" stays.
    auto W = CreateRegistryWriter(std::string(Root) + "General/Sub", HKEY_CURRENT_USER);
    W->GetSerializer()->SerializeInteger("X", 1, 0);
  }
  const nlohmann::json J = ReadFile();
  EXPECT_EQ(J["General"]["Sub"]["X"], 1);
  EXPECT_EQ(J["General"]["Keep"], "k");
}

TEST_F(RegistrySerializers, ObjectsAreOneItemLists) {
  struct TObj {
    int32_t X = 0;
    // Passes the current value in and stores the answer back, so one method both saves and loads.
    void Serialize(TSettingSerializer* S) { X = S->SerializeInteger("X", X, 42); }
  } Obj;
  Obj.X = 9;
  {
    auto W = CreateRegistryWriter(Root, HKEY_CURRENT_USER);
    W->GetSerializer()->SerializeObject("Section", TSerializeMethod(&Obj, &TObj::Serialize));
  }
  // A single item takes the bare name, so the key is "Section" and not "Section_000".
  EXPECT_EQ(ReadFile()["Section"]["X"], 9);
  // Cleared so that a 9 seen afterwards can only come from the file.
  Obj.X = 0;
  {
    auto R = CreateRegistryReader(Root, HKEY_CURRENT_USER);
    R->GetSerializer()->SerializeObject("Section", TSerializeMethod(&Obj, &TObj::Serialize));
  }
  EXPECT_EQ(Obj.X, 9);
  {
    auto R = CreateRegistryReader(Root, HKEY_CURRENT_USER);
    // An absent object is still run through Serialize, which sets the default 42 in place of the 9
    // from the earlier read.
    R->GetSerializer()->SerializeObject("Absent", TSerializeMethod(&Obj, &TObj::Serialize));
  }
  EXPECT_EQ(Obj.X, 42);
}

TEST_F(RegistrySerializers, PreferencesFileFollowsTheEnvironment) {
  EXPECT_EQ(CFPreferencesGetAppFileName(RegistrySerializersAppId), Home.FileName(RegistrySerializersAppId));
  // With the variable unset the XDG default applies, .config below the home folder.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(CFPreferencesGetAppFileName(RegistrySerializersAppId), Home.Folder + "/.config/" + RegistrySerializersAppId + ".json");
  // A relative path is not valid in this variable and is ignored, giving the same file as when it
  // is unset.
  setenv("XDG_CONFIG_HOME", "relative/path", 1);
  EXPECT_EQ(CFPreferencesGetAppFileName(RegistrySerializersAppId), Home.Folder + "/.config/" + RegistrySerializersAppId + ".json");
  // Neither the parent folder's name nor an empty name is turned into a file; both give an empty
  // path.
  EXPECT_EQ(CFPreferencesGetAppFileName(".."), "");
  EXPECT_EQ(CFPreferencesGetAppFileName(""), "");
}

}  // namespace
