// The file formats of the class library's graphics: BMP for TBitmap, ICO and
// CUR for TIcon, and the picture's format registry. Readers check every size
// and count against the data that is there before they allocate.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include "platform/graphics/Graphics.h"

namespace {

// These two have the plain void() signature that TFormatsCursor::Fail stores. They must throw: the
// checks that call Fail have no return after them and would carry on with the bad value.
[[noreturn]] void FormatsBadBitmap() { throw EInvalidGraphic("Bitmap image is not valid"); }
[[noreturn]] void FormatsBadIcon() { throw EInvalidGraphic("Icon image is not valid"); }

uint16_t FormatsU16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
// Each byte is widened to uint32_t before it is shifted, because a plain int shifted by 24 could
// reach the sign bit. Building the value from bytes also works for unaligned data on a machine of
// any byte order.
uint32_t FormatsU32(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }
void FormatsPut16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(uint8_t(V));
  Out.push_back(uint8_t(V >> 8));
}
void FormatsPut32(std::vector<uint8_t>& Out, uint32_t V) {
  FormatsPut16(Out, V & 0xFFFF);
  FormatsPut16(Out, V >> 16);
}

// A device-independent bitmap decoded from memory: its header, palette and
// rows, into TAlphaColor words top-down.
struct TFormatsDib {
  int32_t Width = 0;
  int32_t Height = 0;  // rows of the colour image
  int32_t BitCount = 0;
  // Red sits in the low byte, then green, blue, and alpha in the top byte, so opaque red is
  // 0xFF0000FF. Row 0 is the top row whatever order the file used.
  std::vector<uint32_t> Pixels;
};

// Bytes of a row of Width pixels at BitCount bits, rows padded to 4 bytes.
int64_t FormatsRowBytes(int64_t Width, int32_t BitCount) { return (Width * BitCount + 31) / 32 * 4; }

// A byte reader over a block that fails with Fail when the block ends.
struct TFormatsCursor {
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
  void (*Fail)();
  const uint8_t* Take(size_t Count) {
    // Pos stays at or below Size, so the subtraction cannot wrap; comparing Pos + Count with Size
    // instead could overflow for a huge Count. Code that sets Pos directly has to keep that bound.
    if (Count > Size - Pos) Fail();
    const uint8_t* P = Data + Pos;
    Pos += Count;
    return P;
  }
};

