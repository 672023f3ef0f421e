// The setup documents that the automatic setup copies into new document
// folders: the example parameter set that becomes the default one reads
// with the standard formulas that the setup puts into the new formula folder
// and the collection that ships beside the bundle. It shows the Mandelbrot
// set of the built-in formula, the picture that the shipped Fractint entry
// gives at the same view, and deep zooms by perturbation. (That a first
// start provides those folders and the search path is the start's test,
// ProgramStartTest.cpp.)

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "fractal/FracBuiltIn.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracParameters.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/WaitTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A failure guard only: the waits end as soon as the calculation is done.
constexpr auto SetupDocsPatience = std::chrono::seconds(120);

std::string SetupDocsExample() { return (fs::path(KX_SETUP_DOCS_DIR) / "Parameters" / "Examples.kpr").string(); }

// The example file's text: its one entry, "Default".
std::string ExampleText() {
  std::ifstream In(SetupDocsExample(), std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The example file's text with one piece of it replaced.
std::string ExampleWith(const std::string& From, const std::string& To) {
  std::string Result = ExampleText();
  const size_t At = Result.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  if (At != std::string::npos) Result.replace(At, From.size(), To);
  return Result;
}

// What a calculated layer shows: its index image (gradient positions and
// the inside index) and whether its formula ran by perturbation.
struct TSetupDocsRender {
  std::vector<uint16_t> Indexes;
  int32_t Width = 0;
  bool Perturbed = false;
};

class SetupDocs : public testing::Test {
protected:
  void SetUp() override {
    // The platform code generator and the native loops of the built-in
    // formulas, as the program's start registers them.
    (void)X86CodeGeneratorClass();
    RegisterComputeDrivers();
    // Settings as a first start loads them: no search path of the user's.
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.setupdocs.test/"));
    // The formula folder as the automatic setup fills it from the bundle's
    // copy of these documents.
    GetConfigManager()->GetFolder()->SetFolder(foFormula, (fs::path(KX_SETUP_DOCS_DIR) / "Formulas").string() + "/");
  }
  void TearDown() override { SetConfigManager(nullptr); }

  static std::unique_ptr<TFractal> Read(TInteractiveParReaderBase& Reader) {
    auto Document = MakeFractal<TFractal>(cpNormal);
    Document->ReadPar(Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    EXPECT_EQ(Reader.GetCompileErrors().GetCount(), 0) << Reader.GetCompileErrors().GetText();
    return Document;
  }

  static TLayer* OnlyLayer(TFractal& Document) {
    EXPECT_EQ(Document.GetItems().GetCount(), 1);
    return Document.GetItems().GetCount() == 1 ? dynamic_cast<TLayer*>(Document.GetItems().GetItem(0)) : nullptr;
  }

  // The parameter file's text (entry "Default"), read as the program reads
  // it and calculated to the end.
  TSetupDocsRender Render(const std::string& Text) {
    const std::string File = Home.Folder + "/Examples.kpr";
    std::ofstream(File, std::ios::binary | std::ios::trunc) << Text;
    auto Reader = TInteractiveParReaderBase::CreateFromEntry(File, "Default");
    auto Document = Read(*Reader);
    TSetupDocsRender Result;
    TLayer* Layer = OnlyLayer(*Document);
    if (Layer == nullptr) return Result;
    int64_t Done = 0, Total = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
          TStatisticsEnumerator Statistics(Done, Total);
          Document->GetLayers().Enumerate(Statistics);
          return Total > 0 && Done == Total && !Document->IsCalculating() && Layer->GetStatus() == lsIdle &&
                 Layer->GetRecalculateState() == lrIdle;
        },
        SetupDocsPatience))
        << Done << " of " << Total;
    EXPECT_FALSE(Layer->GetFormula()->GetHasError()) << Layer->GetFormula()->GetErrorDescription();
    Result.Perturbed = Layer->GetFormula()->UsesPerturbation();
    const TLayerImage& Image = Layer->GetImage();
    Result.Width = Image.GetWidth();
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Result.Indexes.push_back(Image.GetPixelIndex(X, Y));
    return Result;
  }

  // More than one colour outside the set; with Inside, pixels of the set
  // too.
  static void ExpectAPicture(const TSetupDocsRender& Picture, bool Inside) {
    std::vector<uint16_t> Outside;
    bool SetShown = false;
    for (uint16_t Index : Picture.Indexes) {
      if (Index == InsideColorIndex) SetShown = true;
      else if (std::find(Outside.begin(), Outside.end(), Index) == Outside.end() && Outside.size() < 2)
        Outside.push_back(Index);
    }
    EXPECT_EQ(SetShown, Inside) << "pixels of the set";
    EXPECT_EQ(Outside.size(), 2u) << "the outside has one colour or none";
  }

  TTempConfigHome Home;
};

