// The control set's containers without a display: the group's scroll range,
// the scrolling control's paint hook, the scrolled display's background and
// the OpenGL panel's answers without a context.

#include "controls/AdvCtrlsPanels.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// The range is the greatest bottom edge among the children plus the margin. Upper ends at 20 + 100
// = 120 and Lower at 250 + 50 = 300, so the range is 300; without children it is 0.
TEST(AdvGroupTest, TheRangeFollowsTheLowestChildAtEveryAlignment) {
  TAdvGroup Group;
  EXPECT_EQ(Group.GetWidth(), 65);
  EXPECT_EQ(Group.GetHeight(), 49);
  EXPECT_FALSE(Group.GetAutoScroll());
  EXPECT_TRUE(Group.GetVertScrollBar().GetTracking());
  Group.UpdateScrollRange();
  EXPECT_EQ(Group.GetVertScrollBar().GetRange(), 0);
  auto* Upper = new TPanel(&Group);
  Upper->SetParent(&Group);
  Upper->SetBounds(0, 20, 40, 100);
  auto* Lower = new TPanel(&Group);
  Lower->SetParent(&Group);
  // Placing the child realigns the group, which takes the new range.
  Lower->SetBounds(0, 250, 40, 50);
  EXPECT_EQ(Group.GetVertScrollBar().GetRange(), 300);
  // Moving the child is enough to update the range: 400 + 50 = 450.
  Lower->SetTop(400);
  EXPECT_EQ(Group.GetVertScrollBar().GetRange(), 450);
  Group.GetVertScrollBar().SetMargin(8);
  // The changed height realigns the group, and the new range then includes the margin: 450 + 8 =
  // 458.
  Group.SetHeight(60);
  EXPECT_EQ(Group.GetVertScrollBar().GetRange(), 458);
}

// Paint notes whether the canvas holds a context and then raises, which lets the test look at the
// canvas both during and after a failed paint. PaintNow opens the protected handler to the test.
class TPanelsRaisingScroll : public TAdvScrollControl {
public:
  bool PaintedWithContext = false;
  void PaintNow(_cairo* Context) { PaintHandler(Context); }

protected:
  void Paint() override {
    PaintedWithContext = GetCanvas().IsPainting();
    throw std::runtime_error("paint failed");
  }
};

// The context belongs to a single paint call. If the canvas kept it after the exception, a later
// drawing call would use a context that may be gone.
TEST(AdvScrollControlTest, TheCanvasLosesThePaintContextAlsoWhenPaintRaises) {
  TPanelsRaisingScroll Control;
  // Never drawn into: Paint raises before anything draws.
  int Dummy = 0;
  EXPECT_THROW(Control.PaintNow(reinterpret_cast<_cairo*>(&Dummy)), std::runtime_error);
  EXPECT_TRUE(Control.PaintedWithContext);
  EXPECT_FALSE(Control.GetCanvas().IsPainting());
}

