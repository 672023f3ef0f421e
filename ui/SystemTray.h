#pragma once
// The system tray component: an icon with a tool tip in the desktop's
// system tray, with a pop-up menu and mouse events. The render server's
// window owns one, shows it while the window is hidden to the tray and hides
// it when the window comes back.
//
// The tray is the XEmbed system tray of the running desktop, reached through
// the framework's status icons (Cocoa/OVStatusIconExport.h). Without a tray
// host the icon is made (Installed) but never embedded; it docks when a host
// appears. Embedding is asynchronous: Embedded is read after
// OnEmbeddedChange, never right after the icon was added.
//
// The tray reports no pointer motion: MouseMove and OnMouseMove never fire.
// GTK activates the icon on the press, so Click comes with MouseDown, before
// the release.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Components.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"
#include "platform/vcl/Controls.h"

class TCustomForm;
class TEventData;
class TIcon;
class TPopupMenu;

// The change kinds of ModifyIcon.
enum : uint32_t { SystemTrayIconChange = 2, SystemTrayTipChange = 4 };

class TSystemTray : public TComponent {
public:
  // Icon empty, Visible true; nothing shows before the component is loaded
  // or made visible again.
  explicit TSystemTray(TComponent* Owner);
  // Removes the icon when installed.
  ~TSystemTray() override;

  // Owned; its changes show at once on an installed icon.
  TIcon* GetIcon() const { return FIcon.get(); }
  // Copies Value into Icon (nullptr empties it).
  void SetIcon(TIcon* Value);
  TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  // Shown at the pointer on the tray's menu gesture; cleared when it is
  // freed.
  void SetPopupMenu(TPopupMenu* Value);
  // The tool tip.
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  bool GetVisible() const { return FVisible; }
  // Adds or removes the icon, but while loading (Loaded adds it then).
  void SetVisible(bool Value);

  // The owner when it is a form, from the end of loading on.
  TCustomForm* GetOwnerForm() const { return FOwnerForm; }
  // The icon was added to the tray (whether a host shows it or not).
  bool GetInstalled() const { return FInstalled; }
  // A tray host shows the icon now.
  bool GetEmbedded() const;
  // A tray host runs on the screen (the XEmbed tray selection has an
  // owner), where an installed icon gets embedded.
  static bool HasTrayHost();
  // The framework's status icon while installed on a window server, for
  // tests; nullptr otherwise.
  OVHandle GetStatusIconHandle() const { return FHandle; }

  // Hide OwnerForm; show it, not minimized and in front. Nothing without
  // an owner form.
  void HideOwner();
  void ShowOwner();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  // Embedded changed.
  TNotifyEvent OnEmbeddedChange;

protected:
  // Each fires the event of its name when set; X and Y are screen
  // coordinates.
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);

  void Loaded() override;
  void Notification(TComponent* Component, TOperation Operation) override;

  // The platform operations: the icon shown with Icon's largest picture and
  // Text (Installed), removed, or updated (SystemTrayIconChange,
  // SystemTrayTipChange) while installed.
  void AddIcon();
  void RemoveIcon();
  void ModifyIcon(uint32_t Change);

private:
  void IconChanged(TObject* Sender);
  void StatusIconEvent(TEventData& Event);
  void ShowIconPicture();

  std::unique_ptr<TIcon> FIcon;
  TPopupMenu* FPopupMenu = nullptr;
  std::string FText;
  bool FVisible = true;
  bool FInstalled = false;
  TCustomForm* FOwnerForm = nullptr;
  OVHandle FHandle = nullptr;
};

// Registers the component's published properties (Icon, PopupMenu, Text,
// Visible) for the form definitions; once.
void RegisterSystemTrayClasses();
