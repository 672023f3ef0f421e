#pragma once
// The calculated pixels of one layer: what the worker threads write, what the
// display and render merges read, what fractal files, render data and network
// messages carry. One value per pixel in one of three formats, optionally a
// grid of anti-aliasing cells, and the focus point from which the calculation
// spreads.
//
// Concurrency: SetSize, SetFormat and the allocations hold the image's lock.
// The pixel, cell and row accessors take none: worker threads write disjoint
// strips while the display, merges, network and saving read, and a reader may
// see a pixel of the previous pass (the update rectangles say what to read
// again). Single pixels are read and written as relaxed atomic values; the
// block copies of rows, rectangles and streams are the one race left to
// tools/tsan-suppressions.txt.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "general/CommonClasses.h"
#include "general/GenColor.h"
#include "platform/rtl/Types.h"

class TStream;
class TGradientInterpolator;

enum TLayerImageFormat : uint8_t { lfIndex, lfColor, lfFloatColor };
constexpr int32_t LayerImageFormatCount = lfFloatColor + 1;

// Pixel values of lfIndex images: 0..51199 are gradient positions (position x
// 51200), then the inside and outside solid colours and the background.
constexpr int32_t GradientIndexCount = 51200;
constexpr uint16_t InsideColorIndex = 51200;
constexpr uint16_t OutsideColorIndex = 51201;
constexpr uint16_t BackgroundColorIndex = 51202;

// Bytes of one pixel: 2, 4, 16.
int32_t LayerImageBytesPerPixel(TLayerImageFormat Format);

class TLayerImage : public TLockedObject {
public:
  // lfIndex, no pixels until SetSize.
  TLayerImage();
  ~TLayerImage() override;
  TLayerImage(const TLayerImage&) = delete;
  TLayerImage& operator=(const TLayerImage&) = delete;

  // Nothing when both are unchanged; otherwise new zeroed blocks for the size
  // (cells again when there were cells), the focus at the centre and every
  // pixel the background. Sizes are computed in 64 bits: a negative size, one
  // whose bytes overflow or one that cannot be allocated raises EOutOfMemory
  // and leaves the image as it was.
  void SetSize(int32_t Width, int32_t Height);
  void SetWidth(int32_t Width) { SetSize(Width, FHeight); }
  void SetHeight(int32_t Height) { SetSize(FWidth, Height); }
  // Nothing when unchanged; otherwise new blocks and the background, as SetSize.
  void SetFormat(TLayerImageFormat Format);
  // Every pixel becomes the background (index 51202 or its colour).
  void Clear();
  // A rectangle inside the image becomes the image (focus point unchanged; the
  // cells, when there are any, are made again for the new size, zeroed);
  // any other rectangle sizes the image to its extent as SetSize does.
  void Crop(const TRect& R);

  uint8_t* GetPixelPtr(int32_t X, int32_t Y) const {
    return FPixels + (int64_t(FWidth) * Y + X) * FBytesPerPixel;
  }
  // The index of position x 51200, rounded to nearest (ties to even), modulo
  // 51200 (negative positions wrap too; NaN is position 0). Float images
  // store the interpolator's colour at the unrounded position.
  void SetPixelIndex(int32_t X, int32_t Y, double Position);
  // An index of the colour table: the inside or outside colour or background.
  void SetSpecialPixel(int32_t X, int32_t Y, uint16_t Index);
  // A direct colour: lfColor stores the clamped, rounded bytes (NaN gives 0),
  // lfFloatColor the floats; lfIndex images take no direct colours.
  void SetPixelColor(int32_t X, int32_t Y, const TFloatColor& Color);
  TAlphaColor GetPixelColor(int32_t X, int32_t Y) const;
  // The floats of a float pixel; other formats give their colour as floats.
  TFloatColor GetFloatPixel(int32_t X, int32_t Y) const;
  uint16_t GetPixelIndex(int32_t X, int32_t Y) const;
  TFloatColor ColorAtPosition(double Position) const;
  TFloatColor SpecialColor(uint16_t Index) const;
  // True when (X2, Y2) lies outside the image or both pixels hold equal
  // values (a NaN channel makes float pixels unequal).
  bool PixelsEqual(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) const;
  // Pixel (X, Y) copied to columns X..Right - 1 of rows Y..Bottom - 1.
  void FillBlock(int32_t X, int32_t Y, int32_t Right, int32_t Bottom);

  // The row buffer, for mirroring rows: Count pixels from (X, Y).
  void CopyRowToBuffer(int32_t X, int32_t Y, int32_t Count);
  void CopyBufferToRow(int32_t X, int32_t Y);
  void ReverseBuffer();
  int32_t GetBufferCount() const { return FBufferCount; }

