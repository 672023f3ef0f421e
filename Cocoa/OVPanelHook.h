#pragma once
// Framework-internal: the test hook of the alerts and panels (Cocoa/OVPanels.h).
//
// A test queues one answer per alert or panel it expects. Each alert and
// panel runs for real; when an answer is queued it takes the first one, and
// from an idle inside its own modal loop the hook waits until the dialog is
// shown (a file panel until it shows its start folder), calls the answer's
// Inspect with the dialog, sets what the answer chooses as a user would
// (selects the files, types the name, picks the format, the colour or the
// font) and presses the answer's button. A file panel's answer presses its
// button only once the panel shows what was chosen. Without a queued answer
// the dialog waits for the user.
//
// An answer of the wrong kind, or a dialog that does not settle or close
// within a guard time, is reported as a GLib warning (which fails a GUI test)
// and the dialog is closed as the window manager would close it.

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum OVPanelKind : uint8_t { pkAlert, pkOpenPanel, pkSavePanel, pkFolderPanel, pkColorPanel, pkFontPanel };

// The button values of a panel's answer (an alert's answer names the
// position of its button instead, in adding order). OVPanelEscape, for an
// alert: the Escape key pressed on it, as from the keyboard.
enum : int32_t { OVPanelCancel = 0, OVPanelOK = 1, OVPanelClose = -1, OVPanelEscape = -2 };

struct OVPanelAnswer {
  OVPanelKind Kind = pkAlert;
  // Alert: the position of the button to press (0 the first added), or
  // OVPanelEscape. Panels:
  // OVPanelOK presses OK (Open, Save, Select), OVPanelCancel Cancel. Any other
  // value closes the dialog as the window manager would.
  int32_t Button = 0;
  // Open panel: the files to select (absolute paths). Save panel: the name to
  // type, or an absolute path (its folder is entered first). Folder panel:
  // the folder to choose. Empty: the panel's own selection stays.
  std::vector<std::string> Paths;
  // Save panel with formats: the pop-up entry to pick before answering.
  std::optional<int32_t> Format;
  // Colour panel: the colour value to pick before answering.
  std::optional<int32_t> Color;
  // Font panel: the font to pick, as a Pango description ("DejaVu Serif Bold 14").
  std::string Font;
  // Called with the running dialog before anything is chosen.
  std::function<void(GtkDialog*)> Inspect;
};

// Queues Answer for the next alert or panel; answers are taken in order.
void OVPanelHookQueue(OVPanelAnswer Answer);
// Answers not yet taken (a test leaves none behind).
size_t OVPanelHookPendingCount();
void OVPanelHookClear();

// For the panels: takes the next answer, if any, for Dialog, which is about to
// run its modal loop. A file panel gives the folder it starts in. The answer
// stops with OVPanelHookDetach when the loop has ended (nullptr is allowed).
struct OVPanelHookRun;
OVPanelHookRun* OVPanelHookAttach(GtkDialog* Dialog, OVPanelKind Kind, const std::string& StartFolder = {});
void OVPanelHookDetach(OVPanelHookRun* Run);
