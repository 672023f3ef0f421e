#pragma once
// What crosses between the program and Orvanekit besides handles: the value
// kinds of properties, the event ids of every handle class and the records
// that events and properties carry. Records are little-endian and naturally
// aligned; their sizes and offsets are part of the interface and checked here.
// A string field holds a CFStringRef, an array or other platform object a
// CFTypeRef.

#include <cstddef>
#include <cstdint>

#include "platform/corefoundation/CFBase.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"

class OVObject;
typedef OVObject* OVHandle;

// --- property value kinds ----------------------------------------------------

// The only encodings any property uses; a transfer must bring exactly the
// kind's byte count.
enum OVValueKind : uint8_t {
  vkBoolean,    // 4: 32-bit integer, written 0 or 1, any non-zero read is true
  vkInteger,    // 8: signed 64-bit (also enumerations, colours, indices, masks)
  vkReal,       // 8: double
  vkPoint,      // 16: two doubles (x, y or width, height)
  vkRect,       // 32: left, top, width, height; origin top left, y down
  vkObject,     // 8: platform object; read retained for the caller
  vkHandle,     // 8: framework handle or 0
  vkFont,       // 32: OVFontData
  vkSelection,  // 16: OVEditSelection
  vkKey         // 24: OVKeyEvent
};
constexpr int32_t ValueKindCount = vkKey + 1;

constexpr int32_t OVValueKindSize(OVValueKind Kind) {
  constexpr int32_t Sizes[ValueKindCount] = {4, 8, 8, 16, 32, 8, 8, 32, 16, 24};
  return Sizes[Kind];
}

// --- shift state bits ---------------------------------------------------------

enum : int64_t {
  OVShiftCommand = 1,
  OVShiftShift = 2,
  OVShiftOption = 4,
  OVShiftControl = 8,
  OVShiftLeftButton = 16,
  OVShiftRightButton = 32,
  OVShiftOtherButton = 64,
  OVShiftDoubleClick = 128
};

// --- event ids ----------------------------------------------------------------
// Ids 0 to 3 mean the same on every handle; from 1000 on they belong to the
// handle's class, so equal numbers recur below.

enum : int64_t { evDisposed = 0, evCustom = 1, evKeyDown = 2, evKeyUp = 3 };

enum : int64_t {
  evAppActivate = 1000,
  evAppShouldTerminate = 1001,  // 0 quits, other cancels
  evAppWillTerminate = 1002,
  evAppValidateMenuItem = 1003,  // 0 enabled, 2 hidden, other disabled
  evAppMenuItem = 1004,
  evAppUpdate = 1005,
  evAppOpenFile = 1006,  // 0 means opened
  evAppFinishedLaunching = 1007,
  // GTK's theme name or its dark preference changed: system colours may
  // resolve differently from now on.
  evAppAppearanceChanged = 1008
};

enum : int64_t {
  evWindowCloseQuery = 1000,  // 0 allows, other refuses
  evWindowClose = 1001,
  evWindowMoved = 1002,
  evWindowResizing = 1003,
  evWindowActiveControl = 1004,
  evWindowKeyState = 1005,
  evWindowState = 1006,
  evWindowMouse = 1007,  // 1 consumes
  evWindowResizeStart = 1008,
  evWindowResizeEnd = 1009,
  evWindowToolbarItem = 1010,
  evWindowGesture = 1011,  // 1 consumes
  evWindowFullScreen = 1012,
  evWindowBackingChanged = 1013,
  // Text the input method committed for the focused view that takes text
  // input (prControlTextInput): Data is a UTF-8 C string.
  evWindowTextInput = 1014
};

enum : int64_t {
  evControlAction = 1000,
  evControlResized = 1001,
  evControlTextChanged = 1002,
  evControlPaint = 1003,  // owner-drawn views; plain views before their children
  evControlDrag = 1004,
  evControlMouseActivate = 1005
};

