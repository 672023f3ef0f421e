#pragma once
// The class library's bitmap and canvas, headless: a bitmap is a block of
// 32-bit TAlphaColor words, rows top-down, each row Width x 4 bytes rounded
// up to a multiple of 16, in one block that is also the memory of the cairo
// image surfaces the drawing code uses: the canvas of a bitmap draws straight
// into it, drawing a bitmap reads it, and ScanLine hands it out (flushed
// first); code that wrote through ScanLine announces it with the change
// notification (which marks the surfaces dirty). A drawing call costs what
// it draws, not the bitmap's size (but on a bitmap whose alpha is defined,
// which cairo cannot composite in place). Windows and their canvases come
// with the windowing port.
// Nothing here needs the windowing framework: programs without windows draw
// with it too.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/Components.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"

// The pixel formats of the class library; the headless bitmap keeps every
// format in 32-bit words.
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Raised when the pixel memory of a bitmap cannot be had.
KX_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory);
// An operation that a graphic does not support (drawing on a graphic without
// a canvas, an image list of the wrong size).
KX_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);
// A picture whose data cannot be read.
KX_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

class TBitmap;
class TCanvas;

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// A colour as the canvas draws it, 0x00BBGGRR: system colours resolved
// through the installed system colour source, the top byte of others cleared.
TColor ColorToRGB(TColor Color);

// What a system colour (0xFF000000 plus the framework's index) looks like
// now, as 0x00BBGGRR. The class library installs the framework's at its start
// (StartClassLibrary), so system colours follow the theme and appearance;
// a program without the class library has none and draws every system
// colour black. Answers the source installed before (nullptr: none).
using TSystemColorSource = TColor (*)(TColor Color);
TSystemColorSource SetSystemColorSource(TSystemColorSource Source);

// The font a new TFont starts as (family, size in points). The class library
// installs the theme's at its start (StartClassLibrary); without a source a
// new font is "Sans" at 10 points. Answers the source installed before
// (nullptr: none).
using TDefaultFontSource = void (*)(std::string& Name, int32_t& Size);
TDefaultFontSource SetDefaultFontSource(TDefaultFontSource Source);

// Pixels as a value: what canvases that draw images only receive (test
// doubles), decoded pictures (JPEG) and a bitmap's pixels as read by
// TBitmap::GetImage.
struct TBitmapImage {
  int32_t Width = 0;
  int32_t Height = 0;
  // Width TAlphaColor words per row, rows top-down.
  std::vector<uint32_t> Pixels;
  // False: the alpha bytes are ignored and the image draws opaque.
  bool HasAlpha = false;
};

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// The font of a canvas or a control. Size is in points, as the toolkit
// measures fonts: 1/72 inch at 96 canvas units an inch, so the theme's
// 10-point font is 13.3 units high on a canvas (times its backing scale
// factor in device pixels), as in the toolkit's own widgets. A new font is
// the theme's (the framework's regular system font: its family and size);
// controls pass their parent's on (ParentFont), so code-made controls show
// the theme's font unless their form sets another. Made on the main thread.
class TFont : public TObject {
public:
  TFont();
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& Value);
  int32_t GetSize() const { return FSize; }
  void SetSize(int32_t Value);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  void Assign(const TFont& Source);
  // Counts every change; canvases compare it to know when their cached
  // layout needs the new font.
  uint64_t GetGeneration() const { return FGeneration; }
  TNotifyEvent OnChange;

private:
  void Changed();
  std::string FName;
  int32_t FSize = 10;
  TFontStyles FStyle = 0;
  TColor FColor = clBlack;
  uint64_t FGeneration = 1;
};

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psClear };
// pmXor draws each pixel as the difference to the pen's colour: a white pen
// inverts, and drawing the same thing twice restores the pixels (XOR pens
// draw without antialiasing so that coverage is all or nothing).
enum TPenMode : uint8_t { pmCopy, pmXor };

