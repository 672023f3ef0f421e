/*
 * Holds a pixel buffer inside a TBitmap and postpones telling that bitmap about writes until it is
 * drawn. The writers copy straight into FPixels and raise the atomic FChangeCount; DrawRect and
 * GetImage call FlushChanges first, which announces the counted writes together. FPixels points
 * into the memory of FBitmap, so replacing the bitmap ends the life of pointers taken from
 * GetPixels, and resizing, assigning or loading must not overlap with writers.
 */
#include "general/GenBitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "general/OrvaneSystem.h"

void UnpackPixels24(const void* Source, void* Dest, int32_t Count) {
  const uint8_t* S = static_cast<const uint8_t*>(Source);
  uint8_t* D = static_cast<uint8_t*>(Dest);
  for (int32_t I = 0; I < Count; ++I, S += 3, D += 4) {
    D[0] = S[0];
    D[1] = S[1];
    D[2] = S[2];
    D[3] = 255;
  }
}

TDirectBitmap::TDirectBitmap() = default;
TDirectBitmap::~TDirectBitmap() = default;

// Reads FWidth and FHeight, so callers set them first. An empty bitmap has no row to point at;
// FPixels is then null, which turns the writers into no-ops.
void TDirectBitmap::CreateBitmap() {
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetPixelFormat(pf32bit);
  Bitmap->SetWidth(FWidth);
  Bitmap->SetHeight(FHeight);
  FBitmap = std::move(Bitmap);
  FRowStride = FBitmap->GetRowStride();
  FPixels = FBitmap->GetEmpty() ? nullptr : reinterpret_cast<uint8_t*>(FBitmap->GetScanLine(0));
}

void TDirectBitmap::FreeBitmap() {
  FBitmap.reset();
  FPixels = nullptr;
}

void TDirectBitmap::SetSize(int32_t Width, int32_t Height) {
  // A new object is already 0 x 0, so asking for that size creates nothing; GetBitmap makes the
  // bitmap when it is needed.
  if (Width == FWidth && Height == FHeight) return;
  FreeBitmap();
  FWidth = Width;
  FHeight = Height;
  CreateBitmap();
}

void TDirectBitmap::Assign(const TDirectBitmap& Source) {
  if (&Source == this) return;
  SetSize(Source.FWidth, Source.FHeight);
  if (FPixels && Source.FPixels) std::memcpy(FPixels, Source.FPixels, size_t(FRowStride) * size_t(FHeight));
  Changed();
}

TAlphaColor TDirectBitmap::GetPixel(int32_t X, int32_t Y) const {
  TAlphaColor Pixel;
  // The offset is computed in 64 bits, because row times stride can exceed 32 bits. With a stride
  // of 40, X 3 and Y 2 give byte 92.
  std::memcpy(&Pixel, FPixels + int64_t(Y) * FRowStride + int64_t(X) * 4, 4);
  return Pixel;
}

void TDirectBitmap::WritePixels(int32_t X, int32_t Y, int32_t Count, const TAlphaColor* Source) {
  if (!FPixels) return;
  std::memcpy(FPixels + int64_t(Y) * FRowStride + int64_t(X) * 4, Source, size_t(Count) * 4);
  Changed();
}

void TDirectBitmap::FillPixels(const TRect& R, TAlphaColor Color) {
  // Right and Bottom are exclusive. An empty or inverted rectangle writes nothing and counts no
  // change.
  if (!FPixels || R.Left >= R.Right || R.Top >= R.Bottom) return;
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
    auto* Row = reinterpret_cast<TAlphaColor*>(FPixels + int64_t(Y) * FRowStride);
    std::fill(Row + R.Left, Row + R.Right, Color);
  }
  Changed();
}

void TDirectBitmap::WritePixelsDoubled(int32_t X, int32_t Y, int32_t Count, const TAlphaColor* Source) {
  if (!FPixels) return;
  auto* Row0 = reinterpret_cast<TAlphaColor*>(FPixels + int64_t(Y) * FRowStride) + X;
  // In the last row Row1 is Row0 itself, so the second store repeats the first instead of running
  // past the pixel memory.
  auto* Row1 = Y + 1 < FHeight ? reinterpret_cast<TAlphaColor*>(reinterpret_cast<uint8_t*>(Row0) + FRowStride) : Row0;
  for (int32_t I = 0; I < Count; ++I) {
    // Count 3 at X 10 fills columns 10 to 15, so the caller needs 2 * Count columns from X on.
    Row0[2 * I] = Row0[2 * I + 1] = Source[I];
    Row1[2 * I] = Row1[2 * I + 1] = Source[I];
  }
  Changed();
}

TBitmap& TDirectBitmap::GetBitmap() {
  if (!FBitmap) CreateBitmap();
  return *FBitmap;
}

