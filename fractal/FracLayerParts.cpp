/*
 * Holds the helpers around a layer: the size of its thumbnail, the pixels its preview is drawn
 * from, shared access to colour table entries, and the translation between section keys and stored
 * values. The preview reads size and pixels straight from the layer's image and keeps no copy
 * here. Reading a section fills the fields of TLayerSectionKeys one key at a time, while the two
 * text functions at the end give the words for writing the method and the mask.
 */
#include "fractal/FracLayerParts.h"

#include <atomic>

#include "engine/FracLayerImage.h"
#include "entries/CompPersistent.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/SysUtils.h"

// ------------------------------------------------------------ thumbnail

TLayerThumbnailSize GetLayerThumbnailSize(int32_t Width, int32_t Height, int32_t PixelsPerInch) {
  TLayerThumbnailSize Size;
  if (Width <= 0 || Height <= 0) return Size;
  // 64-bit operands keep the products below from overflowing for large images.
  const int64_t W = Width, H = Height;
  // Portrait images fit a box of 27 by 36, others one of 36 by 27; cross-multiplying compares the
  // ratios without rounding. 1920 x 1080 gives 5760 >= 4320, so width 36 and height 1080 * 36 /
  // 1920 = 20.
  if (W < H) {
    if (3 * H < 4 * W) {
      Size.Width = 27;
      Size.Height = static_cast<int32_t>(H * 27 / W);
    } else {
      Size.Height = 36;
      Size.Width = static_cast<int32_t>(W * 36 / H);
    }
  } else if (3 * W < 4 * H) {
    Size.Height = 27;
    Size.Width = static_cast<int32_t>(W * 27 / H);
  } else {
    Size.Width = 36;
    Size.Height = static_cast<int32_t>(H * 36 / W);
  }
  // The box is meant for 96 pixels per inch; at 144 a width of 36 becomes 54.
  Size.Width = MulDiv(Size.Width, PixelsPerInch, 96);
  Size.Height = MulDiv(Size.Height, PixelsPerInch, 96);
  return Size;
}

TAlphaColor TLayerPreviewBitmap::GetSourcePixel(int32_t X, int32_t Y) {
  const TAlphaColor Color = FLayer.GetImage().GetPixelColor(X, Y);
  if (FLayer.GetItem().GetMask() == lmNormal) return Color;
  // A mask shows its alpha as opaque grey: the product copies the byte into all three colour
  // channels, so alpha 0x80 gives 0xFF808080.
  return 0xFF000000u | (Color >> 24) * 0x010101u;
}

void TLayerPreviewBitmap::GetSourceSize(int32_t& Width, int32_t& Height) {
  const TLayerImage& Image = FLayer.GetImage();
  Width = Image.GetWidth();
  Height = Image.GetHeight();
}

// ---------------------------------------------------------- colour table

bool StoreColorTableEntry(uint32_t* Table, int32_t Index, uint32_t Value) {
  // Relaxed atomics keep a concurrent reader from seeing a torn entry, but order no other memory.
  // The result tells whether the entry differed.
  std::atomic_ref<uint32_t> Entry(Table[Index]);
  if (Entry.load(std::memory_order_relaxed) == Value) return false;
  Entry.store(Value, std::memory_order_relaxed);
  return true;
}

uint32_t LoadColorTableEntry(const uint32_t* Table, int32_t Index) {
  // The cast only satisfies atomic_ref; nothing is written.
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(Table[Index])).load(std::memory_order_relaxed);
}

// ----------------------------------------------------------- the section

namespace {

// The colour bits of Value (an integer), the alpha of Color.
void ReadColorBits(TParReader& Reader, TAlphaColor& Color) {
  const uint32_t Value = static_cast<uint32_t>(Reader.GetValueAsInteger());
  // Colour and alpha arrive under separate keys, so each reader preserves the other's bits and the
  // keys may come in either order.
  Color = (Color & 0xFF000000u) | (Value & 0x00FFFFFFu);
}

void ReadAlphaBits(TParReader& Reader, TAlphaColor& Color) {
  const uint32_t Value = static_cast<uint32_t>(Reader.GetValueAsInteger());
  Color = (Color & 0x00FFFFFFu) | ((Value & 0xFFu) << 24);
}

}  // namespace

// Returns false only for a key it does not know, leaving every field untouched.
bool TLayerSectionKeys::ReadKey(TParReader& Reader, const std::string& Key) {
  if (Key == "insolid")
    ReadColorBits(Reader, InsideSolidColor);
  else if (Key == "outsolid")
    ReadColorBits(Reader, OutsideSolidColor);
  else if (Key == "mapsolid")
    ReadColorBits(Reader, MapSolidColor);
  else if (Key == "inalpha")
    ReadAlphaBits(Reader, InsideSolidColor);
  else if (Key == "outalpha")
    ReadAlphaBits(Reader, OutsideSolidColor);
  else if (Key == "mapalpha")
    ReadAlphaBits(Reader, MapSolidColor);
  else if (Key == "method") {
    // An unknown method leaves the field as it was, whereas an unknown mask word goes to
    // RaiseInvalid.
    const std::string Text = Reader.GetValueLowerCase();
    if (Text == "multipass")
      Method = FracFormula::fmMultiPass;
    else if (Text == "linear")
      Method = FracFormula::fmLinear;
  } else if (Key == "alpha" || Key == "transparent")
    Transparent = Reader.GetValueAsBool();
  else if (Key == "mask") {
    const std::string Text = Reader.GetValueLowerCase();
    if (Text == "no")
      Mask = lmNormal;
    else if (Text == "yes")
      Mask = lmMask;
    else if (Text == "maskonly")
      Mask = lmMaskOnly;
    else
      Reader.RaiseInvalid();
  } else if (Key == "precision")
    PrecisionText = Reader.GetValue();
  else
    return false;
  return true;
}

// Empty for a method that has no word in ReadKey.
std::string LayerMethodText(FracFormula::TMethod Method) {
  switch (Method) {
    case FracFormula::fmMultiPass: return "multipass";
    case FracFormula::fmLinear: return "linear";
    default: return std::string();
  }
}

// Without the UI state lmMaskOnly is written as "yes", and so reads back as lmMask.
std::string LayerMaskText(TLayerMask Mask, bool SaveUIState) {
  if (Mask == lmNormal) return "no";
  return Mask == lmMaskOnly && SaveUIState ? "maskonly" : "yes";
}
