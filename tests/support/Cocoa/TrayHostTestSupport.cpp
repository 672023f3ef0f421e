/*
 * Docks status icons into a small strip window, driven by X events on a private connection. Start
 * opens the connection, takes the tray selection, announces it and attaches a GLib source; from
 * then on Dispatch drains the connection and Handle turns events into docking, mapping, placement
 * or removal. Icons is the shared state: its order gives the slots, and the public counts read it,
 * so they change only when the main loop runs or the host stops. Close undoes Start.
 */
#include "tests/support/Cocoa/TrayHostTestSupport.h"

#include <gdk/gdk.h>
#include <glib.h>

// Xlib's macros (None, Status, Bool...) stay in this unit: the kit's build
// file keeps it out of the unity batches.
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The XEmbed messages and flags the host uses.
constexpr long XEmbedEmbeddedNotify = 0;
constexpr long XEmbedMapped = 1;
constexpr long SystemTrayRequestDock = 0;
constexpr int IconSide = 24;
constexpr int StripWidth = 160;
constexpr int StripHeight = 32;

}  // namespace

struct TTrayHost::TState {
  Display* Connection = nullptr;
  Window Root = 0;
  Window Strip = 0;
  Atom Selection = 0;
  Atom Opcode = 0;
  Atom XEmbed = 0;
  Atom XEmbedInfo = 0;
  struct TDocked {
    Window Id;
    // What the host last requested for the icon, not what the server reports.
    bool Shown;
  };
  std::vector<TDocked> Icons;
  GSource* Source = nullptr;

  TDocked* Find(Window Id) {
    for (TDocked& Icon : Icons)
      if (Icon.Id == Id) return &Icon;
    return nullptr;
  }

  void Forget(Window Id) {
    Icons.erase(std::remove_if(Icons.begin(), Icons.end(), [&](const TDocked& Icon) { return Icon.Id == Id; }),
                Icons.end());
    Place();
  }

  // Slots are 28 pixels apart: indexes 0, 1 and 2 start at x = 4, 32 and 60. The fifth icon ends
  // at 140, within the 160-pixel strip; a sixth would run from 144 to 168, past its edge.
  static int SlotX(size_t Index) { return 4 + int(Index) * (IconSide + 4); }
  static constexpr int SlotY = (StripHeight - IconSide) / 2;

  void Place() {
    for (size_t I = 0; I < Icons.size(); ++I) XMoveResizeWindow(Connection, Icons[I].Id, SlotX(I), SlotY, IconSide, IconSide);
  }

  // The strip decides its icons' geometry (it redirects their configure
  // requests): a request is answered with the icon's slot, and told by a
  // synthetic ConfigureNotify as ICCCM asks when a request is not granted.
  void Refuse(Window Id) {
    for (size_t I = 0; I < Icons.size(); ++I) {
      if (Icons[I].Id != Id) continue;
      XMoveResizeWindow(Connection, Id, SlotX(I), SlotY, IconSide, IconSide);
      XEvent Notify{};
      Notify.xconfigure.type = ConfigureNotify;
      Notify.xconfigure.event = Id;
      Notify.xconfigure.window = Id;
      Notify.xconfigure.x = SlotX(I);
      Notify.xconfigure.y = SlotY;
      Notify.xconfigure.width = IconSide;
      Notify.xconfigure.height = IconSide;
      XSendEvent(Connection, Id, False, StructureNotifyMask, &Notify);
    }
  }

  // The icon's wish to be shown, from its _XEMBED_INFO (version, flags).
  bool WantsMapped(Window Id) {
    Atom Type = 0;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    bool Mapped = false;
    // Xlib returns 32-bit items as an array of long, so the flags are element 1 of a long array
    // whatever the width of long. A window without the property gives Type 0 and counts as not
    // wanting to be shown.
    if (XGetWindowProperty(Connection, Id, XEmbedInfo, 0, 2, False, XEmbedInfo, &Type, &Format, &Count, &After,
                           &Data) == Success &&
        Type == XEmbedInfo && Format == 32 && Count >= 2)
      Mapped = (reinterpret_cast<long*>(Data)[1] & XEmbedMapped) != 0;
    if (Data != nullptr) XFree(Data);
    return Mapped;
  }

