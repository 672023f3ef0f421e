#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "ui/ToolLayer.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"

// The Mapping page's list without a display: the rows merged from the
// selected layers' transformations, the selection they hand back to the
// layers, the commands on the rows, and the list panel's button column.

namespace {

class LayerTransformsTest : public testing::Test, public TUiShellTestBase {
protected:
  LayerTransformsTest() {
    Fractal = MakeFractal<TRecordingFractal>();
    Fractal->ChangeImageSize(8, 6);
    File = Home.Folder + "/Rows.kxf";
    std::ofstream Out(File);
    for (const char* Entry : {"A", "B", "C", "D", "E"})
      Out << Entry << " {\ntransform:\n  pixel = pixel + 1\n}\n";
  }

  // One layer per description, the first on top and active, all selected.
  // A description lists entries, "*" marking the selected ones: "A* B C*".
  void Build(const std::vector<std::string>& Layers) {
    for (size_t L = Layers.size(); L-- > 0;) Fractal->NewLayer("L" + std::to_string(L));
    Fractal->BeginUpdate();
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      Items.GetItem(I)->SetSelected(Items.GetItem(I)->GetCaption() != "Background");
    for (size_t L = 0; L < Layers.size(); ++L) {
      TMapping* Mapping = Layer(L)->GetMapping();
      std::istringstream Words(Layers[L]);
      std::vector<std::pair<std::string, bool>> Entries;
      for (std::string Word; Words >> Word;) {
        const bool Selected = Word.back() == '*';
        Entries.push_back({Selected ? Word.substr(0, Word.size() - 1) : Word, Selected});
      }
      // Each new slot goes in at the current one: added from the last.
      for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) Mapping->AddTransformFromEntry(File, It->first);
      TTransformList* List = Mapping->GetTransforms();
      for (int32_t I = 0; I < List->GetCount(); ++I)
        List->GetItem(I)->SetSelected(Entries[static_cast<size_t>(I)].second);
    }
    Fractal->EndUpdate();
    Fractal->TakeSteps();
  }

  TLayer* Layer(size_t Index) {
    const std::string Caption = "L" + std::to_string(Index);
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.GetItem(I)->GetCaption() == Caption) return dynamic_cast<TLayer*>(Items.GetItem(I));
    ADD_FAILURE() << "no layer " << Caption;
    return nullptr;
  }

  // A layer's entries in the notation of Build.
  std::string Describe(size_t Index) {
    TTransformList* List = Layer(Index)->GetMapping()->GetTransforms();
    std::string Result;
    for (int32_t I = 0; I < List->GetCount(); ++I) {
      if (I > 0) Result += ' ';
      Result += List->GetItem(I)->GetEntryName() + (List->GetItem(I)->GetSelected() ? "*" : "");
    }
    return Result;
  }

  // The merged rows, each as its entries' names with the layer index of
  // the list holding it ("B0 B1"), and the stride.
  std::vector<std::string> Rows(const TTransformRefList& Refs, int32_t Stride, size_t LayerCount) {
    std::vector<std::string> Result;
    for (int32_t R = 0; R * Stride < Refs.GetCount(); ++R) {
      std::string Row;
      for (int32_t K = 0; K < Stride; ++K) {
        TTransform* Slot = Refs.GetItem(R * Stride + K);
        size_t Owner = LayerCount;
        for (size_t L = 0; L < LayerCount; ++L)
          if (Layer(L)->GetMapping()->GetTransforms()->IndexOf(Slot) >= 0) Owner = L;
        Row += (K > 0 ? " " : "") + Slot->GetEntryName() + std::to_string(Owner);
      }
      Result.push_back(Row);
    }
    return Result;
  }

  std::vector<std::string> StepCaptions() {
    std::vector<std::string> Result;
    for (const TRecordedStep& Step : Fractal->TakeSteps()) Result.push_back(Step.Caption);
    return Result;
  }

  std::unique_ptr<TRecordingFractal> Fractal;
  std::string File;
};

struct TMergeCase {
  const char* Name;
  std::vector<std::string> Layers;  // the first is the active layer
  std::vector<std::string> Rows;
  std::vector<std::string> After;  // each layer's entries after the merge
};

TEST_F(LayerTransformsTest, MergedRowsKeepWhatEveryLayerSharesInTheActiveLayersOrder) {
  const std::vector<TMergeCase> Cases = {
      {"shared A and C", {"A* B* C*", "A* C* D*"}, {"A0 A1", "C0 C1"}, {"A* B C*", "A* C* D"}},
      // The second layer's B may look at one row only (row A); the fallback
      // matches row B, row A goes, and the second layer's A finds no row.
      {"crossed order", {"A* B*", "B* A*"}, {"B0 B1"}, {"A B*", "B* A"}},
      {"one layer", {"A B* C"}, {"A0", "B0", "C0"}, {"A B* C"}},
      {"three layers", {"A* B*", "A* B*", "B*"}, {"B0 B1 B2"}, {"A B*", "A B*", "B*"}},
      // The active layer's selection wins in every kept row.
      {"selection follows the active layer", {"A* B", "A B*"}, {"A0 A1", "B0 B1"}, {"A* B", "A* B"}},
      {"nothing shared", {"A* B*", "C* D*"}, {}, {"A B", "C D"}},
      {"other list empty", {"A* B*", ""}, {}, {"A B", ""}},
      {"active list empty", {"", "A* B*"}, {}, {"", "A B"}},
      {"nothing selected", {"A B", "A B"}, {"A0 A1", "B0 B1"}, {"A B", "A B"}},
      {"repeated entries pair in order", {"A* A B*", "A* B* A*"}, {"A0 A1", "B0 B1"}, {"A* A B*", "A* B* A"}},
  };
  for (const TMergeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Fractal = MakeFractal<TRecordingFractal>();
    Fractal->ChangeImageSize(8, 6);
    Build(Case.Layers);
    TLayerIteration It(Fractal.get(), LayerPageMapping);
    TTransformRefList Refs;
    int32_t Stride = 0;
    CollectTransformRefs(It, Refs, Stride);
    EXPECT_EQ(Stride, static_cast<int32_t>(Case.Layers.size()));
    EXPECT_EQ(Rows(Refs, Stride, Case.Layers.size()), Case.Rows);
    std::vector<std::string> After;
    for (size_t L = 0; L < Case.Layers.size(); ++L) After.push_back(Describe(L));
    EXPECT_EQ(After, Case.After);
  }
}

