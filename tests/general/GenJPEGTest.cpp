/*
 * Tests reading JPEG files row by row into 32-bit colours, and that failures raise one fixed
 * message. A reader comes from CreateFromFile, and each ReadScanLine call then delivers the next
 * row, up to the image height. The sample image is red at its left edge and blue at its right, so
 * swapped colour channels would show.
 */
#include "general/GenJPEG.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>

#include "tests/general/ImageTestSupport.h"

using namespace ImageTestSupport;

namespace {

void ExpectReadError(const std::function<void()>& Action) {
  try {
    Action();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Error reading from JPEG file");
  }
}

// Within the tolerance of a quality-100 encoding.
void ExpectNear(TAlphaColor Pixel, int R, int G, int B) {
  // Red sits in the lowest byte, then green and blue, with alpha on top; the colours may stray by
  // 4, but alpha must be exactly 255.
  EXPECT_LE(std::abs(int(Pixel & 0xFF) - R), 4) << std::hex << Pixel;
  EXPECT_LE(std::abs(int((Pixel >> 8) & 0xFF) - G), 4) << std::hex << Pixel;
  EXPECT_LE(std::abs(int((Pixel >> 16) & 0xFF) - B), 4) << std::hex << Pixel;
  EXPECT_EQ(Pixel >> 24, 255u);
}

}  // namespace

TEST(GenJPEGTest, DecodesRowsToRGBWithOpaqueAlpha) {
  auto Reader = TGenericImageReader::CreateFromFile<TJPEGReader>(DataFile("halves.jpg"));
  ASSERT_TRUE(Reader->GetValid());
  ASSERT_EQ(Reader->GetWidth(), 8);
  ASSERT_EQ(Reader->GetHeight(), 8);
  TAlphaColor Row[8];
  for (int32_t Y = 0; Y < 8; ++Y) {
    Reader->ReadScanLine(Row);
    ExpectNear(Row[0], 255, 0, 0);
    ExpectNear(Row[7], 0, 0, 255);
  }
  // No ninth line.
  ExpectReadError([&] { Reader->ReadScanLine(Row); });
}

TEST(GenJPEGTest, DamagedFilesRaiseFromConstruction) {
  ExpectReadError([] { TGenericImageReader::CreateFromFile<TJPEGReader>(DataFile("damaged.jpg")); });
  // Plain text and an empty file fail in CreateFromFile already, so the caller gets no reader.
  TTempFile NotJpeg("plain text, no JPEG", ".jpg");
  ExpectReadError([&] { TGenericImageReader::CreateFromFile<TJPEGReader>(NotJpeg.Name()); });
  TTempFile Empty("", ".jpg");
  ExpectReadError([&] { TGenericImageReader::CreateFromFile<TJPEGReader>(Empty.Name()); });
}

TEST(GenJPEGTest, FileCutInsideTheImageDataStillGivesEveryRow) {
  // libjpeg ends cut data with an end-of-image marker of its own and fills
  // the rest of the image.
  std::ifstream In(DataFile("halves.jpg"), std::ios::binary);
  const std::string Whole((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // A file of fewer than 40 bytes would wrap the unsigned subtraction, and substr would then
  // return it whole.
  TTempFile Cut(Whole.substr(0, Whole.size() - 40), ".jpg");
  auto Reader = TGenericImageReader::CreateFromFile<TJPEGReader>(Cut.Name());
  TAlphaColor Row[8];
  // Passes as long as no row raises; the pixel values are not checked.
  for (int32_t Y = 0; Y < Reader->GetHeight(); ++Y) Reader->ReadScanLine(Row);
}
