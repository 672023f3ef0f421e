/*
 * Exercises the layer list, image sizes, history and comments of the Fractal tool window through
 * plain functions, with real documents and bitmaps in place of a screen. The layer tests share one
 * pattern: build a tree, take its rows with BuildLayerRows, pass those rows to a move or query,
 * then compare the flat list of captions. Rows are a snapshot, so they are built again after a
 * move before the next one uses them. The drawing tests paint into a bitmap under fixed system
 * colours and read single pixels back.
 */
#include "ui/ToolFractal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCtrls.h"
#include "fractal/FracLayer.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "fractal/FracMain.h"
#include "fractal/FracHistory.h"
#include "general/GenSetup.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

// The Fractal tool window's layer list without a display: the rows of a
// tree, moves by drop position and by row, the buttons' states, the group
// strip and the captions the commands use, all on a real document.

namespace {

// Holds one document per test, along with helpers that find items by caption and describe the tree
// as text. The document is made in SetUp, after the members have been constructed, so the
// temporary settings folder and the fake engines are already in place when it is created.
class ToolFractalLayersTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fractal = MakeFractal<TRecordingFractal>();
    Fractal->ChangeImageSize(8, 6);
  }

  // Layers named by Captions, top first, above "Background"; the top one
  // active.
  void Build(const std::vector<std::string>& Captions) {
    // The captions are added last to first because a new layer lands above the ones before it.
    // Build({"A", "B"}) adds B, then A, and the list reads A, B, Background.
    for (auto It = Captions.rbegin(); It != Captions.rend(); ++It) Fractal->NewLayer(*It);
  }

  // Searches the flat list, so items inside collapsed groups are found too; with equal captions
  // the first one wins. A missing caption records a failure without ending the test, and callers
  // use the result at once, so they must pass a caption that exists.
  TLayerItem* Find(const std::string& Caption) {
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.GetItem(I)->GetCaption() == Caption) return Items.GetItem(I);
    ADD_FAILURE() << "no item " << Caption;
    return nullptr;
  }

  TLayer* AddToGroup(TLayerGroup* Group, const std::string& Caption) {
    std::unique_ptr<TLayer> Layer = Fractal->NewLayerItem();
    // The raw pointer is taken before the move, since Layer is empty once the group's list has
    // taken it over. The later EndUpdate and the caller both depend on this pointer.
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

  // Returns -2 for a caption without a row, because -1 already has a meaning: MoveLayerItemToRow
  // takes it as the place after the last top-level item, and ParentRow uses it for a top-level
  // row. A misspelt target therefore cannot pass for either.
  int32_t RowOf(const TLayerRows& Rows, const std::string& Caption) {
    for (size_t I = 0; I < Rows.size(); ++I)
      if (Rows[I].Item->GetCaption() == Caption) return static_cast<int32_t>(I);
    return -2;
  }

  // Moves Caption to (Target's row, Part) of the current rows.
  bool Move(const std::string& Caption, const std::string& Target, TEditListPart Part) {
    // The rows are built anew for each call, so several moves in one test see the tree as the
    // previous move left it.
    const TLayerRows Rows = BuildLayerRows(Fractal->GetLayers());
    return MoveLayerItemToRow(*Fractal, Rows, Find(Caption), RowOf(Rows, Target), Part, true);
  }

  // The flat list's captions, groups marked "[".
  std::string Tree() {
    // Reads the flat list and not the rows, so a collapsed group's items are listed as well. The
    // text does not show where a group ends: in "G[ X A Background" only the owner list tells
    // whether A is inside G.
    std::string Result;
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I) {
      if (!Result.empty()) Result += ' ';
      Result += Items.GetItem(I)->GetCaption();
      if (dynamic_cast<TLayerGroup*>(Items.GetItem(I)) != nullptr) Result += '[';
    }
    return Result;
  }

  // Members are destroyed in reverse order, so the document goes before the engines and the
  // settings folder it was made with.
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  std::unique_ptr<TRecordingFractal> Fractal;
};

