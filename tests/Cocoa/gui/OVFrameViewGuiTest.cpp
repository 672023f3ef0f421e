#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVWindow.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// The exact-frame container in windows on a display: allocations at the
// frames, autoresizing when the content's size changes, small frames
// growing to the theme's sizes, z order, and the <packing> of interface
// files.

namespace {

struct TFrameGuiColor {
  double R, G, B;
  uint32_t rgb() const {
    return (uint32_t(std::lround(R * 255)) << 16) | (uint32_t(std::lround(G * 255)) << 8) |
           uint32_t(std::lround(B * 255));
  }
};

const TFrameGuiColor FrameGuiRed{1, 0, 0}, FrameGuiBlue{0, 0, 1}, FrameGuiGreen{0, 1, 0};

// Lets the draw go on, as the framework's views do (the frame view draws the
// windowless children above a windowed one after it).
gboolean FrameGuiPaint(GtkWidget*, cairo_t* Cr, gpointer Color) {
  const auto* C = static_cast<const TFrameGuiColor*>(Color);
  cairo_set_source_rgb(Cr, C->R, C->G, C->B);
  cairo_paint(Cr);
  return FALSE;
}

// A child with a GdkWindow of its own, painted in one colour.
GtkWidget* FrameGuiWindowedPatch(const TFrameGuiColor& Color) {
  GtkWidget* W = gtk_drawing_area_new();
  g_signal_connect(W, "draw", G_CALLBACK(FrameGuiPaint), const_cast<TFrameGuiColor*>(&Color));
  gtk_widget_show(W);
  return W;
}

// The same without a window: drawn into its parent's.
GtkWidget* FrameGuiWindowlessPatch(const TFrameGuiColor& Color) {
  GtkWidget* W = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  g_signal_connect(W, "draw", G_CALLBACK(FrameGuiPaint), const_cast<TFrameGuiColor*>(&Color));
  gtk_widget_show(W);
  return W;
}

std::string FrameGuiText(const CGRect& R) {
  return "(" + std::to_string(R.origin.x) + ", " + std::to_string(R.origin.y) + ", " + std::to_string(R.size.width) +
         ", " + std::to_string(R.size.height) + ")";
}

bool FrameGuiSame(const CGRect& A, const CGRect& B) {
  return A.origin.x == B.origin.x && A.origin.y == B.origin.y && A.size.width == B.size.width &&
         A.size.height == B.size.height;
}

// The pixels a frame covers: its edges rounded.
CGRect FrameGuiPixels(const CGRect& F) {
  const double L = std::lround(F.origin.x), T = std::lround(F.origin.y);
  const double R = std::lround(F.origin.x + F.size.width), B = std::lround(F.origin.y + F.size.height);
  return CGRect{{L, T}, {R - L, B - T}};
}

// The pixels a child of a frame view covers: its frame's, grown to the
// child's minimum size (the theme's) from the top-left corner.
CGRect FrameGuiGrown(GtkWidget* Child, const CGRect& Frame) {
  GtkRequisition Minimum;
  gtk_widget_get_preferred_size(Child, &Minimum, nullptr);
  CGRect R = FrameGuiPixels(Frame);
  R.size.width = std::max(R.size.width, double(Minimum.width));
  R.size.height = std::max(R.size.height, double(Minimum.height));
  return R;
}

// Waits until the window of Widget has painted everything queued so far.
void FrameGuiPainted(GtkWidget* Widget) {
  GtkWidget* Top = gtk_widget_get_toplevel(Widget);
  GdkFrameClock* Clock = gtk_widget_get_frame_clock(Top);
  ASSERT_NE(Clock, nullptr);
  int Paints = 0;
  const gulong Handler =
      g_signal_connect_swapped(Clock, "after-paint", G_CALLBACK(+[](int* N) { ++*N; }), &Paints);
  gtk_widget_queue_draw(Top);
  EXPECT_TRUE(PumpUntil([&] { return Paints > 0; }));
  g_signal_handler_disconnect(Clock, Handler);
  PumpUntilIdle();
}

// A picture of a window, read in the coordinates of one of its widgets.
class TFrameGuiShot {
public:
  TFrameGuiShot(GtkWidget* Within) {
    GtkWidget* Top = gtk_widget_get_toplevel(Within);
    gtk_widget_translate_coordinates(Within, Top, 0, 0, &fX, &fY);
    GtkAllocation A;
    gtk_widget_get_allocation(Top, &A);
    fX += A.x;
    fY += A.y;
    GdkWindow* Window = gtk_widget_get_window(Top);
    fImage = gdk_pixbuf_get_from_window(Window, 0, 0, gdk_window_get_width(Window), gdk_window_get_height(Window));
  }
  ~TFrameGuiShot() {
    if (fImage != nullptr) g_object_unref(fImage);
  }
  TFrameGuiShot(const TFrameGuiShot&) = delete;
  TFrameGuiShot& operator=(const TFrameGuiShot&) = delete;

