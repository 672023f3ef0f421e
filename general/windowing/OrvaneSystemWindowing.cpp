#include "general/windowing/OrvaneSystemWindowing.h"

#include <memory>
#include <thread>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVServices.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

// Started with the program: static initialisation runs on the main thread.
const std::thread::id SystemWindowingMainThread = std::this_thread::get_id();

bool SystemWindowingGetScreenCursor(TCursor& Cursor) {
  if (Screen == nullptr || std::this_thread::get_id() != SystemWindowingMainThread) return false;
  Cursor = Screen->GetCursor();
  return true;
}

bool SystemWindowingSetScreenCursor(TCursor Cursor) {
  if (Screen == nullptr || std::this_thread::get_id() != SystemWindowingMainThread) return false;
  Screen->SetCursor(Cursor);
  return true;
}

// The class library's timer as the code below the windows sees it; the
// handler hears the timer object it was given to (Sender).
class TClassLibraryTimer : public ITimer {
public:
  uint32_t GetInterval() const override { return FTimer.GetInterval(); }
  void SetInterval(uint32_t Value) override { FTimer.SetInterval(Value); }
  bool GetEnabled() const override { return FTimer.GetEnabled(); }
  void SetEnabled(bool Value) override { FTimer.SetEnabled(Value); }
  // The class library's timer ticks only with a handler: it gets ours while
  // there is one to call.
  void SetOnTimer(const TNotifyEvent& Value) override {
    FOnTimer = Value;
    FTimer.SetOnTimer(Value ? TNotifyEvent(this, &TClassLibraryTimer::TimerTimer) : TNotifyEvent());
  }
  void Fire() override { FTimer.Fire(); }

private:
  void TimerTimer(TObject* /*Sender*/) {
    if (FOnTimer) FOnTimer(this);
  }
  TTimer FTimer;
  TNotifyEvent FOnTimer;
};

std::unique_ptr<ITimer> SystemWindowingCreateTimer() { return std::make_unique<TClassLibraryTimer>(); }

constexpr TWindowingServices FrameworkWindowingServices = {
    &OVModuleGetPath,
    &OVModuleGetResourcePath,
    &OVGetFullUserName,
    &OVSetThreadPriority,
    &OVPlaySound,
    &OVShellExecute,
    &ReadClipboardAsText,
    &SystemWindowingGetScreenCursor,
    &SystemWindowingSetScreenCursor,
    &SystemWindowingCreateTimer,
};

}  // namespace

const TWindowingServices& GetFrameworkWindowingServices() { return FrameworkWindowingServices; }

void InstallWindowingServices() { SetWindowingServices(&FrameworkWindowingServices); }

void CreateApplicationWithBundleId(const std::string& BundleId) {
  InstallWindowingServices();
  const CFStringHolder Id(StringToCFString(BundleId));
  const OVHandle Application = OVApplicationCreateWithBundleId(Id.get());
  HMODULE Module = nullptr;
  OVObjectGetProp(Application, prAppMainModule, 0, &Module, sizeof Module);
  SetMainInstance(Module);
  Module = nullptr;
  OVObjectGetProp(Application, prAppModule, 0, &Module, sizeof Module);
  SetResourceModule(Module);
}
