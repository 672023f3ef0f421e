#include "engine/FracMergeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/FracLayerImage.h"
#include "tests/engine/MergeEngineTestSupport.h"

namespace {

TAlphaColor RGBA(uint32_t R, uint32_t G, uint32_t B, uint32_t A) { return R | (G << 8) | (B << 16) | (A << 24); }

constexpr TAlphaColor Red = 0xFF0000FF;
constexpr TAlphaColor Olive = 0xFF206080;  // (128, 96, 32)

class FracMergeEngineTest : public ::testing::Test, public TMergeTreeFixture {};

}  // namespace

// ------------------------------------------------------------------ pool

TEST(FracMergeEnginePoolTest, RowsAreReusedLastInFirstOut) {
  TFractalMergeEngine Engine;
  EXPECT_EQ(Engine.GetBytesPerPixel(), 4);
  EXPECT_EQ(TRenderMergeEngine().GetBytesPerPixel(), 16);
  EXPECT_EQ(Engine.GetRowWidth(), 0);
  Engine.SetRowWidth(10);
  void* A = Engine.AcquireRow();
  void* B = Engine.AcquireRow();
  void* C = Engine.AcquireRow();
  EXPECT_EQ(Engine.GetRowCapacity(), 16);
  std::memset(C, 0xAB, 40);  // the whole row is there to write
  Engine.ReleaseRow();
  Engine.ReleaseRow();
  EXPECT_EQ(Engine.GetRowsInUse(), 1);
  EXPECT_EQ(Engine.AcquireRow(), B);
  EXPECT_EQ(Engine.AcquireRow(), C);
  EXPECT_EQ(Engine.GetRowCount(), 3);
  Engine.ReleaseRow();
  Engine.ReleaseRow();
  Engine.ReleaseRow();
  EXPECT_EQ(Engine.AcquireRow(), A);
  Engine.ReleaseRow();

  // An unchanged width keeps the rows, a changed one frees them.
  Engine.SetRowWidth(10);
  EXPECT_EQ(Engine.GetRowCount(), 3);
  Engine.SetRowWidth(12);
  EXPECT_EQ(Engine.GetRowCount(), 0);
  EXPECT_EQ(Engine.GetRowWidth(), 12);
}

TEST(FracMergeEnginePoolTest, ArrayGrowsToTwiceTheRowsInUse) {
  TRenderMergeEngine Engine;
  Engine.SetRowWidth(3);
  for (int32_t I = 0; I < 16; ++I) Engine.AcquireRow();
  EXPECT_EQ(Engine.GetRowCapacity(), 16);
  Engine.AcquireRow();
  EXPECT_EQ(Engine.GetRowCapacity(), 32);
  EXPECT_EQ(Engine.GetRowCount(), 17);
  for (int32_t I = 0; I < 17; ++I) Engine.ReleaseRow();
  EXPECT_EQ(Engine.GetRowsInUse(), 0);
}

// ------------------------------------------------------------------ walk

TEST_F(FracMergeEngineTest, EmptyListIsTransparentBlackOverTheBackground) {
  struct TCase {
    TMergeBackgroundMode Background;
    TMergeOptions Options;
    TAlphaColor Pixel0, Pixel4, Pixel8;
  };
  const TAlphaColor White = RGBA(255, 255, 255, 0), Grey = RGBA(192, 192, 192, 0);
  const TCase Cases[] = {
      {mbTransparent, {}, 0, 0, 0},
      {mbWhite, {}, White, White, White},
      {mbBlocks, {}, White, White, Grey},
      {mbBlocks, {moFast}, White, Grey, White},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Background));
    const std::vector<TAlphaColor> Row = Merge(Tree.Layers, C.Background, C.Options);
    EXPECT_EQ(Row[0], C.Pixel0);
    EXPECT_EQ(Row[4], C.Pixel4);
    EXPECT_EQ(Row[8], C.Pixel8);
  }
  EXPECT_EQ(Engine.GetRowsInUse(), 0);
}

TEST_F(FracMergeEngineTest, OpaqueBaseHidesWhatLiesBelowAndTheBackground) {
  // The base's own alpha of 200 shows that it is taken as it stands.
  AddLayer(Tree.Layers, "Top", {.Color = RGBA(10, 20, 30, 200)});
  AddLayer(Tree.Layers, "Hidden", {.Color = Red});
  for (TMergeBackgroundMode Background : {mbBlocks, mbWhite})
    for (TAlphaColor Pixel : Merge(Tree.Layers, Background, {}))
      EXPECT_EQ(Pixel & 0xFFFFFF, RGBA(10, 20, 30, 0));
  for (TAlphaColor Pixel : Merge(Tree.Layers, mbTransparent, {})) EXPECT_EQ(Pixel, RGBA(10, 20, 30, 255));
  for (const std::string& Read : Reads) EXPECT_EQ(Read.substr(0, 3), "Top");
}

