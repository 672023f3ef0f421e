/*
 * Checks a JPEG image object with small files encoded on the spot by a test helper. The bytes
 * reach the image in two forms: bare for LoadFromStream, or after a 32-bit count for ReadData, the
 * form a picture stores. The tests then follow the image through decoding, drawing, sharing
 * between objects, copying to a bitmap and loading by class name. JPEG is lossy, so colours are
 * compared for nearness, while saved files must match byte for byte.
 */
#include "platform/vcl/Jpeg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "tests/support/platform/vcl/JpegTestSupport.h"

namespace {

// Alpha is the top byte and red the lowest, so 0xFF0000FF is opaque red.
constexpr uint32_t JpegRed = 0xFF0000FFu, JpegBlue = 0xFFFF0000u;

// Left half red, right half blue.
std::vector<uint8_t> JpegHalves(int32_t W, int32_t H) {
  // With W = 16, columns 0 to 7 are red and 8 to 15 blue.
  return EncodeTestJpeg(W, H, false, [W](int32_t X, int32_t) { return X < W / 2 ? JpegRed : JpegBlue; });
}

std::vector<uint8_t> JpegGray(int32_t W, int32_t H) {
  return EncodeTestJpeg(W, H, true, [](int32_t, int32_t) { return 0xFF808080u; });
}

TMemoryStream JpegStream(const std::vector<uint8_t>& Bytes) {
  TMemoryStream S;
  // An empty vector may have a null data pointer, so nothing is written for it.
  if (!Bytes.empty()) S.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  S.SetPosition(0);
  return S;
}

// A picture's data of a JPEG image: count, then the bytes.
TMemoryStream JpegCounted(const std::vector<uint8_t>& Bytes, uint32_t Count) {
  // Count is separate from the number of bytes so that a test can announce more data than the
  // stream holds.
  TMemoryStream S;
  S.WriteValue(Count);
  if (!Bytes.empty()) S.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  S.SetPosition(0);
  return S;
}

// Stands in for a real canvas and records what it is asked to draw. It copies the image's size
// rather than keeping a reference, so a recorded call stays valid after the image is gone.
class TJpegRecordingCanvas : public TCanvas {
public:
  struct TCall {
    TRect Dest, Source;
    int32_t Width, Height;
  };
  std::vector<TCall> Calls;
  void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) override {
    Calls.push_back({Dest, Source, Image.Width, Image.Height});
  }
};

struct TJpegChanges : TObject {
  int Count = 0;
  void Changed(TObject*) { ++Count; }
};

}  // namespace

TEST(JpegTest, ReadsColourAndGrayscaleFilesAtEitherDisplayScale) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    float Scale;
    int32_t Width, Height;
    bool Grayscale;
  };
  // Sizes are pixels divided by the display scale, with halves rounded to the even number: 5 x 7
  // at scale 2 is 2.5 x 3.5, which becomes 2 x 4.
  const TCase Cases[] = {
      {"colour at 1", JpegHalves(16, 8), 1.0f, 16, 8, false},
      {"colour at 2", JpegHalves(16, 8), 2.0f, 8, 4, false},
      {"grayscale", JpegGray(8, 8), 1.0f, 8, 8, true},
      {"640 x 480 at 2", JpegGray(640, 480), 2.0f, 320, 240, true},
      {"odd size at 2 rounds to even", JpegGray(5, 7), 2.0f, 2, 4, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TJPEGImage Image;
    Image.SetDisplayScale(C.Scale);
    TJpegChanges Changes;
    // Attached after the scale is set, so the single change expected below comes from loading
    // alone.
    Image.OnChange = TNotifyEvent(&Changes, &TJpegChanges::Changed);
    TMemoryStream S = JpegStream(C.Bytes);
    Image.LoadFromStream(S);
    // The load has to consume the stream to its end.
    EXPECT_EQ(S.GetPosition(), S.GetSize());
    EXPECT_EQ(Image.GetWidth(), C.Width);
    EXPECT_EQ(Image.GetHeight(), C.Height);
    EXPECT_FALSE(Image.GetEmpty());
    EXPECT_EQ(Image.GetGrayscale(), C.Grayscale);
    EXPECT_EQ(Changes.Count, 1);
    // Saving writes the bytes exactly as read.
    TMemoryStream Saved;
    Image.SaveToStream(Saved);
    EXPECT_EQ(Saved.GetBytes(), C.Bytes);
  }
}

