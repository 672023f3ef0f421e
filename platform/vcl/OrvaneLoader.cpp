/*
 * Builds a form from a NIB window and ties its controls to the views in it. A registry pairs a
 * form's run-time class with a loader; LoadFromNib finds the loader, creates the window and then
 * the handle, and RunFormLoader runs the loader and ends the loading state. BindToView looks a
 * control's name up in its owner's NIB window, so that window has to exist first. Alignment stays
 * suspended from LoadFromNib until the form's Loaded.
 */
#include "platform/vcl/OrvaneLoader.h"

#include <utility>
#include <vector>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVServices.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct TFormLoaderPair {
  // Kept as a pointer without a copy: a type_info lives until the program ends.
  const std::type_info* WindowClass;
  // Owned by the list and deleted in FreeFormLoaders; lookups hand out borrowed pointers.
  TFormLoader* Loader;
};

// Module state freed by FreeFormLoaders: a plain pointer, no static
// destructor.
std::vector<TFormLoaderPair>* FormLoaders = nullptr;

// Releases a platform string on every path out.
struct TLoaderCFName {
  explicit TLoaderCFName(const std::string& Text) : Value(MakeCFString(Text)) {}
  ~TLoaderCFName() {
    // CFRelease must not be given a null reference.
    if (Value != nullptr) CFRelease(Value);
  }
  // A copy would release the same string twice.
  TLoaderCFName(const TLoaderCFName&) = delete;
  TLoaderCFName& operator=(const TLoaderCFName&) = delete;
  CFStringRef Value;
};

TAnchors LoaderAnchorsFromMask(int32_t Mask) {
  TAnchors Anchors;
  if (Mask & OVAnchorLeft) Anchors.Include(akLeft);
  if (Mask & OVAnchorTop) Anchors.Include(akTop);
  if (Mask & OVAnchorRight) Anchors.Include(akRight);
  if (Mask & OVAnchorBottom) Anchors.Include(akBottom);
  return Anchors;
}

// The system font of the control size, then the view's own font when it
// names one.
void LoaderTakeFont(TControl* Control, OVHandle View) {
  CFStringRef SystemName = nullptr;
  int32_t SystemSize = 0;
  OVScreenGetFont(Control->GetControlSize(), &SystemName, nullptr, &SystemSize);
  TFont& Font = Control->GetFont();
  Font.SetName(GetCFStringText(SystemName));
  Font.SetSize(SystemSize);
  // Zeroed, so a view that fills in nothing leaves no name and the system font stands.
  OVFontData Data{};
  OVObjectGetProp(View, prControlFont, 0, &Data, sizeof(Data));
  const std::string Name = GetCFStringText(Data.name);
  // The name's text is already copied, so the reference that came with the property can go.
  if (Data.name != nullptr) CFRelease(Data.name);
  if (Name.empty()) return;
  Font.SetName(Name);
  // A size of 0 or less keeps the system size set above.
  if (Data.size > 0) Font.SetSize(static_cast<int32_t>(Data.size));
  TFontStyles Style = Font.GetStyle();
  // Changes bold alone; the font's other styles stay as they were.
  Style = Data.bold != 0 ? (Style | fsBold) : (Style & ~fsBold);
  Font.SetStyle(Style);
}

// Bounds, anchors, visibility and font of a loadable window from its view.
void LoaderTakeViewState(TControl* Control, OVHandle View) {
  // A window's root control has the window's frame as its bounds, taken
  // when it bound its view: its view's are the content's.
  auto* Windowed = dynamic_cast<TWinControl*>(Control);
  if (Windowed == nullptr || Windowed->GetWindowHandle() == nullptr) {
    const TRect R = ObjectGetRectProp(View, prControlBounds);
    Control->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  }
  Control->SetAnchors(LoaderAnchorsFromMask(ObjectGetIntegerProp(View, prControlAnchors)));
  Control->SetVisible(ObjectGetBoolProp(View, prControlVisible));
  LoaderTakeFont(Control, View);
}

}  // namespace

// --- the registry

void RegisterFormLoader(const std::type_info& WindowClass, std::unique_ptr<TFormLoader> Loader) {
  if (FormLoaders == nullptr) FormLoaders = new std::vector<TFormLoaderPair>();
  FormLoaders->push_back({&WindowClass, Loader.get()});
  // Given up only once the list holds the pointer: if push_back throws, Loader still frees the
  // object.
  Loader.release();
}

