#pragma once
// A window as the X server shows it, for screenshot checks of GUI tests:
// its pixels as RGB words (0xRRGGBB).

#include <cstdint>
#include <cstdlib>

#include <gtk/gtk.h>

struct TWindowShot {
  explicit TWindowShot(GtkWidget* Toplevel) {
    GdkWindow* Window = gtk_widget_get_window(Toplevel);
    W = gdk_window_get_width(Window);
    H = gdk_window_get_height(Window);
    Pixbuf = gdk_pixbuf_get_from_window(Window, 0, 0, W, H);
  }
  ~TWindowShot() {
    if (Pixbuf != nullptr) g_object_unref(Pixbuf);
  }
  TWindowShot(const TWindowShot&) = delete;
  TWindowShot& operator=(const TWindowShot&) = delete;
  uint32_t Pixel(int X, int Y) const {
    const guchar* P = gdk_pixbuf_get_pixels(Pixbuf) + Y * gdk_pixbuf_get_rowstride(Pixbuf) +
                      X * gdk_pixbuf_get_n_channels(Pixbuf);
    return (uint32_t(P[0]) << 16) | (uint32_t(P[1]) << 8) | P[2];
  }
  int W = 0, H = 0;
  GdkPixbuf* Pixbuf = nullptr;
};

// Every channel of A within Tolerance of B's.
inline bool RgbNear(uint32_t A, uint32_t B, int Tolerance) {
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}
