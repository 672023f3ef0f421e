// Placeholder over GtkFixed until the exact-frame container lands.
#include "Cocoa/OVFrameView.h"

namespace {

struct TFrameView {
  GtkFixed Parent;
};

struct TFrameViewClass {
  GtkFixedClass Parent;
};

GType FrameViewType = 0;

}  // namespace

CGRect OVAutoresizeFrame(CGRect Frame, uint32_t, CGSize, CGSize) { return Frame; }

GType OVFrameViewGetType() {
  if (FrameViewType == 0) {
    const GTypeInfo Info = {sizeof(TFrameViewClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                            sizeof(TFrameView),      0,       nullptr, nullptr};
    FrameViewType = g_type_register_static(GTK_TYPE_FIXED, "OVFrameView", &Info, GTypeFlags(0));
  }
  return FrameViewType;
}

GtkWidget* OVFrameViewNew() { return GTK_WIDGET(g_object_new(OVFrameViewGetType(), nullptr)); }

bool OVIsFrameView(GtkWidget* Widget) { return Widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(Widget, OVFrameViewGetType()); }

void OVFrameViewPut(GtkWidget* View, GtkWidget* Child, CGRect Frame, GtkWidget*) {
  gtk_widget_set_size_request(Child, static_cast<int>(Frame.size.width), static_cast<int>(Frame.size.height));
  gtk_fixed_put(GTK_FIXED(View), Child, static_cast<int>(Frame.origin.x), static_cast<int>(Frame.origin.y));
}

CGRect OVFrameViewGetChildFrame(GtkWidget* View, GtkWidget* Child) {
  int X = 0, Y = 0, W = 0, H = 0;
  gtk_container_child_get(GTK_CONTAINER(View), Child, "x", &X, "y", &Y, nullptr);
  gtk_widget_get_size_request(Child, &W, &H);
  return CGRect{{double(X), double(Y)}, {double(W), double(H)}};
}

void OVFrameViewSetChildFrame(GtkWidget* View, GtkWidget* Child, CGRect Frame) {
  gtk_widget_set_size_request(Child, static_cast<int>(Frame.size.width), static_cast<int>(Frame.size.height));
  gtk_fixed_move(GTK_FIXED(View), Child, static_cast<int>(Frame.origin.x), static_cast<int>(Frame.origin.y));
}

uint32_t OVFrameViewGetChildMask(GtkWidget*, GtkWidget*) { return 0; }
void OVFrameViewSetChildMask(GtkWidget*, GtkWidget*, uint32_t) {}
void OVFrameViewRestack(GtkWidget*, GtkWidget*, bool) {}
