// The 8-bit engine against the float engine on the same layer trees: the
// 8-bit arithmetic rounds every product to a whole step (at most half a step
// per table look-up), so the two agree within a few steps per merged layer.
// Colours are compared premultiplied by their alpha (the colour of a nearly
// transparent pixel means little), over mbTransparent and mbWhite; mbBlocks
// differs by design (grey 192 against 0.75).

#include "engine/FracMergeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/MergeEngineTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

class FracMergeEnginePrecisionTest : public ::testing::Test, public TMergeTreeFixture {
protected:
  FracMergeEnginePrecisionTest() { Render.SetRowWidth(Width); }

  // The largest difference of the two merges of List, in steps of 1 / 255.
  double MergeDifference(const TLayerItemRefList& List, TMergeBackgroundMode Background) {
    const std::vector<TAlphaColor> Row8 = Merge(List, Background, {});
    void* Row = nullptr;
    Render.MergeItems(List, 0, 0, Width, Row, Background, {});
    const TFloatColor* RowF = static_cast<const TFloatColor*>(Row);
    double Worst = 0;
    for (int32_t X = 0; X < Width; ++X) {
      const double A8 = Row8[X] >> 24, AF = RowF[X].Alpha * 255.0;
      const float ChannelsF[3] = {RowF[X].Red, RowF[X].Green, RowF[X].Blue};
      Worst = std::max(Worst, std::abs(A8 - AF));
      for (int32_t C = 0; C < 3; ++C) {
        const double C8 = (Row8[X] >> (8 * C)) & 255, CF = ChannelsF[C] * 255.0;
        const double Difference =
            Background == mbTransparent ? std::abs(C8 * A8 - CF * AF) / 255 : std::abs(C8 - CF);
        Worst = std::max(Worst, Difference);
      }
    }
    return Worst;
  }

  TRenderMergeEngine Render;
};

class TRandomPixels {
public:
  explicit TRandomPixels(uint32_t Seed) : FRandom(Seed) {}

  int32_t Range(int32_t Low, int32_t High) { return std::uniform_int_distribution<int32_t>(Low, High)(FRandom); }
  bool Chance(int32_t Percent) { return Range(0, 99) < Percent; }
  // The ends of the range come up often: they are where roundings differ.
  uint32_t Channel() {
    const int32_t Kind = Range(0, 9);
    return Kind == 0 ? 0 : Kind == 1 ? 255 : uint32_t(Range(0, 255));
  }
  // NoBlack leaves out the colours whose 8-bit lightness is 0 (no channel
  // above 1): the 8-bit HSL gives them no hue and no saturation, the float
  // HSL still does, so the HSL modes part there by definition.
  std::vector<TAlphaColor> Row(bool Transparent, bool NoBlack = false) {
    std::vector<TAlphaColor> Pixels;
    while (int32_t(Pixels.size()) < TMergeTreeFixture::Width) {
      const uint32_t R = Channel(), G = Channel(), B = Channel();
      if (NoBlack && std::max({R, G, B}) <= 1) continue;
      Pixels.push_back(R | G << 8 | B << 16 | (Transparent ? Channel() : 255u) << 24);
    }
    return Pixels;
  }

private:
  std::mt19937 FRandom;
};

constexpr TMergeMode PlainModes[] = {mmNormal,     mmMultiply, mmScreen,   mmSoftLight, mmHardLight,
                                     mmDarken,     mmLighten,  mmDifference, mmAddition, mmSubtraction,
                                     mmRed,        mmGreen,    mmBlue};

}  // namespace

TEST_F(FracMergeEnginePrecisionTest, RandomStacksAgreeWithinTwoStepsPerLayer) {
  const TTestSeed FirstSeed;
  for (uint32_t Seed = FirstSeed; Seed < FirstSeed + 300; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    TMergeTreeFixture Trees;
    TRandomPixels Random(Seed);
    int32_t Merged = 0;
    auto AddItems = [&](TLayerItemList& List, int32_t Count, bool GroupsAllowed, auto& Self) -> void {
      for (int32_t I = 0; I < Count; ++I) {
        const std::string Caption = "L" + std::to_string(Merged);
        const bool Visible = Random.Chance(85);
        TLayerItem* Item;
        if (GroupsAllowed && Random.Chance(25)) {
          TLayerGroup* Group = Trees.Tree.AddGroup(List, List.GetCount(), "G" + Caption);
          Group->GetMergeMode()->SetValue(Random.Chance(50) ? mmPassThrough : PlainModes[Random.Range(0, 12)]);
          if (!Random.Chance(60)) Group->GetOpacity()->SetValue(Random.Range(0, 100));
          Self(Group->GetItems(), Random.Range(1, 3), false, Self);
          Item = Group;
        } else {
          const bool Transparent = Random.Chance(50);
          Item = Trees.AddLayer(List, Caption,
                                {.Pixels = Random.Row(Transparent),
                                 .Opacity = Random.Chance(60) ? 100 : Random.Range(0, 100),
                                 .Mode = PlainModes[Random.Range(0, 12)],
                                 .Transparent = Transparent});
        }
        Item->SetVisible(Visible);
        if (Visible) ++Merged;
        while (Random.Chance(30)) {
          const bool Transparent = Random.Chance(70);
          Trees.AddLayer(List, "M" + Caption,
                         {.Pixels = Random.Row(Transparent), .Mask = lmMask, .Transparent = Transparent,
                          .Visible = Random.Chance(80)});
        }
      }
    };
    AddItems(Trees.Tree.Layers, Random.Range(1, 4), true, AddItems);

    // The tree through this fixture's engines.
    Engine.OnReadLayerRow = TReadLayerRowEvent(&Trees, &TMergeTreeFixture::Read);
    for (TMergeBackgroundMode Background : {mbTransparent, mbWhite}) {
      const double Difference = MergeDifference(Trees.Tree.Layers, Background);
      EXPECT_LE(Difference, 2.0 * std::max(Merged, 1)) << "background " << int(Background);
    }
  }
}

TEST_F(FracMergeEnginePrecisionTest, SingleMergesOfTheSensitiveModes) {
  // One layer of the mode over an opaque base, identical inputs: overlay
  // doubles an error of the row below, the HSL modes jump near grey (their
  // hue is truncated to whole degrees, up to (v - m) / 60 a degree, and
  // HSL addition sums two hues). The worst found over millions of pixels
  // were about 6 and 12 steps.
  struct TCase {
    TMergeMode Mode;
    double Bound;
  };
  const TCase Cases[] = {{mmOverlay, 2},    {mmHue, 8},        {mmSaturation, 8},
                         {mmColor, 8},      {mmLuminance, 8},  {mmHSLAddition, 16}};
  const TTestSeed FirstSeed;
  for (const TCase& C : Cases) {
    for (uint32_t Seed = FirstSeed; Seed < FirstSeed + 200; ++Seed) {
      TMergeTreeFixture Trees;
      TRandomPixels Random(Seed);
      Trees.AddLayer(Trees.Tree.Layers, "Top", {.Pixels = Random.Row(false, true), .Mode = C.Mode});
      Trees.AddLayer(Trees.Tree.Layers, "Base", {.Pixels = Random.Row(false, true)});
      Engine.OnReadLayerRow = TReadLayerRowEvent(&Trees, &TMergeTreeFixture::Read);
      const double Difference = MergeDifference(Trees.Tree.Layers, mbTransparent);
      EXPECT_LE(Difference, C.Bound) << "mode " << int(C.Mode) << ", seed " << Seed;
    }
  }
}
