// A document read from parameter text calculates its layers with the real
// scheduler and shows their merge in its display bitmap.

#include "fractal/FracMain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compiler/CompErrors.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracMergeEngine.h"
#include "engine/FracTimer.h"
#include "engine/FracUpdate.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracParameters.h"
#include "general/GenBitmap.h"
#include "general/GenSetup.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/WaitTestSupport.h"

namespace {

// A failure guard only: the waits end as soon as their condition holds.
constexpr auto MainEndToEndPatience = std::chrono::seconds(120);

bool WaitFor(const std::function<bool()>& Condition) { return PollUntil(Condition, MainEndToEndPatience); }

class FracMainEndToEnd : public TSlotFixture {
protected:
  FracMainEndToEnd() : TSlotFixture("com.korvexalinth.fracmain.endtoend/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
  }

  // The merge of the layer images as they are, read straight from them,
  // the way the display merges an unmoved view: over the checkerboard, with
  // mask-only layers.
  static TAlphaColor ReferencePixel(TFractalMergeEngine& Engine, TLayerItemRefList& Items, int32_t X, int32_t Y) {
    void* Row = nullptr;
    TMergeOptions Options;
    Options.Include(moUseMaskOnly);
    Engine.MergeItems(Items, X, Y, 1, Row, mbBlocks, Options);
    return *static_cast<const TAlphaColor*>(Row);
  }

};

// The row source of the reference: the layer's pixels as they are.
class TImageRowSource : public TObject {
public:
  void Read(TFractalMergeEngine* /*Engine*/, TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, TAlphaColor* Row,
            TMergeOptions /*Options*/) {
    TLayerImage& Image = dynamic_cast<ILayer&>(*Item).GetImage();
    for (int32_t I = 0; I < Count; ++I) Row[I] = Image.GetPixelColor(X + I, Y);
  }
};

}  // namespace

TEST_F(FracMainEndToEnd, AReadDocumentCalculatesAndShowsTheMergeOfItsLayers) {
  constexpr int32_t Width = 48;
  constexpr int32_t Height = 32;
  // The built-in Mandelbrot set, chosen by its entry, with an orbit coloring.
  const std::string FormulaFile = WriteBuiltInMandelbrot();
  const std::string ColoringFile = WriteOrbitColoring();
  const std::string Text =
      MakeEntryHeader("End_to_end", "", ekEntry) +
      "fractal:\r\n  width=" + std::to_string(Width) + " height=" + std::to_string(Height) + " layers=1\r\n"
      "group:\r\n  caption=\"Group\" items=2\r\n" +
      // Rotated views off the real axis, drawn line by line: no symmetry applies.
      MandelbrotLayerSection(FormulaFile, ColoringFile, "Upper", "opacity=60", "linear", "-0.6/0.25", "1.3", "30", 60) +
      MandelbrotLayerSection(FormulaFile, ColoringFile, "Lower", "opacity=100", "linear", "-0.7/-0.15", "0.9", "-50", 40) + "}\r\n";

  auto Document = MakeFractal<TFractal>(cpNormal);
  ASSERT_EQ(Document->GetConcurrency(), ccSingleThreaded);
  auto Reader = TParReader::CreateFromText(Text);
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);

  TLayerRefList& Items = Document->GetItems();
  ASSERT_EQ(Items.GetCount(), 3);
  EXPECT_EQ(Document->GetTitle(), "End to end");
  ASSERT_NE(dynamic_cast<TLayerGroup*>(Items.GetItem(0)), nullptr);
  auto* Upper = dynamic_cast<TLayer*>(Items.GetItem(1));
  auto* Lower = dynamic_cast<TLayer*>(Items.GetItem(2));
  ASSERT_NE(Upper, nullptr);
  ASSERT_NE(Lower, nullptr);

  // Every pixel of both layers calculated and nothing left running; then
  // the display has merged what the calculations reported.
  int64_t Done = 0, Total = 0;
  ASSERT_TRUE(WaitFor([&] {
    TStatisticsEnumerator Statistics(Done, Total);
    Document->GetLayers().Enumerate(Statistics);
    return Total > 0 && Done == Total && !Document->IsCalculating() && Upper->GetStatus() == lsIdle &&
           Lower->GetStatus() == lsIdle;
  })) << Done << " of " << Total;
  TUpdateManager& Display = *Document->GetUpdateManager();
  ASSERT_TRUE(WaitFor([&] { return Display.IsIdle(); }));
  TDirectBitmap& Bitmap = *Document->GetDisplayBitmap();
  ASSERT_EQ(Bitmap.GetWidth(), Width);
  ASSERT_EQ(Bitmap.GetHeight(), Height);
  TFractalMergeEngine Engine;
  Engine.SetRowWidth(Width);
  TImageRowSource Source;
  Engine.OnReadLayerRow = TReadLayerRowEvent(&Source, &TImageRowSource::Read);
  int32_t Differences = 0;
  bool UpperDiffersFromLower = false;
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      const TAlphaColor Expected = ReferencePixel(Engine, Document->GetLayers(), X, Y);
      if ((Bitmap.GetPixel(X, Y) & 0x00FFFFFFu) != (Expected & 0x00FFFFFFu) && ++Differences <= 5)
        ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << Bitmap.GetPixel(X, Y) << " instead of "
                      << Expected;
      UpperDiffersFromLower |= Upper->GetImage().GetPixelColor(X, Y) != Lower->GetImage().GetPixelColor(X, Y);
    }
  EXPECT_EQ(Differences, 0);
  EXPECT_TRUE(UpperDiffersFromLower) << "the two views show different parts of the set";
}