TEST_F(ToolFractalLayersTest, RowsFollowExpandedGroupsWithTheirIndent) {
  Build({"A", "B"});
  // Index 1 is B, and the new group goes above the active item, which puts G between A and B.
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
  // Deep lies two groups down, in S within G, and its indent of 24 is 12 for each of those levels.
  EXPECT_EQ(Rows[RowOf(Rows, "Deep")].Indent, 24);
  EXPECT_EQ(Rows[RowOf(Rows, "Deep")].ParentRow, RowOf(Rows, "S"));
  EXPECT_EQ(Rows[RowOf(Rows, "S")].ParentRow, RowOf(Rows, "G"));
  EXPECT_EQ(Rows[RowOf(Rows, "B")].ParentRow, -1);

  Fractal->BeginUpdate();
  Outer->SetExpanded(false);
  Fractal->EndUpdate();
  // The four rows are A, G, B and Background. S is still expanded itself, but the collapsed group
  // around it hides Deep along with S.
  EXPECT_EQ(BuildLayerRows(Fractal->GetLayers()).size(), 4u) << "a collapsed group's items have no rows";
}

// Drops items on different parts of a row and compares the whole tree, also where the move is
// refused. A layer takes its masks along: A dropped on G arrives as A MA after X. A mask can
// change its layer, as MB does when dropped on A, but cannot go above the topmost layer. Drops
// that would change nothing return false, such as A above B, and so does C between B and its mask.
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
    // A fresh document per case keeps the starting order the same, since a successful move changes
    // the tree.
    Fractal = MakeFractal<TRecordingFractal>();
    Build({"A", "MA", "B", "MB", "C"});
    MakeMask("MA");
    MakeMask("MB");
    // Build leaves A active, and a new group goes above the active item. With C active first, G
    // comes out between MB and C as the table expects.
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
  Fractal->BeginUpdate();
  Group->SetExpanded(false);
  Fractal->EndUpdate();
  EXPECT_TRUE(Move("A", "G", lpCenterBottom));
  EXPECT_EQ(Tree(), "G[ X A Background");
  // The owner list settles what the text of the tree leaves open, namely that A is inside the
  // group and not just below it.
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
  // Both targets are refused: S lies inside the group being moved, and G is the group itself.
  // Accepting either would make the group its own ancestor. Row -1 names no item and stands for
  // the end of the top level, so that move is possible.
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
  // MA is selected and is also the mask of the selected A, yet it must arrive once and directly
  // after A. The three items keep the order they had in the list, which gives C A MA B Background.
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
  // The move above put X in front of G, so the earlier rows no longer match the tree and have to
  // be rebuilt before Background is looked up.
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
  // With X active, collapsing would leave the active item without a row, so the group becomes
  // active in its place. The second half expands the group again, activates A outside it and
  // collapses once more, and A stays active.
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
  // Flag 0 is visibility. A is the only visible item here, so the call shows all three again, and
  // that result is the starting point for the second call, which leaves B alone visible.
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
  // The second argument picks the row and the third the button: 0 is visible, 1 editable and 2
  // transparent. X is visible itself but sits in a hidden group, so its eye is checked yet
  // inactive, while the hidden group's own eye is unchecked.
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "X"), 0), lbsCheckedInactive);
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "G"), 0), lbsUnchecked);
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "X"), 1), lbsChecked);
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "A"), 1), lbsUnchecked);
  EXPECT_EQ(LayerRowButtonState(Rows, RowOf(Rows, "G"), 2), lbsChecked) << "a group is always transparent";
}

TEST_F(ToolFractalLayersTest, UniqueCaptionsCountOnFromTheLargestNumber) {
  Build({"Layer 1", "layer 7", "Layer 7b", "Group X"});
  // The next number is one above the largest, here 7, and the free numbers 2 to 6 are not filled.
  // "Group X" carries no number, so groups start at 1, just as masks do with none present.
  EXPECT_EQ(LayerUniqueCaption(*Fractal, "Layer "), "Layer 8");
  EXPECT_EQ(LayerUniqueCaption(*Fractal, "Group "), "Group 1");
  EXPECT_EQ(LayerUniqueCaption(*Fractal, "Mask "), "Mask 1");
}

