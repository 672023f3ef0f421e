#pragma once
// Screenshots for GUI tests, pixels as RGB words (0xRRGGBB): a window as the
// X server shows it (TWindowShot), or a widget as GTK draws it (TWidgetShot).
// Either saves itself as a PNG where an environment variable asks for one,
// to be looked at by hand.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>

#include "tests/support/Cocoa/GuiTestSupport.h"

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
  // A PNG at the path that the environment variable Variable names, when set.
  void SaveIfAsked(const char* Variable) const {
    if (const char* Path = g_getenv(Variable); Path != nullptr && Pixbuf != nullptr)
      gdk_pixbuf_save(Pixbuf, Path, "png", nullptr, nullptr);
  }
  int W = 0, H = 0;
  GdkPixbuf* Pixbuf = nullptr;
};

// Widget as gtk_widget_draw paints it into an image surface the size of
// its allocation; with Window (a toplevel holding it), the widget's area of
// the window as drawn (with the window's background under views that draw
// none). Pixels are 0xRRGGBB, or 0xAARRGGBB (premultiplied) with Format
// CAIRO_FORMAT_ARGB32. Drawing lays out what waits for it (DrawForTest);
// take the shot after the window painted on screen (PaintAfter), so that
// it shows what the user sees.
struct TWidgetShot {
  explicit TWidgetShot(GtkWidget* Widget, GtkWidget* Window = nullptr, cairo_format_t Format = CAIRO_FORMAT_RGB24)
      : W(gtk_widget_get_allocated_width(Widget)),
        H(gtk_widget_get_allocated_height(Widget)),
        Surface(cairo_image_surface_create(Format, std::max(W, 1), std::max(H, 1))) {
    cairo_t* Cr = cairo_create(Surface);
    if (Window != nullptr) {
      int X = 0, Y = 0;
      gtk_widget_translate_coordinates(Widget, Window, 0, 0, &X, &Y);
      cairo_translate(Cr, -X, -Y);
    }
    DrawForTest(Window != nullptr ? Window : Widget, Cr);
    cairo_destroy(Cr);
    cairo_surface_flush(Surface);
  }
  ~TWidgetShot() { cairo_surface_destroy(Surface); }
  TWidgetShot(const TWidgetShot&) = delete;
  TWidgetShot& operator=(const TWidgetShot&) = delete;
  uint32_t Pixel(int X, int Y) const {
    const unsigned char* Row = cairo_image_surface_get_data(Surface) + Y * cairo_image_surface_get_stride(Surface);
    const uint32_t Word = reinterpret_cast<const uint32_t*>(Row)[X];
    // RGB24 leaves the top byte undefined.
    return cairo_image_surface_get_format(Surface) == CAIRO_FORMAT_ARGB32 ? Word : Word & 0xFFFFFF;
  }
  // Every pixel, row by row (W x H).
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> All(size_t(W) * size_t(H));
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) All[size_t(Y) * size_t(W) + size_t(X)] = Pixel(X, Y);
    return All;
  }
  // A PNG at the path that the environment variable Variable names, when set.
  void SaveIfAsked(const char* Variable) const {
    if (const char* Path = g_getenv(Variable)) cairo_surface_write_to_png(Surface, Path);
  }
  int W = 0, H = 0;
  cairo_surface_t* Surface = nullptr;
};

// Every channel of A within Tolerance of B's.
inline bool RgbNear(uint32_t A, uint32_t B, int Tolerance) {
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

// A shot's 0xRRGGBB as the class library's colour 0xBBGGRR (red in the low
// byte) and back. Named apart from general/GenColor.h's SwapRedBlue, so a
// test may include both.
inline uint32_t ShotColor(uint32_t Rgb) { return ((Rgb & 0xFF) << 16) | (Rgb & 0xFF00) | ((Rgb >> 16) & 0xFF); }
