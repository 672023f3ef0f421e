#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVOpenGL.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// OpenGL contexts drawing for views: the drawable follows the view on and
// off the screen, a flushed frame reaches the window without the program
// being asked to paint, and program invalidations still ask. Each case runs
// on an owner-drawn view and on a plain view (the content of a box, as a
// panel of an interface file is): a context may be attached to either.

namespace {

using TGLGlViewport = void (*)(int, int, int, int);
using TGLGlClearColor = void (*)(float, float, float, float);
using TGLGlClear = void (*)(unsigned);
constexpr unsigned GLGuiColorBufferBit = 0x4000;

// Clears the current context's drawable (Width x Height) to an RGB colour.
// EGL sets the viewport only on the first make-current: it is set here.
void GLGuiClear(int Width, int Height, float R, float G, float B) {
  static const auto Viewport = reinterpret_cast<TGLGlViewport>(eglGetProcAddress("glViewport"));
  static const auto ClearColor = reinterpret_cast<TGLGlClearColor>(eglGetProcAddress("glClearColor"));
  static const auto Clear = reinterpret_cast<TGLGlClear>(eglGetProcAddress("glClear"));
  Viewport(0, 0, Width, Height);
  ClearColor(R, G, B, 1);
  Clear(GLGuiColorBufferBit);
}

// The drawable size of the context current on this thread.
std::pair<int, int> GLGuiCurrentSize() {
  EGLint W = -1, H = -1;
  eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), EGL_WIDTH, &W);
  eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), EGL_HEIGHT, &H);
  return {W, H};
}

struct TGLGuiPaints {
  int Count = 0;
  OVHandle Context = nullptr;  // when set, the paint handler draws through it
};

int64_t GLGuiHandler(OVHandle, void* Data, int64_t Id, void*) {
  auto* Paints = static_cast<TGLGuiPaints*>(Data);
  if (Id != evControlPaint) return 0;
  ++Paints->Count;
  if (Paints->Context != nullptr && OVOpenGLContextActivate(Paints->Context)) {
    const auto [W, H] = GLGuiCurrentSize();
    GLGuiClear(W, H, 0.0f, 0.0f, 1.0f);
    OVOpenGLContextFlushBuffer(Paints->Context);
    OVOpenGLContextDeactivate();
  }
  return 0;
}

enum class TGLGuiViewKind { OwnerDrawn, Plain };

class OVOpenGLGuiTest : public testing::TestWithParam<TGLGuiViewKind> {
protected:
  static void SetUpTestSuite() {
    // The software rasteriser: the same pixels on every machine. Set before
    // the process's first EGL display.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }

  void SetUp() override {
    fWindow = OVWindowCreate(15, CGRect{{80, 80}, {400, 300}});
    ASSERT_NE(fWindow, nullptr);
    fRoot = OVControlCreateFromWindowRoot(fWindow);
    if (GetParam() == TGLGuiViewKind::OwnerDrawn) {
      fView = OVControlCreate(CGRect{{20, 30}, {200, 150}});
      ASSERT_NE(fView, nullptr);
      OVControlSetParent(fView, fRoot, nullptr);
    } else {
      // A plain view, as an interface file's panel is.
      fView = new OVControl(OVFrameViewNew());
      OVControlSetParent(fView, fRoot, nullptr);
      const CGRect Frame{{20, 30}, {200, 150}};
      OVObjectSetProp(fView, prControlBounds, 0, &Frame, sizeof Frame);
      ASSERT_EQ(OVControl::cast(fView)->kind(), OVControlKind::View);
    }
    OVObjectSetEventHandler(fView, &GLGuiHandler, &fPaints);
    // GL tests fail, never skip, when EGL cannot start.
    fContext = OVOpenGLContextCreate();
    ASSERT_NE(fContext, nullptr) << "EGL (Mesa, surfaceless) could not make an OpenGL context";
  }

  void TearDown() override {
    if (fView != nullptr) {
      OVObjectSetEventHandler(fView, nullptr, nullptr);
      OVObjectDispose(fView);
    }
    if (fContext != nullptr) OVObjectDispose(fContext);
    OVObjectDispose(fRoot);
    OVObjectDispose(fWindow);
    PumpUntilIdle();
  }

  void Attach(OVHandle Context) { OVObjectSetProp(fView, prControlOpenGLContext, 0, &Context, sizeof Context); }

  void Show(bool Visible = true) {
    const int32_t Value = Visible ? 1 : 0;
    OVObjectSetProp(fWindow, prWindowVisible, 0, &Value, sizeof Value);
    GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(fWindow));
    ASSERT_TRUE(PumpUntil([&] { return (gtk_widget_get_mapped(Window) != FALSE) == Visible; }));
    PumpUntilIdle();
  }

