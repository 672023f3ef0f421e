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

namespace {

constexpr std::align_val_t PixelAlignment{16};

// TAlphaColor words (red in the low byte, straight alpha) to cairo's native
// ARGB words (red in bits 16-23, premultiplied) and back.
uint32_t GraphicsToCairo(uint32_t Word, bool HasAlpha) {
  const uint32_t A = HasAlpha ? Word >> 24 : 255;
  uint32_t R = Word & 0xFF, G = (Word >> 8) & 0xFF, B = (Word >> 16) & 0xFF;
  if (A != 255) {
    R = (R * A + 127) / 255;
    G = (G * A + 127) / 255;
    B = (B * A + 127) / 255;
  }
  return A << 24 | R << 16 | G << 8 | B;
}

uint32_t GraphicsFromCairo(uint32_t Word) {
  const uint32_t A = Word >> 24;
  uint32_t R = (Word >> 16) & 0xFF, G = (Word >> 8) & 0xFF, B = Word & 0xFF;
  if (A == 0) return 0;
  if (A != 255) {
    R = std::min<uint32_t>(255, (R * 255 + A / 2) / A);
    G = std::min<uint32_t>(255, (G * 255 + A / 2) / A);
    B = std::min<uint32_t>(255, (B * 255 + A / 2) / A);
  }
  return A << 24 | B << 16 | G << 8 | R;
}

// A cairo image of the Width x Height pixels of Image from (X, Y) on.
cairo_surface_t* GraphicsImageSurface(const TBitmapImage& Image, int32_t X, int32_t Y, int32_t Width,
                                      int32_t Height) {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Surface);
    throw EOutOfResources("Not enough storage is available to process this command");
  }
  cairo_surface_flush(Surface);
  uint8_t* Data = cairo_image_surface_get_data(Surface);
  const int Stride = cairo_image_surface_get_stride(Surface);
  for (int32_t Row = 0; Row < Height; ++Row) {
    auto* Dest = reinterpret_cast<uint32_t*>(Data + int64_t(Stride) * Row);
    const uint32_t* Src = Image.Pixels.data() + size_t(Y + Row) * size_t(Image.Width) + size_t(X);
    for (int32_t Col = 0; Col < Width; ++Col) Dest[Col] = GraphicsToCairo(Src[Col], Image.HasAlpha);
  }
  cairo_surface_mark_dirty(Surface);
  return Surface;
}

void GraphicsSetColor(cairo_t* Cr, TColor Color, double Alpha = 1) {
  const TColor RGB = ColorToRGB(Color);
  cairo_set_source_rgba(Cr, (RGB & 0xFF) / 255.0, ((RGB >> 8) & 0xFF) / 255.0, ((RGB >> 16) & 0xFF) / 255.0,
                        Alpha);
}

std::mutex GraphicsCanvasListLock;
std::set<const TCanvas*>& GraphicsCanvasList() {
  static std::set<const TCanvas*> List;
  return List;
}

// The canvas of a bitmap. Image drawing that needs no blending copies words
// (nearest pixel); everything else draws with cairo into a native copy of the
// pixels made for the operation, and the pixels the operation changed go
// back into the scan lines as TAlphaColor words (the rest keep their exact
// words, alpha bytes included).
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& Owner) : FOwner(Owner) {}
  ~TBitmapCanvas() override;
  double GetBackingScaleFactor() const override { return FOwner.GetScaleFactor(); }
  void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) override;

protected:
  _cairo* AcquireContext() override;
  void ReleaseContext(bool Drawn) override;

private:
  void CopyWords(const TRect& Dest, const TBitmapImage& Image, const TRect& Source);
  TBitmap& FOwner;
  int FDepth = 0;
  bool FDrawn = false;
  cairo_surface_t* FSurface = nullptr;
  cairo_t* FContext = nullptr;
  std::vector<uint32_t> FBefore;
};

}  // namespace

namespace {

std::atomic<TSystemColorSource> GraphicsSystemColorSource{nullptr};

}  // namespace

TSystemColorSource SetSystemColorSource(TSystemColorSource Source) {
  return GraphicsSystemColorSource.exchange(Source);
}

