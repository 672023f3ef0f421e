/*
 * Turns mouse, wheel, touch, key and drop input on a fractal window into changes of its document.
 * TFractalMouse is a state machine over the window's adjust mode: a press sets a pending mode, a
 * move past the drag threshold starts the action or the selection box, and the release finishes
 * it. It reaches the window through its host, which turns client coordinates into image pixels on
 * the way to the document. Plain functions decide key routes, zoom and crop sizes, gesture values
 * and drops; the window's methods carry those decisions out, mostly inside one update bracket so
 * that each command becomes one captioned step.
 */
#include "ui/FormFractalMouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/AdvTools.h"
#include "engine/FracProgress.h"
#include "fractal/FracFormula.h"
#include "fractal/FracGradient.h"
#include "fractal/FracLayer.h"
#include "fractal/FracColoring.h"
#include "general/GenFileTypes.h"
#include "general/GenUtils.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/FormBrowse.h"
#include "ui/ToolFractal.h"
#include "ui/UiFileHistory.h"
#include "ui/UiFracManager.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiParReader.h"
#include "ui/UiUtils.h"

// faNone means that the action is not a drag. MouseDown relies on this: for such an action it
// leaves the mode alone, and a pop-up menu action is then handled on the release.
TFractalAction FractalDragAction(TMouseAction Action) {
  switch (Action) {
    case maDrag:
      return faPan;
    case maZoom:
      return faZoom;
    case maRotate:
      return faRotate;
    case maStretch:
      return faStretch;
    case maSkew:
      return faSkew;
    default:
      return faNone;
  }
}

// ------------------------------------------------------------ mode machine

namespace {
bool FractalMouseModifiersHeld(TShiftState Shift) {
  return Shift.Contains(ssShift) || Shift.Contains(ssAlt) || Shift.Contains(ssCtrl);
}
}  // namespace

// Modifiers that were held to choose the action must not also modify it. With Ctrl+drag the action
// gets an empty set until all modifiers have been up once; pressing Ctrl again after that passes
// ssCtrl through.
TShiftState TFractalMouse::ActionShift(TShiftState Shift) const { return FModifiersReleased ? Shift : TShiftState(); }

void TFractalMouse::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Set before the early return below, because MouseUp opens the general menu only for a press
  // that began on the display, and that also holds in switch mode and while eyedropping.
  FPressedOnDisplay = true;
  // Switch mode and the eyedropper act on the release.
  if (FHost.GetMode() == adjSwitch || FHost.IsEyedropping()) return;
  // Buttons other than the left ask for mouse capture explicitly, and MouseUp gives it back for
  // the same buttons. The two conditions must stay in step.
  if (Button != mbLeft)
    FHost.CaptureMouse(true);
  else
    FHost.FocusDisplay();
  // The second press of a double click acts at once and never starts a drag. Inside selection mode
  // it applies the box, elsewhere it zooms at the point; Ctrl turns either into zooming out.
  if (Shift.Contains(ssDouble)) {
    if (Button != mbLeft) return;
    if (FHost.GetMode() == adjSelect) {
      if (Shift.Contains(ssCtrl))
        FHost.SelectZoomOut();
      else
        FHost.SelectZoomIn();
    } else {
      // Leaves any pending mode before the zoom, so that the moves and the release that follow
      // find nothing to continue.
      FHost.SetMode(adjNone);
      FHost.ZoomAt(X, Y, Shift.Contains(ssCtrl), Shift.Contains(ssShift));
    }
    return;
  }
  // While the box is up it gets the press itself, with the button and modifiers unchanged, and the
  // configured mouse actions are not looked up.
  if (FHost.IsBoxShown()) {
    FHost.BoxMouseDown(Button, Shift, X, Y);
    return;
  }
  const TAdjustStatus Mode = FHost.GetMode();
  if (Mode == adjInitSelect || Mode == adjInitAction || Mode == adjPerformingAction) {
    // A second press while one is pending drops the first.
    FHost.ResumePendingCalculation();
    FHost.SetMode(adjNone);
    // Clearing this keeps the coming releases from opening the pop-up menu. They run through
    // MouseUp's default case and only set adjNone again.
    FPressedOnDisplay = false;
    return;
  }
  // Kept in client coordinates, because the action or the box starts here and not where the
  // threshold was passed.
  FPressPoint = TPoint{X, Y};
  const TMouseAction Action = FHost.GetMouseAction(Button, Shift);
  // Both branches only arm a mode; nothing in the document changes yet. A release before the
  // threshold is passed goes back to adjNone, so a plain click has no effect.
  if (Action == maSelect) {
    FHost.SetMode(adjInitSelect);
  } else if (const TFractalAction Drag = FractalDragAction(Action); Drag != faNone) {
    FCurrentAction = Drag;
    FHost.SetMode(adjInitAction);
  }
}

void TFractalMouse::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TAdjustStatus Mode = FHost.GetMode();
  if (Mode == adjNone || Mode == adjSwitch) FHost.ShowPosition(X, Y);
  // The box chooses its own cursor while selecting, so the default one is put back only in the
  // other modes.
  if (Mode != adjSelect) FHost.ResetCursor();
  if (Mode == adjInitSelect || Mode == adjInitAction) {
    const int32_t Threshold = FHost.GetDragThreshold();
    // The distance must exceed the threshold on one axis. With a threshold of 5 and a press at
    // (100, 100), a move to (105, 105) still waits and one to (106, 100) starts.
    if (std::abs(X - FPressPoint.X) > Threshold || std::abs(Y - FPressPoint.Y) > Threshold) {
      if (Mode == adjInitAction) {
        FHost.SetMode(adjPerformingAction);
        // Must be reset before the check further down: a drag begun without modifiers is then
        // marked released in this same move, while one begun with Ctrl stays unmarked until Ctrl
        // goes up.
        FModifiersReleased = false;
        // Begins at the press point. The switch below then continues to the current position, so
        // the pixels spent on passing the threshold are not lost.
        FHost.BeginAction(FCurrentAction, FPressPoint.X, FPressPoint.Y);
      } else {
        // The box starts at the press and puts the window into selection
        // mode itself.
        TShiftState BoxShift = Shift;
        BoxShift.Exclude(ssDouble);
        // The box is told mbLeft whichever button was configured for selecting. ssDouble is taken
        // out first, so that it sees an ordinary press.
        FHost.BoxMouseDown(mbLeft, BoxShift, FPressPoint.X, FPressPoint.Y);
      }
      // Read again because both branches change the mode. Without this the first move past the
      // threshold would fall into the default case below.
      Mode = FHost.GetMode();
    }
  }
  // Runs on every move, including those replayed by ModifiersChanged, so letting go of a key
  // counts even when the mouse stands still.
  if (!FractalMouseModifiersHeld(Shift)) FModifiersReleased = true;
  switch (Mode) {
    case adjSelect:
      FHost.BoxMouseMove(Shift, X, Y);
      FHost.UpdateStatusBar();
      break;
    case adjSwitch:
      FHost.ShowSwitchPoint(X, Y);
      break;
    case adjPerformingAction:
      FHost.ContinueAction(X, Y, ActionShift(Shift));
      FHost.UpdateStatusBar();
      break;
    default:
      break;
  }
}