TEST(JpegTest, DecodedPixelsDrawScaledIntoTheRectangle) {
  TJPEGImage Image;
  TMemoryStream S = JpegStream(JpegHalves(16, 8));
  Image.LoadFromStream(S);
  const TBitmapImage* Decoded = Image.GetJPEGData().Image.get();
  ASSERT_NE(Decoded, nullptr);
  // Pixels are stored row by row from the top, 16 to a row, so index 15 ends the first row and 7 *
  // 16 + 2 is column 2 of the last.
  EXPECT_TRUE(TestJpegColourNear(Decoded->Pixels[0], JpegRed));
  EXPECT_TRUE(TestJpegColourNear(Decoded->Pixels[15], JpegBlue));
  EXPECT_TRUE(TestJpegColourNear(Decoded->Pixels[7 * 16 + 2], JpegRed));
  TJpegRecordingCanvas Canvas;
  // The target is 32 x 16, twice the image. The image passes the rectangle on unchanged with its
  // full 16 x 8 source, leaving the scaling to the canvas.
  Image.Draw(Canvas, Rect(10, 20, 42, 36));
  ASSERT_EQ(Canvas.Calls.size(), 1u);
  EXPECT_EQ(Canvas.Calls[0].Dest, Rect(10, 20, 42, 36));
  EXPECT_EQ(Canvas.Calls[0].Source, Rect(0, 0, 16, 8));
  // Nothing is drawn without a decoded image.
  TJPEGImage Empty;
  Empty.Draw(Canvas, Rect(0, 0, 5, 5));
  EXPECT_EQ(Canvas.Calls.size(), 1u);
}

TEST(JpegTest, DataCarriesACountAndKeepsUndecodableBytes) {
  const std::vector<uint8_t> Jpeg = JpegHalves(16, 8);
  {
    SCOPED_TRACE("a JPEG");
    TJPEGImage Image;
    TMemoryStream In = JpegCounted(Jpeg, uint32_t(Jpeg.size()));
    Image.ReadData(In);
    EXPECT_EQ(Image.GetWidth(), 16);
    TMemoryStream Out;
    Image.WriteData(Out);
    // The input still includes its four count bytes, so the comparison covers the count as well as
    // the data.
    EXPECT_EQ(Out.GetBytes(), In.GetBytes());
  }
  {
    SCOPED_TRACE("count 0");
    TJPEGImage Image;
    TMemoryStream In = JpegCounted({}, 0);
    Image.ReadData(In);
    EXPECT_TRUE(Image.GetEmpty());
    EXPECT_EQ(Image.GetWidth(), 0);
    TMemoryStream Out;
    Image.WriteData(Out);
    // Empty data is written as a count of 0: four zero bytes and nothing after them.
    EXPECT_EQ(Out.GetBytes(), std::vector<uint8_t>(4, 0));
  }
  {
    SCOPED_TRACE("bytes that are no JPEG, and a truncated JPEG header");
    for (const std::vector<uint8_t>& Bytes :
         {std::vector<uint8_t>{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}, std::vector<uint8_t>(Jpeg.begin(), Jpeg.begin() + 20)}) {
      TJPEGImage Image;
      TMemoryStream In = JpegCounted(Bytes, uint32_t(Bytes.size()));
      // Complete data that cannot be decoded is no read error. The image counts as empty and has
      // no size, but the bytes are kept and saved again unchanged.
      EXPECT_NO_THROW(Image.ReadData(In));
      EXPECT_TRUE(Image.GetEmpty());
      EXPECT_EQ(Image.GetHeight(), 0);
      TMemoryStream Saved;
      Image.SaveToStream(Saved);
      EXPECT_EQ(Saved.GetBytes(), Bytes);
    }
  }
}

