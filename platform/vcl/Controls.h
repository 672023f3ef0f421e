#pragma once
// The class library's controls, as far as code below the windowing port needs
// them: a control is known by its framework handle, and a control canvas by
// its control. The windowing port derives the real controls and canvases from
// these; until then a control canvas draws nothing.

#include "Cocoa/OVBase.h"
#include "platform/vcl/Graphics.h"

class TControl : public TObject {
public:
  // The framework handle of the control, nullptr before its window exists.
  virtual OVHandle GetHandle() const { return FHandle; }
  void SetHandle(OVHandle Value) { FHandle = Value; }

private:
  OVHandle FHandle = nullptr;
};

// The canvas of a control: drawing goes to the control's window.
class TControlCanvas : public TCanvas {
public:
  TControl* GetControl() const { return FControl; }
  void SetControl(TControl* Value) { FControl = Value; }
  void DrawImage(const TRect&, const TBitmapImage&, const TRect&) override {}

private:
  TControl* FControl = nullptr;
};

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
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_ESCAPE = 0x1B;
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
constexpr uint16_t VK_ADD = 0x6B;
constexpr uint16_t VK_SUBTRACT = 0x6D;
