/*
 * Drives a tool manager, its configs and its dock bars, and checks what they store, which windows
 * exist and in what order calls arrive. The test windows and recording dock bars write short notes
 * through one global pointer into the running fixture's log, which the tests clear before an
 * action and compare with an exact list after it. The fixture replaces the source of monitor work
 * areas with a fixed rectangle, so that fractions and fitted bounds give known numbers. The layout
 * tests add a temporary settings home: they write a layout, rebuild the manager with its defaults,
 * read the store back and compare snapshots of the configs.
 */
#include "controls/AdvTools.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "controls/AdvBars.h"
#include "general/RegistrySerializers.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/SettingsTestSupport.h"

// The tool manager and its configs without a display: registration, the
// class lookup, docking and floating, the order of configs and panels, the
// opacity, the floating bounds, shortcuts, showing without activation, the
// dock bars' detaching and the "Tools" settings section. (Real windows shown
// without activation: gui/AdvToolsGuiTest.)

namespace {

// Names the settings file that the layout tests read and write directly as JSON. The key below
// must start with the same text, or Write and Stored would look in different places.
constexpr const char* AdvToolsAppId = "com.korvexalinth.test.tools";
constexpr const char* AdvToolsKey = "com.korvexalinth.test.tools/Tools/";

// What the test tools and dock bars did, in order.
std::vector<std::string>* AdvToolsLog = nullptr;
// The log pointer is set only between SetUp and TearDown, so a note that arrives outside that span
// is dropped. It is global because the manager builds the windows itself, which leaves a test no
// chance to hand them a log.
void AdvToolsNote(const std::string& Text) {
  if (AdvToolsLog != nullptr) AdvToolsLog->push_back(Text);
}

// The primary monitor of the examples: 1440 x 877 below a 23-pixel menu bar.
std::vector<TRect> AdvToolsWorkAreas() { return {Rect(0, 23, 1440, 900)}; }

// A tool window with a minimum height; it takes the shortcut Accepted and
// may fail while it becomes visible.
class TAdvToolsTestForm : public TToolForm {
public:
  // The expected numbers of the tests rest on these sizes: an unplaced window is 200 x 150, a
  // config's height is 150 plus its decorations, and a window with inverted bounds ends at a
  // height of 40.
  TAdvToolsTestForm(TToolConfig* Config, TCustomToolPanel* Panel) : TToolForm(Config, Panel) {
    SetBounds(0, 0, 200, 150);
    GetConstraints().SetMinHeight(40);
  }
  // The zero default matches neither of the shortcuts the tests send, so a window refuses them
  // until a test sets this.
  uint16_t Accepted = 0;
  bool FailShowing = false;
  // NoActivate as each change of visibility saw it.
  std::vector<bool> NoActivateSeen;
  bool IsShortCut(uint16_t ShortCut) override {
    // Noted before the answer, so the log also shows windows that were asked and refused. The
    // class name is that of the concrete tool, as in "TToolA shortcut".
    AdvToolsNote(ClassName() + " shortcut");
    return ShortCut == Accepted;
  }

protected:
  void VisibleChanged() override {
    // Recorded before the possible exception, so a failed attempt to show leaves its entry too.
    NoActivateSeen.push_back(GetNoActivate());
    // Only becoming visible can fail. Hiding still passes to the base class, so a window with
    // FailShowing set can be hidden again.
    if (FailShowing && GetVisible()) throw Exception("showing failed");
    TToolForm::VisibleChanged();
  }
};

// The tools differ only in their class. That is enough, because a config is looked up by its tool
// class and its settings sub-section bears the class name.
class TToolA : public TAdvToolsTestForm {
  using TAdvToolsTestForm::TAdvToolsTestForm;
};
class TToolB : public TAdvToolsTestForm {
  using TAdvToolsTestForm::TAdvToolsTestForm;
};
class TToolC : public TAdvToolsTestForm {
  using TAdvToolsTestForm::TAdvToolsTestForm;
};
class TToolD : public TAdvToolsTestForm {
  using TAdvToolsTestForm::TAdvToolsTestForm;
};
// Derives from a registered tool so that the lookup can be shown to refuse a descendant, not just
// an unrelated class.
class TSubToolA : public TToolA {
  using TToolA::TToolA;
};

// Valid only for configs whose tool descends from TAdvToolsTestForm, since the cast is unchecked.
// The result is null while the config is docked or its window is still pending, so callers use it
// on floating tools with a window.
TAdvToolsTestForm* AdvToolsFormOf(TToolConfig* Config) { return static_cast<TAdvToolsTestForm*>(Config->GetForm()); }

// A dock bar that logs what the manager asks of it, under its name.
class TRecordingDockBar : public TAdvDockBar {
public:
  // The name prefixes the bar's notes, which lets a test tell "first update" from "second update"
  // when several bars share the log.
  explicit TRecordingDockBar(const std::string& Name) : TAdvDockBar(nullptr), FName(Name) {}
  void SetManager(TToolManager* Value) override {
    // Noted ahead of the inherited call, so whatever the base class triggers in turn appears after
    // this entry. A null manager means the bar is being detached.
    AdvToolsNote(FName + (Value != nullptr ? " attach" : " detach"));
    TAdvDockBar::SetManager(Value);
  }
  void UpdatePanels() override {
    AdvToolsNote(FName + " update");
    TAdvDockBar::UpdatePanels();
  }
  void MovePanel(int32_t CurIndex, int32_t NewIndex) override {
    // Both numbers are panel positions, which match config indexes: moving the third tool to the
    // front gives "move 2 0".
    AdvToolsNote(FName + " move " + std::to_string(CurIndex) + " " + std::to_string(NewIndex));
    TAdvDockBar::MovePanel(CurIndex, NewIndex);
  }
  // The panels' tool classes in panel order.
  std::vector<std::string> PanelClasses() const {
    std::vector<std::string> Result;
    // Goes from panel to config to tool class, not through the panel's window, because the panel
    // of a floating tool has no window.
    for (int32_t I = 0; I < GetPanelCount(); ++I)
      Result.push_back(GetPanel(I)->GetConfig()->GetToolClass()->ClassName());
    return Result;
  }

private:
  std::string FName;
};

class AdvToolsTest : public testing::Test {
protected:
  // googletest runs this once per suite, and the layout suite inherits it. StartClassLibrary must
  // therefore bear a second call when both suites run in one process.
  static void SetUpTestSuite() { StartClassLibrary(); }
  void SetUp() override {
    // The work areas and the log are in place before the manager exists, so nothing it does can
    // see the real monitors or go unrecorded.
    FFormerWorkAreas = SetWorkAreaSource(&AdvToolsWorkAreas);
    AdvToolsLog = &Log;
    Manager = std::make_unique<TToolManager>(nullptr);
  }
  void TearDown() override {
    // The bars go first and leave a manager that still exists. The log pointer is cleared only
    // after both are gone, since their destruction may still write notes.
    DockBars.clear();
    Manager.reset();
    AdvToolsLog = nullptr;
    // Restores the source saved in SetUp, whatever a test has installed since. One test switches
    // to a source without monitors and relies on this to undo it.
    SetWorkAreaSource(FFormerWorkAreas);
  }

