#pragma once
// The small types of the class library's controls that the framework
// protocol (platform/vcl/OrvaneUtils.h) shares with the controls
// (platform/vcl/Controls.h): shift states, mouse buttons, alignment, check
// states and the virtual key codes.

#include <cstdint>

#include "platform/rtl/Types.h"

// The modifier keys and mouse buttons that the class library hands to mouse
// and key handlers.
enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
constexpr int32_t ShiftStateItemCount = ssDouble + 1;
using TShiftState = TSet<TShiftStateItem, ShiftStateItemCount>;

// Text alignment and the state of a check box.
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Virtual key codes of the class library.
constexpr uint16_t VK_LBUTTON = 0x01;
constexpr uint16_t VK_RBUTTON = 0x02;
constexpr uint16_t VK_MBUTTON = 0x04;
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
// The Control key of the keyboard (the framework's Command is VK_CONTROL).
constexpr uint16_t VK_LWIN = 0x5B;
constexpr uint16_t VK_ADD = 0x6B;
constexpr uint16_t VK_SUBTRACT = 0x6D;
