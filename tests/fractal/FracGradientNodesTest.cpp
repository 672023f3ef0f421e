/*
 * Exercises the two node lists of a gradient, colours and opacities, on a ring of 400 positions,
 * together with the colour table computed from them. Tests fill the lists, edit them through a
 * list, a node or a node's position value, and read back the wrapped order, the raw values, the
 * table or the undo log that a TGradientListener collects. A position edit re-sorts the list at
 * once, so an index taken before it may name another node afterwards, while a node pointer stays
 * with its node. Once the gradient is linked, edits on one list also show on its partner. The
 * animation tests create controller and container before the gradient, so that both outlive it.
 */
#include "fractal/FracGradientNodes.h"

#include <gtest/gtest.h>

#include <random>

#include "GradientTestSupport.h"
#include "animation/AnimController.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// Positions (values, not wrapped) of a list in position order.
std::vector<int32_t> Positions(TGradientItems& Items) {
  // Raw values keep whole turns and negative numbers, which GetPosition folds away: after a
  // rotation of 400 the default nodes give 400, 500, 600, 700 here, but still 0, 100, 200, 300 in
  // Wrapped.
  std::vector<int32_t> Result;
  for (int32_t I = 0; I < Items.GetCount(); ++I)
    Result.push_back(Items.GetNode(I)->GetPositionValue()->GetValue());
  return Result;
}

// Takes the same walk with each position reduced to 0..399. The lists sort by this reduced value,
// so the result is ascending whenever a list is in order.
std::vector<int32_t> Wrapped(TGradientItems& Items) {
  std::vector<int32_t> Result;
  for (int32_t I = 0; I < Items.GetCount(); ++I) Result.push_back(Items.GetNode(I)->GetPosition());
  return Result;
}

TEST(GradientNodesTest, WrapGradientPosition) {
  // The result is never negative, unlike that of the C++ % operator: -401 % 400 is -1, and one
  // more turn gives 399. The two large values catch an overflow near the ends of int32_t:
  // 2147483647 is 5368709 turns and 47, and its negative gives -47 + 400 = 353.
  const struct {
    int32_t Value, Wrapped;
  } Cases[] = {{0, 0}, {399, 399}, {400, 0}, {-1, 399}, {-400, 0}, {-401, 399}, {2147483647, 47},
               {-2147483647, 353}};
  for (const auto& C : Cases) EXPECT_EQ(WrapGradientPosition(C.Value), C.Wrapped) << C.Value;
}

TEST(GradientNodesTest, DefaultsOfANewGradient) {
  TGradient G(nullptr);
  TGradientColorItems* Colors = G.GetColorItems();
  // ASSERT stops here on a wrong count, because the loop below would otherwise ask for nodes that
  // do not exist.
  ASSERT_EQ(Colors->GetCount(), 4);
  const uint32_t Expected[4] = {0x850000, 0xF5FFFF, 0x00B5FF, 0x00009C};
  for (int32_t I = 0; I < 4; ++I) {
    EXPECT_EQ(Colors->GetNode(I)->GetPosition(), 100 * I);
    EXPECT_EQ(Colors->GetNode(I)->GetColor(), 0xFF000000u | Expected[I]);
    EXPECT_EQ(Colors->GetNode(I)->GetSelected(), I == 0);
  }
  EXPECT_TRUE(Colors->GetSmooth());
  EXPECT_TRUE(Colors->GetActive());
  TGradientOpacityItems* Opacities = G.GetOpacityItems();
  ASSERT_EQ(Opacities->GetCount(), 1);
  EXPECT_EQ(Opacities->GetNode(0)->GetPosition(), 0);
  EXPECT_EQ(Opacities->GetNode(0)->GetOpacity(), 255);
  EXPECT_TRUE(Opacities->GetNode(0)->GetSelected());
  EXPECT_FALSE(Opacities->GetSmooth());
  EXPECT_FALSE(Opacities->GetActive());
  EXPECT_FALSE(G.GetModified());
  EXPECT_FALSE(G.GetLinked());
  // The table is computed: the entry at a node is its colour, fully opaque.
  EXPECT_EQ(G.GetColorTable()[200 * 128], 0xFF00B5FFu);
}

