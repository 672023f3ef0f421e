/*
 * Implements the property protocol, the root handle, bundles, pools and several exported
 * functions. A property call wraps the caller's buffer in a PropReader or PropWriter and hands it
 * to the handle's virtual getProp or setProp; ids unknown to the class chain end in OVObject,
 * which reports them. Such mistakes go through one replaceable assertion handler, after which the
 * program carries on. Handles start with one reference, and OVObjectDispose ends the creator's use
 * in a fixed order. Strings found by a module stay in its maps, guarded by its lock.
 */
#include "Cocoa/OVBase.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "Cocoa/OVEventLoop.h"

namespace {

// The library is loaded with the program, so its initialisation runs on the
// thread that starts the program.
const std::thread::id MainThread = std::this_thread::get_id();

// The platform's assertion handler: report and go on.
void PrintAssertion(const char* Function, const char* File, int32_t Line, const char* Description) {
  std::fprintf(stderr, "Orvanekit: %s:%d: %s: %s\n", File, static_cast<int>(Line), Function, Description);
}

// Never null: OVSetAssertionHandler stores PrintAssertion in place of nullptr, so
// OVReportAssertion calls it unchecked.
OVAssertionHandler AssertionHandler = &PrintAssertion;

// The default argument is evaluated at each call, so At names the line that called ReportFailure.
void ReportFailure(const char* Function, const char* Description,
                   const TSourceLocation& At = TSourceLocation::current()) {
  OVReportAssertion(Function, At.file_name(), static_cast<int32_t>(At.line()), Description);
}

// The caller owns the new string. The result can be nullptr, which OVGetFullUserName answers with
// a second encoding.
CFStringRef NewString(const std::string& Text) {
  return CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8);
}

}  // namespace

bool OVIsMainThread() { return std::this_thread::get_id() == MainThread; }

OVAssertionHandler OVSetAssertionHandler(OVAssertionHandler Handler) {
  const OVAssertionHandler Previous = AssertionHandler;
  AssertionHandler = Handler != nullptr ? Handler : &PrintAssertion;
  return Previous;
}

void OVReportAssertion(const char* Function, const char* File, int32_t Line, const char* Description) {
  AssertionHandler(Function, File, Line, Description);
}

// --- property transfer ----------------------------------------------------

bool PropReader::reportWrongSize(const Where& At) {
  OVReportAssertion(At.function_name(), At.file_name(), static_cast<int32_t>(At.line()),
                    "Incorrect property value size");
  return false;
}

// Goes through a 32-bit integer because that is how a boolean travels in the buffer. Value keeps
// its old content when the size is wrong.
bool PropReader::readBoolean(bool& Value, Where At) const {
  int32_t Raw = 0;
  if (!readBinary(&Raw, OVValueKindSize(vkBoolean), At)) return false;
  Value = Raw != 0;
  return true;
}

bool PropReader::readObject(CFTypeRef& Value, Where At) const {
  return readBinary(&Value, OVValueKindSize(vkObject), At);
}
bool PropReader::readFont(OVFontData& Value, Where At) const { return readBinary(&Value, OVValueKindSize(vkFont), At); }
bool PropReader::readSelection(OVEditSelection& Value, Where At) const {
  return readBinary(&Value, OVValueKindSize(vkSelection), At);
}
bool PropReader::readKey(OVKeyEvent& Value, Where At) const { return readBinary(&Value, OVValueKindSize(vkKey), At); }

bool PropWriter::writeBoolean(bool Value, Where At) const {
  const int32_t Raw = Value ? 1 : 0;
  return writeBinary(&Raw, OVValueKindSize(vkBoolean), At);
}

bool PropWriter::writeObject(CFTypeRef Object, Where At) const {
  // The size is checked before CFRetain, since a reference taken for a refused transfer would have
  // no owner to release it.
  if (OVValueKindSize(vkObject) != fSize) return PropReader::reportWrongSize(At);
  if (Object != nullptr) CFRetain(Object);
  std::memcpy(fBuffer, &Object, sizeof Object);
  return true;
}

bool PropWriter::writeFont(const OVFontData& Value, Where At) const {
  return writeBinary(&Value, OVValueKindSize(vkFont), At);
}
bool PropWriter::writeSelection(const OVEditSelection& Value, Where At) const {
  return writeBinary(&Value, OVValueKindSize(vkSelection), At);
}
bool PropWriter::writeKey(const OVKeyEvent& Value, Where At) const {
  return writeBinary(&Value, OVValueKindSize(vkKey), At);
}

// --- OVObject -------------------------------------------------------------


void OVObject::reportUnknownProperty(const char* Method, int32_t Id) {
  // The longest text is 17 characters plus 11 for -2147483648 and the terminator, 29 bytes in all.
  char Description[64];
  std::snprintf(Description, sizeof Description, "Unknown property %d", static_cast<int>(Id));
  ReportFailure(Method, Description);
}

void OVObject::getProp(int32_t Id, int32_t, const PropWriter& Writer) {
  if (Id == prReference)
    Writer.writeInteger(fReference);
  else
    reportUnknownProperty("getProp:withIndex:writer:", Id);
}

void OVObject::setProp(int32_t Id, int32_t, const PropReader& Reader) {
  if (Id == prReference) {
    // A handle-sized value the framework never interprets.
    Reader.readInteger(fReference);
  } else {
    reportUnknownProperty("setProp:withIndex:reader:", Id);
  }
}


