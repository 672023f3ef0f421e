/*
 * Tests the formula installer against a real folder tree under a temporary home, with the alert
 * box replaced by a recorder. A test builds a zip package or a plain download, runs
 * TFormulaInstaller on it, then compares the files on disk, the counters, the log and the recorded
 * questions. File times decide whether the installer asks, so tests set them relative to the time
 * stored in the zip entry. The last test needs no folders: it checks how a mode selects its
 * address from the text of the formula index.
 */
#include "ui/UiUpdateFormulas.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ZipTestSupport.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Creates missing parent folders and overwrites an existing file. The unnamed stream closes at the
// end of its statement, so a SetTime call that follows is not undone by a late write.
void WriteFile(const std::string& Name, const std::string& Text) {
  fs::create_directories(fs::path(Name).parent_path());
  std::ofstream(Name, std::ios::binary) << Text;
}

// Seconds since 1970 of a local DOS time.
time_t LocalTime(uint16_t DosDate, uint16_t DosTime) {
  // The date packs years since 1980, month and day into 7, 4 and 5 bits; the time packs hours,
  // minutes and two-second steps into 5, 6 and 5. Date 22561 is 44 * 512 + 1 * 32 + 1, which gives
  // tm_year 124, tm_mon 0 and tm_mday 1: 1 January 2024.
  struct tm T {};
  T.tm_year = 80 + (DosDate >> 9);
  T.tm_mon = ((DosDate >> 5) & 15) - 1;
  T.tm_mday = DosDate & 31;
  T.tm_hour = DosTime >> 11;
  T.tm_min = (DosTime >> 5) & 63;
  T.tm_sec = (DosTime & 31) * 2;
  // Lets mktime work out whether daylight saving applies on that date; a fixed 0 would shift
  // summer times by an hour.
  T.tm_isdst = -1;
  return mktime(&T);
}

void SetTime(const std::string& Name, time_t Time) {
  struct utimbuf Times {Time, Time};
  ASSERT_EQ(utime(Name.c_str(), &Times), 0) << Name;
}

// The formula folder "Formulas/" with the public folder "Formulas/Public/"
// under a temporary home, and an answerer that records every question.
class FormulaInstaller : public ::testing::Test {
protected:
  // Home is a member, so its folder already exists when this body runs. The configuration manager
  // has to be set before its folder object can be pointed at the two formula folders.
  FormulaInstaller() {
    SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.update.test/", "Korvexalinth 2.0", 2, false));
    Formulas = Home.Folder + "/Formulas/";
    Public = Formulas + "Public/";
    fs::create_directories(Public);
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Formulas);
    GetConfigManager()->GetFolder()->SetFolder(foFormulaPublic, Public);
    FFormerAlert = SetShellAlert([this](const std::string& Msg, TMsgDlgType, TMsgDlgButtons Buttons,
                                        const std::vector<std::string>&) {
      Questions.push_back(Msg);
      // Yes To All marks the question about a newer local file. It takes the next prepared answer,
      // and No once the list is empty, so an unexpected extra question leaves the local file
      // alone.
      if (Buttons.Contains(mbYesToAll)) {
        if (Answers.empty()) return int32_t(mrNo);
        const int32_t A = Answers.front();
        Answers.erase(Answers.begin());
        return A;
      }
      // Other questions that offer No get No, which declines the offer to show the log; plain
      // messages get OK.
      return int32_t(Buttons.Contains(mbNo) ? mrNo : mrOk);
    });
  }
  ~FormulaInstaller() override {
    SetShellAlert(FFormerAlert);
    SetConfigManager(nullptr);
  }

  // Writes the zip under one fixed name, so a second package in the same test replaces the first.
  std::string Package(const std::vector<TTestZipEntry>& Entries) {
    const std::string Name = Home.Folder + "/Kxdb.tmp";
    WriteFile(Name, MakeZip(Entries));
    return Name;
  }

  TTempConfigHome Home;
  std::string Formulas, Public;
  std::vector<std::string> Questions;
  std::vector<int32_t> Answers;

