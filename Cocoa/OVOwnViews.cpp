/*
 * Builds three GTK 3 widgets out of stock parts: a combo box or pop-up button with its own
 * drop-down list, a two-arrow stepper, and a button that shows a file path and offers its folders
 * in a menu. GObject callbacks and the public functions reach the same private state through one
 * checked lookup per widget, which gives nullptr for a foreign widget. User input changes that
 * state first and then raises a signal without arguments, so a handler reads the result through
 * the getters. The combo list is made at the first drop-down, takes grabs while it is open, and
 * must be gone before the control's state is freed.
 */
#include "Cocoa/OVOwnViews.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The three widgets are real GTypes (so OVControlKindOfView recognises them
// by class) whose C++ state lives in a private object the instance points to,
// created in the instance initialiser and deleted in finalize.

namespace {

// --- shared pieces ------------------------------------------------------------------------------

// Theme minimum sizes and paddings would not fit the small frames these
// widgets are placed in (14 px high, steppers 14 px wide); the compact class
// is given to their own parts, whatever stylesheet the application has.
GtkCssProvider* OwnViewsCompactStyle() {
  // Built at the first call and shared by the widgets of this program from then on; the static
  // holds its reference and does not give it up.
  static GtkCssProvider* Provider = [] {
    GtkCssProvider* P = gtk_css_provider_new();
    gtk_css_provider_load_from_data(P,
                                    "button.ov-own-compact { min-width: 0; min-height: 0; padding: 0 2px; }\n"
                                    "button.ov-own-bare { min-width: 0; min-height: 0; padding: 0; }\n"
                                    "entry.ov-own-compact { min-width: 0; min-height: 0; padding-top: 0;"
                                    " padding-bottom: 0; }\n",
                                    -1, nullptr);
    return P;
  }();
  return Provider;
}

// A provider added to one style context applies to that widget alone and not to its children, so
// each part that must shrink needs its own call. Class has to be one of the names in the sheet
// above.
void OwnViewsMakeCompact(GtkWidget* Widget, const char* Class) {
  GtkStyleContext* Context = gtk_widget_get_style_context(Widget);
  gtk_style_context_add_provider(Context, GTK_STYLE_PROVIDER(OwnViewsCompactStyle()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(Context, Class);
}

// A small filled triangle in the widget's foreground colour: the arrows of
// combo boxes, pop-up buttons and steppers (drawn, so they depend on no icon
// theme and shrink with their frame).
enum TOwnViewsArrow { oaDown, oaUp };

// Fits the triangle to the allocation: its width is the least of 0.8 of the width, 1.6 of the
// height and 8 pixels. An 8 by 4 area gives 6.4, so Half is 3.2 and Rise 1.6, which makes the
// triangle 3.2 high around the centre. Below 2 pixels nothing is drawn. FALSE lets the drawing of
// the widget go on.
gboolean OwnViewsDrawArrow(GtkWidget* Widget, cairo_t* Cr, gpointer Direction) {
  const int W = gtk_widget_get_allocated_width(Widget), H = gtk_widget_get_allocated_height(Widget);
  // The triangle is half as high as it is wide.
  const double Size = std::min({W * 0.8, H * 1.6, 8.0});
  if (Size < 2) return FALSE;
  GtkStyleContext* Context = gtk_widget_get_style_context(Widget);
  GdkRGBA Colour;
  gtk_style_context_get_color(Context, gtk_style_context_get_state(Context), &Colour);
  gdk_cairo_set_source_rgba(Cr, &Colour);
  const double CX = W / 2.0, CY = H / 2.0, Half = Size / 2.0, Rise = Size / 4.0;
  if (GPOINTER_TO_INT(Direction) == oaDown) {
    cairo_move_to(Cr, CX - Half, CY - Rise);
    cairo_line_to(Cr, CX + Half, CY - Rise);
    cairo_line_to(Cr, CX, CY + Rise);
  } else {
    cairo_move_to(Cr, CX - Half, CY + Rise);
    cairo_line_to(Cr, CX + Half, CY + Rise);
    cairo_line_to(Cr, CX, CY - Rise);
  }
  cairo_close_path(Cr);
  cairo_fill(Cr);
  return FALSE;
}

// The direction travels inside the user-data pointer itself, so there is nothing to free when the
// area goes. Width and Height are only a minimum; the draw handler works from whatever size the
// area gets.
GtkWidget* OwnViewsNewArrow(TOwnViewsArrow Direction, int Width, int Height) {
  GtkWidget* Area = gtk_drawing_area_new();
  gtk_widget_set_size_request(Area, Width, Height);
  g_signal_connect(Area, "draw", G_CALLBACK(OwnViewsDrawArrow), GINT_TO_POINTER(Direction));
  return Area;
}

// A reference for the length of a scope.
class TOwnViewsHold {
public:
  explicit TOwnViewsHold(GtkWidget* Widget) : fWidget(GTK_WIDGET(g_object_ref(Widget))) {}
  ~TOwnViewsHold() { g_object_unref(fWidget); }
  // A copy would drop the same reference a second time, so copying is ruled out.
  TOwnViewsHold(const TOwnViewsHold&) = delete;
  TOwnViewsHold& operator=(const TOwnViewsHold&) = delete;

private:
  GtkWidget* fWidget;
};

// The signals carry no arguments and return nothing. The emitting code must therefore store the
// new state before it emits.
guint OwnViewsNewSignal(const char* Name, GType Type) {
  return g_signal_new(Name, Type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

// --- OVComboView -----------------------------------------------------------------------------------

enum { OwnComboColumnTitle, OwnComboColumnImage, OwnComboColumnCount };
// The list shows at most this many rows at once; the rest scroll.
constexpr int OwnComboVisibleRows = 20;

struct TOwnComboState {
  // PopUp and Textured are settled before the child widgets are built and decide which of the
  // pointers below are set. Entry is nullptr exactly for a built pop-up button, and the code uses
  // that as its test of the kind.
  bool PopUp = false;
  bool Textured = false;
  GtkListStore* Store = nullptr;
  // The chosen entry as a row of Store, or -1 for none. Insertions and deletions must move it
  // along with the rows.
  int32_t Index = -1;
  // Grows with the images that are set and falls back to 0 only when the whole list is cleared, so
  // it can exceed the tallest image still present.
  int MaxImageHeight = 0;
  // The list's row height, measured at a drop-down; 0 when the first entry,
  // the images or the list's style changed since.
  int RowHeight = 0;
  // Editable combo box: the entry and the arrow button; pop-up button: the
  // button, its image and title.
  GtkWidget* Entry = nullptr;
  GtkWidget* Button = nullptr;
  GtkWidget* Image = nullptr;
  GtkWidget* Title = nullptr;
  // The drop-down list, made at the first drop-down and kept.
  GtkWidget* ListWindow = nullptr;
  GtkWidget* Scrolled = nullptr;
  GtkWidget* ListView = nullptr;
  GtkTreeViewColumn* Column = nullptr;
  GtkCellRenderer* ImageCell = nullptr;
  GtkCellRenderer* TitleCell = nullptr;
  bool Open = false;
  // Whether the pointer grab was obtained and is still held; only then may it be given back.
  bool SeatGrabbed = false;
  // The control's window while the list is open: it keeps the keyboard
  // focus (the GTK grab sends its keys to the list), and the list closes
  // when it loses the focus.
  GtkWidget* FocusWindow = nullptr;
  // Valid only while FocusWindow is set; the two are set and dropped together.
  gulong FocusOutId = 0;
  // The row where the primary button went down, or -1. The release compares its own row with this
  // one.
  int PressedRow = -1;
};

struct TOwnComboInstance {
  // The parent instance has to come first: GObject treats a pointer to this struct as a pointer to
  // a GtkBox, and the casts in this code depend on that.
  GtkBox Parent;
  TOwnComboState* State;
};

struct TOwnComboClass {
  GtkBoxClass Parent;
};

using OVComboView = TOwnComboInstance;
using OVComboViewClass = TOwnComboClass;
// Generates ov_combo_view_get_type and ov_combo_view_parent_class, and expects the functions
// ov_combo_view_init and ov_combo_view_class_init under just these names.
G_DEFINE_TYPE(OVComboView, ov_combo_view, GTK_TYPE_BOX)

enum { OwnComboSignalDropDown, OwnComboSignalCloseUp, OwnComboSignalChoice, OwnComboSignalCount };
guint OwnComboSignals[OwnComboSignalCount];

// The type check makes the reinterpret_cast below valid. Callers that may be handed any widget
// test for nullptr and then do nothing or give an empty answer.
TOwnComboState* OwnComboOf(GtkWidget* Widget) {
  if (Widget == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(Widget, OVComboViewGetType())) return nullptr;
  return reinterpret_cast<TOwnComboInstance*>(Widget)->State;
}

// Iter is usable only when this answers true. An index past the end is refused by the model, a
// negative one here, so -1 for "nothing chosen" can be passed straight in.
bool OwnComboIterAt(TOwnComboState* S, int32_t Index, GtkTreeIter* Iter) {
  return Index >= 0 && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(S->Store), Iter, nullptr, Index);
}

// Shows the chosen entry: a combo box's text, a pop-up button's title and
// image (nothing for -1).
void OwnComboShowIndex(TOwnComboState* S) {
  // Title and Image stay nullptr when no row is chosen, and the code below then blanks the
  // display. That is why a combo box set to -1 loses its text.
  GtkTreeIter Iter;
  gchar* Title = nullptr;
  GdkPixbuf* Image = nullptr;
  if (OwnComboIterAt(S, S->Index, &Iter))
    gtk_tree_model_get(GTK_TREE_MODEL(S->Store), &Iter, OwnComboColumnTitle, &Title, OwnComboColumnImage, &Image, -1);
  if (S->Entry != nullptr) {
    gtk_entry_set_text(GTK_ENTRY(S->Entry), Title != nullptr ? Title : "");
  } else {
    gtk_label_set_text(GTK_LABEL(S->Title), Title != nullptr ? Title : "");
    if (Image != nullptr) {
      gtk_image_set_from_pixbuf(GTK_IMAGE(S->Image), Image);
      gtk_widget_show(S->Image);
    } else {
      // Hidden and not just cleared, so that an empty image takes no room or spacing beside the
      // title.
      gtk_image_clear(GTK_IMAGE(S->Image));
      gtk_widget_hide(S->Image);
    }
  }
  // gtk_tree_model_get hands out a copy of the string and a new reference to the pixbuf; both
  // belong to this function.
  g_free(Title);
  if (Image != nullptr) g_object_unref(Image);
}

void OwnComboReleaseGrabs(TOwnComboState* S) {
  // Undoes what OwnComboOpen set up last. Calling it twice does no harm: FocusWindow and
  // SeatGrabbed are reset as they are handled, and gtk_grab_remove ignores a widget without a
  // grab. If the window was destroyed meanwhile, the weak pointer has already set FocusWindow to
  // nullptr and the stale handler id is not used.
  if (S->FocusWindow != nullptr) {
    g_signal_handler_disconnect(S->FocusWindow, S->FocusOutId);
    g_object_remove_weak_pointer(G_OBJECT(S->FocusWindow), reinterpret_cast<gpointer*>(&S->FocusWindow));
    S->FocusWindow = nullptr;
  }
  if (S->ListWindow == nullptr) return;
  gtk_grab_remove(S->ListWindow);
  if (S->SeatGrabbed) {
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(S->ListWindow)));
    S->SeatGrabbed = false;
  }
}

// Closes the list; Notify raises "close-up" (after "choice" when Chosen is a row).
void OwnComboClose(GtkWidget* Combo, int Chosen, bool Notify) {
  TOwnComboState* S = OwnComboOf(Combo);
  if (S == nullptr || !S->Open) return;
  // Cleared before anything else, because releasing the grabs, hiding the list or a signal handler
  // can lead back here; the nested call then returns at the test above and "close-up" is raised
  // once.
  S->Open = false;
  S->PressedRow = -1;
  OwnComboReleaseGrabs(S);
  gtk_widget_hide(S->ListWindow);
  // A handler may destroy the control: it stays alive until both signals went.
  TOwnViewsHold Hold(Combo);
  // Chosen is -1 when the list is dismissed. It is checked against the present row count as well,
  // so a row that no longer exists closes the list without a choice.
  if (Chosen >= 0 && S->Store != nullptr && Chosen < gtk_tree_model_iter_n_children(GTK_TREE_MODEL(S->Store), nullptr)) {
    // Index and display are updated before "choice", so a handler already reads the new entry.
    // Picking the entry that was chosen before raises "choice" as well.
    S->Index = Chosen;
    OwnComboShowIndex(S);
    if (Notify) g_signal_emit(Combo, OwnComboSignals[OwnComboSignalChoice], 0);
  }
  if (Notify) g_signal_emit(Combo, OwnComboSignals[OwnComboSignalCloseUp], 0);
}

// The list is flat, so the first index of the path is the row. Answers -1 when nothing is
// selected, which OwnComboClose takes as no choice.
int OwnComboSelectedRow(TOwnComboState* S) {
  GtkTreeModel* Model = nullptr;
  GtkTreeIter Iter;
  int Row = -1;
  if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(S->ListView)), &Model, &Iter)) {
    GtkTreePath* Path = gtk_tree_model_get_path(Model, &Iter);
    Row = gtk_tree_path_get_indices(Path)[0];
    gtk_tree_path_free(Path);
  }
  return Row;
}

