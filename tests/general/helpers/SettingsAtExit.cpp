// Installs the configuration, sets the General section's owner and the
// formula preview entry to argv[1], then ends: "return" returns from main,
// "exit" calls exit() from a nested call. The settings must be in the store
// afterwards, and nothing may be printed on the error output.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "general/GenFileTypes.h"
#include "general/GenSetup.h"

namespace {

[[noreturn]] void EndFromInside() { std::exit(0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.atexit.2/"));
  TConfigManager* Manager = GetConfigManager();
  Manager->GetGeneral()->Owner = argv[1];
  Manager->GetBrowser()->SetPreviewEntry(GetFileTypes().GetFileType(fiFormula), argv[1]);
  if (std::strcmp(argv[2], "exit") == 0) EndFromInside();
  return 0;
}
