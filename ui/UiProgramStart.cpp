#include "ui/UiProgramStart.h"

#include <cstdlib>
#include <ctime>

#include "general/GenInit.h"
#include "general/OrvaneSystem.h"
#include "ui/FormServer.h"
#include "ui/UiAutoSetup.h"
#include "ui/UiProgram.h"

namespace {

TRunServerStep ProgramStartRunServer = &RunServerWindow;

}  // namespace

TRunServerStep SetRunServer(TRunServerStep Step) {
  const TRunServerStep Previous = ProgramStartRunServer;
  ProgramStartRunServer = Step != nullptr ? Step : &RunServerWindow;
  return Previous;
}

void RunServer() { ProgramStartRunServer(); }

void StartupChecks() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (GetProgramInformation()->GetIsServer()) {
    GetInitializationManager()->Execute();
    RunServer();
    // The program end before exit(), as after the interactive run loop: the
    // at-exit functions of libraries loaded during the run come first there.
    FinalizeModules();
    std::exit(0);
  }
  RunAutoSetup();
}
