/*
 * Presents a program's tree of items to GtkTreeView as a GtkTreeModel that asks for each level
 * only when the view walks into it. Every request goes through one callback and one shared record,
 * and the answers are kept in a mirror of nodes to which the tree iterators point. The mirror also
 * follows which rows are open and how many rows each shows, so row numbers and tree paths convert
 * without walking every row. The owner reports opening and closing of rows, and a reload compares
 * the program's answers with the mirror and signals the differences. While a load or reload is
 * asking, a counter blocks further ones, because they could free nodes still in use.
 */
#include "Cocoa/OVOutline.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Cocoa/OVTableExport.h"

// The outline model: a mirror of the items the view walked. Iterators hold
// a node; a node lives as long as its row, so iterators persist.

namespace {

struct TOlnNode;
struct TOlnPool;

// Nodes come from the mirror's pool: a level of 100,000 rows would
// otherwise be 100,000 allocations among the view's own for its rows.
struct TOlnGive {
  // Stays nullptr only in an empty pointer, for which unique_ptr never calls the deleter.
  TOlnPool* Pool = nullptr;
  // Defined after TOlnPool, whose members it needs.
  void operator()(TOlnNode* Node) const;
};
using TOlnNodePtr = std::unique_ptr<TOlnNode, TOlnGive>;

// Index is the node's position in Parent->Children, so siblings are reached without a search. Only
// the mirror's root and nodes in the pool have no Parent.
struct TOlnNode {
  // The program's pointer, compared and handed back but never followed here. A null item is an
  // empty row that cannot be opened.
  void* Item = nullptr;
  TOlnNode* Parent = nullptr;
  int32_t Index = 0;         // among the parent's children
  bool Expandable = false;   // the program's answer to request 8
  bool Loaded = false;       // Children mirror the program's children
  bool Expanded = false;     // the view shows the children
  int64_t Below = 0;         // rows shown below this one: 0 unless expanded
  std::vector<TOlnNodePtr> Children;
};

// Nodes in chunks, given back to a spare list; the memory goes with the model.
struct TOlnPool {
  // A level of 100,000 rows takes 25 chunks. Chunks are never moved or freed before the pool goes,
  // so a node's address stays valid for iterators.
  static constexpr size_t ChunkSize = 4096;
  std::vector<std::unique_ptr<TOlnNode[]>> Chunks;
  std::vector<TOlnNode*> Spare;
  // Starts at the full mark, so the first take allocates a chunk.
  size_t Used = ChunkSize;  // in the last chunk

