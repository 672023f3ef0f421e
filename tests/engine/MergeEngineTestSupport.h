#pragma once
// Layer trees for the merge engines: test layers with float images of a few
// pixels, set up from a short description, and an 8-bit row source that
// reads those images and records what it read.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/FracLayerImage.h"
#include "engine/FracMergeEngine.h"
#include "general/GenColor.h"
#include "tests/support/fractal/LayerTestSupport.h"

struct TLayerSpec {
  TAlphaColor Color = 0;
  // One colour per column, in place of Color.
  std::vector<TAlphaColor> Pixels{};
  int32_t Opacity = 100;
  TMergeMode Mode = mmNormal;
  TLayerMask Mask = lmNormal;
  bool Transparent = false;
  bool Visible = true;
};

class TMergeTreeFixture {
public:
  static constexpr int32_t Width = 16;
  static constexpr int32_t Height = 2;

  TMergeTreeFixture() {
    Engine.SetRowWidth(Width);
    Engine.OnReadLayerRow = TReadLayerRowEvent(this, &TMergeTreeFixture::Read);
  }

  // A layer at the bottom of List whose rows all hold the described pixels,
  // stored as floats k / 255 so that both engines read the same values.
  TTestLayer* AddLayer(TLayerItemList& List, const std::string& Caption, const TLayerSpec& Spec) {
    TTestLayer* Layer = Tree.AddLayer(List, List.GetCount(), Caption);
    Layer->Image.SetFormat(lfFloatColor);
    Layer->Image.SetSize(Width, Height);
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X)
        Layer->Image.SetPixelColor(X, Y, AlphaColorToFloatColor(Spec.Pixels.empty() ? Spec.Color : Spec.Pixels[X]));
    Layer->Mask = Spec.Mask;
    Layer->Transparent = Spec.Transparent;
    Layer->SetVisible(Spec.Visible);
    Layer->GetOpacity()->SetValue(Spec.Opacity);
    Layer->GetMergeMode()->SetValue(Spec.Mode);
    return Layer;
  }

  // The 8-bit merge of a whole row (row 0), copied out of the pool.
  std::vector<TAlphaColor> Merge(const TLayerItemRefList& List, TMergeBackgroundMode Background,
                                 TMergeOptions Options) {
    void* Row = nullptr;
    Engine.MergeItems(List, 0, 0, Width, Row, Background, Options);
    const TAlphaColor* Pixels = static_cast<const TAlphaColor*>(Row);
    return std::vector<TAlphaColor>(Pixels, Pixels + Width);
  }

  // Records "Caption X Y Count" and the options; raises for Failing.
  void Read(TFractalMergeEngine*, TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, TAlphaColor* Row,
            TMergeOptions Options) {
    if (Item == Failing) throw std::runtime_error("row source failed");
    Reads.push_back(Item->GetCaption() + " " + std::to_string(X) + " " + std::to_string(Y) + " " +
                    std::to_string(Count));
    ReadOptions.push_back(Options);
    TLayerImage& Image = dynamic_cast<ILayer&>(*Item).GetImage();
    for (int32_t I = 0; I < Count; ++I) Row[I] = FloatColorToAlphaColor(Image.GetFloatPixel(X + I, Y));
  }

  TTestTree Tree;
  TFractalMergeEngine Engine;
  std::vector<std::string> Reads;
  std::vector<TMergeOptions> ReadOptions;
  const TLayerItem* Failing = nullptr;
};
