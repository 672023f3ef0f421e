#include "Cocoa/OVWindow.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>

#include "Cocoa/OVColors.h"
#include "Cocoa/OVCustomControl.h"
#include "Cocoa/OVDrag.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVScreen.h"
#include "Cocoa/OVToolTips.h"

namespace {

constexpr int64_t WinDefaultColor = static_cast<int32_t>(0xFF00000Fu);  // the button face: the theme's background
constexpr int64_t WinDefaultStyle = OVWindowStyleTitled | OVWindowStyleClosable | OVWindowStyleMiniaturizable |
                                    OVWindowStyleResizable;

// The content insets last measured for each style word (with or without a
// toolbar): before a window is framed, its content size is estimated with
// them, so that controls placed for that size keep their places when the
// window appears. Main thread.
std::unordered_map<int64_t, std::array<int, 4>> WinKnownInsets;
// The client-side margins (left, top) last measured on a window of a kind
// (OVWindow::insetsKey), for the first placement of the next one.
std::unordered_map<int64_t, std::array<int, 2>> WinKnownMargins;

CFStringRef WinNewString(const char* Text) {
  const std::string Bytes = Text != nullptr ? Text : "";
  return CFStringCreateWithBytes(Bytes.data(), Bytes.size(), kCFStringEncodingUTF8);
}

bool WinIsPanel(GtkWindow* Window) { return G_TYPE_CHECK_INSTANCE_TYPE(Window, OVCustomPanelGetType()); }

uint32_t WinDoubleClickTime() {
  gint Time = 400;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &Time, nullptr);
  return static_cast<uint32_t>(Time);
}

int WinDoubleClickDistance() {
  gint Distance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-distance", &Distance, nullptr);
  return Distance;
}

// Calls Visit for every widget below Root, internal children too, until it
// answers true; answers that widget.
GtkWidget* WinFindWidget(GtkWidget* Root, const std::function<bool(GtkWidget*)>& Visit) {
  if (Root == nullptr) return nullptr;
  if (Visit(Root)) return Root;
  if (!GTK_IS_CONTAINER(Root)) return nullptr;
  struct TSearch {
    const std::function<bool(GtkWidget*)>* Visit;
    GtkWidget* Found;
  } Search{&Visit, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(Root),
      [](GtkWidget* Child, gpointer Data) {
        auto* S = static_cast<TSearch*>(Data);
        if (S->Found == nullptr) S->Found = WinFindWidget(Child, *S->Visit);
      },
      &Search);
  return Search.Found;
}

// The widget that takes the keyboard for a control's view: a scroll view's
// document when it can take the focus (a table, an outline, a text view),
// as a click on it gives it; else the view itself. A GtkScrolledWindow can
// hold the focus itself, but then only scrolls: the arrow keys would never
// reach the rows or the text.
GtkWidget* WinKeyView(GtkWidget* View) {
  // A combo box takes the focus in its field, a pop-up button in its button.
  if (G_TYPE_CHECK_INSTANCE_TYPE(View, OVComboViewGetType())) {
    if (GtkEntry* Field = OVComboViewGetEntry(View)) return GTK_WIDGET(Field);
    if (GtkButton* Button = OVComboViewGetButton(View)) return GTK_WIDGET(Button);
    return View;
  }
  if (!GTK_IS_SCROLLED_WINDOW(View)) return View;
  GtkWidget* Document = gtk_bin_get_child(GTK_BIN(View));
  if (Document != nullptr && GTK_IS_VIEWPORT(Document)) Document = gtk_bin_get_child(GTK_BIN(Document));
  return Document != nullptr && gtk_widget_get_can_focus(Document) ? Document : View;
}

// _NET_FRAME_EXTENTS of Window: false when the window manager set none.
bool WinFrameExtents(GdkWindow* Window, long Extents[4]) {
  GdkAtom Type = GDK_NONE;
  gint Format = 0, Length = 0;
  guchar* Data = nullptr;
  bool Found = false;
  // The length asked for counts bytes of the property (four 32-bit items);
  // the data comes as longs.
  if (gdk_property_get(Window, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                       gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &Type, &Format, &Length, &Data) &&
      Format == 32 && Length >= static_cast<gint>(4 * sizeof(long))) {
    std::memcpy(Extents, Data, 4 * sizeof(long));
    Found = true;
  }
  g_free(Data);
  return Found;
}

// Whether the window manager keeps Window in the normal or iconic state (its
// WM_STATE property); false when it has withdrawn it or never managed it.
bool WinManagedState(GdkWindow* Window) {
  const GdkAtom Atom = gdk_atom_intern_static_string("WM_STATE");
  GdkAtom Type = GDK_NONE;
  gint Format = 0, Length = 0;
  guchar* Data = nullptr;
  bool Managed = false;
  if (gdk_property_get(Window, Atom, Atom, 0, 4, FALSE, &Type, &Format, &Length, &Data) && Format == 32 &&
      Length >= static_cast<gint>(sizeof(long)))
    Managed = reinterpret_cast<const long*>(Data)[0] != 0;  // 0: WithdrawnState
  g_free(Data);
  return Managed;
}

// The border GTK draws around a window with a client-side title bar on a
// screen without a compositor (left, top, right, bottom): its decoration's
// border and padding, and its margin or the outer reach of its shadows,
// under the style class solid-csd. The user sees it as part of the frame;
// GTK adds it to every size asked for, as it adds the title bar. None on a
// composited screen, where the margins are shadows outside the frame.
GtkBorder WinSolidDecoration(GtkWidget* Window) {
  GtkBorder Sum{0, 0, 0, 0};
  if (gdk_screen_is_composited(gtk_widget_get_screen(Window))) return Sum;
  GtkWidgetPath* Path = gtk_widget_path_new();
  gtk_widget_path_append_type(Path, G_TYPE_FROM_INSTANCE(Window));
  gtk_widget_path_iter_set_object_name(Path, -1, "window");
  gtk_widget_path_iter_add_class(Path, -1, "csd");
  gtk_widget_path_iter_add_class(Path, -1, "solid-csd");
  gtk_widget_path_append_type(Path, G_TYPE_NONE);
  gtk_widget_path_iter_set_object_name(Path, -1, "decoration");
  GtkStyleContext* Style = gtk_style_context_new();
  gtk_style_context_set_screen(Style, gtk_widget_get_screen(Window));
  gtk_style_context_set_path(Style, Path);
  GtkBorder Border, Padding, Margin;
  gtk_style_context_get_border(Style, GTK_STATE_FLAG_NORMAL, &Border);
  gtk_style_context_get_padding(Style, GTK_STATE_FLAG_NORMAL, &Padding);
  gtk_style_context_get_margin(Style, GTK_STATE_FLAG_NORMAL, &Margin);
  g_object_unref(Style);
  gtk_widget_path_unref(Path);
  Sum.left = static_cast<gint16>(Border.left + Padding.left + Margin.left);
  Sum.top = static_cast<gint16>(Border.top + Padding.top + Margin.top);
  Sum.right = static_cast<gint16>(Border.right + Padding.right + Margin.right);
  Sum.bottom = static_cast<gint16>(Border.bottom + Padding.bottom + Margin.bottom);
  return Sum;
}

