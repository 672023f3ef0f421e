/*
 * Copies the server's settings into a dialog and, on OK, back again. ReadServerOptions takes a
 * snapshot that FormCreate spreads over the controls; Confirm gathers the controls and hands them
 * to ApplyServerOptions. In between, edits live in the controls, FPort and the working list
 * FFilters, so cancelling leaves the section as it was. The view functions work out what a page
 * shows from plain values, and the Update methods carry that into the controls whenever a box is
 * clicked.
 */
#include "ui/FormServerOptions.h"

#include <algorithm>
#include <mutex>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvDlgs.h"
#include "network/NetServerFilters.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "ui/FormServerAddFilter.h"
#include "ui/UiSetup.h"

const char* const ServerPriorityItems[4] = {"Idle", "Lowest", "Low", "Normal"};

const char* const ServerPasswordMismatchText = "The passwords do not match. Please enter them again.";

void ReadServerOptions(TServerConfiguration& Settings, TServerOptionsValues& Values,
                       TNetworkAddressFilterList& Filters) {
  // One lock spans the whole copy, so the values and the filter list belong to the same state of
  // the section.
  std::lock_guard Guard(Settings);
  Values.Priority = Settings.Priority;
  Values.LogEnabled = Settings.LogEnabled;
  Values.LogFileName = Settings.LogFileName;
  Values.Port = Settings.Port;
  Values.FilterEnabled = Settings.FilterEnabled;
  if (const TNetworkAddressFilterList* Stored = GetServerFilters(Settings))
    Filters.Assign(*Stored);
  else
    Filters.Clear();
  Values.PasswordRequired = Settings.PasswordRequired;
}

// The texts are compared before the test for empty, so one filled and one empty input is a
// mismatch, not "unchanged". Under the requirement, "abc" with "" gives peMismatch and "abc" twice
// gives peReplace; without it, even "abc" with "abd" gives peKeep.
TServerPasswordEntry ServerPasswordEntry(bool Required, const std::string& Password, const std::string& Confirm) {
  if (!Required) return peKeep;
  if (Password != Confirm) return peMismatch;
  // Nothing typed keeps the key state: the dialog never shows the password,
  // so empty inputs are the untouched ones. An empty text would not make a
  // password either (the server takes the empty key state for none).
  return Password.empty() ? peKeep : peReplace;
}

bool ApplyServerOptions(TServerConfiguration& Settings, const TServerOptionsValues& Values,
                        const TNetworkAddressFilterList& Filters, const std::string& Password,
                        const std::string& Confirm) {
  // Decided before the first write, so a refusal cannot leave the section half changed. It looks
  // at the caller's values alone and needs no lock.
  const TServerPasswordEntry Entry = ServerPasswordEntry(Values.PasswordRequired, Password, Confirm);
  if (Entry == peMismatch) return false;
  std::lock_guard Guard(Settings);
  Settings.Priority = Values.Priority;
  Settings.LogEnabled = Values.LogEnabled;
  Settings.LogFileName = Values.LogFileName;
  Settings.Port = Values.Port;
  Settings.FilterEnabled = Values.FilterEnabled;
  if (TNetworkAddressFilterList* Stored = GetServerFilters(Settings)) Stored->Assign(Filters);
  Settings.PasswordRequired = Values.PasswordRequired;
  // Still under the lock taken above, so a reader holding it cannot meet the new PasswordRequired
  // with the old key state.
  if (Entry == peReplace) Settings.SetPassword(Password);
  return true;
}

// With Port 9000, a ticked box gives 8691 in a disabled input, and a cleared one gives "9000" in
// an enabled input.
TServerPortView ServerPortView(bool DefaultChecked, int32_t Port) {
  TServerPortView View;
  View.Port = DefaultChecked ? ServerOptionsDefaultPort : Port;
  View.Text = IntToStr(View.Port);
  View.InputEnabled = !DefaultChecked;
  return View;
}

// The range is tested only after a successful parse: "abc" fails in TryStrToInt, "0" and "65536"
// fail the bounds.
bool IsValidServerPortInput(const std::string& Text) {
  int32_t Value = 0;
  return TryStrToInt(Text, Value) && Value >= 1 && Value <= 65535;
}

TServerFilterView ServerFilterView(const TNetworkAddressFilterList& Filters, bool FilterEnabled, int32_t Remembered) {
  TServerFilterView View;
  const int32_t Count = Filters.GetCount();
  View.ListEnabled = FilterEnabled;
  View.AddEnabled = FilterEnabled;
  View.RemoveEnabled = FilterEnabled && Count > 0;
  View.Lines.reserve(static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) View.Lines.push_back(Filters.GetItem(I)->GetText());
  // With three lines, a remembered 5 becomes 2 and a remembered -1 becomes 0. The test for Count
  // is needed because std::clamp requires a lower bound not above the upper one, and an empty list
  // would pass 0 and -1.
  View.Selected = Count > 0 ? std::clamp(Remembered, 0, Count - 1) : -1;
  return View;
}

