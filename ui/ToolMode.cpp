/*
 * Drives a tool window that shows one of four pages for the current fractal: mouse assignments,
 * selection preview, live switch or eyedropper preview, and help for the control under the cursor.
 * Free functions compute page choice, sizes and help text from plain values or controls; the
 * form's methods apply the results. Notices from the fractal manager, the configuration manager
 * and the eyedropper end in RefreshMode, which builds a TModeInput, has ModeToolState pick the
 * page and passes it to ShowPage. ShowPage releases the page being left before the new one is set
 * up. FListening, set in FormCreate and cleared in FormDestroy, gates refreshes and idle handling.
 */
#include "ui/ToolMode.h"

#include <algorithm>
#include <cmath>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "engine/FracUpdate.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientNodes.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMainUtils.h"
#include "general/GenBitmap.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "ui/FormMain.h"
#include "ui/UiEyedropper.h"
#include "ui/UiHelp.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

// --- the Normal page --------------------------------------------------------------

std::string ModeDragText(const TFractalUIConfiguration& Settings, TMouseAction Action) {
  // The prefixes are looked up by the event's number, so their order must stay in step with
  // TMouseActionEvent.
  const std::string Ctrl = std::string(CommandKeyName) + " + ";
  // In the order of the modifier combinations (TMouseActionEvent).
  const std::string Prefixes[MouseActionEventCount] = {"",       "Shift + ",         Ctrl,
                                                       "Alt + ", "Shift + " + Ctrl, Ctrl + "Alt + "};
  // The first match wins, by modifier and then left before right: an action assigned to both Shift
  // + right and Ctrl + left is reported as the Shift + right drag.
  for (int32_t I = 0; I < MouseActionEventCount; ++I) {
    const auto Event = static_cast<TMouseActionEvent>(I);
    if (Settings.GetLeftAction(Event) == Action) return Prefixes[I] + "Left-drag";
    if (Settings.GetRightAction(Event) == Action) return Prefixes[I] + "Right-drag";
  }
  return "(nothing assigned)";
}

// --- the mode and the page ----------------------------------------------------------

TModeState ModeToolState(const TModeInput& Input) {
  TModeState State;
  State.NormalEnabled = Input.HasDocument;
  State.SelectEnabled = Input.HasDocument;
  State.SwitchEnabled = Input.HasDocument && Input.CanSwitch;
  State.PagesVisible = Input.HasDocument;
  // Without a document the page and the eyedropper fields keep the defaults of TModeState;
  // RefreshMode returns before it reads them.
  if (!Input.HasDocument) return State;
  // Picking a value outranks the mouse mode: even in select mode the preview page shows until the
  // picking ends.
  if (Input.PickingNumber) {
    State.EyedropperVisible = true;
    State.EyedropperImage = Input.Exploring ? 96 : 48;
    State.EyedropperHint = Input.Exploring ? "Explore Mode|" : "Eyedropper Mode|";
    State.PreviewIsSwitch = false;
    State.Page = ModePreviewPage;
    return State;
  }
  // Select and switch override an open Info page; in the other mouse modes an open Info page
  // stays, so a refresh does not throw the reader back to the Normal page.
  State.PreviewIsSwitch = true;
  if (Input.MouseMode == adjSelect)
    State.Page = ModeSelectPage;
  else if (Input.MouseMode == adjSwitch)
    State.Page = ModePreviewPage;
  else
    State.Page = Input.InfoActive ? ModeInfoPage : ModeNormalPage;
  return State;
}

// The result indexes three-element arrays, so a stored value outside 0 to 2, such as 3 or -1,
// becomes 0.
int32_t ModeSelectAction(int32_t Stored) { return Stored >= 0 && Stored <= 2 ? Stored : 0; }

// --- fitting the previews -------------------------------------------------------------

TPoint ModeFitPreview(double Aspect, int32_t Width, int32_t Height) {
  // An empty room still gets a pixel: the clamp below needs 1 <= room.
  const int32_t RoomWidth = std::max(Width, 1), RoomHeight = std::max(Height, 1);
  // Written as a negated comparison so that NaN is caught along with zero and negative values;
  // infinity needs the second test. All of them give a square.
  if (!(Aspect > 0) || !std::isfinite(Aspect)) Aspect = 1;
  double W = RoomWidth, H = RoomHeight;
  // The side that limits the picture keeps the room's size and the other follows. In a room of 100
  // x 80 (ratio 1.25), aspect 2 gives 100 x 50 and aspect 0.5 gives 40 x 80.
  if (Aspect > W / H)
    H = W / Aspect;
  else
    W = H * Aspect;
  const auto Fit = [](double Value, int32_t Room) {
    // Extreme aspects would round a side to nothing: aspect 1000 in a width of 100 gives a height
    // of 0.1, which the clamp raises to 1.
    return static_cast<int32_t>(std::clamp<double>(std::nearbyint(Value), 1, Room));
  };
  return TPoint{Fit(W, RoomWidth), Fit(H, RoomHeight)};
}

// Cropping takes the box's shape whatever the box mode is; zooming does so in resize mode alone
// and otherwise keeps the image's aspect.
bool ModeSelectUsesBoxAspect(const TModeSelectInput& Input) { return Input.Action == 2 || Input.BoxMode == smResize; }

