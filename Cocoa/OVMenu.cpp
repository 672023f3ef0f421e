/*
 * Backs the program's menu and item handles with GTK widgets and lets the OVMenuMerge functions
 * rearrange those widgets through one shared operations object, MenuOps. A handle holds a
 * reference to its widget, and the widget carries a plain pointer back to the handle as object
 * data, so either can be found from the other until dispose cuts the link. Hooks on GTK's show and
 * hide signals validate a framework menu's items when it appears and keep tracking raised while it
 * is up. Key presses are matched against the main bar's key equivalents first and its mnemonics
 * second. A chosen program item ends in OVMenuItem::receiveAction, whether it came from the mouse
 * or a key.
 */
#include "Cocoa/OVMenu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVKeys.h"
#include "Cocoa/OVMenuActions.h"
#include "Cocoa/OVScreen.h"
#include "Cocoa/OVWindow.h"

namespace {

// Object data on a shell, holding the OVMenu that manages it. The pointer carries no reference, so
// manage() must clear it before the handle goes.
const char* const MenuHandleKey = "OVMenuHandle";
// Object data on an item's widget, holding its OVMenuItem. It carries no reference either; dispose
// clears it.
const char* const MenuItemHandleKey = "OVMenuItemHandle";
// Marks a shell that was made for a handle or for merging. Only a marked shell is destroyed by
// releaseShell; a window's menu or the main bar just loses a reference.
const char* const MenuOwnShellKey = "OVMenuOwnShell";
// Present while this menu has tracking raised. The value's destroy function lowers it, so removing
// the mark and finalizing the menu both do the job.
const char* const MenuTrackingKey = "OVMenuTracking";
const char* const MenuUncheckedClass = "ov-unchecked";

// --- the program's item class: a check item that never toggles itself ---------

struct TProgramMenuItem {
  // The parent instance must come first: GObject casts the same address to GtkCheckMenuItem and
  // its base types.
  GtkCheckMenuItem Parent;
};
struct TProgramMenuItemClass {
  GtkCheckMenuItemClass Parent;
};

using OVProgramMenuItem = TProgramMenuItem;
using OVProgramMenuItemClass = TProgramMenuItemClass;
G_DEFINE_TYPE(OVProgramMenuItem, ov_program_menu_item, GTK_TYPE_CHECK_MENU_ITEM)

const char* const MenuSettingStateKey = "OVMenuSettingState";
// The lower-case character that Alt opens a bar item with. When it is absent or 0, the first
// letter of the title stands in for the underline.
const char* const MenuMnemonicKey = "OVMenuMnemonic";

// Receives both a user's choice and the activation that gtk_check_menu_item_set_active makes when
// the state changes. The mark that setChecked puts on the widget tells the two apart.
void ProgramMenuItemActivate(GtkMenuItem* Widget) {
  // GtkCheckMenuItem toggles its state by activating itself: only the
  // program's own setting may do that, choosing the item never does.
  if (g_object_get_data(G_OBJECT(Widget), MenuSettingStateKey) != nullptr) {
    GTK_MENU_ITEM_CLASS(ov_program_menu_item_parent_class)->activate(Widget);
    return;
  }
  if (OVMenuItem* Item = OVMenuItem::fromWidget(GTK_WIDGET(Widget))) Item->receiveAction();
}

void ov_program_menu_item_init(OVProgramMenuItem*) {}

// Replaces the class's activate slot. GtkCheckMenuItem's own version stays reachable through the
// parent class pointer, which the program's state changes still need.
void ov_program_menu_item_class_init(OVProgramMenuItemClass* Class) {
  GTK_MENU_ITEM_CLASS(Class)->activate = ProgramMenuItemActivate;
}

// An unchecked item shows nothing where its box or radio would be. Its own
// mark only: a submenu's window takes its style from the item it hangs on,
// so the items of a submenu are that item's descendants too.
void MenuInstallStyle() {
  // Installed once per process. Without a display the flag stays false, so a later call can still
  // do the work.
  static bool Installed = false;
  if (Installed || !OVHasDisplay()) return;
  Installed = true;
  GtkCssProvider* Provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(Provider,
                                  "menuitem.ov-unchecked > check, menuitem.ov-unchecked > radio { border-color: transparent; "
                                  "background: none; box-shadow: none; -gtk-icon-source: none; -gtk-icon-shadow: none; "
                                  "color: transparent; }",
                                  -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(Provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps its own reference to the provider, so only the local one goes here.
  g_object_unref(Provider);
}

// --- GTK under the merging rules --------------------------------------------------

class TGtkMenuOps final : public OVMenuShellOps {
public:
  static GtkWidget* W(void* P) { return static_cast<GtkWidget*>(P); }
  // Returns a snapshot, so callers can take items out or put them in while they walk it. The
  // pointers carry no references.
  static std::vector<GtkWidget*> children(void* Shell) {
    std::vector<GtkWidget*> Result;
    GList* List = gtk_container_get_children(GTK_CONTAINER(Shell));
    for (GList* L = List; L != nullptr; L = L->next) Result.push_back(GTK_WIDGET(L->data));
    g_list_free(List);
    return Result;
  }
  int32_t count(void* Shell) override { return static_cast<int32_t>(children(Shell).size()); }
  void* itemAt(void* Shell, int32_t Index) override { return children(Shell).at(static_cast<size_t>(Index)); }
  // Leaves the caller with a reference to the item. Removal drops the shell's own, which may be
  // the last one, so the extra reference must be taken first. insert() consumes it.
  void takeOut(void* Shell, int32_t Index) override {
    GtkWidget* Item = children(Shell).at(static_cast<size_t>(Index));
    g_object_ref(Item);
    gtk_container_remove(GTK_CONTAINER(Shell), Item);
  }
  // Expects an item that comes with a reference, as takeOut leaves it. The shell takes its own on
  // insertion, and the carried one is dropped after that, so the item never reaches zero in
  // between.
  void insert(void* Shell, void* Item, int32_t Index) override {
    gtk_menu_shell_insert(GTK_MENU_SHELL(Shell), W(Item), Index);
    g_object_unref(Item);
  }
  void hold(void* Object) override { g_object_ref(Object); }
  void drop(void* Object) override { g_object_unref(Object); }
  int32_t tag(void* Item) override {
    if (OVMenuItem* Program = OVMenuItem::fromWidget(W(Item))) return Program->tag();
    return OVNibMenuItemGetTag(W(Item));
  }
  bool isAlternate(void*) override { return false; }
  OVMenuItemState* programItem(void* Item) override { return OVMenuItem::fromWidget(W(Item)); }
  void* subShell(void* Item) override {
    return GTK_IS_MENU_ITEM(Item) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(Item)) : nullptr;
  }
  // A separator takes no submenu, and only a GtkMenu can hang on an item, so a menu bar is refused
  // without effect. A null Shell detaches the present submenu.
  void setSubShell(void* Item, void* Shell) override {
    if (!GTK_IS_MENU_ITEM(Item) || GTK_IS_SEPARATOR_MENU_ITEM(Item)) return;
    if (Shell != nullptr && !GTK_IS_MENU(Shell)) return;
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(Item), W(Shell));
  }
  // The caller gets a full reference, not a floating one, and gives it back through releaseShell.
  void* newShell() override {
    GtkWidget* Menu = gtk_menu_new();
    g_object_ref_sink(Menu);
    g_object_set_data(G_OBJECT(Menu), MenuOwnShellKey, GINT_TO_POINTER(1));
    return Menu;
  }
  void releaseShell(void* Shell) override {
    // A menu still attached to an item belongs to that item, and one already being destroyed must
    // not be destroyed again. In both cases only the reference is dropped below.
    if (g_object_get_data(G_OBJECT(Shell), MenuOwnShellKey) != nullptr && GTK_IS_MENU(Shell) &&
        gtk_menu_get_attach_widget(GTK_MENU(Shell)) == nullptr && !gtk_widget_in_destruction(W(Shell)))
      gtk_widget_destroy(W(Shell));
    g_object_unref(Shell);
  }
  // Ties a menu and a shell together in both directions. A null Shell unties the menu.
  void manage(OVMenuState& Menu, void* Shell) override {
    // The old shell's pointer is cleared only while it still names this menu. If another handle
    // has taken the shell over since, its link must survive.
    if (Menu.Shell != nullptr && OVMenu::fromShell(W(Menu.Shell)) == static_cast<OVMenu*>(&Menu))
      g_object_set_data(G_OBJECT(Menu.Shell), MenuHandleKey, nullptr);
    Menu.Shell = Shell;
    // Stored as OVMenu*, because fromShell casts the raw pointer straight back to that type, and
    // the OVMenuState part may lie at another address within the object.
    if (Shell != nullptr) g_object_set_data(G_OBJECT(Shell), MenuHandleKey, static_cast<OVMenu*>(&Menu));
  }
  void* shellOf(void* Item) override {
    GtkWidget* Parent = gtk_widget_get_parent(W(Item));
    return Parent != nullptr && GTK_IS_MENU_SHELL(Parent) ? Parent : nullptr;
  }
  OVMenuState* managerOf(void* Shell) override { return OVMenu::fromShell(W(Shell)); }
};

// Holds no state, so one instance serves every merge call.
TGtkMenuOps MenuOps;

// --- framework menus: validation and tracking while shown --------------------------

// The shell that holds the item a submenu hangs on, nullptr at the top.
GtkWidget* MenuSuperShell(GtkWidget* Shell) {
  if (!GTK_IS_MENU(Shell)) return nullptr;
  GtkWidget* Attach = gtk_menu_get_attach_widget(GTK_MENU(Shell));
  if (Attach == nullptr || !GTK_IS_MENU_ITEM(Attach)) return nullptr;
  GtkWidget* Parent = gtk_widget_get_parent(Attach);
  return Parent != nullptr && GTK_IS_MENU_SHELL(Parent) ? Parent : nullptr;
}

// Climbs from a submenu towards the top and stops at the first shell that is the main bar or has a
// handle. A submenu of a submenu in the bar thus counts, while a text field's own context menu,
// which hangs on no item, does not.
bool MenuIsFramework(GtkWidget* Shell) {
  GtkWidget* Bar = GTK_WIDGET(OVAppGetMainMenuBar());
  for (GtkWidget* S = Shell; S != nullptr; S = MenuSuperShell(S))
    if (S == Bar || OVMenu::fromShell(S) != nullptr) return true;
  return false;
}

// A menu's title: GTK shows none (the item above names it), the menu keeps it.
void MenuSetTitle(GtkWidget* Menu, const char* Title) {
  g_object_set_data_full(G_OBJECT(Menu), "OVMenuTitle", g_strdup(Title != nullptr ? Title : ""), g_free);
}

// Adapts OVTrackingEnd to the signature of a destroy function.
void MenuTrackingEnd(gpointer) { OVTrackingEnd(); }

// Runs for the show signal of every widget, so it sorts out anything but framework menus first.
// Returning TRUE keeps the hook installed; FALSE would remove it for good.
gboolean MenuShowHook(GSignalInvocationHint*, guint Count, const GValue* Values, gpointer) {
  if (Count == 0) return TRUE;
  GObject* Object = static_cast<GObject*>(g_value_get_object(&Values[0]));
  if (Object == nullptr || !GTK_IS_MENU(Object) || !MenuIsFramework(GTK_WIDGET(Object))) return TRUE;
  // Validation runs at each show, but tracking is raised only when the mark is absent. Two shows
  // followed by one hide therefore raise once and lower once.
  OVMenuValidateShell(GTK_MENU_SHELL(Object));
  if (g_object_get_data(Object, MenuTrackingKey) == nullptr) {
    OVTrackingBegin();
    // Lowered when the menu hides, or when it goes away while shown.
    g_object_set_data_full(Object, MenuTrackingKey, GINT_TO_POINTER(1), &MenuTrackingEnd);
  }
  return TRUE;
}

// Clearing the mark runs MenuTrackingEnd. A menu that never raised tracking has no mark and
// changes nothing.
gboolean MenuHideHook(GSignalInvocationHint*, guint Count, const GValue* Values, gpointer) {
  if (Count == 0) return TRUE;
  GObject* Object = static_cast<GObject*>(g_value_get_object(&Values[0]));
  if (Object != nullptr && GTK_IS_MENU(Object) && g_object_get_data(Object, MenuTrackingKey) != nullptr)
    g_object_set_data(Object, MenuTrackingKey, nullptr);
  return TRUE;
}

// Hooking the signals on GtkWidget itself also covers submenus that GTK opens on its own, with no
// call into this code.
void MenuEnsureHooks() {
  static bool Installed = false;
  if (Installed || !OVHasDisplay()) return;
  Installed = true;
  MenuInstallStyle();
  g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, &MenuShowHook, nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("hide", GTK_TYPE_WIDGET), 0, &MenuHideHook, nullptr, nullptr);
}

