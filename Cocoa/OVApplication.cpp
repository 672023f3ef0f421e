/*
 * Runs the application object on GTK: it filters GDK events, drives the main loop, launches and
 * terminates the program, and keeps program-wide state. AppEventHook receives GDK's events, arms
 * one update idle, offers input to the window's delegate and then to the menus' key equivalents,
 * and passes what is left to GTK. The free functions forward to the current application where
 * there is one, while the modal window, launch arguments and replaceable hooks are file-level
 * state that works without it. Creation opens the window server first, run launches once and then
 * loops, and termination quits the running loops or marks the next run to return.
 */
#include "Cocoa/OVApplication.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVMenuStrip.h"
#include "Cocoa/OVToolTips.h"

namespace {

const char* const AppDelegateKey = "OVWindowEventDelegate";
const char* const AppLevelKey = "OVWindowLevel";
const char* const AppWatchedKey = "OVAppWatched";

// Held without a reference: whoever sets it must put the previous window back before this one is
// destroyed, as OVAppModalScope does.
GtkWindow* AppModalWindow = nullptr;
// Unset means the launch reads the kernel's command line; a set but empty list means a launch
// without files.
std::optional<std::vector<std::string>> AppLaunchArguments;

// Stands in while no merger is set, so AppMerger is never null and setMainMenu calls it unchecked.
void AppNoMerge(GtkMenuShell*, OVHandle, bool) {}
OVMainMenuMerger AppMerger = &AppNoMerge;
bool AppNoKeyEquivalent(GdkEventKey*) { return false; }
OVKeyEquivalentHandler AppKeyEquivalent = &AppNoKeyEquivalent;

// Gives nullptr both when there is no application and when OVApp is an object of another class, so
// callers test a single result.
OVApplication* AppCurrent() { return dynamic_cast<OVApplication*>(OVApp); }

void AppReportFailure(const char* Function, int Line, const char* Description) {
  OVReportAssertion(Function, __FILE__, Line, Description);
}

// GTK's toplevels and the levels the window unit set on them.
class TGtkWindowLevels final : public OVWindowLevels {
public:
  // The list holds no references and only its cells are freed, so a caller that remembers a window
  // beyond the walk must keep() it.
  std::vector<GtkWindow*> windows() override {
    std::vector<GtkWindow*> Result;
    if (!OVHasDisplay()) return Result;
    GList* Toplevels = gtk_window_list_toplevels();
    for (GList* L = Toplevels; L != nullptr; L = L->next) Result.push_back(GTK_WINDOW(L->data));
    g_list_free(Toplevels);
    return Result;
  }
  int32_t level(GtkWindow* Window) override { return OVAppGetWindowLevel(Window); }
  void setLevel(GtkWindow* Window, int32_t Level) override { OVAppSetWindowLevel(Window, Level); }
  void keep(GtkWindow* Window) override { g_object_ref(Window); }
  void drop(GtkWindow* Window) override { g_object_unref(Window); }
};

TGtkWindowLevels AppGtkLevels;
OVWindowLevels* AppLevels = &AppGtkLevels;

// The folder of the executable: the main bundle.
std::string AppExecutableFolder() {
  std::vector<char> Buffer(4096);
  for (;;) {
    // readlink adds no terminating zero and cuts a long path silently. A result that fills the
    // buffer may therefore be cut, and is read again with twice the room: 4096 bytes, then 8192.
    const ssize_t N = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (N < 0) return ".";
    if (static_cast<size_t>(N) < Buffer.size()) {
      std::string Path(Buffer.data(), static_cast<size_t>(N));
      const size_t Slash = Path.rfind('/');
      // "/opt/app/bin" gives "/opt/app". For "/bin" the slash is at 0 and substr would give an
      // empty string, so the root is named explicitly.
      return Slash == 0 ? "/" : Path.substr(0, Slash);
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

// The program's arguments without its name, as the kernel keeps them.
std::vector<std::string> AppReadCommandLine() {
  std::ifstream File("/proc/self/cmdline", std::ios::binary);
  const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  std::vector<std::string> Arguments;
  size_t Start = 0;
  // Each argument ends in a zero byte, and empty ones count: "prog", "a", "" and "b" come out as
  // four entries. The last zero puts Start at the text's size, so no extra empty entry follows it.
  // Without a final zero, min takes the rest of the text.
  while (Start < Text.size()) {
    const size_t End = std::min(Text.find('\0', Start), Text.size());
    Arguments.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  if (!Arguments.empty()) Arguments.erase(Arguments.begin());
  return Arguments;
}

bool AppEffectiveDark() {
  if (!OVHasDisplay()) return false;
  GtkSettings* Settings = gtk_settings_get_default();
  if (Settings == nullptr) return false;
  gboolean PreferDark = FALSE;
  gchar* Theme = nullptr;
  g_object_get(Settings, "gtk-application-prefer-dark-theme", &PreferDark, "gtk-theme-name", &Theme, nullptr);
  std::string Name = Theme != nullptr ? Theme : "";
  g_free(Theme);
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 127 would be as plain char.
  std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
  // "Adwaita-dark" counts as dark even without the preference. The size is tested first because a
  // name shorter than four characters would wrap the subtraction and make compare throw.
  return PreferDark != FALSE || (Name.size() >= 4 && Name.compare(Name.size() - 4, 4, "dark") == 0);
}

// Types outside this list, such as exposure, focus and crossing events, go to GTK without the
// delegate being asked.
bool AppIsOfferedEventType(GdkEventType Type) {
  switch (Type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
      return true;
    default:
      return false;
  }
}

// Whether GTK hands Event to a grab of another toplevel than Window: a
// combo box's list, a menu, an entry's completion (the keyboard's focus
// stays with Window meanwhile). Such events are GTK's: Escape closes the
// list, not the dialog under it. The grab is found as GTK finds it: the
// event's device's first, then the group's.
bool AppGrabElsewhere(GtkWindow* Window, GdkEvent* Event) {
  GtkWindowGroup* Group = gtk_window_get_group(Window);
  GtkWidget* Grab = nullptr;
  if (GdkDevice* Device = gdk_event_get_device(Event)) Grab = gtk_window_group_get_current_device_grab(Group, Device);
  if (Grab == nullptr) Grab = gtk_window_group_get_current_grab(Group);
  // A grab inside Window itself does not count, so the delegate still sees events while one of its
  // own widgets holds the grab.
  return Grab != nullptr && gtk_widget_get_toplevel(Grab) != GTK_WIDGET(Window);
}

// Whether the delegate of the event's toplevel consumed the event, or, for a
// key press it declined, a key equivalent of the menus took it.
bool AppOfferEvent(GdkEvent* Event) {
  if (!AppIsOfferedEventType(Event->type) || Event->any.window == nullptr) return false;
  gpointer Owner = nullptr;
  // GTK stores the owning widget as a GdkWindow's user data. Going to the toplevel first finds the
  // GtkWindow even when the event was reported on a child's window.
  gdk_window_get_user_data(gdk_window_get_toplevel(Event->any.window), &Owner);
  if (Owner == nullptr || !GTK_IS_WINDOW(Owner)) return false;
  GtkWindow* Window = GTK_WINDOW(Owner);
  OVWindowEventDelegate* Delegate = OVAppGetWindowDelegate(Window);
  // During a modal run other windows' events are not offered, but they are not swallowed either:
  // false sends them on to GTK, whose own grabs decide.
  if (Delegate == nullptr || (AppModalWindow != nullptr && AppModalWindow != Window)) return false;
  if (AppGrabElsewhere(Window, Event)) return false;
  // The delegate may close the window.
  g_object_ref(Window);
  // Delegate is not touched after this call, since handling the event may end its life; only
  // Window is held by a reference.
  bool Handled = Delegate->windowDidReceiveEvent(Event);
  if (!Handled && Event->type == GDK_KEY_PRESS) Handled = AppKeyEquivalent(&Event->key);
  g_object_unref(Window);
  return Handled;
}

// GDK's event handler while an application exists on a window server.
void AppEventHook(GdkEvent* Event, gpointer) {
  // Armed before the event is offered, so an event that the delegate consumes also leads to an
  // update.
  if (OVApplication* App = AppCurrent()) App->armUpdate();
  if (AppOfferEvent(Event)) return;
  gtk_main_do_event(Event);
}

// Reads only the instance, so it fits any signal.
void ArmAppUpdate(gpointer) {
  if (OVApplication* App = AppCurrent()) App->armUpdate();
}

}  // namespace

// --- window delegates, modal window, event positions --------------------------

void OVAppSetWindowDelegate(GtkWindow* Window, OVWindowEventDelegate* Delegate) {
  if (Window == nullptr) return;
  g_object_set_data(G_OBJECT(Window), AppDelegateKey, Delegate);
  // A framework window that stops being active, or goes away while active,
  // may change whether the program is active.
  if (Delegate != nullptr && g_object_get_data(G_OBJECT(Window), AppWatchedKey) == nullptr) {
    // The mark stays when the delegate is detached, so attaching another one later does not
    // connect the two signals a second time.
    g_object_set_data(G_OBJECT(Window), AppWatchedKey, GINT_TO_POINTER(1));
    g_signal_connect(Window, "notify::is-active", G_CALLBACK(ArmAppUpdate), nullptr);
    g_signal_connect(Window, "unmap", G_CALLBACK(ArmAppUpdate), nullptr);
  }
}

OVWindowEventDelegate* OVAppGetWindowDelegate(GtkWindow* Window) {
  if (Window == nullptr) return nullptr;
  return static_cast<OVWindowEventDelegate*>(g_object_get_data(G_OBJECT(Window), AppDelegateKey));
}

GtkWindow* OVAppSetModalWindow(GtkWindow* Window) {
  GtkWindow* Previous = AppModalWindow;
  AppModalWindow = Window;
  return Previous;
}

GtkWindow* OVAppGetModalWindow() { return AppModalWindow; }

// GDK's X11 call, declared here rather than through <gdk/gdkx.h>, whose
// Xlib macros (None, Above, Status...) would reach every unit batched with
// this one. The framework runs on GDK's X11 backend only.
extern "C" guint32 gdk_x11_get_server_time(GdkWindow* Window);

guint32 OVAppUserTime(GtkWindow* Window) {
  // GTK answers GDK_CURRENT_TIME when no event is being handled or the event has no time; only
  // then is the X server asked.
  if (const guint32 Time = gtk_get_current_event_time(); Time != GDK_CURRENT_TIME) return Time;
  if (Window == nullptr) return GDK_CURRENT_TIME;
  // The server is asked through a GdkWindow, which a widget has only once it is realized. Without
  // a Window the answer stays GDK_CURRENT_TIME.
  gtk_widget_realize(GTK_WIDGET(Window));
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(Window));
  return Own != nullptr ? gdk_x11_get_server_time(Own) : GDK_CURRENT_TIME;
}

// The initialiser records the outer run's window before the body lowers the floating windows.
// Scopes must end in the reverse order of their start, or a stale window would be put back.
OVAppModalScope::OVAppModalScope(GtkWindow* Window) : fPrevious(OVAppSetModalWindow(Window)) {
  if (OVApplication* App = AppCurrent()) App->setTopMosts(0);
}

OVAppModalScope::~OVAppModalScope() {
  if (OVApplication* App = AppCurrent()) App->setTopMosts(2);
  OVAppSetModalWindow(fPrevious);
}

bool OVAppGetEventPosition(const GdkEvent* Event, GtkWindow* Window, CGPoint& Position) {
  if (Event == nullptr || Window == nullptr) return false;
  GdkWindow* Top = gtk_widget_get_window(GTK_WIDGET(Window));
  if (Top == nullptr) return false;
  // The event's own coordinates, carried up to the toplevel through the
  // positions of the windows between: they hold whatever the window manager
  // did to the toplevel since the event was made. The root position minus
  // the toplevel's origin now would mix two moments.
  gdouble X = 0, Y = 0;
  if (Event->any.window != nullptr && gdk_event_get_coords(Event, &X, &Y)) {
    GdkWindow* Own = Event->any.window;
    // Each step adds the child's place in its parent: a point at (10, 5) in a child placed at
    // (100, 40) becomes (110, 45). The walk ends at Top, or at a window that is not a child, which
    // means the event belongs to another toplevel.
    while (Own != Top && Own != nullptr && gdk_window_get_window_type(Own) == GDK_WINDOW_CHILD) {
      gdouble ParentX = 0, ParentY = 0;
      gdk_window_coords_to_parent(Own, X, Y, &ParentX, &ParentY);
      X = ParentX;
      Y = ParentY;
      Own = gdk_window_get_effective_parent(Own);
    }
    if (Own == Top) {
      Position = CGPoint{X, Y};
      return true;
    }
  }
  // Another toplevel's event (a grab's): only the root position relates the
  // two.
  gdouble RootX = 0, RootY = 0;
  // X and Y may have been moved by the walk above; in the fallback below gdk_event_get_coords
  // fills them afresh, so the sum with the window's origin starts from the event's own
  // coordinates.
  if (!gdk_event_get_root_coords(Event, &RootX, &RootY)) {
    // Touchpad gestures carry only coordinates in their own window.
    if (Event->any.window == nullptr || !gdk_event_get_coords(Event, &X, &Y)) return false;
    int OwnX = 0, OwnY = 0;
    gdk_window_get_origin(Event->any.window, &OwnX, &OwnY);
    RootX = OwnX + X;
    RootY = OwnY + Y;
  }
  int OriginX = 0, OriginY = 0;
  gdk_window_get_origin(Top, &OriginX, &OriginY);
  // A root position of (500, 300) with the toplevel's origin at (420, 260) gives (80, 40). The
  // result may be negative or exceed the window's size when the pointer is outside it.
  Position = CGPoint{RootX - OriginX, RootY - OriginY};
  return true;
}

// --- wrapper registry, scroll count, appearance, strip --------------------------

void OVAppSetWrapperForView(GtkWidget* View, OVHandle Control) {
  if (View == nullptr || Control == nullptr) return;
  if (OVApplication* App = AppCurrent())
    App->setWrapperForView(View, Control);
  else
    AppReportFailure("setWrapperForNSObject:wrapper:", __LINE__, "No application for the wrapper dictionary");
}

OVHandle OVAppGetWrapperForView(GtkWidget* View) {
  OVApplication* App = AppCurrent();
  return App != nullptr ? App->getWrapperForView(View) : nullptr;
}

void OVAppRemoveWrapperForView(GtkWidget* View) {
  if (OVApplication* App = AppCurrent()) App->removeWrapperForView(View);
}

void OVAppNotifyInScrollEvent(bool Entering) {
  if (OVApplication* App = AppCurrent()) App->notifyInScrollEvent(Entering);
}

bool OVAppIsScrollEvent() {
  OVApplication* App = AppCurrent();
  return App != nullptr && App->isScrollEvent();
}

bool OVAppIsAppearanceDark() {
  OVApplication* App = AppCurrent();
  // Without an application there is no pushed appearance, so GTK's settings are read directly.
  return App != nullptr ? App->isAppearanceDark() : AppEffectiveDark();
}

void OVAppSetMenuStripHidden(bool Hidden) {
  if (OVApplication* App = AppCurrent()) App->setMenuStripHidden(Hidden);
}

bool OVAppIsMenuStripHidden() {
  OVApplication* App = AppCurrent();
  return App != nullptr && App->isMenuStripHidden();
}

GtkWindow* OVAppGetMenuStripWindow() {
  OVApplication* App = AppCurrent();
  return App != nullptr ? App->menuStripWindow() : nullptr;
}

// --- application menu, main menu --------------------------------------------------

bool OVAppValidateMenuItem(GtkWidget* Item) {
  if (Item == nullptr) return false;
  int64_t Number = OVAppGetMenuItemAction(Item);
  // A negative number marks an item without an application action; with no application there is
  // nobody to ask. Both leave the item insensitive, its visibility unchanged.
  if (Number < 0 || OVApp == nullptr) {
    gtk_widget_set_sensitive(Item, FALSE);
    return false;
  }
  const int64_t Result = OVApp->sendEvent(evAppValidateMenuItem, &Number);
  // Visibility is set for each answer, not just for 2, so an item hidden by an earlier validation
  // reappears once the answer changes.
  if (GTK_IS_MENU_ITEM(Item)) gtk_widget_set_visible(Item, Result != 2);
  gtk_widget_set_sensitive(Item, Result == 0);
  return Result == 0;
}

void OVAppValidateMenu(GtkWidget* Menu) {
  if (Menu == nullptr || !GTK_IS_MENU_SHELL(Menu)) return;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Menu));
  // Items without an action are passed over here because OVAppValidateMenuItem would disable them.
  for (GList* L = Children; L != nullptr; L = L->next)
    if (OVAppGetMenuItemAction(GTK_WIDGET(L->data)) >= 0) OVAppValidateMenuItem(GTK_WIDGET(L->data));
  g_list_free(Children);
}

OVMainMenuMerger OVAppSetMainMenuMerger(OVMainMenuMerger Merger) {
  const OVMainMenuMerger Previous = AppMerger;
  // The previous function handed back may be the default one itself; setting it again has the same
  // effect as nullptr.
  AppMerger = Merger != nullptr ? Merger : &AppNoMerge;
  return Previous;
}

OVKeyEquivalentHandler OVAppSetKeyEquivalentHandler(OVKeyEquivalentHandler Handler) {
  const OVKeyEquivalentHandler Previous = AppKeyEquivalent;
  AppKeyEquivalent = Handler != nullptr ? Handler : &AppNoKeyEquivalent;
  return Previous;
}

GtkMenuShell* OVAppGetMainMenuBar() {
  OVApplication* App = AppCurrent();
  return App != nullptr ? App->mainMenuBar() : nullptr;
}

// --- window levels ------------------------------------------------------------

void OVAppSetWindowLevel(GtkWindow* Window, int32_t Level) {
  if (Window == nullptr) return;
  g_object_set_data(G_OBJECT(Window), AppLevelKey, GINT_TO_POINTER(Level));
  // Levels 3 and 4 are kept above and 0 is not. The number is stored separately because GTK's flag
  // alone could not tell 3 from 4, which setTopMosts needs.
  gtk_window_set_keep_above(Window, Level > 2);
}

int32_t OVAppGetWindowLevel(GtkWindow* Window) {
  // A window whose level was never set has no data, which reads as 0, the normal level.
  return Window != nullptr ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(Window), AppLevelKey)) : 0;
}

