/*
 * Checks an image list from two sides: streams put together byte by byte, and bitmaps cut into
 * cells through the adding and replacing calls. Helper functions compute each pixel from its
 * position, so an expected value can be worked out from an image's number. A stream is a header, a
 * colour bitmap and, when flagged, a mask bitmap, joined into one memory stream and rewound before
 * the list reads it. Pixels are 32-bit words with alpha in the top byte and red in the lowest.
 */
#include "platform/vcl/ImgList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

namespace {

// A BMP file (32 or 24 bits, bottom-up) of the given pixels, built by hand.
std::vector<uint8_t> IlBmp(int32_t W, int32_t H, int Bits, uint32_t (*Pixel)(int32_t X, int32_t Y)) {
  std::vector<uint8_t> B;
  // Writes the low bytes of V, least significant first, as the BMP format stores its numbers.
  auto Put = [&](uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) B.push_back(uint8_t(V >> (8 * I)));
  };
  // BMP rows are padded to a multiple of four bytes. With W = 5 at 24 bits, (120 + 31) / 32 * 4
  // gives 16 bytes for 15 bytes of pixels.
  const uint32_t Row = uint32_t((W * Bits + 31) / 32 * 4);
  B.push_back('B');
  B.push_back('M');
  // The pixels start after 54 bytes: a 14-byte file header and a 40-byte info header.
  Put(54 + Row * uint32_t(H), 4);
  Put(0, 4);
  Put(54, 4);
  Put(40, 4);
  Put(uint32_t(W), 4);
  Put(uint32_t(H), 4);
  Put(1, 2);
  Put(uint32_t(Bits), 2);
  // Six zero fields complete the 40-byte info header; zero for the first of them means
  // uncompressed pixels.
  for (int I = 0; I < 6; ++I) Put(0, 4);
  // A positive height means bottom-up, so the last row is written first.
  for (int32_t Y = H - 1; Y >= 0; --Y) {
    const size_t Start = B.size();
    for (int32_t X = 0; X < W; ++X) {
      const uint32_t P = Pixel(X, Y);
      // The callback has red in the low byte while BMP stores blue, green, red, so the bytes go
      // out in swapped order.
      B.push_back(uint8_t(P >> 16));
      B.push_back(uint8_t(P >> 8));
      B.push_back(uint8_t(P));
      if (Bits == 32) B.push_back(uint8_t(P >> 24));
    }
    while (B.size() - Start < Row) B.push_back(0);
  }
  return B;
}

// Builds the 28-byte header that precedes the bitmaps. Bit 0 of Flags announces a mask bitmap
// after the colour one. Magic and Version have defaults the list accepts; the failure test passes
// other values to get a header refused.
std::vector<uint8_t> IlHeader(uint16_t Count, uint16_t Grow, uint16_t W, uint16_t H, uint16_t Flags,
                              uint16_t Magic = 0x4C49, uint16_t Version = 0x0101) {
  std::vector<uint8_t> B;
  auto Put = [&](uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) B.push_back(uint8_t(V >> (8 * I)));
  };
  Put(Magic, 2);
  Put(Version, 2);
  Put(Count, 2);
  Put(Count, 2);
  Put(Grow, 2);
  Put(W, 2);
  Put(H, 2);
  Put(0xFFFFFFFF, 4);
  Put(Flags, 2);
  for (int I = 0; I < 4; ++I) Put(0xFFFF, 2);
  return B;
}

// Joins the parts without separators, so the reader has to find where each one ends. Writing
// leaves the position at the end, hence the rewind before ReadData.
void IlRead(TCustomImageList& List, const std::vector<std::vector<uint8_t>>& Parts) {
  TMemoryStream S;
  for (const auto& P : Parts) S.WriteBuffer(P.data(), int64_t(P.size()));
  S.SetPosition(0);
  List.ReadData(S);
}

// Cell (column, row) of a 2 x 2 grid cell: image number = row * 4 + column;
// its colour encodes the number, the alpha bytes are zero (as in form files).
uint32_t IlColour(int32_t X, int32_t Y) { return uint32_t((Y / 2) * 4 + X / 2 + 1) * 0x010101u; }
// The mask: the top-left pixel of every cell transparent.
uint32_t IlMask(int32_t X, int32_t Y) { return X % 2 == 0 && Y % 2 == 0 ? 0xFFFFFFu : 0; }
// Alpha only: alpha 0x80 everywhere, red.
uint32_t IlAlpha(int32_t, int32_t) { return 0x800000FFu; }

}  // namespace

