/*
 * Checks how a server's settings section survives a trip through the JSON settings file: address
 * filters, the password key and the limits on clients. Each test writes or saves a file in a
 * temporary home, loads it through a config manager that serializes just the server section, and
 * compares the section with the file. The filter list has to be registered before a manager is
 * used.
 */
#include "network/NetServerFilters.h"

#include <gtest/gtest.h>

#include "network/NetDigest.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

constexpr const char* ServerFiltersAppId = "com.korvexalinth.server.2";
// The application id plus a slash. Both must name the same application, or Home would read and
// write another file than the manager does.
constexpr const char* KeyPath = "com.korvexalinth.server.2/";

class TServerConfigManager : public TConfigManager {
public:
  explicit TServerConfigManager(const std::string& Key) : TConfigManager(Key) {}
  void SerializeSections(TStructuredSerializer* Serializer) override {
    SerializeSection(Serializer, "Server", GetServer());
  }
};

class NetServerFilters : public ::testing::Test {
protected:
  void SetUp() override { RegisterServerFilterList(); }
  TTempConfigHome Home;
};

TEST_F(NetServerFilters, FiltersTravelWithTheServerSection) {
  {
    // The block ends this manager before the file is read back, so the second one can get the
    // filters only from the file.
    auto M = MakeConfigManager<TServerConfigManager>(KeyPath);
    TNetworkAddressFilterList* Filters = GetServerFilters(*M->GetServer());
    ASSERT_NE(Filters, nullptr);
    Filters->Add()->GetTo().SetText("127.0.0.9");
    Filters->Add()->GetFrom().SetText("10.1.2.3");
    Filters->GetItem(1)->GetTo().SetText("10.1.2.3");
    M->Save();
  }
  const nlohmann::json J = Home.ReadJson(ServerFiltersAppId);
  EXPECT_EQ(J["Server"]["Filter_001"]["AddressFrom"], "10.1.2.3");
  auto M = MakeConfigManager<TServerConfigManager>(KeyPath);
  M->Load();
  TNetworkAddressFilterList* Filters = GetServerFilters(*M->GetServer());
  ASSERT_EQ(Filters->GetCount(), 2);
  EXPECT_EQ(Filters->GetItem(0)->GetText(), "127.0.0.1 - 127.0.0.9");
  EXPECT_EQ(Filters->GetItem(1)->GetText(), "10.1.2.3");
}

TEST_F(NetServerFilters, BadStoredAddressRaisesOnLoad) {
  // Port 7 stands beside the bad address to show that one bad filter discards the whole section:
  // the port ends up as 8691, not 7.
  Home.WriteText(ServerFiltersAppId, R"({"Server": {"Port": 7, "Filter": {"AddressFrom": "10.0.0.300", "AddressTo": "10.0.0.1"}}})");
  auto M = MakeConfigManager<TServerConfigManager>(KeyPath);
  try {
    M->Load();
    FAIL() << "bad address accepted";
  } catch (const ENetworkError& E) {
    EXPECT_STREQ(E.what(), "'10.0.0.300' is not a valid IP address.");
  }
  // A section whose reading failed is left with its defaults.
  EXPECT_EQ(M->GetServer()->Port, 8691);
}

// The server keeps the key state of its password, never the typed text.
TEST_F(NetServerFilters, PasswordBecomesTheKeyState) {
  Home.WriteText(ServerFiltersAppId, R"({"Server": {"Password": "secret"}})");
  auto M = MakeConfigManager<TServerConfigManager>(KeyPath);
  M->Load();
  TNetworkKeyState Key;
  ASSERT_TRUE(TNetworkKeyState::FromHex(M->GetServer()->PasswordKey, Key));
  EXPECT_EQ(Key, TNetworkKeyState::FromPassword("secret"));
  M->GetServer()->SetPassword("other");
  EXPECT_EQ(M->GetServer()->PasswordKey, TNetworkKeyState::FromPassword("other").ToHex());
}

// The section's limits of what clients may hold: defaults, values read
// back, and values out of range held to it.
TEST_F(NetServerFilters, LimitsTravelWithTheServerSection) {
  struct TCase {
    const char* Json;
    int32_t Budget, Deadline, Rate, Logins;
  } Cases[] = {
      {R"({"Server": {}})", 512, 60, 64, 8},
      {R"({"Server": {"ReceiveBudget": 64, "MessageDeadline": 30, "MinTransferRate": 0, "MaxLoginsPerAddress": 2}})",
       64, 30, 0, 2},
      {R"({"Server": {"ReceiveBudget": 0, "MessageDeadline": -5, "MinTransferRate": -1, "MaxLoginsPerAddress": 0}})",
       1, 1, 0, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Json);
    Home.WriteText(ServerFiltersAppId, Case.Json);
    auto M = MakeConfigManager<TServerConfigManager>(KeyPath);
    // Stays bound across Load, which fills the same section object in place.
    const TServerConfiguration& S = *M->GetServer();
    EXPECT_EQ(S.ReceiveBudget, 512);
    EXPECT_EQ(S.MaxLoginsPerAddress, 8);
    M->Load();
    EXPECT_EQ(S.ReceiveBudget, Case.Budget);
    EXPECT_EQ(S.MessageDeadline, Case.Deadline);
    EXPECT_EQ(S.MinTransferRate, Case.Rate);
    EXPECT_EQ(S.MaxLoginsPerAddress, Case.Logins);
    // Saving writes the limited values, not those read: a deadline of -5 is loaded as 1 and stored
    // as 1. Only the transfer rate may be 0.
    M->Save();
    const nlohmann::json J = Home.ReadJson(ServerFiltersAppId)["Server"];
    EXPECT_EQ(J["ReceiveBudget"], Case.Budget);
    EXPECT_EQ(J["MessageDeadline"], Case.Deadline);
    EXPECT_EQ(J["MinTransferRate"], Case.Rate);
    EXPECT_EQ(J["MaxLoginsPerAddress"], Case.Logins);
  }
}

}  // namespace
