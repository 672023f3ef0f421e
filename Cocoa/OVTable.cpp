#include "Cocoa/OVTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVOutline.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVTableSelection.h"

// Tables and outlines: the state kept on the tree view, the owner-drawn
// cell, columns, selection events, the table properties and the exported
// functions. An outline is the same tree view over an OVOutlineModel
// (Cocoa/OVOutline.h): its cells are told the item (row -1), its rows are
// counted through the model's mirror, and it raises the outline events.

namespace {

const char* const TblStateKey = "ov-table-state";
const char* const TblNumberKey = "ov-column-number";
const char* const TblClearClass = "ov-table-clear";
const char* const TblHighlightClass = "ov-highlighted";

struct TTblState {
  GtkTreeView* View = nullptr;
  OVControl* Control = nullptr;     // the attached handle (not retained)
  bool Outline = false;             // a view made by OVOutlineViewNew
  std::vector<int64_t> Selection;   // the selection last reported
  // Outlines report the selected items (in row order): opening a row moves
  // rows without changing what is selected.
  std::vector<void*> SelectedItems;
  int32_t ProgramExpanding = 0;     // the program opens or closes: 2101/2102 are not asked
  OVOutlineData TextData{};         // the text requests' record (only `text` is cleared)
  int32_t SelectionSuppressed = 0;  // inside an update: the diff comes once after
  cairo_t* DrawContext = nullptr;   // read as 1007 while 1405 is raised
  int64_t Highlighted = -1;         // the highlighted column's number
  int32_t RowHeight = 0;            // 0: the renderers' own
  CGPoint Spacing{0, 0};
  bool AllowEmpty = true;
  bool ClearBackground = false;     // the handler painted the background last time
  // GTK sets every cell's data twice per row in one paint; the second time
  // within the same paint keeps the value the cell was just given.
  bool Painting = false;
  // While the view measures (fixed-height mode measures sample rows, all of
  // equal height), cells get a sample line instead of asking the program.
  int32_t Measuring = 0;
  uint64_t PaintSerial = 1;
  guint ReloadIdle = 0;
  guint RemeasureIdle = 0;  // a re-measure asked for while a window was laid out
  // GTK may ask its select function twice for one selection: the program
  // is asked once per item until the loop is idle again.
  void* SelectAskItem = nullptr;
  gboolean SelectAskAnswer = TRUE;
  guint SelectAskIdle = 0;
  GtkCellEditable* Editor = nullptr;  // the edit under way (a reference)
  std::vector<std::pair<GObject*, gulong>> Signals;
  GtkCssProvider* Style = nullptr;
};

TTblState* TblState(GtkWidget* View) {
  return View != nullptr ? static_cast<TTblState*>(g_object_get_data(G_OBJECT(View), TblStateKey)) : nullptr;
}

void TblStopEditing(TTblState* State, bool Cancel);
std::string TblOutlineText(TTblState* State, void* Item);

void TblStateFree(gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  if (State->ReloadIdle != 0) g_source_remove(State->ReloadIdle);
  if (State->RemeasureIdle != 0) g_source_remove(State->RemeasureIdle);
  if (State->SelectAskIdle != 0) g_source_remove(State->SelectAskIdle);
  if (State->Editor != nullptr) g_object_unref(State->Editor);
  if (State->Style != nullptr) g_object_unref(State->Style);
  for (auto& [Object, Id] : State->Signals) g_object_unref(Object);
  delete State;
}

TTblState* TblStateOf(GtkTreeView* View) {
  TTblState* State = TblState(GTK_WIDGET(View));
  if (State == nullptr) {
    State = new TTblState;
    State->View = View;
    g_object_set_data_full(G_OBJECT(View), TblStateKey, State, TblStateFree);
  }
  return State;
}

// The table handle of a tree view, or nullptr when none is attached.
OVControl* TblControl(TTblState* State) { return State != nullptr ? State->Control : nullptr; }

// Raises an event, holding the handle: a handler may dispose it.
int64_t TblSend(TTblState* State, int64_t Event, void* Data) {
  OVControl* Control = TblControl(State);
  if (Control == nullptr) return 0;
  Control->retain();
  const int64_t Answer = Control->sendEvent(Event, Data);
  Control->release();
  return Answer;
}

// The text of a cell as the program has it now (1401). Only strings have a
// text; anything else, or nothing, shows empty.
std::string TblAskText(TTblState* State, int64_t Column, int64_t Row) {
  OVTableData Value{};
  Value.column = Column;
  Value.row = Row;
  TblSend(State, evTableGetValue, &Value);
  std::string Text;
  if (Value.value != nullptr) {
    if (const auto* String = dynamic_cast<const __CFString*>(Value.value)) Text = CFStringGetUTF8Text(String);
    CFRelease(Value.value);
  }
  return Text;
}

GtkTreeModel* TblModel(TTblState* State) {
  GtkTreeModel* Model = gtk_tree_view_get_model(State->View);
  return Model != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(Model, OVListModelGetType()) ? Model : nullptr;
}

GtkTreeModel* TblOutlineModel(TTblState* State) {
  if (State == nullptr || !State->Outline) return nullptr;
  GtkTreeModel* Model = gtk_tree_view_get_model(State->View);
  return OVOutlineModelIs(Model) ? Model : nullptr;
}

// The row a path shows: its index for a table, its place among the shown
// rows for an outline; -1 for none.
int64_t TblPathRow(TTblState* State, GtkTreePath* Path) {
  if (Path == nullptr) return -1;
  if (GtkTreeModel* Outline = TblOutlineModel(State)) return OVOutlineModelRowOfPath(Outline, Path);
  return gtk_tree_path_get_depth(Path) == 1 ? gtk_tree_path_get_indices(Path)[0] : -1;
}

void* TblPathItem(TTblState* State, GtkTreePath* Path) {
  GtkTreeModel* Outline = TblOutlineModel(State);
  return Outline != nullptr && Path != nullptr ? OVOutlineModelItemAtPath(Outline, Path) : nullptr;
}

int64_t TblColumnNumber(GtkTreeViewColumn* Column) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(g_object_get_data(G_OBJECT(Column), TblNumberKey)));
}

void TblSetColumnNumber(GtkTreeViewColumn* Column, int64_t Number) {
  g_object_set_data(G_OBJECT(Column), TblNumberKey, reinterpret_cast<gpointer>(static_cast<intptr_t>(Number)));
}

GtkCellRenderer* TblColumnCell(GtkTreeViewColumn* Column) {
  GList* Cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(Column));
  GtkCellRenderer* Cell = Cells != nullptr ? GTK_CELL_RENDERER(Cells->data) : nullptr;
  g_list_free(Cells);
  return Cell;
}

GtkTreeViewColumn* TblColumnWithNumber(TTblState* State, int64_t Number) {
  GList* Columns = gtk_tree_view_get_columns(State->View);
  GtkTreeViewColumn* Found = nullptr;
  for (GList* Item = Columns; Item != nullptr && Found == nullptr; Item = Item->next)
    if (TblColumnNumber(GTK_TREE_VIEW_COLUMN(Item->data)) == Number) Found = GTK_TREE_VIEW_COLUMN(Item->data);
  g_list_free(Columns);
  return Found;
}

// Tree coordinates (the whole document) of a bin-window point.
CGPoint TblBinToTree(GtkTreeView* View, double X, double Y) {
  gint TX = 0;
  gint TY = 0;
  gtk_tree_view_convert_bin_window_to_tree_coords(View, static_cast<gint>(X), static_cast<gint>(Y), &TX, &TY);
  return CGPoint{TX + (X - std::floor(X)), TY + (Y - std::floor(Y))};
}

// --- the cell ---------------------------------------------------------------------------

struct TTblCell {
  GtkCellRendererText Parent;
  int64_t Row;         // -1 in an outline
  void* Item;          // an outline's item (nullptr in a table)
  const void* RowKey;  // the row the value was set for within a paint
  int64_t Column;
  uint64_t PaintSerial;  // the paint that gave the cell its value (0: none)
};
struct TTblCellClass {
  GtkCellRendererTextClass Parent;
};

using OVTableCell = TTblCell;
using OVTableCellClass = TTblCellClass;
G_DEFINE_TYPE(OVTableCell, ov_table_cell, GTK_TYPE_CELL_RENDERER_TEXT)

GtkCellRendererClass* TblCellParentClass() { return static_cast<GtkCellRendererClass*>(ov_table_cell_parent_class); }

bool TblTableFocused(GtkWidget* Widget) {
  GtkWidget* Top = gtk_widget_get_toplevel(Widget);
  return gtk_widget_has_focus(Widget) && Top != nullptr && GTK_IS_WINDOW(Top) && gtk_window_is_active(GTK_WINDOW(Top));
}

