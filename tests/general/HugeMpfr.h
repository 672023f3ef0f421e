#pragma once
// Test helpers: arbitrary-precision numbers as MPFR values (exact), random
// operands, and the distance of a result from a reference in units of its
// last limb.

#include <gmp.h>
#include <mpfr.h>

#include <cstdint>
#include <random>

#include "general/HugeBase.h"

// An MPFR value holding exactly what a number holds (enough bits for any count).
class THugeMpfr {
public:
  explicit THugeMpfr(mpfr_prec_t Bits = 32 * (HugeMaxLimbCount + 8)) { mpfr_init2(FValue, Bits); }
  explicit THugeMpfr(const THugeFloatBase& V) : THugeMpfr() { Set(V); }
  THugeMpfr(const THugeMpfr&) = delete;
  THugeMpfr& operator=(const THugeMpfr&) = delete;
  ~THugeMpfr() { mpfr_clear(FValue); }
  mpfr_ptr Get() { return FValue; }
  mpfr_srcptr Get() const { return FValue; }
  operator mpfr_ptr() { return FValue; }

  void Set(const THugeFloatBase& V) {
    if (V.IsNaN()) {
      mpfr_set_nan(FValue);
      return;
    }
    if (V.IsInfinite()) {
      mpfr_set_inf(FValue, V.GetNegative() ? -1 : 1);
      return;
    }
    if (V.IsZero()) {
      mpfr_set_zero(FValue, V.GetNegative() ? -1 : 1);
      return;
    }
    mpz_t Z;
    mpz_init(Z);
    mpz_import(Z, static_cast<size_t>(V.GetCount()), -1, sizeof(uint32_t), 0, 0, V.GetLimbs());
    mpfr_set_z_2exp(FValue, Z, 32L * (V.GetExponent() - (V.GetCount() - 1)), MPFR_RNDN);
    if (V.GetNegative()) mpfr_neg(FValue, FValue, MPFR_RNDN);
    mpz_clear(Z);
  }

private:
  mpfr_t FValue;
};

// |Value - Reference| in units of the last limb of Value (2^(32 (Exponent -
// Count + 1))), or of the last limb at the scale of Scale when Scale is given.
inline double HugeLimbError(const THugeFloatBase& Value, mpfr_srcptr Reference) {
  THugeMpfr D;
  THugeMpfr V(Value);
  mpfr_sub(D, V, Reference, MPFR_RNDN);
  mpfr_abs(D, D, MPFR_RNDN);
  mpfr_mul_2si(D, D, -32L * (Value.GetExponent() - Value.GetCount() + 1), MPFR_RNDN);
  return mpfr_get_d(D, MPFR_RNDN);
}

// Signed (Reference - Value) in units of the last limb of Value.
inline double HugeLimbShortfall(const THugeFloatBase& Value, mpfr_srcptr Reference) {
  THugeMpfr D;
  THugeMpfr V(Value);
  mpfr_sub(D, Reference, V, MPFR_RNDN);
  if (Value.GetNegative()) mpfr_neg(D, D, MPFR_RNDN);
  mpfr_mul_2si(D, D, -32L * (Value.GetExponent() - Value.GetCount() + 1), MPFR_RNDN);
  return mpfr_get_d(D, MPFR_RNDN);
}

// A random finite nonzero value: random limbs, a top limb with 1 to 32
// significant bits, an exponent in -ExponentRange..ExponentRange, a random sign.
inline void HugeRandomValue(THugeFloatBase& V, std::mt19937_64& Rng, int32_t ExponentRange = 3) {
  const int32_t N = V.GetCount();
  V.SetInteger(1);
  for (int32_t I = 0; I < N; ++I) V.SetLimb(I, static_cast<uint32_t>(Rng()));
  const int Bits = 1 + static_cast<int>(Rng() % 32);
  uint32_t Top = static_cast<uint32_t>(Rng()) >> (32 - Bits);
  Top |= 1u << (Bits - 1);
  V.SetLimb(N - 1, Top);
  // Occasionally runs of zero or all-one limbs, where carries and borrows travel.
  if (Rng() % 4 == 0) {
    const uint32_t Fill = Rng() % 2 ? 0u : 0xFFFFFFFFu;
    for (int32_t I = 0; I < N - 1; ++I)
      if (Rng() % 3 != 0) V.SetLimb(I, Fill);
  }
  V.SetExponent(static_cast<int32_t>(Rng() % (2 * ExponentRange + 1)) - ExponentRange);
  V.SetNegative(Rng() % 2 != 0);
}
