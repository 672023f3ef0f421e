#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVScreen.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// The application object on a window server: the event hook, interface
// files, the main menu in its strip, activation and update events, window
// levels and the appearance.

namespace {

// A window handle's stand-in: records what it is offered and consumes what
// Consume accepts.
struct TAppTestDelegate final : OVWindowEventDelegate {
  std::function<bool(GdkEvent*)> Consume;
  std::vector<GdkEventType> Offered;
  std::vector<CGPoint> Positions;
  GtkWindow* Window = nullptr;
  bool windowDidReceiveEvent(GdkEvent* Event) override {
    Offered.push_back(Event->type);
    CGPoint P;
    if (Event->type == GDK_BUTTON_PRESS && OVAppGetEventPosition(Event, Window, P)) Positions.push_back(P);
    return Consume ? Consume(Event) : false;
  }
};

// A plain GTK window holding Content, shown, active, with Delegate attached.
GtkWidget* AppShowDelegateWindow(GtkWidget* Content, TAppTestDelegate& Delegate) {
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(Window), 240, 160);
  if (Content != nullptr) gtk_container_add(GTK_CONTAINER(Window), Content);
  Delegate.Window = GTK_WINDOW(Window);
  OVAppSetWindowDelegate(GTK_WINDOW(Window), &Delegate);
  gtk_widget_show_all(Window);
  PresentWindow(GTK_WINDOW(Window));
  EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Window)) != FALSE; }));
  PumpUntilIdle();
  return Window;
}

// The input-only window a widget such as a button receives its clicks on.
GdkWindow* AppInputWindowOf(GtkWidget* Widget) {
  for (GList* L = gdk_window_peek_children(gtk_widget_get_window(Widget)); L != nullptr; L = L->next) {
    gpointer Owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(L->data), &Owner);
    if (Owner == Widget) return GDK_WINDOW(L->data);
  }
  return nullptr;
}

void AppClick(GdkWindow* Window, double X, double Y) {
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X, Y);
  PumpUntilIdle();
}

// The application's events, recorded.
struct TAppGuiEvents {
  std::vector<int64_t> Ids;
  std::vector<int64_t> Numbers;  // of 1003 and 1004
  std::vector<bool> ActiveAt1000;
  int64_t ValidationAnswer = 0;
  TAppGuiEvents() { OVObjectSetEventHandler(OVApp, &Handler, this); }
  ~TAppGuiEvents() { OVObjectSetEventHandler(OVApp, nullptr, nullptr); }
  static int64_t Handler(OVHandle App, void* Data, int64_t Id, void* Payload) {
    auto* E = static_cast<TAppGuiEvents*>(Data);
    E->Ids.push_back(Id);
    if (Id == evAppValidateMenuItem || Id == evAppMenuItem) E->Numbers.push_back(*static_cast<int64_t*>(Payload));
    if (Id == evAppActivate) {
      int32_t Active = -1;
      OVObjectGetProp(App, prAppActive, 0, &Active, sizeof Active);
      E->ActiveAt1000.push_back(Active == 1);
    }
    return Id == evAppValidateMenuItem ? E->ValidationAnswer : 0;
  }
  int Count(int64_t Id) const { return static_cast<int>(std::count(Ids.begin(), Ids.end(), Id)); }
};

TEST(OVApplicationGuiTest, AConsumedKeyNeverReachesTheFocusedEntry) {
  GtkWidget* Entry = gtk_entry_new();
  TAppTestDelegate Delegate;
  Delegate.Consume = [](GdkEvent* E) { return E->key.keyval == GDK_KEY_a; };
  GtkWidget* Window = AppShowDelegateWindow(Entry, Delegate);
  gtk_widget_grab_focus(Entry);
  GdkWindow* Target = gtk_widget_get_window(Window);
  for (guint Key : {GDK_KEY_a, GDK_KEY_b, GDK_KEY_a}) {
    PutKeyEvent(Target, Key, true);
    PutKeyEvent(Target, Key, false);
  }
  PumpUntilIdle();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Entry)), "b");
  EXPECT_EQ(std::count(Delegate.Offered.begin(), Delegate.Offered.end(), GDK_KEY_PRESS), 3);
  EXPECT_EQ(std::count(Delegate.Offered.begin(), Delegate.Offered.end(), GDK_KEY_RELEASE), 3);
  gtk_widget_destroy(Window);
  PumpUntilIdle();
}

