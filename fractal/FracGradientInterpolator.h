#pragma once
// The two forms of a gradient that the calculation reads: the colour table
// (8-bit red, green, blue and opacity at 51200 steps around the gradient,
// rewritten segment by segment when nodes change) and the interpolator (the
// same segment curves in floating point, for layers that keep floating-point
// colours). Between two neighbouring nodes each channel follows a straight
// line or a cubic Bezier curve whose inner control values come from the
// neighbouring segments; it never leaves the range of its two end values.
//
// Both are written on the main thread and read by calculation threads without
// locks; the owner of the gradient stops the readers around a change.

#include <cstdint>
#include <vector>

#include "general/GenColor.h"
#include "platform/rtl/Types.h"

class TGradient;
class TGradientItems;
class TGradientNode;

constexpr int32_t GradientPositionCount = 400;
constexpr int32_t GradientEntriesPerPosition = 128;
// Entries 0..51199 hold the gradient; entry k is the value at position k/128.
constexpr int32_t GradientEntryCount = GradientPositionCount * GradientEntriesPerPosition;
// The 1280 entries behind the gradient's belong to the layer that owns it.
constexpr int32_t GradientTableSize = 52480;

// One channel over a segment: a·s³ + b·s² + c·s + d at the fraction s of the
// segment, in units 0..255 (the interpolator scales it to the gradient).
struct TGradientSegmentCurve {
  float A;
  float B;
  float C;
  float D;
};

// Reads one channel of a node, 0..255.
class TGradientInterpreter : public TObject {
public:
  virtual int32_t GetValue(TGradientNode* Node) const = 0;
};

class TRedInterpreter : public TGradientInterpreter {
public:
  int32_t GetValue(TGradientNode* Node) const override;
};

class TGreenInterpreter : public TGradientInterpreter {
public:
  int32_t GetValue(TGradientNode* Node) const override;
};

class TBlueInterpreter : public TGradientInterpreter {
public:
  int32_t GetValue(TGradientNode* Node) const override;
};

class TOpacityInterpreter : public TGradientInterpreter {
public:
  int32_t GetValue(TGradientNode* Node) const override;
};

const TGradientInterpreter& RedInterpreter();
const TGradientInterpreter& GreenInterpreter();
const TGradientInterpreter& BlueInterpreter();
const TGradientInterpreter& OpacityInterpreter();

// The curve of the segment from node I to node (I + 1) mod n of a non-empty
// list; Value, when given, receives node I's value. The tangent rule works in
// 64-bit integers with divisions truncating toward zero, the Bezier
// coefficients in 32-bit floats.
TGradientSegmentCurve GetSegmentCurve(TGradientItems& List, int32_t I,
                                      const TGradientInterpreter& Interpreter,
                                      int32_t* Value = nullptr);
// The segment from node I to the next as a fraction of the gradient, in
// (0, 1]; a segment between nodes at one position counts as the whole circle.
float GetSegmentLength(TGradientItems& List, int32_t I);
// Writes byte Byte (0 red .. 3 opacity) of the segment's entries of the
// list's gradient table: len × 128 entries from node I's position, wrapping
// past entry 51199. A segment between two nodes at one position writes
// nothing unless it is the last node's (then it covers the whole circle).
// Every second entry holds the curve value rounded to nearest (ties to even),
// the entry between two of them their average rounded down.
void ComputeChannelSegment(TGradientItems& List, int32_t I, const TGradientInterpreter& Interpreter,
                           int32_t Byte);

class TGradientInterpolator : public TObject {
public:
  struct TColorSegment {
    float Start;
    TGradientSegmentCurve Red;
    TGradientSegmentCurve Green;
    TGradientSegmentCurve Blue;
  };
  struct TOpacitySegment {
    float Start;
    TGradientSegmentCurve Opacity;
  };

  // Rebuilds both arrays from the gradient's current nodes.
  void Build(TGradient& Gradient);
  // The colour at the gradient index X (1 = once around), channels nominally
  // 0..1 and not clamped. X is reduced to its fractional part when
  // 0 < X < 1e9, any other X reads position 0.
  TFloatColor GetColor(float X) const;

  // Element 0 is a copy of the last element with its start reduced by 1, so
  // that positions before the first node use the segment that wraps around;
  // element i + 1 is node i's segment.
  const std::vector<TColorSegment>& GetColorSegments() const { return FColorSegments; }
  const std::vector<TOpacitySegment>& GetOpacitySegments() const { return FOpacitySegments; }

  // A curve over the segment fraction in units 0..255 as a curve over the
  // gradient fraction in units 0..1, for a segment of length L.
  static TGradientSegmentCurve ScaleCurve(const TGradientSegmentCurve& Curve, float L);

private:
  std::vector<TColorSegment> FColorSegments{TColorSegment{}};
  std::vector<TOpacitySegment> FOpacitySegments{TOpacitySegment{0, {0, 0, 0, 1}}};
};
static_assert(sizeof(TGradientInterpolator::TColorSegment) == 13 * sizeof(float),
              "a colour segment is 13 singles");
static_assert(sizeof(TGradientInterpolator::TOpacitySegment) == 5 * sizeof(float),
              "an opacity segment is 5 singles");
