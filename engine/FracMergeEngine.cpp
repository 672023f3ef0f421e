/*
 * Merges a list of layers into one row of pixels, from the lowest item that matters up to the top.
 * A merge borrows three rows from a stack-like pool, keeps the result so far in one of them and
 * swaps two of them for each item it merges. A group is merged by the same walk called again, with
 * three more rows above those its caller holds. The walk decides only which blend comes next; the
 * two descendants pass each pixel operation to the row routines of their precision. The row width
 * has to be set before a merge, and the returned row read before the engine is used again.
 */
#include "engine/FracMergeEngine.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "engine/FracLayerImage.h"
#include "engine/FracMergeFloat.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracLayerItems.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Rows start on a cache line, which the vector forms of the row routines like.
constexpr std::align_val_t RowAlignment{64};

[[noreturn]] void MergeEngineRaiseOutOfMemory() { throw EOutOfMemory("Out of memory"); }

// The rows a walk acquired, given back however it ends.
class TRowGuard {
public:
  explicit TRowGuard(TMergeEngine& Engine) : FEngine(Engine) {}
  ~TRowGuard() {
    for (int32_t I = 0; I < FCount; ++I) FEngine.ReleaseRow();
  }
  TRowGuard(const TRowGuard&) = delete;
  TRowGuard& operator=(const TRowGuard&) = delete;

  // The count rises only after the engine has handed over a row, so when an acquisition throws,
  // the destructor gives back just the rows that were really obtained.
  uint8_t* Acquire() {
    void* Row = FEngine.AcquireRow();
    ++FCount;
    return static_cast<uint8_t*>(Row);
  }

private:
  TMergeEngine& FEngine;
  int32_t FCount = 0;
};

}  // namespace

// ------------------------------------------------------------------ pool

TMergeEngine::TMergeEngine(int32_t BytesPerPixel) : FBytesPerPixel(BytesPerPixel) {}

TMergeEngine::~TMergeEngine() { FreeRows(); }

void TMergeEngine::FreeRows() {
  // Freeing while a walk holds rows would leave it with dangling pointers.
  assert(FRowsInUse == 0 && "the pool changes only between merges");
  for (int32_t I = 0; I < FRowCount; ++I) {
    ::operator delete(FRows[I], RowAlignment);
    FRows[I] = nullptr;
  }
  FRowCount = 0;
  FRowsInUse = 0;
}

void TMergeEngine::SetRowWidth(int32_t Width) {
  // An unchanged width keeps the pool, so repeated merges of the same image allocate nothing new.
  if (Width == FRowWidth) return;
  FreeRows();
  FRowWidth = Width;
}

void* TMergeEngine::AcquireRow() {
  // Rows below FRowsInUse are held and those from there up to FRowCount are free, so taking one is
  // just a step of the index. Once the pool has grown to the deepest nesting of groups, this line
  // serves every request.
  if (FRowsInUse < FRowCount) return FRows[FRowsInUse++];
  try {
    if (FRowCount == static_cast<int32_t>(FRows.size()))
      FRows.resize(std::max<size_t>(size_t(2) * FRowsInUse, 16), nullptr);
    // A width below 0 is taken as 0; the product cannot overflow 64 bits.
    const size_t Size = size_t(std::max(FRowWidth, 0)) * size_t(FBytesPerPixel);
    // The new row is stored before either counter moves, so a failed allocation leaves the pool as
    // it was. At least one byte is requested, even for a width of 0. A float row of 1920 pixels
    // takes 1920 * 16 = 30720 bytes.
    FRows[FRowCount] = static_cast<uint8_t*>(::operator new(std::max<size_t>(Size, 1), RowAlignment));
  } catch (const std::bad_alloc&) {
    MergeEngineRaiseOutOfMemory();
  }
  ++FRowCount;
  return FRows[FRowsInUse++];
}

void TMergeEngine::ReleaseRow() {
  assert(FRowsInUse > 0 && "a row is released only after it was acquired");
  // The test keeps the index from going below 0 in builds without asserts.
  if (FRowsInUse > 0) --FRowsInUse;
}

// ------------------------------------------------------------------ walk

