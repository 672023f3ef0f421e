#include "platform/vcl/Forms.h"

#include <cmath>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/TypInfo.h"

namespace {

// A maximum of 10000 or more is no limit (0).
int32_t FormsMaxLimit(double Value) {
  const double Rounded = std::round(Value);
  return Rounded >= 10000 ? 0 : static_cast<int32_t>(std::max(0.0, Rounded));
}

int32_t FormsMinLimit(double Value) { return static_cast<int32_t>(std::clamp(std::round(Value), 0.0, 10000.0)); }

}  // namespace

// --- TCustomForm

TCustomForm::TCustomForm(TComponent* Owner) : TLoadableWinControl(Owner) {}

TCustomForm::~TCustomForm() {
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
  if (FOldCreateOrder) DoCreate();
}

void TCustomForm::AfterConstruction() {
  if (!FOldCreateOrder) DoCreate();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (OVHandle Window = GetWindowHandle()) ObjectSetStringProp(Window, prWindowTitle, Value);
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
  if (FFormState.Contains(fsCreating)) SetVisible(ObjectGetBoolProp(Window, prWindowVisible));
  switch (ObjectGetIntegerProp(Window, prWindowState)) {
    case 1:
      FWindowState = wsMinimized;
      break;
    case 2:
      FWindowState = wsMaximized;
      break;
    default:
      FWindowState = wsNormal;
      break;
  }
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
  ObjectSetBoolProp(Window, prWindowStayOnTop, FFormStyle == fsStayOnTop);
  ObjectSetIntegerProp(Window, prWindowColor, static_cast<int32_t>(GetColor()));
  if (!FFileName.empty()) ObjectSetStringProp(Window, prWindowFileName, FFileName);
  ObjectSetIntegerProp(Window, prWindowAlpha, FAlphaBlend ? FAlphaBlendValue : 255);
  return OVControlCreateFromWindowRoot(Window);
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

// --- First bodies of the form's window behaviour (to be completed)

void TCustomForm::AddCaptionListener(const TNotifyEvent& Listener) { FCaptionListeners.push_back(Listener); }
void TCustomForm::RemoveCaptionListener(const TNotifyEvent&) {}
void TCustomForm::SetWindowState(TWindowState Value) { FWindowState = Value; }
void TCustomForm::SetFormStyle(TFormStyle Value) { FFormStyle = Value; }
void TCustomForm::SetPosition(TPosition Value) { FPosition = Value; }
void TCustomForm::SetAlphaBlend(bool Value) { FAlphaBlend = Value; }
void TCustomForm::SetAlphaBlendValue(uint8_t Value) { FAlphaBlendValue = Value; }
void TCustomForm::SetClientWidth(int32_t Value) { SetWidth(Value); }
void TCustomForm::SetClientHeight(int32_t Value) { SetHeight(Value); }
void TCustomForm::SetActiveControl(TWinControl* Value) { FActiveControl = Value; }
void TCustomForm::SetModalResult(TModalResult Value) { FModalResult = Value; }
void TCustomForm::SetMenu(TMainMenu* Value) { FMenu = Value; }
bool TCustomForm::IsToolWindow() const { return FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin; }
void TCustomForm::Show() { SetVisible(true); }
void TCustomForm::Hide() { SetVisible(false); }
void TCustomForm::Close() {}
void TCustomForm::Release() {}
TModalResult TCustomForm::ShowModal() { return mrNone; }
bool TCustomForm::CloseQuery() { return true; }
bool TCustomForm::IsShortCut(uint16_t) { return false; }
void TCustomForm::SetFocus() {}
void TCustomForm::BringToFront() {}
void TCustomForm::Activate() {}
void TCustomForm::Deactivate() {}
void TCustomForm::DoShow() {}
void TCustomForm::DoHide() {}
void TCustomForm::DoClose(TCloseAction&) {}
void TCustomForm::VisibleChanged() { TLoadableWinControl::VisibleChanged(); }

TCustomForm* GetParentForm(TControl* Control) {
  while (Control != nullptr && dynamic_cast<TCustomForm*>(Control) == nullptr) Control = Control->GetParent();
  return static_cast<TCustomForm*>(Control);
}

TCustomForm* GetCloseQueryForm() { return nullptr; }
