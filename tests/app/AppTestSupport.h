#pragma once
// Support of the program's tests: a program run as a child process with an
// environment of the test's choosing, and temporary folders.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace app_test {

struct TChildRun {
  bool Started = false;
  int Status = -1;  // as waitpid gives it
  std::string Output, Errors;

  int ExitCode() const { return Started && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1; }
};

inline std::string ReadTextFile(const std::filesystem::path& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Starts Program (argument 0 is Program as given, so a link keeps its own
// name) with Args, in this process's environment changed by Changes (a
// value of nullopt removes the variable), in Folder as its current folder
// and with its standard output and error output going to the files
// "stdout.txt" and "stderr.txt" there. Answers its process id, or -1.
inline pid_t StartProgram(const std::string& Program, const std::vector<std::string>& Args,
                          const std::map<std::string, std::optional<std::string>>& Changes,
                          const std::filesystem::path& Folder) {
  std::vector<std::string> Environment;
  for (char** Entry = environ; *Entry != nullptr; ++Entry) {
    const std::string Text = *Entry;
    if (Changes.count(Text.substr(0, Text.find('='))) == 0) Environment.push_back(Text);
  }
  for (const auto& [Name, Value] : Changes)
    if (Value) Environment.push_back(Name + "=" + *Value);
  std::vector<char*> Envp;
  for (std::string& Entry : Environment) Envp.push_back(Entry.data());
  Envp.push_back(nullptr);

  const std::string OutFile = (Folder / "stdout.txt").string(), ErrFile = (Folder / "stderr.txt").string();
  posix_spawn_file_actions_t Actions;
  if (posix_spawn_file_actions_init(&Actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&Actions, 1, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&Actions, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  pid_t Child = 0;
  const int Spawned = posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  return Spawned == 0 ? Child : -1;
}

// Waits for the child that StartProgram made in Folder and collects what it
// wrote.
inline TChildRun WaitForProgram(pid_t Child, const std::filesystem::path& Folder) {
  TChildRun Result;
  if (Child <= 0 || waitpid(Child, &Result.Status, 0) != Child) return Result;
  Result.Started = true;
  Result.Output = ReadTextFile(Folder / "stdout.txt");
  Result.Errors = ReadTextFile(Folder / "stderr.txt");
  return Result;
}

// StartProgram, then WaitForProgram.
inline TChildRun RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                            const std::map<std::string, std::optional<std::string>>& Changes,
                            const std::filesystem::path& Folder) {
  return WaitForProgram(StartProgram(Program, Args, Changes, Folder), Folder);
}

// The leak check of a program of the sanitizer build leaves out the
// one-time allocations of the font libraries (the editor font is looked up
// through fontconfig at start), as in the window tests.
inline std::pair<std::string, std::optional<std::string>> ProgramLeakSuppressions() {
  return {"LSAN_OPTIONS", "suppressions=" KX_LEAK_SUPPRESSIONS ":print_suppressions=0"};
}

// A fresh folder, removed with everything in it.
class TTempFolder {
public:
  TTempFolder() {
    std::string Template = (std::filesystem::temp_directory_path() / "kxapp.XXXXXX").string();
    FPath = mkdtemp(Template.data());
  }
  ~TTempFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

}  // namespace app_test
