/*
 * Checks the script class Image from three sides: the routines generated code calls on an image
 * object, the importers for BMP, PNG and JPEG files, and the class that holds the image of a
 * parameter. Objects and classes share pixel data by counted reference, and a write or resize
 * through one holder must leave the others as they were. The importer tests build damaged or
 * oversized files in memory, write them to temporary files and expect a particular error. The last
 * tests carry an image through a parameter list and through a link context into a newly
 * constructed object.
 */
#include "compiler/CompImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "animation/AnimGeneral.h"
#include "compiler/CompParametersValues.h"
#include "general/HugeBase.h"
#include "tests/general/ImageTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

using namespace ImageTestSupport;

namespace {

// An object of class Image as generated code holds it, with its own counted
// reference to the image.
struct TObjectHolder {
  TImageObject Object{nullptr};
  TObjectHolder() {
    TSystemImageRef Empty = TSystemImage::Create();
    // Object.Image is a plain pointer, so it needs a count of its own: the one held by Empty ends
    // with this constructor. Destroy gives the extra count back.
    Empty->AddRef();
    Object.Image = Empty.get();
  }
  ~TObjectHolder() { TImageRoutines::Destroy(&Object); }
  TImageObject* operator->() { return &Object; }
  TImageObject* get() { return &Object; }
};

TFloatColor PixelOf(TImageObject* Object, int32_t X, int32_t Y) {
  TFloatColor Color;
  TImageRoutines::GetPixel(Object, X, Y, &Color);
  return Color;
}

TFloatColor ColorOf(TImageObject* Object, double Re, double Im) {
  const double Z[2] = {Re, Im};
  TFloatColor Color;
  TImageRoutines::GetColorDouble(Object, Z, &Color);
  return Color;
}

void ExpectColor(const TFloatColor& C, float R, float G, float B, float A) {
  // Exact comparison is intended: expected values are either whole numbers or written as the same
  // byte / 255 quotient that getPixel returns.
  EXPECT_EQ(C.Red, R);
  EXPECT_EQ(C.Green, G);
  EXPECT_EQ(C.Blue, B);
  EXPECT_EQ(C.Alpha, A);
}

void Resize(TImageObject* Object, int32_t W, int32_t H) { TImageRoutines::Resize(Object, W, H); }
void SetPixel(TImageObject* Object, int32_t X, int32_t Y, TFloatColor C) { TImageRoutines::SetPixel(Object, X, Y, &C); }

std::string LoadError(const std::string& FileName) {
  try {
    CreateImageParamReference(FileName);
  } catch (const Exception& E) {
    return E.GetMessage();
  }
  // An empty result means the file loaded, so a case that should have failed shows up as a
  // mismatch with its message.
  return "";
}

}  // namespace

TEST(CompImagesTest, ImageFollowsObjectWithItsMethodsInOrder) {
  TSystemImageClass* Image = GlobalImageClass();
  ASSERT_GE(GetSystemClassCount(), 2);
  EXPECT_EQ(GetSystemClass(0), SystemObjectClass());
  EXPECT_EQ(GetSystemClass(1), Image);
  EXPECT_EQ(Image->GetParent(), SystemObjectClass());
  const char* Names[] = {"~Image", "assign", "getColor", "getEmpty", "getHeight",
                         "getPixel", "getWidth", "resize", "setPixel", "Image"};
  TFunctionList* Functions = Image->GetFunctions();
  // The first two entries are inherited from the parent class, so Image's own methods start at
  // index 2. That makes getColor 2 + 2 = 4 and resize 2 + 7 = 9 below.
  ASSERT_EQ(Functions->GetCount(), 2 + 10);
  for (int32_t I = 0; I < 10; ++I) EXPECT_EQ(Functions->GetItems().GetFunction(I + 2)->GetName(), Names[I]);
  EXPECT_EQ(Functions->GetUserConstructor(), Functions->Find("Image"));
  // getColor has one routine per precision, the others one for all.
  const auto& GetColor = Image->GetNativeMethod(4);
  EXPECT_NE(GetColor[0], GetColor[1]);
  EXPECT_NE(GetColor[1], GetColor[2]);
  const auto& Resize = Image->GetNativeMethod(9);
  EXPECT_TRUE(Resize[0] == Resize[1] && Resize[1] == Resize[2]);
  // One hidden pointer field.
  ASSERT_EQ(Image->GetVariables()->GetCount(), 1);
  EXPECT_EQ(Image->GetVariables()->GetVariable(0)->GetStorageType(), tyPointer);

  // The class of a parameter inherits everything and has its own constructor.
  TSystemImageClass Own(Image);
  EXPECT_NE(Own.GetFunctions()->Find("getPixel"), nullptr);
  EXPECT_NE(Own.GetFunctions()->GetUserConstructor(), nullptr);
  // Each parameter class needs a constructor of its own because it has to hand out that
  // parameter's image, not the one of the global class.
  EXPECT_NE(Own.GetFunctions()->GetUserConstructor(), Functions->GetUserConstructor());
  EXPECT_EQ(Own.GetNativeMethod(2)[0], reinterpret_cast<TNativeRoutine>(&TImageRoutines::Construct));
  EXPECT_EQ(Own.GetVariables()->GetParent(), Image->GetVariables());
}

