/*
 * GoogleTest cases check how entry files are opened, cached, searched, announced and written to.
 * Most tests use a fixture that pairs a throwaway folder with a private manager, so cache contents
 * and account names start fresh. The tests write small CRLF files, open them through the manager
 * and check use counts, entry indexes and exact error messages. Change notices are captured by a
 * recorder object that subscribes and must unsubscribe before it is destroyed. The last tests go
 * through the process-wide manager and a replaceable clipboard reader, whose state outlives a
 * single test.
 */
#include "entries/CompEntriesManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "entries/CompEntries.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Owns one uniquely named folder for its lifetime. Copying is deleted because two owners would
// both remove the same tree.
class TManagerTempFolder {
public:
  TManagerTempFolder() {
    std::string Template = testing::TempDir() + "entries_manager_XXXXXX";
    // mkdtemp replaces the six X characters inside Template itself, so it needs a writable buffer.
    // The pointer it returns points into that buffer and is copied to FPath before Template goes
    // out of scope.
    const char* Made = ::mkdtemp(Template.data());
    if (!Made) throw std::runtime_error("mkdtemp failed");
    FPath = Made;
  }
  ~TManagerTempFolder() {
    std::error_code Ignored;
    // The error_code overload reports failure without throwing a filesystem error, which matters
    // in a destructor, where an escaping exception would end the process.
    std::filesystem::remove_all(FPath, Ignored);
  }
  TManagerTempFolder(const TManagerTempFolder&) = delete;
  TManagerTempFolder& operator=(const TManagerTempFolder&) = delete;

  const std::string& Path() const { return FPath; }

  // Writes Content to Name below the folder, creating the folders between.
  std::string Write(const std::string& Name, const std::string& Content) const {
    const std::string Full = FPath + "/" + Name;
    std::filesystem::create_directories(std::filesystem::path(Full).parent_path());
    // Binary mode keeps the CRLF pairs as written, and trunc lets a second Write to the same name
    // replace the old content. The stream closes on return, so the caller can open the file at
    // once.
    std::ofstream Out(Full, std::ios::binary | std::ios::trunc);
    Out << Content;
    return Full;
  }

private:
  std::string FPath;
};

// Body has to end with a line break, or the closing brace would land on its last line. Entry("A")
// gives the three lines "A {", "x=1" and "}".
std::string Entry(const std::string& Name, const std::string& Body = "x=1\r\n") {
  return Name + " {\r\n" + Body + "}\r\n";
}

// Moves the file's modification time to a whole second that differs from
// any time a write in this test could give it.
void EntriesManagerSetFileTime(const std::string& Path, time_t Time) {
  struct utimbuf Times {};
  Times.actime = Time;
  Times.modtime = Time;
  // A failed ASSERT in a helper leaves the helper and not the calling test, which then runs on
  // with the failure recorded.
  ASSERT_EQ(::utime(Path.c_str(), &Times), 0);
}

// Records every announcement.
class TChangeRecorder : public TObject {
public:
  void Changed(TObject* Sender, const TStringList& Files) {
    // Announcements can arrive on several threads at once, as in the many-threads test, so both
    // vectors are extended under one lock and stay in step: Senders[N] belongs to Calls[N].
    std::lock_guard Guard(FLock);
    Senders.push_back(Sender);
    std::vector<std::string> Names;
    // The names are copied out so that they can be checked after the announcement is over.
    for (int32_t I = 0; I < Files.GetCount(); ++I) Names.push_back(Files[I]);
    Calls.push_back(Names);
  }
  // Every call builds a new handler from the same object and method. Unsubscribe accepts such a
  // fresh one, so tests need not keep the handler they subscribed with.
  TFileChangeHandler Handler() { return TFileChangeHandler(this, &TChangeRecorder::Changed); }

  // Guards Senders and Calls while they are written. The tests read them without it, after the
  // reporting threads have been joined.
  std::mutex FLock;
  std::vector<TObject*> Senders;
  std::vector<std::vector<std::string>> Calls;
};

class TFileManagerTest : public testing::Test {
protected:
  // Folder is declared before Manager, so it is destroyed after it and the files outlive the
  // manager that has them open.
  TManagerTempFolder Folder;
  TFileManager Manager;
};

// --- Cache ----------------------------------------------------------------------

