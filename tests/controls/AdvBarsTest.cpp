#include "controls/AdvBars.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"

// Dock bars, tool panels and the tool windows' drag docking without a
// display: the layout of the panels, minimum sizes, the splitter and the
// grip, opening and closing, the drag target and the reordering at a drop,
// the dock request's encoding, close = hide and the opacity keys. (Real
// windows, painting and synthesized drags: gui/AdvBarsGuiTest.)

namespace {

// A tool window of 200 x 150 whose minimum height is 40 (a panel needs
// 40 + 2 + 22 = 64 for it).
class TAdvBarsTestForm : public TToolForm {
public:
  TAdvBarsTestForm(TToolConfig* Config, TCustomToolPanel* Panel) : TToolForm(Config, Panel) {
    SetBounds(0, 0, 200, 150);
    GetConstraints().SetMinHeight(40);
  }
};
class TBarsToolA : public TAdvBarsTestForm {
  using TAdvBarsTestForm::TAdvBarsTestForm;
};
// B is wide: its panel needs 250 + 2.
class TBarsToolB : public TAdvBarsTestForm {
public:
  TBarsToolB(TToolConfig* Config, TCustomToolPanel* Panel) : TAdvBarsTestForm(Config, Panel) {
    GetConstraints().SetMinWidth(250);
  }
};
class TBarsToolC : public TAdvBarsTestForm {
  using TAdvBarsTestForm::TAdvBarsTestForm;
};
class TBarsToolD : public TAdvBarsTestForm {
  using TAdvBarsTestForm::TAdvBarsTestForm;
};
class TBarsToolAbsent : public TAdvBarsTestForm {
  using TAdvBarsTestForm::TAdvBarsTestForm;
};

// A document window 600 x 400 at (100, 100) with a dock bar along its right
// side.
class TBarsDocument : public TForm {
public:
  explicit TBarsDocument(TComponent* Owner) : TForm(Owner) {}
};

class AdvBarsTest : public testing::Test {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  void SetUp() override {
    Manager = std::make_unique<TToolManager>(nullptr);
    Manager->RegisterTool<TBarsToolA>();
    Manager->RegisterTool<TBarsToolB>();
    Manager->RegisterTool<TBarsToolC>();
    Manager->RegisterTool<TBarsToolD>();
    Document.reset(CreateForm<TBarsDocument>(nullptr));
    Document->SetBounds(100, 100, 600, 400);
    Bar = new TAdvDockBar(Document.get());
    Bar->SetParent(Document.get());
    Bar->SetAlign(alRight);
    Bar->SetManager(Manager.get());
  }
  void TearDown() override {
    Document.reset();
    Manager.reset();
  }

  TToolConfig* Config(int32_t Index) const { return Manager->GetConfig(Index); }
  TToolPanel* Panel(int32_t Index) const { return Bar->GetPanel(Index); }
  // Docks the tool at Index open (Open follows the config's Visible) or
  // closed with its stored height.
  void Dock(int32_t Index, int32_t Height, bool Open = true) {
    Config(Index)->SetHeight(Height);
    Config(Index)->SetVisible(Open);
    Config(Index)->SetDocked(true);
  }
  void SetBarHeight(int32_t Height) {
    Document->SetHeight(Height);
    ASSERT_EQ(Bar->GetHeight(), Height);
    Bar->LayoutPanels();
  }
  std::vector<int32_t> Heights(int32_t Count) const {
    std::vector<int32_t> Result;
    for (int32_t I = 0; I < Count; ++I) Result.push_back(Panel(I)->GetHeight());
    return Result;
  }
  std::vector<bool> ExpandedFlags(int32_t Count) const {
    std::vector<bool> Result;
    for (int32_t I = 0; I < Count; ++I) Result.push_back(Panel(I)->GetExpanded());
    return Result;
  }
  std::vector<std::string> ConfigClasses() const {
    std::vector<std::string> Result;
    for (int32_t I = 0; I < Manager->GetConfigCount(); ++I) Result.push_back(Config(I)->GetToolClass()->ClassName());
    return Result;
  }

