/*
 * Answers reads and writes of a control's numbered properties by looking the id up in stages. A
 * request goes first to the module of the view kind, if its table has one, then to the kind's
 * chain of entries, then to the protocol table, and last to OVObject. The protocol table supplies
 * the neutral value for a read that no entry handles, and the size to check for a write that
 * changes nothing. Neutral strings and fonts are written by the same helpers that the kinds'
 * getters use. Writes that get past the module stage run between beginProgramWrite and
 * endProgramWrite.
 */
#include "Cocoa/OVControlProps.h"

#include <algorithm>
#include <cmath>

#include "Cocoa/OVOpenGL.h"
#include "platform/corefoundation/CFArray.h"

// The control property protocol and its dispatch to the view kinds' tables.

namespace {

// In vkObject rows Neutral is a code and not a value. CtlPropsWriteNeutral tests only for the
// array code, so any other number there gives an empty string.
constexpr int64_t CtlPropsEmptyString = 0;
constexpr int64_t CtlPropsEmptyArray = 1;

// The protocol: every control property with its value kind, access and
// neutral value, in the order of the ids.
constexpr OVControlPropInfo CtlPropsProtocol[] = {
    {prControlBounds, vkRect, false, 0},
    {prControlParent, vkHandle, false, 0},
    {prControlAnchors, vkInteger, false, 0},
    {prControlSize, vkInteger, false, 3},
    {prControlEnabled, vkBoolean, false, 1},  // views that are not platform controls are enabled
    {prControlVisible, vkBoolean, false, 0},
    {prControlText, vkObject, false, CtlPropsEmptyString},
    {prControlGraphicsContext, vkInteger, true, 0},
    {prControlLineBreak, vkInteger, false, 2},  // clipping
    {prControlCellSize, vkPoint, true, 0},
    {prControlFittingSize, vkPoint, true, 0},
    {prControlAlignment, vkInteger, false, 4},  // natural
    {prControlIntValue, vkInteger, false, 0},
    {prControlHint, vkObject, false, CtlPropsEmptyString},
    {prControlFocusRing, vkInteger, false, 0},
    {prControlEditing, vkBoolean, true, 0},
    {prControlFont, vkFont, false, 0},
    {prControlOwnerDrawn, vkInteger, true, 0},
    {prControlTabStop, vkBoolean, false, 0},
    {prControlOpenGLContext, vkHandle, false, 0},
    {prControlTextInput, vkBoolean, false, 0},
    {prButtonCaption, vkObject, false, CtlPropsEmptyString},
    {prButtonKey, vkKey, false, 0},
    {prButtonAllowMixed, vkBoolean, false, 0},
    {prButtonState, vkInteger, false, 0},
    {prEditSelection, vkSelection, false, 0},
    {prEditReadOnly, vkBoolean, false, 0},
    {prEditColor, vkInteger, false, 0},
    {prTableRowHeight, vkInteger, false, 0},
    {prTableSelectedIndex, vkInteger, false, -1},
    {prTableMultiSelect, vkBoolean, false, 0},
    {prTableSelectedCount, vkInteger, true, 0},
    {prTableShowHeader, vkBoolean, false, 0},
    {prTableSpacing, vkPoint, false, 0},
    {prTableRowRect, vkRect, true, 0},
    {prTableAllowEmpty, vkBoolean, false, 0},
    {prTableRowSelected, vkBoolean, false, 0},
    {prTableHighlightedColumn, vkInteger, false, -1},
    {prTableItemSize, vkPoint, false, 0},
    {prStepperMin, vkInteger, false, 0},
    {prStepperMax, vkInteger, false, 0},
    {prStepperIncrement, vkInteger, false, 0},
    {prScrollWidth, vkInteger, false, 0},
    {prScrollHeight, vkInteger, false, 0},
    {prScrollX, vkInteger, false, 0},
    {prScrollY, vkInteger, false, 0},
    {prScrollClientSize, vkPoint, true, 0},
    {prScrollFullClientSize, vkPoint, true, 0},
    {prScrollBars, vkInteger, false, 0},
    {prScrollClipFrame, vkRect, true, 0},
    {prScrollAutoHide, vkBoolean, false, 0},
    {prScrollDrawsBackground, vkBoolean, false, 0},
    {prScrollColor, vkInteger, false, 0},
    {prScrollCopiesOnScroll, vkBoolean, false, 0},
    // Overlay scrolling is off and GTK has no axis lock: every view reads
    // these as false, and the lock is ignored when written.
    {prScrollHorzOverlay, vkBoolean, true, 0},
    {prScrollVertOverlay, vkBoolean, true, 0},
    {prScrollAxisLock, vkBoolean, false, 0},
    {prComboIndex, vkInteger, false, -1},
    {prComboStyle, vkInteger, true, 0},  // a combo box
    {prComboDroppedDown, vkBoolean, false, 0},
    {prProgressPosition, vkInteger, false, 0},
    {prProgressMin, vkInteger, false, 0},
    {prProgressMax, vkInteger, false, 0},
    {prTextWordWrap, vkBoolean, false, 0},
    {prTabPageRect, vkRect, true, 0},
    {prTabIndex, vkInteger, false, 0},
    {prTabTitles, vkObject, true, CtlPropsEmptyArray},
    {prTabType, vkInteger, false, 0},
    {prTabStripWidth, vkInteger, true, 0},
    {prOutlineItem, vkHandle, true, 0},
    {prOutlineDraggedItem, vkHandle, true, 0},
    {prPathControlPath, vkObject, false, CtlPropsEmptyString},
    {prSliderPosition, vkInteger, false, 0},
    {prSliderMin, vkInteger, false, 0},
    {prSliderMax, vkInteger, false, 0},
    {prSliderTickCount, vkInteger, false, 0},
    {prSliderTickPosition, vkInteger, false, 0},
    {prBoxClientRect, vkRect, true, 0},
    {prLabelMnemonicText, vkObject, false, CtlPropsEmptyString},
};

// The comparison is strict, so a duplicate id fails the build just as a misplaced row does. A new
// property has to go in at its place by id, not at the end of its group.
constexpr bool CtlPropsProtocolSorted() {
  for (size_t I = 1; I < std::size(CtlPropsProtocol); ++I)
    if (CtlPropsProtocol[I - 1].Id >= CtlPropsProtocol[I].Id) return false;
  return true;
}
static_assert(CtlPropsProtocolSorted(), "the protocol table is looked up by binary search");

// Writes what a view without the property answers. How Neutral is read depends on the kind: a
// boolean takes any non-zero number as true, an integer goes out as it is (-1 for
// prTableSelectedIndex, meaning no row), and the default branch does not look at it.
void CtlPropsWriteNeutral(const OVControlPropInfo& Info, const PropWriter& Writer) {
  switch (Info.Kind) {
    case vkBoolean:
      Writer.writeBoolean(Info.Neutral != 0);
      break;
    case vkInteger:
      Writer.writeInteger(Info.Neutral);
      break;
    case vkObject:
      if (Info.Neutral == CtlPropsEmptyArray) {
        CFArrayHolder Empty(CFArrayCreateMutable());
        Writer.writeObject(Empty.get());
      } else {
        OVPropWriteString(Writer, "");
      }
      break;
    case vkFont:
      OVPropWriteFont(Writer, OVFontData{}, "");
      break;
    default: {
      // Zeros of the kind's size: points, rectangles, handles, selections, keys.
      const char Zeros[32] = {};
      // The number of bytes written comes from the kind and not from the buffer, so a larger kind
      // that reaches this branch needs a longer Zeros and a check here.
      static_assert(sizeof Zeros >= OVValueKindSize(vkRect) && sizeof Zeros >= OVValueKindSize(vkKey));
      Writer.writeBinary(Zeros, OVValueKindSize(Info.Kind));
      break;
    }
  }
}

}  // namespace

