#include "Cocoa/OVStatusIcon.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVKeys.h"
#include "Cocoa/OVScreen.h"
#include "Cocoa/OVStatusIconExport.h"

// GtkStatusIcon is GTK 3's only client of the XEmbed system tray. It is
// deprecated since 3.14 but present through 3.24, and this file is its one
// user: the warnings are silenced here and nowhere else (push and pop, so
// that the other files of a unity batch keep them).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Xlib and GDK's X11 calls, declared here rather than through <gdk/gdkx.h>,
// whose Xlib macros (None, Status...) would reach every unit batched with
// this one. Atoms and windows are XIDs (unsigned long).
struct _XDisplay;
extern "C" {
_XDisplay* gdk_x11_display_get_xdisplay(GdkDisplay* Display);
int gdk_x11_screen_get_screen_number(GdkScreen* Screen);
unsigned long gdk_x11_get_xatom_by_name_for_display(GdkDisplay* Display, const char* Name);
unsigned long XGetSelectionOwner(_XDisplay* Display, unsigned long Selection);
}

namespace {

// A pixbuf of a bitmap's pixel words; nullptr for no pixels.
GdkPixbuf* StatusIconPixbuf(const uint32_t* Pixels, int32_t Width, int32_t Height) {
  if (Pixels == nullptr || Width <= 0 || Height <= 0) return nullptr;
  GdkPixbuf* Pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, Width, Height);
  if (Pixbuf == nullptr) return nullptr;
  guchar* Row = gdk_pixbuf_get_pixels(Pixbuf);
  const int Stride = gdk_pixbuf_get_rowstride(Pixbuf);
  for (int32_t Y = 0; Y < Height; ++Y, Row += Stride) {
    const uint32_t* Source = Pixels + static_cast<size_t>(Y) * static_cast<size_t>(Width);
    for (int32_t X = 0; X < Width; ++X) {
      const uint32_t P = Source[X];
      guchar* Target = Row + 4 * X;
      Target[0] = static_cast<guchar>(P);
      Target[1] = static_cast<guchar>(P >> 8);
      Target[2] = static_cast<guchar>(P >> 16);
      Target[3] = static_cast<guchar>(P >> 24);
    }
  }
  return Pixbuf;
}

// The buttons held, as shift bits, from an event's modifier state.
int64_t StatusIconButtonBits(guint State) {
  int64_t Bits = 0;
  if ((State & GDK_BUTTON1_MASK) != 0) Bits |= OVShiftLeftButton;
  if ((State & GDK_BUTTON3_MASK) != 0) Bits |= OVShiftRightButton;
  if ((State & (GDK_BUTTON2_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK)) != 0) Bits |= OVShiftOtherButton;
  return Bits;
}

int64_t StatusIconButtonBit(guint Button) {
  return Button == 1 ? OVShiftLeftButton : Button == 3 ? OVShiftRightButton : OVShiftOtherButton;
}

class OVStatusIcon : public OVObject {
public:
  OVStatusIcon(GdkPixbuf* Pixbuf, const std::string& ToolTip) {
    fIcon = gtk_status_icon_new();
    setPixbuf(Pixbuf);
    setToolTip(ToolTip);
    g_signal_connect(fIcon, "activate", G_CALLBACK(&OVStatusIcon::onActivate), this);
    g_signal_connect(fIcon, "button-press-event", G_CALLBACK(&OVStatusIcon::onButton), this);
    g_signal_connect(fIcon, "button-release-event", G_CALLBACK(&OVStatusIcon::onButton), this);
    g_signal_connect(fIcon, "popup-menu", G_CALLBACK(&OVStatusIcon::onPopupMenu), this);
    g_signal_connect(fIcon, "notify::embedded", G_CALLBACK(&OVStatusIcon::onEmbedded), this);
    gtk_status_icon_set_visible(fIcon, TRUE);
  }

