#include "Cocoa/OVDrag.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVDragRules.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVTable.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVWindow.h"

// GTK's side of drags inside the application: the private target on every
// registered view and window, the press/threshold handling of tree views, and
// GTK's drag signals handed to the rules of Cocoa/OVDragRules.h.
//
// Destinations are set with no GTK defaults: the handlers check the target
// themselves (a drag that does not carry the private target is not a drop
// zone here), answer gdk_drag_status and finish the drop.

namespace {

const char* const DrgWindowKey = "ov-drag-window";

GtkTargetEntry DrgTargets[] = {{const_cast<gchar*>(cOVPrivateDragType), GTK_TARGET_SAME_APP, 0}};

GtkTargetList* DrgTargetList() {
  static GtkTargetList* List = gtk_target_list_new(DrgTargets, G_N_ELEMENTS(DrgTargets));
  return List;
}

OVDragSession& DrgSession() {
  // Never destroyed, so controls forgotten by the program end still find it.
  static_assert(std::is_trivially_destructible_v<OVDragSession>, "the drag session must outlive the program end");
  static OVDragSession Session;
  return Session;
}

void DrgSetDest(GtkWidget* Widget) {
  gtk_drag_dest_set(Widget, GtkDestDefaults(0), DrgTargets, G_N_ELEMENTS(DrgTargets),
                    GdkDragAction(OVDragSourceOperations));
}

// True when the drag of Context carries the private target of this program.
bool DrgOffered(GtkWidget* Widget, GdkDragContext* Context) {
  return gtk_drag_dest_find_target(Widget, Context, nullptr) != GDK_NONE;
}

int64_t DrgActions(GdkDragContext* Context) { return int64_t(gdk_drag_context_get_actions(Context)); }

// --- registered views ----------------------------------------------------------------------

struct TDrgView final : OVDragSite, std::enable_shared_from_this<TDrgView> {
  OVControl* Control = nullptr;  // not retained: detached before the handle goes
  GtkWidget* Widget = nullptr;   // the control's view (tree view or grid)
  OVDragSiteKind Kind = OVDragSiteKind::Table;
  std::vector<gulong> Signals;   // of Widget
  // A press that may become a drag (tree views).
  bool Armed = false;
  guint Button = 0;
  double PressX = 0;  // bin-window coordinates
  double PressY = 0;
  // A plain press on one of several selected rows of a table, kept from
  // the tree view: a drag takes all of them, a click selects that row
  // alone on release.
  bool Deferred = false;
  // Outlines: the path of the first dragged item; the path found by the
  // last dragRowAt (the drop mark).
  GtkTreePath* DragPath = nullptr;
  GtkTreePath* FoundPath = nullptr;

  ~TDrgView() override {
    if (DragPath != nullptr) gtk_tree_path_free(DragPath);
    if (FoundPath != nullptr) gtk_tree_path_free(FoundPath);
    if (Widget != nullptr) g_object_unref(Widget);
  }

  bool attached() const { return Control != nullptr; }
  GtkTreeView* tree() const { return GTK_IS_TREE_VIEW(Widget) ? GTK_TREE_VIEW(Widget) : nullptr; }

  OVDragSiteKind dragKind() const override { return Kind; }

  int64_t raiseDrag(OVDragData& Data) override {
    if (!attached()) return 0;
    OVControl* Held = Control;
    Held->retain();
    const int64_t Answer = Held->sendEvent(evControlDrag, &Data);
    Held->release();
    return Answer;
  }