TEST(JpegTest, AShortStreamRaisesAndLeavesNewEmptyData) {
  const std::vector<uint8_t> Jpeg = JpegHalves(16, 8);
  TJPEGImage Image;
  TMemoryStream Good = JpegStream(Jpeg);
  Image.LoadFromStream(Good);
  TJPEGImage Sharer;
  // Shares the data object before the failing reads. They must give Image a new object instead of
  // emptying the shared one.
  Sharer.Assign(&Image);
  // The count announces more than the stream holds (also absurdly more).
  for (const uint32_t Count : {uint32_t(Jpeg.size() + 1), 0xFFFFFFFFu}) {
    TMemoryStream Short = JpegCounted(Jpeg, Count);
    // The exception must be EReadError for the huge count as well, so a failed attempt to allocate
    // 4 GB would not pass.
    EXPECT_THROW(Image.ReadData(Short), EReadError);
    EXPECT_TRUE(Image.GetEmpty());
    EXPECT_EQ(Image.GetJPEGData().Data, nullptr);
  }
  // The data it shared before is untouched.
  EXPECT_EQ(Sharer.GetWidth(), 16);
  // A count that is cut off itself: the image keeps what it had.
  TMemoryStream Stub;
  // Two bytes where the count needs four: the read fails before there is anything to replace, so
  // this time the old data stays.
  Stub.WriteValue(uint16_t(3));
  Stub.SetPosition(0);
  EXPECT_THROW(Sharer.ReadData(Stub), EReadError);
  EXPECT_EQ(Sharer.GetWidth(), 16);
}

TEST(JpegTest, AssignSharesDataAndComparesAsTheClassLibraryDoes) {
  const std::vector<uint8_t> Jpeg = JpegHalves(16, 8);
  TJPEGImage A;
  TMemoryStream S = JpegStream(Jpeg);
  A.LoadFromStream(S);
  A.SetDisplayScale(2.0f);
  TJPEGImage B;
  B.Assign(&A);
  // Comparing addresses shows that both images refer to one data object, not to equal copies.
  EXPECT_EQ(&B.GetJPEGData(), &A.GetJPEGData());
  EXPECT_EQ(B.GetDisplayScale(), 2.0f);
  EXPECT_EQ(B.GetWidth(), 8);
  EXPECT_TRUE(A.Equals(&B));

  // Separate reads of the same bytes compare by their bytes.
  TJPEGImage C;
  TMemoryStream S2 = JpegStream(Jpeg);
  C.LoadFromStream(S2);
  // A is at scale 2 and C at the default, yet they are equal: the comparison ignores the display
  // scale.
  EXPECT_TRUE(A.Equals(&C));
  TJPEGImage D;
  TMemoryStream S3 = JpegStream(JpegGray(8, 8));
  D.LoadFromStream(S3);
  EXPECT_FALSE(A.Equals(&D));

  // Without bytes: equal exactly when they share one data object.
  TJPEGImage E, F;
  // Two empty images with a data object each are not equal, though neither has bytes to tell them
  // apart.
  EXPECT_FALSE(E.Equals(&F));
  F.Assign(&E);
  EXPECT_TRUE(E.Equals(&F));
  EXPECT_TRUE(F.Equals(&E));
  EXPECT_FALSE(A.Equals(&E));

  TBitmap Bitmap;
  EXPECT_FALSE(A.Equals(&Bitmap));
  EXPECT_FALSE(A.Equals(nullptr));

  // From a bitmap: new empty data, nothing encoded.
  Bitmap.SetSize(4, 4);
  // B lets go of the shared object and takes a new one, so A keeps its image and its width of 8.
  B.Assign(&Bitmap);
  EXPECT_TRUE(B.GetEmpty());
  EXPECT_NE(&B.GetJPEGData(), &A.GetJPEGData());
  EXPECT_EQ(A.GetWidth(), 8);
  TIcon Icon;
  // An icon is a graphic too, but there is no conversion from it.
  EXPECT_THROW(B.Assign(&Icon), EConvertError);
}

