/*
 * Checks the visitors that walk a layer tree to answer yes-or-no questions, drive layers, collect
 * or save items and copy data. Most tests start from one sample tree with two nested groups, send
 * a visitor through it with Enumerate on the whole list or Accept on one group, and then compare.
 * Queries write their answer into a bool handed to their constructor, while actions are seen
 * through the text logs of the test layers, the items' own state or the collected output. Reading
 * the layer logs empties them, so a later check sees only what happened since.
 */
#include "fractal/FracMainActions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fractal/LayerTestSupport.h"

namespace {

using TStrings = std::vector<std::string>;

// top, group { inner, sub { deep } }, bottom
struct TSampleTree {
  // The number is the position within the parent's own list, so it starts at 0 again inside each
  // group. Parents are made before their contents because a child is added through GetItems of its
  // group.
  TSampleTree() {
    Top = Tree.AddLayer(Tree.Layers, 0, "top");
    Group = Tree.AddGroup(Tree.Layers, 1, "group");
    Inner = Tree.AddLayer(Group->GetItems(), 0, "inner");
    Sub = Tree.AddGroup(Group->GetItems(), 1, "sub");
    Deep = Tree.AddLayer(Sub->GetItems(), 0, "deep");
    Bottom = Tree.AddLayer(Tree.Layers, 2, "bottom");
  }

  std::vector<TLayerItem*> Items() { return {Top, Group, Inner, Sub, Deep, Bottom}; }

  // The logs of every layer in tree order, emptied.
  TStrings LayerLogs() {
    // Entries are gathered layer by layer, not by time: the result shows the order of calls within
    // one layer, but not the order in which a walk reached different layers.
    TStrings All;
    for (TTestLayer* L : {Top, Inner, Deep, Bottom}) {
      All.insert(All.end(), L->Log.begin(), L->Log.end());
      L->Log.clear();
    }
    return All;
  }

  TTestTree Tree;
  TTestLayer* Top;
  TLayerGroup* Group;
  TTestLayer* Inner;
  TLayerGroup* Sub;
  TTestLayer* Deep;
  TTestLayer* Bottom;
};

TStrings MainActionsCaptions(const std::vector<TLayerItem*>& Items) {
  TStrings Result;
  for (TLayerItem* Item : Items) Result.push_back(Item->GetCaption());
  return Result;
}

class ActionTest : public ::testing::Test, public TSampleTree {
protected:
  // Takes an rvalue so that a query can be built in the call itself, bound to Result, which is
  // read only after the walk. Nothing resets Result between runs, so a query has to overwrite the
  // answer of the one before.
  bool Run(TLayerEnumerator&& Query) {
    Tree.Layers.Enumerate(Query);
    return Result;
  }

  bool Result = true;
};

}  // namespace

TEST_F(ActionTest, SelectionQueries) {
  EXPECT_FALSE(Run(TLayerQuerySelected(Result)));
  EXPECT_TRUE(Run(TLayerQueryCanDeleteSelected(Result)));
  Group->SetSelected(true);
  EXPECT_FALSE(Run(TLayerQuerySelected(Result))) << "groups are no layers";
  EXPECT_TRUE(Run(TLayerQueryCanDeleteSelected(Result)));
  Deep->SetSelected(true);
  EXPECT_TRUE(Run(TLayerQuerySelected(Result)));
  Top->SetSelected(true);
  Bottom->SetSelected(true);
  // Top and bottom are selected themselves, inner and deep go with the group, so no layer of the
  // four would remain. Without the group's selection, inner stays and deletion is possible again.
  EXPECT_FALSE(Run(TLayerQueryCanDeleteSelected(Result))) << "the group takes its layers with it";
  Group->SetSelected(false);
  EXPECT_TRUE(Run(TLayerQueryCanDeleteSelected(Result)));
}

TEST(LayerQueries, OnlyLayersInASelectedGroupCannotAllBeDeleted) {
  TTestTree Tree;
  TLayerGroup* Group = Tree.AddGroup(Tree.Layers, 0, "group");
  Tree.AddLayer(Group->GetItems(), 0, "a");
  Group->SetSelected(true);
  // Starts as the opposite of the expected answer, so the query has to change it.
  bool Result = true;
  TLayerQueryCanDeleteSelected Query(Result);
  Tree.Layers.Enumerate(Query);
  EXPECT_FALSE(Result);
}

TEST(LayerQueries, ATreeWithoutLayersAllowsNoRendering) {
  TTestTree Tree;
  Tree.AddGroup(Tree.Layers, 0, "empty");
  bool Result = true;
  TLayerQueryRenderAllowed Query(Result);
  Tree.Layers.Enumerate(Query);
  EXPECT_FALSE(Result);
}