// A document read with a layer whose formula does not compile: the reader
// names the entry, the error manager keeps the message and its position, the
// layer says it has errors (its slot stays selected), and the picture it
// finishes is the empty program's, one colour. A valid formula then
// calculates the set.
TEST_F(FracMainEndToEnd, AFormulaThatDoesNotCompileKeepsItsErrorUntilAValidOneCalculates) {
  constexpr int32_t Width = 32;
  constexpr int32_t Height = 24;
  // Line 4 of the entry's body reads a value the language does not allow
  // there.
  const std::string Bad = Write("Bad.kxm", MakeEntryHeader("Mandelbrot", "", ekEntry) +
                                               "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel + lastsqr\r\n"
                                               "bailout:\r\n|z| < 4\r\n}\r\n");
  const std::string Good = Write("Good.kxm", MakeEntryHeader("Mandelbrot", "", ekEntry) +
                                                 "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\n"
                                                 "bailout:\r\n|z| < 4\r\n}\r\n");
  const std::string ColoringFile = WriteOrbitColoring();
  const std::string Set = Write("Set.kpr", MakeEntryHeader("Broken", "", ekEntry) + "fractal:\r\n  width=" +
                                               std::to_string(Width) + " height=" + std::to_string(Height) +
                                               " layers=1\r\n" +
                                               MandelbrotLayerSection(Bad, ColoringFile, "Layer", "opacity=100",
                                                                      "linear", "-0.5/0", "1", "0", 40) +
                                               "}\r\n");

  auto Document = MakeFractal<TFractal>(cpNormal);
  auto Reader = TInteractiveParReaderBase::CreateFromEntry(Set, "Broken");
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  ASSERT_EQ(Reader->GetCompileErrors().GetCount(), 1);
  EXPECT_EQ(Reader->GetCompileErrors()[0].rfind("Error compiling 'Mandelbrot' in '", 0), 0u)
      << Reader->GetCompileErrors()[0];

  auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
  ASSERT_NE(Layer, nullptr);
  TFormula* Formula = Layer->GetFormula();
  EXPECT_TRUE(Layer->HasErrors());
  EXPECT_EQ(Layer->FindSlotWithError(), Formula);
  EXPECT_EQ(Formula->GetFileName(), Bad);
  EXPECT_EQ(Formula->GetEntryName(), "Mandelbrot");
  TErrorManager& Messages = *GetErrorManager();
  ASSERT_EQ(Messages.GetMessageCount(), 1);
  const TCompilerMessage Message = Messages.GetMessage(0);
  EXPECT_EQ(Message.GetKind(), cmError);
  EXPECT_EQ(Message.GetText(), Formula->GetErrorText());
  EXPECT_EQ(Message.GetText().rfind(CompileErrorText(Message.GetErrorCode()), 0), 0u) << Message.GetText();
  EXPECT_EQ(Message.GetPosition().Line, 4);
  EXPECT_EQ(Message.GetPosition().Column, 20) << "at lastsqr";
  EXPECT_EQ(Message.GetDescription(), Bad);

  auto Finished = [&] {
    return WaitFor([&] { return !Document->IsCalculating() && Layer->GetStatus() == lsIdle; });
  };
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Layer->GetUpdateCount(), 0);
  auto Colours = [&] {
    std::set<TAlphaColor> Seen;
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) Seen.insert(Layer->GetImage().GetPixelColor(X, Y));
    return Seen.size();
  };
  EXPECT_EQ(Colours(), 1u) << "the empty program's picture";

  Document->BeginUpdate();
  Formula->SelectEntry(nullptr, Good, "Mandelbrot", nullptr, false);
  Document->EndUpdate("Select Formula");
  EXPECT_FALSE(Layer->HasErrors());
  EXPECT_EQ(Messages.GetMessageCount(), 0) << "the slot's compile cleared its messages";
  ASSERT_TRUE(Finished());
  EXPECT_GT(Colours(), 2u) << "the set calculates";
}