// The display covers columns 10 to 39 and rows 10 to 29, as Right and Bottom are exclusive. A
// frame one pixel wide lies around it at columns 9 and 40 and rows 9 and 30, and the surround
// begins beyond that.
TEST(AdvScrollDisplayTest, TheBackgroundSurroundsAFramedDisplay) {
  TAdvScrollDisplay Display;
  EXPECT_EQ(Display.GetDisplayRect(), Rect(10, 10, 40, 30));
  EXPECT_EQ(Display.GetColor(), TColor(0x929292));
  Display.SetBounds(0, 0, 60, 50);
  TBitmap Bitmap;
  Bitmap.SetSize(60, 50);
  Display.PaintBackground(Bitmap.GetCanvas());
  const TColor Window = ColorToRGB(clWindow);
  // The window colour counts as dark when its three channels add up to less than 192, an average
  // below 64. The surround is then the window colour itself, so the expectation holds under a
  // light and a dark system appearance.
  const bool Dark = (Window & 0xFF) + ((Window >> 8) & 0xFF) + ((Window >> 16) & 0xFF) < 192;
  const uint32_t Surround = Dark ? Window : 0x929292;
  const auto Pixel = [&Bitmap](int32_t X, int32_t Y) { return Bitmap.GetScanLine(Y)[X] & 0xFFFFFF; };
  // Two opposite corners, then the nearest pixels outside the frame: column 8 is left of it,
  // column 41 right of it and row 31 below it.
  for (const TPoint P : {Point(0, 0), Point(59, 49), Point(8, 20), Point(41, 20), Point(20, 31)})
    EXPECT_EQ(Pixel(P.X, P.Y), Surround) << P.X << "," << P.Y;
  for (const TPoint P : {Point(9, 9), Point(40, 30), Point(9, 20), Point(20, 30)})
    EXPECT_EQ(Pixel(P.X, P.Y), 0u) << P.X << "," << P.Y;
  // The first and the last pixel inside the display, which would turn black if the frame were
  // drawn one pixel too far in.
  EXPECT_EQ(Pixel(10, 10), ColorToRGB(clBtnFace) & 0xFFFFFF);
  EXPECT_EQ(Pixel(39, 29), ColorToRGB(clBtnFace) & 0xFFFFFF);
}

// The display reaches past the 30 x 20 client on each side, so its frame at -6 and 40 falls
// outside the bitmap and the face colour fills it completely.
TEST(AdvScrollDisplayTest, ADisplayLargerThanTheClientLeavesNoSurround) {
  TAdvScrollDisplay Display;
  Display.SetBounds(0, 0, 30, 20);
  Display.SetDisplayRect(Rect(-5, -5, 40, 40));
  TBitmap Bitmap;
  Bitmap.SetSize(30, 20);
  Display.PaintBackground(Bitmap.GetCanvas());
  // ASSERT ends the test at the first wrong pixel, where EXPECT could report up to 600 failures.
  for (int32_t Y = 0; Y < 20; ++Y)
    for (int32_t X = 0; X < 30; ++X) ASSERT_EQ(Bitmap.GetScanLine(Y)[X] & 0xFFFFFF, ColorToRGB(clBtnFace) & 0xFFFFFF);
}

TEST(AdvScrollDisplayTest, EverySizeChangeTellsTheOwner) {
  TAdvScrollDisplay Display;
  struct TCounter {
    int32_t Count = 0;
    void Heard(TObject*) { ++Count; }
  } Counter;
  Display.OnResizing = TNotifyEvent(&Counter, &TCounter::Heard);
  Display.SetBounds(0, 0, 60, 50);
  EXPECT_EQ(Counter.Count, 1);
  Display.SetBounds(10, 10, 60, 50);
  EXPECT_EQ(Counter.Count, 1) << "a move is no resize";
  Display.SetBounds(10, 10, 61, 50);
  EXPECT_EQ(Counter.Count, 2);
}

// The high word carries the thumb position, 20 in the first message and 0 in the second. The owner
// hears of both, so a position of 0 is not swallowed.
TEST(AdvScrollDisplayTest, EachScrollMessageTellsTheOwner) {
  TAdvScrollDisplay Display;
  struct TCounter {
    int32_t Count = 0;
    void Heard(TObject*) { ++Count; }
  } Counter;
  Display.OnScroll = TNotifyEvent(&Counter, &TCounter::Heard);
  Display.Perform(WM_HSCROLL, SB_THUMBPOSITION | (20 << 16));
  Display.Perform(WM_VSCROLL, SB_THUMBPOSITION);
  EXPECT_EQ(Counter.Count, 2);
}

