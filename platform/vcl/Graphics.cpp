/*
 * Keeps a bitmap in aligned pixel memory and paints into it through a canvas. TCanvas::Draw and
 * StretchDraw hand over to TBitmap::Draw, which passes the packed copy FImage to the canvas's
 * DrawImage. A bitmap's own canvas writes the target's pixel memory and ends in Changed, which
 * refreshes the target's FImage. Code that writes through GetScanLine must call Changed itself, or
 * later drawing shows the old copy.
 */
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::align_val_t PixelAlignment{16};

// The canvas of a bitmap: draws into the bitmap's pixel memory (not its
// native image), nearest pixel when scaling.
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& Owner) : FOwner(Owner) {}
  double GetBackingScaleFactor() const override { return FOwner.GetScaleFactor(); }
  void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) override;

private:
  TBitmap& FOwner;
};

}  // namespace

uint32_t ColorToRGB(uint32_t Color) {
  if (Color == clBtnFace) return 0xF0F0F0;
  return Color & 0xFFFFFF;
}

void TCanvas::FillRect(const TRect& Rect, uint32_t Color) {
  TBitmapImage Pixel;
  Pixel.Width = Pixel.Height = 1;
  // ColorToRGB has cleared the top byte, so full alpha is put back here.
  Pixel.Pixels.assign(1, ColorToRGB(Color) | 0xFF000000u);
  DrawImage(Rect, Pixel, ::Rect(0, 0, 1, 1));
}

namespace {

// Copies whole words, alpha included, without blending. Clipping moves only the loop bounds;
// source positions are still measured from the unclipped Dest, so a target hanging over an edge
// keeps its scale. With Dest.Left 10, width 4 and a source 2 wide, X 10 to 13 read columns 0, 0,
// 1, 1.
void TBitmapCanvas::DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) {
  const int64_t DW = Dest.Width(), DH = Dest.Height();
  const int64_t SW = Source.Width(), SH = Source.Height();
  if (DW <= 0 || DH <= 0 || SW <= 0 || SH <= 0) return;
  const int32_t X0 = std::max<int32_t>(Dest.Left, 0), X1 = std::min<int32_t>(Dest.Right, FOwner.GetWidth());
  const int32_t Y0 = std::max<int32_t>(Dest.Top, 0), Y1 = std::min<int32_t>(Dest.Bottom, FOwner.GetHeight());
  for (int32_t Y = Y0; Y < Y1; ++Y) {
    const int64_t SY = Source.Top + (Y - int64_t(Dest.Top)) * SH / DH;
    if (SY < 0 || SY >= Image.Height) continue;
    uint32_t* Row = FOwner.GetScanLine(Y);
    for (int32_t X = X0; X < X1; ++X) {
      const int64_t SX = Source.Left + (X - int64_t(Dest.Left)) * SW / DW;
      if (SX < 0 || SX >= Image.Width) continue;
      Row[X] = Image.Pixels[size_t(SY) * size_t(Image.Width) + size_t(SX)];
    }
  }
  // Runs after the loops, so a bitmap drawn onto itself reads its old FImage throughout.
  FOwner.Changed();
}

}  // namespace

void TCanvas::StretchDraw(const TRect& Rect, TBitmap& Bitmap) { Bitmap.Draw(*this, Rect); }

void TCanvas::Draw(int32_t X, int32_t Y, TBitmap& Bitmap) {
  StretchDraw(::Rect(X, Y, X + Bitmap.GetWidth(), Y + Bitmap.GetHeight()), Bitmap);
}

void TBitmap::TAlignedDelete::operator()(uint32_t* P) const { ::operator delete[](P, PixelAlignment); }

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int32_t Width, int32_t Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  if (Width == FWidth && Height == FHeight) return;
  // 64-bit sizes: a width near the top of the range must not wrap the stride.
  const int64_t Stride = (int64_t(Width) * 4 + 15) / 16 * 16;
  const int64_t Bytes = Stride * Height;
  // FRowStride is 32-bit, so a longer row is refused before anything is allocated.
  if (Stride > INT32_MAX || uint64_t(Bytes) > std::min<uint64_t>(SIZE_MAX / 2, uint64_t(1) << 40))
    throw EOutOfResources("Not enough storage is available to process this command");
  std::unique_ptr<uint32_t[], TAlignedDelete> Pixels;
  if (Width > 0 && Height > 0) {
    uint32_t* Block = static_cast<uint32_t*>(::operator new[](size_t(Bytes), PixelAlignment, std::nothrow));
    if (!Block) throw EOutOfResources("Not enough storage is available to process this command");
    Pixels.reset(Block);
    std::memset(Block, 0, size_t(Bytes));
    const int32_t CopyBytes = std::min(Width, FWidth) * 4;
    // GetScanLine still uses the old block and old FRowStride here, so the members may change only
    // after this copy.
    for (int32_t Y = 0; Y < std::min(Height, FHeight) && CopyBytes > 0; ++Y)
      std::memcpy(reinterpret_cast<uint8_t*>(Block) + Stride * Y, GetScanLine(Y), size_t(CopyBytes));
  }
  FPixels = std::move(Pixels);
  FWidth = Width;
  FHeight = Height;
  FRowStride = static_cast<int32_t>(Stride);
  Changed();
}

uint32_t* TBitmap::GetScanLine(int32_t Y) {
  if (!FPixels) return nullptr;
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(FPixels.get()) + int64_t(FRowStride) * Y);
}

TCanvas& TBitmap::GetCanvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(*this);
  return *FCanvas;
}

void TBitmap::Changed() {
  ++FChangeCount;
  FImage.Width = FWidth;
  FImage.Height = FHeight;
  FImage.Pixels.resize(FPixels ? size_t(FWidth) * size_t(FHeight) : 0);
  // Goes row by row because FImage has no padding: at width 3 rows lie 16 bytes apart in memory,
  // 12 in the copy.
  for (int32_t Y = 0; FPixels && Y < FHeight; ++Y)
    std::memcpy(FImage.Pixels.data() + size_t(Y) * size_t(FWidth), GetScanLine(Y), size_t(FWidth) * 4);
}

void TBitmap::Draw(TCanvas& Canvas, const TRect& Rect) {
  Canvas.DrawImage(Rect, FImage, ::Rect(0, 0, FImage.Width, FImage.Height));
}
