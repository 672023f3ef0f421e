#pragma once
// The render server's options, shown as the server's preferences: the
// priority of calculations, the log file, the listening port, the password
// and the list of accepted client addresses, all of the configuration
// section "Server". Client threads read that section while the dialog is
// open, so it is read and written only under its lock.
//
// The password is never shown or kept as text: the section holds only the
// key state the render protocol's challenge is answered with. Both inputs
// start empty, and empty means "unchanged"; two equal texts (with the
// requirement ticked) replace the key state, two different ones are refused.
//
// The rules are plain functions over a section and the dialog's values
// (ReadServerOptions, ApplyServerOptions, ServerPortView, ServerFilterView
// and its add and remove steps), so that they are reached without a window;
// the window binds them to its controls.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "general/GenSetup.h"
#include "general/Serializers.h"
#include "network/NetAddress.h"
#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvCheckBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvGroupBox;
class TAdvLabel;
class TAdvListBox;
class TAdvPageControl;
class TImage;
class TSaveDialog;
class TTabSheet;

// The port the default box stands for.
constexpr int32_t ServerOptionsDefaultPort = 8691;

// The priority list's items: the index is the setting "Priority".
extern const char* const ServerPriorityItems[4];

// "The passwords do not match. Please enter them again."
extern const char* const ServerPasswordMismatchText;

// What the dialog edits of the section, but the filters and the password.
struct TServerOptionsValues {
  int32_t Priority = 0;
  bool LogEnabled = false;
  std::string LogFileName;
  int32_t Port = ServerOptionsDefaultPort;
  bool FilterEnabled = false;
  bool PasswordRequired = false;
};

// Values and Filters (a copy of the section's list; left empty when the
// section has none) from Settings, under its lock.
void ReadServerOptions(TServerConfiguration& Settings, TServerOptionsValues& Values,
                       TNetworkAddressFilterList& Filters);

// What the two password inputs ask for.
enum TServerPasswordEntry : uint8_t {
  // The requirement cleared, or both inputs empty: the key state stays.
  peKeep,
  // Two equal texts under the requirement: they become the key state.
  peReplace,
  // Two different texts under the requirement: refused.
  peMismatch
};
TServerPasswordEntry ServerPasswordEntry(bool Required, const std::string& Password, const std::string& Confirm);

// The dialog's OK: false, writing nothing, for peMismatch; else, under
// Settings' lock, Priority, LogEnabled, LogFileName, Port, FilterEnabled, a
// copy of Filters, PasswordRequired and, for peReplace, the key state of
// Password (TServerConfiguration::SetPassword).
bool ApplyServerOptions(TServerConfiguration& Settings, const TServerOptionsValues& Values,
                        const TNetworkAddressFilterList& Filters, const std::string& Password,
                        const std::string& Confirm);

// The port input as the default box leaves it: the box ticked gives 8691,
// shown in a disabled input; cleared, Port shown in an enabled one.
struct TServerPortView {
  int32_t Port = ServerOptionsDefaultPort;
  std::string Text;
  bool InputEnabled = false;
};
TServerPortView ServerPortView(bool DefaultChecked, int32_t Port);
// An integer from 1 to 65535 (as TryStrToInt reads it).
bool IsValidServerPortInput(const std::string& Text);

// The filter page: a line per filter (TNetworkAddressFilter::GetText, "%s -
// %s" for a range), the line to select (Remembered clamped to the lines;
// -1 without lines) and what is enabled: the list and Add with the filter
// on, Remove with the filter on and a filter to remove.
struct TServerFilterView {
  std::vector<std::string> Lines;
  int32_t Selected = -1;
  bool ListEnabled = false;
  bool AddEnabled = false;
  bool RemoveEnabled = false;
};
TServerFilterView ServerFilterView(const TNetworkAddressFilterList& Filters, bool FilterEnabled, int32_t Remembered);
// Add: Accepted (the address dialog's filter after OK; nullptr when it was
// cancelled) appended to Filters; the view then selects the last line
// whatever the result.
TServerFilterView AddServerFilter(TNetworkAddressFilterList& Filters, const TNetworkAddressFilter* Accepted,
                                  bool FilterEnabled);
