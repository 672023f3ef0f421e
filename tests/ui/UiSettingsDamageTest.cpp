#include "ui/UiSettingsDamage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SettingsTestSupport.h"
#include "ui/UiUtils.h"

namespace {

// The notice installed and the shell's alerts recorded; both put back.
class UiSettingsDamage : public ::testing::Test {
protected:
  UiSettingsDamage() {
    FFormerAlert = SetShellAlert([this](const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                        const std::vector<std::string>&) {
      Alerts.push_back(Msg);
      EXPECT_EQ(DlgType, mtWarning);
      EXPECT_EQ(Buttons, TMsgDlgButtons{mbOK});
      return int32_t(mrOk);
    });
    // Damage that other tests of the process met before is no concern here.
    FFormerHook = InstallSettingsDamageNotice();
    ShowSettingsDamage();
    Alerts.clear();
  }
  ~UiSettingsDamage() override {
    // Nothing of this test waits for a later one.
    ShowSettingsDamage();
    SetShellAlert(FFormerAlert);
    CFPreferencesSetDamageHook(FFormerHook);
  }

  // Reads a value of the domain, which finds its file.
  static void ReadDomain(const char* Id) {
    const CFStringHolder Domain(CFStringCreateWithText(Id));
    const CFStringHolder Key(CFStringCreateWithText("General"));
    CFHolder<__CFType> Value(CFPreferencesCopyAppValue(Key.get(), Domain.get()));
  }

  TTempConfigHome Home;
  std::vector<std::string> Alerts;

private:
  TCFPreferencesDamageHook FFormerHook = nullptr;
  TShellAlert FFormerAlert;
};

TEST(UiSettingsDamageMessage, NamesTheFileTheReasonTheDefaultsAndWhereTheFileWasKept) {
  struct TCase {
    TCFPreferencesDamage Damage;
    const char* Message;
  };
  const TCase Cases[] = {
      {{"/home/u/.config/a.json", "it is empty", "/home/u/.config/a.json.damaged"},
       "The settings file \"/home/u/.config/a.json\" could not be used: it is empty.\r\rThe program starts with the "
       "default settings. The damaged file was kept as \"/home/u/.config/a.json.damaged\"."},
      {{"/home/u/.config/a.json", "it is not a file", ""},
       "The settings file \"/home/u/.config/a.json\" could not be used: it is not a file.\r\rThe program starts with "
       "the default settings. The damaged file could not be kept under another name, so the settings of this "
       "session will not be saved over it. Move it away or mend it to save settings again."},
  };
  for (const TCase& C : Cases) EXPECT_EQ(SettingsDamageMessage(C.Damage), C.Message);
}

// The store's report waits until the start can show it, then is told once.
TEST_F(UiSettingsDamage, ADamagedFileIsToldOnceWhenTheStartShowsIt) {
  const char* const Id = "com.korvexalinth.damage.1";
  Home.WriteText(Id, "{\"General\":");
  ReadDomain(Id);
  EXPECT_TRUE(Alerts.empty());
  ShowSettingsDamage();
  ASSERT_EQ(Alerts.size(), 1u);
  EXPECT_NE(Alerts[0].find("\"" + Home.FileName(Id) + "\""), std::string::npos) << Alerts[0];
  EXPECT_NE(Alerts[0].find("\"" + Home.FileName(Id) + ".damaged\""), std::string::npos) << Alerts[0];
  ReadDomain(Id);
  ShowSettingsDamage();
  EXPECT_EQ(Alerts.size(), 1u);
}

}  // namespace
