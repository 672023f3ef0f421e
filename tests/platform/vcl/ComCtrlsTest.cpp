/*
 * Drives status bar, up-down, track bar, progress bar and page control through their setters and
 * key messages, then reads back positions, rectangles and page order. Most tests walk a table of
 * cases, and many name the case in the failure trace. Events are caught by small local TObject
 * structs that append to a vector or bump a counter owned by the test, so the order of
 * notifications can be compared as a whole. Two helper classes stand in for real controls: an edit
 * whose Text is published, which must be registered before an up-down writes to it, and a status
 * bar that counts its panel updates.
 */
#include "platform/vcl/ComCtrls.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Themes.h"

// The common controls' logic without a display: panel rectangles, clamping
// of the range controls, the up-down's associate, pages kept in order.

namespace {

// The test program's main starts the class library.
class ComCtrlsTest : public testing::Test {};

// An associate publishing its text, as an edit does.
class TComCtrlsTestEdit : public TWinControl {
public:
  using TWinControl::TWinControl;
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value) {
    FText = Value;
    ++Writes;
  }
  int Writes = 0;

private:
  std::string FText;
};

// Two tests need the registration and either may run first, or alone, so each calls this and the
// lookup makes a second call do nothing.
void ComCtrlsTestRegisterEdit() {
  if (GetClassInfo(typeid(TComCtrlsTestEdit)) == nullptr)
    RegisterClassInfo<TComCtrlsTestEdit, TWinControl>("TComCtrlsTestEdit")
        .AddProperty("Text", &TComCtrlsTestEdit::GetText, &TComCtrlsTestEdit::SetText);
}

// Counts the bar's panel updates.
class TComCtrlsCountingBar : public TStatusBar {
public:
  using TStatusBar::TStatusBar;
  // Counts first, then hands on to the base class, so the bar under test still does its own work
  // on every update.
  void UpdatePanels() override {
    ++Updates;
    TStatusBar::UpdatePanels();
  }
  int Updates = 0;
};

// --- status bar

struct TPanelRectCase {
  // Shown in the trace when a case fails.
  const char* Name;
  int32_t BarWidth;
  // Given to the panels in order, as they stand: negative, zero and huge values are part of the
  // test.
  std::vector<int32_t> Widths;
  std::vector<TRect> Expected;  // panels' rectangles in order
};

// A panel runs from the sum of the widths before it to one point short of the next panel. With
// widths 160, 100 and 10 in a bar of 300, the first is 0 to 159, the second 160 to 259, and the
// last 260 to 300 whatever its own width says. Sums are held at the bar's edge: 80 + 50 = 130 ends
// at 100, and two widths of INT32_MAX must not wrap round to a negative start.
TEST_F(ComCtrlsTest, StatusPanelRectanglesFollowTheWidthsAndTheLastTakesTheRest) {
  // Bar 19 high: panels from y 2 to 18; each panel's last point is the
  // separator, the last panel reaches the right edge.
  const TPanelRectCase Cases[] = {
      {"one panel fills the bar", 300, {50}, {Rect(0, 2, 300, 18)}},
      {"two fixed and the rest", 300, {160, 100, 10}, {Rect(0, 2, 159, 18), Rect(160, 2, 259, 18), Rect(260, 2, 300, 18)}},
      {"panels beyond the edge are empty at it", 100, {80, 50, 10}, {Rect(0, 2, 79, 18), Rect(80, 2, 100, 18), Rect(100, 2, 100, 18)}},
      {"negative and zero widths count as none", 200, {-20, 0, 30, 5}, {Rect(0, 2, 0, 18), Rect(0, 2, 0, 18), Rect(0, 2, 29, 18), Rect(30, 2, 200, 18)}},
      {"huge widths do not overflow", 200, {INT32_MAX, INT32_MAX, 1}, {Rect(0, 2, 200, 18), Rect(200, 2, 200, 18), Rect(200, 2, 200, 18)}},
  };
  for (const TPanelRectCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TStatusBar Bar(nullptr);
    Bar.SetBounds(0, 0, Case.BarWidth, 19);
    for (int32_t W : Case.Widths) Bar.GetPanels().Add()->SetWidth(W);
    // Runs over the expected rectangles, so a case must list one for each width or the remaining
    // panels go unchecked.
    for (size_t I = 0; I < Case.Expected.size(); ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(Bar.GetPanelRect(static_cast<int32_t>(I)), Case.Expected[I]);
    }
  }
}

