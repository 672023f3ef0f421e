// The document's layer operations. After every step the flat list (captions,
// selection "*", active item "!"), the undo steps and the update counts of
// the items are checked: an item left inside an update never calculates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FracLayerTestSupport.h"
#include "FracMainTestSupport.h"
#include "engine/FracLayerImage.h"
#include "entries/CompEntries.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

using TSteps = std::vector<TRecordedStep>;

class FracMainLayersTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fractal = MakeFractal<TRecordingFractal>();
    Fractal->ChangeImageSize(8, 6);
    Source = MakeFractal<TRecordingFractal>();
    Source->ChangeImageSize(8, 6);
  }

  // Layers named by Captions, top first, above "Background"; the top one
  // active. The steps are forgotten.
  void Build(TRecordingFractal& Document, const std::vector<std::string>& Captions) {
    for (auto It = Captions.rbegin(); It != Captions.rend(); ++It) Document.NewLayer(*It);
    Document.TakeSteps();
  }

  // A layer of Group's list, at its end.
  TLayer* AddToGroup(TLayerGroup* Group, const std::string& Caption) {
    std::unique_ptr<TLayer> Layer = Fractal->NewLayerItem();
    TLayer* Result = Layer.get();
    Layer->SetCaption(Caption);
    Group->GetItems().Add(std::move(Layer));
    Result->EndUpdate("");
    return Result;
  }

  TLayerItem* Item(TCustomFractal& Document, int32_t Index) { return Document.GetItems().GetItem(Index); }

  // The sections of Items as one parameter entry.
  static std::unique_ptr<TParReader> SectionsOf(const std::vector<TLayerItem*>& Items) {
    TParWriter Writer;
    for (TLayerItem* Each : Items) Each->SaveToParEx(Writer, {});
    Writer.Finish();
    return TParReader::CreateFromText(Writer.GetAsEntry("Pasted", ecUncompressed));
  }

  // The state after an operation: the flat list and the steps recorded.
  void ExpectState(const std::string& Items, const TSteps& Steps) {
    EXPECT_EQ(DescribeItems(*Fractal), Items);
    EXPECT_EQ(Fractal->TakeSteps(), Steps);
    EXPECT_FALSE(Fractal->IsUpdating());
    ExpectConsistentTree(*Fractal);
  }

  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  std::unique_ptr<TRecordingFractal> Fractal;
  std::unique_ptr<TRecordingFractal> Source;
};

}  // namespace

TEST_F(FracMainLayersTest, NewLayersAndGroupsGoAboveTheActiveItem) {
  Fractal->TakeSteps();
  Fractal->NewLayer("B");
  ExpectState("B*! Background", {{fhAdd, "New Layer"}});
  Fractal->NewLayer("C");
  ExpectState("C*! B Background", {{fhAdd, "New Layer"}});
  Fractal->SetActiveLayer(1);
  ExpectState("C B*! Background", {{fhUpdate, ""}});
  TLayer* D = Fractal->NewLayer("D");
  ExpectState("C D*! B Background", {{fhAdd, "New Layer"}});
  EXPECT_EQ(D->GetIndexInList(), 1);
  EXPECT_EQ(D->GetOwnerList(), &Fractal->GetLayers());
  // The new layer calculates: it is not left inside an update.
  EXPECT_TRUE(D->IsCalculating());
  EXPECT_EQ(D->GetWidth(), 8);

  TLayerGroup* Group = Fractal->NewGroup("G");
  ExpectState("C G[*! D B Background", {{fhAdd, "New Group"}});
  AddToGroup(Group, "Inner");
  Fractal->TakeSteps();
  Fractal->SetActiveLayer(2);
  ExpectState("C G[ Inner*! D B Background", {{fhUpdate, ""}});
  // Inside a group the new layer joins the group's list.
  Fractal->NewLayer("E");
  ExpectState("C G[ E*! Inner D B Background", {{fhAdd, "New Layer"}});
  EXPECT_EQ(Fractal->GetActiveItem()->GetOwnerList(), &Group->GetItems());
}

