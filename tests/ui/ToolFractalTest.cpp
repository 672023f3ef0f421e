#include "ui/ToolFractal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

// The Fractal tool window's layer list without a display: the rows of a
// tree, moves by drop position and by row, the buttons' states, the group
// strip and the captions the commands use, all on a real document.

namespace {

class ToolFractalLayersTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fractal = MakeFractal<TRecordingFractal>();
    Fractal->ChangeImageSize(8, 6);
  }

  // Layers named by Captions, top first, above "Background"; the top one
  // active.
  void Build(const std::vector<std::string>& Captions) {
    for (auto It = Captions.rbegin(); It != Captions.rend(); ++It) Fractal->NewLayer(*It);
  }

  TLayerItem* Find(const std::string& Caption) {
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.GetItem(I)->GetCaption() == Caption) return Items.GetItem(I);
    ADD_FAILURE() << "no item " << Caption;
    return nullptr;
  }

  TLayer* AddToGroup(TLayerGroup* Group, const std::string& Caption) {
    std::unique_ptr<TLayer> Layer = Fractal->NewLayerItem();
    TLayer* Result = Layer.get();
    Layer->SetCaption(Caption);
    Group->GetItems().Add(std::move(Layer));
    Result->EndUpdate("");
    return Result;
  }

  void MakeMask(const std::string& Caption) {
    Fractal->BeginUpdate();
    Find(Caption)->SetMask(lmMask);
    Fractal->EndUpdate();
  }

  int32_t RowOf(const TLayerRows& Rows, const std::string& Caption) {
    for (size_t I = 0; I < Rows.size(); ++I)
      if (Rows[I].Item->GetCaption() == Caption) return static_cast<int32_t>(I);
    return -2;
  }

  // Moves Caption to (Target's row, Part) of the current rows.
  bool Move(const std::string& Caption, const std::string& Target, TEditListPart Part) {
    const TLayerRows Rows = BuildLayerRows(Fractal->GetLayers());
    return MoveLayerItemToRow(*Fractal, Rows, Find(Caption), RowOf(Rows, Target), Part, true);
  }

  // The flat list's captions, groups marked "[".
  std::string Tree() {
    std::string Result;
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I) {
      if (!Result.empty()) Result += ' ';
      Result += Items.GetItem(I)->GetCaption();
      if (dynamic_cast<TLayerGroup*>(Items.GetItem(I)) != nullptr) Result += '[';
    }
    return Result;
  }

  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  std::unique_ptr<TRecordingFractal> Fractal;
};

TEST_F(ToolFractalLayersTest, RowsFollowExpandedGroupsWithTheirIndent) {
  Build({"A", "B"});
  Fractal->SetActiveLayer(1);
  TLayerGroup* Outer = Fractal->NewGroup("G");
  TLayer* Inner = AddToGroup(Outer, "Inner");
  (void)Inner;
  std::unique_ptr<TLayerGroup> Sub = Fractal->NewGroupItem();
  TLayerGroup* SubGroup = Sub.get();
  Sub->SetCaption("S");
  Outer->GetItems().Add(std::move(Sub));
  SubGroup->EndUpdate("");
  AddToGroup(SubGroup, "Deep");
  Fractal->BeginUpdate();
  Outer->SetExpanded(true);
  SubGroup->SetExpanded(true);
  Fractal->EndUpdate();

  TLayerRows Rows = BuildLayerRows(Fractal->GetLayers());
  std::vector<std::string> Captions;
  for (const TLayerRow& Row : Rows) Captions.push_back(Row.Item->GetCaption());
  EXPECT_EQ(Captions, (std::vector<std::string>{"A", "G", "Inner", "S", "Deep", "B", "Background"}));
  EXPECT_EQ(Rows[RowOf(Rows, "Deep")].Indent, 24);
  EXPECT_EQ(Rows[RowOf(Rows, "Deep")].ParentRow, RowOf(Rows, "S"));
  EXPECT_EQ(Rows[RowOf(Rows, "S")].ParentRow, RowOf(Rows, "G"));
  EXPECT_EQ(Rows[RowOf(Rows, "B")].ParentRow, -1);

  Fractal->BeginUpdate();
  Outer->SetExpanded(false);
  Fractal->EndUpdate();
  EXPECT_EQ(BuildLayerRows(Fractal->GetLayers()).size(), 4u) << "a collapsed group's items have no rows";
}