TEST(GradientNodesTest, InsertNodeGoesAfterEqualPositionsAndWraps) {
  TGradient G(nullptr);
  SetColorNodes(G, {{100, 1}, {100, 2}, {300, 3}}, false);
  TGradientColorItems* Items = G.GetColorItems();
  // The first insertion goes behind both nodes at 100, hence index 2. Then -1 wraps to 399 and
  // lands behind 300 at index 4, and 400 wraps to 0 and lands in front. That last one shifts the
  // two original nodes to indices 1 and 2, where their colours show that their order has survived.
  EXPECT_EQ(Items->InsertNode(100), 2);
  EXPECT_EQ(Items->InsertNode(-1), 4);  // 399
  EXPECT_EQ(Items->InsertNode(400), 0);
  EXPECT_EQ(Wrapped(*Items), (std::vector<int32_t>{0, 100, 100, 100, 300, 399}));
  EXPECT_EQ(Items->GetNode(1)->GetColor() & 0xFFFFFF, 1u);
  EXPECT_EQ(Items->GetNode(2)->GetColor() & 0xFFFFFF, 2u);
  // Owned order: by insertion place over the owning list.
  for (int32_t I = 0; I < Items->GetCount(); ++I) EXPECT_EQ(Items->GetOwnedNode(I)->GetOwnedIndex(), I);
}

TEST(GradientNodesTest, CreateNodeReadsTheTable) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0x000000}, {200, 0xFFFFFF}}, false);
  SetOpacityNodes(G, {{0, 0}, {200, 200}}, false);
  // The table holds 128 entries for each position, so 50 * 128 is the entry exactly at position
  // 50. It is read before the insertions, so the expected value does not depend on them.
  const uint32_t Entry = G.GetColorTable()[50 * 128];
  TGradientColorItems* Colors = G.GetColorItems();
  const int32_t I = Colors->InsertNode(450);  // wraps to 50
  // The entry carries opacity 50 in its top byte, but a colour node is always opaque. The new node
  // therefore takes the lower 24 bits and gets 0xFF on top; the opacity goes to the other list's
  // node.
  EXPECT_EQ(Colors->GetNode(I)->GetColor(), (Entry & 0xFFFFFF) | 0xFF000000u);
  TGradientOpacityItems* Opacities = G.GetOpacityItems();
  const int32_t J = Opacities->InsertNode(50);
  // Without smoothing, the opacity climbs from 0 to 200 over 200 positions, one step for each
  // position, so position 50 gives 50.
  EXPECT_EQ(Opacities->GetNode(J)->GetOpacity(), 50);
  EXPECT_EQ(static_cast<int32_t>(Entry >> 24), 50);
}

TEST(GradientNodesTest, PositionEditsResortWithoutReorderingEqualPositions) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 1}, {100, 2}, {200, 3}, {300, 4}}, false);
  TGradientColorItems* Items = G.GetColorItems();
  // These pointers stay with their nodes while the edits below change the order, so a node can be
  // asked for its own index.
  TGradientColorNode* Moved = Items->GetNode(3);
  TGradientNode* Owned3 = Items->GetOwnedNode(3);
  // Onto the position of node 1: stays after it (equal positions never
  // reorder); node 2 was passed.
  Moved->GetPositionValue()->SetValue(100);
  // Coming down from 300, the node passes the one at 200 and stops behind the one already at 100,
  // which makes index 2. A move to 99 passes that one too and gives index 1.
  EXPECT_EQ(Moved->GetIndex(), 2);
  EXPECT_EQ(Wrapped(*Items), (std::vector<int32_t>{0, 100, 100, 200}));
  // Past it: reorders.
  Moved->GetPositionValue()->SetValue(99);
  EXPECT_EQ(Moved->GetIndex(), 1);
  // Upwards past the end.
  Moved->GetPositionValue()->SetValue(350);
  EXPECT_EQ(Moved->GetIndex(), 3);
  // The owning order never changes by re-sorting.
  EXPECT_EQ(Items->GetOwnedNode(3), Owned3);
}