void OwnComboSetCursorRow(TOwnComboState* S, int Row) {
  GtkTreeView* View = GTK_TREE_VIEW(S->ListView);
  // With no row chosen the selection is emptied, so a row selected in an earlier drop-down does
  // not linger.
  if (Row < 0) {
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(View));
    return;
  }
  GtkTreePath* Path = gtk_tree_path_new_from_indices(Row, -1);
  // Setting the cursor scrolls a realized list to it; a new one is told.
  gtk_tree_view_set_cursor(View, Path, nullptr, FALSE);
  if (!gtk_widget_get_realized(S->ListView)) gtk_tree_view_scroll_to_cell(View, Path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(Path);
}

// Runs ahead of the window's own key handling, and TRUE keeps the key from it. Escape closes
// without a choice. Enter takes the selected row, which may be one the pointer merely hovers over;
// with no selection it closes like Escape.
gboolean OwnComboListKeyPress(GtkWidget*, GdkEventKey* Event, gpointer Combo) {
  TOwnComboState* S = OwnComboOf(GTK_WIDGET(Combo));
  if (S == nullptr || !S->Open) return FALSE;
  const int Count = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(S->Store), nullptr);
  switch (Event->keyval) {
    case GDK_KEY_Escape:
      OwnComboClose(GTK_WIDGET(Combo), -1, true);
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      OwnComboClose(GTK_WIDGET(Combo), OwnComboSelectedRow(S), true);
      return TRUE;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: {
      // An empty list has no row 0 to go to, and Count - 1 would give clamp an upper bound below
      // its lower one.
      if (Count == 0) return TRUE;
      const bool Down = Event->keyval == GDK_KEY_Down || Event->keyval == GDK_KEY_KP_Down;
      const int Row = OwnComboSelectedRow(S);
      // The cursor stops at the ends and does not wrap: with 5 rows, Down on row 4 stays at 4 and
      // Up on row 0 stays at 0. With no row selected, either key goes to row 0.
      OwnComboSetCursorRow(S, Row < 0 ? 0 : std::clamp(Row + (Down ? 1 : -1), 0, Count - 1));
      return TRUE;
    }
    default:
      return FALSE;  // page and home keys: the list's own
  }
}

// Compares in root coordinates because the event's own ones are relative to whichever window
// received it. The right and bottom edges are outside: a window at 100 that is 50 wide contains
// 100 to 149. An event without coordinates counts as outside.
bool OwnComboEventInside(GtkWidget* Window, GdkEvent* Event) {
  double X = 0, Y = 0;
  if (!gdk_event_get_root_coords(Event, &X, &Y)) return false;
  GdkWindow* Own = gtk_widget_get_window(Window);
  int Left = 0, Top = 0;
  gdk_window_get_origin(Own, &Left, &Top);
  return X >= Left && Y >= Top && X < Left + gdk_window_get_width(Own) && Y < Top + gdk_window_get_height(Own);
}

// Presses reaching the list window itself: everything outside the list (the
// GTK grab sends the application's other windows' presses here, the seat grab
// those of other applications).
gboolean OwnComboListWindowPress(GtkWidget* Window, GdkEventButton* Event, gpointer Combo) {
  TOwnComboState* S = OwnComboOf(GTK_WIDGET(Combo));
  if (S == nullptr || !S->Open) return FALSE;
  // A press within the list's frame is left to normal handling and keeps the list open.
  if (OwnComboEventInside(Window, reinterpret_cast<GdkEvent*>(Event))) return FALSE;
  OwnComboClose(GTK_WIDGET(Combo), -1, true);
  return TRUE;
}

