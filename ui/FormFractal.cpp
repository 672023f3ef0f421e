/*
 * Runs the window of one fractal document: it creates the document, paints its bitmap or hands its
 * update manager an OpenGL surface, and keeps the window, the display control and the image at
 * matching sizes. The document reports through callbacks that can arrive on the display thread;
 * those post messages, and WndProc carries on with the work on the main thread. Sizing and status
 * texts are computed by plain functions without a window; the form gathers their input and applies
 * the result. Fitting goes two ways, image to window and window to image, and a shared flag keeps
 * one from setting off the other. The mouse mode and the selection box are shared by the fractal
 * windows, so changing them here affects the others too.
 */
#include "ui/FormFractal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "engine/FracUpdateOpenGL.h"
#include "entries/CompEntriesManager.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracReload.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenBitmap.h"
#include "general/GenUtils.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Messages.h"
#include "ui/FormExplore.h"
#include "ui/FormFractalMouse.h"
#include "ui/UiClipboard.h"
#include "ui/UiFracManager.h"
#include "ui/UiHelp.h"
#include "ui/UiOpenGLDisplay.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

const char* const CommandKeyName = "Ctrl";

namespace {

// One mode for the whole program, not one per window. TFractalForm::SetMode is the place that
// writes it, so the box, the buttons and the status bar can follow the change.
TAdjustStatus FractalMouseMode = adjNone;

// Static initialisation runs on the main thread: the display thread's
// callbacks compare against it.
const std::thread::id FractalFormMainThread = std::this_thread::get_id();

// GetSystemMetrics: the vertical bar's width and the horizontal bar's height.
constexpr int32_t FractalMetricVertBarWidth = 2;
constexpr int32_t FractalMetricHorzBarHeight = 3;

constexpr TColor FractalMarkColor = 255;
constexpr TCursor FractalCrossCursor = -3;
constexpr int32_t FractalMarkLength = 48;
constexpr int32_t FractalMarkThickness = 2;

// The product is formed in 64 bits so that it cannot overflow, and the quotient is cut toward
// zero, not rounded. For example 400 * 144 / 96 gives 600. A zero denominator gives 0.
int32_t FractalMulDiv(int32_t Value, int32_t Numerator, int32_t Denominator) {
  if (Denominator == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(Value) * Numerator / Denominator);
}

// Points of a size in pixels: divided by the scale, rounded up.
int32_t FractalPoints(int32_t Pixels, double Scale) {
  // The small amount taken off keeps a quotient that lands a hair above a whole number from being
  // rounded up to the next one. At scale 2, 800 pixels give 400 points and 801 give 401.
  return static_cast<int32_t>(std::ceil(Pixels / Scale - 1e-9));
}

// Degrees rounded, taken into 0 .. Modulus - 1.
int32_t FractalDegrees(double Degrees, int32_t Modulus) {
  const int32_t Rounded = static_cast<int32_t>(std::lround(Degrees));
  // The remainder in C++ keeps the sign of the dividend, so the modulus is added and taken again.
  // With modulus 360, -90 becomes 270, and 359.6 rounds to 360 first and becomes 0.
  return ((Rounded % Modulus) + Modulus) % Modulus;
}

std::string FractalCommandText(const char* Before, const char* After) {
  return std::string(Before) + CommandKeyName + After;
}

const std::string& FractalDegreeSign() {
  // The degree sign as its two UTF-8 bytes, so the text does not depend on the encoding the source
  // is read in.
  static const std::string Sign = "\xC2\xB0";
  return Sign;
}

// Gives nullptr when no configuration manager exists; the callers here test for that and go on
// with their own defaults.
TFractalUIConfiguration* FractalSettings() {
  TUIConfigManager* Manager = GetUIConfigManager();
  return Manager != nullptr ? Manager->GetFractalConfig() : nullptr;
}

// Gives nullptr for a missing document as well as for an update manager of another kind; callers
// take both to mean that there is nothing to attach a surface to.
TAcceleratedUpdateManager* FractalAccelerated(TInteractiveFractal* Fractal) {
  return Fractal != nullptr ? dynamic_cast<TAcceleratedUpdateManager*>(Fractal->GetUpdateManager()) : nullptr;
}

using TAnimationFrameMaker = TControl* (*)(TFractalForm* Window);

}  // namespace

TAdjustStatus GetMouseMode() { return FractalMouseMode; }

// --- status bar --------------------------------------------------------------------

std::vector<int32_t> FractalStatusPanelWidths(TAdjustStatus Mode, TFractalAction Action, bool Finished) {
  // Widths before DPI scaling. A layout must have a panel for the highest number
  // FractalStatusTexts uses in the same mode, because WriteStatusTexts writes nothing at all when
  // one number is out of range. A new text therefore needs its width here too.
  switch (Mode) {
    case adjSelect:
      return {400, 130, 90, 90, 90};
    case adjSwitch:
      return {210, 50, 50, 150, 150};
    case adjPerformingAction:
      switch (Action) {
        case faPan:
          return {350, 80, 80};
        case faStretch:
          return {400, 80, 80};
        case faSkew:
          return {250, 80};
        default:
          return {350, 80};
      }
    default:
      // A finished image has no remaining time to show, so its layout stops after the elapsed time
      // in panel 3. UpdateStatusBar rebuilds the panels when the finished state changes.
      if (Finished) return {140, 60, 60, 140};
      return {140, 60, 60, 140, 140, 240};
  }
}

std::vector<TStatusText> FractalStatusTexts(const TFractalStatus& S) {
  switch (S.Mode) {
    case adjSelect:
      // The box's angle is shown turning the other way: 30 reads as 330, and -10 gives 370 and so
      // 10. The stretch is the reciprocal of the aspect, so 0.5 reads as 2.00, and an aspect of 0
      // shows 0.00 in place of a division by zero.
      return {{0, S.SelectSize},
              {1, Format(" Magnification: %.2f", {S.SelectZoom})},
              {2, Format(" Rotation: %d", {FractalDegrees(360 - S.SelectAngle, 360)}) + FractalDegreeSign()},
              {3, Format(" Stretch: %.2f", {S.SelectAspect != 0 ? 1 / S.SelectAspect : 0.0})},
              {4, Format(" Skew: %d", {FractalDegrees(S.SelectSkew, 180)}) + FractalDegreeSign()}};
    case adjSwitch:
      // Panels 1 and 2 are left out here and in the normal mode below, since FractalPositionTexts
      // writes the pointer's position to them.
      return {{0, " Click to switch. Use Esc to cancel."}, {3, " X: " + S.SwitchReal}, {4, " Y: " + S.SwitchImaginary}};
    case adjPerformingAction:
      switch (S.Action) {
        case faZoom:
          return {{0, FractalCommandText(" Drag to zoom. Use ", " for fine adjustment, Esc to cancel.")},
                  {1, Format(" Factor: %.2f", {S.ZoomFactor})}};
        case faPan:
          return {{0, FractalCommandText(" Drag to pan. Use ", " for fine adjustment, Esc to cancel.")},
                  {1, Format(" X: %d", {S.PanX})},
                  {2, Format(" Y: %d", {S.PanY})}};
        case faRotate:
          return {{0, " Drag to rotate. Use Shift to constrain, Esc to cancel."},
                  {1, Format(" Angle: %d", {FractalDegrees(S.Angle, 360)}) + FractalDegreeSign()}};
        case faStretch:
          // A stretch axis looks the same after half a turn, so the angle is folded at 180: 190
          // reads as 10. Rotation and skew use the full circle.
          return {{0, " Drag to stretch. Use Shift to constrain, Alt to squeeze, Esc to cancel."},
                  {1, Format(" Stretch: %.2f", {S.Stretch})},
                  {2, Format(" Angle: %d", {FractalDegrees(S.Angle, 180)}) + FractalDegreeSign()}};
        case faSkew:
          return {{0, " Drag to skew. Use Esc to cancel."},
                  {1, Format(" Angle: %d", {FractalDegrees(S.Angle, 360)}) + FractalDegreeSign()}};
        default:
          return {};
      }
    default:
      // Calculation and drawing end separately: a finished image may still be on its way to the
      // display. A drawing progress of -1 stands for no drawing under way.
      if (S.Finished)
        return {{0, S.DrawingProgress == -1 ? std::string(" Completed")
                                            : Format(" Drawing... (%d%%)", {S.DrawingProgress})},
                {3, Format(" Elapsed: %s", {S.Elapsed})}};
      return {{0, S.Calculating ? Format(" Calculating... (%d%%)", {S.TimerPercent}) : std::string(" Interrupted")},
              {3, Format(" Elapsed: %s", {S.Elapsed})},
              {4, Format(" Remaining: %s", {S.Remaining})}};
  }
}

std::vector<TStatusText> FractalPositionTexts(int32_t X, int32_t Y, int32_t ImageWidth, int32_t ImageHeight) {
  // Pixel coordinates are moved to the image's centre with Y growing upward. In an 800 by 600
  // image the top left corner reads X -400, Y 300, and the point 400, 300 reads 0, 0.
  return {{1, Format(" X: %d", {X - ImageWidth / 2})}, {2, Format(" Y: %d", {ImageHeight / 2 - Y})}};
}

bool WriteStatusTexts(TStatusPanels& Panels, const std::vector<TStatusText>& Texts) {
  // The check runs over the whole list before the first write, so a bar laid out for another mode
  // gets either all of the texts or none. Panel numbers are expected to be 0 or higher.
  for (const TStatusText& T : Texts)
    if (T.Panel >= Panels.GetCount()) return false;
  for (const TStatusText& T : Texts) {
    Panels[T.Panel]->SetText(T.Text);
    // A text wider than its panel's width widens the panel, not cut.
    Panels.GetStatusBar()->FitPanelToText(T.Panel);
  }
  return true;
}

// --- sizing -----------------------------------------------------------------------

TRect PlaceFractalDisplay(TPoint Area, int32_t DisplayWidth, int32_t DisplayHeight, const TFractalMetrics& Metrics,
                          bool& Scrolls) {
  // Each scroll bar takes room from the other direction and can make the second bar necessary.
  // With an 800 by 600 area, an 800 by 700 display and bars of 15, the vertical bar leaves 785
  // across, so the horizontal bar is needed too and 585 remain in height.
  bool HorzBar = false;
  if (DisplayWidth > Area.X) {
    Area.Y -= Metrics.HorzBarHeight;
    HorzBar = true;
  }
  if (DisplayHeight > Area.Y) {
    Area.X -= Metrics.VertBarWidth;
    // The horizontal bar's height is taken off here just when the first test has not done so,
    // otherwise it would be subtracted twice.
    if (!HorzBar && DisplayWidth > Area.X) Area.Y -= Metrics.HorzBarHeight;
  }
  Scrolls = DisplayWidth > Area.X || DisplayHeight > Area.Y;
  // A display smaller than the area is centred, so 400 points in an area of 800 start at 200. A
  // larger one starts at 0, because a negative corner could not be reached by scrolling.
  const int32_t Left = std::max((Area.X - DisplayWidth) / 2, 0);
  const int32_t Top = std::max((Area.Y - DisplayHeight) / 2, 0);
  return TRect{Left, Top, Left + DisplayWidth, Top + DisplayHeight};
}

