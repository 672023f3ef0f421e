/*
 * Keeps the process-wide state beneath the windowing port: the program-end lists, the fault
 * callback, the module handles and the record of windowing services. Adding to the lists registers
 * an exit handler, which empties them through FinalizeModules. A memory fault enters FaultHandler,
 * which asks the registered callback and then either jumps to the thread's recovery point or lets
 * the process end. Resource lookups turn a name and type into a file path through the windowing
 * services, loading reads that file, and a table of adapters offers the same functions to the
 * run-time layer.
 */
#include "general/OrvaneSystem.h"

#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "general/CommonClassesThreads.h"
#include "platform/rtl/Classes.h"

// Owns the bytes of one loaded resource. LoadResource makes it and FreeResource deletes it; the
// pointer from LockResource reaches into Data and is dead once the block is freed.
struct TResourceBlock {
  std::vector<uint8_t> Data;
};

namespace {

// Written during start-up, read by the fault handler and the resource
// functions on any thread.
std::atomic<TFaultOwnerCallback> FaultCallback{nullptr};
std::atomic<HMODULE> MainModule{nullptr};
std::atomic<HMODULE> ResourceModule{nullptr};
std::atomic<const TWindowingServices*> WindowingServices{nullptr};

// The two lists of the program end. Never freed: they must outlive every
// static destructor, since the exit handler may run after some of them.
struct TProgramEnd {
  // Guards the three fields below. It is not recursive, so no procedure may be called while it is
  // held: one that adds another would lock up.
  std::mutex Lock;
  std::vector<TExitProc> ExitProcs;
  std::vector<TExitProc> Finalizations;
  TExitProc WindowsEnd = nullptr;
};

TProgramEnd& ProgramEnd() {
  static TProgramEnd* const End = new TProgramEnd;
  return *End;
}

void RunProgramEnd() { FinalizeModules(); }

// The handler runs at exit in the reverse order of registration among the
// static destructors; registered anew with every addition, its first run comes
// before the destructors of all statics made before the last addition. Later
// runs find the lists empty.
void Add(std::vector<TExitProc> TProgramEnd::*List, TExitProc Proc) {
  TProgramEnd& End = ProgramEnd();
  {
    std::lock_guard<std::mutex> Guard(End.Lock);
    (End.*List).push_back(Proc);
  }
  std::atexit(RunProgramEnd);
}

// Takes the procedure added last from List; nil when it is empty.
TExitProc TakeLast(std::vector<TExitProc> TProgramEnd::*List) {
  TProgramEnd& End = ProgramEnd();
  std::lock_guard<std::mutex> Guard(End.Lock);
  if ((End.*List).empty()) return nullptr;
  const TExitProc Proc = (End.*List).back();
  (End.*List).pop_back();
  return Proc;
}

// A plain pointer in static thread storage: readable from a signal handler.
thread_local TFaultRecoveryPoint* RecoveryPoint = nullptr;

void* FaultingInstruction(const ucontext_t* Context) {
#if defined(__x86_64__)
  return reinterpret_cast<void*>(Context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(Context->uc_mcontext.pc);
#else
#error "the fault handler needs the instruction pointer of this processor"
#endif
}

void SetDefaultAction(int Signal) {
  struct sigaction Action {};
  Action.sa_handler = SIG_DFL;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = 0;
  sigaction(Signal, &Action, nullptr);
}

void FaultHandler(int, siginfo_t* Info, void* Context) {
  void* const Instruction = FaultingInstruction(static_cast<const ucontext_t*>(Context));
  void* const Data = Info->si_addr;
  bool Owned = false;
  // The acquire pairs with the release in SetFaultOwnerCallback: what the registering thread wrote
  // before it is visible to the callback here.
  if (const TFaultOwnerCallback Callback = FaultCallback.load(std::memory_order_acquire))
    Callback(Instruction, Data, Owned);
  TFaultRecoveryPoint* const Point = RecoveryPoint;
  if (Owned && Point != nullptr) {
    // One recovery point serves one fault; the caller's scope restores the
    // outer one.
    RecoveryPoint = nullptr;
    Point->InstructionAddress = Instruction;
    Point->DataAddress = Data;
    // Makes sigsetjmp return a second time, now with 1, which leads to the caller's fault branch.
    // The signal mask saved there comes back too; without that, SIGSEGV, blocked while the handler
    // runs, would stay blocked and the next fault would end the process.
    siglongjmp(Point->Buffer, 1);
  }
  // The faulting instruction runs again and the system ends the process.
  SetDefaultAction(SIGSEGV);
}

HRSRC ModuleResourcePath(HMODULE Module, const std::string& Name, const std::string* Type) {
  const auto ResourcePath = GetWindowingService(&TWindowingServices::GetModuleResourcePath);
  if (ResourcePath == nullptr) return nullptr;
  const CFStringHolder NameText(StringToCFString(Name));
  // A null Type stays a null string, which asks the service for Name alone; an empty Type is
  // passed as an empty string instead.
  const CFStringHolder TypeText(Type != nullptr ? StringToCFString(*Type) : nullptr);
  return ResourcePath(Module, NameText.get(), TypeText.get());
}

// The timer without the class library: it keeps what it is told and never
// ticks, there being no message loop to drive it.
class TIdleTimer : public ITimer {
public:
  uint32_t GetInterval() const override { return FInterval; }
  void SetInterval(uint32_t Value) override { FInterval = Value; }
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool Value) override { FEnabled = Value; }
  void SetOnTimer(const TNotifyEvent& /*Value*/) override {}
  void Fire() override {}

private:
  uint32_t FInterval = 1000;
  bool FEnabled = true;
};

}  // namespace

