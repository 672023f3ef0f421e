#include "ui/UiProgramStart.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "general/GenInit.h"
#include "ui/UiAutoSetup.h"
#include "ui/UiProgram.h"

namespace {

void ProgramStartMissingServer() {
  std::fprintf(stderr, "Korvexalinth Server: the render server window is not built yet\n");
  std::exit(1);
}

TRunServerStep ProgramStartRunServer = &ProgramStartMissingServer;

}  // namespace

TRunServerStep SetRunServer(TRunServerStep Step) {
  const TRunServerStep Previous = ProgramStartRunServer;
  ProgramStartRunServer = Step != nullptr ? Step : &ProgramStartMissingServer;
  return Previous;
}

void RunServer() { ProgramStartRunServer(); }

void StartupChecks() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (GetProgramInformation()->GetIsServer()) {
    GetInitializationManager()->Execute();
    RunServer();
    std::exit(0);
  }
  RunAutoSetup();
}
