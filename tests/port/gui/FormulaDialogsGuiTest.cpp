#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/HttpsTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/WaitTestSupport.h"
#include "tests/support/ZipTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormMissingFormula.h"
#include "ui/FormUpdateFormulas.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

// The update dialog against a local HTTPS server and the missing formula
// dialog over a search path, both loaded from their shipped interface files
// and run modally as the program runs them.

namespace {

namespace fs = std::filesystem;

// Drives a modal run from a timer: Step runs on each tick while the dialog's
// window is the active one, until it answers true.
class TDialogUser : public TObject {
public:
  TDialogUser(TCustomForm* Form, std::function<bool()> Step) : FForm(Form), FStep(std::move(Step)) {}
  TModalResult Run() {
    TTimer Timer(nullptr);
    Timer.SetInterval(5);
    Timer.SetOnTimer(TNotifyEvent(this, &TDialogUser::Tick));
    const TModalResult Result = FForm->ShowModal();
    Timer.SetEnabled(false);
    return Result;
  }

private:
  void Tick(TObject*) {
    // A broken run ends instead of hanging (about 20 s).
    if (++FTicks > 4000) FForm->SetModalResult(mrAbort);
    if (FDone || !FForm->GetFormState().Contains(fsModal) ||
        !gtk_window_is_active(OVWindowGetGtkWindow(FForm->GetWindowHandle())))
      return;
    FDone = FStep();
  }
  TCustomForm* FForm;
  std::function<bool()> FStep;
  int FTicks = 0;
  bool FDone = false;
};

void WriteFile(const std::string& Name, const std::string& Text) {
  fs::create_directories(fs::path(Name).parent_path());
  std::ofstream(Name, std::ios::binary) << Text;
}

class FormulaDialogsGuiTest : public PortWindowGuiTest {
protected:
  FormulaDialogsGuiTest() : PortWindowGuiTest("formuladialogs") {}
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    TFolderConfiguration* Folders = GetConfigManager()->GetFolder();
    Folders->SetFolder(foSystem, Home.Folder + "/System/");
    Folders->SetFolder(foFormula, Home.Folder + "/Formulas/");
    Folders->SetFolder(foFormulaPublic, Home.Folder + "/Formulas/Public/");
    Folders->SetSearchPathsText(Home.Folder + "/Search");
    fs::create_directories(Home.Folder + "/System");
    fs::create_directories(Home.Folder + "/Formulas/Public");
    // The installer's closing question (see the log?) is answered No.
    FFormerAlert = SetShellAlert([](const std::string&, TMsgDlgType, TMsgDlgButtons Buttons,
                                    const std::vector<std::string>&) {
      return int32_t(Buttons.Contains(mbNo) ? mrNo : mrOk);
    });
  }
  void TearDown() override {
    SetShellAlert(FFormerAlert);
    PortWindowGuiTest::TearDown();
  }

private:
  TShellAlert FFormerAlert;
};