TEST(JpegTest, AssignToABitmapDrawsTheWholeImage) {
  for (const float Scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(Scale);
    TJPEGImage Image;
    TMemoryStream S = JpegStream(JpegHalves(16, 8));
    Image.LoadFromStream(S);
    Image.SetDisplayScale(Scale);
    TBitmap Bitmap;
    // Starts with another size to show that Assign replaces it. At scale 2 the image is 8 x 4
    // points, yet the bitmap gets the full 16 x 8 decoded pixels and a scale factor of 2, so no
    // detail is lost.
    Bitmap.SetSize(3, 3);
    Bitmap.Assign(&Image);
    // The bitmap's pixels are the decoded ones, its points the image's size.
    EXPECT_EQ(Bitmap.GetScaleFactor(), double(Scale));
    ASSERT_EQ(Bitmap.GetWidth(), 16);
    ASSERT_EQ(Bitmap.GetHeight(), 8);
    EXPECT_TRUE(TestJpegColourNear(Bitmap.GetScanLine(0)[0], JpegRed, 16));
    EXPECT_TRUE(TestJpegColourNear(Bitmap.GetScanLine(7)[2], JpegRed, 16));
    EXPECT_TRUE(TestJpegColourNear(Bitmap.GetScanLine(4)[15], JpegBlue, 16));
  }
  // An empty image gives an empty bitmap.
  TJPEGImage Empty;
  TBitmap Bitmap;
  Bitmap.SetSize(3, 3);
  Bitmap.Assign(&Empty);
  EXPECT_TRUE(Bitmap.GetEmpty());
}

TEST(JpegTest, TheSizeCannotChange) {
  TJPEGImage Image;
  // Caught by hand rather than with EXPECT_THROW because the message is checked too.
  try {
    Image.SetWidth(5);
    ADD_FAILURE();
  } catch (const EInvalidGraphicOperation& E) {
    EXPECT_EQ(E.GetMessage(), "Cannot change the size of a JPEG image");
  }
  EXPECT_THROW(Image.SetHeight(5), EInvalidGraphicOperation);
}

TEST(JpegTest, APictureReadsTheJpegClassNameOnceRegistered) {
  const std::vector<uint8_t> Jpeg = JpegHalves(16, 8);
  TMemoryStream Data;
  // A picture's data starts with the class name as a length byte and its characters, here 10 for
  // \"TJPEGImage\", followed by the counted bytes of the image.
  Data.WriteValue(uint8_t(10));
  Data.WriteBuffer("TJPEGImage", 10);
  Data.WriteValue(uint32_t(Jpeg.size()));
  Data.WriteBuffer(Jpeg.data(), int64_t(Jpeg.size()));
  TPicture Picture;
  Data.SetPosition(0);
  Picture.ReadData(Data);
  // Not registered: the class library itself does not know the JPEG image.
  EXPECT_EQ(Picture.GetGraphic(), nullptr);
  // Registration lets the picture find the class by name. It is ended right after the read, before
  // the ASSERT, which would leave the test early on failure and keep the class registered for
  // later tests.
  StartJPEGImage();
  Data.SetPosition(0);
  Picture.ReadData(Data);
  EndJPEGImage();
  ASSERT_NE(dynamic_cast<TJPEGImage*>(Picture.GetGraphic()), nullptr);
  EXPECT_EQ(Picture.GetWidth(), 16);
  // The picture writes it back as it read it.
  TMemoryStream Out;
  Picture.WriteData(Out);
  EXPECT_EQ(Out.GetBytes(), Data.GetBytes());
  // The name is unknown again after EndJPEGImage, but the image already created goes on working in
  // the picture.
  EXPECT_EQ(TPicture::CreateGraphic("TJPEGImage"), nullptr);
  // A new read of the picture's image is the picture's change too.
  TJpegChanges Changes;
  Picture.OnChange = TNotifyEvent(&Changes, &TJpegChanges::Changed);
  TMemoryStream Gray = JpegStream(JpegGray(8, 8));
  // Loads into the graphic directly, behind the picture's back; the picture still has to report
  // the change to its own handler, exactly once.
  Picture.GetGraphic()->LoadFromStream(Gray);
  EXPECT_EQ(Changes.Count, 1);
  EXPECT_EQ(Picture.GetWidth(), 8);
}
