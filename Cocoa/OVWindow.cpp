#include "Cocoa/OVWindow.h"

GtkWindow* OVWindowGetGtkWindow(OVHandle) { return nullptr; }