TEST_F(ToolFractalLayersTest, MovesByDropPosition) {
  // Each case starts from A, MA (mask of A), B, MB (mask of B), G (a
  // collapsed group holding X), C, Background.
  struct TCase {
    const char* Item;
    const char* Target;
    TEditListPart Part;
    bool Moved;
    const char* After;
  };
  const TCase Cases[] = {
      {"MB", "A", lpCenterTop, true, "A MA MB B G[ X C Background"},
      {"MB", "B", lpCenterBottom, false, "A MA B MB G[ X C Background"},
      {"MB", "A", lpTop, false, "A MA B MB G[ X C Background"},
      {"MB", "MA", lpBottom, true, "A MA MB B G[ X C Background"},
      {"A", "G", lpCenterTop, true, "B MB G[ X A MA C Background"},
      {"A", "C", lpBottom, true, "B MB G[ X C A MA Background"},
      {"A", "A", lpBottom, false, "A MA B MB G[ X C Background"},
      {"A", "B", lpTop, false, "A MA B MB G[ X C Background"},
      {"C", "B", lpTop, true, "A MA C B MB G[ X Background"},
      {"C", "MB", lpTop, false, "A MA B MB G[ X C Background"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Item) + " to " + Case.Target + " part " + std::to_string(Case.Part));
    Fractal = MakeFractal<TRecordingFractal>();
    Build({"A", "MA", "B", "MB", "C"});
    MakeMask("MA");
    MakeMask("MB");
    Fractal->SetActiveLayer(Fractal->GetItems().IndexOf(Find("C")));
    AddToGroup(Fractal->NewGroup("G"), "X");
    EXPECT_EQ(Move(Case.Item, Case.Target, Case.Part), Case.Moved);
    EXPECT_EQ(Tree(), Case.After);
    ExpectConsistentTree(*Fractal);
  }
}

TEST_F(ToolFractalLayersTest, ALayerDroppedOntoAGroupEndsItAndExpandsIt) {
  Build({"A"});
  TLayerGroup* Group = Fractal->NewGroup("G");
  AddToGroup(Group, "X");
  ASSERT_FALSE(Group->GetExpanded());
  EXPECT_TRUE(Move("A", "G", lpCenterBottom));
  EXPECT_EQ(Tree(), "G[ X A Background");
  EXPECT_EQ(Find("A")->GetOwnerList(), &Group->GetItems());
  EXPECT_TRUE(Group->GetExpanded());
  EXPECT_EQ(Fractal->TakeSteps().back().Caption, "Move Layer");

  // Below the expanded group: its first item.
  EXPECT_TRUE(Move("Background", "G", lpBottom));
  EXPECT_EQ(Tree(), "G[ Background X A");
}

TEST_F(ToolFractalLayersTest, AGroupNeverGoesIntoItsOwnTree) {
  TLayerGroup* Outer = Fractal->NewGroup("G");
  std::unique_ptr<TLayerGroup> Sub = Fractal->NewGroupItem();
  TLayerGroup* SubGroup = Sub.get();
  Sub->SetCaption("S");
  Outer->GetItems().Add(std::move(Sub));
  SubGroup->EndUpdate("");
  Fractal->BeginUpdate();
  Outer->SetExpanded(true);
  Fractal->EndUpdate();
  const TLayerRows Rows = BuildLayerRows(Fractal->GetLayers());
  EXPECT_FALSE(MoveLayerItemToRow(*Fractal, Rows, Outer, RowOf(Rows, "S"), lpCenterTop, false));
  EXPECT_FALSE(MoveLayerItemToRow(*Fractal, Rows, Outer, RowOf(Rows, "G"), lpCenterTop, false));
  EXPECT_TRUE(MoveLayerItemToRow(*Fractal, Rows, Outer, -1, lpTop, false)) << "after the last top-level item";
}

TEST_F(ToolFractalLayersTest, SelectionMovesWithItsMasksAndKeepsItsOrder) {
  Build({"A", "MA", "B", "C"});
  MakeMask("MA");
  Fractal->BeginUpdate();
  for (const char* Caption : {"A", "MA", "B"}) Find(Caption)->SetSelected(true);
  Fractal->EndUpdate();
  const TLayerRows Rows = BuildLayerRows(Fractal->GetLayers());
  EXPECT_TRUE(MoveLayerSelection(*Fractal, Rows, RowOf(Rows, "C"), lpBottom, true));
  EXPECT_EQ(Tree(), "C A MA B Background");
  ExpectConsistentTree(*Fractal);
}

