/*
 * Builds the colour cycling window in code. The constructor ties component names to the form's
 * fields; SetProperties and SetReferences then read those fields without testing them, so the
 * components must be bound by then. Handlers are methods of the form itself, and only the images
 * come from another window.
 */
#include "port/ToolCyclingDefinition.h"

#include "controls/AdvButtons.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/vcl/ComCtrls.h"
#include "ui/FormMain.h"

TCyclingToolFormLoader::TCyclingToolFormLoader() : TFormDefinition<TCyclingToolForm>("ToolCycling") {
  using F = TCyclingToolForm;
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  AddComponent("BackwardButton", "TAdvSpeedButton", &F::BackwardButton, true);
  AddComponent("ForwardButton", "TAdvSpeedButton", &F::ForwardButton, true);
  AddComponent("SpeedTrackBar", "TTrackBar", &F::SpeedTrackBar, true);
}

void TCyclingToolFormLoader::SetProperties(TCyclingToolForm& Form) {
  using F = TCyclingToolForm;
  SetToolFormPreamble(Form, {.Tagged = true});
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetTabOrder(0);
  Form.Panel->SetOpenGL(false);

  struct TButtonRow {
    TAdvSpeedButton* Button;
    const char* Hint;
    int32_t HelpContext;
    int32_t ImageIndex;
    void (F::*OnClick)(TObject*);
  };
  // The rows hold this form's own button pointers, so the table is made anew in each call and
  // can't be static.
  const TButtonRow Buttons[] = {
      {Form.BackwardButton, "Cycle Backward|", 1200, 60, &F::BackwardButtonClick},
      {Form.ForwardButton, "Cycle Forward|", 1201, 61, &F::ForwardButtonClick},
  };
  for (const TButtonRow& Row : Buttons) {
    Row.Button->SetHint(Row.Hint);
    Row.Button->SetHelpContext(Row.HelpContext);
    // Together with the shared group 1: pressing one button lets the other up, and clicking the
    // one that is down releases it, so neither need be down.
    Row.Button->SetAllowAllUp(true);
    Row.Button->SetGroupIndex(1);
    Row.Button->SetImageIndex(Row.ImageIndex);
    Row.Button->SetParentShowHint(false);
    Row.Button->SetShowHint(true);
    Row.Button->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }

  // The text before the bar is the pop-up hint; the long hint after it is left out.
  Form.SpeedTrackBar->SetHint("Speed|");
  Form.SpeedTrackBar->SetHelpContext(1202);
  Form.SpeedTrackBar->SetParentShowHint(false);
  Form.SpeedTrackBar->SetShowHint(true);
  Form.SpeedTrackBar->SetTabOrder(0);
  Form.SpeedTrackBar->OnChange = TNotifyEvent(&Form, &F::SpeedTrackBarChange);
}

void TCyclingToolFormLoader::SetReferences(TCyclingToolForm& Form) {
  // The main window is made first; without one (a window shown alone) the
  // buttons have no images.
  if (TMainForm* Main = GetMainForm()) {
    Form.BackwardButton->SetImages(Main->MenuImages);
    Form.ForwardButton->SetImages(Main->MenuImages);
  }
}
