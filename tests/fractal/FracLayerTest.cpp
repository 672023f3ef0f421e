/*
 * Drives whole layers against a fake calculation engine and checks what each edit sets off:
 * entries in the shared colour table, change notifications, undo steps, restarts of the engine and
 * refills of the thumbnail. Layers come from a TLayerDocument in the fixture, which also installs
 * the configuration they read. TChangeRecorder logs each change as a number and a caption, and
 * Take hands over the log, so each check covers the changes since the one before. Starts of the
 * engine are compared with a count taken earlier in the test. Sections and image data go from one
 * layer into another.
 */
#include "fractal/FracLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FracLayerTestSupport.h"
#include "GradientTestSupport.h"
#include "engine/FracCompute.h"
#include "fractal/FracColoring.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

using TStrings = std::vector<std::string>;

std::unique_ptr<TParReader> LayerReaderOf(const std::string& Text) {
  return TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
}

std::string TextOf(TLayer& Layer, TLayerSaveOptions Options) {
  TParWriter Writer;
  Layer.SaveToParEx(Writer, Options);
  Writer.Finish();
  return Writer.GetText();
}

// The section labels of a text, in order.
TStrings Labels(const std::string& Text) {
  TStrings Result;
  auto Reader = LayerReaderOf(Text);
  // An empty name means either a section label or the end of the text; only at the end is the
  // section empty too. Item names are skipped without asking for their values.
  for (;;) {
    const std::string Name = Reader->ReadItem();
    if (!Name.empty()) continue;
    if (Reader->GetSection().empty()) break;
    Result.push_back(Reader->GetSection());
  }
  return Result;
}

// Records the draws of a canvas.
class TRecordingCanvas : public TCanvas {
public:
  // Keeps only the target rectangle: the tests count the draws and check their position, while
  // refills are seen in the bitmap's own change count.
  void DrawImage(const TRect& Dest, const TBitmapImage&, const TRect& /*Source*/) override {
    Draws.push_back(Dest);
  }
  std::vector<TRect> Draws;
};

// The members are built before SetUp and destroyed after TearDown, the document first and Home
// last. Layers are locals of the test bodies, so they are gone before TearDown takes the
// configuration away.
class LayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.layer.test/"));
  }
  void TearDown() override { SetConfigManager(nullptr); }

  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  TLayerDocument Document;
};

}  // namespace

// ------------------------------------------------------------ colour table

TEST_F(LayerTest, TheLayerKeepsItsEntriesBehindTheGradients) {
  // Set before the layer is made, so that the new layer finds it. The top byte 0xFF must not reach
  // the table, where the entry reads 0x00203040.
  GetConfigManager()->GetFractal()->BackgroundColor = static_cast<int32_t>(0xFF203040u);
  auto Layer = Document.NewLayer(8, 6);
  // This pointer is used for the rest of the test, so later edits must write into the same table
  // and not put a new one in its place.
  uint32_t* Table = Layer->GetColorTable();
  EXPECT_EQ(Table, Layer->GetGradient()->GetColorTable());
  EXPECT_EQ(Layer->GetImage().GetColorTable(), Table) << "the image looks its colours up in the gradient's table";
  EXPECT_EQ(Table[BackgroundColorIndex], 0x00203040u) << "the background never has alpha";
  EXPECT_EQ(Table[InsideColorIndex], 0xFF000000u);
  EXPECT_EQ(Table[OutsideColorIndex], 0xFF000000u);
  EXPECT_FALSE(Layer->IsTransparent());

  TChangeRecorder Changes(*Layer);
  Layer->GetInsideColoring()->GetSolidColor()->SetValue(0xFF0000FFu);
  Layer->GetOutsideColoring()->GetSolidColor()->SetValue(0x8000FF00u);
  EXPECT_EQ(Table[InsideColorIndex], 0xFF0000FFu);
  EXPECT_EQ(Table[OutsideColorIndex], 0x8000FF00u);
  EXPECT_TRUE(Layer->IsTransparent()) << "a solid colour that is not opaque";

  TMapping* Mapping = Layer->GetMapping();
  Mapping->InsertTransform(Mapping->CreateTransform());
  Mapping->InsertTransform(Mapping->CreateTransform());
  // Each transform has the entry at TransformColorIndex plus its position in the list. Colouring
  // item 1 must leave entry 0 at opaque black.
  Mapping->GetTransforms()->GetItem(1)->GetSolidColor()->SetValue(0xFF00FFFFu);
  EXPECT_EQ(Table[TransformColorIndex + 0], 0xFF000000u);
  EXPECT_EQ(Table[TransformColorIndex + 1], 0xFF00FFFFu);
  // The log also spans the insertion of two transforms, so the captions are searched for instead
  // of comparing the whole list.
  const TStrings Log = Changes.Take();
  EXPECT_NE(std::find(Log.begin(), Log.end(), "2:Inside Solid Color"), Log.end());
  EXPECT_NE(std::find(Log.begin(), Log.end(), "2:Outside Solid Color"), Log.end());
  EXPECT_NE(std::find(Log.begin(), Log.end(), "2:Transformation Solid Color"), Log.end());

  GetConfigManager()->GetFractal()->BackgroundColor = 0x00FFFFFF;
  Layer->UpdateBackgroundColor();
  EXPECT_EQ(Table[BackgroundColorIndex], 0x00FFFFFFu);
}

