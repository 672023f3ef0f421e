#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvBars.h"
#include "controls/AdvCtrlsStatus.h"
#include "fractal/FracHistory.h"
#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormDocument.h"
#include "ui/FormFractal.h"
#include "ui/FormFractalMouse.h"
#include "ui/FormFullScreen.h"
#include "ui/UiSetup.h"

// A fractal window loaded from its interface file and definition, shown,
// computing its document's built-in default, and its screenshot.

namespace {

class FormFractalGuiTest : public PortWindowGuiTest {
protected:
  FormFractalGuiTest() : PortWindowGuiTest("fractalform", true) {}
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    // A small image that the window does not follow: the display takes it.
    TFractalConfiguration* Config = GetConfigManager()->GetFractal();
    Config->DefaultWidth = 320;
    Config->DefaultHeight = 240;
    GetUIConfigManager()->GetFractalConfig()->ResizeWithWindow = false;
  }
};

TEST_F(FormFractalGuiTest, ANewWindowComputesItsDefaultAfterTheOpenedMessageLeftNoUndoStep) {
  std::unique_ptr<TFractalForm> Form(CreateForm<TFractalForm>(nullptr));
  TInteractiveFractal* Fractal = Form->GetFractal();
  ASSERT_NE(Fractal, nullptr);
  Form->Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);
  // Placed in the first place of the cascade on its monitor: the form's
  // bounds are the window's frame.
  TMonitor* Monitor = Form->GetMonitor();
  ASSERT_NE(Monitor, nullptr);
  const TRect Cascade = CascadeDocumentRect(Monitor->GetBoundsRect(), Monitor->GetWorkareaRect(), nullptr);
  const auto Framed = [&] { return ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds) == Form->GetBoundsRect(); };
  ASSERT_TRUE(PumpUntil([&] { return Framed() && Form->GetBoundsRect() == Cascade; }))
      << Form->GetLeft() << ", " << Form->GetTop() << " " << Form->GetWidth() << " x " << Form->GetHeight();
  // The document-opened message was posted by the creation and comes now.
  ASSERT_TRUE(PumpUntil([&] { return !Fractal->GetHistory()->CanUndo(); }));
  EXPECT_FALSE(Form->UndoItem->GetEnabled());
  EXPECT_FALSE(Fractal->GetModified());
  EXPECT_FALSE(ObjectGetBoolProp(Form->GetWindowHandle(), prWindowModified)) << "no edited mark";
  ASSERT_TRUE(PumpUntil([&] { return Fractal->IsFinished() && Form->GetDrawingProgress() == -1; },
                        std::chrono::seconds(60)));
  Fractal->GetAnimationController().SetAnimate(true);
  PumpUntilIdle();
  Form->UpdateStatusBar();
  EXPECT_EQ(Form->StatusBar->GetPanels()[0]->GetText(), " Completed");
  EXPECT_EQ(Form->DefaultDisplay->GetWidth(), 320);
  EXPECT_EQ(Form->DefaultDisplay->GetHeight(), 240);
  EXPECT_EQ(Form->GetCaption(), Fractal->GetTitle() + " (Animating)");
  // The scroll box fills the client panel (the dock bar on its right).
  EXPECT_EQ(Form->ScrollBox->GetBoundsRect(),
            Rect(0, 0, Form->ClientPanel->GetWidth(), Form->ClientPanel->GetHeight()));

  // The screenshot: the document's image lies exactly on the display
  // control, the scroll box's surround around it, the red marks of animate
  // mode in its corners. The window scale is 1: an image pixel a point.
  PaintAfter(Window, [&] { gtk_widget_queue_draw(Window); });
  const TWindowShot Shot(Window);
  Shot.SaveIfAsked("KX_FRACTALFORM_SHOT");
  ASSERT_NE(Shot.Pixbuf, nullptr);
  int32_t ContentX = 0, ContentY = 0;
  gtk_widget_translate_coordinates(OVControl::cast(Form->GetHandle())->view(), Window, 0, 0, &ContentX, &ContentY);
  const TPoint Origin = Form->DefaultDisplay->ClientToScreen(Point(0, 0));
  const TPoint Content = Form->ClientToScreen(Point(0, 0));
  const int32_t Left = ContentX + Origin.X - Content.X, Top = ContentY + Origin.Y - Content.Y;
  const int32_t Width = 320, Height = 240;
  ASSERT_LE(Top + Height + 3, Shot.H);
  TDirectBitmap* Image = Fractal->GetBitmap();
  for (int32_t Y = 4; Y < Height - 4; Y += 7)
    for (int32_t X = 4; X < Width - 4; X += 7)
      ASSERT_TRUE(RgbNear(ShotColor(Shot.Pixel(Left + X, Top + Y)), Image->GetPixel(X, Y) & 0xFFFFFF, 2))
          << "image pixel " << X << ", " << Y;
  const uint32_t Surround = 0x929292, Red = 0xFF0000;
  for (const TPoint& P : {Point(Left - 3, Top + Height / 2), Point(Left + Width + 2, Top + Height / 2),
                          Point(Left + Width / 2, Top - 3), Point(Left + Width / 2, Top + Height + 2)})
    EXPECT_TRUE(RgbNear(Shot.Pixel(P.X, P.Y), Surround, 2)) << "surround at " << P.X << ", " << P.Y;
  // Each corner's two legs, 48 long and 2 thick, near their far ends.
  for (const TPoint& P :
       {Point(Left + 45, Top), Point(Left + 1, Top + 45), Point(Left + Width - 46, Top + 1),
        Point(Left + Width - 1, Top + 45), Point(Left + 45, Top + Height - 1), Point(Left, Top + Height - 46),
        Point(Left + Width - 46, Top + Height - 2), Point(Left + Width - 2, Top + Height - 46)})
    EXPECT_TRUE(RgbNear(Shot.Pixel(P.X, P.Y), Red, 2)) << "mark at " << P.X << ", " << P.Y;
  Fractal->GetAnimationController().SetAnimate(false);

  // The image following the window with its aspect kept: the window takes
  // the image's aspect, then the image the window's area.
  Form->SetMaintainAspect(true);
  Form->SetResizeWithWindow(true);
  const auto Follows = [&] {
    const TPoint Area = Form->GetClientArea();
    return Framed() && Fractal->GetImageWidth() == Area.X && Fractal->GetImageHeight() == Area.Y;
  };
  ASSERT_TRUE(PumpUntil(Follows));
  EXPECT_LE(std::abs(Fractal->GetImageWidth() * 3 - Fractal->GetImageHeight() * 4), 4)
      << Fractal->GetImageWidth() << " x " << Fractal->GetImageHeight();
  // A new image size: the window fits itself around it, and the image
  // keeps its size in the window's new area.
  Fractal->BeginUpdate();
  Fractal->ChangeImageSize(640, 480);
  Fractal->EndUpdate("Image Size");
  ASSERT_TRUE(PumpUntil([&] {
    return Follows() && Fractal->GetImageWidth() == 640 && Fractal->GetImageHeight() == 480 &&
           Form->DefaultDisplay->GetWidth() == 640 && Form->DefaultDisplay->GetHeight() == 480;
  })) << Fractal->GetImageWidth() << " x " << Fractal->GetImageHeight() << " in " << Form->GetClientArea().X
      << " x " << Form->GetClientArea().Y
      << " in a window of " << Form->GetWidth() << " x " << Form->GetHeight();
  EXPECT_EQ(Form->GetLeft(), Cascade.Left) << "the place stays";
  EXPECT_EQ(Form->GetTop(), Cascade.Top);
  EXPECT_TRUE(Form->GetResizeWithWindow());
  Form.reset();
}


