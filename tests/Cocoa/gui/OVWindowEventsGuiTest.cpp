// The offering's first click: a press into a window that is not key asks
// the control of the view it lands on whether it takes the click, and that
// view is the one the event names (its own GdkWindow, or the topmost of the
// views without one that draw into it), also where views overlap.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

namespace {

// A control that answers the first-click question (1005) with Answer and
// logs that it was asked.
struct TAskedControl {
  std::string Name;
  int64_t Answer;
  std::vector<std::string>* Asked;
};

int64_t WinEventsGuiControlEvent(OVHandle, void* Data, int64_t Id, void*) {
  auto* Control = static_cast<TAskedControl*>(Data);
  if (Id != evControlMouseActivate) return 0;
  Control->Asked->push_back(Control->Name);
  return Control->Answer;
}

// A root control that refuses activation (3): its window never becomes key,
// so every press into it is a first click, whatever else is active.
int64_t WinEventsGuiRefuseActivation(OVHandle, void*, int64_t Id, void*) {
  return Id == evControlMouseActivate ? 3 : 0;
}

int64_t WinEventsGuiCountMice(OVHandle, void* Data, int64_t Id, void*) {
  if (Id == evWindowMouse) ++*static_cast<int*>(Data);
  return 0;
}

class OVWindowEventsGuiTest : public testing::Test {
protected:
  void TearDown() override { DisposeAll(); }
  // The views before their windows: the last made first.
  void DisposeAll() {
    while (!fHandles.empty()) {
      OVHandle H = fHandles.back();
      fHandles.pop_back();
      OVObjectSetEventHandler(H, nullptr, nullptr);
      OVObjectDispose(H);
    }
    PumpUntilIdle();
  }
  OVHandle Keep(OVHandle H) {
    fHandles.push_back(H);
    return H;
  }
  static GtkWidget* Gtk(OVHandle Window) { return GTK_WIDGET(OVWindowGetGtkWindow(Window)); }
  static void Show(OVHandle Window) {
    const int32_t Visible = 1;
    OVObjectSetProp(Window, prWindowVisible, 0, &Visible, sizeof Visible);
    WaitForFramedWindow(Gtk(Window));
  }

private:
  std::vector<OVHandle> fHandles;
};

TEST_F(OVWindowEventsGuiTest, TheFirstClickAsksTheTopmostOfOverlappingViews) {
  struct TCase {
    const char* Name;
    OVHandle (*Make)(CGRect);
  };
  // Owner-drawn views have GdkWindows of their own; boxes draw into their
  // parent's.
  const TCase Cases[] = {{"owner-drawn views", &OVControlCreate}, {"boxes", &OVControlCreateBox}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    OVHandle Window = Keep(OVWindowCreate(15, CGRect{{100, 60}, {300, 200}}));
    int Mice = 0;
    OVObjectSetEventHandler(Window, &WinEventsGuiCountMice, &Mice);
    OVHandle Content = Keep(OVControlCreateFromWindowRoot(Window));
    OVObjectSetEventHandler(Content, &WinEventsGuiRefuseActivation, nullptr);
    // The lower view would have the window activated (2: the click is not
    // passed on); the upper one takes the first click (1).
    std::vector<std::string> Asked;
    TAskedControl Lower{"lower", 2, &Asked}, Upper{"upper", 1, &Asked};
    OVHandle LowerView = Keep(Case.Make(CGRect{{20, 20}, {160, 120}}));
    OVHandle UpperView = Keep(Case.Make(CGRect{{100, 60}, {160, 120}}));
    OVControlSetParent(LowerView, Content, nullptr);
    OVControlSetParent(UpperView, Content, nullptr);
    OVObjectSetEventHandler(LowerView, &WinEventsGuiControlEvent, &Lower);
    OVObjectSetEventHandler(UpperView, &WinEventsGuiControlEvent, &Upper);
    Show(Window);
    PumpUntilIdle();
    ASSERT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(Gtk(Window))));
    // A press where both views lie, on the GdkWindow the window server
    // delivers it to: the upper view's own, else the one it draws into.
    GtkWidget* UpperWidget = OVControl::cast(UpperView)->view();
    GdkWindow* Target = gtk_widget_get_window(UpperWidget);
    int X = 40, Y = 40;
    if (!gtk_widget_get_has_window(UpperWidget)) {
      GtkAllocation A;
      gtk_widget_get_allocation(UpperWidget, &A);
      X += A.x;
      Y += A.y;
    }
    PutButtonEvent(Target, GDK_BUTTON_PRESS, 1, X, Y);
    PutButtonEvent(Target, GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
    PumpUntilIdle();
    ASSERT_FALSE(Asked.empty());
    EXPECT_EQ(Asked.front(), "upper");
    EXPECT_EQ(Mice, 2) << "the press and its release are offered";
    EXPECT_FALSE(gtk_window_is_active(GTK_WINDOW(Gtk(Window))));
    DisposeAll();
  }
}

}  // namespace
