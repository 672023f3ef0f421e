#pragma once
// Framework-internal: window handles.

#include <gtk/gtk.h>

#include "Cocoa/OVRecords.h"

// The GtkWindow of a window handle; nullptr for nullptr or a handle of
// another class.
GtkWindow* OVWindowGetGtkWindow(OVHandle Window);
