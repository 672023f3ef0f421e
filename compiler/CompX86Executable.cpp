#include "compiler/CompX86Executable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompObjects.h"
#include "compiler/CompRoutines.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86SystemClasses.h"
#include "general/OrvaneWinApi.h"

namespace {

constexpr DWORD MemCommit = 0x1000;
constexpr DWORD MemRelease = 0x8000;
constexpr int32_t PageSize = 4096;

constexpr int32_t ControlWordOffset = static_cast<int32_t>(offsetof(TCommonFractalVars, ControlWord));
constexpr int32_t RoutineMXCSROffset = static_cast<int32_t>(offsetof(TCommonFractalVars, RoutineMXCSR));
constexpr int32_t HugeTemporaryCountOffset = static_cast<int32_t>(offsetof(THugeFractalVars, HugeTemporaryCount));

// The size of the periodicity check and back-edge behind a loop body, by
// precision (double, extended, arbitrary).
constexpr int32_t LoopCheckSize[3] = {147, 172, 54};

std::unique_ptr<TExecutableCodeAssembler> MakeX86Image(TFloatConfiguration* Configuration) {
  return std::make_unique<TX86ExecutableCodeAssembler>(Configuration);
}

const TExecutableCodeAssemblerClass X86Class{&MakeX86Image,
                                             [] { return TX86ExecutableCodeAssembler::LocalFrameOverhead; },
                                             [] { return TX86ExecutableCodeAssembler::LoadInstanceSize; }};

// The image of the only processor this program generates code for is in use
// from the start, and with it the code of the built-in classes.
const bool X86ExecutableInstalled = [] {
  SetExecutableCodeAssemblerClass(&X86Class);
  return RegisterX86SystemClassCode();
}();

}  // namespace

const TExecutableCodeAssemblerClass* X86ExecutableCodeAssemblerClass() {
  (void)X86ExecutableInstalled;
  return &X86Class;
}

void X86PatchCall(uint8_t* Code, int32_t Position, void* Target, uint8_t* Stub) {
  uint8_t* const Field = Code + Position;
  const intptr_t FieldEnd = reinterpret_cast<intptr_t>(X86RunAddress(Field)) + 4;
  const int64_t Direct = reinterpret_cast<intptr_t>(Target) - FieldEnd;
  int32_t Displacement;
  if (Direct >= INT32_MIN && Direct <= INT32_MAX) {
    Displacement = static_cast<int32_t>(Direct);
  } else {
    // mov r11, Target; jmp r11 (r11 is free at every call).
    const uint64_t Address = reinterpret_cast<uintptr_t>(Target);
    Stub[0] = 0x49;
    Stub[1] = 0xBB;
    std::memcpy(Stub + 2, &Address, 8);
    Stub[10] = 0x41;
    Stub[11] = 0xFF;
    Stub[12] = 0xE3;
    std::memset(Stub + 13, 0x90, TX86ExecutableCodeAssembler::StubSize - 13);
    const int64_t ToStub = reinterpret_cast<intptr_t>(X86RunAddress(Stub)) - FieldEnd;
    assert(ToStub >= INT32_MIN && ToStub <= INT32_MAX && "the stub lies near the call");
    Displacement = static_cast<int32_t>(ToStub);
  }
  std::memcpy(Field, &Displacement, 4);
}

int32_t X86GetStubSize() { return TX86ExecutableCodeAssembler::StubSize; }

// TX86ExecutableCodeAssembler

TX86ExecutableCodeAssembler::TX86ExecutableCodeAssembler(TFloatConfiguration* Configuration)
    : TExecutableCodeAssembler(Configuration), FAssembler(std::make_unique<TX86Assembler>(this)) {}

TX86ExecutableCodeAssembler::~TX86ExecutableCodeAssembler() {
  FAssembler.reset();
  // Leave the live images before the memory goes.
  Reset();
  FreeCode();
}

