/*
 * Shows a program's images and titles as a scrollable grid of cells and turns mouse, keyboard and
 * property changes into one sorted selection. Attaching a handle schedules a reload, which asks
 * the program for the count; each paint then asks for the visible items and draws them through a
 * cache of converted images. Input handlers and property setters pass new selections to
 * GridSetSelection, which redraws and reports the difference as events. Event handlers can detach
 * the handle, so code that goes on after an event checks that it is still attached. The widget's
 * state holds the handle without retaining it, so the handle has to be detached before it goes
 * away.
 */
#include "Cocoa/OVImageGrid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVDrag.h"
#include "Cocoa/OVRecords.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVTableSelection.h"

// The image browser: a GtkDrawingArea that is its own GtkScrollable. It
// keeps the item count, the cell size, the selection and an image cache;
// everything else is asked from the program while a cell is drawn.

namespace {

// An image the grid made ready for drawing: the program's image (a
// reference) scaled to its size in points on a surface like the target's.
struct TGridCached {
  // Compared by address to see whether the item still has the same image. The reference held here
  // keeps that address from being reused for another surface while the entry exists.
  cairo_surface_t* Source = nullptr;  // what the program handed in (referenced)
  cairo_surface_t* Ready = nullptr;
  CGSize Size{0, 0};
  // The kind of surface Ready was made for; drawing to another kind forces a new conversion.
  cairo_surface_type_t Target = CAIRO_SURFACE_TYPE_IMAGE;
  // PaintSerial of the last paint that used the entry, by which GridCacheTrim orders entries.
  uint64_t LastUsed = 0;
};

// One item as the program answered it for one draw.
struct TGridItem {
  std::string Title;
  cairo_surface_t* Image = nullptr;  // referenced while the item lives
  CGSize ImageSize{0, 0};
  int64_t UID = 0;
  bool DropTarget = false;
  bool Cut = false;
  TGridItem() = default;
  // The destructor drops a surface reference, so a copy would drop the same reference twice.
  TGridItem(const TGridItem&) = delete;
  TGridItem& operator=(const TGridItem&) = delete;
  ~TGridItem() {
    if (Image != nullptr) cairo_surface_destroy(Image);
  }
};

// The state of one grid, created in ov_image_grid_init and deleted in GridFinalize. The idle
// source and the adjustment handlers carry a plain pointer to it, so both have to be removed
// before it is deleted; GridDispose does that.
struct TGridState {
  GtkWidget* Widget = nullptr;
  OVControl* Control = nullptr;  // the attached handle (not retained)
  GtkAdjustment* HAdjustment = nullptr;
  GtkAdjustment* VAdjustment = nullptr;
  // Handler ids of the "value-changed" connections, needed to disconnect when an adjustment is
  // replaced or the grid is disposed.
  gulong HChanged = 0;
  gulong VChanged = 0;
  GtkScrollablePolicy HPolicy = GTK_SCROLL_MINIMUM;
  GtkScrollablePolicy VPolicy = GTK_SCROLL_MINIMUM;

  int64_t Count = 0;
  CGSize Cell{OVImageGridDefaultCell, OVImageGridDefaultCell};
  // The order is an invariant: membership tests and insertions use binary search, and a reload
  // cuts the tail off by position.
  std::vector<int64_t> Selection;  // ascending
  std::vector<int64_t> Reported;   // the selection last reported to the program
  // The fixed end of a Shift range, or -1 for none. A Shift click leaves a set anchor alone, so
  // repeated Shift clicks span from the same item.
  int64_t Anchor = -1;
  // The item that shows the focus ring and from which the arrow keys move; -1 for none. It can
  // differ from the selection, for instance after a toggling click.
  int64_t Cursor = -1;
  bool Multi = true;
  bool AllowEmpty = true;
  // Source id of the pending first reload, 0 when none is pending.
  guint CountIdle = 0;
  double TitleHeight = -1;  // measured from the font; -1: measure again

  // A left press under way.
  bool Pressed = false;
  // Set once the pointer passed the drag threshold; further motion is then ignored, and the
  // release leaves the selection alone.
  bool Dragging = false;
  bool SelectOnRelease = false;  // a plain press on a selected item of several
  // The item under the press, or -1 when it hit no item, in which case no drag can start.
  int64_t PressIndex = -1;
  double PressX = 0, PressY = 0;

  std::unordered_map<int64_t, TGridCached> Cache;  // by the item's unique id
  // Raised by one for each paint that has a handle and items, so a larger number means a more
  // recent use.
  uint64_t PaintSerial = 0;
  // Counters for tests and the benchmark.
  uint64_t Conversions = 0;
};

// The instance struct GObject allocates. Parent has to come first, because the same pointer is
// cast between this type and the GTK types.
struct TGridWidget {
  GtkDrawingArea Parent;
  TGridState* State;
};
struct TGridWidgetClass {
  GtkDrawingAreaClass Parent;
};

// A scrollable drawing area: the scroll view hands it its adjustments.
using OVImageGrid = TGridWidget;
using OVImageGridClass = TGridWidgetClass;
// Generates ov_image_grid_get_type and the parent class pointer, and expects functions named
// ov_image_grid_init and ov_image_grid_class_init. The interface gets no init function: its
// properties are overridden in class_init.
G_DEFINE_TYPE_WITH_CODE(OVImageGrid, ov_image_grid, GTK_TYPE_DRAWING_AREA,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, nullptr))

GtkWidgetClass* GridParentClass() { return static_cast<GtkWidgetClass*>(ov_image_grid_parent_class); }

// GObject reserves property id 0, so the first entry only takes up that value.
enum { GridPropZero, GridPropHAdjustment, GridPropVAdjustment, GridPropHPolicy, GridPropVPolicy };

// The type is checked before the cast, so null and foreign widgets give null instead of a misread
// State.
TGridState* GridStateOf(GtkWidget* Widget) {
  return Widget != nullptr && OVImageGridIsGrid(Widget) ? reinterpret_cast<TGridWidget*>(Widget)->State : nullptr;
}

// Also compares the attached handle: a second handle on the same view gets null and can neither
// read nor change the grid.
TGridState* GridOfHandle(OVControl* Control) {
  if (Control == nullptr || Control->kind() != OVControlKind::ImageBrowser) return nullptr;
  TGridState* State = GridStateOf(Control->view());
  return State != nullptr && State->Control == Control ? State : nullptr;
}