TEST_F(FracMergeEngineTest, SpanOfTheMergeReachesTheRowSource) {
  AddLayer(Tree.Layers, "Top", {.Color = Olive});
  void* Row = nullptr;
  Engine.MergeItems(Tree.Layers, 3, 1, 5, Row, mbTransparent, {});
  EXPECT_EQ(Reads, std::vector<std::string>{"Top 3 1 5"});
  EXPECT_EQ(static_cast<TAlphaColor*>(Row)[4], Olive);
}

TEST_F(FracMergeEngineTest, HalfOpacityOfTheLastItem) {
  // (200, 0, 100) at opacity 50 (alpha 127) over white.
  AddLayer(Tree.Layers, "Half", {.Color = RGBA(200, 0, 100, 255), .Opacity = 50});
  for (TAlphaColor Pixel : Merge(Tree.Layers, mbWhite, {})) EXPECT_EQ(Pixel, RGBA(228, 128, 178, 127));
  for (TAlphaColor Pixel : Merge(Tree.Layers, mbTransparent, {})) EXPECT_EQ(Pixel, RGBA(200, 0, 100, 127));

  // Followed by a mask without transparency it is no longer the last item:
  // drawn opaque, and the mask is never read.
  AddLayer(Tree.Layers, "Mask", {.Color = 0, .Mask = lmMask});
  Reads.clear();
  for (TAlphaColor Pixel : Merge(Tree.Layers, mbWhite, {})) EXPECT_EQ(Pixel, RGBA(200, 0, 100, 255));
  for (TAlphaColor Pixel : Merge(Tree.Layers, mbTransparent, {})) EXPECT_EQ(Pixel, RGBA(200, 0, 100, 255));
  for (const std::string& Read : Reads) EXPECT_EQ(Read.substr(0, 4), "Half");
}

TEST_F(FracMergeEngineTest, NonNormalModeKeepsItsColourWhereNothingLiesBelow) {
  // Below: transparent at column 0, opaque (200, 100, 50) from column 1 on.
  std::vector<TAlphaColor> Below(Width, RGBA(200, 100, 50, 255));
  Below[0] = RGBA(200, 100, 50, 0);
  AddLayer(Tree.Layers, "Multiply", {.Color = RGBA(128, 255, 0, 255), .Mode = mmMultiply});
  AddLayer(Tree.Layers, "Below", {.Pixels = Below, .Transparent = true});
  const std::vector<TAlphaColor> Row = Merge(Tree.Layers, mbTransparent, {});
  EXPECT_EQ(Row[0], RGBA(128, 255, 0, 255));
  EXPECT_EQ(Row[1], RGBA(100, 100, 0, 255));
}

TEST_F(FracMergeEngineTest, PassThroughGroupMergesOntoTheRowBelow) {
  struct TCase {
    TMergeMode GroupMode;
    TAlphaColor Expected;
  };
  // A multiplying layer (128, 255, 0) in a group over (200, 100, 50): a
  // pass-through group multiplies the base, a normal group is merged on its
  // own over transparency and then laid over the base like a layer.
  const TCase Cases[] = {{mmPassThrough, RGBA(100, 100, 0, 255)}, {mmNormal, RGBA(128, 255, 0, 255)}};
  TLayerGroup* Group = Tree.AddGroup(Tree.Layers, 0, "Group");
  AddLayer(Group->GetItems(), "Inner", {.Color = RGBA(128, 255, 0, 255), .Mode = mmMultiply});
  AddLayer(Tree.Layers, "Base", {.Color = RGBA(200, 100, 50, 255)});
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.GroupMode));
    Group->GetMergeMode()->SetValue(C.GroupMode);
    for (TAlphaColor Pixel : Merge(Tree.Layers, mbTransparent, {})) EXPECT_EQ(Pixel, C.Expected);
    EXPECT_EQ(Engine.GetRowsInUse(), 0);
  }
  // Two levels of walks: three rows each.
  EXPECT_EQ(Engine.GetRowCount(), 6);
}

