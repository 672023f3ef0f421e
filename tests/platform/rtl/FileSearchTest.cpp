/*
 * Checks the two ways of reading a folder, the FindFirst/FindNext search and the ListFolder
 * callback, against real entries in a temporary folder. The fixture makes a new folder for each
 * test and removes it afterwards, and its Search helper gathers a whole search into a map by name.
 * The main test runs one table of entries through both ways, so that names and type bits must
 * agree for each request. The other tests cover masks, folders that cannot be listed, and the
 * release of the folder handle when a callback throws.
 */
#include "platform/rtl/FileSearch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Sets or clears the immutable flag; false where the file system or the
// process's rights do not allow it.
bool SetImmutable(const std::string& Path, bool On) {
  const int Handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) return false;
  int Flags = 0;
  // The present flags are read first, since the second call replaces the whole set and would
  // otherwise clear unrelated ones.
  bool Ok = ::ioctl(Handle, FS_IOC_GETFLAGS, &Flags) == 0;
  if (Ok) {
    Flags = On ? Flags | FS_IMMUTABLE_FL : Flags & ~FS_IMMUTABLE_FL;
    Ok = ::ioctl(Handle, FS_IOC_SETFLAGS, &Flags) == 0;
  }
  ::close(Handle);
  return Ok;
}

// Owns a temporary folder for the length of one test. FDir ends in "/", so tests append a name or
// a mask to it directly.
class FileSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
    // X characters.
    char Template[] = "/tmp/kx_search_XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    FDir = std::string(Template) + "/";
  }
  void TearDown() override {
    // An immutable file cannot be unlinked, so the flag must go before remove_all. In tests
    // without such a file the open fails and nothing happens.
    SetImmutable(FDir + "frozen", false);
    fs::remove_all(FDir);
  }

  // Every match of Mask under the request Attr, by name.
  std::map<std::string, TSearchRec> Search(const std::string& Mask, int32_t Attr) {
    std::map<std::string, TSearchRec> Found;
    TSearchRec F;
    for (int32_t R = FindFirst(FDir + Mask, Attr, F); R == 0; R = FindNext(F)) {
      EXPECT_TRUE(Found.emplace(F.Name, F).second) << F.Name;
      // The copy in the map outlives the search, which belongs to F and ends with FindClose, so
      // the copy must not keep its handle.
      Found[F.Name].FindHandle = nullptr;
    }
    FindClose(F);
    return Found;
  }

  std::string FDir;
};

// Each kind of entry with the bits it reports, and which requests let it
// through. faReadOnly is whatever the kernel says about writing the entry
// (or its target), whichever way the search comes to it. The listing of
// names and types lets the same entries through with the same type bits.
TEST_F(FileSearchTest, AttributesOfEachKindOfEntryAndWhichRequestsReportIt) {
  std::ofstream(FDir + "plain.kxm") << "hello";
  std::ofstream(FDir + "locked.kxm") << "x";
  ::chmod((FDir + "locked.kxm").c_str(), 0444);
  std::ofstream(FDir + "frozen") << "x";
  // Needs a privilege and support by the file system, so the result is kept and the check at the
  // end depends on it.
  const bool Frozen = SetImmutable(FDir + "frozen", true);
  std::ofstream(FDir + ".hidden") << "h";
  fs::create_directory(FDir + "sub");
  fs::create_directory(FDir + ".hiddendir");
  fs::create_symlink(FDir + "plain.kxm", FDir + "link");
  fs::create_directory_symlink(FDir + "sub", FDir + "dirlink");
  fs::create_symlink(FDir + "missing", FDir + "dangling");
  ASSERT_EQ(::mkfifo((FDir + "pipe").c_str(), 0644), 0);
  // UTIME_OMIT leaves the access time alone; only the modification time is set, for the Time check
  // below.
  const struct timespec Times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (FDir + "plain.kxm").c_str(), Times, 0), 0);

  constexpr int32_t Files = faReadOnly | faArchive;
  struct TCase {
    const char* Name;
    int32_t Attr;  // without faReadOnly
    std::set<int32_t> ReportedFor;
  };
  // An entry passes when the request holds each of its hidden, system and directory bits. A plain
  // file has none and passes every request here, while ".hiddendir" has two, so neither faHidden
  // nor faDirectory alone lets it through. The symbolic link bit does not filter: "link" passes
  // with faSysFile.
  const TCase Cases[] = {
      {".", faDirectory, {faAnyFile, faDirectory}},
      {"..", faDirectory, {faAnyFile, faDirectory}},
      {"plain.kxm", 0, {faAnyFile, Files, faDirectory, faHidden, faSysFile}},
      {"locked.kxm", 0, {faAnyFile, Files, faDirectory, faHidden, faSysFile}},
      {"frozen", 0, {faAnyFile, Files, faDirectory, faHidden, faSysFile}},
      {".hidden", faHidden, {faAnyFile, faHidden}},
      {"sub", faDirectory, {faAnyFile, faDirectory}},
      {".hiddendir", faHidden | faDirectory, {faAnyFile}},
      {"link", faSymLink | faSysFile, {faAnyFile, faSysFile}},
      {"dirlink", faSymLink | faSysFile | faDirectory, {faAnyFile}},
      {"dangling", faSymLink | faSysFile, {faAnyFile, faSysFile}},
      {"pipe", faSysFile, {faAnyFile, faSysFile}},
  };
  for (const int32_t Request : std::initializer_list<int32_t>{faAnyFile, Files, faDirectory, faHidden, faSysFile}) {
    const std::map<std::string, TSearchRec> Found = Search("*", Request);
    std::set<std::string> Expected;
    for (const TCase& C : Cases)
      if (C.ReportedFor.count(Request)) Expected.insert(C.Name);
    std::set<std::string> Names;
    for (const auto& [Name, Rec] : Found) Names.insert(Name);
    EXPECT_EQ(Names, Expected) << "request " << Request;
    for (const TCase& C : Cases) {
      const auto It = Found.find(C.Name);
      if (It == Found.end()) continue;
      // Asked of the kernel rather than written in the table, because the answer depends on the
      // user: root may write a file of mode 0444. The call follows links, so the dangling one
      // fails and counts as read-only.
      const bool ReadOnly = ::faccessat(AT_FDCWD, (FDir + C.Name).c_str(), W_OK, AT_EACCESS) != 0;
      EXPECT_EQ(It->second.Attr, C.Attr | (ReadOnly ? faReadOnly : 0)) << C.Name << ", request " << Request;
    }
    std::map<std::string, int32_t> ListedAttr;
    EXPECT_EQ(ListFolder(FDir, Request,
                         [&](std::string_view Name, int32_t Attr) {
                           EXPECT_TRUE(ListedAttr.emplace(Name, Attr).second) << Name << " listed twice";
                         }),
              0);
    std::set<std::string> ListedNames;
    for (const auto& [Name, Attr] : ListedAttr) ListedNames.insert(Name);
    EXPECT_EQ(ListedNames, Expected) << "listing, request " << Request;
    for (const TCase& C : Cases) {
      const auto It = ListedAttr.find(C.Name);
      if (It != ListedAttr.end()) {
        // The listing reports type bits only, so faReadOnly must be absent even for an entry that
        // cannot be written.
        EXPECT_EQ(It->second, C.Attr) << C.Name << ", listing, request " << Request;
      }
    }
  }

  // "*.*" also has to match names without a dot: at() throws if "link" or "frozen" is not found.
  const std::map<std::string, TSearchRec> All = Search("*.*", faAnyFile);
  EXPECT_EQ(All.at("plain.kxm").Size, 5);
  EXPECT_EQ(All.at("plain.kxm").Time, 1234567890);
  // A link reports itself, not its target.
  EXPECT_NE(All.at("link").Size, 5);
  if (Frozen) {
    EXPECT_NE(All.at("frozen").Attr & faReadOnly, 0) << "an immutable file cannot be written, even by its owner";
  }
}

