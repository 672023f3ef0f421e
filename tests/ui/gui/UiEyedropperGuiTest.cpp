// The eyedropper over real windows: mouse moves pass the application's
// message preview, which hands them to the surface under the pointer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "ui/UiEyedropper.h"

namespace {

// A surface that takes only its left half and delivers the client point as
// the value.
class TEyedropGuiSurface : public TCustomControl, public IEyedropperSurface {
public:
  using TCustomControl::TCustomControl;
  bool EyedropAt(const TPoint& Screen) override {
    const TPoint P = ScreenToClient(Screen);
    if (P.X >= GetClientWidth() / 2) return false;
    TComplexValue Value;
    Value.SetText(std::to_string(P.X), std::to_string(P.Y));
    GetEyedropper()->ProcessValue(&Value, epTrack);
    return true;
  }
};

class TEyedropGuiLog : public TObject {
public:
  std::vector<std::string> Heard;
  void Complex(TEyedropAction Action, IComplexValue* Value, void*) {
    static const char* const Names[] = {"default", "track", "click", "abort"};
    Heard.push_back(std::string(Names[Action]) +
                    (Value != nullptr ? " " + Value->GetRealText() + "," + Value->GetImagText() : ""));
  }
  std::vector<std::string> Take() {
    std::vector<std::string> Result;
    Result.swap(Heard);
    return Result;
  }
};

class UiEyedropperGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartApplication();
    StartClassLibrary();
  }
  void TearDown() override {
    GetEyedropper()->Stop();
    Form.reset();
    PumpUntilIdle();
  }

  // A shown, active form with the surface (100 x 80 at (20, 30)) and a
  // plain control beside it (at (140, 30)).
  void MakeForm() {
    Form.reset(CreateForm<TForm>(nullptr));
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(100, 100, 400, 300));
    Surface = new TEyedropGuiSurface(Form.get());
    Surface->SetBounds(20, 30, 100, 80);
    Surface->SetParent(Form.get());
    Other = new TCustomControl(Form.get());
    Other->SetBounds(140, 30, 100, 80);
    Other->SetParent(Form.get());
    Form->Show();
    GtkWindow* Window = OVWindowGetGtkWindow(Form->GetWindowHandle());
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Window) != FALSE; }));
    PumpUntilIdle();
  }
  // A move to (X, Y) of Control, delivered.
  static void MoveOver(TControl* Control, int32_t X, int32_t Y, guint State = 0) {
    GtkWidget* View = OVControl::cast(Control->GetHandle())->view();
    GtkAllocation A;
    gtk_widget_get_allocation(View, &A);
    const bool Own = gtk_widget_get_has_window(View) != FALSE;
    GdkWindow* Window = gtk_widget_get_window(View);
    PutMotionEvent(Window, X + (Own ? 0 : A.x), Y + (Own ? 0 : A.y), State);
    // GDK hands the motion on in the flush phase of a frame; a frame under
    // way when the event was put may have flushed already, so the second
    // frame from now is the one that surely did.
    GdkFrameClock* Clock = gdk_window_get_frame_clock(Window);
    int Painted = 0;
    const gulong Id = g_signal_connect(Clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer Data) {
                                         ++*static_cast<int*>(Data);
                                       }),
                                       &Painted);
    for (int Frame = 1; Frame <= 2; ++Frame) {
      gdk_frame_clock_request_phase(
          Clock, GdkFrameClockPhase(GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS | GDK_FRAME_CLOCK_PHASE_AFTER_PAINT));
      EXPECT_TRUE(PumpUntil([&] { return Painted >= Frame; }));
    }
    g_signal_handler_disconnect(Clock, Id);
    PumpUntilIdle();
  }

  static void Press(TControl* Control, int32_t X, int32_t Y, GdkEventType Type) {
    GtkWidget* View = OVControl::cast(Control->GetHandle())->view();
    GtkAllocation A;
    gtk_widget_get_allocation(View, &A);
    const bool Own = gtk_widget_get_has_window(View) != FALSE;
    PutButtonEvent(gtk_widget_get_window(View), Type, 1, X + (Own ? 0 : A.x), Y + (Own ? 0 : A.y),
                   Type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
    PumpUntilIdle();
  }

  TEyedropGuiLog Log;
  std::unique_ptr<TForm> Form;
  TEyedropGuiSurface* Surface = nullptr;
  TCustomControl* Other = nullptr;
};

}  // namespace

TEST_F(UiEyedropperGuiTest, MovesOverTheSurfaceTrackAndMovesOffItReset) {
  MakeForm();
  TComplexValue Target;
  GetEyedropper()->EyedropComplex(TEyedropComplexEvent(&Log, &TEyedropGuiLog::Complex), nullptr, &Target);
  EXPECT_EQ(Log.Take(), std::vector<std::string>{"default"});

  MoveOver(Surface, 10, 20);
  EXPECT_EQ(Log.Take(), std::vector<std::string>{"track 10,20"});
  EXPECT_TRUE(GetEyedropper()->GetOverSurface());
  MoveOver(Surface, 70, 20);
  EXPECT_EQ(Log.Take(), std::vector<std::string>{"default"}) << "the right half is no pickable area";
  EXPECT_FALSE(GetEyedropper()->GetOverSurface());
  MoveOver(Surface, 12, 22);
  EXPECT_EQ(Log.Take(), std::vector<std::string>{"track 12,22"});
  MoveOver(Other, 10, 20);
  EXPECT_EQ(Log.Take(), std::vector<std::string>{"default"});
  // The framework counts a button held from its press: pressed over the
  // other control, then moved over the surface.
  Press(Other, 10, 20, GDK_BUTTON_PRESS);
  Log.Take();
  MoveOver(Surface, 14, 24, GDK_BUTTON1_MASK);
  EXPECT_EQ(Log.Take(), std::vector<std::string>{}) << "moves with the left button held are not looked at";
  Press(Other, 10, 20, GDK_BUTTON_RELEASE);
  MoveOver(Surface, 16, 26);
  EXPECT_EQ(Log.Take(), std::vector<std::string>{"track 16,26"});

  // Idle, the preview lets every move pass.
  GetEyedropper()->Stop();
  Log.Take();
  MoveOver(Surface, 10, 20);
  EXPECT_TRUE(Log.Take().empty());
}
