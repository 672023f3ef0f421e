#include "Cocoa/OVCustomControl.h"

#include <cmath>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVOpenGL.h"
#include "Cocoa/OVOpenGLView.h"
#include "Cocoa/OVRecords.h"
#include "Cocoa/OVWindow.h"

namespace {

struct OVCustomControlClass {
  GtkDrawingAreaClass Parent;
};

G_DEFINE_TYPE(OVCustomControl, ov_custom_control, GTK_TYPE_DRAWING_AREA)

void ov_custom_control_init(OVCustomControl* Self) {
  Self->fClickActivateResult = 2;
  Self->fWrapper = nullptr;
  Self->fClickEvent = nullptr;
  Self->fMouseDownCanMoveWindow = FALSE;
}

void CustomControlFinalize(GObject* Object) {
  auto* Self = reinterpret_cast<OVCustomControl*>(Object);
  if (Self->fClickEvent != nullptr) gdk_event_free(Self->fClickEvent);
  Self->fClickEvent = nullptr;
  G_OBJECT_CLASS(ov_custom_control_parent_class)->finalize(Object);
}

// A press the window's program did not consume reaches the view.
gboolean CustomControlButtonPress(GtkWidget* View, GdkEventButton* Event) {
  auto* Self = reinterpret_cast<OVCustomControl*>(View);
  GtkWidget* Top = gtk_widget_get_toplevel(View);
  GtkWindow* Window = Top != nullptr && GTK_IS_WINDOW(Top) ? GTK_WINDOW(Top) : nullptr;
  if (Window == nullptr || Event->type != GDK_BUTTON_PRESS) return FALSE;
  const bool TabStop = Self->fWrapper != nullptr && Self->fWrapper->tabStop();
  if (G_TYPE_CHECK_INSTANCE_TYPE(Window, OVCustomPanelGetType())) {
    // A tool window becomes key from a view that takes the keyboard, and
    // only from one; without it the key window stays as it was.
    if (TabStop) {
      gtk_window_present_with_time(Window, Event->time);
      gtk_widget_grab_focus(View);
    }
  } else if (!gtk_window_is_active(Window)) {
    // 0, 1 and 2 activate the window; 3 and 4 leave it where it is.
    if (OVCustomControlClickActivateResult(View, reinterpret_cast<GdkEvent*>(Event)) <= 2)
      gtk_window_present_with_time(Window, Event->time);
  } else if (TabStop) {
    gtk_widget_grab_focus(View);
  }
  if (Self->fMouseDownCanMoveWindow && Event->button == GDK_BUTTON_PRIMARY) {
    gtk_window_begin_move_drag(Window, static_cast<gint>(Event->button), static_cast<gint>(Event->x_root),
                               static_cast<gint>(Event->y_root), Event->time);
    return TRUE;
  }
  return FALSE;
}

void ov_custom_control_class_init(OVCustomControlClass* Class) {
  G_OBJECT_CLASS(Class)->finalize = CustomControlFinalize;
  GTK_WIDGET_CLASS(Class)->button_press_event = CustomControlButtonPress;
}

// Two button events are the same press when they agree in kind, time, button,
// window and place (GDK copies events, so pointers cannot be compared).
bool CustomControlSamePress(const GdkEvent* A, const GdkEvent* B) {
  if (A == nullptr || B == nullptr || A->type != B->type) return false;
  const GdkEventButton& X = A->button;
  const GdkEventButton& Y = B->button;
  return X.time == Y.time && X.button == Y.button && X.window == Y.window && X.x_root == Y.x_root &&
         X.y_root == Y.y_root;
}

}  // namespace

GType OVCustomControlGetType() { return ov_custom_control_get_type(); }

