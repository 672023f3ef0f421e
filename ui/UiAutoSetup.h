#pragma once
// The automatic setup of the document folders. At every normal start (never
// in server mode), after the settings were loaded and before any window
// exists, it makes sure that the program's document folders exist, fills
// new ones from the bundle's "SetupDocs" folder, points the default
// parameter set at the example file when the configured one is missing,
// resolves the start-up action saAutoSetup, lets the formula browser start
// at the standard formulas and fills an empty owner name with the user's
// full name. It changes only the loaded settings sections;
// they are written with all other settings at exit.
//
// A folder setting that is empty is repaired silently; one that names no
// existing folder is repaired only when the user agrees, asked once per run.
// New folders are "Korvexalinth <major version>" in the user's documents
// folder, one sub-folder per kind, and the system folder of that name in the
// user's application data folder.

#include <cstdint>
#include <string>

#include "general/GenFileTypes.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"

// The screen cursors the module registers (from the bundle's cursor files
// "Eyedropper" and "Insert").
constexpr TCursor crEyedropper = 10;
constexpr TCursor crInsert = 11;

// The formula file that the setup documents put into a new formula folder:
// the built-in Mandelbrot and Julia formulas.
constexpr const char* StandardFormulaFileName = "Standard.kxm";

// One run of the setup; it works on the global configuration manager
// (GetUIConfigManager), which must exist.
class TAutoSetup : public TObject {
public:
  // RepairFolders, SetupDefaults, then SetupUserName.
  void Execute();
  // True at once for an empty folder text. Otherwise the user's answer to
  // the repair question, which the first call of the run asks and later
  // calls reuse.
  bool AskRepair(const std::string& Folder);
  // Folder when it is an existing folder or the user declines its repair;
  // otherwise the new folder (with a trailing "/"), created with its parents
  // and filled from the bundle's "SetupDocs/<SubFolder without blanks>".
  // With Library the new folder lies directly in the application data
  // folder, else SubFolder in the documents folder. Creating and copying
  // fail silently: the result names the new folder all the same.
  std::string CheckFolder(const std::string& Folder, const std::string& SubFolder, bool Library);
  // The folder of FolderType through CheckFolder, stored back.
  void SetupFolder(TFolderType FolderType, const std::string& SubFolder, bool Library);
  // The document folders, the public formulas folder (which must lie inside
  // the formula folder), then the system folder.
  void RepairFolders();
  // Unless the repair was declined, a missing default parameter file
  // becomes the parameter folder's "Examples.kpr" (entry "Default"); then
  // saAutoSetup becomes saLoadParameters when that file exists, else
  // saSelectFormula. No formula file remembered by the browser yet becomes
  // the formula folder's standard formulas when that file exists.
  void SetupDefaults();

  // 0 not asked yet, 1 the user agreed to repair, 2 the user declined.
  uint8_t GetRepairAnswer() const { return FRepairAnswer; }

private:
  uint8_t FRepairAnswer = 0;
};

// Runs the setup once on a new TAutoSetup.
void RunAutoSetup();

// Copies the bundle resource folder "SetupDocs/<SubFolder>" of the main
// module into Target (which is created when missing), overwriting what is
// there. Nothing happens when the bundle has no "SetupDocs" folder; raises
// EFileMoveError when copying fails.
void CopySetupDocs(const std::string& SubFolder, const std::string& Target);

// An empty owner name of the general section becomes the user's full name.
void SetupUserName();

// Asks Text as a question with Yes and No and answers the modal result
// (mrYes for Yes): the program's message box, unless a test installs its
// own. Answers the function installed before; nullptr restores the message
// box.
using TAutoSetupQuestion = int32_t (*)(const std::string& Text);
TAutoSetupQuestion SetAutoSetupQuestion(TAutoSetupQuestion Question);

// The module's start, a step of the program's ordered start-up after the
// application and the screen exist (the resource module is stored):
// registers the bundle's cursors "Eyedropper" and "Insert" as the screen's
// cursors crEyedropper and crInsert. A cursor the bundle lacks (or cannot
// be read) leaves its number on the arrow.
void StartAutoSetup();
