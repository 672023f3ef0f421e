/*
 * Drives a fractal document through mouse drags, zoom clicks, gestures, selection zooms and crops,
 * and checks what each does to the first layer's location, the display corners and the history.
 * The fixture installs a fake calculation engine, a temporary configuration and a tick source that
 * leaps forward, so no test waits for real time. Most checks compare points in the plane: a
 * second, untouched document of the same size supplies the old view, and tolerances are fractions
 * of one pixel's width. Previews are expected to touch only the display corners, while a committed
 * change shows up as a new location and one captioned history step.
 */
#include "fractal/FracInteractive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/FracThreads.h"
#include "engine/FracUpdate.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "fractal/FracSelect.h"
#include "general/GenSetup.h"
#include "tests/fractal/FracFilesTestSupport.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

constexpr double Pi = std::numbers::pi;

struct TPlanePoint {
  long double Re = 0;
  long double Im = 0;
};

// X and Y count in the layer's own pixels, which are twice as fine as the document's once
// anti-aliasing is on. Fractions are allowed, and so are positions outside the image.
TPlanePoint InteractivePointAt(TLayer& Layer, double X, double Y) {
  TComplexValue P;
  Layer.GetMapping()->PixelToPoint(&P, X, Y);
  return {P.GetReal(), P.GetImag()};
}

long double Magnification(TLayer& Layer) { return Layer.GetMapping()->GetMagnification()->GetValue(); }

// The width of one pixel of the layer in the plane.
long double PixelSize(TLayer& Layer) {
  const TPlanePoint A = InteractivePointAt(Layer, 0, 0), B = InteractivePointAt(Layer, 1, 0);
  return std::hypot(B.Re - A.Re, B.Im - A.Im);
}

// Tolerance is an absolute distance in the plane, applied to each component separately. Callers
// therefore scale it from PixelSize, since a fixed number would be too loose or too strict at
// another magnification.
void ExpectSamePoint(const TPlanePoint& Actual, const TPlanePoint& Expected, long double Tolerance) {
  EXPECT_NEAR(static_cast<double>(Actual.Re), static_cast<double>(Expected.Re), static_cast<double>(Tolerance));
  EXPECT_NEAR(static_cast<double>(Actual.Im), static_cast<double>(Expected.Im), static_cast<double>(Tolerance));
}

// Every call a large step, so that an animated zoom ends at once.
std::atomic<uint32_t> FakeTicks{0};
// fetch_add returns the old value, so adding 5000 again yields the new one: the first call gives
// 5000, the second 10000. The counter is never reset between tests, so the ticks keep rising until
// the 32 bits wrap.
uint32_t FastTicks() { return FakeTicks.fetch_add(5000) + 5000; }

// Stands in for the calculation scheduler and only counts how often the document reports a policy
// change.
class TCountingPolicyManager : public ICalculatePolicyManager {
public:
  void PolicyChanged() override { ++Calls; }
  int32_t Calls = 0;
};

// Home and Engines are members, so they exist before SetUp builds the configuration manager and
// are destroyed only after TearDown has removed it.
class InteractiveFractal : public testing::Test {
protected:
  void SetUp() override {
    // The tick source is global to the process, so the previous one is kept and put back in
    // TearDown; otherwise later tests would run on the leaping clock.
    FPreviousTicks = SetUpdateTickSource(&FastTicks);
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.interactive.1/"));
  }
  void TearDown() override {
    SetConfigManager(nullptr);
    SetUpdateTickSource(FPreviousTicks);
  }

  // 120 x 80 pixels, the calculation stopped.
  std::unique_ptr<TInteractiveFractal> NewDocument(int32_t Width = 120, int32_t Height = 80) {
    auto Fractal = MakePersistentFractal<TInteractiveFractal>();
    Fractal->ChangeImageSize(Width, Height);
    Fractal->StopLayers();
    return Fractal;
  }
  static TLayer& FirstLayer(TInteractiveFractal& Fractal) { return *LayersOf(Fractal)[0]; }
  static int32_t Steps(TInteractiveFractal& Fractal) { return Fractal.GetHistory()->GetCount(); }
  static std::string LastCaption(TInteractiveFractal& Fractal) {
    return Fractal.GetHistory()->GetCurrent().GetCaption();
  }
  // Joins every location value as text, so comparing two results is an exact test for "nothing
  // moved", without the tolerance that the point comparisons need.
  static std::string LocationText(TLayer& Layer) {
    TMapping& M = *Layer.GetMapping();
    return M.GetCenter()->GetRealText() + "/" + M.GetCenter()->GetImagText() + " " +
           M.GetMagnification()->GetText() + " " + M.GetAngle()->GetText() + " " + M.GetStretch()->GetText() +
           " " + M.GetSkew()->GetText();
  }

  TTempConfigHome Home;
  TFakeEngineInstaller Engines;

private:
  TUpdateTickSource FPreviousTicks = nullptr;
};

TEST_F(InteractiveFractal, ANewDocumentUsesNetworkServersAndReschedulesOnForegroundChanges) {
  auto Fractal = NewDocument();
  EXPECT_EQ(Fractal->GetConcurrency(), ccMultiThreadedWithNetwork);
  auto Manager = std::make_shared<TCountingPolicyManager>();
  // The test keeps its own shared reference, so Calls stays readable while the document uses the
  // manager. It is detached again before the test ends.
  Fractal->SetCalculateManager(Manager);
  EXPECT_FALSE(Fractal->IsForeground());
  Fractal->SetForeground(true);
  // Repeating the current state must not reschedule: the two calls with true count as one change,
  // and the later false makes the second.
  Fractal->SetForeground(true);
  EXPECT_TRUE(Fractal->IsForeground());
  EXPECT_EQ(Manager->Calls, 1);
  Fractal->SetForeground(false);
  EXPECT_EQ(Manager->Calls, 2);
  Fractal->SetCalculateManager(nullptr);
}

