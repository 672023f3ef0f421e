#pragma once
// Framework-internal: the property tables of control handles.
//
// The protocol (Cocoa/OVControlExport.h) fixes each control property's id,
// value kind and access; OVControlProps.cpp holds it as a table together
// with the neutral value that a view kind without the property answers.
// Each view kind has a table of the properties it has, in a file of its own
// (OVControlProps<Kind>.cpp): its own entries first, then the shared set it
// extends (every view; platform controls; buttons; edits; scroll views),
// which may extend another in turn. The first entry of the chain that names
// the id answers, so a kind's own entry replaces a shared one of the same id
// (a label's line break also sets the label's wrapping). A property that no
// entry of the kind's chain names reads as its neutral value, and a write is
// checked for its size and then ignored (a read-only one is ignored as it
// is). Tables, outlines and image browsers answer first through their own
// modules (Cocoa/OVTable.cpp, Cocoa/OVImageGrid.cpp).
//
// Every write is a program write: the framework's own handlers raise no 1000
// or 1002 for it (OVControl::setProp holds the write guard around the entry).

#include <cstdint>
#include <span>
#include <string>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"

using OVControlPropGetter = void (*)(OVControl& Control, int32_t Index, const PropWriter& Writer);
using OVControlPropSetter = void (*)(OVControl& Control, int32_t Index, const PropReader& Reader);

// One property of a view kind. A read-only property has no setter; a
// writable one without a setter reads as the entry says and ignores writes.
struct OVControlProp {
  int32_t Id;
  OVControlPropGetter Get;
  OVControlPropSetter Set;
};

// The properties of a view kind, or a set of them that several kinds share.
struct OVControlPropTable {
  std::span<const OVControlProp> Props;
  // The set these extend (nullptr: none).
  const OVControlPropTable* Base = nullptr;
  // A module that answers the kind's own properties before Props; false when
  // it has none of that id (or no state for this handle).
  bool (*ModuleGet)(OVControl* Control, int32_t Id, int32_t Index, const PropWriter& Writer) = nullptr;
  bool (*ModuleSet)(OVControl* Control, int32_t Id, int32_t Index, const PropReader& Reader) = nullptr;
};

// The protocol's description of a control property.
struct OVControlPropInfo {
  int32_t Id;
  OVValueKind Kind;
  bool ReadOnly;
  // The value of a view without the property: integers and booleans as
  // they are; objects: 0 an empty string, 1 an empty array; other kinds
  // read as zeros (a font record as an empty name, size 0).
  int64_t Neutral;
};

// The protocol entry of Id; nullptr for ids that are not control properties
// (prReference and unknown ids go on to OVObject).
const OVControlPropInfo* OVControlPropInfoOf(int32_t Id);
// Every control property of the protocol.
std::span<const OVControlPropInfo> OVControlPropInfos();
// The table of a view kind.
const OVControlPropTable& OVControlPropsOfKind(OVControlKind Kind);
// The entry of Id in Table's chain, nullptr when the kind does not have it.
const OVControlProp* OVControlPropFind(const OVControlPropTable& Table, int32_t Id);

// --- the shared sets (each in the file of the kinds that introduce it)
extern const OVControlPropTable OVPropsEveryView;        // all views (OVControlPropsView.cpp)
extern const OVControlPropTable OVPropsPlatformControl;  // platform controls (OVControlPropsControl.cpp)
extern const OVControlPropTable OVPropsButton;           // push buttons, check boxes, radio buttons
extern const OVControlPropTable OVPropsEdit;             // edits; combo boxes extend it
extern const OVControlPropTable OVPropsScrollView;       // scroll views; text views extend it

// --- the kinds' own tables
extern const OVControlPropTable OVPropsOwnerDrawn;
extern const OVControlPropTable OVPropsPushButton;
extern const OVControlPropTable OVPropsCheckBox;
extern const OVControlPropTable OVPropsRadioButton;
extern const OVControlPropTable OVPropsLabel;
extern const OVControlPropTable OVPropsComboBox;
extern const OVControlPropTable OVPropsPopUpButton;
extern const OVControlPropTable OVPropsBox;
extern const OVControlPropTable OVPropsTabView;
extern const OVControlPropTable OVPropsSlider;
extern const OVControlPropTable OVPropsStepper;
extern const OVControlPropTable OVPropsProgressBar;
extern const OVControlPropTable OVPropsPathControl;
extern const OVControlPropTable OVPropsTextView;
extern const OVControlPropTable OVPropsTable;
extern const OVControlPropTable OVPropsOutline;
extern const OVControlPropTable OVPropsImageBrowser;

// --- value helpers of the property code
// A string property: an empty string when Text cannot be one (invalid UTF-8).
void OVPropWriteString(const PropWriter& Writer, const std::string& Text);
// A string that is no string object reads as empty.
bool OVPropReadString(const PropReader& Reader, std::string& Text);
// An integer (32) property: the 64-bit value truncated to 32 bits.
bool OVPropReadInt32(const PropReader& Reader, int32_t& Value);
// A platform real as an integer (32) property: truncated toward zero.
int64_t OVPropTruncate(double Value);
// Child's frame in Ancestor's coordinates (zero when it has no place there).
CGRect OVPropRectIn(GtkWidget* Child, GtkWidget* Ancestor);
// Writes a font record of Family, retained for the caller.
void OVPropWriteFont(const PropWriter& Writer, OVFontData Font, const std::string& Family);

// --- fonts and the control's stylesheet (OVControlStyle.cpp)
// The system font: the family and size of GTK's setting.
void OVControlSystemFont(std::string& Family, double& Size);
// The font of Widget's style: family, truncated points, bold (2) or not.
void OVControlWidgetFont(GtkWidget* Widget, OVFontData& Font, std::string& Family);
// Text as a CSS string, quotes included: quotes, backslashes, line breaks
// and other control characters escaped, so that any font name stays one
// value of the declaration it is put in.
std::string OVCssString(const std::string& Text);

// --- the shared entries of the cell font (OVControlPropsControl.cpp)
// Reads the font of Source (a platform control's text part).
void OVControlGetCellFont(OVControl& Control, GtkWidget* Source, const PropWriter& Writer);
// The written record against the font of Source: a different size or bold
// flag gives the control the system font of that size (the name is not
// used); a text field (TextField) also takes the record's colour.
void OVControlSetCellFont(OVControl& Control, GtkWidget* Source, bool TextField, const PropReader& Reader);
// The same, with the view itself as the source.
void OVControlGetViewFont(OVControl& Control, int32_t Index, const PropWriter& Writer);
void OVControlSetViewFont(OVControl& Control, int32_t Index, const PropReader& Reader);
// The alignment stored for a platform control (reading it back), without
// applying it (the kinds that show it apply it in their own entries).
void OVControlGetAlignment(OVControl& Control, int32_t Index, const PropWriter& Writer);
// 0 left, 1 right, 2 centre, 3 justified, 4 natural as an x alignment.
float OVControlAlignmentX(int64_t Alignment);
void OVControlGetLineBreak(OVControl& Control, int32_t Index, const PropWriter& Writer);

// --- the combo views' shared entries (OVControlPropsCombo.cpp)
void OVComboGetIndex(OVControl& Control, int32_t Index, const PropWriter& Writer);
void OVComboSetIndex(OVControl& Control, int32_t Index, const PropReader& Reader);