void TblCellRender(GtkCellRenderer* Renderer, cairo_t* Cr, GtkWidget* Widget, const GdkRectangle* Background,
                   const GdkRectangle* Area, GtkCellRendererState Flags) {
  TTblState* State = GTK_IS_TREE_VIEW(Widget) ? TblState(Widget) : nullptr;
  if (TblControl(State) == nullptr) {
    TblCellParentClass()->render(Renderer, Cr, Widget, Background, Area, Flags);
    return;
  }
  auto* Cell = reinterpret_cast<TTblCell*>(Renderer);
  // The program draws in document coordinates: itemRect is where the cell
  // is in the whole table, and the context is moved so that it lands here.
  const CGPoint Origin = TblBinToTree(State->View, Area->x, Area->y);
  const CGRect Frame{Origin, {double(Area->width), double(Area->height)}};
  OVTableDrawInfo Info{};
  Info.column = Cell->Column;
  Info.row = Cell->Row;
  Info.item = Cell->Item;
  Info.itemRect = Frame;
  Info.itemState = ((Flags & GTK_CELL_RENDERER_SELECTED) != 0 ? 1 : 0) + (TblTableFocused(Widget) ? 16 : 0);
  const double DX = Area->x - Origin.x;
  const double DY = Area->y - Origin.y;
  cairo_save(Cr);
  cairo_translate(Cr, DX, DY);
  cairo_t* Previous = State->DrawContext;
  State->DrawContext = Cr;
  const int64_t Answer = TblSend(State, evTableDraw, &Info);
  State->DrawContext = Previous;
  cairo_restore(Cr);
  if (Answer != 1) {
    TblCellParentClass()->render(Renderer, Cr, Widget, Background, Area, Flags);
    return;
  }
  if ((Flags & GTK_CELL_RENDERER_FOCUSED) != 0 && TblControl(State) != nullptr) {
    Info.itemRect = Frame;
    TblSend(State, evTableEditFrame, &Info);
    const CGRect R = Info.itemRect;
    gtk_render_focus(gtk_widget_get_style_context(Widget), Cr, R.origin.x + DX, R.origin.y + DY, R.size.width,
                     R.size.height);
  }
}

void TblEditorGone(GtkCellEditable* Editor, gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  if (State->Editor == Editor) {
    State->Editor = nullptr;
    g_object_unref(Editor);
  }
  g_signal_handlers_disconnect_by_data(Editor, Data);
}

GtkCellEditable* TblCellStartEditing(GtkCellRenderer* Renderer, GdkEvent* Event, GtkWidget* Widget,
                                     const gchar* Path, const GdkRectangle* Background, const GdkRectangle* Area,
                                     GtkCellRendererState Flags) {
  TTblState* State = GTK_IS_TREE_VIEW(Widget) ? TblState(Widget) : nullptr;
  auto* Cell = reinterpret_cast<TTblCell*>(Renderer);
  if (TblControl(State) != nullptr) {
    GtkTreePath* TreePath = gtk_tree_path_new_from_string(Path);
    // An outline edits with the item's row.
    const int64_t Row = TblPathRow(State, TreePath);
    void* Item = TblPathItem(State, TreePath);
    if (TreePath != nullptr) gtk_tree_path_free(TreePath);
    OVTableData Data{};
    Data.column = Cell->Column;
    Data.row = Row;
    if (TblSend(State, evTableCanEdit, &Data) != 0) return nullptr;
    if (TblControl(State) == nullptr) return nullptr;
    Cell->Row = Row;
    Cell->Item = Item;
    // The editor starts from the cell's value as the program has it now.
    std::string Text;
    if (State->Outline) {
      Text = TblOutlineText(State, Item);
    } else {
      Text = TblAskText(State, Cell->Column, Row);
    }
    g_object_set(Renderer, "text", Text.c_str(), nullptr);
    if (TblControl(State) == nullptr) return nullptr;
    OVTableDrawInfo Info{};
    Info.column = Cell->Column;
    Info.row = Row;
    Info.item = Item;
    Info.itemRect = CGRect{TblBinToTree(State->View, Area->x, Area->y), {double(Area->width), double(Area->height)}};
    Info.itemState = 0;
    TblSend(State, evTableEditFrame, &Info);
    // The tree view places the editor in the cell itself; the answered frame
    // cannot move it.
    if (TblControl(State) == nullptr) return nullptr;
  }
  GtkCellEditable* Editor = TblCellParentClass()->start_editing(Renderer, Event, Widget, Path, Background, Area, Flags);
  if (Editor != nullptr && State != nullptr) {
    if (State->Editor != nullptr) g_object_unref(State->Editor);
    State->Editor = GTK_CELL_EDITABLE(g_object_ref(Editor));
    g_signal_connect(Editor, "remove-widget", G_CALLBACK(TblEditorGone), State);
    if (GTK_IS_ENTRY(Editor)) gtk_editable_select_region(GTK_EDITABLE(Editor), 0, -1);
  }
  return Editor;
}

// A cell with no text (one the program draws itself) would measure no
// width, and a cell area leaves cells of no width out when it measures a
// row: the row would fall to the tree view's least height instead of the
// cell's fixed one. Such a cell asks for one pixel.
void TblCellPreferredWidth(GtkCellRenderer* Renderer, GtkWidget* Widget, gint* Minimum, gint* Natural) {
  TblCellParentClass()->get_preferred_width(Renderer, Widget, Minimum, Natural);
  if (Minimum != nullptr) *Minimum = std::max(*Minimum, 1);
  if (Natural != nullptr) *Natural = std::max(*Natural, 1);
}

void ov_table_cell_class_init(OVTableCellClass* Class) {
  auto* Cells = GTK_CELL_RENDERER_CLASS(Class);
  Cells->render = TblCellRender;
  Cells->get_preferred_width = TblCellPreferredWidth;
  Cells->start_editing = TblCellStartEditing;
}

void ov_table_cell_init(OVTableCell* Cell) {
  Cell->Row = -1;
  Cell->Item = nullptr;
  Cell->RowKey = nullptr;
  Cell->Column = 0;
  Cell->PaintSerial = 0;
}

}  // namespace

GType OVTableCellGetType() { return ov_table_cell_get_type(); }

GtkCellRenderer* OVTableCellNew() {
  // Long text is cut at the tail; the cell is editable unless the column says not.
  return GTK_CELL_RENDERER(g_object_new(OVTableCellGetType(), "ellipsize", PANGO_ELLIPSIZE_END, "editable", TRUE, nullptr));
}