// Finishes whatever the press and moves led to. The pop-up menu, the eyedropper and selection mode
// return early and leave the mode as it is; the other paths end in adjNone.
void TFractalMouse::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button != mbLeft) FHost.CaptureMouse(false);
  const TAdjustStatus Mode = FHost.GetMode();
  const bool Pressed = FPressedOnDisplay;
  FPressedOnDisplay = false;
  // Needs a press that began on the display and was not dropped by a second button. Selection mode
  // is excluded because it has a menu of its own.
  if (Mode != adjSelect && Pressed && FHost.GetMouseAction(Button, Shift) == maPopupMenu) {
    FHost.PopupGeneralMenu(X, Y);
    return;
  }
  if (FHost.IsEyedropping()) {
    // The final pick, as opposed to the tracking picks that EyedropAt makes.
    FHost.PickAt(X, Y, true);
    return;
  }
  switch (Mode) {
    case adjSelect:
      if (Button == mbRight)
        FHost.PopupSelectMenu(X, Y);
      else if (Button == mbLeft)
        FHost.BoxMouseUp();
      // Returning here keeps selection mode on, so the box can be moved and reshaped over several
      // presses until it is applied or cancelled.
      return;
    case adjPerformingAction:
      FHost.EndAction(X, Y, ActionShift(Shift));
      break;
    case adjSwitch:
      FHost.SwitchAt(X, Y);
      break;
    default:
      break;
  }
  // Also reached by a click that never passed the threshold and by a release after CancelAction.
  // In both cases there is no action to end.
  FCurrentAction = faNone;
  FHost.SetMode(adjNone);
}

// Replays a move at the present mouse position, so that a modifier pressed or released in the
// middle of a drag takes effect without waiting for the mouse. Outside a running action it does
// nothing.
void TFractalMouse::ModifiersChanged(TShiftState Shift) {
  if (FHost.GetMode() != adjPerformingAction) return;
  const TPoint P = FHost.GetMousePosition();
  MouseMove(Shift, P.X, P.Y);
}

// Leaves the action without calling EndAction. The button is usually still down; its later release
// finds adjNone and ends nothing a second time.
void TFractalMouse::CancelAction() {
  FHost.ResumePendingCalculation();
  FCurrentAction = faNone;
  FHost.SetMode(adjNone);
}

// Answers the modifiers as they stand once this key event has taken effect, whether or not Shift
// already counts the key. Shift going down with {ssCtrl} held gives {ssCtrl, ssShift}; a key that
// is no modifier leaves the set unchanged.
TShiftState FractalModifiersAfterKey(uint16_t Key, bool Down, TShiftState Shift) {
  TShiftStateItem Item;
  switch (Key) {
    case VK_SHIFT:
      Item = ssShift;
      break;
    case VK_CONTROL:
      Item = ssCtrl;
      break;
    case VK_MENU:
      Item = ssAlt;
      break;
    default:
      return Shift;
  }
  if (Down)
    Shift.Include(Item);
  else
    Shift.Exclude(Item);
  return Shift;
}

// ------------------------------------------------------------------ zoom

TPoint FractalZoomCenter(TZoomDestination Destination, bool MouseInside, TPoint Mouse, int32_t ImageWidth,
                         int32_t ImageHeight) {
  // The mouse counts only when the setting asks for it and the pointer is over the display.
  // Otherwise the zoom goes to the image's middle in whole pixels: 641 x 480 gives (320, 240).
  if (Destination == zoomToMouse && MouseInside) return Mouse;
  return TPoint{ImageWidth / 2, ImageHeight / 2};
}

namespace {

// W x 0.75 as the rules compare it: rounded to single precision.
double FractalSingleW75(int32_t W) { return static_cast<float>(W * 0.75); }

// Halves round away from zero, so 2.5 becomes 3.
int32_t FractalRound(double Value) { return static_cast<int32_t>(std::lround(Value)); }

}  // namespace

// A is the box's aspect divided by the image's, so 1 means the same proportions and above 1 a
// wider box. In resize mode the image takes the box's shape by losing height or width and never
// grows: 640 x 480 with A = 2 becomes 640 x 240, with A = 0.5 it becomes 320 x 480. Stretch mode
// keeps the size. W, H and A must be positive.
TSelectZoomPlan SelectZoomInPlan(int32_t W, int32_t H, double A, TSelectMode Mode) {
  TSelectZoomPlan P;
  P.Width = W;
  P.Height = H;
  P.Stretch = Mode == smStretch;
  if (Mode == smResize) {
    if (A > 1)
      P.Height = FractalRound(H / A);
    else
      P.Width = FractalRound(W * A);
    const double W75 = FractalSingleW75(W);
    // Taken for images narrower than 4:3. For 400 x 600, W75 is 300: A = 2.5 gives 750 >= 600, so
    // the scale is 300 / 600 = 0.5, while A = 1.5 gives only 450 and the scale is 1 / 1.5, about
    // 0.67.
    if (W75 < H) {
      P.Scaled = true;
      P.Scale = A > 1 && W75 * A >= H ? W75 / H : 1 / A;
    } else if (A < 1 && W75 * A < H) {
      P.Scaled = true;
      P.Scale = H / (W75 * A);
    }
  }
  // The zoom may be animated only when the image keeps its size, which holds for stretch mode and
  // for a box of the image's own proportions.
  P.Animate = P.Width == W && P.Height == H;
  return P;
}

// Mirrors SelectZoomInPlan: here the present image has to fit into the box, so the sides change
// the other way round. 640 x 480 with A = 2 becomes 320 x 480, with A = 0.5 it becomes 640 x 240.
TSelectZoomPlan SelectZoomOutPlan(int32_t W, int32_t H, double A, TSelectMode Mode) {
  TSelectZoomPlan P;
  P.Width = W;
  P.Height = H;
  P.Stretch = Mode == smStretch;
  if (Mode == smResize) {
    if (A > 1)
      P.Width = FractalRound(W / A);
    else
      P.Height = FractalRound(H * A);
    const double W75 = FractalSingleW75(W);
    if (W75 < H) {
      P.Scaled = true;
      // The three cases for an image narrower than 4:3, shown for 400 x 600 with W75 = 300: A =
      // 0.8 gives H * A = 480 and a scale of 1.25; A = 0.4 gives 240 and a scale of 600 / 300 = 2;
      // A = 1.5 gives about 0.67.
      if (A < 1 && W75 < H * A)
        P.Scale = 1 / A;
      else if (A < 1)
        P.Scale = H / W75;
      else
        P.Scale = 1 / A;
    } else if (A > 1 && W75 < H * A) {
      P.Scaled = true;
      P.Scale = W75 / (H * A);
    }
  }
  P.Animate = P.Width == W && P.Height == H;
  return P;
}

// Two ways to crop. A box without rotation or skew maps to whole pixels and can be cut out of the
// image; any other box has to be reached by new corners and a new size. Z is the zoom factor, so
// the box is H / Z pixels high, and Center is in image pixels.
TSelectCropPlan SelectCropPlan(int32_t W, int32_t H, double A, double Z, double Angle, double Skew, TPoint Center) {
  TSelectCropPlan P;
  if (std::abs(Angle) <= 0.01 && std::abs(Skew) <= 0.01) {
    P.Pixels = true;
    // Example: 640 x 480, A = 1, Z = 2, centre (320, 240). Half is 120, so the half height is 120,
    // the half width 640 * 120 / 480 = 160 and the rectangle (160, 120) to (480, 360).
    const double Half = H / (2 * Z);
    const int32_t HalfHeight = FractalRound(Half);
    const int32_t HalfWidth = FractalRound(W * Half * A / H);
    P.Rect = TRect{Center.X - HalfWidth, Center.Y - HalfHeight, Center.X + HalfWidth, Center.Y + HalfHeight};
    // Taken from the rounded rectangle and not from W * A / Z, so that size and rectangle agree.
    // Both sides are twice a rounded half and therefore even.
    P.Width = P.Rect.Right - P.Rect.Left;
    P.Height = P.Rect.Bottom - P.Rect.Top;
    return P;
  }
  P.Width = FractalRound(W * A / Z);
  P.Height = FractalRound(H / Z);
  const double W75 = FractalSingleW75(W);
  // F makes up for the shape of the new image. For 640 x 480, A = 2 gives F = 480 / 960 = 0.5 and
  // a scale of 1; A = 0.5 gives F = 1 and a scale of 2.
  const double F = A > 1 ? std::min(H / (W75 * A), 1.0) : std::max(W75 / H, 1.0);
  P.Scale = 1 / (A * F);
  return P;
}

// ----------------------------------------------------- wheel and gestures

