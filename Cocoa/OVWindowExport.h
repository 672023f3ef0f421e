#pragma once
// Orvanekit: window handles, exported to the program (no toolkit types here).
//
// A window handle wraps one toplevel window. Its frame (bounds) includes the
// window manager's decorations or the tool window's title bar; its client
// rectangle is the content view. Rectangles are in interface screen
// coordinates (top left of the primary monitor, y down); mouse and gesture
// positions are relative to the content view's top-left corner.
//
// Windows made from interface files come with a form binder: an object whose
// outlets, in the window class's field order, hold the file's views by name.
// The program registers one binder class per interface file under the name
// "OVFormBinder_" + file name, listing its outlets and which of them are
// views in the file (visual) and which stand for non-visual components
// (menus, menu items, dialogs, timers, image lists) that the file does not
// hold. Everything here belongs to the main thread.

#include <cstdint>

#include "Cocoa/OVRecords.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"

// Window properties (value kinds of Cocoa/OVRecords.h).
enum : int32_t {
  prWindowTitle = 1000,           // object: string
  prWindowBounds = 1001,          // rectangle: the frame
  prWindowClientRect = 1002,      // rectangle, read only: the content view
  prWindowVisible = 1003,         // boolean
  prWindowStayOnTop = 1004,       // boolean
  prWindowStyle = 1005,           // integer, read only: the style word
  prWindowMaxSize = 1006,         // size: maximum frame size
  prWindowMinSize = 1007,         // size: minimum frame size
  prWindowActiveControl = 1008,   // handle: the control holding the focus
  prWindowIsKey = 1009,           // boolean
  prWindowState = 1010,           // integer: 0 normal, 1 minimized, 2 full screen
  prWindowBottomBorder = 1011,    // integer
  prWindowToolbarOrigin = 1012,   // point, read only
  prWindowColor = 1013,           // integer: colour value; 0xFF00000F restores the default
  prWindowModified = 1014,        // boolean
  prWindowAlpha = 1015,           // integer 0..255
  prWindowActivateOnShow = 1016,  // boolean
  prWindowToolbarVisible = 1017,  // boolean
  prWindowFileName = 1018,        // object: string
  prWindowScale = 1019,           // real, read only
  // boolean, read only: a frame set on the shown window that the window
  // manager has not answered yet; the frame read meanwhile is the one the
  // window is leaving.
  prWindowFramePending = 1020
};

// Style word bits: the platform's (titled, closable, minimizable, resizable)
// and the framework's tool-window bit (a panel with a compact title bar).
enum : int64_t {
  OVWindowStyleTitled = 1,
  OVWindowStyleClosable = 2,
  OVWindowStyleMiniaturizable = 4,
  OVWindowStyleResizable = 8,
  OVWindowStyleUtility = 0x10,
  OVWindowStyleTool = 0x20
};

// One outlet of a form binder class.
struct OVBinderOutlet {
  const char* name;
  int32_t visual;  // non-zero: a view of the interface file
};

extern "C" {

// Registers the binder class Name (replacing one of that name) with Count
// outlets in field order; the names are copied.
void OVFormBinderRegister(const char* Name, const OVBinderOutlet* Outlets, int32_t Count);
// Forgets the binder class Name; nothing when it is unknown.
void OVFormBinderUnregister(const char* Name);

// A window with the style word whose frame is Bounds; hidden. nullptr without
// a window server.
OVHandle OVWindowCreate(int64_t Style, CGRect Bounds);
// The window of interface file Name with its binder "OVFormBinder_" + Name,
// or nullptr: when the binder class is not registered (logged), when the file
// does not load or holds no window with a content view.
OVHandle OVWindowCreateFromNib(CFStringRef Name);
// Stops the modal run of Window; for any other window closes it (event 1001)
// and orders it out. The handle stays valid.
void OVWindowClose(OVHandle Window);
// Runs Window modally (centred on Parent when one is given, stacked above
// it) until OVWindowClose or until it is hidden; then orders it out. The
// window opens inside the work area of its monitor.
void OVWindowShowModal(OVHandle Window, OVHandle Parent);
// The same for a window its program placed already (centred on the screen):
// it stays where it is, only moved inside the work area.
void OVWindowShowModalInPlace(OVHandle Window, OVHandle Parent);
// Brings Window to the front without making it key.
void OVWindowShowNoActivate(OVHandle Window);
// Non-zero Top: front and key; 0: behind every other window.
void OVWindowSetZOrder(OVHandle Window, int32_t Top);
// The title-bar button under (X, Y) in screen coordinates: 0 close,
// 1 minimize, 2 zoom, 3 toolbar button, -1 none.
int32_t OVWindowHitTest(OVHandle Window, double X, double Y);
// Dispatches a mouse event made from Record to the window's views ahead of
// queued input; it is never offered to the program's handler.
void OVWindowPostMouseEvent(OVHandle Window, const OVMouseEvent* Record);
// Control 0 removes the toolbar (true). A window whose interface file has a
// toolbar keeps it and answers false (the control's view is taken out of its
// parent). Otherwise the control's view becomes the one item ("rootItem") of
// a toolbar above the content; true.
bool OVWindowSetDirectToolbar(OVHandle Window, OVHandle Control, CFStringRef Identifier);
// Property 0 enabled (byte), 1 selected (byte; 32-bit for a pop-up item),
// 2 copy another control's pop-up entries (control handle), 3 tool tip
// (string) of the item Identifier (the item being added first); an unknown
// identifier is ignored.
void OVWindowSetToolbarItemProperty(OVHandle Window, CFStringRef Identifier, int32_t Index, int32_t Property,
                                    const void* Value);
}