  std::unique_ptr<TToolManager> Manager;
  std::unique_ptr<TForm> Document;
  TAdvDockBar* Bar = nullptr;
};

TEST_F(AdvBarsTest, PanelsFollowTheConfigsAndShowOnlyWhileDocked) {
  ASSERT_EQ(Bar->GetPanelCount(), 4);
  for (int32_t I = 0; I < 4; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Panel(I)->GetConfig(), Config(I));
    EXPECT_EQ(Panel(I)->GetParent(), Bar);
    EXPECT_FALSE(Panel(I)->GetVisible());
    EXPECT_EQ(Panel(I)->GetForm(), nullptr);
    EXPECT_EQ(Panel(I)->GetCaptionButton()->GetBoundsRect(), Rect(2, 3, 18, 19));
    EXPECT_EQ(Panel(I)->GetCaptionButton()->GetHint(), "Show|");
    EXPECT_FALSE(Panel(I)->GetCaptionButton()->GetGlyph().GetEmpty()) << "the glyph resource was loaded";
  }
  EXPECT_EQ(Bar->GetRecentPanels(), (std::vector<TToolPanel*>{Panel(0), Panel(1), Panel(2), Panel(3)}));
  EXPECT_EQ(Bar->GetWidth(), 0) << "no tool docked: the bar takes no room";
  EXPECT_EQ(Bar->GetDockWidth(), 240);
  EXPECT_EQ(Bar->GetMinWidth(), 250 + 2 + 5 + 2) << "the widest panel's need counts also for a floating tool";

  Dock(0, 100);
  EXPECT_EQ(Bar->GetWidth(), 259) << "docking one gives DockWidth, at least MinWidth";
  EXPECT_EQ(Bar->GetLeft(), 600 - 259) << "grown leftwards: the right edge stays";
  EXPECT_TRUE(Panel(0)->GetVisible());
  ASSERT_NE(Panel(0)->GetForm(), nullptr);
  EXPECT_TRUE(Panel(0)->GetExpanded());
  EXPECT_TRUE(Panel(0)->GetForm()->GetVisible());
  EXPECT_EQ(Panel(0)->GetCaptionButton()->GetHint(), "Hide|");
  EXPECT_EQ(Panel(0)->GetForm()->GetBoundsRect(), Rect(1, 23, 1 + Panel(0)->GetWidth() - 2, Panel(0)->GetHeight() - 1));
  EXPECT_FALSE(Panel(1)->GetVisible());

  Config(0)->SetDocked(false);
  EXPECT_EQ(Bar->GetWidth(), 0);
  EXPECT_FALSE(Panel(0)->GetVisible());
  EXPECT_EQ(Panel(0)->GetForm(), nullptr);

  try {
    Bar->PanelByClass(ToolFormClass<TBarsToolAbsent>());
    ADD_FAILURE() << "found";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Tool class not found");
  }
  EXPECT_EQ(Bar->PanelByClass(ToolFormClass<TBarsToolC>()), Panel(2));
}

TEST_F(AdvBarsTest, MinimumSizes) {
  EXPECT_EQ(GetFormMinSize(nullptr), (TSize{0, 22}));
  EXPECT_EQ(GetFormMinSize(Config(0)->GetForm()), (TSize{2, 40 + 2 + 22}));
  EXPECT_EQ(GetFormMinSize(Config(1)->GetForm()), (TSize{252, 64}));
  // A minimum below 32 counts as 32; OnConstrainedResize has the last word.
  Config(2)->GetForm()->GetConstraints().SetMinHeight(10);
  EXPECT_EQ(GetFormMinSize(Config(2)->GetForm()), (TSize{2, 32 + 2 + 22}));
  struct TWidener : TObject {
    void Constrain(TObject*, int32_t& MinWidth, int32_t& MinHeight, int32_t&, int32_t&) {
      MinWidth = 100;
      MinHeight = 90;
    }
  } Widener;
  Config(2)->GetForm()->OnConstrainedResize = TConstrainedResizeEvent(&Widener, &TWidener::Constrain);
  EXPECT_EQ(GetFormMinSize(Config(2)->GetForm()), (TSize{102, 114}));
  Config(2)->GetForm()->OnConstrainedResize = {};

  Dock(0, 100);
  Dock(2, 100);
  EXPECT_EQ(Panel(0)->GetMinHeight(true), 64 + 4) << "above an expanded panel: the splitter strip";
  EXPECT_EQ(Panel(2)->GetMinHeight(true), 64) << "the docked window is a new one";
  EXPECT_EQ(Panel(0)->GetMinHeight(false), 22);
  EXPECT_TRUE(Panel(0)->HasExpandedBelow());
  EXPECT_FALSE(Panel(2)->HasExpandedBelow());
  EXPECT_TRUE(Panel(0)->IsOnSplitter(10, Panel(0)->GetHeight() - 4));
  EXPECT_FALSE(Panel(0)->IsOnSplitter(10, Panel(0)->GetHeight() - 5));
  EXPECT_FALSE(Panel(2)->IsOnSplitter(10, Panel(2)->GetHeight() - 1));
  EXPECT_TRUE(Panel(2)->IsOnCaption(10, 21));
  EXPECT_FALSE(Panel(2)->IsOnCaption(10, 22));
  EXPECT_EQ(Panel(0)->GetForm()->GetHeight(), Panel(0)->GetHeight() - 24 - 4);
}

