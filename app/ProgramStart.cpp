#include "app/ProgramStart.h"

#include "compiler/CompX86CodeGenerator.h"
#include "controls/ControlSet.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracPreview.h"
#include "fractal/FracImport.h"
#include "general/GenInit.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "network/NetClient.h"
#include "network/NetServerFilters.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Forms.h"
#include "port/PortStart.h"
#include "render/FracRenderManager.h"
#include "ui/AnimCtrls.h"
#include "ui/FormBrowse.h"
#include "ui/FormEditor.h"
#include "ui/FormFindEntries.h"
#include "ui/FormFractalMouse.h"
#include "ui/FormMain.h"
#include "ui/FormAbout.h"
#include "ui/FormOptions.h"
#include "ui/FormColor.h"
#include "ui/FormPresets.h"
#include "ui/FormLoadWarnings.h"
#include "ui/FormMissingFormula.h"
#include "ui/FrameAnimation.h"
#include "ui/SystemTray.h"
#include "ui/ToolCycling.h"
#include "ui/ToolFractal.h"
#include "ui/ToolGradient.h"
#include "ui/ToolLayer.h"
#include "ui/ToolMessages.h"
#include "ui/ToolMode.h"
#include "ui/ToolNetwork.h"
#include "ui/ToolRender.h"
#include "ui/ToolStatistics.h"
#include "ui/ToolTimeline.h"
#include "ui/UiAutoSetup.h"
#include "ui/UiFileHistory.h"
#include "ui/UiFormulaInterface.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiParReader.h"
#include "ui/UiProgram.h"
#include "ui/UiProgramStart.h"
#include "ui/UiSettingsDamage.h"
#include "ui/UiSetup.h"
#include "ui/UiTimelineCtrls.h"

namespace {

// The main window, hidden: the application's first form, so its menu is the
// menu bar and its interface file names the menu-bar file ("FormMainMenu").
void ProgramMainWindow() { Application->CreateForm<TMainForm>(); }
void ProgramToolWindows() {
  if (TMainForm* Main = GetMainForm()) Main->SetupToolWindows();
}

void ProgramNoStep() {}

TProgramStep ProgramCreateMainWindow = &ProgramMainWindow;
TProgramStep ProgramSetupToolWindows = &ProgramToolWindows;
TProgramStep ProgramHelpViewerStart = &ProgramNoStep;
TProgramStep ProgramFileHistoryStart = &StartFileHistory;

TProgramStep ProgramExchangeStep(TProgramStep& Slot, TProgramStep Step, TProgramStep Default) {
  const TProgramStep Previous = Slot;
  Slot = Step != nullptr ? Step : Default;
  return Previous;
}

// The deferred callbacks that the start registers itself, each in its place
// in the order: the render manager's (rather than by the render library's
// own initialisation), the help viewer's and the file history's.
class TProgramDeferredStarts : public TObject {
public:
  // The queue runs from here on; the program's end stops it before the
  // modules its jobs use go (and before the settings are written).
  void RenderManagerStart(TObject* Sender) {
    GetRenderManager()->DeferredStart(Sender);
    AddExitProc(&StopRenderQueueAtProgramEnd);
  }
  void HelpViewerStart(TObject*) { ProgramHelpViewerStart(); }
  void FileHistoryStart(TObject*) { ProgramFileHistoryStart(); }
};

// Lives as long as the process: the deferred callbacks may run at any time
// after the start registered them.
TProgramDeferredStarts* const ProgramDeferredStarts = new TProgramDeferredStarts();

}  // namespace

TProgramStep SetCreateMainWindow(TProgramStep Step) {
  return ProgramExchangeStep(ProgramCreateMainWindow, Step, &ProgramMainWindow);
}

TProgramStep SetSetupToolWindows(TProgramStep Step) {
  return ProgramExchangeStep(ProgramSetupToolWindows, Step, &ProgramToolWindows);
}

TProgramStep SetHelpViewerStart(TProgramStep Step) {
  return ProgramExchangeStep(ProgramHelpViewerStart, Step, &ProgramNoStep);
}

TProgramStep SetFileHistoryStart(TProgramStep Step) {
  return ProgramExchangeStep(ProgramFileHistoryStart, Step, &StartFileHistory);
}

