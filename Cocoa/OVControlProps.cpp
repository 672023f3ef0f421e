#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVColors.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVKeys.h"
#include "Cocoa/OVOpenGL.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVTable.h"
#include "platform/corefoundation/CFArray.h"

// The property table of control handles. A property a view kind does not
// have reads as its neutral value and ignores writes. Every write is a
// program write: the framework's own handlers raise no 1000 or 1002 for it.

namespace {

const int32_t CtlPropsVirtualReturn = 13;

void CtlPropsWriteString(const PropWriter& Writer, const std::string& Text) {
  CFStringHolder String(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
  if (!String) String.reset(CFStringCreateWithBytes("", 0, kCFStringEncodingUTF8));
  Writer.writeObject(String.get());
}

bool CtlPropsReadString(const PropReader& Reader, std::string& Text) {
  CFTypeRef Object = nullptr;
  if (!Reader.readObject(Object)) return false;
  const auto* String = dynamic_cast<const __CFString*>(Object);
  Text = String != nullptr ? CFStringGetUTF8Text(String) : std::string();
  return true;
}

bool CtlPropsReadInt32(const PropReader& Reader, int32_t& Value) {
  int64_t Wide = 0;
  if (!Reader.readInteger(Wide)) return false;
  Value = static_cast<int32_t>(Wide);
  return true;
}

// A platform real as an integer (32) property: truncated toward zero.
int64_t CtlPropsTruncate(double Value) {
  if (!std::isfinite(Value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(Value), -2147483648.0, 2147483647.0));
}

std::string CtlPropsButtonLabel(GtkWidget* Button) {
  const char* Label = gtk_button_get_label(GTK_BUTTON(Button));
  return Label != nullptr ? Label : "";
}

// The system font: the family and size of GTK's setting.
void CtlPropsSystemFont(std::string& Family, double& Size) {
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

// The font size of a control size (0 regular, 1 small, 2 mini), in the
// proportions of the platform's 13, 11 and 9 points.
double CtlPropsSizeFont(int32_t ControlSize) {
  std::string Family;
  double Size = 10;
  CtlPropsSystemFont(Family, Size);
  if (ControlSize == 1) return std::round(Size * 11.0 / 13.0 * 2) / 2;
  if (ControlSize == 2) return std::round(Size * 9.0 / 13.0 * 2) / 2;
  return Size;
}

std::string CtlPropsCssColor(int64_t Value) {
  const GdkRGBA C = OVColorToRGBA(static_cast<int32_t>(Value));
  gchar* Text = gdk_rgba_to_string(&C);
  std::string Result = Text;
  g_free(Text);
  return Result;
}

void CtlPropsAddProvider(GtkWidget* Widget, gpointer Provider) {
  GtkStyleContext* Style = gtk_widget_get_style_context(Widget);
  gtk_style_context_remove_provider(Style, GTK_STYLE_PROVIDER(Provider));
  gtk_style_context_add_provider(Style, GTK_STYLE_PROVIDER(Provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  if (GTK_IS_CONTAINER(Widget)) gtk_container_forall(GTK_CONTAINER(Widget), CtlPropsAddProvider, Provider);
}

void CtlPropsRemoveProvider(GtkWidget* Widget, gpointer Provider) {
  gtk_style_context_remove_provider(gtk_widget_get_style_context(Widget), GTK_STYLE_PROVIDER(Provider));
  if (GTK_IS_CONTAINER(Widget)) gtk_container_forall(GTK_CONTAINER(Widget), CtlPropsRemoveProvider, Provider);
}

// The font of Widget's style: family, points, bold.
void CtlPropsWidgetFont(GtkWidget* Widget, OVFontData& Font, std::string& Family) {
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

GtkWidget* CtlPropsNotebookPage(GtkWidget* Notebook) {
  const int Page = gtk_notebook_get_current_page(GTK_NOTEBOOK(Notebook));
  return Page >= 0 ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(Notebook), Page) : nullptr;
}

CGRect CtlPropsRectIn(GtkWidget* Child, GtkWidget* Ancestor) {
  int X = 0, Y = 0;
  if (Child == nullptr || !gtk_widget_translate_coordinates(Child, Ancestor, 0, 0, &X, &Y)) return CGRect{};
  return CGRect{{double(X), double(Y)},
                {double(gtk_widget_get_allocated_width(Child)), double(gtk_widget_get_allocated_height(Child))}};
}

}  // namespace

// --- styles, keys, radio groups -------------------------------------------------------

void OVControl::applyStyle() {
  std::string Css;
  const bool SizeSet = fControlSize != 0 && fControlSize != 3;
  if (fFontSet || SizeSet) {
    std::string Family = fFontFamily;
    double Size = fFontSize;
    if (!fFontSet) {
      double Ignored = 0;
      CtlPropsSystemFont(Family, Ignored);
      Size = CtlPropsSizeFont(fControlSize);
    }
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.1fpt", Size);
    Css += "* { font-family: \"" + Family + "\"; font-size: " + Buffer + "; font-weight: " +
           (fFontBold ? "bold" : "normal") + "; }\n";
  }
  if (fTextColorSet) Css += "* { color: " + CtlPropsCssColor(fTextColor) + "; }\n";
  if (fBackColorSet) {
    const std::string Color = CtlPropsCssColor(fBackColor);
    Css += "entry, textview text, viewport, scrolledwindow, drawingarea { background-color: " + Color +
           "; background-image: none; }\n";
  }
  if (fStyle != nullptr) {
    CtlPropsRemoveProvider(fView, fStyle);
    g_object_unref(fStyle);
    fStyle = nullptr;
  }
  if (Css.empty()) return;
  fStyle = gtk_css_provider_new();
  gtk_css_provider_load_from_data(fStyle, Css.c_str(), -1, nullptr);
  CtlPropsAddProvider(fView, fStyle);
}

void OVControl::removeKeyEquivalent() {
  if (fAccelGroup != nullptr) {
    gtk_widget_remove_accelerator(fView, fAccelGroup, fAccelKey, fAccelMods);
    g_object_unref(fAccelGroup);
    fAccelGroup = nullptr;
  }
  if (fDefaultButton) {
    fDefaultButton = false;
    GtkWindow* Window = toplevel();
    if (Window != nullptr && gtk_window_get_default_widget(Window) == fView) gtk_window_set_default(Window, nullptr);
  }
}

void OVControl::applyKeyEquivalent() {
  removeKeyEquivalent();
  if (fKind != OVControlKind::PushButton && fKind != OVControlKind::CheckBox && fKind != OVControlKind::RadioButton)
    return;
  const uint32_t Character = OVCharacterFromVirtualKey(fKey.virtualKey);
  if (Character == 0) return;
  GtkWindow* Window = toplevel();
  if (Window == nullptr) return;  // applied again when the view goes into a window
  const int64_t Modifiers = fKey.shiftState & (OVShiftCommand | OVShiftShift | OVShiftOption | OVShiftControl);
  if (Character == 13 && Modifiers == 0) {
    // Return: the window's default button, which a focused entry activates.
    gtk_widget_set_can_default(fView, TRUE);
    gtk_window_set_default(Window, fView);
    fDefaultButton = true;
    return;
  }
  const guint Keyval = OVAcceleratorKeyvalFromCharacter(Character);
  if (Keyval == 0) return;
  auto* Group = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(Window), "ov-control-accelerators"));
  if (Group == nullptr) {
    Group = gtk_accel_group_new();
    gtk_window_add_accel_group(Window, Group);
    g_object_set_data_full(G_OBJECT(Window), "ov-control-accelerators", Group, g_object_unref);
  }
  fAccelGroup = GTK_ACCEL_GROUP(g_object_ref(Group));
  fAccelKey = Keyval;
  fAccelMods = OVModifiersFromShiftState(Modifiers);
  gtk_widget_add_accelerator(fView, "clicked", fAccelGroup, fAccelKey, fAccelMods, GtkAccelFlags(0));
}

void OVControl::setKeyEquivalent(const OVKeyEvent& Key) {
  fKey = Key;
  if (fKey.virtualKey == 0 && fKey.character != 0)
    fKey.virtualKey = OVVirtualKeyFromCharacter(static_cast<uint32_t>(fKey.character));
  applyKeyEquivalent();
}

OVKeyEvent OVControl::keyEquivalent() const {
  GtkWindow* Window = toplevel();
  if (Window != nullptr && gtk_window_get_default_widget(Window) == fView)
    return OVKeyEvent{CtlPropsVirtualReturn, 13, 0};
  OVKeyEvent Key{};
  const uint32_t Character = OVCharacterFromVirtualKey(fKey.virtualKey);
  if (Character == 0) return Key;
  Key.virtualKey = OVVirtualKeyFromCharacter(Character);
  Key.character = Character < 256 ? Character : 0;
  Key.shiftState = fKey.shiftState & (OVShiftCommand | OVShiftShift | OVShiftOption | OVShiftControl);
  return Key;
}

void OVControl::clearRadio() {
  if (fKind != OVControlKind::RadioButton) return;
  beginProgramWrite();
  // The group's hidden member that holds "none".
  GtkWidget* None = nullptr;
  for (GSList* Item = gtk_radio_button_get_group(GTK_RADIO_BUTTON(fView)); Item != nullptr; Item = Item->next)
    if (g_object_get_data(G_OBJECT(Item->data), "ov-radio-none") != nullptr) None = GTK_WIDGET(Item->data);
  if (None == nullptr) {
    if (fRadioNone == nullptr) {
      fRadioNone = gtk_radio_button_new(nullptr);
      g_object_ref_sink(fRadioNone);
      g_object_set_data(G_OBJECT(fRadioNone), "ov-radio-none", GINT_TO_POINTER(1));
    }
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(fRadioNone), GTK_RADIO_BUTTON(fView));
    None = fRadioNone;
  }
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(None), TRUE);
  endProgramWrite();
}

