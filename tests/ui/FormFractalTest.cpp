#include "ui/FormFractal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/AdvBars.h"
#include "controls/AdvCtrlsStatus.h"
#include "fractal/FracHistory.h"
#include "tests/ui/UiShellTestSupport.h"

namespace {

std::vector<std::string> PanelTexts(TAdvStatusBar& Bar) {
  std::vector<std::string> Result;
  for (int32_t I = 0; I < Bar.GetPanels().GetCount(); ++I) Result.push_back(Bar.GetPanels()[I]->GetText());
  return Result;
}

// A bar with the panels of a mode, each holding "-" until written.
void SetupPanels(TAdvStatusBar& Bar, TAdjustStatus Mode, TFractalAction Action, bool Finished) {
  Bar.GetPanels().Clear();
  for (int32_t Width : FractalStatusPanelWidths(Mode, Action, Finished)) {
    TStatusPanel* Panel = Bar.GetPanels().Add();
    Panel->SetWidth(Width);
    Panel->SetText("-");
  }
}

TEST(FormFractalStatus, EachModeWritesItsTextsIntoItsOwnPanels) {
  struct TCase {
    const char* Name;
    TFractalStatus Status;
    std::vector<std::string> Panels;
  };
  TFractalStatus Done;
  Done.Elapsed = "0:00:01.50";
  TFractalStatus Drawing = Done;
  Drawing.DrawingProgress = 40;
  TFractalStatus Calculating;
  Calculating.Finished = false;
  Calculating.Calculating = true;
  Calculating.TimerPercent = 12;
  Calculating.Elapsed = "0:00:02.00";
  Calculating.Remaining = "0:00:14.66";
  TFractalStatus Interrupted = Calculating;
  Interrupted.Calculating = false;
  TFractalStatus Select;
  Select.Mode = adjSelect;
  Select.SelectSize = " 320 x 240";
  Select.SelectZoom = 2.5;
  Select.SelectAngle = 90.4;  // shown as 360 - angle
  Select.SelectAspect = 0.8;
  Select.SelectSkew = -30;  // mod 180
  TFractalStatus Switch;
  Switch.Mode = adjSwitch;
  Switch.SwitchReal = "-0.75";
  Switch.SwitchImaginary = "0.1";
  TFractalStatus Zoom;
  Zoom.Mode = adjPerformingAction;
  Zoom.Action = faZoom;
  Zoom.ZoomFactor = 1.5;
  TFractalStatus Pan = Zoom;
  Pan.Action = faPan;
  Pan.PanX = -12;
  Pan.PanY = 7;
  TFractalStatus Rotate = Zoom;
  Rotate.Action = faRotate;
  Rotate.Angle = -45;
  TFractalStatus Stretch = Zoom;
  Stretch.Action = faStretch;
  Stretch.Stretch = 1.25;
  Stretch.Angle = 200;
  TFractalStatus Skew = Zoom;
  Skew.Action = faSkew;
  Skew.Angle = 365;
  const std::string Deg = "\xC2\xB0";
  const TCase Cases[] = {
      {"completed", Done, {" Completed", "-", "-", " Elapsed: 0:00:01.50"}},
      {"drawing", Drawing, {" Drawing... (40%)", "-", "-", " Elapsed: 0:00:01.50"}},
      {"calculating",
       Calculating,
       {" Calculating... (12%)", "-", "-", " Elapsed: 0:00:02.00", " Remaining: 0:00:14.66", "-"}},
      {"interrupted",
       Interrupted,
       {" Interrupted", "-", "-", " Elapsed: 0:00:02.00", " Remaining: 0:00:14.66", "-"}},
      {"select",
       Select,
       {" 320 x 240", " Magnification: 2.50", " Rotation: 270" + Deg, " Stretch: 1.25", " Skew: 150" + Deg}},
      {"switch", Switch, {" Click to switch. Use Esc to cancel.", "-", "-", " X: -0.75", " Y: 0.1"}},
      {"zoom", Zoom, {" Drag to zoom. Use Ctrl for fine adjustment, Esc to cancel.", " Factor: 1.50"}},
      {"pan", Pan, {" Drag to pan. Use Ctrl for fine adjustment, Esc to cancel.", " X: -12", " Y: 7"}},
      {"rotate", Rotate, {" Drag to rotate. Use Shift to constrain, Esc to cancel.", " Angle: 315" + Deg}},
      {"stretch",
       Stretch,
       {" Drag to stretch. Use Shift to constrain, Alt to squeeze, Esc to cancel.", " Stretch: 1.25",
        " Angle: 20" + Deg}},
      {"skew", Skew, {" Drag to skew. Use Esc to cancel.", " Angle: 5" + Deg}},
  };
  TAdvStatusBar Bar;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TFractalStatus& S = Case.Status;
    SetupPanels(Bar, S.Mode, S.Action, S.Finished);
    EXPECT_TRUE(WriteStatusTexts(Bar.GetPanels(), FractalStatusTexts(S)));
    EXPECT_EQ(PanelTexts(Bar), Case.Panels);
  }
}

