#pragma once
// Framework-internal: cursor handles (exported functions in Cocoa/OVServices.h).

#include <gdk/gdk.h>

#include <cstdint>

#include "Cocoa/OVRecords.h"

// The theme's cursor name for a standard cursor number; nullptr off the table.
const char* OVCursorNameOf(int32_t Number);
// A bitmap's pixel word (red in bits 0-7, alpha on top, straight) as a
// word of a cairo image (alpha on top, then red, green, blue, premultiplied).
uint32_t OVCursorCairoPixel(uint32_t Pixel);
// The GDK cursor of a cursor handle (nullptr without a window server, for
// nullptr and for other handles); the handle keeps it.
GdkCursor* OVCursorGetGdkCursor(OVHandle Cursor);