TEST_F(LayerTransformsTest, WithoutAnActiveLayerThereAreNoRows) {
  TLayerIteration None(nullptr, LayerPageMapping);
  TTransformRefList Refs;
  int32_t Stride = 5;
  CollectTransformRefs(None, Refs, Stride);
  EXPECT_EQ(Refs.GetCount(), 0);
  EXPECT_EQ(Stride, 1);
  EXPECT_NO_THROW(LayerMoveTransforms(None, Refs, Stride, 0, 1));
  EXPECT_NO_THROW(LayerSelectTransformRows(None, Refs, Stride, {true}, 0));
  EXPECT_NO_THROW(LayerAddTransformEntries(None, File, {"A"}));
}

// The path the list takes: layers merged into rows, a click on the rows
// hands the selection and the current slot to every layer, a drag moves
// the selected slots of every layer, all as single undo steps.
TEST_F(LayerTransformsTest, RowsClickedAndMovedChangeEveryLayerInOneStepEach) {
  Build({"A B C D", "E A B C D"});
  TLayerIteration It(Fractal.get(), LayerPageMapping);
  TTransformRefList Refs;
  int32_t Stride = 0;
  CollectTransformRefs(It, Refs, Stride);
  ASSERT_EQ(Rows(Refs, Stride, 2), (std::vector<std::string>{"A0 A1", "B0 B1", "C0 C1", "D0 D1"}));

  // Rows B and D selected, D focused.
  LayerSelectTransformRows(It, Refs, Stride, {false, true, false, true}, 3);
  EXPECT_EQ(Describe(0), "A B* C D*");
  EXPECT_EQ(Describe(1), "E A B* C D*");
  for (size_t L = 0; L < 2; ++L) EXPECT_EQ(Layer(L)->GetMapping()->GetCurrentTransform()->GetEntryName(), "D");
  EXPECT_EQ(StepCaptions().size(), 1U);

  // Dropped on row A: both selected slots gather there, in each layer.
  LayerMoveTransforms(It, Refs, Stride, 3, 0);
  EXPECT_EQ(Describe(0), "B* D* A C");
  EXPECT_EQ(Describe(1), "E B* D* A C");
  EXPECT_EQ(StepCaptions().size(), 1U);

  // A row outside the table changes nothing.
  LayerMoveTransforms(It, Refs, Stride, 0, 4);
  EXPECT_EQ(Describe(0), "B* D* A C");
  EXPECT_TRUE(StepCaptions().empty());
}

TEST_F(LayerTransformsTest, DroppedEntriesGoToEveryLayerInTheirOrderAsOneStep) {
  Build({"A*", "A*"});
  TLayerIteration It(Fractal.get(), LayerPageMapping);
  LayerAddTransformEntries(It, File, {"C", "D", "E"});
  for (size_t L = 0; L < 2; ++L) {
    TTransformList* List = Layer(L)->GetMapping()->GetTransforms();
    std::string Names;
    for (int32_t I = 0; I < List->GetCount(); ++I) Names += List->GetItem(I)->GetEntryName();
    EXPECT_EQ(Names, "CDEA") << "layer " << L;
  }
  EXPECT_EQ(StepCaptions(), (std::vector<std::string>{"Add Transformations"}));
  LayerAddTransformEntries(It, File, {"B"});
  EXPECT_EQ(StepCaptions(), (std::vector<std::string>{"Add Transformation"}));
  LayerAddTransformEntries(It, File, {});
  EXPECT_TRUE(StepCaptions().empty());
}

TEST(LayerTransformsRules, TheMenuButtonFollowsTheLastButtonThatFits) {
  struct TCase {
    int32_t Height;
    bool Reload;
    bool Edit;
    int32_t MenuTop;
  };
  const TCase Cases[] = {
      {82, false, false, 56},  // the splitter's minimum
      {107, false, false, 56}, {108, true, false, 82}, {133, true, false, 82},
      {134, true, true, 108},  {400, true, true, 108}, {40, false, false, 56},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Height);
    const TMapPanelLayout Layout = MapListPanelLayout(Case.Height, 26);
    EXPECT_EQ(Layout.ReloadVisible, Case.Reload);
    EXPECT_EQ(Layout.EditVisible, Case.Edit);
    EXPECT_EQ(Layout.MenuTop, Case.MenuTop);
  }
}

}  // namespace
