#include "animation/AnimClassesInterpolate.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>

#include "general/CommonUtils.h"
#include "general/HugeMath.h"

namespace {

// One third and two thirds rounded to single precision: the control values of
// a segment side that is not smooth. Used at that precision, so a linear
// segment is straight only up to their rounding (h(1/2) = 0.5000000111758709).
constexpr float StartControl = 1.0f / 3.0f;
constexpr float EndControl = 2.0f / 3.0f;

// Below this relative difference of two neighbouring keys, extended precision
// no longer separates them and texts go to arbitrary precision.
constexpr long double HugeThreshold = 1e-12L;

// Arbitrary precision works with this many digits beyond the key texts.
constexpr int32_t GuardDigits = 6;

int64_t FrameOf(IAnimationKey* Key) { return Key->GetFrame(); }

// (F2 - F1) / max(Fa - Fb, 1) with the frame differences exact in 64 bits.
int64_t SpanOf(const TAnimationKeySearch& S) { return FrameOf(S.Key2) - FrameOf(S.Key1); }
int64_t NeighbourSpan(int64_t Difference) { return std::max<int64_t>(Difference, 1); }

bool Between(long double A, long double B, long double C) {
  return (A > B && B > C) || (A < B && B < C);
}

int32_t SignOf(int32_t Comparison) { return (Comparison > 0) - (Comparison < 0); }

int32_t TextPrecision(const std::string& A, const std::string& B) {
  return static_cast<int32_t>(std::max(A.size(), B.size())) + GuardDigits;
}

}  // namespace

long double InterpolateExtended(const TAnimationKeySearch& Search, bool Exponential,
                                long double V0, long double V1, long double V2,
                                long double V3) {
  const TAnimationKeySearch& S = Search;
  assert(S.Key1 != nullptr && S.Key2 != nullptr && "a held segment has no curve");
  long double E;
  if (S.Key1->GetCurveOut() == acSmooth) {
    if (S.Key0 != nullptr && Between(V0, V1, V2)) {
      // The tangent at Key1 follows the slope from Key0, scaled to this
      // segment's length; for a monotonic triple D and V2 - V1 share a sign.
      const long double D = (V1 - V0) * static_cast<long double>(SpanOf(S)) /
                            static_cast<long double>(NeighbourSpan(FrameOf(S.Key1) - FrameOf(S.Key0)));
      E = D / (V2 + D - V1);
    } else {
      E = 0;
    }
  } else {
    E = StartControl;
  }
  long double F;
  if (S.Key2->GetCurveIn() == acSmooth) {
    if (S.Key3 != nullptr && Between(V1, V2, V3)) {
      const long double G = (V3 - V2) * static_cast<long double>(SpanOf(S)) /
                            static_cast<long double>(NeighbourSpan(FrameOf(S.Key3) - FrameOf(S.Key2)));
      F = 1 - G / (V2 + G - V1);
    } else {
      F = 1;
    }
  } else {
    F = EndControl;
  }
  // Cubic Bezier with control values 0, E, F, 1; t squared in double.
  const double T = S.Fraction;
  const long double T2 = T * T;
  const long double T3 = T2 * T;
  const long double H = (3 * E + 1 - 3 * F) * T3 + (3 * F - 6 * E) * T2 + 3 * E * T;
  if (Exponential && V1 * V2 > 0) return V1 * std::exp(H * std::log(V2 / V1));
  return V1 + H * (V2 - V1);
}

int32_t InterpolateOrdinal(const TAnimationKeySearch& Search, bool Exponential, int32_t V0,
                           int32_t V1, int32_t V2, int32_t V3) {
  if (Search.Key2 == nullptr || Search.Key1->GetCurveOut() == acStep) return V1;
  if (Search.Key0 == nullptr) V0 = V1;
  if (Search.Key3 == nullptr) V3 = V2;
  // The result lies between V1 and V2, so it fits; halves go to even.
  return static_cast<int32_t>(
      std::nearbyint(InterpolateExtended(Search, Exponential, V0, V1, V2, V3)));
}

