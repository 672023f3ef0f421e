#pragma once
// The timeline's view and ruler (module UiTimelineView): one row per visible
// node of the timeline tree, the key span of container rows drawn as bars
// and the keys of value rows as markers on a horizontal axis of frames; the
// ruler above shows frame numbers for the same axis and pans it when
// dragged.
//
// Frame axis: content x of frame F = MulDiv(F - O, FrameScale, 1024) + 120,
// O being the origin frame (the first key of row 0 when it lies before frame
// 2, else 1). The margins 120 and 240 are plain pixels; every other pixel
// constant passes ScaleDpiValue. The geometry is plain code (the members
// below and TimelineRowAt) that painting only renders; a view made without
// a window answers it from its bounds and stored scroll positions.
//
// Rows are references to tree nodes that the view does not own; after every
// rebuild of the tree the owner sets them again (SetRowCount, then SetRow
// for each), and the current row and key are found again by identity.

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Types.h"

class IAnimationKey;
class IAnimatedRange;
class TTimelineNode;
class TTimelineRuler;

// The state of a press in the view: on a key or a bar body, on a bar's left
// handle, on its right handle, each first pressed and then dragging.
enum TTimelineDragMode : uint8_t {
  tdIdle,
  tdBodyPressed,
  tdBodyDragging,
  tdLeftPressed,
  tdLeftDragging,
  tdRightPressed,
  tdRightDragging
};

// Left margin of frame O and the margin added to the axis's length in the
// horizontal range, in plain pixels.
constexpr int32_t TimelineLeftMargin = 120;
constexpr int32_t TimelineRangeMargin = 240;
// FrameScale is pixels per frame times this.
constexpr int32_t TimelineScaleUnit = 1024;
// The ruler's help context; its cursor is the class library port's open
// hand.
constexpr int32_t TimelineRulerHelpContext = 3715;
constexpr TCursor TimelineRulerCursor = -25;
// Over a key that a Ctrl-press would delete: the platform's disappearing
// item, through the class library port's cursor table.
constexpr TCursor TimelineDeleteCursor = -24;
// Where a point falls on a row's key span.
enum TTimelineRangeHit : uint8_t { trBody, trLeftHandle, trRightHandle, trNothing };

// The row under client y Y, or -1: outside the rows, or within 2 pixels of
// a border between rows (a 4-pixel band that belongs to no row).
int32_t TimelineRowAt(int32_t Y, int32_t VerticalPosition, int32_t RowHeight, int32_t RowCount);

class TTimelineView : public TAdvScrollControl {
public:
  explicit TTimelineView(TComponent* Owner = nullptr);
  ~TTimelineView() override;

  // --- rows
  int32_t GetRowCount() const { return FRowCount; }
  // A new count clears every row and updates the vertical range; turning
  // from empty to non-empty or back also updates the horizontal range,
  // centres the frames (when non-empty) and repaints the ruler. Always
  // clears the current row and key, but keeps their node and key so that
  // SetRow finds them again.
  void SetRowCount(int32_t Count);
  // Row 0 (the document row) decides the extent of the axis.
  void SetRow(int32_t Index, TTimelineNode* Node);
  // nullptr for an index outside the rows.
  TTimelineNode* GetRow(int32_t Index) const;
  int32_t GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(int32_t Value);
  int32_t GetCurrentRow() const { return FCurrentRow; }
  int32_t GetCurrentKey() const { return FCurrentKey; }
  // Nothing for the current row; else every row's selection is cleared,
  // Row (-1: none) becomes current with no current key and is selected as
  // a whole. Its node is remembered so that SetRow finds it again.
  void SetCurrentRow(int32_t Row);
  // Every row's selection to none.
  void ClearSelection();
  // Index of a key of the current row's value, or -1 (the row itself); the
  // key is remembered so that SetRow finds it again.
  void SetCurrentKey(int32_t Key);