  // A, B, C, D registered in this order.
  void RegisterFour() {
    // The tests use the indexes 0 to 3 as literals, so this order must stay as it is.
    Manager->RegisterTool<TToolA>();
    Manager->RegisterTool<TToolB>();
    Manager->RegisterTool<TToolC>();
    Manager->RegisterTool<TToolD>();
  }
  // The returned pointer stays valid while DockBars holds the bar: growth of the vector moves the
  // unique_ptr, not the bar. Attaching writes notes, so tests that compare the log clear it
  // afterwards.
  TRecordingDockBar* Attach(const std::string& Name) {
    DockBars.push_back(std::make_unique<TRecordingDockBar>(Name));
    DockBars.back()->SetManager(Manager.get());
    return DockBars.back().get();
  }
  std::vector<std::string> ConfigClasses() const {
    std::vector<std::string> Result;
    for (int32_t I = 0; I < Manager->GetConfigCount(); ++I) {
      // A test that asks for the class order also gets this check, that no config's own index has
      // drifted from its place in the list.
      EXPECT_EQ(Manager->GetConfig(I)->GetIndex(), I) << "Index is the list position";
      Result.push_back(Manager->GetConfig(I)->GetToolClass()->ClassName());
    }
    return Result;
  }

  std::vector<std::string> Log;
  std::unique_ptr<TToolManager> Manager;
  // Declared after Manager and Log, so that implicit destruction would also free the bars before
  // the manager and the log last.
  std::vector<std::unique_ptr<TRecordingDockBar>> DockBars;

private:
  TWorkAreaSource FFormerWorkAreas = nullptr;
};

using AdvToolsNames = std::vector<std::string>;

TEST_F(AdvToolsTest, RegistrationOrderIsIndexOrderAndEachToolStartsAsAHiddenFloatingWindowOfItsConfig) {
  RegisterFour();
  EXPECT_EQ(ConfigClasses(), (AdvToolsNames{"TToolA", "TToolB", "TToolC", "TToolD"}));
  for (int32_t I = 0; I < Manager->GetConfigCount(); ++I) {
    TToolConfig* Config = Manager->GetConfig(I);
    SCOPED_TRACE(Config->GetToolClass()->ClassName());
    EXPECT_EQ(Config->GetOwner(), Manager.get());
    EXPECT_EQ(Config->GetManager(), Manager.get());
    ASSERT_NE(Config->GetForm(), nullptr);
    EXPECT_EQ(Config->GetForm()->GetOwner(), Config);
    EXPECT_EQ(Config->GetForm()->GetConfig(), Config);
    EXPECT_EQ(Config->GetForm()->GetPanel(), nullptr);
    EXPECT_EQ(Config->GetForm()->GetFormStyle(), fsStayOnTop);
    EXPECT_TRUE(Config->GetForm()->GetKeyPreview());
    EXPECT_FALSE(Config->GetForm()->GetVisible());
    EXPECT_FALSE(Config->GetVisible());
    EXPECT_FALSE(Config->GetDocked());
    EXPECT_EQ(Config->GetOpacity(), 255);
    // The empty rectangle stands for "not placed yet". It is why the window further down still has
    // the 200 x 150 of its constructor.
    EXPECT_EQ(Config->GetFloatingBounds(), TRect{});
    EXPECT_EQ(Config->GetHeight(), 22 + 150 + 4 + 2) << "caption, window, splitter, frame";
    EXPECT_EQ(Config->GetForm()->GetBoundsRect(), Rect(0, 0, 200, 150)) << "an unplaced config keeps the window's size";
  }
  // With four configs the last valid index is 3, so 4 and -1 test both sides of the range. No dock
  // bar is attached, so even index 0 fails for those.
  EXPECT_THROW(Manager->GetConfig(4), EListError);
  EXPECT_THROW(Manager->GetConfig(-1), EListError);
  EXPECT_THROW(Manager->GetDockBar(0), EListError);
}

TEST_F(AdvToolsTest, ConfigByClassFindsTheExactClassOnly) {
  Manager->RegisterTool<TToolA>();
  Manager->RegisterTool<TToolB>();
  EXPECT_EQ(Manager->ConfigByClass<TToolB>(), Manager->GetConfig(1));
  EXPECT_EQ(Manager->ConfigByClass(ToolFormClass<TToolA>()), Manager->GetConfig(0));
  // TSubToolA is absent although its base class TToolA is registered; TToolC has no registered
  // relative.
  for (const TToolFormClass* Absent : {ToolFormClass<TSubToolA>(), ToolFormClass<TToolC>()}) {
    SCOPED_TRACE(Absent->ClassName());
    // Written out instead of using EXPECT_THROW because the message is compared as well. If
    // nothing is thrown, the line after the call reports it.
    try {
      Manager->ConfigByClass(Absent);
      ADD_FAILURE() << "found";
    } catch (const Exception& E) {
      EXPECT_EQ(E.GetMessage(), "Tool class not found");
    }
  }
}

TEST_F(AdvToolsTest, OpacityIsClampedAndBlendsExactlyBelowOpaque) {
  TToolConfig* Config = Manager->RegisterTool<TToolA>();
  // The cases run on one config in this order, so blending must also switch back off: 200 turns it
  // on, 0 is raised to 31, and 300 is cut to 255 and makes the window opaque again.
  const struct {
    int32_t Set, Stored;
  } Cases[] = {{200, 200}, {0, 31}, {300, 255}, {31, 31}, {254, 254}, {-7, 31}, {255, 255}, {30, 31}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Set);
    Config->SetOpacity(Case.Set);
    EXPECT_EQ(Config->GetOpacity(), Case.Stored);
    EXPECT_EQ(Config->GetForm()->GetAlphaBlend(), Case.Stored < 255);
    EXPECT_EQ(Config->GetForm()->GetAlphaBlendValue(), Case.Stored);
  }
}

