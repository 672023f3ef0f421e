#pragma once
// Framework-internal: control handles.
//
// One class wraps every view kind. The kind is decided once, from the view's
// class, when the handle is made (OVControlKindOfView); the kind decides
// which signals the handle connects, which properties it answers (the kind's
// property table, Cocoa/OVControlProps.h) and how its view is built from
// parts:
// - the view (fView) is the widget placed in the parent's OVFrameView;
// - scroll views and text views: a GtkScrolledWindow (overlay scrolling off)
//   around a GtkViewport holding the document (an OVFrameView, or the owner-
//   drawn control of a scrolling control), or around the GtkTextView;
// - boxes: a GtkFrame around an OVFrameView (the box's content);
// - tab views: a GtkNotebook whose pages are OVFrameViews;
// - combo boxes and pop-up buttons: an OVComboView (Cocoa/OVOwnViews.h);
//   steppers an OVStepper; path controls an OVPathControl.
//
// Files: OVControl.cpp wraps, parents, places and disposes, and makes the
// views (creation functions); OVControlProps.cpp dispatches the properties
// to the table of the view kind (Cocoa/OVControlProps.h), one file per kind
// (OVControlProps<Kind>.cpp); OVControlStyle.cpp applies fonts and colours;
// OVControlEvents.cpp connects the view's signals and raises the control
// events; OVFrameView.cpp is the exact-frame container; OVOwnViews.cpp the
// framework's own widgets.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVRecords.h"

enum class OVControlKind {
  View,          // a plain view: an OVFrameView (content, box content, scroll document, tab page)
  OwnerDrawn,    // Part of the owner-drawn controls (OVCustomControl)
  PushButton,    // GtkButton (not a toggle)
  CheckBox,      // GtkCheckButton
  RadioButton,   // GtkRadioButton
  Label,         // GtkLabel
  Edit,          // GtkEntry
  ComboBox,      // OVComboView, editable
  PopUpButton,   // OVComboView, pop-up
  Box,           // GtkFrame around an OVFrameView
  TabView,       // GtkNotebook
  Slider,        // GtkScale
  Stepper,       // OVStepper
  ProgressBar,   // GtkProgressBar
  PathControl,   // OVPathControl
  ScrollView,    // GtkScrolledWindow + GtkViewport + document
  TextView,      // GtkScrolledWindow + GtkTextView
  Table,         // tables, outlines and image browsers: their own issue
  Outline,
  ImageBrowser,
  Other          // any other widget of an interface file
};

// The kind of a view, from its class (a GtkScrolledWindow holding a
// GtkTextView is a text view).
OVControlKind OVControlKindOfView(GtkWidget* View);
// Kinds that are platform controls (fControl): enabled, alignment, line break
// and integer value apply to them.
bool OVControlKindIsControl(OVControlKind Kind);

// The anchors <-> autoresizing mask table (mask bits of Cocoa/OVFrameView.h).
// Reading maps back: left when the left margin is fixed, top when the top
// margin is fixed, right when the right margin is fixed and the left margin
// or the width is flexible, bottom likewise with the height or the top.
uint32_t OVControlMaskFromAnchors(int64_t Anchors);
int64_t OVControlAnchorsFromMask(uint32_t Mask);

// The area GTK is asked to redraw for Rect, in a view's own coordinates:
// rounded outwards to whole pixels, within int, and moved by Origin, the
// view's allocation origin, when the view has no GdkWindow of its own (GTK
// takes such a view's area in the coordinates of the window it draws into).
// Empty (width or height 0) when Rect covers no pixel.
GdkRectangle OVControlInvalidArea(CGRect Rect, bool OwnWindow, GdkPoint Origin);

// What the program wrote to a control that GTK has no place for, and the
// appearance it set; the property tables (Cocoa/OVControlProps.h) keep them.
struct OVControlValues {
  // Appearance, applied by OVControl::applyStyle.
  int32_t ControlSize = 0;  // 3: the view has no control size
  bool FontSet = false;
  std::string FontFamily;
  double FontSize = 0;
  bool FontBold = false;
  bool TextColorSet = false;  // else the theme's
  int64_t TextColor = 0;
  bool BackColorSet = false;  // 1302 / 1610; else the theme's
  int64_t BackColor = 0;
  // Platform controls.
  int64_t LineBreak = 2;
  int64_t Alignment = 4;
  // Every view.
  int64_t FocusRing = 0;
  // Buttons.
  bool AllowMixed = false;
  // Progress bars: value, minimum, maximum.
  int32_t Progress[3] = {0, 0, 100};
  // Sliders.
  int32_t TickCount = 0;
  int32_t TickPosition = 0;
  // Tab views.
  int32_t TabType = 0;
  // Scroll and text views.
  int64_t ScrollBars = 3;
  bool AutoHide = true;
  bool DrawsBackground = true;
  bool CopiesOnScroll = true;
};

