#include "Cocoa/OVColors.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVColorExport.h"
#include "Cocoa/OVEventLoop.h"

namespace {

// How a system colour derives from its theme colour: shadowed mixes it toward
// black by Level, highlighted toward white.
enum TColorsAdjust : uint8_t { caNone, caShadow, caHighlight };

// Where a system colour comes from: a named colour of the theme, the colour of
// a link, or (index 24) the appearance's own rule.
enum TColorsSource : uint8_t { csNamed, csLink, csInfoBackground };

struct TColorsSystemColor {
  int32_t Index;
  TColorsSource Source;
  const char* Name;
  // 0xRRGGBB in each appearance when the theme cannot be asked (Adwaita's).
  uint32_t Light;
  uint32_t Dark;
  TColorsAdjust Adjust;
  double Level;
};

// The system colours by index. The theme's named colour stands for the
// platform colour of each: the window frame (2, 3) for its borders, the text
// background (5) and text (8) for theme_base_color and theme_text_color, the
// window frame text (9, 19) and labels (18, 23) for theme_fg_color, the
// selection (13, 14) for theme_selected_*, the window background (15 and the
// mixes of it, 16, 20, 21, 22) for theme_bg_color, disabled text (17) for
// insensitive_fg_color, the selection of an inactive window (64) for the
// unfocused selection.
constexpr TColorsSystemColor ColorsSystemColors[] = {
    {2, csNamed, "borders", 0xCDC7C2, 0x1B1B1B, caNone, 0},
    {3, csNamed, "borders", 0xCDC7C2, 0x1B1B1B, caNone, 0},
    {5, csNamed, "theme_base_color", 0xFFFFFF, 0x2D2D2D, caNone, 0},
    {8, csNamed, "theme_text_color", 0x000000, 0xFFFFFF, caNone, 0},
    {9, csNamed, "theme_fg_color", 0x2E3436, 0xEEEEEC, caNone, 0},
    {13, csNamed, "theme_selected_bg_color", 0x3584E4, 0x15539E, caNone, 0},
    {14, csNamed, "theme_selected_fg_color", 0xFFFFFF, 0xFFFFFF, caNone, 0},
    {15, csNamed, "theme_bg_color", 0xF6F5F4, 0x353535, caNone, 0},
    {16, csNamed, "theme_bg_color", 0xF6F5F4, 0x353535, caShadow, 0.364},
    {17, csNamed, "insensitive_fg_color", 0x929595, 0x919190, caNone, 0},
    {18, csNamed, "theme_fg_color", 0x2E3436, 0xEEEEEC, caNone, 0},
    {19, csNamed, "theme_fg_color", 0x2E3436, 0xEEEEEC, caNone, 0},
    {20, csNamed, "theme_bg_color", 0xF6F5F4, 0x353535, caHighlight, 0.33},
    {21, csNamed, "theme_bg_color", 0xF6F5F4, 0x353535, caShadow, 0.654},
    {22, csNamed, "theme_bg_color", 0xF6F5F4, 0x353535, caHighlight, 0.6},
    {23, csNamed, "theme_fg_color", 0x2E3436, 0xEEEEEC, caNone, 0},
    // The background of hints, under text of the label colour (23). Dark: the
    // background of views. Light: the classic pale tool-tip yellow; GTK
    // themes draw their tool tips dark (Adwaita: translucent black), which
    // the dark label text of the light appearance could not be read on.
    {24, csInfoBackground, "theme_base_color", 0xFFFFE1, 0x2D2D2D, caNone, 0},
    {26, csLink, nullptr, 0x1B6ACB, 0x3584E4, caNone, 0},
    {64, csNamed, "theme_unfocused_selected_bg_color", 0x3584E4, 0x15539E, caNone, 0},
};

const TColorsSystemColor* ColorsFindSystemColor(int32_t Index) {
  for (const TColorsSystemColor& Entry : ColorsSystemColors)
    if (Entry.Index == Index) return &Entry;
  return nullptr;
}

GdkRGBA ColorsFromHex(uint32_t Rgb) {
  return GdkRGBA{((Rgb >> 16) & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0, 1};
}

bool ColorsCanAskTheme() { return OVHasDisplay() && OVIsMainThread() && gdk_screen_get_default() != nullptr; }

// The theme GTK uses and its variant: GTK_THEME ("name" or "name:variant")
// overrides the settings; without it the setting gtk-theme-name (when the
// theme can be asked), the variant then being none.
std::string ColorsThemeName(std::string& Variant) {
  Variant.clear();
  const char* Override = std::getenv("GTK_THEME");
  if (Override != nullptr && *Override != '\0') {
    std::string Name(Override);
    const size_t Colon = Name.rfind(':');
    if (Colon != std::string::npos) {
      Variant = Name.substr(Colon + 1);
      Name.erase(Colon);
    }
    return Name;
  }
  std::string Name;
  if (ColorsCanAskTheme()) {
    gchar* Setting = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &Setting, nullptr);
    if (Setting != nullptr) Name = Setting;
    g_free(Setting);
  }
  return Name;
}

// A dark theme by name: its dark variant, or a theme of its own whose name
// says so ("Adwaita-dark", "Arc-Dark").
bool ColorsThemeIsDark() {
  std::string Variant;
  const std::string Name = ColorsThemeName(Variant);
  if (g_ascii_strcasecmp(Variant.c_str(), "dark") == 0) return true;
  return Name.size() > 5 && g_ascii_strcasecmp(Name.c_str() + Name.size() - 5, "-dark") == 0;
}

// The dark variant of the theme GTK uses (GTK keeps the named providers; not
// to be released). A theme without one gives the theme itself.
GtkCssProvider* ColorsDarkProvider() {
  std::string Variant;
  std::string Name = ColorsThemeName(Variant);
  if (Name.empty()) Name = "Adwaita";
  return gtk_css_provider_get_named(Name.c_str(), "dark");
}

// A style context of a window's background (or of a link label in it), with
// the dark variant Dark of the theme above the theme when it is not nullptr.
GtkStyleContext* ColorsNewContext(GtkCssProvider* Dark, bool Link) {
  GtkWidgetPath* Path = gtk_widget_path_new();
  gtk_widget_path_append_type(Path, GTK_TYPE_WINDOW);
  gtk_widget_path_iter_set_object_name(Path, -1, "window");
  gtk_widget_path_iter_add_class(Path, -1, GTK_STYLE_CLASS_BACKGROUND);
  if (Link) {
    gtk_widget_path_append_type(Path, GTK_TYPE_LABEL);
    gtk_widget_path_iter_set_object_name(Path, -1, "label");
    gtk_widget_path_iter_set_state(Path, -1, GTK_STATE_FLAG_LINK);
  }
  GtkStyleContext* Context = gtk_style_context_new();
  gtk_style_context_set_path(Context, Path);
  gtk_widget_path_unref(Path);
  if (Link) gtk_style_context_set_state(Context, GTK_STATE_FLAG_LINK);
  // Just above the theme, which GTK puts at the settings' priority: the dark
  // variant replaces it, the application's and the user's style sheets still win.
  if (Dark != nullptr)
    gtk_style_context_add_provider(Context, GTK_STYLE_PROVIDER(Dark), GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
  return Context;
}

// The contexts, made once for each appearance and kind (making one costs far
// more than a look-up). A context follows changes of the screen's style
// providers by itself; the dark one is made again when the theme, and so its
// dark variant, changes. Kept to the end of the process.
struct TColorsContext {
  GtkStyleContext* Context;
  GtkCssProvider* Dark;
};
TColorsContext ColorsContexts[2][2] = {};

GtkStyleContext* ColorsContext(bool Dark, bool Link) {
  TColorsContext& Slot = ColorsContexts[Dark ? 1 : 0][Link ? 1 : 0];
  GtkCssProvider* Provider = Dark ? ColorsDarkProvider() : nullptr;
  if (Slot.Context == nullptr || Slot.Dark != Provider) {
    if (Slot.Context != nullptr) g_object_unref(Slot.Context);
    Slot.Context = ColorsNewContext(Provider, Link);
    Slot.Dark = Provider;
  }
  return Slot.Context;
}

// The theme's colour for Entry, or false when the theme cannot be asked or
// lacks it.
bool ColorsFromTheme(const TColorsSystemColor& Entry, bool Dark, GdkRGBA& Color) {
  if (!ColorsCanAskTheme()) return false;
  GtkStyleContext* Context = ColorsContext(Dark, Entry.Source == csLink);
  bool Found = false;
  if (Entry.Source == csLink) {
    gtk_style_context_get_color(Context, GTK_STATE_FLAG_LINK, &Color);
    Found = true;
  } else {
    Found = gtk_style_context_lookup_color(Context, Entry.Name, &Color) != FALSE;
  }
  return Found;
}

GdkRGBA ColorsSystemColor(int32_t Index, bool Dark) {
  const TColorsSystemColor* Entry = ColorsFindSystemColor(Index);
  if (Entry == nullptr) return GdkRGBA{0, 0, 0, 1};
  if (Entry->Source == csInfoBackground && !Dark) return ColorsFromHex(Entry->Light);
  GdkRGBA Color;
  if (!ColorsFromTheme(*Entry, Dark, Color)) Color = ColorsFromHex(Dark ? Entry->Dark : Entry->Light);
  if (Entry->Adjust == caShadow) {
    const double Keep = 1 - Entry->Level;
    Color.red *= Keep;
    Color.green *= Keep;
    Color.blue *= Keep;
  } else if (Entry->Adjust == caHighlight) {
    Color.red += (1 - Color.red) * Entry->Level;
    Color.green += (1 - Color.green) * Entry->Level;
    Color.blue += (1 - Color.blue) * Entry->Level;
  }
  return Color;
}

}  // namespace

bool OVColorAppearanceIsDark() {
  if (OVAppIsAppearanceDark() || ColorsThemeIsDark()) return true;
  if (!ColorsCanAskTheme()) return false;
  gboolean PreferDark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &PreferDark, nullptr);
  return PreferDark != FALSE;
}

