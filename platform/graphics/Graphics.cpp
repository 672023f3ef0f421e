#include "platform/graphics/Graphics.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <type_traits>

namespace {

constexpr std::align_val_t PixelAlignment{16};

// Red and blue exchanged: a TAlphaColor word in cairo's own order and back.
inline uint32_t GraphicsSwapRedBlue(uint32_t Word) {
  return (Word & 0xFF00FF00u) | ((Word >> 16) & 0xFFu) | ((Word & 0xFFu) << 16);
}

// A TAlphaColor word (straight alpha, or none) as cairo composites it:
// premultiplied, in cairo's own order (Swap) or the word's.
uint32_t GraphicsToCairo(uint32_t Word, bool HasAlpha, bool Swap) {
  const uint32_t A = HasAlpha ? Word >> 24 : 255;
  uint32_t R = Word & 0xFF, G = (Word >> 8) & 0xFF, B = (Word >> 16) & 0xFF;
  if (A != 255) {
    R = (R * A + 127) / 255;
    G = (G * A + 127) / 255;
    B = (B * A + 127) / 255;
  }
  return Swap ? A << 24 | R << 16 | G << 8 | B : A << 24 | B << 16 | G << 8 | R;
}

// A premultiplied word in TAlphaColor order back to a straight one.
uint32_t GraphicsFromCairo(uint32_t Word) {
  const uint32_t A = Word >> 24;
  uint32_t R = Word & 0xFF, G = (Word >> 8) & 0xFF, B = (Word >> 16) & 0xFF;
  if (A == 0) return 0;
  if (A != 255) {
    R = std::min<uint32_t>(255, (R * 255 + A / 2) / A);
    G = std::min<uint32_t>(255, (G * 255 + A / 2) / A);
    B = std::min<uint32_t>(255, (B * 255 + A / 2) / A);
  }
  return A << 24 | B << 16 | G << 8 | R;
}

[[noreturn]] void GraphicsNoMemory() {
  throw EOutOfResources("Not enough storage is available to process this command");
}

cairo_surface_t* GraphicsNewSurface(cairo_format_t Format, int32_t Width, int32_t Height) {
  cairo_surface_t* Surface = cairo_image_surface_create(Format, Width, Height);
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Surface);
    GraphicsNoMemory();
  }
  return Surface;
}

// The same with memory left as it is, for a copy that writes every pixel
// (cairo clears the memory of the surfaces it allocates).
cairo_surface_t* GraphicsCopySurface(cairo_format_t Format, int32_t Width, int32_t Height) {
  static const cairo_user_data_key_t MemoryKey{};
  const int Stride = cairo_format_stride_for_width(Format, Width);
  auto* Memory = new (std::nothrow) unsigned char[size_t(std::max(Stride, 1)) * size_t(std::max(Height, 1))];
  if (Stride <= 0 || Memory == nullptr) {
    delete[] Memory;
    GraphicsNoMemory();
  }
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(Memory, Format, Width, Height, Stride);
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(Surface, &MemoryKey, Memory,
                                  [](void* Data) { delete[] static_cast<unsigned char*>(Data); }) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Surface);
    delete[] Memory;
    GraphicsNoMemory();
  }
  return Surface;
}

// A new cairo image of the Width x Height pixels of Image from (X, Y) on, in
// cairo's own order (Swap) or the TAlphaColor words' order.
cairo_surface_t* GraphicsImageSurface(const TBitmapImage& Image, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                      bool Swap) {
  cairo_surface_t* Surface = GraphicsNewSurface(CAIRO_FORMAT_ARGB32, Width, Height);
  cairo_surface_flush(Surface);
  uint8_t* Data = cairo_image_surface_get_data(Surface);
  const int Stride = cairo_image_surface_get_stride(Surface);
  for (int32_t Row = 0; Row < Height; ++Row) {
    auto* Dest = reinterpret_cast<uint32_t*>(Data + int64_t(Stride) * Row);
    const uint32_t* Src = Image.Pixels.data() + size_t(Y + Row) * size_t(Image.Width) + size_t(X);
    for (int32_t Col = 0; Col < Width; ++Col) Dest[Col] = GraphicsToCairo(Src[Col], Image.HasAlpha, Swap);
  }
  cairo_surface_mark_dirty(Surface);
  return Surface;
}

// Count words from Src to Dest, red and blue exchanged; four at a time (the
// optimiser of a -O2 build does not vectorise a loop of unknown length).
void GraphicsSwapRow(const uint32_t* Src, uint32_t* Dest, int32_t Count) {
  using TWords = uint32_t __attribute__((vector_size(16)));
  int32_t X = 0;
  for (; X + 4 <= Count; X += 4) {
    TWords W;
    std::memcpy(&W, Src + X, sizeof W);
    W = (W & 0xFF00FF00u) | ((W >> 16) & 0xFFu) | ((W & 0xFFu) << 16);
    std::memcpy(Dest + X, &W, sizeof W);
  }
  for (; X < Count; ++X) Dest[X] = GraphicsSwapRedBlue(Src[X]);
}

// GraphicsSwapRow with the alpha byte set: opaque pixels of a format
// without alpha (RGB24) as cairo reads them. A window's whole paint passes
// through here; where the processor has AVX2 a clone of eight words a step
// runs, about twice as fast.
__attribute__((target_clones("avx2", "default"))) void GraphicsSwapRowOpaque(const uint32_t* Src, uint32_t* Dest,
                                                                             int32_t Count) {
  using TWords = uint32_t __attribute__((vector_size(32)));
  int32_t X = 0;
  for (; X + 8 <= Count; X += 8) {
    TWords W;
    std::memcpy(&W, Src + X, sizeof W);
    W = (W & 0x0000FF00u) | ((W >> 16) & 0xFFu) | ((W & 0xFFu) << 16) | 0xFF000000u;
    std::memcpy(Dest + X, &W, sizeof W);
  }
  for (; X < Count; ++X) Dest[X] = GraphicsSwapRedBlue(Src[X]) | 0xFF000000u;
}

// Exchanges red and blue in every pixel of an image surface.
void GraphicsSwapSurface(cairo_surface_t* Surface) {
  cairo_surface_flush(Surface);
  uint8_t* Data = cairo_image_surface_get_data(Surface);
  const int Stride = cairo_image_surface_get_stride(Surface);
  const int Width = cairo_image_surface_get_width(Surface), Height = cairo_image_surface_get_height(Surface);
  for (int Row = 0; Data != nullptr && Row < Height; ++Row) {
    auto* Words = reinterpret_cast<uint32_t*>(Data + int64_t(Stride) * Row);
    GraphicsSwapRow(Words, Words, Width);
  }
  cairo_surface_mark_dirty(Surface);
}

// Sets Color as source, in cairo's own order or (Words) with red and blue
// exchanged, for a target of TAlphaColor words.
void GraphicsSetColor(cairo_t* Cr, TColor Color, double Alpha, bool Words) {
  const TColor RGB = ColorToRGB(Color);
  const double R = (RGB & 0xFF) / 255.0, G = ((RGB >> 8) & 0xFF) / 255.0, B = ((RGB >> 16) & 0xFF) / 255.0;
  if (Words) cairo_set_source_rgba(Cr, B, G, R, Alpha);
  else cairo_set_source_rgba(Cr, R, G, B, Alpha);
}

// The live canvases. Never freed: canvases are destroyed by the program end
// (the forms that the class library's finalisation frees) and by static
// destructors, in any order, so the list must outlive them all.
struct TCanvasList {
  std::mutex Lock;
  std::set<const TCanvas*> Canvases;
};

TCanvasList& GraphicsCanvasList() {
  static TCanvasList* const List = new TCanvasList;
  return *List;
}

// The canvas of a bitmap. It draws straight into the bitmap's memory, a
// cairo surface whose words are TAlphaColor words: cairo sees red where the
// words hold blue, so the canvas hands it colours and images with red and
// blue exchanged, and composites stay exact per channel. A bitmap whose alpha
// is defined holds straight alpha, which cairo does not composite: its
// drawing goes through a premultiplied copy, and the pixels that changed go
// back (its words elsewhere stay as they are). Image drawing that needs no
// blending copies words (nearest pixel).
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& Owner) : FOwner(Owner) {}
  ~TBitmapCanvas() override;
  double GetBackingScaleFactor() const override { return FOwner.GetScaleFactor(); }
  void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) override;
  // Straight alpha in the words: drawing goes through a premultiplied copy.
  bool AlphaDefined() const { return FOwner.GetAlphaFormat() == TBitmap::afDefined; }

protected:
  _cairo* AcquireContext() override;
  void ReleaseContext(bool Drawn) override;
  bool HoldsAlphaColorWords() const override { return true; }

private:
  void CopyWords(const TRect& Dest, const TBitmapImage& Image, const TRect& Source);
  TBitmap& FOwner;
  int FDepth = 0;
  bool FDrawn = false;
  cairo_t* FContext = nullptr;
  // The premultiplied copy of a bitmap with straight alpha, and its words
  // before the operation.
  cairo_surface_t* FCopy = nullptr;
  std::vector<uint32_t> FBefore;
};

}  // namespace

