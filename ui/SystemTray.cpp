/*
 * Keeps one status icon of the desktop in step with the component's properties. AddIcon creates
 * it, property changes pass through ModifyIcon, and RemoveIcon disposes of it. Events of the icon
 * come back through StatusIconEvent, which calls the virtual methods that fire the component's own
 * events, or opens the menu. FInstalled and FHandle are separate states: FInstalled is set even
 * when no handle could be created, so code that uses the icon has to test the handle as well.
 */
#include "ui/SystemTray.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Cocoa/OVStatusIconExport.h"
#include "platform/corefoundation/CFString.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/MessagesInput.h"
#include "platform/vcl/OrvaneUtils.h"

TSystemTray::TSystemTray(TComponent* Owner) : TComponent(Owner), FIcon(std::make_unique<TIcon>()) {
  FIcon->OnChange = TNotifyEvent(this, &TSystemTray::IconChanged);
}

TSystemTray::~TSystemTray() {
  if (FInstalled) RemoveIcon();
}

void TSystemTray::SetIcon(TIcon* Value) {
  if (Value != nullptr) {
    FIcon->Assign(Value);
  } else {
    // An empty icon is assigned instead of dropping FIcon, so the pointer GetIcon handed out and
    // the OnChange handler both stay valid.
    const TIcon Empty;
    FIcon->Assign(&Empty);
  }
  if (FInstalled) ModifyIcon(SystemTrayIconChange);
}

void TSystemTray::IconChanged(TObject*) {
  if (FInstalled) ModifyIcon(SystemTrayIconChange);
}

void TSystemTray::SetPopupMenu(TPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  // The old menu is released before the new one is taken. The free notification is what lets
  // Notification clear the pointer; without it a freed menu would leave FPopupMenu dangling.
  if (FPopupMenu != nullptr) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TSystemTray::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  if (Operation == opRemove && Component == FPopupMenu) FPopupMenu = nullptr;
}

void TSystemTray::SetText(const std::string& Value) {
  if (Value == FText) return;
  FText = Value;
  // Before installation the text is merely stored; AddIcon passes it on when it creates the icon.
  if (FInstalled) ModifyIcon(SystemTrayTipChange);
}

void TSystemTray::SetVisible(bool Value) {
  // FVisible starts true, so on a component created in code and never loaded, SetVisible(true)
  // returns here. Setting false and then true adds the icon.
  if (Value == FVisible) return;
  FVisible = Value;
  // While loading, Icon and Text may not have been read yet, so only the wish is recorded and
  // Loaded acts on it.
  if (GetComponentState().Contains(csLoading)) return;
  if (Value)
    AddIcon();
  else
    RemoveIcon();
}

void TSystemTray::Loaded() {
  TComponent::Loaded();
  // In a form designer the component must not put a real icon into the tray.
  if (!GetComponentState().Contains(csDesigning) && FVisible) AddIcon();
  FOwnerForm = dynamic_cast<TCustomForm*>(GetOwner());
}

bool TSystemTray::GetEmbedded() const { return OVStatusIconIsEmbedded(FHandle); }

bool TSystemTray::HasTrayHost() { return OVHasTrayHost(); }

// --- the platform operations

void TSystemTray::AddIcon() {
  // A repeated call keeps the existing icon instead of creating a second one.
  if (FHandle == nullptr) {
    const CFStringHolder Tip(MakeCFString(FText));
    FHandle = OVStatusIconCreate(nullptr, 0, 0, Tip.get());
    if (FHandle != nullptr) {
      // The icon was created without a picture, so it gets one before its events are bound.
      ShowIconPicture();
      BindEventHandler(TEventMethod(this, &TSystemTray::StatusIconEvent), FHandle);
    }
  }
  FInstalled = true;
}

void TSystemTray::RemoveIcon() {
  // Both fields are cleared before the dispose, so code that runs from the dispose event already
  // finds the icon removed and cannot dispose of it twice.
  FInstalled = false;
  if (FHandle == nullptr) return;
  OVHandle Handle = FHandle;
  FHandle = nullptr;
  // Its dispose event ends the binding, also from inside one of the icon's
  // own events (a menu's loop), whose dispatch frees the binding after it.
  OVObjectDispose(Handle);
}

void TSystemTray::ModifyIcon(uint32_t Change) {
  if (!FInstalled || FHandle == nullptr) return;
  // Change is a set of bits, so 2 | 4 would update picture and tool tip in one call.
  if ((Change & SystemTrayIconChange) != 0) ShowIconPicture();
  if ((Change & SystemTrayTipChange) != 0) {
    const CFStringHolder Tip(MakeCFString(FText));
    OVStatusIconSetToolTip(FHandle, Tip.get());
  }
}

