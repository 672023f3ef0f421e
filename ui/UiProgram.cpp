/*
 * Gathers the bundle's version texts and argument 0 of the process into one information object,
 * and tells from the name in argument 0 whether this run is the render server.
 */
#include "ui/UiProgram.h"

#include <fstream>
#include <iterator>

#include "general/OrvaneSystem.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Independent of the locale; bytes outside A to Z pass unchanged.
char ProgramAsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

}  // namespace

bool IsServerExecutable(std::string_view Path) {
  const size_t Slash = Path.find_last_of('/');
  const std::string_view Name = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
  const std::string_view Server = ServerExecutableName;
  // Equal lengths also keep the index into Server within range below.
  if (Name.size() != Server.size()) return false;
  for (size_t I = 0; I < Name.size(); ++I)
    if (ProgramAsciiLower(Name[I]) != ProgramAsciiLower(Server[I])) return false;
  return true;
}

std::string GetProcessArgumentZero() {
  std::ifstream File("/proc/self/cmdline", std::ios::binary);
  std::string Argument;
  // Arguments in cmdline end in a zero byte, so a name containing spaces is read whole.
  std::getline(File, Argument, '\0');
  return Argument;
}

TProgramInformation::TProgramInformation() : TProgramInformation(GetProcessArgumentZero()) {}

TProgramInformation::TProgramInformation(const std::string& ExecutablePath)
    : FVersion(std::make_unique<TProgramVersion>()) {
  const std::string VersionText = GetVersionInfo(viProductVersion);
  if (!VersionText.empty()) FVersion->SetText(VersionText);
  FBuildDate = EncodeDate(2021, 6, 15);
  FCopyright = GetVersionInfo(viLegalCopyright);
  FProductName = GetVersionInfo(viProductName);
  // Needs the product name and version set above.
  FFullName = Format("%s %s", {FProductName, FVersion->ToText()});
  FIsServer = IsServerExecutable(ExecutablePath);
}

TProgramInformation::~TProgramInformation() = default;

std::string TProgramInformation::GetPlatformText() const { return "64-bit"; }

std::string TProgramInformation::GetSettingsKey() const {
  // Major version 6 gives the identifier followed by ".6/".
  return Format("%s.%d/", {std::string(ProgramApplicationId), FVersion->GetMajor()});
}

TProgramInformation* GetProgramInformation() { return &GetModuleObject<TProgramInformation>(); }
