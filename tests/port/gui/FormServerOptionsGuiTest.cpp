// The server options and address filter dialogs loaded from their shipped
// interface files: each loaded and driven without being shown (its alerts
// answered through the panel hook), and once the way the program runs it,
// from the server window's Options command, with a client logging in to
// the running server afterwards.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/GenSetup.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "network/NetServerFilters.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/network/ServerLoginTestSupport.h"
#include "ui/FormServer.h"
#include "ui/FormServerAddFilter.h"
#include "ui/FormServerOptions.h"
#include "ui/UiSetup.h"

namespace {

// Queues the answer OK for the next alert and keeps its text (the headline
// and the details, joined by a space).
void ServerOptionsQueueAlert(std::string& Text) {
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Inspect = [&Text](GtkDialog* Dialog) {
    gchar* Head = nullptr;
    gchar* Details = nullptr;
    if (GTK_IS_MESSAGE_DIALOG(Dialog)) g_object_get(Dialog, "text", &Head, "secondary-text", &Details, nullptr);
    Text = Head != nullptr ? Head : "";
    if (Details != nullptr && *Details != 0) Text += std::string(" ") + Details;
    g_free(Head);
    g_free(Details);
  };
  OVPanelHookQueue(Answer);
}

class FormServerOptionsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartPlatformModules();
    StartClassLibrary();
    StartWindowingPort();
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../port/Resources");
    // The server section owns its filter list once this is registered.
    RegisterServerFilterList();
  }
  static void TearDownTestSuite() {
    EndWindowingPort();
    EndClassLibrary();
  }
  void SetUp() override {
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>("com.korvexalinth.serveroptions.gui/", "Korvexalinth 2.0", 2, true));
    Settings = GetConfigManager()->GetServer();
    ASSERT_NE(GetServerFilters(*Settings), nullptr);
    CreateApplication();
  }
  void TearDown() override {
    EXPECT_EQ(OVPanelHookPendingCount(), 0u) << "an alert the test expected did not come";
    OVPanelHookClear();
    PumpUntilIdle();
    FreeApplication();
    PumpUntilIdle();
    SetConfigManager(nullptr);
  }
  void AddStoredFilter(const char* From, const char* To) {
    TNetworkAddressFilter* Filter = GetServerFilters(*Settings)->Add();
    Filter->GetFrom().SetText(From);
    Filter->GetTo().SetText(To);
  }

  TTempConfigHome Home;
  TServerConfiguration* Settings = nullptr;
};

std::vector<std::string> ServerOptionsLines(TAdvListBox& List) { return List.GetItems().GetList().Strings(); }

