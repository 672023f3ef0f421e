// The block height of a render job and the render document.

#include "render/FracRender.h"

#include <gtest/gtest.h>

#include "tests/render/FracRenderJobTestSupport.h"

using namespace render_test;

namespace {

TEST(FracRenderTest, RowsPerBlockFromMemory) {
  struct TCase {
    int64_t Memory;
    int32_t Layers;
    int32_t Width;
    int32_t Height;
    int32_t Rows;
  };
  const TCase Cases[] = {
      {32 * 64 * 7, 1, 64, 48, 7},             // (1 + 1) x 16 bytes per pixel
      {32 * 64 * 7 + 32 * 64 - 1, 1, 64, 48, 7},  // rounded down
      {100, 3, 64, 48, 1},                     // at least one row
      {134217728, 1, 64, 48, 48},              // at most the height
      {134217728, 0, 2048, 2048, 2048},
      {134217728, 7, 100000, 100000, 10},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(ComputeRowsPerBlock(Case.Memory, Case.Layers, Case.Width, Case.Height), Case.Rows)
        << Case.Memory << " " << Case.Layers << " " << Case.Width;
}

TEST(FracRenderTest, BlockMemoryIsAnEighthOfTheMachineAtMost128MiB) {
  for (const auto& [Physical, Expected] :
       {std::pair<uint64_t, int64_t>{8ull << 20, 1 << 20}, {16ull << 30, 134217728}, {1024, 128}}) {
    TMemoryOverride Memory(Physical);
    EXPECT_EQ(RenderBlockMemory(), Expected);
  }
  EXPECT_GT(RenderPhysicalMemory(), 0u);
}

class FracRenderFractalTest : public TRenderFixture {};

TEST_F(FracRenderFractalTest, TheRenderDocumentKeepsItsLayersUnsized) {
  auto Document = MakeFractal<TRenderFractal>();
  EXPECT_EQ(Document->GetCalculationPurpose(), cpRender);
  EXPECT_EQ(Document->GetConcurrency(), ccMultiThreadedWithNetwork);
  EXPECT_FALSE(Document->IsForeground());
  auto Reader = TParReader::CreateFromText(this->Document("Doc", 40, 30));
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  Document->StopLayers();
  EXPECT_EQ(Document->GetStoredWidth(), 40);
  EXPECT_EQ(Document->GetStoredHeight(), 30);
  // Only sizes above 0 are stored; the layers keep their own size.
  Document->SetImageSize(0, 10);
  EXPECT_EQ(Document->GetStoredWidth(), 40);
  for (int32_t I = 0; I < Document->GetItems().GetCount(); ++I)
    EXPECT_NE(Document->GetItems().GetItem(I)->GetWidth(), 40);

  // A size whose whole layer images no memory would hold is read: the job
  // calculates it in blocks.
  Reader = TParReader::CreateFromText(this->Document("Poster", 1000000, 1000000));
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  Document->StopLayers();
  EXPECT_EQ(Document->GetStoredWidth(), 1000000);
  EXPECT_EQ(Document->GetStoredHeight(), 1000000);
}

}  // namespace
