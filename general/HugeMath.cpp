#include "general/HugeMath.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The deepest Newton iteration needs about log2(1702 / 4) + a few rounds; the
// cap only guards against estimates that never settle.
constexpr int32_t MaxNewtonRounds = 31;

// Magnitude of a Compare result; an unordered result (NaN) never counts as close.
int32_t Closeness(int32_t C) {
  if (C == INT32_MIN) return INT32_MAX;
  return C < 0 ? -C : C;
}

// Working lengths of the Newton rounds: 4, 8, 16, ... limbs, then the full Count.
class TNewtonLength {
public:
  explicit TNewtonLength(int32_t Full) : FFull(Full) {}
  // Length of the next round.
  int32_t Next() {
    if (FM > FFull) FM = FFull;
    FCur = FM;
    FM *= 2;
    return FCur;
  }
  bool AtFull() const { return FCur == FFull; }

private:
  int32_t FFull;
  int32_t FM = 4;
  int32_t FCur = 0;
};

// The Newton rounds of the inverse functions, refining the estimate Y. Each
// round narrows every one of Values (all of Count limbs; Y and Previous among
// them) to the round's working length, measures how far Y lies from
// Previous, then runs Step, which saves Y in Previous and computes the next
// estimate. The rounds end after a round at full length that started with
// the two estimates at most Tolerance units of the last limb apart. The
// values are back at their full length when it returns.
template <size_t N, class TStep>
void RunNewtonRounds(THugeFloatBase* const (&Values)[N], const THugeFloatBase& Y, const THugeFloatBase& Previous,
                     int32_t Count, int32_t Tolerance, TStep Step) {
  THugeView Views[N];
  TNewtonLength Length(Count);
  for (int32_t Round = 0; Round < MaxNewtonRounds; ++Round) {
    const int32_t M = Length.Next();
    for (size_t I = 0; I < N; ++I) Views[I].Narrow(Values[I], M);
    const int32_t C = Y.Compare(Previous);
    Step();
    if (Length.AtFull() && Closeness(C) <= Tolerance) break;
  }
}

// Reduces a non-negative X into [0, pi/2] in place: modulo 2 pi when X >= 2 pi,
// then by pi (PastPi), then mirrored to pi - X (Mirrored). P and Q are work values.
void ReduceAngle(THugeFloatMath& X, THugeFloatMath& P, THugeFloatMath& Q, bool& PastPi, bool& Mirrored) {
  P.LoadPi();
  P.Mul2();
  if (X.Compare(P) >= 0) {
    Q.Assign(P);
    Q.Recip();
    X.Mul(Q);
    X.Frac();
    X.Mul(P);
  }
  P.LoadPi();
  PastPi = X.Compare(P) >= 0;
  if (PastPi) X.Sub(P);
  Q.Assign(P);
  Q.Half();
  Mirrored = X.Compare(Q) >= 0;
  if (Mirrored) X.SubRev(P);
}

// Stopping rule of the series: the term vanished, the sum left the finite
// range, or the term lies wholly below the last limb of the sum.
bool SeriesDone(const THugeFloatBase& Term, const THugeFloatBase& Sum, int32_t Count) {
  return Term.IsZero() || !Sum.IsFinite() || Term.GetExponent() < Sum.GetExponent() - Count;
}

// The alternating terms Q * X2^n / F of the sine and cosine series, added
// to Sum until they no longer change it: F is the factorial so far (built
// exactly by small-integer products, K the next factor), Q the power so far.
void AddSineCosineTerms(const THugeFloatBase& X2, THugeFloatMath& Sum, THugeFloatMath& Q, THugeFloatMath& F,
                        THugeFloatMath& T, int32_t K, bool Add, int32_t Count) {
  for (;;) {
    Q.Mul(X2);
    F.MulInt(K);
    F.MulInt(K + 1);
    K += 2;
    T.Assign(F);
    T.Recip();
    T.Mul(Q);
    if (Add)
      Sum.Add(T);
    else
      Sum.Sub(T);
    Add = !Add;
    if (SeriesDone(T, Sum, Count)) break;
  }
}

}  // namespace

// ---------------------------------------------------------------- factories

THugeFloatBase* THugeFloatMath::GetConstantThree() { return NewConstant(3); }

THugeFloatMath* THugeFloatMath::AcquireMathTemporary() {
  auto Result = std::make_unique<THugeFloatMath>(FPrecision);
  Result->SetCount(FCount);
  Result->Clear();
  return Result.release();
}

void THugeFloatMath::ReleaseMathTemporary(THugeFloatMath* Value) { delete Value; }

// ---------------------------------------------------------------- scaling

