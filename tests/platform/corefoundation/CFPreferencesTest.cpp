#include "platform/corefoundation/CFPreferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/SettingsTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* CFPreferencesTestAppId = "com.korvexalinth.preferences.1";

// The damage reports a test receives; the hook before it comes back after it.
class CFPreferencesDamage : public ::testing::Test {
protected:
  void SetUp() override {
    FSavedHook = CFPreferencesSetDamageHook(&Record);
    // Whatever waited for a hook before is not this test's.
    Reports().clear();
  }
  void TearDown() override {
    CFPreferencesSetDamageHook(FSavedHook);
    Reports().clear();
  }

  static std::vector<TCFPreferencesDamage>& Reports() {
    static std::vector<TCFPreferencesDamage> List;
    return List;
  }
  static void Record(const TCFPreferencesDamage& Damage) { Reports().push_back(Damage); }

  std::string FileName() const { return Home.FileName(CFPreferencesTestAppId); }
  void WriteBytes(const std::string& Bytes) const {
    fs::create_directories(Home.Folder + "/config");
    std::ofstream(FileName(), std::ios::binary) << Bytes;
  }
  static std::string ReadBytes(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }

  // The domain's value "General" as a number; -1 when there is none.
  static int64_t General() {
    const CFStringHolder Id(CFStringCreateWithText(CFPreferencesTestAppId));
    const CFStringHolder Key(CFStringCreateWithText("General"));
    CFHolder<__CFType> Value(CFPreferencesCopyAppValue(Key.get(), Id.get()));
    const CFNumberRef Number = AsCFNumber(Value.get());
    return Number != nullptr ? CFNumberGetSInt64Value(Number) : -1;
  }
  // Lets the store forget the domain (it holds no changes), so that the next
  // access reads the file again.
  static void Forget() {
    const CFStringHolder Id(CFStringCreateWithText(CFPreferencesTestAppId));
    EXPECT_TRUE(CFPreferencesAppSynchronize(Id.get()));
  }
  static bool SetGeneralAndSave(int32_t Value) {
    const CFStringHolder Id(CFStringCreateWithText(CFPreferencesTestAppId));
    const CFStringHolder Key(CFStringCreateWithText("General"));
    const CFNumberHolder Number(CFNumberCreateWithSInt32(Value));
    CFPreferencesSetAppValue(Key.get(), Number.get(), Id.get());
    return CFPreferencesAppSynchronize(Id.get());
  }

  TTempConfigHome Home;
  TCFPreferencesDamageHook FSavedHook = nullptr;
};

// Every kind of file that holds no settings: kept aside under a name that
// says so before anything reads the domain as empty, reported once with the
// reason, never written over; the defaults are used and the next save makes
// a new file beside the kept one.
TEST_F(CFPreferencesDamage, ADamagedFileIsKeptAsideReportedOnceAndNotOverwritten) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  };
  const TCase Cases[] = {
      {"truncated", R"({"General": 7, "Render": {"Queue": )", "it is not a settings file (its text is no JSON)"},
      {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18),
       "it is not a settings file (its text is no JSON)"},
      {"list at the root", "[1, 2, 3]\n", "it is not a settings file (its JSON text holds no object)"},
      {"string at the root", "\"General\"", "it is not a settings file (its JSON text holds no object)"},
      {"empty", "", "it is empty"},
      {"only blanks", " \n\t\n", "it is empty"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Reports().clear();
    fs::remove_all(Home.Folder + "/config");
    WriteBytes(C.Bytes);

    EXPECT_EQ(General(), -1);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].FileName, FileName());
    EXPECT_EQ(Reports()[0].Reason, C.Reason);
    EXPECT_EQ(Reports()[0].KeptAs, FileName() + ".damaged");
    // Kept before anything could write the domain: the old name is free and
    // the copy holds every byte.
    EXPECT_FALSE(fs::exists(FileName()));
    EXPECT_EQ(ReadBytes(FileName() + ".damaged"), C.Bytes);

    EXPECT_TRUE(SetGeneralAndSave(5));
    EXPECT_EQ(Home.ReadJson(CFPreferencesTestAppId)["General"], 5);
    EXPECT_EQ(ReadBytes(FileName() + ".damaged"), C.Bytes);
    // Read again (the save let the domain go): sound now, nothing more told.
    EXPECT_EQ(General(), 5);
    EXPECT_EQ(Reports().size(), 1u);
    Forget();
  }
}

