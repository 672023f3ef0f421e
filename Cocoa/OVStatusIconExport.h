#pragma once
// Orvanekit: status icons in the desktop's system tray (the XEmbed tray
// protocol: a tray host owns the screen's "_NET_SYSTEM_TRAY_S<n>" selection
// and embeds the icons that ask it to). Main thread only.
//
// A status icon handle shows its icon from creation until it is disposed
// of. Without a tray host it exists but is never embedded; it docks as soon
// as a host appears, and a host that goes away leaves it unembedded until
// the next one takes it. Events of the handle (Cocoa/OVRecords.h):
// - 1000 (evStatusIconClick): the icon was activated, on a left press;
// - 1001 (evStatusIconDoubleClick): a double left press (its first press
//   came as 1002 and 1000 before);
// - 1002 (evStatusIconMouse): a button press (kind 0) or release (kind 1)
//   as OVMouseEvent: the button, the modifiers and the buttons held after
//   the event, the pointer in screen coordinates. The tray reports no
//   pointer motion;
// - 1003 (evStatusIconMenu): the desktop's menu gesture (a right press, or
//   the menu key on the icon); the data is a CGPoint, the pointer in screen
//   coordinates. A handler may run a menu's modal loop and may dispose of
//   the handle meanwhile;
// - 1004 (evStatusIconEmbedded): OVStatusIconIsEmbedded changed.

#include <cstdint>

#include "Cocoa/OVRecords.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"

extern "C" {

// Whether a tray host runs on the default screen (the tray selection has an
// owner). False without a window server.
bool OVHasTrayHost();

// A status icon showing the image (Width x Height pixel words of a bitmap's
// image: rows top down, red in bits 0-7, straight alpha on top) with
// ToolTip, nullptr without a window server. Without pixels (nullptr or an
// empty size) it shows the theme's missing-image picture.
OVHandle OVStatusIconCreate(const uint32_t* Pixels, int32_t Width, int32_t Height, CFStringRef ToolTip);
// Replaces the image, as at creation.
void OVStatusIconSetImage(OVHandle Icon, const uint32_t* Pixels, int32_t Width, int32_t Height);
// Replaces the tool tip; nullptr or "" shows none.
void OVStatusIconSetToolTip(OVHandle Icon, CFStringRef ToolTip);
// Whether a tray host shows the icon now. False for nullptr or other handles.
bool OVStatusIconIsEmbedded(OVHandle Icon);
// The icon's frame in screen coordinates while it is embedded; false (and
// Bounds untouched) when it is not.
bool OVStatusIconGetBounds(OVHandle Icon, CGRect* Bounds);
}
