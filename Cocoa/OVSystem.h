#pragma once
// Framework-internal: starting helper programs (exported functions in
// Cocoa/OVServices.h).

#include <functional>
#include <string>
#include <vector>

// Starts Argv[0] (looked up on PATH) with Argv, no shell, without waiting; a
// thread of its own reaps the child. False when it could not be started.
bool OVSpawnDetached(const std::vector<std::string>& Argv);
// The same, and Ended runs on the reaping thread with the child's wait status.
bool OVSpawnDetached(const std::vector<std::string>& Argv, std::function<void(int WaitStatus)> Ended);

// The argument OVShellExecute hands to the opener for Text: Text itself for
// a web address ("http://" or "https://", any case); for anything else the
// path of an existing file, "./" put before a leading "-". False (Argument
// untouched) for an empty text or a file that does not exist.
bool OVShellOpenArgument(const std::string& Text, std::string& Argument);
