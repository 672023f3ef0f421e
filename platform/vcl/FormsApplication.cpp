// The application object and the application events.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Cocoa/OVControlExport.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

TApplication* Application = nullptr;

namespace {

// The live TApplicationEvents in creation order. A plain pointer: made with
// the first one, freed with the last, so nothing of it outlives them.
std::vector<TApplicationEvents*>* FormsApplicationEventsList = nullptr;

// A copy of the list, so that a handler may free an events object (or make
// one) while the others are called; each is asked again before its call.
std::vector<TApplicationEvents*> FormsApplicationEventsSnapshot() {
  return FormsApplicationEventsList != nullptr ? *FormsApplicationEventsList : std::vector<TApplicationEvents*>();
}

bool FormsApplicationEventsAlive(TApplicationEvents* Events) {
  return FormsApplicationEventsList != nullptr &&
         std::find(FormsApplicationEventsList->begin(), FormsApplicationEventsList->end(), Events) !=
             FormsApplicationEventsList->end();
}

// Calls Call(Events) for every events object still alive.
template <class F>
void FormsApplicationForEachEvents(F Call) {
  for (TApplicationEvents* Events : FormsApplicationEventsSnapshot())
    if (FormsApplicationEventsAlive(Events)) Call(*Events);
}

// The run-time layer's hook: an exception that escaped an event handler.
void FormsApplicationExceptionHook(TObject* Sender, const Exception& E) {
  if (Application != nullptr) {
    Application->HandleException(Sender, E);
    return;
  }
  if (dynamic_cast<const EAbort*>(&E) == nullptr) std::fprintf(stderr, "%s\n", E.GetMessage().c_str());
}

// The controls' message hook: OnMessage of the application and of every
// application events object; mouse moves also drive the hints.
bool FormsApplicationMessageHook(TMessage& Message, TControl* Target) {
  if (Application == nullptr) return false;
  if (Message.Msg == WM_MOUSEMOVE || Message.Msg == WM_NCMOUSEMOVE) Application->HintMouseMove(Target);
  return Application->OfferMessage(Message, Target);
}

}  // namespace

TApplication::TApplication(TComponent* Owner) : TComponent(Owner) {}

TApplication::~TApplication() { Disconnect(); }

void TApplication::Connect(OVHandle Handle) {
  FHandle = Handle;
  if (FHandle != nullptr) {
    BindEventHandler(TEventMethod(this, &TApplication::HandleAppEvent), FHandle);
    FActive = ObjectGetBoolProp(FHandle, prAppActive);
  }
  FFormerExceptionHook = SetApplicationExceptionHook(&FormsApplicationExceptionHook);
  FFormerMessageHook = SetMessageHook(&FormsApplicationMessageHook);
  FConnected = true;
}

void TApplication::Disconnect() {
  if (!FConnected) return;
  FConnected = false;
  // The framework's application stays (it is the process's); its events
  // reach no method any more. The empty binding goes with its dispose event.
  // A framework application disposed already (the program's end) is gone.
  if (FHandle != nullptr && FHandle == OVApp) BindEventHandler(TEventMethod(), FHandle);
  FHandle = nullptr;
  SetApplicationExceptionHook(FFormerExceptionHook);
  SetMessageHook(FFormerMessageHook);
}

bool TApplication::OfferMessage(TMessage& Message, TControl* Target) {
  // A handler may offer a message of its own (a modal loop it runs): the
  // outer message's target is back when that returns.
  TControl* const Former = FMessageTarget;
  FMessageTarget = Target;
  bool Handled = false;
  try {
    if (OnMessage) OnMessage(Message, Handled);
    FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
      if (!Handled && Events.OnMessage) Events.OnMessage(Message, Handled);
    });
  } catch (...) {
    FMessageTarget = Former;
    throw;
  }
  FMessageTarget = Former;
  return Handled;
}

void TApplication::SetShowHint(bool Value) {
  if (FShowHint == Value) return;
  FShowHint = Value;
  // The next move over a control shows or hides its hint anew.
  FHintControl = nullptr;
}

void TApplication::SetHint(const std::string& Value) {
  if (FHint == Value) return;
  FHint = Value;
  if (OnHint) OnHint(this);
  FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
    if (Events.OnHint) Events.OnHint(this);
  });
}