// Asks the window manager which frame it would give a window of this type
// and these functions (_NET_REQUEST_FRAME_EXTENTS), on a window made for the
// question alone: it never maps and is gone on return, so no window of the
// program is realized early for it. The window manager answers by setting
// _NET_FRAME_EXTENTS (left, right, top, bottom) on it; none when it cannot
// be asked or did not answer in time.
std::optional<std::array<long, 4>> WinAskFrameExtents(GdkDisplay* Display, GdkWindowTypeHint Hint,
                                                      GdkWMFunction Functions) {
  if (!GDK_IS_X11_DISPLAY(Display)) return std::nullopt;
  GdkScreen* Screen = gdk_display_get_default_screen(Display);
  if (!gdk_x11_screen_supports_net_wm_hint(Screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return std::nullopt;
  GdkWindowAttr Attributes{};
  Attributes.window_type = GDK_WINDOW_TOPLEVEL;
  Attributes.wclass = GDK_INPUT_OUTPUT;
  Attributes.width = 100;
  Attributes.height = 100;
  Attributes.type_hint = Hint;
  GdkWindow* Probe = gdk_window_new(gdk_screen_get_root_window(Screen), &Attributes, GDK_WA_TYPE_HINT);
  // The window manager frames by these hints, which the real window
  // carries once it is realized (OVWindowSignals::realize).
  gdk_window_set_functions(Probe, Functions);
  ::Display* Server = GDK_DISPLAY_XDISPLAY(Display);
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = GDK_WINDOW_XID(Probe);
  Event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(Display, "_NET_REQUEST_FRAME_EXTENTS");
  Event.xclient.format = 32;
  XSendEvent(Server, DefaultRootWindow(Server), False, SubstructureRedirectMask | SubstructureNotifyMask, &Event);
  // A window manager answers at once; a busy one gets a tenth of a second,
  // once per kind of window in a process.
  std::optional<std::array<long, 4>> Answer;
  long Extents[4];
  for (int Attempt = 0; Attempt < 50 && !Answer; ++Attempt) {
    XSync(Server, False);
    if (WinFrameExtents(Probe, Extents))
      Answer = std::array<long, 4>{Extents[0], Extents[1], Extents[2], Extents[3]};
    else
      g_usleep(2000);
  }
  gdk_window_destroy(Probe);
  return Answer;
}

// The window manager's frame around a window of this type and these
// functions, asked once per kind in a process (an answer that did not come
// is not asked for again). Main thread.
const std::optional<std::array<long, 4>>& WinAskedFrameExtents(GdkDisplay* Display, GdkWindowTypeHint Hint,
                                                               GdkWMFunction Functions) {
  static std::unordered_map<int64_t, std::optional<std::array<long, 4>>> Asked;
  const int64_t Key = static_cast<int64_t>(Hint) * 256 + static_cast<int64_t>(Functions);
  auto Found = Asked.find(Key);
  if (Found == Asked.end()) Found = Asked.emplace(Key, WinAskFrameExtents(Display, Hint, Functions)).first;
  return Found->second;
}

// The functions the window manager offers for a window of Style.
GdkWMFunction WinFunctions(int64_t Style) {
  int Functions = GDK_FUNC_MOVE;
  if ((Style & OVWindowStyleClosable) != 0) Functions |= GDK_FUNC_CLOSE;
  if ((Style & OVWindowStyleMiniaturizable) != 0) Functions |= GDK_FUNC_MINIMIZE;
  if ((Style & OVWindowStyleResizable) != 0) Functions |= GDK_FUNC_RESIZE | GDK_FUNC_MAXIMIZE;
  return GdkWMFunction(Functions);
}

bool WinSameRect(const CGRect& A, const CGRect& B) {
  return std::lround(A.origin.x) == std::lround(B.origin.x) && std::lround(A.origin.y) == std::lround(B.origin.y) &&
         std::lround(A.size.width) == std::lround(B.size.width) &&
         std::lround(A.size.height) == std::lround(B.size.height);
}

}  // namespace

// The window's signals, with the handle as data.
struct OVWindowSignals {
  static gboolean deleteEvent(GtkWidget*, GdkEvent*, gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    // The handle owns the window: GTK never destroys it on its own. The
    // handler may dispose of the handle.
    Self->retain();
    if (Self->sendEvent(evWindowCloseQuery) == 0) Self->close();
    Self->release();
    return TRUE;
  }

  static gboolean configureEvent(GtkWidget*, GdkEventConfigure*, gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    Self->retain();
    Self->frameChanged();
    Self->release();
    return FALSE;
  }

  static gboolean windowStateEvent(GtkWidget*, GdkEventWindowState* Event, gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    Self->retain();
    Self->stateChanged(Event->changed_mask, Event->new_window_state);
    Self->release();
    return FALSE;
  }

  static void raise(gpointer Data, int64_t Id) {
    auto* Self = static_cast<OVWindow*>(Data);
    Self->retain();
    Self->sendEvent(Id);
    Self->release();
  }

  static void activeChanged(GObject*, GParamSpec*, gpointer Data) { raise(Data, evWindowKeyState); }

  static void scaleChanged(GObject*, GParamSpec*, gpointer Data) { raise(Data, evWindowBackingChanged); }

  static gboolean mapEvent(GtkWidget* Widget, GdkEvent*, gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    gtk_window_set_focus_on_map(GTK_WINDOW(Widget), TRUE);
    Self->fServerMapped = true;
    if (Self->fFramePending) Self->armSettleDeadline();
    Self->frameChanged();
    return FALSE;
  }

  static gboolean unmapEvent(GtkWidget*, GdkEvent*, gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    Self->fServerMapped = false;
    Self->mapAgainIfWithdrawn();
    return FALSE;
  }

  static gboolean settleDeadline(gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    Self->fSettleTimer = 0;
    if (Self->fFramePending && !Self->fDisposed) {
      Self->fSettleExpired = true;
      Self->frameChanged();
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean propertyEvent(GtkWidget*, GdkEventProperty* Event, gpointer Data) {
    if (Event->atom == gdk_atom_intern_static_string("WM_STATE")) {
      // Read as it is now, not as announced: a window managed and withdrawn
      // again before the program looked shows no managed state at either
      // event.
      auto* Self = static_cast<OVWindow*>(Data);
      Self->fWmWithdrew = Event->state != GDK_PROPERTY_NEW_VALUE || !WinManagedState(Event->window);
      Self->mapAgainIfWithdrawn();
      return FALSE;
    }
    // The window manager announced its frame: apply a frame asked for before.
    if (Event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) {
      auto* Self = static_cast<OVWindow*>(Data);
      Self->fFrameExtentsKnown = true;
      // Read as announced; the last extents read stand in while the
      // property is being replaced.
      if (WinFrameExtents(Event->window, Self->fExtents)) Self->fExtentsRead = true;
      if (Self->fGuessSettled) {
        // Announced after the frame was given up as a guess: asked again.
        Self->fGuessSettled = false;
        Self->setFrame(Self->fAskedFrame);
        return FALSE;
      }
      Self->frameChanged();
    }
    return FALSE;
  }

  static gboolean enterEvent(GtkWidget*, GdkEvent*, gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    gtk_window_set_accept_focus(Self->fWindow, Self->canBecomeKey());
    return FALSE;
  }

  static void realize(GtkWidget* Widget, gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    gdk_window_set_functions(gtk_widget_get_window(Widget), WinFunctions(Self->fStyle));
  }

  static gboolean liveResizePoll(gpointer Data) {
    auto* Self = static_cast<OVWindow*>(Data);
    if (OVWindow::pointerButtonHeld(Self->fWindow)) return G_SOURCE_CONTINUE;
    Self->fLiveResizeTimer = 0;
    Self->endLiveResize();
    return G_SOURCE_REMOVE;
  }

  static void toolItemClicked(GtkToolButton* Item, gpointer Data) {
    static_cast<OVWindow*>(Data)->toolbarItemChosen(GTK_TOOL_ITEM(Item), 0, 0);
  }

  static void toolItemShowMenu(GtkMenuToolButton* Item, gpointer Data) {
    static_cast<OVWindow*>(Data)->toolbarItemChosen(GTK_TOOL_ITEM(Item), 1, 0);
  }
};

OVWindow::OVWindow(GtkWindow* Window, GtkWidget* Content, int64_t Style, GtkBuilder* Builder, OVFormBinder* Binder,
                   GtkWidget* Menu, GtkWidget* Toolbar)
    : fWindow(Window),
      fContent(Content),
      fBuilder(Builder),
      fBinder(Binder),
      fMenu(Menu),
      fFileToolbar(Toolbar),
      fMouse(WinDoubleClickTime(), WinDoubleClickDistance()),
      fColor(WinDefaultColor) {
  g_object_ref(fWindow);
  const bool Panel = WinIsPanel(fWindow);
  // A panel keeps the utility bit in place of the tool-window bit.
  fStyle = Panel ? ((Style & ~(OVWindowStyleUtility | OVWindowStyleTool)) | OVWindowStyleUtility) : Style;
  // The window's child: the toolbar slot above the content view.
  fBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (GtkWidget* Parent = gtk_widget_get_parent(fContent)) {
    g_object_ref(fContent);
    gtk_container_remove(GTK_CONTAINER(Parent), fContent);
    gtk_box_pack_end(GTK_BOX(fBox), fContent, TRUE, TRUE, 0);
    g_object_unref(fContent);
  } else {
    gtk_box_pack_end(GTK_BOX(fBox), fContent, TRUE, TRUE, 0);
    gtk_widget_show(fContent);
  }
  if (GtkWidget* Old = gtk_bin_get_child(GTK_BIN(fWindow))) gtk_container_remove(GTK_CONTAINER(fWindow), Old);
  if (fFileToolbar != nullptr) {
    if (GtkWidget* Parent = gtk_widget_get_parent(fFileToolbar)) {
      g_object_ref(fFileToolbar);
      gtk_container_remove(GTK_CONTAINER(Parent), fFileToolbar);
      gtk_box_pack_start(GTK_BOX(fBox), fFileToolbar, FALSE, FALSE, 0);
      g_object_unref(fFileToolbar);
    } else {
      gtk_box_pack_start(GTK_BOX(fBox), fFileToolbar, FALSE, FALSE, 0);
    }
    prepareToolbarItems();
  }
  gtk_container_add(GTK_CONTAINER(fWindow), fBox);
  gtk_widget_show(fBox);
  if (Panel) {
    // A tool window draws its own compact title bar.
    fHeaderBar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(fHeaderBar), (fStyle & OVWindowStyleClosable) != 0);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(fHeaderBar), ":close");
    gtk_header_bar_set_has_subtitle(GTK_HEADER_BAR(fHeaderBar), FALSE);
    const char* Title = gtk_window_get_title(fWindow);
    gtk_header_bar_set_title(GTK_HEADER_BAR(fHeaderBar), Title != nullptr ? Title : "");
    gtk_widget_show(fHeaderBar);
    gtk_window_set_titlebar(fWindow, fHeaderBar);
    gtk_window_set_type_hint(fWindow, GDK_WINDOW_TYPE_HINT_UTILITY);
  } else {
    gtk_window_set_decorated(fWindow, (fStyle & OVWindowStyleTitled) != 0);
  }
  gtk_window_set_deletable(fWindow, (fStyle & OVWindowStyleClosable) != 0);
  // GTK would keep a window that is not resizable at its natural size; the
  // style's fixed size is a geometry hint instead (applySizeLimits), and the
  // window manager offers no resizing (realize).
  gtk_window_set_resizable(fWindow, TRUE);
  gtk_widget_add_events(GTK_WIDGET(fWindow), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                                 GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                                 GDK_TOUCHPAD_GESTURE_MASK | GDK_KEY_PRESS_MASK |
                                                 GDK_KEY_RELEASE_MASK | GDK_PROPERTY_CHANGE_MASK |
                                                 GDK_STRUCTURE_MASK | GDK_ENTER_NOTIFY_MASK);
  auto Connect = [&](const char* Signal, GCallback Callback) {
    fSignals.push_back(g_signal_connect(fWindow, Signal, Callback, this));
  };
  Connect("delete-event", G_CALLBACK(OVWindowSignals::deleteEvent));
  Connect("configure-event", G_CALLBACK(OVWindowSignals::configureEvent));
  Connect("window-state-event", G_CALLBACK(OVWindowSignals::windowStateEvent));
  Connect("notify::is-active", G_CALLBACK(OVWindowSignals::activeChanged));
  Connect("notify::scale-factor", G_CALLBACK(OVWindowSignals::scaleChanged));
  Connect("map-event", G_CALLBACK(OVWindowSignals::mapEvent));
  Connect("unmap-event", G_CALLBACK(OVWindowSignals::unmapEvent));
  Connect("property-notify-event", G_CALLBACK(OVWindowSignals::propertyEvent));
  Connect("enter-notify-event", G_CALLBACK(OVWindowSignals::enterEvent));
  Connect("realize", G_CALLBACK(OVWindowSignals::realize));
  OVAppSetWindowDelegate(fWindow, this);
  OVDragAttachWindow(this);
  // The content before the first map: the default size (the frame around it
  // is estimated when read, fSizeIsContent).
  int Width = 0, Height = 0;
  gtk_window_get_default_size(fWindow, &Width, &Height);
  fFrame = CGRect{{0, 0}, {static_cast<double>(std::max(Width, 1)), static_cast<double>(std::max(Height, 1))}};
}

OVWindow::~OVWindow() {
  if (fLastEvent != nullptr) gdk_event_free(fLastEvent);
  if (fInputMethod != nullptr) {
    g_signal_handlers_disconnect_by_data(fInputMethod, this);
    gtk_im_context_set_client_window(fInputMethod, nullptr);
    g_object_unref(fInputMethod);
  }
  delete fBinder;
  if (fBuilder != nullptr) g_object_unref(fBuilder);
}

void OVWindow::dispose() {
  if (!fDisposed) {
    stopModal();
    // Closing raises 1001 to nobody: the handler is already cleared.
    close();
    fDisposed = true;
    fClosed = true;
    if (fLiveResizeTimer != 0) g_source_remove(fLiveResizeTimer);
    fLiveResizeTimer = 0;
    if (fSettleTimer != 0) g_source_remove(fSettleTimer);
    fSettleTimer = 0;
    if (fLiveResize) OVTrackingEnd();
    fLiveResize = false;
    for (gulong Id : fSignals) g_signal_handler_disconnect(fWindow, Id);
    fSignals.clear();
    for (auto& [Item, Id] : fItemSignals) g_signal_handler_disconnect(Item, Id);
    fItemSignals.clear();
    OVAppSetWindowDelegate(fWindow, nullptr);
    if (fDirectView != nullptr) {
      if (gtk_widget_get_parent(fDirectView) == nullptr) gtk_widget_destroy(fDirectView);
      g_object_unref(fDirectView);
      fDirectView = nullptr;
    }
    if (fColorProvider != nullptr) g_object_unref(fColorProvider);
    fColorProvider = nullptr;
    if (fMenu != nullptr && GTK_IS_MENU(fMenu) && gtk_menu_get_attach_widget(GTK_MENU(fMenu)) == nullptr)
      gtk_widget_destroy(fMenu);
    fMenu = nullptr;
    delete fBinder;
    fBinder = nullptr;
    // A content view the program still holds a handle of (a frame's view,
    // which its parent places elsewhere) outlives the window, as a view
    // outlives the window it was taken from: it leaves before the window
    // destroys its children. The handle keeps it alive.
    if (OVAppGetWrapperForView(fContent) != nullptr) {
      if (GtkWidget* Parent = gtk_widget_get_parent(fContent)) gtk_container_remove(GTK_CONTAINER(Parent), fContent);
    }
    gtk_widget_destroy(GTK_WIDGET(fWindow));
    g_object_unref(fWindow);
    if (fBuilder != nullptr) g_object_unref(fBuilder);
    fBuilder = nullptr;
  }
  OVObject::dispose();
}

GtkWidget* OVWindow::findViewWithName(const char* Name) const {
  return fBinder != nullptr && Name != nullptr ? fBinder->outlet(Name) : nullptr;
}

GtkWidget* OVWindow::activeView() const { return OVCustomWindowGetActiveView(fWindow); }

void OVWindow::setMakeFirstResponderSuspended(bool Suspended) {
  OVCustomWindowSetFocusSuspended(fWindow, Suspended);
}

void OVWindow::windowDidActivateView() { sendEvent(evWindowActiveControl); }

bool OVWindow::canBecomeKey() {
  OVHandle Root = OVAppGetWrapperForView(fContent);
  return Root == nullptr || Root->sendEvent(evControlMouseActivate) < 3;
}

// --- geometry -------------------------------------------------------------------

bool OVWindow::pointerButtonHeld(GtkWindow* Window) {
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(Window));
  if (Own == nullptr) return false;
  GdkSeat* Seat = gdk_display_get_default_seat(gdk_window_get_display(Own));
  GdkModifierType State = GdkModifierType(0);
  gdk_device_get_state(gdk_seat_get_pointer(Seat), Own, nullptr, &State);
  return (State & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
}

bool OVWindow::liveGeometry(CGRect& Frame, CGRect& Content) const {
  GtkWidget* Widget = GTK_WIDGET(fWindow);
  GdkWindow* Own = gtk_widget_get_window(Widget);
  // Measured from the mapped frame only: before the server has mapped the
  // window (GTK maps its widgets first) the window manager has not framed
  // it, and a client-side title bar not yet mapped has no place yet, so its
  // share of the frame would be sampled wrong.
  if (Own == nullptr || !gtk_widget_get_mapped(Widget) || !fServerMapped) return false;
  if (fHeaderBar != nullptr && !gtk_widget_get_mapped(fHeaderBar)) return false;
  // One moment throughout: the toplevel's place and size as GTK learned
  // them from the last configure event it handled, around which the window
  // manager's frame lies as it announced it (the frame window itself may
  // not be there yet). The server's present geometry may be ahead of that
  // size by a resize in flight: a frame made of both would be off by it,
  // and a correction asked with that would be wrong. Without an
  // announcement: GDK's guess.
  int OriginX = 0, OriginY = 0;
  gdk_window_get_position(Own, &OriginX, &OriginY);
  GdkRectangle R;
  if (fExtentsRead) {
    const long* Extents = fExtents;  // left, right, top, bottom
    R = GdkRectangle{OriginX - static_cast<int>(Extents[0]), OriginY - static_cast<int>(Extents[2]),
                     gdk_window_get_width(Own) + static_cast<int>(Extents[0] + Extents[1]),
                     gdk_window_get_height(Own) + static_cast<int>(Extents[2] + Extents[3])};
  } else {
    gdk_window_get_frame_extents(Own, &R);
  }
  // The margins of client-side decorations (their shadows and resize
  // borders) belong to neither the frame nor the content: the frame is what
  // the title bar and the box below it cover. Without a compositor GTK
  // draws no shadow: the margins are a solid border the user sees, part of
  // the frame (a window placed at the work area's edge shows all of it).
  if (fHeaderBar != nullptr && gdk_screen_is_composited(gtk_widget_get_screen(Widget))) {
    int BarX = 0, BarY = 0, BoxX = 0, BoxY = 0;
    gtk_widget_translate_coordinates(fHeaderBar, Widget, 0, 0, &BarX, &BarY);
    gtk_widget_translate_coordinates(fBox, Widget, 0, 0, &BoxX, &BoxY);
    const int Left = std::max(0, BarX), Top = std::max(0, BarY);
    const int Right = std::max(0, gdk_window_get_width(Own) - BarX - gtk_widget_get_allocated_width(fHeaderBar));
    const int Bottom = std::max(0, gdk_window_get_height(Own) - BoxY - gtk_widget_get_allocated_height(fBox));
    R.x += Left;
    R.y += Top;
    R.width -= Left + Right;
    R.height -= Top + Bottom;
  }
  Frame = OVScreenFromRoot(CGRect{{double(R.x), double(R.y)}, {double(R.width), double(R.height)}});
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(fContent, Widget, 0, 0, &X, &Y);
  // The content's size at the same moment: GTK lays the window out for a
  // new size only at its next frame, and the content takes all of a change
  // of the window's size (the title bar, the toolbar and the margins keep
  // theirs).
  GtkAllocation A, Laid;
  gtk_widget_get_allocation(fContent, &A);
  gtk_widget_get_allocation(Widget, &Laid);
  const int Width = A.width + gdk_window_get_width(Own) - Laid.width;
  const int Height = A.height + gdk_window_get_height(Own) - Laid.height;
  Content = OVScreenFromRoot(
      CGRect{{double(OriginX + X), double(OriginY + Y)}, {double(std::max(Width, 1)), double(std::max(Height, 1))}});
  return true;
}

void OVWindow::estimatedInsets(int Insets[4]) const {
  std::copy(fInsets, fInsets + 4, Insets);
  if (fInsetsMeasured) return;
  if (auto Known = WinKnownInsets.find(insetsKey()); Known != WinKnownInsets.end()) {
    std::copy(Known->second.begin(), Known->second.end(), Insets);
  } else if (fHeaderBar != nullptr) {
    // No window of the kind measured yet: a tool window's frame is its own
    // title bar over the content, inside the solid border drawn without a
    // compositor (frameAddition's estimate too).
    int Bar = 0;
    gtk_widget_get_preferred_height(fHeaderBar, &Bar, nullptr);
    const GtkBorder Solid = WinSolidDecoration(GTK_WIDGET(fWindow));
    Insets[0] = Solid.left;
    Insets[1] = Solid.top + Bar;
    Insets[2] = Solid.right;
    Insets[3] = Solid.bottom;
  } else if (long Extents[4]; askedFrameExtents(Extents)) {
    // No window of the kind measured yet: the window manager's frame as it
    // answered for a window of the kind, and the toolbar above the content.
    int Toolbar = 0;
    for (GtkWidget* Bar : {fFileToolbar, fDirectToolbar})
      if (Bar != nullptr && gtk_widget_get_visible(Bar)) {
        int Natural = 0;
        gtk_widget_get_preferred_height(Bar, nullptr, &Natural);
        Toolbar += Natural;
      }
    Insets[0] = static_cast<int>(Extents[0]);
    Insets[1] = static_cast<int>(Extents[2]) + Toolbar;
    Insets[2] = static_cast<int>(Extents[1]);
    Insets[3] = static_cast<int>(Extents[3]);
  }
}

bool OVWindow::askedFrameExtents(long Extents[4]) const {
  if (fHeaderBar != nullptr || !gtk_window_get_decorated(fWindow)) return false;
  const std::optional<std::array<long, 4>>& Asked = WinAskedFrameExtents(
      gtk_widget_get_display(GTK_WIDGET(fWindow)), gtk_window_get_type_hint(fWindow), WinFunctions(fStyle));
  if (!Asked) return false;
  std::copy(Asked->begin(), Asked->end(), Extents);
  return true;
}

CGRect OVWindow::frame() const {
  CGRect Frame, Content;
  if (liveGeometry(Frame, Content)) return Frame;
  if (!fSizeIsContent) return fFrame;
  int Insets[4];
  estimatedInsets(Insets);
  return CGRect{fFrame.origin,
                {fFrame.size.width + Insets[0] + Insets[2], fFrame.size.height + Insets[1] + Insets[3]}};
}

CGRect OVWindow::contentRect() const {
  CGRect Frame, Content;
  if (liveGeometry(Frame, Content)) return Content;
  // Not measured on this window yet: as on the last window of its kind
  // measured, the estimate the next frame set will use too, so that a
  // size read now and one set from it agree.
  int Insets[4];
  estimatedInsets(Insets);
  if (fSizeIsContent)
    return CGRect{{fFrame.origin.x + Insets[0], fFrame.origin.y + Insets[1]}, fFrame.size};
  return CGRect{{fFrame.origin.x + Insets[0], fFrame.origin.y + Insets[1]},
                {std::max(1.0, fFrame.size.width - Insets[0] - Insets[2]),
                 std::max(1.0, fFrame.size.height - Insets[1] - Insets[3])}};
}

// How much the frame adds to gtk_window_get_size (the window manager's frame,
// a client-side title bar), as last measured. Before a tool window was
// measured: its title bar's share, which GTK adds to every size asked for
// (the bar's minimum height: gtk_window_get_size's rule), and the solid
// border drawn without a compositor, which GTK adds too, so that its first
// frame is the one asked for and nobody reads one a title bar taller
// meanwhile. Before a window the window manager frames was measured: the
// frame it told for a window of the kind, so that the first size asked for
// is already the one that gives the frame wanted.
void OVWindow::frameAddition(int& Width, int& Height) const {
  Width = fAddition[0];
  Height = fAddition[1];
  if (fAdditionMeasured) return;
  if (fHeaderBar != nullptr) {
    gtk_widget_get_preferred_height(fHeaderBar, &Height, nullptr);
    const GtkBorder Solid = WinSolidDecoration(GTK_WIDGET(fWindow));
    Width = Solid.left + Solid.right;
    Height += Solid.top + Solid.bottom;
  } else if (long Extents[4]; askedFrameExtents(Extents)) {
    // The window manager's frame as it answered for a window of the kind.
    Width = static_cast<int>(Extents[0] + Extents[1]);
    Height = static_cast<int>(Extents[2] + Extents[3]);
  }
}

void OVWindow::measure() {
  CGRect Frame, Content;
  if (!liveGeometry(Frame, Content)) return;
  int W = 0, H = 0;
  gtk_window_get_size(fWindow, &W, &H);
  fAddition[0] = static_cast<int>(std::lround(Frame.size.width)) - W;
  fAddition[1] = static_cast<int>(std::lround(Frame.size.height)) - H;
  fAdditionMeasured = true;
  fSizeIsContent = false;
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(fWindow));
  fDecoration[0] = gdk_window_get_width(Own) - W;
  fDecoration[1] = gdk_window_get_height(Own) - H;
  fInsets[0] = static_cast<int>(std::lround(Content.origin.x - Frame.origin.x));
  fInsets[1] = static_cast<int>(std::lround(Content.origin.y - Frame.origin.y));
  fInsets[2] = static_cast<int>(std::lround(Frame.origin.x + Frame.size.width - Content.origin.x - Content.size.width));
  fInsets[3] =
      static_cast<int>(std::lround(Frame.origin.y + Frame.size.height - Content.origin.y - Content.size.height));
  fInsetsMeasured = true;
  // Only a settled frame around content that lies inside it is a sample.
  if (!fFramePending && fInsets[0] >= 0 && fInsets[1] >= 0 && fInsets[2] >= 0 && fInsets[3] >= 0)
    WinKnownInsets[insetsKey()] = {fInsets[0], fInsets[1], fInsets[2], fInsets[3]};
  // A frame asked for and not yet applied stays the one to apply.
  if (!fFramePending) fFrame = Frame;
}