TEST_F(AdvToolsTest, FloatingFractionsArePartsOfThePrimaryWorkAreaAndAnInvertedResultIsKept) {
  TToolConfig* Config = Manager->RegisterTool<TToolA>();
  // The arguments are left, top, right and bottom as parts of the work area. Left is 1440 * 0.83 =
  // 1195.2, so 1195; bottom is 23 + 877 * 0.3 = 286.1, so 286, less the 2 that is taken off the
  // bottom edge: 284.
  Config->SetFloatingFractions(0.83f, 0, 1, 0.3f);
  EXPECT_EQ(Config->GetFloatingBounds(), Rect(1195, 23, 1440, 284));
  EXPECT_EQ(Config->GetForm()->GetBoundsRect(), Rect(1195, 23, 1440, 284));
  // The cycling tool's default: 877 / 2 = 438.5 rounds to even, and the
  // bottom lies 2 above the top. The window takes its minimum height.
  Config->SetFloatingFractions(0.83f, 0.5f, 1, 0.5f);
  EXPECT_EQ(Config->GetFloatingBounds(), Rect(1195, 461, 1440, 459));
  // The config keeps the inverted rectangle as given, height -2, while the window cannot go below
  // its constraint. Stored bounds and window bounds may therefore differ.
  EXPECT_EQ(Config->GetForm()->GetTop(), 461);
  EXPECT_EQ(Config->GetForm()->GetHeight(), 40);
  // Docked and floated again, the new window opens from the default layout
  // at the height its definition gives it (150), and keeps it.
  Config->SetDocked(true);
  Config->SetDocked(false);
  EXPECT_EQ(Config->GetFloatingBounds(), Rect(1195, 461, 1440, 611));
  EXPECT_EQ(Config->GetForm()->GetHeight(), 150);
  // Without monitors the work area is empty.
  SetWorkAreaSource(+[] { return std::vector<TRect>(); });
  // Each edge is a fraction of nothing and comes to 0. Only the fixed 2 taken off the bottom
  // remains, hence -2.
  Config->SetFloatingFractions(0.5f, 0.5f, 1, 1);
  EXPECT_EQ(Config->GetFloatingBounds(), Rect(0, 0, 0, -2));
}

