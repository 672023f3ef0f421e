#include "general/OrvaneShellApi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/general/UtilsTestSupport.h"

namespace {

using namespace utils_test;

// A missing file plays nothing; paplay is not needed to tell.
TEST(OrvaneShellApi, MissingSoundsAnswerFalse) {
  EXPECT_FALSE(PlaySound("/no/such.wav", nullptr, 0));
  EXPECT_FALSE(sndPlaySound("/no/such.wav", 0));
}

// A stand-in xdg-open first on the PATH writes its arguments, one per line.
class OrvaneShellApiExecute : public testing::Test {
protected:
  void SetUp() override {
    const std::string Script = T / "xdg-open";
    WriteFile(Script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (T / "args.tmp") +
                          "\"\nmv \"" + (T / "args.tmp") + "\" \"" + (T / "args") + "\"\n");
    ::chmod(Script.c_str(), 0755);
    const char* Path = std::getenv("PATH");
    Env.Set("PATH", T.Path() + ":" + (Path != nullptr ? Path : "/usr/bin:/bin"));
  }

  // The arguments of the last run (xdg-open is not waited for).
  std::string WaitForArguments() {
    for (int I = 0; I < 500 && !Exists(T / "args"); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string Result = ReadFile(T / "args");
    ::unlink((T / "args").c_str());
    return Result;
  }

  TTempFolder T;
  TEnvironment Env;
};

TEST_F(OrvaneShellApiExecute, MissingFileGivesTwoWithoutRunning) {
  EXPECT_EQ(ShellExecute(nullptr, "open", T / "missing.txt", "", "", 1), 2);
  EXPECT_EQ(ShellExecute(nullptr, "open", "", "", "", 1), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Exists(T / "args"));
}

TEST_F(OrvaneShellApiExecute, FilesAndAddressesAreSingleArguments) {
  const std::string File = T / "a file; rm -rf x $(echo).txt";
  WriteFile(File, "x");
  EXPECT_EQ(ShellExecute(nullptr, "open", File, "--ignored", "", 1), 33);
  EXPECT_EQ(WaitForArguments(), File + "\n");

  EXPECT_EQ(ShellExecute(nullptr, "open", "https://example.org/?a=1&b=2", "", "", 1), 33);
  EXPECT_EQ(WaitForArguments(), "https://example.org/?a=1&b=2\n");
}

// Only the two web schemes skip the existence check: anything else names a
// file, and these do not exist.
TEST_F(OrvaneShellApiExecute, OtherSchemesAreFiles) {
  for (const char* Text : {"mailto:someone@example.org", "ftp://example.org/x", "file:///no/such/file"})
    EXPECT_EQ(ShellExecute(nullptr, "open", Text, "", "", 1), 2) << Text;
  EXPECT_EQ(ShellExecute(nullptr, "open", "HTTP://example.org", "", "", 1), 33);
  EXPECT_EQ(WaitForArguments(), "HTTP://example.org\n");
}

TEST_F(OrvaneShellApiExecute, LeadingDashIsNoOption) {
  WriteFile(T / "-v", "x");
  char Old[4096];
  ASSERT_NE(::getcwd(Old, sizeof Old), nullptr);
  ASSERT_EQ(::chdir(T.Path().c_str()), 0);
  const int32_t Result = ShellExecute(nullptr, "open", "-v", "", "", 1);
  EXPECT_EQ(::chdir(Old), 0);
  EXPECT_EQ(Result, 33);
  EXPECT_EQ(WaitForArguments(), "./-v\n");
}

TEST_F(OrvaneShellApiExecute, NoOpenerGivesTwo) {
  Env.Set("PATH", T / "empty");
  WriteFile(T / "f.txt", "x");
  EXPECT_EQ(ShellExecute(nullptr, "open", T / "f.txt", "", "", 1), 2);
}

}  // namespace
