/*
 * Tests how formula ratings are read from and written to two text files named Ratings.txt, one in
 * the user's formula folder and one in the public folder. The fixture builds both folders under a
 * temporary home and points the configuration manager at them, which is how TFormulaRatings finds
 * its files. Reload fills an object from disk, GetRating weighs user rating, default and public
 * rating, and SetRating writes the user file at once.
 */
#include "general/GenFormulaRatings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

class FormulaRatings : public ::testing::Test {
protected:
  void SetUp() override {
    // The manager has to be in place before the folder calls below, which go through
    // GetConfigManager. TearDown takes it away again, so that the next test starts with its own.
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.ratings.2/"));
    // UserFile and PublicFile append the bare name, so both folders need their closing slash.
    UserFolder = Home.Folder + "/user/";
    PublicFolder = Home.Folder + "/public/";
    std::filesystem::create_directories(UserFolder);
    std::filesystem::create_directories(PublicFolder);
    GetConfigManager()->GetFolder()->SetFolder(foFormula, UserFolder);
    GetConfigManager()->GetFolder()->SetFolder(foFormulaPublic, PublicFolder);
  }
  void TearDown() override { SetConfigManager(nullptr); }

  static void Write(const std::string& FileName, const std::string& Text) {
    // Binary mode keeps the line ends in Text as given, and the temporary stream closes the file
    // at the end of the statement, before a later Reload or SetAge.
    std::ofstream(FileName, std::ios::binary) << Text;
  }
  static std::string Read(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  static void SetAge(const std::string& FileName, time_t Seconds) {
    utimbuf Times{Seconds, Seconds};
    ASSERT_EQ(utime(FileName.c_str(), &Times), 0);
  }
  std::string UserFile() const { return UserFolder + "Ratings.txt"; }
  std::string PublicFile() const { return PublicFolder + "Ratings.txt"; }

  TTempConfigHome Home;
  std::string UserFolder;
  std::string PublicFolder;
};

TEST_F(FormulaRatings, FileNamesFollowTheConfiguredFolders) {
  EXPECT_EQ(TFormulaRatings::GetRatingsFileName(foFormula), UserFile());
  EXPECT_EQ(TFormulaRatings::GetRatingsFileName(foFormulaPublic), PublicFile());
  EXPECT_EQ(TFormulaRatings::MakeKey("a.kxm", ""), "a.kxm");
  EXPECT_EQ(TFormulaRatings::MakeKey("a.kxm", "Mandel"), "a.kxm:Mandel");
}

// The user file is asked first. Without a rating there, a whole file, given by an empty Entry,
// goes to the public file and ignores the default, while an entry returns its default unless that
// is frUnrated, and only then goes to the public file. A non-empty value other than exactly R or N
// reads as average, so "a=b.kxm=R" gives key a the value "b.kxm=R" and thus frAverage.
TEST_F(FormulaRatings, Precedence) {
  struct TCase {
    const char* User;    // nullptr: no file
    const char* Public;  // nullptr: no file
    const char* File;
    const char* Entry;
    TFormulaRating Default;
    TFormulaRating Expected;
  };
  const TCase Cases[] = {
      // No files at all.
      {nullptr, nullptr, "a.kxm", "", frAverage, frUnrated},
      {nullptr, nullptr, "a.kxm", "E", frAverage, frAverage},
      {nullptr, nullptr, "a.kxm", "E", frUnrated, frUnrated},
      // The user's rating wins over everything.
      {"a.kxm=R\r\n", "a.kxm=N\r\n", "a.kxm", "", frUnrated, frRecommended},
      {"a.kxm:E=N\r\n", "a.kxm:E=R\r\n", "a.kxm", "E", frAverage, frNotRecommended},
      // A whole file falls back to the public file, whatever the default.
      {nullptr, "a.kxm=N\r\n", "a.kxm", "", frRecommended, frNotRecommended},
      // An entry reaches the public file only without a rating of its own.
      {nullptr, "a.kxm:E=R\r\n", "a.kxm", "E", frAverage, frAverage},
      {nullptr, "a.kxm:E=R\r\n", "a.kxm", "E", frUnrated, frRecommended},
      {"", "a.kxm:E=R\r\n", "a.kxm", "E", frUnrated, frRecommended},
      // An empty user value rates nothing.
      {"a.kxm=\r\n", "a.kxm=R\r\n", "a.kxm", "", frUnrated, frRecommended},
      // Keys without case, values exact, nothing trimmed.
      {"A.KXM:e=N\n", nullptr, "a.kxm", "E", frUnrated, frNotRecommended},
      {"a.kxm=r\n", nullptr, "a.kxm", "", frUnrated, frAverage},
      {"a.kxm= R\n", nullptr, "a.kxm", "", frUnrated, frAverage},
      {"a.kxm=R \n", nullptr, "a.kxm", "", frUnrated, frAverage},
      {"a.kxm =R\n", nullptr, "a.kxm", "", frUnrated, frUnrated},
      {" a.kxm=R\n", nullptr, " a.kxm", "", frUnrated, frRecommended},
      // Split at the first "=".
      {"a=b.kxm=R\n", nullptr, "a", "", frUnrated, frAverage},
      // A line without "=" rates nothing; the first line of a key counts.
      {"a.kxm\rb.kxm=N\rb.kxm=R\r", nullptr, "a.kxm", "", frUnrated, frUnrated},
      {"a.kxm\rb.kxm=N\rb.kxm=R\r", nullptr, "b.kxm", "", frUnrated, frNotRecommended},
      // The entry key holds the file's name: a file rating does not rate its entries.
      {"a.kxm=R\r\n", nullptr, "a.kxm", "E", frUnrated, frUnrated},
  };
  for (const TCase& C : Cases) {
    // Files from the case before would otherwise leak into cases that expect none; removing a
    // missing file is no error.
    std::filesystem::remove(UserFile());
    std::filesystem::remove(PublicFile());
    if (C.User != nullptr) Write(UserFile(), C.User);
    if (C.Public != nullptr) Write(PublicFile(), C.Public);
    // Each case needs a new object: the files are rewritten within moments and may have equal
    // ages, and an old object would then keep its earlier ratings.
    TFormulaRatings Ratings;
    Ratings.Reload();
    EXPECT_EQ(Ratings.GetRating(C.File, C.Entry, C.Default), C.Expected)
        << (C.User ? C.User : "(none)") << " | " << (C.Public ? C.Public : "(none)") << " | " << C.File << ":"
        << C.Entry << " default " << static_cast<int>(C.Default);
  }
}

TEST_F(FormulaRatings, MissingFilesAreEmpty) {
  TFormulaRatings Ratings;
  Ratings.Reload();
  // An age of -1 stands for a missing file, and Reload accepts it without raising.
  EXPECT_EQ(Ratings.GetUserRatings().GetFileAge(), -1);
  EXPECT_EQ(Ratings.GetUserRatings().GetRatings().GetCount(), 0);
  // A folder in the file's place counts as missing.
  std::filesystem::create_directories(UserFile());
  Ratings.Reload();
  EXPECT_EQ(Ratings.GetUserRatings().GetFileAge(), -1);
  EXPECT_EQ(Ratings.GetRating("a.kxm", "", frUnrated), frUnrated);
}

TEST_F(FormulaRatings, UnreadableFilesAreEmpty) {
  TFormulaRatings Ratings;
  Write(PublicFile(), "a.kxm=R\r\n");
  chmod(PublicFile().c_str(), 0);
  // Some users, such as root, may read a file whatever its mode, and the check below would then
  // mean nothing.
  if (std::ifstream(PublicFile()).good()) GTEST_SKIP() << "permissions are not enforced for this user";
  Ratings.Reload();
  EXPECT_EQ(Ratings.GetRating("a.kxm", "", frUnrated), frUnrated);
  chmod(PublicFile().c_str(), 0644);
}

TEST_F(FormulaRatings, ReloadReadsAFileOnlyWhenItsAgeOrNameChanged) {
  Write(UserFile(), "a.kxm=R\r\n");
  SetAge(UserFile(), 1000000000);
  TFormulaRatings Ratings;
  Ratings.Reload();
  EXPECT_EQ(Ratings.GetRating("a.kxm", "", frUnrated), frRecommended);
  EXPECT_EQ(Ratings.GetUserRatings().GetFileAge(), 1000000000);
  // Same age: not read again.
  Write(UserFile(), "a.kxm=N\r\n");
  // Writing has moved the file's time to now, so it is put back to hide the new content from
  // Reload.
  SetAge(UserFile(), 1000000000);
  Ratings.Reload();
  EXPECT_EQ(Ratings.GetRating("a.kxm", "", frUnrated), frRecommended);
  // Touched: read again.
  SetAge(UserFile(), 1000000001);
  Ratings.Reload();
  EXPECT_EQ(Ratings.GetRating("a.kxm", "", frUnrated), frNotRecommended);
  // Another folder with a file of the same age: the name differs.
  const std::string Other = Home.Folder + "/other/";
  std::filesystem::create_directories(Other);
  Write(Other + "Ratings.txt", "a.kxm=A\r\n");
  // This is the age of the file loaded last, so the changed name alone has to trigger the read.
  SetAge(Other + "Ratings.txt", 1000000001);
  GetConfigManager()->GetFolder()->SetFolder(foFormula, Other);
  Ratings.Reload();
  EXPECT_EQ(Ratings.GetRating("a.kxm", "", frUnrated), frAverage);
}

TEST_F(FormulaRatings, SetRatingWritesTheUserFile) {
  Write(UserFile(), "b.kxm=N\n");
  Write(PublicFile(), "a.kxm:E=R\r\n");
  TFormulaRatings Ratings;
  // No Reload comes first, yet the existing line for b.kxm survives, so SetRating must take in the
  // file before writing. The rewrite also turns the lone line feed into a carriage return and line
  // feed.
  Ratings.SetRating(frAverage, "a.kxm", "E");
  EXPECT_EQ(Read(UserFile()), "b.kxm=N\r\na.kxm:E=A\r\n");
  EXPECT_EQ(Ratings.GetRating("a.kxm", "E", frUnrated), frAverage);
  // The stored age is left alone, so the next Reload reads the file back.
  const int32_t Age = Ratings.GetUserRatings().GetFileAge();
  // Keys match without case, so this replaces the line a.kxm:E=A instead of adding a second, and
  // the new spelling is the one stored.
  Ratings.SetRating(frRecommended, "A.KXM", "e");
  EXPECT_EQ(Ratings.GetUserRatings().GetFileAge(), Age);
  EXPECT_EQ(Read(UserFile()), "b.kxm=N\r\nA.KXM:e=R\r\n");
  // frUnrated removes the line and the public rating shows again.
  Ratings.SetRating(frUnrated, "a.kxm", "E");
  EXPECT_EQ(Read(UserFile()), "b.kxm=N\r\n");
  EXPECT_EQ(Ratings.GetRating("a.kxm", "E", frUnrated), frRecommended);
  // Another object sees the file as written.
  TFormulaRatings Fresh;
  Fresh.Reload();
  EXPECT_EQ(Fresh.GetRating("b.kxm", "", frUnrated), frNotRecommended);
}

TEST_F(FormulaRatings, AFailedWriteKeepsTheRatingInMemory) {
  GetConfigManager()->GetFolder()->SetFolder(foFormula, Home.Folder + "/missing/");
  TFormulaRatings Ratings;
  // The rating enters the list before the write is tried, so it outlives the exception; the write
  // does not create the folder it lacks.
  EXPECT_THROW(Ratings.SetRating(frRecommended, "a.kxm", ""), EStreamError);
  EXPECT_EQ(Ratings.GetRating("a.kxm", "", frUnrated), frRecommended);
  EXPECT_FALSE(std::filesystem::exists(Home.Folder + "/missing"));
}

TEST(FormulaRatingText, Values) {
  EXPECT_EQ(FormulaRatingToText(frRecommended), "R");
  EXPECT_EQ(FormulaRatingToText(frAverage), "A");
  EXPECT_EQ(FormulaRatingToText(frNotRecommended), "N");
  EXPECT_EQ(FormulaRatingToText(frUnrated), "");
  EXPECT_EQ(GetFormulaRatings(), GetFormulaRatings());
}

}  // namespace
