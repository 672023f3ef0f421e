#include "compiler/CompExecutable.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"

namespace {

// The x86-64 frame: return address, rbp, and the three registers a user
// function saves below it.
constexpr int32_t X64LocalFrameOverhead = 40;
constexpr int32_t X64LoadInstanceSize = 7;

const TExecutableCodeAssemblerClass StandIn{nullptr, [] { return X64LocalFrameOverhead; },
                                            [] { return X64LoadInstanceSize; }};

const TExecutableCodeAssemblerClass*& Installed() {
  static const TExecutableCodeAssemblerClass* Class = &StandIn;
  return Class;
}

// --- Live images ------------------------------------------------------------
//
// Writers (linking, Reset, destruction) hold a lock and publish a new
// immutable snapshot of the live code ranges; the fault callback, which runs
// in a signal handler, reads the current snapshot without locking. An old
// snapshot is freed once no reader is inside one: a reader announces itself
// before it loads the snapshot, and a writer waits for the announced readers
// after it published the new one (both sequentially consistent, so a reader
// that the writer does not see loads the new snapshot). The error-address
// lists a snapshot points to stay unchanged while their image is live and are
// only changed after the image has left the snapshot that readers can see.

struct TLiveEntry {
  const TExecutableCodeAssembler* Image;
  const uint8_t* Code;
  int32_t Length;
  const TErrorAddressList* ErrorAddresses;
};

struct TLiveSnapshot {
  std::vector<TLiveEntry> Entries;
};

std::atomic<const TLiveSnapshot*> CurrentSnapshot{nullptr};
std::atomic<int32_t> SnapshotReaders{0};

struct TLiveImages {
  std::mutex Lock;
  std::vector<TLiveEntry> Entries;

  ~TLiveImages() { delete CurrentSnapshot.exchange(nullptr); }

  // Caller holds the lock.
  void Publish() {
    const TLiveSnapshot* Old = CurrentSnapshot.exchange(new TLiveSnapshot{Entries});
    while (SnapshotReaders.load() != 0) {
    }
    delete Old;
  }
};

TLiveImages& LiveImages() { return GetModuleObject<TLiveImages>(); }

void RegisterFaultCallback() {
  static const bool Registered = [] {
    SetFaultOwnerCallback(&IsFaultInGeneratedCode);
    return true;
  }();
  (void)Registered;
}

// --- Guards -----------------------------------------------------------------

// How a guarded run of generated code ended.
enum TGuardOutcome { goReturned, goFault, goException };

// The values given to siglongjmp: the platform's fault handler uses 1.
constexpr int JumpFault = 1;
constexpr int JumpException = 2;
static_assert(JumpFault != JumpException, "a fault and an exception are told apart");

struct TCodeGuard {
  TFaultRecoveryPoint Point;
  std::exception_ptr Exception;
  TFaultRecoveryPoint* OuterPoint = nullptr;
  TCodeGuard* Outer = nullptr;
  uint32_t MXCSR = 0;
  uint16_t ControlWord = 0;
};

// A plain pointer in static thread storage: readable from a signal handler.
thread_local TCodeGuard* ActiveGuard = nullptr;

// The thread's signal mask, read at its first guarded call. The guard does
// not save the mask with every jump buffer (a system call per call, which
// dominates short routines such as one pixel); a jump back from the fault
// handler restores this one instead. Threads that run generated code keep
// their mask.
struct TThreadSignalMask {
  sigset_t Mask;
  bool Known = false;
};
thread_local TThreadSignalMask ThreadSignalMask;

const sigset_t& GuardedSignalMask() {
  if (!ThreadSignalMask.Known) {
    pthread_sigmask(SIG_BLOCK, nullptr, &ThreadSignalMask.Mask);
    ThreadSignalMask.Known = true;
  }
  return ThreadSignalMask.Mask;
}

// The frame that holds the jump buffer stays alive while the code runs; it
// owns no object with a destructor.
[[gnu::noinline]] TGuardOutcome RunGuarded(TGeneratedCodeEntry Entry, void* Argument, TCodeGuard& Guard) {
  asm volatile("fnstcw %0" : "=m"(Guard.ControlWord));
  asm volatile("stmxcsr %0" : "=m"(Guard.MXCSR));
  Guard.Outer = ActiveGuard;
  ActiveGuard = &Guard;
  Guard.OuterPoint = SetFaultRecoveryPoint(&Guard.Point);
  TGuardOutcome Outcome = goReturned;
  (void)GuardedSignalMask();
  const int Jump = sigsetjmp(Guard.Point.Buffer, 0);
  if (Jump == 0) {
    Entry(Argument);
  } else {
    // The fault handler left with the signal blocked.
    pthread_sigmask(SIG_SETMASK, &ThreadSignalMask.Mask, nullptr);
    // The frames that set the modes are gone: generated code may have left
    // values on the x87 stack and its own control word and MXCSR behind.
    TCodeGuard* const Restored = ActiveGuard;
    asm volatile("fninit\n\tfldcw %0\n\tldmxcsr %1" : : "m"(Restored->ControlWord), "m"(Restored->MXCSR));
    Outcome = Jump == JumpException ? goException : goFault;
  }
  TCodeGuard* const Done = ActiveGuard;
  SetFaultRecoveryPoint(Done->OuterPoint);
  ActiveGuard = Done->Outer;
  return Outcome;
}

}  // namespace