// Remove: the filter of line Selected deleted (nothing without a selected
// line), then the view with Selected clamped.
TServerFilterView RemoveServerFilter(TNetworkAddressFilterList& Filters, int32_t Selected, bool FilterEnabled);

class TServerOptionsForm : public TForm, public ISerialize {
public:
  explicit TServerOptionsForm(TComponent* Owner);
  // Stores the placement and settings while the components still exist.
  ~TServerOptionsForm() override;

  // The working copy of the accepted addresses.
  TNetworkAddressFilterList& GetFilters() { return *FFilters; }
  // The port being edited.
  int32_t GetPort() const { return FPort; }

  // "ActivePage": the dialog opens on the page last shown.
  void Serialize(TSettingSerializer* Serializer) override;

  // OK: two different passwords warn, put the focus on the password and
  // answer false (the dialog stays open); else the values go into the
  // section and the answer is true.
  bool Confirm();

  void UpdatePort();
  void UpdateLog();
  void UpdatePassword();
  void UpdateFilter();

  // Handlers (bound by the form definition).
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  // Confirm when closing with OK.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void PortDefaultCheckClick(TObject* Sender);
  void PortInputValidate(TObject* Sender, bool& IsValid);
  void PortInputInput(TObject* Sender);
  void LogEnabledCheckClick(TObject* Sender);
  void LogBrowseButtonClick(TObject* Sender);
  void PasswordRequiredCheckClick(TObject* Sender);
  void FilterEnabledCheckClick(TObject* Sender);
  void FilterAddButtonClick(TObject* Sender);
  void FilterRemoveButtonClick(TObject* Sender);

  // The components, in the order the definition makes them.
  TAdvPageControl* PageControl = nullptr;
  TTabSheet* GeneralTab = nullptr;
  TImage* PortInfoImage = nullptr;
  TAdvLabel* PortInfoLabel = nullptr;
  TAdvGroupBox* LogGroup = nullptr;
  TAdvLabel* LogFileLabel = nullptr;
  TAdvCheckBox* LogEnabledCheck = nullptr;
  TAdvEdit* LogFileInput = nullptr;
  TAdvButton* LogBrowseButton = nullptr;
  TAdvGroupBox* PortGroup = nullptr;
  TAdvLabel* PortLabel = nullptr;
  TAdvEdit* PortInput = nullptr;
  TAdvCheckBox* PortDefaultCheck = nullptr;
  TAdvGroupBox* CalculationsGroup = nullptr;
  TAdvLabel* PriorityLabel = nullptr;
  TAdvComboBox* PriorityInput = nullptr;
  TTabSheet* FilterTab = nullptr;
  TAdvGroupBox* FilterGroup = nullptr;
  TAdvButton* FilterAddButton = nullptr;
  TAdvButton* FilterRemoveButton = nullptr;
  TAdvCheckBox* FilterEnabledCheck = nullptr;
  TAdvListBox* FilterList = nullptr;
  TAdvGroupBox* PasswordGroup = nullptr;
  TAdvLabel* PasswordLabel = nullptr;
  TAdvLabel* PasswordConfirmLabel = nullptr;
  TAdvCheckBox* PasswordRequiredCheck = nullptr;
  TAdvEdit* PasswordInput = nullptr;
  TAdvEdit* PasswordConfirmInput = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TSaveDialog* LogSaveDialog = nullptr;

private:
  void ShowFilterView(const TServerFilterView& View);

  std::unique_ptr<TNetworkAddressFilterList> FFilters = std::make_unique<TNetworkAddressFilterList>();
  int32_t FPort = ServerOptionsDefaultPort;
  // FormCreate ran: the settings are stored only then.
  bool FCreated = false;
};

// The server's Options command: the dialog over the section of the
// program's settings, run modally, owned by Owner and freed afterwards.
void ShowServerOptions(TComponent* Owner);
