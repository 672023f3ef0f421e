#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVMenu.h"
#include "Cocoa/OVMenuActions.h"
#include "Cocoa/OVMenuExport.h"
#include "Cocoa/OVScreen.h"
#include "Cocoa/OVWindow.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Menus on a window server: program items merged into the main menu by tag
// and taking over the file items' standard actions, validation, key
// equivalents from framework windows, context menus and their tracking.

namespace {

struct TMenuEvent {
  OVHandle Handle;
  int64_t Id;
};

struct TMenuRecorder {
  std::vector<TMenuEvent> Events;
  std::vector<int64_t> AppNumbers;
  int64_t AppValidationAnswer = 0;
  std::function<void()> OnUpdate;
  int count(OVHandle H, int64_t Id) const {
    return static_cast<int>(
        std::count_if(Events.begin(), Events.end(), [&](const TMenuEvent& E) { return E.Handle == H && E.Id == Id; }));
  }
  static int64_t Handler(OVHandle H, void* Data, int64_t Id, void* Payload) {
    auto* R = static_cast<TMenuRecorder*>(Data);
    if (H == OVApp) {
      if (Id == evAppValidateMenuItem || Id == evAppMenuItem) R->AppNumbers.push_back(*static_cast<int64_t*>(Payload));
      return Id == evAppValidateMenuItem ? R->AppValidationAnswer : 0;
    }
    R->Events.push_back({H, Id});
    if (Id == evMenuUpdate && R->OnUpdate) R->OnUpdate();
    return 0;
  }
};

CFStringHolder MenuText(const char* Text) {
  return CFStringHolder(CFStringCreateWithBytes(Text, std::strlen(Text), kCFStringEncodingUTF8));
}

GtkWidget* MenuWidget(OVHandle Item) { return static_cast<OVMenuItem*>(Item)->widget(); }

GtkWidget* MenuShellOf(OVHandle Menu) { return GTK_WIDGET(static_cast<OVMenu*>(Menu)->shell()); }

// Showing a menu widget without popping it up runs what "about to show" runs.
void MenuShowAndHide(GtkWidget* Menu) {
  gtk_widget_show(Menu);
  gtk_widget_hide(Menu);
}

// A program menu, its items and the recorder of their events; disposed
// together.
class OVMenuGuiTest : public testing::Test {
protected:
  TMenuRecorder fRecorder;
  std::vector<OVHandle> fHandles;
  std::vector<GtkWidget*> fWindows;

  void SetUp() override { OVObjectSetEventHandler(OVApp, &TMenuRecorder::Handler, &fRecorder); }
  void TearDown() override {
    if (OVAppGetMainMenuBar() != nullptr) OVApplicationSetMainMenu(OVApp, nullptr, nullptr);
    OVAppSetModalWindow(nullptr);
    for (auto H = fHandles.rbegin(); H != fHandles.rend(); ++H) {
      OVObjectSetEventHandler(*H, nullptr, nullptr);
      OVObjectDispose(*H);
    }
    for (GtkWidget* W : fWindows) gtk_widget_destroy(W);
    OVObjectSetEventHandler(OVApp, nullptr, nullptr);
    PumpUntilIdle();
  }

  OVHandle Keep(OVHandle H) {
    EXPECT_NE(H, nullptr);
    fHandles.push_back(H);
    OVObjectSetEventHandler(H, &TMenuRecorder::Handler, &fRecorder);
    return H;
  }
  OVHandle Menu() { return Keep(OVMenuCreate()); }
  OVHandle Item(OVHandle Into, const char* Title, int64_t Tag) {
    OVHandle I = Keep(OVMenuItemCreate(MenuText(Title).get()));
    OVObjectSetProp(I, prMenuItemTag, 0, &Tag, sizeof Tag);
    if (Into != nullptr) OVMenuAddItem(Into, I);
    return I;
  }
  static void SetSubMenu(OVHandle Item, OVHandle Sub) { OVObjectSetProp(Item, prMenuItemSubMenu, 0, &Sub, sizeof Sub); }
  static void SetShortCut(OVHandle Item, int64_t VirtualKey, int64_t ShiftState) {
    const OVKeyEvent Key{VirtualKey, 0, ShiftState};
    OVObjectSetProp(Item, prMenuItemShortCut, 0, &Key, sizeof Key);
  }