  bool valid() const { return fImage != nullptr; }
  // 0xRRGGBB, or 0xFF000000 outside the picture.
  uint32_t at(int X, int Y) const {
    X += fX;
    Y += fY;
    if (fImage == nullptr || X < 0 || Y < 0 || X >= gdk_pixbuf_get_width(fImage) || Y >= gdk_pixbuf_get_height(fImage))
      return 0xFF000000u;
    const guchar* P = gdk_pixbuf_get_pixels(fImage) + Y * gdk_pixbuf_get_rowstride(fImage) +
                      X * gdk_pixbuf_get_n_channels(fImage);
    return (uint32_t(P[0]) << 16) | (uint32_t(P[1]) << 8) | P[2];
  }

private:
  GdkPixbuf* fImage = nullptr;
  int fX = 0, fY = 0;
};

class OVFrameViewGuiTest : public testing::Test {
protected:
  void TearDown() override {
    for (OVHandle H : fHandles) OVObjectDispose(H);
    for (GtkWidget* W : fToplevels) gtk_widget_destroy(W);
    PumpUntilIdle();
  }

  OVHandle MakeWindow(double Width, double Height) {
    OVHandle H = OVWindowCreate(15, CGRect{{60, 60}, {Width, Height}});
    if (H != nullptr) fHandles.push_back(H);
    return H;
  }

  static GtkWidget* Content(OVHandle H) { return dynamic_cast<OVWindow*>(H)->contentView(); }

  static void ShowAndWait(OVHandle H) {
    const int32_t Visible = 1;
    OVObjectSetProp(H, prWindowVisible, 0, &Visible, sizeof Visible);
    WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(H)));
  }

  static CGSize ContentSize(GtkWidget* View) {
    GtkAllocation A;
    gtk_widget_get_allocation(View, &A);
    return CGSize{double(A.width), double(A.height)};
  }

  // Where the child lies in its frame view (which has no window: both
  // allocations are in the coordinates of the window they draw into).
  static CGRect Placed(GtkWidget* Child) {
    GtkAllocation V, A;
    gtk_widget_get_allocation(gtk_widget_get_parent(Child), &V);
    gtk_widget_get_allocation(Child, &A);
    return CGRect{{double(A.x - V.x), double(A.y - V.y)}, {double(A.width), double(A.height)}};
  }

  // Resizes the window by (DX, DY) and waits for the content to follow.
  static void Grow(OVHandle H, double DX, double DY) {
    CGRect Bounds{};
    OVObjectGetProp(H, prWindowBounds, 0, &Bounds, sizeof Bounds);
    const CGSize Before = ContentSize(Content(H));
    Bounds.size.width += DX;
    Bounds.size.height += DY;
    OVObjectSetProp(H, prWindowBounds, 0, &Bounds, sizeof Bounds);
    // Settled: the content has its size and the window manager its frame.
    CGSize Now{};
    ASSERT_TRUE(PumpUntil([&] {
      Now = ContentSize(Content(H));
      CGRect Framed{};
      OVObjectGetProp(H, prWindowBounds, 0, &Framed, sizeof Framed);
      return Now.width == Before.width + DX && Now.height == Before.height + DY && FrameGuiSame(Framed, Bounds) &&
             dynamic_cast<OVWindow*>(H)->frameSettled();
    })) << Now.width << " x " << Now.height;
    PumpUntilIdle();
  }

  // A child placed at the bottom edge of H's reported client area, anchored to
  // the top, is still at that edge once H shows, and the content has the
  // reported size.
  static void ExpectFilledForItsClientSize(OVHandle H) {
    CGRect Client{};
    OVObjectGetProp(H, prWindowClientRect, 0, &Client, sizeof Client);
    GtkWidget* View = Content(H);
    GtkWidget* Bottom = gtk_label_new("Bottom");
    OVFrameViewPut(View, Bottom, CGRect{{10, Client.size.height - 20}, {80, 20}});
    OVFrameViewSetChildMask(View, Bottom, OVAutoresizeMaxX | OVAutoresizeMaxY);
    gtk_widget_show(Bottom);
    ShowAndWait(H);
    const CGSize Size = ContentSize(View);
    EXPECT_EQ(Size.width, Client.size.width);
    EXPECT_EQ(Size.height, Client.size.height);
    EXPECT_TRUE(FrameGuiSame(Placed(Bottom), CGRect{{10, Size.height - 20}, {80, 20}})) << FrameGuiText(Placed(Bottom));
  }

  std::vector<OVHandle> fHandles;
  std::vector<GtkWidget*> fToplevels;
};

// --- exact frames -------------------------------------------------------------------------------

