// The connection dialog without a display: its port rule, its OK step
// (host, port, default port, password to key state) and what it remembers.
#include "ui/FormConnection.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "tests/ui/UiShellTestSupport.h"

namespace {

// A refused text is listed with port 0, which no accepted text can yield. 000080 is refused
// although its number is 80, so the spelling counts as well as the range.
TEST(FormConnectionPort, OnlyDecimalPortsFromOneTo65535AreValid) {
  const struct {
    const char* Text;
    int32_t Port;  // 0: invalid
  } Cases[] = {{"1", 1},     {"8691", 8691}, {"65535", 65535}, {"0", 0},  {"65536", 0}, {"x", 0},
               {"", 0},      {"-1", 0},      {"+80", 0},       {" 80", 0}, {"80 ", 0},  {"0x50", 0},
               {"000080", 0}, {"99999999999", 0}};
  for (const auto& Case : Cases) {
    int32_t Port = -7;
    EXPECT_EQ(ParseConnectionPort(Case.Text, Port), Case.Port != 0) << Case.Text;
    EXPECT_EQ(Port, Case.Port != 0 ? Case.Port : -7) << Case.Text << ": an invalid text leaves the port";
  }
}

// Records what Serialize writes, by name.
class TConnectionValueWriter : public TStructuredSerializer {
public:
  std::map<std::string, std::string> Values;
  // Returning the value unchanged keeps this a pure recorder: the dialog being serialized gets
  // back what it gave.
  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t) override {
    Values[Name] = std::to_string(Value);
    return Value;
  }
  std::string SerializeString(const std::string& Name, const std::string& Value, const std::string&) override {
    Values[Name] = Value;
    return Value;
  }
  // Lists are skipped without running the callback, so nothing inside one would reach Values.
  void SerializeList(const std::string&, TSerializeListCallback) override {}
};

class FormConnection : public testing::Test, public TUiShellTestBase {
protected:
  // Created without an owner, so the returned pointer alone owns the dialog. The mode is set
  // before a test touches any field, as it decides the caption, the stored values and what an
  // empty password means.
  std::unique_ptr<TConnectionForm> NewDialog(TConnectionFormMode Mode) {
    std::unique_ptr<TConnectionForm> Dialog(CreateForm<TConnectionForm>(nullptr));
    Dialog->SetMode(Mode);
    return Dialog;
  }
  TShellAlertRecorder Alerts;
};

