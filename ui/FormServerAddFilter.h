#pragma once
// The modal address filter dialog of the render server's options: one
// address, or a range from one address to another, to add to the list of
// accepted clients. The result is the dialog's Filter; the last mode and
// the texts typed are offered again ("SingleMode", "FromAddress",
// "ToAddress" in the window's settings). Stored texts come back as they
// are: they are checked only when the dialog is confirmed.
//
// What OK makes of the inputs is a plain function (ReadServerAddressFilter),
// so that it is reached without a window.

#include <cstdint>
#include <memory>
#include <string>

#include "general/Serializers.h"
#include "network/NetAddress.h"
#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvEdit;
class TAdvLabel;
class TAdvRadioButton;

// The input an address text came from.
enum TServerAddressInput : uint8_t { aiFromAddress, aiToAddress };

// Filter's From from FromText (TNetworkAddress::SetText), then To: a copy
// of From in single mode, else from ToText. A bad text raises ENetworkError
// ("'%s' is not a valid IP address.") with Bad naming its input; From may
// already hold the new address then.
void ReadServerAddressFilter(bool SingleMode, const std::string& FromText, const std::string& ToText,
                             TNetworkAddressFilter& Filter, TServerAddressInput& Bad);

// The dialog's client height in each mode; a range shows the second field.
constexpr int32_t ServerAddFilterSingleHeight = 113;
constexpr int32_t ServerAddFilterRangeHeight = 145;

class TServerAddFilterForm : public TForm, public ISerialize {
public:
  explicit TServerAddFilterForm(TComponent* Owner);
  // Stores the placement and settings while the components still exist.
  ~TServerAddFilterForm() override;

  // The result, set by OK (127.0.0.1 alone until then).
  const TNetworkAddressFilter& GetFilter() const { return *FFilter; }

  // "SingleMode" (true by default), "FromAddress" and "ToAddress" (empty by
  // default).
  void Serialize(TSettingSerializer* Serializer) override;

  // With AddSingleRadio ticked "&Address:" alone, 113 high; else "&From:"
  // and the To field, 145 high.
  void UpdateMode();
  // OK: Filter from the inputs (true); a bad address warns with its
  // message, puts the focus on its input and answers false (the dialog
  // stays open).
  bool Confirm();

  // Handlers (bound by the form definition).
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void RadioClick(TObject* Sender);
  // Confirm when closing with OK.
  void FormCloseQuery(TObject* Sender, bool& CanClose);

  // The components, in the order the definition makes them.
  TAdvLabel* FromLabel = nullptr;
  TAdvLabel* ToLabel = nullptr;
  TAdvRadioButton* AddSingleRadio = nullptr;
  TAdvRadioButton* AddRangeRadio = nullptr;
  TAdvEdit* FromInput = nullptr;
  TAdvEdit* ToInput = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;

private:
  std::unique_ptr<TNetworkAddressFilter> FFilter = std::make_unique<TNetworkAddressFilter>();
  // FormCreate ran: the settings are stored only then.
  bool FCreated = false;
};