// Before a shell holding program items is destroyed (a window's file menu
// going with its window), the program items leave it: they belong to their
// handles.
void MenuShellDestroyed(GtkWidget* Shell, gpointer) {
  // The handlers connected to "destroy" run before the container destroys its children, so the
  // items are still there to be rescued. The handle's menu is cleared first; the loop then catches
  // program items in a shell that has no handle.
  if (OVMenu* Menu = OVMenu::fromShell(Shell)) Menu->clear();
  for (GtkWidget* Child : TGtkMenuOps::children(Shell))
    if (OVMenuItem* Item = OVMenuItem::fromWidget(Child)) OVMenuMergeRemoveItem(MenuOps, *Item);
}

// May be called as often as needed for the same shell: the search by function finds an earlier
// connection, so the handler is connected once.
void MenuWatchShell(GtkWidget* Shell) {
  if (g_signal_handler_find(Shell, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(&MenuShellDestroyed),
                            nullptr) == 0)
    g_signal_connect(Shell, "destroy", G_CALLBACK(MenuShellDestroyed), nullptr);
}

// --- the main menu seams --------------------------------------------------------------

// The character and title of each bar item as mnemonics see them.
std::vector<OVMenuBarTitle> MenuBarTitles(const std::vector<GtkWidget*>& Items, std::vector<std::string>& Labels) {
  std::vector<OVMenuBarTitle> Titles;
  Labels.clear();
  // The titles keep pointers into these strings. Without the reservation a growing vector would
  // move them and leave the earlier pointers dangling. For the same reason Labels must outlive the
  // returned titles.
  Labels.reserve(Items.size());
  for (GtkWidget* Item : Items) {
    const char* Label = gtk_menu_item_get_label(GTK_MENU_ITEM(Item));
    Labels.emplace_back(Label != nullptr ? Label : "");
    Titles.push_back({Labels.back().c_str(), GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(Item), MenuMnemonicKey))});
  }
  return Titles;
}