  int64_t dragRowAt(CGPoint Document) override {
    if (FoundPath != nullptr) gtk_tree_path_free(FoundPath);
    FoundPath = nullptr;
    GtkTreeView* View = tree();
    if (View == nullptr || !attached()) return -1;
    gint BX = 0;
    gint BY = 0;
    gtk_tree_view_convert_tree_to_bin_window_coords(View, gint(std::clamp(Document.x, -1e6, 1e9)),
                                                    gint(std::clamp(Document.y, -1e6, 1e9)), &BX, &BY);
    if (BX < 0 || BY < 0) return -1;
    if (!gtk_tree_view_get_path_at_pos(View, BX, BY, &FoundPath, nullptr, nullptr, nullptr) || FoundPath == nullptr)
      return -1;
    // A table's row is its index; an outline's rows are not numbered, the
    // mark goes on the path found.
    if (Kind == OVDragSiteKind::Table)
      return gtk_tree_path_get_depth(FoundPath) == 1 ? gtk_tree_path_get_indices(FoundPath)[0] : -1;
    return 0;
  }

  void markDropRow(int64_t Row) override {
    GtkTreeView* View = tree();
    if (View == nullptr || !attached()) return;
    if (Row < 0 || FoundPath == nullptr)
      gtk_tree_view_set_drag_dest_row(View, nullptr, GTK_TREE_VIEW_DROP_BEFORE);
    else
      gtk_tree_view_set_drag_dest_row(View, FoundPath, GTK_TREE_VIEW_DROP_INTO_OR_BEFORE);
  }

  std::vector<int64_t> selectedRows() override {
    std::vector<int64_t> Rows;
    if (Kind == OVDragSiteKind::ImageBrowser) return OVImageGridSelection(Widget);
    GtkTreeView* View = tree();
    if (View == nullptr) return Rows;
    GList* Paths = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(View), nullptr);
    for (GList* Item = Paths; Item != nullptr; Item = Item->next) {
      auto* Path = static_cast<GtkTreePath*>(Item->data);
      if (gtk_tree_path_get_depth(Path) == 1) Rows.push_back(gtk_tree_path_get_indices(Path)[0]);
    }
    g_list_free_full(Paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }

  void selectExactly(const std::vector<int64_t>& Rows) override {
    // The image browser selected the dragged items before it asked.
    GtkTreeView* View = tree();
    if (View == nullptr || Kind != OVDragSiteKind::Table) return;
    GtkTreeSelection* Selection = gtk_tree_view_get_selection(View);
    // Only what differs changes, so that the selection events name only
    // the rows whose membership changed.
    for (int64_t Row : selectedRows()) {
      if (std::binary_search(Rows.begin(), Rows.end(), Row)) continue;
      GtkTreePath* Path = gtk_tree_path_new_from_indices(gint(Row), -1);
      gtk_tree_selection_unselect_path(Selection, Path);
      gtk_tree_path_free(Path);
    }
    for (int64_t Row : Rows) {
      GtkTreePath* Path = gtk_tree_path_new_from_indices(gint(Row), -1);
      if (!gtk_tree_selection_path_is_selected(Selection, Path)) gtk_tree_selection_select_path(Selection, Path);
      gtk_tree_path_free(Path);
    }
  }

  void* itemAtRow(int64_t) override {
    return attached() && DragPath != nullptr ? OVOutlineItemAtPath(Control, DragPath) : nullptr;
  }

  void setDraggedItem(void* Item) override {
    if (attached()) Control->setDraggedItem(static_cast<OVHandle>(Item));
  }

