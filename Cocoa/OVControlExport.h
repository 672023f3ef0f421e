#pragma once
// Orvanekit: control handles, exported to the program (no toolkit types here).
//
// A control handle wraps one view: a view the program creates here, or one
// of an interface file taken by its outlet name. Rectangles are relative to
// the top-left corner of the parent control's view, y down. Every function
// belongs to the main thread; a handle of another class is ignored (0,
// false or nothing is answered).

#include <cstdint>

#include "Cocoa/OVRecords.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"

// Control properties (value kinds of Cocoa/OVRecords.h). "integer (32)"
// values are integers that the control keeps as 32-bit ones, truncating
// reals (a slider at 2.7 reads 2). A property that a view kind does not have
// reads as its neutral value (0, -1, empty, a zero size) and ignores writes.
enum : int32_t {
  prControlBounds = 1000,          // rectangle: frame in the parent's coordinates
  prControlParent = 1001,          // handle: writing re-parents, keeping the top-left position
  prControlAnchors = 1002,         // integer: 1 left, 2 top, 4 right, 8 bottom
  prControlSize = 1003,            // integer: 0 regular, 1 small, 2 mini, 3 none (ignored when written)
  prControlEnabled = 1004,         // boolean
  prControlVisible = 1005,         // boolean
  prControlText = 1006,            // object: string
  prControlGraphicsContext = 1007, // integer, read only: the drawing context during event 1003
  prControlLineBreak = 1008,       // integer
  prControlCellSize = 1009,        // size, read only
  prControlFittingSize = 1010,     // size, read only
  prControlAlignment = 1011,       // integer
  prControlIntValue = 1012,        // integer (32)
  prControlHint = 1013,            // object: the tool tip
  prControlFocusRing = 1014,       // integer
  prControlEditing = 1015,         // boolean, read only
  prControlFont = 1016,            // font
  prControlOwnerDrawn = 1017,      // integer, read only
  prControlTabStop = 1018,         // boolean
  // 1019, prControlOpenGLContext: Cocoa/OVOpenGL.h
  prControlTextInput = 1020,       // boolean: its window's input method serves the view (event 1014)
  prButtonCaption = 1200,          // object
  prButtonKey = 1201,              // key
  prButtonAllowMixed = 1202,       // boolean
  prButtonState = 1203,            // integer: 0 off, 1 on, 2 mixed
  prEditSelection = 1300,          // selection
  prEditReadOnly = 1301,           // boolean
  prEditColor = 1302,              // integer: colour value
  prTableRowHeight = 1400,         // integer (32)
  prTableSelectedIndex = 1401,     // integer (32)
  prTableMultiSelect = 1402,       // boolean
  prTableSelectedCount = 1403,     // integer (32), read only
  prTableShowHeader = 1404,        // boolean
  prTableSpacing = 1405,           // size
  prTableRowRect = 1406,           // rectangle, read only, indexed
  prTableAllowEmpty = 1407,        // boolean
  prTableRowSelected = 1408,       // boolean, indexed
  prTableHighlightedColumn = 1409, // integer
  prTableItemSize = 1410,          // size
  prStepperMin = 1500,             // integer (32)
  prStepperMax = 1501,             // integer (32)
  prStepperIncrement = 1502,       // integer (32)
  prScrollWidth = 1600,            // integer (32)
  prScrollHeight = 1601,           // integer (32)
  prScrollX = 1602,                // integer (32)
  prScrollY = 1603,                // integer (32): from the top of the document
  prScrollClientSize = 1604,       // size, read only
  prScrollFullClientSize = 1605,   // size, read only
  prScrollBars = 1606,             // integer: 0 none, 1 horizontal, 2 vertical, 3 both
  prScrollClipFrame = 1607,        // rectangle, read only
  prScrollAutoHide = 1608,         // boolean
  prScrollDrawsBackground = 1609,  // boolean
  prScrollColor = 1610,            // integer: colour value
  prScrollCopiesOnScroll = 1611,   // boolean
  prScrollHorzOverlay = 1612,      // boolean, read only
  prScrollVertOverlay = 1613,      // boolean, read only
  prScrollAxisLock = 1614,         // boolean
  prComboIndex = 1700,             // integer (32): -1 for none
  prComboStyle = 1701,             // integer, read only: 0 combo box, 1 pop-up button, 3 textured pop-up
  prComboDroppedDown = 1702,       // boolean: the list is shown (written false: closed without a choice)
  prProgressPosition = 1800,       // integer (32)
  prProgressMin = 1801,            // integer (32)
  prProgressMax = 1802,            // integer (32)
  prTextWordWrap = 1900,           // boolean
  prTabPageRect = 2000,            // rectangle, read only
  prTabIndex = 2001,               // integer (32)
  prTabTitles = 2002,              // object, read only: array of strings
  prTabType = 2003,                // integer (32)
  prTabStripWidth = 2004,          // integer (32), read only: the width that shows every tab (0 without tabs)
  prOutlineItem = 2100,            // handle, read only, indexed
  prOutlineDraggedItem = 2101,     // handle, read only
  prPathControlPath = 2200,        // object: string
  prSliderPosition = 2300,         // integer (32)
  prSliderMin = 2301,              // integer (32)
  prSliderMax = 2302,              // integer (32)
  prSliderTickCount = 2303,        // integer (32)
  prSliderTickPosition = 2304,     // integer (32)
  prBoxClientRect = 2400,          // rectangle, read only
  // object, write only: a label's text with "&" before the character that
  // Alt with it raises evLabelMnemonic by ("&&" an ampersand), shown without
  // the marks and that character underlined; a text without such a mark is
  // shown as prControlText shows it, with no mnemonic
  prLabelMnemonicText = 2500
};

