#include "tests/support/Cocoa/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVWindow.h"

namespace {

GdkDisplay* Display() { return gdk_display_get_default(); }

GdkSeat* Seat() { return gdk_display_get_default_seat(Display()); }

// Set while a failure is being reported: a message then cannot report
// another failure (GoogleTest holds its lock) and is only printed.
bool InFailureReport = false;

// GLib's messages: warnings and criticals fail the test that caused them
// (or the program, outside a test); the rest goes to the default writer.
GLogWriterOutput FailOnWarnings(GLogLevelFlags Level, const GLogField* Fields, gsize Count, gpointer Data) {
  if ((Level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0)
    return g_log_writer_default(Level, Fields, Count, Data);
  std::string Domain, Message;
  for (gsize I = 0; I < Count; ++I) {
    const std::string Key = Fields[I].key;
    const char* Value = static_cast<const char*>(Fields[I].value);
    if (Value == nullptr || Fields[I].length > 0) continue;
    if (Key == "GLIB_DOMAIN") Domain = Value;
    if (Key == "MESSAGE") Message = Value;
  }
  if (InFailureReport) return g_log_writer_default(Level, Fields, Count, Data);
  ADD_FAILURE() << "GLib " << ((Level & G_LOG_LEVEL_WARNING) != 0 ? "warning" : "critical") << " ["
                << Domain << "]: " << Message;
  return G_LOG_WRITER_HANDLED;
}

const std::thread::id MainThread = std::this_thread::get_id();

// Saves a PNG of every visible toplevel at a test's first failure, while its
// windows are still open (a test closes them before it ends).
class TToplevelSnapshots : public testing::EmptyTestEventListener {
  bool fSaved = false;
  // GoogleTest reports a failure under its lock: current_test_info() would
  // deadlock there.
  const testing::TestInfo* fTest = nullptr;

  void OnTestStart(const testing::TestInfo& Info) override {
    fSaved = false;
    fTest = &Info;
  }
  void OnTestEnd(const testing::TestInfo&) override { fTest = nullptr; }

  void OnTestPartResult(const testing::TestPartResult& Result) override {
    // GTK belongs to the main thread.
    if (!Result.failed() || fSaved || std::this_thread::get_id() != MainThread) return;
    const testing::TestInfo* Info = fTest;
    if (Info == nullptr || !OVHasDisplay()) return;
    fSaved = true;
    InFailureReport = true;
    const char* Configured = std::getenv("KX_GUI_FAILURE_DIR");
    const std::filesystem::path Folder = Configured != nullptr ? Configured : "gui-failures";
    GList* Toplevels = gtk_window_list_toplevels();
    int N = 0;
    for (GList* L = Toplevels; L != nullptr; L = L->next) {
      GtkWidget* Widget = GTK_WIDGET(L->data);
      GdkWindow* Window = gtk_widget_get_window(Widget);
      if (Window == nullptr || !gtk_widget_get_mapped(Widget)) continue;
      GdkPixbuf* Image = gdk_pixbuf_get_from_window(Window, 0, 0, gdk_window_get_width(Window),
                                                    gdk_window_get_height(Window));
      if (Image == nullptr) continue;
      std::error_code Error;
      std::filesystem::create_directories(Folder, Error);
      const std::filesystem::path File =
          Folder / (std::string(Info->test_suite_name()) + "." + Info->name() + "-" + std::to_string(++N) + ".png");
      const char* Title = gtk_window_get_title(GTK_WINDOW(Widget));
      if (gdk_pixbuf_save(Image, File.c_str(), "png", nullptr, nullptr))
        std::printf("Saved the window \"%s\" as %s\n", Title != nullptr ? Title : "",
                    std::filesystem::absolute(File).c_str());
      g_object_unref(Image);
    }
    g_list_free(Toplevels);
    InFailureReport = false;
  }
};

GdkEvent* NewEvent(GdkEventType Type, GdkWindow* Window, GdkDevice* Device) {
  GdkEvent* Event = gdk_event_new(Type);
  Event->any.window = GDK_WINDOW(g_object_ref(Window));
  Event->any.send_event = FALSE;
  gdk_event_set_device(Event, Device);
  return Event;
}

void Put(GdkEvent* Event) {
  gdk_display_put_event(Display(), Event);
  gdk_event_free(Event);
}

// GDK holds its queued events back from a frame's event flush to the end of
// that frame's paint, and a frame clock runs the paint on a timer: a loop with
// nothing ready to dispatch may still owe events put before. A marker event
// (a property notification of a window of its own) put behind them shows
// when the queue has run past them.
GtkWidget* QueueMarker = nullptr;
unsigned MarkersPut = 0, MarkersSeen = 0;

// True once everything queued before the call has been delivered.
bool DeliverQueued() {
  if (QueueMarker == nullptr) {
    QueueMarker = gtk_invisible_new();
    gtk_widget_realize(QueueMarker);
    g_signal_connect(QueueMarker, "property-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                       ++MarkersSeen;
                       return TRUE;
                     }),
                     nullptr);
  }
  GdkEvent* Event = NewEvent(GDK_PROPERTY_NOTIFY, gtk_widget_get_window(QueueMarker), nullptr);
  Event->property.atom = gdk_atom_intern_static_string("KX_TEST_QUEUE_MARKER");
  Event->property.state = GDK_PROPERTY_NEW_VALUE;
  Put(Event);
  const unsigned Marker = ++MarkersPut;
  return PumpUntil([&] { return MarkersSeen >= Marker; });
}

}  // namespace