// With two panels the valid indexes are 0 and 1, so -1 and 2 lie just outside on either side. An
// invalid index answers the empty rectangle and does not throw, unlike GetItem of the panel
// collection.
TEST_F(ComCtrlsTest, NoPanelRectangleOutsideThePanelsOrWhileTheSimplePanelShows) {
  TStatusBar Bar(nullptr);
  Bar.SetBounds(0, 0, 300, 19);
  Bar.GetPanels().Add()->SetWidth(100);
  Bar.GetPanels().Add()->SetWidth(100);
  const TRect Empty = Rect(0, 0, 0, 0);
  EXPECT_EQ(Bar.GetPanelRect(-1), Empty);
  EXPECT_EQ(Bar.GetPanelRect(2), Empty);
  Bar.SetSimplePanel(true);
  EXPECT_EQ(Bar.GetPanelRect(0), Empty);
  // The simple panel takes the whole width, with the same top and bottom as an ordinary panel.
  EXPECT_EQ(Bar.GetSimpleRect(), Rect(0, 2, 300, 18));
  // A bar too low for the top line keeps empty rectangles inside itself.
  Bar.SetSimplePanel(false);
  Bar.SetBounds(0, 0, 300, 1);
  // The usual top of 2 is held to the height of 1 and the bottom meets it there, giving height
  // zero and not a negative one. The right edge is still 100 - 1 = 99.
  EXPECT_EQ(Bar.GetPanelRect(0), Rect(0, 1, 99, 1));
}

