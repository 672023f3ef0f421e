#pragma once
// Opening documents: fractal files into fractal windows (an open one reused
// or reverted), any other file by the chain of its file type (a browser on
// parameter and gradient files, the render queue for a render job, the
// formula editor for the rest), and the file history the windows record
// into.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/Dialogs.h"

class TFractalForm;
class TFileHistoryManager;

// The program's one file history.
TFileHistoryManager& FileHistory();

// A question or message to the user; answers the modal result (mrYes, ...).
using TShellPrompt = std::function<int32_t(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons)>;
// Installs Prompt (empty: the program's message box again); answers the one
// installed before.
TShellPrompt SetShellPrompt(TShellPrompt Prompt);

// Makes a new fractal window, hidden; empty: a window owned by the
// application. Answers the maker installed before.
using TFractalWindowMaker = std::function<TFractalForm*()>;
TFractalWindowMaker SetFractalWindowMaker(TFractalWindowMaker Maker);

// A new fractal window, hidden, from the installed maker.
TFractalForm* NewFractalWindow();

// The open fractal window of FileName (compared without case), or null.
TFractalForm* FindFractalFileWindow(const std::string& FileName);

// The open fractal window showing the entry EntryName of the parameter
// file FileName (both compared without case), or null.
TFractalForm* FindParameterEntryWindow(const std::string& FileName, const std::string& EntryName);

// The first fractal window still marked reusable (its document untouched
// since it opened), else a new one.
TFractalForm* GetFractalWindow();

// Opens the fractal file FileName. A window that has it open already is
// asked about: Yes reloads its file (errors pass to the caller), No leaves
// it as it is. Otherwise the file enters the history and a window reads it;
// a failure is shown and the window stays, usable, under its old name.
// Answers the window.
TFractalForm* OpenFractalFile(const std::string& FileName);

// In the module's namespace: the help's OpenDocument (ui/UiHelp.h) hands a
// file to the system instead.
namespace UiOpenDocument {
// Opens FileName by the first of its file type's chain that has an opener:
// fractal files, parameter and gradient files (a browser on the file),
// render jobs (restored into the render queue; errors are shown), anything
// else in the formula editor. False when nothing opened it.
bool OpenDocument(const std::string& FileName);
}  // namespace UiOpenDocument

// Fills the shell commands this module provides.
void InstallDocumentCommands();
