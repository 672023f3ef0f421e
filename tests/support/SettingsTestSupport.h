#pragma once
// Support of the tests that use the user's settings store.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

// Points the user's preferences at a fresh folder for one test, so that no
// test touches the real ones and every test starts with an empty store.
class TTempConfigHome {
public:
  TTempConfigHome() {
    std::string Template = (std::filesystem::temp_directory_path() / "kxprefs.XXXXXX").string();
    Folder = mkdtemp(Template.data());
    Save("XDG_CONFIG_HOME", FOldXdg, FHadXdg);
    Save("HOME", FOldHome, FHadHome);
    setenv("XDG_CONFIG_HOME", (Folder + "/config").c_str(), 1);
    setenv("HOME", Folder.c_str(), 1);
  }
  ~TTempConfigHome() {
    Restore("XDG_CONFIG_HOME", FOldXdg, FHadXdg);
    Restore("HOME", FOldHome, FHadHome);
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }
  std::string FileName(const std::string& Id) const { return Folder + "/config/" + Id + ".json"; }

  // The domain's file as JSON; null when it is missing.
  nlohmann::json ReadJson(const std::string& Id) const {
    std::ifstream In(FileName(Id));
    if (!In) return nullptr;
    std::stringstream S;
    S << In.rdbuf();
    return nlohmann::json::parse(S.str());
  }
  void WriteText(const std::string& Id, const std::string& Text) const {
    std::filesystem::create_directories(Folder + "/config");
    std::ofstream(FileName(Id)) << Text;
  }

  std::string Folder;

private:
  static void Save(const char* Name, std::string& Old, bool& Had) {
    const char* V = std::getenv(Name);
    Had = V != nullptr;
    if (Had) Old = V;
  }
  static void Restore(const char* Name, const std::string& Old, bool Had) {
    if (Had)
      setenv(Name, Old.c_str(), 1);
    else
      unsetenv(Name);
  }
  std::string FOldXdg, FOldHome;
  bool FHadXdg = false, FHadHome = false;
};