// One layer that refuses rendering turns that answer to false, whereas a single resumable or
// previewing layer is enough for a true.
TEST_F(ActionTest, StateQueries) {
  EXPECT_TRUE(Run(TLayerQueryRenderAllowed(Result)));
  EXPECT_FALSE(Run(TLayerQueryResumable(Result)));
  EXPECT_FALSE(Run(TLayerQueryPreviewMode(Result)));
  Deep->RenderAllowed = false;
  Inner->Resumable = true;
  Bottom->PreviewMode = true;
  EXPECT_FALSE(Run(TLayerQueryRenderAllowed(Result)));
  EXPECT_TRUE(Run(TLayerQueryResumable(Result)));
  EXPECT_TRUE(Run(TLayerQueryPreviewMode(Result)));
}

TEST_F(ActionTest, TheTwoEditableQueriesAnswerDifferently) {
  // Document is the answer expected from the FracMain query, Groups the one from its namesake in
  // FracLayerGroups. The third case locks the four layers but no group: only the second query
  // counts an editable group as enough. In the last case deep is the one editable layer and both
  // its groups are open, so both agree.
  struct TCase {
    std::vector<TLayerItem*> Locked;
    bool Document;
    bool Groups;
  } Cases[] = {
      {{}, true, true},
      // The only editable layers lie in a group that is not editable.
      {{Top, Group, Bottom}, false, true},
      {{Top, Inner, Deep, Bottom}, false, true},
      {{Top, Group, Inner, Sub, Deep, Bottom}, false, false},
      {{Top, Inner, Bottom}, true, true},
  };
  for (const TCase& C : Cases) {
    // Locks of the previous case would otherwise carry over into this one.
    for (TLayerItem* Item : Items()) Item->SetEditable(true);
    std::string Locked;
    for (TLayerItem* Item : C.Locked) {
      Item->SetEditable(false);
      Locked += Item->GetCaption() + " ";
    }
    EXPECT_EQ(Run(FracMain::TLayerQueryEditable(Result)), C.Document) << Locked;
    EXPECT_EQ(Run(FracLayerGroups::TLayerQueryEditable(Result)), C.Groups) << Locked;
  }
}

TEST_F(ActionTest, LayerActionsReachEveryLayer) {
  Inner->Resumable = true;
  Bottom->Resumable = true;
  TLayerStopAction Stop;
  Tree.Layers.Enumerate(Stop);
  EXPECT_EQ(LayerLogs(), (TStrings{"stop top", "stop inner", "stop deep", "stop bottom"}));
  TLayerResumeAction Resume;
  Tree.Layers.Enumerate(Resume);
  EXPECT_EQ(LayerLogs(), (TStrings{"resume inner", "resume bottom"}));
  TLayerLoadBackgroundAction Background;
  TLayerResetLocationAction Reset;
  TLayerUpdatePixelsPerInchAction PixelsPerInch(144);
  TLayerControllerBeginUpdateAction GradientBegin;
  TLayerControllerEndUpdateAction GradientEnd;
  // Accept on a group carries the visitor to the group's contents, so deep alone logs.
  Sub->Accept(Background);
  Sub->Accept(Reset);
  Sub->Accept(PixelsPerInch);
  Sub->Accept(GradientBegin);
  Sub->Accept(GradientEnd);
  EXPECT_EQ(LayerLogs(), (TStrings{"background deep", "reset deep", "ppi deep 144", "gradient begin deep",
                                   "gradient end deep"}));
}

TEST_F(ActionTest, EditableOnlyWalksSkipLockedGroups) {
  struct TStopEditable : TLayerEnumerator {
    TStopEditable() : TLayerEnumerator(LayerEnumEditableOnly) {}
    void VisitLayer(ILayer& Layer) override { Layer.StopCalculation(); }
  } Stop;
  // Deep stays editable itself but is not reached, because its group is locked; top is skipped for
  // its own lock.
  Sub->SetEditable(false);
  Top->SetEditable(false);
  Tree.Layers.Enumerate(Stop);
  EXPECT_EQ(LayerLogs(), (TStrings{"stop inner", "stop bottom"}));
}

