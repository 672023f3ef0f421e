#include "Cocoa/OVToolTips.h"

#include <gtest/gtest.h>

#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/XTestSupport.h"

// A view's tool tip shows in a window of its own near the pointer, over the
// view; a quick click where the tip lies reaches the view below it, through
// the server's own pointer (XTest), as a user's does.

namespace {

_XDisplay* ToolTipsXDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The shown tool-tip window, or nullptr.
GtkWidget* ShownToolTip() {
  GList* Windows = gtk_window_list_toplevels();
  GtkWidget* Found = nullptr;
  for (GList* W = Windows; W != nullptr && Found == nullptr; W = W->next)
    if (OVIsToolTipWindow(GTK_WIDGET(W->data)) && gtk_widget_get_mapped(GTK_WIDGET(W->data)))
      Found = GTK_WIDGET(W->data);
  g_list_free(Windows);
  return Found;
}

// Widget's allocation in root coordinates.
GdkRectangle RootFrame(GtkWidget* Widget) {
  GtkWidget* Top = gtk_widget_get_toplevel(Widget);
  GdkRectangle R{0, 0, gtk_widget_get_allocated_width(Widget), gtk_widget_get_allocated_height(Widget)};
  gtk_widget_translate_coordinates(Widget, Top, 0, 0, &R.x, &R.y);
  int X = 0, Y = 0;
  gdk_window_get_origin(gtk_widget_get_window(Top), &X, &Y);
  R.x += X;
  R.y += Y;
  return R;
}

bool Inside(const GdkRectangle& R, int X, int Y) { return X >= R.x && X < R.x + R.width && Y >= R.y && Y < R.y + R.height; }

TEST(OVToolTipsGuiTest, AClickWhereATipCoversAViewReachesTheView) {
  OVToolTipsInstall();
  GtkWidget* Window = ShowTestWindow(320, 320);
  GtkWidget* Button = gtk_button_new_with_label("Under the tip");
  gtk_widget_set_tooltip_text(Button, "A tip long enough to cover part of the button");
  gtk_container_add(GTK_CONTAINER(Window), Button);
  gtk_widget_show(Button);
  WaitForFramedWindow(Window);
  // Active, so that the window manager does not hold the click for the
  // focus first (a click on an inactive window comes through its grab).
  PresentWindow(GTK_WINDOW(Window));
  int Clicks = 0;
  g_signal_connect(Button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer Count) { ++*static_cast<int*>(Count); }),
                   &Clicks);

  // The pointer rests on the button's middle until the tip shows.
  const GdkRectangle ButtonFrame = RootFrame(Button);
  const int MidX = ButtonFrame.x + ButtonFrame.width / 2, MidY = ButtonFrame.y + ButtonFrame.height / 2;
  XTestFakeMotionEvent(ToolTipsXDisplay(), -1, MidX - 3, MidY, 0);
  XTestFakeMotionEvent(ToolTipsXDisplay(), -1, MidX, MidY, 0);
  XFlush(ToolTipsXDisplay());
  ASSERT_TRUE(PumpUntil([] { return ShownToolTip() != nullptr; })) << "the tip never showed";
  PumpUntilIdle();
  GtkWidget* Tip = ShownToolTip();
  ASSERT_NE(Tip, nullptr);
  const GdkRectangle TipFrame = RootFrame(Tip);
  const int X = TipFrame.x + TipFrame.width / 2, Y = TipFrame.y + TipFrame.height / 2;
  ASSERT_TRUE(Inside(ButtonFrame, X, Y)) << "the tip lies off the button: the click would test nothing";

  // Moved onto the tip and clicked at once, before the program could hide
  // it: the server delivers the click to the window under the pointer.
  XTestFakeMotionEvent(ToolTipsXDisplay(), -1, X, Y, 0);
  XTestFakeButtonEvent(ToolTipsXDisplay(), 1, 1, 0);
  XTestFakeButtonEvent(ToolTipsXDisplay(), 1, 0, 0);
  XFlush(ToolTipsXDisplay());
  EXPECT_TRUE(PumpUntil([&] { return Clicks == 1; })) << "the click went to the tip at " << X << "," << Y;
  EXPECT_TRUE(PumpUntil([] { return ShownToolTip() == nullptr; })) << "the press leaves the tip shown";
  PumpUntilIdle();
  EXPECT_EQ(Clicks, 1);
  gtk_widget_destroy(Window);
  PumpUntilIdle();
}

}  // namespace