TEST(CompImagesTest, NewObjectIsEmpty) {
  TObjectHolder Object;
  EXPECT_TRUE(TImageRoutines::GetEmpty(Object.get()));
  EXPECT_EQ(TImageRoutines::GetWidth(Object.get()), 0);
  EXPECT_EQ(TImageRoutines::GetHeight(Object.get()), 0);
  ExpectColor(PixelOf(Object.get(), 0, 0), 0, 0, 0, 0);
}

TEST(CompImagesTest, ResizeSetPixelGetPixel) {
  TObjectHolder Object;
  Resize(Object.get(), 3, 2);
  SetPixel(Object.get(), 2, 1, {1, 0, 0, 1});
  ExpectColor(PixelOf(Object.get(), 2, 1), 1, 0, 0, 1);
  // setPixel clamps and rounds x 255; getPixel gives byte / 255.
  SetPixel(Object.get(), 0, 0, {2, -1, 0.5f, 0.2f});
  // 2 clamps to 1 and -1 to 0; 0.5 * 255 = 127.5 rounds up to 128, and 0.2 * 255 gives 51.
  ExpectColor(PixelOf(Object.get(), 0, 0), 1, 0, 128 / 255.0f, 51 / 255.0f);
  // Outside: transparent black, and setPixel does nothing.
  for (auto [X, Y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) {
    SetPixel(Object.get(), X, Y, {1, 1, 1, 1});
    ExpectColor(PixelOf(Object.get(), X, Y), 0, 0, 0, 0);
  }
  // Resizing to the present size must not clear the pixels.
  Resize(Object.get(), 3, 2);
  ExpectColor(PixelOf(Object.get(), 2, 1), 1, 0, 0, 1);
  // 3 x 2 and 2 x 3 both hold six pixels, so a check of the pixel count alone would wrongly keep
  // the old contents. Any real change of size clears the image, even where old and new areas
  // overlap.
  Resize(Object.get(), 2, 3);
  ExpectColor(PixelOf(Object.get(), 1, 1), 0, 0, 0, 0);
  ExpectColor(PixelOf(Object.get(), 0, 0), 0, 0, 0, 0);
  // A negative side becomes 0 while the other is kept. One zero side is enough for the image to
  // count as empty.
  Resize(Object.get(), -5, 4);
  EXPECT_EQ(TImageRoutines::GetWidth(Object.get()), 0);
  EXPECT_EQ(TImageRoutines::GetHeight(Object.get()), 4);
  EXPECT_TRUE(TImageRoutines::GetEmpty(Object.get()));
}

TEST(CompImagesTest, ResizeThatCannotBeAllocatedRaisesAndKeepsTheImage) {
  TObjectHolder Object;
  Resize(Object.get(), 2, 2);
  SetPixel(Object.get(), 1, 1, {0, 1, 0, 1});
  // 2^31 - 1 squared words: more than 32 bits can count.
  EXPECT_THROW(Resize(Object.get(), INT32_MAX, INT32_MAX), EOutOfMemory);
  // In 32 bits the first product would wrap to 1 and pass for a tiny image, so the size must be
  // computed in a wider type. Here one side is 2^18, for about 2^49 pixels.
  EXPECT_THROW(Resize(Object.get(), INT32_MAX, 65536 * 4), EOutOfMemory);
  // A failed resize must leave the former size and pixels in place, so nothing may be given up
  // before the new memory is there.
  EXPECT_EQ(TImageRoutines::GetWidth(Object.get()), 2);
  ExpectColor(PixelOf(Object.get(), 1, 1), 0, 1, 0, 1);
}

TEST(CompImagesTest, AssignSharesUntilOneSideChanges) {
  TObjectHolder A, B;
  Resize(A.get(), 2, 2);
  SetPixel(A.get(), 0, 0, {0, 0, 1, 1});
  TImageRoutines::Assign(B.get(), A.get());
  EXPECT_EQ(A->Image, B->Image);
  EXPECT_TRUE(A->Image->IsShared());
  // The pixels are shared at this point, so the write first gives B a copy of its own; otherwise A
  // would turn red as well.
  SetPixel(B.get(), 0, 0, {1, 0, 0, 1});
  EXPECT_NE(A->Image, B->Image);
  ExpectColor(PixelOf(A.get(), 0, 0), 0, 0, 1, 1);
  ExpectColor(PixelOf(B.get(), 0, 0), 1, 0, 0, 1);
  // Assigning itself changes nothing; assigning none empties a copy.
  TImageRoutines::Assign(A.get(), A.get());
  ExpectColor(PixelOf(A.get(), 0, 0), 0, 0, 1, 1);
  TImageRoutines::Assign(B.get(), A.get());
  // B shares A's image here. Emptying B must detach it rather than resize the common data, which
  // the check of A's width confirms.
  TImageRoutines::Assign(B.get(), nullptr);
  EXPECT_TRUE(TImageRoutines::GetEmpty(B.get()));
  EXPECT_EQ(TImageRoutines::GetWidth(A.get()), 2);
}

TEST(CompImagesTest, GetColorMapsTheSquareAroundZeroOntoTheImage) {
  TObjectHolder Object;
  Resize(Object.get(), 2, 2);
  const TFloatColor Colors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.25f, 0.5f, 0.75f, 1}};
  for (int I = 0; I < 4; ++I) SetPixel(Object.get(), I % 2, I / 2, Colors[I]);
  // A point maps to x = (re + 1) * width / 2 and y = (1 - im) * height / 2, with the imaginary
  // axis pointing up. For zero in a 2 x 2 image that is x = 1, y = 1, which falls exactly on pixel
  // (1, 1), so no neighbour is blended in.
  const TFloatColor Centre = ColorOf(Object.get(), 0, 0);
  const TFloatColor Pixel11 = PixelOf(Object.get(), 1, 1);
  ExpectColor(Centre, Pixel11.Red, Pixel11.Green, Pixel11.Blue, Pixel11.Alpha);
  // The same through the extended and arbitrary-precision entries.
  const long double ZX[2] = {0, 0};
  TFloatColor Extended;
  TImageRoutines::GetColorExtended(Object.get(), ZX, &Extended);
  ExpectColor(Extended, Pixel11.Red, Pixel11.Green, Pixel11.Blue, Pixel11.Alpha);
  // Newly made numbers are zero, so they stand for the same centre point as the arrays above.
  THugeFloatBase Re(20), Im(20);
  THugeFloatBase* const ZH[2] = {&Re, &Im};
  TFloatColor Huge;
  TImageRoutines::GetColorHuge(Object.get(), ZH, &Huge);
  ExpectColor(Huge, Pixel11.Red, Pixel11.Green, Pixel11.Blue, Pixel11.Alpha);

  TObjectHolder Four;
  Resize(Four.get(), 4, 4);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 4; ++X) SetPixel(Four.get(), X, Y, {1, 1, 1, 1});
  ExpectColor(ColorOf(Four.get(), 1, 1), 0, 0, 0, 0);    // x = 4, y = 0: column 4 is outside
  ExpectColor(ColorOf(Four.get(), 1.6, 0), 0, 0, 0, 0);  // x = 5.2
  // x = 0.5 * 2 = 1 and y = 0.5 * 2 = 1, well inside. With every pixel white, blending must
  // reproduce white exactly.
  ExpectColor(ColorOf(Four.get(), -0.5, 0.5), 1, 1, 1, 1);
}

