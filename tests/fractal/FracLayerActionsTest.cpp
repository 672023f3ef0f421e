// The document's actions and queries over a tree of real layers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FracLayerTestSupport.h"
#include "GradientTestSupport.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMainActions.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

using TStrings = std::vector<std::string>;

// top, group { inner }, bottom: real layers of 8 x 6 pixels.
class RealLayerActionTest : public ::testing::Test {
protected:
  // The config manager is set before the first layer exists and taken away only after TearDown has
  // cleared the list, so it is there for the layers' whole life. The root list ends up as top at
  // 0, group at 1 and bottom at 2, with inner at 0 of the group's own list.
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.layeractions.test/"));
    Top = AddLayer(Layers, 0, "top");
    Group = AddGroup(Layers, 1, "group");
    Inner = AddLayer(Group->GetItems(), 0, "inner");
    Bottom = AddLayer(Layers, 2, "bottom");
    FracMain::TLayerResizeAction Resize(8, 6);
    Layers.Enumerate(Resize);
  }
  void TearDown() override {
    Layers.Clear();
    SetConfigManager(nullptr);
  }

  // The raw pointer is taken before the move, because the list owns the layer afterwards. A new
  // layer starts inside an update, so EndUpdate comes last, when caption and place in the tree are
  // settled.
  TLayer* AddLayer(TLayerItemList& List, int32_t Index, const std::string& Caption) {
    auto Layer = std::make_unique<TLayer>(&Document.Container, &Document.UpdateRects, &Document.Policy, cpNormal);
    TLayer* Raw = Layer.get();
    Raw->SetCaption(Caption);
    List.Insert(Index, std::move(Layer));
    Raw->EndUpdate("");
    return Raw;
  }
  TLayerGroup* AddGroup(TLayerItemList& List, int32_t Index, const std::string& Caption) {
    auto Group = std::make_unique<TLayerGroup>(&Document.Container, Listener);
    TLayerGroup* Raw = Group.get();
    Raw->SetCaption(Caption);
    List.Insert(Index, std::move(Group));
    Raw->EndUpdate("");
    return Raw;
  }

  // The query is built with a reference to Result and leaves its answer there, so the member is
  // read only after the walk. Nothing resets it here: a query has to write false as well as true,
  // or an earlier true would linger.
  bool Run(TLayerEnumerator&& Query) {
    Layers.Enumerate(Query);
    return Result;
  }
  // Flat order without the group, which has no engine or image of its own to check.
  std::vector<TLayer*> All() { return {Top, Inner, Bottom}; }

  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  TLayerDocument Document;
  TRealLayerListener Listener{Document};
  TLayerList Layers{&Document.Container};
  TLayer* Top = nullptr;
  TLayerGroup* Group = nullptr;
  TLayer* Inner = nullptr;
  TLayer* Bottom = nullptr;
  bool Result = false;
};

}  // namespace

TEST_F(RealLayerActionTest, StopResumeAndTheStateQueries) {
  EXPECT_TRUE(Run(TLayerQueryRenderAllowed(Result)));
  TLayerStopAction Stop;
  Layers.Enumerate(Stop);
  for (TLayer* Layer : All()) {
    EXPECT_FALSE(Layer->IsCalculating()) << Layer->GetCaption();
    EXPECT_TRUE(Layer->IsResumable()) << Layer->GetCaption();
  }
  EXPECT_TRUE(Run(TLayerQueryResumable(Result)));

  // Read after the stop, so that the difference counts only the start made by the resume action.
  const int32_t Starts = Engines.EngineOf(*Inner).Starts;
  TLayerResumeAction Resume;
  Layers.Enumerate(Resume);
  EXPECT_EQ(Engines.EngineOf(*Inner).Starts, Starts + 1);
  for (TLayer* Layer : All()) EXPECT_TRUE(Layer->IsCalculating()) << Layer->GetCaption();
  EXPECT_FALSE(Run(TLayerQueryResumable(Result)));
  Layers.Enumerate(Stop);
}

TEST_F(RealLayerActionTest, PreviewModeOfColoursAndGradients) {
  EXPECT_FALSE(Run(TLayerQueryPreviewMode(Result)));
  Inner->BeginColorPreview();
  EXPECT_TRUE(Run(TLayerQueryPreviewMode(Result)));
  // Preview mode has two independent sources, the layer's colours and its gradient. Each is opened
  // and closed alone, on a different layer, one of them inside the group, so that the query has to
  // look at both sources and descend into groups.
  Inner->EndColorPreview(false);
  EXPECT_FALSE(Run(TLayerQueryPreviewMode(Result)));
  Bottom->GetGradient()->BeginPreview();
  EXPECT_TRUE(Run(TLayerQueryPreviewMode(Result)));
  Bottom->GetGradient()->EndPreview(epCancel, "");
  EXPECT_FALSE(Run(TLayerQueryPreviewMode(Result)));
}

