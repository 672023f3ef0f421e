#include "Cocoa/OVControl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVCustomControl.h"
#include "Cocoa/OVOpenGL.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVTable.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVWindow.h"

// Control handles: the kind of a view, wrapping and disposal, parents and
// geometry, frame events and the creation functions.

namespace {

// The kind a creation function gave its view (stored + 1, so 0 is "none").
const char* const CtlCoreKindKey = "ov-control-kind";

bool CtlCoreIsA(GtkWidget* View, GType Type) { return G_TYPE_CHECK_INSTANCE_TYPE(View, Type); }

// The framework's own widget types, once their bodies are real: a
// placeholder that answers a plain GTK type must not claim every box.
bool CtlCoreIsOwn(GtkWidget* View, GType Type) {
  return Type != GTK_TYPE_BOX && Type != GTK_TYPE_BUTTON && CtlCoreIsA(View, Type);
}

CGRect CtlCoreClamped(CGRect Frame) {
  if (!(Frame.size.width > 0)) Frame.size.width = 0;
  if (!(Frame.size.height > 0)) Frame.size.height = 0;
  if (!std::isfinite(Frame.origin.x)) Frame.origin.x = 0;
  if (!std::isfinite(Frame.origin.y)) Frame.origin.y = 0;
  if (!std::isfinite(Frame.size.width)) Frame.size.width = 0;
  if (!std::isfinite(Frame.size.height)) Frame.size.height = 0;
  return Frame;
}

bool CtlCoreSameRect(const CGRect& A, const CGRect& B) {
  return A.origin.x == B.origin.x && A.origin.y == B.origin.y && A.size.width == B.size.width &&
         A.size.height == B.size.height;
}

// The program's tab strips are laid out for tabs a little wider than their
// captions: the theme's wide side padding would push the last tabs of a
// tool window behind the scroll arrows. Given to the tab view's own nodes
// (its tabs), whatever stylesheet the application has.
void CtlCoreCompactTabs(GtkWidget* Notebook) {
  static GtkCssProvider* const Provider = [] {
    GtkCssProvider* P = gtk_css_provider_new();
    gtk_css_provider_load_from_data(P, "notebook > header tab { padding-left: 6px; padding-right: 6px; }", -1,
                                    nullptr);
    return P;
  }();
  gtk_style_context_add_provider(gtk_widget_get_style_context(Notebook), GTK_STYLE_PROVIDER(Provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The program's text fields are laid out in rows as high as their text and
// border (a parameter row of a tool window gives a field 21 pixels): the
// theme's vertical padding and minimum height would make GTK allocate a
// field taller than its frame, over the row below. The class marks such a
// field; the rule is given to the field's own node, whatever stylesheet the
// application has.
constexpr const char* CtlCoreCompactEntryClass = "ov-compact-entry";

void CtlCoreCompactEntry(GtkWidget* Entry) {
  static GtkCssProvider* const Provider = [] {
    GtkCssProvider* P = gtk_css_provider_new();
    const std::string Rule =
        std::string("entry.") + CtlCoreCompactEntryClass + " { min-height: 0; padding-top: 0; padding-bottom: 0; }";
    gtk_css_provider_load_from_data(P, Rule.c_str(), -1, nullptr);
    return P;
  }();
  GtkStyleContext* Style = gtk_widget_get_style_context(Entry);
  gtk_style_context_add_class(Style, CtlCoreCompactEntryClass);
  gtk_style_context_add_provider(Style, GTK_STYLE_PROVIDER(Provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// --- kinds and the anchor table ---------------------------------------------------

OVControlKind OVControlKindOfView(GtkWidget* View) {
  if (View == nullptr) return OVControlKind::Other;
  if (const auto Stored = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(View), CtlCoreKindKey)); Stored > 0)
    return static_cast<OVControlKind>(Stored - 1);
  if (OVIsFrameView(View)) return OVControlKind::View;
  if (OVCustomControlCast(View) != nullptr) return OVControlKind::OwnerDrawn;
  if (CtlCoreIsOwn(View, OVComboViewGetType()))
    return OVComboViewIsPopUp(View) ? OVControlKind::PopUpButton : OVControlKind::ComboBox;
  if (CtlCoreIsOwn(View, OVStepperGetType())) return OVControlKind::Stepper;
  if (CtlCoreIsOwn(View, OVPathControlGetType())) return OVControlKind::PathControl;
  if (GTK_IS_SCROLLED_WINDOW(View)) {
    GtkWidget* Child = gtk_bin_get_child(GTK_BIN(View));
    return Child != nullptr && GTK_IS_TEXT_VIEW(Child) ? OVControlKind::TextView : OVControlKind::ScrollView;
  }
  if (GTK_IS_RADIO_BUTTON(View)) return OVControlKind::RadioButton;
  if (GTK_IS_CHECK_BUTTON(View)) return OVControlKind::CheckBox;
  if (GTK_IS_BUTTON(View)) return OVControlKind::PushButton;
  if (GTK_IS_LABEL(View)) return OVControlKind::Label;
  if (GTK_IS_ENTRY(View) && !GTK_IS_SPIN_BUTTON(View)) return OVControlKind::Edit;
  if (GTK_IS_FRAME(View)) return OVControlKind::Box;
  if (GTK_IS_NOTEBOOK(View)) return OVControlKind::TabView;
  if (GTK_IS_SCALE(View)) return OVControlKind::Slider;
  if (GTK_IS_PROGRESS_BAR(View)) return OVControlKind::ProgressBar;
  if (GTK_IS_TREE_VIEW(View)) return OVOutlineIsOutlineView(View) ? OVControlKind::Outline : OVControlKind::Table;
  if (OVImageGridIsGrid(View)) return OVControlKind::ImageBrowser;
  return OVControlKind::Other;
}

bool OVControlKindIsControl(OVControlKind Kind) {
  switch (Kind) {
    case OVControlKind::PushButton:
    case OVControlKind::CheckBox:
    case OVControlKind::RadioButton:
    case OVControlKind::Label:
    case OVControlKind::Edit:
    case OVControlKind::ComboBox:
    case OVControlKind::PopUpButton:
    case OVControlKind::Slider:
    case OVControlKind::Stepper:
    case OVControlKind::PathControl:
    case OVControlKind::Table:
    case OVControlKind::Outline:
    case OVControlKind::ImageBrowser:
      return true;
    default:
      return false;
  }
}

GdkRectangle OVControlInvalidArea(CGRect Rect, bool OwnWindow, GdkPoint Origin) {
  const CGRect R = CtlCoreClamped(Rect);
  const double DX = OwnWindow ? 0 : Origin.x, DY = OwnWindow ? 0 : Origin.y;
  const double Left = std::floor(R.origin.x) + DX, Top = std::floor(R.origin.y) + DY;
  const double Right = std::ceil(R.origin.x + R.size.width) + DX, Bottom = std::ceil(R.origin.y + R.size.height) + DY;
  if (!(Right > Left && Bottom > Top)) return GdkRectangle{0, 0, 0, 0};
  // Far-off rectangles stay within int; GTK clips them to the view.
  auto Int = [](double V) { return static_cast<int>(std::clamp(V, -1e9, 1e9)); };
  return GdkRectangle{Int(Left), Int(Top), Int(Right) - Int(Left), Int(Bottom) - Int(Top)};
}

uint32_t OVControlMaskFromAnchors(int64_t Anchors) {
  const bool Left = (Anchors & OVAnchorLeft) != 0, Right = (Anchors & OVAnchorRight) != 0;
  const bool Top = (Anchors & OVAnchorTop) != 0, Bottom = (Anchors & OVAnchorBottom) != 0;
  uint32_t Mask = 0;
  if (Left && Right)
    Mask |= OVAutoresizeWidth;
  else if (Left)
    Mask |= OVAutoresizeMaxX;
  else if (Right)
    Mask |= OVAutoresizeMinX;
  else
    Mask |= OVAutoresizeMinX | OVAutoresizeMaxX;
  if (Top && Bottom)
    Mask |= OVAutoresizeHeight;
  else if (Top)
    Mask |= OVAutoresizeMaxY;
  else if (Bottom)
    Mask |= OVAutoresizeMinY;
  else
    Mask |= OVAutoresizeMaxY | OVAutoresizeMinY;
  return Mask;
}

int64_t OVControlAnchorsFromMask(uint32_t Mask) {
  int64_t Anchors = 0;
  if ((Mask & OVAutoresizeMinX) == 0) Anchors |= OVAnchorLeft;
  if ((Mask & OVAutoresizeMinY) == 0) Anchors |= OVAnchorTop;
  if ((Mask & OVAutoresizeMaxX) == 0 && (Mask & (OVAutoresizeMinX | OVAutoresizeWidth)) != 0)
    Anchors |= OVAnchorRight;
  if ((Mask & OVAutoresizeMaxY) == 0 && (Mask & (OVAutoresizeHeight | OVAutoresizeMinY)) != 0)
    Anchors |= OVAnchorBottom;
  return Anchors;
}

// --- wrapping ------------------------------------------------------------------------

OVControl::OVControl(GtkWidget* View) : OVControl(View, OVControlKindOfView(View)) {}

OVControl::OVControl(GtkWidget* View, OVControlKind Kind) : fView(View), fKind(Kind) {
  g_object_ref_sink(fView);
  fValues.ControlSize = (isControl() || fKind == OVControlKind::TabView || fKind == OVControlKind::ProgressBar) ? 0 : 3;
  if (fKind == OVControlKind::TabView) CtlCoreCompactTabs(fView);
  if (fKind == OVControlKind::Edit) CtlCoreCompactEntry(fView);
  if (fKind == OVControlKind::TextView) {
    fValues.ScrollBars = 3;
    fValues.AutoHide = true;
  }
  fFrame = bounds();
  OVAppSetWrapperForView(fView, this);
  // A view wrapped twice keeps its first handle; this one stays mute.
  fRegistered = OVAppGetWrapperForView(fView) == this;
  if (fRegistered) {
    if (OVCustomControl* Custom = OVCustomControlCast(fView)) Custom->fWrapper = this;
    connectSignals();
    fIsDelegate = true;
  }
  fReportedFrame = bounds();
}

OVControl::~OVControl() {
  if (fRadioNone != nullptr) {
    gtk_widget_destroy(fRadioNone);
    g_object_unref(fRadioNone);
  }
  g_object_unref(fView);
}

void OVControl::connect(gpointer Object, const char* Signal, GCallback Callback, bool After) {
  const gulong Id = After ? g_signal_connect_after(Object, Signal, Callback, this)
                          : g_signal_connect(Object, Signal, Callback, this);
  fSignals.emplace_back(G_OBJECT(g_object_ref(Object)), Id);
}

void OVControl::dispose() {
  if (!fDisposed) {
    fDisposed = true;
    // Nothing the view still does reaches this handle.
    disconnectSignals();
    if (fTextIdle != 0) {
      g_source_remove(fTextIdle);
      fTextIdle = 0;
    }
    if (fTracking) {
      fTracking = false;
      OVTrackingEnd();
    }
    if (fFocusSuspendedWindow != nullptr) {
      OVCustomWindowSetFocusSuspended(fFocusSuspendedWindow, false);
      g_object_unref(fFocusSuspendedWindow);
      fFocusSuspendedWindow = nullptr;
    }
    removeKeyEquivalent();
    // Disposal detaches the OpenGL context; the program releases it.
    setOpenGLContext(nullptr);
    if (OVCustomControl* Custom = OVCustomControlCast(fView); Custom != nullptr && Custom->fWrapper == this)
      Custom->fWrapper = nullptr;
    if (fRegistered) {
      if (!isRoot()) {
        joinRadioGroup(nullptr);
        if (GtkWidget* Parent = gtk_widget_get_parent(fView)) gtk_container_remove(GTK_CONTAINER(Parent), fView);
      }
      fRegistered = false;
      // The registry's reference goes last: the caller still holds one.
      OVAppRemoveWrapperForView(fView);
    }
  }
  OVObject::dispose();
}

OVControl* OVControl::ofView(GtkWidget* View) { return cast(OVAppGetWrapperForView(View)); }

OVControl* OVControl::cast(OVHandle Handle) { return dynamic_cast<OVControl*>(Handle); }

GtkWindow* OVControl::toplevel() const {
  GtkWidget* Top = gtk_widget_get_toplevel(fView);
  return Top != nullptr && gtk_widget_is_toplevel(Top) && GTK_IS_WINDOW(Top) ? GTK_WINDOW(Top) : nullptr;
}

bool OVControl::isRoot() const {
  GtkWindow* Window = toplevel();
  if (Window == nullptr) return false;
  auto* Handle = dynamic_cast<OVWindow*>(OVAppGetWindowDelegate(Window));
  return Handle != nullptr && Handle->contentView() == fView;
}

// --- parts ------------------------------------------------------------------------------

GtkScrolledWindow* OVControl::scrolledWindow() const {
  return (fKind == OVControlKind::ScrollView || fKind == OVControlKind::TextView) && GTK_IS_SCROLLED_WINDOW(fView)
             ? GTK_SCROLLED_WINDOW(fView)
             : nullptr;
}

GtkWidget* OVControl::documentView() const {
  GtkScrolledWindow* Scrolled = scrolledWindow();
  if (Scrolled == nullptr) return nullptr;
  GtkWidget* Child = gtk_bin_get_child(GTK_BIN(Scrolled));
  if (Child != nullptr && GTK_IS_VIEWPORT(Child)) Child = gtk_bin_get_child(GTK_BIN(Child));
  return Child;
}

GtkWidget* OVControl::documentCanvas() const {
  GtkWidget* Document = documentView();
  return Document != nullptr ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(Document), "ov-scroll-canvas"))
                             : nullptr;
}

GtkTextView* OVControl::textView() const {
  if (fKind != OVControlKind::TextView) return nullptr;
  GtkWidget* Child = documentView();
  return Child != nullptr && GTK_IS_TEXT_VIEW(Child) ? GTK_TEXT_VIEW(Child) : nullptr;
}

GtkWidget* OVControl::boxContent() const {
  return fKind == OVControlKind::Box && GTK_IS_FRAME(fView) ? gtk_bin_get_child(GTK_BIN(fView)) : nullptr;
}

GtkEntry* OVControl::entry() const {
  if (fKind == OVControlKind::Edit && GTK_IS_ENTRY(fView)) return GTK_ENTRY(fView);
  if (fKind == OVControlKind::ComboBox) return OVComboViewGetEntry(fView);
  return nullptr;
}

// --- geometry ------------------------------------------------------------------------------

CGRect OVControl::bounds() const {
  GtkWidget* Parent = gtk_widget_get_parent(fView);
  if (isRoot()) {
    // A content view's size as its children are laid out: a window not on
    // screen has the content its frame leaves; a shown one's view holds the
    // size of a frame the program set, ahead of GTK's allocation, until the
    // window manager has answered.
    if (!gtk_widget_get_mapped(fView)) {
      GtkWidget* Top = gtk_widget_get_toplevel(fView);
      if (auto* Window = GTK_IS_WINDOW(Top) ? dynamic_cast<OVWindow*>(OVAppGetWindowDelegate(GTK_WINDOW(Top))) : nullptr)
        return CGRect{{0, 0}, Window->contentRect().size};
    }
    if (const CGSize Size = OVFrameViewGetSize(fView); Size.width > 0 && Size.height > 0)
      return CGRect{{0, 0}, Size};
    return CGRect{{0, 0}, {double(gtk_widget_get_allocated_width(fView)), double(gtk_widget_get_allocated_height(fView))}};
  }
  if (Parent == nullptr) return fFrame;
  if (OVIsFrameView(Parent)) return OVFrameViewGetChildFrame(Parent, fView);
  // Inside a container of GTK's (a box's content in its frame, a page in its
  // notebook): where it was laid out. GTK lays a window out before it makes
  // the GdkWindows that translating coordinates needs; allocations are in
  // the coordinates of the GdkWindow a widget draws into, which is the
  // parent's own or the one the parent draws into too.
  int X = 0, Y = 0;
  if (!gtk_widget_translate_coordinates(fView, Parent, 0, 0, &X, &Y)) {
    GtkAllocation Own, Outer;
    gtk_widget_get_allocation(fView, &Own);
    gtk_widget_get_allocation(Parent, &Outer);
    X = gtk_widget_get_has_window(Parent) ? Own.x : Own.x - Outer.x;
    Y = gtk_widget_get_has_window(Parent) ? Own.y : Own.y - Outer.y;
  }
  return CGRect{{double(X), double(Y)},
                {double(gtk_widget_get_allocated_width(fView)), double(gtk_widget_get_allocated_height(fView))}};
}

void OVControl::setBounds(CGRect Frame) {
  if (isRoot()) return;
  Frame = CtlCoreClamped(Frame);
  GtkWidget* Parent = gtk_widget_get_parent(fView);
  if (Parent == nullptr) {
    fFrame = Frame;
  } else if (OVIsFrameView(Parent)) {
    OVFrameViewSetChildFrame(Parent, fView, Frame);
  } else {
    return;  // GTK's container places it
  }
  // The next frame an attached context draws has the new size.
  if (fOpenGLContext != nullptr) updateOpenGLContext(true);
  frameMayHaveChanged();
}

GtkWidget* OVControl::parentView() const {
  if (isRoot()) return nullptr;
  GtkWidget* Super = gtk_widget_get_parent(fView);
  if (Super == nullptr) return nullptr;
  GtkWidget* SuperSuper = gtk_widget_get_parent(Super);
  if (SuperSuper != nullptr) {
    // A scroll view's document sits in its viewport; a box's content in its frame.
    if (GTK_IS_VIEWPORT(Super) && GTK_IS_SCROLLED_WINDOW(SuperSuper)) return SuperSuper;
    if (GtkWidget* Above = gtk_widget_get_parent(SuperSuper);
        Above != nullptr && GTK_IS_VIEWPORT(SuperSuper) && GTK_IS_SCROLLED_WINDOW(Above))
      return Above;
    if (GTK_IS_FRAME(SuperSuper) && OVControlKindOfView(SuperSuper) == OVControlKind::Box) return SuperSuper;
  }
  return Super;
}

bool OVControl::setParentView(GtkWidget* Parent, GtkWidget* Sibling) {
  if (Parent == nullptr || isRoot()) return false;
  GtkWidget* Container = nullptr;
  if (OVControl* Handle = ofView(Parent)) {
    if (Handle->fKind == OVControlKind::ScrollView)
      Container = Handle->documentView();
    else if (Handle->fKind == OVControlKind::Box)
      Container = Handle->boxContent();
    else
      Container = Parent;
  } else {
    Container = Parent;
  }
  if (Container == nullptr || !OVIsFrameView(Container)) return false;
  // No view goes into itself or into one of its own descendants.
  if (Container == fView || gtk_widget_is_ancestor(Container, fView)) return false;
  if (Sibling != nullptr && gtk_widget_get_parent(Sibling) != Container) Sibling = nullptr;
  const CGRect Frame = bounds();
  const uint32_t Mask = anchorsMask();
  g_object_ref(fView);
  if (GtkWidget* Old = gtk_widget_get_parent(fView)) {
    joinRadioGroup(nullptr);
    gtk_container_remove(GTK_CONTAINER(Old), fView);
  }
  OVFrameViewPut(Container, fView, Frame, Sibling);
  OVFrameViewSetChildMask(Container, fView, Mask);
  g_object_unref(fView);
  gtk_widget_show(fView);
  // Moved while a window is laid out (a handler of a size event moving it),
  // GTK forgets the allocation its new parent asked for: the view would
  // keep the allocation of its old place, in the coordinates of the old
  // parent's window, and draw where nothing shows it. The frame set again
  // allocates it now, as the layout would have.
  OVFrameViewSetChildFrame(Container, fView, Frame);
  joinRadioGroup(Container);
  applyKeyEquivalent();
  frameMayHaveChanged();
  return true;
}

uint32_t OVControl::anchorsMask() const {
  GtkWidget* Parent = gtk_widget_get_parent(fView);
  return Parent != nullptr && OVIsFrameView(Parent) ? OVFrameViewGetChildMask(Parent, fView) : fMask;
}

int64_t OVControl::anchors() const { return OVControlAnchorsFromMask(anchorsMask()); }

void OVControl::setAnchors(int64_t Anchors) {
  if (isRoot()) return;
  fMask = OVControlMaskFromAnchors(Anchors);
  GtkWidget* Parent = gtk_widget_get_parent(fView);
  if (Parent != nullptr && OVIsFrameView(Parent)) OVFrameViewSetChildMask(Parent, fView, fMask);
}

void OVControl::setZOrder(bool Top) {
  GtkWidget* Parent = gtk_widget_get_parent(fView);
  if (Parent != nullptr && OVIsFrameView(Parent)) OVFrameViewRestack(Parent, fView, Top);
}

void OVControl::removeFromWindow() {
  if (isRoot()) return;
  GtkWidget* Parent = gtk_widget_get_parent(fView);
  if (Parent == nullptr) return;
  fFrame = bounds();
  fMask = anchorsMask();
  joinRadioGroup(nullptr);
  removeKeyEquivalent();
  gtk_container_remove(GTK_CONTAINER(Parent), fView);
}

namespace {

// Rect (nullptr: all) of Target, given in the coordinates of From's
// top-left corner, needs drawing.
void CtlCoreQueueDraw(GtkWidget* Target, GtkWidget* From, const CGRect* Rect) {
  if (OVControl* Wrapper = OVControl::ofView(Target)) Wrapper->requestPaint();
  if (Rect == nullptr) {
    gtk_widget_queue_draw(Target);
    return;
  }
  CGRect Own = *Rect;
  if (Target != From) {
    int X = 0, Y = 0;
    if (!gtk_widget_translate_coordinates(From, Target, 0, 0, &X, &Y)) {
      gtk_widget_queue_draw(Target);
      return;
    }
    Own.origin.x += X;
    Own.origin.y += Y;
  }
  GtkAllocation Allocation;
  gtk_widget_get_allocation(Target, &Allocation);
  const GdkRectangle Area =
      OVControlInvalidArea(Own, gtk_widget_get_has_window(Target) != FALSE, GdkPoint{Allocation.x, Allocation.y});
  if (Area.width > 0 && Area.height > 0)
    gtk_widget_queue_draw_area(Target, Area.x, Area.y, Area.width, Area.height);
}

}  // namespace

void OVControl::invalidate(const CGRect* Rect) {
  CtlCoreQueueDraw(fView, fView, Rect);
  // GTK redraws only the GdkWindows a widget owns: a scroll view's own draw
  // leaves its scrolled part (the viewport and the document in it, a text
  // or tree view) and an owner-drawn canvas in the document as they were.
  GtkScrolledWindow* Scrolled = scrolledWindow();
  if (Scrolled == nullptr) return;
  if (GtkWidget* Scrolling = gtk_bin_get_child(GTK_BIN(Scrolled))) CtlCoreQueueDraw(Scrolling, fView, Rect);
  if (GtkWidget* Canvas = documentCanvas()) CtlCoreQueueDraw(Canvas, fView, Rect);
}

void OVControl::update() {
  GdkWindow* Window = gtk_widget_get_window(fView);
  if (Window == nullptr || !gtk_widget_get_mapped(fView)) return;
  // GTK 3 still draws what is pending here; its successor is the frame
  // clock, which draws only at the next frame.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(Window, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

bool OVControl::pointInScroller(CGPoint Point) const {
  GtkScrolledWindow* Scrolled = scrolledWindow();
  if (Scrolled == nullptr) return false;
  for (GtkWidget* Bar : {gtk_scrolled_window_get_hscrollbar(Scrolled), gtk_scrolled_window_get_vscrollbar(Scrolled)}) {
    if (Bar == nullptr || !gtk_widget_get_visible(Bar) || !gtk_widget_get_child_visible(Bar)) continue;
    int X = 0, Y = 0;
    if (!gtk_widget_translate_coordinates(Bar, fView, 0, 0, &X, &Y)) continue;
    const int W = gtk_widget_get_allocated_width(Bar), H = gtk_widget_get_allocated_height(Bar);
    if (Point.x >= X && Point.x < X + W && Point.y >= Y && Point.y < Y + H) return true;
  }
  return false;
}

// --- frame events ------------------------------------------------------------------------

void OVControl::resumeResizeEvents() {
  if (fResizeEventSuspended <= 0) return;
  if (--fResizeEventSuspended == 0 && fResizeEventPending) {
    fResizeEventPending = false;
    fReportedFrame = bounds();
    sendEvent(evControlResized);
  }
}

void OVControl::frameMayHaveChanged() {
  if (fDisposed) return;
  const CGRect Now = bounds();
  if (CtlCoreSameRect(Now, fReportedFrame)) return;
  if (fResizeEventSuspended > 0) {
    fResizeEventPending = true;
    return;
  }
  fReportedFrame = Now;
  sendEvent(evControlResized);
}

// --- creation --------------------------------------------------------------------------------

namespace {

OVHandle CtlCoreWrap(GtkWidget* View, OVControlKind Kind, CGRect Rect) {
  g_object_set_data(G_OBJECT(View), CtlCoreKindKey, GINT_TO_POINTER(static_cast<int>(Kind) + 1));
  gtk_widget_show(View);
  auto* Control = new OVControl(View, Kind);
  Control->setBounds(Rect);
  return Control;
}

GtkWidget* CtlCoreScroller(bool Border) {
  GtkWidget* Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(Scrolled), FALSE);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(Scrolled), Border ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(Scrolled), FALSE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(Scrolled), FALSE);
  return Scrolled;
}

// The content size of a scroll view of frame Rect: the frame less its border.
CGSize CtlCoreContentSize(GtkWidget* Scrolled, CGRect Rect) {
  GtkStyleContext* Style = gtk_widget_get_style_context(Scrolled);
  GtkBorder Border{};
  if (gtk_scrolled_window_get_shadow_type(GTK_SCROLLED_WINDOW(Scrolled)) != GTK_SHADOW_NONE) {
    gtk_style_context_save(Style);
    gtk_style_context_add_class(Style, GTK_STYLE_CLASS_FRAME);
    gtk_style_context_get_border(Style, gtk_style_context_get_state(Style), &Border);
    gtk_style_context_restore(Style);
  }
  const CGRect R = CtlCoreClamped(Rect);
  return CGSize{std::max(0.0, R.size.width - Border.left - Border.right),
                std::max(0.0, R.size.height - Border.top - Border.bottom)};
}

}  // namespace

extern "C" {

OVHandle OVControlCreate(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* View = OVCustomControlNew();
  return CtlCoreWrap(View, OVControlKind::OwnerDrawn, Rect);
}

OVHandle OVControlCreateBox(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(Frame), GTK_SHADOW_ETCHED_IN);
  GtkWidget* Content = OVFrameViewNew();
  gtk_container_add(GTK_CONTAINER(Frame), Content);
  gtk_widget_show(Content);
  return CtlCoreWrap(Frame, OVControlKind::Box, Rect);
}

OVHandle OVControlCreateButton(int32_t Kind, CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Button = nullptr;
  OVControlKind ViewKind = OVControlKind::PushButton;
  if (Kind == 0) {
    Button = gtk_button_new_with_label("");
  } else if (Kind == 1) {
    Button = gtk_check_button_new_with_label("");
    ViewKind = OVControlKind::CheckBox;
  } else {
    Button = gtk_radio_button_new_with_label(nullptr, "");
    ViewKind = OVControlKind::RadioButton;
  }
  auto* Control = static_cast<OVControl*>(CtlCoreWrap(Button, ViewKind, Rect));
  if (ViewKind == OVControlKind::RadioButton) Control->clearRadio();
  return Control;
}

OVHandle OVControlCreateCombo(int32_t Flags, CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  const bool PopUp = (Flags & 1) != 0;
  GtkWidget* Combo = OVComboViewNew(PopUp, PopUp && (Flags & 2) != 0);
  return CtlCoreWrap(Combo, PopUp ? OVControlKind::PopUpButton : OVControlKind::ComboBox, Rect);
}

OVHandle OVControlCreateEdit(int32_t Flags, CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Entry = gtk_entry_new();
  if ((Flags & 1) != 0) {
    gtk_entry_set_visibility(GTK_ENTRY(Entry), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(Entry), GTK_INPUT_PURPOSE_PASSWORD);
  }
  gtk_entry_set_activates_default(GTK_ENTRY(Entry), TRUE);
  gtk_entry_set_width_chars(GTK_ENTRY(Entry), 0);
  return CtlCoreWrap(Entry, OVControlKind::Edit, Rect);
}

OVHandle OVControlCreateLabel(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(Label), 0);
  gtk_label_set_selectable(GTK_LABEL(Label), FALSE);
  return CtlCoreWrap(Label, OVControlKind::Label, Rect);
}

OVHandle OVControlCreatePathControl(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  return CtlCoreWrap(OVPathControlNew(), OVControlKind::PathControl, Rect);
}

OVHandle OVControlCreateProgressBar(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  return CtlCoreWrap(gtk_progress_bar_new(), OVControlKind::ProgressBar, Rect);
}

OVHandle OVControlCreateSlider(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  // A frame taller than wide makes a vertical slider; its minimum is at the bottom.
  const bool Vertical = Rect.size.height > Rect.size.width;
  GtkAdjustment* Range = gtk_adjustment_new(0, 0, 1, 0, 0, 0);
  GtkWidget* Scale = gtk_scale_new(Vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, Range);
  gtk_scale_set_draw_value(GTK_SCALE(Scale), FALSE);
  gtk_scale_set_digits(GTK_SCALE(Scale), -1);
  gtk_range_set_round_digits(GTK_RANGE(Scale), -1);
  if (Vertical) gtk_range_set_inverted(GTK_RANGE(Scale), TRUE);
  return CtlCoreWrap(Scale, OVControlKind::Slider, Rect);
}

OVHandle OVControlCreateStepper(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Stepper = OVStepperNew();
  OVStepperSetRange(Stepper, 0, 59, 1);
  return CtlCoreWrap(Stepper, OVControlKind::Stepper, Rect);
}

OVHandle OVControlCreateTabView(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Notebook = gtk_notebook_new();
  gtk_notebook_set_scrollable(GTK_NOTEBOOK(Notebook), TRUE);
  return CtlCoreWrap(Notebook, OVControlKind::TabView, Rect);
}

namespace {

// The owner-drawn canvas of a scroll view covers its document's allocation:
// the viewport gives the document at least the clip's size, so a document
// narrower or lower than the clip (a range left at 0, or one set only for
// the other direction) is still drawn over the whole visible area, also
// after the scroll view is resized. Allocated at once: GTK would drop a
// request for the canvas made while its parent is being allocated.
void CtlCoreDocumentAllocated(GtkWidget* Document, GdkRectangle* Allocation, gpointer) {
  auto* Canvas = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(Document), "ov-scroll-canvas"));
  if (Canvas == nullptr) return;
  const CGRect Cover{{0, 0}, {double(Allocation->width), double(Allocation->height)}};
  const CGRect Frame = OVFrameViewGetChildFrame(Document, Canvas);
  if (Frame.origin.x == 0 && Frame.origin.y == 0 && Frame.size.width == Cover.size.width &&
      Frame.size.height == Cover.size.height)
    return;
  const OVFrameViewLayoutScope Layout;
  OVFrameViewSetChildFrame(Document, Canvas, Cover);
}

}  // namespace

