// The eyedrop bar and the marker panels of the animation controls in a
// shown form: the bar appears below the focused edit that can eyedrop, goes
// when the window moves, and its Eyedropper button starts the eyedropper
// without taking the focus; the panel of a mode that changes is released
// through its posted message. And the time slider on the form, which makes
// its dot brush again when GTK's dark preference changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/ControlSet.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/controls/FormGuiTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimTrackBar.h"

namespace {

// A value that can be picked; it tells its control the mode, as the
// adapters do.
class TAnimCtrlsGuiSubject : public IAnimationScalarSubject, public IAnimationEyedropSubject {
public:
  IAnimationEyedropControl* Control = nullptr;
  std::vector<std::string> Log;
  bool IsKeyFrame() override { return false; }
  TAnimationSubjectState GetState() override { return {ssEnabled, ssAnimatable}; }
  void GoToNextKey() override {}
  void GoToPreviousKey() override {}
  void SetKeyFrame(bool) override {}
  void SetToDefault() override {}
  std::string GetText() override { return "0.25"; }
  bool IsValidText(const std::string&) override { return true; }
  void SetText(const std::string& Text) override { Log.push_back("set " + Text); }
  void StopEyedropping() override { Mode("stop", ceOff); }
  void StartExplore() override { Mode("explore", ceExplore); }
  void StartEyedropper() override { Mode("eyedropper", ceEyedropper); }

private:
  void Mode(const char* What, TControlEyedropMode Mode) {
    Log.push_back(What);
    if (Control != nullptr) Control->SetEyedropMode(Mode);
  }
};

class AnimCtrlsGuiTest : public FormGuiTest {
protected:
  AnimCtrlsGuiTest() : FormGuiTest("Animation controls", 320, 160) {}
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../ui/Resources");
    StartControls();
    StartControlSet();
    StartAnimCtrls();
  }
  static void TearDownTestSuite() {
    EndAnimCtrls();
    EndAdvCtrls();
  }

  TAnimationEdit* AddEdit(int32_t Top, std::shared_ptr<TAnimCtrlsGuiSubject> Subject) {
    auto* Edit = new TAnimationEdit(Form);
    // The theme's height of an entry: the view is as tall as the control.
    Edit->SetBounds(40, Top, 200, 34);
    Edit->SetParent(Form);
    Subject->Control = Edit;
    Edit->SetAdapter(Subject);
    return Edit;
  }
  static GtkWidget* BarWindow() { return GTK_WIDGET(OVWindowGetGtkWindow(GetEyedropBar()->GetWindowHandle())); }
  // The screen rectangle of a control's view as the X server has it.
  static TRect ScreenRect(TControl* Control) {
    GtkWidget* View = OVControl::cast(Control->GetHandle())->view();
    GtkAllocation A;
    gtk_widget_get_allocation(View, &A);
    int X = 0, Y = 0;
    gdk_window_get_origin(gtk_widget_get_window(View), &X, &Y);
    if (gtk_widget_get_has_window(View) == FALSE) {
      X += A.x;
      Y += A.y;
    }
    return Rect(X, Y, X + A.width, Y + A.height);
  }
  // One tick of the bar's timer, delivered.
  static void Tick() {
    GetEyedropBar()->GetTimer()->Fire();
    PumpUntilIdle();
  }
  std::vector<TEyedropPanel*> Panels() const {
    std::vector<TEyedropPanel*> Result;
    for (int32_t I = 0; I < Form->GetControlCount(); ++I)
      if (auto* Panel = dynamic_cast<TEyedropPanel*>(Form->GetControl(I))) Result.push_back(Panel);
    return Result;
  }
  // A press and release at the centre of a control with a view of its own.
  static void ClickCentre(TControl* Control) {
    GtkWidget* View = OVControl::cast(Control->GetHandle())->view();
    GtkAllocation A;
    gtk_widget_get_allocation(View, &A);
    const bool Own = gtk_widget_get_has_window(View) != FALSE;
    const double X = A.width / 2 + (Own ? 0 : A.x), Y = A.height / 2 + (Own ? 0 : A.y);
    PutButtonEvent(gtk_widget_get_window(View), GDK_BUTTON_PRESS, 1, X, Y);
    PutButtonEvent(gtk_widget_get_window(View), GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
    PumpUntilIdle();
  }
};

// Whether the shot holds a pixel near Colour inside R.
bool AnimCtrlsGuiFinds(const TWindowShot& Shot, const TRect& R, uint32_t Colour) {
  for (int Y = std::max(0, R.Top); Y < std::min(Shot.H, R.Bottom); ++Y)
    for (int X = std::max(0, R.Left); X < std::min(Shot.W, R.Right); ++X)
      if (RgbNear(Shot.Pixel(X, Y), Colour, 24)) return true;
  return false;
}

}  // namespace

