#include "Cocoa/OVControlProps.h"

#include "Cocoa/OVOwnViews.h"

// Path controls: the path shown (the text) and the file path chosen.

namespace {

void PthPropsGetText(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVPropWriteString(Writer, OVPathControlGetPath(Control.view()));
}

void PthPropsSetPath(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Path;
  if (OVPropReadString(Reader, Path)) OVPathControlSetPath(Control.view(), Path);
}

// The clicked component's path when there is one, else the whole path;
// empty when it is not a file path.
void PthPropsGetPath(OVControl& Control, int32_t, const PropWriter& Writer) {
  std::string Path = OVPathControlGetClickedPath(Control.view());
  if (Path.empty()) Path = OVPathControlGetPath(Control.view());
  if (!Path.empty() && Path[0] != '/') Path.clear();
  OVPropWriteString(Writer, Path);
}

constexpr OVControlProp PathControlProps[] = {
    {prControlText, PthPropsGetText, PthPropsSetPath},
    {prControlFont, OVControlGetViewFont, OVControlSetViewFont},
    {prPathControlPath, PthPropsGetPath, PthPropsSetPath},
};

}  // namespace

constinit const OVControlPropTable OVPropsPathControl{PathControlProps, &OVPropsPlatformControl};