// The display's pixels as the window shows them, row by row.
std::vector<uint32_t> DisplayPixels(GtkWidget* Toplevel, TControl* Display) {
  GtkWidget* View = OVControl::cast(Display->GetHandle())->view();
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(View, Toplevel, 0, 0, &X, &Y);
  TWindowShot Shot(Toplevel);
  Shot.SaveIfAsked("KX_FRACTAL_WINDOW_SHOT");
  std::vector<uint32_t> Pixels;
  for (int J = 0; J < Display->GetHeight(); ++J)
    for (int I = 0; I < Display->GetWidth(); ++I) Pixels.push_back(Shot.Pixel(X + I, Y + J));
  return Pixels;
}

// How many pixels of two shots of the display differ.
int32_t DifferentPixels(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  int32_t Different = 0;
  for (size_t I = 0; I < A.size() && I < B.size(); ++I)
    if (!RgbNear(A[I], B[I], 2)) ++Different;
  return Different;
}

// Whether the display shows every pixel of Image, the document's bitmap.
bool ShowsImage(const std::vector<uint32_t>& Pixels, TControl* Display, TDirectBitmap* Image) {
  const int32_t W = Display->GetWidth(), H = Display->GetHeight();
  if (Pixels.size() != size_t(W) * size_t(H) || Image->GetWidth() < W || Image->GetHeight() < H) return false;
  for (int32_t J = 0; J < H; ++J)
    for (int32_t I = 0; I < W; ++I)
      if (!RgbNear(ShotColor(Pixels[size_t(J) * W + I]), Image->GetPixel(I, J) & 0xFFFFFF, 2)) return false;
  return true;
}

