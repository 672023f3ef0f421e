#pragma once
// A top-level control over a framework window for GUI tests of controls:
// its view is the window's content view and the window's events come to it,
// as with forms, without the form's own behaviour (activation, closing,
// menus) in the way.

#include <cstdint>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

class TGuiWindowControl : public TWinControl {
public:
  // A Width x Height window at (60, 60).
  TGuiWindowControl(int32_t Width, int32_t Height) : TWinControl(nullptr), FWidth(Width), FHeight(Height) {
    SetBounds(0, 0, Width, Height);
  }
  ~TGuiWindowControl() override {
    OVHandle Window = GetWindowHandle();
    AttachWindow(nullptr);
    while (GetControlCount() > 0) delete GetControl(GetControlCount() - 1);
    DestroyHandle();
    OVObjectDispose(Window);
  }
  GtkWidget* Toplevel() const { return GTK_WIDGET(OVWindowGetGtkWindow(GetWindowHandle())); }
  // Shows the window, active (a first click into an inactive window would
  // only activate it).
  void ShowActive() {
    HandleNeeded();
    ObjectSetBoolProp(GetWindowHandle(), prWindowVisible, true);
    GtkWidget* W = Toplevel();
    WaitForFramedWindow(W);
    PresentWindow(GTK_WINDOW(W));
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(W)) != FALSE; }));
    PumpUntilIdle();
  }

protected:
  OVHandle CreateNativeView(const CGRect&) override {
    OVHandle Window = OVWindowCreate(15, CGRect{{60, 60}, {double(FWidth), double(FHeight)}});
    AttachWindow(Window);
    return OVControlCreateFromWindowRoot(Window);
  }
  // The content view's place is the window's.
  void UpdateView() override {}

private:
  int32_t FWidth;
  int32_t FHeight;
};