GdkRGBA OVColorToRGBAIn(int32_t Value, bool Dark) {
  if (Value == OVColorClear) return GdkRGBA{0, 0, 0, 0};
  if (Value < 0) return ColorsSystemColor(Value & 0xFFFFFF, Dark);
  return GdkRGBA{(Value & 0xFF) / 255.0, ((Value >> 8) & 0xFF) / 255.0, ((Value >> 16) & 0xFF) / 255.0, 1};
}

GdkRGBA OVColorToRGBA(int32_t Value) {
  // Plain colours need not ask for the appearance.
  if (Value >= 0) return OVColorToRGBAIn(Value, false);
  return OVColorToRGBAIn(Value, OVColorAppearanceIsDark());
}

int32_t OVColorFromRGBA(const GdkRGBA& Color) {
  if (!std::isfinite(Color.red) || !std::isfinite(Color.green) || !std::isfinite(Color.blue)) return 0xFFFFFF;
  auto Byte = [](double C) {
    if (C <= 0) return 0;
    if (C >= 1) return 255;
    return static_cast<int32_t>(C * 255);
  };
  return Byte(Color.red) | Byte(Color.green) << 8 | Byte(Color.blue) << 16;
}

int32_t OVScreenGetSystemColor(int32_t Value) { return OVColorFromRGBA(OVColorToRGBA(Value)); }

CGColorRef OVScreenCreateCGColor(int32_t Value, double AlphaFactor) {
  const GdkRGBA Color = OVColorToRGBA(Value);
  // CGColorCreateSRGB clamps, and takes a product that is not a number as 0.
  return CGColorCreateSRGB(Color.red, Color.green, Color.blue, Color.alpha * AlphaFactor);
}