void TApplication::HintMouseMove(TControl* Control) {
  if (Control == FHintControl) return;
  FHintControl = Control;
  std::string Hint;
  for (TControl* C = Control; C != nullptr; C = C->GetParent())
    if (!C->GetHint().empty()) {
      Hint = C->GetHint();
      break;
    }
  SetHint(GetLongHint(Hint));
  if (Control == nullptr) return;
  // The hint window is the framework's tool tip of the view under the
  // mouse: a graphic control's is its parent's view.
  TControl* Viewed = Control;
  while (Viewed != nullptr && !Viewed->GetHandle()) Viewed = Viewed->GetParent();
  if (Viewed == nullptr) return;
  const bool Shown = FShowHint && Control->GetShowHint() && !Control->GetHint().empty();
  ObjectSetStringProp(Viewed->GetHandle(), prControlHint, Shown ? GetShortHint(Control->GetHint()) : std::string());
}

void TApplication::Run() {
  if (FMainForm != nullptr && FShowMainForm) FMainForm->Show();
  if (FTerminated) return;
  OVApplicationRun();
}

void TApplication::Terminate() {
  if (FHandle != nullptr)
    OVApplicationTerminate();
  else
    FTerminated = true;
}

void TApplication::ProcessMessages() { OVApplicationProcessMessages(); }

void TApplication::HandleException(TObject* Sender, const Exception& E) {
  if (dynamic_cast<const EAbort*>(&E) != nullptr) return;
  bool Handled = false;
  if (OnException) {
    OnException(Sender, E);
    Handled = true;
  }
  FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
    if (Events.OnException) {
      Events.OnException(Sender, E);
      Handled = true;
    }
  });
  if (Handled) return;
  // An exception of the alert itself (or of a handler it runs) is not shown
  // by a second alert inside the first.
  if (FHandlingException) {
    std::fprintf(stderr, "%s\n", E.GetMessage().c_str());
    return;
  }
  FHandlingException = true;
  try {
    MessageDlg(E.GetMessage(), mtError, TMsgDlgButtons{mbOK}, 0);
  } catch (...) {
    FHandlingException = false;
    throw;
  }
  FHandlingException = false;
}

bool TApplication::HelpCommand(int32_t Command, intptr_t Data) {
  const auto Word = static_cast<uint16_t>(Command);
  bool CallHelp = true;
  bool Handled = OnHelp && OnHelp(Word, Data, CallHelp);
  FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
    if (Events.OnHelp && Events.OnHelp(Word, Data, CallHelp)) Handled = true;
  });
  return Handled;
}

void TApplication::SetMenuSlot(int32_t Index, std::unique_ptr<IApplicationMenuSlot> Slot) {
  if (Index == 0 || Index == 1) FMenuSlots[Index] = std::move(Slot);
}

IApplicationMenuSlot* TApplication::GetMenuSlot(int32_t Index) const {
  return Index == 0 || Index == 1 ? FMenuSlots[Index].get() : nullptr;
}

void TApplication::AddIdleHook(TIdleHook Hook) {
  if (Hook != nullptr && std::find(FIdleHooks.begin(), FIdleHooks.end(), Hook) == FIdleHooks.end())
    FIdleHooks.push_back(Hook);
}

void TApplication::RemoveIdleHook(TIdleHook Hook) { std::erase(FIdleHooks, Hook); }

void TApplication::RequestIdle() {
  if (FHandle != nullptr) OVApplicationRequestUpdate(FHandle);
}

int32_t TApplication::MenuItemState(int64_t Item) const {
  if (Item != 0 && Item != 1) return 2;
  IApplicationMenuSlot* Slot = FMenuSlots[Item].get();
  if (Slot == nullptr || !Slot->Visible()) return 2;
  return Slot->Enabled() ? 0 : 1;
}

void TApplication::Idle() {
  bool Done = true;
  if (OnIdle) OnIdle(this, Done);
  FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
    if (Events.OnIdle) Events.OnIdle(this, Done);
  });
  // A hook may add or remove hooks: those there when the idle time began
  // run, unless removed before their turn.
  const std::vector<TIdleHook> Hooks = FIdleHooks;
  for (TIdleHook Hook : Hooks)
    if (std::find(FIdleHooks.begin(), FIdleHooks.end(), Hook) != FIdleHooks.end()) Hook();
}