void TMergeEngine::MergeItems(const TLayerItemRefList& List, int32_t X, int32_t Y, int32_t Count, void*& Row,
                              TMergeBackgroundMode Background, TMergeOptions Options) {
  assert(Count <= FRowWidth && "the row width holds the merged span");
  const int32_t ItemCount = List.GetCount();

  // 1. The start item: everything below an opaque base is hidden; without
  // one, the lowest item that can be seen.
  bool Transparent = false;
  int32_t Start = List.FirstOpaqueItemIndex();
  if (Start < 0) {
    Start = List.LastVisibleItemIndex();
    if (Start < 0) {
      Transparent = true;
    } else {
      TLayerItem* Item = List.GetItem(Start);
      // Transparent selects the arithmetic of the whole walk. When it is true, the alpha of the
      // rows is kept up to date and items are composited with it; when it is false, the result
      // counts as opaque and its alpha is set only where something needs it. An opacity below 100
      // on the start item matters here only if that item is the last in the list.
      Transparent = Item->IsTransparent() || Item->GetMask() != lmNormal || List.HasTransparentMask(Start) ||
                    (Start == ItemCount - 1 && Item->GetCurrentOpacity() < 100);
    }
  }
  // 2. Only masks (or nothing) follow the start item.
  const bool AtBottom = Start < 0 || List.NextUnmasked(Start) < 0;

  // 3. A holds the result so far, B the item being merged, C a scratch row.
  TRowGuard Guard(*this);
  // Each nested group holds three rows of its own while it is merged, so a group inside a group
  // needs nine rows at once.
  uint8_t* A = Guard.Acquire();
  uint8_t* B = Guard.Acquire();
  uint8_t* C = Guard.Acquire();
  const size_t RowBytes = size_t(std::max(Count, 0)) * size_t(FBytesPerPixel);
  bool Started = false;
  if (Background == mbPassThrough) {
    // The row below goes into B because the first swap turns B into A, the result so far. If no
    // item is merged, B is returned as this plain copy.
    if (RowBytes > 0) std::memcpy(B, Row, RowBytes);
    Transparent = true;
    Started = true;
    Background = mbTransparent;
  }

  // 4. Bottom to top.
  for (int32_t I = Start; I >= 0; --I) {
    TLayerItem* Item = List.GetItem(I);
    // Mask items add no colour of their own; they are read further down, for the item they apply
    // to. Skipped items don't reach the swap, so the result stays in B.
    if (!Item->GetVisible() || Item->GetMask() != lmNormal) continue;
    std::swap(A, B);
    const bool UseOpacity = I < Start || AtBottom;
    const int32_t Opacity = Item->GetCurrentOpacity();
    // Percent becomes 0..255, truncated: 100 gives 255, 50 gives 127 and 0 gives 0.
    const int32_t Op = Opacity * 255 / 100;
    const bool ItemTransparent = Item->IsTransparent();

    TLayerItem* MaskOnly = nullptr;
    if (Options.Contains(moUseMaskOnly) && List.FindMaskOnly(I, MaskOnly)) {
      // The mask's alpha shown as grey in place of the layer.
      ReadLayerRow(MaskOnly, X, Y, Count, B, Options);
      AlphaToGray(B, Count);
      if (Opacity < 100) {
        if (Transparent) {
          SetAlpha(B, Count, Op);
          if (Started) BlendOver(A, B, Count);
        } else if (Started) {
          // Without anything below, the grey stays opaque as a layer would.
          CrossFade(A, B, Count, Op);
        }
      }
      Started = true;
      continue;
    }

    const void* Below = nullptr;
    if (Started) {
      // In the opaque case the alpha of A may hold leftovers of earlier masks. A pass-through
      // group starts from this row and composites with its alpha, so it has to be 255 first.
      if (!Transparent) SetAlpha(A, Count, 255);
      Below = A;
    }
    MergeItem(Item, X, Y, Count, Below, B, Options);
    const TMergeMode Mode = static_cast<TMergeMode>(Item->GetCurrentMergeMode());

    bool HasAlpha;
    if (Transparent) {
      if (Started && Mode != mmNormal) {
        // Where the result so far is transparent the layer keeps its own
        // colour, where it is opaque it takes the merged one.
        if (RowBytes > 0) std::memcpy(C, B, RowBytes);
        MergeRow(A, B, Count, Mode);
        // C holds the layer's own colour, B the merged one, and the alpha of A weighs them. With
        // alpha 51 below, merged 200 and own 100 give 40 + 80 = 120 in 8-bit rows.
        BlendWithMask(C, B, A, Count);
      }
      if (ItemTransparent) {
        if (Op < 255 && UseOpacity) ApplyOpacity(B, Count, Op);
        HasAlpha = true;
      } else if (UseOpacity) {
        // An opaque item's alpha is overwritten, not multiplied, so whatever the read left there
        // has no effect. At full opacity HasAlpha stays false and, without masks, B simply
        // replaces A.
        SetAlpha(B, Count, Op);
        HasAlpha = Op < 255;
      } else {
        SetAlpha(B, Count, 255);
        HasAlpha = false;
      }
    } else if (Started) {
      MergeRow(A, B, Count, Mode);
      // Opacity mixes the merged colour with the one below, leaving the item's alpha for
      // BlendUnder. At 50 percent, 200 below and 100 merged give 100 + 50 = 150 in 8-bit rows.
      if (Op < 255) CrossFade(A, B, Count, Op);
      HasAlpha = ItemTransparent;
    } else {
      if (Background == mbTransparent) SetAlpha(B, Count, 255);
      HasAlpha = false;
    }

    // Every transparent mask multiplies the alpha, whether it is visible or not.
    for (int32_t M = List.NextMask(I); M >= 0; M = List.NextMask(M)) {
      TLayerItem* Mask = List.GetItem(M);
      if (!Mask->IsTransparent()) continue;
      ReadLayerRow(Mask, X, Y, Count, C, Options);
      // The first mask needs a full alpha to multiply; HasAlpha then keeps later masks from
      // resetting it. Two masks of alpha 128 take 255 to 128 and then to 64 in 8-bit rows.
      if (!Transparent && !HasAlpha) SetAlpha(B, Count, 255);
      MultiplyAlpha(B, C, Count);
      HasAlpha = true;
    }

    if (Started && HasAlpha) {
      if (Transparent)
        BlendOver(A, B, Count);
      else
        BlendUnder(A, B, Count);
    }
    Started = true;
  }

  // 5.-7. Nothing merged; the background; an opaque result.
  if (!Started) FillColor(B, Count, 0, 0, 0, 0);
  // A is free by now, as the result is in B, so it can hold the background. A pass-through merge
  // never gets here, because its Background was changed to mbTransparent above.
  if (Transparent && (Background == mbWhite || Background == mbBlocks)) {
    if (Background == mbBlocks)
      FillCheckerRow(A, X, Y, Count, Options.Contains(moFast));
    else
      FillColor(A, Count, 255, 255, 255, 255);
    BlendUnder(A, B, Count);
  }
  if (Background == mbTransparent && !Transparent) SetAlpha(B, Count, 255);

  // 8. The row stays in the pool, unused, until the next acquisition.
  Row = B;
}

