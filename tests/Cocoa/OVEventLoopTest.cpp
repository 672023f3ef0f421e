#include "Cocoa/OVEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Cocoa/OVBase.h"
#include "tests/support/Cocoa/LoopTestSupport.h"

// The posting rules on GLib's default main loop, without a window server.

namespace {

// A handle whose handler counts and records the delivered data pointers.
struct TReceiver {
  OVHandle Handle = new OVObject();
  std::vector<void*> Received;
  std::function<void(void*)> OnEvent;

  TReceiver() { OVObjectSetEventHandler(Handle, &Handler, this); }
  ~TReceiver() {
    OVObjectDispose(Handle);
    // Whatever is still queued reaches nobody; the queue is left empty.
    while (OVIsTracking()) OVTrackingEnd();
    DispatchReady();
  }
  static int64_t Handler(OVHandle, void* Self, int64_t EventId, void* Data) {
    auto* R = static_cast<TReceiver*>(Self);
    if (EventId == evCustom) {
      R->Received.push_back(Data);
      if (R->OnEvent) R->OnEvent(Data);
    }
    return 0;
  }
};

void* Tag(uintptr_t N) { return reinterpret_cast<void*>(N); }

// Tracking raised for a scope.
struct TTracking {
  TTracking() { OVTrackingBegin(); }
  ~TTracking() { OVTrackingEnd(); }
};

TEST(OVEventLoopTest, PostsOfFourThreadsArriveInEachThreadsOrder) {
  TReceiver R;
  constexpr uintptr_t Threads = 4, Posts = 10000;
  std::vector<std::thread> Workers;
  for (uintptr_t T = 0; T < Threads; ++T)
    Workers.emplace_back([&, T] {
      for (uintptr_t I = 0; I < Posts; ++I) OVObjectPostCustomEvent(R.Handle, Tag((T << 32) | (I + 1)));
    });
  // The loop waits in poll and is woken by the posts.
  EXPECT_TRUE(PumpUntil([&] { return R.Received.size() == Threads * Posts; }));
  for (std::thread& W : Workers) W.join();
  std::vector<uintptr_t> Next(Threads, 1);
  for (void* P : R.Received) {
    const auto V = reinterpret_cast<uintptr_t>(P);
    ASSERT_EQ(V & 0xFFFFFFFF, Next[V >> 32]) << "thread " << (V >> 32);
    ++Next[V >> 32];
  }
  EXPECT_EQ(OVPostedEventCount(), 0);
}

TEST(OVEventLoopTest, OneDispatchDeliversAtMost256AndProcessMessagesTheRest) {
  TReceiver R;
  for (uintptr_t I = 1; I <= 600; ++I) OVObjectPostCustomEvent(R.Handle, Tag(I));
  EXPECT_TRUE(g_main_context_iteration(nullptr, FALSE));
  EXPECT_EQ(R.Received.size(), 256u);
  OVApplicationProcessMessages();
  ASSERT_EQ(R.Received.size(), 600u);
  EXPECT_EQ(R.Received.back(), Tag(600));
}

// When a post is delivered, by who posts it and when: now, or only after
// tracking ends.
TEST(OVEventLoopTest, DuringTrackingOnlyThreadAndScrollPostsAreDelivered) {
  struct TCase {
    bool FromThread, InScroll, Tracking, DeliveredNow;
  } Cases[] = {
      {false, false, false, true},  {false, false, true, false}, {false, true, true, true},
      {false, true, false, true},   {true, false, true, true},   {true, false, false, true},
      {true, true, true, true},  // a thread's post while the main thread is inside a scroll notification
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "thread " << C.FromThread << ", scroll " << C.InScroll << ", tracking "
                                    << C.Tracking);
    if (C.Tracking) {
      EXPECT_EQ(OVPostDeliveredWhileTracking(!C.FromThread, C.InScroll && !C.FromThread), C.DeliveredNow);
    }
    TReceiver R;
    if (C.Tracking) OVTrackingBegin();
    if (C.InScroll) OVScrollNotificationBegin();
    if (C.FromThread)
      std::thread([&] { OVObjectPostCustomEvent(R.Handle, Tag(1)); }).join();
    else
      OVObjectPostCustomEvent(R.Handle, Tag(1));
    if (C.InScroll) OVScrollNotificationEnd();
    DispatchReady();
    EXPECT_EQ(R.Received.size(), C.DeliveredNow ? 1u : 0u);
    if (C.Tracking) OVTrackingEnd();
    DispatchReady();
    EXPECT_EQ(R.Received.size(), 1u);
  }
}