double ModeSelectAspect(const TModeSelectInput& Input) {
  // For an 800 x 600 image and a box aspect of 1.5 in resize mode, zooming in gives 800 * 1.5 /
  // 600 = 2, and zooming out, with the inverted factor, about 0.89.
  double F = ModeSelectUsesBoxAspect(Input) ? Input.BoxAspect : 1;
  // A factor of 0 is left as it is instead of being inverted; the resulting aspect of 0 becomes a
  // square in ModeFitPreview.
  if (Input.Action == 1 && F != 0) F = 1 / F;
  if (Input.ImageHeight <= 0) return 1;
  return Input.ImageWidth * F / Input.ImageHeight;
}

TRect ModeSelectDisplayBounds(double Aspect, int32_t PageWidth, int32_t PageHeight) {
  // The room and the centring use different margins: a page of 267 x 206 leaves 200 x 200, so
  // aspect 2 gives 200 x 100 at left (267 - 55 - 200) / 2 = 6 and top (206 - 2 - 100) / 2 = 52.
  const TPoint Size = ModeFitPreview(Aspect, PageWidth - 67, PageHeight - 6);
  const int32_t Left = (PageWidth - 55 - Size.X) / 2, Top = (PageHeight - 2 - Size.Y) / 2;
  return TRect{Left, Top, Left + Size.X, Top + Size.Y};
}

TRect ModePreviewDisplayBounds(double Aspect, int32_t PageWidth, int32_t PageHeight) {
  // A preview that fills the room's width ends up 4 from the left edge, and one that fills its
  // height 2 from the top.
  const TPoint Size = ModeFitPreview(Aspect, PageWidth - 8, PageHeight - 6);
  const int32_t Left = (PageWidth - Size.X) / 2, Top = (PageHeight - 2 - Size.Y) / 2;
  return TRect{Left, Top, Left + Size.X, Top + Size.Y};
}

double ModePreviewAspect(bool Switch, int32_t SwitchOptions, int32_t DocumentWidth, int32_t DocumentHeight,
                         int32_t DefaultWidth, int32_t DefaultHeight) {
  // The eyedropper preview shows the document itself and so keeps its size; a switch preview does
  // so when SwitchKeepSize is set.
  const bool OwnSize = !Switch || (SwitchOptions & SwitchKeepSize) != 0;
  // Width and height fall back separately: defaults of 1000 and 0 give 1000 x 600, an aspect of
  // about 1.67.
  const int32_t W = OwnSize ? DocumentWidth : DefaultWidth > 0 ? DefaultWidth : 800;
  const int32_t H = OwnSize ? DocumentHeight : DefaultHeight > 0 ? DefaultHeight : 600;
  // The cast keeps the division from being done in integers, and a height of zero or less yields a
  // square.
  return H > 0 ? static_cast<double>(W) / H : 1;
}

// --- the Info page ----------------------------------------------------------------------

TModeInfoLayout ModeInfoLayout(int32_t PageWidth, int32_t PageHeight, int32_t LinkHeight, bool LinkVisible) {
  TModeInfoLayout Layout;
  Layout.Shape = TRect{0, 0, std::max(PageWidth, 0), std::max(PageHeight, 0)};
  // On a page of 300 x 100 with a link 13 high, the link sits at 100 - 4 - 13 = 83 and the panel
  // is 74 high; with the link hidden the panel gets 90.
  Layout.LinkTop = Layout.Shape.Bottom - 4 - LinkHeight;
  Layout.PanelHeight = std::max(Layout.Shape.Height() - (LinkVisible ? 26 : 10), 0);
  return Layout;
}

bool ModeInfoOverflows(int32_t LabelTop, int32_t LabelHeight, int32_t PanelHeight) {
  // A label that ends exactly at the panel's lower edge counts as fitting.
  return LabelTop + LabelHeight > PanelHeight;
}

bool ModeInfoScrollTick(int32_t& LabelTop, int32_t LabelHeight, int32_t PanelHeight) {
  // Moves the label up by one and reports whether its end is still hidden. A label 120 high in a
  // panel of 74 that starts at top 2 stops after 48 ticks at top -46.
  --LabelTop;
  return ModeInfoOverflows(LabelTop, LabelHeight, PanelHeight);
}

bool ModeInfoTextOf(TControl* Control, const TControl* NormalPanel, std::string& Text, std::string& Topic) {
  // False means "leave the page alone" and touches neither output. True with an empty text is a
  // different answer: the control has no help, and InfoControl then starts the way back to the
  // Normal page.
  if (Control == nullptr || (NormalPanel != nullptr && Control->GetParent() == NormalPanel)) return false;
  Topic.clear();
  Text = GetControlHelpText(Control);
  if (!Text.empty()) return true;
  // The hint is a last resort for controls without a help context; a control that has a context
  // but finds no help viewer ends with an empty text.
  if (Control->GetHelpContext() != 0) {
    if (THelpViewer* Viewer = GetHelpViewer()) Viewer->GetPopupHelp(Control->GetHelpContext(), Text, Topic);
  } else {
    Text = GetLongHint(Control->GetHint());
  }
  return true;
}