  void dispose() override {
    if (fIcon != nullptr) {
      g_signal_handlers_disconnect_by_data(fIcon, this);
      gtk_status_icon_set_visible(fIcon, FALSE);
      // A handler that disposes of the handle runs inside one of the icon's
      // signals, which holds a reference of its own (Dispatch).
      g_object_unref(fIcon);
      fIcon = nullptr;
    }
    OVObject::dispose();
  }

  // Takes Pixbuf's reference; nullptr shows the missing-image picture (GTK's
  // own when the theme has none, without a warning).
  void setPixbuf(GdkPixbuf* Pixbuf) {
    if (fIcon == nullptr) {
      if (Pixbuf != nullptr) g_object_unref(Pixbuf);
      return;
    }
    if (Pixbuf != nullptr) {
      gtk_status_icon_set_from_pixbuf(fIcon, Pixbuf);
      g_object_unref(Pixbuf);
    } else {
      gtk_status_icon_set_from_icon_name(fIcon, "image-missing");
    }
  }
  void setToolTip(const std::string& Text) {
    if (fIcon == nullptr) return;
    if (Text.empty())
      gtk_status_icon_set_has_tooltip(fIcon, FALSE);
    else
      gtk_status_icon_set_tooltip_text(fIcon, Text.c_str());
  }
  bool embedded() const { return fIcon != nullptr && gtk_status_icon_is_embedded(fIcon); }
  bool bounds(CGRect& Bounds) const {
    GdkRectangle Area;
    if (!embedded() || !gtk_status_icon_get_geometry(fIcon, nullptr, &Area, nullptr)) return false;
    Bounds = OVScreenFromRoot(CGRect{{double(Area.x), double(Area.y)}, {double(Area.width), double(Area.height)}});
    return true;
  }
  GdkPixbuf* pixbuf() const {
    return fIcon != nullptr && gtk_status_icon_get_storage_type(fIcon) == GTK_IMAGE_PIXBUF
               ? gtk_status_icon_get_pixbuf(fIcon)
               : nullptr;
  }
  std::string toolTip() const {
    gchar* Text = fIcon != nullptr ? gtk_status_icon_get_tooltip_text(fIcon) : nullptr;
    std::string Result = Text != nullptr ? Text : "";
    g_free(Text);
    return Result;
  }

protected:
  ~OVStatusIcon() override = default;

private:
  // Sends EventId with Data; the handle and the icon outlive the handler,
  // which may dispose of the handle (from inside a menu's loop, say).
  int64_t dispatch(int64_t EventId, void* Data) {
    GtkStatusIcon* Icon = fIcon;
    retain();
    g_object_ref(Icon);
    const int64_t Result = sendEvent(EventId, Data);
    g_object_unref(Icon);
    release();
    return Result;
  }

  static void onActivate(GtkStatusIcon*, gpointer Self) {
    static_cast<OVStatusIcon*>(Self)->dispatch(evStatusIconClick, nullptr);
  }

  static gboolean onButton(GtkStatusIcon*, GdkEventButton* Event, gpointer Self) {
    auto* S = static_cast<OVStatusIcon*>(Self);
    if (Event->type == GDK_2BUTTON_PRESS) {
      if (Event->button == 1) S->dispatch(evStatusIconDoubleClick, nullptr);
      return FALSE;
    }
    if (Event->type != GDK_BUTTON_PRESS && Event->type != GDK_BUTTON_RELEASE) return FALSE;
    const bool Press = Event->type == GDK_BUTTON_PRESS;
    int64_t Buttons = StatusIconButtonBits(Event->state);
    if (Press)
      Buttons |= StatusIconButtonBit(Event->button);
    else
      Buttons &= ~StatusIconButtonBit(Event->button);
    OVMouseEvent Record{};
    Record.kind = Press ? 0 : 1;
    Record.button = Event->button == 1 ? 0 : Event->button == 3 ? 1 : 2;
    Record.shiftState = OVShiftStateFromModifiers(GdkModifierType(Event->state)) | Buttons;
    Record.position = OVScreenFromRoot(CGPoint{Event->x_root, Event->y_root});
    S->dispatch(evStatusIconMouse, &Record);
    // GtkStatusIcon goes on to "activate" or "popup-menu".
    return FALSE;
  }