TEST_F(FormServerOptionsGuiTest, TheOptionsDialogShowsTheSectionAndRefusesDifferentPasswords) {
  Settings->Priority = 2;
  Settings->LogEnabled = false;
  Settings->Port = 8691;
  Settings->FilterEnabled = true;
  Settings->PasswordRequired = false;
  Settings->SetPassword("old");
  const std::string OldKey = Settings->PasswordKey;
  AddStoredFilter("10.0.0.5", "10.0.0.5");
  AddStoredFilter("10.0.0.1", "10.0.0.9");

  std::unique_ptr<TServerOptionsForm> Form(CreateForm<TServerOptionsForm>(nullptr));
  EXPECT_EQ(Form->GetCaption(), "Preferences");
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->GeneralTab);
  EXPECT_EQ(Form->PageControl->GetPageCount(), 2);
  EXPECT_EQ(Form->PriorityInput->GetItems().Strings(), (std::vector<std::string>{"Idle", "Lowest", "Low", "Normal"}));
  EXPECT_EQ(Form->PriorityInput->GetStyle(), csDropDownList);
  EXPECT_EQ(Form->PriorityInput->GetItemIndex(), 2);
  EXPECT_FALSE(Form->LogFileInput->GetEnabled());
  EXPECT_FALSE(Form->LogBrowseButton->GetEnabled());
  EXPECT_EQ(Form->LogSaveDialog->GetDefaultExt(), "log");
  EXPECT_EQ(Form->LogSaveDialog->GetTitle(), "Browse");
  ASSERT_NE(Form->PortInfoImage->GetPicture().GetGraphic(), nullptr);
  EXPECT_FALSE(Form->PortInfoImage->GetPicture().GetGraphic()->GetEmpty());

  // The port: the default box shows 8691 in a disabled input; cleared, the
  // same port can be edited.
  EXPECT_TRUE(Form->PortDefaultCheck->GetChecked());
  EXPECT_EQ(Form->PortInput->GetText(), "8691");
  EXPECT_FALSE(Form->PortInput->GetEnabled());
  Form->PortDefaultCheck->SetChecked(false);
  EXPECT_EQ(Form->PortInput->GetText(), "8691");
  EXPECT_TRUE(Form->PortInput->GetEnabled());
  EXPECT_EQ(Form->GetPort(), 8691);

  // The filter page lists the stored filters.
  EXPECT_EQ(ServerOptionsLines(*Form->FilterList), (std::vector<std::string>{"10.0.0.5", "10.0.0.1 - 10.0.0.9"}));
  EXPECT_EQ(Form->FilterList->GetItemIndex(), 0);
  EXPECT_TRUE(Form->FilterList->GetEnabled());
  EXPECT_TRUE(Form->FilterRemoveButton->GetEnabled());

  // The password is never shown: both inputs start empty, mark what is
  // typed, and wait for the requirement.
  for (TAdvEdit* Input : {Form->PasswordInput, Form->PasswordConfirmInput}) {
    EXPECT_EQ(Input->GetText(), "") << Input->GetName();
    EXPECT_EQ(Input->GetPasswordChar(), '*') << Input->GetName();
    EXPECT_FALSE(Input->GetEnabled()) << Input->GetName();
  }
  Form->PasswordRequiredCheck->SetChecked(true);
  EXPECT_TRUE(Form->PasswordInput->GetEnabled());
  EXPECT_TRUE(Form->PasswordConfirmInput->GetEnabled());

  // Different texts: the warning, the focus on the password (on its page),
  // nothing written.
  Form->PasswordInput->SetText("s3cret");
  Form->PasswordConfirmInput->SetText("s3creT");
  std::string Warning;
  ServerOptionsQueueAlert(Warning);
  EXPECT_FALSE(Form->Confirm());
  EXPECT_EQ(Warning, "The passwords do not match. Please enter them again.");
  EXPECT_EQ(Form->GetActiveControl(), Form->PasswordInput);
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->FilterTab);
  EXPECT_FALSE(Settings->PasswordRequired);
  EXPECT_EQ(Settings->PasswordKey, OldKey);

  // Removing down to no filter disables Remove; the section keeps its own.
  Form->FilterList->SetItemIndex(1);
  Form->FilterRemoveButtonClick(nullptr);
  EXPECT_EQ(ServerOptionsLines(*Form->FilterList), (std::vector<std::string>{"10.0.0.5"}));
  EXPECT_TRUE(Form->FilterRemoveButton->GetEnabled());
  Form->FilterRemoveButtonClick(nullptr);
  EXPECT_EQ(Form->FilterList->GetItems().GetCount(), 0);
  EXPECT_FALSE(Form->FilterRemoveButton->GetEnabled());
  EXPECT_TRUE(Form->FilterAddButton->GetEnabled());
  EXPECT_EQ(GetServerFilters(*Settings)->GetCount(), 2);

  // Closed without OK on the filter page: it opens there again, over the
  // section as it was.
  Form.reset();
  Form.reset(CreateForm<TServerOptionsForm>(nullptr));
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->FilterTab);
  EXPECT_EQ(Form->FilterList->GetItems().GetCount(), 2);
  EXPECT_FALSE(Form->PasswordRequiredCheck->GetChecked());
}

TEST_F(FormServerOptionsGuiTest, TheFilterDialogChecksItsAddressesOnlyAtOk) {
  std::unique_ptr<TServerAddFilterForm> Form(CreateForm<TServerAddFilterForm>(nullptr));
  EXPECT_TRUE(Form->AddSingleRadio->GetChecked());
  EXPECT_EQ(Form->FromLabel->GetCaption(), "&Address:");
  EXPECT_FALSE(Form->ToInput->GetVisible());
  EXPECT_EQ(Form->GetClientHeight(), 113);
  EXPECT_EQ(Form->GetActiveControl(), Form->FromInput);

  // A range, then a bad text left behind: the dialog offers both again.
  Form->AddRangeRadio->SetChecked(true);
  Form->FromInput->SetText("x");
  Form.reset();
  Form.reset(CreateForm<TServerAddFilterForm>(nullptr));
  EXPECT_TRUE(Form->AddRangeRadio->GetChecked());
  EXPECT_EQ(Form->FromLabel->GetCaption(), "&From:");
  EXPECT_TRUE(Form->ToInput->GetVisible());
  EXPECT_TRUE(Form->ToLabel->GetVisible());
  EXPECT_EQ(Form->GetClientHeight(), 145);
  EXPECT_EQ(Form->FromInput->GetText(), "x") << "restored as it was, without a warning";

  struct TCase {
    const char* From;
    const char* To;
    const char* Warning;
    TAdvEdit* TServerAddFilterForm::*Focus;
  };
  const TCase Cases[] = {
      {"x", "10.0.0.9", "'x' is not a valid IP address.", &TServerAddFilterForm::FromInput},
      {"10.0.0.1", "x", "'x' is not a valid IP address.", &TServerAddFilterForm::ToInput},
      {"10.0.0.1", "300.1.1.1", "'300.1.1.1' is not a valid IP address.", &TServerAddFilterForm::ToInput},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.From) + " - " + Case.To);
    Form->FromInput->SetText(Case.From);
    Form->ToInput->SetText(Case.To);
    Form->SetActiveControl(Form->AddRangeRadio);
    std::string Warning;
    ServerOptionsQueueAlert(Warning);
    EXPECT_FALSE(Form->Confirm());
    EXPECT_EQ(Warning, Case.Warning);
    EXPECT_EQ(Form->GetActiveControl(), (*Form).*Case.Focus);
  }
  Form->ToInput->SetText("10.0.0.9");
  ASSERT_TRUE(Form->Confirm());
  EXPECT_EQ(Form->GetFilter().GetText(), "10.0.0.1 - 10.0.0.9");

  // One address: To is a copy of From, the To field goes.
  Form->AddSingleRadio->SetChecked(true);
  EXPECT_EQ(Form->GetClientHeight(), 113);
  EXPECT_FALSE(Form->ToInput->GetVisible());
  Form->FromInput->SetText("10.0.0.5");
  ASSERT_TRUE(Form->Confirm());
  EXPECT_EQ(Form->GetFilter().GetFrom().GetText(), "10.0.0.5");
  EXPECT_EQ(Form->GetFilter().GetTo().GetText(), "10.0.0.5");
}

