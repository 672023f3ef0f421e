/*
 * Keeps equally sized images cut out of larger bitmaps, draws them by index and streams them. Add,
 * AddMasked, Replace and ReadData all end in Cut, which turns a grid of cells into separate 32-bit
 * bitmaps; Append or an assignment then stores them, and Change tells the links and OnChange. Cell
 * sizes come from the list's size in points times FScale, so changing either one empties the list,
 * and the stored images always match the current cell size. WriteData relies on that when it
 * copies them into one grid.
 */
#include "platform/vcl/ImgList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

[[noreturn]] void ImgListBadStream() { throw EReadError("Failed to read ImageList data from stream"); }

// The low byte comes first: bytes 0x49, 0x4C give 0x4C49.
uint16_t ImgListU16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }

}  // namespace

// A link and its list may die in either order: the link takes itself out of the list here, and the
// list's destructor clears FSender in the links that remain.
TChangeLink::~TChangeLink() {
  if (FSender) FSender->UnRegisterChanges(*this);
}

TCustomImageList::TCustomImageList(TComponent* Owner) : TComponent(Owner) {}

TCustomImageList::~TCustomImageList() {
  for (TChangeLink* Link : FLinks) Link->FSender = nullptr;
}

// The lower bound of 1 keeps a cell from having no pixels. Images cut to the old size cannot be
// kept, hence Clear.
void TCustomImageList::SetSize(int32_t Width, int32_t Height) {
  Width = std::clamp(Width, 1, MaxGraphicSide);
  Height = std::clamp(Height, 1, MaxGraphicSide);
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  Clear();
}

void TCustomImageList::SetScale(double Value) {
  // Written as a negated comparison so that NaN fails it too. A value out of range becomes 1 and
  // is not clamped: 20 gives 1, not 16.
  if (!(Value > 0) || !std::isfinite(Value) || Value > 16) Value = 1;
  if (Value == FScale) return;
  FScale = Value;
  Clear();
}

// Rounds to the nearest pixel, 15 points at 1.5 giving 23. The floor of 1 matters because Cut
// divides by the result.
int32_t TCustomImageList::CellWidth() const { return std::max<int32_t>(1, int32_t(std::lround(FWidth * FScale))); }
int32_t TCustomImageList::CellHeight() const { return std::max<int32_t>(1, int32_t(std::lround(FHeight * FScale))); }

// Takes whole cells only, left to right and then down, at most Limit of them. With 16-pixel cells
// a 70 x 40 image has 4 columns and 2 rows; the 6 columns and 8 rows of pixels left over are
// ignored, and cell 5 starts at (16, 16). Transparent, when given, needs one entry per pixel of
// Image.
std::vector<std::shared_ptr<TBitmap>> TCustomImageList::Cut(TBitmap& Image, const std::vector<uint8_t>* Transparent,
                                                             bool HonourAlpha, int32_t Limit) const {
  const int32_t CW = CellWidth(), CH = CellHeight();
  const int32_t Columns = Image.GetWidth() / CW, Rows = Image.GetHeight() / CH;
  const int64_t Cells = std::min<int64_t>(int64_t(Columns) * Rows, Limit);
  std::vector<std::shared_ptr<TBitmap>> Result;
  // An image narrower than a cell has Columns 0, but then Cells is 0 as well and the divisions by
  // Columns never run.
  for (int64_t I = 0; I < Cells; ++I) {
    const int32_t X0 = int32_t(I % Columns) * CW, Y0 = int32_t(I / Columns) * CH;
    auto Cell = std::make_shared<TBitmap>();
    Cell->SetPixelFormat(pf32bit);
    Cell->SetSize(CW, CH);
    for (int32_t Y = 0; Y < CH; ++Y) {
      const uint32_t* Src = Image.GetScanLine(Y0 + Y) + X0;
      uint32_t* Dest = Cell->GetScanLine(Y);
      for (int32_t X = 0; X < CW; ++X) {
        uint32_t W = Src[X];
        // A transparency map overrides the image's own alpha: marked pixels become 0, others fully
        // opaque. Without a map the alpha is kept only if HonourAlpha is set.
        if (Transparent) {
          const bool Clear = (*Transparent)[size_t(Y0 + Y) * size_t(Image.GetWidth()) + size_t(X0 + X)] != 0;
          W = Clear ? 0 : (W | 0xFF000000u);
        } else if (!HonourAlpha) {
          W |= 0xFF000000u;
        }
        Dest[X] = W;
      }
    }
    Cell->SetScaleFactor(FScale);
    Cell->SetAlphaFormat(TBitmap::afDefined);
    Result.push_back(std::move(Cell));
  }
  return Result;
}

void TCustomImageList::Append(std::vector<std::shared_ptr<TBitmap>>&& Images) {
  const size_t Needed = FImages.size() + Images.size();
  if (Needed > FImages.capacity()) {
    const size_t Step = size_t(FAllocBy);
    // Rounds up to a multiple of FAllocBy: 5 images in steps of 4 reserve 8. SetAllocBy keeps the
    // step at 1 or more, so the division holds.
    FImages.reserve((Needed + Step - 1) / Step * Step);
  }
  for (auto& Image : Images) FImages.push_back(std::move(Image));
}