// An index image stores positions in the colour table and no colours, so new colours need only a
// new display of the same pixels. Both a solid colour and a new set of gradient nodes must leave
// the engine's start count alone.
TEST_F(LayerTest, AnIndexImageIsOnlyMergedAgainWhenItsColoursChange) {
  auto Layer = Document.NewLayer(8, 6);
  TFakeCalculateEngine& Engine = Engines.EngineOf(*Layer);
  int32_t Displays = 0;
  struct TCounter : TObject {
    int32_t* Count;
    void Display(TObject*) { ++*Count; }
  } Counter;
  Counter.Count = &Displays;
  Layer->OnDisplayRequest = TNotifyEvent(&Counter, &TCounter::Display);
  // Taken after the layer is set up, so that starts made until then do not count.
  const int32_t Starts = Engine.Starts;
  ASSERT_EQ(Layer->GetImage().GetFormat(), lfIndex);
  Layer->GetInsideColoring()->GetSolidColor()->SetValue(0xFF0000FFu);
  EXPECT_EQ(Engine.Starts, Starts) << "no recalculation";
  EXPECT_GT(Displays, 0);
  SetColorNodes(*Layer->GetGradient(), {{0, 0x0000FF}, {200, 0x00FF00}}, false);
  EXPECT_EQ(Engine.Starts, Starts);
}

// ------------------------------------------------------------ the section

TEST_F(LayerTest, TheSectionRoundTripsWithEverySubSectionInItsOrder) {
  auto Layer = Document.NewLayer(8, 6);
  Layer->SetCaption("Sky");
  Layer->GetDrawingMethod()->SetValue(FracFormula::fmLinear);
  Layer->GetPrecision()->SetValue(3);
  Layer->SetMask(lmMaskOnly);
  Layer->GetMapping()->GetCenter()->SetText("-0.5", "0.25");
  // An alpha of 0x80 is enough to make a layer transparent, as are the mask and the opacity node
  // of 100 below; transparent=yes in the text follows from them.
  Layer->GetInsideColoring()->GetSolidColor()->SetValue(0x80112233u);
  Layer->GetOutsideColoring()->GetSolidColor()->SetValue(0xFF445566u);
  SetColorNodes(*Layer->GetGradient(), {{0, 0x0000FF}, {100, 0x00FF00}, {300, 0xFF0000}}, true);
  SetOpacityNodes(*Layer->GetGradient(), {{0, 255}, {200, 100}}, false);

  const std::string Text = TextOf(*Layer, {lsSaveUIState});
  EXPECT_EQ(Labels(Text), (TStrings{"layer", "mapping", "formula", "inside", "outside", "gradient", "opacity"}));
  EXPECT_NE(Text.find("method=linear"), std::string::npos);
  EXPECT_NE(Text.find("transparent=yes"), std::string::npos);
  EXPECT_NE(Text.find("mask=maskonly"), std::string::npos);
  EXPECT_NE(Text.find("precision=3"), std::string::npos);

  auto Copy = Document.NewLayer(8, 6);
  auto Reader = LayerReaderOf(Text);
  Copy->LoadFromParEx(*Reader, nullptr, nullptr);
  // Saving the copy again and comparing the texts covers every sub-section in one check. The
  // checks after it read the loaded values from the layer itself, including the colour table
  // entry.
  EXPECT_EQ(TextOf(*Copy, {lsSaveUIState}), Text);
  EXPECT_EQ(Copy->GetMask(), lmMaskOnly);
  EXPECT_EQ(Copy->GetMethod(), FracFormula::fmLinear);
  EXPECT_EQ(Copy->GetPrecision()->GetValue(), 3);
  EXPECT_EQ(Copy->GetColorTable()[InsideColorIndex], 0x80112233u);
  EXPECT_EQ(Copy->GetCaption(), "Sky");

  // Without the UI state a mask-only layer is written as a mask.
  auto Mask = Document.NewLayer(8, 6);
  auto MaskReader = LayerReaderOf(TextOf(*Layer, {}));
  Mask->LoadFromParEx(*MaskReader, nullptr, nullptr);
  EXPECT_EQ(Mask->GetMask(), lmMask);
}

