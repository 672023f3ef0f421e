/*
 * Checks the control classes by calling them in-process and comparing bounds, properties and
 * recorded text lines. Small logger objects are bound to a control's events and append a line per
 * call, so comparing a whole vector checks order, arguments and the absence of extra events at
 * once. The drag tests share program-wide state, the registered drag root and the drag seen by
 * GetDragStatus, so their fixture must finish the drag and unregister its root before it goes. The
 * posting and scrolling tests override the creation of the native view, so HandleNeeded yields a
 * bare framework object through which messages and events travel to WndProc.
 */
#include "platform/vcl/Controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControlExport.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/MessagesInput.h"

// Controls without framework handles: alignment, anchors, constraints,
// messages and the class library's drag and drop; and the posted messages
// of a control whose handle goes before delivery.

namespace {

TRect BoundsOf(const TControl& C) { return C.GetBoundsRect(); }

// A parent that counts its realignments.
class TCountingParent : public TWinControl {
public:
  using TWinControl::TWinControl;
  int32_t Aligned = 0;
  // Counts the pass before the inherited method places the children, so passes that the base class
  // starts by itself are counted too.
  void AlignControls(TControl* Control, TRect& Rect) override {
    ++Aligned;
    TWinControl::AlignControls(Control, Rect);
  }
};

TEST(ControlsTest, AlignedPanelsFollowTheirParentThroughTwoResizes) {
  TWinControl Parent;
  Parent.SetBounds(0, 0, 400, 300);
  auto* Top = new TControl(nullptr);
  auto* Right = new TControl(nullptr);
  auto* Client = new TControl(nullptr);
  Top->SetBounds(0, 0, 10, 40);
  Right->SetBounds(0, 0, 80, 10);
  for (TControl* C : {Top, Right, Client}) C->SetParent(&Parent);
  // The order of claims decides the result: the top panel takes the full width of 400 and 40 of
  // the height, the right one 80 of the width from what is left below it, and the client panel the
  // remaining 320 x 260.
  Top->SetAlign(alTop);
  Right->SetAlign(alRight);
  Client->SetAlign(alClient);
  EXPECT_EQ(BoundsOf(*Top), Rect(0, 0, 400, 40));
  EXPECT_EQ(BoundsOf(*Right), Rect(320, 40, 400, 300));
  EXPECT_EQ(BoundsOf(*Client), Rect(0, 40, 320, 300));

  const struct {
    int32_t W, H;
  } Sizes[] = {{600, 450}, {250, 120}};
  // One growth and one shrink below the starting size. At 250 x 120 the right panel runs from x =
  // 250 - 80 = 170 and the client ends there.
  for (const auto& S : Sizes) {
    SCOPED_TRACE(S.W);
    Parent.SetBounds(0, 0, S.W, S.H);
    EXPECT_EQ(BoundsOf(*Top), Rect(0, 0, S.W, 40));
    EXPECT_EQ(BoundsOf(*Right), Rect(S.W - 80, 40, S.W, S.H));
    EXPECT_EQ(BoundsOf(*Client), Rect(0, 40, S.W - 80, S.H));
  }
  // A hidden panel gives its room to the client.
  Top->SetVisible(false);
  // The parent still has the last size of the loop, 250 x 120. With the top panel out of the
  // layout, the client starts at y = 0 instead of 40.
  EXPECT_EQ(BoundsOf(*Client), Rect(0, 0, 250 - 80, 120));
  // The parent frees its children.
}

TEST(ControlsTest, AnchorsKeepTheirDistancesToTheParentsEdges) {
  TWinControl Parent;
  Parent.SetBounds(0, 0, 400, 300);
  auto* Corner = new TControl(nullptr);
  auto* Stretched = new TControl(nullptr);
  auto* Fixed = new TControl(nullptr);
  for (TControl* C : {Corner, Stretched, Fixed}) C->SetParent(&Parent);
  // Bounds are set while the parent is 400 x 300, which fixes the distances to keep: the right
  // edge at 350 is 50 from the parent's, the bottom edge at 270 is 30 from it.
  Corner->SetBounds(300, 250, 50, 20);
  Corner->SetAnchors(TAnchors{akRight, akBottom});
  // The right edge at 390 is 10 from the parent's. Anchored on both sides, the control has to
  // change its width instead of its place.
  Stretched->SetBounds(10, 10, 380, 30);
  Stretched->SetAnchors(TAnchors{akLeft, akTop, akRight});
  Fixed->SetBounds(20, 60, 30, 30);

  Parent.SetBounds(0, 0, 500, 360);
  // Right edge 500 - 50 = 450 and bottom edge 360 - 30 = 330; the size stays 50 x 20.
  EXPECT_EQ(BoundsOf(*Corner), Rect(400, 310, 450, 330));
  EXPECT_EQ(BoundsOf(*Stretched), Rect(10, 10, 490, 40));
  // Never given anchors, this control keeps its left and top place, which is the default.
  EXPECT_EQ(BoundsOf(*Fixed), Rect(20, 60, 50, 90));
  // Shrinking past the original size must use the same distances, without drift from the first
  // resize: 300 - 50 = 250 and 200 - 30 = 170 for the corner, 300 - 10 = 290 for the stretched
  // one.
  Parent.SetBounds(0, 0, 300, 200);
  EXPECT_EQ(BoundsOf(*Corner), Rect(200, 150, 250, 170));
  EXPECT_EQ(BoundsOf(*Stretched), Rect(10, 10, 290, 40));
}

class TResizeWatcher : public TObject {
public:
  bool Allow = true;
  int32_t MaxFromHandler = 0;
  void CanResize(TObject*, int32_t&, int32_t&, bool& Resize) { Resize = Allow; }
  // Parameters are the limits by reference, so a handler changes a limit by writing to it. A
  // MaxFromHandler of 0 leaves the maximum width as it came in.
  void Constrained(TObject*, int32_t&, int32_t&, int32_t& MaxWidth, int32_t&) {
    if (MaxFromHandler > 0) MaxWidth = MaxFromHandler;
  }
};

TEST(ControlsTest, ConstraintsAndResizeHandlersClampTheSize) {
  TControl C;
  C.GetConstraints().SetMaxWidth(100);
  C.GetConstraints().SetMinHeight(20);
  // The width 150 is cut to 100 and the height 5 raised to 20, while the position stays, so the
  // far corner is (105, 25).
  C.SetBounds(5, 5, 150, 5);
  EXPECT_EQ(BoundsOf(C), Rect(5, 5, 105, 25));
  // Tightening a constraint applies it at once.
  C.GetConstraints().SetMaxWidth(60);
  EXPECT_EQ(C.GetWidth(), 60);

  TResizeWatcher Watcher;
  C.OnConstrainedResize = TConstrainedResizeEvent(&Watcher, &TResizeWatcher::Constrained);
  // The handler's 40 is tighter than the 60 of the constraint, so the request for 90 ends at 40.
  Watcher.MaxFromHandler = 40;
  C.SetWidth(90);
  EXPECT_EQ(C.GetWidth(), 40);
  C.OnCanResize = TCanResizeEvent(&Watcher, &TResizeWatcher::CanResize);
  Watcher.Allow = false;
  // Width 10 and height 30 are within the limits, so only the refusal can keep the old 40 x 20.
  // The move still happens: 7 + 40 = 47 and 8 + 20 = 28.
  C.SetBounds(7, 8, 10, 30);
  EXPECT_EQ(BoundsOf(C), Rect(7, 8, 47, 28)) << "a refused resize still moves";
}

TEST(ControlsTest, DisableAlignDefersOneRealignment) {
  TCountingParent Parent;
  Parent.SetBounds(0, 0, 200, 100);
  Parent.DisableAlign();
  // Clears what the first SetBounds may have counted, so that the numbers below belong to the
  // disabled phase.
  Parent.Aligned = 0;
  auto* A = new TControl(nullptr);
  auto* B = new TControl(nullptr);
  A->SetParent(&Parent);
  B->SetParent(&Parent);
  A->SetHeight(30);
  A->SetAlign(alTop);
  B->SetAlign(alClient);
  Parent.SetBounds(0, 0, 300, 150);
  EXPECT_EQ(Parent.Aligned, 0);
  EXPECT_EQ(B->GetWidth(), 0) << "nothing placed while alignment is off";
  // Calls nest: this is the second DisableAlign, so the next EnableAlign leaves one outstanding
  // and the one after it runs the postponed pass.
  Parent.DisableAlign();
  Parent.EnableAlign();
  EXPECT_EQ(Parent.Aligned, 0) << "an inner EnableAlign does not realign";
  Parent.EnableAlign();
  EXPECT_EQ(Parent.Aligned, 1);
  // The single pass works from the final state, the parent at 300 x 150 and A at height 30,
  // whatever the order of the earlier changes.
  EXPECT_EQ(BoundsOf(*B), Rect(0, 30, 300, 150));
  Parent.EnableAlign();  // unbalanced: nothing
  EXPECT_EQ(Parent.Aligned, 1);
}

TEST(ControlsTest, ReparentingIntoADescendantIsRefused) {
  TWinControl Outer;
  auto* Inner = new TWinControl(nullptr);
  Inner->SetParent(&Outer);
  // Accepting either parent would close the parent chain into a ring, and any walk up or down it
  // would not end.
  EXPECT_THROW(Outer.SetParent(Inner), EInvalidOperation);
  EXPECT_THROW(Outer.SetParent(&Outer), EInvalidOperation);
  // The refusal must come before anything is changed, so both links are as they were.
  EXPECT_EQ(Outer.GetParent(), nullptr);
  EXPECT_EQ(Inner->GetParent(), &Outer);
  // Moving a child to another parent leaves the first one's list.
  TWinControl Other;
  // Other is declared after Outer and so destroyed first; by then Inner has to be in its list
  // alone, or it would be freed twice.
  Inner->SetParent(&Other);
  EXPECT_EQ(Outer.GetControlCount(), 0);
  EXPECT_EQ(Other.GetControlCount(), 1);
}

TEST(ControlsTest, ParentFontColourAndShowHintFollowTheParent) {
  TWinControl Parent;
  auto* Child = new TControl(nullptr);
  Child->SetParent(&Parent);
  Parent.GetFont().SetSize(17);
  EXPECT_EQ(Child->GetFont().GetSize(), 17);
  // Changing the child's own font switches its ParentFont off, which is why the parent's later
  // size 9 does not reach it.
  Child->GetFont().SetName("Serif");
  EXPECT_FALSE(Child->GetParentFont());
  Parent.GetFont().SetSize(9);
  EXPECT_EQ(Child->GetFont().GetSize(), 17) << "an own font stays";
  Child->SetParentColor(true);
  Parent.SetColor(clRed);
  Parent.SetParent(nullptr);
  // Switching the flag off and on again must leave the child with the parent's current colour,
  // even though the colour was set before the switch.
  Child->SetParentColor(false);
  Child->SetParentColor(true);
  EXPECT_EQ(Child->GetColor(), clRed);
  Parent.SetShowHint(true);
  // The same check for the hint flag: the parent's value was set earlier and must be picked up
  // when the flag returns to true.
  Child->SetParentShowHint(false);
  Child->SetParentShowHint(true);
  EXPECT_TRUE(Child->GetShowHint());
}

class TMouseLog : public TObject {
public:
  std::vector<std::string> Seen;
  // The button is logged as its number, 0 for left and 1 for right in the lines expected below,
  // and the shift key only when it was held.
  void Down(TObject*, TMouseButton B, TShiftState S, int32_t X, int32_t Y) {
    Seen.push_back("down " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y) +
                   (S.Contains(ssShift) ? " shift" : ""));
  }
  void Up(TObject*, TMouseButton B, TShiftState, int32_t X, int32_t Y) {
    Seen.push_back("up " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  void Click(TObject*) { Seen.push_back("click"); }
};

TEST(ControlsTest, PerformTurnsMouseMessagesIntoEventsAndCaptures) {
  TControl C;
  C.SetBounds(0, 0, 50, 50);
  TMouseLog Log;
  C.OnMouseDown = TMouseEvent(&Log, &TMouseLog::Down);
  C.OnMouseUp = TMouseEvent(&Log, &TMouseLog::Up);
  C.OnClick = TNotifyEvent(&Log, &TMouseLog::Click);
  // The first parameter holds the key flags: 0x01 is the left button, 0x04 the shift key, which
  // comes out as ssShift.
  C.Perform(WM_LBUTTONDOWN, 0x01 | 0x04, PointToLParam(Point(5, 7)));
  // The press takes the mouse capture and the release gives it back.
  EXPECT_TRUE(C.GetMouseCapture());
  C.Perform(WM_LBUTTONUP, 0, PointToLParam(Point(5, 7)));
  EXPECT_FALSE(C.GetMouseCapture());
  // A release outside the control is no click.
  C.Perform(WM_LBUTTONDOWN, 0x01, 0);
  // The point (200, 200) is outside the 50 x 50 control: the up event still comes with its
  // coordinates, but no click follows.
  C.Perform(WM_LBUTTONUP, 0, PointToLParam(Point(200, 200)));
  C.Perform(WM_RBUTTONDOWN, 0x02, PointToLParam(Point(2, 1)));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"down 0 5,7 shift", "up 0 5,7", "click", "down 0 0,0",
                                                "up 0 200,200", "down 1 2,1"}));
  // A message number that the control does not handle answers 0, whatever its parameters are.
  EXPECT_EQ(C.Perform(WM_APP + 77, 1, 2), 0);
}