TEST_F(TFileManagerTest, SameFileTwiceIsOneObjectWithTwoUses) {
  const std::string Path = Folder.Write("Shared.kxm", Entry("A") + Entry("B"));
  TEntryFileHandle First = Manager.OpenFile(Path, efOpenExisting);
  // Names are compared without case.
  std::string Upper = Path;
  // "Shared.kxm" is 10 characters long, so this swaps the file name and leaves the folder part as
  // it was.
  Upper.replace(Upper.size() - 10, 10, "SHARED.KXM");
  TEntryFileHandle Second = Manager.OpenFile(Upper, efOpenExisting);
  TEntryFile* File = First.Get();
  EXPECT_EQ(File, Second.Get());
  EXPECT_EQ(File->GetUseCount(), 2);
  EXPECT_EQ(File->GetCount(), 2);
  First.Reset();
  Second.Reset();
  // Reading through the raw pointer works here because an unused file stays in the cache, which
  // keeps the object alive at zero uses.
  EXPECT_EQ(File->GetUseCount(), 0);
  EXPECT_TRUE(Manager.IsCached(Path));
  EXPECT_EQ(Manager.GetCacheCount(), 1);
}

TEST_F(TFileManagerTest, EvictsOnlyTheOldestUnusedFileFromSixteenOn) {
  std::vector<TEntryFileHandle> Files;
  for (int I = 0; I < 16; ++I)
    Files.push_back(Manager.OpenFile(Folder.Write("F" + std::to_string(I) + ".kxm", Entry("E")), efOpenExisting));
  // All in use: nothing can go, the cache grows past its limit.
  TEntryFileHandle Extra = Manager.OpenFile(Folder.Write("F16.kxm", Entry("E")), efOpenExisting);
  EXPECT_EQ(Manager.GetCacheCount(), 17);

  // Two unused files: only the older one (F3, opened before F9) is freed.
  TEntryFile* F9 = Files[9].Get();
  // F9 is released before F3, yet F3 is the one to go: age counts from the last opening and not
  // from the release.
  Files[9].Reset();
  Files[3].Reset();
  TEntryFileHandle Another = Manager.OpenFile(Folder.Write("F17.kxm", Entry("E")), efOpenExisting);
  // F3 left and F17 came in, so the count stays at 17. One file is dropped per opening, even
  // though the cache is above its limit and F9 is unused too.
  EXPECT_EQ(Manager.GetCacheCount(), 17);
  EXPECT_TRUE(Manager.IsCached(Folder.Path() + "/F9.kxm"));
  EXPECT_FALSE(Manager.IsCached(Folder.Path() + "/F3.kxm"));
  // A hit moves a file to the newest end: F9 is now newer than F10..F17.
  TEntryFileHandle Again = Manager.OpenFile(Folder.Path() + "/F9.kxm", efOpenExisting);
  EXPECT_EQ(Again.Get(), F9);
  EXPECT_EQ(Again->GetUseCount(), 1);
  Again.Reset();
  // F9 and F10 are now both unused. F9 was opened again after F17, so F10 is the older of the two
  // and makes room for F18.
  Files[10].Reset();
  TEntryFileHandle Last = Manager.OpenFile(Folder.Write("F18.kxm", Entry("E")), efOpenExisting);
  EXPECT_FALSE(Manager.IsCached(Folder.Path() + "/F10.kxm"));
  EXPECT_TRUE(Manager.IsCached(Folder.Path() + "/F9.kxm"));
  EXPECT_EQ(Manager.GetCacheCount(), 17);
}

TEST_F(TFileManagerTest, TouchedFileIsRescannedOnTheNextOpen) {
  const std::string Path = Folder.Write("Touched.kxm", Entry("A"));
  // Fixed times ten seconds apart make the change visible. Two real writes in quick succession
  // could carry the same modification time.
  EntriesManagerSetFileTime(Path, 1000000000);
  TEntryFileHandle Held = Manager.OpenFile(Path, efOpenExisting);
  TEntryFile* File = Held.Get();
  EXPECT_EQ(File->GetCount(), 1);
  Held.Reset();
  // Still cached, so File is alive and the comparison below is not with a
  // freed address.
  ASSERT_TRUE(Manager.IsCached(Path));

  Folder.Write("Touched.kxm", Entry("A") + Entry("B"));
  EntriesManagerSetFileTime(Path, 1000000010);
  TEntryFileHandle Again = Manager.OpenFile(Path, efOpenExisting);
  // The rescan refills the existing object, so pointers to the file stay valid while its entry
  // count goes from 1 to 2.
  EXPECT_EQ(Again.Get(), File);
  EXPECT_EQ(Again->GetCount(), 2);
  EXPECT_EQ(Again->IndexOfEntry("B"), 1);
}