// Decides without touching the window; FitWindowToImage applies the answer. The image size is in
// pixels, while window, frame and display sizes are in points. A 1600 by 1200 image at scale 2
// shows as 800 by 600, and with a frame of 20 by 100 it asks for a window of 820 by 700.
TFitWindowResult FitWindowToImageSize(const TFitWindowInput& In) {
  TFitWindowResult R;
  const double Scale = In.Scale > 0 ? In.Scale : 1;
  R.DisplaySize = TPoint{FractalPoints(In.ImageWidth, Scale), FractalPoints(In.ImageHeight, Scale)};
  if (In.ResizeWithWindow) {
    TPoint Wanted{R.DisplaySize.X + In.FrameSize.X, R.DisplaySize.Y + In.FrameSize.Y};
    // A maximized window, or one on its way out of full screen, is measured against the wanted
    // size itself, so the limits below do not cut it and do not switch the mode off.
    const TPoint Available = In.Maximized || In.LeavingFullScreen ? Wanted : In.WorkArea;
    // An image too wide for the screen needs a horizontal bar, which costs height, and the height
    // test that follows takes that into account. A bar's room is added even though the size is cut
    // to the available one further down.
    if (Wanted.X > Available.X) Wanted.Y += In.Metrics.HorzBarHeight;
    if (Wanted.Y > Available.Y) Wanted.X += In.Metrics.VertBarWidth;
    // The image does not fit the work area at its full size. If it went on following the window,
    // it would be shrunk to the cut window, so the mode is given up.
    if (Wanted.X > Available.X || Wanted.Y > Available.Y) R.SwitchOff = true;
    const TPoint NewSize{std::min(Wanted.X, Available.X), std::min(Wanted.Y, Available.Y)};
    if (NewSize.X != In.WindowSize.X || NewSize.Y != In.WindowSize.Y) {
      R.ResetScroll = true;
      // The window is not resized for a small image. The limits of 400 and 300 hold for 96 pixels
      // per inch and grow with the resolution: at 192 an image narrower than 800 or lower than 600
      // pixels counts as small.
      if (In.Maximized || In.ImageWidth < FractalMulDiv(400, In.Resolution, 96) ||
          In.ImageHeight < FractalMulDiv(300, In.Resolution, 96)) {
        R.SwitchOff = true;
      } else {
        R.Resize = true;
        R.NewSize = NewSize;
        // The new size is tried at the window's present corner, and just the corner is read back
        // afterwards; the size stays NewSize whatever the fitting does to the rectangle. Without a
        // known work area the window keeps its position.
        TRect Bounds{In.WindowPos.X, In.WindowPos.Y, In.WindowPos.X + NewSize.X, In.WindowPos.Y + NewSize.Y};
        if (!In.Maximized && !In.LeavingFullScreen && In.WorkArea.X > 0 && In.WorkArea.Y > 0)
          FitRectToWorkArea(Bounds, {TRect{In.WorkAreaOrigin.X, In.WorkAreaOrigin.Y,
                                           In.WorkAreaOrigin.X + In.WorkArea.X, In.WorkAreaOrigin.Y + In.WorkArea.Y}});
        R.NewPos = TPoint{Bounds.Left, Bounds.Top};
      }
    }
  }
  if ((!In.ResizeWithWindow || R.SwitchOff) && In.Maximized) R.ResetScroll = true;
  return R;
}

// Changes the proposed window size in place so that the area inside the frame keeps the image's
// proportions. Changed collects the edges moved since the drag began, 1 for the width and 2 for
// the height. With an 800 by 600 image, a frame of 20 by 100 and a proposed width of 1020, the
// inner 1000 gives 750, so the height becomes 850.
void FractalCanResize(TLiveResizeAspect& State, TPoint Current, TPoint WorkArea, int32_t ImageWidth,
                      int32_t ImageHeight, int32_t& NewWidth, int32_t& NewHeight) {
  if (ImageWidth <= 0 || ImageHeight <= 0) return;
  // A proposal of exactly the work area is not counted as a dragged edge. The collected bits stay
  // as they are, and the height is computed from the width.
  const bool WorkAreaSize = NewWidth == WorkArea.X && NewHeight == WorkArea.Y;
  if (!WorkAreaSize) {
    if (NewWidth != Current.X) State.Changed |= 1;
    if (NewHeight != Current.Y) State.Changed |= 2;
  }
  const int64_t Width = NewWidth - State.FrameSize.X;
  const int64_t Height = NewHeight - State.FrameSize.Y;
  // When both edges have moved, the proportionally larger one leads, so the window grows around
  // the proposal and does not shrink inside it. For an 800 by 600 image, an inner size of 1000 by
  // 600 compares 600000 with 480000, so the width leads and the height becomes 750. The products
  // are compared in 64 bits to avoid overflow.
  const bool HeightFollows = State.Changed == 1 || (State.Changed == 3 && Width * ImageHeight >= Height * ImageWidth) ||
                             WorkAreaSize;
  if (HeightFollows)
    NewHeight = State.FrameSize.Y + static_cast<int32_t>(Width * ImageHeight / ImageWidth);
  else if (State.Changed != 0)
    NewWidth = State.FrameSize.X + static_cast<int32_t>(Height * ImageWidth / ImageHeight);
}

// Lets one preview run at a time. A request made during a run is remembered and answered with
// false; several of them fold into a single repeat, which is enough because the repeat reads the
// size current by then.
bool TLiveResizePreview::Request() {
  if (FState != FormFractal::lrIdle) {
    FState = FormFractal::lrPending;
    return false;
  }
  FState = FormFractal::lrUpdating;
  return true;
}

// The state returns to idle before the answer is given, so the caller can pass straight on to
// Request, as PreviewDone does through PreviewLiveResize.
bool TLiveResizePreview::Done() {
  const bool Again = FState == FormFractal::lrPending;
  FState = FormFractal::lrIdle;
  return Again;
}

// Two bars form an angle in each corner, and right and bottom edges are exclusive. For a client
// area of 800 by 600 the lower right corner gets 752, 598 to 800, 600 and 798, 552 to 800, 600.
std::array<TRect, 8> AnimateMarkRects(const TRect& C) {
  constexpr int32_t L = FractalMarkLength, T = FractalMarkThickness;
  return {TRect{C.Left, C.Top, C.Left + L, C.Top + T},          TRect{C.Left, C.Top, C.Left + T, C.Top + L},
          TRect{C.Right - L, C.Top, C.Right, C.Top + T},        TRect{C.Right - T, C.Top, C.Right, C.Top + L},
          TRect{C.Left, C.Bottom - T, C.Left + L, C.Bottom},    TRect{C.Left, C.Bottom - L, C.Left + T, C.Bottom},
          TRect{C.Right - L, C.Bottom - T, C.Right, C.Bottom},  TRect{C.Right - T, C.Bottom - L, C.Right, C.Bottom}};
}

// Paints from back to front: the highlight frame, the bitmap, the frame once more because the
// bitmap may have covered it, then the overlay with the selection box, and last the animation
// marks. Moving the overlay before the bitmap would hide the box.
void PaintFractalDisplay(TCanvas& Canvas, const TFractalPaint& P, const std::function<void()>& Overlay) {
  auto Frame = [&] {
    if (!P.Highlight) return;
    const TRect& C = P.Client;
    for (const TRect& Edge : {TRect{C.Left, C.Top, C.Right, C.Top + 2}, TRect{C.Left, C.Bottom - 2, C.Right, C.Bottom},
                              TRect{C.Left, C.Top, C.Left + 2, C.Bottom}, TRect{C.Right - 2, C.Top, C.Right, C.Bottom}})
      Canvas.FillRect(Edge, P.HighlightColor);
  };
  Frame();
  if (P.Source != nullptr) {
    // The canvas works in points and the bitmap in pixels, so the clip is scaled to find its
    // source. At scale 2, points 10 to 110 are read from pixels 20 to 220. A scale of 0 or below
    // counts as 1.
    const double S = P.Scale > 0 ? P.Scale : 1;
    const TRect Source{
        static_cast<int32_t>(std::lround(P.Clip.Left * S)), static_cast<int32_t>(std::lround(P.Clip.Top * S)),
        static_cast<int32_t>(std::lround(P.Clip.Right * S)), static_cast<int32_t>(std::lround(P.Clip.Bottom * S))};
    P.Source->DrawRect(Canvas, P.Clip, Source);
  }
  Frame();
  if (Overlay) Overlay();
  if (P.AnimateMarks)
    for (const TRect& Mark : AnimateMarkRects(P.Client)) Canvas.FillRect(Mark, FractalMarkColor);
}

// --- the window ---------------------------------------------------------------------

namespace {
// Stays null until SetFractalAnimationFrameMaker is called. FormCreate reads it once per window,
// so it has to be set before a window that should have an animation bar is created.
TAnimationFrameMaker FractalAnimationFrameMaker = nullptr;
}  // namespace

TFractalForm::TFractalForm(TComponent* Owner) : TFractalForm(Owner, std::string(), std::string()) {}

// The mouse host must exist before the mouse object, which is built on a reference to it. The
// components are made in code just when no loader is registered for this form class.
TFractalForm::TFractalForm(TComponent* Owner, std::string FormulaFile, std::string FormulaEntry)
    : TDocumentForm(Owner), FFormulaFile(std::move(FormulaFile)), FFormulaEntry(std::move(FormulaEntry)) {
  FMouseHost = std::make_unique<TFractalFormMouseHost>(*this);
  FMouse = std::make_unique<TFractalMouse>(*FMouseHost);
  if (FindFormLoader(typeid(TFractalForm)) == nullptr) BuildWithoutDefinition();
}

// Construction has two stages because virtual calls made from a C++ constructor do not reach
// derived overrides. If a later stage throws, the half-built window is deleted here and the
// exception goes on to the caller.
TFractalForm* TFractalForm::Create(TComponent* Owner, const std::string& FormulaFile, const std::string& FormulaEntry) {
  auto* Window = new TFractalForm(Owner, FormulaFile, FormulaEntry);
  try {
    Window->Construct();
    Window->AfterConstruction();
  } catch (...) {
    delete Window;
    throw;
  }
  return Window;
}

