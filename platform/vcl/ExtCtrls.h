#pragma once
// The class library's extended controls (panels, images, bevels, shapes,
// paint boxes, splitters) and its timer.
//
// The drawn controls are owner-drawn views of their own (TCustomControl),
// so that they paint inside any parent, including views the framework draws
// itself (a frame view, a box); they paint through Canvas in Paint.
//
// The timer: OnTimer runs on the main thread every Interval
// milliseconds while the timer is enabled, over a framework timer
// (OVTimerCreate) that exists only while the timer can tick (enabled, a
// non-zero interval and a handler). A new interval, handler or enabling
// starts the interval anew. Ticks are delivered by the main loop
// (OVApplicationRun, OVApplicationProcessMessages), also inside modal runs;
// a tick never reaches a timer that was disabled or freed meanwhile.

#include <cstdint>

#include <memory>
#include <string>

#include "Cocoa/OVBase.h"
#include "platform/rtl/Components.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/OrvaneUtils.h"

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* Owner = nullptr);
  ~TTimer() override;

  uint32_t GetInterval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
  void SetOnTimer(const TNotifyEvent& Value);

  // Posts one tick to the main thread's queue at once, as if the interval
  // had passed (tests); delivered only while the timer can still tick.
  void Fire();
  // The framework timer, nullptr while the timer cannot tick.
  OVHandle GetTimerHandle() const { return FHandle; }

protected:
  // Runs OnTimer.
  virtual void Timer();

private:
  void UpdateTimer();
  void KillTimer();
  void TimerEvent(TEventData& Event);
  void TimerMessage(TMessage& Message);

  uint32_t FInterval = 1000;
  bool FEnabled = true;
  TNotifyEvent FOnTimer;
  OVHandle FHandle = nullptr;
};

// --- drawing ----------------------------------------------------------------------------

// Frames Rect with Width one-pixel rings, TopColor on the top and left
// edges, BottomColor on the bottom and right; Rect shrinks by Width.
void Frame3D(TCanvas& Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int32_t Width);

// The forms' border style (bsNone, bsSingle: platform/vcl/Forms.h).
enum TFormBorderStyle : uint8_t;
using TBorderStyle = TFormBorderStyle;

// --- panels ----------------------------------------------------------------------------------

enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// A container with bevels and a caption. Made in code it paints itself;
// bound to a frame view or a box of an interface file the framework draws
// it (a box shows the caption as its title).
class TCustomPanel : public TCustomControl {
public:
  explicit TCustomPanel(TComponent* Owner = nullptr);
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TPanelBevel GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value);
  TPanelBevel GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value);
  int32_t GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int32_t Value);
  int32_t GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int32_t Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // Set: the panel leaves its background to its parent (no fill).
  bool GetParentBackground() const { return FParentBackground; }
  void SetParentBackground(bool Value);
  bool GetFullRepaint() const { return FFullRepaint; }
  void SetFullRepaint(bool Value) { FFullRepaint = Value; }
  bool GetShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  // The client area less the bevels and borders (a bound box's content
  // area).
  TRect GetClientRect() const override;
  TPoint GetClientOrigin() const override;
  void BindToView() override;

protected:
  void UpdateView() override;
  // Bevels, background and caption.
  void Paint() override;

private:
  int32_t EdgeWidth() const;
  // The edge (bevels, border) changed: the children are aligned in the new
  // client area. While the panel is loaded, its children's frames are the
  // loaded layout's, for the edge it ends with: they keep their places and
  // measure their anchor distances anew.
  void EdgeChanged();
  std::string FCaption;
  TAlignment FAlignment = taCenter;
  TPanelBevel FBevelOuter = bvRaised;
  TPanelBevel FBevelInner = bvNone;
  int32_t FBevelWidth = 1;
  int32_t FBorderWidth = 0;
  TBorderStyle FBorderStyle{};
  bool FParentBackground = false;
  bool FFullRepaint = true;
  bool FShowCaption = true;
  // Bound to a view the framework draws: no bevel inside the client area.
  bool FFrameworkDrawn = false;
};

class TPanel : public TCustomPanel {
public:
  explicit TPanel(TComponent* Owner = nullptr) : TCustomPanel(Owner) {}
};

// --- images, bevels, shapes, paint boxes --------------------------------------------------

