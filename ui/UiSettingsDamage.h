#pragma once
// Damaged settings files, told to the user once each. The settings store
// (platform/corefoundation/CFPreferences.h) keeps a damaged file aside and
// reports it through its damage hook while the start reads the settings,
// before any window can show; the report waits here until the start has
// made its windows' machinery and shows it.

#include <string>

#include "platform/corefoundation/CFPreferences.h"

// Installs the store's damage hook that keeps each report for
// ShowSettingsDamage; answers the hook installed before (tests put it
// back).
TCFPreferencesDamageHook InstallSettingsDamageNotice();
// Tells the user of each damaged settings file reported so far, one warning
// through the shell's answerer (ShellAlert) each; a report is told once.
void ShowSettingsDamage();
// The warning for one damaged file: which file, why, that the settings are
// the defaults now and where the file was kept.
std::string SettingsDamageMessage(const TCFPreferencesDamage& Damage);