TEST_F(FormulaDialogsGuiTest, UpdateInstallsAndClosesThenMissingFormulaRemembersItsChoice) {
  // --- The update dialog: never updated, so the full package is proposed.
  THttpsServer Server;
  Server.On("/formuladb-v", THttpsServer::Reply("200 OK", Server.Url() + "full.zip\n" + Server.Url() + "m.zip\n" +
                                                               Server.Url() + "w.zip\n" + Server.Url() + "s/%s\n"));
  Server.On("/full.zip", THttpsServer::Reply("200 OK", MakeZip({{"Formulas/Fresh.kxm", "Fresh {\r\n}\r\n"}})));
  const TFormulaUpdateSource Former = SetFormulaUpdateSource({Server.Url(), HttpsData + "ca.pem"});
  {
    std::unique_ptr<TUpdateFormulasForm> Form(CreateForm<TUpdateFormulasForm>(nullptr));
    EXPECT_TRUE(Form->FullRadio->GetChecked());
    EXPECT_FALSE(Form->SingleRadio->GetVisible());
    EXPECT_FALSE(Form->ProgressBar->GetVisible());
    EXPECT_FALSE(Form->DownloadTimer->GetEnabled());
    EXPECT_EQ(Form->GetTempFile(), Home.Folder + "/System/Kxdb.tmp");
    bool OpenAfterOk = false;
    std::string Status;
    TDialogUser User(Form.get(), [&] {
      EXPECT_TRUE(Form->OkButton->Focused());
      Form->OkButton->Click();
      OpenAfterOk = Form->GetModalResult() == mrNone && !Form->OkButton->GetVisible() &&
                    Form->ProgressBar->GetVisible();
      return true;
    });
    EXPECT_EQ(User.Run(), mrCancel);
    EXPECT_TRUE(OpenAfterOk);
    EXPECT_EQ(Form->StatusLabel->GetCaption(), "Installing formulas...");
  }
  SetFormulaUpdateSource(Former);
  EXPECT_TRUE(fs::exists(Home.Folder + "/Formulas/Public/Fresh.kxm"));
  EXPECT_FALSE(fs::exists(Home.Folder + "/System/Kxdb.tmp"));
  EXPECT_GT(GetUIConfigManager()->GetGeneralConfig()->LastFormulaUpdate, 1);
  // The released thread frees itself on its own.
  EXPECT_TRUE(PollUntil([] { return TDownloadFormulasThread::GetLiveCount() == 0; }, std::chrono::seconds(30)));

  // --- The missing formula dialog over a search path holding the entry
  // twice.
  WriteFile(Home.Folder + "/Search/Top.kxm", "Spiral {\r\n}\r\n");
  WriteFile(Home.Folder + "/Search/Sub/Deep.kxm", "spiral {\r\n}\r\n");
  const auto Run = [](const std::function<bool(TMissingFormulaForm&)>& Step) {
    std::unique_ptr<TMissingFormulaForm> Form(CreateForm<TMissingFormulaForm>(nullptr, "Gone/Lost.kxm", "Spiral"));
    TDialogUser User(Form.get(), [&] { return Step(*Form); });
    EXPECT_NE(User.Run(), mrAbort);
    return std::make_pair(Form->GetAction(), Form->GetFileName());
  };
  const auto Searched = [](TMissingFormulaForm& Form) {
    return Form.StatusLabel->GetCaption() == "The following possible matches were found:";
  };
  // Browse is chosen and remembered.
  auto Answer = Run([&](TMissingFormulaForm& Form) {
    if (!Searched(Form)) return false;
    EXPECT_EQ(Form.List->GetItems().GetCount(), 2);
    EXPECT_EQ(Form.List->GetSelected(), Form.List->GetItems()[0]);
    EXPECT_TRUE(Form.UseSelectedRadio->GetChecked());
    Form.BrowseRadio->SetChecked(true);
    Form.OkButton->Click();
    return true;
  });
  EXPECT_EQ(Answer.first, mfBrowse);
  // Cancel, at once: the remembered choice stays.
  Answer = Run([&](TMissingFormulaForm& Form) {
    EXPECT_TRUE(Form.BrowseRadio->GetChecked());
    Form.CancelButton->Click();
    return true;
  });
  EXPECT_EQ(Answer.first, mfCancel);
  // Browse preselected again; the first match is used.
  std::string Key;
  Answer = Run([&](TMissingFormulaForm& Form) {
    if (!Searched(Form)) return false;
    Key = TUIConfigManager::GetFormKey(&Form);
    EXPECT_TRUE(Form.BrowseRadio->GetChecked());
    Form.UseSelectedRadio->SetChecked(true);
    Form.OkButton->Click();
    return true;
  });
  EXPECT_EQ(Answer.first, mfUseSelected);
  EXPECT_EQ(Answer.second, Home.Folder + "/Search/Sub/Deep.kxm");
  // A stored Cancel (4) checks no choice; OK then tries again.
  GetUIConfigManager()->CreateWriter(Key)->GetSerializer()->SerializeInteger("Action", mfCancel, 0);
  Answer = Run([&](TMissingFormulaForm& Form) {
    for (TAdvRadioButton* Radio : {Form.UseSelectedRadio, Form.BrowseRadio, Form.DownloadRadio, Form.TryAgainRadio})
      EXPECT_FALSE(Radio->GetChecked());
    Form.OkButton->Click();
    return true;
  });
  EXPECT_EQ(Answer.first, mfTryAgain);
}

}  // namespace