  TOlnNodePtr take() {
    TOlnNode* Node = nullptr;
    // Returned nodes are used up before a chunk is touched; they come back reset and need no
    // clearing here.
    if (!Spare.empty()) {
      Node = Spare.back();
      Spare.pop_back();
    } else {
      if (Used == ChunkSize) {
        Chunks.push_back(std::make_unique<TOlnNode[]>(ChunkSize));
        Used = 0;
      }
      Node = &Chunks.back()[Used++];
    }
    return TOlnNodePtr(Node, TOlnGive{this});
  }
};

// Does not free the node but resets it and puts it on the spare list. Destroying Children runs
// this same function for each child, so a whole subtree returns to the pool.
void TOlnGive::operator()(TOlnNode* Node) const {
  std::vector<TOlnNodePtr>().swap(Node->Children);  // gives the subtree back first
  Node->Item = nullptr;
  Node->Parent = nullptr;
  Node->Index = 0;
  Node->Expandable = Node->Loaded = Node->Expanded = false;
  Node->Below = 0;
  Pool->Spare.push_back(Node);
}

// The state behind one model. Its source callback is borrowed along with Context.
struct TOlnMirror {
  TOlnPool Pool;  // outlives Root, whose subtree goes back to it
  TOlnNode Root;
  OVOutlineAsk Ask = nullptr;
  void* Context = nullptr;
  OVOutlineData Data{};  // one record for every request: only the answering field is cleared
  // Above 0 while a level is being asked or reloaded; OlnLoad and OVOutlineModelReload then refuse
  // to start.
  int32_t Reloading = 0;
  bool Quiet = false;  // no view shows the model: no row signal
  TOlnMirror() {
    // The root is always loaded and expanded: OlnLoad never asks for it, its level is filled by a
    // reload with a null item, and its Below is the number of rows shown in all.
    Root.Loaded = true;
    Root.Expanded = true;
  }
};

// The GObject part must come first for the casts between the two to hold. The mirror is a separate
// C++ object because GLib allocates the instance without running constructors.
struct TOlnModel {
  GObject Parent;
  TOlnMirror* Mirror;
};
struct TOlnModelClass {
  GObjectClass Parent;
};

// Marks an iterator as valid; 0 marks an invalid one. It never changes, since iterators outlast
// changes to the tree.
constexpr gint OlnStamp = 0x4f564f4d;
// Paths index with gint: no level holds more rows than a table.
constexpr int64_t OlnMaxChildren = std::min<int64_t>(OVTableMaxRows, G_MAXINT);

TOlnMirror& OlnMirror(GtkTreeModel* Model) { return *reinterpret_cast<TOlnModel*>(Model)->Mirror; }

// --- asking ---------------------------------------------------------------------------------

bool OlnAskable(const TOlnMirror& M, const TOlnNode* Node) { return Node == &M.Root || Node->Item != nullptr; }

void OlnCall(TOlnMirror& M) {
  // Without a source the cleared answer stands, so a model with no callback looks empty.
  if (M.Ask != nullptr) M.Ask(M.Context, M.Data);
}

int64_t OlnAskCount(TOlnMirror& M, const TOlnNode* Node) {
  // A null child is shown empty: it is never asked (0 would mean the root).
  if (!OlnAskable(M, Node)) return 0;
  // The root's item is null, which is how the program recognises a request for the top level.
  M.Data.item = Node->Item;
  M.Data.request = 1;
  M.Data.count = 0;
  OlnCall(M);
  // A negative answer counts as 0 and one that is too large is cut to the limit, so the result
  // always fits a path index.
  return std::clamp<int64_t>(M.Data.count, 0, OlnMaxChildren);
}

void* OlnAskChild(TOlnMirror& M, const TOlnNode* Node, int64_t Index) {
  M.Data.item = Node->Item;
  M.Data.request = 2;
  M.Data.index = Index;
  M.Data.child = nullptr;
  OlnCall(M);
  // Read at once, because the next request uses the same record.
  return M.Data.child;
}

bool OlnAskExpandable(TOlnMirror& M, void* Item) {
  if (Item == nullptr) return false;
  M.Data.item = Item;
  M.Data.request = 8;
  M.Data.expandable = 0;
  OlnCall(M);
  return M.Data.expandable != 0;
}

// --- structure ------------------------------------------------------------------------------

bool OlnHasChild(const TOlnMirror& M, const TOlnNode* Node) {
  if (Node == &M.Root) return !Node->Children.empty();
  // An expandable row that was not asked yet claims to have children, so the view shows its
  // expander without a request. Once loaded, the real children decide.
  return Node->Expandable && (!Node->Loaded || !Node->Children.empty());
}

// Rows shown below Node changed by Delta: every expanded ancestor counts them.
void OlnPropagate(TOlnNode* Node, int64_t Delta) {
  for (TOlnNode* P = Node; P != nullptr; P = P->Parent) {
    // A closed node shows nothing below it, so neither it nor anything above it counts the change.
    if (!P->Expanded) return;
    P->Below += Delta;
  }
}

void OlnLoad(TOlnMirror& M, TOlnNode* Node) {
  // Also returns while another level is being asked; the node then stays unloaded, looks empty to
  // the caller and is asked on a later visit. No row signals are sent here, as the view itself is
  // asking for the level.
  if (Node->Loaded || M.Reloading > 0) return;
  // A reload from inside an answer could free the node being loaded.
  ++M.Reloading;
  const int64_t Count = OlnAskCount(M, Node);
  Node->Children.reserve(static_cast<size_t>(Count));
  for (int64_t I = 0; I < Count; ++I) {
    TOlnNodePtr Child = M.Pool.take();
    Child->Item = OlnAskChild(M, Node, I);
    Child->Parent = Node;
    Child->Index = static_cast<int32_t>(I);
    Child->Expandable = OlnAskExpandable(M, Child->Item);
    Node->Children.push_back(std::move(Child));
  }
  // Set only when the whole level is in, so a path lookup made from inside an answer does not
  // enter a half-filled level.
  Node->Loaded = true;
  --M.Reloading;
}

TOlnNode* OlnIterNode(GtkTreeModel*, const GtkTreeIter* Iter) {
  // An iterator that is null or carries another stamp gives nullptr, which the callers treat as no
  // row.
  return Iter != nullptr && Iter->stamp == OlnStamp ? static_cast<TOlnNode*>(Iter->user_data) : nullptr;
}

// Fills Iter and returns true, or invalidates it and returns false for a null node; the interface
// functions pass this result straight on to GTK.
bool OlnSetIter(GtkTreeIter* Iter, TOlnNode* Node) {
  if (Node == nullptr) {
    Iter->stamp = 0;
    return false;
  }
  Iter->stamp = OlnStamp;
  Iter->user_data = Node;
  Iter->user_data2 = nullptr;
  Iter->user_data3 = nullptr;
  return true;
}

GtkTreePath* OlnPathOf(const TOlnMirror& M, const TOlnNode* Node) {
  std::vector<gint> Indices;
  // Indices are gathered from the node upwards and appended in reverse: child 2 of top row 5
  // gathers 2, 5 and gives the path 5:2. The caller frees the path.
  for (const TOlnNode* N = Node; N != &M.Root && N != nullptr; N = N->Parent) Indices.push_back(N->Index);
  GtkTreePath* Path = gtk_tree_path_new();  // the root's path is empty
  for (auto Index = Indices.rbegin(); Index != Indices.rend(); ++Index) gtk_tree_path_append_index(Path, *Index);
  return Path;
}

TOlnNode* OlnNodeAt(TOlnMirror& M, GtkTreePath* Path) {
  if (Path == nullptr) return nullptr;
  gint Depth = 0;
  const gint* Indices = gtk_tree_path_get_indices_with_depth(Path, &Depth);
  TOlnNode* Node = &M.Root;
  for (gint I = 0; I < Depth; ++I) {
    // Only looks at what is loaded and never asks the program; a path into an unloaded level has
    // no node.
    if (!Node->Loaded || Indices[I] < 0 || static_cast<size_t>(Indices[I]) >= Node->Children.size()) return nullptr;
    Node = Node->Children[static_cast<size_t>(Indices[I])].get();
  }
  // The empty path is the root, which is not a row and so is not handed out.
  return Depth > 0 ? Node : nullptr;
}

void OlnEmitToggled(GtkTreeModel* Model, TOlnMirror& M, TOlnNode* Node) {
  // The root has no row the signal could name.
  if (Node == &M.Root) return;
  GtkTreePath* Path = OlnPathOf(M, Node);
  GtkTreeIter Iter;
  OlnSetIter(&Iter, Node);
  if (!M.Quiet) gtk_tree_model_row_has_child_toggled(Model, Path, &Iter);
  gtk_tree_path_free(Path);
}

// Forgets Node's children; the rows the view shows go with row-deleted
// (the last first, so every path is where the row was). The view closes a
// row whose last child goes.
void OlnDropChildren(GtkTreeModel* Model, TOlnMirror& M, TOlnNode* Node) {
  if (!Node->Loaded) return;
  // Only an open node has rows in the view; the children of a closed one are dropped below without
  // signals.
  if (Node->Expanded) {
    GtkTreePath* Path = OlnPathOf(M, Node);
    gtk_tree_path_append_index(Path, 0);
    while (!Node->Children.empty()) {
      TOlnNodePtr Last = std::move(Node->Children.back());
      Node->Children.pop_back();
      // The row goes together with everything shown under it, and this must be read before the
      // node is reset: a child with Below 4 takes 5 rows away.
      OlnPropagate(Node, -(1 + Last->Below));
      Last.reset();
      // The path names the row just removed, which is now the child count: with three children the
      // signals name 2, 1 and 0. The model has already changed when a handler runs.
      gtk_tree_path_get_indices(Path)[gtk_tree_path_get_depth(Path) - 1] = static_cast<gint>(Node->Children.size());
      if (!M.Quiet) gtk_tree_model_row_deleted(Model, Path);
    }
    gtk_tree_path_free(Path);
  }
  Node->Children.clear();
  // Gives the vector's memory back as well; the nodes have already returned to the pool.
  Node->Children.shrink_to_fit();
  Node->Loaded = false;
  Node->Expanded = false;
  Node->Below = 0;
}

void OlnSetExpandable(GtkTreeModel* Model, TOlnMirror& M, TOlnNode* Node, bool Expandable) {
  if (Node->Expandable == Expandable) return;
  // Compared again at the end, so that the toggle signal goes out only when the expander really
  // appears or disappears.
  const bool Had = OlnHasChild(M, Node);
  if (!Expandable) OlnDropChildren(Model, M, Node);
  // A level that was asked while the item was not expandable is asked again.
  if (Expandable && Node->Loaded && Node->Children.empty()) Node->Loaded = false;
  Node->Expandable = Expandable;
  if (OlnHasChild(M, Node) != Had) OlnEmitToggled(Model, M, Node);
}

// Puts another item into an existing row. The node and its index stay, so iterators to the row
// remain valid, but the old item's children go and the new one starts closed and unloaded.
void OlnReplace(GtkTreeModel* Model, TOlnMirror& M, TOlnNode* Node, void* Item, bool Expandable) {
  const bool Had = OlnHasChild(M, Node);
  OlnDropChildren(Model, M, Node);
  Node->Item = Item;
  Node->Expandable = Expandable;
  GtkTreePath* Path = OlnPathOf(M, Node);
  GtkTreeIter Iter;
  OlnSetIter(&Iter, Node);
  if (!M.Quiet) gtk_tree_model_row_changed(Model, Path, &Iter);
  gtk_tree_path_free(Path);
  if (OlnHasChild(M, Node) != Had) OlnEmitToggled(Model, M, Node);
}

// Asks Node's whole level first (the program's child lookup is cheap only
// in ascending order without other levels in between), then applies it,
// then goes down into the unchanged children that are loaded.
void OlnReloadChildren(GtkTreeModel* Model, TOlnMirror& M, TOlnNode* Node) {
  // Levels are compared by position, not by search: when A, B becomes X, A, B, row 0 is replaced
  // by X, row 1 by A, and B is added as row 2. Only an item that kept its place keeps its loaded
  // children.
  const int64_t Count = OlnAskCount(M, Node);
  std::vector<void*> Items(static_cast<size_t>(Count));
  std::vector<uint8_t> Expandables(static_cast<size_t>(Count));
  for (int64_t I = 0; I < Count; ++I) {
    Items[I] = OlnAskChild(M, Node, I);
    Expandables[I] = OlnAskExpandable(M, Items[I]) ? 1 : 0;
  }
  const bool Had = OlnHasChild(M, Node);
  const size_t Old = Node->Children.size();
  const size_t Common = std::min(Old, Items.size());
  std::vector<TOlnNode*> Unchanged;
  for (size_t I = 0; I < Common; ++I) {
    TOlnNode* Child = Node->Children[I].get();
    if (Child->Item == Items[I]) {
      OlnSetExpandable(Model, M, Child, Expandables[I] != 0);
      // Tested after OlnSetExpandable, which may just have dropped the children.
      if (Child->Loaded) Unchanged.push_back(Child);
    } else {
      OlnReplace(Model, M, Child, Items[I], Expandables[I] != 0);
    }
  }
  // The level grew: rows are appended one at a time, so that at each signal the model holds
  // exactly the rows reported so far.
  if (Items.size() > Old) {
    Node->Children.reserve(Items.size());
    // The new nodes are taken before the view's handlers allocate its rows.
    std::vector<TOlnNodePtr> Fresh(Items.size() - Old);
    for (size_t I = Old; I < Items.size(); ++I) {
      auto& Child = Fresh[I - Old];
      Child = M.Pool.take();
      Child->Item = Items[I];
      Child->Parent = Node;
      Child->Index = static_cast<int32_t>(I);
      Child->Expandable = Expandables[I] != 0;
    }
    GtkTreePath* Path = OlnPathOf(M, Node);
    gtk_tree_path_append_index(Path, 0);
    // Points at the last index inside the path itself, so one path serves all the new rows.
    gint* Last = &gtk_tree_path_get_indices(Path)[gtk_tree_path_get_depth(Path) - 1];
    for (size_t I = Old; I < Items.size(); ++I) {
      TOlnNode* Added = Fresh[I - Old].get();
      Node->Children.push_back(std::move(Fresh[I - Old]));
      // The counts are brought up to date before the signal, so a handler that converts row
      // numbers sees the new row.
      OlnPropagate(Node, 1);
      *Last = static_cast<gint>(I);
      GtkTreeIter Iter;
      OlnSetIter(&Iter, Added);
      if (!M.Quiet) gtk_tree_model_row_inserted(Model, Path, &Iter);
      // The inserted signal says nothing about children, so an expandable row is announced
      // separately for its expander.
      if (Added->Expandable && !M.Quiet) gtk_tree_model_row_has_child_toggled(Model, Path, &Iter);
    }
    gtk_tree_path_free(Path);
  } else if (Items.size() < Old) {
    GtkTreePath* Path = OlnPathOf(M, Node);
    gtk_tree_path_append_index(Path, 0);
    gint* Last = &gtk_tree_path_get_indices(Path)[gtk_tree_path_get_depth(Path) - 1];
    // The level shrank: surplus rows go from the end, which leaves the paths of the remaining ones
    // unchanged.
    while (Node->Children.size() > Items.size()) {
      TOlnNodePtr Gone = std::move(Node->Children.back());
      Node->Children.pop_back();
      OlnPropagate(Node, -(1 + Gone->Below));
      Gone.reset();
      *Last = static_cast<gint>(Node->Children.size());
      if (!M.Quiet) gtk_tree_model_row_deleted(Model, Path);
    }
    gtk_tree_path_free(Path);
    // The view closed a row whose last child went.
    if (Node->Children.empty() && Node != &M.Root) {
      // The root is left out because it must stay expanded for the counts to reach it.
      Node->Expanded = false;
      Node->Below = 0;
    }
  }
  if (OlnHasChild(M, Node) != Had) OlnEmitToggled(Model, M, Node);
  // These nodes lie in the part common to both levels and so were not removed above. A signal
  // handler may have closed a row and unloaded it, hence the second test.
  for (TOlnNode* Child : Unchanged)
    if (Child->Parent == Node && Child->Loaded) OlnReloadChildren(Model, M, Child);
}

// Searches depth first and returns the first match. Items in levels that were not loaded are not
// found, and nothing is asked.
TOlnNode* OlnFind(TOlnNode* Node, void* Item) {
  for (auto& Child : Node->Children) {
    if (Child->Item == Item) return Child.get();
    if (Child->Loaded)
      if (TOlnNode* Found = OlnFind(Child.get(), Item)) return Found;
  }
  return nullptr;
}

// Marks Node expanded, and the loaded rows below it that the view opened
// with it (GTK opens whole subtrees without a signal for each).
void OlnMarkExpanded(TOlnMirror& M, TOlnNode* Node, GtkTreeView* View) {
  Node->Expanded = true;
  int64_t Below = 0;
  for (auto& Child : Node->Children) {
    // Only a loaded child with children can be open. Without a view the children keep the state
    // already recorded.
    if (View != nullptr && Child->Loaded && !Child->Children.empty() && !Child->Expanded) {
      GtkTreePath* Path = OlnPathOf(M, Child.get());
      if (gtk_tree_view_row_expanded(View, Path)) OlnMarkExpanded(M, Child.get(), View);
      gtk_tree_path_free(Path);
    }
    // Each child counts itself and what it shows: two children, one of them open with three rows,
    // give 1 + 4 = 5.
    Below += 1 + Child->Below;
  }
  // The ancestors are not touched here; the caller adds this number to them.
  Node->Below = Below;
}

// --- the GtkTreeModel interface --------------------------------------------------------------

GtkTreeModelFlags OlnFlags(GtkTreeModel*) { return GTK_TREE_MODEL_ITERS_PERSIST; }
// The single column carries the item pointer itself.
gint OlnColumns(GtkTreeModel*) { return 1; }
GType OlnColumnType(GtkTreeModel*, gint) { return G_TYPE_POINTER; }

gboolean OlnGetIter(GtkTreeModel* Model, GtkTreeIter* Iter, GtkTreePath* Path) {
  // Does not load: a path into a level that was never walked gives an invalid iterator.
  return OlnSetIter(Iter, OlnNodeAt(OlnMirror(Model), Path));
}

GtkTreePath* OlnGetPath(GtkTreeModel* Model, GtkTreeIter* Iter) {
  TOlnNode* Node = OlnIterNode(Model, Iter);
  // An invalid iterator gives an empty path and not nullptr, so the caller has a path to free in
  // either case.
  return Node != nullptr ? OlnPathOf(OlnMirror(Model), Node) : gtk_tree_path_new();
}

void OlnGetValue(GtkTreeModel* Model, GtkTreeIter* Iter, gint, GValue* Value) {
  g_value_init(Value, G_TYPE_POINTER);
  TOlnNode* Node = OlnIterNode(Model, Iter);
  g_value_set_pointer(Value, Node != nullptr ? Node->Item : nullptr);
}

gboolean OlnNext(GtkTreeModel* Model, GtkTreeIter* Iter) {
  TOlnNode* Node = OlnIterNode(Model, Iter);
  if (Node == nullptr || Node->Parent == nullptr) return OlnSetIter(Iter, nullptr);
  // The stored index leads straight to the sibling; past the last one the iterator becomes
  // invalid.
  const size_t Next = static_cast<size_t>(Node->Index) + 1;
  return OlnSetIter(Iter, Next < Node->Parent->Children.size() ? Node->Parent->Children[Next].get() : nullptr);
}

gboolean OlnPrevious(GtkTreeModel* Model, GtkTreeIter* Iter) {
  TOlnNode* Node = OlnIterNode(Model, Iter);
  if (Node == nullptr || Node->Parent == nullptr || Node->Index == 0) return OlnSetIter(Iter, nullptr);
  return OlnSetIter(Iter, Node->Parent->Children[static_cast<size_t>(Node->Index) - 1].get());
}

// The place where the view's walk reaches the program: finding, counting or indexing children
// comes through here and loads the level first. A null Parent means the top level, an invalid one
// gives nullptr.
TOlnNode* OlnParentNode(GtkTreeModel* Model, GtkTreeIter* Parent) {
  TOlnMirror& M = OlnMirror(Model);
  TOlnNode* Node = Parent != nullptr ? OlnIterNode(Model, Parent) : &M.Root;
  if (Node != nullptr) OlnLoad(M, Node);
  return Node;
}

gboolean OlnChildren(GtkTreeModel* Model, GtkTreeIter* Iter, GtkTreeIter* Parent) {
  TOlnNode* Node = OlnParentNode(Model, Parent);
  return OlnSetIter(Iter, Node != nullptr && !Node->Children.empty() ? Node->Children.front().get() : nullptr);
}

// Answers without loading, so drawing an expander does not ask the program for a level.
gboolean OlnHasChildIface(GtkTreeModel* Model, GtkTreeIter* Iter) {
  TOlnNode* Node = OlnIterNode(Model, Iter);
  return Node != nullptr && OlnHasChild(OlnMirror(Model), Node);
}

gint OlnChildCount(GtkTreeModel* Model, GtkTreeIter* Iter) {
  TOlnNode* Node = OlnParentNode(Model, Iter);
  return Node != nullptr ? static_cast<gint>(Node->Children.size()) : 0;
}

gboolean OlnNthChild(GtkTreeModel* Model, GtkTreeIter* Iter, GtkTreeIter* Parent, gint N) {
  TOlnNode* Node = OlnParentNode(Model, Parent);
  return OlnSetIter(Iter, Node != nullptr && N >= 0 && static_cast<size_t>(N) < Node->Children.size()
                              ? Node->Children[static_cast<size_t>(N)].get()
                              : nullptr);
}

gboolean OlnParentIface(GtkTreeModel* Model, GtkTreeIter* Iter, GtkTreeIter* Child) {
  TOlnNode* Node = OlnIterNode(Model, Child);
  TOlnNode* Parent = Node != nullptr ? Node->Parent : nullptr;
  // A top-level row reports no parent, as the internal root must not reach the view.
  return OlnSetIter(Iter, Parent != nullptr && Parent != &OlnMirror(Model).Root ? Parent : nullptr);
}

void OlnInterfaceInit(GtkTreeModelIface* Face) {
  Face->get_flags = OlnFlags;
  Face->get_n_columns = OlnColumns;
  Face->get_column_type = OlnColumnType;
  Face->get_iter = OlnGetIter;
  Face->get_path = OlnGetPath;
  Face->get_value = OlnGetValue;
  Face->iter_next = OlnNext;
  Face->iter_previous = OlnPrevious;
  Face->iter_children = OlnChildren;
  Face->iter_has_child = OlnHasChildIface;
  Face->iter_n_children = OlnChildCount;
  Face->iter_nth_child = OlnNthChild;
  Face->iter_parent = OlnParentIface;
}

using OVOutlineModel = TOlnModel;
using OVOutlineModelClass = TOlnModelClass;
// The macro appends Class to the type name and expects ov_outline_model_init and
// ov_outline_model_class_init, hence the two aliases above and the function names below.
G_DEFINE_TYPE_WITH_CODE(OVOutlineModel, ov_outline_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, OlnInterfaceInit))

