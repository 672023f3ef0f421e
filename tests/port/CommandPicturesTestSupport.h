#pragma once
// The checks of the command pictures' lists, with and without the desktop's
// icon theme: every list read back through an image list at every size and
// backing scale.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/AdvCtrls.h"
#include "platform/graphics/Graphics.h"
#include "port/CommandPictures.h"
#include "port/OrvaneUtils.h"

struct TListSize {
  TPictureList List;
  const char* Name;
  int32_t Size;
};

// Every list at every size the program builds it.
inline const std::vector<TListSize>& PictureListSizes() {
  static const std::vector<TListSize> Sizes = {
      {plMenu, "MenuImages", 16},         {plToolbar, "ToolbarImages", 32}, {plToolbar, "ToolbarSmallImages", 16},
      {plServer, "Server", 16},           {plLoadWarnings, "LoadWarnings", 16}, {plMessages, "Messages", 16},
      {plBrowseSmall, "Browse.SmallImages", 16}, {plBrowseLarge, "Browse.LargeImages", 32},
      {plFindEntries, "FindEntries", 16},
  };
  return Sizes;
}

// The images of List at Size and Scale as the program's image list holds
// them after reading the stream: one vector of words per index.
inline std::vector<std::vector<uint32_t>> ReadPictureList(TPictureList List, int32_t Size, int32_t Scale,
                                                          bool UseTheme) {
  TAdvImageList Images;
  SetBinaryProperty(&Images, "Bitmap", CommandImageListStream(List, Size, Scale, UseTheme, 0x303030, 8, 8));
  std::vector<std::vector<uint32_t>> Out;
  const int32_t Side = Size * Scale;
  for (int32_t I = 0; I < Images.GetCount(); ++I) {
    TBitmap* Image = Images.GetImage(I);
    std::vector<uint32_t> Words;
    for (int32_t Y = 0; Y < Side; ++Y) Words.insert(Words.end(), Image->GetScanLine(Y), Image->GetScanLine(Y) + Side);
    Out.push_back(std::move(Words));
  }
  return Out;
}

// How many pixels of A and B differ clearly in coverage or colour.
inline int32_t ClearlyDifferentPixels(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  int32_t Count = 0;
  for (size_t I = 0; I < A.size() && I < B.size(); ++I) {
    const auto Channel = [](uint32_t W, int Shift) { return int32_t((W >> Shift) & 0xFF); };
    const int32_t AlphaA = Channel(A[I], 24), AlphaB = Channel(B[I], 24);
    bool Differs = std::abs(AlphaA - AlphaB) > 0x40;
    if (!Differs && AlphaA > 0x80 && AlphaB > 0x80)
      for (int Shift : {0, 8, 16}) Differs = Differs || std::abs(Channel(A[I], Shift) - Channel(B[I], Shift)) > 0x40;
    Count += Differs ? 1 : 0;
  }
  return Count;
}

// Each used index shows the row's picture in its own cell (the list's image
// is the picture drawn alone: nothing of a neighbour in it, nothing cut
// off), drawn pixels and not a speck; an own drawing keeps off the cell's
// rim (the theme's icons are drawn to the cell's size and may fill it), and
// no two indexes of different commands look alike (they differ in at least
// a quarter of a row's worth of pixels: zooming in and out differ by the
// plus sign's upright alone).
inline void CheckPictureLists(bool UseTheme) {
  for (const TListSize& Entry : PictureListSizes())
    for (int32_t Scale : {1, 2}) {
      SCOPED_TRACE(std::string(Entry.Name) + " at scale " + std::to_string(Scale));
      const auto Images = ReadPictureList(Entry.List, Entry.Size, Scale, UseTheme);
      const int32_t Side = Entry.Size * Scale;
      ASSERT_EQ(int32_t(Images.size()), CommandPictureCount(Entry.List));
      const auto& Rows = CommandPictures(Entry.List);
      for (const TCommandPicture& Row : Rows) {
        SCOPED_TRACE(std::to_string(Row.Index) + " " + Row.Command);
        const std::vector<uint32_t>& Image = Images[size_t(Row.Index)];
        std::vector<uint32_t> Alone(size_t(Side) * size_t(Side));
        const bool FromTheme = DrawCommandPicture(Row, Entry.Size, Scale, UseTheme, 0x303030, Alone.data());
        EXPECT_EQ(Image, Alone) << "the list's image is the picture drawn alone";
        int32_t Drawn = 0, SolidRim = 0;
        for (int32_t Y = 0; Y < Side; ++Y)
          for (int32_t X = 0; X < Side; ++X) {
            const uint32_t Alpha = Image[size_t(Y * Side + X)] >> 24;
            Drawn += Alpha > 0x80 ? 1 : 0;
            const bool Rim = X == 0 || Y == 0 || X == Side - 1 || Y == Side - 1;
            SolidRim += Rim && Alpha > 0xC0 ? 1 : 0;
          }
        EXPECT_GE(Drawn, Side) << "a picture, not a speck";
        if (!FromTheme) {
          EXPECT_EQ(SolidRim, 0) << "the own drawing stays inside its cell";
        }
      }
      for (size_t A = 0; A < Rows.size(); ++A)
        for (size_t B = A + 1; B < Rows.size(); ++B) {
          if (std::string(Rows[A].Command) == Rows[B].Command) continue;
          EXPECT_GE(ClearlyDifferentPixels(Images[size_t(Rows[A].Index)], Images[size_t(Rows[B].Index)]), Side / 4)
              << Rows[A].Index << " " << Rows[A].Command << " and " << Rows[B].Index << " " << Rows[B].Command
              << " look alike";
        }
    }
}