  // Anti-aliasing cells: (Width - 1) x (Height - 1) cells of four floats, cell
  // (x, y) between the pixel centres (x, y) and (x + 1, y + 1); only float
  // images have them, and an image less than 2 pixels wide or high has none.
  void NeedAntiAliasingData();
  void AllocateCells();
  bool HasAntiAliasingData() const { return FCells != nullptr; }
  void SetCell(int32_t X, int32_t Y, const TFloatColor& Color);
  // Cells over pixels 0..Width - 2 of rows 0..Height - 2; then no cells.
  void CommitAntiAliasingData();

  // The pixel rows, then the cells when there are any. With FromPercent <
  // ToPercent row by row, the progress manager set to FromPercent + (i + 1) x
  // (ToPercent - FromPercent) div Height after row i; otherwise in pieces of
  // at most 1 GiB (index images: row by row). Nothing without pixels.
  // Reading raises EReadError for an index that names no entry of the colour
  // table; the rows before it are read, that row and the rest stay.
  void SaveToStream(TStream& Stream, int32_t FromPercent, int32_t ToPercent);
  void LoadFromStream(TStream& Stream, int32_t FromPercent, int32_t ToPercent);

  // Rows Top..Bottom - 1 of the rectangle, (Right - Left) pixels from column
  // Left each. The rectangle is not checked: it lies inside the image; index
  // pixels are, as LoadFromStream reads them.
  void WriteRect(TStream& Stream, const TRect& R) const;
  void ReadRect(TStream& Stream, const TRect& R);
  // The same over the cell grid.
  void WriteAntiAliasingRect(TStream& Stream, const TRect& R) const;
  void ReadAntiAliasingRect(TStream& Stream, const TRect& R);
  // For rectangles from files and peers: EResumeStateError "Invalid resume
  // state", with nothing read, for an empty or inverted rectangle or one
  // outside the image (cells: outside the cell grid, or no cells).
  void ReadRectChecked(TStream& Stream, const TRect& R);
  void ReadAntiAliasingRectChecked(TStream& Stream, const TRect& R);

  TLayerImageFormat GetFormat() const { return FFormat; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  int32_t GetBytesPerPixel() const { return FBytesPerPixel; }
  int32_t GetCenterX() const { return FCenterX; }
  int32_t GetCenterY() const { return FCenterY; }
  void SetCenter(int32_t X, int32_t Y) { FCenterX = X, FCenterY = Y; }
  uint8_t* GetPixels() const { return FPixels; }
  TGradientInterpolator& GetInterpolator() const { return *FInterpolator; }
  // The layer's table of 52480 colours (not owned); without one every table
  // colour reads as 0.
  const TAlphaColor* GetColorTable() const { return FColorTable; }
  void SetColorTable(const TAlphaColor* Table) { FColorTable = Table; }

private:
  struct TBlocks;

  // The layer may rewrite its own entries (solid colours, background) while
  // a calculation reads them: one relaxed atomic word.
  TAlphaColor TableColor(uint32_t Index) const {
    if (FColorTable == nullptr) return 0;
    return std::atomic_ref<TAlphaColor>(const_cast<TAlphaColor&>(FColorTable[Index])).load(std::memory_order_relaxed);
  }
  TFloatColor* CellPtr(int32_t X, int32_t Y) const {
    return FCells + int64_t(FWidth - 1) * Y + X;
  }
  // New blocks for a size and format; the old ones stay until Adopt.
  TBlocks MakeBlocks(int32_t Width, int32_t Height, int32_t BytesPerPixel, int32_t BufferPixels,
                     bool Cells) const;
  void Adopt(TBlocks& Blocks);
  void FreeBlocks();
  void TransferBlock(TStream& Stream, uint8_t* Block, int64_t Size, bool Write);
  // Bytes of pixels from the stream; index pixels only when every one names
  // an entry of the colour table, else EReadError and Dest as it was.
  void ReadPixels(TStream& Stream, uint8_t* Dest, int64_t Bytes);

  uint8_t* FPixels = nullptr;
  TLayerImageFormat FFormat = lfIndex;
  int32_t FCenterX = 0;
  int32_t FCenterY = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FBytesPerPixel = 2;
  std::unique_ptr<TGradientInterpolator> FInterpolator;
  uint8_t* FRowBuffer = nullptr;
  int32_t FBufferCount = 0;
  int32_t FBufferCapacity = 0;
  TFloatColor* FCells = nullptr;
  const TAlphaColor* FColorTable = nullptr;
};
