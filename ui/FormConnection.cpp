/*
 * Runs the modal dialog that collects a render server's host, port and password and checks them
 * before OK may close it. The last accepted port lives in FPort, apart from the text in its input,
 * so an unfinished or invalid text never replaces it; typing, the default-port box, the stored
 * settings and OK all feed that one field. Creation restores the settings and destruction saves
 * them, both through Serialize. Closing with OK leads through FormCloseQuery into Accept, so
 * callers read host and key only after the run.
 */
#include "ui/FormConnection.h"

#include <charconv>
#include <utility>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/OrvaneLoader.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

namespace {

// Created on first use and never deleted, so the runner can still be reached while other static
// objects are being destroyed.
TConnectionDialogRunner& ConnectionDialogRunner() {
  static auto* const Runner = new TConnectionDialogRunner();
  return *Runner;
}

}  // namespace

bool ParseConnectionPort(const std::string& Text, int32_t& Port) {
  // Five digits are enough for 65535 and keep the number far inside int32_t: "99999" gets this far
  // and fails the range check below, while "00080" is accepted as 80.
  if (Text.empty() || Text.size() > 5) return false;
  for (const char C : Text)
    if (C < '0' || C > '9') return false;
  int32_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size() || Value < 1 || Value > 65535) return false;
  // Reached only for a valid port, so the caller's variable keeps its old value when the text is
  // refused.
  Port = Value;
  return true;
}

TNetworkKeyState ConnectionDialogKey(TConnectionFormMode Mode, const std::string& PasswordText,
                                     const TNetworkKeyState& Current) {
  if (!PasswordText.empty()) return TNetworkKeyState::FromPassword(PasswordText);
  return Mode == cfEditConnection ? Current : TNetworkKeyState::FromPassword("");
}

// --- the dialog

TConnectionForm::TConnectionForm(TComponent* Owner) : TForm(Owner) {
  if (FindFormLoader(typeid(TConnectionForm)) == nullptr) BuildWithoutDefinition();
}

// Must run in this body: once it ends, FHost, FKey and the other members are destroyed, and
// FormDestroy still needs the form whole to save it.
TConnectionForm::~TConnectionForm() { BeforeDestruction(); }