std::vector<std::shared_ptr<TBitmap>> TCustomImageList::CutMasked(TBitmap& Image, TBitmap* Mask, int32_t Limit) const {
  std::vector<uint8_t> Transparent;
  if (Mask) {
    // Starts as all opaque, so pixels that a smaller mask does not cover stay visible.
    Transparent.assign(size_t(Image.GetWidth()) * size_t(Image.GetHeight()), 0);
    for (int32_t Y = 0; Y < std::min(Image.GetHeight(), Mask->GetHeight()); ++Y)
      for (int32_t X = 0; X < std::min(Image.GetWidth(), Mask->GetWidth()); ++X)
        Transparent[size_t(Y) * size_t(Image.GetWidth()) + size_t(X)] = (Mask->GetScanLine(Y)[X] & 0xFFFFFF) != 0;
  }
  return Cut(Image, Mask ? &Transparent : nullptr, Image.GetPixelFormat() == pf32bit, Limit);
}

// The new cell is cut before the old image is let go, so a failed cut leaves the list as it was
// and announces nothing.
bool TCustomImageList::Replace(int32_t Index, TBitmap& Image, TBitmap* Mask) {
  if (Index < 0 || Index >= GetCount()) return false;
  auto Images = CutMasked(Image, Mask, 1);
  if (Images.empty()) return false;
  FImages[size_t(Index)] = std::move(Images.front());
  Change();
  return true;
}

int32_t TCustomImageList::Add(TBitmap& Image, TBitmap* Mask) {
  auto Images = CutMasked(Image, Mask, INT32_MAX);
  if (Images.empty()) return -1;
  // Taken before Append, while the count is still the index the first new image will get.
  const int32_t First = GetCount();
  Append(std::move(Images));
  Change();
  return First;
}

int32_t TCustomImageList::AddMasked(TBitmap& Image, TColor MaskColor) {
  const TColor Key = ColorToRGB(MaskColor);
  std::vector<uint8_t> Transparent(size_t(Image.GetWidth()) * size_t(Image.GetHeight()));
  // Only the low 24 bits are compared, so a pixel's alpha does not affect the match.
  for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
    for (int32_t X = 0; X < Image.GetWidth(); ++X)
      Transparent[size_t(Y) * size_t(Image.GetWidth()) + size_t(X)] = (Image.GetScanLine(Y)[X] & 0xFFFFFF) == Key;
  auto Images = Cut(Image, &Transparent, false, INT32_MAX);
  if (Images.empty()) return -1;
  const int32_t First = GetCount();
  Append(std::move(Images));
  Change();
  return First;
}

// Later images move down by one, so indexes held elsewhere shift with them.
void TCustomImageList::Delete(int32_t Index) {
  if (Index < 0 || Index >= GetCount()) return;
  FImages.erase(FImages.begin() + Index);
  Change();
}

void TCustomImageList::Clear() {
  FImages.clear();
  Change();
}

TBitmap* TCustomImageList::GetImage(int32_t Index) const {
  return Index >= 0 && Index < GetCount() ? FImages[size_t(Index)].get() : nullptr;
}

void TCustomImageList::Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled) {
  TBitmap* Image = GetImage(Index);
  if (!Image) return;
  const double Opacity = Canvas.GetOpacity();
  // Halves the canvas's current opacity instead of setting 0.5, so 0.8 becomes 0.4; the former
  // value is put back after drawing.
  if (!Enabled) Canvas.SetOpacity(Opacity * 0.5);
  Canvas.StretchDraw(Rect(X, Y, X + FWidth, Y + FHeight), *Image);
  Canvas.SetOpacity(Opacity);
}

bool TCustomImageList::Overlay(int32_t ImageIndex, int32_t Overlay) {
  if (Overlay < 0 || Overlay >= OverlayCount) return false;
  // ImageIndex is stored unchecked; GetImage rejects a bad one when the overlay is drawn.
  FOverlays[Overlay] = ImageIndex;
  Change();
  return true;
}

int32_t TCustomImageList::GetOverlayImage(int32_t Overlay) const {
  return Overlay >= 0 && Overlay < OverlayCount ? FOverlays[Overlay] : -1;
}

void TCustomImageList::DrawOverlay(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, int32_t Overlay,
                                   bool Enabled) {
  Draw(Canvas, X, Y, Index, Enabled);
  const int32_t OverlayImage = GetOverlayImage(Overlay);
  if (OverlayImage >= 0) Draw(Canvas, X, Y, OverlayImage, Enabled);
}

void TCustomImageList::RegisterChanges(TChangeLink& Link) {
  // Leaving the former list first keeps a link in one list at a time and only once, even when it
  // registers with the same list again.
  if (Link.FSender) Link.FSender->UnRegisterChanges(Link);
  FLinks.push_back(&Link);
  Link.FSender = this;
}

void TCustomImageList::UnRegisterChanges(TChangeLink& Link) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), &Link), FLinks.end());
  if (Link.FSender == this) Link.FSender = nullptr;
}