// Coordinates are relative to the event's window, and the row lookup expects those of the bin
// window, where the rows are drawn. A press in another window of the view, or below the last row,
// gives -1.
int OwnComboRowAt(TOwnComboState* S, GdkEventButton* Event) {
  GtkTreeView* View = GTK_TREE_VIEW(S->ListView);
  if (Event->window != gtk_tree_view_get_bin_window(View)) return -1;
  GtkTreePath* Path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(View, static_cast<int>(Event->x), static_cast<int>(Event->y), &Path, nullptr,
                                     nullptr, nullptr))
    return -1;
  const int Row = gtk_tree_path_get_indices(Path)[0];
  gtk_tree_path_free(Path);
  return Row;
}

// A row is chosen by a press and a release on it; the list's own handlers
// (drag selection, rubber banding) are not wanted.
gboolean OwnComboListViewPress(GtkWidget*, GdkEventButton* Event, gpointer Combo) {
  TOwnComboState* S = OwnComboOf(GTK_WIDGET(Combo));
  if (S == nullptr || !S->Open) return FALSE;
  // Other buttons, and the extra double and triple click events GDK sends, are swallowed; they
  // neither choose a row nor reach the view's own handler.
  if (Event->type != GDK_BUTTON_PRESS || Event->button != GDK_BUTTON_PRIMARY) return TRUE;
  S->PressedRow = OwnComboRowAt(S, Event);
  // PressedRow stays -1 for a press beside the rows, so the release that follows cannot choose
  // anything.
  if (S->PressedRow >= 0) OwnComboSetCursorRow(S, S->PressedRow);
  return TRUE;
}

// A press on row 3 released on row 5 chooses nothing and leaves the list open, so a press can be
// taken back by sliding off the row. A release whose press came before the list opened finds
// PressedRow at -1 and is ignored too.
gboolean OwnComboListViewRelease(GtkWidget*, GdkEventButton* Event, gpointer Combo) {
  TOwnComboState* S = OwnComboOf(GTK_WIDGET(Combo));
  if (S == nullptr || !S->Open || Event->button != GDK_BUTTON_PRIMARY) return FALSE;
  const int Row = OwnComboRowAt(S, Event);
  if (Row >= 0 && Row == S->PressedRow) OwnComboClose(GTK_WIDGET(Combo), Row, true);
  return TRUE;
}

gboolean OwnComboListGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer Combo) {
  TOwnComboState* S = OwnComboOf(GTK_WIDGET(Combo));
  if (S != nullptr && S->Open) {
    // Must be cleared before closing, or OwnComboReleaseGrabs would ungrab a seat this list no
    // longer holds.
    S->SeatGrabbed = false;  // taken by someone else
    OwnComboClose(GTK_WIDGET(Combo), -1, true);
  }
  return FALSE;
}

// Called once per control, from OwnComboOpen. The handlers get Combo as plain user data without a
// reference, so the window must not outlive the control; OwnComboDispose destroys it for that
// reason.
void OwnComboMakeList(GtkWidget* Combo, TOwnComboState* S) {
  S->ListWindow = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_type_hint(GTK_WINDOW(S->ListWindow), GDK_WINDOW_TYPE_HINT_COMBO);
  gtk_window_set_resizable(GTK_WINDOW(S->ListWindow), FALSE);
  S->Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(S->Scrolled), GTK_SHADOW_IN);
  // No horizontal scrolling: the column is set to the list's width and long titles are cut with an
  // ellipsis.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(S->Scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(S->Scrolled), FALSE);
  // Fixed-height mode: every row as high as the first, no row measured
  // again; the view builds no widget per entry.
  S->ListView = gtk_tree_view_new();
  GtkTreeView* View = GTK_TREE_VIEW(S->ListView);
  gtk_tree_view_set_headers_visible(View, FALSE);
  gtk_tree_view_set_enable_search(View, FALSE);
  // The selection follows the pointer, so mouse and arrow keys move the same highlighted row.
  gtk_tree_view_set_hover_selection(View, TRUE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(View), GTK_SELECTION_SINGLE);
  S->Column = gtk_tree_view_column_new();
  // Fixed-height mode accepts only columns of fixed sizing, so this has to be set before the mode
  // is switched on below.
  gtk_tree_view_column_set_sizing(S->Column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_expand(S->Column, TRUE);
  // Only a pop-up button's list shows images; a combo box keeps them in the store without drawing
  // them.
  if (S->PopUp) {
    S->ImageCell = gtk_cell_renderer_pixbuf_new();
    gtk_tree_view_column_pack_start(S->Column, S->ImageCell, FALSE);
    gtk_tree_view_column_add_attribute(S->Column, S->ImageCell, "pixbuf", OwnComboColumnImage);
  }
  S->TitleCell = gtk_cell_renderer_text_new();
  g_object_set(S->TitleCell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  gtk_tree_view_column_pack_start(S->Column, S->TitleCell, TRUE);
  gtk_tree_view_column_add_attribute(S->Column, S->TitleCell, "text", OwnComboColumnTitle);
  gtk_tree_view_append_column(View, S->Column);
  gtk_tree_view_set_fixed_height_mode(View, TRUE);
  gtk_tree_view_set_model(View, GTK_TREE_MODEL(S->Store));
  gtk_container_add(GTK_CONTAINER(S->Scrolled), S->ListView);
  gtk_container_add(GTK_CONTAINER(S->ListWindow), S->Scrolled);
  // Shows the contents only. The window itself stays hidden until OwnComboOpen has sized and
  // placed it.
  gtk_widget_show_all(S->Scrolled);
  g_signal_connect(S->ListWindow, "key-press-event", G_CALLBACK(OwnComboListKeyPress), Combo);
  g_signal_connect(S->ListWindow, "button-press-event", G_CALLBACK(OwnComboListWindowPress), Combo);
  g_signal_connect(S->ListWindow, "grab-broken-event", G_CALLBACK(OwnComboListGrabBroken), Combo);
  g_signal_connect(S->ListView, "button-press-event", G_CALLBACK(OwnComboListViewPress), Combo);
  g_signal_connect(S->ListView, "button-release-event", G_CALLBACK(OwnComboListViewRelease), Combo);
}

// The height of one row as the fixed-height view will make it: the cells'
// height for the first entry (images set to the tallest one), the view's
// separator, at least its expander size.
int OwnComboRowHeight(TOwnComboState* S) {
  // Reused until something that affects the height resets it to 0, so repeated drop-downs measure
  // nothing.
  if (S->RowHeight > 0) return S->RowHeight;
  // Fixed-height mode gives each row the height of the first one. Reserving the tallest image's
  // height in the cell keeps a taller image further down from being cut off; -1 returns to the
  // natural height.
  if (S->ImageCell != nullptr) gtk_cell_renderer_set_fixed_size(S->ImageCell, -1, S->MaxImageHeight > 0 ? S->MaxImageHeight : -1);
  GtkTreeIter Iter;
  const bool Any = OwnComboIterAt(S, 0, &Iter);
  if (Any) {
    // The renderers are shared by the rows and hold the values of the last one drawn, so the first
    // entry's values are loaded before measuring.
    gtk_tree_view_column_cell_set_cell_data(S->Column, GTK_TREE_MODEL(S->Store), &Iter, FALSE, FALSE);
  } else {
    // An empty list is measured with empty text, which still has the height of a line, so the list
    // can open one row high.
    g_object_set(S->TitleCell, "text", "", nullptr);
  }
  int Height = 0;
  gtk_tree_view_column_cell_get_size(S->Column, nullptr, nullptr, nullptr, nullptr, &Height);
  int Separator = 0, Expander = 0;
  gtk_widget_style_get(S->ListView, "vertical-separator", &Separator, "expander-size", &Expander, nullptr);
  // For example, cells 17 high with a separator of 2 give 19; an expander size of 12 gives 16, so
  // the row is 19.
  S->RowHeight = std::max(Height + Separator, Expander + 4);
  return S->RowHeight;
}

// A new font or theme may change the row height, so the next drop-down measures again.
void OwnComboListStyleUpdated(GtkWidget*, gpointer Combo) {
  if (TOwnComboState* S = OwnComboOf(GTK_WIDGET(Combo))) S->RowHeight = 0;
}

void OwnComboPlaceList(GtkWidget* Combo, TOwnComboState* S) {
  // Works out size and position in root coordinates: below the control when the list fits there or
  // there is at least as much room as above, otherwise above it. It must run after "drop-down"
  // handlers had their chance to change the entries, since the row count decides the height.
  GtkAllocation Allocation;
  gtk_widget_get_allocation(Combo, &Allocation);
  int X = 0, Y = 0;
  GdkWindow* Parent = gtk_widget_get_window(Combo);
  // A GtkBox has no window of its own: gtk_widget_get_window gives the parent's, and the
  // allocation is relative to that. Hence the allocation's origin is what gets converted.
  if (Parent != nullptr) gdk_window_get_root_coords(Parent, Allocation.x, Allocation.y, &X, &Y);
  // Stands in when no monitor is found, so the limits below still have numbers to work with.
  GdkRectangle Area{0, 0, 32767, 32767};
  GdkDisplay* Display = gtk_widget_get_display(Combo);
  GdkMonitor* Monitor = Parent != nullptr ? gdk_display_get_monitor_at_point(Display, X, Y) : nullptr;
  // The monitor's whole area: its work area would be read from the server
  // at every drop-down, and a pop-up list may cover a panel.
  if (Monitor != nullptr) gdk_monitor_get_geometry(Monitor, &Area);

  const int Count = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(S->Store), nullptr);
  const int Row = OwnComboRowHeight(S);
  // The scrolled window's frame around the rows.
  int Border = 0, Sides = 0;
  {
    GtkStyleContext* Context = gtk_widget_get_style_context(S->Scrolled);
    GtkBorder B, P;
    gtk_style_context_get_border(Context, gtk_style_context_get_state(Context), &B);
    gtk_style_context_get_padding(Context, gtk_style_context_get_state(Context), &P);
    Border = B.top + B.bottom + P.top + P.bottom;
    Sides = B.left + B.right + P.left + P.right;
  }
  // With rows of 20 and a border of 2, 3 entries give 62 and 50 entries give 20 * 20 + 2 = 402. An
  // empty list counts as one row.
  int Height = std::clamp(Count, 1, OwnComboVisibleRows) * Row + Border;
  // On a monitor from 0 to 1080, a control at Y 1000 that is 24 high has 56 below and 1000 above.
  // A list of 402 does not fit below, so it goes above with its top at 1000 - 402 = 598.
  const int Below = Area.y + Area.height - (Y + Allocation.height), Above = Y - Area.y;
  int Top = Y + Allocation.height;
  if (Height > Below && Above > Below) {
    Height = std::min(Height, Above);
    Top = Y - Height;
  } else {
    // Shortened to the room below but not under one row, even when that reaches past the monitor's
    // edge. The rows that do not fit are scrolled to.
    Height = std::min(Height, std::max(Below, Row + Border));
  }
  const int Width = std::max(Allocation.width, 40);
  // The column gets the width inside the frame, at least 1, and is touched only when it differs,
  // because setting it lays the view out again.
  if (gtk_tree_view_column_get_fixed_width(S->Column) != std::max(1, Width - Sides))
    gtk_tree_view_column_set_fixed_width(S->Column, std::max(1, Width - Sides));
  int OldWidth = 0, OldHeight = 0;
  gtk_widget_get_size_request(S->ListWindow, &OldWidth, &OldHeight);
  // The list keeps its size between drop-downs, so an unchanged one costs no resize. The move
  // below is done each time, as the control may be somewhere else by now.
  if (OldWidth != Width || OldHeight != Height) {
    gtk_widget_set_size_request(S->ListWindow, Width, Height);
    gtk_window_resize(GTK_WINDOW(S->ListWindow), Width, Height);
  }
  gtk_window_move(GTK_WINDOW(S->ListWindow), X, Top);
}

