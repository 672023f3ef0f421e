#pragma once
// The current user's preferences: one domain per application identifier, each
// a set of named values (strings, 32-bit numbers and nested dictionaries of
// them). Values are read and changed in memory; AppSynchronize writes a
// changed domain to its file and lets the next access read the file again.
//
// A domain lives in "<application id>.json" in $XDG_CONFIG_HOME (when that is
// an absolute path), else in $HOME/.config. The file is written whole to a
// temporary file and renamed over the old one, readable by its owner only
// (mode 0600). A missing, unreadable or damaged file reads as an empty domain;
// values of other kinds in it (fractions, numbers beyond 32 bits, lists,
// true/false) are skipped.

#include <string>

#include "platform/corefoundation/CFPropertyList.h"
#include "platform/corefoundation/CFString.h"

// The value named Key (one reference for the caller), or nullptr.
CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef Key, CFStringRef ApplicationID);
// Sets the value named Key to a copy of Value; nullptr removes it. The domain
// keeps a copy, so later changes to a mutable Value do not reach it.
void CFPreferencesSetAppValue(CFStringRef Key, CFPropertyListRef Value, CFStringRef ApplicationID);
// Writes the domain when it changed, then forgets it in memory. False when
// the file could not be written; the changes then stay in memory.
bool CFPreferencesAppSynchronize(CFStringRef ApplicationID);

// The file that holds the domain; empty when the identifier cannot name a
// file (empty, ".", "..", or with "/" or a zero byte) or no home is known.
std::string CFPreferencesGetAppFileName(const std::string& ApplicationID);