TEST(OVEventLoopTest, HeldPostsNeitherDelayAThreadsPostNorSpinTheLoop) {
  TReceiver R;
  {
    TTracking Tracking;
    OVTrackingBegin();  // raised twice: lowered in pairs
    OVObjectPostCustomEvent(R.Handle, Tag(1));
    OVObjectPostCustomEvent(R.Handle, Tag(2));
    // Only held posts: nothing is ready, no dispatch runs.
    EXPECT_FALSE(g_main_context_pending(nullptr));
    EXPECT_FALSE(g_main_context_iteration(nullptr, FALSE));
    OVApplicationProcessMessages();
    EXPECT_TRUE(R.Received.empty());
    // The thread posts once the loop has prepared its sources (and found
    // nothing ready), so only its wake-up gets the loop out of poll. The
    // probe comes after the framework's source in the prepare order.
    struct TProbe {
      GSource Source;
      std::atomic<bool>* Prepared;
    };
    static GSourceFuncs ProbeFuncs = {[](GSource* S, gint* Timeout) -> gboolean {
                                        *Timeout = -1;
                                        reinterpret_cast<TProbe*>(S)->Prepared->store(true);
                                        return FALSE;
                                      },
                                      nullptr, nullptr, nullptr, nullptr, nullptr};
    std::atomic<bool> Prepared{false};
    GSource* Probe = g_source_new(&ProbeFuncs, sizeof(TProbe));
    reinterpret_cast<TProbe*>(Probe)->Prepared = &Prepared;
    g_source_set_priority(Probe, G_PRIORITY_LOW);
    g_source_attach(Probe, nullptr);
    std::thread Worker([&] {
      while (!Prepared.load()) std::this_thread::yield();
      OVObjectPostCustomEvent(R.Handle, Tag(3));
    });
    EXPECT_TRUE(PumpUntil([&] { return !R.Received.empty(); }));
    Worker.join();
    g_source_destroy(Probe);
    g_source_unref(Probe);
    EXPECT_EQ(R.Received, std::vector<void*>{Tag(3)});
    OVTrackingEnd();
    EXPECT_TRUE(OVIsTracking());
    DispatchReady();
    EXPECT_EQ(R.Received.size(), 1u);
  }
  // Held posts come after tracking, in the order they were made.
  EXPECT_FALSE(OVIsTracking());
  DispatchReady();
  EXPECT_EQ(R.Received, (std::vector<void*>{Tag(3), Tag(1), Tag(2)}));
}

TEST(OVEventLoopTest, AnUnbalancedTrackingEndIsReportedAndIgnored) {
  static std::vector<std::string> Reported;
  Reported.clear();
  const OVAssertionHandler Previous = OVSetAssertionHandler(
      [](const char*, const char*, int32_t, const char* Description) { Reported.push_back(Description); });
  OVTrackingEnd();
  OVSetAssertionHandler(Previous);
  EXPECT_EQ(Reported, std::vector<std::string>{"Tracking ended without a begin"});
  EXPECT_FALSE(OVIsTracking());
}

TEST(OVEventLoopTest, ARepostingHandlerDoesNotKeepProcessMessagesLooping) {
  TReceiver R;
  R.OnEvent = [&](void* Data) { OVObjectPostCustomEvent(R.Handle, Data); };
  OVObjectPostCustomEvent(R.Handle, Tag(1));
  OVObjectPostCustomEvent(R.Handle, Tag(2));
  OVApplicationProcessMessages();
  EXPECT_EQ(R.Received.size(), 2u);
  OVApplicationProcessMessages();
  EXPECT_EQ(R.Received.size(), 4u);
  R.OnEvent = nullptr;
}

TEST(OVEventLoopTest, AHandlersExceptionLeavesProcessMessagesAndTheRestStaysQueued) {
  TReceiver R;
  R.OnEvent = [](void* Data) {
    if (Data == Tag(2)) throw std::runtime_error("handler failed");
  };
  for (uintptr_t I = 1; I <= 3; ++I) OVObjectPostCustomEvent(R.Handle, Tag(I));
  EXPECT_THROW(OVApplicationProcessMessages(), std::runtime_error);
  EXPECT_EQ(R.Received.size(), 2u);
  OVApplicationProcessMessages();
  EXPECT_EQ(R.Received, (std::vector<void*>{Tag(1), Tag(2), Tag(3)}));
}

TEST(OVEventLoopTest, PostsToADisposedHandleReachNobody) {
  int Calls = 0;
  auto Count = [](OVHandle, void* Data, int64_t EventId, void*) -> int64_t {
    if (EventId == evCustom) ++*static_cast<int*>(Data);
    return 0;
  };
  // Disposed with posts in flight, and disposed while another thread posts
  // through its own reference.
  OVHandle Handle = new OVObject();
  OVObjectSetEventHandler(Handle, Count, &Calls);
  OVObjectPostCustomEvent(Handle, nullptr);
  Handle->retain();  // the thread's reference
  std::atomic<bool> Started{false};
  std::thread Worker([&] {
    for (int I = 0; I < 2000; ++I) {
      OVObjectPostCustomEvent(Handle, nullptr);
      Started = true;
    }
    Handle->release();
  });
  while (!Started) std::this_thread::yield();
  OVObjectDispose(Handle);
  Worker.join();
  EXPECT_GT(OVPostedEventCount(), 0);
  OVApplicationProcessMessages();
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(OVPostedEventCount(), 0);
  EXPECT_FALSE(OVObjectPostCustomEvent(nullptr, nullptr));
}

}  // namespace
