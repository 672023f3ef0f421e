// The program information: the server decision from the executable's name,
// the bundle's values, the version and the settings root.

#include "ui/UiProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "Cocoa/OVBase.h"
#include "general/OrvaneSystem.h"
#include "platform/corefoundation/CFString.h"
#include "platform/vcl/OrvaneUtils.h"

namespace fs = std::filesystem;

namespace {

// Only the part after the last slash counts, and it must match as a whole. "/Korvexalinth
// Server/Korvexalinth" fails because its last part is "Korvexalinth", and a trailing slash leaves
// an empty last part.
TEST(UiProgram, OnlyTheServerNameItselfStartsTheServer) {
  struct TCase {
    const char* Path;
    bool Server;
  };
  const TCase Cases[] = {
      {"Korvexalinth Server", true},
      {"/usr/lib/korvexalinth/Korvexalinth/Korvexalinth Server", true},
      {"./korvexalinth server", true},
      {"/opt/KORVEXALINTH SERVER", true},
      {"kOrVeXaLiNtH sErVeR", true},
      {"Korvexalinth Server2", false},
      {"Korvexalinth Server.bin", false},
      {" Korvexalinth Server", false},
      {"KorvexalinthServer", false},
      {"Korvexalinth  Server", false},
      {"Korvexalinth_Server", false},
      {"/Korvexalinth Server/Korvexalinth", false},
      {"/Korvexalinth Server/", false},
      {"Korvexalinth", false},
      {"", false},
      // ASCII letters only are folded.
      {"Korvexal\xc4\xb1nth Server", false},
      {"Korvexalinth\xc2\xa0Server", false},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(IsServerExecutable(Case.Path), Case.Server) << '"' << Case.Path << '"';
}

// GoogleTest keeps its own copy of the command line from its initialisation, which gives a second
// source to compare with.
TEST(UiProgram, ArgumentZeroIsTheNameTheProcessWasStartedUnder) {
  EXPECT_EQ(GetProcessArgumentZero(), testing::internal::GetArgvs().at(0));
}

// A bundle with the information file Info, made the resource module (the
// application's bundle in the program) for the test.
class UiProgramBundle : public testing::Test {
protected:
  // The saved module goes back first, so the resource module never refers to a disposed one.
  // Running this twice is harmless: the exchange leaves FModule null, and remove_all reports a
  // folder already gone through its return value and error code instead of throwing.
  void TearDown() override {
    SetResourceModule(FSaved);
    if (FModule != nullptr) OVObjectDispose(std::exchange(FModule, nullptr));
    std::error_code Ignored;
    fs::remove_all(FFolder, Ignored);
  }

  void UseBundle(const std::string& Info) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer that lives
    // through the call.
    std::string Template = (fs::temp_directory_path() / "kxprogram.XXXXXX").string();
    FFolder = mkdtemp(Template.data());
    fs::create_directories(FFolder / "Resources");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the module is made from the folder.
    std::ofstream(FFolder / "Resources" / "Info.txt") << Info;
    const CFStringHolder Path(MakeCFString(FFolder.string()));
    FModule = OVModuleCreate(Path.get());
    SetResourceModule(FModule);
  }

  // Read while the fixture is constructed, hence before UseBundle can replace the module.
  HMODULE FSaved = GetResourceModule();
  HMODULE FModule = nullptr;
  fs::path FFolder;
};

TEST_F(UiProgramBundle, FieldsComeFromTheBundleAndTheExecutablesName) {
  UseBundle("CFBundleName = Korvexalinth\nCFBundleShortVersionString = 6.05\n"
            "NSHumanReadableCopyright = Copyright (c) 2021 The Authors\n");
  const TProgramInformation Normal("/usr/bin/korvexalinth");
  EXPECT_EQ(Normal.GetProductName(), "Korvexalinth");
  EXPECT_EQ(Normal.GetCopyright(), "Copyright (c) 2021 The Authors");
  EXPECT_EQ(Normal.GetVersion().GetMajor(), 6);
  // The digits after the dot are taken one by one: "6.05" gives minor 0 and release 5, and the
  // text form joins them again as "6.05".
  EXPECT_EQ(Normal.GetVersion().GetMinor(), 0);
  EXPECT_EQ(Normal.GetVersion().GetRelease(), 5);
  EXPECT_EQ(Normal.GetFullName(), "Korvexalinth 6.05");
  EXPECT_EQ(Normal.GetBuildDate(), EncodeDate(2021, 6, 15));
  EXPECT_EQ(Normal.GetPlatformText(), "64-bit");
  EXPECT_EQ(Normal.GetSettingsKey(), "com.korvexalinth.Korvexalinth.6/");
  EXPECT_FALSE(Normal.GetIsServer());
  // The bundle is the same as above; only the path differs, so the server flag depends on the
  // executable's name alone.
  EXPECT_TRUE(TProgramInformation("/usr/lib/korvexalinth/Korvexalinth/korvexalinth server").GetIsServer());
}

// Short versions are filled up to two digits after the dot, "6.1" to "6.10" and "7" to "7.00", and
// a suffix such as " beta 2" stays in the full name. The key takes the whole major number and
// nothing else, so 6.1 and 6.99 share a root while 12.0 gets "12/".
TEST_F(UiProgramBundle, VersionsOfOneMajorNumberShareTheSettingsRoot) {
  struct TCase {
    const char* Version;
    const char* FullName;
    const char* Key;
  };
  const TCase Cases[] = {
      {"6.1", "Korvexalinth 6.10", "com.korvexalinth.Korvexalinth.6/"},
      {"6.99 beta 2", "Korvexalinth 6.99 beta 2", "com.korvexalinth.Korvexalinth.6/"},
      {"7", "Korvexalinth 7.00", "com.korvexalinth.Korvexalinth.7/"},
      {"12.0", "Korvexalinth 12.00", "com.korvexalinth.Korvexalinth.12/"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Version);
    // UseBundle overwrites FModule and FFolder without releasing them, so the previous pass's
    // bundle must go first. On the first pass there is nothing to release.
    TearDown();
    UseBundle(std::string("CFBundleName = Korvexalinth\nCFBundleShortVersionString = ") + Case.Version + "\n");
    const TProgramInformation Information("korvexalinth");
    EXPECT_EQ(Information.GetFullName(), Case.FullName);
    EXPECT_EQ(Information.GetSettingsKey(), Case.Key);
  }
}

TEST_F(UiProgramBundle, AMissingVersionIsZeroAndMissingTextsAreEmpty) {
  UseBundle("# nothing but a comment\n");
  const TProgramInformation Information("korvexalinth");
  EXPECT_EQ(Information.GetProductName(), "");
  EXPECT_EQ(Information.GetCopyright(), "");
  EXPECT_EQ(Information.GetVersion().ToText(), "0.00");
  // The full name is the product name, a space and the version, so an empty name leaves the
  // leading space.
  EXPECT_EQ(Information.GetFullName(), " 0.00");
  EXPECT_EQ(Information.GetSettingsKey(), "com.korvexalinth.Korvexalinth.0/");
}

// Unlike a missing version, which reads as zero, one that is present but not a number makes the
// constructor throw, with the text quoted in the message.
TEST_F(UiProgramBundle, AMalformedVersionEndsTheStart) {
  UseBundle("CFBundleName = Korvexalinth\nCFBundleShortVersionString = two.five\n");
  try {
    TProgramInformation Information("korvexalinth");
    // Reached only if the constructor returns, so an accepted "two.five" fails the test.
    ADD_FAILURE() << "made";
  } catch (const EProgramVersionError& E) {
    EXPECT_EQ(E.GetMessage(), "'two.five' is not a valid version number");
  }
}

}  // namespace