OVWindowLevels* OVAppSetWindowLevels(OVWindowLevels* Levels) {
  OVWindowLevels* Previous = AppLevels;
  AppLevels = Levels != nullptr ? Levels : &AppGtkLevels;
  // The built-in source is reported as nullptr, so a caller can restore whatever it got by passing
  // it back.
  return Previous == &AppGtkLevels ? nullptr : Previous;
}

// --- launch -----------------------------------------------------------------------

void OVAppSetLaunchArguments(std::vector<std::string> Arguments) { AppLaunchArguments = std::move(Arguments); }

std::vector<std::string> OVAppLaunchFiles(const std::vector<std::string>& Arguments) {
  // GTK's options that take their value as the next argument.
  static const std::set<std::string> WithValue = {"--class",     "--name",      "--display",   "--gdk-debug",
                                                  "--gdk-no-debug", "--gtk-debug", "--gtk-no-debug", "--gtk-module"};
  std::vector<std::string> Files;
  for (size_t I = 0; I < Arguments.size(); ++I) {
    const std::string& Argument = Arguments[I];
    if (Argument.empty()) continue;
    if (Argument[0] == '-') {
      // Skips the option's value too: "--display", ":1", "a.txt" yields only a.txt. "--display=:1"
      // is not in the set, so the argument after it is still looked at.
      if (WithValue.count(Argument) != 0) ++I;
      continue;
    }
    // Works on the text alone, so the file need not exist: in the folder /work, "docs/../a.txt"
    // becomes "/work/a.txt".
    gchar* Absolute = g_canonicalize_filename(Argument.c_str(), nullptr);
    Files.emplace_back(Absolute);
    g_free(Absolute);
  }
  return Files;
}