TEST_F(OVFrameViewGuiTest, ChildrenTakeTheirExactFramesAndHiddenOnesNothing) {
  OVHandle H = MakeWindow(400, 300);
  ASSERT_NE(H, nullptr);
  GtkWidget* View = Content(H);
  ASSERT_TRUE(OVIsFrameView(View));
  EXPECT_FALSE(gtk_widget_get_has_window(View));
  struct TPlaced {
    GtkWidget* Widget;
    CGRect Frame;
  };
  // A wrapping label asks for the height of its width, two lines here (at
  // its narrowest, a word a line, it would be far taller).
  GtkWidget* Wrapping = gtk_label_new("The quick brown fox jumps over the lazy dog, again and again.");
  gtk_label_set_line_wrap(GTK_LABEL(Wrapping), TRUE);
  const std::vector<TPlaced> Children = {
      // Frames the theme's button and entry fit (see the small frames below).
      {gtk_button_new_with_label("OK"), {{20, 30}, {80, 34}}},
      {gtk_entry_new(), {{20, 70}, {170, 34}}},
      {gtk_label_new("Name:"), {{200, 30}, {100, 17}}},
      {FrameGuiWindowedPatch(FrameGuiRed), {{300, 200}, {40, 30}}},
      {gtk_check_button_new_with_label("Check"), {{200, 70}, {120, 24}}},
      {Wrapping, {{20, 150}, {300, 40}}},
  };
  for (const TPlaced& C : Children) {
    OVFrameViewPut(View, C.Widget, C.Frame);
    gtk_widget_show(C.Widget);
  }
  GtkWidget* Hidden = gtk_button_new_with_label("Later");
  OVFrameViewPut(View, Hidden, CGRect{{10, 120}, {70, 34}});
  ShowAndWait(H);

  for (const TPlaced& C : Children) {
    SCOPED_TRACE(G_OBJECT_TYPE_NAME(C.Widget));
    EXPECT_TRUE(FrameGuiSame(Placed(C.Widget), C.Frame)) << FrameGuiText(Placed(C.Widget));
    EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(View, C.Widget), C.Frame));
    EXPECT_TRUE(gtk_widget_get_mapped(C.Widget));
  }
  // A hidden child was never allocated; shown, it takes its frame.
  GtkAllocation Never;
  gtk_widget_get_allocation(Hidden, &Never);
  EXPECT_EQ(Never.x, -1);
  EXPECT_FALSE(gtk_widget_get_mapped(Hidden));
  gtk_widget_show(Hidden);
  EXPECT_TRUE(PumpUntil([&] { return FrameGuiSame(Placed(Hidden), CGRect{{10, 120}, {70, 34}}); }))
      << FrameGuiText(Placed(Hidden));

  // The frame as child properties; a written frame moves the child.
  double X = 0, Y = 0, W = 0, Ht = 0;
  gtk_container_child_get(GTK_CONTAINER(View), Children[1].Widget, "x", &X, "y", &Y, "width", &W, "height", &Ht,
                          nullptr);
  EXPECT_EQ(X, 20);
  EXPECT_EQ(Y, 70);
  EXPECT_EQ(W, 170);
  EXPECT_EQ(Ht, 34);
  OVFrameViewSetChildFrame(View, Children[1].Widget, CGRect{{30, 100}, {-10, 36}});
  EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(View, Children[1].Widget), CGRect{{30, 100}, {0, 36}}));
  OVFrameViewSetChildFrame(View, Children[1].Widget, CGRect{{30, 100}, {170, 36}});
  EXPECT_TRUE(PumpUntil([&] { return FrameGuiSame(Placed(Children[1].Widget), CGRect{{30, 100}, {170, 36}}); }));

  // The picture: the patch fills its frame, not a pixel more.
  FrameGuiPainted(View);
  TFrameGuiShot Shot(View);
  ASSERT_TRUE(Shot.valid());
  EXPECT_EQ(Shot.at(300, 200), FrameGuiRed.rgb());
  EXPECT_EQ(Shot.at(339, 229), FrameGuiRed.rgb());
  EXPECT_NE(Shot.at(299, 200), FrameGuiRed.rgb());
  EXPECT_NE(Shot.at(340, 229), FrameGuiRed.rgb());
  EXPECT_NE(Shot.at(339, 230), FrameGuiRed.rgb());

  // The view asks for no space: a child far outside does not grow the window.
  GtkRequisition Minimum, Natural;
  gtk_widget_get_preferred_size(View, &Minimum, &Natural);
  EXPECT_EQ(Natural.width, 0);
  EXPECT_EQ(Natural.height, 0);
  const CGSize Before = ContentSize(View);
  GtkWidget* Far = FrameGuiWindowedPatch(FrameGuiBlue);
  OVFrameViewPut(View, Far, CGRect{{900, 900}, {400, 400}});
  PumpUntilIdle();
  EXPECT_EQ(ContentSize(View).width, Before.width);
  EXPECT_EQ(ContentSize(View).height, Before.height);

  // Removal takes the child out of the list.
  g_object_ref(Hidden);
  gtk_container_remove(GTK_CONTAINER(View), Hidden);
  EXPECT_EQ(gtk_widget_get_parent(Hidden), nullptr);
  gtk_widget_destroy(Hidden);
  g_object_unref(Hidden);
  GList* Left = gtk_container_get_children(GTK_CONTAINER(View));
  EXPECT_EQ(g_list_length(Left), Children.size() + 1);
  g_list_free(Left);
}

// --- autoresizing ----------------------------------------------------------------------------------