// Each component is owned by the form, which frees it, and has the form as its parent too. The
// handlers that a form definition would bind are bound here by hand, so the dialog validates,
// restores and saves in the same way without one.
void TConnectionForm::BuildWithoutDefinition() {
  SetName("ConnectionForm");
  auto MakeLabel = [this](TAdvLabel*& Field, const char* Name) {
    Field = new TAdvLabel(this);
    Field->SetName(Name);
    Field->SetParent(this);
  };
  auto MakeEdit = [this](TAdvEdit*& Field, const char* Name) {
    Field = new TAdvEdit(this);
    Field->SetName(Name);
    Field->SetParent(this);
  };
  MakeLabel(HostLabel, "HostLabel");
  MakeLabel(PortLabel, "PortLabel");
  MakeLabel(PasswordLabel, "PasswordLabel");
  Image = new TImage(this);
  Image->SetName("Image");
  Image->SetParent(this);
  MakeLabel(InfoLabel, "InfoLabel");
  MakeEdit(HostInput, "HostInput");
  MakeEdit(PortInput, "PortInput");
  PortInput->OnInput = TNotifyEvent(this, &TConnectionForm::PortInputInput);
  PortInput->OnValidate = TValidateEvent(this, &TConnectionForm::PortInputValidate);
  DefaultCheck = new TAdvCheckBox(this);
  DefaultCheck->SetName("DefaultCheck");
  DefaultCheck->SetParent(this);
  DefaultCheck->OnClick = TNotifyEvent(this, &TConnectionForm::DefaultCheckClick);
  OkButton = new TAdvButton(this);
  OkButton->SetName("OkButton");
  OkButton->SetParent(this);
  // The button's modal result ends ShowModal; mrOk is also the value on which FormCloseQuery runs
  // Accept.
  OkButton->SetModalResult(mrOk);
  CancelButton = new TAdvButton(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetParent(this);
  CancelButton->SetModalResult(mrCancel);
  MakeEdit(PasswordInput, "PasswordInput");
  PasswordInput->SetPasswordChar('*');
  OnCloseQuery = TCloseQueryEvent(this, &TConnectionForm::FormCloseQuery);
  OnCreate = TNotifyEvent(this, &TConnectionForm::FormCreate);
  OnDestroy = TNotifyEvent(this, &TConnectionForm::FormDestroy);
}

void TConnectionForm::SetMode(TConnectionFormMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  SetCaption(Value == cfEditConnection ? "Edit Connection" : "Add Connection");
}

// Fills the input only. FHost changes in Accept, so GetHost does not answer this text before OK.
void TConnectionForm::SetHost(const std::string& Value) {
  if (HostInput != nullptr) HostInput->SetText(Value);
}

// With 9000 the box is cleared and the input shows 9000, enabled; with 8691 the box is ticked and
// the input disabled.
void TConnectionForm::SetPort(int32_t Value) {
  FPort = Value;
  if (DefaultCheck != nullptr) DefaultCheck->SetChecked(Value == ConnectionDefaultPort);
  UpdatePort();
}

void TConnectionForm::UpdatePort() {
  if (DefaultCheck == nullptr || PortInput == nullptr) return;
  const bool Default = DefaultCheck->GetChecked();
  // Ticking the box overwrites the port entered before, so clearing it again leaves the default
  // port in the input.
  if (Default) FPort = ConnectionDefaultPort;
  PortInput->SetText(IntToStr(FPort));
  PortInput->SetEnabled(!Default);
}

void TConnectionForm::Serialize(TSettingSerializer* Serializer) {
  // What the user types while adding is offered the next time; an edit
  // dialog shows one connection's values and keeps none.
  if (FMode != cfAddConnection || HostInput == nullptr || DefaultCheck == nullptr) return;
  // The same calls serve restoring and saving: each value is handed in and the answer put back in
  // its place. The port input is not refreshed here; FormCreate calls UpdatePort after the
  // restore.
  HostInput->SetText(Serializer->SerializeString("Host", HostInput->GetText(), ""));
  const int32_t Port = Serializer->SerializeInteger("Port", FPort, ConnectionDefaultPort);
  // A stored port no socket takes is not offered.
  if (Port >= 1 && Port <= 65535) FPort = Port;
  DefaultCheck->SetChecked(Serializer->SerializeBool("DefaultPort", DefaultCheck->GetChecked(), true));
}

void TConnectionForm::FormCreate(TObject*) {
  // A new dialog offers the default port until the settings say otherwise.
  if (DefaultCheck != nullptr) DefaultCheck->SetChecked(true);
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
  // FormDestroy saves only once this is set, so a dialog whose creation broke off earlier does not
  // store half-prepared values.
  FCreated = true;
  UpdatePort();
}

void TConnectionForm::FormDestroy(TObject*) {
  if (!FCreated) return;
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
}

void TConnectionForm::FormCloseQuery(TObject*, bool& CanClose) {
  // Any result but mrOk closes without a check, and Accept is then not run at all.
  CanClose = GetModalResult() != mrOk || Accept();
}

bool TConnectionForm::Accept() {
  FHost = HostInput != nullptr ? HostInput->GetText() : std::string();
  // Tested before port and key are touched, so a refused OK leaves the typed password in its field
  // for the next try.
  if (FHost.empty()) {
    ShellAlert("Please enter the host address.", mtWarning, TMsgDlgButtons{mbOK}, {});
    return false;
  }
  // A port text that was never accepted (typed, then OK at once) gives way
  // to the last accepted port.
  int32_t Port = 0;
  if (PortInput != nullptr && ParseConnectionPort(PortInput->GetText(), Port)) FPort = Port;
  if (PasswordInput != nullptr) {
    // FKey is both input and result: an empty field in edit mode answers it unchanged, so SetKey
    // has to come before the dialog runs.
    FKey = ConnectionDialogKey(FMode, PasswordInput->GetText(), FKey);
    // The typed text is not kept beyond its key state.
    PasswordInput->SetText("");
  }
  return true;
}

void TConnectionForm::DefaultCheckClick(TObject*) { UpdatePort(); }

void TConnectionForm::PortInputInput(TObject*) {
  int32_t Port = 0;
  // While 8080 is typed, 8, 80 and 808 are valid ports too and are taken in turn; clearing the
  // whole input at once then leaves 8080.
  if (ParseConnectionPort(PortInput->GetText(), Port)) FPort = Port;
}

void TConnectionForm::PortInputValidate(TObject*, bool& IsValid) {
  int32_t Port = 0;
  IsValid = ParseConnectionPort(PortInput->GetText(), Port);
}

// --- running it

TConnectionDialogRunner SetConnectionDialogRunner(TConnectionDialogRunner Runner) {
  TConnectionDialogRunner Previous = std::move(ConnectionDialogRunner());
  // A moved-from function has an unspecified content, so the slot is assigned again right after
  // the move.
  ConnectionDialogRunner() = std::move(Runner);
  return Previous;
}

bool RunConnectionDialog(TConnectionForm& Dialog) {
  if (ConnectionDialogRunner()) return ConnectionDialogRunner()(Dialog);
  return Dialog.ShowModal() == mrOk;
}