// Underlines in each bar item's title the letter that Alt opens it with, so
// that a user of the keyboard sees it (the strip never has the focus, so
// GTK's own display of mnemonics while Alt is held does not reach it).
void MenuShowBarMnemonics(GtkMenuShell* Bar) {
  // The items Alt can open (enabling aside, which validation changes).
  std::vector<GtkWidget*> Items;
  // Items that Alt cannot open lose any underline left from an earlier merge; the others are
  // collected in bar order.
  for (GtkWidget* Child : TGtkMenuOps::children(Bar)) {
    if (!GTK_IS_MENU_ITEM(Child)) continue;
    if (gtk_widget_get_visible(Child) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(Child)) != nullptr)
      Items.push_back(Child);
    else if (GtkWidget* Label = gtk_bin_get_child(GTK_BIN(Child)); Label != nullptr && GTK_IS_LABEL(Label))
      gtk_label_set_attributes(GTK_LABEL(Label), nullptr);
  }
  // Items, Labels and Titles run in parallel, so one index serves all three.
  std::vector<std::string> Labels;
  const std::vector<OVMenuBarTitle> Titles = MenuBarTitles(Items, Labels);
  for (size_t I = 0; I < Items.size(); ++I) {
    GtkWidget* Label = gtk_bin_get_child(GTK_BIN(Items[I]));
    if (Label == nullptr || !GTK_IS_LABEL(Label)) continue;
    const std::string& Text = Labels[I];
    gunichar Character = Titles[I].Mnemonic;
    // Without a mnemonic of its own an item uses the first letter of its title: "File" gives 'f'.
    if (Character == 0 && !Text.empty()) Character = g_unichar_tolower(g_utf8_get_char_validated(Text.c_str(), -1));
    PangoAttrList* Attributes = pango_attr_list_new();
    // Only the item that the lookup really picks for the letter is underlined. If two titles share
    // one, the other gets an empty list, so no underline promises a menu that Alt would not open.
    if (OVMenuBarMnemonicIndex(Titles.data(), Titles.size(), Character) == static_cast<int32_t>(I)) {
      for (const char* P = Text.c_str(); *P != 0; P = g_utf8_next_char(P)) {
        if (g_unichar_tolower(g_utf8_get_char(P)) != Character) continue;
        PangoAttribute* Underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        // Pango counts in bytes, not characters. In "Edit" with 't' the range is 3 to 4; a leading
        // letter of two bytes would give 0 to 2.
        Underline->start_index = static_cast<guint>(P - Text.c_str());
        Underline->end_index = static_cast<guint>(g_utf8_next_char(P) - Text.c_str());
        pango_attr_list_insert(Attributes, Underline);
        break;
      }
    }
    // Set even when the list is empty, since that clears an old underline. The label keeps its own
    // reference to the list.
    gtk_label_set_attributes(GTK_LABEL(Label), Attributes);
    pango_attr_list_unref(Attributes);
  }
}

void MenuMainMerger(GtkMenuShell* Bar, OVHandle Handle, bool Merge) {
  MenuEnsureHooks();
  // The cast gives nullptr for a null handle and for one that is no menu, and both are ignored.
  auto* Menu = dynamic_cast<OVMenu*>(Handle);
  if (Menu == nullptr || Menu->shell() == nullptr || Bar == nullptr) return;
  if (Merge) {
    Menu->merge(Bar);
    // The bar is always shown: its items are validated now.
    for (GtkWidget* Child : TGtkMenuOps::children(Bar)) OVMenuValidateItem(Child);
    MenuShowBarMnemonics(Bar);
  } else if (Menu->shell() == Bar) {
    // Reached only while the menu manages the bar itself; a request for a menu on some other shell
    // is ignored.
    Menu->unmerge();
  }
}

// An item without a key equivalent fails the first test, so the zero key and modifiers are never
// compared.
bool MenuKeyMatches(GtkWidget* Item, guint Keyval, guint ShiftedKeyval, GdkModifierType State) {
  guint Key = 0;
  GdkModifierType Modifiers = GdkModifierType(0);
  return OVMenuItemGetKeyEquivalent(Item, Key, Modifiers) &&
         OVKeyMatchesKeyEquivalent(Key, Modifiers, Keyval, ShiftedKeyval, State);
}

// The first item of Shell's tree with the key, and the shells down to it.
GtkWidget* MenuFindKey(GtkWidget* Shell, guint Keyval, guint Shifted, GdkModifierType State,
                       std::vector<GtkWidget*>& Path) {
  // Depth first: the shell is entered in Path before its items are searched and taken out again
  // when nothing below it matches. A hit inside the Edit menu leaves the bar and the Edit menu in
  // Path, in that order.
  Path.push_back(Shell);
  for (GtkWidget* Child : TGtkMenuOps::children(Shell)) {
    if (!GTK_IS_MENU_ITEM(Child)) continue;
    if (MenuKeyMatches(Child, Keyval, Shifted, State)) return Child;
    if (GtkWidget* Sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Child)))
      if (GtkWidget* Found = MenuFindKey(Sub, Keyval, Shifted, State, Path)) return Found;
  }
  Path.pop_back();
  return nullptr;
}

}  // namespace

