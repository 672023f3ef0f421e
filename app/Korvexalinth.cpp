// The program's executable. Started as "Korvexalinth Server" (a link the
// bundle holds; any letter case) it runs as render server, under any other
// name as the interactive program. Files named on the command line, as the
// desktop passes them, arrive as the application's open-file events.

#include <cstdio>
#include <exception>

#include "app/ProgramStart.h"

int main() {
  // An error of the start (the program's exceptions derive from
  // std::exception) ends it with its message: the program is not usable
  // without every module.
  try {
    return RunProgram();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "Korvexalinth: %s\n", E.what());
  }
  return 1;
}