namespace {

// --- outline items ----------------------------------------------------------------------------

// The outline model's questions go to the program as event 2100.
void TblOutlineAsk(void* Context, OVOutlineData& Data) { TblSend(static_cast<TTblState*>(Context), evOutlineData, &Data); }

// An item's text (request 4): retained by the program, released here; none
// (or not a string) shows empty. A null child is never asked.
std::string TblOutlineText(TTblState* State, void* Item) {
  if (Item == nullptr || TblControl(State) == nullptr) return std::string();
  OVOutlineData& Data = State->TextData;
  Data.item = Item;
  Data.request = 4;
  Data.text = nullptr;
  TblSend(State, evOutlineData, &Data);
  CFStringRef Text = Data.text;
  Data.text = nullptr;
  std::string Bytes;
  if (Text != nullptr) {
    if (const auto* String = dynamic_cast<const __CFString*>(static_cast<CFTypeRef>(Text))) Bytes = CFStringGetUTF8Text(String);
    CFRelease(Text);
  }
  return Bytes;
}

gboolean TblTestExpand(GtkTreeView*, GtkTreeIter*, GtkTreePath* Path, gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  GtkTreeModel* Outline = TblOutlineModel(State);
  if (Outline == nullptr) return FALSE;
  if (State->ProgramExpanding == 0) {
    void* Item = TblPathItem(State, Path);
    if (TblSend(State, evOutlineExpanding, Item) != 0) return TRUE;
    if (TblControl(State) == nullptr) return TRUE;
  }
  // The children are asked now, before the view walks them; a row without
  // children after all does not open (the view asks again).
  OVOutlineModelLoad(Outline, Path);
  return FALSE;
}

void TblRowExpanded(GtkTreeView* View, GtkTreeIter*, GtkTreePath* Path, gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  GtkTreeModel* Outline = TblOutlineModel(State);
  if (Outline == nullptr) return;
  OVOutlineModelExpanded(Outline, Path, View);
  TblSend(State, evOutlineExpanded, TblPathItem(State, Path));
}

gboolean TblTestCollapse(GtkTreeView*, GtkTreeIter*, GtkTreePath* Path, gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  GtkTreeModel* Outline = TblOutlineModel(State);
  if (Outline == nullptr) return FALSE;
  if (State->ProgramExpanding == 0) {
    if (TblSend(State, evOutlineCollapsing, TblPathItem(State, Path)) != 0) return TRUE;
    if (TblControl(State) == nullptr) return TRUE;
  }
  // From here the view collapses: rows are counted without the children
  // while it deselects them.
  OVOutlineModelCollapsing(Outline, Path);
  return FALSE;
}

void TblRowCollapsed(GtkTreeView*, GtkTreeIter*, GtkTreePath* Path, gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  GtkTreeModel* Outline = TblOutlineModel(State);
  if (Outline == nullptr) return;
  OVOutlineModelCollapsed(Outline, Path);
  TblSend(State, evOutlineCollapsed, TblPathItem(State, Path));
}

// --- cell data ------------------------------------------------------------------------------

void TblCellData(GtkTreeViewColumn* Column, GtkCellRenderer* Renderer, GtkTreeModel*, GtkTreeIter* Iter,
                 gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  // An outline's cell is told its item and row -1; the row key tells rows apart.
  GtkTreeModel* Outline = TblOutlineModel(State);
  const int64_t Row = Outline != nullptr ? -1 : OVListModelIterRow(Iter);
  void* Item = Outline != nullptr ? OVOutlineModelIterItem(Outline, Iter) : nullptr;
  const void* Key = Iter->user_data;
  const int64_t Number = TblColumnNumber(Column);
  if (G_TYPE_CHECK_INSTANCE_TYPE(Renderer, OVTableCellGetType())) {
    auto* Cell = reinterpret_cast<TTblCell*>(Renderer);
    if (State->Painting && Cell->PaintSerial == State->PaintSerial && Cell->RowKey == Key && Cell->Column == Number)
      return;
    Cell->Row = Row;
    Cell->Item = Item;
    Cell->RowKey = Key;
    Cell->Column = Number;
    Cell->PaintSerial = State->Painting ? State->PaintSerial : 0;
  }
  std::string Text;
  if (State->Measuring > 0 && !State->Painting) {
    Text = "Xg";
  } else if (Outline != nullptr) {
    Text = TblOutlineText(State, Item);
  } else if (TblControl(State) != nullptr) {
    Text = TblAskText(State, Number, Row);
  }
  g_object_set(Renderer, "text", Text.c_str(), nullptr);
}

void TblEdited(GtkCellRendererText* Renderer, gchar* Path, gchar* Text, gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  GtkTreePath* TreePath = gtk_tree_path_new_from_string(Path);
  if (TreePath == nullptr) return;
  const int64_t Row = TblPathRow(State, TreePath);
  gtk_tree_path_free(TreePath);
  GtkTreeViewColumn* Column = static_cast<GtkTreeViewColumn*>(g_object_get_data(G_OBJECT(Renderer), "ov-column"));
  const std::string Bytes = Text != nullptr ? Text : "";
  CFStringRef Value = CFStringCreateWithBytes(Bytes.data(), Bytes.size(), kCFStringEncodingUTF8);
  OVTableData Edited{};
  Edited.column = Column != nullptr ? TblColumnNumber(Column) : 0;
  Edited.row = Row;
  Edited.value = Value;
  TblSend(State, evTableSetValue, &Edited);
  if (Value != nullptr) CFRelease(Value);
}

void TblConnect(TTblState* State, gpointer Object, const char* Signal, GCallback Callback) {
  State->Signals.emplace_back(G_OBJECT(g_object_ref(Object)), g_signal_connect(Object, Signal, Callback, State));
}

void TblHeaderClicked(GtkTreeViewColumn* Column, gpointer Data) {
  OVTableData Event{};
  Event.column = TblColumnNumber(Column);
  TblSend(static_cast<TTblState*>(Data), evTableHeaderClick, &Event);
}

void TblColumnResized(GObject* Column, GParamSpec*, gpointer Data) {
  OVTableData Event{};
  Event.column = TblColumnNumber(GTK_TREE_VIEW_COLUMN(Column));
  TblSend(static_cast<TTblState*>(Data), evTableColumnResized, &Event);
}

// Makes a column what a table column is: fixed sizing (fixed-height mode
// needs it), an OVTableCell asked through the cell-data function.
void TblSetUpColumn(TTblState* State, GtkTreeViewColumn* Column) {
  GtkCellRenderer* Old = TblColumnCell(Column);
  if (Old == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(Old, OVTableCellGetType())) {
    GtkCellRenderer* Cell = OVTableCellNew();
    if (Old != nullptr && GTK_IS_CELL_RENDERER_TEXT(Old)) {
      // The same size and font as the cell it replaces.
      PangoFontDescription* Font = nullptr;
      gboolean FontSet = FALSE;
      g_object_get(Old, "font-desc", &Font, "font-set", &FontSet, nullptr);
      if (FontSet && Font != nullptr) g_object_set(Cell, "font-desc", Font, nullptr);
      if (Font != nullptr) pango_font_description_free(Font);
      gint Width = -1;
      gint Height = -1;
      gtk_cell_renderer_get_fixed_size(Old, &Width, &Height);
      gtk_cell_renderer_set_fixed_size(Cell, Width, Height);
    }
    gtk_tree_view_column_clear(Column);
    gtk_tree_view_column_pack_start(Column, Cell, TRUE);
    Old = Cell;
  }
  g_object_set_data(G_OBJECT(Old), "ov-column", Column);
  gtk_tree_view_column_set_cell_data_func(Column, Old, TblCellData, State, nullptr);
  if (gtk_tree_view_column_get_sizing(Column) != GTK_TREE_VIEW_COLUMN_FIXED) {
    const int Width = gtk_tree_view_column_get_width(Column);
    gtk_tree_view_column_set_sizing(Column, GTK_TREE_VIEW_COLUMN_FIXED);
    if (gtk_tree_view_column_get_fixed_width(Column) <= 0) gtk_tree_view_column_set_fixed_width(Column, std::max(Width, 100));
  }
}

void TblConnectColumn(TTblState* State, GtkTreeViewColumn* Column) {
  if (g_object_get_data(G_OBJECT(Column), "ov-column-connected") == State) return;
  g_object_set_data(G_OBJECT(Column), "ov-column-connected", State);
  gtk_tree_view_column_set_clickable(Column, TRUE);
  TblConnect(State, Column, "clicked", G_CALLBACK(TblHeaderClicked));
  TblConnect(State, Column, "notify::width", G_CALLBACK(TblColumnResized));
  if (GtkCellRenderer* Cell = TblColumnCell(Column)) TblConnect(State, Cell, "edited", G_CALLBACK(TblEdited));
}

// --- selection ---------------------------------------------------------------------------------

std::vector<int64_t> TblSelectedRows(TTblState* State) {
  std::vector<int64_t> Rows;
  GtkTreeSelection* Selection = gtk_tree_view_get_selection(State->View);
  GList* Paths = gtk_tree_selection_get_selected_rows(Selection, nullptr);
  for (GList* Item = Paths; Item != nullptr; Item = Item->next) {
    const int64_t Row = TblPathRow(State, static_cast<GtkTreePath*>(Item->data));
    if (Row >= 0) Rows.push_back(Row);
  }
  g_list_free_full(Paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// The selected items of an outline, in row order.
std::vector<void*> TblSelectedItems(TTblState* State) {
  std::vector<void*> Items;
  GtkTreeModel* Outline = TblOutlineModel(State);
  if (Outline == nullptr) return Items;
  for (int64_t Row : TblSelectedRows(State)) {
    GtkTreePath* Path = OVOutlineModelPathOfRow(Outline, Row);
    Items.push_back(Path != nullptr ? OVOutlineModelItemAtPath(Outline, Path) : nullptr);
    if (Path != nullptr) gtk_tree_path_free(Path);
  }
  return Items;
}

void TblReportSelection(TTblState* State) {
  if (State->Outline) {
    std::vector<void*> Items = TblSelectedItems(State);
    const bool Changed = Items != State->SelectedItems;
    State->SelectedItems = std::move(Items);
    if (Changed) TblSend(State, evOutlineSelectionChanged, nullptr);
    return;
  }
  std::vector<int64_t> Now = TblSelectedRows(State);
  const std::vector<OVTableRowChange> Changes = OVTableSelectionDiff(State->Selection, Now);
  State->Selection = std::move(Now);
  if (Changes.empty() || TblControl(State) == nullptr) return;
  OVControl* Control = State->Control;
  Control->retain();
  for (OVTableRowChange Change : Changes) {
    if (State->Control != Control) break;
    Control->sendEvent(evTableRowChanged, &Change);
  }
  if (State->Control == Control) Control->sendEvent(evTableSelectionChanged);
  Control->release();
}

void TblSelectionChanged(GtkTreeSelection*, gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  if (State->SelectionSuppressed == 0) TblReportSelection(State);
}

// GTK 3 has no multiple selection that keeps one row: a Ctrl-click on the
// only selected row (the cursor row) is refused. A plain click elsewhere
// deselects the old row after the cursor moved, so it is still allowed.
gboolean TblMaySelect(GtkTreeSelection* Selection, GtkTreeModel*, GtkTreePath* Path, gboolean Selected,
                      gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  // The user selecting an outline item asks the program first (the
  // framework's own changes are not asked); a null child is never asked.
  if (!Selected && State->Outline && State->SelectionSuppressed == 0 && TblControl(State) != nullptr) {
    if (void* Item = TblPathItem(State, Path); Item != nullptr) {
      if (State->SelectAskIdle == 0 || State->SelectAskItem != Item) {
        State->SelectAskItem = Item;
        State->SelectAskAnswer = TblSend(State, evOutlineSelecting, Item) != 0 ? FALSE : TRUE;
        if (State->SelectAskIdle == 0)
          State->SelectAskIdle = g_idle_add_full(
              G_PRIORITY_HIGH_IDLE,
              [](gpointer Data) -> gboolean {
                auto* Asked = static_cast<TTblState*>(Data);
                Asked->SelectAskIdle = 0;
                Asked->SelectAskItem = nullptr;
                return G_SOURCE_REMOVE;
              },
              State, nullptr);
      }
      if (!State->SelectAskAnswer) return FALSE;
    }
  }
  if (!Selected || State->AllowEmpty || gtk_tree_selection_get_mode(Selection) != GTK_SELECTION_MULTIPLE) return TRUE;
  if (gtk_tree_selection_count_selected_rows(Selection) != 1) return TRUE;
  GtkTreePath* Cursor = nullptr;
  gtk_tree_view_get_cursor(State->View, &Cursor, nullptr);
  const bool AtCursor = Cursor != nullptr && gtk_tree_path_compare(Cursor, Path) == 0;
  if (Cursor != nullptr) gtk_tree_path_free(Cursor);
  return AtCursor ? FALSE : TRUE;
}

// --- background ---------------------------------------------------------------------------------

gboolean TblDrawEnd(GtkWidget*, cairo_t*, gpointer Data) {
  static_cast<TTblState*>(Data)->Painting = false;
  return FALSE;
}

gboolean TblDraw(GtkWidget* Widget, cairo_t* Cr, gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  ++State->PaintSerial;
  State->Painting = true;
  if (TblControl(State) == nullptr) return FALSE;
  GdkRectangle Clip{};
  if (!gdk_cairo_get_clip_rectangle(Cr, &Clip)) return FALSE;
  gint TX = 0;
  gint TY = 0;
  gtk_tree_view_convert_widget_to_tree_coords(State->View, Clip.x, Clip.y, &TX, &TY);
  OVTableDrawInfo Info{};
  Info.column = 0;
  Info.row = -1;
  Info.itemRect = CGRect{{double(TX), double(TY)}, {double(Clip.width), double(Clip.height)}};
  Info.itemState = 0;
  cairo_save(Cr);
  cairo_translate(Cr, Clip.x - TX, Clip.y - TY);
  cairo_t* Previous = State->DrawContext;
  State->DrawContext = Cr;
  const int64_t Answer = TblSend(State, evTableDraw, &Info);
  State->DrawContext = Previous;
  cairo_restore(Cr);
  // The class decides the next paint: changing it now queues one more draw,
  // so it only changes when the answer does.
  const bool Clear = Answer != 0;
  if (Clear != State->ClearBackground) {
    State->ClearBackground = Clear;
    GtkStyleContext* Style = gtk_widget_get_style_context(Widget);
    if (Clear)
      gtk_style_context_add_class(Style, TblClearClass);
    else
      gtk_style_context_remove_class(Style, TblClearClass);
  }
  return FALSE;
}

// --- reloading -----------------------------------------------------------------------------------

int64_t TblAskCount(TTblState* State) {
  int64_t Count = 0;
  TblSend(State, evTableCount, &Count);
  return std::clamp<int64_t>(Count, 0, OVTableMaxRows);
}

// Above this many rows of difference, the model is taken off the view and
// put back (one rebuild) instead of one signal per row.
constexpr int64_t TblSwapThreshold = 200000;

void TblReloadOutline(TTblState* State, void* Item, bool Children) {
  GtkTreeModel* Outline = TblOutlineModel(State);
  // A handler answering the model cannot reload the levels being asked.
  if (Outline == nullptr || OVOutlineModelBusy(Outline)) return;
  // A handler may dispose the handle while it is asked: the view (which
  // owns the state and the model) stays until the reload is over.
  GtkTreeView* View = GTK_TREE_VIEW(g_object_ref(State->View));
  g_object_ref(Outline);
  // Row signals change GTK's selection: the diff runs once, afterwards.
  ++State->SelectionSuppressed;
  ++State->PaintSerial;
  if (Item == nullptr && Children && OVOutlineModelShownRows(Outline) == 0) {
    // The first rows of an empty outline: the view walks the filled model
    // once instead of taking a row signal per row (it had nothing to keep:
    // no selection, expansion or scroll offset).
    gtk_tree_view_set_model(View, nullptr);
    OVOutlineModelSetQuiet(Outline, true);
    OVOutlineModelReload(Outline, nullptr, true);
    OVOutlineModelSetQuiet(Outline, false);
    if (!gtk_widget_in_destruction(GTK_WIDGET(View))) gtk_tree_view_set_model(View, Outline);
  } else {
    OVOutlineModelReload(Outline, Item, Children);
  }
  // Texts are asked when drawn: a reload that changed no row still repaints
  // (not from inside a paint, which would paint again for ever).
  if (!State->Painting) gtk_widget_queue_draw(GTK_WIDGET(View));
  --State->SelectionSuppressed;
  if (State->SelectionSuppressed == 0) TblReportSelection(State);
  g_object_unref(Outline);
  g_object_unref(View);
}

void TblReload(TTblState* State) {
  if (State->Outline) {
    TblReloadOutline(State, nullptr, true);
    return;
  }
  GtkTreeModel* Model = TblModel(State);
  if (Model == nullptr) return;
  TblStopEditing(State, true);
  const bool WasEmpty = State->Selection.empty() && gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(State->View)) == 0;
  ++State->SelectionSuppressed;
  const int64_t Count = TblAskCount(State);
  const int64_t Old = OVListModelGetCount(Model);
  if (std::llabs(Count - Old) > TblSwapThreshold) {
    // Swapping the model loses the selection and the scroll offset: both come back.
    const std::vector<int64_t> Selected = TblSelectedRows(State);
    GtkAdjustment* V = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(State->View));
    GtkAdjustment* H = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(State->View));
    const double VY = V != nullptr ? gtk_adjustment_get_value(V) : 0;
    const double HX = H != nullptr ? gtk_adjustment_get_value(H) : 0;
    g_object_ref(Model);
    gtk_tree_view_set_model(State->View, nullptr);
    OVListModelResetCount(Model, Count);
    gtk_tree_view_set_model(State->View, Model);
    g_object_unref(Model);
    GtkTreeSelection* Selection = gtk_tree_view_get_selection(State->View);
    for (int64_t Row : Selected) {
      if (Row >= Count) break;
      GtkTreePath* Path = gtk_tree_path_new_from_indices(static_cast<gint>(Row), -1);
      gtk_tree_selection_select_path(Selection, Path);
      gtk_tree_path_free(Path);
    }
    gtk_widget_queue_resize(GTK_WIDGET(State->View));
    if (V != nullptr) gtk_adjustment_set_value(V, VY);
    if (H != nullptr) gtk_adjustment_set_value(H, HX);
  } else {
    OVListModelSetCount(Model, Count);
  }
  // A reload leaves no selection behind where there was none.
  if (WasEmpty && Count > 0) gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(State->View));
  gtk_widget_queue_draw(GTK_WIDGET(State->View));
  --State->SelectionSuppressed;
  if (State->SelectionSuppressed == 0) TblReportSelection(State);
}

