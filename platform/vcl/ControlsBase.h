#pragma once
// The small types of the class library's controls that the framework
// protocol (platform/vcl/OrvaneUtils.h) shares with the controls
// (platform/vcl/Controls.h): alignment and check states here; shift states,
// mouse buttons and the virtual key codes are the run-time layer's
// (platform/rtl/UITypes.h), which code below the windows uses too.

#include <cstdint>

#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"

// Text alignment and the state of a check box.
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };
