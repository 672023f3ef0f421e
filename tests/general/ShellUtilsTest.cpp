/*
 * Tests how special folders are found from HOME, the XDG variables and the user-dirs.dirs file,
 * inside a temporary home folder. One kind of lookup answers a folder only if it exists and an
 * empty text otherwise, the other gives the path either way, so the tests create folders step by
 * step and compare answers. The fixture sets the environment before each test. A last test covers
 * the folder dialog.
 */
#include "general/ShellUtils.h"

#include <gtest/gtest.h>

#include "general/windowing/ShellUtilsPanels.h"
#include "tests/general/UtilsTestSupport.h"

namespace {

using namespace utils_test;

class ShellUtilsFolders : public testing::Test {
protected:
  void SetUp() override {
    Home = T / "home";
    MakeFolder(Home);
    // Only the configuration folder is made here, for the user-dirs.dirs file; the tests create
    // the others as they need them.
    MakeFolder(Home + "/.config");
    Env.Set("HOME", Home);
    // Left set, the XDG variables of whoever runs the tests would lead lookups out of the
    // temporary home.
    Env.Unset("XDG_DATA_HOME");
    Env.Unset("XDG_CONFIG_HOME");
  }
  TTempFolder T;
  TEnvironment Env;
  std::string Home;
};

TEST_F(ShellUtilsFolders, DefaultsExistOrAreEmpty) {
  // Nothing below the home folder yet: not created, so empty.
  EXPECT_EQ(GetDocumentsFolder(), "");
  EXPECT_EQ(GetSpecialFolder(sfDesktopDir), "");
  EXPECT_EQ(GetApplicationDataFolder(), "");
  // Their paths are known all the same, to be created.
  EXPECT_EQ(GetSpecialFolderPath(sfPersonal), Home + "/Documents");
  EXPECT_EQ(GetSpecialFolderPath(sfApplicationData), Home + "/.local/share");
  EXPECT_EQ(GetSpecialFolderPath(sfRecycleBin), Home + "/.local/share/Trash");
  // This one has no path at all, unlike the folders above, which are merely missing.
  EXPECT_EQ(GetSpecialFolderPath(sfTemplates), "");
  MakeFolder(Home + "/Documents");
  MakeFolder(Home + "/Desktop");
  MakeFolder(Home + "/Applications");
  MakeFolder(Home + "/.local");
  MakeFolder(Home + "/.local/share");
  MakeFolder(Home + "/.local/share/Trash");
  EXPECT_EQ(GetDocumentsFolder(), Home + "/Documents");
  EXPECT_EQ(GetSpecialFolder(sfDesktopDir), Home + "/Desktop");
  EXPECT_EQ(GetApplicationDataFolder(), Home + "/.local/share");
  EXPECT_EQ(GetApplicationsFolder(), Home + "/Applications");
  EXPECT_EQ(GetSpecialFolder(sfLibrary), Home + "/.local");
  EXPECT_EQ(GetSpecialFolder(sfRecycleBin), Home + "/.local/share/Trash");
  // These stay empty even now that the usual folders exist below the home folder.
  for (TSpecialFolder F : {sfNetHood, sfProgramGroups, sfRecent, sfSendTo, sfStartMenu, sfStartup, sfTemplates,
                           sfProgramFilesCommon, sfAllUsersDesktopDir})
    EXPECT_EQ(GetSpecialFolder(F), "") << int(F);
}

TEST_F(ShellUtilsFolders, XdgVariablesAndUserDirs) {
  MakeFolder(T / "data");
  MakeFolder(Home + "/Docs");
  MakeFolder(T / "Abs Desk");
  Env.Set("XDG_DATA_HOME", T / "data");
  WriteFile(Home + "/.config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
            "XDG_DESKTOP_DIR=\"" + (T / "Abs\\ Desk") + "\"\n"
            "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  EXPECT_EQ(GetApplicationDataFolder(), T / "data");
  EXPECT_EQ(GetDocumentsFolder(), Home + "/Docs");
  EXPECT_EQ(GetSpecialFolder(sfDesktopDir), T / "Abs Desk");

  // A relative XDG_DATA_HOME is invalid and ignored.
  Env.Set("XDG_DATA_HOME", "relative/data");
  MakeFolder(Home + "/.local");
  MakeFolder(Home + "/.local/share");
  EXPECT_EQ(GetApplicationDataFolder(), Home + "/.local/share");
}

TEST_F(ShellUtilsFolders, DamagedUserDirsFallBackToDefaults) {
  MakeFolder(Home + "/Documents");
  MakeFolder(Home + "/Desktop");
  // A relative path, an empty value, a line of stray bytes and a name without an equals sign: none
  // may replace a default or stop the lookup.
  WriteFile(Home + "/.config/user-dirs.dirs",
            std::string("XDG_DOCUMENTS_DIR=relative/path\n"
                        "XDG_DESKTOP_DIR=\"\"\n"
                        "garbage \x01\x02\xff line\n"
                        "XDG_DOCUMENTS_DIR\n"));
  EXPECT_EQ(GetDocumentsFolder(), Home + "/Documents");
  EXPECT_EQ(GetSpecialFolder(sfDesktopDir), Home + "/Desktop");
  // A folder named in the file that does not exist gives the empty text.
  WriteFile(Home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Gone/\"\n");
  EXPECT_EQ(GetDocumentsFolder(), "");
  // The entry still counts: the existing Documents folder does not step in, and the trailing slash
  // is removed.
  EXPECT_EQ(GetSpecialFolderPath(sfPersonal), Home + "/Gone");
}

TEST(ShellUtils, SelectFolderDialogAnswersCancelled) {
  // Cancelling is not reported separately: the answer is the start folder passed in.
  EXPECT_EQ(SelectFolderDialog(nullptr, "Choose", "/start/here"), "/start/here");
}

}  // namespace
