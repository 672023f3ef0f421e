/*
 * Tests the mouse, key, wheel and drop handling of the fractal window at three levels. The mouse
 * machine runs against a host double that logs its calls, so a test feeds presses, moves and
 * releases and then compares the log. The pure functions that route keys and plan zooms, crops and
 * gestures are checked with tables of cases. The last group drives real windows, where the mouse
 * mode, the select area, the alert handler and the configuration are reached through global
 * functions and shared between windows.
 */
#include "ui/FormFractalMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/CompParametersValues.h"
#include "controls/AdvCtrlsPanels.h"
#include "fractal/FracFormula.h"
#include "fractal/FracHistory.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormBrowse.h"
#include "ui/ToolFractal.h"
#include "ui/UiUtils.h"

namespace {

// ---------------------------------------------------------------- the double

std::string ShiftText(TShiftState Shift) {
  // The letters come out in the fixed order S, C, A whatever order the keys were pressed in, so
  // Ctrl+Shift gives "SC". A double click flag has no letter: a set holding only ssDouble gives
  // "-", the same text as no keys at all.
  std::string Text;
  if (Shift.Contains(ssShift)) Text += "S";
  if (Shift.Contains(ssCtrl)) Text += "C";
  if (Shift.Contains(ssAlt)) Text += "A";
  return Text.empty() ? "-" : Text;
}

// A window that logs what the machine asks of it. The mouse actions are the
// settings' defaults; a box press starts a box as the selection box does
// (it puts the window into selection mode).
class TMouseHostDouble : public IFractalMouseHost {
public:
  TMouseHostDouble() {
    // Indexed by the number of the event, so the order must follow TMouseActionEvent and there
    // must be one entry for each of the MouseActionEventCount events.
    const TMouseAction Left[] = {maSelect, maZoom, maDrag, maRotate, maStretch, maSkew};
    for (int32_t I = 0; I < MouseActionEventCount; ++I) {
      Settings.SetLeftAction(static_cast<TMouseActionEvent>(I), Left[I]);
      Settings.SetRightAction(static_cast<TMouseActionEvent>(I), I == meClick ? maPopupMenu : maNothing);
    }
  }

  TAdjustStatus GetMode() override { return Mode; }
  void SetMode(TAdjustStatus Value) override {
    // Setting the mode it already has leaves no entry, so the "mode" lines in the log are real
    // changes. Tests that assign the Mode field directly skip the log as well.
    if (Value == Mode) return;
    Mode = Value;
    Log.push_back("mode " + std::to_string(Value));
  }
  TMouseAction GetMouseAction(TMouseButton Button, TShiftState Shift) override {
    return Settings.GetMouseAction(Button, Shift);
  }
  // The distance must be exceeded, not just reached: a move of 5 points is still a click, one of 6
  // starts the drag.
  int32_t GetDragThreshold() override { return 5; }
  bool IsEyedropping() override { return Eyedropping; }
  bool IsBoxShown() override { return BoxShown; }
  // Separate from the coordinates of the mouse events: the machine asks for it when a key changes
  // and no event brings a position.
  TPoint GetMousePosition() override { return Mouse; }
  void CaptureMouse(bool Capture) override { Log.push_back(Capture ? "capture" : "release"); }
  void FocusDisplay() override {}
  void ResetCursor() override {}
  void ShowPosition(int32_t, int32_t) override {}
  void ShowSwitchPoint(int32_t X, int32_t Y) override { Log.push_back(Format("switch point %d,%d", {X, Y})); }
  void UpdateStatusBar() override {}
  void BoxMouseDown(TMouseButton Button, TShiftState, int32_t X, int32_t Y) override {
    // Logged before SetMode, which is why "box down" stands before "mode 2" in the expected logs.
    // If the window is in selection mode already, no mode line follows.
    Log.push_back(Format("box down %d %d,%d", {int32_t(Button), X, Y}));
    BoxShown = true;
    SetMode(adjSelect);
  }
  void BoxMouseMove(TShiftState, int32_t X, int32_t Y) override { Log.push_back(Format("box move %d,%d", {X, Y})); }
  void BoxMouseUp() override { Log.push_back("box up"); }
  void SelectZoomIn() override { Log.push_back("select zoom in"); }
  void SelectZoomOut() override { Log.push_back("select zoom out"); }
  void ZoomAt(int32_t X, int32_t Y, bool Out, bool Alternate) override {
    Log.push_back(Format("zoom %s %d,%d%s", {Out ? "out" : "in", X, Y, Alternate ? " alternate" : ""}));
  }
  void BeginAction(TFractalAction Action, int32_t X, int32_t Y) override {
    Log.push_back(Format("begin %d %d,%d", {int32_t(Action), X, Y}));
  }
  void ContinueAction(int32_t X, int32_t Y, TShiftState Shift) override {
    Log.push_back(Format("continue %d,%d ", {X, Y}) + ShiftText(Shift));
  }
  void EndAction(int32_t X, int32_t Y, TShiftState Shift) override {
    Log.push_back(Format("end %d,%d ", {X, Y}) + ShiftText(Shift));
  }
  void ResumePendingCalculation() override { Log.push_back("resume"); }
  void PopupGeneralMenu(int32_t X, int32_t Y) override { Log.push_back(Format("general menu %d,%d", {X, Y})); }
  void PopupSelectMenu(int32_t X, int32_t Y) override { Log.push_back(Format("select menu %d,%d", {X, Y})); }
  void PickAt(int32_t X, int32_t Y, bool Final) override {
    Log.push_back(Format("pick %d,%d%s", {X, Y, Final ? " final" : ""}));
  }
  void SwitchAt(int32_t X, int32_t Y) override { Log.push_back(Format("switch %d,%d", {X, Y})); }

  // The log since the last call.
  std::vector<std::string> Take() {
    // Swapping with a fresh vector hands the entries over and leaves Log empty, so the next
    // expectation covers just the calls made after this one. Tests also call Take without using
    // the result, to discard the setup steps.
    std::vector<std::string> Result;
    Result.swap(Log);
    return Result;
  }

