// Graphic controls (controls without a view of their own: the track bar, the
// speed button) in a shown form, on every kind of windowed parent: directly
// on the form, in a group box, on a tab sheet and on a panel. Each shows its
// pixels where its bounds put it, stacks with its windowed siblings in z
// order, and takes the clicks that land on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/TrackBar.h"
#include "general/OrvaneWinApi.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/controls/FormGuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

namespace {

struct TGraphicGuiLog : TObject {
  std::vector<std::string> Clicks;
  void Click(TObject* Sender) { Clicks.push_back(static_cast<TComponent*>(Sender)->GetName()); }
};

// A parent and the graphic controls placed on it.
struct TGraphicGuiParent {
  const char* Name;
  TWinControl* Parent;
  TAdvTrackBar* Bar;
  TAdvSpeedButton* Button;
};

class GraphicControlsGuiTest : public FormGuiTest {
protected:
  GraphicControlsGuiTest() : FormGuiTest("Graphic controls", 480, 360) {}
  static void SetUpTestSuite() {
    StartControls();
    StartAdvButtons();
    RegisterTrackBarClasses();
  }

  // A track bar and a speed button on Parent, named after it.
  TGraphicGuiParent Place(const char* Name, TWinControl* Parent, int32_t Left, int32_t Top) {
    auto* Bar = new TAdvTrackBar(Form);
    Bar->SetName(std::string(Name) + "Bar");
    Bar->SetBounds(Left, Top, 160, 24);
    Bar->SetPosition(40);
    Bar->SetParent(Parent);
    auto* Button = new TAdvSpeedButton(Form);
    Button->SetName(std::string(Name) + "Button");
    Button->SetBounds(Left, Top + 30, 60, 24);
    Button->SetCaption("Go");
    Button->SetParent(Parent);
    Button->OnClick = TNotifyEvent(&Log, &TGraphicGuiLog::Click);
    return {Name, Parent, Bar, Button};
  }

  // The widget whose top-left corner is the origin of Parent's client
  // coordinates, where its children lie: a group box's content inside the
  // frame, else the parent's own view.
  static GtkWidget* ClientView(TWinControl* Parent) {
    OVControl* View = OVControl::cast(Parent->GetHandle());
    if (dynamic_cast<TGroupBox*>(Parent) != nullptr) return View->boxContent();
    return View->view();
  }
  // Control's rectangle in the toplevel's coordinates (those of a shot).
  TRect InWindow(TControl* Control) const {
    int X = 0, Y = 0;
    gtk_widget_translate_coordinates(ClientView(Control->GetParent()), Toplevel(), Control->GetLeft(),
                                     Control->GetTop(), &X, &Y);
    return Rect(X, Y, X + Control->GetWidth(), Y + Control->GetHeight());
  }
  // The pixels of Control's rectangle that differ from Background.
  int Drawn(const TWindowShot& Shot, TControl* Control, uint32_t Background) const {
    const TRect R = InWindow(Control);
    int Count = 0;
    for (int Y = std::max(0, R.Top); Y < std::min(Shot.H, R.Bottom); ++Y)
      for (int X = std::max(0, R.Left); X < std::min(Shot.W, R.Right); ++X)
        Count += !RgbNear(Shot.Pixel(X, Y), Background, 24);
    return Count;
  }
  // The parent's colour just right of Control, where nothing else lies.
  uint32_t BackgroundBeside(const TWindowShot& Shot, TControl* Control) const {
    const TRect R = InWindow(Control);
    return Shot.Pixel(R.Right + 6, (R.Top + R.Bottom) / 2);
  }
  // A left click in the middle of Control, put on the toplevel's window as
  // the window server would deliver it to the form.
  void Click(TControl* Control) {
    const TRect R = InWindow(Control);
    GdkWindow* Window = gtk_widget_get_window(Toplevel());
    const double X = (R.Left + R.Right) / 2.0, Y = (R.Top + R.Bottom) / 2.0;
    PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, X, Y);
    PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  }

  TGraphicGuiLog Log;
};