TEST_F(ComCtrlsTest, APanelFittedToItsTextShowsItWholeAndNeverNarrows) {
  TStatusBar Bar(nullptr);
  Bar.SetBounds(0, 0, 900, 19);
  const std::string Long = " Calculating... (100%) with a long tail of words";
  // Measured on the bar's own canvas, so the expected widths follow whatever font is in use and no
  // pixel count is fixed here.
  const int32_t Text = Bar.GetCanvas().TextWidth(Long);
  // The narrow cases start at width 60; a text no wider than that would give the widening case
  // nothing to show.
  ASSERT_GT(Text, 60);
  struct TCase {
    const char* Name;
    int32_t Width;
    TStatusPanelStyle Style;
    std::string Text;
    int32_t Index;
    // A value of -1 can mark "unchanged" because no case expects a negative width.
    int32_t Expected;  // -1: the width as it was
  };
  // The text's margins (4 each side) and the separator (1) come on top.
  const TCase Cases[] = {
      {"a narrow text panel widens", 60, psText, Long, 0, Text + 9},
      {"a wide one keeps its width", Text + 40, psText, Long, 0, -1},
      {"an owner-drawn one keeps its width", 60, psOwnerDraw, Long, 0, -1},
      {"an empty one keeps its width", 60, psText, "", 0, -1},
      {"the last one reaches the edge anyway", 60, psText, Long, 1, -1},
      {"no panel: nothing", 60, psText, Long, 7, -1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // One bar serves all cases, so the panels of the case before must go first.
    Bar.GetPanels().Clear();
    // Both panels get the same settings, so only the index decides whether the fitted one is the
    // last.
    for (int I = 0; I < 2; ++I) {
      TStatusPanel* Panel = Bar.GetPanels().Add();
      Panel->SetWidth(Case.Width);
      Panel->SetStyle(Case.Style);
      Panel->SetText(Case.Text);
    }
    Bar.FitPanelToText(Case.Index);
    // Index 7 has no panel to read a width from. The comparison then holds by itself, and the case
    // shows only that the call returns without an error.
    const int32_t Fitted = Case.Index < 2 ? Bar.GetPanels()[Case.Index]->GetWidth() : Case.Width;
    EXPECT_EQ(Fitted, Case.Expected == -1 ? Case.Width : Case.Expected);
    if (Case.Expected != -1) {
      // The panel is Text + 9 wide, and its rectangle leaves out the separator point, which makes
      // Text + 8.
      EXPECT_EQ(Bar.GetPanelRect(Case.Index).Width(), Text + 8) << "text and margins";
    }
  }
}

TEST_F(ComCtrlsTest, PanelChangesInsideACollectionUpdateReachTheBarOnce) {
  TComCtrlsCountingBar Bar(nullptr);
  Bar.GetPanels().Add();
  // Outside an update, a single change reaches the bar at once.
  EXPECT_EQ(Bar.Updates, 1);
  // Updates nest: only the EndUpdate that closes the outermost one reports. The clear, two adds
  // and two widths below therefore raise the count by one, from 1 to 2.
  Bar.GetPanels().BeginUpdate();
  Bar.GetPanels().BeginUpdate();
  Bar.GetPanels().Clear();
  Bar.GetPanels().Add()->SetWidth(180);
  Bar.GetPanels().Add()->SetWidth(50);
  Bar.GetPanels().EndUpdate();
  EXPECT_EQ(Bar.Updates, 1) << "the outer update is still open";
  Bar.GetPanels().EndUpdate();
  EXPECT_EQ(Bar.Updates, 2);
  // An update without change reports nothing; an extra EndUpdate does nothing.
  Bar.GetPanels().BeginUpdate();
  // The panel is already 180 wide, so setting it again is no change.
  Bar.GetPanels().GetItem(0)->SetWidth(180);
  Bar.GetPanels().EndUpdate();
  Bar.GetPanels().EndUpdate();
  EXPECT_EQ(Bar.Updates, 2);
  EXPECT_EQ(Bar.GetPanels().GetCount(), 2);
  // Indexes count from the panels present now; those removed by Clear leave no gap.
  EXPECT_EQ(Bar.GetPanels()[1]->GetIndex(), 1);
  EXPECT_THROW(Bar.GetPanels().GetItem(2), EListError);
  EXPECT_THROW(Bar.GetPanels().Delete(-1), EListError);
}

// --- up-down

TEST_F(ComCtrlsTest, UpDownPositionStaysInItsRange) {
  TUpDown Up(nullptr);
  // The table below tries one step past each end and the extremes of int32_t.
  Up.SetMin(-10);
  Up.SetMax(10);
  struct {
    int32_t Set, Expected;
  } const Cases[] = {{5, 5}, {11, 10}, {-11, -10}, {INT32_MAX, 10}, {INT32_MIN, -10}};
  for (const auto& Case : Cases) {
    Up.SetPosition(Case.Set);
    EXPECT_EQ(Up.GetPosition(), Case.Expected) << Case.Set;
  }
  // A narrower range pulls the position in; a reversed one still bounds it.
  Up.SetPosition(8);
  Up.SetMax(3);
  EXPECT_EQ(Up.GetPosition(), 3);
  // The minimum is now above the maximum of 3. The up-down accepts this and takes the range as 3
  // to 20, whereas the track bar ignores such a minimum.
  Up.SetMin(20);
  EXPECT_EQ(Up.GetPosition(), 3) << "between 3 and 20";
  Up.SetPosition(30);
  EXPECT_EQ(Up.GetPosition(), 20);
  // Steps stop at the ends, also with a large increment.
  Up.SetMin(0);
  Up.SetMax(100);
  // 99 + INT32_MAX does not fit 32 bits, so the step must be clamped without wrapping: up lands on
  // 100, and down from there on 0.
  Up.SetIncrement(INT32_MAX);
  Up.SetPosition(99);
  Up.StepBy(btNext);
  EXPECT_EQ(Up.GetPosition(), 100);
  Up.StepBy(btPrev);
  EXPECT_EQ(Up.GetPosition(), 0);
}

TEST_F(ComCtrlsTest, UpDownWritesItsPositionToTheAssociateAndStepsFromItsNumber) {
  ComCtrlsTestRegisterEdit();
  TComCtrlsTestEdit Edit(nullptr);
  TUpDown Up(nullptr);
  std::vector<std::string> Seen;
  // Event types bind an object and one of its methods, hence a TObject struct and not a lambda. It
  // writes through a pointer because a local struct cannot use the test's own variables.
  struct TLog : TObject {
    std::vector<std::string>* Seen;
    void Click(TObject*, TUDBtnType B) { Seen->push_back(B == btNext ? "next" : "prev"); }
    void Changing(TObject*, bool& Allow) {
      Seen->push_back("changing");
      Allow = AllowNext;
    }
    // What the handler answers to the next step; setting it to false refuses the change.
    bool AllowNext = true;
  } Log;
  Log.Seen = &Seen;
  Up.OnClick = TUDClickEvent(&Log, &TLog::Click);
  Up.OnChanging = TUDChangingEvent(&Log, &TLog::Changing);
  // The maximum goes first, since SetPosition clamps to the range in force at that moment.
  Up.SetMax(5000);
  Up.SetPosition(1234);
  Up.SetAssociate(&Edit);
  // Associating alone writes the position, with no step needed; switching the separators off below
  // rewrites it as well.
  EXPECT_EQ(Edit.GetText(), "1,234");
  Up.SetThousands(false);
  EXPECT_EQ(Edit.GetText(), "1234");
  // The user typed a number: the step starts there.
  Edit.SetText(" 40 ");
  // The blanks around the number are ignored: 40 + 1 = 41.
  Up.StepBy(btNext);
  EXPECT_EQ(Up.GetPosition(), 41);
  EXPECT_EQ(Edit.GetText(), "41");
  // Typed beyond the range: clamped before the step.
  Edit.SetText("9999");
  // 9999 is first brought to the maximum of 5000, then the step down gives 4999. Stepping first
  // would have ended at 5000.
  Up.StepBy(btPrev);
  EXPECT_EQ(Up.GetPosition(), 4999);
  // Text that is no number: the step starts at the position.
  Edit.SetText("abc");
  Up.StepBy(btNext);
  EXPECT_EQ(Up.GetPosition(), 5000);
  EXPECT_EQ(Edit.GetText(), "5000");
  // A refused change keeps everything.
  Log.AllowNext = false;
  Up.StepBy(btPrev);
  EXPECT_EQ(Up.GetPosition(), 5000);
  // Four steps ask, and the three allowed ones are followed by a click; the refused one leaves a
  // lone "changing". SetPosition and SetAssociate log nothing, as these events belong to steps.
  EXPECT_EQ(Seen, (std::vector<std::string>{"changing", "next", "changing", "prev", "changing", "next", "changing"}));
  Up.SetAssociate(nullptr);
}

TEST_F(ComCtrlsTest, UpDownFormatsThousands) {
  TUpDown Up(nullptr);
  const struct {
    int32_t Value;
    const char* Grouped;
  } Cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234567, "-1,234,567"}, {INT32_MIN, "-2,147,483,648"}};
  // The sign stays outside the grouping, so -1234567 gets no comma right after the minus.
  // INT32_MIN has no positive counterpart in 32 bits, so it fails if the value is simply negated
  // before its digits are taken.
  for (const auto& Case : Cases) EXPECT_EQ(Up.FormatPosition(Case.Value), Case.Grouped);
  Up.SetThousands(false);
  EXPECT_EQ(Up.FormatPosition(-32768), "-32768");
}