TEST_F(LayerTest, ProgressFollowsTheSubSections) {
  auto Layer = Document.NewLayer(8, 6);
  const std::string Text = TextOf(*Layer, {});
  std::vector<int32_t> Reported;
  // The lambda captures nothing and finds its vector through the Data pointer, which LoadFromParEx
  // passes on from its last argument.
  auto Record = [](void* Data, TObject*, int32_t Percent) {
    static_cast<std::vector<int32_t>*>(Data)->push_back(Percent);
  };
  auto Reader = LayerReaderOf(Text);
  Layer->LoadFromParEx(*Reader, Record, &Reported);
  // The exact list fixes the number of reports as well as their order: six rising values, the last
  // one 90 and not 100.
  EXPECT_EQ(Reported, (std::vector<int32_t>{0, 10, 30, 50, 70, 90}));
}

TEST_F(LayerTest, OlderKeysAndAFollowingGroup) {
  auto Layer = Document.NewLayer(8, 6);
  auto Reader = LayerReaderOf(
      "layer:\n  caption=\"Old\" insolid=255 inalpha=128 outsolid=65280 alpha=yes method=guessing\n"
      "inside:\n  transfer=linear\n"
      "outside:\n  transfer=linear\n"
      "group:\n  items=0\n");
  // The text has no mapping, formula or gradient section and must load all the same. The layer's
  // section is over only when a label that is not its own turns up, so the reader already stands
  // in "group" on return and the caller goes on from there.
  Layer->LoadFromParEx(*Reader, nullptr, nullptr);
  EXPECT_EQ(Reader->GetSection(), "group") << "the group is left to the document's reader";
  EXPECT_EQ(Layer->GetInsideColoring()->GetSolidColor()->GetValue(), 0x800000FFu);
  // outsolid=65280 is 0x00FF00, and with no outalpha beside it the opaque default stays on top:
  // 0xFF00FF00.
  EXPECT_EQ(Layer->GetOutsideColoring()->GetSolidColor()->GetValue(), 0xFF00FF00u);
  EXPECT_TRUE(Layer->IsTransparent()) << "the older key alpha";
  EXPECT_EQ(Layer->GetMethod(), FracFormula::fmGuessing);
  EXPECT_EQ(Layer->GetCaption(), "Old");
}

TEST_F(LayerTest, PrecisionIsWrittenOnlyWhenItIsNotThePlainDefault) {
  auto Layer = Document.NewLayer(8, 6);
  EXPECT_EQ(TextOf(*Layer, {}).find("precision"), std::string::npos);
  // While recording, each SetValue leaves a key. The value ends at 0, the default that is not
  // written by itself, but with keys that would be lost if the section left precision out.
  Document.StartRecording();
  Layer->GetPrecision()->SetValue(2);
  Layer->GetPrecision()->SetValue(0);
  // Ends the recording, so that saving and loading below add no keys of their own.
  Document.Controller.SetAnimate(false);
  ASSERT_GT(dynamic_cast<IAnimatedObject*>(Layer->GetPrecision())->GetKeyCount(), 0);
  const std::string Text = TextOf(*Layer, {});
  EXPECT_NE(Text.find("precision="), std::string::npos) << "keys are written even at 0";
  auto Copy = Document.NewLayer(8, 6);
  auto Reader = LayerReaderOf(Text);
  Copy->LoadFromParEx(*Reader, nullptr, nullptr);
  EXPECT_EQ(TextOf(*Copy, {}), Text);
}