void THugeFloatMath::ScaleByPowerOfTwo(int32_t N) {
  if (FKind != hkFinite || IsZero()) return;
  const int32_t C = FCount;
  uint32_t* L = FLimbs;
  int64_t E = FExponent;
  if (N >= 0) {
    E += N / 32;
    const int S = N % 32;
    if (S != 0) {
      const uint32_t Out = L[C - 1] >> (32 - S);
      for (int32_t I = C - 1; I > 0; --I) L[I] = (L[I] << S) | (L[I - 1] >> (32 - S));
      L[0] <<= S;
      if (Out != 0) {
        std::memmove(L, L + 1, sizeof(uint32_t) * (C - 1));
        L[C - 1] = Out;
        ++E;
      }
    }
    if (E > HugeMaxExponent) {
      FKind = hkInfinity;
      return;
    }
  } else {
    const int64_t M = -static_cast<int64_t>(N);
    E -= M / 32;
    const int S = static_cast<int>(M % 32);
    if (S != 0) {
      if ((L[C - 1] >> S) != 0) {
        for (int32_t I = 0; I < C - 1; ++I) L[I] = (L[I] >> S) | (L[I + 1] << (32 - S));
        L[C - 1] >>= S;
      } else {
        // The top limb would empty: move down one limb instead, losing nothing.
        for (int32_t I = C - 1; I > 0; --I) L[I] = (L[I] << (32 - S)) | (L[I - 1] >> S);
        L[0] <<= (32 - S);
        --E;
      }
    }
    if (E < HugeMinExponent) {
      L[C - 1] = 0;
      return;
    }
  }
  FExponent = static_cast<int32_t>(E);
}

// ---------------------------------------------------------------- square root

void THugeFloatMath::Sqrt() {
  if (FKind != hkFinite || IsZero()) return;
  if (FNegative) {
    FKind = hkNaN;
    return;
  }
  const THugeConstantGuard Three(this, GetConstantThree());
  const THugeOperTemporaryGuard Y(this), T(this);

  // First estimate of 1/sqrt(x) with an even part of the exponent taken out,
  // so that the extended value stays in range.
  const int32_t E = FExponent;
  const int32_t R = E % 2;
  const int32_t Q = E / 2;
  FExponent = R;
  const long double V = GetExtended();
  FExponent = E;
  Y->SetExtended(1.0L / sqrtl(V));
  Y->SetExponent(Y->GetExponent() - Q);

  THugeFloatBase* const Values[] = {this, Y.Get(), T.Get(), Three.Get()};
  RunNewtonRounds(Values, *Y, *T, FCount, 1, [&] {
    T->Assign(*Y);
    Y->Sqr();
    Y->Mul(*this);
    Y->SubRev(*Three);
    Y->Mul(*T);
    Y->Half();  // y (3 - x y^2) / 2
  });
  Mul(*Y);
}

// ---------------------------------------------------------------- sine, cosine

void THugeFloatMath::Sin() {
  if (FKind != hkFinite || IsZero()) return;
  bool S = FNegative;
  FNegative = false;
  const THugeMathTemporaryGuard P(this), Q(this), F(this), T(this);

  bool PastPi = false, Mirrored = false;
  ReduceAngle(*this, *P, *Q, PastPi, Mirrored);
  if (PastPi) S = !S;
  if (IsZero()) return;  // sin of a multiple of pi: zero without a sign

  // x - x^3/3! + x^5/5! - ...; each term is the power times the reciprocal of
  // the factorial, which is built exactly by small-integer products.
  P->Assign(*this);
  Q->Assign(*this);
  Sqr();
  F->SetInteger(1);
  AddSineCosineTerms(*this, *P, *Q, *F, *T, 2, false, FCount);
  Assign(*P);
  FNegative = S;
}

void THugeFloatMath::Cos() {
  if (FKind != hkFinite) return;
  if (IsZero()) {
    SetInteger(1);
    return;
  }
  FNegative = false;
  const THugeMathTemporaryGuard P(this), Q(this), F(this), T(this);

  bool PastPi = false, Mirrored = false;
  ReduceAngle(*this, *P, *Q, PastPi, Mirrored);
  const bool S = PastPi != Mirrored;
  if (IsZero()) {
    SetInteger(1);
    FNegative = S;  // cos(pi) is -1
    return;
  }

  // 1 - x^2/2! + x^4/4! - ...
  Sqr();
  P->SetInteger(2);
  P->Sub(*this);
  P->Half();
  Q->Assign(*this);
  F->SetInteger(2);
  AddSineCosineTerms(*this, *P, *Q, *F, *T, 3, true, FCount);
  Assign(*P);
  FNegative = S;
}

// ---------------------------------------------------------------- arctangent