TEST_F(FracMainLayersTest, SettingTheActiveItem) {
  Build(*Fractal, {"C", "B"});
  // A selected item of a multiple selection keeps the others selected.
  Item(*Fractal, 2)->SetSelected(true);
  Fractal->TakeSteps();
  ExpectState("C*! B Background*", {});
  Fractal->SetActiveLayer(2);
  ExpectState("C* B Background*!", {{fhUpdate, ""}});
  // An item outside the selection becomes the only selected one.
  Fractal->SetActiveLayer(1);
  ExpectState("C B*! Background", {{fhUpdate, ""}});
  // Activating the active item again does nothing.
  Fractal->SetActiveLayer(1);
  ExpectState("C B*! Background", {});

  // A hidden item is shown; a locked one is unlocked, its neighbours locked.
  Item(*Fractal, 0)->SetVisible(false);
  Item(*Fractal, 0)->SetEditable(false);
  Fractal->TakeSteps();
  Fractal->SetActiveLayer(0);
  ExpectState("C*! B Background", {{fhUpdate, ""}});
  EXPECT_TRUE(Item(*Fractal, 0)->GetVisible());
  EXPECT_TRUE(Item(*Fractal, 0)->GetEditable());
  EXPECT_FALSE(Item(*Fractal, 1)->GetEditable());
  EXPECT_FALSE(Item(*Fractal, 2)->GetEditable());
}

TEST_F(FracMainLayersTest, SyncFollowsTheActiveIndexUnlessSuspended) {
  Build(*Fractal, {"C", "B"});
  Fractal->SuspendActiveSync();
  Fractal->SetActiveIndex(2);
  Fractal->SyncActiveItem();
  EXPECT_EQ(Fractal->GetActiveItem()->GetCaption(), "C");
  Fractal->ResumeActiveSync();
  Fractal->SyncActiveItem();
  EXPECT_EQ(DescribeItems(*Fractal), "C B Background*!");
  EXPECT_EQ(Fractal->GetActiveLayer(), Item(*Fractal, 2));
}

TEST_F(FracMainLayersTest, DeletingTheSelection) {
  Build(*Fractal, {"D", "C", "B"});
  // Nothing is deleted when no layer would remain, or nothing is selected.
  for (int32_t I = 0; I < 4; ++I) Item(*Fractal, I)->SetSelected(true);
  Fractal->TakeSteps();
  Fractal->DeleteSelected();
  ExpectState("D*! C* B* Background*", {});
  for (int32_t I = 0; I < 4; ++I) Item(*Fractal, I)->SetSelected(false);
  Fractal->TakeSteps();
  Fractal->DeleteSelected();
  ExpectState("D! C B Background", {});

  // The item that moves into the first deleted position becomes active.
  Item(*Fractal, 1)->SetSelected(true);
  Item(*Fractal, 2)->SetSelected(true);
  Item(*Fractal, 0)->SetSelected(true);
  Fractal->TakeSteps();
  Fractal->DeleteSelected();
  ExpectState("Background*!", {{fhAdd, "Delete 3 Layers"}});

  Build(*Fractal, {"B"});
  Fractal->DeleteSelected();
  ExpectState("Background*!", {{fhAdd, "Delete Layer"}});

  // Without a following item the last one becomes active.
  Build(*Fractal, {"B"});
  Fractal->SetActiveLayer(1);
  Fractal->TakeSteps();
  Fractal->DeleteSelected();
  ExpectState("B*!", {{fhAdd, "Delete Layer"}});
  EXPECT_EQ(Fractal->GetActiveLayer(), Item(*Fractal, 0));
}

TEST_F(FracMainLayersTest, DeletingAGroupAndAMaskLeftOnTop) {
  Build(*Fractal, {"A", "M"});
  static_cast<TLayer*>(Item(*Fractal, 1))->SetMask(lmMask);
  TLayerGroup* Group = Fractal->NewGroup("G");
  AddToGroup(Group, "Inner1");
  AddToGroup(Group, "Inner2");
  Fractal->TakeSteps();
  ExpectState("G[*! Inner1 Inner2 A M Background", {});
  Fractal->DeleteSelected();
  ExpectState("A*! M Background", {{fhAdd, "Delete Layer"}});

  Fractal->DeleteSelected();
  ExpectState("M*! Background", {{fhAdd, "Delete Layer"}});
  EXPECT_EQ(Item(*Fractal, 0)->GetMask(), lmNormal);
}

TEST_F(FracMainLayersTest, PastingSectionsMakesNewItemsAboveTheActiveOne) {
  Build(*Fractal, {"C", "B"});
  Build(*Source, {"P1", "P2"});
  Fractal->PasteLayers(*SectionsOf({Item(*Source, 0), Item(*Source, 1)}));
  ExpectState("P1*! P2* C B Background", {{fhAdd, "Add Layer"}});
  EXPECT_TRUE(static_cast<TLayer*>(Item(*Fractal, 1))->IsCalculating());

  // A mask as the only section goes directly below the active item.
  Fractal->SetActiveLayer(2);
  Fractal->TakeSteps();
  static_cast<TLayer*>(Item(*Source, 0))->SetMask(lmMask);
  Item(*Source, 0)->SetCaption("Mask");
  Fractal->PasteLayers(*SectionsOf({Item(*Source, 0)}));
  ExpectState("P1 P2 C Mask*! B Background", {{fhAdd, "Add Layer"}});
  EXPECT_EQ(Item(*Fractal, 3)->GetMask(), lmMask);
  EXPECT_FALSE(Fractal->GetAnimationController().GetUpdateCount());
}