// --- OVMenu -------------------------------------------------------------------------------

OVMenu::OVMenu(GtkWidget* Widget, bool Own) {
  MenuEnsureHooks();
  // Sinks the floating reference of a new menu and adds one to a menu that a window already owns.
  // The handle ends up with exactly one in both cases, which dispose gives back.
  g_object_ref_sink(Widget);
  if (Own) g_object_set_data(G_OBJECT(Widget), MenuOwnShellKey, GINT_TO_POINTER(1));
  MenuOps.manage(*this, Widget);
  MenuWatchShell(Widget);
}

// Gives a borrowed pointer, or nullptr when no handle manages the shell.
OVMenu* OVMenu::fromShell(GtkWidget* Shell) {
  return Shell != nullptr ? static_cast<OVMenu*>(g_object_get_data(G_OBJECT(Shell), MenuHandleKey)) : nullptr;
}

void OVMenu::dispose() {
  if (Shell != nullptr) {
    // Program items leave with the handle, so that nothing of it stays in a
    // menu that outlives it (the main menu bar).
    clear();
    // The shell is remembered and the link cut before the release. Releasing may destroy the
    // widget, and MenuShellDestroyed must not find a handle that is already going.
    void* Old = Shell;
    MenuOps.manage(*this, nullptr);
    MenuOps.releaseShell(Old);
  }
  OVObject::dispose();
}

void OVMenu::addItem(OVMenuItem* Item) {
  if (Shell == nullptr || Item == nullptr) return;
  // Program items are about to live in this shell, so it must be watched before it can be
  // destroyed with them inside.
  MenuWatchShell(static_cast<GtkWidget*>(Shell));
  OVMenuMergeAddItem(MenuOps, *this, *Item, Item->tag());
}

void OVMenu::clear() {
  if (Shell != nullptr) OVMenuMergeClear(MenuOps, *this);
}

void OVMenu::merge(GtkMenuShell* Into) {
  if (Shell == nullptr || Into == nullptr) return;
  OVMenuMergeInto(MenuOps, *this, Into);
  // The target now holds program items too and needs the same watch.
  MenuWatchShell(GTK_WIDGET(Into));
}

void OVMenu::unmerge() {
  if (Shell == nullptr) return;
  OVMenuMergeUnmerge(MenuOps, *this);
  // Shell is read again here because unmerging may have put the menu on a different shell through
  // manage().
  MenuWatchShell(static_cast<GtkWidget*>(Shell));
}

namespace {

// The front-most shown window with a delegate, from the window manager's stacking.
GtkWindow* MenuFrontWindow() {
  GtkWindow* Found = nullptr;
  GList* Stack = gdk_screen_get_window_stack(gdk_screen_get_default());
  for (GList* L = Stack; L != nullptr; L = L->next) {
    gpointer Owner = nullptr;
    // A GDK window's user data is the widget that owns it. Windows of other programs have none and
    // are passed over.
    gdk_window_get_user_data(GDK_WINDOW(L->data), &Owner);
    if (Owner != nullptr && GTK_IS_WINDOW(Owner) && OVAppGetWindowDelegate(GTK_WINDOW(Owner)) != nullptr &&
        gtk_widget_get_visible(GTK_WIDGET(Owner)))
      Found = GTK_WINDOW(Owner);  // the list runs from the bottom up
  }
  // The list and a reference to each window in it belong to the caller. The list can be null when
  // the window manager gives no stacking, and the result is then nullptr.
  g_list_free_full(Stack, g_object_unref);
  return Found;
}

// The toplevel GdkWindow of the current event, or nullptr; the window's
// widget keeps it.
GdkWindow* MenuCurrentEventToplevel() {
  GdkEvent* Current = gtk_get_current_event();
  if (Current == nullptr) return nullptr;
  GdkWindow* Window = Current->any.window != nullptr ? gdk_window_get_toplevel(Current->any.window) : nullptr;
  gdk_event_free(Current);
  return Window;
}

// Root point moved onto the nearest monitor when it lies outside all.
CGPoint MenuClampToMonitors(CGPoint Root) {
  const std::vector<OVMonitorInfo> Monitors = OVGetMonitors();
  // Without any monitor the point comes back unchanged. A point inside a monitor has distance 0,
  // which no other monitor can beat.
  CGPoint Best = Root;
  double BestDistance = std::numeric_limits<double>::infinity();
  for (const OVMonitorInfo& M : Monitors) {
    const CGRect& B = M.Bounds;
    // The last pixel of a monitor is at width - 1: on one spanning 0 to 1920, an x of 2000 becomes
    // 1919. The lower limit of 0 keeps the range valid for a monitor without size, as std::clamp
    // needs its low end not above its high end.
    const CGPoint P{std::clamp(Root.x, B.origin.x, B.origin.x + std::max(B.size.width - 1, 0.0)),
                    std::clamp(Root.y, B.origin.y, B.origin.y + std::max(B.size.height - 1, 0.0))};
    const double D = std::hypot(P.x - Root.x, P.y - Root.y);
    if (D < BestDistance) {
      BestDistance = D;
      Best = P;
    }
  }
  return Best;
}

}  // namespace