// Shows its Picture: at its own size from the top-left corner, centred
// (Center), stretched over the control (Stretch), or scaled down keeping its
// proportions when it does not fit (Proportional). AutoSize gives the
// control the picture's size.
class TImage : public TCustomControl {
public:
  explicit TImage(TComponent* Owner = nullptr);
  TPicture& GetPicture() { return FPicture; }
  // The published "Picture" (a form definition reaches "Picture.Data"
  // through it); the picture stays the image's own.
  TPicture* GetPictureObject() const { return const_cast<TPicture*>(&FPicture); }
  // Copies Value's graphic (nullptr empties the picture).
  void SetPicture(TPicture* Value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value);
  bool GetProportional() const { return FProportional; }
  void SetProportional(bool Value);
  // Set: a bitmap's transparent colour (its bottom-left pixel) shows the
  // parent.
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Where the picture is drawn, in client coordinates.
  TRect DestRect() const;

protected:
  void Paint() override;

private:
  void PictureChanged(TObject* Sender);
  TPicture FPicture;
  bool FAutoSize = false;
  bool FStretch = false;
  bool FCenter = false;
  bool FProportional = false;
  bool FTransparent = false;
};

enum TBevelStyle : uint8_t { bsLowered, bsRaised };
enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

class TBevel : public TCustomControl {
public:
  explicit TBevel(TComponent* Owner = nullptr);
  TBevelShape GetShape() const { return FShape; }
  void SetShape(TBevelShape Value);
  TBevelStyle GetStyle() const { return FStyle; }
  void SetStyle(TBevelStyle Value);

protected:
  void Paint() override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A figure outlined with Pen and filled with Brush; the square and circle
// kinds take the smaller side, centred.
class TShape : public TCustomControl {
public:
  explicit TShape(TComponent* Owner = nullptr);
  TShapeType GetShape() const { return FShape; }
  void SetShape(TShapeType Value);
  TPen& GetPen() { return FPen; }
  TBrush& GetBrush() { return FBrush; }

protected:
  void Paint() override;

private:
  void StyleChanged(TObject* Sender);
  TShapeType FShape = stRectangle;
  TPen FPen;
  TBrush FBrush;
};

// A surface the program paints in OnPaint.
class TPaintBox : public TCustomControl {
public:
  explicit TPaintBox(TComponent* Owner = nullptr);
};

// --- splitters ---------------------------------------------------------------------------

enum TResizeStyle : uint8_t { rsNone, rsLine, rsUpdate, rsPattern };
// NewSize may be changed; Accept false refuses it.
using TSplitterCanResizeEvent = TMethod<void(TObject* Sender, int32_t& NewSize, bool& Accept)>;

// A bar between an aligned control and the rest: dragging it resizes the
// neighbour it is aligned against (the visible control of the same Align
// just before it). The size keeps between MinSize and what leaves MinSize to
// the rest of the parent; with AutoSnap a size at MinSize (a drag below
// it) collapses the neighbour to 0. rsUpdate resizes while dragging, the
// other styles at the release (the platform shows no line while dragging).
// OnMoved follows a drag that changed the size.
class TSplitter : public TCustomControl {
public:
  explicit TSplitter(TComponent* Owner = nullptr);
  int32_t GetMinSize() const { return FMinSize; }
  void SetMinSize(int32_t Value) { FMinSize = Value < 1 ? 1 : Value; }
  TResizeStyle GetResizeStyle() const { return FResizeStyle; }
  void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }
  bool GetBeveled() const { return FBeveled; }
  void SetBeveled(bool Value);
  bool GetAutoSnap() const { return FAutoSnap; }
  void SetAutoSnap(bool Value) { FAutoSnap = Value; }
  // The neighbour a drag would resize now (nullptr when there is none).
  TControl* FindNeighbour() const;

  TSplitterCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;

  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

protected:
  // OnCanResize's answer (true without a handler); may change NewSize.
  virtual bool CanResize(int32_t& NewSize);
  // CanResize, then the snap of a size at or below MinSize to 0.
  bool DoCanResize(int32_t& NewSize);
  void Paint() override;
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  void CalcSplitSize(int32_t X, int32_t Y, int32_t& NewSize);
  void UpdateControlSize();
  void StopSizing();
  int32_t FMinSize = 30;
  int32_t FMaxSize = 0;
  TResizeStyle FResizeStyle = rsPattern;
  bool FBeveled = false;
  bool FAutoSnap = true;
  TControl* FControl = nullptr;
  TPoint FDownPos;
  int32_t FNewSize = 0;
  int32_t FOldSize = 0;
  bool FMoved = false;
};

// Registers the extended controls' classes (RegisterStdCtrlsClasses calls it).
void RegisterExtCtrlsClasses();
