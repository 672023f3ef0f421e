#pragma once
// A buffer of 32-bit pixels that worker threads write row by row while the
// main thread draws it. The pixels live in a bitmap of the class library
// (its memory, which drawing reads), which learns of the writes lazily, once
// per draw.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "general/GenColor.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

KX_DECLARE_EXCEPTION(EDIBError, Exception);

// Widens Count 3-byte pixels into 32-bit words: bytes 0 to 2 of each word are
// the pixel's bytes in their stored order, byte 3 is 255. Source and Dest
// must not overlap.
void UnpackPixels24(const void* Source, void* Dest, int32_t Count);

class TDirectBitmap : public TObject {
public:
  TDirectBitmap();
  ~TDirectBitmap() override;
  TDirectBitmap(const TDirectBitmap&) = delete;
  TDirectBitmap& operator=(const TDirectBitmap&) = delete;

  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  int32_t GetRowStride() const { return FRowStride; }
  // Row 0 of the pixel memory, rows top-down GetRowStride() bytes apart;
  // nullptr while there is no pixel memory.
  uint8_t* GetPixels() const { return FPixels; }

  // Nothing when both are the current size; else a new zeroed bitmap. Must
  // not run while other threads write.
  void SetSize(int32_t Width, int32_t Height);
  void SetWidth(int32_t Value) { SetSize(Value, FHeight); }
  void SetHeight(int32_t Value) { SetSize(FWidth, Value); }
  void Assign(const TDirectBitmap& Source);

  // The writers and GetPixel check only that pixel memory exists; staying
  // inside the bitmap is the caller's duty. Any thread may write.
  TAlphaColor GetPixel(int32_t X, int32_t Y) const;
  void WritePixels(int32_t X, int32_t Y, int32_t Count, const TAlphaColor* Source);
  // Every pixel of R in Color; one write for the whole rectangle.
  void FillPixels(const TRect& R, TAlphaColor Color);
  // Each source word fills a 2 x 2 block from column X + 2i of rows Y and
  // Y + 1; in the last row both block rows are that row.
  void WritePixelsDoubled(int32_t X, int32_t Y, int32_t Count, const TAlphaColor* Source);
  // Counts writes the caller made through GetPixels() as one write (for
  // writers of many small pieces, which would otherwise count each).
  void PixelsWritten() { Changed(); }

  // Made on demand; owned.
  TBitmap& GetBitmap();
  TCanvas& GetCanvas() { return GetBitmap().GetCanvas(); }
  // Announces the writes counted so far to the bitmap; a write counted while
  // this runs stays pending for the next flush. Main thread.
  void FlushChanges();
  // The bitmap's pixels as an image, after a flush.
  const TBitmapImage& GetImage();

  void DrawRect(TCanvas& Canvas, const TRect& DestRect, const TRect& SourceRect);
  void DrawOffset(TCanvas& Canvas, const TRect& Rect, int32_t DX, int32_t DY);
  void Draw(TCanvas& Canvas, const TRect& Rect) { DrawOffset(Canvas, Rect, 0, 0); }
  void Draw(TCanvas& Canvas, int32_t X, int32_t Y);
  void Draw(TCanvas& Canvas) { Draw(Canvas, 0, 0); }

  // Reads the 24-bit bitmap resource Name of the program's module. Raises
  // EDIBError "Could not load bitmap resource '%s'" when there is none and
  // "Invalid bitmap resource '%s'" when its layout is not 24 bits, one plane,
  // positive height, or its rows are cut short; the bitmap keeps its former
  // contents then.
  void LoadFromResource(const std::string& Name = "");

  [[noreturn]] static void RaiseDIBRangeError();

  // Test hook: runs inside FlushChanges between reading the count and
  // resetting it, so a test can land a write there.
  void SetFlushHook(void (*Hook)(TDirectBitmap*)) { FFlushHook = Hook; }

private:
  void CreateBitmap();
  void FreeBitmap();
  void Changed() { FChangeCount.fetch_add(1, std::memory_order_acq_rel); }

  int32_t FRowStride = 0;
  std::atomic<int32_t> FChangeCount{0};
  uint8_t* FPixels = nullptr;
  int32_t FHeight = 0;
  int32_t FWidth = 0;
  std::unique_ptr<TBitmap> FBitmap;
  void (*FFlushHook)(TDirectBitmap*) = nullptr;
};
