#pragma once
// Framework-internal: the application object and what it gives the window,
// control and menu units. The exported application functions are in
// Cocoa/OVBase.h.
//
// Offered events: every key, button, motion, scroll and touchpad-gesture
// event of a framework toplevel (a GtkWindow with a delegate) is first
// offered to that toplevel's delegate (the window handle); a delegate that
// answers true consumes it and GTK never dispatches it. While a modal run is
// going on, events of other toplevels pass to GTK unoffered. The hook is
// GDK's event handler, installed when the application is created on a window
// server and given back to GTK (gtk_main_do_event) at its disposal.
//
// After each loop pass that dispatched GDK events the application raises
// evAppUpdate, and evAppActivate first when "some window of the program is
// active" changed (one low-priority idle, armed by the hook).
//
// On a window server the application watches GTK's settings: a change of
// the theme name or of the dark preference raises evAppAppearanceChanged
// (the class library then tells its forms that the system colours changed).

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVRecords.h"

class OVMenuStrip;

// Implemented by window handles.
class OVWindowEventDelegate {
public:
  // True when the event was handled: GTK must not see it.
  virtual bool windowDidReceiveEvent(GdkEvent* Event) = 0;

protected:
  ~OVWindowEventDelegate() = default;
};

// Attaches Delegate to a framework toplevel (nullptr detaches); the toplevel
// does not own it.
void OVAppSetWindowDelegate(GtkWindow* Window, OVWindowEventDelegate* Delegate);
OVWindowEventDelegate* OVAppGetWindowDelegate(GtkWindow* Window);

// The window of the innermost modal run (nullptr when none runs). Runs nest:
// setting answers the previous window, which the run puts back at its end.
GtkWindow* OVAppSetModalWindow(GtkWindow* Window);
GtkWindow* OVAppGetModalWindow();

// The time to give a request made for the user on Window's behalf (showing
// and activating it): the time of the event being handled, else the X
// server's time now (one round trip; Window is realized for it). Never
// GDK_CURRENT_TIME: the window manager orders activations by their times,
// and requests without one may be applied after later ones, so activation
// would bounce between windows.
guint32 OVAppUserTime(GtkWindow* Window);

// One modal run (a dialog's or a panel's), from before its window shows to
// after it ends: Window is the modal window, and the floating windows go
// below it (the application's top-most normalisation); both are put back
// when the scope ends, also when a handler's exception ends the run.
class OVAppModalScope {
public:
  explicit OVAppModalScope(GtkWindow* Window);
  ~OVAppModalScope();
  OVAppModalScope(const OVAppModalScope&) = delete;
  OVAppModalScope& operator=(const OVAppModalScope&) = delete;

private:
  GtkWindow* fPrevious;
};

// The position of a pointer event (button, motion, scroll, touchpad gesture)
// relative to the top-left corner of Window's GdkWindow. An event's own x, y
// are relative to the GdkWindow it was reported on, which is often a child
// (a button's input-only window): they are carried up to the toplevel, so
// the position holds while the window manager moves the window. An event of
// another toplevel's window takes the root position minus the toplevel's
// root origin. False, Position untouched, for an event without coordinates
// or a window that is not realized.
bool OVAppGetEventPosition(const GdkEvent* Event, GtkWindow* Window, CGPoint& Position);

// The wrapper registry of the application: a view's identity to its control
// handle. Setting retains the handle, never the view; a view registered twice
// is reported ("Wrapper already in dictionary") and keeps its first handle. A
// look-up of nullptr or of an unknown view answers nullptr. Without an
// application nothing is registered (reported).
void OVAppSetWrapperForView(GtkWidget* View, OVHandle Control);
OVHandle OVAppGetWrapperForView(GtkWidget* View);
// Releases the registered handle; nothing for an unknown view.
void OVAppRemoveWrapperForView(GtkWidget* View);

// What an interface file loaded: the builder (objects by id), the last
// top-level window and the last top-level menu or menu bar (each nullptr
// when absent), in the file's order. The builder is owned (g_object_unref);
// window and menu are the builder's.
struct OVNibContents {
  GtkBuilder* Builder = nullptr;
  GtkWindow* Window = nullptr;
  GtkWidget* Menu = nullptr;
};

