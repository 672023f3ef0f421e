#pragma once
// The fixture of GUI tests that put controls on one shown form: the suite
// starts the application, the class library and the controls module (with
// the controls' bundle resources); each test gets a form of its own, at
// (100, 100) of the screen with the size its suite gives, deleted after it.
// A suite that needs more modules starts them after StartControls in its
// own SetUpTestSuite and ends them before EndAdvCtrls in TearDownTestSuite.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrls.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

class FormGuiTest : public testing::Test {
protected:
  FormGuiTest(const char* Caption, int32_t Width, int32_t Height)
      : FCaption(Caption), FWidth(Width), FHeight(Height) {}

  static void StartControls() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    // An earlier suite of the executable may have ended the class library.
    StartClassLibrary();
    StartAdvCtrls();
  }
  static void SetUpTestSuite() { StartControls(); }
  static void TearDownTestSuite() { EndAdvCtrls(); }

  void SetUp() override {
    Form = CreateForm<TForm>(nullptr);
    Form->SetCaption(FCaption);
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(100, 100, 100 + FWidth, 100 + FHeight));
    PumpUntilIdle();
  }
  void TearDown() override {
    delete Form;
    PumpUntilIdle();
  }

  GtkWidget* Toplevel() const { return GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle())); }
  // Shows the form and waits until the window manager has made it active.
  void ShowActive() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel())) != FALSE; }));
    PumpUntilIdle();
  }
  // A point of the client area of a windowed control in the toplevel's
  // coordinates.
  TPoint InWindow(TControl* Control, int32_t X, int32_t Y) const {
    GtkWidget* View = OVControl::cast(Control->GetHandle())->view();
    int WX = 0, WY = 0;
    gtk_widget_translate_coordinates(View, Toplevel(), X, Y, &WX, &WY);
    return Point(WX, WY);
  }
  // The same for a graphic control (its parent's view).
  TPoint InWindow(TGraphicControl* Control, int32_t X, int32_t Y) const {
    return InWindow(Control->GetParent(), Control->GetLeft() + X, Control->GetTop() + Y);
  }

  TForm* Form = nullptr;

private:
  const char* FCaption;
  int32_t FWidth, FHeight;
};