TEST(ToolFractalMergeModes, StepsWrapWithinTheModesOfTheItem) {
  struct TCase {
    int32_t Mode, Step;
    bool Group;
    int32_t Expected;
  };
  // Groups run through modes 0 to 19 and layers through 1 to 19, as mode 0 exists for groups only.
  // One step up from 19 therefore gives 0 for a group and 1 for a layer, and one step down from 1
  // gives 0 or 19.
  const TCase Cases[] = {{19, 1, false, 1}, {19, 1, true, 0}, {1, -1, false, 19},
                         {0, -1, true, 19}, {5, 1, false, 6}, {1, -1, true, 0}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(StepMergeMode(Case.Mode, Case.Step, Case.Group), Case.Expected)
        << Case.Mode << " " << Case.Step << " " << Case.Group;
}

// --- drawing of a row

TColor ToolFractalColours(TColor Color) {
  // Fixed colours make the expected pixels independent of the system's theme. The three values are
  // greys, so the order of the colour bytes does not matter for them.
  if (Color == clBtnShadow) return 0x808080;
  if (Color == clBtnFace) return 0xF0F0F0;
  return 0xFFFFFF;
}

// Draws each image as a 16 x 16 square of the grey (Index, Index, Index).
class TSquareImages : public TImageList {
public:
  TSquareImages() : TImageList(nullptr) {}
  void Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, bool) override {
    // The multiplication copies the index into all three channels, so 99 becomes 0x636363 and a
    // pixel tells which image was drawn there.
    Canvas.FillRect(Rect(X, Y, X + 16, Y + 16), uint32_t(Index) * 0x010101);
  }
};

class ToolFractalDrawing : public testing::Test {
protected:
  // The colour source is a global setting, so the former one is kept and put back by the
  // destructor. Otherwise later tests would draw with these colours.
  ToolFractalDrawing() { FFormer = SetSystemColorSource(&ToolFractalColours); }
  ~ToolFractalDrawing() override { SetSystemColorSource(FFormer); }

  // A white bitmap of W x H.
  TCanvas& Start(int32_t Width, int32_t Height) {
    Picture.SetSize(Width, Height);
    Picture.GetCanvas().FillRect(Rect(0, 0, Width, Height), 0xFFFFFF);
    return Picture.GetCanvas();
  }
  // Pixel (X, Y) as 0xRRGGBB.
  uint32_t Pixel(int32_t X, int32_t Y) {
    const uint32_t P = Picture.GetScanLine(Y)[X];
    // The bitmap keeps red in the lowest byte, so the outer two bytes change places and the top
    // byte is dropped: 0xC06030 reads as 0x3060C0.
    return ((P & 0xFF) << 16) | (P & 0xFF00) | ((P >> 16) & 0xFF);
  }
  TBitmap Picture;

private:
  TSystemColorSource FFormer = nullptr;
};

TEST_F(ToolFractalDrawing, AGroupRowShowsItsExpandAndGroupImagesByItsIndent) {
  TCanvas& Canvas = Start(120, 24);
  TSquareImages Images;
  TLayerRow Row;
  Row.Indent = 12;
  Canvas.GetBrush().SetColor(0xFFFFFF);
  DrawLayerGroupMargin(Canvas, Rect(0, 0, 120, 24), Row, false, false, &Images);
  // Top = middle - 9 = 3.
  EXPECT_EQ(Pixel(12 + 2, 3), 99u * 0x010101) << "collapsed";
  EXPECT_EQ(Pixel(12 + 24, 3), 98u * 0x010101);
  // The group image starts at x 36 and y 3 and is 16 wide, so (51, 18) is its last pixel and x 52
  // is already background.
  EXPECT_EQ(Pixel(12 + 24 + 15, 18), 98u * 0x010101);
  EXPECT_EQ(Pixel(12 + 24 + 16, 3), 0xFFFFFFu);
  EXPECT_EQ(Pixel(12 + 1, 3), 0xFFFFFFu);
  DrawLayerGroupMargin(Canvas, Rect(0, 0, 120, 24), Row, true, false, &Images);
  EXPECT_EQ(Pixel(12 + 2, 3), 100u * 0x010101) << "expanded";
}

