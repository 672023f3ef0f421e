#pragma once
// The user's special folders. The select-folder panel is the windowing
// part's (general/windowing/ShellUtilsPanels.h).
//
// The folders follow the XDG base and user directories: Documents and Desktop
// from user-dirs.dirs, Application Support is $XDG_DATA_HOME, the Library is
// ~/.local, the recycle bin the XDG trash and the applications folder
// ~/Applications. A folder that does not exist is not created: it gives the
// empty text.

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

enum TSpecialFolder : uint8_t {
  sfRecycleBin,
  sfDesktopDir,
  sfNetHood,
  sfPersonal,
  sfProgramGroups,
  sfRecent,
  sfSendTo,
  sfStartMenu,
  sfStartup,
  sfTemplates,
  sfApplicationData,
  sfProgramFiles,
  sfProgramFilesCommon,
  sfAllUsersDesktopDir,
  sfLibrary,
};

// The folder's path in the user's domain, without a trailing "/"; empty for
// the folders the system does not know, for a missing folder and on any
// failure.
std::string GetSpecialFolder(TSpecialFolder Folder);
// The same path whether or not the folder exists, for a caller that creates
// it; empty for the folders the system does not know and without a home
// folder.
std::string GetSpecialFolderPath(TSpecialFolder Folder);
std::string GetApplicationDataFolder();
std::string GetDocumentsFolder();
std::string GetApplicationsFolder();
