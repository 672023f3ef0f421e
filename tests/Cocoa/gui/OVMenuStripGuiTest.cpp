#include "Cocoa/OVMenuStrip.h"

#include <gtest/gtest.h>

#include <memory>

#include "Cocoa/OVScreen.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Two menu strips under the window manager, as a program and a render
// server started beside it show them: the second stacks under the first,
// and climbs to the top when the first goes.

namespace {

// The top of the first monitor's work area as the window manager gives it.
int StripGuiWorkAreaTop() {
  GdkRectangle Area;
  gdk_monitor_get_workarea(OVGetMonitors().at(0).Monitor, &Area);
  return Area.y;
}

GtkWidget* StripGuiBar(const char* Label) {
  GtkWidget* Bar = gtk_menu_bar_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(Bar), gtk_menu_item_new_with_label(Label));
  gtk_widget_show_all(Bar);
  return Bar;
}

// The strip's top in root coordinates; -1 while it is not mapped.
int StripGuiTop(const OVMenuStrip& Strip) {
  GtkWidget* Window = GTK_WIDGET(Strip.window());
  if (!gtk_widget_get_mapped(Window)) return -1;
  int X = 0, Y = 0;
  gdk_window_get_origin(gtk_widget_get_window(Window), &X, &Y);
  return Y;
}

int StripGuiHeight(const OVMenuStrip& Strip) { return gtk_widget_get_allocated_height(GTK_WIDGET(Strip.window())); }

TEST(OVMenuStripGuiTest, TheSecondStripStacksUnderTheFirstAndClimbsWhenItGoes) {
  const int MonitorTop = static_cast<int>(OVGetMonitors().at(0).Bounds.origin.y);
  ASSERT_EQ(StripGuiWorkAreaTop(), MonitorTop) << "a dock at the top before the test";
  auto First = std::make_unique<OVMenuStrip>(StripGuiBar("First"));
  First->setVisible(true);
  ASSERT_TRUE(PumpUntil([&] { return StripGuiTop(*First) == MonitorTop && StripGuiWorkAreaTop() > MonitorTop; }))
      << "the first strip at " << StripGuiTop(*First) << ", the work area at " << StripGuiWorkAreaTop();
  PumpUntilIdle();
  const int FirstHeight = StripGuiHeight(*First);
  ASSERT_EQ(StripGuiWorkAreaTop(), MonitorTop + FirstHeight);

  OVMenuStrip Second(StripGuiBar("Second"));
  Second.setVisible(true);
  ASSERT_TRUE(PumpUntil([&] {
    return StripGuiTop(Second) >= 0 && StripGuiWorkAreaTop() == MonitorTop + FirstHeight + StripGuiHeight(Second);
  })) << "the second strip at " << StripGuiTop(Second) << ", the work area at " << StripGuiWorkAreaTop();
  EXPECT_EQ(StripGuiTop(Second), MonitorTop + FirstHeight);

  // The first goes (its process quit): the second takes the top, and the
  // work area gives the first's height back.
  First.reset();
  EXPECT_TRUE(PumpUntil([&] {
    return StripGuiTop(Second) == MonitorTop && StripGuiWorkAreaTop() == MonitorTop + StripGuiHeight(Second);
  })) << "the second strip stays at " << StripGuiTop(Second) << ", the work area at " << StripGuiWorkAreaTop();

  // Leave the work area whole for the tests after this one.
  Second.setVisible(false);
  EXPECT_TRUE(PumpUntil([&] { return StripGuiWorkAreaTop() == MonitorTop; }));
  PumpUntilIdle();
}

}  // namespace
