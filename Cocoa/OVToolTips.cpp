#include "Cocoa/OVToolTips.h"

#include "Cocoa/OVEventLoop.h"

namespace {

constexpr const char* ToolTipsPassKey = "OVToolTipPassesInput";

// The empty input shape goes on the window each time it is mapped: GTK
// gives a window it realizes the input shape it keeps for the widget (none
// for a tool tip) after the realize handlers ran.
void ToolTipsOnMap(GtkWidget* Widget, gpointer) {
  if (GdkWindow* Window = gtk_widget_get_window(Widget)) {
    cairo_region_t* Nothing = cairo_region_create();
    gdk_window_input_shape_combine_region(Window, Nothing, 0, 0);
    cairo_region_destroy(Nothing);
  }
}

gboolean ToolTipsOnRealize(GSignalInvocationHint*, guint, const GValue* Values, gpointer) {
  GtkWidget* Widget = GTK_WIDGET(g_value_get_object(&Values[0]));
  if (OVIsToolTipWindow(Widget) && g_object_get_data(G_OBJECT(Widget), ToolTipsPassKey) == nullptr) {
    g_object_set_data(G_OBJECT(Widget), ToolTipsPassKey, Widget);
    g_signal_connect_after(Widget, "map", G_CALLBACK(&ToolTipsOnMap), nullptr);
  }
  return TRUE;  // stay installed
}

}  // namespace

bool OVIsToolTipWindow(GtkWidget* Widget) {
  return Widget != nullptr && GTK_IS_WINDOW(Widget) &&
         gtk_window_get_type_hint(GTK_WINDOW(Widget)) == GDK_WINDOW_TYPE_HINT_TOOLTIP;
}

void OVToolTipsInstall() {
  static bool Installed = false;
  if (Installed || !OVHasDisplay()) return;
  Installed = true;
  // The class must exist before its signal can be looked up.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, &ToolTipsOnRealize, nullptr, nullptr);
}