TControl* ModeControlAtScreen(const TPoint& Screen) {
  // The parameter hides the global of the same name, hence the qualified ::Screen throughout.
  if (::Screen == nullptr) return nullptr;
  const auto Probe = [&](TCustomForm* Form) -> TControl* {
    // Docked tool windows are reached through the window they dock in.
    if (Form == nullptr || Form->GetParent() != nullptr || !Form->IsShowing()) return nullptr;
    const TPoint P = Form->ScreenToClient(Screen);
    if (!PtInRectangle(Form->GetClientRect(), P)) return nullptr;
    // A null result here, with no control at the point, lets the search go on to the next form.
    return Form->FindControlAt(P, true);
  };
  TCustomForm* Active = ::Screen->GetActiveForm();
  // The active form is asked first, so it wins where windows overlap; the loop skips it
  // afterwards.
  if (TControl* Found = Probe(Active)) return Found;
  for (int32_t I = 0; I < ::Screen->GetFormCount(); ++I) {
    TCustomForm* Form = ::Screen->GetForm(I);
    if (Form == Active) continue;
    if (TControl* Found = Probe(Form)) return Found;
  }
  return nullptr;
}

// --- the window --------------------------------------------------------------------------

namespace {

// Null when there is no configuration manager; callers then use their own fallbacks.
TFractalUIConfiguration* ModeSettings() {
  TUIConfigManager* Manager = GetUIConfigManager();
  return Manager != nullptr ? Manager->GetFractalConfig() : nullptr;
}

// The nearest form among Control and its parents.
TCustomForm* ModeFormOf(TControl* Control) {
  // The walk starts at Control itself, so a form passed in is its own answer, and null gives null.
  for (TControl* C = Control; C != nullptr; C = C->GetParent())
    if (auto* Form = dynamic_cast<TCustomForm*>(C)) return Form;
  return nullptr;
}

// An invalidation that any thread may ask for: it reaches the display
// through its own message queue, on the main thread.
void ModeInvalidate(TControl* Display, const TRect& R) {
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  // Nothing is posted when the rectangle cannot be turned into message parameters.
  if (RectToInvalidateParams(R, WParam, LParam)) PostControlMessage(Display, CM_INVALIDATE, WParam, LParam);
}

// A rectangle of backing pixels as points of Display, rounded outwards.
TRect ModeBackingToPoints(TControl* Display, const TRect& R) {
  // At a scale of 2 the pixels 3..9 become the points 1..5: cutting the near edges and raising the
  // far ones keeps partly covered points inside the repainted area.
  const double Scale = GetBackingScale(Display);
  return TRect{static_cast<int32_t>(R.Left / Scale), static_cast<int32_t>(R.Top / Scale),
               static_cast<int32_t>(std::ceil(R.Right / Scale)), static_cast<int32_t>(std::ceil(R.Bottom / Scale))};
}

}  // namespace

// No listener is registered here; FormCreate does that, and until then RefreshMode returns at
// once.
TModeToolForm::TModeToolForm(TToolConfig* Config, TCustomToolPanel* Panel) : TContextualToolForm(Config, Panel) {}

TModeToolForm::~TModeToolForm() {
  // Called in this destructor because the members of this class are gone once it has ended.
  BeforeDestruction();
  // A window destroyed before its creation handler ran (a failed load)
  // still stops the display threads of its pages.
  FSelectUpdater.reset();
  FPreviewDoc.reset();
}

void TModeToolForm::FormCreate(TObject*) {
  // The narrow mask is enough for most pages; ShowSelectPage widens it and LeavePage narrows it
  // again.
  GetFractalManager()->AddListener(TNotifyEvent(this, &TModeToolForm::Changed), {feFormChange}, nullptr);
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->AddListener(TNotifyEvent(this, &TModeToolForm::Changed));
  GetEyedropper()->AddListener(TNotifyEvent(this, &TModeToolForm::Changed));
  // Must precede the RefreshMode at the end of this method, which does nothing while the flag is
  // false.
  FListening = true;
  InfoLinkLabel->SetCaption(Format("Press %s+Shift+? for more information", {std::string(CommandKeyName)}));
  PageControl->SetActivePage(NormalTab);
  // The two buttons share one place: the eyedropper's stands in for the
  // select button's while a value is picked.
  EyedropperButton->SetTop(SelectButton->GetTop());
  int32_t Action = 0;
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    const auto Reader = Config->OpenFormReader(this);
    Action = ModeSelectAction(Reader->GetSerializer()->SerializeInteger("SelectAction", 0, 0));
  }
  TAdvSpeedButton* const Actions[3] = {SelectZoomInButton, SelectZoomOutButton, SelectCropButton};
  // The pressed button is the sole record of the action, read back by GetSelectAction, so it is
  // set before RefreshMode may show the Select page.
  Actions[Action]->SetDown(true);
  RefreshMode();
}

