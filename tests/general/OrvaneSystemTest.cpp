#include "general/OrvaneSystem.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Cocoa/OVBase.h"
#include "platform/vcl/OrvaneUtils.h"
#include "general/GenUtils.h"
#include "general/OrvaneShellApi.h"
#include "general/OrvaneWinApi.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/VclStart.h"
#include "tests/general/ChildProcessSupport.h"
#include "tests/general/UtilsTestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(OrvaneSystemTest, StringsAreUtf8OrElseWindowsLatin1) {
  struct TCase {
    std::string Text, Utf8;
  };
  const TCase Cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf\xC3\xA9"},                       // Latin-1 byte
      {"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"},          // the Windows range 80..9F
      {"\x81", "\xC2\x81"},                            // unassigned in Windows Latin-1
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                // overlong UTF-8 is not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // nor is a surrogate
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const TCase& C : Cases) {
    const CFStringHolder S(StringToCFString(C.Text));
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(CFStringToString(S.get()), C.Utf8);
    const CFStringHolder M(MakeCFString(C.Text));
    EXPECT_EQ(GetCFStringText(M.get()), C.Utf8);
  }
  EXPECT_EQ(CFStringToString(nullptr), "");
  EXPECT_EQ(GetCFStringText(nullptr), "");
}

// The test program starts the platform modules, which install the
// framework's services; without them every service answers its failure
// value, as a program without windows sees them.
TEST(OrvaneSystemTest, WithoutTheWindowingServicesEachServiceAnswersItsFailure) {
  ASSERT_EQ(GetWindowingServices(), &GetFrameworkWindowingServices());
  const TWindowingServices* Saved = SetWindowingServices(nullptr);
  EXPECT_EQ(GetWindowingServices(), nullptr);

  char Buffer[64] = "stale";
  EXPECT_EQ(GetModuleFileName(GetMainInstance(), Buffer, sizeof Buffer), 0u);
  EXPECT_STREQ(Buffer, "");
  DWORD Size = sizeof Buffer;
  std::strcpy(Buffer, "stale");
  EXPECT_EQ(GetUserName(Buffer, Size), BOOL_TRUE);
  EXPECT_EQ(Size, 1u);
  EXPECT_STREQ(Buffer, "");
  EXPECT_EQ(SetThreadPriority(pthread_self(), 0), BOOL_FALSE);
  // The file exists: only the missing services refuse.
  const std::string Existing = fs::temp_directory_path().string();
  EXPECT_FALSE(PlaySound(Existing, nullptr, 0));
  EXPECT_EQ(ShellExecute(nullptr, "open", Existing, "", "", 1), 2);
  std::string Text = "stale";
  EXPECT_FALSE(ReadWindowingClipboardText(Text));
  EXPECT_EQ(Text, "");

  // The screen cursor is a value kept here alone.
  SetScreenCursor(crSizeAll);
  EXPECT_EQ(GetScreenCursor(), crSizeAll);
  SetScreenCursor(crDefault);

  // A timer keeps its settings and never ticks.
  struct TTicks : TObject {
    void Tick(TObject*) { ++Count; }
    int32_t Count = 0;
  } Ticks;
  const std::unique_ptr<ITimer> Timer = CreateTimer();
  EXPECT_EQ(Timer->GetInterval(), 1000u);
  EXPECT_TRUE(Timer->GetEnabled());
  Timer->SetInterval(5);
  Timer->SetOnTimer(TNotifyEvent(&Ticks, &TTicks::Tick));
  Timer->Fire();
  OVApplicationProcessMessages();
  EXPECT_EQ(Timer->GetInterval(), 5u);
  EXPECT_EQ(Ticks.Count, 0);
  Timer->SetEnabled(false);
  EXPECT_FALSE(Timer->GetEnabled());

  EXPECT_EQ(SetWindowingServices(Saved), nullptr);
}

TEST(OrvaneSystemTest, PointConversionsTruncateTowardZero) {
  EXPECT_EQ(CGPointToPoint(1.9, -1.9), Point(1, -1));
  EXPECT_EQ(CGPointToPoint(-0.5, 0.5), Point(0, 0));
  EXPECT_EQ(CGPointToPoint(NAN, 1e12), Point(0, INT32_MAX));
  EXPECT_EQ(CGPointToPoint(CGPoint{-1e12, 7}), Point(INT32_MIN, 7));
  const CGPoint P = MakeCGPoint(Point(-3, 4));
  EXPECT_EQ(P.x, -3.0);
  EXPECT_EQ(P.y, 4.0);
}