// Once a window of a style has been framed, the next one of that style
// reports its real client size before it is shown: a child placed then at
// the bottom edge, anchored to the top, is still at that edge when it shows.
TEST_F(OVFrameViewGuiTest, ALaterWindowOfAStyleIsFilledForItsRealClientSize) {
  OVHandle First = MakeWindow(300, 200);
  ASSERT_NE(First, nullptr);
  ShowAndWait(First);
  OVHandle H = MakeWindow(300, 200);
  ASSERT_NE(H, nullptr);
  ExpectFilledForItsClientSize(H);
}

// The first window of a process has no earlier one to learn the window
// manager's frame from: the window manager is asked for the frame of a
// window of its kind before it shows, so its content has the size it
// reported before, and a child placed at the bottom edge stays at that edge.
TEST_F(OVFrameViewGuiTest, TheFirstWindowOfAProcessIsFilledForItsRealClientSize) {
  OVHandle H = MakeWindow(300, 200);
  ASSERT_NE(H, nullptr);
  ExpectFilledForItsClientSize(H);
}

TEST_F(OVFrameViewGuiTest, ResizingTheContentMovesAndSizesChildrenByTheirMasks) {
  OVHandle H = MakeWindow(420, 320);
  ASSERT_NE(H, nullptr);
  GtkWidget* View = Content(H);
  // Put before the window is shown, 10 px from the right of the client area
  // the window reports then; anchored right, it keeps that margin whatever
  // size the content settles at.
  CGRect Client{};
  OVObjectGetProp(H, prWindowClientRect, 0, &Client, sizeof Client);
  GtkWidget* Early = gtk_button_new_with_label("Early");
  OVFrameViewPut(View, Early, CGRect{{Client.size.width - 90, 150}, {80, 34}});
  OVFrameViewSetChildMask(View, Early, OVAutoresizeMinX | OVAutoresizeMaxY);
  gtk_widget_show(Early);
  ShowAndWait(H);
  const CGSize S0 = ContentSize(View);
  ASSERT_GT(S0.width, 200);
  ASSERT_GT(S0.height, 200);
  EXPECT_TRUE(FrameGuiSame(Placed(Early), CGRect{{S0.width - 90, 150}, {80, 34}})) << FrameGuiText(Placed(Early));

  struct TChild {
    const char* Name;
    GtkWidget* Widget;
    CGRect Frame;
    uint32_t Mask;
  };
  std::vector<TChild> Children = {
      // Anchored right and top: keeps its right margin of 20. (Every frame
      // fits the theme's minimum of its kind.)
      {"right", gtk_button_new_with_label("Right"), {{S0.width - 100, 10}, {80, 34}},
       OVAutoresizeMinX | OVAutoresizeMaxY},
      // Anchored left, right and top: stretches.
      {"stretch", gtk_entry_new(), {{10, 50}, {S0.width - 20, 34}}, OVAutoresizeWidth | OVAutoresizeMaxY},
      // Anchored right and bottom.
      {"corner", FrameGuiWindowedPatch(FrameGuiGreen), {{S0.width - 60, S0.height - 40}, {50, 30}},
       OVAutoresizeMinX | OVAutoresizeMinY},
      // Anchored nowhere: the margins share the change.
      {"floating", gtk_label_new("Float"), {{100, 100}, {60, 20}},
       OVAutoresizeMinX | OVAutoresizeMaxX | OVAutoresizeMinY | OVAutoresizeMaxY},
      // Fixed.
      {"fixed", gtk_check_button_new_with_label("Fixed"), {{10, 200}, {90, 24}}, 0},
  };
  for (const TChild& C : Children) {
    OVFrameViewPut(View, C.Widget, C.Frame);
    OVFrameViewSetChildMask(View, C.Widget, C.Mask);
    gtk_widget_show(C.Widget);
  }
  PumpUntilIdle();
  const auto ExpectAt = [&](const CGSize Size) {
    for (const TChild& C : Children) {
      SCOPED_TRACE(C.Name);
      const CGRect Wanted = OVAutoresizeFrame(C.Frame, C.Mask, S0, Size);
      EXPECT_TRUE(FrameGuiSame(Placed(C.Widget), FrameGuiPixels(Wanted)))
          << FrameGuiText(Placed(C.Widget)) << " for " << FrameGuiText(Wanted);
    }
  };

  Grow(H, 200, 100);
  const CGSize S1 = ContentSize(View);
  ExpectAt(S1);
  // Hand-computed for the anchored ones.
  EXPECT_EQ(Placed(Children[0].Widget).origin.x, S1.width - 100);
  EXPECT_EQ(Placed(Children[1].Widget).size.width, S1.width - 20);
  EXPECT_EQ(Placed(Children[2].Widget).origin.y, S1.height - 40);
  EXPECT_TRUE(FrameGuiSame(Placed(Children[4].Widget), Children[4].Frame));
  EXPECT_EQ(Placed(Early).origin.x, S1.width - 90);

  // Through a larger size and back to a middle one: the same as going there at once.
  Grow(H, -100, -50);
  ExpectAt(ContentSize(View));
  EXPECT_EQ(Placed(Children[0].Widget).origin.x, S0.width + 100 - 100);

  // A frame written now is the new reference.
  const CGSize S2 = ContentSize(View);
  OVFrameViewSetChildFrame(View, Children[0].Widget, CGRect{{20, 10}, {80, 34}});
  Grow(H, 50, 0);
  EXPECT_TRUE(FrameGuiSame(Placed(Children[0].Widget), CGRect{{70, 10}, {80, 34}}))
      << FrameGuiText(Placed(Children[0].Widget));
  EXPECT_EQ(ContentSize(View).width, S2.width + 50);

  // A size given to a view that has none yet is the reference of its children.
  GtkWidget* Box = OVFrameViewNew();
  g_object_ref_sink(Box);
  GtkWidget* Inner = gtk_label_new("Inner");
  OVFrameViewPut(Box, Inner, CGRect{{150, 5}, {40, 20}});
  OVFrameViewSetChildMask(Box, Inner, OVAutoresizeMinX);
  EXPECT_EQ(OVFrameViewGetSize(Box).width, 0);
  OVFrameViewSetSize(Box, CGSize{200, 100});
  OVFrameViewSetSize(Box, CGSize{260, 100});
  EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(Box, Inner), CGRect{{210, 5}, {40, 20}}));
  gtk_widget_destroy(Box);
  g_object_unref(Box);
}