class TPen : public TObject {
public:
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value);
  TPenStyle GetStyle() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode GetMode() const { return FMode; }
  void SetMode(TPenMode Value);
  void Assign(const TPen& Source);
  TNotifyEvent OnChange;

private:
  void Changed();
  TColor FColor = clBlack;
  int32_t FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

enum TBrushStyle : uint8_t { bsSolid, bsClear };

// A fill: a colour, nothing, or a bitmap repeated from the canvas's brush
// origin (the bitmap wins over the colour while set).
class TBrush : public TObject {
public:
  TBrush();
  ~TBrush() override;
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle GetStyle() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  // Not owned; the caller keeps it alive while the brush uses it.
  TBitmap* GetBitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* Value);
  // The two-colour dot brush: an 8 x 8 checkerboard of Color1 (where x + y is
  // even) and Color2, owned by the brush.
  void SetDotPattern(TColor Color1, TColor Color2);
  void Assign(const TBrush& Source);
  TNotifyEvent OnChange;

private:
  void Changed();
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
  std::shared_ptr<TBitmap> FPattern;
};

// Windows DrawText flags, as TCanvas::TextRect and DrawText take them.
constexpr uint32_t DT_LEFT = 0x0, DT_TOP = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                   DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000;

struct _cairo;
struct _cairo_surface;

