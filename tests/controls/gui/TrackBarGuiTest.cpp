// The track bar and the credits list in a shown form: both on the screen
// (the thumb where the position puts it, the credits' texts in their
// columns) and a real drag of the thumb with the pointer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrls.h"
#include "controls/CreditsList.h"
#include "controls/TrackBar.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/controls/FormGuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

namespace {

// The window as the X server shows it, in RGB words.
using TTrackBarGuiShot = TWindowShot;

bool TrackBarGuiNear(uint32_t A, uint32_t B) { return RgbNear(A, B, 12); }

// Changes and mouse events are counted apart, because a drag is expected to raise OnChange but
// none of the bar's mouse events. Interiors keeps the painted rectangles in order, the latest
// last.
struct TTrackBarGuiLog : TObject {
  int32_t Changes = 0;
  int32_t MouseEvents = 0;
  std::vector<TRect> Interiors;
  void Change(TObject*) { ++Changes; }
  void Mouse(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++MouseEvents; }
  void Move(TObject*, TShiftState, int32_t, int32_t) { ++MouseEvents; }
  void Interior(TObject*, TCanvas&, const TRect& R) { Interiors.push_back(R); }
};

class TrackBarGuiTest : public FormGuiTest {
protected:
  TrackBarGuiTest() : FormGuiTest("Track bar", 320, 240) {}
  static void SetUpTestSuite() {
    StartControls();
    RegisterTrackBarClasses();
    RegisterCreditsListClasses();
  }

