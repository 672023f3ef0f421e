#pragma once
// The animation bar's frame slider (module AnimTrackBar): a ruler of the
// frames 1..FrameCount with labels along the bottom, a thumb on the current
// frame and marks of the document's key frames along the top. The user's
// moves report through OnChange; the document's own frame changes are
// written to FrameIndex silently, and are ignored while the user drags so
// that the two never fight.
//
// The geometry and the ruler's ticks are plain code (PlanAnimationSliderTicks
// and the mapping members) that the painting only renders.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Controls.h"

enum TAnimationSliderLabel : uint8_t { slNone, slCentred, slRightAligned };

struct TAnimationSliderTick {
  int32_t Frame;
  int32_t X;
  // A multiple of the medium step: the tick starts 8 pixels above the base
  // line, else 4.
  bool Long;
  // 1, the last frame or a multiple of the label step: a dotted line up to
  // the top and a label (unless it would collide with the last one's).
  bool Dotted;
  TAnimationSliderLabel Label;
};

// The ticks of a slider ClientWidth wide over FrameCount frames (below 2
// taken as 2): frame 1, every multiple of the minor step from max(step, 2)
// below the count, and the count.
std::vector<TAnimationSliderTick> PlanAnimationSliderTicks(int32_t ClientWidth, int32_t FrameCount);
// The x of frame F (clamped to 1..FrameCount) and the nearest frame of X.
int32_t AnimationSliderFrameToX(int32_t ClientWidth, int32_t FrameCount, int32_t F);
int32_t AnimationSliderXToFrame(int32_t ClientWidth, int32_t FrameCount, int32_t X);

class TAnimationTimeSlider : public TCustomControl {
public:
  explicit TAnimationTimeSlider(TComponent* Owner = nullptr);
  ~TAnimationTimeSlider() override;

  int32_t GetFrameCount() const { return FFrameCount; }
  void SetFrameCount(int32_t Value);
  int32_t GetFrameIndex() const { return FFrameIndex; }
  // Ignored while the user drags or when unchanged; never fires OnChange.
  void SetFrameIndex(int32_t Value);
  // Below 1 taken as 0; every mark starts at frame 1.
  void SetKeyCount(int32_t Count);
  int32_t GetKeyCount() const { return static_cast<int32_t>(FKeys.size()); }
  void SetKey(int32_t Index, int32_t Frame);
  int32_t GetKey(int32_t Index) const { return FKeys[Index]; }
  // The user's change: stores Frame, repaints at once and fires OnChange;
  // nothing when Frame is the current one.
  void ChangeFrameIndex(int32_t Frame);

  int32_t FrameToX(int32_t F) const;
  int32_t XToFrame(int32_t X) const;
  TRect GetThumbRect() const;
  // The first of the nearest marks less than 7 pixels from X, with Y in the
  // top 7 pixels; -1 otherwise.
  int32_t KeyAt(int32_t X, int32_t Y) const;
  bool IsDragging() const { return FDragging; }

  // The whole slider at scale 1 onto Canvas (the cached ruler, the current
  // frame, the thumb and the key marks).
  void PaintTo(TCanvas& Canvas);
  // The cached ruler, redrawn when its size, the scale, the button-text
  // colour or the frame count changed, or it was never drawn.
  TBitmap& GetRulerBitmap(double Scale);

  TNotifyEvent OnChange;

  // Mouse handling, public for the bar's tests.
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

protected:
  void Paint() override;

private:
  void DrawRuler(double Scale);
  void DragStep(int32_t X);

  int32_t FFrameCount = 100;
  int32_t FFrameIndex = 1;
  std::vector<int32_t> FKeys;
  bool FDragging = false;
  int32_t FGrabOffset = 0;
  std::unique_ptr<TBitmap> FBitmap;
  bool FValid = false;
  double FScale = 0;
  uint32_t FTextColor = 0;
};