  // A plain shown and active GTK window holding Content.
  GtkWidget* ShowWith(GtkWidget* Content) {
    GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(Window), 240, 120);
    gtk_container_add(GTK_CONTAINER(Window), Content);
    gtk_widget_show_all(Window);
    PresentWindow(GTK_WINDOW(Window));
    EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Window)) != FALSE; }));
    fWindows.push_back(Window);
    return Window;
  }
  // A framework window with Content in its content view, shown and active.
  GtkWindow* ShowFrameworkWindow(GtkWidget* Content) {
    OVHandle H = OVWindowCreate(15, CGRect{{120, 160}, {260, 140}});
    fHandles.push_back(H);
    auto* W = dynamic_cast<OVWindow*>(H);
    gtk_container_add(GTK_CONTAINER(W->contentView()), Content);
    gtk_widget_show(Content);
    const int32_t Visible = 1;
    OVObjectSetProp(H, prWindowVisible, 0, &Visible, sizeof Visible);
    PresentWindow(W->window());
    EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(W->window()) != FALSE; }));
    PumpUntilIdle();
    return W->window();
  }

  // The main menu bar of the shared fixture file (loaded once per process,
  // by whichever test comes first) with Main merged into it. The strip stays
  // hidden: tests after these measure the work area.
  void SetMainMenu(OVHandle Main) {
    if (OVAppGetMainMenuBar() == nullptr) {
      const std::filesystem::path Bundle = std::filesystem::read_symlink("/proc/self/exe").parent_path();
      const std::string Name = "MenuGuiMain" + std::to_string(getpid());
      const std::filesystem::path Path = Bundle / "Resources" / (Name + ".ui");
      std::filesystem::create_directories(Path.parent_path());
      std::filesystem::copy_file(std::string(KX_TEST_DATA_DIR) + "/nib/Resources/MainMenu.ui", Path,
                                 std::filesystem::copy_options::overwrite_existing);
      OVAppSetMenuStripHidden(true);
      OVApplicationSetMainMenu(OVApp, Main, MenuText(Name.c_str()).get());
      std::filesystem::remove(Path);
    } else {
      OVApplicationSetMainMenu(OVApp, Main, nullptr);
    }
    ASSERT_NE(OVAppGetMainMenuBar(), nullptr);
  }
  static GtkWidget* BarItem(const char* Label) {
    GList* Children = gtk_container_get_children(GTK_CONTAINER(OVAppGetMainMenuBar()));
    GtkWidget* Found = nullptr;
    for (GList* L = Children; L != nullptr && Found == nullptr; L = L->next)
      if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(L->data)), Label) == 0) Found = GTK_WIDGET(L->data);
    g_list_free(Children);
    return Found;
  }
  static std::string Labels(GtkWidget* Shell) {
    std::string Text;
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Shell));
    for (GList* L = Children; L != nullptr; L = L->next) {
      const char* Label = GTK_IS_SEPARATOR_MENU_ITEM(L->data) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(L->data));
      Text += (Text.empty() ? "" : " ") + std::string(Label != nullptr ? Label : "?") +
              (OVMenuItem::fromWidget(GTK_WIDGET(L->data)) != nullptr ? "*" : "");
    }
    g_list_free(Children);
    return Text;
  }

  // The program's main menu: Edit (3000) with Copy (3001) and Document (4000)
  // with New (Ctrl+N), Plain and a disabled Off (Ctrl+M).
  struct TMain {
    OVHandle Main, Edit, EditMenu, Copy, Document, DocumentMenu, New, Plain, Off;
  };
  TMain BuildMain() {
    TMain M;
    M.Main = Menu();
    M.Edit = Item(M.Main, "Edit", 3000);
    M.EditMenu = Menu();
    SetSubMenu(M.Edit, M.EditMenu);
    M.Copy = Item(M.EditMenu, "Copy", 3001);
    M.Document = Item(M.Main, "Document", 4000);
    M.DocumentMenu = Menu();
    SetSubMenu(M.Document, M.DocumentMenu);
    M.New = Item(M.DocumentMenu, "New", 4001);
    SetShortCut(M.New, 'N', OVShiftCommand);
    M.Plain = Item(M.DocumentMenu, "Plain", 4002);
    M.Off = Item(M.DocumentMenu, "Off", 4003);
    SetShortCut(M.Off, 'M', OVShiftCommand);
    const int32_t No = 0;
    OVObjectSetProp(M.Off, prMenuItemEnabled, 0, &No, sizeof No);
    return M;
  }
};

