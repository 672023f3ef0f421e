#pragma once
// The pictures of the program's image lists: one table gives, for each index
// of each list, the command it stands for (as the windows' menu items, tool
// buttons and hints use that index) and the picture that shows it: an icon of
// the desktop's theme by its freedesktop name, recoloured to the text colour
// where the theme's icon is symbolic, and the program's own drawing
// (port/PictureFigures.h) where no standard icon means the command or the
// theme lacks the name at run time. An index no window uses stays empty.

#include <cstdint>
#include <string>
#include <vector>

class TAdvImageList;

enum TPictureList : uint8_t {
  // MainForm.MenuImages (16 x 16): menus, tool windows' buttons and lists.
  plMenu,
  // MainForm.ToolbarImages (32 x 32) and ToolbarSmallImages (16 x 16): the
  // document windows' and the browser's tool bars.
  plToolbar,
  // The server window's list: its menu and buttons.
  plServer,
  // The load-warnings dialog's state images.
  plLoadWarnings,
  // The Messages tool window's state images.
  plMessages,
  // The browser's kinds of items (tree, list and menus): SmallImages
  // (16 x 16) and LargeImages (32 x 32), where one document stands for any
  // file, the computer and the library, and the closed folder for the open
  // one.
  plBrowseSmall,
  plBrowseLarge,
  // The find-entries dialog's kinds of files and its rating overlays.
  plFindEntries,
};

struct TCommandPicture {
  int32_t Index;
  // The command (or state) the index stands for; indexes of one command may
  // share a picture, indexes of different commands may not.
  const char* Command;
  // The theme's icon name, or nullptr where no standard icon means it.
  const char* ThemeName;
  // The own drawing (port/PictureFigures.h), used without the theme's icon.
  const char* Figure;
  // The colour (a colour value) of a state that is told by its colour
  // (errors red, warnings orange); -1: the text colour.
  int32_t Colour = -1;
};

// The rows of List, by index.
const std::vector<TCommandPicture>& CommandPictures(TPictureList List);
// The number of images of List (its highest index plus one, or more where
// the windows' lists are that long).
int32_t CommandPictureCount(TPictureList List);

// The picture of Row at Size x Size application pixels and backing Scale
// into Pixels ((Size * Scale)^2 words, red in bits 0-7, straight alpha):
// the theme's icon when UseTheme and the theme has it, else the own drawing.
// Foreground is the text colour (a colour value). Returns whether the
// picture came from the theme.
bool DrawCommandPicture(const TCommandPicture& Row, int32_t Size, int32_t Scale, bool UseTheme, int32_t Foreground,
                        uint32_t* Pixels);

// An image list's stream (see ImageListStreamData) of List's pictures at
// Size and Scale, Capacity and Growth, four images a row.
std::string CommandImageListStream(TPictureList List, int32_t Size, int32_t Scale, bool UseTheme, int32_t Foreground,
                                   int32_t Capacity, int32_t Growth);

// Fills Images (of Size x Size) with List's pictures in the current text
// colour (clBtnText), from the theme where it has them, and gives it a
// companion of the same pictures at scale 2. The one place that builds the
// image lists of commands.
void LoadCommandImageList(TAdvImageList* Images, TPictureList List, int32_t Size, int32_t Capacity, int32_t Growth);
