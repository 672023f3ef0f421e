#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "general/GenSetup.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/port/BrowseGuiTestSupport.h"
#include "ui/FormBrowse.h"
#include "ui/UiSetup.h"

// The modal open browser, loaded from its interface file and shown by its
// entry point over a parameter file, accepted with its OK button.

namespace {

class FormBrowseModalGuiTest : public BrowseWindowGuiTest {
protected:
  FormBrowseModalGuiTest() : BrowseWindowGuiTest("browsemodal") {}
};

// Watches the modal loop: once the open browser lists the file's entries
// with the wanted one selected, its OK button is clicked; a browser that
// never gets there is cancelled after a few seconds, so the test ends.
class TModalBrowserAnswer : public TObject {
public:
  explicit TModalBrowserAnswer(const std::string& Entry) : FEntry(Entry) {
    FTimer.SetInterval(50);
    FTimer.SetOnTimer(TNotifyEvent(this, &TModalBrowserAnswer::Tick));
    FTimer.SetEnabled(true);
  }
  void Tick(TObject*) {
    TBrowseForm* Browser = nullptr;
    for (int32_t I = 0; I < Application->GetComponentCount() && Browser == nullptr; ++I)
      Browser = dynamic_cast<TBrowseForm*>(Application->GetComponent(I));
    if (Browser == nullptr || !Browser->GetVisible()) return;
    Caption = Browser->GetCaption();
    if (Browser->GetListStyle() == lsParameters && Browser->GetSelectedEntryName() == FEntry) {
      FTimer.SetEnabled(false);
      Clicked = true;
      Browser->OpenOkButton->Click();
    } else if (++FTicks > 200) {
      FTimer.SetEnabled(false);
      Browser->SetModalResult(mrCancel);
    }
  }

  std::string Caption;
  bool Clicked = false;

private:
  std::string FEntry;
  int32_t FTicks = 0;
  TTimer FTimer{nullptr};
};

std::string ModalTitledEntry(const std::string& Name, const std::string& Title) {
  return Name + " {\r\nfractal:\r\n  title=\"" + Title + "\"\r\n}\r\n\r\n";
}

TEST_F(FormBrowseModalGuiTest, TheOpenBrowserReturnsTheSelectedEntryOfItsFile) {
  const std::string File = Library + "Spirals.kpr";
  std::ofstream(File, std::ios::binary) << ModalTitledEntry("Spiral", "Spiral") << ModalTitledEntry("Arm", "Long arm");
  std::string FileName = File;
  std::string Entry = "Arm";
  TModalBrowserAnswer Answer("Arm");

  const bool Accepted =
      BrowseForReplacement(GetFileTypes().GetFileType(fiParameters), FileName, Entry, "", true, nullptr);

  EXPECT_TRUE(Answer.Clicked);
  EXPECT_TRUE(Accepted);
  EXPECT_EQ(FileName, File);
  EXPECT_EQ(Entry, "Arm");
  EXPECT_EQ(Answer.Caption.rfind("Select replacement for ", 0), 0u) << Answer.Caption;
  // Started from a given file: the remembered one stays as it was.
  EXPECT_EQ(GetUIConfigManager()->GetBrowserConfig()->GetLastFileName(GetFileTypes().GetFileType(fiParameters)), "");
}

}  // namespace