// Each drag from start to end, checked through the first layer's mapping:
// the document is 120 x 80, so the centre is (60, 40).
TEST_F(InteractiveFractal, DragsChangeTheViewAsTheTableSays) {
  // One drag and its expected outcome. Check receives the old view as a function along with the
  // old magnification and pixel size, because by then the layer already holds the new location.
  struct TCase {
    const char* Name;
    TFractalAction Action;
    TPoint Start;
    TPoint End;
    TShiftState Shift;
    const char* Caption;  // nullptr: no location value changes
    // Before is the layer's point function before the drag.
    std::function<void(TLayer& Layer, const std::function<TPlanePoint(double, double)>& Before, long double Magn,
                       long double Pixel)>
        Check;
  };
  const TCase Cases[] = {
      {"zoom ending where it started", faZoom, {30, 20}, {30, 20}, {}, nullptr,
       [](TLayer& L, auto& Before, long double M, long double P) {
         EXPECT_NEAR(double(Magnification(L) / M), 1, 1e-6);
         ExpectSamePoint(InteractivePointAt(L, 5, 7), Before(5, 7), P * 1e-3);
       }},
      {"zoom 100 pixels up", faZoom, {30, 20}, {30, -80}, {}, "Zoom In",
       [](TLayer& L, auto& Before, long double M, long double P) {
         // The factor is exp(pixels up / 100), so 100 pixels up give e, about 2.718, and 100
         // pixels down give 1/e.
         EXPECT_NEAR(double(Magnification(L) / M), std::exp(1.0), 1e-6);
         // The start point stays under the mouse.
         ExpectSamePoint(InteractivePointAt(L, 30, 20), Before(30, 20), P * 1e-3);
       }},
      {"zoom 100 pixels up with Ctrl", faZoom, {30, 20}, {30, -80}, {ssCtrl}, "Zoom In",
       [](TLayer& L, auto&, long double M, long double) {
         // Ctrl makes the drag four times finer: 100 pixels count as 25, hence exp(0.25), about
         // 1.284.
         EXPECT_NEAR(double(Magnification(L) / M), std::exp(0.25), 1e-6);
       }},
      {"zoom 100 pixels down", faZoom, {30, 20}, {30, 120}, {}, "Zoom Out",
       [](TLayer& L, auto& Before, long double M, long double P) {
         EXPECT_NEAR(double(Magnification(L) / M), std::exp(-1.0), 1e-6);
         ExpectSamePoint(InteractivePointAt(L, 30, 20), Before(30, 20), P * 1e-3);
       }},
      {"pan", faPan, {50, 50}, {60, 70}, {}, "Pan",
       [](TLayer& L, auto& Before, long double M, long double P) {
         EXPECT_NEAR(double(Magnification(L) / M), 1, 1e-9);
         // The image moved with the mouse: what was at (50, 20) is at the centre.
         ExpectSamePoint(InteractivePointAt(L, 60, 40), Before(50, 20), P * 1e-3);
       }},
      {"pan of 3 pixels with Ctrl", faPan, {50, 50}, {53, 47}, {ssCtrl}, nullptr,
       [](TLayer& L, auto& Before, long double, long double P) {
         // Ctrl divides the distance by four and drops the fraction. Here 3 / 4 and -3 / 4 both
         // become 0, so there is no pan to commit and no step is expected.
         ExpectSamePoint(InteractivePointAt(L, 60, 40), Before(60, 40), P * 1e-6);
       }},
      {"pan of 8 pixels with Ctrl", faPan, {50, 50}, {58, 50}, {ssCtrl}, "Pan",
       [](TLayer& L, auto& Before, long double, long double P) {
         // 8 / 4 is 2 whole pixels to the right, so the centre now shows what was at 60 - 2 = 58.
         ExpectSamePoint(InteractivePointAt(L, 60, 40), Before(58, 40), P * 1e-3);
       }},
      {"rotation snapped with Shift", faRotate, {110, 40}, {63, 90}, {ssShift}, "Rotate",
       [](TLayer& L, auto& Before, long double M, long double P) {
         const double Angle = static_cast<double>(L.GetMapping()->GetAngle()->GetValue());
         // Seen from the centre (60, 40), the drag goes from (50, 0) to (3, 50), a turn of about
         // 86.6 degrees. Shift snaps it to the nearest multiple of 45, which is 90. The direction
         // of the turn is left open by taking the absolute value.
         EXPECT_NEAR(std::remainder(Angle, 45.0), 0, 1e-6) << Angle;
         EXPECT_NEAR(std::fabs(std::remainder(Angle, 360.0)), 90, 1e-6) << Angle;
         EXPECT_NEAR(double(Magnification(L) / M), 1, 1e-6);
         // About the image centre.
         ExpectSamePoint(InteractivePointAt(L, 60, 40), Before(60, 40), P * 1e-3);
       }},
      {"skew far beyond its limit", faSkew, {60, 0}, {100060, 0}, {}, "Skew",
       [](TLayer& L, auto&, long double, long double) {
         const double Skew = static_cast<double>(L.GetMapping()->GetSkew()->GetValue());
         // The drag is 100000 pixels long, yet the skew has to stop at 81 degrees. The lower bound
         // of 80 makes sure that it reached the limit and was not simply refused.
         EXPECT_LE(std::fabs(Skew), 81 + 1e-6);
         EXPECT_GT(std::fabs(Skew), 80);
       }},
      {"skew the other way below the centre line", faSkew, {60, 79}, {-100000, 80}, {}, "Skew",
       [](TLayer& L, auto&, long double, long double) {
         const double Skew = static_cast<double>(L.GetMapping()->GetSkew()->GetValue());
         EXPECT_LE(std::fabs(Skew), 81 + 1e-6);
         EXPECT_GT(std::fabs(Skew), 80);
       }},
      {"stretch along x", faStretch, {60, 40}, {60, 317}, {}, "Stretch",
       [](TLayer& L, auto&, long double, long double) {
         const double Stretch = static_cast<double>(L.GetMapping()->GetStretch()->GetValue());
         // The exponent is the distance divided by 400: 277 / 400 = 0.6925, a stretch of about 2.
         // The absolute value accepts the stretch or its reciprocal, so this case does not fix the
         // sign.
         EXPECT_NEAR(std::fabs(std::log(Stretch)), 277.0 / 400, 1e-4) << Stretch;
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case gets a fresh document, so the location and the step count do not carry over from
    // the drag before.
    auto Fractal = NewDocument();
    TLayer& Layer = FirstLayer(*Fractal);
    // The points of the view as it was, taken from a copy of the location.
    auto Reference = NewDocument();
    TLayer& Old = FirstLayer(*Reference);
    // Old belongs to Reference, which is never dragged, so Before keeps answering for the old view
    // after Layer has changed. Reference has to live until Check has run.
    auto Before = [&Old](double X, double Y) { return InteractivePointAt(Old, X, Y); };
    const long double Magn = Magnification(Layer);
    const long double Pixel = PixelSize(Layer);
    const int32_t StepsBefore = Steps(*Fractal);
    const std::string Location = LocationText(Layer);

    Fractal->BeginAction(Case.Action, Case.Start);
    Fractal->MoveAction(Case.End, Case.Shift);
    Fractal->EndAction(Case.End, Case.Shift);
    EXPECT_EQ(Fractal->GetAction(), faNone);
    if (Case.Caption != nullptr) {
      EXPECT_EQ(LastCaption(*Fractal), Case.Caption);
      EXPECT_EQ(Steps(*Fractal), StepsBefore + 1);
    } else {
      EXPECT_EQ(LocationText(Layer), Location);
    }
    Case.Check(Layer, Before, Magn, Pixel);
    // Every BeginUpdate made during the drag must have been matched, also on the path where
    // nothing was committed; a leftover count would hold back later updates.
    EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  }
}

// Drags far beyond the window either give a usable view or change nothing:
// never a location value that is not a number.
TEST_F(InteractiveFractal, ExtremeDragsKeepTheLocationUsable) {
  // From the start (60, 40), the distance to INT32_MIN no longer fits into 32 bits. As a zoom, two
  // thousand million pixels would mean an exponent of about 21 million, far outside the range of a
  // long double in either direction.
  const TPoint Far[] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MIN}, {60, INT32_MAX}};
  for (const TFractalAction Action : {faZoom, faPan, faRotate, faStretch, faSkew})
    for (const TPoint& End : Far)
      for (const TShiftState Shift : {TShiftState{}, TShiftState{ssCtrl, ssAlt, ssShift}}) {
        SCOPED_TRACE(std::to_string(Action) + " to " + std::to_string(End.X) + "," + std::to_string(End.Y));
        auto Fractal = NewDocument();
        TLayer& Layer = FirstLayer(*Fractal);
        // The start is exactly the image centre, about which rotations turn, so the rotation has
        // no direction to start from.
        Fractal->BeginAction(Action, {60, 40});
        Fractal->MoveAction(End, Shift);
        Fractal->EndAction(End, Shift);
        TMapping& M = *Layer.GetMapping();
        for (IFloatValue* Value : {M.GetMagnification(), M.GetAngle(), M.GetStretch(), M.GetSkew()})
          EXPECT_TRUE(std::isfinite(static_cast<double>(Value->GetValue()))) << Value->GetText();
        EXPECT_TRUE(std::isfinite(static_cast<double>(M.GetCenter()->GetReal())));
        EXPECT_TRUE(std::isfinite(static_cast<double>(M.GetCenter()->GetImag())));
        EXPECT_GT(Magnification(Layer), 0);
        EXPECT_EQ(Fractal->GetUpdateCount(), 0);
      }
}