namespace {

// Generated code calls the run-time routines in the program text through
// 32-bit displacements; a block within reach of them needs no far stubs.
// Blocks are placed downward from 256 MiB below the text (the heap grows
// above it) while they stay within 1 GiB of it; elsewhere when that fails.
// MapAt(Address) maps the block at Address (nullptr: anywhere) or answers
// nullptr.
template <class TMapAt>
void* PlaceCodeMemory(size_t Size, TMapAt MapAt) {
  static std::atomic<uintptr_t> Next{0};
  constexpr uintptr_t Granularity = 0x10000;
  constexpr uintptr_t Start = uintptr_t(256) << 20;
  constexpr uintptr_t Reach = uintptr_t(1) << 30;
  const auto Text = reinterpret_cast<uintptr_t>(GetRoutineAddress(rtfAdd));
  if (Text > 2 * Reach) {
    const uintptr_t Step = (Size + 2 * Granularity) & ~(Granularity - 1);
    uintptr_t Candidate = Next.load(std::memory_order_relaxed);
    if (Candidate == 0 || Candidate > Text - Start || Candidate < Text - Reach) Candidate = (Text - Start) & ~(Granularity - 1);
    for (int Attempt = 0; Attempt < 16 && Candidate - Step > Text - Reach; ++Attempt) {
      Candidate -= Step;
      if (void* const Block = MapAt(reinterpret_cast<void*>(Candidate))) {
        Next.store(Candidate, std::memory_order_relaxed);
        return Block;
      }
    }
  }
  return MapAt(nullptr);
}

// A block of one mapping, whose protection ProtectBlock changes.
void* AllocateCodeMemory(size_t Size) {
  return PlaceCodeMemory(Size, [Size](void* Address) { return VirtualAlloc(Address, Size, MemCommit, PAGE_READWRITE); });
}

// --- Blocks with two views ----------------------------------------------------
//
// The block is the writable view of a memory file; the executable view of
// the same file is placed within reach of the program text. The file's
// descriptor is closed once both views exist (the mappings keep the memory).
// A forked child shares the views with its parent: the program forks only to
// run another program at once.

struct TX86CodeViews {
  uintptr_t Write;
  uintptr_t Run;
  size_t Length;
};

// The blocks with two views, by writable address. Read at every link and
// call patch, changed when a block is mapped or unmapped.
class TX86CodeViewList {
public:
  void Add(const TX86CodeViews& Views) {
    std::unique_lock Guard(FLock);
    const auto At = std::lower_bound(FViews.begin(), FViews.end(), Views.Write,
                                     [](const TX86CodeViews& V, uintptr_t W) { return V.Write < W; });
    FViews.insert(At, Views);
  }
  // The views of the block whose writable view starts at Write.
  bool Remove(uintptr_t Write, TX86CodeViews& Removed) {
    std::unique_lock Guard(FLock);
    const auto At = std::lower_bound(FViews.begin(), FViews.end(), Write,
                                     [](const TX86CodeViews& V, uintptr_t W) { return V.Write < W; });
    if (At == FViews.end() || At->Write != Write) return false;
    Removed = *At;
    FViews.erase(At);
    return true;
  }
  // Run - Write of the block whose writable view holds Address; 0 if none.
  intptr_t RunDelta(uintptr_t Address) const {
    std::shared_lock Guard(FLock);
    auto After = std::upper_bound(FViews.begin(), FViews.end(), Address,
                                  [](uintptr_t A, const TX86CodeViews& V) { return A < V.Write; });
    if (After == FViews.begin()) return 0;
    const TX86CodeViews& V = *--After;
    if (Address - V.Write >= V.Length) return 0;
    return static_cast<intptr_t>(V.Run - V.Write);
  }

private:
  mutable std::shared_mutex FLock;
  std::vector<TX86CodeViews> FViews;
};

TX86CodeViewList& CodeViews() {
  // Never destroyed: images may be freed while the program exits.
  static auto* const List = new TX86CodeViewList;
  return *List;
}

std::atomic<bool> DualViewsEnabled{true};
std::atomic<bool> DualViewsRefused{false};

// A refusal that another block would meet as well.
bool IsLastingRefusal(int Error) { return Error == ENOSYS || Error == EPERM || Error == EACCES || Error == EINVAL; }

// The writable view of a new block of Size bytes (a multiple of the page
// size) with its executable view, or nullptr when the system refuses either.
uint8_t* MapDualCodeMemory(size_t Size) {
  const int File = memfd_create("kx-code", MFD_CLOEXEC);
  if (File < 0) {
    if (IsLastingRefusal(errno)) DualViewsRefused.store(true);
    return nullptr;
  }
  void* Write = MAP_FAILED;
  void* Run = nullptr;
  int Error = 0;
  if (ftruncate(File, static_cast<off_t>(Size)) != 0) {
    Error = errno;
  } else {
    Write = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, File, 0);
    if (Write == MAP_FAILED) {
      Error = errno;
    } else {
      Run = PlaceCodeMemory(Size, [&](void* Address) -> void* {
        const int Flags = MAP_SHARED | (Address != nullptr ? MAP_FIXED_NOREPLACE : 0);
        void* const View = mmap(Address, Size, PROT_READ | PROT_EXEC, Flags, File, 0);
        if (View == MAP_FAILED) {
          Error = errno;
          return nullptr;
        }
        // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint.
        if (Address != nullptr && View != Address) {
          munmap(View, Size);
          return nullptr;
        }
        return View;
      });
    }
  }
  close(File);
  if (Run == nullptr) {
    if (Write != MAP_FAILED) munmap(Write, Size);
    if (IsLastingRefusal(Error)) DualViewsRefused.store(true);
    return nullptr;
  }
  CodeViews().Add({reinterpret_cast<uintptr_t>(Write), reinterpret_cast<uintptr_t>(Run), Size});
  return static_cast<uint8_t*>(Write);
}