TEST_F(FracMergeEngineTest, MaskOnlyDisplayAndOrdinaryMasks) {
  // The mask's alpha runs 0, 17, 34, ... across the row.
  std::vector<TAlphaColor> MaskPixels;
  for (int32_t X = 0; X < Width; ++X) MaskPixels.push_back(RGBA(1, 2, 3, 17 * X));
  AddLayer(Tree.Layers, "Layer", {.Color = Olive});
  TTestLayer* Mask = AddLayer(Tree.Layers, "Mask", {.Pixels = MaskPixels, .Mask = lmMaskOnly, .Transparent = true});

  // Shown as grey: the layer itself is not read.
  std::vector<TAlphaColor> Row = Merge(Tree.Layers, mbTransparent, {moUseMaskOnly});
  for (int32_t X = 0; X < Width; ++X) EXPECT_EQ(Row[X], RGBA(17 * X, 17 * X, 17 * X, 255));
  EXPECT_EQ(Reads, std::vector<std::string>{"Mask 0 0 16"});

  // Without the option, and as an invisible ordinary mask, it masks the layer.
  Row = Merge(Tree.Layers, mbTransparent, {});
  for (int32_t X = 0; X < Width; ++X) EXPECT_EQ(Row[X], (Olive & 0xFFFFFF) | TAlphaColor(17 * X) << 24);
  Mask->SetMask(lmMask);
  Mask->SetVisible(false);
  EXPECT_EQ(Merge(Tree.Layers, mbTransparent, {moUseMaskOnly}), Row);
}

TEST_F(FracMergeEngineTest, MaskOnlyDisplayWithOpacity) {
  // Opacity 60 (alpha 153) of the grey mask (alpha 255 -> white) over white
  // and, with an opaque base below, cross-faded with the base.
  AddLayer(Tree.Layers, "Layer", {.Color = Olive, .Opacity = 60});
  AddLayer(Tree.Layers, "Mask", {.Color = RGBA(0, 0, 0, 255), .Mask = lmMaskOnly, .Transparent = true});
  for (TAlphaColor Pixel : Merge(Tree.Layers, mbTransparent, {moUseMaskOnly}))
    EXPECT_EQ(Pixel, RGBA(255, 255, 255, 153));
  AddLayer(Tree.Layers, "Base", {.Color = RGBA(0, 0, 0, 255)});
  for (TAlphaColor Pixel : Merge(Tree.Layers, mbTransparent, {moUseMaskOnly}))
    EXPECT_EQ(Pixel, RGBA(153, 153, 153, 255));
}

TEST_F(FracMergeEngineTest, MaskOnlyStartItemWithoutAnythingBelowStaysOpaque) {
  // The layer is not the last item (a mask without transparency follows its
  // lmMaskOnly mask), so the walk is opaque; with nothing below, its opacity
  // has nothing to fade into and the grey is drawn as it is, whatever the
  // row buffers held before.
  AddLayer(Tree.Layers, "Layer", {.Color = Olive, .Opacity = 40});
  AddLayer(Tree.Layers, "Mask", {.Color = RGBA(0, 0, 0, 102), .Mask = lmMaskOnly});
  AddLayer(Tree.Layers, "Last", {.Color = 0, .Mask = lmMask});
  for (TAlphaColor Pixel : Merge(Tree.Layers, mbTransparent, {moUseMaskOnly}))
    EXPECT_EQ(Pixel, RGBA(102, 102, 102, 255));
}

TEST_F(FracMergeEngineTest, GroupThatIsNotEditableDropsTheEditableOption) {
  TLayerGroup* Group = Tree.AddGroup(Tree.Layers, 0, "Group");
  AddLayer(Group->GetItems(), "Inner", {.Color = Olive, .Transparent = true});
  AddLayer(Tree.Layers, "Outer", {.Color = Olive, .Transparent = true});
  for (bool Editable : {true, false}) {
    Group->SetEditable(Editable);
    Reads.clear();
    ReadOptions.clear();
    Merge(Tree.Layers, mbTransparent, {moEditable});
    ASSERT_EQ(Reads.size(), ReadOptions.size());
    for (size_t I = 0; I < Reads.size(); ++I)
      EXPECT_EQ(ReadOptions[I].Contains(moEditable), Editable || Reads[I].substr(0, 5) == "Outer") << Reads[I];
  }
}

