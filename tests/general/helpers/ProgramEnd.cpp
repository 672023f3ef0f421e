// Adds exit procedures, module finalisations and a module object, then
// returns from main; each step of the program end prints one line.

#include <cstdio>

#include "general/OrvaneSystem.h"

namespace {

struct TModuleState {
  ~TModuleState() { std::puts("module object freed"); }
};

}  // namespace

int main() {
  AddModuleFinalization([] { std::puts("finalisation 1"); });
  AddExitProc([] { std::puts("exit 1"); });
  GetModuleObject<TModuleState>();
  AddExitProc([] {
    std::puts("exit 2");
    AddExitProc([] { std::puts("exit 3"); });
  });
  return 0;
}
