/*
 * Answers the properties that views have in common, by passing values between a property reader or
 * writer and the control or its GTK widget. Visibility and the hint live in the widget, the
 * control size and focus ring in the control's stored values, and the text input flag as data
 * attached to the widget. Most setters read into a local first and act only when that read
 * succeeds. Owner-drawn views get a small table of their own, which names the common one as the
 * next.
 */
#include "Cocoa/OVControlProps.h"

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVKeys.h"
#include "Cocoa/OVOpenGL.h"
#include "Cocoa/OVToolTips.h"

// The properties of every view: geometry, parent, visibility, tool tip and
// the owner-drawn links. Plain views (content, box content, scroll
// documents, tab pages) and other widgets of interface files have only these.

namespace {

void ViewPropsGetBounds(OVControl& Control, int32_t, const PropWriter& Writer) { Writer.writeRect(Control.bounds()); }

void ViewPropsSetBounds(OVControl& Control, int32_t, const PropReader& Reader) {
  CGRect Frame{};
  if (Reader.readRect(Frame)) Control.setBounds(Frame);
}

void ViewPropsGetParent(OVControl& Control, int32_t, const PropWriter& Writer) {
  // The parent goes out as the handle that wraps its view, not as the GTK widget.
  Writer.writeHandle(OVAppGetWrapperForView(Control.parentView()));
}

void ViewPropsSetParent(OVControl& Control, int32_t, const PropReader& Reader) {
  OVHandle Parent = nullptr;
  if (!Reader.readHandle(Parent)) return;
  // A handle that does not cast to a control leaves the view where it is.
  if (OVControl* To = OVControl::cast(Parent)) Control.setParentView(To->view(), nullptr);
}

void ViewPropsGetAnchors(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.anchors());
}

void ViewPropsSetAnchors(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Anchors = 0;
  if (Reader.readInteger(Anchors)) Control.setAnchors(Anchors);
}

void ViewPropsGetSize(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.values().ControlSize);
}

// A view without a control size (3) keeps none.
void ViewPropsSetSize(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Size = 0;
  OVControlValues& Values = Control.values();
  // The size indexes Classes below, so only 0 to 2 may pass. The test comes before any change, so
  // a refused size leaves the classes and the font as they were.
  if (!Reader.readInteger(Size) || Values.ControlSize == 3 || Size < 0 || Size > 2) return;
  static const char* const Classes[] = {"ov-size-regular", "ov-size-small", "ov-size-mini"};
  GtkStyleContext* Style = gtk_widget_get_style_context(Control.view());
  // All three classes go first, so that just the new one is left; otherwise the rules of the old
  // size could still apply.
  for (const char* Class : Classes) gtk_style_context_remove_class(Style, Class);
  gtk_style_context_add_class(Style, Classes[Size]);
  Values.ControlSize = static_cast<int32_t>(Size);
  // The system font of the size replaces a font written before.
  Values.FontSet = false;
  // Runs last because it works from the values just stored. With FontSet false, a 10 point system
  // font gives 8.5 points for size 1 and 7 for size 2, while size 0 writes no font rule and leaves
  // the theme's font.
  Control.applyStyle();
}

void ViewPropsGetVisible(OVControl& Control, int32_t, const PropWriter& Writer) {
  // This is the widget's own flag: it stays true while a hidden parent keeps the view off the
  // screen.
  Writer.writeBoolean(gtk_widget_get_visible(Control.view()) != FALSE);
}

void ViewPropsSetVisible(OVControl& Control, int32_t, const PropReader& Reader) {
  bool Visible = true;
  if (Reader.readBoolean(Visible)) gtk_widget_set_visible(Control.view(), Visible);
}

void ViewPropsGetGraphicsContext(OVControl& Control, int32_t, const PropWriter& Writer) {
  // The context goes out as its address in an integer, so a null one reads as 0.
  Writer.writeInteger(reinterpret_cast<int64_t>(Control.drawContext()));
}

void ViewPropsGetHint(OVControl& Control, int32_t, const PropWriter& Writer) {
  gchar* Tip = gtk_widget_get_tooltip_text(Control.view());
  // GTK returns a new string, or null without a tip. Null reads as an empty hint, and g_free
  // accepts it too.
  OVPropWriteString(Writer, Tip != nullptr ? Tip : "");
  g_free(Tip);
}

