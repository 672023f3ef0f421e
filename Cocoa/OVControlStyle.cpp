#include "Cocoa/OVControlProps.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Cocoa/OVColors.h"

// The per-view stylesheet of a control: the font, text colour and background
// that the program wrote, as one CSS provider on the view and every widget
// inside it, above the theme.

namespace {

// The font size of a control size (0 regular, 1 small, 2 mini), in the
// proportions of the platform's 13, 11 and 9 points.
double CtlStyleSizeFont(int32_t ControlSize) {
  std::string Family;
  double Size = 10;
  OVControlSystemFont(Family, Size);
  if (ControlSize == 1) return std::round(Size * 11.0 / 13.0 * 2) / 2;
  if (ControlSize == 2) return std::round(Size * 9.0 / 13.0 * 2) / 2;
  return Size;
}

std::string CtlStyleCssColor(int64_t Value) {
  const GdkRGBA C = OVColorToRGBA(static_cast<int32_t>(Value));
  gchar* Text = gdk_rgba_to_string(&C);
  std::string Result = Text;
  g_free(Text);
  return Result;
}

void CtlStyleAddProvider(GtkWidget* Widget, gpointer Provider) {
  GtkStyleContext* Style = gtk_widget_get_style_context(Widget);
  gtk_style_context_remove_provider(Style, GTK_STYLE_PROVIDER(Provider));
  gtk_style_context_add_provider(Style, GTK_STYLE_PROVIDER(Provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  if (GTK_IS_CONTAINER(Widget)) gtk_container_forall(GTK_CONTAINER(Widget), CtlStyleAddProvider, Provider);
}

void CtlStyleRemoveProvider(GtkWidget* Widget, gpointer Provider) {
  gtk_style_context_remove_provider(gtk_widget_get_style_context(Widget), GTK_STYLE_PROVIDER(Provider));
  if (GTK_IS_CONTAINER(Widget)) gtk_container_forall(GTK_CONTAINER(Widget), CtlStyleRemoveProvider, Provider);
}

}  // namespace

void OVControlSystemFont(std::string& Family, double& Size) {
  gchar* Name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &Name, nullptr);
  PangoFontDescription* Font = pango_font_description_from_string(Name != nullptr ? Name : "Sans 10");
  g_free(Name);
  const char* FamilyName = pango_font_description_get_family(Font);
  Family = FamilyName != nullptr ? FamilyName : "Sans";
  Size = pango_font_description_get_size(Font) / double(PANGO_SCALE);
  if (Size <= 0) Size = 10;
  pango_font_description_free(Font);
}

void OVControlWidgetFont(GtkWidget* Widget, OVFontData& Font, std::string& Family) {
  GtkStyleContext* Style = gtk_widget_get_style_context(Widget);
  PangoFontDescription* Description = nullptr;
  gtk_style_context_get(Style, gtk_style_context_get_state(Style), GTK_STYLE_PROPERTY_FONT, &Description, nullptr);
  Family.clear();
  if (Description != nullptr) {
    const char* Name = pango_font_description_get_family(Description);
    Family = Name != nullptr ? Name : "";
    double Size = pango_font_description_get_size(Description) / double(PANGO_SCALE);
    // An absolute size is in device units: 96 per inch, 72 points.
    if (pango_font_description_get_size_is_absolute(Description)) Size = Size * 72.0 / 96.0;
    Font.size = static_cast<int64_t>(Size);
    Font.bold = pango_font_description_get_weight(Description) >= PANGO_WEIGHT_BOLD ? 2 : 0;
    pango_font_description_free(Description);
  }
}

std::string OVCssString(const std::string& Text) {
  std::string Result = "\"";
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    if (C == '"' || C == '\\') {
      Result += '\\';
      Result += C;
    } else if (Byte < 0x20 || Byte == 0x7F) {
      // A hex escape ends at the space after it; a raw line break would end
      // the string (and a raw NUL the whole sheet).
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\%X ", static_cast<unsigned>(Byte));
      Result += Escape;
    } else {
      Result += C;
    }
  }
  return Result + "\"";
}

void OVControl::applyStyle() {
  std::string Css;
  const OVControlValues& V = fValues;
  const bool SizeSet = V.ControlSize != 0 && V.ControlSize != 3;
  if (V.FontSet || SizeSet) {
    std::string Family = V.FontFamily;
    double Size = V.FontSize;
    if (!V.FontSet) {
      double Ignored = 0;
      OVControlSystemFont(Family, Ignored);
      Size = CtlStyleSizeFont(V.ControlSize);
    }
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.1fpt", Size);
    Css += "* { font-family: " + OVCssString(Family) + "; font-size: " + Buffer + "; font-weight: " +
           (V.FontBold ? "bold" : "normal") + "; }\n";
  }
  if (V.TextColorSet) Css += "* { color: " + CtlStyleCssColor(V.TextColor) + "; }\n";
  if (V.BackColorSet) {
    const std::string Color = CtlStyleCssColor(V.BackColor);
    Css += "entry, textview text, viewport, scrolledwindow, drawingarea { background-color: " + Color +
           "; background-image: none; }\n";
  }
  if (fStyle != nullptr) {
    CtlStyleRemoveProvider(fView, fStyle);
    g_object_unref(fStyle);
    fStyle = nullptr;
  }
  if (Css.empty()) return;
  fStyle = gtk_css_provider_new();
  gtk_css_provider_load_from_data(fStyle, Css.c_str(), -1, nullptr);
  CtlStyleAddProvider(fView, fStyle);
}