OVHandle OVControlCreateScrollingControl(int32_t Border, CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Scrolled = CtlCoreScroller(Border != 0);
  GtkWidget* Viewport = gtk_viewport_new(nullptr, nullptr);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(Viewport), GTK_SHADOW_NONE);
  // The document: a frame view (controls put into the scroll view go there)
  // whose bottom child is the owner-drawn view, not autoresized: the scroll
  // range (1600, 1601) sets the document's size, and the canvas follows the
  // document's allocation (CtlCoreDocumentAllocated).
  GtkWidget* Document = OVFrameViewNew();
  GtkWidget* Canvas = OVCustomControlNew();
  g_object_set_data(G_OBJECT(Canvas), CtlCoreKindKey, GINT_TO_POINTER(static_cast<int>(OVControlKind::OwnerDrawn) + 1));
  g_object_set_data(G_OBJECT(Document), "ov-scroll-canvas", Canvas);
  const CGSize Content = CtlCoreContentSize(Scrolled, Rect);
  gtk_widget_set_size_request(Document, static_cast<int>(Content.width), static_cast<int>(Content.height));
  OVFrameViewPut(Document, Canvas, CGRect{{0, 0}, Content});
  g_signal_connect_after(Document, "size-allocate", G_CALLBACK(CtlCoreDocumentAllocated), nullptr);
  gtk_container_add(GTK_CONTAINER(Viewport), Document);
  gtk_container_add(GTK_CONTAINER(Scrolled), Viewport);
  gtk_widget_show(Canvas);
  gtk_widget_show(Document);
  gtk_widget_show(Viewport);
  return CtlCoreWrap(Scrolled, OVControlKind::ScrollView, Rect);
}