// A control larger than 32767 pixels (a document shown at its full size in
// a scroll box) gets its points and repaint rectangles unwrapped.
TEST(ControlsTest, MousePointsAndPostedRectanglesPast16BitsKeepTheirPlace) {
  struct TInvalidateLog : TWinControl {
    TInvalidateLog() : TWinControl(nullptr) {}
    std::vector<TRect> Rects;
    int32_t Wholes = 0;
    // Neither override calls the base class: the test wants the requests as they arrive, with the
    // rectangle unpacked from the message.
    void InvalidateRect(const TRect& R) override { Rects.push_back(R); }
    void Invalidate() override { ++Wholes; }
  } C;
  C.SetBounds(0, 0, 50000, 50000);
  TMouseLog Log;
  C.OnMouseDown = TMouseEvent(&Log, &TMouseLog::Down);
  C.OnMouseUp = TMouseEvent(&Log, &TMouseLog::Up);
  // Cut to a signed 16-bit word, 40000 would arrive as 40000 - 65536 = -25536.
  C.Perform(WM_LBUTTONDOWN, 0x01, PointToLParam(Point(40000, 40001)));
  // The other direction: -40000 would wrap to 25536, and 32768, the first value past the limit, to
  // -32768.
  C.Perform(WM_LBUTTONUP, 0, PointToLParam(Point(-40000, 32768)));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"down 0 40000,40001", "up 0 -40000,32768"}));

  const TRect Far = Rect(39990, -40000, 40000, 40010);
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  // Two zero parameters ask for the whole control, as the second message below does, so a failed
  // packing has to stop the test before anything is sent.
  ASSERT_TRUE(RectToInvalidateParams(Far, WParam, LParam));
  C.Perform(CM_INVALIDATE, WParam, LParam);
  C.Perform(CM_INVALIDATE, 0, 0);
  EXPECT_EQ(C.Rects, std::vector<TRect>{Far});
  EXPECT_EQ(C.Wholes, 1);
}