// --- OVApplication ----------------------------------------------------------------

OVApplication::OVApplication() : fPool(OVAutoreleasePoolCreate()), fMainModule(new OVModule(AppExecutableFolder())) {
  // No bundle is found by its identifier here: the module is the main one,
  // shared with a reference of its own.
  fMainModule->retain();
  // Both fields name one object and each has its own reference. dispose compares the pointers so
  // that a shared module is disposed once but released twice.
  fModule = fMainModule;
  if (OVHasDisplay()) {
    // This replaces GTK's own handler, so from here on GTK sees only what AppEventHook passes to
    // gtk_main_do_event.
    gdk_event_handler_set(&AppEventHook, nullptr, nullptr);
    fHooked = true;
    // GTK's own widgets show tips too (the notebook's, the entries' icons).
    OVToolTipsInstall();
    if (GtkSettings* Settings = gtk_settings_get_default()) {
      // The reference keeps the settings object until dispose has disconnected the handlers, which
      // carry this application as a bare pointer.
      fSettings = GTK_SETTINGS(g_object_ref(Settings));
      for (const char* Signal : {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"})
        fSettingsHandlers.push_back(g_signal_connect(fSettings, Signal, G_CALLBACK(&settingsChanged), this));
    }
  }
}

void OVApplication::settingsChanged(GObject*, GParamSpec*, gpointer Self) {
  auto* App = static_cast<OVApplication*>(Self);
  if (!App->fDisposed) App->sendEvent(evAppAppearanceChanged);
}

OVApplication::~OVApplication() {
  // Disposed while terminating, and never released by the termination.
  if (fPool != nullptr) OVObjectDispose(fPool);
}

void OVApplication::dispose() {
  // Set before anything is torn down, so that armUpdate, setMainMenu and setWrapperForView refuse
  // new work if a release below calls back into the application.
  fDisposed = true;
  // Nothing could stop a run of a disposed application.
  for (GMainLoop* Loop : fRunLoops) g_main_loop_quit(Loop);
  if (fHooked) {
    // GTK's own handler, as gtk_init installed it (it ignores the data).
    gdk_event_handler_set(reinterpret_cast<GdkEventFunc>(reinterpret_cast<void (*)()>(&gtk_main_do_event)), nullptr,
                          nullptr);
    fHooked = false;
  }
  // The idle holds a bare pointer to the application, so a pending one must not outlive it.
  if (fUpdateSource != 0) {
    g_source_remove(fUpdateSource);
    fUpdateSource = 0;
  }
  // GLib gives the signals their default actions back with the last source.
  for (guint Source : fSessionEndSources) g_source_remove(Source);
  fSessionEndSources.clear();
  if (fDismissSource != 0) {
    g_source_remove(fDismissSource);
    fDismissSource = 0;
  }
  if (fSettings != nullptr) {
    for (gulong Handler : fSettingsHandlers) g_signal_handler_disconnect(fSettings, Handler);
    fSettingsHandlers.clear();
    g_object_unref(fSettings);
    fSettings = nullptr;
  }
  fAppearanceStack.clear();
  // Windows still lowered keep their present level; only the references taken by setTopMosts are
  // given back.
  for (GtkWindow* Window : fTopMostList) AppLevels->drop(Window);
  fTopMostList.clear();
  fTopMostLevel = 0;
  if (fMainMenu != nullptr) fMainMenu->release();
  fMainMenu = nullptr;
  // The strip was built around the menu bar, which belongs to the builder, so it goes before the
  // builder is released.
  delete fMenuStrip;
  fMenuStrip = nullptr;
  fMainMenuBar = nullptr;
  if (fMainMenuBuilder != nullptr) g_object_unref(fMainMenuBuilder);
  fMainMenuBuilder = nullptr;
  if (fModule != fMainModule) fModule->dispose();
  fMainModule->dispose();
  fModule->release();
  fMainModule->release();
  fModule = fMainModule = nullptr;
  for (auto& [View, Control] : fWrapperDict) Control->release();
  fWrapperDict.clear();
  while (fInScrollEvent > 0) notifyInScrollEvent(false);
  if (!fTerminating && fPool != nullptr) {
    OVObjectDispose(fPool);
    fPool = nullptr;
  }
  OVObject::dispose();
}

void OVApplication::getProp(int32_t Id, int32_t Index, const PropWriter& Writer) {
  switch (Id) {
    case prAppActive:
      Writer.writeBoolean(isActive());
      break;
    case prAppMainModule:
      Writer.writeHandle(fMainModule);
      break;
    case prAppModule:
      Writer.writeHandle(fModule);
      break;
    default:
      OVObject::getProp(Id, Index, Writer);
  }
}

void OVApplication::setWrapperForView(GtkWidget* View, OVHandle Control) {
  if (View == nullptr || Control == nullptr || fDisposed) return;
  // emplace leaves an existing entry as it is, and the handle is retained only after a successful
  // insertion, so a refused duplicate gains no reference.
  if (!fWrapperDict.emplace(View, Control).second) {
    AppReportFailure("setWrapperForNSObject:wrapper:", __LINE__, "Wrapper already in dictionary");
    return;
  }
  Control->retain();
}

OVHandle OVApplication::getWrapperForView(GtkWidget* View) const {
  if (View == nullptr) return nullptr;
  const auto Found = fWrapperDict.find(View);
  return Found != fWrapperDict.end() ? Found->second : nullptr;
}

void OVApplication::removeWrapperForView(GtkWidget* View) {
  const auto Found = fWrapperDict.find(View);
  if (Found == fWrapperDict.end()) return;
  OVHandle Control = Found->second;
  // The entry goes before the release, so code run by the handle's disposal no longer finds the
  // view and cannot release it again.
  fWrapperDict.erase(Found);
  Control->release();
}

// Begin and End stay paired: a leave at count 0 is ignored and does not reach
// OVScrollNotificationEnd. dispose relies on this to unwind the count to 0.
void OVApplication::notifyInScrollEvent(bool Entering) {
  if (Entering) {
    ++fInScrollEvent;
    OVScrollNotificationBegin();
  } else if (fInScrollEvent > 0) {
    --fInScrollEvent;
    OVScrollNotificationEnd();
  }
}

bool OVApplication::isActive() const {
  if (!OVHasDisplay()) return false;
  bool Active = false;
  GList* Toplevels = gtk_window_list_toplevels();
  // A window being destroyed may still be flagged active, so it is not counted. The walk stops at
  // the first active window.
  for (GList* L = Toplevels; L != nullptr && !Active; L = L->next)
    Active = gtk_window_is_active(GTK_WINDOW(L->data)) && !gtk_widget_in_destruction(GTK_WIDGET(L->data));
  g_list_free(Toplevels);
  return Active;
}

void OVApplication::armUpdate() {
  // At low priority the idle runs after pending GDK events and redraws, and a pending source is
  // not armed twice: ten events in a burst lead to one evAppUpdate.
  if (fUpdateSource == 0 && !fDisposed) fUpdateSource = g_idle_add_full(G_PRIORITY_LOW, &updateIdle, this, nullptr);
}

gboolean OVApplication::updateIdle(gpointer Self) {
  auto* App = static_cast<OVApplication*>(Self);
  // Cleared before the events are sent, so an armUpdate from a handler arms a fresh idle, and a
  // dispose from a handler does not try to remove this running source.
  App->fUpdateSource = 0;
  // A handler may drop the last outside reference; this one keeps the application alive until both
  // events are done.
  App->retain();
  App->updateActivity();
  App->sendEvent(evAppUpdate);
  App->release();
  return G_SOURCE_REMOVE;
}

void OVApplication::updateActivity() {
  const bool Active = isActive();
  // The new state is stored before the event goes out, so a handler that leads back here does not
  // raise evAppActivate again for the same change.
  if (Active == fWasActive) return;
  fWasActive = Active;
  sendEvent(evAppActivate);
}

void OVApplication::setMainMenu(OVHandle Menu, const char* FileName) {
  if (fDisposed) return;
  // The interface file is loaded once, by the first call that succeeds; FileName has no effect
  // afterwards. A failed load leaves the fields unset, so a later call tries again.
  if (fMainMenuBar == nullptr) {
    OVNibContents Contents;
    const bool Loaded = OVAppLoadNibFile(fModule, FileName != nullptr ? FileName : "MainMenu", Contents);
    if (!Loaded || Contents.Menu == nullptr || !GTK_IS_MENU_BAR(Contents.Menu)) {
      OVAppDestroyNibContents(Contents);
      std::fputs("No main menu resource found.\n", stderr);
      return;
    }
    // The builder is kept because it owns the menu bar; dispose releases it.
    fMainMenuBuilder = Contents.Builder;
    fMainMenuBar = Contents.Menu;
    fMenuStrip = new OVMenuStrip(fMainMenuBar);
    // The wish to hide may have come before there was a strip; setMenuStripHidden only recorded it
    // then.
    fMenuStrip->setVisible(!fMenuStripHidden);
  }
  // Setting the same menu again does nothing, so its items are not merged twice. A first call with
  // nullptr still loads the bar and leaves it without a handle's items.
  if (Menu == fMainMenu) return;
  GtkMenuShell* Bar = GTK_MENU_SHELL(fMainMenuBar);
  // The old menu's items leave the bar while its reference is still held. With a null Menu the
  // work ends after this step.
  if (fMainMenu != nullptr) {
    AppMerger(Bar, fMainMenu, false);
    fMainMenu->release();
  }
  fMainMenu = Menu;
  if (Menu != nullptr) {
    Menu->retain();
    AppMerger(Bar, Menu, true);
  }
}

GtkMenuShell* OVApplication::mainMenuBar() const {
  return fMainMenuBar != nullptr ? GTK_MENU_SHELL(fMainMenuBar) : nullptr;
}

void OVApplication::setMenuStripHidden(bool Hidden) {
  fMenuStripHidden = Hidden;
  if (fMenuStrip != nullptr) fMenuStrip->setVisible(!Hidden);
}

GtkWindow* OVApplication::menuStripWindow() const { return fMenuStrip != nullptr ? fMenuStrip->window() : nullptr; }

// Calls are counted so that nested modal runs change levels only at the outermost edge. With two
// runs the count goes 1, 2, 1, 0: windows are lowered on reaching 1 the first time and raised
// again on reaching 0. A restore at count 0 is ignored.
void OVApplication::setTopMosts(int32_t Mode) {
  if (Mode == 2) {
    if (fTopMostLevel == 0 || --fTopMostLevel > 0) return;
    for (GtkWindow* Window : fTopMostList) {
      // Only windows found at level 3 were collected, so 3 is the right level for each of them
      // without remembering it.
      AppLevels->setLevel(Window, 3);
      AppLevels->drop(Window);
    }
    fTopMostList.clear();
    return;
  }
  if (fTopMostLevel++ > 0) return;
  for (GtkWindow* Window : AppLevels->windows()) {
    // Level 4 windows stay above even during a modal run. Windows that become floating after this
    // walk are not lowered by it.
    if (AppLevels->level(Window) != 3) continue;
    AppLevels->setLevel(Window, 0);
    AppLevels->keep(Window);
    fTopMostList.push_back(Window);
  }
}

void OVApplication::pushAppearance() {
  // The saved value may be empty, meaning that the effective appearance is followed. The new one
  // is a fixed answer, so a theme change shows only after the matching popAppearance.
  fAppearanceStack.push_back(fCurrentAppearance);
  fCurrentAppearance = AppEffectiveDark();
}

void OVApplication::popAppearance() {
  if (fAppearanceStack.empty()) {
    AppReportFailure("OVApplicationRestoreCurrentAppearance", __LINE__, "fAppearanceStack.count > 0");
    return;
  }
  fCurrentAppearance = fAppearanceStack.back();
  fAppearanceStack.pop_back();
}

bool OVApplication::isAppearanceDark() const { return fCurrentAppearance.value_or(AppEffectiveDark()); }

// Files are announced before evAppFinishedLaunching, so its handler can tell that the command
// line's documents have already been offered.
void OVApplication::launch() {
  const std::vector<std::string> Files =
      OVAppLaunchFiles(AppLaunchArguments.has_value() ? *AppLaunchArguments : AppReadCommandLine());
  for (const std::string& File : Files) {
    const CFStringHolder Path(CFStringCreateWithBytes(File.data(), File.size(), kCFStringEncodingUTF8));
    // A name that could not be turned into a string is passed over; the files after it are still
    // opened.
    if (Path) sendEvent(evAppOpenFile, const_cast<__CFString*>(Path.get()));
  }
  sendEvent(evAppFinishedLaunching);
}

namespace {

// GTK's own dialog run and the framework's modal run both end when their
// window hides, as cancelled.
void AppHideModalWindow() {
  // An already hidden window is left alone, so the repeated timer calls do nothing while its run
  // unwinds.
  if (GtkWindow* Modal = OVAppGetModalWindow(); Modal != nullptr && gtk_widget_get_visible(GTK_WIDGET(Modal)))
    gtk_widget_hide(GTK_WIDGET(Modal));
}

}  // namespace

void OVApplication::run() {
  // The reference spans the whole run, since a handler may release the application while the loop
  // is going.
  retain();
  watchSessionEnd();
  ++fRunDepth;
  if (!fLaunched) {
    // Set before launch, so a run started by one of its handlers does not launch again.
    fLaunched = true;
    launch();
  }
  // A termination accepted before the loop started (during the launch, say).
  if (fQuitPending || fDisposed) {
    // The mark is used up here: it makes one run return, and a later run enters its loop normally.
    fQuitPending = false;
  } else {
    GMainLoop* Loop = g_main_loop_new(nullptr, FALSE);
    // Runs may nest, so loops are kept in a list; finishTermination and dispose quit all of them
    // through it.
    fRunLoops.push_back(Loop);
    g_main_loop_run(Loop);
    // Taken off the list before the last reference goes, so that no later quit reaches a freed
    // loop.
    fRunLoops.erase(std::find(fRunLoops.begin(), fRunLoops.end(), Loop));
    g_main_loop_unref(Loop);
  }
  --fRunDepth;
  release();
}

void OVApplication::terminate() {
  // A second call while the question is open, or during evAppWillTerminate, is dropped instead of
  // asking twice.
  if (fAskingToTerminate || fTerminating) return;
  retain();
  fAskingToTerminate = true;
  const int64_t Answer = sendEvent(evAppShouldTerminate);
  fAskingToTerminate = false;
  // Answer 0 accepts the quit. If the session began to end while the question was open, endSession
  // left the finish to this line, and the answer no longer matters.
  if (Answer == 0 || fSessionEnding) finishTermination();
  release();
}

void OVApplication::endSession() {
  // fSessionEnding is never cleared, so the session ends once per application.
  if (fSessionEnding || fTerminating || fDisposed) return;
  fSessionEnding = true;
  retain();
  // Checked often enough to end a question at once, seldom enough to cost
  // nothing while a window's code unwinds.
  fDismissSource = g_timeout_add(50, &dismissModal, this);
  // Hides the open window at once instead of waiting 50 ms; the timer deals with windows opened
  // afterwards by code that is still unwinding.
  AppHideModalWindow();
  // A quit's question is open: its end finishes the termination.
  if (!fAskingToTerminate) finishTermination();
  release();
}

gboolean OVApplication::dismissModal(gpointer Self) {
  auto* App = static_cast<OVApplication*>(Self);
  // With no run under way and no question open there is nothing left to dismiss. The id is cleared
  // because GLib drops the source on this answer, and dispose would otherwise remove an id that is
  // gone.
  if (App->fRunDepth == 0 && !App->fAskingToTerminate) {
    App->fDismissSource = 0;
    return G_SOURCE_REMOVE;
  }
  AppHideModalWindow();
  return G_SOURCE_CONTINUE;
}

// Callers must hold a reference, as terminate and endSession do: the fields are still used after
// evAppWillTerminate, whose handler may release the application.
void OVApplication::finishTermination() {
  fTerminating = true;
  sendEvent(evAppWillTerminate);
  fTerminating = false;
  // Disposal during the event kept the pool; it goes now.
  if (fDisposed && fPool != nullptr) {
    OVObjectDispose(fPool);
    fPool = nullptr;
  }
  // No loop exists yet when the quit comes during launch; the mark then makes run skip its loop.
  // Otherwise the nested loops are all told to quit, and each returns once the one inside it has.
  if (fRunLoops.empty())
    fQuitPending = true;
  else
    for (GMainLoop* Loop : fRunLoops) g_main_loop_quit(Loop);
}

void OVApplication::watchSessionEnd() {
  // run calls this each time, but the sources are added just once.
  if (!fSessionEndSources.empty() || fDisposed) return;
  for (const int Signal : {SIGTERM, SIGHUP})
    fSessionEndSources.push_back(g_unix_signal_add(Signal, &sessionEndSignal, this));
}

gboolean OVApplication::sessionEndSignal(gpointer Self) {
  // The sources go with the application, so Self is alive here. They stay:
  // a second signal while the first one's termination runs does nothing.
  static_cast<OVApplication*>(Self)->endSession();
  return G_SOURCE_CONTINUE;
}

// --- exported functions -----------------------------------------------------------

OVHandle OVApplicationCreateWithBundleId(CFStringRef) {
  // A second creation is reported and answers the existing application, with no reference added.
  if (OVApp != nullptr) {
    AppReportFailure("OVApplicationCreateWithBundleId", __LINE__, "Application has already been initialized");
    return OVApp;
  }
  // The window server is opened first because the constructor installs the event hook and watches
  // the settings only if there is a display. OVApp is assigned after construction, so AppCurrent
  // finds nothing while the constructor runs.
  OVOpenWindowServer();
  OVApp = new OVApplication();
  return OVApp;
}

// Unlike a direct call of the other function, asking again here is normal and reports nothing.
OVHandle OVApplicationCreate() { return OVApp != nullptr ? OVApp : OVApplicationCreateWithBundleId(nullptr); }

void OVApplicationRun() {
  if (OVApplication* App = AppCurrent()) App->run();
}

void OVApplicationTerminate() {
  if (OVApplication* App = AppCurrent()) App->terminate();
}

void OVApplicationRequestUpdate(OVHandle App) {
  // The cast turns a null handle, or one of another class, into nullptr, and the request is then
  // ignored; the functions below do the same.
  if (auto* A = dynamic_cast<OVApplication*>(App)) A->armUpdate();
}

void OVApplicationSetMainMenu(OVHandle App, OVHandle Menu, CFStringRef FileName) {
  auto* A = dynamic_cast<OVApplication*>(App);
  if (A == nullptr) return;
  if (FileName == nullptr) {
    A->setMainMenu(Menu, nullptr);
  } else {
    // The local string owns the text, so the pointer passed on stays valid for the whole
    // setMainMenu call.
    const std::string Name = CFStringGetUTF8Text(FileName);
    A->setMainMenu(Menu, Name.c_str());
  }
}

void OVApplicationSetTopMosts(OVHandle App, int32_t Mode) {
  if (auto* A = dynamic_cast<OVApplication*>(App)) A->setTopMosts(Mode);
}

void OVApplicationSetCurrentAppearanceToEffective(OVHandle App) {
  // Each call must be matched by one OVApplicationRestoreCurrentAppearance; a surplus restore is
  // reported and changes nothing.
  if (auto* A = dynamic_cast<OVApplication*>(App)) A->pushAppearance();
}

void OVApplicationRestoreCurrentAppearance(OVHandle App) {
  if (auto* A = dynamic_cast<OVApplication*>(App)) A->popAppearance();
}
