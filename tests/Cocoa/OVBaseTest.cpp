#include "Cocoa/OVBase.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

struct TRecorder {
  std::vector<std::pair<int64_t, void*>> Events;
};

int64_t Record(OVHandle, void* HandlerData, int64_t EventId, void* Data) {
  static_cast<TRecorder*>(HandlerData)->Events.emplace_back(EventId, Data);
  return 0;
}

TEST(OVBaseTest, CustomEventsFromOtherThreadsArriveInOrderOnTheMainThread) {
  TRecorder Recorder;
  OVHandle Handle = new OVObject();
  OVObjectSetEventHandler(Handle, &Record, &Recorder);
  int A = 0, B = 0;
  EXPECT_TRUE(OVObjectPostCustomEvent(Handle, &A));
  std::thread Worker([&] {
    EXPECT_TRUE(OVObjectPostCustomEvent(Handle, &B));
    OVApplicationProcessMessages();  // not the main thread: delivers nothing
  });
  Worker.join();
  EXPECT_TRUE(Recorder.Events.empty());
  OVApplicationProcessMessages();
  ASSERT_EQ(Recorder.Events.size(), 2u);
  EXPECT_EQ(Recorder.Events[0], std::make_pair(int64_t{evCustom}, static_cast<void*>(&A)));
  EXPECT_EQ(Recorder.Events[1], std::make_pair(int64_t{evCustom}, static_cast<void*>(&B)));
  OVObjectDispose(Handle);
  EXPECT_EQ(Recorder.Events.back().first, evDisposed);
}

TEST(OVBaseTest, DisposingWithAnEventInFlightReachesNoHandler) {
  TRecorder Recorder;
  OVHandle Handle = new OVObject();
  OVObjectSetEventHandler(Handle, &Record, &Recorder);
  int A = 0;
  EXPECT_TRUE(OVObjectPostCustomEvent(Handle, &A));
  OVObjectDispose(Handle);  // the queued event keeps the object alive
  OVApplicationProcessMessages();
  ASSERT_EQ(Recorder.Events.size(), 1u);
  EXPECT_EQ(Recorder.Events[0].first, evDisposed);
  EXPECT_FALSE(OVObjectPostCustomEvent(nullptr, &A));
  OVObjectDispose(nullptr);
}

TEST(OVBaseTest, PropertySizesMustMatch) {
  OVHandle Handle = new OVObject();
  const int64_t Value = 0x123456789ABCDEF0;
  OVObjectSetProp(Handle, prReference, 0, &Value, sizeof Value);
  int64_t Read = 0;
  OVObjectGetProp(Handle, prReference, 0, &Read, sizeof Read);
  EXPECT_EQ(Read, Value);
  int32_t Small = 7;
  OVObjectGetProp(Handle, prReference, 0, &Small, sizeof Small);
  EXPECT_EQ(Small, 7);
  OVObjectDispose(Handle);
}

TEST(OVBaseTest, ApplicationModulesFindResourcesBesideTheExecutable) {
  OVHandle App = OVApplicationCreateWithBundleId(nullptr);
  ASSERT_NE(App, nullptr);
  EXPECT_EQ(OVApplicationCreateWithBundleId(nullptr), App);
  OVHandle Main = nullptr, Module = nullptr;
  OVObjectGetProp(App, prAppMainModule, 0, &Main, sizeof Main);
  OVObjectGetProp(App, prAppModule, 0, &Module, sizeof Module);
  ASSERT_NE(Main, nullptr);
  EXPECT_EQ(Module, Main);
  // The main bundle is the executable's folder; resources are in its Resources/.
  const std::filesystem::path Bundle = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(CFStringGetUTF8Text(OVModuleGetPath(Main)), Bundle.string());
  EXPECT_EQ(OVModuleGetPath(nullptr), nullptr);
  const CFStringHolder Name(CFStringCreateWithBytes("NoSuchResource", 14, kCFStringEncodingUTF8));
  EXPECT_EQ(OVModuleGetResourcePath(Main, Name.get(), nullptr), nullptr);
  const std::string Own = "Bundled" + std::to_string(getpid());
  std::filesystem::create_directories(Bundle / "Resources");
  std::ofstream(Bundle / "Resources" / (Own + ".txt")) << "x";
  const CFStringHolder OwnName(CFStringCreateWithBytes(Own.data(), Own.size(), kCFStringEncodingUTF8));
  const CFStringHolder Type(CFStringCreateWithBytes("txt", 3, kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringGetUTF8Text(OVModuleGetResourcePath(Main, OwnName.get(), Type.get())),
            (Bundle / "Resources" / (Own + ".txt")).string());
  std::filesystem::remove(Bundle / "Resources" / (Own + ".txt"));
  OVObjectDispose(App);
  EXPECT_EQ(OVApp, nullptr);
}

TEST(OVBaseTest, AModuleOfAnotherBundleFindsItsOwnResources) {
  EXPECT_EQ(OVModuleCreate(nullptr), nullptr);
  const std::filesystem::path Bundle =
      std::filesystem::temp_directory_path() / ("kxbundle" + std::to_string(getpid()));
  std::filesystem::create_directories(Bundle / "Resources");
  std::ofstream(Bundle / "Resources" / "Own.txt") << "x";
  const std::string Path = Bundle.string();
  const CFStringHolder PathText(CFStringCreateWithBytes(Path.data(), Path.size(), kCFStringEncodingUTF8));
  OVHandle Module = OVModuleCreate(PathText.get());
  ASSERT_NE(Module, nullptr);
  EXPECT_EQ(CFStringGetUTF8Text(OVModuleGetPath(Module)), Path);
  const CFStringHolder Own(CFStringCreateWithBytes("Own", 3, kCFStringEncodingUTF8));
  const CFStringHolder Type(CFStringCreateWithBytes("txt", 3, kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringGetUTF8Text(OVModuleGetResourcePath(Module, Own.get(), Type.get())),
            (Bundle / "Resources" / "Own.txt").string());
  EXPECT_EQ(OVModuleGetResourcePath(Module, Own.get(), nullptr), nullptr);
  OVObjectDispose(Module);
  std::filesystem::remove_all(Bundle);
}

TEST(OVBaseTest, StandInsOfTheWindowServerAnswerZero) {
  CGPoint P{5, 6};
  OVScreenGetCursorPos(&P);
  EXPECT_EQ(P.x, 0);
  EXPECT_EQ(P.y, 0);
  EXPECT_EQ(OVGetKeyboardModifierFlags(), 0u);
  EXPECT_EQ(OVClipboardGetChangeCount(), 0);
  EXPECT_EQ(OVScreenGetMetric(0), 0);
  EXPECT_NE(OVGetFullUserName(), nullptr);
}

TEST(OVBaseTest, ThreadPriorityReachesTheNamedThread) {
  std::atomic<pid_t> Tid{0};
  std::atomic<bool> Done{false};
  std::thread Worker([&] {
    Tid = gettid();
    while (!Done) std::this_thread::yield();
  });
  while (Tid == 0) std::this_thread::yield();
  const int Before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  // Priority -2 is precedence -32, lower than normal: always allowed when
  // the program itself runs at normal niceness.
  const bool Accepted = OVSetThreadPriority(Worker.native_handle(), -2);
  const int After = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid.load()));
  Done = true;
  Worker.join();
  if (Before <= 10) {
    EXPECT_TRUE(Accepted);
    EXPECT_EQ(After, 10);
  }
  // The calling thread keeps its own.
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), Before);
}

}  // namespace
