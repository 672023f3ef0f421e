// The setup documents that the automatic setup copies into new document
// folders: the example parameter set that becomes the default one reads
// and compiles with the formula collection that ships beside the bundle.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracParameters.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(SetupDocs, TheDefaultExampleReadsWithTheShippedFormulas) {
  const TTempConfigHome Home;
  SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.setupdocs.test/"));
  GetConfigManager()->GetFolder()->SetFolder(foFormula, std::string(KX_FORMULA_SOURCE_DIR) + "/");
  {
    auto Reader = TInteractiveParReaderBase::CreateFromEntry(
        (fs::path(KX_SETUP_DOCS_DIR) / "Parameters" / "Examples.kpr").string(), "Default");
    auto Document = MakeFractal<TFractal>(cpNormal);
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    EXPECT_EQ(Reader->GetCompileErrors().GetCount(), 0) << Reader->GetCompileErrors().GetText();
    EXPECT_EQ(Document->GetImageWidth(), 640);
    EXPECT_EQ(Document->GetImageHeight(), 480);
    ASSERT_EQ(Document->GetItems().GetCount(), 1);
    auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
    ASSERT_NE(Layer, nullptr);
    EXPECT_EQ(fs::path(Layer->GetFormula()->GetFileName()).filename(), "Fractint.kxm");
    EXPECT_EQ(fs::path(Layer->GetOutsideColoring()->GetFileName()).filename(), "Fractint.kcl");
  }
  SetConfigManager(nullptr);
}

}  // namespace