// A canvas draws with cairo into a context it acquires for each operation;
// canvases that have none (test doubles) draw images only, through DrawImage.
// Coordinates are points: the backing scale factor says how many device
// pixels each has. The target's pixels are either in cairo's own order (red
// in bits 16-23: windows) or TAlphaColor words (red in bits 0-7: bitmaps);
// the canvas gives cairo its colours and images in the target's order. Every
// live canvas is in a list that device contexts look up (a canvas is its own
// device context handle).
class TCanvas : public TObject {
public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Device pixels per point: 1 for canvases that have none of their own.
  virtual double GetBackingScaleFactor() const { return 1; }
  // Lets the bitmap draw itself into Rect (the bitmap's Draw).
  void StretchDraw(const TRect& Rect, TBitmap& Bitmap);
  // The whole bitmap at its own size with its top-left corner at (X, Y).
  void Draw(int32_t X, int32_t Y, TBitmap& Bitmap);
  // Draws Source (a rectangle of the image, in image pixels) into Dest,
  // scaling when the sizes differ; both are clipped to what exists.
  virtual void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) = 0;
  // The same for a rectangle of a bitmap's pixels (the bitmap's Draw): a
  // canvas with a context reads the bitmap's own memory (onto a bitmap, a
  // bitmap without alpha whose words are copied as they are when nothing
  // blends or scales the device pixels); one without draws the bitmap's
  // image through DrawImage.
  void DrawBitmap(const TRect& Dest, TBitmap& Bitmap, const TRect& Source);
  // Fills Rect with Color (opaque): a one-pixel image stretched over Rect
  // for canvases that draw images only.
  void FillRect(const TRect& Rect, uint32_t Color);
  // Fills Rect with the brush.
  void FillRect(const TRect& Rect);

  TFont& GetFont() { return FFont; }
  TPen& GetPen() { return FPen; }
  TBrush& GetBrush() { return FBrush; }
  TPoint GetPenPos() const { return FPenPos; }
  void SetPenPos(TPoint Value) { FPenPos = Value; }
  TPoint GetBrushOrigin() const { return FBrushOrigin; }
  void SetBrushOrigin(TPoint Value) { FBrushOrigin = Value; }

  void MoveTo(int32_t X, int32_t Y);
  // A line from the pen position up to (not including) (X, Y).
  void LineTo(int32_t X, int32_t Y);
  void Polyline(const std::vector<TPoint>& Points);
  // Cubic Bézier segments of four points each (start, two control points,
  // end), every one its own piece of one stroke, so that one shadow and one
  // dash pattern cover them all; a short last group is ignored.
  void PolyBezierSegments(const std::vector<TPoint>& Points);
  // Filled with the brush, outlined with the pen.
  void Polygon(const std::vector<TPoint>& Points);
  void Rectangle(const TRect& Rect);
  void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) { Rectangle(::Rect(X1, Y1, X2, Y2)); }
  void Ellipse(const TRect& Rect);
  // A one-pixel frame inside Rect in the brush's colour.
  void FrameRect(const TRect& Rect);
  // Inverts every other pixel of Rect's one-pixel frame; twice restores.
  void DrawFocusRect(const TRect& Rect);

  // Text with its top-left corner at (X, Y) in the font's colour, on the
  // brush unless the brush is clear; the pen position moves to its end.
  void TextOut(int32_t X, int32_t Y, const std::string& Text);
  // TextOut clipped to Rect.
  void TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text);
  // Text placed in Rect by the DrawText flags; answers the text's height.
  // DT_SINGLELINE shows line breaks as spaces.
  // DT_CALCRECT only measures: Rect becomes the text's extent (Left and Top
  // kept).
  int32_t TextRect(TRect& Rect, const std::string& Text, uint32_t Flags);
  TSize TextExtent(const std::string& Text);
  int32_t TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int32_t TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

  // Copies SourceRect of Source's pixels into Dest, scaled.
  void CopyRect(const TRect& Dest, TCanvas& Source, const TRect& SourceRect);
  // Lets Paint draw with the canvas's cairo context in the canvas's
  // coordinates, clipped and blended as every operation is (drawing that
  // the toolkit does: theme elements); not called without a context.
  void DrawWithContext(const std::function<void(_cairo* Context)>& Paint);

  // Drawing stays inside the intersection of the clip rectangles.
  void IntersectClipRect(const TRect& Rect);
  void ResetClip() { FHasClip = false; }
  bool GetClipRect(TRect& Rect) const;
  // Saves the clip, pen, brush, font and brush origin; RestoreState brings
  // back the last saved (nothing when none is saved).
  void SaveState();
  void RestoreState();

  // Everything drawn is blended with this opacity (0 .. 1).
  double GetOpacity() const { return FOpacity; }
  void SetOpacity(double Value);
  // A drop shadow under everything drawn: offset in points, blur radius in
  // points (0 sharp), colour and its opacity. Off by ClearShadow.
  void SetShadow(double OffsetX, double OffsetY, double Blur, TColor Color, double Alpha);
  void ClearShadow() { FShadow = false; }

  // Keeps other threads from drawing on the canvas meanwhile: a recursive
  // lock, held by the calling thread until the matching Unlock.
  void Lock() {
    FLock.lock();
    ++FLockCount;
  }
  void Unlock() {
    --FLockCount;
    FLock.unlock();
  }
  // How often the holding thread has locked the canvas (0 unlocked); read by
  // the holder.
  int32_t GetLockCount() const { return FLockCount; }

  // The canvas with Handle as its device context handle, or none when no
  // live canvas has it.
  static TCanvas* FindCanvas(const void* Handle);
  void* GetHandle() { return this; }

  // The text layout cache (pango), private to the drawing code.
  struct TTextCache;

protected:
  // No clip, full opacity, no shadow: image copies need no blending.
  bool IsPlain() const;
  // The cairo context to draw into, or none; each operation pairs it with
  // ReleaseContext (Drawn: whether the operation changed pixels).
  virtual _cairo* AcquireContext() { return nullptr; }
  virtual void ReleaseContext(bool Drawn) { (void)Drawn; }
  // Whether the context's target holds TAlphaColor words (red in bits 0-7,
  // the bitmaps' order) rather than cairo's own order (red in bits 16-23).
  virtual bool HoldsAlphaColorWords() const { return false; }
  // Draws an image through cairo (what canvases with a context use).
  void DrawImageWithContext(const TRect& Dest, const TBitmapImage& Image, const TRect& Source);

