// The document window on the screen: its bars, its progress display and its
// refusal to come forward while the eyedropper picks.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrlsStatus.h"
#include "engine/FracProgress.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "ui/FormDocument.h"
#include "ui/UiEyedropper.h"

namespace {

// Puts real document windows on the screen and checks them against the window manager: hiding the
// status bar changes the form's height, progress sent to the shared manager takes over the status
// bar of the current form until it ends, and a window the pointer enters while the eyedropper
// picks stops accepting focus. A form counts as shown once its GTK window is active, because the
// later steps depend on which window is current. The form subclass and the pick receiver have
// bodies that do nothing, so that the forms can be created and the eyedropper started.
class TGuiDocumentForm : public TDocumentForm {
public:
  using TDocumentForm::TDocumentForm;
  void Duplicate() override {}
  TAdvToolBar* GetToolBar() override { return nullptr; }
};

class TGuiComplexLog : public TObject {
public:
  void Complex(TEyedropAction, IComplexValue*, void*) {}
};

class FormDocumentGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartApplication();
    StartClassLibrary();
  }
  void TearDown() override {
    // The eyedropper is reached through a global accessor and outlives the test, so it is stopped
    // before the forms go; a test left early by a failed ASSERT would otherwise hand a picking
    // eyedropper to the next one.
    GetEyedropper()->Stop();
    First.reset();
    Second.reset();
    PumpUntilIdle();
  }
  static std::unique_ptr<TGuiDocumentForm> ShowForm() {
    std::unique_ptr<TGuiDocumentForm> Form(CreateForm<TGuiDocumentForm>(nullptr));
    Form->SetBounds(Form->GetLeft(), Form->GetTop(), 400, 300);
    Form->Show();
    GtkWindow* Window = OVWindowGetGtkWindow(Form->GetWindowHandle());
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has a form
    // to return.
    EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(Window) != FALSE; }));
    PumpUntilIdle();
    return Form;
  }
  std::unique_ptr<TGuiDocumentForm> First;
  std::unique_ptr<TGuiDocumentForm> Second;
};

TEST_F(FormDocumentGuiTest, BarsProgressAndEyedropping) {
  First = ShowForm();
  TAdvStatusBar* Bar = First->GetStatusBar();
  ASSERT_TRUE(Bar->GetVisible());
  const int32_t Height = First->GetHeight();
  First->SetBarVisible(Bar, false);
  EXPECT_EQ(First->GetHeight(), Height - Bar->GetHeight());
  First->SetBarVisible(Bar, true);
  EXPECT_EQ(First->GetHeight(), Height);

  ASSERT_EQ(GetCurrentDocumentForm(), First.get());
  ProgressManager().BeginProgress("Saving");
  ProgressManager().SetProgress(30);
  PumpUntilIdle();
  EXPECT_EQ(First->GetStatusBarOwner(), sboProgress);
  EXPECT_EQ(Bar->GetPanels()[0]->GetText(), " Saving... (30%)");
  ASSERT_EQ(Bar->GetProgressPanel(), 1);
  // The progress bar lies over the second panel (index 1); its left and right edges are held to
  // that panel, its height is not compared.
  const TRect Panel = Bar->GetPanelRect(1);
  const TRect Progress = Bar->GetProgressBar()->GetBoundsRect();
  EXPECT_GE(Progress.Left, Panel.Left);
  EXPECT_LE(Progress.Right, Panel.Right);
  EXPECT_EQ(Bar->GetProgressBar()->GetPosition(), 30);
  ProgressManager().EndProgress();
  // Checked without pumping, so EndProgress itself has to hand the status bar back.
  EXPECT_EQ(First->GetStatusBarOwner(), sboDocument);

  Second = ShowForm();
  EXPECT_EQ(GetActiveDocumentForm(), Second.get());
  // Brings the first form forward again, which leaves the second window as the inactive one to
  // enter and click.
  First->Show();
  GtkWindow* SecondWindow = OVWindowGetGtkWindow(Second->GetWindowHandle());
  // The window manager's focus change reaches the second window's own
  // state after the first window's: both are waited for, so that what the
  // click below does is what is seen.
  ASSERT_TRUE(PumpUntil([&] { return First->GetActive() && !gtk_window_is_active(SecondWindow); }));
  // The pointer entering a window asks its root view whether a click may
  // activate it; the answer decides whether the window takes the focus.
  auto Enter = [SecondWindow] {
    GdkEvent* Event = gdk_event_new(GDK_ENTER_NOTIFY);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the release would take one that belongs to GTK.
    Event->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(SecondWindow))));
    Event->crossing.x = Event->crossing.y = 20;
    gdk_event_set_device(Event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(Event);
    gdk_event_free(Event);
    PumpUntilIdle();
  };
  Enter();
  EXPECT_TRUE(gtk_window_get_accept_focus(SecondWindow));
  TGuiComplexLog Log;
  TComplexValue Target;
  GetEyedropper()->EyedropComplex(TEyedropComplexEvent(&Log, &TGuiComplexLog::Complex), nullptr, &Target);
  // The window decides at the enter event, so the pointer has to enter again after the eyedropper
  // has started.
  Enter();
  EXPECT_FALSE(gtk_window_get_accept_focus(SecondWindow));
  GtkWidget* View = OVControl::cast(Second->GetHandle())->view();
  PutButtonEvent(gtk_widget_get_window(View), GDK_BUTTON_PRESS, 1, 20, 20);
  PutButtonEvent(gtk_widget_get_window(View), GDK_BUTTON_RELEASE, 1, 20, 20, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_FALSE(Second->GetActive());
  EXPECT_FALSE(gtk_window_is_active(SecondWindow));
  EXPECT_TRUE(First->GetActive());
  GetEyedropper()->Stop();
}

}  // namespace
