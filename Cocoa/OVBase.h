#pragma once
// Orvanekit: framework handles with the property and event protocol, custom
// events posted from any thread and delivered on the main thread through the
// GLib main loop, the application object with its bundle modules, and the
// small system services. The toolkit underneath is GTK 3 on X11; without a
// window server (no display when the application is created) handles,
// properties, posting, ProcessMessages and modules work on GLib alone and the
// window functions answer 0.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Cocoa/OVRecords.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"
#include "platform/rtl/SourceLocation.h"

// (handle, handler data, event id, data) -> result.
typedef int64_t (*OVEventHandler)(OVHandle Handle, void* HandlerData, int64_t EventId, void* Data);

enum : int32_t { prReference = 0, prAppActive = 1000, prAppMainModule = 1001, prAppModule = 1002 };

// The platform's assertion handler: where the framework reports a caller's
// mistake (a wrong property size, an unknown property) before going on
// without doing it. The default prints one line on stderr.
typedef void (*OVAssertionHandler)(const char* Function, const char* File, int32_t Line, const char* Description);

// The caller's buffer of a property transfer. The property code names the
// value kind (or, through readBinary, the kind's size); when it differs from
// the caller's byte count the failure is reported and nothing is copied.
// Each transfer answers whether it happened.
class PropReader {
public:
  using Where = TSourceLocation;
  PropReader(const void* Buffer, int32_t Size) : fBuffer(Buffer), fSize(Size) {}
  bool readBinary(void* Destination, int32_t Size, Where At = Where::current()) const {
    if (Size != fSize) return reportWrongSize(At);
    std::memcpy(Destination, fBuffer, static_cast<size_t>(Size));
    return true;
  }
  // Any non-zero value is true.
  bool readBoolean(bool& Value, Where At = Where::current()) const;
  bool readInteger(int64_t& Value, Where At = Where::current()) const {
    return readBinary(&Value, OVValueKindSize(vkInteger), At);
  }
  bool readReal(double& Value, Where At = Where::current()) const {
    return readBinary(&Value, OVValueKindSize(vkReal), At);
  }
  bool readPoint(CGPoint& Value, Where At = Where::current()) const {
    return readBinary(&Value, OVValueKindSize(vkPoint), At);
  }
  bool readRect(CGRect& Value, Where At = Where::current()) const {
    return readBinary(&Value, OVValueKindSize(vkRect), At);
  }
  // The object stays the caller's: whoever keeps it retains it.
  bool readObject(CFTypeRef& Value, Where At = Where::current()) const;
  bool readHandle(OVHandle& Value, Where At = Where::current()) const {
    return readBinary(&Value, OVValueKindSize(vkHandle), At);
  }
  bool readFont(OVFontData& Value, Where At = Where::current()) const;
  bool readSelection(OVEditSelection& Value, Where At = Where::current()) const;
  bool readKey(OVKeyEvent& Value, Where At = Where::current()) const;

  // Reports "Incorrect property value size" for the property code at At;
  // answers false.
  static bool reportWrongSize(const Where& At);

private:
  const void* fBuffer;
  int32_t fSize;
};

class PropWriter {
public:
  using Where = TSourceLocation;
  PropWriter(void* Buffer, int32_t Size) : fBuffer(Buffer), fSize(Size) {}
  bool writeBinary(const void* Source, int32_t Size, Where At = Where::current()) const {
    if (Size != fSize) return PropReader::reportWrongSize(At);
    std::memcpy(fBuffer, Source, static_cast<size_t>(Size));
    return true;
  }
  // Writes 1 or 0.
  bool writeBoolean(bool Value, Where At = Where::current()) const;
  bool writeInteger(int64_t Value, Where At = Where::current()) const {
    return writeBinary(&Value, OVValueKindSize(vkInteger), At);
  }
  bool writeReal(double Value, Where At = Where::current()) const {
    return writeBinary(&Value, OVValueKindSize(vkReal), At);
  }
  bool writePoint(CGPoint Value, Where At = Where::current()) const {
    return writeBinary(&Value, OVValueKindSize(vkPoint), At);
  }
  bool writeRect(CGRect Value, Where At = Where::current()) const {
    return writeBinary(&Value, OVValueKindSize(vkRect), At);
  }
  // Retains Object for the caller (nullptr is written as 0); nothing is
  // retained when the size is wrong.
  bool writeObject(CFTypeRef Object, Where At = Where::current()) const;
  bool writeHandle(OVHandle Value, Where At = Where::current()) const {
    return writeBinary(&Value, OVValueKindSize(vkHandle), At);
  }
  bool writeFont(const OVFontData& Value, Where At = Where::current()) const;
  bool writeSelection(const OVEditSelection& Value, Where At = Where::current()) const;
  bool writeKey(const OVKeyEvent& Value, Where At = Where::current()) const;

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

