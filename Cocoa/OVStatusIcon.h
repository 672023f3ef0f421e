#pragma once
// Framework-internal: status icon handles (exported functions in
// Cocoa/OVStatusIconExport.h), for the framework's tests of what the tray
// shows.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "Cocoa/OVRecords.h"

// The picture the icon shows (the icon keeps it); nullptr for nullptr,
// other handles, or while the icon shows the missing-image picture.
GdkPixbuf* OVStatusIconGetPixbuf(OVHandle Icon);
// The tool tip as the toolkit shows it ("" for none).
std::string OVStatusIconGetToolTip(OVHandle Icon);