TEST(GradientNodesTest, NodeEditsReportAnAdjustment) {
  TGradient G(nullptr);
  TGradientListener L(G);
  TGradientColorItems* Items = G.GetColorItems();
  // Forgets the previous action, so the first adjustment opens an undo step and the following ones
  // amend it.
  G.ResetLastAction();
  Items->GetNode(1)->SetColor(0x123456);
  Items->GetNode(1)->GetPositionValue()->SetValue(250);
  // The edit before moved its node from 100 to 250, past the one at 200, so index 1 now names a
  // different node. The step is amended all the same: merging goes by the kind of action, not by
  // the node.
  Items->GetNode(1)->SetChannel(gcRed, 9);
  EXPECT_EQ(L.History(), (std::vector<std::string>{"HistoryAdd:Adjust Gradient Point",
                                                   "HistoryUpdate:Adjust Gradient Point",
                                                   "HistoryUpdate:Adjust Gradient Point"}));
  EXPECT_EQ(G.GetLastAction(), gaAdjust);
}

TEST(GradientNodesTest, GuardedEditsRepeatOnThePartnerOnce) {
  TGradient G(nullptr);
  G.SetLinked(true);
  TGradientColorItems* Colors = G.GetColorItems();
  TGradientOpacityItems* Opacities = G.GetOpacityItems();
  ASSERT_EQ(Opacities->GetCount(), 4);
  // Each edit is made on one list and has to run once on the other. If the partner handed it back,
  // the counts would run away: 150 would be inserted again, or deleting one opacity node would
  // take more than one colour node.
  Colors->InsertNode(150);
  EXPECT_EQ(Opacities->GetCount(), 5);
  Opacities->DeleteNode(0);
  EXPECT_EQ(Colors->GetCount(), 4);
  EXPECT_EQ(Opacities->GetCount(), 4);
  EXPECT_EQ(Wrapped(*Opacities), Wrapped(*Colors));
  Colors->Clear();
  EXPECT_EQ(Opacities->GetCount(), 0);
}

TEST(GradientNodesTest, LinkAndUnlinkWithAnimatedPositions) {
  TAnimationController Controller;
  Controller.SetFrameCount(20);
  TAnimationContainer Document(&Controller);
  TGradient G(&Document);
  TGradientListener L(G);
  TGradientColorItems* Colors = G.GetColorItems();
  TGradientOpacityItems* Opacities = G.GetOpacityItems();
  // Node 0 is selected by default, so two nodes are selected now. The loop after linking can
  // thereby tell a selection copied from the colours from a default one.
  Colors->GetNode(2)->SetSelected(true);
  // Node 1 moves from 100 to 150 between frames 1 and 11.
  TGradientColorNode* AnimatedNode = Colors->GetNode(1);
  // GetOwnPosition gives the value that belongs to the node itself, whereas GetPositionValue may
  // give the partner's while linked. The keys are set through the animation interface of the same
  // object.
  IAnimatedObject* Position = dynamic_cast<IAnimatedObject*>(AnimatedNode->GetOwnPosition());
  Position->SetAsText("100@#0LL150@#1600");

  G.SetLinked(true);
  EXPECT_EQ(L.History().back(), "HistoryAdd:Link Color and Opacity");
  ASSERT_EQ(Opacities->GetCount(), 4);
  for (int32_t I = 0; I < 4; ++I) {
    EXPECT_EQ(Opacities->GetNode(I)->GetSelected(), Colors->GetNode(I)->GetSelected());
    // Linked nodes share one position object instead of holding equal copies, so a value edit or a
    // frame change moves both. The colour list is the source of these positions.
    EXPECT_EQ(Opacities->GetNode(I)->GetPositionValue(), Colors->GetNode(I)->GetPositionValue());
    EXPECT_EQ(Opacities->GetOwnedNode(I)->GetIndex(), Colors->GetOwnedNode(I)->GetIndex());
  }
  EXPECT_EQ(Opacities->GetPartner(), Colors);
  EXPECT_EQ(Colors->GetPartner(), Opacities);
  EXPECT_EQ(Opacities->GetPositionSource(), Colors);
  EXPECT_TRUE(Colors->GetActive());
  EXPECT_TRUE(Opacities->GetActive());
  // The opacity nodes read the opacity of the table: the old single node.
  EXPECT_EQ(Opacities->GetNode(3)->GetOpacity(), 255);

  // A position edit of a colour node moves the corresponding opacity node.
  TGradientOpacityNode* Follower = Opacities->GetNode(0);
  Colors->GetNode(0)->GetPositionValue()->SetValue(390);
  // Going from 0 to 390, the colour node passes the other three and ends at index 3, and its
  // partner has to arrive there without an edit of its own. The owned index matches the pair,
  // since re-sorting leaves it alone.
  EXPECT_EQ(Follower->GetIndex(), 3);
  EXPECT_EQ(Colors->GetNode(3)->GetOwnedIndex(), Follower->GetOwnedIndex());

  G.SetLinked(false);
  EXPECT_EQ(L.History().back(), "HistoryAdd:Unlink Color and Opacity");
  EXPECT_EQ(Opacities->GetPartner(), nullptr);
  EXPECT_EQ(Colors->GetPartner(), nullptr);
  EXPECT_EQ(Opacities->GetPositionSource(), nullptr);
  EXPECT_FALSE(Opacities->GetActive());
  EXPECT_TRUE(Colors->GetActive());
  // The positions stay, keys included, now as the opacity nodes' own.
  EXPECT_EQ(Wrapped(*Opacities), Wrapped(*Colors));
  for (int32_t K = 0; K < 4; ++K)
    EXPECT_EQ(dynamic_cast<IAnimatedObject*>(Opacities->GetOwnedNode(K)->GetOwnPosition())->GetAsText(),
              dynamic_cast<IAnimatedObject*>(Colors->GetOwnedNode(K)->GetOwnPosition())->GetAsText());
  // The values are equal but the objects must differ again; with a shared one, a later edit of a
  // colour node would still move an opacity node.
  EXPECT_NE(Opacities->GetNode(0)->GetPositionValue(), Colors->GetNode(0)->GetPositionValue());
  // And they animate on their own.
  Controller.SetCurrentFrame(11);
  EXPECT_EQ(Wrapped(*Opacities), Wrapped(*Colors));
  // Checked against a fixed number as well, because the two lists would also be equal if neither
  // had followed the frame.
  EXPECT_EQ(AnimatedNode->GetPosition(), 150);
}

