#pragma once
// The executable code image: generated code that can be run. Blocks are
// appended, the image is linked once when its code is first asked for, and
// from then on it is a live image that calculation threads call. The module
// also keeps the list of live images, through which a null-object access made
// by generated code is mapped to the statement that made it.
//
// Code memory is never writable and executable at once: an image is writable
// while it is built and linked, executable (read-only) from linking until
// Reset, and made writable again only for a patch between BeginPatch and
// EndPatch, before any thread runs the code. A processor's image may instead
// keep two views of the same memory, one writable (the block, where code is
// written and patched) and one executable (where the code runs and what
// GetCode answers); then every address that the code holds or computes is
// one of the executable view.

#include <cstdint>
#include <exception>
#include <memory>

#include "compiler/CompCodeClasses.h"
#include "general/OrvaneSystem.h"

class TExecutableCodeAssembler;
class TFloatConfiguration;

// The class of the executable code image in use: its maker and the
// operations called on the class.
struct TExecutableCodeAssemblerClass {
  std::unique_ptr<TExecutableCodeAssembler> (*Create)(TFloatConfiguration* Configuration) = nullptr;
  // Bytes between a user function's parameters and its locals that the
  // image's frame takes (return address, saved registers, frame link).
  int32_t (*GetLocalFrameOverhead)() = nullptr;
  // Bytes of the code that EmitLoadInstance writes.
  int32_t (*GetLoadInstanceSize)() = nullptr;
};

// Installed by the processor's image at start-up; answers the one installed
// before. Until then a stand-in answers the x86-64 frame overhead (40) and
// makes no image.
const TExecutableCodeAssemblerClass* SetExecutableCodeAssemblerClass(const TExecutableCodeAssemblerClass* Class);
const TExecutableCodeAssemblerClass* GetExecutableCodeAssemblerClass();

// Generated code is entered with one argument: the calling thread's fractal
// variables.
using TGeneratedCodeEntry = void (*)(void* Argument);

class TExecutableCodeAssembler : public TRoutineAssembler {
public:
  // Configuration is not owned.
  explicit TExecutableCodeAssembler(TFloatConfiguration* Configuration);
  // Takes the image out of the live images.
  ~TExecutableCodeAssembler() override;

  // The first call after creation or Reset links the image: one stub of the
  // platform's stub size per external reference at the end of the code,
  // every reference patched, the code made executable and the image entered
  // into the live images. Later calls answer the code unchanged. The answer
  // is where the code runs: the block itself, or its executable view.
  uint8_t* GetCode() override;
  // Leaves the live images, then empty and writable again (the block stays).
  void Reset() override;
  // Raises EInternalCompilerError: the block is executable memory of this
  // image, which a plain routine assembler cannot free.
  std::unique_ptr<TRoutineAssembler> Detach() override;

  // Appends Block's code with its references and error addresses moved
  // behind the code already here; nothing for nullptr. Block keeps its code
  // (and is marked linked by reading it).
  void AppendCode(TRoutineAssembler* Block);
  // A call of a run-time routine whose 32-bit displacement was just written.
  void AddGlobalRoutineRef(const void* Routine);
  // Runs the linked code under CallGeneratedCode; an empty image does
  // nothing.
  void Execute(void* Argument);
  // Runs the linked code without mapping faults to messages (the constant
  // evaluator): an exception of a routine passes to the caller, and a
  // null-object access raises EAccessViolation.
  void RunUnguarded(void* Argument);
  // The position id that an error address marks at exactly Address.
  bool FindErrorPosition(const void* Address, int32_t& PositionId);

