#pragma once
// Framework-internal: the rules of a drag inside the application, apart from
// GTK, over an abstract view (a site), so that they can be checked without a
// display. Cocoa/OVDrag.cpp connects them to GTK's drag signals.
//
// The phases a site sees (event 1004, OVDragData; fields a phase does not
// use are zero, result is 0 before the handler):
//   0 start  - the source is about to drag: tables and image browsers first
//              select exactly the dragged rows, outlines remember the first
//              dragged item; a non-zero answer (the handler's return value)
//              refuses the drag.
//   1 over   - the pointer moves over a target: tables and outlines first mark
//              the row under the pointer as the drop target (drop into it);
//              empty space marks nothing and is still reported. position is
//              in the target's document coordinates, operations are the
//              source's actions, result is what the handler answers.
//   2 drop   - as phase 1; the drop is accepted when result is non-zero.
//   3 end    - the drag that the source began has ended; afterwards the
//              outline's dragged item is cleared.
// One drag runs at a time: a start while one runs is refused without asking.
// Every start the program allowed is followed by exactly one end, unless the
// source is forgotten (disposed) first; a forgotten site gets nothing more.

#include <cstdint>
#include <vector>

#include "Cocoa/OVRecords.h"

// What a drag takes part in.
enum class OVDragSiteKind { Table, Outline, ImageBrowser, Window };

// A view as the rules see it. Row numbers are the table's rows, or an
// outline's visible rows.
class OVDragSite {
public:
  virtual ~OVDragSite() = default;
  virtual OVDragSiteKind dragKind() const = 0;
  // Raises 1004 with Data (the handler may change Data.result) and answers
  // the handler's answer (phase 0: non-zero refuses).
  virtual int64_t raiseDrag(OVDragData& Data) = 0;
  // The row under a point of the document; -1 for empty space.
  virtual int64_t dragRowAt(CGPoint Document) = 0;
  // Marks Row as the drop target (drop into it); -1 marks nothing.
  virtual void markDropRow(int64_t Row) = 0;
  // Sources: the rows now selected, ascending.
  virtual std::vector<int64_t> selectedRows() = 0;
  // Tables and image browsers: selects exactly Rows.
  virtual void selectExactly(const std::vector<int64_t>& Rows) = 0;
  // Outlines: the item shown in Row (nullptr for none), and the control's
  // dragged item (property 2101).
  virtual void* itemAtRow(int64_t Row) = 0;
  virtual void setDraggedItem(void* Item) = 0;
};

// The actions a source offers: copy, move and link (14).
constexpr int64_t OVDragSourceOperations = ovDragCopy | ovDragMove | ovDragLink;

// The operations a target is told: the source's actions, known bits only.
int64_t OVDragOperationsOf(int64_t Actions);
// The one action answered to GDK for a handler's result: 0 refuses; a result
// with none of the known bits counts as a copy; of several bits the first of
// copy, move, link wins.
int64_t OVDragActionForResult(int64_t Result);

// The rows a drag from a table or outline takes when the press was on
// PressRow: the whole selection when that row is in it, else the row alone;
// none for a press on empty space.
std::vector<int64_t> OVDragRowsForPress(int64_t PressRow, const std::vector<int64_t>& Selected);

// The one drag under way (source side) and the phase rules.
class OVDragSession {
public:
  // A source wants to drag Rows (image browsers: already selected; tables:
  // selected now; outlines: the first row's item remembered). Raises phase 0.
  // True when the drag may begin (the site is then the running drag's
  // source); false when a drag already runs or the program refused.
  bool start(OVDragSite& Source, const std::vector<int64_t>& Rows);
  // Phase 1 over Target at Document: retargets, raises, answers the action
  // for GDK (0 refuses).
  int64_t over(OVDragSite& Target, CGPoint Document, int64_t Actions);
  // Phase 2: the accepted action (0: not accepted).
  int64_t drop(OVDragSite& Target, CGPoint Document, int64_t Actions);
  // The drag left Target (or was dropped): the drop mark goes.
  void leave(OVDragSite& Target);
  // The running drag ended: phase 3 to its source (when it is still there),
  // then the dragged item is cleared. Nothing when Source is not the running
  // drag's source.
  void end(OVDragSite& Source);
  // Site is going away: nothing reaches it any more; a drag it was the
  // source of is no longer running.
  void forget(OVDragSite& Site);

  bool running() const { return fRunning; }
  OVDragSite* source() const { return fSource; }

private:
  bool fRunning = false;
  OVDragSite* fSource = nullptr;  // nullptr while running when the source was forgotten
};