GtkWidget* OVCustomControlNew() {
  GtkWidget* View = GTK_WIDGET(g_object_new(OVCustomControlGetType(), nullptr));
  gtk_widget_add_events(View, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  return View;
}

OVCustomControl* OVCustomControlCast(GtkWidget* View) {
  if (View == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(View, OVCustomControlGetType())) return nullptr;
  return reinterpret_cast<OVCustomControl*>(View);
}

int32_t OVCustomControlClickActivateResult(GtkWidget* View, const GdkEvent* Event) {
  OVCustomControl* Self = OVCustomControlCast(View);
  if (Self == nullptr) return 2;
  if (Event == nullptr || CustomControlSamePress(Self->fClickEvent, Event)) return Self->fClickActivateResult;
  int64_t Answer = Self->fWrapper != nullptr ? Self->fWrapper->sendEvent(evControlMouseActivate) : 2;
  if (Answer == 0 || Answer < 0 || Answer > 4) Answer = 2;
  Self->fClickActivateResult = static_cast<int32_t>(Answer);
  if (Self->fClickEvent != nullptr) gdk_event_free(Self->fClickEvent);
  Self->fClickEvent = gdk_event_copy(Event);
  return Self->fClickActivateResult;
}

// --- the control's side --------------------------------------------------------

void OVControl::paintCustom(cairo_t* Cairo) {
  // Paint requests of other threads are ignored (GTK draws on the main thread).
  if (!OVIsMainThread()) return;
  const bool FrameOnly = fFrameRedrawQueued && !fPaintRequested;
  fFrameRedrawQueued = false;
  fPaintRequested = false;
  if (fOpenGLContext != nullptr) {
    updateOpenGLContext(false);
    OVOpenGLContextPaintFrame(fOpenGLContext, Cairo);
  }
  // A redraw queued only to show a handed-over frame: the frame is the whole
  // picture, and asking the program would render it a second time (and a
  // program that draws through the context on every paint would flush,
  // hand over and queue the next redraw for ever).
  if (FrameOnly && fOpenGLContext != nullptr) return;
  const OVOpenGLPaintScope Scope(fView, Cairo);
  cairo_t* Outer = fDrawContext;
  fDrawContext = Cairo;
  sendEvent(evControlPaint);
  fDrawContext = Outer;
}

void OVControl::updateOpenGLContext(bool Force) {
  if (fOpenGLContext == nullptr) return;
  GtkWidget* Top = gtk_widget_get_toplevel(fView);
  const bool OnScreen = gtk_widget_get_mapped(fView) && Top != nullptr && gtk_widget_is_toplevel(Top) &&
                        gtk_widget_get_mapped(Top);
  if (!OnScreen) {
    if (OVOpenGLContextGetView(fOpenGLContext) == fView) OVOpenGLContextSetView(fOpenGLContext, nullptr, 0, 0);
    return;
  }
  if (OVOpenGLContextGetView(fOpenGLContext) == fView && !Force) return;
  // The frame's size, not the allocation: GTK allocates at least 1 x 1, and
  // a frame set by the program is allocated only at the next layout.
  const int Scale = gtk_widget_get_scale_factor(fView);
  const CGRect Frame = bounds();
  OVOpenGLContextSetView(fOpenGLContext, fView, static_cast<int>(std::lround(Frame.size.width)) * Scale,
                         static_cast<int>(std::lround(Frame.size.height)) * Scale);
}

void OVControl::setOpenGLContext(OVHandle Context) {
  if (Context == fOpenGLContext) {
    updateOpenGLContext(true);
    return;
  }
  // The control keeps the context's memory (not its life: the program
  // disposes of it), so that a context disposed while attached is never a
  // dangling pointer here.
  if (Context != nullptr) Context->retain();
  if (OVHandle Previous = fOpenGLContext) {
    if (OVOpenGLContextGetView(Previous) == fView) OVOpenGLContextSetView(Previous, nullptr, 0, 0);
    fOpenGLContext = nullptr;
    Previous->release();
  }
  fOpenGLContext = Context;
  if (Context != nullptr) connectOpenGLSignals();
  updateOpenGLContext(true);
}

extern "C" void OVControlUpdateOpenGLContext(OVHandle Control) {
  if (OVControl* Self = OVControl::cast(Control)) Self->updateOpenGLContext(true);
}
