#include "port/FormUpdateFormulasDefinition.h"

#include "controls/AdvCtrls.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"

TUpdateFormulasFormLoader::TUpdateFormulasFormLoader() : TFormDefinition<TUpdateFormulasForm>("FormUpdateFormulas") {
  using F = TUpdateFormulasForm;
  AddComponent("QuestionLabel", "TAdvLabel", &F::QuestionLabel, true);
  AddComponent("InfoLabel", "TAdvLabel", &F::InfoLabel, true);
  AddComponent("StatusLabel", "TAdvLabel", &F::StatusLabel, true);
  AddComponent("WeeklyRadio", "TAdvRadioButton", &F::WeeklyRadio, true);
  AddComponent("MonthlyRadio", "TAdvRadioButton", &F::MonthlyRadio, true);
  AddComponent("FullRadio", "TAdvRadioButton", &F::FullRadio, true);
  AddComponent("ProgressBar", "TProgressBar", &F::ProgressBar, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("SingleRadio", "TAdvRadioButton", &F::SingleRadio, true);
  AddComponent("DownloadTimer", "TTimer", &F::DownloadTimer, false);
}

void TUpdateFormulasFormLoader::SetProperties(TUpdateFormulasForm& Form) {
  using F = TUpdateFormulasForm;
  Form.SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  // FormCreate runs once the form is built (after the constructor).
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.WeeklyRadio->SetHelpContext(3601);
  Form.WeeklyRadio->SetTabOrder(1);
  Form.MonthlyRadio->SetHelpContext(3602);
  Form.MonthlyRadio->SetTabOrder(2);
  Form.FullRadio->SetHelpContext(3603);
  Form.FullRadio->SetTabOrder(3);
  Form.FullRadio->SetTabStop(true);

  Form.ProgressBar->SetHelpContext(3604);
  Form.ProgressBar->SetTabOrder(4);
  Form.ProgressBar->SetVisible(false);

  // No modal result: OK starts the download and the dialog stays open to
  // show its progress; only Cancel (or Escape) closes it from the user's side.
  Form.OkButton->SetHelpContext(3605);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetTabOrder(5);
  Form.OkButton->OnClick = TNotifyEvent(&Form, &F::OkButtonClick);

  Form.CancelButton->SetHelpContext(3606);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(6);

  Form.SingleRadio->SetHelpContext(3600);
  Form.SingleRadio->SetTabOrder(0);

  Form.DownloadTimer->SetEnabled(false);
  Form.DownloadTimer->SetInterval(750);
  Form.DownloadTimer->SetOnTimer(TNotifyEvent(&Form, &F::DownloadTimerTimer));
}

void TUpdateFormulasFormLoader::SetReferences(TUpdateFormulasForm& Form) {
  // Last of all.
  Form.SetActiveControl(Form.OkButton);
}