void TMergeEngine::MergeItem(TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, const void* Below, void* Dest,
                             TMergeOptions Options) {
  auto* Group = dynamic_cast<TLayerGroup*>(Item);
  if (Group == nullptr) {
    ReadLayerRow(Item, X, Y, Count, Dest, Options);
    return;
  }
  // Options is a copy, so the exclusion reaches the items of this group, nested groups included,
  // but not its siblings.
  if (!Group->GetEditable()) Options.Exclude(moEditable);
  // Casting const away is harmless to Below: MergeItems only copies from the row and then points
  // Row at one of its own.
  void* Row = const_cast<void*>(Below);
  TMergeBackgroundMode Background = mbTransparent;
  if (Group->GetCurrentMergeMode() == mmPassThrough && Below != nullptr)
    Background = mbPassThrough;
  else
    Row = nullptr;
  MergeItems(Group->GetItems(), X, Y, Count, Row, Background, Options);
  // The merged row has already been given back to the pool, so it is copied before another
  // acquisition can reuse it.
  if (Count > 0) std::memcpy(Dest, Row, size_t(Count) * size_t(GetBytesPerPixel()));
}

// ------------------------------------------------------------------ 8-bit

namespace {

TAlphaColor* Colors(void* Row) { return static_cast<TAlphaColor*>(Row); }
const TAlphaColor* Colors(const void* Row) { return static_cast<const TAlphaColor*>(Row); }
TFloatColor* Floats(void* Row) { return static_cast<TFloatColor*>(Row); }
const TFloatColor* Floats(const void* Row) { return static_cast<const TFloatColor*>(Row); }

}  // namespace

TFractalMergeEngine::TFractalMergeEngine() : TMergeEngine(sizeof(TAlphaColor)) {}

void TFractalMergeEngine::ReadLayerRow(TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, void* Dest,
                                       TMergeOptions Options) {
  if (OnReadLayerRow) OnReadLayerRow(this, Item, X, Y, Count, Colors(Dest), Options);
}