// An 8 x 10 bitmap holds 4 x 5 = 20 cells of 2 x 2, of which the header claims 17. Image 16 is
// therefore in column 0 of row 4, and IlColour gives it 4 * 4 + 0 + 1 = 17, or 0x11 in each colour
// byte.
TEST(ImgListTest, MaskedStreamOf17ImagesInAFourColumnGrid) {
  TImageList List(nullptr);
  int Changes = 0;
  struct TCounter {
    int* Count;
    void Changed(TObject*) { ++*Count; }
  } Counter{&Changes};
  TChangeLink Link;
  Link.OnChange = TNotifyEvent(&Counter, &TCounter::Changed);
  List.RegisterChanges(Link);
  IlRead(List, {IlHeader(17, 8, 2, 2, 1), IlBmp(8, 10, 32, IlColour), IlBmp(8, 10, 24, IlMask)});
  EXPECT_EQ(List.GetCount(), 17);
  EXPECT_EQ(List.GetWidth(), 2);
  EXPECT_EQ(List.GetAllocBy(), 8);
  // The exact capacity is left open; it just has to be a multiple of the growth step, 8.
  EXPECT_EQ(List.GetCapacity() % 8, 0);
  EXPECT_GE(Changes, 1);
  for (int32_t I = 0; I < 17; ++I) {
    TBitmap* Image = List.GetImage(I);
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->GetScanLine(0)[0], 0u) << I;  // masked
    // The mask decides; the zero alpha bytes of the colour bitmap do not.
    EXPECT_EQ(Image->GetScanLine(1)[1], 0xFF000000u | uint32_t(I + 1) * 0x010101u) << I;
  }
  // Drawing: the masked pixel keeps the background.
  TBitmap Target;
  Target.SetSize(4, 2);
  Target.GetCanvas().FillRect(Rect(0, 0, 4, 2), clWhite);
  // Image 16 lands on target columns 2 and 3. Its masked top-left pixel falls on column 2 of row
  // 0, its opaque bottom-right one on column 3 of row 1.
  List.Draw(Target.GetCanvas(), 2, 0, 16);
  EXPECT_EQ(Target.GetScanLine(0)[2], 0xFFFFFFFFu);
  EXPECT_EQ(Target.GetScanLine(1)[3], 0xFF111111u);
  // Image 4 has colour value 5. Drawn disabled, it must come out lighter than that yet clearly
  // darker than the white background; the exact shade is not fixed.
  List.Draw(Target.GetCanvas(), 0, 0, 4, false);
  const uint32_t Disabled = Target.GetScanLine(1)[1] & 0xFF;
  EXPECT_GT(Disabled, 5u);
  EXPECT_LT(Disabled, 0xF0u);
  List.Draw(Target.GetCanvas(), 0, 0, 17);  // outside: nothing
  List.UnRegisterChanges(Link);
  // Clearing a filled list is a change, so an unchanged counter shows that the link was really
  // taken off.
  const int Before = Changes;
  List.Clear();
  EXPECT_EQ(Changes, Before);
}

// Flags 0 means no mask follows, so transparency comes from the alpha bytes. The 6 x 2 bitmap
// gives three cells. The expected 0x800000FF keeps full red beside half alpha, which shows the
// colour is not multiplied by alpha, before or after the round trip.
TEST(ImgListTest, StreamWithoutMaskHonoursAlphaAndSurvivesAWrite) {
  TImageList List(nullptr);
  IlRead(List, {IlHeader(3, 4, 2, 2, 0), IlBmp(6, 2, 32, IlAlpha)});
  ASSERT_EQ(List.GetCount(), 3);
  EXPECT_EQ(List.GetImage(2)->GetScanLine(1)[1], 0x800000FFu);
  TMemoryStream Saved;
  List.WriteData(Saved);
  Saved.SetPosition(0);
  TImageList Copy(nullptr);
  Copy.ReadData(Saved);
  ASSERT_EQ(Copy.GetCount(), 3);
  EXPECT_EQ(Copy.GetImage(2)->GetScanLine(1)[1], 0x800000FFu);
}

namespace {
// Two 4 x 4 cells side by side: red, then blue (opaque 32-bit).
uint32_t IlRedBlue(int32_t X, int32_t) { return X < 4 ? 0xFF0000FFu : 0xFFFF0000u; }
}  // namespace