class TWheelLog : public TObject {
public:
  // Two instances share this class: one records and lets the message pass, the other has Take set
  // and ends its way up.
  std::vector<std::string> Seen;
  bool Take = false;
  void Wheel(TObject* Sender, TShiftState Shift, int32_t Delta, TPoint P, bool& Handled) {
    Record("wheel", Sender, Shift, Delta, P);
    Handled = Take;
  }
  void Horz(TObject* Sender, TShiftState Shift, int32_t Delta, TPoint P, bool& Handled) {
    Record("horz", Sender, Shift, Delta, P);
    Handled = Take;
  }
  // Compared with the sender only, to choose the word in the log line; any other sender is logged
  // as the parent.
  TObject* Child = nullptr;

private:
  void Record(const char* What, TObject* Sender, TShiftState Shift, int32_t Delta, TPoint P) {
    Seen.push_back(std::string(What) + (Sender == Child ? " child " : " parent ") + std::to_string(Delta) + " " +
                   std::to_string(P.X) + "," + std::to_string(P.Y) + (Shift.Contains(ssShift) ? " shift" : ""));
  }
};

TEST(ControlsTest, WheelMessagesReachTheControlThenItsParentsUntilOneTakesThem) {
  TWinControl Parent;
  auto* Child = new TControl(&Parent);
  Child->SetParent(&Parent);
  TWheelLog Log, Taker;
  Log.Child = Child;
  Taker.Child = Child;
  Taker.Take = true;
  Child->OnMouseWheel = TMouseWheelEvent(&Log, &TWheelLog::Wheel);
  Child->OnMouseWheelHorz = TMouseWheelEvent(&Log, &TWheelLog::Horz);
  Parent.OnMouseWheel = TMouseWheelEvent(&Taker, &TWheelLog::Wheel);
  // The delta is the high word, signed; the low word the key flags.
  const auto Keys = [](int32_t Delta, WPARAM Flags) {
    // The cast to 16 bits comes before the widening: -240 becomes 0xFF10. Widened directly, its
    // sign would fill the bits above the high word as well.
    return (static_cast<WPARAM>(static_cast<uint16_t>(Delta)) << 16) | Flags;
  };
  // The child's handler leaves Handled false, so the parent is asked, takes the message and makes
  // the answer 1.
  EXPECT_EQ(Child->Perform(WM_MOUSEWHEEL, Keys(-240, 0x04), PointToLParam(Point(20, 30))), 1);
  // The parent has no horizontal handler, so nobody takes this one and the answer is 0. Its
  // vertical handler must not be called instead.
  EXPECT_EQ(Child->Perform(WM_MOUSEHWHEEL, Keys(120, 0), PointToLParam(Point(20, 30))), 0);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"wheel child -240 20,30 shift", "horz child 120 20,30"}));
  EXPECT_EQ(Taker.Seen, (std::vector<std::string>{"wheel parent -240 20,30 shift"}));
}