TEST_F(InteractiveFractal, TheRunningDragIsReadable) {
  auto Fractal = NewDocument();
  Fractal->BeginAction(faZoom, {60, 40});
  Fractal->MoveAction({60, -60}, {});
  EXPECT_EQ(Fractal->GetAction(), faZoom);
  // Dragging from y = 40 to y = -60 is 100 pixels up, so the factor is e. Moving back to the start
  // must give exactly 1, since exp(0) has no rounding error.
  EXPECT_NEAR(Fractal->GetDragZoomFactor(), std::exp(1.0), 1e-12);
  Fractal->MoveAction({60, 40}, {});
  EXPECT_EQ(Fractal->GetDragZoomFactor(), 1);
  // Ends the drag without committing it, so that the next BeginAction starts from the idle state
  // and the unchanged location.
  Fractal->ResumePendingCalculation();

  Fractal->BeginAction(faPan, {10, 10});
  Fractal->MoveAction({13, 22}, {ssCtrl});
  // With Ctrl the offsets (3, 12) are divided by four and lose their fraction, giving (0, 3).
  EXPECT_EQ(Fractal->GetPanDX(), 0);
  EXPECT_EQ(Fractal->GetPanDY(), 3);
  Fractal->ResumePendingCalculation();

  Fractal->BeginAction(faStretch, {10, 10});
  Fractal->MoveAction({10, 410}, {ssAlt});
  // The 400 pixels make an exponent of size 1, and with Alt held its sign is negative, so the
  // factor is 1/e.
  EXPECT_NEAR(Fractal->GetStretchFactor(), std::exp(-1.0), 1e-12);
  // (y - sy, x - sx) = (400, 0): straight along the first component.
  EXPECT_NEAR(Fractal->GetStretchAngle(), Pi / 2, 1e-12);
  Fractal->ResumePendingCalculation();
}