private:
  friend class TCanvasDrawing;
  struct TState;
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  TPoint FPenPos;
  TPoint FBrushOrigin;
  bool FHasClip = false;
  TRect FClip;
  double FOpacity = 1;
  bool FShadow = false;
  double FShadowX = 0, FShadowY = 0, FShadowBlur = 0, FShadowAlpha = 0;
  TColor FShadowColor = clBlack;
  std::vector<TState> FStates;
  std::unique_ptr<TTextCache> FText;
  std::recursive_mutex FLock;
  int32_t FLockCount = 0;
};

// The drop shadow's blur of an alpha plane (Width x Height bytes, rows Stride
// bytes apart): three box blurs of Radius pixels each way, rows then columns,
// each mean rounded down, zeros outside the plane.
void BlurAlphaBoxes(uint8_t* Data, int32_t Stride, int32_t Width, int32_t Height, int32_t Radius);

// A canvas over a cairo context that a paint event hands out; it must not
// outlive the event. Scale is the device pixels per point of the target.
class TCairoCanvas : public TCanvas {
public:
  TCairoCanvas(_cairo* Context, double Scale = 1);
  double GetBackingScaleFactor() const override { return FScale; }
  void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) override {
    DrawImageWithContext(Dest, Image, Source);
  }

protected:
  _cairo* AcquireContext() override { return FContext; }

private:
  _cairo* FContext;
  double FScale;
};

// A picture that draws itself and streams in its file format. Descendants
// register their formats with TPicture.
class TGraphic : public TPersistent {
public:
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // Graphics that cannot change their size ignore these (the JPEG image
  // raises).
  virtual void SetWidth(int32_t Value) { (void)Value; }
  virtual void SetHeight(int32_t Value) { (void)Value; }
  virtual bool GetEmpty() const { return GetWidth() == 0 || GetHeight() == 0; }
  // Draws the whole graphic into Rect of Canvas.
  virtual void Draw(TCanvas& Canvas, const TRect& Rect) = 0;
  // Reads the file format; raises EReadError (short data) or
  // EInvalidGraphic and keeps the former content then.
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  // The graphic's part of a picture's "Data" property: the base reads and
  // writes the file format as it stands (an icon); formats whose length is
  // not in their own data precede it with a 32-bit byte count.
  virtual void ReadData(TStream& Stream) { LoadFromStream(Stream); }
  virtual void WriteData(TStream& Stream) { SaveToStream(Stream); }
  // The class library's comparison: Other is of the same class and saves the
  // same bytes.
  virtual bool Equals(TGraphic* Other);

  // The change notification: tells OnChange (the owning picture).
  virtual void Changed();
  TNotifyEvent OnChange;
};

// Count bytes of Stream (EReadError "Stream read error", before anything is
// allocated, when fewer are left).
std::vector<uint8_t> ReadGraphicBytes(TStream& Stream, int64_t Count);

// Sizes a reader accepts before it allocates: a side of at most this many
// pixels and at most MaxGraphicPixels pixels in all.
constexpr int32_t MaxGraphicSide = 32768;
constexpr int64_t MaxGraphicPixels = int64_t(1) << 26;