  // The position of a widget point in the view's document.
  CGPoint document(double X, double Y) const {
    if (GtkTreeView* View = tree()) {
      gint TX = 0;
      gint TY = 0;
      gtk_tree_view_convert_widget_to_tree_coords(View, gint(X), gint(Y), &TX, &TY);
      return CGPoint{double(TX), double(TY)};
    }
    const CGPoint Offset = OVImageGridScrollOffset(Widget);
    return CGPoint{X + Offset.x, Y + Offset.y};
  }
};

// Never freed: controls detach their views when the program end frees their
// windows, after the static objects made later than its finalisations are
// gone.
std::unordered_map<OVControl*, std::shared_ptr<TDrgView>>& DrgViews() {
  static auto* const Views = new std::unordered_map<OVControl*, std::shared_ptr<TDrgView>>();
  return *Views;
}

std::shared_ptr<TDrgView> DrgViewOf(OVControl* Control) {
  auto Found = DrgViews().find(Control);
  return Found != DrgViews().end() ? Found->second : nullptr;
}

// Begins the GTK drag once the program allowed it. X, Y in the widget's
// coordinates.
void DrgBegin(TDrgView& View, const GdkEvent* Trigger, double X, double Y) {
  guint Button = View.Button;
  if (Button == 0 && Trigger != nullptr) {
    guint EventButton = 0;
    if (gdk_event_get_button(Trigger, &EventButton)) Button = EventButton;
  }
  if (Button == 0) Button = 1;
  GdkDragContext* Context =
      gtk_drag_begin_with_coordinates(View.Widget, DrgTargetList(), GdkDragAction(OVDragSourceOperations), gint(Button),
                                      const_cast<GdkEvent*>(Trigger), gint(X), gint(Y));
  // No drag came of it: it ended at once.
  if (Context == nullptr) DrgSession().end(View);
}

// --- tree views: press, threshold, start ----------------------------------------------------

gboolean DrgTreePressed(GtkWidget* Widget, GdkEventButton* Event, gpointer Data) {
  auto* View = static_cast<TDrgView*>(Data);
  // GDK follows the press of a double or triple click with a second event
  // for the same press: that press may still become a drag.
  if (Event->type != GDK_BUTTON_PRESS) return FALSE;
  View->Armed = false;
  GtkTreeView* Tree = GTK_TREE_VIEW(Widget);
  if (Event->button != GDK_BUTTON_PRIMARY || Event->window != gtk_tree_view_get_bin_window(Tree)) return FALSE;
  GtkTreePath* Path = nullptr;
  // Only a press on a row may become a drag.
  if (!gtk_tree_view_get_path_at_pos(Tree, gint(Event->x), gint(Event->y), &Path, nullptr, nullptr, nullptr)) return FALSE;
  View->Armed = true;
  View->Button = Event->button;
  View->PressX = Event->x;
  View->PressY = Event->y;
  // The tree view would select the pressed row alone at once, and a drag of
  // the selection could take only that row.
  GtkTreeSelection* Selection = gtk_tree_view_get_selection(Tree);
  View->Deferred = Path != nullptr && View->Kind == OVDragSiteKind::Table &&
                   (Event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) == 0 &&
                   gtk_tree_selection_path_is_selected(Selection, Path) &&
                   gtk_tree_selection_count_selected_rows(Selection) > 1;
  if (Path != nullptr) gtk_tree_path_free(Path);
  if (!View->Deferred) return FALSE;
  gtk_widget_grab_focus(Widget);
  return TRUE;
}

gboolean DrgTreeReleased(GtkWidget* Widget, GdkEvent* Event, gpointer Data) {
  auto* View = static_cast<TDrgView*>(Data);
  const bool Click = View->Armed && View->Deferred && Event->type == GDK_BUTTON_RELEASE;
  View->Armed = false;
  View->Deferred = false;
  if (!Click || !GTK_IS_TREE_VIEW(Widget)) return FALSE;
  // No drag came of the press: the click the tree view did not see.
  GtkTreeView* Tree = GTK_TREE_VIEW(Widget);
  GtkTreePath* Path = nullptr;
  if (gtk_tree_view_get_path_at_pos(Tree, gint(View->PressX), gint(View->PressY), &Path, nullptr, nullptr, nullptr) &&
      Path != nullptr) {
    gtk_tree_view_set_cursor(Tree, Path, nullptr, FALSE);
    gtk_tree_path_free(Path);
  }
  return FALSE;
}

// The rows (tables) a press on Path drags; outlines remember the first
// dragged item's path instead and drag "row 0".
std::vector<int64_t> DrgTreeDraggedRows(TDrgView& View, GtkTreePath* Path) {
  GtkTreeSelection* Selection = gtk_tree_view_get_selection(View.tree());
  if (View.Kind == OVDragSiteKind::Outline) {
    GtkTreePath* First = nullptr;
    if (gtk_tree_selection_path_is_selected(Selection, Path)) {
      GList* Paths = gtk_tree_selection_get_selected_rows(Selection, nullptr);
      for (GList* Item = Paths; Item != nullptr; Item = Item->next) {
        auto* Selected = static_cast<GtkTreePath*>(Item->data);
        if (First == nullptr || gtk_tree_path_compare(Selected, First) < 0) First = Selected;
      }
      if (First != nullptr) First = gtk_tree_path_copy(First);
      g_list_free_full(Paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    }
    if (View.DragPath != nullptr) gtk_tree_path_free(View.DragPath);
    View.DragPath = First != nullptr ? First : gtk_tree_path_copy(Path);
    return {0};
  }
  const int64_t Row = gtk_tree_path_get_depth(Path) == 1 ? gtk_tree_path_get_indices(Path)[0] : -1;
  return OVDragRowsForPress(Row, View.selectedRows());
}

gboolean DrgTreeMotion(GtkWidget* Widget, GdkEventMotion* Event, gpointer Data) {
  auto* Raw = static_cast<TDrgView*>(Data);
  GtkTreeView* Tree = GTK_TREE_VIEW(Widget);
  if (!Raw->Armed || Event->window != gtk_tree_view_get_bin_window(Tree)) return FALSE;
  if ((Event->state & (GDK_BUTTON1_MASK << (Raw->Button - 1))) == 0) {
    Raw->Armed = false;
    return FALSE;
  }
  if (!gtk_drag_check_threshold(Widget, gint(Raw->PressX), gint(Raw->PressY), gint(Event->x), gint(Event->y)))
    return FALSE;
  Raw->Armed = false;
  Raw->Deferred = false;
  std::shared_ptr<TDrgView> View = Raw->shared_from_this();
  GtkTreePath* Path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(Tree, gint(View->PressX), gint(View->PressY), &Path, nullptr, nullptr, nullptr) ||
      Path == nullptr)
    return FALSE;
  const std::vector<int64_t> Rows = DrgTreeDraggedRows(*View, Path);
  gtk_tree_path_free(Path);
  if (!DrgSession().start(*View, Rows) || !View->attached()) return FALSE;
  gint WX = 0;
  gint WY = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(Tree, gint(View->PressX), gint(View->PressY), &WX, &WY);
  DrgBegin(*View, reinterpret_cast<GdkEvent*>(Event), WX, WY);
  return TRUE;
}

// --- views as sources and targets ------------------------------------------------------------

void DrgViewEnded(GtkWidget*, GdkDragContext*, gpointer Data) {
  std::shared_ptr<TDrgView> View = static_cast<TDrgView*>(Data)->shared_from_this();
  DrgSession().end(*View);
}

gboolean DrgViewMotion(GtkWidget* Widget, GdkDragContext* Context, gint X, gint Y, guint Time, gpointer Data) {
  if (!DrgOffered(Widget, Context)) return FALSE;
  std::shared_ptr<TDrgView> View = static_cast<TDrgView*>(Data)->shared_from_this();
  const int64_t Action = DrgSession().over(*View, View->document(X, Y), DrgActions(Context));
  gdk_drag_status(Context, GdkDragAction(View->attached() ? Action : 0), Time);
  return TRUE;
}

void DrgViewLeft(GtkWidget*, GdkDragContext*, guint, gpointer Data) {
  std::shared_ptr<TDrgView> View = static_cast<TDrgView*>(Data)->shared_from_this();
  DrgSession().leave(*View);
}

gboolean DrgViewDropped(GtkWidget* Widget, GdkDragContext* Context, gint X, gint Y, guint Time, gpointer Data) {
  if (!DrgOffered(Widget, Context)) return FALSE;
  std::shared_ptr<TDrgView> View = static_cast<TDrgView*>(Data)->shared_from_this();
  const int64_t Action = DrgSession().drop(*View, View->document(X, Y), DrgActions(Context));
  DrgSession().leave(*View);
  gtk_drag_finish(Context, Action != 0 && View->attached(), FALSE, Time);
  return TRUE;
}

// --- windows --------------------------------------------------------------------------------

struct TDrgWindow final : OVDragSite {
  GtkWidget* Window = nullptr;
  GtkWidget* Content = nullptr;  // weak: cleared when the content view goes

