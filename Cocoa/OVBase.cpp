#include "Cocoa/OVBase.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The library is loaded with the program, so its initialisation runs on the
// thread that starts the program.
const std::thread::id MainThread = std::this_thread::get_id();

bool IsMainThread() { return std::this_thread::get_id() == MainThread; }

// The platform's assertion handler: report and go on.
void ReportFailure(const char* Function, const char* Description) {
  std::fprintf(stderr, "Orvanekit: %s: %s\n", Function, Description);
}

CFStringRef NewString(const std::string& Text) {
  return CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8);
}

std::string ExecutableFolder() {
  std::vector<char> Buffer(4096);
  for (;;) {
    const ssize_t N = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (N < 0) return ".";
    if (static_cast<size_t>(N) < Buffer.size()) {
      std::string Path(Buffer.data(), static_cast<size_t>(N));
      const size_t Slash = Path.rfind('/');
      return Slash == 0 ? "/" : Path.substr(0, Slash);
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

struct TPostedEvent {
  OVHandle Handle;
  void* Data;
};

std::mutex PostedLock;
std::deque<TPostedEvent> PostedEvents;

}  // namespace

// --- property transfer ----------------------------------------------------

bool PropReader::readBinary(void* Destination, int32_t Size) const {
  if (Size != fSize) {
    ReportFailure("readBinary", "Incorrect property value size");
    return false;
  }
  std::memcpy(Destination, fBuffer, static_cast<size_t>(Size));
  return true;
}

bool PropWriter::writeBinary(const void* Source, int32_t Size) const {
  if (Size != fSize) {
    ReportFailure("writeBinary", "Incorrect property value size");
    return false;
  }
  std::memcpy(fBuffer, Source, static_cast<size_t>(Size));
  return true;
}

// --- OVObject -------------------------------------------------------------

void OVObject::retain() { fRefCount.fetch_add(1, std::memory_order_relaxed); }

void OVObject::release() {
  if (fRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void OVObject::getProp(int32_t Id, int32_t, const PropWriter& Writer) {
  if (Id == prReference)
    Writer.writeBinary(&fReference, sizeof fReference);
  else
    ReportFailure("getProp", "Unknown property");
}

void OVObject::setProp(int32_t Id, int32_t, const PropReader& Reader) {
  if (Id == prReference)
    Reader.readBinary(&fReference, sizeof fReference);
  else
    ReportFailure("setProp", "Unknown property");
}

int64_t OVObject::sendEvent(int64_t EventId, void* Data) {
  if (fEventHandler == nullptr) return 0;
  return fEventHandler(this, fEventHandlerData, EventId, Data);
}

void OVObject::setEventHandler(OVEventHandler Handler, void* HandlerData) {
  fEventHandler = Handler;
  fEventHandlerData = HandlerData;
}

// --- OVModule -------------------------------------------------------------

OVModule::OVModule(std::string BundlePath) : fPath(NewString(BundlePath)) {}

void OVModule::dispose() {
  std::lock_guard<std::mutex> Guard(fLock);
  fResourcePaths.clear();
  OVObject::dispose();
}

CFStringRef OVModule::getResourcePath(const std::string& Name, const std::string* Type) {
  std::string Path = CFStringGetUTF8Text(fPath.get()) + "/Resources/" + Name;
  if (Type != nullptr && !Type->empty()) Path += "." + *Type;
  struct stat St;
  if (Name.empty() || stat(Path.c_str(), &St) != 0 || S_ISDIR(St.st_mode)) return nullptr;
  std::lock_guard<std::mutex> Guard(fLock);
  CFStringHolder& Slot = fResourcePaths[Path];
  if (!Slot) Slot.reset(NewString(Path));
  return Slot.get();
}

// --- OVAutoreleasePool ----------------------------------------------------

OVAutoreleasePool::OVAutoreleasePool() : fThread(pthread_self()) {}

void OVAutoreleasePool::dispose() {
  if (!pthread_equal(fThread, pthread_self())) ReportFailure("dispose", "Autorelease pool released on another thread");
  OVObject::dispose();
}

// --- OVApplication --------------------------------------------------------

OVApplication::OVApplication() : fMainModule(new OVModule(ExecutableFolder())) {
  // Without a window server no other bundle can be named by its identifier.
  fModule = fMainModule;
}

void OVApplication::dispose() {
  if (fMainModule != nullptr) {
    fMainModule->dispose();
    fMainModule->release();
  }
  fMainModule = fModule = nullptr;
  OVObject::dispose();
}

void OVApplication::getProp(int32_t Id, int32_t Index, const PropWriter& Writer) {
  switch (Id) {
    case prAppActive: {
      const int32_t Active = 0;
      Writer.writeBinary(&Active, sizeof Active);
      break;
    }
    case prAppMainModule:
      Writer.writeBinary(&fMainModule, sizeof fMainModule);
      break;
    case prAppModule:
      Writer.writeBinary(&fModule, sizeof fModule);
      break;
    default:
      OVObject::getProp(Id, Index, Writer);
  }
}

// --- exported functions ---------------------------------------------------

OVHandle OVApp = nullptr;

void OVObjectGetProp(OVHandle Handle, int32_t Id, int32_t Index, void* Buffer, int32_t Size) {
  if (Handle != nullptr) Handle->getProp(Id, Index, PropWriter(Buffer, Size));
}

void OVObjectSetProp(OVHandle Handle, int32_t Id, int32_t Index, const void* Buffer, int32_t Size) {
  if (Handle != nullptr) Handle->setProp(Id, Index, PropReader(Buffer, Size));
}

void OVObjectSetEventHandler(OVHandle Handle, OVEventHandler Handler, void* HandlerData) {
  if (Handle != nullptr) Handle->setEventHandler(Handler, HandlerData);
}

void OVObjectDispose(OVHandle Handle) {
  if (Handle == nullptr) return;
  Handle->sendEvent(evDisposed);
  Handle->setEventHandler(nullptr, nullptr);
  Handle->dispose();
  if (Handle == OVApp) OVApp = nullptr;
  Handle->release();
}

bool OVObjectPostCustomEvent(OVHandle Handle, void* Data) {
  if (Handle == nullptr) return false;
  Handle->retain();
  std::lock_guard<std::mutex> Guard(PostedLock);
  PostedEvents.push_back({Handle, Data});
  return true;
}

OVHandle OVAutoreleasePoolCreate() { return new OVAutoreleasePool(); }

OVHandle OVApplicationCreateWithBundleId(CFStringRef) {
  if (OVApp != nullptr) {
    ReportFailure("OVApplicationCreateWithBundleId", "Application has already been initialized");
    return OVApp;
  }
  OVApp = new OVApplication();
  return OVApp;
}

void OVApplicationProcessMessages() {
  if (!IsMainThread()) return;
  std::deque<TPostedEvent> Pending;
  {
    std::lock_guard<std::mutex> Guard(PostedLock);
    Pending.swap(PostedEvents);
  }
  while (!Pending.empty()) {
    const TPostedEvent Event = Pending.front();
    Pending.pop_front();
    struct TRelease {
      OVHandle H;
      ~TRelease() { H->release(); }
    } Release{Event.Handle};
    try {
      Event.Handle->receiveCustomEvent(Event.Data);
    } catch (...) {
      // The events not yet delivered go back to the front of the queue, in order.
      std::lock_guard<std::mutex> Guard(PostedLock);
      PostedEvents.insert(PostedEvents.begin(), Pending.begin(), Pending.end());
      throw;
    }
  }
}

OVHandle OVModuleCreate(CFStringRef BundlePath) {
  return BundlePath != nullptr ? new OVModule(CFStringGetUTF8Text(BundlePath)) : nullptr;
}

CFStringRef OVModuleGetPath(OVHandle Module) {
  const auto* M = dynamic_cast<const OVModule*>(Module);
  return M != nullptr ? M->getPath() : nullptr;
}

CFStringRef OVModuleGetResourcePath(OVHandle Module, CFStringRef Name, CFStringRef Type) {
  auto* M = dynamic_cast<OVModule*>(Module);
  if (M == nullptr || Name == nullptr) return nullptr;
  const std::string TypeText = CFStringGetUTF8Text(Type);
  return M->getResourcePath(CFStringGetUTF8Text(Name), Type != nullptr ? &TypeText : nullptr);
}

CFStringRef OVGetFullUserName() {
  static const CFStringHolder Name([] {
    std::string Text;
    struct passwd Entry;
    struct passwd* Found = nullptr;
    std::vector<char> Buffer(16384);
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr) {
      const char* Gecos = Found->pw_gecos != nullptr ? Found->pw_gecos : "";
      Text.assign(Gecos, std::strcspn(Gecos, ","));
      if (Text.empty() && Found->pw_name != nullptr) Text = Found->pw_name;
    }
    CFStringRef S = NewString(Text);
    return S != nullptr ? S : CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingWindowsLatin1);
  }());
  return Name.get();
}

uint32_t OVGetKeyboardModifierFlags() { return 0; }

int64_t OVClipboardGetChangeCount() { return 0; }

void OVScreenGetCursorPos(CGPoint* Point) {
  if (Point != nullptr) *Point = CGPoint{};
}

int32_t OVScreenGetMetric(int32_t) { return 0; }

bool OVSetThreadPriority(pthread_t Thread, int32_t Priority) {
  sched_param Param{};
  if (pthread_setschedparam(Thread, SCHED_OTHER, &Param) != 0) return false;
  const int32_t Precedence = Priority == -1 ? -16 : Priority == -2 ? -32 : Priority < -2 ? -47 : Priority;
  // The kernel names threads by their id, which the thread's CPU clock id
  // carries (bits 3 and up, inverted).
  clockid_t Clock;
  if (pthread_getcpuclockid(Thread, &Clock) != 0) return false;
  const pid_t Tid = static_cast<pid_t>(~(static_cast<long>(Clock) >> 3));
  // A precedence step of about three is one step of niceness; raising a
  // thread above normal needs a privilege the program usually lacks.
  const int Nice = std::clamp(-Precedence / 3, -20, 19);
  return setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), Nice) == 0;
}