// A preview only transforms the display: the layers stay stopped and the
// history is untouched until the drag ends.
TEST_F(InteractiveFractal, PreviewsStartNoCalculationAndTheEndAddsOneStep) {
  auto Fractal = NewDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  TFakeCalculateEngine& Engine = Engines.EngineOf(Layer);
  const std::string Location = LocationText(Layer);
  const int32_t StepsBefore = Steps(*Fractal);
  Fractal->BeginAction(faRotate, {100, 40});
  // Read after BeginAction, so the comparison below covers the moves alone and not anything that
  // the start of the drag did to the engine.
  const int32_t Starts = Engine.Starts;
  TAnimatedCorners& Display = Fractal->GetUpdateManager()->GetCorners();
  // The loop starts one pixel below the start point, because a move to (100, 40) itself would be a
  // rotation by zero and leave the corners at identity.
  for (int32_t Y = 41; Y < 60; ++Y) {
    Fractal->MoveAction({100, Y}, {});
    EXPECT_FALSE(Display.IsIdentity());
  }
  // The same position again is ignored.
  Display.Reset();
  Fractal->MoveAction({100, 59}, {});
  EXPECT_TRUE(Display.IsIdentity());
  EXPECT_EQ(Engine.Starts, Starts);
  EXPECT_EQ(LocationText(Layer), Location);
  EXPECT_EQ(Steps(*Fractal), StepsBefore);

  Fractal->EndAction({100, 60}, {});
  EXPECT_NE(LocationText(Layer), Location);
  EXPECT_EQ(Steps(*Fractal), StepsBefore + 1);
  EXPECT_GT(Engine.Starts, Starts);
  EXPECT_FALSE(Layer.GetClearOnStart() && Engine.Starts == Starts);
}

TEST_F(InteractiveFractal, AnAbandonedDragLeavesEverythingAsItWas) {
  auto Fractal = NewDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  const std::string Location = LocationText(Layer);
  const int32_t StepsBefore = Steps(*Fractal);
  Fractal->BeginAction(faPan, {10, 10});
  Fractal->MoveAction({40, 30}, {});
  // Makes sure that the drag had visibly transformed the display; otherwise finding the identity
  // after the abandonment would prove nothing.
  ASSERT_FALSE(Fractal->GetUpdateManager()->GetCorners().IsIdentity());
  Fractal->ResumePendingCalculation();
  EXPECT_EQ(Fractal->GetAction(), faNone);
  EXPECT_TRUE(Fractal->GetUpdateManager()->GetCorners().IsIdentity());
  EXPECT_EQ(LocationText(Layer), Location);
  EXPECT_EQ(Steps(*Fractal), StepsBefore);
  // Nothing is pending any more: the end of the drag changes nothing.
  Fractal->EndAction({40, 30}, {});
  EXPECT_EQ(LocationText(Layer), Location);
}

TEST_F(InteractiveFractal, ZoomClicksFollowTheSettings) {
  // Alternate selects ShiftFactor in place of Factor, and zooming out uses the reciprocal: zoom6x
  // outwards is expected to give 1/6.
  struct TCase {
    const char* Name;
    TZoomFactor Factor;
    TZoomFactor ShiftFactor;
    TZoomDestination Destination;
    bool In;
    bool Alternate;
    double Expected;
  };
  const TCase Cases[] = {
      {"default zoom in", zoom2x, zoom2x, zoomToMouse, true, false, 2},
      {"default zoom out", zoom2x, zoom2x, zoomToMouse, false, false, 0.5},
      {"zoom in by the alternate factor", zoom2x, zoom5x, zoomToMouse, true, true, 5},
      {"zoom out by the factor", zoom6x, zoom2x, zoomToMouse, false, false, 1.0 / 6},
      {"zoom to the centre", zoom3x, zoom2x, zoomToCenter, true, false, 3},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFractalConfiguration& Config = *GetConfigManager()->GetFractal();
    // All three settings are written for every case, since the configuration manager is shared by
    // the whole loop and would otherwise pass on the values of the case before.
    Config.ZoomFactor = Case.Factor;
    Config.ZoomShiftFactor = Case.ShiftFactor;
    Config.ZoomDestination = Case.Destination;
    auto Fractal = NewDocument();
    TLayer& Layer = FirstLayer(*Fractal);
    auto Reference = NewDocument();
    TLayer& Old = FirstLayer(*Reference);
    const long double Pixel = PixelSize(Layer);
    const TPoint Click{30, 20};
    if (Case.In)
      Fractal->ZoomIn(Click, Case.Alternate);
    else
      Fractal->ZoomOut(Click, Case.Alternate);
    EXPECT_NEAR(double(Magnification(Layer) / Magnification(Old)), Case.Expected, 1e-6);
    EXPECT_EQ(LastCaption(*Fractal), Case.Expected >= 1 ? "Zoom In" : "Zoom Out");
    const TPlanePoint Clicked = InteractivePointAt(Old, Click.X, Click.Y);
    // With zoomToMouse the clicked point stays under the mouse at (30, 20). With zoomToCenter it
    // moves to the image centre (60, 40) instead.
    if (Case.Destination == zoomToMouse)
      ExpectSamePoint(InteractivePointAt(Layer, Click.X, Click.Y), Clicked, Pixel * 1e-3);
    else
      ExpectSamePoint(InteractivePointAt(Layer, 60, 40), Clicked, Pixel * 1e-3);
    EXPECT_TRUE(Fractal->GetUpdateManager()->GetCorners().IsIdentity());
  }
}