OVHandle OVControlCreateTable(int32_t Flags, CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Table = (Flags & 1) != 0 ? OVImageGridNew() : OVTableViewNew(true);
  if (Table == nullptr) return nullptr;
  GtkWidget* Scrolled = CtlCoreScroller(true);
  gtk_container_add(GTK_CONTAINER(Scrolled), Table);
  gtk_widget_show(Table);
  return CtlCoreWrap(Scrolled, OVControlKind::ScrollView, Rect);
}

OVHandle OVControlCreateTextView(CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Scrolled = CtlCoreScroller(true);
  GtkWidget* Text = gtk_text_view_new();
  // Lines follow the view's width; the text grows downward without limit.
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(Text), GTK_WRAP_WORD_CHAR);
  gtk_container_add(GTK_CONTAINER(Scrolled), Text);
  gtk_widget_show(Text);
  return CtlCoreWrap(Scrolled, OVControlKind::TextView, Rect);
}

OVHandle OVControlCreateFromWindow(OVHandle Window, CFStringRef Name) {
  auto* Handle = dynamic_cast<OVWindow*>(Window);
  if (Handle == nullptr || Name == nullptr) return nullptr;
  const std::string Text = CFStringGetUTF8Text(Name);
  GtkWidget* View = Handle->findViewWithName(Text.c_str());
  if (View == nullptr) return nullptr;
  return new OVControl(View);
}

