/*
 * Brings the class library up and takes it down in a fixed order. The start opens the class
 * registry and the component store, hooks the framework's colours and font into the graphics code,
 * registers the classes and creates the global Screen last. The end runs the other way: windows,
 * Screen, form loaders, clipboard, and then the two registries in reverse order of their start.
 * The module handle kept here takes no part in either sequence.
 */
#include "platform/vcl/VclStart.h"

#include <atomic>

#include "Cocoa/OVColorExport.h"
#include "Cocoa/OVServices.h"
#include "platform/corefoundation/CFString.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Components.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StdCtrlsListBox.h"
#include "platform/vcl/SynMacTextDrawer.h"
#include "platform/vcl/VirtualTrees.h"

namespace {

// Atomic, so one thread may read the handle while another sets it, without a lock.
std::atomic<OVHandle> ClassLibraryInstance{nullptr};

// System colours follow the framework's theme and appearance.
TColor ClassLibrarySystemColor(TColor Color) { return TColor(OVScreenGetSystemColor(int32_t(Color))); }

// New fonts are the theme's regular system font.
void ClassLibraryDefaultFont(std::string& Name, int32_t& Size) {
  CFStringRef DisplayName = nullptr;
  OVScreenGetFont(0, &DisplayName, nullptr, &Size);
  // Without a name from the framework the font name becomes empty; a null string is not converted.
  Name = DisplayName != nullptr ? CFStringGetUTF8Text(DisplayName) : "";
}

void RegisterClassLibraryClasses() {
  // The root comes first, since TComponent below names TPersistent as its parent.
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
  RegisterFileCtrlClasses();
  RegisterVirtualTreesClasses();
}

}  // namespace

void StartClassLibrary() {
  // The first class registered doubles as the mark that the library has started, so no separate
  // flag is kept.
  if (GetClass("TPersistent") != nullptr) return;
  StartClassRegistry();
  StartComponents();
  SetSystemColorSource(&ClassLibrarySystemColor);
  SetDefaultFontSource(&ClassLibraryDefaultFont);
  RegisterClassLibraryClasses();
  // Made without an owner, so EndClassLibrary must delete it.
  Screen = new TScreen(nullptr);
}

void EndClassLibraryWindows() {
  // The caret's timer goes before the application that runs it.
  EndCaretManager();
  FreeApplication();
}

void EndClassLibrary() {
  // Covers programs that never called it themselves; forms go while Screen and the registries
  // still exist.
  EndClassLibraryWindows();
  delete Screen;
  // Cleared so that a repeated end deletes null, which does nothing.
  Screen = nullptr;
  FreeFormLoaders();
  EndClipboard();
  EndComponents();
  EndClassRegistry();
}

OVHandle GetHInstance() { return ClassLibraryInstance.load(); }

void SetHInstance(OVHandle Value) { ClassLibraryInstance.store(Value); }