  void FollowMapping(TDocked& Icon) {
    const bool Wanted = WantsMapped(Icon.Id);
    // A property change that leaves the flag alone sends no request.
    if (Wanted == Icon.Shown) return;
    Icon.Shown = Wanted;
    if (Wanted)
      XMapRaised(Connection, Icon.Id);
    else
      XUnmapWindow(Connection, Icon.Id);
  }

  void Dock(Window Id) {
    // A repeated dock request would otherwise give one icon two slots.
    if (Find(Id) != nullptr) return;
    // Selected before FollowMapping reads _XEMBED_INFO below, so a change made after that read
    // still arrives as a PropertyNotify.
    XSelectInput(Connection, Id, StructureNotifyMask | PropertyChangeMask);
    // An exiting host gives its icons back to the root window (the save
    // set) instead of destroying them with its strip.
    XAddToSaveSet(Connection, Id);
    XReparentWindow(Connection, Id, Strip, 0, 0);
    Icons.push_back({Id, false});
    Place();
    XEvent Notify{};
    Notify.xclient.type = ClientMessage;
    Notify.xclient.window = Id;
    Notify.xclient.message_type = XEmbed;
    Notify.xclient.format = 32;
    Notify.xclient.data.l[0] = CurrentTime;
    Notify.xclient.data.l[1] = XEmbedEmbeddedNotify;
    Notify.xclient.data.l[3] = long(Strip);
    XSendEvent(Connection, Id, False, NoEventMask, &Notify);
    // The entry starts as not shown, so this maps the icon only if it asks for it, and only once
    // it sits in its slot.
    FollowMapping(Icons.back());
  }

  void Handle(const XEvent& Event) {
    switch (Event.type) {
      case ClientMessage:
        if (Event.xclient.window == Strip && Event.xclient.message_type == Opcode &&
            Event.xclient.data.l[1] == SystemTrayRequestDock)
          Dock(Window(Event.xclient.data.l[2]));
        break;
      case PropertyNotify:
        if (Event.xproperty.atom == XEmbedInfo)
          if (TDocked* Icon = Find(Event.xproperty.window)) FollowMapping(*Icon);
        break;
      case ConfigureRequest:
        if (Find(Event.xconfigurerequest.window) != nullptr) {
          Refuse(Event.xconfigurerequest.window);
        } else {
          // A child of the strip that is not docked gets the geometry it asked for; the mask drops
          // the border and stacking bits, for which Changes has no values.
          XWindowChanges Changes{};
          Changes.x = Event.xconfigurerequest.x;
          Changes.y = Event.xconfigurerequest.y;
          Changes.width = Event.xconfigurerequest.width;
          Changes.height = Event.xconfigurerequest.height;
          XConfigureWindow(Connection, Event.xconfigurerequest.window,
                           unsigned(Event.xconfigurerequest.value_mask) & (CWX | CWY | CWWidth | CWHeight), &Changes);
        }
        break;
      case MapRequest:
        // Icons are shown by their _XEMBED_INFO, not by their own map.
        if (TDocked* Icon = Find(Event.xmaprequest.window)) FollowMapping(*Icon);
        break;
      case DestroyNotify:
        if (Find(Event.xdestroywindow.window) != nullptr) Forget(Event.xdestroywindow.window);
        break;
      case ReparentNotify:
        // Dock's own reparenting reports the strip as parent and is ignored; another parent means
        // that the icon left.
        if (Event.xreparent.parent != Strip && Find(Event.xreparent.window) != nullptr)
          Forget(Event.xreparent.window);
        break;
      default:
        break;
    }
  }

  // The connection as a GLib source: ready while Xlib has events queued
  // or the socket has data; a dispatch handles everything queued.
  struct TSource {
    // Must stay first: GLib allocates the block and passes it as a GSource*, which the callbacks
    // cast back to TSource*.
    GSource Base;
    TState* State;
  };
  static gboolean Prepare(GSource* Source, gint* Timeout) {
    *Timeout = -1;
    Display* D = reinterpret_cast<TSource*>(Source)->State->Connection;
    // Requests still buffered go out before the loop sleeps. XPending also counts events that Xlib
    // already read off the socket, which polling the descriptor would not notice.
    XFlush(D);
    return XPending(D) > 0;
  }
  static gboolean Check(GSource* Source) { return XPending(reinterpret_cast<TSource*>(Source)->State->Connection) > 0; }
  static gboolean Dispatch(GSource* Source, GSourceFunc, gpointer) {
    TState* Self = reinterpret_cast<TSource*>(Source)->State;
    while (XPending(Self->Connection) > 0) {
      XEvent Event;
      XNextEvent(Self->Connection, &Event);
      Self->Handle(Event);
    }
    XFlush(Self->Connection);
    return G_SOURCE_CONTINUE;
  }
  static GSourceFuncs Funcs;