// The largest picture of Icon; an empty icon shows the missing-image picture.
void TSystemTray::ShowIconPicture() {
  const TIcon::TIconImage* Image = FIcon->FindImage(std::numeric_limits<int32_t>::max(), 1);
  if (Image == nullptr || Image->Bitmap == nullptr) {
    OVStatusIconSetImage(FHandle, nullptr, 0, 0);
    return;
  }
  const TBitmapImage& Pixels = Image->Bitmap->GetImage();
  if (Pixels.HasAlpha) {
    OVStatusIconSetImage(FHandle, Pixels.Pixels.data(), Pixels.Width, Pixels.Height);
    return;
  }
  // A picture without alpha draws opaque.
  std::vector<uint32_t> Opaque(Pixels.Pixels);
  // Done on a copy because the pixels belong to the icon. The alpha byte is the top one:
  // 0x00336699 becomes 0xFF336699.
  for (uint32_t& P : Opaque) P |= 0xFF000000u;
  OVStatusIconSetImage(FHandle, Opaque.data(), Pixels.Width, Pixels.Height);
}

void TSystemTray::HideOwner() {
  if (FOwnerForm != nullptr) FOwnerForm->Hide();
}

void TSystemTray::ShowOwner() {
  if (FOwnerForm == nullptr) return;
  // Restored before it maps: a window minimized while hidden would map
  // minimized, whatever a restore asked while the map was on its way.
  if (FOwnerForm->GetWindowState() == wsMinimized) FOwnerForm->SetWindowState(wsNormal);
  FOwnerForm->Show();
  FOwnerForm->BringToFront();
}

void TSystemTray::StatusIconEvent(TEventData& Event) {
  switch (Event.EventId) {
    case evStatusIconClick:
      Click();
      break;
    case evStatusIconDoubleClick:
      DblClick();
      break;
    case evStatusIconMouse: {
      // The type behind Event.Data depends on the event: a mouse event here, a bare point for the
      // menu.
      const auto* Mouse = static_cast<const OVMouseEvent*>(Event.Data);
      // Button 0 is left and 1 is right; any other number counts as middle.
      const TMouseButton Button = Mouse->button == 0 ? mbLeft : Mouse->button == 1 ? mbRight : mbMiddle;
      const TShiftState Shift = KeysToShiftState(ShiftBitsToKeys(Mouse->shiftState));
      // lround rounds halves away from zero, so 10.5 becomes 11 and -10.5 becomes -11.
      const auto X = static_cast<int32_t>(std::lround(Mouse->position.x));
      const auto Y = static_cast<int32_t>(std::lround(Mouse->position.y));
      // Kind 0 is the press; every other kind is handled as a release.
      if (Mouse->kind == 0)
        MouseDown(Button, Shift, X, Y);
      else
        MouseUp(Button, Shift, X, Y);
      break;
    }
    case evStatusIconMenu:
      // Popup runs the menu's loop; this component may be freed meanwhile
      // and is not touched after it.
      if (FPopupMenu != nullptr) {
        const auto* Where = static_cast<const CGPoint*>(Event.Data);
        FPopupMenu->Popup(static_cast<int32_t>(std::lround(Where->x)), static_cast<int32_t>(std::lround(Where->y)));
      }
      break;
    case evStatusIconEmbedded:
      if (OnEmbeddedChange) OnEmbeddedChange(this);
      break;
    default:
      break;
  }
}

// --- the events

void TSystemTray::Click() {
  if (OnClick) OnClick(this);
}

void TSystemTray::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TSystemTray::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TSystemTray::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TSystemTray::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void RegisterSystemTrayClasses() {
  // The class info doubles as the mark that registration was done, so further calls return here.
  if (GetClassInfo(typeid(TSystemTray)) != nullptr) return;
  RegisterClassInfo<TSystemTray, TComponent>("TSystemTray")
      .AddProperty("Icon", &TSystemTray::GetIcon, &TSystemTray::SetIcon)
      .AddProperty("PopupMenu", &TSystemTray::GetPopupMenu, &TSystemTray::SetPopupMenu)
      .AddProperty("Text", &TSystemTray::GetText, &TSystemTray::SetText)
      .AddProperty("Visible", &TSystemTray::GetVisible, &TSystemTray::SetVisible);
}
