/*
 * Runs one OVDragSession at a time against fake views that log what they are asked. The source
 * hears phase 0 from start and phase 3 from end; a target hears phase 1 from over and phase 2 from
 * drop. The session remembers its source between start and end, so most tests check when that hold
 * is taken, refused or released. Two free functions are tested on their own: one turns a handler's
 * result into a single action, the other turns a pressed row into the rows to drag.
 */
#include "Cocoa/OVDragRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The drag rules over a fake view: rows of fixed height, a selection, and a
// program that records every 1004 it is sent.

namespace {

// Serves as source or target, since both sides share one interface. Tests set the public fields
// first, drive the session, then read back what the calls left behind.
struct TFakeDragView final : OVDragSite {
  OVDragSiteKind Kind = OVDragSiteKind::Table;
  int64_t Rows = 5;
  double RowHeight = 20;
  std::vector<int64_t> Selection;
  int64_t Marked = -2;  // -2: never marked
  void* Dragged = nullptr;
  // Tells a selection that was left alone from one rewritten with the same rows.
  int SelectCalls = 0;
  // The program: answers phase 0 with Answer0, phases 1 and 2 with Result.
  int64_t Answer0 = 0;
  int64_t Result = 0;
  std::vector<OVDragData> Events;
  std::vector<void*> DraggedWhenRaised;  // property 2101 as each handler sees it
  // Lets a test call back into the session from inside a handler; when empty it is skipped.
  std::function<void(const OVDragData&)> During;

  OVDragSiteKind dragKind() const override { return Kind; }
  int64_t raiseDrag(OVDragData& Data) override {
    // The copy is stored before the result is filled in, so an event's result field shows what the
    // session passed in, not what the program answered.
    Events.push_back(Data);
    DraggedWhenRaised.push_back(Dragged);
    if (During) During(Data);
    if (Data.phase == 1 || Data.phase == 2) Data.result = Result;
    // A nonzero answer to phase 0 refuses the drag. The other phases answer through Data.result
    // and return 0.
    return Data.phase == 0 ? Answer0 : 0;
  }
  int64_t dragRowAt(CGPoint Document) override {
    // Must come before the division: the cast truncates towards zero, so y = -5 would otherwise
    // give -0.25 and count as row 0.
    if (Document.y < 0 || Document.x < 0) return -1;
    // With five rows of 20, y = 99 gives row 4, while y = 100 gives 5, which is past the end and
    // becomes -1.
    const int64_t Row = int64_t(Document.y / RowHeight);
    return Row < Rows ? Row : -1;
  }
  void markDropRow(int64_t Row) override { Marked = Row; }
  std::vector<int64_t> selectedRows() override { return Selection; }
  void selectExactly(const std::vector<int64_t>& Wanted) override {
    ++SelectCalls;
    Selection = Wanted;
  }
  void* itemAtRow(int64_t Row) override { return Row >= 0 && Row < Rows ? Items + Row : nullptr; }
  void setDraggedItem(void* Item) override { Dragged = Item; }

  // Only the addresses matter, as identities of the rows' items. Rows must not exceed 8, or
  // itemAtRow would point outside the array.
  int Items[8] = {};
};

// Leaves the phase out, so the same check serves both phase 0 and phase 3, which carry no
// position, operations or result.
bool Zeroed(const OVDragData& Data) {
  return Data.position.x == 0 && Data.position.y == 0 && Data.operations == 0 && Data.result == 0;
}

// When several known bits are set, copy wins over move and move over link. A nonzero result
// without a known bit still counts as copy, so only 0 means no action; 16 | link stays link
// because a known bit is present.
TEST(OVDragRules, ResultsBecomeOneGdkActionAndUnknownBitsCopy) {
  struct TCase {
    int64_t Result;
    int64_t Action;
  };
  const TCase Cases[] = {{0, 0},
                         {ovDragCopy, ovDragCopy},
                         {ovDragMove, ovDragMove},
                         {ovDragLink, ovDragLink},
                         {ovDragMove | ovDragLink, ovDragMove},
                         {ovDragCopy | ovDragMove | ovDragLink, ovDragCopy},
                         {1, ovDragCopy},                 // GDK's default bit only
                         {16, ovDragCopy},                // private bit
                         {int64_t(1) << 40, ovDragCopy},  // far outside GDK's bits
                         {-1, ovDragCopy},                // every bit: copy first
                         {16 | ovDragLink, ovDragLink}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Result);
    EXPECT_EQ(OVDragActionForResult(Case.Result), Case.Action);
  }
  // 14 is 2 | 4 | 8, GDK's copy, move and link bits together.
  EXPECT_EQ(OVDragSourceOperations, 14);
  EXPECT_EQ(OVDragOperationsOf(14), 14);
  // 1 | 2 | 32 | 64 is 99, and 99 & 14 leaves 2, the copy bit.
  EXPECT_EQ(OVDragOperationsOf(1 | 2 | 32 | 64), ovDragCopy);  // only the known bits are passed on
}

