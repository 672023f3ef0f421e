/*
 * Makes cursor handles from the program's cursor numbers or from pixels, and puts one cursor on
 * the toplevel windows. Activation keeps the wanted GdkCursor in CursorActive and applies it to
 * the windows that exist; a hook on the realize signal gives it to windows realized later. Without
 * a display, handles can still be made and activated, but they hold no GdkCursor.
 */
#include "Cocoa/OVCursor.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVServices.h"

namespace {

class OVCursor : public OVObject {
public:
  // Takes over the caller's reference without adding one. Null is allowed and stands for a cursor
  // made without a display.
  explicit OVCursor(GdkCursor* Cursor) : fCursor(Cursor) {}
  void dispose() override {
    // The reference goes before the base class disposes, and clearing the pointer keeps it from
    // being dropped twice.
    if (fCursor != nullptr) g_object_unref(fCursor);
    fCursor = nullptr;
    OVObject::dispose();
  }
  GdkCursor* cursor() const { return fCursor; }

protected:
  ~OVCursor() override = default;

private:
  GdkCursor* fCursor;  // owned
};

struct TCursorName {
  int32_t Number;
  const char* Name;
};

// The program's cursor numbers and the names of the cursor themes (CSS names).
constexpr TCursorName CursorNames[] = {
    {-25, "grab"},        {-24, "no-drop"},   {-23, "copy"},      {-21, "pointer"},
    {-18, "not-allowed"}, {-15, "ns-resize"}, {-14, "ew-resize"}, {-13, "not-allowed"},
    {-4, "text"},         {-3, "crosshair"},
};

// The cursor of every toplevel: nullptr is the arrow. Holds a reference.
GdkCursor* CursorActive = nullptr;
// Tells an activated arrow from no activation at all, since CursorActive is null in both cases.
bool CursorActivated = false;

void CursorApplyTo(GtkWidget* Widget) {
  if (!GTK_IS_WINDOW(Widget) || gtk_window_get_window_type(GTK_WINDOW(Widget)) != GTK_WINDOW_TOPLEVEL) return;
  // A window not yet realized has no GdkWindow and is passed over; the realize hook reaches it
  // later.
  if (GdkWindow* Window = gtk_widget_get_window(Widget)) gdk_window_set_cursor(Window, CursorActive);
}

// Toplevels realized after the activation get the cursor too.
gboolean CursorOnRealize(GSignalInvocationHint*, guint, const GValue* Values, gpointer) {
  // The hook runs for widgets of other kinds too, so CursorApplyTo picks out the toplevels. GTK's
  // own realize handler has run by then, so the GdkWindow exists.
  if (CursorActivated) CursorApplyTo(GTK_WIDGET(g_value_get_object(&Values[0])));
  return TRUE;  // stay installed
}

void CursorInstallHook() {
  // The hook stays for the life of the process, so a second one would only repeat the work at each
  // realize.
  static bool Installed = false;
  if (Installed) return;
  Installed = true;
  // The class must exist before its signal can be looked up.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, &CursorOnRealize, nullptr, nullptr);
}

GdkCursor* CursorFromTheme(GdkDisplay* Display, const char* Name) {
  GdkCursor* Cursor = gdk_cursor_new_from_name(Display, Name);
  // A theme without the name: the arrow, so that the handle still holds a cursor.
  return Cursor != nullptr ? Cursor : gdk_cursor_new_for_display(Display, GDK_LEFT_PTR);
}

}  // namespace

const char* OVCursorNameOf(int32_t Number) {
  for (const TCursorName& C : CursorNames)
    if (C.Number == Number) return C.Name;
  return nullptr;
}

// Turns a pixel with red in the low byte and alpha in the high byte into cairo's ARGB32, whose
// colours are multiplied by alpha. Adding 127 rounds to the nearest: 0x80FF0040 has alpha 128, so
// red 64 becomes 32, blue 255 becomes 128, and the result is 0x80200080.
uint32_t OVCursorCairoPixel(uint32_t Pixel) {
  const uint32_t A = Pixel >> 24;
  auto Channel = [A](uint32_t V) { return (V * A + 127) / 255; };
  const uint32_t R = Channel(Pixel & 0xFF), G = Channel((Pixel >> 8) & 0xFF), B = Channel((Pixel >> 16) & 0xFF);
  return (A << 24) | (R << 16) | (G << 8) | B;
}