// Makes the parts the rest of the class works with and connects their handlers. The menu and
// button items stay null on this path, which is why the methods that use them test first.
void TFractalForm::BuildWithoutDefinition() {
  MakeStatusBar();
  ToolBar = new TAdvToolBar(this);
  ToolBar->SetName("ToolBar");
  ToolBar->SetParent(this);
  ToolBar->SetAlign(alTop);
  ToolBar->OnChange = TNotifyEvent(this, &TDocumentForm::ToolBarChange);
  FractalDockBar = new TAdvDockBar(this);
  FractalDockBar->SetName("FractalDockBar");
  FractalDockBar->SetParent(this);
  FractalDockBar->SetAlign(alRight);
  FractalDockBar->OnCanDock = TCanDockEvent(this, &TFractalForm::FractalDockBarCanDock);
  ClientPanel = new TPanel(this);
  ClientPanel->SetName("ClientPanel");
  ClientPanel->SetParent(this);
  ClientPanel->SetAlign(alClient);
  ScrollBox = new TAdvScrollDisplay(this);
  ScrollBox->SetName("ScrollBox");
  ScrollBox->SetParent(ClientPanel);
  ScrollBox->SetAlign(alClient);
  ScrollBox->OnResizing = TNotifyEvent(this, &TFractalForm::ScrollBoxResizing);
  DefaultDisplay = new TAdvPanel(this);
  DefaultDisplay->SetName("DefaultDisplay");
  DefaultDisplay->SetParent(ScrollBox);
  // The display's content is drawn by DisplayPaint, so the panel does not fill its own interior.
  DefaultDisplay->SetPaintInterior(false);
  MainMenu = new TMainMenu(this);
  FileMenu = new TMenuItem(this);
  FileMenu->SetCaption("&File");
  FileMenu->SetGroupIndex(1);
  MainMenu->GetItems()->Add(FileMenu);
  SetMenu(MainMenu);
  Timer = new TTimer(this);
  // The timer starts switched off; CalculationStarted turns it on. At 250 milliseconds it ticks
  // four times a second.
  Timer->SetEnabled(false);
  Timer->SetInterval(250);
  Timer->SetOnTimer(TNotifyEvent(this, &TFractalForm::TimerTimer));
  OnCreate = TNotifyEvent(this, &TFractalForm::FormCreate);
  OnActivate = TNotifyEvent(this, &TFractalForm::FormActivate);
  OnDeactivate = TNotifyEvent(this, &TFractalForm::FormDeactivate);
  OnClose = TCloseEvent(this, &TFractalForm::FormClose);
  OnCloseQuery = TCloseQueryEvent(this, &TFractalForm::FormCloseQuery);
  OnCanResize = TCanResizeEvent(this, &TFractalForm::FormCanResize);
}

bool TFractalForm::Destroying() const { return GetComponentState().Contains(csDestroying); }

// Takes the window apart in a fixed order: first the callbacks are silenced, then the OpenGL
// surface is released while the panel still exists, then the listeners and shared objects let go
// of the window, and the document goes last. FClosing comes first because callbacks from the
// display thread test it before they touch anything.
TFractalForm::~TFractalForm() {
  FClosing = true;
  // The base destructors realign the client panel: a scroll box resized
  // then must not reach this window's members any more.
  if (ScrollBox != nullptr) ScrollBox->OnResizing = TNotifyEvent();
  GetEyedropper()->Stop();
  if (TAcceleratedUpdateManager* Accelerated = FractalAccelerated(FFractal.get())) {
    // The failure handler goes first, so that trouble while the surface is released does not post
    // a message to a window that is going away.
    Accelerated->OnOpenGLFailed = TNotifyEvent();
    Accelerated->SetSurface(nullptr);
  }
  // FListening is set in FormCreate after the stored settings have been read. A window whose
  // creation failed before that skips this block and does not overwrite the stored dock bar values
  // with its defaults.
  if (FListening) {
    if (TFractalUIConfiguration* Settings = FractalSettings()) {
      if (FractalDockBar != nullptr) {
        Settings->DockBarWidth = FractalDockBar->GetDockWidth();
        Settings->DockBarRolledUp = FractalDockBar->GetRolledUp();
      }
      Settings->ShowAnimationBar = FAnimationFrame != nullptr && FAnimationFrame->GetVisible();
    }
    GetFractalManager()->RemoveListener(TNotifyEvent(this, &TFractalForm::FractalManagerEvent));
    GetEyedropper()->RemoveListener(TNotifyEvent(this, &TFractalForm::EyedropperChanged));
    if (TUIConfigManager* Manager = GetUIConfigManager())
      Manager->RemoveListener(TNotifyEvent(this, &TFractalForm::SettingsChanged));
    if (TClipboardManager* Clipboard = GetClipboardManager())
      Clipboard->RemoveListener(TNotifyEvent(this, &TFractalForm::ClipboardChanged));
    try {
      FileManager()->Unsubscribe(TFileChangeHandler(this, &TFractalForm::FilesChanged));
    } catch (const Exception&) {
      // The creation ended before the subscription: nothing to undo.
    }
    FListening = false;
  }
  // Since the mode is shared, closing this window ends a selection or switch for the other windows
  // as well. It runs while the document and the dock bar are still there, because SetMode uses
  // both.
  if (FFractal != nullptr) SetMode(adjNone);
  // The selection box and the fractal manager outlive the window. A pointer to it left in either
  // one would dangle.
  if (GetSelectArea().GetForm() == FMouseHost.get()) GetSelectArea().SetForm(nullptr);
  if (GetFractalManager()->GetActiveForm() == this) GetFractalManager()->SetActiveForm(nullptr);
  if (FFractal != nullptr) {
    // The display thread stops with the document; it reaches the window
    // no more from here on.
    FFractal->SetListener(nullptr);
    FFractal.reset();
  }
}

void TFractalForm::AfterConstruction() {
  TDocumentForm::AfterConstruction();
  if (FDisplay != nullptr) FDisplay->Repaint();
}

TCustomToolDockBar* TFractalForm::GetDockBar() { return FractalDockBar; }

// The order carries meaning. The resize mode must be known before CreateDocument chooses the image
// size, and the display must be set before it so that a surface can be attached. The clipboard,
// settings, eyedropper and file listeners come after the document, which their handlers work on.
void TFractalForm::FormCreate(TObject*) {
  SetToolBarKey("Fractal\\ToolBar");
  TFractalUIConfiguration* Settings = FractalSettings();
  if (FractalAnimationFrameMaker != nullptr && ClientPanel != nullptr) {
    FAnimationFrame = FractalAnimationFrameMaker(this);
    if (FAnimationFrame != nullptr) {
      FAnimationFrame->SetParent(ClientPanel);
      FAnimationFrame->SetAlign(alBottom);
    }
  }
  SetAnimationBarVisible(Settings != nullptr && Settings->ShowAnimationBar);
  FResizeWithWindow = Settings != nullptr && Settings->ResizeWithWindow;
  if (FractalDockBar != nullptr && Settings != nullptr) {
    // A stored width of 0 or below (never written, or damaged) leaves the
    // bar's own width.
    FractalDockBar->SetDockWidth(std::max(FractalDockBar->GetDockWidth(), ScaleDpiValue(Settings->DockBarWidth)));
    if (Settings->DockBarRolledUp) FractalDockBar->SetRolledUp(true);
  }
  SetDisplay(DefaultDisplay);
  FDrawingProgress = -1;
  GetFractalManager()->AddListener(TNotifyEvent(this, &TFractalForm::FractalManagerEvent), {feChange, feStartStop},
                                   nullptr);
  // From here on the destructor saves the dock bar settings and removes the listeners, even if a
  // later step of the creation throws.
  FListening = true;
  ApplySettings();
  // The window gets its stored state back before the document is made, because in
  // resize-with-window mode the first image size is taken from the client area.
  if (ShellCommands().RestoreFormState) ShellCommands().RestoreFormState(this);
  CreateDocument();
  if (TClipboardManager* Clipboard = GetClipboardManager())
    Clipboard->AddListener(TNotifyEvent(this, &TFractalForm::ClipboardChanged));
  if (TUIConfigManager* Manager = GetUIConfigManager())
    Manager->AddListener(TNotifyEvent(this, &TFractalForm::SettingsChanged));
  GetEyedropper()->AddListener(TNotifyEvent(this, &TFractalForm::EyedropperChanged));
  // Formula files saved in the editor (or changed by the browser) compile
  // the document's slots that read them again.
  FileManager()->Subscribe(TFileChangeHandler(this, &TFractalForm::FilesChanged));
  UpdateCommands();
  if (ScrollBox != nullptr) ScrollBox->OnScroll = TNotifyEvent(this, &TFractalForm::ScrollBoxScrolled);
}

// Runs at creation and again after each change of the settings. The resize-with-window mode is not
// taken over here: FormCreate reads it once, and afterwards it belongs to the window.
void TFractalForm::ApplySettings() {
  TFractalUIConfiguration* Settings = FractalSettings();
  if (Settings == nullptr) return;
  FCrosshair = Settings->CrosshairCursor;
  FDisplayCursor = FCrosshair ? FractalCrossCursor : crDefault;
  if (FDisplay != nullptr) FDisplay->SetCursor(FDisplayCursor);
  FMaintainAspect = Settings->MaintainAspect;
  if (ScrollBox != nullptr) ScrollBox->SetColor(Settings->FormBackgroundColor);
}

double TFractalForm::GetBackingScale() const {
  // The window's own: a scale change follows the window to its monitor.
  const double Scale = GetControlBackingScale(const_cast<TFractalForm*>(this));
  return Scale > 0 ? Scale : 1;
}

void TFractalForm::UpdateResolution() {
  // The document's resolution follows the monitor: scale 1 gives 96 pixels per inch and scale 2
  // gives 192. ScaleChanged compares this value before and after to see whether anything changed.
  if (FFractal != nullptr) FFractal->SetPixelsPerInch(static_cast<int32_t>(std::lround(96 * GetBackingScale())));
}

