/*
 * Tables of cases for the choices behind alerts and file panels: which buttons appear and what
 * they answer, how file names are matched to allowed types, and how types are grouped into a
 * format list. These rules are plain functions over strings and integers, so no window is needed.
 * The remaining tests check reference counts in arrays and the panels' behaviour when there is no
 * display. The panel calls at the end rely on that absence, which is asserted first, since they
 * would otherwise wait for a user.
 */
#include "Cocoa/OVPanelRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVPanels.h"
#include "platform/corefoundation/CFArray.h"

// The decisions of the alerts and file panels, without a display.

namespace {

// Bits of the button mask, combined with a bitwise or; they are not the numbers an alert answers.
enum : int32_t { bYes = 1, bNo = 2, bOK = 4, bCancel = 8, bAbort = 16, bHelp = 1024 };

// Titles is given in the order of the mask bits, while Shown and Results follow the order on
// screen. With Yes, No and Cancel, the titles "Save" and "Don't Save" go to Yes and No, and
// Cancel, shown second, keeps its default title.
struct TAlertCase {
  const char* Name;
  int32_t Mask;
  std::vector<std::string> Titles;
  // Shown titles and answers, in the order shown (the first is the default).
  std::vector<std::string> Shown;
  std::vector<int32_t> Results;
  // The answer of Escape or the window manager's close: Cancel's where there
  // is one (a save question must not lose the work), else none.
  int32_t Closed;
};

TEST(OVPanelRulesTest, AlertButtonsTitlesAndAnswers) {
  const TAlertCase Cases[] = {
      {"yes no cancel", bYes | bNo | bCancel, {}, {"Yes", "Cancel", "No"}, {6, 2, 7}, 2},
      {"titles follow the bit order, not the shown order",
       bYes | bNo | bCancel,
       {"Save", "Don't Save"},
       {"Save", "Cancel", "Don't Save"},
       {6, 2, 7},
       2},
      {"ok cancel with two titles", bOK | bCancel, {"Overwrite", "Keep"}, {"Overwrite", "Keep"}, {1, 2}, 2},
      {"one title for three buttons", bYes | bNo | bCancel, {"Replace"}, {"Replace", "Cancel", "No"}, {6, 2, 7}, 2},
      {"an empty title keeps the default", bOK | bCancel, {"", "Stop"}, {"OK", "Stop"}, {1, 2}, 2},
      {"yes no: no cancel to answer", bYes | bNo, {}, {"Yes", "No"}, {6, 7}, 0},
      {"ok alone", bOK, {}, {"OK"}, {1}, 0},
      {"no button: the platform's OK answering 0", 0, {"ignored"}, {"OK"}, {0}, 0},
      {"bits above Help are ignored", static_cast<int32_t>(1u << 11 | 1u << 31), {}, {"OK"}, {0}, 0},
      {"every button",
       0x7FF,
       {},
       {"Yes", "OK", "Cancel", "No", "Abort", "Retry", "Ignore", "All", "No to All", "Yes to All", "Help"},
       {6, 1, 2, 7, 3, 4, 5, 8, 9, 10, 0},
       2},
      {"abort and help", bAbort | bHelp, {"A", "H"}, {"A", "H"}, {3, 0}, 0},
  };
  for (const TAlertCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::vector<OVAlertButton> Buttons = OVAlertButtonsFor(Case.Mask, Case.Titles);
    std::vector<std::string> Shown;
    std::vector<int32_t> Results;
    // The position on screen is turned into a response and back into an answer. For Yes, Cancel
    // and No, position 1 is Cancel and gives 2.
    for (size_t P = 0; P < Buttons.size(); ++P) {
      Shown.push_back(Buttons[P].Title);
      // The dialog answers OVAlertFirstResponse + position.
      Results.push_back(OVAlertResultFor(Buttons, OVAlertFirstResponse + static_cast<int32_t>(P)));
    }
    EXPECT_EQ(Shown, Case.Shown);
    EXPECT_EQ(Results, Case.Results);
    // Escape and the window manager's close (GTK's delete event, -4), or
    // any id outside the buttons.
    for (const int32_t Response :
         {-4, 0, OVAlertFirstResponse - 1, OVAlertFirstResponse + static_cast<int32_t>(Buttons.size())})
      EXPECT_EQ(OVAlertResultFor(Buttons, Response), Case.Closed) << Response;
  }
}

// WithType is the name after an extension was added where needed; it equals Name whenever Has is
// true.
struct TTypeCase {
  const char* Name;
  std::vector<std::string> Types;
  bool Has;
  const char* WithType;
};

// A match needs a dot and something before it in the last path component, so "png" and ".png" both
// fail for type png. A name that fails gets the first non-empty type appended, not substituted:
// "picture.jpg" becomes "picture.jpg.png". An empty list, a list of only empty types, or one with
// "*" accepts every name.
TEST(OVPanelRulesTest, AllowedTypesMatchExtensionsWithoutCase) {
  const TTypeCase Cases[] = {
      {"picture.png", {"png"}, true, "picture.png"},
      {"Picture.PNG", {"png"}, true, "Picture.PNG"},
      {"picture.png", {"PNG"}, true, "picture.png"},
      {"picture.JPeG", {"jpg", "jpeg"}, true, "picture.JPeG"},
      {"picture.jpg", {"png", "tif"}, false, "picture.jpg.png"},
      {"picture", {"png"}, false, "picture.png"},
      {"png", {"png"}, false, "png.png"},
      {".png", {"png"}, false, ".png.png"},
      {"xpng", {"png"}, false, "xpng.png"},
      {"/a/b.png/picture", {"png"}, false, "/a/b.png/picture.png"},
      {"picture.png", {".png"}, true, "picture.png"},
      {"archive.tar.gz", {"tar.gz"}, true, "archive.tar.gz"},
      {"picture", {"", "tif"}, false, "picture.tif"},
      {"\xC3\xA9t\xC3\xA9.\xC3\x89T", {"\xC3\xA9t"}, true, "\xC3\xA9t\xC3\xA9.\xC3\x89T"},
      {"anything", {}, true, "anything"},
      {"anything", {"png", "*"}, true, "anything"},
      {"anything", {""}, true, "anything"},
  };
  for (const TTypeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(OVFileNameHasType(Case.Name, Case.Types), Case.Has);
    // Run on each case, including those that already match, to show that no second extension is
    // added.
    EXPECT_EQ(OVFileNameWithType(Case.Name, Case.Types), Case.WithType);
  }
}

// Types and names pair up by index, and equal names merge at the place of their first appearance.
// Types a, b, c with names X, Y, X give X with a and c, then Y with b. Entries without a partner
// in the other list are dropped.
TEST(OVPanelRulesTest, TheFormatPopUpListsEachNameOnceWithItsTypes) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Types, Names;
    std::vector<std::pair<std::string, std::vector<std::string>>> Choices;
  };
  const TCase Cases[] = {
      {"three types under two names",
       {"png", "jpg", "jpeg"},
       {"PNG image", "JPEG image", "JPEG image"},
       {{"PNG image", {"png"}}, {"JPEG image", {"jpg", "jpeg"}}}},
      {"a name that comes back later", {"a", "b", "c"}, {"X", "Y", "X"}, {{"X", {"a", "c"}}, {"Y", {"b"}}}},
      {"more types than names", {"a", "b", "c"}, {"X", "Y"}, {{"X", {"a"}}, {"Y", {"b"}}}},
      {"more names than types", {"a"}, {"X", "Y"}, {{"X", {"a"}}}},
      {"no names", {"a", "b"}, {}, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::pair<std::string, std::vector<std::string>>> Choices;
    // Copied into pairs of standard types, which compare and print without help from
    // OVFormatChoice.
    for (const OVFormatChoice& Choice : OVFormatChoicesFor(Case.Types, Case.Names))
      Choices.emplace_back(Choice.Title, Choice.Types);
    EXPECT_EQ(Choices, Case.Choices);
  }
}