gboolean OwnComboFocusOut(GtkWidget*, GdkEventFocus*, gpointer Combo) {
  // The user went to another window, so the list is dismissed without a choice. FALSE lets the
  // window handle its focus change as usual.
  OwnComboClose(GTK_WIDGET(Combo), -1, true);
  return FALSE;
}

void OwnComboOpen(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  // An unrealized control has no window to place the list by, and a list that is already open is
  // left as it is.
  if (S == nullptr || S->Open || !gtk_widget_get_realized(Combo)) return;
  // Made before "drop-down" is raised, so a handler can already reach the list window and its view
  // through the getters.
  if (S->ListWindow == nullptr) {
    OwnComboMakeList(Combo, S);
    g_signal_connect(S->ListView, "style-updated", G_CALLBACK(OwnComboListStyleUpdated), Combo);
  }
  // Keeps the control, and with it S, alive to the end of this function even if a handler drops
  // the last other reference.
  TOwnViewsHold Hold(Combo);
  g_signal_emit(Combo, OwnComboSignals[OwnComboSignalDropDown], 0);
  // A handler may have closed the window or destroyed the control.
  if (!gtk_widget_get_realized(Combo) || S->ListWindow == nullptr) return;
  GtkWidget* Toplevel = gtk_widget_get_toplevel(Combo);
  // Set only when changed: each of these restyles or reconfigures the list.
  GtkWindow* List = GTK_WINDOW(S->ListWindow);
  // GTK grabs work within one window group. The list has to join the control's group, or its grab
  // would not catch the clicks and keys meant for that window.
  if (GTK_IS_WINDOW(Toplevel)) {
    if (gtk_window_get_transient_for(List) != GTK_WINDOW(Toplevel))
      gtk_window_set_transient_for(List, GTK_WINDOW(Toplevel));
    GtkWindowGroup* Group = gtk_window_get_group(GTK_WINDOW(Toplevel));
    if (gtk_window_get_group(List) != Group) gtk_window_group_add_window(Group, List);
  }
  if (gtk_window_get_screen(List) != gtk_widget_get_screen(Combo))
    gtk_window_set_screen(List, gtk_widget_get_screen(Combo));
  if (gtk_window_get_attached_to(List) != Combo) gtk_window_set_attached_to(List, Combo);
  OwnComboPlaceList(Combo, S);
  // Done before the list is shown, so it appears with the chosen entry in view and selected.
  OwnComboSetCursorRow(S, S->Index);
  // From here on the close paths take effect. Inside a "drop-down" handler
  // OVComboViewIsDroppedDown still answers false.
  S->Open = true;
  S->PressedRow = -1;
  gtk_widget_show(S->ListWindow);
  // The list window is kept between drop-downs and may still be scrolled from the last one. With
  // no chosen entry to scroll to, it is put back to the top; -1 leaves the horizontal position
  // alone.
  if (S->Index < 0) gtk_tree_view_scroll_to_point(GTK_TREE_VIEW(S->ListView), -1, 0);
  gtk_widget_grab_focus(S->ListView);
  // The GTK grab brings the application's own clicks and keys to the list;
  // the pointer grab the clicks anywhere else. The keyboard stays with the
  // control's window, which so stays active (grabbing the keyboard would
  // turn it into a background window, restyled and redrawn at every
  // drop-down).
  gtk_grab_add(S->ListWindow);
  if (GTK_IS_WINDOW(Toplevel)) {
    S->FocusWindow = Toplevel;
    // The window may be destroyed while the list is open; the weak pointer then resets
    // FocusWindow, so OwnComboReleaseGrabs does not touch a dead object.
    g_object_add_weak_pointer(G_OBJECT(Toplevel), reinterpret_cast<gpointer*>(&S->FocusWindow));
    S->FocusOutId = g_signal_connect(Toplevel, "focus-out-event", G_CALLBACK(OwnComboFocusOut), Combo);
  }
  // A seat grab needs a window that is already visible, so it comes after the list is shown. If it
  // fails the list stays open and works through the GTK grab, without seeing clicks in other
  // applications.
  GdkSeat* Seat = gdk_display_get_default_seat(gtk_widget_get_display(Combo));
  S->SeatGrabbed = gdk_seat_grab(Seat, gtk_widget_get_window(S->ListWindow), GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr,
                                 nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
}

void OwnComboButtonClicked(GtkButton*, gpointer Combo) {
  TOwnComboState* S = OwnComboOf(GTK_WIDGET(Combo));
  if (S == nullptr) return;
  // The button toggles: a click while the list is open dismisses it without a choice.
  if (S->Open) {
    OwnComboClose(GTK_WIDGET(Combo), -1, true);
  } else {
    // The arrow takes no focus itself: pressing it focuses the box's field,
    // as a press on any part of a combo box does, so that the entry chosen
    // is the input of a focused box (committed like typed text, and on
    // leaving it).
    if (S->Entry != nullptr && !gtk_widget_has_focus(S->Entry) && gtk_widget_get_can_focus(S->Entry))
      gtk_widget_grab_focus(S->Entry);
    OwnComboOpen(GTK_WIDGET(Combo));
  }
}

// The list is a separate window and would stay on screen when the control, or something around it,
// is hidden. For a closed list this does nothing.
void OwnComboUnmapped(GtkWidget* Combo, gpointer) { OwnComboClose(Combo, -1, true); }

void OwnComboBuild(GtkWidget* Combo, TOwnComboState* S) {
  // Creates the children for one of three faces: entry with arrow button, plain pop-up button, or
  // textured pop-up button. It runs once, after the kind is known, and Button is set in each case.
  if (!S->PopUp) {
    S->Entry = gtk_entry_new();
    // Without this an entry asks for its default width of many characters and could not be placed
    // in a narrow frame.
    gtk_entry_set_width_chars(GTK_ENTRY(S->Entry), 0);
    OwnViewsMakeCompact(S->Entry, "ov-own-compact");
    gtk_widget_set_hexpand(S->Entry, TRUE);
    gtk_widget_set_valign(S->Entry, GTK_ALIGN_FILL);
    S->Button = gtk_button_new();
    gtk_widget_set_can_focus(S->Button, FALSE);
    OwnViewsMakeCompact(S->Button, "ov-own-compact");
    gtk_container_add(GTK_CONTAINER(S->Button), OwnViewsNewArrow(oaDown, 8, 4));
    gtk_box_pack_start(GTK_BOX(Combo), S->Entry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(Combo), S->Button, FALSE, FALSE, 0);
    // Makes the theme draw entry and button as one joined piece.
    gtk_style_context_add_class(gtk_widget_get_style_context(Combo), GTK_STYLE_CLASS_LINKED);
  } else {
    S->Button = gtk_button_new();
    OwnViewsMakeCompact(S->Button, "ov-own-compact");
    S->Image = gtk_image_new();
    S->Title = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(S->Title), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(S->Title), TRUE);
    GtkWidget* Face = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3);
    if (!S->Textured) {
      gtk_label_set_xalign(GTK_LABEL(S->Title), 0);
      gtk_box_pack_start(GTK_BOX(Face), S->Image, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(Face), S->Title, TRUE, TRUE, 0);
      gtk_box_pack_end(GTK_BOX(Face), OwnViewsNewArrow(oaDown, 8, 4), FALSE, FALSE, 0);
      gtk_container_add(GTK_CONTAINER(S->Button), Face);
    } else {
      // Centred title over an arrow at the bottom.
      GtkWidget* Column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_widget_set_halign(Face, GTK_ALIGN_CENTER);
      gtk_box_pack_start(GTK_BOX(Face), S->Image, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(Face), S->Title, TRUE, TRUE, 0);
      gtk_box_pack_start(GTK_BOX(Column), Face, TRUE, TRUE, 0);
      gtk_box_pack_end(GTK_BOX(Column), OwnViewsNewArrow(oaDown, 8, 4), FALSE, FALSE, 0);
      gtk_container_add(GTK_CONTAINER(S->Button), Column);
    }
    gtk_box_pack_start(GTK_BOX(Combo), S->Button, TRUE, TRUE, 0);
  }
  gtk_widget_show_all(Combo);
  // Stays hidden until an entry with an image is chosen. The order of these steps counts: the
  // no-show-all flag set next keeps a show_all from an ancestor from bringing the empty image
  // back, and set any earlier it would also have blocked the show_all above.
  if (S->Image != nullptr) gtk_widget_hide(S->Image);
  gtk_widget_set_no_show_all(Combo, TRUE);
  g_signal_connect(S->Button, "clicked", G_CALLBACK(OwnComboButtonClicked), Combo);
  g_signal_connect(Combo, "unmap", G_CALLBACK(OwnComboUnmapped), nullptr);
}