TEST(FormFractalStatus, TextsForMorePanelsThanTheBarHasChangeNothing) {
  TAdvStatusBar Bar;
  // The panels of a finished document; the texts of an unfinished one and
  // of select mode reach panel 4.
  SetupPanels(Bar, adjNone, faNone, true);
  TFractalStatus Calculating;
  Calculating.Finished = false;
  EXPECT_FALSE(WriteStatusTexts(Bar.GetPanels(), FractalStatusTexts(Calculating)));
  TFractalStatus Select;
  Select.Mode = adjSelect;
  EXPECT_FALSE(WriteStatusTexts(Bar.GetPanels(), FractalStatusTexts(Select)));
  EXPECT_EQ(PanelTexts(Bar), (std::vector<std::string>{"-", "-", "-", "-"}));
  // The pan action's three panels in a two-panel bar of the zoom action.
  SetupPanels(Bar, adjPerformingAction, faZoom, true);
  TFractalStatus Pan;
  Pan.Mode = adjPerformingAction;
  Pan.Action = faPan;
  EXPECT_FALSE(WriteStatusTexts(Bar.GetPanels(), FractalStatusTexts(Pan)));
  EXPECT_EQ(PanelTexts(Bar), (std::vector<std::string>{"-", "-"}));
}

TEST(FormFractalStatus, ThePositionCountsImagePixelsFromTheCentreUpwards) {
  TAdvStatusBar Bar;
  SetupPanels(Bar, adjNone, faNone, true);
  ASSERT_TRUE(WriteStatusTexts(Bar.GetPanels(), FractalPositionTexts(0, 0, 641, 480)));
  EXPECT_EQ(PanelTexts(Bar), (std::vector<std::string>{"-", " X: -320", " Y: 240", "-"}));
  ASSERT_TRUE(WriteStatusTexts(Bar.GetPanels(), FractalPositionTexts(400, 300, 640, 480)));
  EXPECT_EQ(PanelTexts(Bar), (std::vector<std::string>{"-", " X: 80", " Y: -60", "-"}));
}

// --- sizing