// Decodes the info header at the cursor and what follows it. Icon images have
// a doubled height (the colour rows, then the AND mask) and no file header.
TFormatsDib FormatsReadDib(TFormatsCursor& C, bool Icon, std::vector<uint8_t>* Mask, int64_t PixelsAt) {
  // Remembered so that the cursor can be put back and moved over the whole header, however many of
  // its fields were read.
  const size_t HeaderAt = C.Pos;
  const uint32_t HeaderSize = FormatsU32(C.Take(4));
  int64_t W = 0, H = 0;
  int32_t Bits = 0;
  uint32_t Compression = 0, ColorsUsed = 0;
  // Red, green, blue, alpha; bit fields replace them.
  uint32_t Masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  uint32_t Fields[4] = {0, 0, 0, 0};
  bool Core = false;
  // The 12-byte header has 16-bit sizes, no compression field and three-byte palette entries,
  // which Core records for the palette step below.
  if (HeaderSize == 12) {
    const uint8_t* P = C.Take(8);
    W = FormatsU16(P);
    H = int16_t(FormatsU16(P + 2));
    Bits = FormatsU16(P + 6);
    Core = true;
  } else if (HeaderSize >= 40 && HeaderSize <= 1024) {
    const uint8_t* P = C.Take(36);
    W = int32_t(FormatsU32(P));
    H = int32_t(FormatsU32(P + 4));
    Bits = FormatsU16(P + 10);
    Compression = FormatsU32(P + 12);
    ColorsUsed = FormatsU32(P + 28);
    // Headers of 52 bytes or more hold the red, green and blue masks inside themselves, and from
    // 56 bytes an alpha mask too.
    if (HeaderSize >= 52) {
      const uint8_t* M = C.Take(HeaderSize >= 56 ? 16 : 12);
      for (int I = 0; I < (HeaderSize >= 56 ? 4 : 3); ++I) Fields[I] = FormatsU32(M + 4 * I);
    }
    // Rewinding and taking HeaderSize bytes leaves the cursor just past the header, skipping
    // fields that are not used here, and fails if the header is cut short.
    C.Pos = HeaderAt;
    C.Take(HeaderSize);
    // With a 40-byte header the three masks follow the header instead. Fields[3] stays 0, which
    // later means that the image has no alpha and is opaque.
    if (Compression == 3 && HeaderSize == 40) {
      const uint8_t* M = C.Take(12);
      for (int I = 0; I < 3; ++I) Fields[I] = FormatsU32(M + 4 * I);
    }
    if (Compression == 3) std::copy(Fields, Fields + 4, Masks);
  } else {
    C.Fail();
  }
  const bool TopDown = H < 0;
  // H is 64 bits wide, so even the lowest 32-bit height, -2147483648, can be negated without
  // overflow. The sign is saved in TopDown first.
  H = std::abs(H);
  // A 32-pixel icon states a height of 64: 32 colour rows and 32 mask rows.
  if (Icon) H /= 2;
  // The sides are bounded before they are multiplied, and the product is 64-bit, so the later size
  // arithmetic works on limited numbers.
  if (W <= 0 || H <= 0 || W > MaxGraphicSide || H > MaxGraphicSide || W * H > MaxGraphicPixels) C.Fail();
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24 && Bits != 32) C.Fail();
  if (!(Compression == 0 || (Compression == 3 && Bits == 32))) C.Fail();
  std::vector<uint32_t> Palette;
  if (Bits <= 8) {
    // A count of 0 stands for the full palette, 256 entries at 8 bits. A larger count than the
    // depth can index is refused before any entry is read.
    const uint32_t Count = ColorsUsed == 0 ? 1u << Bits : ColorsUsed;
    if (Count > 1u << Bits) C.Fail();
    const size_t Entry = Core ? 3 : 4;
    const uint8_t* P = C.Take(Count * Entry);
    for (uint32_t I = 0; I < Count; ++I, P += Entry)
      Palette.push_back(0xFF000000u | uint32_t(P[2]) | uint32_t(P[1]) << 8 | uint32_t(P[0]) << 16);
  }
  // A negative PixelsAt means that the pixels start where the palette ends. An explicit offset may
  // skip a gap but may not point back into the header or palette, nor past the data.
  if (PixelsAt >= 0) {
    if (uint64_t(PixelsAt) < C.Pos || uint64_t(PixelsAt) > C.Size) C.Fail();
    C.Pos = size_t(PixelsAt);
  }
  // Three pixels at 24 bits are 72 bits: (72 + 31) / 32 is 3 words, so 12 bytes, of which 3 are
  // padding.
  const int64_t RowBytes = FormatsRowBytes(W, Bits);
  // Tested before Pixels is allocated, so a small block that claims large dimensions fails without
  // claiming memory for them.
  if (RowBytes * H > int64_t(C.Size - C.Pos)) C.Fail();
  TFormatsDib Dib;
  Dib.Width = int32_t(W);
  Dib.Height = int32_t(H);
  Dib.BitCount = Bits;
  Dib.Pixels.assign(size_t(W * H), 0);
  // Moves the masked bits down to bit 0 and scales them to 0..255. With mask 0x7C00 and value
  // 0x4000 the shift is 10, the field is 16 of 31, and the result is 16 * 255 / 31 = 131. The
  // product is 64-bit because a wide mask would overflow 32 bits. The early return for 0 matters,
  // as the loop would not end on an empty mask.
  auto Channel = [](uint32_t Value, uint32_t Mask) -> uint32_t {
    if (Mask == 0) return 0;
    int Shift = 0;
    while (!(Mask & 1u)) {
      Mask >>= 1;
      ++Shift;
    }
    return uint32_t(uint64_t((Value >> Shift) & Mask) * 255 / Mask);
  };
  for (int64_t Row = 0; Row < H; ++Row) {
    const uint8_t* P = C.Take(size_t(RowBytes));
    // Rows are stored bottom-up unless the height was negative: with H = 3, file rows 0, 1, 2 land
    // in rows 2, 1, 0.
    uint32_t* Out = Dib.Pixels.data() + size_t((TopDown ? Row : H - 1 - Row) * W);
    for (int64_t X = 0; X < W; ++X) {
      uint32_t Word = 0;
      if (Bits <= 8) {
        const int64_t Bit = X * Bits;
        // The leftmost pixel is in the highest bits of a byte. At 4 bits, X = 1 gives Bit = 4 and
        // a shift of 8 - 4 - 4 = 0, the low half of byte 0.
        const uint32_t Index = (P[Bit / 8] >> (8 - Bits - Bit % 8)) & ((1u << Bits) - 1);
        // A palette may be shorter than the depth allows, so an index past its end becomes opaque
        // black instead of reading outside the vector.
        Word = Index < Palette.size() ? Palette[Index] : 0xFF000000u;
      } else if (Bits == 24) {
        const uint8_t* Q = P + X * 3;
        // The file stores blue, green, red; the word wants red lowest, hence the reversed indexes.
        Word = 0xFF000000u | uint32_t(Q[2]) | uint32_t(Q[1]) << 8 | uint32_t(Q[0]) << 16;
      } else {
        const uint32_t V = FormatsU32(P + X * 4);
        // Uncompressed 32-bit data keeps the default alpha mask, so its fourth byte is taken as
        // alpha. Bit fields without an alpha mask give 255.
        const uint32_t A = Masks[3] ? Channel(V, Masks[3]) : 255;
        Word = Channel(V, Masks[0]) | Channel(V, Masks[1]) << 8 | Channel(V, Masks[2]) << 16 | A << 24;
      }
      Out[X] = Word;
    }
  }
  // The colour loop has left the cursor at the first mask row, so this step has to come after it.
  if (Mask) {
    // The AND mask, one bit a pixel (1: transparent); missing is opaque.
    Mask->assign(size_t(W * H), 0);
    const int64_t MaskRow = FormatsRowBytes(W, 1);
    if (MaskRow * H <= int64_t(C.Size - C.Pos)) {
      for (int64_t Row = 0; Row < H; ++Row) {
        const uint8_t* P = C.Take(size_t(MaskRow));
        uint8_t* Out = Mask->data() + size_t((TopDown ? Row : H - 1 - Row) * W);
        for (int64_t X = 0; X < W; ++X) Out[X] = (P[X / 8] >> (7 - X % 8)) & 1;
      }
    }
  }
  return Dib;
}