TEST(CompImagesTest, InterpolationNeverOvershootsItsNeighbours) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Value(0, 1);
  for (int I = 0; I < 2000; ++I) {
    TFloatColor C[4];
    for (TFloatColor& Color : C) Color = {Value(Random), Value(Random), Value(Random), 1};
    const float T = Value(Random);
    // The result lies between the two middle samples, C[1] at T = 0 and C[2] at T = 1; the outer
    // two only shape the curve. A plain cubic through four points can swing past the middle ones
    // and give colours beyond the valid range.
    const TFloatColor R = TImageRoutines::Interpolate(C[0], C[1], C[2], C[3], T);
    const float Lo = std::min(C[1].Red, C[2].Red), Hi = std::max(C[1].Red, C[2].Red);
    ASSERT_GE(R.Red, Lo - 1e-5f) << "seed " << Seed;
    ASSERT_LE(R.Red, Hi + 1e-5f) << "seed " << Seed;
  }
  // A transparent neighbour takes the colour next to it instead of black;
  // alpha itself is interpolated as it is.
  const TFloatColor Clear{0, 0, 0, 0}, Red{1, 0, 0, 1};
  // Halfway between opaque red and clear, alpha falls to 0.5 but red stays 1. Mixing in the black
  // of the clear pixel would leave a dark fringe around shapes.
  const TFloatColor Half = TImageRoutines::Interpolate(Clear, Red, Clear, Clear, 0.5f);
  EXPECT_EQ(Half.Red, 1);
  EXPECT_EQ(Half.Alpha, 0.5f);
}