TFormLoader* FindFormLoader(const std::type_info& WindowClass) {
  if (FormLoaders == nullptr) return nullptr;
  // Compares the type_info objects, not their addresses, since one type may have several. When a
  // class is registered twice, the earlier loader wins.
  for (const TFormLoaderPair& Pair : *FormLoaders)
    if (*Pair.WindowClass == WindowClass) return Pair.Loader;
  return nullptr;
}

void FreeFormLoaders() {
  if (FormLoaders == nullptr) return;
  std::vector<TFormLoaderPair>* List = FormLoaders;
  // Cleared before the loaders are deleted, so a lookup from a loader's destructor finds an empty
  // registry, not a half-freed list.
  FormLoaders = nullptr;
  for (const TFormLoaderPair& Pair : *List) delete Pair.Loader;
  delete List;
}

std::vector<TFormLoader*> GetFormLoaders() {
  std::vector<TFormLoader*> Result;
  if (FormLoaders != nullptr)
    for (const TFormLoaderPair& Pair : *FormLoaders) Result.push_back(Pair.Loader);
  return Result;
}

// A loader whose NIB is "Main" gives "MainMenu"; a class without a loader gives an empty name.
std::string MainMenuNibName(const std::type_info& FirstFormClass) {
  const TFormLoader* Loader = FindFormLoader(FirstFormClass);
  return Loader != nullptr ? Loader->GetNibName() + "Menu" : std::string();
}

void SetComponentLoading(TComponent* Component, bool On) { Component->SetLoading(On); }

// --- the loadable window

TLoadableWinControl::TLoadableWinControl(TComponent* Owner) : TScrollingWinControl(Owner) {}

TLoadableWinControl::~TLoadableWinControl() {
  // Child views go before the window that holds them.
  while (GetControlCount() > 0) delete GetControl(GetControlCount() - 1);
  // The handle may stand for the NIB window's root view, so it is given up before the window is
  // disposed.
  DestroyHandle();
  ReleaseNibWindow();
}

void TLoadableWinControl::ReleaseNibWindow() {
  if (FNibWindow == nullptr) return;
  OVHandle Window = FNibWindow;
  // Cleared first, so whatever runs during the dispose sees no window and a second call does
  // nothing.
  FNibWindow = nullptr;
  // The dispose event frees the window's event binding.
  OVObjectDispose(Window);
}

void TLoadableWinControl::Loaded() {
  TScrollingWinControl::Loaded();
  // The flag pairs one EnableAlign with the DisableAlign of LoadFromNib; a form loaded without a
  // loader, or a repeated Loaded, leaves alignment alone.
  if (FAlignSuspended) {
    FAlignSuspended = false;
    EnableAlign();
  }
}

// A component the loader creates with this form as its owner joins the loading state here;
// RunFormLoader takes it out again.
void TLoadableWinControl::Notification(TComponent* Component, TOperation Operation) {
  TScrollingWinControl::Notification(Component, Operation);
  if (Operation == opInsert && Component != this && Component->GetOwner() == this &&
      GetComponentState().Contains(csLoading))
    SetComponentLoading(Component, true);
}

OVHandle TLoadableWinControl::CreateNativeView(const CGRect& Bounds) {
  // The window already brings its root view, so Bounds goes unused.
  if (FNibWindow != nullptr) return OVControlCreateFromWindowRoot(FNibWindow);
  return TScrollingWinControl::CreateNativeView(Bounds);
}

void TLoadableWinControl::AttachHandle(OVHandle Handle) {
  if (FNibWindow != nullptr && GetWindowHandle() == nullptr) {
    // The NIB root view dictates the size, so its bounds are taken over before the inherited
    // attach.
    const TRect R = ObjectGetRectProp(Handle, prControlBounds);
    AlignBounds(R.Left, R.Top, R.Width(), R.Height());
  }
  TScrollingWinControl::AttachHandle(Handle);
}

void CreateWindowFromNib(TLoadableWinControl* Control, const std::string& Name) {
  const TLoaderCFName Text(Name);
  OVHandle Window = OVWindowCreateFromNib(Text.Value);
  if (Window == nullptr) throw Exception("Cannot create window from NIB file: " + Name);
  Control->FNibWindow = Window;
}

