#include "compiler/CompExecutable.h"

namespace {

// The x86-64 frame: return address, rbp, and the three registers a user
// function saves below it.
constexpr int32_t X64LocalFrameOverhead = 40;

const TExecutableCodeAssemblerClass StandIn{nullptr, [] { return X64LocalFrameOverhead; }};

const TExecutableCodeAssemblerClass*& Installed() {
  static const TExecutableCodeAssemblerClass* Class = &StandIn;
  return Class;
}

}  // namespace

const TExecutableCodeAssemblerClass* SetExecutableCodeAssemblerClass(const TExecutableCodeAssemblerClass* Class) {
  const TExecutableCodeAssemblerClass* Previous = Installed();
  Installed() = Class != nullptr ? Class : &StandIn;
  return Previous;
}

const TExecutableCodeAssemblerClass* GetExecutableCodeAssemblerClass() { return Installed(); }