// Where a floating tool window opens: the work area below the menu strip
// of a 1920 x 1080 screen (0, 25, 1920, 1080), of a 1280 x 720 one, and
// two monitors side by side.
TEST(AdvToolsOpening, AToolWindowOpensInsideTheNearestWorkAreaAtLeastAtItsDesignedSizeFromTheDefaultLayout) {
  const std::vector<TRect> Full{Rect(0, 25, 1920, 1080)};
  const std::vector<TRect> Small{Rect(0, 25, 1280, 720)};
  const std::vector<TRect> Two{Rect(0, 25, 1920, 1080), Rect(1920, 0, 3200, 1024)};
  // Asked is the wanted rectangle and Designed the size the window was built with. Default tells a
  // default layout, which may grow to the designed size, from a stored one, whose positive sizes
  // are kept even when smaller.
  struct TCase {
    const char* Name;
    TRect Asked;
    TSize Designed;
    bool Default;
    std::vector<TRect> Areas;
    TRect Expected;
  };
  // Sizing comes before moving. In "default grown past the bottom" the asked height of 104 grows
  // to 187, which puts the bottom at 974 + 187 = 1161. That is 81 below the work area's 1080, so
  // the top moves up from 974 to 893.
  const TCase Cases[] = {
      {"inside and large enough: as asked", Rect(1594, 25, 1920, 340), {246, 283}, true, Full,
       Rect(1594, 25, 1920, 340)},
      {"no height (the cycling tool's default): the designed height", Rect(1594, 553, 1920, 551), {246, 91}, true,
       Full, Rect(1594, 553, 1920, 644)},
      {"no width either, stored: the designed size", Rect(100, 100, 90, 90), {246, 91}, false, Full,
       Rect(100, 100, 346, 191)},
      {"default lower than designed: grows down", Rect(1594, 342, 1920, 551), {246, 309}, true, Full,
       Rect(1594, 342, 1920, 651)},
      {"default grown past the bottom: moves up", Rect(1344, 974, 1920, 1078), {370, 187}, true, Full,
       Rect(1344, 893, 1920, 1080)},
      {"stored lower than designed: the user's size kept", Rect(1594, 342, 1920, 551), {246, 309}, false, Full,
       Rect(1594, 342, 1920, 551)},
      {"past the right edge: moves left", Rect(1600, 100, 1930, 300), {100, 100}, false, Full,
       Rect(1590, 100, 1920, 300)},
      {"left of the screen and under the menu strip: moves right and down", Rect(-5, 10, 480, 300), {100, 100}, false,
       Full, Rect(0, 25, 485, 315)},
      {"below the screen: moves up", Rect(1152, 605, 1920, 1083), {100, 100}, false, Full,
       Rect(1152, 602, 1920, 1080)},
      {"stored on a larger screen: moved onto the small one", Rect(2200, 1200, 2500, 1400), {100, 100}, false, Small,
       Rect(980, 520, 1280, 720)},
      {"larger than the work area: its top-left there, clipped", Rect(100, 100, 2100, 1300), {100, 100}, false, Small,
       Rect(0, 25, 1280, 720)},
      {"designed lower than the space below: moves up", Rect(0, 300, 320, 540), {456, 500}, true, Small,
       Rect(0, 220, 456, 720)},
      {"designed larger than the work area: clipped", Rect(0, 300, 320, 540), {456, 800}, true, Small,
       Rect(0, 25, 456, 720)},
      {"off both monitors: onto the nearer one", Rect(3300, 100, 3400, 200), {100, 100}, false, Two,
       Rect(3100, 100, 3200, 200)},
      {"no work areas: where asked, sized", Rect(-50, -50, -50, -50), {100, 80}, true, {}, Rect(-50, -50, 50, 30)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRect R = ToolWindowOpeningBounds(C.Asked, C.Designed, C.Default, C.Areas);
    EXPECT_EQ(R, C.Expected) << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom;
    // A single area must contain all four edges, so a window that straddles two monitors would
    // count as outside. The first area that fits jumps past the failure below.
    for (const TRect& Area : C.Areas)
      if (R.Left >= Area.Left && R.Right <= Area.Right && R.Top >= Area.Top && R.Bottom <= Area.Bottom) goto Inside;
    // With no areas there is nothing to be inside of, so that case checks only the expected
    // rectangle.
    if (!C.Areas.empty()) ADD_FAILURE() << "outside every work area";
  Inside:;
  }
}

TEST_F(AdvToolsTest, DockingFreesTheFloatingWindowAndFloatingMakesANewOneWithTheStoredState) {
  RegisterFour();
  TRecordingDockBar* First = Attach("first");
  TRecordingDockBar* Second = Attach("second");
  EXPECT_EQ(Manager->GetDockBarCount(), 2);
  EXPECT_EQ(Manager->GetDockBar(1), Second);
  TToolConfig* Config = Manager->GetConfig(1);
  Config->SetFloatingBounds(Rect(100, 200, 400, 500));
  Config->SetOpacity(128);
  Config->Show();
  EXPECT_TRUE(Config->GetForm()->GetVisible());
  // A bar has a panel for a floating tool too, at the config's index, but keeps it hidden and
  // without a window.
  for (TRecordingDockBar* Bar : {First, Second}) EXPECT_FALSE(Bar->GetPanel(1)->GetVisible());
  Log.clear();

  Config->SetDocked(true);
  EXPECT_EQ(Config->GetForm(), nullptr);
  // One update per bar, in the order in which the bars were attached.
  EXPECT_EQ(Log, (AdvToolsNames{"first update", "second update"}));
  for (TRecordingDockBar* Bar : {First, Second}) {
    TToolPanel* Panel = Bar->GetPanel(1);
    ASSERT_NE(Panel->GetForm(), nullptr) << "each dock bar has a docked window of its own";
    EXPECT_EQ(Panel->GetForm()->GetOwner(), Panel);
    EXPECT_EQ(Panel->GetForm()->GetParent(), Panel);
    EXPECT_EQ(Panel->GetForm()->GetPanel(), Panel);
    EXPECT_TRUE(Panel->GetVisible());
    EXPECT_EQ(Bar->GetPanel(0)->GetForm(), nullptr);
  }
  Log.clear();
  Config->SetDocked(true);
  EXPECT_TRUE(Log.empty()) << "unchanged: nothing";

  Config->SetDocked(false);
  EXPECT_EQ(Log, (AdvToolsNames{"first update", "second update"}));
  ASSERT_NE(Config->GetForm(), nullptr);
  // Position, visibility and opacity come from the config, because the window that had them was
  // freed on docking. State kept only in the window would be lost here.
  EXPECT_EQ(Config->GetForm()->GetBoundsRect(), Rect(100, 200, 400, 500));
  EXPECT_TRUE(Config->GetForm()->GetVisible());
  EXPECT_TRUE(Config->GetForm()->GetAlphaBlend()) << "a new floating window shows the stored opacity";
  EXPECT_EQ(Config->GetForm()->GetAlphaBlendValue(), 128);
  for (TRecordingDockBar* Bar : {First, Second}) {
    EXPECT_EQ(Bar->GetPanel(1)->GetForm(), nullptr);
    EXPECT_FALSE(Bar->GetPanel(1)->GetVisible());
  }
  // Hidden while docked, it floats hidden.
  Config->SetDocked(true);
  Config->Hide();
  Config->SetDocked(false);
  EXPECT_FALSE(Config->GetForm()->GetVisible());
}

// A tool started docked, or floating later, ends as one registered floating
// and then docked, or as one registered floating: the same configs, made
// without building windows before they are needed.
TEST_F(AdvToolsTest, ToolsStartedDockedOrFloatingLaterEndAsTheOnesStartedFloating) {
  // tsDocked builds no floating window and leaves none pending. tsFloatingLater also builds none
  // but marks the config as pending, so a null form alone does not tell the two apart.
  TToolConfig* Docked = Manager->RegisterTool(ToolFormClass<TToolA>(), tsDocked);
  TToolConfig* Later = Manager->RegisterTool(ToolFormClass<TToolB>(), tsFloatingLater);
  TToolConfig* Shown = Manager->RegisterTool(ToolFormClass<TToolC>(), tsFloatingLater);
  TToolConfig* Keyed = Manager->RegisterTool(ToolFormClass<TToolD>(), tsFloatingLater);
  EXPECT_EQ(ConfigClasses(), (AdvToolsNames{"TToolA", "TToolB", "TToolC", "TToolD"}));
  EXPECT_TRUE(Docked->GetDocked());
  EXPECT_FALSE(Docked->HasPendingForm());
  for (TToolConfig* Config : {Docked, Later, Shown, Keyed}) {
    EXPECT_EQ(Config->GetForm(), nullptr);
    EXPECT_FALSE(Config->GetVisible());
  }
  EXPECT_TRUE(Later->HasPendingForm());

  // Placed while pending: the window takes the stored state when made.
  Shown->SetFloatingBounds(Rect(100, 200, 400, 500));
  Shown->SetOpacity(128);
  Shown->Show();
  ASSERT_NE(Shown->GetForm(), nullptr) << "showing makes the window";
  EXPECT_FALSE(Shown->HasPendingForm());
  EXPECT_TRUE(Shown->GetForm()->GetVisible());
  EXPECT_EQ(Shown->GetForm()->GetBoundsRect(), Rect(100, 200, 400, 500));
  EXPECT_EQ(Shown->GetForm()->GetAlphaBlendValue(), 128);
  EXPECT_EQ(Shown->GetHeight(), 22 + 150 + 4 + 2) << "the window gives the docked height as at registration";

  // Idle time makes the first pending one in index order.
  EXPECT_TRUE(Manager->MakePendingForm());
  ASSERT_NE(Later->GetForm(), nullptr);
  EXPECT_FALSE(Later->GetForm()->GetVisible());
  EXPECT_EQ(Later->GetForm()->GetFormStyle(), fsStayOnTop);
  EXPECT_TRUE(Keyed->HasPendingForm());

  // A shortcut is offered to every floating window: the pending ones are
  // made first.
  Log.clear();
  // TToolA is docked and so missing from the log below. The answer is False because no window has
  // been given a shortcut to accept.
  EXPECT_FALSE(Manager->IsShortCut(0x4041));
  ASSERT_NE(Keyed->GetForm(), nullptr);
  EXPECT_EQ(Log, (AdvToolsNames{"TToolB shortcut", "TToolC shortcut", "TToolD shortcut"}));
  EXPECT_FALSE(Manager->MakePendingForm()) << "none left";

  // Docked while pending, none is made; floating again makes one.
  TToolConfig* Dropped = Manager->RegisterTool(ToolFormClass<TSubToolA>(), tsFloatingLater);
  // Docking drops the pending mark, so idle time will not build a floating window for a docked
  // tool.
  Dropped->SetDocked(true);
  EXPECT_FALSE(Dropped->HasPendingForm());
  EXPECT_EQ(Dropped->GetForm(), nullptr);
  Dropped->SetDocked(false);
  EXPECT_NE(Dropped->GetForm(), nullptr);
}

// A dock bar measures every tool's window: one that joins makes the
// pending ones first.
TEST_F(AdvToolsTest, ADockBarThatJoinsFindsEveryFloatingWindowMade) {
  Manager->RegisterTool(ToolFormClass<TToolA>(), tsDocked);
  TToolConfig* Later = Manager->RegisterTool(ToolFormClass<TToolB>(), tsFloatingLater);
  // Joining is the only step between the registration above and the checks below, so it must be
  // what makes TToolB's window.
  TRecordingDockBar* Bar = Attach("bar");
  EXPECT_FALSE(Later->HasPendingForm());
  ASSERT_NE(Later->GetForm(), nullptr);
  EXPECT_NE(Bar->GetPanel(0)->GetForm(), nullptr) << "the docked tool's window is the bar's";
  EXPECT_EQ(Bar->GetPanel(1)->GetForm(), nullptr);
}

TEST_F(AdvToolsTest, SetIndexMovesTheConfigAndEveryDockBarsPanelAlike) {
  RegisterFour();
  TRecordingDockBar* First = Attach("first");
  TRecordingDockBar* Second = Attach("second");
  Log.clear();
  Manager->GetConfig(2)->SetIndex(0);
  EXPECT_EQ(ConfigClasses(), (AdvToolsNames{"TToolC", "TToolA", "TToolB", "TToolD"}));
  // The move reaches both bars before either of them updates, so no bar lays out its panels while
  // another still has the old order.
  EXPECT_EQ(Log, (AdvToolsNames{"first move 2 0", "second move 2 0", "first update", "second update"}));
  // TToolA stands at 1 after the first move. Taking it out shifts TToolB and TToolD down by one,
  // so 3 is its final position and not a place before the removal.
  Manager->ConfigByClass<TToolA>()->SetIndex(3);
  EXPECT_EQ(ConfigClasses(), (AdvToolsNames{"TToolC", "TToolB", "TToolD", "TToolA"}));
  for (TRecordingDockBar* Bar : {First, Second}) EXPECT_EQ(Bar->PanelClasses(), ConfigClasses());
  // Both indexes are out of range for four configs. The comparison after them shows that a refused
  // move leaves the order untouched.
  EXPECT_THROW(Manager->GetConfig(0)->SetIndex(4), EListError);
  EXPECT_THROW(Manager->GetConfig(0)->SetIndex(-1), EListError);
  EXPECT_EQ(ConfigClasses(), (AdvToolsNames{"TToolC", "TToolB", "TToolD", "TToolA"}));
}

TEST_F(AdvToolsTest, DestroyDetachesTheDockBarsFromTheLastToTheFirst) {
  RegisterFour();
  // A braced list is evaluated from left to right, so the bars attach in the order of their names.
  // The detach order checked below depends on that.
  TRecordingDockBar* Bars[] = {Attach("first"), Attach("second"), Attach("third")};
  EXPECT_EQ(Bars[2]->GetPanelCount(), 4);
  // A dock bar freed first leaves the manager.
  DockBars.erase(DockBars.begin() + 1);
  // The second bar is now freed and Bars[1] dangles, which is why the loop at the end names only
  // elements 0 and 2.
  EXPECT_EQ(Manager->GetDockBarCount(), 2);
  Log.clear();
  Manager.reset();
  EXPECT_EQ(Log, (AdvToolsNames{"third detach", "first detach"}));
  // The bars outlive the manager here. They must end without a manager pointer and without panels,
  // as the panels' configs are gone with it.
  for (TRecordingDockBar* Bar : {Bars[0], Bars[2]}) {
    EXPECT_EQ(Bar->GetManager(), nullptr);
    EXPECT_EQ(Bar->GetPanelCount(), 0);
  }
}

TEST_F(AdvToolsTest, ShortcutsGoToTheFloatingWindowsInIndexOrder) {
  RegisterFour();
  // Two windows accept the same shortcut, so the log shows that asking stops at the first taker:
  // TToolC answers and TToolD is not reached.
  AdvToolsFormOf(Manager->GetConfig(2))->Accepted = 0x4041;
  AdvToolsFormOf(Manager->GetConfig(3))->Accepted = 0x4041;
  Manager->GetConfig(1)->SetDocked(true);
  Log.clear();
  EXPECT_TRUE(Manager->IsShortCut(0x4041));
  EXPECT_EQ(Log, (AdvToolsNames{"TToolA shortcut", "TToolC shortcut"})) << "the docked tool is not asked";
  Log.clear();
  // Nobody accepts this one, so the request passes through the floating windows to the last.
  EXPECT_FALSE(Manager->IsShortCut(0x4042));
  EXPECT_EQ(Log, (AdvToolsNames{"TToolA shortcut", "TToolC shortcut", "TToolD shortcut"}));
}

TEST_F(AdvToolsTest, FloatingToolsShowWithoutActivationAndTheFlagIsClearedAlsoWhenShowingFails) {
  RegisterFour();
  TToolConfig* A = Manager->GetConfig(0);
  TToolConfig* B = Manager->GetConfig(1);
  TToolConfig* C = Manager->GetConfig(2);
  A->Show();
  B->Show();
  C->SetDocked(true);
  C->Show();
  // Hides the windows but leaves the configs' Visible alone. That flag later decides which windows
  // come back.
  Manager->ShowFloatingTools(false);
  EXPECT_FALSE(A->GetForm()->GetVisible());
  EXPECT_TRUE(A->GetVisible()) << "the tool stays wanted";
  // Drops the entries from the earlier Show and hide, so exactly one change, made with the flag
  // set, is expected below.
  AdvToolsFormOf(A)->NoActivateSeen.clear();
  Manager->ShowFloatingTools(true);
  EXPECT_TRUE(A->GetForm()->GetVisible());
  EXPECT_TRUE(B->GetForm()->GetVisible());
  EXPECT_FALSE(Manager->GetConfig(3)->GetForm()->GetVisible()) << "Visible False stays hidden";
  EXPECT_EQ(AdvToolsFormOf(A)->NoActivateSeen, std::vector<bool>{true});
  EXPECT_FALSE(A->GetForm()->GetNoActivate());

  Manager->ShowFloatingTools(false);
  // Set after hiding, so the next attempt to show this window throws from within its change of
  // visibility. The exception reaches the caller, and the flag must still be reset on the way out.
  AdvToolsFormOf(B)->FailShowing = true;
  EXPECT_THROW(Manager->ShowFloatingTools(true), Exception);
  EXPECT_FALSE(B->GetForm()->GetNoActivate()) << "cleared although showing failed";

  TToolConfig* D = Manager->GetConfig(3);
  AdvToolsFormOf(D)->NoActivateSeen.clear();
  D->ShowInactive();
  EXPECT_TRUE(D->GetVisible());
  EXPECT_EQ(AdvToolsFormOf(D)->NoActivateSeen, std::vector<bool>{true});
  EXPECT_FALSE(D->GetForm()->GetNoActivate());
  AdvToolsFormOf(D)->NoActivateSeen.clear();
  D->Hide();
  D->Show();
  // Two entries, one for Hide and one for Show. Both are false, so ShowInactive left nothing
  // behind that affects later calls.
  EXPECT_EQ(AdvToolsFormOf(D)->NoActivateSeen, (std::vector<bool>{false, false})) << "a plain Show activates";
}

// --- the "Tools" section

class AdvToolsLayoutTest : public AdvToolsTest {
protected:
  // As a member it exists before SetUp runs and lasts until after TearDown, so the whole life of
  // the manager falls within the temporary home.
  TTempConfigHome Home;

  // The writer is held until the end of the statement, so its serializer stays usable throughout
  // the call. Reading goes through the same SerializeLayout; only the serializer decides the
  // direction.
  void Write() { Manager->SerializeLayout(CreateRegistryWriter(AdvToolsKey, HKEY_CURRENT_USER)->GetSerializer()); }
  void Read() { Manager->SerializeLayout(CreateRegistryReader(AdvToolsKey, HKEY_CURRENT_USER)->GetSerializer()); }
  // A new manager with A, B, C, D and their default layout (D the cycling
  // tool's fractions).
  void Restart() {
    // The bars must go before the assignment below, which builds the new manager first and then
    // destroys the old one.
    DockBars.clear();
    Manager = std::make_unique<TToolManager>(nullptr);
    RegisterFour();
    Manager->GetConfig(3)->SetFloatingFractions(0.83f, 0.5f, 1, 0.5f);
  }
  nlohmann::json Stored() const { return Home.ReadJson(AdvToolsAppId); }
  void Store(const nlohmann::json& Json) const { Home.WriteText(AdvToolsAppId, Json.dump()); }

  // A snapshot by value, so it can be compared with the configs of a later manager after the one
  // it came from is gone.
  struct TState {
    std::string Class;
    int32_t Height, Opacity;
    TRect Bounds;
    bool Docked, Visible;
    bool operator==(const TState&) const = default;
  };
  std::vector<TState> State() const {
    std::vector<TState> Result;
    for (int32_t I = 0; I < Manager->GetConfigCount(); ++I) {
      TToolConfig* C = Manager->GetConfig(I);
      Result.push_back({C->GetToolClass()->ClassName(), C->GetHeight(), C->GetOpacity(), C->GetFloatingBounds(),
                        C->GetDocked(), C->GetVisible()});
      // This also fails for a pending window, which is null without being docked. The layout tests
      // register their tools with windows made at once, so the two conditions match.
      EXPECT_EQ(C->GetForm() == nullptr, C->GetDocked()) << "Form nil exactly while docked";
    }
    return Result;
  }
};

TEST_F(AdvToolsLayoutTest, ALayoutWrittenAndReadGivesTheSameConfigs) {
  Restart();
  Attach("bar");
  TToolConfig* A = Manager->GetConfig(0);
  TToolConfig* B = Manager->GetConfig(1);
  TToolConfig* C = Manager->GetConfig(2);
  A->SetDocked(true);
  A->Show();
  A->SetHeight(300);
  B->SetFloatingBounds(Rect(100, 200, 400, 500));
  B->SetOpacity(128);
  B->Show();
  C->SetFloatingBounds(Rect(1300, 800, 1500, 950));  // partly off the work area
  // Moves TToolC to the front before the snapshot, so Before[0] is TToolC and the order becomes C,
  // A, B, D.
  C->SetIndex(0);
  std::vector<TState> Before = State();
  Write();
  EXPECT_EQ(State(), Before) << "writing changes nothing";
  const nlohmann::json Tools = Stored()["Tools"];
  ASSERT_TRUE(Tools.is_object());
  EXPECT_EQ(Tools.size(), 4u);
  EXPECT_EQ(Tools["TToolC"]["Index"], 0);
  EXPECT_EQ(Tools["TToolA"]["Index"], 1);
  EXPECT_EQ(Tools["TToolA"]["Height"], 300);
  EXPECT_EQ(Tools["TToolA"]["Docked"], 1);
  EXPECT_EQ(Tools["TToolB"]["Opacity"], 128);
  EXPECT_EQ(Tools["TToolB"]["FloatingLeft"], 100);
  EXPECT_EQ(Tools["TToolB"]["FloatingTop"], 200);
  EXPECT_EQ(Tools["TToolB"]["FloatingWidth"], 300);
  EXPECT_EQ(Tools["TToolB"]["FloatingHeight"], 300);
  EXPECT_EQ(Tools["TToolB"]["Visible"], 1);
  EXPECT_EQ(Tools["TToolD"]["FloatingHeight"], -2) << "the inverted rectangle is stored as given";

  Restart();
  TRecordingDockBar* Bar = Attach("bar");
  Read();
  // The 200 x 150 rectangle overshoots the right edge by 60 and the bottom by 50, so it moves by
  // that much and keeps its size. Setting and writing bounds do not fit them; reading does.
  Before[0].Bounds = Rect(1240, 750, 1440, 900);  // fitted when read
  EXPECT_EQ(State(), Before);
  EXPECT_EQ(Bar->PanelClasses(), (AdvToolsNames{"TToolC", "TToolA", "TToolB", "TToolD"}));
  ASSERT_NE(Bar->GetPanel(1)->GetForm(), nullptr) << "the docked tool's window is in the dock bar";
  EXPECT_EQ(Manager->GetConfig(3)->GetForm()->GetHeight(), 40) << "the inverted rectangle floats a window";

  // Stored at half the current resolution: sizes double, positions stay.
  nlohmann::json Json = Stored();
  // Marks the sizes as stored at 48 against a current 96. TToolB's 300 x 300 becomes 600 x 600
  // while its corner stays at 100, 200, which gives 700 and 800 for the other edges.
  for (auto& [Name, Section] : Json["Tools"].items()) Section["StoredDpi"] = 48;
  Store(Json);
  Restart();
  Read();
  EXPECT_EQ(Manager->ConfigByClass<TToolB>()->GetFloatingBounds(), Rect(100, 200, 700, 800));
  // The cycling tool's inverted rectangle, rescaled, is fitted like any
  // other; its window still exists at its minimum height.
  ASSERT_NE(Manager->ConfigByClass<TToolD>()->GetForm(), nullptr);
  EXPECT_EQ(Manager->ConfigByClass<TToolD>()->GetForm()->GetHeight(), 40);
}

TEST_F(AdvToolsLayoutTest, BadSectionsAreReadAsFarAsTheyMakeSense) {
  Restart();
  const std::vector<TState> Defaults = State();
  // A names position 2; B and C both name 0 (B, visited first, wins); D is
  // missing and keeps its default (and its position 3); an unknown class is
  // never visited; C's opacity and B's are clamped; C's bounds lie off every
  // monitor and are fitted.
  Store(nlohmann::json::parse(R"({"Tools": {
      "TToolA": {"Index": 2, "Height": 90},
      "TToolB": {"Index": 0, "Opacity": 0, "Docked": 1, "Visible": 1},
      "TToolC": {"Index": 0, "Opacity": 300, "FloatingLeft": 5000, "FloatingTop": -900,
                 "FloatingWidth": 300, "FloatingHeight": 200, "StoredDpi": 96, "Visible": 1},
      "TUnknownTool": {"Index": 1, "Opacity": 40},
      "TToolE": {"Index": "x"}}})"));
  // TToolE is not registered either, so its text in place of a number is never converted.
  Read();
  // TToolB takes 0, and TToolC, which asked for the same place, follows it at 1. TToolA gets the 2
  // it named.
  EXPECT_EQ(ConfigClasses(), (AdvToolsNames{"TToolB", "TToolC", "TToolA", "TToolD"}));
  const std::vector<TState> Now = State();
  EXPECT_EQ(Now[0], (TState{"TToolB", Defaults[1].Height, 31, TRect{}, true, true}));
  // Left 5000 is pulled back to 1440 - 300 = 1140 and top -900 comes down to 23, with the size of
  // 300 x 200 kept. Opacity 300 is cut to 255.
  EXPECT_EQ(Now[1], (TState{"TToolC", Defaults[2].Height, 255, Rect(1140, 23, 1440, 223), false, true}));
  EXPECT_EQ(Manager->ConfigByClass<TToolC>()->GetForm()->GetBoundsRect(), Rect(1140, 23, 1440, 223));
  EXPECT_EQ(Now[2], (TState{"TToolA", 90, 255, TRect{}, false, false}));
  EXPECT_EQ(Now[3], Defaults[3]) << "a missing sub-section keeps the default layout";
  EXPECT_EQ(Now[3].Bounds, Rect(1195, 461, 1440, 459));
}

TEST_F(AdvToolsLayoutTest, AnEmptyStoreKeepsTheDefaultLayout) {
  Restart();
  // Changes the defaults first, so the test would notice a read that resets the order to that of
  // registration.
  Manager->GetConfig(1)->SetIndex(3);
  // Lies partly outside the work area, whose left is 0 and top 23. With nothing stored it must
  // stay there, since fitting belongs to bounds that were read.
  Manager->GetConfig(0)->SetFloatingBounds(Rect(-50, 10, 100, 60));
  const std::vector<TState> Defaults = State();
  Read();
  EXPECT_EQ(State(), Defaults);
}

}  // namespace