class OVControl : public OVObject {
public:
  // Wraps View (a reference is taken; a floating one is sunk) and registers
  // the wrapper. The caller checked that View has no wrapper yet.
  explicit OVControl(GtkWidget* View);
  // The same with the kind the creation function built (the class test
  // cannot tell every kind apart, e.g. a pop-up from a combo box).
  OVControl(GtkWidget* View, OVControlKind Kind);

  void dispose() override;
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override;
  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override;

  GtkWidget* view() const { return fView; }
  OVControlKind kind() const { return fKind; }
  bool isControl() const { return OVControlKindIsControl(fKind); }
  // The root control: its view is its window's content view.
  bool isRoot() const;

  // --- parts of composed views (nullptr for other kinds)
  // Scroll and text views: the GtkScrolledWindow (the view itself).
  GtkScrolledWindow* scrolledWindow() const;
  // Scroll views: the document (an OVFrameView or an owner-drawn view).
  GtkWidget* documentView() const;
  // Scrolling controls: the owner-drawn view filling the document (the
  // program's document view); nullptr for other documents.
  GtkWidget* documentCanvas() const;
  // Text views: the GtkTextView.
  GtkTextView* textView() const;
  // Boxes: the content OVFrameView.
  GtkWidget* boxContent() const;
  // The GtkEntry of an edit or a combo box.
  GtkEntry* entry() const;

  // --- geometry (OVControl.cpp)
  // The frame relative to the parent view's top-left corner.
  CGRect bounds() const;
  // Negative sizes are clamped to 0; the frame becomes the autoresizing
  // reference.
  void setBounds(CGRect Frame);
  // The parent control's view as the parent rules see it (nullptr for the
  // root and for views outside any OVFrameView).
  GtkWidget* parentView() const;
  // Puts the view into Parent's container (a scroll view's document, a box's
  // content, else Parent's own OVFrameView), below Sibling when given,
  // keeping the top-left position. False (nothing done) for the root, a
  // parent that is not a container, or a cycle.
  bool setParentView(GtkWidget* Parent, GtkWidget* Sibling);
  int64_t anchors() const;
  // The autoresizing mask (kept by the handle while the view is in no
  // OVFrameView).
  uint32_t anchorsMask() const;
  void setAnchors(int64_t Anchors);
  void setZOrder(bool Top);
  void removeFromWindow();
  void invalidate(const CGRect* Rect);
  void update();
  bool pointInScroller(CGPoint Point) const;

  // --- owner-drawn views and views carrying an OpenGL context
  // (OVCustomControl.cpp)
  // A draw of the view: shows the attached context's latest frame, then
  // raises 1003 with Cairo readable as 1007, unless the redraw was queued
  // only to show a handed-over frame. Plain views (OVFrameView) with a
  // context paint the same way: a context may be attached to any view.
  void paintCustom(cairo_t* Cairo);
  // The next draw was asked for by the program or a size change: it raises
  // 1003 even when a handed-over frame queued it too.
  void requestPaint() { fPaintRequested = true; }
  // A redraw was queued only to show a frame the context handed over.
  void noteFrameRedraw() { fFrameRedrawQueued = true; }
  // The drawable upkeep of the attached OpenGL context: on screen, the
  // context draws for this view (its pixel size; re-measured when Force or
  // when it drew for another view); off screen its drawable is cleared.
  void updateOpenGLContext(bool Force);
  // Attaches Context (nullptr detaches); the previous context's drawable is
  // cleared first.
  void setOpenGLContext(OVHandle Context);
  // The signals that keep an attached context's drawable with the view (map,
  // unmap, scale and screen changes); once per handle (OVControlEvents.cpp).
  void connectOpenGLSignals();
  OVHandle openGLContext() const { return fOpenGLContext; }
  // Outlines: the item being dragged (property 2101), nullptr when none.
  OVHandle draggedItem() const { return fDraggedItem; }
  void setDraggedItem(OVHandle Item) { fDraggedItem = Item; }
  // Image browsers: set while the program reloads the browser (the grid's
  // own selection notifications raise nothing meanwhile).
  bool updatingImageBrowser() const { return fUpdatingImageBrowser; }
  void setUpdatingImageBrowser(bool Value) { fUpdatingImageBrowser = Value; }
  // Property 1018: the view takes the keyboard focus.
  bool tabStop() const { return fTabStop; }
  void setTabStop(bool Value) { fTabStop = Value; }
  // Property 1007: the drawing context while the owner-drawn view draws.
  cairo_t* drawContext() const { return fDrawContext; }
  // What the program wrote that GTK has no place for (the property tables).
  OVControlValues& values() { return fValues; }
  const OVControlValues& values() const { return fValues; }

  // --- frame events (OVControl.cpp): 1001 when the frame relative to the
  // parent differs from the last one reported; only noted while suspended.
  void suspendResizeEvents() { ++fResizeEventSuspended; }
  void resumeResizeEvents();
  void frameMayHaveChanged();

