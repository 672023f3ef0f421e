/*
 * Builds the monitor list from GDK, mends its work areas, and converts between root coordinates
 * and the interface's. Conversions ask the replaceable source for its list and subtract or add the
 * front monitor's origin, so replacing the source shifts them all. In GDK's source the primary's
 * area first passes through the full-screen memory, then the dock strips are cut from each area.
 * The remaining functions place rectangles, read the pointer and measure the theme's font and
 * scroll bar. The source, the memory and the font strings are globals without a lock, so calls
 * belong on one thread.
 */
#include "Cocoa/OVScreen.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVServices.h"

namespace {

CGRect FromGdk(const GdkRectangle& R) {
  return CGRect{{static_cast<double>(R.x), static_cast<double>(R.y)},
                {static_cast<double>(R.width), static_cast<double>(R.height)}};
}

double ScreenRight(const CGRect& R) { return R.origin.x + R.size.width; }
double ScreenBottom(const CGRect& R) { return R.origin.y + R.size.height; }

// The overlap of A and B; its size is 0 or negative when there is none.
CGRect ScreenOverlap(const CGRect& A, const CGRect& B) {
  const double L = std::max(A.origin.x, B.origin.x), T = std::max(A.origin.y, B.origin.y);
  return CGRect{{L, T}, {std::min(ScreenRight(A), ScreenRight(B)) - L, std::min(ScreenBottom(A), ScreenBottom(B)) - T}};
}

// Both sides must be tested before an area is multiplied out: rectangles apart on both axes
// overlap by two negative lengths, whose product would be positive. Rectangles that merely share
// an edge give 0 and count as apart.
bool ScreenIsEmpty(const CGRect& R) { return R.size.width <= 0 || R.size.height <= 0; }

// The mapped toplevels of this process (popups are not toplevels of GTK's kind).
template <class F>
void ScreenForEachMappedToplevel(F&& Visit) {
  // The list's cells are the caller's, but its windows carry no extra reference, so Visit must not
  // destroy a window.
  GList* Toplevels = gtk_window_list_toplevels();
  for (GList* L = Toplevels; L != nullptr; L = L->next) {
    GtkWindow* Window = GTK_WINDOW(L->data);
    GdkWindow* Gdk = gtk_widget_get_window(GTK_WIDGET(Window));
    if (Gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(Window)) &&
        gtk_window_get_window_type(Window) == GTK_WINDOW_TOPLEVEL)
      Visit(Window, Gdk);
  }
  g_list_free(Toplevels);
}

constexpr char ScreenReservationKey[] = "ov-dock-reservation";

// The space this process's dock windows reserve.
std::vector<CGRect> ScreenDockStrips() {
  std::vector<CGRect> Strips;
  ScreenForEachMappedToplevel([&](GtkWindow* Window, GdkWindow* Gdk) {
    if (gtk_window_get_type_hint(Window) != GDK_WINDOW_TYPE_HINT_DOCK) return;
    // The stored type must be the CGRect that OVScreenSetDockReservation puts under this key, as
    // the cast checks nothing.
    if (const auto* Reserved = static_cast<const CGRect*>(g_object_get_data(G_OBJECT(Window), ScreenReservationKey))) {
      Strips.push_back(*Reserved);
      return;
    }
    GdkRectangle Frame;
    gdk_window_get_frame_extents(Gdk, &Frame);
    Strips.push_back(FromGdk(Frame));
  });
  return Strips;
}

