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

void TExecutableCodeAssembler::AppendCode(TRoutineAssembler* Block) {
  if (Block == nullptr) return;
  const int32_t Base = GetSize();
  Write(Block->GetCode(), Block->GetLength());
  TExternalRefList* Refs = Block->GetExternalRefs();
  TExternalRefList* Own = GetExternalRefs();
  for (int32_t I = 0; I < Refs->GetCount(); ++I) {
    TExternalRef Ref = Refs->GetRef(I);
    Ref.Position += Base;
    Own->Add(Ref);
  }
  GetErrorAddresses()->AddShifted(*Block->GetErrorAddresses(), Base);
}

void TExecutableCodeAssembler::RunUnguarded(void* Argument) {
  reinterpret_cast<void (*)(void*)>(GetCode())(Argument);
}
