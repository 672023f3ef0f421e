#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "general/GenSetup.h"
#include "network/NetDigest.h"
#include "network/NetServer.h"
#include "network/NetServerFilters.h"
#include "platform/tcp/IdTCPServer.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/network/ServerLoginTestSupport.h"
#include "ui/FormServerOptions.h"
#include "ui/UiSetup.h"

// The server options dialog's rules without a window, over a "Server"
// section of the test's own: the password entries, the values written, the
// port input, the filter page; and the section, once applied, ruling a
// running server.

namespace {

TNetworkAddressFilter ServerOptionsFilter(const char* From, const char* To) {
  TNetworkAddressFilter Filter;
  Filter.GetFrom().SetText(From);
  Filter.GetTo().SetText(To);
  return Filter;
}

class FormServerOptionsTest : public testing::Test {
protected:
  FormServerOptionsTest() {
    // The section owns a filter list and makes key states only once the
    // network library has registered them, as the program's start does.
    RegisterServerFilterList();
    Settings = std::make_unique<TServerConfiguration>();
  }
  TNetworkAddressFilterList& StoredFilters() { return *GetServerFilters(*Settings); }

  std::unique_ptr<TServerConfiguration> Settings;
};

// The response to one challenge under the section's key state equals the
// one a client that knows Password computes.
bool AnswersChallengeFor(const TServerConfiguration& Settings, const std::string& Password) {
  TNetworkKeyState Key;
  if (!TNetworkKeyState::FromHex(Settings.PasswordKey, Key)) return false;
  TNetworkDigest Server, Client;
  Server.FillRandom();
  Client.GetBytes() = Server.GetBytes();
  Server.ComputeResponse(Key);
  Client.ComputeResponse(TNetworkKeyState::FromPassword(Password));
  return Server.GetBytes() == Client.GetBytes();
}

TEST_F(FormServerOptionsTest, PasswordEntriesReplaceKeepOrRefuseTheKeyState) {
  enum TKey { kNone, kOld, kNew };
  struct TCase {
    const char* Name;
    TKey Before;
    bool Required;
    const char* Password;
    const char* Confirm;
    bool Applied;
    TKey After;
  };
  const TCase Cases[] = {
      {"different texts", kOld, true, "s3cret", "s3creT", false, kOld},
      {"one text only", kNone, true, "s3cret", "", false, kNone},
      {"both empty, no key yet", kNone, true, "", "", true, kNone},
      {"both empty keep the key", kOld, true, "", "", true, kOld},
      {"equal texts", kOld, true, "s3cret", "s3cret", true, kNew},
      {"equal texts, no key yet", kNone, true, "s3cret", "s3cret", true, kNew},
      {"requirement cleared", kOld, false, "s3cret", "other", true, kOld},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Settings->PasswordRequired = !Case.Required;
    Settings->Priority = 0;
    Settings->SetPassword(Case.Before == kOld ? "old" : "");
    const std::string Before = Settings->PasswordKey;
    TServerOptionsValues Values;
    Values.Priority = 3;
    Values.PasswordRequired = Case.Required;
    TNetworkAddressFilterList Filters;
    EXPECT_EQ(ApplyServerOptions(*Settings, Values, Filters, Case.Password, Case.Confirm), Case.Applied);
    EXPECT_EQ(ServerPasswordEntry(Case.Required, Case.Password, Case.Confirm) == peMismatch, !Case.Applied);
    // A refused OK writes nothing at all.
    EXPECT_EQ(Settings->Priority, Case.Applied ? 3 : 0);
    EXPECT_EQ(Settings->PasswordRequired, Case.Applied ? Case.Required : !Case.Required);
    switch (Case.After) {
      case kNone:
        EXPECT_EQ(Settings->PasswordKey, "") << "no key state stands for an empty password";
        break;
      case kOld:
        EXPECT_EQ(Settings->PasswordKey, Before);
        EXPECT_TRUE(AnswersChallengeFor(*Settings, "old"));
        break;
      case kNew:
        EXPECT_TRUE(AnswersChallengeFor(*Settings, "s3cret"));
        EXPECT_FALSE(AnswersChallengeFor(*Settings, "old"));
        break;
    }
  }
  EXPECT_STREQ(ServerPasswordMismatchText, "The passwords do not match. Please enter them again.");
}

TEST_F(FormServerOptionsTest, TheDialogWorksOnACopyThatOkWritesBack) {
  Settings->Priority = 2;
  Settings->LogEnabled = true;
  Settings->LogFileName = "/var/log/kx/Server.log";
  Settings->Port = 8691;
  Settings->FilterEnabled = false;
  Settings->PasswordRequired = false;
  StoredFilters().Add()->Assign(ServerOptionsFilter("10.0.0.1", "10.0.0.9"));

  TServerOptionsValues Values;
  TNetworkAddressFilterList Filters;
  ReadServerOptions(*Settings, Values, Filters);
  EXPECT_EQ(Values.Priority, 2);
  EXPECT_TRUE(Values.LogEnabled);
  EXPECT_EQ(Values.LogFileName, "/var/log/kx/Server.log");
  EXPECT_EQ(Values.Port, 8691);
  EXPECT_FALSE(Values.FilterEnabled);
  EXPECT_FALSE(Values.PasswordRequired);
  ASSERT_EQ(Filters.GetCount(), 1);
  EXPECT_EQ(Filters.GetItem(0)->GetText(), "10.0.0.1 - 10.0.0.9");

  // Edits of the copy reach nothing until OK (Cancel is simply no OK).
  Values = {0, false, "/tmp/other.log", 9000, true, false};
  Filters.Add()->Assign(ServerOptionsFilter("10.0.0.5", "10.0.0.5"));
  EXPECT_EQ(StoredFilters().GetCount(), 1);
  EXPECT_EQ(Settings->Port, 8691);

  ASSERT_TRUE(ApplyServerOptions(*Settings, Values, Filters, "", ""));
  EXPECT_EQ(Settings->Priority, 0);
  EXPECT_FALSE(Settings->LogEnabled);
  EXPECT_EQ(Settings->LogFileName, "/tmp/other.log");
  EXPECT_EQ(Settings->Port, 9000);
  EXPECT_TRUE(Settings->FilterEnabled);
  ASSERT_EQ(StoredFilters().GetCount(), 2);
  EXPECT_EQ(StoredFilters().GetItem(1)->GetText(), "10.0.0.5");
  // The section keeps copies: the dialog's list goes with the dialog.
  Filters.Clear();
  EXPECT_EQ(StoredFilters().GetCount(), 2);
}

// Client threads read the section at any time: the dialog waits for the
// lock and neither reads nor writes around it.
TEST_F(FormServerOptionsTest, TheSectionIsReadAndWrittenUnderItsLock) {
  Settings->Port = 1000;
  std::atomic<int> Done{0};
  TServerOptionsValues Values;
  Values.Port = 2000;
  TNetworkAddressFilterList Filters;
  TServerOptionsValues Read;
  TNetworkAddressFilterList ReadFilters;
  std::thread Dialog;
  {
    std::lock_guard Guard(*Settings);
    Dialog = std::thread([&] {
      ApplyServerOptions(*Settings, Values, Filters, "", "");
      Done = 1;
      ReadServerOptions(*Settings, Read, ReadFilters);
      Done = 2;
    });
    // A writer that ignored the lock would have written by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Done.load(), 0);
    EXPECT_EQ(Settings->Port, 1000);
    // A client thread's change while the dialog waits.
    Settings->Port = 1500;
  }
  Dialog.join();
  EXPECT_EQ(Settings->Port, 2000);
  EXPECT_EQ(Read.Port, 2000);
}

TEST(FormServerOptionsPort, TheDefaultBoxShows8691InADisabledInput) {
  struct TCase {
    bool Default;
    int32_t Port;
    int32_t Shown;
    const char* Text;
    bool Enabled;
  };
  const TCase Cases[] = {
      {true, 1234, 8691, "8691", false},
      {true, 8691, 8691, "8691", false},
      // Unticked, the port stays as it was, and editable.
      {false, 8691, 8691, "8691", true},
      {false, 1234, 1234, "1234", true},
      // A stored port no socket takes is shown as it is; OK keeps it.
      {false, 70000, 70000, "70000", true},
  };
  for (const TCase& Case : Cases) {
    const TServerPortView View = ServerPortView(Case.Default, Case.Port);
    EXPECT_EQ(View.Port, Case.Shown) << Case.Default << " " << Case.Port;
    EXPECT_EQ(View.Text, Case.Text) << Case.Default << " " << Case.Port;
    EXPECT_EQ(View.InputEnabled, Case.Enabled) << Case.Default << " " << Case.Port;
  }
}

TEST(FormServerOptionsPort, ThePortInputTakesIntegersFrom1To65535) {
  const std::pair<const char*, bool> Cases[] = {
      {"1", true},   {"8691", true}, {"65535", true}, {"0", false},   {"65536", false},
      {"-1", false}, {"x", false},   {"", false},     {"80x", false}, {"99999999999", false},
  };
  for (const auto& [Text, Valid] : Cases) EXPECT_EQ(IsValidServerPortInput(Text), Valid) << "'" << Text << "'";
}

TEST(FormServerOptionsFilters, LinesSelectionAndEnabling) {
  TNetworkAddressFilterList Filters;
  Filters.Add()->Assign(ServerOptionsFilter("10.0.0.5", "10.0.0.5"));
  Filters.Add()->Assign(ServerOptionsFilter("10.0.0.1", "10.0.0.9"));
  TNetworkAddressFilterList Empty;
  struct TCase {
    const TNetworkAddressFilterList* List;
    bool Enabled;
    int32_t Remembered;
    int32_t Selected;
    bool RemoveEnabled;
  };
  const TCase Cases[] = {
      {&Filters, true, 1, 1, true},   {&Filters, true, -1, 0, true}, {&Filters, true, 7, 1, true},
      {&Filters, false, 0, 0, false}, {&Empty, true, 0, -1, false},  {&Empty, false, 3, -1, false},
  };
  for (const TCase& Case : Cases) {
    const TServerFilterView View = ServerFilterView(*Case.List, Case.Enabled, Case.Remembered);
    SCOPED_TRACE(testing::Message() << Case.List->GetCount() << " filters, " << Case.Enabled << ", "
                                    << Case.Remembered);
    EXPECT_EQ(View.Selected, Case.Selected);
    EXPECT_EQ(View.ListEnabled, Case.Enabled);
    EXPECT_EQ(View.AddEnabled, Case.Enabled);
    EXPECT_EQ(View.RemoveEnabled, Case.RemoveEnabled);
  }
  EXPECT_EQ(ServerFilterView(Filters, true, 0).Lines, (std::vector<std::string>{"10.0.0.5", "10.0.0.1 - 10.0.0.9"}));
}

TEST(FormServerOptionsFilters, AddSelectsTheLastLineWhateverTheDialogSaid) {
  TNetworkAddressFilterList Filters;
  Filters.Add()->Assign(ServerOptionsFilter("10.0.0.1", "10.0.0.9"));
  Filters.Add()->Assign(ServerOptionsFilter("192.168.0.1", "192.168.0.1"));
  // Cancelled: nothing added, the last line selected all the same.
  TServerFilterView View = AddServerFilter(Filters, nullptr, true);
  EXPECT_EQ(Filters.GetCount(), 2);
  EXPECT_EQ(View.Selected, 1);
  // Confirmed: a copy of the dialog's filter appended and selected.
  TNetworkAddressFilter Accepted = ServerOptionsFilter("10.0.0.5", "10.0.0.5");
  View = AddServerFilter(Filters, &Accepted, true);
  Accepted.GetFrom().SetText("1.2.3.4");
  ASSERT_EQ(Filters.GetCount(), 3);
  EXPECT_EQ(View.Lines.back(), "10.0.0.5");
  EXPECT_EQ(Filters.GetItem(2)->GetText(), "10.0.0.5");
  EXPECT_EQ(View.Selected, 2);
}

TEST(FormServerOptionsFilters, RemoveDeletesTheSelectedLineAndTheLastOneDisablesRemove) {
  TNetworkAddressFilterList Filters;
  Filters.Add()->Assign(ServerOptionsFilter("10.0.0.1", "10.0.0.9"));
  Filters.Add()->Assign(ServerOptionsFilter("10.0.0.5", "10.0.0.5"));
  // Nothing selected removes nothing.
  TServerFilterView View = RemoveServerFilter(Filters, -1, true);
  EXPECT_EQ(Filters.GetCount(), 2);
  // The last line removed: the selection moves up to the new last one.
  View = RemoveServerFilter(Filters, 1, true);
  EXPECT_EQ(View.Lines, (std::vector<std::string>{"10.0.0.1 - 10.0.0.9"}));
  EXPECT_EQ(View.Selected, 0);
  EXPECT_TRUE(View.RemoveEnabled);
  View = RemoveServerFilter(Filters, 0, true);
  EXPECT_EQ(Filters.GetCount(), 0);
  EXPECT_TRUE(View.Lines.empty());
  EXPECT_EQ(View.Selected, -1);
  EXPECT_FALSE(View.RemoveEnabled);
  EXPECT_TRUE(View.AddEnabled);
}

// The options applied to the section a running server reads: its next
// client meets them at once.
TEST_F(FormServerOptionsTest, AppliedOptionsRuleTheRunningServersNextClient) {
  // The client's login names the program's version.
  struct TConfig {
    TConfig() {
      SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.serveroptions.test/", "Korvexalinth 2.0",
                                                           2, false));
    }
    ~TConfig() { SetConfigManager(nullptr); }
    TTempConfigHome Home;
  } Config;
  {
    TServerManager Manager(Settings.get());
    TIdTCPServer Listener;
    Manager.Attach(Listener);
    Listener.AddBinding("127.0.0.1", 0);
    Listener.SetActive(true);
    const uint16_t Port = Listener.GetBoundPort(0);
    ASSERT_EQ(ServerLoginReply(Port, ""), "GOOD") << "the loopback needs no password by default";

    // Only 10.0.0.5: the loopback client is refused.
    TServerOptionsValues Values;
    TNetworkAddressFilterList Filters;
    ReadServerOptions(*Settings, Values, Filters);
    Values.FilterEnabled = true;
    TNetworkAddressFilter Single = ServerOptionsFilter("10.0.0.5", "10.0.0.5");
    AddServerFilter(Filters, &Single, true);
    ASSERT_TRUE(ApplyServerOptions(*Settings, Values, Filters, "", ""));
    EXPECT_EQ(ServerLoginReply(Port, ""), "FAIL 3");

    // The loopback added and a password required: the challenge is
    // answered from "s3cret" and from nothing else.
    TNetworkAddressFilter Loopback = ServerOptionsFilter("127.0.0.1", "127.0.0.1");
    AddServerFilter(Filters, &Loopback, true);
    Values.PasswordRequired = true;
    ASSERT_FALSE(ApplyServerOptions(*Settings, Values, Filters, "s3cret", "s3cr3t"));
    EXPECT_EQ(ServerLoginReply(Port, ""), "FAIL 3") << "a refused OK changed the section";
    ASSERT_TRUE(ApplyServerOptions(*Settings, Values, Filters, "s3cret", "s3cret"));
    EXPECT_EQ(ServerLoginReply(Port, "s3cret"), "GOOD");
    EXPECT_EQ(ServerLoginReply(Port, "secret"), "FAIL 4");

    // The requirement cleared: the key stays for later, the client needs
    // none.
    Values.PasswordRequired = false;
    ASSERT_TRUE(ApplyServerOptions(*Settings, Values, Filters, "", ""));
    EXPECT_EQ(ServerLoginReply(Port, "anything"), "GOOD");
    EXPECT_TRUE(AnswersChallengeFor(*Settings, "s3cret"));
    Listener.SetActive(false);
  }
}

}  // namespace
