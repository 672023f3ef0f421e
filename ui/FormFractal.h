#pragma once
// The fractal window: the document window of one fractal. It owns its
// document (a TInteractiveFractal, made by the window's creation handler and
// freed with the window), shows the image the document's display thread
// merges in a display panel inside a scroll box, keeps the window, the
// display and the image sizes in step, tells the tool windows through the
// fractal manager (ui/UiFracManager.h) when its document changes or
// calculates, and shows the calculation's state in its status bar.
//
// The rules that need no window (the status bar's panels and texts, the
// placement of the display, fitting the window to the image, the aspect
// kept while the user drags the window's edge, the live-resize preview's
// states, the corner marks of animate mode) are plain functions and a small
// class, so that tests reach them without a display.
//
// The document's display thread calls the window only to store a value,
// invalidate a rectangle or post one of the window's own messages; painting
// happens on the main thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fractal/FracInteractive.h"
#include "fractal/FracSelect.h"
#include "ui/FormDocument.h"
#include "ui/UiEyedropper.h"
#include "ui/UiShellHooks.h"

class TAdvDockBar;
class TAdvLabel;
class TAdvPanel;
class TAdvScrollDisplay;
class TAdvSpeedButton;
class TAdvStatusBar;
class TAdvToolBar;
class TDirectBitmap;
class TFractalFormMouseHost;
class TFullScreenForm;
class TFractalMouse;
class TPanel;
class TPopupMenu;
class TSaveDialog;
class TStatusPanels;
class TTimer;
class TToolForm;

// The mouse mode, one for every fractal window.
enum TAdjustStatus : uint8_t { adjNone, adjInitSelect, adjSelect, adjInitAction, adjPerformingAction, adjSwitch };

// The states of the stretched preview shown while the user drags the
// window's edge. In the module's namespace: the layers' recalculation
// states (fractal/FracEngine.h) have an lrIdle of their own.
namespace FormFractal {
enum TPreviewLiveResize : uint8_t { lrIdle, lrUpdating, lrPending };
}  // namespace FormFractal

// The window's own messages.
enum : uint32_t {
  // Posted after a document was opened into the window: its first state
  // becomes neither an undo step nor a modification.
  WM_FRACTALDOCUMENTOPENED = WM_APP + 0,
  // Posted by the display thread: the status bar shows the new progress.
  WM_FRACTALSTATUS = WM_APP + 1,
  // Posted by the display thread: a live-resize preview has been drawn.
  WM_FRACTALPREVIEWDONE = WM_APP + 2,
  // Posted when the OpenGL display failed (by the display thread, or by the
  // set-up during the window's creation): the window switches to the
  // processor's display and the user is told, once per run.
  WM_FRACTALOPENGLFAILED = WM_APP + 3,
  // Posted when the file manager reported changed files (on any thread):
  // the window compiles the slots that read them.
  WM_FRACTALFILESCHANGED = WM_APP + 4,
};

// The name the status texts give the modifier key of fine adjustments.
extern const char* const CommandKeyName;

// ---------------------------------------------------------------- status bar

// The widths of the status panels in points at 96 per inch (before
// ScaleDpiValue), by mouse mode, running action and finished state. In the
// normal modes an unfinished document adds the elapsed and remaining
// panels; FractalStatusProgressPanel names the one with the progress bar.
std::vector<int32_t> FractalStatusPanelWidths(TAdjustStatus Mode, TFractalAction Action, bool Finished);
constexpr int32_t FractalStatusProgressPanel = 5;

// What the status bar shows; each mode reads its own values.
struct TFractalStatus {
  TAdjustStatus Mode = adjNone;
  // Normal modes.
  bool Finished = true;
  bool Calculating = false;
  // The display thread's merge, -1 when done.
  int32_t DrawingProgress = -1;
  // The calculation timer's percentage, progress fraction and texts.
  int32_t TimerPercent = 0;
  double Progress = 0;
  std::string Elapsed;
  std::string Remaining;
  // adjPerformingAction: the document's running action and its values.
  TFractalAction Action = faNone;
  double ZoomFactor = 1;
  int32_t PanX = 0;
  int32_t PanY = 0;
  double Angle = 0;  // degrees
  double Stretch = 1;
  // adjSelect: the box's size text, zoom factor, angle and skew (degrees)
  // and aspect.
  std::string SelectSize;
  double SelectZoom = 1;
  double SelectAngle = 0;
  double SelectAspect = 1;
  double SelectSkew = 0;
  // adjSwitch: the complex point under the mouse as its two texts.
  std::string SwitchReal;
  std::string SwitchImaginary;
};

