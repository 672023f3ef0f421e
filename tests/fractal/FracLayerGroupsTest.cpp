/*
 * Checks that a tree of layers and groups keeps its flat list, its events and its text form in
 * step. Most tests build a tree, clear its log, run one operation, then compare the log and the
 * numbering that results. A structural change shows as "changing", one event with flat indices for
 * each item touched, and a closing "change" with a caption. The log has to be cleared after the
 * set-up, or the building steps would appear in the comparison. The last tests write groups as
 * parameter text and read them back through the same lists.
 */
#include "fractal/FracLayerGroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fractal/LayerTestSupport.h"

namespace {

using TStrings = std::vector<std::string>;

// The reader gets a pointer and a length, not the string, so the length has to be the byte count
// of the same text.
std::unique_ptr<TParReader> ReaderOf(const std::string& Text) {
  return TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
}

// A group with layers of the given captions, not yet in a tree.
std::unique_ptr<TLayerGroup> MakeGroup(TTestTree& Tree, const std::string& Caption,
                                       const TStrings& Layers) {
  auto Group = std::make_unique<TLayerGroup>(&Tree.Document, Tree.Listener);
  Group->SetCaption(Caption);
  // The layers go in while the group stands alone, so the root hears of them only when the group
  // itself is inserted.
  for (const std::string& L : Layers) Tree.AddLayer(Group->GetItems(), Group->GetItems().GetCount(), L);
  return Group;
}

// Inserts a finished group in one operation and then ends its construction update. The returned
// pointer stays usable because the list owns the group from then on.
TLayerGroup* InsertGroup(TTestTree& Tree, TLayerItemList& List, int32_t Index, const std::string& Caption,
                         const TStrings& Layers) {
  auto Group = MakeGroup(Tree, Caption, Layers);
  TLayerGroup* Raw = Group.get();
  List.Insert(Index, std::move(Group));
  Raw->EndUpdate("");
  return Raw;
}

// "caption@flat/index" for every item of the flat list: the numbers the
// root keeps.
std::string Numbering(TTestTree& Tree) {
  // An item's flat index counts through the whole tree, its index in the list only among its
  // siblings. For a group G with a and b, followed by X, the text is "G@0/0 a@1/0 b@2/1 X@3/1".
  std::string Text;
  TLayerRefList& Flat = Tree.Layers.GetFlatList();
  for (int32_t I = 0; I < Flat.GetCount(); ++I) {
    TLayerItem* Item = Flat.GetItem(I);
    if (I > 0) Text += ' ';
    Text += Item->GetCaption() + "@" + std::to_string(Item->GetFlatIndex()) + "/" +
            std::to_string(Item->GetIndexInList());
  }
  return Text;
}

}  // namespace

TEST(LayerList, AGroupAndItsLayersAreInsertedAndDeletedItemByItem) {
  TTestTree Tree;
  Tree.AddLayer(Tree.Layers, 0, "X");
  Tree.Log.clear();
  const int32_t Version = Tree.Layers.GetStructureVersion();
  TLayerGroup* Group = InsertGroup(Tree, Tree.Layers, 0, "G", {"a", "b"});
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "insert 0", "insert 1", "insert 2", "change Add Layer"}));
  EXPECT_EQ(Numbering(Tree), "G@0/0 a@1/0 b@2/1 X@3/1");
  // The version rises once per item in the flat list, not once per operation: G, a and b make 3,
  // and deleting them makes another 3.
  EXPECT_EQ(Tree.Layers.GetStructureVersion(), Version + 3);
  EXPECT_EQ(Group->GetItems().GetParentList(), &Tree.Layers);
  EXPECT_EQ(Group->GetParent(), &Tree.Document);
  EXPECT_EQ(Group->GetItems().GetItem(1)->GetParent(), Group);

  Tree.Log.clear();
  Tree.Layers.Delete(0);
  // The index is 0 three times because the rest of the flat list closes up after each removal.
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "delete 0", "delete 0", "delete 0", "change Remove Layer"}));
  EXPECT_EQ(Numbering(Tree), "X@0/0");
  EXPECT_EQ(Tree.Layers.GetStructureVersion(), Version + 6);
}

