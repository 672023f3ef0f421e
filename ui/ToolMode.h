#pragma once
// The "Fractal Mode" tool window (module ToolMode). Its mode buttons switch
// the mouse mode that every fractal window shares (normal, selection,
// switch); its four pages show what belongs to the current mode: which
// drag does what (Normal), a preview of the selection box's result
// (Select), a live preview of the switched fractal or of the value the
// eyedropper picks or explores (Preview), and the help text of the control
// under the mouse pointer (Info).
//
// The rules that need no window (the drag texts, the page choice, fitting
// the previews into their pages, the Info page's geometry and scrolling,
// the stored select action) are plain functions, so that tests reach them
// without a display; the window binds them to its controls.
//
// Main thread only. The two previews calculate in display threads of their
// own (the Select page's update manager, the Preview page's document):
// leaving a page frees what it made, so that no thread outlives the page.

#include <cstdint>
#include <memory>
#include <string>

#include "general/CommonClassesThreads.h"
#include "platform/rtl/Types.h"
#include "ui/FormFractal.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"

class TAdvLabel;
class TAdvPageControl;
class TAdvPanel;
class TAdvSpeedButton;
class TApplicationEvents;
class TBevel;
class TDirectBitmap;
class TFractal;
class TFractalUIConfiguration;
class TImage;
class TPanel;
class TShape;
class TTabSheet;
class TTimer;
class TUpdateManager;

// The pages, in the page control's order.
enum : int32_t { ModeNormalPage = 0, ModeSelectPage = 1, ModePreviewPage = 2, ModeInfoPage = 3 };

// --- the Normal page --------------------------------------------------------------

// What drags with Action: the first of the six modifier combinations (none,
// "Shift + ", Ctrl, "Alt + ", "Shift + " Ctrl, Ctrl "Alt + ") whose left or
// right button (left first) is assigned Action, as the combination's prefix
// and "Left-drag" or "Right-drag"; "(nothing assigned)" when none is.
std::string ModeDragText(const TFractalUIConfiguration& Settings, TMouseAction Action);

// --- the mode and the page ----------------------------------------------------------

struct TModeInput {
  bool HasDocument = false;
  // The active layer's fractal formula has a switch entry.
  bool CanSwitch = false;
  // The eyedropper picks or explores a number; exploring.
  bool PickingNumber = false;
  bool Exploring = false;
  TAdjustStatus MouseMode = adjNone;
  // The Info page is the active one.
  bool InfoActive = false;
};

struct TModeState {
  bool NormalEnabled = false;
  bool SelectEnabled = false;
  bool SwitchEnabled = false;
  bool PagesVisible = false;
  // The eyedropper button stands in the select and switch buttons' place.
  bool EyedropperVisible = false;
  int32_t EyedropperImage = 48;
  std::string EyedropperHint;
  bool PreviewIsSwitch = true;
  // The page to show; -1 none (no document).
  int32_t Page = -1;
};

TModeState ModeToolState(const TModeInput& Input);

// A stored "SelectAction" (0 zoom in, 1 zoom out, 2 crop); anything else
// is zoom in.
int32_t ModeSelectAction(int32_t Stored);

// --- fitting the previews -------------------------------------------------------------

// A rectangle of Aspect (width / height) as large as fits into Width x
// Height, each side rounded to the nearest integer (halves to even); never
// below 1 x 1, also when the available room is empty or negative (a window
// shrunk below its page margins).
TPoint ModeFitPreview(double Aspect, int32_t Width, int32_t Height);

// The aspect of the selection preview for an image of ImageWidth x
// ImageHeight: the box's aspect counts when Crop is down or the box is in
// resize mode, and is inverted for zoom out.
struct TModeSelectInput {
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  double BoxAspect = 1;
  TSelectMode BoxMode = smResize;
  // 0 zoom in, 1 zoom out, 2 crop.
  int32_t Action = 0;
};
double ModeSelectAspect(const TModeSelectInput& Input);
// Whether the preview's corners take the box's own aspect.
bool ModeSelectUsesBoxAspect(const TModeSelectInput& Input);

