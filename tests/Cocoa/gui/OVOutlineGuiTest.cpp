/*
 * Drives an outline control in a real GTK window and checks what it asks, which events it sends
 * and which rows it shows. TOlnGuiProgram plays the program: its item tree is the data, and its
 * handler answers from that tree and logs requests and events. The fixture builds the window,
 * hooks the handler to the outline and counts the GTK model's row signals. Each test fills the
 * tree, shows the window, then acts as the user through GTK calls or as the program through the
 * outline functions. The logs are then compared with the rows, and they are cleared between steps
 * so that a comparison covers one action.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVTable.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Outlines in a window: what the program is asked and when, the outline
// events, reloads (pointers replaced, nothing changed) and bad answers.

namespace {

// A node of the program's tree, known to the outline only by its address, passed as void*.
// Children holds borrowed pointers, since Owned keeps the items alive, and an entry may be null.
struct TOlnGuiItem {
  // Must not be empty: the handler reads it on events to prove that the item is still there.
  std::string Text;
  // Answered on its own, whatever Children holds, so an item can claim to open and yet have no
  // children.
  bool Expandable = false;
  // Leaves a text request unanswered; the row then shows an empty text.
  bool NoText = false;
  std::vector<TOlnGuiItem*> Children;
};

// The program: owns its items (and frees them), answers 2100 by reading
// them, so that a stale pointer handed back is caught by AddressSanitizer.
struct TOlnGuiProgram {
  // Each item has its own allocation, so growing this vector does not move items the outline knows
  // by address.
  std::vector<std::unique_ptr<TOlnGuiItem>> Owned;
  std::vector<TOlnGuiItem*> Top;
  std::vector<std::tuple<void*, int64_t, int64_t>> Asked;  // item, request, index (request 2) or -1
  std::vector<std::pair<int64_t, void*>> Events;           // 2101..2106, 1405 with an item
  std::vector<int64_t> EditRows;                           // 1407 and 1409 while editing
  // A non-zero value here, or in the two fields below, is returned for the matching question and
  // refuses it.
  int64_t RefuseExpand = 0;
  int64_t RefuseCollapse = 0;
  int64_t RefuseSelect = 0;
  int64_t DrawAnswer = 0;
  // Off by default, because paints come at times a test does not control and would upset exact
  // comparisons of Events.
  bool RecordDraws = false;
  bool ReloadWhileAsked = false;  // answering requests 1, 2 and 8 reloads the whole outline

  // The returned pointer stays valid until Free is called on it or the program object goes.
  TOlnGuiItem* Make(const std::string& Text, bool Expandable = false) {
    Owned.push_back(std::make_unique<TOlnGuiItem>());
    Owned.back()->Text = Text;
    Owned.back()->Expandable = Expandable;
    return Owned.back().get();
  }
  // Empties the slot but keeps it in the vector. The caller must also take the pointer out of Top
  // or Children before the outline asks again, or the handler would hand it out once more.
  void Free(TOlnGuiItem* Item) {
    for (auto& Each : Owned)
      if (Each.get() == Item) Each.reset();
  }
  // Compares addresses without reading the item, so a freed pointer may be passed. After a Free an
  // empty slot equals null, so callers test for null separately.
  bool Live(void* Item) const {
    return std::any_of(Owned.begin(), Owned.end(), [&](auto& Each) { return Each.get() == Item; });
  }
  // Null stands for the root level. Any other pointer is read through, so it must be a live item.
  std::vector<TOlnGuiItem*>& ChildrenOf(void* Item) {
    return Item == nullptr ? Top : static_cast<TOlnGuiItem*>(Item)->Children;
  }
  size_t Count(int64_t Id) const {
    return static_cast<size_t>(std::count_if(Events.begin(), Events.end(), [&](auto& E) { return E.first == Id; }));
  }

  // Gets the program through Data. What Info points to depends on Id: a request struct to fill in,
  // the item itself, or draw and edit details. A return of 0 lets the action go on.
  static int64_t Handle(OVHandle Handle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TOlnGuiProgram*>(Data);
    switch (Id) {
      case evOutlineData: {
        auto* Ask = static_cast<OVOutlineData*>(Info);
        // Reloads before the answer is written, so the outline is still in the middle of its own
        // question. If that reload asked again, it would come back to this line without end.
        if (Self->ReloadWhileAsked && Ask->request != 4) OVControlOutlineReload(Handle, nullptr, 1);
        // Requests without an index are logged with -1, so a test can compare whole tuples: the
        // child count of A is {A, 1, -1} and its third child is {A, 2, 2}.
        Self->Asked.emplace_back(Ask->item, Ask->request, Ask->request == 2 ? Ask->index : -1);
        auto* Item = static_cast<TOlnGuiItem*>(Ask->item);
        switch (Ask->request) {
          case 1:
            Ask->count = static_cast<int64_t>(Self->ChildrenOf(Item).size());
            break;
          case 2: {
            auto& Children = Self->ChildrenOf(Item);
            // The sign is tested before the cast to size_t. An index outside the list gives null:
            // with two children, index 2 is answered with null.
            Ask->child = Ask->index >= 0 && size_t(Ask->index) < Children.size() ? Children[size_t(Ask->index)] : nullptr;
            break;
          }
          case 4:
            // The text slot must arrive null, because an item with NoText leaves it untouched as
            // its answer.
            EXPECT_EQ(Ask->text, nullptr);
            EXPECT_NE(Item, nullptr);
            // The string comes from a Create call; the handler neither keeps nor releases it.
            if (Item != nullptr && !Item->NoText)
              Ask->text = CFStringCreateWithBytes(Item->Text.data(), Item->Text.size(), kCFStringEncodingUTF8);
            break;
          case 8:
            EXPECT_NE(Item, nullptr);
            // The condition groups as (Item != nullptr && Item->Expandable), so a null item
            // answers 0. Yes is given as -1.
            Ask->expandable = Item != nullptr && Item->Expandable ? -1 : 0;
            break;
          default:
            ADD_FAILURE() << "request " << Ask->request;
        }
        return 0;
      }
      case evOutlineExpanding:
      case evOutlineCollapsing:
      case evOutlineExpanded:
      case evOutlineCollapsed:
      case evOutlineSelecting: {
        // For these events Info is the item itself, not a struct.
        auto* Item = static_cast<TOlnGuiItem*>(Info);
        EXPECT_NE(Item, nullptr) << Id;
        // The address is looked up before the text is read, so a stale pointer is reported
        // together with its event number.
        EXPECT_TRUE(Self->Live(Item)) << Id;
        if (Item != nullptr) {
          EXPECT_FALSE(Item->Text.empty());  // reads the item
        }
        // Logged before the answer is chosen, so a refused question still leaves one entry.
        Self->Events.emplace_back(Id, Info);
        // Only the three questions can be refused; the expanded and collapsed notices get 0.
        return Id == evOutlineExpanding ? Self->RefuseExpand
               : Id == evOutlineCollapsing ? Self->RefuseCollapse
               : Id == evOutlineSelecting  ? Self->RefuseSelect
                                           : 0;
      }
      case evOutlineSelectionChanged:
        // Stored with a null item, so loops over Events must skip null before they use an item.
        Self->Events.emplace_back(Id, nullptr);
        return 0;
      case evTableDraw: {
        auto* Draw = static_cast<OVTableDrawInfo*>(Info);
        // Draws that name an item must carry row -1 and a live item. These checks run on every
        // such draw, even when RecordDraws is off.
        if (Draw->item != nullptr) {
          EXPECT_EQ(Draw->row, -1);
          EXPECT_TRUE(Self->Live(Draw->item));
          EXPECT_FALSE(static_cast<TOlnGuiItem*>(Draw->item)->Text.empty());
          if (Self->RecordDraws) Self->Events.emplace_back(Id, Draw->item);
          return Self->DrawAnswer;
        }
        return 0;
      }
      case evTableCanEdit:
        Self->EditRows.push_back(static_cast<OVTableData*>(Info)->row);
        return 0;
      default:
        return 0;
    }
  }
};

// Holds one window with one outline and the program behind it. The handler keeps a pointer to
// fProgram, so it must be taken off before the fixture goes.
class OVOutlineGuiTest : public testing::Test {
protected:
  void SetUp() override {
    fWindow = OVWindowCreate(15, CGRect{{60, 60}, {320, 320}});
    ASSERT_NE(fWindow, nullptr);
    fRoot = OVControlCreateFromWindowRoot(fWindow);
    // The create call returns the scroll view around the outline. The outline itself, which takes
    // the handler and the properties, is fetched as its content below.
    fScroll = OVControlCreateOutline(1, CGRect{{10, 10}, {300, 300}});
    ASSERT_NE(fScroll, nullptr);
    OVControlSetParent(fScroll, fRoot, nullptr);
    fOutline = OVControlCreateFromScrollContent(fScroll);
    ASSERT_NE(fOutline, nullptr);
    ASSERT_EQ(OVControl::cast(fOutline)->kind(), OVControlKind::Outline);
    OVObjectSetEventHandler(fOutline, &TOlnGuiProgram::Handle, &fProgram);
    // The swapped connection passes the counter as the first argument, so a one-argument function
    // serves signals of different shapes. All four signals add to one total.
    GtkTreeModel* Model = gtk_tree_view_get_model(View());
    for (const char* Signal : {"row-inserted", "row-changed", "row-has-child-toggled"})
      fSignalIds.push_back(g_signal_connect_swapped(Model, Signal, G_CALLBACK(+[](int* N) { ++*N; }), &fRowSignals));
    fSignalIds.push_back(g_signal_connect_swapped(Model, "row-deleted", G_CALLBACK(+[](int* N) { ++*N; }), &fRowSignals));
  }

  void TearDown() override {
    // Disconnects while the view and its model still exist. The model is looked up again here, so
    // the view must keep the same one for the whole test.
    GtkTreeModel* Model = gtk_tree_view_get_model(View());
    for (gulong Id : fSignalIds) g_signal_handler_disconnect(Model, Id);
    // Cut before the disposals, so that nothing they trigger reaches the program. The objects then
    // go from the innermost outwards.
    OVObjectSetEventHandler(fOutline, nullptr, nullptr);
    OVObjectDispose(fOutline);
    OVObjectDispose(fScroll);
    OVObjectDispose(fRoot);
    OVObjectDispose(fWindow);
    PumpUntilIdle();
  }

  // Top must be filled before this call: the tests expect its rows right afterwards, without a
  // reload.
  void Show() {
    const int32_t Visible = 1;
    OVObjectSetProp(fWindow, prWindowVisible, 0, &Visible, sizeof Visible);
    WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(fWindow)));
  }

  // The GTK widget behind the outline; calls on it stand for what the user does.
  GtkTreeView* View() const { return GTK_TREE_VIEW(OVControl::cast(fOutline)->view()); }

  // The path of a row given as text ("1:0").
  struct TPath {
    GtkTreePath* P;
    // Indices count from 0 at each level, so "0:1" is the second child of the first top-level row.
    explicit TPath(const char* Text) : P(gtk_tree_path_new_from_string(Text)) {}
    ~TPath() { gtk_tree_path_free(P); }
  };

  // The text the outline's cell shows for the row at Path.
  std::string TextAt(const char* PathText) {
    TPath Path(PathText);
    GtkTreeModel* Model = gtk_tree_view_get_model(View());
    GtkTreeIter Iter;
    if (!gtk_tree_model_get_iter(Model, &Iter, Path.P)) return "(no row)";
    GtkTreeViewColumn* Column = gtk_tree_view_get_column(View(), 0);
    // Has the column fill its cells for this row, as GTK does before it draws, so the text read
    // below belongs to this row and not to the last one painted.
    gtk_tree_view_column_cell_set_cell_data(Column, Model, &Iter, FALSE, FALSE);
    GList* Cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(Column));
    gchar* Text = nullptr;
    g_object_get(Cells->data, "text", &Text, nullptr);
    g_list_free(Cells);
    // A null text reads "(null)", which keeps it apart from an empty one; a path without a row
    // gave "(no row)" above.
    std::string S = Text != nullptr ? Text : "(null)";
    g_free(Text);
    return S;
  }

  void* ItemAtRow(int32_t Row) {
    // Starts as an address no item has, so a property that wrote nothing is not taken for a null
    // item.
    OVHandle Item = reinterpret_cast<OVHandle>(1);
    OVObjectGetProp(fOutline, prOutlineItem, Row, &Item, sizeof Item);
    return Item;
  }

  void Repaint() {
    bool Drawn = false;
    // Connected after the default handler, so the flag is set once the view has drawn itself.
    // FALSE lets the signal run on.
    const gulong Id = g_signal_connect_after(View(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer Data) {
                                               *static_cast<bool*>(Data) = true;
                                               return FALSE;
                                             }),
                                             &Drawn);
    gtk_widget_queue_draw(GTK_WIDGET(View()));
    EXPECT_TRUE(PumpUntil([&] { return Drawn; }));
    PumpUntilIdle();
    // The handler points at the local Drawn, so it must be gone before this function returns.
    g_signal_handler_disconnect(View(), Id);
  }

  // Keeps the order of Asked, so the result also proves the order of the questions. A null Item
  // picks the root level.
  std::vector<std::tuple<void*, int64_t, int64_t>> Requests(void* Item, std::initializer_list<int64_t> Kinds) {
    std::vector<std::tuple<void*, int64_t, int64_t>> R;
    for (auto& A : fProgram.Asked)
      if (std::get<0>(A) == Item && std::find(Kinds.begin(), Kinds.end(), std::get<1>(A)) != Kinds.end()) R.push_back(A);
    return R;
  }

  OVHandle fWindow = nullptr;
  OVHandle fRoot = nullptr;
  OVHandle fScroll = nullptr;
  OVHandle fOutline = nullptr;
  TOlnGuiProgram fProgram;
  int fRowSignals = 0;
  std::vector<gulong> fSignalIds;
};

TEST_F(OVOutlineGuiTest, ShapeAndChildrenAskedInOrderOnlyWhenOpened) {
  auto* A = fProgram.Make("A", true);
  for (int I = 0; I < 4; ++I) A->Children.push_back(fProgram.Make("A" + std::to_string(I)));
  fProgram.Top = {A, fProgram.Make("B")};
  Show();
  // Header-less, one column (renamed on wrapping) that is the outline column and keeps its width.
  EXPECT_FALSE(gtk_tree_view_get_headers_visible(View()));
  ASSERT_EQ(gtk_tree_view_get_n_columns(View()), 1u);
  GtkTreeViewColumn* Column = gtk_tree_view_get_column(View(), 0);
  EXPECT_EQ(gtk_tree_view_get_expander_column(View()), Column);
  EXPECT_FALSE(gtk_tree_view_column_get_expand(Column));
  EXPECT_STREQ(gtk_tree_view_column_get_title(Column), "");
  // The root level is asked; A's children are not, until A opens.
  EXPECT_EQ(Requests(nullptr, {2}), (std::vector<std::tuple<void*, int64_t, int64_t>>{{nullptr, 2, 0}, {nullptr, 2, 1}}));
  EXPECT_TRUE(Requests(A, {1, 2}).empty());
  EXPECT_EQ(TextAt("0"), "A");
  // While A is closed its children have no row: A is row 0 and B is row 1.
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, fProgram.Top[1]), 1);
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, A->Children[2]), -1);

  // The user opens A: 2101, the children in ascending order, then 2103.
  TPath Path("0");
  // FALSE opens this level only. The call passes through GTK's own expansion test, so the outline
  // can ask the program first.
  ASSERT_TRUE(gtk_tree_view_expand_row(View(), Path.P, FALSE));
  PumpUntilIdle();
  ASSERT_GE(fProgram.Events.size(), 2u);
  EXPECT_EQ(fProgram.Events[0], std::make_pair(int64_t(evOutlineExpanding), static_cast<void*>(A)));
  EXPECT_EQ(fProgram.Events[1], std::make_pair(int64_t(evOutlineExpanded), static_cast<void*>(A)));
  // One count, then the children 0 to 3, with nothing asked twice.
  std::vector<std::tuple<void*, int64_t, int64_t>> Expected = {{A, 1, -1}};
  for (int64_t I = 0; I < 4; ++I) Expected.emplace_back(A, 2, I);
  EXPECT_EQ(Requests(A, {1, 2}), Expected);
  EXPECT_TRUE(OVControlOutlineIsItemExpanded(fOutline, A));
  // The open children count as rows: A is 0, A0 to A3 are 1 to 4 and B is 5, so row 6 is past the
  // end.
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, A->Children[2]), 3);
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, fProgram.Top[1]), 5);
  EXPECT_EQ(ItemAtRow(3), A->Children[2]);
  EXPECT_EQ(ItemAtRow(5), fProgram.Top[1]);
  EXPECT_EQ(ItemAtRow(6), nullptr);
  EXPECT_EQ(TextAt("0:3"), "A3");

  // The user closes it: 2102, then 2104.
  fProgram.Events.clear();
  ASSERT_TRUE(gtk_tree_view_collapse_row(View(), Path.P));
  PumpUntilIdle();
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineCollapsing, A}, {evOutlineCollapsed, A}}));
  EXPECT_FALSE(OVControlOutlineIsItemExpanded(fOutline, A));
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, fProgram.Top[1]), 1);
}

TEST_F(OVOutlineGuiTest, RefusedExpandOrCollapseChangesNothing) {
  auto* A = fProgram.Make("A", true);
  A->Children = {fProgram.Make("A0")};
  fProgram.Top = {A};
  Show();
  fProgram.RefuseExpand = 1;
  TPath Path("0");
  EXPECT_FALSE(gtk_tree_view_expand_row(View(), Path.P, FALSE));
  PumpUntilIdle();
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineExpanding, A}}));
  EXPECT_FALSE(gtk_tree_view_row_expanded(View(), Path.P));
  EXPECT_FALSE(OVControlOutlineIsItemExpanded(fOutline, A));
  // The refusal comes before loading, so neither the count nor a child of A was asked.
  EXPECT_TRUE(Requests(A, {1, 2}).empty());
  // Opened by the user, a refused collapse keeps it open.
  fProgram.RefuseExpand = 0;
  ASSERT_TRUE(gtk_tree_view_expand_row(View(), Path.P, FALSE));
  fProgram.RefuseCollapse = 1;
  fProgram.Events.clear();
  EXPECT_FALSE(gtk_tree_view_collapse_row(View(), Path.P));
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineCollapsing, A}}));
  EXPECT_TRUE(OVControlOutlineIsItemExpanded(fOutline, A));
  EXPECT_EQ(ItemAtRow(1), A->Children[0]);
}

TEST_F(OVOutlineGuiTest, TextsAreAskedWhenDrawnAndNoneShowsEmpty) {
  auto* A = fProgram.Make("first");
  auto* B = fProgram.Make("second");
  B->NoText = true;
  fProgram.Top = {A, B, nullptr};
  Show();
  // Drops the questions asked while showing; what is logged next comes from the repaint.
  fProgram.Asked.clear();
  Repaint();
  // One text per item, asked at paint time; a null child is shown empty and never asked.
  EXPECT_FALSE(Requests(A, {4}).empty());
  EXPECT_FALSE(Requests(B, {4}).empty());
  EXPECT_TRUE(Requests(nullptr, {4}).empty());
  EXPECT_EQ(TextAt("0"), "first");
  EXPECT_EQ(TextAt("1"), "");
  EXPECT_EQ(TextAt("2"), "");
  // Tells the null child's row from no row at all, as ItemAtRow gives null for both.
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(View()), nullptr), 3);
  EXPECT_EQ(ItemAtRow(2), nullptr);
}

TEST_F(OVOutlineGuiTest, ReloadAfterEveryChildWasReplacedHandsOutOnlyNewPointers) {
  auto* P = fProgram.Make("P", true);
  auto* C1 = fProgram.Make("C1", true);
  C1->Children = {fProgram.Make("D0")};
  P->Children = {fProgram.Make("C0"), C1};
  auto* Q = fProgram.Make("Q", true);
  Q->Children = {fProgram.Make("Q0")};
  fProgram.Top = {P, Q};
  Show();
  // Opened from the outside in: C1 has no row until P is open.
  OVControlOutlineSetItemExpanded(fOutline, P, 1);
  OVControlOutlineSetItemExpanded(fOutline, C1, 1);
  OVControlOutlineSetItemExpanded(fOutline, Q, 1);
  ASSERT_TRUE(OVControlOutlineIsItemExpanded(fOutline, C1));
  // Rows: P, C0, C1, D0, Q, Q0. The user selects C1.
  TPath C1Path("0:1");
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(View()), C1Path.P);
  PumpUntilIdle();
  ASSERT_EQ(fProgram.Count(evOutlineSelectionChanged), 1u);

  // The program replaces every child of P at the same count and frees the old ones.
  auto* N1 = fProgram.Make("N1", true);
  N1->Children = {fProgram.Make("M0")};
  auto* N0 = fProgram.Make("N0");
  // The new items already exist, so none of them can be given a freed address and hide a stale
  // pointer. D0 goes before C1 because it is reached through C1.
  fProgram.Free(C1->Children[0]);
  fProgram.Free(P->Children[0]);
  fProgram.Free(C1);
  P->Children = {N0, N1};
  fProgram.Events.clear();
  // A null item with 1 reloads the root and the levels loaded below it.
  OVControlOutlineReload(fOutline, nullptr, 1);
  PumpUntilIdle();
  // Unchanged items keep their expansion; replaced ones start closed.
  EXPECT_TRUE(OVControlOutlineIsItemExpanded(fOutline, P));
  EXPECT_TRUE(OVControlOutlineIsItemExpanded(fOutline, Q));
  // N1 now sits at "0:1", where C1 was open, so expansion must follow the item and not the
  // position.
  EXPECT_FALSE(OVControlOutlineIsItemExpanded(fOutline, N1));
  TPath N1Path("0:1");
  EXPECT_FALSE(gtk_tree_view_row_expanded(View(), N1Path.P));
  // The selected item changed: one selection change.
  EXPECT_EQ(fProgram.Count(evOutlineSelectionChanged), 1u);
  // Every row, every draw and every event hands out live items only.
  const std::vector<void*> Rows = {P, N0, N1, Q, Q->Children[0]};
  for (int32_t Row = 0; Row < 5; ++Row) EXPECT_EQ(ItemAtRow(Row), Rows[size_t(Row)]) << Row;
  EXPECT_EQ(ItemAtRow(5), nullptr);
  fProgram.RecordDraws = true;
  Repaint();
  EXPECT_GT(fProgram.Count(evTableDraw), 0u);
  fProgram.Events.clear();
  ASSERT_TRUE(gtk_tree_view_expand_row(View(), N1Path.P, FALSE));
  EXPECT_EQ(fProgram.Events[0], std::make_pair(int64_t(evOutlineExpanding), static_cast<void*>(N1)));
  TPath N0Path("0:0");
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(View()), N0Path.P);
  PumpUntilIdle();
  EXPECT_EQ(fProgram.Count(evOutlineSelecting), 1u);
  for (auto& [Id, Item] : fProgram.Events) {
    if (Item != nullptr) {
      EXPECT_TRUE(fProgram.Live(Item)) << Id;
    }
  }
}

TEST_F(OVOutlineGuiTest, ReloadWithNothingChangedEmitsNoRowSignalNorSelectionChange) {
  for (int I = 0; I < 50; ++I) fProgram.Top.push_back(fProgram.Make("T" + std::to_string(I), I % 5 == 0));
  fProgram.Top[0]->Children = {fProgram.Make("c0"), fProgram.Make("c1")};
  Show();
  OVControlOutlineSetItemExpanded(fOutline, fProgram.Top[0], 1);
  TPath Path("3");
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(View()), Path.P);
  PumpUntilIdle();
  // Cleared after the set-up, which itself inserts rows, expands and selects.
  fRowSignals = 0;
  fProgram.Events.clear();
  fProgram.Asked.clear();
  OVControlOutlineReload(fOutline, nullptr, 1);
  PumpUntilIdle();
  EXPECT_EQ(fRowSignals, 0);
  EXPECT_TRUE(fProgram.Events.empty());
  // The loaded levels were asked again, each in ascending order.
  EXPECT_EQ(Requests(nullptr, {2}).size(), 50u);
  EXPECT_EQ(Requests(fProgram.Top[0], {2}).size(), 2u);
  EXPECT_TRUE(OVControlOutlineIsItemExpanded(fOutline, fProgram.Top[0]));
  // Shrinking the top level deletes the rows at the end; the selected row survives.
  fProgram.Top.resize(10);
  OVControlOutlineReload(fOutline, nullptr, 1);
  PumpUntilIdle();
  // 50 rows shrink to 10, so there are 40 deletions and no other row signal.
  EXPECT_EQ(fRowSignals, 40);
  EXPECT_TRUE(fProgram.Events.empty());
  // T0 is open with two children, so T9 is at row 9 + 2 = 11.
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, fProgram.Top[9]), 11);
}

TEST_F(OVOutlineGuiTest, ASelectedRowThatGoesChangesTheSelectionOnce) {
  auto* A = fProgram.Make("A", true);
  A->Children = {fProgram.Make("A0"), fProgram.Make("A1"), fProgram.Make("A2")};
  fProgram.Top = {A, fProgram.Make("B")};
  Show();
  OVControlOutlineSetItemExpanded(fOutline, A, 1);
  TPath Last("0:2");
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(View()), Last.P);
  PumpUntilIdle();
  fProgram.Events.clear();
  // The program drops two children and frees them; GTK deselects the row as it goes.
  fProgram.Free(A->Children[2]);
  fProgram.Free(A->Children[1]);
  // The freed pointers leave the list before the reload, because the handler answers straight from
  // it.
  A->Children.resize(1);
  OVControlOutlineReload(fOutline, A, 1);
  PumpUntilIdle();
  // Losing the selected row is reported but not asked about, so no selecting event comes first.
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineSelectionChanged, nullptr}}));
  EXPECT_EQ(gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(View())), 0);
  EXPECT_EQ(ItemAtRow(2), fProgram.Top[1]);
  // All children gone: the row closes and loses its expander.
  fProgram.Free(A->Children[0]);
  A->Children.clear();
  // A still answers that it is expandable; having no children is enough to close it.
  OVControlOutlineReload(fOutline, A, 1);
  PumpUntilIdle();
  EXPECT_FALSE(OVControlOutlineIsItemExpanded(fOutline, A));
  EXPECT_EQ(ItemAtRow(1), fProgram.Top[1]);
  // A paint after the frees makes the handler check that each item drawn is live.
  Repaint();
}

TEST_F(OVOutlineGuiTest, ClickingTheExpanderOpensThroughTheEvents) {
  auto* A = fProgram.Make("A", true);
  A->Children = {fProgram.Make("A0")};
  fProgram.Top = {A, fProgram.Make("B")};
  Show();
  TPath Path("0");
  GdkRectangle Cell{};
  gtk_tree_view_get_cell_area(View(), Path.P, gtk_tree_view_get_column(View(), 0), &Cell);
  GdkRectangle Background{};
  gtk_tree_view_get_background_area(View(), Path.P, gtk_tree_view_get_column(View(), 0), &Background);
  ASSERT_GT(Cell.x, Background.x);  // room for the expander left of the cell
  GdkWindow* Bin = gtk_tree_view_get_bin_window(View());
  // The expander lies between the left edge of the row's background and that of the cell, so the
  // middle of that gap hits it: edges at 0 and 20 would give 10.
  const double X = (Background.x + Cell.x) / 2.0;
  const double Y = Cell.y + Cell.height / 2.0;
  // The view takes a click on the arrow the pointer is over.
  PutMotionEvent(Bin, X, Y);
  PumpUntilIdle();
  PutButtonEvent(Bin, GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(Bin, GDK_BUTTON_RELEASE, 1, X, Y);
  ASSERT_TRUE(PumpUntil([&] { return gtk_tree_view_row_expanded(View(), Path.P) != FALSE; }));
  PumpUntilIdle();
  // Whether GTK also selects the row depends on whether it saw the pointer
  // over the arrow before the press; the expansion events are what counts.
  std::vector<std::pair<int64_t, void*>> Expansion;
  for (const auto& Event : fProgram.Events)
    if (Event.first != evOutlineSelecting && Event.first != evOutlineSelectionChanged) Expansion.push_back(Event);
  ASSERT_GE(Expansion.size(), 2u);
  EXPECT_EQ(Expansion[0], std::make_pair(int64_t(evOutlineExpanding), static_cast<void*>(A)));
  EXPECT_EQ(Expansion[1], std::make_pair(int64_t(evOutlineExpanded), static_cast<void*>(A)));
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, fProgram.Top[1]), 2);
}

TEST_F(OVOutlineGuiTest, AReloadFromInsideAnAnswerIsIgnored) {
  auto* A = fProgram.Make("A", true);
  A->Children = {fProgram.Make("A0"), fProgram.Make("A1")};
  fProgram.Top = {A, fProgram.Make("B")};
  // Set before the window is shown, so the first load of the root level already meets reloads from
  // inside its answers.
  fProgram.ReloadWhileAsked = true;
  Show();
  EXPECT_EQ(ItemAtRow(1), fProgram.Top[1]);
  TPath Path("0");
  ASSERT_TRUE(gtk_tree_view_expand_row(View(), Path.P, FALSE));
  OVControlOutlineReload(fOutline, nullptr, 1);
  Repaint();
  // The rows are A, A0, A1 and B, so the nested reloads neither doubled nor lost a row.
  EXPECT_EQ(ItemAtRow(2), A->Children[1]);
  EXPECT_EQ(ItemAtRow(3), fProgram.Top[1]);
}

TEST_F(OVOutlineGuiTest, SelectionIsAskedAndReported) {
  fProgram.Top = {fProgram.Make("A"), fProgram.Make("B")};
  Show();
  GtkTreeSelection* Selection = gtk_tree_view_get_selection(View());
  fProgram.RefuseSelect = 1;
  TPath B("1");
  gtk_tree_selection_select_path(Selection, B.P);
  PumpUntilIdle();
  // The refused question is the only event: nothing was selected, so no change is reported.
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineSelecting, fProgram.Top[1]}}));
  EXPECT_EQ(gtk_tree_selection_count_selected_rows(Selection), 0);
  fProgram.RefuseSelect = 0;
  fProgram.Events.clear();
  gtk_tree_selection_select_path(Selection, B.P);
  PumpUntilIdle();
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineSelecting, fProgram.Top[1]},
                                                                       {evOutlineSelectionChanged, nullptr}}));
  // Starts at a value that is neither a row nor -1, so an unwritten property shows up.
  int64_t Selected = -2;
  OVObjectGetProp(fOutline, prTableSelectedIndex, 0, &Selected, sizeof Selected);
  EXPECT_EQ(Selected, 1);
  // The program's own selection is not asked; the change is reported.
  fProgram.Events.clear();
  const int64_t Row = 0;
  OVObjectSetProp(fOutline, prTableSelectedIndex, 0, &Row, sizeof Row);
  // Checked without pumping the loop, so the report must come during the property call itself.
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineSelectionChanged, nullptr}}));
}

TEST_F(OVOutlineGuiTest, ProgramExpansionAndBadInput) {
  auto* A = fProgram.Make("A", true);
  auto* Empty = fProgram.Make("Empty", true);  // expandable, no children
  auto* Leaf = fProgram.Make("Leaf");
  A->Children = {fProgram.Make("A0"), nullptr};
  fProgram.Top = {A, Empty, Leaf};
  Show();
  // The program opens A: not asked back, told afterwards.
  OVControlOutlineSetItemExpanded(fOutline, A, 1);
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineExpanded, A}}));
  EXPECT_TRUE(OVControlOutlineIsItemExpanded(fOutline, A));
  // A null child is a row, shown empty.
  EXPECT_EQ(ItemAtRow(2), nullptr);
  EXPECT_EQ(TextAt("0:1"), "");
  // The null child takes a row too: A 0, A0 1, null 2, Empty 3, Leaf 4.
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, Leaf), 4);
  // Items that cannot open stay closed.
  fProgram.Events.clear();
  OVControlOutlineSetItemExpanded(fOutline, Leaf, 1);
  OVControlOutlineSetItemExpanded(fOutline, Empty, 1);
  PumpUntilIdle();
  EXPECT_FALSE(OVControlOutlineIsItemExpanded(fOutline, Leaf));
  EXPECT_FALSE(OVControlOutlineIsItemExpanded(fOutline, Empty));
  EXPECT_TRUE(fProgram.Events.empty());
  // An item that is not shown: nothing asked, -1, not expanded.
  auto* Stranger = fProgram.Make("Stranger", true);
  fProgram.Asked.clear();
  OVControlOutlineReload(fOutline, Stranger, 1);
  OVControlOutlineSetItemExpanded(fOutline, Stranger, 1);
  EXPECT_TRUE(fProgram.Asked.empty());
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, Stranger), -1);
  EXPECT_EQ(OVControlOutlineIsItemExpanded(fOutline, Stranger), 0);
  // Null names no row, even though a null child is on show at row 2.
  EXPECT_EQ(OVControlOutlineGetItemRow(fOutline, nullptr), -1);
  // A child count that shrinks between two asks: the rows at the end go.
  A->Children.resize(1);
  fProgram.Events.clear();
  OVControlOutlineReload(fOutline, A, 1);
  PumpUntilIdle();
  EXPECT_EQ(ItemAtRow(2), Empty);
  // Reloading A alone re-asks it; it becomes a leaf and closes.
  A->Expandable = false;
  // With 0 the item is asked about again without its children, which is how the outline learns
  // that Expandable changed.
  OVControlOutlineReload(fOutline, A, 0);
  PumpUntilIdle();
  EXPECT_FALSE(OVControlOutlineIsItemExpanded(fOutline, A));
  EXPECT_EQ(ItemAtRow(1), Empty);
  // The program closes: told afterwards.
  A->Expandable = true;
  // Needed before the expansion: the outline still holds the earlier answer that A cannot open.
  OVControlOutlineReload(fOutline, A, 0);
  OVControlOutlineSetItemExpanded(fOutline, A, 1);
  fProgram.Events.clear();
  OVControlOutlineSetItemExpanded(fOutline, A, 0);
  // The program's own close skips the collapsing question, so only the notice is logged.
  EXPECT_EQ(fProgram.Events, (std::vector<std::pair<int64_t, void*>>{{evOutlineCollapsed, A}}));
}

TEST_F(OVOutlineGuiTest, CellsAreToldTheItemAndEditWithItsRow) {
  auto* A = fProgram.Make("A", true);
  A->Children = {fProgram.Make("A0"), fProgram.Make("A1")};
  fProgram.Top = {A, fProgram.Make("B")};
  Show();
  OVControlOutlineSetItemExpanded(fOutline, A, 1);
  fProgram.RecordDraws = true;
  fProgram.DrawAnswer = 1;
  fProgram.Events.clear();
  Repaint();
  // A set, because one item may be drawn several times in a repaint.
  std::set<void*> Drawn;
  for (auto& [Id, Item] : fProgram.Events)
    if (Id == evTableDraw) Drawn.insert(Item);
  EXPECT_EQ(Drawn, (std::set<void*>{A, A->Children[0], A->Children[1], fProgram.Top[1]}));
  // Editing asks with the item's row.
  OVControlTableEdit(fOutline, 2, 0);
  PumpUntilIdle();
  // With A open, row 2 is A1: the edit uses the visible row number, not the index among its
  // siblings.
  EXPECT_EQ(fProgram.EditRows, (std::vector<int64_t>{2}));
  OVControlTableEdit(fOutline, -1, 0);
  PumpUntilIdle();
}

}  // namespace
