#include "Cocoa/OVApplication.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "tests/support/Cocoa/LoopTestSupport.h"

// The application object without a window server: launch, termination, the
// top-most levels, appearance stack, wrapper registry, scroll count, bundle
// information and the main menu's failure report.

namespace {

struct TAppAssertions {
  static inline std::vector<std::string> Reported;
  OVAssertionHandler Previous;
  TAppAssertions() : Previous(OVSetAssertionHandler(&Capture)) { Reported.clear(); }
  ~TAppAssertions() {
    OVSetAssertionHandler(Previous);
    Reported.clear();
  }
  static void Capture(const char*, const char*, int32_t, const char* Description) { Reported.push_back(Description); }
};

// An application of the test's own, disposed at the end, launched with the
// given command line.
struct TAppOwn {
  OVHandle App = nullptr;
  explicit TAppOwn(std::vector<std::string> Arguments = {}) {
    EXPECT_EQ(OVApp, nullptr) << "an application of another test is still alive";
    OVAppSetLaunchArguments(std::move(Arguments));
    App = OVApplicationCreate();
  }
  ~TAppOwn() {
    if (OVApp == App) OVObjectDispose(App);
    OVAppSetLaunchArguments({});
  }
  OVApplication* object() const { return static_cast<OVApplication*>(App); }
};

// Records the application's events; answers 1001 with RefuseToQuit.
struct TAppLog {
  std::vector<std::string> Lines;
  bool RefuseToQuit = false;
  std::function<void(int64_t)> OnEvent;
  OVHandle fApp;
  explicit TAppLog(OVHandle App) : fApp(App) { OVObjectSetEventHandler(App, &Handler, this); }
  ~TAppLog() {
    if (OVApp == fApp) OVObjectSetEventHandler(fApp, nullptr, nullptr);
  }
  static int64_t Handler(OVHandle App, void* Self, int64_t Id, void* Data) {
    auto* L = static_cast<TAppLog*>(Self);
    switch (Id) {
      case evAppOpenFile:
        L->Lines.push_back("open " + CFStringGetUTF8Text(static_cast<CFStringRef>(Data)));
        break;
      case evAppFinishedLaunching:
        L->Lines.push_back("launched");
        break;
      case evAppShouldTerminate:
        L->Lines.push_back(L->RefuseToQuit ? "should terminate: no" : "should terminate: yes");
        break;
      case evAppWillTerminate:
        L->Lines.push_back(std::string("will terminate, terminating ") +
                           (static_cast<OVApplication*>(App)->isTerminating() ? "1" : "0"));
        break;
      default:
        L->Lines.push_back("event " + std::to_string(Id));
    }
    if (L->OnEvent) L->OnEvent(Id);
    return Id == evAppShouldTerminate && L->RefuseToQuit ? 1 : 0;
  }
};

std::string AppCwd() { return std::filesystem::current_path().string(); }

// The program's path: the run launches (files first, then finished
// launching), a refused termination keeps the loop running, an accepted one
// raises 1002 with the flag set and stops it.
TEST(OVApplicationTest, RunLaunchesWithTheFilesFirstAndTerminateAsksBeforeItStops) {
  TAppAssertions Assertions;
  TAppOwn Own({"-psn_0_1", "first.kxf", "--display", ":7", "/tmp/second file.kxf", "--gtk-module=x"});
  EXPECT_EQ(OVApplicationCreate(), Own.App);
  EXPECT_EQ(OVApplicationCreateWithBundleId(nullptr), Own.App);
  EXPECT_EQ(Assertions.Reported, std::vector<std::string>{"Application has already been initialized"});
  TAppLog Log(Own.App);
  OVHandle Later = new OVObject();
  Log.OnEvent = [&](int64_t Id) {
    if (Id != evAppFinishedLaunching) return;
    Log.RefuseToQuit = true;
    OVApplicationTerminate();
    OVObjectPostCustomEvent(Later, nullptr);
  };
  OVObjectSetEventHandler(
      Later,
      [](OVHandle, void* L, int64_t Id, void*) -> int64_t {
        if (Id != evCustom) return 0;
        auto* Log = static_cast<TAppLog*>(L);
        Log->RefuseToQuit = false;
        OVApplicationTerminate();
        Log->Lines.push_back("terminate returned");
        return 0;
      },
      &Log);
  OVApplicationRun();
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"open " + AppCwd() + "/first.kxf", "open /tmp/second file.kxf",
                                                  "launched", "should terminate: no", "should terminate: yes",
                                                  "will terminate, terminating 1", "terminate returned"}));
  EXPECT_FALSE(Own.object()->isTerminating());
  OVObjectDispose(Later);
}