void PumpUntilIdle() {
  constexpr int MaxDispatches = 100000;
  int Dispatches = 0;
  // Idle: a round that dispatches nothing, once the queue was seen to run
  // past everything put before the call. (Not after every round: a window
  // that animates runs a frame during each wait for the queue.)
  bool Delivered = false;
  for (;;) {
    gdk_display_sync(Display());
    bool Dispatched = false;
    while (g_main_context_iteration(nullptr, FALSE)) {
      Dispatched = true;
      if (++Dispatches == MaxDispatches) {
        ADD_FAILURE() << "the main loop does not become idle";
        return;
      }
    }
    if (Dispatched) continue;
    if (Delivered) return;
    if (!DeliverQueued()) {
      ADD_FAILURE() << "GDK holds its queued events back";
      return;
    }
    Delivered = true;
  }
}

void PutKeyEvent(GdkWindow* Window, guint Keyval, bool Press, guint State) {
  GdkEvent* Event = NewEvent(Press ? GDK_KEY_PRESS : GDK_KEY_RELEASE, Window, gdk_seat_get_keyboard(Seat()));
  Event->key.time = GDK_CURRENT_TIME;
  Event->key.state = State;
  Event->key.keyval = Keyval;
  GdkKeymapKey* Keys = nullptr;
  gint Count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(Display()), Keyval, &Keys, &Count) && Count > 0) {
    Event->key.hardware_keycode = static_cast<guint16>(Keys[0].keycode);
    Event->key.group = static_cast<guint8>(Keys[0].group);
  }
  g_free(Keys);
  Put(Event);
}

std::vector<GtkWidget*> WidgetTree(GtkWidget* Root) {
  std::vector<GtkWidget*> All{Root};
  if (GTK_IS_CONTAINER(Root)) {
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Root));
    for (GList* C = Children; C != nullptr; C = C->next) {
      const std::vector<GtkWidget*> Below = WidgetTree(GTK_WIDGET(C->data));
      All.insert(All.end(), Below.begin(), Below.end());
    }
    g_list_free(Children);
  }
  return All;
}

void PutKeyStroke(GdkWindow* Window, guint Keyval, guint State) {
  PutKeyEvent(Window, Keyval, true, State);
  PutKeyEvent(Window, Keyval, false, State);
}

void TypeKey(GdkWindow* Window, guint Keyval, guint State) {
  PutKeyStroke(Window, Keyval, State);
  PumpUntilIdle();
}

void PutButtonEvent(GdkWindow* Window, GdkEventType Type, guint Button, double X, double Y, guint State) {
  GdkEvent* Event = NewEvent(Type, Window, gdk_seat_get_pointer(Seat()));
  Event->button.time = GDK_CURRENT_TIME;
  Event->button.x = X;
  Event->button.y = Y;
  Event->button.state = State;
  Event->button.button = Button;
  int RootX = 0, RootY = 0;
  gdk_window_get_root_coords(Window, static_cast<int>(X), static_cast<int>(Y), &RootX, &RootY);
  Event->button.x_root = RootX;
  Event->button.y_root = RootY;
  Put(Event);
}

void PutMotionEvent(GdkWindow* Window, double X, double Y, guint State) {
  GdkEvent* Event = NewEvent(GDK_MOTION_NOTIFY, Window, gdk_seat_get_pointer(Seat()));
  Event->motion.time = GDK_CURRENT_TIME;
  Event->motion.x = X;
  Event->motion.y = Y;
  Event->motion.state = State;
  int RootX = 0, RootY = 0;
  gdk_window_get_root_coords(Window, static_cast<int>(X), static_cast<int>(Y), &RootX, &RootY);
  Event->motion.x_root = RootX;
  Event->motion.y_root = RootY;
  Put(Event);
  // GDK holds a motion event back until its frame clock flushes events; a
  // window with nothing to paint may not run a frame for a long time.
  if (GdkFrameClock* Clock = gdk_window_get_frame_clock(Window))
    gdk_frame_clock_request_phase(Clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
}

GtkWidget* ShowTestWindow(int Width, int Height) {
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(Window), Width, Height);
  gtk_widget_show_all(Window);
  EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Window) != FALSE; }));
  PumpUntilIdle();
  return Window;
}