// The document-opened message, delivered while the opening's bracket is
// open (as a dialog of the opening delivers it), waits for the bracket's
// end; the window's first layout, which sizes an image that follows the
// window, comes after it and is part of the opening too. Nothing is left
// to ask about at closing.
TEST_F(FormFractalGuiTest, AnOpenedDocumentShownAndLaidOutIsUnmodified) {
  GetUIConfigManager()->GetFractalConfig()->ResizeWithWindow = true;
  std::unique_ptr<TFractalForm> Form(CreateForm<TFractalForm>(nullptr));
  TInteractiveFractal* Fractal = Form->GetFractal();
  ASSERT_NE(Fractal, nullptr);
  Fractal->BeginUpdate();
  PumpUntilIdle();
  Fractal->SetTitle("Opened");
  Fractal->EndUpdate("Open Parameters");
  Form->Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);
  ASSERT_TRUE(PumpUntil([&] {
    const TPoint Area = Form->GetClientArea();
    return Fractal->GetImageWidth() == Area.X && Fractal->GetImageHeight() == Area.Y;
  }));
  PumpUntilIdle();
  EXPECT_FALSE(Fractal->GetModified());
  EXPECT_FALSE(Fractal->GetHistory()->CanUndo());
  EXPECT_FALSE(ObjectGetBoolProp(Form->GetWindowHandle(), prWindowModified)) << "no edited mark";
  Fractal->StopLayers();
}