void ov_outline_model_init(OVOutlineModel* Self) { Self->Mirror = new TOlnMirror; }

void OlnFinalize(GObject* Object) {
  // Deleted before the parent's finalize, which must come last as it completes the teardown of the
  // object.
  delete reinterpret_cast<TOlnModel*>(Object)->Mirror;
  G_OBJECT_CLASS(ov_outline_model_parent_class)->finalize(Object);
}

void ov_outline_model_class_init(OVOutlineModelClass* Class) { G_OBJECT_CLASS(Class)->finalize = OlnFinalize; }

}  // namespace

GType OVOutlineModelGetType() { return ov_outline_model_get_type(); }

// The new model has no source and no rows, and the caller owns the reference.
GtkTreeModel* OVOutlineModelNew() { return GTK_TREE_MODEL(g_object_new(OVOutlineModelGetType(), nullptr)); }

bool OVOutlineModelIs(GtkTreeModel* Model) {
  return Model != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(Model, OVOutlineModelGetType());
}

void OVOutlineModelSetSource(GtkTreeModel* Model, OVOutlineAsk Ask, void* Context) {
  TOlnMirror& M = OlnMirror(Model);
  // Neither asks nor signals: rows from an earlier source stay until a reload or a clear.
  M.Ask = Ask;
  M.Context = Context;
}