TEST_F(TFileManagerTest, MissingFileIsAnEmptyCollection) {
  // Opening a path that does not exist raises nothing, even with efOpenExisting. The caller gets a
  // usable handle to a file without entries.
  TEntryFileHandle File = Manager.OpenFile(Folder.Path() + "/Missing.kxm", efOpenExisting);
  EXPECT_EQ(File->GetCount(), 0);
}

TEST_F(TFileManagerTest, ThreadsOpeningTheSameFilesShareThemAndBalanceTheCounts) {
  std::vector<std::string> Paths;
  // Twenty files are more than the sixteen the cache keeps, so files are evicted and reloaded
  // while other threads are opening them.
  for (int I = 0; I < 20; ++I) Paths.push_back(Folder.Write("T" + std::to_string(I) + ".kxm", Entry("E")));
  std::atomic<int> Failures{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int Round = 0; Round < 200; ++Round) {
        // 7 and 20 share no factor, so a thread visits all 20 files in 20 rounds and each file ten
        // times in 200. T shifts the start: thread 1 opens files 1, 8, 15, 2 and so on.
        TEntryFileHandle File = Manager.OpenFile(Paths[static_cast<size_t>((Round * 7 + T) % 20)], efOpenExisting);
        if (File->IndexOfEntry("E") != 0) ++Failures;
      }
    });
  for (auto& Thread : Threads) Thread.join();
  EXPECT_EQ(Failures.load(), 0);
  // Four threads hold at most four files at a time, so an unused file can be found for eviction
  // whenever the cache is full, and it never has to grow past 16.
  EXPECT_LE(Manager.GetCacheCount(), 16);
  for (const std::string& Path : Paths) {
    TEntryFileHandle File = Manager.OpenFile(Path, efOpenExisting);
    // The handle just opened accounts for the single use. A use left behind by a thread would keep
    // its file in the cache and show up here as 2.
    EXPECT_EQ(File->GetUseCount(), 1) << Path;
  }
}

// --- Entries --------------------------------------------------------------------

TEST_F(TFileManagerTest, OpenEntryHandsOutTheLockedCollectionWithOneUse) {
  const std::string Path = Folder.Write("Open.kxm", Entry("A") + "class Shape {\r\nx\r\n}\r\n");
  // The result carries three things: the file handle with its use, the index of the entry and the
  // lock on the collection. "shape" finds "Shape", so entry names are matched without case.
  TOpenedEntry Opened = Manager.OpenEntry(Path, "shape", ekClass);
  ASSERT_TRUE(Opened.File);
  TEntryFile* Collection = Opened.File.Get();
  EXPECT_EQ(Opened.Index, 1);
  EXPECT_EQ(Collection->GetUseCount(), 1);

  // Another thread waits for the lock until the caller unlocks.
  std::atomic<bool> Entered{false};
  std::thread Other([&] {
    TEntryReadGuard Guard(*Collection);
    Entered = true;
  });
  // Gives the other thread time to reach the lock. If it starts late the check below still passes,
  // so a slow machine cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Entered.load());
  // The lock has to be released before the join, since the other thread cannot finish until it
  // gets in.
  Opened.Lock.Unlock();
  Other.join();
  EXPECT_TRUE(Entered.load());
  // The use is separate from the lock: unlocking let the other thread in, but the count drops to 0
  // only when the handle is reset.
  Opened.File.Reset();
  EXPECT_EQ(Collection->GetUseCount(), 0);
}

