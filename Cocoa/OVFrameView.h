#pragma once
// Framework-internal: OVFrameView, the container of every control's view.
//
// A GtkContainer without a GdkWindow of its own that places each child at
// an exact frame (top-left origin, y down): child properties "x", "y",
// "width", "height" (doubles) and "autoresize" (guint, the autoresizing
// mask), which the <packing> of interface files sets. A child added without
// a frame (gtk_container_add, a <child> without width and height) starts at
// the origin at its natural size. The pixels of a frame are its rounded
// edges, grown on allocation to the child's minimum size where they are
// smaller (the theme's sizes hold: frames from interface files are often
// laid out for smaller controls), right and down, while the frame stays as
// set; hidden children take no space and get no allocation. Children are
// kept in z order, the last one on top, in drawing and for the pointer (the
// GdkWindows of children are stacked alike). When the view's own size
// changes, each child's frame follows its mask relative to the view's size
// at the time the frame was last set (OVAutoresizeFrame), so the result does
// not depend on the path of resizes. The view asks for no space (preferred
// size 0): its holder gives it its size. Content views, box contents, tab
// pages and scroll documents are OVFrameViews.

#include <gtk/gtk.h>

#include <cstdint>

#include "platform/corefoundation/CGGeometry.h"

// The autoresizing mask's bits.
enum : uint32_t {
  OVAutoresizeMinX = 1,     // flexible left margin
  OVAutoresizeWidth = 2,    // flexible width
  OVAutoresizeMaxX = 4,     // flexible right margin
  OVAutoresizeMaxY = 8,     // flexible bottom margin
  OVAutoresizeHeight = 16,  // flexible height
  OVAutoresizeMinY = 32     // flexible top margin
};

// Frame (set when the parent's size was Reference) for the parent size Now:
// on each axis the change is spread over the flexible parts (left margin,
// width, right margin; top, height, bottom) in proportion to their sizes in
// the reference, equally when they are all 0; sizes never go below 0.
CGRect OVAutoresizeFrame(CGRect Frame, uint32_t Mask, CGSize Reference, CGSize Now);

// A child's frame under autoresizing, as the frame view keeps it: the frame
// as last set (the reference) with the parent's size at that moment, and the
// current frame computed from them for every new parent size. A frame set
// while the parent has no size yet (ParentSize nullptr) takes the parent's
// first size as its reference. Negative sizes are clamped to 0 (positions
// are kept).
class OVAutoresizing {
public:
  CGRect frame() const { return fFrame; }
  uint32_t mask() const { return fMask; }
  // The frame becomes the reference.
  void setFrame(CGRect Frame, const CGSize* ParentSize);
  // The current frame becomes the reference: the child stays where it is.
  void setMask(uint32_t Mask, const CGSize* ParentSize);
  void parentResized(CGSize Size);

private:
  CGRect fFrame{};
  CGRect fReference{};
  CGSize fReferenceSize{};
  bool fHasReference = false;  // fReferenceSize known
  uint32_t fMask = 0;
};

GType OVFrameViewGetType();
GtkWidget* OVFrameViewNew();
bool OVIsFrameView(GtkWidget* Widget);

// Adds Child at Frame (on top, or directly below Sibling when given); the
// frame is the autoresizing reference.
void OVFrameViewPut(GtkWidget* View, GtkWidget* Child, CGRect Frame, GtkWidget* Sibling = nullptr);
CGRect OVFrameViewGetChildFrame(GtkWidget* View, GtkWidget* Child);
// Moves and sizes Child; the frame becomes its autoresizing reference.
void OVFrameViewSetChildFrame(GtkWidget* View, GtkWidget* Child, CGRect Frame);
uint32_t OVFrameViewGetChildMask(GtkWidget* View, GtkWidget* Child);
void OVFrameViewSetChildMask(GtkWidget* View, GtkWidget* Child, uint32_t Mask);
// Child on top of its siblings, or below all.
void OVFrameViewRestack(GtkWidget* View, GtkWidget* Child, bool Top);

// The view's size as autoresizing sees it: the last of its allocated size and
// the size given here. Setting it before the view is allocated (a content
// view or box content whose size is known first) makes it the reference of
// the children put so far and of those put later; setting a different size
// resizes the children at once, as an allocation of that size does. Until
// the view has a size, GetSize answers (0, 0).
void OVFrameViewSetSize(GtkWidget* View, CGSize Size);
CGSize OVFrameViewGetSize(GtkWidget* View);
// A size set for an allocation that comes later (a window's content while
// the window manager has not yet answered a new frame): allocations of other
// sizes leave it (and the children's frames) as set, until one of that size
// comes (a window whose frame settled holds the size it gives).
void OVFrameViewHoldSize(GtkWidget* View, CGSize Size);
bool OVFrameViewHoldsSize(GtkWidget* View);

// A window's layout (its size_allocate) runs inside this scope. GTK forgets
// an allocation asked for while it lays a window out, so a frame set on a
// child then (by a handler of the layout's size events, placing controls
// for the window's new size) is allocated by the frame view at once, and
// other requests of frame views wait until the layout is over.
class OVFrameViewLayoutScope {
public:
  OVFrameViewLayoutScope();
  ~OVFrameViewLayoutScope();
  OVFrameViewLayoutScope(const OVFrameViewLayoutScope&) = delete;
  OVFrameViewLayoutScope& operator=(const OVFrameViewLayoutScope&) = delete;
};
// A window is being laid out (within an OVFrameViewLayoutScope): a resize
// asked for now would be forgotten.
bool OVFrameViewLayingOut();
// Widget's size was asked for again while a window was laid out: GTK forgot
// the request, and the marks it left on Widget's holders would keep later
// requests from reaching the window (a tool shown in a dock bar would never
// be allocated). Once the layout is over, Widget and all that holds it are
// measured again; outside a layout nothing is done.
void OVFrameViewResizeAfterLayout(GtkWidget* Widget);