void TApplication::FormCreated(TCustomForm* Form, const std::type_info& FormClass) {
  if (FMainForm != nullptr) return;
  FMainForm = Form;
  FMainMenuNibName = MainMenuNibName(FormClass);
  // The menu bar of the main form's file; the program's menus are merged
  // into it later.
  if (FHandle != nullptr && !FMainMenuNibName.empty()) {
    const CFStringHolder Name(MakeCFString(FMainMenuNibName));
    OVApplicationSetMainMenu(FHandle, nullptr, Name.get());
  }
}

void TApplication::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  if (Operation == opRemove && Component == FMainForm) FMainForm = nullptr;
}

void TApplication::HandleAppEvent(TEventData& Event) {
  switch (Event.EventId) {
    case evAppActivate: {
      const bool Active = ObjectGetBoolProp(FHandle, prAppActive);
      if (Active == FActive) break;
      FActive = Active;
      if (Active) {
        if (OnActivate) OnActivate(this);
        FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
          if (Events.OnActivate) Events.OnActivate(this);
        });
      } else {
        if (OnDeactivate) OnDeactivate(this);
        FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
          if (Events.OnDeactivate) Events.OnDeactivate(this);
        });
      }
      break;
    }
    case evAppShouldTerminate:
      Event.Result = FMainForm != nullptr && !FMainForm->CloseQuery() ? 1 : 0;
      break;
    case evAppWillTerminate:
      FTerminated = true;
      break;
    case evAppValidateMenuItem:
      Event.Result = Event.Data != nullptr ? MenuItemState(*static_cast<const int64_t*>(Event.Data)) : 2;
      break;
    case evAppMenuItem:
      if (Event.Data != nullptr) {
        const int64_t Item = *static_cast<const int64_t*>(Event.Data);
        if (MenuItemState(Item) == 0) FMenuSlots[Item]->Click();
      }
      break;
    case evAppUpdate:
      Idle();
      break;
    case evAppAppearanceChanged:
      // Every form, and through each windowed control every control.
      // A form's handling may close another: the index is checked again.
      for (int32_t I = Screen != nullptr ? Screen->GetFormCount() - 1 : -1; I >= 0; --I)
        if (I < Screen->GetFormCount()) Screen->GetForm(I)->Perform(CM_SYSCOLORCHANGE);
      break;
    case evAppOpenFile: {
      const std::string FileName = GetCFStringText(static_cast<CFStringRef>(Event.Data));
      bool Opened = false;
      if (OnOpenFile) OnOpenFile(this, FileName, Opened);
      FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
        if (!Opened && Events.OnOpenFile) Events.OnOpenFile(this, FileName, Opened);
      });
      Event.Result = Opened ? 0 : 1;
      break;
    }
    case evAppFinishedLaunching:
      if (OnFinishedLaunching) OnFinishedLaunching(this);
      FormsApplicationForEachEvents([&](TApplicationEvents& Events) {
        if (Events.OnFinishedLaunching) Events.OnFinishedLaunching(this);
      });
      break;
    default:
      break;
  }
}

TApplication* CreateApplication() {
  if (Application != nullptr) return Application;
  Application = new TApplication(nullptr);
  OVHandle Handle = OVApplicationCreate();
  Application->Connect(Handle);
  // The application's module is where a nil instance finds its resources
  // from now on (the modules that start after the application's creation).
  OVHandle Module = nullptr;
  if (Handle != nullptr) OVObjectGetProp(Handle, prAppModule, 0, &Module, sizeof Module);
  if (const TResourceManager* Manager = GetResourceManager(); Manager != nullptr && Manager->SetModuleHandle != nullptr)
    Manager->SetModuleHandle(Module);
  return Application;
}

void FreeApplication() {
  TApplication* Doomed = Application;
  Application = nullptr;
  delete Doomed;
}

TApplicationEvents::TApplicationEvents(TComponent* Owner) : TComponent(Owner) {
  if (FormsApplicationEventsList == nullptr) FormsApplicationEventsList = new std::vector<TApplicationEvents*>();
  FormsApplicationEventsList->push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  std::erase(*FormsApplicationEventsList, this);
  if (FormsApplicationEventsList->empty()) {
    delete FormsApplicationEventsList;
    FormsApplicationEventsList = nullptr;
  }
}
