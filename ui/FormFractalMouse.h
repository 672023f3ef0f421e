#pragma once
// The fractal window's mouse, wheel, gesture and key handling, and the rules
// of its zoom and crop commands, without a window: the mouse-mode machine
// works against a host (the window, or a test's double), and the rules are
// plain functions. The window (ui/FormFractal.h) binds them to its display,
// its document and its menus.
//
// Positions handed to the machine are display points, as the display's
// mouse events give them; the host converts them to backing pixels where
// the document wants those.

#include <cstdint>
#include <string>

#include "fractal/FracInteractive.h"
#include "fractal/FracSelect.h"
#include "general/GenSetup.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"
#include "ui/FormFractal.h"
#include "ui/UiSetup.h"

class TFileType;

// The document's drag of a configured drag action; faNone for the others.
TFractalAction FractalDragAction(TMouseAction Action);

// ------------------------------------------------------------ mode machine

// What the mode machine asks of its window.
class IFractalMouseHost {
public:
  virtual ~IFractalMouseHost() = default;
  // The shared mouse mode and its change (TFractalForm::SetMode).
  virtual TAdjustStatus GetMode() = 0;
  virtual void SetMode(TAdjustStatus Mode) = 0;
  // The action the settings give a press of Button with Shift.
  virtual TMouseAction GetMouseAction(TMouseButton Button, TShiftState Shift) = 0;
  virtual int32_t GetDragThreshold() = 0;
  virtual bool IsEyedropping() = 0;
  // The selection box is shown (on this window).
  virtual bool IsBoxShown() = 0;
  // Where the mouse is now, in display points.
  virtual TPoint GetMousePosition() = 0;

  // The display captures the mouse, or lets it go.
  virtual void CaptureMouse(bool Capture) = 0;
  // A left press: the window's active control is cleared and, outside full
  // screen, the scroll box takes the focus.
  virtual void FocusDisplay() = 0;
  // The display's cursor becomes the window's (crosshair or default).
  virtual void ResetCursor() = 0;
  // The status bar: the position in normal and switch modes, the complex
  // point under the mouse in switch mode, the mode's values otherwise.
  virtual void ShowPosition(int32_t X, int32_t Y) = 0;
  virtual void ShowSwitchPoint(int32_t X, int32_t Y) = 0;
  virtual void UpdateStatusBar() = 0;

  // The selection box.
  virtual void BoxMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
  virtual void BoxMouseMove(TShiftState Shift, int32_t X, int32_t Y) = 0;
  virtual void BoxMouseUp() = 0;
  virtual void SelectZoomIn() = 0;
  virtual void SelectZoomOut() = 0;

  // The document.
  virtual void ZoomAt(int32_t X, int32_t Y, bool Out, bool Alternate) = 0;
  virtual void BeginAction(TFractalAction Action, int32_t X, int32_t Y) = 0;
  virtual void ContinueAction(int32_t X, int32_t Y, TShiftState Shift) = 0;
  virtual void EndAction(int32_t X, int32_t Y, TShiftState Shift) = 0;
  // Drops a pending display transformation.
  virtual void ResumePendingCalculation() = 0;

  // Pop-up menus at a display point.
  virtual void PopupGeneralMenu(int32_t X, int32_t Y) = 0;
  virtual void PopupSelectMenu(int32_t X, int32_t Y) = 0;
  virtual void PickAt(int32_t X, int32_t Y, bool Final) = 0;
  virtual void SwitchAt(int32_t X, int32_t Y) = 0;
};

// A press, the moves while it is held and its release, in the shared mouse
// mode: a press with a select or drag action waits for the drag threshold,
// a drag that passed it runs on the document until the release applies it,
// and a press that never passed it ends without effect.
class TFractalMouse {
public:
  explicit TFractalMouse(IFractalMouseHost& Host) : FHost(Host) {}

  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  // The modifiers changed (a key went down or up): a running action sees
  // the new state at the mouse's place.
  void ModifiersChanged(TShiftState Shift);
  // Drops a running action (Escape): the pending transformation goes and
  // the mode returns to normal.
  void CancelAction();