// Without files only finished launching is raised (no untitled request);
// quitting accepted during the launch makes the run return at once.
TEST(OVApplicationTest, ATerminationDuringTheLaunchEndsTheRunBeforeItLoops) {
  TAppOwn Own({"--verbose"});
  TAppLog Log(Own.App);
  Log.OnEvent = [](int64_t Id) {
    if (Id == evAppFinishedLaunching) OVApplicationTerminate();
  };
  OVApplicationRun();
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"launched", "should terminate: yes", "will terminate, terminating 1"}));
}

// Disposing of the application while it terminates keeps its pool until the
// termination is over; nothing leaks and nothing is used after disposal.
TEST(OVApplicationTest, TheApplicationMayBeDisposedWhileItTerminates) {
  TAppOwn Own;
  TAppLog Log(Own.App);
  Log.OnEvent = [&](int64_t Id) {
    if (Id == evAppWillTerminate) OVObjectDispose(Own.App);
  };
  OVApplicationTerminate();
  EXPECT_EQ(OVApp, nullptr);
  // Event 0 of the disposal comes from inside the will-terminate handler.
  EXPECT_EQ(Log.Lines,
            (std::vector<std::string>{"should terminate: yes", "will terminate, terminating 1", "event 0"}));
  OVApplicationTerminate();  // no application: nothing
  OVApplicationRun();
}

// SIGTERM and SIGHUP end the session: the run stops as after an accepted
// termination, without the question nobody could answer; the signal only
// woke the loop, which did the work. The default actions are back once the
// application is gone.
TEST(OVApplicationTest, SigtermAndSighupEndTheRunWithoutAsking) {
  for (const int Signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(Signal);
    {
      TAppOwn Own;
      TAppLog Log(Own.App);
      Log.OnEvent = [&](int64_t Id) {
        if (Id == evAppFinishedLaunching) raise(Signal);
      };
      OVApplicationRun();
      EXPECT_EQ(Log.Lines, (std::vector<std::string>{"launched", "will terminate, terminating 1"}));
    }
    struct sigaction Action {};
    ASSERT_EQ(sigaction(Signal, nullptr, &Action), 0);
    EXPECT_EQ(Action.sa_handler, SIG_DFL);
  }
}

TEST(OVApplicationTest, LaunchFilesAreTheArgumentsThatAreNotOptions) {
  const std::string Cwd = AppCwd();
  struct TCase {
    std::vector<std::string> Arguments;
    std::vector<std::string> Files;
  } Cases[] = {
      {{}, {}},
      {{"-", "--", "-x"}, {}},
      {{"a"}, {Cwd + "/a"}},
      {{"./b/../c.kxf", "/abs/d"}, {Cwd + "/c.kxf", "/abs/d"}},
      {{"--class", "K", "--name", "N", "e"}, {Cwd + "/e"}},
      {{"--display=:3", "f", "--gdk-debug", "all", "--gtk-module", "m"}, {Cwd + "/f"}},
      {{"--unknown", "g"}, {Cwd + "/g"}},
      {{""}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Arguments));
    EXPECT_EQ(OVAppLaunchFiles(C.Arguments), C.Files);
  }
}

