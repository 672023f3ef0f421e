// The class library's message procedure: Perform (a message record through
// the control's window procedure and its class's handler tables) against a
// plain virtual call with the same record, both on a control without handle.

#include <benchmark/benchmark.h>

#include "platform/vcl/Controls.h"
#include "platform/vcl/VclStart.h"

namespace {

// The reference: one virtual call taking the same record. The bodies are not
// inlined: otherwise the compiler guesses the target, inlines its body behind
// a check of the class and measures no call at all.
class TControlsBenchTarget : public TObject {
public:
  [[gnu::noinline]] virtual void Handle(TMessage& Message) {
    Message.Result += static_cast<LRESULT>(Message.WParam);
  }
};

class TControlsBenchDerived : public TControlsBenchTarget {
public:
  [[gnu::noinline]] void Handle(TMessage& Message) override {
    Message.Result += static_cast<LRESULT>(Message.LParam);
  }
};

constexpr int64_t ControlsBenchCalls = 10'000'000;

void BM_Perform10M(benchmark::State& State) {
  StartClassLibrary();
  TWinControl Control;
  for (auto _ : State) {
    LRESULT Sum = 0;
    for (int64_t I = 0; I < ControlsBenchCalls; ++I) Sum += Control.Perform(WM_APP + 5, 1, 2);
    benchmark::DoNotOptimize(Sum);
  }
}
BENCHMARK(BM_Perform10M)->Unit(benchmark::kMillisecond);

void BM_VirtualCall10M(benchmark::State& State) {
  TControlsBenchDerived Derived;
  TControlsBenchTarget* Target = &Derived;
  benchmark::DoNotOptimize(Target);
  for (auto _ : State) {
    LRESULT Sum = 0;
    for (int64_t I = 0; I < ControlsBenchCalls; ++I) {
      TMessage Message{WM_APP + 5, 1, 2, 0};
      benchmark::DoNotOptimize(Target);
      Target->Handle(Message);
      Sum += Message.Result;
    }
    benchmark::DoNotOptimize(Sum);
  }
}
BENCHMARK(BM_VirtualCall10M)->Unit(benchmark::kMillisecond);

}  // namespace