int64_t OVWindow::insetsKey() const {
  const bool Toolbar = fFileToolbar != nullptr || fDirectToolbar != nullptr;
  return fStyle * 2 + (Toolbar ? 1 : 0);
}

void OVWindow::moveOffset(int& X, int& Y) const {
  X = Y = 0;
  GtkWidget* Widget = GTK_WIDGET(fWindow);
  if (fHeaderBar == nullptr || gdk_screen_is_composited(gtk_widget_get_screen(Widget))) return;
  if (gtk_widget_get_mapped(fHeaderBar)) {
    gtk_widget_translate_coordinates(fHeaderBar, Widget, 0, 0, &X, &Y);
    X = std::max(0, X);
    Y = std::max(0, Y);
    WinKnownMargins[insetsKey()] = {X, Y};
  } else if (auto Known = WinKnownMargins.find(insetsKey()); Known != WinKnownMargins.end()) {
    X = Known->second[0];
    Y = Known->second[1];
  }
}

void OVWindow::applyFrame(CGRect Frame) {
  int AddW = 0, AddH = 0;
  frameAddition(AddW, AddH);
  int OffsetX = 0, OffsetY = 0;
  moveOffset(OffsetX, OffsetY);
  const CGPoint Root = OVScreenToRoot(Frame.origin);
  const int Width = std::max(1, static_cast<int>(std::lround(Frame.size.width)) - AddW);
  const int Height = std::max(1, static_cast<int>(std::lround(Frame.size.height)) - AddH);
  fRequestedSize = Frame.size;
  fAppliedSize[0] = Width;
  fAppliedSize[1] = Height;
  if ((fStyle & OVWindowStyleResizable) == 0) applySizeLimits();
  // North-west gravity: the position is the frame's top-left corner.
  gtk_window_move(fWindow, static_cast<int>(std::lround(Root.x)) + OffsetX,
                  static_cast<int>(std::lround(Root.y)) + OffsetY);
  gtk_window_resize(fWindow, Width, Height);
  if (!gtk_widget_get_mapped(GTK_WIDGET(fWindow))) gtk_window_set_default_size(fWindow, Width, Height);
  if (fFramePending && fServerMapped) armSettleDeadline();
}

