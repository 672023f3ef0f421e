#include "ui/ToolMode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/UiHelp.h"
#include "ui/UiSetup.h"

// The Fractal Mode window's rules without a display: the texts of the
// Normal page, which page each mode shows, the previews fitted into their
// pages, the stored select action, and the Info page's text, layout and
// scrolling.

namespace {

class ToolModeDrags : public testing::Test {
protected:
  ToolModeDrags() { Manager->Load(); }
  TFractalUIConfiguration& Settings() { return *Manager->GetFractalConfig(); }

  TTempConfigHome Home;
  std::unique_ptr<TUIConfigManager> Manager =
      MakeConfigManager<TUIConfigManager>("com.korvexalinth.toolmode.test/", "Korvexalinth 2.0", 2, false);
};

TEST_F(ToolModeDrags, TheDefaultsNameTheirModifiersAndButton) {
  struct TCase {
    TMouseAction Action;
    const char* Text;
  };
  const TCase Cases[] = {{maZoom, "Shift + Left-drag"},      {maDrag, "Ctrl + Left-drag"},
                         {maRotate, "Alt + Left-drag"},      {maStretch, "Shift + Ctrl + Left-drag"},
                         {maSkew, "Ctrl + Alt + Left-drag"}, {maSelect, "Left-drag"},
                         {maPopupMenu, "Right-drag"}};
  for (const TCase& Case : Cases) EXPECT_EQ(ModeDragText(Settings(), Case.Action), Case.Text) << int(Case.Action);
}

TEST_F(ToolModeDrags, TheFirstCombinationCountsLeftBeforeRight) {
  // Pan moves from Ctrl's left button to its right one.
  Settings().SetLeftAction(meCtrlClick, maNothing);
  Settings().SetRightAction(meCtrlClick, maDrag);
  EXPECT_EQ(ModeDragText(Settings(), maDrag), "Ctrl + Right-drag");
  // Alt's left button pans too: Ctrl comes first in the order.
  Settings().SetLeftAction(meAltClick, maDrag);
  EXPECT_EQ(ModeDragText(Settings(), maDrag), "Ctrl + Right-drag");
  // Within one combination the left button comes first.
  Settings().SetLeftAction(meCtrlClick, maDrag);
  EXPECT_EQ(ModeDragText(Settings(), maDrag), "Ctrl + Left-drag");
  // An action no drag has.
  Settings().SetLeftAction(meShiftClick, maNothing);
  EXPECT_EQ(ModeDragText(Settings(), maZoom), "(nothing assigned)");
}

TEST(ToolModePages, EachModeShowsItsPage) {
  struct TCase {
    const char* Name;
    TModeInput Input;
    int32_t Page;
    bool EyedropperVisible;
    bool PreviewIsSwitch;
  };
  const auto In = [](TAdjustStatus Mode, bool InfoActive = false, bool Picking = false, bool Exploring = false) {
    TModeInput Input;
    Input.HasDocument = true;
    Input.CanSwitch = true;
    Input.MouseMode = Mode;
    Input.InfoActive = InfoActive;
    Input.PickingNumber = Picking;
    Input.Exploring = Exploring;
    return Input;
  };
  const TCase Cases[] = {
      {"normal", In(adjNone), ModeNormalPage, false, true},
      {"selection", In(adjSelect), ModeSelectPage, false, true},
      {"a selection being drawn", In(adjInitSelect), ModeNormalPage, false, true},
      {"switch", In(adjSwitch), ModePreviewPage, false, true},
      {"the Info page in normal mode stays", In(adjNone, true), ModeInfoPage, false, true},
      {"the Info page gives way to selection", In(adjSelect, true), ModeSelectPage, false, true},
      {"the Info page gives way to switch", In(adjSwitch, true), ModePreviewPage, false, true},
      {"an eyedropper picking a number", In(adjSelect, false, true), ModePreviewPage, true, false},
  };
  for (const TCase& Case : Cases) {
    const TModeState State = ModeToolState(Case.Input);
    EXPECT_EQ(State.Page, Case.Page) << Case.Name;
    EXPECT_EQ(State.EyedropperVisible, Case.EyedropperVisible) << Case.Name;
    EXPECT_EQ(State.PreviewIsSwitch, Case.PreviewIsSwitch) << Case.Name;
    EXPECT_TRUE(State.NormalEnabled && State.SelectEnabled && State.SwitchEnabled && State.PagesVisible) << Case.Name;
  }
}

TEST(ToolModePages, TheEyedropperButtonTellsPickingFromExploring) {
  TModeInput Input;
  Input.HasDocument = true;
  Input.PickingNumber = true;
  TModeState State = ModeToolState(Input);
  EXPECT_EQ(State.EyedropperImage, 48);
  EXPECT_EQ(State.EyedropperHint, "Eyedropper Mode|");
  Input.Exploring = true;
  State = ModeToolState(Input);
  EXPECT_EQ(State.EyedropperImage, 96);
  EXPECT_EQ(State.EyedropperHint, "Explore Mode|");
}

TEST(ToolModePages, WithoutADocumentNothingButTheCaptionIsLeft) {
  TModeInput Input;
  Input.CanSwitch = true;
  Input.PickingNumber = true;
  Input.MouseMode = adjSelect;
  const TModeState State = ModeToolState(Input);
  EXPECT_FALSE(State.NormalEnabled || State.SelectEnabled || State.SwitchEnabled);
  EXPECT_FALSE(State.PagesVisible);
  EXPECT_FALSE(State.EyedropperVisible);
  EXPECT_EQ(State.Page, -1) << "the page stays as it is";

  // A formula without a switch entry.
  Input.HasDocument = true;
  Input.CanSwitch = false;
  EXPECT_FALSE(ModeToolState(Input).SwitchEnabled);
}

TEST(ToolModePages, AStoredSelectActionOutsideTheThreeIsZoomIn) {
  struct TCase {
    int32_t Stored, Action;
  };
  for (const TCase& Case : {TCase{0, 0}, TCase{1, 1}, TCase{2, 2}, TCase{7, 0}, TCase{-1, 0}, TCase{3, 0}})
    EXPECT_EQ(ModeSelectAction(Case.Stored), Case.Action) << Case.Stored;
}

TEST(ToolModeFit, TheSelectionPreviewTakesTheResultsAspect) {
  // A page of 185 x 170 leaves 118 x 164 for the display; the box is
  // twice as wide (relatively) as the image of 800 x 600.
  struct TCase {
    const char* Name;
    TSelectMode BoxMode;
    int32_t Action;
    TRect Bounds;
  };
  const TCase Cases[] = {
      // 800 * 2 / 600 = 2.67: the full width, 118 / 2.67 = 44.25 high.
      {"zoom in, resize", smResize, 0, TRect{6, 62, 124, 106}},
      // F = 1 / 2: 0.67, the full height, 164 * 0.67 = 109.3 wide.
      {"zoom out, resize", smResize, 1, TRect{10, 2, 119, 166}},
      // The stretched box keeps the image's aspect: 118 / 1.33 = 88.5,
      // rounded to the even 88.
      {"zoom in, stretch", smStretch, 0, TRect{6, 40, 124, 128}},
      // Crop takes the box's aspect whatever its mode.
      {"crop, stretch", smStretch, 2, TRect{6, 62, 124, 106}},
  };
  for (const TCase& Case : Cases) {
    TModeSelectInput Input;
    Input.ImageWidth = 800;
    Input.ImageHeight = 600;
    Input.BoxAspect = 2;
    Input.BoxMode = Case.BoxMode;
    Input.Action = Case.Action;
    EXPECT_EQ(ModeSelectDisplayBounds(ModeSelectAspect(Input), 185, 170), Case.Bounds) << Case.Name;
  }
}

TEST(ToolModeFit, APageBelowItsMarginsStillGetsOnePixel) {
  EXPECT_EQ(ModeFitPreview(4.0 / 3, 0, 0), Point(1, 1));
  EXPECT_EQ(ModeFitPreview(4.0 / 3, -27, 164), Point(1, 1));
  EXPECT_EQ(ModeFitPreview(1000, 50, 50), Point(50, 1)) << "a thin aspect keeps a row";
  EXPECT_EQ(ModeSelectDisplayBounds(4.0 / 3, 40, 4), (TRect{-8, 0, -7, 1}));
  // A document without size or a box without aspect fits as a square.
  EXPECT_EQ(ModeFitPreview(0, 40, 20), Point(20, 20));
}

TEST(ToolModeFit, ThePreviewTakesTheDocumentsOrTheDefaultAspect) {
  // An eyedropper preview and a switch that keeps the size take the
  // document's 400 x 100; other switches the default size.
  EXPECT_DOUBLE_EQ(ModePreviewAspect(false, 0, 400, 100, 640, 480), 4);
  EXPECT_DOUBLE_EQ(ModePreviewAspect(true, SwitchKeepSize, 400, 100, 640, 480), 4);
  EXPECT_DOUBLE_EQ(ModePreviewAspect(true, SwitchTakeColoring, 400, 100, 640, 480), 4.0 / 3);
  EXPECT_DOUBLE_EQ(ModePreviewAspect(true, 0, 400, 100, 0, 0), 800.0 / 600) << "no default stored";
  // Fitted into the page less 8 x 6, centred across and in the page less 2
  // down: 177 x 164 takes 177 x 44.
  EXPECT_EQ(ModePreviewDisplayBounds(4, 185, 170), (TRect{4, 62, 181, 106}));
}

TEST(ToolModeInfo, TheShapeFramesThePageAndThePanelMakesRoomForTheLink) {
  const TModeInfoLayout Linked = ModeInfoLayout(185, 170, 15, true);
  EXPECT_EQ(Linked.Shape, (TRect{0, 0, 185, 170}));
  EXPECT_EQ(Linked.LinkTop, 151);
  EXPECT_EQ(Linked.PanelHeight, 144);
  EXPECT_EQ(ModeInfoLayout(185, 170, 15, false).PanelHeight, 160);
  EXPECT_EQ(ModeInfoLayout(185, 8, 15, false).PanelHeight, 0) << "a page shrunk below the margins";
}

TEST(ToolModeInfo, ALongTextScrollsUntilItsEndIsVisible) {
  // A label of 40 from the top 2 in a panel of 30: the timer runs; each
  // tick moves it up one pixel, and the tick that shows its last row
  // stops the timer.
  int32_t Top = 2;
  ASSERT_TRUE(ModeInfoOverflows(Top, 40, 30));
  while (ModeInfoScrollTick(Top, 40, 30)) ASSERT_GT(Top, -40) << "the scrolling must end";
  EXPECT_EQ(Top, -10) << "the bottom of the label on the panel's bottom";
  // A short text does not scroll; the empty label's first tick (the timer
  // starts enabled) moves it once and stops.
  EXPECT_FALSE(ModeInfoOverflows(2, 13, 30));
  int32_t Empty = 0;
  EXPECT_FALSE(ModeInfoScrollTick(Empty, 0, 0));
  EXPECT_EQ(Empty, -1);
  EXPECT_GT(ModeInfoScrollPause, ModeInfoScrollStep);
}

TEST(ToolModeInfo, TheTextComesFromTheControlsHelpTextElseItsHint) {
  TAdvPanel NormalPanel;
  TAdvPanel Other;
  TAdvLabel Described;
  Described.SetHelpText("Shows the zoom.");
  Described.SetHint("Zoom|Long zoom hint");
  Described.SetParent(&Other);
  TAdvLabel Hinted;
  Hinted.SetHint("Pan|Moves the image");
  Hinted.SetParent(&Other);
  TAdvLabel Contexted;
  Contexted.SetHelpContext(1404);
  Contexted.SetHint("Display|Long display hint");
  Contexted.SetParent(&Other);
  GetHelpViewer()->GetPopupTopics().Add(1404, "Shows the selection's result.");
  TAdvLabel OnNormalPage;
  OnNormalPage.SetHint("Zoom|Long zoom hint");
  OnNormalPage.SetParent(&NormalPanel);

  std::string Text = "before", Topic = "topic";
  EXPECT_TRUE(ModeInfoTextOf(&Described, &NormalPanel, Text, Topic));
  EXPECT_EQ(Text, "Shows the zoom.");
  EXPECT_EQ(Topic, "");
  EXPECT_TRUE(ModeInfoTextOf(&Contexted, &NormalPanel, Text, Topic));
  EXPECT_EQ(Text, "Shows the selection's result.") << "a help context's popup text before the hint";
  EXPECT_TRUE(ModeInfoTextOf(&Hinted, &NormalPanel, Text, Topic));
  EXPECT_EQ(Text, "Moves the image");
  EXPECT_TRUE(ModeInfoTextOf(&Other, &NormalPanel, Text, Topic));
  EXPECT_EQ(Text, "") << "empty space";
  Text = "kept";
  EXPECT_FALSE(ModeInfoTextOf(&OnNormalPage, &NormalPanel, Text, Topic));
  EXPECT_FALSE(ModeInfoTextOf(nullptr, &NormalPanel, Text, Topic));
  EXPECT_EQ(Text, "kept");
  Described.SetParent(nullptr);
  Hinted.SetParent(nullptr);
  Contexted.SetParent(nullptr);
  OnNormalPage.SetParent(nullptr);
}

}  // namespace