// Loads interface file Name (Resources/Name.ui: GtkBuilder XML) of Module
// (the application's module for nullptr). False, with Out untouched, when the
// file is missing or does not load: not well-formed, an <object> inside a
// <property> (refused before GtkBuilder sees it), or any GtkBuilder error
// (unknown class, duplicate id, ...); the windows a failed load had built are
// destroyed. Always false without a window server. Signal handlers named
// after the application-menu actions ("orderFrontAbout:",
// "orderFrontPreferences:", "actionForCustomMenuItem1:",
// "actionForCustomMenuItem2:") are connected to the application; other
// handler names are left unconnected.
bool OVAppLoadNibFile(OVHandle Module, const char* Name, OVNibContents& Out);
// Destroys the windows and menus of a load (GTK keeps built toplevels alive)
// and releases its builder; Contents is cleared.
void OVAppDestroyNibContents(OVNibContents& Contents);

// Hides or shows the menu-bar strip (a modal window as large as the screen
// hides it while it runs). The strip exists once a main menu was set.
void OVAppSetMenuStripHidden(bool Hidden);
// Whether the strip is hidden (or would be, once there is one).
bool OVAppIsMenuStripHidden();
// The strip's window, nullptr while there is none (for tests).
GtkWindow* OVAppGetMenuStripWindow();

// Whether system colours currently resolve in the dark appearance: the
// appearance an OVApplicationSetCurrentAppearanceToEffective made current,
// else the application's effective appearance (dark when GTK prefers a dark
// theme or the theme's name ends in "dark"; light without a window server).
bool OVAppIsAppearanceDark();

// --- application menu ---------------------------------------------------------

// The application-menu item number (0 About, 1 Preferences, 2 and 3 the two
// custom items) of a menu item that an interface file wired to one of the
// application's actions; -1 for any other item.
int64_t OVAppGetMenuItemAction(GtkWidget* Item);
// Validates an item: for an application-menu item raises evAppValidateMenuItem
// with a pointer to the item number and sets it sensitive for the answer 0,
// hidden (and insensitive) for 2, visible and insensitive for any other. An
// item without an application action is made insensitive. Answers whether the
// item is enabled. The menus unit calls it when the application menu is about
// to show.
bool OVAppValidateMenuItem(GtkWidget* Item);
// OVAppValidateMenuItem for every application-menu item among the children
// of Menu (a GtkMenuShell); other items are left alone.
void OVAppValidateMenu(GtkWidget* Menu);

// --- main menu ----------------------------------------------------------------

// The menus unit's merging of a menu handle's items into the main menu bar
// (Merge true) and their removal (false). The default does nothing; the
// replacement answers the previous function (nullptr restores the default).
typedef void (*OVMainMenuMerger)(GtkMenuShell* Bar, OVHandle Menu, bool Merge);
OVMainMenuMerger OVAppSetMainMenuMerger(OVMainMenuMerger Merger);
// The menus unit's key equivalents: offered each key press of a framework
// window (one with a delegate) that the delegate did not consume; true
// consumes it. The default takes nothing; the replacement answers the
// previous handler (nullptr restores the default).
typedef bool (*OVKeyEquivalentHandler)(GdkEventKey* Event);
OVKeyEquivalentHandler OVAppSetKeyEquivalentHandler(OVKeyEquivalentHandler Handler);
// The main menu bar in the strip, nullptr while there is none.
GtkMenuShell* OVAppGetMainMenuBar();

// --- window levels and top-most normalisation ---------------------------------

// Levels of framework windows: 0 normal, 3 floating (kept above; lowered by
// the top-most normalisation), 4 kept above always. The window unit sets them
// (a window staying on top); setting applies gtk_window_set_keep_above.
void OVAppSetWindowLevel(GtkWindow* Window, int32_t Level);
int32_t OVAppGetWindowLevel(GtkWindow* Window);

// The windows the normalisation walks and how it changes their levels. The
// default is GTK's toplevels with OVAppSetWindowLevel; tests put their own.
// Keep and Drop bracket the time a lowered window is remembered.
class OVWindowLevels {
public:
  virtual std::vector<GtkWindow*> windows() = 0;
  virtual int32_t level(GtkWindow* Window) = 0;
  virtual void setLevel(GtkWindow* Window, int32_t Level) = 0;
  virtual void keep(GtkWindow* Window) = 0;
  virtual void drop(GtkWindow* Window) = 0;

protected:
  ~OVWindowLevels() = default;
};
// Replaces the source (nullptr restores GTK's); answers the previous one.
OVWindowLevels* OVAppSetWindowLevels(OVWindowLevels* Levels);

// --- scroll notifications, launch ---------------------------------------------

// The application's count of scroll notifications being dispatched (true
// adds one, false takes one away, never below 0); it also feeds the posting
// rule of Cocoa/OVEventLoop.h. Nothing without an application.
void OVAppNotifyInScrollEvent(bool Entering);
bool OVAppIsScrollEvent();