void OVWindow::armSettleDeadline() {
  // Long enough for a loaded window manager to answer; a window manager
  // that answers nothing (a size it clamps, a request that changed
  // nothing) still leaves the frame settled soon after.
  constexpr guint SettleMilliseconds = 5000;
  if (fSettleTimer != 0) g_source_remove(fSettleTimer);
  fSettleTimer = g_timeout_add(SettleMilliseconds, OVWindowSignals::settleDeadline, this);
}

void OVWindow::setFrame(CGRect Frame) {
  const bool HeightChanged = std::lround(Frame.size.height) != std::lround(frame().size.height);
  fFrame = Frame;
  fSizeIsContent = false;
  fFramePending = true;
  fFrameCorrections = 0;
  fSettleExpired = false;
  fGuessSettled = false;
  fAskedFrame = Frame;
  measure();
  fFrame = Frame;
  if (!fInsetsMeasured) estimatedInsets(fInsets);
  applyFrame(Frame);
  // Until GTK allocates it, the content view takes the size the content
  // will have, so that children placed now are placed for it. A shown
  // window's content holds it (the frame less the insets measured) until
  // the window manager has answered: GTK may lay the window out at its
  // former size in between.
  const bool Mapped = gtk_widget_get_mapped(GTK_WIDGET(fWindow));
  if (!Mapped)
    OVFrameViewSetSize(fContent, contentRect().size);
  else
    OVFrameViewHoldSize(fContent, CGSize{std::max(1.0, Frame.size.width - fInsets[0] - fInsets[2]),
                                         std::max(1.0, Frame.size.height - fInsets[1] - fInsets[3])});
  if (HeightChanged && gtk_widget_get_realized(GTK_WIDGET(fWindow)))
    gdk_window_invalidate_rect(gtk_widget_get_window(GTK_WIDGET(fWindow)), nullptr, TRUE);
  // A window not on screen has the frame it was given at once (a shown one
  // tells it once the window manager has answered): whoever keeps the
  // window's bounds hears of it, also when someone else wrote them.
  if (!Mapped) sendEvent(evWindowMoved);
}