// Drops the cache's own references to both surfaces of each entry before emptying the map. A
// second call finds nothing to drop.
void GridCacheClear(TGridState* State) {
  for (auto& [Id, Entry] : State->Cache) {
    if (Entry.Source != nullptr) cairo_surface_destroy(Entry.Source);
    if (Entry.Ready != nullptr) cairo_surface_destroy(Entry.Ready);
  }
  State->Cache.clear();
}

// --- geometry ------------------------------------------------------------------------------

int GridClampPixels(double Value) {
  // Rounds up so that a fraction of a pixel is not cut off, and keeps the result positive and well
  // inside int: 12.2 gives 13, 0 gives 1.
  return static_cast<int>(std::clamp(std::ceil(Value), 1.0, double(G_MAXINT / 4)));
}

// Taken from the current allocation at each call, so a resize changes which row and column an
// index falls in without any stored layout.
int64_t GridColumns(TGridState* State) {
  return OVImageGridColumns(gtk_widget_get_allocated_width(State->Widget), State->Cell.width);
}

// The document point shown at the widget's top left. Document coordinates minus this give widget
// coordinates; a missing adjustment counts as 0.
CGPoint GridOffset(TGridState* State) {
  return CGPoint{State->HAdjustment != nullptr ? gtk_adjustment_get_value(State->HAdjustment) : 0,
                 State->VAdjustment != nullptr ? gtk_adjustment_get_value(State->VAdjustment) : 0};
}

// Measured on first use and kept until GridStyleUpdated resets it to -1. A sample text 16 pixels
// high gives 20.
double GridTitleHeight(TGridState* State) {
  if (State->TitleHeight < 0) {
    PangoLayout* Layout = gtk_widget_create_pango_layout(State->Widget, "Xg");
    int Width = 0, Height = 0;
    pango_layout_get_pixel_size(Layout, &Width, &Height);
    g_object_unref(Layout);
    State->TitleHeight = Height + 4;
  }
  return State->TitleHeight;
}

// The adjustments follow the allocation, the count and the cell size.
void GridConfigure(TGridState* State) {
  // Clamping the old value keeps the view inside a document that shrank. Three rows of 100 high
  // cells in a height of 200 give a document of 300, so a value of 250 becomes 100; the step is 25
  // and the page step 180.
  const double Width = gtk_widget_get_allocated_width(State->Widget);
  const double Height = gtk_widget_get_allocated_height(State->Widget);
  const int64_t Columns = GridColumns(State);
  // At least one cell wide, so a widget narrower than a cell can still be scrolled sideways.
  const double DocWidth = std::max(Width, State->Cell.width);
  const double DocHeight = double(OVImageGridRows(State->Count, Columns)) * State->Cell.height;
  if (GtkAdjustment* H = State->HAdjustment) {
    const double Value = std::clamp(gtk_adjustment_get_value(H), 0.0, std::max(0.0, DocWidth - Width));
    gtk_adjustment_configure(H, Value, 0, DocWidth, std::max(1.0, State->Cell.width / 4), std::max(1.0, Width * 0.9),
                             Width);
  }
  if (GtkAdjustment* V = State->VAdjustment) {
    const double Value = std::clamp(gtk_adjustment_get_value(V), 0.0, std::max(0.0, DocHeight - Height));
    gtk_adjustment_configure(V, Value, 0, std::max(DocHeight, Height), std::max(1.0, State->Cell.height / 4),
                             std::max(1.0, Height * 0.9), Height);
  }
}

// Scrolls vertically by the least amount that shows the cell, and not at all when it is already in
// view. With the top at 200 and a page of 300, a cell from 500 to 600 moves the top to 300.
void GridScrollTo(TGridState* State, int64_t Index) {
  if (Index < 0 || State->VAdjustment == nullptr) return;
  const CGRect Cell = OVImageGridCellRect(Index, GridColumns(State), State->Cell);
  GtkAdjustment* V = State->VAdjustment;
  const double Top = gtk_adjustment_get_value(V);
  const double Page = gtk_adjustment_get_page_size(V);
  if (Cell.origin.y < Top)
    gtk_adjustment_set_value(V, Cell.origin.y);
  else if (Cell.origin.y + Cell.size.height > Top + Page)
    gtk_adjustment_set_value(V, Cell.origin.y + Cell.size.height - Page);
}

// --- events to the program ------------------------------------------------------------------

// Raises the selection events when the selection differs from the one last
// reported; nothing while the program reloads the browser.
void GridReportSelection(TGridState* State) {
  OVControl* Control = State->Control;
  if (Control == nullptr || Control->updatingImageBrowser()) return;
  const std::vector<OVTableRowChange> Changes = OVTableSelectionDiff(State->Reported, State->Selection);
  if (Changes.empty()) return;
  // Stored before the events go out: a handler that changes the selection again then reports only
  // the further difference, not this one a second time.
  State->Reported = State->Selection;
  // A handler may drop the last other reference to the handle, so one is held until the
  // comparisons and calls below are done.
  Control->retain();
  for (OVTableRowChange Change : Changes) {
    // A handler may have detached the handle, after which the remaining changes are not sent.
    if (State->Control != Control) break;
    Control->sendEvent(evTableRowChanged, &Change);
  }
  if (State->Control == Control) Control->sendEvent(evTableSelectionChanged);
  Control->release();
}

// Takes a list in ascending order. It reports even when the list equals the current one, because
// Reported may lag behind after changes made while reporting was held back.
void GridSetSelection(TGridState* State, std::vector<int64_t> Selection) {
  if (Selection != State->Selection) {
    State->Selection = std::move(Selection);
    gtk_widget_queue_draw(State->Widget);
  }
  GridReportSelection(State);
}

// A program that leaves the count untouched gives 0; negative answers become 0 and large ones are
// cut to OVTableMaxRows.
int64_t GridAskCount(TGridState* State) {
  OVControl* Control = State->Control;
  if (Control == nullptr) return 0;
  int64_t Count = 0;
  Control->retain();
  Control->sendEvent(evTableCount, &Count);
  Control->release();
  return std::clamp<int64_t>(Count, 0, OVTableMaxRows);
}

