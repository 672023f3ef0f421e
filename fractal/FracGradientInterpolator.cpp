/*
 * Turns the nodes of a gradient list into curves and evaluates them in two forms. An interpreter
 * extracts one 0..255 channel from a node, and GetSegmentCurve combines that channel of four
 * neighbouring nodes into one cubic. ComputeChannelSegment steps along the cubic and writes one
 * byte of each table entry, whereas TGradientInterpolator::Build rescales the same cubics to the
 * whole gradient and stores them by start for GetColor to search. Build has to run again after
 * nodes change, because the interpolator keeps no link to them.
 */
#include "fractal/FracGradientInterpolator.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "fractal/FracGradient.h"
#include "general/OrvaneSystem.h"

int32_t TRedInterpreter::GetValue(TGradientNode* Node) const {
  return static_cast<TGradientColorNode*>(Node)->GetColor() & 0xFF;
}

int32_t TGreenInterpreter::GetValue(TGradientNode* Node) const {
  return (static_cast<TGradientColorNode*>(Node)->GetColor() >> 8) & 0xFF;
}

int32_t TBlueInterpreter::GetValue(TGradientNode* Node) const {
  return (static_cast<TGradientColorNode*>(Node)->GetColor() >> 16) & 0xFF;
}

int32_t TOpacityInterpreter::GetValue(TGradientNode* Node) const {
  return static_cast<TGradientOpacityNode*>(Node)->GetOpacity();
}

const TGradientInterpreter& RedInterpreter() { return GetModuleObject<TRedInterpreter>(); }
const TGradientInterpreter& GreenInterpreter() { return GetModuleObject<TGreenInterpreter>(); }
const TGradientInterpreter& BlueInterpreter() { return GetModuleObject<TBlueInterpreter>(); }
const TGradientInterpreter& OpacityInterpreter() { return GetModuleObject<TOpacityInterpreter>(); }

namespace {

// Rounds to nearest, ties to even (the processor's default mode).
inline int32_t RoundToInt(double X) { return _mm_cvtsd_si32(_mm_set_sd(X)); }

}  // namespace

TGradientSegmentCurve GetSegmentCurve(TGradientItems& List, int32_t I,
                                      const TGradientInterpreter& Interpreter, int32_t* Value) {
  const int32_t N = List.GetCount();
  int64_t Y[4];
  int64_t P[4];
  // Fetches nodes I - 1, I, I + 1 and I + 2 around the circle. Adding N - 1 instead of subtracting
  // 1 keeps the dividend from going negative at I = 0. With fewer than four nodes some of them
  // repeat.
  for (int32_t K = 0; K < 4; ++K) {
    TGradientNode* Node = List.GetNode((I + K + N - 1) % N);
    Y[K] = Interpreter.GetValue(Node);
    P[K] = Node->GetPosition();
  }
  if (Value != nullptr) *Value = static_cast<int32_t>(Y[1]);
  // Positions are unrolled so that they ascend across the wrap. For nodes at 0, 100, 200, 300 and
  // I = 3 the raw 200, 300, 0, 100 become 200, 300, 400, 500; P[3] has to be compared after P[2]
  // has moved.
  if (P[0] > P[1]) P[0] -= GradientPositionCount;
  if (P[2] < P[1]) P[2] += GradientPositionCount;
  if (P[3] < P[2]) P[3] += GradientPositionCount;

  TGradientSegmentCurve Curve;
  if (!List.GetSmooth()) {
    Curve.A = 0;
    Curve.B = 0;
    Curve.C = static_cast<float>(Y[2] - Y[1]);
    Curve.D = static_cast<float>(Y[1]);
    return Curve;
  }
  // Inner control values equal to the end values make the curve flat at both ends. They stay so
  // next to a node that is a local extreme, which prevents overshoot, and for a segment between
  // nodes at one position.
  int64_t G = Y[1];
  int64_t F = Y[2];
  if (P[2] > P[1]) {
    // m has the sign of y2 - y1 and |m·Δ / (Δ + m)| < |Δ|, so the divisors
    // are never 0 and g, f stay between y1 and y2.
    const int64_t Delta = Y[2] - Y[1];
    if (Y[1] > std::min(Y[0], Y[2]) && Y[1] < std::max(Y[0], Y[2])) {
      // M is the change that the previous segment's slope would give over this one. For values 0,
      // 100, 200 at equal distances M = 100 and G = 100 + 100 * 100 / 200 = 150. The lower bound
      // of 1 avoids dividing by zero when two nodes share a position.
      const int32_t M =
          static_cast<int32_t>((Y[1] - Y[0]) * (P[2] - P[1]) / std::max<int64_t>(P[1] - P[0], 1));
      G = Y[1] + Delta * M / (Delta + M);
    }
    if (Y[2] > std::min(Y[1], Y[3]) && Y[2] < std::max(Y[1], Y[3])) {
      const int32_t O =
          static_cast<int32_t>((Y[3] - Y[2]) * (P[2] - P[1]) / std::max<int64_t>(P[3] - P[2], 1));
      F = Y[2] - Delta * O / (Delta + O);
    }
  }
  const float Y1 = static_cast<float>(Y[1]);
  const float Y2 = static_cast<float>(Y[2]);
  const float Gf = static_cast<float>(G);
  const float Ff = static_cast<float>(F);
  Curve.A = Y2 + (3 * Gf - Y1 - 3 * Ff);
  Curve.B = 3 * Ff + (3 * Y1 - 6 * Gf);
  Curve.C = 3 * Gf - 3 * Y1;
  Curve.D = Y1;
  return Curve;
}

