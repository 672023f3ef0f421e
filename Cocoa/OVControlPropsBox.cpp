#include "Cocoa/OVControlProps.h"

// Boxes: a frame whose title is the text and caption, around the content
// view.

namespace {

void BoxPropsGetTitle(OVControl& Control, int32_t, const PropWriter& Writer) {
  const char* Label = gtk_frame_get_label(GTK_FRAME(Control.view()));
  OVPropWriteString(Writer, Label != nullptr ? Label : "");
}

// An empty title leaves the frame without a label.
void BoxPropsSetTitle(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  if (OVPropReadString(Reader, Text)) gtk_frame_set_label(GTK_FRAME(Control.view()), Text.empty() ? nullptr : Text.c_str());
}

void BoxPropsGetClientRect(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeRect(OVPropRectIn(Control.boxContent(), Control.view()));
}

constexpr OVControlProp BoxProps[] = {
    {prControlText, BoxPropsGetTitle, BoxPropsSetTitle},
    {prButtonCaption, BoxPropsGetTitle, BoxPropsSetTitle},
    {prBoxClientRect, BoxPropsGetClientRect, nullptr},
};

}  // namespace

constinit const OVControlPropTable OVPropsBox{BoxProps, &OVPropsEveryView};