// The layout of docked panels A, B, C (configs 0, 2, 3; B stays floating)
// in a bar of the given height; the panel area is one pixel taller.
struct TAdvBarsLayoutCase {
  const char* Name;
  int32_t BarHeight;
  std::vector<int32_t> Stored;
  bool AMostRecent;  // A reopened last: it collapses last
  std::vector<int32_t> Heights;
  std::vector<bool> Expanded;
};

TEST_F(AdvBarsTest, LayoutTable) {
  const TAdvBarsLayoutCase Cases[] = {
      // 300 + 100 spare: 33 each, the last takes the remainder.
      {"spare height spread", 399, {100, 100, 100}, false, {133, 133, 134}, {true, true, true}},
      // 900 into 400: 500 taken as ceil(500 / 3) = 167 twice and 166.
      {"even shrink rounded up", 399, {300, 300, 300}, false, {133, 133, 134}, {true, true, true}},
      // A can give only 32 above its 68: B gives the rest.
      {"shrink stops at the minimum", 299, {100, 400, 0}, false, {68, 232, 0}, {true, true, false}},
      // Minimums 68 + 68 + 56 = 192 > 150: B, then C (least recent) collapse.
      {"collapse by recency", 149, {100, 100, 100}, true, {106, 22, 22}, {true, false, false}},
      // Even the captions do not fit: every panel collapses and extends below.
      {"more minimum than the bar", 39, {100, 100, 100}, false, {22, 22, 22}, {false, false, false}},
  };
  for (const TAdvBarsLayoutCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetUp();
    const int32_t Tools[] = {0, 2, 3};
    for (size_t I = 0; I < 3; ++I)
      if (Case.Stored[I] != 0) Dock(Tools[I], Case.Stored[I]);
    if (Case.AMostRecent) Panel(0)->SetToolVisible(true);
    SetBarHeight(Case.BarHeight);
    std::vector<int32_t> Got;
    std::vector<bool> Expanded;
    for (const int32_t Tool : Tools) {
      if (!Config(Tool)->GetDocked()) {
        Got.push_back(0);
        Expanded.push_back(false);
        continue;
      }
      Got.push_back(Panel(Tool)->GetHeight());
      Expanded.push_back(Panel(Tool)->GetExpanded());
      EXPECT_TRUE(Panel(Tool)->GetOpen()) << "collapsing for lack of room keeps the user's wish";
    }
    EXPECT_EQ(Got, Case.Heights);
    EXPECT_EQ(Expanded, Case.Expanded);
    // Stacked from the top without gaps, at the grip's right.
    int32_t Y = 0;
    for (const int32_t Tool : Tools) {
      if (!Config(Tool)->GetDocked()) continue;
      EXPECT_EQ(Panel(Tool)->GetBoundsRect(), Rect(5, Y, 5 + Bar->GetDockWidth() + 1 - 5, Y + Panel(Tool)->GetHeight()));
      Y += Panel(Tool)->GetHeight();
    }
    TearDown();
  }
  SetUp();
}