TEST(FormFractalSizing, TheAspectFollowsTheDimensionTheDragChanged) {
  // Frame 20 x 100 around a 400 x 300 image; the work area 1280 x 1000.
  const TPoint Current{420, 400};
  const TPoint WorkArea{1280, 1000};
  struct TStep {
    TPoint Proposed;
    TPoint Expected;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
  };
  const TCase Cases[] = {
      // Only the width: the height follows (520 - 20) * 300 / 400 = 375.
      {"width", {{{520, 400}, {520, 475}}}},
      // Only the height: the width follows (460 - 100) * 400 / 300 = 480.
      {"height", {{{420, 460}, {500, 460}}}},
      // The height first, then both: the larger image drives. 620 x 460
      // gives 600 x 360 in the image's place; 600 * 300 >= 360 * 400, so
      // the width drives: height 100 + 450.
      {"height then both", {{{420, 460}, {500, 460}}, {{620, 460}, {620, 550}}}},
      // Both, the height giving the larger image: the width follows,
      // truncated toward zero: (700 - 100) * 400 / 300 = 800.
      {"both, height larger", {{{430, 700}, {820, 700}}}},
      // The work area's size (a maximising window) derives the height and
      // flags nothing.
      {"work area", {{{1280, 1000}, {1280, 1045}}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLiveResizeAspect State;
    State.FrameSize = TPoint{20, 100};
    for (const TStep& Step : Case.Steps) {
      int32_t W = Step.Proposed.X, H = Step.Proposed.Y;
      FractalCanResize(State, Current, WorkArea, 400, 300, W, H);
      EXPECT_EQ(W, Step.Expected.X);
      EXPECT_EQ(H, Step.Expected.Y);
    }
  }
  // Products beyond 32 bits stay exact.
  TLiveResizeAspect State;
  State.FrameSize = TPoint{0, 0};
  int32_t W = 60000, H = 10;
  FractalCanResize(State, TPoint{10, 10}, WorkArea, 60000, 50000, W, H);
  EXPECT_EQ(H, 50000);
}

TEST(FormFractalSizing, FittingTheWindowToTheImage) {
  TFitWindowInput Base;
  Base.Scale = 1;
  Base.Resolution = 96;
  Base.ResizeWithWindow = true;
  Base.WindowSize = TPoint{800, 600};
  Base.FrameSize = TPoint{40, 100};
  Base.WorkArea = TPoint{1280, 1000};
  Base.Metrics.HorzBarHeight = 15;
  Base.Metrics.VertBarWidth = 15;
  struct TCase {
    const char* Name;
    int32_t ImageWidth, ImageHeight;
    bool Maximized;
    double Scale;
    bool SwitchOff, ResetScroll, Resize;
    TPoint NewSize;
    TPoint DisplaySize;
  };
  const TCase Cases[] = {
      {"grows to the image", 1000, 700, false, 1, false, true, true, {1040, 800}, {1000, 700}},
      {"unchanged", 760, 500, false, 1, false, false, false, {0, 0}, {760, 500}},
      {"maximised", 1000, 700, true, 1, true, true, false, {0, 0}, {1000, 700}},
      // 300 x 200 at 96 is below 400 x 300: the option goes off, the window stays.
      {"small image", 300, 200, false, 1, true, true, false, {0, 0}, {300, 200}},
      {"one pixel", 1, 1, false, 1, true, true, false, {0, 0}, {1, 1}},
      // Larger than the work area: both bars added, the option off, the
      // window as large as the work area.
      {"larger than the work area", 20000, 20000, false, 1, true, true, true, {1280, 1000}, {20000, 20000}},
      // A backing scale of 2: points are pixels / 2 rounded up; the limits
      // are 800 x 600 pixels at 192.
      {"scale 2", 1601, 1201, false, 2, false, true, true, {841, 701}, {801, 601}},
      {"scale 2, small", 798, 1000, false, 2, true, true, false, {0, 0}, {399, 500}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFitWindowInput In = Base;
    In.ImageWidth = Case.ImageWidth;
    In.ImageHeight = Case.ImageHeight;
    In.Maximized = Case.Maximized;
    In.Scale = Case.Scale;
    In.Resolution = static_cast<int32_t>(96 * Case.Scale);
    const TFitWindowResult R = FitWindowToImageSize(In);
    EXPECT_EQ(R.SwitchOff, Case.SwitchOff);
    EXPECT_EQ(R.ResetScroll, Case.ResetScroll);
    EXPECT_EQ(R.Resize, Case.Resize);
    if (Case.Resize) {
      EXPECT_EQ(R.NewSize, Case.NewSize);
    }
    EXPECT_EQ(R.DisplaySize, Case.DisplaySize);
  }
  // With the option off only a maximised window's scroll positions move.
  TFitWindowInput Off = Base;
  Off.ResizeWithWindow = false;
  Off.ImageWidth = 2000;
  Off.ImageHeight = 2000;
  EXPECT_FALSE(FitWindowToImageSize(Off).ResetScroll);
  EXPECT_FALSE(FitWindowToImageSize(Off).Resize);
  Off.Maximized = true;
  EXPECT_TRUE(FitWindowToImageSize(Off).ResetScroll);
}

// A window fitted to its image lies inside the work area (here below a
// menu strip of 25 on a 1920 x 1080 screen): one that grows past an edge
// moves back as little as needed.
TEST(FormFractalSizing, AWindowFittedToItsImageLiesInsideTheWorkArea) {
  TFitWindowInput Base;
  Base.ResizeWithWindow = true;
  Base.WindowSize = TPoint{1224, 864};
  Base.FrameSize = TPoint{200, 160};
  Base.WorkArea = TPoint{1920, 1055};
  Base.WorkAreaOrigin = TPoint{0, 25};
  Base.Metrics.HorzBarHeight = 15;
  Base.Metrics.VertBarWidth = 15;
  struct TCase {
    const char* Name;
    int32_t ImageWidth, ImageHeight;
    TPoint WindowPos;
    TPoint NewPos, NewSize;
  };
  const TCase Cases[] = {
      {"grows inside: stays", 1000, 700, {348, 90}, {348, 90}, {1200, 860}},
      {"grows past the right edge: moves left", 1600, 700, {412, 154}, {120, 154}, {1800, 860}},
      {"grows past the bottom: moves up", 1000, 880, {348, 200}, {348, 40}, {1200, 1040}},
      {"3840 x 2160: the work area's size, on it", 3840, 2160, {412, 154}, {0, 25}, {1920, 1055}},
      {"left of and above the work area: moves onto it", 1000, 700, {-30, 0}, {0, 25}, {1200, 860}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFitWindowInput In = Base;
    In.ImageWidth = Case.ImageWidth;
    In.ImageHeight = Case.ImageHeight;
    In.WindowPos = Case.WindowPos;
    const TFitWindowResult R = FitWindowToImageSize(In);
    ASSERT_TRUE(R.Resize);
    EXPECT_EQ(R.NewSize, Case.NewSize);
    EXPECT_EQ(R.NewPos, Case.NewPos);
  }
}

TEST(FormFractalSizing, TheDisplayIsCentredAndScrollsWhereItDoesNotFit) {
  TFractalMetrics Metrics;
  Metrics.HorzBarHeight = 10;
  Metrics.VertBarWidth = 12;
  bool Scrolls = true;
  EXPECT_EQ(PlaceFractalDisplay(TPoint{500, 400}, 300, 200, Metrics, Scrolls),
            (TRect{100, 100, 400, 300}));
  EXPECT_FALSE(Scrolls);
  // Wider: the area loses the horizontal bar; then taller than 390: the
  // vertical bar too. Left at the document's edge, scrolled or not.
  EXPECT_EQ(PlaceFractalDisplay(TPoint{500, 400}, 600, 395, Metrics, Scrolls), (TRect{0, 0, 600, 395}));
  EXPECT_TRUE(Scrolls);
  // Taller only, and the vertical bar makes it wider than the rest: the
  // horizontal bar comes after all (495 > 488).
  EXPECT_EQ(PlaceFractalDisplay(TPoint{500, 400}, 495, 405, Metrics, Scrolls),
            (TRect{0, 0, 495, 405}));
  EXPECT_EQ(PlaceFractalDisplay(TPoint{500, 400}, 480, 405, Metrics, Scrolls),
            (TRect{4, 0, 484, 405}))
      << "488 wide without the horizontal bar";
  EXPECT_TRUE(Scrolls);
}

TEST(FormFractalSizing, APreviewAskedForWhileOneIsDrawnRunsOnceAfterIt) {
  TLiveResizePreview Preview;
  EXPECT_TRUE(Preview.Request());
  EXPECT_EQ(Preview.GetState(), FormFractal::lrUpdating);
  EXPECT_FALSE(Preview.Request());
  EXPECT_FALSE(Preview.Request());
  EXPECT_EQ(Preview.GetState(), FormFractal::lrPending);
  EXPECT_TRUE(Preview.Done()) << "the pending request runs";
  EXPECT_TRUE(Preview.Request());
  EXPECT_FALSE(Preview.Done()) << "once";
  EXPECT_EQ(Preview.GetState(), FormFractal::lrIdle);
}

TEST(FormFractalPaint, AnimateMarksAreTwoLegsInEachCorner) {
  const std::array<TRect, 8> Marks = AnimateMarkRects(TRect{0, 0, 200, 100});
  EXPECT_EQ(Marks[0], (TRect{0, 0, 48, 2}));
  EXPECT_EQ(Marks[1], (TRect{0, 0, 2, 48}));
  EXPECT_EQ(Marks[6], (TRect{152, 98, 200, 100}));
  EXPECT_EQ(Marks[7], (TRect{198, 52, 200, 100}));
}

// --- windows without a display

class FormFractalWindows : public testing::Test, public TUiShellTestBase {
protected:
  // A window whose image follows it, at 700 x 500, on a display without
  // OpenGL: the image fills the scroll box (its aspect kept while the edge
  // is dragged when Aspect).
  TFractalForm* FollowingWindow(bool Aspect) {
    TFractalUIConfiguration* Settings = GetUIConfigManager()->GetFractalConfig();
    Settings->OpenGL = false;
    // Switched on once the window is large enough: a new window's 1 x 1
    // image, below 400 x 300, would switch it off again.
    Settings->ResizeWithWindow = false;
    Settings->MaintainAspect = Aspect;
    TFractalForm* Window = NewFractalForm();
    Window->SetBounds(0, 0, 700, 500);
    Window->SetResizeWithWindow(true);
    return Window;
  }
};

TEST_F(FormFractalWindows, ANewDocumentTakesTheDefaultSizeOrTheWindowsAtLeastOnePixel) {
  TFractalUIConfiguration* Settings = GetUIConfigManager()->GetFractalConfig();
  TFractalConfiguration* Config = GetConfigManager()->GetFractal();
  Settings->ResizeWithWindow = false;
  TInteractiveFractal* Fractal = NewFractalForm()->GetFractal();
  EXPECT_EQ(Fractal->GetImageWidth(), Config->DefaultWidth);
  EXPECT_EQ(Fractal->GetImageHeight(), Config->DefaultHeight);
  // Without a display the scroll box has no size: the image follows its
  // area of at least 1 x 1.
  Settings->ResizeWithWindow = true;
  Fractal = NewFractalForm()->GetFractal();
  EXPECT_EQ(Fractal->GetImageWidth(), 1);
  EXPECT_EQ(Fractal->GetImageHeight(), 1);
}

TEST_F(FormFractalWindows, TheDocumentOpenedMessageLeavesNoUndoStepAndNoModification) {
  TFractalForm* Window = NewFractalForm();
  TInteractiveFractal* Fractal = Window->GetFractal();
  ASSERT_NE(Fractal, nullptr);
  EXPECT_EQ(Window->GetCaption(), Fractal->GetTitle());
  EXPECT_EQ(Fractal->GetTitle().rfind("Fractal", 0), 0u);
  // Without a display the posted message stays undelivered: the opening
  // left its step and its modification.
  EXPECT_TRUE(Fractal->GetHistory()->CanUndo());
  EXPECT_TRUE(Fractal->GetModified());
  Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
  EXPECT_FALSE(Fractal->GetHistory()->CanUndo());
  EXPECT_FALSE(Fractal->GetModified());
  EXPECT_TRUE(Fractal->GetCreditsTracking());
}

TEST_F(FormFractalWindows, AChangeInOneWindowRefreshesTheOtherFromItsOwnDocument) {
  TFractalForm* A = NewFractalForm();
  TFractalForm* B = NewFractalForm();
  ASSERT_NE(A->GetCaption(), B->GetCaption()) << "the untitled names count up";
  // B's document gets a title without B hearing of it.
  TInteractiveFractal* BFractal = B->GetFractal();
  const TNotifyEvent Former = BFractal->OnChange;
  BFractal->OnChange = {};
  BFractal->SetTitle("Spiral");
  BFractal->OnChange = Former;
  EXPECT_NE(B->GetCaption(), "Spiral");
  A->GetFractal()->SetTitle("Seahorse");
  EXPECT_EQ(A->GetCaption(), "Seahorse");
  EXPECT_EQ(B->GetCaption(), "Spiral") << "B refreshes from its own document";
}

TEST_F(FormFractalWindows, TheDockBarKeepsTheLargerWidth) {
  TFractalUIConfiguration* Settings = GetUIConfigManager()->GetFractalConfig();
  Settings->DockBarWidth = -5;
  TFractalForm* Narrow = NewFractalForm();
  const int32_t Own = Narrow->FractalDockBar->GetDockWidth();
  EXPECT_GT(Own, 0);
  Settings->DockBarWidth = Own + 60;
  EXPECT_EQ(NewFractalForm()->FractalDockBar->GetDockWidth(), Own + 60);
}

TEST_F(FormFractalWindows, AnUnfinishedDocumentGetsTheProgressPanelsUntilItFinishes) {
  TFractalForm* Window = NewFractalForm();
  TAdvStatusBar* Bar = Window->GetStatusBar();
  ASSERT_NE(Bar, nullptr);
  // The idle engine's calculation never ends: the six panels of a running
  // document and the base's filler, the progress bar in panel 5.
  ASSERT_EQ(Bar->GetPanels().GetCount(), 7);
  EXPECT_EQ(Bar->GetPanels()[0]->GetWidth(), 140);
  EXPECT_EQ(Bar->GetPanels()[5]->GetWidth(), 240);
  EXPECT_EQ(Bar->GetProgressPanel(), 5);
  Window->UpdateStatusBar();
  EXPECT_EQ(Bar->GetPanels()[0]->GetText(), " Calculating... (0%)");
  EXPECT_EQ(Bar->GetPanels()[4]->GetText().rfind(" Remaining: ", 0), 0u);
  Window->GetFractal()->StopLayers();
  Window->UpdateStatusBar();
  EXPECT_EQ(Bar->GetPanels()[0]->GetText(), " Interrupted");
}

// A mode switch makes the bar's panels anew: they show the new mode's texts
// at once, and the document's again when the mode ends (no mouse move or
// calculation needed to fill them).
TEST_F(FormFractalWindows, AModeSwitchRebuildsThePanelsWithTheirTexts) {
  TFractalForm* Window = NewFractalForm();
  TAdvStatusBar* Bar = Window->GetStatusBar();
  ASSERT_NE(Bar, nullptr);
  Window->GetFractal()->StopLayers();
  Window->UpdateStatusBar();
  ASSERT_EQ(Bar->GetPanels()[0]->GetText(), " Interrupted");

  // The mouse mode is shared by the windows: normal again after a failure.
  struct TNormalAfter {
    TFractalForm* Window;
    ~TNormalAfter() { Window->SetMode(adjNone); }
  } NormalAfter{Window};
  Window->SetMode(adjSelect);
  ASSERT_EQ(GetMouseMode(), adjSelect);
  ASSERT_GE(Bar->GetPanels().GetCount(), 5);
  EXPECT_EQ(Bar->GetPanels()[1]->GetText().rfind(" Magnification: ", 0), 0u) << Bar->GetPanels()[1]->GetText();
  EXPECT_EQ(Bar->GetPanels()[4]->GetText().rfind(" Skew: ", 0), 0u) << Bar->GetPanels()[4]->GetText();

  Window->SetMode(adjNone);
  ASSERT_GE(Bar->GetPanels().GetCount(), 5);
  EXPECT_EQ(Bar->GetPanels()[0]->GetText(), " Interrupted");
  EXPECT_EQ(Bar->GetPanels()[3]->GetText().rfind(" Elapsed: ", 0), 0u) << Bar->GetPanels()[3]->GetText();
  EXPECT_EQ(Bar->GetPanels()[4]->GetText().rfind(" Remaining: ", 0), 0u) << Bar->GetPanels()[4]->GetText();
}

// The framework lays a shown window out after the document-opened message
// (and a window manager may size it again): the image that follows the
// window then is part of the opening. A real change makes the document
// modified, and the window's later fits count as changes; undoing back to
// the opening leaves it modified, as a change and its undo are two.
TEST_F(FormFractalWindows, AnOpenedDocumentFollowsItsWindowUnmodifiedUntilARealChange) {
  TFractalForm* Window = FollowingWindow(false);
  TInteractiveFractal* Fractal = Window->GetFractal();
  Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
  ASSERT_FALSE(Fractal->GetModified());
  const std::string Credits = Fractal->GetCreditsText();

  Window->SetBounds(0, 0, 640, 460);
  EXPECT_EQ(Fractal->GetImageWidth(), Window->GetClientArea().X) << "the image follows";
  EXPECT_FALSE(Fractal->GetModified());
  EXPECT_FALSE(Fractal->GetHistory()->CanUndo());
  EXPECT_EQ(Fractal->GetCreditsText(), Credits) << "no credit for the fit";
  EXPECT_TRUE(Fractal->GetCreditsTracking());

  Window->ZoomInItemClick(nullptr);
  EXPECT_TRUE(Fractal->GetModified());
  ASSERT_TRUE(Fractal->GetHistory()->CanUndo());
  Window->SetBounds(0, 0, 600, 440);
  EXPECT_EQ(Fractal->GetHistory()->GetCurrent().GetCaption(), "Image Size") << "a change like any other now";
  Fractal->GetHistory()->Undo();
  Fractal->GetHistory()->Undo();
  EXPECT_FALSE(Fractal->GetHistory()->CanUndo());
  EXPECT_TRUE(Fractal->GetModified());
}

TEST_F(FormFractalWindows, ALiveResizeShowsOnePreviewOfEveryLayerAtATimeAndSizesTheImageAtItsEnd) {
  TFractalForm* Window = FollowingWindow(true);
  TInteractiveFractal* Fractal = Window->GetFractal();
  TUpdateManager* Display = Fractal->GetUpdateManager();
  const TPoint Image{Fractal->GetImageWidth(), Fractal->GetImageHeight()};
  ASSERT_EQ(Image, Window->GetClientArea());
  const TPoint Frame = Window->GetFrameSize();
  Window->Perform(WM_ENTERSIZEMOVE);
  // The window's edge is dragged: the old image is shown stretched, the
  // image keeps its size.
  Window->SetBounds(0, 0, 740, 500);
  EXPECT_NE(Window->GetPreviewState(), FormFractal::lrIdle);
  EXPECT_TRUE(Display->GetAllLayers());
  EXPECT_EQ(Fractal->GetImageWidth(), Image.X);
  // The scroll box's resizes of one step asked for the preview more than
  // once: one is drawn, the last request after it, and no more.
  Window->Perform(WM_FRACTALPREVIEWDONE);
  Window->Perform(WM_FRACTALPREVIEWDONE);
  ASSERT_EQ(Window->GetPreviewState(), FormFractal::lrIdle);
  Window->PreviewLiveResize();
  EXPECT_EQ(Window->GetPreviewState(), FormFractal::lrUpdating);
  Window->PreviewLiveResize();
  Window->PreviewLiveResize();
  EXPECT_EQ(Window->GetPreviewState(), FormFractal::lrPending);
  Window->Perform(WM_FRACTALPREVIEWDONE);
  EXPECT_EQ(Window->GetPreviewState(), FormFractal::lrUpdating) << "the requests that waited run once";
  Window->Perform(WM_FRACTALPREVIEWDONE);
  EXPECT_EQ(Window->GetPreviewState(), FormFractal::lrIdle);
  // The image's aspect: the changed width drives the height.
  int32_t Width = Window->GetWidth() + 40, Height = Window->GetHeight();
  bool Resize = true;
  Window->FormCanResize(Window, Width, Height, Resize);
  EXPECT_EQ(Height, Frame.Y + (Width - Frame.X) * Image.Y / Image.X);

  Window->Perform(WM_EXITSIZEMOVE);
  EXPECT_EQ(Window->GetPreviewState(), FormFractal::lrIdle);
  EXPECT_FALSE(Display->GetAllLayers());
  const TPoint Area = Window->GetClientArea();
  EXPECT_NE(Area, Image);
  EXPECT_EQ(Fractal->GetImageWidth(), Area.X);
  EXPECT_EQ(Fractal->GetImageHeight(), Area.Y);
  // Without live sizing a proposed size stays as it is.
  Width = Window->GetWidth() + 40;
  Height = Window->GetHeight();
  Window->FormCanResize(Window, Width, Height, Resize);
  EXPECT_EQ(Height, Window->GetHeight());
}

TEST_F(FormFractalWindows, LeavingFullScreenLetsTheWindowGrowToTheImageBeyondTheWorkArea) {
  TFractalForm* Window = FollowingWindow(false);
  const TPoint Frame = Window->GetFrameSize();
  TInteractiveFractal* Fractal = Window->GetFractal();
  // Without monitors the work area is the window's size: a larger image
  // fits only while the window leaves full screen.
  Window->Perform(CM_FULLSCREENTRANSITION, 2);
  Fractal->ChangeImageSize(800, 600);
  EXPECT_TRUE(Window->GetResizeWithWindow());
  EXPECT_EQ(Window->GetWidth(), 800 + Frame.X);
  EXPECT_EQ(Window->GetHeight(), 600 + Frame.Y);
  Window->Perform(CM_FULLSCREENTRANSITION, 3);
  Fractal->ChangeImageSize(900, 700);
  EXPECT_FALSE(Window->GetResizeWithWindow()) << "the option goes off instead";
  EXPECT_EQ(Window->GetWidth(), 800 + Frame.X);
}

TEST_F(FormFractalWindows, AScaleChangeTakesTheWindowsResolutionAndAPaletteQueryIsAnswered) {
  TFractalForm* Window = NewFractalForm();
  TInteractiveFractal* Fractal = Window->GetFractal();
  Fractal->SetPixelsPerInch(192);
  Window->Perform(WM_DPICHANGED, 96 | (96 << 16));
  EXPECT_EQ(Fractal->GetPixelsPerInch(), 96) << "96 times the window's scale of 1";
  EXPECT_EQ(Window->Perform(WM_QUERYNEWPALETTE), 1);
}

}  // namespace