gboolean TblReloadLater(gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  State->ReloadIdle = 0;
  TblReload(State);
  return G_SOURCE_REMOVE;
}

void TblStopEditing(TTblState* State, bool Cancel) {
  GtkCellEditable* Editor = State->Editor;
  if (Editor == nullptr) return;
  g_object_ref(Editor);
  if (Cancel && GTK_IS_ENTRY(Editor)) g_object_set(Editor, "editing-canceled", TRUE, nullptr);
  gtk_cell_editable_editing_done(Editor);
  gtk_cell_editable_remove_widget(Editor);
  g_object_unref(Editor);
}

// Fixed-height mode measures the first row once and gives that height only
// to rows not measured yet: rows the view measured before (it was shown
// once, even if hidden now) would keep their old height. After the
// renderers' heights changed every row is marked unmeasured, as a theme
// change does (the tree view's style update with no change record
// invalidates all rows and the measured height), then the mode is turned
// off and on again; selection and scroll offset are kept.
// Asked for while a window is laid out (a handler of its size events
// setting the row height: the fractal window fitting its image, the layer
// list's thumbnails following), it waits until the layout is over: marking
// the rows unmeasured sets the columns' widths to 0 and asks for a resize,
// which GTK forgets then, so the columns would stay 0 wide and no row would
// be drawn, and the mark left on the view would keep later resizes of it
// from reaching the window.
gboolean TblRemeasureLater(gpointer Data);

void TblRemeasure(TTblState* State) {
  if (OVFrameViewLayingOut()) {
    if (State->RemeasureIdle == 0)
      State->RemeasureIdle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, TblRemeasureLater, State, nullptr);
    return;
  }
  GtkAdjustment* V = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(State->View));
  const double VY = V != nullptr ? gtk_adjustment_get_value(V) : 0;
  g_signal_emit_by_name(State->View, "style-updated");
  gtk_tree_view_set_fixed_height_mode(State->View, FALSE);
  gtk_tree_view_set_fixed_height_mode(State->View, TRUE);
  gtk_widget_queue_resize(GTK_WIDGET(State->View));
  // A window laid out before may have left a mark on one of the view's
  // holders that keeps the request from reaching the window: the view is
  // allocated again now, where it is, which gives the columns their widths.
  GtkWidget* View = GTK_WIDGET(State->View);
  if (gtk_widget_get_realized(View) && gtk_widget_get_visible(View)) {
    GtkAllocation Allocation;
    gtk_widget_get_allocation(View, &Allocation);
    GtkRequisition Minimum;
    gtk_widget_get_preferred_size(View, &Minimum, nullptr);
    gtk_widget_size_allocate(View, &Allocation);
  }
  if (V != nullptr) gtk_adjustment_set_value(V, VY);
}