TEST_F(ActionTest, UpdateActionsBracketEveryItem) {
  std::vector<std::string> Reports;
  struct TRecorder {
    std::vector<std::string>& Reports;
    void Changed(TObject* Sender, int32_t Flags, const std::string& Caption) {
      Reports.push_back(static_cast<TLayerItem*>(Sender)->GetCaption() + " " + std::to_string(Flags) +
                        " " + Caption);
    }
  } Recorder{Reports};
  for (TLayerItem* Item : Items())
    Item->OnChange = TLayerItem::TChangeEvent(&Recorder, &TRecorder::Changed);
  TLayerBeginUpdateAction Begin;
  Tree.Layers.Enumerate(Begin);
  for (TLayerItem* Item : Items())
    EXPECT_EQ(Item->GetUpdateCount(), 1) << Item->GetCaption();
  Deep->GetOpacity()->SetValue(10);
  Inner->GetOpacity()->SetValue(10);
  Sub->SetExpanded(false);
  // The open updates hold back this notification too, so the reports stay empty until the end
  // action runs.
  TLayerNotifyControllerChangeAction Controller(true);
  Tree.Layers.Enumerate(Controller);
  EXPECT_TRUE(Reports.empty());
  TLayerEndUpdateAction End;
  // Only the three changed items report. The number in a report is the Flags argument, not the
  // opacity set above. Sub comes before deep, so a group's update ends before those of its
  // contents.
  Tree.Layers.Enumerate(End);
  // An item's pending undo caption is that of its last value change (the
  // group's merge mode set at its construction).
  EXPECT_EQ(Reports, (TStrings{"inner 10 Layer Opacity", "sub 0 Merge Mode", "deep 10 Layer Opacity"}));
  EXPECT_EQ(Deep->GetUpdateCount(), 0);
}

TEST_F(ActionTest, BothResizeActionsSizeEveryItem) {
  FracMain::TLayerResizeAction Document(1280, 960);
  Tree.Layers.Enumerate(Document);
  for (TLayerItem* Item : Items()) {
    EXPECT_EQ(Item->GetWidth(), 1280) << Item->GetCaption();
    EXPECT_EQ(Item->GetHeight(), 960) << Item->GetCaption();
  }
  FracLayerGroups::TLayerResizeAction Render(0, 0);
  Tree.Layers.Enumerate(Render);
  for (TLayerItem* Item : Items())
    EXPECT_EQ(Item->GetWidth() + Item->GetHeight(), 0) << Item->GetCaption();
}

TEST_F(ActionTest, CollectingItems) {
  std::vector<TLayerItem*> All;
  TLayerEnumAction Enum(All);
  Tree.Layers.Enumerate(Enum);
  EXPECT_EQ(MainActionsCaptions(All), (TStrings{"top", "group", "inner", "sub", "deep", "bottom"}));

  // Inner is selected too but missing from the result, since its selected group already stands for
  // it.
  Group->SetSelected(true);
  Inner->SetSelected(true);
  Bottom->SetSelected(true);
  std::vector<TLayerItem*> Selected;
  TLayerEnumSelectedAction EnumSelected(Selected);
  Tree.Layers.Enumerate(EnumSelected);
  EXPECT_EQ(MainActionsCaptions(Selected), (TStrings{"group", "bottom"}));
}

TEST_F(ActionTest, SavingTheSelectedItems) {
  // Selected in reverse of tree order, yet top is written first. Deep is written without being
  // selected, as the content of sub, and the unselected outer group leaves no section.
  Sub->SetSelected(true);
  Top->SetSelected(true);
  TParWriter Writer;
  TLayerSaveSelectedAction Save(Writer);
  Tree.Layers.Enumerate(Save);
  Writer.Finish();
  EXPECT_EQ(Writer.GetText(),
            "layer:\r\n  caption=\"top\" opacity=100\r\n"
            "group:\r\n  caption=\"sub\" opacity=100 mergemode=passthrough items=1\r\n"
            "layer:\r\n  caption=\"deep\" opacity=100\r\n");
}

TEST_F(ActionTest, CopyingDataBetweenTreesOfOneShape) {
  // A second tree of the same shape receives the data; the fixture's own tree is the source. The
  // changed captions tell the two apart in the log and show that items are paired by position, not
  // by name.
  TSampleTree Target;
  for (TTestLayer* L : {Target.Top, Target.Inner, Target.Deep, Target.Bottom}) L->SetCaption("T" + L->GetCaption());

  TLayerCopyDataAction Whole(Tree.Layers);
  Target.Tree.Layers.Enumerate(Whole);
  EXPECT_EQ(Target.LayerLogs(), (TStrings{"copy Ttop from top", "copy Tinner from inner", "copy Tdeep from deep",
                                          "copy Tbottom from bottom"}));

  // The source may also be a single group, walked in step with the matching group of the target.
  TLayerCopyDataAction OneGroup(*Sub);
  Target.Sub->Accept(OneGroup);
  EXPECT_EQ(Target.LayerLogs(), (TStrings{"copy Tdeep from deep"}));
}
