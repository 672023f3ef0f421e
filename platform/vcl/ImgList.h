#pragma once
// Image lists: many images of one size kept together and drawn by index.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Components.h"

class TCustomImageList;

// The colour depth and drawing style of an image list: stored only - the
// images are always 32-bit with straight alpha and drawn over what is there.
enum TColorDepth : uint8_t { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };
enum TDrawingStyle : uint8_t { dsFocus, dsSelected, dsNormal, dsTransparent };

// Tells its owner when the list it is registered with changes.
class TChangeLink : public TObject {
public:
  ~TChangeLink() override;
  TCustomImageList* GetSender() const { return FSender; }
  TNotifyEvent OnChange;

private:
  friend class TCustomImageList;
  TCustomImageList* FSender = nullptr;
};

// Images of Width x Height points, each kept as a bitmap of Width x Height
// times the list's scale in pixels with straight alpha. Streams hold a
// "Bitmap" property: the "IL" stream (a 28-byte header, a BMP of the images,
// and with flag bit 0 a BMP of their mask).
class TCustomImageList : public TComponent {
public:
  explicit TCustomImageList(TComponent* Owner);
  ~TCustomImageList() override;

  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  // Clears the list when the size changes.
  void SetSize(int32_t Width, int32_t Height);
  void SetWidth(int32_t Value) { SetSize(Value, FHeight); }
  void SetHeight(int32_t Value) { SetSize(FWidth, Value); }
  // How many image slots are reserved at a time as the list grows.
  int32_t GetAllocBy() const { return FAllocBy; }
  void SetAllocBy(int32_t Value) { FAllocBy = Value < 1 ? 1 : Value; }
  int32_t GetCapacity() const { return static_cast<int32_t>(FImages.capacity()); }
  // Device pixels per point of the images (the display scale: 1 or 2).
  double GetScale() const { return FScale; }
  void SetScale(double Value);
  int32_t GetCount() const { return static_cast<int32_t>(FImages.size()); }
  TColorDepth GetColorDepth() const { return FColorDepth; }
  void SetColorDepth(TColorDepth Value) { FColorDepth = Value; }
  TDrawingStyle GetDrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TDrawingStyle Value) { FDrawingStyle = Value; }

  // Cuts Image into cells of the list's size (in pixels at its scale), row
  // by row, and appends them; Mask (optional) makes its non-black pixels
  // transparent. Answers the index of the first image added (-1 for none).
  int32_t Add(TBitmap& Image, TBitmap* Mask);
  // As Add, with the pixels of MaskColor transparent.
  int32_t AddMasked(TBitmap& Image, TColor MaskColor);
  // Replaces image Index by the first cell of Image, cut as by Add; nothing
  // for an index outside the list. False when Image holds no whole cell.
  bool Replace(int32_t Index, TBitmap& Image, TBitmap* Mask);
  void Delete(int32_t Index);
  void Clear();
  // The image at Index (nullptr outside the list).
  TBitmap* GetImage(int32_t Index) const;
  // Draws image Index with its top-left corner at (X, Y); a disabled image
  // is drawn at half opacity. Nothing for an index outside the list.
  // Virtual: a list with images of another resolution draws from them.
  virtual void Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled = true);
  // Overlays: image ImageIndex serves as overlay number Overlay (0 to 14),
  // drawn over another image by DrawOverlay. False (nothing changed) for an
  // overlay number outside that range; an ImageIndex outside the list (when
  // drawn) draws nothing over the image.
  static constexpr int32_t OverlayCount = 15;
  bool Overlay(int32_t ImageIndex, int32_t Overlay);
  // The image that serves as Overlay; -1 for none.
  int32_t GetOverlayImage(int32_t Overlay) const;
  // Draws image Index, then over it the image of overlay number Overlay
  // (none for -1 or an overlay not set).
  void DrawOverlay(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, int32_t Overlay, bool Enabled = true);

  void RegisterChanges(TChangeLink& Link);
  void UnRegisterChanges(TChangeLink& Link);
  TNotifyEvent OnChange;

  // The "IL" stream: EReadError "Failed to read ImageList data from stream"
  // for a short header, a wrong magic or version, unreadable bitmaps or more
  // images than the bitmap has cells; the list keeps its images then.
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream);
  void DefineProperties(TFiler& Filer) override;

protected:
  void Change();

private:
  int32_t CellWidth() const;
  int32_t CellHeight() const;
  std::vector<std::shared_ptr<TBitmap>> Cut(TBitmap& Image, const std::vector<uint8_t>* Transparent, bool HonourAlpha,
                                            int32_t Limit) const;
  // Cut, with Mask's non-black pixels transparent.
  std::vector<std::shared_ptr<TBitmap>> CutMasked(TBitmap& Image, TBitmap* Mask, int32_t Limit) const;
  void Append(std::vector<std::shared_ptr<TBitmap>>&& Images);
  int32_t FWidth = 16;
  int32_t FHeight = 16;
  int32_t FAllocBy = 4;
  double FScale = 1;
  TColorDepth FColorDepth = cdDeviceDependent;
  TDrawingStyle FDrawingStyle = dsNormal;
  std::vector<std::shared_ptr<TBitmap>> FImages;
  std::vector<TChangeLink*> FLinks;
  int32_t FOverlays[OverlayCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

class TImageList : public TCustomImageList {
public:
  using TCustomImageList::TCustomImageList;
};