// The root's listeners stop whoever walks the tree (the display thread)
// when they hear that a change comes: before that, no list of the tree
// holds one item more, in the root list or in a group.
TEST(LayerList, ChangingIsHeardBeforeAnyListGrows) {
  TTestTree Tree;
  TLayerGroup* Group = Tree.AddGroup(Tree.Layers, 0, "G");
  for (TLayerItemList* List : {static_cast<TLayerItemList*>(&Tree.Layers), &Group->GetItems()}) {
    SCOPED_TRACE(List == &Tree.Layers ? "root list" : "group");
    // -1 can't be a count, so it would show that the event never came.
    int32_t CountWhenChanging = -1;
    const int32_t Before = List->GetCount();
    struct TProbe {
      TLayerItemList* List;
      int32_t& Count;
      // Runs inside the insertion and notes how long the list is at that moment. Count is a
      // reference, so the value lands in the test's own variable.
      void Changing(TObject*) { Count = List->GetCount(); }
    } Probe{List, CountWhenChanging};
    // The handler sits on the root even when the layer goes into the group: a change in a nested
    // list is announced there too.
    Tree.Layers.OnChanging = TNotifyEvent(&Probe, &TProbe::Changing);
    Tree.AddLayer(*List, 0, "L");
    EXPECT_EQ(CountWhenChanging, Before);
    EXPECT_EQ(List->GetCount(), Before + 1);
  }
}

TEST(LayerList, MovingWithinTheRootList) {
  TTestTree Tree;
  for (const char* C : {"A", "B", "C"}) Tree.AddLayer(Tree.Layers, Tree.Layers.GetCount(), C);
  Tree.Log.clear();
  Tree.Layers.Move(0, 2);
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "move 0 2", "change Move Layer"}));
  EXPECT_EQ(Numbering(Tree), "B@0/0 C@1/1 A@2/2");
  Tree.Log.clear();
  // A move to the item's own place, by either method, is no change and stays silent, without even
  // a "changing".
  Tree.Layers.Move(1, 1);
  Tree.Layers.MoveTo(2, Tree.Layers, 2);
  EXPECT_TRUE(Tree.Log.empty());
  Tree.Layers.Move(2, 0);
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "move 2 0", "change Move Layer"}));
  EXPECT_EQ(Tree.FlatCaptions(), "A B C");
  // Three items have the places 0 to 2. The target of a move must be one of them, so 3 is refused
  // even though an insertion could append there.
  EXPECT_THROW(Tree.Layers.Move(0, 3), EListError);
  EXPECT_THROW(Tree.Layers.Delete(3), EListError);
}

TEST(LayerList, AGroupMovesDownPastAnotherGroupAndIntoIt) {
  TTestTree Tree;
  TLayerGroup* G1 = InsertGroup(Tree, Tree.Layers, 0, "G1", {"a", "b"});
  TLayerGroup* G2 = InsertGroup(Tree, Tree.Layers, 1, "G2", {"c"});
  Tree.AddLayer(Tree.Layers, 2, "X");
  Tree.Log.clear();

  Tree.Layers.Move(0, 1);
  // A group moves item by item. From G1 a b G2 c X, taking index 0 and putting it at 4 gives a b
  // G2 c G1 X; twice more gives G2 c G1 a b X. The pair 0 and 4 repeats because the next item of
  // the group has slid to the front.
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "move 0 4", "move 0 4", "move 0 4", "change Move Layer"}));
  EXPECT_EQ(Numbering(Tree), "G2@0/0 c@1/0 G1@2/1 a@3/0 b@4/1 X@5/2");

  Tree.Log.clear();
  Tree.Layers.MoveTo(1, G2->GetItems(), 1);
  // G1 already follows c in the flat list, so from and to are equal. The events still come, since
  // the owner changes: G1 is now item 1 of G2, and X drops from 1 to 0-based place 1 of a shorter
  // root list.
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "move 2 2", "move 3 3", "move 4 4", "change Move Layer"}));
  EXPECT_EQ(Numbering(Tree), "G2@0/0 c@1/0 G1@2/1 a@3/0 b@4/1 X@5/1");
  EXPECT_EQ(G1->GetOwnerList(), &G2->GetItems());
  EXPECT_EQ(G1->GetParent(), G2);
  EXPECT_EQ(G1->GetItems().GetParentList(), &G2->GetItems());

  // Up into the group inside the group.
  Tree.Log.clear();
  Tree.Layers.MoveTo(1, G1->GetItems(), 0);
  // X leaves flat index 5 and lands directly behind G1, which stands at 2, hence 3. a and b shift
  // by one.
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "move 5 3", "change Move Layer"}));
  EXPECT_EQ(Numbering(Tree), "G2@0/0 c@1/0 G1@2/1 X@3/0 a@4/1 b@5/2");
  EXPECT_EQ(Tree.Layers.GetCount(), 1);

  // And back out, down to the end of the root list.
  Tree.Log.clear();
  G1->GetItems().MoveTo(0, Tree.Layers, 1);
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "move 3 5", "change Move Layer"}));
  EXPECT_EQ(Numbering(Tree), "G2@0/0 c@1/0 G1@2/1 a@3/0 b@4/1 X@5/1");
}