TEST_F(SetupDocs, TheDefaultExampleTakesTheBuiltInMandelbrotAndTheShippedColouring) {
  auto Reader = TInteractiveParReaderBase::CreateFromEntry(SetupDocsExample(), "Default");
  auto Document = Read(*Reader);
  EXPECT_EQ(Document->GetImageWidth(), 640);
  EXPECT_EQ(Document->GetImageHeight(), 480);
  TLayer* Layer = OnlyLayer(*Document);
  ASSERT_NE(Layer, nullptr);
  TFormula* Formula = Layer->GetFormula();
  EXPECT_EQ(Formula->GetFileName(), (fs::path(KX_SETUP_DOCS_DIR) / "Formulas" / "Standard.kxm").string());
  EXPECT_EQ(Formula->GetBuiltIn(), BuiltInManager().GetItem(0)) << "not the built-in Mandelbrot formula";
  EXPECT_EQ(Layer->GetOutsideColoring()->GetFileName(), GetApplicationFolder() + "Formulas/Fractint.kcl");
}

// The built-in formula's picture at the default view is the one the
// shipped Fractint entry "mandel" gives with the same parameters, pixel for
// pixel.
TEST_F(SetupDocs, TheDefaultPictureIsTheShippedMandelEntrysPicture) {
  const TSetupDocsRender BuiltIn = Render(ExampleText());
  const TSetupDocsRender Mandel =
      Render(ExampleWith("filename=\"Standard.kxm\" entry=\"Mandelbrot\" p_start=0/0",
                         "filename=\"Fractint.kxm\" entry=\"mandel\""));
  ASSERT_EQ(BuiltIn.Indexes.size(), 640u * 480u);
  ExpectAPicture(BuiltIn, true);
  ASSERT_EQ(Mandel.Indexes.size(), BuiltIn.Indexes.size());
  int32_t Different = 0;
  for (size_t I = 0; I < BuiltIn.Indexes.size(); ++I)
    if (BuiltIn.Indexes[I] != Mandel.Indexes[I] && ++Different <= 3)
      ADD_FAILURE() << "pixel " << I % 640 << "," << I / 640 << ": " << BuiltIn.Indexes[I] << " instead of "
                    << Mandel.Indexes[I];
}

// Zoomed far past the precision of doubles (on the boundary near c = i),
// the default parameters calculate by perturbation and still show a
// picture.
TEST_F(SetupDocs, TheDefaultPictureDeepZoomsByPerturbation) {
  const std::string Zeros(30, '0');
  std::string Text = ExampleText();
  for (const auto& [From, To] : {std::pair<std::string, std::string>{"width=640 height=480", "width=64 height=48"},
                                 {"center=-0.65/0 magn=1.1",
                                  "center=0." + Zeros + "0828125/1." + Zeros + "0421875 magn=1e30"},
                                 {"maxiter=500", "maxiter=1000"}}) {
    const size_t At = Text.find(From);
    ASSERT_NE(At, std::string::npos) << From;
    Text.replace(At, From.size(), To);
  }
  const TSetupDocsRender Deep = Render(Text);
  EXPECT_TRUE(Deep.Perturbed);
  // A boundary point without interior near it: outside pixels only.
  ExpectAPicture(Deep, false);
}

// The standard transformations, each added to the default picture's layer
// (at its default parameters), compile and change the picture; every entry
// of the file is tried, found by its header line.
TEST_F(SetupDocs, EveryStandardTransformationCompilesAndChangesThePicture) {
  std::ifstream In(fs::path(KX_SETUP_DOCS_DIR) / "Formulas" / "Standard.kxf", std::ios::binary);
  std::vector<std::string> Entries;
  for (std::string Line; std::getline(In, Line);)
    if (!Line.empty() && Line[0] != ';' && Line.find('{') != std::string::npos)
      Entries.push_back(Line.substr(0, Line.find_last_not_of(" {\r") + 1));
  ASSERT_GE(Entries.size(), 3u) << "the standard transformations are missing";
  const std::pair<std::string, std::string> Small{"width=640 height=480", "width=64 height=48"};
  std::string Plain = ExampleText();
  Plain.replace(Plain.find(Small.first), Small.first.size(), Small.second);
  const TSetupDocsRender Before = Render(Plain);
  ASSERT_EQ(Before.Indexes.size(), 64u * 48u);
  for (const std::string& Entry : Entries) {
    SCOPED_TRACE(Entry);
    std::string Text = Plain;
    const std::string Mapping = "center=-0.65/0 magn=1.1 angle=0";
    Text.replace(Text.find(Mapping), Mapping.size(),
                 Mapping + " transforms=1\ntransform:\n  filename=\"Standard.kxf\" entry=\"" + Entry + "\"");
    const TSetupDocsRender After = Render(Text);
    ASSERT_EQ(After.Indexes.size(), Before.Indexes.size());
    EXPECT_NE(After.Indexes, Before.Indexes) << "the transformation leaves the picture as it was";
  }
}

}  // namespace
