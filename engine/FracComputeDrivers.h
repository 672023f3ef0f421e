#pragma once
// The per-pixel iteration drivers of the built-in formulas: native loops of
// the Mandelbrot and Julia sets of z^2 + c in double, extended and arbitrary
// precision (the double and extended ones also as perturbation loops against
// a reference orbit), and the generic driver that a fractal formula without
// main code runs.
//
// Every driver is entered like generated code: with the calling thread's
// fractal variables as its one argument, under the guard of CallGeneratedCode
// (TBuiltInFormula::Execute, TBuiltInManager::ExecuteDefault). It calls the
// colorings' code entries of the record directly with the record as the
// argument, as the generated loop does, so a fault in them reaches that
// guard; a nil entry is skipped.
//
// The colorings' entries of the record serve as the drivers' hooks:
//   InsideInitEntry         first set-up routine
//   InsideFramedLoopEntry,  per-iteration routine of the built-in loops: the
//   InsideLoopEntry         framed one when present, else the stand-alone one
//   InsideFinalEntry        finish of a pixel that reached the maximum
//   OutsideInitEntry        second set-up routine
//   OutsideFramedLoopEntry, second per-iteration routine, the same way; the
//   OutsideLoopEntry        generic driver runs OutsideLoopEntry as the init
//                           code
//   OutsideFinalEntry       generic driver: the main loop; built-in loops:
//                           finish of an escaped pixel
// The double and extended loops call a framed routine (the loop body of the
// compiled loop behind a light frame) the way the compiled loop runs it: with
// the record in r14 and the record's floating-point control values, through
// one call of a thunk per iteration (FracComputeDriversCalls.S). The
// arbitrary-precision loop calls the stand-alone routines.
//
// The plain double and extended loops run the loop of compiled code over
// the values w of the orbit, the first w being the set-up's value (the
// Mandelbrot set-up takes the first step, start^2 + c; Julia starts at the
// pixel): per w the bailout test |w|^2 > bailout, the routines with z = w,
// the periodicity check (the counter, the carry value, the mask and the
// countdown as the loop check of compiled code uses them), with routines the
// terminated flag, and the counter's decrement. So the built-in Mandelbrot
// gives the counts, the values of z that the routines see and the
// periodicity state of the compiled formula INIT z = start, LOOP
// z = z^2 + pixel, BAILOUT |z|^2 <= bailout. Without routines and without a
// carry value the loop runs unrolled with no check but the bailout.
//
// The double and extended Mandelbrot and Julia drivers run their
// perturbation loop when the record's OrbitCursor points at a reference
// orbit (the record is then an arbitrary-precision one whose formula data is
// TBuiltInHugeData), else the plain loop on their own record and data.

#include <cstdint>

#include "compiler/CompExecutable.h"

// The driver table, in this order: Mandelbrot double, extended, arbitrary;
// Julia double, extended, arbitrary; generic double, extended, arbitrary.
constexpr int32_t ComputeDriverCount = 9;
constexpr int32_t ComputeDriverMandelbrot = 0;
constexpr int32_t ComputeDriverJulia = 3;
constexpr int32_t ComputeDriverGeneric = 6;

// The entry at Index (0 .. ComputeDriverCount - 1); nullptr outside.
TGeneratedCodeEntry GetComputeDriver(int32_t Index);

// Installs the drivers as the routines of the built-in formulas and the
// generic ones as the built-in manager's default routines. Runs at start-up
// through this module's initialisation; the calculation engine calls it too
// (so that the linker keeps the module), and later calls change nothing.
void RegisterComputeDrivers();
