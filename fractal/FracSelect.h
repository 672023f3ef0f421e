#pragma once
// The selection box that the user draws over a fractal window to zoom into,
// zoom out of or crop to a region. It can be moved, resized, rotated,
// stretched (another aspect than the image's) and skewed with the mouse or
// the keyboard, is drawn over the image as a frame with a shadow and five
// handles, scrolls the window when dragged to its border, and hands its shape
// to the interactive document as view corners. One box exists for the whole
// program and is attached to one window at a time.
//
// Coordinates are window pixels of the displayed image: the document's image
// size divided by the display's backing scale factor, rounded up (WW x WH).
// The box has its own local frame (x right, y down, before skew and
// rotation); a local point (x, y) shows at
//   l = x + tan(skew) y,
//   X = round(cos(angle) l - sin(angle) y) + centre x,
//   Y = round(sin(angle) l + cos(angle) y) + centre y.
//
// The window, its display and the program-wide services are reached through
// the small interfaces below; the application's fractal window implements
// ISelectWindow, and an accelerated display that draws the selection itself
// implements ISelectionDisplay.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/FracUpdate.h"
#include "general/GenColor.h"
#include "general/GenUtils.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"

class TFractal;

enum TSelectMode : uint8_t { smResize, smStretch };

enum TSelectStatus : uint8_t {
  selIdle,
  selStatic,
  selMoving,
  selSizing,
  selRotating,
  selXSizing,
  selYSizing,
  selFreeSizing,
  selSkewing
};

// What the mouse is over.
enum TSelectControl : uint8_t { scNowhere, scNS, scWE, scNWSE, scNESW, scTop };

// The scrolling border the mouse is in.
enum TSelectMouseBorder : uint8_t { sbNowhere, sbTop, sbBottom, sbLeft, sbRight };

// The window's mouse modes.
constexpr int32_t MouseModeNormal = 0;
constexpr int32_t MouseModeSelect = 2;

// ---------------------------------------------------------------- display

// The selection as an accelerated display draws it: Rect is the box in its
// own frame (centred on the origin, before skew and rotation), Center its
// centre; both in window pixels of a WindowWidth x WindowHeight image
// window (the document's image divided by the backing scale, rounded up).
struct TSelectionShape {
  TRect Rect{0, 0, 0, 0};
  TPoint Center{0, 0};
  double Angle = 0;
  double Skew = 0;
  int32_t WindowWidth = 0;
  int32_t WindowHeight = 0;
  bool Visible = false;
};

// A display that draws the selection itself. The box hands it every change
// of its shape, and Visible false when it is hidden; a window whose display
// does not take the selection is invalidated instead and the box draws
// itself through Paint.
class ISelectionDisplay {
public:
  virtual ~ISelectionDisplay() = default;
  // Whether the display draws the selection now (an accelerated display
  // only while it has its surface; else the box draws itself).
  virtual bool TakesSelection() const = 0;
  virtual void SetSelection(const TSelectionShape& Shape) = 0;
};

// The display of Fractal when it takes the selection (its display update
// manager implements ISelectionDisplay and takes it now), else nullptr.
ISelectionDisplay* FindSelectionDisplay(TFractal* Fractal);

// ----------------------------------------------------------------- window

// The drawing the box does on the window's display.
class ISelectCanvas {
public:
  virtual ~ISelectCanvas() = default;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  // A shadow under what is drawn next: offset right and down, blur radius.
  virtual void SetShadow(int32_t OffsetX, int32_t OffsetY, int32_t Blur) = 0;
  // The pen's colour; XorMode draws in exclusive-or, else copies.
  virtual void SetPen(TColor Color, bool XorMode) = 0;
  // Connected lines through Count points.
  virtual void Polyline(const TPoint* Points, int32_t Count) = 0;
  // A filled rectangle with an outline, Rect's right and bottom included.
  virtual void FilledSquare(const TRect& Rect, TColor Fill, TColor Outline) = 0;
};

enum TSelectScrollBar : uint8_t { ssbHorizontal, ssbVertical };

// The fractal window the box is attached to.
class ISelectWindow {
public:
  virtual ~ISelectWindow() = default;
  // The document's image size in image pixels and the display's backing
  // scale factor.
  virtual int32_t GetImageWidth() = 0;
  virtual int32_t GetImageHeight() = 0;
  virtual double GetBackingScaleFactor() = 0;
  // The display's cursor and the window's default one.
  virtual void SetDisplayCursor(TCursor Cursor) = 0;
  virtual TCursor GetDefaultCursor() = 0;
  // The display's canvas (nullptr while it cannot draw).
  virtual ISelectCanvas* GetDisplayCanvas() = 0;
  virtual void InvalidateDisplay() = 0;
  // The display when it draws the selection itself, else nullptr.
  virtual ISelectionDisplay* GetSelectionDisplay() = 0;
  // The mouse in the display's client coordinates, and the client size.
  virtual TPoint GetMousePosition() = 0;
  virtual int32_t GetClientWidth() = 0;
  virtual int32_t GetClientHeight() = 0;
  // Scroll positions; the window clamps what it is given.
  virtual int32_t GetScrollPosition(TSelectScrollBar Bar) = 0;
  virtual void SetScrollPosition(TSelectScrollBar Bar, int32_t Value) = 0;
  // The window's commands that read the box and call the document's
  // selection zoom or crop.
  virtual void SelectZoomInItem() = 0;
  virtual void SelectZoomOutItem() = 0;
  virtual void SelectCropItem() = 0;
  // The mouse mode shared by the fractal windows (MouseModeNormal,
  // MouseModeSelect).
  virtual void SetMode(int32_t Mode) = 0;
};