TColor ColorToRGB(TColor Color) {
  if ((Color & 0xFF000000u) == 0xFF000000u) {
    const TSystemColorSource Source = GraphicsSystemColorSource.load();
    return Source != nullptr ? Source(Color) & 0xFFFFFF : clBlack;
  }
  return Color & 0xFFFFFF;
}

// --- TFont, TPen, TBrush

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
// font again only when the font changed since.
struct TCanvas::TTextCache {
  PangoContext* Context = nullptr;
  PangoLayout* Layout = nullptr;
  uint64_t FontGeneration = 0;
  ~TTextCache() {
    if (Layout) g_object_unref(Layout);
    if (Context) g_object_unref(Context);
  }
};

// One drawing operation: the context acquired, clipped, grouped for opacity
// or shadow, and released.
class TCanvasDrawing {
public:
  TCanvasDrawing(TCanvas& Canvas, bool Group = true) : FCanvas(Canvas), FCr(Canvas.AcquireContext()) {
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
    FCanvas.ReleaseContext(true);
  }
  TCanvasDrawing(const TCanvasDrawing&) = delete;
  TCanvasDrawing& operator=(const TCanvasDrawing&) = delete;
  cairo_t* Get() const { return FCr; }
  explicit operator bool() const { return FCr != nullptr; }

private:
  void DrawShadow(cairo_pattern_t* Drawn);
  TCanvas& FCanvas;
  cairo_t* FCr;
  bool FGroup = false;
};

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
    uint8_t* Data = cairo_image_surface_get_data(Mask);
    const int Stride = cairo_image_surface_get_stride(Mask);
    std::vector<uint8_t> Line(size_t(std::max(W, H)));
    for (int Pass = 0; Pass < 6; ++Pass) {
      const bool Rows = Pass % 2 == 0;
      const int32_t Lines = Rows ? H : W, Length = Rows ? W : H;
      for (int32_t L = 0; L < Lines; ++L) {
        auto At = [&](int32_t I) -> uint8_t& { return Rows ? Data[L * Stride + I] : Data[I * Stride + L]; };
        int32_t Sum = 0;
        for (int32_t I = -Radius; I <= Radius; ++I) Sum += (I >= 0 && I < Length) ? At(I) : 0;
        for (int32_t I = 0; I < Length; ++I) {
          Line[size_t(I)] = static_cast<uint8_t>(Sum / (2 * Radius + 1));
          const int32_t Out = I - Radius, In = I + Radius + 1;
          Sum += (In < Length ? At(In) : 0) - (Out >= 0 ? At(Out) : 0);
        }
        for (int32_t I = 0; I < Length; ++I) At(I) = Line[size_t(I)];
      }
    }
    cairo_surface_mark_dirty(Mask);
  }
  cairo_save(FCr);
  cairo_identity_matrix(FCr);
  GraphicsSetColor(FCr, FCanvas.FShadowColor, FCanvas.FShadowAlpha);
  cairo_mask_surface(FCr, Mask, std::floor(X1) - Pad + FCanvas.FShadowX * Scale,
                     std::floor(Y1) - Pad + FCanvas.FShadowY * Scale);
  cairo_restore(FCr);
  cairo_surface_destroy(Mask);
}