void TLoadableWinControl::LoadFromNib() {
  TControlState State = GetControlState();
  State.Include(csCreating);
  SetControlState(State);
  TFormLoader* Loader = nullptr;
  try {
    // typeid sees the class whose constructor is running, so a call from a base constructor would
    // not find the loader of a derived form.
    Loader = FindFormLoader(typeid(*this));
    if (Loader != nullptr) {
      SetComponentLoading(this, true);
      DisableAlign();
      FAlignSuspended = true;
      // Has to precede HandleNeeded: CreateNativeView uses the NIB's root view only when
      // FNibWindow is set.
      CreateWindowFromNib(this, Loader->GetNibName());
    }
    HandleNeeded();
  } catch (...) {
    State = GetControlState();
    State.Exclude(csCreating);
    SetControlState(State);
    throw;
  }
  // Read afresh, since creating the handle may have changed other state flags that the older copy
  // would undo.
  State = GetControlState();
  State.Exclude(csCreating);
  SetControlState(State);
  // Comes before the loader runs, so values the loader sets replace those of the view.
  if (HandleAllocated()) LoaderTakeViewState(this, GetHandle());
  if (Loader != nullptr) RunFormLoader(this, *Loader);
}

void RunFormLoader(TLoadableWinControl* Control, TFormLoader& Loader) {
  std::exception_ptr Failure;
  try {
    Loader.Load(Control);
  } catch (...) {
    // Held back until the end, so that a failed load still leaves the loading state and gets its
    // Loaded calls, which resume alignment.
    Failure = std::current_exception();
  }
  // Cleared on the form first: a component added from a Loaded below is then no longer marked as
  // loading by Notification.
  SetComponentLoading(Control, false);
  for (int32_t I = 0; I < Control->GetComponentCount(); ++I) {
    TComponent* Component = Control->GetComponent(I);
    SetComponentLoading(Component, false);
    Component->NotifyLoaded();
  }
  // The control's own Loaded resumes its alignment.
  Control->NotifyLoaded();
  if (Failure) std::rethrow_exception(Failure);
}

// --- binding by outlet name

void TControl::BindToView() {
  if (GetHandle() != nullptr) throw EInvalidOperation("Control has already been created");
  auto* Owner = dynamic_cast<TLoadableWinControl*>(GetOwner());
  if (Owner == nullptr) throw EInvalidOperation("Cannot bind control because Owner is not a form.");
  OVHandle View = nullptr;
  {
    const TLoaderCFName Text(GetName());
    View = OVControlCreateFromWindow(Owner->GetNibWindow(), Text.Value);
  }
  if (View == nullptr) throw EInvalidOperation("Cannot bind control to view");
  // The parent is found before anything is bound: a control that cannot be
  // placed keeps no handle, and its view neither a reference to it nor an
  // event handler. The new handle is given back.
  auto* Parent = dynamic_cast<TWinControl*>(FindControl(static_cast<OVHandle>(ObjectGetPointerProp(View, prControlParent))));
  if (Parent == nullptr) {
    OVObjectDispose(View);
    throw EInvalidControlOperation(Format("Control '%s' has no parent window", {GetName()}));
  }
  auto* Windowed = dynamic_cast<TWinControl*>(this);
  SetHandle(View);
  // A control that is no TWinControl gets no event handler here and is marked as owner of the
  // handle instead.
  if (Windowed == nullptr) FOwnsBoundHandle = true;
  ObjectSetObjectProp(View, prReference, this);
  if (Windowed != nullptr) BindEventHandler(TEventMethod(Windowed, &TWinControl::HandleEvent), View);
  if (ObjectGetIntegerProp(View, prControlOwnerDrawn) == 1) FControlStyle.Include(csCustomControl);
  SetEnabled(ObjectGetBoolProp(View, prControlEnabled));
  SetVisible(ObjectGetBoolProp(View, prControlVisible));
  if (const int32_t Size = ObjectGetIntegerProp(View, prControlSize); Size != 3) FControlSize = Size;
  FHint = ObjectGetStringProp(View, prControlHint);
  const TRect R = ObjectGetRectProp(View, prControlBounds);
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
  SetAnchors(LoaderAnchorsFromMask(ObjectGetIntegerProp(View, prControlAnchors)));
  LoaderTakeFont(this, View);
  // Set last, so the parent receives the control with its bounds, anchors and font in place.
  SetParent(Parent);
}

// Suspends the control's own alignment while its bounds change; both the normal and the failing
// path resume it, keeping the calls balanced.
void TWinControl::BindToView() {
  DisableAlign();
  try {
    TControl::BindToView();
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
  AttachContentHandle();
  SetVisible(ObjectGetBoolProp(GetHandle(), prControlVisible));
  FFocusRing = ObjectGetIntegerProp(GetHandle(), prControlFocusRing);
  // Runs the other way from the reads above: the control's tab stop is written to the view.
  ObjectSetBoolProp(GetHandle(), prControlTabStop, GetTabStop());
}
