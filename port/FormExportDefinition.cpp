/*
 * Sets up the export options dialog as a stack of panels with their inputs. The constructor
 * registers the components, SetProperties configures them panel by panel through SetExportPanel,
 * and SetReferences ties the quality label to its track bar. The handlers bound here are methods
 * of the form, called on the same form object that is passed in.
 */
#include "port/FormExportDefinition.h"

TExportFormLoader::TExportFormLoader() : TFormDefinition("FormExport") {
  using F = TExportForm;
  AddComponent("ButtonPanel", "TAdvPanel", &F::ButtonPanel, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("CompressorPanel", "TAdvPanel", &F::CompressorPanel, true);
  AddComponent("CompressorLabel", "TAdvLabel", &F::CompressorLabel, true);
  AddComponent("KeyFramesLabel", "TAdvLabel", &F::KeyFramesLabel, true);
  AddComponent("FramesLabel", "TAdvLabel", &F::FramesLabel, true);
  AddComponent("CompressorInput", "TAdvComboBox", &F::CompressorInput, true);
  AddComponent("ConfigureButton", "TAdvButton", &F::ConfigureButton, true);
  AddComponent("KeyFramesInput", "TAdvEdit", &F::KeyFramesInput, true);
  AddComponent("QualityPanel", "TAdvPanel", &F::QualityPanel, true);
  AddComponent("QualityLabel", "TAdvLabel", &F::QualityLabel, true);
  AddComponent("QualityValue", "TAdvLabel", &F::QualityValue, true);
  AddComponent("QualityTrackBar", "TTrackBar", &F::QualityTrackBar, true);
  AddComponent("OptionsPanel", "TAdvPanel", &F::OptionsPanel, true);
  AddComponent("TransparencyCheck", "TAdvCheckBox", &F::TransparencyCheck, true);
  AddComponent("LayersCheck", "TAdvCheckBox", &F::LayersCheck, true);
}

namespace {

// The panels stack from the top: a hidden one leaves no gap, since the
// class library aligns them, never the program.
void SetExportPanel(TAdvPanel* Panel, int32_t TabOrder) {
  // The callers pass 0 for the buttons, 1 for the compressor, 2 for quality and 3 for the options,
  // the same order as from top to bottom, so the Tab key follows what the user sees. A panel added
  // in between needs the later numbers moved up.
  Panel->SetAlign(alTop);
  Panel->SetBevelOuter(bvNone);
  Panel->SetTabOrder(TabOrder);
  Panel->SetOpenGL(false);
}

}  // namespace

void TExportFormLoader::SetProperties(TExportForm& Form) {
  using F = TExportForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  SetExportPanel(Form.ButtonPanel, 0);
  Form.OkButton->SetHelpContext(2103);
  // Return presses OK and Escape presses Cancel. Neither button has a click handler here: in a
  // modal dialog the modal result is what closes the window and tells the caller which one was
  // chosen.
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(0);
  Form.CancelButton->SetHelpContext(2104);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(1);
  SetExportPanel(Form.CompressorPanel, 1);
  // Clearing first makes "(Uncompressed)" item 0, whatever the list held before.
  Form.CompressorInput->GetItems().Clear();
  Form.CompressorInput->GetItems().Add("(Uncompressed)");
  Form.CompressorInput->SetHelpContext(2105);
  Form.CompressorInput->SetAutoComplete(false);
  // The user can pick an entry but not type one, so the text is one of the list's items or empty.
  Form.CompressorInput->SetStyle(csDropDownList);
  Form.CompressorInput->SetTabOrder(0);
  Form.CompressorInput->SetDropDownOwnerDraw(false);
  Form.CompressorInput->OnClick = TNotifyEvent(&Form, &F::CompressorClick);
  Form.ConfigureButton->SetHelpContext(2106);
  Form.ConfigureButton->SetTabOrder(1);
  // The configure button and the list share one handler.
  Form.ConfigureButton->OnClick = TNotifyEvent(&Form, &F::CompressorClick);
  Form.KeyFramesInput->SetHelpContext(2107);
  Form.KeyFramesInput->SetDoubleBuffered(true);
  Form.KeyFramesInput->SetParentDoubleBuffered(false);
  Form.KeyFramesInput->SetTabOrder(2);
  // OnInput and OnValidate go to separate methods, so reacting to typing and checking the value
  // can be changed independently.
  Form.KeyFramesInput->OnInput = TNotifyEvent(&Form, &F::KeyFramesInputInput);
  Form.KeyFramesInput->OnValidate = TValidateEvent(&Form, &F::KeyFramesInputValidate);
  SetExportPanel(Form.QualityPanel, 2);
  Form.QualityValue->SetAlignment(taRightJustify);
  Form.QualityTrackBar->SetHelpContext(2100);
  Form.QualityTrackBar->SetTabOrder(0);
  // ControlChange also serves the click of LayersCheck below, so a change to it affects both the
  // quality bar and the layers option.
  Form.QualityTrackBar->OnChange = TNotifyEvent(&Form, &F::ControlChange);
  SetExportPanel(Form.OptionsPanel, 3);
  // The transparency check has no handler of its own.
  Form.TransparencyCheck->SetHelpContext(2101);
  Form.TransparencyCheck->SetTabOrder(0);
  Form.LayersCheck->SetHelpContext(2102);
  Form.LayersCheck->SetTabOrder(1);
  Form.LayersCheck->OnClick = TNotifyEvent(&Form, &F::ControlChange);
}

// Lets the label's access key move the focus to the track bar, since a label can't take the focus
// itself.
void TExportFormLoader::SetReferences(TExportForm& Form) { Form.QualityLabel->SetFocusControl(Form.QualityTrackBar); }
