#include "platform/vcl/VclStart.h"

#include <atomic>

#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Components.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StdCtrlsListBox.h"
#include "platform/vcl/SynMacTextDrawer.h"
#include "platform/vcl/TypInfo.h"

namespace {

std::atomic<OVHandle> ClassLibraryInstance{nullptr};

void RegisterClassLibraryClasses() {
  RegisterClassInfo<TPersistent, TObject>("TPersistent");
  RegisterClassInfo<TComponent, TPersistent>("TComponent")
      .AddProperty("Name", &TComponent::GetName, &TComponent::SetName)
      .AddProperty("Tag", &TComponent::GetTag, &TComponent::SetTag);
  RegisterControlsClasses();
  RegisterComCtrlsClasses();
  RegisterFormsClasses();
  RegisterMenusClasses();
  RegisterActnListClasses();
  RegisterStdCtrlsClasses();
  RegisterDialogsClasses();
  RegisterListsClasses();
}

}  // namespace

void StartClassLibrary() {
  if (GetClass("TPersistent") != nullptr) return;
  StartClassRegistry();
  StartComponents();
  RegisterClassLibraryClasses();
  Screen = new TScreen(nullptr);
}

void EndClassLibrary() {
  // The caret's timer goes before the application that runs it.
  EndCaretManager();
  FreeApplication();
  delete Screen;
  Screen = nullptr;
  FreeFormLoaders();
  EndClipboard();
  EndComponents();
  EndClassRegistry();
}

OVHandle GetHInstance() { return ClassLibraryInstance.load(); }

void SetHInstance(OVHandle Value) { ClassLibraryInstance.store(Value); }
