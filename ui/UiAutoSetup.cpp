#include "ui/UiAutoSetup.h"

#include <filesystem>
#include <vector>

#include "Cocoa/OVBase.h"
#include "controls/AdvDlgs.h"
#include "general/CommonUtilsFiles.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "general/ShellUtils.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "ui/UiSetup.h"

namespace {

constexpr const char* AutoSetupRepairQuestion =
    "One or more of Korvexalinth's document folders is not set correctly.\r"
    "Do you want Korvexalinth to repair its document folders?\r\r"
    "(Click Yes if you are unsure.)";

int32_t AutoSetupMessageQuestion(const std::string& Text) {
  return AdvMessageDlg(Text, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0);
}

TAutoSetupQuestion AutoSetupQuestion = &AutoSetupMessageQuestion;

// Symbolic links count as what they point to.
bool AutoSetupIsFolder(const std::string& Path) {
  std::error_code Error;
  return !Path.empty() && std::filesystem::is_directory(Path, Error);
}

bool AutoSetupIsFile(const std::string& Path) {
  std::error_code Error;
  const auto Status = std::filesystem::status(Path, Error);
  return !Path.empty() && std::filesystem::exists(Status) && !std::filesystem::is_directory(Status);
}

std::string AutoSetupWithoutBlanks(std::string Text) {
  std::erase(Text, ' ');
  return Text;
}

TUIConfigManager* AutoSetupConfig() {
  TUIConfigManager* Config = GetUIConfigManager();
  if (Config == nullptr) throw Exception("The automatic setup needs the program's configuration manager");
  return Config;
}

}  // namespace

// --- TAutoSetup ---------------------------------------------------------------------

void TAutoSetup::Execute() {
  RepairFolders();
  SetupDefaults();
  SetupUserName();
}

bool TAutoSetup::AskRepair(const std::string& Folder) {
  if (Folder.empty()) return true;
  if (FRepairAnswer == 0) FRepairAnswer = AutoSetupQuestion(AutoSetupRepairQuestion) == mrYes ? 1 : 2;
  return FRepairAnswer == 1;
}

std::string TAutoSetup::CheckFolder(const std::string& Folder, const std::string& SubFolder, bool Library) {
  if (AutoSetupIsFolder(Folder) || !AskRepair(Folder)) return Folder;
  const std::string Base = Format("Korvexalinth %d", {AutoSetupConfig()->GetMajorVersion()});
  // The places the user's folders have, whether they exist yet or not: they
  // are made below.
  const std::string Parent = GetSpecialFolderPath(Library ? sfApplicationData : sfPersonal);
  // Without a home folder there is nowhere to put a folder.
  if (Parent.empty()) return Folder;
  const std::string NewFolder = Library ? CombinePath(Parent, Base) : CombinePath3(Parent, Base, SubFolder);
  try {
    std::error_code Ignored;
    std::filesystem::create_directories(NewFolder, Ignored);
    CopySetupDocs(AutoSetupWithoutBlanks(SubFolder), NewFolder);
  } catch (const std::exception&) {
    // The folder setting points to the new place all the same; what could
    // not be made there stays missing.
  }
  return AddPathDelimiter(NewFolder);
}

void TAutoSetup::SetupFolder(TFolderType FolderType, const std::string& SubFolder, bool Library) {
  TFolderConfiguration* Folders = AutoSetupConfig()->GetFolder();
  Folders->SetFolder(FolderType, CheckFolder(Folders->GetFolder(FolderType), SubFolder, Library));
}