// Calls that need a context must answer false or null, or simply return, while the panel has no
// view. Owners can therefore call them before the panel is shown.
TEST(AdvPanelTest, WithoutAViewThePanelHasNoContextAndNeverFails) {
  TAdvPanel Panel;
  EXPECT_FALSE(Panel.GetFullRepaint());
  EXPECT_TRUE(Panel.GetPaintInterior());
  EXPECT_FALSE(Panel.OpenGLReady());
  Panel.SetOpenGL(true);
  // No parent window: no view, so no context yet.
  EXPECT_FALSE(Panel.OpenGLReady());
  EXPECT_EQ(Panel.GetOpenGLContext(), nullptr);
  EXPECT_FALSE(Panel.Activate());
  // These two calls have no result to compare; the check is that they return without a context.
  Panel.Deactivate();
  Panel.FlushBuffer();
  EXPECT_FALSE(Panel.IsDrawable());
  Panel.SetHelpText("Help");
  EXPECT_EQ(GetControlHelpText(&Panel), "Help");
}

struct TPanelsActivateLog : TObject {
  bool Allow = true;
  void MouseActivate(TObject*, bool& CanActivate) { CanActivate = Allow; }
};

// Opens the protected MouseActivate, whose number is the answer the test compares.
class TPanelsActivatePanel : public TAdvPanel {
public:
  int32_t Answer() { return MouseActivate(); }
};

// Without a handler the answer is 1, the same as with a handler that permits, so merely assigning
// the event changes nothing. A refusal turns it into 3.
TEST(AdvPanelTest, ARefusedMouseActivationIsAnsweredThree) {
  TPanelsActivatePanel Panel;
  TPanelsActivateLog Log;
  EXPECT_EQ(Panel.Answer(), 1);
  Panel.OnMouseActivate = TMouseActivateEvent(&Log, &TPanelsActivateLog::MouseActivate);
  EXPECT_EQ(Panel.Answer(), 1);
  Log.Allow = false;
  EXPECT_EQ(Panel.Answer(), 3);
}

}  // namespace

// The module start of the test main registered them, as the program's
// start-up does.
TEST(AdvCtrlsPanelsRegistrationTest, TheClassesAndTheirAdditionsArePublished) {
  for (const char* Name : {"TAdvListBox", "TAdvCheckListBox", "TAdvTreeView", "TAdvListView", "TAdvScrollControl",
                           "TAdvGroup", "TAdvScrollDisplay", "TAdvPanel", "TAdvGroupBox", "TAdvPageControl",
                           "TAdvStatusBar", "TAdvCustomColorBox", "TAdvColorBox", "TAdvSplitter",
                           "TAdvResizableDialog"})
    EXPECT_NE(GetClass(Name), nullptr) << Name;
  TAdvPanel Panel;
  for (const char* Name : {"OpenGL", "PaintInterior", "Scaled", "HelpText", "Caption"})
    EXPECT_NE(GetPropInfo(Panel, Name), nullptr) << Name;
  TAdvColorBox Box;
  for (const char* Name : {"Color", "Opacity", "CheckerSize", "DualView", "BorderStyle", "HelpText"})
    EXPECT_NE(GetPropInfo(Box, Name), nullptr) << Name;
}