TEST_F(TFileManagerTest, OpenEntryFailuresDescribeTheEntryAndGiveTheUseBack) {
  const std::string Path = Folder.Write("Fail.kxm", Entry("A") + "class Shape {\r\nx\r\n}\r\n");
  struct TCase {
    std::string FileName, EntryName;
    TEntryKind Kind;
  };
  const TCase Cases[] = {
      {Path, "Missing", ekEntry},
      {Path, "A", ekClass},  // the right name of the wrong kind
      {Folder.Path() + "/NoSuchFile.kxm", "A", ekEntry},
      {"::0000ABCD:0", "A", ekEntry},  // an unknown in-memory name
  };
  for (const TCase& C : Cases) {
    try {
      // The call is expected to throw, so its result is dropped. Reaching the next line is the
      // failure.
      Manager.OpenEntry(C.FileName, C.EntryName, C.Kind);
      ADD_FAILURE() << C.FileName << " " << C.EntryName;
    } catch (const EEntryError& E) {
      EXPECT_EQ(std::string(E.GetMessage()),
                "Could not open " + DescribeEntry(C.FileName, C.EntryName, C.Kind, edaFormulaAuthor));
    }
  }
  TEntryFileHandle File = Manager.OpenFile(Path, efOpenExisting);
  // Two of the cases name this file and fail after looking into it. A count of 1 for the new
  // handle shows that neither attempt kept its use.
  EXPECT_EQ(File->GetUseCount(), 1);
}

TEST_F(TFileManagerTest, OpenEntryStreamReadsTheBodyAndUnlocks) {
  const std::string Path = Folder.Write("Stream.kxm", Entry("A", "abc\r\n") + Entry("B", "xyz\r\n"));
  TEntryFileHandle Collection;
  std::unique_ptr<TEntryStream> Stream;
  Manager.OpenEntryStream(Path, "B", Collection, Stream, ekEntry);
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(Stream->CurrentChar(), 'x');
  EXPECT_EQ(Stream->GetLine(), 4);
  // The use is held by Collection, which the caller must keep or release. The stream adds none of
  // its own.
  EXPECT_EQ(Collection->GetUseCount(), 1);
  std::atomic<bool> Entered{false};
  // The guard is taken on a second thread to show that the lock is free for others while Stream is
  // still in use. A lock left held would block the join.
  std::thread([&] {
    TEntryReadGuard Guard(*Collection);
    Entered = true;
  }).join();
  EXPECT_TRUE(Entered.load());
}

// --- LocateEntryFile --------------------------------------------------------------

TEST_F(TFileManagerTest, LocateFindsTheFileInASubfolderOfTheSecondFolder) {
  // Neither file below "one" may be chosen: this one has the entry under another file name, and
  // the next has the file name without the entry. The search must go on to the second folder.
  Folder.Write("one/Other.kxm", Entry("Mandel"));
  Folder.Write("one/deep/Mandel.kxm", Entry("Julia"));  // the file, but not the entry
  const std::string Expected = Folder.Write("two/a/b/Mandel.kxm", Entry("Julia") + Entry("Mandel"));
  TStringList Folders;
  Folders.Add(Folder.Path() + "/one");
  Folders.Add(Folder.Path() + "/two");
  std::string FileName = "Mandel.kxm";
  // FileName is both input and output: it goes in as a bare name and comes back as the full path
  // of the match.
  Manager.LocateEntryFile(Folders, FileName, "Mandel", ekEntry);
  EXPECT_EQ(FileName, Expected);
}

TEST_F(TFileManagerTest, LocateLeavesAbsoluteAndInMemoryNamesAlone) {
  TStringList Folders;
  Folders.Add(Folder.Path());
  for (const std::string Name : {"/no/such/folder/Mandel.kxm", "::00000000:0"}) {
    std::string FileName = Name;
    // Neither name refers to anything that exists, yet the call returns without an error. Such
    // names are passed through with no search and no check.
    Manager.LocateEntryFile(Folders, FileName, "Mandel", ekEntry);
    EXPECT_EQ(FileName, Name);
  }
}