TEST_F(RealLayerActionTest, BackgroundResolutionAndLocationReachEveryLayer) {
  GetConfigManager()->GetFractal()->BackgroundColor = 0x00ABCDEF;
  TLayerLoadBackgroundAction Background;
  Layers.Enumerate(Background);
  TLayerUpdatePixelsPerInchAction PixelsPerInch(192);
  Layers.Enumerate(PixelsPerInch);
  // A magnification other than 1 is set first; otherwise the reset could do nothing and still
  // pass.
  for (TLayer* Layer : All()) Layer->GetMapping()->GetMagnification()->SetText("7");
  TLayerResetLocationAction Reset;
  Layers.Enumerate(Reset);
  for (TLayer* Layer : All()) {
    EXPECT_EQ(Layer->GetColorTable()[BackgroundColorIndex], 0x00ABCDEFu) << Layer->GetCaption();
    // 72 x 54 keeps the 4:3 shape of the 8 x 6 image.
    EXPECT_EQ(Layer->GetThumbnailSize(), (TLayerThumbnailSize{72, 54})) << Layer->GetCaption();
    EXPECT_EQ(Layer->GetMapping()->GetMagnification()->GetText(), "1") << Layer->GetCaption();
  }
}

TEST_F(RealLayerActionTest, TheControllerBracketAmendsTheGradientsLastStep) {
  TChangeRecorder Changes(*Inner);
  TGradientColorItems* Items = Inner->GetGradient()->GetColorItems();
  Items->InsertNode(100);
  // The leading number tells the two outcomes apart: 2 is a step of its own, 1 is a change that
  // amends the step before.
  EXPECT_EQ(Changes.Take(), (TStrings{"2:Insert Gradient Point"}));
  TLayerControllerBeginUpdateAction Begin;
  Layers.Enumerate(Begin);
  Items->InsertNode(200);
  EXPECT_TRUE(Changes.Log.empty()) << "held until the controller's update ends";
  TLayerControllerEndUpdateAction End;
  Layers.Enumerate(End);
  EXPECT_EQ(Changes.Take(), (TStrings{"1:Insert Gradient Point"})) << "folded into the step before";
}

TEST_F(RealLayerActionTest, TransparentLayersAndMasksInTheOpaqueSearch) {
  EXPECT_EQ(Layers.FirstOpaqueItemIndex(), 0);
  SetOpacityNodes(*Top->GetGradient(), {{0, 255}, {200, 0}}, false);
  ASSERT_TRUE(Top->IsTransparent());
  // Indices count the root list only: top 0, group 1, bottom 2. Inner lies in the group's list and
  // has no number here.
  EXPECT_EQ(Layers.FirstOpaqueItemIndex(), 2) << "the group is no normal opaque item; bottom is";
  SetOpacityNodes(*Top->GetGradient(), {{0, 255}}, false);
  EXPECT_EQ(Layers.FirstOpaqueItemIndex(), 0);

  // A mask below top makes it transparent for the search.
  TLayer* Mask = AddLayer(Layers, 1, "mask");
  // The mask went in at index 1, directly behind top, which is what ties it to top. Group and
  // bottom have moved on to 2 and 3.
  Mask->SetMask(lmMask);
  EXPECT_TRUE(Layers.HasTransparentMask(0));
  EXPECT_NE(Layers.FirstOpaqueItemIndex(), 0);
  Mask->SetMask(lmMaskOnly);
  TLayerItem* Found = nullptr;
  EXPECT_TRUE(Layers.FindMaskOnly(0, Found));
  EXPECT_EQ(Found, Mask);
}

TEST_F(RealLayerActionTest, CopyDataCopiesEveryLayersImage) {
  // Three different values, so that an image copied to the wrong layer shows up in the comparison.
  Top->GetImage().SetSpecialPixel(1, 1, 11);
  Inner->GetImage().SetSpecialPixel(1, 1, 22);
  Bottom->GetImage().SetSpecialPixel(1, 1, 33);

  TLayerList Copy{&Document.Container};
  TParWriter Writer;
  Layers.WritePar(Writer, {lsSaveUIState});
  Writer.Finish();
  const std::string Text = Writer.GetText();
  auto Reader = TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  // ReadPar expects the reader to stand on the first section already, hence this step before it.
  Reader->ReadItem();
  Copy.ReadPar(*Reader, Layers.GetCount(), Listener, nullptr, nullptr);
  TParWriter CopyWriter;
  Copy.WritePar(CopyWriter, {lsSaveUIState});
  CopyWriter.Finish();
  EXPECT_EQ(CopyWriter.GetText(), Text) << "the tree reads back as it was written";

  // The copy gets the size of the source before the pixels are copied, so that pixel (1, 1) exists
  // on both sides.
  FracMain::TLayerResizeAction Resize(8, 6);
  Copy.Enumerate(Resize);
  TLayerCopyDataAction CopyData(Layers);
  Copy.Enumerate(CopyData);
  // The flat list holds the group too, and the cast skips it. What is left comes as top, inner,
  // bottom, which gives 11, 22, 33.
  TLayerRefList& Flat = Copy.GetFlatList();
  std::vector<int32_t> Pixels;
  for (int32_t I = 0; I < Flat.GetCount(); ++I)
    if (auto* Layer = dynamic_cast<TLayer*>(Flat.GetItem(I))) Pixels.push_back(Layer->GetImage().GetPixelIndex(1, 1));
  EXPECT_EQ(Pixels, (std::vector<int32_t>{11, 22, 33}));
  Copy.Clear();
}
