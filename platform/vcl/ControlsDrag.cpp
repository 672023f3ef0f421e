// Drag and drop of the class library (platform/vcl/Controls.h): a drag is
// pending until the pointer leaves the threshold square, then each move asks
// the control under the pointer (enter, move, leave) and shows the cursor of
// its answer; the end drops on an accepting target or cancels.

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <vector>

#include "Cocoa/OVBase.h"
#include "platform/vcl/Controls.h"

namespace {

TDragStatus DragCurrent;

std::vector<TWinControl*>& DragRoots() {
  static auto* Roots = new std::vector<TWinControl*>();
  return *Roots;
}

// What handlers see as the drag's source: the dragged control for a plain
// control drag object (the one the class library makes when the source gave
// none), else the object itself. A source's own kind of object (a list's
// layer or transformation drag, derived from the control objects) is how its
// targets know the drag, so it is never replaced by its control.
TObject* DragSourceObject() {
  TDragObject* Object = DragCurrent.Object;
  if (Object != nullptr &&
      (typeid(*Object) == typeid(TDragControlObject) || typeid(*Object) == typeid(TDragControlObjectEx)))
    return static_cast<TDragControlObject*>(Object)->GetControl();
  return Object;
}

void DragStart() {
  TDragObject* Object = nullptr;
  DragCurrent.Source->DoStartDrag(Object);
  if (Object == nullptr) Object = new TDragControlObjectEx(DragCurrent.Source);
  DragCurrent.Object = Object;
  DragCurrent.Pending = false;
  DragCurrent.Cursor = crNoDrop;
}

void DragAsk(TControl* Target, TDragState State) {
  const TPoint P = Target->ScreenToClient(DragCurrent.Pos);
  bool Accept = false;
  Target->DragOver(DragSourceObject(), P.X, P.Y, State, Accept);
  if (State != dsDragLeave) DragCurrent.Accepted = Accept;
}

}  // namespace

const TDragStatus& GetDragStatus() { return DragCurrent; }

TControl* DragFindTarget(const TPoint& Screen) {
  auto& Roots = DragRoots();
  for (auto It = Roots.rbegin(); It != Roots.rend(); ++It) {
    TWinControl* Root = *It;
    if (!Root->IsShowing()) continue;
    const TPoint P = Root->ScreenToClient(Screen);
    if (!PtInRectangle(Root->GetClientRect(), P)) continue;
    return Root->FindControlAt(P);
  }
  return nullptr;
}

void RegisterDragRoot(TWinControl* Root) {
  UnregisterDragRoot(Root);
  DragRoots().push_back(Root);
}

void UnregisterDragRoot(TWinControl* Root) { std::erase(DragRoots(), Root); }

void DragBeginAt(TControl* Source, bool Immediate, int32_t Threshold, const TPoint& Screen) {
  if (DragCurrent.Source != nullptr || Source == nullptr) return;
  DragCurrent = TDragStatus{};
  DragCurrent.Source = Source;
  DragCurrent.Start = Screen;
  DragCurrent.Pos = Screen;
  DragCurrent.Threshold = Threshold < 0 ? 5 : Threshold;
  DragCurrent.Pending = true;
  if (Immediate) DragStart();
}

void TControl::BeginDrag(bool Immediate, int32_t Threshold) {
  CGPoint Cursor{};
  OVScreenGetCursorPos(&Cursor);
  DragBeginAt(this, Immediate, Threshold, CGPointToPoint(Cursor));
}

bool TControl::Dragging() const { return DragCurrent.Source == this; }

void TControl::EndDrag(bool Drop) {
  if (Dragging()) DragFinish(Drop);
}

void DragMoveTo(const TPoint& Screen) {
  if (DragCurrent.Source == nullptr) return;
  DragCurrent.Pos = Screen;
  if (DragCurrent.Pending) {
    // Within the threshold square nothing starts yet.
    if (std::abs(Screen.X - DragCurrent.Start.X) <= DragCurrent.Threshold &&
        std::abs(Screen.Y - DragCurrent.Start.Y) <= DragCurrent.Threshold)
      return;
    DragStart();
  }
  TControl* Target = DragFindTarget(Screen);
  if (Target != DragCurrent.Target) {
    if (DragCurrent.Target != nullptr) DragAsk(DragCurrent.Target, dsDragLeave);
    DragCurrent.Target = Target;
    DragCurrent.Accepted = false;
    if (Target != nullptr) DragAsk(Target, dsDragEnter);
  } else if (Target != nullptr) {
    DragAsk(Target, dsDragMove);
  }
  if (DragCurrent.Target == nullptr) DragCurrent.Accepted = false;
  DragCurrent.Cursor =
      DragCurrent.Object != nullptr
          ? DragCurrent.Object->GetDragCursor(DragCurrent.Accepted, DragCurrent.Pos.X, DragCurrent.Pos.Y)
          : crNoDrop;
}

void DragFinish(bool Drop) {
  if (DragCurrent.Source == nullptr) return;
  // The status is cleared first: handlers may start the next drag.
  const TDragStatus Done = DragCurrent;
  TObject* const Source = DragSourceObject();
  DragCurrent = TDragStatus{};
  if (Done.Pending) return;
  const bool Dropped = Drop && Done.Target != nullptr && Done.Accepted;
  TControl* Target = Done.Target;
  try {
    if (Target != nullptr && !Dropped) {
      const TPoint P = Target->ScreenToClient(Done.Pos);
      bool Ignored = false;
      Target->DragOver(Source, P.X, P.Y, dsDragLeave, Ignored);
    }
    if (Dropped) {
      const TPoint P = Target->ScreenToClient(Done.Pos);
      Target->DragDrop(Source, P.X, P.Y);
    }
    const TPoint S = Done.Source->ScreenToClient(Done.Pos);
    Done.Source->DoEndDrag(Dropped ? Target : nullptr, S.X, S.Y);
  } catch (...) {
    if (Done.Object != nullptr && Done.Object->GetAutoFree()) delete Done.Object;
    throw;
  }
  if (Done.Object != nullptr && Done.Object->GetAutoFree()) delete Done.Object;
}

void DragForget(TControl* Control) {
  if (DragCurrent.Source == Control) {
    TDragObject* Object = DragCurrent.Object;
    DragCurrent = TDragStatus{};
    if (Object != nullptr && Object->GetAutoFree()) delete Object;
  } else if (DragCurrent.Target == Control) {
    DragCurrent.Target = nullptr;
    DragCurrent.Accepted = false;
  }
}

int64_t DragOperationAnswer(bool Accepted, int64_t Offered) {
  if (!Accepted) return 0;
  return (Offered & ovDragMove) != 0 ? ovDragMove : ovDragCopy;
}

TCursor TDragObject::GetDragCursor(bool Accepted, int32_t, int32_t) { return Accepted ? crDrag : crNoDrop; }

TCursor TDragControlObject::GetDragCursor(bool Accepted, int32_t, int32_t) {
  return Accepted && FControl != nullptr ? FControl->GetDragCursor() : crNoDrop;
}