std::string InterpolateFloatText(const TAnimationKeySearch& Search, bool Exponential,
                                 const std::string& T0, const std::string& T1,
                                 const std::string& T2, const std::string& T3) {
  // A held value keeps its text as written.
  if (Search.Key2 == nullptr || Search.Key1->GetCurveOut() == acStep) return T1;
  const long double A = StrToExtended(T1);
  const long double B = StrToExtended(T2);
  // Written so that NaN and unordered comparisons take the exact path too.
  if (A != 0 && !(std::fabs(B - A) / std::fabs(A) > HugeThreshold))
    return InterpolateHugeText(Search, Exponential, T0, T1, T2, T3);
  const long double X0 = Search.Key0 != nullptr ? StrToExtended(T0) : A;
  const long double X3 = Search.Key3 != nullptr ? StrToExtended(T3) : B;
  return ExtendedToStr(InterpolateExtended(Search, Exponential, X0, A, B, X3));
}

std::string InterpolateHugeText(const TAnimationKeySearch& Search, bool Exponential,
                                const std::string& T0, const std::string& T1,
                                const std::string& T2, const std::string& T3) {
  const TAnimationKeySearch& S = Search;
  assert(S.Key1 != nullptr && S.Key2 != nullptr && "a held segment has no curve");
  const int32_t P = TextPrecision(T1, T2);
  THugeFloatMath H1(P), H2(P), H0(P), H3(P), Work(P), Den(P);
  H1.SetText(T1);
  H2.SetText(T2);
  if (S.Key0 != nullptr)
    H0.SetText(T0);
  else
    H0.Assign(H1);
  if (S.Key3 != nullptr)
    H3.SetText(T3);
  else
    H3.Assign(H2);
  const double Span = static_cast<double>(SpanOf(S));

  // T / (T + H2 - H1) as a double, T left in Work.
  auto TangentRatio = [&](double R) {
    Den.SetExtended(R);
    Work.Mul(Den);
    Den.Assign(Work);
    Den.Add(H2);
    Den.Sub(H1);
    Work.Div(Den);
    return static_cast<double>(Work.GetExtended());
  };

  double E;
  if (S.Key1->GetCurveOut() == acSmooth) {
    if (SignOf(H0.Compare(H1)) * SignOf(H2.Compare(H1)) < 0) {
      const double R = Span / static_cast<double>(NeighbourSpan(FrameOf(S.Key1) -
                                                                (S.Key0 ? FrameOf(S.Key0) : 0)));
      Work.Assign(H1);
      Work.Sub(H0);
      E = TangentRatio(R);
    } else {
      E = 0;
    }
  } else {
    E = StartControl;
  }
  double F;
  if (S.Key2->GetCurveIn() == acSmooth) {
    if (SignOf(H1.Compare(H2)) * SignOf(H3.Compare(H2)) < 0) {
      const double R = Span / static_cast<double>(NeighbourSpan(
                                  (S.Key3 ? FrameOf(S.Key3) : 0) - FrameOf(S.Key2)));
      Work.Assign(H3);
      Work.Sub(H2);
      F = 1 - TangentRatio(R);
    } else {
      F = 1;
    }
  } else {
    F = EndControl;
  }
  const double T = S.Fraction;
  const double H = 3 * E * T + (3 * F - 6 * E) * T * T + (1 + 3 * E - 3 * F) * T * T * T;
  Den.SetExtended(H);
  if (Exponential && H1.Sign() * H2.Sign() > 0) {
    Work.Assign(H2);
    Work.Div(H1);
    Work.Log();
    Work.Mul(Den);
    Work.Exp();
    Work.Mul(H1);
  } else {
    Work.Assign(H2);
    Work.Sub(H1);
    Work.Mul(Den);
    Work.Add(H1);
  }
  return Work.GetText();
}

void GetHugeOffset(bool Exponential, const std::string& Old, const std::string& New,
                   std::string& Scale, std::string& Offset) {
  const int32_t P =
      static_cast<int32_t>(std::max({Old.size(), New.size(), size_t(6)})) + GuardDigits;
  THugeFloatMath A(P), B(P);
  A.SetText(Old);
  B.SetText(New);
  if (Exponential && !A.IsZero()) {
    B.Div(A);
    Scale = B.GetText();
    Offset = "0";
  } else {
    B.Sub(A);
    Scale = "1";
    Offset = B.GetText();
  }
}

std::string ApplyHugeOffset(const std::string& Value, const std::string& Scale,
                            const std::string& Offset) {
  const int64_t Guarded = static_cast<int64_t>(std::max(Offset.size(), Scale.size())) - GuardDigits;
  const int32_t P = static_cast<int32_t>(
      std::max<int64_t>({Guarded, static_cast<int64_t>(Value.size()), 12}));
  THugeFloatMath V(P), M(P);
  V.SetText(Value);
  M.SetText(Scale);
  V.Mul(M);
  M.SetText(Offset);
  V.Add(M);
  return V.GetText();
}