// Builds the document between BeginUpdate and EndUpdate, so that size, quality and formula belong
// to one step. That step is not meant for undo: the message posted at the end leads to
// TakeFirstState, which clears the history.
void TFractalForm::CreateDocument() {
  TFractalConfiguration* Config = GetConfigManager() != nullptr ? GetConfigManager()->GetFractal() : nullptr;
  int32_t Width = Config != nullptr ? Config->DefaultWidth : 800;
  int32_t Height = Config != nullptr ? Config->DefaultHeight : 600;
  // The client area is in points and the image in pixels, so a 500 by 400 area at scale 2 starts
  // with a 1000 by 800 image. Otherwise the configured size is used, or 800 by 600 without a
  // configuration.
  if (FResizeWithWindow) {
    const TPoint Area = GetClientArea();
    const double Scale = GetBackingScale();
    Width = static_cast<int32_t>(std::lround(Area.X * Scale));
    Height = static_cast<int32_t>(std::lround(Area.Y * Scale));
  }
  FFractal = MakePersistentFractal<TInteractiveFractal>();
  FFractal->BeginUpdate();
  FFractal->SetTitle(MakeUntitledName("Fractal"));
  FFractal->ChangeImageSize(Width, Height);
  UpdateResolution();
  if (Config != nullptr) {
    FFractal->SetAntiAliasing(Config->DefaultAntiAliasing);
    FFractal->GetResolution()->SetValue(Config->DefaultResolution);
    FFractal->GetGamma()->SetValue(Config->DefaultGamma);
  }
  if (TAcceleratedUpdateManager* Accelerated = FractalAccelerated(FFractal.get()))
    Accelerated->OnOpenGLFailed = TNotifyEvent(this, &TFractalForm::DisplayOpenGLFailed);
  // Called after the failure handler is in place, so that a failure of the new surface is
  // reported. The earlier call from SetDisplay had no document to attach.
  UpdateOpenGL();
  FFractal->OnChange = TNotifyEvent(this, &TFractalForm::DocumentChanged);
  FFractal->OnCalculationStart = TNotifyEvent(this, &TFractalForm::CalculationStarted);
  FFractal->SetListener(this);
  if (TUpdateManager* Display = FFractal->GetUpdateManager())
    Display->OnProgress = TUpdateManager::TProgressEvent(this, &TFractalForm::DocumentProgress);
  // Both names are needed to open a formula. The location is reset after the opening, so a formula
  // that fails to open leaves the location alone as well.
  if (!FFormulaFile.empty() && !FFormulaEntry.empty()) {
    try {
      if (TLayer* Layer = FFractal->GetActiveLayer()) {
        Layer->GetFormula()->OpenFormula(FFormulaFile, FFormulaEntry);
        Layer->ResetLocation();
      }
    } catch (...) {
      // The document keeps its default formula.
    }
  }
  FFractal->EndUpdate("New Fractal");
  // FractalManagerEvent compares the document with this pair, and a difference makes it fit the
  // window to the image. Storing the size now keeps the next ordinary change from counting as a
  // resize.
  FCachedWidth = FFractal->GetImageWidth();
  FCachedHeight = FFractal->GetImageHeight();
  // Posted and not called directly, so that the code creating the window can finish its own
  // changes before the first state is taken.
  PostControlMessage(this, WM_FRACTALDOCUMENTOPENED, 0, 0);
}

void TFractalForm::DocumentOpened() {
  if (FFractal == nullptr) return;
  // A document still inside an update cannot give its first state yet. The flag hands the job to
  // DocumentChanged, which posts the message again once the update has closed.
  FOpenedPending = FFractal->IsUpdating();
  if (!FOpenedPending) TakeFirstState();
}

// Declares the present state the starting point: nothing to undo, nothing to save, and credits
// recorded from now on. IsDocumentUntouched tests for just this condition.
void TFractalForm::TakeFirstState() {
  FFractal->ClearHistory();
  FFractal->SetModified(false);
  FFractal->SetCreditsTracking(true);
  UpdateCommands();
}

bool TFractalForm::IsDocumentUntouched() const {
  return FFractal != nullptr && !FOpenedPending && FFractal->GetCreditsTracking() && !FFractal->GetModified() &&
         !FFractal->GetHistory()->CanUndo();
}

void TFractalForm::ResetImageSettings() {
  TFractalConfiguration* Config = GetConfigManager() != nullptr ? GetConfigManager()->GetFractal() : nullptr;
  if (FFractal == nullptr || Config == nullptr) return;
  // While the image follows the window its size is not a setting of its own, so the default size
  // is skipped and the rest is still reset.
  if (!FResizeWithWindow) FFractal->ChangeImageSize(Config->DefaultWidth, Config->DefaultHeight);
  FFractal->SetAntiAliasing(Config->DefaultAntiAliasing);
  FFractal->GetResolution()->SetValue(Config->DefaultResolution);
  FFractal->GetGamma()->SetValue(Config->DefaultGamma);
}

void TFractalForm::ShowHelp() { GetHelpViewer()->ShowTopic("Html/fractalwindows/fractalwindows.html"); }

// --- activation and closing

void TFractalForm::Activate() { TDocumentForm::Activate(); }
void TFractalForm::Deactivate() { TDocumentForm::Deactivate(); }

// Makes this the window that shared tools work on. The active form is set first, since code
// notified further down asks the manager for it. A switch mode begun in another window ends here
// if this document's formula has nothing to switch to.
void TFractalForm::FormActivate(TObject*) {
  GetFractalManager()->SetActiveForm(this);
  UpdateModeControls();
  // The mouse mode is shared: a shown box moves to the active window.
  GetSelectArea().SetForm(FMouseHost.get());
  if (GetMouseMode() == adjSwitch && !CanSwitch()) SetMode(adjNone);
  // The other documents go to the background before this one comes to the front, so that two are
  // not in the foreground together. Windows being destroyed or still without a document are passed
  // over.
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I) {
    auto* Other = dynamic_cast<TFractalForm*>(Screen->GetForm(I));
    if (Other != nullptr && Other != this && !Other->Destroying() && Other->FFractal != nullptr)
      Other->FFractal->SetForeground(false);
  }
  if (FFractal != nullptr) FFractal->SetForeground(true);
  if (FractalDockBar != nullptr) FractalDockBar->SetActive(true);
  UpdateCaption();
}

void TFractalForm::FormDeactivate(TObject*) {
  if (FractalDockBar != nullptr) FractalDockBar->SetActive(false);
  UpdateCaption();
}

// Asks just for a modified document and when the setting wants it. Cancel, or a save that returns
// false, keeps the window open; any other answer leaves CanClose as it came in. The window state
// is stored last, when the close is really going ahead.
void TFractalForm::FormCloseQuery(TObject*, bool& CanClose) {
  TFractalUIConfiguration* Settings = FractalSettings();
  if (FFractal != nullptr && FFractal->GetModified() && Settings != nullptr && Settings->SaveWhenClosing) {
    switch (AskSaveChanges(FFractal->GetTitle(), FFileName)) {
      case mrCancel:
        CanClose = false;
        break;
      case mrYes:
        CanClose = SaveDocument({});
        break;
      default:
        break;
    }
  }
  if (CanClose && ShellCommands().StoreFormState) ShellCommands().StoreFormState(this);
}

void TFractalForm::FormClose(TObject*, TCloseAction& Action) {
  // Set before the window is freed, so that progress, paint and file notices arriving between the
  // close and the destructor are dropped.
  FClosing = true;
  Action = caFree;
}

// --- the fractal manager and the document's callbacks

void TFractalForm::FractalManagerEvent(TObject*) {
  // The sender is not looked at. The handler compares its own document with the values it
  // remembered, so an event with another cause leads to a refresh and nothing more.
  if (FFractal == nullptr || Destroying()) return;
  TFractalManager* Manager = GetFractalManager();
  if (Manager->GetCurrentEvent() == feChange) {
    // A changed image size, from an edit or an undo for example, makes the window and display
    // follow. The remembered size is brought up to date afterwards.
    if (FFractal->GetImageWidth() != FCachedWidth || FFractal->GetImageHeight() != FCachedHeight) {
      FitWindowToImage();
      FCachedWidth = FFractal->GetImageWidth();
      FCachedHeight = FFractal->GetImageHeight();
    }
    SetAnimateMarks(FFractal->GetAnimationController().GetAnimate());
    const bool Switchable = CanSwitch();
    if (SwitchItem != nullptr && Switchable != SwitchItem->GetEnabled()) Manager->NotifyListeners(feFormChange, this);
    if (GetMouseMode() == adjSwitch && !Switchable) SetMode(adjNone);
    if (FFractal->GetTitle() != FTitleCopy) {
      FTitleCopy = FFractal->GetTitle();
      Manager->NotifyListeners(feFormChange, this);
    }
  }
  UpdateStatusBar();
  UpdateCaption();
  UpdateCommands();
  // Credits tracking is off until the first state is taken, so changes made while the document is
  // set up do not count. The first real modification ends the window's reuse, and nothing here
  // turns it on again.
  if (FFractal->GetCreditsTracking() && FFractal->GetModified()) FReusable = false;
}

void TFractalForm::DocumentChanged(TObject*) {
  ++FChangeCount;
  // The opening's bracket has closed: its first state is taken once the
  // code that opened it has finished.
  if (FOpenedPending && !FFractal->IsUpdating()) {
    FOpenedPending = false;
    PostControlMessage(this, WM_FRACTALDOCUMENTOPENED, 0, 0);
  }
  // The notice goes through the manager so that other listeners hear of it too; this window's own
  // refresh comes back to it through FractalManagerEvent.
  GetFractalManager()->NotifyListeners(feChange, this);
}

void TFractalForm::CalculationStarted(TObject*) {
  FTimerTicks = 0;
  // The sleep block is begun just when the timer goes from off to on. A calculation that restarts
  // while the timer runs resets the tick count but does not begin a second block.
  if (Timer != nullptr && !Timer->GetEnabled()) {
    BeginNoIdleSleep();
    Timer->SetEnabled(true);
  }
  GetFractalManager()->NotifyListeners(feStartStop, this);
}

void TFractalForm::DocumentProgress(TObject*, int32_t Percent) { SetProgress(Percent); }

// May be called on the display thread. The atomic exchange stores the value and shows whether it
// changed, so repeated reports cost nothing. Controls belong to the main thread, so another thread
// posts a message and WndProc refreshes the bar.
void TFractalForm::SetProgress(int32_t Percent) {
  if (FDrawingProgress.exchange(Percent) == Percent || FClosing) return;
  if (std::this_thread::get_id() == FractalFormMainThread)
    UpdateStatusBar();
  else
    PostControlMessage(this, WM_FRACTALSTATUS, 0, 0);
}