// A move to another frame sets the changed flag of exactly the layers whose
// pixels depend on a value that differs there: an animated view or
// iteration count does, an animated opacity alone does not.
TEST_F(FracMainEndToEnd, AFrameChangeFlagsTheLayersWhosePixelsChange) {
  const std::string FormulaFile = WriteBuiltInMandelbrot();
  const std::string ColoringFile = WriteOrbitColoring();
  auto Section = [&](const std::string& Caption, const std::string& Keys, const std::string& Magnification) {
    return MandelbrotLayerSection(FormulaFile, ColoringFile, Caption, Keys, "linear", "-0.6/0.25", Magnification,
                                  "30", 40);
  };
  std::string Iterations = Section("Iterations", "opacity=100", "1");
  Iterations.replace(Iterations.find("maxiter=40"), 10, "maxiter=" + KeysAt({{"40", 1}, {"80", 3}}));
  const std::string Text = MakeEntryHeader("Frames", "", ekEntry) +
                           "fractal:\r\n  width=16 height=12 layers=4 frames=3\r\n" +
                           Section("Zooming", "opacity=100", KeysAt({{"0.9", 1}, {"1.4", 3}})) +
                           Section("Fading", "opacity=" + KeysAt({{"100", 1}, {"20", 3}}), "1") +
                           Section("Still", "opacity=100", "1") + Iterations + "}\r\n";
  auto Document = MakeFractal<TFractal>(cpNormal);
  auto Reader = TParReader::CreateFromText(Text);
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  TLayerRefList& Items = Document->GetItems();
  ASSERT_EQ(Items.GetCount(), 4);
  TAnimationController& Animation = Document->GetAnimationController();
  ASSERT_EQ(Animation.GetFrameCount(), 3);
  const bool Expected[] = {true, false, false, true};
  for (int32_t Frame : {2, 3, 1}) {
    SCOPED_TRACE("to frame " + std::to_string(Frame));
    for (int32_t I = 0; I < 4; ++I) Items.GetItem(I)->ClearChangedFlag();
    Animation.SetCurrentFrame(Frame);
    for (int32_t I = 0; I < 4; ++I)
      EXPECT_EQ(Items.GetItem(I)->GetChangedFlag(), Expected[I]) << Items.GetItem(I)->GetCaption();
  }
  // Staying at the frame changes nothing.
  for (int32_t I = 0; I < 4; ++I) Items.GetItem(I)->ClearChangedFlag();
  Animation.SetCurrentFrame(1);
  for (int32_t I = 0; I < 4; ++I) EXPECT_FALSE(Items.GetItem(I)->GetChangedFlag());
  auto* Fading = dynamic_cast<TLayer*>(Items.GetItem(1));
  ASSERT_NE(Fading, nullptr);
  EXPECT_EQ(Fading->GetCurrentOpacity(), 100);
  Animation.SetCurrentFrame(3);
  EXPECT_EQ(Fading->GetCurrentOpacity(), 20);
  // Wait for the calculations the frame changes started.
  ASSERT_TRUE(WaitFor([&] { return !Document->IsCalculating(); }));
}