void TModeToolForm::FormDestroy(TObject*) {
  // A form whose creation handler did not run, or that has already been through here, has nothing
  // to undo.
  if (!FListening) return;
  // Comes before the listeners are removed, because leaving the Select page still sets the mask of
  // the fractal manager's listener. It also stops the active page's thread or timer.
  LeavePage(PageControl->GetActivePageIndex());
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    const auto Writer = Config->OpenFormWriter(this);
    Writer->GetSerializer()->SerializeInteger("SelectAction", GetSelectAction(), 0);
  }
  GetEyedropper()->RemoveListener(TNotifyEvent(this, &TModeToolForm::Changed));
  if (TUIConfigManager* Manager = GetUIConfigManager())
    Manager->RemoveListener(TNotifyEvent(this, &TModeToolForm::Changed));
  GetFractalManager()->RemoveListener(TNotifyEvent(this, &TModeToolForm::Changed));
  FListening = false;
}

void TModeToolForm::FormResize(TObject*) {
  // A resize can arrive before the components have been created.
  if (Bevel == nullptr || PageControl == nullptr || InfoLabel == nullptr) return;
  Bevel->SetHeight(GetClientHeight() - 9);
  PageControl->SetWidth(GetClientWidth() - 42);
  PageControl->SetHeight(GetClientHeight() - PageControl->GetTop());
  const int32_t LabelWidth = std::max(GetClientWidth() - 102, 0);
  // Equal maximum and minimum pin the label to one width: a client width of 300 gives 198 for
  // both.
  InfoLabel->GetConstraints().SetMaxWidth(LabelWidth);
  InfoLabel->GetConstraints().SetMinWidth(LabelWidth);
  // Runs the current page's show method again, which fits its preview or help text to the new
  // size.
  RefreshMode();
}

// The sender is ignored: RefreshMode reads the whole state anew, so one handler serves the three
// sources and repeated notices do no harm.
void TModeToolForm::Changed(TObject*) { RefreshMode(); }

void TModeToolForm::RefreshMode() {
  // Before the creation handler (a resize while loading) the pages are as
  // the definition left them.
  if (!FListening) return;
  TFractalForm* Window = GetFractalForm();
  TInteractiveFractal* Document = GetFractal();
  TEyedropper* Eyedropper = GetEyedropper();
  TModeInput Input;
  Input.HasDocument = Document != nullptr;
  Input.CanSwitch = Window != nullptr && Window->CanSwitch();
  Input.PickingNumber = Eyedropper->IsPickingNumber();
  Input.Exploring = Eyedropper->IsExploring();
  Input.MouseMode = GetMouseMode();
  Input.InfoActive = PageControl->GetActivePage() == InfoTab;
  const TModeState State = ModeToolState(Input);

  NormalButton->SetEnabled(State.NormalEnabled);
  SelectButton->SetEnabled(State.SelectEnabled);
  SwitchButton->SetEnabled(State.SwitchEnabled);
  PageControl->SetVisible(State.PagesVisible);
  SetCaptionTitle(this, "Fractal Mode", Document != nullptr ? Document->GetTitle() : std::string());
  if (Document == nullptr) {
    // This path does not go through ShowPage, so the previews are released here by hand, the
    // updater before the bitmap it draws into.
    EyedropperButton->SetVisible(false);
    // The previews' threads read the document that has gone away (or is
    // going): they stop now, and the page makes them again when it shows.
    FSelectUpdater.reset();
    FSelectBitmap.reset();
    PreviewTimer->SetEnabled(false);
    FPreviewDoc.reset();
    return;
  }
  if (State.EyedropperVisible) {
    EyedropperButton->SetImageIndex(State.EyedropperImage);
    EyedropperButton->SetHint(State.EyedropperHint);
  }
  EyedropperButton->SetVisible(State.EyedropperVisible);
  SelectButton->SetVisible(!State.EyedropperVisible);
  SwitchButton->SetVisible(!State.EyedropperVisible);
  // Has to be set before ShowPage, since ShowPreviewPage compares it with the kind of the existing
  // preview document.
  FPreviewIsSwitch = State.PreviewIsSwitch;
  ShowPage(State.Page);
}

void TModeToolForm::ShowPage(int32_t Page) {
  const int32_t Active = PageControl->GetActivePageIndex();
  // A page that is already active is not left, but its show method still runs below; that is how a
  // refresh reaches the page's contents.
  if (Page != Active) {
    LeavePage(Active);
    PageControl->SetActivePageIndex(Page);
  }
  switch (Page) {
    case ModeNormalPage:
      ShowNormalPage();
      break;
    case ModeSelectPage:
      ShowSelectPage();
      break;
    case ModePreviewPage:
      ShowPreviewPage();
      break;
    case ModeInfoPage:
      ShowInfoPage();
      break;
    default:
      break;
  }
}

void TModeToolForm::LeavePage(int32_t Page) {
  switch (Page) {
    case ModeSelectPage:
      // The thread goes before the bitmap it draws into.
      FSelectUpdater.reset();
      FSelectBitmap.reset();
      // Back to the narrow mask, so document changes and timer events no longer cause refreshes
      // while the selection preview is hidden.
      GetFractalManager()->SetListenerMask(TNotifyEvent(this, &TModeToolForm::Changed), {feFormChange});
      break;
    case ModePreviewPage:
      // ShowPreviewPage takes the stopped timer as its sign to update at once and start it again.
      PreviewTimer->SetEnabled(false);
      PreviewDisplay->SetCaption("");
      FPreviewDoc.reset();
      break;
    case ModeInfoPage:
      // The topic belongs to the text on the Info page, so it is dropped when that page goes.
      if (TMainForm* Main = GetMainForm()) Main->InfoTopic.clear();
      InfoTimer->SetEnabled(false);
      break;
    default:
      break;
  }
}