  // A pixel of the view as the X server has it, 0xRRGGBB.
  uint32_t ScreenPixel(int X, int Y) {
    GtkWidget* View = OVControl::cast(fView)->view();
    GdkWindow* Window = gtk_widget_get_window(View);
    int WX = 0, WY = 0;
    gtk_widget_translate_coordinates(View, gtk_widget_get_toplevel(View), X, Y, &WX, &WY);
    GdkPixbuf* Shot = gdk_pixbuf_get_from_window(gdk_window_get_toplevel(Window), WX, WY, 1, 1);
    if (Shot == nullptr) return 0xFFFFFFFFu;
    const guchar* P = gdk_pixbuf_get_pixels(Shot);
    const uint32_t Pixel = (uint32_t(P[0]) << 16) | (uint32_t(P[1]) << 8) | P[2];
    g_object_unref(Shot);
    return Pixel;
  }

  static bool Near(uint32_t A, uint32_t B) {
    for (int Shift : {0, 8, 16})
      if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > 1) return false;
    return true;
  }

  // Clears the attached context to a colour and flushes on a worker thread,
  // as the display update thread does.
  void DrawOnWorker(float R, float G, float B, std::pair<int, int>* Size = nullptr) {
    bool Activated = false;
    std::thread Worker([&] {
      Activated = OVOpenGLContextActivate(fContext);
      if (!Activated) return;
      const auto Current = GLGuiCurrentSize();
      if (Size != nullptr) *Size = Current;
      GLGuiClear(Current.first, Current.second, R, G, B);
      OVOpenGLContextFlushBuffer(fContext);
      OVOpenGLContextDeactivate();
    });
    Worker.join();
    EXPECT_TRUE(Activated);
  }

  void SetViewFrame(const CGRect& Frame) { OVObjectSetProp(fView, prControlBounds, 0, &Frame, sizeof Frame); }

  OVHandle fWindow = nullptr, fRoot = nullptr, fView = nullptr, fContext = nullptr;
  TGLGuiPaints fPaints;
};

TEST_P(OVOpenGLGuiTest, AFrameFlushedOnAWorkerReachesTheScreenWithoutAPaintEvent) {
  Attach(fContext);
  EXPECT_FALSE(OVOpenGLContextIsDrawable(fContext)) << "the view is in no shown window yet";
  Show();
  ASSERT_TRUE(OVOpenGLContextIsDrawable(fContext));
  ASSERT_TRUE(PumpUntil([&] { return fPaints.Count > 0; }));
  PumpUntilIdle();
  const int PaintsBefore = fPaints.Count;
  std::pair<int, int> Size;
  DrawOnWorker(1.0f, 0.5f, 0.0f, &Size);
  EXPECT_EQ(Size, std::make_pair(200, 150));
  EXPECT_TRUE(PumpUntil([&] { return Near(ScreenPixel(100, 75), 0xFF8000); })) << std::hex << ScreenPixel(100, 75);
  EXPECT_TRUE(Near(ScreenPixel(0, 0), 0xFF8000));
  EXPECT_TRUE(Near(ScreenPixel(199, 149), 0xFF8000));
  PumpUntilIdle();
  EXPECT_EQ(fPaints.Count, PaintsBefore) << "a handed-over frame is painted without asking the program";
  EXPECT_EQ(OVOpenGLContextGetFlushCount(fContext), 1);

  // The program's invalidation asks it; the latest frame is under its drawing.
  OVControlInvalidate(fView, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return fPaints.Count == PaintsBefore + 1; }));
  PumpUntilIdle();
  EXPECT_EQ(fPaints.Count, PaintsBefore + 1);
  EXPECT_TRUE(Near(ScreenPixel(100, 75), 0xFF8000));
}

TEST_P(OVOpenGLGuiTest, TheDrawableFollowsTheViewsSizeAndLeavesWithTheView) {
  Show();
  Attach(fContext);
  ASSERT_TRUE(OVOpenGLContextIsDrawable(fContext));
  const CGRect Smaller{{20, 30}, {120, 90}};
  SetViewFrame(Smaller);
  PumpUntilIdle();
  std::pair<int, int> Size;
  DrawOnWorker(0.0f, 1.0f, 0.0f, &Size);
  EXPECT_EQ(Size, std::make_pair(120, 90));
  EXPECT_TRUE(PumpUntil([&] { return Near(ScreenPixel(119, 89), 0x00FF00); }));

  // Hiding the window clears the drawable; showing it again brings it back.
  Show(false);
  EXPECT_FALSE(OVOpenGLContextIsDrawable(fContext));
  Show(true);
  EXPECT_TRUE(OVOpenGLContextIsDrawable(fContext));

  // Detaching clears it too.
  Attach(nullptr);
  EXPECT_FALSE(OVOpenGLContextIsDrawable(fContext));
}

TEST_P(OVOpenGLGuiTest, AViewWithoutAreaIsNotDrawable) {
  const CGRect Empty{{20, 30}, {0, 0}};
  SetViewFrame(Empty);
  Attach(fContext);
  Show();
  EXPECT_FALSE(OVOpenGLContextIsDrawable(fContext));
  // Activating a context without a drawable is allowed; a flush then hands
  // nothing over.
  DrawOnWorker(1, 1, 1);
  PumpUntilIdle();
}