void OVControl::joinRadioGroup(GtkWidget* Container) {
  if (fKind != OVControlKind::RadioButton || !GTK_IS_RADIO_BUTTON(fView)) return;
  const bool WasOn = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fView)) != FALSE;
  beginProgramWrite();
  GtkWidget* Partner = nullptr;
  if (Container != nullptr && GTK_IS_CONTAINER(Container)) {
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Container));
    for (GList* Item = Children; Item != nullptr; Item = Item->next) {
      auto* Child = GTK_WIDGET(Item->data);
      if (Child != fView && GTK_IS_RADIO_BUTTON(Child) && OVControlKindOfView(Child) == OVControlKind::RadioButton) {
        Partner = Child;
        break;
      }
    }
    g_list_free(Children);
  }
  // Out of the old group first: its other members keep their states.
  gtk_radio_button_join_group(GTK_RADIO_BUTTON(fView), nullptr);
  if (fRadioNone != nullptr && Partner == nullptr)
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(fRadioNone), GTK_RADIO_BUTTON(fView));
  if (Partner != nullptr) {
    // The partner's group has its own "none" member; joining turns this one off.
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(fView), GTK_RADIO_BUTTON(Partner));
    if (WasOn) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fView), TRUE);
  } else if (WasOn) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fView), TRUE);
  } else {
    endProgramWrite();
    clearRadio();
    return;
  }
  endProgramWrite();
}

// --- reading -----------------------------------------------------------------------------------

