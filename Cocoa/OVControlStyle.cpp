#include "Cocoa/OVControlProps.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "Cocoa/OVColors.h"

// The stylesheet of a control: the font, text colour and background that the
// program wrote, as a style class on the view and every widget inside it,
// above the theme. Each distinct style is one stylesheet on the screen, made
// at its first use and kept: controls of the same look then share their
// computed styles (a stylesheet of a widget's own keeps GTK from sharing
// anything below it, so every check mark and every font of such a control
// would be looked up and decoded again).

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

void CtlStyleAddClass(GtkWidget* Widget, gpointer Class) {
  gtk_style_context_add_class(gtk_widget_get_style_context(Widget), static_cast<const char*>(Class));
  if (GTK_IS_CONTAINER(Widget)) gtk_container_forall(GTK_CONTAINER(Widget), CtlStyleAddClass, Class);
}

void CtlStyleRemoveClass(GtkWidget* Widget, gpointer Class) {
  gtk_style_context_remove_class(gtk_widget_get_style_context(Widget), static_cast<const char*>(Class));
  if (GTK_IS_CONTAINER(Widget)) gtk_container_forall(GTK_CONTAINER(Widget), CtlStyleRemoveClass, Class);
}

// The class of the style that Rules (with "%s" where the class goes) give,
// its stylesheet added to the screen at its first use. The styles are few
// (fonts, sizes and colours the interface files and the program use) and
// kept to the end of the process.
const std::string& CtlStyleClass(const std::string& Rules) {
  static std::map<std::string, std::string> Classes;
  const auto Found = Classes.find(Rules);
  if (Found != Classes.end()) return Found->second;
  std::string Class = "ov-style-" + std::to_string(Classes.size() + 1);
  std::string Css;
  for (size_t At = 0; At < Rules.size();) {
    const size_t Mark = Rules.find("%s", At);
    if (Mark == std::string::npos) {
      Css += Rules.substr(At);
      break;
    }
    Css += Rules.substr(At, Mark - At) + Class;
    At = Mark + 2;
  }
  if (GdkScreen* Screen = gdk_screen_get_default()) {
    GtkCssProvider* Provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(Provider, Css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(Screen, GTK_STYLE_PROVIDER(Provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_unref(Provider);
  }
  return Classes.emplace(Rules, std::move(Class)).first->second;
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
  // Rules with "%s" for the style's class: the widgets of the view carry it,
  // and the parts inside a widget that the theme colours itself (check
  // marks, selections, a text view's text) take the colour too.
  std::string Rules;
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
    Rules += ".%s { font-family: " + OVCssString(Family) + "; font-size: " + Buffer + "; font-weight: " +
             (V.FontBold ? "bold" : "normal") + "; }\n";
  }
  if (V.TextColorSet) Rules += ".%s, .%s > check, .%s > radio, .%s > selection, .%s > text { color: " + CtlStyleCssColor(V.TextColor) + "; }\n";
  if (V.BackColorSet) {
    const std::string Color = CtlStyleCssColor(V.BackColor);
    Rules += "entry.%s, textview.%s > text, viewport.%s, scrolledwindow.%s, drawingarea.%s { background-color: " +
             Color + "; background-image: none; }\n";
  }
  if (!fStyleClass.empty()) {
    CtlStyleRemoveClass(fView, const_cast<char*>(fStyleClass.c_str()));
    fStyleClass.clear();
  }
  if (Rules.empty()) return;
  fStyleClass = CtlStyleClass(Rules);
  CtlStyleAddClass(fView, const_cast<char*>(fStyleClass.c_str()));
}