void OVWindow::frameChanged() {
  CGRect Frame, Content;
  if (!liveGeometry(Frame, Content)) return;
  const CGRect Wanted = fFrame;
  measure();
  if (fFramePending) {
    int W = 0, H = 0;
    gtk_window_get_size(fWindow, &W, &H);
    // The size last asked for has come (none is still on its way).
    const bool Answered = W == fAppliedSize[0] && H == fAppliedSize[1];
    if (WinSameRect(Frame, Wanted) && Answered) {
      fFramePending = false;
      applySizeLimits();
    } else if (!fSettleExpired) {
      // Until the window manager has framed the window, the size asked for
      // was a guess: ask again with the frame measured now. Without a window
      // manager that announces its frame the guess stays (until the
      // deadline).
      if (!fFrameExtentsKnown) {
        fFrame = Wanted;
        return;
      }
      int AddW = 0, AddH = 0;
      frameAddition(AddW, AddH);
      const bool Asked = fAppliedSize[0] == std::max(1, static_cast<int>(std::lround(Wanted.size.width)) - AddW) &&
                         fAppliedSize[1] == std::max(1, static_cast<int>(std::lround(Wanted.size.height)) - AddH);
      // Asked again, a bounded number of times: a request made with a
      // guessed (or since changed) addition; and every request once, at its
      // first answer, since a window manager may take a request with the
      // size hints that came with it only when it is made again (a window
      // of fixed size growing).
      if (fFrameCorrections <= 4 && (!Asked || fFrameCorrections == 0)) {
        ++fFrameCorrections;
        fFrame = Wanted;
        applyFrame(Wanted);
        return;
      }
      // Asked again and answered at the size asked: a place refused then is
      // the window manager's decision (it keeps a window out of a panel's
      // strut), not an answer still on its way.
      if (Asked && !Answered) {
        // The answer is on its way (until the deadline).
        fFrame = Wanted;
        return;
      }
      // The window manager decided otherwise.
      fFramePending = false;
      fFrame = Frame;
    } else if (fFrameExtentsKnown && fFrameCorrections <= 4) {
      // No answer by the deadline: asked again, a bounded number of times.
      ++fFrameCorrections;
      fSettleExpired = false;
      fFrame = Wanted;
      applyFrame(Wanted);
      return;
    } else {
      // Still no answer, or no window manager that announces its frame:
      // the frame is what the window manager made of it. A frame announced
      // later asks again for this one (propertyEvent).
      fFramePending = false;
      fGuessSettled = !fFrameExtentsKnown;
      fFrame = Frame;
    }
    if (fSettleTimer != 0) g_source_remove(fSettleTimer);
    fSettleTimer = 0;
  }
  const bool Resized = fLastSize.width >= 0 && (std::lround(Frame.size.width) != std::lround(fLastSize.width) ||
                                                 std::lround(Frame.size.height) != std::lround(fLastSize.height));
  fLastSize = Frame.size;
  if (Resized) {
    if (!fLiveResize && pointerButtonHeld(fWindow)) {
      // An interactive resize: its configure events come as a burst while
      // the button is held.
      fLiveResize = true;
      sendEvent(evWindowResizeStart);
      OVTrackingBegin();
      fLiveResizeTimer = g_timeout_add(50, OVWindowSignals::liveResizePoll, this);
    }
    const bool Own = std::lround(Frame.size.width) == std::lround(fRequestedSize.width) &&
                     std::lround(Frame.size.height) == std::lround(fRequestedSize.height);
    if (!Own) {
      // GTK learns the size after the window manager applied it: a size the
      // handler changes is applied by a second resize.
      double Proposal[4] = {Frame.origin.x, Frame.origin.y, Frame.size.width, Frame.size.height};
      sendEvent(evWindowResizing, Proposal);
      if (fDisposed) return;
      if (std::lround(Proposal[2]) != std::lround(Frame.size.width) ||
          std::lround(Proposal[3]) != std::lround(Frame.size.height)) {
        // After GTK has taken over the size of this configure event.
        fFrame = CGRect{Frame.origin, {Proposal[2], Proposal[3]}};
        fRequestedSize = fFrame.size;
        retain();
        g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            [](gpointer Data) -> gboolean {
              auto* Self = static_cast<OVWindow*>(Data);
              if (!Self->fDisposed) Self->applyFrame(Self->fFrame);
              return G_SOURCE_REMOVE;
            },
            this, [](gpointer Data) { static_cast<OVWindow*>(Data)->release(); });
      }
    }
  }
  // The frame is the window manager's answer: the content holds the size
  // that frame gives it (GTK's allocation may still lag behind it, and
  // children laid out for a lagging one would be laid out for a frame that
  // is gone), until GTK allocates that size.
  if (!fFramePending && OVFrameViewHoldsSize(fContent)) OVFrameViewHoldSize(fContent, Content.size);
  sendEvent(evWindowMoved);
  if (fDisposed) return;
  if (Resized) checkState();
}

void OVWindow::endLiveResize() {
  if (!fLiveResize) return;
  fLiveResize = false;
  OVTrackingEnd();
  sendEvent(evWindowResizeEnd);
}

void OVWindow::applySizeLimits() {
  // Hints are sizes of the toplevel's own X window: a client-side title bar
  // and its margins count, the window manager's frame does not (as measured;
  // nothing before the window was).
  const int AddW = fAddition[0] - fDecoration[0];
  const int AddH = fAddition[1] - fDecoration[1];
  GdkGeometry Geometry{};
  int Hints = 0;
  if ((fStyle & OVWindowStyleResizable) == 0) {
    // Only the program resizes: to the size it asked for last, once GTK's
    // decorations are known. A client-side title bar would make GTK count
    // its margins into the hints: such a window relies on the window
    // manager's functions alone.
    if (fAppliedSize[0] > 0 && gtk_widget_get_mapped(GTK_WIDGET(fWindow)) && fHeaderBar == nullptr) {
      Geometry.min_width = Geometry.max_width = fAppliedSize[0] + fDecoration[0];
      Geometry.min_height = Geometry.max_height = fAppliedSize[1] + fDecoration[1];
      Hints = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(fWindow, nullptr, &Geometry, GdkWindowHints(Hints));
    return;
  }
  if (fMinSize.width > 0 || fMinSize.height > 0) {
    Geometry.min_width = std::max(1, static_cast<int>(fMinSize.width) - AddW);
    Geometry.min_height = std::max(1, static_cast<int>(fMinSize.height) - AddH);
    Hints |= GDK_HINT_MIN_SIZE;
  }
  if (fMaxSize.width > 0 || fMaxSize.height > 0) {
    Geometry.max_width = fMaxSize.width > 0 ? std::max(1, static_cast<int>(fMaxSize.width) - AddW) : G_MAXSHORT;
    Geometry.max_height = fMaxSize.height > 0 ? std::max(1, static_cast<int>(fMaxSize.height) - AddH) : G_MAXSHORT;
    Hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(fWindow, nullptr, &Geometry, GdkWindowHints(Hints));
}

// --- state ------------------------------------------------------------------------

int64_t OVWindow::state() const {
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(fWindow));
  if (Own == nullptr) return 0;
  const GdkWindowState S = gdk_window_get_state(Own);
  if ((S & GDK_WINDOW_STATE_ICONIFIED) != 0) return 1;
  if ((S & GDK_WINDOW_STATE_FULLSCREEN) != 0) return 2;
  return 0;
}

void OVWindow::checkState() {
  const int64_t Now = state();
  if (Now == fWindowState) return;
  fWindowState = Now;
  sendEvent(evWindowState);
}

void OVWindow::fullScreenStage(int64_t Stage) { sendEvent(evWindowFullScreen, &Stage); }

void OVWindow::enterFullScreen() {
  if (state() == 2) return;
  // A window never shown has no GDK window: GTK keeps the request for the
  // first map, where the state change announces the whole transition.
  if (gtk_widget_get_window(GTK_WIDGET(fWindow)) != nullptr) {
    fFullScreenRequested = true;
    fullScreenStage(0);
  }
  gtk_window_fullscreen(fWindow);
}

void OVWindow::setState(int64_t State) {
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(fWindow));
  const GdkWindowState S = Own != nullptr ? gdk_window_get_state(Own) : GdkWindowState(0);
  const bool Minimized = (S & GDK_WINDOW_STATE_ICONIFIED) != 0;
  const bool FullScreen = (S & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  fFullScreenAfterRestore = false;
  switch (State) {
    case 1:
      gtk_window_iconify(fWindow);
      break;
    case 2:
      if (Minimized) {
        // Restored first; full screen follows once the restore arrived.
        fFullScreenAfterRestore = true;
        gtk_window_deiconify(fWindow);
        gtk_window_present_with_time(fWindow, OVAppUserTime(fWindow));
      } else {
        enterFullScreen();
      }
      break;
    default: {
      // GTK keeps a state asked of a hidden window for its next map, where
      // nothing else would take it back; the GDK state of a window hidden a
      // moment ago may not show that request yet (GDK takes a window as
      // unmapped only once the server's unmap has come).
      const bool Hidden = Own == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(fWindow));
      if (Minimized || Hidden) gtk_window_deiconify(fWindow);
      if (FullScreen) {
        fFullScreenRequested = true;
        fullScreenStage(2);
        gtk_window_unfullscreen(fWindow);
      } else if (Hidden) {
        gtk_window_unfullscreen(fWindow);
      }
      gtk_window_unmaximize(fWindow);
      break;
    }
  }
}

