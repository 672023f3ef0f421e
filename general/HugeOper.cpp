#include "general/HugeOper.h"

#include <cassert>
#include <cstring>
#include <memory>

namespace {

using u128 = unsigned __int128;

uint64_t HugeOperLoadPair(const uint32_t* P) {
  uint64_t V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

void StorePair(uint32_t* P, uint64_t V) { std::memcpy(P, &V, sizeof V); }

// Moves every limb one place down (the lowest is dropped) and sets the top.
void ShiftDownOneLimb(uint32_t* L, int32_t N, uint32_t Top) {
  std::memmove(L, L + 1, sizeof(uint32_t) * (N - 1));
  L[N - 1] = Top;
}

}  // namespace

// ---------------------------------------------------------------- lifetime

THugeFloatOper::THugeFloatOper(int32_t Precision) : THugeFloatBase(Precision) { AllocateWorkBuffer(); }

THugeFloatOper::THugeFloatOper(const THugeFloatBase& Source) : THugeFloatBase(Source) { AllocateWorkBuffer(); }

THugeFloatOper::THugeFloatOper(int32_t Precision, int32_t Value) : THugeFloatBase(Precision, Value) {
  AllocateWorkBuffer();
}

THugeFloatOper::THugeFloatOper(int32_t Precision, TNoWorkBuffer) : THugeFloatBase(Precision) {}

THugeFloatOper::~THugeFloatOper() { THugeFloatOper::FreeWorkBuffer(); }

void THugeFloatOper::AllocateLimbs() {
  THugeFloatBase::AllocateLimbs();
  AllocateWorkBuffer();
}

void THugeFloatOper::FreeLimbs() {
  FreeWorkBuffer();
  THugeFloatBase::FreeLimbs();
}

void THugeFloatOper::AllocateWorkBuffer() {
  FreeWorkBuffer();
  FWorkBuffer = new uint64_t[FCount];
  FOwnsWorkBuffer = true;
}

void THugeFloatOper::FreeWorkBuffer() {
  if (FOwnsWorkBuffer) delete[] FWorkBuffer;
  FWorkBuffer = nullptr;
  FOwnsWorkBuffer = false;
}

THugeFloatBase* THugeFloatOper::NewConstant(int32_t Value) const {
  auto Result = std::make_unique<THugeFloatBase>(FPrecision);
  Result->SetCount(FCount);
  Result->SetInteger(Value);
  return Result.release();
}

THugeFloatBase* THugeFloatOper::GetConstantOne() { return NewConstant(1); }

THugeFloatBase* THugeFloatOper::GetConstantTwo() { return NewConstant(2); }

THugeFloatOper* THugeFloatOper::AcquireOperTemporary() {
  auto Result = std::make_unique<THugeFloatOper>(FPrecision);
  Result->SetCount(FCount);
  return Result.release();
}

void THugeFloatOper::ReleaseConstant(THugeFloatBase* Value) { delete Value; }

void THugeFloatOper::ReleaseOperTemporary(THugeFloatOper* Value) { delete Value; }

// ---------------------------------------------------------------- sign dispatch

// The right operand's sign is read once at the start: when B is A itself,
// clearing A's sign must not change which kernel runs.

void THugeFloatOper::Add(const THugeFloatBase& B) {
  if (B.GetCount() != FCount) return ApplyMixed(&THugeFloatOper::Add, B);
  const bool BNegative = B.GetNegative();
  if (FNegative == BNegative) {
    AddMagnitude(B);
  } else if (FNegative) {
    FNegative = false;
    SubMagnitude(B);
    FNegative = !FNegative;
  } else {
    SubMagnitude(B);
  }
}

void THugeFloatOper::Sub(const THugeFloatBase& B) {
  if (B.GetCount() != FCount) return ApplyMixed(&THugeFloatOper::Sub, B);
  const bool BNegative = B.GetNegative();
  if (FNegative) {
    if (BNegative) {
      FNegative = false;
      SubMagnitude(B);
      FNegative = !FNegative;
    } else {
      AddMagnitude(B);
    }
  } else if (BNegative) {
    AddMagnitude(B);
  } else {
    SubMagnitude(B);
  }
}

void THugeFloatOper::SubRev(const THugeFloatBase& B) {
  if (B.GetCount() != FCount) return ApplyMixed(&THugeFloatOper::SubRev, B);
  const bool BNegative = B.GetNegative();
  if (FNegative) {
    FNegative = false;
    if (BNegative) SubMagnitude(B);
    else AddMagnitude(B);
  } else if (BNegative) {
    FNegative = true;
    AddMagnitude(B);
  } else {
    SubMagnitude(B);
    FNegative = !FNegative;
  }
}

void THugeFloatOper::Mul(const THugeFloatBase& B) {
  if (B.GetCount() != FCount) return ApplyMixed(&THugeFloatOper::MulKernel, B);
  MulKernel(B);
}

// Mixed limb counts: B is brought to A's current count (aligned at the most
// significant end) in a temporary that is freed on every path.

void THugeFloatOper::ApplyMixed(void (THugeFloatOper::*Operation)(const THugeFloatBase&), const THugeFloatBase& B) {
  THugeFloatBase T(FPrecision);
  T.SetCount(FCount);
  T.Assign(B);
  (this->*Operation)(T);
}

// ---------------------------------------------------------------- kernels

void THugeFloatOper::AddMagnitude(const THugeFloatBase& B) {
  assert(B.GetCount() == FCount && "the kernels take equal counts");
  if (FKind != hkFinite) {
    if (B.IsNaN()) FKind = hkNaN;
    return;
  }
  if (!B.IsFinite()) {
    FKind = B.GetKind();
    return;
  }
  if (B.IsZero()) return;
  const int32_t N = FCount;
  uint32_t* L = FLimbs;
  const uint32_t* BL = B.GetLimbs();
  if (IsZero()) {
    std::memmove(L, BL, sizeof(uint32_t) * N);
    FExponent = B.GetExponent();
    return;
  }
  const int32_t D = FExponent - B.GetExponent();
  uint64_t Carry = 0;
  if (D == 0) {
    // Pairs as 64-bit digits, no rounding carry.
    for (int32_t K = 0; K < N; K += 2) {
      const u128 S = static_cast<u128>(HugeOperLoadPair(L + K)) + HugeOperLoadPair(BL + K) + Carry;
      StorePair(L + K, static_cast<uint64_t>(S));
      Carry = static_cast<uint64_t>(S >> 64);
    }
  } else if (D > 0) {
    if (D >= N) return;
    // Half-up rounding of B's dropped part.
    Carry = BL[D - 1] >> 31;
    int32_t K = 0;
    for (; K <= N - 1 - D; ++K) {
      const uint64_t S = static_cast<uint64_t>(L[K]) + BL[K + D] + Carry;
      L[K] = static_cast<uint32_t>(S);
      Carry = S >> 32;
    }
    for (; K < N && Carry != 0; ++K) {
      const uint64_t S = static_cast<uint64_t>(L[K]) + Carry;
      L[K] = static_cast<uint32_t>(S);
      Carry = S >> 32;
    }
  } else {
    const int32_t E = -D;
    FExponent = B.GetExponent();
    if (E >= N) {
      std::memmove(L, BL, sizeof(uint32_t) * N);
      return;
    }
    Carry = L[E - 1] >> 31;
    int32_t K = 0;
    for (; K <= N - 1 - E; ++K) {
      const uint64_t S = static_cast<uint64_t>(L[K + E]) + BL[K] + Carry;
      L[K] = static_cast<uint32_t>(S);
      Carry = S >> 32;
    }
    for (; K < N; ++K) {
      const uint64_t S = static_cast<uint64_t>(BL[K]) + Carry;
      L[K] = static_cast<uint32_t>(S);
      Carry = S >> 32;
    }
  }
  if (Carry != 0) {
    if (FExponent >= HugeMaxExponent) {
      FKind = hkInfinity;
      return;
    }
    // The dropped lowest limb is truncated.
    ShiftDownOneLimb(L, N, 1);
    ++FExponent;
  }
}

void THugeFloatOper::SubMagnitude(const THugeFloatBase& B) {
  assert(B.GetCount() == FCount && "the kernels take equal counts");
  if (FKind != hkFinite) {
    if (!B.IsFinite()) FKind = hkNaN;
    return;
  }
  if (!B.IsFinite()) {
    FKind = B.GetKind();
    FNegative = true;
    return;
  }
  if (B.IsZero()) return;
  const int32_t N = FCount;
  uint32_t* L = FLimbs;
  const uint32_t* BL = B.GetLimbs();
  if (IsZero()) {
    std::memmove(L, BL, sizeof(uint32_t) * N);
    FExponent = B.GetExponent();
    FNegative = true;
    return;
  }
  bool ALarger;
  if (FExponent == B.GetExponent()) {
    int32_t K = N - 2;
    while (K >= 0 && HugeOperLoadPair(L + K) == HugeOperLoadPair(BL + K)) K -= 2;
    if (K < 0) {
      L[N - 1] = 0;
      return;
    }
    ALarger = HugeOperLoadPair(L + K) > HugeOperLoadPair(BL + K);
  } else {
    ALarger = FExponent > B.GetExponent();
  }
  int64_t Borrow = 0;
  if (ALarger) {
    const int32_t D = FExponent - B.GetExponent();
    if (D >= N) return;
    // The dropped part of B is truncated, not rounded.
    int32_t K = 0;
    for (; K <= N - 1 - D; ++K) {
      const int64_t S = static_cast<int64_t>(L[K]) - BL[K + D] - Borrow;
      L[K] = static_cast<uint32_t>(S);
      Borrow = S < 0 ? 1 : 0;
    }
    for (; K < N && Borrow != 0; ++K) {
      const int64_t S = static_cast<int64_t>(L[K]) - Borrow;
      L[K] = static_cast<uint32_t>(S);
      Borrow = S < 0 ? 1 : 0;
    }
  } else {
    const int32_t D = B.GetExponent() - FExponent;
    FExponent = B.GetExponent();
    FNegative = true;
    if (D >= N) {
      std::memmove(L, BL, sizeof(uint32_t) * N);
      return;
    }
    int32_t K = 0;
    for (; K <= N - 1 - D; ++K) {
      const int64_t S = static_cast<int64_t>(BL[K]) - L[K + D] - Borrow;
      L[K] = static_cast<uint32_t>(S);
      Borrow = S < 0 ? 1 : 0;
    }
    for (; K < N; ++K) {
      const int64_t S = static_cast<int64_t>(BL[K]) - Borrow;
      L[K] = static_cast<uint32_t>(S);
      Borrow = S < 0 ? 1 : 0;
    }
  }
  int32_t Z = 0;
  while (Z < N && L[N - 1 - Z] == 0) ++Z;
  if (Z == N) return;  // cannot happen for a nonzero difference; stays zero
  if (Z > 0) {
    if (FExponent - Z < HugeMinExponent) {
      L[N - 1] = 0;
      return;
    }
    std::memmove(L + Z, L, sizeof(uint32_t) * (N - Z));
    std::memset(L, 0, sizeof(uint32_t) * Z);
    FExponent -= Z;
  }
}

// Stores the h+1 digit window W (guard digit W[0], result digits W[1..h]) as
// the result: the top n limbs, taken one limb lower when the top limb of the
// result digits is zero. Returns the exponent increment (1 or 0).
namespace {

int32_t StoreWindow(uint32_t* L, int32_t N, const uint64_t* W) {
  const int32_t H = N / 2;
  if ((W[H] >> 32) != 0) {
    std::memcpy(L, W + 1, sizeof(uint64_t) * H);
    return 1;
  }
  // Shift the result digits up by one limb, the upper limb of G entering.
  uint32_t Prev = static_cast<uint32_t>(W[0] >> 32);
  for (int32_t I = 1; I <= H; ++I) {
    const uint64_t D = W[I];
    StorePair(L + 2 * (I - 1), (D << 32) | Prev);
    Prev = static_cast<uint32_t>(D >> 32);
  }
  return 0;
}

}  // namespace

void THugeFloatOper::MulKernel(const THugeFloatBase& B) {
  assert(B.GetCount() == FCount && "the kernels take equal counts");
  if (B.GetNegative()) FNegative = !FNegative;
  if (FKind == hkNaN) return;
  if (FKind == hkInfinity) {
    if (B.IsNaN() || B.IsZero()) FKind = hkNaN;
    return;
  }
  if (B.IsNaN()) {
    FKind = hkNaN;
    return;
  }
  if (B.IsInfinite()) {
    FKind = IsZero() ? hkNaN : hkInfinity;
    return;
  }
  if (IsZero()) return;
  if (B.IsZero()) {
    FLimbs[FCount - 1] = 0;
    return;
  }
  const int32_t N = FCount;
  const int32_t E = FExponent + B.GetExponent();
  uint32_t* L = FLimbs;
  const uint32_t* BL = B.GetLimbs();
  if (N == 4) {
    // Upper three 64-bit digits of the exact 128 x 128-bit product.
    const uint64_t A0 = HugeOperLoadPair(L), A1 = HugeOperLoadPair(L + 2);
    const uint64_t B0 = HugeOperLoadPair(BL), B1 = HugeOperLoadPair(BL + 2);
    const u128 P00 = static_cast<u128>(A0) * B0;
    const u128 P01 = static_cast<u128>(A0) * B1;
    const u128 P10 = static_cast<u128>(A1) * B0;
    const u128 P11 = static_cast<u128>(A1) * B1;
    u128 T = (P00 >> 64) + static_cast<uint64_t>(P01) + static_cast<uint64_t>(P10);
    uint64_t W[3];
    W[0] = static_cast<uint64_t>(T);
    T = (T >> 64) + (P01 >> 64) + (P10 >> 64) + static_cast<uint64_t>(P11);
    W[1] = static_cast<uint64_t>(T);
    W[2] = static_cast<uint64_t>((T >> 64) + (P11 >> 64));
    const int32_t Final = E + StoreWindow(L, N, W);
    if (Final > HugeMaxExponent) FKind = hkInfinity;
    else if (Final < HugeMinExponent) L[N - 1] = 0;
    else FExponent = Final;
    return;
  }
  if (E > HugeMaxExponent) {
    FKind = hkInfinity;
    return;
  }
  if (E < HugeMinExponent) {
    L[N - 1] = 0;
    return;
  }
  // Short product: only the partial products Ai x Bj with i + j >= h-2 are
  // formed, into a window of h+2 digits (digits h-2 .. 2h-1 of the full
  // product). The carries missing from below digit h-2 amount to less than
  // two units of digit h-2, so the guard digit G (digit h-1) is at most one
  // unit low and the result lies at most that far below the exactly
  // truncated product.
  const int32_t H = N / 2;
  uint64_t* W = FWorkBuffer;
  std::memset(W, 0, sizeof(uint64_t) * (H + 2));
  uint64_t A[HugeMaxLimbCount / 2 + 1];
  for (int32_t I = 0; I < H; ++I) A[I] = HugeOperLoadPair(L + 2 * I);
  for (int32_t J = 0; J < H; ++J) {
    const uint64_t Bj = HugeOperLoadPair(BL + 2 * J);
    if (Bj == 0) continue;
    const int32_t I0 = J < H - 2 ? H - 2 - J : 0;
    uint64_t Carry = 0;
    uint64_t* Wp = W + (I0 + J - (H - 2));
    for (int32_t I = I0; I < H; ++I, ++Wp) {
      const u128 T = static_cast<u128>(A[I]) * Bj + *Wp + Carry;
      *Wp = static_cast<uint64_t>(T);
      Carry = static_cast<uint64_t>(T >> 64);
    }
    for (; Carry != 0; ++Wp) {
      const u128 T = static_cast<u128>(*Wp) + Carry;
      *Wp = static_cast<uint64_t>(T);
      Carry = static_cast<uint64_t>(T >> 64);
    }
  }
  const int32_t Final = E + StoreWindow(L, N, W + 1);
  if (Final > HugeMaxExponent) FKind = hkInfinity;
  else FExponent = Final;
}

void THugeFloatOper::Sqr() {
  FNegative = false;
  if (FKind != hkFinite || IsZero()) return;
  const int32_t N = FCount;
  const int32_t H = N / 2;
  uint32_t* L = FLimbs;
  int32_t Final;
  if (N == 4) {
    const uint64_t A0 = HugeOperLoadPair(L), A1 = HugeOperLoadPair(L + 2);
    const u128 P00 = static_cast<u128>(A0) * A0;
    const u128 P01 = static_cast<u128>(A0) * A1;
    const u128 P11 = static_cast<u128>(A1) * A1;
    // 2 x P01 needs 129 bits: its digits with the doubled carry.
    const uint64_t C0 = static_cast<uint64_t>(P01) << 1;
    const uint64_t C1 = static_cast<uint64_t>(P01 >> 64) << 1 | static_cast<uint64_t>(P01) >> 63;
    const uint64_t C2 = static_cast<uint64_t>(P01 >> 127);
    uint64_t W[3];
    u128 T = (P00 >> 64) + C0;
    W[0] = static_cast<uint64_t>(T);
    T = (T >> 64) + C1 + static_cast<uint64_t>(P11);
    W[1] = static_cast<uint64_t>(T);
    W[2] = static_cast<uint64_t>((T >> 64) + C2 + (P11 >> 64));
    Final = 2 * FExponent + StoreWindow(L, N, W);
  } else {
    // Full double-length square: each cross product once, doubled, then the
    // squares on the diagonal.
    uint64_t* W = FWorkBuffer;  // N digits
    std::memset(W, 0, sizeof(uint64_t) * N);
    uint64_t A[HugeMaxLimbCount / 2 + 1];
    for (int32_t I = 0; I < H; ++I) A[I] = HugeOperLoadPair(L + 2 * I);
    for (int32_t I = 0; I < H - 1; ++I) {
      const uint64_t Ai = A[I];
      uint64_t Carry = 0;
      for (int32_t J = I + 1; J < H; ++J) {
        const u128 T = static_cast<u128>(Ai) * A[J] + W[I + J] + Carry;
        W[I + J] = static_cast<uint64_t>(T);
        Carry = static_cast<uint64_t>(T >> 64);
      }
      W[I + H] = Carry;  // not yet touched by an earlier row
    }
    uint64_t Bit = 0;
    for (int32_t K = 0; K < N; ++K) {
      const uint64_t D = W[K];
      W[K] = (D << 1) | Bit;
      Bit = D >> 63;
    }
    uint64_t Carry = 0;
    for (int32_t I = 0; I < H; ++I) {
      const u128 Sq = static_cast<u128>(A[I]) * A[I];
      u128 T = static_cast<u128>(W[2 * I]) + static_cast<uint64_t>(Sq) + Carry;
      W[2 * I] = static_cast<uint64_t>(T);
      T = (T >> 64) + W[2 * I + 1] + static_cast<uint64_t>(Sq >> 64);
      W[2 * I + 1] = static_cast<uint64_t>(T);
      Carry = static_cast<uint64_t>(T >> 64);
    }
    // Top n limbs of the square: digits H..N-1, with digit H-1 as the guard.
    Final = 2 * FExponent + StoreWindow(L, N, W + (H - 1));
  }
  if (Final > HugeMaxExponent) FKind = hkInfinity;
  else if (Final < HugeMinExponent) L[N - 1] = 0;
  else FExponent = Final;
}

void THugeFloatOper::Mul2() {
  if (FKind != hkFinite || IsZero()) return;
  const int32_t N = FCount;
  uint32_t* L = FLimbs;
  uint64_t Bit = 0;
  for (int32_t K = 0; K < N; K += 2) {
    const uint64_t D = HugeOperLoadPair(L + K);
    StorePair(L + K, (D << 1) | Bit);
    Bit = D >> 63;
  }
  if (Bit != 0) {
    if (FExponent >= HugeMaxExponent) {
      FKind = hkInfinity;
      return;
    }
    ShiftDownOneLimb(L, N, 1);
    ++FExponent;
  }
}

void THugeFloatOper::Half() {
  if (FKind != hkFinite || IsZero()) return;
  const int32_t N = FCount;
  uint32_t* L = FLimbs;
  if (L[N - 1] > 1) {
    // The lowest bit is dropped.
    uint64_t Bit = 0;
    for (int32_t K = N - 2; K >= 0; K -= 2) {
      const uint64_t D = HugeOperLoadPair(L + K);
      StorePair(L + K, (D >> 1) | (Bit << 63));
      Bit = D & 1;
    }
    return;
  }
  // Top limb 1: one limb lower, every bit kept.
  if (FExponent <= HugeMinExponent) {
    L[N - 1] = 0;
    return;
  }
  for (int32_t K = N - 1; K >= 1; --K) L[K] = (L[K] << 31) | (L[K - 1] >> 1);
  L[0] <<= 31;
  --FExponent;
}

// ---------------------------------------------------------------- reciprocal

void THugeFloatOper::Recip() {
  if (FKind == hkInfinity) {
    FKind = hkFinite;
    FLimbs[FCount - 1] = 0;
    return;
  }
  if (FKind == hkNaN) return;
  if (IsZero()) {
    FKind = hkInfinity;
    FNegative = false;
    return;
  }
  const THugeConstantGuard One(this, GetConstantOne());
  const THugeConstantGuard Two(this, GetConstantTwo());
  const THugeOperTemporaryGuard Y(this), T(this);

  // First estimate from the extended hardware, at exponent 0 to stay in range.
  const int32_t SavedExponent = FExponent;
  FExponent = 0;
  const long double V = GetExtended();
  FExponent = SavedExponent;
  Y->SetExtended(1.0L / V);
  Y->SetExponent(Y->GetExponent() - SavedExponent);

  const int32_t Full = FCount;
  THugeView ViewA(this), ViewY(Y.Get()), ViewT(T.Get()), ViewTwo(Two.Get());
  bool Exact = false;
  int32_t M = 4;
  for (int32_t Round = 0; Round < 31; ++Round) {
    if (M > Full) M = Full;
    ViewA.Narrow(M);
    ViewY.Narrow(M);
    ViewT.Narrow(M);
    ViewTwo.Narrow(M);
    const int32_t Cur = M;
    M *= 2;
    T->Assign(*Y);
    Y->Mul(*this);
    if (Cur == Full && Y->Compare(*One) == 0) {
      Assign(*T);
      Exact = true;
      break;
    }
    Y->SubRev(*Two);
    Y->Mul(*T);  // y (2 - A y)
    // At full length the rounds are deterministic: an estimate that the step
    // returned unchanged would stay so until the last round, which ends
    // with A := y. Stopping here gives the same result sooner.
    if (Cur == Full && Y->IsEqual(*T)) break;
  }
  if (!Exact) Assign(*Y);
  // An estimate whose exponent left the range (the reciprocal of a value
  // near the top of the range) underflows to zero.
  if (FKind == hkFinite && FExponent < HugeMinExponent) FLimbs[FCount - 1] = 0;
}

void THugeFloatOper::Div(const THugeFloatBase& B) {
  const THugeOperTemporaryGuard T(this);
  T->Assign(B);
  T->Recip();
  Mul(*T);
}

void THugeFloatOper::DivRev(const THugeFloatBase& B) {
  if (&B == this) {
    SetInteger(1);
    return;
  }
  Recip();
  Mul(B);
}