// The cairo surfaces over a bitmap's memory, each made on first use: the
// canvas's target (with the bitmap's scale factor as device scale), and as
// sources at one pixel a unit the words as they are and the words with
// alpha ignored (cairo's RGB24 reads no alpha byte). Drawable is no view: a
// premultiplied copy for bitmaps whose alpha counts (straight alpha or a
// transparent colour), made when drawn after a change. Views are finished
// when freed, so a context still holding one draws nothing instead of into
// freed memory.
struct TBitmap::TSurfaces {
  cairo_surface_t* Target = nullptr;
  cairo_surface_t* Words = nullptr;
  cairo_surface_t* Opaque = nullptr;
  cairo_surface_t* Drawable = nullptr;

  TSurfaces() = default;
  TSurfaces(const TSurfaces&) = delete;
  TSurfaces& operator=(const TSurfaces&) = delete;
  ~TSurfaces() {
    for (cairo_surface_t* S : {Target, Words, Opaque}) {
      if (S == nullptr) continue;
      cairo_surface_finish(S);
      cairo_surface_destroy(S);
    }
    DropDrawable();
  }
  void DropDrawable() {
    if (Drawable != nullptr) cairo_surface_destroy(Drawable);
    Drawable = nullptr;
  }
  // Before the caller reads or writes the memory itself.
  void Flush() {
    for (cairo_surface_t* S : {Target, Words, Opaque})
      if (S != nullptr) cairo_surface_flush(S);
  }
  // After the memory changed outside cairo.
  void MarkDirty() {
    for (cairo_surface_t* S : {Target, Words, Opaque})
      if (S != nullptr) cairo_surface_mark_dirty(S);
    DropDrawable();
  }

  static TSurfaces& Of(TBitmap& Bitmap) {
    if (!Bitmap.FSurfaces) Bitmap.FSurfaces = std::make_unique<TSurfaces>();
    return *Bitmap.FSurfaces;
  }
  static cairo_surface_t* View(TBitmap& Bitmap, cairo_surface_t*& Slot, cairo_format_t Format) {
    if (Slot == nullptr) {
      cairo_surface_t* S = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Bitmap.FPixels.get()),
                                                               Format, Bitmap.FWidth, Bitmap.FHeight, Bitmap.FRowStride);
      if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(S);
        GraphicsNoMemory();
      }
      Slot = S;
    }
    return Slot;
  }
  // The canvas's target, at the bitmap's scale factor; nullptr when empty.
  static cairo_surface_t* TargetOf(TBitmap& Bitmap) {
    if (Bitmap.GetEmpty()) return nullptr;
    TSurfaces& S = Of(Bitmap);
    cairo_surface_t* Target = View(Bitmap, S.Target, CAIRO_FORMAT_ARGB32);
    const double Scale = Bitmap.FScaleFactor;
    if (Scale > 0 && std::isfinite(Scale)) cairo_surface_set_device_scale(Target, Scale, Scale);
    return Target;
  }
  // The key of a transparent bitmap: its transparent colour, by default the
  // bottom-left pixel's.
  static TColor TransparentKey(TBitmap& Bitmap) {
    return Bitmap.FTransparentColor == clDefault ? Bitmap.GetScanLine(Bitmap.FHeight - 1)[0] & 0xFFFFFF
                                                 : ColorToRGB(Bitmap.FTransparentColor);
  }
  // The word as drawn: the transparent colour 0, the rest opaque unless its
  // alpha is defined.
  static uint32_t Shown(uint32_t Word, bool Transparent, TColor Key, bool Defined) {
    if (Transparent && (Word & 0xFFFFFF) == Key) return 0;
    return Defined ? Word : Word | 0xFF000000u;
  }
  // The premultiplied copy of a bitmap whose alpha counts, in the words'
  // order; nullptr when empty.
  static cairo_surface_t* DrawableOf(TBitmap& Bitmap) {
    if (Bitmap.GetEmpty()) return nullptr;
    TSurfaces& S = Of(Bitmap);
    if (S.Drawable == nullptr) {
      cairo_surface_t* Copy = GraphicsNewSurface(CAIRO_FORMAT_ARGB32, Bitmap.FWidth, Bitmap.FHeight);
      cairo_surface_flush(Copy);
      uint8_t* Data = cairo_image_surface_get_data(Copy);
      const int Stride = cairo_image_surface_get_stride(Copy);
      const bool Defined = Bitmap.FAlphaFormat == afDefined;
      const TColor Key = Bitmap.FTransparent ? TransparentKey(Bitmap) : 0;
      for (int32_t Y = 0; Y < Bitmap.FHeight; ++Y) {
        const uint32_t* Src = Bitmap.GetScanLine(Y);
        auto* Dest = reinterpret_cast<uint32_t*>(Data + int64_t(Stride) * Y);
        for (int32_t X = 0; X < Bitmap.FWidth; ++X)
          Dest[X] = GraphicsToCairo(Shown(Src[X], Bitmap.FTransparent, Key, Defined), true, false);
      }
      cairo_surface_mark_dirty(Copy);
      S.Drawable = Copy;
    }
    return S.Drawable;
  }
};

namespace {

// A bitmap's pixels as a cairo source: pixel (X, Y) of the bitmap is pixel
// (X - Origin.X, Y - Origin.Y) of Surface.
struct TBitmapSource {
  cairo_surface_t* Surface = nullptr;  // a reference of its own
  TPoint Origin;
  TBitmapSource() = default;
  TBitmapSource(const TBitmapSource&) = delete;
  TBitmapSource& operator=(const TBitmapSource&) = delete;
  ~TBitmapSource() {
    if (Surface != nullptr) cairo_surface_destroy(Surface);
  }
};

// Part (inside the bitmap) of Bitmap as a source for a target that holds
// TAlphaColor words (Words) or cairo's own order. Onto words a view of the
// bitmap's memory: its words as they are (Exact, for copies that blend
// nothing) or with alpha ignored, or the premultiplied copy when its alpha
// counts; a copy of Part when the view is the target's own memory. Onto
// cairo's order a copy of Part, red and blue exchanged.
void GraphicsBitmapSource(TBitmapSource& Result, TBitmap& Bitmap, const TRect& Part, bool Words, bool Exact,
                          const void* TargetMemory) {
  using TSurfaces = TBitmap::TSurfaces;
  cairo_surface_t* Surface = nullptr;
  if (Bitmap.HasAlpha()) {
    Surface = TSurfaces::DrawableOf(Bitmap);
  } else {
    TSurfaces& S = TSurfaces::Of(Bitmap);
    Surface = Exact ? TSurfaces::View(Bitmap, S.Words, CAIRO_FORMAT_ARGB32)
                    : TSurfaces::View(Bitmap, S.Opaque, CAIRO_FORMAT_RGB24);
    cairo_surface_flush(Surface);
  }
  const bool Own = cairo_image_surface_get_data(Surface) == TargetMemory;
  if (Words && !Own) {
    Result.Surface = cairo_surface_reference(Surface);
    Result.Origin = Point(0, 0);
    return;
  }
  // A copy of Part (cairo reads no surface while it draws into it), in the
  // format of what it copies: RGB24 reads no alpha, and is what cairo blends
  // fastest.
  cairo_surface_t* Copy =
      GraphicsCopySurface(cairo_image_surface_get_format(Surface), Part.Width(), Part.Height());
  const uint8_t* From = cairo_image_surface_get_data(Surface);
  const int FromStride = cairo_image_surface_get_stride(Surface);
  uint8_t* To = cairo_image_surface_get_data(Copy);
  const int ToStride = cairo_image_surface_get_stride(Copy);
  const int32_t Width = Part.Width(), Height = Part.Height();
  for (int32_t Y = 0; Y < Height; ++Y) {
    const auto* Src = reinterpret_cast<const uint32_t*>(From + int64_t(FromStride) * (Part.Top + Y)) + Part.Left;
    auto* Dest = reinterpret_cast<uint32_t*>(To + int64_t(ToStride) * Y);
    if (Words) std::memcpy(Dest, Src, size_t(Width) * 4);
    else GraphicsSwapRow(Src, Dest, Width);
  }
  cairo_surface_mark_dirty(Copy);
  Result.Surface = Copy;
  Result.Origin = Point(Part.Left, Part.Top);
}

}  // namespace

namespace {

std::atomic<TSystemColorSource> GraphicsSystemColorSource{nullptr};
std::atomic<TDefaultFontSource> GraphicsDefaultFontSource{nullptr};

}  // namespace

TSystemColorSource SetSystemColorSource(TSystemColorSource Source) {
  return GraphicsSystemColorSource.exchange(Source);
}

TDefaultFontSource SetDefaultFontSource(TDefaultFontSource Source) {
  return GraphicsDefaultFontSource.exchange(Source);
}

TColor ColorToRGB(TColor Color) {
  if ((Color & 0xFF000000u) == 0xFF000000u) {
    const TSystemColorSource Source = GraphicsSystemColorSource.load();
    return Source != nullptr ? Source(Color) & 0xFFFFFF : clBlack;
  }
  return Color & 0xFFFFFF;
}

// --- TFont, TPen, TBrush