TEST(GradientNodesTest, RotationKeepsWrappedPositionsOnWholeTurns) {
  TGradient G(nullptr);
  TGradientColorItems* Items = G.GetColorItems();
  const std::vector<int32_t> Before = Wrapped(*Items);
  // Rotation is added into the position values and not applied on reading: 400 turns the values
  // 0..300 into 400..700, and wrapping hides the whole turn.
  Items->GetOwnRotation()->SetValue(400);
  EXPECT_EQ(Wrapped(*Items), Before);
  EXPECT_EQ(Positions(*Items), (std::vector<int32_t>{400, 500, 600, 700}));
  Items->GetOwnRotation()->SetValue(650);
  // Whole turns are taken off to reach the rotation nearest to zero: 650 - 2 * 400 = -150. The
  // nodes now hold 650, 750, 850 and 950, which wrap to 250, 350, 50 and 150, so the third one
  // comes first in position order.
  EXPECT_EQ(Items->GetNormalRotation(), -150);
  EXPECT_EQ(Wrapped(*Items), (std::vector<int32_t>{50, 150, 250, 350}));
  // Whole turns stay: 650 is one turn and -150.
  Items->SetRotation(20);
  // SetRotation takes a normal rotation and adds the difference to the present one: 20 - (-150) =
  // 170, and 650 + 170 = 820, which wraps to 20.
  EXPECT_EQ(Items->GetOwnRotation()->GetValue(), 820);
  EXPECT_EQ(Items->GetNormalRotation(), 20);
  EXPECT_EQ(Wrapped(*Items), (std::vector<int32_t>{20, 120, 220, 320}));
}

