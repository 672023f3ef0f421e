/*
 * Turns the steps of a drag into calls on sites, with no GTK call. start claims the session and
 * raises phase 0 at the source, over and drop ask a target and reduce its answer to one action,
 * and end raises phase 3 and gives the claim back. fRunning and fSource are set and cleared
 * together; over, drop and leave touch neither.
 */
#include "Cocoa/OVDragRules.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions reach the program as they are, but never as infinities or NaN.
double DrgRulesFinite(double V) { return std::isfinite(V) ? std::clamp(V, -1e9, 1e9) : 0; }

}  // namespace

int64_t OVDragOperationsOf(int64_t Actions) { return Actions & OVDragSourceOperations; }

int64_t OVDragActionForResult(int64_t Result) {
  if (Result == 0) return 0;
  // The list order is the priority: 12 (move and link) gives 4, while 16 matches nothing and falls
  // through to copy.
  for (int64_t Action : {ovDragCopy, ovDragMove, ovDragLink})
    if ((Result & Action) != 0) return Action;
  return ovDragCopy;
}

std::vector<int64_t> OVDragRowsForPress(int64_t PressRow, const std::vector<int64_t>& Selected) {
  if (PressRow < 0) return {};
  // The selection keeps its order, so the pressed row need not come first: a press on 5 with {2,
  // 5} selected makes start remember an outline's row 2.
  if (std::find(Selected.begin(), Selected.end(), PressRow) != Selected.end()) return Selected;
  return {PressRow};
}

bool OVDragSession::start(OVDragSite& Source, const std::vector<int64_t>& Rows) {
  // Tested before the site is touched, so a start refused here leaves selection and dragged item
  // alone.
  if (fRunning || Rows.empty()) return false;
  const OVDragSiteKind Kind = Source.dragKind();
  if (Kind == OVDragSiteKind::Window) return false;
  if (Kind == OVDragSiteKind::Outline)
    Source.setDraggedItem(Source.itemAtRow(Rows.front()));
  else if (Source.selectedRows() != Rows)
    Source.selectExactly(Rows);
  // The handler may start another drag or dispose the source: the session
  // is claimed first, and given back when refused.
  fRunning = true;
  fSource = &Source;
  OVDragData Data{};
  Data.phase = 0;
  const int64_t Answer = Source.raiseDrag(Data);
  // fSource differs when the handler had the source forgotten; forget has then already released
  // the session, and Source must not be called again.
  if (Answer != 0 || fSource != &Source) {
    if (fSource == &Source) {
      if (Kind == OVDragSiteKind::Outline) Source.setDraggedItem(nullptr);
      fSource = nullptr;
      fRunning = false;
    }
    return false;
  }
  return true;
}

int64_t OVDragSession::over(OVDragSite& Target, CGPoint Document, int64_t Actions) {
  const OVDragSiteKind Kind = Target.dragKind();
  const CGPoint Position{DrgRulesFinite(Document.x), DrgRulesFinite(Document.y)};
  // Marked before the raise, so the handler already finds the new drop row; -1 over empty space
  // removes the old mark.
  if (Kind == OVDragSiteKind::Table || Kind == OVDragSiteKind::Outline) Target.markDropRow(Target.dragRowAt(Position));
  OVDragData Data{};
  Data.phase = 1;
  Data.position = Position;
  Data.operations = OVDragOperationsOf(Actions);
  Data.result = 0;
  Target.raiseDrag(Data);
  return OVDragActionForResult(Data.result);
}

// Leaves the drop mark as the last over set it; removing it is up to leave.
int64_t OVDragSession::drop(OVDragSite& Target, CGPoint Document, int64_t Actions) {
  OVDragData Data{};
  Data.phase = 2;
  Data.position = CGPoint{DrgRulesFinite(Document.x), DrgRulesFinite(Document.y)};
  Data.operations = OVDragOperationsOf(Actions);
  Data.result = 0;
  Target.raiseDrag(Data);
  return OVDragActionForResult(Data.result);
}

void OVDragSession::leave(OVDragSite& Target) {
  const OVDragSiteKind Kind = Target.dragKind();
  if (Kind == OVDragSiteKind::Table || Kind == OVDragSiteKind::Outline) Target.markDropRow(-1);
}

void OVDragSession::end(OVDragSite& Source) {
  // A repeated end, or one after forget, stops here, so phase 3 is not raised twice for one start.
  if (!fRunning || fSource != &Source) return;
  OVDragData Data{};
  Data.phase = 3;
  Source.raiseDrag(Data);
  // The handler may have disposed the source (forgotten: nothing to clear).
  if (fSource == &Source && Source.dragKind() == OVDragSiteKind::Outline) Source.setDraggedItem(nullptr);
  fSource = nullptr;
  fRunning = false;
}

void OVDragSession::forget(OVDragSite& Site) {
  // Forgetting a site that is only a target leaves the running drag alone.
  if (fSource == &Site) {
    fSource = nullptr;
    fRunning = false;
  }
}