TEST(OVApplicationGuiTest, AConsumedPressNeverClicksTheButtonAndPositionsAreTheToplevels) {
  GtkWidget* Button = gtk_button_new_with_label("Press");
  gtk_widget_set_margin_start(Button, 40);
  gtk_widget_set_margin_top(Button, 30);
  gtk_widget_set_halign(Button, GTK_ALIGN_START);
  gtk_widget_set_valign(Button, GTK_ALIGN_START);
  int Clicks = 0;
  g_signal_connect(Button, "clicked", G_CALLBACK(+[](GtkButton*, int* N) { ++*N; }), &Clicks);
  TAppTestDelegate Delegate;
  bool Consume = true;
  Delegate.Consume = [&](GdkEvent* E) { return Consume && E->type != GDK_MOTION_NOTIFY; };
  GtkWidget* Window = AppShowDelegateWindow(Button, Delegate);
  GdkWindow* Input = AppInputWindowOf(Button);
  ASSERT_NE(Input, nullptr);
  AppClick(Input, 5, 6);
  EXPECT_EQ(Clicks, 0);
  ASSERT_EQ(Delegate.Positions.size(), 1u);
  // The event's own coordinates are the button's; the delegate's are the toplevel's.
  int X = 0, Y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(Button, Window, 5, 6, &X, &Y));
  EXPECT_GE(X, 40);
  EXPECT_EQ(Delegate.Positions[0].x, X);
  EXPECT_EQ(Delegate.Positions[0].y, Y);
  // A press made before the window manager moved the window by (300, 200):
  // its root position is the old one, its own still lies on the button.
  int RootX = 0, RootY = 0;
  gdk_window_get_root_coords(Input, 5, 6, &RootX, &RootY);
  GdkEvent* Early = gdk_event_new(GDK_BUTTON_PRESS);
  Early->button.window = GDK_WINDOW(g_object_ref(Input));
  gdk_event_set_device(Early, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  Early->button.button = 1;
  Early->button.x = 5;
  Early->button.y = 6;
  Early->button.x_root = RootX - 300;
  Early->button.y_root = RootY - 200;
  gdk_display_put_event(gdk_display_get_default(), Early);
  gdk_event_free(Early);
  PumpUntilIdle();
  ASSERT_EQ(Delegate.Positions.size(), 2u);
  EXPECT_EQ(Delegate.Positions[1].x, X);
  EXPECT_EQ(Delegate.Positions[1].y, Y);
  Consume = false;
  AppClick(Input, 5, 6);
  EXPECT_EQ(Clicks, 1);
  gtk_widget_destroy(Window);
  PumpUntilIdle();
}

TEST(OVApplicationGuiTest, WhileAModalWindowRunsOtherWindowsAreNotOffered) {
  TAppTestDelegate ModalDelegate, OtherDelegate;
  GtkWidget* Other = AppShowDelegateWindow(nullptr, OtherDelegate);
  GtkWidget* Modal = AppShowDelegateWindow(nullptr, ModalDelegate);
  GtkWindow* Previous = OVAppSetModalWindow(GTK_WINDOW(Modal));
  AppClick(gtk_widget_get_window(Other), 10, 10);
  AppClick(gtk_widget_get_window(Modal), 10, 10);
  PutKeyEvent(gtk_widget_get_window(Other), GDK_KEY_x, true);
  PumpUntilIdle();
  EXPECT_TRUE(OtherDelegate.Offered.empty());
  EXPECT_EQ(std::count(ModalDelegate.Offered.begin(), ModalDelegate.Offered.end(), GDK_BUTTON_PRESS), 1);
  EXPECT_EQ(OVAppSetModalWindow(Previous), GTK_WINDOW(Modal));
  // Once the run ends, the other window is offered its events again.
  AppClick(gtk_widget_get_window(Other), 10, 10);
  EXPECT_EQ(std::count(OtherDelegate.Offered.begin(), OtherDelegate.Offered.end(), GDK_BUTTON_PRESS), 1);
  gtk_widget_destroy(Modal);
  gtk_widget_destroy(Other);
  PumpUntilIdle();
}