  void retain() { fRefCount.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (fRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // Releases what a subclass wraps; subclasses call the inherited one last.
  virtual void dispose() {}
  virtual void getProp(int32_t Id, int32_t Index, const PropWriter& Writer);
  virtual void setProp(int32_t Id, int32_t Index, const PropReader& Reader);
  void receiveCustomEvent(void* Data) { sendEvent(evCustom, Data); }
  int64_t sendEvent(int64_t EventId) { return sendEvent(EventId, nullptr); }
  int64_t sendEvent(int64_t EventId, void* Data) {
    return fEventHandler != nullptr ? fEventHandler(this, fEventHandlerData, EventId, Data) : 0;
  }
  void setEventHandler(OVEventHandler Handler, void* HandlerData);

  // Everything but retain, release and posting belongs to the main thread.
protected:
  // A property id that no class of the chain answers ends here.
  static void reportUnknownProperty(const char* Method, int32_t Id);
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
  // The bundle's information value for Key (Cocoa/OVModuleInfo.cpp), or
  // nullptr; it belongs to the module like a resource path.
  CFStringRef getInfoValue(const std::string& Key);

protected:
  ~OVModule() override = default;

private:
  CFStringHolder fPath;
  std::mutex fLock;
  std::unordered_map<std::string, CFStringHolder> fResourcePaths;
  bool fInfoRead = false;
  std::unordered_map<std::string, CFStringHolder> fInfo;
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

extern "C" {

// Replaces the assertion handler; nullptr restores the default. Answers the
// previous one. Main thread.
OVAssertionHandler OVSetAssertionHandler(OVAssertionHandler Handler);
// Reports through the current assertion handler (for the framework's units).
void OVReportAssertion(const char* Function, const char* File, int32_t Line, const char* Description);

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
// when Handle is nullptr (nothing queued). A post from another thread, or
// from the main thread inside a scroll notification, is delivered also while
// the framework tracks (Cocoa/OVEventLoop.h); other posts of the main thread
// wait until tracking ends. Delivery runs from the GLib main loop of the
// main thread, inside nested loops too.
bool OVObjectPostCustomEvent(OVHandle Handle, void* Data);

// A pool for the calling thread; OVObjectDispose on the same thread releases it.
OVHandle OVAutoreleasePoolCreate();

// The application whose main bundle is the folder that holds the executable
// and its Resources/ (the bundle layout of docs/CONVENTIONS.md). Creating a
// second one is reported and answers the existing one. The first creation
// opens the window server (GDK's X11 backend unless GDK_BACKEND says
// otherwise); without one it says so in one line on stderr and the framework
// goes on headless.
OVHandle OVApplicationCreateWithBundleId(CFStringRef BundleId);
// On the main thread: dispatches what is pending now on the main loop,
// without waiting: every custom event deliverable at entry (posts made during
// the delivery wait for the next call) and the other ready sources. Does
// nothing on other threads. An exception of a handler comes out here after
// the events behind it stay queued.
void OVApplicationProcessMessages();
// The application (OVApp when it exists, else a new one for the main bundle).
OVHandle OVApplicationCreate();
// Runs the main loop until OVApplicationTerminate stops it. The first run of
// an application launches it first: evAppOpenFile for each file named on the
// command line, in order (see OVAppLaunchFiles in Cocoa/OVApplication.h),
// then evAppFinishedLaunching.
void OVApplicationRun();
// Raises evAppShouldTerminate; only when the handler answers 0 raises
// evAppWillTerminate and then stops every running OVApplicationRun (when none
// runs, the next one returns at once). Nothing without an application.
void OVApplicationTerminate();
// Sets the menu handle merged into the main menu (0 for none). The first
// call loads the main menu bar from interface file FileName (nullptr:
// "MainMenu") of the application's module into the menu-bar strip; a file
// that is missing, does not load or holds no menu bar is reported on stderr
// ("No main menu resource found.") and nothing else happens.
void OVApplicationSetMainMenu(OVHandle App, OVHandle Menu, CFStringRef FileName);
// Asks for the application's update (evAppUpdate, its idle time) once more:
// it comes when the main loop has nothing of higher priority left (input,
// drawing), as it does after input. Nothing without an application.
void OVApplicationRequestUpdate(OVHandle App);
// Mode 2 restores, any other mode normalises: the first of nested
// normalisations lowers the windows kept above at level 3 to the normal
// level (those at level 4 stay above); the restore that ends the nesting
// raises them again. A restore without a normalisation does nothing.
void OVApplicationSetTopMosts(OVHandle App, int32_t Mode);
// Pushes the current drawing appearance and makes the application's
// effective one (light or dark) current; the restore pops it (an empty stack
// is reported: "fAppearanceStack.count > 0").
void OVApplicationSetCurrentAppearanceToEffective(OVHandle App);
void OVApplicationRestoreCurrentAppearance(OVHandle App);

// A bundle at BundlePath (its named resources in BundlePath/Resources), for
// resources of another bundle than the main one; nullptr for a nullptr path.
// The caller disposes it with OVObjectDispose.
OVHandle OVModuleCreate(CFStringRef BundlePath);
// The bundle's path; the resource's path or nullptr. Neither is retained for the
// caller: the module owns them.
CFStringRef OVModuleGetPath(OVHandle Module);
CFStringRef OVModuleGetResourcePath(OVHandle Module, CFStringRef Name, CFStringRef Type);
// The bundle's information value for Key (the information file of the bundle
// layout, docs/CONVENTIONS.md), or nullptr when the file or the key is
// missing; not retained for the caller.
CFStringRef OVModuleGetInfoDictionaryValue(OVHandle Module, CFStringRef Key);

// The user's full name (the first field of the account's comment, or the
// login name when that is empty); not retained for the caller.
CFStringRef OVGetFullUserName();
// The modifier keys held now, as shift-state bits 1 to 8; 0 without a
// window server.
uint32_t OVGetKeyboardModifierFlags();
// The clipboard, the CLIPBOARD selection (formats: 1 text, 6 a TIFF image,
// 7 a PNG image; HasFormat never names the images). The change count steps
// once for each set of this process (at once) and for each change of
// another client. Without a window server it holds nothing and every change
// answers false. Text read back is not retained for the caller: it stays
// valid until the next call. Reading runs a nested main loop until the
// owner has answered.
int64_t OVClipboardGetChangeCount();
CFStringRef OVClipboardGetText();
bool OVClipboardHasFormat(int32_t Format);
void OVClipboardSetText(CFStringRef Text);
bool OVClipboardSetData(int32_t Format, const void* Data, int64_t Size);
// One picture in several formats at once (each format at most once), so
// that every other program finds one it reads; false, and the clipboard
// unchanged, when a format is refused or repeated.
struct OVClipboardItem {
  int32_t format;
  const void* data;
  int64_t size;
};
bool OVClipboardSetItems(const OVClipboardItem* Items, int32_t Count);
// Handler (nullptr: none) runs from the main loop once after another
// client changed the clipboard (several changes in a row may come as one
// call); the change count has moved by then. Own sets are not announced.
void OVClipboardSetChangeHandler(void (*Handler)(void* Data), void* Data);
// The pointer's position in interface screen coordinates (Cocoa/OVScreen.h);
// (0, 0) without a window server.
void OVScreenGetCursorPos(CGPoint* Point);
// 0: the width of a vertical scroll bar that takes its own space (no overlay
// scrolling); any other value and without a window server: 0.
int32_t OVScreenGetMetric(int32_t Which);

// Time-sharing scheduling and the precedence of Priority for Thread, from any
// thread; true when both settings were accepted.
bool OVSetThreadPriority(pthread_t Thread, int32_t Priority);
}