enum : int64_t {
  evTableCount = 1400,
  evTableGetValue = 1401,
  evTableSelectionChanged = 1402,
  evTableColumnResized = 1403,
  evTableRowChanged = 1404,
  evTableDraw = 1405,
  evTableHeaderClick = 1406,
  evTableCanEdit = 1407,  // non-zero refuses
  evTableSetValue = 1408,
  evTableEditFrame = 1409
};

enum : int64_t { evScrolled = 1600 };
enum : int64_t { evComboSelect = 1700, evComboDropDown = 1701, evComboCloseUp = 1702 };
// Alt with the mnemonic of a label's text (prLabelMnemonicText) was typed.
enum : int64_t { evLabelMnemonic = 2500 };
enum : int64_t { evTabChanging = 2000, evTabChanged = 2001 };

enum : int64_t {
  evOutlineData = 2100,
  evOutlineExpanding = 2101,   // non-zero refuses
  evOutlineCollapsing = 2102,  // non-zero refuses
  evOutlineExpanded = 2103,
  evOutlineCollapsed = 2104,
  evOutlineSelecting = 2105,  // non-zero refuses
  evOutlineSelectionChanged = 2106
};

enum : int64_t { evTimer = 1000 };
enum : int64_t { evMenuUpdate = 1000 };
enum : int64_t { evMenuItemClick = 1000 };
// Status icons (Cocoa/OVStatusIconExport.h).
enum : int64_t {
  evStatusIconClick = 1000,        // the icon's activation (a left press)
  evStatusIconDoubleClick = 1001,  // a double left press
  evStatusIconMouse = 1002,        // OVMouseEvent, kind 0 or 1, position in screen coordinates
  evStatusIconMenu = 1003,         // CGPoint: the pointer in screen coordinates
  evStatusIconEmbedded = 1004      // the icon was embedded in a tray, or left it
};

// --- records ------------------------------------------------------------------

struct OVKeyEvent {
  int64_t virtualKey;  // Windows-style virtual key code, 0 when none
  int64_t character;   // first character typed as a Windows-1252 byte, or 0
  int64_t shiftState;
};

struct OVMouseEvent {
  int64_t kind;    // 0 down, 1 up, 2 move or drag, 3 wheel
  int64_t button;  // 0 left, 1 right, 2 other
  int64_t shiftState;
  CGPoint position;  // relative to the content view's top-left corner
  CGPoint delta;     // wheel only
};

struct OVGestureEvent {
  int64_t kind;  // 0 begin, 1 end, 2 magnify, 3 rotate
  int64_t shiftState;
  double value;
  CGPoint position;
};

// The private drag type: drags of the program's own kind, inside the
// application only.
constexpr char cOVPrivateDragType[] = "OVPrivateDragType";

// Drag operations (OVDragData's operations and result) are GDK's action bits.
// A result with none of them set counts as a copy.
constexpr int64_t ovDragCopy = 2;
constexpr int64_t ovDragMove = 4;
constexpr int64_t ovDragLink = 8;

struct OVDragData {
  int64_t phase;  // 0 start, 1 over, 2 drop, 3 end
  CGPoint position;
  int64_t operations;
  int64_t result;
};

struct OVEditSelection {
  int64_t start;
  int64_t length;
};

struct OVFontData {
  CFStringRef name;  // read: retained for the caller
  int64_t size;
  int64_t color;
  int32_t bold;  // the framework writes 2 for bold
};

struct OVOutlineData {
  void* item;       // 0 for the invisible root
  int64_t request;  // 1 child count, 2 child at index, 4 text, 8 expandable
  int64_t index;
  int64_t count;
  void* child;
  CFStringRef text;  // handed over retained; the framework balances it
  int32_t expandable;
};

struct OVTableData {
  int64_t column;
  int64_t row;
  CFTypeRef value;
  void* image;  // a bitmap image (image browser only)
  CGSize imageSize;
  int64_t uid;
  int64_t state;  // image browser: 1 the drop target (drawn as selected), 2 cut (its image dimmed)
};

struct OVTableDrawInfo {
  int64_t column;
  int64_t row;
  void* item;
  CGRect itemRect;
  int64_t itemState;  // 1 selected, 16 focused
};