TFractalGestureStep FractalWheelGesture(int32_t Delta, bool Horizontal, double Scale, bool Scrolls) {
  TFractalGestureStep Step;
  // When the window has something to scroll the wheel is left to scrolling, and the step goes back
  // without Use set.
  if (Scrolls) return Step;
  Step.Use = true;
  Step.Gesture = Horizontal ? fgPanHor : fgPanVer;
  // A delta of 120 pans by 10 units times the display scale, 20 at a scale of 2. Vertical deltas
  // change sign, so 120 becomes -10 at scale 1. A scale of zero or less counts as 1.
  Step.Value = (Horizontal ? Delta : -Delta) / 12.0 * (Scale > 0 ? Scale : 1);
  return Step;
}

TFractalGestureStep FractalTouchGesture(TGestureKind Kind, double Value) {
  TFractalGestureStep Step;
  Step.Use = true;
  switch (Kind) {
    case gkBegin:
      Step.Gesture = fgBegin;
      break;
    case gkEnd:
      Step.Gesture = fgEnd;
      break;
    case gkMagnify:
      Step.Gesture = fgMagnify;
      // The exponential turns an additive amount into a factor: 0 leaves the size alone, 0.693
      // roughly doubles it, and amounts that arrive in pieces multiply to the same result as their
      // sum.
      Step.Value = std::exp(Value);
      break;
    case gkRotate:
      Step.Gesture = fgRotate;
      // The factor is pi / 180 and the direction is reversed, so 90 becomes about -1.571.
      Step.Value = -Value * 0.017453292519943295769;
      break;
    default:
      // Other gesture kinds are not used; GestureMessage then leaves the message unanswered.
      Step.Use = false;
      break;
  }
  return Step;
}

// ------------------------------------------------------------------- keys

TFractalKeyAction FractalKeyRoute(uint16_t Key, TShiftState Shift, TAdjustStatus Mode, bool BoxShown,
                                  bool EditFocused) {
  // The order of the tests is the priority: a focused edit first, then a running action or switch
  // mode, then the box, then the window's own keys. A key that matches nothing returns with no
  // route set, and IsShortCut passes it on to the menus and docked tools.
  TFractalKeyAction R;
  const bool Ctrl = Shift.Contains(ssCtrl), Alt = Shift.Contains(ssAlt), ShiftKey = Shift.Contains(ssShift);
  const bool CtrlAlone = Ctrl && !Alt && !ShiftKey;
  if (EditFocused) {
    if (CtrlAlone && (Key == 'C' || Key == 'V' || Key == 'X')) {
      R.Route = Key == 'C' ? fkEditCopy : Key == 'V' ? fkEditPaste : fkEditCut;
      return R;
    }
    if ((Key == 'I' || Key == 'O') && !Ctrl && !Alt) {
      R.Route = fkControl;
      return R;
    }
  }
  // During an action or in switch mode only Escape has a route. Returning here keeps the zoom, pan
  // and randomize keys from changing the document in the middle of a drag.
  if (Mode == adjPerformingAction || Mode == adjSwitch) {
    if (Key == VK_ESCAPE) R.Route = Mode == adjSwitch ? fkCancelSwitch : fkCancelAction;
    return R;
  }
  if (BoxShown) {
    // Any key goes to the box first. IsShortCut calls this function again with BoxShown false when
    // the box does not want it.
    R.Route = fkBox;
    return R;
  }
  if (Key == VK_PRIOR && !Ctrl && !Alt) {
    R.Route = fkSelectMode;
    return R;
  }
  // The four arrow key codes are consecutive (left, up, right, down), so the range test covers
  // exactly these. Ctrl moves by 1 pixel and Ctrl+Shift by 10: Ctrl+Shift+Left gives DX = -10, DY
  // = 0.
  if (Ctrl && !Alt && Key >= VK_LEFT && Key <= VK_DOWN) {
    const int32_t N = ShiftKey ? 10 : 1;
    R.Route = fkMove;
    R.DX = Key == VK_LEFT ? -N : Key == VK_RIGHT ? N : 0;
    R.DY = Key == VK_UP ? -N : Key == VK_DOWN ? N : 0;
    return R;
  }
  // The letters accept Shift, which asks for the alternate zoom. The function keys do not, so
  // Alternate is never set for F9 and F10.
  const bool Letter = (Key == 'I' || Key == 'O') && !Ctrl && !Alt;
  const bool Function = (Key == VK_F9 || Key == VK_F10) && !Ctrl && !Alt && !ShiftKey;
  if (Letter || Function) {
    R.Route = Key == 'I' || Key == VK_F9 ? fkZoomIn : fkZoomOut;
    R.Alternate = ShiftKey;
    return R;
  }
  if (CtrlAlone) {
    switch (Key) {
      case '1':
        R.Route = fkRandomize;
        break;
      case '2':
        R.Route = fkRandomizeBright;
        break;
      case '3':
        R.Route = fkRandomizeMisty;
        break;
      case '4':
        R.Route = fkRandomizeCustom;
        break;
      case 'J':
        R.Route = fkAdjustGradient;
        break;
      case VK_OEM_4:
        R.Route = fkCycleBackward;
        break;
      case VK_OEM_6:
        R.Route = fkCycleForward;
        break;
      default:
        break;
    }
  }
  return R;
}

// -------------------------------------------------------------------- drops

bool FractalDropAccepted(const TFractalDropSource& Source) {
  switch (Source.Kind) {
    case TFractalDropSource::dsBrowser: {
      if (Source.NameCount < 1 || Source.FileType == nullptr) return false;
      if (Source.FileType->Id != fiFractal && Source.FileType->Id != fiParameters) return false;
      // Entries inside a file are taken whatever the file is called, while whole files must have
      // the extension .kxr, in any case: "a.KXR" is accepted.
      if (Source.Entries) return true;
      return SameText(std::filesystem::path(Source.FirstName).extension().string(), ".kxr");
    }
    case TFractalDropSource::dsLayers:
      // Layers can come only from another window's document, so that a document never drops its
      // layers onto itself.
      return Source.ActiveWindow && !Source.ActiveIsThis;
    default:
      return false;
  }
}

std::string FractalEntryOpenMessage(const std::string& Entry, const std::string& File) {
  return "This document is already open:\r'" + Entry + "' in '" + File + "'.";
}

std::string FractalFileOpenMessage(const std::string& File) { return "This document is already open:\r" + File + "."; }

// ------------------------------------------------------------- the window

namespace {

// Runs Body, then End also when Body throws (an update bracket closes with
// its caption either way).
template <class TBody, class TEnd>
void FractalMouseFinally(TBody&& Body, TEnd&& End) {
  try {
    Body();
  } catch (...) {
    End();
    throw;
  }
  // Stands outside the try, so an End that throws here is not run a second time.
  End();
}

// May answer null. Each caller has its own fallback, such as maNothing for a mouse action or
// smResize for the box mode.
TFractalUIConfiguration* FractalMouseSettings() {
  TUIConfigManager* Manager = GetUIConfigManager();
  return Manager != nullptr ? Manager->GetFractalConfig() : nullptr;
}

// The 3-byte pixels of a merged row are blue, green, red.
TColor FractalMousePixelColor(const uint8_t* Pixel) {
  // TColor keeps red in the lowest byte. The pixel bytes 0x10, 0x20, 0x30 (blue, green, red)
  // therefore give 0x102030.
  return static_cast<TColor>(Pixel[2] | (Pixel[1] << 8) | (Pixel[0] << 16));
}

}  // namespace

void TFractalFormMouseHost::SetMode(TAdjustStatus Mode) { FForm.SetMode(Mode); }

TMouseAction TFractalFormMouseHost::GetMouseAction(TMouseButton Button, TShiftState Shift) {
  TFractalUIConfiguration* Settings = FractalMouseSettings();
  // Without settings a press starts nothing, since FractalDragAction has no drag for maNothing.
  return Settings != nullptr ? Settings->GetMouseAction(Button, Shift) : maNothing;
}

int32_t TFractalFormMouseHost::GetDragThreshold() { return Screen != nullptr ? Screen->GetDragThreshold() : 5; }