GdkCursor* OVCursorGetGdkCursor(OVHandle Cursor) {
  // A null handle or one of another class gives null, which OVCursorActivate takes as the arrow.
  // The pointer is borrowed from the handle.
  const auto* C = dynamic_cast<const OVCursor*>(Cursor);
  return C != nullptr ? C->cursor() : nullptr;
}

OVHandle OVCursorCreateStandard(int32_t Number) {
  const char* Name = OVCursorNameOf(Number);
  if (Name == nullptr) return nullptr;
  GdkDisplay* Display = OVHasDisplay() ? gdk_display_get_default() : nullptr;
  // Null is returned only for an unknown number; a known one gets a handle even without a display.
  return new OVCursor(Display != nullptr ? CursorFromTheme(Display, Name) : nullptr);
}

OVHandle OVCursorCreateCustom(const uint32_t* Pixels, int32_t Width, int32_t Height, double HotX, double HotY) {
  // Cursors are small; the limit keeps the size arithmetic far from overflow.
  constexpr int32_t MaxSide = 4096;
  if (Pixels == nullptr || Width <= 0 || Height <= 0 || Width > MaxSide || Height > MaxSide) return nullptr;
  GdkDisplay* Display = OVHasDisplay() ? gdk_display_get_default() : nullptr;
  if (Display == nullptr) return new OVCursor(nullptr);
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  // Cairo reports failure through the status, not a null pointer, and the failed surface still has
  // to be destroyed.
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Surface);
    return nullptr;
  }
  // Cairo needs a flush before its pixels are written directly and mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(Surface);
  unsigned char* Data = cairo_image_surface_get_data(Surface);
  const int Stride = cairo_image_surface_get_stride(Surface);
  for (int32_t Y = 0; Y < Height; ++Y) {
    // The surface's rows are Stride bytes apart, which may be more than the pixels need, while the
    // source rows follow each other without gaps.
    auto* Row = reinterpret_cast<uint32_t*>(Data + static_cast<ptrdiff_t>(Y) * Stride);
    const uint32_t* Source = Pixels + static_cast<size_t>(Y) * static_cast<size_t>(Width);
    for (int32_t X = 0; X < Width; ++X) Row[X] = OVCursorCairoPixel(Source[X]);
  }
  cairo_surface_mark_dirty(Surface);
  // The hot spot's pixel, inside the image.
  auto Clamp = [](double V, int32_t Size) {
    if (!std::isfinite(V)) return 0;
    // For a width of 32, 3.7 gives 3, -5 gives 0 and 40 gives 31. NaN and infinity were turned
    // into 0 above, as converting NaN to an integer is undefined.
    return std::min(static_cast<int32_t>(std::floor(std::clamp(V, 0.0, double(Size)))), Size - 1);
  };
  GdkCursor* Cursor = gdk_cursor_new_from_surface(Display, Surface, Clamp(HotX, Width), Clamp(HotY, Height));
  cairo_surface_destroy(Surface);
  return Cursor != nullptr ? new OVCursor(Cursor) : nullptr;
}

void OVCursorActivate(OVHandle Cursor) {
  GdkCursor* Wanted = OVCursorGetGdkCursor(Cursor);
  // Without the CursorActivated test, a first activation of the arrow would compare null with null
  // and do nothing.
  if (CursorActivated && Wanted == CursorActive) return;
  // This reference keeps the cursor alive for later windows even after its handle is disposed.
  if (Wanted != nullptr) g_object_ref(Wanted);
  if (CursorActive != nullptr) g_object_unref(CursorActive);
  CursorActive = Wanted;
  CursorActivated = true;
  if (!OVHasDisplay()) return;
  CursorInstallHook();
  GList* Toplevels = gtk_window_list_toplevels();
  for (GList* L = Toplevels; L != nullptr; L = L->next) CursorApplyTo(GTK_WIDGET(L->data));
  // Only the list belongs to the caller; the windows in it are not released.
  g_list_free(Toplevels);
}