  TFractalUIConfiguration Settings;
  TAdjustStatus Mode = adjNone;
  bool Eyedropping = false;
  bool BoxShown = false;
  TPoint Mouse{0, 0};
  std::vector<std::string> Log;
};

using TLog = std::vector<std::string>;
const TShiftState NoKeys;
const TShiftState ShiftKey{ssShift};
const TShiftState CtrlKey{ssCtrl};
const TShiftState DoubleClick{ssDouble};

class FormFractalMouseMachine : public testing::Test {
protected:
  // Must stay declared before Mouse: members are constructed in this order, and the machine is
  // given a reference to the host.
  TMouseHostDouble Host;
  TFractalMouse Mouse{Host};
};

// --------------------------------------------------------- mode machine

TEST(FormFractalMouseActions, ThePressActionTakesCtrlFirstAndDragsMapToTheDocument) {
  // Checks the two steps from a press to a document action: the settings turn button and modifiers
  // into a TMouseAction, then FractalDragAction turns that into a TFractalAction. A plain left
  // drag stops at faNone, because it draws the selection box and changes nothing in the document.
  TMouseHostDouble Host;
  struct TCase {
    TShiftState Shift;
    TMouseAction Left;
    TFractalAction Drag;
  };
  const TCase Cases[] = {
      {NoKeys, maSelect, faNone},
      {ShiftKey, maZoom, faZoom},
      {CtrlKey, maDrag, faPan},
      {TShiftState{ssAlt}, maRotate, faRotate},
      {TShiftState{ssCtrl, ssShift}, maStretch, faStretch},
      {TShiftState{ssCtrl, ssAlt}, maSkew, faSkew},
      // With Ctrl, Shift decides before Alt; without, Shift before Alt.
      {TShiftState{ssCtrl, ssShift, ssAlt}, maStretch, faStretch},
      {TShiftState{ssShift, ssAlt}, maZoom, faZoom},
  };
  for (const TCase& C : Cases) {
    // Names the modifiers in a failure message, since the loop reports the same line for all the
    // cases.
    SCOPED_TRACE(ShiftText(C.Shift));
    EXPECT_EQ(Host.GetMouseAction(mbLeft, C.Shift), C.Left);
    EXPECT_EQ(FractalDragAction(Host.GetMouseAction(mbLeft, C.Shift)), C.Drag);
  }
  EXPECT_EQ(Host.GetMouseAction(mbRight, NoKeys), maPopupMenu);
  // The settings hold actions for the left and right buttons; a middle press must come out as no
  // action, not as one of theirs.
  EXPECT_EQ(Host.GetMouseAction(mbMiddle, NoKeys), maNothing);
  EXPECT_EQ(FractalDragAction(maPopupMenu), faNone);
}

// A press merely arms a mode, 1 for a selection and 3 for a drag action. Box or action starts with
// the first move past the threshold, so a release before that logs nothing but the return to mode
// 0.
TEST_F(FormFractalMouseMachine, AClickWithoutMovementEndsWithoutEffect) {
  Mouse.MouseDown(mbLeft, NoKeys, 100, 100);
  EXPECT_EQ(Host.Mode, adjInitSelect);
  // Five points is the threshold itself: not past it.
  Mouse.MouseMove(NoKeys, 105, 95);
  Mouse.MouseUp(mbLeft, NoKeys, 105, 95);
  EXPECT_EQ(Host.Take(), (TLog{"mode 1", "mode 0"}));
  // The same with a drag action: no action begins.
  Mouse.MouseDown(mbLeft, ShiftKey, 100, 100);
  Mouse.MouseUp(mbLeft, ShiftKey, 100, 100);
  EXPECT_EQ(Host.Take(), (TLog{"mode 3", "mode 0"}));
}

// Follows one drag from press to release. The modifiers held at the press pick the action, and
// they are withheld from it until a move arrives with none of them down.
TEST_F(FormFractalMouseMachine, ADragPastTheThresholdHearsModifiersOnlyAfterAllWereReleased) {
  Mouse.MouseDown(mbLeft, ShiftKey, 100, 100);
  // 100 to 94 is 6 points, past the threshold of 5. This one move logs three things in order: mode
  // 4, the begin at the press point 100,100, and the continue at its own point, so the first 6
  // points of the drag are not lost.
  Mouse.MouseMove(ShiftKey, 100, 94);
  // Shift chose the zoom: it does not also alter it.
  Mouse.MouseMove(ShiftKey, 100, 90);
  // The first move without modifiers ends the withholding. Ctrl in the next move therefore reaches
  // the action as "C"; it does not turn the running zoom into a pan.
  Mouse.MouseMove(NoKeys, 100, 80);
  Mouse.MouseMove(CtrlKey, 100, 70);
  Mouse.MouseUp(mbLeft, CtrlKey, 100, 60);
  EXPECT_EQ(Host.Take(), (TLog{"mode 3", "mode 4", "begin 1 100,100", "continue 100,94 -", "continue 100,90 -",
                               "continue 100,80 -", "continue 100,70 C", "end 100,60 C", "mode 0"}));
  // The action must be cleared after the end, or a later key event would continue an action that
  // is over.
  EXPECT_EQ(Mouse.GetCurrentAction(), faNone);
}

TEST_F(FormFractalMouseMachine, KeysReRunTheMoveAtTheMouseWithTheirNewModifiers) {
  Mouse.MouseDown(mbLeft, CtrlKey, 10, 10);
  Mouse.MouseMove(CtrlKey, 30, 10);
  Host.Take();
  // Differs from the last move at 30,10 on purpose: the expected "continue 40,12" shows that a key
  // takes its position from the host and not from the last mouse event.
  Host.Mouse = TPoint{40, 12};
  // Ctrl is still down (it chose the pan); then released; then Shift.
  Mouse.ModifiersChanged(FractalModifiersAfterKey(VK_SHIFT, true, CtrlKey));
  // Three key events give three continues. Ctrl+Shift is reported as "-" because Ctrl has been
  // down since the press; releasing Ctrl leaves nothing held, again "-"; the Shift that follows is
  // new and is reported as "S".
  Mouse.ModifiersChanged(FractalModifiersAfterKey(VK_CONTROL, false, CtrlKey));
  Mouse.ModifiersChanged(FractalModifiersAfterKey(VK_SHIFT, true, NoKeys));
  EXPECT_EQ(Host.Take(), (TLog{"continue 40,12 -", "continue 40,12 -", "continue 40,12 S"}));
  // Outside a running action keys move nothing.
  Mouse.MouseUp(mbLeft, NoKeys, 40, 12);
  Host.Take();
  Mouse.ModifiersChanged(ShiftKey);
  EXPECT_TRUE(Host.Take().empty());
}

// The function takes the modifiers passed with a key event and corrects them by the key itself: a
// modifier going down is added, one going up is removed. Alt released out of Alt+Ctrl leaves Ctrl.
// A key that is no modifier, such as A, returns the set unchanged.
TEST(FormFractalMouseKeys, AModifierKeysOwnEventChangesItsState) {
  EXPECT_EQ(FractalModifiersAfterKey(VK_SHIFT, true, NoKeys), ShiftKey);
  EXPECT_EQ(FractalModifiersAfterKey(VK_MENU, false, (TShiftState{ssAlt, ssCtrl})), CtrlKey);
  EXPECT_EQ(FractalModifiersAfterKey(VK_CONTROL, true, ShiftKey), (TShiftState{ssShift, ssCtrl}));
  EXPECT_EQ(FractalModifiersAfterKey('A', true, ShiftKey), ShiftKey);
}

// Pressing a second button during a drag abandons the action instead of finishing it: the log has
// "resume" and "mode 0" but no "end".
TEST_F(FormFractalMouseMachine, ASecondPressDropsThePendingAction) {
  Mouse.MouseDown(mbLeft, TShiftState{ssAlt}, 50, 50);
  Mouse.MouseMove(TShiftState{ssAlt}, 70, 50);
  Mouse.MouseDown(mbRight, TShiftState{ssAlt}, 70, 50);
  // With the press forgotten, neither of the two releases below counts as the end of a click or
  // drag. Without this the right release would open the general menu.
  EXPECT_FALSE(Mouse.GetPressedOnDisplay());
  // The right release finds no press of its own: no menu.
  Mouse.MouseUp(mbRight, NoKeys, 70, 50);
  Mouse.MouseUp(mbLeft, NoKeys, 70, 50);
  // The single "capture" of the right press is matched by a single "release", so the mouse does
  // not stay captured after both buttons are up.
  EXPECT_EQ(Host.Take(), (TLog{"mode 3", "mode 4", "begin 3 50,50", "continue 70,50 -", "capture", "resume",
                               "mode 0", "release"}));
}

TEST_F(FormFractalMouseMachine, EscapeDropsTheRunningAction) {
  Mouse.MouseDown(mbLeft, ShiftKey, 50, 50);
  Mouse.MouseMove(ShiftKey, 50, 80);
  // Drops the entries of the press and the move, so the last expectation shows the cancel alone.
  Host.Take();
  // The move went 30 points, so Host.Mode is the mode of a running action here, and that is what
  // makes Escape route to fkCancelAction.
  const TFractalKeyAction Key = FractalKeyRoute(VK_ESCAPE, NoKeys, Host.Mode, false, false);
  ASSERT_EQ(Key.Route, fkCancelAction);
  Mouse.CancelAction();
  // The button is still down when Escape arrives, so its release comes later. It must add nothing
  // to the log: no end, no second mode change.
  Mouse.MouseUp(mbLeft, NoKeys, 50, 80);
  EXPECT_EQ(Host.Take(), (TLog{"resume", "mode 0"}));
}

// The menu opens on the release and after the capture is given up, as the order "release",
// "general menu" shows.
TEST_F(FormFractalMouseMachine, ARightClickOpensTheGeneralMenuOrInSelectionModeTheSelectMenu) {
  Mouse.MouseDown(mbRight, NoKeys, 20, 30);
  Mouse.MouseUp(mbRight, NoKeys, 20, 30);
  EXPECT_EQ(Host.Take(), (TLog{"capture", "release", "general menu 20,30"}));
  // Set directly, so the log stays empty. The right press now goes to the box as well, and "box
  // down 1" carries the number of the right button. No mode line follows, because the mode is
  // adjSelect already.
  Host.Mode = adjSelect;
  Host.BoxShown = true;
  Mouse.MouseDown(mbRight, NoKeys, 20, 30);
  Mouse.MouseUp(mbRight, NoKeys, 20, 30);
  EXPECT_EQ(Host.Take(), (TLog{"capture", "box down 1 20,30", "release", "select menu 20,30"}));
  EXPECT_EQ(Host.Mode, adjSelect);
}

TEST_F(FormFractalMouseMachine, ASelectDragStartsTheBoxAtThePress) {
  Mouse.MouseDown(mbLeft, NoKeys, 10, 20);
  // Six points down, past the threshold. The box is started at the press point 10,20 and then
  // given this move as "box move 10,26", so it spans the whole drag and not just the part after
  // the threshold.
  Mouse.MouseMove(NoKeys, 10, 26);
  Mouse.MouseMove(NoKeys, 30, 40);
  Mouse.MouseUp(mbLeft, NoKeys, 30, 40);
  EXPECT_EQ(Host.Take(), (TLog{"mode 1", "box down 0 10,20", "mode 2", "box move 10,26", "box move 30,40", "box up"}));
  EXPECT_EQ(Host.Mode, adjSelect);
  // The next press goes to the box.
  Mouse.MouseDown(mbLeft, NoKeys, 31, 41);
  EXPECT_EQ(Host.Take(), (TLog{"box down 0 31,41"}));
}

// Ctrl turns zooming in into zooming out, and Shift asks for the alternate way. In selection mode
// the double click acts on the box instead of the point. A right double click is handled like a
// plain right press, with a capture and no zoom.
TEST_F(FormFractalMouseMachine, DoubleClicksZoom) {
  struct TCase {
    TMouseButton Button;
    TShiftState Shift;
    TAdjustStatus Mode;
    TLog Log;
  };
  const TCase Cases[] = {
      {mbLeft, DoubleClick, adjNone, {"zoom in 7,8"}},
      {mbLeft, TShiftState{ssDouble, ssShift}, adjNone, {"zoom in 7,8 alternate"}},
      {mbLeft, TShiftState{ssDouble, ssCtrl, ssShift}, adjNone, {"zoom out 7,8 alternate"}},
      {mbLeft, TShiftState{ssDouble, ssCtrl}, adjInitSelect, {"mode 0", "zoom out 7,8"}},
      {mbLeft, DoubleClick, adjSelect, {"select zoom in"}},
      {mbLeft, TShiftState{ssDouble, ssCtrl}, adjSelect, {"select zoom out"}},
      {mbRight, DoubleClick, adjNone, {"capture"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(ShiftText(C.Shift) + " mode " + std::to_string(C.Mode));
    // All cases share one host and one machine, so mode and box are set anew each time. The
    // adjInitSelect case stands for the state a first click can leave behind: it logs "mode 0"
    // before the zoom.
    Host.Mode = C.Mode;
    Host.BoxShown = C.Mode == adjSelect;
    Mouse.MouseDown(C.Button, C.Shift, 7, 8);
    EXPECT_EQ(Host.Take(), C.Log);
  }
}

// In both states the press has no visible effect and the release acts at its own point, not at the
// press point. In switch mode the move updates the preview point, and the switch comes before the
// return to mode 0.
TEST_F(FormFractalMouseMachine, TheEyedropperAndSwitchModeActOnTheRelease) {
  Host.Eyedropping = true;
  Mouse.MouseDown(mbLeft, NoKeys, 3, 4);
  Mouse.MouseMove(NoKeys, 30, 40);
  Mouse.MouseUp(mbLeft, NoKeys, 30, 40);
  EXPECT_EQ(Host.Take(), (TLog{"pick 30,40 final"}));
  // Although the mouse moved far past the threshold, no selection was started: the eyedropper
  // takes the press before the mouse actions are looked at.
  EXPECT_EQ(Host.Mode, adjNone);
  Host.Eyedropping = false;
  Host.Mode = adjSwitch;
  Mouse.MouseDown(mbLeft, NoKeys, 3, 4);
  Mouse.MouseMove(NoKeys, 5, 6);
  Mouse.MouseUp(mbLeft, NoKeys, 5, 6);
  EXPECT_EQ(Host.Take(), (TLog{"switch point 5,6", "switch 5,6", "mode 0"}));
}

// ------------------------------------------------------------ zoom rules

struct TZoomCase {
  const char* Name;
  // Size of the image before the zoom, in pixels.
  int32_t W, H;
  // Aspect of the selection box, width divided by height: 2 is a box twice as wide as it is high.
  double A;
  TSelectMode Mode;
  // Expected size of the image after the zoom.
  int32_t Width, Height;
  bool Scaled;
  // Compared only when Scaled is true; the rows without scaling carry 1 here as a filler.
  double Scale;
};

// Compares one plan with its row. Stretch and Animate have no columns of their own, as both follow
// from the rest of the row.
void ExpectPlan(const TSelectZoomPlan& P, const TZoomCase& C) {
  SCOPED_TRACE(C.Name);
  EXPECT_EQ(P.Width, C.Width);
  EXPECT_EQ(P.Height, C.Height);
  EXPECT_EQ(P.Scaled, C.Scaled);
  if (C.Scaled) {
    EXPECT_NEAR(P.Scale, C.Scale, 1e-9);
  }
  EXPECT_EQ(P.Stretch, C.Mode == smStretch);
  // Animation is expected exactly when the image keeps its size. In stretch mode 800x600 stays
  // 800x600 and animates; a resize to 800x300 does not.
  EXPECT_EQ(P.Animate, C.Width == C.W && C.Height == C.H);
}

// W x 0.75 = 8388609.75 takes the single value 8388610: equal to H, not
// below it, so these boxes take the branch of wide images.
constexpr int32_t HugeW = 11184813, HugeH = 8388610;

// With smResize the image takes the shape of the box. A wide box lowers the height, 600 / 2 = 300,
// and a tall one narrows the width, 800 x 0.5 = 400. An image counts as tall when W x 0.75 is
// below H: 800x600 gives 600, equal to H, so it is wide.
TEST(FormFractalZoomRules, ZoomingIntoTheBox) {
  // The tall image 600x800 has a limit at 600 x 0.75 = 450. Aspect 2 gives height 800 / 2 = 400,
  // below it, and the scale is 450 / 800. Aspect 1.5 gives 533, above it, and the scale is 1 /
  // 1.5. For the huge size, double precision would put W x 0.75 below H and choose the scaled plan
  // of tall images.
  const TZoomCase Cases[] = {
      {"wide box halves the height", 800, 600, 2, smResize, 800, 300, false, 1},
      {"tall box narrows a wide image", 800, 600, 0.5, smResize, 400, 600, true, 2},
      {"wide box on a tall image", 600, 800, 2, smResize, 600, 400, true, 450.0 / 800},
      {"box not wide enough for the tall image", 600, 800, 1.5, smResize, 600, 533, true, 1 / 1.5},
      {"tall box on a tall image", 600, 800, 0.5, smResize, 300, 800, true, 2},
      {"stretch keeps the size and animates", 800, 600, 2, smStretch, 800, 600, false, 1},
      {"single precision decides", HugeW, HugeH, 1.5, smResize, HugeW, 5592407, false, 1},
  };
  for (const TZoomCase& C : Cases) ExpectPlan(SelectZoomInPlan(C.W, C.H, C.A, C.Mode), C);
}

// Zooming out works the other way round: a wide box narrows the image, 800 / 2 = 400, and a tall
// one lowers it, 600 x 0.5 = 300.
TEST(FormFractalZoomRules, ZoomingOutOfTheBox) {
  // The limit of 450 on the 600x800 image shows again. Aspect 0.5 gives height 400, below it, and
  // scale 800 / 450; aspect 0.8 gives 640, above it, and scale 1 / 0.8 = 1.25.
  const TZoomCase Cases[] = {
      {"wide box narrows", 800, 600, 2, smResize, 400, 600, true, 0.5},
      {"tall box lowers a wide image", 800, 600, 0.5, smResize, 800, 300, false, 1},
      {"very tall box on a tall image", 600, 800, 0.5, smResize, 600, 400, true, 800.0 / 450},
      {"tall box on a tall image", 600, 800, 0.8, smResize, 600, 640, true, 1.25},
      {"wide box on a tall image", 600, 800, 2, smResize, 300, 800, true, 0.5},
      {"stretch keeps the size and animates", 800, 600, 0.5, smStretch, 800, 600, false, 1},
      {"single precision decides", HugeW, HugeH, 0.9, smResize, HugeW, 7549749, false, 1},
  };
  for (const TZoomCase& C : Cases) ExpectPlan(SelectZoomOutPlan(C.W, C.H, C.A, C.Mode), C);
}

// The box is W / magnification x aspect wide and H / magnification high. The first plan has aspect
// 1.5 and magnification 2, so 800 / 2 x 1.5 = 600 by 600 / 2 = 300; around the centre 400,300 that
// is the rectangle 100,150 to 700,450.
TEST(FormFractalZoomRules, AnUprightBoxCropsPixelsAnyOtherRecalculates) {
  // Within 0.01 radians the box counts as upright.
  TSelectCropPlan P = SelectCropPlan(800, 600, 1.5, 2, 0.01, -0.005, TPoint{400, 300});
  ASSERT_TRUE(P.Pixels);
  EXPECT_EQ(P.Rect, (TRect{100, 150, 700, 450}));
  // 0.0101 is just past the limit, so the pixels cannot be copied straight and the plan gives a
  // new size instead: 800 / 2 x 2 = 800 by 600 / 2 = 300.
  P = SelectCropPlan(800, 600, 2, 2, 0.0101, 0, TPoint{400, 300});
  ASSERT_FALSE(P.Pixels);
  EXPECT_EQ(P.Width, 800);
  EXPECT_EQ(P.Height, 300);
  EXPECT_NEAR(P.Scale, 1, 1e-12);
  // Here the second angle alone is past the limit; either one is enough to force the
  // recalculation. The size is 800 / 4 x 0.5 = 100 by 600 / 4 = 150.
  P = SelectCropPlan(800, 600, 0.5, 4, 0, 0.2, TPoint{0, 0});
  ASSERT_FALSE(P.Pixels);
  EXPECT_EQ(P.Width, 100);
  EXPECT_EQ(P.Height, 150);
  EXPECT_NEAR(P.Scale, 2, 1e-12);
}

// Both conditions are needed for the mouse point: the zoomToMouse setting and a mouse inside the
// display. Otherwise the middle is used, which for 801x601 is 400,300.
TEST(FormFractalZoomRules, TheZoomCentreIsTheMouseOnlyWhenAskedAndInside) {
  EXPECT_EQ(FractalZoomCenter(zoomToMouse, true, TPoint{10, 20}, 801, 601), (TPoint{10, 20}));
  EXPECT_EQ(FractalZoomCenter(zoomToMouse, false, TPoint{10, 20}, 801, 601), (TPoint{400, 300}));
  EXPECT_EQ(FractalZoomCenter(zoomToCenter, true, TPoint{10, 20}, 801, 601), (TPoint{400, 300}));
}

// ----------------------------------------------------- wheel and gestures

TEST(FormFractalWheel, WheelsPanOnlyWhenTheImageFits) {
  // One notch of 120 pans by 10 at scale 1, and the amount grows with the scale: 60 at scale 2 is
  // 10 again. Vertical turns change sign, 120 to -10, while horizontal ones keep it.
  struct TCase {
    int32_t Delta;
    bool Horizontal;
    double Scale;
    // True when the scroll box has something to scroll. The gesture is then not used, whatever the
    // direction of the wheel.
    bool Scrolls;
    bool Use;
    TFractalGesture Gesture;
    double Value;
  };
  const TCase Cases[] = {
      {120, false, 1, false, true, fgPanVer, -10},  {-240, false, 1, false, true, fgPanVer, 20},
      {120, true, 1, false, true, fgPanHor, 10},    {60, true, 2, false, true, fgPanHor, 10},
      {120, false, 2, false, true, fgPanVer, -20},  {120, false, 1, true, false, fgBegin, 0},
      {120, true, 1, true, false, fgBegin, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Format("%d %d %.0f %d", {C.Delta, int32_t(C.Horizontal), C.Scale, int32_t(C.Scrolls)}));
    const TFractalGestureStep Step = FractalWheelGesture(C.Delta, C.Horizontal, C.Scale, C.Scrolls);
    EXPECT_EQ(Step.Use, C.Use);
    // An unused step has no gesture to compare; the fgBegin and 0 in those rows are fillers.
    if (!C.Use) continue;
    EXPECT_EQ(Step.Gesture, C.Gesture);
    EXPECT_DOUBLE_EQ(Step.Value, C.Value);
  }
}

TEST(FormFractalWheel, TouchpadGesturesMagnifyExponentiallyAndRotateTheOtherWay) {
  EXPECT_EQ(FractalTouchGesture(gkBegin, 3).Gesture, fgBegin);
  EXPECT_EQ(FractalTouchGesture(gkEnd, 3).Gesture, fgEnd);
  const TFractalGestureStep Magnify = FractalTouchGesture(gkMagnify, 0.5);
  EXPECT_EQ(Magnify.Gesture, fgMagnify);
  // The exponential makes steps multiply and cancel: 0.5 followed by -0.5 gives a factor of
  // exactly e^0 = 1, so pinching out and back returns to the same size.
  EXPECT_DOUBLE_EQ(Magnify.Value, std::exp(0.5));
  const TFractalGestureStep Rotate = FractalTouchGesture(gkRotate, 90);
  EXPECT_EQ(Rotate.Gesture, fgRotate);
  // The touchpad reports degrees and the document takes radians with the opposite sense, so 90
  // becomes minus pi / 2. The arc cosine of -1 is pi.
  EXPECT_DOUBLE_EQ(Rotate.Value, -std::acos(-1.0) / 2);
  // A kind outside the known ones must be marked unused, not mistaken for one of them.
  EXPECT_FALSE(FractalTouchGesture(static_cast<TGestureKind>(7), 1).Use);
}

// ------------------------------------------------------------------- keys

TEST(FormFractalMouseKeys, TheShortcutTestRoutesInItsOrder) {
  struct TCase {
    const char* Name;
    uint16_t Key;
    TShiftState Shift;
    TAdjustStatus Mode;
    // True while the selection box is shown and may take keys.
    bool Box;
    // True while a text edit has the focus, so letters and clipboard keys belong to it.
    bool Edit;
    TFractalKeyRoute Route;
    // Step of fkMove: 1 with Ctrl, 10 with Ctrl+Shift, negative to the left and upwards. It stays
    // 0 for the other routes.
    int32_t DX, DY;
    bool Alternate;
  };
  const TShiftState CtrlShift{ssCtrl, ssShift};
  // Several rows fix the order of the tests. An edit's Ctrl+V wins over a shown box, and the box
  // wins over the window's own Escape. A running action takes Escape and lets other keys through
  // as fkInherited. Modifiers must match exactly: Ctrl+4 randomizes, Ctrl+Shift+4 does not.
  const TCase Cases[] = {
      {"edit copy", 'C', CtrlKey, adjNone, false, true, fkEditCopy, 0, 0, false},
      {"edit paste in selection mode", 'V', CtrlKey, adjSelect, true, true, fkEditPaste, 0, 0, false},
      {"edit cut", 'X', CtrlKey, adjNone, false, true, fkEditCut, 0, 0, false},
      {"Ctrl+Shift+C is no edit key", 'C', CtrlShift, adjNone, false, true, fkInherited, 0, 0, false},
      {"I is the edit's", 'I', ShiftKey, adjNone, false, true, fkControl, 0, 0, false},
      {"I zooms without an edit", 'I', NoKeys, adjNone, false, false, fkZoomIn, 0, 0, false},
      {"Shift+O zooms out by the alternate", 'O', ShiftKey, adjNone, false, false, fkZoomOut, 0, 0, true},
      {"Ctrl+I is a menu's", 'I', CtrlKey, adjNone, false, false, fkInherited, 0, 0, false},
      {"F9", VK_F9, NoKeys, adjNone, false, false, fkZoomIn, 0, 0, false},
      {"Shift+F10 is no zoom key", VK_F10, ShiftKey, adjNone, false, false, fkInherited, 0, 0, false},
      {"Escape drops the action", VK_ESCAPE, NoKeys, adjPerformingAction, false, false, fkCancelAction, 0, 0, false},
      {"Escape ends switch mode", VK_ESCAPE, NoKeys, adjSwitch, false, false, fkCancelSwitch, 0, 0, false},
      {"a running action takes no other key", 'I', NoKeys, adjPerformingAction, false, false, fkInherited, 0, 0,
       false},
      {"the box comes first", VK_ESCAPE, NoKeys, adjSelect, true, false, fkBox, 0, 0, false},
      {"Page Up enters selection mode", VK_PRIOR, ShiftKey, adjNone, false, false, fkSelectMode, 0, 0, false},
      {"Ctrl+Page Up does not", VK_PRIOR, CtrlKey, adjNone, false, false, fkInherited, 0, 0, false},
      {"Ctrl+Left", VK_LEFT, CtrlKey, adjNone, false, false, fkMove, -1, 0, false},
      {"Ctrl+Shift+Down", VK_DOWN, CtrlShift, adjNone, false, false, fkMove, 0, 10, false},
      {"Ctrl+Shift+Up", VK_UP, CtrlShift, adjNone, false, false, fkMove, 0, -10, false},
      {"Ctrl+Right", VK_RIGHT, CtrlKey, adjNone, false, false, fkMove, 1, 0, false},
      {"Ctrl+Alt+Left", VK_LEFT, (TShiftState{ssCtrl, ssAlt}), adjNone, false, false, fkInherited, 0, 0, false},
      {"Ctrl+1", '1', CtrlKey, adjNone, false, false, fkRandomize, 0, 0, false},
      {"Ctrl+2", '2', CtrlKey, adjNone, false, false, fkRandomizeBright, 0, 0, false},
      {"Ctrl+3", '3', CtrlKey, adjNone, false, false, fkRandomizeMisty, 0, 0, false},
      {"Ctrl+4", '4', CtrlKey, adjNone, false, false, fkRandomizeCustom, 0, 0, false},
      {"Ctrl+Shift+4", '4', CtrlShift, adjNone, false, false, fkInherited, 0, 0, false},
      {"Ctrl+J", 'J', CtrlKey, adjNone, false, false, fkAdjustGradient, 0, 0, false},
      {"Ctrl+[", VK_OEM_4, CtrlKey, adjNone, false, false, fkCycleBackward, 0, 0, false},
      {"Ctrl+]", VK_OEM_6, CtrlKey, adjNone, false, false, fkCycleForward, 0, 0, false},
      {"Ctrl+Z is the menu's", 'Z', CtrlKey, adjNone, false, false, fkInherited, 0, 0, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TFractalKeyAction A = FractalKeyRoute(C.Key, C.Shift, C.Mode, C.Box, C.Edit);
    EXPECT_EQ(A.Route, C.Route);
    // Checked for all routes, so a route that is no move also proves that it leaves no stray step
    // behind.
    EXPECT_EQ(A.DX, C.DX);
    EXPECT_EQ(A.DY, C.DY);
    EXPECT_EQ(A.Alternate, C.Alternate);
  }
}

// -------------------------------------------------------------------- drops

TEST(FormFractalDrops, BrowserItemsOfOneFractalOrParameterTypeAndLayersOfAnotherWindow) {
  const TFileType* Fractal = GetFileTypes().GetFileType(fiFractal);
  const TFileType* Parameters = GetFileTypes().GetFileType(fiParameters);
  const TFileType* Gradient = GetFileTypes().GetFileType(fiGradient);
  struct TCase {
    const char* Name;
    TFractalDropSource Source;
    bool Accepted;
  };
  // Builds a drop from the browser. Entries tells entries inside a file from whole files, and a
  // null Type stands for a selection of mixed types.
  auto Browser = [](bool Entries, const TFileType* Type, int32_t Count, const char* First) {
    TFractalDropSource S;
    S.Kind = TFractalDropSource::dsBrowser;
    S.Entries = Entries;
    S.FileType = Type;
    S.NameCount = Count;
    S.FirstName = First;
    return S;
  };
  // Builds a drop of layers. They come from the active window, so there must be one and it must
  // not be the window under the mouse.
  auto Layers = [](bool Active, bool This) {
    TFractalDropSource S;
    S.Kind = TFractalDropSource::dsLayers;
    S.ActiveWindow = Active;
    S.ActiveIsThis = This;
    return S;
  };
  // Parameters are accepted as entries but refused as whole files, while fractals pass either way.
  // The extension in capitals, "Spiral.KXR", must be accepted like the lower case one.
  const TCase Cases[] = {
      {"one fractal file", Browser(false, Fractal, 1, "Spiral.KXR"), true},
      {"one parameter entry", Browser(true, Parameters, 1, "Seahorse"), true},
      {"fractal entries", Browser(true, Fractal, 2, "a"), true},
      {"mixed types", Browser(false, nullptr, 2, "Spiral.kxr"), false},
      {"a parameter file first", Browser(false, Parameters, 2, "Set.kpr"), false},
      {"no names", Browser(true, Parameters, 0, ""), false},
      {"a gradient entry", Browser(true, Gradient, 1, "Blue"), false},
      {"layers of another window", Layers(true, false), true},
      {"layers of this window", Layers(true, true), false},
      {"layers without an active window", Layers(false, false), false},
      {"anything else", TFractalDropSource{}, false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(FractalDropAccepted(C.Source), C.Accepted) << C.Name;
}

// The carriage return puts the document on a line of its own. An entry is named with quotes around
// it and its file; a plain file stands without quotes.
TEST(FormFractalDrops, TheAlreadyOpenWarnings) {
  EXPECT_EQ(FractalEntryOpenMessage("Seahorse", "/tmp/Set.kpr"),
            "This document is already open:\r'Seahorse' in '/tmp/Set.kpr'.");
  EXPECT_EQ(FractalFileOpenMessage("/tmp/Spiral.kxr"), "This document is already open:\r/tmp/Spiral.kxr.");
}


// ------------------------------------------------------------- the window

class FormFractalMouseWindows : public testing::Test, public TUiShellTestBase {
protected:
  FormFractalMouseWindows() {
    // Replaces the message box for the time of the test: the text is recorded and the answer is
    // OK, so nothing waits for a user. The handler holds a pointer to this fixture, which is why
    // the former one must be put back in the destructor.
    FFormerAlert = SetShellAlert([this](const std::string& Msg, TMsgDlgType, TMsgDlgButtons,
                                        const std::vector<std::string>&) {
      Alerts.push_back(Msg);
      return int32_t(mrOk);
    });
  }
  ~FormFractalMouseWindows() override {
    SetShellAlert(FFormerAlert);
    // The select area is shared and outlives the test, so the box is cancelled first and then
    // detached from its window. Otherwise the next test would start with an active box or a window
    // of this one.
    GetSelectArea().Cancel();
    GetSelectArea().SetForm(nullptr);
  }

  // Caption of the current history step, which tells a test which operation was recorded last.
  static std::string Caption(TFractalForm* Window) {
    return Window->GetFractal()->GetHistory()->GetCurrent().GetCaption();
  }
  // Magnification of the active layer as text, so that comparing before and after an undo needs no
  // tolerance.
  static std::string Magnification(TFractalForm* Window) {
    return Window->GetFractal()->GetActiveLayer()->GetMapping()->GetMagnification()->GetText();
  }

  std::vector<std::string> Alerts;

private:
  TShellAlert FFormerAlert;
};

TEST_F(FormFractalMouseWindows, AShiftDragOnTheDisplayZoomsAsOneStepThatUndoes) {
  TFractalForm* Window = NewFractalForm();
  Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
  const std::string Before = Magnification(Window);
  TControl* Display = Window->GetDisplay();
  ASSERT_NE(Display, nullptr);
  // Calls the handlers of the display itself, so the wiring from control to window to mouse
  // machine is tested too.
  Display->OnMouseDown(Display, mbLeft, ShiftKey, 100, 200);
  Display->OnMouseMove(Display, ShiftKey, 100, 150);
  EXPECT_EQ(GetMouseMode(), adjPerformingAction);
  EXPECT_EQ(Window->GetFractal()->GetAction(), faZoom);
  // The release point 100,100 lies beyond the last move, and the drag ends there. Dragging up
  // zooms in, as the caption below confirms.
  Display->OnMouseUp(Display, mbLeft, ShiftKey, 100, 100);
  EXPECT_EQ(GetMouseMode(), adjNone);
  EXPECT_EQ(Caption(Window), "Zoom In");
  EXPECT_NE(Magnification(Window), Before);
  // A single undo must bring the old magnification back, so the begin, the moves and the end have
  // been recorded as one step.
  Window->UndoItemClick(nullptr);
  EXPECT_EQ(Magnification(Window), Before);
}

TEST_F(FormFractalMouseWindows, SelectionModeShowsTheDefaultBoxAndZoomsIntoItAtItsAspect) {
  TFractalForm* Window = NewFractalForm();
  TInteractiveFractal* Fractal = Window->GetFractal();
  const int32_t W = Fractal->GetImageWidth(), H = Fractal->GetImageHeight();
  Window->SelectItemClick(nullptr);
  TSelectArea& Box = GetSelectArea();
  ASSERT_EQ(GetMouseMode(), adjSelect);
  ASSERT_TRUE(Box.IsActive());
  EXPECT_EQ(Box.GetForm(), &Window->GetSelectWindow());
  // The default box size is a sixth of the image height in whole pixels, centred on the image.
  EXPECT_EQ(Box.GetBoxSize(), H / 6);
  EXPECT_EQ(Box.GetBoxCenter(), (TPoint{W / 2, H / 2}));
  // Delete widens the box by 1.1 through the window's shortcut test.
  ASSERT_TRUE(Window->IsShortCut(VK_DELETE));
  const double A = Box.GetBoxAspect();
  ASSERT_NEAR(A, 1.1, 1e-12);
  Window->ZoomInItemClick(nullptr);
  EXPECT_FALSE(Box.IsActive());
  EXPECT_EQ(GetMouseMode(), adjNone);
  EXPECT_EQ(Fractal->GetImageWidth(), W);
  // The rule of the wide image from the zoom tables, through the real window: the width stays and
  // the height is divided by the aspect. A height of 600 would become 600 / 1.1 = 545.45, rounded
  // to 545.
  EXPECT_EQ(Fractal->GetImageHeight(), static_cast<int32_t>(std::lround(H / A)));
  EXPECT_EQ(Caption(Window), "Zoom In");
}

TEST_F(FormFractalMouseWindows, LeavingSelectionModeCancelsTheBoxAndSwitchNeedsASwitchFormula) {
  TFractalForm* Window = NewFractalForm();
  // Changing the mode is enough to start the box; no menu click is needed.
  Window->SetMode(adjSelect);
  ASSERT_TRUE(GetSelectArea().IsActive());
  // Ends selection mode even though switch mode cannot start, so the window falls back to adjNone
  // and not to the box.
  Window->SwitchItemClick(nullptr);
  EXPECT_FALSE(GetSelectArea().IsActive());
  EXPECT_EQ(GetMouseMode(), adjNone) << "the default formula names no switch formula";
  // The box's own Escape ends selection mode.
  Window->SetMode(adjSelect);
  ASSERT_TRUE(Window->IsShortCut(VK_ESCAPE));
  EXPECT_EQ(GetMouseMode(), adjNone);
}

TEST_F(FormFractalMouseWindows, AParameterEntryDropsUnderPasteAndASecondDropOnlyWarns) {
  TFractalForm* Window = NewFractalForm();
  // The formulas named with their folders: the test's working folder is
  // not theirs.
  const std::string Data = std::string(KX_TEST_DATA_DIR) + "/renderpng/";
  const std::string File = Home.Folder + "/Sets.kpr";
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before the drop reads it.
  std::ofstream(File) << "Mandelbrot {\nfractal:\n  title=\"Mandelbrot\" width=96 height=64 layers=1\n"
                         "layer:\n  caption=\"Set\" opacity=100 method=linear\nmapping:\n  center=-0.5/0 magn=0.8\n"
                         "formula:\n  filename=\"" + Data + "Mandelbrot.kxm\" entry=\"Mandelbrot\" maxiter=60\n"
                         "inside:\n  transfer=0\noutside:\n  filename=\"" + Data +
                         "Iterations.kcl\" entry=\"Iterations\" transfer=1\n}\n";
  // Set up like a drag from the browser: the source path is the parameter file, and the names are
  // entries inside it.
  TBrowseDragObject Drag(Window->GetDisplay());
  Drag.SetSourcePath(File);
  Drag.SetEntries(true);
  Drag.SetFileType(GetFileTypes().GetFileType(fiParameters));
  Drag.GetNames().Add("Mandelbrot");
  // Starts false so that the acceptance must come from the handler.
  bool Accept = false;
  Window->DisplayDragOver(nullptr, &Drag, 5, 5, dsDragEnter, Accept);
  EXPECT_TRUE(Accept);
  Window->DisplayDragDrop(nullptr, &Drag, 5, 5);
  // The text after the check is evaluated only when the check fails, so front is not called on an
  // empty list.
  EXPECT_TRUE(Alerts.empty()) << Alerts.front();
  EXPECT_EQ(Window->GetFractal()->GetTitle(), "Mandelbrot");
  EXPECT_EQ(Caption(Window), "Paste");
  // The window now remembers the file and the entry it came from, while its own file name stays
  // empty, as it was not loaded from a fractal file. The second drop below is recognised by this
  // pair.
  EXPECT_EQ(Window->GetParFile(), File);
  EXPECT_EQ(Window->GetParEntry(), "Mandelbrot");
  EXPECT_TRUE(Window->GetFileName().empty());
  EXPECT_TRUE(Window->GetFractal()->GetCreditsTracking());
  // Any window showing it, this one included, only warns.
  Drag.GetNames().Clear();
  // Written in capitals to show that the entry is found without regard to case. The warning
  // repeats the name as it was dropped, not as the window holds it.
  Drag.GetNames().Add("MANDELBROT");
  Window->DisplayDragDrop(nullptr, &Drag, 5, 5);
  ASSERT_EQ(Alerts.size(), 1u);
  EXPECT_EQ(Alerts[0], "This document is already open:\r'MANDELBROT' in '" + File + "'.");
}

TEST_F(FormFractalMouseWindows, AnEntryOfAVanishedFileShowsTheErrorAndKeepsTheWindow) {
  TFractalForm* Window = NewFractalForm();
  Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
  const std::string Title = Window->GetFractal()->GetTitle();
  // Title and step count are taken before the drop, so a half applied entry would show in either
  // of them.
  const int32_t Steps = Window->GetFractal()->GetHistory()->GetCount();
  TBrowseDragObject Drag(Window->GetDisplay());
  Drag.SetSourcePath(Home.Folder + "/gone.kpr");
  Drag.SetEntries(true);
  Drag.SetFileType(GetFileTypes().GetFileType(fiParameters));
  Drag.GetNames().Add("Gone");
  Window->DisplayDragDrop(nullptr, &Drag, 5, 5);
  ASSERT_EQ(Alerts.size(), 1u);
  EXPECT_EQ(Window->GetFractal()->GetTitle(), Title);
  EXPECT_EQ(Window->GetFractal()->GetHistory()->GetCount(), Steps);
  // An update count left above 0 would mean that the failed drop left its update open. The error
  // path has to close it like the successful one.
  EXPECT_EQ(Window->GetFractal()->GetUpdateCount(), 0) << "the bracket is closed";
  EXPECT_TRUE(Window->GetParFile().empty());
  EXPECT_TRUE(Window->GetFractal()->GetCreditsTracking());
}

TEST_F(FormFractalMouseWindows, LayersDropFromTheActiveWindowOntoAnotherOne) {
  TFractalForm* Source = NewFractalForm();
  TFractalForm* Target = NewFractalForm();
  // The drag object does not say which layers to copy: they are the selected layers of the active
  // window, so Source must be made active first.
  GetFractalManager()->SetActiveForm(Source);
  TLayerDragObject Drag(Source->GetDisplay());
  // Starts true so that the refusal must come from the handler; the second call then has to turn
  // it back.
  bool Accept = true;
  Source->DisplayDragOver(nullptr, &Drag, 1, 1, dsDragMove, Accept);
  EXPECT_FALSE(Accept) << "not onto its own window";
  Target->DisplayDragOver(nullptr, &Drag, 1, 1, dsDragEnter, Accept);
  EXPECT_TRUE(Accept);
  const int32_t Layers = Target->GetFractal()->CountLayers();
  Target->DisplayDragDrop(nullptr, &Drag, 1, 1);
  // Compares with the number of selected layers, since the others stay behind.
  EXPECT_EQ(Target->GetFractal()->CountLayers(), Layers + Source->GetFractal()->CountSelectedLayers());
  EXPECT_EQ(Caption(Target), "Drag Layers");
}


TEST_F(FormFractalMouseWindows, TheProgramsBoxEnvironmentKeepsTheModeSettingAndTellsTheToolWindows) {
  // Called with null just to get hold of the environment in use, so that the last line can put it
  // back after the program's own has been installed.
  ISelectEnvironment* Former = SetSelectEnvironment(nullptr);
  InstallSelectEnvironment();
  TFractalForm* Window = NewFractalForm();
  struct TListener : TObject {
    // The notification carries only a sender, so the kind of event is read from the manager while
    // the call is running.
    void Heard(TObject*) { Events.push_back(GetFractalManager()->GetCurrentEvent()); }
    std::vector<TFractalEvent> Events;
  } Listener;
  GetFractalManager()->AddListener(TNotifyEvent(&Listener, &TListener::Heard), {feFormChange}, nullptr);
  Window->SetMode(adjSelect);
  // Drops what entering selection mode may have sent, so the next check counts the events of the
  // stretch click alone.
  Listener.Events.clear();
  Window->SelectStretchItemClick(nullptr);
  EXPECT_EQ(Listener.Events, std::vector<TFractalEvent>{feFormChange});
  Window->SelectMenuPopup(nullptr);
  Window->SelectCancelItemClick(nullptr);
  // Cancelling closes the box but must not undo the choice of mode, which is kept in the
  // configuration for the next box.
  EXPECT_EQ(GetUIConfigManager()->GetFractalConfig()->SelectMode, smStretch) << "the box's mode is kept";
  // The listener is a local variable, so it must be removed before the test returns. The same
  // object and method have to be named as when it was added.
  GetFractalManager()->RemoveListener(TNotifyEvent(&Listener, &TListener::Heard));
  SetSelectEnvironment(Former);
}


TEST_F(FormFractalMouseWindows, AWheelNotchOverTheDisplayPansWhenTheImageFits) {
  TFractalForm* Window = NewFractalForm();
  Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
  TControl* Display = Window->GetDisplay();
  Window->SetBounds(0, 0, 900, 700);
  // Makes sure that the display of 10 by 10 set further down really fits in both directions;
  // otherwise the pan would not be due.
  ASSERT_GT(Window->ScrollBox->GetWidth(), 10);
  ASSERT_GT(Window->ScrollBox->GetHeight(), 10);
  // A display larger than the scroll box gives it a range beyond its size:
  // the scroll box keeps the wheel.
  const WPARAM Notch = static_cast<WPARAM>(120) << 16;
  Display->SetBounds(0, 0, Display->GetWidth(), 5000);
  EXPECT_EQ(Window->ScrollBox->GetVertScrollBar().GetRange(), 5000);
  // 0 means the display did not use the message, and the empty undo list confirms that nothing was
  // panned.
  EXPECT_EQ(Display->Perform(WM_MOUSEWHEEL, Notch, 0), 0);
  EXPECT_FALSE(Window->GetFractal()->GetHistory()->CanUndo());
  Display->SetBounds(0, 0, 10, 10);
  EXPECT_EQ(Display->Perform(WM_MOUSEWHEEL, Notch, 0), 1);
  EXPECT_EQ(Caption(Window), "Pan");
  EXPECT_EQ(Display->Perform(WM_MOUSEHWHEEL, Notch, 0), 1);
  // The starting state and one step for each of the two notches: a vertical and a horizontal pan
  // are not merged.
  EXPECT_EQ(Window->GetFractal()->GetHistory()->GetCount(), 3);
}


TEST_F(FormFractalMouseWindows, SwitchModeOpensTheSwitchFormulaAtTheClickedPoint) {
  const std::string File = Home.Folder + "/Switch.kxm";
  // Closed at the end of the statement, so the formulas can be opened right away. Broken names a
  // switch type that the file does not contain, which the last part of the test needs.
  std::ofstream(File) << "Mandel {\ninit:\n  z = 0\nloop:\n  z = z * z + pixel\nbailout:\n  |z| < 4\n"
                         "switch:\n  type = \"Julia\"\n}\n"
                         "Julia {\ninit:\n  z = pixel\nloop:\n  z = z * z + @seed\nbailout:\n  |z| < 4\n"
                         "switch:\n  type = \"Mandel\"\n  seed = pixel\n"
                         "default:\n  param seed\n    default = (0, 0)\n  endparam\n}\n"
                         "Broken {\nswitch:\n  type = \"Nowhere\"\n}\n";
  GetUIConfigManager()->GetFractalConfig()->SwitchOptions = SwitchTakeColoring | SwitchTakeGradient;
  TFractalForm* Window = NewFractalForm();
  TInteractiveFractal* Fractal = Window->GetFractal();
  Fractal->GetActiveLayer()->GetFormula()->OpenFormula(File, "Mandel");
  ASSERT_FALSE(Fractal->GetActiveLayer()->GetFormula()->GetHasError())
      << Fractal->GetActiveLayer()->GetFormula()->GetErrorText();
  // True because Mandel names a switch formula; the default formula in the test of leaving
  // selection mode names none.
  ASSERT_TRUE(Window->CanSwitch());
  const std::string Title = Fractal->GetTitle();
  Window->SwitchItemClick(nullptr);
  ASSERT_EQ(GetMouseMode(), adjSwitch);
  TComplexValue Expected;
  Fractal->PointToComplex(10, 20, &Expected);
  // The press does nothing; the release switches at its point.
  Window->DisplayMouseDown(nullptr, mbLeft, NoKeys, 10, 20);
  EXPECT_EQ(GetMouseMode(), adjSwitch);
  Window->DisplayMouseUp(nullptr, mbLeft, NoKeys, 10, 20);
  ASSERT_TRUE(Alerts.empty()) << Alerts.front();
  EXPECT_EQ(GetMouseMode(), adjNone);
  TFormula* Formula = Fractal->GetActiveLayer()->GetFormula();
  EXPECT_EQ(Formula->GetEntryName(), "Julia");
  EXPECT_EQ(Caption(Window), "Switch");
  EXPECT_EQ(Fractal->GetTitle(), Title);
  TParamList* Params = Formula->GetParams();
  const int32_t Seed = Params->IndexOfParam("seed", TParamCategories{pcParameter});
  // The parameter is looked up by name, and a negative index would mean that the new formula has
  // no such parameter.
  ASSERT_GE(Seed, 0);
  IComplexValue* Value = static_cast<TComplexParam*>(Params->GetParam(Seed))->GetTypedValue();
  ASSERT_NE(Value, nullptr);
  // The point under the click in the view before the switch.
  EXPECT_EQ(Value->GetRealText(), Expected.GetRealText());
  EXPECT_EQ(Value->GetImagText(), Expected.GetImagText());

  // A switch formula that cannot be opened is reported; the window stays.
  Formula->OpenFormula(File, "Broken");
  // Counted after Broken was opened, so the comparison at the end concerns the failed switch
  // alone.
  const int32_t Steps = Fractal->GetHistory()->GetCount();
  Window->SetMode(adjSwitch);
  Window->DisplayMouseUp(nullptr, mbLeft, NoKeys, 10, 20);
  // The first switch raised no alert, so this one message belongs to the failure. Formula and
  // history stay as they were.
  EXPECT_EQ(Alerts.size(), 1u);
  EXPECT_EQ(Fractal->GetActiveLayer()->GetFormula()->GetEntryName(), "Broken");
  EXPECT_EQ(Fractal->GetHistory()->GetCount(), Steps);
}

}  // namespace
