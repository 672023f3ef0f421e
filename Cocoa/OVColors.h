#pragma once
// Framework-internal: colour values (red in the low byte; negative values are
// system colours, 0x1FFFFFFF is clear) to GDK colours and back.

#include <gdk/gdk.h>

#include <cstdint>

// The colour of Value, system colours resolved in the current appearance.
GdkRGBA OVColorToRGBA(int32_t Value);
// The colour value of Color (components truncated to bytes; alpha dropped).
int32_t OVColorFromRGBA(const GdkRGBA& Color);
