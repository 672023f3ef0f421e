/*
 * Checks the property tables of the control kinds against the protocol's own list, and the quoting
 * of strings for CSS. A kind's table links to further tables through Base, and the tests follow
 * that chain to its end. Each entry is looked up by id in the protocol, which tells its value kind
 * and whether it is read-only.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Cocoa/OVControlProps.h"
#include "Cocoa/OVOpenGL.h"

// The property tables of the view kinds against the protocol, and the CSS
// strings that carry font names into a control's stylesheet.

namespace {

// Kept by hand: a kind missing here is not tested.
const OVControlKind AllKinds[] = {
    OVControlKind::View,        OVControlKind::OwnerDrawn,  OVControlKind::PushButton, OVControlKind::CheckBox,
    OVControlKind::RadioButton, OVControlKind::Label,       OVControlKind::Edit,       OVControlKind::ComboBox,
    OVControlKind::PopUpButton, OVControlKind::Box,         OVControlKind::TabView,    OVControlKind::Slider,
    OVControlKind::Stepper,     OVControlKind::ProgressBar, OVControlKind::PathControl, OVControlKind::ScrollView,
    OVControlKind::TextView,    OVControlKind::Table,       OVControlKind::Outline,    OVControlKind::ImageBrowser,
    OVControlKind::Other};

// Compares addresses, so a set counts only if it is linked into the chain itself; a copy with
// equal entries does not. The table itself is part of its chain.
bool ChainHas(const OVControlPropTable& Table, const OVControlPropTable& Set) {
  for (const OVControlPropTable* At = &Table; At != nullptr; At = At->Base)
    if (At == &Set) return true;
  return false;
}

}  // namespace

TEST(OVControlPropsTest, EveryKindAnswersProtocolPropertiesEachOncePerTable) {
  for (const OVControlKind Kind : AllKinds) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(Kind));
    const OVControlPropTable& Table = OVControlPropsOfKind(Kind);
    // Every view has the every-view set; the platform-control set (enabled,
    // line break, alignment, sizes) belongs to the platform controls only.
    EXPECT_TRUE(ChainHas(Table, OVPropsEveryView));
    EXPECT_EQ(ChainHas(Table, OVPropsPlatformControl), OVControlKindIsControl(Kind));
    for (const OVControlPropTable* Set = &Table; Set != nullptr; Set = Set->Base) {
      // New for each table, so an id may appear again further along the chain but not twice in one
      // table.
      std::set<int32_t> Seen;
      for (const OVControlProp& Prop : Set->Props) {
        SCOPED_TRACE(testing::Message() << "property " << Prop.Id);
        EXPECT_TRUE(Seen.insert(Prop.Id).second) << "named twice in one table";
        const OVControlPropInfo* Info = OVControlPropInfoOf(Prop.Id);
        ASSERT_NE(Info, nullptr) << "not a property of the protocol";
        EXPECT_NE(Prop.Get, nullptr);
        // Checked one way only: a writable property without a setter passes.
        if (Info->ReadOnly) {
          EXPECT_EQ(Prop.Set, nullptr) << "a read-only property with a setter";
        }
      }
    }
  }
}

TEST(OVControlPropsTest, TheProtocolKnowsControlPropertiesOnly) {
  EXPECT_EQ(OVControlPropInfoOf(prReference), nullptr);
  EXPECT_EQ(OVControlPropInfoOf(999), nullptr);
  EXPECT_EQ(OVControlPropInfoOf(2401), nullptr);
  ASSERT_NE(OVControlPropInfoOf(prControlOpenGLContext), nullptr);
  EXPECT_EQ(OVControlPropInfoOf(prControlOpenGLContext)->Kind, vkHandle);
  ASSERT_NE(OVControlPropInfoOf(prTabTitles), nullptr);
  EXPECT_TRUE(OVControlPropInfoOf(prTabTitles)->ReadOnly);
  // Each entry must find itself by address, so two entries with the same id would fail too.
  for (const OVControlPropInfo& Info : OVControlPropInfos()) EXPECT_EQ(OVControlPropInfoOf(Info.Id), &Info);
}

TEST(OVControlPropsTest, CssStringsEscapeWhatWouldEndThemOrTheSheet) {
  struct TCase {
    std::string Text;
    std::string Css;
  };
  // Control characters become a backslash, the hex code and a space that ends it. Without the
  // space, the nul before "end" would read as \0e, since e is a hex digit.
  const std::vector<TCase> Cases = {
      {"DejaVu Serif", "\"DejaVu Serif\""},
      {"", "\"\""},
      {"A \"quoted\" name", "\"A \\\"quoted\\\" name\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"x\"; color: red; font-family: \"y", "\"x\\\"; color: red; font-family: \\\"y\""},
      {"two\nlines", "\"two\\A lines\""},
      {std::string("nul\0end", 7), "\"nul\\0 end\""},
      {"tab\tdel\x7F", "\"tab\\9 del\\7F \""},
      {"Ünïcödé }{", "\"Ünïcödé }{\""},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(OVCssString(Case.Text), Case.Css) << Case.Text;
}
