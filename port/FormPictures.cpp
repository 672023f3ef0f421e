/*
 * Builds serialized picture strings from drawing callbacks or a bitmap, assembling most of the
 * headers byte by byte. Icon, BMP and JPEG results start with a length byte and the class name,
 * while the image list stream starts directly with its own header. PicturePut appends the
 * little-endian fields of the first three. The sign functions map a point to a part number, which
 * IconImage uses as an index into the caller's four colours.
 */
#include "port/FormPictures.h"

#include <cmath>

#include "general/GenJPEG.h"
#include "platform/rtl/Classes.h"
#include "platform/graphics/Graphics.h"

namespace {

// Appends the low Bytes bytes of Value, lowest first, and drops higher ones: 256 put as one byte
// becomes 0.
void PicturePut(std::string& Out, uint32_t Value, int Bytes) {
  for (int I = 0; I < Bytes; ++I) Out.push_back(static_cast<char>((Value >> (8 * I)) & 0xFF));
}

// One icon image: the bitmap header (double height for the mask), the
// palette of an 8-bit image, the colour rows bottom up, the mask rows.
std::string IconImage(const TIconFigure& Figure, const uint32_t (&Colors)[4], int Size, int BitCount) {
  // Colours go straight to Out while the mask collects in its own string, because the mask has to
  // follow the last colour row. Figure must return 0 to 3, as its result indexes Colors unchecked.
  std::string Out;
  PicturePut(Out, 40, 4);
  PicturePut(Out, static_cast<uint32_t>(Size), 4);
  PicturePut(Out, static_cast<uint32_t>(Size * 2), 4);
  PicturePut(Out, 1, 2);
  PicturePut(Out, static_cast<uint32_t>(BitCount), 2);
  PicturePut(Out, 0, 4);
  // Both row lengths round up to 4 bytes. Size 32 at 8 bits gives 32 and 4 bytes, size 64 at 32
  // bits gives 256 and 8.
  const int ColorRow = (Size * BitCount / 8 + 3) / 4 * 4, MaskRow = (Size / 8 + 3) / 4 * 4;
  PicturePut(Out, static_cast<uint32_t>((ColorRow + MaskRow) * Size), 4);
  PicturePut(Out, 0, 4);
  PicturePut(Out, 0, 4);
  PicturePut(Out, BitCount == 8 ? 256 : 0, 4);
  PicturePut(Out, 0, 4);
  // The header announces 256 palette entries, so all are written, though pixels use only the first
  // four.
  if (BitCount == 8)
    for (int I = 0; I < 256; ++I) PicturePut(Out, I < 4 ? Colors[I] : 0, 4);
  std::string Mask;
  for (int Y = Size - 1; Y >= 0; --Y) {
    std::string Row(static_cast<size_t>(ColorRow), '\0'), MaskBits(static_cast<size_t>(MaskRow), '\0');
    for (int X = 0; X < Size; ++X) {
      // Maps pixel centres to the 32-unit square, so both sizes show the same figure: X = 0
      // samples at 0.5 for size 32 and at 0.25 for size 64.
      const double Scale = 32.0 / Size;
      const int Part = Figure((X + 0.5) * Scale, (Y + 0.5) * Scale);
      // A set bit means transparent, with the leftmost pixel in the highest bit: X = 10 sets 0x20
      // in byte 1.
      if (Part == 0) MaskBits[static_cast<size_t>(X / 8)] |= static_cast<char>(0x80 >> (X % 8));
      if (BitCount == 8) {
        Row[static_cast<size_t>(X)] = static_cast<char>(Part);
      } else {
        // Inside pixels get full alpha, outside ones stay all zero. The bytes land as blue, green,
        // red, alpha.
        const uint32_t Pixel = Part == 0 ? 0 : (0xFF000000u | Colors[Part]);
        for (int B = 0; B < 4; ++B) Row[static_cast<size_t>(X * 4 + B)] = static_cast<char>((Pixel >> (8 * B)) & 0xFF);
      }
    }
    Out += Row;
    Mask += MaskBits;
  }
  return Out + Mask;
}

}  // namespace

std::string IconPictureData(const TIconFigure& Figure, const uint32_t (&Colors)[4]) {
  const std::string Small = IconImage(Figure, Colors, 32, 8), Large = IconImage(Figure, Colors, 64, 32);
  std::string Out;
  Out.push_back(5);
  Out += "TIcon";
  PicturePut(Out, 0, 2);
  PicturePut(Out, 1, 2);
  PicturePut(Out, 2, 2);
  // Offsets count from the start of the icon file, without the class name and its length byte. The
  // small image starts at 38 and, being 40 + 1024 + 1152 = 2216 bytes long, puts the large one at
  // 2254.
  const uint32_t First = 6 + 2 * 16;
  // Directory entries: width, height (0 stands for 256), colours, reserved,
  // planes, bits, size, offset.
  const struct {
    int Size, Bits;
    const std::string* Data;
    uint32_t Offset;
  } Entries[] = {{32, 8, &Small, First}, {64, 32, &Large, First + static_cast<uint32_t>(Small.size())}};
  for (const auto& Entry : Entries) {
    PicturePut(Out, static_cast<uint32_t>(Entry.Size), 1);
    PicturePut(Out, static_cast<uint32_t>(Entry.Size), 1);
    PicturePut(Out, 0, 1);
    PicturePut(Out, 0, 1);
    PicturePut(Out, 1, 2);
    PicturePut(Out, static_cast<uint32_t>(Entry.Bits), 2);
    PicturePut(Out, static_cast<uint32_t>(Entry.Data->size()), 4);
    PicturePut(Out, Entry.Offset, 4);
  }
  return Out + Small + Large;
}