namespace {

// Sets the brush as source; false when the brush draws nothing.
bool GraphicsSetBrush(cairo_t* Cr, const TBrush& Brush, TPoint Origin) {
  if (TBitmap* Pattern = Brush.GetBitmap(); Pattern && !Pattern->GetEmpty()) {
    const TBitmapImage& Image = Pattern->GetImage();
    cairo_surface_t* Surface = GraphicsImageSurface(Image, 0, 0, Image.Width, Image.Height);
    cairo_pattern_t* Source = cairo_pattern_create_for_surface(Surface);
    cairo_surface_destroy(Surface);
    cairo_pattern_set_extend(Source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(Source, CAIRO_FILTER_NEAREST);
    cairo_matrix_t Matrix;
    cairo_matrix_init_translate(&Matrix, -Origin.X, -Origin.Y);
    cairo_pattern_set_matrix(Source, &Matrix);
    cairo_set_source(Cr, Source);
    cairo_pattern_destroy(Source);
    return true;
  }
  if (Brush.GetStyle() == bsClear || Brush.GetColor() == clNone) return false;
  GraphicsSetColor(Cr, Brush.GetColor());
  return true;
}

// Sets the pen as source and line style; false when the pen draws nothing.
bool GraphicsSetPen(cairo_t* Cr, const TPen& Pen) {
  if (Pen.GetStyle() == psClear || Pen.GetColor() == clNone) return false;
  GraphicsSetColor(Cr, Pen.GetColor());
  const double Width = Pen.GetWidth();
  cairo_set_line_width(Cr, Width);
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_MITER);
  if (Pen.GetStyle() == psDot) {
    const double Dashes[] = {Width, Width};
    cairo_set_dash(Cr, Dashes, 2, 0);
  } else if (Pen.GetStyle() == psDash) {
    const double Dashes[] = {3 * Width, Width};
    cairo_set_dash(Cr, Dashes, 2, 0);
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
  std::lock_guard Lock(GraphicsCanvasListLock);
  GraphicsCanvasList().insert(this);
}

TCanvas::~TCanvas() {
  std::lock_guard Lock(GraphicsCanvasListLock);
  GraphicsCanvasList().erase(this);
}

TCanvas* TCanvas::FindCanvas(const void* Handle) {
  std::lock_guard Lock(GraphicsCanvasListLock);
  auto& List = GraphicsCanvasList();
  auto It = List.find(static_cast<const TCanvas*>(Handle));
  return It == List.end() ? nullptr : const_cast<TCanvas*>(*It);
}

void TCanvas::FillRect(const TRect& Rect, uint32_t Color) {
  TBitmapImage Pixel;
  Pixel.Width = Pixel.Height = 1;
  Pixel.Pixels.assign(1, ColorToRGB(Color) | 0xFF000000u);
  DrawImage(Rect, Pixel, ::Rect(0, 0, 1, 1));
}

void TCanvas::FillRect(const TRect& Rect) {
  TCanvasDrawing D(*this);
  if (!D || !GraphicsSetBrush(D.Get(), FBrush, FBrushOrigin)) return;
  cairo_rectangle(D.Get(), Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  cairo_fill(D.Get());
}

void TCanvas::MoveTo(int32_t X, int32_t Y) { FPenPos = Point(X, Y); }

void TCanvas::LineTo(int32_t X, int32_t Y) {
  const TPoint From = FPenPos;
  FPenPos = Point(X, Y);
  TCanvasDrawing D(*this);
  if (!D || !GraphicsSetPen(D.Get(), FPen)) return;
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
  if (!D || !GraphicsSetPen(D.Get(), FPen)) return;
  const double O = GraphicsPenOffset(FPen);
  for (const TPoint& P : Points) cairo_line_to(D.Get(), P.X + O, P.Y + O);
  cairo_stroke(D.Get());
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_t* Cr = D.Get();
  const double O = GraphicsPenOffset(FPen);
  for (const TPoint& P : Points) cairo_line_to(Cr, P.X + O, P.Y + O);
  cairo_close_path(Cr);
  if (GraphicsSetBrush(Cr, FBrush, FBrushOrigin)) cairo_fill_preserve(Cr);
  if (GraphicsSetPen(Cr, FPen)) cairo_stroke(Cr);
  cairo_new_path(Cr);
}

void TCanvas::Rectangle(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_t* Cr = D.Get();
  if (GraphicsSetBrush(Cr, FBrush, FBrushOrigin)) {
    cairo_rectangle(Cr, R.Left, R.Top, R.Width(), R.Height());
    cairo_fill(Cr);
  }
  if (GraphicsSetPen(Cr, FPen)) {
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
  if (GraphicsSetBrush(Cr, FBrush, FBrushOrigin)) cairo_fill_preserve(Cr);
  if (GraphicsSetPen(Cr, FPen)) cairo_stroke(Cr);
  cairo_new_path(Cr);
}

void TCanvas::FrameRect(const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TCanvasDrawing D(*this);
  if (!D || !GraphicsSetBrush(D.Get(), FBrush, FBrushOrigin)) return;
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
static PangoLayout* GraphicsPrepareLayout(std::unique_ptr<TCanvas::TTextCache>& Cache, const TFont& Font,
                                          const std::string& Text, const std::vector<int>& Underlined) {
  if (!Cache) {
    Cache = std::make_unique<TCanvas::TTextCache>();
    Cache->Context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    Cache->Layout = pango_layout_new(Cache->Context);
  }
  PangoLayout* Layout = Cache->Layout;
  if (Cache->FontGeneration != Font.GetGeneration()) {
    PangoFontDescription* Desc = pango_font_description_new();
    pango_font_description_set_family(Desc, Font.GetName().c_str());
    pango_font_description_set_absolute_size(Desc, std::max(Font.GetSize(), 1) * double(PANGO_SCALE));
    pango_font_description_set_weight(Desc, (Font.GetStyle() & fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(Desc, (Font.GetStyle() & fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(Layout, Desc);
    pango_font_description_free(Desc);
    Cache->FontGeneration = Font.GetGeneration();
  }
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
  PangoLayout* Layout = GraphicsPrepareLayout(FText, FFont, Text, {});
  int W = 0, H = 0;
  pango_layout_get_pixel_size(Layout, &W, &H);
  return TSize{W, H};
}

void TCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
  PangoLayout* Layout = GraphicsPrepareLayout(FText, FFont, Text, {});
  int W = 0, H = 0;
  pango_layout_get_pixel_size(Layout, &W, &H);
  FPenPos = Point(X + W, Y);
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_t* Cr = D.Get();
  if (!FBrush.GetBitmap() && GraphicsSetBrush(Cr, FBrush, FBrushOrigin)) {
    cairo_rectangle(Cr, X, Y, W, H);
    cairo_fill(Cr);
  }
  GraphicsSetColor(Cr, FFont.GetColor());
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
  PangoLayout* Layout = GraphicsPrepareLayout(FText, FFont, Shown, Underlined);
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
  GraphicsSetColor(Cr, FFont.GetColor());
  cairo_move_to(Cr, X, Y);
  pango_cairo_show_layout(Cr, Layout);
  return H;
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas& Source, const TRect& SourceRect) {
  if (Dest.Width() <= 0 || Dest.Height() <= 0 || SourceRect.Width() <= 0 || SourceRect.Height() <= 0) return;
  cairo_t* SourceCr = Source.AcquireContext();
  if (!SourceCr) return;
  // A copy first: source and destination may be the same surface.
  cairo_surface_t* Copy = nullptr;
  {
    cairo_surface_t* Target = cairo_get_target(SourceCr);
    cairo_surface_flush(Target);
    const double S = Source.GetBackingScaleFactor();
    const int W = static_cast<int>(std::ceil(SourceRect.Width() * S)), H = static_cast<int>(std::ceil(SourceRect.Height() * S));
    Copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* C = cairo_create(Copy);
    cairo_scale(C, S, S);
    cairo_set_source_surface(C, Target, -SourceRect.Left, -SourceRect.Top);
    cairo_set_operator(C, CAIRO_OPERATOR_SOURCE);
    cairo_paint(C);
    cairo_destroy(C);
    cairo_surface_set_device_scale(Copy, S, S);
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
  if (D) Paint(D.Get());
}

void TCanvas::DrawImageWithContext(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) {
  // The source clipped to the image; the destination shrinks with it.
  const int32_t L = std::max(Source.Left, 0), T = std::max(Source.Top, 0);
  const int32_t R = std::min(Source.Right, Image.Width), B = std::min(Source.Bottom, Image.Height);
  if (Dest.Width() <= 0 || Dest.Height() <= 0 || Source.Width() <= 0 || Source.Height() <= 0 || R <= L || B <= T)
    return;
  const double SX = double(Dest.Width()) / Source.Width(), SY = double(Dest.Height()) / Source.Height();
  TCanvasDrawing D(*this);
  if (!D) return;
  cairo_t* Cr = D.Get();
  cairo_surface_t* Surface = GraphicsImageSurface(Image, L, T, R - L, B - T);
  cairo_translate(Cr, Dest.Left + (L - Source.Left) * SX, Dest.Top + (T - Source.Top) * SY);
  cairo_scale(Cr, SX, SY);
  cairo_set_source_surface(Cr, Surface, 0, 0);
  cairo_pattern_t* Pattern = cairo_get_source(Cr);
  cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_PAD);
  // Scaled up (device pixels per image pixel at least 1): keep pixels sharp.
  const double Device = GetBackingScaleFactor();
  cairo_pattern_set_filter(Pattern, SX * Device >= 1 && SY * Device >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_rectangle(Cr, 0, 0, R - L, B - T);
  cairo_fill(Cr);
  cairo_surface_destroy(Surface);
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
  if (FSurface) cairo_surface_destroy(FSurface);
}

_cairo* TBitmapCanvas::AcquireContext() {
  if (FDepth > 0) {
    ++FDepth;
    return FContext;
  }
  if (FOwner.GetEmpty()) return nullptr;
  const int32_t W = FOwner.GetWidth(), H = FOwner.GetHeight();
  FSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
    throw EOutOfResources("Not enough storage is available to process this command");
  }
  cairo_surface_flush(FSurface);
  uint8_t* Data = cairo_image_surface_get_data(FSurface);
  const int Stride = cairo_image_surface_get_stride(FSurface);
  const bool HasAlpha = FOwner.GetAlphaFormat() == TBitmap::afDefined;
  FBefore.resize(size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y) {
    auto* Dest = reinterpret_cast<uint32_t*>(Data + int64_t(Stride) * Y);
    const uint32_t* Src = FOwner.GetScanLine(Y);
    for (int32_t X = 0; X < W; ++X) Dest[X] = FBefore[size_t(Y) * size_t(W) + size_t(X)] = GraphicsToCairo(Src[X], HasAlpha);
  }
  cairo_surface_mark_dirty(FSurface);
  const double Scale = FOwner.GetScaleFactor();
  if (Scale > 0 && std::isfinite(Scale)) cairo_surface_set_device_scale(FSurface, Scale, Scale);
  FContext = cairo_create(FSurface);
  FDepth = 1;
  FDrawn = false;
  return FContext;
}

void TBitmapCanvas::ReleaseContext(bool Drawn) {
  FDrawn = FDrawn || Drawn;
  if (--FDepth > 0) return;
  cairo_destroy(FContext);
  FContext = nullptr;
  if (FDrawn) {
    cairo_surface_flush(FSurface);
    const uint8_t* Data = cairo_image_surface_get_data(FSurface);
    const int Stride = cairo_image_surface_get_stride(FSurface);
    const int32_t W = FOwner.GetWidth(), H = FOwner.GetHeight();
    for (int32_t Y = 0; Y < H; ++Y) {
      const auto* Src = reinterpret_cast<const uint32_t*>(Data + int64_t(Stride) * Y);
      uint32_t* Dest = FOwner.GetScanLine(Y);
      for (int32_t X = 0; X < W; ++X)
        if (Src[X] != FBefore[size_t(Y) * size_t(W) + size_t(X)]) Dest[X] = GraphicsFromCairo(Src[X]);
    }
  }
  cairo_surface_destroy(FSurface);
  FSurface = nullptr;
  FBefore.clear();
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
    throw EOutOfResources("Not enough storage is available to process this command");
  std::unique_ptr<uint32_t[], TAlignedDelete> Pixels;
  if (Width > 0 && Height > 0) {
    uint32_t* Block = static_cast<uint32_t*>(::operator new[](size_t(Bytes), PixelAlignment, std::nothrow));
    if (!Block) throw EOutOfResources("Not enough storage is available to process this command");
    Pixels.reset(Block);
    std::memset(Block, 0, size_t(Bytes));
    const int32_t CopyBytes = std::min(Width, FWidth) * 4;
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
  for (int32_t Y = 0; FPixels && Y < FHeight; ++Y)
    std::memcpy(FImage.Pixels.data() + size_t(Y) * size_t(FWidth), GetScanLine(Y), size_t(FWidth) * 4);
  FImage.HasAlpha = FAlphaFormat == afDefined;
  if (FTransparent && !FImage.Pixels.empty()) {
    // The transparent colour (by default the bottom-left pixel's) goes; the
    // rest keeps its alpha or becomes opaque.
    const TColor Key = FTransparentColor == clDefault ? FImage.Pixels[size_t(FHeight - 1) * size_t(FWidth)] & 0xFFFFFF
                                                      : ColorToRGB(FTransparentColor);
    for (uint32_t& P : FImage.Pixels) {
      if ((P & 0xFFFFFF) == Key) P = 0;
      else if (!FImage.HasAlpha) P |= 0xFF000000u;
    }
    FImage.HasAlpha = true;
  }
  TGraphic::Changed();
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
  Canvas.DrawImage(Rect, FImage, ::Rect(0, 0, FImage.Width, FImage.Height));
}