// Unmaps Block when it is a block with two views.
bool UnmapDualCodeMemory(uint8_t* Block) {
  TX86CodeViews Views;
  if (!CodeViews().Remove(reinterpret_cast<uintptr_t>(Block), Views)) return false;
  munmap(reinterpret_cast<void*>(Views.Run), Views.Length);
  munmap(reinterpret_cast<void*>(Views.Write), Views.Length);
  return true;
}

bool IsDualCodeMemory(const uint8_t* Block) { return CodeViews().RunDelta(reinterpret_cast<uintptr_t>(Block)) != 0; }

// Blocks of freed images, kept for the next ones: every Generate links
// images of a few pages and frees them again, and mapping, unmapping and the
// page tables of fresh blocks cost more than the code they hold. A block of
// one mapping is kept only writable (never executable), so a block handed
// out again is in the state of a new one but for its old bytes, which the
// image overwrites before it links; a block with two views keeps its
// executable view, which holds code no live image reaches. A few small
// blocks at most, for as long as the program runs.
class TX86CodeBlockPool {
public:
  static constexpr size_t MaxBlocks = 32;
  static constexpr int32_t MaxBlockSize = 256 * 1024;

  // A kept block of exactly Size bytes and of the kind asked for, or nullptr.
  uint8_t* Take(int32_t Size, bool Dual) {
    std::lock_guard Guard(FLock);
    for (size_t I = FBlocks.size(); I-- > 0;) {
      if (FBlocks[I].Size != Size || FBlocks[I].Dual != Dual) continue;
      uint8_t* const Block = FBlocks[I].Block;
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(I));
      return Block;
    }
    return nullptr;
  }
  // Keeps a writable block of Size bytes in place of the one kept longest
  // when the pool is full. Answers the block that the caller releases: that
  // one, Block when it is not kept (too large), or nullptr.
  uint8_t* Keep(uint8_t* Block, int32_t Size, bool Dual) {
    if (Size < 1 || Size > MaxBlockSize) return Block;
    std::lock_guard Guard(FLock);
    uint8_t* Evicted = nullptr;
    if (FBlocks.size() >= MaxBlocks) {
      Evicted = FBlocks.front().Block;
      FBlocks.erase(FBlocks.begin());
    }
    FBlocks.push_back({Block, Size, Dual});
    return Evicted;
  }

private:
  struct TKept {
    uint8_t* Block;
    int32_t Size;
    bool Dual;
  };
  std::mutex FLock;
  std::vector<TKept> FBlocks;
};