TEST_F(TFileManagerTest, LocateNeverLeavesTheFoldersItSearches) {
  // This file exists and contains the entry, so a lookup that climbed out of "inside" would
  // succeed and the test would fail.
  Folder.Write("outside/Mandel.kxm", Entry("Mandel"));
  Folder.Write("inside/x.kxm", "");
  TStringList Folders;
  Folders.Add(Folder.Path() + "/inside");
  // The three names climb directly, by way of a subfolder with one more step up than down, and
  // with backslashes as separators.
  for (const std::string Name : {"../outside/Mandel.kxm", "sub/../../outside/Mandel.kxm", "..\\outside\\Mandel.kxm"}) {
    std::string FileName = Name;
    try {
      Manager.LocateEntryFile(Folders, FileName, "Mandel", ekEntry);
      ADD_FAILURE() << Name;
    } catch (const EEntryError& E) {
      EXPECT_EQ(std::string(E.GetMessage()), "Could not open " + DescribeEntry(Name, "Mandel", ekEntry, edaFormulaAuthor));
    }
    // A failed search leaves the caller's name as it was.
    EXPECT_EQ(FileName, Name);
  }
}

TEST_F(TFileManagerTest, LocateDoesNotFollowLinkedFolders) {
  Folder.Write("root/Other.kxm", Entry("X"));
  Folder.Write("elsewhere/Mandel.kxm", Entry("Mandel"));
  // A cycle and a way out of the tree, both through links.
  ASSERT_EQ(::symlink((Folder.Path() + "/root").c_str(), (Folder.Path() + "/root/loop").c_str()), 0);
  // The linked folder holds a matching file with the right entry. Following the link would
  // therefore find it, and the exception expected below would not come.
  ASSERT_EQ(::symlink((Folder.Path() + "/elsewhere").c_str(), (Folder.Path() + "/root/link").c_str()), 0);
  TStringList Folders;
  Folders.Add(Folder.Path() + "/root");
  std::string FileName = "Mandel.kxm";
  EXPECT_THROW(Manager.LocateEntryFile(Folders, FileName, "Mandel", ekEntry), EEntryError);
}

// --- Accounts -----------------------------------------------------------------------

TEST_F(TFileManagerTest, AccountsServeInMemoryFilesByName) {
  TVirtualAccount* First = Manager.CreateAccount();
  TVirtualAccount* Second = Manager.CreateAccount();
  // Account names are a running number in eight hexadecimal digits, starting at 0 for a new
  // manager.
  EXPECT_EQ(First->GetName(), "00000000");
  EXPECT_EQ(Second->GetName(), "00000001");

  TVirtualEntryFile* Full = Second->GetFile("/Users/x/Formulas/Mandel.kxm");
  // A file created under a full path is found again by its bare name, without case.
  EXPECT_EQ(Second->GetFile("MANDEL.KXM"), Full);
  // An in-memory name is made of "::", the account name, a colon and the number of the file within
  // its account.
  EXPECT_EQ(Full->GetFileName(), "::00000001:0");
  // Bare name first, full path later: two files.
  TVirtualEntryFile* Bare = Second->GetFile("Julia.kxm");
  TVirtualEntryFile* Other = Second->GetFile("/a/Julia.kxm");
  EXPECT_NE(Bare, Other);
  // Mandel.kxm has number 0 and the bare Julia.kxm number 1, so the one with a path gets 2.
  // FindFile takes the same number as text.
  EXPECT_EQ(Other->GetFileName(), "::00000001:2");
  EXPECT_EQ(Second->FindFile("2"), Other);
  EXPECT_EQ(Second->FindFile("3"), nullptr);

  TMemoryStream Body;
  Body.WriteBuffer("z=1\r\n", 5);
  Full->AppendEntry(Body, "Mandel", "", ecUncompressed, ekEntry);
  const int32_t Uses = Full->GetUseCount();
  TEntryFileHandle Opened = Manager.OpenFile("::00000001:0", efOpenExisting);
  EXPECT_EQ(Opened.Get(), Full);
  // Opening by name hands out the account's own object, adds no use to it and does not put it in
  // the cache.
  EXPECT_EQ(Opened->GetUseCount(), Uses);
  EXPECT_EQ(Opened->IndexOfEntry("Mandel"), 0);
  EXPECT_FALSE(Manager.IsCached("::00000001:0"));

  // Account names are compared without case.
  TVirtualAccount* Named = nullptr;
  // Accounts 0 and 1 exist already, so the loop creates numbers 2 to 10, and the last one is named
  // 0000000A.
  for (int I = 2; I <= 10; ++I) Named = Manager.CreateAccount();
  EXPECT_EQ(Named->GetName(), "0000000A");
  TVirtualEntryFile* Lower = Named->GetFile("a.kxm");
  EXPECT_EQ(Manager.OpenFile("::0000000a:0", efOpenExisting).Get(), Lower);
}