TEST(OVDragRules, APressDragsTheSelectionWhenOnItElseItsRowAlone) {
  EXPECT_EQ(OVDragRowsForPress(3, {1, 3, 4}), (std::vector<int64_t>{1, 3, 4}));
  EXPECT_EQ(OVDragRowsForPress(2, {1, 3, 4}), (std::vector<int64_t>{2}));
  EXPECT_EQ(OVDragRowsForPress(0, {}), (std::vector<int64_t>{0}));
  // A press on no row yields an empty list even though rows are selected, and start refuses an
  // empty list.
  EXPECT_TRUE(OVDragRowsForPress(-1, {1, 2}).empty());
}

// A mark of -1 means markDropRow was called to clear the mark, while -2 means it was not called at
// all. Empty space in a table or outline must give the first, the kinds without rows the second.
// The handler is asked in each case, with the pointer's own position rather than the row's.
TEST(OVDragRules, OverRetargetsOntoTheRowUnderThePointerAndReportsEmptySpaceUnchanged) {
  struct TCase {
    const char* Name;
    OVDragSiteKind Kind;
    CGPoint Point;
    int64_t Marked;  // -2: not touched
    CGPoint Reported;
  };
  // The last case shows how positions are made finite before they are reported: a NaN coordinate
  // becomes 0 and 1e300 is limited to 1e9.
  const TCase Cases[] = {
      {"table row 0", OVDragSiteKind::Table, {5, 1}, 0, {5, 1}},
      {"table last row", OVDragSiteKind::Table, {5, 99}, 4, {5, 99}},
      {"table below the last row", OVDragSiteKind::Table, {5, 100}, -1, {5, 100}},
      {"table far below", OVDragSiteKind::Table, {5, 1e7}, -1, {5, 1e7}},
      {"table above the top", OVDragSiteKind::Table, {5, -30}, -1, {5, -30}},
      {"outline item", OVDragSiteKind::Outline, {0, 45}, 2, {0, 45}},
      {"outline empty space", OVDragSiteKind::Outline, {0, 400}, -1, {0, 400}},
      {"image browser: no retargeting", OVDragSiteKind::ImageBrowser, {30, 30}, -2, {30, 30}},
      {"window: no retargeting", OVDragSiteKind::Window, {-4, -7}, -2, {-4, -7}},
      {"not a number", OVDragSiteKind::Window, {std::nan(""), 1e300}, -2, {0, 1e9}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFakeDragView View;
    View.Kind = Case.Kind;
    View.Result = ovDragMove;
    OVDragSession Session;
    EXPECT_EQ(Session.over(View, Case.Point, 14), ovDragMove);
    EXPECT_EQ(View.Marked, Case.Marked);
    ASSERT_EQ(View.Events.size(), 1u);
    const OVDragData& Data = View.Events[0];
    EXPECT_EQ(Data.phase, 1);
    EXPECT_EQ(Data.position.x, Case.Reported.x);
    EXPECT_EQ(Data.position.y, Case.Reported.y);
    EXPECT_EQ(Data.operations, 14);
    EXPECT_EQ(Data.result, 0);  // as the handler saw it
    Session.leave(View);
    // Leaving clears the mark of a table or outline, even if it was already -1, and does not touch
    // the other kinds.
    EXPECT_EQ(View.Marked, Case.Marked == -2 ? -2 : -1);
  }
}

TEST(OVDragRules, ATableDragRaisesStartOverDropEndInOrder) {
  TFakeDragView Source;
  Source.Selection = {1, 2};
  TFakeDragView Target;
  Target.Result = ovDragCopy;
  OVDragSession Session;
  // A press on row 3 (not selected) drags row 3 alone and selects exactly it.
  ASSERT_TRUE(Session.start(Source, OVDragRowsForPress(3, Source.Selection)));
  // For a table, start itself makes the selection match the dragged rows, so the program finds row
  // 3 selected, not the old rows 1 and 2.
  EXPECT_EQ(Source.Selection, (std::vector<int64_t>{3}));
  EXPECT_TRUE(Session.running());
  EXPECT_EQ(Session.over(Target, {10, 30}, 14), ovDragCopy);
  EXPECT_EQ(Session.drop(Target, {10, 30}, 14), ovDragCopy);
  Session.end(Source);
  EXPECT_FALSE(Session.running());

  ASSERT_EQ(Source.Events.size(), 2u);
  EXPECT_EQ(Source.Events[0].phase, 0);
  EXPECT_TRUE(Zeroed(Source.Events[0]));
  EXPECT_EQ(Source.Events[1].phase, 3);
  EXPECT_TRUE(Zeroed(Source.Events[1]));
  ASSERT_EQ(Target.Events.size(), 2u);
  EXPECT_EQ(Target.Events[0].phase, 1);
  EXPECT_EQ(Target.Events[1].phase, 2);
  EXPECT_EQ(Target.Events[1].operations, 14);
  EXPECT_EQ(Target.Events[1].position.y, 30);
  // A second end is not a second phase 3.
  Session.end(Source);
  EXPECT_EQ(Source.Events.size(), 2u);
}

// The press on row 2 yields the whole selection {1, 2, 4}. As that equals what is selected
// already, start must not call selectExactly.
TEST(OVDragRules, AnAlreadySelectedPressDragsTheSelectionWithoutTouchingIt) {
  TFakeDragView Source;
  Source.Selection = {1, 2, 4};
  OVDragSession Session;
  ASSERT_TRUE(Session.start(Source, OVDragRowsForPress(2, Source.Selection)));
  EXPECT_EQ(Source.SelectCalls, 0);
  EXPECT_EQ(Source.Selection, (std::vector<int64_t>{1, 2, 4}));
}

TEST(OVDragRules, RefusalAtStartLeavesNothingRunningAndTheSelectionMade) {
  for (const OVDragSiteKind Kind : {OVDragSiteKind::Table, OVDragSiteKind::Outline, OVDragSiteKind::ImageBrowser}) {
    SCOPED_TRACE(int(Kind));
    TFakeDragView Source;
    Source.Kind = Kind;
    Source.Answer0 = 1;
    OVDragSession Session;
    // The fake's selection is empty here, so a table has to select row 2 before it asks. The
    // refusal does not undo that.
    EXPECT_FALSE(Session.start(Source, {2}));
    EXPECT_FALSE(Session.running());
    ASSERT_EQ(Source.Events.size(), 1u);
    EXPECT_EQ(Source.Events[0].phase, 0);
    // The dragged item is set before the question and taken back on refusal, so no stale pointer
    // remains.
    EXPECT_EQ(Source.Dragged, nullptr);
    if (Kind == OVDragSiteKind::Outline) {
      // The handler saw the item it refused.
      EXPECT_EQ(Source.DraggedWhenRaised[0], Source.Items + 2);
    }
    if (Kind == OVDragSiteKind::Table) {
      EXPECT_EQ(Source.Selection, (std::vector<int64_t>{2}));
    }
    // Nothing to end; the next drag may start.
    Session.end(Source);
    EXPECT_EQ(Source.Events.size(), 1u);
    Source.Answer0 = 0;
    // A refused start must release the session; otherwise this one would be turned away as a
    // second drag.
    EXPECT_TRUE(Session.start(Source, {2}));
  }
  // Nothing to drag, or a window as source: no drag and no question.
  TFakeDragView View;
  OVDragSession Session;
  EXPECT_FALSE(Session.start(View, {}));
  View.Kind = OVDragSiteKind::Window;
  // The row list is not empty here, so it is the Window kind alone that stops the drag.
  EXPECT_FALSE(Session.start(View, {1}));
  EXPECT_TRUE(View.Events.empty());
}

// An outline differs from a table in two ways: it publishes the first dragged row's item, and it
// leaves the selection alone even though rows 3 and 4 are not selected. The item must be cleared
// after phase 3 is raised, not before, so the end handler can still read it.
TEST(OVDragRules, AnOutlineKeepsTheDraggedItemThroughEndAndClearsItAfter) {
  TFakeDragView Source;
  Source.Kind = OVDragSiteKind::Outline;
  OVDragSession Session;
  ASSERT_TRUE(Session.start(Source, {3, 4}));
  EXPECT_EQ(Source.Dragged, Source.Items + 3);  // the first dragged item
  EXPECT_EQ(Source.SelectCalls, 0);
  Session.end(Source);
  ASSERT_EQ(Source.Events.size(), 2u);
  EXPECT_EQ(Source.DraggedWhenRaised[1], Source.Items + 3);  // 2101 inside phase 3
  EXPECT_EQ(Source.Dragged, nullptr);                        // and 0 afterwards
}

TEST(OVDragRules, ASecondDragWhileOneRunsIsRefusedWithoutAsking) {
  TFakeDragView First;
  TFakeDragView Second;
  OVDragSession Session;
  ASSERT_TRUE(Session.start(First, {0}));
  // The busy check comes before the phase 0 question, so the second view hears nothing and the
  // first stays the source.
  EXPECT_FALSE(Session.start(Second, {1}));
  EXPECT_TRUE(Second.Events.empty());
  EXPECT_EQ(Session.source(), &First);
  // Nor can the start handler begin another drag.
  TFakeDragView Third;
  // Runs during phase 0, before the outer start has returned. The session must count as taken by
  // then, or the nested start would ask Second and overwrite the source.
  Third.During = [&](const OVDragData&) { EXPECT_FALSE(Session.start(Second, {1})); };
  Session.end(First);
  ASSERT_TRUE(Session.start(Third, {0}));
  EXPECT_TRUE(Second.Events.empty());
  // The end of a view that is not the source raises nothing.
  Session.end(Second);
  // Third is still the source; ending another view must not release it.
  EXPECT_TRUE(Session.running());
}

TEST(OVDragRules, AForgottenSourceGetsNoEndAndFreesTheSession) {
  TFakeDragView Source;
  Source.Kind = OVDragSiteKind::Outline;
  OVDragSession Session;
  ASSERT_TRUE(Session.start(Source, {1}));
  // Releases the source without raising phase 3, so the later end finds nothing to do.
  Session.forget(Source);
  EXPECT_FALSE(Session.running());
  Session.end(Source);
  EXPECT_EQ(Source.Events.size(), 1u);  // phase 0 only

  // Forgotten inside its own start handler: the drag does not begin.
  TFakeDragView Disposed;
  Disposed.During = [&](const OVDragData& Data) {
    if (Data.phase == 0) Session.forget(Disposed);
  };
  // Answer0 is 0, so the program did not refuse. Start returns false because the source was
  // forgotten meanwhile, which it has to check again after the handler returns.
  EXPECT_FALSE(Session.start(Disposed, {0}));
  EXPECT_FALSE(Session.running());
  // Forgotten inside phase 3: nothing else happens, the session is free.
  TFakeDragView Ending;
  Ending.Kind = OVDragSiteKind::Outline;
  Ending.During = [&](const OVDragData& Data) {
    if (Data.phase == 3) Session.forget(Ending);
  };
  ASSERT_TRUE(Session.start(Ending, {0}));
  // After the handler returns, end must cope with a source that is already gone: two events,
  // phases 0 and 3, and no second end.
  Session.end(Ending);
  EXPECT_FALSE(Session.running());
  EXPECT_EQ(Ending.Events.size(), 2u);
}

}  // namespace
