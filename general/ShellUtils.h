#pragma once
// The user's special folders and the select-folder panel.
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
std::string GetApplicationDataFolder();
std::string GetDocumentsFolder();
std::string GetApplicationsFolder();

// The folder the user chooses in the framework's folder panel (titled Title,
// starting in InitialFolder, a sheet of OwnerForm's window when OwnerForm is
// a form with one), or InitialFolder when the panel is cancelled or cannot be
// shown.
std::string SelectFolderDialog(TObject* OwnerForm, const std::string& Title, const std::string& InitialFolder);