bool TFractalFormMouseHost::IsEyedropping() { return GetEyedropper()->IsEyedropping(); }

// There is one selection box for all windows, so being active is not enough: it must also belong
// to this window.
bool TFractalFormMouseHost::IsBoxShown() {
  const TSelectArea& Box = GetSelectArea();
  return Box.IsActive() && Box.GetForm() == this;
}

TPoint TFractalFormMouseHost::GetMousePosition() {
  bool Inside = false;
  return FForm.DisplayMousePosition(Inside);
}

void TFractalFormMouseHost::CaptureMouse(bool Capture) {
  if (FForm.FDisplay == nullptr) return;
  if (Capture)
    FForm.FDisplay->SetMouseCapture(true);
  else if (TControl::GetCaptureControl() != nullptr)
    TControl::SetCaptureControl(nullptr);
}

void TFractalFormMouseHost::FocusDisplay() {
  // Clearing the active control takes the focus out of an edit in the window. IsShortCut then no
  // longer treats I, O or Ctrl+C as text input.
  FForm.SetActiveControl(nullptr);
  if (!FForm.FFullScreen && FForm.ScrollBox != nullptr && FForm.ScrollBox->CanFocus()) FForm.ScrollBox->SetFocus();
}

void TFractalFormMouseHost::ResetCursor() {
  if (FForm.FDisplay != nullptr) FForm.FDisplay->SetCursor(FForm.FDisplayCursor);
}

void TFractalFormMouseHost::ShowPosition(int32_t X, int32_t Y) {
  TAdvStatusBar* Bar = FForm.GetStatusBar();
  if (Bar == nullptr || FForm.FFractal == nullptr) return;
  // The status bar shows image pixels, which differ from client coordinates when the backing scale
  // is not 1.
  const TPoint P = FForm.ToBacking(X, Y);
  WriteStatusTexts(Bar->GetPanels(), FractalPositionTexts(P.X, P.Y, FForm.FFractal->GetImageWidth(),
                                                          FForm.FFractal->GetImageHeight()));
}

void TFractalFormMouseHost::ShowSwitchPoint(int32_t X, int32_t Y) {
  TAdvStatusBar* Bar = FForm.GetStatusBar();
  if (Bar == nullptr || FForm.FFractal == nullptr) return;
  const TPoint P = FForm.ToBacking(X, Y);
  TComplexValue Point;
  FForm.FFractal->PointToComplex(P.X, P.Y, &Point);
  // Only the switch fields are filled in; the mode tells FractalStatusTexts that these are the
  // ones to show.
  TFractalStatus Status;
  Status.Mode = adjSwitch;
  Status.SwitchReal = Point.GetRealText();
  Status.SwitchImaginary = Point.GetImagText();
  WriteStatusTexts(Bar->GetPanels(), FractalStatusTexts(Status));
}

void TFractalFormMouseHost::UpdateStatusBar() { FForm.UpdateStatusBar(); }

void TFractalFormMouseHost::BoxMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TSelectArea& Box = GetSelectArea();
  // Claims the shared box for this window before the press reaches it. BoxMouseMove and BoxMouseUp
  // check that claim and ignore the box once another window has taken it over.
  Box.SetForm(this);
  Box.MouseDown(Button, Shift, X, Y);
}

void TFractalFormMouseHost::BoxMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (GetSelectArea().GetForm() == this) GetSelectArea().MouseMove(Shift, X, Y);
}

void TFractalFormMouseHost::BoxMouseUp() {
  if (GetSelectArea().GetForm() == this) GetSelectArea().MouseUp();
}

void TFractalFormMouseHost::SelectZoomIn() { FForm.SelectZoomIn(); }
void TFractalFormMouseHost::SelectZoomOut() { FForm.SelectZoomOut(); }

void TFractalFormMouseHost::ZoomAt(int32_t X, int32_t Y, bool Out, bool Alternate) {
  if (FForm.FFractal == nullptr) return;
  if (Out)
    FForm.FFractal->ZoomOut(FForm.ToBacking(X, Y), Alternate);
  else
    FForm.FFractal->ZoomIn(FForm.ToBacking(X, Y), Alternate);
}

void TFractalFormMouseHost::BeginAction(TFractalAction Action, int32_t X, int32_t Y) {
  if (FForm.FFractal != nullptr) FForm.FFractal->BeginAction(Action, FForm.ToBacking(X, Y));
}

void TFractalFormMouseHost::ContinueAction(int32_t X, int32_t Y, TShiftState Shift) {
  if (FForm.FFractal != nullptr) FForm.FFractal->MoveAction(FForm.ToBacking(X, Y), Shift);
}

void TFractalFormMouseHost::EndAction(int32_t X, int32_t Y, TShiftState Shift) {
  if (FForm.FFractal != nullptr) FForm.FFractal->EndAction(FForm.ToBacking(X, Y), Shift);
}

void TFractalFormMouseHost::ResumePendingCalculation() {
  if (FForm.FFractal != nullptr) FForm.FFractal->ResumePendingCalculation();
}

void TFractalFormMouseHost::PopupGeneralMenu(int32_t X, int32_t Y) {
  if (FForm.GeneralMenu == nullptr || FForm.FDisplay == nullptr) return;
  // The menu opens at screen coordinates, while the mouse position is relative to the display.
  const TPoint P = FForm.FDisplay->ClientToScreen(TPoint{X, Y});
  FForm.GeneralMenu->Popup(P.X, P.Y);
}

void TFractalFormMouseHost::PopupSelectMenu(int32_t X, int32_t Y) {
  if (FForm.SelectMenu == nullptr || FForm.FDisplay == nullptr) return;
  const TPoint P = FForm.FDisplay->ClientToScreen(TPoint{X, Y});
  FForm.SelectMenu->Popup(P.X, P.Y);
}

void TFractalFormMouseHost::PickAt(int32_t X, int32_t Y, bool Final) { FForm.PickAt(X, Y, Final); }
void TFractalFormMouseHost::SwitchAt(int32_t X, int32_t Y) { FForm.SwitchAt(X, Y); }

int32_t TFractalFormMouseHost::GetImageWidth() {
  return FForm.FFractal != nullptr ? FForm.FFractal->GetImageWidth() : 0;
}
int32_t TFractalFormMouseHost::GetImageHeight() {
  return FForm.FFractal != nullptr ? FForm.FFractal->GetImageHeight() : 0;
}
double TFractalFormMouseHost::GetBackingScaleFactor() { return FForm.GetBackingScale(); }

void TFractalFormMouseHost::SetDisplayCursor(TCursor Cursor) {
  if (FForm.FDisplay != nullptr) FForm.FDisplay->SetCursor(Cursor);
}
TCursor TFractalFormMouseHost::GetDefaultCursor() { return FForm.FDisplayCursor; }
ISelectCanvas* TFractalFormMouseHost::GetDisplayCanvas() { return &FForm; }

void TFractalFormMouseHost::InvalidateDisplay() {
  if (FForm.FDisplay != nullptr) FForm.FDisplay->Invalidate();
}

ISelectionDisplay* TFractalFormMouseHost::GetSelectionDisplay() { return FindSelectionDisplay(FForm.FFractal.get()); }

int32_t TFractalFormMouseHost::GetClientWidth() {
  return FForm.FDisplay != nullptr ? FForm.FDisplay->GetClientWidth() : 0;
}
int32_t TFractalFormMouseHost::GetClientHeight() {
  return FForm.FDisplay != nullptr ? FForm.FDisplay->GetClientHeight() : 0;
}

int32_t TFractalFormMouseHost::GetScrollPosition(TSelectScrollBar Bar) {
  if (FForm.ScrollBox == nullptr) return 0;
  return Bar == ssbHorizontal ? FForm.ScrollBox->GetHorzScrollBar().GetPosition()
                              : FForm.ScrollBox->GetVertScrollBar().GetPosition();
}