const TExecutableCodeAssemblerClass* SetExecutableCodeAssemblerClass(const TExecutableCodeAssemblerClass* Class) {
  const TExecutableCodeAssemblerClass* Previous = Installed();
  Installed() = Class != nullptr ? Class : &StandIn;
  return Previous;
}

const TExecutableCodeAssemblerClass* GetExecutableCodeAssemblerClass() { return Installed(); }

// TExecutableCodeAssembler

TExecutableCodeAssembler::TExecutableCodeAssembler(TFloatConfiguration* Configuration)
    : FFloatConfiguration(Configuration) {}

TExecutableCodeAssembler::~TExecutableCodeAssembler() { RemoveFromLiveImages(); }

uint8_t* TExecutableCodeAssembler::GetCode() {
  if (GetLinked()) return FRunCode;
  try {
    LinkReferences();
  } catch (...) {
    // Half-linked code must never run: the image is emptied.
    Reset();
    throw;
  }
  return FRunCode;
}

void TExecutableCodeAssembler::LinkReferences() {
  const TExternalRefList& Refs = *GetExternalRefs();
  const int32_t Count = Refs.GetCount();
  const TPlatformCodeGeneratorClass* Platform = GetPlatformCodeGeneratorClass();
  if (Count > 0 && Platform == nullptr) throw EInternalCompilerError("No code generator is installed");
  const int32_t StubSize = Count > 0 ? Platform->GetStubSize() : 0;
  SetPosition(GetLength());
  Write(nullptr, Count * StubSize);
  // The references are written into the block; the calls among them and the
  // code's own entries (which a reference may ask for while it is resolved)
  // are addresses of the view that runs.
  uint8_t* const Code = TRoutineAssembler::GetCode();
  FRunCode = Code == nullptr ? nullptr : reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(Code) + GetRunDelta());
  uint8_t* Stub = Code + GetLength() - Count * StubSize;
  for (int32_t I = 0; I < Count; ++I) {
    const TExternalRef Ref = Refs.GetRef(I);
    if (Ref.RefType == erGlobalFunction)
      Platform->PatchCall(Code, Ref.Position, Ref.Target, Stub);
    else
      static_cast<ICodeLinkContext*>(Ref.Target)->ResolveExternalRef(Code, Stub, Ref);
    Stub += StubSize;
  }
  ProtectBlock(true);
  FWritable = false;
  {
    TLiveImages& Live = LiveImages();
    std::lock_guard Guard(Live.Lock);
    Live.Entries.push_back(TLiveEntry{this, FRunCode, GetLength(), GetErrorAddresses()});
    Live.Publish();
  }
  FLive = true;
  RegisterFaultCallback();
}

void TExecutableCodeAssembler::RemoveFromLiveImages() {
  if (!FLive) return;
  TLiveImages& Live = LiveImages();
  std::lock_guard Guard(Live.Lock);
  std::erase_if(Live.Entries, [this](const TLiveEntry& E) { return E.Image == this; });
  Live.Publish();
  FLive = false;
}

void TExecutableCodeAssembler::Reset() {
  RemoveFromLiveImages();
  if (!FWritable) {
    ProtectBlock(false);
    FWritable = true;
  }
  FRunCode = nullptr;
  TRoutineAssembler::Reset();
}

std::unique_ptr<TRoutineAssembler> TExecutableCodeAssembler::Detach() {
  // A plain routine assembler would free executable memory as its own.
  throw EInternalCompilerError("An executable image cannot be detached");
}

void TExecutableCodeAssembler::ProtectBlock(bool) {}

void TExecutableCodeAssembler::BeginPatch() {
  assert(GetLinked() && "only linked code is patched");
  if (FWritable) return;
  ProtectBlock(false);
  FWritable = true;
}

void TExecutableCodeAssembler::EndPatch() {
  assert(GetLinked() && "only linked code is patched");
  if (!FWritable) return;
  ProtectBlock(true);
  FWritable = false;
}

void TExecutableCodeAssembler::AppendCode(TRoutineAssembler* Block) {
  if (Block == nullptr) return;
  assert(!GetLinked() && "every block is appended before the image is linked");
  const int32_t Base = GetSize();
  const int32_t Length = Block->GetLength();
  const uint8_t* const Code = Block->GetCode();
  Write(Code, Length);
  const TExternalRefList& Refs = *Block->GetExternalRefs();
  for (int32_t I = 0; I < Refs.GetCount(); ++I) {
    TExternalRef Ref = Refs.GetRef(I);
    Ref.Position += Base;
    GetExternalRefs()->Add(Ref);
  }
  GetErrorAddresses()->AddShifted(*Block->GetErrorAddresses(), Base);
  CodeAppended(Block, Base);
}

