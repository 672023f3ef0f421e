// Adds the windows' end, exit procedures, module finalisations and a module
// object, then returns from main; each step of the program end prints one
// line. The windows' end uses the module object, made after it was
// installed (as a window uses a module that starts after the class library).
// With the argument "late" a finalisation added before the module object was
// made uses it instead: the registry must end the process.

#include <cstdio>
#include <cstring>

#include "general/OrvaneSystem.h"

namespace {

struct TModuleState {
  ~TModuleState() { std::puts("module object freed"); }
  void Use(const char* By) { std::printf("module object used by %s\n", By); }
};

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered: the lines printed before an abort reach the file too.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const bool Late = argc > 1 && std::strcmp(argv[1], "late") == 0;
  SetWindowsEnd([] { GetModuleObject<TModuleState>().Use("the windows' end"); });
  AddModuleFinalization([] { std::puts("finalisation 1"); });
  if (Late) AddModuleFinalization([] { GetModuleObject<TModuleState>().Use("an earlier finalisation"); });
  AddExitProc([] { std::puts("exit 1"); });
  GetModuleObject<TModuleState>();
  AddExitProc([] {
    std::puts("exit 2");
    AddExitProc([] { std::puts("exit 3"); });
  });
  return 0;
}