// Reads from the current position to the end, so nothing is left in the stream for a later reader.
// An empty remainder, or one above 2^31 bytes, goes to Fail before the buffer is allocated.
std::vector<uint8_t> FormatsReadAll(TStream& Stream, void (*Fail)()) {
  const int64_t Remaining = Stream.GetSize() - Stream.GetPosition();
  if (Remaining <= 0) Fail();
  if (Remaining > (int64_t(1) << 31)) Fail();
  std::vector<uint8_t> Data(static_cast<size_t>(Remaining));
  Stream.ReadBuffer(Data.data(), Remaining);
  return Data;
}

// FormatsReadDib lets through 1, 4, 8, 24 and 32 bits, so for a decoded image the default case
// means 32.
TPixelFormat FormatsPixelFormat(int32_t Bits) {
  switch (Bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

}  // namespace

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

// Two graphics are equal when they have the same exact class and save to the same bytes. Bitmaps
// with equal pixels but different pixel formats can therefore differ, while state that is not
// saved, such as a bitmap's transparent colour, does not count.
bool TGraphic::Equals(TGraphic* Other) {
  if (Other == nullptr || typeid(*Other) != typeid(*this)) return false;
  TMemoryStream Mine, Theirs;
  SaveToStream(Mine);
  Other->SaveToStream(Theirs);
  return Mine.GetBytes() == Theirs.GetBytes();
}

// Count usually comes from the stream itself, so it is compared with what remains before it sizes
// a buffer.
std::vector<uint8_t> ReadGraphicBytes(TStream& Stream, int64_t Count) {
  if (Count < 0 || Count > Stream.GetSize() - Stream.GetPosition()) throw EReadError("Stream read error");
  std::vector<uint8_t> Bytes(static_cast<size_t>(Count));
  Stream.ReadBuffer(Bytes.data(), Count);
  return Bytes;
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TMemoryStream Stream;
  Stream.LoadFromFile(FileName);
  LoadFromStream(Stream);
}

// The graphic is encoded in memory first, so an exception from SaveToStream comes before the
// target file is touched.
void TGraphic::SaveToFile(const std::string& FileName) {
  TMemoryStream Stream;
  SaveToStream(Stream);
  Stream.SaveToFile(FileName);
}

// The file header is read first so that a short stream reports a read error;
// everything after it comes from the bytes the stream has.
void TBitmap::LoadFromStream(TStream& Stream) {
  uint8_t FileHeader[14];
  Stream.ReadBuffer(FileHeader, sizeof FileHeader);
  if (FileHeader[0] != 'B' || FileHeader[1] != 'M') FormatsBadBitmap();
  const uint32_t PixelsAt = FormatsU32(FileHeader + 10);
  const int64_t Remaining = Stream.GetSize() - Stream.GetPosition();
  // 12 bytes is the smallest info header. Less than that is reported as a read error, not as an
  // invalid bitmap.
  if (Remaining < 12) throw EReadError("Stream read error");
  // The file's own size bounds what is read, so that data after it (the
  // mask of an image-list stream) stays in the stream; a size that does not
  // fit the stream means the rest of the stream.
  const uint32_t FileSize = FormatsU32(FileHeader + 2);
  std::vector<uint8_t> Data;
  if (FileSize >= 14 + 12 && FileSize - 14 <= Remaining) {
    Data.resize(FileSize - 14);
    Stream.ReadBuffer(Data.data(), int64_t(Data.size()));
  } else {
    Data = FormatsReadAll(Stream, FormatsBadBitmap);
  }
  TFormatsCursor C{Data.data(), Data.size(), 0, FormatsBadBitmap};
  // The offset counts from the start of the file, but Data begins after the 14-byte file header:
  // 54 becomes 40. An offset below 14 cannot be real and turns into -1, pixels right after the
  // palette.
  const int64_t At = PixelsAt >= 14 ? int64_t(PixelsAt) - 14 : -1;
  // Decoding finishes before the bitmap is resized, so a file that fails to decode leaves the
  // current image as it was.
  TFormatsDib Dib = FormatsReadDib(C, false, nullptr, At);
  SetSize(0, 0);
  SetSize(Dib.Width, Dib.Height);
  for (int32_t Y = 0; Y < Dib.Height; ++Y)
    std::memcpy(GetScanLine(Y), Dib.Pixels.data() + size_t(Y) * size_t(Dib.Width), size_t(Dib.Width) * 4);
  // The rows in memory are 32-bit words at any depth; the format is kept so that SaveToStream
  // writes the depth that was read.
  FPixelFormat = FormatsPixelFormat(Dib.BitCount);
  Changed();
}

// Writes a bottom-up BMP with a 40-byte header. A palette format is a wish: the distinct colours
// are collected first, and if they do not fit the depth the image is written at 24 bits. Alpha
// reaches the stream only at 32 bits.
void TBitmap::SaveToStream(TStream& Stream) {
  int32_t Bits = FPixelFormat == pf1bit ? 1 : FPixelFormat == pf4bit ? 4 : FPixelFormat == pf8bit ? 8
                 : FPixelFormat == pf24bit                            ? 24
                                                                      : 32;
  std::vector<uint32_t> Palette;
  if (Bits <= 8) {
    for (int32_t Y = 0; Y < FHeight && Bits <= 8; ++Y)
      for (int32_t X = 0; X < FWidth; ++X) {
        const uint32_t RGB = GetScanLine(Y)[X] & 0xFFFFFF;
        if (std::find(Palette.begin(), Palette.end(), RGB) != Palette.end()) continue;
        // At 8 bits the 257th distinct colour lands here. The break leaves the inner loop, and the
        // changed Bits ends the outer one.
        if (Palette.size() == (1u << Bits)) {
          Bits = 24;
          break;
        }
        Palette.push_back(RGB);
      }
    // The palette is filled up to the full 2, 16 or 256 entries that the header announces. The
    // zeros come last and std::find returns the first match, so they do not disturb the indexes of
    // real colours.
    if (Bits <= 8) Palette.resize(size_t(1) << Bits, 0);
    else Palette.clear();
  }
  const int64_t RowBytes = FormatsRowBytes(FWidth, Bits);
  // 54 without a palette, 14 + 40 + 1024 = 1078 at 8 bits.
  const uint32_t PixelsAt = uint32_t(14 + 40 + Palette.size() * 4);
  std::vector<uint8_t> Out;
  Out.push_back('B');
  Out.push_back('M');
  // The total size must be exact, since LoadFromStream uses it to stop at the end of the bitmap
  // when other data follows.
  FormatsPut32(Out, uint32_t(PixelsAt + RowBytes * FHeight));
  FormatsPut32(Out, 0);
  FormatsPut32(Out, PixelsAt);
  FormatsPut32(Out, 40);
  FormatsPut32(Out, uint32_t(FWidth));
  FormatsPut32(Out, uint32_t(FHeight));
  FormatsPut16(Out, 1);
  FormatsPut16(Out, uint32_t(Bits));
  FormatsPut32(Out, 0);
  FormatsPut32(Out, uint32_t(RowBytes * FHeight));
  FormatsPut32(Out, 2835);
  FormatsPut32(Out, 2835);
  FormatsPut32(Out, uint32_t(Palette.size()));
  FormatsPut32(Out, 0);
  // Swaps red and blue: 0x0000FF, red here, becomes 0x00FF0000, which is stored as the bytes 00 00
  // FF 00 in the file's blue, green, red order.
  for (uint32_t C : Palette) FormatsPut32(Out, (C & 0xFF) << 16 | (C & 0xFF00) | ((C >> 16) & 0xFF));
  // The height was written as a positive number, which means bottom-up, so the last row goes out
  // first.
  for (int32_t Y = FHeight - 1; Y >= 0; --Y) {
    const uint32_t* Row = GetScanLine(Y);
    // Starting from zeros supplies the row padding and lets the packed pixels below be merged in
    // with |=.
    std::vector<uint8_t> Line(size_t(RowBytes), 0);
    for (int32_t X = 0; X < FWidth; ++X) {
      const uint32_t W = Row[X];
      if (Bits <= 8) {
        const auto Index = uint32_t(std::find(Palette.begin(), Palette.end(), W & 0xFFFFFF) - Palette.begin());
        const int64_t Bit = int64_t(X) * Bits;
        // The reverse of the unpacking in FormatsReadDib: at 1 bit, X = 0 is shifted by 7 and X =
        // 7 by 0.
        Line[size_t(Bit / 8)] |= uint8_t(Index << (8 - Bits - Bit % 8));
      } else {
        uint8_t* Q = Line.data() + size_t(X) * size_t(Bits / 8);
        Q[0] = uint8_t(W >> 16);
        Q[1] = uint8_t(W >> 8);
        Q[2] = uint8_t(W);
        if (Bits == 32) Q[3] = uint8_t(W >> 24);
      }
    }
    Out.insert(Out.end(), Line.begin(), Line.end());
  }
  Stream.WriteBuffer(Out.data(), int64_t(Out.size()));
}

// Copies the pixels row by row, so the two bitmaps can be edited separately afterwards. A source
// that is null or no TBitmap is left to the inherited Assign. OnChange is not copied; this
// bitmap's own handler is told.
void TBitmap::Assign(const TPersistent* Source) {
  const auto* From = dynamic_cast<const TBitmap*>(Source);
  if (!From) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this test the SetSize(0, 0) below would throw away the pixels that are about to be
  // copied.
  if (From == this) return;
  SetSize(0, 0);
  SetSize(From->FWidth, From->FHeight);
  for (int32_t Y = 0; Y < FHeight; ++Y)
    std::memcpy(GetScanLine(Y), const_cast<TBitmap*>(From)->GetScanLine(Y), size_t(FWidth) * 4);
  FPixelFormat = From->FPixelFormat;
  FAlphaFormat = From->FAlphaFormat;
  FTransparent = From->FTransparent;
  FTransparentColor = From->FTransparentColor;
  FScaleFactor = From->FScaleFactor;
  Changed();
}

void TBitmap::ReadData(TStream& Stream) {
  const uint32_t Count = Stream.ReadValue<uint32_t>();
  // The block is cut out by its count and decoded from a stream of its own, so the outer stream
  // stands right after the block however much of it the decoder uses.
  const std::vector<uint8_t> Bytes = ReadGraphicBytes(Stream, Count);
  TMemoryStream Data;
  Data.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  // Writing left the position at the end, where LoadFromStream would find nothing.
  Data.SetPosition(0);
  LoadFromStream(Data);
}

void TBitmap::WriteData(TStream& Stream) {
  // The length goes in front of the data, so the image has to be encoded before its size is known.
  TMemoryStream Data;
  SaveToStream(Data);
  Stream.WriteValue(uint32_t(Data.GetSize()));
  Stream.WriteBuffer(Data.GetMemory(), Data.GetSize());
}

// --- TIcon

int32_t TIcon::GetWidth() const { return FImages.empty() ? 0 : FImages.front().Bitmap->GetWidth(); }
// Width and height are those of the first image in the file, which need not be the one that Draw
// selects.
int32_t TIcon::GetHeight() const { return FImages.empty() ? 0 : FImages.front().Bitmap->GetHeight(); }

// Picks the narrowest image at least as wide as wanted, else the widest one. Width 16 at scale 2
// wants 32: from 16, 32 and 48 it takes 32, from 16 and 24 it takes 24. Equal widths are decided
// by the higher bit depth, then by file order. The result is null for an empty icon and points
// into FImages, so it does not outlast a load or Assign.
const TIcon::TIconImage* TIcon::FindImage(int32_t Width, double Scale) const {
  const double Wanted = Width * (Scale > 0 ? Scale : 1);
  const TIconImage* Best = nullptr;
  const TIconImage* Widest = nullptr;
  for (const TIconImage& Image : FImages) {
    const int32_t W = Image.Bitmap->GetWidth();
    if (!Widest || W > Widest->Bitmap->GetWidth() ||
        (W == Widest->Bitmap->GetWidth() && Image.BitCount > Widest->BitCount))
      Widest = &Image;
    if (W >= Wanted && (!Best || W < Best->Bitmap->GetWidth() ||
                        (W == Best->Bitmap->GetWidth() && Image.BitCount > Best->BitCount)))
      Best = &Image;
  }
  return Best ? Best : Widest;
}

void TIcon::Draw(TCanvas& Canvas, const TRect& Rect) {
  if (const TIconImage* Image = FindImage(Rect.Width(), Canvas.GetBackingScaleFactor()))
    Canvas.StretchDraw(Rect, *Image->Bitmap);
}

void TIcon::LoadFromStream(TStream& Stream) {
  std::vector<uint8_t> Data = FormatsReadAll(Stream, FormatsBadIcon);
  TFormatsCursor C{Data.data(), Data.size(), 0, FormatsBadIcon};
  const uint8_t* Dir = C.Take(6);
  // Type 1 is an icon and 2 a cursor; both share the layout of a 6-byte header followed by 16-byte
  // entries.
  const uint16_t Type = FormatsU16(Dir + 2), Count = FormatsU16(Dir + 4);
  if (FormatsU16(Dir) != 0 || (Type != 1 && Type != 2) || Count == 0) FormatsBadIcon();
  // A count larger than the directory present reads entries past the data's
  // end or out of the images' own bytes (an image the directory lists starts
  // inside the directory): the stream's error, as for a bitmap cut short.
  const size_t DirectoryEnd = C.Pos + size_t(Count) * 16;
  if (DirectoryEnd > Data.size()) throw EReadError("Stream read error");
  const uint8_t* Entries = C.Take(size_t(Count) * 16);
  for (uint16_t I = 0; I < Count; ++I)
    if (FormatsU32(Entries + size_t(I) * 16 + 12) < DirectoryEnd) throw EReadError("Stream read error");
  std::vector<TIconImage> Images;
  for (uint16_t I = 0; I < Count; ++I) {
    const uint8_t* E = Entries + size_t(I) * 16;
    const uint32_t Size = FormatsU32(E + 8), Offset = FormatsU32(E + 12);
    // Offset is tested first so that Data.size() - Offset cannot wrap. The minimum of 40 bytes
    // rules out the short 12-byte header.
    if (Offset > Data.size() || Size > Data.size() - Offset || Size < 40) FormatsBadIcon();
    // Each image gets a cursor limited to its own bytes, so a damaged header cannot make it read
    // into the next image.
    TFormatsCursor Image{Data.data() + Offset, Size, 0, FormatsBadIcon};
    std::vector<uint8_t> Mask;
    TFormatsDib Dib = FormatsReadDib(Image, true, &Mask, -1);
    // 32-bit images carry their alpha; one whose alpha is all zero (or any
    // other depth) takes it from the AND mask.
    bool UseMask = Dib.BitCount != 32;
    if (!UseMask) UseMask = std::all_of(Dib.Pixels.begin(), Dib.Pixels.end(), [](uint32_t P) { return P >> 24 == 0; });
    for (size_t P = 0; P < Dib.Pixels.size(); ++P)
      if (UseMask) Dib.Pixels[P] = (Dib.Pixels[P] & 0xFFFFFF) | (Mask[P] ? 0u : 0xFF000000u);
    TIconImage Result;
    // The depth from the file is kept next to the bitmap, which is set to 32 bits below, because
    // FindImage uses it to choose between images of equal width.
    Result.BitCount = Dib.BitCount;
    // In a cursor's entry these two fields hold the hot spot; for an icon they are not read.
    if (Type == 2) Result.HotSpot = Point(FormatsU16(E + 4), FormatsU16(E + 6));
    Result.Bitmap = std::make_shared<TBitmap>();
    Result.Bitmap->SetSize(Dib.Width, Dib.Height);
    for (int32_t Y = 0; Y < Dib.Height; ++Y)
      std::memcpy(Result.Bitmap->GetScanLine(Y), Dib.Pixels.data() + size_t(Y) * size_t(Dib.Width),
                  size_t(Dib.Width) * 4);
    Result.Bitmap->SetPixelFormat(pf32bit);
    Result.Bitmap->SetAlphaFormat(TBitmap::afDefined);
    Images.push_back(std::move(Result));
  }
  // The members are replaced after all images have decoded, so an exception above leaves the old
  // icon whole. FData keeps the source bytes for SaveToStream.
  FImages = std::move(Images);
  FCursor = Type == 2;
  FData = std::move(Data);
  Changed();
}

void TIcon::Assign(const TPersistent* Source) {
  const auto* From = dynamic_cast<const TIcon*>(Source);
  if (!From) {
    TPersistent::Assign(Source);
    return;
  }
  if (From == this) return;
  // This copies the list but not the bitmaps, which both icons then share. Loading either icon
  // builds a new list and leaves the other's images alone.
  FImages = From->FImages;
  FCursor = From->FCursor;
  FData = From->FData;
  Changed();
}

// Gives back the bytes as they were loaded instead of encoding FImages, so nothing is lost in a
// round trip. Without loaded data nothing is written.
void TIcon::SaveToStream(TStream& Stream) {
  if (!FData.empty()) Stream.WriteBuffer(FData.data(), int64_t(FData.size()));
}

// --- TPicture

namespace {

struct TFormatsEntry {
  std::string Extension;
  std::string Description;
  std::string ClassName;
  TGraphicFactory Factory;
};

// Guards the registry. FormatsRegistry does not take it, so its callers must hold it for as long
// as they use the reference.
std::mutex FormatsLock;

// Never freed: the program end unregisters formats (the windowing port's
// end), and a static object made after its finalisation was added would be
// destroyed before it runs.
std::vector<TFormatsEntry>& FormatsRegistry() {
  static auto* const Registry = new std::vector<TFormatsEntry>{
      {"bmp", "Bitmaps", "TBitmap", [] { return std::unique_ptr<TGraphic>(new TBitmap); }},
      {"ico", "Icons", "TIcon", [] { return std::unique_ptr<TGraphic>(new TIcon); }},
      {"cur", "Cursors", "TIcon", [] { return std::unique_ptr<TGraphic>(new TIcon); }},
  };
  return *Registry;
}

}  // namespace

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  const std::string& ClassName, TGraphicFactory Factory) {
  std::lock_guard Lock(FormatsLock);
  // Lookups run from the back, so a format added here takes precedence over an earlier one with
  // the same extension, built-in ones included. LoadFromFile lowers the extension it looks for, so
  // it is stored in lower case, and without a dot.
  FormatsRegistry().push_back({LowerCase(Extension), Description, ClassName, Factory});
}

