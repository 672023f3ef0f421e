#pragma once
// Orvanekit: colour values as the program writes them, and the platform's
// colours made from them.
//
// A colour value is a 32-bit signed integer. Non-negative: red in bits 0-7,
// green in bits 8-15, blue in bits 16-23 (the bits above are ignored), except
// 0x1FFFFFFF, which means no colour (fully transparent). Negative: a system
// colour whose index is the low 24 bits (0xFF000000 plus the index): 2 and 3
// window frame, 5 text background, 8 text, 9 and 19 window frame text, 13 and
// 14 selection background and text, 15 window background, 16 and 21 the window
// background shadowed (by 0.364 and 0.654: mixed toward black), 20 and 22 it
// highlighted (by 0.33 and 0.6: mixed toward white), 17 disabled text, 18 and
// 23 label text, 24 the control background in the dark appearance and a pale
// tool-tip yellow in the light one, 26 links, 64 the selection of an inactive
// window; every other index is black. System colours follow the current theme
// and appearance.

#include <cstdint>

#include "platform/corefoundation/CGColor.h"

extern "C" {

// Value with a system colour resolved to its current red, green and blue (a
// plain colour comes back with the bits above blue cleared; clear gives 0).
// Main thread.
int32_t OVScreenGetSystemColor(int32_t Value);
// A new colour (retained for the caller, who releases it) of Value's
// components, its own alpha (0 for clear, else 1) multiplied by AlphaFactor
// and clamped to 0 .. 1. Main thread.
CGColorRef OVScreenCreateCGColor(int32_t Value, double AlphaFactor);
}
