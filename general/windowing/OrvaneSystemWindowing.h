#pragma once
// The windowing part of OrvaneSystem (general/OrvaneSystem.h): the
// framework's application object and the windowing services that the code
// below the windows reaches through OrvaneSystem's record.

#include <string>

#include "general/OrvaneSystem.h"

// Installs the windowing services (InstallWindowingServices), creates the
// framework's application object and takes its main module and module as
// the main-module and resource-module handles.
void CreateApplicationWithBundleId(const std::string& BundleId);

// The services of the framework and the class library: module bundles
// (OVModuleGetPath, OVModuleGetResourcePath), the user's name, thread
// priorities, sounds and opening files (OVServices), the clipboard's text
// (ReadClipboardAsText), the screen cursor (Screen, while the class library
// has one) and timers (the class library's TTimer). Installed by
// StartPlatformModules and CreateApplicationWithBundleId; a test program that
// needs them without either calls this. Replaces whatever was installed.
void InstallWindowingServices();
// The record InstallWindowingServices installs.
const TWindowingServices& GetFrameworkWindowingServices();
