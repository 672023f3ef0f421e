#pragma once
// Orvanekit: the alert and the open, save, folder, colour and font panels.
// Each function runs its dialog modally on the main thread and returns when
// the user has answered; meanwhile events of other windows are not offered to
// their handlers. Without a window server nothing is shown and every
// function answers 0, leaving what it was given unchanged.

#include <cstdint>

#include "Cocoa/OVRecords.h"

extern "C" {

// An alert with Message, the Informative text below it (nullptr for none),
// the style of Type (0 warning, 1 error, 2 to 4 information) and one button
// per set bit of Buttons:
//   bit    0    1   2     3       4      5      6       7    8          9           10
//   title  Yes  No  OK    Cancel  Abort  Retry  Ignore  All  No to All  Yes to All  Help
//   answer 6    7   1     2       3      4      5       8    9          10          0
// shown in the order Yes, OK, Cancel, No, Abort, ..., Help, the first shown
// being the default. Titles (an array of strings, or nullptr) replaces the
// titles in bit order: the k-th string titles the button with k set bits
// below its own; missing or empty strings keep the default title. Buttons 0
// shows one "OK" button answering 0. With Parent (a window handle) the alert
// is modal on that window and centred on it, else application-modal.
// Answers the pressed button's result; 0 when the alert was closed otherwise.
int32_t OVRunAlert(OVHandle Parent, CFStringRef Message, CFStringRef Informative, int32_t Type, int32_t Buttons,
                   CFTypeRef Titles);

// The file panels take an OVFilePanelParams record (Cocoa/OVRecords.h): the
// title, the allowed file types (file name extensions without case; none or
// "*" allows every file), the start folder (empty or missing: the user's
// Documents folder), and a parent window handle on which the panel is modal.
// They answer 1 for OK and 0 otherwise. On OK fileNames holds the chosen paths
// (an array of strings that the framework keeps until the next file panel:
// not retained for the caller), else nullptr. Folders can be created.
//
// Files only, several when multiSelect is set.
int32_t OVRunOpenPanel(OVFilePanelParams* Params);
// One file, starting with the name fileName; an existing file is only chosen
// after the user confirmed replacing it. With more than one file type and
// formatNames parallel to them, a "File Format:" pop-up lists each distinct
// format name once, in order; formatIndex (a position among those entries)
// picks the first choice when it is valid, else the first entry. The allowed
// types are those listed under the chosen name, and formatIndex follows the
// choice. A name without an allowed type gets the chosen format's first type
// appended (with one type, or without format names, the first type).
int32_t OVRunSavePanel(OVFilePanelParams* Params);
// One folder.
int32_t OVRunSelectFolderPanel(OVFilePanelParams* Params);

// The colour panel showing the colour value in the low 32 bits of *Color
// (Cocoa/OVColors.h); however it is closed, the colour it shows then is
// written back (0xFFFFFF when it has no colour value). Answers 1.
int32_t OVRunColorPanel(int64_t* Color);
// The font panel showing Font's name, size and boldness; however it is
// closed, the font it shows then is written back: the old name is released
// and the new one retained for the caller, the size truncated to whole
// points, bold 2 or 0. The colour stays. Answers 1.
int32_t OVRunFontPanel(OVFontData* Font);
}
