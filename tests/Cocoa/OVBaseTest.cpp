/*
 * Exercises the handle-based object layer: posted events, disposal, property transfer by id and
 * size, modules with their resources, the application object and thread priority. Results are
 * observed through an event handler that appends to a recorder passed as its data, and an
 * assertion handler that collects reports in a static list. Posted events wait in a queue until
 * the main thread processes messages, so the tests post, pump and then compare. The application is
 * shared by the whole process through OVApp, so a test notes whether it exists already or disposes
 * it at the end.
 */
#include "Cocoa/OVBase.h"

#include "Cocoa/OVEventLoop.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// Event id and data pointer in order of arrival. The pointer is kept as it came, so tests compare
// addresses and what was posted must outlive the comparison.
struct TRecorder {
  std::vector<std::pair<int64_t, void*>> Events;
};

// Finds its recorder through the handler data, so the recorder must live until the handle is
// disposed, which itself sends a last event.
int64_t Record(OVHandle, void* HandlerData, int64_t EventId, void* Data) {
  static_cast<TRecorder*>(HandlerData)->Events.emplace_back(EventId, Data);
  return 0;
}

TEST(OVBaseTest, CustomEventsFromOtherThreadsArriveInOrderOnTheMainThread) {
  TRecorder Recorder;
  OVHandle Handle = new OVObject();
  OVObjectSetEventHandler(Handle, &Record, &Recorder);
  int A = 0, B = 0;
  // Posted before the worker starts, which fixes the expected order; otherwise it would depend on
  // scheduling.
  EXPECT_TRUE(OVObjectPostCustomEvent(Handle, &A));
  std::thread Worker([&] {
    EXPECT_TRUE(OVObjectPostCustomEvent(Handle, &B));
    OVApplicationProcessMessages();  // not the main thread: delivers nothing
  });
  // After the join the second event is surely queued and the worker's own pump is over, so an
  // empty recorder proves that neither delivered anything.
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
  // The one event is the disposal's own. The custom event was still queued then, and pumping it
  // afterwards must not reach the handler.
  ASSERT_EQ(Recorder.Events.size(), 1u);
  EXPECT_EQ(Recorder.Events[0].first, evDisposed);
  EXPECT_FALSE(OVObjectPostCustomEvent(nullptr, &A));
  OVObjectDispose(nullptr);
}

// Captures what the framework reports through the assertion handler.
struct TAssertions {
  // Static because the assertion handler is a plain function without a data pointer. All instances
  // share the list, so it is cleared on entry and on exit.
  static inline std::vector<std::string> Reported;
  OVAssertionHandler Previous;
  // Installing returns the handler that was active; the destructor puts it back, so the capture
  // ends with the scope even when an ASSERT leaves the test early.
  TAssertions() : Previous(OVSetAssertionHandler(&Capture)) { Reported.clear(); }
  ~TAssertions() {
    OVSetAssertionHandler(Previous);
    Reported.clear();
  }
  static void Capture(const char* Function, const char* File, int32_t Line, const char* Description) {
    EXPECT_NE(Function, nullptr);
    EXPECT_NE(File, nullptr);
    EXPECT_GT(Line, 0);
    Reported.push_back(Description);
  }
};

// One property per value kind, stored as raw bytes of the kind's size.
class TAllKinds : public OVObject {
public:
  // Row K belongs to the value kind K and is reached as property K + 1, because ids below 1 are
  // left to the base class.
  unsigned char Stored[ValueKindCount][32] = {};
  CFStringHolder Text{CFStringCreateWithBytes("text", 4, kCFStringEncodingUTF8)};