TEST_F(ComCtrlsTest, AFreedAssociateIsForgotten) {
  ComCtrlsTestRegisterEdit();
  // Owners alike, different, and none: each way the up-down hears of it.
  TComponent OwnerA(nullptr), OwnerB(nullptr);
  struct {
    const char* Name;
    TComponent* UpOwner;
    TComponent* EditOwner;
  } const Cases[] = {{"same owner", &OwnerA, &OwnerA}, {"other owners", &OwnerA, &OwnerB}, {"no owners", nullptr, nullptr}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Both are on the heap so that the test decides which one dies first. The up-down is deleted
    // at the end of each round, before its owner is destroyed.
    auto* Up = new TUpDown(Case.UpOwner);
    auto* Edit = new TComCtrlsTestEdit(Case.EditOwner);
    Up->SetAssociate(Edit);
    delete Edit;
    EXPECT_EQ(Up->GetAssociate(), nullptr);
    // A kept pointer would be used here, as setting and stepping both go to the associate. Without
    // one the step starts from the position itself: 3 + 1 = 4.
    Up->SetPosition(3);
    Up->StepBy(btNext);
    EXPECT_EQ(Up->GetPosition(), 4);
    delete Up;
  }
  // An up-down freed first leaves its associate unsubscribed.
  auto* Edit = new TComCtrlsTestEdit(nullptr);
  {
    TUpDown Up(nullptr);
    Up.SetAssociate(Edit);
  }
  // The up-down is already gone, so the edit's destruction must not try to notify it.
  delete Edit;
  TUpDown Self(nullptr);
  EXPECT_THROW(Self.SetAssociate(&Self), EInvalidOperation);
}