  ~TDrgWindow() override {
    if (Content != nullptr) g_object_remove_weak_pointer(G_OBJECT(Content), reinterpret_cast<gpointer*>(&Content));
  }

  OVControl* root() const { return Content != nullptr ? OVControl::cast(OVAppGetWrapperForView(Content)) : nullptr; }

  OVDragSiteKind dragKind() const override { return OVDragSiteKind::Window; }
  int64_t raiseDrag(OVDragData& Data) override {
    OVControl* Root = root();
    if (Root == nullptr) return 0;  // result stays 0: refused
    Root->retain();
    const int64_t Answer = Root->sendEvent(evControlDrag, &Data);
    Root->release();
    return Answer;
  }
  int64_t dragRowAt(CGPoint) override { return -1; }
  void markDropRow(int64_t) override {}
  std::vector<int64_t> selectedRows() override { return {}; }
  void selectExactly(const std::vector<int64_t>&) override {}
  void* itemAtRow(int64_t) override { return nullptr; }
  void setDraggedItem(void*) override {}

  // A window point relative to the root control's view.
  CGPoint position(gint X, gint Y) const {
    gint CX = X;
    gint CY = Y;
    if (Content != nullptr) gtk_widget_translate_coordinates(Window, Content, X, Y, &CX, &CY);
    return CGPoint{double(CX), double(CY)};
  }
};

void DrgWindowFree(gpointer Data) { delete static_cast<TDrgWindow*>(Data); }

gboolean DrgWindowMotion(GtkWidget* Widget, GdkDragContext* Context, gint X, gint Y, guint Time, gpointer Data) {
  if (!DrgOffered(Widget, Context)) return FALSE;
  auto* Site = static_cast<TDrgWindow*>(Data);
  g_object_ref(Widget);  // the handler may dispose the window
  int64_t Action = 0;
  if (Site->root() != nullptr) Action = DrgSession().over(*Site, Site->position(X, Y), DrgActions(Context));
  gdk_drag_status(Context, GdkDragAction(Action), Time);
  g_object_unref(Widget);
  return TRUE;
}

gboolean DrgWindowDropped(GtkWidget* Widget, GdkDragContext* Context, gint X, gint Y, guint Time, gpointer Data) {
  if (!DrgOffered(Widget, Context)) return FALSE;
  auto* Site = static_cast<TDrgWindow*>(Data);
  g_object_ref(Widget);
  int64_t Action = 0;
  if (Site->root() != nullptr) Action = DrgSession().drop(*Site, Site->position(X, Y), DrgActions(Context));
  gtk_drag_finish(Context, Action != 0, FALSE, Time);
  g_object_unref(Widget);
  return TRUE;
}

}  // namespace

