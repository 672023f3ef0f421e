/*
 * Runs an image browser, a grid of pictures with titles, in a real window and checks its layout,
 * painting, selection and events. A recording handler supplies the item count, images, titles and
 * unique ids, and notes the asks and the selection events. Tests set these answers, act through
 * properties, updates or synthetic mouse and key events, and then compare the records, the
 * selection or single pixels. Expected positions come from the grid's own layout functions, so
 * they follow the current width, cell size and scroll offset. As asks and events pile up, a test
 * clears them before the step it measures.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

// Image browsers in a window, made the way the program makes them
// (OVControlCreateTable with flag 1, wrapped through the scroll content):
// items asked while visible cells are drawn, images centred and clipped,
// selection by mouse and keys with the table events, properties, update.

namespace {

// A solid image of W x H pixels (a cairo image surface, as the program hands
// bitmaps to the framework).
cairo_surface_t* BrowserSolid(int W, int H, double R, double G, double B) {
  // The caller receives the only reference and has to destroy it or pass it on to SetImage.
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* Cr = cairo_create(Surface);
  cairo_set_source_rgb(Cr, R, G, B);
  cairo_paint(Cr);
  // Ends the drawing; the surface lives on by its own reference.
  cairo_destroy(Cr);
  return Surface;
}

// The program side: a count, an optional image and title per item, records
// of the asks and of the selection events.
struct TBrowserProgram {
  int64_t Count = 0;
  int64_t Asks = 0;
  // Keeps repeats, so comparing its size with that of a plain set of the same items tells whether
  // one was asked twice.
  std::multiset<int64_t> Asked;
  std::map<int64_t, cairo_surface_t*> Images;  // by item (referenced here)
  std::map<int64_t, int64_t> UIDs;             // by item; else the item's index
  bool Titles = true;
  std::vector<std::pair<int64_t, int64_t>> Selection;  // (row, selected) of 1404; (-1, -1) for 1402
  // -2 means no event came. The handler reads into a start value of -3, so an unanswered property
  // can be told from that, and from -1 for no selection.
  int64_t SelectedIndexDuringEvent = -2;

  // Gives back the references taken over in SetImage.
  ~TBrowserProgram() {
    for (auto& [Item, Image] : Images) cairo_surface_destroy(Image);
  }
  // Takes over the caller's reference and gives up the one to the item's former image, so the
  // caller must not destroy what it passed.
  void SetImage(int64_t Item, cairo_surface_t* Image) {
    if (auto Old = Images.find(Item); Old != Images.end()) cairo_surface_destroy(Old->second);
    Images[Item] = Image;
  }

  // Data is the fixture's fProgram. Answers go into the record behind Info, and the return value
  // is 0 in each case.
  static int64_t Handle(OVHandle Handle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TBrowserProgram*>(Data);
    switch (Id) {
      case evTableCount:
        *static_cast<int64_t*>(Info) = Self->Count;
        return 0;
      case evTableGetValue: {
        auto* Item = static_cast<OVTableData*>(Info);
        // The browser must clear the record before each ask; otherwise an item without image or
        // title could show its neighbour's.
        EXPECT_EQ(Item->value, nullptr);
        EXPECT_EQ(Item->image, nullptr);
        EXPECT_EQ(Item->uid, 0);
        ++Self->Asks;
        Self->Asked.insert(Item->row);
        if (Self->Titles) {
          char Text[32];
          std::snprintf(Text, sizeof Text, "item %ld", long(Item->row));
          Item->value = CFStringCreateWithBytes(Text, std::string(Text).size(), kCFStringEncodingUTF8);
        }
        if (auto Found = Self->Images.find(Item->row); Found != Self->Images.end()) {
          // The program keeps its reference: the item retains the image itself.
          Item->image = Found->second;
          // Given in the image's pixels, so a 20 x 10 picture is expected to cover exactly that
          // many pixels.
          Item->imageSize = CGSize{double(cairo_image_surface_get_width(Found->second)),
                                   double(cairo_image_surface_get_height(Found->second))};
        }
        auto UID = Self->UIDs.find(Item->row);
        // Without an entry in UIDs the id is the row plus one: item 0 answers 1, and no item gets
        // the 0 that an unanswered record holds.
        Item->uid = UID != Self->UIDs.end() ? UID->second : Item->row + 1;
        return 0;
      }
      case evTableRowChanged: {
        auto* Change = static_cast<OVTableRowChange*>(Info);
        Self->Selection.emplace_back(Change->row, Change->selected);
        return 0;
      }
      case evTableSelectionChanged: {
        Self->Selection.emplace_back(-1, -1);
        int64_t First = -3;
        // Asked from inside the event, to show that the new selection is already in place when the
        // program hears of it.
        OVObjectGetProp(Handle, prTableSelectedIndex, 0, &First, sizeof First);
        Self->SelectedIndexDuringEvent = First;
        return 0;
      }
      default:
        return 0;
    }
  }
};

using TBrowserEvents = std::vector<std::pair<int64_t, int64_t>>;

// Builds a hidden window with an image browser wired to fProgram, and offers helpers for
// properties, painting, cell positions and input. Expected places are computed when they are
// needed and not kept, because scrolling, resizing and a new cell size move the cells.
class OVImageBrowserGuiTest : public testing::Test {
protected:
  // The window stays hidden, so a test can set the count and images before Show. The flag 1 at
  // creation makes the scroll view's content an image browser instead of a table, which the kind
  // check confirms.
  void SetUp() override {
    fWindow = OVWindowCreate(15, CGRect{{60, 60}, {420, 320}});
    ASSERT_NE(fWindow, nullptr);
    fRoot = OVControlCreateFromWindowRoot(fWindow);
    fScroll = OVControlCreateTable(1, CGRect{{10, 10}, {400, 300}});
    ASSERT_NE(fScroll, nullptr);
    OVControlSetParent(fScroll, fRoot, nullptr);
    fBrowser = OVControlCreateFromScrollContent(fScroll);
    ASSERT_NE(fBrowser, nullptr);
    ASSERT_EQ(OVControl::cast(fBrowser)->kind(), OVControlKind::ImageBrowser);
    OVObjectSetEventHandler(fBrowser, &TBrowserProgram::Handle, &fProgram);
  }

  // Detaches the handler first, so nothing reaches the records while the handles are disposed from
  // the browser outwards to the window.
  void TearDown() override {
    OVObjectSetEventHandler(fBrowser, nullptr, nullptr);
    OVObjectDispose(fBrowser);
    OVObjectDispose(fScroll);
    OVObjectDispose(fRoot);
    OVObjectDispose(fWindow);
    PumpUntilIdle();
  }

  GtkWidget* Grid() const { return OVControl::cast(fBrowser)->view(); }

  void Show() {
    const int32_t Visible = 1;
    OVObjectSetProp(fWindow, prWindowVisible, 0, &Visible, sizeof Visible);
    WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(fWindow)));
  }

  // Key events need an active window and a focused grid, and GTK grants both with a delay, hence
  // the two waits. A failed ASSERT here leaves only this helper, not the calling test.
  void Focus() {
    GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(fWindow));
    PresentWindow(GTK_WINDOW(Window));
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Window)) != FALSE; }));
    gtk_widget_grab_focus(Grid());
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_has_focus(Grid()) != FALSE; }));
    PumpUntilIdle();
  }

  int64_t Integer(int32_t Id, int32_t Index = 0) {
    // An unlikely value, so that a property left unwritten fails the comparison.
    int64_t V = -12345;
    OVObjectGetProp(fBrowser, Id, Index, &V, sizeof V);
    return V;
  }
  int32_t Boolean(int32_t Id, int32_t Index = 0) {
    int32_t V = -1;
    OVObjectGetProp(fBrowser, Id, Index, &V, sizeof V);
    return V;
  }
  void SetInteger(int32_t Id, int64_t V, int32_t Index = 0) { OVObjectSetProp(fBrowser, Id, Index, &V, sizeof V); }
  void SetBoolean(int32_t Id, bool B, int32_t Index = 0) {
    const int32_t V = B ? 1 : 0;
    OVObjectSetProp(fBrowser, Id, Index, &V, sizeof V);
  }
  void SetCellSize(double W, double H) {
    // The property takes a point: x carries the width and y the height.
    const CGPoint Size{W, H};
    OVObjectSetProp(fBrowser, prTableItemSize, 0, &Size, sizeof Size);
    // Lets the new layout settle before a test computes columns or positions from it.
    PumpUntilIdle();
  }
  std::vector<int64_t> Selected() { return OVImageGridSelection(Grid()); }

  // Does Change, then waits until the grid painted.
  template <class F>
  void PaintAfter(F Change) {
    ::PaintAfter(Grid(), Change);
  }
  void Repaint() {
    PaintAfter([&] { gtk_widget_queue_draw(Grid()); });
  }

  // The grid as gtk_widget_draw paints it (0xRRGGBB pixels).
  std::vector<uint32_t> Shot(int& W, int& H) {
    Repaint();  // laid out: nothing waits for an allocation
    const TWidgetShot Shot(Grid());
    Shot.SaveIfAsked("KX_BROWSER_SHOT");
    W = Shot.W;
    H = Shot.H;
    return Shot.Pixels();
  }

  // Worked out anew at each call, as the scroll bar's coming and going changes the width and
  // SetCellSize the cells.
  int64_t Columns() { return OVImageGridColumns(gtk_widget_get_allocated_width(Grid()), CellSize().width); }
  CGSize CellSize() {
    CGPoint Size{};
    OVObjectGetProp(fBrowser, prTableItemSize, 0, &Size, sizeof Size);
    return CGSize{Size.x, Size.y};
  }

  // Cell Item's rectangle in the grid's widget coordinates.
  CGRect CellInWidget(int64_t Item) {
    CGRect Cell = OVImageGridCellRect(Item, Columns(), CellSize());
    // Cells are laid out in the document, so the scroll offset comes off: a cell at y 300 in a
    // grid scrolled by 250 is 50 below the widget's top.
    const CGPoint Offset = OVImageGridScrollOffset(Grid());
    Cell.origin.x -= Offset.x;
    Cell.origin.y -= Offset.y;
    return Cell;
  }

  // Presses and releases in the middle of the item's cell and returns when the events are handled.
  // The cell has to be in view for the point to lie on the grid.
  void Click(int64_t Item, guint State, GdkEventType Type = GDK_BUTTON_PRESS) {
    const CGRect Cell = CellInWidget(Item);
    const double X = Cell.origin.x + Cell.size.width / 2, Y = Cell.origin.y + Cell.size.height / 2;
    GdkWindow* Window = gtk_widget_get_window(Grid());
    PutButtonEvent(Window, Type, 1, X, Y, State);
    // On release the button still counts as held in GDK's state, in addition to the modifier keys.
    PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X, Y, State | GDK_BUTTON1_MASK);
    PumpUntilIdle();
  }

  void Key(guint Keyval, guint State = 0) { TypeKey(gtk_widget_get_window(Grid()), Keyval, State); }

  OVHandle fWindow = nullptr;
  OVHandle fRoot = nullptr;
  OVHandle fScroll = nullptr;
  OVHandle fBrowser = nullptr;
  TBrowserProgram fProgram;
};

TEST_F(OVImageBrowserGuiTest, IsTheScrollViewsDocumentAndScrollsItsItems) {
  fProgram.Count = 40;
  Show();
  GtkWidget* Scrolled = OVControl::cast(fScroll)->view();
  ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(Scrolled));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(Scrolled)), Grid());
  EXPECT_EQ(OVControl::cast(fScroll)->documentView(), Grid());
  // 40 cells of 100 x 100 do not fit: the vertical adjustment spans them all.
  GtkAdjustment* V = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(Grid()));
  ASSERT_NE(V, nullptr);
  // With three columns, 40 items take 14 rows, and the range would be 1400.
  EXPECT_EQ(gtk_adjustment_get_upper(V), double(OVImageGridRows(40, Columns())) * 100);
  EXPECT_EQ(gtk_adjustment_get_page_size(V), double(gtk_widget_get_allocated_height(Grid())));
  // A scrolled window hides a bar it does not need by clearing its child-visible flag, so that
  // flag tells whether the bar is in use.
  EXPECT_TRUE(gtk_widget_get_child_visible(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(Scrolled))));
  // Nothing to scroll sideways: the grid keeps the whole height.
  GtkAdjustment* Across = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(Grid()));
  EXPECT_EQ(gtk_adjustment_get_upper(Across), gtk_adjustment_get_page_size(Across));
  // Leaves 4 pixels for a frame; a horizontal scroll bar would take more than that.
  EXPECT_GE(gtk_widget_get_allocated_height(Grid()), gtk_widget_get_allocated_height(Scrolled) - 4);
  PaintAfter([&] { gtk_adjustment_set_value(V, 250); });
  const CGPoint Offset = OVImageGridScrollOffset(Grid());
  EXPECT_EQ(Offset.x, 0);
  EXPECT_EQ(Offset.y, 250);
  // Item positions are the document's, whatever is scrolled into view.
  EXPECT_EQ(OVControlTableItemAtPos(fBrowser, 150, 250), Columns() * 2 + 1);
  // The point (150, 250) above lies in column 1 of row 2, hence two full rows plus one. The next
  // two points lie far below the last row and one pixel right of the last column, and neither hits
  // an item.
  EXPECT_EQ(OVControlTableItemAtPos(fBrowser, 50, 100000), -1);
  EXPECT_EQ(OVControlTableItemAtPos(fBrowser, double(Columns()) * 100 + 1, 10), -1);
  // A few items fit without a scroll bar.
  const int NarrowWidth = gtk_widget_get_allocated_width(Grid());
  fProgram.Count = 2;
  // The update runs inside the wait, so the sizes read next are those of the new layout.
  PaintAfter([&] { OVControlTableUpdate(fBrowser, 0, 0); });
  EXPECT_FALSE(gtk_widget_get_child_visible(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(Scrolled))));
  // The grid takes over the width that the scroll bar gave up.
  EXPECT_GT(gtk_widget_get_allocated_width(Grid()), NarrowWidth);
}

TEST_F(OVImageBrowserGuiTest, OnlyVisibleItemsAreAskedEachOncePerPaintAlsoAfterScrolling) {
  fProgram.Count = 100000;
  Show();
  const int64_t PerRow = Columns();
  // Whole rows in the height, plus one cut off at the top and one at the bottom: a height of 300
  // gives 5.
  const int64_t RowsShown = gtk_widget_get_allocated_height(Grid()) / 100 + 2;
  fProgram.Asks = 0;
  // Show has painted already; what it asked must not count for the paint measured next.
  fProgram.Asked.clear();
  Repaint();
  ASSERT_GT(fProgram.Asks, 0);
  EXPECT_LE(fProgram.Asks, PerRow * RowsShown);
  EXPECT_EQ(*fProgram.Asked.begin(), 0);
  EXPECT_LT(*fProgram.Asked.rbegin(), PerRow * RowsShown);
  // Turning the multiset into a set drops repeats, so equal sizes mean that each item was asked
  // once.
  EXPECT_EQ(std::set<int64_t>(fProgram.Asked.begin(), fProgram.Asked.end()).size(), fProgram.Asked.size());
  // Every repaint asks again.
  const int64_t FirstPaint = fProgram.Asks;
  Repaint();
  // Answers are not kept between paints: the same view asks the same number of items once more.
  EXPECT_EQ(fProgram.Asks, 2 * FirstPaint);

  GtkAdjustment* V = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(Grid()));
  fProgram.Asks = 0;
  fProgram.Asked.clear();
  PaintAfter([&] { gtk_adjustment_set_value(V, (gtk_adjustment_get_upper(V) - gtk_adjustment_get_page_size(V)) / 2); });
  ASSERT_FALSE(fProgram.Asked.empty());
  EXPECT_LE(fProgram.Asks, PerRow * RowsShown);
  // All rows have the same height of 100, so the middle of the range can be bounded closely around
  // item 50000.
  EXPECT_GT(*fProgram.Asked.begin(), 49000);
  EXPECT_LT(*fProgram.Asked.rbegin(), 51000);
}

TEST_F(OVImageBrowserGuiTest, SmallImageIsCentredAndLargeOneClippedToItsContainer) {
  fProgram.Count = 3;
  // Without titles the pictures supply the only coloured pixels the test has to tell apart.
  fProgram.Titles = false;
  fProgram.SetImage(0, BrowserSolid(20, 10, 1, 0, 0));
  // 300 x 300, left half green, right half blue: the middle shows when centred.
  cairo_surface_t* Large = BrowserSolid(300, 300, 0, 1, 0);
  cairo_t* Cr = cairo_create(Large);
  cairo_set_source_rgb(Cr, 0, 0, 1);
  cairo_rectangle(Cr, 150, 0, 150, 300);
  cairo_fill(Cr);
  cairo_destroy(Cr);
  // The reference goes to fProgram, which destroys the surface at the end.
  fProgram.SetImage(1, Large);
  // Item 2 has no image.
  Show();
  // All three items must share the first row, so that the shot shows them whole.
  ASSERT_GE(Columns(), 3);
  int W = 0, H = 0;
  const std::vector<uint32_t> Pixels = Shot(W, H);
  // The line for the title is kept free even when an item has none, so it still counts in the
  // container's geometry.
  const double Title = OVImageGridTitleHeight(Grid());
  ASSERT_GT(Title, 0);
  const auto At = [&](int X, int Y) { return Pixels[size_t(Y) * W + X]; };
  // Three items leave the lower right corner empty, which makes it a sample of the plain
  // background.
  const uint32_t Background = At(W - 2, H - 2);

  // The small one: exactly 20 x 10 red pixels, centred in the container.
  const CGRect Container0 = OVImageGridImageContainer(CellInWidget(0), Title);
  const CGRect Frame0 = OVImageGridImageFrame(Container0, CGSize{20, 10});
  // The bounds start inside out, so the first red pixel sets all four. If none is found they stay
  // that way and the size checks fail.
  int MinX = W, MinY = H, MaxX = -1, MaxY = -1, Red = 0;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if (At(X, Y) == 0xFF0000u) {
        ++Red;
        MinX = std::min(MinX, X), MaxX = std::max(MaxX, X), MinY = std::min(MinY, Y), MaxY = std::max(MaxY, Y);
      }
  // 20 x 10 pixels of pure red: a scaled or blurred image would give another number.
  EXPECT_EQ(Red, 200);
  EXPECT_EQ(MinX, int(std::floor(Frame0.origin.x)));
  EXPECT_EQ(MinY, int(std::floor(Frame0.origin.y)));
  EXPECT_EQ(MaxX - MinX + 1, 20);
  EXPECT_EQ(MaxY - MinY + 1, 10);
  // Adding 1 turns the last pixel into the right edge: pixels 40 to 59 have their middle at (40 +
  // 59 + 1) / 2 = 50. Half a pixel is allowed for rounding to whole pixels.
  EXPECT_NEAR((MinX + MaxX + 1) / 2.0, Container0.origin.x + Container0.size.width / 2, 0.5);
  EXPECT_NEAR((MinY + MaxY + 1) / 2.0, Container0.origin.y + Container0.size.height / 2, 0.5);

  // The large one fills its container and nothing else; its middle is shown.
  const CGRect Cell1 = CellInWidget(1);
  const CGRect C = OVImageGridImageContainer(Cell1, Title);
  // The container's right and bottom edges are exclusive, so 1 comes off to get the last pixel
  // inside.
  const int L = int(C.origin.x), T = int(C.origin.y), R = int(C.origin.x + C.size.width) - 1,
            B = int(C.origin.y + C.size.height) - 1;
  // The image turns from green to blue at its own middle. If it is centred, that change falls on
  // the container's middle, with green just left of it and blue from it on.
  const int MidX = int(C.origin.x + C.size.width / 2);
  EXPECT_EQ(At(L, T), 0x00FF00u);
  EXPECT_EQ(At(MidX - 1, B), 0x00FF00u);
  EXPECT_EQ(At(MidX, T), 0x0000FFu);
  EXPECT_EQ(At(R, B), 0x0000FFu);
  // One pixel outside each edge has to be plain background, or the clipping let the larger image
  // spill over.
  EXPECT_EQ(At(L - 1, T), Background);
  EXPECT_EQ(At(R + 1, T), Background);
  EXPECT_EQ(At(L, T - 1), Background);
  EXPECT_EQ(At(MidX, B + 1), Background);  // the (empty) title line stays clear
  // The item without image shows nothing.
  const CGRect Cell2 = CellInWidget(2);
  for (int Y = int(Cell2.origin.y); Y < int(Cell2.origin.y + Cell2.size.height); ++Y)
    for (int X = int(Cell2.origin.x); X < int(Cell2.origin.x + Cell2.size.width); ++X)
      ASSERT_EQ(At(X, Y), Background) << X << ", " << Y;
}

TEST_F(OVImageBrowserGuiTest, CacheByUniqueIdSkipsConvertingButNeverTheEventAndAReloadShowsTheNewImage) {
  fProgram.Count = 1;
  fProgram.Titles = false;
  // A fixed id, so that the second image later arrives under the id of the first.
  fProgram.UIDs[0] = 77;
  fProgram.SetImage(0, BrowserSolid(30, 30, 1, 0, 0));
  Show();
  Repaint();
  // Taken after the first paints, which had to convert the image; from here on the number must
  // stand still.
  const uint64_t Converted = OVImageGridConversionCount(Grid());
  EXPECT_GE(Converted, 1u);
  const int64_t Asks = fProgram.Asks;
  Repaint();
  Repaint();
  // One item and two paints make two more asks, even though the picture itself comes from the
  // cache.
  EXPECT_EQ(fProgram.Asks, Asks + 2);
  EXPECT_EQ(OVImageGridConversionCount(Grid()), Converted);

  // The same unique id for another image after a reload: the new one shows.
  fProgram.SetImage(0, BrowserSolid(30, 30, 0, 0, 1));
  OVControlTableUpdate(fBrowser, 0, 0);
  int W = 0, H = 0;
  std::vector<uint32_t> Pixels = Shot(W, H);
  const CGRect Frame = OVImageGridImageFrame(OVImageGridImageContainer(CellInWidget(0), OVImageGridTitleHeight(Grid())),
                                             CGSize{30, 30});
  // 15 is half of the image's 30 pixels, so this is the pixel in its middle.
  const size_t Middle = size_t(Frame.origin.y + 15) * W + size_t(Frame.origin.x + 15);
  EXPECT_EQ(Pixels[Middle], 0x0000FFu);
  // Searches the whole shot, as a leftover of the old image could lie outside the probed pixel.
  EXPECT_EQ(std::count(Pixels.begin(), Pixels.end(), 0xFF0000u), 0);
}

TEST_F(OVImageBrowserGuiTest, ClicksAndArrowKeysSelectWithTheTableEvents) {
  fProgram.Count = 20;
  Show();
  Focus();
  const int64_t PerRow = Columns();
  ASSERT_GE(PerRow, 2);
  Click(1, 0);
  EXPECT_EQ(Selected(), std::vector<int64_t>{1});
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{1, 1}, {-1, -1}}));
  EXPECT_EQ(fProgram.SelectedIndexDuringEvent, 1);
  fProgram.Selection.clear();
  // The plain click on 1 set the anchor, so the range runs from 1 to 3. Item 1 was selected
  // before, and only 2 and 3 are reported.
  Click(3, GDK_SHIFT_MASK);
  EXPECT_EQ(Selected(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{2, 1}, {3, 1}, {-1, -1}}));
  fProgram.Selection.clear();
  // Ctrl toggles one item and leaves the others as they are.
  Click(2, GDK_CONTROL_MASK);
  EXPECT_EQ(Selected(), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{2, 0}, {-1, -1}}));
  // A plain click on one of several selected items selects it alone.
  fProgram.Selection.clear();
  Click(3, 0);
  EXPECT_EQ(Selected(), std::vector<int64_t>{3});
  // Item 3 was selected before and after the click, so only the loss of 1 is an event.
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{1, 0}, {-1, -1}}));

  // Keys move the selection; Shift extends it from the anchor.
  fProgram.Selection.clear();
  Key(GDK_KEY_Right);
  EXPECT_EQ(Selected(), std::vector<int64_t>{4});
  Key(GDK_KEY_Down);
  // One row down is the same column one row further, PerRow items on.
  EXPECT_EQ(Selected(), std::vector<int64_t>{4 + PerRow});
  // Covers both keys: each reports the old item off, the new one on, and then its own closing
  // 1402.
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{3, 0}, {4, 1}, {-1, -1}, {4, 0}, {4 + PerRow, 1}, {-1, -1}}));
  // The last plain move left the anchor at 4 + PerRow, so the range grows one item to the left of
  // it.
  Key(GDK_KEY_Left, GDK_SHIFT_MASK);
  EXPECT_EQ(Selected(), (std::vector<int64_t>{3 + PerRow, 4 + PerRow}));
  // A click on empty space clears, unless an empty selection is refused.
  SetBoolean(prTableAllowEmpty, false);
  fProgram.Selection.clear();
  // Right of the last column.
  const double X = double(PerRow) * 100 + 5;
  // The point must lie on the grid and yet beyond the columns, which needs a free strip of more
  // than 5 pixels at the right.
  ASSERT_LT(X, gtk_widget_get_allocated_width(Grid()));
  GdkWindow* Window = gtk_widget_get_window(Grid());
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, X, 20);
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X, 20, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_EQ(Selected().size(), 2u);
  EXPECT_TRUE(fProgram.Selection.empty());
  SetBoolean(prTableAllowEmpty, true);
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, X, 20, GDK_SHIFT_MASK);  // a modified click keeps it
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X, 20, GDK_BUTTON1_MASK | GDK_SHIFT_MASK);
  PumpUntilIdle();
  EXPECT_EQ(Selected().size(), 2u);
  SetInteger(prTableSelectedIndex, -1);
  EXPECT_TRUE(Selected().empty());
  // Neither click on empty space raised an event, so the list holds just what setting the index to
  // -1 caused.
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{3 + PerRow, 0}, {4 + PerRow, 0}, {-1, -1}}));
}

TEST_F(OVImageBrowserGuiTest, SelectionAndCellSizeProperties) {
  fProgram.Count = 10;
  Show();
  EXPECT_EQ(Integer(prTableSelectedIndex), -1);
  EXPECT_EQ(Integer(prTableSelectedCount), 0);
  EXPECT_EQ(Boolean(prTableMultiSelect), 1);
  EXPECT_EQ(Boolean(prTableAllowEmpty), 1);
  EXPECT_EQ(CellSize().width, OVImageGridDefaultCell);
  SetInteger(prTableSelectedIndex, 4);
  SetBoolean(prTableRowSelected, true, 7);
  // Item 99 is beyond the ten there are; the count of 2 below shows that it was ignored.
  SetBoolean(prTableRowSelected, true, 99);  // no such item
  EXPECT_EQ(Integer(prTableSelectedIndex), 4);
  EXPECT_EQ(Integer(prTableSelectedCount), 2);
  EXPECT_EQ(Boolean(prTableRowSelected, 7), 1);
  EXPECT_EQ(Boolean(prTableRowSelected, 5), 0);
  // Takes away 4 alone, so 7 stays selected.
  SetBoolean(prTableRowSelected, false, 4);
  EXPECT_EQ(Selected(), std::vector<int64_t>{7});
  // Single selection: adding replaces.
  SetBoolean(prTableMultiSelect, false);
  // Replaces 7, since only one item may be selected now.
  SetBoolean(prTableRowSelected, true, 2);
  EXPECT_EQ(Selected(), std::vector<int64_t>{2});
  EXPECT_EQ(Boolean(prTableMultiSelect), 0);

  // The cell size decides the layout; bad sizes are clamped.
  SetCellSize(50, 40);
  EXPECT_EQ(CellSize().width, 50);
  EXPECT_EQ(CellSize().height, 40);
  CGPoint Spacing{};
  // For this kind of view the spacing reads the same as the cell size, 50 by 40.
  OVObjectGetProp(fBrowser, prTableSpacing, 0, &Spacing, sizeof Spacing);
  EXPECT_EQ(Spacing.x, 50);
  EXPECT_EQ(Spacing.y, 40);
  const int64_t PerRow = Columns();
  // With cells of 50 x 40, x 75 is in column 1 and y 45 in row 1, so the item is one full row plus
  // one.
  EXPECT_EQ(OVControlTableItemAtPos(fBrowser, 75, 45), PerRow + 1);
  // A width that is no number falls back to the default, and a negative height becomes 1. Either
  // could otherwise spoil the divisions that turn positions into columns and rows.
  SetCellSize(std::nan(""), -5);
  EXPECT_EQ(CellSize().width, OVImageGridDefaultCell);
  EXPECT_EQ(CellSize().height, 1);
  // Other views answer the neutral value for the cell size.
  CGPoint Other{-1, -1};
  // Starts from -1, so the zeros below show that the property was answered and not just skipped.
  OVObjectGetProp(fScroll, prTableItemSize, 0, &Other, sizeof Other);
  EXPECT_EQ(Other.x, 0);
  EXPECT_EQ(Other.y, 0);
}

TEST_F(OVImageBrowserGuiTest, UpdateKeepsTheSelectionAndRaisesEventsOnlyForARealChange) {
  fProgram.Count = 10;
  Show();
  SetInteger(prTableSelectedIndex, 3);
  SetBoolean(prTableRowSelected, true, 8);
  fProgram.Selection.clear();
  fProgram.Asks = 0;
  // Nothing about the selection changes in this update, so it must repaint without raising an
  // event.
  PaintAfter([&] { OVControlTableUpdate(fBrowser, 5, 1); });
  EXPECT_EQ(Selected(), (std::vector<int64_t>{3, 8}));
  EXPECT_TRUE(fProgram.Selection.empty());
  EXPECT_GT(fProgram.Asks, 0);  // redrawn with the items asked again
  // Item 8 goes: one change, reported once after the reload.
  fProgram.Count = 6;
  OVControlTableUpdate(fBrowser, 0, 0);
  EXPECT_EQ(Selected(), std::vector<int64_t>{3});
  // Item 3 still exists among the six and is not mentioned; only 8 is reported, under its old
  // number.
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{8, 0}, {-1, -1}}));
  // The point is in the first column of row 3. With three columns that would be item 9, which went
  // with the smaller count.
  EXPECT_EQ(OVControlTableItemAtPos(fBrowser, 50, 350), -1);
  // A count the program gets wrong is taken as none.
  fProgram.Selection.clear();
  fProgram.Count = -5;
  OVControlTableUpdate(fBrowser, 0, 0);
  EXPECT_TRUE(Selected().empty());
  // With no items left the selection has to go as well, and it is reported like any other change.
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{3, 0}, {-1, -1}}));
}

TEST_F(OVImageBrowserGuiTest, DraggingSelectsExactlyTheDraggedItems) {
  fProgram.Count = 12;
  Show();
  Focus();
  GdkWindow* Window = gtk_widget_get_window(Grid());
  // Presses inside the item's cell, moves a little, then far enough to start a drag, and lets go.
  // The button is part of the state from the first move on, because GTK recognises a drag by it.
  const auto Drag = [&](int64_t Item, guint State) {
    const CGRect Cell = CellInWidget(Item);
    const double X = Cell.origin.x + 30, Y = Cell.origin.y + 30;
    PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, X, Y, State);
    PutMotionEvent(Window, X + 2, Y, GDK_BUTTON1_MASK | State);  // below the threshold
    PumpUntilIdle();
    // 40 across and 30 down is well past GTK's default drag distance of 8 pixels.
    PutMotionEvent(Window, X + 40, Y + 30, GDK_BUTTON1_MASK | State);
    PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X + 40, Y + 30, GDK_BUTTON1_MASK | State);
    PumpUntilIdle();
  };
  Click(2, 0);
  Click(5, GDK_CONTROL_MASK);
  ASSERT_EQ(Selected(), (std::vector<int64_t>{2, 5}));
  // From a selected item: the selection, not the pressed item alone.
  fProgram.Selection.clear();
  Drag(5, 0);
  // A plain press on a selected item must not narrow the selection at once, or the drag would
  // carry item 5 alone.
  EXPECT_EQ(Selected(), (std::vector<int64_t>{2, 5}));
  EXPECT_TRUE(fProgram.Selection.empty());
  // From an item outside the selection: that item alone.
  Drag(7, 0);
  EXPECT_EQ(Selected(), std::vector<int64_t>{7});
  // Item 7 was not selected, so it replaces both others, and one 1402 closes the whole change.
  EXPECT_EQ(fProgram.Selection, (TBrowserEvents{{2, 0}, {5, 0}, {7, 1}, {-1, -1}}));
}

TEST_F(OVImageBrowserGuiTest, BackgroundAndTitleColoursFollowTheTheme) {
  fProgram.Count = 1;
  Show();
  int W = 0, H = 0;
  std::vector<uint32_t> Pixels = Shot(W, H);
  const uint32_t Before = Pixels[size_t(H - 2) * W + W - 2];
  // Adwaita's view background.
  EXPECT_EQ(Before, 0xFFFFFFu);
  // Holds Pixels by reference, so after each new shot it counts in that one.
  const auto Count = [&](uint32_t Colour) { return std::count(Pixels.begin(), Pixels.end(), Colour); };
  // The test's own colour must be absent at first, or finding it later would prove nothing.
  EXPECT_EQ(Count(0x0A141Eu), 0);

  GtkCssProvider* Css = gtk_css_provider_new();
  // rgb(10,20,30) is 0x0A141E and rgb(250,240,0) is 0xFAF000, the values looked for in the shot.
  // The -1 tells GTK that the text ends at its null.
  gtk_css_provider_load_from_data(Css, ".view { background-color: rgb(10,20,30); color: rgb(250,240,0); }", -1, nullptr);
  // Applies to this one widget's style, so the other tests keep the theme's colours.
  gtk_style_context_add_provider(gtk_widget_get_style_context(Grid()), GTK_STYLE_PROVIDER(Css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  Pixels = Shot(W, H);
  EXPECT_EQ(Pixels[size_t(H - 2) * W + W - 2], 0x0A141Eu);
  EXPECT_GT(Count(0xFAF000u), 0);  // the title's text
  gtk_style_context_remove_provider(gtk_widget_get_style_context(Grid()), GTK_STYLE_PROVIDER(Css));
  g_object_unref(Css);
  Pixels = Shot(W, H);
  // With the provider gone the first colour must return, so the grid reads its colours anew for
  // each paint and does not keep them.
  EXPECT_EQ(Pixels[size_t(H - 2) * W + W - 2], Before);
}

TEST_F(OVImageBrowserGuiTest, HandlerThatDisposesTheBrowserWhileAnItemIsAskedStopsThePaint) {
  fProgram.Count = 30;
  Show();
  struct TDisposer {
    // Points at the fixture's own handle, so that the handler can clear it and the waiting test
    // sees the disposal.
    OVHandle* Browser;
    int64_t Asks = 0;
    static int64_t Handle(OVHandle, void* Data, int64_t Id, void* Info) {
      auto* Self = static_cast<TDisposer*>(Data);
      if (Id == evTableCount) *static_cast<int64_t*>(Info) = 30;
      // The second ask falls in the middle of a paint: one item has been answered and others are
      // still due.
      if (Id == evTableGetValue && ++Self->Asks == 2) {
        OVObjectDispose(*Self->Browser);
        *Self->Browser = nullptr;
      }
      return 0;
    }
  } Disposer{&fBrowser};
  // Takes the place of fProgram's handler, so the asks from here on are counted in Disposer.
  OVObjectSetEventHandler(fBrowser, &TDisposer::Handle, &Disposer);
  GtkWidget* View = Grid();
  // Disposing the browser may drop the last other reference to its widget. This one keeps it valid
  // until the test has finished; it is taken now because Grid() needs a live handle.
  g_object_ref(View);
  gtk_widget_queue_draw(View);
  ASSERT_TRUE(PumpUntil([&] { return fBrowser == nullptr; }));
  PumpUntilIdle();
  // Exactly two: the paint must stop at the disposal and not ask for the remaining items.
  EXPECT_EQ(Disposer.Asks, 2);
  g_object_unref(View);
}

}  // namespace
