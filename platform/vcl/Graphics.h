#pragma once
// The class library's bitmap and canvas, headless: a bitmap is a block of
// 32-bit pixels, rows top-down, each row Width x 4 bytes rounded up to a
// multiple of 16, in one block; its native image (what drawing shows) is a copy
// of the pixels that Changed rebuilds, so memory written through ScanLine shows
// only after the change notification. A canvas draws bitmaps; the canvas of a
// bitmap draws into that bitmap's pixels. Windows and their canvases come with
// the windowing port.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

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

// The system colour of button faces; a system colour has the top byte set
// and its index below (ColorToRGB turns it into an RGB value).
constexpr uint32_t clBtnFace = 0xFF00000F;
// A colour as the canvas draws it: system colours resolved (the button face
// is light grey), others unchanged; 0x00BBGGRR.
uint32_t ColorToRGB(uint32_t Color);

// The platform image of a bitmap, rebuilt by its change notification.
struct TBitmapImage {
  int32_t Width = 0;
  int32_t Height = 0;
  // Width words per row, rows top-down.
  std::vector<uint32_t> Pixels;
};

class TCanvas : public TObject {
public:
  // Device pixels per point: 1 for canvases that have none of their own.
  virtual double GetBackingScaleFactor() const { return 1; }
  // Lets the bitmap draw itself into Rect (the bitmap's Draw).
  void StretchDraw(const TRect& Rect, TBitmap& Bitmap);
  // The whole bitmap at its own size with its top-left corner at (X, Y).
  void Draw(int32_t X, int32_t Y, TBitmap& Bitmap);
  // Draws Source (a rectangle of the image, in image pixels) into Dest,
  // scaling when the sizes differ; both are clipped to what exists.
  virtual void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) = 0;
  // Fills Rect with Color (opaque); drawn as a one-pixel image stretched
  // over Rect unless the canvas knows better.
  virtual void FillRect(const TRect& Rect, uint32_t Color);
};

class TBitmap : public TObject {
public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  TPixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  // A negative size counts as 0. Pixels that stay inside both sizes keep
  // their value, new ones are 0; the change is announced. Raises
  // EOutOfResources when the pixel memory cannot be allocated (the bitmap
  // keeps its former size then).
  void SetSize(int32_t Width, int32_t Height);
  void SetWidth(int32_t Value) { SetSize(Value, FHeight); }
  void SetHeight(int32_t Value) { SetSize(FWidth, Value); }
  bool GetEmpty() const { return FWidth == 0 || FHeight == 0; }
  // Bytes from one row to the next.
  int32_t GetRowStride() const { return FRowStride; }
  // Row Y of the pixel memory; rows follow each other GetRowStride() apart.
  // None while the bitmap is empty.
  uint32_t* GetScanLine(int32_t Y);

  // Device pixels per point of the bitmap's own canvas.
  double GetScaleFactor() const { return FScaleFactor; }
  void SetScaleFactor(double Value) { FScaleFactor = Value; }
  // A canvas that draws into this bitmap, made on first use and owned.
  TCanvas& GetCanvas();

  // The change notification: rebuilds the native image from the pixels.
  void Changed();
  // How often Changed ran; for the tests of code that must announce its writes.
  int64_t GetChangeCount() const { return FChangeCount; }
  const TBitmapImage& GetImage() const { return FImage; }

  // Draws the whole native image into Rect of Canvas; TCanvas::StretchDraw
  // calls it, descendants change how the bitmap places itself.
  virtual void Draw(TCanvas& Canvas, const TRect& Rect);

private:
  TPixelFormat FPixelFormat = pfDevice;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FRowStride = 0;
  double FScaleFactor = 1;
  struct TAlignedDelete {
    void operator()(uint32_t* P) const;
  };
  // 16-byte aligned.
  std::unique_ptr<uint32_t[], TAlignedDelete> FPixels;
  TBitmapImage FImage;
  std::unique_ptr<TCanvas> FCanvas;
  int64_t FChangeCount = 0;
};
