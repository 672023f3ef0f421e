#pragma once
// Framework-internal: window handles.
//
// A window handle owns its GtkWindow (a CustomWindow, or a CustomPanel for
// tool windows) and is its event delegate (Cocoa/OVApplication.h): key,
// mouse and gesture events reach windowDidReceiveEvent before GTK dispatches
// them. The window holds a vertical box: the toolbar slot above the content
// view (an OVFrameView). A tool window's title bar is a GtkHeaderBar (client
// side), so presses on it lie above the content (y < 0).

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVRecords.h"
#include "Cocoa/OVWindowExport.h"

// The GtkWindow of a window handle; nullptr for nullptr or a handle of
// another class.
GtkWindow* OVWindowGetGtkWindow(OVHandle Window);

// --- the offering rules, apart from GDK ---------------------------------------

// Which key event a change of the modifier flags raises. Flags are GDK
// modifier masks; Shift, then Ctrl (Command), then Alt (Option) are checked,
// the first that changed decides: event 2 when it is now down, 3 when up,
// with virtual key 16, 17 or 18. Super (Control) and Caps Lock raise nothing
// (EventId 0).
struct OVModifierChange {
  int64_t EventId = 0;
  int64_t VirtualKey = 0;
};
OVModifierChange OVModifierChangeFor(uint32_t Previous, uint32_t Current);
// The modifier mask that Keyval (a modifier key) contributes, 0 for others.
uint32_t OVModifierMaskOfKey(guint Keyval);

// The first character of a keyval as a Windows-1252 byte; 0 when it has none.
int64_t OVWindows1252FromKeyval(guint Keyval);

// One mouse event as the offering sees it.
struct OVMouseInput {
  enum TKind { Press, Release, Motion, Wheel, MultiPress } Kind = Press;  // MultiPress: GDK's 2/3BUTTON
  int Button = 0;             // 0 left, 1 right, 2 other
  uint32_t Time = 0;          // milliseconds
  CGPoint Position{};         // relative to the content view
  CGPoint Delta{};            // wheel
  int64_t Modifiers = 0;      // shift-state bits of the keys
  bool ButtonsHeld = false;   // motion: some button is down (a drag)
  bool WindowIsKey = true;    // press: the window was key before it
  bool AcceptsFirstClick = true;  // press: the view under it takes a first click
};

// Click counting, the first-click rule and the button bits, for one window.
class OVMouseTracker {
public:
  OVMouseTracker(uint32_t DoubleClickTime, int DoubleClickDistance)
      : fDoubleClickTime(DoubleClickTime), fDoubleClickDistance(DoubleClickDistance) {}
  // True when the event is to be offered, with Record filled.
  bool offer(const OVMouseInput& Input, OVMouseEvent& Record);
  bool ignoredFirstMouse() const { return fIgnoredFirstMouse; }
  int64_t buttonState() const { return fButtonState; }
  int clickCount() const { return fClickCount; }

private:
  int countClick(const OVMouseInput& Input);

  uint32_t fDoubleClickTime;
  int fDoubleClickDistance;
  bool fIgnoredFirstMouse = false;
  int64_t fButtonState = 0;
  int fClickCount = 0;
  int fLastButton = -1;
  uint32_t fLastTime = 0;
  CGPoint fLastPosition{};
};

// --- the window classes of interface files ----------------------------------------

// GtkWindow subclasses CustomWindow and CustomPanel (properties "style-word",
// "min-width", "min-height", "max-width", "max-height") and the content
// view OVFrameView (Cocoa/OVFrameView.h); registered on first use, so
// GtkBuilder files name them.
GType OVCustomWindowGetType();
GType OVCustomPanelGetType();
void OVWindowRegisterTypes();
// Focus suspension of a CustomWindow or CustomPanel.
void OVCustomWindowSetFocusSuspended(GtkWindow* Window, bool Suspended);
// The view of the control holding the focus (nullptr when none).
GtkWidget* OVCustomWindowGetActiveView(GtkWindow* Window);
// Values a CustomWindow or CustomPanel of a file was given (-1 when unset).
int64_t OVCustomWindowGetStyleWord(GtkWindow* Window);
void OVCustomWindowGetSizeLimits(GtkWindow* Window, int* MinWidth, int* MinHeight, int* MaxWidth, int* MaxHeight);

// --- form binders -------------------------------------------------------------

struct OVFormBinderOutletInfo {
  std::string Name;
  bool Visual;
};

// An instance of a registered binder class: its outlets in field order and
// their values (views of the file; non-visual ones stay nullptr).
class OVFormBinder {
public:
  OVFormBinder(std::string ClassName, std::vector<OVFormBinderOutletInfo> Outlets);
  ~OVFormBinder();
  OVFormBinder(const OVFormBinder&) = delete;
  OVFormBinder& operator=(const OVFormBinder&) = delete;

