#pragma once
// The executable code image as the rest of the back end reaches it before the
// processor's image registers itself: its class reference.

#include <cstdint>
#include <memory>

class TExecutableCodeAssembler;
class TFloatConfiguration;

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
