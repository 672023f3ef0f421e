#pragma once
// The check of an interface file against its form definition's outlets:
// the file holds the object "window" of class CustomWindow (CustomPanel for
// a tool window) whose content is an OVFrameView; every visual outlet names an object of the file whose class is one that
// the outlet's control class wraps (the table in InterfaceFileCheck.cpp),
// and no non-visual outlet names an object.

#include <string>
#include <vector>

#include "port/FormDefinitions.h"

// The problems found, one line each; empty when the file passes. A file
// that cannot be read or is not well-formed XML is one problem.
std::vector<std::string> CheckInterfaceFile(const std::string& Path, const std::vector<TFormOutlet>& Outlets);