// --- track bar, progress bar

TEST_F(ComCtrlsTest, TrackBarKeepsMinBelowMaxAndReportsEveryPositionChange) {
  TTrackBar Track(nullptr);
  int Changes = 0;
  struct TCount : TObject {
    int* Changes;
    // Counts through the pointer into the test's own variable.
    void Change(TObject*) { ++*Changes; }
  } Count;
  Count.Changes = &Changes;
  Track.OnChange = TNotifyEvent(&Count, &TCount::Change);
  // Max, Min, Position in that order, as form definitions set them.
  Track.SetMax(255);
  Track.SetMin(0);
  Track.SetPosition(300);
  EXPECT_EQ(Track.GetPosition(), 255);
  EXPECT_EQ(Changes, 1);
  Track.SetPosition(255);
  EXPECT_EQ(Changes, 1) << "unchanged";
  // Neither end may cross the other: a minimum of 300 over the maximum of 255, and below a maximum
  // of -1 under the minimum of 0, leave the range as it was.
  Track.SetMin(300);
  EXPECT_EQ(Track.GetMin(), 0) << "a minimum above the maximum is ignored";
  Track.SetMax(-1);
  EXPECT_EQ(Track.GetMax(), 255);
  Track.SetMax(100);
  // Narrowing the range moves the position from 255 to 100, which counts as a change and is
  // reported.
  EXPECT_EQ(Track.GetPosition(), 100);
  EXPECT_EQ(Changes, 2);
  // Automatic ticks number the whole steps in the range plus one: 0 to 12 by 5 gives 0, 5 and 10,
  // so three. A frequency of 0 gives none and must not divide. The full int32_t range, whose
  // length itself exceeds 32 bits, stops at 10000.
  const struct {
    TTickStyle Style;
    int32_t Frequency, Min, Max, Ticks;
  } Cases[] = {{tsAuto, 1, 0, 10, 11}, {tsAuto, 5, 0, 12, 3}, {tsAuto, 0, 0, 10, 0}, {tsNone, 1, 0, 10, 0},
               {tsManual, 1, 0, 10, 2}, {tsAuto, 1, INT32_MIN, INT32_MAX, 10000}};
  for (const auto& Case : Cases) {
    TTrackBar T(nullptr);
    T.SetTickStyle(Case.Style);
    T.SetFrequency(Case.Frequency);
    // Maximum before minimum, because a minimum above the current maximum would be ignored.
    T.SetMax(Case.Max);
    T.SetMin(Case.Min);
    EXPECT_EQ(T.GetTickCount(), Case.Ticks) << Case.Style << " " << Case.Frequency;
  }
}

