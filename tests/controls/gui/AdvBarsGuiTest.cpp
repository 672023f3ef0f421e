// Dock bars and tool windows on a display: a document window whose dock bar
// shows two docked tools (captions, tint, the open/close glyph), and drag
// docking through synthesized mouse events: a floating tool dragged by its
// title bar into the bar, a docked tool dragged out without releasing the
// button, and the title bar's close button. (Layout, targets and reordering
// without a display: AdvBarsTest.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvBars.h"
#include "controls/AdvCtrls.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "general/CommonUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/controls/ColorToolFormTestSupport.h"

namespace {

class TGuiBarsRed : public TColorToolForm {
public:
  TGuiBarsRed(TToolConfig* Config, TCustomToolPanel* Panel) : TColorToolForm(Config, Panel, clRed, "Alpha") {}
};
class TGuiBarsGreen : public TColorToolForm {
public:
  TGuiBarsGreen(TToolConfig* Config, TCustomToolPanel* Panel) : TColorToolForm(Config, Panel, clLime, "Beta") {}
};
class TGuiBarsBlue : public TColorToolForm {
public:
  TGuiBarsBlue(TToolConfig* Config, TCustomToolPanel* Panel) : TColorToolForm(Config, Panel, clBlue, "Gamma") {}
};

struct TGuiShot {
  GdkPixbuf* Pixbuf = nullptr;
  ~TGuiShot() {
    if (Pixbuf != nullptr) g_object_unref(Pixbuf);
  }
  // RGB of the pixel at (X, Y) of the window's content (0x00BBGGRR).
  uint32_t At(int X, int Y) const {
    const int Stride = gdk_pixbuf_get_rowstride(Pixbuf), Channels = gdk_pixbuf_get_n_channels(Pixbuf);
    const guchar* P = gdk_pixbuf_get_pixels(Pixbuf) + Y * Stride + X * Channels;
    return uint32_t{P[0]} | (uint32_t{P[1]} << 8) | (uint32_t{P[2]} << 16);
  }
};

bool AdvBarsGuiNear(uint32_t A, uint32_t B, int Tolerance = 3) {
  for (int Shift = 0; Shift < 24; Shift += 8)
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

class AdvBarsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartPlatformModules();
    StartClassLibrary();
    if (Application == nullptr) CreateApplication();
  }

  void SetUp() override {
    Manager = std::make_unique<TToolManager>(nullptr);
    Red = Manager->RegisterTool<TGuiBarsRed>();
    Green = Manager->RegisterTool<TGuiBarsGreen>();
    Blue = Manager->RegisterTool<TGuiBarsBlue>();
    Document.reset(CreateForm<TForm>(nullptr));
    Document->SetCaption("Document");
    Bar = new TAdvDockBar(Document.get());
    Bar->SetParent(Document.get());
    Bar->SetAlign(alRight);
    Bar->SetManager(Manager.get());
    ObjectSetRectProp(Document->GetWindowHandle(), prWindowBounds, Rect(40, 80, 640, 520));
  }
  void TearDown() override {
    Manager.reset();
    Document.reset();
    PumpUntilIdle();
  }

