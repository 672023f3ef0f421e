// Scenarios of network rendering as a user meets it: a render server
// started by its installed name ("Korvexalinth Server", with a home of its
// own) beside the program, the server added in the Network tool window, and
// the pictures calculated with it, which must be the engine's own render of
// the document's parameters.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

// The processor time a process has used, in clock ticks (user and system).
long ServerProcessTicks(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
  std::string Stat((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold blanks: state is the
  // third field, utime and stime the 14th and 15th.
  const size_t End = Stat.rfind(')');
  if (End == std::string::npos) return -1;
  std::istringstream Fields(Stat.substr(End + 2));
  std::string Field;
  long Ticks = 0;
  for (int I = 3; I <= 15 && Fields >> Field; ++I)
    if (I >= 14) Ticks += std::stol(Field);
  return Ticks;
}

// A loopback port free now: the server listens there rather than on the
// default port, which another program of the machine may hold.
int FreeServerPort() {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  int Port = 0;
  if (Socket >= 0 && bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 &&
      getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
    Port = ntohs(Address.sin_port);
  if (Socket >= 0) close(Socket);
  return Port;
}

// Where in Picture (in its pixels) the detail is richest: the point, away
// from the picture's border, whose block around it holds the most colours.
// That is the set's edge, where a zoom keeps showing slowly escaping pixels
// beside inside ones, whatever the view.
std::pair<int, int> RichestPoint(const TScenarioImage& Picture) {
  const int Block = std::max(8, std::min(Picture.W, Picture.H) / 10);
  std::pair<int, int> Best{Picture.W / 2, Picture.H / 2};
  int BestCount = -1;
  for (int Y = Picture.H / 5; Y <= Picture.H * 4 / 5; Y += Block / 2)
    for (int X = Picture.W / 5; X <= Picture.W * 4 / 5; X += Block / 2) {
      const int Count = Picture.Crop(X - Block / 2, Y - Block / 2, Block, Block).ColorCount(Block * Block);
      if (Count > BestCount) {
        BestCount = Count;
        Best = {X, Y};
      }
    }
  return Best;
}

// The render server's home; the server is started in its parent folder.
fs::path ServerHome(TScenarioUser& U) { return U.Home().parent_path() / "server" / "home"; }

// The server with a home of its own whose settings name Port only (its log
// where the program puts it by default), and its window, shown once it
// listens.
void StartRenderServer(TScenarioUser& U, std::unique_ptr<TScenarioProgram>& Server, int Port) {
  const fs::path Home = ServerHome(U);
  fs::create_directories(Home / ".config");
  std::ofstream(Home / ".config" / ScenarioSettingsName) << "{\"Server\": {\"Port\": " << Port << "}}\n";
  Server = std::make_unique<TScenarioProgram>(Home, std::vector<std::string>{}, ScenarioServerPath());
  U.Require(Server->Pid() > 0, "the render server did not start");
  U.Require(U.Screen().WaitForWindow(Server->Pid(), std::regex("Korvexalinth Server")).has_value(),
            "the render server shows no window");
}

// Window > Tool Windows > Network (Shift+F8), its first tool button (Add
// Connection), the host and the port typed (Default port turned off) and OK.
void AddServerConnection(TScenarioUser& U, const TScenarioWindow& Document, const std::string& Host, int Port) {
  U.Screen().Activate(Document);
  U.Screen().Key("F8", {"shift"});
  const TScenarioWindow Network = U.Window("Network");
  // The tool bar lies below the tool window's caption, its first button at
  // its left end.
  U.Screen().Click(Network.Frame.X + 17, Network.Frame.Y + 62);
  const TScenarioWindow Dialog = U.Window("Add Connection");
  TScenarioScreen& S = U.Screen();
  S.Type(Host);
  // Past the password to the box (the port field is off while it is on).
  S.Key("Tab");
  S.Key("Tab");
  S.Key("space");
  S.Key("Tab", {"shift"});
  S.Key("End");
  S.Key("Home", {"shift"});
  S.Type(std::to_string(Port));
  S.Key("Return");
  U.Require(U.WaitWindowGone(Dialog.Id), "the Add Connection dialog stays after Return");
}

const TScenario NetworkScenarios[] = {
    {"RenderThroughAServerGivesTheLocalPicture",
     [](TScenarioUser& U) {
       const int Port = FreeServerPort();
       U.Require(Port > 0, "no free loopback port for the server");
       std::unique_ptr<TScenarioProgram> Server;
       StartRenderServer(U, Server, Port);
       const TScenarioWindow W = FirstStart(U);
       const TScenarioImage Start = U.ExpectPictureAsParameters(W, "the first picture");
       const TScenarioRect P = U.PictureRect(W, Start);
       AddServerConnection(U, W, "127.0.0.1", Port);
       // Zoomed in at the set's boundary (the richest point of the picture
       // shown), where slowly escaping pixels lie beside inside ones: each
       // new view is calculated with the server and shows the engine's
       // picture. How large the server's share of a view
       // is depends on the scheduler; the views go deeper (more iterations)
       // until the server has clearly calculated: its processor time grew by
       // far more than an idle window's (a tick or two; its share of two
       // views is about 40 on a quiet machine).
       TScenarioScreen& S = U.Screen();
       const long Before = ServerProcessTicks(Server->Pid());
       long After = Before;
       TScenarioImage Shown = Start;
       for (int View = 0; View < 8 && After - Before < 15; ++View) {
         const std::pair<int, int> At = RichestPoint(Shown);
         S.Activate(W);
         S.MoveTo(P.X + At.first, P.Y + At.second);
         S.Key("i");
         Shown = U.ExpectPictureAsParameters(W, "a view calculated with the server");
         After = ServerProcessTicks(Server->Pid());
       }
       U.Require(Before >= 0 && After - Before >= 15,
                 "the server took no part in the calculation (" + std::to_string(After - Before) + " ticks)");
       // Quit asks about the zoomed document; Don't Save (the rightmost
       // button) lets it go, the server's connection with it.
       QuitWithoutSaving(U);
       // The server's log went to the program's folder of its data home,
       // nothing into the folder it was started from.
       U.Require(fs::is_directory(ServerHome(U) / ".local/share/Korvexalinth 2"),
                 "the server made no folder for its log in its data home");
       U.Require(!fs::exists(ServerHome(U).parent_path() / "Korvexalinth 2"),
                 "the server wrote into the folder it was started from");
     }},
};

class NetworkScenario : public testing::TestWithParam<TScenario> {};

TEST_P(NetworkScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, NetworkScenario, testing::ValuesIn(NetworkScenarios),
                         ScenarioName);

}  // namespace
