/*
 * Runs folder enumeration and log writing against the real file system and checks the results by
 * reading entries and files back. The fixture gives each of its tests a fresh temporary folder and
 * removes it afterwards, so tests share no files; the root folder test goes without it, as it only
 * reads what the machine has. Log tests read the file while the log object is still alive, so a
 * line must have reached the file when Add returns. Clock times and thread numbers differ from run
 * to run, so those lines are compared through a small recursive pattern matcher, other output byte
 * for byte.
 */
#include "general/CommonClassesFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/rtl/Classes.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char Template[] = "/tmp/kx_files_XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    FDir = Template;
  }
  void TearDown() override { fs::remove_all(FDir); }

  static std::string ReadText(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }

  std::string FDir;
};

// Matches Text against Pattern: "9" a digit, "?" an optional digit, "X" an
// upper-case hexadecimal digit, "*" any run of characters; the rest literal.
bool Matches(std::string_view Pattern, std::string_view Text) {
  // The pattern has to use up the whole text, so a match is anchored at both ends.
  if (Pattern.empty()) return Text.empty();
  const char P = Pattern[0];
  const auto Rest = Pattern.substr(1);
  const bool Digit = !Text.empty() && Text[0] >= '0' && Text[0] <= '9';
  switch (P) {
    case '*':
      for (size_t I = 0; I <= Text.size(); ++I)
        if (Matches(Rest, Text.substr(I))) return true;
      return false;
    case '?':
      // Taking the digit is tried first, then skipping. With "?9:" against "7:", "?" takes the 7,
      // "9" fails on the colon, and the second attempt leaves the 7 to "9".
      return (Digit && Matches(Rest, Text.substr(1))) || Matches(Rest, Text);
    case '9':
      return Digit && Matches(Rest, Text.substr(1));
    case 'X':
      return !Text.empty() && (Digit || (Text[0] >= 'A' && Text[0] <= 'F')) && Matches(Rest, Text.substr(1));
    default:
      return !Text.empty() && Text[0] == P && Matches(Rest, Text.substr(1));
  }
}

TEST_F(FilesTest, EnumeratorOnEmptyAndMissingFolders) {
  // The first folder exists but holds no match, the second does not exist. Both must look the same
  // to the caller: no exception, and neutral values from the getters.
  for (const std::string& Mask : {FDir + "/*.txt", FDir + "/missing/*"}) {
    TFileEnumerator E(Mask, faAnyFile);
    EXPECT_FALSE(E.Next()) << Mask;
    EXPECT_EQ(E.GetName(), "");
    EXPECT_EQ(E.GetAttributes(), 0);
    EXPECT_EQ(E.GetSize(), 0);
    EXPECT_EQ(E.GetTime(), 0);
    EXPECT_FALSE(E.IsFile());
    EXPECT_FALSE(E.IsSubFolder());
    EXPECT_TRUE(E.GetExtendedAttributes().Empty());
    EXPECT_FALSE(E.Next());
  }
}

TEST_F(FilesTest, EnumeratorKindsOfEntries) {
  std::ofstream(FDir + "/file.txt") << "hello";
  fs::create_directory(FDir + "/sub");
  fs::create_symlink(FDir + "/file.txt", FDir + "/link");
  fs::create_directory_symlink(FDir + "/sub", FDir + "/sublink");
  std::ofstream(FDir + "/.hidden") << "h";

  // Copies of the getters' answers, because the enumerator describes just its current entry and
  // moves on with Next.
  struct TSeen {
    bool IsFile, IsSubFolder;
    int32_t Size;
  };
  std::map<std::string, TSeen> Seen;
  TFileEnumerator E(FDir + "/*", faAnyFile);
  while (E.Next()) {
    EXPECT_EQ(E.GetPath(), FDir + "/" + E.GetName());
    // emplace reports false for a name already in the map, so an entry delivered twice fails here.
    EXPECT_TRUE(Seen.emplace(E.GetName(), TSeen{E.IsFile(), E.IsSubFolder(), E.GetSize()}).second) << E.GetName();
  }
  EXPECT_FALSE(E.Next());
  EXPECT_EQ(E.GetName(), "");

  // Each pair is IsFile, IsSubFolder. A link to a folder counts as a subfolder, but a link to a
  // file is neither, and so are "." and "..".
  const std::map<std::string, std::pair<bool, bool>> Expected = {
      {".", {false, false}},     {"..", {false, false}},        {"file.txt", {true, false}},
      {"sub", {false, true}},    {"link", {false, false}},      {"sublink", {false, true}},
      {".hidden", {true, false}},
  };
  // Equal sizes together with every expected name being found mean that no unexpected entry was
  // delivered.
  ASSERT_EQ(Seen.size(), Expected.size());
  for (const auto& [Name, Kind] : Expected) {
    ASSERT_TRUE(Seen.count(Name)) << Name;
    EXPECT_EQ(Seen[Name].IsFile, Kind.first) << Name;
    EXPECT_EQ(Seen[Name].IsSubFolder, Kind.second) << Name;
  }
  EXPECT_EQ(Seen["file.txt"].Size, 5);

  // Without faHidden and faDirectory in the request those entries are left out.
  std::set<std::string> Plain;
  TFileEnumerator Files(FDir + "/*", faReadOnly | faArchive);
  while (Files.Next()) Plain.insert(Files.GetName());
  // The link to the file is absent as well, although its own name does not start with a dot and it
  // is no folder.
  EXPECT_EQ(Plain, (std::set<std::string>{"file.txt"}));
}