// Reports that a rectangle of the display bitmap, in pixels, has been merged. It may arrive on
// either thread.
void TFractalForm::RectUpdated(const TPoint& TopLeft, const TPoint& BottomRight) {
  if (FClosing) return;
  const bool MainThread = std::this_thread::get_id() == FractalFormMainThread;
  // During a live resize the whole display is repainted by PreviewDone, so single rectangles are
  // dropped. Its message is posted once the update manager has nothing pending; earlier, the
  // preview would be shown half drawn.
  if (FPreview.GetState() != FormFractal::lrIdle) {
    TUpdateManager* Display = FFractal != nullptr ? FFractal->GetUpdateManager() : nullptr;
    if (Display != nullptr && Display->GetUpdatePending() == 0) PostControlMessage(this, WM_FRACTALPREVIEWDONE, 0, 0);
    return;
  }
  // New pixels have arrived, so the drawing percentage gives way to the finished text.
  SetProgress(-1);
  if (FDisplay == nullptr) return;
  const double Scale = GetBackingScale();
  // The corners are rounded outward so that partly covered points are painted too. At scale 2,
  // pixels 3 to 5 become points 1 to 3; rounding inward would leave a stale line at the edges.
  const TRect R{static_cast<int32_t>(TopLeft.X / Scale), static_cast<int32_t>(TopLeft.Y / Scale),
                static_cast<int32_t>(std::ceil(BottomRight.X / Scale)),
                static_cast<int32_t>(std::ceil(BottomRight.Y / Scale))};
  if (MainThread) {
    FDisplay->InvalidateRect(R);
    // Asking for the display bitmap while painting merges and reports here
    // on the main thread: the paint under way draws those pixels already.
    if (!FPainting) FDisplay->Update();
  } else if (auto* Windowed = dynamic_cast<TWinControl*>(FDisplay)) {
    // An invalidation from another thread goes through the display's own
    // message queue.
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    if (RectToInvalidateParams(R, WParam, LParam)) PostControlMessage(Windowed, CM_INVALIDATE, WParam, LParam);
  }
}

void TFractalForm::ClipboardChanged(TObject*) { UpdateCommands(); }

void TFractalForm::SettingsChanged(TObject*) {
  if (FFractal != nullptr) FFractal->LoadBackground();
  ApplySettings();
  // Switching "OpenGL" in the preferences applies to the open windows too.
  if (UpdateOpenGL()) OpenGLSwitched();
}

void TFractalForm::FilesChanged(TObject*, const TStringList& Files) {
  if (FClosing) return;
  bool Waiting;
  {
    // The lock covers a list that is filled by notices and emptied by ReloadChangedFiles. A list
    // that already holds names means a message is on its way, and it will take the new names as
    // well: two files saved in a row lead to one message and one reload.
    std::lock_guard Guard(FChangedFilesLock);
    Waiting = !FChangedFiles.empty();
    for (int32_t I = 0; I < Files.GetCount(); ++I) FChangedFiles.push_back(Files[I]);
  }
  // Also from the main thread the compile waits for the message: the code
  // that reported the change (the editor's save) finishes first, and an
  // alert does not open inside it.
  if (Waiting || PostControlMessage(this, WM_FRACTALFILESCHANGED, 0, 0) != 0) return;
  // No window to post to (yet or any more): nothing would take the names,
  // and later notices must post again.
  std::lock_guard Guard(FChangedFilesLock);
  FChangedFiles.clear();
}

void TFractalForm::ReloadChangedFiles() {
  TStringList Files;
  {
    // The names are taken out under the lock, and the compile runs without it, so a notice
    // arriving meanwhile does not wait for the compile or the alert. Emptying the list also makes
    // the next notice post a message again.
    std::lock_guard Guard(FChangedFilesLock);
    for (const std::string& Name : FChangedFiles) Files.Add(Name);
    FChangedFiles.clear();
  }
  if (FFractal == nullptr || FClosing || Files.GetCount() == 0) return;
  const TSlotReloadResult Result =
      ReloadSlotsUsingFiles(*FFractal, Files, GetFractalManager()->GetActiveForm() == this);
  // A slot whose entry is gone keeps its code; the user learns why it did
  // not follow the file.
  if (!Result.Failures.empty()) ShellAlert(Result.Failures.front(), mtError, TMsgDlgButtons{mbOK}, {});
}

// Just posts, because the handling takes the surface away from the update manager, and that should
// not happen inside the manager's own call.
void TFractalForm::DisplayOpenGLFailed(TObject*) { PostControlMessage(this, WM_FRACTALOPENGLFAILED, 0, 0); }

// Reached in two ways: the update manager failed while drawing, or UpdateOpenGL has already
// recorded a failure and wants it told. The second case skips the first block and goes on to the
// message. An empty message means there is nothing to tell.
void TFractalForm::OpenGLFailed() {
  TOpenGLDisplayFallback& Fallback = GetOpenGLDisplayFallback();
  TAcceleratedUpdateManager* Accelerated = FractalAccelerated(FFractal.get());
  if (Accelerated != nullptr && Accelerated->GetOpenGLFailed()) {
    Fallback.Fail(Accelerated->GetOpenGLFailure());
    if (UpdateOpenGL()) OpenGLSwitched();
  }
  const std::string Message = Fallback.TakeMessage();
  if (!Message.empty()) ShellAlert(Message, mtWarning, TMsgDlgButtons{mbOK}, {});
}

void TFractalForm::OpenGLSwitched() {
  if (ScrollBox != nullptr) ScrollBoxResizing(ScrollBox);
  if (FDisplay != nullptr) FDisplay->Invalidate();
}

// The window's own posted messages end here, while the system's go on to the base class after the
// window has done its part. The FClosing tests matter because a message posted earlier may still
// arrive while the window closes. A gesture is passed on when its result is still 0.
void TFractalForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_FRACTALDOCUMENTOPENED:
      DocumentOpened();
      return;
    case WM_FRACTALSTATUS:
      if (!FClosing) UpdateStatusBar();
      return;
    case WM_FRACTALPREVIEWDONE:
      if (!FClosing) PreviewDone();
      return;
    case WM_FRACTALOPENGLFAILED:
      if (!FClosing) OpenGLFailed();
      return;
    case WM_FRACTALFILESCHANGED:
      ReloadChangedFiles();
      return;
    case WM_ENTERSIZEMOVE:
      EnterSizeMove();
      break;
    case WM_EXITSIZEMOVE:
      ExitSizeMove();
      break;
    case WM_GESTURE:
      GestureMessage(Message);
      if (Message.Result != 0) return;
      break;
    case WM_DPICHANGED:
      ScaleChanged();
      break;
    case CM_FULLSCREENTRANSITION:
      FullScreenTransition(static_cast<int32_t>(Message.WParam));
      break;
    case WM_QUERYNEWPALETTE:
      Message.Result = QueryNewPalette();
      return;
    default:
      break;
  }
  TDocumentForm::WndProc(Message);
}

// --- status bar, caption, commands

void TFractalForm::SetupStatusPanels() {
  // Panels are added without clearing the old ones, so the bar's panel list has to be empty on
  // entry.
  TAdvStatusBar* Bar = GetStatusBar();
  if (Bar == nullptr) return;
  Bar->SetProgressPanel(-1);
  // Records which of the two normal layouts is being built. UpdateStatusBar compares it with the
  // document to see when the panels must be rebuilt.
  FFinishedAtSetup = FFractal == nullptr || FFractal->IsFinished();
  const TFractalAction Action = FFractal != nullptr ? FFractal->GetAction() : faNone;
  const std::vector<int32_t> Widths = FractalStatusPanelWidths(GetMouseMode(), Action, FFinishedAtSetup);
  for (int32_t Width : Widths) Bar->GetPanels().Add()->SetWidth(ScaleDpiValue(Width));
  // The progress panel exists just in layouts long enough to hold it; the others keep the -1 set
  // above and show no bar.
  if (static_cast<int32_t>(Widths.size()) > FractalStatusProgressPanel) {
    Bar->GetPanels()[FractalStatusProgressPanel]->SetStyle(psOwnerDraw);
    Bar->SetProgressPanel(FractalStatusProgressPanel);
  }
  // New panels are blank: a mode switch, a hint that ends or a progress
  // report that ends would leave the bar empty until the next refresh.
  WriteStatus();
}

// Copies the values for the status bar in one go, so the text functions need neither the window
// nor the document. Without a document just the mode is filled in.
TFractalStatus TFractalForm::CollectStatus() {
  TFractalStatus S;
  S.Mode = GetMouseMode();
  if (FFractal == nullptr) return S;
  S.Finished = FFractal->IsFinished();
  S.Calculating = FFractal->IsCalculating();
  S.DrawingProgress = FDrawingProgress.load();
  TFractalTimer& Clock = FFractal->GetTimer();
  S.TimerPercent = Clock.GetPercentDone();
  S.Progress = Clock.GetProgress();
  S.Elapsed = Clock.GetElapsedText();
  S.Remaining = Clock.GetRemainingText();
  S.Action = FFractal->GetAction();
  S.ZoomFactor = FFractal->GetDragZoomFactor();
  S.PanX = FFractal->GetPanDX();
  S.PanY = FFractal->GetPanDY();
  // One angle field serves three actions, and the action decides where it comes from. The stretch
  // factor is read for a stretch alone.
  switch (S.Action) {
    case faRotate:
      S.Angle = FFractal->GetRotateAngle();
      break;
    case faStretch:
      S.Angle = FFractal->GetStretchAngle();
      S.Stretch = FFractal->GetStretchFactor();
      break;
    case faSkew:
      S.Angle = FFractal->GetSkewAngle();
      break;
    default:
      break;
  }
  if (S.Mode == adjSelect) {
    const TSelectArea& Box = GetSelectArea();
    S.SelectZoom = Box.GetZoomFactor();
    // The box keeps its angles in radians and the texts want degrees: pi / 6 becomes 30, which
    // FractalStatusTexts then shows as 330.
    S.SelectAngle = Box.GetBoxAngle() * 180 / std::numbers::pi;
    S.SelectAspect = Box.GetBoxAspect();
    S.SelectSkew = Box.GetBoxSkew() * 180 / std::numbers::pi;
  }
  return S;
}

void TFractalForm::UpdateStatusBar() {
  TAdvStatusBar* Bar = GetStatusBar();
  // While a hint or a progress report owns the bar, the document does not write to it.
  if (Bar == nullptr || FFractal == nullptr || GetStatusBarOwner() != sboDocument) return;
  const TAdjustStatus Mode = GetMouseMode();
  // These are the modes whose layout depends on the finished state, so a change of that state
  // calls for new panels here; in other modes the texts are enough.
  const bool Normal = Mode == adjNone || Mode == adjInitSelect || Mode == adjInitAction;
  // The rebuild writes the texts.
  if (Normal && FFractal->IsFinished() != FFinishedAtSetup)
    UpdateStatusPanels();
  else
    WriteStatus();
}

// Writes into the panels as they are and does not rebuild them. SetupStatusPanels calls it at its
// end, so a rebuild from here would run in a circle.
void TFractalForm::WriteStatus() {
  TAdvStatusBar* Bar = GetStatusBar();
  if (Bar == nullptr || FFractal == nullptr || GetStatusBarOwner() != sboDocument) return;
  const TAdjustStatus Mode = GetMouseMode();
  const bool Normal = Mode == adjNone || Mode == adjInitSelect || Mode == adjInitAction;
  const TFractalStatus Status = CollectStatus();
  WriteStatusTexts(Bar->GetPanels(), FractalStatusTexts(Status));
  // The progress is a share of the bar's maximum: 0.25 with a maximum of 100 sets position 25. The
  // panel count is tested because the bar may have been laid out before the calculation began.
  if (Normal && !Status.Finished) {
    if (Bar->GetPanels().GetCount() > 4) Bar->GetPanels()[4]->SetBevel(pbLowered);
    if (TProgressBar* Progress = Bar->GetProgressBar())
      Progress->SetPosition(static_cast<int32_t>(std::lround(Status.Progress * Progress->GetMax())));
  }
}

