/*
 * Gives each TTempFolder its own directory on disk, removed with the object, and moves file
 * contents in and out byte for byte.
 */
#pragma once
// A temporary folder and whole-file reads and writes for the tests of entry
// collections and their scanner.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

class TTempFolder {
public:
  TTempFolder() {
    std::string Template = testing::TempDir() + "entry_files_XXXXXX";
    // mkdtemp overwrites the six X's in place, so Template names the real folder only after this
    // call.
    if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Template;
  }
  ~TTempFolder() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor,
    // which would end the test program.
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  // A copy's destructor would delete the folder while the original still uses it.
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
  std::string FPath;
};

inline void WriteFile(const std::string& Path, const std::string& Bytes) {
  // Binary mode keeps "\r\n" and "\n" exactly as given; an existing file is replaced.
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

inline std::string ReadFile(const std::string& Path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline std::string FixturePath(const std::string& Name) {
  return std::string(KX_TEST_DATA_DIR) + "/entries/" + Name;
}
