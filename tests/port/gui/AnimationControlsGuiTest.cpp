#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>

#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/FormTimeSettings.h"
#include "ui/FrameAnimation.h"
#include "ui/UiSetup.h"

// The animation bar and the time settings dialog loaded from their shipped
// interface files and definitions, never shown.

namespace {

class AnimationControlsGuiTest : public PortWindowGuiTest {
protected:
  AnimationControlsGuiTest() : PortWindowGuiTest("animationcontrols") {}

  // A fractal window made with the real animation bar, and its bar (nullptr
  // when the window made none).
  std::unique_ptr<TFractalForm> WindowWithItsBar(TAnimationFrame*& Bar) {
    RegisterAnimationBar();
    std::unique_ptr<TFractalForm> Window(CreateForm<TFractalForm>(nullptr));
    SetFractalAnimationFrameMaker(nullptr);
    Bar = nullptr;
    for (int32_t I = 0; I < Window->GetComponentCount() && Bar == nullptr; ++I)
      Bar = dynamic_cast<TAnimationFrame*>(Window->GetComponent(I));
    return Window;
  }
};

}  // namespace

TEST_F(AnimationControlsGuiTest, TheBarAsLoadedInItsWindow) {
  TAnimationFrame* Bar = nullptr;
  std::unique_ptr<TFractalForm> Window = WindowWithItsBar(Bar);
  ASSERT_NE(Bar, nullptr) << "the window made its bar";
  EXPECT_EQ(Bar->GetName(), "AnimationFrame");
  ASSERT_NE(Bar->AnimateButton, nullptr);
  EXPECT_EQ(Bar->GetTimeSlider()->GetLeft(), 4);
  EXPECT_EQ(Bar->GetTimeSlider()->GetWidth(), Bar->AnimateButton->GetLeft() - 8);
  EXPECT_EQ(Bar->GetTimeSlider()->GetFrameCount(), Window->GetFractal()->GetAnimationController().GetFrameCount());
  EXPECT_EQ(Bar->NextKeyButton->GetHint(),
            "Next Key (Shift+Ctrl+.)|Sets the current frame to the next key, or to the last frame.");
  EXPECT_EQ(Bar->TimeLabel->GetAlignment(), taRightJustify);
  EXPECT_FALSE(Bar->PreviousKeyButton->GetEnabled()) << "at frame 1";
  EXPECT_FALSE(Bar->TimelineButton->GetEnabled()) << "no timeline tool registered";
  EXPECT_EQ(Bar->FrameInput->GetText(), "1");
  // Animate and Play toggle in groups of their own.
  EXPECT_FALSE(Bar->AnimateButton->GetDown());
  EXPECT_FALSE(Bar->PlayButton->GetDown());
  Bar->AnimateButton->SetDown(true);
  Bar->PlayButton->SetDown(true);
  EXPECT_TRUE(Bar->AnimateButton->GetDown());
  Bar->AnimateButton->SetDown(false);
  EXPECT_FALSE(Bar->AnimateButton->GetDown()) << "all may be up";
  EXPECT_TRUE(Bar->PlayButton->GetDown());
}

// The pointer finds each control of the bar (the slider, the buttons, the
// frame input) where it is drawn: nothing of the bar's own, such as its
// border lines, lies over them.
TEST_F(AnimationControlsGuiTest, ThePointerReachesEveryControlOfTheBar) {
  TAnimationFrame* Bar = nullptr;
  std::unique_ptr<TFractalForm> Window = WindowWithItsBar(Bar);
  ASSERT_NE(Bar, nullptr);
  const std::pair<const char*, TControl*> Controls[] = {
      {"time slider", Bar->GetTimeSlider()}, {"frame input", Bar->FrameInput},
      {"animate", Bar->AnimateButton},       {"previous key", Bar->PreviousKeyButton},
      {"play", Bar->PlayButton},             {"next key", Bar->NextKeyButton},
      {"timeline", Bar->TimelineButton},     {"time settings", Bar->TimeSettingsButton},
  };
  for (const auto& [Name, Control] : Controls) {
    SCOPED_TRACE(Name);
    ASSERT_NE(Control, nullptr);
    const TRect R = Control->GetBoundsRect();
    ASSERT_GT(R.Right - R.Left, 0);
    // Disabled buttons (Previous Key at frame 1) take no input.
    if (!Control->GetEnabled()) continue;
    EXPECT_EQ(Bar->FindControlAt(TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}), Control);
  }
}

TEST_F(AnimationControlsGuiTest, TheDialogAsLoaded) {
  std::unique_ptr<TTimeSettingsForm> Form(CreateForm<TTimeSettingsForm>(nullptr));
  EXPECT_EQ(Form->GetName(), "TimeSettingsForm");
  EXPECT_TRUE(Form->OkButton->GetDefault());
  EXPECT_TRUE(Form->CancelButton->GetCancel());
  EXPECT_FALSE(Form->TimeValue->GetShowAccelChar());
  EXPECT_FALSE(Form->FpsLabel->GetShowAccelChar());
  EXPECT_EQ(Form->FramesLabel->GetFocusControl(), Form->FramesInput);
  // Lock time, then a new rate: the count follows.
  Form->LockTimeRadio->SetChecked(true);
  Form->FrameRateInput->SetText("25");
  bool Valid = false;
  Form->FrameRateInputValidate(nullptr, Valid);
  ASSERT_TRUE(Valid);
  Form->FrameRateInputInput(nullptr);
  EXPECT_EQ(Form->FramesInput->GetText(), "83");
  Form->FramesInput->SetText("1");
  Form->FramesInputValidate(nullptr, Valid);
  EXPECT_FALSE(Valid);
  // The lock choice outlives the dialog.
  Form.reset();
  Form.reset(CreateForm<TTimeSettingsForm>(nullptr));
  EXPECT_TRUE(Form->LockTimeRadio->GetChecked());
}