gboolean TblRemeasureLater(gpointer Data) {
  auto* State = static_cast<TTblState*>(Data);
  State->RemeasureIdle = 0;
  TblRemeasure(State);
  return G_SOURCE_REMOVE;
}

void TblApplyCellMetrics(TTblState* State) {
  GList* Columns = gtk_tree_view_get_columns(State->View);
  for (GList* Item = Columns; Item != nullptr; Item = Item->next) {
    if (GtkCellRenderer* Cell = TblColumnCell(GTK_TREE_VIEW_COLUMN(Item->data))) {
      gtk_cell_renderer_set_padding(Cell, static_cast<int>(std::lround(State->Spacing.x / 2)),
                                    static_cast<int>(std::lround(State->Spacing.y / 2)));
      gtk_cell_renderer_set_fixed_size(Cell, -1, State->RowHeight > 0 ? State->RowHeight : -1);
    }
  }
  g_list_free(Columns);
  TblRemeasure(State);
}

void TblSetHighlighted(TTblState* State, GtkTreeViewColumn* Column) {
  if (GtkTreeViewColumn* Old = TblColumnWithNumber(State, State->Highlighted); Old != nullptr && State->Highlighted >= 0)
    if (GtkWidget* Button = gtk_tree_view_column_get_button(Old))
      gtk_style_context_remove_class(gtk_widget_get_style_context(Button), TblHighlightClass);
  State->Highlighted = Column != nullptr ? TblColumnNumber(Column) : -1;
  if (Column != nullptr)
    if (GtkWidget* Button = gtk_tree_view_column_get_button(Column))
      gtk_style_context_add_class(gtk_widget_get_style_context(Button), TblHighlightClass);
}

GtkTreePath* TblRowPath(TTblState* State, int64_t Row) {
  if (GtkTreeModel* Outline = TblOutlineModel(State)) return OVOutlineModelPathOfRow(Outline, Row);
  GtkTreeModel* Model = TblModel(State);
  if (Model == nullptr || Row < 0 || Row >= OVListModelGetCount(Model)) return nullptr;
  return gtk_tree_path_new_from_indices(static_cast<gint>(Row), -1);
}

TTblState* TblOfHandle(OVHandle Handle) {
  OVControl* Control = OVControl::cast(Handle);
  if (Control == nullptr || (Control->kind() != OVControlKind::Table && Control->kind() != OVControlKind::Outline) ||
      !GTK_IS_TREE_VIEW(Control->view()))
    return nullptr;
  TTblState* State = TblState(Control->view());
  return State != nullptr && State->Control == Control ? State : nullptr;
}

}  // namespace

namespace {

struct TTblView {
  GtkTreeView Parent;
};
struct TTblViewClass {
  GtkTreeViewClass Parent;
};

// Outlines are table views of their own type, so that the kind of a wrapped
// view follows from its class.
using OVTableView = TTblView;
using OVTableViewClass = TTblViewClass;
using OVOutlineView = TTblView;
using OVOutlineViewClass = TTblViewClass;
G_DEFINE_TYPE(OVTableView, ov_table_view, GTK_TYPE_TREE_VIEW)
G_DEFINE_TYPE(OVOutlineView, ov_outline_view, ov_table_view_get_type())

GtkWidgetClass* TblViewParentClass() { return static_cast<GtkWidgetClass*>(ov_table_view_parent_class); }

struct TTblMeasuring {
  TTblState* State;
  explicit TTblMeasuring(GtkWidget* View) : State(TblState(View)) {
    if (State != nullptr) ++State->Measuring;
  }
  ~TTblMeasuring() {
    if (State != nullptr) --State->Measuring;
  }
};

void TblViewPreferredWidth(GtkWidget* View, gint* Minimum, gint* Natural) {
  TTblMeasuring Scope(View);
  TblViewParentClass()->get_preferred_width(View, Minimum, Natural);
}
void TblViewPreferredHeight(GtkWidget* View, gint* Minimum, gint* Natural) {
  TTblMeasuring Scope(View);
  TblViewParentClass()->get_preferred_height(View, Minimum, Natural);
}
void TblViewAllocate(GtkWidget* View, GtkAllocation* Allocation) {
  TTblMeasuring Scope(View);
  TblViewParentClass()->size_allocate(View, Allocation);
}

void ov_table_view_class_init(OVTableViewClass* Class) {
  auto* Widgets = GTK_WIDGET_CLASS(Class);
  Widgets->get_preferred_width = TblViewPreferredWidth;
  Widgets->get_preferred_height = TblViewPreferredHeight;
  Widgets->size_allocate = TblViewAllocate;
}

void ov_table_view_init(OVTableView*) {}

void ov_outline_view_class_init(OVOutlineViewClass*) {}

void ov_outline_view_init(OVOutlineView*) {}

}  // namespace

namespace {

// The one column of a list: header-less, sized to fit (it takes the
// table's width), named Id.
GtkTreeViewColumn* TblNewMainColumn(const char* Id) {
  GtkTreeViewColumn* Column = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(Column, "");
  g_object_set_data_full(G_OBJECT(Column), "ov-column-id", g_strdup(Id), g_free);
  gtk_tree_view_column_set_sizing(Column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(Column, 1);
  gtk_tree_view_column_set_expand(Column, TRUE);
  gtk_tree_view_column_pack_start(Column, OVTableCellNew(), TRUE);
  return Column;
}

}  // namespace

GType OVTableViewGetType() { return ov_table_view_get_type(); }

GType OVOutlineViewGetType() { return ov_outline_view_get_type(); }

GtkWidget* OVTableViewNew(bool Main) {
  GtkTreeModel* Model = OVListModelNew();
  GtkWidget* View = GTK_WIDGET(g_object_new(ov_table_view_get_type(), "model", Model, nullptr));
  g_object_unref(Model);
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(View), TRUE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(View), FALSE);
  TTblState* State = TblStateOf(GTK_TREE_VIEW(View));
  if (Main) {
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(View), FALSE);
    GtkTreeViewColumn* Column = TblNewMainColumn("_main");
    gtk_tree_view_append_column(GTK_TREE_VIEW(View), Column);
    TblSetUpColumn(State, Column);
  }
  return View;
}

