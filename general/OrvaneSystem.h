#pragma once
// The lowest layer of the windowing port on the program's side: how the
// program ends (exit procedures and module finalisation), how the process
// reacts to hardware faults, conversions between strings and platform
// strings, the module handles of the application object, named resources
// as files of the application bundle, and the services that the windowing
// layers lend to the code below them. Nothing here links the windowing
// framework: its services come installed (general/windowing/).

#include <pthread.h>
#include <setjmp.h>

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/corefoundation/CFString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"

// A module handle is a handle of the windowing framework (its OVHandle); the
// code here only keeps it and passes it to the framework's services.
class OVObject;
using HMODULE = OVObject*;
using HINSTANCE = OVObject*;

// --- Program end ------------------------------------------------------------
//
// When the program ends (main returns or exit() is called) three steps run,
// once each, in this order:
//   1. the windows' end (SetWindowsEnd): every window is freed while every
//      module still lives, so a window's destruction may use any module
//      object and store its state in the settings;
//   2. the exit procedures, last added first (the settings are saved there);
//   3. the module finalisations, last added first, which free the module
//      objects: the reverse of the order the modules started in. A module
//      adds its finalisation when it makes its module object, so a module
//      that another one used while it started finalises after that one.
//
// Module objects are heap objects that only their finalisation frees, never
// C++ objects of static storage with destructors: an exit procedure reads
// module objects that still live, whatever order the static destructors of
// the process run in. Exit procedures and finalisations read module objects
// and the platform layers only, not other statics with destructors, and no
// windows: those are gone by then. A module object asked for after its
// finalisation ends the process with a message naming it, in every build.
//
// The steps run from an exit handler that each addition registers anew, so
// a function-local static made after the last addition is destroyed before
// they run. State that the program end reaches, also through the
// destructors of what it frees (a form's canvases and views), is therefore
// a module object, a heap object that is never freed (registries that
// destructors leave), or trivially destructible.

using TExitProc = void (*)();

// Both may be called from any thread; a procedure added while the lists run
// is run in its turn (an exit procedure added by an exit procedure runs next).
void AddExitProc(TExitProc Proc);
void AddModuleFinalization(TExitProc Proc);
// The procedure that frees every window at the program end, before the exit
// procedures (the windowing layers install it with the class library's
// start); nullptr for none. Answers the one installed before.
TExitProc SetWindowsEnd(TExitProc Proc);
// Runs the windows' end, then the pending exit procedures, then the pending
// finalisations, then waits (at most 5 seconds) for the self-freeing threads
// to end (WaitForReleasedThreads). An exception that leaves a procedure ends the process (as
// from a destructor).
void FinalizeModules() noexcept;

// Ends the process: a module object of the type named was asked for after
// its finalisation freed it.
[[noreturn]] void ModuleObjectUsedAfterFinalization(const char* TypeName) noexcept;

// The module object of type T: made with its default constructor on first
// use (any thread), freed by its module finalisation. Asking for it again
// after it was freed is a fault of the caller, which ends the process.
template <class T>
T& GetModuleObject() {
  struct THolder {
    static T*& Object() {
      static T* Made = nullptr;
      return Made;
    }
    static void Free() {
      std::unique_ptr<T> Owned(Object());
      Object() = nullptr;
    }
  };
  static const bool Made = [] {
    THolder::Object() = new T();
    AddModuleFinalization(&THolder::Free);
    return true;
  }();
  (void)Made;
  T* Object = THolder::Object();
  if (Object == nullptr) ModuleObjectUsedAfterFinalization(typeid(T).name());
  return *Object;
}