int32_t TModeToolForm::GetSelectAction() const {
  if (SelectZoomOutButton->GetDown()) return 1;
  if (SelectCropButton->GetDown()) return 2;
  // Zooming in is the answer when neither of the other buttons is down. The numbers 0, 1 and 2 are
  // the ones stored in the configuration and used by ModeSelectAspect.
  return 0;
}

// --- the mode buttons

void TModeToolForm::NormalButtonClick(TObject*) {
  TEyedropper* Eyedropper = GetEyedropper();
  // While a value is being picked, the click ends the picking and sets no mouse mode; a further
  // click is needed for that.
  if (Eyedropper->IsPickingNumber())
    Eyedropper->Stop();
  else if (TFractalForm* Window = GetFractalForm())
    Window->SetMode(adjNone);
}

void TModeToolForm::SelectButtonClick(TObject*) {
  // The page is not changed here: it follows when a notice makes RefreshMode read the new mouse
  // mode.
  if (TFractalForm* Window = GetFractalForm()) Window->SetMode(adjSelect);
}

void TModeToolForm::SwitchButtonClick(TObject*) {
  if (TFractalForm* Window = GetFractalForm()) Window->SetMode(adjSwitch);
}

// --- the Normal page

void TModeToolForm::ShowNormalPage() {
  const TFractalUIConfiguration* Settings = ModeSettings();
  const struct {
    TAdvLabel* Value;
    TMouseAction Action;
  } Rows[] = {{ZoomValue, maZoom}, {PanValue, maDrag}, {RotateValue, maRotate}, {StretchValue, maStretch},
              {SkewValue, maSkew}};
  for (const auto& Row : Rows)
    Row.Value->SetCaption(Settings != nullptr ? ModeDragText(*Settings, Row.Action) : "(nothing assigned)");
  NormalButton->SetDown(true);
}

// --- the Select page

void TModeToolForm::ShowSelectPage() {
  SelectButton->SetDown(true);
  // The preview has to follow edits of the document as well, so the mask is widened while this
  // page is shown.
  GetFractalManager()->SetListenerMask(TNotifyEvent(this, &TModeToolForm::Changed), {feFormChange, feChange, feTimer});
  const bool Crop = SelectCropButton->GetDown();
  TSelectArea& Box = GetSelectArea();
  // The box mode has no effect on the preview's shape when cropping, so its two buttons are
  // disabled and keep their pressed state.
  SelectResizeButton->SetEnabled(!Crop);
  SelectStretchButton->SetEnabled(!Crop);
  if (!Crop) (Box.GetBoxMode() == smStretch ? SelectStretchButton : SelectResizeButton)->SetDown(true);

  TInteractiveFractal* Document = GetFractal();
  if (Document == nullptr) return;
  // An updater made over another document's layers starts again.
  if (FSelectUpdater != nullptr && FSelectUpdater->GetLayers() != &Document->GetLayers()) {
    FSelectUpdater.reset();
    FSelectBitmap.reset();
  }
  // Bitmap and updater are made and released as a pair, so testing the bitmap covers both. The
  // bitmap comes first because the updater gets a pointer to it.
  if (FSelectBitmap == nullptr) {
    FSelectBitmap = std::make_unique<TDirectBitmap>();
    FSelectUpdater = MakeThread<TUpdateManager>(nullptr, &Document->GetLayers(), FSelectBitmap.get());
    FSelectUpdater->OnRectUpdated = TUpdateManager::TRectEvent(this, &TModeToolForm::SelectRectUpdated);
  }
  TModeSelectInput Input;
  Input.ImageWidth = Document->GetImageWidth();
  Input.ImageHeight = Document->GetImageHeight();
  Input.BoxAspect = Box.GetBoxAspect();
  Input.BoxMode = Box.GetBoxMode();
  Input.Action = GetSelectAction();
  const double Aspect = ModeSelectAspect(Input);
  const TRect Bounds = ModeSelectDisplayBounds(Aspect, SelectTab->GetClientWidth(), SelectTab->GetClientHeight());
  // The updater renders in backing pixels while Bounds is in points: at a scale of 2, 200 x 100
  // points are rendered as 400 x 200 pixels.
  FSelectUpdater->SetSize(ToBackingPixels(SelectDisplay, Bounds.Width()), ToBackingPixels(SelectDisplay, Bounds.Height()));
  // An image without a size has no ratio to build the corners from, and a height of zero would be
  // divided by; the updater then keeps the corners it has.
  if (Input.ImageWidth > 0 && Input.ImageHeight > 0) {
    auto Corners = std::make_unique<TAnimatedCorners>(static_cast<double>(Input.ImageWidth) / Input.ImageHeight);
    Box.GetCorners(*Corners, ModeSelectUsesBoxAspect(Input));
    // Matches the inverted factor in ModeSelectAspect, so the corners and the shape of the display
    // agree when zooming out.
    if (Input.Action == 1) Corners->Invert();
    // The thread reads the corners while it merges: they change between
    // its passes.
    FSelectUpdater->PauseUpdates();
    FSelectUpdater->GetCorners().Assign(*Corners);
    FSelectUpdater->SetCrop(Crop);
    FSelectUpdater->ResumeUpdates();
  }
  // Requested after size, corners and crop are in place, so the pass uses the new values together.
  FSelectUpdater->RequestUpdate();
  SelectDisplay->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
}

