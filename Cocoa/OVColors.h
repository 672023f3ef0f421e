#pragma once
// Framework-internal: colour values (red in the low byte; negative values are
// system colours, 0x1FFFFFFF is clear) to GDK colours and back.
//
// System colours (the low 24 bits of a negative value are the index) come
// from the named colours of the GTK theme (theme_bg_color, theme_fg_color,
// ...), read through a style context, in the current appearance: dark when
// the application says so (OVAppIsAppearanceDark), when the GTK setting
// gtk-application-prefer-dark-theme is on, or when the theme is a dark one
// (GTK_THEME's variant "dark", a theme named "...-dark"); the dark variant of
// the current theme then answers, whatever theme GTK itself loaded. Without a display, or off the main thread, each index
// answers a fixed colour of its appearance (Adwaita's). The exported
// conversions are in Cocoa/OVColorExport.h.

#include <gdk/gdk.h>

#include <cstdint>

// The "no colour" value: fully transparent.
constexpr int32_t OVColorClear = 0x1FFFFFFF;

// The colour of Value, system colours resolved in the current appearance.
GdkRGBA OVColorToRGBA(int32_t Value);
// The same in the given appearance (tests, and panels that show both).
GdkRGBA OVColorToRGBAIn(int32_t Value, bool Dark);
// The colour value of Color (components clamped to 0 .. 1, times 255,
// truncated to bytes; alpha dropped). A colour that cannot be converted (a
// component that is not a finite number) gives 0xFFFFFF, white.
int32_t OVColorFromRGBA(const GdkRGBA& Color);
// Whether system colours resolve in the dark appearance now.
bool OVColorAppearanceIsDark();
