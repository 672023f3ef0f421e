#include <gtest/gtest.h>

#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "port/OrvaneUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// The binding along the path a click takes: a synthesized button press and
// release go through GDK, GTK's button and the framework's control handle to
// the method bound with BindEventHandler.

namespace {

struct TPortGuiReceiver : TObject {
  std::vector<int32_t> Seen;
  std::vector<OVHandle> Senders;
  void OnEvent(TEventData& Event) {
    Seen.push_back(Event.EventId);
    Senders.push_back(Event.Sender);
  }
};

// The GtkButton at or below View.
GtkButton* PortGuiFindButton(GtkWidget* View) {
  if (GTK_IS_BUTTON(View)) return GTK_BUTTON(View);
  if (!GTK_IS_CONTAINER(View)) return nullptr;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(View));
  GtkButton* Found = nullptr;
  for (GList* L = Children; L != nullptr && Found == nullptr; L = L->next)
    Found = PortGuiFindButton(GTK_WIDGET(L->data));
  g_list_free(Children);
  return Found;
}

}  // namespace

TEST(PortGuiTest, AButtonBoundWithBindEventHandlerGetsItsClick) {
  OVHandle Window = OVWindowCreate(15, CGRect{{80, 80}, {300, 200}});
  ASSERT_NE(Window, nullptr);
  OVHandle Root = OVControlCreateFromWindowRoot(Window);
  OVHandle Button = OVControlCreateButton(0, CGRect{{20, 20}, {120, 32}});
  ASSERT_NE(Button, nullptr);
  OVControlSetParent(Button, Root, nullptr);
  ObjectSetStringProp(Button, prButtonCaption, "Press");
  TPortGuiReceiver Receiver;
  BindEventHandler(TEventMethod(&Receiver, &TPortGuiReceiver::OnEvent), Button);

  ObjectSetBoolProp(Window, prWindowVisible, true);
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Window));
  WaitForFramedWindow(Toplevel);
  // An active window: a first click into an inactive one asks the control
  // first (event 1005), which is not what this test is about.
  PresentWindow(GTK_WINDOW(Toplevel));
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel)) != FALSE; }));
  PumpUntilIdle();

  GtkButton* Gtk = PortGuiFindButton(OVControl::cast(Button)->view());
  ASSERT_NE(Gtk, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(Gtk)) != FALSE; }));
  GdkWindow* Target = gtk_button_get_event_window(Gtk);
  ASSERT_NE(Target, nullptr);
  const double X = gdk_window_get_width(Target) / 2.0, Y = gdk_window_get_height(Target) / 2.0;
  PutMotionEvent(Target, X, Y);
  PutButtonEvent(Target, GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(Target, GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  EXPECT_TRUE(PumpUntil([&] { return !Receiver.Seen.empty(); }));
  PumpUntilIdle();
  EXPECT_EQ(Receiver.Seen, std::vector<int32_t>{evControlAction});
  ASSERT_FALSE(Receiver.Senders.empty());
  EXPECT_EQ(Receiver.Senders[0], Button);

  // Disposing of the handle frees its binding (LeakSanitizer) and reaches
  // the method no more.
  OVObjectDispose(Button);
  OVObjectDispose(Root);
  OVObjectDispose(Window);
  PumpUntilIdle();
  EXPECT_EQ(Receiver.Seen.size(), 1u);
}