void TFractalFormMouseHost::SetScrollPosition(TSelectScrollBar Bar, int32_t Value) {
  if (FForm.ScrollBox == nullptr) return;
  TControlScrollBar& Scroll =
      Bar == ssbHorizontal ? FForm.ScrollBox->GetHorzScrollBar() : FForm.ScrollBox->GetVertScrollBar();
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined. Positions outside the range stop at its ends.
  Scroll.SetPosition(std::clamp(Value, 0, std::max(Scroll.GetRange(), 0)));
}

void TFractalFormMouseHost::SelectZoomInItem() { FForm.SelectZoomIn(); }
void TFractalFormMouseHost::SelectZoomOutItem() { FForm.SelectZoomOut(); }
void TFractalFormMouseHost::SelectCropItem() { FForm.SelectCrop(); }
// The box knows modes only as integers. Any value other than MouseModeSelect ends the selection.
void TFractalFormMouseHost::SetMode(int32_t Mode) { FForm.SetMode(Mode == MouseModeSelect ? adjSelect : adjNone); }

// --- the window's handlers

ISelectWindow& TFractalForm::GetSelectWindow() const { return *FMouseHost; }

// Client coordinates to image pixels, rounded to the nearest. At a scale of 2, (10, 7) becomes
// (20, 14); at 1.5, 7 becomes 10.5 and then 11.
TPoint TFractalForm::ToBacking(int32_t X, int32_t Y) const {
  const double Scale = GetBackingScale();
  return TPoint{static_cast<int32_t>(std::lround(X * Scale)), static_cast<int32_t>(std::lround(Y * Scale))};
}

// The position is answered even when it lies outside the display, so callers that care must look
// at Inside. The right and bottom edges count as outside.
TPoint TFractalForm::DisplayMousePosition(bool& Inside) {
  Inside = false;
  if (FDisplay == nullptr) return TPoint{0, 0};
  TPoint Screen{0, 0};
  GetCursorPos(Screen);
  const TPoint P = FDisplay->ScreenToClient(Screen);
  Inside = P.X >= 0 && P.Y >= 0 && P.X < FDisplay->GetWidth() && P.Y < FDisplay->GetHeight();
  return P;
}

void TFractalForm::DisplayMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FMouse->MouseDown(Button, Shift, X, Y);
}

void TFractalForm::DisplayMouseMove(TObject*, TShiftState Shift, int32_t X, int32_t Y) {
  FMouse->MouseMove(Shift, X, Y);
}

void TFractalForm::DisplayMouseUp(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FMouse->MouseUp(Button, Shift, X, Y);
}

void TFractalForm::DisplayMouseActivate(TObject*, bool& CanActivate) {
  // The document window's refusal of activation keeps the window inactive
  // as well; the display alone cannot stop the window manager.
  CanActivate = !GetEyedropper()->IsEyedropping();
}

// Changed modifiers reach a running drag through a replayed move. Key is not altered, so the key
// goes on to its usual handling.
void TFractalForm::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  FMouse->ModifiersChanged(FractalModifiersAfterKey(Key, true, Shift));
}

void TFractalForm::FormKeyUp(TObject*, uint16_t& Key, TShiftState Shift) {
  FMouse->ModifiersChanged(FractalModifiersAfterKey(Key, false, Shift));
}

bool TFractalForm::WheelPan(int32_t WheelDelta, bool Horizontal) {
  if (FFractal == nullptr || ScrollBox == nullptr) return false;
  // The image is larger than the visible area in at least one direction; the wheel then scrolls in
  // both. A range of 800 in a client width of 600 is such a case.
  const bool Scrolls = ScrollBox->GetClientWidth() < ScrollBox->GetHorzScrollBar().GetRange() ||
                       ScrollBox->GetClientHeight() < ScrollBox->GetVertScrollBar().GetRange();
  const TFractalGestureStep Step = FractalWheelGesture(WheelDelta, Horizontal, GetBackingScale(), Scrolls);
  if (!Step.Use) return false;
  // A wheel's notches come without the begin and end a touchpad gesture
  // has: outside a running gesture each one is a pan of its own.
  const bool Alone = FFractal->GetGestureCorners() == nullptr;
  // Whether a gesture runs is asked once, before the begin, because the begin itself may change
  // the answer and the end must match it.
  if (Alone) FFractal->HandleGesture(fgBegin, TPoint{0, 0}, 0);
  FFractal->HandleGesture(Step.Gesture, TPoint{0, 0}, Step.Value);
  if (Alone) FFractal->HandleGesture(fgEnd, TPoint{0, 0}, 0);
  return true;
}

void TFractalForm::DisplayMouseWheel(TObject*, TShiftState, int32_t WheelDelta, TPoint, bool& Handled) {
  // Handled is only ever set, never cleared, so an unused notch goes on to the default scrolling.
  if (WheelPan(WheelDelta, false)) Handled = true;
}

void TFractalForm::DisplayMouseWheelHorz(TObject*, TShiftState, int32_t WheelDelta, TPoint, bool& Handled) {
  if (WheelPan(WheelDelta, true)) Handled = true;
}

void TFractalForm::GestureMessage(TMessage& Message) {
  const auto* Info = reinterpret_cast<const TGestureMessage*>(Message.LParam);
  if (Info == nullptr || FDisplay == nullptr || FFractal == nullptr) return;
  // The message's position is relative to the form, so it goes through screen coordinates to
  // become relative to the display. Gestures outside the display are not taken.
  const TPoint P = FDisplay->ScreenToClient(ClientToScreen(Info->Position));
  if (P.X < 0 || P.Y < 0 || P.X >= FDisplay->GetWidth() || P.Y >= FDisplay->GetHeight()) return;
  const TFractalGestureStep Step = FractalTouchGesture(Info->Kind, Info->Value);
  if (!Step.Use) return;
  FFractal->HandleGesture(Step.Gesture, ToBacking(P.X, P.Y), Step.Value);
  Message.Result = 1;
}

// --- eyedropper

bool TFractalForm::EyedropAt(const TPoint& Screen) {
  if (FDisplay == nullptr || !GetEyedropper()->IsEyedropping()) return false;
  const TPoint P = FDisplay->ScreenToClient(Screen);
  if (P.X < 0 || P.Y < 0 || P.X >= FDisplay->GetWidth() || P.Y >= FDisplay->GetHeight()) return false;
  PickAt(P.X, P.Y, false);
  return true;
}

// Final marks the click that ends the picking, otherwise the eyedropper merely follows the
// pointer. It is handed either the colour of a pixel or the point of the complex plane under it.
void TFractalForm::PickAt(int32_t X, int32_t Y, bool Final) {
  if (FFractal == nullptr) return;
  const TPoint P = ToBacking(X, Y);
  const TEyedropProcessAction Action = Final ? epClick : epTrack;
  TEyedropper* Eyedropper = GetEyedropper();
  TUpdateManager* Display = FFractal->GetUpdateManager();
  const int32_t W = FFractal->GetImageWidth(), H = FFractal->GetImageHeight();
  // Outside the image there is no pixel to read, so a colour eyedropper is given the complex value
  // there too. These bounds also keep the row index below valid.
  if (Eyedropper->GetStatus() == eyColor && Display != nullptr && P.X >= 0 && P.Y >= 0 && P.X < W && P.Y < H) {
    // Only the one row under the pointer is merged, at 3 bytes a pixel: the pixel at X = 10
    // occupies bytes 30 to 32.
    std::vector<uint8_t> Row(static_cast<size_t>(W) * 3);
    Display->MergeScanLine(P.Y, Row.data(), mbWhite);
    Eyedropper->ProcessColor(FractalMousePixelColor(&Row[static_cast<size_t>(P.X) * 3]), Action);
    return;
  }
  TComplexValue Point;
  FFractal->PointToComplex(P.X, P.Y, &Point);
  Eyedropper->ProcessValue(&Point, Action);
}

// --- switch mode