  // Ids outside 1 to ValueKindCount go to the base class, which answers prReference and reports
  // unknown ids.
  void getProp(int32_t Id, int32_t Index, const PropWriter& W) override {
    if (Id < 1 || Id > ValueKindCount) return OVObject::getProp(Id, Index, W);
    unsigned char* V = Stored[Id - 1];
    switch (static_cast<OVValueKind>(Id - 1)) {
      case vkBoolean: W.writeBoolean(*reinterpret_cast<int32_t*>(V) != 0); break;
      case vkInteger: W.writeInteger(*reinterpret_cast<int64_t*>(V)); break;
      case vkReal: W.writeReal(*reinterpret_cast<double*>(V)); break;
      case vkPoint: W.writePoint(*reinterpret_cast<CGPoint*>(V)); break;
      case vkRect: W.writeRect(*reinterpret_cast<CGRect*>(V)); break;
      // Reads ignore the stored row and hand out the string, so the test knows which object to
      // expect and can count its references.
      case vkObject: W.writeObject(Text.get()); break;
      case vkHandle: W.writeHandle(*reinterpret_cast<OVHandle*>(V)); break;
      case vkFont: W.writeFont(*reinterpret_cast<OVFontData*>(V)); break;
      case vkSelection: W.writeSelection(*reinterpret_cast<OVEditSelection*>(V)); break;
      case vkKey: W.writeKey(*reinterpret_cast<OVKeyEvent*>(V)); break;
    }
  }
  void setProp(int32_t Id, int32_t Index, const PropReader& R) override {
    if (Id < 1 || Id > ValueKindCount) return OVObject::setProp(Id, Index, R);
    unsigned char* V = Stored[Id - 1];
    switch (static_cast<OVValueKind>(Id - 1)) {
      case vkBoolean: {
        bool B;
        // Stored only if the reader accepted the size; after a refusal the local was never set and
        // must not be used.
        if (R.readBoolean(B)) *reinterpret_cast<int32_t*>(V) = B;
        break;
      }
      // Here the reader writes straight into the row, so leaving it untouched at a wrong size is
      // up to the reader, which the byte comparison in the test checks.
      case vkInteger: R.readInteger(*reinterpret_cast<int64_t*>(V)); break;
      case vkReal: R.readReal(*reinterpret_cast<double*>(V)); break;
      case vkPoint: R.readPoint(*reinterpret_cast<CGPoint*>(V)); break;
      case vkRect: R.readRect(*reinterpret_cast<CGRect*>(V)); break;
      case vkObject: {
        CFTypeRef O;
        if (R.readObject(O)) *reinterpret_cast<CFTypeRef*>(V) = O;  // not kept: the test only compares
        break;
      }
      case vkHandle: R.readHandle(*reinterpret_cast<OVHandle*>(V)); break;
      case vkFont: R.readFont(*reinterpret_cast<OVFontData*>(V)); break;
      case vkSelection: R.readSelection(*reinterpret_cast<OVEditSelection*>(V)); break;
      case vkKey: R.readKey(*reinterpret_cast<OVKeyEvent*>(V)); break;
    }
  }
};

TEST(OVBaseTest, EveryValueKindTransfersOnlyAtItsOwnSize) {
  TAssertions Assertions;
  auto* Object = new TAllKinds();
  for (int32_t K = 0; K < ValueKindCount; ++K) {
    const auto Kind = static_cast<OVValueKind>(K);
    const int32_t Size = OVValueKindSize(Kind);
    SCOPED_TRACE("value kind " + std::to_string(K));
    if (Kind == vkObject) continue;  // below: the written value is the object, read retained
    // The right size: what is written reads back.
    unsigned char In[40], Out[40];
    // Neighbouring bytes differ, so a short or shifted copy shows up. For K = 2 the bytes run from
    // 33 to 72.
    for (int I = 0; I < 40; ++I) In[I] = static_cast<unsigned char>(K * 16 + I + 1);
    if (Kind == vkBoolean) std::memcpy(In, "\x07\0\0\0", 4);  // any non-zero is true
    OVObjectSetProp(Object, K + 1, 0, In, Size);
    // The filler marks bytes that were not written: Out[Size] must still be 0xAB after the read,
    // or it ran past the value.
    std::memset(Out, 0xAB, sizeof Out);
    OVObjectGetProp(Object, K + 1, 0, Out, Size);
    // A boolean comes back normalised, not byte for byte: 7 goes in and 1 comes out.
    if (Kind == vkBoolean)
      EXPECT_EQ(*reinterpret_cast<int32_t*>(Out), 1);
    else
      EXPECT_EQ(std::memcmp(In, Out, static_cast<size_t>(Size)), 0);
    EXPECT_EQ(Out[Size], 0xAB);
    EXPECT_TRUE(Assertions.Reported.empty());
    // Wrong sizes: reported, and neither the caller's buffer nor the stored
    // value changes.
    for (const int32_t Wrong : {Size - 4, Size + 4, 0, -1}) {
      // Taken anew for each wrong size, since the row must equal what the last accepted write left
      // there.
      unsigned char Before[32];
      std::memcpy(Before, Object->Stored[K], sizeof Before);
      std::memset(Out, 0xAB, sizeof Out);
      OVObjectGetProp(Object, K + 1, 0, Out, Wrong);
      EXPECT_EQ(std::count(Out, Out + sizeof Out, 0xAB), static_cast<long>(sizeof Out)) << Wrong;
      // Out still holds only filler here, so a write that was wrongly accepted would change the
      // row.
      OVObjectSetProp(Object, K + 1, 0, Out, Wrong);
      EXPECT_EQ(std::memcmp(Before, Object->Stored[K], sizeof Before), 0) << Wrong;
      // One report from the read and one from the write. The list is then emptied, since the next
      // kind expects none after its valid transfers.
      EXPECT_EQ(Assertions.Reported, std::vector<std::string>(2, "Incorrect property value size")) << Wrong;
      Assertions.Reported.clear();
    }
  }
  // An object is read retained, once per read: two reads, two references.
  CFTypeRef First = nullptr, Second = nullptr;
  OVObjectGetProp(Object, vkObject + 1, 0, &First, 8);
  OVObjectGetProp(Object, vkObject + 1, 0, &Second, 8);
  ASSERT_EQ(First, Object->Text.get());
  ASSERT_EQ(Second, First);
  CFRelease(First);
  CFRelease(Second);
  EXPECT_EQ(CFStringGetUTF8Text(Object->Text.get()), "text");  // still alive: the object's own reference
  int32_t Small = 3;
  OVObjectGetProp(Object, vkObject + 1, 0, &Small, sizeof Small);  // a wrong size retains nothing
  EXPECT_EQ(Small, 3);
  EXPECT_EQ(Assertions.Reported, std::vector<std::string>{"Incorrect property value size"});
  OVObjectDispose(Object);
}

