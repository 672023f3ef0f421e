// The window classes that interface files name: CustomWindow and CustomPanel
// (a CustomWindow for tool windows).
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVWindow.h"

namespace {

// Parent has to stay the first field, because GObject, GTK and the casts in this file reach the
// same memory through a GtkWindow pointer. The style word and the four limits hold -1 until set.
struct TCustomWindow {
  GtkWindow Parent;
  GtkWidget* ActiveView;  // weak
  gboolean Suspended;
  gint64 StyleWord;
  gint MinWidth, MinHeight, MaxWidth, MaxHeight;
};

struct TCustomWindowClass {
  GtkWindowClass Parent;
};

// A CustomPanel is a CustomWindow in all but its type.
using CustomWindow = TCustomWindow;
using CustomWindowClass = TCustomWindowClass;
using CustomPanel = TCustomWindow;
using CustomPanelClass = TCustomWindowClass;
// Also defines custom_window_parent_class, through which the overrides below chain up to
// GtkWindow. The panel names the window type as its parent and so inherits those overrides and the
// properties.
G_DEFINE_TYPE(CustomWindow, custom_window, GTK_TYPE_WINDOW)
G_DEFINE_TYPE(CustomPanel, custom_panel, custom_window_get_type())

GtkWindowClass* CustomWindowParentClass() { return static_cast<GtkWindowClass*>(custom_window_parent_class); }

enum { CustomPropStyleWord = 1, CustomPropMinWidth, CustomPropMinHeight, CustomPropMaxWidth, CustomPropMaxHeight };

// A panel passes this check too, as its type derives from the window type. Null and windows of
// other classes give null.
TCustomWindow* CustomWindowOf(GtkWindow* Window) {
  return Window != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(Window, OVCustomWindowGetType())
             ? reinterpret_cast<TCustomWindow*>(Window)
             : nullptr;
}

// GObject clears ActiveView when the view is finalized. The old registration has to go before the
// field is overwritten, because it is bound to the old object and this field's address; left in
// place, the old view's end would blank the pointer to its successor.
void CustomWindowSetActive(TCustomWindow* Self, GtkWidget* View) {
  if (Self->ActiveView != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(Self->ActiveView), reinterpret_cast<gpointer*>(&Self->ActiveView));
  Self->ActiveView = View;
  if (View != nullptr) g_object_add_weak_pointer(G_OBJECT(View), reinterpret_cast<gpointer*>(&Self->ActiveView));
}

// Focus tracking: while suspended only the window itself (no focus) may take
// the focus; after a change, the first view up from the focus that has a
// control handle is the active view, and a new one raises 1004.
void CustomSetFocus(GtkWindow* Window, GtkWidget* Focus) {
  TCustomWindow* Self = reinterpret_cast<TCustomWindow*>(Window);
  if (Self->Suspended && Focus != nullptr) return;
  CustomWindowParentClass()->set_focus(Window, Focus);
  GtkWidget* View = nullptr;
  for (GtkWidget* W = gtk_window_get_focus(Window); W != nullptr; W = gtk_widget_get_parent(W))
    if (OVAppGetWrapperForView(W) != nullptr) {
      View = W;
      break;
    }
  if (View == Self->ActiveView) return;
  // Stored before the handle is told, so a handler that calls OVCustomWindowGetActiveView gets the
  // new view. View is null when nothing from the focus upward has a control handle.
  CustomWindowSetActive(Self, View);
  if (auto* Handle = dynamic_cast<OVWindow*>(OVAppGetWindowDelegate(Window))) Handle->windowDidActivateView();
}

// The window's layout, within which frame views allocate what is placed
// meanwhile themselves.
void CustomSizeAllocate(GtkWidget* Widget, GtkAllocation* Allocation) {
  // Lives until the function returns, so it covers the whole size_allocate call below.
  const OVFrameViewLayoutScope Layout;
  GTK_WIDGET_CLASS(custom_window_parent_class)->size_allocate(Widget, Allocation);
}

void CustomFinalize(GObject* Object) {
  // Removes the weak pointer while the instance memory still exists. Otherwise a view that
  // outlives the window would cause a null to be written into freed memory.
  CustomWindowSetActive(reinterpret_cast<TCustomWindow*>(Object), nullptr);
  G_OBJECT_CLASS(custom_window_parent_class)->finalize(Object);
}

void CustomSetProperty(GObject* Object, guint Id, const GValue* Value, GParamSpec* Spec) {
  TCustomWindow* Self = reinterpret_cast<TCustomWindow*>(Object);
  switch (Id) {
    case CustomPropStyleWord:
      Self->StyleWord = g_value_get_int64(Value);
      break;
    case CustomPropMinWidth:
      Self->MinWidth = g_value_get_int(Value);
      break;
    case CustomPropMinHeight:
      Self->MinHeight = g_value_get_int(Value);
      break;
    case CustomPropMaxWidth:
      Self->MaxWidth = g_value_get_int(Value);
      break;
    case CustomPropMaxHeight:
      Self->MaxHeight = g_value_get_int(Value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void CustomGetProperty(GObject* Object, guint Id, GValue* Value, GParamSpec* Spec) {
  TCustomWindow* Self = reinterpret_cast<TCustomWindow*>(Object);
  switch (Id) {
    case CustomPropStyleWord:
      g_value_set_int64(Value, Self->StyleWord);
      break;
    case CustomPropMinWidth:
      g_value_set_int(Value, Self->MinWidth);
      break;
    case CustomPropMinHeight:
      g_value_set_int(Value, Self->MinHeight);
      break;
    case CustomPropMaxWidth:
      g_value_set_int(Value, Self->MaxWidth);
      break;
    case CustomPropMaxHeight:
      g_value_set_int(Value, Self->MaxHeight);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void custom_window_class_init(CustomWindowClass* Class) {
  GObjectClass* Object = G_OBJECT_CLASS(Class);
  Object->set_property = CustomSetProperty;
  Object->get_property = CustomGetProperty;
  Object->finalize = CustomFinalize;
  GTK_WINDOW_CLASS(Class)->set_focus = CustomSetFocus;
  GTK_WIDGET_CLASS(Class)->size_allocate = CustomSizeAllocate;
  const auto Flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  // The range starts at -1 so that the unset mark is a legal value. GObject does not write the
  // default to new instances, as the flags lack G_PARAM_CONSTRUCT; custom_window_init does that.
  g_object_class_install_property(
      Object, CustomPropStyleWord,
      g_param_spec_int64("style-word", "Style word", "The window's style bits", -1, G_MAXINT64, -1, Flags));
  g_object_class_install_property(Object, CustomPropMinWidth,
                                  g_param_spec_int("min-width", "Minimum width", "", -1, G_MAXINT, -1, Flags));
  g_object_class_install_property(Object, CustomPropMinHeight,
                                  g_param_spec_int("min-height", "Minimum height", "", -1, G_MAXINT, -1, Flags));
  g_object_class_install_property(Object, CustomPropMaxWidth,
                                  g_param_spec_int("max-width", "Maximum width", "", -1, G_MAXINT, -1, Flags));
  g_object_class_install_property(Object, CustomPropMaxHeight,
                                  g_param_spec_int("max-height", "Maximum height", "", -1, G_MAXINT, -1, Flags));
}

void custom_window_init(CustomWindow* Self) {
  Self->ActiveView = nullptr;
  Self->Suspended = FALSE;
  // GObject hands over zeroed memory, and a 0 would read as a real style word or limit, so the
  // unset mark is written out.
  Self->StyleWord = -1;
  Self->MinWidth = Self->MinHeight = Self->MaxWidth = Self->MaxHeight = -1;
}

void custom_panel_init(CustomPanel*) {}

void custom_panel_class_init(CustomPanelClass*) {}

}  // namespace

GType OVCustomWindowGetType() { return custom_window_get_type(); }

GType OVCustomPanelGetType() { return custom_panel_get_type(); }

// Calls the getters for their side effect: a GType is registered on the first call, and a lookup
// by class name finds nothing before that.
void OVWindowRegisterTypes() {
  OVCustomWindowGetType();
  OVCustomPanelGetType();
  OVFrameViewGetType();
}

void OVCustomWindowSetFocusSuspended(GtkWindow* Window, bool Suspended) {
  if (TCustomWindow* Self = CustomWindowOf(Window)) Self->Suspended = Suspended;
}

// The result is borrowed: the window holds no reference to the view, so a caller that keeps it
// needs its own.
GtkWidget* OVCustomWindowGetActiveView(GtkWindow* Window) {
  TCustomWindow* Self = CustomWindowOf(Window);
  return Self != nullptr ? Self->ActiveView : nullptr;
}

int64_t OVCustomWindowGetStyleWord(GtkWindow* Window) {
  TCustomWindow* Self = CustomWindowOf(Window);
  return Self != nullptr ? Self->StyleWord : -1;
}

// The four pointers are written without a check, so none may be null. -1 stands for a limit never
// set and for a window of another class.
void OVCustomWindowGetSizeLimits(GtkWindow* Window, int* MinWidth, int* MinHeight, int* MaxWidth, int* MaxHeight) {
  TCustomWindow* Self = CustomWindowOf(Window);
  *MinWidth = Self != nullptr ? Self->MinWidth : -1;
  *MinHeight = Self != nullptr ? Self->MinHeight : -1;
  *MaxWidth = Self != nullptr ? Self->MaxWidth : -1;
  *MaxHeight = Self != nullptr ? Self->MaxHeight : -1;
}