TEST(GradientNodesTest, SetPositionsSetsRunsFromTheirEnd) {
  TGradient G(nullptr);
  SetColorNodes(G, {{100, 1}, {100, 2}, {200, 3}}, false);
  TGradientColorItems* Items = G.GetColorItems();
  TGradientNode* A = Items->GetNode(0);
  TGradientNode* B = Items->GetNode(1);
  // A and B form a run at 100. Setting B first lets it move up to 150 alone, and A then stops in
  // front of it, so the order stays. Started with A, A would pass B at 100, B would stop in front
  // of A at 150, and the two would have changed places.
  Items->SetPositions({150, 150, 200}, false);
  EXPECT_EQ(A->GetIndex(), 0);
  EXPECT_EQ(B->GetIndex(), 1);
  EXPECT_EQ(Wrapped(*Items), (std::vector<int32_t>{150, 150, 200}));
  // Downwards with reverse the run is set from its end as well, which
  // mirrors its order, as reversing the gradient does.
  Items->SetPositions({50, 50, 200}, true);
  // B is set first again, but now moves down from 150 to 50 and so passes A. A follows and stops
  // behind B, because equal positions do not reorder.
  EXPECT_EQ(A->GetIndex(), 1);
  EXPECT_EQ(B->GetIndex(), 0);
}

TEST(GradientNodesTest, ReverseMirrorsPositions) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 1}, {100, 2}, {250, 3}}, false);
  TGradientColorItems* Items = G.GetColorItems();
  TGradientListener L(G);
  Items->Reverse();
  // Position p goes to 399 - p: 0 to 399, 100 to 299 and 250 to 149. The node order turns round
  // with it, so colour 3 comes first, and moving all nodes makes a single undo step.
  EXPECT_EQ(Wrapped(*Items), (std::vector<int32_t>{149, 299, 399}));
  EXPECT_EQ(Items->GetNode(0)->GetColor() & 0xFF, 3u);
  EXPECT_EQ(Items->GetNode(2)->GetColor() & 0xFF, 1u);
  EXPECT_EQ(L.History(), (std::vector<std::string>{"HistoryAdd:Reverse Gradient"}));
}

TEST(GradientNodesTest, InvertBothLinkedLists) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0x102030}}, false);
  SetOpacityNodes(G, {{0, 55}}, false);
  G.GetColorItems()->Invert();
  // Each channel is taken from 255 while the top byte stays 0xFF: 0x10 becomes 0xEF, 0x20 becomes
  // 0xDF and 0x30 becomes 0xCF. As the lists are not linked yet, the opacity remains 55.
  EXPECT_EQ(G.GetColorItems()->GetNode(0)->GetColor(), 0xFFEFDFCFu);
  EXPECT_EQ(G.GetOpacityItems()->GetNode(0)->GetOpacity(), 55);
  G.SetLinked(true);
  // Read after linking, because linking gives the opacity nodes their values from the table. The
  // second inversion returns the colour to its start but is the first one to reach the opacity,
  // hence 255 minus this value.
  const int32_t Opacity = G.GetOpacityItems()->GetNode(0)->GetOpacity();
  G.GetColorItems()->Invert();
  EXPECT_EQ(G.GetColorItems()->GetNode(0)->GetColor(), 0xFF102030u);
  EXPECT_EQ(G.GetOpacityItems()->GetNode(0)->GetOpacity(), 255 - Opacity);
}

TEST(GradientNodesTest, RandomizeFollowsItsRules) {
  const TTestSeed Seed;
  TSeededGradientRandom Random(Seed);
  TAnimationController Controller;
  Controller.SetFrameCount(10);
  // With animation on, edits are recorded as keys. That makes the key frame check at the end of
  // the loop meaningful, since a recording Randomize would leave keys behind.
  Controller.SetAnimate(true);
  TAnimationContainer Document(&Controller);
  TGradient G(&Document);
  TGradientColorItems* Items = G.GetColorItems();
  Items->GetOwnRotation()->SetValue(30);
  for (int32_t Round = 0; Round < 10; ++Round) {
    Items->Randomize();
    EXPECT_EQ(Items->GetOwnRotation()->GetValue(), 0);
    ASSERT_GT(Items->GetCount(), 0);
    // The first node lies in 0..39 and each further one 40 to 189 positions on, so no two nodes
    // share a position. These are bounds, not fixed results, and therefore hold for any seed.
    EXPECT_LT(Items->GetNode(0)->GetPosition(), 40);
    for (int32_t I = 1; I < Items->GetCount(); ++I) {
      const int32_t Gap = Items->GetNode(I)->GetPosition() - Items->GetNode(I - 1)->GetPosition();
      EXPECT_GE(Gap, 40);
      EXPECT_LE(Gap, 189);
    }
    EXPECT_EQ(Items->GetSelectedCount(), 1);
    EXPECT_TRUE(Items->GetNode(0)->GetSelected());
    // Recording was suspended: no keys.
    EXPECT_EQ(G.GetLastKeyFrame(), 0);
  }
}

