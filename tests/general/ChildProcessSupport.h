#pragma once
// Support of the tests that run a helper program (tests/general/helpers/) as a
// child process, for what happens when a program ends.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct TChildResult {
  bool Started = false;
  int Status = -1;  // as waitpid gives it
  std::string Output, Errors;

  bool ExitedWithZero() const { return Started && WIFEXITED(Status) && WEXITSTATUS(Status) == 0; }
};

// Runs Program with Args in the current environment, its standard output and
// error output going to files in Folder, and waits for it.
inline TChildResult RunChild(const std::string& Program, const std::vector<std::string>& Args,
                             const std::string& Folder) {
  TChildResult Result;
  const std::string OutFile = Folder + "/stdout.txt", ErrFile = Folder + "/stderr.txt";
  posix_spawn_file_actions_t Actions;
  if (posix_spawn_file_actions_init(&Actions) != 0) return Result;
  posix_spawn_file_actions_addopen(&Actions, 1, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&Actions, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  pid_t Child = 0;
  const int Spawned = posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Spawned != 0 || waitpid(Child, &Result.Status, 0) != Child) return Result;
  Result.Started = true;
  auto Read = [](const std::string& Name) {
    std::ifstream In(Name);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  };
  Result.Output = Read(OutFile);
  Result.Errors = Read(ErrFile);
  return Result;
}