// The action lives in the buttons alone, so the click itself has to recompute the aspect and the
// corners.
void TModeToolForm::SelectActionButtonClick(TObject*) { ShowSelectPage(); }
void TModeToolForm::SelectResizeButtonClick(TObject*) { GetSelectArea().SetMode(smResize); }
void TModeToolForm::SelectStretchButtonClick(TObject*) { GetSelectArea().SetMode(smStretch); }

void TModeToolForm::SelectApplyButtonClick(TObject*) {
  TFractalForm* Window = GetFractalForm();
  if (Window == nullptr) return;
  // The order must match the numbers of GetSelectAction. Clicking the menu item makes the button
  // do the same as the menu.
  TMenuItem* const Items[3] = {Window->SelectZoomInItem, Window->SelectZoomOutItem, Window->SelectCropItem};
  if (TMenuItem* Item = Items[GetSelectAction()]) Item->Click();
}

void TModeToolForm::SelectDisplayPaint(TObject*) {
  if (FSelectBitmap == nullptr || FSelectBitmap->GetWidth() <= 0 || FSelectBitmap->GetHeight() <= 0) return;
  // The bitmap is sized in backing pixels and the client rectangle in points, so the whole bitmap
  // is mapped onto the whole display.
  FSelectBitmap->DrawRect(SelectDisplay->GetCanvas(), SelectDisplay->GetClientRect(),
                          TRect{0, 0, FSelectBitmap->GetWidth(), FSelectBitmap->GetHeight()});
}

void TModeToolForm::SelectRectUpdated(TObject*, const TRect& Rect) {
  ModeInvalidate(SelectDisplay, ModeBackingToPoints(SelectDisplay, Rect));
}

// --- the Preview page

void TModeToolForm::ShowPreviewPage() {
  (FPreviewIsSwitch ? SwitchButton : EyedropperButton)->SetDown(true);
  TInteractiveFractal* Document = GetFractal();
  if (Document == nullptr) return;
  // An existing preview of the right kind is kept across refreshes and merely fitted again; it is
  // rebuilt when missing or when switch and eyedropper trade places.
  if (FPreviewDoc == nullptr || FPreviewDocIsSwitch != FPreviewIsSwitch) {
    FracMainUtils::TWaitCursorScope Wait;
    // State 0 draws the preview document, 1 means the cursor is not over a place to follow, and 2
    // means errors. State 2 lasts until the document is rebuilt here, because UpdatePreview
    // returns at once for it.
    FPreviewState = 0;
    PreviewTimer->SetEnabled(false);
    // The old document goes first; assigning directly would keep both alive while the new one is
    // being made.
    FPreviewDoc.reset();
    FPreviewDoc = MakeFractal<TFractal>(cpLivePreview);
    FPreviewDoc->SetDocumentKind(DocumentKindModePreview);
    FPreviewDoc->OnRectUpdated = TFractal::TRectUpdatedEvent(this, &TModeToolForm::PreviewRectUpdated);
    FPreviewDocIsSwitch = FPreviewIsSwitch;
    FPreviewStepped = false;
    try {
      if (FPreviewIsSwitch)
        SetupSwitchPreview();
      else
        SetupEyedropperPreview();
    } catch (const Exception&) {
      // A failed setup turns into the "Contains errors." caption instead of passing the exception
      // on to whoever asked for the refresh.
      FPreviewState = 2;
    }
    PreviewDisplay->SetCaption(FPreviewState == 2 ? "Contains errors." : "");
    PreviewDisplay->SetPaintInterior(FPreviewState != 0);
  }
  const TFractalUIConfiguration* Settings = ModeSettings();
  const double Aspect =
      ModePreviewAspect(FPreviewIsSwitch, Settings != nullptr ? Settings->SwitchOptions : 0, Document->GetImageWidth(),
                        Document->GetImageHeight(), Settings != nullptr ? Settings->DefaultWidth : 800,
                        Settings != nullptr ? Settings->DefaultHeight : 600);
  const TRect Bounds = ModePreviewDisplayBounds(Aspect, PreviewTab->GetClientWidth(), PreviewTab->GetClientHeight());
  FPreviewDoc->ChangeImageSize(ToBackingPixels(PreviewDisplay, Bounds.Width()),
                               ToBackingPixels(PreviewDisplay, Bounds.Height()));
  PreviewDisplay->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  // A stopped timer means the page was just entered or its document rebuilt: the first update runs
  // now rather than one interval later.
  if (!PreviewTimer->GetEnabled()) {
    UpdatePreview();
    PreviewTimer->SetEnabled(true);
  }
}