// Shows the menu at a screen point and returns only after it has closed, running a nested main
// loop meanwhile. It does nothing for a shell that is not a GtkMenu, such as the menu bar.
void OVMenu::popup(double X, double Y) {
  if (Shell == nullptr || !GTK_IS_MENU(Shell) || !OVHasDisplay()) return;
  GtkWidget* Menu = static_cast<GtkWidget*>(Shell);
  // The pop-up needs a GDK window to be placed against: the key window if there is one, then the
  // front-most window with a delegate, then the menu strip's.
  GtkWindow* Window = OVMenuKeyWindow();
  if (Window == nullptr) Window = MenuFrontWindow();
  if (Window == nullptr) Window = OVAppGetMenuStripWindow();
  GdkWindow* Target = Window != nullptr ? gtk_widget_get_window(GTK_WIDGET(Window)) : nullptr;
  // Without a window of the program on the screen (a window hidden to the
  // tray), the toplevel of the event being handled: a status icon's.
  if (Target == nullptr) Target = MenuCurrentEventToplevel();
  if (Target == nullptr) return;
  const CGPoint Root = MenuClampToMonitors(OVScreenToRoot(CGPoint{X, Y}));
  int OriginX = 0, OriginY = 0;
  gdk_window_get_origin(Target, &OriginX, &OriginY);
  // The rectangle is relative to Target. A root point of (500, 300) with the window's origin at
  // (120, 80) gives (380, 220). One pixel with north-west gravity on both sides puts the menu's
  // top left corner on the point.
  const GdkRectangle Rect{static_cast<int>(std::lround(Root.x)) - OriginX,
                          static_cast<int>(std::lround(Root.y)) - OriginY, 1, 1};
  // GTK needs a trigger event: the current one when it is the mouse's, else
  // a right-button release without modifiers.
  GdkEvent* Trigger = gtk_get_current_event();
  if (Trigger != nullptr && Trigger->type != GDK_BUTTON_PRESS && Trigger->type != GDK_BUTTON_RELEASE &&
      Trigger->type != GDK_MOTION_NOTIFY) {
    gdk_event_free(Trigger);
    Trigger = nullptr;
  }
  if (Trigger == nullptr) {
    Trigger = gdk_event_new(GDK_BUTTON_RELEASE);
    // The event owns a reference to its window, which gdk_event_free drops with it.
    Trigger->button.window = GDK_WINDOW(g_object_ref(Target));
    Trigger->button.send_event = TRUE;
    Trigger->button.time = gtk_get_current_event_time();
    Trigger->button.x = Rect.x;
    Trigger->button.y = Rect.y;
    Trigger->button.x_root = Root.x;
    Trigger->button.y_root = Root.y;
    Trigger->button.button = 3;
    Trigger->button.state = 0;
    // GTK takes the device for its grab from the trigger, so a made-up event needs the seat's
    // pointer as well.
    gdk_event_set_device(Trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(Target))));
  }
  // Whatever runs in the nested loop, an item's click included, may release the handle or its
  // shell. Both are held until the cleanup below is done.
  retain();
  g_object_ref(Menu);
  GMainLoop* Loop = g_main_loop_new(nullptr, FALSE);
  // Closing the menu ends the loop, whether or not an item was chosen. If the menu never showed,
  // this signal would not come and the loop would wait forever, hence the visibility test before
  // running it.
  const gulong Deactivated = g_signal_connect_swapped(Menu, "deactivate", G_CALLBACK(g_main_loop_quit), Loop);
  gtk_menu_popup_at_rect(GTK_MENU(Menu), Target, &Rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, Trigger);
  // A menu that could not take the pointer never showed.
  if (gtk_widget_get_visible(Menu)) g_main_loop_run(Loop);
  // The handler holds the loop as a raw pointer, so it goes before the loop does.
  g_signal_handler_disconnect(Menu, Deactivated);
  g_main_loop_unref(Loop);
  gdk_event_free(Trigger);
  g_object_unref(Menu);
  release();
}

// --- OVMenuItem --------------------------------------------------------------------------

OVMenuItem::OVMenuItem(const std::string& Title) {
  MenuEnsureHooks();
  GtkWidget* Widget;
  // Only the exact title "-" makes a separator. Such an item has no label, no check state and no
  // submenu, which the property code below tests for.
  if (Title == "-") {
    Widget = gtk_separator_menu_item_new();
  } else {
    Widget = GTK_WIDGET(g_object_new(ov_program_menu_item_get_type(), nullptr));
    gtk_menu_item_set_label(GTK_MENU_ITEM(Widget), Title.c_str());
    // Underscores in the title appear as typed; mnemonics are kept apart from the label.
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(Widget), FALSE);
    // A new check item is inactive, so it starts with the look of an unchecked one.
    gtk_style_context_add_class(gtk_widget_get_style_context(Widget), MenuUncheckedClass);
  }
  // The handle keeps its own reference, so the item survives being taken out of a menu.
  g_object_ref_sink(Widget);
  gtk_widget_show(Widget);
  Item = Widget;
  g_object_set_data(G_OBJECT(Widget), MenuItemHandleKey, this);
}

OVMenuItem* OVMenuItem::fromWidget(GtkWidget* Widget) {
  return Widget != nullptr ? static_cast<OVMenuItem*>(g_object_get_data(G_OBJECT(Widget), MenuItemHandleKey)) : nullptr;
}

// The order matters: the item leaves its menu, then gives up the replaced item and the submenu,
// and only then loses its link and its widget. A second call finds Item null and does nothing
// here.
void OVMenuItem::dispose() {
  if (Item != nullptr) {
    GtkWidget* Widget = widget();
    OVMenuMergeRemoveItem(MenuOps, *this);
    // Out of every menu, a replaced file item has nowhere to go back to.
    if (void* Nib = OVMenuMergeUnlinkNib(MenuOps, *this)) g_object_unref(Nib);
    // setProp retained the submenu. It is unhooked while that reference still keeps it alive, and
    // released afterwards.
    if (fSubMenu != nullptr) {
      OVMenuMergeSetSubMenu(MenuOps, *this, nullptr);
      fSubMenu->release();
      fSubMenu = nullptr;
    }
    g_object_set_data(G_OBJECT(Widget), MenuItemHandleKey, nullptr);
    Item = nullptr;
    // A widget that still has a parent is left to that parent; only the handle's reference goes.
    if (gtk_widget_get_parent(Widget) == nullptr) gtk_widget_destroy(Widget);
    g_object_unref(Widget);
  }
  OVObject::dispose();
}

void OVMenuItem::receiveAction() {
  // An item with a submenu opens it and is never chosen itself.
  if (Item == nullptr || (GTK_IS_MENU_ITEM(widget()) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget())) != nullptr))
    return;
  // The action or the click handler may release this item, so it holds itself until both are done.
  retain();
  bool Handled = false;
  // An item that replaces one from the menu file first tries that item's action. The program's
  // click event follows only when nothing handled the action, so one choice does not do both.
  if (NibItem != nullptr) Handled = OVMenuPerformAction(OVMenuItemActionOf(static_cast<GtkWidget*>(NibItem)), true);
  if (!Handled) sendEvent(evMenuItemClick);
  release();
}