struct TAppNibModule {
  OVHandle Module;
  TAppNibModule() {
    const std::string Path = std::string(KX_TEST_DATA_DIR) + "/nib";
    const CFStringHolder Text(CFStringCreateWithBytes(Path.data(), Path.size(), kCFStringEncodingUTF8));
    Module = OVModuleCreate(Text.get());
  }
  ~TAppNibModule() { OVObjectDispose(Module); }
};

// The windows a file's loading could leave behind: toplevels of the normal
// type that were not there when the test began. Other toplevels come and go
// on their own (a tooltip, a pop-up of an earlier test closing) and are
// none of the loading's. Those there before are kept alive, so a new window
// cannot take the address of one freed meanwhile.
class TAppNewWindows {
public:
  TAppNewWindows() {
    GList* List = gtk_window_list_toplevels();
    for (GList* L = List; L != nullptr; L = L->next) fBefore.push_back(GTK_WINDOW(g_object_ref(L->data)));
    g_list_free(List);
  }
  ~TAppNewWindows() {
    for (GtkWindow* Window : fBefore) g_object_unref(Window);
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> Titles;
    GList* List = gtk_window_list_toplevels();
    for (GList* L = List; L != nullptr; L = L->next) {
      GtkWindow* Window = GTK_WINDOW(L->data);
      if (gtk_window_get_window_type(Window) != GTK_WINDOW_TOPLEVEL ||
          std::find(fBefore.begin(), fBefore.end(), Window) != fBefore.end())
        continue;
      const char* Title = gtk_window_get_title(Window);
      Titles.emplace_back(Title != nullptr ? Title : "(untitled)");
    }
    g_list_free(List);
    return Titles;
  }

private:
  std::vector<GtkWindow*> fBefore;
};

// Broken files answer false, leave the answer untouched, warn about nothing
// (the kit fails the test on any GLib warning) and leave no window behind.
TEST(OVApplicationGuiTest, BrokenInterfaceFilesFailWithoutWarningsOrLeftovers) {
  TAppNibModule Nibs;
  const TAppNewWindows Windows;
  GtkBuilder* Marker = gtk_builder_new();
  for (const char* Name : {"Missing", "Truncated", "NotXml", "NestedObject", "UnknownClass", "DuplicateIds"}) {
    SCOPED_TRACE(Name);
    OVNibContents Out;
    Out.Builder = Marker;
    EXPECT_FALSE(OVAppLoadNibFile(Nibs.Module, Name, Out));
    EXPECT_EQ(Out.Builder, Marker);
    EXPECT_EQ(Out.Window, nullptr);
    PumpUntilIdle();
    EXPECT_EQ(Windows.titles(), std::vector<std::string>());
  }
  g_object_unref(Marker);
  OVNibContents Unnamed;
  EXPECT_FALSE(OVAppLoadNibFile(Nibs.Module, nullptr, Unnamed));
}

TEST(OVApplicationGuiTest, AnInterfaceFileAnswersItsLastTopLevelWindowAndMenu) {
  TAppNibModule Nibs;
  OVNibContents Out;
  ASSERT_TRUE(OVAppLoadNibFile(Nibs.Module, "Good", Out));
  ASSERT_NE(Out.Builder, nullptr);
  ASSERT_NE(Out.Window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(Out.Window), "Last");
  ASSERT_NE(Out.Menu, nullptr);
  EXPECT_TRUE(GTK_IS_MENU(Out.Menu));
  EXPECT_EQ(Out.Menu, gtk_widget_get_parent(GTK_WIDGET(gtk_builder_get_object(Out.Builder, "contextItem"))));
  EXPECT_TRUE(GTK_IS_BUTTON(gtk_builder_get_object(Out.Builder, "okButton")));
  OVAppDestroyNibContents(Out);
  EXPECT_EQ(Out.Builder, nullptr);
  OVNibContents Plain;
  ASSERT_TRUE(OVAppLoadNibFile(Nibs.Module, "NoWindow", Plain));
  EXPECT_EQ(Plain.Window, nullptr);
  EXPECT_EQ(Plain.Menu, nullptr);
  OVAppDestroyNibContents(Plain);
  PumpUntilIdle();
}

