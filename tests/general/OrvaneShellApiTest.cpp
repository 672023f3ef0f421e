#include "general/OrvaneShellApi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/general/UtilsTestSupport.h"

namespace {

using namespace utils_test;

// A missing file plays nothing; paplay is not needed to tell.
TEST(OrvaneShellApi, MissingSoundsAnswerFalse) {
  EXPECT_FALSE(PlaySound("/no/such.wav", nullptr, 0));
  EXPECT_FALSE(sndPlaySound("/no/such.wav", 0));
}

// The desktop's associations are empty folders here (the user's and the
// system's desktop entries and mimeapps.list): no program is set to open
// anything, so nothing that is handed over starts a program. The answers
// are the return codes; what follows a hand-over (the failure told) is the
// framework's (tests/Cocoa/OVServicesTest). GLib reads those folders once
// per process: the calls run in a process of their own (a death test's,
// started afresh), which answers through its exit status.
class OrvaneShellApiExecute : public testing::Test {
protected:
  void SetUp() override {
    for (const char* Name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
      ::mkdir((T / Name).c_str(), 0700);
      Env.Set(Name, T / Name);
    }
  }

  TTempFolder T;
  TEnvironment Env;
};

// The child's part: the return code of each text, the mismatches on the
// error output.
[[noreturn]] void ShellExecuteAnswers(const std::string& Folder) {
  const std::string File = Folder + "/a file; rm -rf x $(echo).txt";
  WriteFile(File, "x");
  WriteFile(Folder + "/-v", "x");
  const struct {
    std::string Text;
    int32_t Answer;
  } Cases[] = {
      {Folder + "/missing.txt", 2},
      {"", 2},
      {File, 33},
      {"https://example.org/?a=1&b=2", 33},
      {"HTTP://example.org", 33},
      // Only the two web schemes skip the existence check: anything else
      // names a file, and these do not exist.
      {"mailto:someone@example.org", 2},
      {"ftp://example.org/x", 2},
      {"file:///no/such/file", 2},
      // A name that begins with "-" is a file (of the working folder).
      {"-v", 33},
  };
  std::string Wrong;
  if (::chdir(Folder.c_str()) != 0) Wrong += "no working folder\n";
  for (const auto& Case : Cases) {
    const int32_t Answer = ShellExecute(nullptr, "open", Case.Text, "--ignored", "", 1);
    if (Answer != Case.Answer)
      Wrong += "\"" + Case.Text + "\": " + std::to_string(Answer) + ", not " + std::to_string(Case.Answer) + "\n";
  }
  std::fputs(Wrong.c_str(), stderr);
  std::fflush(stderr);
  ::_exit(Wrong.empty() ? 0 : 1);
}

TEST_F(OrvaneShellApiExecute, ExistingFilesAndWebAddressesAreHandedOverWithoutAProgramForThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ShellExecuteAnswers(T.Path()), testing::ExitedWithCode(0), "");
}

}  // namespace