// A bitmap: a block of 32-bit TAlphaColor words whatever its pixel format
// (which says how it saves). Streams as BMP: 1, 4, 8, 24 and 32 bits per
// pixel (uncompressed or 32-bit bit fields), rows either way up.
class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  TPixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }
  int32_t GetWidth() const override { return FWidth; }
  int32_t GetHeight() const override { return FHeight; }
  // A negative size counts as 0. Pixels that stay inside both sizes keep
  // their value, new ones are 0; the change is announced. Raises
  // EOutOfResources when the pixel memory cannot be allocated (the bitmap
  // keeps its former size then).
  void SetSize(int32_t Width, int32_t Height);
  void SetWidth(int32_t Value) override { SetSize(Value, FHeight); }
  void SetHeight(int32_t Value) override { SetSize(FWidth, Value); }
  bool GetEmpty() const override { return FWidth == 0 || FHeight == 0; }
  // Bytes from one row to the next.
  int32_t GetRowStride() const { return FRowStride; }
  // Row Y of the pixel memory; rows follow each other GetRowStride() apart.
  // None while the bitmap is empty. Drawing is flushed into the memory
  // first; what the caller writes counts once it calls Changed.
  uint32_t* GetScanLine(int32_t Y);

  // Device pixels per point of the bitmap's own canvas (taken at its next
  // operation).
  double GetScaleFactor() const { return FScaleFactor; }
  void SetScaleFactor(double Value) { FScaleFactor = Value; }
  // A canvas that draws into this bitmap, made on first use and owned.
  TCanvas& GetCanvas();

  // afIgnored (the default): the alpha bytes of the pixels are ignored and
  // the bitmap draws opaque; afDefined: they are honoured (not premultiplied).
  enum TAlphaFormat : uint8_t { afIgnored, afDefined };
  TAlphaFormat GetAlphaFormat() const { return FAlphaFormat; }
  void SetAlphaFormat(TAlphaFormat Value);
  // With Transparent set, pixels of the transparent colour are not drawn.
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TColor GetTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor Value);

  // Whether drawing the bitmap honours an alpha: afDefined, or Transparent.
  bool HasAlpha() const { return FAlphaFormat == afDefined || FTransparent; }

  // The change notification after writes through ScanLine (the canvas
  // announces its own drawing): marks the pixel memory changed for cairo,
  // drops what was derived from the pixels, then tells OnChange.
  void Changed() override;
  // How often Changed ran; for the tests of code that must announce its writes.
  int64_t GetChangeCount() const { return FChangeCount; }
  // The pixels as drawn: transparent pixels 0, HasAlpha set when they
  // count. Made at the first call after a change notification and kept
  // until the next (a copy of the whole bitmap; drawing never needs it):
  // writes through ScanLine after it was made show only after Changed.
  const TBitmapImage& GetImage() const;

  // Draws the whole bitmap into Rect of Canvas (TCanvas::DrawBitmap);
  // TCanvas::StretchDraw calls it, descendants change how the bitmap places
  // itself.
  void Draw(TCanvas& Canvas, const TRect& Rect) override;

  // The cairo surfaces over the pixel memory, private to the drawing code.
  struct TSurfaces;

  // "Bitmap image is not valid" (EInvalidGraphic) for what is no BMP or has
  // impossible sizes; EReadError when the data is short.
  void LoadFromStream(TStream& Stream) override;
  // Bits per pixel by the pixel format: pf1bit, pf4bit and pf8bit with a
  // palette of the colours used (24 bits when they do not fit), pf24bit 24,
  // everything else 32 with the alpha bytes.
  void SaveToStream(TStream& Stream) override;
  // A 32-bit byte count, then the BMP file of that many bytes.
  void ReadData(TStream& Stream) override;
  void WriteData(TStream& Stream) override;
  // Copies size, pixels, formats and transparency.
  void Assign(const TPersistent* Source) override;

private:
  TPixelFormat FPixelFormat = pfDevice;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FRowStride = 0;
  double FScaleFactor = 1;
  struct TAlignedDelete {
    void operator()(uint32_t* P) const;
  };
  // 16-byte aligned; a cairo image surface's memory (a multiple of 16 is a
  // stride cairo takes).
  std::unique_ptr<uint32_t[], TAlignedDelete> FPixels;
  // Made on first use over FPixels, freed before it.
  std::unique_ptr<TSurfaces> FSurfaces;
  mutable TBitmapImage FImage;
  mutable bool FImageMade = false;
  TAlphaFormat FAlphaFormat = afIgnored;
  bool FTransparent = false;
  TColor FTransparentColor = clDefault;
  std::unique_ptr<TCanvas> FCanvas;
  int64_t FChangeCount = 0;
};