// The keys step by LineSize and PageSize, a negative size the other way;
// OnKeyDown sees the key first and may exchange it.
TEST_F(ComCtrlsTest, TrackBarKeysStepByLineAndPageSize) {
  struct TCase {
    uint16_t Key;
    // Start is the position before the key, Position the one expected after it.
    int32_t LineSize, PageSize, Start, Position;
  };
  // Left, Up and Page Up subtract their size; Right, Down and Page Down add it. A line size of -1
  // thus makes Left go from 0 to 0 - (-1) = 1. Home and End go to the ends of -20 and 20, and
  // steps past an end stop there: 15 + 10 gives 20. INT32_MIN cannot be negated in 32 bits, yet
  // must still land on -20.
  const TCase Cases[] = {
      {VK_LEFT, 1, 2, 0, -1},      {VK_UP, 1, 2, 0, -1},      {VK_RIGHT, 1, 2, 0, 1},
      {VK_DOWN, 1, 2, 0, 1},       {VK_PRIOR, 1, 5, 0, -5},   {VK_NEXT, 1, 5, 0, 5},
      {VK_LEFT, -1, 10, 0, 1},     {VK_RIGHT, -1, 10, 0, -1}, {VK_HOME, 1, 2, 7, -20},
      {VK_END, 1, 2, 7, 20},       {VK_NEXT, 1, 10, 15, 20},  {VK_PRIOR, 1, 10, -15, -20},
      {VK_RIGHT, INT32_MIN, 2, 0, -20},
  };
  for (const TCase& Case : Cases) {
    TTrackBar Track(nullptr);
    Track.SetMax(20);
    Track.SetMin(-20);
    Track.SetPosition(Case.Start);
    Track.SetLineSize(Case.LineSize);
    Track.SetPageSize(Case.PageSize);
    // The message goes straight to the control, so neither a window nor the focus is needed.
    const LRESULT Result = Track.Perform(WM_KEYDOWN, Case.Key, 0);
    EXPECT_EQ(Track.GetPosition(), Case.Position) << Case.Key << " " << Case.LineSize;
    EXPECT_NE(Result, 0) << "the key is taken";
  }
  // Other keys pass on untouched.
  TTrackBar Track(nullptr);
  EXPECT_EQ(Track.Perform(WM_KEYDOWN, 'A', 0), 0);
  EXPECT_EQ(Track.GetPosition(), 0);

  // A handler that exchanges Page Up and Page Down runs before the step.
  struct TSwap : TObject {
    // The key comes by reference, so what the handler stores is what the control then acts on.
    void KeyDown(TObject*, uint16_t& Key, TShiftState) {
      if (Key == VK_PRIOR) Key = VK_NEXT;
    }
  } Swap;
  Track.OnKeyDown = TKeyEvent(&Swap, &TSwap::KeyDown);
  Track.SetPageSize(3);
  Track.Perform(WM_KEYDOWN, VK_PRIOR, 0);
  // Page Up was sent, but the handler turned it into Page Down, so the position rises by the page
  // size of 3.
  EXPECT_EQ(Track.GetPosition(), 3);
}

TEST_F(ComCtrlsTest, ProgressBarPositionStaysInItsRange) {
  TProgressBar Bar(nullptr);
  Bar.SetPosition(150);
  // The bar starts with a range up to 100, without SetMax having been called.
  EXPECT_EQ(Bar.GetPosition(), 100);
  Bar.SetMax(50);
  EXPECT_EQ(Bar.GetPosition(), 50);
  Bar.SetPosition(10);
  Bar.StepIt();
  // StepIt moves by the bar's initial step of 10.
  EXPECT_EQ(Bar.GetPosition(), 20);
  Bar.StepBy(-100);
  EXPECT_EQ(Bar.GetPosition(), 0);
  Bar.SetPosition(INT32_MAX);
  // The position already stands at 50, so the plain sum would overflow; it has to stay at the
  // maximum.
  Bar.StepBy(INT32_MAX);
  EXPECT_EQ(Bar.GetPosition(), 50);
}

// --- pages