// A negative State is mixed, 0 is unchecked and a positive one is checked. A separator has no
// state and ignores the call.
void OVMenuItem::setChecked(int32_t State) {
  GtkWidget* Widget = widget();
  if (!GTK_IS_CHECK_MENU_ITEM(Widget)) return;
  GtkCheckMenuItem* Check = GTK_CHECK_MENU_ITEM(Widget);
  // A State of -1 sets both inconsistent and active, which is why getProp asks for inconsistent
  // first.
  gtk_check_menu_item_set_inconsistent(Check, State < 0);
  // Lets the activation caused by set_active through to GTK's toggling. Without the mark it would
  // count as a choice by the user: the state would stay as it was and a click would be sent.
  g_object_set_data(G_OBJECT(Widget), MenuSettingStateKey, GINT_TO_POINTER(1));
  gtk_check_menu_item_set_active(Check, State != 0);
  g_object_set_data(G_OBJECT(Widget), MenuSettingStateKey, nullptr);
  GtkStyleContext* Style = gtk_widget_get_style_context(Widget);
  if (State == 0)
    gtk_style_context_add_class(Style, MenuUncheckedClass);
  else
    gtk_style_context_remove_class(Style, MenuUncheckedClass);
}

void OVMenuItem::getProp(int32_t Id, int32_t Index, const PropWriter& Writer) {
  GtkWidget* Widget = widget();
  switch (Id) {
    case prMenuItemEnabled:
      // The program's own flag, not the widget's sensitivity, which validation may have turned off
      // for other reasons.
      Writer.writeBoolean(fEnabled);
      break;
    case prMenuItemVisible:
      Writer.writeBoolean(Widget != nullptr && gtk_widget_get_visible(Widget));
      break;
    case prMenuItemChecked: {
      int64_t State = 0;
      if (Widget != nullptr && GTK_IS_CHECK_MENU_ITEM(Widget)) {
        GtkCheckMenuItem* Check = GTK_CHECK_MENU_ITEM(Widget);
        State = gtk_check_menu_item_get_inconsistent(Check) ? -1 : gtk_check_menu_item_get_active(Check) ? 1 : 0;
      }
      Writer.writeInteger(State);
      break;
    }
    case prMenuItemCaption: {
      // A separator answers with the same "-" that creates one, and so does an item whose widget
      // is gone.
      const char* Label = Widget != nullptr && GTK_IS_MENU_ITEM(Widget) && !GTK_IS_SEPARATOR_MENU_ITEM(Widget)
                              ? gtk_menu_item_get_label(GTK_MENU_ITEM(Widget))
                              : "-";
      const std::string Text = Label != nullptr ? Label : "";
      const CFStringHolder Caption(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
      Writer.writeObject(Caption.get());
      break;
    }
    case prMenuItemSubMenu:
      Writer.writeHandle(fSubMenu);
      break;
    case prMenuItemRadio:
      Writer.writeBoolean(Widget != nullptr && GTK_IS_CHECK_MENU_ITEM(Widget) &&
                          gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(Widget)));
      break;
    default:
      OVObject::getProp(Id, Index, Writer);
  }
}

// A value that the reader cannot deliver leaves the property as it was.
void OVMenuItem::setProp(int32_t Id, int32_t Index, const PropReader& Reader) {
  GtkWidget* Widget = widget();
  switch (Id) {
    case prMenuItemEnabled: {
      bool Value = true;
      // Only stored: the widget's sensitivity follows at the next validation.
      if (Reader.readBoolean(Value)) fEnabled = Value;
      break;
    }
    case prMenuItemVisible: {
      bool Value = true;
      if (Reader.readBoolean(Value) && Widget != nullptr) gtk_widget_set_visible(Widget, Value);
      break;
    }
    case prMenuItemChecked: {
      int64_t Value = 0;
      if (Reader.readInteger(Value) && Widget != nullptr) setChecked(static_cast<int32_t>(Value));
      break;
    }
    case prMenuItemCaption: {
      CFTypeRef Value = nullptr;
      if (!Reader.readObject(Value) || Widget == nullptr || GTK_IS_SEPARATOR_MENU_ITEM(Widget)) break;
      const std::string Text =
          Value != nullptr ? CFStringGetUTF8Text(static_cast<CFStringRef>(Value)) : "";
      gtk_menu_item_set_label(GTK_MENU_ITEM(Widget), Text.c_str());
      OVMenuItemShowKeyEquivalent(Widget);
      // The submenu's kept title follows the caption of the item above it.
      if (GtkWidget* Sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Widget))) MenuSetTitle(Sub, Text.c_str());
      break;
    }
    case prMenuItemSubMenu: {
      OVHandle Value = nullptr;
      if (!Reader.readHandle(Value) || Widget == nullptr) break;
      auto* Menu = dynamic_cast<OVMenu*>(Value);
      // Setting the present submenu again changes nothing. A menu managing a menu bar, or one
      // already disposed, cannot hang on an item and is refused.
      if (Menu == fSubMenu || (Menu != nullptr && !GTK_IS_MENU(Menu->Shell))) break;
      // The new menu is retained before it is hung on the item, and the old one released only
      // after it has been replaced. Neither can vanish while the widgets still refer to it.
      if (Menu != nullptr) Menu->retain();
      OVMenuMergeSetSubMenu(MenuOps, *this, Menu);
      if (fSubMenu != nullptr) fSubMenu->release();
      fSubMenu = Menu;
      if (Menu != nullptr && GTK_IS_MENU_ITEM(Widget) && !GTK_IS_SEPARATOR_MENU_ITEM(Widget)) {
        const char* Label = gtk_menu_item_get_label(GTK_MENU_ITEM(Widget));
        if (GtkWidget* Sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Widget))) MenuSetTitle(Sub, Label);
      }
      break;
    }
    case prMenuItemShortCut: {
      OVKeyEvent Key{};
      if (!Reader.readKey(Key) || Widget == nullptr) break;
      const guint Keyval = OVAcceleratorKeyvalFromCharacter(OVCharacterFromVirtualKey(Key.virtualKey));
      OVMenuItemSetKeyEquivalent(Widget, Keyval, OVModifiersFromShiftState(Key.shiftState));
      break;
    }
    case prMenuItemTag: {
      int64_t Value = 0;
      // addItem passes on the tag as it is at that moment, so storing a new one does not move an
      // item already in a menu.
      if (Reader.readInteger(Value)) fTag = static_cast<int32_t>(Value);
      break;
    }
    case prMenuItemMnemonic: {
      int64_t Value = 0;
      if (!Reader.readInteger(Value) || Widget == nullptr) break;
      // A value outside Unicode's range becomes 0, meaning no mnemonic. The rest is stored in
      // lower case, 'F' as 'f', because key lookups compare lower-case characters.
      const auto Character = static_cast<gunichar>(Value >= 0 && Value <= 0x10FFFF ? Value : 0);
      g_object_set_data(G_OBJECT(Widget), MenuMnemonicKey, GUINT_TO_POINTER(g_unichar_tolower(Character)));
      break;
    }
    case prMenuItemRadio: {
      bool Value = false;
      // Changes the drawing only; checking one radio item does not uncheck its neighbours.
      if (Reader.readBoolean(Value) && Widget != nullptr && GTK_IS_CHECK_MENU_ITEM(Widget))
        gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(Widget), Value);
      break;
    }
    default:
      OVObject::setProp(Id, Index, Reader);
  }
}