TEST_F(AdvBarsTest, SetToolVisibleOpensClosesAndMakesThePanelTheMostRecent) {
  Dock(0, 100);
  Dock(2, 100, false);
  EXPECT_FALSE(Panel(2)->GetExpanded());
  EXPECT_EQ(Panel(2)->GetHeight(), 22);
  Panel(2)->SetToolVisible(true);
  EXPECT_TRUE(Config(2)->GetVisible());
  EXPECT_TRUE(Panel(2)->GetExpanded());
  EXPECT_EQ(Bar->GetRecentPanels().back(), Panel(2));
  Panel(0)->SetToolVisible(false);
  EXPECT_FALSE(Config(0)->GetVisible());
  EXPECT_FALSE(Panel(0)->GetExpanded());
  EXPECT_FALSE(Panel(0)->GetForm()->GetVisible());
  EXPECT_EQ(Bar->GetRecentPanels(), (std::vector<TToolPanel*>{Panel(1), Panel(3), Panel(2), Panel(0)}));
  // A rolled-up bar unrolls when a docked tool is opened.
  Bar->RollUp();
  EXPECT_EQ(Bar->GetWidth(), 9);
  EXPECT_FALSE(Panel(2)->GetVisible());
  Panel(0)->SetToolVisible(true);
  EXPECT_FALSE(Bar->GetRolledUp());
  EXPECT_EQ(Bar->GetWidth(), Bar->GetDockWidth());
  EXPECT_TRUE(Panel(2)->GetVisible());
  EXPECT_FALSE(Panel(1)->GetVisible()) << "a floating tool's panel stays hidden";
}

TEST_F(AdvBarsTest, TheSplitterStopsAtTheMinimumsAndTheOtherSideTakesExactlyWhatWasGiven) {
  Dock(0, 100);
  Dock(2, 100);
  Dock(3, 100);
  SetBarHeight(399);
  ASSERT_EQ(Heights(4), (std::vector<int32_t>{133, 22, 133, 134}));
  // Dragged far up from below C: C and then A stop at their minimums.
  EXPECT_EQ(Bar->ResizePanel(Panel(2), -200), -130);
  EXPECT_EQ(Heights(4), (std::vector<int32_t>{68, 22, 68, 264}));
  // Dragged far down from below A: C gives all it can, A takes it.
  EXPECT_EQ(Bar->ResizePanel(Panel(0), 500), 200);
  EXPECT_EQ(Heights(4), (std::vector<int32_t>{268, 22, 68, 64}));
  // Through the panel's own drag, which follows only as far as it went.
  Panel(0)->DragSplitter(-10);
  EXPECT_EQ(Heights(4), (std::vector<int32_t>{258, 22, 78, 64}));
}

TEST_F(AdvBarsTest, TheGripClampsTheLeftEdgeAndRollsTheBarUp) {
  Dock(1, 100);
  ASSERT_EQ(Bar->GetMinWidth(), 259);
  const struct {
    int32_t ParentWidth, NewLeft;
    bool RolledUp;
    int32_t Left, Width;
  } Cases[] = {
      {600, 10, false, 64, 536},      // never left of 64
      {600, 200, false, 200, 400},    // the right edge stays
      {600, 500, true, 591, 9},       // beyond 600 - 259 div 2 = 471
      {600, 400, false, 341, 259},    // back: unrolled, at most 600 - MinWidth
      {300, 100, false, 41, 259},     // 64 .. 41 cross: the upper bound wins
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.NewLeft);
    Document->SetWidth(Case.ParentWidth);
    Bar->SetGripStartX(2);
    Bar->ResizeFromGrip(Case.NewLeft - Bar->GetLeft() + 2);
    EXPECT_EQ(Bar->GetRolledUp(), Case.RolledUp);
    EXPECT_EQ(Bar->GetLeft(), Case.Left);
    EXPECT_EQ(Bar->GetWidth(), Case.Width);
  }
  EXPECT_EQ(Bar->GetDockWidth(), 259);
}