// --- small frames ----------------------------------------------------------------------------------------

// Frames laid out for smaller controls (14 px high, as interface files have
// them) grow to the theme's minimum sizes: no widget is allocated below
// them, none is squeezed by a stylesheet, and the frame the program reads
// back stays as set.
// A panel in a panel, as a program lays them out: the outer one framed
// anew, then its child for that size, before GTK allocates either. The
// outer one takes the new size at once, so the allocation moves the child
// no more (taken only then, the child would shrink by the change twice).
TEST_F(OVFrameViewGuiTest, APanelFramedAnewTakesItsSizeAtOnceSoItsChildKeepsTheFrameSetForIt) {
  GtkWidget* Holder = OVFrameViewNew();
  g_object_ref_sink(Holder);
  GtkWidget* Panel = OVFrameViewNew();
  GtkWidget* Child = FrameGuiWindowlessPatch(FrameGuiRed);
  constexpr uint32_t Sizable = OVAutoresizeWidth | OVAutoresizeHeight;
  OVFrameViewPut(Holder, Panel, CGRect{{0, 50}, {600, 400}});
  OVFrameViewSetChildMask(Holder, Panel, Sizable);
  OVFrameViewPut(Panel, Child, CGRect{{0, 0}, {600, 400}});
  OVFrameViewSetChildMask(Panel, Child, Sizable);
  gtk_widget_show(Panel);
  gtk_widget_show(Holder);
  auto Allocate = [&] {
    gtk_widget_get_preferred_size(Holder, nullptr, nullptr);
    GtkAllocation A{0, 0, 600, 450};
    gtk_widget_size_allocate(Holder, &A);
  };
  Allocate();
  ASSERT_TRUE(FrameGuiSame(Placed(Child), CGRect{{0, 0}, {600, 400}})) << FrameGuiText(Placed(Child));

  OVFrameViewSetChildFrame(Holder, Panel, CGRect{{0, 50}, {400, 300}});
  EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(Panel, Child), CGRect{{0, 0}, {400, 300}}));
  OVFrameViewSetChildFrame(Panel, Child, CGRect{{0, 0}, {400, 300}});
  Allocate();
  EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(Panel, Child), CGRect{{0, 0}, {400, 300}}))
      << FrameGuiText(OVFrameViewGetChildFrame(Panel, Child));
  EXPECT_TRUE(FrameGuiSame(Placed(Child), CGRect{{0, 0}, {400, 300}})) << FrameGuiText(Placed(Child));
  // Its autoresizing goes on from there.
  OVFrameViewSetChildFrame(Holder, Panel, CGRect{{0, 50}, {500, 350}});
  Allocate();
  EXPECT_TRUE(FrameGuiSame(Placed(Child), CGRect{{0, 0}, {500, 350}})) << FrameGuiText(Placed(Child));
  gtk_widget_destroy(Holder);
  g_object_unref(Holder);
}