TEST_F(ComCtrlsTest, PagesKeepTheirOrderAndTheActivePageOutlivesRemovals) {
  // The owner frees whatever is left at the end. Being owned by it is separate from being a page's
  // child, and the last checks rely on that difference.
  TComponent Owner(nullptr);
  auto* Pages = new TPageControl(&Owner);
  std::vector<TTabSheet*> Sheets;
  for (const char* Caption : {"One", "Two", "Three"}) {
    auto* Sheet = new TTabSheet(&Owner);
    Sheet->SetCaption(Caption);
    Sheet->SetPageControl(Pages);
    Sheets.push_back(Sheet);
  }
  EXPECT_EQ(Pages->GetPageCount(), 3);
  EXPECT_EQ(Pages->GetActivePage(), Sheets[0]) << "the first page shows";
  EXPECT_EQ(Sheets[2]->GetParent(), Pages);
  EXPECT_EQ(Sheets[2]->GetPageIndex(), 2);
  // The order is now Three, One, Two; the expectations below count from it.
  Sheets[2]->SetPageIndex(0);
  EXPECT_EQ(Pages->GetPage(0), Sheets[2]);
  EXPECT_EQ(Pages->GetPage(1), Sheets[0]);
  EXPECT_THROW(Pages->GetPage(3), EListError);
  EXPECT_EQ(Pages->FindNextPage(Sheets[1], true, true), Sheets[2]) << "wraps around";
  // Without a start page, going backwards begins at the end, which gives Two.
  EXPECT_EQ(Pages->FindNextPage(nullptr, false, true), Sheets[1]);
  Pages->SetActivePageIndex(2);
  EXPECT_EQ(Pages->GetActivePage(), Sheets[1]);
  // An index with no page clears the active page and does not throw, though GetPage does for the
  // same mistake.
  Pages->SetActivePageIndex(7);
  EXPECT_EQ(Pages->GetActivePage(), nullptr);
  Pages->SetActivePage(Sheets[0]);
  // The active page goes: the next one shows.
  delete Sheets[0];
  EXPECT_EQ(Pages->GetPageCount(), 2);
  EXPECT_EQ(Pages->GetActivePage(), Sheets[1]);
  // A page that leaves becomes a control of its own.
  Sheets[1]->SetPageControl(nullptr);
  EXPECT_EQ(Sheets[1]->GetParent(), nullptr);
  EXPECT_EQ(Sheets[1]->GetPageIndex(), -1);
  // Two was showing when it left, so the only page remaining, Three, takes over.
  EXPECT_EQ(Pages->GetActivePage(), Sheets[2]);
  // The page control goes first: its pages go with it, as its children.
  delete Pages;
  // Three went with its parent although the owner owned it too, and it removed itself from the
  // owner's list. Only Two is left, so the other pointers in Sheets must not be used any more.
  EXPECT_EQ(Owner.GetComponentCount(), 1);
  EXPECT_EQ(Owner.GetComponent(0), Sheets[1]);
}

TEST_F(ComCtrlsTest, AUserPageStepAsksOnChangingAndReportsOnChange) {
  TPageControl Pages(nullptr);
  TTabSheet A(nullptr), B(nullptr);
  A.SetPageControl(&Pages);
  B.SetPageControl(&Pages);
  std::vector<std::string> Seen;
  struct TLog : TObject {
    std::vector<std::string>* Seen;
    // Starts as a refusal, so the first step must leave page A showing.
    bool Allow = false;
    void Changing(TObject*, bool& AllowChange) {
      Seen->push_back("changing");
      AllowChange = Allow;
    }
    void Change(TObject*) { Seen->push_back("change"); }
  } Log;
  Log.Seen = &Seen;
  Pages.OnChanging = TTabChangingEvent(&Log, &TLog::Changing);
  Pages.OnChange = TNotifyEvent(&Log, &TLog::Change);
  Pages.SelectNextPage(true);
  EXPECT_EQ(Pages.GetActivePage(), &A);
  Log.Allow = true;
  Pages.SelectNextPage(true);
  EXPECT_EQ(Pages.GetActivePage(), &B);
  Pages.SetActivePage(&A);
  // The refused step logs only the question, the allowed one both. Setting the page from code, as
  // just done, raises neither event.
  EXPECT_EQ(Seen, (std::vector<std::string>{"changing", "changing", "change"}));
  // Both sheets leave before the page control goes (locals in reverse order).
  B.SetPageControl(nullptr);
  A.SetPageControl(nullptr);
}

// Every page lies over the same place; a point there reaches the control of
// the shown page only, whichever page was added last, and a hidden page's
// controls are not showing.
TEST_F(ComCtrlsTest, APointOverThePagesReachesTheShownPageOnly) {
  TWinControl Form(nullptr);
  Form.SetBounds(0, 0, 300, 200);
  auto* Pages = new TPageControl(&Form);
  Pages->SetParent(&Form);
  Pages->SetBounds(0, 0, 300, 200);
  std::vector<TWinControl*> Inner;
  for (int32_t I = 0; I < 3; ++I) {
    auto* Sheet = new TTabSheet(&Form);
    Sheet->SetPageControl(Pages);
    auto* Control = new TWinControl(&Form);
    // The sheet is the parent while the form is the owner: position and visibility follow the
    // parent, lifetime the owner.
    Control->SetParent(Sheet);
    Control->SetBounds(10, 10, 100, 50);
    Inner.push_back(Control);
  }
  const TRect Display = Pages->GetDisplayRect();
  // The page control sits at the form's origin, so its display rectangle serves as form
  // coordinates. The offset of 20 falls inside each inner control, which starts at 10 and is 100
  // by 50.
  const TPoint Over = Point(Display.Left + 20, Display.Top + 20);
  // Coming back to page 0 after 2 shows that the answer follows the active page and not the order
  // in which pages were added or shown.
  for (int32_t Shown : {0, 1, 2, 0}) {
    Pages->SetActivePageIndex(Shown);
    EXPECT_EQ(Form.FindControlAt(Over), Inner[static_cast<size_t>(Shown)]) << "page " << Shown;
    for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Inner[static_cast<size_t>(I)]->IsShowing(), I == Shown) << I;
  }
  // A sheet of no page control shows as any control does.
  TTabSheet Alone(nullptr);
  EXPECT_TRUE(Alone.IsShownByParent());
}

