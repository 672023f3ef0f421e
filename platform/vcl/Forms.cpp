#include "platform/vcl/Forms.h"
#include "platform/vcl/FormsToolbar.h"

#include <algorithm>
#include <cmath>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Menus.h"

namespace {

// A maximum of 10000 or more is no limit (0).
int32_t FormsMaxLimit(double Value) {
  const double Rounded = std::round(Value);
  return Rounded >= 10000 ? 0 : static_cast<int32_t>(std::max(0.0, Rounded));
}

int32_t FormsMinLimit(double Value) { return static_cast<int32_t>(std::clamp(std::round(Value), 0.0, 10000.0)); }

// Whether Control widens with Form's client: aligned across its parent or
// anchored to both its sides, and its parents up to Form too.
bool FormsWidensWith(const TControl& Control, const TCustomForm& Form) {
  for (const TControl* C = &Control; C != &Form; C = C->GetParent()) {
    if (C == nullptr) return false;
    const TAlign Align = C->GetAlign();
    const bool Across = Align == alTop || Align == alBottom || Align == alClient;
    if (!Across && !(C->GetAnchors().Contains(akLeft) && C->GetAnchors().Contains(akRight))) return false;
  }
  return true;
}

// The client width at which every tab of Form's page controls shows: the
// widest tab strip of a page control that widens with the window, with the
// page control's distance to the client's sides (0 without one).
int32_t FormsClientWidthForTabs(TCustomForm& Form) {
  int32_t Width = 0;
  for (int32_t I = 0; I < Form.GetComponentCount(); ++I) {
    auto* Pages = dynamic_cast<TPageControl*>(Form.GetComponent(I));
    if (Pages == nullptr || !FormsWidensWith(*Pages, Form)) continue;
    const int32_t Strip = Pages->GetTabStripWidth();
    if (Strip > 0) Width = std::max(Width, Strip + Form.GetClientWidth() - Pages->GetWidth());
  }
  return Width;
}

}  // namespace

// --- TCustomForm

TCustomForm::TCustomForm(TComponent* Owner) : TLoadableWinControl(Owner) {
  if (Screen != nullptr) Screen->AddForm(this);
}

void TCustomForm::BeforeDestruction() {
  if (FDestroyRan) return;
  FDestroyRan = true;
  if (!OnDestroy) return;
  try {
    OnDestroy(this);
  } catch (...) {
    // A destructor goes on: the failure goes to the exception display.
    ApplicationHandleException(this);
  }
}

TCustomForm::~TCustomForm() {
  BeforeDestruction();
  FDestroying = true;
  // The window's components learn before its controls go that it is being
  // freed: freeing a control realigns the others, which must not read what
  // the window's own class freed already (the values behind its inputs).
  Destroying();
  FActive = false;
  FormToolbarItemsForget(this);
  if (Screen != nullptr) Screen->RemoveForm(this);
  if (FMenu != nullptr) FMenu->RemoveFreeNotification(this);
  if (FActiveControl != nullptr) FActiveControl->RemoveFreeNotification(this);
  while (GetControlCount() > 0) delete GetControl(GetControlCount() - 1);
  DestroyHandle();
  AttachWindow(nullptr);
  if (FOwnWindow != nullptr) {
    OVHandle Window = FOwnWindow;
    FOwnWindow = nullptr;
    OVObjectDispose(Window);
  }
  ReleaseNibWindow();
}

void TCustomForm::Construct() {
  if (FConstructed) return;
  FConstructed = true;
  FFormState.Include(fsCreating);
  try {
    LoadFromNib();
  } catch (...) {
    FFormState.Exclude(fsCreating);
    throw;
  }
  FFormState.Exclude(fsCreating);
  // The view's visibility is not the form's: a form is visible as its
  // interface file's window is, else hidden until shown.
  SetVisibleQuietly(HasNibWindow() && GetParent() == nullptr ? FNibVisible : false);
  if (FOldCreateOrder) DoCreate();
}

void TCustomForm::AfterConstruction() {
  if (!FOldCreateOrder) DoCreate();
  FitMinWidthToTabs();
  // A form whose file shows its window shows once it is made.
  if (GetVisible() && HasFormWindow()) ShowFormWindow();
}

void TCustomForm::FitMinWidthToTabs() {
  if (const int32_t ForTabs = FormsClientWidthForTabs(*this); ForTabs > 0)
    GetConstraints().SetMinWidth(std::max(GetConstraints().GetMinWidth(), ForTabs + GetWidth() - GetClientWidth()));
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

int64_t TCustomForm::StyleWord() const {
  int64_t Style = 0;
  if (FBorderStyle != bsNone) Style |= OVWindowStyleTitled;
  if (FBorderIcons.Contains(biSystemMenu)) Style |= OVWindowStyleClosable;
  if (FBorderIcons.Contains(biMinimize)) Style |= OVWindowStyleMiniaturizable;
  if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin) Style |= OVWindowStyleResizable;
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) Style |= OVWindowStyleTool;
  return Style;
}