// Reload: the count asked again, the selection kept where its items still
// exist, the events raised once afterwards when it differs.
void GridReload(TGridState* State) {
  OVControl* Control = State->Control;
  if (Control == nullptr) return;
  // This reload does the work of the pending one, so the count is not asked a second time from the
  // idle callback.
  if (State->CountIdle != 0) {
    g_source_remove(State->CountIdle);
    State->CountIdle = 0;
  }
  Control->retain();
  // Holds back GridReportSelection until the count, cursor and anchor agree again, so handlers are
  // not called with a half updated grid.
  Control->setUpdatingImageBrowser(true);
  std::vector<int64_t> Kept = State->Selection;
  State->Count = GridAskCount(State);
  // The program may give a unique id to another image after a reload.
  GridCacheClear(State);
  // Works because Kept is ascending: with {2, 5, 9} and a new count of 6, the search stops at 9
  // and leaves {2, 5}.
  Kept.erase(std::lower_bound(Kept.begin(), Kept.end(), State->Count), Kept.end());
  GridSetSelection(State, std::move(Kept));
  // The cursor moves to the last item, or to -1 when the grid became empty. The anchor is dropped
  // instead, so a later Shift range does not start at an item nobody chose.
  if (State->Cursor >= State->Count) State->Cursor = State->Count - 1;
  if (State->Anchor >= State->Count) State->Anchor = -1;
  // PressIndex may now mean another item, so a press under way must not become a drag or a
  // selection.
  State->Pressed = false;
  gtk_widget_queue_resize(State->Widget);
  GridConfigure(State);
  gtk_widget_queue_draw(State->Widget);
  Control->setUpdatingImageBrowser(false);
  // The count event can have led to a detach, so the handle is compared again before reporting.
  if (State->Control == Control) GridReportSelection(State);
  Control->release();
}

// Clears the id first, since returning G_SOURCE_REMOVE ends this source; otherwise GridReload
// would try to remove the source that is running.
gboolean GridReloadLater(gpointer Data) {
  auto* State = static_cast<TGridState*>(Data);
  State->CountIdle = 0;
  GridReload(State);
  return G_SOURCE_REMOVE;
}

// Asks item Index; false when the handle went away meanwhile.
bool GridAskItem(TGridState* State, int64_t Index, TGridItem& Item) {
  // Must not be null here; GridDraw checks that before it starts and again for each row.
  OVControl* Control = State->Control;
  OVTableData Data{};
  Data.column = 0;
  Data.row = Index;
  Control->retain();
  Control->sendEvent(evTableGetValue, &Data);
  // The answer is still unpacked below when the handle is gone, because the title reference has to
  // be released either way.
  const bool Alive = State->Control == Control;
  Control->release();
  // The title's reference passes to the item; only strings have a text.
  if (Data.value != nullptr) {
    if (const auto* String = dynamic_cast<const __CFString*>(Data.value)) Item.Title = CFStringGetUTF8Text(String);
    CFRelease(Data.value);
  }
  if (Data.image != nullptr) {
    auto* Image = static_cast<cairo_surface_t*>(Data.image);
    // A surface in an error state is treated as no image. A good one gets a reference of its own,
    // which the item's destructor releases.
    if (cairo_surface_status(Image) == CAIRO_STATUS_SUCCESS) Item.Image = cairo_surface_reference(Image);
  }
  Item.ImageSize = Data.imageSize;
  Item.UID = Data.uid;
  // Bit 0 marks the drop target and bit 1 a cut item, so a state of 3 sets both.
  Item.DropTarget = (Data.state & 1) != 0;
  Item.Cut = (Data.state & 2) != 0;
  return Alive;
}

// --- drawing -------------------------------------------------------------------------------

// The size an item's image is drawn at: its size in points, else (none
// given) its pixel size; empty when it has neither.
CGSize GridImageSize(const TGridItem& Item) {
  // Item.Image must not be null. Both sides of the given size have to be finite and positive: 0 by
  // 50 counts as not given and falls back to the pixel size. Each side is capped separately, so
  // 20000 by 100 becomes 16384 by 100.
  CGSize Size = Item.ImageSize;
  const bool Given = std::isfinite(Size.width) && std::isfinite(Size.height) && Size.width > 0 && Size.height > 0;
  if (!Given) {
    Size = CGSize{0, 0};
    if (cairo_surface_get_type(Item.Image) == CAIRO_SURFACE_TYPE_IMAGE)
      Size = CGSize{double(cairo_image_surface_get_width(Item.Image)), double(cairo_image_surface_get_height(Item.Image))};
  }
  // Nothing larger than a GDK surface may be.
  return CGSize{std::min(Size.width, 16384.0), std::min(Size.height, 16384.0)};
}

// The image ready to draw at Size: converted once per unique id, again
// whenever the id comes with another image, size or kind of target.
cairo_surface_t* GridReadyImage(TGridState* State, cairo_t* Cr, const TGridItem& Item, CGSize Size) {
  // The surface returned belongs to the cache: the caller must not destroy it, and it lasts until
  // the entry is converted again, trimmed or cleared.
  cairo_surface_t* Target = cairo_get_target(Cr);
  const cairo_surface_type_t TargetType = cairo_surface_get_type(Target);
  TGridCached& Entry = State->Cache[Item.UID];
  // Set on hits too, so an image that stays on screen does not age.
  Entry.LastUsed = State->PaintSerial;
  if (Entry.Source == Item.Image && Entry.Ready != nullptr && Entry.Size.width == Size.width &&
      Entry.Size.height == Size.height && Entry.Target == TargetType)
    return Entry.Ready;
  // The old pair is released before the new one is stored; a fresh entry has null in both places.
  if (Entry.Source != nullptr) cairo_surface_destroy(Entry.Source);
  if (Entry.Ready != nullptr) cairo_surface_destroy(Entry.Ready);
  Entry.Source = cairo_surface_reference(Item.Image);
  Entry.Size = Size;
  Entry.Target = TargetType;
  ++State->Conversions;
  const int Width = GridClampPixels(Size.width);
  const int Height = GridClampPixels(Size.height);
  Entry.Ready = cairo_surface_create_similar(Target, CAIRO_CONTENT_COLOR_ALPHA, Width, Height);
  cairo_t* Paint = cairo_create(Entry.Ready);
  // Only image surfaces tell their pixel size. For other kinds the source size stays equal to
  // Size, which makes the scale 1.
  double SourceWidth = Size.width, SourceHeight = Size.height;
  if (cairo_surface_get_type(Item.Image) == CAIRO_SURFACE_TYPE_IMAGE) {
    SourceWidth = std::max(1, cairo_image_surface_get_width(Item.Image));
    SourceHeight = std::max(1, cairo_image_surface_get_height(Item.Image));
  }
  // Maps source pixels to the wanted size: an image of 200 by 100 pixels drawn at 100 by 50 is
  // scaled by 0.5 both ways.
  cairo_scale(Paint, Size.width / SourceWidth, Size.height / SourceHeight);
  cairo_set_source_surface(Paint, Item.Image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(Paint), CAIRO_FILTER_GOOD);
  cairo_paint(Paint);
  cairo_destroy(Paint);
  return Entry.Ready;
}

