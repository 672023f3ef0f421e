#pragma once
// The Mandelbrot iteration in MPFR, for the tests that hold the counts of a
// calculation against exact arithmetic.

#include <mpfr.h>

// One step z := z^2 + c, leaving |z|^2 in Norm; Scratch is a working value.
// All of the caller's precision.
inline void MpfrMandelbrotStep(mpfr_ptr ZRe, mpfr_ptr ZIm, mpfr_srcptr CRe, mpfr_srcptr CIm, mpfr_ptr Norm,
                               mpfr_ptr Scratch) {
  // Norm holds the new imaginary part until z is complete.
  mpfr_mul(Norm, ZRe, ZIm, MPFR_RNDN);
  mpfr_mul_2ui(Norm, Norm, 1, MPFR_RNDN);
  mpfr_add(Norm, Norm, CIm, MPFR_RNDN);
  mpfr_sqr(Scratch, ZRe, MPFR_RNDN);
  mpfr_sqr(ZIm, ZIm, MPFR_RNDN);
  mpfr_sub(Scratch, Scratch, ZIm, MPFR_RNDN);
  mpfr_add(ZRe, Scratch, CRe, MPFR_RNDN);
  mpfr_set(ZIm, Norm, MPFR_RNDN);
  mpfr_sqr(Norm, ZRe, MPFR_RNDN);
  mpfr_sqr(Scratch, ZIm, MPFR_RNDN);
  mpfr_add(Norm, Norm, Scratch, MPFR_RNDN);
}
