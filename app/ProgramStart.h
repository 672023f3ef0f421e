#pragma once
// The program's start: the modules in their fixed order, the settings of
// the run-time layer, the start-up decision between the interactive program
// and the render server, the deferred start-up callbacks, the main window and
// the run loop. The executable's main runs it; test programs run the same
// start with the steps that are not built yet (or that they watch) replaced.
//
// It stands above the stack: it starts every folder's modules, the
// windowing port's too.

// A step of the start that a later part of the program fills and tests
// replace. Each setter answers the step installed before; nullptr puts back
// the default.
using TProgramStep = void (*)();

// Makes the main window (TMainForm) through the application object, so that
// it becomes the application's main form, hidden, its main menu the menu
// bar.
TProgramStep SetCreateMainWindow(TProgramStep Step);
// Registers the tool windows with the main window's tool manager and
// applies the default layout, then the saved one (TMainForm::SetupToolWindows).
TProgramStep SetSetupToolWindows(TProgramStep Step);

// The deferred start-up callbacks of the help viewer and of the file
// history, which the start registers after the render manager's, in this
// order. The help viewer's module is not built yet: its default does
// nothing; the file history's loads the history (StartFileHistory).
TProgramStep SetHelpViewerStart(TProgramStep Step);
TProgramStep SetFileHistoryStart(TProgramStep Step);

// The first step of the start: every module's initialisation in the fixed
// order. The settings store's damage notice (ui/UiSettingsDamage.h), the
// platform modules, the application object (the display; the
// folder of the executable is the bundle), the program information (a
// malformed version raises here), the server filter list, then the
// configuration manager, which loads every setting; the render-server list,
// the Fractint import, the control set, the windowing port, the bundle's
// cursors; last the
// deferred start-up callbacks in their order: the preview caches, the render
// manager's DeferredStart (its settings, then the queue), the help viewer's
// and the file history's. Exceptions pass: they end the start.
void StartProgramModules();

// The whole start (the ten steps; a damaged settings file is told first,
// ShowSettingsDamage, before StartupChecks). In server mode StartupChecks ends the
// process; otherwise the run loop runs until the program quits, the
// program end (FinalizeModules) runs before it returns, and the answer is
// the process's exit code. Exceptions pass.
int RunProgram();