TServerFilterView AddServerFilter(TNetworkAddressFilterList& Filters, const TNetworkAddressFilter* Accepted,
                                  bool FilterEnabled) {
  if (Accepted != nullptr) Filters.Add()->Assign(*Accepted);
  return ServerFilterView(Filters, FilterEnabled, Filters.GetCount() - 1);
}

TServerFilterView RemoveServerFilter(TNetworkAddressFilterList& Filters, int32_t Selected, bool FilterEnabled) {
  if (Selected >= 0 && Selected < Filters.GetCount()) Filters.Delete(Selected);
  return ServerFilterView(Filters, FilterEnabled, Selected);
}

// --- the window ----------------------------------------------------------------------

namespace {

// Null without a configuration manager, so each caller tests the result before using the section.
TServerConfiguration* ServerOptionsSettings() {
  TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetServer() : nullptr;
}

}  // namespace

TServerOptionsForm::TServerOptionsForm(TComponent* Owner) : TForm(Owner) {}

TServerOptionsForm::~TServerOptionsForm() {
  // FormDestroy stores the page, whose control the base destructor frees
  // first.
  BeforeDestruction();
}

void TServerOptionsForm::Serialize(TSettingSerializer* S) {
  // The page shown goes in as the current value, and the index that comes back is applied.
  const int32_t Page = S->SerializeInteger("ActivePage", PageControl->GetActivePageIndex(), 0);
  // A stored index that names no page keeps the page shown.
  if (Page >= 0 && Page < PageControl->GetPageCount()) PageControl->SetActivePageIndex(Page);
}

void TServerOptionsForm::FormCreate(TObject*) {
  SetCaption("Preferences");
  FFilters = std::make_unique<TNetworkAddressFilterList>();
  FCreated = true;
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  // Without a section these defaults fill the controls: port 8691, no log file, filter and
  // password requirement off.
  TServerOptionsValues Values;
  if (TServerConfiguration* Settings = ServerOptionsSettings()) ReadServerOptions(*Settings, Values, *FFilters);
  PriorityInput->SetItemIndex(Values.Priority);
  LogEnabledCheck->SetChecked(Values.LogEnabled);
  LogFileInput->SetText(Values.LogFileName);
  FPort = Values.Port;
  // The box has no setting of its own; it follows from the port. 8691 ticks it, 9000 clears it.
  PortDefaultCheck->SetChecked(FPort == ServerOptionsDefaultPort);
  FilterEnabledCheck->SetChecked(Values.FilterEnabled);
  PasswordRequiredCheck->SetChecked(Values.PasswordRequired);
  // The password inputs start empty: the section holds no text to show.
  PasswordInput->SetText("");
  PasswordConfirmInput->SetText("");
  // These come last because they read the boxes and FPort set above to decide what is enabled and
  // shown.
  UpdatePort();
  UpdateLog();
  UpdateFilter();
  UpdatePassword();
}

// Afterwards FFilters is null. UpdateFilter, Confirm and the add and remove handlers dereference
// it, so none of them may run after this.
void TServerOptionsForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager(); Manager != nullptr && FCreated) Manager->SaveForm(this);
  FFilters.reset();
}

void TServerOptionsForm::FormCloseQuery(TObject*, bool& CanClose) {
  // Any other modal result leaves CanClose as it came, so Cancel closes without the password check
  // and without storing anything.
  if (GetModalResult() == mrOk) CanClose = Confirm();
}

bool TServerOptionsForm::Confirm() {
  TServerOptionsValues Values;
  Values.Priority = PriorityInput->GetItemIndex();
  Values.LogEnabled = LogEnabledCheck->GetChecked();
  Values.LogFileName = LogFileInput->GetText();
  // Taken from FPort, not from the input's text, which may not be a number at the moment.
  Values.Port = FPort;
  Values.FilterEnabled = FilterEnabledCheck->GetChecked();
  Values.PasswordRequired = PasswordRequiredCheck->GetChecked();
  const std::string Password = PasswordInput->GetText();
  const std::string Confirmation = PasswordConfirmInput->GetText();
  TServerConfiguration* Settings = ServerOptionsSettings();
  // Without a section there is nowhere to store the values, but differing passwords still keep the
  // dialog open.
  const bool Applied = Settings != nullptr
                           ? ApplyServerOptions(*Settings, Values, *FFilters, Password, Confirmation)
                           : ServerPasswordEntry(Values.PasswordRequired, Password, Confirmation) != peMismatch;
  if (Applied) return true;
  AdvMessageDlg(ServerPasswordMismatchText, mtWarning, TMsgDlgButtons{mbOK}, 0);
  // The password lies on a page that may not be the one shown.
  PageControl->SetActivePage(FilterTab);
  // A mismatch arises only with the requirement ticked. If the input still cannot take the focus,
  // it is made the form's active control instead.
  if (PasswordInput->CanFocus())
    PasswordInput->SetFocus();
  else
    SetActiveControl(PasswordInput);
  return false;
}