  // Fills the visual outlets from the builder's objects of their names (an
  // object that is missing or not a widget leaves nullptr).
  void connect(GtkBuilder* Builder);
  const std::string& className() const { return fClassName; }
  const std::vector<OVFormBinderOutletInfo>& outlets() const { return fOutlets; }
  bool hasOutlet(const std::string& Name) const;
  // The view in the outlet Name (not retained); nullptr when the outlet is
  // unknown, non-visual or unconnected.
  GtkWidget* outlet(const std::string& Name) const;

private:
  std::string fClassName;
  std::vector<OVFormBinderOutletInfo> fOutlets;
  std::vector<GtkWidget*> fValues;  // each holds a reference
};

// A new instance of binder class Name, nullptr when it is not registered.
OVFormBinder* OVFormBinderCreate(const std::string& Name);

// --- the handle ---------------------------------------------------------------

class OVWindow : public OVObject, public OVWindowEventDelegate {
public:
  // Takes over Window (a floating or new reference is sunk and kept),
  // Builder (owned, may be nullptr), Binder (owned, may be nullptr) and the
  // file's Menu and Toolbar (owned by Builder's objects; may be nullptr).
  OVWindow(GtkWindow* Window, GtkWidget* Content, int64_t Style, GtkBuilder* Builder, OVFormBinder* Binder,
           GtkWidget* Menu, GtkWidget* Toolbar);

  void dispose() override;
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override;
  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override;

  bool windowDidReceiveEvent(GdkEvent* Event) override;

  GtkWindow* window() const { return fWindow; }
  GtkWidget* contentView() const { return fContent; }
  GtkWidget* headerBar() const { return fHeaderBar; }
  GtkWidget* menu() const { return fMenu; }
  OVFormBinder* binder() const { return fBinder; }
  // The binder's view of outlet Name (nullptr when none).
  GtkWidget* findViewWithName(const char* Name) const;
  GtkWidget* activeView() const;
  void setMakeFirstResponderSuspended(bool Suspended);
  // Raises 1004 (the focus moved to another control's view).
  void windowDidActivateView();
  // The root control's answer to 1005 allows the window to become key.
  bool canBecomeKey();

  void setFrame(CGRect Frame);
  CGRect frame() const;
  // The content's insets as measured on this window, else as last measured
  // on a window of its kind, else as its own title bar asks for.
  void estimatedInsets(int Insets[4]) const;
  CGRect contentRect() const;
  int64_t state() const;
  void setState(int64_t State);
  void show(bool Activate);
  void close();
  // Runs the window modally above Parent: centred on it when CentreOnParent,
  // else where the window is; either way inside the work area of the
  // monitor it opens on.
  void runModal(OVWindow* Parent, bool CentreOnParent = true);
  void stopModal();
  bool isModalRunning() const { return fModalLoop != nullptr; }
  // False while a frame asked for waits for the window manager.
  bool frameSettled() const { return !fFramePending; }
  int32_t hitTest(CGPoint Screen) const;
  void postMouseEvent(const OVMouseEvent& Record);
  bool setDirectToolbar(OVHandle Control, CFStringRef Identifier);
  void setToolbarItemProperty(const std::string& Identifier, int32_t Index, int32_t Property, const void* Value);

  // The offering's mouse rules (for tests).
  const OVMouseTracker& mouseTracker() const { return fMouse; }
  // True while a posted mouse event is being dispatched.
  static bool isPostedEvent(const GdkEvent* Event);
  // Whether a pointer button is down now.
  static bool pointerButtonHeld(GtkWindow* Window);

protected:
  ~OVWindow() override;

private:
  friend struct OVWindowSignals;

  void applySizeLimits();
  // (Re)starts the time the window manager has to answer a frame asked for.
  void armSettleDeadline();
  void applyColor();
  void checkState();
  void stateChanged(GdkWindowState Changed, GdkWindowState Now);
  void fullScreenStage(int64_t Stage);
  void enterFullScreen();
  // Frame and content from GDK; false while the window is not mapped.
  bool liveGeometry(CGRect& Frame, CGRect& Content) const;
  void frameAddition(int& Width, int& Height) const;
  // Which measured insets estimate this window's before it is framed.
  int64_t insetsKey() const;
  // The window manager's frame (left, right, top, bottom) around a window
  // of this one's kind, asked before any such window was framed: false for
  // a window it does not frame or a window manager that does not answer.
  bool askedFrameExtents(long Extents[4]) const;
  // Updates the frame, the insets and the addition from GDK.
  void measure();
  // Maps the window again when the window manager withdrew it while the
  // program shows it.
  void mapAgainIfWithdrawn();
  void applyFrame(CGRect Frame);
  // What gtk_window_move must be given beyond the frame's top-left corner
  // for the frame to land there: GTK places the part inside its
  // client-side margins at the position asked, and without a compositor
  // those margins are a border drawn as part of the frame.
  void moveOffset(int& X, int& Y) const;
  // A configure, map or frame announcement: settles or corrects a frame
  // asked for, then reports the frame's change.
  void frameChanged();
  void endLiveResize();
  bool offerMouse(GdkEvent* Event);
  bool offerKey(GdkEventKey* Event);
  // Focuses the input method in or out as the focused view takes text input
  // or not (made on first use); answers whether it takes it.
  bool syncInputMethod();
  static void inputMethodCommit(GtkIMContext* Context, gchar* Text, gpointer Self);
  bool offerGesture(GdkEvent* Event);
  // Where a pointer event lies in the toplevel's and in the content view's
  // coordinates.
  CGPoint inToplevel(const GdkEvent* Event) const;
  CGPoint toContent(CGPoint InToplevel) const;
  GtkWidget* viewOfControl(OVHandle Control) const;
  void prepareToolbarItems();
  void announceToolbarItems();
  void sendToolbarEvent(GtkToolItem* Item, int64_t Kind, int64_t Index);
  // Raises 1010 of Kind (0 chosen, 1 its menu opens) for Item.
  void toolbarItemChosen(GtkToolItem* Item, int64_t Kind, int64_t Index);
  GtkToolItem* findToolbarItem(const std::string& Identifier) const;