TEST(GradientNodesTest, RandomizeBrightAndMistyByParity) {
  const TTestSeed Seed;
  TSeededGradientRandom Random(Seed);
  TGradient G(nullptr);
  TGradientColorItems* Items = G.GetColorItems();
  TGradientListener L(G);
  for (int32_t Round = 0; Round < 20; ++Round) {
    const bool Bright = Round % 2 == 0;
    if (Bright)
      Items->RandomizeBright();
    else
      Items->RandomizeMisty();
    for (int32_t I = 0; I < Items->GetCount(); ++I) {
      const uint32_t C = Items->GetNode(I)->GetColor();
      int32_t Low = 0;  // channels replaced by 0..63 on odd nodes
      for (int32_t Byte = 0; Byte < 3; ++Byte) {
        const int32_t V = (C >> (8 * Byte)) & 0xFF;
        // Even nodes are dark, with channels up to 127, and odd nodes are light, with channels
        // from 192. On an odd node a lower value is accepted in the bright variant alone and must
        // then be at most 63, so anything in 64..191 fails.
        if (I % 2 == 0) {
          EXPECT_LE(V, 127);
        } else if (V < 192) {
          EXPECT_TRUE(Bright);
          EXPECT_LE(V, 63);
          ++Low;
        }
      }
      // With at most two lowered channels, an odd node keeps at least one of 192 or more and stays
      // light against its dark neighbours. For even nodes the count stays 0.
      EXPECT_LE(Low, 2);
    }
    EXPECT_EQ(L.History().back(), "HistoryAdd:Randomize Gradient");
  }
}

TEST(GradientNodesTest, SelectionQueriesAndMarkers) {
  TGradient G(nullptr);
  SetColorNodes(G, {{10, 0x112233}, {10, 0x112233}, {200, 0x445566}}, false);
  TGradientColorItems* Items = G.GetColorItems();
  Items->SelectNone();
  EXPECT_EQ(Items->GetSelectedPosition(), GradientNoSelection);
  EXPECT_EQ(Items->GetSelectedColor(), GradientNoSelection);
  // Both markers have the top bit set and so lie outside the 24-bit colours and the 0..255
  // channels, where they cannot be mistaken for a real answer.
  EXPECT_EQ(static_cast<uint32_t>(GradientNoSelection), 0x80000000u);
  Items->GetNode(0)->SetSelected(true);
  EXPECT_EQ(Items->GetSelectedPosition(), 10);
  EXPECT_EQ(Items->GetSelectedColor(), 0x112233);
  Items->GetNode(1)->SetSelected(true);
  // Two selected nodes always differ in position, even at one position.
  EXPECT_EQ(Items->GetSelectedPosition(), GradientMixedSelection);
  EXPECT_EQ(Items->GetSelectedColor(), 0x112233);
  EXPECT_EQ(Items->GetSelectedChannel(gcGreen), 0x22);
  Items->GetNode(2)->SetSelected(true);
  EXPECT_EQ(Items->GetSelectedColor(), GradientMixedSelection);
  EXPECT_EQ(static_cast<uint32_t>(GradientMixedSelection), 0x80000001u);
  EXPECT_EQ(Items->GetSelectedCount(), 3);
  // Setting a position needs exactly one selected node.
  Items->SetSelectedPosition(300);
  // Three nodes are selected, so the call changes nothing; carrying it out would have piled them
  // all up at 300.
  EXPECT_EQ(Wrapped(*Items), (std::vector<int32_t>{10, 10, 200}));
  TGradientOpacityItems* Opacities = G.GetOpacityItems();
  EXPECT_EQ(Opacities->GetSelectedOpacity(), 255);
  Opacities->SetSelectedOpacity(70);
  EXPECT_EQ(Opacities->GetSelectedOpacity(), 70);
}