void OwnComboDispose(GObject* Object) {
  // GObject may dispose an object more than once, so the fields released here are set to nullptr
  // and tested first. No "close-up" is raised for a list that is still open.
  TOwnComboState* S = reinterpret_cast<TOwnComboInstance*>(Object)->State;
  if (S->ListWindow != nullptr) {
    S->Open = false;
    OwnComboReleaseGrabs(S);
    GtkWidget* Window = S->ListWindow;
    // Cleared before the window is destroyed, so code that runs during the destruction finds no
    // list.
    S->ListWindow = S->Scrolled = S->ListView = nullptr;
    gtk_widget_destroy(Window);
  }
  // State itself lives on until finalize. The public functions therefore test Store as well and
  // treat a disposed control as an empty list.
  if (S->Store != nullptr) g_clear_object(&S->Store);
  G_OBJECT_CLASS(ov_combo_view_parent_class)->dispose(Object);
}

void OwnComboFinalize(GObject* Object) {
  // The parent's finalize frees the instance, so the state it points to has to be deleted before
  // that call.
  delete reinterpret_cast<TOwnComboInstance*>(Object)->State;
  G_OBJECT_CLASS(ov_combo_view_parent_class)->finalize(Object);
}

// The kind of a combo view is fixed when it is made: "pop-up" (a list to
// choose from, no entry) and "textured" are construct-only properties, so
// that a combo view of an interface file (made by the builder) is built
// as one made in code.
enum : guint { OwnComboPropPopUp = 1, OwnComboPropTextured };