TEST_F(OVMenuGuiTest, AProgramCopyWithTheFilesTagCopiesInTheFocusedEntryAndElseRaisesItsClick) {
  TMain M = BuildMain();
  EXPECT_EQ(Labels(MenuShellOf(M.Main)), "Edit* Document*");
  SetMainMenu(M.Main);
  EXPECT_EQ(Labels(GTK_WIDGET(OVAppGetMainMenuBar())), "Korvexalinth File Edit* Document*");
  GtkWidget* EditMenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(BarItem("Edit")));
  ASSERT_NE(EditMenu, nullptr);
  EXPECT_EQ(Labels(EditMenu), "Copy* Select All");

  GtkWidget* Box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* Entry = gtk_entry_new();
  GtkWidget* Button = gtk_button_new_with_label("No text");
  gtk_container_add(GTK_CONTAINER(Box), Entry);
  gtk_container_add(GTK_CONTAINER(Box), Button);
  ShowWith(Box);
  gtk_entry_set_text(GTK_ENTRY(Entry), "fractal text");
  gtk_widget_grab_focus(Entry);
  gtk_editable_select_region(GTK_EDITABLE(Entry), 0, 7);
  GtkClipboard* Clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(Clipboard, "before", -1);

  MenuShowAndHide(EditMenu);
  EXPECT_EQ(fRecorder.count(M.EditMenu, evMenuUpdate), 1);
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuWidget(M.Copy)));
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuWidget(M.Copy)));
  gchar* Text = gtk_clipboard_wait_for_text(Clipboard);
  EXPECT_STREQ(Text, "fractal");
  g_free(Text);
  EXPECT_EQ(fRecorder.count(M.Copy, evMenuItemClick), 0);

  // Nothing takes copy from a button: the item stays usable and is the program's.
  gtk_widget_grab_focus(Button);
  MenuShowAndHide(EditMenu);
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuWidget(M.Copy)));
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuWidget(M.Copy)));
  EXPECT_EQ(fRecorder.count(M.Copy, evMenuItemClick), 1);

  // Clearing brings the file's Copy back; unmerging the whole menu restores the bar.
  OVMenuClear(M.EditMenu);
  EXPECT_EQ(Labels(EditMenu), "Copy Select All");
  OVApplicationSetMainMenu(OVApp, nullptr, nullptr);
  EXPECT_EQ(Labels(GTK_WIDGET(OVAppGetMainMenuBar())), "Korvexalinth File Edit");
  EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(BarItem("Edit"))), EditMenu);
  EXPECT_EQ(Labels(MenuShellOf(M.Main)), "Edit* Document*");
}

TEST_F(OVMenuGuiTest, KeyEquivalentsOfTheMainMenuWorkFromFrameworkWindowsWhenEnabled) {
  TMain M = BuildMain();
  SetMainMenu(M.Main);
  GtkWidget* Entry = gtk_entry_new();
  GtkWindow* Window = ShowFrameworkWindow(Entry);
  gtk_widget_grab_focus(Entry);
  GdkWindow* Target = gtk_widget_get_window(GTK_WIDGET(Window));
  PutKeyEvent(Target, GDK_KEY_n, true, GDK_CONTROL_MASK);
  PutKeyEvent(Target, GDK_KEY_n, false, GDK_CONTROL_MASK);
  PumpUntilIdle();
  EXPECT_EQ(fRecorder.count(M.New, evMenuItemClick), 1);
  EXPECT_GE(fRecorder.count(M.DocumentMenu, evMenuUpdate), 1);
  // Virtual key 187 is "+": typed with the Shift that makes it.
  OVHandle Bigger = Item(M.DocumentMenu, "Bigger", 4004);
  SetShortCut(Bigger, 187, OVShiftCommand);
  PutKeyEvent(Target, GDK_KEY_plus, true, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  PumpUntilIdle();
  EXPECT_EQ(fRecorder.count(Bigger, evMenuItemClick), 1);
  // The disabled item's key does nothing; a key no item has reaches the entry.
  PutKeyEvent(Target, GDK_KEY_m, true, GDK_CONTROL_MASK);
  PutKeyEvent(Target, GDK_KEY_x, true);
  PumpUntilIdle();
  EXPECT_EQ(fRecorder.count(M.Off, evMenuItemClick), 0);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Entry)), "x");
  // The file's Select All (nobody replaced it) selects the entry's text by its key.
  gtk_entry_set_text(GTK_ENTRY(Entry), "whole text");
  gtk_editable_select_region(GTK_EDITABLE(Entry), 0, 0);
  PutKeyEvent(Target, GDK_KEY_a, true, GDK_CONTROL_MASK);
  PumpUntilIdle();
  int Start = -1, End = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(Entry), &Start, &End));
  EXPECT_EQ(Start, 0);
  EXPECT_EQ(End, 10);
}