  TFractalAction GetCurrentAction() const { return FCurrentAction; }
  TPoint GetPressPoint() const { return FPressPoint; }
  bool GetPressedOnDisplay() const { return FPressedOnDisplay; }
  bool GetModifiersReleased() const { return FModifiersReleased; }

private:
  // The modifiers a running action hears: none until all were released
  // once, so that the ones that chose the action do not also alter it.
  TShiftState ActionShift(TShiftState Shift) const;

  IFractalMouseHost& FHost;
  TFractalAction FCurrentAction = faNone;
  TPoint FPressPoint{0, 0};
  bool FPressedOnDisplay = false;
  bool FModifiersReleased = false;
};

// The modifiers after the key Key went down (Down) or up with Shift the
// state the key event carries: a modifier key's own event reports the state
// from before it.
TShiftState FractalModifiersAfterKey(uint16_t Key, bool Down, TShiftState Shift);

// ------------------------------------------------------------------ zoom

// The zoom commands' place: the mouse (in backing pixels) when the
// destination is the mouse and it lies inside the display, else the image
// centre.
TPoint FractalZoomCenter(TZoomDestination Destination, bool MouseInside, TPoint Mouse, int32_t ImageWidth,
                         int32_t ImageHeight);

// A zoom into or out of the selection box: the image's new size, whether
// the box's corners take its aspect, the factor they are scaled by and
// whether the zoom is animated (only when the size stays).
struct TSelectZoomPlan {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Stretch = false;
  bool Scaled = false;
  double Scale = 1;
  bool Animate = false;
};
// W x H the image, A the box's aspect relative to the image, Mode the
// box's mode. W x 0.75 is rounded to single precision first: the branches
// compare that value.
TSelectZoomPlan SelectZoomInPlan(int32_t W, int32_t H, double A, TSelectMode Mode);
TSelectZoomPlan SelectZoomOutPlan(int32_t W, int32_t H, double A, TSelectMode Mode);

// A crop to the selection box: a pixel rectangle of the image (its pixels
// kept) when the box is neither rotated nor skewed, else a new image size
// and the factor the box's corners are scaled by.
struct TSelectCropPlan {
  bool Pixels = false;
  TRect Rect{0, 0, 0, 0};
  int32_t Width = 0;
  int32_t Height = 0;
  double Scale = 1;
};
// Z the box's zoom factor, Angle and Skew in radians, Center the box's
// centre in image pixels.
TSelectCropPlan SelectCropPlan(int32_t W, int32_t H, double A, double Z, double Angle, double Skew, TPoint Center);

// ----------------------------------------------------- wheel and gestures

// A gesture for the document: what, and its value.
struct TFractalGestureStep {
  bool Use = false;
  TFractalGesture Gesture = fgBegin;
  double Value = 0;
};
// A wheel's delta (120 a notch) as the document's pan, in backing pixels
// (Scale per point); none when the scroll box scrolls (the image does not
// fit).
TFractalGestureStep FractalWheelGesture(int32_t Delta, bool Horizontal, double Scale, bool Scrolls);
// A touchpad gesture of the window; none for an unknown kind.
TFractalGestureStep FractalTouchGesture(TGestureKind Kind, double Value);

// ------------------------------------------------------------------- keys

// Where the window's shortcut test sends a key, in its order.
enum TFractalKeyRoute : uint8_t {
  // Not the window's: the menu shortcuts.
  fkInherited,
  // Left to the focused edit or combo box (neither handled nor a shortcut).
  fkControl,
  fkEditCopy,
  fkEditPaste,
  fkEditCut,
  // Escape: the running action is dropped / switch mode ends.
  fkCancelAction,
  fkCancelSwitch,
  // The selection box takes the key if it uses it (else ask again without
  // the box).
  fkBox,
  fkSelectMode,
  fkMove,
  fkZoomIn,
  fkZoomOut,
  fkRandomize,
  fkRandomizeBright,
  fkRandomizeMisty,
  fkRandomizeCustom,
  fkAdjustGradient,
  fkCycleBackward,
  fkCycleForward
};

struct TFractalKeyAction {
  TFractalKeyRoute Route = fkInherited;
  // fkMove: pixels.
  int32_t DX = 0;
  int32_t DY = 0;
  // fkZoomIn, fkZoomOut: the alternate factor.
  bool Alternate = false;
};