void WaitForFramedWindow(GtkWidget* Window) {
  ASSERT_TRUE(PumpUntil([&] {
    GdkWindow* Own = gtk_widget_get_window(Window);
    return gtk_widget_get_mapped(Window) && Own != nullptr &&
           (gdk_window_get_state(Own) & GDK_WINDOW_STATE_WITHDRAWN) == 0;
  }));
  if (const auto* Framed = dynamic_cast<const OVWindow*>(OVAppGetWindowDelegate(GTK_WINDOW(Window)))) {
    ASSERT_TRUE(PumpUntil([&] { return Framed->frameSettled(); }));
  }
  // GTK lays a window out for a new size at its next frame.
  GdkFrameClock* Clock = gtk_widget_get_frame_clock(Window);
  ASSERT_NE(Clock, nullptr);
  bool Painted = false;
  const gulong Id = g_signal_connect_swapped(Clock, "after-paint", G_CALLBACK(+[](bool* Flag) { *Flag = true; }),
                                             &Painted);
  gtk_widget_queue_draw(Window);
  EXPECT_TRUE(PumpUntil([&] { return Painted; }));
  g_signal_handler_disconnect(Clock, Id);
  SyncWithWindowManager();
  PumpUntilIdle();
}

void PresentWindow(GtkWindow* Window) {
  gtk_window_present_with_time(Window, OVAppUserTime(Window));
  SyncWithWindowManager();
}

bool WindowKeptAbove(GtkWidget* Window) {
  GdkWindow* Own = gtk_widget_get_window(Window);
  if (Own == nullptr) return false;
  GdkAtom Type = GDK_NONE;
  gint Format = 0, Length = 0;
  guchar* Data = nullptr;
  bool Found = false;
  if (gdk_property_get(Own, gdk_atom_intern_static_string("_NET_WM_STATE"), gdk_atom_intern_static_string("ATOM"), 0,
                       64, FALSE, &Type, &Format, &Length, &Data)) {
    const auto* Atoms = reinterpret_cast<const GdkAtom*>(Data);
    for (size_t I = 0; I < Length / sizeof(GdkAtom); ++I)
      Found = Found || Atoms[I] == gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
  }
  g_free(Data);
  return Found;
}

bool StackedBelow(GtkWidget* Lower, GtkWidget* Upper) {
  GdkWindow* L = gtk_widget_get_window(Lower);
  GdkWindow* U = gtk_widget_get_window(Upper);
  int Position = 0, LowerAt = -1, UpperAt = -1;
  GList* Stack = gdk_screen_get_window_stack(gdk_screen_get_default());  // bottom first
  for (GList* Item = Stack; Item != nullptr; Item = Item->next, ++Position) {
    if (Item->data == L) LowerAt = Position;
    if (Item->data == U) UpperAt = Position;
    g_object_unref(Item->data);
  }
  g_list_free(Stack);
  return L != nullptr && U != nullptr && LowerAt >= 0 && UpperAt >= 0 && LowerAt < UpperAt;
}

void InstallBundleResources(const std::string& Folder) {
  char Buffer[4096];
  const ssize_t N = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
  ASSERT_GT(N, 0);
  Buffer[N] = 0;
  const std::filesystem::path Resources = std::filesystem::path(Buffer).parent_path() / "Resources";
  std::filesystem::create_directories(Resources);
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    const std::filesystem::path Target = Resources / Entry.path().filename();
    const std::filesystem::path Temporary = Target.string() + "." + std::to_string(getpid());
    std::filesystem::copy_file(Entry.path(), Temporary, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(Temporary, Target);
  }
}

int main(int argc, char** argv) {
  setenv("GTK_THEME", "Adwaita", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // GTK writes its recently-used list under the data home: a folder of the
  // run's own, so tests never rewrite the user's.
  char DataHome[] = "/tmp/kx-gui-data-XXXXXX";
  if (mkdtemp(DataHome) != nullptr) setenv("XDG_DATA_HOME", DataHome, 1);
  testing::InitGoogleTest(&argc, argv);
  g_log_set_writer_func(FailOnWarnings, nullptr, nullptr);
  OVHandle App = OVApplicationCreateWithBundleId(nullptr);
  if (!OVHasDisplay()) {
    std::fprintf(stderr, "GUI tests need a display: run them through scripts/gui-test-run\n");
    return 1;
  }
  g_object_set(gtk_settings_get_default(), "gtk-font-name", "DejaVu Sans 10", "gtk-enable-animations", FALSE,
               "gtk-cursor-blink", FALSE, nullptr);
  testing::UnitTest::GetInstance()->listeners().Append(new TToplevelSnapshots());
  const int Result = RUN_ALL_TESTS();
  if (QueueMarker != nullptr) gtk_widget_destroy(QueueMarker);
  OVObjectDispose(App);
  std::error_code Ignored;
  std::filesystem::remove_all(DataHome, Ignored);
  return Result;
}

void DrawForTest(GtkWidget* Widget, cairo_t* Cr) {
  GtkWidget* Top = gtk_widget_get_toplevel(Widget);
  // A window waiting for the window manager's answer to its resize keeps its
  // allocation pending; allocating it again at its present size lays out
  // whatever was queued inside it.
  if (GTK_IS_WINDOW(Top) && gtk_widget_get_visible(Top)) {
    GtkAllocation Allocation;
    gtk_widget_get_allocation(Top, &Allocation);
    gtk_widget_size_allocate(Top, &Allocation);
  }
  gtk_widget_draw(Widget, Cr);
}