TFont::TFont() {
  std::string Name;
  int32_t Size = 0;
  if (const TDefaultFontSource Source = GraphicsDefaultFontSource.load()) Source(Name, Size);
  FName = Name.empty() ? "Sans" : Name;
  if (Size > 0) FSize = Size;
}

void TFont::Changed() {
  ++FGeneration;
  if (OnChange) OnChange(this);
}
void TFont::SetName(const std::string& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}
void TFont::SetSize(int32_t Value) {
  if (Value == FSize) return;
  FSize = Value;
  Changed();
}
void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}
void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}
void TFont::Assign(const TFont& Source) {
  FName = Source.FName;
  FSize = Source.FSize;
  FStyle = Source.FStyle;
  FColor = Source.FColor;
  Changed();
}

void TPen::Changed() {
  if (OnChange) OnChange(this);
}
void TPen::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}
void TPen::SetWidth(int32_t Value) {
  FWidth = std::max(Value, 1);
  Changed();
}
void TPen::SetStyle(TPenStyle Value) {
  FStyle = Value;
  Changed();
}
void TPen::SetMode(TPenMode Value) {
  FMode = Value;
  Changed();
}
void TPen::Assign(const TPen& Source) {
  FColor = Source.FColor;
  FWidth = Source.FWidth;
  FStyle = Source.FStyle;
  FMode = Source.FMode;
  Changed();
}

TBrush::TBrush() = default;
TBrush::~TBrush() = default;
void TBrush::Changed() {
  if (OnChange) OnChange(this);
}
void TBrush::SetColor(TColor Value) {
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle Value) {
  FStyle = Value;
  Changed();
}
void TBrush::SetBitmap(TBitmap* Value) {
  FBitmap = Value;
  FPattern.reset();
  Changed();
}
void TBrush::SetDotPattern(TColor Color1, TColor Color2) {
  auto Pattern = std::make_shared<TBitmap>();
  Pattern->SetSize(8, 8);
  const TAlphaColor A = ColorToRGB(Color1) | 0xFF000000u, B = ColorToRGB(Color2) | 0xFF000000u;
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 8; ++X) Pattern->GetScanLine(Y)[X] = (X + Y) % 2 == 0 ? A : B;
  Pattern->Changed();
  FPattern = std::move(Pattern);
  FBitmap = FPattern.get();
  Changed();
}
void TBrush::Assign(const TBrush& Source) {
  FColor = Source.FColor;
  FStyle = Source.FStyle;
  FBitmap = Source.FBitmap;
  FPattern = Source.FPattern;
  Changed();
}


// --- TCanvas

struct TCanvas::TState {
  bool HasClip;
  TRect Clip;
  TPoint BrushOrigin;
  TFont Font;
  TPen Pen;
  TBrush Brush;
};

// The pango context and the one layout of a canvas; the layout takes the
// font again only when what shapes text changed since (a new colour alone
// keeps it: a text control changes colour at nearly every token).
struct TCanvas::TTextCache {
  PangoContext* Context = nullptr;
  PangoLayout* Layout = nullptr;
  uint64_t FontGeneration = 0;
  std::string FontName;
  int32_t FontSize = 0;
  TFontStyles FontStyle = 0;
  ~TTextCache() {
    if (Layout) g_object_unref(Layout);
    if (Context) g_object_unref(Context);
  }
};

// One drawing operation: the context acquired, clipped, grouped for opacity
// or shadow, and released.
class TCanvasDrawing {
public:
  TCanvasDrawing(TCanvas& Canvas, bool Group = true)
      : FCanvas(Canvas), FCr(Canvas.AcquireContext()), FWords(Canvas.HoldsAlphaColorWords()) {
    if (!FCr) return;
    cairo_save(FCr);
    if (Canvas.FHasClip) {
      cairo_rectangle(FCr, Canvas.FClip.Left, Canvas.FClip.Top, Canvas.FClip.Width(), Canvas.FClip.Height());
      cairo_clip(FCr);
    }
    FGroup = Group && (Canvas.FOpacity < 1 || Canvas.FShadow);
    if (FGroup) cairo_push_group(FCr);
  }
  ~TCanvasDrawing() {
    if (!FCr) return;
    if (FGroup) {
      cairo_pattern_t* Drawn = cairo_pop_group(FCr);
      if (FCanvas.FShadow) DrawShadow(Drawn);
      cairo_set_source(FCr, Drawn);
      cairo_paint_with_alpha(FCr, FCanvas.FOpacity);
      cairo_pattern_destroy(Drawn);
    }
    cairo_restore(FCr);
    FCanvas.ReleaseContext(FDrawn);
  }
  TCanvasDrawing(const TCanvasDrawing&) = delete;
  TCanvasDrawing& operator=(const TCanvasDrawing&) = delete;
  cairo_t* Get() const { return FCr; }
  explicit operator bool() const { return FCr != nullptr; }
  // Whether the target holds TAlphaColor words (red and blue exchanged for
  // cairo).
  bool Words() const { return FWords; }
  void SetColor(TColor Color, double Alpha = 1) const { GraphicsSetColor(FCr, Color, Alpha, FWords); }
  // The operation turned out to draw nothing.
  void NothingDrawn() { FDrawn = false; }

private:
  void DrawShadow(cairo_pattern_t* Drawn);
  TCanvas& FCanvas;
  cairo_t* FCr;
  bool FWords;
  bool FGroup = false;
  bool FDrawn = true;
};