bool ScreenFullScreenOn(GdkDisplay* Display, GdkMonitor* Monitor) {
  bool Found = false;
  ScreenForEachMappedToplevel([&](GtkWindow*, GdkWindow* Gdk) {
    // The test GDK makes before it reports the whole monitor.
    if ((gdk_window_get_state(Gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0 &&
        (gdk_window_get_fullscreen_mode(Gdk) == GDK_FULLSCREEN_ON_ALL_MONITORS ||
         gdk_display_get_monitor_at_window(Display, Gdk) == Monitor))
      Found = true;
  });
  return Found;
}

// The primary monitor's remembered work area; forgotten when another
// monitor becomes the primary one (the reference keeps the address unique).
struct TScreenPrimaryMemory {
  GdkMonitor* Monitor = nullptr;
  OVWorkAreaMemory Memory;

  OVWorkAreaMemory& For(GdkMonitor* Primary) {
    // The first call enters here too, as Monitor starts out null.
    if (Primary != Monitor) {
      if (Monitor != nullptr) g_object_unref(Monitor);
      Monitor = GDK_MONITOR(g_object_ref(Primary));
      // Without this reset, a full-screen window on the new primary would be answered with the
      // former monitor's rectangle.
      Memory = OVWorkAreaMemory();
    }
    return Memory;
  }
};
TScreenPrimaryMemory ScreenPrimaryMemory;

std::vector<OVMonitorInfo> GdkMonitors() {
  std::vector<OVMonitorInfo> Result;
  if (!OVHasDisplay()) return Result;
  GdkDisplay* Display = gdk_display_get_default();
  if (Display == nullptr) return Result;
  GdkMonitor* Primary = gdk_display_get_primary_monitor(Display);
  const int Count = gdk_display_get_n_monitors(Display);
  // When GDK names no primary, its first monitor takes the role, so the front of the list is still
  // the coordinate origin.
  if (Primary == nullptr && Count > 0) Primary = gdk_display_get_monitor(Display, 0);
  const std::vector<CGRect> Strips = ScreenDockStrips();
  auto Add = [&](GdkMonitor* Monitor) {
    GdkRectangle Bounds, WorkArea;
    gdk_monitor_get_geometry(Monitor, &Bounds);
    gdk_monitor_get_workarea(Monitor, &WorkArea);
    CGRect Area = FromGdk(WorkArea);
    // The memory comes before the strips, so it holds GDK's area uncut and a strip that later
    // moves leaves no trace in it. Example: (0, 30, 1920, 1050) was read earlier; a full-screen
    // window makes GDK report (0, 0, 1920, 1080), and the earlier area is used.
    if (Monitor == Primary) Area = ScreenPrimaryMemory.For(Primary).answer(Area, ScreenFullScreenOn(Display, Monitor));
    for (const CGRect& Strip : Strips) Area = OVWorkAreaWithout(Area, Strip);
    const int Scale = gdk_monitor_get_scale_factor(Monitor);
    Result.push_back({FromGdk(Bounds), Area, Scale > 0 ? static_cast<double>(Scale) : 1.0, Monitor});
  };
  if (Primary != nullptr) Add(Primary);
  for (int I = 0; I < Count; ++I) {
    GdkMonitor* Monitor = gdk_display_get_monitor(Display, I);
    if (Monitor != Primary) Add(Monitor);
  }
  return Result;
}

// Never null, since OVSetMonitorSource turns nullptr into GdkMonitors; callers therefore call it
// unchecked.
OVMonitorSource Source = &GdkMonitors;

// The root coordinate of the interface's origin.
CGPoint Origin() {
  // Asked anew on each conversion, so a changed layout takes effect at once, at the cost of
  // building the list. Without monitors the origin is (0, 0) and conversions change nothing.
  const std::vector<OVMonitorInfo> Monitors = Source();
  return Monitors.empty() ? CGPoint{} : Monitors.front().Bounds.origin;
}

}  // namespace

OVMonitorSource OVSetMonitorSource(OVMonitorSource NewSource) {
  const OVMonitorSource Previous = Source;
  Source = NewSource != nullptr ? NewSource : &GdkMonitors;
  return Previous;
}

std::vector<OVMonitorInfo> OVGetMonitors() { return Source(); }

void OVScreenSetDockReservation(GObject* Toplevel, CGRect Root) {
  // The window owns this copy: GObject runs the deleter when another reservation replaces it or
  // the window is finalized.
  g_object_set_data_full(Toplevel, ScreenReservationKey, new CGRect(Root),
                         [](gpointer Rect) { delete static_cast<CGRect*>(Rect); });
}

CGPoint OVScreenFromRoot(CGPoint Root) {
  // With the first monitor at (1920, 0), root (2000, 50) becomes (80, 50).
  const CGPoint O = Origin();
  return CGPoint{Root.x - O.x, Root.y - O.y};
}

CGPoint OVScreenToRoot(CGPoint Screen) {
  const CGPoint O = Origin();
  return CGPoint{Screen.x + O.x, Screen.y + O.y};
}

CGRect OVScreenFromRoot(CGRect Root) { return CGRect{OVScreenFromRoot(Root.origin), Root.size}; }

CGRect OVScreenToRoot(CGRect Screen) { return CGRect{OVScreenToRoot(Screen.origin), Screen.size}; }

CGRect OVWorkAreaWithout(CGRect WorkArea, CGRect Strip) {
  const CGRect Cut = ScreenOverlap(WorkArea, Strip);
  if (ScreenIsEmpty(Cut)) return WorkArea;
  const double X = WorkArea.origin.x, Y = WorkArea.origin.y, W = WorkArea.size.width, H = WorkArea.size.height;
  // Example: a strip (0, 0, 1920, 30) on an area (0, 0, 1920, 1080) leaves heights of 0 above and
  // 1050 below, and widths of 0 left and right, so (0, 30, 1920, 1050) wins.
  const CGRect Parts[] = {
      {{X, Y}, {W, Cut.origin.y - Y}},                       // above
      {{X, ScreenBottom(Cut)}, {W, ScreenBottom(WorkArea) - ScreenBottom(Cut)}},  // below
      {{X, Y}, {Cut.origin.x - X, H}},                       // left
      {{ScreenRight(Cut), Y}, {ScreenRight(WorkArea) - ScreenRight(Cut), H}},   // right
  };
  CGRect Best{WorkArea.origin, {0, 0}};
  double BestArea = 0;
  for (const CGRect& Part : Parts) {
    const double Area = ScreenIsEmpty(Part) ? 0 : Part.size.width * Part.size.height;
    // Strictly larger, so equal parts go to the earlier one in the list, and with no usable part
    // the empty Best stands.
    if (Area > BestArea) {
      Best = Part;
      BestArea = Area;
    }
  }
  return Best;
}

CGRect OVWorkAreaMemory::answer(CGRect Read, bool FullScreenOnMonitor) {
  // Returning before the store keeps a whole-monitor reading from replacing Last.
  if (FullScreenOnMonitor) return Known ? Last : Read;
  Known = true;
  Last = Read;
  return Read;
}

CGRect OVCentredInside(CGSize Size, CGRect Over, CGRect WorkArea) {
  const auto Axis = [](double Length, double OverStart, double OverLength, double AreaStart, double AreaLength) {
    double Start = std::round(OverStart + (OverLength - Length) / 2);
    // The far edge is clamped before the near one so that the near one wins. A length of 1200 in
    // an area from 0 to 1000 gives -200 here, and the next line raises it to 0; in the other order
    // it would stay at -200.
    Start = std::min(Start, AreaStart + AreaLength - Length);
    return std::max(Start, AreaStart);
  };
  return CGRect{{Axis(Size.width, Over.origin.x, Over.size.width, WorkArea.origin.x, WorkArea.size.width),
                 Axis(Size.height, Over.origin.y, Over.size.height, WorkArea.origin.y, WorkArea.size.height)},
                Size};
}

int OVMonitorIndexOfRect(const std::vector<OVMonitorInfo>& Monitors, CGRect Rect) {
  if (Monitors.empty()) return -1;
  int Best = 0;
  double BestArea = 0;
  for (size_t I = 0; I < Monitors.size(); ++I) {
    const CGRect Part = ScreenOverlap(Monitors[I].Bounds, Rect);
    const double Area = ScreenIsEmpty(Part) ? 0 : Part.size.width * Part.size.height;
    // A rectangle split evenly between two monitors stays with the lower index, as an equal area
    // does not replace the best.
    if (Area > BestArea) {
      Best = static_cast<int>(I);
      BestArea = Area;
    }
  }
  return Best;
}

void OVScreenGetCursorPos(CGPoint* Point) {
  if (Point == nullptr) return;
  *Point = CGPoint{};
  // Point is already zeroed, so the early returns below answer (0, 0).
  if (!OVHasDisplay()) return;
  GdkDisplay* Display = gdk_display_get_default();
  GdkSeat* Seat = Display != nullptr ? gdk_display_get_default_seat(Display) : nullptr;
  GdkDevice* Pointer = Seat != nullptr ? gdk_seat_get_pointer(Seat) : nullptr;
  if (Pointer == nullptr) return;
  gint X = 0, Y = 0;
  gdk_device_get_position(Pointer, nullptr, &X, &Y);
  *Point = OVScreenFromRoot(CGPoint{static_cast<double>(X), static_cast<double>(Y)});
}

// --- fonts and metrics -----------------------------------------------------------

namespace {

// The last answers of OVScreenGetFont, kept until the next call.
CFStringHolder ScreenFontDisplayName, ScreenFontName;

CFStringRef ScreenNewString(const char* Text) {
  const std::string S = Text != nullptr ? Text : "";
  CFStringRef Result = CFStringCreateWithBytes(S.data(), S.size(), kCFStringEncodingUTF8);
  // Falls back to an empty string when the bytes make no string, for instance because they are not
  // valid UTF-8.
  return Result != nullptr ? Result : CFStringCreateWithBytes("", 0, kCFStringEncodingUTF8);
}

}  // namespace

void OVScreenGetFont(int32_t Kind, CFStringRef* DisplayName, CFStringRef* FontName, int32_t* Size) {
  gchar* Setting = nullptr;
  if (OVHasDisplay()) {
    if (GtkSettings* Settings = gtk_settings_get_default()) g_object_get(Settings, "gtk-font-name", &Setting, nullptr);
  }
  PangoFontDescription* Font = pango_font_description_from_string(Setting != nullptr ? Setting : "Sans 10");
  g_free(Setting);
  double Points = 10;
  if ((pango_font_description_get_set_fields(Font) & PANGO_FONT_MASK_SIZE) != 0) {
    // Pango stores sizes multiplied by PANGO_SCALE (1024): 10 points are 10240. An absolute 16
    // pixels becomes 12 points below.
    Points = static_cast<double>(pango_font_description_get_size(Font)) / PANGO_SCALE;
    // An absolute size is in device pixels: 96 of them an inch, 72 points.
    if (pango_font_description_get_size_is_absolute(Font)) Points = Points * 72 / 96;
  }
  // A 10-point font gives 8.46 here and 6.92 for kind 2, truncated at the end to 8 and 6.
  if (Kind == 1) Points = Points * 11 / 13;
  if (Kind == 2) Points = Points * 9 / 13;
  ScreenFontDisplayName.reset(ScreenNewString(pango_font_description_get_family(Font)));
  // The size must have been read by now; dropping it keeps it out of the name built next.
  pango_font_description_unset_fields(Font, PANGO_FONT_MASK_SIZE);
  gchar* Name = pango_font_description_to_string(Font);
  ScreenFontName.reset(ScreenNewString(Name));
  g_free(Name);
  pango_font_description_free(Font);
  // These pointers are borrowed from the holders, which the next call resets even if it passes
  // nullptr for both names.
  if (DisplayName != nullptr) *DisplayName = ScreenFontDisplayName.get();
  if (FontName != nullptr) *FontName = ScreenFontName.get();
  if (Size != nullptr) *Size = std::max(1, static_cast<int32_t>(Points));
}

int32_t OVScreenGetMetric(int32_t Which) {
  if (Which != 0 || !OVHasDisplay()) return 0;
  // The width of a vertical scroll bar as a scrolled window shows it without
  // overlay scrolling: a classic bar that takes its own space.
  GtkWidget* Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  // A new widget's reference is floating; sinking it makes it ours, so Scrolled stays valid
  // through the destroy until the unref.
  g_object_ref_sink(Scrolled);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(Scrolled), FALSE);
  // The always policy keeps the vertical bar in place although the window has no content to
  // scroll.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Scrolled), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
  GtkWidget* Bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(Scrolled));
  gint Minimum = 0, Natural = 0;
  if (Bar != nullptr) gtk_widget_get_preferred_width(Bar, &Minimum, &Natural);
  // The bar belongs to the scrolled window, so it is measured before this.
  gtk_widget_destroy(Scrolled);
  g_object_unref(Scrolled);
  return std::max(Minimum, Natural);
}