void TCustomImageList::Change() {
  // A copy: a handler may unregister its link.
  const std::vector<TChangeLink*> Links = FLinks;
  for (TChangeLink* Link : Links)
    if (Link->OnChange) Link->OnChange(this);
  if (OnChange) OnChange(this);
}

void TCustomImageList::ReadData(TStream& Stream) {
  uint8_t Header[28];
  if (Stream.Read(Header, sizeof Header) != int64_t(sizeof Header)) ImgListBadStream();
  if (ImgListU16(Header) != 0x4C49 || ImgListU16(Header + 2) != 0x0101) ImgListBadStream();
  const int32_t Count = ImgListU16(Header + 4), Grow = ImgListU16(Header + 8);
  const int32_t Width = ImgListU16(Header + 10), Height = ImgListU16(Header + 12);
  const bool HasMask = (ImgListU16(Header + 18) & 1) != 0;
  if (Width == 0 || Height == 0) ImgListBadStream();
  TBitmap Colour, Mask;
  try {
    Colour.LoadFromStream(Stream);
    if (HasMask) Mask.LoadFromStream(Stream);
  } catch (const Exception&) {
    ImgListBadStream();
  }
  Colour.SetScaleFactor(FScale);
  Mask.SetScaleFactor(FScale);
  // Cut with the new size; the list is changed only when all is read.
  const int32_t OldWidth = FWidth, OldHeight = FHeight;
  // CellWidth and CellHeight read these members, so the new size must be in place before counting
  // and cutting; the failure branch below puts the old one back.
  FWidth = Width;
  FHeight = Height;
  const int64_t Cells = int64_t(Colour.GetWidth() / CellWidth()) * (Colour.GetHeight() / CellHeight());
  std::vector<uint8_t> Transparent;
  // The mask must cover the whole colour bitmap, because the loop below reads it without a bounds
  // check.
  const bool MaskFits = !HasMask || (Mask.GetWidth() >= Colour.GetWidth() && Mask.GetHeight() >= Colour.GetHeight());
  if (Count > Cells || !MaskFits) {
    FWidth = OldWidth;
    FHeight = OldHeight;
    ImgListBadStream();
  }
  if (HasMask) {
    Transparent.assign(size_t(Colour.GetWidth()) * size_t(Colour.GetHeight()), 0);
    for (int32_t Y = 0; Y < Colour.GetHeight(); ++Y)
      for (int32_t X = 0; X < Colour.GetWidth(); ++X)
        Transparent[size_t(Y) * size_t(Colour.GetWidth()) + size_t(X)] = (Mask.GetScanLine(Y)[X] & 0xFFFFFF) != 0;
  }
  // Count leaves out the unused cells at the end of the grid: 5 images in a 4 x 2 grid give 5
  // bitmaps, not 8.
  auto Images = Cut(Colour, HasMask ? &Transparent : nullptr, Colour.GetPixelFormat() == pf32bit, Count);
  // Emptied directly, not through Clear, so that listeners hear of one change, when the new images
  // are in. The new step is set before Append, which uses it.
  FImages.clear();
  SetAllocBy(Grow);
  Append(std::move(Images));
  Change();
}

// Writes the images four a row as one 32-bit bitmap with their alpha, no mask.
void TCustomImageList::WriteData(TStream& Stream) {
  const int32_t Columns = 4, CW = CellWidth(), CH = CellHeight();
  // Rounds up, so 5 images take 2 rows; an empty list still gets one row.
  const int32_t Rows = std::max(1, (GetCount() + Columns - 1) / Columns);
  // The flag word at offset 18 stays 0, which tells ReadData that no mask follows.
  uint8_t Header[28] = {};
  auto Put = [&](int At, uint32_t V) {
    Header[At] = uint8_t(V);
    Header[At + 1] = uint8_t(V >> 8);
  };
  Put(0, 0x4C49);
  Put(2, 0x0101);
  Put(4, uint32_t(GetCount()));
  Put(6, uint32_t(Rows * Columns));
  Put(8, uint32_t(FAllocBy));
  Put(10, uint32_t(FWidth));
  Put(12, uint32_t(FHeight));
  Put(14, 0xFFFF);
  Put(16, 0xFFFF);
  for (int I = 0; I < 4; ++I) Put(20 + 2 * I, 0xFFFF);
  Stream.WriteBuffer(Header, sizeof Header);
  TBitmap Grid;
  Grid.SetPixelFormat(pf32bit);
  Grid.SetSize(Columns * CW, Rows * CH);
  for (int32_t I = 0; I < GetCount(); ++I) {
    TBitmap& Image = *FImages[size_t(I)];
    for (int32_t Y = 0; Y < CH; ++Y)
      std::memcpy(Grid.GetScanLine((I / Columns) * CH + Y) + (I % Columns) * CW, Image.GetScanLine(Y), size_t(CW) * 4);
  }
  Grid.SaveToStream(Stream);
}

void TCustomImageList::DefineProperties(TFiler& Filer) {
  Filer.DefineBinaryProperty("Bitmap", TStreamProc(this, &TCustomImageList::ReadData),
                             TStreamProc(this, &TCustomImageList::WriteData), GetCount() > 0);
}
