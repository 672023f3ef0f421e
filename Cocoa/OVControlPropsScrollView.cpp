#include "Cocoa/OVControlProps.h"

#include <algorithm>

// Scroll views (and text views, which extend them): the document's size,
// the scroll position, the client area, the scroll bars and the background.
// (A kind whose view is no scrolled window answers neutral values.)

namespace {

template <bool Height>
void ScrPropsGetDocumentSize(OVControl& Control, int32_t, const PropWriter& Writer) {
  const CGSize Size = Control.documentSize();
  Writer.writeInteger(OVPropTruncate(Height ? Size.height : Size.width));
}

template <bool Height>
void ScrPropsSetDocumentSize(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (OVPropReadInt32(Reader, Value) && Control.scrolledWindow() != nullptr) Control.setDocumentSize(Value, Height);
}

// Positions count from the document's top-left corner, as GTK's do.
template <bool Vertical>
GtkAdjustment* ScrPropsAdjustment(GtkScrolledWindow* Scrolled) {
  return Vertical ? gtk_scrolled_window_get_vadjustment(Scrolled) : gtk_scrolled_window_get_hadjustment(Scrolled);
}

template <bool Vertical>
void ScrPropsGetPosition(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkScrolledWindow* Scrolled = Control.scrolledWindow();
  const double Value = Scrolled != nullptr ? gtk_adjustment_get_value(ScrPropsAdjustment<Vertical>(Scrolled)) : 0;
  Writer.writeInteger(OVPropTruncate(Value));
}

template <bool Vertical>
void ScrPropsSetPosition(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  GtkScrolledWindow* Scrolled = Control.scrolledWindow();
  if (!OVPropReadInt32(Reader, Value) || Scrolled == nullptr) return;
  GtkAdjustment* Adjustment = ScrPropsAdjustment<Vertical>(Scrolled);
  // An outline counts the rows just opened at once but tells its
  // adjustment only when it is allocated again, which its frame clock asks
  // for at the next frame: a position past the range as it stands has the
  // outline allocated first (in the place it has), or the adjustment would
  // cut it to a range on its way out. (A list keeps its own pending scroll
  // to a row for that allocation: it is left alone.)
  GtkWidget* Document = gtk_bin_get_child(GTK_BIN(Scrolled));
  OVControl* DocumentControl = Document != nullptr ? OVControl::ofView(Document) : nullptr;
  if (DocumentControl != nullptr && DocumentControl->kind() == OVControlKind::Outline &&
      gtk_widget_get_realized(Document) && gtk_widget_get_visible(Document) &&
      Value > gtk_adjustment_get_upper(Adjustment) - gtk_adjustment_get_page_size(Adjustment)) {
    GtkAllocation Allocation;
    gtk_widget_get_allocation(Document, &Allocation);
    gtk_widget_queue_resize(Document);
    // GTK allocates only what it has measured.
    GtkRequisition Minimum;
    gtk_widget_get_preferred_size(Document, &Minimum, nullptr);
    gtk_widget_size_allocate(Document, &Allocation);
  }
  gtk_adjustment_set_value(Adjustment, Value);
}

// The frame less the border, and less the scroll bars' width unless Full.
template <bool Full>
void ScrPropsGetClientSize(OVControl& Control, int32_t, const PropWriter& Writer) {
  CGPoint Size{0, 0};
  if (GtkScrolledWindow* Scrolled = Control.scrolledWindow()) {
    GtkStyleContext* Style = gtk_widget_get_style_context(Control.view());
    GtkBorder Border{};
    if (gtk_scrolled_window_get_shadow_type(Scrolled) != GTK_SHADOW_NONE) {
      gtk_style_context_save(Style);
      gtk_style_context_add_class(Style, GTK_STYLE_CLASS_FRAME);
      gtk_style_context_get_border(Style, gtk_style_context_get_state(Style), &Border);
      gtk_style_context_restore(Style);
    }
    const CGRect Frame = Control.bounds();
    int Bar = 0, Natural = 0;
    if (!Full) gtk_widget_get_preferred_width(gtk_scrolled_window_get_vscrollbar(Scrolled), &Bar, &Natural);
    Size = CGPoint{std::max(0.0, Frame.size.width - Border.left - Border.right - Bar),
                   std::max(0.0, Frame.size.height - Border.top - Border.bottom - Bar)};
  }
  Writer.writePoint(Size);
}

// A bar switched off shows no bar and leaves the view's size to its frame,
// as the class library's scrolling controls are sized (GTK's "external"
// policy): GTK's "never" would make the view ask for its whole document as
// its minimum size, which the frame view would grow it to, over its
// neighbours and past its holder. The document still scrolls by the
// program's positions, by keys and by the wheel.
void ScrPropsApplyPolicy(OVControl& Control) {
  const OVControlValues& Values = Control.values();
  const GtkPolicyType Shown = Values.AutoHide ? GTK_POLICY_AUTOMATIC : GTK_POLICY_ALWAYS;
  gtk_scrolled_window_set_policy(Control.scrolledWindow(), (Values.ScrollBars & 1) ? Shown : GTK_POLICY_EXTERNAL,
                                 (Values.ScrollBars & 2) ? Shown : GTK_POLICY_EXTERNAL);
}

void ScrPropsGetBars(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.scrolledWindow() != nullptr ? Control.values().ScrollBars : 0);
}

