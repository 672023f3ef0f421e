/*
 * A dialog that turns one address or a from/to pair into a network address filter. The radio
 * buttons choose the mode, and UpdateMode fits labels, fields and height to it. Closing with OK
 * runs the inputs through ReadServerAddressFilter, and a rejected address keeps the window open.
 * Mode and texts are restored at creation and saved at destruction through Serialize.
 */
#include "ui/FormServerAddFilter.h"

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvDlgs.h"
#include "ui/UiSetup.h"

void ReadServerAddressFilter(bool SingleMode, const std::string& FromText, const std::string& ToText,
                             TNetworkAddressFilter& Filter, TServerAddressInput& Bad) {
  // Bad is set before each parse, so when SetText throws, the caller already knows which input was
  // at fault.
  Bad = aiFromAddress;
  Filter.GetFrom().SetText(FromText);
  if (SingleMode) {
    // A single address becomes a range whose two ends are equal; ToText is ignored, so a stale
    // text in the hidden field cannot fail.
    Filter.GetTo().Assign(Filter.GetFrom());
    return;
  }
  Bad = aiToAddress;
  Filter.GetTo().SetText(ToText);
}

// --- the window ----------------------------------------------------------------------

TServerAddFilterForm::TServerAddFilterForm(TComponent* Owner) : TForm(Owner) {}

TServerAddFilterForm::~TServerAddFilterForm() {
  // FormDestroy stores the inputs, which the base destructor frees first.
  BeforeDestruction();
}

void TServerAddFilterForm::Serialize(TSettingSerializer* S) {
  const bool Single = S->SerializeBool("SingleMode", AddSingleRadio->GetChecked(), true);
  if (Single)
    AddSingleRadio->SetChecked(true);
  else
    AddRangeRadio->SetChecked(true);
  FromInput->SetText(S->SerializeString("FromAddress", FromInput->GetText(), ""));
  ToInput->SetText(S->SerializeString("ToAddress", ToInput->GetText(), ""));
}

void TServerAddFilterForm::UpdateMode() {
  const bool Single = AddSingleRadio->GetChecked();
  FromLabel->SetCaption(Single ? "&Address:" : "&From:");
  ToLabel->SetVisible(!Single);
  ToInput->SetVisible(!Single);
  SetClientHeight(Single ? ServerAddFilterSingleHeight : ServerAddFilterRangeHeight);
}

void TServerAddFilterForm::FormCreate(TObject*) {
  FFilter = std::make_unique<TNetworkAddressFilter>();
  FCreated = true;
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  // Runs after RestoreForm, because the restored radio state decides the layout.
  UpdateMode();
}

void TServerAddFilterForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager(); Manager != nullptr && FCreated) Manager->SaveForm(this);
}

void TServerAddFilterForm::RadioClick(TObject*) { UpdateMode(); }

void TServerAddFilterForm::FormCloseQuery(TObject*, bool& CanClose) {
  // Only OK is checked; any other result closes whatever the fields hold.
  if (GetModalResult() == mrOk) CanClose = Confirm();
}

bool TServerAddFilterForm::Confirm() {
  TServerAddressInput Bad = aiFromAddress;
  try {
    // FFilter is written in place: if the second address fails, the first is already stored, so
    // its content counts only after true.
    ReadServerAddressFilter(!AddRangeRadio->GetChecked(), FromInput->GetText(), ToInput->GetText(), *FFilter, Bad);
    return true;
  } catch (const ENetworkError& E) {
    AdvMessageDlg(E.GetMessage(), mtWarning, TMsgDlgButtons{mbOK}, 0);
    TAdvEdit* Input = Bad == aiFromAddress ? FromInput : ToInput;
    // A window not shown (yet) takes it as the control to focus when it is.
    if (Input->CanFocus())
      Input->SetFocus();
    else
      SetActiveControl(Input);
    return false;
  }
}