TEST_F(InteractiveFractal, WithoutAnEditableLayerNothingHappens) {
  auto Fractal = NewDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  Fractal->BeginUpdate();
  // Locking is an edit with a history step of its own, so the location and the step count are
  // recorded only after EndUpdate.
  Layer.SetEditable(false);
  Fractal->EndUpdate("Lock");
  ASSERT_FALSE(Fractal->HasEditableLayer());
  const std::string Location = LocationText(Layer);
  const int32_t StepsBefore = Steps(*Fractal);

  // Drag, click, pan and gesture are each tried, because every one of these entry points has to
  // notice by itself that no layer may change. The display is checked before the drag and the
  // gesture end, as a preview would be gone afterwards.
  Fractal->BeginAction(faZoom, {60, 40});
  Fractal->MoveAction({60, 0}, {});
  EXPECT_TRUE(Fractal->GetUpdateManager()->GetCorners().IsIdentity());
  Fractal->EndAction({60, 0}, {});
  Fractal->ZoomIn({10, 10}, false);
  Fractal->PanBy(5, 5);
  Fractal->HandleGesture(fgBegin, {0, 0}, 0);
  Fractal->HandleGesture(fgRotate, {0, 0}, 1);
  EXPECT_TRUE(Fractal->GetUpdateManager()->GetCorners().IsIdentity());
  Fractal->HandleGesture(fgEnd, {0, 0}, 0);
  EXPECT_EQ(LocationText(Layer), Location);
  EXPECT_EQ(Steps(*Fractal), StepsBefore);
}

// A magnification at the top of the range refuses to zoom in further: no
// location value moves, no step is added, the view stays; zooming out
// still works.
TEST_F(InteractiveFractal, ZoomingBeyondTheLargestMagnificationChangesNothing) {
  auto Fractal = NewDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  Fractal->BeginUpdate();
  // Set as text because 1e4000 is far beyond a double, which ends near 1.8e308.
  Layer.GetMapping()->GetMagnification()->SetText("1e4000");
  Fractal->EndUpdate("Deep");
  Fractal->StopLayers();
  const std::string Location = LocationText(Layer);
  const int32_t StepsBefore = Steps(*Fractal);

  Fractal->ZoomIn({30, 20}, false);
  EXPECT_EQ(LocationText(Layer), Location);
  EXPECT_EQ(Steps(*Fractal), StepsBefore);
  EXPECT_TRUE(Fractal->GetUpdateManager()->GetCorners().IsIdentity());

  Fractal->BeginAction(faZoom, {30, 20});
  // Twenty pixels up ask for a factor of only exp(0.2), about 1.22. Even that is refused as a
  // whole, without moving the centre or adding a step.
  Fractal->MoveAction({30, 0}, {});
  Fractal->EndAction({30, 0}, {});
  EXPECT_EQ(LocationText(Layer), Location);
  EXPECT_EQ(Steps(*Fractal), StepsBefore);
  EXPECT_TRUE(Fractal->GetUpdateManager()->GetCorners().IsIdentity());

  // A degenerate view (zoomed out to nothing) is refused the same way.
  Fractal->ZoomBy(30, 20, true, true, false, 0);
  EXPECT_EQ(LocationText(Layer), Location);
  EXPECT_EQ(Steps(*Fractal), StepsBefore);

  Fractal->ZoomOut({30, 20}, false);
  // The ratio is formed in long double and only then narrowed; converting either magnification to
  // double first would give infinity.
  EXPECT_NEAR(double(Magnification(Layer) / 1e4000L), 0.5, 1e-6);
  EXPECT_EQ(Steps(*Fractal), StepsBefore + 1);
}

TEST_F(InteractiveFractal, ConsecutivePansAmendOneStep) {
  auto Fractal = NewDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  auto Reference = NewDocument();
  const long double Pixel = PixelSize(Layer);
  const int32_t StepsBefore = Steps(*Fractal);
  // The pans add up to (10, -3), so the centre shows what was at (60 - 10, 40 + 3) = (50, 43).
  // Both share one history step.
  Fractal->PanBy(4, 0);
  Fractal->PanBy(6, -3);
  EXPECT_EQ(Steps(*Fractal), StepsBefore + 1);
  EXPECT_EQ(LastCaption(*Fractal), "Pan");
  ExpectSamePoint(InteractivePointAt(Layer, 60, 40), InteractivePointAt(FirstLayer(*Reference), 50, 43), Pixel * 1e-3);
  // Another kind of change in between starts a new step.
  Fractal->ZoomIn({60, 40}, false);
  Fractal->PanBy(1, 1);
  // Three steps in all: the merged pans, the zoom, and the new pan, which cannot join the first
  // because the zoom lies between them.
  EXPECT_EQ(Steps(*Fractal), StepsBefore + 3);
}

