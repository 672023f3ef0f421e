#pragma once
// The connection dialog (module FormConnection): the host, port and password
// of one render server, modal, for adding a server to the network tool
// window's list or editing one of it. The add dialog remembers the host and
// port last entered (ISerialize); the edit dialog stores nothing.
//
// The password is a secret: the dialog never shows or keeps the stored one.
// Connections hold only the key state made from a password
// (TNetworkKeyState), so the field starts empty; on OK the typed text is
// turned into its key state at once and dropped. An empty field keeps the
// connection's key state when editing and means no password when adding
// (ConnectionDialogKey).

#include <cstdint>
#include <functional>
#include <string>

#include "general/Serializers.h"
#include "network/NetDigest.h"
#include "network/NetProtocol.h"
#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvCheckBox;
class TAdvEdit;
class TAdvLabel;
class TImage;

enum TConnectionFormMode : uint8_t { cfAddConnection, cfEditConnection };

// The port a render server listens on unless told otherwise.
constexpr int32_t ConnectionDefaultPort = NetworkDefaultPort;

// Decimal digits only (no sign, no blanks) naming a port from 1 to 65535;
// Port receives it.
bool ParseConnectionPort(const std::string& Text, int32_t& Port);

// The key state that OK hands on: typed text becomes its key state; an empty
// field keeps Current when editing and is the empty password's key state
// (no password) when adding.
TNetworkKeyState ConnectionDialogKey(TConnectionFormMode Mode, const std::string& PasswordText,
                                     const TNetworkKeyState& Current);

class TConnectionForm : public TForm, public ISerialize {
public:
  explicit TConnectionForm(TComponent* Owner);
  // FormDestroy while the components still exist.
  ~TConnectionForm() override;

  TConnectionFormMode GetMode() const { return FMode; }
  // A new mode sets the caption "Edit Connection" or "Add Connection".
  void SetMode(TConnectionFormMode Value);
  // The accepted host text (set by OK).
  const std::string& GetHost() const { return FHost; }
  void SetHost(const std::string& Value);
  int32_t GetPort() const { return FPort; }
  // The default-port box follows (ticked exactly for 8691).
  void SetPort(int32_t Value);
  // The edited connection's key state, kept when the password field stays
  // empty; after OK, the key state to use (ConnectionDialogKey).
  const TNetworkKeyState& GetKey() const { return FKey; }
  void SetKey(const TNetworkKeyState& Value) { FKey = Value; }

  // Only when adding: "Host", "Port" (8691) and "DefaultPort" (true).
  void Serialize(TSettingSerializer* Serializer) override;

  // With the box ticked the port is 8691 and its input disabled.
  void UpdatePort();

  // Events bound by the form definition.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  // On OK: Accept decides whether the dialog closes.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  // The OK step: an empty host warns "Please enter the host address." and
  // answers false (the dialog stays open); otherwise host, port and key are
  // taken and the password field is emptied.
  bool Accept();
  void DefaultCheckClick(TObject* Sender);
  void PortInputInput(TObject* Sender);
  void PortInputValidate(TObject* Sender, bool& IsValid);

  // The components, in the form definition's order.
  TAdvLabel* HostLabel = nullptr;
  TAdvLabel* PortLabel = nullptr;
  TAdvLabel* PasswordLabel = nullptr;
  TImage* Image = nullptr;
  TAdvLabel* InfoLabel = nullptr;
  TAdvEdit* HostInput = nullptr;
  TAdvEdit* PortInput = nullptr;
  TAdvCheckBox* DefaultCheck = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvEdit* PasswordInput = nullptr;

private:
  // Without a form definition (no display): the inputs, the box and the
  // buttons, made in code.
  void BuildWithoutDefinition();
  TConnectionFormMode FMode = cfAddConnection;
  std::string FHost;
  int32_t FPort = ConnectionDefaultPort;
  TNetworkKeyState FKey = TNetworkKeyState::FromPassword("");
  bool FCreated = false;
};

// How the network tool window runs the dialog: ShowModal, true for OK,
// unless replaced. Plain tests install a runner that fills the prepared
// dialog and closes it as the user would. Installing an empty one restores
// the default; answers the one installed before.
using TConnectionDialogRunner = std::function<bool(TConnectionForm& Dialog)>;
TConnectionDialogRunner SetConnectionDialogRunner(TConnectionDialogRunner Runner);
bool RunConnectionDialog(TConnectionForm& Dialog);