// --- validation, key equivalents ---------------------------------------------------

const char* OVMenuItemActionOf(GtkWidget* Item) {
  // Gives an empty string and not nullptr for an item without an action, so callers can test the
  // first character directly.
  if (Item == nullptr) return "";
  if (OVIsNibMenuItem(Item)) return OVNibMenuItemGetAction(Item);
  const char* App = OVMenuAppActionName(OVAppGetMenuItemAction(Item));
  return App != nullptr ? App : "";
}

// Climbs from the item's shell and answers false only when it arrives at the main bar. An item in
// no menu counts as a pop-up's, as does every item while there is no bar.
bool OVMenuItemInPopUp(GtkWidget* Item) {
  GtkWidget* Bar = GTK_WIDGET(OVAppGetMainMenuBar());
  if (Bar == nullptr) return true;
  GtkWidget* Parent = Item != nullptr ? gtk_widget_get_parent(Item) : nullptr;
  for (GtkWidget* S = Parent != nullptr && GTK_IS_MENU_SHELL(Parent) ? Parent : nullptr; S != nullptr;
       S = MenuSuperShell(S))
    if (S == Bar) return false;
  return true;
}

// Sets the item's sensitivity and returns whether it can be chosen. The branches go from the
// program's items to the application's own, then to those with a named action, then to the rest.
// Separators return false untouched.
bool OVMenuValidateItem(GtkWidget* Item) {
  if (Item == nullptr || !GTK_IS_MENU_ITEM(Item) || GTK_IS_SEPARATOR_MENU_ITEM(Item)) return false;
  OVMenuItemShowKeyEquivalent(Item);
  const bool HasSubMenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Item)) != nullptr;
  bool Enabled;
  if (OVMenuItem* Program = OVMenuItem::fromWidget(Item)) {
    OVMenuValidationFacts Facts;
    Facts.Replacing = Program->NibItem != nullptr;
    // With false the action is only asked about, not carried out. The question is put only when
    // the item replaces another.
    Facts.ActionTaken =
        Facts.Replacing && OVMenuPerformAction(OVMenuItemActionOf(static_cast<GtkWidget*>(Program->NibItem)), false);
    Facts.Enabled = Program->enabled();
    Facts.HasSubMenu = HasSubMenu;
    Facts.ModalRunning = OVAppGetModalWindow() != nullptr;
    Facts.InPopUp = OVMenuItemInPopUp(Item);
    Enabled = OVMenuItemValidates(Facts);
  } else if (OVAppGetMenuItemAction(Item) >= 0) {
    // The application's validation decides alone here, and the sensitivity is not set again below.
    return OVAppValidateMenuItem(Item);
  } else if (const char* Action = OVMenuItemActionOf(Item); *Action != 0) {
    Enabled = OVMenuPerformAction(Action, false);
  } else {
    // Without an action an item is of use only for opening its submenu.
    Enabled = HasSubMenu;
  }
  gtk_widget_set_sensitive(Item, Enabled);
  return Enabled;
}

void OVMenuValidateShell(GtkMenuShell* Shell) {
  if (Shell == nullptr) return;
  if (OVMenu* Menu = OVMenu::fromShell(GTK_WIDGET(Shell))) {
    // The program's update handler may release the menu, so it is held during the event.
    Menu->retain();
    Menu->sendEvent(evMenuUpdate);
    Menu->release();
  }
  // The items are read after the update event, so those the program just added are validated and
  // those it removed are not.
  for (GtkWidget* Child : TGtkMenuOps::children(Shell)) OVMenuValidateItem(Child);
}

namespace {

// The event may name a child window, so the owner is looked up from its toplevel. The result is
// nullptr when that is not a GtkWindow.
GtkWindow* MenuEventWindow(const GdkEventKey* Event) {
  if (Event->window == nullptr) return nullptr;
  gpointer Owner = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(Event->window), &Owner);
  return Owner != nullptr && GTK_IS_WINDOW(Owner) ? GTK_WINDOW(Owner) : nullptr;
}

// The bar's items a user can open: shown, enabled, with a menu.
std::vector<GtkWidget*> MenuBarOpenableItems(GtkMenuShell* Bar) {
  std::vector<GtkWidget*> Items;
  for (GtkWidget* Child : TGtkMenuOps::children(Bar))
    if (GTK_IS_MENU_ITEM(Child) && gtk_widget_get_visible(Child) && gtk_widget_is_sensitive(Child) &&
        gtk_menu_item_get_submenu(GTK_MENU_ITEM(Child)) != nullptr)
      Items.push_back(Child);
  return Items;
}

// The menu-bar key and Alt with a mnemonic: the strip never has the focus,
// so the key of whichever program window has it opens the bar's menu, as
// GTK does for a bar inside the window.
bool MenuOpenFromKey(GtkMenuShell* Bar, GdkEventKey* Event) {
  const OVMenuBarKey Route = OVKeyMenuBarRoute(Event);
  // A modal dialog keeps the keys; the menus wait for its end.
  if (Route == mbkNone || OVAppGetModalWindow() != nullptr) return false;
  // The window's own mnemonics (a dialog's buttons) come before the menus'.
  GtkWindow* Window = Route == mbkMnemonic ? MenuEventWindow(Event) : nullptr;
  // When the window itself uses the letter, the key is spent and no menu opens.
  if (Window != nullptr && gtk_window_mnemonic_activate(Window, Event->keyval, GDK_MOD1_MASK)) return true;
  GtkWidget* Target = OVMenuBarItemForKey(Bar, Event);
  if (Target == nullptr) return false;
  // Opens the item's menu with the keyboard's grab and its first item
  // selected, as a mnemonic of a bar inside a window does. The key reaches
  // here before GTK dispatched it, so it is not yet GTK's current event,
  // which the menu's pop-up takes as its trigger (its time, its device):
  // the opening runs in GTK's dispatch of the key, at the window's first
  // handler of it.
  GtkWindow* Own = MenuEventWindow(Event);
  if (Own != nullptr && gtk_widget_get_realized(GTK_WIDGET(Own))) {
    struct TOpen {
      GtkWidget* Target;
      bool Opened;
    } Open{Target, false};
    // A connected handler runs before the window's own key handling, and returning TRUE stops the
    // key there, so the focused widget does not receive it as well.
    const gulong Handler = g_signal_connect(
        Own, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey*, TOpen* O) -> gboolean {
          O->Opened = true;
          gtk_widget_mnemonic_activate(O->Target, FALSE);
          return TRUE;
        }),
        &Open);
    g_object_ref(Own);
    // Dispatches the key at once, which makes it GTK's current event while the handler above runs.
    // The window is held, since handlers may destroy it, and it must still exist for the
    // disconnect.
    gtk_main_do_event(reinterpret_cast<GdkEvent*>(Event));
    g_signal_handler_disconnect(Own, Handler);
    g_object_unref(Own);
    if (Open.Opened) return true;
  }
  // Reached when there was no realized window or when the dispatch did not get to the handler. The
  // menu is then opened directly.
  gtk_widget_mnemonic_activate(Target, FALSE);
  return true;
}

}  // namespace