// Not a plain file under the settings' name: a folder, a pipe (which must
// not make the reading wait).
TEST_F(CFPreferencesDamage, AFolderOrAPipeInPlaceOfTheFileIsKeptAside) {
  struct TCase {
    const char* Name;
    void (*Make)(const std::string& FileName);
  };
  const TCase Cases[] = {
      {"folder", [](const std::string& Name) { fs::create_directories(Name + "/inside"); }},
      {"pipe", [](const std::string& Name) { ASSERT_EQ(mkfifo(Name.c_str(), 0600), 0); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Reports().clear();
    fs::remove_all(Home.Folder + "/config");
    fs::create_directories(Home.Folder + "/config");
    C.Make(FileName());
    EXPECT_EQ(General(), -1);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Reason, "it is not a file");
    EXPECT_EQ(Reports()[0].KeptAs, FileName() + ".damaged");
    EXPECT_TRUE(fs::exists(fs::symlink_status(FileName() + ".damaged")));
    EXPECT_TRUE(SetGeneralAndSave(3));
    EXPECT_EQ(Home.ReadJson(CFPreferencesTestAppId)["General"], 3);
  }
}

// An earlier kept file stays: the next damage takes the next free name.
TEST_F(CFPreferencesDamage, AnEarlierKeptFileIsNeverReplaced) {
  WriteBytes("{");
  EXPECT_EQ(General(), -1);
  EXPECT_TRUE(SetGeneralAndSave(1));
  WriteBytes("[]");
  EXPECT_EQ(General(), -1);
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[1].KeptAs, FileName() + ".damaged-2");
  EXPECT_EQ(ReadBytes(FileName() + ".damaged"), "{");
  EXPECT_EQ(ReadBytes(FileName() + ".damaged-2"), "[]");
}

// When the damaged file cannot be kept aside (every name taken here), the
// settings live in memory only: saving fails and the file stays as it was.
TEST_F(CFPreferencesDamage, AFileThatCannotBeKeptIsNeverWrittenOver) {
  WriteBytes("not settings");
  std::ofstream(FileName() + ".damaged") << "older";
  for (int Number = 2; Number <= 100; ++Number)
    std::ofstream(FileName() + ".damaged-" + std::to_string(Number)) << "older";
  EXPECT_EQ(General(), -1);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].KeptAs, "");
  EXPECT_FALSE(SetGeneralAndSave(9));
  EXPECT_EQ(ReadBytes(FileName()), "not settings");
  // The process goes on with what it set, and says nothing twice.
  EXPECT_EQ(General(), 9);
  EXPECT_EQ(Reports().size(), 1u);
}

// Damage found before a hook was installed waits for the next one.
TEST_F(CFPreferencesDamage, DamageFoundWithoutAHookGoesToTheNextOne) {
  const TCFPreferencesDamageHook Ours = CFPreferencesSetDamageHook(nullptr);
  WriteBytes("{{");
  EXPECT_EQ(General(), -1);
  EXPECT_TRUE(Reports().empty());
  CFPreferencesSetDamageHook(Ours);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].FileName, FileName());
}

// Sound files with values of other kinds, and a missing file, are no damage.
TEST_F(CFPreferencesDamage, MissingFilesAndValuesOfOtherKindsAreNoDamage) {
  EXPECT_EQ(General(), -1);
  EXPECT_TRUE(SetGeneralAndSave(2));
  for (const char* Text : {R"({"General": 1.5, "L": [1], "T": true})", R"({"General": 4294967296})", "{}"}) {
    SCOPED_TRACE(Text);
    WriteBytes(Text);
    EXPECT_EQ(General(), -1);
    EXPECT_TRUE(fs::exists(FileName()));
    Forget();
  }
  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(fs::exists(FileName() + ".damaged"));
}

}  // namespace
