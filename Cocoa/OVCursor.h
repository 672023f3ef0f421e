#pragma once
// Framework-internal: cursor handles (exported functions in Cocoa/OVServices.h).

#include <gdk/gdk.h>

#include <cstdint>

#include "Cocoa/OVRecords.h"

// The theme's cursor name for a standard cursor number; nullptr off the table.
const char* OVCursorNameOf(int32_t Number);
// The GDK cursor of a cursor handle (nullptr without a window server, for
// nullptr and for other handles); the handle keeps it.
GdkCursor* OVCursorGetGdkCursor(OVHandle Cursor);
