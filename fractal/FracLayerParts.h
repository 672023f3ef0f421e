#pragma once
// The parts of a layer that stand apart from its calculation: the size and
// the bitmap of its thumbnail, the entries that the layer keeps behind the
// gradient's in the colour table, and the layer section's own keys.

#include <cstdint>
#include <string>

#include "fractal/FracFormula.h"
#include "fractal/FracLayerItems.h"
#include "general/GenClassesBitmaps.h"
#include "general/GenColor.h"

class TParReader;

// ------------------------------------------------------------ thumbnail

struct TLayerThumbnailSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend constexpr bool operator==(const TLayerThumbnailSize&, const TLayerThumbnailSize&) = default;
};

// The thumbnail of an image of Width x Height pixels: 0 x 0 when either is 0
// (or negative); else the longer side 36 and the shorter one in proportion,
// unless the image is less than 4:3 wide, when the shorter side is 27 and the
// longer one in proportion (integer divisions). Both then scaled by
// PixelsPerInch / 96 (64-bit product, truncated).
TLayerThumbnailSize GetLayerThumbnailSize(int32_t Width, int32_t Height, int32_t PixelsPerInch);

// The thumbnail of a layer, filled from the layer's image. A mask shows as
// opaque grey: the level of each pixel is its alpha.
class TLayerPreviewBitmap : public TPreviewBitmap {
public:
  // Layer must outlive the bitmap.
  explicit TLayerPreviewBitmap(ILayer& Layer) : FLayer(Layer) {}

protected:
  TAlphaColor GetSourcePixel(int32_t X, int32_t Y) override;
  void GetSourceSize(int32_t& Width, int32_t& Height) override;

private:
  ILayer& FLayer;
};

// ---------------------------------------------------------- colour table

// The entries of a layer behind the gradient's 51200: inside solid colour
// (51200), outside solid colour (51201), background (51202, see
// engine/FracLayerImage.h), then the solid colour of each transformation.
constexpr int32_t TransformColorIndex = 51203;

// Calculation threads may read an entry while the layer rewrites it: entries
// are written and read as whole 32-bit words with relaxed atomic accesses.
// Store answers whether the entry changed.
bool StoreColorTableEntry(uint32_t* Table, int32_t Index, uint32_t Value);
uint32_t LoadColorTableEntry(const uint32_t* Table, int32_t Index);

// The background entry of the configured background colour (24 bits):
// always alpha 0.
constexpr uint32_t BackgroundColorEntry(int32_t Setting) { return static_cast<uint32_t>(Setting) & 0x00FFFFFFu; }

// ----------------------------------------------------------- the section

// The layer's own keys of its section while it is read, with their defaults.
struct TLayerSectionKeys {
  std::string PrecisionText = "0";
  FracFormula::TMethod Method = FracFormula::fmGuessing;
  bool Transparent = false;
  TLayerMask Mask = lmNormal;
  TAlphaColor InsideSolidColor = 0xFF000000u;
  TAlphaColor OutsideSolidColor = 0xFF000000u;
  TAlphaColor MapSolidColor = 0xFF000000u;

  // Takes the key the reader has just read (its value current); false for a
  // key that is not the layer's own. A colour or alpha that is no integer,
  // a transparency that is no yes or no and a mask other than no, yes or
  // maskonly are the reader's invalid-text error.
  bool ReadKey(TParReader& Reader, const std::string& Key);
};

// The texts of the keys "method" ("" for a method that is not written) and
// "mask".
std::string LayerMethodText(FracFormula::TMethod Method);
std::string LayerMaskText(TLayerMask Mask, bool SaveUIState);