std::string BitmapPictureData(int32_t Width, int32_t Height, const std::function<int(int32_t X, int32_t Y)>& Pixel,
                              const uint32_t (&Palette)[16]) {
  // Rounds a row up to whole 32-bit words: 10 pixels need 5 bytes and take 8.
  const int32_t RowBytes = (Width * 4 + 31) / 32 * 4;
  const uint32_t Offset = 14 + 40 + 16 * 4, Size = Offset + static_cast<uint32_t>(RowBytes * Height);
  std::string Bmp = "BM";
  PicturePut(Bmp, Size, 4);
  PicturePut(Bmp, 0, 4);
  PicturePut(Bmp, Offset, 4);
  PicturePut(Bmp, 40, 4);
  PicturePut(Bmp, static_cast<uint32_t>(Width), 4);
  PicturePut(Bmp, static_cast<uint32_t>(Height), 4);
  PicturePut(Bmp, 1, 2);
  PicturePut(Bmp, 4, 2);
  PicturePut(Bmp, 0, 4);
  PicturePut(Bmp, static_cast<uint32_t>(RowBytes * Height), 4);
  PicturePut(Bmp, 0, 4);
  PicturePut(Bmp, 0, 4);
  PicturePut(Bmp, 16, 4);
  PicturePut(Bmp, 0, 4);
  for (uint32_t Color : Palette) PicturePut(Bmp, Color, 4);
  // Rows bottom up, two pixels a byte, the left one in the high nibble.
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    // The row must start zeroed because pixels are ORed in as nibbles. An odd width leaves the
    // last low nibble 0.
    std::string Row(static_cast<size_t>(RowBytes), '\0');
    for (int32_t X = 0; X < Width; ++X)
      Row[static_cast<size_t>(X / 2)] |= static_cast<char>((Pixel(X, Y) & 0xF) << (X % 2 == 0 ? 4 : 0));
    Bmp += Row;
  }
  std::string Out;
  Out.push_back(7);
  Out += "TBitmap";
  PicturePut(Out, static_cast<uint32_t>(Bmp.size()), 4);
  return Out + Bmp;
}

// Count and Size go into the header as given, so they must agree with the layout of Picture.
std::string ImageListStreamData(TBitmap& Picture, int32_t Count, int32_t Size, int32_t Capacity, int32_t Growth,
                                bool Masked) {
  TBitmap Mask;
  // The mask: white where the picture is transparent.
  Mask.SetPixelFormat(pf24bit);
  Mask.SetSize(Picture.GetWidth(), Picture.GetHeight());
  for (int32_t Y = 0; Y < Picture.GetHeight(); ++Y) {
    const uint32_t* From = Picture.GetScanLine(Y);
    uint32_t* To = Mask.GetScanLine(Y);
    // Only alpha 0 counts as transparent; a pixel of alpha 1 is already black in the mask.
    for (int32_t X = 0; X < Picture.GetWidth(); ++X) To[X] = (From[X] >> 24) == 0 ? 0xFFFFFFFF : 0xFF000000;
  }
  uint8_t Header[28] = {};
  // Stores 16 bits, low byte first, so larger values lose their upper part.
  auto Put = [&](int At, uint32_t Value) {
    Header[At] = uint8_t(Value);
    Header[At + 1] = uint8_t(Value >> 8);
  };
  Put(0, 0x4C49);  // "IL"
  Put(2, 0x0101);
  Put(4, uint32_t(Count));
  Put(6, uint32_t(Capacity));
  Put(8, uint32_t(Growth));
  Put(10, uint32_t(Size));
  Put(12, uint32_t(Size));
  Put(14, 0xFFFF);  // no background colour
  Put(16, 0xFFFF);
  // The lowest bit announces the mask bitmap, so it must agree with the condition that writes the
  // mask below.
  Put(18, Masked ? 0x1021 : 0x1020);  // (masked,) 32-bit colour
  for (int I = 0; I < 4; ++I) Put(20 + 2 * I, 0xFFFF);
  TMemoryStream Stream;
  Stream.WriteBuffer(Header, sizeof Header);
  Picture.SaveToStream(Stream);
  if (Masked) Mask.SaveToStream(Stream);
  return std::string(reinterpret_cast<const char*>(Stream.GetMemory()), size_t(Stream.GetSize()));
}