TEST(CompImagesTest, ImportersReadTheFixtures) {
  auto Reference = CreateImageParamReference(DataFile("rgb3x2.bmp"));
  TSystemImageClass* Class = Reference->GetImageClass();
  EXPECT_EQ(Class->GetImageFileName(), DataFile("rgb3x2.bmp"));
  ISystemImage* Image = Class->GetImage().get();
  ASSERT_EQ(Image->GetWidth(), 3);
  ASSERT_EQ(Image->GetHeight(), 2);
  // File rows bottom-up, pixels blue, green, red.
  EXPECT_EQ(Image->GetPixels()[0], 0xFF0A0B0Cu);
  // Index 3 starts the second row of a 3-pixel-wide image: the last row of the file comes first in
  // memory. A 24-bit file has no alpha, so the top byte is filled with FF.
  EXPECT_EQ(Image->GetPixels()[3], 0xFF010203u);
  EXPECT_EQ(Image->GetPixels()[5], 0xFF070809u);

  Class->LoadImage(DataFile("argb2x1.bmp"));
  // A 32-bit bitmap keeps its alpha byte, and the second pixel shows that colour survives even
  // where alpha is 0.
  EXPECT_EQ(Class->GetImage()->GetPixels()[0], 0x80010203u);
  EXPECT_EQ(Class->GetImage()->GetPixels()[1], 0x00040506u);

  // The second name has no extension and still has to load with the same pixel as the PNG.
  for (const char* Name : {"rgba2x2.png", "pic"}) {
    Class->LoadImage(DataFile(Name));
    ASSERT_EQ(Class->GetImage()->GetWidth(), 2) << Name;
    EXPECT_EQ(Class->GetImage()->GetPixels()[1], 0x8000FF00u) << Name;
  }
  Class->LoadImage(DataFile("halves.jpg"));
  EXPECT_EQ(Class->GetImage()->GetWidth(), 8);
  // JPEG is lossy, so only the size and the opaque alpha are compared, not the colours.
  EXPECT_EQ(Class->GetImage()->GetPixels()[0] >> 24, 255u);
}

