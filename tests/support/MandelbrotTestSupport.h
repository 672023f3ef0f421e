#pragma once
// The Mandelbrot set's escape count written plainly: the reference that
// generated iteration loops and the built-in formula are checked against,
// and the loop the benchmarks set them next to.

#include <cstdint>

// The escape count of z := z^2 + c from 0, as the generated loop counts it:
// the iterations done until |z|^2 reaches 4 (checked after each step) or
// MaxIterations is reached.
template <class TFloat>
int32_t MandelbrotEscapeCount(TFloat CRe, TFloat CIm, int32_t MaxIterations) {
  TFloat Re = 0, Im = 0;
  int32_t Counter = MaxIterations;
  for (;;) {
    const TFloat NewRe = Re * Re - Im * Im + CRe;
    Im = 2 * Re * Im + CIm;
    Re = NewRe;
    if (!(Re * Re + Im * Im < 4)) break;
    if (--Counter == 0) break;
  }
  return MaxIterations - Counter;
}