// Windows stand in as numbers; the levels live in a map.
class TAppFakeLevels final : public OVWindowLevels {
public:
  std::map<GtkWindow*, int32_t> Levels;
  std::map<GtkWindow*, int> Kept;
  std::vector<GtkWindow*> windows() override {
    std::vector<GtkWindow*> Result;
    for (auto& [Window, Level] : Levels) Result.push_back(Window);
    return Result;
  }
  int32_t level(GtkWindow* Window) override { return Levels.at(Window); }
  void setLevel(GtkWindow* Window, int32_t Level) override { Levels.at(Window) = Level; }
  void keep(GtkWindow* Window) override { ++Kept[Window]; }
  void drop(GtkWindow* Window) override { --Kept[Window]; }
};

GtkWindow* AppFakeWindow(uintptr_t N) { return reinterpret_cast<GtkWindow*>(N * 16); }

TEST(OVApplicationTest, NestedNormalisationsLowerFloatingWindowsUntilTheLastRestore) {
  TAppOwn Own;
  TAppFakeLevels Fake;
  GtkWindow* const Floating = AppFakeWindow(1);
  GtkWindow* const Always = AppFakeWindow(2);
  GtkWindow* const Normal = AppFakeWindow(3);
  GtkWindow* const AlsoFloating = AppFakeWindow(4);
  Fake.Levels = {{Floating, 3}, {Always, 4}, {Normal, 0}, {AlsoFloating, 3}};
  OVWindowLevels* const Previous = OVAppSetWindowLevels(&Fake);
  OVApplicationSetTopMosts(Own.App, 2);  // a restore without a normalisation does nothing
  EXPECT_EQ(Fake.Levels.at(Normal), 0);
  OVApplicationSetTopMosts(Own.App, 0);
  OVApplicationSetTopMosts(Own.App, 1);
  const std::map<GtkWindow*, int32_t> Lowered = {{Floating, 0}, {Always, 4}, {Normal, 0}, {AlsoFloating, 0}};
  EXPECT_EQ(Fake.Levels, Lowered);
  EXPECT_EQ(Fake.Kept[Floating], 1);
  OVApplicationSetTopMosts(Own.App, 2);
  EXPECT_EQ(Fake.Levels, Lowered);
  OVApplicationSetTopMosts(Own.App, 2);
  EXPECT_EQ(Fake.Levels, (std::map<GtkWindow*, int32_t>{{Floating, 3}, {Always, 4}, {Normal, 0}, {AlsoFloating, 3}}));
  EXPECT_EQ(Fake.Kept[Floating], 0);
  OVApplicationSetTopMosts(Own.App, 2);
  EXPECT_EQ(Fake.Levels.at(Floating), 3);
  // Lowered windows still remembered at disposal are let go, not raised.
  OVApplicationSetTopMosts(Own.App, 0);
  OVObjectDispose(Own.App);
  EXPECT_EQ(Fake.Levels.at(Floating), 0);
  EXPECT_EQ(Fake.Kept[Floating], 0);
  EXPECT_EQ(Fake.Kept[AlsoFloating], 0);
  EXPECT_EQ(OVAppSetWindowLevels(Previous), &Fake);
}

TEST(OVApplicationTest, AnUnbalancedAppearanceRestoreIsReported) {
  TAppOwn Own;
  TAppAssertions Assertions;
  OVApplicationSetCurrentAppearanceToEffective(Own.App);
  OVApplicationRestoreCurrentAppearance(Own.App);
  EXPECT_TRUE(Assertions.Reported.empty());
  OVApplicationRestoreCurrentAppearance(Own.App);
  EXPECT_EQ(Assertions.Reported, std::vector<std::string>{"fAppearanceStack.count > 0"});
  EXPECT_FALSE(OVAppIsAppearanceDark());  // no window server: light
}

// A control handle that says when it is freed.
struct TAppProbe : OVObject {
  bool* Freed;
  explicit TAppProbe(bool* F) : Freed(F) {}
  ~TAppProbe() override { *Freed = true; }
};

GtkWidget* AppFakeView(uintptr_t N) { return reinterpret_cast<GtkWidget*>(N * 32); }

