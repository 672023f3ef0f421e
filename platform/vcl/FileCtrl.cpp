/*
 * Keeps a path control's stored path and its native view in step. Setting, binding and updating
 * push FPath to the view through WritePath, while ActionEvent goes the other way and reads the
 * view. The registration publishes Path on the base class, from which TPathControl derives.
 */
#include "platform/vcl/FileCtrl.h"

#include "Cocoa/OVControlExport.h"
#include "platform/rtl/TypInfo.h"

TCustomPathControl::TCustomPathControl(TComponent* Owner) : TWinControl(Owner) {
  // The view reports the user's choice itself (event 1000): the pointer's
  // press and release on it make no click of the class library's.
  TControlStyle Style = GetControlStyle();
  Style.Exclude(csClickEvents);
  Style.Include(csMapActionToClicks);
  SetControlStyle(Style);
  SetBounds(0, 0, 200, 22);
}

OVHandle TCustomPathControl::CreateNativeView(const CGRect& Bounds) { return OVControlCreatePathControl(Bounds); }

void TCustomPathControl::WritePath() {
  // Without a view the path just waits in FPath until binding or updating writes it.
  if (HandleAllocated()) ObjectSetStringProp(GetHandle(), prPathControlPath, FPath);
}

void TCustomPathControl::SetPath(const std::string& Value) {
  if (Value == FPath) return;
  FPath = Value;
  WritePath();
}

void TCustomPathControl::UpdateView() {
  TWinControl::UpdateView();
  WritePath();
}

void TCustomPathControl::BindToView() {
  TWinControl::BindToView();
  WritePath();
}

void TCustomPathControl::ActionEvent() {
  FPath = ObjectGetStringProp(GetHandle(), prPathControlPath);
  if (!FPath.empty()) WritePath();
  // Comes last so that click handlers already read the chosen path.
  TWinControl::ActionEvent();
}

void RegisterFileCtrlClasses() {
  RegisterClassInfo<TCustomPathControl, TWinControl>("TCustomPathControl")
      .AddProperty("Path", &TCustomPathControl::GetPath, &TCustomPathControl::SetPath);
  RegisterClassInfo<TPathControl, TCustomPathControl>("TPathControl");
}