TEST(ControlsTest, DoubleClicksOfEveryButtonCarryTheDoubleState) {
  TControl C;
  struct TDoubleLog : TObject {
    std::vector<std::string> Seen;
    void Down(TObject*, TMouseButton B, TShiftState S, int32_t, int32_t) {
      Seen.push_back(std::to_string(B) + (S.Contains(ssDouble) ? " double" : ""));
    }
  } Doubles;
  C.OnMouseDown = TMouseEvent(&Doubles, &TDoubleLog::Down);
  C.Perform(WM_LBUTTONDBLCLK, 0x01, 0);
  C.Perform(WM_RBUTTONDBLCLK, 0x02, 0);
  C.Perform(WM_MBUTTONDBLCLK, 0x10, 0);
  // A plain press after a double click of the same button has to come without ssDouble, so the
  // state is not carried over.
  C.Perform(WM_RBUTTONDOWN, 0x02, 0);
  EXPECT_EQ(Doubles.Seen, (std::vector<std::string>{"0 double", "1 double", "2 double", "1"}));
}

TEST(ControlsTest, ClientToScreenAddsEveryParentsPlace) {
  TWinControl Root;
  Root.SetBounds(100, 50, 400, 300);
  auto* Panel = new TWinControl(nullptr);
  Panel->SetParent(&Root);
  Panel->SetBounds(10, 20, 100, 100);
  auto* Leaf = new TControl(nullptr);
  Leaf->SetParent(Panel);
  Leaf->SetBounds(3, 4, 10, 10);
  // Each level adds its origin: 1 + 3 + 10 + 100 = 114 across and 1 + 4 + 20 + 50 = 75 down. The
  // root has no parent, so its own bounds count as a screen position.
  EXPECT_EQ(Leaf->ClientToScreen(Point(1, 1)), Point(114, 75));
  EXPECT_EQ(Leaf->ScreenToClient(Point(114, 75)), Point(1, 1));
  // The point is in the root's client coordinates. Less the panel's (10, 20) it is (5, 6), inside
  // the leaf that covers 3 to 13 and 4 to 14.
  EXPECT_EQ(Root.FindControlAt(Point(15, 26)), Leaf);
  // In the panel this is (40, 30), past the leaf, so the search stops at the panel.
  EXPECT_EQ(Root.FindControlAt(Point(50, 50)), Panel);
  EXPECT_EQ(Root.FindControlAt(Point(300, 250)), &Root);
}

