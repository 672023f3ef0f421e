#include "Cocoa/OVSystem.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVKeys.h"
#include "Cocoa/OVServices.h"

extern char** environ;

namespace {

bool SystemStartsWith(const std::string& Text, const char* Prefix) {
  const size_t N = std::strlen(Prefix);
  return Text.size() >= N && strncasecmp(Text.c_str(), Prefix, N) == 0;
}

// A path that begins with "-" would be read as an option.
std::string SystemNoOption(const std::string& Path) { return !Path.empty() && Path[0] == '-' ? "./" + Path : Path; }

std::atomic<OVShellOpenFailureHandler> SystemOpenFailure{nullptr};

struct TSystemOpenFailure {
  std::string Text;
  int Status;
};

gboolean SystemReportOpenFailure(gpointer Data) {
  const auto* Failure = static_cast<const TSystemOpenFailure*>(Data);
  if (const OVShellOpenFailureHandler Handler = SystemOpenFailure.load()) Handler(Failure->Text.c_str(), Failure->Status);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool OVSpawnDetached(const std::vector<std::string>& Argv) { return OVSpawnDetached(Argv, {}); }

bool OVSpawnDetached(const std::vector<std::string>& Argv, std::function<void(int WaitStatus)> Ended) {
  if (Argv.empty()) return false;
  std::vector<std::vector<char>> Storage;
  std::vector<char*> Pointers;
  Storage.reserve(Argv.size());
  for (const std::string& A : Argv) {
    Storage.emplace_back(A.begin(), A.end());
    Storage.back().push_back('\0');
    Pointers.push_back(Storage.back().data());
  }
  Pointers.push_back(nullptr);
  pid_t Pid;
  if (::posix_spawnp(&Pid, Pointers[0], nullptr, nullptr, Pointers.data(), environ) != 0) return false;
  // Reaped in the background so that no zombie stays behind.
  std::thread([Pid, Ended = std::move(Ended)] {
    int Status = 0;
    pid_t Reaped;
    while ((Reaped = ::waitpid(Pid, &Status, 0)) < 0 && errno == EINTR) {
    }
    if (Reaped == Pid && Ended) Ended(Status);
  }).detach();
  return true;
}

bool OVShellOpenArgument(const std::string& Text, std::string& Argument) {
  if (SystemStartsWith(Text, "http://") || SystemStartsWith(Text, "https://")) {
    Argument = Text;
    return true;
  }
  // xdg-open is not waited for, so a file it cannot open would go unnoticed:
  // the file must exist before it is handed over.
  struct stat St;
  if (Text.empty() || ::stat(Text.c_str(), &St) != 0) return false;
  Argument = SystemNoOption(Text);
  return true;
}

OVShellOpenFailureHandler OVSetShellOpenFailureHandler(OVShellOpenFailureHandler Handler) {
  return SystemOpenFailure.exchange(Handler);
}

bool OVShellExecute(CFStringRef Text) {
  std::string Argument;
  if (Text == nullptr || !OVShellOpenArgument(CFStringGetUTF8Text(Text), Argument)) return false;
  // xdg-open is not waited for (it may wait for the program it starts), so
  // its failure is told when it ends.
  return OVSpawnDetached({"xdg-open", Argument}, [Given = CFStringGetUTF8Text(Text)](int Status) {
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0) return;
    auto* Failure = new TSystemOpenFailure{Given, Status};
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &SystemReportOpenFailure, Failure,
                               [](gpointer Data) { delete static_cast<TSystemOpenFailure*>(Data); });
  });
}

bool OVPlaySound(CFStringRef Path) {
  if (Path == nullptr) return false;
  const std::string File = CFStringGetUTF8Text(Path);
  // The player's own failure comes too late: the file must be there and readable.
  const int Fd = File.empty() ? -1 : ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  struct stat St;
  const bool Regular = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
  ::close(Fd);
  return Regular && OVSpawnDetached({"paplay", SystemNoOption(File)});
}

double OVGetAppKitVersion() { return 2299; }

uint32_t OVGetKeyboardModifierFlags() {
  if (!OVHasDisplay()) return 0;
  GdkKeymap* Keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  if (Keymap == nullptr) return 0;
  GdkModifierType State = static_cast<GdkModifierType>(gdk_keymap_get_modifier_state(Keymap));
  // X reports Super as one of the Mod bits; the virtual bit names it.
  gdk_keymap_add_virtual_modifiers(Keymap, &State);
  return static_cast<uint32_t>(OVShiftStateFromModifiers(State) & 0xF);
}