TEST_F(OVFrameViewGuiTest, ControlsOfEveryKindInFourteenPixelFramesGrowToTheThemesMinimumWithoutWarnings) {
  // Each kind is made twice: once for a frame view, once for a plain GTK
  // window, where nothing but the theme decides its minimum size.
  const std::vector<std::pair<const char*, std::function<GtkWidget*()>>> Kinds = {
      {"button", [] { return gtk_button_new_with_label("Button"); }},
      {"check", [] { return gtk_check_button_new_with_label("Check"); }},
      {"radio", [] { return gtk_radio_button_new_with_label(nullptr, "Radio"); }},
      {"entry",
       [] {
         GtkWidget* Entry = gtk_entry_new();
         gtk_entry_set_text(GTK_ENTRY(Entry), "Text");
         return Entry;
       }},
      {"label", [] { return gtk_label_new("Label"); }},
      {"scale",
       [] {
         GtkWidget* Scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
         gtk_scale_set_draw_value(GTK_SCALE(Scale), FALSE);
         gtk_range_set_value(GTK_RANGE(Scale), 30);
         return Scale;
       }},
      {"progress",
       [] {
         GtkWidget* Progress = gtk_progress_bar_new();
         gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(Progress), 0.4);
         return Progress;
       }},
      {"notebook",
       [] {
         GtkWidget* Notebook = gtk_notebook_new();
         for (const char* Tab : {"One", "Two"})
           gtk_notebook_append_page(GTK_NOTEBOOK(Notebook), OVFrameViewNew(), gtk_label_new(Tab));
         return Notebook;
       }},
      {"scroll view",
       [] {
         GtkWidget* Scroller = gtk_scrolled_window_new(nullptr, nullptr);
         gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(Scroller), FALSE);
         GtkWidget* Document = OVFrameViewNew();
         gtk_widget_set_size_request(Document, 60, 200);
         OVFrameViewPut(Document, gtk_button_new_with_label("Inside"), CGRect{{4, 4}, {60, 14}});
         gtk_container_add(GTK_CONTAINER(Scroller), Document);  // through a viewport
         return Scroller;
       }},
      {"box",
       [] {
         GtkWidget* Frame = gtk_frame_new("Box");
         gtk_container_add(GTK_CONTAINER(Frame), OVFrameViewNew());
         return Frame;
       }},
  };
  // Rows far enough apart for every kind's minimum.
  constexpr double Row = 70;
  OVHandle H = MakeWindow(420, 20 + Row * double(Kinds.size()));
  ASSERT_NE(H, nullptr);
  GtkWidget* View = Content(H);
  GtkWidget* Plain = ShowTestWindow(200, 100);
  fToplevels.push_back(Plain);
  GtkWidget* PlainBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(Plain), PlainBox);
  std::vector<GtkWidget*> Inside, Outside;
  for (size_t I = 0; I < Kinds.size(); ++I) {
    Inside.push_back(Kinds[I].second());
    OVFrameViewPut(View, Inside.back(), CGRect{{10, 10 + Row * I}, {90, 14}});
    gtk_widget_show_all(Inside.back());
    Outside.push_back(Kinds[I].second());
    gtk_box_pack_start(GTK_BOX(PlainBox), Outside.back(), FALSE, FALSE, 0);
  }
  gtk_widget_show_all(PlainBox);
  ShowAndWait(H);
  FrameGuiPainted(View);
  // The kit fails the test on any GTK warning.
  TFrameGuiShot Shot(View);
  ASSERT_TRUE(Shot.valid());
  const CGSize Size = ContentSize(View);
  const uint32_t Background = Shot.at(int(Size.width) - 5, int(Size.height) - 5);
  int Grown = 0;
  for (size_t I = 0; I < Kinds.size(); ++I) {
    SCOPED_TRACE(Kinds[I].first);
    const CGRect Wanted{{10, 10 + Row * I}, {90, 14}};
    EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(View, Inside[I]), Wanted)) << "the frame stays as set";
    // The theme's minimum, the same as in a plain window.
    GtkRequisition Minimum, Theme;
    gtk_widget_get_preferred_size(Inside[I], &Minimum, nullptr);
    gtk_widget_get_preferred_size(Outside[I], &Theme, nullptr);
    EXPECT_EQ(Minimum.width, Theme.width);
    EXPECT_EQ(Minimum.height, Theme.height);
    const CGRect Taken = Placed(Inside[I]);
    const CGRect Expected{Wanted.origin,
                          {std::max(90.0, double(Minimum.width)), std::max(14.0, double(Minimum.height))}};
    EXPECT_TRUE(FrameGuiSame(Taken, Expected)) << FrameGuiText(Taken) << " for " << FrameGuiText(Expected);
    if (Taken.size.height > 14) ++Grown;
    // Something is drawn inside, nothing in the gaps around it.
    bool Drawn = false;
    for (int Y = int(Taken.origin.y); Y < int(Taken.origin.y + Taken.size.height) && !Drawn; ++Y)
      for (int X = 10; X < int(10 + Taken.size.width) && !Drawn; ++X) Drawn = Shot.at(X, Y) != Background;
    EXPECT_TRUE(Drawn);
    for (int X = 4; X < int(16 + Taken.size.width); ++X) {
      EXPECT_EQ(Shot.at(X, int(Taken.origin.y) - 4), Background) << X;
      EXPECT_EQ(Shot.at(X, int(Taken.origin.y + Taken.size.height) + 4), Background) << X;
    }
  }
  // The theme's button, check box, entry, tabs and scroll bars need more
  // than 14 px.
  EXPECT_GE(Grown, 5);
}

// --- z order ------------------------------------------------------------------------------------------