  // --- frames
  int32_t GetFrameCount() const { return FFrameCount; }
  void SetFrameCount(int32_t Value);
  int32_t GetFrameScale() const { return FFrameScale; }
  // At least 1. With a client area the frame under the middle stays there.
  void SetFrameScale(int32_t Value);
  // x 4/3 (at least one step up); nothing where the horizontal range would
  // pass the 32-bit limit.
  void ZoomIn();
  // x 3/4, not below 1.
  void ZoomOut();
  // All frames into the client width less 16 pixels each side, centred.
  void ResetView();
  void CenterFrames();
  int32_t GetMinorTickStep() const { return FMinorTickStep; }
  int32_t GetMajorTickStep() const { return FMajorTickStep; }
  int32_t GetLabelStep() const { return FLabelStep; }
  bool GetInsertMode() const { return FInsertMode; }
  void SetInsertMode(bool Value) { FInsertMode = Value; }

  // --- selection and key editing
  // A value row is one whose range is an animated value (not a container).
  bool IsValueRow(int32_t Row) const;
  // The key of value row Row whose marker lies nearest to client x X (the
  // first on a tie), or -1: farther than 4 pixels, or no value row.
  int32_t KeyAt(int32_t Row, int32_t X) const;
  // Where X falls on the row's span from its first to its last key frame:
  // the body reaches 4 pixels beyond both ends, a handle 8 further.
  TTimelineRangeHit RangeHitAt(int32_t Row, int32_t X) const;
  // Whether a press on Row (on its key Key, or -1) inserts or deletes a key
  // instead of selecting: insert mode, or Ctrl where the row's selection
  // would otherwise be lost.
  bool CanInsertOrDelete(int32_t Row, int32_t Key, TShiftState Shift) const;
  // The rows from the anchor to Row: with both ends on keys, the keys
  // between them (by index) in value rows, else whole rows; the rest none.
  void SelectRange(int32_t Row, int32_t Key);
  // Maps the frames [A, B] linearly to [C, D] for every selected key and
  // every key below a row selected as a whole; A = B shifts by C - A.
  // Frame 1 stays where it was on screen.
  void MoveSelection(int32_t A, int32_t B, int32_t C, int32_t D);
  // Whole rows lose every key below them, selected keys go.
  void DeleteSelectedKeys();
  // Over the rows with a selection; INT32_MAX / -INT32_MAX without one.
  int32_t MinSelectedFrame() const;
  int32_t MaxSelectedFrame() const;
  // The cursor for the last mouse position under the modifiers Shift.
  void UpdateCursor(TShiftState Shift);
  // P in client coordinates (where the popup menu opened). Copy puts the
  // whole value with its keys on the clipboard, or one key's value when P
  // lies on a key; Paste takes either form.
  bool CanCopy(const TPoint& P) const;
  void Copy(const TPoint& P);
  bool CanPaste(const TPoint& P) const;
  void Paste(const TPoint& P);
  TTimelineDragMode GetDragMode() const { return FDragMode; }
  bool GetPendingClick() const { return FPendingClick; }
  int32_t GetAnchorRow() const { return FAnchorRow; }
  int32_t GetAnchorKey() const { return FAnchorKey; }

  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyUp(uint16_t& Key, TShiftState Shift) override;

  // --- geometry
  // O: the first key frame of row 0 when it lies before frame 2, else 1.
  int32_t GetOriginFrame() const;
  // L: the larger of FrameCount and row 0's last key frame.
  int32_t GetLastFrame() const;
  int32_t FrameToContentX(int32_t Frame) const;
  int32_t FrameToClientX(int32_t Frame) const { return FrameToContentX(Frame) - GetHorizontalPosition(); }
  int32_t ClientXToFrame(int32_t X) const;
  // 0 without rows; else the larger of the axis's length plus 240 and the
  // client width plus 1 (in 64 bits: zooming keeps it below 2^31).
  int64_t GetHorizontalRange() const;
  int32_t RowTop(int32_t Row) const { return Row * FRowHeight - GetVerticalPosition(); }
  int32_t RowAt(int32_t Y) const { return TimelineRowAt(Y, GetVerticalPosition(), FRowHeight, FRowCount); }
  int32_t GetHorizontalPosition() const;
  void SetHorizontalPosition(int32_t Value);
  // Follows the tree's scrolling.
  int32_t GetVerticalPosition() const;
  void SetVerticalPosition(int32_t Value);