// An empty password gives the key of the empty password in add mode but keeps the stored key in
// edit mode. Port is what Accept must leave: the text 65536 is not taken over, so the default 8691
// stays and the dialog still closes.
TEST_F(FormConnection, OkTakesHostPortAndTheKeyOfThePassword) {
  const TNetworkKeyState Stored = TNetworkKeyState::FromPassword("stored secret");
  const TNetworkKeyState NoPassword = TNetworkKeyState::FromPassword("");
  const struct {
    const char* Name;
    TConnectionFormMode Mode;
    const char* Host;
    bool Default;
    const char* PortText;
    const char* Password;
    bool Closes;
    int32_t Port;
    TNetworkKeyState Key;
  } Cases[] = {
      {"empty host stays open", cfAddConnection, "", true, "", "pw", false, 8691, NoPassword},
      {"default port", cfAddConnection, "render.local", true, "", "", true, 8691, NoPassword},
      {"own port", cfAddConnection, "10.0.0.2", false, "9000", "", true, 9000, NoPassword},
      {"port never accepted", cfAddConnection, "10.0.0.2", false, "65536", "", true, 8691, NoPassword},
      {"typed password", cfAddConnection, "render.local", true, "", "s3cret", true, 8691,
       TNetworkKeyState::FromPassword("s3cret")},
      {"edit keeps the key", cfEditConnection, "render.local", true, "", "", true, 8691, Stored},
      {"edit replaces the key", cfEditConnection, "render.local", false, "1", "new", true, 1,
       TNetworkKeyState::FromPassword("new")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TConnectionForm> Dialog = NewDialog(Case.Mode);
    // What an earlier case's add dialog remembered does not count here.
    Dialog->SetPort(ConnectionDefaultPort);
    Dialog->SetKey(Stored);
    Dialog->SetHost(Case.Host);
    Dialog->DefaultCheck->SetChecked(Case.Default);
    // The port text is set after the box, since ticking the box writes 8691 into that input.
    if (!Case.Default) Dialog->PortInput->SetText(Case.PortText);
    Dialog->PasswordInput->SetText(Case.Password);
    // One recorder serves all rows, so questions from an earlier row must go first.
    Alerts.Questions.clear();
    EXPECT_EQ(Dialog->Accept(), Case.Closes);
    if (!Case.Closes) {
      EXPECT_EQ(Alerts.Questions, std::vector<std::string>{"Please enter the host address."});
      EXPECT_EQ(Dialog->PasswordInput->GetText(), Case.Password) << "the dialog stays as it was";
      // Nothing was accepted, so the Port and Key columns do not apply to this row.
      continue;
    }
    EXPECT_TRUE(Alerts.Questions.empty());
    EXPECT_EQ(Dialog->GetHost(), Case.Host);
    EXPECT_EQ(Dialog->GetPort(), Case.Port);
    EXPECT_TRUE(Dialog->GetKey() == Case.Key);
    EXPECT_EQ(Dialog->PasswordInput->GetText(), "") << "the typed password is not kept";
  }
}

TEST_F(FormConnection, TheDefaultBoxSetsThePortAndLocksItsInput) {
  std::unique_ptr<TConnectionForm> Dialog = NewDialog(cfEditConnection);
  EXPECT_EQ(Dialog->GetCaption(), "Edit Connection");
  Dialog->SetPort(9000);
  EXPECT_FALSE(Dialog->DefaultCheck->GetChecked());
  EXPECT_TRUE(Dialog->PortInput->GetEnabled());
  EXPECT_EQ(Dialog->PortInput->GetText(), "9000");
  // Typed text that validation refuses never becomes the port.
  for (const char* Text : {"0", "65536", "x"}) {
    Dialog->PortInput->SetText(Text);
    bool Valid = true;
    // The handler is called directly in place of user input. Valid starts true, so only the
    // handler can turn it false.
    Dialog->PortInputValidate(Dialog->PortInput, Valid);
    EXPECT_FALSE(Valid) << Text;
  }
  Dialog->PortInput->SetText("12345");
  // PortInputInput carries the typed text into the port, which is how 12345 arrives; ticking the
  // box then replaces it with 8691.
  Dialog->PortInputInput(Dialog->PortInput);
  EXPECT_EQ(Dialog->GetPort(), 12345);
  Dialog->DefaultCheck->SetChecked(true);
  EXPECT_EQ(Dialog->GetPort(), 8691);
  EXPECT_EQ(Dialog->PortInput->GetText(), "8691");
  EXPECT_FALSE(Dialog->PortInput->GetEnabled());
  Dialog->SetPort(8691);
  EXPECT_TRUE(Dialog->DefaultCheck->GetChecked());
  EXPECT_EQ(Dialog->PasswordInput->GetPasswordChar(), '*');
}

// Each scope destroys its dialog before the next is created, so the last dialog can only know
// alpha and 9000 from the stored settings. The edit dialog in between sets beta and 8691, which
// must not replace them.
TEST_F(FormConnection, TheAddDialogRemembersHostAndPortButNeverThePassword) {
  {
    std::unique_ptr<TConnectionForm> Dialog = NewDialog(cfAddConnection);
    EXPECT_EQ(Dialog->HostInput->GetText(), "") << "nothing stored yet";
    EXPECT_TRUE(Dialog->DefaultCheck->GetChecked());
    EXPECT_EQ(Dialog->PortInput->GetText(), "8691");
    Dialog->SetHost("alpha");
    Dialog->SetPort(9000);
    Dialog->PasswordInput->SetText("hunter2");
    TConnectionValueWriter Writer;
    Dialog->Serialize(&Writer);
    // Port 9000 is not the default, so DefaultPort is 0. Comparing the whole map also proves that
    // the password is not written under another name.
    EXPECT_EQ(Writer.Values, (std::map<std::string, std::string>{{"DefaultPort", "0"}, {"Host", "alpha"},
                                                                  {"Port", "9000"}}));
    ASSERT_TRUE(Dialog->Accept());
  }
  {
    // An edit dialog shows one connection and stores nothing.
    std::unique_ptr<TConnectionForm> Dialog = NewDialog(cfEditConnection);
    Dialog->SetHost("beta");
    Dialog->SetPort(8691);
    TConnectionValueWriter Writer;
    Dialog->Serialize(&Writer);
    EXPECT_TRUE(Writer.Values.empty());
  }
  std::unique_ptr<TConnectionForm> Dialog = NewDialog(cfAddConnection);
  EXPECT_EQ(Dialog->HostInput->GetText(), "alpha");
  EXPECT_FALSE(Dialog->DefaultCheck->GetChecked());
  EXPECT_EQ(Dialog->PortInput->GetText(), "9000");
  EXPECT_TRUE(Dialog->PortInput->GetEnabled());
  EXPECT_EQ(Dialog->PasswordInput->GetText(), "");
}

}  // namespace
