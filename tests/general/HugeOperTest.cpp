#include "general/HugeOper.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <memory>

#include "tests/general/HugeMpfr.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

const int32_t HugeOperPrecisionsByCount[] = {20, 40, 100, 1000};  // 4, 6, 12 and 106 limbs

// A magnitude as an integer mantissa and a limb exponent, for the exact
// reference of the addition kernels.
struct TRefValue {
  mpz_class Mantissa;
  int32_t Exponent = 0;
  bool Negative = false;
};

TRefValue ToRef(const THugeFloatBase& V) {
  TRefValue R;
  mpz_import(R.Mantissa.get_mpz_t(), static_cast<size_t>(V.GetCount()), -1, sizeof(uint32_t), 0, 0, V.GetLimbs());
  R.Exponent = V.GetExponent();
  R.Negative = V.GetNegative();
  return R;
}

bool Bit(const mpz_class& Z, long Index) { return Index >= 0 && mpz_tstbit(Z.get_mpz_t(), Index) != 0; }

// |A| + |B|: B aligned to A's exponent, its dropped part rounded half up by
// the top bit of the first dropped limb; a carry out of the top truncates.
TRefValue RefAddMagnitude(const TRefValue& A, const TRefValue& B, int32_t N) {
  const TRefValue* Big = &A;
  const TRefValue* Small = &B;
  if (B.Exponent > A.Exponent) std::swap(Big, Small);
  const int32_t D = Big->Exponent - Small->Exponent;
  if (D >= N) return *Big;
  TRefValue R;
  R.Exponent = Big->Exponent;
  R.Mantissa = Big->Mantissa + (Small->Mantissa >> (32 * D)) + (D > 0 && Bit(Small->Mantissa, 32 * D - 1) ? 1 : 0);
  if (mpz_sizeinbase(R.Mantissa.get_mpz_t(), 2) > static_cast<size_t>(32 * N)) {
    R.Mantissa >>= 32;
    ++R.Exponent;
  }
  return R;
}

// |A| - |B| truncated, Negative when |B| is larger; normalised by whole limbs.
TRefValue RefSubMagnitude(const TRefValue& A, const TRefValue& B, int32_t N) {
  int Order = A.Exponent == B.Exponent ? cmp(A.Mantissa, B.Mantissa) : (A.Exponent > B.Exponent ? 1 : -1);
  TRefValue R;
  if (Order == 0) return R;  // zero
  const TRefValue& Big = Order > 0 ? A : B;
  const TRefValue& Small = Order > 0 ? B : A;
  R.Negative = Order < 0;
  const int32_t D = Big.Exponent - Small.Exponent;
  R.Exponent = Big.Exponent;
  if (D >= N) {
    R.Mantissa = Big.Mantissa;
    return R;
  }
  R.Mantissa = Big.Mantissa - (Small.Mantissa >> (32 * D));
  while (mpz_sizeinbase(R.Mantissa.get_mpz_t(), 2) <= static_cast<size_t>(32 * (N - 1))) {
    R.Mantissa <<= 32;
    --R.Exponent;
  }
  return R;
}

// A + B through the sign dispatch.
TRefValue RefAdd(const TRefValue& A, const TRefValue& B, int32_t N) {
  if (A.Negative == B.Negative) {
    TRefValue R = RefAddMagnitude(A, B, N);
    R.Negative = A.Negative;
    return R;
  }
  TRefValue R = RefSubMagnitude(A, B, N);
  R.Negative = A.Negative != R.Negative;
  return R;
}

void HugeOperExpectSame(const THugeFloatBase& Got, const TRefValue& Expected, const char* What) {
  if (Expected.Mantissa == 0) {
    EXPECT_TRUE(Got.IsZero()) << What << ": " << Got.GetHexText();
    return;
  }
  const TRefValue G = ToRef(Got);
  EXPECT_TRUE(G.Mantissa == Expected.Mantissa && G.Exponent == Expected.Exponent &&
              G.Negative == Expected.Negative)
      << What << ": got " << Got.GetHexText() << " expected exponent " << Expected.Exponent << " mantissa "
      << Expected.Mantissa.get_str(16);
}

class HugeOperRandom : public testing::TestWithParam<int32_t> {
protected:
  // The fixture lives as long as the test: its failures carry the seed.
  const TTestSeed Seed;
  std::mt19937_64 Rng{Seed};
};

}  // namespace