// Runs while the object is being constructed, before any child exists, so it only records the
// values; OwnComboConstructed acts on them.
void OwnComboSetProperty(GObject* Object, guint Id, const GValue* Value, GParamSpec* Spec) {
  TOwnComboState* S = reinterpret_cast<TOwnComboInstance*>(Object)->State;
  switch (Id) {
    case OwnComboPropPopUp:
      S->PopUp = g_value_get_boolean(Value);
      break;
    case OwnComboPropTextured:
      S->Textured = g_value_get_boolean(Value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void OwnComboGetProperty(GObject* Object, guint Id, GValue* Value, GParamSpec* Spec) {
  const TOwnComboState* S = reinterpret_cast<TOwnComboInstance*>(Object)->State;
  switch (Id) {
    case OwnComboPropPopUp:
      g_value_set_boolean(Value, S->PopUp);
      break;
    case OwnComboPropTextured:
      g_value_set_boolean(Value, S->Textured);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void OwnComboConstructed(GObject* Object) {
  // The construct-only properties have arrived by now, which is not yet so in the instance
  // initialiser; that is why the children are built here.
  G_OBJECT_CLASS(ov_combo_view_parent_class)->constructed(Object);
  TOwnComboState* S = reinterpret_cast<TOwnComboInstance*>(Object)->State;
  // Only a pop-up button can be textured. For a combo box the flag is dropped, and the "textured"
  // property then reads back FALSE.
  S->Textured = S->PopUp && S->Textured;
  OwnComboBuild(GTK_WIDGET(Object), S);
}

void ov_combo_view_class_init(OVComboViewClass* Class) {
  G_OBJECT_CLASS(Class)->dispose = OwnComboDispose;
  G_OBJECT_CLASS(Class)->finalize = OwnComboFinalize;
  G_OBJECT_CLASS(Class)->set_property = OwnComboSetProperty;
  G_OBJECT_CLASS(Class)->get_property = OwnComboGetProperty;
  G_OBJECT_CLASS(Class)->constructed = OwnComboConstructed;
  // Construct-only properties are also given their defaults when the maker names none, so a view
  // made without them is an editable combo box.
  const auto Flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(G_OBJECT_CLASS(Class), OwnComboPropPopUp,
                                  g_param_spec_boolean("pop-up", "Pop-up", "A list to choose from", FALSE, Flags));
  g_object_class_install_property(G_OBJECT_CLASS(Class), OwnComboPropTextured,
                                  g_param_spec_boolean("textured", "Textured", "A textured pop-up", FALSE, Flags));
  const GType Type = G_TYPE_FROM_CLASS(Class);
  OwnComboSignals[OwnComboSignalDropDown] = OwnViewsNewSignal("drop-down", Type);
  OwnComboSignals[OwnComboSignalCloseUp] = OwnViewsNewSignal("close-up", Type);
  OwnComboSignals[OwnComboSignalChoice] = OwnViewsNewSignal("choice", Type);
}

void ov_combo_view_init(OVComboView* Self) {
  // Has to exist this early because the construct properties are written into it right after the
  // initialiser.
  Self->State = new TOwnComboState;
  Self->State->Store = gtk_list_store_new(OwnComboColumnCount, G_TYPE_STRING, GDK_TYPE_PIXBUF);
}

// --- OVStepper -------------------------------------------------------------------------------------

struct TOwnStepperState {
  // Min <= Value <= Max holds after each change: whatever sets the range or the value clamps. The
  // starting numbers equal the defaults declared for the properties.
  int32_t Value = 0;
  int32_t Min = 0;
  int32_t Max = 100;
  // May be 0, which makes the arrows do nothing, or negative, which swaps their effect.
  int32_t Increment = 1;
};

struct TOwnStepperInstance {
  GtkBox Parent;
  TOwnStepperState* State;
};

struct TOwnStepperClass {
  GtkBoxClass Parent;
};

using OVStepper = TOwnStepperInstance;
using OVStepperClass = TOwnStepperClass;
G_DEFINE_TYPE(OVStepper, ov_stepper, GTK_TYPE_BOX)

guint OwnStepperSignalValueChanged;

TOwnStepperState* OwnStepperOf(GtkWidget* Widget) {
  if (Widget == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(Widget, OVStepperGetType())) return nullptr;
  return reinterpret_cast<TOwnStepperInstance*>(Widget)->State;
}

void OwnStepperUp(GtkButton*, gpointer Stepper) { OVStepperStep(GTK_WIDGET(Stepper), 1); }
void OwnStepperDown(GtkButton*, gpointer Stepper) { OVStepperStep(GTK_WIDGET(Stepper), -1); }

GtkWidget* OwnStepperNewButton(TOwnViewsArrow Direction) {
  GtkWidget* Button = gtk_button_new();
  // Clicking an arrow leaves the keyboard focus where it was.
  gtk_widget_set_can_focus(Button, FALSE);
  OwnViewsMakeCompact(Button, "ov-own-bare");
  // The arrow asks for no space, so the button can shrink as far as its frame demands, and the
  // triangle follows the size it gets.
  gtk_container_add(GTK_CONTAINER(Button), OwnViewsNewArrow(Direction, 0, 0));
  return Button;
}

void OwnStepperFinalize(GObject* Object) {
  delete reinterpret_cast<TOwnStepperInstance*>(Object)->State;
  G_OBJECT_CLASS(ov_stepper_parent_class)->finalize(Object);
}

// The range and value as properties, so that an interface file sets them:
// "minimum", "maximum", "increment", "value", applied in the file's order.
enum : guint { OwnStepperPropMinimum = 1, OwnStepperPropMaximum, OwnStepperPropIncrement, OwnStepperPropValue };

void OwnStepperSetProperty(GObject* Object, guint Id, const GValue* Value, GParamSpec* Spec) {
  GtkWidget* Stepper = GTK_WIDGET(Object);
  int32_t Min = 0, Max = 0, Increment = 0;
  // The present range is read first, so that setting one bound or the increment passes the others
  // on unchanged.
  OVStepperGetRange(Stepper, &Min, &Max, &Increment);
  const int32_t New = g_value_get_int(Value);
  switch (Id) {
    case OwnStepperPropMinimum:
      // A minimum above the maximum takes the maximum along.
      OVStepperSetRange(Stepper, New, std::max(Max, New), Increment);
      break;
    case OwnStepperPropMaximum:
      // A maximum below the minimum takes the minimum along: with 0 to 100, a new maximum of -5
      // gives -5 to -5 and a value of -5.
      OVStepperSetRange(Stepper, std::min(Min, New), New, Increment);
      break;
    case OwnStepperPropIncrement:
      OVStepperSetRange(Stepper, Min, Max, New);
      break;
    case OwnStepperPropValue:
      // Clamped to the range of that moment, so order matters: a value of 150 set before a maximum
      // of 200 becomes 100 and stays there. "value-changed" is not raised.
      OVStepperSetValue(Stepper, New);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void OwnStepperGetProperty(GObject* Object, guint Id, GValue* Value, GParamSpec* Spec) {
  GtkWidget* Stepper = GTK_WIDGET(Object);
  int32_t Min = 0, Max = 0, Increment = 0;
  OVStepperGetRange(Stepper, &Min, &Max, &Increment);
  switch (Id) {
    case OwnStepperPropMinimum:
      g_value_set_int(Value, Min);
      break;
    case OwnStepperPropMaximum:
      g_value_set_int(Value, Max);
      break;
    case OwnStepperPropIncrement:
      g_value_set_int(Value, Increment);
      break;
    case OwnStepperPropValue:
      g_value_set_int(Value, OVStepperGetValue(Stepper));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void ov_stepper_class_init(OVStepperClass* Class) {
  GObjectClass* Object = G_OBJECT_CLASS(Class);
  Object->finalize = OwnStepperFinalize;
  Object->set_property = OwnStepperSetProperty;
  Object->get_property = OwnStepperGetProperty;
  // Not construct properties, so GObject does not apply the declared defaults to a new stepper.
  // They must be kept equal to the initial values in TOwnStepperState.
  const auto Flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      Object, OwnStepperPropMinimum, g_param_spec_int("minimum", "Minimum", "The least value", G_MININT32, G_MAXINT32, 0, Flags));
  g_object_class_install_property(Object, OwnStepperPropMaximum,
                                  g_param_spec_int("maximum", "Maximum", "The greatest value", G_MININT32, G_MAXINT32,
                                                   100, Flags));
  g_object_class_install_property(Object, OwnStepperPropIncrement,
                                  g_param_spec_int("increment", "Increment", "The step of a click", G_MININT32,
                                                   G_MAXINT32, 1, Flags));
  g_object_class_install_property(
      Object, OwnStepperPropValue, g_param_spec_int("value", "Value", "The value", G_MININT32, G_MAXINT32, 0, Flags));
  OwnStepperSignalValueChanged = OwnViewsNewSignal("value-changed", G_TYPE_FROM_CLASS(Class));
}

// The arrows are made with the instance, so that a stepper of an interface
// file (made by the builder) has them as one made in code does.
void ov_stepper_init(OVStepper* Self) {
  Self->State = new TOwnStepperState;
  GtkWidget* Stepper = GTK_WIDGET(Self);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(Stepper), GTK_ORIENTATION_VERTICAL);
  // Gives both arrows the same height however small the frame is.
  gtk_box_set_homogeneous(GTK_BOX(Stepper), TRUE);
  gtk_box_set_spacing(GTK_BOX(Stepper), 0);
  GtkWidget* Up = OwnStepperNewButton(oaUp);
  GtkWidget* Down = OwnStepperNewButton(oaDown);
  g_signal_connect(Up, "clicked", G_CALLBACK(OwnStepperUp), Stepper);
  g_signal_connect(Down, "clicked", G_CALLBACK(OwnStepperDown), Stepper);
  // The packing order is relied on elsewhere: OVStepperGetButton takes the first child for up and
  // the second for down.
  gtk_box_pack_start(GTK_BOX(Stepper), Up, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(Stepper), Down, TRUE, TRUE, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(Stepper), GTK_STYLE_CLASS_LINKED);
  gtk_widget_show_all(Up);
  gtk_widget_show_all(Down);
}

// --- OVPathControl ---------------------------------------------------------------------------------

struct TOwnPathState {
  // Kept exactly as it was given, doubled or trailing slashes included; only the split copies are
  // tidied.
  std::string Path;
  // The component chosen last; empty until there is a choice, and again after a new path is set.
  std::string ClickedPath;
  // Menu order: the item first, then its folders up to the root; each entry
  // the path up to that component.
  std::vector<std::string> ComponentPaths;
  // Label and Menu are made by OVPathControlNew, not by the instance initialiser.
  GtkWidget* Label = nullptr;
  GtkWidget* Menu = nullptr;
};

struct TOwnPathInstance {
  GtkButton Parent;
  TOwnPathState* State;
};

struct TOwnPathClass {
  GtkButtonClass Parent;
};

using OVPathControl = TOwnPathInstance;
using OVPathControlClass = TOwnPathClass;
G_DEFINE_TYPE(OVPathControl, ov_path_control, GTK_TYPE_BUTTON)

guint OwnPathSignalChosen;

TOwnPathState* OwnPathOf(GtkWidget* Widget) {
  if (Widget == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(Widget, OVPathControlGetType())) return nullptr;
  return reinterpret_cast<TOwnPathInstance*>(Widget)->State;
}

// "/a//b/c.txt/" -> names {"/", "a", "b", "c.txt"} and paths {"/", "/a",
// "/a/b", "/a/b/c.txt"}, root first; a relative path has no root entry.
void OwnPathSplit(const std::string& FilePath, std::vector<std::string>& Names, std::vector<std::string>& Paths) {
  // Names and Paths grow in step, one entry each per component. "a/b" gives names {"a", "b"} and
  // paths {"a", "a/b"}; an empty string leaves both empty.
  const bool Absolute = !FilePath.empty() && FilePath.front() == '/';
  std::string Current;
  if (Absolute) {
    Names.push_back("/");
    Paths.push_back("/");
    Current = "/";
  }
  size_t Start = 0;
  while (Start < FilePath.size()) {
    size_t End = FilePath.find('/', Start);
    if (End == std::string::npos) End = FilePath.size();
    // An empty component, from a doubled, leading or trailing slash, is skipped.
    if (End > Start) {
      const std::string Name = FilePath.substr(Start, End - Start);
      // The root already ends in a slash, so "/" and "a" join to "/a" and not to "//a".
      if (!Current.empty() && Current.back() != '/') Current += '/';
      Current += Name;
      Names.push_back(Name);
      Paths.push_back(Current);
    }
    Start = End + 1;
  }
}

// The item carries only its index and the path is looked up at the time of the choice, so items
// and ComponentPaths have to be replaced together, as OwnPathRebuild does.
void OwnPathItemActivated(GtkMenuItem* Item, gpointer Control) {
  const int32_t Index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(Item), "ov-own-path-index"));
  OVPathControlChoose(GTK_WIDGET(Control), Index);
}

void OwnPathRebuild(GtkWidget* Control, TOwnPathState* S) {
  // The returned list is a copy, so the items can be destroyed while it is walked. Only the list
  // itself is freed afterwards.
  GList* Old = gtk_container_get_children(GTK_CONTAINER(S->Menu));
  for (GList* L = Old; L != nullptr; L = L->next) gtk_widget_destroy(GTK_WIDGET(L->data));
  g_list_free(Old);
  std::vector<std::string> Names, Paths;
  OwnPathSplit(S->Path, Names, Paths);
  // Both are turned round so that an index still means the same component in each: "/a/b" becomes
  // names {"b", "a", "/"} and paths {"/a/b", "/a", "/"}, and index 1 is "/a".
  std::reverse(Names.begin(), Names.end());
  std::reverse(Paths.begin(), Paths.end());
  S->ComponentPaths = Paths;
  for (size_t I = 0; I < Names.size(); ++I) {
    // The plain label variant, so an underscore in a file name is shown and not taken for a
    // mnemonic.
    GtkWidget* Item = gtk_menu_item_new_with_label(Names[I].c_str());
    g_object_set_data(G_OBJECT(Item), "ov-own-path-index", GINT_TO_POINTER(static_cast<int>(I)));
    g_signal_connect(Item, "activate", G_CALLBACK(OwnPathItemActivated), Control);
    gtk_widget_show(Item);
    gtk_menu_shell_append(GTK_MENU_SHELL(S->Menu), Item);
  }
  // After the reversal the first name is the item itself; for "/" that is the root, and for an
  // empty path the label is blank.
  gtk_label_set_text(GTK_LABEL(S->Label), Names.empty() ? "" : Names.front().c_str());
}

// A click pops the component menu up under the button.
void OwnPathClicked(GtkButton* Button) {
  TOwnPathState* S = OwnPathOf(GTK_WIDGET(Button));
  // Without a path there are no components, and the click opens no empty menu.
  if (S == nullptr || S->ComponentPaths.empty()) return;
  GdkEvent* Trigger = gtk_get_current_event();
  if (Trigger == nullptr) return;  // a menu needs the event that opened it
  gtk_menu_popup_at_widget(GTK_MENU(S->Menu), GTK_WIDGET(Button), GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           Trigger);
  // gtk_get_current_event returns a copy that the caller has to free.
  gdk_event_free(Trigger);
}

void OwnPathDispose(GObject* Object) {
  TOwnPathState* S = reinterpret_cast<TOwnPathInstance*>(Object)->State;
  if (S->Menu != nullptr) {
    GtkWidget* Menu = S->Menu;
    // Reset before the menu is destroyed: a second dispose skips this block, and a later
    // OVPathControlSetPath stores the path without rebuilding.
    S->Menu = nullptr;
    gtk_widget_destroy(Menu);
  }
  G_OBJECT_CLASS(ov_path_control_parent_class)->dispose(Object);
}

void OwnPathFinalize(GObject* Object) {
  delete reinterpret_cast<TOwnPathInstance*>(Object)->State;
  G_OBJECT_CLASS(ov_path_control_parent_class)->finalize(Object);
}

void ov_path_control_class_init(OVPathControlClass* Class) {
  G_OBJECT_CLASS(Class)->dispose = OwnPathDispose;
  G_OBJECT_CLASS(Class)->finalize = OwnPathFinalize;
  // Fills the class's own handler for "clicked", so no signal connection is needed per instance.
  GTK_BUTTON_CLASS(Class)->clicked = OwnPathClicked;
  OwnPathSignalChosen = OwnViewsNewSignal("chosen", G_TYPE_FROM_CLASS(Class));
}

void ov_path_control_init(OVPathControl* Self) { Self->State = new TOwnPathState; }

}  // namespace

// --- OVComboView -----------------------------------------------------------------------------------

GType OVComboViewGetType() { return ov_combo_view_get_type(); }

// Returns a floating reference, as GTK widgets do, which the container it is added to takes over.
// The view is already visible, since building it shows it.
GtkWidget* OVComboViewNew(bool PopUp, bool Textured) {
  return GTK_WIDGET(g_object_new(OVComboViewGetType(), "orientation", GTK_ORIENTATION_HORIZONTAL, "pop-up",
                                 gboolean(PopUp), "textured", gboolean(Textured), nullptr));
}

bool OVComboViewIsPopUp(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr && S->PopUp;
}

bool OVComboViewIsTextured(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr && S->Textured;
}

// nullptr for a pop-up button, which has no entry.
GtkEntry* OVComboViewGetEntry(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr && S->Entry != nullptr ? GTK_ENTRY(S->Entry) : nullptr;
}

// The arrow button of a combo box, or the button that forms the whole face of a pop-up.
GtkButton* OVComboViewGetButton(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr ? GTK_BUTTON(S->Button) : nullptr;
}

int32_t OVComboViewGetCount(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr && S->Store != nullptr ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(S->Store), nullptr) : 0;
}

// An Index equal to the count appends; anything beyond is ignored. With entry 2 chosen, an
// insertion at 2 moves the choice to 3, while one at 3 leaves it at 2. The new entry has no image
// and no signal is raised.
void OVComboViewInsert(GtkWidget* Combo, int32_t Index, const char* Title) {
  TOwnComboState* S = OwnComboOf(Combo);
  if (S == nullptr || S->Store == nullptr || Index < 0 || Index > OVComboViewGetCount(Combo)) return;
  gtk_list_store_insert_with_values(S->Store, nullptr, Index, OwnComboColumnTitle, Title != nullptr ? Title : "", -1);
  if (Index == 0) S->RowHeight = 0;
  // The chosen entry stays chosen.
  if (S->Index >= Index) ++S->Index;
}

void OVComboViewDelete(GtkWidget* Combo, int32_t Index) {
  TOwnComboState* S = OwnComboOf(Combo);
  if (S == nullptr || S->Store == nullptr) return;
  // -1 stands for all entries; any other index without a row is ignored further down.
  if (Index == -1) {
    // Taken from the list view first: it would follow the rows one by one.
    if (S->ListView != nullptr) gtk_tree_view_set_model(GTK_TREE_VIEW(S->ListView), nullptr);
    gtk_list_store_clear(S->Store);
    S->MaxImageHeight = 0;
    S->RowHeight = 0;
    if (S->ListView != nullptr) gtk_tree_view_set_model(GTK_TREE_VIEW(S->ListView), GTK_TREE_MODEL(S->Store));
    // A pop-up button goes blank together with its entries, while a combo box keeps the text in
    // its field.
    if (S->Index >= 0) {
      S->Index = -1;
      if (S->PopUp) OwnComboShowIndex(S);
    }
    return;
  }
  GtkTreeIter Iter;
  if (!OwnComboIterAt(S, Index, &Iter)) return;
  gtk_list_store_remove(S->Store, &Iter);
  if (Index == 0) S->RowHeight = 0;
  if (S->Index == Index) {
    // The chosen entry is gone: a pop-up button shows none, a combo box
    // keeps its text.
    S->Index = -1;
    if (S->PopUp) OwnComboShowIndex(S);
  } else if (S->Index > Index) {
    // The rows behind the deleted one move up: with entry 4 chosen, deleting entry 1 makes it
    // entry 3.
    --S->Index;
  }
}

// An unknown index gives an empty string, which is also the answer for an entry without a title.
std::string OVComboViewGetTitle(GtkWidget* Combo, int32_t Index) {
  TOwnComboState* S = OwnComboOf(Combo);
  GtkTreeIter Iter;
  if (S == nullptr || S->Store == nullptr || !OwnComboIterAt(S, Index, &Iter)) return {};
  gchar* Title = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(S->Store), &Iter, OwnComboColumnTitle, &Title, -1);
  std::string Result = Title != nullptr ? Title : "";
  g_free(Title);
  return Result;
}

void OVComboViewSetImage(GtkWidget* Combo, int32_t Index, GdkPixbuf* Image) {
  TOwnComboState* S = OwnComboOf(Combo);
  GtkTreeIter Iter;
  if (S == nullptr || S->Store == nullptr || !OwnComboIterAt(S, Index, &Iter)) return;
  gtk_list_store_set(S->Store, &Iter, OwnComboColumnImage, Image, -1);
  // Only ever raised here: replacing an image 32 high by one 16 high keeps 32, and the rows stay
  // that tall until the list is cleared.
  if (Image != nullptr) S->MaxImageHeight = std::max(S->MaxImageHeight, gdk_pixbuf_get_height(Image));
  S->RowHeight = 0;
  if (Index == S->Index && S->PopUp) OwnComboShowIndex(S);
}

int32_t OVComboViewGetIndex(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr ? S->Index : -1;
}

// -1 chooses nothing and blanks the display, a combo box's text included. Other indexes without a
// row are ignored. No signal is raised, so a program can set the entry from within its own
// handlers.
void OVComboViewSetIndex(GtkWidget* Combo, int32_t Index) {
  TOwnComboState* S = OwnComboOf(Combo);
  if (S == nullptr || Index < -1 || Index >= OVComboViewGetCount(Combo)) return;
  S->Index = Index;
  OwnComboShowIndex(S);
  // An open list moves its highlight along, so that Enter would take the entry just set.
  if (S->Open) OwnComboSetCursorRow(S, Index);
}

void OVComboViewDropDown(GtkWidget* Combo) { OwnComboOpen(Combo); }

bool OVComboViewIsDroppedDown(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr && S->Open;
}

// nullptr until the first drop-down, when the list is made.
GtkWindow* OVComboViewGetListWindow(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr && S->ListWindow != nullptr ? GTK_WINDOW(S->ListWindow) : nullptr;
}

GtkTreeView* OVComboViewGetListView(GtkWidget* Combo) {
  TOwnComboState* S = OwnComboOf(Combo);
  return S != nullptr && S->ListView != nullptr ? GTK_TREE_VIEW(S->ListView) : nullptr;
}

void OVComboViewCloseUp(GtkWidget* Combo) { OwnComboClose(Combo, -1, true); }

// --- OVStepper -------------------------------------------------------------------------------------

GType OVStepperGetType() { return ov_stepper_get_type(); }

GtkWidget* OVStepperNew() {
  GtkWidget* Stepper = GTK_WIDGET(g_object_new(OVStepperGetType(), nullptr));
  // The arrows were already shown by the initialiser, so only the stepper itself is left. The flag
  // set next keeps a show_all on a container around it from reaching it.
  gtk_widget_show(Stepper);
  gtk_widget_set_no_show_all(Stepper, TRUE);
  return Stepper;
}

// Any Direction above 0 gives the up arrow, anything else the down arrow. The button still belongs
// to the stepper; only the list of children is freed here.
GtkButton* OVStepperGetButton(GtkWidget* Stepper, int Direction) {
  if (OwnStepperOf(Stepper) == nullptr) return nullptr;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Stepper));
  GtkWidget* Button = static_cast<GtkWidget*>(g_list_nth_data(Children, Direction > 0 ? 0 : 1));
  g_list_free(Children);
  return Button != nullptr ? GTK_BUTTON(Button) : nullptr;
}