// The selection display's bounds in a page of PageWidth x PageHeight:
// fitted into the page less 67 x 6, centred in the page less 55 x 2.
TRect ModeSelectDisplayBounds(double Aspect, int32_t PageWidth, int32_t PageHeight);
// The preview display's bounds: fitted into the page less 8 x 6, centred
// in the page less 0 x 2.
TRect ModePreviewDisplayBounds(double Aspect, int32_t PageWidth, int32_t PageHeight);

// The aspect of the preview document: the document's own for an
// eyedropper preview or when a switch keeps the size, else the default
// image size's (800 x 600 when the settings hold none).
double ModePreviewAspect(bool Switch, int32_t SwitchOptions, int32_t DocumentWidth, int32_t DocumentHeight,
                         int32_t DefaultWidth, int32_t DefaultHeight);

// --- the Info page ----------------------------------------------------------------------

// The Info page's parts in a page of PageWidth x PageHeight: the shape
// frames the page, the link stands 4 pixels above the shape's bottom, the
// text panel is the shape less 26 (with the link) or 10 high.
struct TModeInfoLayout {
  TRect Shape;
  int32_t LinkTop = 0;
  int32_t PanelHeight = 0;
};
TModeInfoLayout ModeInfoLayout(int32_t PageWidth, int32_t PageHeight, int32_t LinkHeight, bool LinkVisible);

// The text scrolls while the label reaches below the panel's client area.
bool ModeInfoOverflows(int32_t LabelTop, int32_t LabelHeight, int32_t PanelHeight);
// One step of the scroll timer: the label moves up one pixel; answers
// whether it still reaches below (the timer runs on).
bool ModeInfoScrollTick(int32_t& LabelTop, int32_t LabelHeight, int32_t PanelHeight);
// The scroll timer's waits: the first step after 1.5 s, then every 150 ms.
constexpr uint32_t ModeInfoScrollPause = 1500;
constexpr uint32_t ModeInfoScrollStep = 150;

// The help text of Control for the Info page and, for a text from the help
// book, its topic: the control's own help text; else its help context's
// popup help; else the long part of its hint. Answers false (Text and Topic
// untouched) for nullptr and for the controls of the Normal page (whose
// parent is NormalPanel): they describe the page itself.
bool ModeInfoTextOf(TControl* Control, const TControl* NormalPanel, std::string& Text, std::string& Topic);

// The deepest control under the screen point Screen, disabled controls
// included, in the windows of the program (the active one first); nullptr
// when the point is over none.
TControl* ModeControlAtScreen(const TPoint& Screen);

// --- the window --------------------------------------------------------------------------

class TModeToolForm : public TContextualToolForm {
public:
  TModeToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TModeToolForm() override;

  // The buttons, the caption and the page follow the document, the mouse
  // mode and the eyedropper.
  void RefreshMode();
  // Leaves the active page (when Page is another) and fills Page.
  void ShowPage(int32_t Page);
  void ShowNormalPage();
  void ShowSelectPage();
  void ShowPreviewPage();
  void ShowInfoPage();
  // One step of the preview: whether the pointer is where the preview
  // follows it, and the preview document brought to that point.
  void UpdatePreview();

  // What the pages hold (tests).
  TDirectBitmap* GetSelectBitmap() const { return FSelectBitmap.get(); }
  TUpdateManager* GetSelectUpdater() const { return FSelectUpdater.get(); }
  TFractal* GetPreviewDoc() const { return FPreviewDoc.get(); }
  uint8_t GetPreviewState() const { return FPreviewState; }
  bool GetPreviewIsSwitch() const { return FPreviewIsSwitch; }
  const std::string& GetInfoText() const { return FInfoText; }
  // The Info page's text for the control under the pointer (Control
  // nullptr: empty space); the idle handler passes what is under it.
  void InfoControl(TControl* Control);