// The header gives the size in points, 2 x 2, while the bitmap's cells are 4 x 4 pixels at scale
// 2. The scale has to be set before reading, since it decides how the 8 x 4 bitmap is cut: two
// cells here, not eight.
TEST(ImgListTest, AtDisplayScaleTwoTheStreamsCellsAreTwiceTheImageSize) {
  TImageList List(nullptr);
  List.SetScale(2);
  IlRead(List, {IlHeader(2, 4, 2, 2, 0), IlBmp(8, 4, 32, IlRedBlue)});
  ASSERT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetWidth(), 2);  // points
  TBitmap* Blue = List.GetImage(1);
  EXPECT_EQ(Blue->GetWidth(), 4);  // pixels
  EXPECT_EQ(Blue->GetScaleFactor(), 2);
  EXPECT_EQ(Blue->GetScanLine(3)[3], 0xFFFF0000u);
  EXPECT_EQ(List.GetImage(0)->GetScanLine(0)[0], 0xFF0000FFu);
  // Drawn as 2 x 2 points: 4 x 4 pixels on a scale-2 canvas.
  TBitmap Target;
  Target.SetSize(8, 8);
  Target.SetScaleFactor(2);
  Target.GetCanvas().FillRect(Rect(0, 0, 4, 4), clWhite);
  // Position (1, 1) is in points too, so the image covers pixels 2 to 5 in both directions.
  List.Draw(Target.GetCanvas(), 1, 1, 1);
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 8; ++X) {
      const bool Inside = X >= 2 && X < 6 && Y >= 2 && Y < 6;
      EXPECT_EQ(Target.GetScanLine(Y)[X], Inside ? 0xFFFF0000u : 0xFFFFFFFFu) << X << "," << Y;
    }
  // Written and read back at the same scale.
  TMemoryStream Saved;
  List.WriteData(Saved);
  Saved.SetPosition(0);
  TImageList Copy(nullptr);
  Copy.SetScale(2);
  Copy.ReadData(Saved);
  ASSERT_EQ(Copy.GetCount(), 2);
  EXPECT_EQ(Copy.GetImage(1)->GetWidth(), 4);
  EXPECT_EQ(Copy.GetImage(1)->GetScanLine(3)[3], 0xFFFF0000u);
}

// Each bad stream is read into a list that already holds two images, so a reader that changed the
// list before it had checked the whole stream would show up in the count.
TEST(ImgListTest, BadStreamsFailAndKeepTheList) {
  const auto Colour = IlBmp(8, 10, 32, IlColour);
  std::vector<uint8_t> BrokenBmp = Colour;
  BrokenBmp[0] = 'X';
  const auto Header = IlHeader(1, 4, 2, 2, 0);
  // The first case ends the header before its last four words, and the last one cuts the bitmap
  // inside its own 54 header bytes. The others are complete in length but contradict themselves or
  // carry a wrong value.
  const std::vector<std::vector<std::vector<uint8_t>>> Bad = {
      {std::vector<uint8_t>(Header.begin(), Header.begin() + 20)},
      {IlHeader(1, 4, 2, 2, 0, 0x4C4A), Colour},
      {IlHeader(1, 4, 2, 2, 0, 0x4C49, 0x0100), Colour},
      {IlHeader(21, 4, 2, 2, 0), Colour},  // 20 cells
      {IlHeader(1, 4, 2, 2, 0), BrokenBmp},
      {IlHeader(1, 4, 2, 2, 1), Colour},  // the mask is missing
      {IlHeader(1, 4, 2, 2, 0), std::vector<uint8_t>(Colour.begin(), Colour.begin() + 40)},
  };
  for (size_t I = 0; I < Bad.size(); ++I) {
    TImageList List(nullptr);
    IlRead(List, {IlHeader(2, 4, 2, 2, 0), Colour});
    try {
      IlRead(List, Bad[I]);
      // Reached when no exception came. It records the failure and lets the remaining cases run.
      ADD_FAILURE() << I;
    } catch (const EReadError& E) {
      EXPECT_STREQ(E.what(), "Failed to read ImageList data from stream") << I;
    }
    EXPECT_EQ(List.GetCount(), 2) << I;
    EXPECT_EQ(List.GetWidth(), 2) << I;
  }
}

