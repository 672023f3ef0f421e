// The OpenGL panel and the status bar's progress panel on a display: a
// window whose panel shows OpenGL content (Mesa's software rasteriser) above
// a status bar with a progress bar in its second panel, checked on the
// screenshot; the panel's context through the view's life.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVOpenGL.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "engine/FracOpenGL.h"
#include "platform/rtl/OpenGL.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/WindowControlTestSupport.h"

using namespace OpenGL;

namespace {

class TPanelsGuiForm : public TGuiWindowControl {
public:
  TPanelsGuiForm() : TGuiWindowControl(400, 300) {}
};

GtkWidget* PanelsGuiView(const TControl* Control) { return OVControl::cast(Control->GetHandle())->view(); }

// The window as the X server shows it; $KX_ADVPANELS_SHOT keeps a PNG of it.
struct TPanelsGuiShot : TWindowShot {
  explicit TPanelsGuiShot(GtkWidget* Toplevel) : TWindowShot(Toplevel) { SaveIfAsked("KX_ADVPANELS_SHOT"); }
};

bool PanelsGuiNear(uint32_t A, uint32_t B) { return RgbNear(A, B, 2); }

// Draws the panel's content through its surface, as the display update does:
// the panel's activation gives it the OpenGL entry points, whenever the
// first paint comes.
struct TPanelsGuiPainter : TObject {
  TAdvPanel* Panel = nullptr;
  int32_t Paints = 0;
  int32_t Drawn = 0;
  void Paint(TObject*) {
    ++Paints;
    if (!Panel->Activate()) return;
    glViewport(0, 0, Panel->GetWidth(), Panel->GetHeight());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Panel->FlushBuffer();
    Panel->Deactivate();
    ++Drawn;
  }
};

class AdvCtrlsPanelsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The software rasteriser: the same pixels on every machine. Set before
    // the process's first EGL display.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  void TearDown() override {
    Form.reset();
    PumpUntilIdle();
  }
  std::unique_ptr<TPanelsGuiForm> Form = std::make_unique<TPanelsGuiForm>();
};