void THugeFloatMath::ArcTan() {
  if (FKind != hkFinite || IsZero()) return;
  const bool S = FNegative;
  FNegative = false;
  const THugeMathTemporaryGuard Y(this), P(this), C(this), W(this);

  // Beyond 1 the iteration runs on 1/x: arctan x = pi/2 - arctan(1/x).
  long double V = GetExtended();
  const bool Inverted = V > 1.0L;
  if (Inverted) {
    Recip();
    V = 1.0L / V;
  }
  Y->SetExtended(atanl(V));

  THugeFloatBase* const Values[] = {this, Y.Get(), P.Get(), C.Get(), W.Get()};
  RunNewtonRounds(Values, *Y, *P, FCount, 2, [&] {
    P->Assign(*Y);
    Y->Cos();
    C->Assign(*Y);
    Y->Mul(*this);
    W->Assign(*P);
    W->Sin();
    Y->SubRev(*W);
    Y->Mul(*C);
    Y->SubRev(*P);  // y - (sin y - x cos y) cos y
  });
  if (Inverted) {
    LoadPi();
    Half();
    Sub(*Y);
  } else {
    Assign(*Y);
  }
  FNegative = S;
}

void THugeFloatMath::ArcTan2(const THugeFloatBase& X) {
  if (X.IsNaN()) {
    FKind = hkNaN;
    return;
  }
  const int32_t SignX = X.Sign();
  if (SignX < 0) {
    // A zero or NaN Y counts as below the axis: Y = 0 gives -pi.
    const bool Below = Sign() <= 0;
    Div(X);
    ArcTan();
    const THugeOperTemporaryGuard Pi(this);
    Pi->LoadPi();
    if (Below)
      Sub(*Pi);
    else
      Add(*Pi);
  } else if (SignX == 0) {
    const bool Negative = FNegative;
    LoadPi();
    Half();
    FNegative = Negative;
  } else {
    Div(X);
    ArcTan();
  }
}

void THugeFloatMath::ArcSin() {
  const THugeMathTemporaryGuard A(this), B(this);
  A->Assign(*this);
  A->Sqr();
  B->SetInteger(1);
  B->Sub(*A);
  B->Sqrt();  // a NaN beyond |x| = 1
  ArcTan2(*B);
}

void THugeFloatMath::ArcCos() {
  const THugeMathTemporaryGuard A(this), B(this);
  A->Assign(*this);
  Sqr();
  B->SetInteger(1);
  SubRev(*B);
  Sqrt();
  // At x = -1 the point is (-1, 0), where ArcTan2 keeps its -pi convention;
  // the arccosine lies in [0, pi], so that point is +pi.
  const bool OnNegativeAxis = IsZero() && A->IsFinite() && !A->IsZero() && A->GetNegative();
  ArcTan2(*A);
  if (OnNegativeAxis) FNegative = false;
}

// ---------------------------------------------------------------- logarithm, exponential

void THugeFloatMath::Log() {
  if (FKind == hkNaN) return;
  if (FKind == hkInfinity) {
    if (FNegative) FKind = hkNaN;
    return;
  }
  if (IsZero()) {
    FKind = hkInfinity;
    FNegative = true;
    return;
  }
  if (FNegative) {
    FKind = hkNaN;
    return;
  }
  const THugeConstantGuard One(this, GetConstantOne());
  const THugeMathTemporaryGuard Y(this), P(this);

  // Outside the extended range the estimate is infinite and the rounds end in a NaN.
  Y->SetExtended(logl(GetExtended()));

  THugeFloatBase* const Values[] = {this, Y.Get(), P.Get(), One.Get()};
  RunNewtonRounds(Values, *Y, *P, FCount, 2, [&] {
    P->Assign(*Y);
    Y->Negate();
    Y->Exp();
    Y->Mul(*this);
    Y->Sub(*One);
    Y->Add(*P);  // y + x e^-y - 1
  });
  Assign(*Y);
}

void THugeFloatMath::Exp() {
  if (FKind != hkFinite) return;
  if (IsZero()) {
    SetInteger(1);
    return;
  }
  const bool S = FNegative;
  FNegative = false;
  const THugeMathTemporaryGuard A(this), B(this), F(this), T(this);

  // x = n ln 2 + r with r in [0, ln 2): e^x = 2^n e^r. n saturates for huge x,
  // and the scaling then overflows to infinity.
  A->LoadLog2E();
  Mul(*A);
  const int32_t N = Trunc();
  Frac();
  A->LoadLn2();
  Mul(*A);

  A->SetInteger(1);
  A->Add(*this);
  B->Assign(*this);
  int32_t K = 2;
  F->SetInteger(1);
  for (;;) {
    B->Mul(*this);
    F->MulInt(K);
    T->Assign(*F);
    T->Recip();
    T->Mul(*B);
    A->Add(*T);
    ++K;
    if (SeriesDone(*T, *A, FCount)) break;
  }
  Assign(*A);
  ScaleByPowerOfTwo(N);
  if (S) Recip();
}