// Keeps the cache to a few screens of items: the least recently drawn go.
void GridCacheTrim(TGridState* State, size_t Drawn) {
  // Four times the items just drawn, but at least 256: 20 items give 256, 100 give 400. As the
  // limit is not below Drawn, entries used by this paint are not the ones removed.
  const size_t Limit = std::max<size_t>(256, Drawn * 4);
  if (State->Cache.size() <= Limit) return;
  std::vector<std::pair<uint64_t, int64_t>> Ages;
  Ages.reserve(State->Cache.size());
  for (const auto& [Id, Entry] : State->Cache) Ages.emplace_back(Entry.LastUsed, Id);
  std::sort(Ages.begin(), Ages.end());
  // Ages is sorted oldest first, so this removes just the excess: with 450 entries and a limit of
  // 400, the first 50 go.
  for (size_t I = 0; I + Limit < Ages.size(); ++I) {
    auto Found = State->Cache.find(Ages[I].second);
    if (Found->second.Source != nullptr) cairo_surface_destroy(Found->second.Source);
    if (Found->second.Ready != nullptr) cairo_surface_destroy(Found->second.Ready);
    State->Cache.erase(Found);
  }
}

// True only when the widget has the focus inside an active window. The window check is needed
// because GTK returns the topmost ancestor even when that is not a window.
bool GridFocused(GtkWidget* Widget) {
  GtkWidget* Top = gtk_widget_get_toplevel(Widget);
  return gtk_widget_has_focus(Widget) && Top != nullptr && GTK_IS_WINDOW(Top) && gtk_window_is_active(GTK_WINDOW(Top));
}