private:
  TShellAlert FFormerAlert;
};

TEST_F(FormulaInstaller, AddsReplacesAndHoldsBackPrivateFiles) {
  WriteFile(Public + "Sub/Old.kxm", "old");
  WriteFile(Formulas + "Mine/Private.kxm", "mine");
  WriteFile(Formulas + "Ratings.txt", "user=R");
  WriteFile(Public + "Ratings.txt", "old=A");
  TTestZipEntry Old("Formulas/Old.kxm", "new old");
  TTestZipEntry Ratings("Ratings.txt", "new=N");
  // One hour older than the package entry, so the file is replaced without a question and the
  // summary remains the single recorded message.
  SetTime(Public + "Sub/Old.kxm", LocalTime(Old.DosDate, Old.DosTime) - 3600);
  SetTime(Public + "Ratings.txt", LocalTime(Old.DosDate, Old.DosTime) - 3600);
  TFormulaInstaller Installer;
  Installer.InstallPackage(Package({Old, {"folder/", ""}, {"..", "x"}, {"New.KXM", "new"},
                                    {"private.kxm", "theirs"}, Ratings}));
  // Six entries give four counted results. The directory entry and ".." count nowhere; private.kxm
  // is skipped because Private.kxm, in another case, lies outside the public folder.
  EXPECT_EQ(Installer.GetAdded(), 1);
  EXPECT_EQ(Installer.GetReplaced(), 2);
  EXPECT_EQ(Installer.GetSkipped(), 1);
  // The entry's own folder "Formulas/" is dropped: the file is found by name and replaced where it
  // already lies, in Sub.
  EXPECT_EQ(ReadFile(Public + "Sub/Old.kxm"), "new old");
  EXPECT_EQ(ReadFile(Public + "New.KXM"), "new");
  EXPECT_EQ(ReadFile(Formulas + "Mine/Private.kxm"), "mine");
  EXPECT_FALSE(fs::exists(Public + "private.kxm"));
  // Ratings.txt is exempt from the hold-back rule: a file of that name in the formula folder
  // neither blocks the public one nor is changed by it.
  EXPECT_EQ(ReadFile(Public + "Ratings.txt"), "new=N");
  EXPECT_EQ(ReadFile(Formulas + "Ratings.txt"), "user=R");
  EXPECT_FALSE(fs::exists(Home.Folder + "/x"));
  struct stat Info {};
  stat((Public + "New.KXM").c_str(), &Info);
  // An installed file takes the time of its package entry. Later updates compare against that
  // time, so the moment of installation must not show up here.
  EXPECT_EQ(Info.st_mtime, LocalTime(Old.DosDate, Old.DosTime));

  const std::string Log = ReadFile(Installer.GetLogName());
  EXPECT_EQ(Log.substr(0, 24), "; Formula update log on ");
  // Lines follow the order of the package and give bare names, without Sub. The text before them
  // ends in a date, so the check above stops after its 24 fixed characters.
  EXPECT_NE(Log.find("\r\n\r\nOld.kxm [replaced]\r\nNew.KXM [added]\r\nRatings.txt [replaced]\r\n\r\n"
                     "; Files not updated because they are already installed, but not in the public formula "
                     "folder:\r\nprivate.kxm\r\n"),
            std::string::npos)
      << Log;
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0],
            "Your formulas have been updated successfully.\r\rReplaced: 2 files\rAdded: 1 files\r"
            "Skipped: 1 files\r\rWould you like to see a detailed log file?");
}