TEST_P(OVOpenGLGuiTest, AMonitorChangeUpdatesTheAttachedContextWithoutAProgramCall) {
  Attach(fContext);
  Show();
  // Something left the drawable at another size (as a move to a screen of
  // another scale would): the screen's change notice puts it right.
  ASSERT_TRUE(OVOpenGLContextSetDrawableSize(fContext, 7, 5));
  g_signal_emit_by_name(gtk_widget_get_screen(GTK_WIDGET(OVWindowGetGtkWindow(fWindow))), "monitors-changed");
  std::pair<int, int> Size;
  DrawOnWorker(0, 0, 1, &Size);
  EXPECT_EQ(Size, std::make_pair(200, 150));
  // And the program's own call does the same.
  ASSERT_TRUE(OVOpenGLContextSetDrawableSize(fContext, 7, 5));
  OVControlUpdateOpenGLContext(fView);
  DrawOnWorker(0, 0, 1, &Size);
  EXPECT_EQ(Size, std::make_pair(200, 150));
}

TEST_P(OVOpenGLGuiTest, AFlushInsideTheViewsOwnPaintDrawsIntoThatPaint) {
  fPaints.Context = fContext;
  Attach(fContext);
  Show();
  OVControlInvalidate(fView, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return Near(ScreenPixel(50, 50), 0x0000FF); }));
  // No redraw loop: the loop goes idle and the paints stop.
  PumpUntilIdle();
  const int Paints = fPaints.Count;
  PumpUntilIdle();
  EXPECT_EQ(fPaints.Count, Paints);
}

TEST_P(OVOpenGLGuiTest, ADisposedViewLeavesAContextCurrentOnAWorkerUsable) {
  Attach(fContext);
  Show();
  std::thread Worker([&] { ASSERT_TRUE(OVOpenGLContextActivate(fContext)); });
  Worker.join();
  // The worker's thread ended with the context current; the view goes.
  OVObjectSetEventHandler(fView, nullptr, nullptr);
  OVObjectDispose(fView);
  fView = nullptr;
  EXPECT_FALSE(OVOpenGLContextIsDrawable(fContext));
  DrawOnWorker(1, 0, 0);
  PumpUntilIdle();
}

}  // namespace

namespace {

TEST_P(OVOpenGLGuiTest, AResizeWhileTheContextIsCurrentOnTheDrawingThreadTakesEffectAtItsNextActivation) {
  Attach(fContext);
  Show();
  std::mutex Lock;
  std::condition_variable Changed;
  int Step = 0;
  std::pair<int, int> During, After;
  std::thread Worker([&] {
    ASSERT_TRUE(OVOpenGLContextActivate(fContext));
    {
      std::unique_lock Hold(Lock);
      Step = 1;
      Changed.notify_all();
      Changed.wait(Hold, [&] { return Step == 2; });
    }
    // The main thread resized the view meanwhile: this frame still has the
    // old drawable; the next activation makes the new one.
    During = GLGuiCurrentSize();
    GLGuiClear(During.first, During.second, 1, 0, 0);
    OVOpenGLContextFlushBuffer(fContext);
    ASSERT_TRUE(OVOpenGLContextActivate(fContext));
    After = GLGuiCurrentSize();
    GLGuiClear(After.first, After.second, 0, 1, 0);
    OVOpenGLContextFlushBuffer(fContext);
    OVOpenGLContextDeactivate();
  });
  {
    std::unique_lock Hold(Lock);
    Changed.wait(Hold, [&] { return Step == 1; });
  }
  const CGRect Smaller{{20, 30}, {90, 60}};
  SetViewFrame(Smaller);
  EXPECT_TRUE(OVOpenGLContextIsDrawable(fContext));
  {
    std::lock_guard Hold(Lock);
    Step = 2;
  }
  Changed.notify_all();
  Worker.join();
  EXPECT_EQ(During, std::make_pair(200, 150));
  EXPECT_EQ(After, std::make_pair(90, 60));
  EXPECT_TRUE(PumpUntil([&] { return Near(ScreenPixel(89, 59), 0x00FF00); }));
}

TEST_P(OVOpenGLGuiTest, AContextDisposedWhileAttachedLeavesTheViewWorking) {
  Attach(fContext);
  Show();
  OVObjectDispose(fContext);
  fContext = nullptr;
  // The view goes on resizing, painting and leaving its window.
  const CGRect Smaller{{20, 30}, {90, 60}};
  SetViewFrame(Smaller);
  OVControlInvalidate(fView, nullptr);
  const int Paints = fPaints.Count;
  EXPECT_TRUE(PumpUntil([&] { return fPaints.Count > Paints; }));
  OVControlUpdateOpenGLContext(fView);
  Show(false);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Views, OVOpenGLGuiTest, testing::Values(TGLGuiViewKind::OwnerDrawn, TGLGuiViewKind::Plain),
                         [](const testing::TestParamInfo<TGLGuiViewKind>& Info) {
                           return Info.param == TGLGuiViewKind::OwnerDrawn ? std::string("OwnerDrawn")
                                                                           : std::string("Plain");
                         });