TEST_F(FormFractalGuiTest, AShiftDragZoomsAndCtrlZShowsTheFirstImageAgain) {
  // A formula with detail everywhere: a zoom changes every part of the
  // display, so the comparisons below see any part left unpainted.
  std::unique_ptr<TFractalForm> Form(TFractalForm::Create(
      nullptr, std::string(KX_TEST_DATA_DIR) + "/renderpng/Mandelbrot.kxm", "Mandelbrot"));
  TInteractiveFractal* Fractal = Form->GetFractal();
  Form->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  PresentWindow(GTK_WINDOW(Toplevel));
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel)) != FALSE; }));
  auto Done = [&] { return Fractal->IsFinished() && Form->GetDrawingProgress() == -1; };
  TControl* Display = Form->GetDisplay();
  TDirectBitmap* Image = Fractal->GetBitmap();
  // The display thread merges the last changes and then asks for the
  // repaint: the window shows the whole image once it has handled that
  // request (a display that repaints only a part never gets there). A tick
  // wakes the loop for a merge that ends without a message; at the lowest
  // priority, so that it never holds back the repaint it waits for.
  auto ShownImage = [&] {
    std::vector<uint32_t> Pixels;
    const guint Tick =
        g_timeout_add_full(G_PRIORITY_LOW, 50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    const bool Shown = PumpUntil([&] {
      if (!Fractal->GetUpdateManager()->IsIdle()) return false;
      Pixels = DisplayPixels(Toplevel, Display);
      return ShowsImage(Pixels, Display, Image);
    });
    g_source_remove(Tick);
    EXPECT_TRUE(Shown) << "the display does not show the document's image";
    return Pixels;
  };
  ASSERT_TRUE(PumpUntil([&] { return !Fractal->GetHistory()->CanUndo() && Done(); }, std::chrono::seconds(60)));
  const std::vector<uint32_t> First = ShownImage();

  // Upwards with Shift held: a zoom in about the press, at the display's
  // middle where the class library finds it (the content view's
  // coordinates, then the toplevel's).
  GtkWidget* Content = OVControl::cast(Form->GetHandle())->view();
  const TPoint Middle =
      Form->ScreenToClient(Display->ClientToScreen(TPoint{Display->GetWidth() / 2, Display->GetHeight() / 2}));
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(Content, Toplevel, Middle.X, Middle.Y, &X, &Y);
  GdkWindow* Window = gtk_widget_get_window(Toplevel);
  PutMotionEvent(Window, X, Y, GDK_SHIFT_MASK);
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, X, Y, GDK_SHIFT_MASK);
  PutMotionEvent(Window, X, Y - 10, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  PutMotionEvent(Window, X, Y - 40, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_EQ(GetMouseMode(), adjPerformingAction);
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X, Y - 40, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_EQ(GetMouseMode(), adjNone);
  ASSERT_TRUE(Fractal->GetHistory()->CanUndo());
  EXPECT_EQ(Fractal->GetHistory()->GetCurrent().GetCaption(), "Zoom In");
  ASSERT_TRUE(PumpUntil(Done, std::chrono::seconds(60)));
  const std::vector<uint32_t> Zoomed = ShownImage();
  ASSERT_EQ(Zoomed.size(), First.size());
  EXPECT_GT(DifferentPixels(Zoomed, First), Display->GetWidth() * Display->GetHeight() / 2);

  PutKeyEvent(Window, GDK_KEY_Control_L, true);
  PutKeyEvent(Window, GDK_KEY_z, true, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_z, false, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_Control_L, false, GDK_CONTROL_MASK);
  ASSERT_TRUE(PumpUntil([&] { return !Fractal->GetHistory()->CanUndo(); }));
  ASSERT_TRUE(PumpUntil(Done, std::chrono::seconds(60)));
  const std::vector<uint32_t> Again = ShownImage();
  ASSERT_EQ(Again.size(), First.size());
  EXPECT_EQ(DifferentPixels(Again, First), 0);
  Form.reset();
}

// The width and height tags of a TIFF file's first image; 0 x 0 when the
// bytes are no TIFF file.
TPoint TiffImageSize(const std::string& Bytes) {
  if (Bytes.size() < 8) return TPoint{0, 0};
  const bool Little = Bytes.compare(0, 4, std::string("II*\0", 4)) == 0;
  if (!Little && Bytes.compare(0, 4, std::string("MM\0*", 4)) != 0) return TPoint{0, 0};
  auto Number = [&](size_t At, int Size) {
    uint32_t Value = 0;
    for (int I = 0; I < Size; ++I) {
      const uint32_t Byte = static_cast<uint8_t>(Bytes[At + (Little ? I : Size - 1 - I)]);
      Value |= Byte << (8 * I);
    }
    return Value;
  };
  const size_t Directory = Number(4, 4);
  if (Directory + 2 > Bytes.size()) return TPoint{0, 0};
  TPoint Size{0, 0};
  const uint32_t Count = Number(Directory, 2);
  for (uint32_t I = 0; I < Count && Directory + 2 + 12 * (I + 1) <= Bytes.size(); ++I) {
    const size_t Entry = Directory + 2 + 12 * I;
    const uint32_t Tag = Number(Entry, 2), Type = Number(Entry + 2, 2);
    // A SHORT value lies in the first two bytes of the value field.
    const uint32_t Value = Type == 3 ? Number(Entry + 8, 2) : Number(Entry + 8, 4);
    if (Tag == 256) Size.X = static_cast<int32_t>(Value);
    if (Tag == 257) Size.Y = static_cast<int32_t>(Value);
  }
  return Size;
}

// The size in a PNG file's header; 0 x 0 when the bytes are no PNG file.
TPoint PngImageSize(const std::string& Bytes) {
  if (Bytes.size() < 24 || Bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || Bytes.compare(12, 4, "IHDR") != 0)
    return TPoint{0, 0};
  auto Number = [&](size_t At) {
    uint32_t Value = 0;
    for (size_t I = 0; I < 4; ++I) Value = (Value << 8) | static_cast<uint8_t>(Bytes[At + I]);
    return static_cast<int32_t>(Value);
  };
  return TPoint{Number(16), Number(20)};
}

TEST_F(FormFractalGuiTest, CopyImageHandsOtherClientsATiffAndAPngAndFullScreenGivesTheImageItsSizeBack) {
  std::unique_ptr<TFractalForm> Form(CreateForm<TFractalForm>(nullptr));
  TInteractiveFractal* Fractal = Form->GetFractal();
  Form->Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);
  ASSERT_TRUE(PumpUntil([&] { return Fractal->IsFinished() && Form->GetDrawingProgress() == -1; },
                        std::chrono::seconds(60)));
  // The items follow the document once a change or the progress timer's
  // last tick has refreshed them.
  ASSERT_TRUE(PumpUntil([&] { return Form->CopyImageItem->GetEnabled(); }));
  Form->CopyImageItem->Click();

  // Another client reads the clipboard as an image: a second connection to
  // the display, kept to the end of the process (GTK 3 does not take back a
  // closed display's clipboard cleanly).
  static GdkDisplay* const Other = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
  ASSERT_NE(Other, nullptr);
  const struct {
    const char* Target;
    TPoint (*Size)(const std::string&);
  } Formats[] = {{"image/tiff", &TiffImageSize}, {"image/png", &PngImageSize}};
  for (const auto& Format : Formats) {
    SCOPED_TRACE(Format.Target);
    struct TReceived {
      bool Done = false;
      std::string Bytes;
    } Received;
    gtk_clipboard_request_contents(
        gtk_clipboard_get_for_display(Other, GDK_SELECTION_CLIPBOARD), gdk_atom_intern_static_string(Format.Target),
        [](GtkClipboard*, GtkSelectionData* Data, gpointer User) {
          auto* Into = static_cast<TReceived*>(User);
          gint Length = 0;
          const guchar* Bytes = Data != nullptr ? gtk_selection_data_get_data_with_length(Data, &Length) : nullptr;
          if (Bytes != nullptr && Length > 0) Into->Bytes.assign(reinterpret_cast<const char*>(Bytes), Length);
          Into->Done = true;
        },
        &Received);
    ASSERT_TRUE(PumpUntil([&] { return Received.Done; }));
    EXPECT_EQ(Format.Size(Received.Bytes), (TPoint{320, 240})) << Received.Bytes.size() << " bytes";
  }

  // Full screen with the image following the window: the image takes the
  // monitor's size, and its own again afterwards.
  // The option as a history item's flags set it: on, the image not fitted
  // to the window now.
  Form->SetFlags(1);
  ASSERT_TRUE(Form->GetResizeWithWindow());
  const TPoint Before{Fractal->GetImageWidth(), Fractal->GetImageHeight()};
  struct TFullScreenRun {
    TFractalForm* Form;
    TPoint Seen{0, 0};
    bool OnOwnDisplay = true;
  } Run{Form.get()};
  // Inside the full screen's modal run: once its window shows, what the
  // document and the window look like, then the command again ends it.
  const guint Check = g_timeout_add(
      50,
      [](gpointer User) -> gboolean {
        auto* R = static_cast<TFullScreenRun*>(User);
        TFullScreenForm* Full = R->Form->GetFullScreenForm();
        if (Full == nullptr || !Full->GetVisible()) return G_SOURCE_CONTINUE;
        R->Seen = TPoint{R->Form->GetFractal()->GetImageWidth(), R->Form->GetFractal()->GetImageHeight()};
        R->OnOwnDisplay = R->Form->GetDisplay() == R->Form->DefaultDisplay;
        R->Form->FullScreenItemClick(nullptr);
        return G_SOURCE_REMOVE;
      },
      &Run);
  Form->FullScreenItem->Click();
  EXPECT_FALSE(Run.OnOwnDisplay) << "the full-screen window showed the display";
  EXPECT_GT(Run.Seen.X, Before.X) << "the image took the monitor's width";
  EXPECT_GT(Run.Seen.Y, Before.Y);
  EXPECT_FALSE(Form->GetFullScreen());
  EXPECT_EQ(Form->GetDisplay(), Form->DefaultDisplay);
  EXPECT_EQ(Fractal->GetImageWidth(), Before.X);
  EXPECT_EQ(Fractal->GetImageHeight(), Before.Y);
  if (Run.Seen.X == 0) g_source_remove(Check);
  Form.reset();
}

}  // namespace