// Anchors (prControlAnchors).
enum : int64_t { OVAnchorLeft = 1, OVAnchorTop = 2, OVAnchorRight = 4, OVAnchorBottom = 8 };
// The tab view types of prTabType: the side of the tabs, or none at all
// (without a border, the pages filling the view).
enum : int32_t { OVTabTypeTop = 0, OVTabTypeLeft = 1, OVTabTypeBottom = 2, OVTabTypeRight = 3, OVTabTypeNoTabsNoBorder = 6 };

extern "C" {

// --- creation: a new handle owned by the caller (OVObjectDispose), with Rect
// as its first frame; the program places it through 1001 and 1000.
OVHandle OVControlCreate(CGRect Rect);  // owner-drawn
OVHandle OVControlCreateBox(CGRect Rect);
// Kind 0 a push button, 1 a check box, any other a radio button.
OVHandle OVControlCreateButton(int32_t Kind, CGRect Rect);
// Flag 1 a pop-up button (with flag 2 textured), else an editable combo box.
OVHandle OVControlCreateCombo(int32_t Flags, CGRect Rect);
// Flag 1 a secure (password) field.
OVHandle OVControlCreateEdit(int32_t Flags, CGRect Rect);
OVHandle OVControlCreateLabel(CGRect Rect);
OVHandle OVControlCreatePathControl(CGRect Rect);
OVHandle OVControlCreateProgressBar(CGRect Rect);
OVHandle OVControlCreateSlider(CGRect Rect);
OVHandle OVControlCreateStepper(CGRect Rect);
OVHandle OVControlCreateTabView(CGRect Rect);
// Border non-zero: a bezel border. The document is an owner-drawn control.
OVHandle OVControlCreateScrollingControl(int32_t Border, CGRect Rect);
OVHandle OVControlCreateTextView(CGRect Rect);
// The view of the window's binder outlet Name; 0 when there is none.
OVHandle OVControlCreateFromWindow(OVHandle Window, CFStringRef Name);
// The window's content view (the root control).
OVHandle OVControlCreateFromWindowRoot(OVHandle Window);
OVHandle OVControlCreateFromBoxContent(OVHandle Box);
OVHandle OVControlCreateFromScrollContent(OVHandle Scroll);

// --- other operations
// Re-parents as property 1001 does; with a Sibling the view goes directly
// below it.
void OVControlSetParent(OVHandle Control, OVHandle Parent, OVHandle Sibling);
// Above all siblings (Top non-zero) or below all.
void OVControlSetZOrder(OVHandle Control, int32_t Top);
void OVControlRemoveFromWindow(OVHandle Control);
// The whole view (Rect nullptr) or Rect, in the view's own top-left
// coordinates, needs drawing.
void OVControlInvalidate(OVHandle Control, const CGRect* Rect);
// Draws now what needs drawing.
void OVControlUpdate(OVHandle Control);
// True when (X, Y), in the control's top-left coordinates, is on one of its
// scroll bars.
bool OVControlScrollPointInScroller(OVHandle Control, double X, double Y);
void OVControlComboInsert(OVHandle Control, int32_t Index, CFStringRef Title);
// Index -1 removes every entry.
void OVControlComboDelete(OVHandle Control, int32_t Index);
// Pop-up buttons: entry Index shows a bitmap's image at Width x Height.
// Pixels: PixelWidth x PixelHeight words, rows top down, red in bits 0-7,
// green 8-15, blue 16-23, alpha 24-31, not premultiplied (as for cursors).
void OVControlComboSetItemImage(OVHandle Control, int32_t Index, const uint32_t* Pixels, int32_t PixelWidth,
                                int32_t PixelHeight, double Width, double Height);
// Operation 0 inserts a page labelled Label at Index (its content the view of
// Page, or an empty one), 1 relabels it (and replaces its view when Page is
// given), 2 removes it.
void OVControlTabViewPerform(OVHandle Control, int32_t Operation, int32_t Index, CFStringRef Label, OVHandle Page);
}