TEST(LayerList, AGroupMovesDownIntoTheNextGroup) {
  TTestTree Tree;
  InsertGroup(Tree, Tree.Layers, 0, "G1", {"a"});
  TLayerGroup* G2 = InsertGroup(Tree, Tree.Layers, 1, "G2", {"b"});
  Tree.Log.clear();
  Tree.Layers.MoveTo(0, G2->GetItems(), 1);
  // From G1 a G2 b, index 0 goes to 3 twice: a G2 b G1, then G2 b G1 a. The target list is given
  // by reference, so it doesn't matter that G2's own index changes during the move.
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "move 0 3", "move 0 3", "change Move Layer"}));
  EXPECT_EQ(Numbering(Tree), "G2@0/0 b@1/0 G1@2/1 a@3/0");
}

TEST(LayerList, ABatchReportsOnce) {
  struct TCase {
    const char* EndCaption;
    const char* Change;
  } Cases[] = {{"Paste Layers", "change Paste Layers"}, {"", "change Move Layer"}};
  for (const TCase& C : Cases) {
    TTestTree Tree;
    Tree.AddLayer(Tree.Layers, 0, "A");
    Tree.Log.clear();
    // Between begin and end the item events still come at once; only "changing" and "change" are
    // reduced to one each. With an empty end caption the last operation gives its name, here Move
    // Layer.
    Tree.Layers.Notify(lloBeginUpdate, nullptr, -1, "");
    Tree.AddLayer(Tree.Layers, 1, "B");
    Tree.Layers.Move(1, 0);
    Tree.Layers.Notify(lloEndUpdate, nullptr, -1, C.EndCaption);
    EXPECT_EQ(Tree.Log, (TStrings{"changing", "insert 1", "move 1 0", C.Change}));
    EXPECT_EQ(Tree.FlatCaptions(), "B A");
  }
}

TEST(LayerList, ClearIsOneBatch) {
  TTestTree Tree;
  InsertGroup(Tree, Tree.Layers, 0, "G", {"a"});
  Tree.AddLayer(Tree.Layers, 1, "X");
  Tree.Log.clear();
  Tree.Layers.Clear();
  // Three items go, yet one pair of "changing" and "change" encloses them.
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "delete 0", "delete 0", "delete 0", "change Remove Layer"}));
  EXPECT_EQ(Tree.Layers.GetFlatList().GetCount(), 0);
  EXPECT_EQ(Tree.Layers.GetUpdateCount(), 0);
}

namespace {

// Raises from the root's insert or delete event.
struct TRaisingListener {
  // Throws out of the middle of an operation, after "changing" and before "change".
  void Raise(TObject*, int32_t) { throw EAbort(); }
};

}  // namespace

TEST(LayerList, AnOperationEndsWithItsChangeAlsoWhenAListenerRaises) {
  TTestTree Tree;
  Tree.AddLayer(Tree.Layers, 0, "A");
  TRaisingListener Raising;
  Tree.Layers.OnInsert = TLayerList::TIndexEvent(&Raising, &TRaisingListener::Raise);
  Tree.Log.clear();
  auto Group = MakeGroup(Tree, "G", {"a"});
  // The closing "change" has to come even on this path, or whoever stopped at "changing" would
  // wait on. The group was moved into the call and now belongs to the root list, although its flat
  // entries were not made.
  EXPECT_THROW(Tree.Layers.Insert(1, std::move(Group)), EAbort);
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "change Add Layer"}));
  // The tree owns what it was given; the flat list holds nothing else.
  EXPECT_EQ(Tree.Layers.GetCount(), 2);
  EXPECT_EQ(Tree.FlatCaptions(), "A");

  Tree.Layers.OnInsert = nullptr;
  Tree.Layers.OnDelete = TLayerList::TIndexEvent(&Raising, &TRaisingListener::Raise);
  Tree.Log.clear();
  EXPECT_THROW(Tree.Layers.Delete(0), EAbort);
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "change Remove Layer"}));
  // The failed deletion leaves the item in its list.
  EXPECT_EQ(Tree.Layers.GetCount(), 2);
}

TEST(LayerRefList, FindsLayersAndGroups) {
  TTestTree Tree;
  InsertGroup(Tree, Tree.Layers, 0, "G", {"a"});
  InsertGroup(Tree, Tree.Layers, 1, "H", {});
  Tree.AddLayer(Tree.Layers, 2, "X");
  TLayerRefList& Flat = Tree.Layers.GetFlatList();
  EXPECT_TRUE(Flat.IsGroup(0));
  EXPECT_FALSE(Flat.IsLayer(0));
  EXPECT_TRUE(Flat.IsLayer(1));
  std::string Layers;
  for (int32_t I = -1; Flat.NextLayer(I);) Layers += Flat.GetItem(I)->GetCaption();
  EXPECT_EQ(Layers, "aX");
  int32_t End = 3;
  EXPECT_FALSE(Flat.NextLayer(End));
  // After the last layer the index is left at the count, 4.
  EXPECT_EQ(End, 4);
}

