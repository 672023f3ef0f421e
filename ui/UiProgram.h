#pragma once
// The program's information (name, version, build date, copyright, settings
// root and whether this run is the render server) and the start-up decision
// between the interactive program and the render server. One executable is
// both: the name it was started under chooses.

#include <memory>
#include <string>
#include <string_view>

#include "general/CommonClasses.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Types.h"

// The name under which the executable runs as render server; the bundle
// installs a link of this name to the executable.
inline constexpr const char* ServerExecutableName = "Korvexalinth Server";
// The program's fixed reverse-DNS application identifier: the settings root
// is this, ".", the major version and "/", the bundle identifier the same
// without the "/".
inline constexpr const char* ProgramApplicationId = "com.korvexalinth.Korvexalinth";

// True when the last path component of Path (argument 0 of the process)
// equals ServerExecutableName under ASCII case folding. Only the file's own
// name counts: a folder of that name does not.
bool IsServerExecutable(std::string_view Path);

// Filled once by the constructor, never changed afterwards.
class TProgramInformation : public TObject {
public:
  // From the bundle's information (GetVersionInfo) and argument 0 of the
  // process. A short version string that does not parse raises its
  // EProgramVersionError; a missing one leaves the version at 0.
  TProgramInformation();
  // The same with ExecutablePath standing for argument 0.
  explicit TProgramInformation(const std::string& ExecutablePath);
  ~TProgramInformation() override;

  // 15 June 2021.
  TDateTime GetBuildDate() const { return FBuildDate; }
  const std::string& GetCopyright() const { return FCopyright; }
  bool GetIsServer() const { return FIsServer; }
  const std::string& GetProductName() const { return FProductName; }
  // "%s %s" of the product name and the version's text.
  const std::string& GetFullName() const { return FFullName; }
  const TProgramVersion& GetVersion() const { return *FVersion; }

  // "64-bit".
  std::string GetPlatformText() const;
  // ProgramApplicationId, ".", the major version in decimal and "/": minor
  // and release numbers share one settings root.
  std::string GetSettingsKey() const;

private:
  // Fields in the order the constructor fills them.
  std::unique_ptr<TProgramVersion> FVersion;
  TDateTime FBuildDate = 0;
  std::string FCopyright;
  std::string FProductName;
  std::string FFullName;
  bool FIsServer = false;
};

// The run's program information, made on first use from the process's
// bundle and argument 0 and freed by its module finalisation. The program
// start asks for it before the configuration manager is made, so that a
// malformed version ends the start there. Callers ask again rather than keep
// the pointer.
TProgramInformation* GetProgramInformation();

// Argument 0 of the process as it was started (/proc/self/cmdline): a link's
// own name, where /proc/self/exe would name the file it points to. Empty
// when it cannot be read.
std::string GetProcessArgumentZero();