// Finds the bar item that a key would open, without opening it; nullptr when the key is neither
// kind or no openable item fits.
GtkWidget* OVMenuBarItemForKey(GtkMenuShell* Bar, const GdkEventKey* Event) {
  if (Bar == nullptr) return nullptr;
  const OVMenuBarKey Route = OVKeyMenuBarRoute(Event);
  const std::vector<GtkWidget*> Items = MenuBarOpenableItems(Bar);
  GtkWidget* Target = nullptr;
  if (Route == mbkFirstMenu) {
    if (!Items.empty()) Target = Items.front();
  } else if (Route == mbkMnemonic) {
    std::vector<std::string> Labels;
    const std::vector<OVMenuBarTitle> Titles = MenuBarTitles(Items, Labels);
    // Lowered like the stored mnemonics, so Alt+F finds 'f' with or without Caps Lock. A negative
    // index means no title has the letter.
    const int32_t Index = OVMenuBarMnemonicIndex(Titles.data(), Titles.size(),
                                                 g_unichar_tolower(gdk_keyval_to_unicode(Event->keyval)));
    if (Index >= 0) Target = Items[static_cast<size_t>(Index)];
  }
  return Target;
}

// Returns true when the key was used up by a menu. A matching but disabled item returns false, and
// the mnemonics are then not tried.
bool OVMenuPerformKeyEquivalent(GdkEventKey* Event) {
  GtkMenuShell* Bar = OVAppGetMainMenuBar();
  if (Event == nullptr || Bar == nullptr || Event->type != GDK_KEY_PRESS) return false;
  // A key that a text field wants is left to it, even if a menu item has the same one.
  if (OVKeyGoesToTextField(Event)) return false;
  GdkModifierType State = GdkModifierType(Event->state);
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_display_get_default()), &State);
  // Drops the lock and mouse button bits that would spoil the comparison: Ctrl+S with Num Lock on
  // is reduced to Ctrl alone.
  State = GdkModifierType(State & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK));
  // Both forms are passed on: Ctrl+Shift+S arrives as 'S' and is also offered as 's', so an
  // equivalent can be matched by either.
  const guint Shifted = Event->keyval;
  const guint Keyval = gdk_keyval_to_lower(Event->keyval);
  std::vector<GtkWidget*> Path;
  GtkWidget* Item = MenuFindKey(GTK_WIDGET(Bar), Keyval, Shifted, State, Path);
  if (Item == nullptr) return MenuOpenFromKey(Bar, Event);
  // Validation sends evMenuUpdate to the program, which may take this very item out of its menu.
  g_object_ref(Item);
  // A key can arrive without the menus ever having been shown, so each shell on the way, from the
  // bar down, is validated first, as opening it would do.
  for (GtkWidget* Shell : Path) OVMenuValidateShell(GTK_MENU_SHELL(Shell));
  const bool Enabled = gtk_widget_get_visible(Item) && gtk_widget_is_sensitive(Item) &&
                       OVMenuValidateItem(Item);
  if (Enabled) gtk_menu_item_activate(GTK_MENU_ITEM(Item));
  g_object_unref(Item);
  return Enabled;
}

// Hands the application the two entry points it calls for merging the main menu and for key
// presses. The initializer below runs this at load, so no menu has to exist first.
void OVMenuRegister() {
  OVAppSetMainMenuMerger(&MenuMainMerger);
  OVAppSetKeyEquivalentHandler(&OVMenuPerformKeyEquivalent);
}

namespace {
// The framework's menus take their seams in the application when it loads.
const bool MenuRegistered = (OVMenuRegister(), true);
}  // namespace

// --- exported functions -----------------------------------------------------------------

OVHandle OVMenuCreate() {
  // GTK widgets need a display; without one the caller gets a null handle.
  if (!OVHasDisplay()) return nullptr;
  return new OVMenu(gtk_menu_new(), true);
}

OVHandle OVMenuItemCreate(CFStringRef Title) {
  if (!OVHasDisplay()) return nullptr;
  return new OVMenuItem(Title != nullptr ? CFStringGetUTF8Text(Title) : std::string());
}

void OVMenuAddItem(OVHandle Menu, OVHandle Item) {
  auto* M = dynamic_cast<OVMenu*>(Menu);
  auto* I = dynamic_cast<OVMenuItem*>(Item);
  // A null handle or one of the wrong kind fails its cast and is ignored, as is an item that has
  // been disposed and has no widget.
  if (M != nullptr && I != nullptr && I->Item != nullptr) M->addItem(I);
}

void OVMenuClear(OVHandle Menu) {
  if (auto* M = dynamic_cast<OVMenu*>(Menu)) M->clear();
}

void OVMenuPopup(OVHandle Menu, double X, double Y) {
  if (auto* M = dynamic_cast<OVMenu*>(Menu)) M->popup(X, Y);
}

OVHandle OVMenuCreateFromWindow(OVHandle Window) {
  auto* W = dynamic_cast<OVWindow*>(Window);
  GtkWidget* Shell = W != nullptr ? W->menu() : nullptr;
  if (Shell == nullptr || !GTK_IS_MENU_SHELL(Shell)) return nullptr;
  // One shell has one handle. A second one would overwrite the first's link, so the existing
  // handle is retained and returned, and the caller owns a reference either way.
  if (OVMenu* Existing = OVMenu::fromShell(Shell)) {
    Existing->retain();
    return Existing;
  }
  // Not marked as its own: disposing the handle takes the program's items out but leaves the
  // window's menu standing.
  return new OVMenu(Shell, false);
}