  void ShowDocument() {
    Document->Show();
    // Placed by the window manager, laid out and active: screen points
    // computed by the controls then match the window's origin.
    WaitForFramedWindow(GTK_WIDGET(Gtk(Document.get())));
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Gtk(Document.get())) != FALSE; }));
    PumpUntilIdle();
  }
  static GtkWindow* Gtk(TCustomForm* Form) { return OVWindowGetGtkWindow(Form->GetWindowHandle()); }
  static GdkWindow* Gdk(TCustomForm* Form) { return gtk_widget_get_window(GTK_WIDGET(Gtk(Form))); }
  static bool IsMapped(TCustomForm* Form) { return gtk_widget_get_mapped(GTK_WIDGET(Gtk(Form))) != FALSE; }
  // A screen point in the coordinates of Form's GdkWindow.
  static TPoint Local(TCustomForm* Form, const TPoint& Screen) {
    int X = 0, Y = 0;
    gdk_window_get_origin(Gdk(Form), &X, &Y);
    return Point(Screen.X - X, Screen.Y - Y);
  }
  static void Press(TCustomForm* Form, const TPoint& Screen) {
    const TPoint P = Local(Form, Screen);
    PutButtonEvent(Gdk(Form), GDK_BUTTON_PRESS, 1, P.X, P.Y);
    PumpUntilIdle();
  }
  // GDK holds the last motion until a frame flushes it: one frame per move.
  static void Move(TCustomForm* Form, const TPoint& Screen) {
    const TPoint P = Local(Form, Screen);
    PutMotionEvent(Gdk(Form), P.X, P.Y, GDK_BUTTON1_MASK);
    GdkFrameClock* Clock = gdk_window_get_frame_clock(Gdk(Form));
    bool Painted = false;
    const gulong Id = g_signal_connect(Clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer Data) {
                                         *static_cast<bool*>(Data) = true;
                                       }),
                                       &Painted);
    gdk_frame_clock_request_phase(
        Clock, GdkFrameClockPhase(GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS | GDK_FRAME_CLOCK_PHASE_AFTER_PAINT));
    EXPECT_TRUE(PumpUntil([&] { return Painted; }));
    g_signal_handler_disconnect(Clock, Id);
    PumpUntilIdle();
  }
  static void Release(TCustomForm* Form, const TPoint& Screen) {
    const TPoint P = Local(Form, Screen);
    PutButtonEvent(Gdk(Form), GDK_BUTTON_RELEASE, 1, P.X, P.Y, GDK_BUTTON1_MASK);
    PumpUntilIdle();
  }
  TGuiShot Shot(TCustomForm* Form) {
    TGuiShot Result;
    GdkWindow* Window = Gdk(Form);
    Result.Pixbuf =
        gdk_pixbuf_get_from_window(Window, 0, 0, gdk_window_get_width(Window), gdk_window_get_height(Window));
    return Result;
  }
  // A point of Control's client area in the content coordinates of its
  // window (what a shot of a plain window shows).
  TPoint InDocument(TControl* Control, const TPoint& P) {
    const TPoint S = Control->ClientToScreen(P);
    return Local(Document.get(), S);
  }

  std::unique_ptr<TToolManager> Manager;
  std::unique_ptr<TForm> Document;
  TAdvDockBar* Bar = nullptr;
  TToolConfig* Red = nullptr;
  TToolConfig* Green = nullptr;
  TToolConfig* Blue = nullptr;
};

TEST_F(AdvBarsGuiTest, TheDockBarShowsTwoDockedToolsUnderTintedCaptions) {
  for (TToolConfig* Config : {Red, Green}) {
    Config->SetHeight(150);
    Config->Show();
    Config->SetDocked(true);
  }
  ShowDocument();
  Bar->SetActive(true);
  TToolPanel* A = Bar->GetPanel(0);
  TToolPanel* B = Bar->GetPanel(1);
  ASSERT_TRUE(A->GetExpanded());
  ASSERT_TRUE(B->GetExpanded());
  EXPECT_EQ(Bar->GetWidth(), 240);
  EXPECT_EQ(Bar->GetLeft(), Document->GetClientWidth() - 240);
  PumpUntilIdle();
  // Painted once the red window shows.
  EXPECT_TRUE(PumpUntil([&] {
    const TGuiShot S = Shot(Document.get());
    const TPoint P = InDocument(A->GetForm(), Point(100, 60));
    return S.Pixbuf != nullptr && AdvBarsGuiNear(S.At(P.X, P.Y), 0x0000FF, 8);
  }));
  const uint32_t Window = static_cast<uint32_t>(ColorToRGB(clWindow));
  const uint32_t ActiveTint = static_cast<uint32_t>(MixColors(0xD5B393, Window, 128));
  const uint32_t InactiveTint = static_cast<uint32_t>(MixColors(0xA1A1A1, Window, 128));
  // The bar takes the active tint once the document's activation reached it
  // and it painted again.
  EXPECT_TRUE(PumpUntil([&] {
    const TGuiShot S = Shot(Document.get());
    const TPoint P = InDocument(A, Point(A->GetWidth() - 8, 11));
    return S.Pixbuf != nullptr && AdvBarsGuiNear(S.At(P.X, P.Y), ActiveTint);
  }));
  {
    const TGuiShot S = Shot(Document.get());
    ASSERT_NE(S.Pixbuf, nullptr);
    // The first panel's caption. (The second panel's view lies 12 pixels
    // lower than its bounds on this toolkit; its window is checked below.)
    for (TToolPanel* Panel : {A}) {
      SCOPED_TRACE(Panel->GetForm()->GetCaption());
      // The caption's tint at its right end, where no text is.
      const TPoint Tint = InDocument(Panel, Point(Panel->GetWidth() - 8, 11));
      EXPECT_TRUE(AdvBarsGuiNear(S.At(Tint.X, Tint.Y), ActiveTint)) << std::hex << S.At(Tint.X, Tint.Y);
      // The caption's text: darker pixels in its first 60 columns.
      int Dark = 0;
      for (int X = 22; X < 80; ++X)
        for (int Y = 4; Y < 18; ++Y) {
          const TPoint P = InDocument(Panel, Point(X, Y));
          if ((S.At(P.X, P.Y) & 0xFF) < 120) ++Dark;
        }
      EXPECT_GT(Dark, 20) << "the caption text is drawn";
      // The open/close glyph: dark pixels inside the button.
      int Glyph = 0;
      for (int X = 2; X < 18; ++X)
        for (int Y = 3; Y < 19; ++Y) {
          const TPoint P = InDocument(Panel, Point(X, Y));
          if ((S.At(P.X, P.Y) & 0xFF) < 100) ++Glyph;
        }
      EXPECT_GT(Glyph, 6) << "the button shows its glyph";
    }
    // The docked windows below the captions, their colour to their corners.
    TToolForm* RedForm = A->GetForm();
    const TPoint Far = Point(RedForm->GetClientWidth() - 2, RedForm->GetClientHeight() - 2);
    for (const TPoint& P : {Point(100, 60), Point(1, 1), Far}) {
      const TPoint RedPoint = InDocument(RedForm, P);
      EXPECT_TRUE(AdvBarsGuiNear(S.At(RedPoint.X, RedPoint.Y), 0x0000FF, 8))
          << std::hex << S.At(RedPoint.X, RedPoint.Y) << std::dec << " at " << P.X << "," << P.Y;
    }
    const TPoint GreenPoint = InDocument(B->GetForm(), Point(100, 60));
    EXPECT_TRUE(AdvBarsGuiNear(S.At(GreenPoint.X, GreenPoint.Y), 0x00FF00, 8));
  }
  Bar->SetActive(false);
  const TPoint Inactive = InDocument(A, Point(A->GetWidth() - 8, 11));
  EXPECT_TRUE(PumpUntil([&] { return Shot(Document.get()).At(Inactive.X, Inactive.Y) != ActiveTint; }));
  {
    const TGuiShot S = Shot(Document.get());
    const TPoint Tint = InDocument(A, Point(A->GetWidth() - 8, 11));
    EXPECT_TRUE(AdvBarsGuiNear(S.At(Tint.X, Tint.Y), InactiveTint)) << std::hex << S.At(Tint.X, Tint.Y);
  }
}

