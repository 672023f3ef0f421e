#pragma once
// Temporary folders and environment overrides for the tests of the file and
// folder utilities.

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace utils_test {

// A fresh folder below the system's temporary folder, removed with all it
// holds (links are removed, never followed).
class TTempFolder {
public:
  TTempFolder() {
    const char* Base = std::getenv("TMPDIR");
    std::string Pattern = std::string(Base != nullptr && Base[0] == '/' ? Base : "/tmp") + "/kxutils.XXXXXX";
    if (::mkdtemp(Pattern.data()) == nullptr) std::abort();
    FPath = Pattern;
  }
  ~TTempFolder() {
    // Restore write access so that folders made read-only by a test go too.
    ::nftw(FPath.c_str(), [](const char* P, const struct stat* S, int Flag, FTW*) {
      if (Flag == FTW_D) ::chmod(P, S->st_mode | S_IRWXU);
      return 0;
    }, 16, FTW_PHYS);
    ::nftw(FPath.c_str(), [](const char* P, const struct stat*, int, FTW*) {
      ::remove(P);
      return 0;
    }, 16,
           FTW_DEPTH | FTW_PHYS);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
  std::string FPath;
};

inline void MakeFolder(const std::string& Path) { ::mkdir(Path.c_str(), 0777); }

inline void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream F(Path, std::ios::binary);
  F << Text;
}

inline std::string ReadFile(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0;
}

inline bool IsLink(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

// Sets environment variables for its lifetime and restores them afterwards.
class TEnvironment {
public:
  ~TEnvironment() {
    for (const auto& [Name, Old] : FSaved) {
      if (Old)
        ::setenv(Name.c_str(), Old->c_str(), 1);
      else
        ::unsetenv(Name.c_str());
    }
  }
  void Set(const std::string& Name, const std::string& Value) {
    Save(Name);
    ::setenv(Name.c_str(), Value.c_str(), 1);
  }
  void Unset(const std::string& Name) {
    Save(Name);
    ::unsetenv(Name.c_str());
  }

private:
  void Save(const std::string& Name) {
    if (FSaved.count(Name) != 0) return;
    const char* Old = std::getenv(Name.c_str());
    FSaved[Name] = Old != nullptr ? std::optional<std::string>(Old) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> FSaved;
};

}  // namespace utils_test
