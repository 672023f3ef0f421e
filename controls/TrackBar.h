#pragma once
// The program's own horizontal slider (module TrackBar): a non-windowed,
// owner-painted control with an integer range and a thumb the user drags.
// The owner may paint the inside of the track (OnPaintInterior), e.g. a
// colour ramp under the thumb.
//
// Invariant after every setter: Min <= Position <= Max.

#include <cstdint>

#include "platform/graphics/Graphics.h"
#include "platform/vcl/Controls.h"

using TPaintInteriorEvent = TMethod<void(TObject* Sender, TCanvas& Canvas, const TRect& R)>;

class TAdvTrackBar : public TGraphicControl {
public:
  // Range 0 .. 100, position 0, 65 x 17, opaque.
  explicit TAdvTrackBar(TComponent* Owner = nullptr);

  int32_t GetMin() const { return FMin; }
  // Equal: nothing. Max follows up to a larger Min, Position is clamped
  // through SetPosition; the thumb's pixel place is not recomputed here.
  void SetMin(int32_t Value);
  int32_t GetMax() const { return FMax; }
  // Equal: nothing. Min follows down to a smaller Max, Position is clamped
  // through SetPosition; the thumb's pixel place is not recomputed here.
  void SetMax(int32_t Value);
  int32_t GetPosition() const { return FPosition; }
  // Clamped to Min .. Max (lower bound first); a new value moves the thumb
  // and repaints. Never fires OnChange: that is the user's moves only.
  void SetPosition(int32_t Value);

  // Repaints at once, except inside this track bar's own OnChange (a
  // handler that changes what it paints would otherwise repaint twice).
  void Redraw();

  // The user moved the thumb.
  TNotifyEvent OnChange;
  // Paints the inside of the track: the canvas of the off-screen bitmap and
  // the track's content rectangle.
  TPaintInteriorEvent OnPaintInterior;

  // The x of the thumb's centre (0 until computed) and of the first usable
  // thumb place (0 until the first paint).
  int32_t GetThumbX() const { return FThumbX; }
  int32_t GetTrackMargin() const { return FTrackMargin; }
  bool GetTracking() const { return FTracking; }

  // Paints the whole control onto Canvas in the control's coordinates (the
  // paint runs it on the control's canvas; tests on a bitmap's).
  void PaintTo(TCanvas& Canvas);

  // Help requests are answered with HelpContext.
  void WndProc(TMessage& Message) override;

  // The class library's mouse handling is replaced: OnMouseDown, OnMouseMove
  // and OnMouseUp never fire for a track bar.
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

protected:
  // Sets the in-change flag around OnChange (cleared also when it raises).
  // Descendants override it and call this version.
  virtual void DoChange();
  void Paint() override;
  void Resize() override;

private:
  // Thumb x from Position (only once the margin is known).
  void PositionToThumb();
  // Position from a mouse x while tracking; fires DoChange when the thumb
  // moved.
  void ThumbToPosition(int32_t X);
  // Width of the usable track less one: the divisor of the mappings.
  int32_t TrackSpan() const;
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
  bool FInChange = false;
  bool FTracking = false;
  int32_t FTrackMargin = 0;
  int32_t FThumbX = 0;
};

// Registers TAdvTrackBar and its published members (once per registry).
void RegisterTrackBarClasses();