// A strip is cut into cells of the list's size, and the call returns the index of the first new
// image: 0 for the first strip, then 2 because two images are already there.
TEST(ImgListTest, AddCutsAStripAndAddMaskedClearsTheColour) {
  TImageList List(nullptr);
  List.SetSize(2, 1);
  TBitmap Strip;
  Strip.SetSize(5, 1);  // two whole cells; the fifth pixel is no image
  for (int32_t X = 0; X < 5; ++X) Strip.GetScanLine(0)[X] = X == 1 ? 0xFF00FF00u : 0xFF0000FFu;
  EXPECT_EQ(List.AddMasked(Strip, clLime), 0);
  EXPECT_EQ(List.GetCount(), 2);
  // A pixel of the mask colour becomes 0 altogether, colour bytes included, not just transparent.
  EXPECT_EQ(List.GetImage(0)->GetScanLine(0)[1], 0u);
  EXPECT_EQ(List.GetImage(1)->GetScanLine(0)[1], 0xFF0000FFu);
  EXPECT_EQ(List.Add(Strip, nullptr), 2);
  EXPECT_EQ(List.GetImage(2)->GetScanLine(0)[1], 0xFF00FF00u);
  // Images of the old size cannot stay in a list of another size, so changing it empties the list.
  List.SetSize(3, 3);
  EXPECT_EQ(List.GetCount(), 0);
}

TEST(ImgListTest, AnOverlayIsDrawnOverTheImage) {
  TImageList List(nullptr);
  List.SetSize(2, 2);
  TBitmap Strip;
  Strip.SetSize(4, 2);
  // Image 0 red all over; image 1 blue in its top-left pixel only, lime
  // (transparent) elsewhere.
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 4; ++X)
      Strip.GetScanLine(Y)[X] = X < 2 ? 0xFF0000FFu : (X == 2 && Y == 0 ? 0xFFFF0000u : 0xFF00FF00u);
  ASSERT_EQ(List.AddMasked(Strip, clLime), 0);
  EXPECT_EQ(List.GetOverlayImage(0), -1);
  // The arguments are the image index, then the overlay number it is stored under.
  EXPECT_TRUE(List.Overlay(1, 0));
  EXPECT_FALSE(List.Overlay(1, TCustomImageList::OverlayCount)) << "overlay numbers run from 0 to 14";
  EXPECT_EQ(List.GetOverlayImage(0), 1);
  for (const int32_t Overlay : {-1, 0, 3}) {
    SCOPED_TRACE(Overlay);
    TBitmap Target;
    Target.SetSize(2, 2);
    Target.GetCanvas().GetBrush().SetColor(clWhite);
    Target.GetCanvas().FillRect(Rect(0, 0, 2, 2));
    List.DrawOverlay(Target.GetCanvas(), 0, 0, 0, Overlay);
    // Only overlay 0 is set: -1 and 3 draw the image alone.
    EXPECT_EQ(Target.GetScanLine(0)[0] & 0xFFFFFFu, Overlay == 0 ? 0xFF0000u : 0x0000FFu);
    // Image 1 is transparent at this pixel, so the red of image 0 shows whichever overlay is asked
    // for.
    EXPECT_EQ(Target.GetScanLine(1)[1] & 0xFFFFFFu, 0x0000FFu);
  }
}

TEST(ImgListTest, ReplaceSwapsOneImageInPlace) {
  TImageList List(nullptr);
  List.SetSize(2, 1);
  TBitmap Strip;
  Strip.SetSize(4, 1);
  for (int32_t X = 0; X < 4; ++X) Strip.GetScanLine(0)[X] = 0xFF0000FFu;
  ASSERT_EQ(List.Add(Strip, nullptr), 0);
  TBitmap Cell, Mask;
  Cell.SetSize(2, 1);
  Cell.GetScanLine(0)[0] = Cell.GetScanLine(0)[1] = 0xFFFF0000u;
  Mask.SetSize(2, 1);
  Mask.GetScanLine(0)[0] = 0xFFFFFFFFu;  // white: transparent
  Mask.GetScanLine(0)[1] = 0xFF000000u;
  // Replacing applies the mask as adding does: the white mask pixel clears the cell's left pixel
  // to 0, the black one keeps the right pixel blue.
  EXPECT_TRUE(List.Replace(1, Cell, &Mask));
  EXPECT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetImage(1)->GetScanLine(0)[0], 0u);
  EXPECT_EQ(List.GetImage(1)->GetScanLine(0)[1], 0xFFFF0000u);
  EXPECT_EQ(List.GetImage(0)->GetScanLine(0)[1], 0xFF0000FFu);
  EXPECT_FALSE(List.Replace(2, Cell, nullptr)) << "no image 2";
  TBitmap Small;
  Small.SetSize(1, 1);
  EXPECT_FALSE(List.Replace(0, Small, nullptr)) << "no whole cell";
  // The refused replacement must leave the old image as it was.
  EXPECT_EQ(List.GetImage(0)->GetScanLine(0)[0], 0xFF0000FFu);
}