// A key press of a framework window as GDK gives it, not dispatched.
GdkEventKey MenuKeyPress(GdkWindow* Window, guint Keyval, guint State) {
  GdkEventKey Event{};
  Event.type = GDK_KEY_PRESS;
  Event.window = Window;
  Event.keyval = Keyval;
  Event.state = State;
  return Event;
}

TEST_F(OVMenuGuiTest, TheMenuBarKeyOpensTheFirstMenuAndAltAMenuByItsMnemonic) {
  TMain M = BuildMain();
  SetMainMenu(M.Main);
  // Document's mnemonic is "o"; Edit has none of the program's.
  const int64_t O = 'O';
  OVObjectSetProp(M.Document, prMenuItemMnemonic, 0, &O, sizeof O);
  GtkWindow* Window = ShowFrameworkWindow(gtk_entry_new());
  GdkWindow* Target = gtk_widget_get_window(GTK_WIDGET(Window));
  GtkMenuShell* Bar = OVAppGetMainMenuBar();
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Bar));
  GtkWidget* First = GTK_WIDGET(Children->data);  // the application menu of the file
  g_list_free(Children);
  const struct {
    guint Keyval;
    guint State;
    GtkWidget* Opens;
  } Cases[] = {
      {GDK_KEY_F10, 0, First},
      {GDK_KEY_o, GDK_MOD1_MASK, MenuWidget(M.Document)},
      {GDK_KEY_O, GDK_MOD1_MASK, MenuWidget(M.Document)},
      {GDK_KEY_d, GDK_MOD1_MASK, nullptr},  // its first letter is not its mnemonic
      {GDK_KEY_e, GDK_MOD1_MASK, MenuWidget(M.Edit)},
      {GDK_KEY_o, GDK_CONTROL_MASK, nullptr},
      {GDK_KEY_F10, GDK_SHIFT_MASK, nullptr},
  };
  for (const auto& C : Cases) {
    const GdkEventKey Event = MenuKeyPress(Target, C.Keyval, C.State);
    EXPECT_EQ(OVMenuBarItemForKey(Bar, &Event), C.Opens) << gdk_keyval_name(C.Keyval) << " " << C.State;
  }
  // A hidden item is passed over, as F10 passes over a first item without a menu.
  gtk_widget_hide(First);
  const GdkEventKey F10 = MenuKeyPress(Target, GDK_KEY_F10, 0);
  EXPECT_NE(OVMenuBarItemForKey(Bar, &F10), First);
  EXPECT_NE(OVMenuBarItemForKey(Bar, &F10), nullptr);
  gtk_widget_show(First);
}

TEST_F(OVMenuGuiTest, DuringAModalRunMainMenuItemsAreDisabledButReplacingAndPopUpItemsWork) {
  TMain M = BuildMain();
  SetMainMenu(M.Main);
  OVHandle PopUp = Menu();
  OVHandle Context = Item(PopUp, "Context", 0);
  GtkWidget* Entry = gtk_entry_new();
  GtkWidget* Dialog = ShowWith(Entry);
  gtk_widget_grab_focus(Entry);
  OVAppSetModalWindow(GTK_WINDOW(Dialog));
  MenuShowAndHide(gtk_menu_item_get_submenu(GTK_MENU_ITEM(MenuWidget(M.Edit))));
  MenuShowAndHide(MenuShellOf(M.DocumentMenu));
  MenuShowAndHide(MenuShellOf(PopUp));
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuWidget(M.Copy)));
  EXPECT_FALSE(gtk_widget_get_sensitive(MenuWidget(M.Plain)));
  EXPECT_FALSE(gtk_widget_get_sensitive(MenuWidget(M.Off)));
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuWidget(Context)));
  EXPECT_TRUE(OVMenuValidateItem(MenuWidget(M.Document)));  // has a submenu
  OVAppSetModalWindow(nullptr);
  MenuShowAndHide(MenuShellOf(M.DocumentMenu));
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuWidget(M.Plain)));
  EXPECT_FALSE(gtk_widget_get_sensitive(MenuWidget(M.Off)));
}