TEST_P(HugeOperRandom, AddSubAgainstExactReference) {
  THugeFloatOper A(GetParam()), B(GetParam());
  const int32_t N = A.GetCount();
  for (int Trial = 0; Trial < 2000; ++Trial) {
    HugeRandomValue(A, Rng, 2);
    HugeRandomValue(B, Rng, 2);
    // Exponent differences around the limb count, where B stops counting.
    if (Trial % 5 == 0) B.SetExponent(A.GetExponent() - (N - 2) + static_cast<int32_t>(Rng() % 4));
    if (Trial % 7 == 0) B.SetExponent(A.GetExponent());
    if (Trial % 11 == 0) {  // near cancellation
      B.Assign(A);
      B.SetNegative(!A.GetNegative());
      B.SetLimb(static_cast<int32_t>(Rng() % N), static_cast<uint32_t>(Rng()));
      if (B.IsZero()) B.SetLimb(N - 1, 1);
    }
    const TRefValue RA = ToRef(A), RB = ToRef(B);
    TRefValue NegB = RB, NegA = RA;
    NegB.Negative = !NegB.Negative;
    NegA.Negative = !NegA.Negative;

    THugeFloatOper R(A);
    R.Add(B);
    HugeOperExpectSame(R, RefAdd(RA, RB, N), "Add");
    // Within one unit of the last limb of the exact sum (unless a
    // cancellation moved the last limb below the dropped part of B).
    if (!R.IsZero() && R.GetExponent() >= std::max(A.GetExponent(), B.GetExponent())) {
      THugeMpfr Exact, MA(A), MB(B);
      mpfr_add(Exact, MA, MB, MPFR_RNDN);
      EXPECT_LE(HugeLimbError(R, Exact), 1.0);
    }
    THugeFloatOper S(A);
    S.Sub(B);
    HugeOperExpectSame(S, RefAdd(RA, NegB, N), "Sub");
    THugeFloatOper T(A);
    T.SubRev(B);
    HugeOperExpectSame(T, RefAdd(NegA, RB, N), "SubRev");
    if (HasFailure()) break;
  }
}

