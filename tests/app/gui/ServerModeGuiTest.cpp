// The program started as render server through a link of that name (made
// by the test in a folder of its own, pointing at the built executable) on
// the test's display, with settings of its own: it listens on the port the
// settings give (0: an ephemeral one), logs that and serves a client on the
// loopback address.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/tcp/IdTCPClient.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/WaitTestSupport.h"
#include "ui/UiProgram.h"

namespace fs = std::filesystem;
using namespace app_test;

TEST(ServerModeGuiTest, StartedThroughTheServerLinkItListensAndLogsAClient) {
  const TTempFolder Folder;
  const TTempConfigHome Home;
  const fs::path Link = Folder.Path() / "Korvexalinth Server";
  fs::create_symlink(KX_PROGRAM, Link);
  const fs::path LogFile = Folder.Path() / "Server.log";
  const std::string Domain = std::string(ProgramApplicationId) + "." + std::to_string(KX_VERSION_MAJOR);
  Home.WriteText(Domain, nlohmann::json{{"Server", {{"Port", 0}, {"LogFileName", LogFile.string()}}}}.dump());

  const pid_t Child = StartProgram(Link.string(), {}, {{"XDG_DATA_HOME", std::nullopt}, ProgramLeakSuppressions()},
                                   Folder.Path());
  ASSERT_GT(Child, 0);
  std::smatch Match;
  std::string Log;
  const std::regex Listening(": Listening on port ([0-9]+)\\.");
  const bool Listens = PollUntil(
      [&] {
        Log = ReadTextFile(LogFile);
        return std::regex_search(Log, Match, Listening);
      },
      std::chrono::seconds(60));
  if (Listens) {
    EXPECT_NE(Log.find(": Server started.\r\n"), std::string::npos) << Log;
    const int Port = std::stoi(Match[1].str());
    EXPECT_GT(Port, 0);
    TIdTCPClient Client;
    Client.SetHost("127.0.0.1");
    Client.SetPort(static_cast<uint16_t>(Port));
    Client.Connect();
    EXPECT_TRUE(PollUntil([&] { return ReadTextFile(LogFile).find("Incoming connection") != std::string::npos; },
                          std::chrono::seconds(30)))
        << ReadTextFile(LogFile);
    Client.Disconnect();
  }
  kill(Child, SIGTERM);
  const TChildRun Run = WaitForProgram(Child, Folder.Path());
  ASSERT_TRUE(Listens) << Log << Run.Errors;
}