// The same inside a real modal run of a framework window: the focused
// entry copies on its own Ctrl+C (before the window's shortcuts and the
// menus' key equivalents), and the plain items' keys do nothing.
TEST_F(OVMenuGuiTest, InsideAModalRunTheEntryCopiesAndPlainKeysDoNothing) {
  TMain M = BuildMain();
  SetShortCut(M.Copy, 'C', OVShiftCommand);
  SetMainMenu(M.Main);
  OVHandle Dialog = OVWindowCreate(15, CGRect{{200, 200}, {240, 120}});
  fHandles.push_back(Dialog);
  auto* W = dynamic_cast<OVWindow*>(Dialog);
  GtkWidget* Entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(W->contentView()), Entry);
  gtk_widget_show(Entry);
  GtkClipboard* Clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(Clipboard, "before", -1);
  bool Ran = false;
  std::function<void()> Inside = [&] {
    Ran = true;
    EXPECT_EQ(OVAppGetModalWindow(), W->window());
    EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(W->window()) != FALSE; }));
    gtk_entry_set_text(GTK_ENTRY(Entry), "modal words");
    gtk_widget_grab_focus(Entry);
    gtk_editable_select_region(GTK_EDITABLE(Entry), 6, 11);
    GdkWindow* Target = gtk_widget_get_window(GTK_WIDGET(W->window()));
    PutKeyEvent(Target, GDK_KEY_c, true, GDK_CONTROL_MASK);
    PutKeyEvent(Target, GDK_KEY_n, true, GDK_CONTROL_MASK);
    PumpUntilIdle();
    EXPECT_FALSE(gtk_widget_get_sensitive(MenuWidget(M.New)));
    OVWindowClose(Dialog);
  };
  g_idle_add(
      [](gpointer Data) -> gboolean {
        (*static_cast<std::function<void()>*>(Data))();
        return G_SOURCE_REMOVE;
      },
      &Inside);
  OVWindowShowModal(Dialog, nullptr);
  EXPECT_TRUE(Ran);
  gchar* Text = gtk_clipboard_wait_for_text(Clipboard);
  EXPECT_STREQ(Text, "words");
  g_free(Text);
  EXPECT_EQ(fRecorder.count(M.Copy, evMenuItemClick), 0);
  EXPECT_EQ(fRecorder.count(M.New, evMenuItemClick), 0);
  // Only Ctrl+N went through the menu, which it validated on its way.
  EXPECT_EQ(fRecorder.count(M.EditMenu, evMenuUpdate), 0);
  EXPECT_EQ(fRecorder.count(M.DocumentMenu, evMenuUpdate), 1);
}

TEST_F(OVMenuGuiTest, TheApplicationMenuFollowsItsValidationAnswer) {
  TMain M = BuildMain();
  SetMainMenu(M.Main);
  GtkWidget* AppMenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(BarItem("Korvexalinth")));
  ASSERT_NE(AppMenu, nullptr);
  GList* Children = gtk_container_get_children(GTK_CONTAINER(AppMenu));
  GtkWidget* About = GTK_WIDGET(Children->data);
  g_list_free(Children);
  fRecorder.AppValidationAnswer = 2;
  MenuShowAndHide(AppMenu);
  EXPECT_FALSE(gtk_widget_get_visible(About));
  fRecorder.AppValidationAnswer = 0;
  MenuShowAndHide(AppMenu);
  EXPECT_TRUE(gtk_widget_get_visible(About));
  EXPECT_TRUE(gtk_widget_get_sensitive(About));
  fRecorder.AppNumbers.clear();
  gtk_widget_activate(About);
  EXPECT_EQ(fRecorder.AppNumbers, (std::vector<int64_t>{0}));
}

TEST_F(OVMenuGuiTest, SeparatorsPlainTitlesCheckStatesAndMovingBetweenMenus) {
  OVHandle Popup = Menu();
  OVHandle Separator = Item(Popup, "-", 0);
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(MenuWidget(Separator)));
  // A title is a plain label: an underscore stays.
  OVHandle Plain = Item(Popup, "Save_As", 0);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(MenuWidget(Plain))), "Save_As");
  EXPECT_FALSE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(MenuWidget(Plain))));
  // A checked state reads back, mixed too.
  for (int64_t State : {1, -1, 0}) {
    OVObjectSetProp(Plain, prMenuItemChecked, 0, &State, sizeof State);
    int64_t Back = 7;
    OVObjectGetProp(Plain, prMenuItemChecked, 0, &Back, sizeof Back);
    EXPECT_EQ(Back, State);
  }
  // The caption reads back as a new string; the submenu as the handle set.
  const CFStringHolder Title = MenuText("Zoom «in»");
  CFStringRef Written = Title.get();
  OVObjectSetProp(Plain, prMenuItemCaption, 0, &Written, sizeof Written);
  CFStringRef Read = nullptr;
  OVObjectGetProp(Plain, prMenuItemCaption, 0, &Read, sizeof Read);
  ASSERT_NE(Read, nullptr);
  EXPECT_EQ(CFStringGetUTF8Text(Read), "Zoom «in»");
  CFRelease(Read);
  OVHandle Sub = Menu();
  SetSubMenu(Plain, Sub);
  OVHandle SubBack = nullptr;
  OVObjectGetProp(Plain, prMenuItemSubMenu, 0, &SubBack, sizeof SubBack);
  EXPECT_EQ(SubBack, Sub);
  EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(MenuWidget(Plain))), MenuShellOf(Sub));
  SetSubMenu(Plain, nullptr);
  EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(MenuWidget(Plain))), nullptr);
  // Added to a second menu, the item leaves the first.
  OVHandle Other = Menu();
  OVMenuAddItem(Other, Plain);
  EXPECT_EQ(Labels(MenuShellOf(Popup)), "-*");
  EXPECT_EQ(Labels(MenuShellOf(Other)), "Zoom «in»*");
}