// --- the protocol ----------------------------------------------------------------------------

const OVControlPropInfo* OVControlPropInfoOf(int32_t Id) {
  const auto* End = std::end(CtlPropsProtocol);
  // Finds the first row whose id is not below Id. An id that falls between two rows lands on the
  // later one, which the equality test then rejects; an id above the last row gives End, which
  // must be ruled out before At is dereferenced.
  const auto* At = std::lower_bound(std::begin(CtlPropsProtocol), End, Id,
                                    [](const OVControlPropInfo& Info, int32_t Key) { return Info.Id < Key; });
  return At != End && At->Id == Id ? At : nullptr;
}

// The span looks into a constant table with static storage, so it stays valid for the whole run
// and lists the ids in ascending order.
std::span<const OVControlPropInfo> OVControlPropInfos() { return CtlPropsProtocol; }

// Walks the kind's own entries and then each Base, so these tables need no order by id. The search
// stops at the first match even if its Set is null: such an entry hides a setter further down the
// chain. For prButtonAllowMixed a check box finds its own entry, while a push button, with no
// entries of its own, finds the one of OVPropsButton.
const OVControlProp* OVControlPropFind(const OVControlPropTable& Table, int32_t Id) {
  for (const OVControlPropTable* Set = &Table; Set != nullptr; Set = Set->Base)
    for (const OVControlProp& Prop : Set->Props)
      if (Prop.Id == Id) return &Prop;
  return nullptr;
}

