#pragma once
// The layers and pixels of documents whose images go through fractal files
// and the image undo history.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FracLayerImage.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"

// The layers of the document in flat-list order (groups left out).
inline std::vector<TLayer*> LayersOf(TCustomFractal& Fractal) {
  std::vector<TLayer*> Layers;
  TLayerRefList& Items = Fractal.GetItems();
  for (int32_t I = -1; Items.NextLayer(I);) Layers.push_back(static_cast<TLayer*>(Items.GetItem(I)));
  return Layers;
}

// Every pixel of the image from Seed, so that each layer differs.
inline void Paint(TLayerImage& Image, int32_t Seed) {
  for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
    for (int32_t X = 0; X < Image.GetWidth(); ++X)
      Image.SetPixelIndex(X, Y, ((X * 7 + Y * 13 + Seed * 101) % 997) / 997.0);
}

// The raw pixel bytes of the image.
inline std::string PixelsOf(TLayerImage& Image) {
  return std::string(reinterpret_cast<const char*>(Image.GetPixels()),
                     static_cast<size_t>(int64_t(Image.GetWidth()) * Image.GetHeight() * Image.GetBytesPerPixel()));
}