void* OVOutlineModelIterItem(GtkTreeModel* Model, GtkTreeIter* Iter) {
  TOlnNode* Node = OlnIterNode(Model, Iter);
  // A row with a null item gives the same answer as no row.
  return Node != nullptr ? Node->Item : nullptr;
}

void* OVOutlineModelItemAtPath(GtkTreeModel* Model, GtkTreePath* Path) {
  TOlnNode* Node = OlnNodeAt(OlnMirror(Model), Path);
  return Node != nullptr ? Node->Item : nullptr;
}

GtkTreePath* OVOutlineModelFind(GtkTreeModel* Model, void* Item) {
  // The root and empty rows carry a null item, so null cannot name one row.
  if (Item == nullptr) return nullptr;
  TOlnMirror& M = OlnMirror(Model);
  TOlnNode* Node = OlnFind(&M.Root, Item);
  return Node != nullptr ? OlnPathOf(M, Node) : nullptr;
}

bool OVOutlineModelIsExpanded(GtkTreeModel* Model, GtkTreePath* Path) {
  TOlnNode* Node = OlnNodeAt(OlnMirror(Model), Path);
  return Node != nullptr && Node->Expanded;
}

// Climbs from the node to the root, adding the rows shown before it at each level and one for each
// parent row. With top rows A and B, and B open with C and D, the path of D gives 1 + 1 inside B
// and 1 for A, so row 3.
int64_t OVOutlineModelRowOfPath(GtkTreeModel* Model, GtkTreePath* Path) {
  TOlnMirror& M = OlnMirror(Model);
  TOlnNode* Node = OlnNodeAt(M, Path);
  if (Node == nullptr) return -1;
  int64_t Row = 0;
  for (TOlnNode* N = Node; N->Parent != nullptr; N = N->Parent) {
    TOlnNode* P = N->Parent;
    // When Below equals the child count, no child adds rows of its own and the index is the
    // answer, which spares the loop on long flat levels.
    if (P->Below == static_cast<int64_t>(P->Children.size())) {
      Row += N->Index;  // no sibling is open
    } else {
      for (int32_t I = 0; I < N->Index; ++I) Row += 1 + P->Children[static_cast<size_t>(I)]->Below;
    }
    if (P != &M.Root) {
      // Under a closed row the node is not shown and has no row number.
      if (!P->Expanded) return -1;
      Row += 1;
    }
  }
  return Row;
}