void TModeToolForm::SetupSwitchPreview() {
  TLayer* Active = GetLayer();
  TLayer* Preview = FPreviewDoc->GetActiveLayer();
  if (Active == nullptr || Preview == nullptr) return;
  const TFractalUIConfiguration* Settings = ModeSettings();
  const int32_t Options = Settings != nullptr ? Settings->SwitchOptions : 0;
  TFormula* From = Active->GetFormula();
  TFormula* To = Preview->GetFormula();
  FPreviewDoc->BeginUpdate();
  try {
    // The formula is chosen first because the values copied below go into the selected formula.
    To->SelectFormula(From->GetFileName(), From->GetSwitchType());
    Preview->GetDrawingMethod()->SetValue(Active->GetDrawingMethod()->GetValue());
    To->GetPeriodicityChecking()->SetValue(From->GetPeriodicityChecking()->GetValue());
    To->GetMaxIterations()->SetValue(From->GetMaxIterations()->GetValue());
    if ((Options & SwitchTakeColoring) != 0) {
      Preview->GetInsideColoring()->CopyFrom(*Active->GetInsideColoring());
      Preview->GetOutsideColoring()->CopyFrom(*Active->GetOutsideColoring());
    }
    if ((Options & SwitchTakeGradient) != 0) Preview->GetGradient()->CopyFrom(*Active->GetGradient());
    // Loading can fail without an exception, so the error flags are checked too; either way the
    // preview ends in state 2.
    if (To->GetHasError() || Preview->GetInsideColoring()->GetHasError() ||
        Preview->GetOutsideColoring()->GetHasError())
      FPreviewState = 2;
    // The active layer's location is not taken over: the preview starts from the reset location of
    // its own formula.
    Preview->ResetLocation();
  } catch (...) {
    // Closes the update on the failing path as well, then rethrows for ShowPreviewPage to turn
    // into the error state.
    FPreviewDoc->EndUpdate();
    throw;
  }
  FPreviewDoc->EndUpdate();
  PreviewDisplay->SetHelpContext(1411);
}

void TModeToolForm::SetupEyedropperPreview() {
  TInteractiveFractal* Document = GetFractal();
  TLayer* Active = GetLayer();
  TLayer* Preview = FPreviewDoc->GetActiveLayer();
  if (Document == nullptr || Active == nullptr || Preview == nullptr) return;
  TAnimationController& From = Document->GetAnimationController();
  TAnimationController& To = FPreviewDoc->GetAnimationController();
  // Gives the preview the same frame and timing as the document, so animated values match.
  To.SetFrameCount(From.GetFrameCount());
  To.SetCurrentFrame(From.GetCurrentFrame());
  To.SetFrameDuration(From.GetFrameDuration());
  FPreviewDoc->BeginUpdate();
  try {
    // Unlike the switch preview, this one takes the whole layer, then overrides what would keep it
    // from showing opaque.
    Preview->CopyFrom(*Active);
    Preview->GetOpacity()->SetValue(100);
    if (Preview->GetMask() != lmNormal) {
      Preview->SetMask(lmNormal);
      // A mask's opacity nodes would show the layer half transparent: the
      // preview shows it opaque.
      Preview->GetGradient()->GetOpacityItems()->SetDefault();
    }
  } catch (...) {
    FPreviewDoc->EndUpdate();
    throw;
  }
  FPreviewDoc->EndUpdate();
  PreviewDisplay->SetHelpContext(1413);
}

void TModeToolForm::UpdatePreview() {
  if (FPreviewState == 2 || FPreviewDoc == nullptr) return;
  TFractalForm* Window = GetFractalForm();
  TLayer* Active = GetLayer();
  TLayer* Preview = FPreviewDoc->GetActiveLayer();
  TEyedropper* Eyedropper = GetEyedropper();
  bool Following = false;
  // Being inside the window's rectangle is not enough: the control found under the cursor must
  // belong to the fractal window, so a tool window lying over it stops the following.
  if (FPreviewIsSwitch)
    Following = Window != nullptr && ModeFormOf(ModeControlAtScreen(AdvCursorPos())) == Window;
  else
    Following = Eyedropper->GetOverSurface();
  uint8_t State = 1;
  const TPoint Cursor = AdvCursorPos();
  if (Following && Active != nullptr && Preview != nullptr) {
    State = 0;
    // A resting cursor costs no recalculation on each tick. The state must be 0 already, so coming
    // back to the same point after leaving still computes, as does the first step after a rebuild.
    if (FPreviewState == 0 && FPreviewStepped && Cursor.X == FPreviewCursor.X && Cursor.Y == FPreviewCursor.Y) return;
    FPreviewStepped = true;
    FPreviewCursor = Cursor;
    FPreviewDoc->BeginUpdate();
    try {
      // Marks the layer before its parameters change, inside the update bracket, so the changes of
      // this step are handled together.
      Preview->MarkForRecalculation();
      if (FPreviewIsSwitch) {
        TControl* Display = Window->GetDisplay();
        // The cursor goes from screen to client points and then to backing pixels before it is
        // turned into a complex number. Window is not null here, since following in switch mode
        // requires it.
        const TPoint P = PointToBackingPixels(Display, Display->ScreenToClient(Cursor));
        TComplexValue Point;
        Window->GetFractal()->PointToComplex(P.X, P.Y, &Point);
        Preview->GetFormula()->SwitchFrom(Active->GetFormula(), Point, true);
      } else if (Eyedropper->IsActive()) {
        Eyedropper->ApplyToFractal(Preview, Active);
      }
    } catch (...) {
      FPreviewDoc->EndUpdate();
      throw;
    }
    FPreviewDoc->EndUpdate();
  }
  // Repaints on a change of state; new pixels within state 0 reach the display through
  // PreviewRectUpdated.
  if (State != FPreviewState) {
    FPreviewState = State;
    PreviewDisplay->SetPaintInterior(FPreviewState != 0);
    PreviewDisplay->Invalidate();
  }
}