TEST_F(LayerTest, BadSectionsAreInvalidText) {
  // The first text fails on its label, the others on the value of a single key.
  const char* Texts[] = {
      "mapping:\n  center=0/0\n",  // not a layer
      "layer:\n  caption=\"x\" mask=maybe\n",
      "layer:\n  caption=\"x\" insolid=blue\n",
      "layer:\n  caption=\"x\" outalpha=1.5\n",
      "layer:\n  caption=\"x\" transparent=1\n",
      "layer:\n  caption=\"x\" precision=lots\n",
  };
  for (const char* Text : Texts) {
    auto Layer = Document.NewLayer(8, 6);
    // A load that throws must close each update it opened. If the count stayed higher, the layer
    // would be left in the middle of an update after the error.
    const int32_t Updates = Layer->GetUpdateCount();
    auto Reader = LayerReaderOf(Text);
    EXPECT_THROW(Layer->LoadFromParEx(*Reader, nullptr, nullptr), EInvalidParFile) << Text;
    EXPECT_EQ(Layer->GetUpdateCount(), Updates) << Text;
  }
}

// --------------------------------------------------- mask and transparency

TEST_F(LayerTest, MaskAndTransparencyRules) {
  auto Layer = Document.NewLayer(8, 6);
  TChangeRecorder Changes(*Layer);
  // Making a mask of a normal layer also sets transparency, without a separate entry in the log.
  Layer->SetMask(lmMask);
  EXPECT_TRUE(Layer->IsTransparent()) << "a mask is transparent";
  EXPECT_EQ(Changes.Take(), (TStrings{"2:Layer Mask"}));
  Layer->SetMask(lmMaskOnly);
  EXPECT_EQ(Changes.Take(), (TStrings{"0:Layer Mask"})) << "between two kinds of mask only a change";
  // Transparency and mask are tied together only in part: mask-only cannot be opaque, so it falls
  // back to lmMask, and that layer stays a mask with transparency off. The fallback logs the
  // "0:Layer Mask" seen in the last check.
  Layer->SetTransparent(false);
  EXPECT_EQ(Layer->GetMask(), lmMask) << "an opaque mask-only layer is a mask";
  EXPECT_FALSE(Layer->IsTransparent());
  Layer->SetMask(lmNormal);
  // The first entry comes from SetTransparent(false), the second from SetMask(lmNormal). Leaving
  // the masks altogether is a new undo step, unlike a switch between the two kinds.
  EXPECT_EQ(Changes.Take(), (TStrings{"0:Layer Mask", "2:Layer Mask"}));
}

// --------------------------------------------------------- colour previews

TEST_F(LayerTest, AColourPreviewMakesOneUndoStepWhenCommitted) {
  auto Layer = Document.NewLayer(8, 6);
  TChangeRecorder Changes(*Layer);
  IColorValue* Solid = Layer->GetOutsideColoring()->GetSolidColor();
  Layer->BeginColorPreview();
  EXPECT_TRUE(Layer->IsInPreviewMode());
  // Two values in one preview, as when a colour is dragged. The table follows each of them, but
  // the commit must log a single step.
  Solid->SetValue(0xFF010203u);
  Solid->SetValue(0xFF040506u);
  EXPECT_EQ(Layer->GetPendingColorCaption(), "Outside Solid Color");
  EXPECT_EQ(Layer->GetColorTable()[OutsideColorIndex], 0xFF040506u) << "the preview shows at once";
  // Other entries may be in the log during a preview; only one naming a solid colour would be an
  // undo step made too early.
  for (const std::string& Line : Changes.Take()) EXPECT_EQ(Line.find("Solid Color"), std::string::npos) << Line;
  Layer->EndColorPreview(true);
  EXPECT_FALSE(Layer->IsInPreviewMode());
  EXPECT_EQ(Changes.Take(), (TStrings{"2:Outside Solid Color"}));

  // Cancelled, or committed without a change: no step.
  Layer->BeginColorPreview();
  Solid->SetValue(0xFF070809u);
  Layer->EndColorPreview(false);
  Layer->BeginColorPreview();
  // A commit with no SetValue since the begin has nothing to record.
  Layer->EndColorPreview(true);
  for (const std::string& Line : Changes.Take()) EXPECT_EQ(Line.find("Solid Color"), std::string::npos) << Line;
}

// ---------------------------------------------------------------- gradient