TEST(CompImagesTest, FilesThatCannotBeReadGiveTheirErrors) {
  TTempFile Huge(PNGSignature + IHDR(0x7FFFFFFF, 0x7FFFFFFF, 6) + Chunk("IDAT", Deflate("")) + Chunk("IEND", ""),
                 ".png");
  std::string Cut;
  {
    std::ifstream In(DataFile("rgb3x2.bmp"), std::ios::binary);
    Cut.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  // The header stays intact and promises more pixels than remain, so the error comes from reading
  // the data, not from recognising the format.
  TTempFile Truncated(Cut.substr(0, Cut.size() - 5), ".bmp");
  // A header of a huge bitmap with no pixels behind it.
  std::string HugeBmp = Cut.substr(0, 54);
  // Width and height sit at offsets 18 and 22 of the 54 header bytes, low byte first: FF FF FF 7F
  // makes both 0x7FFFFFFF.
  for (int I = 0; I < 4; ++I) HugeBmp[18 + I] = HugeBmp[22 + I] = I == 3 ? '\x7F' : '\xFF';
  TTempFile HugeBitmap(HugeBmp, ".bmp");
  // One greyscale pixel is a filter byte plus one sample, hence two bytes. The file is well
  // formed, so it is its colour type that gets it turned down, with a different message from a
  // damaged PNG.
  TTempFile Grey(PNGSignature + IHDR(1, 1, 0) + Chunk("IDAT", Deflate(std::string(2, '\0'))), ".png");
  const struct {
    std::string FileName, Message;
  } Cases[] = {
      {DataFile("topdown.bmp"), "Only uncompressed 24-bit or 32-bit BMP files are supported"},
      {DataFile("notbitmap.bmp"), "Could not open image '" + DataFile("notbitmap.bmp") + "'"},
      {DataFile("damaged.jpg"), "Error reading from JPEG file"},
      {Huge.Name(), "Invalid PNG file"},
      {Grey.Name(), "Could not open image '" + Grey.Name() + "'"},
      {Truncated.Name(), "Stream read error"},
      {HugeBitmap.Name(), "Stream read error"},
      {DataFile("rgb3x2.gif"), "Could not open image '" + DataFile("rgb3x2.gif") + "'"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(LoadError(Case.FileName), Case.Message) << Case.FileName;
  // A file that cannot be opened raises its own exception type instead of one of the messages
  // above.
  EXPECT_THROW(CreateImageParamReference("/nonexistent/missing.png"), EFOpenError);
}

namespace {

// An image that records the sizes it was asked for instead of allocating.
class TSizeRecorder final : public ISystemImage {
public:
  // The recorder lives on the stack, so counting does nothing and Release can never delete it.
  void AddRef() override {}
  void Release() override {}
  void Assign(ISystemImage*) override {}
  TAlphaColor* GetPixels() override { return FPixels.data(); }
  int32_t GetHeight() override { return FHeight; }
  bool IsShared() override { return false; }
  int32_t GetWidth() override { return FWidth; }
  void SetSize(int32_t Width, int32_t Height) override {
    // Counted before the buffer is filled, so a request is recorded even if the allocation then
    // throws.
    ++SizeCalls;
    FWidth = Width;
    FHeight = Height;
    FPixels.assign(size_t(Width) * size_t(Height), 0);
  }
  int SizeCalls = 0;

private:
  std::vector<TAlphaColor> FPixels;
  int32_t FWidth = 0, FHeight = 0;
};

std::string ReadFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The same JPEG file claiming another size in its frame header.
std::string JPEGClaiming(std::string Data, uint16_t Width, uint16_t Height) {
  // The scan starts behind the two-byte start marker and looks for a baseline (C0) or progressive
  // (C2) frame header. The bound of I + 9 keeps the writes up to I + 8 inside the data.
  for (size_t I = 2; I + 9 < Data.size(); ++I)
    if (uint8_t(Data[I]) == 0xFF && (uint8_t(Data[I + 1]) == 0xC0 || uint8_t(Data[I + 1]) == 0xC2)) {
      // Marker, length and sample precision take five bytes; then come height and width, high byte
      // first. A height of 400 is written as 01 90, a width of 600 as 02 58.
      Data[I + 5] = char(Height >> 8);
      Data[I + 6] = char(Height & 0xFF);
      Data[I + 7] = char(Width >> 8);
      Data[I + 8] = char(Width & 0xFF);
      return Data;
    }
  ADD_FAILURE() << "no frame header";
  return Data;
}

}  // namespace

TEST(CompImagesTest, SizesTheFileCannotHoldAreRefusedBeforeAllocating) {
  // The pixel data is a valid but empty deflate stream, so each PNG is intact in form and only the
  // size it claims is out of proportion.
  const std::string Empty = Chunk("IDAT", Deflate("")) + Chunk("IEND", "");
  const std::string Halves = ReadFile(DataFile("halves.jpg"));
  const struct {
    const char* What;
    std::string Contents, Extension, Message;
  } Cases[] = {
      // Under the cap, but a few dozen bytes cannot hold 64 million pixels.
      {"png 8000x8000", PNGSignature + IHDR(8000, 8000, 6) + Empty, ".png", "Invalid PNG file"},
      {"png 3 GB", PNGSignature + IHDR(30000, 25000, 6) + Empty, ".png", "Invalid PNG file"},
      {"png one huge row", PNGSignature + IHDR(0x7FFFFFFF, 1, 2) + Empty, ".png", "Invalid PNG file"},
      {"png one huge column", PNGSignature + IHDR(1, 0x7FFFFFFF, 2) + Empty, ".png", "Invalid PNG file"},
      {"jpeg 65500x65500", JPEGClaiming(Halves, 65500, 65500), ".jpg", "Error reading from JPEG file"},
      {"jpeg 20000x20000", JPEGClaiming(Halves, 20000, 20000), ".jpg", "Error reading from JPEG file"},
  };
  for (const auto& Case : Cases) {
    TTempFile File(Case.Contents, Case.Extension);
    TSizeRecorder Image;
    try {
      // The importer runs first against the recorder, to see whether it asked for memory, and then
      // through LoadError on a real image, where the same message has to come out.
      ImportImage(&Image, File.Name());
      ADD_FAILURE() << Case.What << ": imported";
    } catch (const Exception& E) {
      EXPECT_EQ(E.GetMessage(), Case.Message) << Case.What;
    }
    // The refusal must come before SetSize. Otherwise a file of a few bytes could make the program
    // reserve gigabytes: 30000 x 25000 pixels of 4 bytes are 3 GB.
    EXPECT_EQ(Image.SizeCalls, 0) << Case.What;
    EXPECT_EQ(LoadError(File.Name()), Case.Message) << Case.What;
  }
}

TEST(CompImagesTest, MalformedPNGDataEndsTheRead) {
  // Pixels of a 2 x 2 RGB image, each row with filter 0.
  const std::string Raw = std::string("\0", 1) + "ABCDEF" + std::string("\0", 1) + "GHIJKL";
  const std::string Packed = Deflate(Raw);
  std::string Split;
  // Each compressed byte gets a chunk of its own with an empty one before it, so a reader that
  // takes an empty chunk for the end of the data fails at once.
  for (char C : Packed) Split += Chunk("IDAT", "") + Chunk("IDAT", std::string(1, C));
  const std::string Head = PNGSignature + IHDR(2, 2, 2), End = Chunk("IEND", "");
  const struct {
    const char* What;
    std::string Contents;
    bool Loads;
  } Cases[] = {
      {"data among empty chunks", Head + Split + End, true},
      {"only empty data chunks", Head + Chunk("IDAT", "") + Chunk("IDAT", "") + End, false},
      {"unknown filter type", Head + Chunk("IDAT", Deflate("\x07" + Raw.substr(1))) + End, true},
      {"chunk length beyond the file", Head + BigEndian32(0xFFFFFFF0) + "tEXt" + Chunk("IDAT", Packed), false},
      {"data ends inside a row", Head + Chunk("IDAT", Packed.substr(0, Packed.size() / 2)), false},
  };
  for (const auto& Case : Cases) {
    TTempFile File(Case.Contents, ".png");
    if (Case.Loads) {
      auto Reference = CreateImageParamReference(File.Name());
      // Pixel 3 is the last of the second row, bytes J K L or 4A 4B 4C. In memory red is the
      // lowest byte and alpha the highest, which gives FF4C4B4A. The unknown filter is set on the
      // first row only, and the second row's filter 0 does not depend on the row above.
      EXPECT_EQ(Reference->GetImageClass()->GetImage()->GetPixels()[3], 0xFF4C4B4Au) << Case.What;
    } else {
      EXPECT_THROW(CreateImageParamReference(File.Name()), Exception) << Case.What;
    }
  }
}

TEST(CompImagesTest, MostCompressedValidFilesStillLoad) {
  // All-zero rows deflate close to the format's limit, and still load; so
  // does a JPEG just under the cap that its data does not fill.
  const int32_t Side = 1000;
  // Each row is a filter byte plus three bytes per pixel: 1000 * 3001 = 3001000 zero bytes.
  const std::string Raw(size_t(Side) * (3 * Side + 1), '\0');
  // compressBound gives the worst-case room; compress2 then stores the real length in Size, and
  // the string is cut to it.
  uLongf Size = compressBound(uLong(Raw.size()));
  std::string Packed(Size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(Packed.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()),
                      uLong(Raw.size()), Z_BEST_COMPRESSION),
            Z_OK);
  Packed.resize(Size);
  TTempFile Zeros(PNGSignature + IHDR(Side, Side, 2) + Chunk("IDAT", Packed) + Chunk("IEND", ""), ".png");
  auto Reference = CreateImageParamReference(Zeros.Name());
  ASSERT_EQ(Reference->GetImageClass()->GetImage()->GetWidth(), Side);
  // The counterpart to the refused sizes: deflate can shrink such rows about a thousandfold, so a
  // limit on size against file length must leave room for that ratio.
  EXPECT_EQ(Reference->GetImageClass()->GetImage()->GetPixels()[Side * Side - 1], 0xFF000000u);

  // The data describes an image 8 pixels wide, but the header claims 600 x 400. The claimed size
  // is modest enough to be accepted although the data runs out early.
  TTempFile Filled(JPEGClaiming(ReadFile(DataFile("halves.jpg")), 600, 400), ".jpg");
  Reference->GetImageClass()->LoadImage(Filled.Name());
  EXPECT_EQ(Reference->GetImageClass()->GetImage()->GetHeight(), 400);
}

TEST(CompImagesTest, FailedLoadKeepsImageAndFileName) {
  auto Reference = CreateImageParamReference(DataFile("rgba2x2.png"));
  TSystemImageClass* Class = Reference->GetImageClass();
  // The preview is made before the failing load, so the last check can show that it still belongs
  // to the old image.
  ASSERT_NE(Class->GetPreview(96), nullptr);
  const ISystemImage* Before = Class->GetImage().get();
  EXPECT_THROW(Class->LoadImage(DataFile("topdown.bmp")), EImageLoadError);
  EXPECT_EQ(Class->GetImage().get(), Before);
  EXPECT_EQ(Class->GetImageFileName(), DataFile("rgba2x2.png"));
  EXPECT_EQ(Class->GetPreview(96)->GetImage(), Before);
}

TEST(CompImagesTest, CloneSharesPixelsAndAssignFromClearsPreviews) {
  auto Reference = CreateImageParamReference(DataFile("rgb3x2.bmp"));
  TSystemImageClass* Class = Reference->GetImageClass();
  auto Clone = Reference->Clone(nullptr);
  auto* CloneClass = static_cast<TImageClassParamReference*>(Clone.get())->GetImageClass();
  EXPECT_NE(CloneClass, Class);
  EXPECT_EQ(CloneClass->GetParent(), GlobalImageClass());
  // The clone has its own class but the same image pointer, so cloning a parameter copies no
  // pixels.
  EXPECT_EQ(CloneClass->GetImage().get(), Class->GetImage().get());
  EXPECT_EQ(CloneClass->GetImageFileName(), Class->GetImageFileName());

  TImagePreviewBitmap* Preview = CloneClass->GetPreview(96);
  ASSERT_NE(Preview, nullptr);
  CloneClass->AssignFrom(CloneClass);
  // Assigning a class to itself must leave its cached preview alone; the same pointer comes back.
  EXPECT_EQ(CloneClass->GetPreview(96), Preview);
  CloneClass->AssignFrom(Class);
  EXPECT_EQ(CloneClass->GetImage().get(), Class->GetImage().get());
}

TEST(CompImagesTest, PreviewsFitTheBoxOncePerResolution) {
  // An empty file name is no error: it gives a reference with an empty image, for which there is
  // no preview.
  auto Reference = CreateImageParamReference("");
  TSystemImageClass* Class = Reference->GetImageClass();
  EXPECT_TRUE(Class->IsEmpty());
  EXPECT_EQ(Class->GetPreview(96), nullptr);
  const struct {
    int32_t W, H, Dpi, PW, PH;
  } Cases[] = {{400, 100, 96, 120, 30}, {100, 400, 96, 22, 90}, {400, 100, 192, 240, 60}, {120, 90, 192, 240, 180}};
  for (const auto& Case : Cases) {
    TSystemImageClass Own(GlobalImageClass());
    // GetImage returns a const image; the cast lets the test set any size without needing a file
    // for it.
    const_cast<ISystemImage*>(Own.GetImage().get())->SetSize(Case.W, Case.H);
    TImagePreviewBitmap* Preview = Own.GetPreview(Case.Dpi);
    ASSERT_NE(Preview, nullptr);
    EXPECT_EQ(Preview->GetWidth(), Case.PW) << Case.W << "x" << Case.H << "@" << Case.Dpi;
    EXPECT_EQ(Preview->GetHeight(), Case.PH) << Case.W << "x" << Case.H << "@" << Case.Dpi;
    // Asking again at one resolution returns the stored bitmap, while another resolution gets a
    // bitmap of its own.
    EXPECT_EQ(Own.GetPreview(Case.Dpi), Preview);
    EXPECT_NE(Own.GetPreview(Case.Dpi == 96 ? 192 : 96), Preview);
  }
}

TEST(CompImagesTest, ParameterOfClassImageIsAnImageParameter) {
  TParamInfoList Infos;
  auto Info = std::make_unique<TClassParamInfo>("picture", "Image", TSourcePosition());
  Info->SetDeclaredClass(GlobalImageClass());
  Info->SetDefaultReference(CreateImageParamReference(DataFile("rgb3x2.bmp")));
  Infos.Add(std::move(Info));
  TAnimationContainer Container(GetDummyAnimationController());
  TParamList List(&Container);
  List.Build(&Infos);
  TParam* Param = List.GetParam(0);
  EXPECT_TRUE(IsImageParam(Param));
  TSystemImageClass* Class = GetImageParamClass(Param);
  ASSERT_NE(Class, nullptr);
  // A width of 3 shows that the built parameter took over the image of the declared default
  // reference.
  EXPECT_EQ(Class->GetImage()->GetWidth(), 3);
}

namespace {

// Code of a system class that never runs: every piece takes 16 bytes.
class TStubCode : public ISystemClassCode {
public:
  static std::unique_ptr<ISystemClassCode> Make(TFloatConfiguration*, TVariableList*) {
    return std::make_unique<TStubCode>();
  }
  TStorageAllocator* GetStorageAllocator() override { return nullptr; }
  int32_t GetPrecisionIndex() override { return 0; }
  // The emit methods return where their piece would begin, so the caller gets a distinct offset
  // for each routine although no code is written.
  int32_t EmitNativeThunk(TNativeRoutine, TFunctionDeclaration*, ICodeLinkContext*) override { return Next(); }
  int32_t EmitConstructorRoutine(void*) override { return Next(); }
  int32_t EmitDestructorRoutine(TFunctionDeclaration*) override { return Next(); }
  uint8_t* GetCode() override { return FImage; }
  void PatchCall(uint8_t*, int32_t, const void*, uint8_t*) override {}

private:
  int32_t Next() {
    // Offsets run 0, 16, 32 and so on; the 1024-byte buffer covers 64 pieces.
    FSize += 16;
    return FSize - 16;
  }
  uint8_t FImage[1024] = {};
  int32_t FSize = 0;
};

}  // namespace

TEST(CompImagesTest, ConstructorHandsOutTheImageOfTheLinkContext) {
  // The maker is a global setting. The inner block makes the class and its link context go away
  // before the former maker is put back.
  const TSystemClassCodeMaker Old = SetSystemClassCodeMaker(&TStubCode::Make);
  {
    auto Reference = CreateImageParamReference(DataFile("rgb3x2.bmp"));
    TSystemImageClass* Class = Reference->GetImageClass();
    TLinkContext LinkContext(nullptr, nullptr, cftNone);
    ICodeLinkContext* Context = Class->GetLinkedCode(&LinkContext, nullptr)->GetContext();
    ASSERT_NE(dynamic_cast<TSystemImageLinkContext*>(Context), nullptr);
    // The link context keeps the data alive when the class loads another image.
    Class->LoadImage(DataFile("rgba2x2.png"));
    TObjectHolder Object;
    // Construct takes the image from the context it is given, so the object sees the 3-pixel-wide
    // bitmap although the class has since loaded a 2-pixel-wide one.
    TImageRoutines::Construct(Object.get(), Context);
    EXPECT_EQ(TImageRoutines::GetWidth(Object.get()), 3);
    // Writing copies first: the shared data stays as it is.
    SetPixel(Object.get(), 0, 0, {0, 0, 0, 0});
    TObjectHolder Other;
    TImageRoutines::Construct(Other.get(), Context);
    // The second object comes from the same context after the first one wrote to pixel 0, and it
    // still reads the value from the file.
    EXPECT_EQ(Other->Image->GetPixels()[0], 0xFF0A0B0Cu);
  }
  SetSystemClassCodeMaker(Old);
}
