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

// One text on its way to its program: asked on the main thread, looked up
// and started on a worker, its failure told back on the main thread.
struct TSystemOpen {
  std::string Given;     // the text as the caller gave it
  std::string Argument;  // the web address or the file's path
  bool Address = false;
  int32_t Failure = 0;
  std::string Detail;
};

// The program for Open and the URI handed to it; nullptr (and the failure
// noted) when none is set.
GAppInfo* SystemFindApplication(TSystemOpen& Open, std::string& Uri) {
  if (Open.Address) {
    Uri = Open.Argument;
    gchar* Scheme = g_uri_parse_scheme(Open.Argument.c_str());
    GAppInfo* App = Scheme != nullptr ? g_app_info_get_default_for_uri_scheme(Scheme) : nullptr;
    if (App == nullptr) Open.Detail = std::string(Scheme != nullptr ? Scheme : "") + " addresses";
    g_free(Scheme);
    if (App == nullptr) Open.Failure = OVShellOpenNoApplication;
    return App;
  }
  GFile* File = g_file_new_for_path(Open.Argument.c_str());
  gchar* FileUri = g_file_get_uri(File);
  Uri = FileUri;
  g_free(FileUri);
  GFileInfo* Info = g_file_query_info(File, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                      nullptr);
  g_object_unref(File);
  const char* Type = Info != nullptr ? g_file_info_get_content_type(Info) : nullptr;
  gchar* Guessed = Type == nullptr ? g_content_type_guess(Open.Argument.c_str(), nullptr, 0, nullptr) : nullptr;
  if (Type == nullptr) Type = Guessed;
  GAppInfo* App = Type != nullptr ? g_app_info_get_default_for_type(Type, FALSE) : nullptr;
  if (App == nullptr) {
    Open.Failure = OVShellOpenNoApplication;
    gchar* Description = Type != nullptr ? g_content_type_get_description(Type) : nullptr;
    Open.Detail = Description != nullptr ? Description : "";
    if (Type != nullptr && Open.Detail != Type) Open.Detail += std::string(", ") + Type;
    g_free(Description);
  }
  g_free(Guessed);
  if (Info != nullptr) g_object_unref(Info);
  return App;
}

// The worker's part: finds the program and starts it (GLib reaps it).
void SystemOpenOnWorker(GTask* Task, gpointer, gpointer Data, GCancellable*) {
  auto& Open = *static_cast<TSystemOpen*>(Data);
  std::string Uri;
  if (GAppInfo* App = SystemFindApplication(Open, Uri)) {
    GList Uris{const_cast<char*>(Uri.c_str()), nullptr, nullptr};
    GError* Error = nullptr;
    if (!g_app_info_launch_uris(App, &Uris, nullptr, &Error)) {
      Open.Failure = OVShellOpenLaunchFailed;
      Open.Detail = std::string(g_app_info_get_name(App)) + ": " + (Error != nullptr ? Error->message : "");
    }
    if (Error != nullptr) g_error_free(Error);
    g_object_unref(App);
  }
  g_task_return_boolean(Task, TRUE);
}

// Back on the main thread: a failure goes to the handler.
void SystemOpenDone(GObject*, GAsyncResult* Result, gpointer) {
  const auto& Open = *static_cast<const TSystemOpen*>(g_task_get_task_data(G_TASK(Result)));
  if (Open.Failure == 0) return;
  if (const OVShellOpenFailureHandler Handler = SystemOpenFailure.load())
    Handler(Open.Given.c_str(), Open.Failure, Open.Detail.c_str());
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
  // A file that is not there is refused at once, before any program is
  // looked for.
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
  auto* Open = new TSystemOpen;
  Open->Given = CFStringGetUTF8Text(Text);
  Open->Argument = std::move(Argument);
  Open->Address = SystemStartsWith(Open->Argument, "http://") || SystemStartsWith(Open->Argument, "https://");
  // The lookup reads the desktop's files and the start may wait for the
  // program: neither holds up the interface. The task owns Open.
  GTask* Task = g_task_new(nullptr, nullptr, &SystemOpenDone, nullptr);
  g_task_set_task_data(Task, Open, [](gpointer Data) { delete static_cast<TSystemOpen*>(Data); });
  g_task_run_in_thread(Task, &SystemOpenOnWorker);
  g_object_unref(Task);
  return true;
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
