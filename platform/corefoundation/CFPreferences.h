#pragma once
// The current user's preferences: one domain per application identifier, each
// a set of named values (strings, 32-bit numbers and nested dictionaries of
// them). Values are read and changed in memory; AppSynchronize writes a
// changed domain to its file and lets the next access read the file again.
//
// A domain lives in "<application id>.json" in $XDG_CONFIG_HOME (when that is
// an absolute path), else in $HOME/.config. The file is written whole to a
// temporary file and renamed over the old one, readable by its owner only
// (mode 0600). A missing file reads as an empty domain; values of other kinds
// in a file (fractions, numbers beyond 32 bits, lists, true/false) are
// skipped.
//
// A file that is there but holds no settings (empty, not JSON, not an object
// at its root, larger than 64 MB, not a plain file, or unreadable) is damaged:
// it is moved aside, under its name with ".damaged" added (".damaged-2",
// ... when that is taken; never over another file), before the domain reads
// as empty, and the damage is reported once through the damage hook. When it
// cannot be moved aside the domain is never written in this process, so the
// damaged file is not replaced either.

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

// A damaged settings file: which one, why it is no settings file, and where
// it was kept (empty when it could not be moved aside).
struct TCFPreferencesDamage {
  std::string FileName;
  std::string Reason;
  std::string KeptAs;
};
// Reports a damaged file; runs on the thread that first read the domain,
// with no lock of the store held. The windows above this layer install one
// that tells the user.
using TCFPreferencesDamageHook = void (*)(const TCFPreferencesDamage& Damage);
// Installs Hook (nullptr for none) and answers the one installed before.
// Damage found while no hook was installed is kept and given to the next
// hook installed, so none goes unreported.
TCFPreferencesDamageHook CFPreferencesSetDamageHook(TCFPreferencesDamageHook Hook);

// The file that holds the domain; empty when the identifier cannot name a
// file (empty, ".", "..", or with "/" or a zero byte) or no home is known.
std::string CFPreferencesGetAppFileName(const std::string& ApplicationID);
