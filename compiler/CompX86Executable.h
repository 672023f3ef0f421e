#pragma once
// The x86-64 executable code image: machine code in executable memory, and
// the code that surrounds the code generated from byte code (the frames of
// global routines and local functions, loop bodies, loading the instance).
//
// Register roles: r14 holds the fractal variables for the whole run of a
// global routine, r15 the current instance data, rbp the frame of a local
// function; rbx, r12, r13, rbp, r14 and r15 are preserved by every frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/CompExecutable.h"
#include "compiler/CompRoutines.h"
#include "compiler/CompX86Assembler.h"

class TStorageAllocator;

// The loop registers: double fields of the fractal variables that the loop
// sections of SSE2 code (LOOP, BAILOUT, PERTURBLOOP) keep in SSE registers
// that their register allocator never hands out. Such a block loads them at
// its start, writes every store of such a field through to the record as
// well, and loads them again after anything that may change them (a call, a
// store it cannot follow), so that at every jump, label and end of the block
// each register equals its field and its upper half is zero. The image
// skips a block's loads when it knows the registers hold the fields already:
// right after the loop entry (which loads them once) and behind code that
// keeps them (other such blocks, the loop check, loading the instance).
struct TX86LoopRegister {
  int32_t Offset;  // in the fractal-variables record
  TX86Register Register;
};
inline constexpr int32_t X86LoopRegisterCount = 6;
// xmm10 .. xmm15; the loop templates use only xmm0 .. xmm5.
inline constexpr TX86Register X86FirstLoopRegister = 10;
extern const TX86LoopRegister X86LoopRegisters[X86LoopRegisterCount];
// On by default; tests and benchmarks compare code made with it off.
void SetX86LoopRegisters(bool Enabled);
bool GetX86LoopRegisters();

// Code memory. A block is by default a memory file mapped twice: a writable
// view (the block, where code is written, linked and patched) and an
// executable view (where it runs), so that no page is ever writable and
// executable at once and linking changes no page protection. Where the
// system refuses such a file or its executable mapping (a hardened kernel),
// or while turned off, a block is one mapping whose protection changes:
// writable while written, executable (read-only) once linked. The setting
// applies to blocks allocated after it; on by default.
void SetX86DualCodeViews(bool Enabled);
// Whether new blocks get two views: enabled, and not refused so far.
bool GetX86DualCodeViews();
// Where the byte at Address runs: its place in the executable view when it
// lies in the writable view of a block with two views, else Address.
uint8_t* X86RunAddress(uint8_t* Address);

class TX86ExecutableCodeAssembler : public TExecutableCodeAssembler {
public:
  // Configuration is not owned.
  explicit TX86ExecutableCodeAssembler(TFloatConfiguration* Configuration);
  ~TX86ExecutableCodeAssembler() override;

  // Also forgets what the loop registers hold.
  void Reset() override;

  // Writable memory (never executable while writable); EOutOfMemory when
  // none can be had, with the image unchanged.
  uint8_t* AllocateBlock(int32_t Size) override;
  void FreeBlock(uint8_t* Block) override;

  void AppendLoopBody(TRoutineAssembler* Block, int32_t Skip) override;
  void EmitEpilogue() override;
  // The native method gets the object (r15) first, then Context when it is a
  // user constructor, its parameters (integers, booleans, objects, and
  // reals, complexes and colours by reference: their addresses) and, for a
  // colour result, the address of the caller's result slot; at most six
  // arguments besides the object. It returns integers and booleans in rax,
  // a real (double and extended precision only) as a long double in st(0).
  // It is called through a trampoline that hands its exceptions to the
  // thread's guard (CallFromGeneratedCode). EInternalCompilerError for a
  // method outside these bounds, before any code is written.
  int32_t EmitNativeThunk(const void* Method, TFunctionDeclaration* Declaration, void* Context) override;
  void EmitLocalEpilogue(TStorageAllocator* Storage) override;
  int32_t EmitLocalPrologue(TStorageAllocator* Storage, const void* const* Information, int32_t Frame) override;
  int32_t EmitConstructorRoutine(TStorageAllocator* Storage, void* MethodTable) override;
  int32_t EmitDestructorRoutine(TStorageAllocator* Storage, TFunctionDeclaration* Destructor) override;
  // mov r15, [r14 + Offset], always with a 32-bit displacement: exactly
  // GetLoadInstanceSize bytes.
  void EmitLoadInstance(int32_t Offset) override;
  void EmitReturn() override;
  void EmitPrologue(const void* const* Information, int32_t Frame) override;
  int32_t GetLoadInstanceSize() const override { return LoadInstanceSize; }
  int32_t GetLocalFrameOverhead() const override { return LocalFrameOverhead; }

  // The loop templates (CompX86ExecutableLoops.cpp). The loop check is that
  // of the image's precision; the perturbation templates are the double ones
  // in double precision and the extended ones otherwise.
  void EmitLoopEntry() override;
  void EmitLoopCheck(int32_t BodySize) override;
  void EmitLoopExit() override;
  void EmitCopyDelta() override;
  void EmitSwapDeltas() override;
  void EmitPerturbationStep(int32_t Skip) override;
  void EmitStoreOrbitPoint(bool Extended) override;
  void EmitLoadHugeZ(bool Extended) override;
  int32_t GetLoopCheckSize() const override;
  int32_t GetPerturbationStepSize() const override;
  int32_t GetStoreOrbitPointSize() const override { return StoreOrbitPointSize; }
  int32_t GetLoadHugeZSize() const override { return StoreOrbitPointSize; }