void OVWindow::stateChanged(GdkWindowState Changed, GdkWindowState Now) {
  if ((Changed & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    const bool Entered = (Now & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (!fFullScreenRequested) fullScreenStage(Entered ? 0 : 2);
    fFullScreenRequested = false;
    checkState();
    fullScreenStage(Entered ? 1 : 3);
    return;
  }
  checkState();
  if ((Changed & GDK_WINDOW_STATE_ICONIFIED) != 0 && (Now & GDK_WINDOW_STATE_ICONIFIED) == 0 &&
      fFullScreenAfterRestore) {
    fFullScreenAfterRestore = false;
    enterFullScreen();
  }
}

// --- showing, closing, modal runs ---------------------------------------------------

void OVWindow::mapAgainIfWithdrawn() {
  // A window hidden and shown again before the window manager took in the
  // hiding: the window manager may withdraw it after it was shown again
  // (mapping a window before the window manager acknowledged its withdrawal
  // is what the conventions of X forbid, and GTK maps at once). The window
  // the program shows is mapped again once both the withdrawal and the unmap
  // have come.
  if (!fWmWithdrew || fServerMapped || fDisposed || !gtk_widget_get_visible(GTK_WIDGET(fWindow))) return;
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(fWindow));
  if (Own == nullptr) return;
  fWmWithdrew = false;
  // Managed again meanwhile (a later event tells of it).
  if (!WinManagedState(Own)) gdk_window_show(Own);
}

void OVWindow::show(bool Activate) {
  fClosed = false;
  announceToolbarItems();
  if (fDisposed) return;
  gtk_window_set_accept_focus(fWindow, canBecomeKey());
  if (Activate) {
    gtk_widget_show(GTK_WIDGET(fWindow));
    gtk_window_present_with_time(fWindow, OVAppUserTime(fWindow));
  } else {
    if (!gtk_widget_get_mapped(GTK_WIDGET(fWindow))) gtk_window_set_focus_on_map(fWindow, FALSE);
    gtk_widget_show(GTK_WIDGET(fWindow));
    if (GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(fWindow))) gdk_window_raise(Own);
  }
}

void OVWindow::close() {
  if (fDisposed) return;
  if (gtk_widget_get_visible(GTK_WIDGET(fWindow))) measure();
  sendEvent(evWindowClose);
  if (fDisposed) return;
  gtk_widget_hide(GTK_WIDGET(fWindow));
}

void OVWindow::stopModal() {
  if (fModalLoop != nullptr) g_main_loop_quit(fModalLoop);
}

void OVWindow::runModal(OVWindow* Parent, bool CentreOnParent) {
  if (fModalLoop != nullptr || fDisposed) return;
  // A handler may dispose of the handle during the run.
  retain();
  g_object_ref(fWindow);
  GtkWindow* ParentWindow = Parent != nullptr && !Parent->fDisposed ? Parent->fWindow : nullptr;
  gtk_window_set_transient_for(fWindow, ParentWindow);
  gtk_window_set_modal(fWindow, TRUE);
  const std::vector<OVMonitorInfo> Monitors = OVGetMonitors();
  // A window that covers the primary monitor (a full-screen view) runs
  // without the strip, where it is.
  const bool FullScreen = !Monitors.empty() && WinSameRect(frame(), OVScreenFromRoot(Monitors.front().Bounds));
  if (!FullScreen) {
    // No sheets: centred on the parent instead. A parent near an edge of the
    // screen (a tool window at its side) must not push the window off it,
    // where its buttons cannot be reached.
    const CGRect Own = frame();
    const CGRect Over = ParentWindow != nullptr && CentreOnParent ? Parent->frame() : Own;
    const CGRect Centred{{std::round(Over.origin.x + (Over.size.width - Own.size.width) / 2),
                          std::round(Over.origin.y + (Over.size.height - Own.size.height) / 2)},
                         Own.size};
    const int Index = OVMonitorIndexOfRect(Monitors, OVScreenToRoot(Centred));
    const CGRect Placed =
        Index >= 0 ? OVCentredInside(Own.size, Over, OVScreenFromRoot(Monitors[size_t(Index)].WorkArea)) : Centred;
    if (!WinSameRect(Placed, Own)) setFrame(Placed);
  }
  // A run inside another that hid it leaves the strip to the outer one.
  const bool HideStrip = FullScreen && !OVAppIsMenuStripHidden();
  if (HideStrip) OVAppSetMenuStripHidden(true);
  // A window manager keeps the application's utility windows (the floating
  // tool windows) above its normal windows: a dialog of the application,
  // like them, is stacked by the order in which they were raised, so that
  // the run's window shows above them.
  const GdkWindowTypeHint FormerHint = gtk_window_get_type_hint(fWindow);
  const bool AsDialog =
      FormerHint == GDK_WINDOW_TYPE_HINT_NORMAL && !gtk_widget_get_mapped(GTK_WIDGET(fWindow));
  if (AsDialog) gtk_window_set_type_hint(fWindow, GDK_WINDOW_TYPE_HINT_DIALOG);
  {
    const OVAppModalScope Modal(fWindow);
    fModalLoop = g_main_loop_new(nullptr, FALSE);
    const gulong HideId = g_signal_connect_swapped(fWindow, "hide", G_CALLBACK(g_main_loop_quit), fModalLoop);
    show(true);
    if (gtk_widget_get_visible(GTK_WIDGET(fWindow))) g_main_loop_run(fModalLoop);
    // Gone with the window when a handler disposed of the handle meanwhile.
    if (g_signal_handler_is_connected(fWindow, HideId)) g_signal_handler_disconnect(fWindow, HideId);
    g_main_loop_unref(fModalLoop);
    fModalLoop = nullptr;
  }
  if (HideStrip) OVAppSetMenuStripHidden(false);
  if (!fDisposed) {
    if (gtk_widget_get_visible(GTK_WIDGET(fWindow))) measure();
    gtk_widget_hide(GTK_WIDGET(fWindow));
    gtk_window_set_modal(fWindow, FALSE);
    gtk_window_set_transient_for(fWindow, nullptr);
    if (AsDialog) gtk_window_set_type_hint(fWindow, FormerHint);
  }
  g_object_unref(fWindow);
  release();
}

int32_t OVWindow::hitTest(CGPoint Screen) const {
  if (fHeaderBar == nullptr || !gtk_widget_get_mapped(fHeaderBar)) return -1;
  GtkWidget* Close = WinFindWidget(fHeaderBar, [](GtkWidget* W) {
    return GTK_IS_BUTTON(W) && gtk_style_context_has_class(gtk_widget_get_style_context(W), "close") &&
           gtk_widget_get_mapped(W);
  });
  if (Close == nullptr) return -1;
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(fWindow));
  int OriginX = 0, OriginY = 0;
  gdk_window_get_origin(Own, &OriginX, &OriginY);
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(Close, GTK_WIDGET(fWindow), 0, 0, &X, &Y);
  GtkAllocation A;
  gtk_widget_get_allocation(Close, &A);
  const CGPoint Root = OVScreenToRoot(Screen);
  const double LX = Root.x - OriginX - X, LY = Root.y - OriginY - Y;
  return LX >= 0 && LY >= 0 && LX < A.width && LY < A.height ? 0 : -1;
}

// --- toolbars ---------------------------------------------------------------------------

void OVWindow::prepareToolbarItems() {
  const int Count = gtk_toolbar_get_n_items(GTK_TOOLBAR(fFileToolbar));
  for (int I = 0; I < Count; ++I) {
    GtkToolItem* Item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(fFileToolbar), I);
    if (GTK_IS_TOOL_BUTTON(Item))
      fItemSignals.emplace_back(Item, g_signal_connect(Item, "clicked", G_CALLBACK(OVWindowSignals::toolItemClicked), this));
    if (GTK_IS_MENU_TOOL_BUTTON(Item))
      fItemSignals.emplace_back(Item,
                                g_signal_connect(Item, "show-menu", G_CALLBACK(OVWindowSignals::toolItemShowMenu), this));
  }
}

void OVWindow::sendToolbarEvent(GtkToolItem* Item, int64_t Kind, int64_t Index) {
  const char* Name = GTK_IS_BUILDABLE(Item) ? gtk_buildable_get_name(GTK_BUILDABLE(Item)) : nullptr;
  CFStringHolder Identifier(WinNewString(Name));
  OVToolbarItemData Data{Kind, Identifier.get(), Index};
  sendEvent(evWindowToolbarItem, &Data);
}

void OVWindow::toolbarItemChosen(GtkToolItem* Item, int64_t Kind, int64_t Index) {
  retain();
  sendToolbarEvent(Item, Kind, Index);
  release();
}

void OVWindow::announceToolbarItems() {
  if (fFileToolbar == nullptr || fItemsAnnounced) return;
  fItemsAnnounced = true;
  retain();
  const int Count = gtk_toolbar_get_n_items(GTK_TOOLBAR(fFileToolbar));
  for (int I = 0; I < Count && !fDisposed; ++I) {
    fPendingToolbarItem = gtk_toolbar_get_nth_item(GTK_TOOLBAR(fFileToolbar), I);
    sendToolbarEvent(fPendingToolbarItem, 2, 0);
    fPendingToolbarItem = nullptr;
  }
  release();
}

GtkToolItem* OVWindow::findToolbarItem(const std::string& Identifier) const {
  auto Named = [&](GtkToolItem* Item) {
    const char* Name = GTK_IS_BUILDABLE(Item) ? gtk_buildable_get_name(GTK_BUILDABLE(Item)) : nullptr;
    return Name != nullptr && Identifier == Name;
  };
  if (fPendingToolbarItem != nullptr && Named(fPendingToolbarItem)) return fPendingToolbarItem;
  for (GtkWidget* Bar : {fFileToolbar, fDirectToolbar}) {
    if (Bar == nullptr) continue;
    const int Count = gtk_toolbar_get_n_items(GTK_TOOLBAR(Bar));
    for (int I = 0; I < Count; ++I)
      if (GtkToolItem* Item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(Bar), I); Named(Item)) return Item;
  }
  return nullptr;
}