namespace {

struct TPanelsHelpLog {
  // The help handler is a plain function pointer without room for an object, so the log has to be
  // static. It outlives a single check, which is why the guard empties it.
  static inline std::vector<std::pair<int32_t, intptr_t>> Calls;
  static bool Handler(int32_t Command, intptr_t Data) {
    Calls.emplace_back(Command, Data);
    return false;
  }
};

// Restores the help command handler however the test ends.
struct TPanelsHelpGuard {
  // Installing the handler returns the former one, which the destructor puts back. Clearing the
  // log here lets each container check count from zero.
  TPanelsHelpGuard() : Previous(SetAdvHelpCommandHandler(&TPanelsHelpLog::Handler)) { TPanelsHelpLog::Calls.clear(); }
  ~TPanelsHelpGuard() { SetAdvHelpCommandHandler(Previous); }
  TAdvHelpCommandHandler Previous;
};

// A container made in code, with a label and a colour swatch that has a
// help context.
template <class T>
void PanelsCheckContainer(T& Container) {
  Container.SetBounds(0, 0, 200, 100);
  auto* Label = new TAdvLabel(&Container);
  Label->SetParent(&Container);
  Label->SetBounds(10, 10, 60, 17);
  auto* Box = new TAdvColorBox(&Container);
  Box->SetParent(&Container);
  Box->SetBounds(100, 40, 50, 30);
  Box->SetHelpContext(77);
  // Keyboard cues reach the label.
  const int32_t Before = Label->GetCueRepaintCount();
  Container.Perform(WM_UPDATEUISTATE, WPARAM(UIS_CLEAR) | (WPARAM(UISF_HIDEACCEL) << 16), 0);
  EXPECT_EQ(Label->GetCueRepaintCount(), Before + 1);
  // A help request over the swatch shows its context as a pop-up.
  TPanelsHelpGuard Guard;
  // The swatch covers x 100 to 149 and y 40 to 69, so the client point (110, 50) lies in it. The
  // help message carries screen coordinates, hence the conversion.
  const TPoint Screen = Container.ClientToScreen(Point(110, 50));
  Container.Perform(WM_HELP, 0, PointToLParam(Screen));
  // ASSERT, because the next line reads element 0 and must not run on an empty log.
  ASSERT_EQ(TPanelsHelpLog::Calls.size(), 1u);
  EXPECT_EQ(TPanelsHelpLog::Calls[0], (std::pair<int32_t, intptr_t>{HELP_CONTEXTPOPUP, 77}));
}

// Each container lives in a block of its own and is destroyed with its children before the next is
// built.
TEST(AdvContainersTest, HelpRequestsAndKeyboardCuesGoOnToTheGraphicChildren) {
  {
    SCOPED_TRACE("panel");
    TAdvPanel Panel;
    PanelsCheckContainer(Panel);
  }
  {
    SCOPED_TRACE("group box");
    TAdvGroupBox Box;
    PanelsCheckContainer(Box);
  }
  {
    SCOPED_TRACE("group");
    TAdvGroup Group;
    PanelsCheckContainer(Group);
  }
}

// A panel with a text answers 1 and sends the text command instead of looking for a child under
// the point.
TEST(AdvContainersTest, APanelsOwnHelpTextComesFirst) {
  TAdvPanel Panel;
  Panel.SetHelpText("The fractal");
  TPanelsHelpGuard Guard;
  EXPECT_EQ(Panel.Perform(WM_HELP, 0, PointToLParam(Panel.ClientToScreen(Point(1, 1)))), 1);
  ASSERT_EQ(TPanelsHelpLog::Calls.size(), 1u);
  // Only the command is compared, since the log keeps the data of a text request as a bare number.
  EXPECT_EQ(TPanelsHelpLog::Calls[0].first, HELP_ADVHELPTEXT);
}

// Each page holds a label, and the second page is active. A count of 0 on the first label shows
// that the hidden page is left out, not just that the active one is served.
TEST(AdvContainersTest, ThePageControlPassesKeyboardCuesToTheActivePage) {
  TAdvPageControl Pages;
  auto* First = new TTabSheet(&Pages);
  First->SetPageControl(&Pages);
  auto* Second = new TTabSheet(&Pages);
  Second->SetPageControl(&Pages);
  auto* OnFirst = new TAdvLabel(First);
  OnFirst->SetParent(First);
  auto* OnSecond = new TAdvLabel(Second);
  OnSecond->SetParent(Second);
  Pages.SetActivePage(Second);
  Pages.Perform(WM_UPDATEUISTATE, WPARAM(UIS_CLEAR) | (WPARAM(UISF_HIDEACCEL) << 16), 0);
  EXPECT_EQ(OnFirst->GetCueRepaintCount(), 0);
  EXPECT_EQ(OnSecond->GetCueRepaintCount(), 1);
}

}  // namespace
