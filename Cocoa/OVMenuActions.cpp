/*
 * Defines the menu-item widget that interface files name, and carries out the standard actions
 * such items ask for. Choosing an item runs its activate handler, which passes the stored action
 * name to OVMenuPerformAction. That function tries the application's actions first, then those of
 * the key window, then walks from the focused widget up through its parents. The same path with
 * Perform false only asks whether there is a taker, so asking and doing share one set of rules.
 * Key equivalents are kept as data on the item, so they work for menu items of other classes too.
 */
#include "Cocoa/OVMenuActions.h"

#include <cstring>
#include <string>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"

namespace {

const char* const MenuActionKeyKey = "OVMenuKeyEquivalent";

struct TNibMenuItem {
  // Must stay the first member: GObject casts between the parent instance and this struct by
  // address alone.
  GtkMenuItem Parent;
  gint Tag;
  // Owned copy, nullptr until the property is set; replaced in the setter and freed in finalize.
  gchar* Action;
};

struct TNibMenuItemClass {
  GtkMenuItemClass Parent;
};

using OVNibMenuItem = TNibMenuItem;
using OVNibMenuItemClass = TNibMenuItemClass;
// Registers the type under the literal name OVNibMenuItem, which interface files use, so renaming
// the alias would break loading them. The macro also creates the parent class pointer that the
// overrides below chain up through.
G_DEFINE_TYPE(OVNibMenuItem, ov_nib_menu_item, GTK_TYPE_MENU_ITEM)

enum { NibMenuPropTag = 1, NibMenuPropAction, NibMenuPropKey };

TNibMenuItem* NibMenuItemOf(gpointer Object) { return reinterpret_cast<TNibMenuItem*>(Object); }

void NibMenuItemSetProperty(GObject* Object, guint Id, const GValue* Value, GParamSpec* Spec) {
  TNibMenuItem* Self = NibMenuItemOf(Object);
  switch (Id) {
    case NibMenuPropTag:
      Self->Tag = g_value_get_int(Value);
      break;
    case NibMenuPropAction:
      // The old string goes first, since the property can be set more than once; g_free accepts
      // the initial nullptr.
      g_free(Self->Action);
      Self->Action = g_value_dup_string(Value);
      break;
    case NibMenuPropKey: {
      guint Keyval = 0;
      GdkModifierType Modifiers = GdkModifierType(0);
      // A null or unparsable text leaves Keyval at 0, which removes the key equivalent.
      if (const gchar* Text = g_value_get_string(Value)) gtk_accelerator_parse(Text, &Keyval, &Modifiers);
      OVMenuItemSetKeyEquivalent(GTK_WIDGET(Object), Keyval, Modifiers);
      break;
    }
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void NibMenuItemGetProperty(GObject* Object, guint Id, GValue* Value, GParamSpec* Spec) {
  TNibMenuItem* Self = NibMenuItemOf(Object);
  switch (Id) {
    case NibMenuPropTag:
      g_value_set_int(Value, Self->Tag);
      break;
    case NibMenuPropAction:
      g_value_set_string(Value, Self->Action);
      break;
    case NibMenuPropKey: {
      guint Keyval = 0;
      GdkModifierType Modifiers = GdkModifierType(0);
      if (OVMenuItemGetKeyEquivalent(GTK_WIDGET(Object), Keyval, Modifiers)) {
        // The name is newly allocated, so the value takes it over instead of copying it.
        gchar* Text = gtk_accelerator_name(Keyval, Modifiers);
        g_value_take_string(Value, Text);
      } else {
        g_value_set_string(Value, nullptr);
      }
      break;
    }
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void NibMenuItemFinalize(GObject* Object) {
  g_free(NibMenuItemOf(Object)->Action);
  G_OBJECT_CLASS(ov_nib_menu_item_parent_class)->finalize(Object);
}

// Properties given at construction can set the key before the label exists; by now both may be
// there, so the label is brought up to date once more.
void NibMenuItemConstructed(GObject* Object) {
  G_OBJECT_CLASS(ov_nib_menu_item_parent_class)->constructed(Object);
  OVMenuItemShowKeyEquivalent(GTK_WIDGET(Object));
}

// Chosen while it stands in a menu: nobody replaced it.
void NibMenuItemActivate(GtkMenuItem* Item) {
  GTK_MENU_ITEM_CLASS(ov_nib_menu_item_parent_class)->activate(Item);
  const char* Action = NibMenuItemOf(Item)->Action;
  if (Action != nullptr && *Action != 0) OVMenuPerformAction(Action, true);
}

void ov_nib_menu_item_init(OVNibMenuItem*) {}

void ov_nib_menu_item_class_init(OVNibMenuItemClass* Class) {
  GObjectClass* Object = G_OBJECT_CLASS(Class);
  Object->set_property = NibMenuItemSetProperty;
  Object->get_property = NibMenuItemGetProperty;
  Object->finalize = NibMenuItemFinalize;
  Object->constructed = NibMenuItemConstructed;
  GTK_MENU_ITEM_CLASS(Class)->activate = NibMenuItemActivate;
  const auto Flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(Object, NibMenuPropTag,
                                  g_param_spec_int("tag", "Tag", "Program items of this tag replace the item",
                                                   G_MININT32, G_MAXINT32, 0, Flags));
  g_object_class_install_property(Object, NibMenuPropAction,
                                  g_param_spec_string("standard-action", "Standard action",
                                                      "What choosing the item does", nullptr, Flags));
  g_object_class_install_property(Object, NibMenuPropKey,
                                  g_param_spec_string("key-equivalent", "Key equivalent",
                                                      "Accelerator that chooses the item", nullptr, Flags));
}

// --- the walk ---------------------------------------------------------------------

bool MenuActionSignalTakes(GtkWidget* Widget, const char* Signal, bool Perform) {
  // The lookup also finds signals inherited from parent types, so a subclass of an entry takes the
  // same actions; 0 means the type has no such signal.
  const guint Id = g_signal_lookup(Signal, G_OBJECT_TYPE(Widget));
  if (Id == 0) return false;
  GSignalQuery Query;
  g_signal_query(Id, &Query);
  // Only signals without arguments can be emitted blindly.
  if (Query.n_params != 0 || Query.return_type != G_TYPE_NONE) return false;
  if (Perform) g_signal_emit(Widget, Id, 0);
  return true;
}

bool MenuActionWidgetTakes(GtkWidget* Widget, const std::string& Action, bool Perform) {
  // The action name is turned into a signal name: "copy" becomes "copy-clipboard".
  if (Action == "copy" || Action == "cut" || Action == "paste")
    return MenuActionSignalTakes(Widget, (Action + "-clipboard").c_str(), Perform);
  if (Action == "undo" || Action == "redo") return MenuActionSignalTakes(Widget, Action.c_str(), Perform);
  if (Action == "select-all") {
    if (GTK_IS_EDITABLE(Widget)) {
      // From 0 to -1 covers the text from its start to its end, whatever its length.
      if (Perform) gtk_editable_select_region(GTK_EDITABLE(Widget), 0, -1);
      return true;
    }
    if (GTK_IS_TEXT_VIEW(Widget)) {
      // This signal has a boolean argument (TRUE selects, FALSE unselects), so it can't go through
      // MenuActionSignalTakes.
      if (Perform) g_signal_emit_by_name(Widget, "select-all", TRUE);
      return true;
    }
    if (GTK_IS_TREE_VIEW(Widget)) {
      // The tree view's signal returns a boolean, and emitting it needs a place to store that.
      gboolean Handled = FALSE;
      if (Perform) g_signal_emit_by_name(Widget, "select-all", &Handled);
      return true;
    }
    return false;
  }
  if (Action == "delete") {
    if (GTK_IS_EDITABLE(Widget)) {
      if (Perform) gtk_editable_delete_selection(GTK_EDITABLE(Widget));
      return true;
    }
    if (GTK_IS_TEXT_VIEW(Widget)) {
      // The first TRUE marks the deletion as the user's, so text that isn't editable is kept; the
      // view's own editable flag is the default for text without a tag that decides it.
      if (Perform)
        gtk_text_buffer_delete_selection(gtk_text_view_get_buffer(GTK_TEXT_VIEW(Widget)), TRUE,
                                         gtk_text_view_get_editable(GTK_TEXT_VIEW(Widget)));
      return true;
    }
    return false;
  }
  return false;
}

// The position in this array is the number sent with evAppMenuItem, so the order matters. Both
// conversions below use the length 4 and must change with it.
const char* const MenuAppActions[] = {"about", "preferences", "app-item-2", "app-item-3"};

}  // namespace

GType OVNibMenuItemGetType() { return ov_nib_menu_item_get_type(); }

bool OVIsNibMenuItem(GtkWidget* Item) {
  return Item != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(Item, OVNibMenuItemGetType());
}

int32_t OVNibMenuItemGetTag(GtkWidget* Item) { return OVIsNibMenuItem(Item) ? NibMenuItemOf(Item)->Tag : 0; }

// The string still belongs to the item: it's valid until the action is set again or the item is
// finalized.
const char* OVNibMenuItemGetAction(GtkWidget* Item) {
  if (!OVIsNibMenuItem(Item) || NibMenuItemOf(Item)->Action == nullptr) return "";
  return NibMenuItemOf(Item)->Action;
}

int64_t OVMenuAppActionNumber(const char* Action) {
  if (Action == nullptr) return -1;
  for (int64_t I = 0; I < 4; ++I)
    if (std::strcmp(Action, MenuAppActions[I]) == 0) return I;
  return -1;
}

const char* OVMenuAppActionName(int64_t Number) { return Number >= 0 && Number < 4 ? MenuAppActions[Number] : nullptr; }

// Takes the first toplevel that is active, visible and not being destroyed.
GtkWindow* OVMenuKeyWindow() {
  GtkWindow* Found = nullptr;
  GList* Toplevels = gtk_window_list_toplevels();
  for (GList* L = Toplevels; L != nullptr && Found == nullptr; L = L->next) {
    GtkWindow* Window = GTK_WINDOW(L->data);
    if (gtk_window_is_active(Window) && gtk_widget_get_visible(GTK_WIDGET(Window)) &&
        !gtk_widget_in_destruction(GTK_WIDGET(Window)))
      Found = Window;
  }
  // Frees only the list; it holds no references to the windows, and neither does the result.
  g_list_free(Toplevels);
  return Found;
}

bool OVMenuPerformAction(const char* Name, bool Perform) {
  if (Name == nullptr || *Name == 0) return false;
  const std::string Action(Name);
  // Application actions and quit come before the display and key window checks, because they need
  // only the application object and must work with no window active.
  if (const int64_t Number = OVMenuAppActionNumber(Name); Number >= 0) {
    if (OVApp == nullptr) return false;
    if (Perform) {
      // The event gets the address of a writable copy, as Number is const.
      int64_t Data = Number;
      OVApp->sendEvent(evAppMenuItem, &Data);
    }
    return true;
  }
  if (Action == "quit") {
    if (OVApp == nullptr) return false;
    if (Perform) OVApplicationTerminate();
    return true;
  }
  if (!OVHasDisplay()) return false;
  GtkWindow* Key = OVMenuKeyWindow();
  if (Key == nullptr) return false;
  // The key window itself takes these two, whatever has the focus.
  if (Action == "minimize" || Action == "close") {
    if (Perform) {
      if (Action == "minimize")
        gtk_window_iconify(Key);
      else
        gtk_window_close(Key);
    }
    return true;
  }
  // The nearest taker wins and ends the walk. With no focused widget the loop doesn't run, and an
  // unknown name is refused by each widget up to the window; both answer false.
  for (GtkWidget* Widget = gtk_window_get_focus(Key); Widget != nullptr; Widget = gtk_widget_get_parent(Widget))
    if (MenuActionWidgetTakes(Widget, Action, Perform)) return true;
  return false;
}

void OVMenuItemSetKeyEquivalent(GtkWidget* Item, guint Keyval, GdkModifierType Modifiers) {
  if (Item == nullptr) return;
  // Packs the key into one pointer-sized value, modifiers in the upper 32 bits and keyval in the
  // lower. Control (4) with c (0x63) gives 0x400000063. Keyval 0 gives 0 whatever the modifiers
  // are, which clears the entry.
  const guint64 Packed = Keyval == 0 ? 0 : (guint64(Modifiers) << 32) | Keyval;
  g_object_set_data(G_OBJECT(Item), MenuActionKeyKey, reinterpret_cast<gpointer>(static_cast<uintptr_t>(Packed)));
  OVMenuItemShowKeyEquivalent(Item);
}

bool OVMenuItemGetKeyEquivalent(GtkWidget* Item, guint& Keyval, GdkModifierType& Modifiers) {
  if (Item == nullptr) return false;
  const auto Packed = static_cast<guint64>(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(Item), MenuActionKeyKey)));
  // Missing data and a cleared key both read as 0. The out parameters are then left untouched, so
  // callers set them beforehand.
  if (Packed == 0) return false;
  Keyval = static_cast<guint>(Packed & 0xFFFFFFFFu);
  Modifiers = GdkModifierType(Packed >> 32);
  return true;
}

// Does nothing until the item has an accelerator label as its child, so it can be called at any
// time and repeated.
void OVMenuItemShowKeyEquivalent(GtkWidget* Item) {
  if (Item == nullptr || !GTK_IS_BIN(Item)) return;
  GtkWidget* Label = gtk_bin_get_child(GTK_BIN(Item));
  if (Label == nullptr || !GTK_IS_ACCEL_LABEL(Label)) return;
  guint Keyval = 0;
  GdkModifierType Modifiers = GdkModifierType(0);
  // The answer can be ignored: without a key both values stay 0, and setting those removes an
  // accelerator shown earlier.
  OVMenuItemGetKeyEquivalent(Item, Keyval, Modifiers);
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(Label), Keyval, Modifiers);
}