  bool Start() {
    GdkDisplay* Gdk = gdk_display_get_default();
    if (Gdk == nullptr) return false;
    Connection = XOpenDisplay(gdk_display_get_name(Gdk));
    if (Connection == nullptr) return false;
    const int Screen = DefaultScreen(Connection);
    Root = RootWindow(Connection, Screen);
    Selection = XInternAtom(Connection, ("_NET_SYSTEM_TRAY_S" + std::to_string(Screen)).c_str(), False);
    Opcode = XInternAtom(Connection, "_NET_SYSTEM_TRAY_OPCODE", False);
    XEmbed = XInternAtom(Connection, "_XEMBED", False);
    XEmbedInfo = XInternAtom(Connection, "_XEMBED_INFO", False);
    XSetWindowAttributes Attributes{};
    Attributes.override_redirect = True;
    Attributes.background_pixel = 0x404040;
    // SubstructureRedirectMask makes the server send other clients' map and configure requests for
    // the strip's children here instead of carrying them out.
    Attributes.event_mask = StructureNotifyMask | SubstructureRedirectMask;
    Strip = XCreateWindow(Connection, Root, DisplayWidth(Connection, Screen) - StripWidth,
                          DisplayHeight(Connection, Screen) - StripHeight, StripWidth, StripHeight, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &Attributes);
    XMapRaised(Connection, Strip);
    XSetSelectionOwner(Connection, Selection, Strip, CurrentTime);
    // XSetSelectionOwner does not tell whether it succeeded, so the owner is read back. On failure
    // Close resets Connection, which makes Running false.
    if (XGetSelectionOwner(Connection, Selection) != Strip) {
      Close();
      return false;
    }
    // Sent once the selection is held, so a client that reacts by looking up the owner finds the
    // strip.
    XEvent Manager{};
    Manager.xclient.type = ClientMessage;
    Manager.xclient.window = Root;
    Manager.xclient.message_type = XInternAtom(Connection, "MANAGER", False);
    Manager.xclient.format = 32;
    Manager.xclient.data.l[0] = CurrentTime;
    Manager.xclient.data.l[1] = long(Selection);
    Manager.xclient.data.l[2] = long(Strip);
    XSendEvent(Connection, Root, False, StructureNotifyMask, &Manager);
    XSync(Connection, False);
    Source = g_source_new(&Funcs, sizeof(TSource));
    reinterpret_cast<TSource*>(Source)->State = this;
    g_source_set_name(Source, "test tray host");
    // Wakes the main loop when the server sends something; Check then asks XPending rather than
    // the descriptor's state.
    g_source_add_unix_fd(Source, ConnectionNumber(Connection), G_IO_IN);
    g_source_attach(Source, nullptr);
    return true;
  }

  // The source goes first, since its callbacks use Connection. The null checks let Start call this
  // before the source exists and let the destructor call it after Stop.
  void Close() {
    if (Source != nullptr) {
      g_source_destroy(Source);
      g_source_unref(Source);
      Source = nullptr;
    }
    if (Connection != nullptr) XCloseDisplay(Connection);
    Connection = nullptr;
    Icons.clear();
  }
};

GSourceFuncs TTrayHost::TState::Funcs = {&TTrayHost::TState::Prepare, &TTrayHost::TState::Check,
                                         &TTrayHost::TState::Dispatch, nullptr, nullptr, nullptr};

TTrayHost::TTrayHost() : FState(std::make_unique<TState>()) { FState->Start(); }

TTrayHost::~TTrayHost() { Stop(); }

bool TTrayHost::Running() const { return FState->Connection != nullptr; }

int TTrayHost::EmbeddedIcons() const { return int(FState->Icons.size()); }

int TTrayHost::ShownIcons() const {
  return int(std::count_if(FState->Icons.begin(), FState->Icons.end(), [](const TState::TDocked& I) { return I.Shown; }));
}

void TTrayHost::Raise() {
  if (!Running()) return;
  XRaiseWindow(FState->Connection, FState->Strip);
  // Waits until the server has processed the raise; events read meanwhile stay queued for the
  // source.
  XSync(FState->Connection, False);
}

void TTrayHost::Stop() { FState->Close(); }