int32_t OVStepperGetValue(GtkWidget* Stepper) {
  TOwnStepperState* S = OwnStepperOf(Stepper);
  return S != nullptr ? S->Value : 0;
}

// Silent: the value is clamped, so 130 in a range of 0 to 100 becomes 100, and no "value-changed"
// is raised.
void OVStepperSetValue(GtkWidget* Stepper, int32_t Value) {
  TOwnStepperState* S = OwnStepperOf(Stepper);
  if (S != nullptr) S->Value = std::clamp(Value, S->Min, S->Max);
}

void OVStepperGetRange(GtkWidget* Stepper, int32_t* Min, int32_t* Max, int32_t* Increment) {
  TOwnStepperState* S = OwnStepperOf(Stepper);
  // For a widget that is not a stepper the answers are zeros. The const_cast is harmless because S
  // is only read below.
  const TOwnStepperState None{0, 0, 0, 0};
  if (S == nullptr) S = const_cast<TOwnStepperState*>(&None);
  if (Min != nullptr) *Min = S->Min;
  if (Max != nullptr) *Max = S->Max;
  if (Increment != nullptr) *Increment = S->Increment;
}

void OVStepperSetRange(GtkWidget* Stepper, int32_t Min, int32_t Max, int32_t Increment) {
  TOwnStepperState* S = OwnStepperOf(Stepper);
  if (S == nullptr) return;
  S->Min = Min;
  // A maximum below the minimum is raised to it, so 10 and 5 give the range 10 to 10. std::clamp
  // needs bounds in this order. The value is then brought into the new range without a signal.
  S->Max = std::max(Min, Max);
  S->Increment = Increment;
  S->Value = std::clamp(S->Value, S->Min, S->Max);
}