void TFractalForm::SwitchAt(int32_t X, int32_t Y) {
  // Switch mode ends with the click, even when the active formula has nothing to switch to or the
  // switch fails below.
  SetMode(adjNone);
  TLayer* Active = FFractal != nullptr ? FFractal->GetActiveLayer() : nullptr;
  TFormula* From = Active != nullptr ? Active->GetFormula() : nullptr;
  if (From == nullptr || From->GetSwitchType().empty()) return;
  TFractalUIConfiguration* Settings = FractalMouseSettings();
  const int32_t Options = Settings != nullptr ? Settings->SwitchOptions : 15;
  PushWaitCursor();
  // A guard object, so that the wait cursor goes away on each of the returns below and also when
  // an exception passes through.
  struct TWaitCursor {
    ~TWaitCursor() { PopWaitCursor(); }
  } Wait;
  // A full-screen window is switched in place, whatever the option says.
  const bool NewWindow = (Options & SwitchNewWindow) != 0 && !FFullScreen;
  int32_t Width = FFractal->GetImageWidth(), Height = FFractal->GetImageHeight();
  TFractalConfiguration* Config = GetConfigManager() != nullptr ? GetConfigManager()->GetFractal() : nullptr;
  // Only a new window can take the default size. A switch in place keeps the size of the present
  // image.
  if (NewWindow && (Options & SwitchKeepSize) == 0 && Config != nullptr) {
    Width = Config->DefaultWidth;
    Height = Config->DefaultHeight;
  }
  // The switched document is built aside: a formula that does not compile
  // leaves this window as it is.
  auto Switched = MakePersistentFractal<TInteractiveFractal>();
  try {
    BuildSwitched(*Switched, X, Y, Width, Height, Options);
  } catch (const Exception& E) {
    ShellAlert(E.GetMessage(), mtError, TMsgDlgButtons{mbOK}, {});
    return;
  }
  TLayer* Layer = Switched->GetActiveLayer();
  if (Layer == nullptr) return;
  // A formula can be built and still carry an error without an exception, so this is checked
  // separately, before the visible document is touched.
  if (Layer->GetFormula()->GetHasError()) {
    ShellAlert(Layer->GetFormula()->GetErrorText(), mtError, TMsgDlgButtons{mbOK}, {});
    return;
  }
  TFractalForm* Target = this;
  if (NewWindow) {
    // The shell's window for a new document comes with its bracket open.
    GetFileHistoryManager()->AddUntitled();
    Target = GetFractalWindow();
  } else {
    // Matches the bracket that a new window brings with it, so one EndUpdate("Switch") below
    // closes either case.
    FFractal->BeginUpdate();
  }
  TInteractiveFractal* Document = Target->GetFractal();
  // CopyFrom brings the title of the document built aside, so the target's own title is kept here
  // and put back within the same step.
  const std::string Title = Document->GetTitle();
  FractalMouseFinally(
      [&] {
        Document->CopyFrom(*Switched);
        Document->SetTitle(Title);
      },
      [&] { Document->EndUpdate("Switch"); });
  if (Target != this) Target->Show();
}

// Fills a separate document with the switched formula; this window's document is only read.
// SwitchAt has already made sure that there is an active layer with a formula, which is not
// checked again here.
void TFractalForm::BuildSwitched(TInteractiveFractal& Switched, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                 int32_t Options) {
  TLayer* Active = FFractal->GetActiveLayer();
  TFormula* From = Active->GetFormula();
  Switched.BeginUpdate();
  FractalMouseFinally(
      [&] {
        Switched.ChangeImageSize(Width, Height);
        TLayer* Layer = Switched.GetActiveLayer();
        // Leaves the body only; the bracket is still closed, and SwitchAt then finds no active
        // layer and stops.
        if (Layer == nullptr) return;
        TFormula* To = Layer->GetFormula();
        // The target formula must be open before SwitchFrom and the values below are applied to
        // it.
        To->OpenFormula(From->GetFileName(), From->GetSwitchType());
        const TPoint P = ToBacking(X, Y);
        TComplexValue Point;
        FFractal->PointToComplex(P.X, P.Y, &Point);
        To->SwitchFrom(From, Point, true);
        // Drawing method, iteration limit and periodicity checking are carried over regardless of
        // the options; colouring and gradient depend on their option bits.
        Layer->GetDrawingMethod()->SetValue(Active->GetDrawingMethod()->GetValue());
        To->GetMaxIterations()->SetValue(From->GetMaxIterations()->GetValue());
        To->GetPeriodicityChecking()->SetValue(From->GetPeriodicityChecking()->GetValue());
        if ((Options & SwitchTakeColoring) != 0) {
          Layer->GetInsideColoring()->CopyFrom(*Active->GetInsideColoring());
          Layer->GetOutsideColoring()->CopyFrom(*Active->GetOutsideColoring());
        }
        if ((Options & SwitchTakeGradient) != 0) Layer->GetGradient()->CopyFrom(*Active->GetGradient());
        Layer->ResetLocation();
      },
      [&] { Switched.EndUpdate(); });
}

// --- zoom commands

TPoint TFractalForm::GetZoomCenter() {
  TFractalConfiguration* Config = GetConfigManager() != nullptr ? GetConfigManager()->GetFractal() : nullptr;
  bool Inside = false;
  const TPoint Mouse = DisplayMousePosition(Inside);
  const int32_t W = FFractal != nullptr ? FFractal->GetImageWidth() : 0;
  const int32_t H = FFractal != nullptr ? FFractal->GetImageHeight() : 0;
  // The mouse is converted to image pixels first, because the fallback centre is in image pixels
  // too. Without a configuration the zoom goes to the mouse.
  return FractalZoomCenter(Config != nullptr ? Config->ZoomDestination : zoomToMouse, Inside,
                           ToBacking(Mouse.X, Mouse.Y), W, H);
}

void TFractalForm::ZoomInItemClick(TObject*) {
  // The same menu item applies the box in selection mode and zooms the document directly
  // otherwise.
  if (GetMouseMode() == adjSelect)
    SelectZoomIn();
  else if (FFractal != nullptr)
    FFractal->ZoomIn(GetZoomCenter(), false);
}

void TFractalForm::ZoomOutItemClick(TObject*) {
  if (GetMouseMode() == adjSelect)
    SelectZoomOut();
  else if (FFractal != nullptr)
    FFractal->ZoomOut(GetZoomCenter(), false);
}

namespace {

// Corners of the image's aspect taken from the box, scaled as a plan says.
std::unique_ptr<TAnimatedCorners> FractalBoxCorners(int32_t W, int32_t H, bool Stretch, bool Scaled, double Scale) {
  // The callers have checked that W and H are above zero. They also cancel the box before this
  // reads its corners, so cancelling must leave the box's geometry in place.
  auto Corners = std::make_unique<TAnimatedCorners>(static_cast<double>(W) / H);
  GetSelectArea().GetCorners(*Corners, Stretch);
  if (Scaled) Corners->Scale(Scale);
  return Corners;
}

}  // namespace

void TFractalForm::SelectZoomIn() {
  if (FFractal == nullptr || FFractal->GetImageWidth() <= 0 || FFractal->GetImageHeight() <= 0) return;
  TSelectArea& Box = GetSelectArea();
  const int32_t W = FFractal->GetImageWidth(), H = FFractal->GetImageHeight();
  // Planned while the box is still up, from the image size before any change.
  const TSelectZoomPlan Plan = SelectZoomInPlan(W, H, Box.GetBoxAspect(), Box.GetBoxMode());
  // Corners and image size change inside one bracket, so they make a single "Zoom In" step. The
  // end runs even if the zoom throws, which keeps the document from staying in an update.
  FFractal->BeginUpdate();
  FractalMouseFinally(
      [&] {
        Box.Cancel();
        std::unique_ptr<TAnimatedCorners> Corners = FractalBoxCorners(W, H, Plan.Stretch, Plan.Scaled, Plan.Scale);
        FFractal->ZoomToCorners(*Corners, Plan.Animate, false);
        FFractal->ChangeImageSize(Plan.Width, Plan.Height);
      },
      [&] { FFractal->EndUpdate("Zoom In"); });
}