TEST_F(FracMainLayersTest, PastingInAnimationModeChangesTheSelectedItemsInTurn) {
  Build(*Fractal, {"C", "B"});
  Build(*Source, {"P1", "P2"});
  // Two selected layers take the two sections; nothing is created.
  Item(*Fractal, 2)->SetSelected(true);
  Fractal->TakeSteps();
  std::unique_ptr<TParReader> Reader = SectionsOf({Item(*Source, 0), Item(*Source, 1)});
  Reader->SetAnimate(true);
  Fractal->PasteLayers(*Reader);
  EXPECT_EQ(DescribeItems(*Fractal), "P1*! B P2*");
  const TSteps Steps = Fractal->TakeSteps();
  ASSERT_EQ(Steps.size(), 1u);
  EXPECT_EQ(Steps[0].Mode, fhUpdate);
  EXPECT_FALSE(Fractal->IsUpdating());
  ExpectConsistentTree(*Fractal);

  // With one selected layer the second section makes a new layer.
  Fractal->SetActiveLayer(1);
  Fractal->TakeSteps();
  Item(*Source, 0)->SetCaption("Q1");
  Item(*Source, 1)->SetCaption("Q2");
  Reader = SectionsOf({Item(*Source, 0), Item(*Source, 1)});
  Reader->SetAnimate(true);
  Fractal->PasteLayers(*Reader);
  ExpectState("P1 Q2*! Q1 P2", {{fhAdd, "Add Layer"}});
}

TEST_F(FracMainLayersTest, BadPastedTextEndsTheUpdateAndKeepsWhatWasPasted) {
  Build(*Fractal, {"C"});
  TParWriter ItemFirst;
  ItemFirst.WriteInteger("width", 10);
  ItemFirst.WriteSection("layer");
  ItemFirst.Finish();
  std::unique_ptr<TParReader> Reader = TParReader::CreateFromText(ItemFirst.GetAsEntry("Pasted", ecUncompressed));
  EXPECT_THROW(Fractal->PasteLayers(*Reader), EInvalidParFile);
  ExpectState("C*! Background", {});

  Build(*Source, {"P1"});
  TParWriter Writer;
  Item(*Source, 0)->SaveToParEx(Writer, {});
  Writer.WriteSection("bogus");
  Writer.Finish();
  Reader = TParReader::CreateFromText(Writer.GetAsEntry("Pasted", ecUncompressed));
  EXPECT_THROW(Fractal->PasteLayers(*Reader), EInvalidParFile);
  EXPECT_EQ(DescribeItems(*Fractal), "P1 C*! Background");
  EXPECT_EQ(Fractal->TakeSteps(), (TSteps{{fhAdd, "Add Layer"}}));
  EXPECT_FALSE(Fractal->IsUpdating());
  ExpectConsistentTree(*Fractal);
  // Key recording is resumed: with animation on, the controller records.
  Fractal->GetAnimationController().SetAnimate(true);
  EXPECT_TRUE(Fractal->GetAnimationController().IsRecording());
}

// Pasted sections join the items held: past the layer limit of parameter
// text (counting those too, and the items inside a pasted group) the paste
// fails with that limit; the update ends. The limit is lowered to keep the
// text small.
TEST_F(FracMainLayersTest, PastedTextBeyondTheLayerLimitFails) {
  constexpr int32_t Max = 8;
  const TDocumentLimitsScope Limits({Max, TDocumentLimits{}.MaxImageSide, 0});
  // Each with an item: a layer's reading takes the label of an empty
  // section after its own as its own.
  std::string Layers;
  for (int32_t I = 0; I < Max; ++I) Layers += "layer:\r\n  caption=L\r\n";
  const std::string Texts[] = {
      // With the layer held, one section too many.
      Layers,
      // A group of four times the limit.
      Format("group:\r\n  items=%d\r\n", {4 * Max}) + Layers + Layers + Layers + Layers,
  };
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text.substr(0, 24));
    // The background layer alone.
    Fractal = MakeFractal<TRecordingFractal>();
    Fractal->ChangeImageSize(8, 6);
    ASSERT_EQ(Fractal->GetItems().GetCount(), 1);
    std::unique_ptr<TParReader> Reader =
        TParReader::CreateFromText(MakeEntryHeader("Pasted", "", ekEntry) + Text + "}\r\n");
    try {
      Fractal->PasteLayers(*Reader);
      ADD_FAILURE() << "pasted";
    } catch (const EInvalidParFile& E) {
      EXPECT_NE(std::string(E.GetMessage()).find("more than 8 layers"), std::string::npos) << E.GetMessage();
    }
    EXPECT_LE(Fractal->GetItems().GetCount(), Max);
    EXPECT_FALSE(Fractal->IsUpdating());
    ExpectConsistentTree(*Fractal);
  }
}

