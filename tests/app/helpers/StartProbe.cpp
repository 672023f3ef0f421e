// The program's start with the steps that are not built yet replaced by
// reports: what the start restored, listed and registered, in the order it
// happened, on the standard output. The tests of the start run it as a
// child process (from its own bundle in the build tree, or through a link
// named as the render server) in a settings home of their own.
//
// Lines written:
//   help queue=<jobs> action=<a> / history  the deferred callbacks ran (a: the
//                                           start-up action, once the automatic
//                                           setup resolved it)
//   main deferred=<left> queue=<jobs> example=<yes|no> title=<title>
//                                           the main window's step (normal
//                                           start); example: the default
//                                           parameter file exists
//   job <name>                              each job of the render queue
//   server <host>:<port> <caption>          each render server of the list
//   default formula=<where>/<file>:<entry> built-in=<yes|no> outside=<where>/<file>:<entry> errors=<n>
//                                           the default parameter entry opened
//                                           (where: "user" for the formula
//                                           folder, "shipped" for the shipped
//                                           collection, else the folder)
//   formulas <file> <file>...               the files of the user's formula
//                                           folder, by name (what the browsers
//                                           of formulas, colorings and
//                                           transformations show a new user)
//   fractint <formula file>:<entry>         the entry of KX_PROBE_FRACTINT opened
//   server-start deferred=<left> queue=<jobs> network=<yes|no>   (server start)
//   alert <message>                         each alert of the shell (its line
//                                           breaks written as "|"), answered OK
//   late at-exit application=<alive|gone>  (KX_PROBE_QUIT set) an at-exit
//                                           function registered in the main
//                                           window's step ran; gone: the
//                                           program end had freed the windows
// The main window's step ends the process with exit code 0; with
// KX_PROBE_QUIT set it quits the application instead, as the user's Quit
// does, and the process ends when the start returns from its run loop.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/ProgramStart.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracParameters.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenInit.h"
#include "general/GenSetup.h"
#include "network/NetClient.h"
#include "platform/vcl/Forms.h"
#include "render/FracRender.h"
#include "render/FracRenderManager.h"
#include "ui/UiProgramStart.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