void ScrPropsSetBars(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Bars = 0;
  if (!Reader.readInteger(Bars) || Control.scrolledWindow() == nullptr) return;
  Control.values().ScrollBars = Bars & 3;
  ScrPropsApplyPolicy(Control);
}

void ScrPropsGetClipFrame(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkScrolledWindow* Scrolled = Control.scrolledWindow();
  Writer.writeRect(Scrolled != nullptr ? OVPropRectIn(gtk_bin_get_child(GTK_BIN(Scrolled)), Control.view()) : CGRect{});
}

// Flags kept as written: auto-hiding bars (also applied to the policy),
// drawing the background, copying on scroll.
template <bool OVControlValues::*Flag>
void ScrPropsGetFlag(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeBoolean(Control.scrolledWindow() != nullptr && Control.values().*Flag);
}

template <bool OVControlValues::*Flag>
void ScrPropsSetFlag(OVControl& Control, int32_t, const PropReader& Reader) {
  bool Value = true;
  if (!Reader.readBoolean(Value) || Control.scrolledWindow() == nullptr) return;
  Control.values().*Flag = Value;
}

void ScrPropsSetAutoHide(OVControl& Control, int32_t, const PropReader& Reader) {
  bool AutoHide = true;
  if (!Reader.readBoolean(AutoHide) || Control.scrolledWindow() == nullptr) return;
  Control.values().AutoHide = AutoHide;
  ScrPropsApplyPolicy(Control);
}

void ScrPropsGetColor(OVControl& Control, int32_t, const PropWriter& Writer) {
  const OVControlValues& Values = Control.values();
  Writer.writeInteger(Control.scrolledWindow() != nullptr && Values.BackColorSet ? Values.BackColor : 0);
}

void ScrPropsSetColor(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Color = 0;
  if (!Reader.readInteger(Color) || Control.scrolledWindow() == nullptr) return;
  Control.values().BackColor = Color;
  Control.values().BackColorSet = true;
  Control.applyStyle();
}

constexpr OVControlProp ScrollViewProps[] = {
    {prScrollWidth, ScrPropsGetDocumentSize<false>, ScrPropsSetDocumentSize<false>},
    {prScrollHeight, ScrPropsGetDocumentSize<true>, ScrPropsSetDocumentSize<true>},
    {prScrollX, ScrPropsGetPosition<false>, ScrPropsSetPosition<false>},
    {prScrollY, ScrPropsGetPosition<true>, ScrPropsSetPosition<true>},
    {prScrollClientSize, ScrPropsGetClientSize<false>, nullptr},
    {prScrollFullClientSize, ScrPropsGetClientSize<true>, nullptr},
    {prScrollBars, ScrPropsGetBars, ScrPropsSetBars},
    {prScrollClipFrame, ScrPropsGetClipFrame, nullptr},
    {prScrollAutoHide, ScrPropsGetFlag<&OVControlValues::AutoHide>, ScrPropsSetAutoHide},
    {prScrollDrawsBackground, ScrPropsGetFlag<&OVControlValues::DrawsBackground>,
     ScrPropsSetFlag<&OVControlValues::DrawsBackground>},
    {prScrollColor, ScrPropsGetColor, ScrPropsSetColor},
    {prScrollCopiesOnScroll, ScrPropsGetFlag<&OVControlValues::CopiesOnScroll>,
     ScrPropsSetFlag<&OVControlValues::CopiesOnScroll>},
    // Overlay scrollers and the axis lock: the protocol's neutral false.
};

}  // namespace

constinit const OVControlPropTable OVPropsScrollView{ScrollViewProps, &OVPropsEveryView};