  TX86Assembler* GetAssembler() const { return FAssembler.get(); }
  // The global routine's frame: the requested size plus 8.
  int32_t GetGlobalFrameSize() const { return FGlobalFrameSize; }
  int32_t GetLocalFunctionStart() const { return FLocalFunctionStart; }
  // The four words handed in with the last prologue.
  const void* GetRoutineInformation(int32_t Index) const { return FRoutineInformation[Index]; }

  static constexpr int32_t LoadInstanceSize = 7;
  // The four registers a local function saves and the return address.
  static constexpr int32_t LocalFrameOverhead = 40;
  static constexpr int32_t StubSize = 16;
  // mov rdi, r14 and a call.
  static constexpr int32_t StoreOrbitPointSize = 8;

protected:
  void ProtectBlock(bool Executable) override;
  intptr_t GetRunDelta() const override;
  void CodeAppended(TRoutineAssembler* Block, int32_t Base) override;

private:
  // What the loop registers hold at the write position: not known to equal
  // their fields; equal; or equal exactly when they are at the end of the
  // loop body (nothing since the loop entry changed them), which the loop
  // check decides.
  enum TLoopRegisterState : uint8_t { lrUnknown, lrValid, lrAsAtLoopEnd };
  struct TDeferredLoad {
    int32_t Position;
    int32_t Size;
  };
  // Jumps over a block's loads of the loop registers.
  void SkipLoopRegisterLoad(int32_t Position, int32_t Size);

  // A call of the routine's table entry.
  void CallStorageRoutine(TRoutine Routine);
  // Pads with nop up to a multiple of 16; answers the offset.
  int32_t AlignEntry();
  void KeepInformation(const void* const* Information);
  // Base: r15 or rbp. ConstructorForm: the block is zero-filled already.
  void EmitStorageInitialization(TStorageAllocator* Storage, TX86Register Base, bool ConstructorForm);
  void EmitStorageFinalization(TStorageAllocator* Storage, TX86Register Base);

  std::unique_ptr<TX86Assembler> FAssembler;
  int32_t FLocalFunctionStart = 0;
  const void* FRoutineInformation[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t FGlobalFrameSize = 0;
  TLoopRegisterState FLoopRegisters = lrUnknown;
  // The write position at which FLoopRegisters holds; anything else written
  // since leaves the registers unknown.
  int32_t FLoopRegisterPosition = -1;
  // Where the loop entry ended.
  int32_t FLoopBodyStart = -1;
  // Loads of blocks at the head of the loop body, decided at the loop check.
  std::vector<TDeferredLoad> FDeferredLoads;
};

// Makes the call displacement at Code + Position reach Target: directly
// when it lies within a 32-bit displacement, else through Stub, which
// receives mov r11, Target; jmp r11. Code and Stub are where the bytes are
// written; the displacements count from where they run (X86RunAddress).
void X86PatchCall(uint8_t* Code, int32_t Position, void* Target, uint8_t* Stub);
int32_t X86GetStubSize();
// Where native thunks send their calls: runs the method (r10) with the
// thunk's arguments under the exception-carrying trampoline.
const void* X86NativeTrampoline();

// The class of the x86-64 image; installed as the executable image class by
// this module's initialisation.
const TExecutableCodeAssemblerClass* X86ExecutableCodeAssemblerClass();

// The loop templates' sizes: the loop check by precision (double, extended,
// arbitrary), the rest by perturbation precision (double, extended).
inline constexpr int32_t X86LoopCheckSize[3] = {147, 172, 54};
inline constexpr int32_t X86LoopEntrySize = 27;
inline constexpr int32_t X86LoopExitSize = 39;
inline constexpr int32_t X86CopyDeltaSize[2] = {18, 28};
inline constexpr int32_t X86SwapDeltasSize[2] = {36, 56};
inline constexpr int32_t X86PerturbationStepSize[2] = {139, 177};

class THugeProcessor;
struct THugeFractalVars;
// What the loop templates call. The periodicity check of arbitrary-precision
// loops: the new value of the iteration counter (1 when z is periodic, so
// that the loop's decrement ends it).
int32_t X86HugePeriodicity(THugeProcessor* Processor, THugeFractalVars* FractalVars, int32_t Counter);
// The arbitrary-precision z as the next point of the reference orbit, as two
// doubles or two extended values.
void X86StoreOrbitPointDouble(THugeFractalVars* FractalVars);
void X86StoreOrbitPointExtended(THugeFractalVars* FractalVars);
// The arbitrary-precision z into the double or the extended z.
void X86LoadHugeZDouble(THugeFractalVars* FractalVars);
void X86LoadHugeZExtended(THugeFractalVars* FractalVars);
// A coloring entry that does nothing: the loop entry and exit call the
// colorings' entries unconditionally, so a coloring without code uses this.
void* GetEmptyColoringEntry();