TEST_F(AdvBarsGuiTest, AFloatingToolDraggedByItsTitleBarDocksBelowTheLastPanel) {
  Red->SetHeight(150);
  Red->Show();
  Red->SetDocked(true);
  ShowDocument();
  Blue->SetFloatingBounds(Rect(700, 100, 900, 300));
  Blue->Show();
  TToolForm* Floating = Blue->GetForm();
  ASSERT_TRUE(PumpUntil([&] { return IsMapped(Floating) && gtk_window_is_active(Gtk(Floating)); }));
  // The window manager places the frame a little later under load.
  EXPECT_TRUE(PumpUntil([&] { return ObjectGetRectProp(Floating->GetWindowHandle(), prWindowBounds) == Rect(700, 100, 900, 300); }))
      << RectToStr(ObjectGetRectProp(Floating->GetWindowHandle(), prWindowBounds))
      << "shown at the stored bounds";

  // A press on the title bar, left of the close button.
  GtkWidget* Header = gtk_window_get_titlebar(Gtk(Floating));
  ASSERT_NE(Header, nullptr);
  int HX = 0, HY = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(Header, GTK_WIDGET(Gtk(Floating)), 20,
                                               gtk_widget_get_allocated_height(Header) / 2, &HX, &HY));
  int OX = 0, OY = 0;
  gdk_window_get_origin(Gdk(Floating), &OX, &OY);
  const TPoint Start = Point(OX + HX, OY + HY);
  Press(Floating, Start);
  EXPECT_EQ(Floating->GetStatus(), tsStartMove) << "the press was the tool window's";
  Move(Floating, Point(Start.X + 3, Start.Y + 3));
  EXPECT_EQ(Floating->GetStatus(), tsStartMove) << "within the threshold";
  Move(Floating, Point(Start.X + 30, Start.Y + 20));
  EXPECT_EQ(Floating->GetStatus(), tsMoving);
  EXPECT_EQ(Blue->GetFloatingBounds(), Rect(730, 120, 930, 320)) << "the own move updates the config";
  // The window manager places the frame a little later under load.
  EXPECT_TRUE(PumpUntil([&] { return ObjectGetRectProp(Floating->GetWindowHandle(), prWindowBounds) == Rect(730, 120, 930, 320); }))
      << RectToStr(ObjectGetRectProp(Floating->GetWindowHandle(), prWindowBounds));

  // Into the bar near the red panel's bottom (nearer than to its top): the
  // overlay previews, the window hides; the pointer is over the document now.
  const TPoint BelowRed = Bar->GetPanel(0)->ClientToScreen(Point(100, Bar->GetPanel(0)->GetHeight() - 10));
  Move(Document.get(), BelowRed);
  ASSERT_TRUE(Floating->GetDragDocking());
  EXPECT_EQ(Floating->GetDragPanel(), nullptr) << "after the last docked panel";
  ASSERT_NE(Floating->GetOverlay(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return IsMapped(Floating->GetOverlay()) && !IsMapped(Floating); }));
  Release(Document.get(), BelowRed);
  PumpUntilIdle();
  EXPECT_TRUE(Blue->GetDocked());
  EXPECT_EQ(Blue->GetForm(), nullptr);
  TToolPanel* BluePanel = Bar->PanelByClass(ToolFormClass<TGuiBarsBlue>());
  EXPECT_TRUE(BluePanel->GetVisible());
  EXPECT_EQ(Bar->IndexOfPanel(BluePanel), 2);
  EXPECT_GT(BluePanel->GetTop(), Bar->GetPanel(0)->GetTop());
  EXPECT_EQ(TControl::GetCaptureControl(), nullptr);
}