TEST_F(InteractiveFractal, GesturesPreviewAndCommitOnce) {
  struct TEvent {
    TFractalGesture Gesture;
    double Value;
  };
  // The events run between one begin and one end, all at the same position, and Caption describes
  // their combined result, not any single event.
  struct TCase {
    const char* Name;
    std::vector<TEvent> Events;
    const char* Caption;  // nullptr: nothing committed
  };
  const TCase Cases[] = {
      {"tiny magnification", {{fgMagnify, 1.0005}}, nullptr},
      {"pan below one pixel", {{fgPanHor, 0.4}, {fgPanVer, -0.9}}, nullptr},
      {"pan summing to a pixel", {{fgPanHor, 0.4}, {fgPanHor, 0.4}, {fgPanHor, 0.4}}, "Pan"},
      {"magnify", {{fgMagnify, 1.5}, {fgPanVer, 2.5}}, "Zoom"},
      {"rotate", {{fgRotate, 0.3}}, "Rotate"},
      {"magnify and rotate", {{fgMagnify, 1.5}, {fgRotate, 0.3}}, "Zoom and Rotate"},
      {"rotation undone", {{fgRotate, 0.3}, {fgRotate, -0.3}}, nullptr},
      {"unusable values are dropped", {{fgMagnify, std::nan("")}, {fgRotate, INFINITY}, {fgMagnify, 1.5}}, "Zoom"},
      // Corners beyond what a pixel position resolves.
      {"overflowing magnification", {{fgMagnify, 1e308}, {fgMagnify, 1e308}}, nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Fractal = NewDocument();
    TLayer& Layer = FirstLayer(*Fractal);
    const std::string Location = LocationText(Layer);
    const int32_t StepsBefore = Steps(*Fractal);
    Fractal->HandleGesture(fgBegin, {30, 30}, 0);
    for (const TEvent& Event : Case.Events) Fractal->HandleGesture(Event.Gesture, {30, 30}, Event.Value);
    // While the gesture runs, only the preview may change; the step is added by fgEnd.
    EXPECT_EQ(Steps(*Fractal), StepsBefore);
    Fractal->HandleGesture(fgEnd, {30, 30}, 0);
    // The preview corners must be released whether or not the gesture led to a commit.
    EXPECT_EQ(Fractal->GetGestureCorners(), nullptr);
    if (Case.Caption == nullptr) {
      EXPECT_EQ(Steps(*Fractal), StepsBefore);
      EXPECT_EQ(LocationText(Layer), Location);
    } else {
      EXPECT_EQ(Steps(*Fractal), StepsBefore + 1);
      EXPECT_EQ(LastCaption(*Fractal), Case.Caption);
    }
  }
}

TEST_F(InteractiveFractal, GesturePansCarryTheirRemainders) {
  auto Fractal = NewDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  auto Reference = NewDocument();
  const long double Pixel = PixelSize(Layer);
  Fractal->HandleGesture(fgBegin, {0, 0}, 0);
  // Each 0.7 alone is less than a pixel, so the fraction has to be carried over: 0.7, then 1.4
  // moves one and leaves 0.4, 1.1 moves one and leaves 0.1, then 0.8, and 1.5 moves the third and
  // leaves 0.5.
  for (int32_t I = 0; I < 5; ++I) Fractal->HandleGesture(fgPanHor, {0, 0}, 0.7);
  EXPECT_TRUE(Fractal->GetGestureFlags().Contains(fgPanHor));
  Fractal->HandleGesture(fgEnd, {0, 0}, 0);
  // 3.5 pixels: three moved, the half left over.
  ExpectSamePoint(InteractivePointAt(Layer, 60, 40), InteractivePointAt(FirstLayer(*Reference), 57, 40), Pixel * 1e-3);
}

TEST_F(InteractiveFractal, SelectionZoomInAndOutAreInverse) {
  auto Fractal = NewDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  auto Reference = NewDocument();
  TLayer& Old = FirstLayer(*Reference);
  const long double Pixel = PixelSize(Layer);
  // The box's corners for a quarter-height box right of the centre.
  TAnimatedCorners Corners(1.5);
  Corners.Scale(0.5);
  Corners.Translate(0.25, 0);
  // Scale and Translate describe the box inside the window, in units of the image height, so 0.25
  // is 20 of 80 pixels. Invert turns this into the transformation that brings the box to full
  // size, which is what ZoomToCorners takes: a box of scale 0.5 yields magnification 2.
  Corners.Invert();

  const int32_t StepsBefore = Steps(*Fractal);
  Fractal->ZoomToCorners(Corners, true, false);
  EXPECT_EQ(LastCaption(*Fractal), "Zoom In");
  EXPECT_NEAR(double(Magnification(Layer)), 2, 1e-6);
  // The box's centre, 20 pixels right of the image centre, is the new centre.
  ExpectSamePoint(InteractivePointAt(Layer, 60, 40), InteractivePointAt(Old, 80, 40), Pixel * 1e-3);

  // The same corners are passed again without another inversion; zooming out applies the opposite
  // change and so returns to magnification 1 and the old centre. The two zooms remain separate
  // steps.
  Fractal->ZoomOutToCorners(Corners, true);
  EXPECT_EQ(LastCaption(*Fractal), "Zoom Out");
  EXPECT_EQ(Steps(*Fractal), StepsBefore + 2);
  EXPECT_NEAR(double(Magnification(Layer)), 1, 1e-6);
  ExpectSamePoint(InteractivePointAt(Layer, 60, 40), InteractivePointAt(Old, 60, 40), Pixel * 1e-3);
}

TEST_F(InteractiveFractal, SelectionZoomReachesLockedLayersOnlyWhenAsked) {
  for (const bool AllLayers : {false, true}) {
    SCOPED_TRACE(AllLayers ? "all layers" : "editable layers");
    auto Fractal = NewDocument();
    TLayer* Locked = Fractal->NewLayer("Locked");
    Fractal->BeginUpdate();
    Locked->SetEditable(false);
    Fractal->EndUpdate("Lock");
    // Index 1 holds the original layer, not the new one. The checks depend on the two being
    // different layers: without AllLayers, one must reach 4 while the other stays at 1.
    TLayer* Editable = LayersOf(*Fractal)[1];
    TAnimatedCorners Corners(1.5);
    Corners.Scale(4);
    Fractal->ZoomToCorners(Corners, false, AllLayers);
    EXPECT_NEAR(double(Magnification(*Editable)), 4, 1e-6);
    EXPECT_NEAR(double(Magnification(*Locked)), AllLayers ? 4 : 1, 1e-6);
  }
}

// Adds what the crop tests need: a layer with painted content whose pixels can be compared before
// and after.
class InteractiveCrop : public InteractiveFractal {
protected:
  // A document whose layer holds a finished image.
  std::unique_ptr<TInteractiveFractal> CalculatedDocument() {
    auto Fractal = NewDocument();
    TLayer& Layer = FirstLayer(*Fractal);
    // The engine must be idle before painting, both because a crop during a calculation takes the
    // recalculating path and so that nothing else writes to the image.
    Layer.StopCalculation();
    Paint(Layer.GetImage(), 3);
    Layer.SetImageModified(true);
    return Fractal;
  }
  // The pixels of Rect of Image.
  static std::vector<uint16_t> PixelsIn(TLayerImage& Image, const TRect& Rect) {
    std::vector<uint16_t> Result;
    for (int32_t Y = Rect.Top; Y < Rect.Bottom; ++Y)
      for (int32_t X = Rect.Left; X < Rect.Right; ++X) Result.push_back(Image.GetPixelIndex(X, Y));
    return Result;
  }
};

TEST_F(InteractiveCrop, InsideAndIdleKeepsTheImage) {
  auto Fractal = CalculatedDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  auto Reference = NewDocument();
  TLayer& Old = FirstLayer(*Reference);
  const long double Pixel = PixelSize(Layer);
  const TRect Kept{10, 10, 70, 50};
  const std::vector<uint16_t> Expected = PixelsIn(Layer.GetImage(), Kept);
  TFakeCalculateEngine& Engine = Engines.EngineOf(Layer);
  const int32_t StepsBefore = Steps(*Fractal);

  Fractal->Crop({10, 10}, {70, 50});
  EXPECT_EQ(Fractal->GetImageWidth(), 60);
  EXPECT_EQ(Fractal->GetImageHeight(), 40);
  EXPECT_EQ(Steps(*Fractal), StepsBefore + 1);
  EXPECT_EQ(LastCaption(*Fractal), "Crop");
  // The stored calculation is cropped with the image, in the layer's pixels.
  EXPECT_EQ(Engine.Crops, 1);
  EXPECT_EQ(Engine.LastCrop, Rect(10, 10, 70, 50));
  EXPECT_TRUE(Layer.GetImageModified());
  ASSERT_EQ(Layer.GetImage().GetWidth(), 60);
  EXPECT_EQ(PixelsIn(Layer.GetImage(), TRect{0, 0, 60, 40}), Expected);
  // Magnification relates to the image height: keeping 40 of 80 rows doubles it to 2 while each
  // pixel covers the same part of the plane. That is why the old pixels can be reused without
  // calculating.
  EXPECT_NEAR(double(Magnification(Layer)), 2, 1e-9);
  // The rectangle's centre is the new centre; pixels keep their size.
  ExpectSamePoint(InteractivePointAt(Layer, 30, 20), InteractivePointAt(Old, 40, 30), Pixel * 1e-3);
  EXPECT_NEAR(double(PixelSize(Layer) / Pixel), 1, 1e-6);
  // Neither the pause of the display nor the update may be left open after the crop.
  EXPECT_EQ(Fractal->GetUpdateManager()->GetPauseCount(), 0);
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);

  // Undo brings the image and the size back.
  Fractal->GetHistory()->Undo();
  EXPECT_EQ(Fractal->GetImageWidth(), 120);
}

