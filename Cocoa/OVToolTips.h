#pragma once
// Framework-internal: the tool tips (hints) of views and toolbar items are
// GTK's own, shown in a tool-tip window near the pointer. Such a window
// takes no pointer input: its input shape is empty, so that a click where
// a tip covers a control (the lower half of a toolbar button, the row below
// a small button) reaches that control, and the press hides the tip as any
// press does.

#include <gtk/gtk.h>

// Makes every tool-tip window realized from now on pass input through;
// once per process, a no-op without a window server.
void OVToolTipsInstall();

// Whether Widget is a tool-tip window (a window of the tool-tip type hint).
bool OVIsToolTipWindow(GtkWidget* Widget);