void OVWindow::setToolbarItemProperty(const std::string& Identifier, int32_t, int32_t Property, const void* Value) {
  GtkToolItem* Item = findToolbarItem(Identifier);
  if (Item == nullptr || Value == nullptr) return;
  switch (Property) {
    case 0:
      gtk_widget_set_sensitive(GTK_WIDGET(Item), *static_cast<const uint8_t*>(Value) != 0);
      break;
    case 1:
      if (GTK_IS_TOGGLE_TOOL_BUTTON(Item))
        gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(Item), *static_cast<const uint8_t*>(Value) != 0);
      break;
    case 3: {
      const CFStringRef Tip = *static_cast<const CFStringRef*>(Value);
      OVToolTipsInstall();
      gtk_tool_item_set_tooltip_text(Item, Tip != nullptr ? CFStringGetUTF8Text(Tip).c_str() : nullptr);
      break;
    }
    default:
      // Copying pop-up entries needs a pop-up item view, which no file
      // toolbar item has yet.
      break;
  }
}

GtkWidget* OVWindow::viewOfControl(OVHandle Control) const {
  return WinFindWidget(GTK_WIDGET(fWindow), [Control](GtkWidget* W) { return OVAppGetWrapperForView(W) == Control; });
}

bool OVWindow::setDirectToolbar(OVHandle Control, CFStringRef Identifier) {
  if (Control == nullptr) {
    if (fDirectToolbar != nullptr) gtk_widget_destroy(fDirectToolbar);
    fDirectToolbar = nullptr;
    fToolbarItem = nullptr;
    if (fFileToolbar != nullptr) gtk_widget_hide(fFileToolbar);
    return true;
  }
  GtkWidget* View = viewOfControl(Control);
  if (View == nullptr) return false;
  if (fDirectView != nullptr) g_object_unref(fDirectView);
  fDirectView = GTK_WIDGET(g_object_ref(View));
  if (GtkWidget* Parent = gtk_widget_get_parent(View)) gtk_container_remove(GTK_CONTAINER(Parent), View);
  if (fFileToolbar != nullptr) return false;
  // A press on an owner-drawn toolbar that the program leaves alone drags the
  // window, as a title bar would.
  if (OVCustomControl* Custom = OVCustomControlCast(View)) Custom->fMouseDownCanMoveWindow = TRUE;
  if (fDirectToolbar != nullptr) gtk_widget_destroy(fDirectToolbar);
  GtkAllocation A;
  gtk_widget_get_allocation(View, &A);
  int Height = A.height > 1 ? A.height : 0;
  gtk_widget_get_size_request(View, nullptr, &Height);
  fToolbarItem = gtk_tool_item_new();
  gtk_buildable_set_name(GTK_BUILDABLE(fToolbarItem), "rootItem");
  gtk_tool_item_set_expand(fToolbarItem, TRUE);
  gtk_container_add(GTK_CONTAINER(fToolbarItem), View);
  gtk_widget_set_size_request(GTK_WIDGET(fToolbarItem), 0, Height > 0 ? Height : -1);
  fDirectToolbar = gtk_toolbar_new();
  gtk_toolbar_set_style(GTK_TOOLBAR(fDirectToolbar), GTK_TOOLBAR_ICONS);
  if (Identifier != nullptr) gtk_widget_set_name(fDirectToolbar, CFStringGetUTF8Text(Identifier).c_str());
  gtk_toolbar_insert(GTK_TOOLBAR(fDirectToolbar), fToolbarItem, 0);
  gtk_box_pack_start(GTK_BOX(fBox), fDirectToolbar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(fBox), fDirectToolbar, 0);
  gtk_widget_show_all(fDirectToolbar);
  return true;
}

// --- properties -------------------------------------------------------------------------