void OVStepperStep(GtkWidget* Stepper, int Direction) {
  TOwnStepperState* S = OwnStepperOf(Stepper);
  // Only the sign of Direction counts; one call makes one step whatever its size.
  if (S == nullptr || Direction == 0) return;
  // In 64 bits: value + increment may leave the 32-bit range before clamping.
  const int64_t Next = int64_t(S->Value) + (Direction > 0 ? 1 : -1) * int64_t(S->Increment);
  // Clamped between two 32-bit bounds, so the cast loses nothing. With a maximum of 100 and an
  // increment of 5, a step up from 98 reaches 103 and becomes 100; the next step changes nothing
  // and raises no signal.
  const int32_t Value = static_cast<int32_t>(std::clamp<int64_t>(Next, S->Min, S->Max));
  if (Value == S->Value) return;
  // Stored before the signal, so a handler reads the new value.
  S->Value = Value;
  g_signal_emit(Stepper, OwnStepperSignalValueChanged, 0);
}

// --- OVPathControl ---------------------------------------------------------------------------------

GType OVPathControlGetType() { return ov_path_control_get_type(); }

GtkWidget* OVPathControlNew() {
  GtkWidget* Control = GTK_WIDGET(g_object_new(OVPathControlGetType(), nullptr));
  TOwnPathState* S = OwnPathOf(Control);
  OwnViewsMakeCompact(Control, "ov-own-compact");
  GtkWidget* Face = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3);
  S->Label = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(S->Label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_single_line_mode(GTK_LABEL(S->Label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(S->Label), 0);
  gtk_box_pack_start(GTK_BOX(Face), S->Label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(Face), OwnViewsNewArrow(oaDown, 8, 4), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(Control), Face);
  // Shows the button's contents only; showing the control itself is left to the caller.
  gtk_widget_show_all(Face);
  S->Menu = gtk_menu_new();
  // Ties the menu to the control it belongs to. OwnPathDispose still destroys it explicitly.
  gtk_menu_attach_to_widget(GTK_MENU(S->Menu), Control, nullptr);
  return Control;
}

void OVPathControlSetPath(GtkWidget* Path, const std::string& FilePath) {
  TOwnPathState* S = OwnPathOf(Path);
  if (S == nullptr) return;
  S->Path = FilePath;
  // The old choice refers to components of the old path, so it is dropped, even when the same path
  // is set again.
  S->ClickedPath.clear();
  if (S->Menu != nullptr) OwnPathRebuild(Path, S);
}

std::string OVPathControlGetPath(GtkWidget* Path) {
  TOwnPathState* S = OwnPathOf(Path);
  return S != nullptr ? S->Path : std::string();
}

std::string OVPathControlGetClickedPath(GtkWidget* Path) {
  TOwnPathState* S = OwnPathOf(Path);
  return S != nullptr ? S->ClickedPath : std::string();
}

GtkMenu* OVPathControlGetMenu(GtkWidget* Path) {
  TOwnPathState* S = OwnPathOf(Path);
  return S != nullptr && S->Menu != nullptr ? GTK_MENU(S->Menu) : nullptr;
}

// Both a menu item and a direct call end here. For "/a/b/c.txt" index 0 is the whole path, 1 is
// "/a/b" and 3 is "/"; an index outside the components does nothing. Only ClickedPath changes, and
// the path shown stays as it was.
void OVPathControlChoose(GtkWidget* Path, int32_t Index) {
  TOwnPathState* S = OwnPathOf(Path);
  if (S == nullptr || Index < 0 || Index >= static_cast<int32_t>(S->ComponentPaths.size())) return;
  // Set before "chosen" is raised, because the signal carries no argument and a handler has to ask
  // for the path.
  S->ClickedPath = S->ComponentPaths[static_cast<size_t>(Index)];
  g_signal_emit(Path, OwnPathSignalChosen, 0);
}