namespace {

// The alpha is mostly empty (a shadow follows thin lines): each row keeps
// the sorted, disjoint intervals outside which it is zero. A pass works only
// inside them and widens them by the radius (a row pass a row's own, a column
// pass the union of the rows it reads), so the result is that of a pass over
// every pixel. Every pass adds whole runs of bytes at a time, eight lanes
// wide, so the column passes too walk memory in order.
struct TBlurSpan {
  int32_t Lo, Hi;  // [Lo, Hi)
};

// Per row, its spans: row Y's are Spans[Starts[Y] .. Starts[Y + 1]).
struct TBlurRows {
  std::vector<TBlurSpan> Spans;
  std::vector<uint32_t> Starts;
  void Begin(int32_t H) {
    Spans.clear();
    Starts.assign(1, 0);
    Starts.reserve(size_t(H) + 1);
  }
  // Adds a span to the row being built, joining one that it touches (spans
  // come in order of Lo).
  void Add(int32_t Lo, int32_t Hi) {
    if (Spans.size() > Starts.back() && Lo <= Spans.back().Hi)
      Spans.back().Hi = std::max(Spans.back().Hi, Hi);
    else
      Spans.push_back({Lo, Hi});
  }
  void EndRow() { Starts.push_back(uint32_t(Spans.size())); }
  const TBlurSpan* RowBegin(int32_t Y) const { return Spans.data() + Starts[size_t(Y)]; }
  const TBlurSpan* RowEnd(int32_t Y) const { return Spans.data() + Starts[size_t(Y) + 1]; }
};

using TBlurBytes = uint8_t __attribute__((vector_size(8)));
using TBlurSums = uint16_t __attribute__((vector_size(16)));
using TBlurWide = uint32_t __attribute__((vector_size(32)));

template <class TSum>
void BlurAdd(TSum* Sum, const uint8_t* In, int32_t N) {
  int32_t X = 0;
  if constexpr (std::is_same_v<TSum, uint16_t>)
    for (; X + 8 <= N; X += 8) {
      TBlurBytes B;
      TBlurSums V;
      std::memcpy(&B, In + X, sizeof B);
      std::memcpy(&V, Sum + X, sizeof V);
      V += __builtin_convertvector(B, TBlurSums);
      std::memcpy(Sum + X, &V, sizeof V);
    }
  for (; X < N; ++X) Sum[X] = TSum(Sum[X] + In[X]);
}

// Out[i] = floor(Sum[i] / D). Exact by multiplying with M = ceil(2^24 / D)
// while D <= 256: Sum <= 255 D, so Sum * (M D - 2^24) < 2^24.
template <class TSum>
void BlurStore(uint8_t* Out, const TSum* Sum, int32_t N, int32_t D) {
  int32_t X = 0;
  if (D > 256) {
    for (; X < N; ++X) Out[X] = uint8_t(Sum[X] / TSum(D));
    return;
  }
  const uint32_t M = ((uint32_t(1) << 24) + uint32_t(D) - 1) / uint32_t(D);
  if constexpr (std::is_same_v<TSum, uint16_t>)
    for (; X + 8 <= N; X += 8) {
      TBlurSums V;
      std::memcpy(&V, Sum + X, sizeof V);
      const TBlurBytes B = __builtin_convertvector((__builtin_convertvector(V, TBlurWide) * M) >> 24, TBlurBytes);
      std::memcpy(Out + X, &B, sizeof B);
    }
  for (; X < N; ++X) Out[X] = uint8_t((uint32_t(Sum[X]) * M) >> 24);
}

// TSum holds 255 (2 Radius + 1).
template <class TSum>
void GraphicsBoxBlur(uint8_t* Data, int64_t Stride, int32_t W, int32_t H, int32_t Radius) {
  const int32_t D = 2 * Radius + 1;
  TBlurRows Rows, Next;
  // The spans of the nonzero bytes, gaps the passes would close joined.
  Rows.Begin(H);
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Data + Stride * Y;
    int32_t X = 0;
    for (; X + 8 <= W; X += 8) {
      uint64_t Word;
      std::memcpy(&Word, Row + X, sizeof Word);
      if (Word != 0)
        for (int32_t I = X; I < X + 8; ++I)
          if (Row[I] != 0) Rows.Add(I, std::min(W, I + 1 + 2 * Radius));
    }
    for (; X < W; ++X)
      if (Row[X] != 0) Rows.Add(X, std::min(W, X + 1 + 2 * Radius));
    Rows.EndRow();
  }
  if (Rows.Spans.empty()) return;
  // A column pass writes the other buffer, whose stale values lie inside the
  // spans it writes (spans only grow); outside its spans each buffer is zero.
  std::vector<uint8_t> Other(size_t(W) * size_t(H));
  uint8_t* Cur = Data;
  int64_t CurStride = Stride;
  uint8_t* Out = Other.data();
  int64_t OutStride = W;
  std::vector<TSum> Sum(size_t(W) + 2 * size_t(Radius));
  std::vector<uint8_t> Padded(size_t(W) + 2 * size_t(Radius));
  std::vector<TBlurSpan> Window;
  for (int Round = 0; Round < 3; ++Round) {
    // Rows, in place: a widened span reads only its own bytes (any other
    // nonzero byte within the radius would have joined it), through a copy
    // with Radius zeros each side.
    Next.Begin(H);
    for (int32_t Y = 0; Y < H; ++Y) {
      for (const TBlurSpan* S = Rows.RowBegin(Y); S != Rows.RowEnd(Y); ++S)
        Next.Add(std::max(0, S->Lo - Radius), std::min(W, S->Hi + Radius));
      Next.EndRow();
      uint8_t* Row = Cur + CurStride * Y;
      for (const TBlurSpan* S = Next.RowBegin(Y); S != Next.RowEnd(Y); ++S) {
        const int32_t N = S->Hi - S->Lo;
        std::fill(Padded.begin(), Padded.begin() + Radius, uint8_t(0));
        std::memcpy(Padded.data() + Radius, Row + S->Lo, size_t(N));
        std::fill(Padded.begin() + Radius + N, Padded.begin() + 2 * Radius + N, uint8_t(0));
        std::fill(Sum.begin(), Sum.begin() + N, TSum(0));
        for (int32_t K = 0; K < D; ++K) BlurAdd(Sum.data(), Padded.data() + K, N);
        BlurStore(Row + S->Lo, Sum.data(), N, D);
      }
    }
    std::swap(Rows, Next);
    // Columns, into the other buffer: row Y sums rows Y - Radius .. Y + Radius
    // over the union of their spans.
    Next.Begin(H);
    for (int32_t Y = 0; Y < H; ++Y) {
      const int32_t From = std::max(0, Y - Radius), To = std::min(H - 1, Y + Radius);
      Window.assign(Rows.RowBegin(From), Rows.RowEnd(To));
      std::sort(Window.begin(), Window.end(), [](const TBlurSpan& A, const TBlurSpan& B) { return A.Lo < B.Lo; });
      for (const TBlurSpan& S : Window) Next.Add(S.Lo, S.Hi);
      Next.EndRow();
      for (const TBlurSpan* S = Next.RowBegin(Y); S != Next.RowEnd(Y); ++S) {
        const int32_t N = S->Hi - S->Lo;
        std::fill(Sum.begin(), Sum.begin() + N, TSum(0));
        for (int32_t K = From; K <= To; ++K)
          if (Rows.RowBegin(K) != Rows.RowEnd(K)) BlurAdd(Sum.data(), Cur + CurStride * K + S->Lo, N);
        BlurStore(Out + OutStride * Y + S->Lo, Sum.data(), N, D);
      }
    }
    std::swap(Rows, Next);
    std::swap(Cur, Out);
    std::swap(CurStride, OutStride);
  }
  // Three column passes leave the result in the other buffer; the data's
  // nonzero bytes lie inside the final spans, which the copy covers.
  if (Cur != Data)
    for (int32_t Y = 0; Y < H; ++Y)
      for (const TBlurSpan* S = Rows.RowBegin(Y); S != Rows.RowEnd(Y); ++S)
        std::memcpy(Data + Stride * Y + S->Lo, Cur + CurStride * Y + S->Lo, size_t(S->Hi - S->Lo));
}

}  // namespace

void BlurAlphaBoxes(uint8_t* Data, int32_t Stride, int32_t Width, int32_t Height, int32_t Radius) {
  if (Radius <= 0 || Width <= 0 || Height <= 0) return;
  if (2 * int64_t(Radius) + 1 <= 257)
    GraphicsBoxBlur<uint16_t>(Data, Stride, Width, Height, Radius);
  else
    GraphicsBoxBlur<uint32_t>(Data, Stride, Width, Height, Radius);
}

// The shadow is the alpha of what was drawn, offset, blurred by three box
// passes each way (close to a Gaussian of the radius), in the shadow colour.
void TCanvasDrawing::DrawShadow(cairo_pattern_t* Drawn) {
  double X1, Y1, X2, Y2;
  cairo_save(FCr);
  cairo_identity_matrix(FCr);
  cairo_clip_extents(FCr, &X1, &Y1, &X2, &Y2);
  cairo_restore(FCr);
  const double Scale = FCanvas.GetBackingScaleFactor();
  const int32_t Radius = static_cast<int32_t>(std::lround(std::max(FCanvas.FShadowBlur, 0.0) * Scale / 2));
  const int32_t Pad = 3 * Radius;
  const int32_t W = static_cast<int32_t>(std::ceil(X2 - X1)) + 2 * Pad;
  const int32_t H = static_cast<int32_t>(std::ceil(Y2 - Y1)) + 2 * Pad;
  if (W <= 0 || H <= 0 || int64_t(W) * H > (int64_t(1) << 28)) return;
  cairo_surface_t* Mask = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* M = cairo_create(Mask);
  cairo_translate(M, Pad - std::floor(X1), Pad - std::floor(Y1));
  cairo_matrix_t Device;
  cairo_get_matrix(FCr, &Device);
  cairo_transform(M, &Device);
  cairo_set_source(M, Drawn);
  cairo_paint(M);
  cairo_destroy(M);
  cairo_surface_flush(Mask);
  if (Radius > 0) {
    BlurAlphaBoxes(cairo_image_surface_get_data(Mask), cairo_image_surface_get_stride(Mask), W, H, Radius);
    cairo_surface_mark_dirty(Mask);
  }
  cairo_save(FCr);
  cairo_identity_matrix(FCr);
  SetColor(FCanvas.FShadowColor, FCanvas.FShadowAlpha);
  cairo_mask_surface(FCr, Mask, std::floor(X1) - Pad + FCanvas.FShadowX * Scale,
                     std::floor(Y1) - Pad + FCanvas.FShadowY * Scale);
  cairo_restore(FCr);
  cairo_surface_destroy(Mask);
}