// ------------------------------------------------------ program services

// A timer of the class library: fires OnTimer every Interval milliseconds
// while enabled.
class ISelectTimer {
public:
  virtual ~ISelectTimer() = default;
  virtual void SetInterval(int32_t Milliseconds) = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual bool GetEnabled() = 0;
  TNotifyEvent OnTimer;
};

// What the box uses of the rest of the program: the fractal manager's
// notification of the tool windows, the "SelectMode" setting of the
// user-interface configuration, the class library's drag threshold and its
// timers.
class ISelectEnvironment {
public:
  virtual ~ISelectEnvironment() = default;
  // The box or its mode changed (Form may be nullptr).
  virtual void NotifySelectionChanged(ISelectWindow* Form) = 0;
  virtual TSelectMode GetSelectMode() = 0;
  virtual void SetSelectMode(TSelectMode Mode) = 0;
  virtual int32_t GetDragThreshold() = 0;
  virtual std::unique_ptr<ISelectTimer> CreateTimer() = 0;
};

// Installs the environment (not owned); answers the one installed before.
// nullptr restores the built-in one: no listeners, the mode kept in memory,
// a drag threshold of 5 and timers that never fire (there is no message
// loop without the application).
ISelectEnvironment* SetSelectEnvironment(ISelectEnvironment* Environment);
ISelectEnvironment& GetSelectEnvironment();

// -------------------------------------------------------------- the box

class TSelectArea : public TObject {
public:
  TSelectArea();
  ~TSelectArea() override;
  TSelectArea(const TSelectArea&) = delete;
  TSelectArea& operator=(const TSelectArea&) = delete;

  // Attaches to Form (not owned; nullptr detaches); a shown box asks the
  // new window's display to redraw.
  void SetForm(ISelectWindow* Form);
  ISelectWindow* GetForm() const { return FForm; }
  bool IsActive() const { return FStatus != selIdle; }

  void Show(const TPoint& Center, int32_t Size);
  // At the middle of the image, half a sixth of its height high; only when
  // attached and not active.
  void ShowDefault();
  // Back to the default size, centred, unrotated.
  void CenterDefault();
  void Cancel();
  void SetMode(TSelectMode Mode);

  // The view corners of the box, inverted, for the document's selection
  // zoom; the box's own aspect only when StretchToAspect.
  void GetCorners(TAnimatedCorners& Corners, bool StretchToAspect) const;
  double GetZoomFactor() const;

  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
  void MouseUp();
  // True when the key was handled.
  bool KeyDown(uint16_t Key, TShiftState Shift);
  void Paint();

  TSelectControl HitTest(int32_t X, int32_t Y) const;
  // The local point of (X, Y) inside the box, edges included.
  bool Contains(int32_t X, int32_t Y) const;

  // The image window size (WW, WH) of the attached window; 0 without one.
  int32_t GetWindowWidth() const;
  int32_t GetWindowHeight() const;
  int32_t GetMinimumSize() const;
  // Local point of window point (X, Y), and back.
  TPoint WindowToLocal(int32_t X, int32_t Y) const;
  TPoint LocalToWindow(int32_t X, int32_t Y) const;
  TSelectMouseBorder GetMouseBorder() const;
  // One tick of the scroll timer.
  void AutoScroll(TObject* Sender);

  // --- the box's state
  double GetBoxAngle() const { return FBoxAngle; }
  double GetBoxSkew() const { return FBoxSkew; }
  double GetBoxAspect() const { return FBoxAspect; }
  int32_t GetBoxSize() const { return FBoxSize; }
  TPoint GetBoxCenter() const { return TPoint{FBoxCenterX, FBoxCenterY}; }
  const TRect& GetLocalRect() const { return FLocalRect; }
  TPoint GetHandlePoint() const { return FHandlePoint; }
  // Top-left, top-right, bottom-right, bottom-left, the rotate handle and
  // the middle of the top edge.
  TPoint GetScreenPoint(int32_t Index) const { return FScreenPoints[Index]; }
  TSelectMode GetBoxMode() const { return FBoxMode; }
  TSelectStatus GetStatus() const { return FStatus; }
  bool GetDragPending() const { return FDragPending; }
  const std::string& GetHint() const { return FHint; }
  ISelectTimer* GetScrollTimer() const { return FScrollTimer.get(); }

private:
  void UpdateGeometry();
  void UpdateCursor(int32_t X, int32_t Y);
  void StartAutoScroll();
  void DrawFrame(ISelectCanvas& Canvas);
  void DrawHandle(ISelectCanvas& Canvas, const TPoint& Point);
  // The clamps after a handled key.
  void ClampAfterKey();

  double FBoxAngle = 0;
  TRect FLocalRect{0, 0, 0, 0};
  TPoint FHandlePoint{0, 0};
  int32_t FBoxCenterX = 0;
  int32_t FBoxCenterY = 0;
  TPoint FScreenPoints[6] = {};
  ISelectWindow* FForm = nullptr;
  bool FDragPending = false;
  TSelectMode FBoxMode = smResize;
  double FGripAngle = 0;
  TPoint FDownPosition{0, 0};
  TPoint FMoveOffset{0, 0};
  std::unique_ptr<ISelectTimer> FScrollTimer;
  int32_t FBoxSize = 0;
  double FBoxSkew = 0;
  TSelectStatus FStatus = selIdle;
  std::string FHint;
  double FBoxAspect = 1;
};

// The single box of the program, made on first use.
TSelectArea& GetSelectArea();