const OVControlPropTable& OVControlPropsOfKind(OVControlKind Kind) {
  // There is no default label, so a compiler can warn about a new kind that is left out. Until it
  // has a case, such a kind gets the set of every view.
  switch (Kind) {
    case OVControlKind::OwnerDrawn: return OVPropsOwnerDrawn;
    case OVControlKind::PushButton: return OVPropsPushButton;
    case OVControlKind::CheckBox: return OVPropsCheckBox;
    case OVControlKind::RadioButton: return OVPropsRadioButton;
    case OVControlKind::Label: return OVPropsLabel;
    case OVControlKind::Edit: return OVPropsEdit;
    case OVControlKind::ComboBox: return OVPropsComboBox;
    case OVControlKind::PopUpButton: return OVPropsPopUpButton;
    case OVControlKind::Box: return OVPropsBox;
    case OVControlKind::TabView: return OVPropsTabView;
    case OVControlKind::Slider: return OVPropsSlider;
    case OVControlKind::Stepper: return OVPropsStepper;
    case OVControlKind::ProgressBar: return OVPropsProgressBar;
    case OVControlKind::PathControl: return OVPropsPathControl;
    case OVControlKind::ScrollView: return OVPropsScrollView;
    case OVControlKind::TextView: return OVPropsTextView;
    case OVControlKind::Table: return OVPropsTable;
    case OVControlKind::Outline: return OVPropsOutline;
    case OVControlKind::ImageBrowser: return OVPropsImageBrowser;
    case OVControlKind::View:
    case OVControlKind::Other:
      break;
  }
  return OVPropsEveryView;
}

// --- value helpers -----------------------------------------------------------------------------