namespace {

// The memory the context draws into when it is an image's, else nullptr.
const void* GraphicsTargetMemory(cairo_t* Cr) {
  cairo_surface_t* Target = cairo_get_group_target(Cr);
  return cairo_surface_get_type(Target) == CAIRO_SURFACE_TYPE_IMAGE ? cairo_image_surface_get_data(Target) : nullptr;
}

// Sets the brush as source; false when the brush draws nothing.
bool GraphicsSetBrush(const TCanvasDrawing& D, const TBrush& Brush, TPoint Origin) {
  cairo_t* Cr = D.Get();
  if (TBitmap* Pattern = Brush.GetBitmap(); Pattern && !Pattern->GetEmpty()) {
    TBitmapSource Tile;
    GraphicsBitmapSource(Tile, *Pattern, Rect(0, 0, Pattern->GetWidth(), Pattern->GetHeight()), D.Words(), false,
                         GraphicsTargetMemory(Cr));
    cairo_pattern_t* Source = cairo_pattern_create_for_surface(Tile.Surface);
    cairo_pattern_set_extend(Source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(Source, CAIRO_FILTER_NEAREST);
    cairo_matrix_t Matrix;
    cairo_matrix_init_translate(&Matrix, -Origin.X - Tile.Origin.X, -Origin.Y - Tile.Origin.Y);
    cairo_pattern_set_matrix(Source, &Matrix);
    cairo_set_source(Cr, Source);
    cairo_pattern_destroy(Source);
    return true;
  }
  if (Brush.GetStyle() == bsClear || Brush.GetColor() == clNone) return false;
  D.SetColor(Brush.GetColor());
  return true;
}

// Sets the pen as source and line style; false when the pen draws nothing.
// CentreStart: the path starts at a pixel centre (half a pixel into its
// first pixel); the dash pattern then starts half a pixel into its gap, so
// that the dashes of axis-parallel runs cover whole pixels (the first pixel
// stays clear).
bool GraphicsSetPen(const TCanvasDrawing& D, const TPen& Pen, bool CentreStart = false) {
  cairo_t* Cr = D.Get();
  if (Pen.GetStyle() == psClear || Pen.GetColor() == clNone) return false;
  D.SetColor(Pen.GetColor());
  const double Width = Pen.GetWidth();
  cairo_set_line_width(Cr, Width);
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_MITER);
  if (Pen.GetStyle() == psDot) {
    const double Dashes[] = {Width, Width};
    cairo_set_dash(Cr, Dashes, 2, CentreStart ? Width + 0.5 : 0);
  } else if (Pen.GetStyle() == psDash) {
    const double Dashes[] = {3 * Width, Width};
    cairo_set_dash(Cr, Dashes, 2, CentreStart ? 3 * Width + 0.5 : 0);
  }
  if (Pen.GetMode() == pmXor) {
    cairo_set_operator(Cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_antialias(Cr, CAIRO_ANTIALIAS_NONE);
  }
  return true;
}

// Odd widths stroke on pixel centres.
double GraphicsPenOffset(const TPen& Pen) { return Pen.GetWidth() % 2 == 1 ? 0.5 : 0; }

}  // namespace

TCanvas::TCanvas() {
  TCanvasList& List = GraphicsCanvasList();
  std::lock_guard Lock(List.Lock);
  List.Canvases.insert(this);
}

TCanvas::~TCanvas() {
  TCanvasList& List = GraphicsCanvasList();
  std::lock_guard Lock(List.Lock);
  List.Canvases.erase(this);
}

TCanvas* TCanvas::FindCanvas(const void* Handle) {
  TCanvasList& List = GraphicsCanvasList();
  std::lock_guard Lock(List.Lock);
  auto It = List.Canvases.find(static_cast<const TCanvas*>(Handle));
  return It == List.Canvases.end() ? nullptr : const_cast<TCanvas*>(*It);
}

void TCanvas::FillRect(const TRect& Rect, uint32_t Color) {
  TCanvasDrawing D(*this);
  if (!D) {
    TBitmapImage Pixel;
    Pixel.Width = Pixel.Height = 1;
    Pixel.Pixels.assign(1, ColorToRGB(Color) | 0xFF000000u);
    DrawImage(Rect, Pixel, ::Rect(0, 0, 1, 1));
    return;
  }
  D.SetColor(Color);
  cairo_rectangle(D.Get(), Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  cairo_fill(D.Get());
}

void TCanvas::FillRect(const TRect& Rect) {
  TCanvasDrawing D(*this);
  if (!D || !GraphicsSetBrush(D, FBrush, FBrushOrigin)) return;
  cairo_rectangle(D.Get(), Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  cairo_fill(D.Get());
}

void TCanvas::MoveTo(int32_t X, int32_t Y) { FPenPos = Point(X, Y); }

void TCanvas::LineTo(int32_t X, int32_t Y) {
  const TPoint From = FPenPos;
  FPenPos = Point(X, Y);
  TCanvasDrawing D(*this);
  if (!D || !GraphicsSetPen(D, FPen)) return;
  const double O = GraphicsPenOffset(FPen);
  cairo_t* Cr = D.Get();
  // Lines along an axis cover whole pixels from the start up to the end.
  if (From.Y == Y) {
    const double Shift = X < From.X ? 1 : 0;
    cairo_move_to(Cr, From.X + Shift, Y + O);
    cairo_line_to(Cr, X + Shift, Y + O);
  } else if (From.X == X) {
    const double Shift = Y < From.Y ? 1 : 0;
    cairo_move_to(Cr, X + O, From.Y + Shift);
    cairo_line_to(Cr, X + O, Y + Shift);
  } else {
    cairo_move_to(Cr, From.X + O, From.Y + O);
    cairo_line_to(Cr, X + O, Y + O);
  }
  cairo_stroke(Cr);
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  FPenPos = Points.back();
  TCanvasDrawing D(*this);
  const double O = GraphicsPenOffset(FPen);
  if (!D || !GraphicsSetPen(D, FPen, O != 0)) return;
  for (const TPoint& P : Points) cairo_line_to(D.Get(), P.X + O, P.Y + O);
  cairo_stroke(D.Get());
}

void TCanvas::PolyBezierSegments(const std::vector<TPoint>& Points) {
  if (Points.size() < 4) return;
  FPenPos = Points[(Points.size() / 4) * 4 - 1];
  TCanvasDrawing D(*this);
  const double O = GraphicsPenOffset(FPen);
  if (!D || !GraphicsSetPen(D, FPen, O != 0)) return;
  cairo_t* Cr = D.Get();
  for (size_t I = 0; I + 3 < Points.size(); I += 4) {
    cairo_move_to(Cr, Points[I].X + O, Points[I].Y + O);
    cairo_curve_to(Cr, Points[I + 1].X + O, Points[I + 1].Y + O, Points[I + 2].X + O, Points[I + 2].Y + O,
                   Points[I + 3].X + O, Points[I + 3].Y + O);
  }
  cairo_stroke(Cr);
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_t* Cr = D.Get();
  const double O = GraphicsPenOffset(FPen);
  for (const TPoint& P : Points) cairo_line_to(Cr, P.X + O, P.Y + O);
  cairo_close_path(Cr);
  if (GraphicsSetBrush(D, FBrush, FBrushOrigin)) cairo_fill_preserve(Cr);
  if (GraphicsSetPen(D, FPen)) cairo_stroke(Cr);
  cairo_new_path(Cr);
}

void TCanvas::Rectangle(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_t* Cr = D.Get();
  if (GraphicsSetBrush(D, FBrush, FBrushOrigin)) {
    cairo_rectangle(Cr, R.Left, R.Top, R.Width(), R.Height());
    cairo_fill(Cr);
  }
  if (GraphicsSetPen(D, FPen)) {
    // The outline lies inside the rectangle.
    const double Half = FPen.GetWidth() / 2.0;
    cairo_rectangle(Cr, R.Left + Half, R.Top + Half, std::max(R.Width() - 2 * Half, 0.0),
                    std::max(R.Height() - 2 * Half, 0.0));
    cairo_stroke(Cr);
  }
}

void TCanvas::Ellipse(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_t* Cr = D.Get();
  const double Inset = FPen.GetStyle() == psClear ? 0 : FPen.GetWidth() / 2.0;
  const double RX = std::max(R.Width() / 2.0 - Inset, 0.0), RY = std::max(R.Height() / 2.0 - Inset, 0.0);
  cairo_save(Cr);
  cairo_translate(Cr, R.Left + R.Width() / 2.0, R.Top + R.Height() / 2.0);
  cairo_scale(Cr, std::max(RX, 1e-3), std::max(RY, 1e-3));
  cairo_arc(Cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(Cr);
  if (GraphicsSetBrush(D, FBrush, FBrushOrigin)) cairo_fill_preserve(Cr);
  if (GraphicsSetPen(D, FPen)) cairo_stroke(Cr);
  cairo_new_path(Cr);
}

void TCanvas::FrameRect(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TCanvasDrawing D(*this);
  if (!D || !GraphicsSetBrush(D, FBrush, FBrushOrigin)) return;
  cairo_t* Cr = D.Get();
  cairo_set_fill_rule(Cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(Cr, R.Left, R.Top, R.Width(), R.Height());
  if (R.Width() > 2 && R.Height() > 2) cairo_rectangle(Cr, R.Left + 1, R.Top + 1, R.Width() - 2, R.Height() - 2);
  cairo_fill(Cr);
}

void TCanvas::DrawFocusRect(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TCanvasDrawing D(*this, false);
  if (!D) return;
  cairo_t* Cr = D.Get();
  cairo_set_operator(Cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_antialias(Cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(Cr, 1, 1, 1);
  // Each frame pixel once: a pixel inverted twice would come back.
  auto Dot = [&](int32_t X, int32_t Y) {
    if ((X + Y) % 2 == 0) cairo_rectangle(Cr, X, Y, 1, 1);
  };
  for (int32_t X = R.Left; X < R.Right; ++X) {
    Dot(X, R.Top);
    if (R.Bottom - 1 > R.Top) Dot(X, R.Bottom - 1);
  }
  for (int32_t Y = R.Top + 1; Y < R.Bottom - 1; ++Y) {
    Dot(R.Left, Y);
    if (R.Right - 1 > R.Left) Dot(R.Right - 1, Y);
  }
  cairo_fill(Cr);
}


namespace {

// Text with the DrawText prefix marks resolved: "&x" underlines x (the
// mark goes), "&&" is "&".
std::string GraphicsStripPrefix(const std::string& Text, std::vector<int>& Underlined) {
  std::string Result;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '&' && I + 1 < Text.size()) {
      ++I;
      if (Text[I] != '&') Underlined.push_back(static_cast<int>(Result.size()));
    }
    Result += Text[I];
  }
  return Result;
}

}  // namespace

// Takes the font into the cached layout when it changed; sets the text.
// Sizes are points at 96 units an inch, as the toolkit's. Text for a target
// of TAlphaColor words (Words) is antialiased in grey: subpixel colours would
// come out with red and blue exchanged, and a bitmap's pixels may be shown
// anywhere, scaled or moved.
static PangoLayout* GraphicsPrepareLayout(std::unique_ptr<TCanvas::TTextCache>& Cache, const TFont& Font,
                                          const std::string& Text, const std::vector<int>& Underlined, bool Words) {
  if (!Cache) {
    Cache = std::make_unique<TCanvas::TTextCache>();
    Cache->Context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(Cache->Context, 96);
    if (Words) {
      cairo_font_options_t* Options = cairo_font_options_create();
      cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
      pango_cairo_context_set_font_options(Cache->Context, Options);
      cairo_font_options_destroy(Options);
    }
    Cache->Layout = pango_layout_new(Cache->Context);
  }
  PangoLayout* Layout = Cache->Layout;
  if (Cache->FontGeneration != Font.GetGeneration() &&
      (Cache->FontGeneration == 0 || Cache->FontName != Font.GetName() || Cache->FontSize != Font.GetSize() ||
       Cache->FontStyle != Font.GetStyle())) {
    PangoFontDescription* Desc = pango_font_description_new();
    pango_font_description_set_family(Desc, Font.GetName().c_str());
    pango_font_description_set_size(Desc, std::max(Font.GetSize(), 1) * PANGO_SCALE);
    pango_font_description_set_weight(Desc, (Font.GetStyle() & fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(Desc, (Font.GetStyle() & fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(Layout, Desc);
    pango_font_description_free(Desc);
    Cache->FontName = Font.GetName();
    Cache->FontSize = Font.GetSize();
    Cache->FontStyle = Font.GetStyle();
  }
  Cache->FontGeneration = Font.GetGeneration();
  pango_layout_set_text(Layout, Text.data(), static_cast<int>(Text.size()));
  PangoAttrList* Attrs = pango_attr_list_new();
  auto Add = [&](PangoAttribute* A, guint Start, guint End) {
    A->start_index = Start;
    A->end_index = End;
    pango_attr_list_insert(Attrs, A);
  };
  if (Font.GetStyle() & fsUnderline) Add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), 0, G_MAXUINT);
  if (Font.GetStyle() & fsStrikeOut) Add(pango_attr_strikethrough_new(TRUE), 0, G_MAXUINT);
  for (int At : Underlined) Add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), guint(At), guint(At + 1));
  pango_layout_set_attributes(Layout, Attrs);
  pango_attr_list_unref(Attrs);
  pango_layout_set_width(Layout, -1);
  pango_layout_set_ellipsize(Layout, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_single_paragraph_mode(Layout, FALSE);
  pango_layout_set_alignment(Layout, PANGO_ALIGN_LEFT);
  return Layout;
}

TSize TCanvas::TextExtent(const std::string& Text) {
  PangoLayout* Layout = GraphicsPrepareLayout(FText, FFont, Text, {}, HoldsAlphaColorWords());
  int W = 0, H = 0;
  pango_layout_get_pixel_size(Layout, &W, &H);
  return TSize{W, H};
}

void TCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
  PangoLayout* Layout = GraphicsPrepareLayout(FText, FFont, Text, {}, HoldsAlphaColorWords());
  int W = 0, H = 0;
  pango_layout_get_pixel_size(Layout, &W, &H);
  FPenPos = Point(X + W, Y);
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_t* Cr = D.Get();
  if (!FBrush.GetBitmap() && GraphicsSetBrush(D, FBrush, FBrushOrigin)) {
    cairo_rectangle(Cr, X, Y, W, H);
    cairo_fill(Cr);
  }
  D.SetColor(FFont.GetColor());
  cairo_move_to(Cr, X, Y);
  pango_cairo_show_layout(Cr, Layout);
}

void TCanvas::TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) {
  // Only the clip changes: the font stays, and with it the cached layout.
  const bool HadClip = FHasClip;
  const TRect Clip = FClip;
  IntersectClipRect(Rect);
  try {
    TextOut(X, Y, Text);
  } catch (...) {
    FHasClip = HadClip;
    FClip = Clip;
    throw;
  }
  FHasClip = HadClip;
  FClip = Clip;
}

int32_t TCanvas::TextRect(TRect& Rect, const std::string& Text, uint32_t Flags) {
  std::vector<int> Underlined;
  std::string Shown = (Flags & DT_NOPREFIX) ? Text : GraphicsStripPrefix(Text, Underlined);
  // One line: line breaks are spaces. Pango's single-paragraph mode would
  // show them as symbols from a fallback font, whose metrics make the line
  // taller than the font's own.
  if (Flags & DT_SINGLELINE)
    std::replace_if(Shown.begin(), Shown.end(), [](char C) { return C == '\r' || C == '\n'; }, ' ');
  PangoLayout* Layout = GraphicsPrepareLayout(FText, FFont, Shown, Underlined, HoldsAlphaColorWords());
  if (Flags & DT_SINGLELINE) pango_layout_set_single_paragraph_mode(Layout, TRUE);
  const int32_t Width = std::max(Rect.Width(), 0);
  if ((Flags & DT_WORDBREAK) && !(Flags & DT_SINGLELINE)) {
    pango_layout_set_width(Layout, Width * PANGO_SCALE);
    pango_layout_set_wrap(Layout, PANGO_WRAP_WORD_CHAR);
  } else if (Flags & DT_END_ELLIPSIS) {
    pango_layout_set_width(Layout, Width * PANGO_SCALE);
    pango_layout_set_ellipsize(Layout, PANGO_ELLIPSIZE_END);
  }
  int W = 0, H = 0;
  pango_layout_get_pixel_size(Layout, &W, &H);
  if (Flags & DT_CALCRECT) {
    Rect.Right = Rect.Left + W;
    Rect.Bottom = Rect.Top + H;
    return H;
  }
  int32_t X = Rect.Left, Y = Rect.Top;
  if (Flags & DT_CENTER) X = Rect.Left + (Width - W) / 2;
  else if (Flags & DT_RIGHT) X = Rect.Right - W;
  if (Flags & DT_VCENTER) Y = Rect.Top + (Rect.Height() - H) / 2;
  else if (Flags & DT_BOTTOM) Y = Rect.Bottom - H;
  TCanvasDrawing D(*this);
  if (!D) return H;
  cairo_t* Cr = D.Get();
  if (!(Flags & DT_NOCLIP)) {
    cairo_rectangle(Cr, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    cairo_clip(Cr);
  }
  D.SetColor(FFont.GetColor());
  cairo_move_to(Cr, X, Y);
  pango_cairo_show_layout(Cr, Layout);
  return H;
}


void TCanvas::CopyRect(const TRect& Dest, TCanvas& Source, const TRect& SourceRect) {
  if (Dest.Width() <= 0 || Dest.Height() <= 0 || SourceRect.Width() <= 0 || SourceRect.Height() <= 0) return;
  cairo_t* SourceCr = Source.AcquireContext();
  if (!SourceCr) return;
  // A copy first: source and destination may be the same surface. A
  // bitmap's words whose alpha is ignored are copied as RGB24, which reads
  // them opaque.
  const auto* SourceBitmap = dynamic_cast<const TBitmapCanvas*>(&Source);
  const bool Opaque = SourceBitmap != nullptr && !SourceBitmap->AlphaDefined();
  cairo_surface_t* Copy = nullptr;
  try {
    cairo_surface_t* Target = cairo_get_target(SourceCr);
    cairo_surface_flush(Target);
    const double S = Source.GetBackingScaleFactor();
    const int W = static_cast<int>(std::ceil(SourceRect.Width() * S)), H = static_cast<int>(std::ceil(SourceRect.Height() * S));
    Copy = GraphicsNewSurface(Opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* C = cairo_create(Copy);
    cairo_scale(C, S, S);
    cairo_set_source_surface(C, Target, -SourceRect.Left, -SourceRect.Top);
    cairo_set_operator(C, CAIRO_OPERATOR_SOURCE);
    cairo_paint(C);
    cairo_destroy(C);
    if (Source.HoldsAlphaColorWords() != HoldsAlphaColorWords()) GraphicsSwapSurface(Copy);
    cairo_surface_set_device_scale(Copy, S, S);
  } catch (...) {
    Source.ReleaseContext(false);
    throw;
  }
  Source.ReleaseContext(false);
  {
    TCanvasDrawing D(*this);
    if (D) {
      cairo_t* Cr = D.Get();
      cairo_translate(Cr, Dest.Left, Dest.Top);
      cairo_scale(Cr, double(Dest.Width()) / SourceRect.Width(), double(Dest.Height()) / SourceRect.Height());
      cairo_set_source_surface(Cr, Copy, 0, 0);
      cairo_pattern_set_extend(cairo_get_source(Cr), CAIRO_EXTEND_PAD);
      cairo_rectangle(Cr, 0, 0, SourceRect.Width(), SourceRect.Height());
      cairo_fill(Cr);
    }
  }
  cairo_surface_destroy(Copy);
}

void TCanvas::DrawWithContext(const std::function<void(_cairo* Context)>& Paint) {
  TCanvasDrawing D(*this);
  if (!D) return;
  if (!D.Words()) {
    Paint(D.Get());
    return;
  }
  // The toolkit draws in cairo's own order: its drawing, grouped (as large
  // as the clip), goes onto the words with red and blue exchanged.
  cairo_t* Cr = D.Get();
  cairo_push_group(Cr);
  try {
    Paint(Cr);
  } catch (...) {
    cairo_pattern_destroy(cairo_pop_group(Cr));
    throw;
  }
  cairo_pattern_t* Group = cairo_pop_group(Cr);
  cairo_surface_t* Drawn = nullptr;
  if (cairo_pattern_get_surface(Group, &Drawn) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_get_type(Drawn) == CAIRO_SURFACE_TYPE_IMAGE)
    GraphicsSwapSurface(Drawn);
  cairo_set_source(Cr, Group);
  cairo_paint(Cr);
  cairo_pattern_destroy(Group);
}

namespace {

// Draws Surface (its pixel (0, 0) at image pixel Origin) into Dest of the
// context for the source rectangle Source of the image, clipped to the
// image's Width x Height, scaled; Exact copies the words (nearest pixel, no
// antialiased edges).
void GraphicsDrawSurface(cairo_t* Cr, cairo_surface_t* Surface, TPoint Origin, const TRect& Dest, const TRect& Source,
                         const TRect& Clipped, double Device, bool Exact) {
  const double SX = double(Dest.Width()) / Source.Width(), SY = double(Dest.Height()) / Source.Height();
  const int32_t L = Clipped.Left, T = Clipped.Top;
  cairo_translate(Cr, Dest.Left + (L - Source.Left) * SX, Dest.Top + (T - Source.Top) * SY);
  cairo_scale(Cr, SX, SY);
  cairo_set_source_surface(Cr, Surface, Origin.X - L, Origin.Y - T);
  cairo_pattern_t* Pattern = cairo_get_source(Cr);
  cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_PAD);
  // Scaled up (device pixels per image pixel at least 1): keep pixels sharp.
  const bool Sharp = Exact || (SX * Device >= 1 && SY * Device >= 1);
  cairo_pattern_set_filter(Pattern, Sharp ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  if (Exact) {
    cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_antialias(Cr, CAIRO_ANTIALIAS_NONE);
  }
  cairo_rectangle(Cr, 0, 0, Clipped.Width(), Clipped.Height());
  cairo_fill(Cr);
}

// Draws the Clipped part of an opaque image in TAlphaColor words (Opaque, an
// RGB24 view of them) into Dest straight into the context's target when that
// is an image in cairo's own order and the draw is a plain copy there: every
// image pixel lands on one whole target pixel (no scaling, whole-pixel
// offsets, no rotation), the operator writes opaque pixels as they are (OVER,
// SOURCE) and the clip is rectangles on whole pixels. One pass with red and
// blue exchanged on the way, where cairo would need a swapped copy and a
// blit. False, with nothing drawn, where that does not hold.
bool GraphicsCopySwapped(cairo_t* Cr, cairo_surface_t* Opaque, const TRect& Dest, const TRect& Source,
                         const TRect& Clipped) {
  if (cairo_status(Cr) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_t* Target = cairo_get_group_target(Cr);
  if (cairo_surface_get_type(Target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t Format = cairo_image_surface_get_format(Target);
  if (Format != CAIRO_FORMAT_ARGB32 && Format != CAIRO_FORMAT_RGB24) return false;
  const cairo_operator_t Operator = cairo_get_operator(Cr);
  if (Operator != CAIRO_OPERATOR_OVER && Operator != CAIRO_OPERATOR_SOURCE) return false;
  uint8_t* const To = cairo_image_surface_get_data(Target);
  const uint8_t* const From = cairo_image_surface_get_data(Opaque);
  if (To == nullptr || From == nullptr || To == From) return false;
  cairo_matrix_t M;
  cairo_get_matrix(Cr, &M);
  if (M.xy != 0 || M.yx != 0) return false;
  double ScaleX = 1, ScaleY = 1, OffsetX = 0, OffsetY = 0;
  cairo_surface_get_device_scale(Target, &ScaleX, &ScaleY);
  cairo_surface_get_device_offset(Target, &OffsetX, &OffsetY);
  // User space to the target's pixels.
  const auto PixelX = [&](double X) { return (X * M.xx + M.x0) * ScaleX + OffsetX; };
  const auto PixelY = [&](double Y) { return (Y * M.yy + M.y0) * ScaleY + OffsetY; };
  const auto Whole = [](double V) { return std::abs(V - std::round(V)) < 1e-9 && std::abs(V) < 1e9; };
  const double SX = double(Dest.Width()) / Source.Width(), SY = double(Dest.Height()) / Source.Height();
  const double Left = PixelX(Dest.Left + (Clipped.Left - Source.Left) * SX);
  const double Top = PixelY(Dest.Top + (Clipped.Top - Source.Top) * SY);
  const double Right = PixelX(Dest.Left + (Clipped.Right - Source.Left) * SX);
  const double Bottom = PixelY(Dest.Top + (Clipped.Bottom - Source.Top) * SY);
  if (!Whole(Left) || !Whole(Top) || !Whole(Right) || !Whole(Bottom) ||
      std::lround(Right - Left) != Clipped.Width() || std::lround(Bottom - Top) != Clipped.Height())
    return false;
  const TRect Area = Rect(int32_t(std::lround(Left)), int32_t(std::lround(Top)), int32_t(std::lround(Right)),
                          int32_t(std::lround(Bottom)));
  cairo_rectangle_list_t* Clip = cairo_copy_clip_rectangle_list(Cr);
  std::vector<TRect> Parts;
  bool Exact = Clip->status == CAIRO_STATUS_SUCCESS;
  for (int I = 0; Exact && I < Clip->num_rectangles; ++I) {
    const cairo_rectangle_t& R = Clip->rectangles[I];
    const double X1 = PixelX(R.x), X2 = PixelX(R.x + R.width), Y1 = PixelY(R.y), Y2 = PixelY(R.y + R.height);
    Exact = Whole(X1) && Whole(X2) && Whole(Y1) && Whole(Y2);
    if (!Exact) break;
    const TRect Part = Rect(std::max({Area.Left, int32_t(std::lround(std::min(X1, X2))), 0}),
                            std::max({Area.Top, int32_t(std::lround(std::min(Y1, Y2))), 0}),
                            std::min({Area.Right, int32_t(std::lround(std::max(X1, X2))),
                                      cairo_image_surface_get_width(Target)}),
                            std::min({Area.Bottom, int32_t(std::lround(std::max(Y1, Y2))),
                                      cairo_image_surface_get_height(Target)}));
    if (Part.Left < Part.Right && Part.Top < Part.Bottom) Parts.push_back(Part);
  }
  cairo_rectangle_list_destroy(Clip);
  if (!Exact) return false;
  cairo_surface_flush(Target);
  const int ToStride = cairo_image_surface_get_stride(Target), FromStride = cairo_image_surface_get_stride(Opaque);
  // The clip's rectangles do not overlap.
  for (const TRect& Part : Parts)
    for (int32_t Y = Part.Top; Y < Part.Bottom; ++Y) {
      const auto* Src = reinterpret_cast<const uint32_t*>(From + int64_t(FromStride) * (Clipped.Top + Y - Area.Top)) +
                        (Clipped.Left + Part.Left - Area.Left);
      auto* Row = reinterpret_cast<uint32_t*>(To + int64_t(ToStride) * Y) + Part.Left;
      GraphicsSwapRowOpaque(Src, Row, Part.Width());
    }
  cairo_surface_mark_dirty(Target);
  return true;
}

// Source clipped to an image of Width x Height; false when nothing of Source
// and Dest remains.
bool GraphicsClipSource(const TRect& Dest, const TRect& Source, int32_t Width, int32_t Height, TRect& Clipped) {
  Clipped = Rect(std::max(Source.Left, 0), std::max(Source.Top, 0), std::min(Source.Right, Width),
                 std::min(Source.Bottom, Height));
  return Dest.Width() > 0 && Dest.Height() > 0 && Source.Width() > 0 && Source.Height() > 0 &&
         Clipped.Right > Clipped.Left && Clipped.Bottom > Clipped.Top;
}

}  // namespace

void TCanvas::DrawImageWithContext(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) {
  // The destination shrinks with the clipped source.
  TRect Clipped;
  if (!GraphicsClipSource(Dest, Source, Image.Width, Image.Height, Clipped)) return;
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_surface_t* Surface =
      GraphicsImageSurface(Image, Clipped.Left, Clipped.Top, Clipped.Width(), Clipped.Height(), !D.Words());
  GraphicsDrawSurface(D.Get(), Surface, Point(Clipped.Left, Clipped.Top), Dest, Source, Clipped,
                      GetBackingScaleFactor(), false);
  cairo_surface_destroy(Surface);
}

void TCanvas::DrawBitmap(const TRect& Dest, TBitmap& Bitmap, const TRect& Source) {
  TCanvasDrawing D(*this);
  if (!D) {
    DrawImage(Dest, Bitmap.GetImage(), Source);
    return;
  }
  TRect Clipped;
  if (!GraphicsClipSource(Dest, Source, Bitmap.GetWidth(), Bitmap.GetHeight(), Clipped)) {
    D.NothingDrawn();
    return;
  }
  // Words copied as they are where nothing blends: onto words, no alpha to
  // honour, one device pixel a point, no clip, opacity or shadow.
  const bool Exact = D.Words() && !Bitmap.HasAlpha() && GetBackingScaleFactor() == 1 && IsPlain();
  // Onto a window's pixels in memory: copied there directly where that
  // draws the same pixels.
  if (!D.Words() && !Bitmap.HasAlpha() && !FShadow && FOpacity >= 1) {
    TBitmap::TSurfaces& Surfaces = TBitmap::TSurfaces::Of(Bitmap);
    cairo_surface_t* Opaque = TBitmap::TSurfaces::View(Bitmap, Surfaces.Opaque, CAIRO_FORMAT_RGB24);
    cairo_surface_flush(Opaque);
    if (GraphicsCopySwapped(D.Get(), Opaque, Dest, Source, Clipped)) return;
  }
  TBitmapSource S;
  GraphicsBitmapSource(S, Bitmap, Clipped, D.Words(), Exact, GraphicsTargetMemory(D.Get()));
  GraphicsDrawSurface(D.Get(), S.Surface, S.Origin, Dest, Source, Clipped, GetBackingScaleFactor(), Exact);
}

void TCanvas::IntersectClipRect(const TRect& Rect) {
  if (!FHasClip) {
    FClip = Rect;
    FHasClip = true;
  } else {
    FClip = ::Rect(std::max(FClip.Left, Rect.Left), std::max(FClip.Top, Rect.Top), std::min(FClip.Right, Rect.Right),
                   std::min(FClip.Bottom, Rect.Bottom));
  }
  if (FClip.Right < FClip.Left) FClip.Right = FClip.Left;
  if (FClip.Bottom < FClip.Top) FClip.Bottom = FClip.Top;
}

bool TCanvas::GetClipRect(TRect& Rect) const {
  if (FHasClip) Rect = FClip;
  return FHasClip;
}

void TCanvas::SaveState() {
  FStates.push_back(TState{FHasClip, FClip, FBrushOrigin, {}, {}, {}});
  FStates.back().Font.Assign(FFont);
  FStates.back().Pen.Assign(FPen);
  FStates.back().Brush.Assign(FBrush);
}

void TCanvas::RestoreState() {
  if (FStates.empty()) return;
  TState& S = FStates.back();
  FHasClip = S.HasClip;
  FClip = S.Clip;
  FBrushOrigin = S.BrushOrigin;
  FFont.Assign(S.Font);
  FPen.Assign(S.Pen);
  FBrush.Assign(S.Brush);
  FStates.pop_back();
}

void TCanvas::SetOpacity(double Value) { FOpacity = std::isfinite(Value) ? std::clamp(Value, 0.0, 1.0) : 1; }

void TCanvas::SetShadow(double OffsetX, double OffsetY, double Blur, TColor Color, double Alpha) {
  FShadow = true;
  FShadowX = OffsetX;
  FShadowY = OffsetY;
  FShadowBlur = std::clamp(Blur, 0.0, 256.0);
  FShadowColor = Color;
  FShadowAlpha = std::clamp(Alpha, 0.0, 1.0);
}

bool TCanvas::IsPlain() const { return !FHasClip && FOpacity >= 1 && !FShadow; }

TCairoCanvas::TCairoCanvas(_cairo* Context, double Scale) : FContext(Context), FScale(Scale) {}

namespace {

TBitmapCanvas::~TBitmapCanvas() {
  if (FContext) cairo_destroy(FContext);
  if (FCopy) cairo_surface_destroy(FCopy);
}

_cairo* TBitmapCanvas::AcquireContext() {
  if (FDepth > 0) {
    ++FDepth;
    return FContext;
  }
  cairo_surface_t* Target = TBitmap::TSurfaces::TargetOf(FOwner);
  if (Target == nullptr) return nullptr;
  if (AlphaDefined()) {
    const int32_t W = FOwner.GetWidth(), H = FOwner.GetHeight();
    FCopy = GraphicsNewSurface(CAIRO_FORMAT_ARGB32, W, H);
    cairo_surface_flush(FCopy);
    uint8_t* Data = cairo_image_surface_get_data(FCopy);
    const int Stride = cairo_image_surface_get_stride(FCopy);
    FBefore.resize(size_t(W) * size_t(H));
    for (int32_t Y = 0; Y < H; ++Y) {
      auto* Dest = reinterpret_cast<uint32_t*>(Data + int64_t(Stride) * Y);
      const uint32_t* Src = FOwner.GetScanLine(Y);
      for (int32_t X = 0; X < W; ++X)
        Dest[X] = FBefore[size_t(Y) * size_t(W) + size_t(X)] = GraphicsToCairo(Src[X], true, false);
    }
    cairo_surface_mark_dirty(FCopy);
    double SX = 1, SY = 1;
    cairo_surface_get_device_scale(Target, &SX, &SY);
    cairo_surface_set_device_scale(FCopy, SX, SY);
    Target = FCopy;
  }
  FContext = cairo_create(Target);
  FDepth = 1;
  FDrawn = false;
  return FContext;
}

void TBitmapCanvas::ReleaseContext(bool Drawn) {
  FDrawn = FDrawn || Drawn;
  if (--FDepth > 0) return;
  cairo_destroy(FContext);
  FContext = nullptr;
  if (FCopy) {
    if (FDrawn) {
      cairo_surface_flush(FCopy);
      const uint8_t* Data = cairo_image_surface_get_data(FCopy);
      const int Stride = cairo_image_surface_get_stride(FCopy);
      const int32_t W = FOwner.GetWidth(), H = FOwner.GetHeight();
      for (int32_t Y = 0; Y < H; ++Y) {
        const auto* Src = reinterpret_cast<const uint32_t*>(Data + int64_t(Stride) * Y);
        uint32_t* Dest = FOwner.GetScanLine(Y);
        for (int32_t X = 0; X < W; ++X)
          if (Src[X] != FBefore[size_t(Y) * size_t(W) + size_t(X)]) Dest[X] = GraphicsFromCairo(Src[X]);
      }
    }
    cairo_surface_destroy(FCopy);
    FCopy = nullptr;
    FBefore.clear();
  }
  if (FDrawn) FOwner.Changed();
}

void TBitmapCanvas::DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) {
  if (!Image.HasAlpha && GetBackingScaleFactor() == 1 && IsPlain()) CopyWords(Dest, Image, Source);
  else DrawImageWithContext(Dest, Image, Source);
}

void TBitmapCanvas::CopyWords(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) {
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
  if (Stride > INT32_MAX || uint64_t(Bytes) > std::min<uint64_t>(SIZE_MAX / 2, uint64_t(1) << 40))
    GraphicsNoMemory();
  std::unique_ptr<uint32_t[], TAlignedDelete> Pixels;
  if (Width > 0 && Height > 0) {
    uint32_t* Block = static_cast<uint32_t*>(::operator new[](size_t(Bytes), PixelAlignment, std::nothrow));
    if (!Block) GraphicsNoMemory();
    Pixels.reset(Block);
    std::memset(Block, 0, size_t(Bytes));
    const int32_t CopyBytes = std::min(Width, FWidth) * 4;
    for (int32_t Y = 0; Y < std::min(Height, FHeight) && CopyBytes > 0; ++Y)
      std::memcpy(reinterpret_cast<uint8_t*>(Block) + Stride * Y, GetScanLine(Y), size_t(CopyBytes));
  }
  // The surfaces go first: they are views of the memory.
  FSurfaces.reset();
  FPixels = std::move(Pixels);
  FWidth = Width;
  FHeight = Height;
  FRowStride = static_cast<int32_t>(Stride);
  Changed();
}

uint32_t* TBitmap::GetScanLine(int32_t Y) {
  if (!FPixels) return nullptr;
  if (FSurfaces) FSurfaces->Flush();
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(FPixels.get()) + int64_t(FRowStride) * Y);
}

TCanvas& TBitmap::GetCanvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(*this);
  return *FCanvas;
}

void TBitmap::Changed() {
  ++FChangeCount;
  if (FSurfaces) FSurfaces->MarkDirty();
  FImageMade = false;
  TGraphic::Changed();
}

const TBitmapImage& TBitmap::GetImage() const {
  if (FImageMade) return FImage;
  auto& Self = const_cast<TBitmap&>(*this);
  FImage.Width = FWidth;
  FImage.Height = FHeight;
  FImage.Pixels.resize(FPixels ? size_t(FWidth) * size_t(FHeight) : 0);
  for (int32_t Y = 0; FPixels && Y < FHeight; ++Y)
    std::memcpy(FImage.Pixels.data() + size_t(Y) * size_t(FWidth), Self.GetScanLine(Y), size_t(FWidth) * 4);
  FImage.HasAlpha = HasAlpha();
  if (FTransparent && !FImage.Pixels.empty()) {
    const TColor Key = TSurfaces::TransparentKey(Self);
    const bool Defined = FAlphaFormat == afDefined;
    for (uint32_t& P : FImage.Pixels) P = TSurfaces::Shown(P, true, Key, Defined);
  }
  FImageMade = true;
  return FImage;
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value) {
  FAlphaFormat = Value;
  Changed();
}

void TBitmap::SetTransparent(bool Value) {
  FTransparent = Value;
  Changed();
}

void TBitmap::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  Changed();
}

void TBitmap::Draw(TCanvas& Canvas, const TRect& Rect) {
  Canvas.DrawBitmap(Rect, *this, ::Rect(0, 0, FWidth, FHeight));
}
