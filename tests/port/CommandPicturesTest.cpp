#include "port/CommandPictures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "port/PictureFigures.h"
#include "tests/port/CommandPicturesTestSupport.h"

namespace {

// Without a display the theme answers nothing: every list is the program's
// own drawings, and those alone must tell every command apart.
TEST(CommandPictures, TheOwnDrawingsShowEveryCommandInsideItsCellAndApartFromTheOthers) {
  CheckPictureLists(false);
}

TEST(CommandPictures, WithoutADisplayTheThemeGivesNothingAndTheOwnDrawingIsUsed) {
  const TCommandPicture& New = CommandPictures(plMenu)[0];
  ASSERT_NE(New.ThemeName, nullptr);
  std::vector<uint32_t> Theme(16 * 16), Own(16 * 16);
  if (DrawCommandPicture(New, 16, 1, true, 0, Theme.data())) GTEST_SKIP() << "the process has a display";
  DrawPictureFigure(New.Figure, 16, 0, Own.data());
  EXPECT_EQ(Theme, Own);
}

TEST(CommandPictures, EveryIndexIsListedOnceInOrderWithinItsList) {
  for (TPictureList List :
       {plMenu, plToolbar, plServer, plLoadWarnings, plMessages, plBrowseSmall, plBrowseLarge, plFindEntries}) {
    int32_t Last = -1;
    for (const TCommandPicture& Row : CommandPictures(List)) {
      EXPECT_GT(Row.Index, Last) << Row.Command;
      EXPECT_LT(Row.Index, CommandPictureCount(List)) << Row.Command;
      ASSERT_NE(Row.Figure, nullptr) << Row.Command << ": every command has a drawing of its own";
      Last = Row.Index;
    }
  }
}

TEST(PictureFigures, DrawsInTheTextColourAndRejectsWhatItCannotRead) {
  std::vector<uint32_t> Pixels(16 * 16);
  // A filled box in a colour value (red in the low byte): straight alpha.
  DrawPictureFigure("B 4 4 8 8", 16, 0x3020C0, Pixels.data());
  EXPECT_EQ(Pixels[8 * 16 + 8], 0xFF3020C0u);
  EXPECT_EQ(Pixels[0], 0u);
  // Twice the side draws the same figure at twice the scale.
  std::vector<uint32_t> Double(32 * 32);
  DrawPictureFigure("B 4 4 8 8", 32, 0x3020C0, Double.data());
  EXPECT_EQ(Double[7 * 32 + 7], 0u);
  EXPECT_EQ(Double[8 * 32 + 8], 0xFF3020C0u);
  for (const char* Bad : {"Q 1 2", "R 1 2 3", "S M1 2 Q3 4", "S M1"})
    EXPECT_THROW(DrawPictureFigure(Bad, 16, 0, Pixels.data()), std::invalid_argument) << Bad;
}

}  // namespace