  // The published components, in the form definition's order.
  TAdvPanel* Panel = nullptr;
  TBevel* Bevel = nullptr;
  TAdvSpeedButton* NormalButton = nullptr;
  TAdvSpeedButton* SelectButton = nullptr;
  TAdvSpeedButton* SwitchButton = nullptr;
  TAdvSpeedButton* EyedropperButton = nullptr;
  TAdvPageControl* PageControl = nullptr;
  TTabSheet* NormalTab = nullptr;
  TAdvPanel* NormalPanel = nullptr;
  TAdvLabel* ZoomLabel = nullptr;
  TAdvLabel* ZoomValue = nullptr;
  TAdvLabel* PanLabel = nullptr;
  TAdvLabel* PanValue = nullptr;
  TAdvLabel* RotateLabel = nullptr;
  TAdvLabel* RotateValue = nullptr;
  TAdvLabel* StretchLabel = nullptr;
  TAdvLabel* StretchValue = nullptr;
  TAdvLabel* SkewLabel = nullptr;
  TAdvLabel* SkewValue = nullptr;
  TTabSheet* SelectTab = nullptr;
  TAdvPanel* SelectPanel = nullptr;
  TAdvSpeedButton* SelectZoomInButton = nullptr;
  TAdvSpeedButton* SelectResizeButton = nullptr;
  TAdvSpeedButton* SelectStretchButton = nullptr;
  TAdvSpeedButton* SelectZoomOutButton = nullptr;
  TAdvSpeedButton* SelectCropButton = nullptr;
  TAdvSpeedButton* SelectApplyButton = nullptr;
  TAdvPanel* SelectDisplay = nullptr;
  TTabSheet* PreviewTab = nullptr;
  TAdvPanel* PreviewDisplay = nullptr;
  TTabSheet* InfoTab = nullptr;
  TShape* InfoShape = nullptr;
  TAdvLabel* InfoLinkLabel = nullptr;
  TPanel* InfoPanel = nullptr;
  TAdvLabel* InfoLabel = nullptr;
  TImage* InfoImage = nullptr;
  TTimer* PreviewTimer = nullptr;
  TTimer* InfoTimer = nullptr;
  TTimer* InfoScrollTimer = nullptr;
  TApplicationEvents* ApplicationEvents = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void NormalButtonClick(TObject* Sender);
  void SelectButtonClick(TObject* Sender);
  void SwitchButtonClick(TObject* Sender);
  void SelectActionButtonClick(TObject* Sender);
  void SelectResizeButtonClick(TObject* Sender);
  void SelectStretchButtonClick(TObject* Sender);
  void SelectApplyButtonClick(TObject* Sender);
  void SelectDisplayPaint(TObject* Sender);
  void PreviewDisplayPaint(TObject* Sender);
  void PreviewTimerTimer(TObject* Sender);
  void InfoTimerTimer(TObject* Sender);
  void InfoScrollTimerTimer(TObject* Sender);
  void ApplicationEventsIdle(TObject* Sender, bool& Done);

private:
  void Changed(TObject* Sender);
  void LeavePage(int32_t Page);
  // 0 zoom in, 1 zoom out, 2 crop: the select action button that is down.
  int32_t GetSelectAction() const;
  void SetupSwitchPreview();
  void SetupEyedropperPreview();
  // From the display threads: invalidate the rectangle of the display.
  void SelectRectUpdated(TObject* Sender, const TRect& Rect);
  void PreviewRectUpdated(TObject* Sender, const TPoint& TopLeft, const TPoint& BottomRight);

  std::string FInfoText;
  std::unique_ptr<TDirectBitmap> FSelectBitmap;
  TThreadPtr<TUpdateManager> FSelectUpdater;
  std::unique_ptr<TFractal> FPreviewDoc;
  bool FPreviewIsSwitch = true;
  bool FPreviewDocIsSwitch = false;
  uint8_t FPreviewState = 0;
  // Where the pointer was at the preview's last step: a pointer at rest
  // leaves the preview calculating what it shows.
  bool FPreviewStepped = false;
  TPoint FPreviewCursor{0, 0};
  bool FListening = false;
};