TX86CodeBlockPool& CodeBlockPool() {
  // Never destroyed: images may be freed while the program exits.
  static auto* const Pool = new TX86CodeBlockPool;
  return *Pool;
}

void ReleaseCodeMemory(uint8_t* Block) {
  if (UnmapDualCodeMemory(Block)) return;
  if (VirtualFree(Block, 0, MemRelease) == BOOL_FALSE) RaiseLastOSError();
}

}  // namespace

void SetX86DualCodeViews(bool Enabled) { DualViewsEnabled.store(Enabled); }

bool GetX86DualCodeViews() { return DualViewsEnabled.load() && !DualViewsRefused.load(); }

uint8_t* X86RunAddress(uint8_t* Address) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(Address) +
                                    CodeViews().RunDelta(reinterpret_cast<uintptr_t>(Address)));
}

uint8_t* TX86ExecutableCodeAssembler::AllocateBlock(int32_t Size) {
  const bool Dual = GetX86DualCodeViews();
  if (uint8_t* const Kept = CodeBlockPool().Take(Size, Dual)) return Kept;
  if (Dual)
    if (uint8_t* const Block = MapDualCodeMemory(static_cast<size_t>(Size))) return Block;
  void* const Block = AllocateCodeMemory(static_cast<size_t>(Size));
  if (Block == nullptr) throw EOutOfMemory("Out of memory");
  return static_cast<uint8_t*>(Block);
}

// Called for the current block, whose size is still the capacity: when the
// image goes (after Reset has made it writable) and when it grows (while it
// is written).
void TX86ExecutableCodeAssembler::FreeBlock(uint8_t* Block) {
  uint8_t* const Released =
      Block == GetBlock() && CanWrite() ? CodeBlockPool().Keep(Block, GetCapacity(), IsDualCodeMemory(Block)) : Block;
  if (Released != nullptr) ReleaseCodeMemory(Released);
}

void TX86ExecutableCodeAssembler::ProtectBlock(bool Executable) {
  // A block with two views keeps both protections throughout.
  if (GetBlock() == nullptr || IsDualCodeMemory(GetBlock())) return;
  if (VirtualProtect(GetBlock(), static_cast<size_t>(GetCapacity()), Executable ? PAGE_EXECUTE_READ : PAGE_READWRITE,
                     nullptr) == BOOL_FALSE)
    RaiseLastOSError();
}

intptr_t TX86ExecutableCodeAssembler::GetRunDelta() const {
  return GetBlock() == nullptr ? 0 : CodeViews().RunDelta(reinterpret_cast<uintptr_t>(GetBlock()));
}

void TX86ExecutableCodeAssembler::CallStorageRoutine(TRoutine Routine) {
  FAssembler->CallRoutine(Routine, GetFloatConfiguration());
}

int32_t TX86ExecutableCodeAssembler::AlignEntry() {
  while (GetSize() % 16 != 0) FAssembler->Nop();
  return GetSize();
}

void TX86ExecutableCodeAssembler::KeepInformation(const void* const* Information) {
  for (int32_t I = 0; I < 4; ++I) FRoutineInformation[I] = Information != nullptr ? Information[I] : nullptr;
}

void TX86ExecutableCodeAssembler::AppendLoopBody(TRoutineAssembler* Block, int32_t Skip) {
  if (Block == nullptr || Block->GetLength() == 0) return;
  const int32_t Base = GetSize();
  const int32_t Exit = Block->GetExitJumpPosition();
  AppendCode(Block);
  // A body whose value is always true has no exit jump: the loop goes on.
  if (Exit < 0) return;
  assert(Exit + 4 <= Block->GetLength() && "the exit displacement lies in the block");
  const int32_t Precision = static_cast<int32_t>(GetFloatConfiguration()->GetPrecision());
  // The displacement counts from the end of the jump; only the block's tail
  // follows it here.
  const int32_t Tail = Block->GetLength() - (Exit + 4);
  FAssembler->Patch32(Base + Exit, Tail + Skip + LoopCheckSize[Precision]);
}