TFractalKeyAction FractalKeyRoute(uint16_t Key, TShiftState Shift, TAdjustStatus Mode, bool BoxShown,
                                  bool EditFocused);

// -------------------------------------------------------------------- drops

// What is dragged over a fractal window's display.
struct TFractalDropSource {
  enum TKind : uint8_t { dsOther, dsBrowser, dsLayers } Kind = dsOther;
  // dsBrowser: entries (else files), the common file type (nullptr when the
  // items' types differ), the number of names and the first one.
  bool Entries = false;
  const TFileType* FileType = nullptr;
  int32_t NameCount = 0;
  std::string FirstName;
  // dsLayers: a fractal window is active, and it is this one.
  bool ActiveWindow = false;
  bool ActiveIsThis = false;
};
bool FractalDropAccepted(const TFractalDropSource& Source);

// The messages of a drop of a document some window shows already.
std::string FractalEntryOpenMessage(const std::string& Entry, const std::string& File);
std::string FractalFileOpenMessage(const std::string& File);

// ------------------------------------------------------------- the window

// The fractal window as the machine's host and as the selection box's
// window: one object per window, made with it.
class TFractalFormMouseHost final : public IFractalMouseHost, public ISelectWindow {
public:
  explicit TFractalFormMouseHost(TFractalForm& Form) : FForm(Form) {}
  TFractalForm& GetForm() const { return FForm; }

  // --- IFractalMouseHost
  TAdjustStatus GetMode() override { return GetMouseMode(); }
  void SetMode(TAdjustStatus Mode) override;
  TMouseAction GetMouseAction(TMouseButton Button, TShiftState Shift) override;
  int32_t GetDragThreshold() override;
  bool IsEyedropping() override;
  bool IsBoxShown() override;
  TPoint GetMousePosition() override;
  void CaptureMouse(bool Capture) override;
  void FocusDisplay() override;
  void ResetCursor() override;
  void ShowPosition(int32_t X, int32_t Y) override;
  void ShowSwitchPoint(int32_t X, int32_t Y) override;
  void UpdateStatusBar() override;
  void BoxMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void BoxMouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void BoxMouseUp() override;
  void SelectZoomIn() override;
  void SelectZoomOut() override;
  void ZoomAt(int32_t X, int32_t Y, bool Out, bool Alternate) override;
  void BeginAction(TFractalAction Action, int32_t X, int32_t Y) override;
  void ContinueAction(int32_t X, int32_t Y, TShiftState Shift) override;
  void EndAction(int32_t X, int32_t Y, TShiftState Shift) override;
  void ResumePendingCalculation() override;
  void PopupGeneralMenu(int32_t X, int32_t Y) override;
  void PopupSelectMenu(int32_t X, int32_t Y) override;
  void PickAt(int32_t X, int32_t Y, bool Final) override;
  void SwitchAt(int32_t X, int32_t Y) override;

  // --- ISelectWindow
  int32_t GetImageWidth() override;
  int32_t GetImageHeight() override;
  double GetBackingScaleFactor() override;
  void SetDisplayCursor(TCursor Cursor) override;
  TCursor GetDefaultCursor() override;
  ISelectCanvas* GetDisplayCanvas() override;
  void InvalidateDisplay() override;
  ISelectionDisplay* GetSelectionDisplay() override;
  int32_t GetClientWidth() override;
  int32_t GetClientHeight() override;
  int32_t GetScrollPosition(TSelectScrollBar Bar) override;
  void SetScrollPosition(TSelectScrollBar Bar, int32_t Value) override;
  void SelectZoomInItem() override;
  void SelectZoomOutItem() override;
  void SelectCropItem() override;
  void SetMode(int32_t Mode) override;

private:
  TFractalForm& FForm;
};

// Installs the selection box's environment of the program: the fractal
// manager hears the box's changes (feFormChange for its window), the mode
// is the "SelectMode" setting, the drag threshold the screen's, and the
// scroll timer a timer of the class library. Once, at the program start.
void InstallSelectEnvironment();
