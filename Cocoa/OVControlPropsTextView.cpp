/*
 * Answers the properties of a text view from two places. The text, selection, editability and
 * wrapping live in the GtkTextView and its buffer, while a written font or background goes into
 * the control's stored values and reaches the screen through applyStyle. A setter that finds no
 * GtkTextView drops the write. TextViewProps pairs the property numbers with these functions and
 * names OVPropsScrollView as the next table.
 */
#include "Cocoa/OVControlProps.h"

#include <algorithm>

// Text views: a scroll view around a GtkTextView. The text, its selection,
// editability, font, background and wrapping. (A text view whose scroll
// view holds no GtkTextView answers neutral values.)

namespace {

void TxtPropsGetText(OVControl& Control, int32_t, const PropWriter& Writer) {
  std::string Text;
  if (GtkTextView* View = Control.textView()) {
    GtkTextBuffer* Buffer = gtk_text_view_get_buffer(View);
    GtkTextIter Start, End;
    gtk_text_buffer_get_bounds(Buffer, &Start, &End);
    // TRUE keeps characters that a tag hides in the result. GTK returns a new string, so it is
    // copied and then freed here.
    gchar* All = gtk_text_buffer_get_text(Buffer, &Start, &End, TRUE);
    Text = All;
    g_free(All);
  }
  OVPropWriteString(Writer, Text);
}

void TxtPropsSetText(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  if (!OVPropReadString(Reader, Text)) return;
  if (GtkTextView* View = Control.textView()) gtk_text_buffer_set_text(gtk_text_view_get_buffer(View), Text.c_str(), -1);
}

void TxtPropsGetFont(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVFontData Font{};
  std::string Family;
  // Asks for the font GTK computed for the widget, not the stored values, so the theme's font is
  // reported until another is written.
  if (GtkTextView* View = Control.textView()) OVControlWidgetFont(GTK_WIDGET(View), Font, Family);
  OVPropWriteFont(Writer, Font, Family);
}

// A text view takes the named font (the system font's family when the
// record names none) at its size.
void TxtPropsSetFont(OVControl& Control, int32_t, const PropReader& Reader) {
  OVFontData Font{};
  if (!Reader.readFont(Font) || Control.textView() == nullptr) return;
  OVControlValues& Values = Control.values();
  const std::string Name = Font.name != nullptr ? CFStringGetUTF8Text(Font.name) : "";
  if (!Name.empty()) {
    Values.FontFamily = Name;
  } else {
    double Ignored = 0;
    OVControlSystemFont(Values.FontFamily, Ignored);
  }
  // Held between 1 and 1000 points: a size of 0 becomes 1. FontSet must be true before applyStyle
  // runs, which otherwise passes over the family and size stored here.
  Values.FontSize = std::clamp<double>(static_cast<double>(Font.size), 1, 1000);
  Values.FontBold = Font.bold != 0;
  Values.FontSet = true;
  Control.applyStyle();
}

void TxtPropsGetSelection(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVEditSelection Selection{0, 0};
  if (GtkTextView* View = Control.textView()) {
    GtkTextIter Start, End;
    gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(View), &Start, &End);
    // GTK counts offsets in characters, not in UTF-8 bytes. A selection from 3 to 8 gives start 3
    // and length 5; with nothing selected both bounds are the cursor and the length is 0.
    Selection.start = gtk_text_iter_get_offset(&Start);
    Selection.length = gtk_text_iter_get_offset(&End) - Selection.start;
  }
  Writer.writeSelection(Selection);
}

void TxtPropsSetSelection(OVControl& Control, int32_t, const PropReader& Reader) {
  OVEditSelection Selection{};
  if (!Reader.readSelection(Selection)) return;
  GtkTextView* View = Control.textView();
  if (View == nullptr) return;
  // A negative start or length counts as 0, since GTK takes the offset -1 as the end of the text.
  // Start -2 with length 5 thus selects 0 to 5. An offset past the end needs no check here: GTK
  // moves it to the end.
  const int64_t Start = std::max<int64_t>(0, Selection.start);
  const int64_t Stop = Start + std::max<int64_t>(0, Selection.length);
  auto Int = [](int64_t V) { return static_cast<int>(std::min<int64_t>(V, INT32_MAX)); };
  GtkTextBuffer* Buffer = gtk_text_view_get_buffer(View);
  GtkTextIter From, To;
  gtk_text_buffer_get_iter_at_offset(Buffer, &From, Int(Start));
  gtk_text_buffer_get_iter_at_offset(Buffer, &To, Int(Stop));
  // Sets both ends in one step. The cursor lands at From, and a length of 0 just places it.
  gtk_text_buffer_select_range(Buffer, &From, &To);
}

void TxtPropsGetReadOnly(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkTextView* View = Control.textView();
  Writer.writeBoolean(View != nullptr && !gtk_text_view_get_editable(View));
}

void TxtPropsSetReadOnly(OVControl& Control, int32_t, const PropReader& Reader) {
  bool ReadOnly = false;
  GtkTextView* View = Control.textView();
  if (Reader.readBoolean(ReadOnly) && View != nullptr) gtk_text_view_set_editable(View, !ReadOnly);
}

// The background colour written (0 while the theme's shows); the same as
// the scroll view's colour (1610).
void TxtPropsGetColor(OVControl& Control, int32_t, const PropWriter& Writer) {
  const OVControlValues& Values = Control.values();
  Writer.writeInteger(Control.textView() != nullptr && Values.BackColorSet ? Values.BackColor : 0);
}

void TxtPropsSetColor(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Color = 0;
  if (!Reader.readInteger(Color) || Control.textView() == nullptr) return;
  // Colour and flag must both be stored before applyStyle, which writes a background rule only
  // while BackColorSet is true.
  Control.values().BackColor = Color;
  Control.values().BackColorSet = true;
  Control.applyStyle();
}

void TxtPropsGetWordWrap(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkTextView* View = Control.textView();
  Writer.writeBoolean(View != nullptr && gtk_text_view_get_wrap_mode(View) != GTK_WRAP_NONE);
}

// Wrapping lines follow the view's width; without, lines grow the document
// sideways and the horizontal bar scrolls them.
void TxtPropsSetWordWrap(OVControl& Control, int32_t, const PropReader& Reader) {
  bool Wrap = true;
  if (!Reader.readBoolean(Wrap)) return;
  // Word-char wrapping breaks between words, and inside a word only when it is too long for the
  // line.
  if (GtkTextView* View = Control.textView()) gtk_text_view_set_wrap_mode(View, Wrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
}

constexpr OVControlProp TextViewProps[] = {
    {prControlText, TxtPropsGetText, TxtPropsSetText},
    {prControlFont, TxtPropsGetFont, TxtPropsSetFont},
    {prEditSelection, TxtPropsGetSelection, TxtPropsSetSelection},
    {prEditReadOnly, TxtPropsGetReadOnly, TxtPropsSetReadOnly},
    {prEditColor, TxtPropsGetColor, TxtPropsSetColor},
    {prTextWordWrap, TxtPropsGetWordWrap, TxtPropsSetWordWrap},
};

}  // namespace

constinit const OVControlPropTable OVPropsTextView{TextViewProps, &OVPropsScrollView};