// The reverse of OVOutlineModelRowOfPath. For row 3 in the same tree, A uses up one row and B
// another, which leaves 1; that is less than B's Below of 2, so the search goes into B and finds
// its child 1, D. The caller frees the path.
GtkTreePath* OVOutlineModelPathOfRow(GtkTreeModel* Model, int64_t Row) {
  TOlnMirror& M = OlnMirror(Model);
  if (Row < 0 || Row >= M.Root.Below) return nullptr;
  TOlnNode* Node = &M.Root;
  for (;;) {
    if (Node->Below == static_cast<int64_t>(Node->Children.size())) {
      // No child is open: the row is a child.
      return Row < static_cast<int64_t>(Node->Children.size()) ? OlnPathOf(M, Node->Children[static_cast<size_t>(Row)].get())
                                                                : nullptr;
    }
    TOlnNode* Next = nullptr;
    for (auto& Child : Node->Children) {
      if (Row == 0) return OlnPathOf(M, Child.get());
      Row -= 1;
      // The row lies under this child, and Row is now counted from the child's first row.
      if (Row < Child->Below) {
        Next = Child.get();
        break;
      }
      Row -= Child->Below;
    }
    if (Next == nullptr) return nullptr;
    Node = Next;
  }
}

int64_t OVOutlineModelShownRows(GtkTreeModel* Model) { return OlnMirror(Model).Root.Below; }