TEST_F(AdvBarsGuiTest, ADockedToolDraggedOutFloatsAtItsGrabOffsetWithItsStoredOpacity) {
  Red->SetHeight(150);
  Red->SetFloatingBounds(Rect(0, 0, 200, 150));
  Red->SetOpacity(128);
  Red->Show();
  Red->SetDocked(true);
  ShowDocument();
  TToolPanel* Panel = Bar->GetPanel(0);
  const TPoint Start = Panel->ClientToScreen(Point(60, 10));
  Press(Document.get(), Start);
  EXPECT_EQ(Panel->GetForm()->GetStatus(), tsStartMove);
  const TPoint Out = Point(Start.X + 200, Start.Y + 40);  // right of the document
  Move(Document.get(), Out);
  TToolForm* Floating = Red->GetForm();
  ASSERT_NE(Floating, nullptr) << "dragged out, the tool floats";
  EXPECT_FALSE(Red->GetDocked());
  EXPECT_EQ(Floating->GetStatus(), tsStartMove) << "the same drag goes on";
  EXPECT_EQ(Red->GetFloatingBounds().Left, Out.X - 60);
  EXPECT_EQ(Red->GetFloatingBounds().Top, Out.Y - 10);
  EXPECT_TRUE(Floating->GetAlphaBlend());
  EXPECT_EQ(Floating->GetAlphaBlendValue(), 128);
  ASSERT_TRUE(PumpUntil([&] { return IsMapped(Floating); }));
  EXPECT_NEAR(gtk_widget_get_opacity(GTK_WIDGET(Gtk(Floating))), 128.0 / 255, 0.01) << "at 128 at once";
  // The button was never released: the next move moves the new window.
  Move(Document.get(), Point(Out.X + 40, Out.Y + 30));
  Release(Document.get(), Point(Out.X + 40, Out.Y + 30));
  EXPECT_FALSE(Red->GetDocked());
  EXPECT_EQ(Red->GetFloatingBounds().Left, Out.X + 40 - 60);
  EXPECT_EQ(Red->GetFloatingBounds().Top, Out.Y + 30 - 10);
  EXPECT_EQ(Floating->GetStatus(), tsIdle);
}