TEST(ControlsTest, FindControlAtPassesDisabledControlsOnlyWhenAskedTo) {
  // A disabled leaf in an enabled panel, and an enabled leaf in a disabled
  // one: the option reaches every level of the descent.
  TWinControl Root;
  Root.SetBounds(0, 0, 400, 300);
  auto* Panel = new TWinControl(nullptr);
  Panel->SetParent(&Root);
  Panel->SetBounds(10, 20, 100, 100);
  auto* DisabledLeaf = new TControl(nullptr);
  DisabledLeaf->SetParent(Panel);
  DisabledLeaf->SetBounds(3, 4, 10, 10);
  DisabledLeaf->SetEnabled(false);
  auto* DisabledPanel = new TWinControl(nullptr);
  DisabledPanel->SetParent(&Root);
  DisabledPanel->SetBounds(200, 20, 100, 100);
  DisabledPanel->SetEnabled(false);
  auto* Leaf = new TControl(nullptr);
  Leaf->SetParent(DisabledPanel);
  Leaf->SetBounds(3, 4, 10, 10);

  // The point hits the disabled leaf; passed over, it leaves the enabled panel around it as the
  // answer.
  EXPECT_EQ(Root.FindControlAt(Point(15, 26)), Panel);
  EXPECT_EQ(Root.FindControlAt(Point(15, 26), true), DisabledLeaf);
  // A disabled panel hides its whole branch: the leaf under the point is enabled, yet the root is
  // found.
  EXPECT_EQ(Root.FindControlAt(Point(205, 26)), &Root);
  EXPECT_EQ(Root.FindControlAt(Point(205, 26), true), Leaf);
}

// --- drag and drop

// A source's own kind of drag object, as a list makes for its items.
class TOwnDragObject : public TDragControlObjectEx {
public:
  using TDragControlObjectEx::TDragControlObjectEx;
};

class TDragLog : public TObject {
public:
  std::vector<std::string> Seen;
  bool AcceptA = true;
  int32_t Started = 0;
  // What A's events saw as the source, in order: "control" (Dragged),
  // "own" (a TOwnDragObject) or "other".
  std::vector<std::string> SourcesAtA;
  // Not owned. While it is null, no source is reported as "control".
  TControl* Dragged = nullptr;
  // What the start handler gives (nullptr: the class library's own object).
  std::function<TDragObject*()> MakeObject;
  // The state is logged as its number; in the expected sequences 0 is entering, 2 moving and 1
  // leaving.
  void OverA(TObject*, TObject* Source, int32_t, int32_t, TDragState State, bool& Accept) {
    SourcesAtA.push_back(SourceKind(Source));
    Seen.push_back("A " + std::to_string(State));
    Accept = AcceptA;
  }
  void OverB(TObject*, TObject*, int32_t, int32_t, TDragState State, bool& Accept) {
    Seen.push_back("B " + std::to_string(State));
    Accept = false;
  }
  void Drop(TObject*, TObject* Source, int32_t X, int32_t Y) {
    SourcesAtA.push_back(SourceKind(Source));
    Seen.push_back("drop " + std::to_string(X) + "," + std::to_string(Y) + (Source != nullptr ? " source" : ""));
  }
  // The target is null when the drag ended without an accepted drop.
  void End(TObject*, TObject* Target, int32_t, int32_t) { Seen.push_back(Target != nullptr ? "end on" : "end off"); }
  std::string SourceKind(TObject* Source) const {
    // The control itself is compared first. A null source falls through to the cast, which gives
    // null, and so counts as "other".
    if (Source != nullptr && Source == Dragged) return "control";
    return dynamic_cast<TOwnDragObject*>(Source) != nullptr ? "own" : "other";
  }
  void Start(TObject*, TDragObject*& Object) {
    ++Started;
    // Without a MakeObject the reference stays untouched, which tells the caller to supply its own
    // drag object.
    if (MakeObject) Object = MakeObject();
  }
};

