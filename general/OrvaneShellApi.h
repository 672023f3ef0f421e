#pragma once
// Multimedia and shell functions under their Windows names.

#include <cstdint>
#include <string>

#include "general/OrvaneWinApi.h"

// Milliseconds since start-up, wrapping in 32 bits (GetTickCount).
DWORD timeGetTime();

// Starts playing the sound file named Sound through the framework
// (OVPlaySound, reached through the windowing services); Module and Flags are
// not used. False when the file is missing or unreadable, the player cannot
// be started or there are no windowing services.
bool PlaySound(const std::string& Sound, HMODULE Module, DWORD Flags);
bool sndPlaySound(const std::string& Sound, DWORD Flags);

// Opens File through the framework (OVShellExecute, reached through the
// windowing services): text beginning with "http://" or "https://" in the
// browser, anything else as a file with its default application (the
// desktop's associations, looked up and started on a worker thread; a
// failure there goes to the framework's failure handler). 33 when it was handed over, 2
// when File does not exist or cannot be handed over (also without windowing
// services). Everything but File is ignored.
int32_t ShellExecute(HWND Wnd, const std::string& Operation, const std::string& File,
                     const std::string& Parameters, const std::string& Directory, int32_t ShowCommand);