float GetSegmentLength(TGradientItems& List, int32_t I) {
  const int32_t N = List.GetCount();
  float L = static_cast<float>(List.GetNode((I + 1) % N)->GetPosition() - List.GetNode(I)->GetPosition()) /
            GradientPositionCount;
  // Across the wrap the difference is negative: from 300 to 0 it is -0.75, giving 0.25. A single
  // node has a difference of 0 and gets 1.
  if (L <= 0) L += 1;
  return L;
}

void ComputeChannelSegment(TGradientItems& List, int32_t I, const TGradientInterpreter& Interpreter,
                           int32_t Byte) {
  const int32_t N = List.GetCount();
  const int32_t S = List.GetNode(I)->GetPosition();
  const int32_t E = List.GetNode((I + 1) % N)->GetPosition();
  if (S == E && I < N - 1) return;
  const int32_t Len = S < E ? E - S : E + GradientPositionCount - S;
  const int32_t Steps = Len * 64;

  const TGradientSegmentCurve Curve = GetSegmentCurve(List, I, Interpreter);
  const double A = Curve.A;
  const double B = Curve.B;
  const double C = Curve.C;
  const double D = Curve.D;
  const double Dt = 1.0f / static_cast<float>(Steps);
  double T = 0;

  uint8_t* Table = reinterpret_cast<uint8_t*>(List.GetGradient()->GetColorTable()) + Byte;
  int32_t K = S * GradientEntriesPerPosition;
  int32_t Prev = RoundToInt(D);
  for (int32_t Step = 0; Step < Steps; ++Step) {
    T += Dt;
    const double T2 = T * T;
    const int32_t W = RoundToInt(A * (T2 * T) + B * T2 + C * T + D);
    // Entry K takes the value at the start of the step, so the segment's end value is left to the
    // first entry of the next one.
    Table[4 * K] = static_cast<uint8_t>(Prev);
    Table[4 * (K + 1)] = static_cast<uint8_t>((Prev + W) / 2);
    K += 2;
    // K advances by 2 from an even start and the entry count is even, so the wrap is met exactly.
    if (K == GradientEntryCount) K = 0;
    Prev = W;
  }
}

// ---------------------------------------------------------------------------
// Interpolator

