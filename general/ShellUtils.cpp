#include "general/ShellUtils.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// The file manager's paths are at most 1024 bytes with their terminating zero.
constexpr size_t MaxPathBytes = 1023;

std::string HomeFolder() {
  const char* Home = std::getenv("HOME");
  if (Home != nullptr && Home[0] == '/') return Home;
  std::vector<char> Buffer(16384);
  passwd Entry;
  passwd* Found = nullptr;
  if (::getpwuid_r(::getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr &&
      Found->pw_dir != nullptr && Found->pw_dir[0] == '/')
    return Found->pw_dir;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are invalid and ignored), else the default below the home folder.
std::string XdgBase(const char* Variable, const char* Default, const std::string& Home) {
  const char* Value = std::getenv(Variable);
  if (Value != nullptr && Value[0] == '/') return Value;
  return Home.empty() ? std::string() : Home + "/" + Default;
}

// The value of XDG_<Key>_DIR in user-dirs.dirs: a quoted "$HOME/..." or an
// absolute path, with backslash escapes. Anything else is ignored, so a
// damaged file leaves the default.
bool ReadUserDir(const std::string& Home, const std::string& Key, std::string& Result) {
  std::ifstream File(XdgBase("XDG_CONFIG_HOME", ".config", Home) + "/user-dirs.dirs");
  if (!File) return false;
  const std::string Name = "XDG_" + Key + "_DIR=";
  std::string Line;
  bool Found = false;
  for (int LineCount = 0; LineCount < 1000 && std::getline(File, Line); ++LineCount) {
    size_t Start = Line.find_first_not_of(" \t");
    if (Start == std::string::npos || Line.compare(Start, Name.size(), Name) != 0) continue;
    std::string Raw = Line.substr(Start + Name.size());
    while (!Raw.empty() && (Raw.back() == ' ' || Raw.back() == '\t' || Raw.back() == '\r')) Raw.pop_back();
    if (Raw.size() >= 2 && Raw.front() == '"' && Raw.back() == '"') Raw = Raw.substr(1, Raw.size() - 2);
    std::string Value;
    for (size_t I = 0; I < Raw.size(); ++I) {
      if (Raw[I] == '\\' && I + 1 < Raw.size()) ++I;
      Value += Raw[I];
    }
    if (Value == "$HOME" || Value.compare(0, 6, "$HOME/") == 0) {
      if (Home.empty()) continue;
      Value = Home + Value.substr(5);
    } else if (Value.empty() || Value[0] != '/') {
      continue;
    }
    // The last assignment wins, as when the file is read by a shell.
    Result = Value;
    Found = true;
  }
  return Found;
}

std::string UserDir(const std::string& Home, const std::string& Key, const char* Default) {
  std::string Result;
  if (ReadUserDir(Home, Key, Result)) return Result;
  return Home.empty() ? std::string() : Home + "/" + Default;
}

std::string ExistingFolder(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  if (Path.empty() || Path.size() > MaxPathBytes) return {};
  struct stat St;
  if (::stat(Path.c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) return {};
  return Path;
}

}  // namespace

std::string GetSpecialFolderPath(TSpecialFolder Folder) {
  const std::string Home = HomeFolder();
  std::string Path;
  switch (Folder) {
    case sfRecycleBin:
      Path = XdgBase("XDG_DATA_HOME", ".local/share", Home);
      if (!Path.empty()) Path += "/Trash";
      break;
    case sfDesktopDir:
      Path = UserDir(Home, "DESKTOP", "Desktop");
      break;
    case sfPersonal:
      Path = UserDir(Home, "DOCUMENTS", "Documents");
      break;
    case sfApplicationData:
      Path = XdgBase("XDG_DATA_HOME", ".local/share", Home);
      break;
    case sfProgramFiles:
      if (!Home.empty()) Path = Home + "/Applications";
      break;
    case sfLibrary:
      if (!Home.empty()) Path = Home + "/.local";
      break;
    default:
      break;
  }
  // Without a home folder the defaults below it are unknown (empty).
  if (Path.empty() || Path[0] != '/') return {};
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path.size() > MaxPathBytes ? std::string() : Path;
}

std::string GetSpecialFolder(TSpecialFolder Folder) { return ExistingFolder(GetSpecialFolderPath(Folder)); }

std::string GetApplicationDataFolder() { return GetSpecialFolder(sfApplicationData); }

std::string GetDocumentsFolder() { return GetSpecialFolder(sfPersonal); }

std::string GetApplicationsFolder() { return GetSpecialFolder(sfProgramFiles); }