TEST_F(AdvBarsTest, ActiveShortcutsCanDockAndChange) {
  Dock(0, 100);
  int32_t Changes = 0;
  struct TCounter : TObject {
    int32_t* Count;
    bool Refuse = false;
    void Changed(TObject*) { ++*Count; }
    void CanDock(TObject*, TToolForm*, bool& Accept) { Accept = !Refuse; }
  } Counter;
  Counter.Count = &Changes;
  Bar->OnChange = TNotifyEvent(&Counter, &TCounter::Changed);
  Bar->OnCanDock = TCanDockEvent(&Counter, &TCounter::CanDock);
  Panel(0)->SetToolVisible(false);
  Panel(0)->SetToolVisible(true);
  Bar->RollUp();
  Bar->Unroll();
  EXPECT_EQ(Changes, 4);
  EXPECT_TRUE(Bar->DoCanDock(Config(3)->GetForm()));
  Counter.Refuse = true;
  EXPECT_FALSE(Bar->DoCanDock(Config(3)->GetForm()));
  Bar->SetActive(true);
  EXPECT_TRUE(Bar->GetActive());
  EXPECT_FALSE(Bar->IsShortCut(0x4041));
  Bar->SetDockWidth(100);
  EXPECT_EQ(Bar->GetDockWidth(), Bar->GetMinWidth()) << "never below MinWidth";
  Bar->SetDockWidth(300);
  EXPECT_EQ(Bar->GetWidth(), 300);
}

TEST_F(AdvBarsTest, ClosingHidesTheToolAndCommandKeysChangeTheOpacity) {
  TToolConfig* D = Config(3);
  TToolForm* Floating = D->GetForm();
  D->Show();
  Floating->Close();
  EXPECT_FALSE(D->GetVisible());
  EXPECT_FALSE(Floating->GetVisible());
  EXPECT_EQ(D->GetForm(), Floating) << "the window is reused";
  D->Show();
  EXPECT_TRUE(Floating->GetVisible());

  D->SetOpacity(200);
  for (int I = 0; I < 5; ++I) Floating->Perform(WM_KEYDOWN, 0xBB, LPARAM{1} << 32);
  EXPECT_EQ(D->GetOpacity(), 255);
  EXPECT_FALSE(Floating->GetAlphaBlend());
  Floating->Perform(WM_KEYDOWN, 0xBD, LPARAM{1} << 32);
  EXPECT_EQ(D->GetOpacity(), 239);
  Floating->Perform(WM_KEYDOWN, 0xBD, 0);
  EXPECT_EQ(D->GetOpacity(), 239) << "without Command the key passes on";

  Dock(0, 100);
  TToolForm* Docked = Panel(0)->GetForm();
  Docked->Close();
  EXPECT_FALSE(Docked->GetVisible());
  EXPECT_FALSE(Panel(0)->GetExpanded());
  EXPECT_EQ(Panel(0)->GetForm(), Docked);
  EXPECT_TRUE(Panel(0)->GetOpen()) << "a docked tool's window closing keeps the wish";
}

// A command that toggles a tool (Animation > Timeline, the Window menu's
// tools) asks the panel whether the tool is open: a floating tool closed by
// its title bar is closed, so the next toggle opens it.
TEST_F(AdvBarsTest, AFloatingToolClosedByItsWindowIsClosedForTheToggle) {
  TToolPanel* P = Panel(3);
  P->SetToolVisible(true);
  ASSERT_TRUE(P->GetOpen());
  Config(3)->GetForm()->Close();
  EXPECT_FALSE(P->GetOpen());
  P->SetToolVisible(!P->GetOpen());
  EXPECT_TRUE(Config(3)->GetForm()->GetVisible());
  P->SetToolVisible(!P->GetOpen());
  EXPECT_FALSE(Config(3)->GetForm()->GetVisible());
}

// --- drag docking