// The command line the launch reads its files from: the program's arguments
// without its name. By default the framework reads /proc/self/cmdline (GTK
// is initialised without the arguments, so nothing took any away); a program
// start or a test may set them instead.
void OVAppSetLaunchArguments(std::vector<std::string> Arguments);
// The files named by Arguments, in their order, made absolute against the
// working folder: every argument that does not start with "-", except the
// value that follows one of GTK's options taking a separate value
// ("--display :1").
std::vector<std::string> OVAppLaunchFiles(const std::vector<std::string>& Arguments);

// --- the application object ---------------------------------------------------

class OVApplication : public OVObject {
public:
  OVApplication();
  void dispose() override;
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override;

  OVModule* getMainModule() const { return fMainModule; }
  OVModule* getModule() const { return fModule; }

  void setWrapperForView(GtkWidget* View, OVHandle Control);
  OVHandle getWrapperForView(GtkWidget* View) const;
  void removeWrapperForView(GtkWidget* View);

  void notifyInScrollEvent(bool Entering);
  bool isScrollEvent() const { return fInScrollEvent > 0; }
  // True while evAppWillTerminate is being delivered.
  bool isTerminating() const { return fTerminating; }
  // Whether some window of the program is active now.
  bool isActive() const;

  void setMainMenu(OVHandle Menu, const char* FileName);
  GtkMenuShell* mainMenuBar() const;
  void setMenuStripHidden(bool Hidden);
  bool isMenuStripHidden() const { return fMenuStripHidden; }
  GtkWindow* menuStripWindow() const;

  // Mode 2 restores, any other normalises.
  void setTopMosts(int32_t Mode);
  void pushAppearance();
  void popAppearance();
  bool isAppearanceDark() const;

  // The first run makes SIGTERM and SIGHUP end the session (endSession),
  // delivered by the main loop; the default actions come back with the
  // application's disposal.
  void run();
  void terminate();
  // The session ends (the desktop's logout, a hang-up): the program quits as
  // terminate quits, but asks nobody, since nobody can answer
  // (evAppWillTerminate without evAppShouldTerminate). A question already
  // open (a modal window, an alert, a quit's own question) is dismissed as
  // cancelled, and so is every one opened until the runs have ended; a quit
  // whose question was open goes on whatever the answer.
  void endSession();

  // The idle armed by the event hook: evAppActivate when the activity
  // changed, then evAppUpdate.
  void armUpdate();

protected:
  ~OVApplication() override;

private:
  void launch();
  // The accepted termination's end: evAppWillTerminate, then the run loops
  // stop (or the next run returns).
  void finishTermination();
  void watchSessionEnd();
  static gboolean sessionEndSignal(gpointer Self);
  static gboolean dismissModal(gpointer Self);
  void updateActivity();
  static gboolean updateIdle(gpointer Self);
  // GTK's theme name or dark preference changed: evAppAppearanceChanged.
  static void settingsChanged(GObject* Settings, GParamSpec* Property, gpointer Self);

  OVHandle fPool = nullptr;
  OVModule* fMainModule = nullptr;
  OVModule* fModule = nullptr;
  std::unordered_map<const GtkWidget*, OVHandle> fWrapperDict;
  std::vector<GtkWindow*> fTopMostList;
  // Saved current appearances; none is "follow the effective appearance".
  std::vector<std::optional<bool>> fAppearanceStack;
  bool fTerminating = false;
  int32_t fInScrollEvent = 0;
  int32_t fTopMostLevel = 0;
  OVHandle fMainMenu = nullptr;  // retained

  std::optional<bool> fCurrentAppearance;
  GtkBuilder* fMainMenuBuilder = nullptr;
  GtkWidget* fMainMenuBar = nullptr;
  OVMenuStrip* fMenuStrip = nullptr;
  bool fMenuStripHidden = false;
  bool fHooked = false;
  // The settings whose theme and dark preference the application watches,
  // and its handlers there (only on a window server).
  GtkSettings* fSettings = nullptr;
  std::vector<gulong> fSettingsHandlers;
  bool fDisposed = false;
  bool fLaunched = false;
  bool fAskingToTerminate = false;
  // Quitting was accepted while no run was going on: the next run returns.
  bool fQuitPending = false;
  bool fWasActive = false;
  guint fUpdateSource = 0;
  std::vector<GMainLoop*> fRunLoops;
  // The main loop's sources of SIGTERM and SIGHUP (g_unix_signal_add: the
  // signal only wakes the loop, the work is done in it).
  std::vector<guint> fSessionEndSources;
  bool fSessionEnding = false;
  // Runs under way, their launch included.
  int32_t fRunDepth = 0;
  // Hides the modal window while the session ends (a hidden modal run ends
  // as cancelled), until the runs are over.
  guint fDismissSource = 0;
};