  // Makes the linked code writable for a patch (references resolved after
  // linking); EndPatch makes it executable again. Only while no thread runs
  // the code.
  void BeginPatch();
  void EndPatch();

  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration; }

  // The glue around generated code, in the processor's own form.
  // Appends Block (when it has code) as a loop body and sends its exit jump
  // Skip + the loop check's size bytes past its end.
  virtual void AppendLoopBody(TRoutineAssembler* Block, int32_t Skip) = 0;
  virtual void EmitEpilogue() = 0;
  // Answers the entry offset of a thunk that calls Method (a native routine
  // of a built-in class, whose declaration is Declaration) from generated
  // code; Context: the class's link context.
  virtual int32_t EmitNativeThunk(const void* Method, TFunctionDeclaration* Declaration, void* Context) = 0;
  // Storage may be nullptr (a function without locals).
  virtual void EmitLocalEpilogue(TStorageAllocator* Storage) = 0;
  // Information: four words kept for the routine; answers the entry offset.
  virtual int32_t EmitLocalPrologue(TStorageAllocator* Storage, const void* const* Information, int32_t Frame) = 0;
  // MethodTable: entry 2 of the class's method table; answers the entry.
  virtual int32_t EmitConstructorRoutine(TStorageAllocator* Storage, void* MethodTable) = 0;
  // Destructor: the class's destructor method or nullptr; answers the entry.
  virtual int32_t EmitDestructorRoutine(TStorageAllocator* Storage, TFunctionDeclaration* Destructor) = 0;
  virtual void EmitLoadInstance(int32_t Offset) = 0;
  virtual void EmitReturn() = 0;
  // Information: four words kept for the routine.
  virtual void EmitPrologue(const void* const* Information, int32_t Frame) = 0;
  // The prologue of a translated routine: its used-register set (256 bits)
  // is the routine's four words of information.
  void EmitPrologue(const TRegisterSet& UsedRegisters, int32_t Frame);
  virtual int32_t GetLoadInstanceSize() const = 0;
  virtual int32_t GetLocalFrameOverhead() const = 0;

  // The fixed pieces of the iteration loop and of the perturbation loop,
  // copied as they stand; jump distances follow from their sizes.
  // Calls the inside and outside colorings' init entries and loads the
  // iteration counter.
  virtual void EmitLoopEntry() = 0;
  // The periodicity check and the back-edge to the start of the loop body,
  // BodySize bytes before the check.
  virtual void EmitLoopCheck(int32_t BodySize) = 0;
  // Writes the iteration count and calls the inside or outside colorings'
  // final entry.
  virtual void EmitLoopExit() = 0;
  // The shadow delta := the main delta.
  virtual void EmitCopyDelta() = 0;
  // Exchanges the main and the shadow delta.
  virtual void EmitSwapDeltas() = 0;
  // Advances the orbit, forms z and checks the delta against its shadow;
  // leaves the loop over Skip bytes and the loop check when it fails.
  virtual void EmitPerturbationStep(int32_t Skip) = 0;
  // Stores the arbitrary-precision z as the next reference-orbit point.
  virtual void EmitStoreOrbitPoint(bool Extended) = 0;
  // Converts the arbitrary-precision z into the double or extended z.
  virtual void EmitLoadHugeZ(bool Extended) = 0;
  virtual int32_t GetLoopCheckSize() const = 0;
  // The perturbation step and the swap of deltas.
  virtual int32_t GetPerturbationStepSize() const = 0;
  virtual int32_t GetStoreOrbitPointSize() const = 0;
  virtual int32_t GetLoadHugeZSize() const = 0;

protected:
  bool CanWrite() const override { return FWritable; }
  // Called by AppendCode after Block's code was placed at Base (not for
  // nullptr): the processor's image follows what the blocks leave in its
  // loop registers.
  virtual void CodeAppended(TRoutineAssembler* Block, int32_t Base) {
    (void)Block;
    (void)Base;
  }
  // Gives the block the protection of executable code (Executable) or of
  // code being written. This class keeps no memory of its own: a descendant
  // that allocates executable memory overrides it.
  virtual void ProtectBlock(bool Executable);
  // The distance from the block to the view of it that runs (0: the block
  // itself runs). Asked once when the image links.
  virtual intptr_t GetRunDelta() const { return 0; }

private:
  void LinkReferences();
  void RemoveFromLiveImages();

  TFloatConfiguration* FFloatConfiguration;
  // Where the linked code runs; nullptr until linked.
  uint8_t* FRunCode = nullptr;
  bool FWritable = true;
  bool FLive = false;
};

// Runs Entry with Argument on the calling thread under a guard: a fault that
// the live images claim (a null-object access at a marked instruction)
// records "Null object reference access" at that statement with the error
// manager and returns normally; an exception of a routine that generated
// code called is raised again here. The caller's x87 control word and MXCSR
// are restored after a fault.
void CallGeneratedCode(TGeneratedCodeEntry Entry, void* Argument);
// The same guard without messages: a claimed fault raises EAccessViolation.
void RunGeneratedCodeUnguarded(TGeneratedCodeEntry Entry, void* Argument);

// For routines that generated code calls: an exception cannot unwind through
// generated frames, so such a routine catches it, stores it in the calling
// thread's guard, leaves its catch block and jumps to the guard, which raises
// it again; no object that needs destruction may be left in its frame.
// Without a guard the program ends.
void StoreGuardException(std::exception_ptr Exception) noexcept;
[[noreturn]] void PassStoredExceptionToGuard() noexcept;

// Runs Body for generated code; an exception it raises goes to the guard.
template <class TBody>
void CallFromGeneratedCode(TBody&& Body) noexcept {
  bool Failed = false;
  try {
    Body();
  } catch (...) {
    Failed = true;
    StoreGuardException(std::current_exception());
  }
  if (Failed) PassStoredExceptionToGuard();
}

// The position id that an error address of a live image marks at exactly
// Address. Safe inside a signal handler: it reads an immutable snapshot of
// the live images without locking or allocating.
bool FindLiveErrorPosition(const void* Address, int32_t& PositionId);
// The fault callback: Handled exactly for an access to address 0 from an
// instruction that an error address of a live image marks exactly.
void IsFaultInGeneratedCode(void* InstructionAddress, void* DataAddress, bool& Handled);
// The number of live images (for tests).
int32_t GetLiveImageCount();
bool IsLiveImage(const TExecutableCodeAssembler* Image);