TEST(OVBaseTest, PropertyZeroOnEveryClassAndUnknownIdsAreReported) {
  TAssertions Assertions;
  const std::string Path = std::filesystem::temp_directory_path().string();
  const CFStringHolder PathText(CFStringCreateWithBytes(Path.data(), Path.size(), kCFStringEncodingUTF8));
  // Must be read before the create call, which sets OVApp. An application that was there before is
  // left alive at the end.
  const bool OwnApp = OVApp == nullptr;
  OVHandle App = OVApplicationCreateWithBundleId(nullptr);
  Assertions.Reported.clear();  // a second application is reported
  struct TCase {
    const char* Class;
    OVHandle Handle;
  } Cases[] = {{"object", new OVObject()},
               {"module", OVModuleCreate(PathText.get())},
               {"pool", OVAutoreleasePoolCreate()},
               {"application", App}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Class);
    ASSERT_NE(C.Handle, nullptr);
    // The top bit is set and all eight bytes differ, so a transfer cut to 32 bits or one that
    // loses a byte would not compare equal.
    const int64_t Value = static_cast<int64_t>(0xF123456789ABCDEFull);
    OVObjectSetProp(C.Handle, prReference, 0, &Value, sizeof Value);
    int64_t Read = 0;
    OVObjectGetProp(C.Handle, prReference, 0, &Read, sizeof Read);
    EXPECT_EQ(Read, Value);
    OVObjectSetProp(C.Handle, prReference, 0, &Read, 0);  // reported, nothing changes
    int64_t Unknown = 5;
    OVObjectGetProp(C.Handle, 77, 0, &Unknown, sizeof Unknown);
    OVObjectSetProp(C.Handle, 77, 0, &Unknown, sizeof Unknown);
    EXPECT_EQ(Unknown, 5);
    // Reports in call order: the write of size 0, then the read and the write of id 77. Neither
    // changes the caller's 5.
    EXPECT_EQ(Assertions.Reported, (std::vector<std::string>{"Incorrect property value size", "Unknown property 77",
                                                            "Unknown property 77"}));
    OVObjectGetProp(C.Handle, prReference, 0, &Read, sizeof Read);
    EXPECT_EQ(Read, Value);
    Assertions.Reported.clear();
    if (C.Handle != App || OwnApp) OVObjectDispose(C.Handle);
  }
  // A null handle reads back nothing and reports nothing.
  int64_t Untouched = 9;
  OVObjectGetProp(nullptr, prReference, 0, &Untouched, sizeof Untouched);
  OVObjectSetProp(nullptr, prReference, 0, &Untouched, sizeof Untouched);
  OVObjectSetEventHandler(nullptr, &Record, nullptr);
  EXPECT_EQ(Untouched, 9);
  EXPECT_TRUE(Assertions.Reported.empty());
}

