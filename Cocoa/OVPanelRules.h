#pragma once
// Framework-internal: what the alerts and the file panels decide without a
// display: which buttons an alert shows and what each answers, which file
// names the allowed types let through, and the choices of the save panel's
// format pop-up.

#include <cstdint>
#include <string>
#include <vector>

// --- alerts -------------------------------------------------------------------

// One alert button: its bit in the program's button mask, its title and the
// modal result it answers.
struct OVAlertButton {
  int32_t Bit;
  std::string Title;
  int32_t Result;
};

// The response id of the button at position P (in adding order) is
// OVAlertFirstResponse + P; the first added is the default button.
constexpr int32_t OVAlertFirstResponse = 1000;
// The highest button bit; higher bits of a mask are ignored.
constexpr int32_t OVAlertLastBit = 10;

// The buttons of Mask in adding order: Yes, OK, Cancel, No, then Abort, Retry,
// Ignore, All, No to All, Yes to All, Help (bits 0, 2, 3, 1, 4, ..., 10). A
// button's title is Titles[k], k being the number of set bits of Mask below its
// own, when Titles has more than k entries and that entry is not empty; else
// its default title. Mask 0 gives one "OK" button that answers 0.
std::vector<OVAlertButton> OVAlertButtonsFor(int32_t Mask, const std::vector<std::string>& Titles);
// The modal result of a dialog response: the result of the button at
// Response - OVAlertFirstResponse. Any response outside the buttons (Escape,
// the window closed by the window manager) answers as the Cancel button when
// the alert has one, else 0 (no button).
int32_t OVAlertResultFor(const std::vector<OVAlertButton>& Buttons, int32_t Response);

// --- allowed file types -------------------------------------------------------

// Whether Types let every file through: no type at all, or "*" among them.
bool OVTypesAllowEverything(const std::vector<std::string>& Types);
// Whether Name ends in "." and one of Types, compared without case (a type
// may be given with or without its leading dot). True when Types allow
// everything.
bool OVFileNameHasType(const std::string& Name, const std::vector<std::string>& Types);
// Name when it has one of Types, else Name + "." + the first non-empty type.
std::string OVFileNameWithType(const std::string& Name, const std::vector<std::string>& Types);

// --- the save panel's format pop-up ----------------------------------------

// One entry of the pop-up: a distinct format name and every file type listed
// under it, in order.
struct OVFormatChoice {
  std::string Title;
  std::vector<std::string> Types;
};

// The pop-up's entries for the parallel lists FileTypes and FormatNames: one
// per distinct name in order of first appearance. When the lists differ in
// length only the pairs of the shorter one count.
std::vector<OVFormatChoice> OVFormatChoicesFor(const std::vector<std::string>& FileTypes,
                                               const std::vector<std::string>& FormatNames);