// One panel's new text.
struct TStatusText {
  int32_t Panel;
  std::string Text;
};

// The texts the status bar takes in Status's mode.
std::vector<TStatusText> FractalStatusTexts(const TFractalStatus& Status);
// The mouse position (backing pixels of the display) as image pixels from
// the image's centre, y upwards: panels 1 and 2.
std::vector<TStatusText> FractalPositionTexts(int32_t X, int32_t Y, int32_t ImageWidth, int32_t ImageHeight);
// Writes Texts into Panels, nothing at all when one of them names a panel
// that does not exist (a mode change between the panels' setup and an
// update leaves the bar as it is). Answers whether it wrote.
bool WriteStatusTexts(TStatusPanels& Panels, const std::vector<TStatusText>& Texts);

// ------------------------------------------------------------------- sizing

// Sizes in points of the window, its client area and the scroll bars.
struct TFractalMetrics {
  int32_t HorzBarHeight = 0;
  int32_t VertBarWidth = 0;
};

// Where the display of DisplayWidth x DisplayHeight goes in a scroll box of
// Area (GetClientArea): the area loses a horizontal bar's height when the
// display is wider, then a vertical bar's width when it is taller (and the
// width test runs again when the horizontal bar was not needed); the
// display is centred, at the left (top) edge where it does not fit. The
// place is in the scroll box's document, which the box scrolls: a display
// placed again while scrolled keeps its place, and the box's range (its
// auto range) reaches the display's far edges. Scrolls answers whether the
// display does not fit.
TRect PlaceFractalDisplay(TPoint Area, int32_t DisplayWidth, int32_t DisplayHeight, const TFractalMetrics& Metrics,
                          bool& Scrolls);

// The inputs of fitting the window to a changed image size.
struct TFitWindowInput {
  // The image in pixels and the display's backing scale.
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  double Scale = 1;
  // The document's screen resolution (96 times the backing scale).
  int32_t Resolution = 96;
  bool ResizeWithWindow = false;
  bool Maximized = false;
  bool LeavingFullScreen = false;
  TPoint WindowSize{0, 0};
  TPoint FrameSize{0, 0};
  TPoint WorkArea{0, 0};
  // The window's top-left corner and the work area's, on the screen.
  TPoint WindowPos{0, 0};
  TPoint WorkAreaOrigin{0, 0};
  TFractalMetrics Metrics;
};

struct TFitWindowResult {
  // The image in points (image pixels divided by the scale, rounded up):
  // the display's new size.
  TPoint DisplaySize{0, 0};
  // The image-follows-window option goes off.
  bool SwitchOff = false;
  bool ResetScroll = false;
  bool Resize = false;
  TPoint NewSize{0, 0};
  // Where the resized window's top-left corner goes: where it was, moved
  // as little as needed for the new size to lie inside the work area (a
  // window grown to the work area's size lies on it).
  TPoint NewPos{0, 0};
};
TFitWindowResult FitWindowToImageSize(const TFitWindowInput& Input);

// The aspect kept while the user drags the window's edge with the image
// following the window and its aspect kept.
struct TLiveResizeAspect {
  TPoint FrameSize{0, 0};
  // Bit 0 width, bit 1 height: the dimensions the drag has changed.
  uint8_t Changed = 0;
};
// Adjusts the proposed size (NewWidth, NewHeight) of a window of Current
// size for an image of ImageWidth x ImageHeight: the dimension the drag
// changed drives (both changed: the one giving the larger image; the work
// area's size, as a maximising window proposes, derives the height).
void FractalCanResize(TLiveResizeAspect& State, TPoint Current, TPoint WorkArea, int32_t ImageWidth,
                      int32_t ImageHeight, int32_t& NewWidth, int32_t& NewHeight);

// The preview's states while the user drags the window's edge: one
// stretched preview drawn at a time, one more request remembered while it
// is drawn.
class TLiveResizePreview {
public:
  FormFractal::TPreviewLiveResize GetState() const { return FState; }
  // A preview is asked for: true when it is to be drawn now (the state
  // becomes lrUpdating); false while one is being drawn (lrPending).
  bool Request();
  // The preview has been drawn: the state becomes lrIdle; true when a
  // request came meanwhile and the preview is to be drawn again.
  bool Done();
  void Reset() { FState = FormFractal::lrIdle; }

private:
  FormFractal::TPreviewLiveResize FState = FormFractal::lrIdle;
};