void TFractalMergeEngine::MultiplyAlpha(void* L, const void* K, int32_t Count) {
  MultiplyAlphaColorRow(Colors(L), Colors(K), Count);
}
void TFractalMergeEngine::BlendUnder(const void* B, void* L, int32_t Count) {
  BlendUnderColorRow(Colors(B), Colors(L), Count);
}
void TFractalMergeEngine::BlendWithMask(const void* P, void* L, const void* K, int32_t Count) {
  BlendWithMaskColorRow(Colors(P), Colors(L), Colors(K), Count);
}
void TFractalMergeEngine::BlendOver(const void* B, void* L, int32_t Count) {
  BlendOverColorRow(Colors(B), Colors(L), Count);
}
void TFractalMergeEngine::ApplyOpacity(void* L, int32_t Count, int32_t Opacity) {
  ApplyOpacityColorRow(Colors(L), Count, Opacity);
}
void TFractalMergeEngine::CrossFade(const void* B, void* L, int32_t Count, int32_t Weight) {
  CrossFadeColorRow(Colors(B), Colors(L), Count, Weight);
}
void TFractalMergeEngine::AlphaToGray(void* L, int32_t Count) { AlphaToGrayColorRow(Colors(L), Count); }
void TFractalMergeEngine::FillCheckerRow(void* L, int32_t X, int32_t Y, int32_t Count, bool Fast) {
  FillCheckerColorRow(Colors(L), X, Y, Count, Fast);
}
void TFractalMergeEngine::MergeRow(const void* B, void* L, int32_t Count, TMergeMode Mode) {
  MergeColorRow(Colors(B), Colors(L), Count, Mode);
}
void TFractalMergeEngine::SetAlpha(void* L, int32_t Count, int32_t Alpha) {
  SetAlphaColorRow(Colors(L), Count, Alpha);
}
void TFractalMergeEngine::FillColor(void* L, int32_t Count, int32_t R, int32_t G, int32_t B, int32_t A) {
  // Each channel is cut to its byte so that it can't spill into the next: 255, 128, 0, 255 packs
  // to 0xFF0080FF.
  FillColorRow(Colors(L), Count,
               uint32_t(R & 255) | uint32_t(G & 255) << 8 | uint32_t(B & 255) << 16 | uint32_t(A & 255) << 24);
}

// ------------------------------------------------------------------ float

TRenderMergeEngine::TRenderMergeEngine() : TMergeEngine(sizeof(TFloatColor)) {}

void TRenderMergeEngine::ReadLayerRow(TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, void* Dest,
                                      TMergeOptions /*Options*/) {
  auto* Layer = dynamic_cast<ILayer*>(Item);
  if (Layer == nullptr || Count <= 0) return;
  TLayerImage& Image = Layer->GetImage();
  // The lock is taken before the format and size are tested, so they still hold when the pixels
  // are copied.
  std::lock_guard Guard(Image);
  // The sum is formed in 64 bits so that a large X can't overflow. In an image 100 wide, X = 90
  // with 10 pixels passes and with 11 does not.
  const bool Inside = Image.GetFormat() == lfFloatColor && X >= 0 && Y >= 0 && Y < Image.GetHeight() &&
                      int64_t(X) + Count <= Image.GetWidth();
  if (!Inside) return;
  std::memcpy(Dest, Image.GetPixelPtr(X, Y), size_t(Count) * sizeof(TFloatColor));
}

void TRenderMergeEngine::MultiplyAlpha(void* L, const void* K, int32_t Count) {
  MultiplyAlphaFloatColorRow(Floats(L), Floats(K), Count);
}
void TRenderMergeEngine::BlendUnder(const void* B, void* L, int32_t Count) {
  // The layer row is its own mask.
  BlendWithMaskFloatColorRow(Floats(B), Floats(L), Floats(L), Count);
}
void TRenderMergeEngine::BlendWithMask(const void* P, void* L, const void* K, int32_t Count) {
  BlendWithMaskFloatColorRow(Floats(P), Floats(L), Floats(K), Count);
}
void TRenderMergeEngine::BlendOver(const void* B, void* L, int32_t Count) {
  BlendOverFloatColorRow(Floats(B), Floats(L), Count);
}
void TRenderMergeEngine::ApplyOpacity(void* L, int32_t Count, int32_t Opacity) {
  ApplyOpacityFloatColorRow(Floats(L), Count, Opacity);
}
void TRenderMergeEngine::CrossFade(const void* B, void* L, int32_t Count, int32_t Weight) {
  CrossFadeFloatColorRow(Floats(B), Floats(L), Count, Weight);
}
void TRenderMergeEngine::AlphaToGray(void* L, int32_t Count) { AlphaToGrayFloatColorRow(Floats(L), Count); }
void TRenderMergeEngine::FillCheckerRow(void* L, int32_t X, int32_t Y, int32_t Count, bool Fast) {
  FillCheckerFloatColorRow(Floats(L), X, Y, Count, Fast);
}
void TRenderMergeEngine::MergeRow(const void* B, void* L, int32_t Count, TMergeMode Mode) {
  MergeFloatColorRow(Floats(B), Floats(L), Count, Mode);
}
// Alpha, like opacity and weight, arrives as 0..255 here too, which lets the walk compute one Op
// for both precisions.
void TRenderMergeEngine::SetAlpha(void* L, int32_t Count, int32_t Alpha) {
  SetAlphaFloatColorRow(Floats(L), Count, Alpha);
}
void TRenderMergeEngine::FillColor(void* L, int32_t Count, int32_t R, int32_t G, int32_t B, int32_t A) {
  FillFloatColorRow(Floats(L), Count, R, G, B, A);
}