void TFractalForm::SelectZoomOut() {
  if (FFractal == nullptr || FFractal->GetImageWidth() <= 0 || FFractal->GetImageHeight() <= 0) return;
  TSelectArea& Box = GetSelectArea();
  const int32_t W = FFractal->GetImageWidth(), H = FFractal->GetImageHeight();
  // Same sequence as SelectZoomIn, with the plan and corner call for zooming out.
  const TSelectZoomPlan Plan = SelectZoomOutPlan(W, H, Box.GetBoxAspect(), Box.GetBoxMode());
  FFractal->BeginUpdate();
  FractalMouseFinally(
      [&] {
        Box.Cancel();
        std::unique_ptr<TAnimatedCorners> Corners = FractalBoxCorners(W, H, Plan.Stretch, Plan.Scaled, Plan.Scale);
        FFractal->ZoomOutToCorners(*Corners, Plan.Animate);
        FFractal->ChangeImageSize(Plan.Width, Plan.Height);
      },
      [&] { FFractal->EndUpdate("Zoom Out"); });
}

void TFractalForm::SelectCrop() {
  if (FFractal == nullptr || FFractal->GetImageWidth() <= 0 || FFractal->GetImageHeight() <= 0) return;
  TSelectArea& Box = GetSelectArea();
  const int32_t W = FFractal->GetImageWidth(), H = FFractal->GetImageHeight();
  // The box works in client coordinates while the crop rectangle is in image pixels.
  const TPoint Center = ToBacking(Box.GetBoxCenter().X, Box.GetBoxCenter().Y);
  const TSelectCropPlan Plan =
      SelectCropPlan(W, H, Box.GetBoxAspect(), Box.GetZoomFactor(), Box.GetBoxAngle(), Box.GetBoxSkew(), Center);
  Box.Cancel();
  // An upright box is cut out pixel by pixel by the document's own Crop, without a bracket here. A
  // rotated or skewed one continues below with new corners and a new size.
  if (Plan.Pixels) {
    FFractal->Crop(TPoint{Plan.Rect.Left, Plan.Rect.Top}, TPoint{Plan.Rect.Right, Plan.Rect.Bottom});
    return;
  }
  FFractal->BeginUpdate();
  FractalMouseFinally(
      [&] {
        std::unique_ptr<TAnimatedCorners> Corners = FractalBoxCorners(W, H, false, true, Plan.Scale);
        FFractal->ZoomToCorners(*Corners, false, true);
        FFractal->ChangeImageSize(Plan.Width, Plan.Height);
      },
      [&] { FFractal->EndUpdate("Crop"); });
}

void TFractalForm::SelectCropItemClick(TObject*) { SelectCrop(); }
void TFractalForm::SelectResetItemClick(TObject*) { GetSelectArea().CenterDefault(); }
void TFractalForm::SelectResizeItemClick(TObject*) { GetSelectArea().SetMode(smResize); }
void TFractalForm::SelectStretchItemClick(TObject*) { GetSelectArea().SetMode(smStretch); }
void TFractalForm::SelectCancelItemClick(TObject*) { GetSelectArea().Cancel(); }

void TFractalForm::SelectMenuPopup(TObject*) {
  const bool Stretch = GetSelectArea().GetBoxMode() == smStretch;
  if (SelectStretchItem != nullptr) SelectStretchItem->SetChecked(Stretch);
  if (SelectResizeItem != nullptr) SelectResizeItem->SetChecked(!Stretch);
}

// --- keys

bool TFractalForm::IsShortCut(uint16_t ShortCut) {
  uint16_t Key = 0;
  TShiftState Shift;
  ShortCutToKey(ShortCut, Key, Shift);
  TWinControl* Focused = GetActiveControl();
  const bool EditFocused =
      dynamic_cast<TCustomEdit*>(Focused) != nullptr || dynamic_cast<TCustomComboBox*>(Focused) != nullptr;
  TSelectArea& Box = GetSelectArea();
  const bool BoxShown = FMouseHost->IsBoxShown();
  TFractalKeyAction Action = FractalKeyRoute(Key, Shift, GetMouseMode(), BoxShown, EditFocused);
  if (Action.Route == fkBox) {
    if (Box.KeyDown(Key, Shift)) {
      UpdateStatusBar();
      return true;
    }
    // The box did not want the key, so it is routed once more as if no box were shown. That way
    // Ctrl+1 and the zoom keys still work while selecting.
    Action = FractalKeyRoute(Key, Shift, GetMouseMode(), false, EditFocused);
  }
  auto ClickItem = [](TMenuItem* Item) {
    // A disabled or missing item does nothing, but the key still counts as used and does not reach
    // the menus or tools.
    if (Item != nullptr && Item->GetEnabled()) Item->Click();
    return true;
  };
  switch (Action.Route) {
    case fkControl:
      // Answering false without asking the menus lets the focused control receive the letter.
      return false;
    case fkEditCopy:
    case fkEditPaste:
    case fkEditCut: {
      // A combo box's entry does these itself once the menus leave the key
      // alone.
      auto* Edit = dynamic_cast<TCustomEdit*>(Focused);
      if (Edit == nullptr) return false;
      if (Action.Route == fkEditCopy)
        Edit->CopyToClipboard();
      else if (Action.Route == fkEditPaste)
        Edit->PasteFromClipboard();
      else
        Edit->CutToClipboard();
      return true;
    }
    case fkCancelAction:
      FMouse->CancelAction();
      return true;
    case fkCancelSwitch:
      SetMode(adjNone);
      return true;
    case fkSelectMode:
      SetMode(adjSelect);
      return true;
    case fkMove:
      if (FFractal != nullptr) FFractal->PanBy(Action.DX, Action.DY);
      return true;
    case fkZoomIn:
      if (FFractal != nullptr) FFractal->ZoomIn(GetZoomCenter(), Action.Alternate);
      return true;
    case fkZoomOut:
      if (FFractal != nullptr) FFractal->ZoomOut(GetZoomCenter(), Action.Alternate);
      return true;
    case fkRandomize:
      return ClickItem(PopupRandomizeItem);
    case fkRandomizeBright:
      return ClickItem(PopupRandomizeBrightItem);
    case fkRandomizeMisty:
      return ClickItem(PopupRandomizeMistyItem);
    case fkRandomizeCustom:
      return ClickItem(PopupRandomizeCustomItem);
    case fkAdjustGradient:
      return ClickItem(PopupAdjustItem);
    case fkCycleBackward:
      return ClickItem(PopupCycleBackwardItem);
    case fkCycleForward:
      return ClickItem(PopupCycleForwardItem);
    default:
      break;
  }
  if (TDocumentForm::IsShortCut(ShortCut)) return true;
  // The tools docked in this window hear its keys after its menus (as the
  // main form offers them the keys of other windows): their own commands,
  // such as the Layer tool's Ctrl+Alt+A, have no menu of the window's.
  if (TCustomToolDockBar* Bar = GetDockBar())
    for (int32_t P = 0; P < Bar->GetToolPanelCount(); ++P)
      if (TToolForm* Tool = Bar->GetToolPanel(P)->GetForm(); Tool != nullptr && Tool->IsShortCut(ShortCut))
        return true;
  return false;
}

// --- drops

namespace {

TFractalDropSource FractalDropSourceOf(TObject* Source, TFractalForm* Window) {
  TFractalDropSource Drop;
  if (auto* Browse = dynamic_cast<TBrowseDragObject*>(Source)) {
    Drop.Kind = TFractalDropSource::dsBrowser;
    Drop.Entries = Browse->GetEntries();
    Drop.FileType = Browse->GetFileType();
    Drop.NameCount = Browse->GetNames().GetCount();
    if (Drop.NameCount > 0) Drop.FirstName = Browse->GetNames()[0];
  } else if (dynamic_cast<TLayerDragObject*>(Source) != nullptr) {
    TFractalForm* Active = GetFractalManager()->GetActiveForm();
    Drop.Kind = TFractalDropSource::dsLayers;
    Drop.ActiveWindow = Active != nullptr;
    Drop.ActiveIsThis = Active == Window;
  }
  return Drop;
}

}  // namespace