// The length is in bytes and excludes the terminating zero. The caller owns the one reference
// returned, so each use puts it straight into a holder.
CFStringRef PanelRulesString(const char* Text) {
  return CFStringCreateWithBytes(Text, std::char_traits<char>::length(Text), kCFStringEncodingUTF8);
}

TEST(OVPanelRulesTest, AnArrayHoldsOneReferenceToEachValue) {
  CFStringHolder A(PanelRulesString("a")), B(PanelRulesString("b"));
  // A is listed twice on purpose: the array takes a reference for each slot, not for each distinct
  // value.
  const void* Values[] = {A.get(), B.get(), A.get()};
  CFArrayHolder Array(CFArrayCreate(Values, 3, &kCFTypeArrayCallBacks));
  ASSERT_EQ(CFArrayGetCount(Array.get()), 3);
  EXPECT_EQ(CFArrayGetValueAtIndex(Array.get(), 2), A.get());
  // One reference from the holder and two from the array's slots.
  EXPECT_EQ(A->RefCount.load(), 3);
  EXPECT_EQ(AsCFArray(Array.get()), Array.get());
  // The conversions check the object's real type and give null on a mismatch, in both directions.
  EXPECT_EQ(AsCFArray(A.get()), nullptr);
  EXPECT_EQ(AsCFString(Array.get()), nullptr);
  Array.reset();
  // Releasing the array gives back both of its references to A, leaving the holder's own.
  EXPECT_EQ(A->RefCount.load(), 1);
  EXPECT_EQ(B->RefCount.load(), 1);
}

// Without a window server nothing is shown, nothing is answered and nothing
// given is changed (this executable runs without a display).
TEST(OVPanelRulesTest, WithoutAWindowServerThePanelsAnswerZeroAndChangeNothing) {
  // Stops the test if a display is present, before a panel could open and block.
  ASSERT_FALSE(OVHasDisplay());
  CFStringHolder Message(PanelRulesString("Message"));
  EXPECT_EQ(OVRunAlert(nullptr, Message.get(), nullptr, 0, bYes | bNo, nullptr), 0);
  OVFilePanelParams Params{};
  // Neither 0 nor 1, so that a reset to a usual starting value would show.
  Params.formatIndex = 3;
  Params.fileNames = Message.get();  // garbage from the caller: only written
  EXPECT_EQ(OVRunSavePanel(&Params), 0);
  // The file names are an output, so they are nulled even when nothing ran, whereas the format
  // index keeps the caller's value. The old pointer is not released, as the final count shows.
  EXPECT_EQ(Params.fileNames, nullptr);
  EXPECT_EQ(Params.formatIndex, 3);
  EXPECT_EQ(OVRunOpenPanel(&Params), 0);
  EXPECT_EQ(OVRunSelectFolderPanel(&Params), 0);
  // A null parameter block is accepted and answers 0 like the rest.
  EXPECT_EQ(OVRunOpenPanel(nullptr), 0);
  int64_t Color = 0x123456;
  EXPECT_EQ(OVRunColorPanel(&Color), 0);
  EXPECT_EQ(Color, 0x123456);
  OVFontData Font{Message.get(), 12, 0xFF, 2};
  EXPECT_EQ(OVRunFontPanel(&Font), 0);
  EXPECT_EQ(Font.name, Message.get());
  EXPECT_EQ(Font.size, 12);
  // Message passed through the alert, the file panel and the font panel; a count of 1 shows that
  // none of them kept or dropped a reference.
  EXPECT_EQ(Message->RefCount.load(), 1);
}

}  // namespace