void TFractalForm::UpdateCaption() {
  if (FFractal == nullptr) return;
  std::string Caption = FFractal->GetTitle();
  if (FFractal->GetAnimationController().GetAnimate()) Caption += " (Animating)";
  // Runs on every change event, so the caption is set just when its text differs.
  if (GetCaption() != Caption) SetCaption(Caption);
}

void TFractalForm::UpdateModeControls() {
  const TAdjustStatus Mode = GetMouseMode();
  // Wider than the normal test used for the status bar: an action being performed also counts as
  // normal here, because it has no button of its own.
  const bool Normal = Mode != adjSelect && Mode != adjSwitch;
  for (auto [Item, On] : {std::pair{NormalItem, Normal}, std::pair{SelectItem, Mode == adjSelect},
                          std::pair{SwitchItem, Mode == adjSwitch}, std::pair{PopupNormalItem, Normal},
                          std::pair{PopupSelectItem, Mode == adjSelect}, std::pair{PopupSwitchItem, Mode == adjSwitch}})
    if (Item != nullptr) Item->SetChecked(On);
  TAdvSpeedButton* Down = Mode == adjSelect ? SelectButton : Mode == adjSwitch ? SwitchButton : NormalButton;
  if (Down != nullptr) Down->SetDown(true);
}

// Changes the shared mode in steps: the old mode is ended, the new one stored, its tool shown, and
// then the controls, status bar and listeners are brought up to date. A request for the present
// mode, or one made from inside this call, is ignored.
void TFractalForm::SetMode(TAdjustStatus Mode) {
  if (Mode == FractalMouseMode || FSettingMode) return;
  // The box asks for a mode when it is shown or cancelled; here the mode
  // is being set already.
  FSettingMode = true;
  // Clears the flag on each way out, an exception included; otherwise the window would refuse
  // every later mode change.
  struct TModeGuard {
    bool& Flag;
    ~TModeGuard() { Flag = false; }
  } Guard{FSettingMode};
  GetEyedropper()->Stop();
  TSelectArea& Box = GetSelectArea();
  // Must come before the mode is overwritten, since it depends on the old one.
  if (FractalMouseMode == adjSelect) Box.Cancel();
  // A switch that is not possible falls back to the normal mode but still runs the rest, so a
  // button already pressed springs back.
  if (Mode == adjSwitch && !CanSwitch()) Mode = adjNone;
  FractalMouseMode = Mode;
  switch (Mode) {
    case adjNone:
      RestoreModeTool();
      break;
    case adjSelect:
      Box.SetForm(FMouseHost.get());
      if (!Box.IsActive()) Box.ShowDefault();
      ShowModeTool();
      // In full screen the display belongs to another window, so the focus here is left alone.
      // Otherwise the display takes the focus, and the scroll positions are put back afterwards.
      if (!FFullScreen) {
        SetActiveControl(nullptr);
        auto* Display = dynamic_cast<TWinControl*>(FDisplay);
        if (Display != nullptr && Display->CanFocus() && ScrollBox != nullptr) {
          // Focusing would scroll the display into view.
          const int32_t Horizontal = ScrollBox->GetHorzScrollBar().GetPosition();
          const int32_t Vertical = ScrollBox->GetVertScrollBar().GetPosition();
          Display->SetFocus();
          ScrollBox->GetHorzScrollBar().SetPosition(Horizontal);
          ScrollBox->GetVertScrollBar().SetPosition(Vertical);
        }
      }
      break;
    case adjSwitch:
      ShowModeTool();
      break;
    default:
      break;
  }
  UpdateModeControls();
  UpdateStatusPanels();
  GetFractalManager()->NotifyListeners(feFormChange, this);
}

bool TFractalForm::CanSwitch() {
  TLayer* Layer = FFractal != nullptr ? FFractal->GetActiveLayer() : nullptr;
  // Switching needs an active layer whose formula names a type to switch to.
  return Layer != nullptr && Layer->GetFormula() != nullptr && !Layer->GetFormula()->GetSwitchType().empty();
}

void TFractalForm::SetAnimateMarks(bool Value) {
  if (FAnimateMarks == Value) return;
  FAnimateMarks = Value;
  if (FDisplay != nullptr) FDisplay->Invalidate();
}

bool TFractalForm::GetAnimationBarVisible() const {
  return FAnimationFrame != nullptr && FAnimationFrame->GetVisible();
}

void TFractalForm::SetAnimationBarVisible(bool Value) {
  if (FAnimationFrame != nullptr) SetBarVisible(FAnimationFrame, Value);
}

// --- the display

void TFractalForm::SetDisplay(TControl* Control) {
  // Moves the event handlers from the old display to the new one. The old control is unbound
  // first, so that its later mouse or paint events do not reach this window. Null leaves the
  // window without a display.
  if (Control == FDisplay) return;
  auto Unbind = [](TControl* Display) {
    Display->OnMouseDown = {};
    Display->OnMouseMove = {};
    Display->OnMouseUp = {};
    Display->OnMouseWheel = {};
    Display->OnMouseWheelHorz = {};
    if (auto* Custom = dynamic_cast<TCustomControl*>(Display)) Custom->OnPaint = {};
  };
  if (FDisplay != nullptr) Unbind(FDisplay);
  FDisplay = Control;
  if (FDisplay == nullptr) return;
  UpdateOpenGL();
  FDisplay->OnMouseDown = TMouseEvent(this, &TFractalForm::DisplayMouseDown);
  FDisplay->OnMouseMove = TMouseMoveEvent(this, &TFractalForm::DisplayMouseMove);
  FDisplay->OnMouseUp = TMouseEvent(this, &TFractalForm::DisplayMouseUp);
  FDisplay->OnMouseWheel = TMouseWheelEvent(this, &TFractalForm::DisplayMouseWheel);
  FDisplay->OnMouseWheelHorz = TMouseWheelEvent(this, &TFractalForm::DisplayMouseWheelHorz);
  if (auto* Custom = dynamic_cast<TCustomControl*>(FDisplay))
    Custom->OnPaint = TNotifyEvent(this, &TFractalForm::DisplayPaint);
}

// Brings the panel's OpenGL state in line with the setting, the fallback and what the document can
// use. The order is to release the old surface, switch the panel, then attach. The answer is
// whether the panel's state changed, and SettingsChanged and OpenGLFailed then place and repaint
// the display.
bool TFractalForm::UpdateOpenGL() {
  auto* Panel = dynamic_cast<TAdvPanel*>(FDisplay);
  if (Panel == nullptr) return false;
  TFractalUIConfiguration* Settings = FractalSettings();
  TOpenGLDisplayFallback& Fallback = GetOpenGLDisplayFallback();
  const bool Wanted = Fallback.UseOpenGL(Settings != nullptr && Settings->OpenGL);
  const bool Before = Panel->GetOpenGL();
  TAcceleratedUpdateManager* Accelerated = FractalAccelerated(FFractal.get());
  // The display lets go of the surface while the panel's context still
  // exists: its GL objects are deleted at once.
  if (Accelerated != nullptr && Accelerated->GetSurface() != nullptr && (!Wanted || Accelerated->GetOpenGLFailed()))
    Accelerated->SetSurface(nullptr);
  Panel->SetOpenGL(Wanted);
  bool Failed = false;
  std::string Reason;
  if (Panel->OpenGLReady() && Accelerated != nullptr) {
    try {
      Accelerated->SetSurface(Panel);
    } catch (const std::exception& E) {
      // A display that cannot take the surface (its shaders missing or
      // refused) leaves the document on the processor's display.
      Reason = E.what();
    }
    // The surface itself is tested and not just the exception, so a surface that was turned down
    // without one counts as a failure too.
    if (Accelerated->GetSurface() == nullptr) {
      Panel->SetOpenGL(false);
      Failed = true;
    }
  } else if (Panel->GetOpenGL() && Accelerated == nullptr && FFractal != nullptr) {
    // The document's update manager cannot use a surface. That is no OpenGL failure, so the panel
    // goes back to plain painting without a message.
    Panel->SetOpenGL(false);
  } else if (Panel->GetOpenGL() && Panel->HandleAllocated() && Panel->GetOpenGLContext() == nullptr) {
    // The panel has its view but no context: the platform refused one.
    Panel->SetOpenGL(false);
    // Reached for a panel whose handle exists. Before that a missing context is normal, and the
    // panel simply waits for its handle.
    Failed = true;
    Reason = "Could not create OpenGL context";
  }
  if (Failed) {
    Fallback.Fail(Reason);
    // Told once the window runs: this may be its creation.
    PostControlMessage(this, WM_FRACTALOPENGLFAILED, 0, 0);
  }
  return Panel->GetOpenGL() != Before;
}

TCanvas* TFractalForm::DisplayCanvas() const {
  auto* Custom = dynamic_cast<TCustomControl*>(FDisplay);
  return Custom != nullptr ? &Custom->GetCanvas() : nullptr;
}

void TFractalForm::DisplayPaint(TObject*) {
  auto* Panel = dynamic_cast<TAdvPanel*>(FDisplay);
  // With OpenGL ready the update manager paints the whole display itself, and nothing below runs.
  if (Panel != nullptr && Panel->GetOpenGL() && Panel->OpenGLReady()) {
    if (TAcceleratedUpdateManager* Accelerated = FractalAccelerated(FFractal.get())) {
      Accelerated->PaintDisplay();
      return;
    }
  }
  TCanvas* Canvas = DisplayCanvas();
  // FPainting stops a paint from starting inside another one. RectUpdated reads it as well, to
  // avoid forcing an update from within the paint.
  if (Canvas == nullptr || FFractal == nullptr || FPainting) return;
  FPainting = true;
  struct TPaintGuard {
    bool& Flag;
    ~TPaintGuard() { Flag = false; }
  } Guard{FPainting};
  TFractalPaint P;
  // The bitmap as the display thread merged it: asking the document for an
  // up-to-date one would merge the whole image on every paint.
  P.Source = FSnapshot != nullptr ? FSnapshot.get() : FFractal->GetBitmap();
  P.Scale = GetBackingScale();
  P.Client = TRect{0, 0, FDisplay->GetWidth(), FDisplay->GetHeight()};
  // When the canvas gives no clip, the whole client area is painted.
  if (!Canvas->GetClipRect(P.Clip)) P.Clip = P.Client;
  P.Highlight = FDropHighlight;
  P.HighlightColor = static_cast<TColor>(ColorToRGB(clHighlight));
  P.AnimateMarks = FAnimateMarks;
  PaintFractalDisplay(*Canvas, P, [this, Canvas] {
    TSelectArea& Box = GetSelectArea();
    // The selection box is shared, so it is drawn just by the window it belongs to at the moment.
    if (Box.GetForm() == nullptr || Box.GetForm()->GetDisplayCanvas() != this) return;
    // The drawing methods further down write to this canvas. Outside the box's painting it is null
    // and they do nothing.
    FSelectCanvas = Canvas;
    Box.Paint();
    FSelectCanvas = nullptr;
  });
}