void TExecutableCodeAssembler::AddGlobalRoutineRef(const void* Routine) {
  AddExternalRef(erGlobalFunction, const_cast<void*>(Routine), -1);
}

void TExecutableCodeAssembler::Execute(void* Argument) {
  if (GetLength() > 0) CallGeneratedCode(reinterpret_cast<TGeneratedCodeEntry>(GetCode()), Argument);
}

void TExecutableCodeAssembler::RunUnguarded(void* Argument) {
  RunGeneratedCodeUnguarded(reinterpret_cast<TGeneratedCodeEntry>(GetCode()), Argument);
}

bool TExecutableCodeAssembler::FindErrorPosition(const void* Address, int32_t& PositionId) {
  PositionId = 0;
  // An image that is not linked has no code at a fixed place yet.
  if (!GetLinked() || FRunCode == nullptr) return false;
  const intptr_t Offset = reinterpret_cast<intptr_t>(Address) - reinterpret_cast<intptr_t>(FRunCode);
  if (Offset < 0 || Offset >= GetLength()) return false;
  return GetErrorAddresses()->FindPosition(static_cast<int32_t>(Offset), PositionId);
}

// Module routines

void CallGeneratedCode(TGeneratedCodeEntry Entry, void* Argument) {
  TCodeGuard Guard;
  switch (RunGuarded(Entry, Argument, Guard)) {
    case goReturned:
      break;
    case goFault: {
      int32_t PositionId;
      if (FindLiveErrorPosition(Guard.Point.InstructionAddress, PositionId))
        GetErrorManager()->AddRunTimeError(nullptr, PositionId, reNullObjectReferenceAccess);
      break;
    }
    case goException:
      try {
        std::rethrow_exception(Guard.Exception);
      } catch (const EAccessViolation&) {
        // No error address marks a raised access violation: dropped.
      }
      break;
  }
}

void RunGeneratedCodeUnguarded(TGeneratedCodeEntry Entry, void* Argument) {
  TCodeGuard Guard;
  switch (RunGuarded(Entry, Argument, Guard)) {
    case goReturned:
      break;
    case goFault: {
      char Text[96];
      std::snprintf(Text, sizeof Text, "Access violation at address %p. Read of address %p",
                    Guard.Point.InstructionAddress, Guard.Point.DataAddress);
      throw EAccessViolation(Text);
    }
    case goException:
      std::rethrow_exception(Guard.Exception);
  }
}

void StoreGuardException(std::exception_ptr Exception) noexcept {
  if (ActiveGuard != nullptr) ActiveGuard->Exception = std::move(Exception);
}

void PassStoredExceptionToGuard() noexcept {
  TCodeGuard* const Guard = ActiveGuard;
  // Nothing can take the exception: it cannot unwind through generated code.
  if (Guard == nullptr || !Guard->Exception) std::abort();
  siglongjmp(Guard->Point.Buffer, JumpException);
}

bool FindLiveErrorPosition(const void* Address, int32_t& PositionId) {
  PositionId = 0;
  SnapshotReaders.fetch_add(1);
  bool Found = false;
  if (const TLiveSnapshot* Snapshot = CurrentSnapshot.load())
    for (const TLiveEntry& E : Snapshot->Entries) {
      const intptr_t Offset = reinterpret_cast<intptr_t>(Address) - reinterpret_cast<intptr_t>(E.Code);
      if (Offset >= 0 && Offset < E.Length && E.ErrorAddresses->FindPosition(static_cast<int32_t>(Offset), PositionId)) {
        Found = true;
        break;
      }
    }
  SnapshotReaders.fetch_sub(1);
  return Found;
}

void IsFaultInGeneratedCode(void* InstructionAddress, void* DataAddress, bool& Handled) {
  int32_t PositionId;
  Handled = DataAddress == nullptr && FindLiveErrorPosition(InstructionAddress, PositionId);
}

int32_t GetLiveImageCount() {
  TLiveImages& Live = LiveImages();
  std::lock_guard Guard(Live.Lock);
  return static_cast<int32_t>(Live.Entries.size());
}

bool IsLiveImage(const TExecutableCodeAssembler* Image) {
  TLiveImages& Live = LiveImages();
  std::lock_guard Guard(Live.Lock);
  return std::any_of(Live.Entries.begin(), Live.Entries.end(),
                     [Image](const TLiveEntry& E) { return E.Image == Image; });
}

void TExecutableCodeAssembler::EmitPrologue(const TRegisterSet& UsedRegisters, int32_t Frame) {
  static_assert(sizeof(void*) * 4 == 256 / 8, "four words hold the register set");
  uintptr_t Words[4] = {};
  for (int32_t R = 0; R < 256; ++R)
    if (UsedRegisters.Contains(static_cast<uint8_t>(R))) Words[R / 64] |= uintptr_t(1) << (R % 64);
  const void* Information[4];
  for (int32_t I = 0; I < 4; ++I) Information[I] = reinterpret_cast<const void*>(Words[I]);
  EmitPrologue(Information, Frame);
}
