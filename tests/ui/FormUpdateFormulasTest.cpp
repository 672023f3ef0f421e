/*
 * Checks how the update dialog picks a package from the date of the last update, words its
 * progress, and installs what was downloaded. The first two are tried with tables of inputs. The
 * installation tests share a fixture that points the formula folders at a temporary home, sets a
 * known last-update date and answers the message box; each one writes a temporary file, installs
 * it, then looks at the folders and the date.
 */
#include "ui/FormUpdateFormulas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/ZipTestSupport.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

// The choice, the progress texts and the installation of the update
// dialog; the window itself runs in tests/ui/gui/.

namespace {

namespace fs = std::filesystem;

TEST(UpdateFormulasChoice, ProposesThePackageByTheDaysSinceTheLastUpdate) {
  const TDateTime Now = 46000.75;
  struct TCase {
    TDateTime Last;
    const char* Status;
    TDownloadFormulasMode Mode;
  };
  // Dates count days, so the difference decides: up to 7 days proposes the weekly package, 8 to 30
  // the monthly one, 31 or more the full one. The stored dates 0 and 1 read as never updated
  // instead of as some 46000 days ago.
  const TCase Cases[] = {
      // Less than half a day reads as 0 days, plural.
      {Now - 0.4, "You have last updated your formulas 0 days ago.", dmWeekly},
      {Now - 1, "You have last updated your formulas 1 day ago.", dmWeekly},
      {Now - 7.2, "You have last updated your formulas 7 days ago.", dmWeekly},
      {Now - 8, "You have last updated your formulas 8 days ago.", dmMonthly},
      {Now - 30, "You have last updated your formulas 30 days ago.", dmMonthly},
      {Now - 31, "You have last updated your formulas 31 days ago.", dmFull},
      {0, "You have never updated your formulas before.", dmFull},
      {1, "You have never updated your formulas before.", dmFull},
      // A date in the future gives negative days: never.
      {Now + 3, "You have never updated your formulas before.", dmFull},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Last);
    const TFormulaUpdateChoice Choice = ProposeFormulaUpdate(C.Last, Now);
    EXPECT_EQ(Choice.StatusText, C.Status);
    EXPECT_EQ(Choice.Mode, C.Mode);
  }
}

TEST(UpdateFormulasChoice, RemainingTimeTexts) {
  struct TCase {
    uint32_t Elapsed;
    double Progress;
    const char* Status;
  };
  // The estimate is elapsed x (1 - progress) / progress: 4 s at 0.8 leaves 4 x 0.2 / 0.8 = 1 s.
  // From 60 s up only whole minutes are shown, so 179 s reads as 2.
  const TCase Cases[] = {
      // 179 s left reads in whole minutes.
      {179000, 0.5, "Downloading formulas (2 minutes remaining)..."},
      // 13 s rounds down to a multiple of 5; 8 s stays.
      {13000, 0.5, "Downloading formulas (10 seconds remaining)..."},
      {8000, 0.5, "Downloading formulas (8 seconds remaining)..."},
      {4000, 0.8, "Downloading formulas (1 second remaining)..."},
      {60000, 0.5, "Downloading formulas (1 minute remaining)..."},
      // No estimate in the first 3 seconds or without progress.
      {3000, 0.5, "Downloading formulas..."},
      {90000, 0, "Downloading formulas..."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Elapsed << " ms at " << C.Progress);
    EXPECT_EQ(DownloadProgressText(dsDownloading, C.Elapsed, C.Progress), C.Status);
  }
  EXPECT_EQ(DownloadProgressText(dsConnecting, 90000, 0.5), "Connecting...");
  EXPECT_EQ(RemainingTimeText(0), "0 seconds");
  EXPECT_EQ(RemainingTimeText(119), "1 minute");
}

// A configuration whose formula folders lie in a temporary home; the
// installer's report is answered with No.
class UpdateFormulasInstall : public ::testing::Test {
protected:
  UpdateFormulasInstall() {
    // The manager must be set first, as the folder and date settings below are reached through it.
    SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.updatedialog.test/", "Korvexalinth 2.0", 2,
                                                         false));
    Public = Home.Folder + "/Formulas/Public/";
    fs::create_directories(Public);
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Home.Folder + "/Formulas/");
    GetConfigManager()->GetFolder()->SetFolder(foFormulaPublic, Public);
    FFormerAlert = SetShellAlert([](const std::string&, TMsgDlgType, TMsgDlgButtons Buttons,
                                    const std::vector<std::string>&) {
      // Answers No wherever it is offered and OK otherwise, so no test waits for a user.
      return int32_t(Buttons.Contains(mbNo) ? mrNo : mrOk);
    });
    GetUIConfigManager()->GetGeneralConfig()->LastFormulaUpdate = 45000;
  }
  // The alert handler and the configuration outlive the fixture, so they are put back for later
  // tests. Home still exists while this body runs, since members are destroyed after it.
  ~UpdateFormulasInstall() override {
    SetShellAlert(FFormerAlert);
    SetConfigManager(nullptr);
  }

  std::string Temp(const std::string& Content) {
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // its path is handed on. Binary mode keeps CR LF as written.
    std::ofstream(TempFile, std::ios::binary) << Content;
    return TempFile;
  }
  static std::string Read(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  TDateTime LastUpdate() const { return GetUIConfigManager()->GetGeneralConfig()->LastFormulaUpdate; }

  // Home must stay declared before TempFile, whose initialiser uses its folder.
  TTempConfigHome Home;
  std::string Public;
  std::string TempFile = Home.Folder + "/Kxdb.tmp";

private:
  TShellAlert FFormerAlert;
};

TEST_F(UpdateFormulasInstall, SingleFileLeavesTheDateAndDeletesTheTemporary) {
  InstallDownloadedFormulas(Temp("One {\r\n}\r\n"), "One.kxm", 46000);
  EXPECT_EQ(Read(Public + "One.kxm"), "One {\r\n}\r\n");
  EXPECT_FALSE(fs::exists(TempFile));
  // The 46000 passed in is ignored for a single file.
  EXPECT_EQ(LastUpdate(), 45000);
}

TEST_F(UpdateFormulasInstall, PackageSetsTheDateAndDeletesTheTemporary) {
  InstallDownloadedFormulas(Temp(MakeZip({{"Formulas/New.kxm", "New {\r\n}\r\n"}})), "", 46000.5);
  // The entry Formulas/New.kxm lands directly in the public folder.
  EXPECT_EQ(Read(Public + "New.kxm"), "New {\r\n}\r\n");
  EXPECT_FALSE(fs::exists(TempFile));
  EXPECT_EQ(LastUpdate(), 46000.5);
}

TEST_F(UpdateFormulasInstall, AnInstallerErrorKeepsTheDate) {
  // A name that would leave the formula folder is refused.
  EXPECT_THROW(InstallDownloadedFormulas(Temp("x"), "../Escape.kxm", 46000), EDownloadFormulasError);
  EXPECT_EQ(LastUpdate(), 45000);
  // This is where ../Escape.kxm would land if it were joined to the public folder.
  EXPECT_FALSE(fs::exists(Home.Folder + "/Formulas/Escape.kxm"));
}

}  // namespace
