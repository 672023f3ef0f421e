#pragma once
// Framework-internal: running alerts and panels modally (Cocoa/OVPanels.h).

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVPanelRules.h"

// Runs Dialog's modal loop. With Parent, Dialog is transient for and modal on
// it and centred on it (the platform's sheets); without, application-modal and
// centred on the screen. A parent destroyed meanwhile leaves Dialog running. While it runs Dialog is the framework's modal window
// (events of other windows are not offered, floating windows go below it:
// OVAppModalScope) and the test hook's next answer,
// if one is queued, answers it; a file panel names its start folder for the
// hook. Answers the response; the caller destroys Dialog.
int32_t OVPanelRunDialog(GtkDialog* Dialog, GtkWindow* Parent, OVPanelKind Kind, const std::string& StartFolder = {});

// The alert dialog of Buttons (in adding order; the first is the default),
// not yet shown; the caller destroys it.
GtkWidget* OVAlertCreate(const std::string& Message, const std::string* Informative, int32_t Type,
                         const std::vector<OVAlertButton>& Buttons);
// Creates and runs an alert: answers the pressed button's result, 0 when the
// alert was closed without one.
int32_t OVAlertRun(GtkWindow* Parent, const std::string& Message, const std::string* Informative, int32_t Type,
                   const std::vector<OVAlertButton>& Buttons);