void OVPropWriteString(const PropWriter& Writer, const std::string& Text) {
  // The length is passed along, so a zero byte inside Text does not end the string.
  CFStringHolder String(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
  if (!String) String.reset(CFStringCreateWithBytes("", 0, kCFStringEncodingUTF8));
  Writer.writeObject(String.get());
}

// False means only that the read failed, and Text is then untouched. A null object or one of
// another type succeeds with an empty Text, so a setter that relies on this clears its string in
// that case.
bool OVPropReadString(const PropReader& Reader, std::string& Text) {
  CFTypeRef Object = nullptr;
  if (!Reader.readObject(Object)) return false;
  const auto* String = dynamic_cast<const __CFString*>(Object);
  Text = String != nullptr ? CFStringGetUTF8Text(String) : std::string();
  return true;
}

bool OVPropReadInt32(const PropReader& Reader, int32_t& Value) {
  int64_t Wide = 0;
  if (!Reader.readInteger(Wide)) return false;
  // Keeps the low 32 bits and does not clamp: 4294967297 becomes 1, and 4294967296 becomes 0.
  Value = static_cast<int32_t>(Wide);
  return true;
}

// Limits to the 32-bit range before the cast, since converting a double that does not fit is
// undefined. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647. Infinities and NaN give 0, not a
// limit of the range.
int64_t OVPropTruncate(double Value) {
  if (!std::isfinite(Value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(Value), -2147483648.0, 2147483647.0));
}

CGRect OVPropRectIn(GtkWidget* Child, GtkWidget* Ancestor) {
  int X = 0, Y = 0;
  // GTK refuses the translation when the widgets are not realized or share no ancestor. The whole
  // rectangle is then zero, its size included, even if Child has an allocation.
  if (Child == nullptr || !gtk_widget_translate_coordinates(Child, Ancestor, 0, 0, &X, &Y)) return CGRect{};
  return CGRect{{double(X), double(Y)},
                {double(gtk_widget_get_allocated_width(Child)), double(gtk_widget_get_allocated_height(Child))}};
}

void OVPropWriteFont(const PropWriter& Writer, OVFontData Font, const std::string& Family) {
  CFStringHolder Name(CFStringCreateWithBytes(Family.data(), Family.size(), kCFStringEncodingUTF8));
  // Font is a copy, so filling in the name and clearing the colour do not reach the caller's
  // record. A colour set by the caller is dropped.
  Font.name = Name.get();
  Font.color = 0;
  // The name goes to the caller retained.
  if (Writer.writeFont(Font) && Name) Name.release();
}

// --- dispatch ----------------------------------------------------------------------------------

void OVControl::getProp(int32_t Id, int32_t Index, const PropWriter& Writer) {
  const OVControlPropTable& Table = OVControlPropsOfKind(fKind);
  // A module that returns false passes the id on to the entries below, so it need not know the
  // shared properties.
  if (Table.ModuleGet != nullptr && Table.ModuleGet(this, Id, Index, Writer)) return;
  if (const OVControlProp* Prop = OVControlPropFind(Table, Id))
    Prop->Get(*this, Index, Writer);
  else if (const OVControlPropInfo* Info = OVControlPropInfoOf(Id))
    CtlPropsWriteNeutral(*Info, Writer);
  else
    OVObject::getProp(Id, Index, Writer);
}

// Follows the stages of getProp, except that an entry has to have a setter to be used. A write of
// prSliderMin to a box, for example, finds no entry, so its integer is read into a scratch buffer
// and dropped.
void OVControl::setProp(int32_t Id, int32_t Index, const PropReader& Reader) {
  const OVControlPropTable& Table = OVControlPropsOfKind(fKind);
  // A write that the module takes returns here, before the guard below is opened.
  if (Table.ModuleSet != nullptr && Table.ModuleSet(this, Id, Index, Reader)) return;
  beginProgramWrite();
  // The destructor closes the guard on every way out of the function, an exception from a setter
  // included, so begin and end stay paired.
  struct TEnd {
    OVControl* Self;
    ~TEnd() { Self->endProgramWrite(); }
  } End{this};
  const OVControlProp* Prop = OVControlPropFind(Table, Id);
  // An entry with a null Set falls through to the protocol row. For prBoxClientRect that row is
  // read-only, so the value is not even read.
  if (Prop != nullptr && Prop->Set != nullptr) {
    Prop->Set(*this, Index, Reader);
  } else if (const OVControlPropInfo* Info = OVControlPropInfoOf(Id)) {
    // A property the kind does not have, or reads only: the value is checked
    // for its size (a read-only one not even that) and changes nothing.
    char Ignored[32];
    static_assert(sizeof Ignored >= OVValueKindSize(vkRect) && sizeof Ignored >= OVValueKindSize(vkKey));
    if (!Info->ReadOnly) Reader.readBinary(Ignored, OVValueKindSize(Info->Kind));
  } else {
    OVObject::setProp(Id, Index, Reader);
  }
}