void StartProgramModules() {
  // Faults of generated code become errors of the calculation that met them.
  InstallSignalHandlers();
  // A damaged settings file met while the modules read the settings waits
  // to be told until windows can show.
  InstallSettingsDamageNotice();
  StartPlatformModules();
  // The display and the bundle: the framework's application with its main
  // module (the bundle of the executable, where the automatic setup finds
  // its setup documents) and its module (the resource module, where the
  // program information reads the bundle's information), then the class
  // library's application object over it.
  CreateApplicationWithBundleId(ProgramApplicationId);
  StartApplication();
  const TProgramInformation& Information = *GetProgramInformation();

  // The server section of the settings owns the filter list: registered
  // before the configuration manager makes its sections.
  RegisterServerFilterList();
  StartUiSetup();

  // The back end's code generator and the built-in formulas' loops (asking
  // for them keeps their modules in the executable).
  (void)X86CodeGeneratorClass();
  RegisterComputeDrivers();
  CreateNetworkManager(Information.GetIsServer());
  RegisterFractintImporter();

  // The control set, before the port's form definitions refer to it.
  StartControlSet();
  // The animation controls' images, menu and eyedrop bar, over the control
  // set's menu images.
  StartAnimCtrls();
  // The parameter panel's heading arrows and heading menu.
  StartFormulaInterface();
  // The timeline bar's curve pictures.
  StartTimelineCtrls();
  // The program's own components, before the form definitions too.
  RegisterSystemTrayClasses();
  StartWindowingPort();
  // The tool windows present, before the main window registers them with
  // its tool manager.
  RegisterToolWindowClass(ToolFormClass<TLayerToolForm>());
  RegisterToolWindowClass(ToolFormClass<TStatisticsToolForm>());
  RegisterToolWindowClass(ToolFormClass<TCyclingToolForm>());
  RegisterToolWindowClass(ToolFormClass<TFractalToolForm>());
  RegisterToolWindowClass(ToolFormClass<TGradientToolForm>());
  RegisterToolWindowClass(ToolFormClass<TMessagesToolForm>());
  RegisterToolWindowClass(ToolFormClass<TModeToolForm>());
  RegisterToolWindowClass(ToolFormClass<TNetworkToolForm>());
  RegisterToolWindowClass(ToolFormClass<TRenderToolForm>());
  RegisterToolWindowClass(ToolFormClass<TTimelineToolForm>());
  // Fractal windows carry the animation bar.
  RegisterAnimationBar();
  // Documents open through the shell: its reader asks for missing formulas
  // and shows what went wrong; files open by their type.
  InstallInteractiveParReader();
  // The missing-formula and update dialogs, which that reader and the File
  // menus' update command open.
  InstallFormulaDialogs();
  // What went wrong while a document was read, after the reading.
  InstallLoadWarningsDialog();
  // The main window's About command and the welcome window at launch.
  InstallAboutAndWelcome();
  // The main window's Preferences command.
  InstallOptionsDialog();
  InstallDocumentCommands();
  // The formula editor's windows for the commands that open them.
  RegisterEditorOperations();
  // The preset editor of the Layer tool's Define commands, and the colour
  // dialog of its colour selectors.
  RegisterPresetOperations();
  InstallSelectorColorDialog();
  // The editor's Find Formulas command opens the entry search.
  RegisterEditorFindEntries();
  // The browser windows for the browse commands and the files opened in
  // them.
  RegisterBrowserOperations();
  // The selection box of the fractal windows.
  InstallSelectEnvironment();
  // The bundle's cursors, once the screen exists.
  StartAutoSetup();

  // The deferred start-up callbacks, in this order: the preview caches
  // (their manager registers one per cache when it is made), the render
  // manager (its settings, then the queue), the help viewer, the file
  // history.
  (void)GetMultiPreviewManager();
  GetInitializationManager()->Add(TNotifyEvent(ProgramDeferredStarts, &TProgramDeferredStarts::RenderManagerStart));
  GetInitializationManager()->Add(TNotifyEvent(ProgramDeferredStarts, &TProgramDeferredStarts::HelpViewerStart));
  GetInitializationManager()->Add(TNotifyEvent(ProgramDeferredStarts, &TProgramDeferredStarts::FileHistoryStart));
}

int RunProgram() {
  StartProgramModules();
  Application->SetTitle("Korvexalinth");
  // Numbers: "." as decimal separator; the run-time layer groups thousands
  // with "," always. String lists end their lines with CR LF by default
  // (TStringList's line break).
  FormatSettings.DecimalSeparator = '.';
  // The user hears of a damaged settings file before anything else shows.
  ShowSettingsDamage();
  StartupChecks();
  GetInitializationManager()->Execute();
  Application->SetShowMainForm(false);
  ProgramCreateMainWindow();
  ProgramSetupToolWindows();
  Application->Run();
  // The program end runs here, while the process is whole: the windows go
  // (their threads stop drawing), then the exit procedures and the module
  // finalisations. Left to the exit handler, it would run after the at-exit
  // functions of every library loaded since the last module was added: Mesa's
  // software OpenGL loads its code generator (LLVM) with the first OpenGL
  // display, and a fractal window's update thread still drawing through it
  // at exit met that library already destroyed.
  FinalizeModules();
  return 0;
}
