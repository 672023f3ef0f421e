/*
 * Feeds image data for dialogs through SetBinaryProperty and checks what the reader builds. One
 * test judges two list images by the opacity and colour of their pixels; the other decodes each
 * JPEG, then damages a copy's byte count and expects the read to fail. The JPEG test needs
 * TJPEGImage registered beforehand, since the data names its class.
 */
#include <gtest/gtest.h>

#include <string>

#include "controls/AdvCtrls.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Jpeg.h"
#include "port/CommandPictures.h"
#include "port/FormLoadWarningsDefinition.h"
#include "port/FormStartupDialogsDefinition.h"
#include "port/OrvaneUtils.h"

namespace {

TEST(StartupDialogPictures, TheLoadWarningsStateImagesAreARedAndAnOrangeMark) {
  TAdvImageList List;
  SetBinaryProperty(&List, "Bitmap", CommandImageListStream(plLoadWarnings, 16, 1, false, 0, 4, 20));
  ASSERT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetWidth(), 16);
  EXPECT_EQ(List.GetAllocBy(), 20);
  // The most opaque pixel of an image (red in the low byte).
  const auto Strongest = [&List](int32_t Index) {
    // Starts fully transparent, so an image with nothing drawn yields 0 and fails the alpha checks
    // below. On equal alpha the first pixel in row order stays.
    uint32_t Best = 0;
    for (int32_t Y = 0; Y < 16; ++Y)
      for (int32_t X = 0; X < 16; ++X)
        if (const uint32_t P = List.GetImage(Index)->GetScanLine(Y)[X]; (P >> 24) > (Best >> 24)) Best = P;
    return Best;
  };
  const uint32_t Error = Strongest(0), Warning = Strongest(1);
  EXPECT_EQ(List.GetImage(0)->GetScanLine(0)[0] >> 24, 0u) << "a transparent corner";
  EXPECT_EQ(Error >> 24, 0xFFu);
  EXPECT_EQ(Warning >> 24, 0xFFu);
  EXPECT_GT(Error & 0xFF, (Error >> 8) & 0xFF) << "red";
  // Green is the second byte: more of it beside red turns the mark towards orange.
  EXPECT_GT((Warning >> 8) & 0xFF, (Error >> 8) & 0xFF) << "orange beside the red";
}

TEST(StartupDialogPictures, TheJpegPicturesLoadAtTheirSizesAndAWrongCountIsAReadError) {
  struct TCase {
    std::string Blob;
    int32_t Width, Height;
  };
  const TCase Cases[] = {{AboutPictureData(), 560, 280}, {WelcomePictureData(), 129, 375}};
  for (const TCase& Case : Cases) {
    TImage Image(nullptr);
    SetBinaryProperty(&Image, "Picture.Data", Case.Blob);
    ASSERT_NE(dynamic_cast<TJPEGImage*>(Image.GetPicture().GetGraphic()), nullptr);
    EXPECT_EQ(Image.GetPicture().GetWidth(), Case.Width);
    EXPECT_EQ(Image.GetPicture().GetHeight(), Case.Height);

    // The count after the class name claims one byte more than there is.
    std::string Short = Case.Blob;
    // One length byte plus ten name characters: offset 11, the count's low byte.
    const size_t At = 1 + std::string("TJPEGImage").size();
    Short[At] = static_cast<char>(static_cast<uint8_t>(Short[At]) + 1);
    // Carries when the low byte wraps: 0x01FF becomes 0x0200, not 0x0100.
    if (Short[At] == 0) Short[At + 1] = static_cast<char>(static_cast<uint8_t>(Short[At + 1]) + 1);
    TImage Other(nullptr);
    EXPECT_THROW(SetBinaryProperty(&Other, "Picture.Data", Short), EReadError);
  }
}

}  // namespace
