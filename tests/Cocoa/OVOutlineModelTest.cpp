/*
 * Drives the outline's tree model directly, with a fake program as its data source and no view
 * attached. The fake answers requests for a child count, a child and expandability from a tree the
 * test edits, and logs each request with any field that was not in the expected state. The fixture
 * records the model's row signals together with what the model reports at that moment. A test
 * typically builds a tree, reloads, opens rows, then compares the request log, the signal list and
 * the row numbers with literal expectations. Reloading comes first, since rows exist in the model
 * only after it has asked for them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Cocoa/OVOutline.h"

// The outline mirror without a view: what it asks the program, in which
// order, and the row signals it emits (checked against the mirror's state
// at the moment each signal arrives).

namespace {

// The address of an item is its identity: the model receives it as an opaque pointer and the tests
// compare those pointers.
struct TOlnTestItem {
  bool Expandable = false;
  std::vector<TOlnTestItem*> Children;
};

// The program: a tree of items it owns (and may free), root children apart.
struct TOlnTestProgram {
  // Sole owner of the items; Top and the Children lists hold plain pointers into it.
  std::vector<std::unique_ptr<TOlnTestItem>> Owned;
  std::vector<TOlnTestItem*> Top;
  // The log compares whole sequences, so the index is stored as -1 for requests that do not use
  // it.
  std::vector<std::tuple<void*, int64_t, int64_t>> Asked;  // item, request, index (2 only)
  // The answering field is the only one cleared before a request.
  std::vector<std::string> FieldFaults;
  // The last count and child answered, kept to check that a later request of another kind leaves
  // those fields as they were.
  int64_t LastCount = -1;
  void* LastChild = nullptr;

  TOlnTestItem* Make(bool Expandable = false) {
    Owned.push_back(std::make_unique<TOlnTestItem>());
    Owned.back()->Expandable = Expandable;
    return Owned.back().get();
  }
  // Frees an item the mirror must no longer hand out.
  void Free(TOlnTestItem* Item) {
    // Only the slot is emptied. Pointers to the item in Top or in a Children list stay behind, so
    // a test must replace them before the next reload.
    for (auto& Each : Owned)
      if (Each.get() == Item) Each.reset();
  }
  // A null item stands for the invisible root, whose children are kept in Top.
  std::vector<TOlnTestItem*>& ChildrenOf(void* Item) {
    return Item == nullptr ? Top : static_cast<TOlnTestItem*>(Item)->Children;
  }

  // Static so that it can serve as a plain callback; the context pointer brings the program object
  // back.
  static void Ask(void* Context, OVOutlineData& Data) {
    auto* Self = static_cast<TOlnTestProgram*>(Context);
    Self->Asked.emplace_back(Data.item, Data.request, Data.request == 2 ? Data.index : -1);
    switch (Data.request) {
      case 1:
        if (Data.count != 0) Self->FieldFaults.push_back("count not cleared");
        Data.count = static_cast<int64_t>(Self->ChildrenOf(Data.item).size());
        Self->LastCount = Data.count;
        break;
      case 2: {
        if (Data.child != nullptr) Self->FieldFaults.push_back("child not cleared");
        // The count answered by the latest request 1 must still be in the structure, because only
        // the field about to be answered may be reset.
        if (Data.count != Self->LastCount) Self->FieldFaults.push_back("count cleared for request 2");
        auto& Children = Self->ChildrenOf(Data.item);
        // An index outside the list answers null instead of reading past the end.
        Data.child = Data.index >= 0 && static_cast<size_t>(Data.index) < Children.size() ? Children[Data.index] : nullptr;
        Self->LastChild = Data.child;
        break;
      }
      case 8:
        if (Data.expandable != 0) Self->FieldFaults.push_back("expandable not cleared");
        if (Data.child != Self->LastChild) Self->FieldFaults.push_back("child cleared for request 8");
        // Reading the item: a freed one is caught by AddressSanitizer.
        Data.expandable = static_cast<TOlnTestItem*>(Data.item)->Expandable ? -1 : 0;
        break;
      // Another request number is recorded as a fault, so the tests that check FieldFaults also
      // show that the model asks nothing else.
      default:
        Self->FieldFaults.push_back("unexpected request");
    }
  }
};

struct TOlnTestSignal {
  std::string Kind;
  std::string Path;
  // At the signal: the number of children of the path's parent in the mirror
  // and the item at the path (inserted/changed/toggled).
  int ParentCount = -1;
  void* Item = nullptr;
};

class OVOutlineModelTest : public testing::Test {
protected:
  void SetUp() override {
    fModel = OVOutlineModelNew();
    // The source is set before the signals are connected, and nothing is asked until a test
    // reloads.
    OVOutlineModelSetSource(fModel, &TOlnTestProgram::Ask, &fProgram);
    Connect("row-inserted", G_CALLBACK(+[](GtkTreeModel* M, GtkTreePath* P, GtkTreeIter* I, gpointer D) {
              static_cast<OVOutlineModelTest*>(D)->Record("inserted", M, P, I);
            }));
    Connect("row-changed", G_CALLBACK(+[](GtkTreeModel* M, GtkTreePath* P, GtkTreeIter* I, gpointer D) {
              static_cast<OVOutlineModelTest*>(D)->Record("changed", M, P, I);
            }));
    Connect("row-has-child-toggled", G_CALLBACK(+[](GtkTreeModel* M, GtkTreePath* P, GtkTreeIter* I, gpointer D) {
              static_cast<OVOutlineModelTest*>(D)->Record("toggled", M, P, I);
            }));
    Connect("row-deleted", G_CALLBACK(+[](GtkTreeModel* M, GtkTreePath* P, gpointer D) {
              static_cast<OVOutlineModelTest*>(D)->Record("deleted", M, P, nullptr);
            }));
  }
  void TearDown() override { g_object_unref(fModel); }

  void Connect(const char* Signal, GCallback Callback) { g_signal_connect(fModel, Signal, Callback, this); }

  // Looks at the model from inside the signal handler, since the state at that moment is what a
  // view would see. Later the same queries could give other answers.
  void Record(const char* Kind, GtkTreeModel* Model, GtkTreePath* Path, GtkTreeIter* Iter) {
    TOlnTestSignal S;
    S.Kind = Kind;
    gchar* Text = gtk_tree_path_to_string(Path);
    S.Path = Text;
    g_free(Text);
    GtkTreePath* Parent = gtk_tree_path_copy(Path);
    GtkTreeIter ParentIter;
    // For a top-level path such as "2", going up succeeds but leaves depth 0, which has no
    // iterator. The depth test sends that case to the else branch, where a null parent counts the
    // root's children.
    if (gtk_tree_path_up(Parent) && gtk_tree_path_get_depth(Parent) > 0) {
      // If the parent cannot be found, ParentCount keeps its -1 and a test that expects a real
      // count fails.
      if (gtk_tree_model_get_iter(Model, &ParentIter, Parent)) S.ParentCount = gtk_tree_model_iter_n_children(Model, &ParentIter);
    } else {
      S.ParentCount = gtk_tree_model_iter_n_children(Model, nullptr);
    }
    gtk_tree_path_free(Parent);
    // Deletion arrives without an iterator, because the row is already gone; for the other signals
    // the path and the iterator must lead to the same item.
    if (Iter != nullptr) {
      S.Item = OVOutlineModelIterItem(Model, Iter);
      GtkTreeIter Again;
      EXPECT_TRUE(gtk_tree_model_get_iter(Model, &Again, Path)) << Kind << " " << S.Path;
      EXPECT_EQ(OVOutlineModelIterItem(Model, &Again), S.Item);
    }
    fSignals.push_back(S);
  }

  // Kind and path joined, as in "deleted 1:0", so that a whole signal sequence compares in one
  // expectation.
  std::vector<std::string> Kinds() const {
    std::vector<std::string> K;
    for (auto& S : fSignals) K.push_back(S.Kind + " " + S.Path);
    return K;
  }

  // Does what a view does on opening a row: load the children first, then mark the row expanded.
  // Loading must succeed, so rows that refuse to open are tested with OVOutlineModelLoad directly.
  void Expand(const char* PathText) {
    GtkTreePath* Path = gtk_tree_path_new_from_string(PathText);
    ASSERT_TRUE(OVOutlineModelLoad(fModel, Path));
    OVOutlineModelExpanded(fModel, Path, nullptr);
    gtk_tree_path_free(Path);
  }

  int64_t Row(const char* PathText) {
    GtkTreePath* Path = gtk_tree_path_new_from_string(PathText);
    const int64_t R = OVOutlineModelRowOfPath(fModel, Path);
    gtk_tree_path_free(Path);
    return R;
  }
  // The model hands over a new path, freed here; a row number outside the shown rows gives null,
  // reported as "none".
  std::string PathOfRow(int64_t R) {
    GtkTreePath* Path = OVOutlineModelPathOfRow(fModel, R);
    if (Path == nullptr) return "none";
    gchar* Text = gtk_tree_path_to_string(Path);
    std::string S = Text;
    g_free(Text);
    gtk_tree_path_free(Path);
    return S;
  }

  TOlnTestProgram fProgram;
  GtkTreeModel* fModel = nullptr;
  std::vector<TOlnTestSignal> fSignals;
};

TEST_F(OVOutlineModelTest, FirstLoadAsksInOrderAndInsertsAfterTheMirrorHasTheRow) {
  auto* A = fProgram.Make();
  auto* B = fProgram.Make(true);
  auto* C = fProgram.Make();
  fProgram.Top = {A, B, C};
  EXPECT_EQ(gtk_tree_model_iter_n_children(fModel, nullptr), 0);
  // Counting the children of an unloaded root must not trigger a request by itself.
  EXPECT_TRUE(fProgram.Asked.empty());
  OVOutlineModelReload(fModel, nullptr, true);
  const std::vector<std::tuple<void*, int64_t, int64_t>> Expected = {
      {nullptr, 1, -1}, {nullptr, 2, 0}, {A, 8, -1}, {nullptr, 2, 1}, {B, 8, -1}, {nullptr, 2, 2}, {C, 8, -1}};
  EXPECT_EQ(fProgram.Asked, Expected);
  // The message is evaluated only when the expectation fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(fProgram.FieldFaults.empty()) << fProgram.FieldFaults.front();
  // Only B is expandable, so only its insertion is followed by a toggle, which tells a view to
  // offer an expander.
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"inserted 0", "inserted 1", "toggled 1", "inserted 2"}));
  for (size_t I = 0; I < 3; ++I) {
    if (fSignals[I].Kind == "inserted") {
      // The new row is already counted when its signal arrives: "inserted 0" sees one root child,
      // "inserted 1" sees two.
      EXPECT_EQ(fSignals[I].ParentCount, std::stoi(fSignals[I].Path) + 1);
    }
  }
  EXPECT_EQ(fSignals[0].Item, A);
  EXPECT_EQ(OVOutlineModelShownRows(fModel), 3);
  GtkTreeIter Iter;
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(fModel, &Iter, nullptr, 1));
  // B has no children in the fake, yet it reports some: the answer comes from the expandable flag,
  // before any child is asked for.
  EXPECT_TRUE(gtk_tree_model_iter_has_child(fModel, &Iter));
}

TEST_F(OVOutlineModelTest, ChildrenAreAskedOnlyWhenTheRowOpens) {
  auto* A = fProgram.Make(true);
  A->Children = {fProgram.Make(), fProgram.Make()};
  fProgram.Top = {A};
  OVOutlineModelReload(fModel, nullptr, true);
  for (auto& [Item, Request, Index] : fProgram.Asked) {
    // Request 8 about A itself is allowed, as it decides whether the row can open; the count and
    // the children of A must wait.
    if (Request != 8) {
      EXPECT_NE(Item, A) << "request " << Request;
    }
  }
  fProgram.Asked.clear();
  Expand("0");
  const std::vector<std::tuple<void*, int64_t, int64_t>> Expected = {
      {A, 1, -1}, {A, 2, 0}, {A->Children[0], 8, -1}, {A, 2, 1}, {A->Children[1], 8, -1}};
  EXPECT_EQ(fProgram.Asked, Expected);
  EXPECT_EQ(OVOutlineModelShownRows(fModel), 3);
  // Closing forgets the level: opening again asks it again.
  GtkTreePath* Path = gtk_tree_path_new_from_string("0");
  // Closing takes two calls in this order, one before and one after the row closes, as a view
  // would make them.
  OVOutlineModelCollapsing(fModel, Path);
  OVOutlineModelCollapsed(fModel, Path);
  gtk_tree_path_free(Path);
  EXPECT_EQ(OVOutlineModelShownRows(fModel), 1);
  fProgram.Asked.clear();
  Expand("0");
  EXPECT_EQ(fProgram.Asked, Expected);
}

TEST_F(OVOutlineModelTest, ReloadWithNothingChangedEmitsNoSignalAndWalksLevelByLevel) {
  auto* A = fProgram.Make(true);
  auto* B = fProgram.Make(true);
  A->Children = {fProgram.Make(), fProgram.Make()};
  B->Children = {fProgram.Make()};
  fProgram.Top = {A, B};
  OVOutlineModelReload(fModel, nullptr, true);
  Expand("0");
  Expand("1");
  fSignals.clear();
  fProgram.Asked.clear();
  OVOutlineModelReload(fModel, nullptr, true);
  // Both levels are open and each item is the same pointer as before, so the reload finds nothing
  // to report.
  EXPECT_TRUE(fSignals.empty()) << Kinds().front();
  // Every child of one level is asked before any level below it.
  std::vector<std::tuple<void*, int64_t, int64_t>> ChildAsks;
  // Only the child requests are kept, since their order alone shows the walk: both root children,
  // then A's two, then B's one.
  for (auto& Ask : fProgram.Asked)
    if (std::get<1>(Ask) == 2) ChildAsks.push_back(Ask);
  const std::vector<std::tuple<void*, int64_t, int64_t>> Expected = {
      {nullptr, 2, 0}, {nullptr, 2, 1}, {A, 2, 0}, {A, 2, 1}, {B, 2, 0}};
  EXPECT_EQ(ChildAsks, Expected);
  EXPECT_TRUE(fProgram.FieldFaults.empty()) << fProgram.FieldFaults.front();
}

TEST_F(OVOutlineModelTest, ReplacedChildrenChangeInPlaceAndOnlyUnchangedOnesKeepTheirLevel) {
  auto* A = fProgram.Make(true);
  auto* B = fProgram.Make(true);
  A->Children = {fProgram.Make(), fProgram.Make()};
  B->Children = {fProgram.Make()};
  fProgram.Top = {A, B};
  OVOutlineModelReload(fModel, nullptr, true);
  Expand("0");
  Expand("1");
  EXPECT_EQ(OVOutlineModelShownRows(fModel), 5);
  // The program replaces B (same count) and frees it with its children.
  auto* NewB = fProgram.Make(true);
  // NewB is created while B is still alive, so the two cannot share an address and be taken for
  // the same item.
  NewB->Children = {fProgram.Make()};
  // The child goes before its parent, because B's list is read to find it.
  fProgram.Free(B->Children[0]);
  fProgram.Free(B);
  fProgram.Top[1] = NewB;
  fSignals.clear();
  OVOutlineModelReload(fModel, nullptr, true);
  // B's shown child goes first (the mirror already without it), then the row changes.
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"deleted 1:0", "changed 1"}));
  // B had one shown child, so a count of 0 under path 1 shows it left the model before the signal.
  EXPECT_EQ(fSignals[0].ParentCount, 0);
  EXPECT_EQ(fSignals[1].Item, NewB);
  GtkTreePath* Path = gtk_tree_path_new_from_string("1");
  EXPECT_FALSE(OVOutlineModelIsExpanded(fModel, Path));
  gtk_tree_path_free(Path);
  Path = gtk_tree_path_new_from_string("0");
  EXPECT_TRUE(OVOutlineModelIsExpanded(fModel, Path));
  gtk_tree_path_free(Path);
  // The rows are A, its two children and NewB, which puts NewB at row 3; B's old child no longer
  // counts.
  EXPECT_EQ(OVOutlineModelShownRows(fModel), 4);
  GtkTreePath* Found = OVOutlineModelFind(fModel, NewB);
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(OVOutlineModelRowOfPath(fModel, Found), 3);
  gtk_tree_path_free(Found);
}

TEST_F(OVOutlineModelTest, CountChangesAppendAndDropAtTheEnd) {
  fProgram.Top = {fProgram.Make(), fProgram.Make(), fProgram.Make(), fProgram.Make()};
  OVOutlineModelReload(fModel, nullptr, true);
  fSignals.clear();
  fProgram.Top.resize(2);
  OVOutlineModelReload(fModel, nullptr, true);
  // Rows go from the end backwards, so each deleted path is still right when it is announced. The
  // counts seen, 3 and then 2, are those after each removal.
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"deleted 3", "deleted 2"}));
  EXPECT_EQ(fSignals[0].ParentCount, 3);
  EXPECT_EQ(fSignals[1].ParentCount, 2);
  fSignals.clear();
  fProgram.Top.push_back(fProgram.Make(true));
  OVOutlineModelReload(fModel, nullptr, true);
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"inserted 2", "toggled 2"}));
  EXPECT_EQ(fSignals[0].ParentCount, 3);
}

TEST_F(OVOutlineModelTest, BadAnswers) {
  auto* A = fProgram.Make(true);
  fProgram.Top = {A, nullptr};
  OVOutlineModelReload(fModel, nullptr, true);
  // A null child is a row of its own, never asked (item 0 is the root).
  EXPECT_EQ(gtk_tree_model_iter_n_children(fModel, nullptr), 2);
  // Were the null child asked about its expandability, a request 8 with a null item would appear
  // here.
  for (auto& [Item, Request, Index] : fProgram.Asked) {
    if (Item == nullptr) {
      EXPECT_TRUE(Request == 1 || Request == 2);
    }
  }
  // An expandable item without children does not open.
  GtkTreePath* Path = gtk_tree_path_new_from_string("0");
  // The flag promises children, but the count answered is 0, so loading fails and the row stays
  // closed.
  EXPECT_FALSE(OVOutlineModelLoad(fModel, Path));
  gtk_tree_path_free(Path);
  // A null child cannot be loaded either.
  Path = gtk_tree_path_new_from_string("1");
  EXPECT_FALSE(OVOutlineModelLoad(fModel, Path));
  gtk_tree_path_free(Path);
  // A reload of an item that is not shown asks nothing.
  auto* Stranger = fProgram.Make(true);
  fProgram.Asked.clear();
  fSignals.clear();
  OVOutlineModelReload(fModel, Stranger, true);
  EXPECT_TRUE(fProgram.Asked.empty());
  EXPECT_TRUE(fSignals.empty());
  // A negative count is no child.
  struct TNegative {
    static void Ask(void*, OVOutlineData& Data) {
      if (Data.request == 1) Data.count = -5;
    }
  };
  // Replaces the source while the model still holds two rows; the reload must then treat the count
  // of -5 as 0 and drop both.
  OVOutlineModelSetSource(fModel, &TNegative::Ask, nullptr);
  OVOutlineModelReload(fModel, nullptr, true);
  EXPECT_EQ(gtk_tree_model_iter_n_children(fModel, nullptr), 0);
  EXPECT_EQ(OVOutlineModelShownRows(fModel), 0);
}

TEST_F(OVOutlineModelTest, RowsFollowExpansion) {
  auto* A = fProgram.Make(true);
  auto* B = fProgram.Make(true);
  auto* B0 = fProgram.Make(true);
  B0->Children = {fProgram.Make(), fProgram.Make()};
  A->Children = {fProgram.Make()};
  B->Children = {B0, fProgram.Make()};
  fProgram.Top = {A, B, fProgram.Make()};
  OVOutlineModelReload(fModel, nullptr, true);
  // The outer row opens before the inner one, because path 1:0 does not exist in the model until B
  // is loaded.
  Expand("1");
  Expand("1:0");
  // Rows: 0 A, 1 B, 2 B0, 3 B0/0, 4 B0/1, 5 B/1, 6 C
  const std::vector<std::pair<const char*, int64_t>> Table = {{"0", 0}, {"1", 1}, {"1:0", 2}, {"1:0:0", 3},
                                                              {"1:0:1", 4}, {"1:1", 5}, {"2", 6}};
  // Each pair is checked in both directions, so the two conversions must be inverses over all
  // seven shown rows.
  for (auto& [P, R] : Table) {
    EXPECT_EQ(Row(P), R) << P;
    EXPECT_EQ(PathOfRow(R), P);
  }
  EXPECT_EQ(PathOfRow(7), "none");
  EXPECT_EQ(PathOfRow(-1), "none");
  Expand("0");
  // Opening A puts its one child at row 1 and pushes everything after it down by one, so the last
  // item moves from 6 to 7.
  EXPECT_EQ(Row("2"), 7);
  EXPECT_EQ(PathOfRow(1), "0:0");
  EXPECT_EQ(Row("0:0"), 1);
  GtkTreePath* Path = gtk_tree_path_new_from_string("1");
  OVOutlineModelCollapsing(fModel, Path);
  OVOutlineModelCollapsed(fModel, Path);
  gtk_tree_path_free(Path);
  // Hidden rows have no number. With B closed the shown rows are A, its child, B and the last
  // item, hence row 3 for path 2 and four in total.
  EXPECT_EQ(Row("1:0"), -1);
  EXPECT_EQ(Row("2"), 3);
  EXPECT_EQ(OVOutlineModelShownRows(fModel), 4);
}

}  // namespace