void TX86ExecutableCodeAssembler::EmitPrologue(const void* const* Information, int32_t Frame) {
  TX86Assembler& A = *FAssembler;
  const int32_t F = Frame + 8;
  FGlobalFrameSize = F;
  for (TX86Register R : {xrRbx, xrR12, xrR13, xrRbp, xrR14, xrR15}) A.Push(R);
  A.SubImm(xsNative, xrRsp, F);
  A.Mov(xsNative, xrR14, xrRdi);
  A.FInit();
  A.FStCW(MakeMemRef(xrRsp, F - 8));
  A.FLdCW(MakeMemRef(xrR14, ControlWordOffset));
  A.StMXCSR(MakeMemRef(xrRsp, F - 4));
  A.LdMXCSR(MakeMemRef(xrR14, RoutineMXCSROffset));
  KeepInformation(Information);
}

void TX86ExecutableCodeAssembler::EmitEpilogue() {
  TX86Assembler& A = *FAssembler;
  const int32_t F = FGlobalFrameSize;
  A.LdMXCSR(MakeMemRef(xrRsp, F - 4));
  A.FClEx();
  A.FLdCW(MakeMemRef(xrRsp, F - 8));
  A.AddImm(xsNative, xrRsp, F);
  for (TX86Register R : {xrR15, xrR14, xrRbp, xrR13, xrR12, xrRbx}) A.Pop(R);
}

void TX86ExecutableCodeAssembler::EmitReturn() { FAssembler->Ret(); }

void TX86ExecutableCodeAssembler::EmitLoadInstance(int32_t Offset) {
  TX86Instruction I;
  I.OpCode[0] = 0x8B;
  I.OpCodeLength = 1;
  I.Reg1 = xrR15;
  I.Mem = MakeMemRef(xrR14, Offset);
  I.Flags.Include(xfSrcIsMem);
  I.Flags.Include(xfNativeSize);
  // The encoder would take an 8-bit displacement below 128; the code
  // generator counts this instruction as LoadInstanceSize bytes.
  I.Flags.Include(xfDisp32);
  const bool Keeps = GetSize() == FLoopRegisterPosition;
  FAssembler->Emit(I);
  // r15 alone changes: the loop registers stay as they were.
  if (Keeps) FLoopRegisterPosition = GetSize();
}

int32_t TX86ExecutableCodeAssembler::EmitLocalPrologue(TStorageAllocator* Storage, const void* const* Information,
                                                       int32_t Frame) {
  TX86Assembler& A = *FAssembler;
  FLocalFunctionStart = AlignEntry();
  KeepInformation(Information);
  int64_t FrameSize = Frame + 8;
  if (Storage != nullptr) FrameSize = Frame + Storage->GetDataSize() - LocalFrameOverhead - Storage->GetHeaderOffset();
  if (FrameSize > INT32_MAX) throw EInternalCompilerError("Local frame too large");
  const int32_t Size = static_cast<int32_t>(FrameSize);
  for (TX86Register R : {xrRbx, xrR12, xrR13, xrRbp}) A.Push(R);
  A.Mov(xsNative, xrRbp, xrRsp);
  A.SubImm(xsNative, xrRsp, Size);
  if (Size / PageSize > 1) {
    // Every page of the frame is touched once, from the highest page inside
    // it down to rsp, so that the guard page below the stack is met in order.
    A.MovImm(xs32Bit, xrRax, static_cast<int64_t>((Size - 1) / PageSize) * PageSize);
    const int32_t Loop = A.GetPosition();
    A.Mov(xs8Bit, MakeMemRef(xrRsp, 0, xrRax), xrRax);
    A.SubImm(xsNative, xrRax, PageSize);
    A.CmpImm(xsNative, xrRax, 0);
    A.Jcc(ccGreaterEqual, Loop - (A.GetPosition() + 2));
  }
  if (Storage != nullptr) EmitStorageInitialization(Storage, xrRbp, false);
  return FLocalFunctionStart;
}

void TX86ExecutableCodeAssembler::EmitLocalEpilogue(TStorageAllocator* Storage) {
  TX86Assembler& A = *FAssembler;
  if (Storage != nullptr) EmitStorageFinalization(Storage, xrRbp);
  A.Lea(xsNative, xrRsp, MakeMemRef(xrRbp, 0));
  for (TX86Register R : {xrRbp, xrR13, xrR12, xrRbx}) A.Pop(R);
  A.Ret();
}