TEST_F(TFileManagerTest, UnknownInMemoryNamesCannotBeOpened) {
  TVirtualAccount* Account = Manager.CreateAccount();
  Account->GetFile("Mandel.kxm");
  // One account with one file exists. The names stand for an unknown account, a file number past
  // the end, a missing file number and a missing account.
  for (const std::string Name : {"::00000001:0", "::00000000:1", "::00000000", "::"}) {
    try {
      Manager.OpenFile(Name, efOpenExisting);
      ADD_FAILURE() << Name;
    } catch (const EEntryError& E) {
      EXPECT_EQ(std::string(E.GetMessage()), "Could not open '" + Name + "'");
    }
  }
  Manager.RemoveAccount(Account);
  // This name belonged to the file created above. With its account removed it fails like an
  // unknown one.
  EXPECT_THROW(Manager.OpenFile("::00000000:0", efOpenExisting), EEntryError);
}

// --- Change notices -------------------------------------------------------------------

TEST_F(TFileManagerTest, AnUpdateAnnouncesEachNameOnce) {
  TChangeRecorder Recorder;
  Manager.Subscribe(Recorder.Handler());
  Manager.BeginUpdate();
  Manager.BeginUpdate();
  Manager.FileChanged("/a/Mandel.kxm");
  Manager.FileChanged("/a/MANDEL.kxm");
  Manager.FileChanged("/a/Mandel.kxm");
  // Updates nest: this closes the inner one, so the collected names are held back until the outer
  // one ends.
  Manager.EndUpdate();
  EXPECT_TRUE(Recorder.Calls.empty());
  Manager.EndUpdate();
  ASSERT_EQ(Recorder.Calls.size(), 1u);
  // The three reports differ at most in case and are merged into one name, in the spelling that
  // was reported first.
  EXPECT_EQ(Recorder.Calls[0], std::vector<std::string>{"/a/Mandel.kxm"});
  EXPECT_EQ(Recorder.Senders[0], &Manager);

  // Outside an update every report is announced at once; an extra EndUpdate
  // does not go below zero.
  Manager.EndUpdate();
  Manager.FileChanged("/a/Mandel.kxm");
  Manager.FileChanged("/a/Mandel.kxm");
  // One call from the update plus two from the separate reports. Repeated names are merged within
  // an update only, and the surplus EndUpdate announced nothing.
  EXPECT_EQ(Recorder.Calls.size(), 3u);
  Manager.Unsubscribe(Recorder.Handler());
}

TEST_F(TFileManagerTest, SubscriptionLimitsAndUnknownHandlers) {
  std::vector<std::unique_ptr<TChangeRecorder>> Recorders;
  for (int I = 0; I < TFileManager::MaxSubscriptions; ++I) {
    Recorders.push_back(std::make_unique<TChangeRecorder>());
    Manager.Subscribe(Recorders.back()->Handler());
  }
  TChangeRecorder Extra;
  try {
    // One more than the limit is refused with an exception and not added, which is why the
    // Unsubscribe below cannot find this handler.
    Manager.Subscribe(Extra.Handler());
    ADD_FAILURE();
  } catch (const EEntryError& E) {
    EXPECT_EQ(std::string(E.GetMessage()), "TFileManager.Subscribe: Too many subscriptions");
  }
  try {
    Manager.Unsubscribe(Extra.Handler());
    ADD_FAILURE();
  } catch (const EEntryError&) {
    ADD_FAILURE() << "the base exception is expected";
  } catch (const Exception& E) {
    EXPECT_EQ(std::string(E.GetMessage()), "TFileManager.Unsubscribe: Cannot find handler");
  }
  Manager.FileChanged("x");
  for (auto& R : Recorders) EXPECT_EQ(R->Calls.size(), 1u);
  // The recorders are destroyed at the end of the test body, before the fixture's manager, so
  // their handlers are taken out first.
  for (auto& R : Recorders) Manager.Unsubscribe(R->Handler());
}

