/*
 * Builds the time settings dialog in three stages. The constructor ties names and classes to the
 * form's fields, SetProperties sets each component on its own, and SetReferences links two labels
 * to the inputs they name, which needs both ends to exist. Input is handled by the form's own
 * methods: the inputs report through OnInput and OnValidate, and the form has a last word in
 * OnCloseQuery.
 */
#include "port/FormTimeSettingsDefinition.h"

TTimeSettingsFormLoader::TTimeSettingsFormLoader() : TFormDefinition("FormTimeSettings") {
  using F = TTimeSettingsForm;
  AddComponent("KeysGroup", "TAdvGroupBox", &F::KeysGroup, true);
  AddComponent("ScaleRadio", "TAdvRadioButton", &F::ScaleRadio, true);
  AddComponent("FirstRadio", "TAdvRadioButton", &F::FirstRadio, true);
  AddComponent("LastRadio", "TAdvRadioButton", &F::LastRadio, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("LockGroup", "TAdvGroupBox", &F::LockGroup, true);
  AddComponent("LockFramesRadio", "TAdvRadioButton", &F::LockFramesRadio, true);
  AddComponent("LockTimeRadio", "TAdvRadioButton", &F::LockTimeRadio, true);
  AddComponent("TimePanel", "TAdvPanel", &F::TimePanel, true);
  AddComponent("TimeLabel", "TAdvLabel", &F::TimeLabel, true);
  AddComponent("TimeValue", "TAdvLabel", &F::TimeValue, true);
  AddComponent("FramesLabel", "TAdvLabel", &F::FramesLabel, true);
  AddComponent("FrameRateLabel", "TAdvLabel", &F::FrameRateLabel, true);
  AddComponent("FpsLabel", "TAdvLabel", &F::FpsLabel, true);
  AddComponent("FramesInput", "TAdvEdit", &F::FramesInput, true);
  AddComponent("FrameRateInput", "TAdvEdit", &F::FrameRateInput, true);
}

void TTimeSettingsFormLoader::SetProperties(TTimeSettingsForm& Form) {
  using F = TTimeSettingsForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  // Asked before the dialog closes, after OK or Cancel too, so FormCloseQuery can refuse and keep
  // it open.
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.KeysGroup->SetTabOrder(1);
  Form.ScaleRadio->SetHelpContext(4405);
  Form.ScaleRadio->SetTabOrder(0);
  // Only the first radio button of each group is made a tab stop here; the arrow keys move on to
  // the others.
  Form.ScaleRadio->SetTabStop(true);
  Form.FirstRadio->SetHelpContext(4406);
  Form.FirstRadio->SetTabOrder(1);
  Form.LastRadio->SetHelpContext(4407);
  Form.LastRadio->SetTabOrder(2);
  Form.OkButton->SetHelpContext(4408);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(2);
  Form.CancelButton->SetHelpContext(4409);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(3);
  // Comes before KeysGroup in the tab order although it is registered after it: the values run
  // LockGroup 0, KeysGroup 1, OK 2, Cancel 3, TimePanel 4.
  Form.LockGroup->SetTabOrder(0);
  Form.LockFramesRadio->SetHelpContext(4403);
  Form.LockFramesRadio->SetTabOrder(0);
  Form.LockFramesRadio->SetTabStop(true);
  Form.LockTimeRadio->SetHelpContext(4404);
  Form.LockTimeRadio->SetTabOrder(1);
  Form.TimePanel->SetBevelOuter(bvNone);
  Form.TimePanel->SetTabOrder(4);
  // An ampersand in these shows as itself.
  Form.TimeLabel->SetShowAccelChar(false);
  Form.TimeValue->SetHelpContext(4402);
  Form.TimeValue->SetShowAccelChar(false);
  Form.FpsLabel->SetShowAccelChar(false);
  Form.FramesInput->SetHelpContext(4400);
  Form.FramesInput->SetDoubleBuffered(true);
  // Without this the input would follow its parent's setting and could lose the double buffering
  // set above.
  Form.FramesInput->SetParentDoubleBuffered(false);
  Form.FramesInput->SetTabOrder(0);
  Form.FramesInput->OnInput = TNotifyEvent(&Form, &F::FramesInputInput);
  Form.FramesInput->OnValidate = TValidateEvent(&Form, &F::FramesInputValidate);
  Form.FrameRateInput->SetHelpContext(4401);
  Form.FrameRateInput->SetDoubleBuffered(true);
  Form.FrameRateInput->SetParentDoubleBuffered(false);
  Form.FrameRateInput->SetTabOrder(1);
  Form.FrameRateInput->OnInput = TNotifyEvent(&Form, &F::FrameRateInputInput);
  Form.FrameRateInput->OnValidate = TValidateEvent(&Form, &F::FrameRateInputValidate);
}

void TTimeSettingsFormLoader::SetReferences(TTimeSettingsForm& Form) {
  // An accelerator key in the label's caption moves the focus to this input, as a label can't take
  // it itself. These two labels therefore keep their accelerator characters, unlike TimeLabel,
  // TimeValue and FpsLabel.
  Form.FramesLabel->SetFocusControl(Form.FramesInput);
  Form.FrameRateLabel->SetFocusControl(Form.FrameRateInput);
}