// A root with a dragged control at (0, 0) and targets A at (100, 0) and B at
// (200, 0), each 50 x 50.
struct TDragFixture {
  TWinControl Root;
  TControl* Source = new TControl(nullptr);
  TControl* A = new TControl(nullptr);
  TControl* B = new TControl(nullptr);
  TDragLog Log;
  TDragFixture() {
    Root.SetBounds(0, 0, 400, 100);
    for (TControl* C : {Source, A, B}) C->SetParent(&Root);
    Source->SetBounds(0, 0, 50, 50);
    A->SetBounds(100, 0, 50, 50);
    B->SetBounds(200, 0, 50, 50);
    // In automatic mode a left press alone begins a drag, which stays pending until the mouse has
    // moved far enough.
    Source->SetDragMode(dmAutomatic);
    Source->SetDragCursor(crDrag);
    Source->OnStartDrag = TStartDragEvent(&Log, &TDragLog::Start);
    Source->OnEndDrag = TEndDragEvent(&Log, &TDragLog::End);
    A->OnDragOver = TDragOverEvent(&Log, &TDragLog::OverA);
    A->OnDragDrop = TDragDropEvent(&Log, &TDragLog::Drop);
    B->OnDragOver = TDragOverEvent(&Log, &TDragLog::OverB);
    RegisterDragRoot(&Root);
  }
  ~TDragFixture() {
    // Runs while the controls and Log still exist, since ending a drag calls the source's
    // OnEndDrag, which writes to Log.
    DragFinish(false);
    // Must come before Root is destroyed, or the list of drag roots would keep a pointer to a dead
    // control.
    UnregisterDragRoot(&Root);
  }
  // The events and the registration hold addresses inside this object, so a copy would share
  // controls and log with the original.
  TDragFixture(const TDragFixture&) = delete;
  TDragFixture& operator=(const TDragFixture&) = delete;
};

TEST(ControlsDragTest, AMoveWithinTheThresholdStartsNothing) {
  TDragFixture F;
  F.Source->Perform(WM_LBUTTONDOWN, 0x01, PointToLParam(Point(10, 10)));
  // Dragging is already true while the drag is only pending.
  ASSERT_TRUE(F.Source->Dragging());
  // The press was at (10, 10). The first three points are 5 away on both axes and still start
  // nothing; 16 is 6 away on one axis, which is enough.
  const struct {
    int32_t X, Y;
    bool Started;
  } Moves[] = {{15, 15, false}, {5, 5, false}, {15, 5, false}, {16, 10, true}};
  for (const auto& M : Moves) {
    SCOPED_TRACE(M.X);
    F.Source->Perform(WM_MOUSEMOVE, 0x01, PointToLParam(Point(M.X, M.Y)));
    EXPECT_EQ(GetDragStatus().Pending, !M.Started);
    EXPECT_EQ(F.Log.Started, M.Started ? 1 : 0);
  }
  EXPECT_NE(GetDragStatus().Object, nullptr);
  // Released over no target: the drag ends without a drop.
  F.Source->Perform(WM_LBUTTONUP, 0, PointToLParam(Point(16, 10)));
  EXPECT_FALSE(F.Source->Dragging());
  EXPECT_EQ(F.Log.Seen, std::vector<std::string>{"end off"});
}

TEST(ControlsDragTest, TargetsHearEnterMoveAndLeaveInOrder) {
  TDragFixture F;
  // An immediate start skips the threshold, so no press or first move is needed.
  F.Source->BeginDrag(true);
  ASSERT_FALSE(GetDragStatus().Pending);
  DragMoveTo(Point(110, 10));
  EXPECT_EQ(GetDragStatus().Cursor, crDrag);
  DragMoveTo(Point(120, 10));
  DragMoveTo(Point(210, 10));
  EXPECT_EQ(GetDragStatus().Cursor, crNoDrop) << "a refusing target shows the no-drop cursor";
  DragMoveTo(Point(220, 20));
  EXPECT_EQ(GetDragStatus().Cursor, crNoDrop);
  DragMoveTo(Point(130, 10));
  DragFinish(true);
  // Changing targets gives the old one its leave before the new one its enter. The last target
  // gets the drop in its own coordinates, 130 - 100 = 30, and no leave before it.
  EXPECT_EQ(F.Log.Seen, (std::vector<std::string>{"A 0", "A 2", "A 1", "B 0", "B 2", "B 1", "A 0", "drop 30,10 source",
                                                  "end on"}));
}

