/*
 * Implements a GtkTreeModel that stores only a row count and works out everything else from the
 * row number. GTK calls the functions through the interface table, and those that hand out an
 * iterator go through one bounds check, which packs the row into the iterator itself, so nothing
 * is allocated per row. The two setters clamp the count to 0..OVTableMaxRows; one of them also
 * tells listening views about each row added or removed.
 */
#include <algorithm>

#include "Cocoa/OVTable.h"
#include "Cocoa/OVTableExport.h"

// The index model: rows are 0..n-1, an iterator holds its row. Iterators
// stay valid while their row exists (the model is list-only and never
// reorders), so the tree view may keep them.

namespace {

// Parent has to come first, because GObject and the casts here treat a pointer to the instance as
// a pointer to its GObject.
struct TTblListModel {
  GObject Parent;
  // Starts at 0 because GObject clears instance memory. The cap on it keeps the narrowing casts to
  // gint lossless.
  int64_t Count;
};
struct TTblListModelClass {
  GObjectClass Parent;
};

// Any constant works: iterators never go stale by reordering.
constexpr gint TblModelStamp = 0x4f564c4d;

int64_t& TblModelCount(GtkTreeModel* Model) { return reinterpret_cast<TTblListModel*>(Model)->Count; }

// Fails for a row outside 0..Count-1 and clears the stamp, which marks the iterator invalid. With
// 3 rows, stepping on from row 2 asks for 3 and ends the walk; stepping back from row 0 asks for
// -1.
bool TblModelSetIter(GtkTreeModel* Model, GtkTreeIter* Iter, int64_t Row) {
  if (Row < 0 || Row >= TblModelCount(Model)) {
    Iter->stamp = 0;
    return false;
  }
  Iter->stamp = TblModelStamp;
  Iter->user_data = reinterpret_cast<gpointer>(static_cast<intptr_t>(Row));
  Iter->user_data2 = nullptr;
  Iter->user_data3 = nullptr;
  return true;
}

GtkTreeModelFlags TblModelFlags(GtkTreeModel*) {
  return GtkTreeModelFlags(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
}
gint TblModelColumns(GtkTreeModel*) { return 1; }
GType TblModelColumnType(GtkTreeModel*, gint) { return G_TYPE_INT64; }

gboolean TblModelGetIter(GtkTreeModel* Model, GtkTreeIter* Iter, GtkTreePath* Path) {
  if (gtk_tree_path_get_depth(Path) != 1) return FALSE;
  return TblModelSetIter(Model, Iter, gtk_tree_path_get_indices(Path)[0]);
}

// The row is not checked against the count, so the iterator must be a valid one.
GtkTreePath* TblModelGetPath(GtkTreeModel*, GtkTreeIter* Iter) {
  return gtk_tree_path_new_from_indices(static_cast<gint>(OVListModelIterRow(Iter)), -1);
}

// GTK passes Value uninitialised, so its type is set before the number is stored.
void TblModelGetValue(GtkTreeModel*, GtkTreeIter* Iter, gint, GValue* Value) {
  g_value_init(Value, G_TYPE_INT64);
  g_value_set_int64(Value, OVListModelIterRow(Iter));
}

gboolean TblModelNext(GtkTreeModel* Model, GtkTreeIter* Iter) {
  return TblModelSetIter(Model, Iter, OVListModelIterRow(Iter) + 1);
}
gboolean TblModelPrevious(GtkTreeModel* Model, GtkTreeIter* Iter) {
  return TblModelSetIter(Model, Iter, OVListModelIterRow(Iter) - 1);
}
gboolean TblModelChildren(GtkTreeModel* Model, GtkTreeIter* Iter, GtkTreeIter* Parent) {
  if (Parent != nullptr) {
    Iter->stamp = 0;
    return FALSE;
  }
  return TblModelSetIter(Model, Iter, 0);
}
gboolean TblModelHasChild(GtkTreeModel*, GtkTreeIter*) { return FALSE; }
gint TblModelChildCount(GtkTreeModel* Model, GtkTreeIter* Iter) {
  // A null iterator stands for the invisible root, whose children are the rows.
  return Iter == nullptr ? static_cast<gint>(TblModelCount(Model)) : 0;
}
gboolean TblModelNthChild(GtkTreeModel* Model, GtkTreeIter* Iter, GtkTreeIter* Parent, gint N) {
  if (Parent != nullptr) {
    Iter->stamp = 0;
    return FALSE;
  }
  return TblModelSetIter(Model, Iter, N);
}
gboolean TblModelParent(GtkTreeModel*, GtkTreeIter* Iter, GtkTreeIter*) {
  Iter->stamp = 0;
  return FALSE;
}

void TblModelInterfaceInit(GtkTreeModelIface* Face) {
  Face->get_flags = TblModelFlags;
  Face->get_n_columns = TblModelColumns;
  Face->get_column_type = TblModelColumnType;
  Face->get_iter = TblModelGetIter;
  Face->get_path = TblModelGetPath;
  Face->get_value = TblModelGetValue;
  Face->iter_next = TblModelNext;
  Face->iter_previous = TblModelPrevious;
  Face->iter_children = TblModelChildren;
  Face->iter_has_child = TblModelHasChild;
  Face->iter_n_children = TblModelChildCount;
  Face->iter_nth_child = TblModelNthChild;
  Face->iter_parent = TblModelParent;
}

using OVListModel = TTblListModel;
using OVListModelClass = TTblListModelClass;
// The macro derives the names of the init functions and the class struct from its arguments, hence
// the aliases above.
G_DEFINE_TYPE_WITH_CODE(OVListModel, ov_list_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, TblModelInterfaceInit))

void ov_list_model_init(OVListModel*) {}

void ov_list_model_class_init(OVListModelClass*) {}

}  // namespace

GType OVListModelGetType() { return ov_list_model_get_type(); }

GtkTreeModel* OVListModelNew() { return GTK_TREE_MODEL(g_object_new(OVListModelGetType(), nullptr)); }

int64_t OVListModelGetCount(GtkTreeModel* Model) { return TblModelCount(Model); }

int64_t OVListModelIterRow(const GtkTreeIter* Iter) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(Iter->user_data));
}

void OVListModelResetCount(GtkTreeModel* Model, int64_t Count) {
  TblModelCount(Model) = std::clamp<int64_t>(Count, 0, OVTableMaxRows);
}

// The count changes before each signal, so handlers see a model that already agrees with it. Going
// from 2 to 4 inserts paths 2 and 3 at counts 3 and 4; going back deletes paths 3 and 2 at counts
// 3 and 2.
void OVListModelSetCount(GtkTreeModel* Model, int64_t Count) {
  Count = std::clamp<int64_t>(Count, 0, OVTableMaxRows);
  int64_t& Current = TblModelCount(Model);
  GtkTreeIter Iter;
  while (Current < Count) {
    ++Current;
    GtkTreePath* Path = gtk_tree_path_new_from_indices(static_cast<gint>(Current - 1), -1);
    TblModelSetIter(Model, &Iter, Current - 1);
    gtk_tree_model_row_inserted(Model, Path, &Iter);
    gtk_tree_path_free(Path);
  }
  while (Current > Count) {
    --Current;
    GtkTreePath* Path = gtk_tree_path_new_from_indices(static_cast<gint>(Current), -1);
    gtk_tree_model_row_deleted(Model, Path);
    gtk_tree_path_free(Path);
  }
}