// Data shared by graphics that are copies of each other; freed with the
// last holder.
class TSharedImage {
public:
  virtual ~TSharedImage() = default;
};

// An icon or cursor: the images of an ICO or CUR file. Images of 32 bits
// keep their alpha; others take transparency from their AND mask. Drawing
// picks the image for the device pixels of the target: the smallest one at
// least as wide as the target rectangle times the canvas's scale factor, or
// the widest when none is (a 32 x 32 and a 64 x 64 image: the 64 on a
// scale-2 canvas, the 32 on a scale-1 one, for a 32-point rectangle).
class TIcon : public TGraphic {
public:
  struct TIconImage {
    int32_t BitCount = 0;
    TPoint HotSpot;  // cursors only
    std::shared_ptr<TBitmap> Bitmap;  // afDefined: straight alpha
  };
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  void Draw(TCanvas& Canvas, const TRect& Rect) override;
  // "Icon image is not valid" (EInvalidGraphic) for what is no ICO or CUR,
  // no images, absurd sizes, or images it cannot decode; "Stream read error"
  // (EReadError) for an image count whose directory runs past the data or
  // into the images it lists.
  void LoadFromStream(TStream& Stream) override;
  // The data as read.
  void SaveToStream(TStream& Stream) override;
  // A copy of another icon (its images shared: they are never changed in
  // place), then Changed; other sources as TPersistent.
  void Assign(const TPersistent* Source) override;
  bool IsCursor() const { return FCursor; }
  const std::vector<TIconImage>& GetImages() const { return FImages; }
  // The image Draw picks for Width points at Scale device pixels per point.
  const TIconImage* FindImage(int32_t Width, double Scale) const;
  // The hot spot of the first image (cursors), else (0, 0).
  TPoint GetHotSpot() const { return FImages.empty() ? TPoint{} : FImages.front().HotSpot; }

private:
  bool FCursor = false;
  std::vector<TIconImage> FImages;
  std::vector<uint8_t> FData;
};

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

// A holder of one graphic of any registered format. Formats register by
// extension (the last registered is found first) and by class name (matched
// exactly, the last registered first); TBitmap ("bmp") and TIcon ("ico",
// "cur") come registered. The picture reports its graphic's changes as its
// own (OnChange).
class TPicture : public TPersistent {
public:
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 const std::string& ClassName, TGraphicFactory Factory);
  // Removes every format of ClassName.
  static void UnregisterGraphicClass(const std::string& ClassName);
  // A new graphic of the class, or none when no format has that name.
  static std::unique_ptr<TGraphic> CreateGraphic(const std::string& ClassName);

  TGraphic* GetGraphic() const { return FGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> Value);
  // The graphic as a bitmap: a new empty bitmap replaces anything else.
  TBitmap& GetBitmap();
  int32_t GetWidth() const { return FGraphic ? FGraphic->GetWidth() : 0; }
  int32_t GetHeight() const { return FGraphic ? FGraphic->GetHeight() : 0; }
  // By extension (case ignored): EInvalidGraphic "Unknown picture file
  // extension (.%s)" when none is registered; the picture keeps its graphic
  // when reading fails.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

  // The binary property "Data": the class name (a length byte and the name)
  // and the graphic's data (TGraphic::ReadData); an empty name for no
  // graphic. A name that no format has leaves the picture empty; when the
  // graphic's reader fails the new graphic is freed, the picture keeps what
  // it had and the error propagates.
  void DefineProperties(TFiler& Filer) override;
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream);
  TNotifyEvent OnChange;

private:
  void Changed();
  void GraphicChanged(TObject* Sender);
  std::unique_ptr<TGraphic> FGraphic;
  std::string FClassName;
};