int32_t TFractalForm::QueryNewPalette() {
  if (FDisplay != nullptr) FDisplay->Invalidate();
  return 1;
}

// --- ISelectCanvas

void TFractalForm::SaveState() {
  if (FSelectCanvas != nullptr) FSelectCanvas->SaveState();
}
void TFractalForm::RestoreState() {
  if (FSelectCanvas != nullptr) FSelectCanvas->RestoreState();
}
void TFractalForm::SetShadow(int32_t, int32_t, int32_t) {
  // The canvas draws no shadows: the box's frame alone shows.
}
void TFractalForm::SetPen(TColor Color, bool XorMode) {
  if (FSelectCanvas == nullptr) return;
  FSelectCanvas->GetPen().SetColor(Color);
  FSelectCanvas->GetPen().SetMode(XorMode ? pmXor : pmCopy);
}
void TFractalForm::Polyline(const TPoint* Points, int32_t Count) {
  if (FSelectCanvas != nullptr && Count > 0) FSelectCanvas->Polyline(std::vector<TPoint>(Points, Points + Count));
}
void TFractalForm::FilledSquare(const TRect& Rect, TColor Fill, TColor Outline) {
  if (FSelectCanvas == nullptr) return;
  // The box hands over a rectangle that includes its right and bottom edge, while the canvas
  // leaves them out. From 10 to 15 is six points, so one is added. The fill must come before the
  // frame, which would be painted over otherwise.
  const TRect Inclusive{Rect.Left, Rect.Top, Rect.Right + 1, Rect.Bottom + 1};
  FSelectCanvas->FillRect(Inclusive, Fill);
  FSelectCanvas->GetBrush().SetColor(Outline);
  FSelectCanvas->FrameRect(Inclusive);
}

// --- interfaces

void TFractalForm::SetFlags(int32_t Value) {
  // -1 stands for no stored flags and changes nothing; otherwise bit 0 is the resize mode. The
  // field is set directly, without the resizing, storing and notifying that SetResizeWithWindow
  // does.
  if (Value != -1) FResizeWithWindow = (Value & 1) != 0;
}

void TFractalForm::EyedropperChanged(TObject*) {
  // The eyedropper is shared and tells every listening window, but just the active one shows or
  // restores its mode tool.
  if (GetFractalManager()->GetActiveForm() != this) return;
  TEyedropper* Eyedropper = GetEyedropper();
  if (Eyedropper->IsActive())
    ShowModeTool();
  else
    RestoreModeTool();
  if (Eyedropper->IsExploring()) ShowExploreForm();
}

namespace {
// The panel of this window's dock bar that holds the mode tool; nullptr
// while no such tool is registered.
TToolPanel* FractalModeToolPanel(TAdvDockBar* Bar) {
  if (Bar == nullptr) return nullptr;
  for (int32_t I = 0; I < Bar->GetPanelCount(); ++I) {
    TToolPanel* Panel = Bar->GetPanel(I);
    // The tool is found by its class name as text, so renaming that class means changing this line
    // as well.
    if (Panel->GetConfig() != nullptr && Panel->GetConfig()->GetToolClass()->ClassName() == "TModeToolForm")
      return Panel;
  }
  return nullptr;
}
}  // namespace

void TFractalForm::ShowModeTool() {
  // A second call must not save the state again: the tool is visible by then, and RestoreModeTool
  // would leave it open for good.
  if (FModeToolShown) return;
  TToolPanel* Panel = FractalModeToolPanel(FractalDockBar);
  if (Panel == nullptr) return;
  TToolConfig* Config = Panel->GetConfig();
  // Bit 0 keeps whether the tool was visible and bit 1 whether it was docked, so a visible docked
  // tool gives 3. RestoreModeTool uses bit 0.
  FModeToolState = static_cast<uint8_t>((Config->GetVisible() ? 1 : 0) | (Config->GetDocked() ? 2 : 0));
  Config->SetVisible(true);
  FModeToolShown = true;
}

void TFractalForm::RestoreModeTool() {
  if (!FModeToolShown) return;
  FModeToolShown = false;
  TToolPanel* Panel = FractalModeToolPanel(FractalDockBar);
  if (Panel != nullptr) Panel->GetConfig()->SetVisible((FModeToolState & 1) != 0);
}

void TFractalForm::FractalDockBarCanDock(TObject*, TToolForm* ToolForm, bool& Accept) {
  if (ToolForm == nullptr) return;
  const std::string Name = ToolForm->ClassName();
  // These three tools are refused by name; for the others Accept stays as the dock bar set it.
  if (Name == "TRenderToolForm" || Name == "TMessagesToolForm" || Name == "TNetworkToolForm") Accept = false;
}

// --- sizing

TPoint TFractalForm::GetClientArea() {
  if (ScrollBox == nullptr) return TPoint{1, 1};
  // The area without scroll bars. The class library's client size of a
  // scrolling control is the whole control, the space of shown bars
  // included, so it is that area already: widened once more by a bar that
  // is only allowed (a bar's Visible), it would exceed the box, and an image
  // fitted to it would need scrolling.
  return TPoint{std::max(ScrollBox->GetClientWidth(), 1), std::max(ScrollBox->GetClientHeight(), 1)};
}

TPoint TFractalForm::GetFrameSize() {
  // Everything around the image area counts as frame, the tool bar, status bar and dock bar
  // included, not just the window's border. A window of 820 by 700 around an area of 800 by 600
  // gives 20 by 100.
  const TPoint Area = GetClientArea();
  return TPoint{std::max(GetWidth() - Area.X, 0), std::max(GetHeight() - Area.Y, 0)};
}

void TFractalForm::ScrollBoxResizing(TObject*) {
  // While full screen shows the image, the display is the full-screen
  // window's, and this window's size is no size for the image: a window
  // manager gives a maximized window more room when the menu bar's strip
  // hides for full screen, and takes it back after.
  if (ScrollBox == nullptr || FDisplay == nullptr || FFullScreen != nullptr) return;
  // The image is fitted first, because that can change the display's size, which the placement
  // below reads.
  if (FResizeWithWindow) FitImageToWindow();
  TFractalMetrics Metrics;
  Metrics.VertBarWidth = GetSystemMetrics(FractalMetricVertBarWidth);
  Metrics.HorzBarHeight = GetSystemMetrics(FractalMetricHorzBarHeight);
  bool Scrolls = false;
  TRect R = PlaceFractalDisplay(GetClientArea(), FDisplay->GetWidth(), FDisplay->GetHeight(), Metrics, Scrolls);
  ScrollBox->SetDisplayRect(R);
  TUpdateManager* Display = FFractal != nullptr ? FFractal->GetUpdateManager() : nullptr;
  // Updates are held while the display changes its parent and bounds. Both ways out resume them,
  // since an unmatched pause would leave the display frozen.
  if (Display != nullptr) Display->PauseUpdates();
  try {
    if (FDisplay == DefaultDisplay && DefaultDisplay->GetOpenGL()) {
      // An OpenGL surface cannot be clipped by a scrolling parent: it is
      // moved there only while the image needs scrolling.
      if (Scrolls) {
        DefaultDisplay->SetParent(ScrollBox);
      } else if (ScrollBox->GetParent() != nullptr) {
        DefaultDisplay->SetParent(ScrollBox->GetParent());
        // The rectangle was measured inside the scroll box. Under the box's parent it must be
        // shifted by the box's position: with the box at 0, 30, a corner at 100, 50 becomes 100,
        // 80.
        R = TRect{R.Left + ScrollBox->GetLeft(), R.Top + ScrollBox->GetTop(), R.Right + ScrollBox->GetLeft(),
                  R.Bottom + ScrollBox->GetTop()};
      }
    }
    ScrollBoxScrolled(ScrollBox);
    FDisplay->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  } catch (...) {
    if (Display != nullptr) Display->ResumeUpdates();
    throw;
  }
  if (Display != nullptr) Display->ResumeUpdates();
}

void TFractalForm::ScrollBoxScrolled(TObject*) {
  // Plain displays need nothing here, because the scroll box moves them by itself.
  if (FDisplay != DefaultDisplay || DefaultDisplay == nullptr || !DefaultDisplay->GetOpenGL()) return;
  TAcceleratedUpdateManager* Accelerated = FractalAccelerated(FFractal.get());
  if (Accelerated == nullptr || ScrollBox == nullptr) return;
  // The display's view lies in the scroll box's document, which the box
  // scrolls as a whole, the surface with it: the picture stays at the
  // surface's origin whatever the scroll positions (shifted by them as well,
  // it would move twice as far as the scroll bars and leave the rest black).
  Accelerated->PauseUpdates();
  Accelerated->SetDisplayOrigin(TPoint{0, 0});
  Accelerated->ResumeUpdates();
  if (DefaultDisplay->OpenGLReady()) Accelerated->PaintDisplay();
}

void TFractalForm::FitImageToWindow() {
  // FFitting stops the resize events that the fit causes from starting another one. A minimized
  // window has no useful area, and fitting to it would shrink the image.
  if (FFractal == nullptr || FFitting || FFullScreen != nullptr || GetWindowState() == wsMinimized) return;
  FFitting = true;
  try {
    const TPoint Area = GetClientArea();
    // While the user drags, the image keeps its size and just a stretched preview is shown. The
    // real change comes from ExitSizeMove, so a whole drag makes one image size step and one
    // calculation.
    if (FLiveSizing) {
      FFractal->StopLayers();
      if (FDisplay != nullptr) FDisplay->SetBounds(FDisplay->GetLeft(), FDisplay->GetTop(), Area.X, Area.Y);
      PreviewLiveResize();
    } else {
      const double Scale = GetBackingScale();
      const int32_t Width = static_cast<int32_t>(std::lround(Area.X * Scale));
      const int32_t Height = static_cast<int32_t>(std::lround(Area.Y * Scale));
      // An unchanged size is left out, since even an empty update would close with a step named in
      // the history.
      if (Width != FFractal->GetImageWidth() || Height != FFractal->GetImageHeight()) {
        // An untouched document takes the size its window settles at into
        // its first state: the framework lays a shown window out on a later
        // frame than the one that delivers the document-opened message, and
        // a window manager may size it again, so the fit that follows is
        // part of the opening, not an edit (no step, no modification, no
        // credit, so the window stays reusable).
        const bool Untouched = IsDocumentUntouched();
        if (Untouched) FFractal->SetCreditsTracking(false);
        FFractal->BeginUpdate();
        try {
          FFractal->ChangeImageSize(Width, Height);
        } catch (...) {
          // The update must be closed on the failing path too, or the document would stay in its
          // updating state.
          FFractal->EndUpdate("Image Size");
          if (Untouched) TakeFirstState();
          throw;
        }
        FFractal->EndUpdate("Image Size");
        if (Untouched) TakeFirstState();
      }
    }
  } catch (...) {
    FFitting = false;
    throw;
  }
  FFitting = false;
}