void TModeToolForm::PreviewTimerTimer(TObject*) { UpdatePreview(); }

void TModeToolForm::PreviewDisplayPaint(TObject*) {
  // In states 1 and 2 the fractal is not drawn, and the display's own interior, switched on by
  // SetPaintInterior, stands in its place.
  if (FPreviewDoc == nullptr || FPreviewState != 0) return;
  TDirectBitmap* Bitmap = FPreviewDoc->GetBitmap();
  if (Bitmap == nullptr || Bitmap->GetWidth() <= 0 || Bitmap->GetHeight() <= 0) return;
  Bitmap->DrawRect(PreviewDisplay->GetCanvas(), PreviewDisplay->GetClientRect(),
                   TRect{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()});
}

void TModeToolForm::PreviewRectUpdated(TObject*, const TPoint& TopLeft, const TPoint& BottomRight) {
  // The two corners are in pixels of the preview bitmap and are converted to the display's points
  // before the repaint is posted.
  ModeInvalidate(PreviewDisplay,
                 ModeBackingToPoints(PreviewDisplay, TRect{TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y}));
}

// --- the Info page

void TModeToolForm::ApplicationEventsIdle(TObject*, bool&) {
  if (!FListening) return;
  const int32_t Active = PageControl->GetActivePageIndex();
  // Help may replace the Normal page or another help text, but not a selection or live preview in
  // use.
  if (Active != ModeNormalPage && Active != ModeInfoPage) return;
  InfoControl(ModeControlAtScreen(AdvCursorPos()));
}

void TModeToolForm::InfoControl(TControl* Control) {
  std::string Text, Topic;
  // Idle handling calls this again and again; stopping at an unchanged text keeps the timer and
  // the scrolling from being restarted every time.
  if (!ModeInfoTextOf(Control, NormalPanel, Text, Topic) || Text == FInfoText) return;
  FInfoText = Text;
  if (TMainForm* Main = GetMainForm()) Main->InfoTopic = Topic;
  // An empty text starts the delay after which InfoTimerTimer returns to the Normal page; a new
  // text cancels it, so moving between controls does not flicker through that page.
  InfoTimer->SetEnabled(Text.empty());
  if (!Text.empty()) ShowPage(ModeInfoPage);
}

void TModeToolForm::InfoTimerTimer(TObject*) {
  // Makes the timer fire once per start.
  InfoTimer->SetEnabled(false);
  // The user may have entered another mode during the delay, and that page must not be replaced.
  if (PageControl->GetActivePage() == InfoTab) ShowPage(ModeNormalPage);
}

void TModeToolForm::ShowInfoPage() {
  TMainForm* Main = GetMainForm();
  const bool Link = Main != nullptr && !Main->InfoTopic.empty();
  const TModeInfoLayout Layout =
      ModeInfoLayout(InfoTab->GetClientWidth(), InfoTab->GetClientHeight(), InfoLinkLabel->GetHeight(), Link);
  InfoShape->SetBounds(Layout.Shape.Left, Layout.Shape.Top, Layout.Shape.Width(), Layout.Shape.Height());
  InfoLinkLabel->SetTop(Layout.LinkTop);
  InfoLinkLabel->SetVisible(Link);
  // The caption is set before the overflow test below, which measures the label with its new text.
  InfoLabel->SetCaption(FInfoText);
  InfoLabel->SetTop(2);
  InfoPanel->SetHeight(Layout.PanelHeight);
  // Stopping and restarting gives the reader the full pause before scrolling begins. A refresh
  // while this page is open does the same and puts the label back at the top.
  InfoScrollTimer->SetEnabled(false);
  InfoScrollTimer->SetInterval(ModeInfoScrollPause);
  InfoScrollTimer->SetEnabled(ModeInfoOverflows(InfoLabel->GetTop(), InfoLabel->GetHeight(), InfoPanel->GetClientHeight()));
}

void TModeToolForm::InfoScrollTimerTimer(TObject*) {
  int32_t Top = InfoLabel->GetTop();
  const bool More = ModeInfoScrollTick(Top, InfoLabel->GetHeight(), InfoPanel->GetClientHeight());
  InfoLabel->SetTop(Top);
  // The first tick arrives after the initial pause; from then on the shorter-lived step interval
  // applies, until the end of the text is visible and the timer stops.
  InfoScrollTimer->SetInterval(ModeInfoScrollStep);
  InfoScrollTimer->SetEnabled(More);
}
