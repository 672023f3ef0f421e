#pragma once
// The arbitrary-precision handlers of the numeric run-time routines: in code
// generated for arbitrary precision, floating-point values live on the
// software floating-point unit (THugeProcessor) and every numeric routine
// with a native x87 body is replaced by a call of its handler.
//
// A handler takes the processor first (RDI); an integer operand follows in
// ESI; an integer result returns in EAX, a boolean one in AL. Operands lie on
// the processor's stack as on the x87 stack of the native bodies (a complex
// value in two registers, the real part nearer the top; x on top, y beneath),
// are popped, and the result is left in their place. A handler uses at most
// GetHugeRoutineFPUUsage free registers above its operands and its result.
//
// The handlers compute the formulas of the native bodies in the processor's
// precision. Where they differ from them, deliberately:
// - rounding to nearest takes halves away from zero (-2.5 gives -3);
// - rounding saturates to the 32-bit range; NaN gives -2147483648;
// - real comparisons answer a signed integer (negative, 0, positive), the
//   complex comparison the OR of the two part comparisons (0 when equal;
//   an unordered part counts as different);
// - sine, cosine, arc tangent and exponential of an infinity, and the square
//   root of -infinity, return the infinity unchanged;
// - the logarithm of NaN is NaN; the inverse hyperbolic cosine below -1 and
//   the inverse hyperbolic tangent beyond 1 are NaN (no absolute value);
// - the real remainder is x - y * trunc(x / y) with the quotient rounded;
// - the angle of a value on the imaginary axis is pi/2 with the sign of the
//   imaginary part (0 + 0i gives +pi/2).
//
// No handler lets an exception unwind into generated code: each passes it to
// the guard of the calling thread (CallFromGeneratedCode).

#include "compiler/CompRoutines.h"

// The handler of a numeric routine (complex, real, mixed, conversions and
// the reset), or nullptr for any other routine.
THugeRoutineProc GetNumericHugeRoutineAddress(TRoutine Routine);
