/*
 * Table tests of the functions behind the welcome window and the about box: which page to open,
 * the version texts, the dark-colour test and the captions, none of which needs a window.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/FormAbout.h"
#include "ui/FormWelcome.h"

namespace {

TEST(WelcomeWindow, OkOpensTheFirstCheckedPageAndTheOptionFollowsTheCheckBoxAlways) {
  struct TCase {
    int32_t Result;
    bool WhatsNew, Tutorials, Workspace;
    TWelcomeChoice Expected;
  };
  // What's New goes before the tutorials and these before the workspace; a checked page counts
  // only with mrOk.
  const TCase Cases[] = {
      {mrOk, false, false, false, wcNothing},     // the start radio
      {mrOk, true, false, false, wcWhatsNew},
      {mrOk, false, true, false, wcTutorials},
      {mrOk, false, false, true, wcWorkspace},
      {mrOk, false, true, true, wcTutorials},     // the first checked wins
      {mrOk, true, true, true, wcWhatsNew},
      {mrCancel, true, false, false, wcNothing},
      {mrNone, false, false, true, wcNothing},
  };
  for (const TCase& Case : Cases) {
    // Both states of the check box run for every row, mrCancel and mrNone included, because Show
    // must come back unchanged however the window closes.
    for (const bool Show : {false, true}) {
      EXPECT_EQ(WelcomeResult(Case.Result, Show, Case.WhatsNew, Case.Tutorials, Case.Workspace),
                (TWelcomeResult{Show, Case.Expected}))
          << Case.Result << " " << Show << Case.WhatsNew << Case.Tutorials << Case.Workspace;
    }
  }
}

TEST(WelcomeWindow, VersionPlaceholdersTakeTheMajorVersion) {
  EXPECT_EQ(WithMajorVersion("Welcome to $VERSION, $VERSION!", 7), "Welcome to 7, 7!");
  EXPECT_EQ(WithMajorVersion("No placeholder $VERSIO here", 7), "No placeholder $VERSIO here");
  // Adjacent placeholders are both replaced, with nothing put between them.
  EXPECT_EQ(WithMajorVersion("$VERSION$VERSION", 12), "1212");
  EXPECT_EQ(WithMajorVersion("", 3), "");
}

TEST(WelcomeWindow, DarkBelowAChannelSumOf192) {
  // A TColor holds red in the lowest byte, then green, then blue. The channels are added without
  // weights, so only their sum matters.
  EXPECT_TRUE(IsDarkWindowColor(static_cast<TColor>(0x3F4040)));   // 64 + 64 + 63 = 191
  EXPECT_FALSE(IsDarkWindowColor(static_cast<TColor>(0x404040)));  // 192
  EXPECT_TRUE(IsDarkWindowColor(static_cast<TColor>(0x00005F)));   // 95 of red alone
  EXPECT_FALSE(IsDarkWindowColor(static_cast<TColor>(0xC00000)));  // 192 of blue alone
  EXPECT_FALSE(IsDarkWindowColor(clWhite));
  // 46 + 46 + 48 = 140, a dark grey.
  EXPECT_TRUE(IsDarkWindowColor(static_cast<TColor>(0x2E2E30)));
}

TEST(AboutBox, Texts) {
  EXPECT_EQ(AboutVersionText("7.1.2", "64-bit"), "Version 7.1.2 (64-bit)");
  EXPECT_EQ(AboutCaption("About Korvexalinth", true), "About Korvexalinth Server");
  EXPECT_EQ(AboutCaption("About Korvexalinth", false), "About Korvexalinth");
  EXPECT_EQ(AboutCopyrightText(""), "All rights reserved.");
  EXPECT_EQ(AboutCopyrightText("(c) 2021 K."), "All rights reserved. (c) 2021 K.");
}

}  // namespace