TEST_F(GraphicControlsGuiTest, TrackBarsAndSpeedButtonsPaintOnEveryKindOfParentAndTakeTheirClicks) {
  auto* Group = new TGroupBox(Form);
  Group->SetBounds(10, 80, 220, 100);
  Group->SetCaption("Group");
  Group->SetParent(Form);
  auto* Pages = new TPageControl(Form);
  Pages->SetBounds(240, 10, 230, 170);
  Pages->SetParent(Form);
  auto* Sheet = new TTabSheet(Form);
  Sheet->SetCaption("Sheet");
  Sheet->SetPageControl(Pages);
  auto* Panel = new TPanel(Form);
  Panel->SetBounds(240, 190, 230, 100);
  Panel->SetBevelOuter(bvNone);
  Panel->SetParent(Form);
  const std::vector<TGraphicGuiParent> Parents = {Place("Form", Form, 10, 10), Place("Group", Group, 8, 8),
                                                  Place("Sheet", Sheet, 8, 8), Place("Panel", Panel, 8, 8)};
  ShowActive();

  // The least a control draws: the track's groove and thumb, the button's
  // caption. Each parent's count is printed on failure.
  constexpr int BarMinimum = 500, ButtonMinimum = 40;
  const auto Counts = [&](const TGraphicGuiParent& P, int& Bar, int& Button) {
    const TWindowShot Shot(Toplevel());
    Bar = Drawn(Shot, P.Bar, BackgroundBeside(Shot, P.Bar));
    Button = Drawn(Shot, P.Button, BackgroundBeside(Shot, P.Button));
  };
  for (const TGraphicGuiParent& P : Parents) {
    SCOPED_TRACE(P.Name);
    int Bar = 0, Button = 0;
    EXPECT_TRUE(PumpUntil([&] {
      Counts(P, Bar, Button);
      return Bar >= BarMinimum && Button >= ButtonMinimum;
    })) << "track bar " << Bar << " pixels, speed button " << Button;
  }

  // The clicks reach the button under the pointer, wherever its parent's
  // client area starts.
  for (const TGraphicGuiParent& P : Parents) {
    Log.Clicks.clear();
    Click(P.Button);
    EXPECT_TRUE(PumpUntil([&] { return !Log.Clicks.empty(); })) << P.Name;
    PumpUntilIdle();
    EXPECT_EQ(Log.Clicks, (std::vector<std::string>{std::string(P.Name) + "Button"}));
  }
}

TEST_F(GraphicControlsGuiTest, GraphicControlsStackWithTheirWindowedSiblingsInZOrder) {
  // Below: a red panel, then a track bar over it. Above: a track bar, then a
  // red panel over it.
  const auto RedPanel = [&](int32_t Left) {
    auto* Panel = new TPanel(Form);
    Panel->SetBounds(Left, 20, 200, 60);
    Panel->SetBevelOuter(bvNone);
    Panel->SetColor(clRed);
    Panel->SetParent(Form);
    return Panel;
  };
  const auto TrackBar = [&](int32_t Left) {
    auto* Bar = new TAdvTrackBar(Form);
    Bar->SetBounds(Left, 38, 160, 24);
    Bar->SetParent(Form);
    return Bar;
  };
  RedPanel(10);
  TAdvTrackBar* Over = TrackBar(30);
  TAdvTrackBar* Under = TrackBar(260);
  RedPanel(240);
  ShowActive();
  constexpr uint32_t Red = 0xFF0000;
  int Shown = 0, Hidden = 0;
  EXPECT_TRUE(PumpUntil([&] {
    const TWindowShot Shot(Toplevel());
    Shown = Drawn(Shot, Over, Red);
    Hidden = Drawn(Shot, Under, Red);
    const TRect Covered = InWindow(Under);
    return Shown >= 500 && Hidden == 0 && RgbNear(Shot.Pixel(Covered.Left + 2, Covered.Top + 2), Red, 8);
  })) << "the upper track bar shows " << Shown << " pixels over the panel, the covered one " << Hidden;
}

}  // namespace