TEST_F(LayerTest, GradientEditsStartOrExtendUndoSteps) {
  auto Layer = Document.NewLayer(8, 6);
  TChangeRecorder Changes(*Layer);
  TGradientColorItems* Items = Layer->GetGradient()->GetColorItems();
  // The second SetColor on the same node extends the step of the first, so a drag is undone in one
  // go: 2, then 1. Inserting a node starts a step each time, even directly after another
  // insertion.
  Items->GetNode(0)->SetColor(1);
  Items->GetNode(0)->SetColor(2);
  Items->InsertNode(150);
  Items->InsertNode(160);
  EXPECT_EQ(Changes.Take(), (TStrings{"2:Adjust Gradient Point", "1:Adjust Gradient Point",
                                      "2:Insert Gradient Point", "2:Insert Gradient Point"}));
  // An edit of another value in between ends the folding.
  Items->GetNode(0)->SetColor(3);
  Layer->SetCaption("x");
  Items->GetNode(0)->SetColor(4);
  const TStrings Log = Changes.Take();
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front(), "2:Adjust Gradient Point");
}

TEST_F(LayerTest, AColourImageIsCalculatedAgainWhenItsColoursChange) {
  auto Layer = Document.NewLayer(8, 6);
  // A colour image holds finished colours instead of table positions, so a changed colour cannot
  // be looked up again and needs a new calculation.
  Layer->GetImage().SetFormat(lfFloatColor);
  TFakeCalculateEngine& Engine = Engines.EngineOf(*Layer);
  // A marker for pixels that get cleared: as long as it stays, a restart has not wiped the image.
  // The values are exact as floats, so comparing with EXPECT_EQ works.
  Layer->GetImage().SetPixelColor(3, 2, TFloatColor{0.5f, 0.25f, 0.125f, 1});
  const int32_t Starts = Engine.Starts;
  Layer->GetGradient()->GetColorItems()->GetNode(0)->SetColor(0x123456);
  EXPECT_EQ(Engine.Starts, Starts + 1);
  EXPECT_EQ(Layer->GetImage().GetFloatPixel(3, 2).Red, 0.5f) << "the new pixels paint over the old ones";
  Layer->GetOutsideColoring()->GetSolidColor()->SetValue(0xFF0000FFu);
  EXPECT_EQ(Engine.Starts, Starts + 2);
  EXPECT_EQ(Layer->GetImage().GetFloatPixel(3, 2).Red, 0.5f);
  // A preview of a colour image calculates again only when it is committed.
  Layer->BeginColorPreview();
  Layer->GetOutsideColoring()->GetSolidColor()->SetValue(0xFF00FF00u);
  // Restarting for each previewed colour would throw away the running calculation every time, so
  // the count stays until the commit adds one.
  EXPECT_EQ(Engine.Starts, Starts + 2);
  Layer->EndColorPreview(true);
  EXPECT_EQ(Engine.Starts, Starts + 3);
  EXPECT_EQ(Layer->GetImage().GetFloatPixel(3, 2).Red, 0.5f);
}

TEST_F(LayerTest, ATransparentGradientMakesTheLayerTransparent) {
  auto Layer = Document.NewLayer(8, 6);
  SetOpacityNodes(*Layer->GetGradient(), {{0, 255}, {200, 10}}, false);
  EXPECT_TRUE(Layer->IsTransparent());
  // Transparency that came from the gradient goes again with it: one node of 255 makes the layer
  // opaque without a call to SetTransparent.
  SetOpacityNodes(*Layer->GetGradient(), {{0, 255}}, false);
  EXPECT_FALSE(Layer->IsTransparent());
}

// ------------------------------------------------------------- calculation

TEST_F(LayerTest, AStartRebuildsTheInterpolatorAndComputesCarryGradientAndOpacity) {
  auto Layer = Document.NewLayer(8, 6);
  SetColorNodes(*Layer->GetGradient(), {{0, 0x0000FF}, {200, 0x00FF00}}, false);
  // Stopped first, so that the following call is a real start, which is where the interpolator is
  // rebuilt.
  Layer->StopCalculation();
  Layer->StartCalculation();
  // Built separately from the same gradient as a reference. Equal results at four positions show
  // that the image's interpolator holds the current nodes and not those from before the edit.
  TGradientInterpolator Expected;
  Expected.Build(*Layer->GetGradient());
  for (float X : {0.1f, 0.3f, 0.6f, 0.9f}) {
    const TFloatColor A = Layer->GetImage().GetInterpolator().GetColor(X);
    const TFloatColor B = Expected.GetColor(X);
    EXPECT_EQ(A.Red, B.Red);
    EXPECT_EQ(A.Green, B.Green);
  }
  std::unique_ptr<TCompute> Compute = Layer->CreateCompute();
  // The same object and not a copy, so a compute must not outlive its layer. Here it is declared
  // after the layer and so destroyed before it.
  EXPECT_EQ(Compute->GetGradient(), Layer->GetGradient());
  EXPECT_EQ(Compute->GetBlendMode(), cbOpaque);
  Layer->SetTransparent(true);
  // The blend mode is checked on a new compute, made after the layer's transparency was changed.
  EXPECT_EQ(Layer->CreateCompute()->GetBlendMode(), cbTransparent);
  Layer->StopCalculation();
}

