/*
 * Drives the combo box, pop-up button, stepper and path control with GDK events in a shown window,
 * and checks their values, signals and pixels. The fixture puts widgets in a GtkFixed and
 * overrides its layout with exact frames; a test then sends clicks or keys, pumps the main loop
 * and compares the state. Combo signals go into a string log whose exact order is compared, so a
 * stray or misplaced signal fails the test. Drawing is checked by rendering a widget over magenta
 * and counting pixels by colour. An opened list has to be mapped before input is sent to it or its
 * rows are measured.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "Cocoa/OVOwnViews.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// The framework's own widgets in a window on a display: the combo box and
// pop-up button with their drop-down list (opened by clicks, driven by keys
// and clicks), the stepper and the path control.

namespace {

using TLog = std::vector<std::string>;

// Logs the signals in the order they are emitted. A choice also records the index read inside the
// handler, so "choice 2" proves that the index was updated before the signal went out. Log is a
// local of the test while the widget normally lives until TearDown, so close the list or
// disconnect the handlers before the test body ends.
void OwnRecord(GtkWidget* Widget, TLog* Log) {
  // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // can cast; state therefore has to travel through the user data.
  g_signal_connect(Widget, "drop-down", G_CALLBACK(+[](GtkWidget*, TLog* L) { L->push_back("drop-down"); }), Log);
  g_signal_connect(Widget, "close-up", G_CALLBACK(+[](GtkWidget*, TLog* L) { L->push_back("close-up"); }), Log);
  g_signal_connect(Widget, "choice", G_CALLBACK(+[](GtkWidget* W, TLog* L) {
                     L->push_back("choice " + std::to_string(OVComboViewGetIndex(W)));
                   }),
                   Log);
}

// Clicks 3 pixels inside the button's own event window and pumps, so the effects of the click are
// there on return. A button that isn't realized has no such window; the ASSERT then leaves this
// helper but not the calling test.
void OwnClick(GtkButton* Button) {
  GdkWindow* Window = gtk_button_get_event_window(Button);
  ASSERT_NE(Window, nullptr);
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, 3, 3);
  // The state of a release event describes the moment before it, so button 1 still counts as held.
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, 3, 3, GDK_BUTTON1_MASK);
  PumpUntilIdle();
}

// The key goes to the window of the given toplevel, so a test decides whether it arrives through
// the control's window or the list's.
void OwnKey(GtkWidget* Toplevel, guint Keyval) { TypeKey(gtk_widget_get_window(Toplevel), Keyval); }

// Searches depth first and returns the first label, or null if there is none. The label is
// borrowed from the widget tree; g_list_free releases just the list cells, not the children.
GtkLabel* OwnFindLabel(GtkWidget* Widget) {
  if (GTK_IS_LABEL(Widget)) return GTK_LABEL(Widget);
  if (!GTK_IS_CONTAINER(Widget)) return nullptr;
  GtkLabel* Found = nullptr;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Widget));
  for (GList* L = Children; L != nullptr && Found == nullptr; L = L->next) Found = OwnFindLabel(GTK_WIDGET(L->data));
  g_list_free(Children);
  return Found;
}

std::string PopUpTitle(GtkWidget* Combo) {
  GtkLabel* Label = OwnFindLabel(GTK_WIDGET(OVComboViewGetButton(Combo)));
  // The marker text keeps a missing label apart from an empty title, which is what the tests
  // expect when nothing is chosen.
  return Label != nullptr ? gtk_label_get_text(Label) : "<no label>";
}

// Lets the widget's window lay out and draw what is pending: drawing comes
// after the layout in a frame.
void OwnSettle(GtkWidget* Widget) {
  GtkWidget* Toplevel = gtk_widget_get_toplevel(Widget);
  bool Drawn = false;
  // The flag is passed as the swapped instance, so the callback gets it as its first argument.
  const gulong Id = g_signal_connect_swapped(Toplevel, "draw", G_CALLBACK(+[](bool* D) {
                                               *D = true;
                                               // FALSE lets the emission go on, so the window still
                                               // draws its children.
                                               return FALSE;
                                             }),
                                             &Drawn);
  // A window that is already up to date might not draw again by itself, and the wait below would
  // then fail.
  gtk_widget_queue_draw(Toplevel);
  EXPECT_TRUE(PumpUntil([&] { return Drawn; }));
  // Drawn lives on this stack frame: a handler left connected would write to it after the return.
  g_signal_handler_disconnect(Toplevel, Id);
  PumpUntilIdle();
}

// A picture of a widget as it draws itself (0xRRGGBB pixels), once laid out.
class TOwnShot {
public:
  // Takes the picture once, at construction. The layout has to settle first because the allocated
  // size becomes the size of the surface; later changes of the widget need a new shot.
  explicit TOwnShot(GtkWidget* Widget) {
    OwnSettle(Widget);
    fWidth = gtk_widget_get_allocated_width(Widget);
    fHeight = gtk_widget_get_allocated_height(Widget);
    // RGB24 stores each pixel in 32 bits with the top byte unused, which is why At masks it away.
    fSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, fWidth, fHeight);
    cairo_t* Cr = cairo_create(fSurface);
    cairo_set_source_rgb(Cr, 1, 0, 1);  // magenta: whatever stays undrawn
    cairo_paint(Cr);
    DrawForTest(Widget, Cr);
    cairo_destroy(Cr);
    // Cairo requires a flush before the pixel memory is read directly, as At does.
    cairo_surface_flush(fSurface);
  }
  ~TOwnShot() { cairo_surface_destroy(fSurface); }
  // The destructor frees the surface, so a copy would free it twice.
  TOwnShot(const TOwnShot&) = delete;
  TOwnShot& operator=(const TOwnShot&) = delete;

  // Does no bounds check: X and Y must lie inside the picture, which Count ensures by clipping.
  // Rows are a stride apart in bytes, which may be more than four times the width.
  uint32_t At(int X, int Y) const {
    const auto* Row = cairo_image_surface_get_data(fSurface) + Y * cairo_image_surface_get_stride(fSurface);
    return reinterpret_cast<const uint32_t*>(Row)[X] & 0xFFFFFF;
  }
  // Pixels of the rectangle (clipped to the picture) for which Test holds.
  int Count(int X, int Y, int W, int H, const std::function<bool(uint32_t)>& Test) const {
    int N = 0;
    // Clipping example: Y = -2 with H = 5 scans rows 0 to 2. A rectangle wholly outside the
    // picture counts 0, so an expectation of 0 proves something only if the rectangle overlaps the
    // picture.
    for (int Y1 = std::max(Y, 0); Y1 < std::min(Y + H, fHeight); ++Y1)
      for (int X1 = std::max(X, 0); X1 < std::min(X + W, fWidth); ++X1) N += Test(At(X1, Y1)) ? 1 : 0;
    return N;
  }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }

private:
  int fWidth = 0, fHeight = 0;
  cairo_surface_t* fSurface = nullptr;
};

int Red(uint32_t P) { return int(P >> 16) & 255; }
int Green(uint32_t P) { return int(P >> 8) & 255; }
int Blue(uint32_t P) { return int(P) & 255; }
// The bounds are loose so that slightly blended pixels still count; pure red (255, 0, 0) passes,
// and magenta fails on its blue of 255.
bool IsRed(uint32_t P) { return Red(P) > 200 && Green(P) < 60 && Blue(P) < 60; }
// All three channels must be low, so saturated red, blue and the magenta background don't count as
// ink.
bool IsDark(uint32_t P) { return Red(P) < 110 && Green(P) < 110 && Blue(P) < 110; }
// Blue has to stand out against red, which rules out white, greys and magenta. For example
// 0x3584E4 passes: blue is 228, red is 53, and 228 exceeds 53 + 60.
bool IsSelectionBlue(uint32_t P) { return Blue(P) > 150 && Red(P) < 140 && Blue(P) > Red(P) + 60; }
// An exact match: a pixel where the widget blended even a little of its own colour over the
// background no longer counts as undrawn.
bool IsMagenta(uint32_t P) { return P == 0xFF00FF; }

// The caller owns the returned reference.
GdkPixbuf* RedSquare(int Size) {
  GdkPixbuf* Image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, Size, Size);
  // A new pixbuf has undefined contents, so it must be filled. The fill value is in RGBA order:
  // 0xFF0000FF is opaque red.
  gdk_pixbuf_fill(Image, 0xFF0000FF);
  return Image;
}

// The widgets sit in a GtkFixed whose children are then given exact frames,
// smaller than their minimum sizes if need be, as the framework's frame
// container places them.
class OVOwnViewsGuiTest : public testing::Test {
protected:
  void SetUp() override {
    fWindow = ShowTestWindow(420, 320);
    fFixed = gtk_fixed_new();
    // Runs after GtkFixed has allocated its children by its own rules, so the exact frames have
    // the last word.
    g_signal_connect_after(fFixed, "size-allocate", G_CALLBACK(&OVOwnViewsGuiTest::AllocateFrames), this);
    gtk_container_add(GTK_CONTAINER(fWindow), fFixed);
    gtk_widget_show(fFixed);
  }

  void TearDown() override {
    // Destroying the window takes the GtkFixed and the widgets still in it along; pumping then
    // lets pending events run out before the next test.
    gtk_widget_destroy(fWindow);
    PumpUntilIdle();
  }

  static void AllocateFrames(GtkWidget*, GdkRectangle* Allocation, OVOwnViewsGuiTest* Self) {
    for (const auto& [Widget, Frame] : Self->fFrames) {
      // A hidden widget, or one that no longer sits in the GtkFixed, must not be allocated here;
      // its frame stays recorded and applies again once it is shown.
      if (gtk_widget_get_parent(Widget) != Self->fFixed || !gtk_widget_get_visible(Widget)) continue;
      // A GtkFixed by default has no window of its own, so child allocations count from the
      // parent's window and need the container's own offset added.
      GtkAllocation Child{Allocation->x + Frame.x, Allocation->y + Frame.y, Frame.width, Frame.height};
      gtk_widget_size_allocate(Widget, &Child);
    }
  }

  // Before a placed widget is destroyed.
  void Forget(GtkWidget* Widget) {
    // The frames hold raw pointers without a reference. An entry left behind would make the next
    // AllocateFrames read a destroyed widget.
    std::erase_if(fFrames, [&](const auto& Frame) { return Frame.first == Widget; });
  }

  // Puts the widget into the container and returns once it is mapped at exactly the requested
  // size, so that callers can click and measure at once.
  GtkWidget* Place(GtkWidget* Widget, int X, int Y, int Width, int Height) {
    // Recorded before the widget is added, so its first allocation already uses the frame.
    fFrames.push_back({Widget, GdkRectangle{X, Y, Width, Height}});
    gtk_fixed_put(GTK_FIXED(fFixed), Widget, X, Y);
    gtk_widget_show(Widget);
    EXPECT_TRUE(PumpUntil([&] {
      return gtk_widget_get_mapped(Widget) && gtk_widget_get_allocated_width(Widget) == Width &&
             gtk_widget_get_allocated_height(Widget) == Height;
    }));
    PumpUntilIdle();
    return Widget;
  }

  // Inserts the titles in order at the growing end of the list and leaves nothing chosen. The
  // position is fixed, so a second combo in the same test covers the first.
  GtkWidget* Combo(bool PopUp, bool Textured, std::initializer_list<const char*> Titles, int Width = 160) {
    GtkWidget* C = Place(OVComboViewNew(PopUp, Textured), 20, 20, Width, 26);
    int32_t I = 0;
    for (const char* Title : Titles) OVComboViewInsert(C, I++, Title);
    return C;
  }

  static GtkWidget* ListWindow(GtkWidget* Combo) { return GTK_WIDGET(OVComboViewGetListWindow(Combo)); }

  // The dropped-down state must be set at once, but the window is mapped later, so this pumps
  // until it is there. A failed ASSERT leaves this helper, not the calling test.
  static void WaitOpen(GtkWidget* Combo) {
    ASSERT_TRUE(OVComboViewIsDroppedDown(Combo));
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(ListWindow(Combo)) != FALSE; }));
    PumpUntilIdle();
  }

  // The rectangle of a row in the list window's coordinates.
  static GdkRectangle RowRect(GtkWidget* Combo, int Row) {
    // Goes from the tree view's bin window, which scrolls with the rows, through the view to the
    // list window. The result matches the coordinates of a TOwnShot of that window, and for a row
    // scrolled out of view it can lie outside it.
    GtkTreeView* View = OVComboViewGetListView(Combo);
    GtkTreePath* Path = gtk_tree_path_new_from_indices(Row, -1);
    GdkRectangle R;
    // With no column given, GTK fills in just the vertical extent and leaves x and width at 0; the
    // width is therefore set below.
    gtk_tree_view_get_background_area(View, Path, nullptr, &R);
    gtk_tree_path_free(Path);
    R.width = gtk_widget_get_allocated_width(GTK_WIDGET(View));  // (no column asked)
    int X = 0, Y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(View, R.x, R.y, &X, &Y);
    gtk_widget_translate_coordinates(GTK_WIDGET(View), ListWindow(Combo), X, Y, &R.x, &R.y);
    return R;
  }

  GtkWidget* fWindow = nullptr;
  // Owned by fWindow through the container, so it must not be used after TearDown.
  GtkWidget* fFixed = nullptr;
  // Frames are relative to the GtkFixed. The widgets are borrowed; call Forget before destroying
  // one.
  std::vector<std::pair<GtkWidget*, GdkRectangle>> fFrames;
};

// --- entries and the program's writes ---------------------------------------------------------

TEST_F(OVOwnViewsGuiTest, EntriesAreInsertedAndDeletedAndTheProgramsWritesRaiseNothing) {
  TLog Log;
  GtkWidget* C = Combo(false, false, {});
  // Connected before the first insert, so the empty log at the end covers the writes of the whole
  // test.
  OwnRecord(C, &Log);
  GtkEntry* Entry = OVComboViewGetEntry(C);
  ASSERT_NE(Entry, nullptr);
  EXPECT_FALSE(OVComboViewIsPopUp(C));
  OVComboViewInsert(C, 0, "b");
  OVComboViewInsert(C, 0, "a");
  // Position 2 equals the count here, which is valid and appends: the entries are now a, b, c.
  OVComboViewInsert(C, 2, "c");
  OVComboViewInsert(C, 4, "beyond");  // out of range: ignored
  OVComboViewInsert(C, -1, "before");
  ASSERT_EQ(OVComboViewGetCount(C), 3);
  EXPECT_EQ(OVComboViewGetTitle(C, 0), "a");
  EXPECT_EQ(OVComboViewGetTitle(C, 2), "c");
  EXPECT_EQ(OVComboViewGetTitle(C, 3), "");
  EXPECT_EQ(OVComboViewGetIndex(C), -1);

  OVComboViewSetIndex(C, 1);
  EXPECT_EQ(OVComboViewGetIndex(C), 1);
  EXPECT_STREQ(gtk_entry_get_text(Entry), "b");
  // 3 is one past the last entry, -2 shows that not just any negative number clears the choice,
  // and INT32_MAX would expose overflowing index arithmetic.
  for (int32_t Bad : {3, -2, INT32_MAX}) {
    OVComboViewSetIndex(C, Bad);
    EXPECT_EQ(OVComboViewGetIndex(C), 1) << Bad;
  }
  // The chosen entry stays chosen while others come and go.
  OVComboViewInsert(C, 0, "z");
  // "b" moved from 1 to 2 as "z" went in before it; the index follows the entry, not the position.
  EXPECT_EQ(OVComboViewGetIndex(C), 2);
  OVComboViewDelete(C, 0);
  EXPECT_EQ(OVComboViewGetIndex(C), 1);
  OVComboViewDelete(C, 7);
  EXPECT_EQ(OVComboViewGetCount(C), 3);
  // Deletes the chosen "b" itself. What remains is a, c, so index 1 means "c" below.
  OVComboViewDelete(C, 1);
  EXPECT_EQ(OVComboViewGetIndex(C), -1);
  EXPECT_STREQ(gtk_entry_get_text(Entry), "b");  // a combo box keeps its text
  OVComboViewSetIndex(C, 1);
  EXPECT_STREQ(gtk_entry_get_text(Entry), "c");
  // -1 is the valid way to choose nothing, and unlike the deletion above it also empties the
  // field.
  OVComboViewSetIndex(C, -1);
  EXPECT_STREQ(gtk_entry_get_text(Entry), "");
  // For a deletion, -1 means all entries.
  OVComboViewDelete(C, -1);
  EXPECT_EQ(OVComboViewGetCount(C), 0);
  // Pumped before the log is read, so that a signal sent late from the main loop would be caught
  // too.
  PumpUntilIdle();
  EXPECT_TRUE(Log.empty());
  EXPECT_FALSE(OVComboViewIsDroppedDown(C));
}

TEST_F(OVOwnViewsGuiTest, APopUpButtonShowsTheChosenTitleAndNoneAfterItsEntryGoes) {
  TLog Log;
  GtkWidget* C = Combo(true, false, {"Zero", "One", "Two"});
  OwnRecord(C, &Log);
  EXPECT_TRUE(OVComboViewIsPopUp(C));
  EXPECT_FALSE(OVComboViewIsTextured(C));
  EXPECT_EQ(OVComboViewGetEntry(C), nullptr);
  // Inserting entries chooses none of them, so the button starts without a title.
  EXPECT_EQ(PopUpTitle(C), "");
  OVComboViewSetIndex(C, 2);
  EXPECT_EQ(PopUpTitle(C), "Two");
  OVComboViewDelete(C, 2);
  EXPECT_EQ(OVComboViewGetIndex(C), -1);
  EXPECT_EQ(PopUpTitle(C), "");
  OVComboViewSetIndex(C, 0);
  // Removes the chosen entry along with the rest, so the title has to go here as well.
  OVComboViewDelete(C, -1);
  EXPECT_EQ(PopUpTitle(C), "");
  EXPECT_TRUE(Log.empty());
  // Textured only as a pop-up button.
  EXPECT_TRUE(OVComboViewIsTextured(Combo(true, true, {})));
  EXPECT_FALSE(OVComboViewIsTextured(Combo(false, true, {})));
}

// --- the drop-down list ---------------------------------------------------------------------------

TEST_F(OVOwnViewsGuiTest, TheArrowDropsTheListDownUnderTheComboAndDownReturnChooses) {
  TLog Log;
  GtkWidget* C = Combo(false, false, {"Zero", "One", "Two", "Three"});
  OwnRecord(C, &Log);
  OVComboViewSetIndex(C, 0);
  // Checked first, so that the focus found after the click must come from the click.
  ASSERT_FALSE(gtk_widget_is_focus(GTK_WIDGET(OVComboViewGetEntry(C))));
  OwnClick(OVComboViewGetButton(C));
  WaitOpen(C);
  EXPECT_EQ(Log, (TLog{"drop-down"}));
  // The arrow focuses the field: the choice is the input of a focused box.
  EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(OVComboViewGetEntry(C))));

  // Under the control, at least as wide, a fixed-height list without headers.
  GdkWindow* List = gtk_widget_get_window(ListWindow(C));
  int LX = 0, LY = 0, CX = 0, CY = 0;
  gdk_window_get_origin(List, &LX, &LY);
  GtkAllocation A;
  gtk_widget_get_allocation(C, &A);
  // The allocation counts from the widget's GdkWindow, so its corner has to be converted to root
  // coordinates before it can be compared with the list window's origin.
  gdk_window_get_root_coords(gtk_widget_get_window(C), A.x, A.y, &CX, &CY);
  EXPECT_EQ(LX, CX);
  EXPECT_EQ(LY, CY + A.height);
  EXPECT_GE(gdk_window_get_width(List), A.width);
  GtkTreeView* View = OVComboViewGetListView(C);
  // In this mode GTK takes one height for all rows and needn't measure each, which matters for
  // very long lists.
  EXPECT_TRUE(gtk_tree_view_get_fixed_height_mode(View));
  EXPECT_FALSE(gtk_tree_view_get_headers_visible(View));
  // Every row shows without a scroll bar: the window fits four rows.
  const GdkRectangle Last = RowRect(C, 3);
  EXPECT_LE(Last.y + Last.height, gdk_window_get_height(List));

  // Keys reach the list from the control's window, which keeps the focus.
  OwnKey(fWindow, GDK_KEY_Down);
  OwnKey(fWindow, GDK_KEY_Down);
  EXPECT_EQ(Log, (TLog{"drop-down"}));
  OwnKey(fWindow, GDK_KEY_Return);
  EXPECT_EQ(Log, (TLog{"drop-down", "choice 2", "close-up"}));
  EXPECT_FALSE(OVComboViewIsDroppedDown(C));
  EXPECT_FALSE(gtk_widget_get_visible(ListWindow(C)));
  EXPECT_EQ(OVComboViewGetIndex(C), 2);
  EXPECT_STREQ(gtk_entry_get_text(OVComboViewGetEntry(C)), "Two");

  // Up stops at the first row; it opens again on the chosen one.
  Log.clear();
  OwnClick(OVComboViewGetButton(C));
  WaitOpen(C);
  // From row 2 the keys go to 1, 0, 0, 0: a cursor that wrapped round would end elsewhere. These
  // keys go to the list's own window, unlike the ones above.
  for (int I = 0; I < 4; ++I) OwnKey(ListWindow(C), GDK_KEY_Up);
  OwnKey(ListWindow(C), GDK_KEY_KP_Enter);
  EXPECT_EQ(Log, (TLog{"drop-down", "choice 0", "close-up"}));
}

TEST_F(OVOwnViewsGuiTest, EscapeAClickOutsideTheArrowOrAFocusLossCloseWithoutAChoice) {
  TLog Log;
  GtkWidget* C = Combo(false, false, {"Zero", "One"});
  OwnRecord(C, &Log);
  // Row 1 rather than 0, so that the Up key below really moves the cursor and an accidental choice
  // would show as index 0.
  OVComboViewSetIndex(C, 1);
  struct TCase {
    const char* Name;
    std::function<void()> Close;
  };
  const std::vector<TCase> Cases = {
      {"Escape", [&] { OwnKey(ListWindow(C), GDK_KEY_Escape); }},
      {"a click outside",
       [&] {
         // The point is inside the 420 by 320 window but far from the combo, which covers x 20 to
         // 180 and y 20 to 46.
         PutButtonEvent(gtk_widget_get_window(fWindow), GDK_BUTTON_PRESS, 1, 380, 290);
         PutButtonEvent(gtk_widget_get_window(fWindow), GDK_BUTTON_RELEASE, 1, 380, 290, GDK_BUTTON1_MASK);
         PumpUntilIdle();
       }},
      {"the arrow again", [&] { OwnClick(OVComboViewGetButton(C)); }},
      {"the window losing the focus",
       [&] {
         GdkEvent* Focus = gdk_event_new(GDK_FOCUS_CHANGE);
         // The event owns a reference to its window and drops it in gdk_event_free, so one has to
         // be added here.
         Focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(fWindow)));
         Focus->focus_change.in = FALSE;
         // A hand-made event has no device; the keyboard is the one that focus belongs to.
         gdk_event_set_device(Focus, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
         gdk_display_put_event(gdk_display_get_default(), Focus);
         // gdk_display_put_event queues a copy, so this one is still ours to free.
         gdk_event_free(Focus);
         PumpUntilIdle();
       }},
      {"the program", [&] { OVComboViewCloseUp(C); }},
  };
  for (const TCase& Case : Cases) {
    Log.clear();
    OwnClick(OVComboViewGetButton(C));
    WaitOpen(C);
    OwnKey(ListWindow(C), GDK_KEY_Up);  // moves the cursor, chooses nothing
    Case.Close();
    // The exact match also rules out a "choice" entry or a second "close-up".
    EXPECT_EQ(Log, (TLog{"drop-down", "close-up"})) << Case.Name;
    EXPECT_FALSE(OVComboViewIsDroppedDown(C)) << Case.Name;
    EXPECT_FALSE(gtk_widget_get_visible(ListWindow(C))) << Case.Name;
    EXPECT_EQ(OVComboViewGetIndex(C), 1) << Case.Name;
    EXPECT_STREQ(gtk_entry_get_text(OVComboViewGetEntry(C)), "One") << Case.Name;
  }
  // The grabs are gone: a click in the window reaches it.
  int Presses = 0;
  // Without this mask the window might not be sent button presses, and the count would stay 0 for
  // the wrong reason.
  gtk_widget_add_events(fWindow, GDK_BUTTON_PRESS_MASK);
  const gulong Id = g_signal_connect(fWindow, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, int* N) {
                                               ++*N;
                                               return FALSE;
                                             }),
                                             &Presses);
  // (Elsewhere than the last click: no double click.)
  PutButtonEvent(gtk_widget_get_window(fWindow), GDK_BUTTON_PRESS, 1, 300, 200);
  PutButtonEvent(gtk_widget_get_window(fWindow), GDK_BUTTON_RELEASE, 1, 300, 200, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  g_signal_handler_disconnect(fWindow, Id);
  EXPECT_GT(Presses, 0);
  // GTK's own grab is separate from the one on the device, so it is checked on its own.
  EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

TEST_F(OVOwnViewsGuiTest, AClickOnARowOfAPopUpsListChoosesIt) {
  TLog Log;
  GtkWidget* C = Combo(true, false, {"Zero", "One", "Two"});
  OwnRecord(C, &Log);
  OwnClick(OVComboViewGetButton(C));
  WaitOpen(C);
  GtkTreeView* View = OVComboViewGetListView(C);
  GtkTreePath* Path = gtk_tree_path_new_from_indices(1, -1);
  GdkRectangle R;
  gtk_tree_view_get_background_area(View, Path, nullptr, &R);
  gtk_tree_path_free(Path);
  // GTK reports a height of 0 for a row it doesn't have; a click computed from that would miss.
  ASSERT_GT(R.height, 0);
  // Rows are drawn in the bin window and R is already in its coordinates, so no conversion is
  // needed as in RowRect.
  GdkWindow* Bin = gtk_tree_view_get_bin_window(View);
  PutButtonEvent(Bin, GDK_BUTTON_PRESS, 1, R.x + 10, R.y + R.height / 2);
  PumpUntilIdle();
  // The press alone must choose nothing; the choice belongs to the release.
  EXPECT_EQ(Log, (TLog{"drop-down"}));
  PutButtonEvent(Bin, GDK_BUTTON_RELEASE, 1, R.x + 10, R.y + R.height / 2, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_EQ(Log, (TLog{"drop-down", "choice 1", "close-up"}));
  EXPECT_EQ(OVComboViewGetIndex(C), 1);
  EXPECT_EQ(PopUpTitle(C), "One");
  EXPECT_FALSE(OVComboViewIsDroppedDown(C));
}

TEST_F(OVOwnViewsGuiTest, APopUpButtonAndItsListShowTheEntriesImagesAndTitles) {
  GtkWidget* C = Combo(true, false, {"Zero", "One", "Two"}, 180);
  GdkPixbuf* Image = RedSquare(12);
  OVComboViewSetImage(C, 1, Image);
  OVComboViewSetImage(C, 7, Image);  // ignored
  g_object_unref(Image);             // the combo holds its own reference
  OVComboViewSetIndex(C, 1);
  PumpUntilIdle();
  GtkWidget* Button = GTK_WIDGET(OVComboViewGetButton(C));
  {
    // The button: the image at the left, the dark title after it, the arrow
    // at the right.
    TOwnShot Shot(Button);
    const int W = Shot.Width(), H = Shot.Height();
    EXPECT_EQ(Shot.Count(0, 0, W, H, IsMagenta), 0);
    // The square has 12 x 12 = 144 pixels; asking for 100 leaves room for blended edges.
    EXPECT_GE(Shot.Count(0, 0, 30, H, IsRed), 100);
    EXPECT_GT(Shot.Count(24, 0, 60, H, IsDark), 10);
    EXPECT_GT(Shot.Count(W - 16, 0, 16, H, IsDark), 4);
    // With a button 180 wide this checks x 60 to 160, the gap between the short title and the
    // arrow in the last 16 columns.
    EXPECT_EQ(Shot.Count(60, 0, W - 80, H, IsDark), 0);  // "One" is short
  }
  OwnClick(GTK_BUTTON(Button));
  WaitOpen(C);
  {
    TOwnShot Shot(ListWindow(C));
    const GdkRectangle R0 = RowRect(C, 0), R1 = RowRect(C, 1), R2 = RowRect(C, 2);
    EXPECT_GE(R1.height, 12);
    EXPECT_EQ(Shot.Count(0, 0, Shot.Width(), Shot.Height(), IsMagenta), 0);
    // Only the second row has the image; the chosen row is selected.
    EXPECT_EQ(Shot.Count(R0.x, R0.y, R0.width, R0.height, IsRed), 0);
    EXPECT_GE(Shot.Count(R1.x, R1.y, R1.width, R1.height, IsRed), 100);
    // The text and the image cover part of the selected row, so more than half of it in the
    // selection colour is enough.
    EXPECT_GT(Shot.Count(R1.x, R1.y, R1.width, R1.height, IsSelectionBlue), R1.width * R1.height / 2);
    EXPECT_EQ(Shot.Count(R2.x, R2.y, R2.width, R2.height, IsSelectionBlue), 0);
    // Titles in the unselected rows.
    EXPECT_GT(Shot.Count(R0.x, R0.y, R0.width, R0.height, IsDark), 10);
    EXPECT_GT(Shot.Count(R2.x, R2.y, R2.width, R2.height, IsDark), 10);
  }
  OwnKey(ListWindow(C), GDK_KEY_Escape);
}

TEST_F(OVOwnViewsGuiTest, ATexturedPopUpCentresItsTitleOverAnArrowAtTheBottom) {
  // Placed directly because Combo fixes the height at 26, too low for a title above an arrow.
  GtkWidget* C = Place(OVComboViewNew(true, true), 20, 20, 120, 40);
  OVComboViewInsert(C, 0, "Mid");
  OVComboViewSetIndex(C, 0);
  PumpUntilIdle();
  TOwnShot Shot(GTK_WIDGET(OVComboViewGetButton(C)));
  const int W = Shot.Width(), H = Shot.Height();
  // The title's ink lies around the middle, in the upper part.
  int Left = W, Right = -1;
  // Looks for ink column by column, leaving out the bottom 12 rows where the arrow is. Without any
  // ink Right stays at -1 and the ASSERT below stops the test.
  for (int X = 0; X < W; ++X)
    if (Shot.Count(X, 0, 1, H - 12, IsDark) > 0) Left = std::min(Left, X), Right = std::max(Right, X);
  ASSERT_GE(Right, 0);
  // With a width of 120 the middle of the ink must lie between 56 and 64.
  EXPECT_NEAR((Left + Right) / 2.0, W / 2.0, 4);
  // The arrow under it, in the middle of the bottom.
  EXPECT_GT(Shot.Count(W / 2 - 6, H - 12, 12, 10, IsDark), 3);
  // The bottom strip left of the arrow stays empty, so the ink counted above is an arrow in the
  // middle and not part of something wider.
  EXPECT_EQ(Shot.Count(0, H - 12, W / 2 - 10, 10, IsDark), 0);
}

TEST_F(OVOwnViewsGuiTest, AHundredThousandEntriesDropDownInABoundedWindow) {
  TLog Log;
  GtkWidget* C = Combo(true, false, {});
  OwnRecord(C, &Log);
  constexpr int32_t Count = 100000;
  // Each index equals the current count, so every insert appends.
  for (int32_t I = 0; I < Count; ++I) OVComboViewInsert(C, I, ("Entry " + std::to_string(I)).c_str());
  ASSERT_EQ(OVComboViewGetCount(C), Count);
  OVComboViewSetIndex(C, Count - 1);
  OwnClick(OVComboViewGetButton(C));
  WaitOpen(C);
  GtkWidget* List = ListWindow(C);
  const int Height = gtk_widget_get_allocated_height(List);
  EXPECT_GT(Height, 0);
  // At just 10 pixels a row the full list would be a million pixels high, so the window must be
  // capped and the list scrolled.
  EXPECT_LE(Height, 1024);
  EXPECT_LE(gdk_window_get_height(gtk_widget_get_window(List)), 1024);
  // Scrolled to the chosen entry, which shows.
  GtkTreePath *Start = nullptr, *End = nullptr;
  // The call hands over two new paths, which the test has to free.
  ASSERT_TRUE(gtk_tree_view_get_visible_range(OVComboViewGetListView(C), &Start, &End));
  EXPECT_EQ(gtk_tree_path_get_indices(End)[0], Count - 1);
  gtk_tree_path_free(Start);
  gtk_tree_path_free(End);
  {
    TOwnShot Shot(List);
    const GdkRectangle R = RowRect(C, Count - 1);
    EXPECT_GT(Shot.Count(R.x, R.y, R.width, R.height, IsSelectionBlue), R.width * R.height / 2);
  }
  // One step up from 99999 gives 99998, so the cursor did start on the chosen last entry.
  OwnKey(List, GDK_KEY_Up);
  OwnKey(List, GDK_KEY_Return);
  EXPECT_EQ(Log, (TLog{"drop-down", "choice 99998", "close-up"}));
  EXPECT_EQ(PopUpTitle(C), "Entry 99998");
  // Opened again on another entry, it shows that one.
  for (int32_t Chosen : {50000, 0, 99999}) {
    OVComboViewSetIndex(C, Chosen);
    OwnClick(OVComboViewGetButton(C));
    WaitOpen(C);
    // Scrolling to a row may wait for the next layout, so the visible range is read after a drawn
    // frame.
    OwnSettle(List);
    ASSERT_TRUE(gtk_tree_view_get_visible_range(OVComboViewGetListView(C), &Start, &End));
    EXPECT_LE(gtk_tree_path_get_indices(Start)[0], Chosen);
    EXPECT_GE(gtk_tree_path_get_indices(End)[0], Chosen);
    gtk_tree_path_free(Start);
    gtk_tree_path_free(End);
    // Closes without a choice, so the next round starts from the index that it sets itself.
    OwnKey(List, GDK_KEY_Escape);
  }
  OVComboViewDelete(C, -1);
  EXPECT_EQ(OVComboViewGetCount(C), 0);
  // An empty list still drops down (one empty row) and closes.
  OwnClick(OVComboViewGetButton(C));
  WaitOpen(C);
  OwnKey(ListWindow(C), GDK_KEY_Return);
  EXPECT_FALSE(OVComboViewIsDroppedDown(C));
}

TEST_F(OVOwnViewsGuiTest, TheListClosesWhenItsControlGoesAway) {
  TLog Log;
  GtkWidget* C = Combo(false, false, {"Zero"});
  OwnRecord(C, &Log);
  // Opening by program does raise "drop-down", unlike setting the index by program, which stays
  // silent.
  OVComboViewDropDown(C);
  WaitOpen(C);
  gtk_widget_hide(C);
  PumpUntilIdle();
  EXPECT_EQ(Log, (TLog{"drop-down", "close-up"}));
  EXPECT_FALSE(gtk_widget_get_visible(ListWindow(C)));
  // Disposed while open: the list window and the grabs go with it.
  gtk_widget_show(C);
  PumpUntilIdle();
  OVComboViewDropDown(C);
  WaitOpen(C);
  GtkWidget* List = ListWindow(C);
  // GObject sets List to null when the window is disposed of, so the check below proves that it
  // doesn't outlive the control.
  g_object_add_weak_pointer(G_OBJECT(List), reinterpret_cast<gpointer*>(&List));
  // Matches the handlers by their data, &Log, which removes the three from OwnRecord together;
  // nothing is logged while the control is destroyed.
  g_signal_handlers_disconnect_matched(C, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &Log);
  Forget(C);
  gtk_widget_destroy(C);
  PumpUntilIdle();
  EXPECT_EQ(List, nullptr);
  EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

TEST_F(OVOwnViewsGuiTest, AChoiceHandlerMayDestroyTheControl) {
  TLog Log;
  GtkWidget* C = Combo(true, false, {"Zero", "One"});
  OwnRecord(C, &Log);
  // Handlers run in the order they were connected, so the recorder logs "choice 1" before this one
  // destroys the control.
  g_signal_connect(C, "choice", G_CALLBACK(+[](GtkWidget* W, gpointer) { gtk_widget_destroy(W); }), nullptr);
  // Done up front because the destruction happens inside a key event, where the test can't step
  // in.
  Forget(C);
  OwnClick(OVComboViewGetButton(C));
  WaitOpen(C);
  GtkWidget* List = ListWindow(C);
  g_object_add_weak_pointer(G_OBJECT(List), reinterpret_cast<gpointer*>(&List));
  // With nothing chosen the cursor starts on the first row, so one Down reaches row 1.
  OwnKey(List, GDK_KEY_Down);
  // The control is destroyed in the middle of handling this key, so its code has to cope with that
  // once the signal returns.
  OwnKey(List, GDK_KEY_Return);
  // A destroyed control's handlers are gone: no close-up reaches them.
  EXPECT_EQ(Log, (TLog{"drop-down", "choice 1"}));
  EXPECT_EQ(List, nullptr);
  EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

// --- small frames --------------------------------------------------------------------------------

TEST_F(OVOwnViewsGuiTest, TheOwnWidgetsFitSmallFramesWithoutWarnings) {
  struct TCase {
    const char* Name;
    GtkWidget* Widget;
    int Width, Height;
  };
  const std::vector<TCase> Cases = {
      {"combo box", OVComboViewNew(false, false), 60, 14},
      {"pop-up button", OVComboViewNew(true, false), 40, 14},
      {"textured pop-up button", OVComboViewNew(true, true), 40, 14},
      {"stepper", OVStepperNew(), 14, 22},
      {"narrow stepper", OVStepperNew(), 14, 14},
      {"wide stepper", OVStepperNew(), 22, 28},
      {"path control", OVPathControlNew(), 40, 14},
  };
  // Each widget starts 8 pixels after the previous one, so the frames don't overlap; the last
  // begins at x = 296 and fits into the 420 of the window.
  int X = 10;
  for (const TCase& Case : Cases) {
    Place(Case.Widget, X, 10, Case.Width, Case.Height);
    X += Case.Width + 8;
  }
  for (const TCase& Case : Cases) {
    // Allocated exactly the frame: nothing needs more.
    EXPECT_EQ(gtk_widget_get_allocated_width(Case.Widget), Case.Width) << Case.Name;
    EXPECT_EQ(gtk_widget_get_allocated_height(Case.Widget), Case.Height) << Case.Name;
    // Drawn over its frame (rounded corners aside).
    TOwnShot Shot(Case.Widget);
    // Allows under a twentieth undrawn: the 60 by 14 combo box has 840 pixels, so fewer than 42
    // may stay magenta.
    EXPECT_LT(Shot.Count(0, 0, Shot.Width(), Shot.Height(), IsMagenta), Case.Width * Case.Height / 20) << Case.Name;
  }
  // A stepper's two arrows: one in each half.
  const TCase& Stepper = Cases[3];
  // Index 3 is the 14 by 22 stepper, whose halves are 11 high; reordering the table would break
  // this lookup.
  TOwnShot Shot(Stepper.Widget);
  EXPECT_GT(Shot.Count(0, 0, 14, 11, IsDark), 0);
  EXPECT_GT(Shot.Count(0, 11, 14, 11, IsDark), 0);
}

// --- the stepper ---------------------------------------------------------------------------------

TEST_F(OVOwnViewsGuiTest, TheStepperClampsWithoutWrappingAndSignalsOnlyTheUsersSteps) {
  GtkWidget* S = Place(OVStepperNew(), 20, 20, 16, 22);
  int Changes = 0;
  g_signal_connect_swapped(S, "value-changed", G_CALLBACK(+[](int* N) { ++*N; }), &Changes);
  // None of the defaults is -1, so a getter that left an argument unwritten would show.
  int32_t Min = -1, Max = -1, Inc = -1;
  OVStepperGetRange(S, &Min, &Max, &Inc);
  EXPECT_EQ(Min, 0);
  EXPECT_EQ(Max, 100);
  EXPECT_EQ(Inc, 1);
  OVStepperSetRange(S, 0, 10, 3);
  OVStepperSetValue(S, 20);
  EXPECT_EQ(OVStepperGetValue(S), 10);
  OVStepperSetValue(S, -5);
  EXPECT_EQ(OVStepperGetValue(S), 0);
  EXPECT_EQ(Changes, 0);

  // Steps of 3 from 0: the fourth would give 12 and is cut to 10, and the fifth stays there. Five
  // calls thus make four changes.
  const std::vector<int32_t> Expected = {3, 6, 9, 10, 10};
  for (int32_t Value : Expected) {
    OVStepperStep(S, 1);
    EXPECT_EQ(OVStepperGetValue(S), Value);
  }
  EXPECT_EQ(Changes, 4);  // the step at the maximum changed nothing
  // The arrow buttons step as the user clicks them.
  OwnClick(OVStepperGetButton(S, -1));
  // 10 - 3 = 7, not 9: steps count from the current value and not from multiples of the increment.
  EXPECT_EQ(OVStepperGetValue(S), 7);
  OwnClick(OVStepperGetButton(S, 1));
  EXPECT_EQ(OVStepperGetValue(S), 10);
  EXPECT_EQ(Changes, 6);
  // 10 goes to 7, 4, 1, 0 and stays at 0: four more changes, which makes 10 in total.
  for (int I = 0; I < 5; ++I) OVStepperStep(S, -1);
  EXPECT_EQ(OVStepperGetValue(S), 0);  // no wrap at the minimum either
  EXPECT_EQ(Changes, 10);

  // A new range clamps the value silently; an inverted one collapses.
  OVStepperSetValue(S, 8);
  OVStepperSetRange(S, 2, 5, 1);
  EXPECT_EQ(OVStepperGetValue(S), 5);
  // The maximum lies below the minimum, so it is raised to the minimum and the range becomes 4 to
  // 4, leaving 4 as the one possible value.
  OVStepperSetRange(S, 4, -3, 1);
  OVStepperGetRange(S, &Min, &Max, &Inc);
  EXPECT_EQ(Min, 4);
  EXPECT_EQ(Max, 4);
  EXPECT_EQ(OVStepperGetValue(S), 4);
  EXPECT_EQ(Changes, 10);
  // At the ends of the integer range the step cannot overflow.
  OVStepperSetRange(S, INT32_MIN, INT32_MAX, INT32_MAX);
  OVStepperSetValue(S, INT32_MAX - 1);
  OVStepperStep(S, 1);
  EXPECT_EQ(OVStepperGetValue(S), INT32_MAX);
  OVStepperSetValue(S, INT32_MIN + 1);
  OVStepperStep(S, -1);
  EXPECT_EQ(OVStepperGetValue(S), INT32_MIN);
}

// Interface files name the own widgets: the builder's instances are whole
// (arrows, the pop-up's button) and take their settings from the file,
// in the file's order (a minimum above the default maximum first).
TEST_F(OVOwnViewsGuiTest, TheBuilderMakesWholeSteppersAndComboViewsFromTheirProperties) {
  // Registers the two classes, so the builder can find them by the names used in the XML.
  OVStepperGetType();
  OVComboViewGetType();
  // The minimum of 200 is above the default maximum of 100 until the next property raises it to
  // 400. The value comes last because it is clamped to the range in force when it is set.
  GtkBuilder* Builder = gtk_builder_new_from_string(R"(<interface>
      <object class="OVStepper" id="Stepper">
        <property name="minimum">200</property>
        <property name="maximum">400</property>
        <property name="increment">5</property>
        <property name="value">250</property>
      </object>
      <object class="OVComboView" id="PopUp"><property name="pop-up">True</property></object>
      <object class="OVComboView" id="Editable"/>
    </interface>)",
                                                    -1);
  // Takes a reference of the test's own, so the widgets outlive the builder. It is given back at
  // the end, when the container still holds its own until TearDown.
  GtkWidget* S = Place(GTK_WIDGET(g_object_ref_sink(gtk_builder_get_object(Builder, "Stepper"))), 20, 20, 16, 22);
  GtkWidget* PopUp = Place(GTK_WIDGET(g_object_ref_sink(gtk_builder_get_object(Builder, "PopUp"))), 60, 20, 120, 26);
  GtkWidget* Editable =
      Place(GTK_WIDGET(g_object_ref_sink(gtk_builder_get_object(Builder, "Editable"))), 60, 60, 120, 26);
  g_object_unref(Builder);
  int32_t Min = 0, Max = 0, Inc = 0;
  OVStepperGetRange(S, &Min, &Max, &Inc);
  EXPECT_EQ(Min, 200);
  EXPECT_EQ(Max, 400);
  EXPECT_EQ(Inc, 5);
  EXPECT_EQ(OVStepperGetValue(S), 250);
  OwnClick(OVStepperGetButton(S, 1));
  // 250 + 5 shows that the increment from the XML is used by the arrows and not merely reported.
  EXPECT_EQ(OVStepperGetValue(S), 255);
  EXPECT_TRUE(OVComboViewIsPopUp(PopUp));
  EXPECT_EQ(OVComboViewGetEntry(PopUp), nullptr);
  EXPECT_FALSE(OVComboViewIsPopUp(Editable));
  EXPECT_NE(OVComboViewGetEntry(Editable), nullptr);
  OVComboViewInsert(PopUp, 0, "First");
  OVComboViewSetIndex(PopUp, 0);
  EXPECT_EQ(PopUpTitle(PopUp), "First");
  for (GtkWidget* W : {S, PopUp, Editable}) g_object_unref(W);
}

// --- the path control -------------------------------------------------------------------------------

std::vector<std::string> MenuLabels(GtkMenu* Menu) {
  // Returns the labels from top to bottom, and an empty list for a menu without items. The items
  // stay with the menu; just the list cells are freed.
  std::vector<std::string> Labels;
  GList* Items = gtk_container_get_children(GTK_CONTAINER(Menu));
  for (GList* L = Items; L != nullptr; L = L->next) Labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(L->data)));
  g_list_free(Items);
  return Labels;
}

TEST_F(OVOwnViewsGuiTest, ThePathControlsMenuListsTheComponentsAndAChoiceIsRead) {
  GtkWidget* P = Place(OVPathControlNew(), 20, 20, 200, 26);
  int Chosen = 0;
  g_signal_connect_swapped(P, "chosen", G_CALLBACK(+[](int* N) { ++*N; }), &Chosen);
  OVPathControlSetPath(P, "/home/user/pictures/pic.png");
  EXPECT_EQ(OVPathControlGetPath(P), "/home/user/pictures/pic.png");
  EXPECT_STREQ(gtk_label_get_text(OwnFindLabel(P)), "pic.png");
  // This pointer is used again after later calls of OVPathControlSetPath, so the test relies on
  // the control refilling one menu instead of making a new one.
  GtkMenu* Menu = OVPathControlGetMenu(P);
  ASSERT_NE(Menu, nullptr);
  // The last component comes first and the root last, so item 0 stands for the whole path and a
  // higher index for a shorter one.
  EXPECT_EQ(MenuLabels(Menu), (std::vector<std::string>{"pic.png", "pictures", "user", "home", "/"}));
  EXPECT_EQ(OVPathControlGetClickedPath(P), "");

  // A click pops the menu up; choosing "user" stores the path up to it.
  OwnClick(GTK_BUTTON(P));
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(Menu)) != FALSE; }));
  EXPECT_EQ(Chosen, 0);
  GList* Items = gtk_container_get_children(GTK_CONTAINER(Menu));
  // Item 2 is "user". TRUE also makes GTK close the menu, as a real click on the item would.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(Menu), GTK_WIDGET(g_list_nth_data(Items, 2)), TRUE);
  g_list_free(Items);
  PumpUntilIdle();
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(Menu)));
  EXPECT_EQ(Chosen, 1);
  EXPECT_EQ(OVPathControlGetClickedPath(P), "/home/user");

  struct TCase {
    int32_t Index;
    const char* Clicked;
  };
  // The order of the cases matters: 5 and -1 are out of range and must leave the "/" chosen by
  // case 4 in place. Two valid choices on top of the first give a count of 3.
  for (const TCase& Case : std::vector<TCase>{{0, "/home/user/pictures/pic.png"}, {4, "/"}, {5, "/"}, {-1, "/"}}) {
    OVPathControlChoose(P, Case.Index);
    EXPECT_EQ(OVPathControlGetClickedPath(P), Case.Clicked) << Case.Index;
  }
  EXPECT_EQ(Chosen, 3);  // out-of-range choices are ignored

  // A new path forgets the choice; a relative one has no root, and extra
  // slashes make no empty components.
  OVPathControlSetPath(P, "docs//notes/");
  EXPECT_EQ(OVPathControlGetClickedPath(P), "");
  EXPECT_EQ(MenuLabels(Menu), (std::vector<std::string>{"notes", "docs"}));
  OVPathControlChoose(P, 0);
  // The path is put together from its components, so the doubled and the trailing slash of the
  // input are gone.
  EXPECT_EQ(OVPathControlGetClickedPath(P), "docs/notes");
  // No path: no menu to pop up.
  OVPathControlSetPath(P, "");
  EXPECT_TRUE(MenuLabels(Menu).empty());
  EXPECT_STREQ(gtk_label_get_text(OwnFindLabel(P)), "");
  OwnClick(GTK_BUTTON(P));
  // OwnClick has already pumped until idle, so a menu that was going to open would be mapped by
  // now.
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(Menu)));
}

}  // namespace