void OVControl::getProp(int32_t Id, int32_t Index, const PropWriter& Writer) {
  if ((fKind == OVControlKind::Table || fKind == OVControlKind::Outline) && OVTableGetProp(this, Id, Index, Writer))
    return;
  if (fKind == OVControlKind::ImageBrowser && OVImageGridGetProp(this, Id, Index, Writer)) return;
  GtkEntry* Entry = entry();
  GtkScrolledWindow* Scrolled = scrolledWindow();
  const bool Buttonish =
      fKind == OVControlKind::PushButton || fKind == OVControlKind::CheckBox || fKind == OVControlKind::RadioButton;
  switch (Id) {
    case prControlBounds:
      Writer.writeRect(bounds());
      break;
    case prControlParent:
      Writer.writeHandle(OVAppGetWrapperForView(parentView()));
      break;
    case prControlAnchors:
      Writer.writeInteger(anchors());
      break;
    case prControlSize:
      Writer.writeInteger(fControlSize);
      break;
    case prControlEnabled:
      Writer.writeBoolean(!isControl() || gtk_widget_get_sensitive(fView) != FALSE);
      break;
    case prControlVisible:
      Writer.writeBoolean(gtk_widget_get_visible(fView) != FALSE);
      break;
    case prControlText: {
      std::string Text;
      if (GtkTextView* Text_ = textView()) {
        GtkTextBuffer* Buffer = gtk_text_view_get_buffer(Text_);
        GtkTextIter Start, End;
        gtk_text_buffer_get_bounds(Buffer, &Start, &End);
        gchar* All = gtk_text_buffer_get_text(Buffer, &Start, &End, TRUE);
        Text = All;
        g_free(All);
      } else if (Entry != nullptr) {
        Text = gtk_entry_get_text(Entry);
      } else if (fKind == OVControlKind::Label) {
        Text = gtk_label_get_text(GTK_LABEL(fView));
      } else if (Buttonish) {
        Text = CtlPropsButtonLabel(fView);
      } else if (fKind == OVControlKind::PopUpButton) {
        const int32_t Selected = OVComboViewGetIndex(fView);
        if (Selected >= 0) Text = OVComboViewGetTitle(fView, Selected);
      } else if (fKind == OVControlKind::Slider) {
        char Buffer[64];
        std::snprintf(Buffer, sizeof Buffer, "%g", gtk_range_get_value(GTK_RANGE(fView)));
        Text = Buffer;
      } else if (fKind == OVControlKind::Stepper) {
        Text = std::to_string(OVStepperGetValue(fView));
      } else if (fKind == OVControlKind::PathControl) {
        Text = OVPathControlGetPath(fView);
      } else if (fKind == OVControlKind::Box) {
        const char* Label = gtk_frame_get_label(GTK_FRAME(fView));
        Text = Label != nullptr ? Label : "";
      }
      CtlPropsWriteString(Writer, Text);
      break;
    }
    case prControlGraphicsContext:
      Writer.writeInteger(reinterpret_cast<int64_t>(fDrawContext));
      break;
    case prControlLineBreak:
      Writer.writeInteger(isControl() ? fLineBreak : 2);
      break;
    case prControlCellSize:
    case prControlFittingSize:
    case prTableSpacing: {
      CGPoint Size{0, 0};
      if (isControl()) {
        GtkRequisition Natural{};
        gtk_widget_get_preferred_size(fView, nullptr, &Natural);
        Size = CGPoint{double(Natural.width), double(Natural.height)};
        if (Id == prControlFittingSize) {
          const int Width = std::max(1, static_cast<int>(bounds().size.width));
          int Minimum = 0, Tall = 0;
          gtk_widget_get_preferred_height_for_width(fView, Width, &Minimum, &Tall);
          Size = CGPoint{std::min(Size.x, double(Width)), double(std::min(Tall, 10000))};
        }
      }
      Writer.writePoint(Size);
      break;
    }
    case prControlAlignment:
      Writer.writeInteger(isControl() ? fAlignment : 4);
      break;
    case prControlIntValue: {
      int64_t Value = 0;
      if (Entry != nullptr)
        Value = static_cast<int32_t>(std::strtol(gtk_entry_get_text(Entry), nullptr, 10));
      else if (fKind == OVControlKind::Label)
        Value = static_cast<int32_t>(std::strtol(gtk_label_get_text(GTK_LABEL(fView)), nullptr, 10));
      else if (fKind == OVControlKind::CheckBox || fKind == OVControlKind::RadioButton)
        Value = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fView)) ? 1 : 0;
      else if (fKind == OVControlKind::Slider)
        Value = CtlPropsTruncate(gtk_range_get_value(GTK_RANGE(fView)));
      else if (fKind == OVControlKind::Stepper)
        Value = OVStepperGetValue(fView);
      else if (fKind == OVControlKind::PopUpButton)
        Value = OVComboViewGetIndex(fView);
      Writer.writeInteger(Value);
      break;
    }
    case prControlHint: {
      gchar* Tip = gtk_widget_get_tooltip_text(fView);
      CtlPropsWriteString(Writer, Tip != nullptr ? Tip : "");
      g_free(Tip);
      break;
    }
    case prControlFocusRing:
      Writer.writeInteger(fFocusRing);
      break;
    case prControlEditing:
      Writer.writeBoolean(Entry != nullptr && gtk_widget_has_focus(GTK_WIDGET(Entry)));
      break;
    case prControlFont: {
      OVFontData Font{};
      std::string Family;
      if (fKind == OVControlKind::ImageBrowser) {
        double Ignored = 0;
        CtlPropsSystemFont(Family, Ignored);
        Font.size = 12;
      } else if (GtkTextView* Text = textView()) {
        CtlPropsWidgetFont(GTK_WIDGET(Text), Font, Family);
      } else if (isControl()) {
        GtkWidget* Source = fView;
        if (Buttonish && gtk_bin_get_child(GTK_BIN(fView)) != nullptr) Source = gtk_bin_get_child(GTK_BIN(fView));
        if (Entry != nullptr) Source = GTK_WIDGET(Entry);
        CtlPropsWidgetFont(Source, Font, Family);
      }
      CFStringHolder Name(CFStringCreateWithBytes(Family.data(), Family.size(), kCFStringEncodingUTF8));
      Font.name = Name.get();
      Font.color = 0;
      // The name goes to the caller retained.
      if (Writer.writeFont(Font) && Name) Name.release();
      break;
    }
    case prControlOwnerDrawn:
      Writer.writeInteger(fKind == OVControlKind::OwnerDrawn ? 1 : 0);
      break;
    case prControlTabStop:
      Writer.writeBoolean(fTabStop);
      break;
    case prControlOpenGLContext:
      Writer.writeHandle(fOpenGLContext);
      break;
    case prButtonCaption: {
      std::string Text;
      if (Buttonish) Text = CtlPropsButtonLabel(fView);
      if (fKind == OVControlKind::Box) {
        const char* Label = gtk_frame_get_label(GTK_FRAME(fView));
        Text = Label != nullptr ? Label : "";
      }
      CtlPropsWriteString(Writer, Text);
      break;
    }
    case prButtonKey:
      Writer.writeKey(Buttonish ? keyEquivalent() : OVKeyEvent{});
      break;
    case prButtonAllowMixed:
      Writer.writeBoolean(Buttonish && fAllowMixed);
      break;
    case prButtonState: {
      int64_t State = 0;
      if (fKind == OVControlKind::CheckBox || fKind == OVControlKind::RadioButton) {
        if (gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(fView)))
          State = 2;
        else
          State = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fView)) ? 1 : 0;
      }
      Writer.writeInteger(State);
      break;
    }
    case prEditSelection: {
      OVEditSelection Selection{0, 0};
      if (GtkTextView* Text = textView()) {
        GtkTextIter Start, End;
        gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(Text), &Start, &End);
        Selection.start = gtk_text_iter_get_offset(&Start);
        Selection.length = gtk_text_iter_get_offset(&End) - Selection.start;
      } else if (Entry != nullptr && gtk_widget_has_focus(GTK_WIDGET(Entry))) {
        int Start = 0, End = 0;
        if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(Entry), &Start, &End))
          Start = End = gtk_editable_get_position(GTK_EDITABLE(Entry));
        Selection.start = std::min(Start, End);
        Selection.length = std::abs(End - Start);
      }
      Writer.writeSelection(Selection);
      break;
    }
    case prEditReadOnly: {
      bool ReadOnly = false;
      if (GtkTextView* Text = textView()) ReadOnly = !gtk_text_view_get_editable(Text);
      if (Entry != nullptr) ReadOnly = !gtk_editable_get_editable(GTK_EDITABLE(Entry));
      Writer.writeBoolean(ReadOnly);
      break;
    }
    case prEditColor:
      Writer.writeInteger((Entry != nullptr || textView() != nullptr) && fBackColorSet ? fBackColor : 0);
      break;
    case prTableRowHeight:
    case prTableSelectedCount:
    case prTableHighlightedColumn:
    case prTableSelectedIndex:
      // Tables have their own handles' code; other views answer the neutral value.
      Writer.writeInteger(Id == prTableSelectedIndex || Id == prTableHighlightedColumn ? -1 : 0);
      break;
    case prTableMultiSelect:
    case prTableShowHeader:
    case prTableAllowEmpty:
    case prTableRowSelected:
      Writer.writeBoolean(false);
      break;
    case prTableRowRect:
      Writer.writeRect(CGRect{});
      break;
    case prTableItemSize:
      Writer.writePoint(CGPoint{0, 0});
      break;
    case prStepperMin:
    case prStepperMax:
    case prStepperIncrement: {
      int32_t Min = 0, Max = 0, Step = 0;
      if (fKind == OVControlKind::Stepper) OVStepperGetRange(fView, &Min, &Max, &Step);
      Writer.writeInteger(Id == prStepperMin ? Min : Id == prStepperMax ? Max : Step);
      break;
    }
    case prScrollWidth:
    case prScrollHeight: {
      const CGSize Size = documentSize();
      Writer.writeInteger(CtlPropsTruncate(Id == prScrollWidth ? Size.width : Size.height));
      break;
    }
    case prScrollX:
    case prScrollY: {
      double Value = 0;
      if (Scrolled != nullptr)
        Value = gtk_adjustment_get_value(Id == prScrollX ? gtk_scrolled_window_get_hadjustment(Scrolled)
                                                         : gtk_scrolled_window_get_vadjustment(Scrolled));
      Writer.writeInteger(CtlPropsTruncate(Value));
      break;
    }
    case prScrollClientSize:
    case prScrollFullClientSize: {
      CGPoint Size{0, 0};
      if (Scrolled != nullptr) {
        GtkStyleContext* Style = gtk_widget_get_style_context(fView);
        GtkBorder Border{};
        if (gtk_scrolled_window_get_shadow_type(Scrolled) != GTK_SHADOW_NONE) {
          gtk_style_context_save(Style);
          gtk_style_context_add_class(Style, GTK_STYLE_CLASS_FRAME);
          gtk_style_context_get_border(Style, gtk_style_context_get_state(Style), &Border);
          gtk_style_context_restore(Style);
        }
        const CGRect Frame = bounds();
        int Bar = 0, Natural = 0;
        if (Id == prScrollClientSize)
          gtk_widget_get_preferred_width(gtk_scrolled_window_get_vscrollbar(Scrolled), &Bar, &Natural);
        Size = CGPoint{std::max(0.0, Frame.size.width - Border.left - Border.right - Bar),
                       std::max(0.0, Frame.size.height - Border.top - Border.bottom - Bar)};
      }
      Writer.writePoint(Size);
      break;
    }
    case prScrollBars:
      Writer.writeInteger(Scrolled != nullptr ? fScrollBars : 0);
      break;
    case prScrollClipFrame: {
      CGRect Clip{};
      if (Scrolled != nullptr) Clip = CtlPropsRectIn(gtk_bin_get_child(GTK_BIN(Scrolled)), fView);
      Writer.writeRect(Clip);
      break;
    }
    case prScrollAutoHide:
      Writer.writeBoolean(Scrolled != nullptr && fAutoHide);
      break;
    case prScrollDrawsBackground:
      Writer.writeBoolean(Scrolled != nullptr && fDrawsBackground);
      break;
    case prScrollColor:
      Writer.writeInteger(Scrolled != nullptr && fBackColorSet ? fBackColor : 0);
      break;
    case prScrollCopiesOnScroll:
      Writer.writeBoolean(Scrolled != nullptr && fCopiesOnScroll);
      break;
    case prScrollHorzOverlay:
    case prScrollVertOverlay:
    case prScrollAxisLock:
      // Overlay scrolling is off; GTK has no axis lock.
      Writer.writeBoolean(false);
      break;
    case prComboIndex:
      Writer.writeInteger(fKind == OVControlKind::ComboBox || fKind == OVControlKind::PopUpButton
                              ? OVComboViewGetIndex(fView)
                              : -1);
      break;
    case prComboStyle: {
      int64_t Style = 0;
      if (fKind == OVControlKind::PopUpButton) Style = OVComboViewIsTextured(fView) ? 3 : 1;
      Writer.writeInteger(Style);
      break;
    }
    case prProgressPosition:
    case prProgressMin:
    case prProgressMax:
      Writer.writeInteger(fKind == OVControlKind::ProgressBar ? fProgress[Id - prProgressPosition] : 0);
      break;
    case prTextWordWrap: {
      GtkTextView* Text = textView();
      Writer.writeBoolean(Text != nullptr && gtk_text_view_get_wrap_mode(Text) != GTK_WRAP_NONE);
      break;
    }
    case prTabPageRect: {
      CGRect Page{};
      if (fKind == OVControlKind::TabView) Page = CtlPropsRectIn(CtlPropsNotebookPage(fView), fView);
      Writer.writeRect(Page);
      break;
    }
    case prTabIndex:
      Writer.writeInteger(fKind == OVControlKind::TabView ? gtk_notebook_get_current_page(GTK_NOTEBOOK(fView)) : 0);
      break;
    case prTabTitles: {
      CFArrayHolder Titles(CFArrayCreateMutable());
      if (fKind == OVControlKind::TabView) {
        const int Count = gtk_notebook_get_n_pages(GTK_NOTEBOOK(fView));
        for (int I = 0; I < Count; ++I) {
          const char* Label =
              gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(fView), gtk_notebook_get_nth_page(GTK_NOTEBOOK(fView), I));
          const std::string Text = Label != nullptr ? Label : "";
          CFStringHolder Title(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
          if (!Title) Title.reset(CFStringCreateWithBytes("", 0, kCFStringEncodingUTF8));
          CFArrayAppendValue(const_cast<CFMutableArrayRef>(Titles.get()), Title.get());
        }
      }
      Writer.writeObject(Titles.get());
      break;
    }
    case prTabType:
      Writer.writeInteger(fKind == OVControlKind::TabView ? fTabType : 0);
      break;
    case prOutlineItem:
    case prOutlineDraggedItem:
      Writer.writeHandle(Id == prOutlineDraggedItem ? fDraggedItem : nullptr);
      break;
    case prPathControlPath: {
      std::string Path;
      if (fKind == OVControlKind::PathControl) {
        Path = OVPathControlGetClickedPath(fView);
        if (Path.empty()) Path = OVPathControlGetPath(fView);
        if (!Path.empty() && Path[0] != '/') Path.clear();
      }
      CtlPropsWriteString(Writer, Path);
      break;
    }
    case prSliderPosition:
    case prSliderMin:
    case prSliderMax: {
      double Value = 0;
      if (fKind == OVControlKind::Slider) {
        GtkAdjustment* Range = gtk_range_get_adjustment(GTK_RANGE(fView));
        Value = Id == prSliderPosition ? gtk_adjustment_get_value(Range)
                : Id == prSliderMin    ? gtk_adjustment_get_lower(Range)
                                       : gtk_adjustment_get_upper(Range);
      }
      Writer.writeInteger(CtlPropsTruncate(Value));
      break;
    }
    case prSliderTickCount:
      Writer.writeInteger(fKind == OVControlKind::Slider ? fTickCount : 0);
      break;
    case prSliderTickPosition:
      Writer.writeInteger(fKind == OVControlKind::Slider ? fTickPosition : 0);
      break;
    case prBoxClientRect:
      Writer.writeRect(fKind == OVControlKind::Box ? CtlPropsRectIn(boxContent(), fView) : CGRect{});
      break;
    default:
      (void)Index;
      OVObject::getProp(Id, Index, Writer);
      break;
  }
}