TEST(OVApplicationTest, TheWrapperRegistryRetainsTheHandleOncePerView) {
  TAppAssertions Assertions;
  bool FirstFreed = false, SecondFreed = false, KeptFreed = false;
  OVHandle First = new TAppProbe(&FirstFreed), Second = new TAppProbe(&SecondFreed), Kept = new TAppProbe(&KeptFreed);
  OVAppSetWrapperForView(AppFakeView(1), First);  // no application
  EXPECT_EQ(Assertions.Reported.size(), 1u);
  EXPECT_EQ(OVAppGetWrapperForView(AppFakeView(1)), nullptr);
  Assertions.Reported.clear();
  {
    TAppOwn Own;
    OVAppSetWrapperForView(AppFakeView(1), First);
    OVAppSetWrapperForView(AppFakeView(1), Second);
    EXPECT_EQ(Assertions.Reported, std::vector<std::string>{"Wrapper already in dictionary"});
    EXPECT_EQ(OVAppGetWrapperForView(AppFakeView(1)), First);
    EXPECT_EQ(OVAppGetWrapperForView(nullptr), nullptr);
    EXPECT_EQ(OVAppGetWrapperForView(AppFakeView(2)), nullptr);
    OVAppSetWrapperForView(AppFakeView(3), Kept);
    // The registry's reference keeps the handle after its creator let go.
    OVObjectDispose(First);
    EXPECT_FALSE(FirstFreed);
    OVAppRemoveWrapperForView(AppFakeView(1));
    EXPECT_TRUE(FirstFreed);
    EXPECT_EQ(OVAppGetWrapperForView(AppFakeView(1)), nullptr);
    OVAppRemoveWrapperForView(AppFakeView(1));  // unknown now: nothing
    OVObjectDispose(Second);
    EXPECT_TRUE(SecondFreed);
    Kept->release();
    EXPECT_FALSE(KeptFreed);
  }
  EXPECT_TRUE(KeptFreed);  // released with the application
}

// The scroll count feeds the posting rule: inside a scroll notification a
// main-thread post is delivered during tracking.
TEST(OVApplicationTest, APostInsideAScrollNotificationIsDeliveredWhileTracking) {
  TAppOwn Own;
  std::vector<intptr_t> Received;
  OVHandle Receiver = new OVObject();
  OVObjectSetEventHandler(
      Receiver,
      [](OVHandle, void* R, int64_t Id, void* Data) -> int64_t {
        if (Id == evCustom) static_cast<std::vector<intptr_t>*>(R)->push_back(reinterpret_cast<intptr_t>(Data));
        return 0;
      },
      &Received);
  OVTrackingBegin();
  EXPECT_FALSE(OVAppIsScrollEvent());
  OVAppNotifyInScrollEvent(true);
  OVAppNotifyInScrollEvent(true);
  OVAppNotifyInScrollEvent(false);
  EXPECT_TRUE(OVAppIsScrollEvent());
  OVObjectPostCustomEvent(Receiver, reinterpret_cast<void*>(1));
  OVAppNotifyInScrollEvent(false);
  OVAppNotifyInScrollEvent(false);  // one too many: stays at 0
  EXPECT_FALSE(OVAppIsScrollEvent());
  OVObjectPostCustomEvent(Receiver, reinterpret_cast<void*>(2));
  OVApplicationProcessMessages();
  EXPECT_EQ(Received, std::vector<intptr_t>{1});
  OVTrackingEnd();
  OVApplicationProcessMessages();
  EXPECT_EQ(Received, (std::vector<intptr_t>{1, 2}));
  // The count dies with the application, the event loop's with it.
  OVAppNotifyInScrollEvent(true);
  OVObjectDispose(Own.App);
  EXPECT_FALSE(OVAppIsScrollEvent());
  OVTrackingBegin();
  OVObjectPostCustomEvent(Receiver, reinterpret_cast<void*>(3));
  OVApplicationProcessMessages();
  EXPECT_EQ(Received.size(), 2u);
  OVTrackingEnd();
  OVApplicationProcessMessages();
  EXPECT_EQ(Received.size(), 3u);
  OVObjectDispose(Receiver);
}

