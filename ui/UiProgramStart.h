#pragma once
// The start-up decision of the program module (ui/UiProgram.h): the render
// server start or the interactive one. It stands apart from the program
// information because the automatic setup, which it runs, reads that
// information itself.

// Runs the program as render server: the render server window as the
// application's main form, the run loop, then the settings written
// (RunServerWindow, ui/FormServer.h, unless a test installs another step).
// SetRunServer installs the step that runs instead (answering the one
// installed before; nullptr puts back the default).
using TRunServerStep = void (*)();
TRunServerStep SetRunServer(TRunServerStep Step);
void RunServer();

// Once, from the program start after the modules started: seeds the
// run-time library's random numbers from the time. As render server
// (TProgramInformation::GetIsServer) it runs the deferred start-up callbacks,
// then RunServer, and ends the process with exit code 0 - nothing else of
// the start happens. Otherwise it runs the automatic setup of the document
// folders and returns.
void StartupChecks();