// --- writing ------------------------------------------------------------------------------------

namespace {

// The slider's tick marks: Count marks spread over the range, on the side
// that Position names (0 below or right, 1 above or left).
void CtlPropsSliderTicks(GtkWidget* Scale, int32_t Count, int32_t Position) {
  gtk_scale_clear_marks(GTK_SCALE(Scale));
  if (Count <= 0) return;
  GtkAdjustment* Range = gtk_range_get_adjustment(GTK_RANGE(Scale));
  const double Low = gtk_adjustment_get_lower(Range), High = gtk_adjustment_get_upper(Range);
  const GtkPositionType Side = Position == 1 ? GTK_POS_TOP : GTK_POS_BOTTOM;
  // Many more marks than pixels draw nothing more.
  const int32_t Marks = std::min(Count, 4096);
  for (int32_t I = 0; I < Marks; ++I) {
    const double At = Marks == 1 ? (Low + High) / 2 : Low + (High - Low) * I / (Marks - 1);
    gtk_scale_add_mark(GTK_SCALE(Scale), At, Side, nullptr);
  }
}

void CtlPropsSetProgress(GtkWidget* Bar, const int32_t* Values) {
  const double Span = double(Values[2]) - Values[1];
  const double Fraction = Span > 0 ? (double(Values[0]) - Values[1]) / Span : 0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(Bar), std::clamp(Fraction, 0.0, 1.0));
}