class AdvBarsDragTest : public AdvBarsTest {
protected:
  void SetUp() override {
    AdvBarsTest::SetUp();
    Document->Show();
    // A (config 0) and C (config 2) docked: the panel area is 401 high,
    // 200 + 201 after the spare height. The bar is MinWidth (259) wide at
    // 100 + 600 - 259 = 441; its panels reach from 446 (after the grip) to
    // 441 + 259 + 1.
    Dock(0, 100);
    Dock(2, 100);
    Config(3)->SetFloatingBounds(Rect(50, 60, 250, 210));
    Config(0)->SetFloatingBounds(Rect(0, 0, 200, 150));
  }
  TToolForm* Floating() const { return Manager->ConfigByClass<TBarsToolD>()->GetForm(); }
};

TEST_F(AdvBarsDragTest, TheTargetIsTheNearestPanelOrAfterTheLast) {
  ASSERT_EQ(Bar->GetLeft(), 341);
  ASSERT_EQ(Heights(3), (std::vector<int32_t>{200, 22, 201}));
  TToolForm* D = Floating();
  D->StartMove(Point(60, 70));
  EXPECT_EQ(D->GetStatus(), tsStartMove);
  EXPECT_EQ(D->GetDragOrigin(), Point(50, 60));
  // Needed height: the config's 22 + 150 + 4 + 2 = 178.
  const struct {
    const char* Name;
    TPoint Cursor;
    bool Docking;
    int32_t Panel;  // -1: after the last
    TRect Rect;
  } Cases[] = {
      {"near A's top", Point(600, 110), true, 0, Rect(446, 100, 701, 278)},
      {"near C's top", Point(600, 290), true, 2, Rect(446, 300, 701, 478)},
      {"near the end", Point(600, 480), true, -1, Rect(446, 323, 701, 501)},
      {"over the grip", Point(443, 200), false, -1, Rect(433, 190, 633, 340)},
      {"outside the document", Point(900, 200), false, -1, Rect(890, 190, 1090, 340)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    D->ComputeDragTarget(Case.Cursor);
    EXPECT_EQ(D->GetDragDocking(), Case.Docking);
    if (Case.Docking) {
      EXPECT_EQ(D->GetDragDockBar(), Bar);
      EXPECT_EQ(D->GetDragPanel(), Case.Panel < 0 ? nullptr : Panel(Case.Panel));
    }
    EXPECT_EQ(D->GetDragRect(), Case.Rect);
  }

  // A docked tool moving in its bar has no "after the last" rule.
  TToolForm* A = Panel(0)->GetForm();
  A->StartMove(Point(600, 105));
  EXPECT_EQ(A->GetDragOrigin(), Point(446, 100));
  A->ComputeDragTarget(Point(600, 480));
  EXPECT_EQ(A->GetDragPanel(), Panel(2));
  EXPECT_EQ(A->GetDragRect(), Rect(446, 300, 701, 400)) << "A needs its stored 100";

  // With nothing docked the whole panel area is previewed; a bar of width 0
  // counts as DockWidth wide.
  Config(0)->SetDocked(false);
  Config(2)->SetDocked(false);
  ASSERT_EQ(Bar->GetWidth(), 0);
  D->ComputeDragTarget(Point(500, 300));
  EXPECT_TRUE(D->GetDragDocking());
  EXPECT_EQ(D->GetDragPanel(), nullptr);
  EXPECT_EQ(D->GetDragRect(), Rect(700 - 259, 100, 700, 500));
}

TEST_F(AdvBarsDragTest, ARefusingBarIsNoTargetAndAPressWithinTheThresholdDoesNothing) {
  struct TRefuser : TObject {
    void CanDock(TObject*, TToolForm*, bool& Accept) { Accept = false; }
  } Refuser;
  Bar->OnCanDock = TCanDockEvent(&Refuser, &TRefuser::CanDock);
  TToolForm* D = Floating();
  D->StartMove(Point(60, 70));
  D->ComputeDragTarget(Point(600, 110));
  EXPECT_FALSE(D->GetDragDocking());
  EXPECT_EQ(D->GetOverlay(), nullptr);

  D->TrackMove(Point(65, 75));
  EXPECT_EQ(D->GetStatus(), tsStartMove) << "5 in x and y is within the threshold";
  D->TrackRelease(Point(65, 75));
  EXPECT_EQ(D->GetStatus(), tsIdle);
  EXPECT_EQ(Config(3)->GetFloatingBounds(), Rect(50, 60, 250, 210)) << "nothing moved";
  EXPECT_FALSE(D->GetMouseCapture());

  D->StartMove(Point(60, 70));
  EXPECT_TRUE(D->GetMouseCapture());
  D->TrackMove(Point(66, 70));
  EXPECT_EQ(D->GetStatus(), tsMoving);
  EXPECT_EQ(Config(3)->GetFloatingBounds(), Rect(56, 60, 256, 210));
  D->TrackMove(Point(600, 110));
  EXPECT_EQ(D->GetOverlay(), nullptr);
  EXPECT_EQ(Config(3)->GetFloatingBounds(), Rect(590, 100, 790, 250)) << "refused: the tool floats on";
  D->TrackRelease(Point(600, 110));
  OVApplicationProcessMessages();
  EXPECT_FALSE(Config(3)->GetDocked());
  EXPECT_EQ(Config(3)->GetForm(), D);
}

TEST_F(AdvBarsDragTest, ADropReordersTheConfigsAndDocksThroughThePostedRequest) {
  // C, A, D, B: the dragged tool's own panel and C's are not docked.
  Config(2)->SetDocked(false);
  Config(2)->SetIndex(0);
  Manager->ConfigByClass<TBarsToolB>()->SetDocked(true);
  Config(3)->SetIndex(2);
  ASSERT_EQ(ConfigClasses(), (std::vector<std::string>{"TBarsToolC", "TBarsToolA", "TBarsToolD", "TBarsToolB"}));
  TToolForm* D = Floating();
  D->StartMove(Point(60, 70));
  TToolPanel* B = Bar->PanelByClass(ToolFormClass<TBarsToolB>());
  const TPoint BTop = B->ClientToScreen(Point(0, 0));
  D->TrackMove(Point(600, BTop.Y + 3));
  EXPECT_EQ(D->GetDragPanel(), B);
  ASSERT_NE(D->GetOverlay(), nullptr) << "the overlay previews the target";
  EXPECT_EQ(D->GetOverlay()->GetBoundsRect(), D->GetDragRect());
  EXPECT_EQ(D->GetOverlay()->GetAlphaBlendValue(), 128);
  EXPECT_FALSE(D->GetVisible()) << "the floating window hides meanwhile";
  D->TrackRelease(Point(600, BTop.Y + 3));
  // The tools that are not docked went to the end, then D before B.
  EXPECT_EQ(ConfigClasses(), (std::vector<std::string>{"TBarsToolA", "TBarsToolD", "TBarsToolB", "TBarsToolC"}));
  OVApplicationProcessMessages();
  TToolConfig* DConfig = Manager->ConfigByClass<TBarsToolD>();
  EXPECT_TRUE(DConfig->GetDocked());
  EXPECT_EQ(DConfig->GetForm(), nullptr);
  EXPECT_NE(Bar->PanelByClass(ToolFormClass<TBarsToolD>())->GetForm(), nullptr);
}

TEST_F(AdvBarsDragTest, ADockedToolDraggedOutFloatsAtTheGrabOffsetAndKeepsMoving) {
  TToolForm* A = Panel(0)->GetForm();
  A->StartMove(Point(600, 105));
  // Grab offset (154, 5) from the panel's client origin (446, 100).
  A->TrackMove(Point(900, 300));
  OVApplicationProcessMessages();
  EXPECT_FALSE(Config(0)->GetDocked());
  TToolForm* Floating = Config(0)->GetForm();
  ASSERT_NE(Floating, nullptr);
  EXPECT_TRUE(Floating->GetVisible());
  EXPECT_EQ(Floating->GetStatus(), tsStartMove) << "the same drag goes on in the new window";
  EXPECT_TRUE(Floating->GetMouseCapture());
  EXPECT_EQ(Config(0)->GetFloatingBounds(), Rect(746, 295, 946, 445));
  Floating->TrackMove(Point(950, 320));
  Floating->TrackRelease(Point(950, 320));
  OVApplicationProcessMessages();
  EXPECT_EQ(Config(0)->GetFloatingBounds(), Rect(796, 315, 996, 465));
  EXPECT_FALSE(Config(0)->GetDocked());
}

}  // namespace