  // --- signals (OVControlEvents.cpp)
  // Connects the kind's signals to this handle; run once by the constructor.
  void connectSignals();
  // Disconnects every handler of this handle from the view and its parts.
  void disconnectSignals();
  // While above 0, the framework's own handlers raise nothing: the program
  // is writing a value.
  void beginProgramWrite() { ++fProgramWrite; }
  void endProgramWrite() { --fProgramWrite; }
  bool programWriting() const { return fProgramWrite > 0; }

  // The handle of a view (nullptr when it has none or another class).
  static OVControl* ofView(GtkWidget* View);
  // The control of a handle (nullptr for nullptr or another class).
  static OVControl* cast(OVHandle Handle);

  // --- used across the control's files
  // The window holding the view (nullptr when it is in none).
  GtkWindow* toplevel() const;
  // The scroll range algorithm (writing 1600 or 1601).
  void setDocumentSize(int32_t Value, bool Height);
  CGSize documentSize() const;
  // Lays the scroll view out now, so that its adjustments follow what was
  // just changed (GTK would do it at the next frame).
  void layoutNow();
  // The key equivalent: accelerator or default button (OVControlPropsButton.cpp).
  void setKeyEquivalent(const OVKeyEvent& Key);
  OVKeyEvent keyEquivalent() const;
  // Applies the key equivalent in the current window (after a move).
  void applyKeyEquivalent();
  void removeKeyEquivalent();
  // The per-view stylesheet: fonts, sizes and colours the program wrote
  // (OVControlStyle.cpp).
  void applyStyle();
  bool hasStyle() const { return !fStyleClass.empty(); }
  // Radio buttons (OVControlPropsButton.cpp): joins the group of another radio control in the same
  // container; leaves every group when Parent is nullptr.
  void joinRadioGroup(GtkWidget* Container);
  // A radio button without state: its group's hidden member takes it.
  void clearRadio();
  // Tab pages (OVControlEvents.cpp).
  void tabPerform(int32_t Operation, int32_t Index, CFStringRef Label, OVControl* Page);
  // Program calls that change pages raise nothing.
  int32_t fTabOperation = 0;

protected:
  ~OVControl() override;

private:
  friend struct OVControlSignals;

  GtkWidget* fView;                 // the wrapped view (a reference)
  OVControlKind fKind;
  bool fIsDelegate = false;         // this handle connected itself to the view
  int64_t fCurrentSelection = -1;   // tables and image browsers
  bool fUpdatingScrollRange = false;
  OVHandle fDraggedItem = nullptr;  // outlines, while dragging
  bool fTabStop = false;            // owner-drawn: takes the keyboard focus
  OVHandle fOpenGLContext = nullptr;
  // Painting: a redraw was queued only to show a handed-over OpenGL frame;
  // the program invalidated or the view changed size since the last paint.
  bool fFrameRedrawQueued = false;
  bool fPaintRequested = true;
  bool fOpenGLSignals = false;
  bool fUpdatingImageBrowser = false;
  int32_t fResizeEventSuspended = 0;
  bool fResizeEventPending = false;

  int32_t fProgramWrite = 0;
  bool fDisposed = false;
  bool fRegistered = false;  // this handle is the view's wrapper
  CGRect fReportedFrame{{0, 0}, {-1, -1}};  // the frame last reported with 1001 (none yet)

  // Geometry of a view that is in no container yet, and its mask.
  CGRect fFrame{};
  uint32_t fMask = 0;

  // Signal connections: each object is referenced while connected.
  std::vector<std::pair<GObject*, gulong>> fSignals;
  void connect(gpointer Object, const char* Signal, GCallback Callback, bool After = false);

  // Editing: the text changed since the action was last raised.
  bool fEditChanged = false;
  // Set while the input event that raised 1002 is being dispatched (one
  // event, one report).
  guint fTextIdle = 0;
  // A button is held on a scroll bar or slider (the tracking flag is up).
  bool fTracking = false;
  // The page switch allowed by 2000 is under way (focus changes suspended).
  GtkWindow* fFocusSuspendedWindow = nullptr;

  // Key equivalent.
  OVKeyEvent fKey{};
  GtkAccelGroup* fAccelGroup = nullptr;  // where the accelerator is (a reference)
  guint fAccelKey = 0;
  GdkModifierType fAccelMods = GdkModifierType(0);
  bool fDefaultButton = false;

  // Radio buttons: the hidden member that holds the group's state when no
  // visible button is on (GTK keeps one member of a group active).
  GtkWidget* fRadioNone = nullptr;

  OVControlValues fValues;
  std::string fStyleClass;  // the style class applyStyle gave the widgets, or empty
  // The drawing context while the owner-drawn view draws (1007).
  cairo_t* fDrawContext = nullptr;
};