namespace {

void ProbeLine(const std::string& Line) {
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
}

int32_t ProbeQueueCount() { return GetRenderManager()->GetCount(); }

std::string ProbeStartupAction() {
  TUIConfigManager* Config = GetUIConfigManager();
  return Config != nullptr && !Config->GetServerMode()
             ? " action=" + std::to_string(int(Config->GetGeneralConfig()->StartupAction))
             : std::string();
}

void ProbeHelpViewer() { ProbeLine("help queue=" + std::to_string(ProbeQueueCount()) + ProbeStartupAction()); }
void ProbeFileHistory() { ProbeLine("history"); }

void ProbeOpenFractintEntry() {
  const char* File = std::getenv("KX_PROBE_FRACTINT");
  if (File == nullptr) return;
  auto Reader = TInteractiveParReaderBase::CreateFromEntry(File, "frac");
  auto Document = MakeFractal<TFractal>(cpNormal);
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
  if (Layer == nullptr) return;
  TAbstractFormula* Formula = Layer->GetFormula();
  ProbeLine("fractint " + std::filesystem::path(Formula->GetFileName()).filename().string() + ":" +
            Formula->GetEntryName());
}

// Where a formula slot found its file: the user's formula folder, the
// shipped collection beside the bundle, or another folder.
std::string ProbeSlotEntry(const TCompiler& Slot) {
  const std::filesystem::path File(Slot.GetFileName());
  const std::string Folder = File.parent_path().string() + "/";
  const TFolderConfiguration* Folders = GetConfigManager()->GetFolder();
  std::string Where = Folder;
  if (Folder == Folders->GetFolder(foFormula)) Where = "user";
  else if (Folder == GetApplicationFolder() + ShippedFormulaSearchPath + "/") Where = "shipped";
  return Where + "/" + File.filename().string() + ":" + Slot.GetEntryName();
}

void ProbeFormulaFolder() {
  std::vector<std::string> Names;
  std::error_code Failed;
  for (const auto& Item :
       std::filesystem::directory_iterator(GetConfigManager()->GetFolder()->GetFolder(foFormula), Failed))
    if (Item.is_regular_file()) Names.push_back(Item.path().filename().string());
  std::sort(Names.begin(), Names.end());
  std::string Line = "formulas";
  for (const std::string& Name : Names) Line += " " + Name;
  ProbeLine(Line);
}

// The default parameter entry, read as the start-up action reads it.
void ProbeOpenDefault() {
  const TFractalConfiguration* Settings = GetConfigManager()->GetFractal();
  auto Reader = TInteractiveParReaderBase::CreateFromEntry(Settings->DefaultFile, Settings->DefaultEntry);
  auto Document = MakeFractal<TFractal>(cpNormal);
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
  if (Layer == nullptr) return;
  ProbeLine("default formula=" + ProbeSlotEntry(*Layer->GetFormula()) +
            " built-in=" + (Layer->GetFormula()->GetBuiltIn() != nullptr ? "yes" : "no") +
            " outside=" + ProbeSlotEntry(*Layer->GetOutsideColoring()) +
            " errors=" + std::to_string(Reader->GetCompileErrors().GetCount()));
}

// Stands for a library loaded during the run (as Mesa's software OpenGL
// loads LLVM with the first OpenGL display): its at-exit functions are
// registered after every module's.
void ProbeLateAtExit() {
  ProbeLine(std::string("late at-exit application=") + (Application != nullptr ? "alive" : "gone"));
}

void ProbeMainWindow() {
  const bool Example = std::filesystem::is_regular_file(GetConfigManager()->GetFractal()->DefaultFile);
  ProbeLine("main deferred=" + std::to_string(GetInitializationManager()->GetCount()) +
            " queue=" + std::to_string(ProbeQueueCount()) + " example=" + (Example ? "yes" : "no") +
            " title=" + Application->GetTitle());
  TRenderManager* Queue = GetRenderManager();
  for (int32_t I = 0; I < Queue->GetCount(); ++I) ProbeLine("job " + Queue->GetJob(I)->GetJobName());
  if (TNetworkManager* Servers = GetNetworkManager()) {
    for (int32_t I = 0; I < Servers->GetConnectionCount(); ++I) {
      TClientConnection* Server = Servers->GetConnection(I);
      ProbeLine("server " + Server->GetHost() + ":" + std::to_string(Server->GetPort()) + " " +
                Server->GetCaption());
    }
  }
  ProbeFormulaFolder();
  try {
    ProbeOpenDefault();
  } catch (const std::exception& E) {
    ProbeLine(std::string("default refused: ") + E.what());
  }
  try {
    ProbeOpenFractintEntry();
  } catch (const std::exception& E) {
    ProbeLine(std::string("fractint refused: ") + E.what());
  }
  if (std::getenv("KX_PROBE_QUIT") == nullptr) std::exit(0);
  std::atexit(&ProbeLateAtExit);
  Application->Terminate();
}

int32_t ProbeAlert(const std::string& Message, TMsgDlgType, TMsgDlgButtons, const std::vector<std::string>&) {
  std::string Line = Message;
  for (char& C : Line)
    if (C == '\r' || C == '\n') C = '|';
  ProbeLine("alert " + Line);
  return mrOk;
}

void ProbeServer() {
  ProbeLine("server-start deferred=" + std::to_string(GetInitializationManager()->GetCount()) +
            " queue=" + std::to_string(ProbeQueueCount()) +
            " network=" + (GetNetworkManager() != nullptr ? "yes" : "no"));
}

}  // namespace

int main() {
  SetCreateMainWindow(&ProbeMainWindow);
  SetRunServer(&ProbeServer);
  SetHelpViewerStart(&ProbeHelpViewer);
  SetFileHistoryStart(&ProbeFileHistory);
  SetShellAlert(&ProbeAlert);
  try {
    return RunProgram();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "start failed: %s\n", E.what());
  }
  return 1;
}