void TServerOptionsForm::UpdatePort() {
  const TServerPortView View = ServerPortView(PortDefaultCheck->GetChecked(), FPort);
  // Storing the view's port drops a custom one: after 9000, ticking the box sets FPort to 8691,
  // and clearing it again offers 8691 for editing.
  FPort = View.Port;
  PortInput->SetText(View.Text);
  PortInput->SetEnabled(View.InputEnabled);
}

void TServerOptionsForm::PortDefaultCheckClick(TObject*) { UpdatePort(); }

void TServerOptionsForm::PortInputValidate(TObject*, bool& IsValid) {
  IsValid = IsValidServerPortInput(PortInput->GetText());
}

void TServerOptionsForm::PortInputInput(TObject*) {
  // Only a text the validation accepted is committed.
  int32_t Value = 0;
  // A text that does not parse leaves FPort at its last value.
  if (TryStrToInt(PortInput->GetText(), Value)) FPort = Value;
}

// Disabling keeps the file name in its input, so Confirm stores it even with logging off.
void TServerOptionsForm::UpdateLog() {
  const bool Enabled = LogEnabledCheck->GetChecked();
  LogFileLabel->SetEnabled(Enabled);
  LogFileInput->SetEnabled(Enabled);
  LogBrowseButton->SetEnabled(Enabled);
}

void TServerOptionsForm::LogEnabledCheckClick(TObject*) { UpdateLog(); }

void TServerOptionsForm::LogBrowseButtonClick(TObject*) {
  LogSaveDialog->SetFileName(LogFileInput->GetText());
  if (LogSaveDialog->Execute()) LogFileInput->SetText(LogSaveDialog->GetFileName());
}

// Text left in the disabled inputs has no effect, since ServerPasswordEntry answers peKeep while
// the requirement is off.
void TServerOptionsForm::UpdatePassword() {
  const bool Enabled = PasswordRequiredCheck->GetChecked();
  PasswordLabel->SetEnabled(Enabled);
  PasswordInput->SetEnabled(Enabled);
  PasswordConfirmLabel->SetEnabled(Enabled);
  PasswordConfirmInput->SetEnabled(Enabled);
}

void TServerOptionsForm::PasswordRequiredCheckClick(TObject*) { UpdatePassword(); }

void TServerOptionsForm::ShowFilterView(const TServerFilterView& View) {
  FilterList->SetEnabled(View.ListEnabled);
  FilterAddButton->SetEnabled(View.AddEnabled);
  FilterRemoveButton->SetEnabled(View.RemoveEnabled);
  TListBoxStrings& Items = FilterList->GetItems();
  // Each BeginUpdate needs its EndUpdate, so the handler below ends the update before passing an
  // exception on.
  Items.BeginUpdate();
  try {
    Items.Clear();
    for (const std::string& Line : View.Lines) Items.Add(Line);
  } catch (...) {
    Items.EndUpdate();
    throw;
  }
  Items.EndUpdate();
  // Set after the refill, because the index counts the new lines.
  FilterList->SetItemIndex(View.Selected);
}

void TServerOptionsForm::UpdateFilter() {
  // The selected index is read while the old lines are still there; ShowFilterView clears them
  // only after the view is computed.
  ShowFilterView(ServerFilterView(*FFilters, FilterEnabledCheck->GetChecked(), FilterList->GetItemIndex()));
}

void TServerOptionsForm::FilterEnabledCheckClick(TObject*) { UpdateFilter(); }

void TServerOptionsForm::FilterAddButtonClick(TObject*) {
  std::unique_ptr<TServerAddFilterForm> Dialog(CreateForm<TServerAddFilterForm>(this));
  const bool Confirmed = Dialog->ShowModal() == mrOk;
  // The pointer leads into Dialog, which lives until this handler returns; AddServerFilter has
  // copied the filter by then. Only the working list grows here, and the section follows on OK.
  ShowFilterView(AddServerFilter(*FFilters, Confirmed ? &Dialog->GetFilter() : nullptr,
                                 FilterEnabledCheck->GetChecked()));
}

void TServerOptionsForm::FilterRemoveButtonClick(TObject*) {
  ShowFilterView(RemoveServerFilter(*FFilters, FilterList->GetItemIndex(), FilterEnabledCheck->GetChecked()));
}

void ShowServerOptions(TComponent* Owner) {
  std::unique_ptr<TServerOptionsForm> Form(CreateForm<TServerOptionsForm>(Owner));
  // The modal result is not needed: on OK, FormCloseQuery has already run Confirm, which stored
  // the values.
  Form->ShowModal();
}