TEST_F(OVFrameViewGuiTest, LaterChildrenLieOnTopAndRestackingChangesThat) {
  OVHandle H = MakeWindow(400, 300);
  ASSERT_NE(H, nullptr);
  GtkWidget* View = Content(H);
  ShowAndWait(H);
  struct TMaker {
    const char* Name;
    std::function<GtkWidget*(const TFrameGuiColor&)> Make;
    double Left;
  };
  const TMaker Makers[] = {{"own windows", FrameGuiWindowedPatch, 10}, {"no windows", FrameGuiWindowlessPatch, 200}};
  for (const TMaker& M : Makers) {
    SCOPED_TRACE(M.Name);
    const auto ColorAt = [&] {
      FrameGuiPainted(View);
      return TFrameGuiShot(View).at(int(M.Left) + 50, 50);
    };
    GtkWidget* Red = M.Make(FrameGuiRed);
    GtkWidget* Blue = M.Make(FrameGuiBlue);
    OVFrameViewPut(View, Red, CGRect{{M.Left, 10}, {60, 60}});
    OVFrameViewPut(View, Blue, CGRect{{M.Left + 30, 40}, {60, 60}});
    EXPECT_EQ(ColorAt(), FrameGuiBlue.rgb());
    OVFrameViewRestack(View, Red, true);
    EXPECT_EQ(ColorAt(), FrameGuiRed.rgb());
    // Directly below Red, above Blue.
    GtkWidget* Green = M.Make(FrameGuiGreen);
    OVFrameViewPut(View, Green, CGRect{{M.Left + 20, 20}, {60, 60}}, Red);
    EXPECT_EQ(ColorAt(), FrameGuiRed.rgb());
    gtk_widget_hide(Red);
    EXPECT_EQ(ColorAt(), FrameGuiGreen.rgb());
    gtk_widget_show(Red);
    OVFrameViewRestack(View, Red, false);
    EXPECT_EQ(ColorAt(), FrameGuiGreen.rgb());
    OVFrameViewRestack(View, Green, false);
    EXPECT_EQ(ColorAt(), FrameGuiBlue.rgb());
    GList* Order = gtk_container_get_children(GTK_CONTAINER(View));
    std::vector<GtkWidget*> Ours;
    for (GList* L = Order; L != nullptr; L = L->next)
      if (L->data == Red || L->data == Green || L->data == Blue) Ours.push_back(GTK_WIDGET(L->data));
    g_list_free(Order);
    EXPECT_EQ(Ours, (std::vector<GtkWidget*>{Green, Red, Blue}));
  }

  // Clicks reach the child on top: GDK picks the window under the pointer.
  GtkWidget* Under = gtk_button_new_with_label("Under");
  GtkWidget* Over = gtk_button_new_with_label("Over");
  OVFrameViewPut(View, Under, CGRect{{10, 150}, {100, 40}});
  OVFrameViewPut(View, Over, CGRect{{60, 170}, {100, 40}});
  gtk_widget_show(Under);
  gtk_widget_show(Over);
  FrameGuiPainted(View);
  GdkDevice* Pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  int RootX = 0, RootY = 0, X = 0, Y = 0;
  gtk_widget_translate_coordinates(View, gtk_widget_get_toplevel(View), 0, 0, &X, &Y);
  gdk_window_get_root_coords(gtk_widget_get_window(gtk_widget_get_toplevel(View)), X + 80, Y + 180, &RootX, &RootY);
  const auto Picked = [&] {
    FrameGuiPainted(View);
    gdk_device_warp(Pointer, gdk_screen_get_default(), RootX, RootY);
    PumpUntilIdle();
    GdkWindow* At = gdk_device_get_window_at_position(Pointer, nullptr, nullptr);
    gpointer Owner = nullptr;
    if (At != nullptr) gdk_window_get_user_data(At, &Owner);
    return static_cast<GtkWidget*>(Owner);
  };
  EXPECT_EQ(Picked(), Over);
  OVFrameViewRestack(View, Under, true);
  EXPECT_EQ(Picked(), Under);
  OVFrameViewRestack(View, Under, false);
  EXPECT_EQ(Picked(), Over);
}