// Targets know a drag by its source: the dragged control behind a plain
// control drag object, the source's own kind of object as it is (a control
// in its place would hide the kind, and the target would refuse the drop).
TEST(ControlsDragTest, TargetsSeeTheControlOfAPlainObjectAndAnOwnObjectAsItIs) {
  const struct {
    const char* Name;
    bool Own;    // the start handler gives a TOwnDragObject
    bool Plain;  // the start handler gives a plain control object
  } Cases[] = {{"the class library's object", false, false},
               {"a plain control object of the source", false, true},
               {"the source's own kind of object", true, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDragFixture F;
    F.Log.Dragged = F.Source;
    // In the first case the function stays empty, so the start event brings back no object.
    if (C.Own || C.Plain)
      F.Log.MakeObject = [&C, Dragged = F.Source]() -> TDragObject* {
        if (C.Own) return new TOwnDragObject(Dragged);
        return new TDragControlObjectEx(Dragged);
      };
    F.Source->BeginDrag(true);
    DragMoveTo(Point(110, 10));
    DragFinish(true);
    const std::string Expected = C.Own ? "own" : "control";
    // A is asked twice, once on entering and once for the drop, and both times must see the same
    // kind of source.
    EXPECT_EQ(F.Log.SourcesAtA, (std::vector<std::string>{Expected, Expected}));
  }
}

TEST(ControlsDragTest, ARefusedDropCancelsAndTheAnswersFollowTheEncoding) {
  TDragFixture F;
  F.Log.AcceptA = false;
  F.Source->BeginDrag(true);
  DragMoveTo(Point(110, 10));
  EXPECT_EQ(GetDragStatus().Cursor, crNoDrop);
  DragFinish(true);
  // Although DragFinish asks for a drop, the refusing target hears a leave in place of it, and the
  // end event has no target.
  EXPECT_EQ(F.Log.Seen, (std::vector<std::string>{"A 0", "A 1", "end off"}));

  // The second argument is the set of operations the drag's origin allows. Move wins where it is
  // allowed, otherwise the answer is copy, even for a link alone; a refusal is 0 whatever is
  // allowed.
  EXPECT_EQ(DragOperationAnswer(true, ovDragCopy | ovDragMove), ovDragMove);
  EXPECT_EQ(DragOperationAnswer(true, ovDragCopy), ovDragCopy);
  EXPECT_EQ(DragOperationAnswer(true, ovDragLink), ovDragCopy);
  EXPECT_EQ(DragOperationAnswer(false, ovDragCopy | ovDragMove), 0);
}

TEST(ControlsDragTest, FreeingTheSourceEndsTheDrag) {
  TDragFixture F;
  F.Source->BeginDrag(true);
  DragMoveTo(Point(110, 10));
  // F.Source dangles from here on and must not be used again; the fixture's destructor does not
  // touch it.
  delete F.Source;
  EXPECT_EQ(GetDragStatus().Source, nullptr);
  DragMoveTo(Point(120, 10));
  // Neither the later move nor the end of the drag is logged: with its source gone, the drag stops
  // without calling A or OnEndDrag.
  EXPECT_EQ(F.Log.Seen, std::vector<std::string>{"A 0"});
}

// --- posted messages of a control whose handle goes first

// A windowed control over a bare framework handle (no window server
// needed), counting the posted messages its window procedure sees.
class THeadlessControl : public TWinControl {
public:
  // The counter belongs to the test, so it can still be read after the control has been deleted.
  explicit THeadlessControl(int32_t* Delivered) : TWinControl(nullptr), FDelivered(Delivered) {}
  void WndProc(TMessage& Message) override {
    // Counts from WM_APP up, so the messages that controls exchange among themselves do not
    // disturb the number.
    if (Message.Msg >= WM_APP) ++*FDelivered;
    TWinControl::WndProc(Message);
  }

protected:
  OVHandle CreateNativeView(const CGRect&) override { return new OVObject(); }
  // Does nothing, because the bare object behind the handle has no view properties to bring up to
  // date.
  void UpdateView() override {}

private:
  int32_t* FDelivered;
};

TEST(ControlsPostTest, AMessageReachesTheControlOnceThroughItsHandle) {
  int32_t Delivered = 0;
  THeadlessControl Control(&Delivered);
  Control.HandleNeeded();
  ASSERT_TRUE(Control.HandleAllocated());
  EXPECT_EQ(FindControl(Control.GetHandle()), &Control);
  ASSERT_TRUE(PostMessageRecord(Control.GetHandle(), WM_APP + 1, 0, 0));
  // Posting only queues the record; WndProc sees it when the application processes its messages.
  EXPECT_EQ(GetPostedMessageCount(Control.GetHandle()), 1);
  OVApplicationProcessMessages();
  EXPECT_EQ(Delivered, 1);
  EXPECT_EQ(GetPostedMessageCount(Control.GetHandle()), 0);
  EXPECT_FALSE(PostMessageRecord(nullptr, WM_APP, 0, 0));
}

TEST(ControlsPostTest, MessagesToAHandleDisposedFirstAreFreedOnceAndNeverDelivered) {
  int32_t Delivered = 0;
  auto* Control = new THeadlessControl(&Delivered);
  Control->HandleNeeded();
  // Kept apart from the control, since it is needed as a key after the control is deleted.
  OVHandle Handle = Control->GetHandle();
  ASSERT_TRUE(PostMessageRecord(Handle, WM_APP + 1, 0, 0));
  // Posts from a second thread, with the handle captured by value. The join makes sure that all
  // three records are queued before they are counted with the first one.
  std::thread Worker([Handle] {
    for (int I = 0; I < 3; ++I) EXPECT_TRUE(PostMessageRecord(Handle, WM_APP + 2, 0, 0));
  });
  Worker.join();
  EXPECT_EQ(GetPostedMessageCount(Handle), 4);
  // The control goes with its handle before anything is delivered; the
  // handle's dispose event frees the four records (LeakSanitizer sees a
  // record left or freed twice).
  delete Control;
  EXPECT_EQ(GetPostedMessageCount(Handle), 0);
  // Processing after the deletion would run any delivery still waiting for the dead control;
  // Delivered staying 0 shows there was none.
  OVApplicationProcessMessages();
  EXPECT_EQ(Delivered, 0);
}

// --- the scroll event of a scrolling control

// A scroll view without a window server: it answers the scroll positions
// that a user's scrolling left, and takes the program's.
class THeadlessScrollView : public OVObject {
public:
  // Plain fields, so a test can move the view as a user would, without a call into the control.
  int64_t X = 0;
  int64_t Y = 0;
  // Answers the two scroll positions itself and leaves references to the base class; other
  // properties get no answer.
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override {
    if (Id == prScrollX)
      Writer.writeInteger(X);
    else if (Id == prScrollY)
      Writer.writeInteger(Y);
    else if (Id == prReference)
      OVObject::getProp(Id, Index, Writer);
  }
  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override {
    if (Id == prScrollX)
      Reader.readInteger(X);
    else if (Id == prScrollY)
      Reader.readInteger(Y);
    else if (Id == prReference)
      OVObject::setProp(Id, Index, Reader);
  }
};

class THeadlessScrollingControl : public TScrollingWinControl {
public:
  THeadlessScrollingControl() : TScrollingWinControl(nullptr) {}
  // Null until HandleNeeded has led to CreateNativeView.
  THeadlessScrollView* View = nullptr;
  // Message, bar position in WParam's high word.
  std::vector<std::pair<uint32_t, int32_t>> Scrolls;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL) {
      // The low word says what kind of scrolling it was; a finished scroll must arrive as a thumb
      // position, with the new place in the high word.
      EXPECT_EQ(Message.WParam & 0xFFFF, SB_THUMBPOSITION);
      Scrolls.emplace_back(Message.Msg, static_cast<int32_t>(Message.WParam >> 16));
    }
    TScrollingWinControl::WndProc(Message);
  }

