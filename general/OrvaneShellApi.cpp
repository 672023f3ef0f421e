#include "general/OrvaneShellApi.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/rtl/SysUtils.h"

extern char** environ;

DWORD timeGetTime() { return GetTickCount(); }

bool PlaySound(const std::string&, HMODULE, DWORD) { return false; }

bool sndPlaySound(const std::string& Sound, DWORD Flags) { return PlaySound(Sound, nullptr, Flags); }

namespace {

constexpr int32_t ShellExecuteSuccess = 33;
constexpr int32_t ShellExecuteFileNotFound = 2;

// "scheme://..." or "mailto:...", the scheme being a letter followed by
// letters, digits, "+", "-" or ".".
bool IsWebAddress(const std::string& Text) {
  size_t I = 0;
  if (Text.empty() || !std::isalpha(static_cast<unsigned char>(Text[0]))) return false;
  while (I < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[I])) || Text[I] == '+' ||
                             Text[I] == '-' || Text[I] == '.'))
    ++I;
  if (I >= Text.size() || Text[I] != ':') return false;
  const std::string Scheme = Text.substr(0, I);
  return Text.compare(I, 3, "://") == 0 || SameText(Scheme, "mailto");
}

}  // namespace

int32_t ShellExecute(HWND, const std::string&, const std::string& File, const std::string&, const std::string&,
                     int32_t) {
  std::string Argument = File;
  if (!IsWebAddress(File)) {
    // xdg-open is not waited for, so a file it cannot open would go unnoticed:
    // the file must exist before it is handed over.
    struct stat St;
    if (File.empty() || ::stat(File.c_str(), &St) != 0) return ShellExecuteFileNotFound;
    // A name starting with "-" would be read as an option.
    if (File[0] == '-') Argument = "./" + File;
  }
  std::vector<char> Program{'x', 'd', 'g', '-', 'o', 'p', 'e', 'n', '\0'};
  std::vector<char> Arg(Argument.begin(), Argument.end());
  Arg.push_back('\0');
  char* Argv[] = {Program.data(), Arg.data(), nullptr};
  pid_t Pid;
  if (::posix_spawnp(&Pid, Program.data(), nullptr, nullptr, Argv, environ) != 0) return ShellExecuteFileNotFound;
  // Reaped in the background so that no zombie stays behind.
  std::thread([Pid] {
    int Status;
    while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ShellExecuteSuccess;
}