// A window's interface-file menu: program items replace its items by tag
// and perform their actions; an item disposed while the menu shows gives its
// place back.
TEST_F(OVMenuGuiTest, AWindowsFileMenuTakesProgramItemsByTag) {
  const std::filesystem::path Bundle = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string Name = "MenuWindow" + std::to_string(getpid());
  const std::filesystem::path Path = Bundle / "Resources" / (Name + ".ui");
  std::filesystem::create_directories(Path.parent_path());
  std::filesystem::copy_file(std::string(KX_TEST_DATA_DIR) + "/nib/Resources/MenuWindow.ui", Path,
                             std::filesystem::copy_options::overwrite_existing);
  const OVBinderOutlet Outlets[] = {{"Field", 1}};
  const std::string Binder = "OVFormBinder_" + Name;
  OVFormBinderRegister(Binder.c_str(), Outlets, 1);
  OVHandle Window = OVWindowCreateFromNib(MenuText(Name.c_str()).get());
  std::filesystem::remove(Path);
  OVFormBinderUnregister(Binder.c_str());
  ASSERT_NE(Window, nullptr);
  fHandles.push_back(Window);
  OVHandle Plain = OVWindowCreate(15, CGRect{{0, 0}, {100, 100}});
  fHandles.push_back(Plain);
  EXPECT_EQ(OVMenuCreateFromWindow(Plain), nullptr);
  OVHandle FileMenu = Keep(OVMenuCreateFromWindow(Window));
  GtkWidget* Shell = MenuShellOf(FileMenu);
  EXPECT_EQ(Labels(Shell), "Select All Paste Tail");
  OVMenuClear(FileMenu);  // file items only: nothing changes
  EXPECT_EQ(Labels(Shell), "Select All Paste Tail");

  OVHandle ChooseAll = Item(FileMenu, "Choose All", 10);
  EXPECT_EQ(Labels(Shell), "Choose All* Paste Tail");
  auto* W = dynamic_cast<OVWindow*>(Window);
  const int32_t Visible = 1;
  OVObjectSetProp(Window, prWindowVisible, 0, &Visible, sizeof Visible);
  PresentWindow(W->window());
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(W->window()) != FALSE; }));
  GtkWidget* Field = W->findViewWithName("Field");
  ASSERT_NE(Field, nullptr);
  gtk_entry_set_text(GTK_ENTRY(Field), "seven");
  gtk_widget_grab_focus(Field);
  gtk_editable_select_region(GTK_EDITABLE(Field), 0, 0);
  gtk_widget_show(Shell);
  // Pop-up items: the replacing one and the file's paste have takers; the
  // item without an action is off.
  EXPECT_EQ(fRecorder.count(FileMenu, evMenuUpdate), 1);
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuWidget(ChooseAll)));
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Shell));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(g_list_nth_data(Children, 1))));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(g_list_nth_data(Children, 2))));
  g_list_free(Children);
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuWidget(ChooseAll)));
  int Start = -1, End = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(Field), &Start, &End));
  EXPECT_EQ(End - Start, 5);
  EXPECT_EQ(fRecorder.count(ChooseAll, evMenuItemClick), 0);
  // Disposed while the menu shows, the item gives the file's item back.
  fHandles.erase(std::find(fHandles.begin(), fHandles.end(), ChooseAll));
  OVObjectDispose(ChooseAll);
  EXPECT_EQ(Labels(Shell), "Select All Paste Tail");
  gtk_widget_hide(Shell);
  EXPECT_FALSE(OVIsTracking());
}