TEST_F(ToolFractalDrawing, AMaskRowsConnectorIsDottedAtXEight) {
  Start(40, 23);
  DrawLayerMaskConnector(Picture.GetCanvas(), Rect(0, 0, 40, 23), true);
  // Middle 11: for the last mask the line runs to one below it, the end
  // itself left out as a line's end is.
  for (int32_t Y = 0; Y <= 11; ++Y) EXPECT_EQ(Pixel(8, Y), (8 + Y) % 2 == 0 ? 0x808080u : 0xF0F0F0u) << Y;
  EXPECT_EQ(Pixel(8, 12), 0xFFFFFFu);
  // The dots alternate between shadow and button face along the horizontal part too, so it is
  // enough that no pixel from 9 to 17 is left white.
  for (int32_t X = 9; X <= 17; ++X) EXPECT_NE(Pixel(X, 11), 0xFFFFFFu) << X;
  EXPECT_EQ(Pixel(18, 11), 0xFFFFFFu);
  EXPECT_EQ(Pixel(7, 5), 0xFFFFFFu);

  Start(40, 23);
  DrawLayerMaskConnector(Picture.GetCanvas(), Rect(0, 0, 40, 23), false);
  EXPECT_NE(Pixel(8, 22), 0xFFFFFFu) << "a mask with more below runs through";
}

TEST_F(ToolFractalDrawing, TheOpacityBarFadesFromStripesIntoBlack) {
  Start(100, 20);
  DrawOpacityInterior(Picture.GetCanvas(), Rect(0, 0, 100, 20), true, 50, false);
  EXPECT_EQ(Pixel(0, 10), 0xC0C0C0u);
  EXPECT_GT(Pixel(8, 10) & 0xFF, 0xC0u) << "the second stripe is white, barely darkened";
  for (uint32_t Channel : {Pixel(99, 10) & 0xFF, (Pixel(99, 10) >> 8) & 0xFF, Pixel(99, 10) >> 16})
    EXPECT_LT(Channel, 8u) << "dark at the right end";
  EXPECT_LT(Pixel(60, 10) & 0xFF, Pixel(20, 10) & 0xFF);

  Start(100, 20);
  DrawOpacityInterior(Picture.GetCanvas(), Rect(0, 0, 100, 20), false, 50, false);
  EXPECT_EQ(Pixel(99, 10), 0xF0F0F0u) << "a disabled bar is button face";
}

// --- the Image page's conversions

TEST(ToolFractalImage, TheOtherSideKeepsTheAspect) {
  // The result is the second side times the new first side, divided by the old first side: 480 x
  // 800 / 640 = 600. For 4000 x 3 at width 1 that would round to 0, so it is raised to 1.
  EXPECT_EQ(AspectSide(640, 480, 800), 600) << "640 x 480, width 800";
  EXPECT_EQ(AspectSide(3, 4000, 1), 1333) << "4000 x 3, height 1";
  EXPECT_EQ(AspectSide(4000, 3, 1), 1) << "never below one pixel";
  EXPECT_EQ(AspectSide(8000, 8000, 8000), 8000) << "no overflow of the product";
}