TEST_F(InteractiveCrop, ReachingOutsideOrCalculatingRecalculates) {
  for (const bool Outside : {false, true}) {
    SCOPED_TRACE(Outside ? "outside" : "calculating");
    auto Fractal = Outside ? CalculatedDocument() : NewDocument();
    TLayer& Layer = FirstLayer(*Fractal);
    TFakeCalculateEngine& Engine = Engines.EngineOf(Layer);
    if (!Outside) {
      Layer.RequestRecalculation("Go");
      ASSERT_TRUE(Fractal->IsCalculating());
    }
    // Taken after RequestRecalculation, so that the start made by the test's own request is not
    // mistaken for one caused by the crop.
    const int32_t Starts = Engine.Starts;
    if (Outside)
      Fractal->Crop({-10, 0}, {50, 40});
    else
      Fractal->Crop({10, 10}, {70, 50});
    EXPECT_EQ(Fractal->GetImageWidth(), 60);
    EXPECT_EQ(Engine.Crops, 0);
    EXPECT_GT(Engine.Starts, Starts);
    EXPECT_EQ(LastCaption(*Fractal), "Crop");
    EXPECT_NEAR(double(Magnification(Layer)), 2, 1e-9);
  }
}

TEST_F(InteractiveCrop, EmptyRectanglesAndOverflowingMagnificationsAreIgnored) {
  auto Fractal = CalculatedDocument();
  TLayer& Layer = FirstLayer(*Fractal);
  const std::string Location = LocationText(Layer);
  const int32_t StepsBefore = Steps(*Fractal);
  // No width, a bottom above the top, and both corners swapped. The last shows that the corners
  // are not put in order: the second must lie to the right of and below the first.
  Fractal->Crop({10, 10}, {10, 50});
  Fractal->Crop({10, 10}, {70, 5});
  Fractal->Crop({70, 50}, {10, 10});
  EXPECT_EQ(Fractal->GetImageWidth(), 120);
  Fractal->BeginUpdate();
  Layer.GetMapping()->GetMagnification()->SetText("1e4000");
  Fractal->EndUpdate("Deep");
  const std::string Deep = LocationText(Layer);
  Fractal->Crop({10, 10}, {70, 50});
  EXPECT_EQ(Fractal->GetImageWidth(), 120);
  EXPECT_EQ(LocationText(Layer), Deep);
  // The one added step is the "Deep" edit; none of the four crops contributes. The last one was
  // refused because halving the height would have doubled 1e4000.
  EXPECT_EQ(Steps(*Fractal), StepsBefore + 1);
  // Confirms that the new magnification was really accepted, so that the refused crop was tried on
  // the deep location.
  EXPECT_NE(Location, Deep);
}