// The eight red rectangles of the animate marks: an L of two legs, 48 long
// and 2 thick, in each corner of Client.
std::array<TRect, 8> AnimateMarkRects(const TRect& Client);

// The display's paint without OpenGL: the clip rectangle Clip (points) of
// Source (backing pixels, Scale per point), the drop highlight's 2-point
// frame before and after it, then Overlay (the selection box), then the
// animate marks.
struct TFractalPaint {
  TDirectBitmap* Source = nullptr;
  double Scale = 1;
  TRect Client{0, 0, 0, 0};
  TRect Clip{0, 0, 0, 0};
  bool Highlight = false;
  TColor HighlightColor = 0;
  bool AnimateMarks = false;
};
void PaintFractalDisplay(TCanvas& Canvas, const TFractalPaint& Paint, const std::function<void()>& Overlay);

// --------------------------------------------------------------- the window

class TFractalForm : public TDocumentForm,
                     public IEyedropperSurface,
                     public IFileHistoryFlagsOwner,
                     public ISelectCanvas,
                     public IFractalListener {
public:
  explicit TFractalForm(TComponent* Owner);
  // Stores the formula's names before the window is built: its document
  // opens that entry into the first layer.
  TFractalForm(TComponent* Owner, std::string FormulaFile, std::string FormulaEntry);
  ~TFractalForm() override;
  // A window built as CreateForm builds one, with a formula to open.
  static TFractalForm* Create(TComponent* Owner, const std::string& FormulaFile, const std::string& FormulaEntry);

  void AfterConstruction() override;

  // --- the document window's operations (ui/FormFractalCommands.cpp)
  void Duplicate() override;
  TCustomToolDockBar* GetDockBar() override;
  TAdvToolBar* GetToolBar() override { return ToolBar; }
  void SetupStatusPanels() override;
  // Save, Save As (sfPromptForName) and Save a Copy (sfSaveAsCopy).
  bool SaveDocument(TSaveToFileOptions Options) override;
  // Copy Image: a finished document's image, as TIFF, on the clipboard.
  void CopyImageToClipboard();
  void ShowHelp() override;

  // --- the document
  // Never nullptr once the window is built.
  TInteractiveFractal* GetFractal() const { return FFractal.get(); }
  const std::string& GetFormulaFile() const { return FFormulaFile; }
  const std::string& GetFormulaEntry() const { return FFormulaEntry; }
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  // The parameter file and entry shown; empty when none (also for the
  // default parameters, so that saving them asks for a file).
  const std::string& GetParFile() const { return FParFile; }
  void SetParFile(const std::string& Value) { FParFile = Value; }
  const std::string& GetParEntry() const { return FParEntry; }
  void SetParEntry(const std::string& Value) { FParEntry = Value; }
  bool GetReusable() const { return FReusable; }
  void SetReusable(bool Value) { FReusable = Value; }
  bool GetFullScreen() const { return FFullScreen != nullptr; }
  // The full-screen window while it shows this window's display.
  TFullScreenForm* GetFullScreenForm() const { return FFullScreen; }
  // Before parameters are read: the image size (unless the image follows
  // the window), anti-aliasing, resolution and gamma from the settings.
  void ResetImageSettings();

  // --- refreshes
  // Rebuilds the panels when the document finished or started again since
  // they were made, and writes their texts.
  void UpdateStatusBar();
  void UpdateCaption();
  void UpdateCommands();
  void UpdateModeControls();
  // The display's OpenGL use follows the setting "OpenGL", unless the
  // OpenGL display failed in this run; a failure to start is recorded and
  // the window posts itself WM_FRACTALOPENGLFAILED. True when the display's
  // OpenGL use changed.
  bool UpdateOpenGL();
  // The mouse mode of every fractal window; the status bar's panels follow.
  void SetMode(TAdjustStatus Mode);
  bool CanSwitch();
  void SetAnimateMarks(bool Value);
  bool GetAnimationBarVisible() const;
  void SetAnimationBarVisible(bool Value);

  // --- the display
  TControl* GetDisplay() const { return FDisplay; }
  void SetDisplay(TControl* Control);
  int32_t GetDrawingProgress() const { return FDrawingProgress.load(); }

  // --- sizing
  TPoint GetClientArea();
  TPoint GetFrameSize();
  bool GetResizeWithWindow() const { return FResizeWithWindow; }
  void SetResizeWithWindow(bool On);
  bool GetMaintainAspect() const { return FMaintainAspect; }
  void SetMaintainAspect(bool On);
  void FitImageToWindow();
  void FitWindowToImage();
  void PreviewLiveResize();
  FormFractal::TPreviewLiveResize GetPreviewState() const { return FPreview.GetState(); }
  // The live resize of the window's edge drag.
  void EnterSizeMove();
  void ExitSizeMove();
  // The backing scale factor changed.
  void ScaleChanged();
  // The native full-screen transition (0 will enter, 1 did enter, 2 will
  // exit, 3 did exit).
  void FullScreenTransition(int32_t State);
  // A palette query: the display repaints; answers 1.
  int32_t QueryNewPalette();

  // --- IFileHistoryFlagsOwner: bit 0 the image follows the window.
  int32_t GetFlags() override { return FResizeWithWindow ? 1 : 0; }
  void SetFlags(int32_t Value) override;
  // --- IEyedropperSurface: while the eyedropper is eyedropping, a screen
  // point over the display is picked (not final); false elsewhere.
  bool EyedropAt(const TPoint& Screen) override;
  // --- ISelectCanvas: the selection box draws on the display's canvas.
  void SaveState() override;
  void RestoreState() override;
  void SetShadow(int32_t OffsetX, int32_t OffsetY, int32_t Blur) override;
  void SetPen(TColor Color, bool XorMode) override;
  void Polyline(const TPoint* Points, int32_t Count) override;
  void FilledSquare(const TRect& Rect, TColor Fill, TColor Outline) override;
  // --- IFractalListener: the display thread's updated rectangle.
  void RectUpdated(const TPoint& TopLeft, const TPoint& BottomRight) override;

  // --- mouse, keys and the selection box (ui/FormFractalMouse.cpp)
  // The press machine and the window's side of the selection box.
  TFractalMouse& GetMouse() const { return *FMouse; }
  ISelectWindow& GetSelectWindow() const;
  // Picks at a display point for the eyedropper: the colour of the merged
  // image there, or the complex point.
  void PickAt(int32_t X, int32_t Y, bool Final);
  // Opens the switch formula at a display point.
  void SwitchAt(int32_t X, int32_t Y);
  void SelectZoomIn();
  void SelectZoomOut();
  void SelectCrop();
  // The zoom commands' place in backing pixels.
  TPoint GetZoomCenter();
  bool IsShortCut(uint16_t ShortCut) override;
  void SetDropHighlight(bool Value);

  // --- the display thread's callbacks
  void DocumentProgress(TObject* Sender, int32_t Percent);
  // Any thread: the display's OpenGL path failed while drawing.
  void DisplayOpenGLFailed(TObject* Sender);
  // Main thread: a failed OpenGL display hands over to the processor's, and
  // the user is told (once per run).
  void OpenGLFailed();
  // The display's OpenGL use changed in an open window: placed and drawn again.
  void OpenGLSwitched();
  void SetProgress(int32_t Percent);

  // --- handlers the form definition binds
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FormCanResize(TObject* Sender, int32_t& NewWidth, int32_t& NewHeight, bool& Resize);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void FormKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ScrollBoxResizing(TObject* Sender);
  void ScrollBoxScrolled(TObject* Sender);
  void FractalDockBarCanDock(TObject* Sender, TToolForm* ToolForm, bool& Accept);
  void DisplayPaint(TObject* Sender);
  void DisplayMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void DisplayMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void DisplayMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void DisplayMouseWheel(TObject* Sender, TShiftState Shift, int32_t WheelDelta, TPoint MousePos, bool& Handled);
  void DisplayMouseWheelHorz(TObject* Sender, TShiftState Shift, int32_t WheelDelta, TPoint MousePos, bool& Handled);
  void DisplayMouseActivate(TObject* Sender, bool& CanActivate);
  void DisplayDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void DisplayDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  // The progress timer and the commands (ui/FormFractalCommands.cpp).
  void TimerTimer(TObject* Sender);
  void SaveParametersItemClick(TObject* Sender);
  void ExportImageItemClick(TObject* Sender);
  void PrintHelpItemClick(TObject* Sender);
  void UndoItemClick(TObject* Sender);
  void RedoItemClick(TObject* Sender);
  void CopyItemClick(TObject* Sender);
  void CopyFormulasItemClick(TObject* Sender);
  void CopyImageItemClick(TObject* Sender);
  void PasteItemClick(TObject* Sender);
  void ShowAnimationBarItemClick(TObject* Sender);
  void GradientItemClick(TObject* Sender);
  void ResetItemClick(TObject* Sender);
  void ZoomInItemClick(TObject* Sender);
  void ZoomOutItemClick(TObject* Sender);
  void FullScreenItemClick(TObject* Sender);
  void NormalItemClick(TObject* Sender);
  void SelectItemClick(TObject* Sender);
  void SwitchItemClick(TObject* Sender);
  void RenderItemClick(TObject* Sender);
  void AnimateItemClick(TObject* Sender);
  void PlayItemClick(TObject* Sender);
  void RewindItemClick(TObject* Sender);
  void PreviousKeyItemClick(TObject* Sender);
  void NextKeyItemClick(TObject* Sender);
  void PreviousFrameItemClick(TObject* Sender);
  void NextFrameItemClick(TObject* Sender);
  void TimeSettingsItemClick(TObject* Sender);
  void ShowTimelineItemClick(TObject* Sender);
  void SelectMenuPopup(TObject* Sender);
  void SelectCropItemClick(TObject* Sender);
  void SelectResetItemClick(TObject* Sender);
  void SelectResizeItemClick(TObject* Sender);
  void SelectStretchItemClick(TObject* Sender);
  void SelectCancelItemClick(TObject* Sender);
  void GeneralMenuPopup(TObject* Sender);
  void PopupRandomizeItemClick(TObject* Sender);
  void PopupRandomizeBrightItemClick(TObject* Sender);
  void PopupRandomizeMistyItemClick(TObject* Sender);
  void PopupRandomizeCustomItemClick(TObject* Sender);
  void PopupAdjustItemClick(TObject* Sender);
  void PopupCycleForwardItemClick(TObject* Sender);
  void PopupCycleBackwardItemClick(TObject* Sender);
  void PopupReplaceItemClick(TObject* Sender);

  void WndProc(TMessage& Message) override;

  // --- the components, in the form definition's order (the window builds
  // the few its code needs itself when it has no form definition; the
  // status bar, first of them, is the document base's)
  TAdvToolBar* ToolBar = nullptr;
  TAdvSpeedButton* BrowseButton = nullptr;
  TAdvSpeedButton* SaveParamButton = nullptr;
  TAdvSpeedButton* NormalButton = nullptr;
  TAdvSpeedButton* SelectButton = nullptr;
  TAdvSpeedButton* SwitchButton = nullptr;
  TAdvSpeedButton* RenderButton = nullptr;
  TAdvLabel* MouseModeLabel = nullptr;
  TAdvLabel* SaveParamsLabel = nullptr;
  TAdvLabel* GradientLabel = nullptr;
  TAdvSpeedButton* GradientButton = nullptr;
  TAdvLabel* RenderLabel = nullptr;
  TAdvLabel* BrowseLabel = nullptr;
  TAdvSpeedButton* UndoButton = nullptr;
  TAdvLabel* UndoLabel = nullptr;
  TAdvLabel* SaveLabel = nullptr;
  TAdvSpeedButton* SaveButton = nullptr;
  TAdvSpeedButton* RedoButton = nullptr;
  TAdvLabel* RedoLabel = nullptr;
  TAdvLabel* PasteLabel = nullptr;
  TAdvSpeedButton* PasteButton = nullptr;
  TAdvSpeedButton* CopyButton = nullptr;
  TAdvLabel* CopyLabel = nullptr;
  TAdvLabel* NewLabel = nullptr;
  TAdvSpeedButton* NewButton = nullptr;
  TAdvDockBar* FractalDockBar = nullptr;
  TPanel* ClientPanel = nullptr;
  TAdvScrollDisplay* ScrollBox = nullptr;
  TAdvPanel* DefaultDisplay = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem* FileMenu = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* SaveParametersItem = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* ExportImageItem = nullptr;
  TMenuItem* PrintHelpItem = nullptr;
  TMenuItem* EditMenu = nullptr;
  TMenuItem* UndoItem = nullptr;
  TMenuItem* RedoItem = nullptr;
  TMenuItem* N5 = nullptr;
  TMenuItem* CopyItem = nullptr;
  TMenuItem* CopyFormulasItem = nullptr;
  TMenuItem* CopyImageItem = nullptr;
  TMenuItem* PasteItem = nullptr;
  TMenuItem* View1 = nullptr;
  TMenuItem* ShowAnimationBarItem = nullptr;
  TMenuItem* N6 = nullptr;
  TMenuItem* FractalMenu = nullptr;
  TMenuItem* GradientItem = nullptr;
  TMenuItem* N9 = nullptr;
  TMenuItem* ResetItem = nullptr;
  TMenuItem* ZoomInItem = nullptr;
  TMenuItem* ZoomOutItem = nullptr;
  TMenuItem* N8 = nullptr;
  TMenuItem* FullScreenItem = nullptr;
  TMenuItem* N15 = nullptr;
  TMenuItem* NormalItem = nullptr;
  TMenuItem* SelectItem = nullptr;
  TMenuItem* SwitchItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* RenderItem = nullptr;
  TMenuItem* AnimationMenu = nullptr;
  TMenuItem* AnimateItem = nullptr;
  TMenuItem* N12 = nullptr;
  TMenuItem* PlayItem = nullptr;
  TMenuItem* RewindItem = nullptr;
  TMenuItem* N26 = nullptr;
  TMenuItem* PreviousKeyItem = nullptr;
  TMenuItem* NextKeyItem = nullptr;
  TMenuItem* N22 = nullptr;
  TMenuItem* PreviousFrameItem = nullptr;
  TMenuItem* NextFrameItem = nullptr;
  TMenuItem* N18 = nullptr;
  TMenuItem* TimeSettingsItem = nullptr;
  TMenuItem* N27 = nullptr;
  TMenuItem* ShowTimelineItem = nullptr;
  TPopupMenu* SelectMenu = nullptr;
  TMenuItem* SelectZoomInItem = nullptr;
  TMenuItem* SelectZoomOutItem = nullptr;
  TMenuItem* SelectCropItem = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* SelectResetItem = nullptr;
  TMenuItem* N14 = nullptr;
  TMenuItem* SelectResizeItem = nullptr;
  TMenuItem* SelectStretchItem = nullptr;
  TMenuItem* N23 = nullptr;
  TMenuItem* SelectCancelItem = nullptr;
  TSaveDialog* SaveDialog = nullptr;
  TSaveDialog* ExportDialog = nullptr;
  TTimer* Timer = nullptr;
  TPopupMenu* GeneralMenu = nullptr;
  TMenuItem* PopupUndoItem = nullptr;
  TMenuItem* PopupRedoItem = nullptr;
  TMenuItem* N19 = nullptr;
  TMenuItem* PopupNormalItem = nullptr;
  TMenuItem* PopupSelectItem = nullptr;
  TMenuItem* PopupSwitchItem = nullptr;
  TMenuItem* N20 = nullptr;
  TMenuItem* PopupFullScreenItem = nullptr;
  TMenuItem* N16 = nullptr;
  TMenuItem* PopupCopyItem = nullptr;
  TMenuItem* PopupPasteItem = nullptr;
  TMenuItem* N17 = nullptr;
  TMenuItem* PopupGradientMenu = nullptr;
  TMenuItem* PopupRandomizeItem = nullptr;
  TMenuItem* PopupRandomizeBrightItem = nullptr;
  TMenuItem* PopupRandomizeMistyItem = nullptr;
  TMenuItem* PopupRandomizeCustomItem = nullptr;
  TMenuItem* N24 = nullptr;
  TMenuItem* PopupAdjustItem = nullptr;
  TMenuItem* N25 = nullptr;
  TMenuItem* PopupCycleForwardItem = nullptr;
  TMenuItem* PopupCycleBackwardItem = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* PopupReplaceItem = nullptr;
  TMenuItem* PopupGradientDivider = nullptr;
  TMenuItem* PopupDuplicateItem = nullptr;

protected:
  void Activate() override;
  void Deactivate() override;

private:
  friend class TFractalFormMouseHost;
  // The components the window's code needs, made in code for a window that
  // has no form definition.
  void BuildWithoutDefinition();
  void CreateDocument();
  void ApplySettings();
  // The document-opened message: the document's present state becomes its
  // first (no undo step, unmodified, credits tracked from here). Delivered
  // while the opening's bracket is still open (a dialog of the opening ran
  // a loop), it waits: the bracket's close posts it again.
  void DocumentOpened();
  void TakeFirstState();
  // Opened, and neither changed nor a step added since.
  bool IsDocumentUntouched() const;
  void FractalManagerEvent(TObject* Sender);
  void DocumentChanged(TObject* Sender);
  void CalculationStarted(TObject* Sender);
  void ClipboardChanged(TObject* Sender);
  void SettingsChanged(TObject* Sender);
  // The file manager's notice (on the thread that reported the change): the
  // names wait for WM_FRACTALFILESCHANGED, whose ReloadChangedFiles compiles
  // the document's slots that read them again, so that a formula saved in
  // the editor shows at once.
  void FilesChanged(TObject* Sender, const TStringList& Files);
  void ReloadChangedFiles();
  void EyedropperChanged(TObject* Sender);
  void ShowModeTool();
  void RestoreModeTool();
  void UpdateResolution();
  double GetBackingScale() const;
  TCanvas* DisplayCanvas() const;
  TFractalStatus CollectStatus();
  // The texts of the present panels (the document's state or the mode's),
  // and the progress bar of a document that is not finished.
  void WriteStatus();
  void PreviewDone();
  bool Destroying() const;
  // WM_GESTURE: a touchpad gesture over the display.
  void GestureMessage(TMessage& Message);
  // The wheels' pan: false when the scroll box scrolls instead.
  bool WheelPan(int32_t WheelDelta, bool Horizontal);
  // The mouse in display points, and whether it lies inside the display.
  TPoint DisplayMousePosition(bool& Inside);
  TPoint ToBacking(int32_t X, int32_t Y) const;
  // Drops of browser items: an entry of a parameter file, a fractal file.
  void DropParameterEntry(const std::string& File, const std::string& Entry);
  void DropFractalFile(const std::string& File);
  // The document a switch at (X, Y) makes, built aside (SwitchOptions bits).
  void BuildSwitched(TInteractiveFractal& Switched, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                     int32_t Options);
  // After a failed drop: the window's history item as before.
  void ReattachHistory();

  std::string FFormulaFile;
  std::string FFormulaEntry;
  std::unique_ptr<TInteractiveFractal> FFractal;
  TControl* FAnimationFrame = nullptr;
  bool FCrosshair = false;
  TCursor FDisplayCursor = 0;
  TControl* FDisplay = nullptr;
  std::atomic<int32_t> FDrawingProgress{-1};
  bool FDropHighlight = false;
  int32_t FCachedWidth = 0;
  int32_t FCachedHeight = 0;
  std::string FTitleCopy;
  std::string FFileName;
  TFullScreenForm* FFullScreen = nullptr;
  std::string FParFile;
  std::string FParEntry;
  // The press, its action and the modifier rule live in the machine.
  std::unique_ptr<TFractalFormMouseHost> FMouseHost;
  std::unique_ptr<TFractalMouse> FMouse;
  bool FLiveSizing = false;
  bool FLeavingFullScreen = false;
  bool FReusable = false;
  bool FMaintainAspect = false;
  bool FModeToolShown = false;
  uint8_t FModeToolState = 0;
  TLiveResizePreview FPreview;
  bool FAnimateMarks = false;
  std::unique_ptr<TDirectBitmap> FSnapshot;
  TLiveResizeAspect FResizeAspect;
  bool FResizeWithWindow = false;
  bool FFitting = false;
  // The document's change reports so far (its OnChange).
  uint64_t FChangeCount = 0;
  bool FOpenedPending = false;
  int32_t FTimerTicks = 0;
  bool FFinishedAtSetup = true;
  // Set once the window begins to close: the display thread's callbacks
  // then post nothing more.
  std::atomic<bool> FClosing{false};
  bool FListening = false;
  // Names reported and not yet handled; a message is on its way while the
  // list is not empty.
  std::mutex FChangedFilesLock;
  std::vector<std::string> FChangedFiles;
  TCanvas* FSelectCanvas = nullptr;
  bool FPainting = false;
  bool FSettingMode = false;
};

// The mouse mode shared by every fractal window.
TAdjustStatus GetMouseMode();

// What a later window fills in: the animation bar that each new window
// places at the bottom of its client panel (none until set). nullptr
// clears.
void SetFractalAnimationFrameMaker(TControl* (*Maker)(TFractalForm* Window));