// --- Faults -----------------------------------------------------------------
//
// A memory fault that the registered callback claims becomes a recoverable
// error of the faulting thread; every other fault ends the process. A signal
// handler cannot throw, so a claimed fault jumps back to the recovery point
// that the faulting thread set before it called generated code:
//
//   TFaultRecoveryPoint Point;
//   TFaultRecoveryScope Scope(Point);
//   if (sigsetjmp(Point.Buffer, 1) == 0)
//     Entry(Argument);
//   else
//     ... the fault happened at Point.InstructionAddress ...
//
// sigsetjmp must run in the frame that stays alive while the code runs (hence
// no helper function around it), and no frame between the recovery point and
// the fault may own objects with destructors: the jump skips them. Locals of
// that frame changed after sigsetjmp must be volatile to be read afterwards.

// Sets Owned to true exactly when the fault at InstructionAddress, touching
// DataAddress, belongs to the caller. Runs inside the signal handler on the
// faulting thread.
using TFaultOwnerCallback = void (*)(void* InstructionAddress, void* DataAddress, bool& Owned);

struct TFaultRecoveryPoint {
  sigjmp_buf Buffer;
  // Filled in before the jump.
  void* InstructionAddress = nullptr;
  void* DataAddress = nullptr;
};

// SIGBUS, SIGILL and SIGFPE get their default action (they end the process);
// SIGSEGV gets the fault handler. Called once at start-up.
void InstallSignalHandlers();
// Registers the one fault callback; nullptr removes it.
void SetFaultOwnerCallback(TFaultOwnerCallback Callback);
// Makes Point (or nullptr) the calling thread's recovery point; answers the one
// it replaces. A claimed fault on a thread without one ends the process.
TFaultRecoveryPoint* SetFaultRecoveryPoint(TFaultRecoveryPoint* Point);

// Sets a recovery point for a scope and puts the previous one back after it.
class TFaultRecoveryScope {
public:
  explicit TFaultRecoveryScope(TFaultRecoveryPoint& Point) : FSaved(SetFaultRecoveryPoint(&Point)) {}
  ~TFaultRecoveryScope() { SetFaultRecoveryPoint(FSaved); }
  TFaultRecoveryScope(const TFaultRecoveryScope&) = delete;
  TFaultRecoveryScope& operator=(const TFaultRecoveryScope&) = delete;

private:
  TFaultRecoveryPoint* FSaved;
};

// --- Strings ----------------------------------------------------------------

// A new platform string (the caller releases it) from Text read as UTF-8, or,
// when Text is not valid UTF-8, read as Windows Latin-1.
CFStringRef StringToCFString(const std::string& Text);
// The text of S as UTF-8; the empty text for nullptr.
std::string CFStringToString(CFStringRef S);

// --- Modules ----------------------------------------------------------------

// The main-module handle: nil until the framework's application is created
// (CreateApplicationWithBundleId, general/windowing/OrvaneSystemWindowing.h,
// sets it and the resource module).
HMODULE GetMainInstance();
void SetMainInstance(HMODULE Module);
void SetResourceModule(HMODULE Module);
HMODULE GetResourceModule();

// --- Resources --------------------------------------------------------------
//
// Every named resource is a file of the bundle. A found resource is the path
// of that file, owned by the module (valid while the module lives); loaded
// resource data is a block holding the whole file.

using HRSRC = CFStringRef;

struct TResourceBlock;
using HGLOBAL = TResourceBlock*;

// The resources of a module are files of its bundle, found through the
// windowing services (GetModuleResourcePath): a program without them finds
// none.
// Bitmaps are Name.bmp, icons Name.ico, cursors Name.cur. Raw data named
// "Base_ext" is Base.ext, unless the part from the last underscore is "_2x";
// raw data without a type is looked for as Name, then as Name.jpg. Nil for
// other types and for missing files. The language is not used.
HRSRC FindBundleResource(HMODULE Module, int32_t Type, const std::string& Name, uint16_t Language);
HRSRC FindResource(HMODULE Module, const std::string& Name, int32_t Type);
// The whole file in a new block; raises EFOpenError when it cannot be read.
HGLOBAL LoadResource(HMODULE Module, HRSRC Resource);
// The size of the file; raises EFOpenError when it cannot be opened.
int64_t SizeofResource(HMODULE Module, HRSRC Resource);
// The bytes of a loaded block (nullptr for nullptr).
const void* LockResource(HGLOBAL Data);
bool UnlockResource(HGLOBAL Data);
// Frees a block from LoadResource; nullptr is ignored.
bool FreeResource(HGLOBAL Data);