TEST(OVApplicationGuiTest, ApplicationMenuItemsAreValidatedAndRaiseTheirNumbers) {
  TAppNibModule Nibs;
  OVNibContents Menu;
  ASSERT_TRUE(OVAppLoadNibFile(Nibs.Module, "MainMenu", Menu));
  auto Item = [&](const char* Id) { return GTK_WIDGET(gtk_builder_get_object(Menu.Builder, Id)); };
  TAppGuiEvents Events;
  const char* Ids[] = {"aboutItem", "preferencesItem", "customItem1", "customItem2"};
  for (int64_t N = 0; N < 4; ++N) EXPECT_EQ(OVAppGetMenuItemAction(Item(Ids[N])), N);
  EXPECT_EQ(OVAppGetMenuItemAction(Item("otherItem")), -1);
  struct TCase {
    int64_t Answer;
    bool Visible, Sensitive;
  } Cases[] = {{2, false, false}, {0, true, true}, {1, true, false}, {0, true, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Answer);
    Events.ValidationAnswer = C.Answer;
    Events.Numbers.clear();
    OVAppValidateMenu(Item("applicationMenu"));
    EXPECT_EQ(Events.Numbers, (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(gtk_widget_get_visible(Item("aboutItem")) != FALSE, C.Visible);
    EXPECT_EQ(gtk_widget_get_sensitive(Item("aboutItem")) != FALSE, C.Sensitive);
  }
  EXPECT_TRUE(gtk_widget_get_sensitive(Item("otherItem")));  // left to the menus
  EXPECT_FALSE(OVAppValidateMenuItem(Item("otherItem")));
  EXPECT_FALSE(gtk_widget_get_sensitive(Item("otherItem")));
  Events.Numbers.clear();
  gtk_menu_item_activate(GTK_MENU_ITEM(Item("customItem2")));
  gtk_menu_item_activate(GTK_MENU_ITEM(Item("aboutItem")));
  gtk_menu_item_activate(GTK_MENU_ITEM(Item("otherItem")));
  EXPECT_EQ(Events.Numbers, (std::vector<int64_t>{3, 0}));
  EXPECT_EQ(Events.Count(evAppMenuItem), 2);
  OVAppDestroyNibContents(Menu);
}

// An interface file put into the test executable's bundle for one test.
struct TAppBundledFile {
  std::filesystem::path Path;
  std::string Name;
  TAppBundledFile(const std::string& Fixture) {
    const std::filesystem::path Bundle = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    Name = Fixture + std::to_string(getpid());
    Path = Bundle / "Resources" / (Name + ".ui");
    std::filesystem::create_directories(Path.parent_path());
    std::filesystem::copy_file(std::string(KX_TEST_DATA_DIR) + "/nib/Resources/" + Fixture + ".ui", Path,
                               std::filesystem::copy_options::overwrite_existing);
  }
  ~TAppBundledFile() { std::filesystem::remove(Path); }
  CFStringHolder text() const { return CFStringHolder(CFStringCreateWithBytes(Name.data(), Name.size(), kCFStringEncodingUTF8)); }
};

std::vector<std::pair<OVHandle, bool>> AppGuiMerges;
void AppGuiRecordMerge(GtkMenuShell* Bar, OVHandle Menu, bool Merge) {
  EXPECT_TRUE(GTK_IS_MENU_BAR(Bar));
  AppGuiMerges.emplace_back(Menu, Merge);
}

double AppWorkAreaTop() { return OVGetMonitors().at(0).WorkArea.origin.y; }
double AppWorkAreaHeight() { return OVGetMonitors().at(0).WorkArea.size.height; }
// The window manager's own work area, without this process's mends: the
// strut has reached it once its top is below the monitor's.
bool AppWindowManagerHonoursStrut() {
  GdkRectangle Area;
  gdk_monitor_get_workarea(OVGetMonitors().at(0).Monitor, &Area);
  return Area.y > 0;
}

// The main menu is loaded once per application: this test is the only one
// that sets it. The work area is read from GDK through OVGetMonitors.
TEST(OVApplicationGuiTest, TheMainMenuLivesInAStripWhoseStrutShrinksTheWorkAreaOnce) {
  ASSERT_EQ(OVAppGetMainMenuBar(), nullptr);
  const CGRect Monitor = OVGetMonitors().at(0).Bounds;
  ASSERT_EQ(AppWorkAreaHeight(), Monitor.size.height);
  const OVMainMenuMerger Previous = OVAppSetMainMenuMerger(&AppGuiRecordMerge);
  OVHandle MenuA = new OVObject(), MenuB = new OVObject();

  // Files without a bar, or missing, are reported and change nothing.
  const TAppBundledFile NoBar("MenuWithoutBar");
  for (CFStringRef Name : {NoBar.text().release(), CFStringCreateWithBytes("Absent", 6, kCFStringEncodingUTF8)}) {
    testing::internal::CaptureStderr();
    OVApplicationSetMainMenu(OVApp, MenuA, Name);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No main menu resource found.\n");
    CFRelease(Name);
  }
  EXPECT_EQ(OVAppGetMainMenuBar(), nullptr);
  EXPECT_TRUE(AppGuiMerges.empty());

  const TAppBundledFile Main("MainMenu");
  OVApplicationSetMainMenu(OVApp, MenuA, Main.text().get());
  OVApplicationSetMainMenu(OVApp, MenuA, nullptr);  // the same handle: merged once
  ASSERT_NE(OVAppGetMainMenuBar(), nullptr);
  GtkWindow* Strip = OVAppGetMenuStripWindow();
  ASSERT_NE(Strip, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(OVAppGetMainMenuBar())), GTK_WIDGET(Strip));
  EXPECT_EQ(gtk_window_get_type_hint(Strip), GDK_WINDOW_TYPE_HINT_DOCK);
  EXPECT_FALSE(gtk_window_get_decorated(Strip));
  // Until the window manager has read the strut, the strip is cut off GDK's
  // area here; waiting for both keeps its late answer out of the steps below.
  EXPECT_TRUE(PumpUntil([&] {
    return gtk_widget_get_mapped(GTK_WIDGET(Strip)) && AppWorkAreaTop() > 0 && AppWindowManagerHonoursStrut();
  }));
  PumpUntilIdle();
  const int Height = gtk_widget_get_allocated_height(GTK_WIDGET(Strip));
  EXPECT_GT(Height, 10);
  EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(Strip)), Monitor.size.width);
  int X = -1, Y = -1;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(Strip)), &X, &Y);
  EXPECT_EQ(X, Monitor.origin.x);
  EXPECT_EQ(Y, Monitor.origin.y);
  EXPECT_EQ(AppWorkAreaTop(), Monitor.origin.y + Height);
  EXPECT_EQ(AppWorkAreaHeight(), Monitor.size.height - Height);

  OVApplicationSetMainMenu(OVApp, MenuB, nullptr);
  OVApplicationSetMainMenu(OVApp, nullptr, nullptr);
  EXPECT_EQ(AppGuiMerges, (std::vector<std::pair<OVHandle, bool>>{{MenuA, true}, {MenuA, false}, {MenuB, true}, {MenuB, false}}));

  // Hiding gives the height back; showing takes it once more, not twice.
  OVAppSetMenuStripHidden(true);
  EXPECT_TRUE(PumpUntil([&] { return AppWorkAreaHeight() == Monitor.size.height; }));
  OVAppSetMenuStripHidden(false);
  EXPECT_TRUE(PumpUntil([&] { return AppWorkAreaHeight() < Monitor.size.height && AppWindowManagerHonoursStrut(); }));
  PumpUntilIdle();
  EXPECT_EQ(AppWorkAreaHeight(), Monitor.size.height - Height);

  // Leave the work area whole for the tests after this one.
  OVAppSetMenuStripHidden(true);
  EXPECT_TRUE(PumpUntil([&] { return AppWorkAreaHeight() == Monitor.size.height; }));
  OVAppSetMainMenuMerger(Previous);
  OVObjectDispose(MenuA);
  OVObjectDispose(MenuB);
}