int32_t TX86ExecutableCodeAssembler::EmitConstructorRoutine(TStorageAllocator* Storage, void* MethodTable) {
  TX86Assembler& A = *FAssembler;
  const int32_t Entry = AlignEntry();
  const int64_t DataSize = Storage->GetDataSize();
  if (DataSize > INT32_MAX) throw EInternalCompilerError("Object too large");
  A.SubImm(xsNative, xrRsp, 40);
  A.MovImm(xs32Bit, xrRdi, DataSize);
  A.Mov(xsNative, xrRsi, xrR14);
  A.CallAddress(reinterpret_cast<const void*>(&AllocObject));
  A.MovImm(xsNative, xrRsi, static_cast<int64_t>(reinterpret_cast<intptr_t>(MethodTable)));
  A.Mov(xsNative, MakeMemRef(xrRax, -8), xrRsi);
  // The new object's owner word is the current instance's.
  A.Mov(xsNative, xrRsi, MakeMemRef(xrR15, 0));
  A.Mov(xsNative, MakeMemRef(xrRax, 0), xrRsi);
  A.Mov(xsNative, MakeMemRef(xrRsp, 32), xrR15);
  A.Mov(xsNative, xrR15, xrRax);
  EmitStorageInitialization(Storage, xrR15, true);
  A.Mov(xsNative, xrRax, xrR15);
  A.Mov(xsNative, xrR15, MakeMemRef(xrRsp, 32));
  A.AddImm(xsNative, xrRsp, 40);
  A.Ret();
  return Entry;
}

int32_t TX86ExecutableCodeAssembler::EmitDestructorRoutine(TStorageAllocator* Storage,
                                                           TFunctionDeclaration* Destructor) {
  TX86Assembler& A = *FAssembler;
  const int32_t Entry = AlignEntry();
  A.SubImm(xsNative, xrRsp, 24);
  A.Mov(xsNative, MakeMemRef(xrRsp, 0), xrR15);
  A.Mov(xsNative, MakeMemRef(xrRsp, 8), xrR14);
  // Called with the object in rdi and the fractal variables in rsi.
  A.Mov(xsNative, xrR14, xrRsi);
  A.Mov(xsNative, xrR15, xrRdi);
  if (Destructor != nullptr) {
    assert(Destructor->GetSlot() >= 0 && "a destructor method has a virtual slot");
    A.Mov(xsNative, xrRdi, MakeMemRef(xrRdi, -8));
    A.CallIndirect(MakeMemRef(xrRdi, 8 * static_cast<int64_t>(Destructor->GetSlot())));
  }
  EmitStorageFinalization(Storage, xrR15);
  A.Mov(xsNative, xrR14, MakeMemRef(xrRsp, 8));
  A.Mov(xsNative, xrR15, MakeMemRef(xrRsp, 0));
  A.AddImm(xsNative, xrRsp, 24);
  A.Ret();
  return Entry;
}

