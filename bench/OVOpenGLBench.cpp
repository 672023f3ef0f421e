// Presenting an OpenGL frame of 1600 x 1000: the framework's flush (finish,
// read framebuffer 0 back, flip the rows, hand the frame over) beside the bare
// finish + read back + row flip of the same size, in the same run. Mesa's
// software rasteriser (LIBGL_ALWAYS_SOFTWARE=1), as in the tests.

#include <EGL/egl.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVOpenGL.h"

namespace {

constexpr int32_t FlushWidth = 1600;
constexpr int32_t FlushHeight = 1000;

using TBenchFinish = void (*)();
using TBenchReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
using TBenchViewport = void (*)(int, int, int, int);
using TBenchClearColor = void (*)(float, float, float, float);
using TBenchClear = void (*)(unsigned);

// One context with a drawable of the frame's size, current on the benchmark's
// thread and cleared once (both cases read the same pixels).
OVHandle BenchContext() {
  static OVHandle Context = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    OVHandle Result = OVOpenGLContextCreate();
    if (Result == nullptr || !OVOpenGLContextSetDrawableSize(Result, FlushWidth, FlushHeight)) return OVHandle();
    return Result;
  }();
  return Context;
}

bool BenchPrepare(benchmark::State& State) {
  OVHandle Context = BenchContext();
  if (Context == nullptr || !OVOpenGLContextActivate(Context)) {
    State.SkipWithError("EGL could not make an OpenGL context");
    return false;
  }
  reinterpret_cast<TBenchViewport>(eglGetProcAddress("glViewport"))(0, 0, FlushWidth, FlushHeight);
  reinterpret_cast<TBenchClearColor>(eglGetProcAddress("glClearColor"))(0.2f, 0.4f, 0.6f, 1.0f);
  reinterpret_cast<TBenchClear>(eglGetProcAddress("glClear"))(0x4000);
  return true;
}

void BM_FlushBuffer(benchmark::State& State) {
  if (!BenchPrepare(State)) return;
  for (auto _ : State) OVOpenGLContextFlushBuffer(BenchContext());
  State.SetItemsProcessed(State.iterations());
  OVOpenGLContextDeactivate();
}
BENCHMARK(BM_FlushBuffer)->Unit(benchmark::kMillisecond);

// The reference: glFinish, glReadPixels (GL_BGRA) and a row flip into a
// second buffer.
void BM_BareFinishReadAndFlip(benchmark::State& State) {
  if (!BenchPrepare(State)) return;
  const auto Finish = reinterpret_cast<TBenchFinish>(eglGetProcAddress("glFinish"));
  const auto ReadPixels = reinterpret_cast<TBenchReadPixels>(eglGetProcAddress("glReadPixels"));
  const size_t Row = size_t(FlushWidth) * 4;
  std::vector<uint8_t> Read(Row * FlushHeight), Flipped(Row * FlushHeight);
  for (auto _ : State) {
    Finish();
    ReadPixels(0, 0, FlushWidth, FlushHeight, 0x80E1, 0x1401, Read.data());
    for (int Y = 0; Y < FlushHeight; Y++)
      std::memcpy(Flipped.data() + Row * Y, Read.data() + Row * (FlushHeight - 1 - Y), Row);
    benchmark::DoNotOptimize(Flipped.data());
  }
  State.SetItemsProcessed(State.iterations());
  OVOpenGLContextDeactivate();
}
BENCHMARK(BM_BareFinishReadAndFlip)->Unit(benchmark::kMillisecond);

}  // namespace