  static void onPopupMenu(GtkStatusIcon* Icon, guint, guint, gpointer Self) {
    CGPoint Root{0, 0};
    GdkDisplay* Display = gdk_screen_get_display(gtk_status_icon_get_screen(Icon));
    if (GdkSeat* Seat = gdk_display_get_default_seat(Display)) {
      int X = 0, Y = 0;
      gdk_device_get_position(gdk_seat_get_pointer(Seat), nullptr, &X, &Y);
      Root = CGPoint{double(X), double(Y)};
    }
    CGPoint Position = OVScreenFromRoot(Root);
    static_cast<OVStatusIcon*>(Self)->dispatch(evStatusIconMenu, &Position);
  }

  // GtkStatusIcon tells every change of its tray icon's embedding, also the
  // steps of its restart after a host went away; the event tells changes of
  // the answer only.
  static void onEmbedded(GObject*, GParamSpec*, gpointer Self) {
    auto* S = static_cast<OVStatusIcon*>(Self);
    const bool Now = S->embedded();
    if (Now == S->fEmbedded) return;
    S->fEmbedded = Now;
    S->dispatch(evStatusIconEmbedded, nullptr);
  }

  GtkStatusIcon* fIcon = nullptr;
  bool fEmbedded = false;
};

OVStatusIcon* StatusIconOf(OVHandle Handle) { return dynamic_cast<OVStatusIcon*>(Handle); }

}  // namespace

GdkPixbuf* OVStatusIconGetPixbuf(OVHandle Icon) {
  const OVStatusIcon* S = StatusIconOf(Icon);
  return S != nullptr ? S->pixbuf() : nullptr;
}

std::string OVStatusIconGetToolTip(OVHandle Icon) {
  const OVStatusIcon* S = StatusIconOf(Icon);
  return S != nullptr ? S->toolTip() : std::string();
}

extern "C" {

bool OVHasTrayHost() {
  if (!OVHasDisplay()) return false;
  GdkDisplay* Display = gdk_display_get_default();
  if (Display == nullptr || std::strcmp(G_OBJECT_TYPE_NAME(Display), "GdkX11Display") != 0) return false;
  const int Screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(Display));
  const std::string Name = "_NET_SYSTEM_TRAY_S" + std::to_string(Screen);
  return XGetSelectionOwner(gdk_x11_display_get_xdisplay(Display),
                            gdk_x11_get_xatom_by_name_for_display(Display, Name.c_str())) != 0;
}

OVHandle OVStatusIconCreate(const uint32_t* Pixels, int32_t Width, int32_t Height, CFStringRef ToolTip) {
  if (!OVHasDisplay()) return nullptr;
  return new OVStatusIcon(StatusIconPixbuf(Pixels, Width, Height),
                          ToolTip != nullptr ? CFStringGetUTF8Text(ToolTip) : std::string());
}

void OVStatusIconSetImage(OVHandle Icon, const uint32_t* Pixels, int32_t Width, int32_t Height) {
  if (OVStatusIcon* S = StatusIconOf(Icon)) S->setPixbuf(StatusIconPixbuf(Pixels, Width, Height));
}

void OVStatusIconSetToolTip(OVHandle Icon, CFStringRef ToolTip) {
  if (OVStatusIcon* S = StatusIconOf(Icon)) S->setToolTip(ToolTip != nullptr ? CFStringGetUTF8Text(ToolTip) : "");
}

bool OVStatusIconIsEmbedded(OVHandle Icon) {
  const OVStatusIcon* S = StatusIconOf(Icon);
  return S != nullptr && S->embedded();
}

bool OVStatusIconGetBounds(OVHandle Icon, CGRect* Bounds) {
  const OVStatusIcon* S = StatusIconOf(Icon);
  CGRect Result;
  if (S == nullptr || Bounds == nullptr || !S->bounds(Result)) return false;
  *Bounds = Result;
  return true;
}

}  // extern "C"

#pragma GCC diagnostic pop
