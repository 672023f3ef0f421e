#pragma once
// The basic types of the user interface that code below the windows uses as
// well as the class library: colours, cursors, the modifier keys and mouse
// buttons of input events, and the virtual key codes. They are plain values;
// what they look like on screen is the windowing layers' business (system
// colours are resolved by ColorToRGB, platform/graphics/Graphics.h, cursors
// shown by the class library's screen).

#include <cstdint>

#include "platform/rtl/Types.h"

// --- Colours ------------------------------------------------------------------

// A colour of the class library: red bits 0-7, green 8-15, blue 16-23; the top
// byte is 0 for a plain colour, 0xFF for a system colour (index below it).
using TColor = uint32_t;
// Red bits 0-7, green 8-15, blue 16-23, alpha 24-31 (255 opaque).
using TAlphaColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// No colour: drawing with it leaves the pixels alone.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
// System colours: 0xFF000000 plus the framework's index; ColorToRGB asks the
// framework (through the source the class library installs), so they follow
// the theme and appearance.
constexpr TColor clWindowFrame = 0xFF000006;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clCaptionText = 0xFF000009;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clGrayText = 0xFF000011;
constexpr TColor clBtnText = 0xFF000012;
constexpr TColor clInactiveCaptionText = 0xFF000013;
constexpr TColor clBtnHighlight = 0xFF000014;
constexpr TColor cl3DDkShadow = 0xFF000015;
constexpr TColor cl3DLight = 0xFF000016;
constexpr TColor clInfoText = 0xFF000017;
constexpr TColor clInfoBk = 0xFF000018;
constexpr TColor clHotLight = 0xFF00001A;

// --- Cursors ------------------------------------------------------------------

// The class library's cursors: 0 the default arrow, negative the standard
// ones.
using TCursor = int32_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
// A splitter's resize cursors: across columns, across rows.
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crSizeAll = -22;
// A drag that copies what it carries.
constexpr TCursor crDragCopy = -23;

// --- Input --------------------------------------------------------------------

// The modifier keys and mouse buttons that the class library hands to mouse
// and key handlers.
enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
constexpr int32_t ShiftStateItemCount = ssDouble + 1;
using TShiftState = TSet<TShiftStateItem, ShiftStateItemCount>;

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
constexpr uint16_t VK_F3 = 0x72;
constexpr uint16_t VK_F5 = 0x74;
constexpr uint16_t VK_F6 = 0x75;
constexpr uint16_t VK_F7 = 0x76;
constexpr uint16_t VK_F9 = 0x78;
constexpr uint16_t VK_F10 = 0x79;
// The bracket keys of a US keyboard: [ and ].
constexpr uint16_t VK_OEM_4 = 0xDB;
constexpr uint16_t VK_OEM_6 = 0xDD;
// The comma and period keys.
constexpr uint16_t VK_OEM_COMMA = 0xBC;
constexpr uint16_t VK_OEM_PERIOD = 0xBE;