TEST(ToolFractalImage, TypedSizesConvertByUnit) {
  int32_t Pixels = 0;
  // Unit 0 is pixels, 1 inches and 2 centimetres. 2.54 cm is one inch, which is 300 pixels at 300
  // ppi, and 1.5 inches are 450.
  ASSERT_TRUE(ImageSizeToPixels("2.54", 2, 300, Pixels));
  EXPECT_EQ(Pixels, 300) << "cm at 300 ppi";
  ASSERT_TRUE(ImageSizeToPixels("1.5", 1, 300, Pixels));
  EXPECT_EQ(Pixels, 450) << "inch";
  ASSERT_TRUE(ImageSizeToPixels(" 640 ", 0, 300, Pixels));
  EXPECT_EQ(Pixels, 640);
  EXPECT_FALSE(ImageSizeToPixels("2.5", 0, 300, Pixels)) << "pixels take integers only";
  EXPECT_EQ(ImageSizeText(300, 2, 300), "2.54");
  EXPECT_EQ(ImageSizeText(450, 1, 300), "1.5");
  EXPECT_EQ(ImageSizeText(640, 0, 300), "640");
}

TEST(ToolFractalImage, SizesAndResolutionsOutsideTheLimitsAreRefused) {
  struct Case {
    const char* Text;
    int32_t Unit;
    bool Valid;
  };
  // The limit holds for the converted size: 26.66 inches at 300 ppi are 7998 pixels, just within
  // 8000. Numbers too large for the conversion, "nan" and empty text are refused as well.
  for (const Case& C : {Case{"8000", 0, true}, Case{"1", 0, true}, Case{"0", 0, false}, Case{"-5", 0, false},
                        Case{"8001", 0, false}, Case{"abc", 0, false}, Case{"1e400", 0, false},
                        Case{"1e400", 1, false}, Case{"1e9", 2, false}, Case{"", 0, false},
                        Case{"26.66", 1, true}, Case{"nan", 1, false}})
    EXPECT_EQ(ImageSizeValid(C.Text, C.Unit, 300, 8000), C.Valid) << C.Text << " unit " << C.Unit;
  // The unit numbers differ from those of the sizes: here 0 is per inch and 1 per centimetre. 3937
  // per cm is 9999.98 ppi and passes the limit of 10000, 3938 is 10002.52 and does not, and 0.3 is
  // 0.762, below 1.
  for (const Case& C : {Case{"10000", 0, true}, Case{"1", 0, true}, Case{"0.5", 0, false}, Case{"10001", 0, false},
                        Case{"x", 0, false}, Case{"3937", 1, true}, Case{"3938", 1, false}, Case{"0.3", 1, false}})
    EXPECT_EQ(ResolutionValid(C.Text, C.Unit), C.Valid) << C.Text << " unit " << C.Unit;
}

TEST(ToolFractalImage, AResolutionTypedPerCmReadsBackTheSame) {
  auto Fractal = MakeFractal<TRecordingFractal>();
  double Ppi = 0;
  ASSERT_TRUE(ResolutionToPpi("118.11", 1, Ppi));
  // 118.11 x 2.54 is 299.9994 and not 300, hence the tolerance in the next check. Divided by 2.54
  // again, it has to show the text that was typed.
  Fractal->GetResolution()->SetValue(Ppi);
  EXPECT_NEAR(Fractal->GetResolution()->GetValue(), 300, 0.01);
  EXPECT_EQ(FloatToShortStr(Fractal->GetResolution()->GetValue() / 2.54L), "118.11");
}

TEST(ToolFractalImage, TheMemoryEstimateHasTwoDecimals) {
  // Both results fit 5 bytes a pixel plus 2 for each unit of the third argument, with a megabyte
  // of 1000000 bytes: 48000000 x 105 is 5040000000, and 307200 x 7 is 2150400. The first product
  // exceeds 32 bits.
  EXPECT_EQ(ImageMemoryText(8000, 6000, 50), "5040.00 MB");
  EXPECT_EQ(ImageMemoryText(640, 480, 1), "2.15 MB");
}

// --- the History page