TEST(OVApplicationGuiTest, ActivationFlipsRaiseActivateAndEachPassRaisesOneUpdate) {
  TAppGuiEvents Events;
  TAppTestDelegate Delegate;
  PumpUntilIdle();
  Events.Ids.clear();
  GtkWidget* Window = AppShowDelegateWindow(nullptr, Delegate);
  EXPECT_TRUE(PumpUntil([&] { return Events.Count(evAppActivate) == 1; }));
  EXPECT_EQ(Events.ActiveAt1000, std::vector<bool>{true});
  EXPECT_GT(Events.Count(evAppUpdate), 0);
  // An idle loop raises no updates; one key raises some, and then it is idle again.
  PumpUntilIdle();
  const int Updates = Events.Count(evAppUpdate);
  EXPECT_EQ(DispatchReady(), 0);
  PutKeyEvent(gtk_widget_get_window(Window), GDK_KEY_q, true);
  PumpUntilIdle();
  EXPECT_GT(Events.Count(evAppUpdate), Updates);
  gtk_widget_destroy(Window);
  EXPECT_TRUE(PumpUntil([&] { return Events.Count(evAppActivate) == 2; }));
  EXPECT_EQ(Events.ActiveAt1000, (std::vector<bool>{true, false}));
  PumpUntilIdle();
  EXPECT_EQ(Events.Count(evAppActivate), 2);
}

