#pragma once
// The windowing part of ShellUtils (general/ShellUtils.h): the framework's
// select-folder panel.

#include <string>

#include "platform/rtl/Types.h"

// The folder the user chooses in the framework's folder panel (titled Title,
// starting in InitialFolder, a sheet of OwnerForm's window when OwnerForm is
// a form with one), or InitialFolder when the panel is cancelled or cannot be
// shown.
std::string SelectFolderDialog(TObject* OwnerForm, const std::string& Title, const std::string& InitialFolder);