// A subscriber that reports a change of its own while it is being called.
class TEchoSubscriber : public TObject {
public:
  explicit TEchoSubscriber(TFileManager& Manager) : FManager(Manager) {}
  void Changed(TObject*, const TStringList& Files) {
    for (int32_t I = 0; I < Files.GetCount(); ++I) Seen.push_back(Files[I]);
    // The report is tied to the name "first". Answering every announcement with a new report would
    // never come to an end.
    if (Files[0] == "first") FManager.FileChanged("second");
  }
  std::vector<std::string> Seen;

private:
  TFileManager& FManager;
};

TEST_F(TFileManagerTest, ChangesReportedBySubscribersAreNotLost) {
  TEchoSubscriber Echo(Manager);
  const TFileChangeHandler Handler(&Echo, &TEchoSubscriber::Changed);
  Manager.Subscribe(Handler);
  Manager.FileChanged("first");
  // The nested report is delivered by the time the outer FileChanged returns, and after the name
  // that caused it.
  EXPECT_EQ(Echo.Seen, (std::vector<std::string>{"first", "second"}));
  Manager.Unsubscribe(Handler);
}

TEST_F(TFileManagerTest, ChangesFromManyThreadsAreEachAnnouncedOnce) {
  TChangeRecorder Recorder;
  Manager.Subscribe(Recorder.Handler());
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      // Thread and counter make every name unique, so merging duplicates cannot lower the total of
      // 4 times 500.
      for (int I = 0; I < 500; ++I) Manager.FileChanged("::" + std::to_string(T) + ":" + std::to_string(I));
    });
  for (auto& Thread : Threads) Thread.join();
  size_t Total = 0;
  // Names are added up and not calls, because one announcement may carry several names reported at
  // about the same time.
  for (auto& Names : Recorder.Calls) Total += Names.size();
  EXPECT_EQ(Total, 2000u);
  Manager.Unsubscribe(Recorder.Handler());
}

TEST(FileManagerGlobal, WritesThroughTheSharedManagerAreAnnounced) {
  TManagerTempFolder Folder;
  const std::string Path = Folder.Write("Written.kxm", "");
  TChangeRecorder Recorder;
  FileManager()->Subscribe(Recorder.Handler());
  TEntryFileHandle File = FileManager()->OpenFile(Path, efOpenExisting);
  TMemoryStream Body;
  Body.WriteBuffer("a=1\r\n", 5);
  File->AppendEntry(Body, "New", "", ecUncompressed, ekEntry);
  File.Reset();
  // The shared manager outlives this test. The handler is removed before the ASSERT below, which
  // would leave the function early and keep a handler to a destroyed recorder.
  FileManager()->Unsubscribe(Recorder.Handler());
  ASSERT_FALSE(Recorder.Calls.empty());
  EXPECT_EQ(Recorder.Calls.back(), std::vector<std::string>{Path});
}

// --- Embedded entries -------------------------------------------------------------------

class TKeyWriter : public TEmbeddedEntryWriter {
public:
  using TEmbeddedEntryWriter::TEmbeddedEntryWriter;
  void MakeEntryKey(std::string& Key, const std::string& FileName, const std::string& EntryName,
                    TEntryKind Kind) override {
    // The kind goes into the key as its number, so ekClass gives "f.kxm_Mandel_1" and ekEntry
    // would end in 0.
    Key = FileName + "_" + EntryName + "_" + std::to_string(Kind);
  }
};

std::string EntriesManagerBodyOf(TEntryCollection& Collection, const std::string& Name) {
  const int32_t Index = Collection.IndexOfEntry(Name);
  // The marker text turns a missing entry into an ordinary failed comparison and keeps the index
  // -1 away from GetEntry.
  if (Index < 0) return "<missing>";
  TEntryData* Data = Collection.GetEntry(Index);
  return std::string(Data->GetTextView());
}