// --- the group section -------------------------------------------------------------

TEST(LayerGroup, ANewGroupPassesThroughAndWritesItsItems) {
  TTestTree Tree;
  TLayerGroup* Group = InsertGroup(Tree, Tree.Layers, 0, "G", {});
  EXPECT_EQ(Group->GetCurrentMergeMode(), mmPassThrough);
  EXPECT_TRUE(Group->GetExpanded());
  TParWriter Writer;
  Group->SaveToParEx(Writer, {lsSaveUIState});
  Writer.Finish();
  // The number of items is written even when it is 0, because the reader takes from it how many
  // sections belong to the group. Being expanded is the default and isn't written.
  EXPECT_EQ(Writer.GetText(),
            "group:\r\n  caption=\"G\" opacity=100 selected=no mergemode=passthrough items=0\r\n");

  Group->SetExpanded(false);
  Tree.AddLayer(Group->GetItems(), 0, "a");
  TParWriter Collapsed;
  // Without the UI-state option the selection is left out, but a collapsed group still writes
  // expanded=no.
  Group->SaveToParEx(Collapsed, {});
  Collapsed.Finish();
  EXPECT_EQ(Collapsed.GetText(),
            "group:\r\n  caption=\"G\" opacity=100 mergemode=passthrough expanded=no items=1\r\n"
            "layer:\r\n  caption=\"a\" opacity=100\r\n");
}

TEST(LayerGroup, ATreeReadsBackAsWritten) {
  TTestTree Source;
  TLayerGroup* Outer = InsertGroup(Source, Source.Layers, 0, "Outer", {"a"});
  Outer->SetExpanded(false);
  InsertGroup(Source, Outer->GetItems(), 1, "Inner", {"b", "c"})->GetOpacity()->SetValue(20);
  Source.AddLayer(Source.Layers, 1, "X")->SetSelected(true);
  TParWriter Writer;
  Source.Layers.WritePar(Writer, {lsSaveUIState});
  Writer.Finish();

  TTestTree Copy;
  auto Reader = ReaderOf(Writer.GetText());
  Reader->ReadItem();
  // 2 counts the root's own items, Outer and X. The sections nested in Outer and Inner are taken
  // up by those groups through their items keys.
  Copy.Layers.ReadPar(*Reader, 2, Copy.Listener, nullptr, nullptr);
  EXPECT_EQ(Numbering(Copy), "Outer@0/0 a@1/0 Inner@2/1 b@3/0 c@4/1 X@5/1");
  auto* CopiedOuter = dynamic_cast<TLayerGroup*>(Copy.Layers.GetItem(0));
  ASSERT_NE(CopiedOuter, nullptr);
  EXPECT_FALSE(CopiedOuter->GetExpanded());
  EXPECT_EQ(CopiedOuter->GetItems().GetItem(1)->GetCurrentOpacity(), 20);
  EXPECT_TRUE(Copy.Layers.GetItem(1)->GetSelected());

  TParWriter Again;
  Copy.Layers.WritePar(Again, {lsSaveUIState});
  Again.Finish();
  EXPECT_EQ(Again.GetText(), Writer.GetText());
}

TEST(LayerGroup, AGroupAloneReadsFromItsLabel) {
  TTestTree Tree;
  auto Group = std::make_unique<TLayerGroup>(&Tree.Document, Tree.Listener);
  auto Reader = ReaderOf("group:\n  caption=\"Alone\" items=1 expanded=no\nlayer:\n  caption=\"a\"\n");
  // LoadFromPar reads the section label itself, so there is no ReadItem before it as there is for
  // ReadPar.
  Group->LoadFromPar(*Reader);
  EXPECT_EQ(Group->GetCaption(), "Alone");
  EXPECT_FALSE(Group->GetExpanded());
  EXPECT_EQ(Group->GetItems().GetCount(), 1);
  EXPECT_EQ(Group->GetUpdateCount(), 1) << "still inside its construction update";

  auto Wrong = std::make_unique<TLayerGroup>(&Tree.Document, Tree.Listener);
  auto WrongReader = ReaderOf("layer:\n  items=0\n");
  // The label is checked as well: a layer section is refused by a group, and the failure leaves
  // the update count as it was.
  EXPECT_THROW(Wrong->LoadFromPar(*WrongReader), EInvalidParFile);
  EXPECT_EQ(Wrong->GetUpdateCount(), 1);
}