// --- resources --------------------------------------------------------------

class TBundleResources : public ::testing::Test {
protected:
  void SetUp() override {
    if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
    FModule = GetResourceModule();
    ASSERT_NE(FModule, nullptr);
    FResources = CFStringToString(OVModuleGetPath(FModule)) + "/Resources";
    fs::create_directories(FResources);
    // Test processes may run side by side: every name carries the process id.
    FId = std::to_string(getpid());
    for (const std::string& Name : {"Pic" + FId + ".bmp", "Help" + FId + ".pht", "Logo" + FId + ".jpg",
                                    "Plain" + FId, "Icon" + FId + "_2x.jpg", "Data" + FId + "_x.jpg"})
      Create(Name, "contents of " + Name);
  }
  void TearDown() override {
    for (const std::string& Name : FCreated) fs::remove(FResources + "/" + Name);
    // The folder stays: test processes running side by side share it, and one
    // that removed it could do so between another's SetUp and its writes.
  }
  void Create(const std::string& Name, const std::string& Text) {
    std::ofstream(FResources + "/" + Name) << Text;
    FCreated.push_back(Name);
  }
  // Name with the process id put before its first "." or "_".
  std::string WithId(std::string Name) const {
    if (!Name.empty()) Name.insert(std::min(Name.find_first_of("._"), Name.size()), FId);
    return Name;
  }
  // The file name the resource was found as, or "" for none.
  std::string Find(int32_t Type, const std::string& Name) {
    const HRSRC Found = FindResource(FModule, WithId(Name), Type);
    if (Found == nullptr) return "";
    const std::string Path = CFStringToString(Found);
    EXPECT_EQ(Path.rfind(FResources + "/", 0), 0u) << Path;
    return Path.substr(FResources.size() + 1);
  }

  HMODULE FModule = nullptr;
  std::string FResources;
  std::string FId;
  std::vector<std::string> FCreated;
};