TEST_F(LayerTest, DestructionStopsBeforeTheGradientGoes) {
  auto Layer = Document.NewLayer(8, 6);
  TFakeCalculateEngine& Engine = Engines.EngineOf(*Layer);
  Layer->StartCalculation();
  ASSERT_EQ(Layer->GetStatus(), lsComputing);
  bool TableThere = false;
  // reset() clears the unique_ptr before it deletes the layer, so the callback, which runs inside
  // the destructor, needs a plain pointer.
  TLayer* Raw = Layer.get();
  // Runs when the destructor stops the engine. The image and the colour table in the gradient must
  // still exist then, because a running calculation may use them until it has stopped. TableThere
  // also stays false if there is no stop at all.
  Engine.OnStop = [&] { TableThere = Raw->GetImage().GetColorTable() != nullptr; };
  Layer.reset();
  EXPECT_TRUE(TableThere);
}

// ----------------------------------------------------------------- location

TEST_F(LayerTest, ResetLocationTakesTheFormulasDefaultInOneChange) {
  auto Layer = Document.NewLayer(8, 6);
  TFormulaLocationSettings* Default = Layer->GetFormula()->GetDefaultLocation();
  Default->GetCenter()->SetText("-0.75", "0.125");
  Default->GetMagnification()->SetText("2");
  Default->GetAngle()->SetText("30");
  TMapping* Mapping = Layer->GetMapping();
  Mapping->GetCenter()->SetText("1", "1");
  Mapping->GetMagnification()->SetText("5");
  // Created after the values above are set, so that the log holds the reset alone.
  TChangeRecorder Changes(*Layer);
  Layer->ResetLocation();
  // Centre, magnification and angle all change, yet they must arrive as one entry; otherwise a
  // single undo would bring back only a part of the location.
  EXPECT_EQ(Changes.Take(), (TStrings{"6:Reset Location"})) << "a new step that recalculates";
  EXPECT_EQ(Mapping->GetCenter()->GetRealText(), "-0.75");
  EXPECT_EQ(Mapping->GetCenter()->GetImagText(), "0.125");
  EXPECT_EQ(Mapping->GetMagnification()->GetText(), "2");
  EXPECT_EQ(Mapping->GetAngle()->GetText(), "30");
  EXPECT_EQ(dynamic_cast<IAnimatedObject*>(Mapping->GetCenter())->GetKeyCount(), 0);

  // While recording, the values are keyed at the current frame.
  Default->GetCenter()->SetText("0.5", "0");
  Document.StartRecording();
  Layer->ResetLocation();
  // The recording has to end here for the last reset to take the path that removes the keys.
  Document.Controller.SetAnimate(false);
  EXPECT_GT(dynamic_cast<IAnimatedObject*>(Mapping->GetCenter())->GetKeyCount(), 0);
  EXPECT_EQ(Mapping->GetCenter()->GetRealText(), "0.5");

  // Without recording the keys go again.
  Layer->ResetLocation();
  EXPECT_EQ(dynamic_cast<IAnimatedObject*>(Mapping->GetCenter())->GetKeyCount(), 0);
}

// ---------------------------------------------------------------- thumbnail