void OVWindow::applyColor() {
  GtkStyleContext* Style = gtk_widget_get_style_context(GTK_WIDGET(fWindow));
  if (fColorProvider != nullptr) {
    gtk_style_context_remove_provider(Style, GTK_STYLE_PROVIDER(fColorProvider));
    g_object_unref(fColorProvider);
    fColorProvider = nullptr;
  }
  if (static_cast<int32_t>(fColor) == static_cast<int32_t>(WinDefaultColor)) return;
  const GdkRGBA C = OVColorToRGBA(static_cast<int32_t>(fColor));
  gchar* Text = gdk_rgba_to_string(&C);
  const std::string Css = std::string("window, window.background { background-color: ") + Text +
                          "; background-image: none; }";
  g_free(Text);
  fColorProvider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(fColorProvider, Css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(Style, GTK_STYLE_PROVIDER(fColorProvider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void OVWindow::getProp(int32_t Id, int32_t Index, const PropWriter& Writer) {
  switch (Id) {
    case prWindowTitle: {
      CFStringHolder Title(WinNewString(gtk_window_get_title(fWindow)));
      Writer.writeObject(Title.get());
      break;
    }
    case prWindowBounds:
      Writer.writeRect(frame());
      break;
    case prWindowClientRect:
      Writer.writeRect(contentRect());
      break;
    case prWindowFramePending: {
      // Only a frame measured on the screen lags behind the one asked for:
      // a window not on it reads the asked frame.
      CGRect Frame, Content;
      Writer.writeBoolean(fFramePending && liveGeometry(Frame, Content));
      break;
    }
    case prWindowVisible:
      Writer.writeBoolean(gtk_widget_get_visible(GTK_WIDGET(fWindow)) != FALSE);
      break;
    case prWindowStayOnTop:
      Writer.writeBoolean(OVAppGetWindowLevel(fWindow) > 2);
      break;
    case prWindowStyle:
      Writer.writeInteger(WinIsPanel(fWindow)
                              ? ((fStyle & ~(OVWindowStyleUtility | OVWindowStyleTool)) | OVWindowStyleTool)
                              : fStyle);
      break;
    case prWindowMaxSize:
      Writer.writePoint(CGPoint{fMaxSize.width, fMaxSize.height});
      break;
    case prWindowMinSize:
      Writer.writePoint(CGPoint{fMinSize.width, fMinSize.height});
      break;
    case prWindowActiveControl:
      Writer.writeHandle(OVAppGetWrapperForView(activeView()));
      break;
    case prWindowIsKey:
      Writer.writeBoolean(gtk_window_is_active(fWindow) != FALSE);
      break;
    case prWindowState:
      Writer.writeInteger(state());
      break;
    case prWindowBottomBorder:
      Writer.writeInteger(fBottomBorder);
      break;
    case prWindowToolbarOrigin: {
      CGPoint Origin{0, 0};
      if (fToolbarItem != nullptr && fDirectView != nullptr && gtk_widget_get_realized(fDirectView)) {
        int X = 0, Y = 0;
        if (gtk_widget_translate_coordinates(fDirectView, fContent, 0, 0, &X, &Y)) Origin = CGPoint{double(X), double(Y)};
      }
      Writer.writePoint(Origin);
      break;
    }
    case prWindowColor:
      Writer.writeInteger(fColor);
      break;
    case prWindowModified:
      Writer.writeBoolean(fModified);
      break;
    case prWindowAlpha:
      Writer.writeInteger(static_cast<int64_t>(gtk_widget_get_opacity(GTK_WIDGET(fWindow)) * 255));
      break;
    case prWindowActivateOnShow:
      Writer.writeBoolean(fActivateOnShow);
      break;
    case prWindowToolbarVisible: {
      GtkWidget* Bar = fDirectToolbar != nullptr ? fDirectToolbar : fFileToolbar;
      Writer.writeBoolean(Bar != nullptr && gtk_widget_get_visible(Bar));
      break;
    }
    case prWindowFileName: {
      CFStringHolder Empty(fFileName ? nullptr : WinNewString(""));
      Writer.writeObject(fFileName ? fFileName.get() : Empty.get());
      break;
    }
    case prWindowScale:
      Writer.writeReal(gtk_widget_get_scale_factor(GTK_WIDGET(fWindow)));
      break;
    default:
      OVObject::getProp(Id, Index, Writer);
  }
}

void OVWindow::setProp(int32_t Id, int32_t Index, const PropReader& Reader) {
  switch (Id) {
    case prWindowTitle: {
      CFTypeRef Title = nullptr;
      if (!Reader.readObject(Title)) break;
      const std::string Text = Title != nullptr ? CFStringGetUTF8Text(static_cast<CFStringRef>(Title)) : "";
      gtk_window_set_title(fWindow, Text.c_str());
      if (fHeaderBar != nullptr) gtk_header_bar_set_title(GTK_HEADER_BAR(fHeaderBar), Text.c_str());
      break;
    }
    case prWindowBounds: {
      CGRect R;
      if (Reader.readRect(R)) setFrame(R);
      break;
    }
    case prWindowVisible: {
      bool Visible = false;
      if (!Reader.readBoolean(Visible)) break;
      if (Visible) {
        show(fActivateOnShow);
      } else {
        if (gtk_widget_get_visible(GTK_WIDGET(fWindow))) measure();
        gtk_widget_hide(GTK_WIDGET(fWindow));
      }
      break;
    }
    case prWindowStayOnTop: {
      bool OnTop = false;
      if (!Reader.readBoolean(OnTop)) break;
      // The application's record of the level: the top-most normalisation
      // of modal runs finds floating windows by it.
      OVAppSetWindowLevel(fWindow, OnTop ? ((fStyle & ~OVWindowStyleUtility) == 0 ? 4 : 3) : 0);
      break;
    }
    case prWindowMaxSize:
    case prWindowMinSize: {
      CGPoint Size;
      if (!Reader.readPoint(Size)) break;
      (Id == prWindowMaxSize ? fMaxSize : fMinSize) = CGSize{Size.x, Size.y};
      applySizeLimits();
      break;
    }
    case prWindowActiveControl: {
      OVHandle Control = nullptr;
      if (!Reader.readHandle(Control)) break;
      GtkWidget* View = Control != nullptr ? viewOfControl(Control) : nullptr;
      if (View != nullptr) View = WinKeyView(View);
      if (View != nullptr && gtk_widget_get_can_focus(View))
        gtk_widget_grab_focus(View);
      else
        gtk_window_set_focus(fWindow, nullptr);
      break;
    }
    case prWindowIsKey: {
      bool Key = false;
      if (Reader.readBoolean(Key) && Key) gtk_window_present_with_time(fWindow, OVAppUserTime(fWindow));
      break;
    }
    case prWindowState: {
      int64_t State = 0;
      if (Reader.readInteger(State)) setState(State);
      break;
    }
    case prWindowBottomBorder:
      Reader.readInteger(fBottomBorder);
      break;
    case prWindowColor: {
      int64_t Color = 0;
      if (!Reader.readInteger(Color)) break;
      fColor = Color;
      applyColor();
      break;
    }
    case prWindowModified:
      Reader.readBoolean(fModified);
      break;
    case prWindowAlpha: {
      int64_t Alpha = 0;
      if (Reader.readInteger(Alpha)) gtk_widget_set_opacity(GTK_WIDGET(fWindow), std::clamp<int64_t>(Alpha, 0, 255) / 255.0);
      break;
    }
    case prWindowActivateOnShow:
      Reader.readBoolean(fActivateOnShow);
      break;
    case prWindowToolbarVisible: {
      bool Visible = false;
      if (!Reader.readBoolean(Visible)) break;
      GtkWidget* Bar = fDirectToolbar != nullptr ? fDirectToolbar : fFileToolbar;
      if (Bar != nullptr) gtk_widget_set_visible(Bar, Visible);
      break;
    }
    case prWindowFileName: {
      CFTypeRef Name = nullptr;
      if (!Reader.readObject(Name)) break;
      if (Name != nullptr) CFRetain(Name);
      fFileName.reset(static_cast<CFStringRef>(Name));
      break;
    }
    default:
      OVObject::setProp(Id, Index, Reader);
  }
}

// --- exported functions ---------------------------------------------------------------------

namespace {

OVWindow* WinHandle(OVHandle Handle) { return dynamic_cast<OVWindow*>(Handle); }

}  // namespace

GtkWindow* OVWindowGetGtkWindow(OVHandle Window) {
  OVWindow* W = WinHandle(Window);
  return W != nullptr ? W->window() : nullptr;
}

OVHandle OVWindowCreate(int64_t Style, CGRect Bounds) {
  if (!OVHasDisplay()) return nullptr;
  OVWindowRegisterTypes();
  const GType Type = (Style & OVWindowStyleTool) != 0 ? OVCustomPanelGetType() : OVCustomWindowGetType();
  GtkWindow* Window = GTK_WINDOW(g_object_new(Type, "type", GTK_WINDOW_TOPLEVEL, nullptr));
  GtkWidget* Content = GTK_WIDGET(g_object_new(OVFrameViewGetType(), nullptr));
  // GTK's own reference to a toplevel goes with gtk_widget_destroy; the
  // handle takes one of its own.
  auto* Handle = new OVWindow(Window, Content, Style, nullptr, nullptr, nullptr, nullptr);
  Handle->setFrame(Bounds);
  return Handle;
}

OVHandle OVWindowCreateFromNib(CFStringRef Name) {
  if (Name == nullptr || !OVHasDisplay()) return nullptr;
  const std::string File = CFStringGetUTF8Text(Name);
  const std::string ClassName = "OVFormBinder_" + File;
  OVFormBinder* Binder = OVFormBinderCreate(ClassName);
  if (Binder == nullptr) {
    std::fprintf(stderr, "Form binder class does not exist: %s\n", ClassName.c_str());
    return nullptr;
  }
  OVWindowRegisterTypes();
  OVNibContents Contents;
  if (!OVAppLoadNibFile(nullptr, File.c_str(), Contents)) {
    delete Binder;
    return nullptr;
  }
  GtkWindow* Window = Contents.Window;
  if (GObject* Named = gtk_builder_get_object(Contents.Builder, "window"); Named != nullptr && GTK_IS_WINDOW(Named))
    Window = GTK_WINDOW(Named);
  GtkWidget* Content = Window != nullptr ? gtk_bin_get_child(GTK_BIN(Window)) : nullptr;
  if (Window == nullptr || Content == nullptr) {
    // The file's windows are GTK's toplevels until destroyed.
    GSList* Objects = gtk_builder_get_objects(Contents.Builder);
    for (GSList* Item = Objects; Item != nullptr; Item = Item->next)
      if (GTK_IS_WINDOW(Item->data) && gtk_widget_get_parent(GTK_WIDGET(Item->data)) == nullptr)
        gtk_widget_destroy(GTK_WIDGET(Item->data));
    g_slist_free(Objects);
    g_object_unref(Contents.Builder);
    delete Binder;
    return nullptr;
  }
  // The file's top-level menu: a menu without an attach widget lives in a
  // popup window of its own, so the loader may not have taken it.
  GtkWidget* Menu = Contents.Menu;
  if (Menu == nullptr) {
    GSList* Objects = gtk_builder_get_objects(Contents.Builder);
    for (GSList* Item = Objects; Item != nullptr; Item = Item->next)
      if ((GTK_IS_MENU(Item->data) && gtk_menu_get_attach_widget(GTK_MENU(Item->data)) == nullptr) ||
          (GTK_IS_MENU_BAR(Item->data) && gtk_widget_get_parent(GTK_WIDGET(Item->data)) == nullptr))
        Menu = GTK_WIDGET(Item->data);
    g_slist_free(Objects);
  }
  GtkWidget* Toolbar = nullptr;
  if (GObject* Bar = gtk_builder_get_object(Contents.Builder, "Toolbar"); Bar != nullptr && GTK_IS_TOOLBAR(Bar))
    Toolbar = GTK_WIDGET(Bar);
  Binder->connect(Contents.Builder);
  int64_t Style = OVCustomWindowGetStyleWord(Window);
  if (Style < 0) Style = WinDefaultStyle;
  if (WinIsPanel(Window)) Style |= OVWindowStyleTool;
  auto* Handle = new OVWindow(Window, Content, Style, Contents.Builder, Binder, Menu, Toolbar);
  int MinW, MinH, MaxW, MaxH;
  OVCustomWindowGetSizeLimits(Window, &MinW, &MinH, &MaxW, &MaxH);
  if (MinW > 0 || MinH > 0) {
    const CGPoint Size{double(std::max(MinW, 0)), double(std::max(MinH, 0))};
    Handle->setProp(prWindowMinSize, 0, PropReader(&Size, sizeof Size));
  }
  if (MaxW > 0 || MaxH > 0) {
    const CGPoint Size{double(MaxW > 0 ? MaxW : 0), double(MaxH > 0 ? MaxH : 0)};
    Handle->setProp(prWindowMaxSize, 0, PropReader(&Size, sizeof Size));
  }
  return Handle;
}

void OVWindowClose(OVHandle Window) {
  if (OVWindow* W = WinHandle(Window)) {
    if (W->isModalRunning())
      W->stopModal();
    else
      W->close();
  }
}

void OVWindowShowModal(OVHandle Window, OVHandle Parent) {
  if (OVWindow* W = WinHandle(Window)) W->runModal(WinHandle(Parent));
}

void OVWindowShowModalInPlace(OVHandle Window, OVHandle Parent) {
  if (OVWindow* W = WinHandle(Window)) W->runModal(WinHandle(Parent), false);
}

void OVWindowShowNoActivate(OVHandle Window) {
  if (OVWindow* W = WinHandle(Window)) W->show(false);
}

void OVWindowSetZOrder(OVHandle Window, int32_t Top) {
  OVWindow* W = WinHandle(Window);
  if (W == nullptr) return;
  if (Top != 0) {
    W->show(true);
  } else if (GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(W->window()))) {
    gdk_window_lower(Own);
  }
}

int32_t OVWindowHitTest(OVHandle Window, double X, double Y) {
  OVWindow* W = WinHandle(Window);
  return W != nullptr ? W->hitTest(CGPoint{X, Y}) : -1;
}

void OVWindowPostMouseEvent(OVHandle Window, const OVMouseEvent* Record) {
  OVWindow* W = WinHandle(Window);
  if (W != nullptr && Record != nullptr) W->postMouseEvent(*Record);
}

bool OVWindowSetDirectToolbar(OVHandle Window, OVHandle Control, CFStringRef Identifier) {
  OVWindow* W = WinHandle(Window);
  return W != nullptr && W->setDirectToolbar(Control, Identifier);
}

void OVWindowSetToolbarItemProperty(OVHandle Window, CFStringRef Identifier, int32_t Index, int32_t Property,
                                    const void* Value) {
  OVWindow* W = WinHandle(Window);
  if (W != nullptr && Identifier != nullptr)
    W->setToolbarItemProperty(CFStringGetUTF8Text(Identifier), Index, Property, Value);
}