void OVObject::setEventHandler(OVEventHandler Handler, void* HandlerData) {
  fEventHandler = Handler;
  fEventHandlerData = HandlerData;
}

// --- OVModule -------------------------------------------------------------

OVModule::OVModule(std::string BundlePath) : fPath(NewString(BundlePath)) {}

// Ends the strings handed out by getResourcePath, so callers must not use them afterwards. fPath
// stays until the object is destroyed.
void OVModule::dispose() {
  std::lock_guard<std::mutex> Guard(fLock);
  fResourcePaths.clear();
  fInfo.clear();
  OVObject::dispose();
}

CFStringRef OVModule::getResourcePath(const std::string& Name, const std::string* Type) {
  std::string Path = CFStringGetUTF8Text(fPath.get()) + "/Resources/" + Name;
  if (Type != nullptr && !Type->empty()) Path += "." + *Type;
  struct stat St;
  // The file is checked on each call, so one deleted since the last call gives nullptr even though
  // its path is still in the map. Folders don't count as resources.
  if (Name.empty() || stat(Path.c_str(), &St) != 0 || S_ISDIR(St.st_mode)) return nullptr;
  std::lock_guard<std::mutex> Guard(fLock);
  // Keyed by the full path, so asking again for the same file answers the same string instead of a
  // new one. For bundle /a, name Main and type txt the key is /a/Resources/Main.txt.
  CFStringHolder& Slot = fResourcePaths[Path];
  if (!Slot) Slot.reset(NewString(Path));
  return Slot.get();
}

// --- OVAutoreleasePool ----------------------------------------------------

OVAutoreleasePool::OVAutoreleasePool() : fThread(pthread_self()) {}

void OVAutoreleasePool::dispose() {
  // A wrong thread is only reported; disposal still goes on.
  if (!pthread_equal(fThread, pthread_self())) ReportFailure("dispose", "Autorelease pool released on another thread");
  OVObject::dispose();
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

// The order matters. The handler sees evDisposed while the object is still whole; clearing it then
// keeps later events, such as a posted one still queued, from reaching it. OVApp is compared
// before release, which may delete the object.
void OVObjectDispose(OVHandle Handle) {
  if (Handle == nullptr) return;
  Handle->sendEvent(evDisposed);
  Handle->setEventHandler(nullptr, nullptr);
  Handle->dispose();
  if (Handle == OVApp) OVApp = nullptr;
  Handle->release();
}

OVHandle OVAutoreleasePoolCreate() { return new OVAutoreleasePool(); }

OVHandle OVModuleCreate(CFStringRef BundlePath) {
  return BundlePath != nullptr ? new OVModule(CFStringGetUTF8Text(BundlePath)) : nullptr;
}

// A null handle or one of another class answers nullptr, because dynamic_cast yields null for
// both.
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
  // Never released: exit procedures may ask for it after the static objects
  // made later than their registration are gone.
  static const CFStringRef Name = [] {
    std::string Text;
    struct passwd Entry;
    struct passwd* Found = nullptr;
    std::vector<char> Buffer(16384);
    // The strings in Entry point into Buffer, so the name is copied into Text before Buffer goes
    // away. When the lookup fails, Text stays empty.
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr) {
      const char* Gecos = Found->pw_gecos != nullptr ? Found->pw_gecos : "";
      // Keeps what precedes the first comma: "Full Name,Room 4" gives "Full Name".
      Text.assign(Gecos, std::strcspn(Gecos, ","));
      if (Text.empty() && Found->pw_name != nullptr) Text = Found->pw_name;
    }
    CFStringRef S = NewString(Text);
    // Bytes that can't be read as UTF-8 are taken as Windows Latin-1.
    return S != nullptr ? S : CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingWindowsLatin1);
  }();
  return Name;
}

// False can also come after the policy was already changed, as the niceness is set last.
bool OVSetThreadPriority(pthread_t Thread, int32_t Priority) {
  // SCHED_OTHER accepts only a static priority of 0, hence the zeroed structure.
  sched_param Param{};
  if (pthread_setschedparam(Thread, SCHED_OTHER, &Param) != 0) return false;
  const int32_t Precedence = Priority == -1 ? -16 : Priority == -2 ? -32 : Priority < -2 ? -47 : Priority;
  // The kernel names threads by their id, which the thread's CPU clock id
  // carries (bits 3 and up, inverted).
  clockid_t Clock;
  if (pthread_getcpuclockid(Thread, &Clock) != 0) return false;
  // For thread 1234 the id shifted right by 3 is -1235, and inverting that gives 1234.
  const pid_t Tid = static_cast<pid_t>(~(static_cast<long>(Clock) >> 3));
  // A precedence step of about three is one step of niceness, counted from
  // the process's own niceness (a program started with nice keeps all of its
  // threads below that); raising a thread above it needs a privilege the
  // program usually lacks.
  errno = 0;
  const int Base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  // -1 is also a valid niceness, so only errno, cleared beforehand, tells a failure from a result.
  if (Base == -1 && errno != 0) return false;
  // Division drops the fraction: priority -1 becomes -16, then -5, so niceness rises by 5;
  // priorities 1 and 2 change nothing. With Base 10, priority -3 gives 10 + 15 = 25, clamped to
  // 19.
  const int Nice = std::clamp(Base - Precedence / 3, -20, 19);
  // On Linux a thread id given here changes that thread alone, not the whole process.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), Nice) == 0;
}
