/*
 * Follows a filter string through its stages: ParseDialogFilter splits it into entries, and from
 * those entries come the parallel name and type lists, the types of the open panel, and the
 * conversions between a filter index and a position in the pop-up. Further tests call Execute on
 * dialogs that hold preset values and compare the values afterwards. The last test reaches
 * properties and classes by name through the type information. The tests share no fixture, so each
 * builds its own entries, owners and dialogs.
 */
#include "platform/vcl/DialogsCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Dialogs.h"

// The filter rules of the file dialogs, and the dialogs without a display:
// every panel answers "cancelled" and nothing the dialog holds changes.

namespace {

using TTexts = std::vector<std::string>;

// One row of the table. FormatNames and FileTypes run in parallel with one item for each usable
// mask, so a description with two masks stands twice: "P|*.kpr;*.par" gives P, P beside kpr, par.
// OpenTypes has no such pairing, which lets it drop repeats.
struct TFilterCase {
  const char* Filter;
  TTexts FormatNames;
  TTexts FileTypes;
  TTexts OpenTypes;
};

TEST(DialogsCommonTest, TheFilterBecomesTheTypeListsOfThePanels) {
  const TFilterCase Cases[] = {
      {"P|*.kpr;*.par", {"P", "P"}, {"kpr", "par"}, {"kpr", "par"}},
      {"All files (*.*)|*.*", {"All files (*.*)"}, {"*"}, {"*"}},
      // Masks are trimmed; a type that an earlier entry allows is allowed once.
      {"J|*.jpg; *.jpeg|P|*.png|A|*.jpg", {"J", "J", "P", "A"}, {"jpg", "jpeg", "png", "jpg"}, {"jpg", "jpeg", "png"}},
      // Trailing text without masks is ignored.
      {"A|*.a|B", {"A"}, {"a"}, {"a"}},
      {"A|*.a|B|", {"A"}, {"a"}, {"a"}},
      // Masks the panels cannot express are left out, never passed on.
      {"R|readme.txt;*.t?t;*.log", {"R"}, {"log"}, {"log"}},
      // Any entry that allows every file lets every file into the open panel.
      {"P|*.kpr|All|*", {"P", "All"}, {"kpr", "*"}, {"*"}},
      {"", {}, {}, {}},
      {"Lonely", {}, {}, {}},
  };
  for (const TFilterCase& Case : Cases) {
    // A failed EXPECT does not end the loop, so the trace is what tells which filter a failure
    // belongs to.
    SCOPED_TRACE(Case.Filter);
    const std::vector<TDialogFilterEntry> Entries = ParseDialogFilter(Case.Filter);
    const TDialogFilterLists Lists = MakeDialogFilterLists(Entries);
    EXPECT_EQ(Lists.FormatNames, Case.FormatNames);
    EXPECT_EQ(Lists.FileTypes, Case.FileTypes);
    EXPECT_EQ(DialogFilterOpenTypes(Entries), Case.OpenTypes);
  }
}

TEST(DialogsCommonTest, FilterIndexCountsFromOneAndTheFormatIndexFromZero) {
  // The first entry has two masks but takes one pop-up position, so G, filter index 2, sits at
  // position 1 and not at 2.
  const std::vector<TDialogFilterEntry> Entries = ParseDialogFilter("P|*.kpr;*.par|G|*.kgr|All|*.*");
  struct TCase {
    int32_t FilterIndex;
    int64_t FormatIndex;
  };
  // 0, past the end and negative indexes select the first entry.
  const TCase ToFormat[] = {{1, 0}, {2, 1}, {3, 2}, {0, 0}, {4, 0}, {-3, 0}};
  for (const TCase& Case : ToFormat)
    EXPECT_EQ(DialogFilterFormatIndex(Entries, Case.FilterIndex), Case.FormatIndex) << Case.FilterIndex;
  // The valid positions are 0 to 2; 3 and -1 lie just outside them and lead back to filter index
  // 1.
  const TCase FromFormat[] = {{1, 0}, {2, 1}, {3, 2}, {1, 3}, {1, -1}};
  for (const TCase& Case : FromFormat)
    EXPECT_EQ(DialogFilterIndexOfFormat(Entries, Case.FormatIndex), Case.FilterIndex) << Case.FormatIndex;
  // Without entries both conversions still answer with their first value, 0 for a position and 1
  // for a filter index.
  EXPECT_EQ(DialogFilterFormatIndex({}, 1), 0);
  EXPECT_EQ(DialogFilterIndexOfFormat({}, 0), 1);
}

// The pop-up lists each description once and leaves out entries without a
// type: its positions are not the entries' positions.
TEST(DialogsCommonTest, PopUpPositionsSkipRepeatedDescriptionsAndEntriesWithoutTypes) {
  // The pop-up made from this holds just A and B: the mask of X yields no type, and the second A
  // repeats a description. Filter index 1 therefore falls back to position 0, and index 4 shares
  // that position with index 2.
  const std::vector<TDialogFilterEntry> Entries = ParseDialogFilter("X|readme|A|*.a|B|*.b|A|*.c");
  EXPECT_EQ(DialogFilterFormatIndex(Entries, 1), 0);
  EXPECT_EQ(DialogFilterFormatIndex(Entries, 2), 0);
  EXPECT_EQ(DialogFilterFormatIndex(Entries, 3), 1);
  EXPECT_EQ(DialogFilterFormatIndex(Entries, 4), 0);
  // The way back finds the first entry with the description, so a round trip from filter index 4
  // goes to position 0 and ends at 2.
  EXPECT_EQ(DialogFilterIndexOfFormat(Entries, 0), 2);
  EXPECT_EQ(DialogFilterIndexOfFormat(Entries, 1), 3);
}

TEST(DialogsCommonTest, WithoutADisplayEveryDialogAnswersFalseAndKeepsItsValues) {
  TComponent Owner(nullptr);
  auto* Save = new TSaveDialog(&Owner);
  Save->SetFilter("P|*.kpr;*.par|G|*.kgr");
  // Index 2 is not the first entry, so a dialog that fell back to its first filter would be
  // noticed.
  Save->SetFilterIndex(2);
  Save->SetFileName("/tmp/name.kgr");
  EXPECT_FALSE(Save->Execute());
  EXPECT_EQ(Save->GetFilterIndex(), 2);
  EXPECT_EQ(Save->GetFileName(), "/tmp/name.kgr");
  // The name set beforehand is not counted as a chosen file; Files stays empty after a false
  // answer.
  EXPECT_EQ(Save->GetFiles().GetCount(), 0);

  auto* Open = new TOpenDialog(&Owner);
  Open->SetOptions(TOpenOptions{ofAllowMultiSelect});
  EXPECT_FALSE(Open->Execute());
  EXPECT_EQ(Open->GetFileName(), "");

  auto* Color = new TColorDialog(&Owner);
  Color->SetColor(0x123456);
  EXPECT_FALSE(Color->Execute());
  EXPECT_EQ(Color->GetColor(), 0x123456u);

  auto* Font = new TFontDialog(&Owner);
  Font->GetFont().SetName("DejaVu Serif");
  Font->GetFont().SetSize(17);
  EXPECT_FALSE(Font->Execute());
  EXPECT_EQ(Font->GetFont().GetName(), "DejaVu Serif");
  EXPECT_EQ(Font->GetFont().GetSize(), 17);

  auto* Print = new TPrintDialog(&Owner);
  Print->SetCopies(3);
  EXPECT_FALSE(Print->Execute());
  EXPECT_EQ(Print->GetCopies(), 3);
  EXPECT_FALSE((new TPrinterSetupDialog(&Owner))->Execute());

  // Value goes in as a variable that the call could write to, so its text is compared again after
  // the false answer.
  std::string Value = "12";
  EXPECT_FALSE(InputQuery("Go to Line Number", "New Line Number:", Value));
  EXPECT_EQ(Value, "12");
}

TEST(DialogsCommonTest, ADialogWithoutAFormAmongItsOwnersHasNoParentWindow) {
  TComponent Owner(nullptr);
  // Inner does have an owner, but no form stands anywhere in that chain, so the lookup ends in
  // null just as it does for a null start.
  auto* Inner = new TComponent(&Owner);
  EXPECT_EQ(GetDialogOwnerWindow(nullptr), nullptr);
  EXPECT_EQ(GetDialogOwnerWindow(Inner), nullptr);
}

TEST(DialogsCommonTest, TheDialogsArePublishedWithTheirProperties) {
  TSaveDialog Save(nullptr);
  const TPropInfo* Index = GetPropInfo(Save, "FilterIndex");
  ASSERT_NE(Index, nullptr);
  // The value is written through the type information and read with the ordinary getter, which
  // shows that the published name reaches the same property. The ASSERT before it stops the test
  // before a null pointer is used.
  Index->SetValue(Save, int64_t(3));
  EXPECT_EQ(Save.GetFilterIndex(), 3);
  ASSERT_NE(GetPropInfo(Save, "Filter"), nullptr);
  TReplaceDialog Replace(nullptr);
  const TPropInfo* Text = GetPropInfo(Replace, "ReplaceText");
  ASSERT_NE(Text, nullptr);
  Text->SetValue(Replace, std::string("new"));
  EXPECT_EQ(Replace.GetReplaceText(), "new");
  ASSERT_NE(GetPropInfo(Replace, "FindText"), nullptr);
  // EXPECT is used here so that one run reports each class name that is not registered.
  for (const char* Name : {"TOpenDialog", "TFontDialog", "TColorDialog", "TPrintDialog", "TPrinterSetupDialog",
                           "TFindDialog"})
    EXPECT_NE(GetClass(Name), nullptr) << Name;
}

}  // namespace