void CtlPropsApplyLabelBreak(GtkWidget* Label, int64_t Mode) {
  // 0 word wrap, 1 character wrap, 2 clip, 3 head, 4 tail, 5 middle truncation.
  gtk_label_set_line_wrap(GTK_LABEL(Label), Mode == 0 || Mode == 1);
  gtk_label_set_line_wrap_mode(GTK_LABEL(Label), Mode == 1 ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD);
  PangoEllipsizeMode Ellipsize = PANGO_ELLIPSIZE_NONE;
  if (Mode == 3) Ellipsize = PANGO_ELLIPSIZE_START;
  if (Mode == 4) Ellipsize = PANGO_ELLIPSIZE_END;
  if (Mode == 5) Ellipsize = PANGO_ELLIPSIZE_MIDDLE;
  gtk_label_set_ellipsize(GTK_LABEL(Label), Ellipsize);
}

}  // namespace

void OVControl::setProp(int32_t Id, int32_t Index, const PropReader& Reader) {
  if ((fKind == OVControlKind::Table || fKind == OVControlKind::Outline) && OVTableSetProp(this, Id, Index, Reader))
    return;
  if (fKind == OVControlKind::ImageBrowser && OVImageGridSetProp(this, Id, Index, Reader)) return;
  beginProgramWrite();
  struct TEnd {
    OVControl* Self;
    ~TEnd() { Self->endProgramWrite(); }
  } End{this};
  GtkEntry* Entry = entry();
  GtkScrolledWindow* Scrolled = scrolledWindow();
  const bool Buttonish =
      fKind == OVControlKind::PushButton || fKind == OVControlKind::CheckBox || fKind == OVControlKind::RadioButton;
  switch (Id) {
    case prControlBounds: {
      CGRect Frame{};
      if (Reader.readRect(Frame)) setBounds(Frame);
      break;
    }
    case prControlParent: {
      OVHandle Parent = nullptr;
      if (!Reader.readHandle(Parent)) break;
      if (OVControl* To = cast(Parent)) setParentView(To->view(), nullptr);
      break;
    }
    case prControlAnchors: {
      int64_t Anchors = 0;
      if (Reader.readInteger(Anchors)) setAnchors(Anchors);
      break;
    }
    case prControlSize: {
      int64_t Size = 0;
      if (!Reader.readInteger(Size) || fControlSize == 3 || Size < 0 || Size > 2) break;
      GtkStyleContext* Style = gtk_widget_get_style_context(fView);
      for (const char* Class : {"ov-size-regular", "ov-size-small", "ov-size-mini"})
        gtk_style_context_remove_class(Style, Class);
      static const char* const Classes[] = {"ov-size-regular", "ov-size-small", "ov-size-mini"};
      gtk_style_context_add_class(Style, Classes[Size]);
      fControlSize = static_cast<int32_t>(Size);
      // The system font of the size replaces a font written before.
      fFontSet = false;
      applyStyle();
      break;
    }
    case prControlEnabled: {
      bool Enabled = true;
      if (Reader.readBoolean(Enabled) && isControl()) gtk_widget_set_sensitive(fView, Enabled);
      break;
    }
    case prControlVisible: {
      bool Visible = true;
      if (Reader.readBoolean(Visible)) gtk_widget_set_visible(fView, Visible);
      break;
    }
    case prControlText: {
      std::string Text;
      if (!CtlPropsReadString(Reader, Text)) break;
      if (GtkTextView* View = textView()) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(View), Text.c_str(), -1);
      } else if (Entry != nullptr) {
        gtk_entry_set_text(Entry, Text.c_str());
      } else if (fKind == OVControlKind::Label) {
        gtk_label_set_text(GTK_LABEL(fView), Text.c_str());
      } else if (Buttonish) {
        gtk_button_set_label(GTK_BUTTON(fView), Text.c_str());
        if (fStyle != nullptr) applyStyle();
      } else if (fKind == OVControlKind::PopUpButton) {
        const int32_t Count = OVComboViewGetCount(fView);
        for (int32_t I = 0; I < Count; ++I)
          if (OVComboViewGetTitle(fView, I) == Text) {
            OVComboViewSetIndex(fView, I);
            break;
          }
      } else if (fKind == OVControlKind::Slider) {
        gtk_range_set_value(GTK_RANGE(fView), std::strtod(Text.c_str(), nullptr));
      } else if (fKind == OVControlKind::Stepper) {
        OVStepperSetValue(fView, static_cast<int32_t>(std::strtol(Text.c_str(), nullptr, 10)));
      } else if (fKind == OVControlKind::PathControl) {
        OVPathControlSetPath(fView, Text);
      } else if (fKind == OVControlKind::Box) {
        gtk_frame_set_label(GTK_FRAME(fView), Text.empty() ? nullptr : Text.c_str());
      }
      break;
    }
    case prControlLineBreak: {
      int64_t Mode = 0;
      if (!Reader.readInteger(Mode) || !isControl()) break;
      fLineBreak = Mode;
      if (fKind == OVControlKind::Label) CtlPropsApplyLabelBreak(fView, Mode);
      break;
    }
    case prControlAlignment: {
      int64_t Alignment = 0;
      if (!Reader.readInteger(Alignment) || !isControl()) break;
      fAlignment = Alignment;
      // 0 left, 1 right, 2 centre, 3 justified, 4 natural.
      const float X = Alignment == 1 ? 1.0f : Alignment == 2 ? 0.5f : 0.0f;
      if (fKind == OVControlKind::Label) gtk_label_set_xalign(GTK_LABEL(fView), X);
      if (Entry != nullptr) gtk_entry_set_alignment(Entry, X);
      break;
    }
    case prControlIntValue: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value) || !isControl()) break;
      const std::string Text = std::to_string(Value);
      if (Entry != nullptr)
        gtk_entry_set_text(Entry, Text.c_str());
      else if (fKind == OVControlKind::Label)
        gtk_label_set_text(GTK_LABEL(fView), Text.c_str());
      else if (fKind == OVControlKind::CheckBox)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fView), Value != 0);
      else if (fKind == OVControlKind::RadioButton)
        Value != 0 ? gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fView), TRUE) : clearRadio();
      else if (fKind == OVControlKind::Slider)
        gtk_range_set_value(GTK_RANGE(fView), Value);
      else if (fKind == OVControlKind::Stepper)
        OVStepperSetValue(fView, Value);
      else if (fKind == OVControlKind::PopUpButton)
        OVComboViewSetIndex(fView, Value);
      break;
    }
    case prControlHint: {
      std::string Text;
      if (CtlPropsReadString(Reader, Text)) gtk_widget_set_tooltip_text(fView, Text.empty() ? nullptr : Text.c_str());
      break;
    }
    case prControlFocusRing:
      Reader.readInteger(fFocusRing);
      break;
    case prControlFont: {
      OVFontData Font{};
      if (!Reader.readFont(Font)) break;
      const bool Bold = Font.bold != 0;
      const double Size = std::clamp<double>(static_cast<double>(Font.size), 1, 1000);
      if (GtkTextView* Text = textView()) {
        // A text view takes the named font.
        const std::string Name = Font.name != nullptr ? CFStringGetUTF8Text(Font.name) : "";
        if (!Name.empty()) fFontFamily = Name;
        else {
          double Ignored = 0;
          CtlPropsSystemFont(fFontFamily, Ignored);
        }
        (void)Text;
        fFontSize = Size;
        fFontBold = Bold;
        fFontSet = true;
        applyStyle();
      } else if (isControl() && fKind != OVControlKind::ImageBrowser) {
        OVFontData Now{};
        std::string Family;
        CtlPropsWidgetFont(Entry != nullptr ? GTK_WIDGET(Entry) : fView, Now, Family);
        bool Changed = false;
        if (Now.size != static_cast<int64_t>(Size) || (Now.bold != 0) != Bold) {
          // The system font of that size: the record's name is not used.
          double Ignored = 0;
          CtlPropsSystemFont(fFontFamily, Ignored);
          fFontSize = Size;
          fFontBold = Bold;
          fFontSet = true;
          Changed = true;
        }
        const bool TextField = fKind == OVControlKind::Label || Entry != nullptr;
        if (TextField && Font.color != (fTextColorSet ? fTextColor : 0)) {
          fTextColor = Font.color;
          fTextColorSet = true;
          Changed = true;
        }
        if (Changed) applyStyle();
      }
      break;
    }
    case prControlTabStop: {
      if (!Reader.readBoolean(fTabStop)) break;
      if (fKind == OVControlKind::OwnerDrawn) gtk_widget_set_can_focus(fView, fTabStop);
      break;
    }
    case prControlOpenGLContext: {
      OVHandle Context = nullptr;
      if (Reader.readHandle(Context)) setOpenGLContext(Context);
      break;
    }
    case prButtonCaption: {
      std::string Text;
      if (!CtlPropsReadString(Reader, Text)) break;
      if (Buttonish) {
        gtk_button_set_label(GTK_BUTTON(fView), Text.c_str());
        if (fStyle != nullptr) applyStyle();
      }
      if (fKind == OVControlKind::Box) gtk_frame_set_label(GTK_FRAME(fView), Text.empty() ? nullptr : Text.c_str());
      break;
    }
    case prButtonKey: {
      OVKeyEvent Key{};
      if (Reader.readKey(Key) && Buttonish) setKeyEquivalent(Key);
      break;
    }
    case prButtonAllowMixed: {
      bool Allow = false;
      if (!Reader.readBoolean(Allow) || !Buttonish) break;
      fAllowMixed = Allow;
      if (!Allow && (fKind == OVControlKind::CheckBox || fKind == OVControlKind::RadioButton) &&
          gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(fView))) {
        gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(fView), FALSE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fView), TRUE);
      }
      break;
    }
    case prButtonState: {
      int64_t State = 0;
      if (!Reader.readInteger(State)) break;
      if (fKind != OVControlKind::CheckBox && fKind != OVControlKind::RadioButton) break;
      // Mixed only where allowed; any other non-zero state is on.
      const bool Mixed = State == 2 && fAllowMixed;
      GtkToggleButton* Toggle = GTK_TOGGLE_BUTTON(fView);
      gtk_toggle_button_set_inconsistent(Toggle, Mixed);
      if (State == 0 && fKind == OVControlKind::RadioButton)
        clearRadio();
      else
        gtk_toggle_button_set_active(Toggle, State != 0 && !Mixed);
      break;
    }
    case prEditSelection: {
      OVEditSelection Selection{};
      if (!Reader.readSelection(Selection)) break;
      const int64_t Start = std::max<int64_t>(0, Selection.start);
      const int64_t Stop = Start + std::max<int64_t>(0, Selection.length);
      auto Int = [](int64_t V) { return static_cast<int>(std::min<int64_t>(V, INT32_MAX)); };
      if (GtkTextView* Text = textView()) {
        GtkTextBuffer* Buffer = gtk_text_view_get_buffer(Text);
        GtkTextIter From, To;
        gtk_text_buffer_get_iter_at_offset(Buffer, &From, Int(Start));
        gtk_text_buffer_get_iter_at_offset(Buffer, &To, Int(Stop));
        gtk_text_buffer_select_range(Buffer, &From, &To);
      } else if (Entry != nullptr && gtk_widget_has_focus(GTK_WIDGET(Entry))) {
        gtk_editable_select_region(GTK_EDITABLE(Entry), Int(Start), Int(Stop));
      }
      break;
    }
    case prEditReadOnly: {
      bool ReadOnly = false;
      if (!Reader.readBoolean(ReadOnly)) break;
      if (GtkTextView* Text = textView()) gtk_text_view_set_editable(Text, !ReadOnly);
      if (Entry != nullptr) gtk_editable_set_editable(GTK_EDITABLE(Entry), !ReadOnly);
      break;
    }
    case prEditColor:
    case prScrollColor: {
      int64_t Color = 0;
      if (!Reader.readInteger(Color)) break;
      const bool Applies = Id == prEditColor ? (Entry != nullptr || textView() != nullptr) : Scrolled != nullptr;
      if (!Applies) break;
      fBackColor = Color;
      fBackColorSet = true;
      applyStyle();
      break;
    }
    case prTableRowHeight:
    case prTableSelectedIndex:
    case prTableHighlightedColumn:
    case prTableMultiSelect:
    case prTableShowHeader:
    case prTableAllowEmpty:
    case prTableRowSelected:
    case prTableSpacing:
    case prTableItemSize: {
      // Only tables and image browsers have these; other views ignore them
      // (the value is still checked for its size).
      char Ignored[32];
      const OVValueKind Kind = Id == prTableSpacing || Id == prTableItemSize ? vkPoint
                               : Id == prTableMultiSelect || Id == prTableShowHeader || Id == prTableAllowEmpty ||
                                       Id == prTableRowSelected
                                   ? vkBoolean
                                   : vkInteger;
      Reader.readBinary(Ignored, OVValueKindSize(Kind));
      break;
    }
    case prStepperMin:
    case prStepperMax:
    case prStepperIncrement: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value) || fKind != OVControlKind::Stepper) break;
      int32_t Min = 0, Max = 0, Step = 0;
      OVStepperGetRange(fView, &Min, &Max, &Step);
      (Id == prStepperMin ? Min : Id == prStepperMax ? Max : Step) = Value;
      OVStepperSetRange(fView, Min, Max, Step);
      break;
    }
    case prScrollWidth:
    case prScrollHeight: {
      int32_t Value = 0;
      if (CtlPropsReadInt32(Reader, Value) && Scrolled != nullptr) setDocumentSize(Value, Id == prScrollHeight);
      break;
    }
    case prScrollX:
    case prScrollY: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value) || Scrolled == nullptr) break;
      // Positions count from the document's top-left corner, as GTK's do.
      GtkAdjustment* Adjustment =
          Id == prScrollX ? gtk_scrolled_window_get_hadjustment(Scrolled) : gtk_scrolled_window_get_vadjustment(Scrolled);
      gtk_adjustment_set_value(Adjustment, Value);
      break;
    }
    case prScrollBars: {
      int64_t Bars = 0;
      if (!Reader.readInteger(Bars) || Scrolled == nullptr) break;
      fScrollBars = Bars & 3;
      const GtkPolicyType Shown = fAutoHide ? GTK_POLICY_AUTOMATIC : GTK_POLICY_ALWAYS;
      gtk_scrolled_window_set_policy(Scrolled, (fScrollBars & 1) ? Shown : GTK_POLICY_NEVER,
                                     (fScrollBars & 2) ? Shown : GTK_POLICY_NEVER);
      break;
    }
    case prScrollAutoHide: {
      bool AutoHide = true;
      if (!Reader.readBoolean(AutoHide) || Scrolled == nullptr) break;
      fAutoHide = AutoHide;
      const GtkPolicyType Shown = fAutoHide ? GTK_POLICY_AUTOMATIC : GTK_POLICY_ALWAYS;
      gtk_scrolled_window_set_policy(Scrolled, (fScrollBars & 1) ? Shown : GTK_POLICY_NEVER,
                                     (fScrollBars & 2) ? Shown : GTK_POLICY_NEVER);
      break;
    }
    case prScrollDrawsBackground: {
      bool Draws = true;
      if (Reader.readBoolean(Draws) && Scrolled != nullptr) fDrawsBackground = Draws;
      break;
    }
    case prScrollCopiesOnScroll: {
      bool Copies = true;
      if (Reader.readBoolean(Copies) && Scrolled != nullptr) fCopiesOnScroll = Copies;
      break;
    }
    case prScrollAxisLock: {
      bool Ignored = false;
      Reader.readBoolean(Ignored);
      break;
    }
    case prComboIndex: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value)) break;
      if (fKind != OVControlKind::ComboBox && fKind != OVControlKind::PopUpButton) break;
      if (Value < -1 || Value >= OVComboViewGetCount(fView)) break;
      OVComboViewSetIndex(fView, Value);
      break;
    }
    case prProgressPosition:
    case prProgressMin:
    case prProgressMax: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value) || fKind != OVControlKind::ProgressBar) break;
      fProgress[Id - prProgressPosition] = Value;
      CtlPropsSetProgress(fView, fProgress);
      break;
    }
    case prTextWordWrap: {
      bool Wrap = true;
      if (!Reader.readBoolean(Wrap)) break;
      if (GtkTextView* Text = textView()) {
        // Wrapping lines follow the view's width; without, lines grow the
        // document sideways and the horizontal bar scrolls them.
        gtk_text_view_set_wrap_mode(Text, Wrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
      }
      break;
    }
    case prTabIndex: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value) || fKind != OVControlKind::TabView) break;
      // Selecting a page is the one program write that raises its events.
      if (Value >= 0 && Value < gtk_notebook_get_n_pages(GTK_NOTEBOOK(fView)))
        gtk_notebook_set_current_page(GTK_NOTEBOOK(fView), Value);
      break;
    }
    case prTabType: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value) || fKind != OVControlKind::TabView) break;
      fTabType = Value;
      // 0 top, 1 left, 2 bottom, 3 right; the others show no tabs.
      static const GtkPositionType Sides[] = {GTK_POS_TOP, GTK_POS_LEFT, GTK_POS_BOTTOM, GTK_POS_RIGHT};
      gtk_notebook_set_show_tabs(GTK_NOTEBOOK(fView), Value >= 0 && Value <= 3);
      if (Value >= 0 && Value <= 3) gtk_notebook_set_tab_pos(GTK_NOTEBOOK(fView), Sides[Value]);
      break;
    }
    case prPathControlPath: {
      std::string Path;
      if (CtlPropsReadString(Reader, Path) && fKind == OVControlKind::PathControl) OVPathControlSetPath(fView, Path);
      break;
    }
    case prSliderPosition:
    case prSliderMin:
    case prSliderMax: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value) || fKind != OVControlKind::Slider) break;
      GtkAdjustment* Range = gtk_range_get_adjustment(GTK_RANGE(fView));
      if (Id == prSliderPosition) {
        gtk_range_set_value(GTK_RANGE(fView), Value);
      } else {
        double Low = gtk_adjustment_get_lower(Range), High = gtk_adjustment_get_upper(Range);
        (Id == prSliderMin ? Low : High) = Value;
        if (High < Low) (Id == prSliderMin ? High : Low) = Value;
        gtk_range_set_range(GTK_RANGE(fView), Low, High);
        CtlPropsSliderTicks(fView, fTickCount, fTickPosition);
      }
      break;
    }
    case prSliderTickCount:
    case prSliderTickPosition: {
      int32_t Value = 0;
      if (!CtlPropsReadInt32(Reader, Value) || fKind != OVControlKind::Slider) break;
      (Id == prSliderTickCount ? fTickCount : fTickPosition) = std::max(0, Value);
      CtlPropsSliderTicks(fView, fTickCount, fTickPosition);
      break;
    }
    case prControlGraphicsContext:
    case prControlCellSize:
    case prControlFittingSize:
    case prControlEditing:
    case prControlOwnerDrawn:
    case prTableSelectedCount:
    case prTableRowRect:
    case prScrollClientSize:
    case prScrollFullClientSize:
    case prScrollClipFrame:
    case prScrollHorzOverlay:
    case prScrollVertOverlay:
    case prComboStyle:
    case prTabPageRect:
    case prTabTitles:
    case prOutlineItem:
    case prOutlineDraggedItem:
    case prBoxClientRect:
      // Read only.
      break;
    default:
      OVObject::setProp(Id, Index, Reader);
      break;
  }
}
