// Orvanekit's property and event paths, each beside its reference:
// - 10 M integer property reads through OVObjectGetProp against a loop of
//   plain virtual calls returning the same value (target: at most 10x);
// - 10 M custom events posted from 4 threads and delivered on the main loop
//   against a baseline doing the same queue work by hand (a mutex-guarded
//   deque, retain and release, g_main_context_wakeup when the queue was
//   empty, delivery from a GSource) (target: at most 1.5x).

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Cocoa/OVBase.h"

namespace {

constexpr int64_t PropReads = 10'000'000;
constexpr int64_t Events = 10'000'000;
// Must divide Events without remainder, here 2,500,000 each: the delivery loops wait for exactly
// Events deliveries and would otherwise block for good.
constexpr int Posters = 4;

void BM_GetPropInteger(benchmark::State& State) {
  OVHandle Handle = new OVObject();
  const int64_t Value = 42;
  OVObjectSetProp(Handle, prReference, 0, &Value, sizeof Value);
  int64_t Read = 0;
  for (auto _ : State) {
    OVObjectGetProp(Handle, prReference, 0, &Read, sizeof Read);
    benchmark::DoNotOptimize(Read);
  }
  OVObjectDispose(Handle);
}
BENCHMARK(BM_GetPropInteger)->Iterations(PropReads);

struct TGetter {
  virtual ~TGetter() = default;
  virtual int64_t get() const { return fValue; }
  int64_t fValue = 42;
};

void BM_GetPropInteger_VirtualCallReference(benchmark::State& State) {
  TGetter Getter;
  TGetter* Object = &Getter;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Object);  // no devirtualisation
    int64_t Read = Object->get();
    benchmark::DoNotOptimize(Read);
  }
}
BENCHMARK(BM_GetPropInteger_VirtualCallReference)->Iterations(PropReads);

// --- posting ------------------------------------------------------------------

int64_t CountEvent(OVHandle, void* Count, int64_t EventId, void*) {
  // The counter needs no atomic, as the handler runs on the thread that iterates the main context
  // and also reads it. Other event kinds are not counted, so they cannot end the wait early.
  if (EventId == evCustom) ++*static_cast<int64_t*>(Count);
  return 0;
}

void BM_PostAndDeliver(benchmark::State& State) {
  int64_t Delivered = 0;
  OVHandle Handle = new OVObject();
  OVObjectSetEventHandler(Handle, &CountEvent, &Delivered);
  for (auto _ : State) {
    Delivered = 0;
    std::vector<std::thread> Threads;
    for (int T = 0; T < Posters; ++T)
      Threads.emplace_back([Handle] {
        for (int64_t I = 0; I < Events / Posters; ++I) OVObjectPostCustomEvent(Handle, nullptr);
      });
    while (Delivered < Events) g_main_context_iteration(nullptr, TRUE);
    // By now every event has been delivered, so the joins are short. They must still come before
    // the vector is destroyed, because destroying a joinable thread terminates the program.
    for (std::thread& T : Threads) T.join();
  }
  OVObjectDispose(Handle);
  State.SetItemsProcessed(State.iterations() * Events);
}
BENCHMARK(BM_PostAndDeliver)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same queue work by hand, on a main context of its own.
struct TBaseline {
  // Starts with one reference, the creator's; each queued entry holds one more until it is
  // delivered.
  struct TObject {
    std::atomic<long> RefCount{1};
    int64_t (*Handler)(TObject*, void*) = nullptr;
    void* Data = nullptr;
    void retain() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    void release() {
      // fetch_sub answers the count before the subtraction, so 1 means the last reference. The
      // acquire and release order lets the deleting thread see what the others wrote.
      if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
  };
  struct TEntry {
    TObject* Object;
    void* Data;
  };
  std::mutex Lock;
  std::deque<TEntry> Queue;
  GMainContext* Context = g_main_context_new();
  GSource* Source = nullptr;

  void post(TObject* Object, void* Data) {
    // Taken before the entry becomes visible, or the loop could deliver and release it first and
    // free the object.
    Object->retain();
    bool WasEmpty;
    {
      std::lock_guard Guard(Lock);
      // Read under the same lock as the push, so exactly the post that fills an empty queue wakes
      // the loop. Later posts need no wakeup: ready() finds their entries before the loop sleeps
      // again.
      WasEmpty = Queue.empty();
      Queue.push_back({Object, Data});
    }
    if (WasEmpty) g_main_context_wakeup(Context);
  }
  bool ready() {
    std::lock_guard Guard(Lock);
    return !Queue.empty();
  }
  void deliver() {
    // At most 256 entries per dispatch, then control returns to the loop; 600 queued entries take
    // three dispatches of 256, 256 and 88.
    for (int I = 0; I < 256; ++I) {
      TEntry E;
      {
        // Held only for the pop, so posters can go on while the handler runs, and a handler that
        // posts would not deadlock.
        std::lock_guard Guard(Lock);
        if (Queue.empty()) return;
        E = Queue.front();
        Queue.pop_front();
      }
      if (E.Object->Handler != nullptr) E.Object->Handler(E.Object, E.Data);
      E.Object->release();
    }
  }

  // Base must stay the first member: GLib allocates sizeof(TSource) bytes and hands out a GSource
  // pointer, which the callbacks cast back to reach Owner.
  struct TSource {
    GSource Base;
    TBaseline* Owner;
  };
  static gboolean Prepare(GSource* S, gint* Timeout) {
    *Timeout = -1;
    return reinterpret_cast<TSource*>(S)->Owner->ready();
  }
  // Asked again after the poll, to catch entries posted while the loop slept.
  static gboolean Check(GSource* S) { return reinterpret_cast<TSource*>(S)->Owner->ready(); }
  static gboolean Dispatch(GSource* S, GSourceFunc, gpointer) {
    reinterpret_cast<TSource*>(S)->Owner->deliver();
    // Keeps the source attached; removing it would end delivery after the first batch.
    return G_SOURCE_CONTINUE;
  }
  static inline GSourceFuncs Funcs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

  TBaseline() {
    Source = g_source_new(&Funcs, sizeof(TSource));
    // Set before the source is attached, as Prepare and Check dereference it.
    reinterpret_cast<TSource*>(Source)->Owner = this;
    g_source_attach(Source, Context);
  }
  ~TBaseline() {
    g_source_destroy(Source);
    g_source_unref(Source);
    g_main_context_unref(Context);
  }
};

void BM_PostAndDeliver_BaselineReference(benchmark::State& State) {
  TBaseline Baseline;
  int64_t Delivered = 0;
  auto* Object = new TBaseline::TObject();
  Object->Data = &Delivered;
  Object->Handler = [](TBaseline::TObject* Self, void*) -> int64_t {
    ++*static_cast<int64_t*>(Self->Data);
    return 0;
  };
  g_main_context_push_thread_default(Baseline.Context);
  for (auto _ : State) {
    Delivered = 0;
    std::vector<std::thread> Threads;
    for (int T = 0; T < Posters; ++T)
      Threads.emplace_back([&Baseline, Object] {
        for (int64_t I = 0; I < Events / Posters; ++I) Baseline.post(Object, nullptr);
      });
    while (Delivered < Events) g_main_context_iteration(Baseline.Context, TRUE);
    for (std::thread& T : Threads) T.join();
  }
  g_main_context_pop_thread_default(Baseline.Context);
  // Drops the creator's reference. The delivered entries have already released theirs, so this
  // deletes the object.
  Object->release();
  State.SetItemsProcessed(State.iterations() * Events);
}
BENCHMARK(BM_PostAndDeliver_BaselineReference)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
