#pragma once
// Orvanekit, headless: framework handles with the property and event protocol,
// custom events posted from any thread and delivered on the main thread, the
// application object with its bundle modules, and the small system services.
// Without a window server the cursor, the modifier keys, the clipboard and the
// screen metrics all answer 0.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"

class OVObject;
typedef OVObject* OVHandle;

// (handle, handler data, event id, data) -> result.
typedef int64_t (*OVEventHandler)(OVHandle Handle, void* HandlerData, int64_t EventId, void* Data);

enum : int64_t { evDisposed = 0, evCustom = 1 };
enum : int32_t { prReference = 0, prAppActive = 1000, prAppMainModule = 1001, prAppModule = 1002 };

// The caller's buffer of a property transfer; the size of the value kind must
// equal the caller's byte count, or nothing is copied.
class PropReader {
public:
  PropReader(const void* Buffer, int32_t Size) : fBuffer(Buffer), fSize(Size) {}
  bool readBinary(void* Destination, int32_t Size) const;

private:
  const void* fBuffer;
  int32_t fSize;
};

class PropWriter {
public:
  PropWriter(void* Buffer, int32_t Size) : fBuffer(Buffer), fSize(Size) {}
  bool writeBinary(const void* Source, int32_t Size) const;

private:
  void* fBuffer;
  int32_t fSize;
};

// Root of every framework handle. Reference-counted: the creator holds one
// reference and gives it back through OVObjectDispose; a posted custom event
// holds another until it is delivered.
class OVObject {
public:
  OVObject() = default;
  OVObject(const OVObject&) = delete;
  OVObject& operator=(const OVObject&) = delete;

  void retain();
  void release();

  // Releases what a subclass wraps; subclasses call the inherited one last.
  virtual void dispose() {}
  virtual void getProp(int32_t Id, int32_t Index, const PropWriter& Writer);
  virtual void setProp(int32_t Id, int32_t Index, const PropReader& Reader);
  void receiveCustomEvent(void* Data) { sendEvent(evCustom, Data); }
  int64_t sendEvent(int64_t EventId) { return sendEvent(EventId, nullptr); }
  int64_t sendEvent(int64_t EventId, void* Data);
  void setEventHandler(OVEventHandler Handler, void* HandlerData);

  // Everything but retain, release and posting belongs to the main thread.
protected:
  virtual ~OVObject() = default;

private:
  std::atomic<long> fRefCount{1};
  OVEventHandler fEventHandler = nullptr;
  void* fEventHandlerData = nullptr;
  int64_t fReference = 0;
};

// A bundle: a folder whose files are found under its "Resources" folder. The
// program's own bundle is the folder of its executable.
class OVModule : public OVObject {
public:
  explicit OVModule(std::string BundlePath);
  void dispose() override;

  CFStringRef getPath() const { return fPath.get(); }
  // The path of Resources/Name[.Type] when that file exists, else nullptr. The
  // string belongs to the module and lives as long as it does.
  CFStringRef getResourcePath(const std::string& Name, const std::string* Type);

protected:
  ~OVModule() override = default;

private:
  CFStringHolder fPath;
  std::mutex fLock;
  std::unordered_map<std::string, CFStringHolder> fResourcePaths;
};

// An autorelease pool of the thread that creates it; disposed on that thread.
// Nothing is autoreleased without a window server, so it holds nothing.
class OVAutoreleasePool : public OVObject {
public:
  OVAutoreleasePool();
  void dispose() override;

protected:
  ~OVAutoreleasePool() override = default;

private:
  pthread_t fThread;
};

class OVApplication : public OVObject {
public:
  OVApplication();
  void dispose() override;
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override;

protected:
  ~OVApplication() override = default;

private:
  OVModule* fMainModule = nullptr;
  OVModule* fModule = nullptr;
};

extern "C" {

// The application handle, nullptr before creation and after disposal.
extern OVHandle OVApp;

// Copies property Id of Handle into Buffer (Size bytes); nothing for nullptr.
void OVObjectGetProp(OVHandle Handle, int32_t Id, int32_t Index, void* Buffer, int32_t Size);
void OVObjectSetProp(OVHandle Handle, int32_t Id, int32_t Index, const void* Buffer, int32_t Size);
void OVObjectSetEventHandler(OVHandle Handle, OVEventHandler Handler, void* HandlerData);
// Raises event 0, clears the handler, disposes the object and gives back the
// caller's reference; nothing for nullptr.
void OVObjectDispose(OVHandle Handle);
// From any thread: keeps Handle alive and queues event 1 with Data for the
// main thread, without waiting. Data is passed through, never freed. False
// when Handle is nullptr (nothing queued).
bool OVObjectPostCustomEvent(OVHandle Handle, void* Data);

// A pool for the calling thread; OVObjectDispose on the same thread releases it.
OVHandle OVAutoreleasePoolCreate();

// The application whose main bundle is the folder that holds the executable
// and its Resources/ (the bundle layout of docs/CONVENTIONS.md). Creating a
// second one is reported and answers the existing one.
OVHandle OVApplicationCreateWithBundleId(CFStringRef BundleId);
// On the main thread: delivers every custom event queued so far; posts made
// during the delivery wait for the next call. Does nothing on other threads.
void OVApplicationProcessMessages();

// A bundle at BundlePath (its named resources in BundlePath/Resources), for
// resources of another bundle than the main one; nullptr for a nullptr path.
// The caller disposes it with OVObjectDispose.
OVHandle OVModuleCreate(CFStringRef BundlePath);
// The bundle's path; the resource's path or nullptr. Neither is retained for the
// caller: the module owns them.
CFStringRef OVModuleGetPath(OVHandle Module);
CFStringRef OVModuleGetResourcePath(OVHandle Module, CFStringRef Name, CFStringRef Type);

// The user's full name (the first field of the account's comment, or the
// login name when that is empty); not retained for the caller.
CFStringRef OVGetFullUserName();
uint32_t OVGetKeyboardModifierFlags();
int64_t OVClipboardGetChangeCount();
void OVScreenGetCursorPos(CGPoint* Point);
int32_t OVScreenGetMetric(int32_t Which);

// Time-sharing scheduling and the precedence of Priority for Thread, from any
// thread; true when both settings were accepted.
bool OVSetThreadPriority(pthread_t Thread, int32_t Priority);
}