TEST_F(FormulaInstaller, NewerLocalFilesAskUntilAnAnswerForAll) {
  std::vector<TTestZipEntry> Entries;
  for (const char* Name : {"a.kxm", "b.kxm", "c.kxm", "d.kxm"}) {
    Entries.emplace_back(Name, std::string("package ") + Name);
    WriteFile(Public + Name, "local");
    // A minute newer than the entry, well above the two-second step of DOS times, so rounding
    // cannot turn it into a tie.
    SetTime(Public + Name, LocalTime(Entries.back().DosDate, Entries.back().DosTime) + 60);
  }
  // Same time as the package: replaced without a question.
  Entries.emplace_back("same.kxm", "package same");
  WriteFile(Public + "same.kxm", "local");
  SetTime(Public + "same.kxm", LocalTime(Entries.back().DosDate, Entries.back().DosTime));

  // Answers are used up in the order a, b, c, d. In the first case a is replaced, b kept, and Yes
  // To All at c also covers d: three questions, with b left local. In the second, No To All at b
  // keeps c and d as well.
  const struct {
    std::vector<int32_t> Answers;
    size_t Asked;
    const char* Kept;
  } Cases[] = {
      {{mrYes, mrNo, mrYesToAll}, 3, "b"},
      {{mrNo, mrNoToAll}, 2, "abcd"},
      {{mrYesToAll}, 1, ""},
  };
  for (const auto& Case : Cases) {
    // The previous case may have replaced these files and changed their times, so both are
    // restored before the next run.
    for (const TTestZipEntry& E : Entries) {
      WriteFile(Public + E.Name, "local");
      SetTime(Public + E.Name, LocalTime(E.DosDate, E.DosTime) + (E.Name == "same.kxm" ? 0 : 60));
    }
    Questions.clear();
    Answers = Case.Answers;
    TFormulaInstaller Installer;
    Installer.InstallPackage(Package(Entries));
    // The extra one is the closing summary.
    EXPECT_EQ(Questions.size(), Case.Asked + 1);
    for (const char* Name : {"a", "b", "c", "d"})
      EXPECT_EQ(ReadFile(Public + Name + ".kxm"),
                std::string(Case.Kept).find(Name) != std::string::npos ? "local" : std::string("package ") + Name + ".kxm")
          << Name;
    // Holds even after No To All, since that answer concerns newer files and this one has the same
    // time as its entry.
    EXPECT_EQ(ReadFile(Public + "same.kxm"), "package same");
  }
  const std::string Q = Questions.empty() ? "" : Questions[0];
  EXPECT_EQ(Q.substr(0, 137),
            "A formula file on your computer is newer than the corresponding file\rfrom the online formula library."
            "\r\rDo you want to replace your file\r\r");
  // Questions still holds the last case, whose first question is about a.kxm. "local" has 5 bytes
  // and "package a.kxm" has 13.
  EXPECT_NE(Q.find("\r5 bytes\r"), std::string::npos) << Q;
  EXPECT_NE(Q.find("\r\rwith this file from the online formula library?\r\ra.kxm\r13 bytes\r"), std::string::npos) << Q;
}

TEST_F(FormulaInstaller, DamagedEntryKeepsTheOldFile) {
  WriteFile(Public + "Keep.kxm", "the user's copy");
  TTestZipEntry Bad("Keep.kxm", std::string(5000, 'k'));
  // A checksum that does not fit the data, so the fault can show only after the entry has been
  // unpacked.
  Bad.Crc = 1;
  SetTime(Public + "Keep.kxm", LocalTime(Bad.DosDate, Bad.DosTime) - 3600);
  TFormulaInstaller Installer;
  EXPECT_THROW(Installer.InstallPackage(Package({Bad})), EZipError);
  EXPECT_EQ(ReadFile(Public + "Keep.kxm"), "the user's copy");
  // No partly written or temporary file may stay behind; besides the old file, the log is the one
  // thing allowed.
  for (const auto& Entry : fs::directory_iterator(Public))
    EXPECT_TRUE(Entry.path().filename() == "Keep.kxm" || Entry.path().filename() == "Formula Update Log.txt")
        << Entry.path();
}