TEST(OVBaseTest, DisposeRaisesEventZeroThenSilencesTheHandle) {
  struct TProbe : OVObject {
    std::vector<std::string>* Log;
    explicit TProbe(std::vector<std::string>* L) : Log(L) {}
    // Runs after the disposal event has gone out. The event sent from here must not be logged,
    // which shows that the handler is already detached.
    void dispose() override {
      Log->push_back("dispose");
      sendEvent(evCustom);  // the platform tearing down: reaches nobody
      OVObject::dispose();
    }
  };
  std::vector<std::string> Log;
  // Captures nothing, so it converts to the plain function pointer the handler needs; the log
  // travels as handler data.
  auto Handler = [](OVHandle, void* Data, int64_t EventId, void*) -> int64_t {
    static_cast<std::vector<std::string>*>(Data)->push_back("event " + std::to_string(EventId));
    return 0;
  };
  OVHandle Handle = new TProbe(&Log);
  OVObjectSetEventHandler(Handle, Handler, &Log);
  OVObjectDispose(Handle);
  // "event 0" comes first, while the object is still whole. A third entry would mean that the
  // custom event got through.
  EXPECT_EQ(Log, (std::vector<std::string>{"event 0", "dispose"}));
}

TEST(OVBaseTest, ApplicationModulesFindResourcesBesideTheExecutable) {
  OVHandle App = OVApplicationCreateWithBundleId(nullptr);
  ASSERT_NE(App, nullptr);
  // There is one application per process: a second create call answers the existing handle.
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
  // The process id keeps test processes that run at the same time from the same folder from
  // removing each other's file.
  const std::string Own = "Bundled" + std::to_string(getpid());
  std::filesystem::create_directories(Bundle / "Resources");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // looked up.
  std::ofstream(Bundle / "Resources" / (Own + ".txt")) << "x";
  const CFStringHolder OwnName(CFStringCreateWithBytes(Own.data(), Own.size(), kCFStringEncodingUTF8));
  const CFStringHolder Type(CFStringCreateWithBytes("txt", 3, kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringGetUTF8Text(OVModuleGetResourcePath(Main, OwnName.get(), Type.get())),
            (Bundle / "Resources" / (Own + ".txt")).string());
  std::filesystem::remove(Bundle / "Resources" / (Own + ".txt"));
  // Also clears OVApp, so a later test can create an application of its own.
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
  // The extension is not guessed: without a type, "Own" does not match Own.txt.
  EXPECT_EQ(OVModuleGetResourcePath(Module, Own.get(), nullptr), nullptr);
  OVObjectDispose(Module);
  std::filesystem::remove_all(Bundle);
}

TEST(OVBaseTest, WithoutADisplayTheApplicationSaysSoInOneLineAndGoesOnHeadless) {
  // The tests of this binary run without a display (their CTest entries unset it).
  const bool OwnApp = OVApp == nullptr;
  // The message is expected while the application is being created, so with one already present
  // there is nothing to capture.
  if (!OwnApp) GTEST_SKIP() << "an application exists already";
  testing::internal::CaptureStderr();
  OVHandle App = OVApplicationCreateWithBundleId(nullptr);
  const std::string Err = testing::internal::GetCapturedStderr();
  ASSERT_NE(App, nullptr);
  EXPECT_FALSE(OVHasDisplay());
  EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
  EXPECT_NE(Err.find("no window server"), std::string::npos) << Err;
  EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");
  OVObjectDispose(App);
}

TEST(OVBaseTest, StandInsOfTheWindowServerAnswerZero) {
  // Starts away from zero, so zeros afterwards prove that the call wrote the point.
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
  // Zero means the worker has not published its id yet; a running thread's id is not zero.
  std::atomic<pid_t> Tid{0};
  std::atomic<bool> Done{false};
  std::thread Worker([&] {
    // On Linux niceness belongs to the thread, and getpriority accepts a thread id. The worker
    // then spins to stay alive until its niceness has been read.
    Tid = gettid();
    while (!Done) std::this_thread::yield();
  });
  while (Tid == 0) std::this_thread::yield();
  // A new thread inherits its creator's niceness, so this is the worker's starting value too.
  const int Before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  // Priority -2 is precedence -32: ten steps of niceness below the process,
  // always allowed.
  const bool Accepted = OVSetThreadPriority(Worker.native_handle(), -2);
  const int After = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid.load()));
  // Set only after the reading above, because the thread id stops being valid once the worker
  // ends.
  Done = true;
  Worker.join();
  EXPECT_TRUE(Accepted);
  // Niceness ends at 19: from 0 the worker lands on 10, from 12 on 19 and not 22.
  EXPECT_EQ(After, std::min(Before + 10, 19));
  // The calling thread keeps its own.
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), Before);
}

}  // namespace