// The opposite of FitImageToWindow: the image keeps its size and the window and display follow. In
// full screen neither belongs to this window's layout, so nothing happens.
void TFractalForm::FitWindowToImage() {
  if (FFractal == nullptr || FFullScreen) return;
  TFitWindowInput In;
  In.ImageWidth = FFractal->GetImageWidth();
  In.ImageHeight = FFractal->GetImageHeight();
  In.Scale = GetBackingScale();
  In.Resolution = FFractal->GetPixelsPerInch();
  In.ResizeWithWindow = FResizeWithWindow;
  In.Maximized = GetWindowState() == wsMaximized;
  In.LeavingFullScreen = FLeavingFullScreen;
  In.WindowSize = TPoint{GetWidth(), GetHeight()};
  In.WindowPos = TPoint{GetLeft(), GetTop()};
  In.FrameSize = GetFrameSize();
  if (TMonitor* Monitor = GetMonitor(); Monitor != nullptr) {
    const TRect Work = Monitor->GetWorkareaRect();
    In.WorkArea = TPoint{Work.Right - Work.Left, Work.Bottom - Work.Top};
    In.WorkAreaOrigin = TPoint{Work.Left, Work.Top};
  } else {
    // Without a monitor the present window size is the limit, so the window cannot grow; a larger
    // image turns the resize mode off and is scrolled.
    In.WorkArea = In.WindowSize;
  }
  In.Metrics.VertBarWidth = GetSystemMetrics(FractalMetricVertBarWidth);
  In.Metrics.HorzBarHeight = GetSystemMetrics(FractalMetricHorzBarHeight);
  const TFitWindowResult R = FitWindowToImageSize(In);
  // Done before the bounds change, so that the resize events that follow do not fit the image back
  // to the window.
  if (R.SwitchOff) SetResizeWithWindow(false);
  if (R.ResetScroll && ScrollBox != nullptr) {
    ScrollBox->GetHorzScrollBar().SetPosition(0);
    ScrollBox->GetVertScrollBar().SetPosition(0);
  }
  // Called while the image is fitted to the window (the size change it made
  // is reported here), the fit is not over when this returns: the scroll
  // box's resize that follows must not fit the image again to an area the
  // toolkit has not laid out yet, which would size it back and forth.
  const bool Fitting = FFitting;
  FFitting = true;
  try {
    if (R.Resize) SetBounds(R.NewPos.X, R.NewPos.Y, R.NewSize.X, R.NewSize.Y);
    if (FDisplay != nullptr)
      FDisplay->SetBounds(FDisplay->GetLeft(), FDisplay->GetTop(), R.DisplaySize.X, R.DisplaySize.Y);
  } catch (...) {
    FFitting = Fitting;
    throw;
  }
  FFitting = Fitting;
  // The display kept its old corner above; this call centres it or sets up scrolling for the new
  // size.
  ScrollBoxResizing(ScrollBox);
}

void TFractalForm::SetResizeWithWindow(bool On) {
  if (On == FResizeWithWindow) return;
  // With the aspect kept, the window is first trimmed to the image's proportions so that the image
  // is not distorted. For an 800 by 600 image in a 1000 by 600 area the height is the limit, so
  // the width becomes 800 plus the frame.
  if (On && FMaintainAspect && FFractal != nullptr && FFractal->GetImageWidth() > 0 && FFractal->GetImageHeight() > 0) {
    const TPoint Area = GetClientArea();
    const TPoint Frame = GetFrameSize();
    const int32_t W = FFractal->GetImageWidth(), H = FFractal->GetImageHeight();
    if (static_cast<int64_t>(Area.X) * H < static_cast<int64_t>(Area.Y) * W)
      SetHeight(FractalMulDiv(Area.X, H, W) + Frame.Y);
    else
      SetWidth(FractalMulDiv(Area.Y, W, H) + Frame.X);
  }
  // Set after the trimming, so that resize events caused by it do not fit the image to a size in
  // between.
  FResizeWithWindow = On;
  if (TFractalUIConfiguration* Settings = FractalSettings()) Settings->ResizeWithWindow = On;
  GetFractalManager()->NotifyListeners(feChange, nullptr);
  if (On) FitImageToWindow();
}

void TFractalForm::SetMaintainAspect(bool On) {
  if (On == FMaintainAspect) return;
  // Nothing is resized at once. The value takes effect in the next live resize or when the resize
  // mode is switched on.
  FMaintainAspect = On;
  if (TFractalUIConfiguration* Settings = FractalSettings()) Settings->MaintainAspect = On;
}

void TFractalForm::FormCanResize(TObject*, int32_t& NewWidth, int32_t& NewHeight, bool&) {
  // Limits just sizes the user drags; bounds set by the program pass through unchanged.
  if (!FLiveSizing || !FResizeWithWindow || !FMaintainAspect || FFractal == nullptr) return;
  TPoint WorkArea{0, 0};
  if (TMonitor* Monitor = GetMonitor(); Monitor != nullptr) {
    const TRect Work = Monitor->GetWorkareaRect();
    WorkArea = TPoint{Work.Right - Work.Left, Work.Bottom - Work.Top};
  }
  FractalCanResize(FResizeAspect, TPoint{GetWidth(), GetHeight()}, WorkArea, FFractal->GetImageWidth(),
                   FFractal->GetImageHeight(), NewWidth, NewHeight);
}

void TFractalForm::EnterSizeMove() {
  FLiveSizing = true;
  // The frame is measured once at the start and holds for the whole drag. Clearing the bits lets
  // the first moved edge decide which side leads.
  FResizeAspect.FrameSize = GetFrameSize();
  FResizeAspect.Changed = 0;
}

void TFractalForm::ExitSizeMove() {
  // Must be cleared before the call at the end, so that FitImageToWindow makes the real size
  // change and not one more preview.
  FLiveSizing = false;
  FPreview.Reset();
  // Without the snapshot DisplayPaint draws the document's own bitmap again. The corners and the
  // all-layers switch are undone too, or the finished image would keep the preview's stretch.
  FSnapshot.reset();
  if (TUpdateManager* Display = FFractal != nullptr ? FFractal->GetUpdateManager() : nullptr) {
    Display->GetCorners().Reset();
    Display->SetAllLayers(false);
  }
  ScrollBoxResizing(ScrollBox);
}

void TFractalForm::PreviewLiveResize() {
  TUpdateManager* Display = FFractal != nullptr ? FFractal->GetUpdateManager() : nullptr;
  if (Display == nullptr || FDisplay == nullptr) return;
  const bool Plain = DefaultDisplay == nullptr || !DefaultDisplay->GetOpenGL();
  if (Plain) {
    // Plain painting allows one preview at a time, tracked by FPreview. The snapshot gives
    // DisplayPaint a picture of its own while the next preview is drawn. An OpenGL display uses
    // neither.
    if (!FPreview.Request()) return;
    if (FSnapshot == nullptr) {
      FSnapshot = std::make_unique<TDirectBitmap>();
      FSnapshot->Assign(*FFractal->GetDisplayBitmap());
    }
  }
  const double Scale = GetBackingScale();
  const int32_t DisplayWidth = std::max(FDisplay->GetWidth(), 1), DisplayHeight = std::max(FDisplay->GetHeight(), 1);
  Display->SetSize(static_cast<int32_t>(std::lround(DisplayWidth * Scale)),
                   static_cast<int32_t>(std::lround(DisplayHeight * Scale)));
  const double ImageAspect =
      static_cast<double>(std::max(FFractal->GetImageWidth(), 1)) / std::max(FFractal->GetImageHeight(), 1);
  const double DisplayAspect = static_cast<double>(DisplayWidth) / DisplayHeight;
  TAnimatedCorners& Corners = Display->GetCorners();
  // Cleared first, because the factors start from the unstretched image and would otherwise build
  // up with each preview.
  Corners.Reset();
  Corners.Stretch(ImageAspect / DisplayAspect);
  // Aspects above 4 / 3 count as 4 / 3. For a 4 / 3 image, a 1000 by 500 display stretches by
  // about 0.67 and scales by 1, while a square one stretches by about 1.33 and scales by 0.75.
  Corners.Scale(std::min(DisplayAspect, 4.0 / 3) / std::min(ImageAspect, 4.0 / 3));
  // The stretched preview moves every layer, the locked ones too.
  Display->SetAllLayers(true);
  Display->RequestUpdate();
}

void TFractalForm::PreviewDone() {
  // The message may arrive after the drag has ended and the state was reset; there is no preview
  // left to show then.
  if (FPreview.GetState() == FormFractal::lrIdle) return;
  if (FSnapshot != nullptr && FFractal != nullptr) FSnapshot->Assign(*FFractal->GetDisplayBitmap());
  if (FDisplay != nullptr) FDisplay->Invalidate();
  // If the size changed during the run, a further preview starts with the present size. The
  // snapshot is already refreshed, so the finished picture shows meanwhile.
  if (FPreview.Done()) PreviewLiveResize();
}

void TFractalForm::ScaleChanged() {
  if (FFractal == nullptr) return;
  const int32_t Before = FFractal->GetPixelsPerInch();
  UpdateResolution();
  if (FFractal->GetPixelsPerInch() == Before) return;
  // After a move from scale 1 to scale 2, an image that follows the window gets twice the pixels
  // each way. Otherwise the image keeps its pixels, and an 800 by 600 one then shows as 400 by 300
  // points.
  if (FResizeWithWindow)
    FitImageToWindow();
  else
    FitWindowToImage();
}

// State 2 marks the way out of full screen, and any other value clears the flag. While it is set,
// FitWindowToImageSize does not cut the window to the work area.
void TFractalForm::FullScreenTransition(int32_t State) { FLeavingFullScreen = State == 2; }

void SetFractalAnimationFrameMaker(TControl* (*Maker)(TFractalForm* Window)) { FractalAnimationFrameMaker = Maker; }
