#include <gtest/gtest.h>

#include <cairo.h>
#include <glib.h>

#include <string>
#include <vector>

#include "port/CommandPictures.h"
#include "port/PictureFigures.h"
#include "tests/port/CommandPicturesTestSupport.h"

namespace {

// With the desktop's icon theme (the kit pins Adwaita, with hicolor under
// it): the theme's icons beside the own drawings still tell every command
// apart and stay inside their cells.
TEST(CommandPicturesGui, TheThemesIconsAndTheOwnDrawingsShowEveryCommandApart) { CheckPictureLists(true); }

// The names of the table are standard ones the installed themes have: a
// misspelt or missing name would silently show the own drawing instead.
TEST(CommandPicturesGui, EveryNamedIconComesFromTheTheme) {
  for (const TListSize& Entry : PictureListSizes())
    for (const TCommandPicture& Row : CommandPictures(Entry.List)) {
      if (Row.ThemeName == nullptr) continue;
      for (int32_t Scale : {1, 2}) {
        std::vector<uint32_t> Pixels(size_t(Entry.Size * Scale) * size_t(Entry.Size * Scale));
        EXPECT_TRUE(DrawCommandPicture(Row, Entry.Size, Scale, true, 0x303030, Pixels.data()))
            << Entry.Name << " " << Row.Index << " " << Row.ThemeName << " at scale " << Scale;
      }
    }
}

// A symbolic icon takes the colour it is asked for (the control's text
// colour), and a name the theme lacks falls back to the command's own
// drawing.
TEST(CommandPicturesGui, SymbolicIconsTakeTheTextColourAndAMissingNameTheOwnDrawing) {
  const TCommandPicture Copy = CommandPictures(plMenu)[8];
  ASSERT_STREQ(Copy.Command, "Copy");
  for (int32_t Colour : {0x000000, 0x2020D0, 0xF0F0F0}) {
    std::vector<uint32_t> Pixels(16 * 16);
    ASSERT_TRUE(DrawCommandPicture(Copy, 16, 1, true, Colour, Pixels.data()));
    int32_t Opaque = 0;
    for (uint32_t P : Pixels)
      if ((P >> 24) == 0xFF) {
        ++Opaque;
        EXPECT_EQ(P & 0xFFFFFF, uint32_t(Colour)) << std::hex << P;
      }
    EXPECT_GT(Opaque, 8);
  }
  TCommandPicture Missing = Copy;
  Missing.ThemeName = "kx-no-such-icon-symbolic";
  std::vector<uint32_t> Fallback(16 * 16), Own(16 * 16);
  EXPECT_FALSE(DrawCommandPicture(Missing, 16, 1, true, 0x303030, Fallback.data()));
  DrawPictureFigure(Copy.Figure, 16, 0x303030, Own.data());
  EXPECT_EQ(Fallback, Own);
}

// KX_COMMAND_PICTURES_PNG=path saves every list, with the theme (left) and
// without it (right), row by row, to look at.
TEST(CommandPicturesGui, SavesTheListsWhenAsked) {
  const char* Path = g_getenv("KX_COMMAND_PICTURES_PNG");
  if (Path == nullptr) GTEST_SKIP() << "KX_COMMAND_PICTURES_PNG not set";
  const int32_t Columns = 16, Cell = 36, Width = 2 * Columns * Cell + Cell;
  int32_t Rows = 0;
  for (const TListSize& Entry : PictureListSizes()) Rows += (CommandPictureCount(Entry.List) + Columns - 1) / Columns;
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Rows * Cell);
  unsigned char* Data = cairo_image_surface_get_data(Surface);
  const int Stride = cairo_image_surface_get_stride(Surface);
  for (int Y = 0; Y < Rows * Cell; ++Y)
    for (int X = 0; X < Width; ++X) reinterpret_cast<uint32_t*>(Data + Y * Stride)[X] = 0xFFF6F5F4;
  int32_t Row0 = 0;
  for (const TListSize& Entry : PictureListSizes()) {
    for (bool Theme : {true, false}) {
      const auto Images = ReadPictureList(Entry.List, Entry.Size, 1, Theme);
      for (size_t I = 0; I < Images.size(); ++I) {
        const int32_t X0 = (Theme ? 0 : Columns * Cell + Cell) + int32_t(I % Columns) * Cell + 2;
        const int32_t Y0 = (Row0 + int32_t(I) / Columns) * Cell + 2;
        for (int32_t Y = 0; Y < Entry.Size; ++Y)
          for (int32_t X = 0; X < Entry.Size; ++X) {
            const uint32_t P = Images[I][size_t(Y * Entry.Size + X)], A = P >> 24;
            uint32_t& D = reinterpret_cast<uint32_t*>(Data + (Y0 + Y) * Stride)[X0 + X];
            const auto Mix = [A](uint32_t Src, uint32_t Dst) { return (Src * A + Dst * (255 - A)) / 255; };
            D = 0xFF000000u | Mix(P & 0xFF, (D >> 16) & 0xFF) << 16 | Mix((P >> 8) & 0xFF, (D >> 8) & 0xFF) << 8 |
                Mix((P >> 16) & 0xFF, D & 0xFF);
          }
      }
    }
    Row0 += (CommandPictureCount(Entry.List) + Columns - 1) / Columns;
  }
  cairo_surface_mark_dirty(Surface);
  cairo_surface_write_to_png(Surface, Path);
  cairo_surface_destroy(Surface);
}

}  // namespace