GtkWidget* OVOutlineViewNew() {
  GtkTreeModel* Model = OVOutlineModelNew();
  GtkWidget* View = GTK_WIDGET(g_object_new(ov_outline_view_get_type(), "model", Model, nullptr));
  g_object_unref(Model);
  auto* Tree = GTK_TREE_VIEW(View);
  gtk_tree_view_set_fixed_height_mode(Tree, TRUE);
  gtk_tree_view_set_enable_search(Tree, FALSE);
  gtk_tree_view_set_headers_visible(Tree, FALSE);
  TTblState* State = TblStateOf(Tree);
  State->Outline = true;
  GtkTreeViewColumn* Column = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(Column, "");
  g_object_set_data_full(G_OBJECT(Column), "ov-column-id", g_strdup("_main"), g_free);
  // Not resized with the view: the creator sets its width.
  gtk_tree_view_column_set_sizing(Column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(Column, 100);
  gtk_tree_view_column_set_resizable(Column, TRUE);
  gtk_tree_view_column_pack_start(Column, OVTableCellNew(), TRUE);
  gtk_tree_view_append_column(Tree, Column);
  gtk_tree_view_set_expander_column(Tree, Column);
  TblSetUpColumn(State, Column);
  return View;
}

bool OVOutlineIsOutlineView(GtkWidget* View) {
  return View != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(View, ov_outline_view_get_type());
}

void* OVOutlineItemAtPath(OVControl* Control, GtkTreePath* Path) {
  if (Control == nullptr || Path == nullptr || !GTK_IS_TREE_VIEW(Control->view())) return nullptr;
  TTblState* State = TblState(Control->view());
  return State != nullptr && State->Control == Control ? TblPathItem(State, Path) : nullptr;
}

void OVTableAttach(OVControl* Control) {
  auto* View = GTK_TREE_VIEW(Control->view());
  TTblState* State = TblStateOf(View);
  if (State->Control != nullptr) return;
  State->Control = Control;
  State->Outline = OVOutlineIsOutlineView(GTK_WIDGET(View));
  if (State->Style == nullptr) {
    State->Style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(State->Style,
                                    "treeview.ov-table-clear:not(:selected), "
                                    "treeview.view.ov-table-clear:not(:selected) "
                                    "{ background-color: transparent; background-image: none; }",
                                    -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(View)), GTK_STYLE_PROVIDER(State->Style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // An outline from an interface file comes without columns: it gets the
  // outline column, which holds the expanders and fills the view's width.
  if (State->Outline && gtk_tree_view_get_n_columns(View) == 0) {
    gtk_tree_view_set_enable_search(View, FALSE);
    gtk_tree_view_set_headers_visible(View, FALSE);
    GtkTreeViewColumn* Main = gtk_tree_view_column_new();
    gtk_tree_view_column_set_title(Main, "");
    gtk_tree_view_column_set_sizing(Main, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(Main, 1);
    gtk_tree_view_column_set_expand(Main, TRUE);
    gtk_tree_view_column_pack_start(Main, OVTableCellNew(), TRUE);
    gtk_tree_view_append_column(View, Main);
    gtk_tree_view_set_expander_column(View, Main);
  }
  // Columns are named by their position; every one gets the table's cell.
  GList* Columns = gtk_tree_view_get_columns(View);
  int64_t Position = 0;
  for (GList* Item = Columns; Item != nullptr; Item = Item->next, ++Position) {
    auto* Column = GTK_TREE_VIEW_COLUMN(Item->data);
    char Name[24];
    std::snprintf(Name, sizeof Name, "%d", static_cast<int>(Position));
    g_object_set_data_full(G_OBJECT(Column), "ov-column-id", g_strdup(Name), g_free);
    TblSetColumnNumber(Column, Position);
    TblSetUpColumn(State, Column);
    TblConnectColumn(State, Column);
  }
  g_list_free(Columns);
  gtk_tree_view_set_fixed_height_mode(View, TRUE);
  if (State->Outline) {
    if (TblOutlineModel(State) == nullptr) {
      GtkTreeModel* Model = OVOutlineModelNew();
      gtk_tree_view_set_model(View, Model);
      g_object_unref(Model);
    }
    OVOutlineModelSetSource(TblOutlineModel(State), TblOutlineAsk, State);
    TblConnect(State, View, "test-expand-row", G_CALLBACK(TblTestExpand));
    TblConnect(State, View, "row-expanded", G_CALLBACK(TblRowExpanded));
    TblConnect(State, View, "test-collapse-row", G_CALLBACK(TblTestCollapse));
    TblConnect(State, View, "row-collapsed", G_CALLBACK(TblRowCollapsed));
  } else if (TblModel(State) == nullptr) {
    GtkTreeModel* Model = OVListModelNew();
    gtk_tree_view_set_model(View, Model);
    g_object_unref(Model);
  }
  GtkTreeSelection* Selection = gtk_tree_view_get_selection(View);
  gtk_tree_selection_set_select_function(Selection, TblMaySelect, State, nullptr);
  TblConnect(State, Selection, "changed", G_CALLBACK(TblSelectionChanged));
  TblConnect(State, View, "draw", G_CALLBACK(TblDraw));
  State->Signals.emplace_back(G_OBJECT(g_object_ref(View)), g_signal_connect_after(View, "draw", G_CALLBACK(TblDrawEnd), State));
  State->Selection = TblSelectedRows(State);
  State->SelectedItems = TblSelectedItems(State);
  // The program sets its handler after wrapping: the count is asked before
  // the first paint, not now.
  if (State->ReloadIdle == 0) State->ReloadIdle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, TblReloadLater, State, nullptr);
}

void OVTableDetach(OVControl* Control) {
  if (!GTK_IS_TREE_VIEW(Control->view())) return;
  TTblState* State = TblState(Control->view());
  if (State == nullptr || State->Control != Control) return;
  TblStopEditing(State, true);
  State->Control = nullptr;
  if (GtkTreeModel* Outline = TblOutlineModel(State)) OVOutlineModelSetSource(Outline, nullptr, nullptr);
  if (State->SelectAskIdle != 0) {
    g_source_remove(State->SelectAskIdle);
    State->SelectAskIdle = 0;
    State->SelectAskItem = nullptr;
  }
  if (State->ReloadIdle != 0) {
    g_source_remove(State->ReloadIdle);
    State->ReloadIdle = 0;
  }
  for (auto& [Object, Id] : State->Signals) {
    if (g_signal_handler_is_connected(Object, Id)) g_signal_handler_disconnect(Object, Id);
    g_object_set_data(Object, "ov-column-connected", nullptr);
    g_object_unref(Object);
  }
  State->Signals.clear();
  gtk_tree_selection_set_select_function(gtk_tree_view_get_selection(State->View), nullptr, nullptr, nullptr);
}

bool OVTableGetProp(OVControl* Control, int32_t Id, int32_t Index, const PropWriter& Writer) {
  TTblState* State = TblOfHandle(Control);
  if (State == nullptr) return false;
  GtkTreeSelection* Selection = gtk_tree_view_get_selection(State->View);
  switch (Id) {
    case prControlGraphicsContext:
      if (State->DrawContext == nullptr) return false;
      Writer.writeInteger(static_cast<int64_t>(reinterpret_cast<intptr_t>(State->DrawContext)));
      return true;
    case prTableRowHeight: {
      int64_t Height = State->RowHeight;
      if (Height == 0) {
        GdkRectangle Area{};
        if (GtkTreePath* Path = TblRowPath(State, 0)) {
          gtk_tree_view_get_background_area(State->View, Path, nullptr, &Area);
          gtk_tree_path_free(Path);
        }
        Height = Area.height;
      }
      Writer.writeInteger(Height);
      return true;
    }
    case prControlEditing:
      // A cell's in-place editor is open.
      Writer.writeBoolean(State->Editor != nullptr);
      return true;
    case prTableSelectedIndex: {
      const std::vector<int64_t> Rows = TblSelectedRows(State);
      Writer.writeInteger(Rows.empty() ? -1 : Rows.front());
      return true;
    }
    case prTableMultiSelect:
      Writer.writeBoolean(gtk_tree_selection_get_mode(Selection) == GTK_SELECTION_MULTIPLE);
      return true;
    case prTableSelectedCount:
      Writer.writeInteger(gtk_tree_selection_count_selected_rows(Selection));
      return true;
    case prTableShowHeader:
      Writer.writeBoolean(gtk_tree_view_get_headers_visible(State->View));
      return true;
    case prTableSpacing:
      Writer.writePoint(State->Spacing);
      return true;
    case prTableRowRect: {
      CGRect Rect{};
      if (GtkTreePath* Path = TblRowPath(State, Index)) {
        GdkRectangle Area{};
        gtk_tree_view_get_background_area(State->View, Path, nullptr, &Area);
        gtk_tree_path_free(Path);
        const CGPoint Origin = TblBinToTree(State->View, 0, Area.y);
        GdkWindow* Bin = gtk_tree_view_get_bin_window(State->View);
        const int Width = Bin != nullptr ? gdk_window_get_width(Bin) : gtk_widget_get_allocated_width(GTK_WIDGET(State->View));
        Rect = CGRect{{0, Origin.y}, {double(Width), double(Area.height)}};
      }
      Writer.writeRect(Rect);
      return true;
    }
    case prTableAllowEmpty:
      Writer.writeBoolean(State->AllowEmpty);
      return true;
    case prTableRowSelected: {
      bool Selected = false;
      if (GtkTreePath* Path = TblRowPath(State, Index)) {
        Selected = gtk_tree_selection_path_is_selected(Selection, Path);
        gtk_tree_path_free(Path);
      }
      Writer.writeBoolean(Selected);
      return true;
    }
    case prTableHighlightedColumn:
      Writer.writeInteger(State->Highlighted);
      return true;
    case prOutlineItem: {
      if (!State->Outline) return false;
      void* Item = nullptr;
      if (GtkTreePath* Path = TblRowPath(State, Index)) {
        Item = TblPathItem(State, Path);
        gtk_tree_path_free(Path);
      }
      Writer.writeHandle(static_cast<OVHandle>(Item));
      return true;
    }
    default:
      return false;
  }
}

bool OVTableSetProp(OVControl* Control, int32_t Id, int32_t Index, const PropReader& Reader) {
  TTblState* State = TblOfHandle(Control);
  if (State == nullptr) return false;
  GtkTreeSelection* Selection = gtk_tree_view_get_selection(State->View);
  switch (Id) {
    case prTableRowHeight: {
      int64_t Height = 0;
      if (Reader.readInteger(Height)) {
        State->RowHeight = static_cast<int32_t>(std::clamp<int64_t>(Height, 0, 10000));
        TblApplyCellMetrics(State);
      }
      return true;
    }
    case prTableSpacing: {
      CGPoint Spacing{};
      if (Reader.readPoint(Spacing)) {
        State->Spacing = CGPoint{std::isfinite(Spacing.x) ? std::clamp(Spacing.x, 0.0, 1000.0) : 0,
                                 std::isfinite(Spacing.y) ? std::clamp(Spacing.y, 0.0, 1000.0) : 0};
        TblApplyCellMetrics(State);
      }
      return true;
    }
    case prTableSelectedIndex: {
      int64_t Row = 0;
      if (!Reader.readInteger(Row)) return true;
      GtkTreePath* Path = TblRowPath(State, static_cast<int32_t>(Row));
      ++State->SelectionSuppressed;
      gtk_tree_selection_unselect_all(Selection);
      if (Path != nullptr) {
        gtk_tree_selection_select_path(Selection, Path);
        gtk_tree_view_scroll_to_cell(State->View, Path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(Path);
      }
      --State->SelectionSuppressed;
      if (State->SelectionSuppressed == 0) TblReportSelection(State);
      return true;
    }
    case prTableRowSelected: {
      bool Selected = false;
      if (!Reader.readBoolean(Selected)) return true;
      if (GtkTreePath* Path = TblRowPath(State, Index)) {
        if (Selected)
          gtk_tree_selection_select_path(Selection, Path);
        else
          gtk_tree_selection_unselect_path(Selection, Path);
        gtk_tree_path_free(Path);
      }
      return true;
    }
    case prTableMultiSelect:
    case prTableAllowEmpty: {
      bool Value = false;
      if (!Reader.readBoolean(Value)) return true;
      bool Multi = gtk_tree_selection_get_mode(Selection) == GTK_SELECTION_MULTIPLE;
      if (Id == prTableMultiSelect)
        Multi = Value;
      else
        State->AllowEmpty = Value;
      // Single selection that may not be empty is GTK's browse mode; multiple
      // selection keeps its last row through the select function.
      gtk_tree_selection_set_mode(Selection, Multi ? GTK_SELECTION_MULTIPLE
                                                   : State->AllowEmpty ? GTK_SELECTION_SINGLE : GTK_SELECTION_BROWSE);
      return true;
    }
    case prTableShowHeader: {
      bool Value = false;
      if (Reader.readBoolean(Value)) gtk_tree_view_set_headers_visible(State->View, Value);
      return true;
    }
    case prTableHighlightedColumn: {
      int64_t Position = -1;
      if (!Reader.readInteger(Position)) return true;
      GtkTreeViewColumn* Column = Position >= 0 && Position <= G_MAXINT
                                      ? gtk_tree_view_get_column(State->View, static_cast<int>(Position))
                                      : nullptr;
      TblSetHighlighted(State, Column);
      return true;
    }
    default:
      return false;
  }
}

// --- column handles -------------------------------------------------------------------------

namespace {

class OVTableColumn : public OVObject {
public:
  OVTableColumn(GtkTreeView* View, GtkTreeViewColumn* Column)
      : fView(GTK_TREE_VIEW(g_object_ref(View))), fColumn(GTK_TREE_VIEW_COLUMN(g_object_ref(Column))) {}

  void dispose() override {
    if (fColumn != nullptr) {
      // A column the user is dragging goes once the drag is over.
      if (gtk_tree_view_column_get_tree_view(fColumn) == GTK_WIDGET(fView)) {
        if (gtk_widget_has_grab(GTK_WIDGET(fView)) || gdk_display_get_default() == nullptr) {
          g_object_ref(fView);
          g_object_ref(fColumn);
          g_idle_add(
              [](gpointer Data) -> gboolean {
                auto** Pair = static_cast<gpointer*>(Data);
                auto* View = GTK_TREE_VIEW(Pair[0]);
                auto* Column = GTK_TREE_VIEW_COLUMN(Pair[1]);
                if (gtk_tree_view_column_get_tree_view(Column) == GTK_WIDGET(View)) gtk_tree_view_remove_column(View, Column);
                g_object_unref(Column);
                g_object_unref(View);
                delete[] Pair;
                return G_SOURCE_REMOVE;
              },
              new gpointer[2]{fView, fColumn});
        } else {
          gtk_tree_view_remove_column(fView, fColumn);
        }
      }
      g_object_unref(fColumn);
      g_object_unref(fView);
      fColumn = nullptr;
      fView = nullptr;
    }
    OVObject::dispose();
  }

  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override {
    if (fColumn == nullptr) return OVObject::getProp(Id, Index, Writer);
    switch (Id) {
      case prColumnWidth: {
        int Width = gtk_tree_view_column_get_width(fColumn);
        if (Width <= 0) Width = gtk_tree_view_column_get_fixed_width(fColumn);
        Writer.writeInteger(Width);
        break;
      }
      case prColumnTitle: {
        const char* Title = gtk_tree_view_column_get_title(fColumn);
        const std::string Text = Title != nullptr ? Title : "";
        CFStringRef String = CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8);
        Writer.writeObject(String);
        if (String != nullptr) CFRelease(String);
        break;
      }
      case prColumnAlignment: {
        const float X = gtk_tree_view_column_get_alignment(fColumn);
        Writer.writeInteger(X < 0.25f ? 0 : X > 0.75f ? 1 : 2);
        break;
      }
      case prColumnMinWidth:
        Writer.writeInteger(std::max(0, gtk_tree_view_column_get_min_width(fColumn)));
        break;
      case prColumnMaxWidth:
        Writer.writeInteger(std::max(0, gtk_tree_view_column_get_max_width(fColumn)));
        break;
      case prColumnEditable: {
        gboolean Editable = FALSE;
        if (GtkCellRenderer* Cell = TblColumnCell(fColumn)) g_object_get(Cell, "editable", &Editable, nullptr);
        Writer.writeBoolean(Editable);
        break;
      }
      case prColumnSortIndicator:
        Writer.writeInteger(!gtk_tree_view_column_get_sort_indicator(fColumn) ? 0
                            : gtk_tree_view_column_get_sort_order(fColumn) == GTK_SORT_ASCENDING ? 1
                                                                                                : 2);
        break;
      default:
        OVObject::getProp(Id, Index, Writer);
    }
  }

  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override {
    if (fColumn == nullptr) return OVObject::setProp(Id, Index, Reader);
    int64_t Value = 0;
    switch (Id) {
      case prColumnWidth:
        if (Reader.readInteger(Value)) gtk_tree_view_column_set_fixed_width(fColumn, TblWidth(Value, 1));
        break;
      case prColumnTitle: {
        CFTypeRef Title = nullptr;
        if (!Reader.readObject(Title)) break;
        const auto* String = dynamic_cast<const __CFString*>(Title);
        gtk_tree_view_column_set_title(fColumn, CFStringGetUTF8Text(String).c_str());
        break;
      }
      case prColumnAlignment:
        if (Reader.readInteger(Value)) {
          const float X = Value == 1 ? 1.0f : Value == 2 ? 0.5f : 0.0f;
          gtk_tree_view_column_set_alignment(fColumn, X);
          if (GtkCellRenderer* Cell = TblColumnCell(fColumn)) {
            g_object_set(Cell, "xalign", X, nullptr);
            g_object_set(Cell, "alignment", X == 1.0f   ? PANGO_ALIGN_RIGHT
                                            : X == 0.5f ? PANGO_ALIGN_CENTER
                                                        : PANGO_ALIGN_LEFT,
                         nullptr);
          }
        }
        break;
      case prColumnMinWidth:
        if (Reader.readInteger(Value)) gtk_tree_view_column_set_min_width(fColumn, TblWidth(Value, 0));
        break;
      case prColumnMaxWidth:
        if (Reader.readInteger(Value)) gtk_tree_view_column_set_max_width(fColumn, Value <= 0 ? -1 : TblWidth(Value, 1));
        break;
      case prColumnEditable: {
        bool Editable = false;
        if (Reader.readBoolean(Editable))
          if (GtkCellRenderer* Cell = TblColumnCell(fColumn)) g_object_set(Cell, "editable", Editable, nullptr);
        break;
      }
      case prColumnSortIndicator:
        if (Reader.readInteger(Value)) {
          gtk_tree_view_column_set_sort_indicator(fColumn, Value == 1 || Value == 2);
          gtk_tree_view_column_set_sort_order(fColumn, Value == 2 ? GTK_SORT_DESCENDING : GTK_SORT_ASCENDING);
        }
        break;
      default:
        OVObject::setProp(Id, Index, Reader);
    }
  }

protected:
  ~OVTableColumn() override = default;

private:
  static int TblWidth(int64_t Value, int Least) { return static_cast<int>(std::clamp<int64_t>(Value, Least, 100000)); }

  GtkTreeView* fView;
  GtkTreeViewColumn* fColumn;
};

}  // namespace

// --- exported --------------------------------------------------------------------------------------

extern "C" {

OVHandle OVControlTableColumnCreate(OVHandle Table, int64_t Number) {
  TTblState* State = TblOfHandle(Table);
  if (State == nullptr) return nullptr;
  GList* Columns = gtk_tree_view_get_columns(State->View);
  const int64_t Count = g_list_length(Columns);
  GtkCellRenderer* Previous = Columns != nullptr ? TblColumnCell(GTK_TREE_VIEW_COLUMN(g_list_last(Columns)->data)) : nullptr;
  g_list_free(Columns);
  GtkTreeViewColumn* Column = gtk_tree_view_column_new();
  char Name[24];
  std::snprintf(Name, sizeof Name, "%ld", static_cast<long>(Number));
  g_object_set_data_full(G_OBJECT(Column), "ov-column-id", g_strdup(Name), g_free);
  TblSetColumnNumber(Column, Number);
  gtk_tree_view_column_set_resizable(Column, TRUE);
  gtk_tree_view_column_set_sizing(Column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(Column, 100);
  GtkCellRenderer* Cell = OVTableCellNew();
  if (Previous != nullptr) {
    // The new cell keeps the control size of the one before it.
    gint Width = -1;
    gint Height = -1;
    gtk_cell_renderer_get_fixed_size(Previous, &Width, &Height);
    gtk_cell_renderer_set_fixed_size(Cell, -1, Height);
    gint XPad = 0;
    gint YPad = 0;
    gtk_cell_renderer_get_padding(Previous, &XPad, &YPad);
    gtk_cell_renderer_set_padding(Cell, XPad, YPad);
  }
  gtk_tree_view_column_pack_start(Column, Cell, TRUE);
  const int Position = Number >= 0 && Number < Count ? static_cast<int>(Number) : -1;
  gtk_tree_view_insert_column(State->View, Column, Position);
  TblSetUpColumn(State, Column);
  TblConnectColumn(State, Column);
  return new OVTableColumn(State->View, Column);
}

OVHandle OVControlTableAddListColumn(OVHandle Table) {
  TTblState* State = TblOfHandle(Table);
  if (State == nullptr || State->Outline || gtk_tree_view_get_n_columns(State->View) > 0) return nullptr;
  gtk_tree_view_set_headers_visible(State->View, FALSE);
  // Named by its position, as the columns of a table from a file are.
  GtkTreeViewColumn* Column = TblNewMainColumn("0");
  gtk_tree_view_append_column(State->View, Column);
  TblSetColumnNumber(Column, 0);
  TblSetUpColumn(State, Column);
  TblConnectColumn(State, Column);
  return new OVTableColumn(State->View, Column);
}

OVHandle OVControlTableColumnCreateFromTable(OVHandle Table, int64_t Position) {
  TTblState* State = TblOfHandle(Table);
  if (State == nullptr || Position < 0 || Position > G_MAXINT) return nullptr;
  GtkTreeViewColumn* Column = gtk_tree_view_get_column(State->View, static_cast<int>(Position));
  return Column != nullptr ? new OVTableColumn(State->View, Column) : nullptr;
}

void OVControlTableUpdate(OVHandle Table, int64_t Row, int64_t Count) {
  if (OVControl* Control = OVControl::cast(Table); Control != nullptr && Control->kind() == OVControlKind::ImageBrowser) {
    OVImageGridUpdate(Control);
    return;
  }
  TTblState* State = TblOfHandle(Table);
  if (State == nullptr) return;
  if (State->ReloadIdle != 0) {
    g_source_remove(State->ReloadIdle);
    State->ReloadIdle = 0;
  } else if (Count == 1 && !State->Outline) {
    TblStopEditing(State, true);
    GtkTreeModel* Model = TblModel(State);
    if (GtkTreePath* Path = TblRowPath(State, Row)) {
      GtkTreeIter Iter;
      if (gtk_tree_model_get_iter(Model, &Iter, Path)) gtk_tree_model_row_changed(Model, Path, &Iter);
      gtk_tree_path_free(Path);
    }
    return;
  }
  TblReload(State);
}

void OVControlTableEdit(OVHandle Table, int64_t Row, int64_t Column) {
  TTblState* State = TblOfHandle(Table);
  if (State == nullptr) return;
  if (Row < 0) {
    TblStopEditing(State, true);
    return;
  }
  GtkTreeViewColumn* ViewColumn = TblColumnWithNumber(State, Column);
  GtkTreePath* Path = TblRowPath(State, Row);
  if (ViewColumn != nullptr && Path != nullptr) {
    gtk_widget_grab_focus(GTK_WIDGET(State->View));
    gtk_tree_view_set_cursor_on_cell(State->View, Path, ViewColumn, TblColumnCell(ViewColumn), TRUE);
  }
  if (Path != nullptr) gtk_tree_path_free(Path);
}

int64_t OVControlTableItemAtPos(OVHandle Table, double X, double Y) {
  if (OVControl* Control = OVControl::cast(Table); Control != nullptr && Control->kind() == OVControlKind::ImageBrowser)
    return std::isfinite(X) && std::isfinite(Y) ? OVImageGridItemAtPos(Control, X, Y) : -1;
  TTblState* State = TblOfHandle(Table);
  if (State == nullptr || !std::isfinite(X) || !std::isfinite(Y)) return -1;
  // The point is in the table's coordinates: the whole document.
  gint BX = 0;
  gint BY = 0;
  gtk_tree_view_convert_tree_to_bin_window_coords(State->View, static_cast<gint>(std::clamp(X, -1e6, 1e9)),
                                                  static_cast<gint>(std::clamp(Y, -1e6, 1e9)), &BX, &BY);
  GtkTreePath* Path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(State->View, BX, BY, &Path, nullptr, nullptr, nullptr)) return -1;
  const int64_t Row = TblPathRow(State, Path);
  if (Path != nullptr) gtk_tree_path_free(Path);
  return Row;
}

void OVControlTableScrollToTop(OVHandle Table, int64_t Row) {
  TTblState* State = TblOfHandle(Table);
  if (State == nullptr) return;
  GtkTreePath* Path = TblRowPath(State, Row);
  if (Path == nullptr) return;
  // The tree view keeps the request until its rows are valid and applies it
  // at its next size allocation: a scroll by offset now would be clamped to
  // the size of the rows before the change.
  gtk_tree_view_scroll_to_cell(State->View, Path, nullptr, TRUE, 0.0f, 0.0f);
  gtk_tree_path_free(Path);
}

void OVControlTableDrawBackground(OVHandle Table, CGRect Clip) {
  TTblState* State = TblOfHandle(Table);
  if (State == nullptr || State->DrawContext == nullptr) return;
  GtkStyleContext* Style = gtk_widget_get_style_context(GTK_WIDGET(State->View));
  const bool Clear = gtk_style_context_has_class(Style, TblClearClass);
  gtk_style_context_save(Style);
  if (Clear) gtk_style_context_remove_class(Style, TblClearClass);
  gtk_render_background(Style, State->DrawContext, Clip.origin.x, Clip.origin.y, Clip.size.width, Clip.size.height);
  gtk_style_context_restore(Style);
}

// --- outlines ---------------------------------------------------------------------------------------

OVHandle OVControlCreateOutline(int32_t Border, CGRect Rect) {
  if (!OVHasDisplay()) return nullptr;
  GtkWidget* Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(Scrolled), FALSE);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(Scrolled), Border != 0 ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(Scrolled), FALSE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(Scrolled), FALSE);
  GtkWidget* Outline = OVOutlineViewNew();
  // The outline column starts as wide as the content and keeps its width.
  const double Width = std::isfinite(Rect.size.width) ? std::clamp(Rect.size.width - (Border != 0 ? 2 : 0), 1.0, 100000.0) : 100;
  gtk_tree_view_column_set_fixed_width(gtk_tree_view_get_column(GTK_TREE_VIEW(Outline), 0), static_cast<int>(Width));
  gtk_container_add(GTK_CONTAINER(Scrolled), Outline);
  gtk_widget_show(Outline);
  gtk_widget_show(Scrolled);
  auto* Control = new OVControl(Scrolled, OVControlKind::ScrollView);
  Control->setBounds(Rect);
  return Control;
}

void OVControlOutlineReload(OVHandle Outline, void* Item, int32_t Children) {
  TTblState* State = TblOfHandle(Outline);
  if (State == nullptr || !State->Outline) return;
  if (State->ReloadIdle != 0) {
    // The first load is still to come: it asks everything.
    g_source_remove(State->ReloadIdle);
    State->ReloadIdle = 0;
    TblReloadOutline(State, nullptr, true);
    if (Item == nullptr) return;
  }
  TblReloadOutline(State, Item, Children != 0);
}

int64_t OVControlOutlineGetItemRow(OVHandle Outline, void* Item) {
  TTblState* State = TblOfHandle(Outline);
  GtkTreeModel* Model = TblOutlineModel(State);
  if (Model == nullptr) return -1;
  GtkTreePath* Path = OVOutlineModelFind(Model, Item);
  const int64_t Row = Path != nullptr ? OVOutlineModelRowOfPath(Model, Path) : -1;
  if (Path != nullptr) gtk_tree_path_free(Path);
  return Row;
}

int32_t OVControlOutlineIsItemExpanded(OVHandle Outline, void* Item) {
  TTblState* State = TblOfHandle(Outline);
  GtkTreeModel* Model = TblOutlineModel(State);
  if (Model == nullptr) return 0;
  GtkTreePath* Path = OVOutlineModelFind(Model, Item);
  const bool Expanded = Path != nullptr && OVOutlineModelIsExpanded(Model, Path);
  if (Path != nullptr) gtk_tree_path_free(Path);
  return Expanded ? 1 : 0;
}

void OVControlOutlineSetItemExpanded(OVHandle Outline, void* Item, int32_t Expanded) {
  TTblState* State = TblOfHandle(Outline);
  GtkTreeModel* Model = TblOutlineModel(State);
  if (Model == nullptr) return;
  GtkTreePath* Path = OVOutlineModelFind(Model, Item);
  if (Path == nullptr) return;
  // The program's own request is not asked back (2101/2102); 2103/2104 follow.
  // An item that is not expandable, or has no children, stays closed.
  ++State->ProgramExpanding;
  if (Expanded != 0)
    gtk_tree_view_expand_row(State->View, Path, FALSE);
  else
    gtk_tree_view_collapse_row(State->View, Path);
  --State->ProgramExpanding;
  gtk_tree_path_free(Path);
}

}  // extern "C"