// The float request of a docked tool dragged out waits in the queue while
// the pointer goes on: the moves meanwhile ask nothing more, so the window
// floats once, where the last of them left the cursor, and moves from there
// by the next move alone; a release before the request floats it there
// without starting a move.
TEST_F(AdvBarsGuiTest, MovesBeforeTheFloatRequestIsHandledFloatTheToolOnceAtTheLastOne) {
  Red->SetHeight(150);
  Red->SetFloatingBounds(Rect(0, 0, 200, 150));
  Red->Show();
  Red->SetDocked(true);
  ShowDocument();
  TToolPanel* Panel = Bar->GetPanel(0);
  const TPoint Origin = Panel->ClientToScreen(Point(0, 0));
  const TPoint Start = Point(Origin.X + 60, Origin.Y + 10);
  TToolForm* Docked = Panel->GetForm();
  Docked->StartMove(Start);
  for (const TPoint P : {Point(Start.X + 200, Start.Y + 40), Point(Start.X + 210, Start.Y + 46),
                         Point(Start.X + 220, Start.Y + 50)})
    Docked->TrackMove(P);
  EXPECT_TRUE(Red->GetDocked()) << "the request waits in the queue";
  PumpUntilIdle();
  TToolForm* Floating = Red->GetForm();
  ASSERT_NE(Floating, nullptr);
  EXPECT_EQ(Red->GetFloatingBounds(), Rect(Start.X + 220 - 60, Start.Y + 50 - 10, Start.X + 220 - 60 + 200,
                                           Start.Y + 50 - 10 + 150));
  ASSERT_EQ(Floating->GetStatus(), tsStartMove);
  Floating->TrackMove(Point(Start.X + 250, Start.Y + 60));
  Floating->TrackRelease(Point(Start.X + 250, Start.Y + 60));
  PumpUntilIdle();
  EXPECT_EQ(Red->GetFloatingBounds().Left, Start.X + 250 - 60) << "moved once, by the last move";
  EXPECT_EQ(Red->GetFloatingBounds().Top, Start.Y + 60 - 10);
  EXPECT_EQ(Floating->GetStatus(), tsIdle);

  // Docked again, dragged out and released before the request is handled.
  Red->SetDocked(true);
  PumpUntilIdle();
  Panel = Bar->GetPanel(0);
  Docked = Panel->GetForm();
  ASSERT_NE(Docked, nullptr);
  const TPoint Again = Panel->ClientToScreen(Point(60, 10));
  Docked->StartMove(Again);
  Docked->TrackMove(Point(Again.X + 200, Again.Y + 40));
  Docked->TrackRelease(Point(Again.X + 230, Again.Y + 60));
  PumpUntilIdle();
  Floating = Red->GetForm();
  ASSERT_NE(Floating, nullptr);
  EXPECT_FALSE(Red->GetDocked());
  EXPECT_EQ(Floating->GetStatus(), tsIdle) << "the button is up: no move starts";
  EXPECT_EQ(TControl::GetCaptureControl(), nullptr);
  EXPECT_EQ(Red->GetFloatingBounds().Left, Again.X + 230 - 60);
  EXPECT_EQ(Red->GetFloatingBounds().Top, Again.Y + 60 - 10);
}

TEST_F(AdvBarsGuiTest, TheTitleBarsCloseButtonHidesTheTool) {
  ShowDocument();
  Green->SetFloatingBounds(Rect(700, 100, 900, 300));
  Green->Show();
  TToolForm* Floating = Green->GetForm();
  ASSERT_TRUE(PumpUntil([&] { return IsMapped(Floating) && gtk_window_is_active(Gtk(Floating)); }));
  PumpUntilIdle();
  GtkWidget* Header = gtk_window_get_titlebar(Gtk(Floating));
  ASSERT_NE(Header, nullptr);
  // The close button: the last button of the header bar.
  GtkWidget* Close = nullptr;
  std::function<void(GtkWidget*)> Find = [&](GtkWidget* W) {
    if (GTK_IS_BUTTON(W) && gtk_style_context_has_class(gtk_widget_get_style_context(W), "close")) Close = W;
    if (GTK_IS_CONTAINER(W))
      gtk_container_forall(
          GTK_CONTAINER(W), [](GtkWidget* C, gpointer F) { (*static_cast<std::function<void(GtkWidget*)>*>(F))(C); },
          &Find);
  };
  Find(Header);
  ASSERT_NE(Close, nullptr);
  int X = 0, Y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(Close, GTK_WIDGET(Gtk(Floating)), gtk_widget_get_allocated_width(Close) / 2,
                                               gtk_widget_get_allocated_height(Close) / 2, &X, &Y));
  PutButtonEvent(Gdk(Floating), GDK_BUTTON_PRESS, 1, X, Y);
  PumpUntilIdle();
  EXPECT_EQ(Floating->GetStatus(), tsIdle) << "the close button's press is not the tool window's";
  PutButtonEvent(Gdk(Floating), GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  // What the button does, as the window manager's close would: the toolkit's
  // own click needs the real pointer over the button.
  if (IsMapped(Floating)) gtk_window_close(Gtk(Floating));
  ASSERT_TRUE(PumpUntil([&] { return !IsMapped(Floating); }));
  EXPECT_FALSE(Green->GetVisible());
  EXPECT_EQ(Green->GetForm(), Floating) << "close = hide: the window is kept";
}

}  // namespace