TEST(ToolFractalHistory, TheMenuFollowsThePosition) {
  THistoryList History(250, false);
  History.Add("Start", "");
  THistoryMenuState State = GetHistoryMenuState(History);
  EXPECT_FALSE(State.Clear) << "one step";
  EXPECT_FALSE(State.Undo || State.Redo);
  History.Add("Image Size", "");
  History.Add("Anti-aliasing", "");
  History.SetCurrentIndex(0);
  State = GetHistoryMenuState(History);
  EXPECT_FALSE(State.Undo) << "at position 0";
  EXPECT_TRUE(State.Redo && State.Clear);
  // A click on a redo step makes it current and keeps the later steps.
  History.SetCurrentIndex(1);
  EXPECT_EQ(History.GetCount(), 3);
  State = GetHistoryMenuState(History);
  EXPECT_TRUE(State.Undo && State.Redo);
}

TEST(ToolFractalHistory, RowsFitTheThumbnailColumn) {
  // The height is the column width plus 5, but at least 23: 18 still gives 23, 19 gives 24 and 40
  // gives 45.
  EXPECT_EQ(HistoryItemHeight(0), 23);
  EXPECT_EQ(HistoryItemHeight(18), 23);
  EXPECT_EQ(HistoryItemHeight(19), 24);
  EXPECT_EQ(HistoryItemHeight(40), 45);
  // Column 40, image 20 x 10 in a row from y 30 to 75: x 13 + 10, y (105 - 10) div 2 - 1.
  EXPECT_EQ(HistoryThumbRect(Rect(0, 30, 200, 75), 40, 20, 10), Rect(23, 46, 45, 58));
  EXPECT_EQ(HistoryThumbRect(Rect(0, 0, 200, 45), 40, 40, 40), Rect(13, 1, 55, 43));
}

// --- the Comments page

TEST(ToolFractalComments, CreditsReadInEnglishAndResetOnlyOnOk) {
  auto Fractal = MakeFractal<TRecordingFractal>();
  Fractal->SetAuthor("Ann");
  ASSERT_GE(Fractal->GetCreditCount(), 1);
  Fractal->GetCredit(0)->SetDate(EncodeDate(2024, 1, 5));
  const auto Before = CreditLines(*Fractal);
  ASSERT_EQ(Before.size(), 1u);
  EXPECT_EQ(Before[0].second, "January 5, 2024");
  std::string Asked;
  std::vector<std::string> Captions;
  const auto Answer = [&](int32_t Result) {
    return [&, Result](const std::string& Msg, const std::vector<std::string>& C) {
      Asked = Msg;
      Captions = C;
      return Result;
    };
  };
  EXPECT_FALSE(ConfirmResetCredits(*Fractal, Answer(mrCancel)));
  EXPECT_EQ(CreditLines(*Fractal), Before) << "Cancel keeps the credits";
  EXPECT_EQ(Asked.substr(0, 42), "You are about to clear the credits list.\r\r");
  EXPECT_EQ(Captions, std::vector<std::string>{"Clear Credits"});
  EXPECT_TRUE(ConfirmResetCredits(*Fractal, Answer(mrOk)));
  EXPECT_NE(CreditLines(*Fractal), Before);
}

TEST(ToolFractalComments, TheCopyrightLineReplacesTheSelection) {
  const std::string Line = TFractalConfiguration::FormatCopyright("Copyright", "Ann");
  uint16_t Year = 0, Month = 0, Day = 0;
  DecodeDate(Now(), Year, Month, Day);
  EXPECT_EQ(Line, "Copyright \xC2\xA9 " + std::to_string(Year) + " by Ann.");
  // The selection is given as start and length: 5 and 2 cover the "XX". A start or length beyond
  // the text is cut to its end, so 5 and 9 on "ab" just append.
  EXPECT_EQ(ReplaceSelection("Made XX here", 5, 2, Line), "Made " + Line + " here");
  EXPECT_EQ(ReplaceSelection("ab", 2, 0, "c"), "abc") << "caret at the end";
  EXPECT_EQ(ReplaceSelection("ab", 5, 9, "c"), "abc") << "a stale selection stays inside";
}

TEST(ToolFractalComments, TheCreditsPaneStaysBetweenItsLimits) {
  EXPECT_EQ(ClampCreditsHeight(10, 400), 55);
  EXPECT_EQ(ClampCreditsHeight(200, 400), 200);
  // 350 of 400 comes back as 310, which leaves 90 for the rest of the page; at the other end the
  // pane keeps at least 55.
  EXPECT_EQ(ClampCreditsHeight(350, 400), 310);
}