void TX86ExecutableCodeAssembler::EmitStorageInitialization(TStorageAllocator* Storage, TX86Register Base,
                                                            bool ConstructorForm) {
  TX86Assembler& A = *FAssembler;
  TFloatConfiguration* const Configuration = GetFloatConfiguration();
  const bool Huge = Configuration->GetPrecision() == fpHuge;
  // What rax holds, so that equal consecutive stores load it once.
  enum { raUnknown, raEmptyArray, raEmptyHugeArray, raZero } Held = raUnknown;
  for (int32_t Index = Storage->GetFixedCount(); Index < Storage->GetCount(); ++Index) {
    const int64_t Offset = Storage->GetOffset(Index);
    switch (Storage->GetInitStyle(Index)) {
      case siDynamicArray:
      case siDynamicHugeFloatArray: {
        const bool HugeArray = Storage->GetInitStyle(Index) == siDynamicHugeFloatArray;
        const auto Wanted = HugeArray ? raEmptyHugeArray : raEmptyArray;
        if (Held != Wanted) {
          A.MovImm(xsNative, xrRax, static_cast<int64_t>(reinterpret_cast<intptr_t>(HugeArray ? EmptyHugeArray : EmptyArray)));
          Held = Wanted;
        }
        A.Mov(xsNative, MakeMemRef(Base, Offset), xrRax);
        break;
      }
      case siObject: {
        if (ConstructorForm) break;
        const int64_t Count = Storage->GetElementCount(Index);
        if (Count == 1) {
          if (Held != raZero) {
            A.Xor(xs32Bit, xrRax, xrRax);
            Held = raZero;
          }
          A.Mov(xsNative, MakeMemRef(Base, Offset), xrRax);
        } else if (Count > 1) {
          A.MovImm(xs32Bit, xrRdi, Count);
          A.Lea(xsNative, xrRsi, MakeMemRef(Base, Offset));
          CallStorageRoutine(rtInitObjectArray);
          Held = raUnknown;
        }
        break;
      }
      case siStatic:
        if (Huge) {
          const int64_t Slots = Storage->GetHugeSlotCount(Index);
          if (Slots > 0) {
            A.Mov(xsNative, xrRdi, xrR14);
            A.MovImm(xs32Bit, xrRsi, Slots);
            A.Lea(xsNative, xrRdx, MakeMemRef(Base, Offset));
            CallStorageRoutine(rtAllocHuge);
            Held = raUnknown;
          }
        }
        break;
    }
  }
}

void TX86ExecutableCodeAssembler::EmitStorageFinalization(TStorageAllocator* Storage, TX86Register Base) {
  TX86Assembler& A = *FAssembler;
  TFloatConfiguration* const Configuration = GetFloatConfiguration();
  const bool Huge = Configuration->GetPrecision() == fpHuge;
  bool Saved = false;
  auto SaveResult = [&] {
    if (Saved) return;
    // rax may hold the routine's result.
    A.SubImm(xsNative, xrRsp, 16);
    A.Mov(xsNative, MakeMemRef(xrRsp, 0), xrRax);
    Saved = true;
  };
  if (Huge) SaveResult();
  int64_t HugeSlots = 0;
  for (int32_t Index = 0; Index < Storage->GetCount(); ++Index) {
    const int64_t Offset = Storage->GetOffset(Index);
    switch (Storage->GetInitStyle(Index)) {
      case siObject: {
        const int64_t Count = Storage->GetElementCount(Index);
        if (Count < 1) break;
        SaveResult();
        if (Count == 1) {
          A.ReleaseObjectAt(MakeMemRef(Base, Offset));
        } else {
          A.Mov(xsNative, xrRdi, xrR14);
          A.MovImm(xs32Bit, xrRsi, Count);
          A.Lea(xsNative, xrRdx, MakeMemRef(Base, Offset));
          CallStorageRoutine(rtReleaseObjectArray);
        }
        break;
      }
      case siDynamicArray:
      case siDynamicHugeFloatArray:
        SaveResult();
        A.Lea(xsNative, xrRdi, MakeMemRef(Base, Offset));
        // The element description, so that the arbitrary-precision values of
        // the elements are freed with the array.
        A.MovImm(xs32Bit, xrRsi, Storage->GetItem(Index).ElementInfo);
        A.Xor(xs32Bit, xrRdx, xrRdx);
        // SetDynamicArrayLength (Data&, ElementInfo, NewLength) has the
        // routine's convention; a length of 0 frees the array.
        CallStorageRoutine(rtSetDynamicArrayLength);
        break;
      case siStatic:
        if (Huge) HugeSlots += Storage->GetHugeSlotCount(Index);
        break;
    }
  }
  if (Huge && HugeSlots > 0) {
    if (HugeSlots > INT32_MAX) throw EInternalCompilerError("Too many arbitrary-precision values");
    // The values go back to the pool of the allocating routine.
    A.SubImm(xs32Bit, MakeMemRef(xrR14, HugeTemporaryCountOffset), static_cast<int32_t>(HugeSlots));
  }
  if (Saved) {
    A.Mov(xsNative, xrRax, MakeMemRef(xrRsp, 0));
    A.AddImm(xsNative, xrRsp, 16);
  }
}
