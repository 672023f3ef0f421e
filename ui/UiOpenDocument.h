#pragma once
// Opening documents: a new fractal, fractal files and parameter entries into
// fractal windows (an open one reverted or brought forward, an untouched one
// reused), the start-up action, the File Open command, the image open
// dialog, and any other file by the chain of its file type (a browser on
// parameter and gradient files, the render queue for a render job, the
// formula editor for the rest).
//
// Questions and errors go through the shell's alert answerer (ShellAlert,
// ui/UiUtils.h), so plain tests answer them.

#include <cstdint>
#include <functional>
#include <string>

#include "fractal/FracMain.h"

class TFractalForm;
class TOpenDialog;

// The load options the settings switch on: the parameters' image size,
// resolution, gamma, aspect ratio and anti-aliasing.
TFractalLoadOptions GetParameterLoadOptions();

// Makes a new fractal window, hidden, whose document opens FormulaEntry of
// FormulaFile into its first layer (both empty: the default formula); empty:
// a window owned by the application. Answers the maker installed before.
using TFractalWindowMaker =
    std::function<TFractalForm*(const std::string& FormulaFile, const std::string& FormulaEntry)>;
TFractalWindowMaker SetFractalWindowMaker(TFractalWindowMaker Maker);
// A new hidden fractal window through the maker installed (the
// application's own otherwise).
TFractalForm* NewFractalWindow(const std::string& FormulaFile, const std::string& FormulaEntry);

// Runs an open dialog; true when the user chose. Empty: the dialog's own
// Execute. Answers the runner installed before (tests choose files).
using TOpenDialogRunner = std::function<bool(TOpenDialog& Dialog)>;
TOpenDialogRunner SetOpenDialogRunner(TOpenDialogRunner Runner);

// The first fractal window showing the fractal file FileName, or the entry
// Entry of the parameter file File (compared without case); nullptr when
// none.
TFractalForm* FindFractalFileWindow(const std::string& FileName);
TFractalForm* FindParameterEntryWindow(const std::string& File, const std::string& Entry);

// A window ready to take a document, with an update bracket open on its
// document that the caller closes: the first window still marked reusable
// (attached to the newest history item, its document-opened message
// posted), else a new hidden one.
TFractalForm* GetFractalWindow();

// The new-fractal command: the default parameters when the settings say so,
// else a formula picked in the entry browser opens in a new window. nullptr
// when the browser was cancelled.
TFractalForm* NewFractal();

// Opens the fractal file FileName. A window that has it open already is
// asked about: Yes reloads its file without an undo step (errors pass to the
// caller), No leaves it as it is. Otherwise the file enters the history and
// a window reads it; a failure is shown: a window made for it is released
// before the alert shows (nullptr is answered), a reused one stays,
// usable, under its former name. Answers the window, shown.
TFractalForm* OpenFractalFile(const std::string& FileName);

// Flags of OpenParameterEntry: the entry opens as an untitled document
// (the default parameters), its window keeps no parameter file.
constexpr int32_t OpenParametersUntitled = 1;

// Opens Entry of the parameter file File: a window that shows it already is
// reverted on Yes (else only brought forward); otherwise the history item
// and a window. The document is read with the shell's reader inside an
// update bracket ("Open Parameters") and a progress bracket; errors are
// shown, and a window made for the entry is released before the alert
// shows (nullptr is answered; a reverted or reused window stays). Answers
// the window, shown.
TFractalForm* OpenParameterEntry(const std::string& File, const std::string& Entry, int32_t Flags);
TFractalForm* OpenParameters(const std::string& File, const std::string& Entry);
// The default entry of the settings, untitled.
TFractalForm* OpenDefaultParameters();

// The start-up action of the settings; when it is not "nothing" and no
// fractal window came of it, a browser window opens.
void ExecuteStartupAction();

// In the module's namespace: the help's OpenDocument (ui/UiHelp.h) hands a
// file to the system instead.
namespace UiOpenDocument {
// Opens FileName by the first of its file type's chain that has an opener:
// fractal files, parameter and gradient files (a browser on the file),
// render jobs (restored into the render queue, then the Render tool shown
// when the program has one; errors are shown), anything else in the
// formula editor. False when nothing opened it.
bool OpenDocument(const std::string& FileName);
}  // namespace UiOpenDocument

// The File Open command: the main window's open dialog on the open folder
// with the remembered format; every chosen file opens, in order.
void ExecuteOpenDialog();
// An image file chosen in an open dialog titled Title ("Open Image" when
// empty), starting in the image import folder; empty when cancelled.
std::string ExecuteImageOpenDialog(const std::string& Title);

// Fills the shell commands this module and the file history provide.
void InstallDocumentCommands();