void OVDragAttachView(OVControl* Control) {
  if (Control == nullptr || DrgViewOf(Control) != nullptr) return;
  GtkWidget* Widget = Control->view();
  if (Widget == nullptr) return;
  auto View = std::make_shared<TDrgView>();
  View->Control = Control;
  View->Widget = GTK_WIDGET(g_object_ref(Widget));  // the site may outlive the detach by a handler
  switch (Control->kind()) {
    case OVControlKind::Table:
      View->Kind = OVDragSiteKind::Table;
      break;
    case OVControlKind::Outline:
      View->Kind = OVDragSiteKind::Outline;
      break;
    case OVControlKind::ImageBrowser:
      View->Kind = OVDragSiteKind::ImageBrowser;
      break;
    default:
      return;
  }
  if (View->Kind != OVDragSiteKind::ImageBrowser && !GTK_IS_TREE_VIEW(Widget)) return;
  TDrgView* Raw = View.get();
  auto Connect = [&](const char* Signal, GCallback Callback, bool After = false) {
    Raw->Signals.push_back(After ? g_signal_connect_after(Widget, Signal, Callback, Raw)
                                 : g_signal_connect(Widget, Signal, Callback, Raw));
  };
  if (View->tree() != nullptr) {
    Connect("button-press-event", G_CALLBACK(DrgTreePressed));
    Connect("motion-notify-event", G_CALLBACK(DrgTreeMotion));
    Connect("button-release-event", G_CALLBACK(DrgTreeReleased));
    Connect("grab-broken-event", G_CALLBACK(DrgTreeReleased));
  }
  // Phase 3 comes after GTK's own end-of-drag handling.
  Connect("drag-end", G_CALLBACK(DrgViewEnded), true);
  Connect("drag-motion", G_CALLBACK(DrgViewMotion));
  Connect("drag-leave", G_CALLBACK(DrgViewLeft));
  Connect("drag-drop", G_CALLBACK(DrgViewDropped));
  DrgSetDest(Widget);
  DrgViews().emplace(Control, std::move(View));
}