// A windowless child above a sibling with a window of its own (a label on a
// picture) is seen where they overlap, on screen, as the z order says; a
// windowed sibling above both still covers it.
TEST_F(OVFrameViewGuiTest, AWindowlessChildAboveAWindowedSiblingIsSeenOnIt) {
  OVHandle H = MakeWindow(300, 200);
  ASSERT_NE(H, nullptr);
  GtkWidget* View = Content(H);
  ShowAndWait(H);
  GtkWidget* Picture = FrameGuiWindowedPatch(FrameGuiRed);
  GtkWidget* Label = FrameGuiWindowlessPatch(FrameGuiBlue);
  OVFrameViewPut(View, Picture, CGRect{{10, 10}, {200, 150}});
  OVFrameViewPut(View, Label, CGRect{{150, 100}, {100, 30}});
  const auto ColorAt = [&](int X, int Y) {
    FrameGuiPainted(View);
    return TFrameGuiShot(View).at(X, Y);
  };
  struct TSpot {
    const char* Where;
    int X, Y;
    uint32_t Color;
  };
  const TSpot Spots[] = {{"the picture alone", 50, 50, FrameGuiRed.rgb()},
                         {"the label on the picture", 170, 110, FrameGuiBlue.rgb()},
                         {"the label past the picture", 230, 110, FrameGuiBlue.rgb()}};
  for (const TSpot& S : Spots) EXPECT_EQ(ColorAt(S.X, S.Y), S.Color) << S.Where;
  // A text change of the label is redrawn on the picture too.
  FrameGuiPainted(View);
  g_signal_handlers_disconnect_matched(Label, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(FrameGuiPaint), nullptr);
  g_signal_connect(Label, "draw", G_CALLBACK(FrameGuiPaint), const_cast<TFrameGuiColor*>(&FrameGuiGreen));
  gtk_widget_queue_draw(Label);
  EXPECT_TRUE(PumpUntil([&] { return TFrameGuiShot(View).at(170, 110) == FrameGuiGreen.rgb(); }));
  // A windowed child above the label covers it.
  GtkWidget* Top = FrameGuiWindowedPatch(FrameGuiBlue);
  OVFrameViewPut(View, Top, CGRect{{160, 105}, {20, 20}});
  EXPECT_EQ(ColorAt(170, 110), FrameGuiBlue.rgb());
  EXPECT_EQ(ColorAt(200, 110), FrameGuiGreen.rgb());
}

// --- interface files ----------------------------------------------------------------------------------

TEST_F(OVFrameViewGuiTest, PackingInAnInterfaceFileSetsFramesAndMasks) {
  OVFrameViewGetType();
  GError* Error = nullptr;
  GtkBuilder* Builder = gtk_builder_new();
  ASSERT_TRUE(gtk_builder_add_from_file(Builder, KX_TEST_DATA_DIR "/frame-view/FrameViewPacking.ui", &Error))
      << (Error != nullptr ? Error->message : "");
  GtkWidget* Window = GTK_WIDGET(gtk_builder_get_object(Builder, "window"));
  fToplevels.push_back(Window);
  GtkWidget* View = GTK_WIDGET(gtk_builder_get_object(Builder, "Content"));
  GtkWidget* Ok = GTK_WIDGET(gtk_builder_get_object(Builder, "Ok"));
  GtkWidget* Name = GTK_WIDGET(gtk_builder_get_object(Builder, "Name"));
  GtkWidget* Natural = GTK_WIDGET(gtk_builder_get_object(Builder, "Natural"));
  g_object_unref(Builder);
  ASSERT_TRUE(OVIsFrameView(View));
  EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(View, Ok), CGRect{{210, 20}, {80, 24}}));
  EXPECT_EQ(OVFrameViewGetChildMask(View, Ok), OVAutoresizeMinX | OVAutoresizeMaxY);
  EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(View, Name), CGRect{{10.5, 60}, {180, 22}}));
  EXPECT_EQ(OVFrameViewGetChildMask(View, Name), OVAutoresizeWidth | OVAutoresizeMaxY);
  // Without a size in the file: its natural size.
  EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(View, Natural), CGRect{{10, 100}, {40, 16}}));
  guint Mask = 99;
  gtk_container_child_get(GTK_CONTAINER(View), Name, "autoresize", &Mask, nullptr);
  EXPECT_EQ(Mask, OVAutoresizeWidth | OVAutoresizeMaxY);

  // The children were put before the view had a size: its first size is
  // their reference, so the right-anchored button stays at 210.
  gtk_widget_show(Window);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Window) && ContentSize(View).width == 300; }));
  PumpUntilIdle();
  // The file's frames are smaller than the theme's button and entry: they
  // grow to the theme's minimum, and read back as the file has them.
  EXPECT_TRUE(FrameGuiSame(Placed(Ok), FrameGuiGrown(Ok, CGRect{{210, 20}, {80, 24}}))) << FrameGuiText(Placed(Ok));
  EXPECT_GT(Placed(Ok).size.height, 24);
  EXPECT_TRUE(FrameGuiSame(OVFrameViewGetChildFrame(View, Ok), CGRect{{210, 20}, {80, 24}}));
  // Half-pixel edges round outward alike: the width stays 180.
  EXPECT_TRUE(FrameGuiSame(Placed(Name), FrameGuiGrown(Name, CGRect{{10.5, 60}, {180, 22}})))
      << FrameGuiText(Placed(Name));
  EXPECT_EQ(Placed(Name).size.width, 180);
  gtk_window_resize(GTK_WINDOW(Window), 380, 200);
  ASSERT_TRUE(PumpUntil([&] { return ContentSize(View).width == 380; }));
  PumpUntilIdle();
  EXPECT_TRUE(FrameGuiSame(Placed(Ok), FrameGuiGrown(Ok, CGRect{{290, 20}, {80, 24}}))) << FrameGuiText(Placed(Ok));
  EXPECT_TRUE(FrameGuiSame(Placed(Name), FrameGuiGrown(Name, CGRect{{10.5, 60}, {260, 22}})))
      << FrameGuiText(Placed(Name));
  EXPECT_TRUE(FrameGuiSame(Placed(Natural), CGRect{{10, 100}, {40, 16}}));
}

}  // namespace