TEST_F(FracMergeEngineTest, PassThroughBackgroundStartsFromTheCallersRow) {
  std::vector<TAlphaColor> Below(Width, RGBA(200, 100, 50, 255));
  void* Row = Below.data();
  Engine.MergeItems(Tree.Layers, 0, 0, Width, Row, mbPassThrough, {});
  EXPECT_NE(Row, static_cast<void*>(Below.data()));
  EXPECT_EQ(std::memcmp(Row, Below.data(), Width * 4), 0);

  AddLayer(Tree.Layers, "Multiply", {.Color = RGBA(128, 255, 0, 255), .Mode = mmMultiply});
  Row = Below.data();
  Engine.MergeItems(Tree.Layers, 0, 0, Width, Row, mbPassThrough, {});
  EXPECT_EQ(static_cast<TAlphaColor*>(Row)[0], RGBA(100, 100, 0, 255));
}

TEST_F(FracMergeEngineTest, ExceptionFromTheRowSourceLeavesThePoolConsistent) {
  TLayerGroup* Group = Tree.AddGroup(Tree.Layers, 0, "Group");
  TLayerGroup* Inner = Tree.AddGroup(Group->GetItems(), 0, "Inner");
  Failing = AddLayer(Inner->GetItems(), "Failing", {.Color = Olive});
  AddLayer(Tree.Layers, "Base", {.Color = Olive, .Transparent = true});
  void* Row = nullptr;
  EXPECT_THROW(Engine.MergeItems(Tree.Layers, 0, 0, Width, Row, mbBlocks, {}), std::runtime_error);
  EXPECT_EQ(Engine.GetRowsInUse(), 0);
  EXPECT_EQ(Engine.GetRowCount(), 9);
  Failing = nullptr;
  EXPECT_NO_THROW(Merge(Tree.Layers, mbBlocks, {}));
}

TEST_F(FracMergeEngineTest, ReadLayerRowOfBothEngines) {
  TTestLayer* Layer = AddLayer(Tree.Layers, "Layer", {.Color = Olive});
  Layer->Image.SetPixelColor(5, 1, {0.25f, 0.5f, 1.0f, 0.75f});

  // Without a row source the 8-bit row keeps what it held.
  TFractalMergeEngine Bare;
  TAlphaColor Held[2] = {1, 2};
  Bare.ReadLayerRow(Layer, 0, 0, 2, Held, {});
  EXPECT_EQ(Held[0], 1u);
  EXPECT_EQ(Held[1], 2u);

  // The float engine copies the float pixels; a span outside the image or an
  // image of another format leaves the row alone.
  TRenderMergeEngine Render;
  TFloatColor Row[3] = {};
  Render.ReadLayerRow(Layer, 4, 1, 3, Row, {});
  EXPECT_EQ(Row[1].Red, 0.25f);
  EXPECT_EQ(Row[1].Alpha, 0.75f);
  EXPECT_EQ(Row[0].Green, 96 / 255.0f);
  const TFloatColor Marker{9, 9, 9, 9};
  for (TFloatColor& C : Row) C = Marker;
  Render.ReadLayerRow(Layer, Width - 2, 0, 3, Row, {});
  Render.ReadLayerRow(Layer, -1, 0, 3, Row, {});
  Render.ReadLayerRow(Layer, 0, 2, 3, Row, {});
  Layer->Image.SetFormat(lfColor);
  Render.ReadLayerRow(Layer, 0, 0, 3, Row, {});
  for (const TFloatColor& C : Row) EXPECT_EQ(C.Red, 9.0f);
}

TEST_F(FracMergeEngineTest, RenderEngineWalksTheSameTree) {
  // (200, 0, 100) at opacity 50 over white, in float: 200/255 * 127/255 +
  // 128/255 and so on, alpha 127/255.
  AddLayer(Tree.Layers, "Half", {.Color = RGBA(200, 0, 100, 255), .Opacity = 50});
  TRenderMergeEngine Render;
  Render.SetRowWidth(Width);
  void* Row = nullptr;
  Render.MergeItems(Tree.Layers, 0, 0, Width, Row, mbWhite, {});
  const TFloatColor& P = static_cast<TFloatColor*>(Row)[Width - 1];
  const float A = 127 / 255.0f;
  EXPECT_NEAR(P.Red, 200 / 255.0f * A + (1 - A), 1e-6);
  EXPECT_NEAR(P.Green, 1 - A, 1e-6);
  EXPECT_NEAR(P.Blue, 100 / 255.0f * A + (1 - A), 1e-6);
  EXPECT_NEAR(P.Alpha, A, 1e-6);
}