void TAutoSetup::RepairFolders() {
  SetupFolder(foFractal, "Fractals", false);
  SetupFolder(foParameters, "Parameters", false);
  SetupFolder(foGradient, "Gradients", false);
  SetupFolder(foFormula, "Formulas", false);
  SetupFolder(foFormulaHelp, "Help on Formulas", false);
  SetupFolder(foImage, "Images", false);

  // The public formulas lie inside the formula library. The question is
  // asked only for a public folder inside the library that is missing.
  TFolderConfiguration* Folders = AutoSetupConfig()->GetFolder();
  const std::string Formula = Folders->GetFolder(foFormula);
  const std::string Public = Folders->GetFolder(foFormulaPublic);
  const bool Inside =
      Public.size() > Formula.size() && SameText(std::string_view(Public).substr(0, Formula.size()), Formula);
  if (!Inside || (!AutoSetupIsFolder(Public) && AskRepair(Public))) {
    const std::string NewPublic = Formula + "Public/";
    std::error_code Ignored;
    std::filesystem::create_directory(NewPublic, Ignored);
    Folders->SetFolder(foFormulaPublic, NewPublic);
  }

  // The sub-folder name only picks the "SetupDocs" folder to copy.
  SetupFolder(foSystem, "System", true);
}

void TAutoSetup::SetupDefaults() {
  TUIConfigManager* Config = AutoSetupConfig();
  TFractalUIConfiguration* Fractal = Config->GetFractalConfig();
  if (FRepairAnswer != 2 && !AutoSetupIsFile(Fractal->DefaultFile)) {
    Fractal->DefaultFile = Config->GetFolder()->GetFolder(foParameters) + "Examples.kpr";
    Fractal->DefaultEntry = "Default";
  }
  TGeneralUIConfiguration* General = Config->GetGeneralConfig();
  if (General->StartupAction == saAutoSetup)
    General->StartupAction = AutoSetupIsFile(Fractal->DefaultFile) ? saLoadParameters : saSelectFormula;
  // Until the user has picked a formula file, the formula browser (a new
  // fractal's) opens on the standard formulas, not on a folder to search.
  TBrowserUIConfiguration* Browser = Config->GetBrowserConfig();
  const TFileType* Formulas = GetFileTypes().GetFileType(fiFormula);
  const std::string Standard = Config->GetFolder()->GetFolder(foFormula) + StandardFormulaFileName;
  if (Browser->GetLastFileName(Formulas).empty() && AutoSetupIsFile(Standard))
    Browser->SetLastFileName(Formulas, Standard);
}

// --- the rest of the module ---------------------------------------------------------

void RunAutoSetup() {
  TAutoSetup Setup;
  Setup.Execute();
}

void CopySetupDocs(const std::string& SubFolder, const std::string& Target) {
  // The bundle's lookup answers files only, so the folder is found below
  // the bundle's resources directly.
  const HMODULE Module = GetMainInstance();
  if (Module == nullptr) return;
  const std::string Bundle = GetCFStringText(OVModuleGetPath(Module));
  if (Bundle.empty()) return;
  const std::string SetupDocs = CombinePath3(Bundle, "Resources", "SetupDocs");
  if (!AutoSetupIsFolder(SetupDocs)) return;
  MoveFileOrFolder(CombinePath(SetupDocs, SubFolder), Target, TMoveFileOptions{mfCopy, mfOverwrite});
}

void SetupUserName() {
  TGeneralUIConfiguration* General = AutoSetupConfig()->GetGeneralConfig();
  if (!General->Owner.empty()) return;
  std::vector<char> Buffer(1024);
  DWORD Size = static_cast<DWORD>(Buffer.size());
  if (GetUserName(Buffer.data(), Size)) General->Owner = Buffer.data();
}

TAutoSetupQuestion SetAutoSetupQuestion(TAutoSetupQuestion Question) {
  const TAutoSetupQuestion Former = AutoSetupQuestion;
  AutoSetupQuestion = Question != nullptr ? Question : &AutoSetupMessageQuestion;
  return Former;
}

void StartAutoSetup() {
  if (Screen == nullptr) return;
  const struct {
    TCursor Cursor;
    const char* Name;
  } Cursors[] = {{crEyedropper, "Eyedropper"}, {crInsert, "Insert"}};
  for (const auto& C : Cursors) {
    try {
      Screen->SetCursors(C.Cursor, LoadCursor(nullptr, C.Name));
    } catch (const Exception&) {
      // The class library's missing resource: the number shows the arrow.
    }
  }
}