TEST_P(HugeOperRandom, MulSqrDivAgainstMpfr) {
  THugeFloatOper A(GetParam()), B(GetParam());
  const int Trials = A.GetCount() > 100 ? 200 : 2000;
  for (int Trial = 0; Trial < Trials; ++Trial) {
    HugeRandomValue(A, Rng, 50);
    HugeRandomValue(B, Rng, 50);
    THugeMpfr MA(A), MB(B), Exact;

    // Truncated products: never above the exact magnitude, short by less
    // than a unit of the last limb (plus a few units of the guard digit).
    THugeFloatOper P(A);
    P.Mul(B);
    mpfr_mul(Exact, MA, MB, MPFR_RNDN);
    const double MulShort = HugeLimbShortfall(P, Exact);
    EXPECT_GE(MulShort, 0.0) << "Mul";
    EXPECT_LE(MulShort, A.GetCount() == 4 ? 1.0 : 1.001) << "Mul";

    THugeFloatOper Q(A);
    Q.Sqr();
    EXPECT_FALSE(Q.GetNegative());
    mpfr_sqr(Exact, MA, MPFR_RNDN);
    const double SqrShort = HugeLimbShortfall(Q, Exact);
    EXPECT_GE(SqrShort, 0.0) << "Sqr";
    EXPECT_LE(SqrShort, 1.0) << "Sqr";

    // The Newton correction 2 - y A is held by a value whose top limb is 1,
    // so it resolves the reciprocal only to about the last limb: a result
    // whose top limb holds many bits may be off anywhere in its last limb.
    const double LastLimb = 4294967296.0;
    THugeFloatOper D(A);
    D.Div(B);
    mpfr_div(Exact, MA, MB, MPFR_RNDN);
    EXPECT_LE(HugeLimbError(D, Exact), 2 * LastLimb) << "Div";

    THugeFloatOper R(B);
    R.Recip();
    mpfr_ui_div(Exact, 1, MB, MPFR_RNDN);
    EXPECT_LE(HugeLimbError(R, Exact), 2 * LastLimb) << "Recip";
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, HugeOperRandom, testing::ValuesIn(HugeOperPrecisionsByCount));

TEST(HugeOper, AddEdgeCases) {
  THugeFloatOper A(20), B(20);
  A.SetInteger(1);
  B.SetInteger(-1);
  A.Add(B);
  EXPECT_TRUE(A.IsZero());
  A.SetInteger(-5);
  B.SetInteger(-5);
  A.Sub(B);
  EXPECT_TRUE(A.IsZero());
  EXPECT_TRUE(A.GetNegative());
  A.SetInteger(7);
  B.SetInteger(0);
  B.SetExponent(-3);
  A.Add(B);
  EXPECT_EQ(A.CompareInt(7), 0);
  A.SetInteger(0);
  A.SetLimb(3, 0xFFFFFFFFu);
  B.SetInteger(1);
  A.Add(B);
  EXPECT_EQ(A.GetExponent(), 1);
  EXPECT_EQ(A.GetTopLimb(), 1u);
  EXPECT_EQ(A.GetLimb(2), 0u);

  // A difference of Count leaves the larger; Count-1 contributes one limb
  // plus the rounding carry of the next.
  A.SetInteger(1);
  B.SetInteger(1);
  B.SetLimb(2, 0x80000000u);
  B.SetExponent(-4);
  A.Add(B);
  EXPECT_EQ(A.CompareInt(1), 0);
  B.SetExponent(-3);
  A.Add(B);
  EXPECT_EQ(A.GetLimb(0), 2u);  // 1 from the limb, 1 from the rounding carry
}

TEST(HugeOper, SpecialValues) {
  auto Make = [](int32_t N) { return std::make_unique<THugeFloatOper>(20, N); };
  auto Kind = [](THugeKind K, bool Negative) {
    auto V = std::make_unique<THugeFloatOper>(20);
    V->SetKind(K);
    V->SetNegative(Negative);
    return V;
  };
  // Mul of +inf by 0 and of 0 by -inf: NaN; -2 by +inf: -inf.
  auto A = Kind(hkInfinity, false);
  A->Mul(*Make(0));
  EXPECT_TRUE(A->IsNaN());
  A = Make(0);
  A->Mul(*Kind(hkInfinity, true));
  EXPECT_TRUE(A->IsNaN());
  A = Make(-2);
  A->Mul(*Kind(hkInfinity, false));
  EXPECT_TRUE(A->IsInfinite());
  EXPECT_TRUE(A->GetNegative());
  // inf - inf is NaN, inf + inf stays, finite - inf is -inf.
  A = Kind(hkInfinity, false);
  A->Sub(*Kind(hkInfinity, false));
  EXPECT_TRUE(A->IsNaN());
  A = Kind(hkInfinity, false);
  A->Add(*Kind(hkInfinity, false));
  EXPECT_TRUE(A->IsInfinite());
  A = Make(3);
  A->Sub(*Kind(hkInfinity, false));
  EXPECT_TRUE(A->IsInfinite());
  EXPECT_TRUE(A->GetNegative());
  A = Make(3);
  A->Add(*Kind(hkNaN, false));
  EXPECT_TRUE(A->IsNaN());

  // Recip: inf to zero (sign kept), zero to +inf.
  A = Kind(hkInfinity, true);
  A->Recip();
  EXPECT_TRUE(A->IsZero());
  EXPECT_TRUE(A->GetNegative());
  A = Make(0);
  A->SetNegative(true);
  A->Recip();
  EXPECT_TRUE(A->IsInfinite());
  EXPECT_FALSE(A->GetNegative());

  // Range: exponent sums of 4097 and -4097.
  for (int32_t Precision : {20, 40}) {
    THugeFloatOper X(Precision, 1), Y(Precision, 1);
    X.SetExponent(2048);
    Y.SetExponent(2049);
    X.Mul(Y);
    EXPECT_TRUE(X.IsInfinite()) << Precision;
    X.SetInteger(1);
    X.SetExponent(-2048);
    Y.SetExponent(-2049);
    X.Mul(Y);
    EXPECT_TRUE(X.IsZero()) << Precision;
    X.SetInteger(1);
    X.SetExponent(-2100);
    X.Sqr();
    EXPECT_TRUE(X.IsZero()) << Precision;
    X.SetInteger(70000);
    X.SetExponent(2048);
    X.Sqr();
    EXPECT_TRUE(X.IsInfinite()) << Precision;
    X.SetInteger(1);
    X.SetExponent(4096);
    X.Mul2();
    EXPECT_FALSE(X.IsInfinite());
    for (int I = 0; I < 32; ++I) X.Mul2();
    EXPECT_TRUE(X.IsInfinite());
  }
}

TEST(HugeOper, RecipDivAndAliases) {
  THugeFloatOper A(20, 3), Three(20, 3);
  A.Recip();
  THugeFloatOper P(A);
  P.Mul(Three);
  EXPECT_EQ(P.CompareInt(1), 0) << A.GetHexText();

  A.SetInteger(10);
  A.DivRev(A);
  EXPECT_EQ(A.CompareInt(1), 0);
  A.SetInteger(0);
  A.DivRev(A);
  EXPECT_EQ(A.CompareInt(1), 0);

  A.SetInteger(7);
  THugeFloatOper B(20, 2);
  A.Div(B);
  EXPECT_EQ(A.GetText(), "3.5");
  A.SetInteger(4);
  A.DivRev(B);  // 2 / 4
  EXPECT_EQ(A.GetText(), "0.5");

  // a op a.
  A.SetInteger(-5);
  A.SubRev(A);
  EXPECT_TRUE(A.IsZero());
  A.SetInteger(-5);
  A.Sub(A);
  EXPECT_TRUE(A.IsZero());
  A.SetInteger(-5);
  A.Add(A);
  EXPECT_EQ(A.CompareInt(-10), 0);
  A.SetInteger(-3);
  A.Mul(A);
  EXPECT_EQ(A.CompareInt(9), 0);
  A.SetInteger(-3);
  A.Sqr();
  EXPECT_EQ(A.CompareInt(9), 0);
  A.SetInteger(0);
  A.SetExponent(77);
  A.Sqr();
  EXPECT_TRUE(A.IsZero());
}

TEST(HugeOper, MixedCounts) {
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  THugeFloatOper A4(20), A6(40);
  THugeFloatBase B4(20), B6(40);
  for (int Trial = 0; Trial < 200; ++Trial) {
    HugeRandomValue(A4, Rng);
    HugeRandomValue(B6, Rng);
    // A 4-limb A uses the top 4 limbs of a 6-limb B.
    B4.Assign(B6);
    THugeFloatOper X(A4), Y(A4);
    X.Mul(B6);
    Y.Mul(B4);
    EXPECT_TRUE(X.IsEqual(Y));
    X.Assign(A4);
    Y.Assign(A4);
    X.Add(B6);
    Y.Add(B4);
    EXPECT_TRUE(X.IsEqual(Y));
    X.Assign(A4);
    Y.Assign(A4);
    X.SubRev(B6);
    Y.SubRev(B4);
    EXPECT_TRUE(X.IsEqual(Y));
    // A 6-limb A extends a 4-limb B with zero limbs at the bottom.
    HugeRandomValue(A6, Rng);
    HugeRandomValue(B4, Rng);
    B6.Assign(B4);
    THugeFloatOper U(A6), V(A6);
    U.Sub(B4);
    V.Sub(B6);
    EXPECT_TRUE(U.IsEqual(V));
    U.Assign(A6);
    V.Assign(A6);
    U.Mul(B4);
    V.Mul(B6);
    EXPECT_TRUE(U.IsEqual(V));
  }
}

TEST(HugeOper, HalfAndDouble) {
  THugeFloatOper A(20, 1);
  A.Half();
  EXPECT_EQ(A.GetTopLimb(), 0x80000000u);
  EXPECT_EQ(A.GetExponent(), -1);
  A.Mul2();
  EXPECT_EQ(A.GetTopLimb(), 1u);
  EXPECT_EQ(A.GetExponent(), 0);
  EXPECT_EQ(A.CompareInt(1), 0);
  // Top limb 1: nothing is lost, also the lowest bit.
  A.SetLimb(0, 3);
  A.Half();
  EXPECT_EQ(A.GetLimb(0), 0x80000000u);
  EXPECT_EQ(A.GetLimb(1), 1u);
  A.Mul2();
  EXPECT_EQ(A.GetLimb(0), 3u);
  A.SetInteger(6);
  A.Half();
  EXPECT_EQ(A.CompareInt(3), 0);
  A.SetInteger(1);
  A.SetExponent(-4096);
  A.Half();
  EXPECT_TRUE(A.IsZero());
  A.SetKind(hkNaN);
  A.Mul2();
  EXPECT_TRUE(A.IsNaN());
}

TEST(HugeOper, FactoriesTakeTheCurrentCount) {
  THugeFloatOper A(100, 5);  // 12 limbs
  THugeView View(&A);
  View.Narrow(4);
  std::unique_ptr<THugeFloatOper> T(A.AcquireOperTemporary());
  EXPECT_EQ(T->GetCount(), 4);
  EXPECT_TRUE(T->IsZero());
  THugeFloatBase* One = A.GetConstantOne();
  EXPECT_EQ(One->GetCount(), 4);
  EXPECT_EQ(One->CompareInt(1), 0);
  A.ReleaseConstant(One);
  THugeFloatBase* Two = A.GetConstantTwo();
  EXPECT_EQ(Two->CompareInt(2), 0);
  A.ReleaseConstant(Two);
  // A work value works at the narrowed length.
  T->SetInteger(3);
  T->Recip();
  T->Mul(A);
  EXPECT_EQ(T->Trunc(), 1);
  EXPECT_EQ(T->Round(), 2);
}