TEST(EmbeddedEntryWriter, EachKeyOnceAndANewWriterReplaces) {
  TEntryWriter Target;
  {
    // The inner scope ends this writer. Within one writer the first body for a key wins, while a
    // later writer on the same target replaces it.
    TKeyWriter Writer(&Target, ecUncompressed);
    Writer.AddEntry("f.kxm", "Mandel", "first\r\n", "", ekClass);
    Writer.AddEntry("F.KXM", "MANDEL", "second\r\n", "", ekClass);  // the same key without case
    Writer.AddEntry("", "Mandel", "none\r\n", "", ekEntry);  // not included
    Writer.AddEntry("f.kxm", "", "none\r\n", "", ekEntry);
  }
  ASSERT_EQ(Target.GetCount(), 1);
  EXPECT_EQ(EntriesManagerBodyOf(Target, "f.kxm_Mandel_1"), "first\r\n");
  // The entry was added as ekClass but is stored as ekEntry. The original kind survives in the key
  // alone.
  EXPECT_EQ(Target.GetEntry(0)->GetKind(), ekEntry);

  TKeyWriter Later(&Target, ecCompressed);
  Later.AddEntry("g.kxm", "Julia", "julia\r\n", "Base", ekEntry);
  std::string Long;
  // 200 lines of 27 bytes make 5,400 bytes of repeated text, which has to come back unchanged from
  // a compressed entry.
  for (int I = 0; I < 200; ++I) Long += "third line of a long body\r\n";
  Later.AddEntry("f.kxm", "Mandel", Long, "", ekClass);
  ASSERT_EQ(Target.GetCount(), 2);
  // Julia has moved to index 0: the replaced Mandel entry lost its old place and was added again
  // at the end.
  EXPECT_EQ(Target.GetEntry(0)->GetName(), "g.kxm_Julia_0");
  EXPECT_EQ(Target.GetEntry(0)->GetBaseClassName(), "Base");
  EXPECT_EQ(EntriesManagerBodyOf(Target, "f.kxm_Mandel_1"), Long);
  EXPECT_TRUE(Target.GetEntry(1)->GetCompressed());
}

}  // namespace

// --- Entry streams through the shared manager and the clipboard ----------------

namespace {

// The reader is a plain function without state of its own, so the tests hand it the text through
// this variable.
std::string ClipboardText;
bool FakeClipboard(std::string& Text) {
  Text = ClipboardText;
  // False tells the caller that there is no text.
  return !Text.empty();
}

}  // namespace

TEST(EntryStreamConstructors, FromFileGoesThroughTheSharedManager) {
  TManagerTempFolder Folder;
  const std::string Path = Folder.Write("Streams.kxm", Entry("First", "a=1\r\n") + Entry("Second", "b=2\r\n"));
  auto Stream = TEntryStream::CreateFromFile(Path, "second");
  // The lookup ignores case, but the stream reports the name as the file spells it.
  EXPECT_EQ(Stream->GetEntryName(), "Second");
  EXPECT_EQ(Stream->GetText(), "b=2\r\n");
  try {
    TEntryStream::CreateFromFile(Path, "Third");
    FAIL() << "a missing entry must raise";
  } catch (const EEntryError& E) {
    // rfind with start position 0 can match at the very beginning only, so this tests for a
    // prefix.
    EXPECT_EQ(E.GetMessage().rfind("Could not open ", 0), 0u) << E.GetMessage();
  }
  // The file's use was given back on both paths.
  TEntryFileHandle File = FileManager()->OpenFile(Path, efOpenExisting);
  // Stream is still alive here, so the count of 1 also shows that a stream made from a file keeps
  // no use of it.
  EXPECT_EQ(File->GetUseCount(), 1);
}

TEST(EntryStreamConstructors, FromClipboard) {
  // A null reader stands for a system without a clipboard. The reader is shared by the whole
  // process, so the previous one is kept and put back at the end.
  const TClipboardTextReader Saved = SetClipboardTextReader(nullptr);
  try {
    TEntryStream::CreateFromClipboard();
    FAIL() << "no clipboard must raise";
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.GetMessage(), "Clipboard is empty");
  }
  SetClipboardTextReader(FakeClipboard);
  ClipboardText = "no entry here";
  // Text without an entry raises EEntryError, unlike the missing clipboard above, which raises
  // EInvalidOperation.
  EXPECT_THROW(TEntryStream::CreateFromClipboard(), EEntryError);
  // C3 A9 is the UTF-8 form of one accented letter. It must come back as the same two bytes.
  ClipboardText = "Pasted {\r\nname=caf\xC3\xA9\r\n}\r\n";
  auto Stream = TEntryStream::CreateFromClipboard();
  EXPECT_EQ(Stream->GetEntryName(), "Pasted");
  EXPECT_EQ(Stream->GetText(), "name=caf\xC3\xA9\r\n") << "UTF-8 survives the trip through the entry code page";
  SetClipboardTextReader(Saved);
}