// --- Program end ------------------------------------------------------------

void AddExitProc(TExitProc Proc) { Add(&TProgramEnd::ExitProcs, Proc); }

void AddModuleFinalization(TExitProc Proc) { Add(&TProgramEnd::Finalizations, Proc); }

TExitProc SetWindowsEnd(TExitProc Proc) {
  TProgramEnd& End = ProgramEnd();
  TExitProc Previous;
  {
    std::lock_guard<std::mutex> Guard(End.Lock);
    Previous = std::exchange(End.WindowsEnd, Proc);
  }
  std::atexit(RunProgramEnd);
  return Previous;
}

// Each entry is taken out before it is called, so repeated runs by the exit handler start nothing
// twice. With exit procedures A and B added in that order, B runs first, and if B adds C, C runs
// before A.
void FinalizeModules() noexcept {
  TExitProc WindowsEnd;
  {
    TProgramEnd& End = ProgramEnd();
    std::lock_guard<std::mutex> Guard(End.Lock);
    // Taken out under the lock but called after it, so the windows' end may itself add procedures.
    WindowsEnd = std::exchange(End.WindowsEnd, nullptr);
  }
  if (WindowsEnd != nullptr) WindowsEnd();
  while (const TExitProc Proc = TakeLast(&TProgramEnd::ExitProcs)) Proc();
  while (const TExitProc Proc = TakeLast(&TProgramEnd::Finalizations)) Proc();
  // The workers released to end on their own (told to stop by the steps
  // above) are joined, so that none is still ending when the process exits;
  // one that does not end in time is left to the exit.
  WaitForReleasedThreads(std::chrono::seconds(5));
}

void ModuleObjectUsedAfterFinalization(const char* TypeName) noexcept {
  int Status = -1;
  char* Readable = abi::__cxa_demangle(TypeName, nullptr, nullptr, &Status);
  // A failed demangling leaves Readable null: the raw name is printed instead, and free accepts
  // the null pointer.
  std::fprintf(stderr, "module object used after its finalisation: %s\n", Status == 0 ? Readable : TypeName);
  std::free(Readable);
  std::abort();
}

void InstallSignalHandlers() {
  SetDefaultAction(SIGBUS);
  SetDefaultAction(SIGILL);
  SetDefaultAction(SIGFPE);
  struct sigaction Action {};
  Action.sa_sigaction = &FaultHandler;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_SIGINFO;
  sigaction(SIGSEGV, &Action, nullptr);
}

void SetFaultOwnerCallback(TFaultOwnerCallback Callback) {
  FaultCallback.store(Callback, std::memory_order_release);
}

TFaultRecoveryPoint* SetFaultRecoveryPoint(TFaultRecoveryPoint* Point) {
  TFaultRecoveryPoint* const Previous = RecoveryPoint;
  RecoveryPoint = Point;
  return Previous;
}

CFStringRef StringToCFString(const std::string& Text) { return CFStringCreateWithText(Text); }

std::string CFStringToString(CFStringRef S) { return CFStringGetUTF8Text(S); }

HMODULE GetMainInstance() { return MainModule.load(); }

void SetMainInstance(HMODULE Module) { MainModule.store(Module); }

void SetResourceModule(HMODULE Module) { ResourceModule.store(Module); }

HMODULE GetResourceModule() { return ResourceModule.load(); }

// Splits raw data names at the last underscore: "A_B_txt" becomes A_B with type txt. "LOGO_2x"
// keeps its whole name and has no type, so it is sought as LOGO_2x and then as LOGO_2x.jpg.
HRSRC FindBundleResource(HMODULE Module, int32_t Type, const std::string& Name, uint16_t) {
  std::string FileName = Name;
  std::string FileType;
  // Kept apart from an empty FileType: "DATA_" gives DATA with an empty type, which still counts
  // as a type and so gets no jpg attempt.
  bool HasType = true;
  switch (Type) {
    case RT_BITMAP:
      FileType = "bmp";
      break;
    case RT_ICON:
      FileType = "ico";
      break;
    case RT_CURSOR:
      FileType = "cur";
      break;
    case RT_RCDATA: {
      const size_t Underscore = Name.rfind('_');
      if (Underscore != std::string::npos && Name.compare(Underscore, std::string::npos, "_2x") != 0) {
        FileName = Name.substr(0, Underscore);
        FileType = Name.substr(Underscore + 1);
      } else {
        HasType = false;
      }
      break;
    }
    default:
      return nullptr;
  }
  HRSRC Found = ModuleResourcePath(Module, FileName, HasType ? &FileType : nullptr);
  if (Found == nullptr && !HasType) {
    const std::string Jpeg = "jpg";
    Found = ModuleResourcePath(Module, FileName, &Jpeg);
  }
  return Found;
}