  TTrackBarGuiLog Log;
};

TEST_F(TrackBarGuiTest, ATrackBarAndACreditsListShowAndTheThumbFollowsADrag) {
  auto* Panel = new TPanel(Form);
  Panel->SetBounds(0, 0, 320, 60);
  Panel->SetParent(Form);
  auto* Bar = new TAdvTrackBar(Form);
  Bar->SetBounds(20, 20, 200, 24);
  Bar->SetPosition(25);
  Bar->SetParent(Panel);
  // Hooked up after SetPosition(25), so that setting the start position cannot add to Log.Changes.
  Bar->OnChange = TNotifyEvent(&Log, &TTrackBarGuiLog::Change);
  Bar->OnMouseDown = TMouseEvent(&Log, &TTrackBarGuiLog::Mouse);
  Bar->OnMouseUp = TMouseEvent(&Log, &TTrackBarGuiLog::Mouse);
  Bar->OnMouseMove = TMouseMoveEvent(&Log, &TTrackBarGuiLog::Move);
  Bar->OnPaintInterior = TPaintInteriorEvent(&Log, &TTrackBarGuiLog::Interior);

  auto* Credits = new TCreditsList(Form);
  Credits->SetBounds(10, 70, 300, 150);
  Credits->SetParent(Form);
  Credits->BeginUpdate();
  Credits->SetCount(3);
  const char* Authors[] = {"Ann Author", "Bob Builder", "Cid"};
  const char* Dates[] = {"2001-02-03", "2004", "2010-11-12"};
  for (int32_t I = 0; I < 3; ++I) {
    Credits->SetAuthor(I, Authors[I]);
    Credits->SetDate(I, Dates[I]);
  }
  Credits->EndUpdate();
  // One header line and three rows of 17 pixels make 68. The ink checks below rest on the same
  // grid: header at 0 to 16, first row at 17 to 33, empty ground from 68.
  EXPECT_EQ(Credits->GetVertScrollBar().GetRange(), 4 * 17);

  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel())) != FALSE; }));
  // The margin stays 0 until a painting sets it, so the geometry below cannot be read earlier.
  ASSERT_TRUE(PumpUntil([&] { return Bar->GetTrackMargin() > 0; })) << "the track bar was painted";
  PumpUntilIdle();
  ASSERT_FALSE(Log.Interiors.empty());
  const TRect Content = Log.Interiors.back();
  EXPECT_EQ(Bar->GetTrackMargin(), Content.Left + 1);
  EXPECT_GE(Content.Left, 3);
  EXPECT_LE(Content.Right, 197);
  // With a margin of 4, Span is 200 - 8 - 1 = 191. Position 25 then gives 47.75, which MulDiv
  // rounds to 48, and the thumb stands at 52.
  const int32_t M = Bar->GetTrackMargin(), Span = 200 - 2 * M - 1;
  EXPECT_EQ(Bar->GetThumbX(), MulDiv(25, Span, 100) + M);
  Form->Invalidate();
  PumpUntilIdle();

  {
    // A point of the list below its rows. A pixel of 0 is taken as not drawn yet, so shots are
    // repeated until the list's ground is on the screen.
    const TPoint Probe = InWindow(Credits, 5, 100);
    ASSERT_TRUE(PumpUntil([&] {
      TTrackBarGuiShot Shot(Toplevel());
      return Shot.Pixbuf != nullptr && Shot.Pixel(Probe.X, Probe.Y) != 0;
    }));
    TTrackBarGuiShot Shot(Toplevel());
    ASSERT_NE(Shot.Pixbuf, nullptr);
    // The thumb: its rectangle differs from the same rows far from it.
    const int32_t Thumb = Bar->GetThumbX();
    bool ThumbShown = false;
    // Scans the bar's lower 14 rows around the thumb against points 100 pixels further right,
    // still inside the 200 pixel wide bar. One differing pixel is enough.
    for (int32_t Y = 24 - 14; Y < 24 && !ThumbShown; ++Y)
      for (int32_t X = Thumb - 6; X < Thumb + 6 && !ThumbShown; ++X) {
        const TPoint On = InWindow(Bar, X, Y), Off = InWindow(Bar, X + 100, Y);
        ThumbShown = !TrackBarGuiNear(Shot.Pixel(On.X, On.Y), Shot.Pixel(Off.X, Off.Y));
      }
    EXPECT_TRUE(ThumbShown);
    // The credits: ink in the author header and in the first row's author
    // and date cells; nothing below the last row.
    TBitmap Measure;
    Measure.SetSize(1, 1);
    Measure.GetCanvas().GetFont().Assign(Credits->GetFont());
    const int32_t DateW = Credits->DateColumnWidth(Measure.GetCanvas());
    // Tells whether a pixel of the half-open rectangle, in the list's coordinates, differs from
    // the ground at (150, 120), which lies below the last row.
    const auto Ink = [&](int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
      const TPoint Ground = InWindow(Credits, 150, 120);
      const uint32_t Background = Shot.Pixel(Ground.X, Ground.Y);
      for (int32_t Y = Y0; Y < Y1; ++Y)
        for (int32_t X = X0; X < X1; ++X) {
          const TPoint P = InWindow(Credits, X, Y);
          if (!TrackBarGuiNear(Shot.Pixel(P.X, P.Y), Background)) return true;
        }
      return false;
    };
    const int32_t AuthorW = Credits->GetClientWidth() - DateW;
    EXPECT_TRUE(Ink(4, 2, 40, 15)) << "Author header";
    EXPECT_TRUE(Ink(AuthorW + 4, 2, AuthorW + 30, 15)) << "Date header";
    EXPECT_TRUE(Ink(2, 19, 40, 32)) << "first author";
    EXPECT_TRUE(Ink(AuthorW + 2, 19, AuthorW + 40, 32)) << "first date";
    EXPECT_FALSE(Ink(2, 4 * 17 + 2, AuthorW - 4, 4 * 17 + 30)) << "below the rows";
  }

  // A real drag: press on the thumb, move right with the button held, release.
  GdkWindow* Window = gtk_widget_get_window(Toplevel());
  const TPoint Start = InWindow(Bar, Bar->GetThumbX(), 18);
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, Start.X, Start.Y);
  PumpUntilIdle();
  EXPECT_EQ(Log.Changes, 0) << "pressed on the thumb's own column";
  PutMotionEvent(Window, Start.X + 40, Start.Y, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  // This move also goes 30 pixels down, to row 48 of a bar 24 high: the drag has to go on outside
  // the bar and follow the horizontal distance alone.
  PutMotionEvent(Window, Start.X + 60, Start.Y + 30, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, Start.X + 60, Start.Y + 30, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_FALSE(Bar->GetTracking());
  // One change for each move; the release comes where the last move ended and adds none.
  EXPECT_EQ(Log.Changes, 2);
  // With a margin of 4 the thumb ends at 52 + 60 = 112, and the position is 108 * 100 / 191,
  // rounded to 57. Computed back from 57 the thumb would be at 113, so it has to stay under the
  // pointer instead of snapping to the rounded position.
  const int32_t EndX = MulDiv(25, Span, 100) + M + 60;
  EXPECT_EQ(Bar->GetThumbX(), EndX);
  EXPECT_EQ(Bar->GetPosition(), MulDiv(EndX - M, 100, Span));
  EXPECT_EQ(Log.MouseEvents, 0);
  // After the release moves do nothing.
  PutMotionEvent(Window, Start.X, Start.Y);
  PumpUntilIdle();
  EXPECT_EQ(Log.Changes, 2);
}

}  // namespace