TEST_F(AnimCtrlsGuiTest, TheBarFollowsTheFocusedEditAndItsEyedropperStartsTheEyedropper) {
  TEyedropBar* Bar = GetEyedropBar();
  // The plain edit takes the focus at the activation, so the bar is asked
  // for only once the window has its frame (the edit moves meanwhile).
  auto* Other = new TAdvEdit(Form);
  Other->SetBounds(40, 20, 200, 34);
  Other->SetParent(Form);
  auto Subject = std::make_shared<TAnimCtrlsGuiSubject>();
  TAnimationEdit* Edit = AddEdit(80, Subject);
  Form->SetActiveControl(Other);
  ShowActive();
  WaitForFramedWindow(Toplevel());
  EXPECT_EQ(Bar->GetTarget(), nullptr);
  Edit->SetFocus();
  PumpUntilIdle();
  ASSERT_TRUE(Edit->Focused());
  ASSERT_EQ(Bar->GetTarget(), Edit);
  EXPECT_FALSE(Bar->GetVisible()) << "shown only by the timer";
  Tick();
  ASSERT_TRUE(PumpUntil([&] { return Bar->GetVisible() && gtk_widget_get_mapped(BarWindow()) != FALSE; }));
  WaitForFramedWindow(BarWindow());
  EXPECT_TRUE(Edit->Focused()) << "showing the bar takes no focus";

  // Below the edit's right end, as the server places both.
  const TRect Field = ScreenRect(Edit);
  int BarX = 0, BarY = 0;
  gdk_window_get_origin(gtk_widget_get_window(BarWindow()), &BarX, &BarY);
  EXPECT_EQ(BarX, Field.Right - 42);
  EXPECT_EQ(BarY, Field.Bottom);
  {
    const TWindowShot Shot(BarWindow());
    Shot.SaveIfAsked("KX_SAVE_EYEDROP_BAR");
    EXPECT_EQ(Shot.W, 42);
    EXPECT_EQ(Shot.H, 21);
    // The magnifier's glass on the Explore button, the pipette's on the
    // Eyedropper button.
    EXPECT_TRUE(AnimCtrlsGuiFinds(Shot, Rect(1, 0, 21, 20), 0xC0E0FF));
    EXPECT_TRUE(AnimCtrlsGuiFinds(Shot, Rect(21, 0, 41, 20), 0x7090D0));
    EXPECT_FALSE(AnimCtrlsGuiFinds(Shot, Rect(1, 0, 21, 20), 0x7090D0));
  }

  // Another window becomes active: the bar, which stays on top of every
  // window, hides, and shows again once the edit's window is active again.
  GtkWidget* Another = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(Another), 600, 400);
  gtk_window_set_default_size(GTK_WINDOW(Another), 200, 120);
  gtk_widget_show(Another);
  gtk_window_present_with_time(GTK_WINDOW(Another), GDK_CURRENT_TIME);
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Another)) != FALSE; }));
  Tick();
  EXPECT_TRUE(PumpUntil([&] { return !Bar->GetVisible() && gtk_widget_get_mapped(BarWindow()) == FALSE; }))
      << "the bar stays over the active window";
  EXPECT_EQ(Bar->GetTarget(), Edit) << "kept for the window's return";
  Tick();
  EXPECT_FALSE(Bar->GetVisible());
  gtk_window_present_with_time(GTK_WINDOW(Toplevel()), GDK_CURRENT_TIME);
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel())) != FALSE; }));
  ASSERT_TRUE(Edit->Focused());
  Tick();
  EXPECT_TRUE(PumpUntil([&] { return Bar->GetVisible() && gtk_widget_get_mapped(BarWindow()) != FALSE; }))
      << "the window active again with the edit focused";
  gtk_widget_destroy(Another);
  PumpUntilIdle();
  WaitForFramedWindow(BarWindow());
  // Back below the edit's right end, where the next tick keeps it.
  gdk_window_get_origin(gtk_widget_get_window(BarWindow()), &BarX, &BarY);
  EXPECT_EQ(BarX, Field.Right - 42);
  EXPECT_EQ(BarY, Field.Bottom);
  Tick();
  EXPECT_TRUE(Bar->GetVisible()) << "the bar shown again stays";

  // The window moves: the next tick hides the bar.
  const TPoint Before = Edit->ClientToScreen(Point(0, 0));
  ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(160, 140, 480, 300));
  ASSERT_TRUE(PumpUntil([&] { return Edit->ClientToScreen(Point(0, 0)) != Before; }));
  Tick();
  EXPECT_FALSE(Bar->GetVisible());
  EXPECT_EQ(Bar->GetTarget(), nullptr);

  // The focus comes back: the bar again, and its Eyedropper button.
  Other->SetFocus();
  PumpUntilIdle();
  Edit->SetFocus();
  PumpUntilIdle();
  ASSERT_EQ(Bar->GetTarget(), Edit);
  Tick();
  ASSERT_TRUE(PumpUntil([&] { return Bar->GetVisible() && gtk_widget_get_mapped(BarWindow()) != FALSE; }));
  WaitForFramedWindow(BarWindow());
  ClickCentre(Bar->GetEyedropperButton());
  EXPECT_EQ(Subject->Log, std::vector<std::string>{"eyedropper"});
  EXPECT_EQ(Edit->GetEyedropMode(), ceEyedropper);
  EXPECT_FALSE(Bar->GetVisible());
  EXPECT_TRUE(Edit->Focused()) << "the bar never became active";
  const std::vector<TEyedropPanel*> Shown = Panels();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0]->GetBoundsRect(), Rect(40 + 200 - 2 - 30, 82, 40 + 200 - 2, 112)) << "the edit's right end";
  EXPECT_TRUE(Shown[0]->IsShowing());
}

