/*
 * Sets up the animation bar of a fractal window. The constructor ties the component names to the
 * frame's fields; SetProperties gives the six speed buttons their hints, image indexes and click
 * handlers through one shared helper, and sets the label, bevels and frame input by hand.
 * SetReferences makes the link to another window: it gives the buttons the main window's menu
 * images, in which their image indexes count.
 */
#include "port/FrameAnimationDefinition.h"

#include "ui/FormMain.h"

TAnimationFrameLoader::TAnimationFrameLoader() : TFormDefinition("FrameAnimation") {
  using F = TAnimationFrame;
  AddComponent("TimeSettingsButton", "TAdvSpeedButton", &F::TimeSettingsButton, true);
  AddComponent("NextKeyButton", "TAdvSpeedButton", &F::NextKeyButton, true);
  AddComponent("PlayButton", "TAdvSpeedButton", &F::PlayButton, true);
  AddComponent("PreviousKeyButton", "TAdvSpeedButton", &F::PreviousKeyButton, true);
  AddComponent("AnimateButton", "TAdvSpeedButton", &F::AnimateButton, true);
  AddComponent("Bevel1", "TAdvBevel", &F::Bevel1, true);
  AddComponent("Bevel2", "TAdvBevel", &F::Bevel2, true);
  AddComponent("TimeLabel", "TAdvLabel", &F::TimeLabel, true);
  AddComponent("TimelineButton", "TAdvSpeedButton", &F::TimelineButton, true);
  AddComponent("Bevel3", "TAdvBevel", &F::Bevel3, true);
  AddComponent("FrameInput", "TAdvEdit", &F::FrameInput, true);
}

namespace {

// One speed button's settings. Field and OnClick are pointers to members, so a row names no
// particular bar and SetButton applies it to the frame being loaded.
struct TAnimationBarButton {
  TAdvSpeedButton* TAnimationFrame::*Field;
  // The shortcuts named are the fractal window's menu items'.
  const char* Hint;
  int32_t HelpContext;
  // Counts in the main window's MenuImages, so a change to the order of that list must be followed
  // here.
  int32_t ImageIndex;
  // A toggle in a group of its own (0: a plain button).
  int32_t GroupIndex;
  void (TAnimationFrame::*OnClick)(TObject*);
};

}  // namespace

void TAnimationFrameLoader::SetProperties(TAnimationFrame& Frame) {
  using F = TAnimationFrame;
  // A frame takes its colour, font and events from where it is placed.
  Frame.SetTabOrder(0);
  const TAnimationBarButton Buttons[] = {
      {&F::TimeSettingsButton, "Time Settings|Edits length and frame rate of the animation.", 4505, 86, 0,
       &F::TimeSettingsButtonClick},
      {&F::NextKeyButton, "Next Key (Shift+Ctrl+.)|Sets the current frame to the next key, or to the last frame.",
       4504, 85, 0, &F::NextKeyButtonClick},
      {&F::PlayButton, "Play (Ctrl+Space)|Plays the animation.", 4503, 83, 2, &F::PlayButtonClick},
      {&F::PreviousKeyButton,
       "Previous Key (Shift+Ctrl+,)|Sets the current frame to the previous key, or to the first frame.", 4502, 84, 0,
       &F::PreviousKeyButtonClick},
      {&F::AnimateButton, "Animate (F3)|Enables or disables Animate mode to record animation keys.", 4501, 82, 1,
       &F::AnimateButtonClick},
  };
  // Reads the button through the row's member pointer, so the field must already hold a component.
  auto SetButton = [&](const TAnimationBarButton& Row) {
    TAdvSpeedButton* Button = Frame.*Row.Field;
    // The part before the bar is the short hint shown at the pointer, the part after it the long
    // one, for a status line.
    Button->SetHint(Row.Hint);
    Button->SetHelpContext(Row.HelpContext);
    if (Row.GroupIndex != 0) {
      // A button alone in its group could not be released by a second click without AllowAllUp.
      // Play has group 2 and Animate group 1, so pressing one leaves the other as it is.
      Button->SetAllowAllUp(true);
      Button->SetGroupIndex(Row.GroupIndex);
    }
    Button->SetImageIndex(Row.ImageIndex);
    Button->SetParentShowHint(false);
    Button->SetShowHint(true);
    Button->OnClick = TNotifyEvent(&Frame, Row.OnClick);
  };
  for (const TAnimationBarButton& Row : Buttons) SetButton(Row);
  Frame.Bevel1->SetShape(bsLeftLine);
  Frame.Bevel2->SetShape(bsLeftLine);
  Frame.TimeLabel->SetHint("Time|Shows the time corresponding to the current frame.");
  Frame.TimeLabel->SetHelpContext(4508);
  Frame.TimeLabel->SetAlignment(taRightJustify);
  Frame.TimeLabel->SetParentShowHint(false);
  Frame.TimeLabel->SetShowHint(true);
  SetButton({&F::TimelineButton, "Timeline (Ctrl+T)|Shows the Timeline tool window to edit animation keys directly.",
             4506, 95, 0, &F::TimelineButtonClick});
  Frame.Bevel3->SetShape(bsLeftLine);
  Frame.FrameInput->SetHint("Frame|Sets the current frame.");
  Frame.FrameInput->SetHelpContext(4507);
  Frame.FrameInput->SetDoubleBuffered(true);
  Frame.FrameInput->SetParentDoubleBuffered(false);
  Frame.FrameInput->SetParentShowHint(false);
  Frame.FrameInput->SetShowHint(true);
  Frame.FrameInput->SetTabOrder(0);
  Frame.FrameInput->OnInput = TNotifyEvent(&Frame, &F::FrameInputInput);
  Frame.FrameInput->OnValidate = TValidateEvent(&Frame, &F::FrameInputValidate);
}

void TAnimationFrameLoader::SetReferences(TAnimationFrame& Frame) {
  TMainForm* Main = GetMainForm();
  // A null list is passed on when there is no main window.
  TAdvImageList* MenuImages = Main != nullptr ? Main->MenuImages : nullptr;
  for (TAdvSpeedButton* Button : {Frame.TimeSettingsButton, Frame.NextKeyButton, Frame.PlayButton,
                                  Frame.PreviousKeyButton, Frame.AnimateButton, Frame.TimelineButton})
    Button->SetImages(MenuImages);
}