TEST_F(LayerTest, TheThumbnailFollowsSizeAndResolutionAndRefillsWhenOutOfDate) {
  auto Layer = Document.NewLayer(800, 600);
  // 800 x 600 is exactly 4:3 and fills the 36 x 27 box; twice the resolution doubles both sides.
  // Turning the image to 600 x 800 swaps them.
  EXPECT_EQ(Layer->GetThumbnailSize(), (TLayerThumbnailSize{36, 27}));
  Layer->SetPixelsPerInch(192);
  EXPECT_EQ(Layer->GetThumbnailSize(), (TLayerThumbnailSize{72, 54}));
  EXPECT_EQ(Layer->GetThumbnail().GetWidth(), 72);
  Layer->SetPixelsPerInch(96);
  Layer->SetSize(600, 800);
  EXPECT_EQ(Layer->GetThumbnailSize(), (TLayerThumbnailSize{27, 36}));

  TRecordingCanvas Canvas;
  TLayerPreviewBitmap& Thumbnail = Layer->GetThumbnail();
  // Every draw refills while a calculation runs, so it has to be stopped before single refills can
  // be counted.
  Layer->StopCalculation();
  ASSERT_NE(Layer->GetStatus(), lsComputing);
  // The bitmap's change count goes up by one for each refill. The checks below follow it from
  // here: +1 for the first draw, +2 after the second caption, +4 after two draws while
  // calculating, +5 after the end.
  int64_t Fills = Thumbnail.GetChangeCount();
  Layer->DrawThumbnail(Canvas, 5, 7);
  ASSERT_EQ(Canvas.Draws.size(), 1u);
  EXPECT_EQ(Canvas.Draws[0].Left, 5);
  EXPECT_EQ(Canvas.Draws[0].Top, 7);
  EXPECT_EQ(Thumbnail.GetChangeCount(), Fills + 1);
  EXPECT_FALSE(Layer->IsPreviewOutdated());
  Layer->DrawThumbnail(Canvas, 5, 7);
  EXPECT_EQ(Thumbnail.GetChangeCount(), Fills + 1) << "up to date: drawn, not refilled";

  // A change marks it out of date; during a preview it is not refilled.
  Layer->SetCaption("changed");
  EXPECT_TRUE(Layer->IsPreviewOutdated());
  Layer->BeginColorPreview();
  Layer->DrawThumbnail(Canvas, 0, 0);
  // Still +1: the draw inside the preview shows the old thumbnail although it is out of date.
  EXPECT_EQ(Thumbnail.GetChangeCount(), Fills + 1);
  Layer->EndColorPreview(false);
  Layer->SetCaption("again");
  Layer->DrawThumbnail(Canvas, 0, 0);
  EXPECT_EQ(Thumbnail.GetChangeCount(), Fills + 2);

  // While calculating, every draw refills.
  Layer->SetCaption("calculating");
  Layer->StartCalculation();
  ASSERT_EQ(Layer->GetStatus(), lsComputing);
  Layer->DrawThumbnail(Canvas, 0, 0);
  Layer->DrawThumbnail(Canvas, 0, 0);
  EXPECT_EQ(Thumbnail.GetChangeCount(), Fills + 4);
  // A refill in the middle of a calculation shows unfinished pixels, so it must not count as up to
  // date. That is why one more refill follows after Finish.
  EXPECT_TRUE(Layer->IsPreviewOutdated());
  Engines.EngineOf(*Layer).Finish();
  EXPECT_EQ(Layer->GetStatus(), lsIdle);
  Layer->DrawThumbnail(Canvas, 0, 0);
  Layer->DrawThumbnail(Canvas, 0, 0);
  EXPECT_EQ(Thumbnail.GetChangeCount(), Fills + 5) << "once more after the calculation, then kept";
}

// --------------------------------------------------------------- image data

TEST_F(LayerTest, ImageDataTravelsBetweenLayersOfTheSameSize) {
  auto Source = Document.NewLayer(4, 3);
  // A finished calculation: nothing to resume.
  Engines.EngineOf(*Source).Finish();
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X) Source->GetImage().SetSpecialPixel(X, Y, static_cast<uint16_t>(100 * Y + X));
  // Set on both layers, so that the two checks below can tell a cleared flag from one that was
  // never set.
  Source->SetImageModified(true);

  auto Target = Document.NewLayer(4, 3);
  Target->StopCalculation();
  Target->SetImageModified(true);
  Target->CopyImageFrom(static_cast<ILayer&>(*Source));
  // The value 100 * Y + X differs for every pixel, for example 203 at X 3, Y 2, so swapped or
  // shifted rows would show.
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(Target->GetImage().GetPixelIndex(X, Y), 100 * Y + X);
  EXPECT_FALSE(Target->GetImageModified());
  EXPECT_FALSE(Source->GetImageModified());
  // The state of the calculation goes along with the pixels: the target's engine has loaded what
  // the source's engine recorded.
  EXPECT_EQ(Engines.EngineOf(*Target).Loaded, Engines.EngineOf(*Source).Record);

  auto Other = Document.NewLayer(4, 4);
  Other->StopCalculation();
  Other->CopyImageFrom(static_cast<ILayer&>(*Source));
  // The source holds 101 at this place, so a partial copy into the larger image would be noticed.
  EXPECT_EQ(Other->GetImage().GetPixelIndex(1, 1), BackgroundColorIndex) << "another size copies nothing";
}