void OVDragDetachView(OVControl* Control) {
  std::shared_ptr<TDrgView> View = DrgViewOf(Control);
  if (View == nullptr) return;
  DrgViews().erase(Control);
  DrgSession().forget(*View);
  for (gulong Id : View->Signals)
    if (g_signal_handler_is_connected(View->Widget, Id)) g_signal_handler_disconnect(View->Widget, Id);
  View->Signals.clear();
  // The destination stays set: GTK may still owe the view a leave for the
  // drag over it, and without handlers its motion falls through to the
  // window (the view answers no drag any more).
  if (GtkTreeView* Tree = View->tree()) gtk_tree_view_set_drag_dest_row(Tree, nullptr, GTK_TREE_VIEW_DROP_BEFORE);
  View->Control = nullptr;
  View->Armed = false;
}

void OVDragAttachWindow(OVWindow* Window) {
  if (Window == nullptr || Window->window() == nullptr) return;
  GtkWidget* Widget = GTK_WIDGET(Window->window());
  if (g_object_get_data(G_OBJECT(Widget), DrgWindowKey) != nullptr) return;
  auto* Site = new TDrgWindow;
  Site->Window = Widget;
  Site->Content = Window->contentView();
  if (Site->Content != nullptr)
    g_object_add_weak_pointer(G_OBJECT(Site->Content), reinterpret_cast<gpointer*>(&Site->Content));
  // The site lives as long as the window object; its handlers go with it.
  g_object_set_data_full(G_OBJECT(Widget), DrgWindowKey, Site, DrgWindowFree);
  g_signal_connect(Widget, "drag-motion", G_CALLBACK(DrgWindowMotion), Site);
  g_signal_connect(Widget, "drag-drop", G_CALLBACK(DrgWindowDropped), Site);
  DrgSetDest(Widget);
}

bool OVDragBeginFromGrid(OVControl* Control, const GdkEvent* Trigger, double X, double Y) {
  std::shared_ptr<TDrgView> View = DrgViewOf(Control);
  if (View == nullptr || View->Kind != OVDragSiteKind::ImageBrowser) return false;
  if (!DrgSession().start(*View, View->selectedRows()) || !View->attached()) return false;
  View->Button = 0;
  DrgBegin(*View, Trigger, X, Y);
  return true;
}

bool OVDragIsRunning() { return DrgSession().running(); }