TEST_F(AnimCtrlsGuiTest, AChangedModeReleasesItsPanelThroughThePostedMessage) {
  auto Subject = std::make_shared<TAnimCtrlsGuiSubject>();
  TAnimationEdit* Edit = AddEdit(20, Subject);
  ShowActive();
  WaitForFramedWindow(Toplevel());
  Edit->ToggleExplore();
  PumpUntilIdle();
  ASSERT_EQ(Panels().size(), 1u);
  TEyedropPanel* Explore = Panels()[0];
  ASSERT_TRUE(Explore->HandleAllocated());
  // Explore straight to eyedropper: the old panel waits for its release.
  Edit->ToggleEyedropper();
  EXPECT_EQ(Panels().size(), 2u) << "released, not freed inside the change";
  EXPECT_FALSE(Explore->GetVisible());
  PumpUntilIdle();
  ASSERT_EQ(Panels().size(), 1u);
  EXPECT_EQ(Panels()[0]->GetMode(), ceEyedropper);
  // The panel's view gets its frame at the next layout.
  ASSERT_TRUE(PumpUntil([&] { return ScreenRect(Panels()[0]).Width() == Panels()[0]->GetWidth(); }));
  PumpUntilIdle();
  // A click on the panel ends the mode from inside the panel's own event.
  ClickCentre(Panels()[0]);
  EXPECT_EQ(Subject->Log, (std::vector<std::string>{"explore", "eyedropper", "stop"}));
  EXPECT_TRUE(Panels().empty());
  // A control freed while its panel's release is posted.
  Edit->ToggleExplore();
  PumpUntilIdle();
  Edit->ToggleEyedropper();
  delete Edit;
  PumpUntilIdle();
  EXPECT_TRUE(Panels().empty());
}

// GTK's dark preference on for a test's time; off again after it.
class TAnimCtrlsGuiDarkPreference {
public:
  TAnimCtrlsGuiDarkPreference() { Set(TRUE); }
  ~TAnimCtrlsGuiDarkPreference() { Set(FALSE); }
  TAnimCtrlsGuiDarkPreference(const TAnimCtrlsGuiDarkPreference&) = delete;
  TAnimCtrlsGuiDarkPreference& operator=(const TAnimCtrlsGuiDarkPreference&) = delete;

private:
  static void Set(gboolean Dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", Dark, nullptr);
  }
};

TEST_F(AnimCtrlsGuiTest, TheTimeSliderRemakesItsDotsWhenTheThemeTurnsDark) {
  auto* Slider = new TAnimationTimeSlider(Form);
  Slider->SetBounds(4, 4, 417, 38);
  Slider->SetParent(Form);
  Slider->SetFrameIndex(50);
  const int32_t X = Slider->FrameToX(50);
  // A dot of the current frame's line above the thumb: the brush's text
  // colour where x + y is even.
  const int32_t Y = X % 2 == 0 ? 4 : 5;
  const auto DotAndText = [&] {
    TBitmap Painted, Text;
    Painted.SetSize(417, 38);
    Slider->PaintTo(Painted.GetCanvas());
    Text.SetSize(1, 1);
    Text.GetCanvas().FillRect(Rect(0, 0, 1, 1), clBtnText);
    return std::pair{Painted.GetScanLine(Y)[X] & 0xFFFFFF, Text.GetScanLine(0)[0] & 0xFFFFFF};
  };
  const auto [LightDot, LightText] = DotAndText();
  EXPECT_EQ(LightDot, LightText);
  // The setting's change reaches the slider as the system-colour-change
  // message through the application and the form.
  TAnimCtrlsGuiDarkPreference Dark;
  const auto [DarkDot, DarkText] = DotAndText();
  ASSERT_NE(DarkText, LightText) << "the dark theme's button text";
  EXPECT_EQ(DarkDot, DarkText);
}
