#include "Cocoa/OVControlProps.h"

#include "Cocoa/OVOwnViews.h"

// Combo boxes (an edit with a list) and pop-up buttons (a list whose chosen
// entry is the value): their selected entry and style.

namespace {

// A pop-up button's text is the title of its selected entry; writing a
// title selects the first entry of that title (or nothing).
void CmbPropsGetPopUpText(OVControl& Control, int32_t, const PropWriter& Writer) {
  const int32_t Selected = OVComboViewGetIndex(Control.view());
  OVPropWriteString(Writer, Selected >= 0 ? OVComboViewGetTitle(Control.view(), Selected) : "");
}

void CmbPropsSetPopUpText(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  if (!OVPropReadString(Reader, Text)) return;
  const int32_t Count = OVComboViewGetCount(Control.view());
  for (int32_t I = 0; I < Count; ++I)
    if (OVComboViewGetTitle(Control.view(), I) == Text) {
      OVComboViewSetIndex(Control.view(), I);
      break;
    }
}

// The integer value of a pop-up button is its selected index.
void CmbPropsSetPopUpIntValue(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (OVPropReadInt32(Reader, Value)) OVComboViewSetIndex(Control.view(), Value);
}

// 1 pop-up button, 3 textured pop-up button.
void CmbPropsGetPopUpStyle(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(OVComboViewIsTextured(Control.view()) ? 3 : 1);
}

// Dropping the list down from the program raises the drop-down event as
// the user's press does (the list is filled then); a list that is not shown
// yet (an unrealized control) stays closed.
void CmbPropsGetDroppedDown(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeBoolean(OVComboViewIsDroppedDown(Control.view()));
}

void CmbPropsSetDroppedDown(OVControl& Control, int32_t, const PropReader& Reader) {
  bool Down = false;
  if (!Reader.readBoolean(Down) || Down == OVComboViewIsDroppedDown(Control.view())) return;
  if (Down)
    OVComboViewDropDown(Control.view());
  else
    OVComboViewCloseUp(Control.view());
}

constexpr OVControlProp ComboBoxProps[] = {
    {prComboIndex, OVComboGetIndex, OVComboSetIndex},
    {prComboDroppedDown, CmbPropsGetDroppedDown, CmbPropsSetDroppedDown},
};

constexpr OVControlProp PopUpButtonProps[] = {
    {prControlText, CmbPropsGetPopUpText, CmbPropsSetPopUpText},
    {prControlIntValue, OVComboGetIndex, CmbPropsSetPopUpIntValue},
    {prControlFont, OVControlGetViewFont, OVControlSetViewFont},
    {prComboIndex, OVComboGetIndex, OVComboSetIndex},
    {prComboStyle, CmbPropsGetPopUpStyle, nullptr},
    {prComboDroppedDown, CmbPropsGetDroppedDown, CmbPropsSetDroppedDown},
};

}  // namespace

constinit const OVControlPropTable OVPropsComboBox{ComboBoxProps, &OVPropsEdit};
constinit const OVControlPropTable OVPropsPopUpButton{PopUpButtonProps, &OVPropsPlatformControl};

void OVComboGetIndex(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(OVComboViewGetIndex(Control.view()));
}

// -1 selects nothing; an index outside the list is ignored.
void OVComboSetIndex(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (!OVPropReadInt32(Reader, Value)) return;
  if (Value < -1 || Value >= OVComboViewGetCount(Control.view())) return;
  OVComboViewSetIndex(Control.view(), Value);
}