OVHandle OVControlCreateFromWindowRoot(OVHandle Window) {
  auto* Handle = dynamic_cast<OVWindow*>(Window);
  if (Handle == nullptr || Handle->contentView() == nullptr) return nullptr;
  return new OVControl(Handle->contentView());
}

OVHandle OVControlCreateFromBoxContent(OVHandle Box) {
  OVControl* Control = OVControl::cast(Box);
  GtkWidget* Content = Control != nullptr ? Control->boxContent() : nullptr;
  return Content != nullptr ? new OVControl(Content) : nullptr;
}

OVHandle OVControlCreateFromScrollContent(OVHandle Scroll) {
  OVControl* Control = OVControl::cast(Scroll);
  GtkWidget* Document = Control != nullptr ? Control->documentCanvas() : nullptr;
  if (Document == nullptr && Control != nullptr) Document = Control->documentView();
  return Document != nullptr ? new OVControl(Document) : nullptr;
}

void OVControlSetParent(OVHandle Control, OVHandle Parent, OVHandle Sibling) {
  OVControl* Self = OVControl::cast(Control);
  OVControl* To = OVControl::cast(Parent);
  OVControl* Below = OVControl::cast(Sibling);
  if (Self == nullptr || To == nullptr) return;
  Self->setParentView(To->view(), Below != nullptr ? Below->view() : nullptr);
}

void OVControlSetZOrder(OVHandle Control, int32_t Top) {
  if (OVControl* Self = OVControl::cast(Control)) Self->setZOrder(Top != 0);
}

void OVControlRemoveFromWindow(OVHandle Control) {
  if (OVControl* Self = OVControl::cast(Control)) Self->removeFromWindow();
}

void OVControlInvalidate(OVHandle Control, const CGRect* Rect) {
  if (OVControl* Self = OVControl::cast(Control)) Self->invalidate(Rect);
}

void OVControlUpdate(OVHandle Control) {
  if (OVControl* Self = OVControl::cast(Control)) Self->update();
}

bool OVControlScrollPointInScroller(OVHandle Control, double X, double Y) {
  OVControl* Self = OVControl::cast(Control);
  return Self != nullptr && Self->pointInScroller(CGPoint{X, Y});
}

}  // extern "C"
