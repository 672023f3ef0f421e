// The message boxes' text preparation and their buttons, without a display.

#include "controls/AdvDlgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pins how JoinMessageLines treats breaks: a lone CR or CR LF turns into one space, while two
// breaks in a row stay as CR CR, whichever form they came in. The space is left out at the start
// of the text and after an existing space, so "before \rthe" gains no second one, but a trailing
// break does leave a space at the end.
TEST(AdvMessageDlgText, SingleBreaksBecomeSpacesAndBlankLinesStay) {
  struct TCase {
    const char* Text;
    const char* Joined;
  } const Cases[] = {
      {"First line\rsecond line", "First line second line"},
      {"First line\r\nsecond line", "First line second line"},
      {"A space before \rthe break", "A space before the break"},
      {"Headline.\r\rDetails", "Headline.\r\rDetails"},
      {"Headline.\r\n\r\nDetails", "Headline.\r\rDetails"},
      {"Trailing break\r", "Trailing break "},
      {"\rLeading break", "Leading break"},
      {"\r\n", ""},
      {"One\rtwo\r\rthree\rfour", "One two\r\rthree four"},
      {"", ""},
      {"No breaks at all", "No breaks at all"},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(JoinMessageLines(Case.Text), Case.Joined) << Case.Text;
}

// PrepareMessageText splits after a full stop, exclamation mark or question mark that is followed
// by a space or a blank line, and the separator itself goes to neither part. Single breaks count
// as spaces here, so "saved.\rIt" splits like "saved. It". The point in "1.5" is followed by a
// digit and does not split.
TEST(AdvMessageDlgText, TheHeadlineEndsAtTheFirstSeparator) {
  struct TCase {
    const char* Text;
    const char* Headline;
    const char* Details;
  } const Cases[] = {
      {"The file was saved.\rIt can be opened now.", "The file was saved.", "It can be opened now."},
      {"Save changes?\r\rYour changes are lost otherwise.", "Save changes?", "Your changes are lost otherwise."},
      {"Stop! Really.", "Stop!", "Really."},
      {"Error.\r\rThe file is damaged. Nothing was read.", "Error.", "The file is damaged. Nothing was read."},
      // The earliest separator wins, whichever kind it is.
      {"Really? Yes. No!", "Really?", "Yes. No!"},
      // No separator: the whole text, no details; a blank line after a word
      // without punctuation stays inside.
      {"No separator here", "No separator here", ""},
      {"Word\r\rmore words", "Word\r\rmore words", ""},
      {"Version 1.5 of the file", "Version 1.5 of the file", ""},
      {"Ends with a full stop.", "Ends with a full stop.", ""},
      {"Trailing break.\r", "Trailing break.", ""},
      {"", "", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // New strings for each case, so an output that the call failed to set cannot pass with the
    // previous case's value.
    std::string Headline, Details;
    PrepareMessageText(Case.Text, Headline, Details);
    EXPECT_EQ(Headline, Case.Headline);
    EXPECT_EQ(Details, Case.Details);
  }
}

TEST(AdvMessageDlgText, SplitMayWriteIntoItsOwnInput) {
  std::string Text = "Head. Tail";
  std::string Details;
  // The same string is input and headline output. The details have to be taken from it before the
  // headline overwrites it, otherwise "Tail" would be lost.
  SplitMessageText(Text, Text, Details);
  EXPECT_EQ(Text, "Head.");
  EXPECT_EQ(Details, "Tail");
}

TEST(AdvMessageDlgButtons, DisplayOrderCaptionsAndResults) {
  struct TCase {
    const char* Name;
    TMsgDlgButtons Buttons;
    // Replaces default titles and may be shorter than the set: in "captioned ok/cancel" the one
    // entry goes to OK, and Cancel keeps its own title.
    std::vector<std::string> Captions;
    std::vector<std::string> Titles;
    // The modal result of each button in display order, parallel to Titles. Help answers 0, the
    // same value as the lone OK of an empty set.
    std::vector<int32_t> Results;
  } const Cases[] = {
      {"yes/no", {mbYes, mbNo}, {}, {"Yes", "No"}, {6, 7}},
      {"ok", {mbOK}, {}, {"OK"}, {1}},
      {"captioned ok/cancel", {mbOK, mbCancel}, {"Overwrite"}, {"Overwrite", "Cancel"}, {1, 2}},
      {"captioned yes/cancel", {mbYes, mbCancel}, {"Clear Credits"}, {"Clear Credits", "Cancel"}, {6, 2}},
      // Captions go to the set's buttons in ordinal order (Yes, No), shown in
      // the alert's order (Yes, Cancel, No).
      {"save question", {mbYes, mbNo, mbCancel}, {"Save", "Don't Save"}, {"Save", "Cancel", "Don't Save"}, {6, 2, 7}},
      {"repeated question",
       {mbYes, mbNo, mbCancel, mbNoToAll, mbYesToAll},
       {},
       {"Yes", "Cancel", "No", "No to All", "Yes to All"},
       {6, 2, 7, 9, 10}},
      {"every button",
       {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp},
       {},
       {"Yes", "OK", "Cancel", "No", "Abort", "Retry", "Ignore", "All", "No to All", "Yes to All", "Help"},
       {6, 1, 2, 7, 3, 4, 5, 8, 9, 10, 0}},
      {"help", {mbOK, mbHelp}, {}, {"OK", "Help"}, {1, 0}},
      // Surplus captions are ignored, an empty one keeps the default title.
      {"surplus captions", {mbNo}, {"Keep", "Unused"}, {"Keep"}, {7}},
      {"empty caption", {mbYes, mbNo}, {"", "Discard"}, {"Yes", "Discard"}, {6, 7}},
      // Close has no alert button; an empty set shows one OK answering 0.
      {"close only", {mbClose}, {}, {"OK"}, {0}},
      {"empty", {}, {}, {"OK"}, {0}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::string> Titles;
    std::vector<int32_t> Results;
    for (const TMessageDlgButton& Button : MessageDlgButtonList(Case.Buttons, Case.Captions)) {
      Titles.push_back(Button.Title);
      Results.push_back(Button.ModalResult);
    }
    // Comparing whole vectors checks the number and the order of the buttons as well as their
    // contents.
    EXPECT_EQ(Titles, Case.Titles);
    EXPECT_EQ(Results, Case.Results);
  }
}

}  // namespace