// Repaints only on a real change, so repeated calls with the same value cost nothing.
void TFractalForm::SetDropHighlight(bool Value) {
  if (FDropHighlight == Value) return;
  FDropHighlight = Value;
  if (FDisplay != nullptr) FDisplay->Invalidate();
}

void TFractalForm::DisplayDragOver(TObject*, TObject* Source, int32_t, int32_t, TDragState State, bool& Accept) {
  Accept = FractalDropAccepted(FractalDropSourceOf(Source, this));
  // The highlight follows the answer given on entering; the moves in between update only Accept.
  if (State == dsDragEnter) SetDropHighlight(Accept);
  if (State == dsDragLeave) SetDropHighlight(false);
}

void TFractalForm::DisplayDragDrop(TObject*, TObject* Source, int32_t, int32_t) {
  SetDropHighlight(false);
  // Checked again because the active window or the dragged data must still fit at the moment of
  // the drop.
  if (FFractal == nullptr || !FractalDropAccepted(FractalDropSourceOf(Source, this))) return;
  if (auto* Browse = dynamic_cast<TBrowseDragObject*>(Source)) {
    const std::string First = Browse->GetNames()[0];
    std::string File, Entry;
    // For dragged entries the source path is the file itself and the name is the entry. For
    // dragged files it is the folder: "art" and "a.kxr" give "art/a.kxr" with the platform's
    // separator.
    if (Browse->GetEntries()) {
      File = Browse->GetSourcePath();
      Entry = First;
    } else {
      File = (std::filesystem::path(Browse->GetSourcePath()) / First).string();
    }
    if (!SameText(std::filesystem::path(File).extension().string(), ".kxr"))
      DropParameterEntry(File, Entry);
    else
      DropFractalFile(File);
    return;
  }
  TFractalForm* Active = GetFractalManager()->GetActiveForm();
  if (Active == nullptr || Active == this || Active->FFractal == nullptr) return;
  FFractal->BeginUpdate();
  FractalMouseFinally([&] { FFractal->DropItems(*Active->FFractal); }, [&] { FFractal->EndUpdate("Drag Layers"); });
  if (FDisplay != nullptr) FDisplay->Invalidate();
}

void TFractalForm::DropParameterEntry(const std::string& File, const std::string& Entry) {
  // An entry that is already open in a window is refused before anything in this one changes.
  if (FindParameterEntryWindow(File, Entry) != nullptr) {
    ShellAlert(FractalEntryOpenMessage(Entry, File), mtWarning, TMsgDlgButtons{mbOK}, {});
    return;
  }
  // The window's state is stored with its present history item before the document is replaced;
  // the matching restore follows once the new item has been added, or in ReattachHistory after a
  // failure.
  GetFileHistoryManager()->StoreFormState(this);
  TProgressManager& Progress = ProgressManager();
  Progress.BeginProgress("Opening parameter set");
  try {
    FractalMouseFinally(
        [&] {
          auto Reader = TInteractiveParReaderBase::CreateFromEntry<TInteractiveParReader>(File, Entry);
          // Credits are not tracked while the entry is being read. The nested ends undo things in
          // reverse order, also after an error: the update closes first, then tracking comes back
          // on, then the progress ends.
          FFractal->SetCreditsTracking(false);
          FractalMouseFinally(
              [&] {
                FFractal->BeginUpdate();
                FractalMouseFinally(
                    [&] {
                      ResetImageSettings();
                      FFractal->ReadPar(*Reader, GetParameterLoadOptions(), nullptr, nullptr);
                      Reader->ShowLoadWarnings();
                    },
                    [&] { FFractal->EndUpdate("Paste"); });
              },
              [&] { FFractal->SetCreditsTracking(true); });
        },
        [&] { Progress.EndProgress(); });
  } catch (const Exception& E) {
    ReattachHistory();
    ShellAlert(E.GetMessage(), mtError, TMsgDlgButtons{mbOK}, {});
    return;
  }
  TFileHistoryManager* History = GetFileHistoryManager();
  History->AddFile(File, Entry);
  History->SetTitle(FFractal->GetTitle());
  History->RestoreFormState(this);
  // The names change only after a successful load, because ReattachHistory needs the old ones. A
  // window has either a fractal file or a parameter entry, so setting one clears the other.
  FFileName.clear();
  FParFile = File;
  FParEntry = Entry;
}

void TFractalForm::ReattachHistory() {
  // The window keeps what it showed, and its history item again.
  TFileHistoryManager* History = GetFileHistoryManager();
  // A parameter entry takes precedence over a fractal file; a window with neither gets an untitled
  // item.
  if (!FParFile.empty())
    History->AddFile(FParFile, FParEntry);
  else if (!FFileName.empty())
    History->AddFile(FFileName);
  else
    History->AddUntitled();
  History->RestoreFormState(this);
}

void TFractalForm::DropFractalFile(const std::string& File) {
  if (FindFractalFileWindow(File) != nullptr) {
    ShellAlert(FractalFileOpenMessage(File), mtWarning, TMsgDlgButtons{mbOK}, {});
    return;
  }
  GetFileHistoryManager()->StoreFormState(this);
  try {
    FFractal->LoadFromFile(File);
  } catch (const Exception& E) {
    ReattachHistory();
    ShellAlert(E.GetMessage(), mtError, TMsgDlgButtons{mbOK}, {});
    return;
  }
  // Reached only after a successful load, as in DropParameterEntry: first the history item, then
  // the window's state, then the names.
  GetFileHistoryManager()->AddFile(File);
  GetFileHistoryManager()->RestoreFormState(this);
  FFileName = File;
  FParFile.clear();
  FParEntry.clear();
}


// ------------------------------------------------------ the box's environment

namespace {

class TFractalSelectTimer final : public ISelectTimer {
public:
  TFractalSelectTimer() { FTimer.SetOnTimer(TNotifyEvent(this, &TFractalSelectTimer::Tick)); }
  // At least 1 ms: an interval of 0 would keep a TTimer from firing, and a negative one would turn
  // into a huge unsigned number.
  void SetInterval(int32_t Milliseconds) override { FTimer.SetInterval(static_cast<uint32_t>(std::max(Milliseconds, 1))); }
  void SetEnabled(bool Value) override { FTimer.SetEnabled(Value); }
  bool GetEnabled() override { return FTimer.GetEnabled(); }

private:
  void Tick(TObject*) {
    // The handler may be unset, and it is called without a sender.
    if (OnTimer) OnTimer(nullptr);
  }
  TTimer FTimer;
};

// Connects the selection box to the window manager, the user settings and a real timer, so that
// the box itself needs none of them.
class TFractalSelectEnvironment final : public ISelectEnvironment {
public:
  void NotifySelectionChanged(ISelectWindow* Form) override {
    auto* Host = dynamic_cast<TFractalFormMouseHost*>(Form);
    // A window that is null or not a fractal window's host is reported to the listeners as null.
    GetFractalManager()->NotifyListeners(feFormChange, Host != nullptr ? &Host->GetForm() : nullptr);
  }
  TSelectMode GetSelectMode() override {
    TFractalUIConfiguration* Settings = FractalMouseSettings();
    return Settings != nullptr ? Settings->SelectMode : smResize;
  }
  void SetSelectMode(TSelectMode Mode) override {
    // Written to the settings, where GetSelectMode reads it back. Without settings the choice is
    // dropped.
    if (TFractalUIConfiguration* Settings = FractalMouseSettings()) Settings->SelectMode = Mode;
  }
  int32_t GetDragThreshold() override { return Screen != nullptr ? Screen->GetDragThreshold() : 5; }
  std::unique_ptr<ISelectTimer> CreateTimer() override { return std::make_unique<TFractalSelectTimer>(); }
};

}  // namespace

void InstallSelectEnvironment() {
  // Static because the box keeps using the address after this function returns. Calling it again
  // installs the same object.
  static TFractalSelectEnvironment Environment;
  SetSelectEnvironment(&Environment);
}