std::string JPEGPictureData(int32_t Width, int32_t Height, const std::function<uint32_t(int32_t X, int32_t Y)>& Pixel) {
  TMemoryStream Stream;
  {
    // The inner block destroys the writer before the stream's size and memory are read, so
    // anything it writes on destruction is included.
    TJPEGWriter Writer(Stream);
    Writer.SetWidth(Width);
    Writer.SetHeight(Height);
    Writer.SetQuality(90);
    // One buffer serves all rows, three bytes a pixel in the order red, green, blue, without
    // padding.
    std::string Row(size_t(Width) * 3, '\0');
    for (int32_t Y = 0; Y < Height; ++Y) {
      for (int32_t X = 0; X < Width; ++X) {
        const uint32_t C = Pixel(X, Y);
        Row[size_t(X) * 3] = static_cast<char>((C >> 16) & 0xFF);
        Row[size_t(X) * 3 + 1] = static_cast<char>((C >> 8) & 0xFF);
        Row[size_t(X) * 3 + 2] = static_cast<char>(C & 0xFF);
      }
      Writer.WriteScanLine(Row.data());
    }
  }
  std::string Out;
  Out.push_back(10);
  Out += "TJPEGImage";
  PicturePut(Out, static_cast<uint32_t>(Stream.GetSize()), 4);
  return Out + std::string(reinterpret_cast<const char*>(Stream.GetMemory()), size_t(Stream.GetSize()));
}

// Tests run from the outside in: outside, rim, mark, and what remains is the triangle.
int WarningSignPart(double U, double V) {
  // Inside the triangle with corners (16, 2), (30, 29), (2, 29), grown by
  // Grow units on every side.
  const auto InTriangle = [U, V](double Grow) {
    // Slope is the half width gained per unit of V, reaching 14 at V = 29. Norm turns a distance
    // perpendicular to a slanted side into a horizontal one: Grow = -1.6 moves each side in by
    // about 1.8, so the inner triangle begins near V = 5.5.
    const double Slope = 14.0 / 27.0, Norm = std::sqrt(1 + Slope * Slope);
    const double HalfWidth = (V - 2) * Slope;
    return V <= 29 + Grow && V >= 2 - Grow * Norm && std::fabs(U - 16) <= HalfWidth + Grow * Norm;
  };
  if (!InTriangle(0)) return 0;
  if (!InTriangle(-1.6)) return 2;
  // The mark: a bar and a dot.
  if (std::fabs(U - 16) <= 1.8 && V >= 10 && V <= 20.5) return 3;
  // 3.6 is the squared radius, about 1.9, so the dot starts near V = 22.6, clear of the bar's end
  // at 20.5.
  const double Dx = U - 16, Dy = V - 24.5;
  if (Dx * Dx + Dy * Dy <= 3.6) return 3;
  return 1;
}

int InfoSignPart(double U, double V) {
  const auto InBalloon = [](double X, double Y, double Grow) {
    // The balloon's body is an ellipse around (16, 13); Grow lengthens or shortens both half axes.
    const double Dx = (X - 16) / (14.5 + Grow), Dy = (Y - 13) / (11 + Grow);
    if (Dx * Dx + Dy * Dy <= 1) return true;
    // The tail: a triangle down to the lower left.
    const double Ax = 7, Ay = 19, Bx = 14 + Grow, By = 22, Cx = 4 - Grow, Cy = 30.5 + Grow;
    // Each value tells on which side of one edge the point lies; mixed signs mean outside, and
    // zero counts as inside. Point (8, 23) gives 25, 41 and 23.5, so it is in the tail although
    // the ellipse misses it.
    const double D1 = (X - Bx) * (Ay - By) - (Ax - Bx) * (Y - By);
    const double D2 = (X - Cx) * (By - Cy) - (Bx - Cx) * (Y - Cy);
    const double D3 = (X - Ax) * (Cy - Ay) - (Cx - Ax) * (Y - Ay);
    return !((D1 < 0 || D2 < 0 || D3 < 0) && (D1 > 0 || D2 > 0 || D3 > 0));
  };
  if (!InBalloon(U, V, 0)) return 0;
  // Body and tail shrink together and still overlap, so no rim is drawn across their joint.
  if (!InBalloon(U, V, -1.3)) return 2;
  const double Dx = U - 16, Dy = V - 6.5;
  if (Dx * Dx + Dy * Dy <= 4.4) return 3;
  if (U >= 14.2 && U <= 17.8 && V >= 10 && V <= 20) return 3;
  return 1;
}

std::string InfoSignPictureData() {
  // 0x00RRGGBB: the balloon, its rim and the letter.
  static const uint32_t Colors[4] = {0x000000, 0xBFDFFF, 0x3070C0, 0x1040A0};
  // The order of Colors must follow the part numbers InfoSignPart returns.
  return IconPictureData(InfoSignPart, Colors);
}