bool OVOutlineModelLoad(GtkTreeModel* Model, GtkTreePath* Path) {
  TOlnMirror& M = OlnMirror(Model);
  TOlnNode* Node = OlnNodeAt(M, Path);
  if (Node == nullptr || !Node->Expandable) return false;
  // Does nothing when the level is loaded already. While a reload is running an unloaded row stays
  // so, and the result is false.
  OlnLoad(M, Node);
  return !Node->Children.empty();
}

void OVOutlineModelExpanded(GtkTreeModel* Model, GtkTreePath* Path, GtkTreeView* View) {
  TOlnMirror& M = OlnMirror(Model);
  TOlnNode* Node = OlnNodeAt(M, Path);
  // A second report for the same row is ignored; counting it again would add its rows twice.
  if (Node == nullptr || Node->Expanded || !Node->Loaded) return;
  // Below a row not yet marked open nothing is recorded: when that row is reported,
  // OlnMarkExpanded asks the view about the rows under it.
  for (TOlnNode* P = Node->Parent; P != &M.Root; P = P->Parent)
    if (P == nullptr || !P->Expanded) return;
  OlnMarkExpanded(M, Node, View);
  // Starts at the parent, since the node's own count was just set.
  OlnPropagate(Node->Parent, Node->Below);
}