  GtkWindow* fWindow;
  GtkWidget* fBox = nullptr;      // the window's child: toolbar slot and content
  GtkWidget* fContent = nullptr;  // the content view
  GtkWidget* fHeaderBar = nullptr;
  GtkBuilder* fBuilder;
  OVFormBinder* fBinder;
  GtkWidget* fMenu;
  GtkWidget* fFileToolbar;  // the interface file's toolbar
  GtkWidget* fDirectToolbar = nullptr;
  GtkToolItem* fToolbarItem = nullptr;  // the direct toolbar's one item
  GtkWidget* fDirectView = nullptr;     // the direct toolbar control's view (a reference)
  GtkToolItem* fPendingToolbarItem = nullptr;
  bool fItemsAnnounced = false;
  bool fActivateOnShow = true;
  GdkEvent* fLastEvent = nullptr;  // a copy
  GtkIMContext* fInputMethod = nullptr;
  bool fInputMethodFocused = false;
  uint32_t fCurrentModifierFlags = 0;
  OVMouseTracker fMouse;
  int64_t fWindowState = 0;
  int64_t fStyle = 0;
  int64_t fColor;
  GtkCssProvider* fColorProvider = nullptr;
  int64_t fBottomBorder = 0;
  bool fModified = false;
  CFStringHolder fFileName;
  CGSize fMinSize{0, 0};
  CGSize fMaxSize{0, 0};
  CGRect fFrame{};                // the frame last known (while unmapped: the one to apply)
  // Until the window is given a frame or measured, fFrame's size is the
  // content size it was built with (its default size): the frame around it
  // is estimated at each read, so that the content keeps its size whether
  // or not a frame of the kind is known yet.
  bool fSizeIsContent = true;
  int fInsets[4] = {0, 0, 0, 0};  // content inside the frame: left, top, right, bottom
  bool fInsetsMeasured = false;   // fInsets were measured on this window (else estimated)
  int fAddition[2] = {0, 0};      // frame size minus gtk_window_get_size
  bool fAdditionMeasured = false;  // fAddition was measured on this window
  int fDecoration[2] = {0, 0};    // the X window's size minus gtk_window_get_size
  // A frame asked for that the window manager has not applied yet: asked
  // again (a bounded number of times) when the request was a guess, awaited
  // otherwise, and taken as the window manager's decision once its
  // deadline has passed (fSettleTimer), so that it always settles.
  bool fFramePending = false;
  int fFrameCorrections = 0;
  guint fSettleTimer = 0;
  bool fSettleExpired = false;
  CGRect fAskedFrame{};         // the frame setFrame was given last
  bool fGuessSettled = false;   // settled by the deadline before the frame was announced
  // The X server has mapped the window (map-event seen, no unmap-event since):
  // only then are its geometry and its title bar's share measured.
  bool fServerMapped = false;
  // The window manager's WM_STATE said at its last change that it does not
  // keep the window (withdrawn or no state), and the window is not mapped
  // again yet.
  bool fWmWithdrew = false;
  int fAppliedSize[2] = {0, 0};  // the size last given to gtk_window_resize
  bool fFrameExtentsKnown = false;  // the window manager announced its frame
  long fExtents[4] = {0, 0, 0, 0};  // _NET_FRAME_EXTENTS read last (when announced)
  bool fExtentsRead = false;
  CGSize fLastSize{-1, -1};
  CGSize fRequestedSize{-1, -1};
  bool fFullScreenRequested = false;  // 1012 stage 0 or 2 already raised
  bool fFullScreenAfterRestore = false;
  bool fClosed = false;
  bool fDisposed = false;
  bool fLiveResize = false;
  guint fLiveResizeTimer = 0;
  double fPinchScale = 1;
  GMainLoop* fModalLoop = nullptr;
  std::vector<gulong> fSignals;  // of fWindow
  std::vector<std::pair<GtkToolItem*, gulong>> fItemSignals;
};