// --- a history row's drawing

TColor HistoryRowColours(TColor Color) {
  if (Color == clHighlight) return 0xC06030;  // 0x3060C0 as a pixel
  if (Color == clHighlightText) return 0xFFFFFF;
  if (Color == clBtnFace) return 0xF0F0F0;
  if (Color == clWindowText) return 0x000000;
  return 0xFFFFFF;
}

class ToolFractalHistoryDrawing : public testing::Test {
protected:
  ToolFractalHistoryDrawing() { FFormer = SetSystemColorSource(&HistoryRowColours); }
  ~ToolFractalHistoryDrawing() override { SetSystemColorSource(FFormer); }
  uint32_t Pixel(int32_t X, int32_t Y) {
    const uint32_t P = Picture.GetScanLine(Y)[X];
    return ((P & 0xFF) << 16) | (P & 0xFF00) | ((P >> 16) & 0xFF);
  }
  TBitmap Picture;

private:
  TSystemColorSource FFormer = nullptr;
};

TEST_F(ToolFractalHistoryDrawing, ThreeStepsTheSecondCurrent) {
  Picture.SetSize(200, 3 * 30);
  // The grey fill is none of the colours expected below, so a spot that the row drawing leaves out
  // shows up as a failure.
  Picture.GetCanvas().FillRect(Rect(0, 0, 200, 90), 0x808080);
  const THistoryStepKind Kinds[] = {hsEarlier, hsCurrent, hsRedo};
  for (int32_t I = 0; I < 3; ++I) {
    THistoryRowLook Look;
    Look.Caption = "Step";
    Look.Kind = Kinds[I];
    Look.ColumnWidth = 20;
    Look.ThumbWidth = 20;
    Look.ThumbHeight = 20;
    DrawHistoryRow(Picture.GetCanvas(), Rect(0, I * 30, 200, I * 30 + 30), Look,
                   [](TCanvas& Canvas, int32_t X, int32_t Y) { Canvas.FillRect(Rect(X, Y, X + 20, Y + 20), 0x00FF00); });
  }
  // Text area right end, clear of the caption.
  EXPECT_EQ(Pixel(190, 5), 0xFFFFFFu) << "an earlier step on the window colour";
  EXPECT_EQ(Pixel(190, 35), 0x3060C0u) << "the current step highlighted";
  EXPECT_EQ(Pixel(190, 65), 0xF0F0F0u) << "a redo step on button face";
  // The frame: x 13 .. 34, y (2 * top + 30 - 20) div 2 - 1 = top + 4 .. top + 25.
  for (int32_t Top : {0, 30, 60}) {
    EXPECT_EQ(Pixel(13, Top + 10), 0x000000u) << Top;
    EXPECT_EQ(Pixel(34, Top + 10), 0x000000u) << Top;
    EXPECT_EQ(Pixel(20, Top + 4), 0x000000u) << Top;
    EXPECT_EQ(Pixel(20, Top + 25), 0x000000u) << Top;
    EXPECT_EQ(Pixel(20, Top + 10), 0x00FF00u) << "the image inside " << Top;
  }
  // The slider thumb at the current row's left edge, nowhere else.
  EXPECT_EQ(Pixel(3, 45), 0xF0F0F0u);
  EXPECT_EQ(Pixel(3, 45 - 10), 0x3060C0u) << "the thumb's height is its own";
  for (int32_t X = 0; X < 10; ++X) EXPECT_EQ(Pixel(X, 65), 0xF0F0F0u) << X;
  // Dotted bottom lines below the other steps.
  EXPECT_EQ(Pixel(100, 29), 0x000000u);
  EXPECT_EQ(Pixel(101, 29), 0xFFFFFFu);
  EXPECT_EQ(Pixel(100, 59), 0x3060C0u) << "none under the current step without focus";
}

}  // namespace