// A formula saved and rendered at once (the formula editor's ordinary case)
// is the new one, although the file keeps its size and its whole-second
// time: the layer that shows it selects it again, and a second document
// reads it, while the first still holds the old program.
TEST_F(FracMainEndToEnd, AFormulaRewrittenWithinTheSameSecondIsCompiledAgain) {
  constexpr int32_t Width = 32;
  constexpr int32_t Height = 24;
  // The same size: only the sign of the pixel differs, which mirrors the set.
  const std::string Old = MakeEntryHeader("Set", "", ekEntry) +
                          "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n}\r\n";
  std::string New = Old;
  New.replace(New.find("+ pixel"), 1, "-");
  const std::string FormulaFile = Write("Saved.kxm", Old);
  const std::string Reference = Write("Reference.kxm", New);
  const std::string ColoringFile = WriteOrbitColoring();
  auto Text = [&](const std::string& File) {
    std::string Section = MandelbrotLayerSection(File, ColoringFile, "Layer", "opacity=100", "linear", "-0.3/0.2",
                                                 "1.2", "0", 40);
    Section.replace(Section.find("entry=\"Mandelbrot\""), 18, "entry=\"Set\"");
    return MakeEntryHeader("Saved", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
           " height=" + std::to_string(Height) + " layers=1\r\n" + Section + "}\r\n";
  };
  auto Render = [&](TFractal& Document) {
    auto* Layer = dynamic_cast<TLayer*>(Document.GetItems().GetItem(0));
    EXPECT_NE(Layer, nullptr);
    std::vector<TAlphaColor> Pixels;
    if (Layer == nullptr) return Pixels;
    EXPECT_TRUE(WaitFor([&] { return !Document.IsCalculating() && Layer->GetStatus() == lsIdle; }));
    EXPECT_FALSE(Layer->HasErrors());
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) Pixels.push_back(Layer->GetImage().GetPixelColor(X, Y));
    return Pixels;
  };
  auto Read = [&](const std::string& File) {
    auto Document = MakeFractal<TFractal>(cpNormal);
    auto Reader = TParReader::CreateFromText(Text(File));
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    return Document;
  };

  auto Expected = Read(Reference);
  const std::vector<TAlphaColor> NewPixels = Render(*Expected);
  auto First = Read(FormulaFile);
  const std::vector<TAlphaColor> OldPixels = Render(*First);
  ASSERT_NE(OldPixels, NewPixels) << "the two formulas draw different pictures";

  struct stat Before;
  ASSERT_EQ(::stat(FormulaFile.c_str(), &Before), 0);
  Write("Saved.kxm", New);
  // Within the second it was written in, whatever the clock did meanwhile.
  const struct timespec Times[2] = {
      Before.st_atim, {Before.st_mtim.tv_sec, (Before.st_mtim.tv_nsec + 500000000) % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, FormulaFile.c_str(), Times, 0), 0);

  auto Second = Read(FormulaFile);
  EXPECT_EQ(Render(*Second), NewPixels) << "a second document reads the new formula";
  auto* Layer = dynamic_cast<TLayer*>(First->GetItems().GetItem(0));
  ASSERT_NE(Layer, nullptr);
  First->BeginUpdate();
  Layer->GetFormula()->SelectEntry(nullptr, FormulaFile, "Set", nullptr, false);
  First->EndUpdate("Select Formula");
  EXPECT_EQ(Render(*First), NewPixels) << "the layer selects the new formula";
}