TEST_F(AdvCtrlsPanelsGuiTest, AWindowShowsOpenGLContentAboveAStatusBarWithAProgressPanel) {
  auto* Panel = new TAdvPanel(nullptr);
  Panel->SetBounds(20, 20, 200, 150);
  Panel->SetParent(Form.get());
  // Set before the view exists: the context comes with the view.
  Panel->SetOpenGL(true);
  EXPECT_EQ(Panel->GetOpenGLContext(), nullptr);
  TPanelsGuiPainter Painter;
  Painter.Panel = Panel;
  Panel->OnPaint = TNotifyEvent(&Painter, &TPanelsGuiPainter::Paint);
  auto* Bar = new TAdvStatusBar(nullptr);
  Bar->SetParent(Form.get());
  Bar->GetPanels().Add()->SetWidth(150);
  Bar->GetPanels().Add()->SetWidth(150);
  Bar->GetPanels().Add();
  Bar->GetPanels()[0]->SetText("Calculating");
  Bar->SetProgressPanel(1);
  Bar->GetProgressBar()->SetPosition(60);
  Form->ShowActive();
  if (Panel->GetOpenGLContext() == nullptr)
    GTEST_SKIP() << "no OpenGL context could be made (EGL on Mesa's surfaceless platform)";
  EXPECT_TRUE(Panel->OpenGLReady());
  GtkWidget* Content = PanelsGuiView(Form.get());
  ASSERT_TRUE(PumpUntil([&] { return Bar->GetWidth() == gtk_widget_get_allocated_width(Content); }));
  ASSERT_TRUE(PumpUntil([&] { return Painter.Drawn > 0 && Panel->IsDrawable(); }));
  PaintAfter(Form->Toplevel(), [&] { gtk_widget_queue_draw(Form->Toplevel()); });

  // The progress bar lies on its panel: top + 2, bottom + 1.
  const TRect PanelRect = Bar->GetPanelRect(1);
  EXPECT_EQ(Bar->GetProgressBar()->GetBoundsRect(),
            Rect(PanelRect.Left, PanelRect.Top + 2, PanelRect.Right, PanelRect.Bottom + 1));

  const TPanelsGuiShot Shot(Form->Toplevel());
  ASSERT_NE(Shot.Pixbuf, nullptr);
  int32_t OffsetX = 0, OffsetY = 0;
  gtk_widget_translate_coordinates(Content, Form->Toplevel(), 0, 0, &OffsetX, &OffsetY);
  // The OpenGL content fills the panel, and nothing of it shows outside.
  int32_t Blue = 0, BlueOutside = 0;
  for (int32_t Y = 0; Y < Form->GetHeight(); ++Y)
    for (int32_t X = 0; X < Form->GetWidth(); ++X) {
      if (X + OffsetX >= Shot.W || Y + OffsetY >= Shot.H) continue;
      const bool IsBlue = PanelsGuiNear(Shot.Pixel(X + OffsetX, Y + OffsetY), 0x0000FF);
      (PtInRectangle(Panel->GetBoundsRect(), Point(X, Y)) ? Blue : BlueOutside) += IsBlue ? 1 : 0;
    }
  EXPECT_EQ(Blue, 200 * 150);
  EXPECT_EQ(BlueOutside, 0);
  // The progress bar is drawn in its panel: its filled part differs from the
  // bar's own background at the far right of the last panel.
  const TRect Progress = Bar->GetProgressBar()->GetBoundsRect();
  const uint32_t BarBackground = Shot.Pixel(OffsetX + Bar->GetWidth() - 30, OffsetY + Bar->GetTop() + 10);
  int32_t Drawn = 0;
  for (int32_t Y = Progress.Top; Y < Progress.Bottom; ++Y)
    for (int32_t X = Progress.Left; X < Progress.Right; ++X)
      Drawn += Shot.Pixel(OffsetX + X, OffsetY + Bar->GetTop() + Y) != BarBackground ? 1 : 0;
  EXPECT_GT(Drawn, Progress.Width() * Progress.Height() / 4);
  // The filled part follows the position: 60 % of the inner width.
  const auto FilledWidth = [&](const TPanelsGuiShot& From) {
    const int32_t Y = OffsetY + Bar->GetTop() + (Progress.Top + Progress.Bottom) / 2;
    const uint32_t Fill = From.Pixel(OffsetX + Progress.Left + 2, Y);
    int32_t Count = 0;
    for (int32_t X = Progress.Left + 1; X < Progress.Right - 1; ++X) Count += From.Pixel(OffsetX + X, Y) == Fill ? 1 : 0;
    return Count;
  };
  EXPECT_EQ(FilledWidth(Shot), (Progress.Width() - 2) * 60 / 100);
  PaintAfter(Form->Toplevel(), [&] { Bar->GetProgressBar()->SetPosition(20); });
  {
    const TPanelsGuiShot Later(Form->Toplevel());
    EXPECT_EQ(FilledWidth(Later), (Progress.Width() - 2) * 20 / 100);
  }
  // The first panel's text is drawn: something darker than the bar.
  int32_t Dark = 0;
  const TRect TextRect = Bar->GetPanelRect(0);
  for (int32_t Y = TextRect.Top; Y < TextRect.Bottom; ++Y)
    for (int32_t X = TextRect.Left; X < TextRect.Right; ++X)
      Dark += (Shot.Pixel(OffsetX + X, OffsetY + Bar->GetTop() + Y) & 0xFF) < 0x80 ? 1 : 0;
  EXPECT_GT(Dark, 10);
}

TEST_F(AdvCtrlsPanelsGuiTest, TheContextGoesBeforeTheViewAndWithOpenGLSwitchedOff) {
  auto* Panel = new TAdvPanel(nullptr);
  Panel->SetBounds(10, 10, 100, 80);
  Panel->SetParent(Form.get());
  Form->ShowActive();
  ASSERT_TRUE(Panel->HandleAllocated());
  EXPECT_FALSE(Panel->OpenGLReady());
  Panel->SetOpenGL(true);
  if (Panel->GetOpenGLContext() == nullptr)
    GTEST_SKIP() << "no OpenGL context could be made (EGL on Mesa's surfaceless platform)";
  EXPECT_TRUE(Panel->OpenGLReady());
  // The view holds the context while it exists.
  OVHandle Held = nullptr;
  OVObjectGetProp(Panel->GetHandle(), prControlOpenGLContext, 0, &Held, sizeof Held);
  EXPECT_NE(Held, nullptr);
  Panel->SetOpenGL(false);
  EXPECT_EQ(Panel->GetOpenGLContext(), nullptr);
  OVObjectGetProp(Panel->GetHandle(), prControlOpenGLContext, 0, &Held, sizeof Held);
  EXPECT_EQ(Held, nullptr);
  Panel->Deactivate();
  EXPECT_FALSE(Panel->Activate());
  Panel->SetOpenGL(true);
  ASSERT_NE(Panel->GetOpenGLContext(), nullptr);
  // The view goes: the context first (it refers to the view).
  Panel->DestroyHandle();
  EXPECT_EQ(Panel->GetOpenGLContext(), nullptr);
  // A new view brings a new context.
  Panel->HandleNeeded();
  EXPECT_NE(Panel->GetOpenGLContext(), nullptr);
  // Freed with its context while the view exists.
  delete Panel;
  PumpUntilIdle();
}

}  // namespace
