#pragma once
// The executable code image as the rest of the back end reaches it before the
// processor's image registers itself: its class reference.

#include <cstdint>
#include <memory>

#include "compiler/CompCodeClasses.h"

class TFloatConfiguration;

// An image of generated code that can be run. This is the part the constant
// evaluator uses; the processor's image implements the glue it emits.
class TExecutableCodeAssembler : public TRoutineAssembler {
public:
  // Not owned.
  explicit TExecutableCodeAssembler(TFloatConfiguration* Configuration) : FFloatConfiguration(Configuration) {}

  // The global routine's epilogue, without the return.
  virtual void EmitEpilogue() = 0;
  // Loads the instance data pointer from the fractal variables at Offset.
  virtual void EmitLoadInstance(int32_t Offset) = 0;
  virtual void EmitReturn() = 0;
  // The global routine's prologue for a routine that changes UsedRegisters
  // and needs FrameSize bytes of frame.
  virtual void EmitPrologue(const TRegisterSet& UsedRegisters, int32_t FrameSize) = 0;

  // Appends Block's code with its references and error addresses moved to
  // where it lands; nothing for none. Block keeps its code.
  void AppendCode(TRoutineAssembler* Block);
  // Calls the code as a routine with Argument, without any fault guard.
  void RunUnguarded(void* Argument);

  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration; }

private:
  TFloatConfiguration* FFloatConfiguration;
};

// The class of the executable code image in use: its maker and the
// operations called on the class.
struct TExecutableCodeAssemblerClass {
  std::unique_ptr<TExecutableCodeAssembler> (*Create)(TFloatConfiguration* Configuration) = nullptr;
  // Bytes between a user function's parameters and its locals that the
  // image's frame takes (return address, saved registers, frame link).
  int32_t (*GetLocalFrameOverhead)() = nullptr;
};

// Installed by the processor's image at start-up; answers the one installed
// before. Until then a stand-in answers the x86-64 frame overhead (40) and
// makes no image.
const TExecutableCodeAssemblerClass* SetExecutableCodeAssemblerClass(const TExecutableCodeAssemblerClass* Class);
const TExecutableCodeAssemblerClass* GetExecutableCodeAssemblerClass();