void TPicture::UnregisterGraphicClass(const std::string& ClassName) {
  std::lock_guard Lock(FormatsLock);
  auto& R = FormatsRegistry();
  // Removes all entries of the class: "TIcon" takes both ico and cur with it.
  R.erase(std::remove_if(R.begin(), R.end(), [&](const TFormatsEntry& E) { return E.ClassName == ClassName; }),
          R.end());
}

// Returns null for an unknown class. The factory runs while the lock is held, and std::mutex is
// not recursive, so a factory must not call back into the registry.
std::unique_ptr<TGraphic> TPicture::CreateGraphic(const std::string& ClassName) {
  std::lock_guard Lock(FormatsLock);
  const auto& R = FormatsRegistry();
  for (auto It = R.rbegin(); It != R.rend(); ++It)
    if (It->ClassName == ClassName) return It->Factory();
  return nullptr;
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::GraphicChanged(TObject*) { Changed(); }

// Takes ownership and destroys the previous graphic. The graphic's OnChange is overwritten so that
// later edits to it reach the picture's own OnChange; a null value clears the picture and still
// notifies.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> Value) {
  FGraphic = std::move(Value);
  if (FGraphic) FGraphic->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  Changed();
}

// A picture that is empty or holds another kind of graphic gets a new, empty bitmap, and the old
// graphic is lost. The reference is good until the graphic is replaced.
TBitmap& TPicture::GetBitmap() {
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) SetGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap&>(*FGraphic);
}