TEST_F(FormulaInstaller, LinkedFolderIsNotEntered) {
  fs::create_directories(Formulas + "Loop");
  // Up leads back to the formula folder itself, so a search that followed links would go round in
  // circles through Loop.
  fs::create_directory_symlink(Formulas, Formulas + "Loop/Up");
  WriteFile(Formulas + "Loop/Mine.kxm", "mine");
  TFormulaInstaller Installer;
  Installer.InstallPackage(Package({{"Mine.kxm", "theirs"}}));
  EXPECT_EQ(Installer.GetSkipped(), 1);
}

TEST_F(FormulaInstaller, InstallSingleCopiesIntoPlaceOrWarns) {
  WriteFile(Public + "Sub/One.kxm", "old");
  WriteFile(Formulas + "Private.kxm", "mine");
  const std::string Download = Home.Folder + "/Kxdb.tmp";
  WriteFile(Download, "downloaded");
  TFormulaInstaller Installer;
  // The same download serves three calls, so installing has to leave it in place. A known name is
  // replaced in its subfolder, a new one goes to the top of the public folder, and one found
  // outside the public folder is left alone with a warning.
  Installer.InstallSingle(Download, "One.kxm");
  Installer.InstallSingle(Download, "Fresh.kxm");
  Installer.InstallSingle(Download, "Private.kxm");
  EXPECT_EQ(ReadFile(Public + "Sub/One.kxm"), "downloaded");
  EXPECT_EQ(ReadFile(Public + "Fresh.kxm"), "downloaded");
  EXPECT_EQ(ReadFile(Formulas + "Private.kxm"), "mine");
  ASSERT_EQ(Questions.size(), 3u);
  EXPECT_EQ(Questions[0], "The file 'One.kxm' has been installed successfully.");
  EXPECT_EQ(Questions[2],
            "The file 'Private.kxm' could not be updated because it is\r"
            "already installed, but not in the public formula folder.");
  // Names with a separator, a control character or nothing usable are refused by exception. Joined
  // to the public folder, the first would land in the formula folder above it, which is checked
  // below.
  for (const char* Bad : {"../Escape.kxm", "", "..", "a\\b", "tab\tname"})
    EXPECT_THROW(Installer.InstallSingle(Download, Bad), EDownloadFormulasError) << Bad;
  EXPECT_FALSE(fs::exists(Formulas + "Escape.kxm"));
}

TEST(FormulaIndex, PicksTheModesLine) {
  // Mixes CR, LF and CRLF with blank lines and indentation: blank lines do not count, the rest are
  // trimmed and taken by position, and a fifth is ignored. Both %s and %S become the
  // percent-encoded file name, while %% stays as it is.
  const std::string Index =
      "\r\n  https://h/full.zip  \r\rhttps://h/month.zip\n\n\thttps://h/week.zip\r\nhttps://h/f/%s?n=%S&p=%%x\n"
      "https://h/ignored\n";
  EXPECT_EQ(ParseFormulaIndex(Index, dmFull, ""), "https://h/full.zip");
  EXPECT_EQ(ParseFormulaIndex(Index, dmMonthly, ""), "https://h/month.zip");
  EXPECT_EQ(ParseFormulaIndex(Index, dmWeekly, ""), "https://h/week.zip");
  EXPECT_EQ(ParseFormulaIndex(Index, dmSingleFile, "My File.kxm"),
            "https://h/f/My%20File.kxm?n=My%20File.kxm&p=%%x");
  // The first text has three addresses once blank lines are dropped, and is refused although full
  // mode needs just the first. The second has four, but the one wanted is not https.
  for (const std::string& Bad : {std::string("https://a\nhttps://b\n\n  \nhttps://c\n"),
                                 std::string("http://a\nhttps://b\nhttps://c\nhttps://d\n")})
    try {
      ParseFormulaIndex(Bad, dmFull, "");
      ADD_FAILURE() << Bad;
    } catch (const EDownloadFormulasError& E) {
      EXPECT_EQ(E.GetMessage(), "Formula database URL not found");
    }
}

}  // namespace