TEST(OVApplicationTest, TheInformationFileAnswersStringsByKey) {
  const std::filesystem::path Bundle =
      std::filesystem::temp_directory_path() / ("kxinfo" + std::to_string(getpid()));
  std::filesystem::create_directories(Bundle / "Resources");
  std::ofstream(Bundle / "Resources" / "Info.txt", std::ios::binary)
      << "# The bundle's information\n"
         "CFBundleName = Korvexalinth\n"
         "\n"
         "CFBundleShortVersionString=1.2.3\r\n"
         "NSHumanReadableCopyright =  \xC2\xA9 2026 Somebody  \n"
         "Equation = a = b\n"
         "NoEqualsSign\n"
         " = no key\n"
         "Twice = first\n"
         "Twice = second\n"
         "Empty =\n"
         "Broken = \xFF\xFE\n";
  const std::string Path = Bundle.string();
  const CFStringHolder PathText(CFStringCreateWithBytes(Path.data(), Path.size(), kCFStringEncodingUTF8));
  OVHandle Module = OVModuleCreate(PathText.get());
  auto Value = [&](const std::string& Key) -> CFStringRef {
    const CFStringHolder K(CFStringCreateWithBytes(Key.data(), Key.size(), kCFStringEncodingUTF8));
    return OVModuleGetInfoDictionaryValue(Module, K.get());
  };
  struct TCase {
    const char* Key;
    const char* Expected;  // nullptr: no value
  } Cases[] = {{"CFBundleName", "Korvexalinth"},
               {"CFBundleShortVersionString", "1.2.3"},
               {"NSHumanReadableCopyright", "\xC2\xA9 2026 Somebody"},
               {"Equation", "a = b"},
               {"Twice", "second"},
               {"Empty", ""},
               {"NoEqualsSign", nullptr},
               {"Broken", nullptr},
               {"cfbundlename", nullptr},
               {"# The bundle's information", nullptr}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Key);
    CFStringRef V = Value(C.Key);
    if (C.Expected == nullptr) {
      EXPECT_EQ(V, nullptr);
    } else {
      ASSERT_NE(V, nullptr);
      EXPECT_EQ(CFStringGetUTF8Text(V), C.Expected);
    }
  }
  // Not retained for the caller: the module keeps the one string.
  EXPECT_EQ(Value("CFBundleName"), Value("CFBundleName"));
  EXPECT_EQ(OVModuleGetInfoDictionaryValue(Module, nullptr), nullptr);
  EXPECT_EQ(OVModuleGetInfoDictionaryValue(nullptr, PathText.get()), nullptr);
  OVObjectDispose(Module);
  // A bundle without the file has no values.
  std::filesystem::remove(Bundle / "Resources" / "Info.txt");
  Module = OVModuleCreate(PathText.get());
  EXPECT_EQ(Value("CFBundleName"), nullptr);
  OVObjectDispose(Module);
  std::filesystem::remove_all(Bundle);
}

std::vector<std::pair<OVHandle, bool>> AppMerges;
void AppRecordMerge(GtkMenuShell*, OVHandle Menu, bool Merge) { AppMerges.emplace_back(Menu, Merge); }

// Without a window server no interface file loads: the main menu is reported
// missing each time and nothing is merged.
TEST(OVApplicationTest, WithoutAMainMenuFileNothingIsMergedAndItIsSaidOnStderr) {
  TAppOwn Own;
  const OVMainMenuMerger Previous = OVAppSetMainMenuMerger(&AppRecordMerge);
  OVHandle Menu = new OVObject();
  for (int I = 0; I < 2; ++I) {
    testing::internal::CaptureStderr();
    OVApplicationSetMainMenu(Own.App, Menu, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No main menu resource found.\n");
  }
  EXPECT_TRUE(AppMerges.empty());
  EXPECT_EQ(OVAppGetMainMenuBar(), nullptr);
  OVNibContents Out;
  EXPECT_FALSE(OVAppLoadNibFile(nullptr, "MainMenu", Out));
  OVApplicationSetMainMenu(nullptr, Menu, nullptr);  // not an application: nothing
  OVAppSetMainMenuMerger(Previous);
  OVObjectDispose(Menu);
}

}  // namespace