void OVOutlineModelCollapsing(GtkTreeModel* Model, GtkTreePath* Path) {
  TOlnNode* Node = OlnNodeAt(OlnMirror(Model), Path);
  if (Node == nullptr || !Node->Expanded) return;
  // Uses Below before it is cleared two lines down.
  OlnPropagate(Node->Parent, -Node->Below);
  Node->Expanded = false;
  Node->Below = 0;
}

void OVOutlineModelCollapsed(GtkTreeModel* Model, GtkTreePath* Path) {
  TOlnNode* Node = OlnNodeAt(OlnMirror(Model), Path);
  if (Node == nullptr) return;
  // Does nothing when the closing was already reported, so the rows are not subtracted twice.
  OVOutlineModelCollapsing(Model, Path);
  // The view no longer shows the children: they are forgotten silently and
  // asked again when the row opens.
  Node->Children.clear();
  Node->Children.shrink_to_fit();
  // The row now answers for its children from Expandable alone again, so it keeps its expander.
  Node->Loaded = false;
}

// A null Item reloads the top level. An item in no loaded level is ignored, since it is asked
// afresh when its level loads.
void OVOutlineModelReload(GtkTreeModel* Model, void* Item, bool Children) {
  TOlnMirror& M = OlnMirror(Model);
  // A handler answering a request cannot reload the levels being asked.
  if (M.Reloading > 0) return;
  TOlnNode* Node = &M.Root;
  if (Item != nullptr) {
    Node = OlnFind(&M.Root, Item);
    if (Node == nullptr) return;
  }
  ++M.Reloading;
  // Comes first: an item that is no longer expandable loses its children here, and the next step
  // then finds nothing loaded to reload.
  if (Node != &M.Root) OlnSetExpandable(Model, M, Node, OlnAskExpandable(M, Node->Item));
  if (Children && Node->Loaded) OlnReloadChildren(Model, M, Node);
  --M.Reloading;
}

bool OVOutlineModelBusy(GtkTreeModel* Model) { return OlnMirror(Model).Reloading > 0; }

// Silences the row signals only; the nodes and counts are kept up as before.
void OVOutlineModelSetQuiet(GtkTreeModel* Model, bool Quiet) { OlnMirror(Model).Quiet = Quiet; }

void OVOutlineModelClear(GtkTreeModel* Model) {
  TOlnMirror& M = OlnMirror(Model);
  // A path with a single index, overwritten before each signal.
  GtkTreePath* Path = gtk_tree_path_new_from_indices(0, -1);
  while (!M.Root.Children.empty()) {
    TOlnNodePtr Last = std::move(M.Root.Children.back());
    M.Root.Children.pop_back();
    // As in OlnDropChildren, the last row goes first and the counts change before the signal. The
    // source stays set, so a reload can fill the model again.
    OlnPropagate(&M.Root, -(1 + Last->Below));
    Last.reset();
    gtk_tree_path_get_indices(Path)[0] = static_cast<gint>(M.Root.Children.size());
    if (!M.Quiet) gtk_tree_model_row_deleted(Model, Path);
  }
  gtk_tree_path_free(Path);
}