void TPicture::LoadFromFile(const std::string& FileName) {
  const size_t Dot = FileName.find_last_of('.');
  const size_t Slash = FileName.find_last_of('/');
  // A dot before the last slash belongs to a directory: "a.b/file" has no extension, while
  // "a.b/File.BMP" gives "bmp".
  std::string Ext = Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)
                        ? std::string()
                        : LowerCase(FileName.substr(Dot + 1));
  TGraphicFactory Factory = nullptr;
  {
    // The lock covers the search alone; the factory and the file access run after it is released.
    std::lock_guard Lock(FormatsLock);
    const auto& R = FormatsRegistry();
    for (auto It = R.rbegin(); It != R.rend() && !Factory; ++It)
      if (It->Extension == Ext) Factory = It->Factory;
  }
  if (!Factory) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {Ext}));
  std::unique_ptr<TGraphic> Graphic = Factory();
  // Loading happens before SetGraphic, so a failure keeps the current graphic, and a success sends
  // the picture one notification.
  Graphic->LoadFromFile(FileName);
  SetGraphic(std::move(Graphic));
}

void TPicture::SaveToFile(const std::string& FileName) {
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::DefineProperties(TFiler& Filer) {
  // The last argument says whether there is anything to write, so an empty picture stores no data.
  Filer.DefineBinaryProperty("Data", TStreamProc(this, &TPicture::ReadData), TStreamProc(this, &TPicture::WriteData),
                             FGraphic != nullptr);
}

// Expects a length byte, the class name and then the graphic's own data: for a bitmap 7,
// "TBitmap", a four-byte count and the BMP. An empty name clears the picture. So does a class that
// is not registered, and its data is then left unread.
void TPicture::ReadData(TStream& Stream) {
  const uint8_t Length = Stream.ReadValue<uint8_t>();
  std::string Name(Length, '\0');
  Stream.ReadBuffer(Name.data(), Length);
  if (Name.empty()) {
    SetGraphic(nullptr);
    return;
  }
  std::unique_ptr<TGraphic> Graphic = CreateGraphic(Name);
  if (Graphic) Graphic->ReadData(Stream);
  SetGraphic(std::move(Graphic));
}

void TPicture::WriteData(TStream& Stream) {
  const std::string Name = FGraphic ? FGraphic->ClassName() : std::string();
  // The length has to fit one byte, so a longer name is cut to 255 characters. Without a graphic a
  // single 0 is written, which ReadData takes as an empty picture.
  const uint8_t Length = uint8_t(std::min<size_t>(Name.size(), 255));
  Stream.WriteValue(Length);
  Stream.WriteBuffer(Name.data(), Length);
  if (FGraphic) FGraphic->WriteData(Stream);
}