// A context menu shows at the point with a synthesized trigger, holds the
// main thread's posts until it closes, and an unchecked item shows no box
// or radio; a checked radio item's mark is not a check box's.
TEST_F(OVMenuGuiTest, AContextMenuHoldsPostsWhileOpenAndShowsNoBoxForUncheckedItems) {
  GtkWidget* Label = gtk_label_new("Document");
  ShowWith(Label);
  OVHandle PopUp = Menu();
  OVHandle Unchecked = Item(PopUp, "Same title", 0);
  OVHandle Checked = Item(PopUp, "Same title", 0);
  OVHandle RadioOff = Item(PopUp, "Same title", 0);
  OVHandle RadioOn = Item(PopUp, "Same title", 0);
  // An unchecked item with a submenu whose item is checked.
  OVHandle Holder = Item(PopUp, "Holder", 0);
  OVHandle Sub = Menu();
  OVHandle Inner = Item(Sub, "Inner", 0);
  SetSubMenu(Holder, Sub);
  const int64_t On = 1;
  const int32_t Radio = 1;
  OVObjectSetProp(Checked, prMenuItemChecked, 0, &On, sizeof On);
  for (OVHandle H : {RadioOff, RadioOn}) OVObjectSetProp(H, prMenuItemRadio, 0, &Radio, sizeof Radio);
  OVObjectSetProp(RadioOn, prMenuItemChecked, 0, &On, sizeof On);
  OVObjectSetProp(Inner, prMenuItemChecked, 0, &On, sizeof On);
  int32_t ReadRadio = -1;
  OVObjectGetProp(RadioOn, prMenuItemRadio, 0, &ReadRadio, sizeof ReadRadio);
  EXPECT_EQ(ReadRadio, 1);
  OVObjectGetProp(Checked, prMenuItemRadio, 0, &ReadRadio, sizeof ReadRadio);
  EXPECT_EQ(ReadRadio, 0);
  OVHandle Poster = Keep(OVMenuCreate());
  bool PostedWhileOpen = false, DeliveredWhileOpen = false, Drawn = false;
  bool UncheckedPlain = false, CheckedMarked = false, RadioOffPlain = false, RadioOnMarked = false;
  bool MarksDiffer = false, InnerMarked = false;
  GtkWidget* Shell = MenuShellOf(PopUp);
  // The checks run inside the menu's own loop.
  std::function<void()> Inside = [&] {
    EXPECT_TRUE(OVIsTracking());
    PostedWhileOpen = OVObjectPostCustomEvent(Poster, nullptr);
    Drawn = PumpUntil([&] { return gtk_widget_get_mapped(Shell) != FALSE; });
    // The menu's window paints at its next frame.
    WaitForFramedWindow(gtk_widget_get_toplevel(Shell));
    DeliveredWhileOpen = fRecorder.count(Poster, evCustom) > 0;
    GtkWidget* Top = gtk_widget_get_toplevel(Shell);
    GdkWindow* Window = gtk_widget_get_window(Top);
    const int Width = gdk_window_get_width(Window), Height = gdk_window_get_height(Window);
    GdkPixbuf* Shot = gdk_pixbuf_get_from_window(Window, 0, 0, Width, Height);
    ASSERT_NE(Shot, nullptr);
    // The area left of an item's label: one colour when nothing is drawn there.
    auto Uniform = [&](OVHandle Item) {
      GtkWidget* W = MenuWidget(Item);
      GtkWidget* Text = gtk_bin_get_child(GTK_BIN(W));
      int X0 = 0, Y0 = 0, LX = 0, LY = 0;
      gtk_widget_translate_coordinates(W, Top, 0, 0, &X0, &Y0);
      gtk_widget_translate_coordinates(Text, Top, 0, 0, &LX, &LY);
      const int H = gtk_widget_get_allocated_height(W);
      const guchar* Pixels = gdk_pixbuf_get_pixels(Shot);
      const int Stride = gdk_pixbuf_get_rowstride(Shot), N = gdk_pixbuf_get_n_channels(Shot);
      EXPECT_GT(LX - X0, 8);
      const guchar* First = Pixels + (Y0 + 2) * Stride + (X0 + 2) * N;
      for (int Y = Y0 + 2; Y < Y0 + H - 2; ++Y)
        for (int X = X0 + 2; X < LX - 1; ++X)
          if (std::memcmp(Pixels + Y * Stride + X * N, First, 3) != 0) return false;
      return true;
    };
    UncheckedPlain = Uniform(Unchecked);
    CheckedMarked = !Uniform(Checked);
    RadioOffPlain = Uniform(RadioOff);
    RadioOnMarked = !Uniform(RadioOn);
    // The marks, each as the rows of the area left of its label.
    auto Mark = [&](OVHandle Item) {
      GtkWidget* W = MenuWidget(Item);
      int X0 = 0, Y0 = 0, LX = 0, LY = 0;
      gtk_widget_translate_coordinates(W, Top, 0, 0, &X0, &Y0);
      gtk_widget_translate_coordinates(gtk_bin_get_child(GTK_BIN(W)), Top, 0, 0, &LX, &LY);
      const guchar* Pixels = gdk_pixbuf_get_pixels(Shot);
      const int Stride = gdk_pixbuf_get_rowstride(Shot), N = gdk_pixbuf_get_n_channels(Shot);
      std::string Rows;
      for (int Y = Y0; Y < Y0 + gtk_widget_get_allocated_height(W); ++Y)
        Rows.append(reinterpret_cast<const char*>(Pixels + Y * Stride + X0 * N), static_cast<size_t>((LX - X0) * N));
      return Rows;
    };
    MarksDiffer = Mark(Checked) != Mark(RadioOn);
    g_object_unref(Shot);
    // The submenu takes its style from the unchecked item it hangs on: its
    // checked item still shows its mark.
    GtkWidget* SubShell = MenuShellOf(Sub);
    GdkEvent* Trigger = gdk_event_new(GDK_BUTTON_RELEASE);
    Trigger->button.window = GDK_WINDOW(g_object_ref(Window));
    Trigger->button.button = 1;
    gdk_event_set_device(Trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_menu_popup_at_widget(GTK_MENU(SubShell), MenuWidget(Holder), GDK_GRAVITY_NORTH_EAST, GDK_GRAVITY_NORTH_WEST,
                             Trigger);
    gdk_event_free(Trigger);
    if (PumpUntil([&] { return gtk_widget_get_mapped(SubShell) != FALSE; })) {
      GtkWidget* SubTop = gtk_widget_get_toplevel(SubShell);
      WaitForFramedWindow(SubTop);
      GdkWindow* SubWindow = gtk_widget_get_window(SubTop);
      GtkWidget* W = MenuWidget(Inner);
      int X0 = 0, Y0 = 0, LX = 0, LY = 0;
      gtk_widget_translate_coordinates(W, SubTop, 0, 0, &X0, &Y0);
      gtk_widget_translate_coordinates(gtk_bin_get_child(GTK_BIN(W)), SubTop, 0, 0, &LX, &LY);
      const int H = gtk_widget_get_allocated_height(W);
      GdkPixbuf* SubShot = gdk_pixbuf_get_from_window(SubWindow, X0, Y0, std::max(1, LX - X0), H);
      if (SubShot != nullptr) {
        const guchar* Pixels = gdk_pixbuf_get_pixels(SubShot);
        const int Stride = gdk_pixbuf_get_rowstride(SubShot), N = gdk_pixbuf_get_n_channels(SubShot);
        for (int Y = 2; Y < H - 2 && !InnerMarked; ++Y)
          for (int X = 2; X < LX - X0 - 1 && !InnerMarked; ++X)
            InnerMarked = std::memcmp(Pixels + Y * Stride + X * N, Pixels + 2 * Stride + 2 * N, 3) != 0;
        g_object_unref(SubShot);
      }
    }
    gtk_menu_popdown(GTK_MENU(SubShell));
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(Shell));
  };
  fRecorder.OnUpdate = [&] {
    fRecorder.OnUpdate = nullptr;
    g_idle_add(
        [](gpointer Data) -> gboolean {
          (*static_cast<std::function<void()>*>(Data))();
          return G_SOURCE_REMOVE;
        },
        &Inside);
  };
  // A point far outside every monitor is moved onto one.
  OVMenuPopup(PopUp, -5000, 200);
  EXPECT_TRUE(Drawn);
  EXPECT_TRUE(PostedWhileOpen);
  EXPECT_FALSE(DeliveredWhileOpen);
  EXPECT_TRUE(UncheckedPlain);
  EXPECT_TRUE(CheckedMarked);
  EXPECT_TRUE(RadioOffPlain);
  EXPECT_TRUE(RadioOnMarked);
  EXPECT_TRUE(MarksDiffer);
  EXPECT_TRUE(InnerMarked);
  EXPECT_FALSE(OVIsTracking());
  EXPECT_TRUE(PumpUntil([&] { return fRecorder.count(Poster, evCustom) == 1; }));
}

}  // namespace
