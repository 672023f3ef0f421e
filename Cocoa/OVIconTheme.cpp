#include "Cocoa/OVIconThemeExport.h"

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using TIconKey = std::tuple<std::string, int32_t, int32_t, int32_t>;

// Decoded pictures by name, size, scale and colour; an empty vector records
// a name the theme lacks, so a missing name is looked up once too.
std::map<TIconKey, std::vector<uint32_t>>& IconCache() {
  static std::map<TIconKey, std::vector<uint32_t>> Cache;
  return Cache;
}

// The picture of the loaded pixbuf, scaled to Side x Side when the theme
// gave another size (a fixed-size picture of a name without a scalable
// one), converted to words with red in the low byte and straight alpha.
std::vector<uint32_t> IconWords(GdkPixbuf* Pixbuf, int32_t Side) {
  GdkPixbuf* Sized = nullptr;
  if (gdk_pixbuf_get_width(Pixbuf) != Side || gdk_pixbuf_get_height(Pixbuf) != Side) {
    Sized = gdk_pixbuf_scale_simple(Pixbuf, Side, Side, GDK_INTERP_BILINEAR);
    if (Sized == nullptr) return {};
    Pixbuf = Sized;
  }
  std::vector<uint32_t> Words(size_t(Side) * size_t(Side));
  const int Channels = gdk_pixbuf_get_n_channels(Pixbuf), Stride = gdk_pixbuf_get_rowstride(Pixbuf);
  const bool Alpha = gdk_pixbuf_get_has_alpha(Pixbuf) != FALSE;
  const guchar* Data = gdk_pixbuf_read_pixels(Pixbuf);
  for (int32_t Y = 0; Y < Side; ++Y) {
    const guchar* Row = Data + ptrdiff_t(Y) * Stride;
    for (int32_t X = 0; X < Side; ++X) {
      const guchar* P = Row + ptrdiff_t(X) * Channels;
      const uint32_t A = Alpha ? P[3] : 0xFF;
      Words[size_t(Y) * size_t(Side) + size_t(X)] =
          A == 0 ? 0 : (A << 24) | (uint32_t(P[2]) << 16) | (uint32_t(P[1]) << 8) | P[0];
    }
  }
  if (Sized != nullptr) g_object_unref(Sized);
  return Words;
}

std::vector<uint32_t> LoadIcon(const std::string& Name, int32_t Size, int32_t Scale, int32_t Foreground) {
  GdkScreen* Screen = gdk_screen_get_default();
  if (Screen == nullptr || Size <= 0 || Scale <= 0) return {};
  GtkIconTheme* Theme = gtk_icon_theme_get_for_screen(Screen);
  // Without fallbacks: a name the theme lacks must come back as missing,
  // not as a shorter name's picture that may mean another command.
  GtkIconInfo* Info =
      gtk_icon_theme_lookup_icon_for_scale(Theme, Name.c_str(), Size, Scale, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (Info == nullptr) return {};
  GError* Error = nullptr;
  GdkPixbuf* Pixbuf = nullptr;
  if (gtk_icon_info_is_symbolic(Info)) {
    GdkRGBA Colour = {(Foreground & 0xFF) / 255.0, ((Foreground >> 8) & 0xFF) / 255.0,
                      ((Foreground >> 16) & 0xFF) / 255.0, 1.0};
    Pixbuf = gtk_icon_info_load_symbolic(Info, &Colour, nullptr, nullptr, nullptr, nullptr, &Error);
  } else {
    Pixbuf = gtk_icon_info_load_icon(Info, &Error);
  }
  g_object_unref(Info);
  if (Error != nullptr) g_error_free(Error);
  if (Pixbuf == nullptr) return {};
  std::vector<uint32_t> Words = IconWords(Pixbuf, Size * Scale);
  g_object_unref(Pixbuf);
  return Words;
}

}  // namespace

bool OVIconThemeDraw(const char* Name, int32_t Size, int32_t Scale, int32_t Foreground, uint32_t* Pixels) {
  if (Name == nullptr || Pixels == nullptr) return false;
  const TIconKey Key{Name, Size, Scale, Foreground & 0xFFFFFF};
  auto Found = IconCache().find(Key);
  if (Found == IconCache().end())
    Found = IconCache().emplace(Key, LoadIcon(Name, Size, Scale, Foreground & 0xFFFFFF)).first;
  if (Found->second.empty()) return false;
  std::copy(Found->second.begin(), Found->second.end(), Pixels);
  return true;
}
