// The libFuzzer entry of every fuzz target (built with -DKX_FUZZ=ON): the
// environment variable KX_FUZZ_TARGET names the target (scripts/fuzz sets
// it), whose function then gets each input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

TFuzzFunction Target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const char* Name = std::getenv("KX_FUZZ_TARGET");
  const TFuzzTarget* Found = Name != nullptr ? FindFuzzTarget(Name) : nullptr;
  if (Found == nullptr) {
    std::fprintf(stderr, "KX_FUZZ_TARGET must name one of:");
    for (const TFuzzTarget& Each : FuzzTargets) std::fprintf(stderr, " %s", Each.Name);
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  Target = Found->Run;
  // Lives to the end of the process: the targets share one settings home.
  new TFuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Target(Data, Size);
  return 0;
}