TEST_F(FracMainLayersTest, CloningAGroupCopiesItsItemsAndTheirData) {
  TLayerGroup* Group = Source->NewGroup("G");
  std::unique_ptr<TLayer> Inner = Source->NewLayerItem();
  TLayer* InnerLayer = Inner.get();
  Inner->SetCaption("Inner");
  Group->GetItems().Add(std::move(Inner));
  InnerLayer->EndUpdate("");
  ASSERT_TRUE(InnerLayer->IsCalculating());
  TFakeCalculateEngine& Engine = Engines.EngineOf(*InnerLayer);
  const int32_t Starts = Engine.Starts;
  const int32_t Stops = Engine.Stops;
  InnerLayer->GetImage().SetPixelIndex(3, 2, 0.5);
  const uint16_t Pixel = InnerLayer->GetImage().GetPixelIndex(3, 2);

  std::unique_ptr<TLayerItem> Copy = Fractal->CloneItem(Group);
  auto* CopiedGroup = dynamic_cast<TLayerGroup*>(Copy.get());
  ASSERT_NE(CopiedGroup, nullptr);
  EXPECT_EQ(CopiedGroup->GetCaption(), "G");
  EXPECT_FALSE(CopiedGroup->GetSelected());
  ASSERT_EQ(CopiedGroup->GetItems().GetCount(), 1);
  auto* CopiedLayer = static_cast<TLayer*>(CopiedGroup->GetItems().GetItem(0));
  EXPECT_EQ(CopiedLayer->GetCaption(), "Inner");
  EXPECT_EQ(CopiedLayer->GetImage().GetPixelIndex(3, 2), Pixel);
  // The source stopped for the copy and calculates again.
  EXPECT_EQ(Engine.Stops, Stops + 1);
  EXPECT_EQ(Engine.Starts, Starts + 1);
  EXPECT_TRUE(InnerLayer->IsCalculating());
  // Not inserted: still inside the update it was made in.
  EXPECT_EQ(Copy->GetUpdateCount(), 1);
  EXPECT_EQ(Copy->GetOwnerList(), nullptr);
}

TEST_F(FracMainLayersTest, DuplicatingTheActiveLayer) {
  Build(*Fractal, {"C", "B"});
  Fractal->SetActiveLayer(1);
  Fractal->TakeSteps();
  TLayerItem* Copy = Fractal->DuplicateLayer("B copy");
  ExpectState("C B copy*! B Background", {{fhAdd, "Duplicate Layer"}});
  EXPECT_EQ(Copy, Fractal->GetActiveItem());
  EXPECT_TRUE(static_cast<TLayer*>(Copy)->IsCalculating());
}

TEST_F(FracMainLayersTest, DroppingTheSelectedItemsOfAnotherDocument) {
  Build(*Fractal, {"C"});
  Build(*Source, {"X", "M", "Y"});
  static_cast<TLayer*>(Item(*Source, 1))->SetMask(lmMask);
  Item(*Source, 1)->SetSelected(true);
  Item(*Source, 2)->SetSelected(true);
  Source->SetActiveLayer(2);
  Item(*Source, 0)->SetSelected(false);
  Fractal->SetActiveLayer(1);
  Fractal->TakeSteps();
  // The selection of the source: M (a mask) and Y; the first clone is a
  // mask and goes below the active item.
  Fractal->DropItems(*Source);
  ExpectState("C Background M*! Y*", {{fhAdd, "Add Layer"}});
  EXPECT_EQ(Item(*Fractal, 2)->GetMask(), lmMask);
  EXPECT_EQ(DescribeItems(*Source), "X M* Y*! Background");
  EXPECT_TRUE(static_cast<TLayer*>(Item(*Fractal, 3))->IsCalculating());
}