// --- registration, themes

TEST_F(ComCtrlsTest, TheCommonControlsArePublished) {
  // Looked up by name, as this works only for classes that have been registered.
  for (const char* Name : {"TPageControl", "TTabSheet", "TStatusBar", "TUpDown", "TTrackBar", "TProgressBar"})
    EXPECT_NE(GetClass(Name), nullptr) << Name;
  TUpDown Up(nullptr);
  TTabSheet Sheet(nullptr);
  EXPECT_NE(GetPropInfo(Up, "Associate"), nullptr);
  EXPECT_NE(GetPropInfo(Sheet, "PageControl"), nullptr);
  // Left is found through TTabSheet's ancestors, so the lookup must climb the class chain and not
  // stop at the sheet's own properties.
  EXPECT_NE(GetPropInfo(Sheet, "Left"), nullptr) << "inherited";
}

TEST_F(ComCtrlsTest, ThemeElementDetailsNumberPartsAndStates) {
  TThemeServices& Themes = ThemeServices();
  // Each constant must resolve to its element, a part and a state. Parts and states count from 1,
  // and the tool bar's root is 0 and 0. States restart with each part: the top thumb's run from
  // part 5, state 1 to part 5, state 5.
  const struct {
    TThemedElementDetails Details;
    TThemedElement Element;
    int32_t Part, State;
  } Cases[] = {
      {Themes.GetElementDetails(ttbToolBarRoot), teToolBar, 0, 0},
      {Themes.GetElementDetails(ttbButtonNormal), teToolBar, 1, 1},
      {Themes.GetElementDetails(ttbButtonDisabled), teToolBar, 1, 4},
      {Themes.GetElementDetails(ttbButtonCheckedHot), teToolBar, 1, 6},
      {Themes.GetElementDetails(ttbTrack), teTrackBar, 1, 1},
      {Themes.GetElementDetails(ttbTrackVert), teTrackBar, 2, 1},
      {Themes.GetElementDetails(ttbThumbNormal), teTrackBar, 3, 1},
      {Themes.GetElementDetails(ttbThumbTopNormal), teTrackBar, 5, 1},
      {Themes.GetElementDetails(ttbThumbTopDisabled), teTrackBar, 5, 5},
      {Themes.GetElementDetails(ttbThumbRightNormal), teTrackBar, 8, 1},
      {Themes.GetElementDetails(ttbThumbRightDisabled), teTrackBar, 8, 5},
      {Themes.GetElementDetails(thHeaderItemNormal), teHeader, 1, 1},
      {Themes.GetElementDetails(thHeaderItemPressed), teHeader, 1, 3},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Case.Details.Element, Case.Element);
    EXPECT_EQ(Case.Details.Part, Case.Part);
    EXPECT_EQ(Case.Details.State, Case.State);
  }
  EXPECT_TRUE(Themes.GetElementDetails(ttbButtonHot).Options.Contains(teoFormActive));
  // A device context that is no canvas: nothing drawn, the bounds unchanged.
  int NotACanvas = 0;
  // Has no result to compare; the check is that the call returns.
  Themes.DrawElement(&NotACanvas, Themes.GetElementDetails(ttbTrack), Rect(0, 0, 10, 10));
  EXPECT_EQ(Themes.GetElementContentRect(&NotACanvas, Themes.GetElementDetails(ttbTrack), Rect(1, 2, 30, 40)),
            Rect(1, 2, 30, 40));
}

}  // namespace