void GridDrawCell(TGridState* State, cairo_t* Cr, GtkStyleContext* Style, const TGridItem& Item, CGRect Cell,
                  bool Selected, bool Focus) {
  // The style context is shared by the whole widget, so the selected state set for this cell has
  // to be undone before the next one.
  gtk_style_context_save(Style);
  gtk_style_context_set_state(Style, Selected ? GTK_STATE_FLAG_SELECTED : GTK_STATE_FLAG_NORMAL);
  if (Selected) gtk_render_background(Style, Cr, Cell.origin.x + 1, Cell.origin.y + 1, Cell.size.width - 2, Cell.size.height - 2);
  const double TitleHeight = GridTitleHeight(State);
  // The part of the cell the image may use, given the height the title takes; the title is placed
  // just below it.
  const CGRect Container = OVImageGridImageContainer(Cell, TitleHeight);
  if (Item.Image != nullptr && Container.size.width > 0 && Container.size.height > 0) {
    const CGSize Size = GridImageSize(Item);
    if (Size.width > 0 && Size.height > 0) {
      cairo_surface_t* Ready = GridReadyImage(State, Cr, Item, Size);
      // Snapped to whole pixels, so that an image is drawn pixel for pixel.
      const CGRect Frame = OVImageGridImageFrame(Container, Size);
      cairo_save(Cr);
      // An image can be larger than its container; without the clip it would cover the title or
      // neighbouring cells.
      cairo_rectangle(Cr, Container.origin.x, Container.origin.y, Container.size.width, Container.size.height);
      cairo_clip(Cr);
      cairo_set_source_surface(Cr, Ready, std::floor(Frame.origin.x), std::floor(Frame.origin.y));
      // A cut item's image shows half over the cell's background.
      if (Item.Cut)
        cairo_paint_with_alpha(Cr, 0.5);
      else
        cairo_paint(Cr);
      cairo_restore(Cr);
    }
  }
  // A cell no wider than its two margins leaves no room for text, and the layout width below would
  // not be positive.
  if (!Item.Title.empty() && Cell.size.width > 2 * OVImageGridCellMargin) {
    PangoLayout* Layout = gtk_widget_create_pango_layout(State->Widget, Item.Title.c_str());
    const double Width = Cell.size.width - 2 * OVImageGridCellMargin;
    // Pango measures widths in units of 1/PANGO_SCALE. The width has to be set for ellipsizing and
    // centring to take effect.
    pango_layout_set_width(Layout, static_cast<int>(Width * PANGO_SCALE));
    pango_layout_set_ellipsize(Layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(Layout, PANGO_ALIGN_CENTER);
    // Keeps a title with line breaks in one paragraph, so it does not grow into several lines
    // below the image.
    pango_layout_set_single_paragraph_mode(Layout, TRUE);
    cairo_save(Cr);
    cairo_rectangle(Cr, Cell.origin.x, Cell.origin.y, Cell.size.width, Cell.size.height);
    cairo_clip(Cr);
    gtk_render_layout(Style, Cr, Cell.origin.x + OVImageGridCellMargin, Container.origin.y + Container.size.height + 2,
                      Layout);
    cairo_restore(Cr);
    g_object_unref(Layout);
  }
  if (Focus) gtk_render_focus(Style, Cr, Cell.origin.x + 1, Cell.origin.y + 1, Cell.size.width - 2, Cell.size.height - 2);
  gtk_style_context_restore(Style);
}

gboolean GridDraw(GtkWidget* Widget, cairo_t* Cr) {
  TGridState* State = GridStateOf(Widget);
  GtkStyleContext* Style = gtk_widget_get_style_context(Widget);
  const int Width = gtk_widget_get_allocated_width(Widget);
  const int Height = gtk_widget_get_allocated_height(Widget);
  // The theme's view background: read at every paint, so a theme change shows.
  gtk_render_background(Style, Cr, 0, 0, Width, Height);
  // Without a handle or items the background alone is the whole drawing, so a detached grid does
  // not call the program.
  if (State == nullptr || State->Control == nullptr || State->Count == 0) return FALSE;
  ++State->PaintSerial;
  GdkRectangle Clip{0, 0, Width, Height};
  if (!gdk_cairo_get_clip_rectangle(Cr, &Clip)) return FALSE;
  const CGPoint Offset = GridOffset(State);
  const int64_t Columns = GridColumns(State);
  // The clip is in widget coordinates and cells are laid out in document coordinates, so the
  // offset is added here and taken off each cell again below.
  const CGRect Visible{{Clip.x + Offset.x, Clip.y + Offset.y}, {double(Clip.width), double(Clip.height)}};
  const OVImageGridSpan Span = OVImageGridVisibleSpan(Visible, Columns, State->Cell, State->Count);
  const bool Focused = GridFocused(Widget);
  size_t Drawn = 0;
  // Held through the loop, as each item asked runs program code that may let go of the handle.
  OVControl* Control = State->Control;
  Control->retain();
  for (int64_t Row = Span.FirstRow; Row <= Span.LastRow && State->Control == Control; ++Row) {
    for (int64_t Column = Span.FirstColumn; Column <= Span.LastColumn; ++Column) {
      // Items run along rows: with 4 columns, row 2 and column 1 is item 9. The last row may be
      // partly filled, and a handler may lower the count during the loop, so the index is checked
      // each time.
      const int64_t Index = Row * Columns + Column;
      if (Index >= State->Count) break;
      // Every draw asks again: nothing of an item is kept but its converted image.
      TGridItem Item;
      if (!GridAskItem(State, Index, Item)) break;
      ++Drawn;
      CGRect Cell = OVImageGridCellRect(Index, Columns, State->Cell);
      Cell.origin.x -= Offset.x;
      Cell.origin.y -= Offset.y;
      const bool Selected = std::binary_search(State->Selection.begin(), State->Selection.end(), Index);
      // The drop target is drawn as a selected item is: a drag passes over
      // items the user did not select.
      GridDrawCell(State, Cr, Style, Item, Cell, Selected || Item.DropTarget, Focused && Index == State->Cursor);
    }
  }
  Control->release();
  // Runs after all cells are drawn, so no surface is destroyed while a cell still uses it.
  GridCacheTrim(State, Drawn);
  return FALSE;
}

// --- size -------------------------------------------------------------------------------------

void GridPreferredWidth(GtkWidget* Widget, gint* Minimum, gint* Natural) {
  TGridState* State = GridStateOf(Widget);
  const int Width = GridClampPixels(State != nullptr ? State->Cell.width : 1);
  *Minimum = Width;
  *Natural = Width;
}

// The full document height for that width, so a container that does not scroll can show every row.
// An empty grid still asks for 1.
void GridPreferredHeightForWidth(GtkWidget* Widget, gint Width, gint* Minimum, gint* Natural) {
  TGridState* State = GridStateOf(Widget);
  double Height = 1;
  if (State != nullptr) {
    const int64_t Rows = OVImageGridRows(State->Count, OVImageGridColumns(Width, State->Cell.width));
    Height = std::max(1.0, double(Rows) * State->Cell.height);
  }
  *Minimum = GridClampPixels(Height);
  *Natural = *Minimum;
}

void GridPreferredHeight(GtkWidget* Widget, gint* Minimum, gint* Natural) {
  // Has no width to go by, so it takes the one GridPreferredWidth asks for, which keeps the two
  // answers consistent.
  TGridState* State = GridStateOf(Widget);
  GridPreferredHeightForWidth(Widget, GridClampPixels(State != nullptr ? State->Cell.width : 1), Minimum, Natural);
}

void GridPreferredWidthForHeight(GtkWidget* Widget, gint, gint* Minimum, gint* Natural) {
  GridPreferredWidth(Widget, Minimum, Natural);
}

GtkSizeRequestMode GridRequestMode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void GridSizeAllocate(GtkWidget* Widget, GtkAllocation* Allocation) {
  // The parent stores the new allocation, which GridConfigure then reads; the other order would
  // set the adjustments from the old size.
  GridParentClass()->size_allocate(Widget, Allocation);
  if (TGridState* State = GridStateOf(Widget)) GridConfigure(State);
}

void GridStyleUpdated(GtkWidget* Widget) {
  GridParentClass()->style_updated(Widget);
  if (TGridState* State = GridStateOf(Widget)) {
    // The title font may have changed; colours are read at every paint.
    State->TitleHeight = -1;
    gtk_widget_queue_resize(Widget);
  }
}

// --- input --------------------------------------------------------------------------------------

int64_t GridIndexAtWidget(TGridState* State, double X, double Y) {
  const CGPoint Offset = GridOffset(State);
  return OVImageGridIndexAt(CGPoint{X + Offset.x, Y + Offset.y}, GridColumns(State), State->Cell, State->Count);
}

gboolean GridButtonPress(GtkWidget* Widget, GdkEventButton* Event) {
  TGridState* State = GridStateOf(Widget);
  if (State == nullptr || Event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // GTK sends double and triple clicks in addition to the plain presses, which were handled
  // already; handling these too would toggle an item once more.
  if (Event->type != GDK_BUTTON_PRESS) return TRUE;
  if (gtk_widget_get_can_focus(Widget)) gtk_widget_grab_focus(Widget);
  const int64_t Index = GridIndexAtWidget(State, Event->x, Event->y);
  const bool Extend = (Event->state & GDK_SHIFT_MASK) != 0;
  const bool Toggle = (Event->state & GDK_CONTROL_MASK) != 0;
  State->Pressed = true;
  State->Dragging = false;
  State->PressIndex = Index;
  State->PressX = Event->x;
  State->PressY = Event->y;
  const bool Selected = std::binary_search(State->Selection.begin(), State->Selection.end(), Index);
  // A plain press on one of several selected items may start dragging them
  // all: the selection becomes that item only when the button comes up.
  State->SelectOnRelease = Index >= 0 && !Extend && !Toggle && Selected && State->Selection.size() > 1;
  if (Index >= 0) State->Cursor = Index;
  if (!State->SelectOnRelease) {
    // Computed from the old anchor, since a Shift range starts there; the anchor moves only
    // afterwards.
    std::vector<int64_t> New = OVImageGridClickSelection(State->Selection, State->Anchor, Index, Extend, Toggle,
                                                         State->Multi, State->AllowEmpty);
    if (Index >= 0 && (!Extend || State->Anchor < 0)) State->Anchor = Index;
    GridSetSelection(State, std::move(New));
  }
  // The cursor may have moved while the selection stayed the same, and the focus ring has to
  // follow it.
  gtk_widget_queue_draw(Widget);
  return TRUE;
}

gboolean GridMotion(GtkWidget* Widget, GdkEventMotion* Event) {
  TGridState* State = GridStateOf(Widget);
  if (State == nullptr || !State->Pressed || State->Dragging || State->PressIndex < 0) return FALSE;
  // The button came up without a release reaching the grid, so the press ends here instead of
  // turning into a drag.
  if ((Event->state & GDK_BUTTON1_MASK) == 0) {
    State->Pressed = false;
    return FALSE;
  }
  if (!gtk_drag_check_threshold(Widget, static_cast<gint>(State->PressX), static_cast<gint>(State->PressY),
                                static_cast<gint>(Event->x), static_cast<gint>(Event->y)))
    return TRUE;
  // Set before any event or drag starts, so motion that arrives meanwhile does not start a second
  // drag. Clearing SelectOnRelease keeps the release from cutting the dragged selection down to
  // one item.
  State->Dragging = true;
  State->SelectOnRelease = false;
  // Exactly the dragged items are selected: the selection when the pressed
  // item is part of it, else the pressed item alone.
  const int64_t Pressed = State->PressIndex;
  if (!std::binary_search(State->Selection.begin(), State->Selection.end(), Pressed))
    GridSetSelection(State, {Pressed});
  else
    GridReportSelection(State);
  // Reporting the selection may have detached the handle, so it is read again. The drag gets the
  // point of the press, not the current pointer position.
  if (State->Control != nullptr)
    OVDragBeginFromGrid(State->Control, reinterpret_cast<GdkEvent*>(Event), State->PressX, State->PressY);
  return TRUE;
}

gboolean GridButtonRelease(GtkWidget* Widget, GdkEventButton* Event) {
  TGridState* State = GridStateOf(Widget);
  if (State == nullptr || Event->button != GDK_BUTTON_PRIMARY || !State->Pressed) return FALSE;
  State->Pressed = false;
  // No drag followed the press, so the selection change put off in GridButtonPress happens now,
  // with the pressed item as the new anchor.
  if (State->SelectOnRelease && !State->Dragging) {
    State->SelectOnRelease = false;
    State->Anchor = State->PressIndex;
    GridSetSelection(State, {State->PressIndex});
  }
  State->Dragging = false;
  return TRUE;
}

gboolean GridKeyPress(GtkWidget* Widget, GdkEventKey* Event) {
  TGridState* State = GridStateOf(Widget);
  if (State == nullptr) return FALSE;
  const bool Extend = (Event->state & GDK_SHIFT_MASK) != 0;
  OVImageGridStep Step;
  switch (Event->keyval) {
    case GDK_KEY_Left: case GDK_KEY_KP_Left: Step = OVImageGridStep::Left; break;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: Step = OVImageGridStep::Right; break;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: Step = OVImageGridStep::Up; break;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: Step = OVImageGridStep::Down; break;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: Step = OVImageGridStep::Home; break;
    case GDK_KEY_End: case GDK_KEY_KP_End: Step = OVImageGridStep::End; break;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: Step = OVImageGridStep::PageUp; break;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: Step = OVImageGridStep::PageDown; break;
    case GDK_KEY_a:
    case GDK_KEY_A:
      // Without Ctrl, or in single selection, the key is left unhandled.
      if ((Event->state & GDK_CONTROL_MASK) == 0 || !State->Multi) return FALSE;
      {
        std::vector<int64_t> All(size_t(State->Count));
        // Filled in ascending order, as Selection requires.
        for (int64_t I = 0; I < State->Count; ++I) All[size_t(I)] = I;
        GridSetSelection(State, std::move(All));
      }
      return TRUE;
    default:
      // Other keys go to the parent class, if it has a handler, so its own key handling still
      // works.
      return GridParentClass()->key_press_event != nullptr ? GridParentClass()->key_press_event(Widget, Event) : FALSE;
  }
  // Moves start at the cursor, else at the first selected item, else at -1, which tells
  // OVImageGridMove that there is no starting item.
  const int64_t From = State->Cursor >= 0 ? State->Cursor : State->Selection.empty() ? -1 : State->Selection.front();
  const double Page = State->VAdjustment != nullptr ? gtk_adjustment_get_page_size(State->VAdjustment) : 0;
  // Counts whole rows only: a page of 350 with 100 high cells moves 3 rows. At least 1, so the
  // page keys still move in a very low view.
  const int64_t PageRows = std::max<int64_t>(1, static_cast<int64_t>(Page / State->Cell.height));
  const int64_t To = OVImageGridMove(From, Step, GridColumns(State), State->Count, PageRows);
  // There is no item to move to; the key still counts as handled.
  if (To < 0) return TRUE;
  State->Cursor = To;
  GridScrollTo(State, To);
  if (Extend && State->Multi) {
    // The first Shift move fixes the anchor where the move began, so the range includes that item.
    if (State->Anchor < 0) State->Anchor = From >= 0 ? From : To;
    GridSetSelection(State, OVImageGridClickSelection(State->Selection, State->Anchor, To, true, false, true, true));
  } else {
    // A move without Shift, or in single selection, starts afresh: the item becomes both the
    // selection and the anchor for a later range.
    State->Anchor = To;
    GridSetSelection(State, {To});
  }
  gtk_widget_queue_draw(Widget);
  return TRUE;
}

gboolean GridFocusChange(GtkWidget* Widget, GdkEventFocus*) {
  gtk_widget_queue_draw(Widget);
  return FALSE;
}

// --- the scrollable interface ----------------------------------------------------------------------

void GridAdjustmentChanged(GtkAdjustment*, gpointer Data) {
  // Cells are placed by the adjustment values during drawing, so scrolling needs a repaint and no
  // new layout.
  gtk_widget_queue_draw(static_cast<TGridState*>(Data)->Widget);
}

void GridSetAdjustment(TGridState* State, bool Vertical, GtkAdjustment* Adjustment) {
  // References to the fields of the chosen direction, so one body serves both and writes straight
  // into the state.
  GtkAdjustment*& Slot = Vertical ? State->VAdjustment : State->HAdjustment;
  gulong& Handler = Vertical ? State->VChanged : State->HChanged;
  if (Adjustment != nullptr && Adjustment == Slot) return;
  if (Slot != nullptr) {
    // The old adjustment may live on elsewhere, so its handler, which carries this state, is
    // disconnected before the reference is dropped.
    g_signal_handler_disconnect(Slot, Handler);
    g_object_unref(Slot);
  }
  // Null asks for a default adjustment: a new one is made and GridConfigure gives it its range.
  if (Adjustment == nullptr) Adjustment = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
  // Takes over the floating reference of a new adjustment, or adds a reference to one already
  // owned; either way the grid holds exactly one to release.
  Slot = GTK_ADJUSTMENT(g_object_ref_sink(Adjustment));
  Handler = g_signal_connect(Slot, "value-changed", G_CALLBACK(GridAdjustmentChanged), State);
  GridConfigure(State);
}

void GridSetProperty(GObject* Object, guint Id, const GValue* Value, GParamSpec* Spec) {
  // Needs no null check: GObject runs ov_image_grid_init, which creates the state, before it sets
  // properties.
  TGridState* State = reinterpret_cast<TGridWidget*>(Object)->State;
  switch (Id) {
    case GridPropHAdjustment:
      GridSetAdjustment(State, false, GTK_ADJUSTMENT(g_value_get_object(Value)));
      break;
    case GridPropVAdjustment:
      GridSetAdjustment(State, true, GTK_ADJUSTMENT(g_value_get_object(Value)));
      break;
    case GridPropHPolicy:
      State->HPolicy = static_cast<GtkScrollablePolicy>(g_value_get_enum(Value));
      gtk_widget_queue_resize(GTK_WIDGET(Object));
      break;
    case GridPropVPolicy:
      State->VPolicy = static_cast<GtkScrollablePolicy>(g_value_get_enum(Value));
      gtk_widget_queue_resize(GTK_WIDGET(Object));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

void GridGetProperty(GObject* Object, guint Id, GValue* Value, GParamSpec* Spec) {
  TGridState* State = reinterpret_cast<TGridWidget*>(Object)->State;
  switch (Id) {
    case GridPropHAdjustment:
      g_value_set_object(Value, State->HAdjustment);
      break;
    case GridPropVAdjustment:
      g_value_set_object(Value, State->VAdjustment);
      break;
    case GridPropHPolicy:
      g_value_set_enum(Value, State->HPolicy);
      break;
    case GridPropVPolicy:
      g_value_set_enum(Value, State->VPolicy);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
  }
}

// --- the type ---------------------------------------------------------------------------------------

void ov_image_grid_init(OVImageGrid* Self) {
  Self->State = new TGridState;
  Self->State->Widget = GTK_WIDGET(Self);
  GtkWidget* Widget = GTK_WIDGET(Self);
  gtk_widget_set_can_focus(Widget, TRUE);
  // A drawing area does not receive these events unless it asks. Motion is requested only while
  // the first button is down, which is all GridMotion uses.
  gtk_widget_add_events(Widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                    GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
  // The control background: a view's, as lists have it.
  gtk_style_context_add_class(gtk_widget_get_style_context(Widget), GTK_STYLE_CLASS_VIEW);
}

void GridDispose(GObject* Object) {
  // GObject may run dispose more than once, so everything released here is also set to null, zero
  // or empty. The state itself stays until GridFinalize, because handlers can still be called in
  // between.
  TGridState* State = reinterpret_cast<TGridWidget*>(Object)->State;
  if (State != nullptr) {
    if (State->CountIdle != 0) {
      g_source_remove(State->CountIdle);
      State->CountIdle = 0;
    }
    for (bool Vertical : {false, true}) {
      GtkAdjustment*& Slot = Vertical ? State->VAdjustment : State->HAdjustment;
      if (Slot != nullptr) {
        g_signal_handler_disconnect(Slot, Vertical ? State->VChanged : State->HChanged);
        g_object_unref(Slot);
        Slot = nullptr;
      }
    }
    GridCacheClear(State);
  }
  G_OBJECT_CLASS(ov_image_grid_parent_class)->dispose(Object);
}

void GridFinalize(GObject* Object) {
  auto* Self = reinterpret_cast<TGridWidget*>(Object);
  // The references held in the state were dropped in GridDispose; here only its memory and plain
  // containers go.
  delete Self->State;
  Self->State = nullptr;
  G_OBJECT_CLASS(ov_image_grid_parent_class)->finalize(Object);
}

// Connects the functions above to GTK's class tables; the parent's versions stay reachable through
// GridParentClass. The four property names are those GtkScrollable declares, which is how a scroll
// view finds the adjustments.
void ov_image_grid_class_init(OVImageGridClass* Class) {
  auto* Objects = G_OBJECT_CLASS(Class);
  Objects->set_property = GridSetProperty;
  Objects->get_property = GridGetProperty;
  Objects->dispose = GridDispose;
  Objects->finalize = GridFinalize;
  auto* Widgets = GTK_WIDGET_CLASS(Class);
  Widgets->draw = GridDraw;
  Widgets->get_preferred_width = GridPreferredWidth;
  Widgets->get_preferred_height = GridPreferredHeight;
  Widgets->get_preferred_height_for_width = GridPreferredHeightForWidth;
  Widgets->get_preferred_width_for_height = GridPreferredWidthForHeight;
  Widgets->get_request_mode = GridRequestMode;
  Widgets->size_allocate = GridSizeAllocate;
  Widgets->style_updated = GridStyleUpdated;
  Widgets->button_press_event = GridButtonPress;
  Widgets->button_release_event = GridButtonRelease;
  Widgets->motion_notify_event = GridMotion;
  Widgets->key_press_event = GridKeyPress;
  Widgets->focus_in_event = GridFocusChange;
  Widgets->focus_out_event = GridFocusChange;
  g_object_class_override_property(Objects, GridPropHAdjustment, "hadjustment");
  g_object_class_override_property(Objects, GridPropVAdjustment, "vadjustment");
  g_object_class_override_property(Objects, GridPropHPolicy, "hscroll-policy");
  g_object_class_override_property(Objects, GridPropVPolicy, "vscroll-policy");
}

}  // namespace

GType OVImageGridGetType() { return ov_image_grid_get_type(); }

GtkWidget* OVImageGridNew() {
  // Widgets cannot be made without a display, so the result can be null and the caller has to
  // check it.
  if (gdk_display_get_default() == nullptr) return nullptr;
  GtkWidget* Grid = GTK_WIDGET(g_object_new(OVImageGridGetType(), nullptr));
  TGridState* State = GridStateOf(Grid);
  // A grid outside a scroll view still has adjustments to read.
  if (State->HAdjustment == nullptr) GridSetAdjustment(State, false, nullptr);
  if (State->VAdjustment == nullptr) GridSetAdjustment(State, true, nullptr);
  return Grid;
}

bool OVImageGridIsGrid(GtkWidget* View) {
  return View != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(View, OVImageGridGetType());
}

// Does nothing for other widgets or while a handle is attached. Control must not be null.
void OVImageGridAttach(OVControl* Control) {
  TGridState* State = GridStateOf(Control->view());
  if (State == nullptr || State->Control != nullptr) return;
  State->Control = Control;
  // What is selected already counts as known, so the new handle gets no events for it.
  State->Reported = State->Selection;
  // The program sets its handler after wrapping: the count is asked before
  // the first paint, not now.
  if (State->CountIdle == 0) State->CountIdle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, GridReloadLater, State, nullptr);
}

// Only the attached handle can detach itself. The count and selection stay in the state; the
// repaint shows the background alone, since GridDraw stops without a handle.
void OVImageGridDetach(OVControl* Control) {
  TGridState* State = GridStateOf(Control->view());
  if (State == nullptr || State->Control != Control) return;
  State->Control = nullptr;
  State->Pressed = false;
  // Otherwise the pending reload could run for a handle attached later, in addition to the one
  // that handle schedules.
  if (State->CountIdle != 0) {
    g_source_remove(State->CountIdle);
    State->CountIdle = 0;
  }
  gtk_widget_queue_draw(State->Widget);
}

// Returns true when the property was answered, false for unknown ids or a handle that is not
// attached to a grid.
bool OVImageGridGetProp(OVControl* Control, int32_t Id, int32_t Index, const PropWriter& Writer) {
  TGridState* State = GridOfHandle(Control);
  if (State == nullptr) return false;
  switch (Id) {
    case prTableSelectedIndex:
      // The lowest selected item stands for the whole selection, -1 for none.
      Writer.writeInteger(State->Selection.empty() ? -1 : State->Selection.front());
      return true;
    case prTableMultiSelect:
      Writer.writeBoolean(State->Multi);
      return true;
    case prTableSelectedCount:
      Writer.writeInteger(static_cast<int64_t>(State->Selection.size()));
      return true;
    case prTableAllowEmpty:
      Writer.writeBoolean(State->AllowEmpty);
      return true;
    case prTableRowSelected:
      Writer.writeBoolean(std::binary_search(State->Selection.begin(), State->Selection.end(), int64_t(Index)));
      return true;
    case prTableItemSize:
    case prTableSpacing:  // other views than tables answer their cell size
      Writer.writePoint(CGPoint{State->Cell.width, State->Cell.height});
      return true;
    default:
      return false;
  }
}

// True means the property belongs to the grid, even when the value could not be read or the index
// is out of range; such a call changes nothing, except that an invalid selected index clears the
// selection.
bool OVImageGridSetProp(OVControl* Control, int32_t Id, int32_t Index, const PropReader& Reader) {
  TGridState* State = GridOfHandle(Control);
  if (State == nullptr) return false;
  switch (Id) {
    case prTableSelectedIndex: {
      int64_t Item = -1;
      if (!Reader.readInteger(Item)) return true;
      // Truncated to 32 bits like every integer (32) property.
      Item = static_cast<int32_t>(Item);
      if (Item >= 0 && Item < State->Count) {
        State->Cursor = State->Anchor = Item;
        GridSetSelection(State, {Item});
      } else {
        // Clears the selection without looking at AllowEmpty; cursor and anchor stay where they
        // were.
        GridSetSelection(State, {});
      }
      return true;
    }
    case prTableRowSelected: {
      bool Selected = false;
      if (!Reader.readBoolean(Selected) || Index < 0 || Index >= State->Count) return true;
      std::vector<int64_t> New = State->Selection;
      // Gives both the membership test and the place for an insertion that keeps the order: adding
      // 3 to {2, 5} inserts before 5 and gives {2, 3, 5}. In single selection the new item
      // replaces the old one instead.
      const auto At = std::lower_bound(New.begin(), New.end(), int64_t(Index));
      const bool Had = At != New.end() && *At == Index;
      if (Selected && !Had) {
        if (State->Multi)
          New.insert(At, Index);
        else
          New = {Index};
      } else if (!Selected && Had) {
        New.erase(At);
      }
      GridSetSelection(State, std::move(New));
      return true;
    }
    case prTableMultiSelect: {
      bool Value = false;
      if (!Reader.readBoolean(Value)) return true;
      State->Multi = Value;
      // Single selection keeps the first item of several.
      if (!Value && State->Selection.size() > 1) GridSetSelection(State, {State->Selection.front()});
      return true;
    }
    case prTableAllowEmpty: {
      bool Value = false;
      // Only later clicks look at this; an empty selection is not filled when the value becomes
      // false.
      if (Reader.readBoolean(Value)) State->AllowEmpty = Value;
      return true;
    }
    case prTableItemSize: {
      CGPoint Size{};
      if (!Reader.readPoint(Size)) return true;
      // Whole sizes from 1 to 4096 keep divisions by the cell size valid: 0.2 becomes 1 and 99.6
      // becomes 100. A value that is not finite gives the default.
      const auto Clamp = [](double V) { return std::isfinite(V) ? std::clamp(std::round(V), 1.0, 4096.0) : OVImageGridDefaultCell; };
      const CGSize Cell{Clamp(Size.x), Clamp(Size.y)};
      if (Cell.width != State->Cell.width || Cell.height != State->Cell.height) {
        State->Cell = Cell;
        // The column count and document height depend on the cell, so both the size request and
        // the adjustments have to follow.
        gtk_widget_queue_resize(State->Widget);
        GridConfigure(State);
        gtk_widget_queue_draw(State->Widget);
      }
      return true;
    }
    default:
      return false;
  }
}

// Reloads at once rather than from the idle queue, so the count event and any selection events are
// raised before this returns.
void OVImageGridUpdate(OVControl* Control) {
  if (TGridState* State = GridOfHandle(Control)) GridReload(State);
}

// Expects document coordinates, with the scroll offset already included. Returns -1 when the
// handle has no grid.
int64_t OVImageGridItemAtPos(OVControl* Control, double X, double Y) {
  TGridState* State = GridOfHandle(Control);
  if (State == nullptr) return -1;
  return OVImageGridIndexAt(CGPoint{X, Y}, GridColumns(State), State->Cell, State->Count);
}

CGPoint OVImageGridScrollOffset(GtkWidget* Grid) {
  TGridState* State = GridStateOf(Grid);
  return State != nullptr ? GridOffset(State) : CGPoint{0, 0};
}

// Returns a copy, so the caller can keep it while events change the selection.
std::vector<int64_t> OVImageGridSelection(GtkWidget* Grid) {
  TGridState* State = GridStateOf(Grid);
  return State != nullptr ? State->Selection : std::vector<int64_t>{};
}

// Grows when GridReadyImage has to convert, not when it finds a ready image; painting unchanged
// items again leaves it as it was while their entries stay cached.
uint64_t OVImageGridConversionCount(GtkWidget* Grid) {
  TGridState* State = GridStateOf(Grid);
  return State != nullptr ? State->Conversions : 0;
}

double OVImageGridTitleHeight(GtkWidget* Grid) {
  TGridState* State = GridStateOf(Grid);
  return State != nullptr ? GridTitleHeight(State) : 0;
}