TEST_F(ToolFractalLayersTest, MoveUpAndDownStepOneVisibleRow) {
  Build({"A"});
  TLayerGroup* Group = Fractal->NewGroup("G");
  AddToGroup(Group, "X");
  Fractal->BeginUpdate();
  Group->SetExpanded(true);
  Fractal->EndUpdate();
  Fractal->SetActiveLayer(Fractal->GetItems().IndexOf(Find("X")));
  TLayerRows Rows = BuildLayerRows(Fractal->GetLayers());
  // The first item of an expanded group moves out, above the group.
  EXPECT_TRUE(MoveLayerByRow(*Fractal, Rows, RowOf(Rows, "X"), -1, true));
  EXPECT_EQ(Tree(), "X G[ A Background");

  Fractal->SetActiveLayer(Fractal->GetItems().IndexOf(Find("Background")));
  Rows = BuildLayerRows(Fractal->GetLayers());
  EXPECT_FALSE(MoveLayerByRow(*Fractal, Rows, RowOf(Rows, "Background"), +1, false))
      << "the last top-level item cannot move down";
  EXPECT_TRUE(MoveLayerByRow(*Fractal, Rows, RowOf(Rows, "Background"), -1, false));
}

TEST_F(ToolFractalLayersTest, CollapsingAGroupActivatesItOnlyWhenTheActiveItemIsInside) {
  Build({"A"});
  TLayerGroup* Group = Fractal->NewGroup("G");
  TLayer* X = AddToGroup(Group, "X");
  Fractal->BeginUpdate();
  Group->SetExpanded(true);
  Fractal->EndUpdate();
  Fractal->SetActiveLayer(X->GetFlatIndex());
  ToggleLayerGroup(*Fractal, Group);
  EXPECT_FALSE(Group->GetExpanded());
  EXPECT_EQ(Fractal->GetActiveItem(), Group);

  ToggleLayerGroup(*Fractal, Group);
  Fractal->SetActiveLayer(Find("A")->GetFlatIndex());
  ToggleLayerGroup(*Fractal, Group);
  EXPECT_EQ(Fractal->GetActiveItem(), Find("A"));
}

TEST_F(ToolFractalLayersTest, ShiftClickSolosAFlagAmongSiblings) {
  Build({"A", "B"});
  Fractal->BeginUpdate();
  Find("B")->SetVisible(false);
  Find("Background")->SetVisible(false);
  Fractal->EndUpdate();
  // The only visible eye: all of them again.
  Fractal->BeginUpdate();
  SoloLayerFlag(Find("A"), 0);
  Fractal->EndUpdate();
  for (const char* Caption : {"A", "B", "Background"}) EXPECT_TRUE(Find(Caption)->GetVisible()) << Caption;
  // Any other: that one alone.
  Fractal->BeginUpdate();
  SoloLayerFlag(Find("B"), 0);
  Fractal->EndUpdate();
  EXPECT_FALSE(Find("A")->GetVisible());
  EXPECT_TRUE(Find("B")->GetVisible());
  EXPECT_FALSE(Find("Background")->GetVisible());
}

TEST_F(ToolFractalLayersTest, ButtonStatesFollowTheParentGroups) {
  Build({"A"});
  TLayerGroup* Group = Fractal->NewGroup("G");
  AddToGroup(Group, "X");
  Fractal->BeginUpdate();
  Group->SetExpanded(true);
  Group->SetVisible(false);
  Find("A")->SetEditable(false);
  Fractal->EndUpdate();
  const TLayerRows Rows = BuildLayerRows(Fractal->GetLayers());
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "X"), 0), lbsCheckedInactive);
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "G"), 0), lbsUnchecked);
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "X"), 1), lbsChecked);
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "A"), 1), lbsUnchecked);
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "G"), 2), lbsChecked) << "a group is always transparent";
}

TEST_F(ToolFractalLayersTest, UniqueCaptionsCountOnFromTheLargestNumber) {
  Build({"Layer 1", "layer 7", "Layer 7b", "Group X"});
  EXPECT_EQ(LayerUniqueCaption(*Fractal, "Layer "), "Layer 8");
  EXPECT_EQ(LayerUniqueCaption(*Fractal, "Group "), "Group 1");
  EXPECT_EQ(LayerUniqueCaption(*Fractal, "Mask "), "Mask 1");
}

TEST(ToolFractalCaptions, MergeModesWrapAndDeleteCaptionsCount) {
  struct TCase {
    int32_t Mode, Step;
    bool Group;
    int32_t Expected;
  };
  const TCase Cases[] = {{19, 1, false, 1}, {19, 1, true, 0}, {1, -1, false, 19},
                         {0, -1, true, 19}, {5, 1, false, 6}, {1, -1, true, 0}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(StepMergeMode(Case.Mode, Case.Step, Case.Group), Case.Expected)
        << Case.Mode << " " << Case.Step << " " << Case.Group;
  EXPECT_EQ(DeleteLayersCaption(1), "Delete Layer");
  EXPECT_EQ(DeleteLayersCaption(3), "Delete 3 Layers");
}

}  // namespace