// The module's initialisation, a step of the program's ordered start-up:
// installs the functions above as the run-time layer's resource manager
// (SetResourceManager, platform/rtl/Classes.h), so that TResourceStream
// reads bundle files; its module handle is GetResourceModule, its
// enumerations answer false. The signal handlers are installed apart
// (InstallSignalHandlers).
void InitializeOrvaneSystem();
// The record InitializeOrvaneSystem installs.
const TResourceManager& GetBundleResourceManager();

// --- Windowing services -----------------------------------------------------
//
// What the general library and the code above it take from the windowing
// framework and the class library, reached through one installed record so
// that none of them links the windowing layers. The general library's
// windowing part installs the framework's and the class library's services
// when the platform modules start and when the application is created
// (StartPlatformModules, CreateApplicationWithBundleId, InstallWindowingServices:
// general/windowing/); a program without windows runs without them. Every
// user says what it does without them.

// A repeating timer whose OnTimer runs in the main thread, the class library's
// TTimer behind it: it ticks only while it is enabled, has a non-zero
// interval and a handler; a new interval restarts it.
class ITimer : public TObject {
public:
  virtual uint32_t GetInterval() const = 0;
  virtual void SetInterval(uint32_t Value) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual void SetOnTimer(const TNotifyEvent& Value) = 0;
  // Posts one tick at once, delivered with the main thread's messages (tests).
  virtual void Fire() = 0;
};

struct TWindowingServices {
  // The bundle folder of Module and the path of its resource file Name.Type
  // (Type nullptr: Name alone); nullptr when there is none. The caller
  // releases neither: the module keeps them.
  CFStringRef (*GetModulePath)(HMODULE Module);
  CFStringRef (*GetModuleResourcePath)(HMODULE Module, CFStringRef Name, CFStringRef Type);
  // The user's full name (kept by the framework).
  CFStringRef (*GetFullUserName)();
  // Sets the precedence of Thread (0 normal, -1, -2 and below lower).
  bool (*SetThreadPriority)(pthread_t Thread, int32_t Priority);
  // Starts playing the sound file Path; opens Text (a web address or a file)
  // with the system's default application.
  bool (*PlaySound)(CFStringRef Path);
  bool (*ShellExecute)(CFStringRef Text);
  // The clipboard's text as the entry readers take it (false and an empty
  // Text when it holds none).
  bool (*ReadClipboardText)(std::string& Text);
  // The class library's screen cursor, main thread; false when there is no
  // screen to ask or tell.
  bool (*GetScreenCursor)(TCursor& Cursor);
  bool (*SetScreenCursor)(TCursor Cursor);
  // A new timer of the class library.
  std::unique_ptr<ITimer> (*CreateTimer)();
};

// Installs Services (nullptr: none); answers the record installed before, so
// that a test restores it. The record must outlive its use.
const TWindowingServices* SetWindowingServices(const TWindowingServices* Services);
// The installed record, or nullptr.
const TWindowingServices* GetWindowingServices();
// One service of the installed record (Member: &TWindowingServices::PlaySound
// and so on); nullptr without the record or without that service, which is
// the one case every user tests for.
template <typename TService>
TService GetWindowingService(TService TWindowingServices::*Member) {
  const TWindowingServices* Services = GetWindowingServices();
  return Services != nullptr ? Services->*Member : nullptr;
}

// A timer of the installed services; without them one that keeps its
// settings and never ticks (Fire does nothing).
std::unique_ptr<ITimer> CreateTimer();
// The clipboard's text through the installed services; false and an empty
// Text without them.
bool ReadWindowingClipboardText(std::string& Text);