// The corner pixels are taken in the layers' own pixels, twice the
// document's with anti-aliasing; every visited layer keeps its pixels under
// the new calculation and ends its corner update.
TEST_F(InteractiveFractal, TheZoomOutActionWorksInTheLayersPixels) {
  for (const bool AntiAliasing : {false, true}) {
    SCOPED_TRACE(AntiAliasing ? "anti-aliased" : "plain");
    auto Fractal = NewDocument();
    Fractal->SetAntiAliasing(AntiAliasing);
    Fractal->StopLayers();
    TLayer& Layer = FirstLayer(*Fractal);
    const double F = AntiAliasing ? 2 : 1;
    TAnimatedCorners Corners(1.5);
    Corners.Scale(0.5);
    Corners.Translate(0.25, -0.125);
    TZoomOutAction Action(*Fractal, Corners, true);
    // (W div 2 + H cx) f, (H div 2 + H cy) f with the first corner (-0.375 + 0.25, -0.25 - 0.125).
    EXPECT_DOUBLE_EQ(Action.GetPosition(0).X, (60 + 80 * -0.125) * F);
    EXPECT_DOUBLE_EQ(Action.GetPosition(0).Y, (40 + 80 * -0.375) * F);
    // Has to be read before Enumerate, which gives the layer its new mapping; afterwards the same
    // pixel names another point.
    const TPlanePoint Target = InteractivePointAt(Layer, Action.GetPosition(0).X, Action.GetPosition(0).Y);
    Fractal->BeginUpdate();
    Fractal->GetLayers().Enumerate(Action);
    // These checks come before EndUpdate, so they see the state that the action itself leaves
    // behind for each layer.
    EXPECT_FALSE(Layer.GetClearOnStart());
    EXPECT_EQ(Layer.GetMapping()->GetLocationLock(), 0);
    EXPECT_FALSE(Layer.GetMapping()->GetCornerChangePending());
    Fractal->EndUpdate("Zoom Out");
    // The first corner's point is the new top left.
    ExpectSamePoint(InteractivePointAt(Layer, 0, 0), Target, PixelSize(Layer) * 1e-3);
    EXPECT_NEAR(double(Magnification(Layer)), 2, 1e-6);
  }
}

TEST_F(InteractiveCrop, AnAntiAliasedImageIsCroppedInItsOwnPixels) {
  auto Fractal = NewDocument();
  Fractal->SetAntiAliasing(true);
  Fractal->StopLayers();
  TLayer& Layer = FirstLayer(*Fractal);
  Layer.StopCalculation();
  ASSERT_EQ(Layer.GetImage().GetWidth(), 240);
  Paint(Layer.GetImage(), 5);
  Layer.SetImageModified(true);
  auto Reference = NewDocument();
  // Without this the reference would count in document pixels, and (80, 60) would name a different
  // point from the one in the doubled image.
  Reference->SetAntiAliasing(true);
  const long double Pixel = PixelSize(Layer);
  // The document rectangle (10, 10) to (70, 50) doubled. It covers 120 x 80 layer pixels, which
  // becomes the whole image after the crop.
  const std::vector<uint16_t> Expected = PixelsIn(Layer.GetImage(), TRect{20, 20, 140, 100});

  Fractal->Crop({10, 10}, {70, 50});
  ASSERT_EQ(Layer.GetImage().GetWidth(), 120);
  ASSERT_EQ(Layer.GetImage().GetHeight(), 80);
  EXPECT_EQ(PixelsIn(Layer.GetImage(), TRect{0, 0, 120, 80}), Expected);
  // The centre of the doubled rectangle is ((20 + 140) / 2, (20 + 100) / 2) = (80, 60), and it
  // must end up at the centre (60, 40) of the new 120 x 80 image.
  ExpectSamePoint(InteractivePointAt(Layer, 60, 40), InteractivePointAt(FirstLayer(*Reference), 80, 60), Pixel * 1e-3);
}

TEST_F(InteractiveFractal, ThePlainDisplayTakesNoSelection) {
  auto Fractal = NewDocument();
  // A document without a selection display gives null, and so does a null document, so callers
  // have to test the result before using it.
  EXPECT_EQ(FindSelectionDisplay(Fractal.get()), nullptr);
  EXPECT_EQ(FindSelectionDisplay(nullptr), nullptr);
}

}  // namespace