struct OVTableRowChange {
  int64_t row;
  int32_t selected;
};

struct OVToolbarItemData {
  int64_t kind;  // 0 chosen, 1 pop-up menu about to open, 2 about to be added
  CFStringRef identifier;
  int64_t index;
};

struct OVFilePanelParams {
  CFStringRef title;
  CFTypeRef fileTypes;    // array of strings
  CFTypeRef formatNames;  // array of strings
  CFStringRef directory;
  CFStringRef fileName;
  int32_t multiSelect;
  uint64_t parent;  // a window handle carrying the panel as a sheet, or 0
  int64_t formatIndex;
  CFTypeRef fileNames;  // out: array of strings, not retained for the caller
};

// The layouts are shared with the other side of the interface.
static_assert(sizeof(OVKeyEvent) == 24 && offsetof(OVKeyEvent, character) == 8 &&
              offsetof(OVKeyEvent, shiftState) == 16);
static_assert(sizeof(OVMouseEvent) == 56 && offsetof(OVMouseEvent, shiftState) == 16 &&
              offsetof(OVMouseEvent, position) == 24 && offsetof(OVMouseEvent, delta) == 40);
static_assert(sizeof(OVGestureEvent) == 40 && offsetof(OVGestureEvent, value) == 16 &&
              offsetof(OVGestureEvent, position) == 24);
static_assert(sizeof(OVDragData) == 40 && offsetof(OVDragData, position) == 8 &&
              offsetof(OVDragData, operations) == 24 && offsetof(OVDragData, result) == 32);
static_assert(sizeof(OVEditSelection) == 16 && offsetof(OVEditSelection, length) == 8);
static_assert(sizeof(OVFontData) == 32 && offsetof(OVFontData, size) == 8 && offsetof(OVFontData, color) == 16 &&
              offsetof(OVFontData, bold) == 24);
static_assert(sizeof(OVOutlineData) == 56 && offsetof(OVOutlineData, request) == 8 &&
              offsetof(OVOutlineData, index) == 16 && offsetof(OVOutlineData, count) == 24 &&
              offsetof(OVOutlineData, child) == 32 && offsetof(OVOutlineData, text) == 40 &&
              offsetof(OVOutlineData, expandable) == 48);
static_assert(sizeof(OVTableData) == 64 && offsetof(OVTableData, value) == 16 && offsetof(OVTableData, image) == 24 &&
              offsetof(OVTableData, imageSize) == 32 && offsetof(OVTableData, uid) == 48 &&
              offsetof(OVTableData, state) == 56);
static_assert(sizeof(OVTableDrawInfo) == 64 && offsetof(OVTableDrawInfo, item) == 16 &&
              offsetof(OVTableDrawInfo, itemRect) == 24 && offsetof(OVTableDrawInfo, itemState) == 56);
static_assert(sizeof(OVTableRowChange) == 16 && offsetof(OVTableRowChange, selected) == 8);
static_assert(sizeof(OVToolbarItemData) == 24 && offsetof(OVToolbarItemData, identifier) == 8 &&
              offsetof(OVToolbarItemData, index) == 16);
static_assert(sizeof(OVFilePanelParams) == 72 && offsetof(OVFilePanelParams, fileTypes) == 8 &&
              offsetof(OVFilePanelParams, formatNames) == 16 && offsetof(OVFilePanelParams, directory) == 24 &&
              offsetof(OVFilePanelParams, fileName) == 32 && offsetof(OVFilePanelParams, multiSelect) == 40 &&
              offsetof(OVFilePanelParams, parent) == 48 && offsetof(OVFilePanelParams, formatIndex) == 56 &&
              offsetof(OVFilePanelParams, fileNames) == 64);
// The value kinds that are records.
static_assert(OVValueKindSize(vkFont) == sizeof(OVFontData) && OVValueKindSize(vkSelection) == sizeof(OVEditSelection) &&
              OVValueKindSize(vkKey) == sizeof(OVKeyEvent) && OVValueKindSize(vkRect) == sizeof(CGRect) &&
              OVValueKindSize(vkPoint) == sizeof(CGPoint));