TEST(GradientNodesTest, SelectNextAndPreviousWrap) {
  TGradient G(nullptr);
  TGradientColorItems* Items = G.GetColorItems();
  auto Selected = [&] {
    std::vector<int32_t> R;
    for (int32_t I = 0; I < Items->GetCount(); ++I)
      if (Items->GetNode(I)->GetSelected()) R.push_back(I);
    return R;
  };
  // Nodes 0 and 3 are selected now. SelectNext counts from the last selected one, so 3 wraps to 0;
  // counting from the first would give 1. SelectPrevious counts from the first: with 1 and 3
  // selected it goes to 0.
  Items->GetNode(3)->SetSelected(true);
  Items->SelectNext();
  EXPECT_EQ(Selected(), (std::vector<int32_t>{0}));
  Items->SelectNone();
  // With nothing selected, SelectPrevious starts at the last node and SelectNext at the first.
  // Both replace the selection instead of adding to it.
  Items->SelectPrevious();
  EXPECT_EQ(Selected(), (std::vector<int32_t>{3}));
  Items->GetNode(1)->SetSelected(true);
  Items->SelectPrevious();
  EXPECT_EQ(Selected(), (std::vector<int32_t>{0}));
  Items->SelectPrevious();
  EXPECT_EQ(Selected(), (std::vector<int32_t>{3}));
  Items->SelectNone();
  Items->SelectNext();
  EXPECT_EQ(Selected(), (std::vector<int32_t>{0}));
  Items->InvertSelection();
  EXPECT_EQ(Selected(), (std::vector<int32_t>{1, 2, 3}));
}

TEST(GradientNodesTest, SetChannelClampsAndKeepsTheHue) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0x0000FF}}, false);
  TGradientColorNode* Node = G.GetColorItems()->GetNode(0);
  // Red is the low byte of a colour, so 0x0000FF is pure red and has hue 0.
  EXPECT_EQ(Node->GetChannel(gcHue), 0);
  const struct {
    TGradientColorChannel Channel;
    int32_t Value, Stored;
  } Cases[] = {{gcHue, 400, 359}, {gcHue, -3, 0}, {gcRed, 300, 255}, {gcGreen, -5, 0},
               {gcSaturation, 999, 255}, {gcLuminance, 256, 255}};
  // Each value is read back directly after its own edit, because the channels depend on one
  // another and a later case may change what an earlier one stored.
  for (const auto& C : Cases) {
    Node->SetChannel(C.Channel, C.Value);
    EXPECT_EQ(Node->GetChannel(C.Channel), C.Stored) << int(C.Channel) << " " << C.Value;
  }
  // The cases end with luminance 255, which is white for every hue. Half luminance and full
  // saturation make the hue visible in the colour bytes again, as the comparison for green needs.
  Node->SetChannel(gcLuminance, 128);
  Node->SetChannel(gcSaturation, 255);
  Node->SetChannel(gcHue, 120);
  // Saturation 0 makes a grey; the kept hue survives and comes back.
  Node->SetChannel(gcSaturation, 0);
  EXPECT_EQ(Node->GetChannel(gcHue), 120);
  const uint32_t Grey = Node->GetColor() & 0xFFFFFF;
  EXPECT_EQ(Grey & 0xFF, (Grey >> 8) & 0xFF);
  Node->SetChannel(gcSaturation, 255);
  EXPECT_EQ(Node->GetChannel(gcHue), 120);
  EXPECT_GT((Node->GetColor() >> 8) & 0xFF, Node->GetColor() & 0xFF);  // green
  EXPECT_EQ(Node->GetColor() >> 24, 0xFFu);
  // A red, green or blue edit recomputes the kept HSL.
  Node->SetChannel(gcRed, 255);
  Node->SetChannel(gcGreen, 0);
  Node->SetChannel(gcBlue, 0);
  EXPECT_EQ(Node->GetChannel(gcHue), 0);
}