TEST_F(FileSearchTest, MaskAndMissingFolder) {
  for (const char* Name : {"a.kxm", "b.kxm", "c.kcl", "ab.kxm"}) std::ofstream(FDir + Name) << Name;
  struct TCase {
    const char* Mask;
    std::set<std::string> Names;
  };
  const TCase Cases[] = {
      {"*.kxm", {"a.kxm", "b.kxm", "ab.kxm"}},
      {"?.kxm", {"a.kxm", "b.kxm"}},
      {"c.kcl", {"c.kcl"}},
      {"*.krj", {}},
  };
  for (const TCase& C : Cases) {
    std::set<std::string> Names;
    for (const auto& [Name, Rec] : Search(C.Mask, faReadOnly | faArchive)) Names.insert(Name);
    EXPECT_EQ(Names, C.Names) << C.Mask;
  }
  TSearchRec F;
  EXPECT_NE(FindFirst(FDir + "missing/*", faAnyFile, F), 0);
  // A failed FindFirst leaves no handle behind, and FindNext on that record reports failure
  // instead of a match.
  EXPECT_EQ(F.FindHandle, nullptr);
  EXPECT_NE(FindNext(F), 0);
}

// The listing takes a folder with or without its "/", reports nothing
// when the folder cannot be read, and closes the folder when the callback
// raises.
TEST_F(FileSearchTest, ListingOfAFolderByEitherPathAndOfWhatCannotBeListed) {
  fs::create_directory(FDir + "sub");
  std::ofstream(FDir + "sub/a.kxm") << "a";
  for (const std::string& Folder : {FDir + "sub", FDir + "sub/"}) {
    std::map<std::string, int32_t> Listed;
    EXPECT_EQ(ListFolder(Folder, faReadOnly | faArchive,
                         [&](std::string_view Name, int32_t Attr) { Listed.emplace(Name, Attr); }),
              0);
    EXPECT_EQ(Listed, (std::map<std::string, int32_t>{{"a.kxm", 0}})) << Folder;
  }
  struct TCase {
    const char* Name;
    std::string Folder;
    int32_t Error;
  };
  std::ofstream(FDir + "file") << "f";
  const TCase Cases[] = {
      {"missing", FDir + "missing", ENOENT},
      {"a file", FDir + "file", ENOTDIR},
      {"a missing folder with its /", FDir + "missing/", ENOENT},
  };
  for (const TCase& C : Cases) {
    int32_t Calls = 0;
    EXPECT_EQ(ListFolder(C.Folder, faAnyFile, [&](std::string_view, int32_t) { ++Calls; }), C.Error) << C.Name;
    EXPECT_EQ(Calls, 0) << C.Name;
  }
  // Counts the descriptors of this process that refer to folders. The iterator's own descriptor
  // may be counted too, but equally in both calls, so only the comparison of two counts means
  // something.
  const auto OpenFolders = [] {
    int32_t Count = 0;
    for (const auto& Entry : fs::directory_iterator("/proc/self/fd")) Count += fs::is_directory(Entry.path());
    return Count;
  };
  const int32_t Before = OpenFolders();
  EXPECT_THROW(ListFolder(FDir, faAnyFile, [](std::string_view, int32_t) { throw std::runtime_error("stop"); }),
               std::runtime_error);
  EXPECT_EQ(OpenFolders(), Before);
}

}  // namespace