TEST_F(TBundleResources, TypesMapToFileExtensions) {
  struct TCase {
    int32_t Type;
    const char* Name;
    std::string File;  // without the process id
  };
  const TCase Cases[] = {
      {RT_BITMAP, "Pic", "Pic.bmp"},  {RT_ICON, "Pic", ""},         {5, "Pic", ""},
      {RT_CURSOR, "Pic", ""},         {RT_RCDATA, "Help_pht", "Help.pht"},
      {RT_RCDATA, "Logo", "Logo.jpg"},  // no type: the name, then with "jpg"
      {RT_RCDATA, "Plain", "Plain"},    {RT_RCDATA, "Icon_2x", "Icon_2x.jpg"},
      {RT_RCDATA, "Data_x", ""},        // a type gets no second try
      {RT_RCDATA, "Missing", ""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Find(C.Type, C.Name), WithId(C.File)) << C.Type << " " << C.Name;
  EXPECT_EQ(FindBundleResource(nullptr, RT_BITMAP, "Pic" + FId, 0), nullptr);
}

// The bundle's files are found through the windowing services: without
// them a module has no resources.
TEST_F(TBundleResources, WithoutTheWindowingServicesNoResourceIsFound) {
  const TWindowingServices* Saved = SetWindowingServices(nullptr);
  EXPECT_EQ(Find(RT_BITMAP, "Pic"), "");
  EXPECT_EQ(Find(RT_RCDATA, "Help_pht"), "");
  EXPECT_EQ(SetWindowingServices(Saved), nullptr);
  EXPECT_EQ(Find(RT_BITMAP, "Pic"), WithId("Pic.bmp"));
}

TEST_F(TBundleResources, LoadingReadsTheWholeFile) {
  const HRSRC Resource = FindResource(FModule, "Help" + FId + "_pht", RT_RCDATA);
  ASSERT_NE(Resource, nullptr);
  const std::string Expected = "contents of Help" + FId + ".pht";
  EXPECT_EQ(SizeofResource(FModule, Resource), static_cast<int64_t>(Expected.size()));
  const HGLOBAL Data = LoadResource(FModule, Resource);
  EXPECT_EQ(std::string(static_cast<const char*>(LockResource(Data)), Expected.size()), Expected);
  EXPECT_TRUE(UnlockResource(Data));
  EXPECT_TRUE(FreeResource(Data));
  // Found, then taken away.
  fs::remove(CFStringToString(Resource));
  EXPECT_THROW(LoadResource(FModule, Resource), EFOpenError);
  EXPECT_THROW(SizeofResource(FModule, Resource), EFOpenError);
}

// --- faults -----------------------------------------------------------------
//
// Each case runs in a child process: faults that are not claimed end it.

uint8_t* StubStart = nullptr;
uint8_t* StubEnd = nullptr;

void ClaimNullAccessInStub(void* Instruction, void* Data, bool& Owned) {
  auto* const I = static_cast<uint8_t*>(Instruction);
  Owned = Data == nullptr && I >= StubStart && I < StubEnd;
}

// mov rax, [0]; ret
const uint8_t LoadFromZero[] = {0x48, 0x8B, 0x04, 0x25, 0x00, 0x00, 0x00, 0x00, 0xC3};
using TStub = uint64_t (*)();

// Runs the stub under a recovery point; 0 when it faulted at its first
// instruction and came back, another value otherwise.
int CallStubRecovering() {
  TFaultRecoveryPoint Point;
  TFaultRecoveryScope Scope(Point);
  if (sigsetjmp(Point.Buffer, 1) == 0) {
    reinterpret_cast<TStub>(StubStart)();
    return 10;
  }
  if (Point.InstructionAddress != StubStart) return 11;
  if (Point.DataAddress != nullptr) return 12;
  return 0;
}

enum TFaultSetup { fsClaimed, fsDeclined, fsNoCallback, fsNoRecoveryPoint };

[[noreturn]] void RunFaultingChild(TFaultSetup Setup) {
  InstallSignalHandlers();
  void* Block = VirtualAlloc(nullptr, sizeof LoadFromZero, 0x1000, PAGE_EXECUTE_READWRITE);
  if (Block == nullptr) _exit(20);
  std::memcpy(Block, LoadFromZero, sizeof LoadFromZero);
  StubStart = static_cast<uint8_t*>(Block);
  StubEnd = StubStart + (Setup == fsDeclined ? 0 : sizeof LoadFromZero);
  if (Setup != fsNoCallback) SetFaultOwnerCallback(&ClaimNullAccessInStub);
  if (Setup == fsNoRecoveryPoint) {
    reinterpret_cast<TStub>(StubStart)();
    _exit(21);
  }
  int Result = CallStubRecovering();
  // Again, on another thread: the recovery is the faulting thread's own.
  if (Result == 0) {
    std::thread Worker([&] { Result = CallStubRecovering(); });
    Worker.join();
  }
  // And the recovery point of a returned call is gone.
  if (Result == 0 && SetFaultRecoveryPoint(nullptr) != nullptr) Result = 22;
  _exit(Result);
}

int RunInChild(TFaultSetup Setup) {
  const pid_t Child = fork();
  if (Child == 0) RunFaultingChild(Setup);
  int Status = 0;
  waitpid(Child, &Status, 0);
  return Status;
}

TEST(OrvaneSystemFaultTest, AClaimedFaultReturnsToTheRecoveryPoint) {
  const int Status = RunInChild(fsClaimed);
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST(OrvaneSystemFaultTest, OtherFaultsEndTheProcess) {
  for (const TFaultSetup Setup : {fsDeclined, fsNoCallback, fsNoRecoveryPoint}) {
    const int Status = RunInChild(Setup);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "setup " << Setup << ", status " << Status;
    EXPECT_EQ(WTERMSIG(Status), SIGSEGV) << "setup " << Setup;
  }
}

// --- program end ------------------------------------------------------------

// The windows' end runs first, while every module lives; then the exit
// procedures, last added first (one added by an exit procedure runs next);
// then the finalisations, last added first; a module object is freed by its
// own finalisation.
TEST(OrvaneSystemProgramEnd, WindowsThenExitProceduresThenFinalisationsLastAddedFirst) {
  utils_test::TTempFolder Folder;
  const TChildResult R = RunChild(KX_PROGRAM_END, {}, Folder.Path());
  ASSERT_TRUE(R.Started) << KX_PROGRAM_END;
  EXPECT_TRUE(R.ExitedWithZero()) << R.Status << "\n" << R.Errors;
  EXPECT_EQ(R.Output,
            "module object used by the windows' end\nexit 2\nexit 3\nexit 1\nmodule object freed\nfinalisation 1\n");
  EXPECT_EQ(R.Errors, "");
}

// A module object asked for after its finalisation ends the process with a
// message naming it, in every build (a plain assert would let a release
// build run on through a null pointer).
TEST(OrvaneSystemProgramEnd, AModuleObjectUsedAfterItsFinalisationEndsTheProcess) {
  utils_test::TTempFolder Folder;
  const TChildResult R = RunChild(KX_PROGRAM_END, {"late"}, Folder.Path());
  ASSERT_TRUE(R.Started) << KX_PROGRAM_END;
  ASSERT_TRUE(WIFSIGNALED(R.Status)) << R.Status;
  EXPECT_EQ(WTERMSIG(R.Status), SIGABRT);
  EXPECT_EQ(R.Output, "module object used by the windows' end\nexit 2\nexit 3\nexit 1\nmodule object freed\n");
  EXPECT_NE(R.Errors.find("module object used after its finalisation: (anonymous namespace)::TModuleState\n"),
            std::string::npos)
      << R.Errors;
}

}  // namespace

// --- the run-time layer's resource manager -----------------------------------

namespace {

// A bundle of its own in a temporary folder, made the resource module for
// the test; the former resource module comes back afterwards.
class TResourceModuleBundle : public ::testing::Test {
protected:
  void SetUp() override {
    FSaved = GetResourceModule();
    FBundle = fs::temp_directory_path() / ("kx-resource-bundle-" + std::to_string(getpid()));
    fs::create_directories(FBundle / "Resources");
    std::ofstream(FBundle / "Resources" / "Greeting.txt", std::ios::binary) << "hello, bundle";
    const CFStringHolder Path(StringToCFString(FBundle.string()));
    FModule = OVModuleCreate(Path.get());
    ASSERT_NE(FModule, nullptr);
  }
  void TearDown() override {
    SetResourceModule(FSaved);
    if (FModule != nullptr) OVObjectDispose(FModule);
    fs::remove_all(FBundle);
  }

  HMODULE FSaved = nullptr;
  HMODULE FModule = nullptr;
  fs::path FBundle;
};

std::string ReadAll(TStream& Stream) {
  std::string Text(static_cast<size_t>(Stream.GetSize()), '\0');
  Stream.ReadBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  return Text;
}

TEST(OrvaneSystemTest, TheStartUpInstallsTheBundleResourceManager) {
  const TResourceManager* Manager = GetResourceManager();
  ASSERT_EQ(Manager, &GetBundleResourceManager());
  // Nothing is enumerable.
  EXPECT_FALSE(Manager->EnumResourceTypes(nullptr));
  EXPECT_FALSE(Manager->EnumResourceNames(nullptr, RT_RCDATA));
  EXPECT_FALSE(Manager->EnumResourceLanguages(nullptr, RT_RCDATA, "Name"));
  // The class library's copy of the main-module handle: nil after a normal
  // start, whatever a test creates later.
  EXPECT_EQ(GetHInstance(), nullptr);
}

TEST_F(TResourceModuleBundle, AStreamWithoutInstanceReadsTheResourceModule) {
  SetResourceModule(FModule);
  EXPECT_EQ(GetResourceManager()->GetModuleHandle(), FModule);
  TResourceStream Stream(nullptr, "Greeting_txt", RT_RCDATA);
  EXPECT_EQ(Stream.GetSize(), 13);
  EXPECT_EQ(ReadAll(Stream), "hello, bundle");
  Stream.SetPosition(7);
  char Rest[16] = {};
  EXPECT_EQ(Stream.Read(Rest, sizeof Rest), 6);
  EXPECT_STREQ(Rest, "bundle");
  EXPECT_THROW(Stream.WriteBuffer("x", 1), EStreamError);
  // The same through an explicit instance; the manager sets the module too.
  GetResourceManager()->SetModuleHandle(nullptr);
  EXPECT_EQ(GetResourceModule(), nullptr);
  TResourceStream Explicit(FModule, "Greeting_txt", RT_RCDATA);
  EXPECT_EQ(ReadAll(Explicit), "hello, bundle");
}

TEST_F(TResourceModuleBundle, AMissingResourceIsTheClassLibrarysError) {
  SetResourceModule(nullptr);
  try {
    TResourceStream Stream(nullptr, "Greeting_txt", RT_RCDATA);
    FAIL() << "no module has no resources";
  } catch (const EResNotFound& E) {
    EXPECT_EQ(E.GetMessage(), "Resource Greeting_txt not found");
  }
  SetResourceModule(FModule);
  EXPECT_THROW(TResourceStream(nullptr, "Farewell_txt", RT_RCDATA), EResNotFound);
  EXPECT_THROW(TResourceStream(nullptr, "Greeting_txt", 5), EResNotFound);
  // Without a resource manager nothing is found either.
  const TResourceManager* Saved = SetResourceManager(nullptr);
  EXPECT_THROW(TResourceStream(nullptr, "Greeting_txt", RT_RCDATA), EResNotFound);
  SetResourceManager(Saved);
}

}  // namespace