void TCustomForm::TakeNibWindowSettings(OVHandle Window) {
  const int64_t Style = ObjectGetIntegerProp(Window, prWindowStyle);
  if ((Style & OVWindowStyleTitled) == 0) {
    FBorderStyle = bsNone;
  } else {
    TBorderIcons Icons;
    if (Style & OVWindowStyleClosable) Icons.Include(biSystemMenu);
    if (Style & OVWindowStyleMiniaturizable) Icons.Include(biMinimize);
    FBorderIcons = Icons;
    const bool Resizable = (Style & OVWindowStyleResizable) != 0;
    if (Style & OVWindowStyleTool)
      FBorderStyle = Resizable ? bsSizeToolWin : bsToolWindow;
    else
      FBorderStyle = Resizable ? bsSizeable : bsDialog;
  }
  FCaption = ObjectGetStringProp(Window, prWindowTitle);
  FNibVisible = ObjectGetBoolProp(Window, prWindowVisible);
  // The window shows when the form does.
  if (FNibVisible) ObjectSetBoolProp(Window, prWindowVisible, false);
  ReadWindowState(Window);
  const CGSize Min = ObjectGetSizeProp(Window, prWindowMinSize);
  const CGSize Max = ObjectGetSizeProp(Window, prWindowMaxSize);
  TSizeConstraints& Limits = GetConstraints();
  Limits.SetMinWidth(FormsMinLimit(Min.width));
  Limits.SetMinHeight(FormsMinLimit(Min.height));
  Limits.SetMaxWidth(FormsMaxLimit(Max.width));
  Limits.SetMaxHeight(FormsMaxLimit(Max.height));
  // Only the form's constraints apply from now on.
  ObjectSetSizeProp(Window, prWindowMinSize, 0, 0);
  ObjectSetSizeProp(Window, prWindowMaxSize, 10000, 10000);
}

OVHandle TCustomForm::CreateNativeView(const CGRect& Bounds) {
  if (GetParent() != nullptr) return TLoadableWinControl::CreateNativeView(Bounds);
  OVHandle Window = GetNibWindow();
  if (Window != nullptr) {
    TakeNibWindowSettings(Window);
  } else {
    if (FOwnWindow == nullptr) FOwnWindow = OVWindowCreate(StyleWord(), RectToCGRect(GetBoundsRect()));
    Window = FOwnWindow;
    if (Window == nullptr) return nullptr;  // no window server
    ObjectSetStringProp(Window, prWindowTitle, FCaption);
    ObjectSetIntegerProp(Window, prWindowState, FWindowState == wsMinimized ? 1 : FWindowState == wsMaximized ? 2 : 0);
  }
  AttachWindow(Window);
  // The form hears its window's events first (a second binding replaces
  // the one AttachWindow made; FormWindowEvent passes the rest on).
  BindEventHandler(TEventMethod(this, &TCustomForm::FormWindowEvent), Window);
  ObjectSetBoolProp(Window, prWindowStayOnTop, FFormStyle == fsStayOnTop);
  ObjectSetIntegerProp(Window, prWindowColor, static_cast<int32_t>(GetColor()));
  if (!FFileName.empty()) ObjectSetStringProp(Window, prWindowFileName, FFileName);
  ObjectSetIntegerProp(Window, prWindowAlpha, FAlphaBlend ? FAlphaBlendValue : 255);
  return OVControlCreateFromWindowRoot(Window);
}

void TCustomForm::PaintHandler(_cairo* Context) {
  if (GetParent() != nullptr) {
    TControlCanvas Canvas;
    Canvas.SetControl(this);
    Canvas.SetPaintContext(Context);
    Canvas.FillRect(GetClientRect(), static_cast<uint32_t>(ColorToRGB(GetColor())));
    Canvas.SetPaintContext(nullptr);
  }
  TLoadableWinControl::PaintHandler(Context);
}

// --- TCustomFrame

TCustomFrame::TCustomFrame(TComponent* Owner) : TLoadableWinControl(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csAcceptsControls);
  SetControlStyle(Style);
}

void TCustomFrame::Construct() {
  if (FConstructed) return;
  FConstructed = true;
  if (typeid(*this) == typeid(TFrame) || GetComponentState().Contains(csDesignInstance)) {
    SetBounds(GetLeft(), GetTop(), 320, 240);
    return;
  }
  LoadFromNib();
  if (HasNibWindow()) {
    // The window goes; the frame's view (a handle the frame holds) leaves it
    // and is placed only where the frame's parent puts it.
    ReleaseNibWindow();
    if (HandleAllocated()) OVControlRemoveFromWindow(GetHandle());
  }
}

void RegisterFormsClasses() {
  RegisterClassInfo<TLoadableWinControl, TScrollingWinControl>("TLoadableWinControl");
  RegisterClassInfo<TCustomForm, TLoadableWinControl>("TCustomForm")
      .AddProperty("Caption", &TCustomForm::GetCaption, &TCustomForm::SetCaption);
  RegisterClassInfo<TForm, TCustomForm>("TForm");
  RegisterClassInfo<TCustomFrame, TLoadableWinControl>("TCustomFrame");
  RegisterClassInfo<TFrame, TCustomFrame>("TFrame");
}