protected:
  OVHandle CreateNativeView(const CGRect&) override {
    View = new THeadlessScrollView();
    return View;
  }
  void UpdateView() override {}
};

TEST(ControlsScrollTest, TheScrollEventSaysWhichBarsMovedAsScrollMessages) {
  using TScrolls = std::vector<std::pair<uint32_t, int32_t>>;
  THeadlessScrollingControl Control;
  Control.HandleNeeded();
  ASSERT_NE(Control.View, nullptr);
  Control.View->X = 30;
  // The event does not say what moved, so the control has to compare the view's positions with its
  // bars'. Only X differs here, hence one message.
  Control.View->sendEvent(evScrolled);
  EXPECT_EQ(Control.Scrolls, (TScrolls{{WM_HSCROLL, 30}}));
  Control.Scrolls.clear();
  Control.View->X = 40;
  Control.View->Y = 12;
  Control.View->sendEvent(evScrolled);
  // With both bars moved, the horizontal message comes first.
  EXPECT_EQ(Control.Scrolls, (TScrolls{{WM_HSCROLL, 40}, {WM_VSCROLL, 12}}));
  Control.Scrolls.clear();
  // A new range moved nothing; the program's own scrolling is no user's.
  Control.View->sendEvent(evScrolled);
  // The bar already holds 50 when the event arrives, so the comparison finds no difference and no
  // message is sent.
  Control.GetVertScrollBar().SetPosition(50);
  Control.View->sendEvent(evScrolled);
  EXPECT_TRUE(Control.Scrolls.empty());
  EXPECT_EQ(Control.GetVertScrollBar().GetPosition(), 50);
}

}  // namespace

namespace {

// Records the system-colour changes that reach it, by name, into a shared log.
template <class TBase>
class TSysColorLog : public TBase {
public:
  TSysColorLog(std::vector<std::string>& Log, const char* Name) : TBase(nullptr), FLog(Log), FName(Name) {}
  void WndProc(TMessage& Message) override {
    // Logged before the inherited method passes the message on, so a parent's name stands before
    // those of its children.
    if (Message.Msg == CM_SYSCOLORCHANGE) FLog.push_back(FName);
    TBase::WndProc(Message);
  }

private:
  std::vector<std::string>& FLog;
  std::string FName;
};

}  // namespace

TEST(ControlsTest, ASystemColourChangeGoesDownToEveryControlAfterItsParent) {
  std::vector<std::string> Log;
  TSysColorLog<TWinControl> Top(Log, "top");
  auto* Panel = new TSysColorLog<TWinControl>(Log, "panel");
  auto* Inner = new TSysColorLog<TControl>(Log, "inner");
  auto* Side = new TSysColorLog<TControl>(Log, "side");
  // The order of joining sets the expected order: Panel comes first with its whole branch, and
  // Side, which joined Top later, follows after Inner.
  Panel->SetParent(&Top);
  Inner->SetParent(Panel);
  Side->SetParent(&Top);
  Top.Perform(CM_SYSCOLORCHANGE);
  EXPECT_EQ(Log, (std::vector<std::string>{"top", "panel", "inner", "side"}));
  Log.clear();
  // Sent to a leaf, the message stays there: neither its parent nor Side records it.
  Inner->Perform(CM_SYSCOLORCHANGE);
  EXPECT_EQ(Log, std::vector<std::string>{"inner"}) << "nothing goes up";
}