TEST(OVApplicationGuiTest, NormalisationLowersFloatingWindowsAndTheLastRestoreRaisesThem) {
  GtkWidget* Floating = ShowTestWindow(100, 80);
  GtkWidget* Always = ShowTestWindow(100, 80);
  OVAppSetWindowLevel(GTK_WINDOW(Floating), 3);
  OVAppSetWindowLevel(GTK_WINDOW(Always), 4);
  EXPECT_TRUE(PumpUntil([&] { return WindowKeptAbove(Floating) && WindowKeptAbove(Always); }));
  OVApplicationSetTopMosts(OVApp, 1);
  OVApplicationSetTopMosts(OVApp, 0);
  EXPECT_TRUE(PumpUntil([&] { return !WindowKeptAbove(Floating); }));
  EXPECT_EQ(OVAppGetWindowLevel(GTK_WINDOW(Floating)), 0);
  OVApplicationSetTopMosts(OVApp, 2);
  PumpUntilIdle();
  EXPECT_FALSE(WindowKeptAbove(Floating));
  EXPECT_TRUE(WindowKeptAbove(Always));
  OVApplicationSetTopMosts(OVApp, 2);
  EXPECT_TRUE(PumpUntil([&] { return WindowKeptAbove(Floating); }));
  EXPECT_EQ(OVAppGetWindowLevel(GTK_WINDOW(Floating)), 3);
  EXPECT_EQ(OVAppGetWindowLevel(GTK_WINDOW(Always)), 4);
  gtk_widget_destroy(Floating);
  gtk_widget_destroy(Always);
  PumpUntilIdle();
}

TEST(OVApplicationGuiTest, APushedAppearanceStaysCurrentUntilItIsPopped) {
  GtkSettings* Settings = gtk_settings_get_default();
  EXPECT_FALSE(OVAppIsAppearanceDark());  // Adwaita, light
  g_object_set(Settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_TRUE(OVAppIsAppearanceDark());  // follows the effective one
  OVApplicationSetCurrentAppearanceToEffective(OVApp);
  g_object_set(Settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_TRUE(OVAppIsAppearanceDark());  // the pushed one holds
  OVApplicationSetCurrentAppearanceToEffective(OVApp);
  EXPECT_FALSE(OVAppIsAppearanceDark());
  OVApplicationRestoreCurrentAppearance(OVApp);
  EXPECT_TRUE(OVAppIsAppearanceDark());
  OVApplicationRestoreCurrentAppearance(OVApp);
  EXPECT_FALSE(OVAppIsAppearanceDark());
  PumpUntilIdle();
}

}  // namespace