TEST(GradientNodesTest, KeyFlagsAreBitsOneTwoFour) {
  TAnimationController Controller;
  Controller.SetFrameCount(10);
  TAnimationContainer Document(&Controller);
  TGradient G(&Document);
  TGradientColorNode* Node = G.GetColorItems()->GetNode(1);
  EXPECT_EQ(Node->GetKeyFlags().ToBits(), 0u);
  dynamic_cast<IAnimatedObject*>(Node->GetColorValue())->SetAsText("0@#0LL255@#160");
  // Bit 1 says that the value has keys and bit 4 that one lies on the current frame. At frame 3,
  // between the keys, bit 4 goes and bit 1 stays.
  EXPECT_EQ(Node->GetKeyFlags().ToBits(), 1u | 4u);
  Controller.SetCurrentFrame(3);
  EXPECT_EQ(Node->GetKeyFlags().ToBits(), 1u);
  Controller.SetAnimate(true);
  EXPECT_EQ(Node->GetKeyFlags().ToBits(), 1u | 2u);
  // This opacity node has no keys, so bit 2 comes from the controller's animate switch alone.
  EXPECT_EQ(G.GetOpacityItems()->GetNode(0)->GetKeyFlags().ToBits(), 2u);
}

TEST(GradientNodesTest, FrameChangeRotatesNoPositionsButReportsOnBothLists) {
  TAnimationController Controller;
  Controller.SetFrameCount(20);
  TAnimationContainer Document(&Controller);
  TGradient G(&Document);
  G.SetLinked(true);
  TGradientColorItems* Items = G.GetColorItems();
  dynamic_cast<IAnimatedObject*>(Items->GetOwnRotation())->SetAsText("0@#0LL100@#1600");
  const std::vector<int32_t> Before = Positions(*Items);
  TGradientListener L(G);
  G.ResetLastAction();
  Controller.SetCurrentFrame(11);
  EXPECT_EQ(Items->GetOwnRotation()->GetValue(), 100);
  // Unlike setting the rotation by hand, a rotation that follows its keys to 100 leaves the
  // position values as they are. Both lists are affected, yet the log gets a single undo step.
  EXPECT_EQ(Positions(*Items), Before);
  EXPECT_EQ(L.History(), (std::vector<std::string>{"HistoryAdd:Rotate Gradient"}));
  EXPECT_EQ(G.GetLastAction(), gaRotation);
  EXPECT_EQ(Items->GetLastRotation(), 100);
}

TEST(GradientNodesTest, IncrementalUpdatesEqualAFullRebuild) {
  const TTestSeed Seed;
  std::mt19937 Rng(Seed);
  for (int32_t Round = 0; Round < 16; ++Round) {
    TGradient G(nullptr);
    std::vector<TColorNodeSpec> Nodes;
    // One to eight nodes, whose positions may coincide, with smoothing on in the even rounds. This
    // covers single nodes and empty segments as well as ordinary ones.
    const int32_t N = 1 + Rng() % 8;
    for (int32_t I = 0; I < N; ++I)
      Nodes.push_back({static_cast<int32_t>(Rng() % 400), static_cast<uint32_t>(Rng() & 0xFFFFFF)});
    SetColorNodes(G, Nodes, Round % 2 == 0);
    TGradientColorItems* Items = G.GetColorItems();
    for (int32_t Edit = 0; Edit < 4; ++Edit) {
      // Fetched anew for each edit, since a position edit may have re-sorted the list.
      TGradientColorNode* Node = Items->GetNode(Rng() % Items->GetCount());
      if (Rng() % 2 == 0)
        Node->SetColor(Rng() & 0xFFFFFF);
      else
        Node->GetPositionValue()->SetValue(Rng() % 400);
      // UpdateAllSegments writes into the same table, so the incremental result has to be copied
      // first. The rebuild also gives the next edit a fully computed table to start from, so a
      // mismatch belongs to the edit named in the message.
      const std::vector<uint32_t> Incremental(G.GetColorTable(), G.GetColorTable() + GradientEntryCount);
      Items->UpdateAllSegments();
      for (int32_t K = 0; K < GradientEntryCount; ++K)
        ASSERT_EQ(Incremental[K], G.GetColorTable()[K]) << "round " << Round << " edit " << Edit << " entry " << K;
    }
  }
}

}  // namespace