TGradientSegmentCurve TGradientInterpolator::ScaleCurve(const TGradientSegmentCurve& Curve, float L) {
  TGradientSegmentCurve R;
  // With s = u / L the cubic term is divided by L three times, the quadratic twice and the linear
  // once; 255 brings the value to 0..1.
  R.A = Curve.A / (L * L * L * 255);
  R.B = Curve.B / (L * L * 255);
  R.C = Curve.C / (L * 255);
  R.D = Curve.D / 255;
  return R;
}

void TGradientInterpolator::Build(TGradient& Gradient) {
  TGradientItems& Colors = *Gradient.GetColorItems();
  const int32_t NC = Colors.GetCount();
  std::vector<TColorSegment> ColorSegments(NC + 1, TColorSegment{});
  for (int32_t I = 0; I < NC; ++I) {
    const float L = GetSegmentLength(Colors, I);
    TColorSegment& S = ColorSegments[I + 1];
    S.Start = static_cast<float>(Colors.GetNode(I)->GetPosition()) / GradientPositionCount;
    S.Red = ScaleCurve(GetSegmentCurve(Colors, I, RedInterpreter()), L);
    S.Green = ScaleCurve(GetSegmentCurve(Colors, I, GreenInterpreter()), L);
    S.Blue = ScaleCurve(GetSegmentCurve(Colors, I, BlueInterpreter()), L);
  }
  if (NC > 0) {
    ColorSegments[0] = ColorSegments[NC];
    ColorSegments[0].Start -= 1;
  }

  TGradientItems& Opacities = *Gradient.GetOpacityItems();
  const int32_t NO = Opacities.GetCount();
  std::vector<TOpacitySegment> OpacitySegments(NO + 1, TOpacitySegment{});
  for (int32_t I = 0; I < NO; ++I) {
    TOpacitySegment& S = OpacitySegments[I + 1];
    S.Start = static_cast<float>(Opacities.GetNode(I)->GetPosition()) / GradientPositionCount;
    S.Opacity = ScaleCurve(GetSegmentCurve(Opacities, I, OpacityInterpreter()),
                           GetSegmentLength(Opacities, I));
  }
  if (NO > 0) {
    OpacitySegments[0] = OpacitySegments[NO];
    OpacitySegments[0].Start -= 1;
  } else {
    // Without opacity nodes the constant term 1 makes the gradient opaque; without colour nodes
    // the zeroed element 0 above gives black.
    OpacitySegments[0] = TOpacitySegment{0, {0, 0, 0, 1}};
  }

  FColorSegments = std::move(ColorSegments);
  FOpacitySegments = std::move(OpacitySegments);
}

namespace {

// The element before the first of 1..n whose start is greater than U, or
// the last one: a binary search over the starts, which ascend from element 1
// on (element 0 lies below them all).
template <class TSegment>
const TSegment& FindSegment(const std::vector<TSegment>& Segments, float U) {
  // For starts 0.25 and 0.75 and U = 0.1 the search stops at element 1, so element 0, which starts
  // at -0.25, is returned. Of several nodes at one position the last is used.
  auto It = std::upper_bound(Segments.begin() + 1, Segments.end(), U,
                             [](float V, const TSegment& S) { return V < S.Start; });
  return *(It - 1);
}

inline float Evaluate(const TGradientSegmentCurve& C, float T) {
  return C.A * T * T * T + C.B * T * T + C.C * T + C.D;
}

}  // namespace

TFloatColor TGradientInterpolator::GetColor(float X) const {
  float U = 0;
  if (X > 0 && X < 1000000000.0f) U = X - std::trunc(X);
  TFloatColor Result;
  const TColorSegment& C = FindSegment(FColorSegments, U);
  const float TC = U - C.Start;
  Result.Red = Evaluate(C.Red, TC);
  Result.Green = Evaluate(C.Green, TC);
  Result.Blue = Evaluate(C.Blue, TC);
  const TOpacitySegment& O = FindSegment(FOpacitySegments, U);
  Result.Alpha = Evaluate(O.Opacity, U - O.Start);
  return Result;
}
