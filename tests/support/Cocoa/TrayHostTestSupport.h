#pragma once
// A minimal XEmbed system-tray host for GUI tests: what a desktop's tray
// does for the status icons, as far as docking goes. It runs in the test
// process on a connection of its own to the display, served by the GLib
// main loop (so PumpUntil serves it too), and is to the server a client
// like any other tray host:
// - it owns the screen's "_NET_SYSTEM_TRAY_S<n>" selection and announces
//   it with a MANAGER message on the root window;
// - it shows a strip (an override-redirect window at the lower right
//   corner of the screen, above the windows the window manager places)
//   and embeds each icon that sends it a dock request: the icon is put in
//   the save set, reparented into the strip at 24 x 24 (a size it keeps:
//   it redirects the icons' configure requests), told
//   XEMBED_EMBEDDED_NOTIFY and mapped while its _XEMBED_INFO says mapped;
// - Stop closes the connection, as a host that exits: the server destroys
//   the strip, gives the icons back to the root window and clears the
//   selection.
// Without a display it does nothing (Running false).

#include <cstdint>
#include <memory>

class TTrayHost {
public:
  TTrayHost();
  ~TTrayHost();
  TTrayHost(const TTrayHost&) = delete;
  TTrayHost& operator=(const TTrayHost&) = delete;

  // Whether the host holds the tray selection.
  bool Running() const;
  // The icons embedded now, and how many of them it shows (mapped).
  int EmbeddedIcons() const;
  int ShownIcons() const;
  // Puts the strip above every other window again.
  void Raise();
  // Ends the host as an exiting one does; nothing when it is not running.
  void Stop();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