void TDirectBitmap::FlushChanges() {
  int32_t Count = 0;
  // Works as a read: a nonzero counter makes the exchange fail and puts its value in Count, while
  // zero is replaced by zero. If 3 is read and another write lands before the reset, the counter
  // is 4, the reset fails, and the next flush announces again.
  FChangeCount.compare_exchange_strong(Count, 0, std::memory_order_acq_rel);
  if (Count == 0) return;
  // Count now holds what was read. The bitmap copies the pixel memory after
  // this point, so every write counted up to the read is shown.
  GetBitmap().Changed();
  if (FFlushHook) FFlushHook(this);
  // Writes counted since the read make the exchange fail and stay pending.
  FChangeCount.compare_exchange_strong(Count, 0, std::memory_order_acq_rel);
}

const TBitmapImage& TDirectBitmap::GetImage() {
  FlushChanges();
  return GetBitmap().GetImage();
}

void TDirectBitmap::DrawRect(TCanvas& Canvas, const TRect& DestRect, const TRect& SourceRect) {
  FlushChanges();
  Canvas.DrawBitmap(DestRect, GetBitmap(), SourceRect);
}

void TDirectBitmap::DrawOffset(TCanvas& Canvas, const TRect& Rect, int32_t DX, int32_t DY) {
  // The leading :: is needed because the parameter Rect hides the function of that name.
  DrawRect(Canvas, ::Rect(Rect.Left + DX, Rect.Top + DY, Rect.Right + DX, Rect.Bottom + DY), Rect);
}

void TDirectBitmap::Draw(TCanvas& Canvas, int32_t X, int32_t Y) {
  DrawRect(Canvas, ::Rect(X, Y, X + FWidth, Y + FHeight), ::Rect(0, 0, FWidth, FHeight));
}

void TDirectBitmap::RaiseDIBRangeError() { throw EDIBError("DIB coordinates outside supported range"); }

namespace {

struct TResourceHolder {
  HGLOBAL Data = nullptr;
  // Releases the resource on each way out, including the throws in LoadFromResource.
  ~TResourceHolder() { FreeResource(Data); }
};

int32_t BitmapReadInt32(const uint8_t* P) {
  return int32_t(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24);
}

}  // namespace

void TDirectBitmap::LoadFromResource(const std::string& Name) {
  const HMODULE Module = GetMainInstance();
  const HRSRC Resource = FindResource(Module, Name, RT_BITMAP);
  if (Resource == nullptr) throw EDIBError(Format("Could not load bitmap resource '%s'", {Name}));
  TResourceHolder Holder;
  Holder.Data = LoadResource(Module, Resource);
  const auto* Data = static_cast<const uint8_t*>(LockResource(Holder.Data));
  const int64_t Size = SizeofResource(Module, Resource);
  auto Invalid = [&Name] { return EDIBError(Format("Invalid bitmap resource '%s'", {Name})); };
  // A bundle's bitmap resource is a whole ".bmp" file: its 14-byte file
  // header comes before the information header and gives the rows' offset.
  int64_t Header = 0, Rows = 40;
  if (Size >= 14 && Data[0] == 'B' && Data[1] == 'M') {
    Header = 14;
    // Taken as unsigned, so a large offset stays positive and fails the range check below.
    Rows = uint32_t(BitmapReadInt32(Data + 10));
  }
  if (Size < Header + 40) throw Invalid();
  const uint8_t* Info = Data + Header;
  const int32_t Width = BitmapReadInt32(Info + 4), Height = BitmapReadInt32(Info + 8);
  const uint16_t Planes = uint16_t(Info[12] | Info[13] << 8), BitCount = uint16_t(Info[14] | Info[15] << 8);
  if (Height <= 0 || Planes != 1 || BitCount != 24 || Width < 0) throw Invalid();
  // Stored rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and occupy 16.
  const int64_t SourceStride = (int64_t(Width) * 3 + 3) / 4 * 4;
  // Dividing avoids the overflow that Height * SourceStride could cause; the max keeps a width of
  // 0 from dividing by zero.
  if (Rows < Header + 40 || Rows > Size || (Size - Rows) / std::max<int64_t>(SourceStride, 1) < Height) throw Invalid();
  // The old bitmap is given up only here, after the checks that can reject the resource.
  FreeBitmap();
  FWidth = Width;
  FHeight = Height;
  CreateBitmap();
  std::vector<TAlphaColor> Row(static_cast<size_t>(Width));
  // The file stores its bottom row first: with Height 3, stored row 0 goes to Y 2 and stored row 2
  // to Y 0.
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    UnpackPixels24(Data + Rows + int64_t(Height - 1 - Y) * SourceStride, Row.data(), Width);
    WritePixels(0, Y, Width, Row.data());
  }
}
