#pragma once
// Index-format layer images for the display benchmarks: a fixed random
// colour table of 256 x 205 entries and images of random indexes into it.

#include <cstdint>
#include <random>
#include <vector>

#include "engine/FracLayerImage.h"

inline std::vector<TAlphaColor>& BenchColorTable() {
  static std::vector<TAlphaColor> Result = [] {
    std::mt19937 Random(51202);
    std::vector<TAlphaColor> T(256 * 205);
    for (TAlphaColor& C : T) C = Random() | 0xFF000000u;
    return T;
  }();
  return Result;
}

// Width x Height random indexes from Seed, coloured through the table.
inline void FillBenchIndexImage(TLayerImage& Image, int32_t Width, int32_t Height, uint32_t Seed) {
  Image.SetSize(Width, Height);
  Image.SetColorTable(BenchColorTable().data());
  std::mt19937 Random(Seed);
  uint16_t* P = reinterpret_cast<uint16_t*>(Image.GetPixels());
  for (int64_t I = 0; I < int64_t(Width) * Height; ++I) P[I] = uint16_t(Random() % 51203);
}