// Steps through the options dialog that the server window runs modally:
// each step runs on a tick at which the dialog's window is the active one,
// the next one once the previous answered true.
class TServerOptionsUser : public TObject {
public:
  TServerOptionsUser(TComponent* Owner, std::vector<std::function<bool(TServerOptionsForm&)>> Steps)
      : FOwner(Owner), FSteps(std::move(Steps)) {
    FTimer.SetInterval(5);
    FTimer.SetOnTimer(TNotifyEvent(this, &TServerOptionsUser::Tick));
  }
  ~TServerOptionsUser() override { FTimer.SetEnabled(false); }
  size_t GetStepsDone() const { return FNext; }

private:
  void Tick(TObject*) {
    TServerOptionsForm* Dialog = nullptr;
    for (int32_t I = 0; I < FOwner->GetComponentCount(); ++I)
      if (auto* Form = dynamic_cast<TServerOptionsForm*>(FOwner->GetComponent(I))) Dialog = Form;
    if (Dialog == nullptr || FNext >= FSteps.size()) return;
    // A broken run ends instead of hanging (about 20 s).
    if (++FTicks > 4000) {
      Dialog->SetModalResult(mrAbort);
      return;
    }
    if (!Dialog->GetFormState().Contains(fsModal) ||
        !gtk_window_is_active(OVWindowGetGtkWindow(Dialog->GetWindowHandle())))
      return;
    if (FSteps[FNext](*Dialog)) ++FNext;
  }
  TComponent* FOwner;
  std::vector<std::function<bool(TServerOptionsForm&)>> FSteps;
  size_t FNext = 0;
  int FTicks = 0;
  TTimer FTimer{nullptr};
};

TEST_F(FormServerOptionsGuiTest, OptionsFromTheServerWindowRuleItsNextClient) {
  Settings->Port = 0;
  Settings->LogEnabled = false;
  std::unique_ptr<TServerForm> Server(CreateForm<TServerForm>(nullptr));
  const uint16_t Port = Server->GetBoundPort();
  ASSERT_NE(Port, 0);
  ASSERT_EQ(ServerLoginReply(Port, ""), "GOOD") << "the loopback needs no password by default";

  std::string Warning;
  TServerOptionsUser User(
      Server.get(),
      {[&](TServerOptionsForm& Dialog) {
         // Different texts first: the dialog stays.
         Dialog.PasswordRequiredCheck->SetChecked(true);
         Dialog.PasswordInput->SetText("s3cret");
         Dialog.PasswordConfirmInput->SetText("s3cr3t");
         Dialog.PriorityInput->SetItemIndex(0);
         ServerOptionsQueueAlert(Warning);
         Dialog.OkButton->Press();
         return true;
       },
       [&](TServerOptionsForm& Dialog) {
         // The close is asked for later: wait until the warning ran.
         if (Warning.empty()) return false;
         EXPECT_EQ(Dialog.PageControl->GetActivePage(), Dialog.FilterTab);
         EXPECT_TRUE(Dialog.PasswordInput->Focused());
         Dialog.PasswordConfirmInput->SetText("s3cret");
         Dialog.OkButton->Press();
         return true;
       }});
  Server->OptionsItemClick(nullptr);
  EXPECT_EQ(User.GetStepsDone(), 2u);
  EXPECT_EQ(Warning, "The passwords do not match. Please enter them again.");
  for (int32_t I = 0; I < Server->GetComponentCount(); ++I)
    EXPECT_EQ(dynamic_cast<TServerOptionsForm*>(Server->GetComponent(I)), nullptr) << "the dialog is freed";
  {
    std::lock_guard Guard(*Settings);
    EXPECT_TRUE(Settings->PasswordRequired);
    EXPECT_EQ(Settings->Priority, 0);
  }
  // The running server asks the next client for the new password.
  EXPECT_EQ(ServerLoginReply(Port, "s3cret"), "GOOD");
  EXPECT_EQ(ServerLoginReply(Port, "s3cr3t"), "FAIL 4");
  Server.reset();
}

}  // namespace
