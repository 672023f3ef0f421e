#pragma once
// The application's menu bar as a window test sees it: waiting until it
// carries a form's menu, and the titles of its visible menus.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "platform/vcl/Menus.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// The bar takes the main form's menu when the application idles (after a
// loop pass that dispatched an event): pointer motions keep the loop busy
// until it has.
inline bool WaitForMenuBarMenu(TMainMenu* Menu) {
  const guint Nudge = g_timeout_add(
      25,
      [](gpointer) -> gboolean {
        PutMotionEvent(gdk_get_default_root_window(), 1, 1);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  PutMotionEvent(gdk_get_default_root_window(), 1, 1);
  const bool Shown = PumpUntil([&] { return GetMenuBarMenu() == Menu; });
  g_source_remove(Nudge);
  return Shown;
}

inline std::vector<std::string> MenuBarTitles() {
  std::vector<std::string> Titles;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(OVAppGetMainMenuBar()));
  for (GList* L = Children; L != nullptr; L = L->next)
    if (gtk_widget_get_visible(GTK_WIDGET(L->data))) Titles.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(L->data)));
  g_list_free(Children);
  return Titles;
}