HRSRC FindResource(HMODULE Module, const std::string& Name, int32_t Type) {
  return FindBundleResource(Module, Type, Name, 0);
}

HGLOBAL LoadResource(HMODULE, HRSRC Resource) {
  TFileStream Stream(CFStringToString(Resource), fmOpenRead);
  // Held by the smart pointer until the data is complete, so an exception from the reading frees
  // the block; release then hands it to the caller, who frees it with FreeResource.
  auto Block = std::make_unique<TResourceBlock>();
  Block->Data.resize(static_cast<size_t>(Stream.GetSize()));
  Stream.ReadBuffer(Block->Data.data(), static_cast<int64_t>(Block->Data.size()));
  return Block.release();
}

int64_t SizeofResource(HMODULE, HRSRC Resource) {
  TFileStream Stream(CFStringToString(Resource), fmOpenRead);
  // The position after moving to the end equals the size in bytes, so no data is read.
  return Stream.Seek(0, soEnd);
}

const void* LockResource(HGLOBAL Data) { return Data != nullptr ? Data->Data.data() : nullptr; }

bool UnlockResource(HGLOBAL) { return true; }

bool FreeResource(HGLOBAL Data) {
  delete Data;
  return true;
}

namespace {

// The functions from here to the table adapt the ones above to the run-time layer's general handle
// types. The casts back need values of the original types, such as a block made by LoadResource.
TResourceModule BundleModuleHandle() { return GetResourceModule(); }
void BundleSetModuleHandle(TResourceModule Module) { SetResourceModule(static_cast<HMODULE>(Module)); }
bool BundleEnumTypes(TResourceModule) { return false; }
bool BundleEnumNames(TResourceModule, int32_t) { return false; }
bool BundleEnumLanguages(TResourceModule, int32_t, const std::string&) { return false; }
TResourceHandle BundleFindResource(TResourceModule Module, const std::string& Name, int32_t Type) {
  return FindResource(static_cast<HMODULE>(Module), Name, Type);
}
TResourceHandle BundleFindResourceEx(TResourceModule Module, int32_t Type, const std::string& Name, uint16_t Language) {
  return FindBundleResource(static_cast<HMODULE>(Module), Type, Name, Language);
}
TResourceData BundleLoadResource(TResourceModule Module, TResourceHandle Resource) {
  return LoadResource(static_cast<HMODULE>(Module), static_cast<HRSRC>(Resource));
}
int64_t BundleSizeofResource(TResourceModule Module, TResourceHandle Resource) {
  return SizeofResource(static_cast<HMODULE>(Module), static_cast<HRSRC>(Resource));
}
const void* BundleLockResource(TResourceData Data) { return LockResource(static_cast<HGLOBAL>(Data)); }
bool BundleUnlockResource(TResourceData Data) { return UnlockResource(static_cast<HGLOBAL>(Data)); }
bool BundleFreeResource(TResourceData Data) { return FreeResource(static_cast<HGLOBAL>(Data)); }

// Filled by position, so the order must follow the fields of TResourceManager.
// BundleUnlockResource and BundleFreeResource have the same signature: exchanged, they would still
// compile, and unlocking would delete the block.
constexpr TResourceManager BundleResourceManager = {
    &BundleModuleHandle,  &BundleSetModuleHandle, &BundleEnumTypes,          &BundleEnumNames,
    &BundleEnumLanguages, &BundleFindResource,    &BundleFindResourceEx,     &BundleLoadResource,
    &BundleSizeofResource, &BundleLockResource,   &BundleUnlockResource,     &BundleFreeResource,
};

}  // namespace

const TResourceManager& GetBundleResourceManager() { return BundleResourceManager; }

void InitializeOrvaneSystem() { SetResourceManager(&BundleResourceManager); }

// --- Windowing services -----------------------------------------------------

const TWindowingServices* SetWindowingServices(const TWindowingServices* Services) {
  return WindowingServices.exchange(Services);
}

const TWindowingServices* GetWindowingServices() { return WindowingServices.load(); }

// The choice falls at creation: a timer made before the services are installed stays idle even
// after they arrive.
std::unique_ptr<ITimer> CreateTimer() {
  if (const auto Create = GetWindowingService(&TWindowingServices::CreateTimer)) return Create();
  return std::make_unique<TIdleTimer>();
}

bool ReadWindowingClipboardText(std::string& Text) {
  // Cleared first, so that a missing service leaves no old text behind with the false result.
  Text.clear();
  const auto Read = GetWindowingService(&TWindowingServices::ReadClipboardText);
  return Read != nullptr && Read(Text);
}