void ViewPropsSetHint(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  if (!OVPropReadString(Reader, Text)) return;
  OVToolTipsInstall();
  // Null removes the tool tip, so an empty text takes it away instead of leaving an empty one.
  gtk_widget_set_tooltip_text(Control.view(), Text.empty() ? nullptr : Text.c_str());
}

void ViewPropsGetFocusRing(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.values().FocusRing);
}

void ViewPropsSetFocusRing(OVControl& Control, int32_t, const PropReader& Reader) {
  // Reads straight into the stored value that the getter returns; no restyling follows.
  Reader.readInteger(Control.values().FocusRing);
}

void ViewPropsGetTabStop(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeBoolean(Control.tabStop());
}

void ViewPropsSetTabStop(OVControl& Control, int32_t, const PropReader& Reader) {
  bool TabStop = false;
  if (Reader.readBoolean(TabStop)) Control.setTabStop(TabStop);
}

void ViewPropsGetOpenGLContext(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeHandle(Control.openGLContext());
}

void ViewPropsSetOpenGLContext(OVControl& Control, int32_t, const PropReader& Reader) {
  OVHandle Context = nullptr;
  if (Reader.readHandle(Context)) Control.setOpenGLContext(Context);
}

// Kept on the view itself: the window's key offering looks for it along
// the focused view's parents.
void ViewPropsGetTextInput(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeBoolean(OVViewTakesTextInput(Control.view()));
}

void ViewPropsSetTextInput(OVControl& Control, int32_t, const PropReader& Reader) {
  bool TextInput = false;
  // The flag is packed into the data pointer itself, so there is nothing to free. False stores
  // null, which GObject treats like data that was never set.
  if (Reader.readBoolean(TextInput))
    g_object_set_data(G_OBJECT(Control.view()), OVTextInputKey, GINT_TO_POINTER(TextInput ? 1 : 0));
}

constexpr OVControlProp ViewProps[] = {
    {prControlBounds, ViewPropsGetBounds, ViewPropsSetBounds},
    {prControlParent, ViewPropsGetParent, ViewPropsSetParent},
    {prControlAnchors, ViewPropsGetAnchors, ViewPropsSetAnchors},
    {prControlSize, ViewPropsGetSize, ViewPropsSetSize},
    {prControlVisible, ViewPropsGetVisible, ViewPropsSetVisible},
    {prControlGraphicsContext, ViewPropsGetGraphicsContext, nullptr},
    {prControlHint, ViewPropsGetHint, ViewPropsSetHint},
    {prControlFocusRing, ViewPropsGetFocusRing, ViewPropsSetFocusRing},
    {prControlTabStop, ViewPropsGetTabStop, ViewPropsSetTabStop},
    {prControlOpenGLContext, ViewPropsGetOpenGLContext, ViewPropsSetOpenGLContext},
    {prControlTextInput, ViewPropsGetTextInput, ViewPropsSetTextInput},
};

// --- owner-drawn views ---

void OwnerPropsGetOwnerDrawn(OVControl&, int32_t, const PropWriter& Writer) { Writer.writeInteger(1); }

// An owner-drawn view takes the keyboard focus as the property says.
void OwnerPropsSetTabStop(OVControl& Control, int32_t, const PropReader& Reader) {
  bool TabStop = false;
  if (!Reader.readBoolean(TabStop)) return;
  // The getter reports the control's tab stop, while GTK goes by the widget's own focus flag. Both
  // are set from the same value so that they agree.
  Control.setTabStop(TabStop);
  gtk_widget_set_can_focus(Control.view(), TabStop);
}

// The tab stop is listed here again because its setter differs from the one in ViewProps; the
// getter is shared.
constexpr OVControlProp OwnerDrawnProps[] = {
    {prControlOwnerDrawn, OwnerPropsGetOwnerDrawn, nullptr},
    {prControlTabStop, ViewPropsGetTabStop, OwnerPropsSetTabStop},
};

}  // namespace

// constinit has the table filled before any code runs, so the start-up code of another file can
// already use it.
constinit const OVControlPropTable OVPropsEveryView{ViewProps};
constinit const OVControlPropTable OVPropsOwnerDrawn{OwnerDrawnProps, &OVPropsEveryView};
