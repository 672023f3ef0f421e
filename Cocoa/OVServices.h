#pragma once
// Orvanekit: monitors, fonts and metrics of the screen, cursors, repeating
// timers and the small system services (sounds, opening documents and web
// addresses, the toolkit version). The clipboard, the cursor position, the
// scroll-bar metric and the keyboard's modifier state are declared in
// Cocoa/OVBase.h. Everything here belongs to the main thread.

#include <cstdint>

#include "Cocoa/OVRecords.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFString.h"

// Properties of a monitor handle (all read-only), in interface screen
// coordinates: relative to the top-left corner of the first (primary)
// monitor, y down.
enum : int32_t {
  prMonitorBounds = 1000,    // rectangle: the monitor's frame
  prMonitorWorkArea = 1001,  // rectangle: the frame less the menu-bar strip and panels
  prMonitorScale = 1002      // real: device pixels per point, 1 where the platform cannot tell
};

extern "C" {

// --- monitors and the screen ------------------------------------------------

// An array (one reference for the caller, CFRelease) of monitor handles, the
// primary monitor first; each handle is the caller's too and is disposed of
// separately (OVObjectDispose). An empty array without a window server. A
// handle answers for its monitor as it is when read; after the monitor is
// gone, as it was when the handle was made.
CFArrayRef OVMonitorCreateAll();
// Whether Window (a window handle) is on Monitor: the monitor that holds the
// largest part of the window's frame. False for nullptr or other handles.
bool OVMonitorContainsWindow(OVHandle Monitor, OVHandle Window);

// The font of Kind, from the theme's font ("gtk-font-name"): any kind gives
// its family as the display name and its description without size (family
// and style, "DejaVu Sans Bold") as the font name. Sizes, truncated points:
// the font's own size for kinds 0 (regular), 3 (menus) and 4 (tool tips),
// which GTK draws with the theme's font; 11/13 of it for kind 1 (small
// controls) and 9/13 for kind 2 (mini controls), the ratios of the platform
// the program was written for; never below 1. Without a window server the
// font is GTK's default, "Sans 10". Each out parameter may be nullptr; the
// strings are not retained for the caller and stay valid until the next call.
void OVScreenGetFont(int32_t Kind, CFStringRef* DisplayName, CFStringRef* FontName, int32_t* Size);

// --- cursors ------------------------------------------------------------------

// A cursor handle for the program's cursor number, or nullptr for a number
// off the table (0 and -2, the arrow, included). Named cursors of the theme:
// -25 "grab", -24 "no-drop" (stand-in for the item that disappears when
// dropped), -23 "copy", -21 "pointer", -18 and -13 "not-allowed",
// -15 "ns-resize", -14 "ew-resize", -4 "text", -3 "crosshair"; a name the
// theme lacks shows the arrow. Without a window server the handle holds no
// cursor (activating it changes nothing).
OVHandle OVCursorCreateStandard(int32_t Number);
// A cursor from an image at its own size: Width x Height pixels, rows top
// down, Width 32-bit words a row, each red in bits 0-7, green 8-15, blue
// 16-23 and alpha 24-31, not premultiplied (a bitmap's image,
// platform/graphics/Graphics.h); the hot spot in pixels from the top-left corner,
// clamped into the image. nullptr for an empty image or nullptr pixels.
OVHandle OVCursorCreateCustom(const uint32_t* Pixels, int32_t Width, int32_t Height, double HotX, double HotY);
// Makes Cursor (the arrow for nullptr) the cursor of every toplevel window of
// the framework, those opened later too; nothing when it already is.
void OVCursorActivate(OVHandle Cursor);

// --- timers -------------------------------------------------------------------

// A repeating timer raising event 1000 (evTimer) on its handle every Interval
// milliseconds, measured from the end of the previous tick on the monotonic
// clock, until the handle is disposed of. Ticks are dispatched by the main
// loop of the main thread, inside nested loops (modal runs) too, but not
// while the framework tracks (Cocoa/OVEventLoop.h): a tick due then comes
// when tracking ends. The timer keeps its handle alive until it is disposed
// of, also when that happens in its own event. An interval of 0 would tick on
// every pass of the loop and starve it: it gives no timer (nullptr), as a
// disabled timer of the class library has none. Works without a window server.
OVHandle OVTimerCreate(uint32_t Interval);

// --- system -------------------------------------------------------------------

// The toolkit's version as the program compares it: always 2299, the value of
// the platform generation the program was written for (above the thresholds
// 1343 and 1671 the framework's callers test).
double OVGetAppKitVersion();
// Starts playing the sound file Path (paplay, without waiting) and answers
// whether it started: false for nullptr, a file that is missing, unreadable
// or a folder, or when the player cannot be started.
bool OVPlaySound(CFStringRef Path);
// Opens Text with the desktop's default application, as the desktop's
// associations name it (the user's and the system's mimeapps.list and
// desktop entries): text beginning with "http://" or "https://" (any case)
// as a web address, with the program for its scheme; anything else as a
// file, which must exist, with the program for its content type. The
// program is looked up and started on a worker thread, so that the
// interface never waits for it. True when the text was handed over; a
// program that is not found or does not start is told later through the
// failure handler.
bool OVShellExecute(CFStringRef Text);
// Why OVShellExecute could not open a text.
enum : int32_t {
  OVShellOpenNoApplication = 1,  // no program is set to open it
  OVShellOpenLaunchFailed = 2    // its program could not be started
};
// Called on the main thread when OVShellExecute could not open a text it
// took: Text as given, the failure (above) and a detail in the system's
// words (the content type's description, or the launch error), possibly
// empty. The program tells the user; nullptr for none. Answers the handler
// installed before.
typedef void (*OVShellOpenFailureHandler)(const char* Text, int32_t Failure, const char* Detail);
OVShellOpenFailureHandler OVSetShellOpenFailureHandler(OVShellOpenFailureHandler Handler);
}
