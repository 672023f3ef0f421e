#include "Cocoa/OVControlProps.h"

#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVTable.h"

// Tables, outlines and image browsers: their modules answer the table
// properties (Cocoa/OVTable.cpp, Cocoa/OVImageGrid.cpp); the tables here
// add what the platform-control set leaves to them.

namespace {

void GrdPropsGetDraggedItem(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeHandle(Control.draggedItem());
}

// An image browser reads as the control-content font of size 12, and keeps
// its own font when one is written.
void GrdPropsGetBrowserFont(OVControl&, int32_t, const PropWriter& Writer) {
  OVFontData Font{};
  std::string Family;
  double Ignored = 0;
  OVControlSystemFont(Family, Ignored);
  Font.size = 12;
  OVPropWriteFont(Writer, Font, Family);
}

constexpr OVControlProp TableProps[] = {
    {prControlFont, OVControlGetViewFont, OVControlSetViewFont},
};

constexpr OVControlProp OutlineProps[] = {
    {prOutlineDraggedItem, GrdPropsGetDraggedItem, nullptr},
};

constexpr OVControlProp ImageBrowserProps[] = {
    {prControlFont, GrdPropsGetBrowserFont, nullptr},
};

}  // namespace

constinit const OVControlPropTable OVPropsTable{TableProps, &OVPropsPlatformControl, OVTableGetProp, OVTableSetProp};
constinit const OVControlPropTable OVPropsOutline{OutlineProps, &OVPropsTable, OVTableGetProp, OVTableSetProp};
constinit const OVControlPropTable OVPropsImageBrowser{ImageBrowserProps, &OVPropsPlatformControl,
                                                       OVImageGridGetProp, OVImageGridSetProp};