TEST_F(FilesTest, EnumeratorMaskAndFirstEntry) {
  for (const char* Name : {"a.txt", "b.txt", "c.dat"}) std::ofstream(FDir + "/" + Name) << Name;
  TFileEnumerator E(FDir + "/*.txt", faAnyFile);
  // The entry found at creation is handed out by the first Next, not skipped.
  std::set<std::string> Names;
  while (E.Next()) Names.insert(E.GetName());
  EXPECT_EQ(Names, (std::set<std::string>{"a.txt", "b.txt"}));
  // With the enumeration run to its end, the record handed out must no longer carry a search
  // handle.
  TSearchRec Rec;
  E.GetSearchRec(Rec);
  EXPECT_EQ(Rec.FindHandle, nullptr);
}

TEST_F(FilesTest, EnumeratorSizeIsTheLowThirtyTwoBitsSigned) {
  const std::string Name = FDir + "/big";
  const int Handle = ::open(Name.c_str(), O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(Handle, 0);
  // ftruncate sets the length without writing data, so where sparse files are supported the 5 GB
  // take up hardly any disk space.
  const bool Sparse = ::ftruncate(Handle, 5000000000LL) == 0;
  ::close(Handle);
  if (!Sparse) GTEST_SKIP() << "no large sparse files here";
  TFileEnumerator E(Name, faAnyFile);
  ASSERT_TRUE(E.Next());
  // 5000000000 - 4294967296 = 705032704, which still fits a positive int32_t. The search record
  // below has the full size.
  EXPECT_EQ(E.GetSize(), static_cast<int32_t>(5000000000LL - 4294967296LL));
  TSearchRec Rec;
  E.GetSearchRec(Rec);
  EXPECT_EQ(Rec.Size, 5000000000LL);
}

TEST(FileEnumerator, RootSystemFoldersAreInvisible) {
  TFileEnumerator E("/*", faAnyFile);
  while (E.Next()) {
    const std::string Name = E.GetName();
    const bool Hidden = E.GetExtendedAttributes().Contains(faInvisible);
    // Names the machine lacks never come up in the loop and so go unchecked, which lets the test
    // run on differing systems.
    if (Name == "dev" || Name == "etc" || Name == "home" || Name == "tmp" || Name == "var" || Name == "net") {
      EXPECT_TRUE(Hidden) << Name;
    } else if (Name == "usr" || Name == "bin") {
      EXPECT_FALSE(Hidden) << Name;
    }
  }
}

TEST_F(FilesTest, LogLineWithPreciseTimeAndThread) {
  TLogFile Log(FDir + "/run.log");
  Log.SetTimeFormat(lfTimePrecise);
  Log.SetShowThread(true);
  Log.Add("first");
  Log.AddFmt("n=%d", {42});
  const std::string Text = ReadText(FDir + "/run.log");
  // The leading "?" allows for hours of one or two digits, as in 7:05:09.123 and 17:05:09.123. The
  // thread number is always 16 digits wide.
  const std::string Line = "?9:99:99.999: Thread XXXXXXXXXXXXXXXX: ";
  std::vector<std::string> Lines;
  // Each piece keeps its line feed so that the full "\r\n" ending can be compared. Text left
  // without a line feed at the end fails the assertion.
  for (size_t Start = 0; Start < Text.size();) {
    const size_t End = Text.find('\n', Start);
    ASSERT_NE(End, std::string::npos);
    Lines.push_back(Text.substr(Start, End + 1 - Start));
    Start = End + 1;
  }
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_TRUE(Matches(Line + "first\r\n", Lines[0])) << Lines[0];
  EXPECT_TRUE(Matches(Line + "n=42\r\n", Lines[1])) << Lines[1];
}

TEST_F(FilesTest, LogLineForms) {
  const std::string Name = FDir + "/forms.log";
  TLogFile Log(Name);
  Log.Add("plain");
  Log.SetTimeFormat(lfTimeAndDate);
  Log.Add("dated");
  // The first line has no prefix because the time format was set after it was written. "*" stands
  // for the date, whose form is left open here.
  EXPECT_TRUE(Matches("plain\r\n* ?9:99:99: dated\r\n", ReadText(Name)))
      << ReadText(Name);
}

TEST_F(FilesTest, LogWritesNothingWhenDisabledOrUnnamedAndLosesLinesItCannotWrite) {
  const std::string Name = FDir + "/quiet.log";
  TLogFile Log(Name);
  Log.SetEnabled(false);
  Log.Add("x");
  Log.AddBlankLine();
  EXPECT_FALSE(fs::exists(Name));

  TLogFile Unnamed("");
  EXPECT_NO_THROW(Unnamed.Add("x"));
  EXPECT_NO_THROW(Unnamed.Clear());

  // Add neither creates the missing folder nor reports the loss to its caller.
  TLogFile Lost(FDir + "/missing/folder.log");
  EXPECT_NO_THROW(Lost.Add("x"));
  EXPECT_FALSE(fs::exists(FDir + "/missing"));
}

TEST_F(FilesTest, LogBlankLineAndClear) {
  const std::string Name = FDir + "/server.log";
  TLogFile Log(Name);
  Log.AddBlankLine();
  EXPECT_FALSE(fs::exists(Name));  // never creates the file
  Log.Add("a");
  Log.AddBlankLine();
  Log.Add("b");
  EXPECT_EQ(ReadText(Name), "a\r\n\r\nb\r\n");
  Log.Clear();
  EXPECT_FALSE(fs::exists(Name));
  // Clearing a log whose file is already gone is no error, unlike the folder case at the end,
  // where the deletion itself fails.
  EXPECT_NO_THROW(Log.Clear());

  // A log name that is a folder: the line is lost, the blank line raises.
  fs::create_directory(Name);
  EXPECT_NO_THROW(Log.Add("x"));
  EXPECT_NO_THROW(Log.AddBlankLine());  // no log file there
  std::ofstream(FDir + "/ro.log") << "r";
  fs::permissions(FDir + "/ro.log", fs::perms::owner_read);
  TLogFile ReadOnly(FDir + "/ro.log");
  // Permission bits do not stop the superuser from writing, so the exception is expected only if
  // access confirms that writing is denied.
  if (::access((FDir + "/ro.log").c_str(), W_OK) != 0) {
    EXPECT_THROW(ReadOnly.AddBlankLine(), EStreamError);
  }
  EXPECT_THROW(Log.Clear(), EOSError);
}

TEST_F(FilesTest, LogLinesFromThreadsNeverInterleave) {
  const std::string Name = FDir + "/threads.log";
  TLogFile Log(Name);
  Log.SetShowThread(true);
  const std::string Text(200, 'x');
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 50; ++I) Log.Add(Text);
    });
  for (auto& T : Threads) T.join();
  std::istringstream In(ReadText(Name));
  std::string L;
  int Count = 0;
  // getline removes the line feed but leaves the carriage return. A line torn by another thread
  // would break this pattern or the count of 4 * 50 = 200.
  const std::string Line = "Thread XXXXXXXXXXXXXXXX: " + Text + "\r";
  while (std::getline(In, L)) {
    ++Count;
    EXPECT_TRUE(Matches(Line, L));
  }
  EXPECT_EQ(Count, 200);
}

}  // namespace