  // --- painting
  // The client area onto Canvas at (0, 0), through the buffer.
  void PaintTo(TCanvas& Canvas);
  // How many rows the last paint drew (the rows that meet its area).
  int32_t GetPaintedRowCount() const { return FPaintedRows; }
  bool GetFocused() const { return FFocused; }
  // The focus state as the focus messages set it (tests set it directly).
  void SetFocused(bool Value);
  TTimelineRuler* GetRuler() const { return FRuler; }
  // The ruler's left edge onto the client area's origin (in the ruler's
  // parent) and its width onto the client width, with the horizontal range
  // brought up to date. Every resize does it; the owner calls it when the
  // ruler's parent moved against the view.
  void AlignRuler();

  // A press changed the current row or key (or the keys), or an arrow key
  // moved them: the inherited OnClick.
  // Around a drag of keys or of a row's span (the mouse handling fires
  // them; the tool window groups the drag's steps into one undo step).
  TNotifyEvent OnMoveEnd;
  TNotifyEvent OnMoveStart;
  // Every vertical scroll (the tool window scrolls the tree to match).
  TNotifyEvent OnVerticalScroll;
  TNotifyEvent OnEndUpdate;
  TNotifyEvent OnBeginUpdate;

  void WndProc(TMessage& Message) override;

protected:
  void Paint() override;
  // Keeps the ruler above the client area at its width.
  void Resize() override;
  void DoEnter() override;
  void DoExit() override;

private:
  friend class TTimelineRuler;
  void UpdateHorizontalRange();
  void UpdateVerticalRange();
  void UpdateTickSteps();
  void InvalidateRuler();
  // A part of the scrolled content: its top-left corner in content
  // coordinates (the scroll positions, for the client area) and its size.
  struct TPaintArea {
    int32_t Left, Top, Width, Height;
  };
  // Area drawn through the buffer onto Canvas at (X, Y).
  void PaintArea(TCanvas& Canvas, const TPaintArea& Area, int32_t X, int32_t Y);
  void PaintBuffer(const TPaintArea& Area, double Scale);
  void PaintBackground(TCanvas& Canvas, const TPaintArea& Area);
  void PaintRow(TCanvas& Canvas, const TPaintArea& Area, int32_t Row);
  // The x of Frame in the area.
  int32_t AreaX(const TPaintArea& Area, int32_t Frame) const;
  // A drag by Frames whole frames in the current drag mode, then the
  // current row's moving end kept in view.
  void DragBy(int32_t Frames);
  void DoBeginUpdate();
  void DoEndUpdate();
  // Left (-1) or Right (1) on the current value row.
  void StepKey(int32_t Direction);

  std::unique_ptr<TBitmap> FBuffer;
  int32_t FRowCount = 0;
  int32_t FDragStartX = 0;
  TTimelineDragMode FDragMode = tdIdle;
  bool FFocused = false;
  bool FPendingClick = false;
  int32_t FFrameCount = 0;
  int32_t FFrameScale = 3 * TimelineScaleUnit;
  int32_t FMinorTickStep = 1;
  int32_t FMajorTickStep = 5;
  bool FInsertMode = false;
  int32_t FRowHeight = 18;
  int32_t FCurrentRow = -1;
  // Compared by address only: the node may have been freed by a rebuild.
  TTimelineNode* FCurrentNode = nullptr;
  std::vector<TTimelineNode*> FRows;
  int32_t FCurrentKey = -1;
  // The current key's serial (0: none): a key made later at its address
  // is another key.
  uint64_t FCurrentKeySerial = 0;
  TTimelineRuler* FRuler = nullptr;
  int32_t FLabelStep = 10;
  int32_t FAnchorRow = -1;
  int32_t FAnchorKey = -1;
  int32_t FPaintedRows = 0;
  // The last mouse position in client coordinates, for UpdateCursor.
  TPoint FMousePos{-1, -1};
};

// The frame numbers above the view; dragging it pans the view.
class TTimelineRuler : public TAdvHelpControl {
public:
  // View becomes the owner; the ruler registers itself as its ruler.
  explicit TTimelineRuler(TTimelineView* View);
  ~TTimelineRuler() override;

  // The ruler at its client size onto Canvas.
  void PaintTo(TCanvas& Canvas);
  TTimelineView* GetView() const { return FView; }
  bool GetPanning() const { return FPanning; }

  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

protected:
  void Paint() override;

private:
  friend class TTimelineView;
  TTimelineView* FView;
  bool FPanning = false;
  int32_t FLastX = 0;
};