TEST_F(LayerTest, ALoadedCalculationGoesOnOnlyOnceItsRowsAreThere) {
  auto Source = Document.NewLayer(4, 3);
  Source->StopCalculation();
  // The stream must carry a calculation that was broken off, since a finished one would not start
  // again after loading.
  ASSERT_TRUE(Source->IsResumable());
  Source->GetImage().SetSpecialPixel(2, 1, 77);
  TMemoryStream Stream;
  Source->SaveImageData(Stream);

  auto Target = Document.NewLayer(4, 3);
  Target->StopCalculation();
  TFakeCalculateEngine& Engine = Engines.EngineOf(*Target);
  const int32_t Starts = Engine.Starts;
  int32_t PixelAtStart = -1;
  // Looks at the marker pixel at the moment the engine starts. If the calculation went on before
  // the rows were loaded, it would not find the 77 there; -1 would mean that it never started.
  Engine.OnStart = [&] { PixelAtStart = Target->GetImage().GetPixelIndex(2, 1); };
  // Saving leaves the position at the end of the data, so loading needs it set back to the start.
  Stream.SetPosition(0);
  Target->LoadImageData(Stream);
  EXPECT_EQ(Engine.Starts, Starts + 1) << "the stopped calculation goes on";
  EXPECT_EQ(PixelAtStart, 77);
  Target->StopCalculation();
}

TEST_F(LayerTest, SavingStopsAndResumesARunningCalculation) {
  auto Layer = Document.NewLayer(4, 3);
  TFakeCalculateEngine& Engine = Engines.EngineOf(*Layer);
  Layer->StartCalculation();
  ASSERT_TRUE(Layer->IsCalculating());
  // Taken after StartCalculation, so the one further start can only come from SaveImageData.
  const int32_t Starts = Engine.Starts;
  TMemoryStream Stream;
  Layer->SaveImageData(Stream);
  EXPECT_EQ(Engine.Stops, 1);
  EXPECT_EQ(Engine.Starts, Starts + 1) << "resumed";
  EXPECT_TRUE(Layer->IsCalculating());
  Layer->StopCalculation();
}

// ----------------------------------------------------------------- visitor

TEST_F(LayerTest, TheVisitorFindsTheSlotOfAFileType) {
  auto Layer = Document.NewLayer(8, 6);
  TMapping* Mapping = Layer->GetMapping();
  // The transform types lead to the current transform, so there has to be one; without it their
  // expected value would be null, which the ASSERT below rules out.
  Mapping->InsertTransform(Mapping->CreateTransform());
  struct TCase {
    TFileTypeId Type;
    TAbstractFormula* Expected;
  };
  // A type and its preset lead to the same slot. Types that name no single slot of the layer give
  // nullptr.
  const TCase Cases[] = {
      {fiTransform, Mapping->GetCurrentTransform()},
      {fiTransformPreset, Mapping->GetCurrentTransform()},
      {fiFormula, Layer->GetFormula()},
      {fiFormulaPreset, Layer->GetFormula()},
      {fiInside, Layer->GetInsideColoring()},
      {fiInsidePreset, Layer->GetInsideColoring()},
      {fiOutside, Layer->GetOutsideColoring()},
      {fiOutsidePreset, Layer->GetOutsideColoring()},
      {fiColoring, nullptr},
      {fiGradient, nullptr},
      {fiFractal, nullptr},
  };
  ASSERT_NE(Mapping->GetCurrentTransform(), nullptr);
  for (const TCase& C : Cases) {
    // The visitor writes its answer into this variable. It starts with the formula, so the nullptr
    // cases pass only if the visitor really clears it.
    TAbstractFormula* Result = Layer->GetFormula();
    TRetrieveFormulaVisitor Visitor(*Layer, Result);
    GetFileTypes().GetFileType(C.Type)->Accept(Visitor);
    EXPECT_EQ(Result, C.Expected) << GetFileTypes().GetFileType(C.Type)->Name;
  }
}
