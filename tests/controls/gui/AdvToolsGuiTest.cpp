/*
 * Drives a tool manager and real GTK windows to check that floating tool windows can appear while
 * the document window keeps the activation. The test first makes the document window active, then
 * registers three tools, hides the two it has shown and lets the manager bring them back. Window
 * state is read from GTK as well as from the forms, so both views must agree. Changes that arrive
 * through the event loop are polled with PumpUntil, and the checks that something did not happen
 * come after PumpUntilIdle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvTools.h"
#include "platform/vcl/Forms.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/VclStart.h"
#include "general/CommonUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Floating tool windows over real windows: shown by the manager without
// taking the activation from the document window, and what a shown tool
// window looks like. (The rest of the manager: AdvToolsTest, no display.)

namespace {

// A red tool window.
class TAdvToolsGuiForm : public TToolForm {
public:
  TAdvToolsGuiForm(TToolConfig* Config, TCustomToolPanel* Panel) : TToolForm(Config, Panel) { SetColor(clRed); }
};
// The three classes add nothing to their base; RegisterTool takes a class as its template
// argument, so each tool gets a class of its own.
class TGuiToolA : public TAdvToolsGuiForm {
  using TAdvToolsGuiForm::TAdvToolsGuiForm;
};
class TGuiToolB : public TAdvToolsGuiForm {
  using TAdvToolsGuiForm::TAdvToolsGuiForm;
};
class TGuiToolC : public TAdvToolsGuiForm {
  using TAdvToolsGuiForm::TAdvToolsGuiForm;
};

class AdvToolsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }
  // Both owners are reset here because the fixture's own members are destroyed only after
  // TearDown, too late for the form count below, which must be zero once the document and the tool
  // forms are gone.
  void TearDown() override {
    Manager.reset();
    Document.reset();
    PumpUntilIdle();
    EXPECT_EQ(Screen->GetFormCount(), 0);
  }

  static GtkWindow* Gtk(TCustomForm* Form) { return OVWindowGetGtkWindow(Form->GetWindowHandle()); }
  static bool IsKey(TCustomForm* Form) { return gtk_window_is_active(Gtk(Form)) != FALSE; }
  static bool IsMapped(TCustomForm* Form) { return gtk_widget_get_mapped(GTK_WIDGET(Gtk(Form))) != FALSE; }
  // The pixel in the middle of the window's content is red.
  static bool MiddleIsRed(TCustomForm* Form) {
    GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(Gtk(Form)));
    GdkPixbuf* Shot =
        gdk_pixbuf_get_from_window(Window, 0, 0, gdk_window_get_width(Window), gdk_window_get_height(Window));
    // A failed capture counts as not red, so a polling caller simply tries again.
    if (Shot == nullptr) return false;
    const int Stride = gdk_pixbuf_get_rowstride(Shot), Channels = gdk_pixbuf_get_n_channels(Shot);
    const int Width = gdk_pixbuf_get_width(Shot), Height = gdk_pixbuf_get_height(Shot);
    // Before the window has its size its window may still be tiny.
    bool Red = false;
    if (Width >= 100 && Height >= 100) {
      // Rows may be padded, hence the stride. A 240 by 200 capture is sampled at column 120, row
      // 133.
      const guchar* P = gdk_pixbuf_get_pixels(Shot) + (Height * 2 / 3) * Stride + (Width / 2) * Channels;
      Red = P[0] > 200 && P[1] < 60 && P[2] < 60;
    }
    // The capture is a new reference owned here, and P points into it, so it is released only
    // after the colour has been read.
    g_object_unref(Shot);
    return Red;
  }

  std::unique_ptr<TForm> Document;
  std::unique_ptr<TToolManager> Manager;
};

TEST_F(AdvToolsGuiTest, FloatingToolsShowWithoutTakingTheActivationFromTheDocumentWindow) {
  Document.reset(CreateForm<TForm>(nullptr));
  ASSERT_TRUE(Document->HasFormWindow());
  ObjectSetRectProp(Document->GetWindowHandle(), prWindowBounds, Rect(40, 120, 340, 420));
  Document->Show();
  // The document must hold the activation before any tool appears, or the later checks that it
  // kept it would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return IsKey(Document.get()); }));
  PumpUntilIdle();

  Manager = std::make_unique<TToolManager>(nullptr);
  TToolConfig* A = Manager->RegisterTool<TGuiToolA>();
  TToolConfig* B = Manager->RegisterTool<TGuiToolB>();
  TToolConfig* C = Manager->RegisterTool<TGuiToolC>();
  // None of the four windows' bounds overlap, so no tool covers another or the document.
  A->SetFloatingBounds(Rect(400, 120, 640, 320));
  B->SetFloatingBounds(Rect(680, 120, 920, 320));
  C->SetFloatingBounds(Rect(400, 400, 640, 600));
  for (TToolConfig* Config : {A, B, C})
    EXPECT_TRUE(ObjectGetBoolProp(Config->GetForm()->GetWindowHandle(), prWindowStayOnTop));
  // Only A and B are shown before the manager hides the floating tools; C never is, which is why
  // the later call must leave it hidden.
  A->ShowInactive();
  B->ShowInactive();
  Manager->ShowFloatingTools(false);
  PumpUntilIdle();
  EXPECT_FALSE(IsMapped(A->GetForm()));
  EXPECT_FALSE(IsMapped(B->GetForm()));

  Manager->ShowFloatingTools(true);
  ASSERT_TRUE(PumpUntil([&] { return IsMapped(A->GetForm()) && IsMapped(B->GetForm()); }));
  PumpUntilIdle();
  EXPECT_FALSE(IsMapped(C->GetForm())) << "a tool with Visible False stays hidden";
  EXPECT_FALSE(C->GetForm()->GetVisible());
  for (TToolConfig* Config : {A, B}) {
    SCOPED_TRACE(Config->GetToolClass()->ClassName());
    EXPECT_FALSE(Config->GetForm()->GetActive());
    EXPECT_FALSE(IsKey(Config->GetForm()));
    // The flag reads false after the show, so the windows are not kept inactive by a lasting
    // setting on the form.
    EXPECT_FALSE(Config->GetForm()->GetNoActivate());
  }
  EXPECT_TRUE(IsKey(Document.get()));
  EXPECT_TRUE(Document->GetActive());
  EXPECT_EQ(Screen->GetActiveForm(), Document.get());
  EXPECT_TRUE(PumpUntil([&] { return MiddleIsRed(A->GetForm()); })) << "the tool window shows its content";
  // The window manager places the frame a little later under load.
  EXPECT_TRUE(PumpUntil([&] { return ObjectGetRectProp(A->GetForm()->GetWindowHandle(), prWindowBounds) == Rect(400, 120, 640, 320); }))
      << RectToStr(ObjectGetRectProp(A->GetForm()->GetWindowHandle(), prWindowBounds))
      << "the floating bounds are the window's frame";

  // A plain Show takes the activation; that is what the manager avoids.
  C->Show();
  // This also shows that IsKey can become true for a tool window, which gives the false results
  // for A and B their meaning.
  EXPECT_TRUE(PumpUntil([&] { return IsKey(C->GetForm()); }));
  PumpUntilIdle();
}

}  // namespace
