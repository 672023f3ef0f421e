#include "Cocoa/OVControlProps.h"

#include "platform/corefoundation/CFArray.h"

// Tab views: the selected page, the page titles and where the tabs are.

namespace {

GtkNotebook* TabPropsNotebook(OVControl& Control) { return GTK_NOTEBOOK(Control.view()); }

// The page's area relative to the tab view (zero without a page).
void TabPropsGetPageRect(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkNotebook* Notebook = TabPropsNotebook(Control);
  const int Page = gtk_notebook_get_current_page(Notebook);
  GtkWidget* Current = Page >= 0 ? gtk_notebook_get_nth_page(Notebook, Page) : nullptr;
  Writer.writeRect(OVPropRectIn(Current, Control.view()));
}

void TabPropsGetIndex(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(gtk_notebook_get_current_page(TabPropsNotebook(Control)));
}

// Selecting a page is the one program write that raises its events.
void TabPropsSetIndex(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (!OVPropReadInt32(Reader, Value)) return;
  GtkNotebook* Notebook = TabPropsNotebook(Control);
  if (Value >= 0 && Value < gtk_notebook_get_n_pages(Notebook)) gtk_notebook_set_current_page(Notebook, Value);
}

void TabPropsGetTitles(OVControl& Control, int32_t, const PropWriter& Writer) {
  CFArrayHolder Titles(CFArrayCreateMutable());
  GtkNotebook* Notebook = TabPropsNotebook(Control);
  const int Count = gtk_notebook_get_n_pages(Notebook);
  for (int I = 0; I < Count; ++I) {
    const char* Label = gtk_notebook_get_tab_label_text(Notebook, gtk_notebook_get_nth_page(Notebook, I));
    const std::string Text = Label != nullptr ? Label : "";
    CFStringHolder Title(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
    if (!Title) Title.reset(CFStringCreateWithBytes("", 0, kCFStringEncodingUTF8));
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(Titles.get()), Title.get());
  }
  Writer.writeObject(Titles.get());
}

// What the tab view shows, set by the program or by its interface file.
void TabPropsGetType(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkNotebook* Notebook = TabPropsNotebook(Control);
  if (!gtk_notebook_get_show_tabs(Notebook) && !gtk_notebook_get_show_border(Notebook)) {
    Writer.writeInteger(OVTabTypeNoTabsNoBorder);
    return;
  }
  if (!gtk_notebook_get_show_tabs(Notebook)) {
    Writer.writeInteger(Control.values().TabType);
    return;
  }
  switch (gtk_notebook_get_tab_pos(Notebook)) {
    case GTK_POS_LEFT:
      Writer.writeInteger(OVTabTypeLeft);
      break;
    case GTK_POS_BOTTOM:
      Writer.writeInteger(OVTabTypeBottom);
      break;
    case GTK_POS_RIGHT:
      Writer.writeInteger(OVTabTypeRight);
      break;
    default:
      Writer.writeInteger(OVTabTypeTop);
      break;
  }
}

// 0 top, 1 left, 2 bottom, 3 right; the others show no tabs, and the
// borderless type no frame either.
void TabPropsSetType(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (!OVPropReadInt32(Reader, Value)) return;
  Control.values().TabType = Value;
  static const GtkPositionType Sides[] = {GTK_POS_TOP, GTK_POS_LEFT, GTK_POS_BOTTOM, GTK_POS_RIGHT};
  GtkNotebook* Notebook = TabPropsNotebook(Control);
  gtk_notebook_set_show_tabs(Notebook, Value >= OVTabTypeTop && Value <= OVTabTypeRight);
  gtk_notebook_set_show_border(Notebook, Value != OVTabTypeNoTabsNoBorder);
  if (Value >= OVTabTypeTop && Value <= OVTabTypeRight) gtk_notebook_set_tab_pos(Notebook, Sides[Value]);
}

// A scrolling strip asks only for the tabs it shows: the strip is measured
// without scrolling for a moment (the pages, frame views, ask for nothing).
// Tabs down a side take no width from the strip's row.
void TabPropsGetStripWidth(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkNotebook* Notebook = TabPropsNotebook(Control);
  const GtkPositionType Side = gtk_notebook_get_tab_pos(Notebook);
  if (!gtk_notebook_get_show_tabs(Notebook) || Side == GTK_POS_LEFT || Side == GTK_POS_RIGHT) {
    Writer.writeInteger(0);
    return;
  }
  const gboolean Scrollable = gtk_notebook_get_scrollable(Notebook);
  gtk_notebook_set_scrollable(Notebook, FALSE);
  int Minimum = 0;
  gtk_widget_get_preferred_width(Control.view(), &Minimum, nullptr);
  gtk_notebook_set_scrollable(Notebook, Scrollable);
  Writer.writeInteger(Minimum);
}

constexpr OVControlProp TabViewProps[] = {
    {prTabPageRect, TabPropsGetPageRect, nullptr},
    {prTabIndex, TabPropsGetIndex, TabPropsSetIndex},
    {prTabTitles, TabPropsGetTitles, nullptr},
    {prTabType, TabPropsGetType, TabPropsSetType},
    {prTabStripWidth, TabPropsGetStripWidth, nullptr},
};

}  // namespace

constinit const OVControlPropTable OVPropsTabView{TabViewProps, &OVPropsEveryView};
